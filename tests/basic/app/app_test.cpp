// The application shell at message level: the time step of each frame
// against a fake clock, the frame counter of the last second, the key
// translation with the hidden typed command, mouse state, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/render/dspace.h"
#include "meshconv/imageio.h"
#include "platform/clock.h"
#include "platform/window/window.h"

namespace {

struct Recorded {
    uint32_t message;
    uint64_t wParam;
};

class TestApp : public DApplication {
public:
    std::vector<float> ticks;
    std::vector<bool> firstTicks;
    int renders = 0, renders2D = 0;
    std::vector<std::string> commands;
    std::vector<Recorded> messages;  // what OnMessage saw
    std::vector<Recorded> inputs;    // what OnInput saw
    bool allowClose = true;
    int shutdowns = 0;

    void Tick(float dt) override {
        ticks.push_back(dt);
        firstTicks.push_back(FirstTick);
        if (loadInTick && DS) DS->ResourcesLoaded = 1;  // a texture loaded in this frame
    }
    bool loadInTick = false;
    void Render() override { ++renders; }
    void Render2D() override { ++renders2D; }
    bool OnTypedCommand(const char* text) override {
        commands.emplace_back(text);
        return true;
    }
    bool OnMessage(uint32_t m, uint64_t w, int64_t) override {
        messages.push_back({m, w});
        return false;
    }
    bool OnInput(uint32_t m, uint64_t w, int64_t) override {
        inputs.push_back({m, w});
        return false;
    }
    bool CanClose() override { return allowClose; }
    void Shutdown() override { ++shutdowns; }
};

// An application running on a window without display and a fake clock.
class AppFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ClockSetFake(1'000'000'000);  // 1000 s
        app = new TestApp();
        Game = app;
        app->Window = new PlatformWindow();
        app->Window->CreateWithoutDisplay();
        app->Window->SetProcedure(&DApplication::WindowProcedure);
        app->TimerFrequency = ClockPerfFrequency();
        app->TypedLength = -1;
        app->State = 2;
        app->Running = true;
        app->RestartTiming = true;
    }
    void TearDown() override {
        delete app;
        Game = nullptr;
        ClockUseReal();
    }
    // Advances the clock by microseconds and runs one frame.
    void Frame(int64_t us) {
        ClockAdvanceFake(us);
        app->RunFrame();
    }
    void Key(bool down, SDL_Keycode sym) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = KMOD_NUM;
        app->Window->InjectEvent(e);
    }
    void Press(SDL_Keycode sym) {
        Key(true, sym);
        Key(false, sym);
    }
    // The keys that start a hidden typed command.
    void PressCtrlShiftTab() {
        Key(true, SDLK_LCTRL);
        Key(true, SDLK_LSHIFT);
        Press(SDLK_TAB);
        Key(false, SDLK_LSHIFT);
        Key(false, SDLK_LCTRL);
    }
    TestApp* app = nullptr;
};

TEST_F(AppFixture, TimeStepTable) {
    struct Step {
        int64_t advanceUs;
        int fixedRate;
        bool suspended, capture;
        float dt;
        const char* what;
    } steps[] = {
        {0, 0, false, false, 0.0f, "first frame after start-up"},
        {16'700, 0, false, false, 0.0167f, "ordinary frame"},
        {5'000'000, 0, false, false, 1.0f, "a stall of 5 s is clamped to 1 s"},
        {1'000'000, 0, false, false, 1.0f, "exactly one second"},
        {250, 0, false, false, 0.0f, "below the 0.1 ms unit... 2 units"},
        {3'000'000, 50, false, false, 0.02f, "fixed step rate"},
        {123'456, 0, true, false, 0.1f, "rendering suspended"},
        {77'000, 0, false, true, 0.033333335f, "sequence capture"},
        {77'000, 24, false, true, 1.0f / 24.0f, "fixed step wins over capture"},
    };
    for (const Step& s : steps) {
        app->FixedStepRate = s.fixedRate;
        app->RenderSuspended = s.suspended;
        app->CaptureSequence = s.capture;
        const size_t before = app->ticks.size();
        const int rendersBefore = app->renders;
        Frame(s.advanceUs);
        ASSERT_EQ(app->ticks.size(), before + 1) << s.what;
        if (s.advanceUs == 250)
            EXPECT_FLOAT_EQ(app->ticks.back(), 0.0002f) << s.what;
        else
            EXPECT_FLOAT_EQ(app->ticks.back(), s.dt) << s.what;
        EXPECT_EQ(app->renders, rendersBefore + (s.suspended ? 0 : 1)) << s.what;
    }
    // Capture steps are the float 1/30 exactly, whatever the real time.
    EXPECT_EQ(app->ticks[7], 1.0f / 30.0f);
    // The time base is whole 0.1 ms units: 0.05 ms more is nothing yet.
    app->CaptureSequence = false;
    app->FixedStepRate = 0;
    Frame(50);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.0f);
}

TEST_F(AppFixture, RestartAndClosingGiveZeroStepOrNoFrame) {
    Frame(0);
    Frame(400'000);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.4f);
    app->RestartTiming = true;
    Frame(3'000'000);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.0f) << "restart after a long operation";

    // The device's resources-loaded flag restarts the timing as well, once.
    DSpace ds;
    app->DS = &ds;
    ds.ResourcesLoaded = 1;
    Frame(700'000);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.0f);
    EXPECT_EQ(ds.ResourcesLoaded, 0);
    Frame(100'000);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.1f);
    app->DS = nullptr;

    // Close: State 0 stops the frames; the step after is restarted.
    app->Close();
    EXPECT_EQ(app->State, 0);
    EXPECT_TRUE(app->Quitting);
    const size_t n = app->ticks.size();
    Frame(500'000);
    EXPECT_EQ(app->ticks.size(), n);
    app->State = 2;
    Frame(500'000);
    EXPECT_FLOAT_EQ(app->ticks.back(), 0.0f);
}

// A frame's cost is the smaller of its time on the clock and the processor
// time used in it; loading frames do not count; from one second on a frame
// is slow.
TEST(AppFrameCosts, TheLongestFrameAndTheSlowOnes) {
    DFrameCosts c;
    const struct {
        int64_t clock, processor;
        bool loading, slow;
        int64_t longest;
        uint32_t longestFrame;
        const char* what;
    } frames[] = {
        {300'000, 900'000, false, false, 300'000, 1, "the driver's threads drawing side by side"},
        {2'500'000, 200'000, false, false, 300'000, 1, "a machine busy with other programs"},
        {1'800'000, 4'000'000, false, true, 1'800'000, 3, "a frame stuck in the driver"},
        {9'000'000, 9'000'000, true, false, 1'800'000, 3, "a frame that loaded textures"},
        {1'000'000, 1'000'000, false, true, 1'800'000, 3, "one second exactly"},
        {999'999, 5'000'000, false, false, 1'800'000, 3, "just under a second"},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(c.Add(f.clock, f.processor, f.loading), f.slow);
        EXPECT_EQ(c.Longest, f.longest);
        EXPECT_EQ(c.LongestFrame, f.longestFrame);
    }
    EXPECT_EQ(c.Frames, 6u);
    EXPECT_EQ(c.Counted, 5u);
    EXPECT_EQ(c.Slow, 2u);
}

// The loop counts its frames; one that loaded a texture does not count.
TEST_F(AppFixture, TheLoopCountsItsFramesButNotTheLoadingOnes) {
    DSpace ds;
    app->DS = &ds;
    Frame(0);
    Frame(100'000);
    app->loadInTick = true;
    Frame(100'000);
    app->loadInTick = false;
    Frame(100'000);
    EXPECT_EQ(app->FrameCosts.Frames, 4u);
    EXPECT_EQ(app->FrameCosts.Counted, 3u);
    EXPECT_EQ(app->FrameCosts.Slow, 0u);
    app->DS = nullptr;
}

TEST_F(AppFixture, FramesLastSecondOnlyOnTheFirstFrameOfASecond) {
    // Clock starts at 1000.0 s; frames every 0.3 s.
    std::vector<int> published;
    Frame(0);
    published.push_back(app->FramesLastSecond);
    for (int i = 0; i < 9; ++i) {
        Frame(300'000);
        published.push_back(app->FramesLastSecond);
    }
    // Frames at 1000.0, .3, .6, .9 | 1001.2, .5, .8 | 1002.1, .4, .7
    const std::vector<int> expected = {0, 0, 0, 0, 4, 0, 0, 3, 0, 0};
    EXPECT_EQ(published, expected);
}

TEST_F(AppFixture, HiddenTypedCommandReachesOnTypedCommand) {
    // Ctrl+Shift+Tab starts it, letters are collected (and hidden), Tab ends it.
    PressCtrlShiftTab();
    Press(SDLK_a);
    Press(SDLK_b);
    // Ctrl+Shift+Tab again restarts with an empty text.
    PressCtrlShiftTab();
    Press(SDLK_g);
    Press(SDLK_o);
    Press(SDLK_TAB);
    Press(SDLK_x);
    ASSERT_TRUE(app->PumpMessages());
    ASSERT_EQ(app->commands.size(), 1u);
    // The closing Tab's key-down is part of the text.
    EXPECT_EQ(app->commands[0], "GO\t");
    EXPECT_EQ(app->TypedLength, -1);
    EXPECT_EQ(app->KeyModifiers, 0);
    // No letter of the command reached the game; the X after it did.
    std::vector<uint64_t> downs;
    for (const Recorded& r : app->messages)
        if (r.message == WM_KEYDOWN) downs.push_back(r.wParam);
    const std::vector<uint64_t> expected = {VK_CONTROL, VK_SHIFT, VK_CONTROL, VK_SHIFT, 'X'};
    EXPECT_EQ(downs, expected);
}

TEST_F(AppFixture, TypedCommandStopsAtThirtyOneCodes) {
    app->TypedLength = 0;
    for (int i = 0; i < 40; ++i) Press(SDLK_a + (i % 26));
    Press(SDLK_TAB);
    ASSERT_TRUE(app->PumpMessages());
    ASSERT_EQ(app->commands.size(), 1u);
    EXPECT_EQ(app->commands[0], "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
}

TEST_F(AppFixture, TypedCommandCannotStartInAMultiplayerSession) {
    SetSessionActiveHook([] { return true; });
    PressCtrlShiftTab();
    Press(SDLK_a);
    Press(SDLK_TAB);
    ASSERT_TRUE(app->PumpMessages());
    SetSessionActiveHook(nullptr);
    EXPECT_TRUE(app->commands.empty());
    EXPECT_EQ(app->TypedLength, -1);
}

TEST_F(AppFixture, ModifiersAltF10AndSystemKeys) {
    Key(true, SDLK_LCTRL);
    Press(SDLK_h);  // Ctrl+H: screenshot request
    Key(false, SDLK_LCTRL);
    Press(SDLK_F10);
    Key(true, SDLK_LALT);
    Press(SDLK_F4);  // Alt+F4: nothing
    Key(false, SDLK_LALT);
    Key(true, SDLK_LSHIFT);
    Press(SDLK_F1);
    Key(false, SDLK_LSHIFT);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_TRUE(app->ScreenshotRequest);
    std::vector<Recorded> keys;
    for (const Recorded& r : app->messages)
        if (r.message != WM_CHAR) keys.push_back(r);
    const std::vector<Recorded> expected = {
        {WM_KEYDOWN, VK_CONTROL}, {WM_KEYDOWN, 0x20048}, {WM_KEYUP, 'H'},       {WM_KEYUP, VK_CONTROL},
        {WM_KEYDOWN, VK_F10},     {WM_KEYUP, VK_F10},    {WM_KEYDOWN, VK_MENU}, {WM_KEYUP, VK_MENU},
        {WM_KEYDOWN, VK_SHIFT},   {WM_KEYDOWN, 0x10070}, {WM_KEYUP, VK_F1},     {WM_KEYUP, VK_SHIFT},
    };
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].message, expected[i].message) << i;
        EXPECT_EQ(keys[i].wParam, expected[i].wParam) << i;
    }
    EXPECT_EQ(app->KeyModifiers, 0);
    EXPECT_EQ(app->State, 2);
    EXPECT_TRUE(app->Running);
    // Activation changes clear the modifiers held.
    Key(true, SDLK_LCTRL);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->KeyModifiers, 0x20000);
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    app->Window->InjectEvent(focus);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->KeyModifiers, 0);
}

TEST_F(AppFixture, MouseStateFollowsMovesAndButtons) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 100;
    e.motion.y = 50;
    app->Window->InjectEvent(e);
    e.motion.x = -20;  // captured, left of the window
    e.motion.y = 7;
    app->Window->InjectEvent(e);
    SDL_Event b{};
    b.type = SDL_MOUSEBUTTONDOWN;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.clicks = 1;
    app->Window->InjectEvent(b);
    b.button.button = SDL_BUTTON_RIGHT;
    b.button.clicks = 2;  // double click sets the bit too
    app->Window->InjectEvent(b);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->MouseX, -20);
    EXPECT_EQ(app->MouseY, 7);
    EXPECT_EQ(app->PrevMouseX, 100);
    EXPECT_EQ(app->PrevMouseY, 50);
    EXPECT_EQ(app->MouseButtons, 3);
    b.type = SDL_MOUSEBUTTONUP;
    b.button.button = SDL_BUTTON_LEFT;
    app->Window->InjectEvent(b);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->ReleasedButtons, 3);
    EXPECT_EQ(app->MouseButtons, 2);
    // The pump saves the position; a warp request puts it back.
    EXPECT_EQ(app->SavedMouseX, -20);
    app->WarpCursor = true;
    e.motion.x = 300;
    app->Window->InjectEvent(e);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->MouseX, -20);
    EXPECT_FALSE(app->WarpCursor);
    // Not running: the handlers leave everything alone.
    app->Running = false;
    app->Window->InjectEvent(e);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->MouseX, -20);
}

TEST_F(AppFixture, RefusedCloseKeepsRunningAndAnApprovedOneEndsTheLoop) {
    app->allowClose = false;
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    app->Window->InjectEvent(close);
    ASSERT_TRUE(app->PumpMessages());
    EXPECT_EQ(app->State, 2);
    EXPECT_TRUE(app->Running);
    EXPECT_FALSE(app->Quitting);
    EXPECT_EQ(app->shutdowns, 0);
    EXPECT_TRUE(app->Window->Exists());
    // Close refused through the game's own Close as well.
    app->Close();
    EXPECT_EQ(app->State, 2);

    app->allowClose = true;
    app->Close();  // State 0, WM_CLOSE posted
    EXPECT_EQ(app->State, 0);
    // The pump now blocks for one message, hands WM_CLOSE to the window
    // procedure (shutdown, destroy, quit) and reports the quit.
    bool more = true;
    for (int i = 0; i < 5 && more; ++i) more = app->PumpMessages();
    EXPECT_FALSE(more);
    EXPECT_EQ(app->shutdowns, 1);
    EXPECT_FALSE(app->Running);
    EXPECT_FALSE(app->Window->Exists());
}

TEST_F(AppFixture, MotionBlurWithoutDeviceTicksSubFrames) {
    Frame(0);
    app->MotionBlurFrames = 4;
    app->ticks.clear();
    app->firstTicks.clear();
    Frame(100'000);
    ASSERT_EQ(app->ticks.size(), 4u);
    for (float dt : app->ticks) EXPECT_FLOAT_EQ(dt, 0.025f);
    EXPECT_EQ(app->firstTicks, (std::vector<bool>{true, false, false, false}));
}

TEST(AppMotionBlur, FactorPerSubFrame) {
    struct Case {
        int m;
        uint32_t g;
    } cases[] = {{1, 255}, {2, 127}, {3, 85}, {4, 63}, {10, 25}, {256, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(DApplication::MotionBlurFactor(c.m), c.g) << c.m;
}

// On a device that draws nothing (a 64 x 48 back buffer): the frame after
// the start is neither presented nor captured, the next is number 0,
// counted and not saved, and each further frame is saved as the next
// numbered JPEG picture of the whole back buffer.
TEST_F(AppFixture, SequenceCaptureSkipsTheFirstFrameAndNumbersFromOne) {
    AppDeviceParams device;
    device.Null = true;
    device.Width = 64;
    device.Height = 48;
    ASSERT_TRUE(AppCreateDevice(app, device));
    app->Width = device.Width, app->Height = device.Height;
    Frame(0);
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "quarn_seq_test";
    std::filesystem::remove_all(folder);
    app->StartSequenceCapture(folder.c_str());
    EXPECT_EQ(std::string(app->CaptureFolder), folder.string() + "/");
    EXPECT_TRUE(app->SkipPresent);
    auto written = [&] {
        std::vector<std::string> names;
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    Frame(1'000);  // neither presented nor captured
    EXPECT_EQ(app->CaptureFrame, 0u);
    EXPECT_FALSE(app->SkipPresent);
    Frame(1'000);  // number 0: counted, not saved
    EXPECT_EQ(app->CaptureFrame, 1u);
    EXPECT_TRUE(written().empty());
    Frame(1'000);
    Frame(1'000);
    EXPECT_EQ(app->CaptureFrame, 3u);
    for (size_t i = app->ticks.size() - 4; i < app->ticks.size(); ++i) EXPECT_EQ(app->ticks[i], 1.0f / 30.0f);
    ASSERT_EQ(written(), (std::vector<std::string>{"seq00001.jpg", "seq00002.jpg"}));
    for (const std::string& name : written()) {
        RgbaImage picture;
        ASSERT_TRUE(LoadImageRgba((folder / name).string(), picture)) << name << " is no picture";
        EXPECT_EQ(picture.width, 64) << name;
        EXPECT_EQ(picture.height, 48) << name;
    }
    app->CaptureSequence = false;
    AppReleaseDevice(app);
    std::filesystem::remove_all(folder);
}

}  // namespace
