// The screen factory: screens registered by id, the one tactical screen
// shown again, ids nothing registered, the persistent array's growth and
// index check, and texts from keys.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "gui/guiharness.h"
#include "newgui/guiscreen.h"
#include "script/scriptio.h"
#include "script/texts.h"
#include "support/tempdir.h"

namespace {

// Counts the calls of both makers below. SetUp zeroes it, so a test can tell a screen shown again
// from one built anew.
int gMade = 0;

guiScreen* MakeTactical(guiMessageSource* source) {
    ++gMade;
    return new guiScreen(source, "Tactical");
}

guiScreen* MakeOptions(guiMessageSource* source) {
    ++gMade;
    return new guiScreen(source, "Options");
}

class Factory : public ::testing::Test {
protected:
    void SetUp() override {
        gMade = 0;
        ASSERT_TRUE(gui.Start(false, 64, 64));
        game = std::make_unique<GGame>();
        TheGame = game.get();
        Game = game.get();
        logPath = (tmp.Path() / "test.log").string();
        LogSetPath(logPath.c_str());
        LogEnable(true);
    }
    // The order matters. The screens go while the game object, their message source, still exists,
    // and the game goes before the two global pointers to it are cleared. The registry is emptied
    // because it outlives the fixture, and ids 3 or 5 would otherwise stay registered for the next
    // test.
    void TearDown() override {
        ShutdownScreens();
        if (guiScreen::ActiveScreen == options_) guiScreen::ActiveScreen = nullptr;
        delete options_;
        ClearScreenRegistry();
        game.reset();
        TheGame = nullptr;
        Game = nullptr;
        LogSetPath(nullptr);
    }
    std::string Log() const {
        std::ifstream in(logPath);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    quarn::test::TempDir tmp;
    quarn::test::GuiHarness gui;
    std::unique_ptr<GGame> game;
    // The fixture owns this screen once a test stores it here. It stays null in tests that make
    // none, and deleting null does nothing.
    guiScreen* options_ = nullptr;
    std::string logPath;
};

TEST_F(Factory, TheTacticalScreenIsOneObjectShownAgain) {
    RegisterScreen(3, MakeTactical);
    CreateTacticalScreen(game.get());
    ASSERT_NE(TacticalScreen, nullptr);
    EXPECT_EQ(PersistentScreens().Count(), 1);
    EXPECT_EQ(TacticalScreen->Source(), game.get()) << "built with the game object's message ring";
    for (int i = 0; i < 2; ++i) {
        SwitchToScreen(3);
        EXPECT_EQ(guiScreen::ActiveScreen, TacticalScreen) << i;
    }
    EXPECT_EQ(gMade, 1) << "no second tactical screen";
    // TearDown calls this again, so a second shutdown on an empty array has to be harmless.
    ShutdownScreens();
    EXPECT_EQ(PersistentScreens().Count(), 0);
    EXPECT_EQ(TacticalScreen, nullptr);
}

TEST_F(Factory, NewScreensAreMadeEachTimeAndUnregisteredIdsShowNothing) {
    RegisterScreen(5, MakeOptions);
    // Cleared first, so that finding it true afterwards proves the switch set it.
    game->RestartTiming = false;
    SwitchToScreen(5);
    options_ = guiScreen::ActiveScreen;
    ASSERT_NE(options_, nullptr);
    EXPECT_STREQ(options_->Name(), "Options");
    EXPECT_TRUE(game->RestartTiming) << "the time spent making it is not game time";
    // Ids 1 and 21 are known but have no maker here. Each switch leaves a log line and the active
    // screen as it was, unlike the ids outside the table, which end the program.
    SwitchToScreen(1);
    SwitchToScreen(21);
    EXPECT_EQ(guiScreen::ActiveScreen, options_);
    EXPECT_NE(Log().find("GSGalaxy: not built yet"), std::string::npos) << Log();
    EXPECT_NE(Log().find("GSLoadSave: not built yet"), std::string::npos) << Log();
    EXPECT_EQ(gMade, 1);
}

TEST_F(Factory, PersistentScreensGrowBySixtyFourAndCheckTheirIndex) {
    PersistentScreenArray screens;
    // One element more than the first block of 64, so the last Add has to grow the array. Each
    // element only lends a distinct address to compare.
    static char marks[65];
    auto fake = [](int i) { return reinterpret_cast<guiScreen*>(&marks[i]); };  // never dereferenced
    for (int i = 0; i < 64; ++i) screens.Add(fake(i));
    EXPECT_EQ(screens.Capacity(), 64);
    screens.Add(fake(64));
    EXPECT_EQ(screens.Capacity(), 128);
    EXPECT_EQ(screens.Count(), 65);
    for (int i = 0; i < 65; ++i) EXPECT_EQ(screens.At(i), fake(i)) << i;
    // Index 65 equals the count but lies well below the capacity of 128, so this shows that the
    // check uses the count. The exit happens in the death test's child process, and the test goes
    // on.
    EXPECT_EXIT(screens.At(65), ::testing::ExitedWithCode(3), "pIdx>=0 && pIdx<mCount");
    EXPECT_EXIT(screens.At(-1), ::testing::ExitedWithCode(3), "pIdx>=0 && pIdx<mCount");
    // This test adds nothing to the shared array, so even index 0 is out of range there.
    EXPECT_EXIT(PersistentScreenAt(0), ::testing::ExitedWithCode(3), "pIdx>=0 && pIdx<mCount");
}

TEST_F(Factory, IdsOutsideTheTableAreABrokenInvariant) {
    for (int id : {0, 6, 8, 15, 19, 23, -1})
        EXPECT_EXIT(SwitchToScreen(id), ::testing::ExitedWithCode(3), "Expression: false") << id;
}

TEST_F(Factory, TextsAndTooltipsFromKeys) {
    gTexts.Clear();
    // key_same has a text equal to its own key, which counts as no text. A key with a leading "-"
    // holds the long text that becomes the description.
    const std::string block =
        "TEXT \"key_same\" 0 \"key_same\" END\nTEXT \"key_a\" 0 \"Alpha\" END\nTEXT \"-key_a\" 0 \"Long alpha\" END\n"
        "TEXT \"key_b\" 0 \"Beta\" END\n";
    ScriptTextReader reader(block, "texts.ini");
    gTexts.Read(reader, 0, false);
    struct Case {
        const char* key;
        const char* text;
    } cases[] = {{"key_a", "Alpha"}, {"key_same", ""}, {"no_such_key", ""}};
    for (const Case& c : cases) EXPECT_STREQ(TextOrKey(c.key), c.text) << c.key;
    guiControl control("c", nullptr, guiRect{}, nullptr);
    SetTooltipKeys(&control, "key_a");
    EXPECT_STREQ(control.mTooltip.c_str(), "Alpha");
    EXPECT_STREQ(control.mDescription.c_str(), "Long alpha");
    // The same control is used again on purpose: "Long alpha" from key_a must be replaced by an
    // empty description, not left standing.
    SetTooltipKeys(&control, "key_b");
    EXPECT_STREQ(control.mTooltip.c_str(), "Beta");
    EXPECT_STREQ(control.mDescription.c_str(), "") << "a key with a text but no \"-\" text";
    // For an unknown key the tooltip shows the key itself, whereas TextOrKey above gives an empty
    // string for it.
    SetTooltipKeys(&control, "no_such_key");
    EXPECT_STREQ(control.mTooltip.c_str(), "no_such_key");
    gTexts.Clear();
}

}  // namespace
