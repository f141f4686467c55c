// Locations, stations, fleets, hubs and gates.
#include "universe/ulocation.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/render/dutils.h"
#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "universe/ugenerator.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/usysgen.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {

// The index is the kind number that LocationKind() and KindIndex() return: a gate gives 11, a
// station 12, a fleet 13. The order is therefore fixed. Entry 0 stands for a kind without a label.
const char* const kKindKeys[16] = {"",           "ulaAnomaly", "ulaNaturalObject", "ulaAlienActivity",
                                   "ulaSun",     "ulaPlanet",  "ulaRingedPlanet",  "ulaMoon",
                                   "ulaComet",   "ulaAsteroid", "ulaAstField",     "ulaQuarnGate",
                                   "ulaStation", "ulaFleet",   "ulaSpyProbe",      "ulaNavPoint"};
std::string g_kindLabels[16];

// Only constructs the object. Defaults such as typeId come from the virtual Init(), so a new
// entity has no usable type until Init() has run.
template <class T>
UEntity* Make() {
    return new T;
}

// Data files hold percentages and memory holds fractions: 25 in the file becomes 0.25 here. The
// Write methods multiply by 100 again, so both sides must change together.
void ReadPercent(CVReader* r, float* out) { *out = r->ReadSingle() / 100.0f; }

USystemView* g_systemView = nullptr;

// Every movable that exists, so that a location going away ends the
// journeys that lead from or to it, in or out of the universe's tree. Never
// freed: movables may still be deleted while the program ends.
std::vector<UMovable*>& LiveMovables() {
    // Created on the first call, so a movable constructed during static initialisation finds a
    // list whatever the order of the globals.
    static auto* list = new std::vector<UMovable*>;
    return *list;
}

}  // namespace

// ---------------------------------------------------------------- system view

USystemView::USystemView() = default;

USystemView::~USystemView() {
    // Locations outlive the view, so their pointers into markers_ are cleared before the markers
    // are deleted. The comparison leaves alone a location that points at some other marker.
    for (auto& m : markers_)
        if (m->Location && m->Location->Marker == m.get()) m->Location->Marker = nullptr;
    // Without this, the next SetSystemView would call Show on a view that no longer exists.
    if (g_systemView == this) g_systemView = nullptr;
}

// Adding a location twice is harmless: the second call returns true and changes nothing. The
// parent's marker is looked up only at this moment, so a parent has to be added before its
// children, or the child's marker starts without a parent.
bool USystemView::Location_Add(ULocation* location) {
    if (!location) return false;
    if (location->Marker) return true;
    auto marker = std::make_unique<ULocationMarker>();
    marker->Location = location;
    UEntity* p = location->parent;
    if (p && p->IsKindOf(kULocation)) marker->Parent = static_cast<ULocation*>(p)->Marker;
    location->Marker = marker.get();
    markers_.push_back(std::move(marker));
    return true;
}

void USystemView::Location_RemoveByObject(ULocation* location) {
    if (location && location->Marker) Location_Remove(location->Marker);
}

void USystemView::Location_Remove(ULocationMarker* marker) {
    // The pointer is only compared until it is found in the list, so an unknown or already removed
    // marker ends the call without being dereferenced.
    auto it = std::find_if(markers_.begin(), markers_.end(), [marker](auto& m) { return m.get() == marker; });
    if (it == markers_.end()) return;
    // Taking ownership out of the list keeps the marker alive while its children are unlinked and
    // OnMarkerRemoved looks at it. It is deleted when this method returns.
    std::unique_ptr<ULocationMarker> gone = std::move(*it);
    markers_.erase(it);
    for (auto& m : markers_)
        if (m->Parent == marker) m->Parent = nullptr;
    OnMarkerRemoved(marker);
    if (gone->Location && gone->Location->Marker == marker) gone->Location->Marker = nullptr;
}

void USystemView::Show(UEntity* object) {
    while (!markers_.empty()) Location_Remove(markers_.back().get());
    // The old markers went one at a time through Location_Remove, so that a derived view heard of
    // each and each location's Marker was reset. With a null object the view stays empty.
    // SecondObject is left as it was.
    Object = object;
    if (!object) return;
    std::vector<UEntity*> locations;
    object->CollectByKind(kULocation, locations);
    for (UEntity* e : locations) Location_Add(static_cast<ULocation*>(e));
}

// Both slots are checked without stopping at the first hit, since both may hold the same location.
void USystemView::ForgetLocation(ULocation* location) {
    for (ULocation*& r : References)
        if (r == location) r = nullptr;
}

// Null is allowed and leaves no current view. Passing the view that is already current keeps its
// markers.
void SetSystemView(USystemView* view) {
    // Only the current view keeps markers: locations point at its markers
    // alone, and only it hears of locations going away.
    if (g_systemView && g_systemView != view) g_systemView->Show(nullptr);
    g_systemView = view;
}
USystemView* CurrentSystemView() { return g_systemView; }

void LoadLocationKindLabels() {
    for (int i = 1; i < 16; ++i) g_kindLabels[i] = UniverseText(kKindKeys[i]);
}

// An index outside 1..15 gives an empty string, and a label whose text is still empty gives its
// key, so callers never get null. The pointer refers to the shared table and should not be kept
// across another LoadLocationKindLabels.
const char* LocationKindLabel(int index) {
    if (index < 1 || index > 15) return "";
    if (g_kindLabels[index].empty()) return kKindKeys[index];
    return g_kindLabels[index].c_str();
}

bool ReadRaceKeyword(URaceEntity* e, CVReader* r, const char* kw) {
    if (!KeyIs(kw, "Race")) return false;
    e->SetRace(ReadIntIn(r, 0, 64, "Invalid race ID"));
    return true;
}

// Having no race is not a failure, so nothing is written and the result is true. The race is saved
// by its name with a leading #, not by the number that ReadRaceKeyword also accepts.
bool WriteRaceLine(URaceEntity* e, CVFile* f, const std::string& in) {
    if (!e->race) return true;
    return WriteUniverseText(f, "%sRace #%s\n", in.c_str(), e->race->Name.c_str());
}

// ---------------------------------------------------------------- location

bool ULocation::Init() {
    UEntity::Init();
    // Each Init in the family runs its base's Init first and then sets its own typeId, so the most
    // derived type wins. Calling the base last would turn a station back into a plain location.
    typeId = kULocation;
    MotionMode = 1;
    Radius = 10000.0f;
    // This is a virtual call. For a station it already runs UStation::SetDetectionLevel with 4,
    // before UArtificial::Init lowers the level to 0.
    SetDetectionLevel(4);
    return true;
}

ULocation::~ULocation() {
    // Leave the tree first: the universe's notice then reaches only the
    // entities that stay.
    SetParent(nullptr, index);
    // Losing the parent has already dropped the marker when this view was current, so the first
    // call then finds nothing to do. The view's two references are not touched by a move in the
    // tree and have to be cleared here.
    if (USystemView* v = CurrentSystemView()) {
        v->Location_RemoveByObject(this);
        v->ForgetLocation(this);
    }
    // Without a universe there is nobody to pass the notice on, so the journeys that lead from or
    // to this location are ended directly.
    if (Universe) Universe->EntityRemoved(this);
    else UMovable::EndJourneysAt(this);
}

bool ULocation::SetParent(UEntity* p, int idx) {
    URaceEntity::SetParent(p, idx);
    USystemView* v = CurrentSystemView();
    if (!v) return true;
    // A location shown by the view is one directly under the view's own
    // objects or under a location that has a marker; any other place (a
    // mission's hidden root, a hub, no parent) takes the marker away.
    bool shown = false;
    ULocationMarker* parentMarker = nullptr;
    if (p && (p == v->Object || p == v->SecondObject)) {
        shown = true;
    } else if (p && p->IsKindOf(kULocation) && static_cast<ULocation*>(p)->Marker) {
        shown = true;
        parentMarker = static_cast<ULocation*>(p)->Marker;
    }
    if (!shown) {
        v->Location_RemoveByObject(this);
        return true;
    }
    // A location that moves between two shown places keeps its marker, and with it the view's
    // drawing; only the marker's parent changes. A location without a marker gets one, and
    // Location_Add finds the parent's marker by itself.
    if (Marker) Marker->Parent = parentMarker;
    else QASSERT_AT(v->Location_Add(this), "gvSpace->aSystem->Location_Add(this)", "ulocation.cpp", 0);
    return true;
}

// The local position is an offset from the parent's world position: a parent at (10, 0, 0) and a
// local (2, 0, 0) give a world position of (12, 0, 0). Children are not moved along; their world
// positions follow when their own position is next set, so parents should be updated before
// children.
void ULocation::SetPosition(float x, float y, float z) {
    LocalPosition = {x, y, z};
    if (parent && parent->IsKindOf(kULocation)) {
        const Vector3& pw = static_cast<ULocation*>(parent)->WorldPosition;
        WorldPosition = {pw.x + x, pw.y + y, pw.z + z};
    } else {
        WorldPosition = LocalPosition;
    }
}

// The orbit around the parent location: a period of Kepler's law around a
// celestial parent's mass when the data gives none (a station with an
// orbit radius and no period circles its planet).
void ULocation::PrepareOrbitAroundParent() {
    // This has to come before Prepare, which works with the period the orbit has by then.
    if (parent && parent->typeId == kUCelestial) Orbit.DerivePeriod(static_cast<UCelestial*>(parent)->Mass);
    Orbit.Prepare(nullptr);
}

bool ULocation::Prepare() {
    if (!parent || !parent->IsKindOf(kULocation)) {
        // There are three cases. Without a parent location the orbit is prepared as read. Under
        // one, a pericentre and an axis that are both zero mean that the data gave no orbit, and a
        // random one is chosen. Otherwise the orbit that was read is used.
        Orbit.Prepare(nullptr);
    } else if (Orbit.Pericentre == 0 && Orbit.SemiMajorAxis == 0) {
        PlaceOnDefaultOrbit();
    } else {
        PrepareOrbitAroundParent();
    }
    // Zero counts as "not given", so the hiding strength follows the density. This must wait until
    // loading is over, because the two keywords may come in either order.
    if (FogHiding == 0) FogHiding = FogDensity;
    return true;
}

// The position is worked out from the absolute time, so errors do not add up from one update to
// the next. In any motion mode but 1 this does nothing, which leaves mode 2 to UMovable::Update.
void ULocation::Update() {
    if (MotionMode != 1) return;
    double t = Universe ? Universe->Cal.positionTime : 0.0;
    double g = Universe ? Universe->Cal.globalTime : 0.0;
    Vector3 p = Orbit.PositionAtTime(t);
    // The velocity needs the old LocalPosition and so comes before SetPosition. If x goes from 1
    // to 1.5 with a globalTime of 0.25, the x velocity is 2. When globalTime is zero the division
    // is skipped and the last velocity stays.
    if (g > 0) {
        float k = static_cast<float>(1.0 / g);
        Velocity = {(p.x - LocalPosition.x) * k, (p.y - LocalPosition.y) * k, (p.z - LocalPosition.z) * k};
    }
    SetPosition(p.x, p.y, p.z);
}

// Under a sun the period is 10 to 20 times 365.25, that is 3652.5 to 7305; under another celestial
// body or a nav point it is 5 to 10. Nav points themselves, and locations under other parents,
// keep 0.
void ULocation::RandomizePeriod() {
    Orbit.Period = 0;
    if (typeId == kUNavPoint || !parent) return;
    if (parent->typeId == kUCelestial || parent->typeId == kUNavPoint) {
        bool underSun = parent->typeId == kUCelestial && static_cast<UCelestial*>(parent)->Type == kSun;
        Orbit.Period = underSun ? (Rand15Fraction() * 10 + 10) * 365.25f : Rand15Fraction() * 5 + 5;
    }
}

void ULocation::PlaceOnDefaultOrbit() {
    if (!parent || !parent->IsKindOf(kULocation)) return;
    // All earlier orbit data is dropped, and mode 1 ends a journey that was under way.
    Orbit = OrbitElements{};
    MotionMode = 1;
    RandomizePeriod();
    switch (parent->typeId) {
        case kUStation: {
            // All the locations collected under the station are spread again at equal angles, not
            // just this one: with four of them the angles are 0, a quarter, a half and three
            // quarters of a circle. A new arrival therefore shifts the others. Their periods are
            // left alone.
            std::vector<UEntity*> locs;
            parent->CollectChildrenIf([](UEntity* e) { return e->IsKindOf(kULocation); }, locs);
            int n = static_cast<int>(locs.size());
            for (int k = 0; k < n; ++k) {
                ULocation* l = static_cast<ULocation*>(locs[k]);
                l->Orbit.Pericentre = 0;  // derived again from the new axis
                l->Orbit.SemiMajorAxis = 6.684587E-7f;
                l->Orbit.MeanAnomaly = 2 * kPi * k / n;
                l->PrepareOrbitAroundParent();
            }
            break;
        }
        case kUAsteroidField:
        case kUNavPoint:
        case kUQuarnGate:
            // The random distance of 50 to 100 is in kilometres, and the division turns it into
            // the astronomical units that the axis is kept in.
            Orbit.SemiMajorAxis = (Rand15Fraction() * 50 + 50) / KM_PER_AU;
            Orbit.MeanAnomaly = Rand15Fraction() * 2 * kPi;
            break;
        case kUCelestial: {
            UCelestial* c = static_cast<UCelestial*>(parent);
            // Around a sun the axis is 10 to 20 directly. Around any other body it is 1.3 to 2
            // times that body's radius, converted from kilometres: a radius of 6000 gives 7800 to
            // 12000 km. The lower bound keeps the orbit from shrinking to nothing around a very
            // small body.
            if (c->Type == kSun) Orbit.SemiMajorAxis = Rand15Fraction() * 10 + 10;
            else Orbit.SemiMajorAxis = std::max((Rand15Fraction() * 0.7f + 1.3f) * c->Radius / KM_PER_AU, 1.002688E-6f);
            Orbit.MeanAnomaly = Rand15Fraction() * 2 * kPi;
            break;
        }
        default:
            break;
    }
    PrepareOrbitAroundParent();
    // The position is set at once, so the location is in place before its first Update.
    Vector3 p = Orbit.PositionAtTime(Universe ? Universe->Cal.positionTime : 0.0);
    SetPosition(p.x, p.y, p.z);
}

// The better the detection, the more exact the kind. A station shows as 1 at level 1, as 3 at
// level 2 because it is artificial, and as 12 from level 3. A gate is not a UArtificial, so at
// level 2 it shows as 2, and from level 3 as 11.
int ULocation::KindIndex() {
    switch (DetectionLevel) {
        case 1: return 1;
        case 2: return IsKindOf(kUArtificial) ? 3 : 2;
        case 3: case 4: case 5: return LocationKind();
        default: return 0;
    }
}

const char* ULocation::KindText() {
    // A plain location (kind 0) has no label: a race's then shows the race
    // alone.
    const char* label = LocationKindLabel(KindIndex());
    // Below level 3 the race stays out of the text, so that a vague contact does not give away its
    // owner.
    if (race && DetectionLevel > 2) {
        const std::string& rn = race->DisplayName.empty() ? race->Name : race->DisplayName;
        kindText = label[0] ? rn + " " + label : rn;
    } else {
        kindText = label;
    }
    // The text lives in a member, so the pointer holds only until the next KindText call on this
    // location. DisplayText has its own string and the same limit.
    return kindText.c_str();
}

const char* ULocation::DisplayText() {
    if (DetectionLevel < 4) return KindText();
    displayText = GetName();
    return displayText.c_str();
}

bool ULocation::IsVisible() {
    // These two conditions hide a location even in the editor. The editor flag overrides only the
    // briefing flag and detection level 0.
    if (MissionHidden || Name.empty()) return false;
    if (USystemView* v = CurrentSystemView(); v && v->EditorMode) return true;
    return !BriefingHidden && DetectionLevel > 0;
}

// The same time offset is applied to every parent up the chain, so the result is where the whole
// nest of orbits will be after dt. Only orbits are consulted, not MotionMode, and no stored
// position changes.
Vector3 ULocation::PositionAt(double dt) {
    Vector3 p = Orbit.PositionAtTime((Universe ? Universe->Cal.positionTime : 0.0) + dt);
    if (parent && parent->IsKindOf(kULocation)) {
        Vector3 q = static_cast<ULocation*>(parent)->PositionAt(dt);
        p = {p.x + q.x, p.y + q.y, p.z + q.z};
    }
    return p;
}

// True means that the keyword and its values were consumed; false leaves the keyword to the
// caller. The base class, the race and the orbit are asked first, so a name they accept never
// reaches the table here.
bool ULocation::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw) || ReadRaceKeyword(this, r, kw)) return true;
    if (Orbit.ReadKey(r, kw)) return true;
    static constexpr KeywordTable kWords({"GUIColor", "Radius", "FogColor", "FogDensity", "FogHiding",
                                          "DetectionLevel", "ShadowSource"});
    switch (kWords.Find(kw)) {
    case kWords["GUIColor"]: {
        float c[4];
        // The colour is read only to move the reader past it; nothing is stored.
        r->ReadRGB(c, false);
        return true;
    }
    case kWords["Radius"]: {
        Radius = r->ReadSingle();
        return true;
    }
    case kWords["FogColor"]: {
        r->ReadRGB(FogColor, false);
        FogColor[3] = 1;
        return true;
    }
    case kWords["FogDensity"]: {
        ReadPercent(r, &FogDensity);
        return true;
    }
    case kWords["FogHiding"]: {
        ReadPercent(r, &FogHiding);
        return true;
    }
    case kWords["DetectionLevel"]: {
        // Going through the virtual setter lets a station pass the level on to its ships.
        SetDetectionLevel(ReadIntIn(r, 0, 5, "Invalid detection level"));
        return true;
    }
    case kWords["ShadowSource"]: {
        // With four sources already stored, a further line is an input error.
        if (ShadowSources.size() >= size_t(kMaxShadowSources)) r->InputError("Too many shadow sources");
        ShadowSource source;
        source.Strength = r->ReadSingle();
        Vector3 d;
        d.x = r->ReadSingle();
        d.y = r->ReadSingle();
        d.z = r->ReadSingle();
        // A zero vector has no direction to normalise, so the source keeps its zero default.
        if (VectorLength(d) > 0) source.Direction = NormalizedVector(d);
        ShadowSources.push_back(source);
        return true;
    }
    }
    return false;
}

bool ULocation::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in) && WriteRaceLine(this, f, in);
    ok &= WriteUniverseText(f, "\n");
    Orbit.Write(f, s);
    ok &= WriteEntityText(f, "%sRadius %G\n", s, Radius);
    // Fog is saved only when it has a density, so the colour and hiding strength of a location
    // without fog are not kept.
    if (FogDensity > 0) {
        ok &= WriteEntityText(f, "%sFogColor %G %G %G\n", s, FogColor[0], FogColor[1], FogColor[2]);
        ok &= WriteEntityText(f, "%sFogDensity %G\n", s, FogDensity * 100);
        ok &= WriteEntityText(f, "%sFogHiding %G\n", s, FogHiding * 100);
    }
    // Bit 2 of the save mode leaves the detection level out of the file.
    if (!(EntitySaveMode & 2)) ok &= WriteUniverseText(f, "%sDetectionLevel %u\n", s,
                                                       static_cast<unsigned>(DetectionLevel));
    for (const ShadowSource& src : ShadowSources)
        ok &= WriteEntityText(f, "%sShadowSource %G %G %G %G\n", s, src.Strength, src.Direction.x,
                              src.Direction.y, src.Direction.z);
    // Orbit.Write hands no result to ok, so the file's own state is asked as well.
    return ok && !f->Failed();
}

bool UArtificial::Init() {
    ULocation::Init();
    SetDetectionLevel(0);
    return true;
}

// ---------------------------------------------------------------- station

bool UStation::Init() {
    UArtificial::Init();
    typeId = kUStation;
    Radius = 120.0f;
    return true;
}

bool UStation::Prepare() {
    // Prepared once after loading: a station always belongs to a race.
    QASSERT_AT(race, "Race", "ulocation.cpp", 0);
    return ULocation::Prepare();
}

void UStation::SetRace(int id) {
    ULocation::SetRace(id);
    // Only the main ship follows the station's race; other ships in it keep theirs. A fleet, in
    // contrast, passes its race to every ship directly in it.
    if (MainShip) MainShip->SetRace(id);
}

void UStation::SetDetectionLevel(int n) {
    DetectionLevel = n;
    // The level itself is stored before this check, so it holds even when the player's race has no
    // entry in the tables.
    int pr = Universe ? Universe->PlayersRace : 0;
    if (pr < 0 || pr >= kRaceCount) return;  // no entry of the knowledge tables
    for (UEntity* c = children->first; c; c = c->next)
        if (c->typeId == kUShip) {
            // Only level 4 exactly marks the ship as known and scanned. Any other level, 5
            // included, clears both marks.
            UShip* s = static_cast<UShip*>(c);
            s->KnownBy[pr] = s->ScannedBy[pr] = (n == 4);
        }
}

UColor UStation::MapColor() {
    // 8 is a relation without a case below, so a station without a race, or a player's race out of
    // range, ends in slot 4, the grey of the default palette.
    int rel = 8;
    if (Universe && race) {
        int pr = Universe->PlayersRace;
        if (pr >= 0 && pr < kRaceCount) rel = Universe->Relations[pr][race->ID];
    }
    int slot;
    switch (rel) {
        case 0: slot = 0; break;
        case 2: slot = 1; break;
        case 3: case 6: case 7: slot = 2; break;
        case 1: case 4: case 5: slot = 3; break;
        default: slot = 4; break;
    }
    // Supplies the default palette when no view is registered. It is static so that it is built
    // once and not for each station drawn.
    static const USystemView fallback;
    const USystemView* v = CurrentSystemView() ? CurrentSystemView() : &fallback;
    const float* c = v->RelationColors[slot];
    return UColor{c[0], c[1], c[2], c[3]};
}

void ApplyToStationShips(UStation* station, float probability) {
    if (!station) return;
    for (UEntity* c = station->children->first; c; c = c->next)
        if (c->typeId == kUShip) RandomizeDeviceKnowledge(c, probability);
}

// Missing names are skipped, so an empty name matches nothing and gives 0, as null does. If two
// missions answer to the same name, the lower slot wins.
int FindMissionSlotByName(const char* name) {
    if (!name) return 0;
    // A mission answers to the name its block gave it and to its "Name".
    for (int i = 1; i < kMissionCount; ++i) {
        UMission* m = Missions[i];
        if (!m) continue;
        if ((!m->Identifier.empty() && strcasecmp(m->Identifier.c_str(), name) == 0) ||
            (!m->NameKey.empty() && strcasecmp(m->NameKey.c_str(), name) == 0))
            return i;
    }
    return 0;
}

// ---------------------------------------------------------------- movable

UMovable::UMovable() { LiveMovables().push_back(this); }

// This runs before the base destructor, where ULocation may call EndJourneysAt. By then the list
// no longer holds this half-destroyed movable.
UMovable::~UMovable() { std::erase(LiveMovables(), this); }

// The times are on the scale of the calendar's positionTime. The closing Update puts the movable
// on the line at once.
void UMovable::Travel(ULocation* from, ULocation* to, double start, double end) {
    From = from;
    To = to;
    StartTime = start;
    EndTime = end;
    MotionMode = 2;
    Update();
}

void UMovable::Update() {
    ULocation::Update();
    // In mode 1 the base class has already placed the movable on its orbit. If either end has gone
    // away, mode 2 remains but the movable stays where it is.
    if (MotionMode != 2 || !From || !To) return;
    double t = Universe ? Universe->Cal.positionTime : 0.0;
    // A journey without length is already over.
    double f = EndTime > StartTime ? (t - StartTime) / (EndTime - StartTime) : 1.0;
    // A journey from 10 to 20 is at 0.5 when the time is 15. At 25 the fraction would be 1.5 and
    // is held at 1, so the movable waits at its goal.
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    // The ends are read afresh at each update, so the line follows locations that move on their
    // own orbits.
    const Vector3 &a = From->WorldPosition, &b = To->WorldPosition;
    float k = static_cast<float>(f);
    Vector3 w{a.x + (b.x - a.x) * k, a.y + (b.y - a.y) * k, a.z + (b.z - a.z) * k};
    // The line runs between world positions; under a parent location the
    // local position is taken relative to it, so that the world position
    // is the point on the line.
    if (parent && parent->IsKindOf(kULocation)) {
        const Vector3& pw = static_cast<ULocation*>(parent)->WorldPosition;
        w = {w.x - pw.x, w.y - pw.y, w.z - pw.z};
    }
    SetPosition(w.x, w.y, w.z);
}

// The removed entity is being destroyed, so here it is only compared by address. Both ends are
// checked, because a journey may start and end at the same place.
void UMovable::EntityRemoved(UEntity* removed) {
    if (From == removed) From = nullptr;
    if (To == removed) To = nullptr;
    UArtificial::EntityRemoved(removed);
}

void UMovable::EndJourneysAt(UEntity* removed) {
    for (UMovable* m : LiveMovables()) {
        if (m->From == removed) m->From = nullptr;
        if (m->To == removed) m->To = nullptr;
    }
}

// ---------------------------------------------------------------- fleet

bool UFleet::Init() {
    UArtificial::Init();
    typeId = kUFleet;
    // The player's race is only a default: a "Race" line read later replaces it.
    if (!race && Universe) SetRace(Universe->PlayersRace);
    return true;
}

void UFleet::SetVar(const char* name, float value) {
    // Scripts do not move a fleet to another race.
    UEntity::SetVar(name, value);
}

bool UFleet::GetVar(const char* name, float& value) {
    // Every fleet answers this name with 1, whatever its state. Other names go to the race entity,
    // so scripts can read through it what SetVar does not let them change.
    if (KeyIs(name, "ufleet")) {
        value = 1;
        return true;
    }
    return URaceEntity::GetVar(name, value);
}

bool UFleet::SetParent(UEntity* p, int idx) {
    if (!ULocation::SetParent(p, idx)) return false;
    // On entering a hub, the ships directly in the fleet are all put at one point. Ships that join
    // afterwards are not covered by this loop.
    if (p && p->IsKindOf(kUQuarn))
        for (UEntity* c = children->first; c; c = c->next)
            if (c->typeId == kUShip) static_cast<UShip*>(c)->Position = {100000, 100000, 100000};
    return true;
}

void UFleet::SetRace(int id) {
    ULocation::SetRace(id);
    for (UEntity* c = children->first; c; c = c->next)
        if (c->typeId == kUShip) static_cast<UShip*>(c)->SetRace(id);
}

// The fleet has long range only if a device of type 330 is found, either directly in the fleet or
// through one of its children, and no ship has a short-range class. One short-range ship is enough
// to cancel the device.
void UFleet::RecomputeRange() {
    bool found = false;
    for (UEntity* c = children->first; c && !found; c = c->next)
        if (c->typeId == kUDevice && static_cast<UDevice*>(c)->Type && static_cast<UDevice*>(c)->Type->ID == 330)
            found = true;
    for (UEntity* c = children->first; c && !found; c = c->next)
        found = FindDeviceOfType(c, 330) != nullptr;
    bool shortClass = FindFirst(
        [](UEntity* e) {
            return e->typeId == kUShip && static_cast<UShip*>(e)->Class && static_cast<UShip*>(e)->Class->ShortRange;
        },
        false);
    ShortRange = !found || shortClass;
}

void UFleet::ShipJoined(UShip* ship) {
    // The ship must already be a child of the fleet, because the range is worked out from the
    // children. While a save is loading, the ship's race is left alone.
    RecomputeRange();
    if (!(Universe && Universe->LoadingSave)) ship->SetRace(GetRace());
}

// ---------------------------------------------------------------- hub and gate

UQuarn::~UQuarn() {
    // Gates placed in systems outlive their hub's object.
    for (UQuarnGate* g : Gates) g->Quarn = nullptr;
    // The editor's hub list hands out only hubs that exist.
    ForgetQuarnHub(this);
}

bool UQuarn::Init() {
    UEntity::Init();
    if (Universe) SetParent(Universe, 0);
    typeId = kUQuarn;
    Color[0] = Color[1] = Color[2] = Color[3] = 1;
    Gravity = 1.0f;
    return true;
}

bool UQuarn::ReadKeyword(CVReader* r, const char* kw) {
    if (UEntity::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"Color", "GUIColor", "Background", "NumStars", "Gravity",
                                          "Damaging", "Time", "GATE"});
    switch (kWords.Find(kw)) {
    case kWords["Color"]: {
        r->ReadRGB(Color, false);
        Color[3] = 1;
        return true;
    }
    case kWords["GUIColor"]: {
        r->ReadRGB(GUIColor, false);
        return true;
    }
    case kWords["Background"]: {
        for (float& b : Background) b = r->ReadSingle();
        return true;
    }
    case kWords["NumStars"]: {
        // The upper limit makes sure that the value fits the signed field.
        NumStars = static_cast<int32_t>(r->ReadUnsigned(INT32_MAX));
        return true;
    }
    case kWords["Gravity"]: {
        // Gravity sets the damage as well, so a separate "Damaging" value counts only when it
        // comes after "Gravity". Write puts the two in that order, and the order must stay.
        ReadPercent(r, &Gravity);
        Damaging = Gravity;
        return true;
    }
    case kWords["Damaging"]: {
        ReadPercent(r, &Damaging);
        return true;
    }
    case kWords["Time"]: {
        Time = r->ReadSingle();
        return true;
    }
    case kWords["GATE"]: {
        UQuarnGate* g = new UQuarnGate;
        // The guard holds the new gate while its body is read and lets go only after that has
        // succeeded.
        UnownedEntity held(g);
        QASSERT_AT(ReadEntityBody(g, r), "ReadEntityBody(G, F)", "ulocation.cpp", 0);
        held.Release();
        // A "__Quarn" line in the body may already have entered the gate in some hub's list,
        // perhaps this one. Taking it out first keeps it from being listed twice.
        if (g->Quarn) std::erase(g->Quarn->Gates, g);
        g->Quarn = this;
        Gates.push_back(g);
        // A gate whose body named a parent stays there, usually in a system; any other becomes a
        // child of the hub. Gates therefore also lists gates that are not the hub's children.
        if (!g->parent) g->SetParent(this, 0);
        return true;
    }
    }
    return false;
}

bool UQuarn::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = UEntity::Write(f, in);
    ok &= WriteEntityText(f, "%sColor %G %G %G\n", s, Color[0], Color[1], Color[2]);
    ok &= WriteUniverseText(f, "%sBackground", s);
    for (float b : Background) ok &= WriteEntityText(f, " %G", b);
    ok &= WriteUniverseText(f, "\n%sNumStars %u\n", s, static_cast<unsigned>(NumStars));
    ok &= WriteEntityText(f, "%sGravity %G\n%sDamaging %G\n", s, Gravity * 100, s, Damaging * 100);
    for (UQuarnGate* g : Gates) {
        std::string gi = in + '\t';
        ok &= WriteUniverseText(f, "\n%sGATE\n", s);
        // The parent is named only when it is not this hub, since a gate read without one ends up
        // under the hub anyway.
        if (g->parent && g->parent != this)
            ok &= WriteUniverseText(f, "%sParent \"%s\"\n", gi.c_str(), g->parent->Name.c_str());
        ok &= g->Write(f, gi);
        if (g->children->first) ok &= g->children->first->WriteTree(f, gi, true, true);
        ok &= WriteUniverseText(f, "%sEND\n", s);
    }
    return ok && !f->Failed();
}

UQuarnGate::~UQuarnGate() {
    // ~UQuarn sets Quarn to null in its gates before its list goes away, so a gate that outlives
    // the hub does not reach into a dead list.
    if (Quarn) std::erase(Quarn->Gates, this);
}

bool UQuarnGate::Init() {
    ULocation::Init();
    typeId = kUQuarnGate;
    Radius = 4E-7f;
    LockableBy[0] = UnlockableBy[0] = -1;
    // A random direction, 1500..2000 from the gate's centre.
    Vector3 v = RandomUnitVector();
    float d = Rand15Fraction() * 500 + 1500;
    PosInScene = {v.x * d, v.y * d, v.z * d};
    return true;
}

bool UQuarnGate::SetParent(UEntity* p, int idx) {
    if (!ULocation::SetParent(p, idx)) return false;
    // Worked out again at each change of parent: the parent itself when it is a system, otherwise
    // a system further up. It is null for a gate without a parent or without a system above it.
    System = (p && p->typeId == kUSystem) ? p : (p ? p->FindAncestorByType(kUSystem) : nullptr);
    return true;
}

bool UQuarnGate::ReadKeyword(CVReader* r, const char* kw) {
    if (ULocation::ReadKeyword(r, kw)) return true;
    static constexpr KeywordTable kWords({"__Quarn", "LeadsToQuarn", "PosInScene", "PosInQuarn", "Locked",
                                          "LockableBy", "UnlockableBy", "LockTick"});
    switch (kWords.Find(kw)) {
    case kWords["__Quarn"]: {
        char name[TOKEN_BUFFER_SIZE];
        r->ReadString(name);
        // The hub is looked up by name, so it must already be in the universe when this line is
        // read.
        UEntity* q = Universe ? Universe->FindByName(name) : nullptr;
        if (!q || q->typeId != kUQuarn) r->InputError("Quarn not found");
        // Leaving the old hub's list before joining the new one keeps the gate in a single list.
        if (Quarn) std::erase(Quarn->Gates, this);
        Quarn = static_cast<UQuarn*>(q);
        Quarn->Gates.push_back(this);
        return true;
    }
    case kWords["LeadsToQuarn"]: {
        // The keyword takes no value; its presence alone means true. Write therefore emits it only
        // when the flag is set, and "Locked" works the same way.
        LeadsToQuarn = true;
        return true;
    }
    case kWords["PosInScene"]: {
        r->ReadVector(&PosInScene, false, false);
        return true;
    }
    case kWords["PosInQuarn"]: {
        r->ReadVector(&PosInQuarn, false, false);
        return true;
    }
    case kWords["Locked"]: {
        Locked = true;
        return true;
    }
    case kWords["LockableBy"]: {
        LockableBy[0] = r->ReadInteger();
        LockableBy[1] = r->ReadInteger();
        return true;
    }
    case kWords["UnlockableBy"]: {
        UnlockableBy[0] = r->ReadInteger();
        UnlockableBy[1] = r->ReadInteger();
        return true;
    }
    case kWords["LockTick"]: {
        LockTick = r->ReadInteger();
        return true;
    }
    }
    return false;
}

bool UQuarnGate::Write(CVFile* f, const std::string& in) {
    const char* s = in.c_str();
    bool ok = ULocation::Write(f, in);
    ok &= WriteEntityText(f, "\n%sPosInScene %G %G %G\n", s, PosInScene.x, PosInScene.y, PosInScene.z);
    ok &= WriteEntityText(f, "%sPosInQuarn %G %G %G\n", s, PosInQuarn.x, PosInQuarn.y, PosInQuarn.z);
    // Values that still equal a new gate's defaults are left out and come back through Init. A
    // pair that begins with -1 is not written, while {3, -1} is written as "3 -1".
    if (LeadsToQuarn) ok &= WriteUniverseText(f, "%sLeadsToQuarn\n", s);
    if (Locked) ok &= WriteUniverseText(f, "%sLocked\n", s);
    // Signed, so that a negative second value reads back as it was.
    if (LockableBy[0] >= 0) ok &= WriteUniverseText(f, "%sLockableBy %d %d\n", s, LockableBy[0],
                                                    LockableBy[1]);
    if (UnlockableBy[0] >= 0) ok &= WriteUniverseText(f, "%sUnlockableBy %d %d\n", s, UnlockableBy[0],
                                                      UnlockableBy[1]);
    if (LockTick) ok &= WriteUniverseText(f, "%sLockTick %d\n", s, LockTick);
    return ok && !f->Failed();
}

// ---------------------------------------------------------------- helpers

static UEntity* PlanetLevel(UEntity* e) {
    // Climbs to the body that circles a sun directly. For a station at a moon this passes the
    // moon, whose parent is a planet, and returns the planet. Something placed directly at the sun
    // gives null.
    for (; e; e = e->parent)
        if (e->typeId == kUCelestial && static_cast<UCelestial*>(e)->Type != kSun && e->parent &&
            e->parent->typeId == kUCelestial && static_cast<UCelestial*>(e->parent)->Type == kSun)
            return e;
    return nullptr;
}

bool IsInSameSystem(ULocation* a, ULocation* b) {
    if (!b) return false;
    if (a == b) return true;
    UEntity* pa = PlanetLevel(a);
    UEntity* pb = PlanetLevel(b);
    // "Same system" here means the same planet with all that circles it: a station at a planet and
    // one at its moon match, two planets of one sun do not. Without the test for null, any two
    // places outside a planet's surroundings would match.
    return pa && pa == pb;
}

void RegisterCampaignEntityClasses() {
    // The static at the end of the file already calls this during start-up, so a later explicit
    // call returns here and registers nothing twice.
    static bool done = false;
    if (done) return;
    done = true;
    RegisterEntityClass("SYSTEM", Make<USystem>);
    RegisterEntityClass("CELESTIAL", Make<UCelestial>);
    RegisterEntityClass("LOCATION", Make<ULocation>);
    RegisterEntityClass("STATION", Make<UStation>);
    RegisterEntityClass("FLEET", Make<UFleet>);
    RegisterEntityClass("QUARN", Make<UQuarn>);
    // Inside a hub "GATE" is the hub's own keyword; elsewhere it is a block.
    RegisterEntityClass("GATE", Make<UQuarnGate>);
    RegisterEntityClass("SHIP", Make<UShip>);
    RegisterEntityClass("DEVICE", Make<UDevice>);
    RegisterEntityClass("NPC", Make<UNPC>);
    RegisterGeneratorClasses();
    // Scripts ask "is this object's universe entity of kind N" through the
    // entity's own kind test.
    SetUniverseKindTest([](UEntity* e, int kind) { return e && e->IsKindOf(kind); });
    // An entity that is not a system gives false, just as a failed save does. The type is checked
    // first because the cast relies on it.
    SetSystemWriter([](UEntity* s) { return s->typeId == kUSystem && static_cast<USystem*>(s)->SaveFile(); });
}

// The factory learns these classes when the library is linked in.
static const bool g_registered = (RegisterCampaignEntityClasses(), true);
