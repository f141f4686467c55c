// The debriefing on the demo game's textures and texts: paging through the
// story log, the mod's reduced screen, Continue and Restart, the pages'
// rows for fixture entries, and the frame's layout.
#include <cmath>

#include "debrieffixture.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "screens/starmap/gssmpanels.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"

namespace debrieftest {
namespace {

// These are Windows virtual-key codes; kCtrlBackspace is Backspace (8) with the Ctrl bit 0x20000
// added.
constexpr int32_t kSpace = 32, kPageUp = 33, kPageDown = 34, kEnter = 13, kCtrlBackspace = 0x20008;

// Three entries are logged and the middle one has no mission, so two remain and the screen opens
// on the last, index 1. The test then walks back to index 0 and forward again by key and by
// button, checking that the buttons' enabled state matches the position after each change of
// direction.
TEST_F(DebriefTest, MissionlessEntriesArePurgedAndThePagingButtonsFollowThePosition) {
    UMission* first = Mission(1);
    UMission* second = Mission(2);
    Log(first, true);
    Log(nullptr);
    Log(second, false);
    GSDebriefing& s = Open();
    ASSERT_EQ(Story().LogEntries.size(), 2u) << "the entry without mission is dropped";
    EXPECT_EQ(s.LogIndex(), 1);
    EXPECT_EQ(s.Mission(), second);
    // Button 0 pages back, 1 pages forward, 2 is Continue and 3 is Restart; the other tests use
    // the same indices.
    EXPECT_TRUE(s.NavButton(0)->Enabled());
    EXPECT_FALSE(s.NavButton(1)->Enabled());
    EXPECT_EQ(s.ResultText(), GetText("debcap_Failed"));
    EXPECT_EQ(s.ResultColour(), 0xFFC80303u);

    EXPECT_TRUE(s.HandleKey(kPageUp));
    EXPECT_EQ(s.Mission(), first);
    EXPECT_FALSE(s.NavButton(0)->Enabled());
    EXPECT_TRUE(s.NavButton(1)->Enabled());
    EXPECT_EQ(s.ResultText(), GetText("debcap_Succeeded"));
    EXPECT_EQ(s.ResultColour(), 0xFF3A8623u);
    EXPECT_EQ(s.TitleText(), GetText("m001_name"));
    // ShowCount rises by one when an entry is shown, so comparing it before and after a key tells
    // a real page change from a key that was taken without effect.
    const int shown = s.ShowCount();
    EXPECT_TRUE(s.HandleKey(kPageUp));
    EXPECT_EQ(s.ShowCount(), shown) << "no entry before the first";

    // Tab 1 is the accomplishments page. It is chosen before paging so that a rebuild falling back
    // to tab 0 would be noticed.
    s.SelectTab(1);
    EXPECT_TRUE(s.HandleKey(kSpace));
    EXPECT_EQ(s.Mission(), second);
    EXPECT_EQ(s.CurrentTab, 1) << "paging keeps the tab";
    EXPECT_EQ(s.Statistics()->Visibility(), GuiHidden);
    EXPECT_NE(s.Accomplishments()->Visibility(), GuiHidden);
    EXPECT_EQ(s.ShowCount(), shown + 1);
    EXPECT_TRUE(s.HandleKey(kSpace));
    EXPECT_EQ(s.ShowCount(), shown + 1) << "Space on the last entry rebuilds nothing";
    s.NavButton(0)->OnClick();
    EXPECT_EQ(s.Mission(), first);
    EXPECT_TRUE(s.HandleKey(kPageDown));
    EXPECT_EQ(s.Mission(), second);
    EXPECT_FALSE(s.HandleKey('A'));
}

// With a single entry index 0 is both the first and the last, so both ends of the paging are
// checked at once. The keys still return true, which means they are consumed even though nothing
// is rebuilt.
TEST_F(DebriefTest, OneEntryDisablesBothPagingButtonsAndThePagingKeysDoNothing) {
    Log(Mission(1));
    GSDebriefing& s = Open();
    EXPECT_FALSE(s.NavButton(0)->Enabled());
    EXPECT_FALSE(s.NavButton(1)->Enabled());
    const int shown = s.ShowCount();
    for (int32_t key : {kPageUp, kPageDown, kSpace}) {
        EXPECT_TRUE(s.HandleKey(key)) << key;
        EXPECT_EQ(s.ShowCount(), shown) << key;
        EXPECT_EQ(s.LogIndex(), 0) << key;
    }
    EXPECT_TRUE(g_actions.empty());
    EXPECT_TRUE(s.HandleKey(kCtrlBackspace));
    EXPECT_EQ(g_actions, std::vector<std::string>{"restart"});
    // The in-game menu offers everything but saving.
    EXPECT_FALSE(s.IsCommandEnabled("SaveGame"));
    EXPECT_TRUE(s.IsCommandEnabled("loadgame"));
    EXPECT_TRUE(s.IsCommandEnabled("resume"));
}

TEST_F(DebriefTest, WithAModNeitherPagingNorRestartAndEnterGoesToTheMainMenu) {
    // The name has to be in place before Open, since the buttons are already missing when the
    // screen is first looked at.
    std::snprintf(Options::Block.Misc.GameName, sizeof Options::Block.Misc.GameName, "deepspace");
    Log(Mission(1), true);
    Log(Mission(2), true);
    // The story is set up as a win with a next mission, the state in which Continue would start
    // that mission without a mod. ActMission staying 0 at the end therefore shows that Enter took
    // the other path.
    Story().NextMission = 3, Story().NextEpisode = 1, Story().MissionSucceeded = true;
    Story().DiaryViewed = true;
    GSDebriefing& s = Open();
    EXPECT_TRUE(s.Modded());
    EXPECT_EQ(s.NavButton(0), nullptr);
    EXPECT_EQ(s.NavButton(1), nullptr);
    EXPECT_EQ(s.NavButton(3), nullptr);
    ASSERT_NE(s.NavButton(2), nullptr);
    EXPECT_FALSE(s.Tab(1)->Enabled());
    EXPECT_TRUE(s.Tab(0)->Enabled());
    const int shown = s.ShowCount();
    for (int32_t key : {kPageUp, kPageDown, kSpace, kCtrlBackspace}) {
        EXPECT_TRUE(s.HandleKey(key)) << "taken: " << key;
        EXPECT_EQ(s.LogIndex(), 1) << key;
    }
    EXPECT_EQ(s.ShowCount(), shown);
    EXPECT_TRUE(g_actions.empty()) << "no restart with a mod";
    // The joining line gets its points during a frame, so a count of 0 proves something only after
    // frames have run.
    Frames(2);
    EXPECT_EQ(s.JoiningLinePoints(), 0) << "no Restart, no joining line";
    EXPECT_TRUE(s.HandleKey(kEnter));
    EXPECT_EQ(g_actions, std::vector<std::string>{"main menu"});
    EXPECT_EQ(Story().ActMission, 0) << "the story is left alone";
    EXPECT_TRUE(Story().DiaryViewed);
    EXPECT_EQ(Story().LogEntries.size(), 2u);
}

// Continue: by outcome and next mission, the screen switch, the next
// mission or the end-of-story request, and the diary's new-after date.
TEST_F(DebriefTest, ContinueStartsTheNextMissionOnlyAfterAWin) {
    // The story's rules (the universe owns them) note the mission
    // "MissionStart" was raised for.
    auto global = std::make_unique<VarTree>(Vars::GlobalPoolTag{});
    // The U slot is emptied before the test's tree is pushed as the U pool; the rule's U:Started
    // can then be read back through u.
    PoolTable.slots[kPoolSlotU] = nullptr;
    global->PushPool('U');
    Vars* u = global.get();
    auto rules = std::make_unique<cRuleSet>();
    // The rule copies ActMission at the moment the event is raised. A result of 2 thus shows both
    // that the event came and that ActMission had already been advanced; 0 means the event did not
    // come.
    ScriptTextReader r("Rule Event MissionStart Action \"U:Started := U:ActMission\" end\n", "story.rules");
    ASSERT_TRUE(rules->Load(r));
    rules->Attach(u);
    universe_->Story.Rules = rules.release();
    Universe->Cal.globalTime = 123.5;
    // A loss with a next mission and a win without one both end in the end-of-story request; the
    // win with next mission 2 starts it. All three cases show the star map first.
    const struct {
        bool won;
        int next;
        bool diaryViewed;
        std::vector<std::string> actions;
        int started;
    } cases[] = {
        {false, 2, true, {"star map", "end of story"}, 0},
        {true, 2, false, {"star map"}, 2},
        {true, 0, true, {"star map", "end of story"}, 0},
    };
    for (const auto& c : cases) {
        Story() = UStory{};
        // The variable tree outlives the loop's cases, so without this reset the third case would
        // still read the 2 left by the second.
        u->SetVar("Started", 0);
        Story().ActEpisode = 1, Story().ActMission = 1;
        Log(Mission(1), c.won);
        Story().MissionSucceeded = c.won;
        Story().NextEpisode = 1, Story().NextMission = c.next;
        Story().DiaryViewed = c.diaryViewed;
        // The 7 is a marker: it must survive when the diary was not viewed, and give way to the
        // calendar's 123.5 when it was.
        Story().DiaryNewAfter = 7;
        g_actions.clear();
        Open().NavButton(2)->OnClick();
        EXPECT_EQ(g_actions, c.actions) << c.won << " " << c.next;
        // No case expects -1, so a variable that could not be read does not pass as "not started".
        float started = -1;
        u->GetVar("Started", started);
        EXPECT_EQ(started, float(c.started)) << "\"MissionStart\" of the next mission";
        EXPECT_EQ(Story().ActMission, c.started ? c.next : 1);
        EXPECT_FALSE(Story().DiaryViewed);
        EXPECT_EQ(Story().DiaryNewAfter, c.diaryViewed ? 123.5 : 7.0);
        // The screen is closed before the next case replaces the story it was built from.
        screen_.reset();
    }
    global.reset();
    ClearPoolStacks();
}

// ---------------------------------------------------------------- pages

template <class T>
std::vector<T*> RowsOf(guiList* list) {
    // The result keeps the list's order but counts only rows of type T, so its indices differ from
    // the list's own. The rows belong to the list and must not be used after the screen is closed.
    std::vector<T*> rows;
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->Item(i)->IsA(T::Class)) rows.push_back(static_cast<T*>(list->Item(i)));
    return rows;
}

// A short description of a list: H heading, P paragraph, O objective,
// C category bar, c caption, v value row, m medal row.
std::string Shape(guiList* list) {
    std::string s;
    for (int i = 0; i < list->ItemCount(); ++i) {
        guiListItem* row = list->Item(i);
        if (row->IsA(GSDB_ParaItem::Class)) s += static_cast<GSDB_ParaItem*>(row)->Rich() ? 'P' : 'H';
        else if (row->IsA(GSDB_Objective::Class)) s += 'O';
        else if (row->IsA(GSDB_CategoryItem::Class)) s += 'C';
        else {
            // Whatever reached this branch is taken for a GSDB_InfoItem without a check, so a new
            // row class needs its own test above.
            auto k = static_cast<GSDB_InfoItem*>(row)->RowKind();
            s += k == GSDB_InfoItem::Caption ? 'c' : k == GSDB_InfoItem::Value ? 'v' : 'm';
        }
    }
    return s;
}

// State -1 hides an objective. In the last case the secondary objective 3 comes first in the data,
// yet the page gives heading, 1 and 2, heading, 3, then the evaluation: HOOHOHP. The first heading
// has margin 0 when it is the primary one and 20 when the page opens with the secondary or
// evaluation heading.
TEST_F(DebriefTest, TheObjectivesPageListsVisibleObjectivesByKindThenTheEvaluation) {
    const struct {
        const char* what;
        std::vector<MissionObjective> objectives;
        bool won;
        const char* shape;
        float firstMargin;
    } cases[] = {
        {"all hidden", {{1, true, -1}, {2, false, -1}}, true, "HP", 20},
        {"only secondary", {{1, true, -1}, {3, false, 1}, {4, false, 2}}, false, "HOOHP", 20},
        {"both kinds, secondary first in the list", {{3, false, 0}, {1, true, 1}, {2, true, 2}}, true, "HOOHOHP", 0},
    };
    for (const auto& c : cases) {
        Story() = UStory{};
        Log(Mission(1, c.objectives), c.won);
        GSDebriefing& s = Open();
        EXPECT_EQ(Shape(s.Objectives()), c.shape) << c.what;
        auto paras = RowsOf<GSDB_ParaItem>(s.Objectives());
        // The size is unsigned, so size() - 2 below would wrap around with fewer than two rows.
        ASSERT_GE(paras.size(), 2u) << c.what;
        EXPECT_EQ(paras[0]->TopMargin(), c.firstMargin) << c.what;
        EXPECT_EQ(paras.back()->Text(), GetText(c.won ? "misendtxt_11_succ" : "misendtxt_11_fail")) << c.what;
        EXPECT_EQ(paras[paras.size() - 2]->Text(), GetTextUpper("debcap_MissionEval")) << c.what;
        screen_.reset();
    }
}

// The objectives' states are 1 (achieved), 2 (failed) and 0 (open), and the same number selects
// the icon. Rows begin with a countdown of 3 and a height of 10; four frames are enough to bring
// the countdown to 0, after which the outcome text adds to the height.
TEST_F(DebriefTest, ObjectiveRowsWaitThreeUpdatesThenShowTheirOutcome) {
    Log(Mission(1, {{1, true, 1}, {3, true, 2}, {2, true, 0}}), true);
    GSDebriefing& s = Open();
    auto rows = RowsOf<GSDB_Objective>(s.Objectives());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->Title(), GetTextUpper("Objective_1_1"));
    EXPECT_EQ(rows[0]->Countdown(), 3);
    EXPECT_EQ(rows[0]->GetHeight(), 10);
    Frames(4);
    for (GSDB_Objective* o : rows) EXPECT_EQ(o->Countdown(), 0);
    EXPECT_EQ(rows[0]->Icon(), rows[0]->IconTexture(1));
    EXPECT_EQ(rows[1]->Icon(), rows[1]->IconTexture(2));
    EXPECT_EQ(rows[2]->Icon(), rows[2]->IconTexture(0));
    EXPECT_GT(rows[0]->ExtraHeight(), 0) << "the success text shows";
    EXPECT_GT(rows[1]->ExtraHeight(), 0) << "the failure text shows";
    EXPECT_EQ(rows[2]->ExtraHeight(), 0) << "an open objective has no outcome text";
    EXPECT_GT(rows[0]->GetHeight(), rows[2]->GetHeight());
    // A mission without texts for an objective shows an empty title.
    Story().LogEntries.clear();
    Log(Mission(9, {{1, true, 1}}), true);
    screen_.reset();
    GSDebriefing& other = Open();
    auto bare = RowsOf<GSDB_Objective>(other.Objectives());
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_EQ(bare[0]->Title(), "");
    EXPECT_EQ(bare[0]->SuccessText(), "");
    EXPECT_EQ(Shape(other.Objectives()), "HO") << "no evaluation text for mission 9";
}

TEST_F(DebriefTest, TheStatisticsPageShowsLossesBySideAndAmmunition) {
    StoryLogEntry& e = Log(Mission(1), true);
    // Without losses: three bars and the two ammunition rows of "0".
    GSDebriefing& s = Open();
    // The bars are the losses of side 1, the ammunition and the losses of side 0; a side without
    // losses keeps its bar but gets no captions.
    EXPECT_EQ(Shape(s.Statistics()), "CCvvC");
    auto values = RowsOf<GSDB_InfoItem>(s.Statistics());
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0]->Text1(), GetTextUpper("debcap_launchedtorpedoes"));
    EXPECT_EQ(values[0]->Text2(), "0");
    EXPECT_EQ(values[1]->Text2(), "0");
    screen_.reset();

    // The entry is fetched from the log again, as opening a screen may remove entries from it.
    StoryLogEntry& f = Story().LogEntries.back();
    (void)e;
    f.Statistics.LostShips = {LostShip("Escort Varen", 1, 1, 3, 2, true), LostShip("Probe", 2, 1, 0, 0, false),
                              LostShip("Kesh Scout", 1, 0, 0, 0, true)};
    // The fields are side, ship class and number: four Corvettes lost by side 1 and seven Drones
    // by side 0.
    f.Statistics.LostBoats = {{1, 1, 4}, {0, 2, 7}};
    f.Statistics.FiredTorpedoes = 12;
    f.Statistics.FiredMissiles = 3;
    GSDebriefing& t = Open();
    EXPECT_EQ(Shape(t.Statistics()), "CcvvcvCvvCcvcv");
    // Bars are not counted in these indices. Rows 0 to 4 are side 1's ships and boats with their
    // captions, 5 and 6 the ammunition, and 7 to 10 side 0's losses.
    auto rows = RowsOf<GSDB_InfoItem>(t.Statistics());
    const std::string evac = UpperName(GetText("debcap_Evacuated"));
    const std::string dest = GetTextUpper("debcap_ShipDest");
    EXPECT_EQ(rows[0]->Text1(), GetTextUpper("debcap_lostships"));
    EXPECT_EQ(rows[0]->TopGap(), 0);
    EXPECT_EQ(rows[1]->Text1(), "ESCORT VAREN");
    // 2 * 100 / 3 is 66.67 and the fraction is dropped, not rounded up.
    EXPECT_EQ(rows[1]->Text2(), evac + ": 66%" + dest) << "2 of 3 evacuated, destroyed";
    EXPECT_EQ(rows[1]->Column(), -1);
    EXPECT_NE(rows[1]->Picture(), nullptr) << "the class's GUI icon";
    EXPECT_EQ(rows[2]->Text1(), "PROBE");
    EXPECT_EQ(rows[2]->Text2(), "") << "no crew, not destroyed: no second line";
    // The first caption under a bar has no gap, while a second one under the same bar is set off
    // by 10.
    EXPECT_EQ(rows[3]->TopGap(), 10);
    EXPECT_EQ(rows[4]->Text1(), "CORVETTE");
    EXPECT_EQ(rows[4]->Text2(), "4");
    EXPECT_FLOAT_EQ(rows[4]->Column(), 0.6f);
    EXPECT_EQ(rows[5]->Text2(), "12");
    EXPECT_EQ(rows[6]->Text2(), "3");
    EXPECT_EQ(rows[8]->Text1(), "KESH SCOUT");
    // The record's crew of 0 does not suppress the percentage: this ship is a Corvette, a class
    // with crew. The Probe above also has crew 0 but shows none because its class is marked
    // NoCrew.
    EXPECT_EQ(rows[8]->Text2(), evac + ": 0%" + dest) << "a crew of 0 gives 0 %";
    EXPECT_EQ(rows[10]->Text1(), "DRONE");
    EXPECT_EQ(rows[10]->Text2(), "7");
}

// The medals bar stays even without medals, whereas the bars for crew levels and ranks appear only
// with rows to hold. With one crew step, three medals and one promotion the page reads CvCmmmCv.
TEST_F(DebriefTest, TheAccomplishmentsPageShowsMedalsAlwaysAndTheRestWhenEarned) {
    StoryLogEntry& e = Log(Mission(1), true);
    GSDebriefing& s = Open();
    EXPECT_EQ(Shape(s.Accomplishments()), "C") << "only the medals bar";
    EXPECT_EQ(RowsOf<GSDB_CategoryItem>(s.Accomplishments())[0]->Index(), 1);
    screen_.reset();

    CrewLevelStep step;
    std::snprintf(step.Ship.Name, sizeof step.Ship.Name, "Escort Tarsis");
    step.Ship.ClassID = 1;
    step.NewCrewLevel = 3;
    e.Statistics.CrewLevelSteps = {step};
    // The first name carries markup, the second captain has rank 0, and the third has a face and a
    // medal number without picture or text. In the first name the braces become round brackets and
    // the backslash is doubled before the whole is put in capitals.
    e.Statistics.Medals = {Medal("Sera {Dalan}\\p{x}", 21, 6, 2), Medal("Nobody", 22, 0, 1), Medal("Far", 250, 2, 99)};
    RankStep rank;
    std::snprintf(rank.Captain.Name, sizeof rank.Captain.Name, "Sera Dalan");
    rank.Captain.Face = -4;
    rank.NewRank = 7;
    e.Statistics.RankSteps = {rank};
    GSDebriefing& t = Open();
    EXPECT_EQ(Shape(t.Accomplishments()), "CvCmmmCv");
    auto rows = RowsOf<GSDB_InfoItem>(t.Accomplishments());
    EXPECT_EQ(rows[0]->Text1(), "ESCORT TARSIS");
    EXPECT_EQ(rows[0]->Text2(), UpperName(GetText("crewlevel_3")));
    // The captain's name cannot open a picture or switch colours.
    EXPECT_EQ(rows[1]->Text1(), UpperName(("\\h{SERA (DALAN)\\\\P(X)}\n\\c1" + std::string(GetText("rank_6"))).c_str()));
    EXPECT_EQ(rows[1]->Text2(), GetText("medal_desc_02"));
    EXPECT_EQ(rows[2]->Text1(), "") << "rank 0: empty title";
    EXPECT_EQ(rows[2]->Text2(), GetText("medal_desc_01"));
    EXPECT_EQ(rows[3]->Picture(), nullptr) << "face 250 shows no portrait";
    EXPECT_EQ(rows[3]->Text2(), "") << "no text for medal 99";
    EXPECT_EQ(rows[4]->Text1(), "SERA DALAN");
    EXPECT_EQ(rows[4]->Text2(), UpperName(GetText("rank_7")));
    EXPECT_EQ(rows[4]->Picture(), nullptr);
    EXPECT_EQ(rows[4]->Column(), 0);
    Frames(3);
}

TEST_F(DebriefTest, RichTextSafeNamesKeepTheirLettersButLoseTheirMarkup) {
    // The inputs are C++ literals, so the second is \p{face}: its single backslash comes out as
    // two and its braces as round brackets, which leaves no command or group for the rich text to
    // act on.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"Sera Dalan", "Sera Dalan"}, {"\\p{face}", "\\\\p(face)"}, {"{7}x", "(7)x"}, {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(RichTextSafe(c.in), c.out) << c.in;
}

// ---------------------------------------------------------------- layout

class DebriefNarrow : public DebriefTest {
protected:
    // The base class reads the size in SetUp, which runs after this constructor.
    DebriefNarrow() { width_ = 800, height_ = 600; }
};

TEST_F(DebriefNarrow, An800PixelWindowSplitsAt402WithTheDividerAt437) {
    Log(Mission(1), true);
    GSDebriefing& s = Open();
    // The divider lies 35 to the right of the split (402 + 35 = 437), and the tab strip starts at
    // the divider. The lists keep 20 away from it on either side, ending at 417 and starting at
    // 457.
    EXPECT_EQ(s.Split(), 402);
    EXPECT_EQ(s.Divider(), 437);
    EXPECT_EQ(s.FramePieces(), 14);
    EXPECT_EQ(s.TabStripX(), 437);
    EXPECT_EQ(s.TabStripY(), 35 + TexImageHeight(s.FrameTexture(0)));
    EXPECT_EQ(s.JoiningLinePoints(), 0) << "the constructor's own layout has no bottom buttons yet";
    Frames(1);
    EXPECT_EQ(s.JoiningLinePoints(), 6);
    EXPECT_EQ(s.Tab(0)->Rect().x1, 437 + 42);
    EXPECT_EQ(s.Tab(1)->Rect().x1, 437 + 222);
    EXPECT_EQ(s.NavButton(2)->Rect().x1, 800 - 214);
    EXPECT_EQ(s.NavButton(3)->Rect().x1, 800 - 400);
    EXPECT_EQ(s.Objectives()->Rect().x2, 437 - 20);
    EXPECT_EQ(s.Statistics()->Rect().x1, 437 + 20);
    // The divider's pixel column carries the frame's rim.
    Frames(1);
    // The column is sampled from y = 150 to 490 in steps of 10, 35 points in all, of which at
    // least 26 must be bright in red or blue.
    int lit = 0;
    for (int y = 150; y < 500; y += 10) {
        const uint32_t p = gui_.Pixel(int(s.Divider()) + 2, y);
        if (((p >> 16) & 0xFF) > 0x40 || (p & 0xFF) > 0x80) ++lit;
    }
    EXPECT_GT(lit, 25);
}

TEST_F(DebriefTest, AFixtureEntryDrawsItsFrameTitleAndOutcome) {
    StoryLogEntry& e = Log(Mission(1, {{1, true, 1}, {4, true, 2}, {3, false, 0}}), false);
    e.Statistics.LostShips = {LostShip("Escort Varen", 1, 1, 3, 2, true)};
    e.Statistics.Medals = {Medal("Sera Dalan", 21, 6, 2)};
    Open();
    // Six frames take the objective rows past their countdown of 3, so the pixels show the
    // finished page.
    Frames(6);
    const std::vector<uint32_t> px = gui_.Pixels();
    ASSERT_EQ(px.size(), size_t(1024 * 768));
    // The rectangle excludes x1 and y1 and must lie inside the 1024 x 768 picture, since the index
    // into px is not checked.
    auto count = [&](int x0, int y0, int x1, int y1, auto pred) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (pred(px[size_t(y) * 1024 + size_t(x)])) ++n;
        return n;
    };
    // The bounds fit the failed colour 0xFFC80303, whose red is 0xC8 and whose green and blue are
    // 0x03.
    auto red = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0x90 && ((p >> 8) & 0xFF) < 0x40 && (p & 0xFF) < 0x40; };
    auto white = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0; };
    EXPECT_GT(count(600, 35, 1000, 90, red), 20) << "\"failed\" in red at the top right";
    EXPECT_GT(count(60, 35, 500, 90, white), 20) << "the mission title at the top left";
    auto rim = [](uint32_t p) { return (p & 0xFF) > 0x80 && ((p >> 16) & 0xFF) > 0x40; };
    // The strip is 5 wide and 600 high, 3000 pixels, so more than 600 hits means more than one
    // full column's worth of rim.
    EXPECT_GT(count(35, 100, 40, 700, rim), 600) << "the frame's left edge";
}

}  // namespace
}  // namespace debrieftest
