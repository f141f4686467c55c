// Warnings on battle ships of the demo game: every warning number the
// program raises has a record with its icon, a ship's queue speaks through
// its battle's voice queue, and an exploding ship takes no new warnings.
#include "../ship/shipfixture.h"
#include "basic/render/dspace.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uwarning.h"

namespace {

using namespace shiptest;

class ShipWarnings : public ShipFixture {};

TEST_F(ShipWarnings, TheDemoGameDefinesEveryRaisedWarningWithItsIcon) {
    // Read the file again on the device, which loads the icons.
    DS = ds_.get();
    for (WarningRecord& w : universe_->Warnings) w.Reset();
    ASSERT_TRUE(universe_->ReadDataFile("universe\\tactics\\warnings.ini"));
    for (int id = 1; id <= 86; ++id) {
        const WarningRecord* w = FindWarning(id);
        ASSERT_NE(w, nullptr) << "warning " << id;
        EXPECT_NE(w->Icon, nullptr) << "warning " << id;
        EXPECT_GT(w->Duration, 0) << "warning " << id;
    }
    for (WarningRecord& w : universe_->Warnings) w.Reset();  // icons go before the device
    DS = nullptr;
}

TEST_F(ShipWarnings, AShipsWarningsSpeakThroughItsBattleUntilItExplodes) {
    TShip* ship = Build(NewUShip(3, universe_->PlayersRace));
    ship->SetBehaviour(ship->Behaviour());  // as its preparation does: the flags give the queue
    ASSERT_NE(ship->Warnings, nullptr) << "a present ship has a warnings queue";
    const WarningRecord* hull = FindWarning(14);
    ASSERT_NE(hull, nullptr);
    ASSERT_TRUE(hull->HasVoices());
    EXPECT_STREQ(hull->NameText, "Hull critical") << "the localised name";
    EXPECT_STREQ(hull->DescriptionText, "Hull critical.");
    ship->Warnings->Raise(14);
    ASSERT_NE(ship->Warnings->Find(14), nullptr);
    ASSERT_EQ(battle_->WarningVoices.Entries.Count, 1);
    EXPECT_EQ(battle_->WarningVoices.Entries.First(), ship->Warnings->Find(14));

    ship->Warnings->Clear();
    EXPECT_EQ(battle_->WarningVoices.Entries.Count, 0);
    ship->State.Condition = 2;  // exploding
    ship->Warnings->Raise(14);
    ship->Warnings->Raise(13);
    EXPECT_EQ(ship->Warnings->Entries.Count, 0);
    EXPECT_EQ(battle_->WarningVoices.Entries.Count, 0);
}

}  // namespace
