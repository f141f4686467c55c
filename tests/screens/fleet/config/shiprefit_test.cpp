// The refit's operations on the fixture ship, checked after every step:
// resource points, the fleet's spare stock, the slots, hull state, repair
// flag, behaviour and self-supplied types; Accept under the story's veto;
// Undo back to the last accept; random sequences keep preview and ship in
// step.
#include <random>

#include "refitfixture.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"

namespace refittest {
namespace {

using fleet::ShipRefit;

// Runs a ShipRefit through purchases, removals, repairs, accepts and undos and reads the results
// from the ship, the story's spare stock and the refit's flags. Refit() creates the object on its
// first call and later calls just refresh it, so one snapshot and one list of flashes carry on
// from step to step. Installing normally takes points and a spare; Accept makes the present fit
// the state Undo returns to. The veto tests swap in their own variable pool and rule set.
class RefitOps : public RefitTest {};

TEST_F(RefitOps, PurchasesAndRemovalsPayBackOnlyWhatWasPaidSinceTheLastAccept) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    int32_t* stock = Story().DevTypeStock;
    struct Step {
        const char* what;
        std::function<bool()> act;
        bool done;
        uint32_t points;
        int32_t lasers, shields;
        const char* slots;
        bool pending;
    };
    // The rows form one sequence: each starts from what the row before left, and the numbers are
    // totals after the step, not differences. The first laser takes 30 of 100 points and one of 2
    // spares, giving 70 and 1. A row put in between shifts the expected values of the rows after
    // it.
    const Step steps[] = {
        {"start", [] { return true; }, true, 100, 2, 1, "1.2...", false},
        {"buy a laser into slot 2", [&] { return r.InstallFromStock(kLaser, 2); }, true, 70, 1, 1, "112...", true},
        {"take it out again: 30 back", [&] { return r.RemoveSlotDevice(2); }, true, 100, 2, 1, "1.2...", true},
        {"the accepted laser: no points, a spare", [&] { return r.RemoveSlotDevice(1); }, true, 100, 3, 1, "..2...", true},
        {"the damaged shield: nothing back", [&] { return r.RemoveSlotDevice(3); }, true, 100, 3, 1, "......", true},
        {"an empty slot", [&] { return r.RemoveSlotDevice(3); }, false, 100, 3, 1, "......", true},
        {"a laser into the shield slot", [&] { return r.InstallFromStock(kLaser, 3); }, false, 100, 3, 1, "......", true},
        {"a laser into slot 5", [&] { return r.InstallFromStock(kLaser, 5); }, true, 70, 2, 1, "....1.", true},
        {"accept", [&] { return r.Accept(); }, true, 70, 2, 1, "....1.", false},
        {"after the accept: nothing back", [&] { return r.RemoveSlotDevice(5); }, true, 70, 3, 1, "......", true},
        {"a shield into slot 3", [&] { return r.InstallFromStock(kShield, 3); }, true, 50, 3, 0, "..2...", true},
        {"bought, then damaged: nothing back", [&] {
             // Bought for 20 since the accept, this shield would be refunded if it were whole. The
             // damage costs both the points, which stay at 50, and the spare, which stays at 0.
             s->SlotDevices[3]->HPrecent = 5;
             return r.RemoveSlotDevice(3);
         }, true, 50, 3, 0, "......", true},
        {"no shield left in stock", [&] { return r.InstallFromStock(kShield, 3); }, false, 50, 3, 0, "......", true},
    };
    for (const Step& st : steps) {
        EXPECT_EQ(st.act(), st.done) << st.what;
        EXPECT_EQ(s->AvailResourcePoints, st.points) << st.what;
        EXPECT_EQ(stock[kLaser], st.lasers) << st.what;
        EXPECT_EQ(stock[kShield], st.shields) << st.what;
        EXPECT_EQ(Slots(s), st.slots) << st.what;
        EXPECT_EQ(r.HasChanges, st.pending) << st.what;
        EXPECT_TRUE(PreviewAgrees(r)) << st.what;
    }
    EXPECT_EQ(flashes_, std::vector<std::string>{"fltcap_warn_acceptd"});
}

TEST_F(RefitOps, BoatsAreRefundedEvenDamagedAndNeedStockCapacityAndPoints) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    int32_t* stock = Story().DevTypeStock;
    ASSERT_TRUE(r.AddSquadron(kBomber));
    ASSERT_TRUE(r.AddSquadron(kBomber));
    EXPECT_EQ(s->AvailResourcePoints, 80u);
    EXPECT_EQ(stock[kBomber], 1);
    EXPECT_EQ(Boats(s), 2);
    EXPECT_FALSE(r.AddSquadron(kBomber)) << "5 capacity, 2 per boat: no third";
    EXPECT_FALSE(r.AddSquadron(kLaser)) << "not a boat";
    UDevice* boat = nullptr;
    for (UDevice* d : fleet::ShipDevices(s))
        if (fleet::IsBoat(d)) boat = d;
    ASSERT_NE(boat, nullptr);
    boat->HPrecent = 70;
    ASSERT_TRUE(r.RemoveSquadronDevice(boat));
    EXPECT_EQ(s->AvailResourcePoints, 90u) << "a bought boat is refunded whatever its damage";
    EXPECT_EQ(stock[kBomber], 2);
    EXPECT_EQ(Boats(s), 1);
    EXPECT_TRUE(PreviewAgrees(r));
    // One boat uses 2 of the 5 capacity and 2 spares are left, so a second would fit; the missing
    // point alone refuses it. The next check restores the points and empties the stock for the
    // same reason.
    s->AvailResourcePoints = 9;
    EXPECT_FALSE(r.AddSquadron(kBomber)) << "9 points for a 10-point boat";
    EXPECT_EQ(s->AvailResourcePoints, 9u);
    s->AvailResourcePoints = 100;
    stock[kBomber] = 0;
    EXPECT_FALSE(r.AddSquadron(kBomber)) << "none in stock";
}

TEST_F(RefitOps, UndoBringsBackEverythingOfTheLastAccept) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    UDevice* laser = s->SlotDevices[1];
    UDevice* shield = s->SlotDevices[3];
    ASSERT_TRUE(r.AddSquadron(kBomber));
    s->Behaviour = 2;  // the hull repair sets it to 0
    ASSERT_TRUE(r.Accept());
    UDevice* oldBoat = nullptr;
    for (UDevice* d : fleet::ShipDevices(s))
        if (fleet::IsBoat(d)) oldBoat = d;
    const uint32_t points = s->AvailResourcePoints;
    int32_t stockBefore[UStory::kDevTypeStockSize];
    std::copy(Story().DevTypeStock, Story().DevTypeStock + UStory::kDevTypeStockSize, stockBefore);

    ASSERT_TRUE(r.RemoveSlotDevice(1));
    ASSERT_TRUE(r.InstallFromStock(kLaser, 1));
    ASSERT_TRUE(r.RepairDevice(shield));
    // The old boat leaves before two new ones come: at 2 capacity each, three would need 6 of the
    // carrier's 5. The purchases and repairs together cost 30 + 20 + 20 + 4 = 74, within the 90
    // points left at the accept.
    ASSERT_TRUE(r.RemoveSquadronDevice(oldBoat));
    ASSERT_TRUE(r.AddSquadron(kBomber));
    ASSERT_TRUE(r.AddSquadron(kBomber));
    ASSERT_TRUE(r.RepairHull());
    s->ReprDevTypes = new uint8_t[kDeviceTypeCount]();
    EXPECT_TRUE(s->RepairDone);
    EXPECT_TRUE(r.UndoEnabled) << "a hull repair always offers Undo";

    r.Undo();
    EXPECT_EQ(s->AvailResourcePoints, points);
    EXPECT_EQ(Slots(s), "1.2...");
    // The pointers are compared because Slots() prints a 1 for a new laser too. Removed devices
    // must therefore stay alive until an undo can put them back.
    EXPECT_EQ(s->SlotDevices[1], laser) << "the old laser back in its slot";
    EXPECT_EQ(s->SlotDevices[3], shield);
    EXPECT_FLOAT_EQ(shield->HPrecent, 40) << "with its old damage";
    EXPECT_EQ(Boats(s), 1);
    EXPECT_EQ(oldBoat->parent, s) << "the old boat, not a new one";
    EXPECT_FLOAT_EQ(s->HPrecent, 35);
    EXPECT_EQ(s->HullDamLevels, (std::vector<float>{0.5f, 0.25f}));
    EXPECT_FALSE(s->RepairDone);
    EXPECT_EQ(s->Behaviour, 2);
    EXPECT_EQ(s->ReprDevTypes, nullptr) << "none at the accept, none now";
    EXPECT_TRUE(std::equal(stockBefore, stockBefore + UStory::kDevTypeStockSize, Story().DevTypeStock));
    EXPECT_FALSE(r.HasChanges);
    EXPECT_FALSE(r.UndoEnabled);
    EXPECT_EQ(flashes_.back(), "fltcap_warn_undone");
    EXPECT_TRUE(PreviewAgrees(r));
}

TEST_F(RefitOps, SelectingAnotherShipRetakesTheSnapshot) {
    UShip* a = MakeShip("A");
    UShip* b = MakeShip("B");
    ShipRefit& r = Refit(a);
    ASSERT_TRUE(r.InstallFromStock(kLaser, 2));
    ASSERT_TRUE(r.Accept());
    // This refreshes the same object r refers to, so from here on r works on ship B. The accepted
    // laser of ship A lies outside the new snapshot.
    Refit(b);
    ASSERT_TRUE(r.RemoveSlotDevice(1));
    r.Undo();
    EXPECT_EQ(Slots(a), "112...") << "the first ship keeps its accepted fit";
    EXPECT_EQ(Slots(b), "1.2...");
    EXPECT_EQ(a->AvailResourcePoints, 70u);
    EXPECT_EQ(b->AvailResourcePoints, 100u);
}

TEST_F(RefitOps, ASelfSuppliedTypeLeavesTheStockAlone) {
    UShip* s = MakeShip();
    s->ReprDevTypes = new uint8_t[kDeviceTypeCount]();
    s->ReprDevTypes[kEngine] = 1;
    // With an empty stock, the quantity of 1 can come only from the ship's own ReprDevTypes flag,
    // and a spare wrongly taken or returned would show as -1 or 1.
    Story().DevTypeStock[kEngine] = 0;
    ShipRefit& r = Refit(s);
    EXPECT_EQ(r.StockQuantity(kEngine), 1) << "the ship supplies one";
    ASSERT_TRUE(r.InstallFromStock(kEngine, 4));
    EXPECT_EQ(Story().DevTypeStock[kEngine], 0);
    EXPECT_EQ(r.StockQuantity(kEngine), 1) << "and keeps supplying it";
    ASSERT_TRUE(r.RemoveSlotDevice(4));
    EXPECT_EQ(Story().DevTypeStock[kEngine], 0) << "nothing goes into the stock";
    EXPECT_EQ(s->AvailResourcePoints, 100u);
}

TEST_F(RefitOps, RepairCostsAndRepairs) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    // The cost is the whole part of the damage divided by the repair rate of 10, plus 1: 35 gives
    // 3 + 1, 30 gives 3 + 1 and 0 gives 0 + 1. RepairDone brings it to 0.
    EXPECT_EQ(r.HullRepairCost(), 4u) << "35 % at 10 % a point";
    s->HPrecent = 30;
    EXPECT_EQ(r.HullRepairCost(), 4u) << "30 %: 3 + 1";
    s->HPrecent = 0;
    EXPECT_EQ(r.HullRepairCost(), 1u) << "undamaged, not repaired yet";
    s->RepairDone = true;
    EXPECT_EQ(r.HullRepairCost(), 0u);
    EXPECT_FALSE(r.RepairHull()) << "once a mission";
    s->RepairDone = false;
    s->HPrecent = 35;

    ASSERT_TRUE(r.InstallFromStock(kEngine, 4));
    ASSERT_TRUE(r.Accept());
    s->SlotDevices[4]->HPrecent = 10;
    // A device repair costs the full install price however small the damage: the engine at 10 %
    // counts all of its 15 points.
    EXPECT_EQ(r.DeviceRepairCost(), 35u) << "shield 20 + engine 15";
    s->AvailResourcePoints = 15;
    // RepairAll returns the number of devices repaired. The shield at 20 is beyond the 15 points,
    // while the engine uses them up exactly. The next repair then meets a balance of 0, where an
    // unsigned subtraction would wrap to a huge number.
    EXPECT_EQ(r.RepairAll(), 1) << "the points pay for the engine only";
    EXPECT_FLOAT_EQ(s->SlotDevices[3]->HPrecent, 40);
    EXPECT_FLOAT_EQ(s->SlotDevices[4]->HPrecent, 0);
    EXPECT_EQ(s->AvailResourcePoints, 0u);
    EXPECT_FALSE(r.RepairDevice(s->SlotDevices[3])) << "no points left";
    EXPECT_EQ(s->AvailResourcePoints, 0u) << "the points never wrap";

    s->AvailResourcePoints = 10;
    ASSERT_TRUE(r.RepairHull());
    EXPECT_EQ(s->AvailResourcePoints, 6u);
    EXPECT_TRUE(s->RepairDone);
    EXPECT_TRUE(r.HasChanges);
}

TEST_F(RefitOps, NothingChangesOnAReadOnlyScreen) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    // Set after Refresh, so the operations must read the flag at the time of the call. Points,
    // spares and damage are all at hand, so without the flag these five calls would go through.
    FleetScreenReadOnly = 1;
    EXPECT_FALSE(r.InstallFromStock(kLaser, 2));
    EXPECT_FALSE(r.RemoveSlotDevice(1));
    EXPECT_FALSE(r.RepairDevice(s->SlotDevices[3]));
    EXPECT_FALSE(r.RepairHull());
    EXPECT_FALSE(r.AddSquadron(kBomber));
    EXPECT_EQ(Slots(s), "1.2...");
    EXPECT_EQ(s->AvailResourcePoints, 100u);
    EXPECT_FALSE(r.HasChanges);
}

TEST_F(RefitOps, PricesAboveTheBudgetAreRefused) {
    cls_->LogSlots[2][32] = 1;
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    Story().DevTypeStock[kHeavy] = 1;
    EXPECT_FALSE(r.InstallFromStock(kHeavy, 2)) << "1250 points on a 100-point ship";
    s->AvailResourcePoints = 1300;
    EXPECT_TRUE(r.InstallFromStock(kHeavy, 2));
    EXPECT_EQ(s->AvailResourcePoints, 50u);
}

// The story's veto: a rule set answering "ConfirmShipConfig".
class Veto : public RefitTest {
protected:
    void SetUp() override {
        RefitTest::SetUp();
        savedU_ = PoolTable.slots[kPoolSlotU];
        PoolTable.slots[kPoolSlotU] = &u_;
    }
    void TearDown() override {
        // The base class destroys the universe first, while the pool is still in the table. The
        // old pointer must then go back, since u_ dies with the test object.
        RefitTest::TearDown();
        PoolTable.slots[kPoolSlotU] = savedU_;
    }
    // Replaces the story's rule set by one built from text. The bare number at the end of the
    // first action is the rule's answer to the accept: with "3" it reads U:Asked := E.ship; 3. The
    // old set is detached and deleted, but u_ keeps its values from one set to the next.
    void Rules(const char* confirmAnswer) {
        if (Universe->Story.Rules) {
            Universe->Story.Rules->Detach();
            delete Universe->Story.Rules;
        }
        auto* set = new cRuleSet();
        ScriptTextReader reader(std::string("Rule Event ConfirmShipConfig Action \"U:Asked := E.ship; ") + confirmAnswer +
                                    "\" end\nRule Event AfterConfirmShipConfig Action \"U:After := U:After + 1\" end\n",
                                "refit.rules");
        set->Load(reader);
        Universe->Story.Rules = set;
    }
    float U(const char* name) {
        float v = 0;
        u_.GetVar(name, v);
        return v;
    }
    VarTree u_;
    Vars* savedU_ = nullptr;
};

TEST_F(Veto, AVetoKeepsThePendingStateAndNamesItsText) {
    UShip* s = MakeShip();
    ShipRefit& r = Refit(s);
    ASSERT_TRUE(r.InstallFromStock(kLaser, 2));
    struct Case {
        const char* answer;
        bool accepted;
        const char* flash;
    } cases[] = {
        {"3", false, "fltcap_warn_custom_003"},
        {"-2", false, "fltcap_warn_custom_-002"},
        {"1234", false, "fltcap_warn_custom_1234"},
        {"0", true, "fltcap_warn_acceptd"},
    };
    // The vetoes come before the 0 because an accept would clear the pending state they need. The
    // answer goes into the text id with at least three digits, the minus sign extra: 3 becomes
    // 003, -2 becomes -002 and 1234 stays whole. After adds up across the cases, so a second
    // accepted case would read 2.
    for (const Case& c : cases) {
        Rules(c.answer);
        EXPECT_EQ(r.Accept(), c.accepted) << c.answer;
        EXPECT_EQ(flashes_.back(), c.flash) << c.answer;
        EXPECT_EQ(r.HasChanges, !c.accepted) << c.answer;
        EXPECT_EQ(U("After"), c.accepted ? 1 : 0) << "AfterConfirmShipConfig follows an accept only";
        EXPECT_EQ(U("Asked"), Vars::IdOrZero(s)) << "the rule gets the ship";
    }
    EXPECT_EQ(s->SlotDevices[2]->PaidRP, 0) << "accepted: no refund any more";
    r.Undo();
    EXPECT_EQ(Slots(s), "112...") << "Undo returns to the accepted fit";
}

// Random sequences: whatever the order, preview and ship agree, the points
// stay within what was there and every device is either on the ship or
// kept by the snapshot.
TEST_F(RefitOps, RandomSequencesKeepPreviewAndShipInStep) {
    for (unsigned seed : {1u, 7u, 42u, 2026u}) {
        refit_.reset();
        UShip* s = MakeShip("Random");
        s->AvailResourcePoints = 120;
        for (int t : {kLaser, kShield, kEngine, kBomber, kCloak}) Story().DevTypeStock[t] = 3;
        ShipRefit& r = Refit(s);
        std::minstd_rand rng(seed);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        int installed = 0, undone = 0;
        for (int step = 0; step < 300; ++step) {
            switch (pick(9)) {
                case 0: case 1: installed += r.InstallFromStock(1 + pick(5), 1 + pick(6)); break;
                case 2: installed += r.InstallFromStockFirstFit(1 + pick(5)) != 0; break;
                case 3: r.RemoveSlotDevice(1 + pick(6)); break;
                case 4: {
                    std::vector<UDevice*> boats;
                    for (UDevice* d : fleet::ShipDevices(s))
                        if (fleet::IsBoat(d) && d->index == 0) boats.push_back(d);
                    if (boats.empty()) r.AddSquadron(kBomber);
                    else r.RemoveSquadronDevice(boats[pick(int(boats.size()))]);
                    break;
                }
                case 5:
                    if (UDevice* d = s->SlotDevices[1 + pick(6)]) d->HPrecent = float(pick(2) * 30);
                    r.RepairAll();
                    break;
                // HasChanges is added before Undo clears it, so undone counts the undos that had
                // something to revert.
                case 6: undone += r.HasChanges; r.Undo(); break;
                case 7: r.Accept(); break;
                // Points arrive from outside the refit. At most 39 in each of 300 steps on top of
                // 120 makes 11820, so a balance of 1000000 or more in the check below means that a
                // subtraction wrapped.
                case 8: s->AvailResourcePoints += uint32_t(pick(40)); break;
            }
            ASSERT_TRUE(PreviewAgrees(r)) << "seed " << seed << " step " << step;
            ASSERT_LT(s->AvailResourcePoints, 1000000u) << "wrapped: seed " << seed << " step " << step;
            for (int t = 1; t <= 5; ++t) ASSERT_GE(Story().DevTypeStock[t], 0) << "seed " << seed;
        }
        // Guards against an idle run: if nearly every call were refused, the checks in the loop
        // would pass without having tested much.
        EXPECT_GT(installed, 10) << "seed " << seed;
        EXPECT_GT(undone, 5) << "seed " << seed;
        // The refit still refers to the ship and its devices, so it goes before the ship is
        // deleted.
        refit_.reset();
        delete s;
    }
}

}  // namespace
}  // namespace refittest
