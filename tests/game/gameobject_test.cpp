// The game object without a running program: the frame's tick and render
// order with recording doubles (hide-overlays, held 2D frames, three
// screens), keys and typed commands, the message-box queue behind message
// 0x400, the modal loop's end on a close request, the statistics line and
// the memory log.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dtexture.h"
#include "fakes.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "gui/text/dscreen.h"
#include "gui/text/fontfixture.h"
#include "newgui/guiscreen.h"
#include "platform/window/window.h"
#include "support/tempdir.h"

namespace {

using gametest::FakeMode;
using gametest::FakeWorldView;
using gametest::Trace;

// Binary mode keeps the bytes as written, which the length check on the memory log relies on. A
// file that can't be opened gives an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A screen of the new GUI that notes its update and its drawing.
class TraceScreen : public guiScreen {
public:
    explicit TraceScreen(guiMessageSource* source) : guiScreen(source, "Trace") {}
    // The hook is called with before both true and false. Noting only one of them leaves a single
    // entry per frame in the trace.
    void OnUpdate(float, bool before) override {
        if (before) Trace().push_back("gui update");
    }
    void OnRender(bool start) override {
        if (start) Trace().push_back("gui render");
    }
};

// A screen that notes the keys and buttons going down with their modifiers.
class KeyScreen : public guiScreen {
public:
    explicit KeyScreen(guiMessageSource* source) : guiScreen(source, "Keys") {}
    bool OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) override {
        downs.emplace_back(code, mods);
        return true;
    }
    std::vector<std::pair<int, int>> downs;  // code, modifiers
};

// Sets up a game object with a GUI harness and a log file of its own, but no world view, window or
// screen. Tests add what they need, so the others also cover the game running without them.
class GameObject : public ::testing::Test {
protected:
    void SetUp() override {
        Trace().clear();
        ASSERT_TRUE(gui.Start(false, 64, 64));
        game = std::make_unique<GGame>();
        TheGame = game.get();
        logPath = (tmp.Path() / "test.log").string();
        LogSetPath(logPath.c_str());
        LogEnable(true);
    }
    // The active screen pointer is cleared before its screen is deleted, and the screen goes
    // before the game that is its message source. The neighbour hooks are process-wide, so they
    // are put back to their defaults lest one test's lambdas run in the next.
    void TearDown() override {
        if (screen) {
            guiScreen::ActiveScreen = nullptr;
            screen.reset();
        }
        delete game->View;
        game->View = nullptr;
        gvSpace = nullptr;
        ShellNeighbours() = GShellNeighbours{};
        game.reset();
        TheGame = nullptr;
        Game = nullptr;
        LogSetPath(nullptr);
    }
    std::string Log() const { return ReadFile(logPath); }
    // The view is handed to game->View and deleted in TearDown. Its constructor also points
    // gvSpace at itself, which is why TearDown clears that too.
    FakeWorldView* AddView() {
        auto* v = new FakeWorldView();
        game->View = v;
        return v;
    }
    void ShowTraceScreen() {
        screen = std::make_unique<TraceScreen>(game.get());
        screen->Show(false);
        ASSERT_EQ(guiScreen::ActiveScreen, screen.get());
    }
    quarn::test::TempDir tmp;
    quarn::test::GuiHarness gui;
    std::unique_ptr<GGame> game;
    std::unique_ptr<TraceScreen> screen;
    std::string logPath;
};

TEST_F(GameObject, HideOverlaysSkipsTheGuisButNotTheViewAndTheModes) {
    AddView();
    FakeMode mode("Mode");
    GInterface::Activate({"Mode"});
    ShowTraceScreen();
    struct Case {
        bool hide;
        std::vector<std::string> tick, render;
    } cases[] = {
        {false,
         {"view tick", "Mode tick", "gui update"},
         {"Mode render", "Mode render above", "gui render", "view render2d"}},
        {true, {"view tick", "Mode tick"}, {"Mode render", "Mode render above", "view render2d"}},
    };
    for (const Case& c : cases) {
        game->HideOverlays = c.hide;
        Trace().clear();
        game->Tick(0.02f);
        EXPECT_EQ(Trace(), c.tick) << c.hide;
        // Cleared between the two calls, so that each expected list holds the entries of one call
        // only, in exact order.
        Trace().clear();
        game->Render2D();
        EXPECT_EQ(Trace(), c.render) << c.hide;
    }
}

TEST_F(GameObject, HeldFramesDrawOnlyTheViewsTwoDimensionalLayerAndTakeNoInput) {
    AddView();
    FakeMode mode("Mode");
    GInterface::Activate({"Mode"});
    // Traced through the loop, 3 means that frames 0, 1 and 2 are held and frame 3 is the first
    // drawn in full. Escape is refused for as long as the counter is above 0.
    game->Hold2DFrames = 3;  // as after loading a game, within a frame
    std::vector<int> full;
    for (int frame = 0; frame < 5; ++frame) {
        if (frame > 0) game->Tick(0.02f);
        EXPECT_EQ(game->OnInput(WM_KEYDOWN, VK_ESCAPE, 0), game->Hold2DFrames == 0) << frame;
        Trace().clear();
        game->Render2D();
        // The view's 2D layer must be the last entry, in held frames as in full ones, so the modes
        // never draw over it.
        const bool viewDrawn = !Trace().empty() && Trace().back() == "view render2d";
        EXPECT_TRUE(viewDrawn) << frame;
        // The trace was cleared just before Render2D, so this adds 0 or 1 per frame. Count
        // compares whole entries, so "render above" is not counted as "render".
        full.push_back(mode.Count("render"));
    }
    EXPECT_EQ(full, (std::vector<int>{0, 0, 0, 1, 1})) << "three held frames";
}

TEST_F(GameObject, ThreeScreensDrawTheViewOncePerThird) {
    struct ViewportView : FakeWorldView {
        void Render() override {
            // Reads the viewport in force at the moment of the call, through TheGame->DS, so
            // game->DS has to be set before Render runs.
            const GfxViewport& vp = TheGame->DS->GetViewport();
            Trace().push_back(std::to_string(vp.X) + "+" + std::to_string(vp.Width));
        }
    };
    auto* view = new ViewportView();
    game->View = view;
    game->DS = &gui.Space();
    // Only the value 2 splits the picture. The back buffer is 64 wide and 64 / 3 is 21 in whole
    // numbers, so the thirds start at 0, 21 and 42, and the last one ends at 63. With 0 and 1 the
    // view is drawn once over the full 64.
    for (int triple : {0, 1, 2}) {
        game->DS->TripleHead = triple;
        game->DS->SetHeadViewport(0);
        Trace().clear();
        game->Render();
        if (triple == 2)
            EXPECT_EQ(Trace(), (std::vector<std::string>{"0+21", "21+21", "42+21"}));
        else
            EXPECT_EQ(Trace(), (std::vector<std::string>{"0+64"})) << triple;
    }
    EXPECT_EQ(game->DS->GetViewport().Width, 64u) << "the whole back buffer again";
    game->DS->TripleHead = 0;
    // The space belongs to the harness, so the game lets go of it before the teardown.
    game->DS = nullptr;
}

TEST_F(GameObject, MessageBoxTextsTravelAsQueuedNumbersNeverAsPointers) {
    AddView();
    // Static because the hooks below capture nothing and can reach only static or global data. It
    // is cleared by hand since it keeps its contents if the test is repeated in one run.
    static std::vector<std::string> shown;
    shown.clear();
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return true; };
    // Stands in for the box and its answer: setting ModalDone at once lets the modal loop end,
    // where it would otherwise wait for a player.
    n.OpenMessageBox = [](const char* text, int kind) {
        shown.push_back(std::string(text) + "/" + std::to_string(kind));
        TheGame->ModalDone = true;
    };
    // The texts get the numbers 1 and 2 in the order of posting. Asking for 2 first shows that a
    // text is found by its number and not by its place in the queue.
    game->PostMessageBox("first");
    game->PostMessageBox("second");
    game->OnInput(WM_USER, 0, 2);
    // Showing a text takes it out of the queue, so the same number a second time opens no box.
    // That keeps "second" from appearing twice in the list below.
    game->OnInput(WM_USER, 0, 2);  // taken already
    game->OnInput(WM_USER, 0, 0x7fff1234);  // a number nobody queued (a forged pointer)
    game->OnInput(WM_USER, 0, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"second/0", "first/0"}));
    EXPECT_NE(Log().find("no such text queued"), std::string::npos) << Log();
}

TEST_F(GameObject, ACloseRequestEndsTheModalLoopWithZeroAndClosesOneFrameLater) {
    AddView();
    auto* window = new PlatformWindow();
    window->CreateWithoutDisplay();
    game->Window = window;
    game->Running = true;
    game->State = 2;
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return true; };
    // The box opens, then the player closes the window before answering.
    n.OpenMessageBox = [](const char*, int) { TheGame->Close(); };
    // Close runs while the box is being opened, inside this call. The loop then returns 0 as if
    // the box had been declined, and both ModalDepth and ModalDone are back at rest for the next
    // box.
    EXPECT_EQ(game->ModalMessageBox("Quit?", 1), 0);
    EXPECT_EQ(game->ModalDepth, 0);
    EXPECT_FALSE(game->ModalDone);
    WinMsg msg;
    // PeekMessage takes messages off the queue, so the first drain leaves it empty. A WM_CLOSE
    // found by the second drain can therefore come only from the Tick between them.
    bool closeQueued = false;
    while (window->PeekMessage(&msg)) closeQueued |= msg.message == WM_CLOSE;
    EXPECT_FALSE(closeQueued) << "not while the loop ran";
    game->Tick(0.02f);
    while (window->PeekMessage(&msg)) closeQueued |= msg.message == WM_CLOSE;
    EXPECT_TRUE(closeQueued) << "the next frame closes";
    EXPECT_EQ(game->State, 0);
}

TEST_F(GameObject, HiddenDifficultyWordsSetTheLevelAndSaveMisc) {
    const std::filesystem::path user = tmp.Path() / "user";
    std::filesystem::create_directories(user);
    Options::SetFolders((tmp.Path().string() + "/").c_str(), user.string().c_str());
    // The options block is shared by the whole process, so it is reset here and again at the end.
    Options::ResetToDefaults();
    static std::string flash;
    ShellNeighbours().ShowFlashMessage = [](const char* text) { flash = text; };
    struct Case {
        const char* word;
        uint32_t level;
    } cases[] = {{"q8", 2}, {"Q9", 3}, {"q7", 1}, {"Q8\t", 2}};  // the closing Tab's byte is not the word's
    // The level is the digit less 6, so q7 gives 1 and q9 gives 3, in either case of the letter.
    // Each word sets another level than the one before it, so a word that did nothing would be
    // noticed.
    for (const Case& c : cases) {
        EXPECT_TRUE(game->OnTypedCommand(c.word)) << c.word;
        EXPECT_EQ(Options::Block.Misc.DifficultyLevel, c.level) << c.word;
        EXPECT_EQ(flash, "DIFFICULTY LEVEL " + std::to_string(c.level));
        std::string misc;
        // Searches the whole user folder, since the test does not depend on which subfolder the
        // options are saved in. The file is read anew for each word, which shows that every change
        // is saved at once.
        for (const auto& e : std::filesystem::recursive_directory_iterator(user))
            if (e.path().filename() == "Misc.ini") misc = ReadFile(e.path());
        EXPECT_NE(misc.find("DifficultyLevel " + std::to_string(c.level)), std::string::npos) << misc;
    }
    // By the same count q6 would be level 0. It is not a command, and the call reports it as not
    // handled.
    EXPECT_FALSE(game->OnTypedCommand("q6"));
    Options::ResetToDefaults();
}

TEST_F(GameObject, TheStatisticsLineStartsAtTheNextFullSecondAndGoesAtOnce) {
    gui.Stop();  // the world below brings its own device and renderer
    quarn::test::GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
    quarn::test::WriteTestFont(world, "test");
    auto top = std::make_unique<DScreen>();
    ASSERT_TRUE(top->Init(&world.gui.Space()));
    ASSERT_TRUE(top->AddFont("fonts\\test"));
    game->TopScreen = top.get();
    // Walks the list of shown glyphs and counts those with the statistics id, so other text on the
    // top screen would not disturb the result.
    auto statsGlyphs = [&] {
        int n = 0;
        for (const DScreenGlyph* g = top->FirstShown(); g; g = g->next) n += g->id == GGame::kStatsId;
        return n;
    };
    // The key is F8 with Shift and Ctrl, the modifiers being packed into the same value as the key
    // code. The same message later switches the line off again.
    EXPECT_TRUE(game->OnMessage(WM_KEYDOWN, KEYMOD_SHIFT | KEYMOD_CTRL | 0x77, 0));
    EXPECT_TRUE(game->ShowStats);
    game->Tick(0.1f);
    EXPECT_EQ(statsGlyphs(), 0) << "not before a new second begins";
    // The two ticks come to only 0.2 seconds, so the count of a finished second is put in by hand.
    // It is the non-zero count that lets the line appear in the next tick.
    game->FramesLastSecond = 60;
    game->Tick(0.1f);
    game->FramesLastSecond = 0;
    EXPECT_GT(statsGlyphs(), 0);
    bool blue = false, box = false;
    for (const DScreenGlyph* g = top->FirstShown(); g; g = g->next) {
        blue |= g->color.r == 0.6f && g->color.g == 0.8f && g->color.b == 1.0f;
        box |= g->color.r == 0 && g->color.g == 0 && g->color.b == 0 && g->color.a == 1;
    }
    EXPECT_TRUE(blue) << "the values";
    EXPECT_TRUE(box) << "the black box behind them";
    EXPECT_TRUE(game->OnMessage(WM_KEYDOWN, KEYMOD_SHIFT | KEYMOD_CTRL | 0x77, 0));
    EXPECT_EQ(statsGlyphs(), 0) << "gone at once";
    // The top screen is a local of this test and is destroyed before TearDown runs, so the game
    // must not keep the pointer.
    game->TopScreen = nullptr;
}

// A long build below the game (the star-system view) starts the game's
// wait screen: shown until the next frame, the build's time kept out of
// that frame's.
TEST_F(GameObject, ALongBuildStartsTheWaitScreenUntilTheNextFrame) {
    // Both flags start out false, so that only StartWaitScreen can have set them.
    game->WaitShown = false;
    game->RestartTiming = false;
    StartWaitScreen();
    EXPECT_TRUE(game->WaitShown);
    EXPECT_TRUE(game->RestartTiming);
    game->Tick(0.02f);
    EXPECT_FALSE(game->WaitShown);
}

TEST_F(GameObject, AnUnwritableMemoryLogIsALogLine) {
    const std::filesystem::path root = tmp.Path() / "root";
    std::filesystem::create_directories(root / "memusage.log");  // a folder where the file would be
    // The folder needs its closing slash, because the log's file name is put straight behind it.
    std::snprintf(game->RootFolder, sizeof game->RootFolder, "%s/", root.string().c_str());
    EXPECT_FALSE(game->AppendMemoryUsage());
    EXPECT_NE(Log().find("memusage.log: "), std::string::npos) << Log();
    // The folder is empty, so it can be removed, which frees the name. The same call then succeeds
    // without any other change.
    std::filesystem::remove(root / "memusage.log");
    EXPECT_TRUE(game->AppendMemoryUsage());
    const std::string line = ReadFile(root / "memusage.log");
    // The columns have a fixed width with leading zeros, so the length can be compared although
    // the values differ from run to run.
    EXPECT_EQ(line.size(), std::string("000     0,000,000    0,000,000    0,000,000\n").size()) << line;
    EXPECT_EQ(line.rfind("000   ", 0), 0u) << "no mission: number 0";
    // The last column is the heap in use, which a running program never
    // has empty.
    unsigned mission = 9, t[3], m[3], h[3] = {0, 0, 0};
    // Each amount is read as three groups parted by commas. Together with the mission number that
    // makes ten conversions, and fewer means that the layout has changed.
    ASSERT_EQ(std::sscanf(line.c_str(), "%u %u,%u,%u %u,%u,%u %u,%u,%u", &mission, &t[0], &t[1], &t[2], &m[0],
                          &m[1], &m[2], &h[0], &h[1], &h[2]),
              10)
        << line;
    // Puts the groups together again: 1,234,567 is read as 1, 234 and 567 and gives 1000000 +
    // 234000 + 567.
    EXPECT_GT(h[0] * 1000000ull + h[1] * 1000ull + h[2], 0ull) << line;
}

TEST_F(GameObject, KeysHandledOnlyUnderAConditionGoOnToTheModes) {
    FakeMode mode("Mode");
    GInterface::Activate({"Mode"});
    struct Case {
        uint64_t key;
        bool handled;
    } cases[] = {
        {0x78, false},                          // F9 while the debugger is not stopped
        {KEYMOD_CTRL | 'W', false},             // no world view
        {KEYMOD_SHIFT | KEYMOD_CTRL | 'J', false},
        {KEYMOD_SHIFT | KEYMOD_CTRL | 'M', false},  // no mission
        {KEYMOD_SHIFT | KEYMOD_CTRL | 'X', false},  // no battle
        {KEYMOD_SHIFT | KEYMOD_CTRL | 'O', true},
    };
    // A key the game does not handle must reach the mode exactly once, and a handled one not at
    // all. Both the return value and the mode's trace are checked, since either could be wrong
    // alone.
    for (const Case& c : cases) {
        Trace().clear();
        EXPECT_EQ(game->OnMessage(WM_KEYDOWN, c.key, 0), c.handled) << std::hex << c.key;
        EXPECT_EQ(mode.Count("key"), c.handled ? 0 : 1) << std::hex << c.key;
    }
    // The other side of the condition: with the debugger stopped, F11 is handled and lets it run
    // on.
    game->DebugStopped = true;
    EXPECT_TRUE(game->OnMessage(WM_KEYDOWN, 0x7A, 0));
    EXPECT_FALSE(game->DebugStopped);
    EXPECT_TRUE(game->OnMessage(WM_KEYDOWN, KEYMOD_CTRL | 'Q', 0));
    EXPECT_TRUE(game->Quitting);
}

// The modifiers of a GUI message are those of the messages taken so far,
// not SDL's device state: an input script queues Ctrl's press and release
// around Backspace's within one turn, and none of them reaches SDL's own
// keyboard state, yet the screen sees Backspace with Ctrl and the keys
// before and after without it; a click with Shift held carries both.
TEST_F(GameObject, ScriptedModifiersReachTheScreenWithTheKeyTheyHeld) {
    AddView();
    // SetUp sets only TheGame. This test sends messages through the window procedure and sets Game
    // as well; TearDown clears it.
    Game = game.get();
    game->Window = new PlatformWindow();
    game->Window->CreateWithoutDisplay();
    game->Window->SetProcedure(&DApplication::WindowProcedure);
    game->TypedLength = -1;
    game->State = 2;
    game->Running = true;
    KeyScreen keys(game.get());
    keys.Show(false);
    ASSERT_EQ(guiScreen::ActiveScreen, &keys);
    std::string error;
    ASSERT_TRUE(game->Window->LoadInputScriptText(
        "key a\nkey ctrl+backspace\nkey b\ndown shift\nclick left 5 5\nup shift\nclick right 6 6\n", &error))
        << error;
    // One call takes the whole script, so every press and release is handled within a single turn.
    ASSERT_TRUE(game->PumpMessages());
    constexpr int kCtrl = GuiModCtrl, kShift = GuiModShift;
    // A modifier's own press already carries its bit, and so does a mouse button's. The last click
    // shows neither Shift nor the left button, because both were released before it.
    const std::vector<std::pair<int, int>> expected = {
        {'A', 0}, {VK_CONTROL, kCtrl}, {VK_BACK, kCtrl}, {'B', 0},
        {VK_SHIFT, kShift}, {1, kShift | GuiModLeftButton}, {2, GuiModRightButton},
    };
    EXPECT_EQ(keys.downs, expected);
    EXPECT_EQ(game->GetModifiers(), 0) << "everything released";
    // The screen is a local, so it must stop being the active one before it goes out of scope.
    guiScreen::ActiveScreen = nullptr;
    delete game->Window;
    game->Window = nullptr;
}

TEST_F(GameObject, EscFastForwardsABattleBehindAnotherScreenOnceElseOpensTheMenu) {
    FakeWorldView* view = AddView();
    gvSpace = view;
    static int menus = 0;
    menus = 0;
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return true; };
    n.OpenIngameMenu = [] { ++menus; };
    alignas(16) static char battleStandIn[16];
    // The game only needs to see that there is a battle, so any address other than null will do.
    view->battle = reinterpret_cast<TScene*>(battleStandIn);  // never dereferenced
    view->screenState = 16;  // an engine movie over the battle
    EXPECT_TRUE(game->OnInput(WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_TRUE(game->RenderSuspended);
    // The second Esc is still reported as handled, but it neither opens the menu nor reaches
    // anything else while the fast-forward is on.
    EXPECT_TRUE(game->OnInput(WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_EQ(menus, 0);
    // Only the screen state changes here; the battle and RenderSuspended stay as they were. With
    // the battle itself on show, Esc opens the menu even though the fast-forward flag is still
    // set.
    view->screenState = 3;  // the battle screen
    EXPECT_TRUE(game->OnInput(WM_KEYDOWN, VK_ESCAPE, 0));
    EXPECT_EQ(menus, 1);
    game->RenderSuspended = false;
}

}  // namespace
