// Story progress raises its events on the story's rules in order: a new
// episode ends the running mission and episode first; the running mission
// without force raises nothing, with force only the mission events; a lost
// mission quits without "MissionQuit". The state machine steps through the
// mission movie and the briefings into the mission and, after a won
// mission, through the closing movie to the next one. The "STORY" save
// block reads back into the same bytes, statistics included, and bad block
// text stops with the input-error box naming file and line.
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <vector>

#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Fixture that turns the order of events into one decimal number. Each listed event has a rule
// that multiplies U:Order by 10 and adds its own digit: MissionEnd 1, EpisodeEnd 2, EpisodeStart
// 3, MissionStart 4, MissionQuit 5. Reading the digits from left to right gives the order in which
// the events were raised.
class StoryEvents : public UniverseTest {
protected:
    // The steps depend on their order: the rule file must be complete on disk before the universe
    // loads, and the story is set back to a default one only after the load, so each test starts
    // with no mission running.
    void SetUp() override {
        UniverseTest::SetUp();
        std::filesystem::path dir = CopyDemo();
        std::ofstream rules(dir / "universe" / "story" / "rules" / "order.rules");
        const char* events[] = {"MissionEnd", "EpisodeEnd", "EpisodeStart", "MissionStart", "MissionQuit"};
        // The digit is i + 1, not i, because a leading 0 would leave no trace in the number.
        for (int i = 0; i < 5; ++i)
            rules << "Rule Event " << events[i] << " Action \"U:Order := U:Order * 10 + " << i + 1 << "\" end\n";
        // Closing flushes the stream; without it Load could meet an empty or cut-off rule file.
        rules.close();
        // The rule file has just been created, so the disk listings are dropped before Load has to
        // find it.
        CVDisk::ForgetListings();
        ASSERT_TRUE(universe->Load());
        Story() = UStory{};
    }
    // Reads the number and sets it back to 0, so each call covers just the events raised since the
    // previous one. A second call straight after the first gives 0.
    float Order() {
        float v = 0;
        global->GetVar("Order", v);
        global->SetVar("Order", 0);
        return v;
    }
};

// The calls build on each other: each StartMission is judged against the mission the one before
// left running, so reordering them changes the expected numbers. The first start goes 0 * 10 + 3 =
// 3, then 3 * 10 + 4 = 34.
TEST_F(StoryEvents, EpisodesAndMissionsRaiseTheirEventsInOrder) {
    UStory& s = Story();
    s.StartMission(1, 1, false, false);
    EXPECT_EQ(Order(), 34.0f) << "EpisodeStart, MissionStart";
    s.StartMission(1, 1, false, false);
    EXPECT_EQ(Order(), 0.0f) << "the running mission without force";
    s.StartMission(1, 1, true, false);
    EXPECT_EQ(Order(), 14.0f) << "MissionEnd, MissionStart";
    // Going to another episode needs no force. The old mission and episode close before the new
    // ones open, which gives 1, 12, 123, 1234.
    s.StartMission(2, 1, false, false);
    EXPECT_EQ(Order(), 1234.0f) << "MissionEnd, EpisodeEnd, EpisodeStart, MissionStart";
    EXPECT_EQ(s.ActEpisode, 2);
    // The episode number is mirrored in the global variable ActEpisode, where rules can read it,
    // and the two must agree.
    float act = 0;
    global->GetVar("ActEpisode", act);
    EXPECT_EQ(act, 2.0f);
    s.MissionSucceeded = false;
    // State is set by hand to the value a running mission has, so the return to 0 below is really
    // the work of QuitMission, even though no event is raised.
    s.State = 5;
    s.QuitMission();
    EXPECT_EQ(Order(), 0.0f) << "a lost mission raises no MissionQuit";
    EXPECT_EQ(s.State, 0);
    // State is already 0 here, yet the event comes: it depends on MissionSucceeded and not on the
    // state the mission is left from.
    s.MissionSucceeded = true;
    s.QuitMission();
    EXPECT_EQ(Order(), 5.0f);
}

// The mission a loading frame sees as running, one entry per frame drawn.
std::vector<int> gStoryFrames;

// Every mission start draws one loading frame before anything else, also
// the call for the mission already running that does nothing more.
TEST_F(StoryEvents, EveryMissionStartDrawsALoadingFrameFirst) {
    // The hook notes ActMission at the moment of drawing. The first start still sees 0 from the
    // fresh story, the repeated one sees 2, and the start of mission 3 sees 2 as well, because
    // ActMission changes only after the frame.
    UStory& s = Story();
    // The vector is global and outlives a test, so it is emptied before use.
    gStoryFrames.clear();
    UStoryShell shell;
    shell.WaitFrame = [] { gStoryFrames.push_back(int(Story().ActMission)); };
    SetStoryShell(shell);
    s.StartMission(1, 2, false, false);
    s.StartMission(1, 2, false, false);
    s.StartMission(1, 3, false, false);
    // The hooks are global too; an empty shell takes the recording lambda out again before the
    // checks.
    SetStoryShell(UStoryShell{});
    EXPECT_EQ(gStoryFrames, (std::vector<int>{0, 2, 2})) << "drawn before the mission changes, the no-op too";
    EXPECT_EQ(s.ActMission, 3);
}

// ---------------------------------------------------------------- the whole state machine

// A world view and game shell whose state the test sets and whose calls it
// records.
struct FakeShell {
    // The flags are static so that lambdas without captures can read them. They therefore keep
    // their values from one test to the next until Reset is called.
    static inline bool battle = false, movie = false, active = false, skip = false, busy = false;
    static inline std::vector<std::string> calls;
    static void Reset() {
        battle = movie = active = skip = busy = false;
        calls.clear();
    }
    // The query hooks read the flags when they are called, not when they are installed, so a test
    // can flip a flag between two ticks without setting the shell again. Hooks with an effect only
    // add a line to calls.
    static UStoryShell Hooks() {
        UStoryShell h;
        h.BattleRunning = [] { return battle; };
        h.MoviePlaying = [] { return movie; };
        h.BriefingActive = [] { return active; };
        h.SkipRequested = [] { return skip; };
        h.BriefingDisplayBusy = [] { return busy; };
        // The argument is part of the recorded text, so a check on calls also covers the value
        // passed.
        h.EndBriefing = [](bool fire) { calls.push_back(fire ? "EndBriefing 1" : "EndBriefing 0"); };
        h.NoNextMission = [] { calls.push_back("NoNextMission"); };
        h.EnterUniverseMission = [](int i) { calls.push_back("Enter " + std::to_string(i)); };
        h.AutoSave = [](const char* name, const char* title) {
            calls.push_back(std::string("AutoSave ") + name + " " + title);
            return true;
        };
        h.LoadGame = [](const char* name) {
            calls.push_back(std::string("LoadGame ") + name);
            return true;
        };
        h.RestartFromInitial = [] { calls.push_back("RestartFromInitial"); };
        return h;
    }
};

// Every story event appends its number (1..13) to U:Order as one base-16
// digit; events with an argument keep it in U:Arg.
const char* const kEvents[] = {nullptr,
                               "EpisodeStart",
                               "EpisodeEnd",
                               "MissionStart",
                               "MissionEnd",
                               "MissionPlayMovie",
                               "MissionReplayMovie",
                               "MissionPlayBriefing",
                               "MissionBeforeBriefing",
                               "MissionInteractiveBriefing",
                               "MissionEnter",
                               "MissionQuit",
                               "ConfirmShipConfig",
                               "AfterConfirmShipConfig"};

// Fixture for the state machine. It joins the event-recording rules with FakeShell: a test sets
// the flags, calls the story, then compares Events() and FakeShell::calls with what it expects.
class StoryMachine : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        std::filesystem::path dir = CopyDemo();
        std::ofstream rules(dir / "universe" / "story" / "rules" / "events.rules");
        // Starts at 1 because slot 0 of kEvents is null and a leading digit 0 would be lost in the
        // number.
        for (int i = 1; i <= 13; ++i) {
            // Picks the event field to keep: the index for the three briefing events 7 to 9, the
            // success flag for MissionQuit (11), the ship for the two configuration events 12 and
            // 13. The others store 0, so an argument from an earlier event does not linger in
            // U:Arg.
            std::string arg = i >= 7 && i <= 9 ? "E.index" : i == 11 ? "E.success" : i >= 12 ? "E.ship" : "0";
            // Only ConfirmShipConfig (12) gets a trailing "; 7". That last expression becomes the
            // rule's result, which the ship configuration test expects back from the call.
            rules << "Rule Event " << kEvents[i] << " Action \"U:Order := U:Order * 16 + " << i << "; U:Arg := " << arg
                  << (i == 12 ? "; 7" : "") << "\" end\n";
        }
        rules.close();
        CVDisk::ForgetListings();
        ASSERT_TRUE(universe->Load());
        Story() = UStory{};
        FakeShell::Reset();
        SetStoryShell(FakeShell::Hooks());
        // Called for its side effect: it clears whatever the load may have added to U:Order, so
        // the first check of a test sees just its own events.
        Events();
    }
    void TearDown() override {
        // The hooks go before the base class tears the universe down, and later tests do not
        // inherit them.
        SetStoryShell(UStoryShell{});
        UniverseTest::TearDown();
    }
    // The events raised since the last call, in order.
    std::vector<std::string> Events() {
        // Decodes U:Order and clears it. The value travels as a float, which is exact for whole
        // numbers up to 2^24, that is for six base-16 digits; a longer run of events between two
        // calls would lose its last ones.
        float v = 0;
        global->GetVar("Order", v);
        global->SetVar("Order", 0);
        std::vector<std::string> out;
        // The lowest digit is the latest event, so names are inserted at the front. For 309 the
        // remainders are 5, 3 and 1, which gives EpisodeStart, MissionStart, MissionPlayMovie.
        for (auto n = static_cast<uint32_t>(v); n; n /= 16) out.insert(out.begin(), kEvents[n % 16]);
        return out;
    }
    // Does not clear the variable, unlike Events(): it gives the argument of the last event
    // raised, however often it is called.
    float Arg() {
        float v = -1;
        global->GetVar("Arg", v);
        return v;
    }
    using Names = std::vector<std::string>;
};

TEST_F(StoryMachine, AWholeMissionRunsFromItsMovieThroughBriefingsToTheNextMission) {
    UStory& s = Story();
    // The last argument asks for the movie. With it the start also raises MissionPlayMovie and
    // leaves the story in state 2, waiting for the movie to end.
    s.StartMission(1, 1, false, true);
    EXPECT_EQ(Events(), (Names{"EpisodeStart", "MissionStart", "MissionPlayMovie"}));
    EXPECT_EQ(s.State, 2);
    EXPECT_EQ(s.LogEntries.size(), 1u);

    FakeShell::movie = true;
    s.Tick();
    EXPECT_EQ(Events(), Names{}) << "the movie still plays";
    FakeShell::movie = false;
    // Must be set before the tick: the same tick raises the briefing event and then looks whether
    // a briefing shows. With the flag still false the story would go straight into the mission
    // (state 5) instead of state 4.
    FakeShell::active = true;  // the first briefing shows
    s.Tick();
    EXPECT_EQ(Events(), Names{"MissionPlayBriefing"});
    EXPECT_EQ(Arg(), 0.0f);
    EXPECT_EQ(s.State, 4);
    s.Tick();
    EXPECT_EQ(Events(), Names{}) << "the briefing still shows";
    // The end of a briefing is noticed by the tick, which announces the next one, index 1, and
    // goes to state 3.
    FakeShell::active = false;
    s.Tick();
    EXPECT_EQ(Events(), Names{"MissionBeforeBriefing"});
    EXPECT_EQ(Arg(), 1.0f);
    EXPECT_EQ(s.State, 3);
    // In state 3 a busy display holds the story back, so the next briefing is not raised until the
    // display is free.
    FakeShell::busy = true;
    s.Tick();
    EXPECT_EQ(Events(), Names{});
    FakeShell::busy = false;
    s.Tick();  // no second briefing: the interactive briefing follows
    EXPECT_EQ(Events(), (Names{"MissionPlayBriefing", "MissionInteractiveBriefing"}));
    EXPECT_EQ(s.State, 0);
    EXPECT_EQ(s.ActBriefing, 0);
    // The flag keeps the interactive briefing from being raised again when state 3 is passed once
    // more; the table test below covers that case.
    EXPECT_TRUE(s.InteractiveBriefingDone);

    // State 0 does not advance by itself; the mission starts when EnterMission is called.
    s.EnterMission();
    EXPECT_EQ(Events(), Names{"MissionEnter"});
    EXPECT_EQ(s.State, 5);
    s.Tick();
    EXPECT_EQ(Events(), Names{});

    // Won, with mission 2 next; the closing movie plays while it quits.
    s.MissionSucceeded = true;
    s.NextEpisode = 1;
    s.NextMission = 2;
    // Set before quitting, so that the ticks in state 6 have a movie to wait for.
    FakeShell::movie = true;
    s.QuitMission();
    EXPECT_EQ(Events(), Names{"MissionQuit"});
    EXPECT_EQ(Arg(), 1.0f);
    EXPECT_EQ(s.State, 6);
    // The automatic save is named for the next mission, the demo's mission 2.
    EXPECT_EQ(FakeShell::calls, Names{"AutoSave __auto_12 Strike at Tarsis"});
    // While the closing movie plays, the successor stays pending and nothing is raised.
    s.Tick();
    EXPECT_EQ(Events(), Names{});
    FakeShell::movie = false;
    // Both values are set up for the mission change: starting the next mission clears DiaryViewed
    // and takes the current date, 40, as the new DiaryNewAfter.
    s.DiaryViewed = true;
    universe->SetDate(40);
    s.Tick();
    EXPECT_EQ(Events(), (Names{"MissionEnd", "MissionStart", "MissionPlayMovie"}));
    EXPECT_EQ(s.ActEpisode, 1);
    EXPECT_EQ(s.ActMission, 2);
    // The successor is used up by starting it; left in place it would still name the mission that
    // is now running.
    EXPECT_EQ(s.NextMission, 0);
    EXPECT_EQ(s.State, 2);
    EXPECT_FALSE(s.DiaryViewed);
    EXPECT_EQ(s.DiaryNewAfter, 40.0);
    EXPECT_EQ(s.LogEntries.size(), 2u);
}

// One tick from each state under each world-view state.
TEST_F(StoryMachine, TickStepsEachStateByTheWorldViewState) {
    // One row is a start state, the five conditions the tick can see, and the state, events and
    // shell calls it must lead to. Events and calls are compared whole, so an empty list means
    // that nothing may happen.
    struct Case {
        int state;
        bool movie, active, skip, busy, interactiveDone;
        int expectedState;
        Names events;
        Names calls;
    };
    // Rows worth knowing: state 2 without movie or briefing raises the briefing and enters the
    // mission in one tick. A skip request in state 3 ends the shown briefing with true before the
    // next one; in state 4 it moves on without MissionBeforeBriefing. State 6 with no successor
    // set reports NoNextMission and stays at 6.
    const Case cases[] = {
        {0, true, true, false, false, false, 0, {}, {}},
        {1, true, false, false, false, false, 1, {}, {}},
        {1, false, false, false, false, false, 0, {}, {}},
        {2, true, false, false, false, false, 2, {}, {}},
        {2, false, false, false, false, false, 5, {"MissionPlayBriefing", "MissionEnter"}, {}},
        {3, false, true, false, true, false, 3, {}, {}},
        {3, false, true, false, false, false, 4, {"MissionPlayBriefing"}, {}},
        {3, false, true, true, false, false, 4, {"MissionPlayBriefing"}, {"EndBriefing 1"}},
        {3, false, false, false, false, false, 0, {"MissionPlayBriefing", "MissionInteractiveBriefing"}, {}},
        {3, false, false, false, false, true, 0, {"MissionPlayBriefing"}, {}},
        {4, false, true, false, false, false, 4, {}, {}},
        {4, false, false, false, false, false, 3, {"MissionBeforeBriefing"}, {}},
        {4, false, false, true, false, false, 3, {}, {}},
        {5, false, false, false, false, false, 5, {}, {}},
        {6, true, false, false, false, false, 6, {}, {}},
        {6, false, false, false, false, false, 6, {}, {"NoNextMission"}},
    };
    UStory& s = Story();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " movie " << c.movie << " active " << c.active
                                        << " skip " << c.skip << " busy " << c.busy);
        // A fresh story per row keeps fields changed by the previous row, such as the pending
        // successor, out of this one.
        s = UStory{};
        s.State = c.state;
        s.InteractiveBriefingDone = c.interactiveDone;
        s.ActBriefing = 2;
        // Must come before the flags are set, since it clears them along with the recorded calls.
        FakeShell::Reset();
        FakeShell::movie = c.movie;
        FakeShell::active = c.active;
        FakeShell::skip = c.skip;
        FakeShell::busy = c.busy;
        s.Tick();
        EXPECT_EQ(s.State, c.expectedState);
        EXPECT_EQ(Events(), c.events);
        EXPECT_EQ(FakeShell::calls, c.calls);
        // ActBriefing started at 2. If a briefing shows after its event, the index steps on to 3;
        // if none does, the briefings are over and it returns to 0. A busy display leaves the tick
        // without effect, so those rows are left out.
        if (c.state == 3 && !c.busy) {
            EXPECT_EQ(s.ActBriefing, c.active ? 3 : 0);
        }
    }
}

TEST_F(StoryMachine, RestartLoadsTheAutomaticSaveOrStartsTheCampaignAgain) {
    UStory& s = Story();
    s.StartMission(1, 2, false, false);
    // Drops the events of the start, so that the check after the restart sees the restart alone.
    Events();
    s.RestartMission();
    // The save name ends in episode and mission, 1 and 2. Loading it replaces the restart, so no
    // event is raised here.
    EXPECT_EQ(FakeShell::calls, Names{"LoadGame __auto_12"});
    EXPECT_EQ(Events(), Names{});

    s.StartMission(1, 1, false, false);
    Events();
    FakeShell::calls.clear();
    // The first mission of episode 1 has no earlier mission whose end could have saved it. The
    // story goes back to the initial state and then starts the mission by force and with its
    // movie, hence MissionEnd first.
    s.RestartMission();
    EXPECT_EQ(FakeShell::calls, Names{"RestartFromInitial"});
    EXPECT_EQ(Events(), (Names{"MissionEnd", "MissionStart", "MissionPlayMovie"}));
    EXPECT_EQ(s.State, 2);

    // Without the game shell the story says what is missing.
    SetStoryShell(UStoryShell{});
    s.StartMission(2, 3, false, false);
    s.RestartMission();
    EXPECT_NE(LogText().find("game shell: loading a save: not built yet"), std::string::npos);
}

TEST_F(StoryMachine, ContinueStartsOnlyAWonMissionsSuccessor) {
    UStory& s = Story();
    s.StartMission(1, 1, false, false);
    Events();
    s.MissionSucceeded = false;
    s.NextEpisode = 1;
    s.NextMission = 2;
    // A successor is set, but the mission was lost: Continue reports that there is no next mission
    // and leaves the story alone.
    s.Continue();
    EXPECT_EQ(FakeShell::calls, Names{"NoNextMission"});
    EXPECT_EQ(Events(), Names{});

    // A lost mission quits without automatic save and without event.
    FakeShell::calls.clear();
    s.QuitMission();
    EXPECT_EQ(FakeShell::calls, Names{});
    EXPECT_EQ(Events(), Names{});

    s.MissionSucceeded = true;
    s.NextEpisode = 2;
    s.NextMission = 1;
    // The successor lies in episode 2, so the episode events are raised as well, between
    // MissionEnd and MissionStart.
    s.Continue();
    EXPECT_EQ(Events(), (Names{"MissionEnd", "EpisodeEnd", "EpisodeStart", "MissionStart", "MissionPlayMovie"}));
    EXPECT_EQ(s.ActEpisode, 2);

    // The same after a save game was read.
    s.NextEpisode = 2;
    s.NextMission = 2;
    // The pending successor is again started with its movie; as the episode stays 2, no episode
    // events appear.
    s.ResumeAfterLoad();
    EXPECT_EQ(Events(), (Names{"MissionEnd", "MissionStart", "MissionPlayMovie"}));
}

TEST_F(StoryMachine, ShipConfigurationAndBriefingEventsCarryTheirArguments) {
    UStory& s = Story();
    UShip* ship = nullptr;
    // The search stops at the first entity for which the lambda returns true. The type is compared
    // before the cast, and the ship is handed out through the captured pointer.
    universe->FindFirst(
        [&](UEntity* e) {
            if (e->typeId == kUShip) ship = static_cast<UShip*>(e);
            return ship != nullptr;
        },
        false);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(s.ConfirmShipConfig(ship), 7) << "the rule's result";
    // The number is padded to three digits in the key, so 7 becomes 007.
    EXPECT_EQ(UStory::ShipConfigWarning(7), "fltcap_warn_custom_007") << "the key without a text";
    EXPECT_EQ(Events(), Names{"ConfirmShipConfig"});
    // The rule keeps the ship as a number in a float variable; turning it back into an object must
    // give the same ship, compared as a Vars pointer.
    EXPECT_EQ(Vars::FromID(Arg()), static_cast<Vars*>(ship));
    // A null ship is accepted and reaches the rule as 0. This event's rule has no trailing 7, so
    // the result is 0.
    EXPECT_EQ(s.AfterConfirmShipConfig(nullptr), 0);
    EXPECT_EQ(Events(), Names{"AfterConfirmShipConfig"});
    EXPECT_EQ(Arg(), 0.0f);
    s.PlayBriefing(4);
    EXPECT_EQ(Events(), Names{"MissionPlayBriefing"});
    EXPECT_EQ(Arg(), 4.0f);

    // Enters by index without a StartMission before it in this test; the log entry is still added.
    s.EnterMissionDirect(3);
    EXPECT_EQ(s.State, 5);
    EXPECT_EQ(FakeShell::calls, Names{"Enter 3"});
    EXPECT_EQ(s.LogEntries.size(), 1u);
}

TEST_F(StoryMachine, MissionsAndRecordsNeedTheRightBattleState) {
    UStory& s = Story();
    FakeShell::battle = true;
    // EXPECT_EXIT runs the call in a child process, so the exit with code 3 leaves the story of
    // this test untouched and the checks can go on.
    EXPECT_EXIT(s.StartMission(1, 1, false, false), ::testing::ExitedWithCode(3), "!gvSpace->tScene");
    StoryLogEntry entry;
    // Battle on, mission missing: this isolates the check for the mission. Further down the
    // mission is set and the battle switched off, which isolates the other check.
    ActMission = nullptr;
    EXPECT_EXIT(s.RecordMission(&entry), ::testing::ExitedWithCode(3), "Universe->ActMission");
    ASSERT_NE(Missions[1], nullptr);
    ActMission = Missions[1];
    FakeShell::battle = false;
    EXPECT_EXIT(s.RecordMission(&entry), ::testing::ExitedWithCode(3), "gvSpace->tScene");
    FakeShell::battle = true;
    universe->SetDate(12);
    s.MissionSucceeded = true;
    s.RecordMission(&entry);
    // ActMission is a global pointer, so it is cleared as soon as the record has been made.
    ActMission = nullptr;
    EXPECT_EQ(entry.Mission, Missions[1]);
    EXPECT_EQ(entry.GameTime, 12.0);
    EXPECT_TRUE(entry.MissionSucceeded);

    // Makes three entries of which only the middle one has a mission. Entries with a null mission
    // are dropped, wherever they stand, and the one kept becomes the last.
    s.LogEntries.resize(3);
    s.LogEntries[1].Mission = Missions[1];
    s.DropEmptyLogEntries();
    ASSERT_EQ(s.LogEntries.size(), 1u);
    EXPECT_EQ(s.LastLogEntry()->Mission, Missions[1]);
}

// ---------------------------------------------------------------- diary

// The demo's first entry has a title and a text but no subtitle: the
// subtitle is the entry's name.
TEST_F(StoryMachine, DiaryEntriesAreFoundWithoutCaseAndShowTheirNameWhereTextsAreMissing) {
    UStory& s = Story();
    // The texts have to be looked up first; TextsOf below relies on that.
    s.LookUpDiaryTexts();
    DiaryEntry* e = s.FindDiaryEntry("DIARY_ARRIVAL");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Name, "diary_arrival");
    EXPECT_EQ(e->Until, static_cast<double>(std::numeric_limits<float>::max())) << "\"-\" never expires";
    EXPECT_EQ(s.FindDiaryEntry("diary_unknown"), nullptr);
    const DiaryTexts* t = s.TextsOf(*e);
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->HasTitle);
    EXPECT_EQ(t->Title, "Home orbit");
    EXPECT_EQ(t->Dash, "diary_arrival");
    EXPECT_EQ(t->Name, "The fleet gathers at Earth under its flagship, the Escort Tarsis.");
    // The comparison is strict: an entry dated exactly at DiaryNewAfter counts as old, one dated a
    // day later as new.
    s.DiaryNewAfter = e->From;
    EXPECT_FALSE(s.IsDiaryEntryNew(*e));
    s.DiaryNewAfter = e->From - 1;
    EXPECT_TRUE(s.IsDiaryEntryNew(*e));
}

// ---------------------------------------------------------------- demo campaign

class DemoStory : public UniverseTest {};

TEST_F(DemoStory, TheCampaignOpensWithEpisodeOneAndItsFirstMission) {
    // Runs the demo folder as it is, without the recording rules of the fixtures above. Progress
    // is therefore read from variables that the demo's own rules set.
    UseFolder(DemoGameDir());
    ASSERT_TRUE(universe->Load());
    ASSERT_NE(Missions[1], nullptr);
    EXPECT_EQ(Missions[1]->StoryEpisode, 1);
    EXPECT_EQ(Missions[1]->StoryMission, 1);
    UStory& s = Story();
    s.StartMission(1, 1, false, true);
    EXPECT_EQ(global->GetVarOrZero("Episode1Started"), 1.0f);
    EXPECT_EQ(global->GetVarOrZero("FirstContactStarted"), 1.0f);
    EXPECT_EQ(s.State, 2);
    // Without a world view no movie plays and no briefing stays on screen:
    // the briefing is raised and the mission entered at once.
    s.Tick();
    EXPECT_EQ(global->GetVarOrZero("FirstContactBriefed"), 1.0f);
    EXPECT_EQ(global->GetVarOrZero("FirstContactEntered"), 1.0f);
    EXPECT_EQ(s.State, 5);
    // A captain's medal joins the mission's log entry: the universe's load
    // gave the captains the story's log.
    ASSERT_NE(CaptainTable[2], nullptr);
    CaptainTable[2]->AwardMedal(9);
    ASSERT_EQ(s.LastLogEntry()->Statistics.Medals.size(), 1u);
    EXPECT_EQ(s.LastLogEntry()->Statistics.Medals[0].Medal, 9u);
    EXPECT_STREQ(s.LastLogEntry()->Statistics.Medals[0].Captain.Name, CaptainTable[2]->GetName());
    // So does the promotion of a captain on his ship.
    UNPC* vashti = CaptainTable[3];
    ASSERT_NE(vashti, nullptr);
    ASSERT_NE(vashti->Ship(), nullptr);
    // Fixes the starting level, so that the step logged by Promote must lead to 3.
    ASSERT_EQ(vashti->CrewLevel, 2);
    vashti->Promote();
    ASSERT_EQ(s.LastLogEntry()->Statistics.CrewLevelSteps.size(), 1u);
    EXPECT_STREQ(s.LastLogEntry()->Statistics.CrewLevelSteps[0].Ship.Name, vashti->Ship()->GetName());
    EXPECT_EQ(s.LastLogEntry()->Statistics.CrewLevelSteps[0].NewCrewLevel, 3);
    s.MissionSucceeded = true;
    s.QuitMission();
    EXPECT_EQ(global->GetVarOrZero("MissionsWon"), 1.0f);
}

// ---------------------------------------------------------------- save block

class StorySave : public StoryMachine {
protected:
    // Points the options at a folder inside the temporary directory, because loading a story block
    // writes the Misc option file. The base class goes first, since the copy and the directory
    // belong to it.
    void SetUp() override {
        StoryMachine::SetUp();
        std::filesystem::create_directories(tmp.Path() / "user");
        Options::SetFolders(nullptr, (tmp.Path() / "user").string().c_str());
    }
    void TearDown() override {
        Options::SetFolders(nullptr, nullptr);
        // The option block is static and is changed by loading, so the level is put back for the
        // tests that follow.
        Options::Block.Misc.DifficultyLevel = 1;
        StoryMachine::TearDown();
    }
    // Saves the story to a file and returns its bytes. The file is closed before it is read, so
    // nothing is left in a buffer. The checks are EXPECT, as ASSERT cannot be used in a function
    // that returns a value.
    std::string Write() {
        std::filesystem::path file = tmp.Path() / "story.txt";
        CVFile f;
        EXPECT_TRUE(f.OpenOut(file.string().c_str(), nullptr, false, false));
        EXPECT_TRUE(Story().Save(&f));
        EXPECT_TRUE(f.Close());
        return quarn::test::TempDir::Read(file);
    }
    // Reads a block text that starts with "STORY".
    void Read(const std::string& text) {
        // Load expects the reader to stand just behind the word STORY, so that token is taken
        // here. The name story.sav given to the memory text is what the error patterns below look
        // for.
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("story.sav", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        ASSERT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        ASSERT_STREQ(tok, "STORY");
        Story().Load(&r);
    }
};

TEST_F(StorySave, WriteReadWriteIsByteIdenticalWithStatisticsAndLogEntries) {
    UStory& s = Story();
    s.StartMission(1, 1, false, false);
    s.DifficultyLevel = 3;
    s.State = 5;
    s.ActBriefing = 2;
    s.MissionSucceeded = true;
    s.NextEpisode = 1;
    s.NextMission = 2;
    // Stock at both ends of the array and in the middle, with zeros between, so that a shift by
    // one place or a cut-off tail would show.
    s.DevTypeStock[0] = 4;
    s.DevTypeStock[7] = 12;
    s.DevTypeStock[499] = 1;
    s.DiaryViewed = true;
    s.DiaryNewAfter = 40;
    universe->SetDate(41);
    universe->Story.Diary[0].Read = true;
    universe->Story.Diary[1].Enabled = false;
    global->SetVar("Progress", 3);

    StoryLogEntry& e = s.LogEntries.back();
    ASSERT_NE(Missions[1], nullptr);
    e.Mission = Missions[1];
    e.GameTime = 40.5;
    e.MissionSucceeded = true;
    LostShipRecord lost;
    lost.Side = 1;
    lost.Destroyed = 1;
    std::snprintf(lost.Ship.Name, sizeof lost.Ship.Name, "Kesh Raider");
    lost.Ship.ClassID = 2;
    std::snprintf(lost.Ship.Captain.Name, sizeof lost.Ship.Captain.Name, "Captain Vashti");
    lost.Ship.Captain.Face = 3;
    lost.Ship.Captain.Rank = 4;
    lost.Crew = 120;
    // A negative value checks that the field keeps its sign through the record bytes.
    lost.EvacuatedCrew = -1;
    e.Statistics.LostShips = {lost, LostShipRecord{}};
    e.Statistics.LostBoats = {{0, 3, 17}};
    CrewLevelStep step;
    step.Ship = lost.Ship;
    step.NewCrewLevel = 3;
    e.Statistics.CrewLevelSteps = {step};
    e.Statistics.RankSteps = {{lost.Ship.Captain, 5}};
    e.Statistics.Medals = {{lost.Ship.Captain, 20}};
    // Larger than 2147483647, so it survives only if it is written and read as unsigned.
    e.Statistics.FiredTorpedoes = 4000000000u;
    e.Statistics.FiredMissiles = 9;
    // Adding an entry may move the existing ones, so the reference e must not be used after this
    // line.
    s.LogEntries.emplace_back();  // an entry the battle has not recorded yet

    const std::string first = Write();
    EXPECT_NE(first.find("\tLostShips 2\r\n {"), std::string::npos);
    EXPECT_NE(first.find("\tDiaryRead \"diary_arrival\"\r\n\tDiaryDisabled"), std::string::npos) << first;

    // Everything the block holds goes before it is read back.
    UStory& t = Story();
    t = UStory{};
    universe->SetDate(0);
    universe->Story.Diary[1].Enabled = true;
    universe->Story.Diary[0].Read = false;
    global->SetVar("Progress", 0);
    Options::Block.Misc.DifficultyLevel = 1;
    Read(first);

    // Comparing the bytes also covers the fields that have no check of their own below.
    EXPECT_EQ(Write(), first);
    EXPECT_EQ(t.DifficultyLevel, 3);
    EXPECT_EQ(Options::Block.Misc.DifficultyLevel, 3u) << "the option takes the saved level";
    EXPECT_NE(quarn::test::TempDir::Read(tmp.Path() / "user" / "Misc.ini").find("DifficultyLevel"), std::string::npos)
        << "and the Misc option file is written";
    EXPECT_EQ(universe->Cal.globalTime, 41.0);
    EXPECT_EQ(global->GetVarOrZero("Day"), 11.0f);
    EXPECT_EQ(t.DiaryNewAfter, 40.0);
    EXPECT_EQ(t.DevTypeStock[499], 1);
    EXPECT_FALSE(universe->Story.Diary[1].Enabled);
    EXPECT_TRUE(universe->Story.Diary[0].Read);
    EXPECT_EQ(global->GetVarOrZero("Progress"), 3.0f);
    EXPECT_EQ(PlayersFleet(), universe->FindByName("fleet_Player"));
    ASSERT_EQ(t.LogEntries.size(), 2u);
    const MissionStatistics& st = t.LogEntries[0].Statistics;
    EXPECT_EQ(t.LogEntries[0].Mission, Missions[1]);
    EXPECT_EQ(t.LogEntries[1].Mission, nullptr);
    ASSERT_EQ(st.LostShips.size(), 2u);
    EXPECT_STREQ(st.LostShips[0].Ship.Captain.Name, "Captain Vashti");
    EXPECT_EQ(st.LostShips[0].EvacuatedCrew, -1);
    EXPECT_EQ(st.LostBoats[0].Count, 17u);
    EXPECT_EQ(st.CrewLevelSteps[0].NewCrewLevel, 3);
    EXPECT_EQ(st.RankSteps[0].NewRank, 5);
    EXPECT_EQ(st.Medals[0].Medal, 20u);
    EXPECT_EQ(st.FiredTorpedoes, 4000000000u);
}

TEST_F(StorySave, ADifficultyOptionOutsideTheLevelsStillGivesALoadableSave) {
    // The option file is the user's: whatever level it holds, the story
    // keeps one of the levels 1..3, which its save block can read back.
    struct Case {
        uint32_t option;
        int32_t level;
    } cases[] = {{0, 1}, {2, 2}, {4, 3}, {0xFFFFFFFFu, 3}};
    // The limit is applied to the unsigned value: 0xFFFFFFFF becomes 3. Taken as signed it would
    // be -1 and end up as 1.
    for (const Case& c : cases) {
        Options::Block.Misc.DifficultyLevel = c.option;
        InitStoryProgress();
        EXPECT_EQ(Story().DifficultyLevel, c.level) << c.option;
        const std::string text = Write();
        // Zero is none of the levels, so the value found after Read must come from the block.
        Story().DifficultyLevel = 0;
        Read(text);
        EXPECT_EQ(Story().DifficultyLevel, c.level) << c.option;
    }
}

TEST_F(StorySave, RecordImagesHaveTheirFixedLayout) {
    LostShipRecord r;
    r.Side = 1;
    r.Destroyed = 1;
    std::snprintf(r.Ship.Name, sizeof r.Ship.Name, "Gateway");
    r.Ship.ClassID = 0x01020304;
    r.Ship.Captain.Face = 12;
    r.Crew = 0x11223344;
    r.EvacuatedCrew = 5;
    uint8_t b[kLostShipBytes];
    // Filled with a pattern first, so that a byte EncodeRecord fails to write shows as 0xAA and
    // not as an accidental zero.
    std::memset(b, 0xAA, sizeof b);
    EncodeRecord(r, b);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b + 4)), "Gateway");
    // The ship name takes 52 bytes from offset 4, so the class ID starts at 56. Its lowest byte,
    // 04, comes first and its highest, 01, at 59.
    EXPECT_EQ(b[56], 0x04);
    EXPECT_EQ(b[59], 0x01) << "little-endian";
    // The captain's part begins at 60, and his name also takes 52 bytes, which puts the face at
    // 112.
    EXPECT_EQ(b[60 + 52], 12) << "captain face";
    EXPECT_EQ(b[120], 0x44);
    EXPECT_EQ(b[124], 5);
    EXPECT_EQ(b[135], 0) << "unused bytes are zero";

    // A name that fills its field is cut to 51 characters and a zero.
    UShip ship;
    ship.SetName(std::string(80, 'x').c_str());
    ShipSummary sum;
    FillShipSummary(&sum, &ship);
    EXPECT_EQ(std::string(sum.Name), std::string(51, 'x'));
    // The summary still holds the long name from the call before; a null ship must clear it and
    // not leave it as it was.
    FillShipSummary(&sum, nullptr);
    EXPECT_EQ(sum.Name[0], 0);
    EXPECT_EQ(sum.Captain.Face, 0);

    // Records handed over as images go to the last log entry.
    UStory& s = Story();
    EXPECT_FALSE(s.AppendRecordImage(StoryRecordList::LostShips, b, sizeof b)) << "no log entry";
    s.LogEntries.emplace_back();
    ASSERT_TRUE(s.AppendRecordImage(StoryRecordList::LostShips, b, sizeof b));
    // Six bytes are far fewer than a medal record holds. They fill the start of the name, and the
    // rest, including the medal number, reads as zero.
    const uint8_t medal[6] = {'H', 'a', 'l', 'e', 0, 0};
    ASSERT_TRUE(s.AppendRecordImage(StoryRecordList::Medals, medal, sizeof medal));
    const MissionStatistics& st = s.LastLogEntry()->Statistics;
    ASSERT_EQ(st.LostShips.size(), 1u);
    EXPECT_STREQ(st.LostShips[0].Ship.Name, "Gateway");
    EXPECT_EQ(st.LostShips[0].Crew, 0x11223344);
    ASSERT_EQ(st.Medals.size(), 1u);
    EXPECT_STREQ(st.Medals[0].Captain.Name, "Hale");
    EXPECT_EQ(st.Medals[0].Medal, 0u);

    // Images longer than the record drop the rest; shorter ones read zeros.
    Read("STORY\nLOGENTRY\nSTATISTICS\nLostBoats 2\n { 01 00 00 00 07 00 00 00 09 00 00 00 FF FF }\n { 01 00 00 00 "
         "02 }\nEND\nEND\nEND\n");
    // Entry 0 holds the boats just read, so Load replaced the log filled above and did not append
    // to it. The first image has 14 bytes, of which 12 are used; the second ends after the first
    // byte of the class ID, giving class 2 and count 0.
    const auto& boats = Story().LogEntries.at(0).Statistics.LostBoats;
    ASSERT_EQ(boats.size(), 2u);
    EXPECT_EQ(boats[0].ClassID, 7);
    EXPECT_EQ(boats[0].Count, 9u);
    EXPECT_EQ(boats[1].ClassID, 2);
    EXPECT_EQ(boats[1].Count, 0u);
}

// A statistics list reads up to its cap; a list of a million records, or
// lists that together hold more than the log may, are refused at their
// count, before their records are read.
TEST_F(StorySave, StatisticsCountsAreBoundedPerListAndForTheWholeLog) {
    // Builds one log entry with a single list of empty records. It takes count + 5 lines: two
    // openings, the list's count, the records and two ENDs. The line numbers expected below rest
    // on this.
    auto entry = [](const char* list, int count) {
        std::string t = "LOGENTRY\nSTATISTICS\n" + std::string(list) + " " + std::to_string(count) + "\n";
        for (int i = 0; i < count; ++i) t += "{ }\n";
        return t + "END\nEND\n";
    };
    Read("STORY\n" + entry("LostBoats", kMaxStatisticsListRecords) + "END\n");
    ASSERT_EQ(Story().LogEntries.size(), 1u);
    EXPECT_EQ(Story().LogEntries[0].Statistics.LostBoats.size(), size_t(kMaxStatisticsListRecords));

    EXPECT_EXIT(Read("STORY\n" + entry("Medals", 1000000) + "END\n"), ::testing::ExitedWithCode(3),
                "File: story.sav.*Line: 4.*Description: Value out of range");
    EXPECT_EXIT(Read("STORY\n" + entry("LostShips", kMaxStatisticsListRecords + 1) + "END\n"),
                ::testing::ExitedWithCode(3), "File: story.sav.*Line: 4.*Description: Value out of range");
    // Five entries of 60,000 records: the fifth asks for more than is left.
    std::string five = "STORY\n";
    // Alternates two kinds of list, each within its own cap, so that only a sum over kinds and
    // entries can refuse the fifth. Four entries make 240,000 records, which still pass.
    for (int i = 0; i < 5; ++i) five += entry(i % 2 ? "RankSteps" : "LostBoats", 60000);
    five += "END\n";
    // One line for STORY, 60,005 for each of the four good entries, and the third line of the
    // fifth: 240,024.
    EXPECT_EXIT(Read(five), ::testing::ExitedWithCode(3),
                "File: story.sav.*Line: " + std::to_string(1 + 4 * 60005 + 3) + "\n.*Description: Value out of range");
}

TEST_F(StorySave, BadBlockTextIsAnInputErrorNamingFileAndLine) {
    struct Case {
        const char* text;
        const char* pattern;
    };
    // Each text holds one fault, and the pattern gives the line it is reported on. The two texts
    // that simply stop are matched by description alone.
    const Case cases[] = {
        {"STORY\n\tGalaxy 1\nEND\n", "Line: 2.*Description: Invalid keyword"},
        {"STORY\n\tState 1\n", "Description: Unexpected end of file"},
        {"STORY\n\tDepot 0xF00FFFFF\nEND\n", "Line: 2.*Description: Object not found"},
        {"STORY\n\tDate \"tomorrow\"\nEND\n", "Line: 2.*Description: Invalid date"},
        {"STORY\n\tDifficultyLevel 7\nEND\n", "Line: 2.*Description: Invalid difficulty level"},
        // The tick steps the briefing index on by one.
        {"STORY\n\tActBriefing 2147483647\nEND\n", "Line: 2.*Description: Value out of range"},
        {"STORY\n\tActBriefing -1\nEND\n", "Line: 2.*Description: Value out of range"},
        {"STORY\n\tDevTypeStock 1 -2 ;\nEND\n", "Line: 2.*Description: Value out of range"},
        {"STORY\n\tDiaryRead \"diary_nowhere\"\nEND\n", "Line: 2.*Description: Diary entry not found"},
        {"STORY\n\tHideCommand \"Attack\"\nEND\n", "Line: 2.*Description: Command not found"},
        {"STORY\n\tLOGENTRY\n\t\tMission 250\n\tEND\nEND\n", "Line: 3.*Description: Invalid mission ID"},
        {"STORY\n\tLOGENTRY\n\t\tMission 300\n\tEND\nEND\n", "Line: 3.*Description: Invalid mission ID"},
        {"STORY\nLOGENTRY\nSTATISTICS\nMedals 1\n{ 01 02 }\nFiredLasers 2\nEND\nEND\nEND\n",
         "Line: 6.*Description: Invalid keyword"},
        {"STORY\nLOGENTRY\nSTATISTICS\nMedals 2\n{ 01 02 }\n", "Description: Unexpected end of file"},
        {"STORY\nLOGENTRY\nSTATISTICS\nMedals 1\n{ 01 XYZ }\n", "Line: 5.*Description: Invalid hex byte"},
        {"STORY\nLOGENTRY\nSTATISTICS\nMedals -1\n", "Line: 4.*Description: Value out of range"},
    };
    std::string dev = "STORY\n\tDevTypeStock";
    // 501 values, one more than the stock takes, since 499 is its last index. Each value is valid
    // by itself, so the number of values is what gets refused.
    for (int i = 0; i < 501; ++i) dev += " 1";
    dev += " ;\nEND\n";
    for (const Case& c : cases)
        EXPECT_EXIT(Read(c.text), ::testing::ExitedWithCode(3), std::string("File: story.sav.*") + c.pattern)
            << c.text;
    EXPECT_EXIT(Read(dev), ::testing::ExitedWithCode(3), "Line: 2.*Description: Too many values");
    // An object of another kind where the fleet belongs.
    char depot[64];
    // The ID is taken from the loaded universe because it must belong to a real object. An unknown
    // ID would stop earlier with "Object not found" and never reach the check of the type.
    std::snprintf(depot, sizeof depot, "STORY\n\tPlayersFleet 0x%08X\nEND\n", universe->Story.Depot->GetID());
    EXPECT_EXIT(Read(depot), ::testing::ExitedWithCode(3), "Line: 2.*Description: Not the expected object type");
}

}  // namespace
