// The battle ship's construction from its campaign ship, its devices, crew
// bonuses, statistics and destruction.
#include "tactics/ship/tship.h"
#include "basic/render/dutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "engine/crafts/sufo.h"
#include "script/ruleset.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/ship/tlists.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"
#include "tactics/sensors/tsensors.h"

namespace {

constexpr const char* kTshipShownFile = "_tactics\\tship";

// A broken invariant of a mesh's point groups: the assertion box names the
// expression, the mesh and the group.
void MeshCheck(bool ok, const char* expression, const char* mesh, const DMeshMarker* group) {
    if (ok) return;
    char text[512];
    std::snprintf(text, sizeof text, "%s (mesh \"%s\", point group \"%s%s\")", expression, mesh, group->Kind,
                  group->Suffix);
    ReportAssertion(text, kTshipShownFile, 0);
}

// The numeric argument of a point group ("slot 3" gives 3); `isNumber`
// tells whether the argument is a number at all.
int GroupArgument(const DMeshMarker* g, bool* isNumber = nullptr) {
    const char* s = g->Suffix;
    while (*s == ' ' || *s == '_' || *s == '#') ++s;
    char* end = nullptr;
    const long v = std::strtol(s, &end, 10);
    if (isNumber) *isNumber = end != s;
    return int(v);
}

// The placement of a block slot or a device place from a triangle: the
// inverse of the look-at matrix from p0 towards p2 with the triangle's
// normal as up vector.
Matrix4 TrianglePlacement(const Vector3& p0, const Vector3& p1, const Vector3& p2) {
    const Vector3 up = VectorCross(VectorSub(p1, p0), VectorSub(p2, p0));
    return InverseMatrix(LookAtMatrix(p0, p2, up, 0));
}

}  // namespace

// ---------------------------------------------------------------- swarm table

TSwarmSpec SwarmSpecFor(int m) {
    TSwarmSpec s;
    if (m == 0) return s;
    const int a = std::abs(m);
    if (a >= 1000) {
        s.Type = 2;
        s.SizeX = float(a);
        s.SizeY = float(a) * 0.2f;
        s.Speed = 3.0f;
        s.Flag = false;
        return s;
    }
    s.Type = a < 90 ? 0 : a < 150 ? 1 : 2;
    s.SizeX = s.SizeY = float(a) * (m < 0 ? 0.3f : 1.0f);
    s.Speed = float(a) * 0.01f;
    s.Flag = m < 0;
    return s;
}

// ---------------------------------------------------------------- identity

TShip::TShip() = default;

const char* TShip::GetName() { return uShip ? uShip->Name.c_str() : ""; }
UEntity* TShip::GetUniverseObject() { return uShip; }
ScriptVector TShip::GetPosition() { return {WorldPos.x, WorldPos.y, WorldPos.z}; }
int TShip::GetRaceIndex() const { return uShip ? uShip->race ? uShip->race->ID : -1 : -1; }
int TShip::Behaviour() const { return uShip ? uShip->Behaviour : 0; }
float TShip::HPmax() const { return uShip && uShip->Class ? std::max(0.0f, uShip->Class->HPmax) : 0.0f; }
float TShip::HullPoints() const { return uShip ? uShip->HPrecent : 0.0f; }
void TShip::SetHullPoints(float hp) {
    if (uShip && uShip->HPrecent != hp) {
        uShip->HPrecent = hp;
        HullChanged = 1;
    }
}

Vector3 TShip::GetCentreWorld() const {
    const Vector3 c{(BoxMin.x + BoxMax.x) * 0.5f, (BoxMin.y + BoxMax.y) * 0.5f, (BoxMin.z + BoxMax.z) * 0.5f};
    const Matrix4& m = World;
    const float w = c.x * m.m[0][3] + c.y * m.m[1][3] + c.z * m.m[2][3] + m.m[3][3];
    if (w == 0) return {};
    const float x = c.x * m.m[0][0] + c.y * m.m[1][0] + c.z * m.m[2][0] + m.m[3][0];
    const float y = c.x * m.m[0][1] + c.y * m.m[1][1] + c.z * m.m[2][1] + m.m[3][1];
    const float z = c.x * m.m[0][2] + c.y * m.m[1][2] + c.z * m.m[2][2] + m.m[3][2];
    return {x / w, y / w, z / w};
}

// ---------------------------------------------------------------- construction

bool TShip::Init(TBattle* battle, UShip* ship, bool delUShip) {
    LogPrint("initializing TShip \"%s\"", ship->Name.c_str());
    // 1. Identity.
    if (NetHostSession()) SetMPID(0);
    QASSERT_AT(!PoolLetter() || PoolLetter() == 'O', "!cPrefix || cPrefix==_prefix", kTshipShownFile, 0);
    SetPoolLetter('O');
    // 2.
    uShip = ship;
    DelUShip = delUShip;
    UShipClass* cls = ship->Class;
    // 3. Station module: the owner station's battle ship and a block slot.
    if (ship->StationBlock && ship->Station) {
        OwnerStation = battle->Ship_Find(ship->Station->MainShip);
        QASSERT_AT(OwnerStation, "OwnerStation = S->Ship_Find(uShip->Station->MainShip)", kTshipShownFile, 0);
        if (cls && cls->Module) {
            int i = 0;
            while (i < OwnerStation->NumBlockSlots &&
                   (OwnerStation->BlockSlots[i].Used || OwnerStation->BlockSlots[i].BlockType != cls->Module))
                ++i;
            QASSERT_AT(i < OwnerStation->NumBlockSlots, "i < OwnerStation->NumBlockSlots", kTshipShownFile, 0);
            BlockSlot = &OwnerStation->BlockSlots[i];
            BlockSlot->Used = 1;
        }
    }
    // 4.
    if (ship->parent && ship->parent->typeId == kUFleet) Fleet = static_cast<UFleet*>(ship->parent);
    // 5. The scene entity on the class's mesh.
    const bool b = !battle->ReducedDetail();
    QASSERT_AT(SShip::Init(battle, cls ? cls->Mesh : "", b, b, ENT_SHIP), "SShip::Init(S, uShip->Class->Mesh, b, b, 100)",
               kTshipShownFile, 0);
    // 6. Bottom and top centre of the mesh.
    if (Mesh) {
        const Vector3 a = Mesh->BoxMin, c = Mesh->BoxMax;
        BottomCentre = {(a.x + c.x) * 0.5f, a.y, (a.z + c.z) * 0.5f};
        TopCentre = {(a.x + c.x) * 0.5f, c.y, (a.z + c.z) * 0.5f};
    }
    // 7. Join the battle.
    Battle = battle;
    battle->LinkShip(this, false);
    DeviceList = {};
    // 8. Environment and shadow maps.
    EnvMap = battle->ShipEnvMap();
    if (HasRace() && !(cls && cls->Shadow)) {
        ShadowMap = battle->ShipShadowMap();
        SetCastsShadow(true);
    }
    // 9. The hull inscription.
    CreateInscription();
    // 10 - 12. The mecha swarm. The engine-glow colours and the effect set
    // a class could name have no table in the universe data (no class
    // keyword or data block gives one), so there is nothing to copy or
    // preload.
    if (cls && cls->Ufo != 0) CreateSwarm(cls->Ufo);
    // 13.
    std::fill(std::begin(BehaviourFlags), std::end(BehaviourFlags), 1);
    // 14. Point groups of the mesh.
    ReadPointGroups();
    // 15. Firing arcs.
    if (Universe)
        for (int j = 1; j <= kShipDeviceSlots; ++j) DeviceSlots[j].ArcCos = std::cos(0.5f * Universe->Slots.Angle[j]);
    // 16. The default dock guide.
    if (!HasDocks) QASSERT_AT(AddGuide(0, {0, 0, 0}, {100, 0, 0}), "false", kTshipShownFile, 0);
    // 17. Devices.
    std::vector<UEntity*> devices;
    ship->CollectChildrenIf([](UEntity* e) { return e->IsKindOf(kUDevice); }, devices);
    for (UEntity* d : devices) QASSERT_AT(CreateDevice(static_cast<UDevice*>(d), false), "false", kTshipShownFile, 0);
    // 18. Start values.
    Security = cls ? cls->Security : 0;
    FlakTargets = 7;
    TotalReserve = 1.0f;
    ShieldCollapsed = 1;
    FullCap = 1.0f;
    SpeedFactor = 1.0f;
    Animating = 1;
    GoRound = DodgeEnabled = 1;
    TransportRace = -1;
    // 19.
    if ((Universe && (Universe->Scanning.NoScan || Universe->Scanning.ScanOff)) || (cls && !HasRace()))
        MakeFullyKnown();
    // 20.
    GUIPanelMode = 0;
    PlayerCommandBehaviour = 1;
    FireFlags[0] = 1;
    FireFlags[1] = 0;
    PlayerIndex = -1;
    LocalPlayerShip = 1;
    DisabledCheckTime = 10.0f;
    // 21.
    if (GetTScreenHooks().WaitFrame) GetTScreenHooks().WaitFrame();
    return true;
}

void TShip::CreateSwarm(int m) {
    const TSwarmSpec s = SwarmSpecFor(m);
    Ufo = new SUfo();
    if (!Ufo->Init(Battle, s.SizeX, s.SizeY, s.Type, 0, s.Flag, this)) QASSERT_AT(false, "false", kTshipShownFile, 0);
    Ufo->SpinSpeed = s.Speed;
    Ufo->Visible = 1;
}

void TShip::ReadPointGroups() {
    if (!Mesh) return;
    const char* meshName = Mesh->Name;
    for (DMeshPart* part = Mesh->Parts; part; part = part->Next) {
        for (const DMeshMarker* g = part->Markers; g; g = g->Next) {
            const Vector3* p = g->Points;
            const int n = g->PointCount;
            if (strcasecmp(g->Kind, "block") == 0) {
                for (int i = 0; i + 2 < n; i += 3) {
                    MeshCheck(NumBlockSlots < kMaxBlockSlots, "NumBlockSlots < 10", meshName, g);
                    TBlockSlot& s = BlockSlots[NumBlockSlots++];
                    s.BlockType = GroupArgument(g);
                    s.Placement = TrianglePlacement(p[i], p[i + 1], p[i + 2]);
                    s.Used = 0;
                }
            } else if (strcasecmp(g->Kind, "slot") == 0) {
                const int j = GroupArgument(g);
                MeshCheck(1 <= j && j < 25 && Universe && Universe->Slots.Usage[j],
                          "1 <= j && j < 25 && Universe->Slots.Usage[j]", meshName, g);
                TDeviceSlot& o = DeviceSlots[j];
                o.Attribute = g->Value1;
                for (int i = 0; i + 2 < n; i += 3) {
                    MeshCheck(o.NumPlaces < 8, "O->NumPlaces < 8", meshName, g);
                    o.Places[o.NumPlaces++] = TrianglePlacement(p[i], p[i + 1], p[i + 2]);
                    MeshCheck(o.NumAngles < 20, "O->NumAngles < 20", meshName, g);
                    o.Angles[o.NumAngles].Position = p[i];
                    o.Angles[o.NumAngles++].Direction = NormalizedVector(VectorSub(p[i + 1], p[i]));
                }
            } else if (strcasecmp(g->Kind, "angle") == 0) {
                const int j = GroupArgument(g);
                if (j < 1 || j > kShipDeviceSlots) continue;
                TDeviceSlot& o = DeviceSlots[j];
                for (int i = 0; i + 1 < n; i += 2) {
                    MeshCheck(o.NumAngles < 20, "O->NumAngles < 20", meshName, g);
                    o.Angles[o.NumAngles].Position = p[i];
                    o.Angles[o.NumAngles++].Direction = NormalizedVector(VectorSub(p[i + 1], p[i]));
                }
            } else if (strcasecmp(g->Kind, "stargate") == 0) {
                MeshCheck(n == 2, "A->NumVectors == 2", meshName, g);
                if (void* gate = Battle->FirstHubGate()) {
                    Stargate = gate;
                    Battle->CreateQuarnChain(gate);
                    StargatePoint = p[0];
                    StargateExit = VectorAdd(p[0], VectorScale(NormalizedVector(VectorSub(p[1], p[0])), 2000.0f));
                }
            } else if (strcasecmp(g->Kind, "dock") == 0 || strcasecmp(g->Kind, "breach") == 0) {
                const bool dock = strcasecmp(g->Kind, "dock") == 0;
                bool numbered = false;
                const int number = GroupArgument(g, &numbered);
                char door[12] = {};
                if (dock && numbered && number != 0) std::snprintf(door, sizeof door, "dock%d", number);
                for (int i = 0; i + 1 < n; i += 2) {
                    MeshCheck(NumGuides < kMaxGuides, "NumGuides < 30", meshName, g);
                    ShipGuide* guide = AddGuide(dock ? 0 : 1, p[i], p[i + 1]);
                    if (!door[0]) continue;
                    ShipGuide* first = nullptr;
                    for (int k = 0; k < NumGuides - 1 && !first; ++k)
                        if (std::strcmp(Guides[k].Door, door) == 0) first = &Guides[k];
                    if (first)
                        guide->DoorLink = first;
                    else
                        std::memcpy(guide->Door, door, sizeof door);
                }
                if (dock) HasDocks = true;
            }
        }
    }
}

ShipGuide* TShip::AddGuide(unsigned type, const Vector3& inner, const Vector3& outer) {
    QASSERT_AT(NumGuides < kMaxGuides, "NumGuides < 30", kTshipShownFile, 0);
    ShipGuide& g = Guides[NumGuides++];
    g = ShipGuide();
    g.Type = type;
    g.Inner = inner;
    g.Outer = outer;
    Vector3 d = NormalizedVector(VectorSub(g.Outer, g.Inner));
    if (std::fabs(d.x) <= 1e-4f && std::fabs(d.z) <= 1e-4f && std::fabs(std::fabs(d.y) - 1.0f) <= 1e-4f) {
        g.Outer.x += 1.0f;
        d = NormalizedVector(VectorSub(g.Outer, g.Inner));
    }
    g.OutRot0[0] = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    g.OutRot0[1] = std::atan2(d.x, d.z);
    g.OutRot0[2] = 0;
    return &g;
}

// ---------------------------------------------------------------- devices

TDevice* TShip::CreateDevice(UDevice* device, bool checkPlacement) {
    if (!device || device->parent != uShip) return nullptr;
    const UDeviceType* t = device->Type;
    const int category = t ? t->Category : 0;
    TDevice* d = nullptr;
    if (category == 2) {
        d = new TShield();
    } else if (category == 3) {
        d = new TEngine();
    } else if (category == 1) {
        d = new TWeapon();
    } else {
        d = new TDevice();
    }
    if (!d->Init(this, device)) {
        delete d;
        return nullptr;
    }
    if (checkPlacement && !d->PrepareTree()) {
        delete d;
        return nullptr;
    }
    if (category == 2) {
        ShieldDevice = static_cast<TShield*>(d);
        ShieldPointsRemain = t->v.shield.MaxIntegrity;
    }
    if (t && !(category == 1 && t->v.weapon.Carried != 0)) DevPointsRemain += t->HPmax;
    return d;
}

TDevice* TShip::InstallDevice(int deviceType, int slot) {
    if (!uShip) return nullptr;
    UDevice* u = uShip->InstallDevice(deviceType, slot);
    if (!u) return nullptr;
    TDevice* d = u->PrepareTree() ? CreateDevice(u, true) : nullptr;
    if (!d) {
        delete u;
        return nullptr;
    }
    CreateDeviceEffects(true);
    if (Battle && Battle->Running && NetHostSession()) {
        TRecord r(1088);
        r.U16(UnitNumber(this)).U8(uint32_t(u->index)).U16(uint32_t(deviceType)).U16(UnitNumber(d));
        r.Record();
    }
    if (GetTScreenHooks().DeviceInstalled) GetTScreenHooks().DeviceInstalled(this, u);
    return d;
}

// ---------------------------------------------------------------- crew

void TShip::UpdateCrewBonuses() {
    if (GetTScreenHooks().RefreshSelection) GetTScreenHooks().RefreshSelection(this);
    CrewLevel = 1;
    CrewWeaponFactor = CrewRepairFactor = CrewScanFactor = 1.0f;
    if (!uShip || uShip->Behaviour != 0 || !uShip->Captain) return;
    CrewLevel = uShip->Captain->CrewLevel;
    int best[3] = {0, 0, 0};
    std::vector<UEntity*> crew;
    uShip->CollectChildrenIf([](UEntity* e) { return e->IsKindOf(kUNPC); }, crew);
    for (UEntity* e : crew)
        for (int k = 0; k < 3; ++k) best[k] = std::max(best[k], static_cast<UNPC*>(e)->Skill[k]);
    const float bonus = Universe ? Universe->Crew.SkillBonus : 0.0f;
    CrewWeaponFactor += float(best[0]) * bonus;
    CrewRepairFactor += float(best[1]) * bonus;
    CrewScanFactor += float(best[2]) * bonus;
}

int TShip::ComputeExperience() const {
    float sum = 0;
    for (int k = 0; k < 3; ++k) {
        const float weight = uShip && uShip->ShipType ? uShip->ShipType->XPFactor[k + 1] : 1.0f;
        for (int n = 5; n >= 0; --n)
            if (float(Battle->ExperienceTable[k][n]) <= CrewPoints.Tally[k]) {
                sum += float(n) * weight;
                break;
            }
    }
    return int(sum);
}

void TShip::ProcessStatistics() {
    if (StatisticsProcessed) return;
    StatisticsProcessed = 1;
    const int b = Behaviour();
    if (!Active || !HasRace() || !(b == 0 || b == 2 || b == 3) || !uShip) return;
    if (Battle->KeepsStatistics && uShip->Destroyed) {
        const bool side = IsPlayerRaceShip() || IsAlliedToPlayer();
        const int classId = uShip->Class ? uShip->Class->ID : 0;
        // A full ship is one present in the battle that no shot carries: a
        // craft's body (a fighter, a boat) is present too, and an evacuated
        // boat is a derelict, but neither has a name of its own to list
        // among the lost ships; craft go to the kill list by class.
        if (BehaviourFlags[4] && CraftKind == 0) {
            TLostShip* l = Battle->AppendLostShip();
            l->PlayerSide = side;
            // The name the debriefing lists: the one the player knows the
            // ship by, not its id.
            std::snprintf(l->Name, sizeof l->Name, "%s", uShip->GetName());
            l->ClassId = classId;
            if (UNPC* c = uShip->Captain) {
                l->CaptainId = c->ID;
                l->CaptainFace = c->Face;
                l->CaptainRank = c->Rank;
            }
            LostShip = l;
            return;
        }
        if (MechaEmitter || CraftKind == 1 || CraftKind == 3 || CraftKind == 6) return;
        for (TKillCount* k = Battle->Kills.First; k; k = k->Next)
            if (k->PlayerSide == side && k->ClassId == classId) {
                ++k->Count;
                return;
            }
        TKillCount* k = Battle->AppendKill();
        k->PlayerSide = side;
        k->ClassId = classId;
        k->Count = 1;
        return;
    }
    if (UNPC* c = uShip->Captain) {
        c->XP += ComputeExperience();
        c->CheckPromotion();
    }
}

void TShip::SetName(const char* name) {
    if (!uShip) return;
    uShip->SetName(name);
    uShip->DisplayName = name ? name : "";
    if (NetHostSession()) {
        TRecord r(1076);
        r.U16(UnitNumber(this)).Text(name, 51);
        r.Record();
    }
}

// ---------------------------------------------------------------- the tick

void TShip::Update(float dt) { Tick(dt); }

// TShip::Prepare lives with the device effects (tprepare.cpp).

// ---------------------------------------------------------------- energy

void TShip::EnergyCrisis(float amount) { ReduceFullCap(amount); }
void TShip::SetEnergyLevel(float level) {
    SetFullCap(level);
    EnergyLevel = FullCap;
}

// ---------------------------------------------------------------- leaving

void TShip::Detach() {
    RemoveNavigPoints();
    ReleaseLetters();
    ForgetInscription(this);
    if (GetTScreenHooks().ForgetShip) GetTScreenHooks().ForgetShip(this);
    if (OrderRules) {
        RetiredRuleSets.push_back(OrderRules);
        OrderRules = nullptr;
    }
    if (!Battle) return;
    if (ListRemove(Battle->Selection, this, &TShip::SelPrev, &TShip::SelNext)) Selected = 0;
    ClearClosing();
    ClearReferences(-1);
    if (Battle->Followed == this) Battle->Followed = nullptr;
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (s->OwnerStation == this) s->OwnerStation = nullptr;
        if (s->FortShip == this) s->FortShip = nullptr;
        if (s->TargetedBy == this) s->TargetedBy = nullptr;
        if (s->State.DockTarget == this) s->Undock();
        s->ForgetClosingTarget(this);
    }
    ClearAttackerRefs(true);
    AIRemove();
    if (auto* scene = dynamic_cast<TScene*>(Battle))
        if (TFormation* f = FormationOf(scene, this)) f->RemoveShip(this);
}

void TShip::FireLeavingEvent() {
    static const char* const kNames[] = {"Deleted", "JumpedOut", "Splitted", "United", "RunAway", "Exploded"};
    if (Preloaded || !Battle->Running || !Active || !uShip || !uShip->Class) return;
    if (DelEvent < 0 || DelEvent > 5 || !Battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    Battle->RaiseRaceEvent(this, &args, kNames[DelEvent], GetRaceIndex());
}

// At the end of a single-player battle (and whenever a ship leaves it) the
// craft squadrons go back into the campaign ship: a squadron that was
// being handed over finishes its move (the craft still aboard go down with
// this ship), a mecha emitter (its craft are swarm units, not hangar
// craft) keeps its count, and the hangar squadrons keep their counts as
// far as the class's carrier room holds them; those beyond it are struck
// off the campaign ship with their devices.
void TShip::SettleSquadrons() {
    if (Battle->Multiplayer || NetInSession()) return;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    float carried = 0;
    for (TDevice* d = FirstDevice(); d;) {
        TDevice* next = d->Next;
        auto* w = d->IsCraftLauncher() ? d->AsTWeapon() : nullptr;
        if (!w || !w->UDev) {
            d = next;
            continue;
        }
        if (w->TransferringTo) {
            w->UDev->Count = 0;
            w->FinishTransfer();
        } else if (w->StartPhase().Kind == START_EMITTER) {
            w->UDev->Count = w->GetCount();
        } else if (Battle->KeepsSquadrons) {
            const float size = w->DevType() ? w->DevType()->v.weapon.Carried : 0.0f;
            const float maxSize = cls ? cls->MaxCarried : 0.0f;
            const float room = cls ? cls->Carrier : 0.0f;
            if (w->GetCount() > 0 && size <= maxSize && carried + size <= room) {
                if (w->EndPhase().Kind == END_FIGHTER) w->UDev->Count = w->GetCount();
                carried += size;
            } else {
                LogPrint("squadrons of \"%s\": %s struck off (no craft left or no room)", GetName(), w->GetName());
                w->Remove();
            }
        }
        d = next;
    }
}

// The world view forgets the campaign ship: its dialogs go, and another
// battle ship standing for it is deleted too, at the end of the step (this
// destructor may have been reached from that ship's own deletion walk).
void TShip::ForgetCampaignShip() {
    if (GetTScreenHooks().ForgetShipDialogs) GetTScreenHooks().ForgetShipDialogs(uShip);
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (s->uShip != uShip) continue;
        if (s == this || s->Deleting) break;
        Battle->DeferDelete(s);
        break;
    }
}

// A station whose main ship is destroyed leaves the map: the fleets
// docked at it go to the station's own parent (their place and range are
// worked out again there), and the station with its ships is kept in the
// story's depot, the universe's holder of what is off the map.
void TShip::HandOverStation(UStation* st) {
    UEntity* parent = st->parent;
    std::vector<UEntity*> fleets;
    st->CollectChildrenIf([](UEntity* e) { return e->typeId == kUFleet; }, fleets);
    for (UEntity* e : fleets) {
        auto* fleet = static_cast<UFleet*>(e);
        fleet->SetParent(parent, fleet->index);
        fleet->Update();
        fleet->RecomputeRange();
        LogPrint("station \"%s\" lost: fleet \"%s\" moves to \"%s\"", st->Name.c_str(), fleet->Name.c_str(),
                 parent ? parent->Name.c_str() : "");
    }
    if (Universe && Universe->Story.Depot && st->parent != Universe->Story.Depot)
        st->SetParent(Universe->Story.Depot, st->index);
}

void TShip::ReleaseCampaignShip() {
    if (!uShip) return;
    if (DelUShip) {
        // Another battle ship still standing for the campaign ship takes
        // over its deletion: it refers to it until it goes itself.
        for (TListHeader<TShip>* list : {&Battle->Ships, &Battle->RemovedShips})
            for (TShip* s = list->First; s; s = s->Next)
                if (s != this && s->uShip == uShip && !s->Deleting) {
                    s->DelUShip = 1;
                    DelUShip = 0;
                    break;
                }
    }
    if (DelUShip) {
        if (uShip->StationMain && !Battle->Multiplayer && !NetInSession()) {
            if (UStation* st = uShip->Station) HandOverStation(st);
        } else if (!uShip->StationMain && !uShip->StationBlock && !uShip->Captain && !uShip->Dying) {
            UShip* u = uShip;
            uShip = nullptr;
            delete u;
        }
        if (LostShip) LostShip->Deleted = true;
    } else if (BehaviourFlags[4]) {
        for (int r = 0; r < kShipRaces; ++r)
            if (DetectedInBattle[r] || Detected[r]) uShip->KnownBy[r] = 1;
    }
}

TShip::~TShip() {
    // 1.
    Deleting = 1;
    if (Battle) {
        // 2.
        if (NetHostSession()) {
            // A ship that jumped out (leaving event 1) returns the jumped share.
            if (GetTNetLink()) GetTNetLink()->ReturnShipValue(this, DelEvent == 1);
            if (State.Condition != 2) {
                TRecord r(1100);
                r.U16(UnitNumber(this)).U8(DelUShip);
                r.Record();
            }
        }
        if (Battle->SyncShip == this) Battle->SyncShip = nullptr;
        // 3. - 6.
        FireLeavingEvent();
        Detach();
        SettleSquadrons();
        ProcessStatistics();
        Battle->RecountShips();
        // 7. - 8.
        if (uShip) ForgetCampaignShip();
        LaunchRecord = nullptr;
    }
    // 9.
    delete Warnings;
    Warnings = nullptr;
    while (TDevice* d = DeviceList.First) delete d;
    if (Ufo) {
        delete Ufo;
        Ufo = nullptr;
    }
    if (MechaEmitter) {
        delete MechaEmitter;
        MechaEmitter = nullptr;
    }
    ReleaseShadowEffects();
    // 10. - 12.
    if (Battle) {
        SaveDecalLevels();
        ReleaseStepEffects();
        ReleaseCampaignShip();
        Battle->ClearShipReferences(this);
        Battle->UnlinkShip(this);
        Battle->CancelDeferred(this);
        // 13. No weapon may still aim at the ship.
        if (!AimRefs.Empty())
            for (TShip* s = Battle->Ships.First; s; s = s->Next)
                for (TDevice* d = s->FirstDevice(); d; d = d->Next)
                    QASSERT_AT(d->Category != 1 || d->Target != this, "((TWeapon*)D)->Target != this", kTshipShownFile,
                               0);
    }
    // 14.
    delete OwnVars;
    OwnVars = nullptr;
}
