// Weapons in duels between two demo corvettes (seed fixed): salvo sizes,
// beam range, ammunition, detection of the target, charging without a
// charge rate; the TWEAPON block; the host's check of client requests.
#include <cmath>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "weaponfixture.h"

using namespace weapontest;
using shiptest::RecordingNet;

namespace {

using WeaponDuel = WeaponFixture;

// GroupFire shots leave per salvo while ammunition lasts.
TEST_F(WeaponDuel, GroupFireSetsTheSalvoWhileAmmunitionLasts) {
    const struct {
        int groupFire, count;
        int shots;
    } cases[] = {{0, 5, 1}, {1, 5, 1}, {3, 2, 2}, {3, 5, 3}, {2, 0, 0}};
    float x = 0;
    for (const auto& c : cases) {
        Type().v.weapon.GroupFire = c.groupFire;
        x += 5000;  // each duel apart from the others' lines of fire
        TShip* a = ShipAt(kOwn, {x, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {x, 0, 1000});
        TWeapon* w = Armed(a, b);
        w->SetAmmo(uint32_t(c.count));
        w->Fire();
        EXPECT_EQ(w->Shots.Count, c.shots) << "GroupFire " << c.groupFire << " Count " << c.count;
        EXPECT_EQ(int(w->Ammo()), std::max(0, c.count - c.shots));
        if (c.shots > 0) {
            EXPECT_EQ(w->EnergyStored, 0.0f) << "a salvo spends the charge";
        }
    }
}

// A beam reaches its Travel value and no farther; a refused shot costs
// neither energy nor ammunition.
TEST_F(WeaponDuel, ABeamPastItsRangeIsNeverSetUp) {
    SetPhases({0, 0, 0, 0}, {TRAVEL_BEAM, 800, 0, 0}, {END_HIT, 0, 0, 0});
    for (float distance : {700.0f, 900.0f}) {
        TShip* a = ShipAt(kOwn, {distance * 10, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {distance * 10, 0, distance});
        TWeapon* w = Armed(a, b);
        w->SetAmmo(4);
        const float hull = b->HullPoints();
        w->Fire();
        if (distance < 800) {
            EXPECT_EQ(w->Ammo(), 3u);
            EXPECT_EQ(w->EnergyStored, 0.0f);
            EXPECT_EQ(b->TargetedCount, 1) << "the beam was set up";
        } else {
            EXPECT_EQ(w->Shots.Count, 0);
            EXPECT_EQ(w->Ammo(), 4u);
            EXPECT_EQ(w->EnergyStored, 10.0f);
            EXPECT_EQ(b->TargetedCount, 0);
            EXPECT_EQ(b->HullPoints(), hull);
        }
    }
}

// With the unlimited-ammunition switch a shot never leaves the count at 0:
// refilled to MaxCount, or by what it took when MaxCount is 0.
TEST_F(WeaponDuel, UnlimitedAmmunitionNeverLeavesTheCountAtZero) {
    WeaponSwitches().UnlimitedAmmo = true;
    for (int maxCount : {0, 6}) {
        Type().v.weapon.MaxCount = maxCount;
        const float x = 5000.0f * float(maxCount + 1);
        TShip* a = ShipAt(kOwn, {x, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {x, 0, 1000});
        TWeapon* w = Armed(a, b);
        w->SetAmmo(1);
        for (int salvo = 0; salvo < 3; ++salvo) {
            w->EnergyStored = 10;
            w->Fire();
            EXPECT_EQ(int(w->Ammo()), maxCount ? maxCount : 1) << "MaxCount " << maxCount;
        }
        EXPECT_EQ(w->Shots.Count, 3);
    }
    WeaponSwitches().UnlimitedAmmo = false;
    TShip* a = ShipAt(kOwn, {-5000, 0, 0}, {1});
    TWeapon* w = Armed(a, ShipAt(kEnemy, {-5000, 0, 1000}));
    w->SetAmmo(1);
    w->Fire();
    EXPECT_EQ(w->Ammo(), 0u) << "without the switch the last round is gone";
}

// The weapon keeps a target of another race that its race has not
// detected, but the tick never fires at it; once detected it does.
TEST_F(WeaponDuel, AnUndetectedTargetIsKeptButNeverFiredAt) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TWeapon* w = Armed(a, b);
    w->SetAmmo(5);
    b->Detected[kOwn] = 0;
    for (int i = 0; i < 10; ++i) {
        w->EnergyStored = 10;
        w->WeaponTick(0.1f);
    }
    EXPECT_EQ(w->Shots.Count, 0);
    EXPECT_EQ(w->TargetObj, b) << "Target keeps the ship";
    EXPECT_EQ(w->EffTarget, nullptr);
    EXPECT_EQ(w->Ammo(), 5u);
    b->Detected[kOwn] = 1;
    w->WeaponTick(0.1f);
    EXPECT_EQ(w->Shots.Count, 1);
    EXPECT_EQ(w->EffTarget, b);
}

// Switched off, a fighting weapon refuses a target; the same target twice
// sends one record; a client's request only goes to the host.
TEST_F(WeaponDuel, TargetsAndTheirRecords) {
    RecordingNet net;
    SetTNetLink(&net);
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TWeapon* w = WeaponOf(a);
    w->SetActive(false, false);
    net.appended.clear();
    w->SetTarget(b, false);
    EXPECT_EQ(w->TargetObj, nullptr);
    EXPECT_TRUE(net.appended.empty());
    w->SetActive(true, false);
    net.appended.clear();
    w->SetTarget(b, false);
    w->SetTarget(b, false);
    ASSERT_EQ(RecordingNet::Ids(net.appended), std::vector<int>{3090});
    const std::vector<uint8_t>& r = net.appended[0];
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[2] | (r[3] << 8), UnitNumber(w));
    EXPECT_EQ(r[4] | (r[5] << 8), UnitNumber(b));

    net.client = true;
    net.host = false;
    net.appended.clear();
    w->SetTarget(nullptr, true);
    EXPECT_EQ(w->TargetObj, b) << "a client's request changes nothing here";
    EXPECT_EQ(RecordingNet::Ids(net.sent), std::vector<int>{3090});
    EXPECT_TRUE(net.appended.empty());
}

// Crisis or Blinder clear ContFire: the weapon switches itself off after
// each salvo until a script sets "contfire".
TEST_F(WeaponDuel, CrisisAndBlinderWeaponsSwitchOffAfterEachSalvo) {
    const struct {
        float crisis, blinder;
        bool staysOn;
    } cases[] = {{0, 0, true}, {0.1f, 0, false}, {0, 2, false}};
    float x = 0;
    for (const auto& c : cases) {
        Type().Crisis = c.crisis;
        Type().v.weapon.Blinder = c.blinder;
        x += 5000;
        TShip* a = ShipAt(kOwn, {x, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {x, 0, 1000});
        TWeapon* w = Armed(a, b);
        EXPECT_EQ(w->ContFire, c.staysOn);
        w->Fire();
        EXPECT_EQ(w->IsActive(), c.staysOn) << "crisis " << c.crisis << " blinder " << c.blinder;
        if (c.staysOn) continue;
        float one = 1;
        w->SetVar("contfire", one);
        Armed(a, b)->Fire();
        EXPECT_TRUE(w->IsActive()) << "the script's contfire keeps it on";
    }
}

// Squadron orders: Home and Patrol drop the target; an order given during
// a transfer waits for its end; a client's order is only sent.
TEST_F(WeaponDuel, SquadronOrders) {
    RecordingNet net;
    SetTNetLink(&net);
    // Device type 1 as a fighter squadron of corvettes (class 1).
    SetPhases({START_CRAFT, 0, 0, 0}, {TRAVEL_CRAFT, 0, 1, 0}, {END_FIGHTER, 0, 0, 0});
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TShip* carrier = ShipAt(kOwn, {500, 0, 0});
    b->Detected[kOwn] = 1;
    TWeapon* w = WeaponOf(a);
    ASSERT_TRUE(w->IsSquadron());
    EXPECT_EQ(w->SquadronIndex, 1);
    net.appended.clear();
    w->SetMode(Squad_Close, b, false);
    EXPECT_EQ(w->TargetObj, b);
    EXPECT_STREQ(w->PlayerCommand, "Squad_Close");
    for (uint32_t code : {Squad_Patrol, Squad_Home}) {
        w->SetMode(Squad_Close, b, false);
        w->SetMode(code, b, false);
        EXPECT_EQ(w->Mode, code);
        EXPECT_EQ(w->TargetObj, nullptr) << "order " << code << " keeps no target";
    }
    const size_t records = net.appended.size();
    w->SetMode(Squad_Home, b, false);
    EXPECT_EQ(net.appended.size(), records) << "the same order again sends nothing";
    const std::vector<uint8_t> last = net.appended.back();
    ASSERT_EQ(last.size(), 7u);
    EXPECT_EQ(last[0] | (last[1] << 8), 3100);
    EXPECT_EQ(last[4], Squad_Home);

    // A transfer: the order given meanwhile is applied when it ends.
    w->SetAmmo(0);
    w->TransferTo(carrier, false);
    EXPECT_EQ(w->TransferringTo, carrier);
    EXPECT_EQ(w->Mode, Squad_Close) << "the squadron closes on its new carrier";
    w->SetMode(Squad_Guard, b, false);
    EXPECT_EQ(w->tfMode, Squad_Guard);
    w->WeaponTick(0.1f);
    EXPECT_EQ(w->TransferringTo, nullptr);
    EXPECT_EQ(w->Ship, carrier);
    EXPECT_EQ(w->Mode, Squad_Guard);
    EXPECT_EQ(w->TargetObj, b);

    net.host = false;
    net.client = true;
    net.sent.clear();
    w->SetMode(Squad_Attack, a, true);
    EXPECT_EQ(w->Mode, Squad_Guard) << "a client's order changes nothing here";
    EXPECT_EQ(RecordingNet::Ids(net.sent), std::vector<int>{3100});
}

// A target ship that goes: weapons aiming at it (a flak weapon keeps
// firing state, others switch off) and shots flying at it forget it; the
// shots end at their next tick.
TEST_F(WeaponDuel, ATargetThatGoesIsForgottenByWeaponsAndShots) {
    for (bool flak : {false, true}) {
        Type().v.weapon.Purpose[5] = flak;
        const float x = flak ? 5000.0f : 0.0f;
        TShip* a = ShipAt(kOwn, {x, 0, 0}, {1});
        TShip* b = ShipAt(kEnemy, {x, 0, 1000});
        TWeapon* w = Armed(a, b);
        w->Fire();
        ASSERT_EQ(w->Shots.Count, 1);
        w->EffTarget = b;
        delete b;
        EXPECT_EQ(w->EffTarget, nullptr);
        w->WeaponTick(0.1f);
        EXPECT_EQ(w->TargetObj, nullptr) << (flak ? "flak" : "fighting");
        EXPECT_EQ(w->TargetShip(), nullptr);
        Fly(w, 0.1f);
        EXPECT_EQ(w->Shots.Count, 0);
    }
}

// Charge 0 (and a bad amount) give no division by zero and no NaN: the
// recharge time is 0, the turret speed finite, charging capped.
TEST_F(WeaponDuel, ChargeZeroGivesNoNaN) {
    Type().v.weapon.Charge = 0;
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TWeapon* w = WeaponOf(a);
    EXPECT_EQ(w->RechargeTime(), 0.0f);
    EXPECT_TRUE(std::isfinite(TCannon::TurnSpeedFor(w->RechargeTime())));
    w->EnergyStored = 0;
    EXPECT_EQ(w->AddEnergy(std::nanf("")), 0.0f);
    EXPECT_EQ(w->AddEnergy(INFINITY), 0.0f);
    EXPECT_EQ(w->AddEnergy(4), 4.0f);
    EXPECT_EQ(w->AddEnergy(9), 6.0f) << "the excess above EnergyIn is not taken";
    EXPECT_EQ(w->EnergyStored, 10.0f);
    EXPECT_FALSE(std::isnan(w->EnergyStored));
}

// ---------------------------------------------------------------- TWEAPON

class WeaponState : public WeaponFixture {
protected:
    std::string Write(TWeapon* w, const std::string& name) {
        const std::string path = (dir_.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        w->WriteState(&f, "\t");
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
};

TEST_F(WeaponState, WrittenReadAndWrittenAgainIsByteIdentical) {
    TShip* a = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* b = ShipAt(kEnemy, {0, 0, 1000});
    TWeapon* w = Armed(a, b);
    w->ContFire = false;
    w->DeactOnFire = true;
    w->FiredEvent = true;
    w->EnergyStored = 3.25f;
    w->Mode = Squad_Close;
    w->PlayerCommand = SquadOrderName(Squad_Close);
    w->Suspend = 0.5f;
    w->PrecisionSet = true;
    w->Precision = 0.75f;
    w->TransferringTo = b;
    w->tfMode = Squad_Guard;
    w->tfTarget = a;
    const std::string first = Write(w, "first.txt");
    for (const char* line : {"\tContFire 0\r\n", "\tPlayerCommand \"Squad_Close\"\r\n", "\tPrecision 0.75\r\n",
                             "\ttfMode 3\r\n", "\tEnergyStored 3.25\r\n"})
        EXPECT_NE(first.find(line), std::string::npos) << line << "\n" << first;

    TWeapon* copy = WeaponOf(ShipAt(kOwn, {0, 0, 500}, {1}));
    const std::string block = first + "END\r\n";
    CVReader r;
    ASSERT_TRUE(r.OpenMemory("block", block.data(), block.size()));
    copy->LoadState(&r);
    EXPECT_EQ(copy->TargetObj, b);
    EXPECT_EQ(copy->TransferringTo, b);
    EXPECT_EQ(Write(copy, "second.txt"), first);
}

TEST_F(WeaponState, AnUnknownPlayerCommandIsAnInputError) {
    TWeapon* w = WeaponOf(ShipAt(kOwn, {0, 0, 0}, {1}));
    const struct {
        const char* text;
        const char* message;
    } cases[] = {{"\tMode 2\r\n\tPlayerCommand \"Squad_Dance\"\r\nEND\r\n", "Line: 2.*Player command not found"},
                 {"\tPlayerCommand 7\r\nEND\r\n", "Not a string"},
                 {"\tPlayerCommand", "Unexpected end of file"}};
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                CVReader r;
                r.OpenMemory("bad.sav", c.text, std::strlen(c.text));
                w->LoadState(&r);
            },
            ::testing::ExitedWithCode(3), c.message)
            << c.text;
    }
}

// ---------------------------------------------------------------- requests

// The host applies a weapon request only to the sender's own weapon, only
// with the record's exact length, an order the weapon allows and units
// that exist; anything else is dropped.
TEST_F(WeaponDuel, TheHostChecksWeaponRequests) {
    TShip* mine = ShipAt(kOwn, {0, 0, 0}, {1});
    TShip* theirs = ShipAt(kEnemy, {0, 0, 1000}, {1});
    mine->PlayerIndex = 1;
    theirs->PlayerIndex = 2;
    TWeapon* w = WeaponOf(mine);
    TWeapon* other = WeaponOf(theirs);
    auto target = [](TWeapon* weapon, Vars* t) {
        TRecord r(3090);
        r.U16(UnitNumber(weapon)).U16(t ? UnitNumber(t) : 0);
        return r.Bytes();
    };
    auto mode = [](TWeapon* weapon, uint32_t code) {
        TRecord r(3100);
        r.U16(UnitNumber(weapon)).U8(code).U16(0);
        return r.Bytes();
    };
    std::vector<uint8_t> shortRecord = target(w, theirs);
    shortRecord.pop_back();
    const struct {
        std::vector<uint8_t> record;
        bool accepted;
        const char* what;
    } cases[] = {
        {target(w, theirs), true, "own weapon, existing target"},
        {target(w, nullptr), true, "own weapon, no target"},
        {target(other, mine), false, "another player's weapon"},
        {shortRecord, false, "a byte short"},
        {[&] { TRecord r(3090); r.U16(UnitNumber(w)).U16(0xFFFF); return r.Bytes(); }(), false, "unknown target"},
        {mode(w, 200), false, "order code out of range"},
        {mode(w, 2), false, "an order to a weapon that is no squadron"},
        {[&] { TRecord r(3056); r.U16(UnitNumber(w)).U16(UnitNumber(theirs)); return r.Bytes(); }(), false,
         "a transfer to another player's ship"},
        {{0x10, 0x27, 1, 0}, false, "not a weapon request"},
    };
    for (const auto& c : cases) {
        const bool ok = CheckWeaponRequest(battle_.get(), c.record.data(), c.record.size(), 1) != nullptr;
        EXPECT_EQ(ok, c.accepted) << c.what;
    }
    w->SetActive(true, false);
    const auto rec = target(w, theirs);
    EXPECT_TRUE(ApplyWeaponRequest(battle_.get(), rec.data(), rec.size(), 1));
    EXPECT_EQ(w->TargetObj, theirs);
    EXPECT_FALSE(ApplyWeaponRequest(battle_.get(), rec.data(), rec.size(), 2)) << "slot 2 does not own it";
}

// A slot of more mounts than the turret table holds keeps 8 turrets and
// says so once in the log.
TEST_F(WeaponDuel, ASlotOfNineMountsKeepsEightTurrets) {
    std::snprintf(Type().Mesh, sizeof Type().Mesh, "devices\\pulselaser");
    TShip* a = ShipAt(kOwn, {0, 0, 0});
    const int phys = a->uShip->Class->PhysSlots[1];
    ASSERT_GT(phys, 0);
    TDeviceSlot& slot = a->DeviceSlots[phys];
    ASSERT_GT(slot.NumPlaces, 0);
    for (int i = slot.NumPlaces; i < 8; ++i) slot.Places[i] = slot.Places[0];
    slot.NumPlaces = 9;  // one more than the table holds
    TDevice* d = a->InstallDevice(1, 1);
    ASSERT_NE(d, nullptr);
    TWeapon* w = d->AsTWeapon();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->Cannons.Count, 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(w->CannonTable[i], nullptr);
        EXPECT_EQ(w->CannonTable[i]->Index, i + 1);
    }
    const std::string log = Log();
    const std::string line = "slot has 9 mounts, keeping 8 turrets";
    const size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << "logged once";
}

}  // namespace
