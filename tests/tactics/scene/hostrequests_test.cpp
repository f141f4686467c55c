// The battle's side of a multiplayer host's requests on the demo universe:
// waiting ships bought at the value they give back, devices fitted and
// taken off only while waiting, jumping in at the spawn point, navigation
// points, groups and the unit requests of the 3000 range, each only for
// the sender's own units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "scenefixture.h"
#include "tactics/devices/tdevice.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/thostrequests.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace scenetest {
namespace {

using HostRequests = SceneFixture;

constexpr int kAnn = 0, kBob = 1;

// The value the host gives back for a ship: its class's and its devices'.
int ValueOf(TShip* s) {
    int value = s->uShip->Class->MPValue;
    for (TDevice* d = s->FirstDevice(); d; d = d->Next) value += d->DevType()->MPValue;
    return value;
}

std::vector<uint8_t> Request(uint16_t id, uint16_t unit, std::vector<uint8_t> rest) {
    std::vector<uint8_t> m = {uint8_t(id & 0xFF), uint8_t(id >> 8), uint8_t(unit & 0xFF), uint8_t(unit >> 8)};
    m.insert(m.end(), rest.begin(), rest.end());
    return m;
}

std::vector<uint8_t> F32Bytes(float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

TEST_F(HostRequests, AWaitingShipCostsWhatItGivesBackAndEntersAtTheSpawnPoint) {
    TScene* s = Build();
    for (int type : {1, 2, 4}) {
        SCOPED_TRACE(type);
        TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, type);
        ASSERT_NE(ship, nullptr);
        EXPECT_TRUE(ship->Preloaded);
        EXPECT_EQ(ship->PlayerIndex, kAnn);
        EXPECT_EQ(ship->GetRaceIndex(), 2);
        EXPECT_EQ(ValueOf(ship), NewShipValue(type));
        EXPECT_EQ(FindAnyShipOfUnit(s, UnitNumber(ship)), ship);
    }
    for (int type : {0, 399, 400, -1}) EXPECT_EQ(NewShipValue(type), -1) << type;
    EXPECT_EQ(AddWaitingPlayerShip(s, kAnn, 2, 399), nullptr);

    TShip* ship = s->RemovedShips.First;
    const Vector3 spawn(500, -20, 1500);
    ASSERT_TRUE(JumpInAt(s, ship, spawn));
    EXPECT_FALSE(ship->Preloaded);
    EXPECT_EQ(ship->uShip->Position.x, spawn.x);
    EXPECT_EQ(ship->uShip->Position.z, spawn.z);
    EXPECT_FALSE(JumpInAt(s, ship, spawn)) << "already in the battle";
    EXPECT_FALSE(DiscardWaitingShip(s, ship)) << "a ship in the battle stays";
    // A waiting ship goes for good.
    const int waiting = s->RemovedShips.Count;
    TShip* other = s->RemovedShips.First;
    const uint16_t unit = UnitNumber(other);
    ASSERT_TRUE(DiscardWaitingShip(s, other));
    EXPECT_EQ(s->RemovedShips.Count, waiting - 1);
    EXPECT_EQ(FindAnyShipOfUnit(s, unit), nullptr);
}

// A bought ship's campaign ship is the game's own: it goes with the battle
// ship, whether the ship flew, waited or was discarded, so that the next
// game's battle on the same location starts without any of them (known by
// their names: units may be reused). The location's own ships stay. A
// player's order naming his flown ship of the game before is refused as an
// order naming a unit never made is.
TEST_F(HostRequests, ABoughtShipLeavesNothingForTheNextBattle) {
    ShipAt(2, 0, "Guard of the field");
    TScene* s = Build();
    std::vector<std::string> bought;
    for (int type : {1, 2, 1}) {
        TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, type);
        ASSERT_NE(ship, nullptr);
        bought.push_back(ship->uShip->Name);
    }
    const uint16_t flown = UnitNumber(s->RemovedShips.First);
    ASSERT_TRUE(JumpInAt(s, s->RemovedShips.First, Vector3(0, 0, 1500)));  // flies
    ASSERT_TRUE(DiscardWaitingShip(s, s->RemovedShips.First));            // discarded
    ASSERT_EQ(s->RemovedShips.Count, 1);                                   // still waits
    // The names of the location's campaign ships and of the battle's ships.
    auto names = [&](TScene* scene) {
        std::vector<std::string> out;
        location_->FindFirst(
            [&](UEntity* e) {
                if (e->typeId == kUShip) out.push_back("location " + e->Name);
                return false;
            },
            false);
        if (scene)
            for (TShip* list : {scene->Ships.First, scene->RemovedShips.First})
                for (TShip* t = list; t; t = t->Next)
                    if (t->uShip && t->uShip->Class && t->uShip->Class->ID != 0) out.push_back("battle " + t->uShip->Name);
        std::sort(out.begin(), out.end());
        return out;
    };
    scene_.reset();
    EXPECT_EQ(names(nullptr), std::vector<std::string>{"location Guard of the field"});
    EXPECT_EQ(names(Build()), (std::vector<std::string>{"battle Guard of the field", "location Guard of the field"}))
        << bought[0] << ", " << bought[1] << ", " << bought[2];
    ASSERT_EQ(FindAnyShipOfUnit(scene_.get(), flown), nullptr) << "the unit is given again: nothing to compare";
    std::vector<std::string> refusals;
    for (const uint16_t unit : {flown, uint16_t(0xFFF0)}) {
        const std::vector<uint8_t> move = Request(3040, unit, F32Bytes(100));
        RequestRefusalScope scope;
        EXPECT_FALSE(ApplyPlayerUnitRequest(scene_.get(), move.data(), move.size(), kAnn, 2)) << unit;
        refusals.push_back(scope.Reason() ? scope.Reason() : "");
    }
    EXPECT_EQ(refusals[0], refusals[1]);
    EXPECT_FALSE(refusals[0].empty());
}

// Ships jumping in at one spawn point stand beside each other, not inside
// each other (one ship in the line of fire to another refuses the shot):
// the first at the point, the others beside it, clear of every ship there.
TEST_F(HostRequests, ShipsJumpingInAtOneSpawnPointStandClearOfEachOther) {
    TScene* s = Build();
    const Vector3 spawn(500, -20, 1500);
    std::vector<TShip*> in;
    for (int type : {1, 1, 2, 1}) {
        TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, type);
        ASSERT_NE(ship, nullptr);
        ASSERT_TRUE(JumpInAt(s, ship, spawn));
        in.push_back(ship);
    }
    EXPECT_FLOAT_EQ(in[0]->GetPosition().x, spawn.x);
    EXPECT_FLOAT_EQ(in[0]->GetPosition().z, spawn.z);
    for (size_t i = 0; i < in.size(); ++i) {
        const ScriptVector p = in[i]->GetPosition();
        EXPECT_FLOAT_EQ(p.y, spawn.y) << i;
        EXPECT_FLOAT_EQ(p.z, spawn.z) << i;
        EXPECT_LT(std::abs(p.x - spawn.x), 20 * in[i]->Radius) << i << ": near its spawn point";
        for (size_t j = 0; j < i; ++j) {
            const ScriptVector q = in[j]->GetPosition();
            EXPECT_GT(std::hypot(p.x - q.x, p.y - q.y, p.z - q.z), in[i]->Radius + in[j]->Radius) << i << " " << j;
        }
    }
}

// The clients learn of a bought ship and of its jump-in: they make it and
// keep it waiting as the host does, then bring it in at the spawn point
// (its motion starts there, not where it waited).
TEST_F(HostRequests, TheClientsAreToldOfABoughtShipAndWhereItJumpsIn) {
    TScene* s = Build();
    shiptest::RecordingNet net;
    net.players = {{701, 2, 1, true}};
    SetTNetLink(&net);
    auto id = [](const std::vector<uint8_t>& r) { return unsigned(r[0] | r[1] << 8); };
    auto unitOf = [](const std::vector<uint8_t>& r) { return unsigned(r[2] | r[3] << 8); };
    auto f32 = [](const std::vector<uint8_t>& r, size_t at) {
        float f;
        std::memcpy(&f, r.data() + at, 4);
        return f;
    };
    TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, 1);
    ASSERT_NE(ship, nullptr);
    const unsigned unit = UnitNumber(ship);
    // Made (1061, owner record + 1), then sent to the waiting ships (1079)
    // as its last record.
    auto made = std::find_if(net.appended.begin(), net.appended.end(),
                             [&](const auto& r) { return id(r) == 1061 && unitOf(r) == unit; });
    ASSERT_NE(made, net.appended.end());
    EXPECT_EQ((*made)[4], kAnn + 1);
    ASSERT_FALSE(net.appended.empty());
    EXPECT_EQ(id(net.appended.back()), 1079u);
    EXPECT_EQ(unitOf(net.appended.back()), unit);

    net.appended.clear();
    const Vector3 spawn(500, -20, 1500);
    ASSERT_TRUE(JumpInAt(s, ship, spawn));
    auto back = std::find_if(net.appended.begin(), net.appended.end(), [&](const auto& r) { return id(r) == 1078; });
    ASSERT_NE(back, net.appended.end());
    EXPECT_EQ(unitOf(*back), unit);
    // The motion that follows starts at the spawn point, and so does the
    // host's own ship.
    auto motion = std::find_if(back, net.appended.end(), [&](const auto& r) { return id(r) == 1211; });
    ASSERT_NE(motion, net.appended.end());
    EXPECT_FLOAT_EQ(f32(*motion, 16), spawn.x);
    EXPECT_FLOAT_EQ(f32(*motion, 20), spawn.y);
    EXPECT_FLOAT_EQ(f32(*motion, 24), spawn.z);
    EXPECT_FLOAT_EQ(ship->GetPosition().z, spawn.z);
    SetTNetLink(nullptr);
}

// A bought ship is the host's own only when the host's player bought it:
// another player's ship is not, and a dedicated host, which plays no
// player, owns none. Each answers to its buyer's id.
TEST_F(HostRequests, ABoughtShipIsTheHostsOwnOnlyWhenTheHostsPlayerBoughtIt) {
    TScene* s = Build();
    shiptest::RecordingNet net;
    net.players = {{701, 2, 1, true}, {702, 3, 2, true}};
    SetTNetLink(&net);
    struct Unlink {
        ~Unlink() { SetTNetLink(nullptr); }  // before the scene goes
    } unlink;
    struct Case {
        int hostSlot;  // the host's own player record, -1 dedicated
        int buyer;
        uint32_t id;
        bool own;
    } cases[] = {
        {kAnn, kAnn, 701, true},
        {kAnn, kBob, 702, false},
        {-1, kAnn, 701, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hostSlot) + " " + std::to_string(c.buyer));
        net.localSlot = c.hostSlot;
        TShip* ship = AddWaitingPlayerShip(s, c.buyer, net.players[size_t(c.buyer)].race, 1);
        ASSERT_NE(ship, nullptr);
        EXPECT_EQ(ship->PlayerIndex, c.buyer);
        EXPECT_EQ(ship->OwnerPlayerId, c.id);
        EXPECT_EQ(bool(ship->LocalPlayerShip), c.own);
        EXPECT_TRUE(ship->AnswersToPlayer(c.buyer));
    }
}

// The ships the teams may buy are loaded when the game starts: the meshes
// of their classes and of the devices they come with stay with the scene.
// A missing mesh fails the start, naming the mesh; no scene, no start.
TEST_F(HostRequests, TheTeamsShipTypesAreLoadedBeforeAnyoneBuysOne) {
    TScene* s = Build();
    const size_t kept = s->KeptMeshes.size();
    ASSERT_TRUE(PreloadShipTypes(s, {1, 2, 1, 0, 399}));
    std::vector<std::string> names;
    for (DMesh* m : std::vector<DMesh*>(s->KeptMeshes.begin() + long(kept), s->KeptMeshes.end())) names.push_back(m->Name);
    const UShipType& t1 = universe_->ShipTypes[1];
    const UShipType& t2 = universe_->ShipTypes[2];
    for (const char* want : {t1.Class->Mesh, t2.Class->Mesh, universe_->DeviceTypes[t1.DefDevices[0]].Mesh,
                             universe_->DeviceTypes[t2.Devices[1]].Mesh})
        EXPECT_EQ(std::count(names.begin(), names.end(), std::string(want)), 1) << want;
    EXPECT_FALSE(PreloadShipTypes(nullptr, {1}));

    UShipClass& cls = *universe_->ShipTypes[2].Class;
    const std::string mesh = cls.Mesh;
    std::snprintf(cls.Mesh, sizeof cls.Mesh, "ships\\nosuchhull");
    EXPECT_FALSE(PreloadShipTypes(s, {2}));
    std::snprintf(cls.Mesh, sizeof cls.Mesh, "%s", mesh.c_str());
    EXPECT_NE(Log().find("the mesh \"ships\\nosuchhull\" of the teams' ships cannot be loaded"), std::string::npos);
}

TEST_F(HostRequests, DevicesAreFittedIntoFreeFittingSlotsOfWaitingShipsOnly) {
    TScene* s = Build();
    TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, 4);
    ASSERT_NE(ship, nullptr);
    UShip* us = ship->uShip;
    // The device in the first taken slot: out, and fitted again.
    int slot = 1;
    while (slot <= kMaxLogSlots && !us->SlotDevices[slot]) ++slot;
    ASSERT_LE(slot, kMaxLogSlots) << "the demo flagship fills a slot";
    const int type = us->SlotDevices[slot]->Type->ID;
    TDevice* fitted = nullptr;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (d->UDev == us->SlotDevices[slot]) fitted = d;
    ASSERT_NE(fitted, nullptr);
    EXPECT_FALSE(ShipFitsSlot(ship, type, slot)) << "a taken slot";
    const int devices = ship->DeviceList.Count;
    const uint16_t oldUnit = UnitNumber(fitted);
    ASSERT_EQ(FindAnyDeviceOfUnit(s, oldUnit), fitted);
    ASSERT_TRUE(RemoveWaitingShipDevice(ship, fitted));
    EXPECT_EQ(FindAnyDeviceOfUnit(s, oldUnit), nullptr);
    EXPECT_EQ(ship->DeviceList.Count, devices - 1);
    struct Case {
        const char* name;
        int type, slot;
        bool fits;
    };
    const Case cases[] = {
        {"the freed slot", type, slot, true},
        {"slot past the class's", type, kMaxLogSlots + 1, false},
        {"undefined type", 499, slot, false},
        {"type 0", 0, slot, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ShipFitsSlot(ship, c.type, c.slot), c.fits) << c.name;
    TDevice* d = FitWaitingShipDevice(ship, type, slot);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ship->DeviceList.Count, devices);
    EXPECT_EQ(FindAnyDeviceOfUnit(s, UnitNumber(d)), d);
    EXPECT_FALSE(ShipFitsSlot(ship, type, slot)) << "the slot is taken again";
    EXPECT_EQ(FitWaitingShipDevice(ship, type, slot), nullptr);
    EXPECT_EQ(ValueOf(ship), NewShipValue(4));
    // Once in the battle nothing is fitted or taken off.
    ASSERT_TRUE(JumpInAt(s, ship, Vector3(0, 0, 0)));
    EXPECT_EQ(FitWaitingShipDevice(ship, type, slot), nullptr);
    EXPECT_FALSE(RemoveWaitingShipDevice(ship, d));
    EXPECT_EQ(ship->DeviceList.Count, devices);
    // A device of another ship is not this one's to take off.
    TShip* other = AddWaitingPlayerShip(s, kAnn, 2, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(RemoveWaitingShipDevice(other, d));
}

TEST_F(HostRequests, UnitRequestsActOnlyOnTheSendersShips) {
    TScene* s = Build();
    TShip* mine = AddWaitingPlayerShip(s, kAnn, 2, 1);
    TShip* theirs = AddWaitingPlayerShip(s, kBob, 3, 1);
    ASSERT_TRUE(mine && theirs);
    ASSERT_TRUE(JumpInAt(s, mine, Vector3(0, 0, 0)));
    ASSERT_TRUE(JumpInAt(s, theirs, Vector3(3000, 0, 0)));
    const float before = theirs->SpeedFactor;
    const std::vector<uint8_t> slow = Request(3020, UnitNumber(theirs), F32Bytes(0.5f));
    EXPECT_FALSE(ApplyPlayerUnitRequest(s, slow.data(), slow.size(), kAnn, 2));
    EXPECT_EQ(theirs->SpeedFactor, before);
    const std::vector<uint8_t> own = Request(3020, UnitNumber(mine), F32Bytes(0.5f));
    EXPECT_TRUE(ApplyPlayerUnitRequest(s, own.data(), own.size(), kAnn, 2));
    EXPECT_FLOAT_EQ(mine->SpeedFactor, 0.5f);
    // A device of another's ship, the host's own records, unknown units.
    TDevice* theirDevice = theirs->FirstDevice();
    ASSERT_NE(theirDevice, nullptr);
    const std::vector<std::vector<uint8_t>> dropped = {
        Request(3060, UnitNumber(theirDevice), {1}),
        Request(3080, UnitNumber(theirDevice), {3}),
        Request(3070, UnitNumber(theirDevice), {3, 1}),
        // The side is the sender's race, not its record index.
        Request(3070, UnitNumber(theirDevice), {kAnn, 1}),
        Request(3062, UnitNumber(mine->FirstDevice()), {0}),
        Request(3055, UnitNumber(mine->FirstDevice()), {0, 0}),
        Request(3020, 0xFFFF, F32Bytes(0.5f)),
        Request(3120, UnitNumber(theirs), {0, 1}),
    };
    for (const auto& m : dropped)
        EXPECT_FALSE(ApplyPlayerUnitRequest(s, m.data(), m.size(), kAnn, 2)) << m[0] + 256 * m[1];
    // The own device's repair priority is clamped to 1..3; marking another's
    // device as the sender's side's target is allowed.
    TDevice* myDevice = mine->FirstDevice();
    const std::vector<uint8_t> priority = Request(3080, UnitNumber(myDevice), {200});
    EXPECT_TRUE(ApplyPlayerUnitRequest(s, priority.data(), priority.size(), kAnn, 2));
    EXPECT_EQ(myDevice->UDev->RepairPriority, 3);
    const std::vector<uint8_t> mark = Request(3070, UnitNumber(theirDevice), {2, 1});
    EXPECT_TRUE(ApplyPlayerUnitRequest(s, mark.data(), mark.size(), kAnn, 2));
    EXPECT_EQ(theirDevice->Targeted[2], 1);
    EXPECT_EQ(theirDevice->Targeted[kAnn], 0);
}

// A ship answers to the player its record held when the ship was bought:
// once that player left and another took the record, the ship's moves,
// weapons and devices are not the newcomer's to command.
TEST_F(HostRequests, AShipDoesNotAnswerToTheNextPlayerInItsOwnersRecord) {
    TScene* s = Build();
    shiptest::RecordingNet net;
    net.players = {{701, 2, 1, true}};
    SetTNetLink(&net);
    struct Unlink {
        ~Unlink() { SetTNetLink(nullptr); }  // before the scene goes
    } unlink;
    TShip* ship = AddWaitingPlayerShip(s, kAnn, 2, 1);
    ASSERT_NE(ship, nullptr);
    ASSERT_TRUE(JumpInAt(s, ship, Vector3(0, 0, -6000)));
    EXPECT_EQ(ship->OwnerPlayerId, 701u);
    TDevice* device = ship->FirstDevice();
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> move = Request(3040, UnitNumber(ship), F32Bytes(6863));
    for (float f : {0.0f, -130.0f}) {
        const std::vector<uint8_t> b = F32Bytes(f);
        move.insert(move.end(), b.begin(), b.end());
    }
    const std::vector<std::vector<uint8_t>> requests = {
        move,
        Request(3090, UnitNumber(device), {0, 0}),
        Request(3060, UnitNumber(device), {uint8_t(device->IsActive() ? 0 : 1)}),
    };
    // The owner commands it.
    EXPECT_TRUE(ApplyPlayerUnitRequest(s, move.data(), move.size(), kAnn, 2));
    // The owner left; player 702 took the record (same index, same race).
    net.players[0].id = 702;
    EXPECT_FALSE(ship->AnswersToPlayer(kAnn));
    const bool active = device->IsActive();
    for (const auto& r : requests) {
        RequestRefusalScope scope;
        EXPECT_FALSE(ApplyPlayerUnitRequest(s, r.data(), r.size(), kAnn, 2)) << r[0] + 256 * r[1];
        ASSERT_NE(scope.Reason(), nullptr);
        EXPECT_NE(std::string(scope.Reason()).find("not the sender's"), std::string::npos) << scope.Reason();
    }
    EXPECT_EQ(device->IsActive(), active);
    // Given to the new player, it answers to it.
    ship->AttachPlayer(kAnn);
    EXPECT_TRUE(ship->AnswersToPlayer(kAnn));
    EXPECT_TRUE(ApplyPlayerUnitRequest(s, move.data(), move.size(), kAnn, 2));
}

TEST_F(HostRequests, PlayersDeleteOnlyTheirOwnPointsAndGroupTheirShips) {
    TScene* s = Build();
    const float colour[4] = {1, 1, 1, 1};
    TShip* point = s->Ship_AddNavigPoint("Mark", Vector3(10, 0, 0), colour, 2, 0, true, false);
    TShip* mission = s->Ship_AddNavigPoint("Beacon", Vector3(20, 0, 0), colour, 2, 0, false, false);
    ASSERT_TRUE(point && mission);
    EXPECT_FALSE(DeletePlayerNavPoint(s, UnitNumber(point), 3)) << "another race's player";
    EXPECT_FALSE(DeletePlayerNavPoint(s, UnitNumber(mission), 2)) << "not placed by a player";
    EXPECT_FALSE(DeletePlayerNavPoint(s, 0xFFFF, 2));
    EXPECT_FALSE(point->DeleteRequested);
    EXPECT_TRUE(DeletePlayerNavPoint(s, UnitNumber(point), 2));
    EXPECT_TRUE(point->DeleteRequested);
    EXPECT_FALSE(mission->DeleteRequested);

    TShip* a = AddWaitingPlayerShip(s, kAnn, 2, 1);
    TShip* b = AddWaitingPlayerShip(s, kAnn, 2, 1);
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(StorePlayerGroup(s, kAnn, 4, {a, b})) << "four group places";
    EXPECT_FALSE(StorePlayerGroup(s, kAnn, 1, {a})) << "two ships at least";
    ASSERT_TRUE(StorePlayerGroup(s, kAnn, 1, {a, b}));
    TGroup* g = s->Groups[kAnn][1];
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Ships.Contains(a));
    EXPECT_TRUE(g->Ships.Contains(b));
    EXPECT_EQ(a->PlayerCommandGroup, g);
}

}  // namespace
}  // namespace scenetest
