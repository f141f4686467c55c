// The story built-ins over the demo universe and the world view with
// doubles of its scenes: starting missions with their events and log
// lines, the story date, the next mission, entering a mission, diary
// entries, briefings and movies with their end events, the star map's
// camera, and the demo's mission 1 played from its start to its battle.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "builtinsfixture.h"
#include "game/neighbours.h"
#include "script/catalogue.h"
#include "script/dialogs/cdialogs.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "universe/ulocation.h"
#include "universe/usave.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace builtinstest {
namespace {

// The events the tests follow; each appends its number to U:Order as one
// base-16 digit.
const char* const kEvents[] = {nullptr,      "EpisodeStart", "MissionEnd", "MissionStart", "MissionPlayMovie",
                               "EpisodeEnd", "BriefingOver", "MovieOver",  "Arrived"};

// Fixture for the story built-ins. SetUp gives the story rules that log the followed events into
// the script variable U:Order and starts from a blank UStory; a test then evaluates script lines
// and reads back what was raised through Events(), which also empties the log for the next check.
class Story_ : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        std::string rules;
        // Counting starts at 1 because slot 0 of kEvents is a null pointer, and because an event
        // numbered 0 would be lost: Events() stops reading at 0. A number must also stay below 16
        // to fit one digit.
        for (int i = 1; i < static_cast<int>(std::size(kEvents)); ++i)
            rules += std::string("Rule Event ") + kEvents[i] + " Action \"U:Order := U:Order * 16 + " +
                     std::to_string(i) + "\" end\n";
        AddStoryRules(rules);
        // A blank story makes a test's first uStartMission a change of episode as well, and lets
        // refused calls be checked against mission 0 and state 0.
        Story() = UStory{};
        // The result is dropped on purpose: the call sets U:Order to 0, so nothing raised during
        // set-up shows up in a test's first check. TakeErrors does the same for reported errors.
        Events();
        TakeErrors();
    }
    // The events raised since the last call, in order.
    std::vector<std::string> Events() {
        // The number passes through a float, which holds whole numbers exactly up to 2^24. That is
        // six base-16 digits, so a test that expects more than six events has to call Events() in
        // between.
        const auto order = static_cast<uint32_t>(U("Order"));
        // Emptying the log here is what makes a later "raised once" check work: a second call with
        // no new event returns an empty list.
        global->SetVar("Order", 0);
        std::vector<std::string> out;
        // The lowest digit is the latest event, so each name goes in at the front. Events 1, 3, 4
        // give 1 * 256 + 3 * 16 + 4 = 308, read back as 4, 3, 1 and returned as EpisodeStart,
        // MissionStart, MissionPlayMovie.
        for (uint32_t n = order; n; n /= 16) out.insert(out.begin(), kEvents[n % 16]);
        return out;
    }
    // Counts where the text occurs, not whole lines: "starting episode 1" would also be found in
    // "starting episode 12". The search goes on one character after each hit, so it ends once no
    // further hit is left.
    size_t LogCount(const std::string& line) {
        const std::string log = LogText();
        size_t n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }
    using Names = std::vector<std::string>;
};

// ---------------------------------------------------------------- missions

TEST_F(Story_, StartingTheRunningMissionAgainEndsItAndStartsItWithoutANewEpisode) {
    EXPECT_EQ(Eval("uStartMission(1, 1)"), 1.0f);
    EXPECT_EQ(Events(), (Names{"EpisodeStart", "MissionStart", "MissionPlayMovie"}));
    // Both arguments are cut to whole numbers, so 1.9 and 1.2 name mission 1/1 again. The episode
    // stays the same, hence MissionEnd takes the place of EpisodeStart in the list.
    EXPECT_EQ(Eval("uStartMission(1.9, 1.2)"), 1.0f);
    EXPECT_EQ(Events(), (Names{"MissionEnd", "MissionStart", "MissionPlayMovie"}));
    EXPECT_EQ(Story().ActEpisode, 1);
    EXPECT_EQ(Story().ActMission, 1);
    EXPECT_EQ(Story().State, 2) << "the mission's movie is due";
    // The log has to agree with the events over both calls: one episode start, two mission starts,
    // and one ending, that of the first run.
    EXPECT_EQ(LogCount("########## starting episode 1"), 1u);
    EXPECT_EQ(LogCount("########## starting mission 1/1"), 2u);
    EXPECT_EQ(LogCount("########## ending mission 1/1"), 1u);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Story_, TheMissionArgumentIsEvaluatedBeforeTheEpisode) {
    global->SetVar("n", 1);
    // Both arguments change U:n, so the result shows their order. Evaluated from left to right,
    // the same line would give episode 2 and mission 20.
    EXPECT_EQ(Eval("uStartMission((U:n := U:n + 1; U:n), (U:n := U:n * 10; U:n))"), 1.0f);
    // Mission first: n = 10 is the mission, then n = 11 the episode.
    EXPECT_EQ(Story().ActMission, 10);
    EXPECT_EQ(Story().ActEpisode, 11);
}

TEST_F(Story_, NoMissionStartsUnderARunningBattle) {
    // A scene in tScene is what makes the view count as being in battle; no mission has been
    // entered here.
    view->tScene = new wvtest::FakeBattle;
    EXPECT_EQ(Eval("uStartMission(1, 1)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: A battle is running"));
    // The refusal has to come before anything is changed: no event is raised, and mission and
    // state keep the zeros of the blank story.
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(Story().ActMission, 0);
    EXPECT_EQ(Story().State, 0);
    // The test made this scene itself, so it deletes it and clears the pointer; otherwise the view
    // would be left pointing at freed memory when the fixture is torn down.
    delete view->tScene;
    view->tScene = nullptr;
}

TEST_F(Story_, TheNextMissionIsStoredAndMissionZeroMeansNone) {
    // The fraction is dropped, not rounded: 2.6 is stored as mission 2.
    EXPECT_EQ(Eval("uSetNextMission(1, 2.6)"), 1.0f);
    EXPECT_EQ(Story().NextEpisode, 1);
    EXPECT_EQ(Story().NextMission, 2);
    EXPECT_EQ(Eval("uSetNextMission(2, 0)"), 1.0f);
    EXPECT_EQ(Story().NextMission, 0);
    // With the mission marked as won, the missing next mission is the one thing left that can make
    // StartNextIfWon return false.
    Story().MissionSucceeded = true;
    EXPECT_FALSE(Story().StartNextIfWon()) << "no next mission is left";
    EXPECT_TRUE(Events().empty());
}

TEST_F(Story_, EnteringAMissionAimsTheWorldViewAtItsLocationAndRefusesOthers) {
    UEntity* earth = Find("Earth");
    // The refused ids come before the good call, so the view must still have mission 0 and no
    // camera target after each of them; a refusal that had already set one of the two would show
    // here.
    for (const char* bad : {"uEnterMission(0)", "uEnterMission(301)", "uEnterMission(299)",
                            "uEnterMission(U:nan)", "uEnterMissionQuick(0)"}) {
        // NaN needs its own case because every ordered comparison with it is false: a check
        // written as "below the lowest or above the highest" would let it through. The script
        // reads it from a variable.
        global->SetVar("nan", std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(Eval(bad), 0.0f) << bad;
        EXPECT_TRUE(OneErrorSaying("EnterMission: mission")) << bad;
        EXPECT_EQ(view->missionNumber, 0) << bad;
        EXPECT_EQ(view->cameraTarget, nullptr) << bad;
    }
    EXPECT_EQ(Eval("uEnterMission(1.8)"), 1.0f);
    EXPECT_EQ(view->missionNumber, 1);
    EXPECT_EQ(view->cameraTarget, earth) << "mission 1 starts at Earth";
    // The call aims the camera and leaves this mark; the mission number is set already, but the
    // battle waits for the arrival.
    EXPECT_TRUE(view->enterOnArrival);
    EXPECT_TRUE(TakeErrors().empty());
}

// ---------------------------------------------------------------- date

// An entity that counts its updates.
class Counting : public UEntity {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

TEST_F(Story_, TheStoryDateSetsTheCalendarAndUpdatesTheTreeOnce) {
    // One counter hangs directly under the universe and one under Earth, so the counts show that
    // the update reaches deeper levels and comes to each of them just once.
    auto* a = new Counting;
    a->SetParent(universe.get(), -1);
    auto* b = new Counting;
    b->SetParent(Find("Earth"), -1);
    auto* gone = new Counting;
    gone->Name = "marked for removal";
    // The entity is flagged before it joins the tree, and setting the date must then remove it:
    // the lookup by name further down finds nothing.
    gone->removeFlag = true;
    gone->SetParent(universe.get(), -1);

    EXPECT_EQ(Eval("uSetStoryDate(\"2245.03.07.\")"), 1.0f);
    EXPECT_EQ(U("Year"), 2245.0f);
    EXPECT_EQ(U("Month"), 3.0f);
    EXPECT_EQ(U("Day"), 7.0f);
    // The calendar keeps the day count as a double while the script variable is a float, so the
    // expected value is cast for the one comparison and used in full for the other two.
    const double days = UUniverse::DateToDays(2245, 3, 7);
    EXPECT_EQ(U("GlobalTime"), static_cast<float>(days));
    EXPECT_EQ(universe->Cal.globalTime, days);
    EXPECT_EQ(universe->Cal.positionTime, days);
    EXPECT_EQ(a->updates, 1);
    EXPECT_EQ(b->updates, 1);
    EXPECT_EQ(Find("marked for removal"), nullptr);
    EXPECT_TRUE(TakeErrors().empty());
    // A month written with one digit matches the pattern too.
    EXPECT_EQ(Eval("uSetStoryDate(\"2246.1.31.\")"), 1.0f);
    EXPECT_EQ(U("Month"), 1.0f);
    EXPECT_EQ(U("Day"), 31.0f);
}

TEST_F(Story_, ADateThatIsNoDateLeavesTheCalendarAlone) {
    auto* a = new Counting;
    a->SetParent(universe.get(), -1);
    const double before = universe->Cal.globalTime;
    // Month 13 and month 0, days the month does not have, day 0, a missing final dot, other
    // separators, plain text, an empty text and a five-digit year. The final dot is part of the
    // pattern: "2245.03.07" fails where "2245.03.07." is accepted.
    for (const char* text : {"2245.13.01.", "2245.00.10.", "2245.02.30.", "2245.04.31.", "2245.03.00.",
                             "2245.03.07", "2245-03-07.", "March 7", "", "20245.03.07."}) {
        EXPECT_EQ(Eval(std::string("uSetStoryDate(\"") + text + "\")"), 0.0f) << text;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid date")) << text;
        EXPECT_EQ(universe->Cal.globalTime, before) << text;
    }
    // Checked once after all the refused dates: none of them may have set off the update of the
    // tree.
    EXPECT_EQ(a->updates, 0);
}

// ---------------------------------------------------------------- diary

TEST_F(Story_, ADiaryEntryIsFoundWithoutCaseAndOnlyTheFirstOfItsNameChanges) {
    std::vector<DiaryEntry>& diary = universe->Story.Diary;
    DiaryEntry twin;
    twin.Name = "diary_arrival";
    // The twin is added before the search because growing the vector can move its entries, which
    // would leave an iterator taken earlier invalid.
    diary.push_back(twin);
    const auto first =
        std::find_if(diary.begin(), diary.end(), [](auto& e) { return e.Name == "diary_arrival"; });
    ASSERT_NE(first, diary.end());
    ASSERT_TRUE(first->Enabled);
    EXPECT_EQ(Eval("uEnableDiaryEntry(\"DIARY_ARRIVAL\", 0)"), 1.0f);
    EXPECT_FALSE(first->Enabled);
    EXPECT_TRUE(diary.back().Enabled) << "the second entry of the name is not touched";
    // The switch is compared with 0 and not cut to a whole number as mission numbers are, so 0.5
    // enables the entry.
    EXPECT_EQ(Eval("uEnableDiaryEntry(\"Diary_Arrival\", 0.5)"), 1.0f);
    EXPECT_TRUE(first->Enabled);
    // A name no entry has is no error.
    EXPECT_EQ(Eval("uEnableDiaryEntry(\"diary_nowhere\", 1)"), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

// ---------------------------------------------------------------- playback

TEST_F(Story_, ABriefingRaisesItsEndEventOnceWhenItEndsAndNeverAfterStop) {
    // Screen and state are set directly to save the way there; 9 is also the state uCamera_PutInto
    // brings the view to for Sol.
    view->SetScreen(2, false);
    view->worldState = 9;
    EXPECT_EQ(Eval("uPlayBriefing(\"m001_brief\", BriefingOver)"), 1.0f);
    EXPECT_TRUE(view->briefing);
    EXPECT_TRUE(Events().empty());
    // Twenty ticks of 0.1 run well past the end of the briefing, so an event raised again on a
    // later tick would appear in the list as a second entry.
    for (int i = 0; i < 20; ++i) view->Tick(0.1f);
    EXPECT_FALSE(view->briefing);
    EXPECT_EQ(Events(), (Names{"BriefingOver"}));

    EXPECT_EQ(Eval("uPlayBriefing(\"m001_brief\", BriefingOver)"), 1.0f);
    EXPECT_EQ(Eval("uStopBriefing()"), 1.0f);
    EXPECT_FALSE(view->briefing);
    // Ticking on for as long as a full playback takes shows that stopping also drops the pending
    // end event and does not merely delay it.
    for (int i = 0; i < 20; ++i) view->Tick(0.1f);
    EXPECT_TRUE(Events().empty()) << "stopped without its end event";
    EXPECT_EQ(Eval("uStopBriefing()"), 1.0f) << "nothing to stop is no error";

    // The number 0 means no end event.
    EXPECT_EQ(Eval("uPlayBriefing(\"m001_brief\", 0)"), 1.0f);
    for (int i = 0; i < 20; ++i) view->Tick(0.1f);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Story_, TheEndEventGoesToTheCallingObjectsRules) {
    VarTree caller;
    // These rules belong to the caller object and count in a global variable, so the test can tell
    // them from the story's rules, which would write to U:Order for the same event.
    auto* rules = new cRuleSet;
    ScriptTextReader text("Rule Event BriefingOver Action \"U:CallerHeard := U:CallerHeard + 1\" end\n", "caller.rules");
    rules->Load(text);
    rules->Attach(&caller);
    view->SetScreen(2, false);
    view->worldState = 9;
    EXPECT_EQ(Eval("uPlayBriefing(\"m001_brief\", BriefingOver)", &caller), 1.0f);
    // The loop stops as soon as the briefing is over, so the count checked below also requires the
    // event to be raised no later than the tick that ends the playback.
    for (int i = 0; i < 20 && view->briefing; ++i) view->Tick(0.1f);
    EXPECT_FALSE(view->briefing);
    EXPECT_EQ(U("CallerHeard"), 1.0f);
    EXPECT_TRUE(Events().empty()) << "the story's rules are not the caller's";
    // An object without rules gets no event, and the call still plays.
    VarTree plain;
    EXPECT_EQ(Eval("uPlayBriefing(\"m001_brief\", BriefingOver)", &plain), 1.0f);
    for (int i = 0; i < 20 && view->briefing; ++i) view->Tick(0.1f);
    EXPECT_EQ(U("CallerHeard"), 1.0f);
    EXPECT_TRUE(Events().empty());
    // The rule set was made with new by this test and is released here, while the caller it is
    // attached to still exists.
    cRuleSet::Delete(rules);
}

// A failed playback returns 0 and reports an error, yet still raises its end event, so that a
// story waiting for the end of a briefing or movie goes on. Names with a path or drive part are
// refused as invalid, which is reported differently from a plain name that is not found.
TEST_F(Story_, APlaybackThatCannotLoadEndsAtOnceWithItsEndEventAndAnError) {
    struct Case {
        const char* line;
        const char* report;
        const char* event;
    } cases[] = {
        {"uPlayBriefing(\"m999_brief\", BriefingOver)", "Parameter 1: Briefing not found", "BriefingOver"},
        {"uPlayBriefing(\"../m001_brief\", BriefingOver)", "Parameter 1: Invalid name", "BriefingOver"},
        {"uPlayBriefing(\"c:m001_brief\", BriefingOver)", "Parameter 1: Invalid name", "BriefingOver"},
        {"uPlayBriefing(\"/tmp/m001_brief\", 0)", "Parameter 1: Invalid name", nullptr},
        {"uPlayBink(\"nosuchmovie\", MovieOver)", "Parameter 1: Movie not found", "MovieOver"},
        {"uPlayBink(\"..\\\\08\", MovieOver)", "Parameter 1: Invalid name", "MovieOver"},
        {"uPlayBink(\"sub/08\", MovieOver)", "Parameter 1: Invalid name", "MovieOver"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.line), 0.0f) << c.line;
        EXPECT_TRUE(OneErrorSaying(c.report)) << c.line;
        // A case without an event passes 0 as its end event and must leave the list empty, even
        // though the playback failed.
        EXPECT_EQ(Events(), c.event ? Names{c.event} : Names{}) << c.line;
        EXPECT_FALSE(view->briefing) << c.line;
        EXPECT_EQ(view->bink, nullptr) << c.line;
    }
    EXPECT_EQ(Eval("uStopBink()"), 1.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

// ---------------------------------------------------------------- camera

TEST_F(Story_, TheCameraRequestAimsAtTheTargetOrTheRoot) {
    UEntity* earth = Find("Earth");
    const std::string earthRef = Ref("earth", earth);
    // Set beforehand so that the camera request has something to clear: a plain move must not
    // enter a mission left over from an earlier request.
    view->enterOnArrival = true;
    EXPECT_EQ(Eval("uCamera_GoTo(0, 1)"), 1.0f);
    EXPECT_EQ(view->cameraTarget, universe.get());
    EXPECT_TRUE(view->fastTransitions);
    EXPECT_FALSE(view->enterOnArrival);
    EXPECT_STREQ(view->arrivalEventName, "");
    EXPECT_EQ(Eval("uCamera_GoTo(" + earthRef + ", 0, Arrived)"), 1.0f);
    EXPECT_EQ(view->cameraTarget, earth);
    EXPECT_FALSE(view->fastTransitions);
    EXPECT_STREQ(view->arrivalEventName, "Arrived");
    // A new request replaces the pending one, its event too.
    EXPECT_EQ(Eval("uCamera_GoTo(5, 0)"), 1.0f);
    EXPECT_EQ(view->cameraTarget, universe.get());
    EXPECT_STREQ(view->arrivalEventName, "");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Story_, TheArrivalEventIsRaisedOnceWhenTheCameraHasArrived) {
    UEntity* mars = Find("Mars");
    const std::string marsRef = Ref("mars", mars);
    // Puts the view into Sol's system at once, with no tick needed, so the flight to Mars starts
    // from a known state.
    ASSERT_EQ(Eval("uCamera_PutInto(" + Ref("sol", Find("Sol")) + ")"), 1.0f);
    ASSERT_EQ(view->worldState, 9);
    EXPECT_EQ(Eval("uCamera_GoTo(" + marsRef + ", 0, Arrived)"), 1.0f);
    std::vector<std::string> heard;
    // Events() empties the log on every pass, so heard holds what a single tick raised. The limit
    // of 100 ticks keeps the test from hanging if the camera never arrives.
    for (int i = 0; i < 100 && heard.empty(); ++i) {
        view->Tick(0.1f);
        heard = Events();
    }
    EXPECT_EQ(heard, Names{"Arrived"});
    ASSERT_NE(view->aSystem, nullptr);
    EXPECT_EQ(view->aSystem->FocusedLocation(), mars);
    for (int i = 0; i < 20; ++i) view->Tick(0.1f);
    EXPECT_TRUE(Events().empty()) << "raised once";
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Story_, CameraBuiltInsRefuseObjectsTheyCannotShow) {
    // A ship is a real universe object but no location, which separates "Not the expected object
    // type" from "Not a universe object", the answer for a plain number.
    auto* ship = new UShip;
    ship->SetParent(Find("Earth"), -1);
    const std::string shipRef = Ref("ship", ship);
    const std::string marsRef = Ref("mars", Find("Mars"));
    const std::string solRef = Ref("sol", Find("Sol"));

    // Off the star map: ToIdeal is silently nothing, LookAt names the view.
    ASSERT_EQ(view->aSystem, nullptr);
    EXPECT_EQ(Eval("uCamera_ToIdeal(1)"), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Eval("uCamera_LookAt(" + marsRef + ", 0, 0, 1)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: No system view"));

    struct Case {
        std::string line;
        const char* report;
    } cases[] = {
        {"uCamera_Enter(" + shipRef + ")", "Parameter 1: Not the expected object type"},
        {"uCamera_Enter(5)", "Parameter 1: Not a universe object"},
        {"uCamera_PutInto(0)", "Parameter 1: Not a universe object"},
        {"uCamera_PutInto(" + shipRef + ")", "Parameter 1: Not the expected object type"},
        {"uShowFleetScreen(" + marsRef + ", 1)", "Parameter 1: Not the expected object type"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.line), 0.0f) << c.line;
        EXPECT_TRUE(OneErrorSaying(c.report)) << c.line;
    }
    // After all the refusals the view must be as it was: no system opened and nothing waiting in
    // uScene.
    EXPECT_EQ(view->aSystem, nullptr);
    EXPECT_TRUE(view->uScene.empty());

    // Into the system: now the view can look at a location, not at a ship.
    EXPECT_EQ(Eval("uCamera_PutInto(" + solRef + ")"), 1.0f);
    ASSERT_NE(view->aSystem, nullptr);
    EXPECT_EQ(Eval("uCamera_LookAt(" + shipRef + ", 1, 0, 2)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not the expected object type"));
    EXPECT_EQ(Eval("uCamera_LookAt(" + marsRef + ", 1, 0, 2)"), 1.0f);
    EXPECT_EQ(view->aSystem->FocusedLocation(), Find("Mars"));
    EXPECT_EQ(Eval("uCamera_ToIdeal(1)"), 1.0f);
    EXPECT_EQ(Eval("uCamera_Enter(" + marsRef + ")"), 1.0f);
    // This has to stop the test when the list is empty, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(view->uScene.empty());
    EXPECT_EQ(view->uScene.front(), Find("Mars"));
    EXPECT_TRUE(view->enterOnArrival);
    EXPECT_TRUE(TakeErrors().empty());
    // The ship was made for this test alone and goes once no check needs it.
    delete ship;
}

// ---------------------------------------------------------------- dialogs

TEST_F(Story_, ADialogIsQueuedWithItsChainOrReported) {
    EXPECT_EQ(Eval("uDialog(\"no_such_dialog\", 0)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Dialog not found"));
    ASSERT_NE(DialogManager, nullptr);
    // Dialogs may already be waiting, so the size before the call marks where the new ones begin.
    const size_t before = DialogManager->Pending.size();
    // The name is found without regard to case, and the queue then shows the name as the
    // definition spells it.
    EXPECT_EQ(Eval("uDialog(\"001_FLEET_READY\", 0)"), 1.0f);
    // The chain's dialogs follow at the back of the queue, in chain order.
    std::vector<std::string> queued;
    for (size_t i = before; i < DialogManager->Pending.size(); ++i)
        queued.push_back(DialogManager->Pending[i]->Def->Name);
    EXPECT_EQ(queued, (std::vector<std::string>{"001_fleet_ready", "001_fleet_jump"}));
    EXPECT_TRUE(TakeErrors().empty());
}

// ---------------------------------------------------------------- catalogue

TEST_F(Story_, EveryStoryBuiltInOfThisLibraryIsBound) {
    const char* const names[] = {"uStartMission",
                                 "uSetStoryDate",
                                 "uSetNextMission",
                                 "uEnterMission",
                                 "uEnterMissionQuick",
                                 "uEnableDiaryEntry",
                                 "uShowFleetScreen",
                                 "uFleetScreenReadOnly",
                                 "uPlayBriefing",
                                 "uStopBriefing",
                                 "uPlayBink",
                                 "uStopBink",
                                 "uDialog",
                                 "uCamera_GoTo",
                                 "uCamera_Enter",
                                 "uCamera_PutInto",
                                 "uCamera_LookAt",
                                 "uCamera_ToIdeal"};
    // The text searched for includes the ": " before the name and the " (" after it. Without them
    // an unbound uEnterMissionQuick would also be taken for uEnterMission.
    for (const std::string& unbound : UnboundBuiltins())
        for (const char* name : names)
            EXPECT_EQ(unbound.find(std::string(": ") + name + " ("), std::string::npos) << unbound;
    // With the universe built-ins beside them, the whole family is bound.
    EXPECT_EQ(UnboundBuiltinCount(BuiltinFamily::Story), 0);
}

// With no fleet screen connected, the two calls return 0 and leave a note in the log, but raise no
// script error.
TEST_F(Story_, TheFleetScreenSaysItIsNotBuiltYetAndAnswersZero) {
    EXPECT_EQ(Eval("uShowFleetScreen(0, 1)"), 0.0f);
    EXPECT_EQ(Eval("uFleetScreenReadOnly(1)"), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
    const std::string log = LogText();
    EXPECT_NE(log.find("fleet screen (uShowFleetScreen): not built yet"), std::string::npos);
    EXPECT_NE(log.find("fleet screen read-only switch (uFleetScreenReadOnly): not built yet"), std::string::npos);
}

TEST_F(Story_, TheFleetBuiltInsReachTheFleetScreenOnceItIsThere) {
    // The variables are static so that lambdas without captures can write to them.
    static UShip* opened;
    static int undo, readOnly;
    // Statics outlive the test, so they are set anew here. As the hooks store 0 or 1, a -1 still
    // standing shows that a hook was not called.
    opened = nullptr, undo = readOnly = -1;
    GShellNeighbours& n = ShellNeighbours();
    // n refers to the shared table itself, so a copy is kept and put back at the end; otherwise
    // later tests would call these lambdas.
    const GShellNeighbours saved = n;
    n.OpenFleetScreen = [](UShip* ship, bool allowUndo) { opened = ship, undo = allowUndo; };
    n.SetFleetScreenReadOnly = [](bool on) { readOnly = on; };
    auto* ship = new UShip;
    ship->SetParent(Find("Earth"), -1);
    // Any value but 0 counts as true, so the 2 arrives as 1.
    EXPECT_EQ(Eval("uShowFleetScreen(" + Ref("ship", ship) + ", 2)"), 1.0f);
    EXPECT_EQ(opened, ship);
    EXPECT_EQ(undo, 1);
    EXPECT_EQ(Eval("uShowFleetScreen(0, 0)"), 1.0f);
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(undo, 0);
    EXPECT_EQ(Eval("uFleetScreenReadOnly(3)"), 1.0f);
    EXPECT_EQ(readOnly, 1);
    EXPECT_EQ(Eval("uFleetScreenReadOnly(0)"), 1.0f);
    EXPECT_EQ(readOnly, 0);
    EXPECT_TRUE(TakeErrors().empty());
    n = saved;
}

// ---------------------------------------------------------------- the demo's fleet between missions

// When mission 2 starts after a mission 1 that cost the fleet ships: the
// fighting ships lost with their crews are rebuilt, the wreck Lost Hope,
// which came into the fleet destroyed, stays a wreck (no fighting ship, no
// card), and the refit the mission's briefing asks for can be done: the
// flagship, rebuilt or not, has a free shield slot, the points the
// AegisScreen costs and the screen in the depot.
TEST_F(Story_, BetweenMissionsTheLostFightingShipsAreRebuiltTheWreckStaysAndTheRefitCanBeDone) {
    // Gives null for a missing name and for an entity that is no ship, so the assertion after the
    // four lookups catches both before a pointer is used.
    auto ship = [](const char* name) {
        UEntity* e = Universe->FindByName(name);
        return e && e->typeId == kUShip ? static_cast<UShip*>(e) : nullptr;
    };
    // The game's start moves the story's ships into the player's fleet
    // (the universe was loaded before the fixture bound the built-ins).
    VarTree args;
    cRuleSet::FireEvent(Universe->Story.Rules, &args, "GameStart");
    UShip* flagship = ship("shp_Rorediver");
    UShip* warden = ship("shp_WardenA");
    UShip* beacon = ship("shp_Beacon");
    UShip* wreck = ship("shp_LostHope");
    ASSERT_TRUE(flagship && warden && beacon && wreck);
    ASSERT_EQ(flagship->parent, PlayersFleet());
    ASSERT_EQ(wreck->parent, PlayersFleet());
    ASSERT_TRUE(wreck->Destroyed);
    const UDeviceType* aegis = DeviceTypeOf(31);
    ASSERT_NE(aegis, nullptr);
    const struct {
        const char* what;
        bool flagshipLost;
    } cases[] = {{"the flagship came through", false}, {"the flagship was lost", true}};
    // Both rounds use the same universe, so the second begins with what the first left behind;
    // starting mission 1 again and setting the losses anew gives it its own situation.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Eval("uStartMission(1, 1)"), 1.0f);
        // What mission 1 cost: a corvette and maybe the flagship, with
        // their crews aboard.
        flagship->Destroyed = c.flagshipLost;
        warden->Destroyed = true;
        global->SetVar("ScoutWreckTaken", 0);
        // Drops what the start of mission 1 reported, so the check below judges the start of
        // mission 2 alone.
        TakeErrors();
        EXPECT_EQ(Eval("uStartMission(1, 2)"), 1.0f);
        EXPECT_TRUE(TakeErrorsButBattleScene().empty());
        EXPECT_FALSE(flagship->Destroyed);
        EXPECT_FALSE(warden->Destroyed);
        EXPECT_FALSE(beacon->Destroyed);
        EXPECT_TRUE(wreck->Destroyed) << "the wreck is no fighting ship";
        // The wreck must be passed over entirely, not rebuilt and destroyed again, so its Rebuild
        // stays 0. The flagship's is 1 only in the round that lost it.
        EXPECT_EQ(wreck->Rebuild, 0u);
        EXPECT_EQ(flagship->Rebuild, c.flagshipLost ? 1u : 0u);
        // A return value of 0 means that no slot is free for this device type.
        EXPECT_NE(flagship->FindFreeSlot(aegis->ID), 0) << "the burnt-out shield's slot is free";
        EXPECT_GE(flagship->AvailResourcePoints, uint32_t(aegis->InstallRP));
        EXPECT_GE(Story().DevTypeStock[aegis->ID], 1);
    }
}

// ---------------------------------------------------------------- the demo's mission 1

TEST_F(Story_, TheDemoStoryDatesMissionOnePlaysItsBriefingAndEntersItsBattle) {
    EXPECT_EQ(Eval("uStartMission(1, 1)"), 1.0f);
    EXPECT_EQ(U("Year"), 2112.0f);
    EXPECT_EQ(U("Month"), 3.0f);
    EXPECT_EQ(U("Day"), 7.0f);
    DiaryEntry* patrol = Story().FindDiaryEntry("diary_patrol");
    DiaryEntry* contact = Story().FindDiaryEntry("diary_firstcontact");
    ASSERT_NE(patrol, nullptr);
    ASSERT_NE(contact, nullptr);
    EXPECT_FALSE(patrol->Enabled);
    EXPECT_TRUE(contact->Enabled);
    // The next mission is already stored when mission 1 starts, set by the story's rules and not
    // by winning the battle.
    EXPECT_EQ(Story().NextEpisode, 1);
    EXPECT_EQ(Story().NextMission, 2);
    // The story's tick raises the briefing; it plays, ends by itself and its
    // end event enters the battle.
    EXPECT_TRUE(RunUntil(14, 0.1f, 600)) << "world state " << view->worldState;
    // Stops the test here if the battle has not come up, since the remaining checks and the save
    // depend on it.
    ASSERT_NE(view->tScene, nullptr);
    EXPECT_EQ(U("FirstContactBriefed"), 1.0f);
    EXPECT_EQ(U("FirstContactBriefingEnds"), 1.0f);
    EXPECT_EQ(view->missionNumber, 1);
    // Ticks go on until the battle state is reached, so a mission entered twice on the way would
    // show up as a second battle.
    EXPECT_EQ(wvtest::BattlesBuilt(), 1);
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
    // A save made in the battle keeps what the story's rules set.
    const std::string path = (tmp.Path() / "battle.sav").string();
    {
        // The file object lives only in this block, so it is gone before the save is read back
        // below.
        CVFile f;
        ASSERT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        ASSERT_TRUE(WriteSaveBody(&f, nullptr));
    }
    std::ifstream in(path, std::ios::binary);
    const std::string save((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The pieces match the values checked above: mission 1/1 running, 1/2 next, the date as one
    // text in the pattern uSetStoryDate takes, and the patrol entry listed because it is disabled.
    for (const char* piece :
         {"ActMission 1 1", "NextMission 1 2", "Date \"2112.03.07.\"", "DiaryDisabled \"diary_patrol\""})
        EXPECT_NE(save.find(piece), std::string::npos) << piece;
}

}  // namespace
}  // namespace builtinstest
