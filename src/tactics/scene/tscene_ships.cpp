// The scene's ship and race operations: putting battle ships into the
// battle and taking them out, splitting and merging, navigation points,
// reference clearing, race AIs and relations, long-range directions, and
// the helpers that bring ships in through a gate or arrange them.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "engine/crafts/sufo.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/gates/tgate.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "platform/random.h"
#include "basic/maths/angles.h"

namespace {

// The formation kind ships leave through a gate in.
constexpr int kGateLeavingFormation = 0;

Matrix4 RotationYawPitchRoll(float yaw, float pitch, float roll) {
    return MultiplyMatrix(MultiplyMatrix(RotationZMatrix(roll), RotationXMatrix(pitch)), RotationYMatrix(yaw));
}

bool InChain(const TListHeader<TShip>& chain, const TShip* ship) {
    for (TShip* s = chain.First; s; s = s->Next)
        if (s == ship) return true;
    return false;
}

// Places a battle ship at its universe ship's position and orientation.
void PlaceFromUniverse(TShip* ship) {
    if (!ship->uShip) return;
    const Vector3& p = ship->uShip->Position;
    const Vector3& o = ship->uShip->Orientation;
    Matrix4 m = RotationYawPitchRoll(o.y, o.x, o.z);
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
    ship->Local = m;
    ship->Dirty = 1;
}

Vector3 ShipPosition(TShip* ship) {
    if (ship->uShip) return ship->uShip->Position;
    return Vector3{ship->Local.m[3][0], ship->Local.m[3][1], ship->Local.m[3][2]};
}

}  // namespace

// ---------------------------------------------------------------- ships

void TScene::EnterBattle(TShip* ship, bool withAI) {
    const int race = ship->GetRaceIndex();
    if (race >= 0 && race < kRaces && ship->Index == 0) ship->Index = ++ShipIndices[race];
    NetObjects.Append(ship);
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) NetObjects.Append(d);
    // A ship the AI has no room for (logged there) still enters the battle.
    if (withAI) ship->AIAdd();
    PlaceFromUniverse(ship);
    ship->UpdateTree(0);
}

TShip* TScene::Ship_Add(UShip* us, bool withAI) {
    for (TShip* s = RemovedShips.First; s; s = s->Next) {
        if (s->uShip != us) continue;
        s->Visible = 1;
        UnlinkShip(s);  // from the preloaded chain (by its flag)
        LinkShip(s, false);  // clears the flag
        EnterBattle(s, withAI);
        CountShipsPerRace();
        return s;
    }
    TShip* s = new TShip;
    QASSERT_AT(s->Init(this, us, false), "(S = new TShip)->Init(this, US)", __FILE__, __LINE__);
    if (!InChain(Ships, s)) LinkShip(s, false);
    QASSERT_AT(s->PrepareTree(), "S->PrepareTree()", __FILE__, __LINE__);
    EnterBattle(s, withAI);
    CountShipsPerRace();
    return s;
}

// A new universe ship under the given parent (the location by default).
static UShip* NewUniverseShip(TScene* scene, UEntity* parent) {
    auto* us = new UShip;
    QASSERT_AT(us->Init(), "US->Init()", __FILE__, __LINE__);
    us->SetParent(parent ? parent : scene->Entities.front(), -1);
    return us;
}

TShip* TScene::Ship_Create(int classId, int shipTypeId, int race, const char* name, int behaviour, int) {
    UShip* us = NewUniverseShip(this, nullptr);
    if (name) us->SetName(name);
    bool ok = true;
    if (shipTypeId != 0)
        ok = shipTypeId >= 1 && shipTypeId <= 399 && us->SetShipType(shipTypeId);
    else if (classId)
        ok = us->SetClass(classId);
    if (!ok) {
        delete us;
        ReportAssertion(shipTypeId ? "US->SetShipType(type)" : "US->SetClass(cls)", __FILE__, __LINE__);
    }
    if (race >= 0 && race < kRaces) us->SetRace(race);
    if (behaviour > 0) us->Behaviour = behaviour;
    QASSERT_AT(us->PrepareTree(), "US->PrepareTree()", __FILE__, __LINE__);
    return Ship_Add(us, true);
}

TShip* TScene::Ship_CreateOfClass(int classId, int race, UEntity* parent) {
    UShip* us = NewUniverseShip(this, parent);
    if (!us->SetClass(classId)) {
        delete us;
        ReportAssertion("US->SetClass(cls)", __FILE__, __LINE__);
    }
    us->AddClassDefDevices();
    if (race >= 0 && race < kRaces) us->SetRace(race);
    QASSERT_AT(us->PrepareTree(), "US->PrepareTree()", __FILE__, __LINE__);
    return Ship_Add(us, true);
}

TShip* TScene::Ship_AddNavigPoint(const char* name, const Vector3& position, const float colour[4], int race,
                                  int tag, bool placedByPlayer, bool send) {
    TShip* ship = nullptr;
    const bool request = NetIsClient() && send;
    if (!request) {
        if (race > 64) return nullptr;
        auto* us = new UShip;
        if (!us->Init()) {
            delete us;
            return nullptr;
        }
        us->SetParent(Entities.front(), -1);
        us->fromMission = true;
        if (!us->SetClass(0)) {
            delete us;
            return nullptr;
        }
        us->SetName(name ? name : "");
        us->Position = position;
        us->HasColor = true;
        std::memcpy(us->Color, colour, sizeof us->Color);
        QASSERT_AT(us->PrepareTree(), "US->PrepareTree()", __FILE__, __LINE__);
        {
            // The new ship writes records of its state (known, drifting,
            // behaviour) before the clients know its unit; they make the
            // point from its own record below, which sets up the same.
            const NetRecordsHeld held;
            ship = Ship_Add(us, true);
        }
        if (!ship) return nullptr;
        TNavPointMark mark;
        mark.Ship = ship;
        mark.PlacedByPlayer = placedByPlayer;
        if (race < 0) {
            ship->FullyKnown = true;
            for (int r = 0; r < kRaces; ++r) ship->Detected[r] = ship->Identified[r] = ship->Scanned[r] = 1;
        } else {
            // A point of one race: the others know nothing of it (a
            // raceless ship starts out known to everyone).
            ship->FullyKnown = false;
            for (int r = 0; r < kRaces; ++r) ship->Detected[r] = ship->Identified[r] = ship->Scanned[r] = 0;
            ship->Identified[race] = 1;
            ship->Scanned[race] = 1;
            if (tag != 0)
                mark.Tag[race] = tag;
            else
                ship->Detected[race] = 1;
        }
        NavPoints.push_back(mark);
    }
    if (NetInSession()) {
        const TRecord r = NavPointRecord(ship ? UnitNumber(ship) : 0, name, position, colour, race, tag,
                                         placedByPlayer);
        if (NetHostSession())
            r.Record();
        else if (request)
            r.Request();
    }
    return ship;
}

const TNavPointMark* TScene::NavPointOf(const TShip* ship) const {
    for (const TNavPointMark& m : NavPoints)
        if (m.Ship == ship) return &m;
    return nullptr;
}

void TScene::MarkGone(TShip* ship, int reason) {
    if (!NavPointOf(ship)) {
        TNavPointMark mark;
        mark.Ship = ship;
        NavPoints.push_back(mark);
    }
    ship->DelEvent = reason;
    if (!IsDeferred(ship)) DeferDelete(ship);
}

bool TScene::Ship_Split(TShip* old, int count, int classId, std::vector<TShip*>* result) {
    if (result) result->clear();
    // A split into no ship would only make the old one vanish.
    if (!old || count <= 0) return false;
    const int race = old->GetRaceIndex();
    UEntity* parent = old->uShip ? old->uShip->parent : nullptr;
    for (int i = 0; i < count; ++i) {
        TShip* s = Ship_CreateOfClass(classId, race >= 0 ? race : -1, parent);
        QASSERT_AT(s, "S = Ship_CreateOfClass(...)", __FILE__, __LINE__);
        Vector3 offset{0, 0, 0};
        if (count > 1) {
            const float a = i * 2 * kPi / count;
            const float r = (old->Radius + s->Radius) * 1.5f;
            // On the old ship's horizontal plane, turned by its orientation.
            const Vector3 local{std::cos(a) * r, 0, std::sin(a) * r};
            const Vector3 o = old->uShip ? old->uShip->Orientation : Vector3{0, 0, 0};
            const Matrix4 w = RotationYawPitchRoll(o.y, o.x, o.z);
            offset = Vector3{local.x * w.m[0][0] + local.z * w.m[2][0], local.x * w.m[0][1] + local.z * w.m[2][1],
                             local.x * w.m[0][2] + local.z * w.m[2][2]};
        }
        // The new ship stands in for the old one, moved by its offset.
        s->CopyStateFrom(old, offset);
        if (s->Ufo && old->Ufo) QASSERT_AT(s->Ufo->Reset(&old->Ufo, 1), "S->Ufo->Reset(...)", __FILE__, __LINE__);
        if (result) result->push_back(s);
    }
    // The new ships carry on the old one; its campaign ship goes with it
    // (unless something keeps it, as a station or a captain does), so that
    // neither the campaign nor a saved battle brings it back.
    old->DelUShip = 1;
    MarkGone(old, 2);
    return true;
}

TShip* TScene::Ship_Merge(const std::vector<TShip*>& ships, int classId) {
    if (ships.empty()) return nullptr;
    Vector3 sum{0, 0, 0};
    std::vector<SUfo*> swarms;
    for (TShip* s : ships) {
        const Vector3 p = ShipPosition(s);
        sum = Vector3{sum.x + p.x, sum.y + p.y, sum.z + p.z};
        if (s->Ufo) swarms.push_back(s->Ufo);
    }
    const float n = static_cast<float>(ships.size());
    const Vector3 avg{sum.x / n, sum.y / n, sum.z / n};
    TShip* first = ships.front();
    const int race = first->GetRaceIndex();
    UEntity* parent = first->uShip ? first->uShip->parent : nullptr;
    // The merged ships go at the end of the step; the new one stands in for
    // the first of them at the average place.
    for (TShip* old : ships) {
        old->DelUShip = 1;  // as in a split: the merged campaign ships go too
        MarkGone(old, 3);
    }
    TShip* s = Ship_CreateOfClass(classId, race >= 0 ? race : -1, parent);
    QASSERT_AT(s, "S = Ship_CreateOfClass(...)", __FILE__, __LINE__);
    const Vector3 fp = ShipPosition(first);
    s->CopyStateFrom(first, Vector3{avg.x - fp.x, avg.y - fp.y, avg.z - fp.z});
    if (s->Ufo && !swarms.empty())
        QASSERT_AT(s->Ufo->Reset(swarms.data(), int(swarms.size())), "S->Ufo->Reset(...)", __FILE__, __LINE__);
    return s;
}

TShip* TScene::Ship_Preload(UShip* us) {
    auto* s = new TShip;
    if (!s->Init(this, us, false)) {
        delete s;
        ReportAssertion("(S = new TShip)->Init(this, US)", __FILE__, __LINE__);
    }
    if (!InChain(Ships, s)) LinkShip(s, false);
    QASSERT_AT(s->PrepareTree(), "S->PrepareTree()", __FILE__, __LINE__);
    s->Preloaded = 1;
    PlaceFromUniverse(s);
    s->UpdateTree(0);
    s->Preloaded = 0;
    RemoveShip(s);
    return s;
}

TShip* TScene::Ship_Find(UShip* us, bool includePreloaded) {
    for (TShip* s = Ships.First; s; s = s->Next)
        if (s->uShip == us) return s;
    if (includePreloaded)
        for (TShip* s = RemovedShips.First; s; s = s->Next)
            if (s->uShip == us) return s;
    return nullptr;
}

void TScene::RemoveShip(TShip* ship) {
    if (ship->Preloaded) return;
    ship->LeaveGroups();
    if (FormationOf(this, ship)) FormationOf(this, ship)->RemoveShip(ship);
    EndTransmissionsOf(this, ship);
    ClearShipReferences(ship);
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) {
        if (d->Category == 1) d->SetActive(false, false);
        ClearShipReferences(d);
    }
    UnlinkShip(ship);
    LinkShip(ship, true);  // sets Preloaded
    ship->Visible = 0;
    CountShipsPerRace();
}

void TScene::DeleteShip(TShip* ship) {
    EndTransmissionsOf(this, ship);
    if (FormationOf(this, ship)) FormationOf(this, ship)->RemoveShip(ship);
    delete ship;  // unlinks itself and clears the references to it
    ForgetShip(ship);
}

void TScene::ForgetShip(TShip* ship) {
    ForgetShipInTraffic(this, ship);
    NavPoints.erase(std::remove_if(NavPoints.begin(), NavPoints.end(),
                                   [ship](const TNavPointMark& m) { return m.Ship == ship; }),
                    NavPoints.end());
    if (NetCursor == ship) NetCursor = nullptr;
    if (CameraTarget == ship) CameraTarget = nullptr;
}

void TScene::ClearShipReferences(Vars* object) {
    TBattle::ClearShipReferences(object);
    if (TShip* gone = object ? object->AsTShip() : nullptr; gone && !PipeJumps.empty()) ForgetShipInPipes(this, gone);
    for (CamPoint* cp : {&CamRelPos, &CamRelAt, &PrevCamRelPos, &PrevCamRelAt})
        if (cp->Object == object) cp->Object = nullptr;
    if (TargetViewObj == object) TargetViewObj = nullptr;
    if (FollowedWeapon == object) FollowedWeapon = nullptr;
    if (Areas)
        for (int i = 0; i < kAreas; ++i)
            if (Areas[i].Object == object) Areas[i].ClearVars();
    // Weapons aiming at the object let go of it. A weapon without the
    // purpose 5 goes through its networked target change: a client asks
    // the host (record 3090 with no target) and changes nothing itself.
    // Only objects that weapon slots name are searched for (their lists).
    ShotRefList* aims = AimRefsOf(object);
    const bool aimedAt = !aims || !aims->Empty();
    if (TShip* gone = object ? object->AsTShip() : nullptr; gone && aimedAt)
        for (TShip* s = Ships.First; s; s = s->Next)
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                if (d->Category != 1 || d->Target != gone) continue;
                const TRecord record = WeaponTargetClearedRecord(UnitNumber(d));
                if (!d->HasPurpose(5) && NetIsClient()) {
                    record.Request();
                    continue;
                }
                d->Target = nullptr;
                if (NetHostSession()) record.Record();
            }
    // Weapons aiming at another object that goes (a gate a scanner scans)
    // let go of it likewise: the scanner's beam closes, nothing more is
    // scanned.
    if (object && !object->AsTShip() && aimedAt)
        for (TShip* s = Ships.First; s; s = s->Next)
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr;
                if (!w) continue;
                if (w->tfTarget == object) w->tfTarget = nullptr;
                if (w->TargetObj != object && w->EffTarget != object) continue;
                const TRecord record = WeaponTargetClearedRecord(UnitNumber(d));
                if (!d->HasPurpose(5) && NetIsClient()) {
                    record.Request();
                    continue;
                }
                w->TargetObj = w->EffTarget = nullptr;
                w->TargetIsShip = false;
                if (NetHostSession()) record.Record();
            }
    for (TAIRace* ai : AIRaces)
        if (ai) ai->ForgetTarget(object);
    // An effect or obstacle of the location leaves the battle's zones.
    if (object)
        for (std::vector<UEntity*>* zones : {&Effects, &Obstacles})
            zones->erase(std::remove_if(zones->begin(), zones->end(),
                                        [object](UEntity* e) { return static_cast<Vars*>(e) == object; }),
                         zones->end());
    NetObjects.Remove(object);
    if (TShip* ship = object ? object->AsTShip() : nullptr) ForgetShip(ship);
}

void TScene::CountShipsPerRace() {
    for (int32_t& n : ShipsPerRace) n = 0;
    for (TShip* s = Ships.First; s; s = s->Next) {
        const int race = s->GetRaceIndex();
        if (race < 0 || race >= kRaces) continue;
        if (!s->Active || s->Preloaded || s->State.Condition >= 2) continue;
        ++ShipsPerRace[race];
    }
}

bool TScene::KeepClassMeshes(UShipClass* cls) {
    for (const char* name : {cls->Mesh, cls->CannonMesh}) {
        if (!name[0]) continue;
        char path[96];
        std::snprintf(path, sizeof path, "meshes\\%s", name);
        DMesh* mesh = DS ? DS->GetMesh(path) : nullptr;
        QASSERT_AT(mesh, path, __FILE__, __LINE__);
        KeptMeshes.push_back(mesh);
    }
    return true;
}

// ---------------------------------------------------------------- races

bool TScene::AddAIRace(int race) {
    if (race < 0 || race > 64) return false;
    if (AIRaces[race]) return true;
    if (!Universe || !Universe->Races[race].AI) return false;
    auto* ai = new TAIRace;
    if (!ai->Init(this, race, Universe->Races[race].AI)) {
        delete ai;
        return false;
    }
    AIRaces[race] = ai;
    return true;
}

int TScene::Relation(int a, int b) const {
    if (a < 0 || a >= kRaces || b < 0 || b >= kRaces || !AIRaces[a]) return TAIRace::kNeutral;
    return AIRaces[a]->Relations[b];
}

bool TScene::AreHostile(int a, int b) {
    const bool ab = a >= 0 && a < kRaces && AIRaces[a] && Relation(a, b) == TAIRace::kHostile;
    const bool ba = b >= 0 && b < kRaces && AIRaces[b] && Relation(b, a) == TAIRace::kHostile;
    return ab || ba;
}

bool TScene::SetPlayersRace(int race) {
    if (race > 64 || race < 0 || !Universe) return false;
    Universe->PlayersRace = race;
    if (Vars* u = PoolFromSlot(kPoolSlotU)) u->SetVar("PlayersRace", static_cast<float>(race));
    PlayerRace = &Universe->Races[race];
    if (!NetInSession()) PlayerRaceIndex = race;
    return true;
}

void TScene::SwitchPlayerRace(int race) {
    HoverShip = nullptr;
    DeselectAll();
    TargetShip = nullptr;
    if (Universe && race >= 0 && race < kRaces) PlayerRace = &Universe->Races[race];
}

namespace {
// The direction from the battle location's celestial body to the location
// when that body is larger than a battle object, else null.
const Vector3* AwayFromLocationBody(const TScene* scene) {
    static Vector3 away;
    UEntity* here = scene->Entities.empty() ? nullptr : scene->Entities.front();
    auto* body = here ? static_cast<UCelestial*>(here->FindAncestorByType(kUCelestial)) : nullptr;
    if (!body || !(body->Radius > kMaxBattleBodyKm) || !here->IsKindOf(kULocation)) return nullptr;
    // In kilometres: the places are astronomical units.
    const Vector3 d = VectorScale(VectorSub(static_cast<ULocation*>(here)->WorldPosition, body->WorldPosition), KM_PER_AU);
    if (IsNearZeroVector(d)) return nullptr;
    away = NormalizedVector(d);
    return &away;
}
}  // namespace

const Vector3& TScene::GetLongRangeDir(int race) {
    static const Vector3 none{0, 0, 1};
    if (race < 0 || race >= kRaces) return none;
    Vector3& d = LongRangeDir[race];
    if (d.x == 0 && d.y == 0 && d.z == 0) {
        if (Background) {
            d = Vector3{0, Rand15Fraction() < 0.5f ? 1.0f : -1.0f, 0};
        } else {
            const float h = (Rand15Fraction() * 2 - 1) * kPi;
            d = Vector3{std::sin(h), 0, std::cos(h)};
            // At a large body (a planet, not a rock of the battle) the
            // fleets come and go straight out from it.
            if (const Vector3* out = AwayFromLocationBody(this)) d = *out;
        }
        const float deg = kPi / 180;
        // The angles are drawn one at a time, the last first (the order the
        // recorded battles were made with): the order of a call's arguments
        // is the compiler's.
        const float roll = (Rand15Fraction() * 80 - 40) * deg, pitch = (Rand15Fraction() * 80 - 40) * deg;
        const Matrix4 tilt = RotationYawPitchRoll(0, pitch, roll);
        d = TransformNormal(d, tilt);
        const float s1 = Rand15Fraction() < 0.5f ? -1.0f : 1.0f, s2 = Rand15Fraction() < 0.5f ? -1.0f : 1.0f;
        const float turnPitch = s2 * (50 + Rand15Fraction() * 30) * deg, turnYaw = s1 * (50 + Rand15Fraction() * 30) * deg;
        const Matrix4 turn = RotationYawPitchRoll(turnYaw, turnPitch, 0);
        LongRangeDir1[race] = TransformNormal(d, turn);
    }
    return d;
}

// ---------------------------------------------------------------- gates and formations

TGate* TScene::JumpInShips(const std::vector<TShip*>& ships, const TArrival* arrival, bool kindFlag, float speed) {
    return JumpShipsIn(this, ships, arrival, kindFlag, speed);
}

bool TScene::SendShipsToGate(const std::vector<TShip*>& ships, TGate* gate) {
    if (ships.empty()) return false;
    auto* f = new TFormation;
    f->Init(this);
    for (TShip* s : ships) f->AddShip(s);
    f->Kind = kGateLeavingFormation;
    f->ForManeuver = kGateDepartureManeuver;  // into the gate, together
    f->ForGate = gate;
    f->Leaving = true;
    f->Start();
    f->Update(0);
    return true;
}

void TScene::JumpThroughPipe(const std::vector<TShip*>& ships, TShip* leader, const uint8_t* record) {
    PipeJumpIn(this, ships, leader, record);
}

bool TScene::ArrangeShips(const std::vector<TShip*>& ships, int kind, const TArrival* destination) {
    if (ships.empty()) return false;
    auto* f = new TFormation;
    f->Init(this);
    f->Temporary = true;
    for (TShip* s : ships) f->AddShip(s);
    f->Kind = kind;
    f->Start();
    f->Update(0);
    if (destination && destination->HasDestination) f->SetDestination(destination->Destination);
    delete f;
    return true;
}
