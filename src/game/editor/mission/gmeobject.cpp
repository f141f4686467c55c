// Editor objects: binding, names, sort keys, properties, geometry.
#include "game/editor/mission/gmeobject.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "basic/render/dutils.h"
#include "game/editor/mission/gimissioneditor.h"
#include "game/editor/mission/movieflavour.h"
#include "game/editor/movie/moviebatch.h"
#include "tactics/movie/tmovie.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/utypes.h"

namespace {

// Radians to degrees (180 / pi). The bound objects keep their angles in radians, and only the
// property text turns them into degrees.
constexpr float kDegrees = 57.29577951308232f;

// Builds a string through a fixed buffer of 512 bytes, so a longer text is cut after 511
// characters. The attribute lets the compiler check the arguments against the format, which is why
// the callers cast to unsigned and double.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return buf;
}

// The shown name wins over the plain one, and null gives an empty text. The pointer belongs to the
// named object, so use it before that name can change.
const char* NameOf(HasName* n) {
    if (!n) return "";
    return n->DisplayName.empty() ? n->Name.c_str() : n->DisplayName.c_str();
}

const char* EntityName(UEntity* e) { return e ? e->GetName() : ""; }

// The cast holds because Init gives a ship kind only to entities of type kUShip. Other kinds give
// null, so callers use the result unchecked only inside the ship cases.
UShip* ShipOf(const GMEObject* o) { return o->IsShipKind() ? static_cast<UShip*>(o->entity) : nullptr; }

const char* DecayName(int type) { return type == 0 ? "constant" : type == 1 ? "linear" : "rquad"; }

Vector3 V(const float p[3]) { return {p[0], p[1], p[2]}; }

}  // namespace

// Order of two sort keys without regard to case: negative, zero or positive as with strcmp.
int CompareSortKeys(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()); }

// Swaps the first two stored angles and turns the signs of the second and third. Stored 0.5, 1,
// 0.25 becomes about -57.3, 28.6, -14.3, which the property text rounds to -57, 29, -14.
Vector3 ShownAngles(const float stored[3]) {
    return {-stored[1] * kDegrees, stored[0] * kDegrees, -stored[2] * kDegrees};
}

// ---------------------------------------------------------------- binding

bool GMEObject::Init(GIMissionEditor* ed, UEntity* e, int fleetEntryId, GMEObject* parentObject) {
    // Binds first and registers afterwards: while the target is being looked up, a refusal returns
    // before the parent, the counters or the editor's list know this object, so the caller only
    // has to delete it.
    editor = ed;
    parent = parentObject;
    entity = e;
    TScene* scene = ed ? ed->scene : nullptr;
    // A fleet entry number other than 0 decides the kind by itself, and the entity's type is then
    // not looked at. The number must be found in the editor's mission.
    if (fleetEntryId) {
        UMission* m = ed ? ed->mission : nullptr;
        fleetEntry = m ? m->GetFleetEntry(fleetEntryId) : nullptr;
        if (!fleetEntry) return false;
        fleetEntryNumber = fleetEntryId;
        kind = kMEFleetEntry;
    } else if (!e) {
        return false;
    } else if (e->typeId == kUShip) {
        auto* s = static_cast<UShip*>(e);
        ship = scene ? scene->Ship_Find(s, true) : nullptr;
        // A ship needs its counterpart in the scene. Past this check the scene is known to be
        // there too, which the navigation point lookup below relies on.
        if (!ship) return false;
        // The navigation points the scene placed are of ship kind 0 in
        // the universe; the scene knows them.
        const bool navPoint = s->Behaviour == 5 || scene->NavPointOf(ship) != nullptr;
        // Behaviour 4 is tested first, so such a ship is an asteroid even if the scene also knows
        // it as a navigation point.
        kind = s->Behaviour == 4 ? kMEAsteroid : navPoint ? kMENavPoint : kMEShip;
    } else if (e->typeId == kUPipe) {
        pipe = static_cast<UPipe*>(e);
        if (parent) {
            // The exit half takes the gate its entry half has already found. Only the entry half
            // searches the scene's gates, where the last gate with this pipe wins.
            gate = parent->gate;
        } else if (scene) {
            for (TGate* g : scene->GateList)
                if (g && g->Pipe == pipe) gate = g;
        }
        if (!gate) return false;
        kind = kMEPipe;
    } else if (e->typeId == kUEffect) {
        effect = static_cast<UEffect*>(e);
        if (effect->Category < 1 || effect->Category > 3) return false;
        // Categories 1, 2 and 3 become the kind values 3, 4 and 5, so the light, radiation and
        // hider kinds must keep those places in the enumeration.
        kind = GMEObjectKind(effect->Category + 2);
    } else if (e->typeId == kUObstacle) {
        obstacle = static_cast<UObstacle*>(e);
        kind = kMEObstacle;
    } else if (e->typeId == kUPlace) {
        place = static_cast<UPlace*>(e);
        kind = kMEPlace;
    } else if (e->typeId == kUBgImage) {
        image = static_cast<UBgImage*>(e);
        kind = kMEBgImage;
    } else if (e->typeId == kUQuarnGate) {
        if (scene)
            for (TGate* g : scene->GateList)
                if (g && g->QuarnGate == e && !g->ParentGate) gate = g;
        // Gates that have a parent gate were passed over in the search, so only a gate standing by
        // itself can be bound here.
        if (!gate) return false;
        kind = kMEGate;
    } else {
        return false;
    }
    // A child hangs on its parent and is not counted. The counters cover top-level objects, and
    // Destroy does not lower them.
    if (parent) parent->children.push_back(this);
    else if (ed) ++ed->kindCounters[kind];
    visible = true;
    // Axes for all but navigation points and asteroids; in the movie
    // flavour only looked points show them.
    displayMask = (kind == kMENavPoint || kind == kMEAsteroid || MovieFlavour::Active()) ? kMEShowObject
                                                                                        : kMEShowObject | kMEShowAxises;
    // Has to come after the kind, the parent and the targets are set, because the sort key is made
    // from them.
    if (ed) ed->InsertSorted(this);
    // One pipe is shown as two objects over the same UPipe, the entry and its child, the exit. The
    // exit has a parent, so it does not make another one and the recursion ends after one step.
    if (kind == kMEPipe && !parent) {
        auto* exit = new GMEObject;
        if (!exit->Init(ed, e, 0, this)) {
            delete exit;
            return false;
        }
    }
    return true;
}

bool GMEObject::InitCamera(GIMissionEditor* ed, int track, GMEObject* parentObject) {
    // Cameras are held by their track index and have no entity. The index is used again for each
    // later lookup, so it must keep meaning the same track while the object lives.
    if (track < 0 || track >= MovieFlavour::CameraCount()) return false;
    editor = ed;
    parent = parentObject;
    kind = kMECamera;
    cameraTrack = track;
    if (parent) parent->children.push_back(this);
    else if (ed) ++ed->kindCounters[kind];
    visible = true;
    // The looked point shows its axes; the eye only its marker.
    displayMask = parent ? kMEShowObject | kMEShowAxises : kMEShowObject;
    if (ed) ed->InsertSorted(this);
    // The eye makes its looked point as a child with the same track. From then on a parent is what
    // tells the two ends apart, as it does for the halves of a pipe.
    if (!parent) {
        auto* looked = new GMEObject;
        if (!looked->InitCamera(ed, track, this)) {
            delete looked;
            return false;
        }
    }
    return true;
}

// Takes the object out of everything that points to it, but does not free it: the caller deletes
// it afterwards. Children are both destroyed and deleted here. The bound entity, ship or effect is
// left alone.
void GMEObject::Destroy() {
    while (!children.empty()) {
        GMEObject* c = children.back();
        // The child removes itself from this list in its own Destroy, which is what lets the loop
        // come to an end.
        c->Destroy();
        delete c;
    }
    if (parent) {
        auto& list = parent->children;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        parent = nullptr;
    }
    // Must run while the editor pointer is still set, since it also takes the object out of the
    // editor's selection.
    SetSelected(false);
    if (editor) {
        if (editor->hover == this) editor->hover = nullptr;
        if (editor->focus == this) editor->focus = nullptr;
        auto& list = editor->objects;
        // Changes the editor's list, so a loop over that list must not call Destroy on its way.
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
}

// An object without an entity, such as a camera, counts as not dynamic.
bool GMEObject::IsDynamic() const { return entity && entity->fromDynamic; }
bool GMEObject::IsMissionEntity() const { return entity && entity->fromMission; }

// ---------------------------------------------------------------- names

std::string GMEObject::GetListName() const {
    switch (kind) {
        case kMECamera:
            // The two leading blanks indent a child's row in the list; the pipe exit does the
            // same.
            return parent ? "  looked point" : Format("camera / %02u", unsigned(MovieFlavour::CameraNumber(cameraTrack)));
        case kMEShip:
        case kMENavPoint:
        case kMEAsteroid: {
            UShip* s = ShipOf(this);
            // A ship is listed under its ship type, or under its class when it has none. Dynamic
            // objects stand in square brackets, so a dynamic asteroid named A1 reads "[asteroid /
            // A1]".
            const char* type = kind == kMEAsteroid ? "asteroid"
                               : s->ShipType   ? NameOf(s->ShipType)
                                               : NameOf(s->Class);
            const bool dyn = IsDynamic();
            return Format("%s%s / %s%s", dyn ? "[" : "", type, EntityName(entity), dyn ? "]" : "");
        }
        case kMEPipe: return Format("%s / %s", parent ? "  pipe exit" : "pipe entry", EntityName(entity));
        case kMELight: return Format("light / %s", EntityName(entity));
        case kMERadiation: return Format("radiation / %s", EntityName(entity));
        case kMEHider: return Format("hider / %s", EntityName(entity));
        case kMEObstacle: return Format("obstacle / %s", EntityName(entity));
        case kMEFleetEntry: return Format("fleetentry / %u", unsigned(fleetEntryNumber));
        case kMEPlace: return Format("place / %s", EntityName(entity));
        case kMEBgImage: return Format("bgimage / %s", EntityName(entity));
        case kMEGate: return Format("quarngate / %s", EntityName(entity));
        default: return {};
    }
}

// The keys are compared as text, so numbers are padded to a fixed width to sort by value. The kind
// comes first and groups the list.
std::string GMEObject::GetSortKey() const {
    std::string key = Format("%02u ", unsigned(kind));
    switch (kind) {
        case kMEShip:
        case kMENavPoint: {
            UShip* s = ShipOf(this);
            const int race = s->GetRace();
            // Race -1 (none) becomes 000 and race 2 becomes 003, so ships without a race come
            // first. After the kind, a ship that is not dynamic, of race 2 and class 15, without a
            // ship type and named Alpha, gives "0 003 015 000 Alpha".
            key += Format("%s %03u %03u %03u %s", IsDynamic() ? "1" : "0", unsigned(race >= 0 ? race + 1 : 0),
                          unsigned(s->Class ? s->Class->ID : 0), unsigned(s->ShipType ? s->ShipType->ID : 0),
                          EntityName(entity));
            break;
        }
        case kMEAsteroid: key += Format("%s %s", IsDynamic() ? "1" : "0", EntityName(entity)); break;
        case kMELight:
        case kMERadiation:
        case kMEHider:
        // Blanks fill the radius to six places and sort before digits, so 900 comes before 12000.
        // This holds up to 999999.
        case kMEObstacle: key += Format("%6.0f", double(GetRadius(false))); break;
        case kMEPlace:
        case kMEBgImage: key += EntityName(entity); break;
        case kMEFleetEntry: key += Format("%02u", unsigned(fleetEntryNumber)); break;
        case kMECamera: key += Format("%02u", unsigned(MovieFlavour::CameraNumber(cameraTrack))); break;
        default: break;
    }
    // With otherwise equal keys the child comes after its parent, so a camera's looked point
    // follows its eye.
    key += parent ? " 1" : " 0";
    return key;
}

// The text of the properties box: the list name, an empty line, then one line for each value, all
// ended by CR LF.
std::string GMEObject::GetProperties() const {
    std::string t = GetListName() + "\r\n\r\n";
    auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    switch (kind) {
        case kMEShip:
        case kMENavPoint:
        case kMEAsteroid: {
            UShip* s = ShipOf(this);
            if (IsDynamic()) line("DYNAMIC");
            if (s->ShipType) line(Format("shiptype / %u - %s", unsigned(s->ShipType->ID), NameOf(s->ShipType)));
            line(Format("class / %u - %s", unsigned(s->Class ? s->Class->ID : 0), NameOf(s->Class)));
            if (s->race) line(Format("race / %u - %s", unsigned(s->race->ID), NameOf(s->race)));
            const Vector3 p = GetPosition();
            line(Format("position / %.0f, %.0f, %.0f", double(p.x), double(p.y), double(p.z)));
            // The position above is that of the scene's ship when there is one, while the angles
            // are read from the universe ship. Whatever turns a ship must therefore write both, as
            // SetTransform does.
            const float stored[3] = {s->Orientation.x, s->Orientation.y, s->Orientation.z};
            const Vector3 a = ShownAngles(stored);
            line(Format("orientation / %.0f, %.0f, %.0f", double(a.x), double(a.y), double(a.z)));
            break;
        }
        case kMEPipe:
            line(Format("entry center / %.0f, %.0f, %.0f", double(pipe->Entry[0]), double(pipe->Entry[1]),
                        double(pipe->Entry[2])));
            line(Format("entry radius / %.0f", double(pipe->EntryValue)));
            line(Format("exit center / %.0f, %.0f, %.0f", double(pipe->Exit[0]), double(pipe->Exit[1]),
                        double(pipe->Exit[2])));
            line(Format("exit radii / %.0f - %.0f", double(pipe->ExitValues[0]), double(pipe->ExitValues[1])));
            break;
        case kMELight:
        case kMERadiation:
        case kMEHider:
            // An effect of decay type 0 (constant) shows neither centre nor radius, and only type
            // 1 (linear) has a decay radius to show. The strength is given in percent: 0.75 reads
            // 75.
            if (effect->DecayType != 0) {
                line(Format("center / %.0f, %.0f, %.0f", double(effect->Center[0]), double(effect->Center[1]),
                            double(effect->Center[2])));
                line(Format("radius / %.0f", double(effect->Radius)));
            }
            line(Format("decaytype / %s", DecayName(effect->DecayType)));
            if (effect->DecayType == 1) line(Format("decay radius / %.0f", double(effect->DecayRad)));
            line(Format("strength / %.0f", double(effect->Strength * 100)));
            break;
        case kMEObstacle:
            line(Format("center / %.0f, %.0f, %.0f", double(obstacle->Center[0]), double(obstacle->Center[1]),
                        double(obstacle->Center[2])));
            line(Format("radius / %.0f", double(obstacle->Radius)));
            break;
        case kMEPlace: {
            line(Format("position / %.0f, %.0f, %.0f", double(place->Position[0]), double(place->Position[1]),
                        double(place->Position[2])));
            const Vector3 a = ShownAngles(place->Orientation);
            line(Format("orientation / %.0f, %.0f, %.0f", double(a.x), double(a.y), double(a.z)));
            break;
        }
        case kMEBgImage: {
            line(Format("texture / %s", image->Texture));
            line(Format("color / %.2f, %.2f, %.2f, %.2f", double(image->Color[0]), double(image->Color[1]),
                        double(image->Color[2]), double(image->Color[3])));
            const Vector3 a = ShownAngles(image->Orientation);
            line(Format("orientation / %.0f, %.0f, %.0f", double(a.x), double(a.y), double(a.z)));
            line(Format("scale / %.3f, %.3f", double(image->Scale[0]), double(image->Scale[1])));
            break;
        }
        case kMEGate: {
            line(Format("target / %s", EntityName(entity)));
            const Vector3 p = GetPosition();
            line(Format("position / %.0f, %.0f, %.0f", double(p.x), double(p.y), double(p.z)));
            break;
        }
        case kMEFleetEntry: {
            const Vector3& g = fleetEntry->GatePos;
            const Vector3& d = fleetEntry->GateDir;
            const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // The arrive point lies 2000 units from the gate exit whatever the length of the
            // direction. A direction of 0, 0, 4 gives k = 500 and so a step of 0, 0, 2000. A zero
            // direction leaves the point on the gate exit instead of dividing by zero.
            const float k = len > 0 ? 2000.0f / len : 0.0f;
            line(Format("gate exit / %.0f, %.0f, %.0f", double(g.x), double(g.y), double(g.z)));
            line(Format("arrive point / %.0f, %.0f, %.0f", double(g.x + d.x * k), double(g.y + d.y * k),
                        double(g.z + d.z * k)));
            break;
        }
        case kMECamera: {
            TMovieTrack* track = MovieFlavour::CameraTrack(cameraTrack);
            if (!track || track->KeyCount() == 0) {
                line("undefined");
                break;
            }
            line(Format("interval / %s - %s", movieed::FrameTimecode(int32_t(track->FirstKeyTime)).c_str(),
                        movieed::FrameTimecode(int32_t(track->LastKeyTime)).c_str()));
            // The track is set to the current frame before its values are read, so the text
            // follows the movie's time. This moves the track's own time although the method is
            // const.
            track->SetTime(MovieFlavour::CurrentFrame());
            const Vector3& e = track->WorldPosition;
            const Vector3& l = track->WorldTarget;
            line(Format("position / %.0f, %.0f, %.0f", double(e.x), double(e.y), double(e.z)));
            line(Format("looking at / %.0f, %.0f, %.0f", double(l.x), double(l.y), double(l.z)));
            line(Format("roll / %.0f", double(track->Roll * kDegrees)));
            line(Format("vertical fov / %.3f", double(track->Fov * kDegrees)));
            break;
        }
        default: line("undefined"); break;
    }
    return t;
}

// ---------------------------------------------------------------- geometry

Vector3 GMEObject::GetPosition() const {
    switch (kind) {
        case kMEShip:
        case kMENavPoint:
        case kMEAsteroid: {
            // Without a ship in the scene the stored place of the universe ship has to do.
            if (!ship) return ShipOf(this)->Position;
            const ScriptVector p = ship->GetPosition();
            return {p.x, p.y, p.z};
        }
        case kMEPipe: return V(parent ? pipe->Exit : pipe->Entry);
        case kMELight:
        case kMERadiation:
        case kMEHider: return V(effect->Center);
        case kMEObstacle: return V(obstacle->Center);
        case kMEPlace: return V(place->Position);
        case kMEGate: return gate->Position;
        case kMEFleetEntry: return fleetEntry->GatePos;
        case kMEBgImage: {
            // On the camera sphere of radius 5000 / scale, in the image's
            // direction (pitch, yaw).
            const Vector3 eye = CameraPosition();
            const float p = image->Orientation[0], y = image->Orientation[1];
            // Scale 2 puts the image 2500 units from the eye and scale 1 puts it at 5000. With
            // both angles 0 it lies straight along +z. A scale of 0 or less counts as 1, which
            // avoids the division by zero.
            const float d = image->Scale[0] > 0 ? 5000.0f / image->Scale[0] : 5000.0f;
            return {eye.x + std::sin(y) * std::cos(p) * d, eye.y + std::sin(p) * d,
                    eye.z + std::cos(y) * std::cos(p) * d};
        }
        case kMECamera: return MovieFlavour::CameraEndPosition(cameraTrack, parent != nullptr);
        default: return {};
    }
}

// Writes a new place into the bound object. Where the scene keeps its own copy, both are written,
// or the battle and the mission data would part.
void GMEObject::SetPosition(const Vector3& p) {
    const float v[3] = {p.x, p.y, p.z};
    auto put = [&v](float* to) { std::copy(v, v + 3, to); };
    switch (kind) {
        case kMEShip:
        case kMENavPoint:
        case kMEAsteroid: {
            UShip* s = ShipOf(this);
            // Only the place changes, so the ship is put down with the angles it already has in
            // the universe.
            if (ship) ship->PutAt(p, s->Orientation);
            s->Position = p;
            break;
        }
        case kMEPipe:
            if (parent) {
                put(pipe->Exit);
            } else {
                put(pipe->Entry);
                // The gate stands at the pipe's entry and moves with it; moving the exit leaves
                // the gate where it is.
                if (gate) gate->Position = p;
            }
            break;
        case kMELight:
        case kMERadiation:
        case kMEHider: put(effect->Center); break;
        case kMEObstacle: put(obstacle->Center); break;
        case kMEPlace: put(place->Position); break;
        case kMEGate:
            if (entity) static_cast<UQuarnGate*>(entity)->PosInScene = p;
            gate->Position = p;
            break;
        case kMEFleetEntry: fleetEntry->GatePos = p; break;
        case kMEBgImage: {
            // The image keeps facing the camera: the point's direction gives
            // its angles, its distance the scale.
            const Vector3 eye = CameraPosition();
            const Vector3 d{p.x - eye.x, p.y - eye.y, p.z - eye.z};
            const float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // A point exactly on the eye has no direction, so the image stays as it was.
            if (l <= 0) break;
            // The clamp keeps a rounding error just beyond 1 from making asin return NaN. As the
            // reverse of GetPosition, a point 2500 units along +x from the eye gives angles 0 and
            // pi / 2 and scale 2.
            image->Orientation[0] = std::asin(std::clamp(d.y / l, -1.0f, 1.0f));
            image->Orientation[1] = std::atan2(d.x, d.z);
            // Both scales get the same value, so an image stretched in one direction loses its
            // proportions when it is moved.
            image->Scale[0] = image->Scale[1] = 5000.0f / l;
            ShowBgImageAgain();
            break;
        }
        case kMECamera: MovieFlavour::MoveCameraEnd(cameraTrack, parent != nullptr, p); break;
        default: break;
    }
}

// Rows 0 to 2 hold the axes and row 3 the place. Ships, places and fleet entries have a turn of
// their own; the other kinds give a translation alone.
Matrix4 GMEObject::GetTransform() const {
    if (IsShipKind() && ship) return ship->World;
    const Vector3 p = GetPosition();
    Matrix4 m = TranslationMatrix(p.x, p.y, p.z);
    if (IsShipKind()) EulerToMatrix(&m, p, ShipOf(this)->Orientation);
    if (kind == kMEPlace) EulerToMatrix(&m, p, V(place->Orientation));
    if (kind == kMEFleetEntry) {
        // +z turned into the entry's direction (rows are the axes).
        const Vector3& d = fleetEntry->GateDir;
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0) {
            const Vector3 z{d.x / len, d.y / len, d.z / len};
            // The x axis is the world's up crossed with z, so it stays level, and y is z crossed
            // with x. Direction 0, 0, 1 gives the unmoved axes. For a vertical direction the
            // product is zero, and 1, 0, 0 is taken instead.
            Vector3 x{z.z, 0, -z.x};
            const float lx = std::sqrt(x.x * x.x + x.z * x.z);
            x = lx > 0 ? Vector3{x.x / lx, 0, x.z / lx} : Vector3{1, 0, 0};
            const Vector3 y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
            const Vector3 axes[3] = {x, y, z};
            for (int i = 0; i < 3; ++i) {
                m.m[i][0] = axes[i].x;
                m.m[i][1] = axes[i].y;
                m.m[i][2] = axes[i].z;
            }
        }
    }
    return m;
}

// The counterpart of GetTransform. Kinds without a turn of their own take only the place from row
// 3, and the rest of the matrix is dropped.
void GMEObject::SetTransform(const Matrix4& m) {
    const Vector3 p{m.m[3][0], m.m[3][1], m.m[3][2]};
    // The angles of the turn alone (the conversion reads whole points).
    Matrix4 turn = m;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    Vector3 angles;
    DirectionToAngles(&angles, turn);
    if (IsShipKind()) {
        if (ship) ship->PutAt(p, angles);
        UShip* s = ShipOf(this);
        s->Position = p;
        s->Orientation = angles;
    } else if (kind == kMEPlace) {
        SetPosition(p);
        place->Orientation[0] = angles.x;
        place->Orientation[1] = angles.y;
        place->Orientation[2] = angles.z;
    } else if (kind == kMEFleetEntry) {
        fleetEntry->GatePos = p;
        // The direction becomes the matrix's z row, so its former length is lost: 0, 0, 4 comes
        // back from GetTransform as 0, 0, 1. The arrive point is unchanged by this, as it depends
        // on the direction alone.
        fleetEntry->GateDir = Vector3{m.m[2][0], m.m[2][1], m.m[2][2]};
    } else {
        SetPosition(p);
    }
}

// A scene ship gets a fifth more than its own radius, so 50 gives 60. The outer radius differs
// from the inner one only for a pipe's exit and for effects with linear decay.
float GMEObject::GetRadius(bool outer) const {
    switch (kind) {
        case kMEShip:
        case kMENavPoint:
        case kMEAsteroid: return ship ? ship->Radius * 1.2f : 100.0f;
        case kMEPipe: return !parent ? pipe->EntryValue : outer ? pipe->ExitValues[1] : pipe->ExitValues[0];
        case kMELight:
        case kMERadiation:
        case kMEHider: return outer && effect->DecayType == 1 ? effect->DecayRad : effect->Radius;
        case kMEObstacle: return obstacle->Radius;
        case kMEGate: return 2000;
        case kMEFleetEntry: return 400;
        default: return 100;
    }
}

void GMEObject::SetRadius(float value, bool outer) {
    // No radius is set below 1, so scaling down cannot reach zero or turn negative.
    value = std::max(value, 1.0f);
    switch (kind) {
        case kMEPipe:
            if (!parent) {
                pipe->EntryValue = value;
            } else if (!outer) {
                pipe->ExitValues[0] = value;
                // The outer radius is kept at least one percent above the inner one, and the
                // radius being set pushes the other along. Setting the inner to 300 lifts an outer
                // of 200 to 303; setting the outer to 101 pulls an inner of 200 down to 100.
                pipe->ExitValues[1] = std::max(pipe->ExitValues[1], value * 1.01f);
            } else {
                pipe->ExitValues[1] = value;
                pipe->ExitValues[0] = std::min(pipe->ExitValues[0], value / 1.01f);
            }
            break;
        case kMELight:
        case kMERadiation:
        case kMEHider:
            if (!outer) {
                effect->Radius = value;
                if (effect->DecayType == 1) effect->DecayRad = std::max(effect->DecayRad, value * 1.01f);
            } else if (effect->DecayType == 1) {
                effect->DecayRad = value;
                effect->Radius = std::min(effect->Radius, value / 1.01f);
            }
            break;
        case kMEObstacle: obstacle->Radius = value; break;
        // Ships, gates, places, fleet entries, images and cameras have no radius that can be set.
        default: break;
    }
}

MEScreenBox GMEObject::GetScreenBox() const {
    MEScreenBox box;
    // A visible ship uses the rectangle the scene has worked out for it. A hidden one falls
    // through to the marker box below, so it can still be found on the screen.
    if (visible && IsShipKind() && ship) {
        box.onScreen = ship->OnScreen;
        box.left = ship->ScreenRect[0][0].x;
        box.top = ship->ScreenRect[0][0].y;
        box.right = ship->ScreenRect[0][1].x;
        box.bottom = ship->ScreenRect[0][1].y;
        box.depth = ship->ScreenRect[0][0].z;
        return box;
    }
    if (visible && kind == kMEGate && gate) {
        box.onScreen = gate->ScreenVisible[0] != 0;
        box.left = gate->ScreenBoxMin[0].x;
        box.top = gate->ScreenBoxMin[0].y;
        box.right = gate->ScreenBoxMax[0].x;
        box.bottom = gate->ScreenBoxMax[0].y;
        box.depth = gate->ScreenBoxMin[0].z;
        return box;
    }
    float x = 0, y = 0, w = 0;
    // Without an editor or a projection, or for a point not in front of the camera, the box is
    // returned as it was constructed, with no values filled in.
    if (!editor || !editor->Project || !editor->Project(GetPosition(), x, y, w) || w <= 0) return box;
    // Half the side of the square marker around the projected point: at a scale of 1.5 it is 30, a
    // box of 60 by 60 pixels.
    const float h = 20.0f * editor->ScaleY;
    box.onScreen = true;
    box.left = x - h;
    box.right = x + h;
    box.top = y - h;
    box.bottom = y + h;
    box.depth = w;
    return box;
}

void GMEObject::SetVisible(bool on) {
    // A child refuses the call: the pipe's two halves share one gate, so the entry decides for
    // both.
    if (parent || on == visible) return;
    visible = on;
    if (IsShipKind() && ship) ship->Visible = on ? 1 : 0;
    else if ((kind == kMEPipe || kind == kMEGate) && gate) gate->SetShown(on);
    else if ((kind == kMELight || kind == kMERadiation || kind == kMEHider) && effect && editor && editor->scene) {
        // A hidden zone leaves the battle's active effects: it stops acting.
        std::vector<UEntity*>& fx = editor->scene->Effects;
        UEntity* e = effect;
        // The effect is taken out in both cases before it is added, so showing it cannot enter it
        // twice. It returns at the end of the list, not at its former place.
        fx.erase(std::remove(fx.begin(), fx.end(), e), fx.end());
        if (on) fx.push_back(e);
    }
}

void GMEObject::ShowBgImageAgain() {
    TScene* scene = editor ? editor->scene : nullptr;
    if (!image || !scene) return;
    // The image is taken out and put in again so that the sky shows its changed values. One whose
    // texture name is empty stays out.
    scene->RemoveBackgroundItem(image);
    // The scene cannot show an image without a texture.
    if (image->Texture[0]) scene->AddBackgroundItem(image);
}

Vector3 GMEObject::CameraPosition() const {
    const TScene* scene = editor ? editor->scene : nullptr;
    // Without a scene the origin stands in for the eye, and image positions are then reckoned
    // around it.
    return scene ? scene->CamPos : Vector3{0, 0, 0};
}

// Keeps the flag and the editor's selection in step, so set the flag only through here. The early
// return prevents double entries. The selection vector changes, so a loop over it must work on a
// copy.
void GMEObject::SetSelected(bool on) {
    if (on == selected) return;
    selected = on;
    if (!editor) return;
    auto& list = editor->selection;
    // New objects go to the end, so the first one selected stays current. When that one is
    // removed, the next in order takes its place.
    if (on) list.push_back(this);
    else list.erase(std::remove(list.begin(), list.end(), this), list.end());
}
