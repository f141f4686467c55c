// The countdown box on a scripted battle clock: its text, throbbing, slide
// and the event it raises once on the mission's rules; its rectangles and
// pixels on a headless GL device; the battle save's countdown entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "game/neighbours.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "screens/frame/gsbase.h"
#include "screens/tactical/gstaccountdown.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"

namespace {

constexpr int kW = 320, kH = 240;
double gClock = 0;
double ScriptedClock() { return gClock; }

class Countdown : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        gl_ = gui_.Start(true, kW, kH);
        if (!gl_) {
            ASSERT_TRUE(gui_.Start(false, kW, kH));
        }
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        savedFont_ = GuiFontLarge;
        if (gl_) {
            fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
            ASSERT_NE(fontTex_, nullptr);
            GuiFontLarge = CreateGuiFontFromTexture(fontTex_, 0.75f);
        }
        gClock = 0;
        GSTacCountdown::BattleClock = ScriptedClock;
        RegisterTacticalCountdown();
        GSTacCountdown::Create();
        box_ = GSTacCountdown::Instance();
        ASSERT_NE(box_, nullptr);
        // The mission's rules count the events by name.
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        rules_ = std::make_unique<cRuleSet>();
        ScriptTextReader r("Rule Event TimeUp Action \"U:Fired := U:Fired + 1\" end\n", "test.rules");
        ASSERT_TRUE(rules_->Load(r));
        savedRules_ = ActiveMissionRules;
        ActiveMissionRules = rules_.get();
    }
    void TearDown() override {
        ActiveMissionRules = savedRules_;
        rules_.reset();
        DeleteRetiredRuleSets();
        delete global_;
        ClearPoolStacks();
        GSTacCountdown::Free();
        GSTacCountdown::BattleClock = [] { return tScene ? tScene->Time : 0.0; };
        GuiFontLarge = savedFont_;
        if (fontTex_) fontTex_->Release();
        gui_.Stop();
        VDisk = savedDisk_;
    }
    // Frames of dt seconds on the battle clock (steps exact in binary, so
    // the clock holds whole sums).
    void Run(double seconds, float dt = 0.125f) {
        for (int i = 0, n = int(std::lround(seconds / dt)); i < n; ++i) {
            gClock += dt;
            box_->Update(dt);
        }
    }
    float Fired() { return global_->GetVarOrZero("Fired"); }
    // Pixels of the box's shown rectangle in the text's amber.
    std::vector<std::pair<int, int>> TextPixels() {
        guiRender::Instance->UploadDirty();
        gui_.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
        guiRender::Instance->BeginState();
        if (box_->Visible()) box_->Render();
        guiRender::Instance->EndState();
        const std::vector<uint32_t> px = gui_.Pixels();
        std::vector<std::pair<int, int>> out;
        // The clock's ink: amber over the box's blue gradient, also where a
        // glyph's edge covers a pixel only in part (the fully covered
        // pixels alone are a few of each stroke and lean to wherever the
        // font's strokes fall on whole pixels).
        for (int y = kH - 170; y < kH - 140; ++y)
            for (int x = kW - 100; x < kW; ++x) {
                const uint32_t c = px[size_t(y) * kW + size_t(x)];
                const int r = int(c >> 16 & 255), g = int(c >> 8 & 255), b = int(c & 255);
                if (r >= g && r > b + 25 && g > b + 15) out.push_back({x, y});
            }
        return out;
    }

    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    bool gl_ = false;
    DTexture* fontTex_ = nullptr;
    guiFont* savedFont_ = nullptr;
    GSTacCountdown* box_ = nullptr;
    Vars* global_ = nullptr;
    std::unique_ptr<cRuleSet> rules_;
    cRuleSet* savedRules_ = nullptr;
};

TEST_F(Countdown, NinetySecondsShowTheClockThrobInTheLastMinuteAndRaiseTheEventOnce) {
    box_->Start(90, "TimeUp");
    Run(0.125);
    EXPECT_EQ(box_->Text, "01:29");  // 89.875 s left, truncated
    EXPECT_TRUE(box_->SlidingIn);
    Run(0.875);
    EXPECT_FLOAT_EQ(box_->Slide, 1.0f);
    EXPECT_FALSE(box_->SlidingIn);
    EXPECT_FLOAT_EQ(box_->Intensity, 1.0f) << "no throbbing above a minute";
    Run(28.875);
    EXPECT_EQ(box_->Text, "01:00");  // 60.125 s left
    EXPECT_FLOAT_EQ(box_->Intensity, 1.0f);
    // From a minute on the intensity follows |sin| of the phase.
    Run(0.125);
    EXPECT_EQ(box_->Text, "01:00");
    EXPECT_NEAR(box_->Intensity, std::fabs(std::sin(box_->Phase)), 1e-5f);
    EXPECT_LT(box_->Intensity, 1.0f);
    Run(0.125);
    EXPECT_EQ(box_->Text, "00:59");
    EXPECT_EQ(Fired(), 0);
    Run(59.75);
    EXPECT_EQ(Fired(), 0) << "0.125 s are left";
    EXPECT_EQ(box_->Text, "00:00");
    Run(0.125);
    EXPECT_EQ(Fired(), 1);
    EXPECT_TRUE(box_->SlidingOut);
    EXPECT_TRUE(box_->Event.empty());
    // It slides out in one second and raises nothing more.
    Run(0.5);
    EXPECT_NEAR(box_->Slide, 0.5f, 1e-4f);
    Run(0.5);
    EXPECT_FLOAT_EQ(box_->Slide, 0.0f);
    EXPECT_FALSE(box_->Visible());
    Run(5.0);
    EXPECT_EQ(Fired(), 1);
}

TEST_F(Countdown, StartTimesTable) {
    struct Case {
        double seconds;
        const char* event;
        const char* text;  // after one update of 0.1 s without clock time
        float fired;
    };
    const Case cases[] = {
        {3599.5, "TimeUp", "59:59", 0},
        {0, "TimeUp", "", 1},                  // slides in, finds no time, slides out, fires
        {-5, "TimeUp", "", 1},                 // negative counts as 0
        {std::nan(""), "TimeUp", "", 1},       // NaN counts as 0
        {0, "", "", 0},                        // no event: nothing raised
        {0, "NoSuchRule", "", 0},
    };
    for (const Case& c : cases) {
        GSTacCountdown::Free();
        GSTacCountdown::Create();
        box_ = GSTacCountdown::Instance();
        global_->SetVar("Fired", 0);
        box_->Start(c.seconds, c.event);
        EXPECT_TRUE(box_->SlidingIn) << c.seconds;
        box_->Update(0.1f);
        EXPECT_EQ(box_->Text, c.text) << c.seconds;
        EXPECT_EQ(Fired(), c.fired) << c.seconds << " " << c.event;
        if (c.fired) {
            EXPECT_TRUE(box_->SlidingOut);
            EXPECT_FALSE(box_->SlidingIn);
        }
    }
}

TEST_F(Countdown, StopHidesAtOnceAndRaisesNothingAndTheScreenResetStopsIt) {
    box_->Start(5, "TimeUp");
    Run(1.5f);
    box_->Stop();
    EXPECT_FLOAT_EQ(box_->Slide, 0);
    EXPECT_FALSE(box_->Visible());
    EXPECT_EQ(box_->Remaining, 0);
    Run(10);
    EXPECT_EQ(Fired(), 0);
    // Leaving or loading a game resets the screens: the same box stops.
    box_->Start(5, "TimeUp");
    Run(1.5f);
    GSBase::ResetInGameScreenState();
    EXPECT_EQ(GSTacCountdown::Instance(), box_);
    EXPECT_FALSE(box_->Visible());
    Run(10);
    EXPECT_EQ(Fired(), 0);
    // The scripts' stop goes through the shell's neighbours.
    box_->Start(5, "TimeUp");
    ASSERT_NE(ShellNeighbours().StopCountdownBox, nullptr);
    ShellNeighbours().StopCountdownBox();
    EXPECT_FALSE(box_->Visible());
}

TEST_F(Countdown, TheBoxRestsOutsideTheRightEdgeAndSlidesToItsCorner) {
    EXPECT_FLOAT_EQ(box_->Shown.x1, kW - 100);
    EXPECT_FLOAT_EQ(box_->Shown.y1, kH - 170);
    EXPECT_FLOAT_EQ(box_->Shown.x2, kW + 1);
    EXPECT_FLOAT_EQ(box_->Shown.y2, kH - 140);
    EXPECT_FLOAT_EQ(box_->Hidden.x1, kW + 1);
    EXPECT_FLOAT_EQ(box_->Hidden.x2, kW + 102);
    EXPECT_FLOAT_EQ(box_->Current.x1, kW + 1) << "made hidden";
    box_->Start(100, "TimeUp");
    Run(0.5);
    EXPECT_NEAR(box_->Current.x1, (kW + 1 + kW - 100) / 2.0f, 1e-3f);
    EXPECT_NEAR(box_->Intensity, 0.65f, 1e-4f);  // 0.3 + 0.7 x 0.5
}

TEST_F(Countdown, ShownTextIsDrawnCentredInTheCornerAndNothingWhenHidden) {
    if (!gl_) GTEST_SKIP() << gui_.Error();
    box_->Start(90, "TimeUp");
    Run(1.0f);
    ASSERT_FLOAT_EQ(box_->Slide, 1.0f);
    const auto shown = TextPixels();
    ASSERT_FALSE(shown.empty());
    double cx = 0, cy = 0;
    for (const auto& p : shown) cx += p.first, cy += p.second;
    cx /= double(shown.size()), cy /= double(shown.size());
    EXPECT_NEAR(cx, kW - 49.5, 6) << "centred across";
    EXPECT_NEAR(cy, kH - 155, 6) << "centred down";
    box_->Stop();
    EXPECT_TRUE(TextPixels().empty());
}

TEST_F(Countdown, TheBattleSaveKeepsTheRemainingTimeAndStartsItAgain) {
    ASSERT_NE(TScene::BattleCountdown, nullptr);
    ASSERT_NE(TScene::StartBattleCountdown, nullptr);
    double left = -1;
    std::string event;
    EXPECT_FALSE(TScene::BattleCountdown(&left, &event)) << "nothing runs";
    box_->Start(90, "TimeUp");
    Run(30);
    ASSERT_TRUE(TScene::BattleCountdown(&left, &event));
    EXPECT_NEAR(left, 60, 1e-3);
    EXPECT_EQ(event, "TimeUp");
    // Loading: the screens are reset, the scene reads its entry back on a
    // battle clock of its own.
    GSBase::ResetInGameScreenState();
    gClock = 500;
    TScene::StartBattleCountdown(left, event.c_str());
    Run(0.5);
    EXPECT_EQ(box_->Text, "00:59");
    Run(59.375);
    EXPECT_EQ(Fired(), 0);
    Run(0.125);
    EXPECT_EQ(Fired(), 1);
}

}  // namespace

namespace {

// Entering a multiplayer battle: the box slides in showing the game's
// clock from the session's hook (not a countdown: no event when a
// script's time would have run out); it throbs in the game's last minute
// unless the game's start counters run.
TEST_F(Countdown, TheMultiplayerClockShowsTheGamesClockAndThrobsInItsLastMinute) {
    static double seconds = 0;
    static bool suppressed = false;
    GSTacCountdown::MultiplayerClock = [](double* s, bool* sup, std::string* text) {
        *s = seconds;
        *sup = suppressed;
        char t[32];
        std::snprintf(t, sizeof t, "clock %.0f", seconds);
        *text = t;
        return true;
    };
    box_->Start(1, "TimeUp");
    box_->StartMultiplayerClock();
    EXPECT_TRUE(box_->MultiplayerMode);
    seconds = 600;
    Run(1.0);
    EXPECT_FLOAT_EQ(box_->Slide, 1.0f);
    EXPECT_EQ(box_->Text, "clock 600");
    EXPECT_FLOAT_EQ(box_->Intensity, 1.0f);
    seconds = 42;
    Run(2.125);
    EXPECT_EQ(box_->Text, "clock 42");
    EXPECT_NEAR(box_->Intensity, std::fabs(std::sin(box_->Phase)), 1e-5f);
    EXPECT_LT(box_->Intensity, 1.0f);
    suppressed = true;
    Run(0.125);
    EXPECT_FLOAT_EQ(box_->Intensity, 1.0f) << "no throbbing while the start counters run";
    EXPECT_EQ(Fired(), 0) << "the clock raises no event";
    EXPECT_TRUE(box_->Visible());
    GSTacCountdown::MultiplayerClock = nullptr;
}

}  // namespace
