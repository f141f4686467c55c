// The weapon, device, gate and effect built-ins on a real battle: reloading
// and aiming a weapon, its precision, device focus and scan marks with the
// host's records byte for byte, gates opened and closed in pairs, and the
// area explosion's reach, with the refusals of bad arguments.
#include <cmath>
#include <string>
#include <vector>

#include "battlefixture.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"

using namespace battletest;

namespace {

// The ship a_ carries the weapon under test and b_ is its target. The strings sa_, sb_ and sw_ are
// script texts to splice into a line for Eval. The recording link net_ stays detached until a test
// passes it to SetTNetLink.
class Weapons : public BattleBuiltins {
protected:
    // Order matters: the ships and the device are made in the campaign first, Build then makes the
    // battle, and the battle ships can be looked up only after that. A fatal failure in the base
    // SetUp returns from that function alone, hence the test for it here.
    void SetUp() override {
        BattleBuiltins::SetUp();
        if (HasFatalFailure()) return;
        UShip* own = ShipAt(1, 1, "Own");
        UShip* enemy = ShipAt(1, 2, "Enemy");
        ASSERT_NE(own->InstallDevice(1, 0), nullptr);
        Build();
        a_ = BattleShipOf(own);
        b_ = BattleShipOf(enemy);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        // Keeps the first device that is a weapon; the loop runs on, but later weapons are passed
        // over.
        for (TDevice* d = a_->FirstDevice(); d; d = d->Next)
            if (!weapon_) weapon_ = d->AsTWeapon();
        ASSERT_NE(weapon_, nullptr);
        ASSERT_NE(weapon_->UDev, nullptr);
        sa_ = Ref("a", a_);
        sb_ = Ref("b", b_);
        sw_ = Ref("w", weapon_);
    }
    void TearDown() override {
        // The link is a member of this fixture, so the global pointer must be cleared before the
        // object goes, or the next test would append to a dead one.
        SetTNetLink(nullptr);
        BattleBuiltins::TearDown();
    }
    // Picks out the appended records whose first two bytes, low byte first, give the id: 3090 is
    // 0x0C12, so its records begin 0x12, 0x0C. Records too short to hold an id are passed over.
    std::vector<std::vector<uint8_t>> Records(int id) const {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : net_.appended)
            if (r.size() >= 2 && (r[0] | r[1] << 8) == id) out.push_back(r);
        return out;
    }
    // Builds an expected record: 16-bit values low byte first, then the tail bytes as they are.
    // Bytes({3100, 5}, {2}) gives 1C 0C 05 00 02.
    static std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> u16s, std::initializer_list<uint8_t> tail) {
        std::vector<uint8_t> v;
        for (uint32_t x : u16s) v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)});
        v.insert(v.end(), tail);
        return v;
    }
    shiptest::RecordingNet net_;
    TShip* a_ = nullptr;
    TShip* b_ = nullptr;
    TWeapon* weapon_ = nullptr;
    std::string sa_, sb_, sw_;
};

TEST_F(Weapons, LoadingFillsEmptiesAndStaysWithinTheMaximum) {
    UDevice* u = weapon_->UDev;
    u->FullCount = 10;
    // An amount of 0 fills the weapon up to FullCount. Other amounts are truncated toward zero,
    // added, and the sum held between 0 and 10: 5 with -2.9 gives 5 - 2 = 3, where rounding down
    // would give 2, and 9 with 1000000 stops at 10.
    struct Case {
        int32_t count;
        const char* amount;
        int32_t expected;
    } cases[] = {
        {4, "0", 10}, {4, "-1000", 0}, {10, "3", 10}, {0, "3", 3}, {5, "-2.9", 3}, {9, "1000000", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        u->Count = c.count;
        EXPECT_EQ(Eval("loadWeapon(" + sw_ + ", " + c.amount + ")"), 1);
        EXPECT_EQ(u->Count, c.expected);
    }
    EXPECT_EQ(Eval("loadWeapon(" + sa_ + ", 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a weapon"));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Weapons, AimingSwitchesOnAndNoTargetSwitchesOffWithTheHostsRecords) {
    weapon_->UDev->Count = 5;
    // Attached after the battle is built, so that net_ holds just what the calls below append.
    SetTNetLink(&net_);
    EXPECT_EQ(Eval("targetWeapon(" + sw_ + ", " + sb_ + ")"), 1);
    EXPECT_TRUE(weapon_->IsActive());
    EXPECT_EQ(weapon_->TargetObj, b_);
    ASSERT_EQ(Records(3090).size(), 1u);
    EXPECT_EQ(Records(3090)[0], Bytes({3090, UnitNumber(weapon_), UnitNumber(b_)}, {}));
    // A weapon is a living object but no valid target. The call is refused and the earlier target
    // must survive it.
    EXPECT_EQ(Eval("targetWeapon(" + sw_ + ", " + sw_ + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Ship or gate expected"));
    EXPECT_EQ(weapon_->TargetObj, b_);
    EXPECT_EQ(Eval("targetWeapon(" + sw_ + ", 0)"), 1);
    EXPECT_FALSE(weapon_->IsActive());
    EXPECT_EQ(weapon_->TargetObj, nullptr);
    EXPECT_FLOAT_EQ(weapon_->EnergyStored, 0);

    net_.appended.clear();
    EXPECT_EQ(Eval("weaponMode(" + sw_ + ", 2.7, " + sb_ + ")"), 1);
    EXPECT_EQ(weapon_->Mode, 2u);
    ASSERT_EQ(Records(3100).size(), 1u);
    // The target's number is split by hand because it follows the one-byte mode, and Bytes puts
    // its 16-bit values ahead of the tail. The mode 2.7 arrives as 2.
    EXPECT_EQ(Records(3100)[0], Bytes({3100, UnitNumber(weapon_)}, {2, uint8_t(UnitNumber(b_)), uint8_t(UnitNumber(b_) >> 8)}));
    // Unlike the weapon given as a target above, 12345 names no object at all, so it counts as
    // switching the target off.
    EXPECT_EQ(Eval("weaponMode(" + sw_ + ", 0, 12345)"), 1) << "no object is no target, not an error";
    EXPECT_EQ(weapon_->TargetObj, nullptr);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Weapons, PrecisionOverridesUntilANegativeValueAndFiredEventsAreAskedFor) {
    // Zero is a real override, which is why PrecisionSet and not the value tells whether one is in
    // force. The argument is a percentage: 75 is stored as 0.75.
    EXPECT_EQ(Eval("setPrecision(" + sw_ + ", 0)"), 1);
    EXPECT_TRUE(weapon_->PrecisionSet);
    EXPECT_FLOAT_EQ(weapon_->Precision, 0);
    EXPECT_EQ(Eval("setPrecision(" + sw_ + ", 75)"), 1);
    EXPECT_FLOAT_EQ(weapon_->Precision, 0.75f);
    EXPECT_EQ(Eval("setPrecision(" + sw_ + ", -1)"), 1);
    EXPECT_FALSE(weapon_->PrecisionSet);
    EXPECT_EQ(Eval("requestFiredEvent(" + sw_ + ", 2)"), 1);
    EXPECT_TRUE(weapon_->FiredEvent);
    EXPECT_EQ(Eval("requestFiredEvent(" + sw_ + ", 0)"), 1);
    EXPECT_FALSE(weapon_->FiredEvent);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Weapons, FocusAndScanMarksPerRaceWithTheHostsRecords) {
    SetTNetLink(&net_);
    const uint16_t unit = UnitNumber(weapon_);
    // The rows run in order on one weapon, and the queries read the marks set by earlier rows.
    // Race 0 is focused while race 2 is not, and race 2 is scanned while race 1 is not, which
    // shows that the marks are kept per race.
    struct Case {
        std::string line;
        float result;
        const char* error;
    } cases[] = {
        {"focusDevice(" + sw_ + ", 0, 1)", 1, nullptr},
        {"Devicefocused(" + sw_ + ", 0)", 1, nullptr},
        {"Devicefocused(" + sw_ + ", 2)", 0, nullptr},
        {"focusDevice(" + sw_ + ", 65, 1)", 0, "Parameter 2: Invalid race ID"},
        {"focusDevice(" + sa_ + ", 1, 1)", 0, "Parameter 1: Not a device"},
        {"setDevScanned(" + sw_ + ", 2, 1)", 1, nullptr},
        {"setDevScanned(" + sw_ + ", 2, 1)", 1, nullptr},
        {"getDevScanned(" + sw_ + ", 2)", 1, nullptr},
        {"getDevScanned(" + sw_ + ", 1)", 0, nullptr},
        {"getDevScanned(" + sw_ + ", -1)", 0, "Parameter 2: Invalid race ID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), c.result);
        if (c.error)
            EXPECT_TRUE(OneErrorSaying(c.error));
        else
            EXPECT_TRUE(TakeErrors().empty());
    }
    EXPECT_EQ(weapon_->Targeted[0], 1);
    // Three focusDevice and two Devicefocused calls leave a single record: the refused calls and
    // the queries send none. The tail is the race and then the mark, one byte each.
    ASSERT_EQ(Records(3070).size(), 1u);
    EXPECT_EQ(Records(3070)[0], Bytes({3070, unit}, {0, 1}));
    ASSERT_EQ(Records(1260).size(), 1u) << "an unchanged mark sends nothing";
    EXPECT_EQ(Records(1260)[0], Bytes({1260, unit}, {2, 1}));
}

TEST_F(Weapons, AGateOpenedTwiceAndClosedOnceStaysOpen) {
    auto* gate = new TGate();
    ASSERT_TRUE(gate->Init(scene_.get(), gkArrivalSlit));
    const std::string g = Ref("g", gate);
    EXPECT_EQ(Eval("selectGate(" + g + ")"), 1);
    EXPECT_EQ(scene_->SelectedGate, gate);
    EXPECT_EQ(Eval("openGate(" + g + ")"), 1);
    EXPECT_EQ(Eval("openGate(" + g + ")"), 1);
    EXPECT_EQ(gate->UseCount, 2);
    EXPECT_FLOAT_EQ(gate->TargetOpenness, 1);
    // Each close takes back one open. The first lowers the count from 2 to 1 and its 3 seconds are
    // dropped; the second reaches 0 and arms the countdown with its own 2.5.
    EXPECT_EQ(Eval("closeGate(" + g + ", 3)"), 1);
    EXPECT_EQ(gate->UseCount, 1);
    EXPECT_EQ(gate->CloseArmed, 0) << "still open";
    EXPECT_EQ(Eval("closeGate(" + g + ", 2.5)"), 1);
    EXPECT_EQ(gate->UseCount, 0);
    EXPECT_EQ(gate->CloseArmed, 1);
    EXPECT_FLOAT_EQ(gate->CloseCountdown, 2.5f);
    // With the count at 0 neither the count nor the running countdown may change. A count of -1
    // would make the next open bring it merely back to 0.
    EXPECT_EQ(Eval("closeGate(" + g + ", 1)"), 1) << "a close without an open does nothing";
    EXPECT_EQ(gate->UseCount, 0);
    EXPECT_FLOAT_EQ(gate->CloseCountdown, 2.5f);
    EXPECT_EQ(Eval("openGate(" + sa_ + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a gate"));
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Weapons, AnAreaExplosionHitsWithTheSquareOfTheDistanceAndNotBeyondATenth) {
    // Three more ships of the enemy race at 50, 200 and 400 from the blast
    // at the origin, a and b far away.
    std::vector<TShip*> at;
    for (float d : {50.0f, 200.0f, 400.0f}) {
        TShip* s = scene_->Ship_Add(ShipAt(1, 2, "Target"), false);
        ASSERT_NE(s, nullptr);
        s->WorldPos = MakeVector(d, 0, 0);
        s->uShip->Armor = 0;  // the whole blast reaches the hull
        at.push_back(s);
    }
    a_->WorldPos = MakeVector(0, 0, 50000);
    b_->WorldPos = MakeVector(0, 0, -50000);
    // One hit a ship, so the losses compare.
    universe_->EnergySystem.AreaRndAmount[0] = universe_->EnergySystem.AreaRndAmount[1] = 1;
    std::vector<float> before;
    // The damage is taken as a difference for each ship, so whatever a ship had before the blast
    // does not enter the comparison.
    for (TShip* s : at) before.push_back(s->HullPoints());
    EXPECT_EQ(Eval("areaExplosion(0, 0, 0, 0, 0, 0, 100, 0, 1000, 100, 0)"), 1);
    EXPECT_TRUE(TakeErrors().empty());
    // HullPoints counts the damage taken.
    const float lost50 = at[0]->HullPoints() - before[0];
    const float lost200 = at[1]->HullPoints() - before[1];
    const float lost400 = at[2]->HullPoints() - before[2];
    EXPECT_GT(lost50, 0);
    // The losses fit full strength up to a distance of 100 and the square of 100/d beyond it. The
    // ship at 50 takes the whole, the one at 200 takes (100/200)² = 0.25 of it, and at 400 the
    // share would be (100/400)² = 0.0625, under a tenth, so nothing is lost.
    EXPECT_NEAR(lost200, lost50 * 0.25f, lost50 * 0.01f);
    EXPECT_FLOAT_EQ(lost400, 0);
    EXPECT_FLOAT_EQ(a_->HullPoints(), 0) << "out of reach";
}

// The weapon built-ins on the weapon of a ship in a long-range jump, of an
// evacuated derelict and of a ship that has left the battle answer as on
// any weapon, and the battle goes on around them.
TEST_F(Weapons, WeaponsOfJumpingEvacuatedAndDepartedShipsAnswerAsUsual) {
    // Gives loadWeapon with 0 a known result, which the check of Count after each round of calls
    // relies on.
    weapon_->UDev->FullCount = 4;
    // The states pile up on the same ship, since nothing resets it between rounds: in the last
    // round it is jumping, evacuated and removed at once. The test goes on using weapon_ after
    // RemoveShip, so the ship and its devices must outlive their place in the scene.
    struct State {
        const char* what;
        void (*make)(TScene*, TShip*);
    } states[] = {
        {"jumping", [](TScene*, TShip* s) { s->LongRangeProgress = 0.5f; }},
        {"evacuated", [](TScene*, TShip* s) { s->Evacuate(nullptr); }},
        {"departed", [](TScene* scene, TShip* s) { scene->RemoveShip(s); }},
    };
    // Order counts here too: the queries follow the calls that set their marks, and the target is
    // dropped before the scene is processed. From the second round on, the marks are already set
    // and the calls must still answer 1.
    const struct {
        std::string line;
        float result;
    } calls[] = {
        {"loadWeapon(" + sw_ + ", 0)", 1},
        {"targetWeapon(" + sw_ + ", " + sb_ + ")", 1},
        {"weaponMode(" + sw_ + ", 0, " + sb_ + ")", 1},
        {"setPrecision(" + sw_ + ", 50)", 1},
        {"requestFiredEvent(" + sw_ + ", 1)", 1},
        {"focusDevice(" + sw_ + ", 2, 1)", 1},
        {"Devicefocused(" + sw_ + ", 2)", 1},
        {"setDevScanned(" + sw_ + ", 2, 1)", 1},
        {"getDevScanned(" + sw_ + ", 2)", 1},
        {"targetWeapon(" + sw_ + ", 0)", 1},
        {"areaExplosion(0, 0, 0, 0, 0, 0, 500, 10, 10, 10, 10)", 1},
    };
    for (const State& st : states) {
        SCOPED_TRACE(st.what);
        st.make(scene_.get(), a_);
        for (const auto& c : calls) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(Eval(c.line), c.result);
            EXPECT_TRUE(TakeErrors().empty());
        }
        EXPECT_EQ(weapon_->UDev->Count, 4);
        EXPECT_TRUE(weapon_->PrecisionSet);
        // Ten steps of 0.04 run the battle for 0.4 in each state, to show that what the calls left
        // behind does not upset it.
        for (int i = 0; i < 10; ++i) scene_->Process(0.04f);
    }
}

TEST_F(Weapons, EffectIdsOutsideTheDatabaseAreRefused) {
    // An effect ID of 0 is refused by playEfx, while areaExplosion takes it, as the last row and
    // the tests above do. The root of -1 is not a number, and it must be stopped before it enters
    // the damage sums.
    struct Case {
        std::string line;
        const char* error;
    } cases[] = {
        {"playEfx(400, 1, 0, 0, 0)", "Parameter 1: Invalid effect ID"},
        {"playEfx(-1, 1, 0, 0, 0)", "Parameter 1: Invalid effect ID"},
        {"playEfx(0, 1, 0, 0, 0)", "Parameter 1: Invalid effect ID"},
        {"areaExplosion(0, 0, 0, 100000, 0, 0, 100, 0, 0, 100, 0)", "Parameter 4: Invalid effect ID"},
        {"areaExplosion(0, 0, 0, 0, 0, 0, sqrt(0 - 1), 0, 0, 100, 0)", "Parameter 7: Not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Eval(c.line), 0);
        EXPECT_TRUE(OneErrorSaying(c.error));
    }
}

}  // namespace
