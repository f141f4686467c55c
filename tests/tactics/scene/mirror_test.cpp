// A client's battle follows the host's: the records of a host battle (ships
// that enter, move, fire, dock, take orders, take damage and die), replayed
// into a client's scene, give the host's end state; single records of
// warnings, orders, craft and devices change the client's ships as on the
// host; bad records are dropped, one log line per record id.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "scenefixture.h"
#include "script/vars.h"
#include "tactics/ai/taiunit.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tmirror.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace scenetest {
namespace {

// What a client must see of a ship.
struct ShipView {
    int cls = 0, owner = -1;
    float hull = 0;
    Vector3 position;
    bool exploding = false;
    // Per device unit: type, enabled, active, damage points.
    std::map<uint16_t, std::tuple<int, int, bool, float>> devices;
};

std::map<uint16_t, ShipView> ViewOf(TScene* s) {
    std::map<uint16_t, ShipView> out;
    for (TShip* t = s->Ships.First; t; t = t->Next) {
        ShipView v;
        v.cls = t->uShip && t->uShip->Class ? t->uShip->Class->ID : 0;
        v.owner = t->PlayerIndex;
        v.hull = t->HPmax() > 0 ? t->HullPoints() / t->HPmax() : 0;
        v.position = t->uShip ? t->uShip->Position : Vector3{};
        v.exploding = t->DestructionState > 0;
        for (TDevice* d = t->FirstDevice(); d; d = d->Next)
            v.devices[UnitNumber(d)] = {d->DevType() ? d->DevType()->ID : 0, d->Enabled, d->IsActive(),
                                        d->UDev ? d->UDev->HPrecent : 0};
        out[UnitNumber(t)] = v;
    }
    return out;
}

float Dist(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class Mirror : public SceneFixture {
protected:
    static constexpr int kOwn = 1, kEnemy = 2;
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // Every host battle here starts as in a fresh program, whatever ran
        // before it: unit numbers from 1 and the random sequence (explosion
        // lengths, hit draws) from its start, so that the host's records
        // and the moments they fall in are the same in any test order.
        Vars::ClearMPIDs();
        Rand15Seed(1);
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        // The demo pulse laser (device type 1) as a plain projectile weapon
        // that hits: no turret mesh, fired from the ship, 100 units a second.
        UDeviceType& t = universe_->DeviceTypes[1];
        t.Mesh[0] = 0;
        t.EnergyIn = 10;
        t.Crisis = 0;
        auto& w = t.v.weapon;
        w.Charge = 1, w.GroupFire = 1, w.CountDec = 1, w.MaxCount = 0, w.HitChanceCat = 1;
        w.DeviceHitChance = 0, w.ShipMaxFireAng = 0, w.DamageSetId = 0, w.Blinder = 0;
        w.Start[0] = {0, 0}, w.Start[1] = {0, 0};
        w.Travel[0] = {TRAVEL_PROJECTILE, 100}, w.Travel[1] = {0, 0};
        w.End[0] = {END_HIT, 0}, w.End[1] = {0, 0};
        for (int band = 1; band <= 5; ++band) universe_->BaseHitChance[1][1][band] = 1.0f;
    }
    void TearDown() override {
        ReleaseCommands();
        SetTNetLink(nullptr);
        SceneFixture::TearDown();
    }
    TShip* Enter(int cls, int race, const char* name, const Vector3& p, int owner,
                 std::initializer_list<int> devices = {1}) {
        TShip* s = scene_->Ship_Create(cls, 0, race, name, 0);
        EXPECT_NE(s, nullptr);
        if (!s) return nullptr;
        s->DelUShip = 1;  // the campaign ship goes with the battle
        for (int d : devices) EXPECT_NE(s->InstallDevice(d, 0), nullptr) << "device type " << d;
        s->PutAt(p, {0, 0, 0});
        s->PlayerIndex = owner;
        s->SendCreate();
        return s;
    }
    // This program as a client of the host's battle.
    void BeClient() {
        client_.client = true;
        client_.host = false;
        SetTNetLink(&client_);
    }
    // The host's announcement of a bare ship, unit `unit`: class 1, race 1,
    // no owner, named "S".
    static std::vector<uint8_t> BareShip(uint8_t unit) {
        std::vector<uint8_t> r(65, 0);
        const uint8_t head[] = {0x25, 0x04, unit, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 'S', 0};
        std::memcpy(r.data(), head, sizeof head);
        return r;
    }
    static TWeapon* WeaponOf(TShip* s) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon()) return w;
        return nullptr;
    }
    // The host's battle: three ships enter, one fires at another, one is
    // damaged and one destroyed. The records and the end state are kept.
    void RecordHostBattle() {
        host_.host = true;
        SetTNetLink(&host_);
        TScene* s = Build();
        TShip* a = Enter(1, kOwn, "Alpha", Vector3(0, 0, 0), 0);
        TShip* b = Enter(1, kEnemy, "Bravo", Vector3(400, 0, 0), 3);
        TShip* c = Enter(1, kEnemy, "Charlie", Vector3(0, 0, 600), -1);
        ASSERT_TRUE(a && b && c);
        b->Detected[kOwn] = 1;
        TWeapon* w = WeaponOf(a);
        ASSERT_NE(w, nullptr);
        w->SetActive(true, false);
        w->SetTarget(b, false);
        w->EnergyStored = w->DevType()->EnergyIn;
        // Alpha heads off; Bravo is hurt, Charlie destroyed.
        a->AttPos.Position = Vector3(300, 100, -200);
        a->MvPos.MoveTo(2.0f, a->AttPos.Position, {});
        w->Fire();
        Step(30);
        b->SetHullDamage(b->HPmax() * 0.5f);
        c->Explode(0.5f);
        Step(40);
        EndHostBattle();
    }
    // The host's docking battle: a hauler with an order against an outpost
    // launches from the outpost's dock and docks there again.
    void RecordDockingBattle() {
        host_.host = true;
        SetTNetLink(&host_);
        RegisterCommands();
        TScene* s = Build();
        TShip* post = Enter(4, kOwn, "Outpost", Vector3(-2000, 0, 0), 0, {});
        TShip* hauler = Enter(3, kOwn, "Hauler", Vector3(-1800, 0, 0), 0, {4});
        ASSERT_TRUE(post && hauler);
        ASSERT_GT(post->NumGuides, 0) << "the outpost mesh has dock guides";
        // The order goes out with the full state of a unit's ship; the host
        // here runs no order script.
        TAIUnit ai;
        hauler->AIUnit = &ai;
        hauler->PlayerCommand = FindCommand("Close");
        ASSERT_NE(hauler->PlayerCommand, nullptr);
        hauler->SetVar("commandTarget", Vars::IdOrZero(post));
        hauler->SendFullState();
        hauler->AIUnit = nullptr;
        hauler->PlayerCommand = nullptr;
        for (TDevice* d = hauler->FirstDevice(); d; d = d->Next) d->Enabled = 1;
        hauler->ActivateBestEngine();
        ASSERT_TRUE(hauler->LaunchFrom(post));
        // The guide opens whenever the hauler waits there; out in open
        // space it asks to dock again; its slow glide to the guide's outer
        // point is cut short.
        bool back = false;
        for (int i = 0; i < 600 && !(back && hauler->State.Docking == 4); ++i) {
            if (ShipGuide* g = hauler->DockGuidePtr()) g->Open = true;
            if (hauler->State.Docking == 2 && hauler->MvPos.Moving) hauler->MvPos.Set(hauler->MvPos.TargetPos, {}, {});
            if (hauler->State.Docking == 0 && !back) {
                hauler->RequestDock(post);
                back = hauler->State.Docking == 1;
            }
            Step(1);
        }
        ASSERT_TRUE(back && hauler->State.Docking == 4) << "the hauler launched and docked again on the host";
        hostGuide_ = hauler->State.DockGuide;
        units_ = {UnitNumber(hauler), UnitNumber(post)};
        EndHostBattle();
    }
    // The host's scripted battle on the test location with a jump gate and
    // a pipe far off: a ship near the pipe's entry is pulled in, a ship
    // starts its jump out, a script places a ship and brings two in
    // through a fleet entry, an outpost blows its hatches. Every ship has
    // an engine, and the battle stays under the host's ten-second disabled
    // check.
    void RecordScriptedBattle() {
        host_.host = true;
        SetTNetLink(&host_);
        gateEntities_ = {location_, Hub(1)[0]};
        Conduit()->Exit[0] = 50000;
        TScene* s = Build(gateEntities_);
        ASSERT_EQ(s->GateList.size(), 2u);
        for (TGate* g : s->GateList) hostGates_[UnitNumber(g)] = g->Pipe ? "pipe" : "universe";
        TShip* post = Enter(4, kOwn, "Outpost", Vector3(-2000, 0, 0), 0, {});
        TShip* runner = Enter(1, kEnemy, "Runner", Vector3(0, 0, 19500), 1, {1, 4});
        TShip* jumper = Enter(1, kOwn, "Jumper", Vector3(0, 500, 0), 0, {1, 4});
        TShip* placed = Enter(1, kOwn, "Placed", Vector3(300, 0, 0), 0, {1, 4});
        ASSERT_TRUE(post && runner && jumper && placed);
        ASSERT_GT(post->NumGuides, 0);
        auto pulled = [&] {
            for (const auto& r : host_.appended)
                if ((r[0] | r[1] << 8) == 1222) return true;
            return false;
        };
        for (int i = 0; i < 30 && !pulled(); ++i) Step(1);
        ASSERT_TRUE(pulled()) << "the pipe pulled the runner in";
        ASSERT_NE(FormationOf(s, runner), nullptr);
        const uint16_t jumperUnit = UnitNumber(jumper);
        ASSERT_TRUE(jumper->JumpOut());
        ASSERT_TRUE(jumper->JumpOut()) << "on its way already: no second record";
        placed->PutAt(Vector3(700, 50, -300), Vector3(0, 1.0f, 0));
        RecordPlacement(placed, Vector3(700, 50, -300), Vector3(0, 1.0f, 0));
        post->BlowHatches();
        Step(5);
        TShip* w1 = Enter(1, kEnemy, "Wing1", Vector3(0, 0, 0), 1, {1, 4});
        TShip* w2 = Enter(1, kEnemy, "Wing2", Vector3(0, 0, 0), 1, {1, 4});
        ASSERT_TRUE(w1 && w2);
        w1->Index = 7, w2->Index = 9;
        const std::vector<TShip*> wings = {w1, w2};
        TArrival arrival;
        arrival.HasPlace = true;
        arrival.Position = Vector3(3000, 0, 3000);
        arrival.Direction = Vector3(-1, 0, 0);
        ASSERT_NE(s->JumpInShips(wings, &arrival, false, 0), nullptr);
        RecordJumpIn(arrival.Position, arrival.Direction, wings);
        units_ = {UnitNumber(runner), jumperUnit};
        Step(80);
        // Alone through the gate made ahead of it, the jumper has left.
        for (TShip* sh = s->Ships.First; sh; sh = sh->Next) EXPECT_NE(UnitNumber(sh), jumperUnit);
        EndHostBattle();
    }
    // The host's craft battle: a carrier sends its fighters at a ship, and
    // they fire at it. `craftFired` counts the fire records of the
    // fighters' own guns.
    void RecordCraftBattle() {
        // The fighters' guns need their effects: the demo's effects table
        // (the client's battle uses it too; the test drops it).
        if (!::EfxBase) ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
        host_.host = true;
        SetTNetLink(&host_);
        Build();
        TShip* carrier = Enter(2, kOwn, "Carrier", Vector3(0, 0, 0), 0, {20, 4, 7, 8, 9});
        TShip* target = Enter(1, kEnemy, "Target", Vector3(0, 0, 3000), 0, {4, 7, 8, 9});
        ASSERT_TRUE(carrier && target);
        for (TShip* t : {carrier, target})
            for (int race : {kOwn, kEnemy})
                t->Detected[race] = t->LastDetected[race] = t->Identified[race] = 1;
        TWeapon* bay = nullptr;
        for (TDevice* d = carrier->FirstDevice(); d && !bay; d = d->Next)
            if (d->DevType() && d->DevType()->ID == 20) bay = d->AsTWeapon();
        ASSERT_NE(bay, nullptr);
        const uint16_t bayUnit = uint16_t(UnitNumber(bay));
        bay->SetMode(Squad_Attack, target, false);
        craftFired_ = 0;
        for (int i = 0; i < 300 && craftFired_ == 0; ++i) {
            Step(1);
            craftFired_ = 0;
            for (const auto& r : host_.appended)
                if ((r[0] | r[1] << 8) == 1270 && (r[2] | r[3] << 8) != bayUnit) ++craftFired_;
        }
        ASSERT_GT(craftFired_, 0) << "the fighters fired on the host";
        Step(2);
        EndHostBattle();
    }
    // A pipe of the test location whose entry is far from the ships.
    UPipe* Conduit() {
        auto* pipe = new UPipe;
        pipe->Init();
        pipe->SetName("Conduit");
        pipe->SetParent(location_, -1);
        pipe->Entry[2] = 20000;
        return pipe;
    }
    void Step(int frames) {
        for (int i = 0; i < frames; ++i) {
            frames_.push_back(host_.appended.size());
            scene_->Process(0.1f);
        }
    }
    void EndHostBattle() {
        frames_.push_back(host_.appended.size());
        hostView_ = ViewOf(scene_.get());
        SetTNetLink(nullptr);
        scene_.reset();
        Vars::ClearMPIDs();
    }
    // The client's ships equal the host's: unit ids, classes, owners, hull
    // fractions and device states, positions within 50 (or what the ship
    // flies at full speed in a step and a half of 0.1 s).
    void ExpectHostsShips(TMirror* m) {
        const std::map<uint16_t, ShipView> got = ViewOf(scene_.get());
        ASSERT_EQ(got.size(), hostView_.size());
        for (const auto& [unit, want] : hostView_) {
            SCOPED_TRACE(unit);
            ASSERT_TRUE(got.count(unit)) << "unit " << unit << " missing on the client";
            const ShipView& v = got.at(unit);
            EXPECT_EQ(v.cls, want.cls);
            EXPECT_EQ(v.owner, want.owner);
            EXPECT_NEAR(v.hull, want.hull, 1e-6f);
            EXPECT_EQ(v.devices, want.devices);
            const float slack = std::max(50.0f, 0.15f * universe_->ShipClasses[want.cls].Velocity);
            EXPECT_LT(Dist(v.position, want.position), slack);
            ASSERT_NE(m->Ship(unit), nullptr);
            EXPECT_EQ(UnitNumber(m->Ship(unit)), unit);
        }
    }
    // The host wrote each of `required`; every record id it wrote is
    // applied. A ship's records written while it was made, before the
    // record that announces it, name a unit the client does not know yet:
    // those are dropped (its full state follows), nothing else is. The
    // same holds for a device's records before the record that names its
    // unit: its ship's full state (1064), its installation (1088) or, for a
    // craft the client makes itself, the craft's device list (1090).
    void ExpectEveryIdApplied(TMirror* m, std::initializer_list<int> required) {
        std::set<int> written, announced, devices;
        std::map<int, int> early, all;
        for (const auto& r : host_.appended) {
            const int id = r[0] | (r[1] << 8), unit = r[2] | (r[3] << 8);
            written.insert(id);
            ++all[id];
            if (id == 1080) continue;  // gate place first, then its ships
            if (id == 1061 || id == 3002) announced.insert(unit);
            if (id == 1064) devices.insert(r[9] | (r[10] << 8));
            if (id == 1088) devices.insert(r[7] | (r[8] << 8));
            if (id == 1090) devices.insert(r[5] | (r[6] << 8));
            const bool namesDevice = (id >= 1170 && id <= 1174) || id == 1260 || id == 1265 || id == 1270 ||
                                     (id >= 3055 && id <= 3100 && id != 3070);
            if (!namesDevice && !announced.count(unit) && id != 1064) ++early[id];
            if (namesDevice && !devices.count(unit)) ++early[id];
        }
        for (int id : required) EXPECT_TRUE(written.count(id)) << "the host battle wrote no " << id;
        for (int id : written) {
            if (early[id] < all[id]) EXPECT_GT(m->AppliedCounts().count(id), 0u) << "record " << id << " not applied";
        }
        for (const auto& [id, n] : m->DroppedCounts()) EXPECT_EQ(n, early[id]) << "record " << id;
        EXPECT_TRUE(m->NotBuiltCounts().empty());
        // The client sent nothing back while following.
        EXPECT_TRUE(client_.sent.empty());
    }
    // A client's scene that steps as the host's did, the records of each
    // host frame applied before the client's frame.
    // The client's battle is on its own location, where nothing of the
    // host's battle is, unless it is given the host's entities.
    TMirror* Replay(const std::vector<std::vector<uint8_t>>& records, std::vector<UEntity*> entities = {}) {
        client_.host = false;
        client_.client = true;
        // The session's records that the host's battles give ships to.
        client_.players = {{11, kOwn, 1}, {12, kOwn, 1}, {13, kEnemy, 2}, {14, kEnemy, 2}};
        SetTNetLink(&client_);
        if (entities.empty()) {
            auto* field = new ULocation;
            field->Init();
            field->SetName("Clientfield");
            field->SetParent(universe_.get(), 0);
            entities.push_back(field);
        }
        TScene* s = Build(entities);
        mirror_ = std::make_unique<TMirror>(s);
        size_t next = 0;
        for (size_t f = 0; f < frames_.size(); ++f) {
            for (; next < frames_[f]; ++next) mirror_->Apply(records[next].data(), records[next].size());
            if (f + 1 < frames_.size()) s->Process(0.1f);
        }
        return mirror_.get();
    }

    shiptest::RecordingNet host_, client_;
    std::map<uint16_t, ShipView> hostView_;
    std::vector<size_t> frames_;  // records written before each host frame, and in all
    int hostGuide_ = -1;
    std::vector<UEntity*> gateEntities_;      // the host's location and its gate
    std::map<uint16_t, std::string> hostGates_;  // gate units of the host's battle
    std::array<uint16_t, 2> units_{};  // the hauler and the outpost; the runner and the jumper
    std::unique_ptr<TMirror> mirror_;
    int craftFired_ = 0;
};

TEST_F(Mirror, TheClientsBattleEndsAsTheHostsAndEveryRecordIdIsApplied) {
    RecordHostBattle();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(hostView_.size(), 2u) << "Charlie was destroyed on the host";
    TMirror* m = Replay(host_.appended);
    ExpectHostsShips(m);
    // Alpha moved on the host, so its position says something.
    EXPECT_GT(Dist(hostView_.begin()->second.position, Vector3(0, 0, 0)), 100.0f);
    // The owners as the host set them (Charlie had none).
    std::set<int> owners;
    for (const auto& [unit, v] : ViewOf(scene_.get())) owners.insert(v.owner);
    EXPECT_EQ(owners, (std::set<int>{0, 3}));
    ExpectEveryIdApplied(m, {1061, 1064, 1100, 1160, 1190, 1211, 1230, 1270, 3002});
}

// Past ten seconds the host's periodic check destroys a disabled ship (a
// laser alone: no engine, no special device) while one with an engine stays;
// the race that lost its only ship no longer sees the other, and a
// classless navigation point of that ship's name stands in for it. The
// client's battle loses the same ship through the host's explosion record
// and holds the same two objects as the host.
// A client makes the craft of a launch itself, with their devices: the
// host's device lists give those devices the host's units, so the client
// has the fighters with the host's devices and takes the fire records of
// their guns.
TEST_F(Mirror, TheClientsCraftCarryTheHostsDeviceUnitsAndFireAsTheHostsDo) {
    RecordCraftBattle();
    ASSERT_FALSE(HasFatalFailure());
    int craft = 0;
    for (const auto& [unit, v] : hostView_) craft += v.cls == 10;
    ASSERT_GT(craft, 0) << "fighters out on the host";
    TMirror* m = Replay(host_.appended);
    ExpectHostsShips(m);
    ExpectEveryIdApplied(m, {1090, 1270});
    EXPECT_EQ(m->AppliedCounts().at(1270),
              int(std::count_if(host_.appended.begin(), host_.appended.end(),
                                [](const auto& r) { return (r[0] | r[1] << 8) == 1270; })))
        << "every fire record, the fighters' guns' too";
    scene_.reset();
    DestroyEffectsDatabase();
}

// A boat the host sends off is made by the client itself: the boat's
// device list binds its devices to the host's units.
TEST_F(Mirror, TheClientsTransportBoatCarriesTheHostsDeviceUnits) {
    host_.host = true;
    SetTNetLink(&host_);
    Build();
    TShip* gateway = Enter(4, 0, "Gateway", Vector3(0, 0, 0), 0, {});
    ASSERT_NE(gateway, nullptr);
    Step(1);
    TShip* boat = gateway->StartTransport(gateway, 0);
    ASSERT_NE(boat, nullptr);
    ASSERT_NE(boat->FirstDevice(), nullptr) << "a boat with devices";
    Step(3);
    EndHostBattle();
    TMirror* m = Replay(host_.appended);
    ExpectHostsShips(m);
    ExpectEveryIdApplied(m, {1271, 1090});
}

TEST_F(Mirror, PastTheHostsDisabledCheckTheClientLosesTheSameShip) {
    host_.host = true;
    SetTNetLink(&host_);
    Build();
    TShip* bare = Enter(1, kOwn, "Bare", Vector3(0, 0, 0), 0);
    TShip* driven = Enter(1, kEnemy, "Driven", Vector3(400, 0, 0), 1, {1, 4});
    ASSERT_TRUE(bare && driven);
    ASSERT_TRUE(bare->IsDisabled(true));
    ASSERT_FALSE(driven->IsDisabled(true));
    const uint16_t bareUnit = UnitNumber(bare), drivenUnit = UnitNumber(driven);
    driven->AttPos.Position = Vector3(600, 0, 300);
    driven->MvPos.MoveTo(20.0f, driven->AttPos.Position, {});
    Step(150);
    EndHostBattle();
    ASSERT_EQ(hostView_.size(), 2u);
    ASSERT_TRUE(hostView_.count(drivenUnit));
    EXPECT_EQ(hostView_.at(drivenUnit).cls, 1);
    EXPECT_FALSE(hostView_.count(bareUnit));
    int explosions = 0;
    for (const auto& r : host_.appended) explosions += (r[0] | r[1] << 8) == 1190 && (r[2] | r[3] << 8) == bareUnit;
    EXPECT_EQ(explosions, 1) << "the host's check blew the disabled ship up once";

    TMirror* m = Replay(host_.appended);
    ExpectHostsShips(m);
    EXPECT_EQ(m->Ship(bareUnit), nullptr);
    for (TShip* t = scene_->Ships.First; t; t = t->Next) {
        EXPECT_STREQ(t->GetName(), "Driven");
        EXPECT_EQ(t->uShip && t->uShip->Class ? t->uShip->Class->ID : 0, UnitNumber(t) == drivenUnit ? 1 : 0);
    }
    ExpectEveryIdApplied(m, {1061, 1190, 1211, 3002});
}

// A scripted battle: the client makes the location's pipe with the host's
// unit (and none of its universe gates), its ships pass the pipe, jump out,
// are placed, jump in
// through the fleet entry's gate and blow hatches as the host's did, and the
// battle ends as the host's with every record id applied.
TEST_F(Mirror, TheClientsGatesAndScriptedShipsFollowTheHosts) {
    RecordScriptedBattle();
    ASSERT_FALSE(HasFatalFailure());
    TMirror* m = Replay(host_.appended, gateEntities_);
    std::map<uint16_t, std::string> gates, hostPipes;
    for (TGate* g : scene_->GateList) gates[UnitNumber(g)] = g->Pipe ? "pipe" : "universe";
    for (const auto& [unit, kind] : hostGates_)
        if (kind == "pipe") hostPipes[unit] = kind;
    EXPECT_EQ(gates, hostPipes);
    ExpectHostsShips(m);
    ASSERT_NE(m->Ship(units_[0]), nullptr);
    EXPECT_EQ(m->Ship(units_[1]), nullptr) << "the jumper left as on the host";
    ExpectEveryIdApplied(m, {1061, 1080, 1081, 1100, 1112, 1191, 1222});
    int jumpOuts = 0;
    for (const auto& r : host_.appended) jumpOuts += (r[0] | r[1] << 8) == 1081;
    EXPECT_EQ(jumpOuts, 1);
}

// A battle with an order and docking: the client's hauler follows the
// host's through every step of its launch and its docking, at the guide the
// host chose, and shows the host's order.
TEST_F(Mirror, TheClientsHaulerDocksAsTheHostsAndShowsItsOrder) {
    RecordDockingBattle();
    ASSERT_FALSE(HasFatalFailure());
    TMirror* m = Replay(host_.appended);
    ExpectHostsShips(m);
    TShip *hauler = m->Ship(units_[0]), *post = m->Ship(units_[1]);
    ASSERT_TRUE(hauler && post);
    EXPECT_EQ(hauler->PlayerCommand, FindCommand("Close"));
    float target = 0;
    ASSERT_TRUE(hauler->GetVar("commandTarget", target));
    EXPECT_EQ(FloatToBits(target), post->GetID());
    EXPECT_EQ(hauler->State.Docking, 4);
    EXPECT_EQ(hauler->State.DockTarget, post);
    EXPECT_EQ(hauler->State.DockGuide, hostGuide_);
    EXPECT_EQ(hauler->Parent, static_cast<SEntity*>(post));
    EXPECT_NE(hauler->DockGuidePtr(), nullptr);
    ExpectEveryIdApplied(m, {1061, 1064, 1290, 1300, 1310, 1320, 1330, 1350, 1360, 1370, 3110});
}

// The client enters the host's location, whose mission holds ships: its
// battle starts without them and holds the host's ships alone, once each,
// after the host announced those of its battle.
TEST_F(Mirror, AClientsBattleInTheHostsLocationHoldsOnlyTheHostsShips) {
    ShipAt(1, kOwn, "Delta", Vector3(0, 0, 0));
    ShipAt(1, kEnemy, "Echo", Vector3(500, 0, 0));
    host_.host = true;
    SetTNetLink(&host_);
    TScene* h = Build();
    ASSERT_EQ(h->Ships.Count, 2);
    // What the host wrote while building its battle went out before the
    // game ran, when the client took no records.
    const size_t announcedFrom = host_.appended.size();
    for (TShip* s = h->Ships.First; s; s = s->Next) s->SendCreate();
    const std::map<uint16_t, ShipView> hostView = ViewOf(h);
    SetTNetLink(nullptr);
    scene_.reset();
    Vars::ClearMPIDs();

    BeClient();
    TScene* c = Build();
    EXPECT_EQ(c->Ships.Count, 0) << "the mission's own ships are not the client's";
    EXPECT_EQ(c->RemovedShips.Count, 0);
    TMirror m(c);
    for (size_t i = announcedFrom; i < host_.appended.size(); ++i)
        m.Apply(host_.appended[i].data(), host_.appended[i].size());
    const std::map<uint16_t, ShipView> got = ViewOf(c);
    ASSERT_EQ(got.size(), hostView.size());
    for (const auto& [unit, want] : hostView) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(got.count(unit));
        EXPECT_EQ(got.at(unit).cls, want.cls);
        EXPECT_LT(Dist(got.at(unit).position, want.position), 1.0f);
    }
    for (const auto& [id, n] : m.DroppedCounts()) ADD_FAILURE() << "record " << id << " dropped " << n << " times";
}

// A script takes a ship out of the host's battle and brings it back: the
// client's ship leaves its battle, keeps its unit and returns.
TEST_F(Mirror, AShipTakenOutByAScriptLeavesAndComesBack) {
    BeClient();
    TMirror m(Build());
    const std::vector<uint8_t> ship = BareShip(9);
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    const std::vector<uint8_t> out = {0x37, 0x04, 9, 0}, back = {0x36, 0x04, 9, 0, 4};
    EXPECT_EQ(m.Apply(out.data(), out.size()), TMirror::Result::Applied);
    EXPECT_EQ(scene_->Ships.Count, 0);
    EXPECT_EQ(scene_->RemovedShips.Count, 1);
    ASSERT_NE(m.Ship(9), nullptr);
    EXPECT_EQ(m.Apply(back.data(), back.size()), TMirror::Result::Applied);
    EXPECT_EQ(scene_->Ships.Count, 1);
    EXPECT_FALSE(m.Ship(9)->Preloaded);
    EXPECT_EQ(m.Ship(9)->Index, 4);
}

// Little-endian record bytes for the hand-made records below.
struct Rec {
    std::vector<uint8_t> b;
    explicit Rec(uint16_t id) { U16(id); }
    Rec& U8(uint32_t v) { return b.push_back(uint8_t(v)), *this; }
    Rec& U16(uint32_t v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    Rec& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Rec& F32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    Rec& Text(const char* t, size_t room) {
        for (size_t i = 0; i < room; ++i) U8(i < std::strlen(t) ? uint8_t(t[i]) : 0);
        return *this;
    }
};

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One record of a table applied in turn, and what then holds.
struct RecordStep {
    const char* what;
    Rec record;
    std::function<bool()> holds;
};
// Each step's record is applied and its effect holds; nothing is dropped
// or left unmirrored.
template <size_t N>
void ExpectStepsHold(TMirror& m, const RecordStep (&steps)[N]) {
    for (const RecordStep& st : steps) {
        SCOPED_TRACE(st.what);
        EXPECT_EQ(m.Apply(st.record.b.data(), st.record.b.size()), TMirror::Result::Applied);
        EXPECT_TRUE(st.holds());
    }
    EXPECT_TRUE(m.DroppedCounts().empty());
    EXPECT_TRUE(m.NotBuiltCounts().empty());
}

// A jump-in record: gate place, direction along -x, `count` ships of which
// the first is `unit`, their indices 1, 2, ...
Rec JumpIn(const Vector3& at, int count, uint16_t unit, uint16_t second = 0) {
    Rec r(1080);
    r.F32(at.x).F32(at.y).F32(at.z).F32(-1).F32(0).F32(0).U8(uint32_t(count));
    for (int i = 0; i < 16; ++i) r.U16(i == 0 ? unit : i == 1 ? second : 0);
    for (int i = 0; i < 16; ++i) r.U8(i < count ? uint32_t(i + 1) : 0);
    return r;
}
// A gate passing: ship, gate, then the jump state (kind 0, speed, the
// destination (1, 2, 3), leaving `flag`, has destination, started, not
// temporary).
Rec GatePass(uint16_t ship, uint16_t gate, float speed, uint32_t flag) {
    return Rec(1222).U16(ship).U16(gate).U32(0).F32(speed).F32(1).F32(2).F32(3).U8(flag).U8(1).U8(1).U8(0);
}

// The records of a script and of gates change the client's ships as they
// changed the host's: a ship is placed, blows its hatches, starts its jump
// out, two ships jump in at the fleet entry's place, a ship passes the
// location's pipe with the host's jump state.
TEST_F(Mirror, ScriptAndGateRecordsChangeTheClientsShipsAsTheHosts) {
    BeClient();
    Conduit();
    TMirror m(Build());
    ASSERT_EQ(scene_->GateList.size(), 1u);
    TGate* conduit = scene_->GateList.front();
    ASSERT_EQ(UnitNumber(conduit), 0xFFFF) << "the first pipe entry's unit on every end";
    auto apply = [&](const Rec& r) { return m.Apply(r.b.data(), r.b.size()); };
    auto ship = [&](uint16_t unit, int cls, const char* name) {
        return apply(Rec(1061).U16(unit).U32(0).U8(kOwn).U16(uint32_t(cls)).U16(0).Text(name, 51).U8(0));
    };
    ASSERT_EQ(ship(7, 1, "Seven"), TMirror::Result::Applied);
    ASSERT_EQ(ship(8, 1, "Eight"), TMirror::Result::Applied);
    ASSERT_EQ(ship(9, 4, "Post"), TMirror::Result::Applied);
    ASSERT_EQ(ship(10, 1, "Ten"), TMirror::Result::Applied);
    // Seven has an engine (unit 70), which is all a jump out needs.
    ASSERT_EQ(apply(Rec(1064).U16(7).U8(0).U8(0).U16(4).U8(0).U16(70).U16(0)), TMirror::Result::Applied);
    TShip *seven = m.Ship(7), *eight = m.Ship(8), *post = m.Ship(9), *ten = m.Ship(10);
    ASSERT_TRUE(seven && eight && post && ten);
    ASSERT_GT(post->NumGuides, 0);
    for (int i = 0; i < post->NumGuides; ++i) post->Guides[i].Open = false;

    const RecordStep steps[] = {
        {"Ten placed and turned",
         Rec(1112).U16(10).F32(10).F32(20).F32(30).F32(0).F32(0.5f).F32(0),
         [&] {
             return Dist(ten->uShip->Position, Vector3(10, 20, 30)) < 1e-4f &&
                    Dist(ten->uShip->Orientation, Vector3(0, 0.5f, 0)) < 1e-4f;
         }},
        {"the outpost's hatches open",
         Rec(1191).U16(9),
         [&] {
             for (int i = 0; i < post->NumGuides; ++i)
                 if (post->Guides[i].Type == 0 && !post->Guides[i].Open) return false;
             return true;
         }},
        {"Seven starts its jump out: alone, through a gate made ahead of it", Rec(1081).U16(7),
         [&] {
             TFormation* f = FormationOf(scene_.get(), seven);
             return f && f->Ships.size() == 1 && f->Maneuver == kGateDepartureManeuver && f->Gate;
         }},
        {"Eight and Ten jump in at the entry's place",
         JumpIn({3000, 0, 0}, 2, 8, 10),
         [&] {
             TFormation* f = FormationOf(scene_.get(), eight);
             return f && f == FormationOf(scene_.get(), ten) && f->ForGate &&
                    Dist(f->ForGate->Position, Vector3(3000, 0, 0)) < 1e-3f && eight->Index == 1 && ten->Index == 2;
         }},
        {"Eight passes the pipe with the host's jump state",
         GatePass(8, 0xFFFF, 50, 1),
         [&] {
             TFormation* f = FormationOf(scene_.get(), eight);
             return f && f->ForGate == conduit && f->Speed == 50 && f->HasDestination && f->Leaving &&
                    f->Started && !f->Temporary && Dist(f->Destination, Vector3(1, 2, 3)) < 1e-6f;
         }},
    };
    ExpectStepsHold(m, steps);
    EXPECT_TRUE(client_.sent.empty()) << "a client following the host sends nothing";
}

// The single records of the host's operations change the client's ships
// as they changed the host's: warnings come and go, an order is shown and
// dropped, a device is marked, fires the host's shot, moves to another
// ship, a ship sways, a boat sets out and takes its craft order.
TEST_F(Mirror, SingleRecordsChangeTheClientsShipsAsTheHosts) {
    client_.client = true;
    client_.host = false;
    // Slot 1 plays on the enemy side; slot 2 has no team yet.
    client_.players = {{0, -1, 0}, {21, kEnemy, 2}, {22, -1, 0}};
    SetTNetLink(&client_);
    RegisterCommands();
    TMirror m(Build());
    auto apply = [&](const Rec& r) { return m.Apply(r.b.data(), r.b.size()); };
    auto ship = [](uint16_t unit, int race, const char* name) {
        return Rec(1061).U16(unit).U32(0).U8(race).U16(1).U16(0).Text(name, 51).U8(0);
    };
    ASSERT_EQ(apply(ship(7, kOwn, "Seven")), TMirror::Result::Applied);
    ASSERT_EQ(apply(ship(8, kEnemy, "Eight")), TMirror::Result::Applied);
    // The laser of ship 7 is unit 70.
    ASSERT_EQ(apply(Rec(1064).U16(7).U8(0).U8(0).U16(1).U8(0).U16(70).U16(0)), TMirror::Result::Applied);
    TShip* seven = m.Ship(7);
    TShip* eight = m.Ship(8);
    TDevice* laser = m.Device(70);
    ASSERT_TRUE(seven && eight && laser);
    if (!seven->Warnings) seven->Warnings = new TWarnings(seven);

    const RecordStep steps[] = {
        {"warning 24 raised", Rec(1380).U16(7).U32(24), [&] { return seven->Warnings->Find(24) != nullptr; }},
        {"warning 24 ended",
         Rec(1381).U16(7).U32(24),
         [&] {
             const WarningEntry* e = seven->Warnings->Find(24);
             return e && !(e->TimeLeft > 0);
         }},
        {"warning 24 removed", Rec(1382).U16(7).U32(24), [&] { return seven->Warnings->Find(24) == nullptr; }},
        {"order Close against Eight",
         Rec(3110).U16(7).U16(8).Text("Close", 31).U8(255).U8(0),
         [&] {
             float t = 0;
             return seven->PlayerCommand == FindCommand("Close") && seven->GetVar("commandTarget", t) &&
                    FloatToBits(t) == eight->GetID();
         }},
        {"order dropped",
         Rec(3110).U16(7).U16(0).Text("", 31).U8(255).U8(0),
         [&] {
             float t = 1;
             return seven->PlayerCommand == nullptr && seven->GetVar("commandTarget", t) && t == 0;
         }},
        {"laser marked by race 2", Rec(3070).U16(70).U8(kEnemy).U8(1), [&] { return laser->Targeted[kEnemy] == 1; }},
        {"sway towards its angles",
         Rec(1220).U16(7).U8(1).F32(0.5f).F32(0.1f).F32(0.2f).F32(0.3f),
         [&] {
             return seven->MvRotDev.Acceleration == 0.5f && seven->MvRotDev.Moving &&
                    Dist(seven->MvRotDev.TargetPos, Vector3(0.1f, 0.2f, 0.3f)) < 1e-6f;
         }},
        {"sway settles",
         Rec(1220).U16(7).U8(0).F32(0.25f).F32(0).F32(0).F32(0),
         [&] { return seven->MvRotDev.Acceleration == 0.25f && Dist(seven->MvRotDev.TargetPos, {}) < 1e-6f; }},
        {"the laser's shot at Eight, a hit, five rounds left",
         Rec(1270).U16(70).U8(0).U16(8).U16(0).U8(0).F32(1).U8(1).F32(1).U16(0).U32(5).U32(0),
         [&] {
             TWeapon* w = laser->AsTWeapon();
             const TShot* shot = w ? w->Shots.First : nullptr;
             return shot && w->Shots.Count == 1 && shot->Target == eight && shot->Hit && shot->Initialized &&
                    w->Ammo() == 5;
         }},
        {"laser moves to Eight", Rec(3055).U16(70).U16(8), [&] { return laser->Ship == eight; }},
        {"a hauler boat from Seven to Eight",
         Rec(1271).U16(7).U16(8).U16(3).U16(90),
         [&] {
             TShip* boat = m.Ship(90);
             return boat && boat->uShip && boat->uShip->Class && boat->uShip->Class->ID == 3 && boat->CarrierShot;
         }},
        {"Seven given to the player with id 21", Rec(1077).U16(7).U32(21),
         [&] { return seven->PlayerIndex == 1 && seven->GetRaceIndex() == kEnemy; }},
        {"Seven taken from its player, its race kept", Rec(1077).U16(7).U32(0),
         [&] { return seven->PlayerIndex == -1 && seven->GetRaceIndex() == kEnemy; }},
        {"Seven closes on Eight at range class 3 (the host's echo of a close order)",
         Rec(3030).U16(7).U16(8).U8(3).U8(2),
         [&] {
             return seven->NumClosing == 1 && seven->Closing[0].Mode == 2 && seven->Closing[0].Ship == eight &&
                    seven->Closing[0].Range == 3;
         }},
        {"Seven moves to a point (the host's echo of a move order)",
         Rec(3040).U16(7).F32(6863).F32(0).F32(-130),
         [&] {
             return seven->NumClosing == 1 && seven->Closing[0].Mode == 5 &&
                    Dist(seven->Closing[0].AbsPos, Vector3(6863, 0, -130)) < 1e-3f;
         }},
        {"Seven's closing orders cancelled", Rec(3050).U16(7), [&] { return seven->NumClosing == 0; }},
        {"the boat ordered against Seven",
         Rec(1272).U16(90).U16(7).U8(2),
         [&] {
             TShip* boat = m.Ship(90);
             return boat && boat->NumClosing == 1 && boat->Closing[0].Ship == seven && boat->Closing[0].Range == 2;
         }},
    };
    ExpectStepsHold(m, steps);
    EXPECT_TRUE(client_.sent.empty()) << "a client following the host sends nothing";
    // A player the session does not know, and one without a team, give
    // the ship to nobody new.
    for (uint32_t player : {99u, 22u}) {
        EXPECT_EQ(apply(Rec(1077).U16(7).U32(player)), TMirror::Result::Dropped) << player;
        EXPECT_EQ(seven->PlayerIndex, -1);
        EXPECT_EQ(seven->GetRaceIndex(), kEnemy);
    }
}

// What a client's race detects is the host's word alone: the client's
// scan passes neither find a ship beside its own nor lose one the host
// reported, until the host's record says otherwise.
TEST_F(Mirror, TheHostsRecordsAloneDecideWhatTheClientsRaceDetects) {
    BeClient();
    TMirror m(Build());
    scene_->ScanEnabled = true;
    for (const Rec& r : {Rec(1061).U16(7).U32(0).U8(kOwn).U16(1).U16(0).Text("Seven", 51).U8(0),
                         Rec(1061).U16(8).U32(0).U8(kEnemy).U16(1).U16(0).Text("Eight", 51).U8(0),
                         Rec(1221).U16(8).F32(300).F32(0).F32(0)})
        ASSERT_EQ(m.Apply(r.b.data(), r.b.size()), TMirror::Result::Applied);
    TShip* eight = m.Ship(8);
    ASSERT_NE(eight, nullptr);
    // Ten seconds of scan passes: on a host, Seven at 300 units would have
    // found Eight many times over.
    auto passes = [&] {
        for (int i = 0; i < 100; ++i) scene_->Process(0.1f);
    };
    passes();
    EXPECT_FALSE(eight->Detected[kOwn]);
    struct Step {
        uint8_t detected, letter;
    };
    for (const Step& st : {Step{1, 3}, Step{0, 0}}) {
        SCOPED_TRACE(int(st.detected));
        const Rec r = Rec(1230).U16(8).U8(kOwn).U8(st.detected).U8(st.letter);
        ASSERT_EQ(m.Apply(r.b.data(), r.b.size()), TMirror::Result::Applied);
        passes();
        EXPECT_EQ(eight->Detected[kOwn], st.detected);
        EXPECT_EQ(eight->Letters[kOwn], st.letter);
    }
    EXPECT_TRUE(client_.sent.empty()) << "a client following the host sends nothing";
}

// A ship is the client's own only when the host gave it to this client's
// player: another player's ship, a ship of nobody and a ship of a free
// record are not, whether they enter so or change hands later; the
// owner's id comes with the record.
TEST_F(Mirror, OnlyTheClientsPlayersShipsAreItsOwn) {
    BeClient();
    client_.localSlot = 1;
    client_.players = {{21, kOwn, 1, true}, {22, kOwn, 1, true}, {0, -1, 0}};
    TMirror m(Build());
    struct Entry {
        uint16_t unit;
        uint32_t owner;  // the record's owner: player record + 1, 0 none
        int index;
        uint32_t id;
        bool own;
    };
    const Entry entries[] = {
        {7, 0, -1, 0, false},   // nobody's
        {8, 1, 0, 21, false},   // the other player's
        {9, 2, 1, 22, true},    // this client's player's
        {10, 3, -1, 0, false},  // a free record's
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.unit);
        const Rec r = Rec(1061).U16(e.unit).U32(e.owner).U8(kOwn).U16(1).U16(0).Text("S", 51).U8(0);
        ASSERT_EQ(m.Apply(r.b.data(), r.b.size()), TMirror::Result::Applied);
        TShip* s = m.Ship(e.unit);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->PlayerIndex, e.index);
        EXPECT_EQ(s->OwnerPlayerId, e.id);
        EXPECT_EQ(bool(s->LocalPlayerShip), e.own);
    }
    // Handed over (1077): to this client's player, then to the other one.
    TShip* nobodys = m.Ship(7);
    for (const auto& [player, own] : {std::pair{22u, true}, std::pair{21u, false}, std::pair{0u, false}}) {
        SCOPED_TRACE(player);
        const Rec r = Rec(1077).U16(7).U32(player);
        ASSERT_EQ(m.Apply(r.b.data(), r.b.size()), TMirror::Result::Applied);
        EXPECT_EQ(nobodys->OwnerPlayerId, player);
        EXPECT_EQ(bool(nobodys->LocalPlayerShip), own);
    }
}

// Bad records: each is dropped with one log line for its id, and the
// client's battle is unchanged.
TEST_F(Mirror, BadRecordsAreDroppedWithOneLogLinePerId) {
    BeClient();
    TMirror m(Build());
    auto rec = [](std::initializer_list<uint8_t> head, size_t size) {
        std::vector<uint8_t> r(head);
        r.resize(size, 0);
        return r;
    };
    auto withName = [](std::vector<uint8_t> r, size_t at, size_t room) {
        std::memset(r.data() + at, 'x', room);
        return r;
    };
    // A valid ship first, unit 7: class 1, race 1, no owner.
    const std::vector<uint8_t> ship = BareShip(7);
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    ASSERT_NE(m.Ship(7), nullptr);
    const int before = scene_->Ships.Count;

    struct Case {
        const char* name;
        std::vector<uint8_t> record;
    };
    const Case cases[] = {
        {"unknown ship unit (1160)", rec({0x88, 0x04, 9, 0}, 8)},
        {"unknown device unit (1170)", rec({0x92, 0x04, 99, 0}, 8)},
        {"wrong size (1130)", rec({0x6A, 0x04, 7, 0}, 9)},
        {"class outside the table (1061)",
         rec({0x25, 0x04, 8, 0, 0, 0, 0, 0, 1, 0xF4, 0x01, 0, 0, 'S', 0}, 65)},
        {"ship type outside the table (1061)",
         rec({0x25, 0x04, 8, 0, 0, 0, 0, 0, 1, 1, 0, 0x90, 0x01, 'S', 0}, 65)},
        {"slot outside the class's slots (1088)", rec({0x40, 0x04, 7, 0, 200, 1, 0, 12, 0}, 9)},
        {"device type outside the table (1088)", rec({0x40, 0x04, 7, 0, 0, 0xF4, 0x01, 12, 0}, 9)},
        {"name without its zero (1076)", withName(rec({0x34, 0x04, 7, 0}, 55), 4, 51)},
        {"order name without its zero (3110)", withName(rec({0x26, 0x0C, 7, 0, 0, 0}, 39), 6, 31)},
        {"navigation point name without its zero (3002)", withName(rec({0xBA, 0x0B, 30, 0}, 86), 4, 51)},
        {"race outside the races (1230)", rec({0xCE, 0x04, 7, 0, 200, 1, 0}, 7)},
        {"behaviour outside the table (1110)", rec({0x56, 0x04, 7, 0, 99}, 5)},
        {"range class outside the table (1123)", rec({0x63, 0x04, 7, 0, 0, 2, 0, 0, 0, 0, 0, 0, 9}, 13)},
        {"energy category outside 1..4 (3010)", rec({0xC2, 0x0B, 7, 0, 9, 1}, 6)},
        {"the unit exists already (1061)", ship},
        {"unknown order (3110)", Rec(3110).U16(7).U16(0).Text("Nonsense", 31).U8(255).U8(0).b},
        {"warning id outside 1..199 (1380)", Rec(1380).U16(7).U32(0).b},
        {"sway flag outside 0..1 (1220)", Rec(1220).U16(7).U8(2).F32(0).F32(0).F32(0).F32(0).b},
        {"unknown gate (1222)", rec({0xC6, 0x04, 7, 0, 44, 0}, 30)},
        {"boat class outside the table (1271)", Rec(1271).U16(7).U16(0).U16(500).U16(91).b},
        {"not a craft (1272)", Rec(1272).U16(7).U16(0).U8(2).b},
        {"not a blast craft (1280)", Rec(1280).U16(7).b},
        {"guide outside the target's guides (1290)", Rec(1290).U16(7).U16(7).U8(200).b},
        {"docking step without a guide (1300)", Rec(1300).U16(7).b},
        {"unknown carrier (1350)", Rec(1350).U16(7).U16(0).U8(0).b},
        {"unknown weapon (1270)", rec({0xF6, 0x04, 99, 0}, 29)},
        {"unknown device (3070)", Rec(3070).U16(99).U8(1).U8(1).b},
        {"unknown device (3055)", Rec(3055).U16(99).U16(7).b},
        {"jump-in of 17 ships (1080)", JumpIn({0, 0, 0}, 17, 7).b},
        {"jump-in of no ship (1080)", JumpIn({0, 0, 0}, 0, 7).b},
        {"jump-in of an unknown ship (1080)", JumpIn({0, 0, 0}, 1, 99).b},
        {"jump-in place not a number (1080)", JumpIn({kNaN, 0, 0}, 1, 7).b},
        {"jump out of an unknown ship (1081)", Rec(1081).U16(99).b},
        {"jump out of a ship without an engine (1081)", Rec(1081).U16(7).b},
        {"placement of an unknown ship (1112)", Rec(1112).U16(99).F32(0).F32(0).F32(0).F32(0).F32(0).F32(0).b},
        {"placement angle not a number (1112)", Rec(1112).U16(7).F32(0).F32(0).F32(0).F32(0).F32(kNaN).F32(0).b},
        {"hatches of an unknown ship (1191)", Rec(1191).U16(99).b},
        {"gate passing speed not a number (1222)", GatePass(7, 0xFFFF, kNaN, 0).b},
        {"gate passing flag outside 0..1 (1222)", GatePass(7, 0xFFFF, 10, 2).b},
        {"close order on an unknown ship (3030)", Rec(3030).U16(7).U16(99).U8(2).U8(2).b},
        {"close order's range class outside 1..5 (3030)", Rec(3030).U16(7).U16(0).U8(6).U8(2).b},
        {"move order's point not a number (3040)", Rec(3040).U16(7).F32(0).F32(kNaN).F32(0).b},
        {"closing orders of an unknown ship (3050)", Rec(3050).U16(99).b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint16_t id = uint16_t(c.record[0] | (c.record[1] << 8));
        EXPECT_EQ(m.Apply(c.record.data(), c.record.size()), TMirror::Result::Dropped);
        // The same bad record again: dropped, no second line for the id.
        EXPECT_EQ(m.Apply(c.record.data(), c.record.size()), TMirror::Result::Dropped);
        EXPECT_GE(m.DroppedCounts().at(id), 2);
    }
    // One line per id, however many records of it were dropped.
    const std::string log = Log();
    for (const Case& c : cases) {
        const uint16_t id = uint16_t(c.record[0] | (c.record[1] << 8));
        const std::string line = "battle record " + std::to_string(id) + " from the host dropped";
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        EXPECT_EQ(n, 1u) << line;
    }
    EXPECT_EQ(scene_->Ships.Count, before);
    EXPECT_FLOAT_EQ(m.Ship(7)->HullPoints(), 0.0f);
    char name[8] = {};
    std::snprintf(name, sizeof name, "%s", m.Ship(7)->GetName());
    EXPECT_STREQ(name, "S");
}

// A device the host fits without naming a slot takes a free one of the
// client's ship; once the class's slots are full, a further one is dropped
// (the campaign ship would end the program for it).
TEST_F(Mirror, ADeviceWithoutAFreeSlotOfTheShipIsDropped) {
    BeClient();
    TMirror m(Build());
    const std::vector<uint8_t> ship = BareShip(7);
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    const int slots = m.Ship(7)->uShip->Class->NumLogSlots;
    ASSERT_GT(slots, 0);
    // Pulse lasers (type 1), then one more of each record that fits devices.
    int fitted = 0;
    for (int i = 0; i < slots + 1; ++i) {
        const std::vector<uint8_t> r = Rec(1088).U16(7).U8(0).U16(1).U16(uint32_t(20 + i)).b;
        if (m.Apply(r.data(), r.size()) == TMirror::Result::Applied) ++fitted;
    }
    EXPECT_GT(fitted, 0);
    EXPECT_LE(fitted, slots);
    const std::vector<uint8_t> full = Rec(1064).U16(7).U8(0).U8(0).U16(1).U8(0).U16(60).U16(1).b;
    EXPECT_EQ(m.Apply(full.data(), full.size()), TMirror::Result::Dropped);
    EXPECT_EQ(m.Ship(7)->DeviceList.Count, fitted);
    EXPECT_EQ(m.Device(60), nullptr);
    EXPECT_NE(Log().find("battle record 1088 from the host dropped: no free slot"), std::string::npos);
}

// A ship whose explosion is over (the host's records of a script's
// placement or of its coming back may follow the explosion's) is placed or
// brought back; the next step takes it away, not the record.
TEST_F(Mirror, AShipWhoseExplosionEndedGoesInTheNextStepNotInARecord) {
    BeClient();
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> after;  // the records after the explosion
    };
    const Case cases[] = {
        {"placed by a script", {Rec(1112).U16(7).F32(10).F32(20).F32(30).F32(0).F32(0).F32(0).b}},
        {"taken out and brought back", {Rec(1079).U16(7).b, Rec(1078).U16(7).U8(0).b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vars::ClearMPIDs();
        TMirror m(Build());
        const std::vector<uint8_t> ship = BareShip(7);
        ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
        const std::vector<uint8_t> explode = Rec(1190).U16(7).F32(0).b;
        ASSERT_EQ(m.Apply(explode.data(), explode.size()), TMirror::Result::Applied);
        for (const auto& r : c.after) EXPECT_EQ(m.Apply(r.data(), r.size()), TMirror::Result::Applied);
        ASSERT_NE(m.Ship(7), nullptr);
        scene_->Process(0.05f);
        EXPECT_EQ(m.Ship(7), nullptr);
    }
}

// A record for a ship the client's battle had and has removed since (the
// host may step a wreck while its removal travels) is stale: dropped as
// gone. A unit the battle never had stays unknown, but for the course of a
// craft, which travels unreliably.
TEST_F(Mirror, ARecordForAShipRemovedMeanwhileIsDroppedAsGoneNotAsUnknown) {
    BeClient();
    TMirror m(Build());
    const std::vector<uint8_t> ship = BareShip(7);
    ASSERT_EQ(m.Apply(ship.data(), ship.size()), TMirror::Result::Applied);
    const std::vector<uint8_t> hull = Rec(1160).U16(7).F32(0.5f).b, removal = Rec(1100).U16(7).U8(1).b;
    ASSERT_EQ(m.Apply(hull.data(), hull.size()), TMirror::Result::Applied);
    ASSERT_EQ(m.Apply(removal.data(), removal.size()), TMirror::Result::Applied);
    ASSERT_EQ(m.Ship(7), nullptr);
    EXPECT_EQ(m.Apply(hull.data(), hull.size()), TMirror::Result::Dropped);
    const std::vector<uint8_t> never = Rec(1140).U16(9).F32(1).b;
    EXPECT_EQ(m.Apply(never.data(), never.size()), TMirror::Result::Dropped);
    // A craft's course travels unreliably: one that comes before its
    // craft's unit is bound here, or after its end, is no unknown unit.
    const std::vector<uint8_t> course = Rec(1210).U16(9).F32(0).F32(0).F32(0).b;
    EXPECT_EQ(m.Apply(course.data(), course.size()), TMirror::Result::Dropped);
    const std::string log = Log();
    EXPECT_NE(log.find("battle record 1160 from the host dropped: the ship unit is gone"), std::string::npos) << log;
    EXPECT_NE(log.find("battle record 1140 from the host dropped: unknown ship unit"), std::string::npos) << log;
    EXPECT_EQ(log.find("battle record 1210 from the host dropped: unknown ship unit"), std::string::npos) << log;
    EXPECT_NE(log.find("battle record 1210 from the host dropped"), std::string::npos) << log;
}

}  // namespace
}  // namespace scenetest
