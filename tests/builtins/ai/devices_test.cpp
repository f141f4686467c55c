// Device built-ins and the squadron values: working devices of a type,
// penetration against no defence and against a threshold, switching by
// category, moving a device onto its own ship and onto another one (its
// units, the host's record, the refusals); the squadron lookup by the
// weapon's place in its unit's list, its silent and reported failures.
#include <string>

#include "aibuiltinsfixture.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uuniverse.h"

using namespace aibuiltinstest;

namespace {

class Devices : public AIBuiltins {};

// Places in the universe's DeviceTypes. The script calls below spell the same numbers out as text
// (1, 10 and 3), so a change here has to be made there too.
constexpr int kPulseLaser = 1, kIonBeam = 10, kShieldType = 3;

// Puts a second laser on the ship and breaks the two one after the other: the answer stays 1 while
// either works and falls to 0 with the last.
TEST_F(Devices, HasDevTypeCountsOnlyWorkingDevices) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string o0 = Ref("o0", Own(0));
    // The script answers with the new object's id as a number, which FromID turns back into the
    // object.
    const float second = EvalIn(global_, "installDevice(" + o0 + ", 1)");
    TDevice* added = Vars::FromID(second) ? Vars::FromID(second)->AsTDevice() : nullptr;
    ASSERT_NE(added, nullptr) << "installDevice answers the new device";
    EXPECT_EQ(added->Ship, Own(0));
    // FindDeviceOfType must find the older laser here; if it gave the added one, both conditions
    // below would be set on the same device and the other would still work.
    TDevice* first = Own(0)->FindDeviceOfType(kPulseLaser, false);
    ASSERT_NE(first, added) << "the ship's first laser comes first";
    first->Condition = 2;
    EXPECT_EQ(EvalIn(global_, "hasDevType(" + o0 + ", 1)"), 1) << "the second laser works";
    // Conditions 2 and 1 are both tried, and either one takes a laser out of the count.
    added->Condition = 1;
    EXPECT_EQ(EvalIn(global_, "hasDevType(" + o0 + ", 1)"), 0);
    EXPECT_EQ(EvalIn(global_, "hasDevType(" + o0 + ", 2)"), 0) << "no launcher on a corvette";
    // A valid type that the ship lacks answers 0 without an error box; only a type outside the
    // table, such as 499 or 0 below, is reported.
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(EvalIn(global_, "hasDevType(" + o0 + ", 499)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid device type"));
    EXPECT_EQ(EvalIn(global_, "installDevice(" + o0 + ", 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid device type"));
}

// A beam passes when the defence is at most 0.001, or else when penetration divided by defence
// reaches ShieldLimit. With a limit of 0.5 and a penetration of 2, for example, defences of 8, 4
// and 2 give 0.25, 0.5 and 1: stopped, passed, passed.
TEST_F(Devices, CanPenetrateSkipsTheThresholdWithoutDefence) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string o0 = Ref("o0", Own(0));
    const float limit = universe_->EnergySystem.ShieldLimit;
    const float penetrate = universe_->DeviceTypes[kIonBeam].v.weapon.PenetrateShield;
    // The loop sets ShieldDefense[1] and asks getDefense for substance 1, which only bears on this
    // beam if 1 is its substance.
    ASSERT_EQ(universe_->DeviceTypes[kIonBeam].v.weapon.Substance, 1);
    ASSERT_GT(limit, 0);
    struct Case {
        float penetration, defence;
        float want;
    };
    const Case cases[] = {
        {penetrate, 0, 1},
        {penetrate, 0.001f, 1},
        {penetrate, penetrate / limit * 2, 0},  // half the threshold: stopped
        {penetrate, penetrate / limit, 1},
        {penetrate, penetrate / limit / 2, 1},
        // A beam that penetrates nothing still passes where there is no
        // defence (at most 0.001), and only there.
        {0, 0, 1},
        {0, 0.001f, 1},
        {0, 0.0011f, 0},
        {limit * 0.0005f, 0.001f, 1},  // half the threshold, were it weighed
    };
    for (const Case& c : cases) {
        // The device type is shared by the whole universe, so the test changes it in place and
        // puts the old value back after the loop.
        universe_->DeviceTypes[kIonBeam].v.weapon.PenetrateShield = c.penetration;
        Own(0)->ShieldDefense[1] = c.defence;
        EXPECT_EQ(EvalIn(global_, "canPenetrate(10, " + o0 + ")"), c.want) << c.penetration << " against " << c.defence;
        // Reads the defence back through the script, to show that the case weighed the value just
        // set.
        EXPECT_EQ(EvalIn(global_, "getDefense(" + o0 + ", 1, 0)"), c.defence);
    }
    universe_->DeviceTypes[kIonBeam].v.weapon.PenetrateShield = penetrate;
    EXPECT_TRUE(TakeErrors().empty());
    // Type 3 is the shield: a valid device type, but not a weapon, so the complaint is about the
    // kind and not the range.
    EXPECT_EQ(EvalIn(global_, "canPenetrate(3, " + o0 + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a weapon type"));
    EXPECT_EQ(EvalIn(global_, "getDefense(" + o0 + ", 4, 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid substance"));
}

TEST_F(Devices, SwitchingByCategoryAndMovingOntoTheSameShip) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string o1 = Ref("o1", Own(1));
    // Everything is switched off first, so that whatever is active further down was switched on by
    // the single call for category 4.
    for (int c = 1; c <= 4; ++c) EXPECT_EQ(EvalIn(global_, "activateDevCat(" + o1 + ", " + std::to_string(c) + ", 0)"), 1);
    EXPECT_EQ(EvalIn(global_, "activateDevCat(" + o1 + ", 5, 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid device category"));
    EXPECT_EQ(EvalIn(global_, "activateDevCat(" + o1 + ", 4, 1)"), 1);
    int supports = 0;
    for (TDevice* d = Own(1)->FirstDevice(); d; d = d->Next) {
        // Category 4 of the call stands for all devices whose own category lies outside 1 to 3,
        // not just for those that carry a 4.
        const bool support = d->Category < 1 || d->Category > 3;
        supports += support;
        // Checked in both directions: the support devices run, and those of categories 1 to 3 stay
        // off.
        EXPECT_EQ(d->IsActive(), support) << d->GetName();
    }
    EXPECT_GE(supports, 4) << "a repair bay and three reactors";
    // Answers 1 although there is nothing left to stop; an idle engine is no failure.
    EXPECT_EQ(EvalIn(global_, "deactivateEngine(" + o1 + ")"), 1) << "no running engine";

    TDevice* shield = Own(1)->FindDeviceOfType(kShieldType, false);
    ASSERT_NE(shield, nullptr);
    const std::string s = Ref("shield", shield);
    // The list is counted before and after the move, because a device linked in twice or dropped
    // would still name the right ship.
    int before = 0;
    for (TDevice* d = Own(1)->FirstDevice(); d; d = d->Next) ++before;
    EXPECT_EQ(EvalIn(global_, "transferDevice(" + s + ", " + o1 + ")"), 1);
    int after = 0;
    for (TDevice* d = Own(1)->FirstDevice(); d; d = d->Next) ++after;
    EXPECT_EQ(after, before);
    EXPECT_EQ(shield->Ship, Own(1));
    EXPECT_EQ(EvalIn(global_, "inSet(" + s + ", 150)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid device set"));
    EXPECT_EQ(EvalIn(global_, "activateShieldComp(" + s + ", 6, 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid shield component"));
    // The shield is a proper device on a proper ship; the squadron call refuses it only because it
    // is no weapon.
    EXPECT_EQ(EvalIn(global_, "transferSquadron(" + s + ", " + o1 + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a weapon"));
    EXPECT_EQ(EvalIn(global_, "enableDevice(" + s + ", 0)"), 1);
    EXPECT_FALSE(shield->Enabled);
}

// Moving a device between two ships: it joins the new ship's device list
// (and its campaign ship), keeps its units up to the full count it has on
// the new ship, and a host tells the clients (3055 with the new ship's
// unit). Whatever is refused changes nothing.
TEST_F(Devices, TransferMovesTheDeviceAndKeepsItsUnitsUpToTheNewShipsFullCount) {
    ASSERT_NE(BuildBattle(), nullptr);
    TDevice* laser = Own(1)->FindDeviceOfType(kPulseLaser, false);
    ASSERT_NE(laser, nullptr);
    // The two-way move depends on the ships having different full counts, 13 here against 10 on
    // the corvette.
    ASSERT_EQ(laser->UDev->FullCount, 13) << "a frigate carries a quarter more";
    const std::string d = Ref("laser", laser);
    shiptest::RecordingNet net;
    // Takes the place of the network link, so that records meant for the clients are collected in
    // net.appended. It is a local object, so the link is cleared again after the loop.
    SetTNetLink(&net);
    struct Case {
        TShip* to;
        int32_t units, after, full;
    } cases[] = {
        {Own(2), 13, 10, 10},  // onto a corvette: cut to its full count
        {Own(1), 10, 10, 13},  // back: not raised
    };
    // The count after a move is the smaller of the units carried and the new full count: min(13,
    // 10) = 10 on the way out and min(10, 13) = 10 on the way back. The second case moves the
    // laser on from where the first one left it, so the order matters.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to->GetName());
        laser->UDev->Count = c.units;
        // Emptied for each move, so that the check below finds exactly one record per transfer.
        net.appended.clear();
        EXPECT_EQ(EvalIn(global_, "transferDevice(" + d + ", " + Ref("to", c.to) + ")"), 1);
        EXPECT_EQ(laser->Ship, c.to);
        EXPECT_EQ(c.to->FindDeviceOfType(kPulseLaser, false), laser);
        // The device is held in two places, by the battle ship and by its campaign record; both
        // have to follow the move.
        EXPECT_EQ(laser->UDev->parent, c.to->uShip);
        EXPECT_EQ(laser->UDev->FullCount, c.full);
        EXPECT_EQ(laser->UDev->Count, c.after);
        ASSERT_EQ(shiptest::RecordingNet::Ids(net.appended), std::vector<int>{3055});
        const std::vector<uint8_t>& r = net.appended[0];
        ASSERT_EQ(r.size(), 6u);
        // Unit numbers are stored low byte first, so the bytes 0x34 0x12 read as 0x1234: the
        // device at offset 2, its new ship at offset 4.
        EXPECT_EQ(r[2] | r[3] << 8, UnitNumber(laser));
        EXPECT_EQ(r[4] | r[5] << 8, UnitNumber(c.to));
    }
    SetTNetLink(nullptr);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Own(0)->FindDeviceOfType(kPulseLaser, false)->Ship, Own(0)) << "the other laser stays";

    // Refusals: not a device, not a ship, a ship that is gone, no slot.
    TDevice* shield = Own(0)->FindDeviceOfType(kShieldType, false);
    // e2 is stored while the ship still exists, so that the variable keeps the id of a ship that
    // is gone by the time of the refusals.
    const std::string sh = Ref("shield", shield), o2 = Ref("o2", Own(2)), e2 = Ref("e2", Enemy(2));
    EXPECT_EQ(EvalIn(global_, "deleteShip(" + e2 + ")"), 1);
    // Carries out the deletion that the script call has only put off; the ship has to be really
    // gone for the third refusal.
    scene_->RunDeferredDeletes();
    struct Refusal {
        std::string call, error;
    } refusals[] = {
        {"transferDevice(" + o2 + ", " + o2 + ")", "Parameter 1: Not a device"},
        {"transferDevice(" + sh + ", " + d + ")", "Parameter 2: Not a ship"},
        {"transferDevice(" + sh + ", " + e2 + ")", "Parameter 2: Not a ship"},
        {"transferDevice(" + sh + ", " + o2 + ")", "Parameter 2: No suitable slot"},  // its screen slot is taken
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.call);
        EXPECT_EQ(EvalIn(global_, r.call), 0);
        EXPECT_TRUE(OneErrorSaying(r.error));
        // After each refusal both links must still lead to the old ship, so a transfer has to
        // check everything before it unhooks the device.
        EXPECT_EQ(shield->Ship, Own(0));
        EXPECT_EQ(shield->UDev->parent, Own(0)->uShip);
    }
}

class Squadrons : public AIBuiltins {};

// Fills the unit's own tables with values that are all different and reads each one back by
// script, so a built-in that takes the wrong field or the wrong index shows up at once.
TEST_F(Squadrons, EachValueComesFromTheWeaponsPlaceInItsUnitsList) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    Cycle();
    TAIUnit* u = UnitOf(kOwn, Own(1));
    ASSERT_GE(u->WeaponCount, 2);
    int laser = -1;
    for (int i = 0; i < u->WeaponCount; ++i)
        if (!u->Weapons[i]->IsCraftLauncher()) laser = i;
    ASSERT_GE(laser, 0);
    // U variables live in the global pool, yet the calls below are evaluated in the ship's pool,
    // which makes that ship the acting one. The call texts name U:w, U:l and U:e0 literally and
    // need these three names.
    const std::string e0 = Ref("e0", Enemy(0)), w = Ref("w", u->Weapons[0]), l = Ref("l", u->Weapons[laser]);
    // The launcher-less weapon's records are all zero.
    for (const char* call : {"swVelocity(U:l)", "swAmmo(U:l)", "swHPmax(U:l)", "swTravelTime(U:l, U:e0)",
                             "swGain(U:l, U:e0, 2)", "swAttackable(U:l, U:e0)"})
        EXPECT_EQ(EvalIn(Own(1), call), 0) << call;
    // The per-target tables are indexed by the target's slot in its unit list.
    const int t = Enemy(0)->UnitSlot;
    // L and S are references into the unit, so these assignments change what the script reads.
    // Both records are reset first, to drop what the battle cycle left in them.
    AILauncher& L = u->Launchers[0];
    L = AILauncher{};
    L.Speed = 11, L.FullHull = 12, L.HullLeft = 13, L.Ammo = 14, L.IdealStay = 15, L.EffectiveStay = 16;
    AILaunchTarget& S = u->LaunchTargets[0][t];
    S = AILaunchTarget{};
    S.TravelTime = 21, S.TravelLoss = 22, S.ReturnLoss = 23, S.StayLoss = 24, S.MaxStay = 25;
    // The script counts purposes from 1 and the tables from 0: purpose 2 of swGain reads Gain[1],
    // which is 31, and purpose 1 of swLoss reads Loss[0], which is 33.
    S.Gain[1] = 31, S.HitDamage[2] = 32, S.Loss[0] = 33, S.Allowed = true;
    // For weaponDamage the range is used as it stands and only the purpose is shifted: range 3 and
    // purpose 2 read [3][1].
    u->Gain[0][t][3][1] = 4;
    // The table holds gain per energy period and weaponDamage answers per unit of time, hence the
    // expected 4 / step.
    const float step = universe_->EnergySystem.Period;
    struct Case {
        std::string call;
        float want;
    };
    const Case cases[] = {
        {"swVelocity(U:w)", 11},
        {"swHPmax(U:w)", 12},
        {"swHPrecent(U:w)", 13},
        {"swAmmo(U:w)", 14},
        {"swIdealStayDur(U:w)", 15},
        {"swEffStayDur(U:w)", 16},
        {"swTravelTime(U:w, U:e0)", 21},
        {"swTravelLoss(U:w, U:e0)", 22},
        {"swReturnLoss(U:w, U:e0)", 23},
        {"swStayingLoss(U:w, U:e0)", 24},
        {"swMaxStayDur(U:w, U:e0)", 25},
        {"swGain(U:w, U:e0, 2)", 31},
        {"swMGain(U:w, U:e0, 3)", 32},
        {"swLoss(U:w, U:e0, 1)", 33},
        {"swAttackable(U:w, U:e0)", 1},
        {"weaponDamage(U:w, U:e0, 3, 2)", 4 / step},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(EvalIn(Own(1), c.call), c.want) << c.call;
    EXPECT_TRUE(TakeErrors().empty());
    // Only the flag changes and the other numbers stay, so the answer comes from Allowed and not
    // from a gain above zero.
    S.Allowed = false;
    EXPECT_EQ(EvalIn(Own(1), "swAttackable(U:w, U:e0)"), 0);
}

// Wrong arguments open an error box, while a lookup that merely finds no record answers a quiet 0.
// The difference matters to scripts, which may ask about such targets in normal play.
TEST_F(Squadrons, FailuresAreReportedOrSilentAsTheLookupFindsThem) {
    ASSERT_NE(BuildBattle(), nullptr);
    DetectAll();
    Cycle();
    TAIUnit* u = UnitOf(kOwn, Own(1));
    const std::string e0 = Ref("e0", Enemy(0)), w = Ref("w", u->Weapons[0]);
    struct Case {
        const char* call;
        const char* error;  // "" silent
    };
    // Range 1 is refused while range 2 gets as far as the check of the purpose, so ranges start at
    // 2 here and purposes run from 1 to 3.
    const Case cases[] = {
        {"swGain(U:w, U:e0, 4)", "Parameter 3: Invalid purpose"},
        {"swLoss(U:w, U:e0, 0)", "Parameter 3: Invalid purpose"},
        {"weaponDamage(U:w, U:e0, 1, 1)", "Parameter 3: Invalid range"},
        {"weaponDamage(U:w, U:e0, 2, 4)", "Parameter 4: Invalid purpose"},
        {"swVelocity(U:e0)", "Parameter 1: Not a weapon"},
        {"swTravelTime(U:w, 3)", "Parameter 2: Not a ship"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EvalIn(Own(1), c.call), 0) << c.call;
        EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
    }
    // A target no race steers, and a weapon its unit does not list: silent.
    u->LaunchTargets[0][Enemy(2)->UnitSlot].TravelTime = 9;
    // The 9 planted above is still in the table, so a 0 can only come from the lookup giving up on
    // a target without a decision maker.
    Unsteer(Enemy(2));
    EXPECT_EQ(EvalIn(Own(1), "swTravelTime(U:w, " + Ref("e2", Enemy(2)) + ")"), 0);
    // The laser joins the ship, but no cycle runs afterwards, so the unit's weapon list does not
    // know it yet.
    const float added = EvalIn(global_, "installDevice(" + Ref("o1", Own(1)) + ", 1)");
    ASSERT_NE(Vars::FromID(added), nullptr);
    global_->SetVar("new", added);
    // A search that runs off the end of the list would stop at index WeaponCount; the 5 placed
    // there would then be the answer instead of 0.
    u->Launchers[u->WeaponCount].Speed = 5;  // the record past the list
    EXPECT_EQ(EvalIn(Own(1), "swVelocity(U:new)"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    // A weapon on a ship that no unit steers.
    Unsteer(Own(2));
    // Here the weapon's owner has no decision maker, unlike the unlisted laser above, whose ship
    // is still steered; this case is reported and not silent.
    TDevice* beam = Own(2)->FindDeviceOfType(kIonBeam, false);
    ASSERT_NE(beam, nullptr);
    EXPECT_EQ(EvalIn(Own(1), "swVelocity(" + Ref("beam", beam) + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Weapons owner is not an AI unit"));
}

}  // namespace
