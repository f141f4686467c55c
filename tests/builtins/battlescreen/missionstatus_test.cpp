// showMissionStatus on the battle screen: it toggles the objectives panel
// while the panel's interface element is enabled, and in a multiplayer game
// does nothing and still answers 1.
#include "builtins/builtins.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/function.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "tacticalfixture.h"

namespace {

// Adds the script side to the tactical screen: the catalogue is registered first, then the
// built-ins are bound to it.
class MissionStatus : public tactest::TacticalFixture {
protected:
    void SetUp() override {
        TacticalFixture::SetUp();
        if (HasFatalFailure()) return;
        RegisterCatalogue();
        ASSERT_TRUE(RegisterBuiltins());
    }
    // Parses, evaluates in the global pool and frees the tree. A line that does not parse yields
    // -12345, which no check here expects.
    float Run(const char* text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text, tree, nullptr, nullptr, 1)) << text << ": " << ExprLastError();
        if (!tree) return -12345.0f;
        const float v = tree->Evaluate(global_, true);
        tree->Destroy();
        return v;
    }
};

TEST_F(MissionStatus, TogglesTheObjectivesPanelOnlyWhileEnabledAndNotInMultiplayer) {
    GSTacObjectivesPanel* panel = screen_->ObjectivesPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_FALSE(panel->IsOpen());
    // The two calls pass 0 and then 1, yet the panel opens and then closes, so the state alone
    // decides.
    EXPECT_EQ(Run("showMissionStatus(0)"), 1);
    EXPECT_TRUE(panel->IsOpen()) << "the argument is not read";
    EXPECT_EQ(Run("showMissionStatus(1)"), 1);
    EXPECT_FALSE(panel->IsOpen());
    scene_->GUIEnable[6] = 0;  // element 12
    EXPECT_EQ(Run("showMissionStatus(1)"), 1);
    EXPECT_FALSE(panel->IsOpen());
    // The element is enabled again first, so that the multiplayer flag alone can be what keeps the
    // panel shut.
    scene_->GUIEnable[6] = 1;
    scene_->Multiplayer = true;
    EXPECT_EQ(Run("showMissionStatus(1)"), 1);
    EXPECT_FALSE(panel->IsOpen()) << "a multiplayer game has no mission status";
    scene_->Multiplayer = false;
}

}  // namespace
