/*
 * Makes the system map's decisions as plain data, with no drawing or camera access: which
 * locations appear, what each icon group shows, which rows fill the lists and what a mouse message
 * asks of the camera. Apart from the Universe global, which supplies the player's race and the
 * relation table, results depend only on the arguments. For the icon groups the order of calls
 * matters: GroupVisibility sets the visible flags that AddToParents then reads to hand out
 * markers. The camera functions only return a step; applying it is left to the caller.
 */
#include "game/interface/systemmap.h"

#include <cmath>

#include "basic/maths/angles.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace sysmap {

#define SI "icons\\strategy\\"
// The position is the kind index, so entries must keep their places; null means no picture.
const char* const kListIconNames[kKinds] = {
    nullptr,        SI "anomaly", nullptr,         SI "alien",        nullptr,        nullptr,
    nullptr,        nullptr,      SI "comet",      nullptr,           SI "astfield",  SI "wormhole",
    SI "station_nagy", SI "sajatflotta", SI "spyprobe", SI "navpoint"};
const char* const kMapIconNames[kKinds] = {
    nullptr,          nullptr,          nullptr,         SI "alien",        SI "bolygo",      SI "bolygo",
    SI "gyurusbolygo", SI "hold",        SI "ustokos",    SI "asteroida",    SI "astfield",    SI "wormhole",
    SI "station_nagy", SI "sajatflotta", SI "szonda",     SI "navpoint"};
const char* const kCommandIconNames[kCommands] = {SI "fleet_stop", SI "fleet_close", SI "fleet_guard",
                                                   SI "fleet_jump", SI "fleet_action"};
// Marker n is entry n - 1 here and in kMarkerColours: an enemy station is marker 4 and uses entry
// 3.
const char* const kMarkerIconNames[kMarkers] = {SI "sajatflotta",      SI "enemyfleet", SI "stationkicsiikon",
                                                SI "stationkicsiikon", SI "anomaly",    SI "sajatflotta",
                                                SI "stationkicsiikon", SI "sajatflotta", SI "stationkicsiikon"};
const char* const kSpareIconNames[kSpares] = {SI "fleet_stationbuild", SI "fleet_jumpgate",    SI "station_research",
                                              SI "fleet_hajosetup",    SI "station_hajoepites", SI "station_upgrade",
                                              SI "szaggatott_vonal"};
#undef SI
// Own 11, enemy 14, third relation group 13, fourth 12; the anomaly keeps
// its own colour.
const int kMarkerColours[kMarkers] = {11, 14, 11, 14, -1, 13, 13, 12, 12};

namespace {

constexpr uint32_t kMove = 0x200, kRightDown = 0x204, kWheel = 0x20A;

// Compares the exact type id, so the cast is made only for that type; null and other entities give
// null.
UCelestial* AsCelestial(UEntity* e) { return e && e->typeId == kUCelestial ? static_cast<UCelestial*>(e) : nullptr; }

bool IsSun(UEntity* e) {
    UCelestial* c = AsCelestial(e);
    return c && c->Type == kSun;
}

bool IsFleet(ULocation* l) { return l->IsKindOf(kUFleet); }
bool IsStation(ULocation* l) { return l->IsKindOf(kUStation); }

}  // namespace

bool IsShown(ULocation* location, int showAll) {
    if (!location) return false;
    if (showAll != 0) return !location->Name.empty();
    return location->IsVisible();
}

// Hidden locations are skipped without leaving a gap, so an index in the result is not an index in
// the scene order.
std::vector<ULocation*> BindGroups(const std::vector<ULocation*>& sceneOrder, int showAll) {
    std::vector<ULocation*> bound;
    for (ULocation* l : sceneOrder) {
        if (int(bound.size()) == kGroups) break;
        if (IsShown(l, showAll)) bound.push_back(l);
    }
    return bound;
}

int RelationToPlayer(ULocation* object) {
    if (!object || !object->race || !Universe) return -1;
    const int own = object->race->ID, player = Universe->PlayersRace;
    // Tested before the range check, so the player's own race gives 0 without a table lookup.
    if (own == player) return 0;
    if (own < 0 || own >= kRaceCount || player < 0 || player >= kRaceCount) return -1;
    return Universe->Relations[own][player];
}

int MarkerFor(ULocation* object) {
    if (!object) return 0;
    // Comes before the kind and race tests, so at this level even a fleet of the player counts as
    // marker 5.
    if (object->DetectionLevel == 1) return 5;
    const bool fleet = IsFleet(object), station = IsStation(object);
    if (!fleet && !station) return 0;
    if (!object->race) return 0;
    if (Universe && object->race->ID == Universe->PlayersRace) return fleet ? 1 : 3;
    switch (RelationToPlayer(object)) {
        case 2: return fleet ? 2 : 4;
        case 1:
        case 4:
        case 5: return fleet ? 8 : 9;
        case 3:
        case 6:
        case 7: return fleet ? 6 : 7;
        // Relation 0 towards another race and the unknown -1 both end here and add no marker.
        default: return 0;
    }
}

void AddToParents(std::vector<Group>& groups, ULocation* selected) {
    // Every counter is cleared before counting starts, because a child may stand before its parent
    // in the list and a later reset would wipe its marker.
    for (Group& g : groups) {
        for (int& c : g.counters) c = 0;
        g.selectIcon = g.object && g.object == selected;
    }
    auto groupOf = [&](UEntity* e) -> Group* {
        for (Group& g : groups)
            if (g.object == e) return &g;
        return nullptr;
    };
    for (Group& g : groups) {
        if (!g.visible || !g.object) continue;
        if (IsSun(g.object->parent)) continue;  // a sun carries no markers
        Group* parent = nullptr;
        // Climbs past ancestors whose group is missing or not visible: a fleet at an off-screen
        // moon counts at the planet above it. The climb ends at the first ancestor that is no
        // location.
        for (UEntity* a = g.object->parent; a && a->IsKindOf(kULocation) && !parent; a = a->parent) {
            Group* pg = groupOf(a);
            if (pg && pg->visible) parent = pg;
        }
        if (!parent) continue;
        // The parent shows the ring too, so the selection can still be found when the child's own
        // group is not drawn.
        if (g.object == selected) parent->selectIcon = true;
        if (int m = MarkerFor(g.object)) ++parent->counters[m];
    }
}

void GroupVisibility(std::vector<Group>& groups, const std::vector<ScreenPoint>& points, ULocation* zoomedFocus,
                     float minDistance) {
    // Finishes visibility for all groups first, since the distance pass below needs the parent's
    // final flag whatever its index. A group without a point is not visible.
    for (size_t i = 0; i < groups.size(); ++i) {
        Group& g = groups[i];
        g.overlapped = false;
        g.visible = g.object && i < points.size() && points[i].onScreen;
        if (g.visible && zoomedFocus) g.visible = IsInSameSystem(g.object, zoomedFocus);
    }
    for (size_t i = 0; i < groups.size() && i < points.size(); ++i) {
        Group& g = groups[i];
        if (!g.visible || !g.object->parent) continue;
        for (size_t j = 0; j < groups.size() && j < points.size(); ++j) {
            if (groups[j].object != g.object->parent || !groups[j].visible) continue;
            const float dx = points[i].x - points[j].x, dy = points[i].y - points[j].y;
            // Exactly minDistance still draws: with 20, an offset of (12, 16) is drawn and (12,
            // 15), about 19.2, is overlapped.
            if (std::sqrt(dx * dx + dy * dy) < minDistance) g.overlapped = true;
            break;
        }
    }
}

std::vector<UEntity*> ShortcutSystems(UEntity* universe) {
    std::vector<UEntity*> out;
    if (!universe || !universe->children) return out;
    for (UEntity* c = universe->children->first; c && int(out.size()) < kShortcuts; c = c->next) {
        if (c->typeId != kUSystem) continue;
        auto* s = static_cast<USystem*>(c);
        if (s->VisibleOnStarmap && !s->Closed) out.push_back(s);
    }
    return out;
}

std::vector<ULocation*> OwnRows(const std::vector<ULocation*>& sceneOrder, int showAll) {
    std::vector<ULocation*> rows;
    const int player = Universe ? Universe->PlayersRace : 0;
    // One pass per kind keeps scene order within each kind, and earlier kinds use up the rows
    // first: 28 stations and 5 fleets give 28 stations, 2 fleets and no probes.
    for (int pass = 0; pass < 3; ++pass)
        for (ULocation* l : sceneOrder) {
            if (int(rows.size()) == kRows) return rows;
            if (!l || !l->race || l->race->ID != player || !IsShown(l, showAll)) continue;
            const bool take = pass == 0 ? IsStation(l) : pass == 1 ? IsFleet(l) : l->IsKindOf(kUSpyProbe);
            if (take) rows.push_back(l);
        }
    return rows;
}

std::vector<ULocation*> OtherRows(int order, UEntity* system, const std::vector<ULocation*>& sceneOrder,
                                  const bool showKind[6], int showAll) {
    std::vector<ULocation*> rows;
    auto add = [&](ULocation* l) {
        if (int(rows.size()) < kRows) rows.push_back(l);
    };
    // This order reads only the scene list; the other one reads only the system's tree and the
    // type switches.
    if (order == 1) {
        for (ULocation* l : sceneOrder) {
            if (!l || !IsShown(l, showAll)) continue;
            UCelestial* c = AsCelestial(l);
            if (c && c->Type == kMoon) continue;
            // Objects without a race have relation -1 and therefore stay in the list.
            if (RelationToPlayer(l) == 0) continue;
            add(l);
        }
        return rows;
    }
    if (!system) return rows;
    std::vector<UEntity*> all;
    system->CollectByKind(kULocation, all);
    // The sequence here is the row order. Each type also indexes showKind, so it must stay below
    // 6.
    for (int type : {int(kPlanet), kAsteroidType, kCometType})
        for (UEntity* e : all) {
            UCelestial* c = AsCelestial(e);
            if (c && c->Type == type && showKind[type] && IsShown(c, showAll)) add(c);
        }
    auto others = [&](int kind, bool raced) {
        for (UEntity* e : all) {
            auto* l = static_cast<ULocation*>(e);
            if (!l->IsKindOf(kind) || !IsShown(l, showAll)) continue;
            if (raced && RelationToPlayer(l) == 0) continue;
            add(l);
        }
    };
    others(kUQuarnGate, false);
    others(kUAsteroidField, false);
    others(kUStation, true);
    others(kUFleet, true);
    others(kUNavPoint, false);
    return rows;
}

CameraStep SystemCamera(uint32_t message, int wheelDelta, const Mouse& m, bool dragMoved, bool overGui,
                        bool freeMode) {
    CameraStep s;
    if (message == kMove) {
        if (overGui) return s;
        if (m.right && dragMoved) {
            const float dy = float(m.y - m.prevY) / m.scaleY, dx = float(m.x - m.prevX) / m.scaleX;
            // Tested before Ctrl, so with both buttons held Ctrl has no effect. Free mode zooms
            // ten times as far with the opposite sign: 35 units down give 1, or -10 in free mode.
            if (m.left) {
                s.kind = CameraStep::Orbit;
                s.zoom = freeMode ? dy / -3.5f : dy / 35.0f;
            } else if (m.ctrl) {
                s.kind = CameraStep::Roll;
                s.roll = dy / 200.0f * kPi;
            } else {
                s.kind = CameraStep::Orbit;
                // Dividing by the scale makes turning independent of display size: 80 pixels at
                // scale 2 are 40 units, a tenth of pi.
                s.pitch = dy / 400.0f * kPi;
                s.yaw = dx / 400.0f * kPi;
            }
            return s;
        }
        s.kind = CameraStep::Pick;
        return s;
    }
    if (message == kRightDown) {
        s.kind = CameraStep::Taken;
        return s;
    }
    if (message == kWheel) {
        // Set before the GUI test, so a wheel message over a component is still taken but does not
        // zoom.
        s.kind = CameraStep::Taken;
        if (overGui) return s;
        s.kind = CameraStep::Orbit;
        // A delta of 120 gives -0.6, or +6 in free mode.
        s.zoom = freeMode ? -float(wheelDelta) / -20.0f : -float(wheelDelta) / 200.0f;
        return s;
    }
    return s;
}

CameraStep GalaxyCamera(uint32_t message, int wheelDelta, const Mouse& m) {
    CameraStep s;
    if (message == kMove) {
        // Pointer moves are taken even with no button held; unlike SystemCamera this never asks
        // for a pick.
        s.kind = CameraStep::Taken;
        if (m.right && m.left) {
            s.kind = CameraStep::Orbit;
            // Upward movement is positive here: from y 300 to 280 at scale 1 gives 20.
            s.zoom = float(m.prevY - m.y) / m.scaleY;
        } else if (m.right) {
            s.kind = CameraStep::Orbit;
            s.pitch = float(m.y - m.prevY) / m.scaleY / 400.0f * kPi;
            s.yaw = float(m.x - m.prevX) / m.scaleX / 400.0f * kPi;
        }
        return s;
    }
    if (message == kRightDown) {
        s.kind = CameraStep::Taken;
        return s;
    }
    if (message == kWheel) {
        s.kind = CameraStep::Orbit;
        s.zoom = float(wheelDelta) * 0.3f;
        return s;
    }
    return s;
}

}  // namespace sysmap
