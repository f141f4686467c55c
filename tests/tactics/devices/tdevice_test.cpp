// Battle devices: the damage condition and its hysteresis, the hit-point
// cap of regenerating classes, switching with its records and events, the
// TDEVICE block and the host's check of client requests.
#include <cmath>
#include <filesystem>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "tactics/ship/shipfixture.h"

using namespace shiptest;

namespace {

// Demo device types: 1 PulseLaser (weapon), 3 DeflectorScreen (shield),
// 4 IonDrive (engine), 5 RepairBay (support). Class 2 is the frigate.
class Devices : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        es().DevDisableLimit = 0.6f;
        es().DevReactivateLimit = 0.3f;
        player = universe_->PlayersRace;
    }
    EnergySystemTable& es() { return universe_->EnergySystem; }
    // One period step of a device.
    void Period(TDevice* d) {
        battle_->InPeriodStep = true;
        d->Tick(0.1f);
        battle_->InPeriodStep = false;
    }
    int player = 0;
};

TEST_F(Devices, ConditionFollowsTheDamageRatioWithHysteresis) {
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    ASSERT_NE(d, nullptr);
    d->DevType()->HPmax = 100;
    // Each step: hit points lost, then the condition expected.
    const struct {
        float hp;
        int condition;
    } steps[] = {
        {59.9f, 0},  // below the disable limit
        {60, 1},     // exactly at it: disabled
        {45, 1},     // between the limits: stays disabled
        {29.9f, 0},  // below the reactivate limit: works again
        {45, 0},     // between the limits from working: stays working
        {100, 2},    // destroyed
        {45, 2},     // repaired to between the limits: still destroyed
        {60, 2},     // at the disable limit: still destroyed
        {10, 0},     // repaired below the reactivate limit: works
    };
    for (const auto& st : steps) {
        d->UDev->HPrecent = st.hp;
        Period(d);
        EXPECT_EQ(d->Condition, st.condition) << "hp " << st.hp;
        EXPECT_FLOAT_EQ(d->Damage, st.hp / 100.0f);
    }
    // A destroyed device loses every targeting mark; a disabled one keeps them.
    d->Targeted[3] = 1;
    d->UDev->HPrecent = 70;
    Period(d);
    EXPECT_EQ(d->Condition, 1);
    EXPECT_EQ(d->Targeted[3], 1);
    d->UDev->HPrecent = 100;
    Period(d);
    EXPECT_EQ(d->Targeted[3], 0);
    // Outside the period steps nothing changes.
    d->UDev->HPrecent = 0;
    d->Tick(0.1f);
    EXPECT_EQ(d->Condition, 2);
}

TEST_F(Devices, RegeneratingClassesNeverLoseAllDeviceHitPoints) {
    universe_->ShipClasses[2].HPregen = 5;
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    d->DevType()->HPmax = 200;
    d->SetDamagePoints(1e9f);
    EXPECT_FLOAT_EQ(d->UDev->HPrecent, 198.0f);
    EXPECT_TRUE(d->DamageChanged);
    d->SetVar("damage", 100);  // percent
    EXPECT_LE(d->UDev->HPrecent, 0.99f * 200.0f);
    Period(d);
    EXPECT_NE(d->Condition, 2);
    float pct = 0;
    ASSERT_TRUE(d->GetVar("Damage", pct));
    EXPECT_NEAR(pct, 99.0f, 1e-3);
    d->SetDamagePoints(-5);
    EXPECT_FLOAT_EQ(d->UDev->HPrecent, 0);
    // Without regeneration the cap is HPmax itself.
    universe_->ShipClasses[2].HPregen = 0;
    d->SetDamagePoints(1e9f);
    EXPECT_FLOAT_EQ(d->UDev->HPrecent, 200.0f);
}

TEST_F(Devices, ZeroHitPointsGiveZeroRatiosNeverNaN) {
    universe_->ShipClasses[2].HPmax = 0;
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    d->DevType()->HPmax = 0;
    d->UDev->HPrecent = 5;
    Period(d);
    EXPECT_EQ(d->Damage, 0.0f);
    EXPECT_EQ(d->Condition, 0);
    d->SetVar("damage", 50);
    EXPECT_EQ(d->UDev->HPrecent, 0.0f);
    s->uShip->HPrecent = 10;
    s->UpdateHull();
    EXPECT_EQ(s->State.Damage, 0.0f);
    EXPECT_FALSE(std::isnan(s->State.Damage));
    EXPECT_EQ(s->Behaviour(), 0);
}

TEST_F(Devices, SwitchingAnswersRecordsAndRaisesEvents) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    net.appended.clear();

    EXPECT_TRUE(d->SetActive(true, false));
    EXPECT_TRUE(d->UDev->Active);
    EXPECT_FALSE(d->SetActive(true, false));  // already on
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{3060});
    const uint16_t unit = UnitNumber(d);
    EXPECT_EQ(net.appended[0], (std::vector<uint8_t>{0xF4, 0x0B, uint8_t(unit), uint8_t(unit >> 8), 1}));
    EXPECT_TRUE(battle_->events.empty());  // events are off by default

    // A disabled ship, or a device not in working order, refuses.
    d->SetActive(false, false);
    s->State.Condition = 1;
    EXPECT_FALSE(d->SetActive(true, false));
    s->State.Condition = 0;
    d->Condition = 1;
    EXPECT_FALSE(d->SetActive(true, false));
    d->Condition = 0;
    d->SetEnabled(false);
    EXPECT_FALSE(d->SetActive(true, false));
    d->SetEnabled(true);
    EXPECT_FALSE(d->UDev->Active);

    // Events with ActivateEventsEnabled, carrying the device.
    d->ActivateEventsEnabled = 1;
    ASSERT_TRUE(d->SetActive(true, false));
    ASSERT_TRUE(d->SetActive(false, false));
    ASSERT_EQ(battle_->EventNames(), (std::vector<std::string>{"DeviceActivated", "DeviceDeactivated"}));
    EXPECT_EQ(FloatToBits(battle_->events[0].device), d->GetID());
    EXPECT_EQ(battle_->events[0].race, player);

    // A client's request changes nothing here, sends only 3060 to the host,
    // and still raises the event.
    net.client = true;
    net.host = false;
    net.appended.clear();
    battle_->events.clear();
    EXPECT_TRUE(d->SetActive(true, true));
    EXPECT_FALSE(d->UDev->Active);
    EXPECT_TRUE(net.appended.empty());
    ASSERT_EQ(RecordingNet::Ids(net.sent), std::vector<int>{3060});
    EXPECT_EQ(net.sent[0].size(), 5u);
    EXPECT_EQ(battle_->EventNames(), std::vector<std::string>{"DeviceActivated"});
    // Without ActivateEventsEnabled a client raises none either.
    d->ActivateEventsEnabled = 0;
    battle_->events.clear();
    d->SetActive(false, true);
    EXPECT_TRUE(battle_->events.empty());
}

TEST_F(Devices, ShieldsDropTheirIntegrityWhenSwitchedOff) {
    TShip* s = ShipWith(2, player, {3});
    auto* shield = static_cast<TShield*>(DeviceOfCategory(s, 2));
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(s->ShieldDevice, shield);
    EXPECT_EQ(shield->Type, ENT_TSHIELD);
    ASSERT_TRUE(shield->SetActive(true, false));
    shield->Integrity = 40;
    EXPECT_FALSE(shield->SetActive(true, false));
    EXPECT_EQ(shield->Integrity, 40);
    ASSERT_TRUE(shield->SetActive(false, false));
    EXPECT_EQ(shield->Integrity, 0);
    float v = 0;
    EXPECT_TRUE(shield->GetVar("shield", v));
    EXPECT_EQ(v, 1);
    delete shield;
    EXPECT_EQ(s->ShieldDevice, nullptr);
}

TEST_F(Devices, TheDeviceBlockWritesReadsAndWritesTheSameBytes) {
    TShip* s = ShipWith(2, player, {5, 3});
    TDevice* d = DeviceOfCategory(s, 4);
    auto* shield = static_cast<TShield*>(DeviceOfCategory(s, 2));
    d->Enabled = 0;
    d->Targeted[0] = d->Targeted[64] = d->Targeted[7] = 1;
    d->ActivateEventsEnabled = 1;
    d->Damage = 0.375f;
    d->Condition = 1;
    d->Repairing = 2;
    d->RepairDisabTime = 1.25f;
    d->DisabCounted = 1;
    d->Scanned[3] = 1;
    shield->Integrity = 12.5f;
    shield->Scanned[1] = 1;

    auto write = [&](TDevice* dev, const std::string& name) {
        const std::string path = (dir_.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        dev->WriteState(&f, "\t");
        f.Close();
        return quarn::test::TempDir::Read(path);
    };
    for (TDevice* dev : {d, static_cast<TDevice*>(shield)}) {
        const std::string first = write(dev, "first.txt");
        const char* marker = dev == d ? "\tDisabCounted\r\n" : "\tIntegrity 12.5\r\n";
        ASSERT_NE(first.find(marker), std::string::npos) << first;
        // Read into a fresh device of the same kind on another ship.
        TShip* t = ShipWith(2, player, {dev->Category == 2 ? 3 : 5});
        TDevice* copy = DeviceOfCategory(t, dev->Category);
        const std::string block = first + "END\r\n";
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("block", block.data(), block.size()));
        copy->LoadState(&r);
        EXPECT_EQ(write(copy, "second.txt"), first);
    }
    EXPECT_FALSE(DeviceOfCategory(ShipWith(2, player, {5}), 4)->UDev->Active);
}

TEST_F(Devices, BadDeviceBlocksAreInputErrors) {
    TShip* s = ShipWith(2, player, {5});
    TDevice* d = DeviceOfCategory(s, 4);
    const struct {
        const char* text;
        const char* message;
    } cases[] = {{"\tEnabled 1\r\n\tWobble 3\r\nEND\r\n", "Invalid keyword"},
                 {"\t42\r\nEND\r\n", "Not an identifier"},
                 {"\tTargeted 70 ;\r\nEND\r\n", "."}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                CVReader r;
                r.OpenMemory("bad.sav", c.text, std::strlen(c.text));
                d->LoadState(&r);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.text;
    }
}

// Flag changes: refused or unchanged ones send nothing; a client's request
// goes to the host and changes nothing here.
TEST_F(Devices, FlagChangesSendTheirRecordsOnlyWhenSomethingChanges) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* s = ShipWith(2, player, {5});
    TShip* enemy = ShipWith(2, player == 1 ? 2 : 1, {});
    TDevice* d = DeviceOfCategory(s, 4);
    net.appended.clear();

    d->SetTargetedByRace(3, true, false);
    d->SetTargetedByRace(3, true, false);   // unchanged
    d->SetTargetedByRace(65, true, false);  // no such race
    d->SetRepairPriority(7, false);         // clamped to 3
    d->SetRepairPriority(3, false);         // unchanged
    d->SetScanned(4, true);
    d->SetScanned(4, true);
    d->SetTargetedBy(enemy, true);  // in a session: by the ship's player slot
    enemy->PlayerIndex = 5;
    d->SetTargetedBy(enemy, true);
    EXPECT_EQ(RecordingNet::Ids(net.appended), (std::vector<int>{3070, 3080, 1260, 3070}));
    EXPECT_TRUE(d->Targeted[3]);
    EXPECT_TRUE(d->Targeted[5]);
    EXPECT_TRUE(d->IsTargetedBy(enemy));
    EXPECT_EQ(d->UDev->RepairPriority, 3);
    EXPECT_EQ(net.appended[1].back(), 3);
    EXPECT_EXIT(d->SetScanned(65, true), ::testing::ExitedWithCode(3), "0 <= race && race < 65");

    net.client = true;
    net.host = false;
    net.appended.clear();
    d->SetRepairPriority(1, true);
    d->SetTargetedByRace(9, true, true);
    EXPECT_EQ(d->UDev->RepairPriority, 3);
    EXPECT_FALSE(d->Targeted[9]);
    EXPECT_TRUE(net.appended.empty());
    EXPECT_EQ(RecordingNet::Ids(net.sent), (std::vector<int>{3080, 3070}));
}

TEST_F(Devices, ADeviceMovesToAnotherShip) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* from = ShipWith(2, player, {5, 1});
    TShip* to = ShipWith(2, player, {});
    TDevice* d = DeviceOfCategory(from, 4);
    net.appended.clear();
    d->SetParent(to);
    EXPECT_EQ(d->Ship, to);
    EXPECT_EQ(from->DeviceList.Count, 1);
    EXPECT_EQ(to->DeviceList.First, d);
    EXPECT_EQ(d->UDev->parent, to->uShip);
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{3055});
    const uint16_t unit = UnitNumber(to);
    EXPECT_EQ(net.appended[0][4] | (net.appended[0][5] << 8), unit);
    // Not a ship, or the same one: ignored.
    d->SetParent(to);
    d->SetParent(nullptr);
    EXPECT_EQ(net.appended.size(), 1u);
}

TEST_F(Devices, HostAppliesRequestsOnlyToTheSendersOwnUnits) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* mine = ShipWith(2, player, {5});
    TShip* theirs = ShipWith(2, player, {5});
    mine->PlayerIndex = 1;
    theirs->PlayerIndex = 2;
    const uint16_t myUnit = UnitNumber(DeviceOfCategory(mine, 4));
    const uint16_t theirUnit = UnitNumber(DeviceOfCategory(theirs, 4));
    ASSERT_NE(myUnit, 0);
    ASSERT_NE(myUnit, theirUnit);
    EXPECT_TRUE(RequestUnitBelongsToSender(battle_.get(), myUnit, 1));
    EXPECT_FALSE(RequestUnitBelongsToSender(battle_.get(), theirUnit, 1));
    EXPECT_FALSE(RequestUnitBelongsToSender(battle_.get(), myUnit, -1));
    EXPECT_FALSE(RequestUnitBelongsToSender(battle_.get(), 0, 1));
    EXPECT_FALSE(RequestUnitBelongsToSender(battle_.get(), 0xFFFF, 1));
    mine->PlayerIndex = -1;  // a ship no player controls
    EXPECT_FALSE(RequestUnitBelongsToSender(battle_.get(), myUnit, 1));
}

}  // namespace
