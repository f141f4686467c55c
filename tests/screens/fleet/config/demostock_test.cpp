// The demo game's refit stock, as the game loads it (its data files and the
// story's GameStart rules with the game's built-ins): a boat bay of each
// launcher kind (4, 5, 8, 11) is on offer with its boat class, a price and a
// spare in the depot, and the flagship's class carries such bays; every
// device type stands only under stock headings of its own kind.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "builtins/builtins.h"
#include "screens/fleet/config/shipfit.h"
#include "screens/fleet/fleetlogic.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "script/vars.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace {

class DemoStock : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCatalogue();
        ASSERT_TRUE(RegisterBuiltins());
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        saved_ = VDisk;
        VDisk = &disk_;
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load());
    }
    void TearDown() override {
        universe_.reset();
        // The loaded texts would answer the other tests' ids.
        gTexts.Clear();
        VDisk = saved_;
        DeleteRetiredRuleSets();
        delete global_;
        ClearPoolStacks();
        ClearConstants();
    }
    CVDisk disk_;
    CVDisk* saved_ = nullptr;
    VarTree* global_ = nullptr;
    std::unique_ptr<UUniverse> universe_;
};

TEST_F(DemoStock, EveryLauncherKindIsOnOfferWithItsBoatsAndASpare) {
    const UShipClass& corvette = Universe->ShipClasses[1];
    EXPECT_GT(corvette.Carrier, 0) << "the demo fleet's corvettes carry boats";
    for (int kind : {4, 5, 8, 11}) {
        int offered = 0;
        for (int t = 1; t < kDeviceTypeCount; ++t) {
            const UDeviceType& type = Universe->DeviceTypes[t];
            if (type.ID != t || !fleet::IsBoatType(&type) || type.v.weapon.End[0].effect != kind) continue;
            if (!type.Available || Story().DevTypeStock[t] <= 0) continue;
            ++offered;
            const UShipClass* boats = fleet::BoatClass(&type);
            ASSERT_NE(boats, nullptr) << type.Name;
            EXPECT_FALSE(boats->Name.empty()) << type.Name;
            EXPECT_GT(type.InstallRP, 1) << type.Name << ": priced";
            EXPECT_GT(type.v.weapon.Carried, 0) << type.Name;
            EXPECT_LE(type.v.weapon.Carried, corvette.MaxCarried) << type.Name << ": a corvette takes it";
            EXPECT_FALSE(type.Sets[fleet::kNeverOfferedSet]) << type.Name;
        }
        EXPECT_GE(offered, 1) << "launcher kind " << kind;
    }
}

// The refit page's stock lists a type under each heading one of its sets
// names: the reactors, in a main engines' set, stood under "Main engines",
// and the drives, in the shields' set, under "Shields". Every engine stands
// under some heading: one in no heading's set is not offered at all.
TEST_F(DemoStock, EveryDeviceTypeIsListedUnderHeadingsOfItsKind) {
    // Device kinds ("Category": 1 weapons, 2 shields, 3 engines, 4 other)
    // and the headings (rows of the category table) that fit each.
    const std::set<int> headings[5] = {{}, {0, 1, 2, 3}, {4, 5}, {9, 11, 12, 13, 14}, {6, 7, 8, 9, 10, 14}};
    int listed = 0, engines = 0;
    for (int t = 1; t < kDeviceTypeCount; ++t) {
        const UDeviceType& type = Universe->DeviceTypes[t];
        if (type.ID != t) continue;
        ASSERT_GE(type.Category, 1) << type.Name;
        ASSERT_LE(type.Category, 4) << type.Name;
        int rows = 0;
        for (int row = 0; row < fleet::kDeviceCategories; ++row)
            for (int set : fleet::DeviceCategories[row].Sets) {
                if (!set || !type.Sets[set]) continue;
                ++listed;
                ++rows;
                EXPECT_TRUE(headings[type.Category].count(row))
                    << type.Name << " (kind " << type.Category << ") under \"" << fleet::DeviceCategories[row].Name
                    << "\" by its set " << set;
            }
        if (type.Category != 3) continue;
        ++engines;
        EXPECT_GE(rows, 1) << type.Name << ": an engine under no heading";
    }
    EXPECT_GT(listed, 10);
    EXPECT_GE(engines, 3) << "the ion drive, the rift drive and the thruster";
}

}  // namespace
