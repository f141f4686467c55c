// The world view's screen state: SetScreen with its history, GoBack, the
// persistent tactical screen, the mini shot kept only for the save screen,
// the empty screens, a dedicated server and its scenes, and what the
// scripts' guiSelect may ask for.
#include <gtest/gtest.h>

#include <memory>

#include "game/ginterface.h"
#include "platform/gfx/gfxdevice.h"
#include "support/logcapture.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

int gDeleted = 0;

class CountedScreen : public guiScreen {
public:
    CountedScreen(guiMessageSource* source, const char* name) : guiScreen(source, name) {}
    ~CountedScreen() override { ++gDeleted; }
};

guiScreen* MakeTactical(guiMessageSource* s) { return new CountedScreen(s, "Tactical"); }
guiScreen* MakeOptions(guiMessageSource* s) { return new CountedScreen(s, "Options"); }
guiScreen* MakeLoadSave(guiMessageSource* s) { return new CountedScreen(s, "LoadSave"); }

class Screens : public WorldViewTest {
protected:
    void SetUp() override {
        WorldViewTest::SetUp();
        gDeleted = 0;
        RegisterScreen(3, MakeTactical);
        RegisterScreen(5, MakeOptions);
        RegisterScreen(21, MakeLoadSave);
        RegisterScreen(22, MakeLoadSave);
        CreateTacticalScreen(game.get());
        ASSERT_NE(TacticalScreen, nullptr);
    }
};

TEST_F(Screens, SwitchesKeepTheHistoryAndThePersistentTacticalScreen) {
    view->SetScreen(3, false);
    guiScreen* tactical = guiScreen::ActiveScreen;
    ASSERT_EQ(tactical, TacticalScreen);
    const auto history = view->history;

    // The id already shown changes nothing, not even the history.
    view->SetScreen(3, true);
    EXPECT_EQ(view->history, history);
    EXPECT_EQ(guiScreen::ActiveScreen, tactical);

    // Options over the battle: the tactical screen is hidden, not deleted.
    view->SetScreen(5, true);
    EXPECT_EQ(view->screenState, 5);
    EXPECT_EQ(gDeleted, 0) << "the persistent tactical screen is only hidden";
    ASSERT_NE(guiScreen::ActiveScreen, nullptr);
    EXPECT_NE(guiScreen::ActiveScreen, tactical);
    ASSERT_FALSE(view->history.empty());
    EXPECT_EQ(view->history.back(), 3);

    // Back: the options screen is deleted and the same tactical object shows.
    view->GoBack();
    EXPECT_EQ(view->screenState, 3);
    EXPECT_EQ(gDeleted, 1) << "the options screen is deleted";
    EXPECT_EQ(guiScreen::ActiveScreen, tactical);
    EXPECT_EQ(view->history, history);

    // An empty history: nothing happens.
    view->history.clear();
    view->GoBack();
    EXPECT_EQ(view->screenState, 3);
    EXPECT_EQ(guiScreen::ActiveScreen, tactical);
}

TEST_F(Screens, OnlyTheSaveScreenKeepsTheMiniShot) {
    struct Case {
        int id;
        bool kept;
    } cases[] = {{22, true}, {21, false}, {5, false}, {9, false}, {0, false}};
    for (const Case& c : cases) {
        view->SetScreen(3, false);
        GfxSurface* shot = nullptr;
        ASSERT_EQ(gui.Space().Device->CreateOffscreenPlainSurface(4, 4, GFXFMT_A8R8G8B8, &shot), GFX_OK);
        shot->AddRef();  // the test's own reference
        game->MiniShot = shot;
        view->SetScreen(c.id, false);
        EXPECT_EQ(game->MiniShot != nullptr, c.kept) << c.id;
        // Released by the switch: only the test's reference is left.
        EXPECT_EQ(shot->Release(), c.kept ? 1u : 0u) << c.id;
        if (c.kept) {
            game->MiniShot->Release();
            game->MiniShot = nullptr;
        }
    }
}

TEST_F(Screens, EmptyScreensAndADedicatedServer) {
    view->SetScreen(5, false);
    ASSERT_NE(guiScreen::ActiveScreen, nullptr);
    // 9 closes everything and shows nothing; asking again changes nothing.
    view->SetScreen(9, true);
    EXPECT_EQ(view->screenState, 9);
    EXPECT_EQ(guiScreen::ActiveScreen, nullptr);
    EXPECT_EQ(gDeleted, 1);
    const auto history = view->history;
    view->SetScreen(9, true);
    EXPECT_EQ(view->history, history);
    EXPECT_EQ(view->screenState, 9);

    // A dedicated server shows no screen: only fast-forward is cleared.
    game->HiddenWindow = true;
    game->RenderSuspended = true;
    view->SetScreen(5, true);
    EXPECT_FALSE(game->RenderSuspended);
    EXPECT_EQ(view->screenState, 9);
    EXPECT_EQ(view->history, history);
    EXPECT_EQ(guiScreen::ActiveScreen, nullptr);
    game->HiddenWindow = false;
}

// A dedicated server draws nothing: the scene makers the program registers
// give its world view their stand-ins (nothing drawn, every move ended at
// once), quietly, as it has no scene to lack.
TEST_F(Screens, ADedicatedServersScenesAreQuietStandIns) {
    RegisterCelestialSceneMakers();
    game->HiddenWindow = true;
    const quarn::test::LogCapture log;
    std::unique_ptr<GVGalaxyScene> galaxy(MakeGalaxyScene());
    ASSERT_NE(galaxy, nullptr);
    EXPECT_EQ(galaxy->RealGalaxy(), nullptr);
    EXPECT_TRUE(galaxy->CameraDone());
    EXPECT_TRUE(galaxy->ExpandDone());
    std::unique_ptr<GVNebulaScene> nebula(MakeNebulaScene(Find("Sol"), 0));
    ASSERT_NE(nebula, nullptr);
    EXPECT_TRUE(nebula->CameraDone());
    std::unique_ptr<GVWormholeScene> wormhole(MakeWormholeScene());
    ASSERT_NE(wormhole, nullptr);
    wormhole->Process(2);
    EXPECT_EQ(wormhole->TravelTime, 2.0f) << "the travel still takes its time";
    std::unique_ptr<GVIntroScene> intro(MakeIntroScene());
    ASSERT_NE(intro, nullptr);
    EXPECT_TRUE(intro->Finished());
    EXPECT_EQ(log.Text().find("not built yet"), std::string::npos) << log.Text();
    game->HiddenWindow = false;
}

TEST_F(Screens, ScriptSelectionsOfMissingModesAndLargeIds) {
    struct Case {
        int id;
        int state;  // the screen state afterwards
    } cases[] = {{8, 0}, {24, 5}, {23, 23}, {19, 19}};
    for (const Case& c : cases) {
        view->SetScreen(5, false);
        view->ScriptSelectScreen(c.id);
        EXPECT_EQ(view->screenState, c.state) << c.id;
    }
    EXPECT_NE(LogText().find("guiSelect(8)"), std::string::npos) << "the missing mode is logged";
    // While a mission's SceneInit runs, only the battle screen is chosen.
    view->SetScreen(5, false);
    view->sceneEventRunning = true;
    view->ScriptSelectScreen(20);
    view->sceneEventRunning = false;
    EXPECT_EQ(view->battleScreen, 20);
    EXPECT_EQ(view->screenState, 5);
}

TEST_F(Screens, MainMenuAndGalaxyLeaveTheWorld) {
    view->SetScreen(3, false);
    view->ShowMainMenu();
    EXPECT_EQ(view->worldState, 16);
    EXPECT_EQ(view->screenState, 7);
    view->ResetToGalaxy();
    EXPECT_EQ(view->worldState, 1);
    EXPECT_EQ(view->screenState, 1);
    view->EnterMultiplayer();
    EXPECT_EQ(view->worldState, 60);
    EXPECT_EQ(view->screenState, 10);
    // The lobby over a running battle stays when the world is left.
    view->ShowBattleOrLobby(false);
    EXPECT_EQ(view->overlayState, 60);
    EXPECT_EQ(view->screenState, 13);
    view->LeaveScreen();
    EXPECT_EQ(view->screenState, 13);
    EXPECT_EQ(view->worldState, 0);
}

TEST_F(Screens, TheZoomScreenShortensTheTransitionOnEscSpaceOrAClick) {
    struct Case {
        uint32_t message;
        uint64_t key;
        bool skips;
    } cases[] = {{0x100, 0x20, true}, {0x201, 0, true}, {0x100, 0x1B, true}, {0x100, 'A', false}, {0x202, 0, false}};
    for (const Case& c : cases) {
        view->SetScreen(6, false);
        view->fastTransitions = false;
        EXPECT_EQ(GInterface::DispatchInput(c.message, c.key, 0), c.skips) << c.message << " " << c.key;
        EXPECT_EQ(view->fastTransitions, c.skips) << c.message << " " << c.key;
        view->SetScreen(0, false);
    }
    // Without the zoom screen the keys are not taken.
    view->fastTransitions = false;
    EXPECT_FALSE(GInterface::DispatchInput(0x100, 0x20, 0));
    EXPECT_FALSE(view->fastTransitions);
}

}  // namespace
}  // namespace wvtest
