// The fit rules: the categories a slot card shows, whether a type has a
// slot at all, the candidate and blocked marks while a type is chosen, and
// which types are boats.
#include "screens/fleet/config/shipfit.h"

#include "refitfixture.h"

namespace refittest {
namespace {

// Checks the free functions of the fleet namespace that decide where a device may go, without a
// ShipRefit. The tests arrange slot flags, device types or installed devices by hand and ask the
// same questions again, so an answer changes for one known reason. The flags belong to the ship
// class and the types to the universe. Both are built anew before each test, so a change ends with
// its test but reaches every ship of the class until then.
class FitRules : public RefitTest {};

TEST_F(FitRules, SlotCategoriesFollowTheTableAndStopAtThree) {
    struct Case {
        std::vector<int> sets;
        std::vector<int> categories;
        const char* why;
    } cases[] = {
        {{31, 32, 33, 34}, {0, 1, 2}, "a fourth category is dropped"},
        {{39}, {3}, "a row naming two sets is listed once"},
        {{34, 39}, {3}, "both sets of one row: still once"},
        {{30}, {}, "sets no row names give no category"},
        {{81, 41}, {4, 14}, "table order, not set order"},
        {{63, 64, 65, 66}, {7, 8}, "a row by its third set"},
    };
    for (const Case& c : cases) {
        // Slot 6 is wiped first because the cases share one class: set 31 left over from the first
        // case would put category 0 in front of the expected 3 in the second.
        for (int set = 0; set < kDeviceSetFlags; ++set) cls_->LogSlots[6][set] = 0;
        for (int set : c.sets) cls_->LogSlots[6][set] = 1;
        UShip* s = MakeShip();
        int out[3] = {-1, -1, -1};
        const int n = fleet::SlotCategories(s, 6, out);
        EXPECT_EQ(std::vector<int>(out, out + n), c.categories) << c.why;
        delete s;
    }
    UShip* s = MakeShip();
    int out[3];
    EXPECT_EQ(fleet::SlotCategories(s, 0, out), 0) << "slot 0 is no slot";
    EXPECT_EQ(fleet::SlotCategories(s, 7, out), 0) << "past the class's slots";
}

TEST_F(FitRules, AFittingSlotIgnoresTheShipTypesOwnDevicesAndUniqueSets) {
    UShip* s = MakeShip();
    // Shields go into slots 3 and 5 only.
    EXPECT_TRUE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kShield]));
    // Marking the shield in slot 3 as the ship type's own takes that slot out of the count. Slot
    // 5, with sets 31 and 41, is then the last one a shield can use.
    s->SlotDevices[3]->FromShipType = true;
    EXPECT_TRUE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kShield])) << "slot 5 is free";
    UDevice* other = s->InstallDevice(kLaser, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kShield])) << "an ordinary device counts as fitting";
    other->FromShipType = true;
    EXPECT_FALSE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kShield])) << "only the ship type's devices";
    EXPECT_FALSE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kHeavy])) << "set 32: no slot at all";
    // A unique-set device is offered although the ship carries one.
    ASSERT_NE(s->InstallDevice(kCloak, 2), nullptr);
    EXPECT_TRUE(fleet::HasFittingSlot(s, &Universe->DeviceTypes[kCloak]));
}

TEST_F(FitRules, AUniqueSetBlocksEveryFreeSlotAndMarksItsOwnSlot) {
    UShip* s = MakeShip();
    using fleet::SlotFit;
    EXPECT_EQ(fleet::SlotFitState(s, 0, 2), SlotFit::Unmarked) << "no type chosen";
    EXPECT_EQ(fleet::SlotFitState(s, kCloak, 2), SlotFit::Candidate);
    EXPECT_EQ(fleet::SlotFitState(s, kCloak, 3), SlotFit::Blocked) << "slot 3 takes no set-31 device";
    ASSERT_NE(s->InstallDevice(kCloak, 2), nullptr);
    // Slot 5 is empty and takes set 31, so its refusal comes from the cloak already aboard,
    // through the unique set 17. Slots 3, 4 and 6 lack set 31 and would refuse it anyway.
    for (int slot : {1, 3, 4, 5, 6}) {
        EXPECT_EQ(fleet::SlotFitState(s, kCloak, slot), SlotFit::Blocked) << slot;
        EXPECT_FALSE(fleet::SlotAcceptsDrop(s, kCloak, slot)) << slot;
    }
    EXPECT_EQ(fleet::SlotFitState(s, kCloak, 2), SlotFit::Candidate) << "its device could be exchanged";
    EXPECT_FALSE(fleet::SlotAcceptsDrop(s, kCloak, 2)) << "but a drop needs an empty slot";
    EXPECT_EQ(fleet::SlotFitState(s, kCloak, 2, true), SlotFit::Blocked) << "the multiplayer cards ask no exchange";
    EXPECT_EQ(fleet::SlotFitState(s, 500, 2), SlotFit::Blocked) << "no such type";
    EXPECT_FALSE(fleet::SlotAcceptsDrop(s, kLaser, 0));
    EXPECT_FALSE(fleet::SlotAcceptsDrop(s, kLaser, 7));
}

TEST_F(FitRules, BoatsAreLaunchersOfFourKinds) {
    UDeviceType& t = Universe->DeviceTypes[kBomber];
    for (int kind : {0, 3, 4, 5, 6, 8, 11, 12}) {
        t.v.weapon.End[0].effect = kind;
        EXPECT_EQ(fleet::IsBoatType(&t), kind == 4 || kind == 5 || kind == 8 || kind == 11) << kind;
    }
    // Back to a launching kind first, so that the changed category is the one thing left to make
    // the answer false.
    t.v.weapon.End[0].effect = 4;
    t.Category = 4;
    EXPECT_FALSE(fleet::IsBoatType(&t)) << "only weapons launch boats";
    EXPECT_FALSE(fleet::IsBoatType(nullptr));
}

}  // namespace
}  // namespace refittest
