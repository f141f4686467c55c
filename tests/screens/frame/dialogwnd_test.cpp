// The conversation window: placement by layout value, the answer lines'
// layout, speaker and title, clicks with and without answers, and the
// portrait's clips (frozen while the battle is paused) and its distortion
// (the pixels of a distorted portrait differ from the plain picture).
#include <algorithm>
#include <functional>
#include <numeric>
#include <memory>
#include <string>

#include "basic/render/dpictureefx.h"
#include "conversefixture.h"
#include "game/screenfactory.h"
#include "platform/random.h"
#include "universe/unpcmanager.h"

namespace frametest {
namespace {

class DialogWndTest : public ConverseTest {
protected:
    void SetUp() override {
        ConverseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::snprintf(def_.Name, sizeof def_.Name, "test");
        def_.Text = "Report, captain.";
        savedManager_ = DialogManager;
        DialogManager = &manager_;
    }
    void TearDown() override {
        DialogManager = savedManager_;
        ConverseTest::TearDown();
    }
    // The entry of the test definition with a layout value and answers.
    cDialogEntry* Entry(int32_t layout, std::initializer_list<const char*> answers = {}, int32_t npc = 4) {
        def_.Options.clear();
        for (const char* a : answers) def_.Options.push_back({a, ""});
        auto e = cDialogEntry::FromDefinition(&def_, false, nullptr);
        e->Layout = layout;
        e->Npc = npc;
        manager_.Active = std::move(e);
        return manager_.Active.get();
    }
    GDialogWnd& Wnd() { return *Screen().DialogWnd(); }
    float MessageHeight(const char* text) { return float(GuiFontMedium->MeasureWrapped(text, 360, '@')); }

    cDialogDef def_;
    cDialogManager manager_;
    cDialogManager* savedManager_ = nullptr;
};

TEST_F(DialogWndTest, LayoutValuePicksStyleAndPlaceInsideTheMargins) {
    GDialogWnd& w = Wnd();
    const float h = std::max(90.0f, MessageHeight(def_.Text.c_str()) + 28);
    struct Case {
        int32_t layout;
        bool enemy;
        int32_t placement;
        float left, top;
    };
    // 800 x 600 screen, margins 50, window 450 wide.
    const Case cases[] = {
        {13, true, 6, 50, 600 - 50 - h},   // enemy, bottom-left
        {5, false, 8, 300, 600 - 50 - h},  // friendly, bottom-right
        {9, false, 9, 50, 50},             // top-left
        {1, false, 7, 175, 600 - 50 - h},  // bottom-centre
        {-3, false, -3, 50, 50},           // negative remainder: top-left
        {20, true, 6, 50, 600 - 50 - h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        w.Open(Entry(c.layout));
        EXPECT_EQ(w.EnemyStyle(), c.enemy);
        EXPECT_EQ(w.Placement(), c.placement);
        EXPECT_EQ(w.Visibility(), GuiShown);
        EXPECT_FLOAT_EQ(w.Rect().x1, c.left);
        EXPECT_FLOAT_EQ(w.Rect().y1, std::floor(c.top + 0.5f));
        EXPECT_FLOAT_EQ(w.Rect().x2 - w.Rect().x1, 450);
        EXPECT_FLOAT_EQ(w.Rect().y2 - w.Rect().y1, std::floor(h + 0.5f));
        // The portrait sits left in friendly style, right in enemy style.
        EXPECT_FLOAT_EQ(w.Portrait()->Rect.x1, c.left + (c.enemy ? 383 : 8));
        EXPECT_FLOAT_EQ(w.Portrait()->Rect.y1, w.Rect().y1 + 16);
        EXPECT_FLOAT_EQ(w.Portrait()->Rect.x2 - w.Portrait()->Rect.x1, 64);
    }
}

TEST_F(DialogWndTest, AnswersAreUpperCasedAndALongOneWrapsAt346) {
    GDialogWnd& w = Wnd();
    std::string longAnswer;
    while (GuiFontMedium->Measure(longAnswer.c_str(), -1) <= 500) longAnswer += "take the long way round ";
    w.Open(Entry(2, {"yes", longAnswer.c_str()}));
    ASSERT_EQ(w.AnswerCount(), 2);
    EXPECT_STREQ(w.Answer(0).c_str(), "YES");
    const float line = GuiFontMedium->LineHeight();
    const float wrapped = float(GuiFontMedium->MeasureWrapped(w.Answer(1).c_str(), 346, '@'));
    EXPECT_GT(wrapped, line);
    const float h = MessageHeight(def_.Text.c_str()) + 28;
    // Both lines are as wide as the widest (capped at 346), one under the other.
    EXPECT_EQ(w.AnswerRect(0).x1, 89);
    EXPECT_EQ(w.AnswerRect(0).x2, 89 + 346 + 5);
    EXPECT_EQ(w.AnswerRect(1).x2, 89 + 346 + 5);
    EXPECT_FLOAT_EQ(w.AnswerRect(0).y1, h + 4);
    EXPECT_FLOAT_EQ(w.AnswerRect(0).y2, h + 4 + line + 6);
    EXPECT_FLOAT_EQ(w.AnswerRect(1).y1, w.AnswerRect(0).y2);
    EXPECT_FLOAT_EQ(w.AnswerRect(1).y2, w.AnswerRect(1).y1 + wrapped + 6);
    EXPECT_EQ(w.AnswerBox().x1, 85);
    EXPECT_EQ(w.AnswerBox().x2, 85 + 346 + 13);
    const float sum = line + 6 + wrapped + 6;
    EXPECT_FLOAT_EQ(w.AnswerBox().y2, h + 8 + sum);
    EXPECT_FLOAT_EQ(w.Rect().y2 - w.Rect().y1, std::floor(h + 16 + sum + 0.5f));
    // Enemy style moves the box to x 5.
    w.Open(Entry(12, {"yes"}));
    EXPECT_EQ(w.AnswerBox().x1, 5);
    EXPECT_EQ(w.AnswerRect(0).x1, 9);
}

TEST_F(DialogWndTest, PanelIsDrawnWithTheStylesTilesAndTheHoveredAnswerHighlighted) {
    GDialogWnd& w = Wnd();
    w.Open(Entry(9, {"yes"}));  // friendly, top-left at (50, 50)
    Frames(1, 0.01f);
    EXPECT_EQ(At(52, 100), kFriendlyTile & 0xFFFFFFu);
    const guiRect r = w.AnswerRect(0);
    w.OnMouseMove(guiPoint{r.x1 + 1, r.y1 + 1}, 0);
    Frames(1, 0.01f);
    EXPECT_EQ(At(int(50 + r.x2 - 2), int(50 + r.y2 - 2)), 0x00B6EDu);
    w.Open(Entry(19, {"yes"}));  // enemy, top-left
    w.OnMouseMove(guiPoint{w.AnswerRect(0).x1 + 1, w.AnswerRect(0).y1 + 1}, 0);
    Frames(1, 0.01f);
    EXPECT_EQ(At(52, 100), kEnemyTile & 0xFFFFFFu);
    EXPECT_EQ(At(int(50 + w.AnswerRect(0).x2 - 2), int(50 + w.AnswerRect(0).y2 - 2)), 0xD9B998u);
}

TEST_F(DialogWndTest, MoreThanTenAnswersAreCappedAtTen) {
    GDialogWnd& w = Wnd();
    w.Open(Entry(0, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}));
    EXPECT_EQ(w.AnswerCount(), 10);
    EXPECT_STREQ(w.Answer(9).c_str(), "J");
    // The last line ends 4 pixels above the box's bottom.
    EXPECT_FLOAT_EQ(w.AnswerBox().y2, w.AnswerRect(9).y2 + 4);
}

TEST_F(DialogWndTest, SpeakerOfAnUnknownOrOutOfRangeNpcIsQuestionMarksWithoutPortrait) {
    GDialogWnd& w = Wnd();
    for (int32_t npc : {-1, 7, 200, 100000}) {
        SCOPED_TRACE(npc);
        w.Open(Entry(0, {}, npc));
        EXPECT_STREQ(w.Speaker().c_str(), "???");
        EXPECT_STREQ(w.Title().c_str(), "???");
        EXPECT_EQ(w.Portrait()->Npc, npc >= 0 && npc < 200 ? npc : -1);
        w.Portrait()->SetSilent(w.Portrait()->Npc, 0);
        w.Portrait()->Update(0.1f);  // no NPC manager, no record: no picture and no crash
        EXPECT_EQ(w.Portrait()->Picture, nullptr);
    }
}

TEST_F(DialogWndTest, PreviewFillsTheTitleFormatWithSpeakerAndLocation) {
    GDialogWnd& w = Wnd();
    w.ShowTest();
    EXPECT_STREQ(w.Title().c_str(), "SOMEBODY FROM SOMEWHERE");
    EXPECT_EQ(w.AnswerCount(), 3);
    EXPECT_EQ(w.Placement(), 8);
    EXPECT_EQ(w.Visibility(), GuiShown);
}

TEST_F(DialogWndTest, ClickChoosesTheHoveredAnswerAndIgnoresTheRestOfTheWindow) {
    GDialogWnd& w = Wnd();
    w.Open(Entry(0, {"yes", "no"}));
    const guiRect second = w.AnswerRect(1);
    // Outside every answer line: nothing hovered, the press is not taken.
    EXPECT_TRUE(w.OnMouseMove(guiPoint{20, 20}, 0));
    EXPECT_EQ(w.Hovered(), -1);
    EXPECT_FALSE(w.OnButtonDown(guiPoint{20, 20}, 1, 0));
    EXPECT_EQ(w.Visibility(), GuiShown);
    ASSERT_TRUE(manager_.Active);
    // The right edge of a line is outside it; its left edge inside.
    w.OnMouseMove(guiPoint{second.x2, second.y1}, 0);
    EXPECT_EQ(w.Hovered(), -1);
    w.OnMouseMove(guiPoint{second.x1, second.y1}, 0);
    EXPECT_EQ(w.Hovered(), 1);
    EXPECT_FALSE(w.OnButtonDown(guiPoint{second.x1, second.y1}, 2, 0));  // right button
    EXPECT_TRUE(w.OnMouseLeave());
    EXPECT_EQ(w.Hovered(), -1);
    w.OnMouseMove(guiPoint{second.x1 + 1, second.y1 + 1}, 0);
    EXPECT_TRUE(w.OnButtonDown(guiPoint{second.x1 + 1, second.y1 + 1}, 1, 0));
    EXPECT_EQ(w.Visibility(), GuiHidden);
    EXPECT_FALSE(manager_.Active);  // answered: into the history
    ASSERT_FALSE(manager_.StrategicHistory.empty());
}

TEST_F(DialogWndTest, ClickOnAMessageWithoutAnswersAcknowledgesIt) {
    GDialogWnd& w = Wnd();
    w.Open(Entry(0));
    EXPECT_TRUE(w.OnButtonDown(guiPoint{300, 40}, 1, 0));
    EXPECT_EQ(w.Visibility(), GuiHidden);
    EXPECT_FALSE(manager_.Active);
}

TEST_F(DialogWndTest, AScreenRefusingConversationsOnlyHidesTheWindow) {
    class Refusing : public GSBase {
    public:
        using GSBase::GSBase;
        bool AcceptsDialogs() override { return false; }
    };
    screen_ = std::make_unique<Refusing>("Refusing", &gui_.Source());
    screen_->Show(false);
    screen_->DialogWnd()->Open(Entry(5));
    EXPECT_EQ(screen_->DialogWnd()->Visibility(), GuiHidden);
}

// A paused battle: a world whose battle is paused.
class PausedWorld : public cDialogWorld {
public:
    bool paused = true;
    bool BattleExists() override { return true; }
    bool BattlePaused() override { return paused; }
};

TEST_F(DialogWndTest, PortraitPlaysRandomClipsAndStandsStillWhileTheBattleIsPaused) {
    // Captain 4's frames 0..59 as 4 x 4 textures of the cache.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "npc\\004\\%03d", i);
        tex_->Add(name, 4, 4);
    }
    auto npcs = std::make_unique<cNpcManager>(&gui_.Space());
    guiDialogNPC::Npcs = npcs.get();
    GSBase& s = Screen();
    GDialogWnd& w = *s.DialogWnd();
    w.Open(Entry(0));
    guiDialogNPC& p = *w.Portrait();
    Rand15Seed(7);
    p.SetSilent(4, 0.5f);
    w.OnUpdate(0.01f, true);
    // Silent clips are 10 frames from 30, 40 or 50.
    EXPECT_TRUE(p.Playing());
    EXPECT_TRUE(p.ClipFrom == 30 || p.ClipFrom == 40 || p.ClipFrom == 50) << p.ClipFrom;
    EXPECT_EQ(p.ClipTo, p.ClipFrom + 9);
    EXPECT_NE(p.Picture, nullptr);
    for (int i = 0; i < 20; ++i) w.OnUpdate(0.05f, true);
    const float frame = p.Frame;

    PausedWorld world;
    manager_.SetWorld(&world);
    guiScreen* savedTactical = TacticalScreen;
    TacticalScreen = &s;
    for (int i = 0; i < 10; ++i) w.OnUpdate(0.05f, true);
    EXPECT_EQ(p.Frame, frame);
    world.paused = false;
    for (int i = 0; i < 10; ++i) w.OnUpdate(0.05f, true);
    EXPECT_NE(p.Frame, frame);
    TacticalScreen = savedTactical;
    manager_.SetWorld(nullptr);

    // Speaking clips come from frames 0..19; every clip runs at 12 frames a second.
    p.SetSpeaking(4, 0.5f);
    w.OnUpdate(0, true);
    EXPECT_TRUE(p.ClipFrom == 0 || p.ClipFrom == 10) << p.ClipFrom;
    EXPECT_EQ(p.ClipTo, p.ClipFrom + 9);
    w.OnUpdate(0.5f, true);  // 6 of the 10 frames
    EXPECT_NEAR(p.Frame, p.ClipFrom + 9 * 0.6f, 1e-3);
    p.StartSpeaking();  // already speaking: the clip goes on
    EXPECT_TRUE(p.Playing());
    screen_.reset();
    guiDialogNPC::Npcs = nullptr;
}

namespace {
bool g_companion = false;
bool Companion() { return g_companion; }
}  // namespace

TEST_F(DialogWndTest, ADistortedPortraitDiffersFromThePlainPicture) {
    // Captain 4's frames: white 8 x 8 pictures over the window's dark tiles.
    for (int i = 0; i < 60; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "npc\\004\\%03d", i);
        Paint(tex_->Add(name, 8, 8), 0xFFFFFFFFu);
    }
    auto npcs = std::make_unique<cNpcManager>(&gui_.Space());
    guiDialogNPC::Npcs = npcs.get();
    guiDialogNPC::CompanionPlaying = Companion;
    GDialogWnd& w = Wnd();
    w.Open(Entry(0));
    guiDialogNPC& p = *w.Portrait();
    const guiRect r = p.Rect;
    // The portrait's pixels after a few frames at the level.
    auto Portrait = [&](float distortion, bool companion) {
        g_companion = companion;
        Rand15Seed(3);
        p.SetSilent(4, distortion);
        Frames(4, 0.05f);
        const std::vector<uint32_t> all = gui_.Pixels();  // top row first
        std::vector<uint32_t> out;
        for (int y = int(r.y1) - 2; y < int(r.y2) + 2; ++y)
            for (int x = int(r.x1) - 12; x < int(r.x2) + 12; ++x) out.push_back(all[size_t(y) * kW + size_t(x)] & 0xFFFFFFu);
        return out;
    };
    // The plain quad: no distortion at all.
    const std::vector<uint32_t> plain = Portrait(0, false);
    ASSERT_NE(std::count(plain.begin(), plain.end(), 0xFFFFFFu), 0) << "the picture is drawn";
    struct Case {
        const char* what;
        float distortion;
        bool companion;
        bool differs;
    };
    const Case cases[] = {
        {"a clear voice (negative level)", -1, false, false},
        {"level 0", 0, false, false},
        {"full flicker at level 1", 1, false, true},
        {"level 2", 2, false, true},
        {"the radio switch plays beside the voice: 2.0", 0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> got = Portrait(c.distortion, c.companion);
        const long differing = std::inner_product(got.begin(), got.end(), plain.begin(), 0L, std::plus<>(),
                                                  [](uint32_t a, uint32_t b) { return a != b ? 1L : 0L; });
        if (c.differs) {
            EXPECT_GT(differing, 200) << "bands moved or dimmed";
            EXPECT_GT(p.ImageEfx()->Flicker, 0.99f);
        } else {
            EXPECT_EQ(differing, 0);
            EXPECT_EQ(p.ImageEfx()->Flicker, 0.0f);
        }
    }
    // Between 0 and 1 the flicker comes and goes, never above the level.
    DPictureEfx& e = *p.ImageEfx();
    e.Distortion = 0.4f;
    e.Flicker = 0;
    float most = 0;
    bool calm = false;
    for (int i = 0; i < 400; ++i) {
        e.Animate(0.05f);
        most = std::max(most, e.Flicker);
        calm = calm || e.Flicker == 0;
    }
    EXPECT_GT(most, 0.0f);
    EXPECT_LE(most, 0.4f);
    EXPECT_TRUE(calm);
    g_companion = false;
    guiDialogNPC::CompanionPlaying = nullptr;
    screen_.reset();
    guiDialogNPC::Npcs = nullptr;
}

}  // namespace
}  // namespace frametest
