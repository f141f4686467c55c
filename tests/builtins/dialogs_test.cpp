// The dialog, title and tutorial built-ins over the demo universe's dialog
// definitions and the world view: urgent dialogs ahead of the queue, chains
// against single dialogs built from arguments, removing and ending them,
// hints with tutorials switched off, titles with a given date and titles
// that stay, and the refusals of names and dates.
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "builtinsfixture.h"
#include "game/ginterface.h"
#include "script/dialogs/cdialogs.h"
#include "universe/uuniverse.h"

using namespace builtinstest;

namespace {

class Dialogs : public BuiltinsTest {
protected:
    void SetUp() override {
        BuiltinsTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(DialogManager, nullptr);
        // Drops whatever is queued by now, so that Queued lists just what the test itself adds.
        DialogManager->DeleteAllPending();
        // The options are global to the program. One test switches tutorials off, so they are put
        // back in TearDown.
        savedMisc_ = Options::Block.Misc;
    }
    void TearDown() override {
        Options::Block.Misc = savedMisc_;
        // TearDown also runs when SetUp stopped for want of a manager, hence the test for null.
        if (DialogManager) DialogManager->DeleteAllPending();
        BuiltinsTest::TearDown();
    }
    // Names in the order of the queue, the next to play first.
    static std::vector<std::string> Queued() {
        std::vector<std::string> names;
        for (const auto& e : DialogManager->Pending) names.push_back(e->Def->Name);
        return names;
    }
    // Searches the live interfaces by type, and gives null when none of them is a title.
    static GITitle* Title() {
        for (GInterface* m : GInterface::All())
            if (auto* t = dynamic_cast<GITitle*>(m)) return t;
        return nullptr;
    }
    MiscOptions savedMisc_;
};

using Names = std::vector<std::string>;

// The last argument marks a dialog as urgent and puts it at the front. The first call queues
// 001_fleet_ready and its follower 001_fleet_jump, the second puts 001_contact before them, and
// the third puts 001_kesh_hail before that.
TEST_F(Dialogs, UrgentDialogsGoAheadSoTheLaterPlaysFirst) {
    EXPECT_EQ(Eval("dialog(\"001_fleet_ready\", 0, 0)"), 1);
    EXPECT_EQ(Eval("dialog(\"001_contact\", 0, 1)"), 1);
    EXPECT_EQ(Eval("dialog(\"001_kesh_hail\", 0, 0, 1)"), 1);
    EXPECT_EQ(Queued(), (Names{"001_kesh_hail", "001_contact", "001_fleet_ready", "001_fleet_jump"}));
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

TEST_F(Dialogs, AChainQueuesAllItsDialogsAndTheLongFormsOnlyTheNamedOne) {
    EXPECT_EQ(Eval("dialog(\"001_scout_found\", 0, 0)"), 1);
    EXPECT_EQ(Queued(), (Names{"001_scout_found", "001_scout_found_helm", "001_scout_found_orders"}));
    DialogManager->DeleteAllPending();
    // The long forms begin with the speaker's number, so the name moves to the second place.
    EXPECT_EQ(Eval("dialog(7, \"001_scout_found\", 0.25, 0, 0)"), 1);
    ASSERT_EQ(Queued(), (Names{"001_scout_found"}));
    const cDialogEntry& e = *DialogManager->Pending[0];
    EXPECT_EQ(e.Npc, 7);
    EXPECT_FLOAT_EQ(e.Distort, 0.25f);
    EXPECT_STREQ(e.ExpireEvent, "") << "the definition has none";
    // The expire event as written; 0 is the definition's own.
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, 0, 1)"), 1);
    EXPECT_STREQ(DialogManager->Pending[0]->ExpireEvent, "ContactReported");
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, ScoutEvent, 1)"), 1);
    EXPECT_STREQ(DialogManager->Pending[0]->ExpireEvent, "ScoutEvent");
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, \"Quoted\", 0)"), 1);
    EXPECT_STREQ(DialogManager->Pending.back()->ExpireEvent, "Quoted");
    // The choose time of the six-argument form counts only where the
    // definition has none.
    EXPECT_EQ(Eval("dialog(3, \"001_kesh_hail\", 0, 0, 5, 1)"), 1);
    EXPECT_FLOAT_EQ(DialogManager->Pending[0]->Time, 20);
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, 0, 5, 1)"), 1);
    EXPECT_FLOAT_EQ(DialogManager->Pending[0]->Time, 5);
    // A speaker that is no object drops the dialog without a report.
    const size_t before = DialogManager->Pending.size();
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, 0, 12, 0, 0)"), 0);
    EXPECT_EQ(Eval("dialog(4, \"001_contact\", 0, 0, 12, 0, 3, 0)"), 0);
    EXPECT_EQ(DialogManager->Pending.size(), before);
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

TEST_F(Dialogs, HidingANameNotQueuedStillLetsTheFirstQueuedReplaceTheActive) {
    EXPECT_EQ(Eval("dialog(\"001_contact\", 0, 0)"), 1);
    // Without a cooldown to wait for, the next Tick makes the queued dialog the active one.
    DialogManager->Cooldown = 0;
    DialogManager->Tick(0.1f);
    ASSERT_NE(DialogManager->Active, nullptr);
    EXPECT_STREQ(DialogManager->Active->Def->Name, "001_contact");
    EXPECT_EQ(Eval("dialog(\"001_kesh_hail\", 0, 0)"), 1);
    // The unknown name is no error. The active dialog gives way all the same, and 001_kesh_hail
    // moves from the queue into its place, leaving the queue empty.
    EXPECT_EQ(Eval("hidedialog(\"no_such_dialog\")"), 1);
    ASSERT_NE(DialogManager->Active, nullptr);
    EXPECT_STREQ(DialogManager->Active->Def->Name, "001_kesh_hail");
    EXPECT_TRUE(DialogManager->Pending.empty());
    EXPECT_EQ(Eval("dialog(\"001_fleet_ready\", 0, 0)"), 1);
    // With argument 1 the active dialog ends together with the queued ones.
    EXPECT_EQ(Eval("deletePendingDialogs(1)"), 1);
    EXPECT_EQ(DialogManager->Active, nullptr);
    EXPECT_TRUE(DialogManager->Pending.empty());
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

TEST_F(Dialogs, NamesThatAreNoDialogOrWouldLeaveTheSpeechFolderAreNotFound) {
    // A name with a path in it is reported just like an unknown one. The parameter number follows
    // the form of the call: 1 where the name comes first, 2 where a speaker number precedes it.
    const char* lines[][2] = {
        {"dialog(\"no_such_dialog\", 0, 0)", "Parameter 1: Dialog not found"},
        {"dialog(\"..\\\\001_contact\", 0, 0)", "Parameter 1: Dialog not found"},
        {"dialog(\"/001_contact\", 0, 0, 0)", "Parameter 1: Dialog not found"},
        {"dialog(4, \"no_such_dialog\", 0, 0, 0)", "Parameter 2: Dialog not found"},
        {"dialog(4, \"c:001_contact\", 0, 0, 5, 0)", "Parameter 2: Dialog not found"},
    };
    for (const auto& l : lines) {
        SCOPED_TRACE(l[0]);
        EXPECT_EQ(Eval(l[0]), 0);
        EXPECT_TRUE(OneErrorSaying(l[1]));
    }
    EXPECT_TRUE(DialogManager->Pending.empty());
}

TEST_F(Dialogs, WithTutorialsOffAHintRaisesItsSecondEventAtOnce) {
    // The two rules count their events in U variables, so the test can tell which event was raised
    // and how often.
    AddStoryRules("Rule Event HintClosed Action \"U:closed := U:closed + 1\" end\n"
                  "Rule Event HintNext Action \"U:next := U:next + 1\" end\n");
    Options::Block.Misc.Tutorials = 0;
    // HintNext is the first event given and HintClosed the second. With tutorials off the second
    // is raised during the call itself, with no tick needed.
    EXPECT_EQ(Eval("tutorial(\"m001_hint_cmdbar_title\", \"m001_hint_cmdbar\", 2, \"cmdbar\", HintNext, HintClosed)"), 1);
    EXPECT_FLOAT_EQ(U("closed"), 1);
    EXPECT_FLOAT_EQ(U("next"), 0);
    EXPECT_EQ(Eval("notutorial()"), 1);
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

TEST_F(Dialogs, ADatedTitleShowsThatDateAndLeavesTheCalendar) {
    GITitle* title = Title();
    ASSERT_NE(title, nullptr);
    // A known time with a fraction, so that even a small shift of the calendar by the title would
    // show.
    universe->Cal.globalTime = 500.25;
    // The date needs its closing dot; without it, it is as invalid as the month 13 below.
    EXPECT_EQ(Eval("title(\"2113.03.01\", \"m001_name\")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid date"));
    EXPECT_EQ(Eval("title(\"2113.13.01.\", \"m001_name\")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid date"));
    EXPECT_FALSE(title->Active) << "nothing shown";
    EXPECT_EQ(Eval("title(\"2113.03.01.\", \"m001_name\")"), 1);
    EXPECT_TRUE(title->Active);
    EXPECT_FALSE(title->Keep);
    EXPECT_DOUBLE_EQ(universe->Cal.globalTime, 500.25);
    title->Tick(12.5f);
    EXPECT_FALSE(title->Active) << "a title ends after 12 seconds";
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

TEST_F(Dialogs, ATitleWithoutTimeStaysUntilNoTitle) {
    GITitle* title = Title();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(Eval("titlenotime(1, 0, 1, \"m001_name\")"), 1);
    EXPECT_TRUE(title->Keep);
    // Twenty seconds in steps of one go well past the 12 after which an ordinary title ends.
    for (int i = 0; i < 20; ++i) title->Tick(1.0f);
    EXPECT_TRUE(title->Active) << "still there after 20 seconds";
    EXPECT_EQ(Eval("notitle()"), 1);
    // A title with a fade time is still fading out after the call, and one without is gone at
    // once.
    if (title->FadeTime != 0) {
        EXPECT_TRUE(title->Fading);
    } else {
        EXPECT_FALSE(title->Active);
    }
    // A date of 0 is accepted, and the call ends the staying mode that titlenotime had set.
    EXPECT_EQ(Eval("title(0, 0, 0)"), 1);
    EXPECT_FALSE(title->Keep);
    EXPECT_TRUE(TakeErrorsButBattleScene().empty());
}

}  // namespace
