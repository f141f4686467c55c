// Watch windows with their real widgets: machine and expression entries,
// the no-echo evaluation, value objects and the id counter, a window whose
// pool goes, the list's keys and label edits, and watch files.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "consolefixture.h"
#include "game/game.h"
#include "script/console/watchdialog.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/values.h"
#include "script/vars.h"

using namespace consoletest;

namespace {

const char kTwoMachines[] = R"X(
machine "First"
    State Idle
    end
    State Busy
    end
end
machine "Second"
    State Waiting
    end
end
)X";

// Adds to the console fixture a pool, owner, with the two machines attached. Only the first
// machine is put into a state, so the second shows N/A throughout.
class WatchTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        rules = new cRuleSet();
        ScriptTextReader r(kTwoMachines, "watch.rules");
        ASSERT_TRUE(rules->Load(r));
        rules->Attach(&owner);
        rules->machines[0]->SetState(rules->machines[0]->FindState("Idle"), nullptr);
    }
    void TearDown() override {
        // The windows close before the rules and the pool they watch go away; the base teardown
        // comes last because it deletes the console and the game.
        CloseAllWatchWindows();
        cRuleSet::Delete(rules);
        DeleteRetiredRuleSets();
        SetWatchFileChooser(nullptr);
        ConsoleTest::TearDown();
    }
    // A window on a pool with its entries' texts.
    cWatch* Open(Vars* pool, const std::vector<std::string>& texts) {
        // The window gets the pool's id, not its address, which is why it can notice later that
        // the pool is gone. Rows come in the order of texts, and the caller need not delete the
        // window, since TearDown closes those still open.
        cWatch* w = new cWatch();
        w->SetPool(pool->GetID());
        for (const std::string& t : texts) w->SetEntryText(w->AddEntry(), t);
        return w;
    }
    std::vector<std::string> Labels(cWatch* w) {
        std::vector<std::string> out;
        for (int i = 0; i < w->RowCount(); ++i) out.push_back(w->RowLabel(i));
        return out;
    }
    VarTree owner;
    cRuleSet* rules = nullptr;
};

TEST_F(WatchTest, MachineEntriesShowTheStateOfTheMachineAtTheIndex) {
    VarTree plain;
    // A lone $ and a negative index both lead to machine 0, and a blank before the number is
    // skipped, so "$ 1" means machine 1. With two machines, index 2 is the first one past the end.
    cWatch* w = Open(&owner, {"$0", "$1", "$2", "$", "$-4", "$ 1"});
    cWatch* without = Open(&plain, {"$0"});
    const std::vector<std::string> want = {"First: Idle", "Second: N/A", "***** invalid machine",
                                           "First: Idle", "First: Idle", "Second: N/A"};
    for (int i = 0; i < w->RowCount(); ++i) {
        SCOPED_TRACE(w->RowLabel(i));
        EXPECT_EQ(w->RowValue(i), want[size_t(i)]);
    }
    // This pool has no rules attached, so even index 0 finds no machine.
    EXPECT_EQ(without->RowValue(0), "***** invalid machine");
    // A state change shows at the next refresh.
    rules->machines[0]->SetState(rules->machines[0]->FindState("Busy"), nullptr);
    cWatch::RefreshAll();
    EXPECT_EQ(w->RowValue(0), "First: Busy");
}

TEST_F(WatchTest, ExpressionEntriesShowTheirValueOrAnError) {
    owner.SetVar("speed", 12.5f);
    cWatch* w = Open(&owner, {"speed * 2", "   ", "", "sin(1"});
    EXPECT_EQ(w->RowValue(0), "25");
    EXPECT_EQ(w->RowValue(1), "***** error in expression");
    EXPECT_EQ(w->RowValue(2), "***** error in expression");
    EXPECT_EQ(w->RowValue(3), "***** error in expression");
    // A row goes from a machine back to an expression and keeps working.
    w->SetEntryText(0, "$0");
    EXPECT_EQ(w->RowValue(0), "First: Idle");
    w->SetEntryText(0, "speed + 1");
    EXPECT_EQ(w->RowValue(0), "13.5");
    EXPECT_EQ(w->Title(), "Watch - " + owner.Describe());
}

TEST_F(WatchTest, EvaluationsPrintNothingAndLeaveTheSwitchesAsTheyWere) {
    // Both switches get values other than the fixture's usual ones, so that an evaluation which
    // resets them instead of restoring them would show.
    TraceFlag = true;
    DebugCounter = -5;
    const int before = console->OutputLineCount();
    cWatch* w = Open(&owner, {"x := 4", "sqrt(-1, 2)"});
    EXPECT_EQ(w->RowValue(0), "4");
    EXPECT_TRUE(TraceFlag);
    EXPECT_EQ(DebugCounter, -5);
    EXPECT_EQ(PoolTable.paramCheck, 0);
    EXPECT_EQ(console->OutputLineCount(), before);
}

TEST_F(WatchTest, VectorEntriesGiveTheirIdNumbersBackAfterEachPass) {
    cWatch* w = Open(&owner, {"vec(1, 2, U.z)"});
    EXPECT_EQ(w->RowValue(0), "(1, 2, 0)");
    // Taken after the first evaluation, so each later pass must hand back the number it uses:
    // three new vectors are made and maxId stays put.
    const uint32_t before = PoolTable.maxId;
    for (int pass = 1; pass <= 3; ++pass) {
        global->SetVar("z", float(pass));
        cWatch::RefreshAll();
        EXPECT_EQ(PoolTable.maxId, before);
        EXPECT_EQ(w->RowValue(0), "(1, 2, " + std::to_string(pass) + ")");
        EXPECT_EQ(VObjects::Count(), 0u);
    }
}

TEST_F(WatchTest, AnObjectAnEntryKeepsKeepsItsIdNumber) {
    cWatch* w = Open(&owner, {"kept := vec(4, 5, 6)"});
    (void)w;
    cWatch::RefreshAll();
    Vars* kept = Vars::FromID(owner.GetVarOrZero("kept"));
    ASSERT_NE(kept, nullptr);
    // The next object gets a number of its own.
    VVector* next = new VVector(1, 1, 1);
    // Were the counter turned back past the kept object, both would carry the same number and a
    // lookup by id could not tell them apart.
    EXPECT_NE(next->GetID(), kept->GetID());
    EXPECT_EQ(Vars::FromBits(kept->GetID()), kept);
}

TEST_F(WatchTest, LongValuesAreCutToTheShownLength) {
    const std::string text(150, 'q');
    cWatch* w = Open(&owner, {"\"" + text + "\""});
    EXPECT_EQ(w->RowValue(0).size(), kWatchMaxShown);
    // The opening quote counts towards the limit, and the closing one falls away with the cut.
    EXPECT_EQ(w->RowValue(0), ("\"" + text).substr(0, kWatchMaxShown));
}

TEST_F(WatchTest, AWindowOnAShipClosesWithinHalfASecondOfTheShipsEnd) {
    VarTree* ship = new VarTree();
    cWatch* w = Open(ship, {"1+1"});
    cWatch* stays = Open(&owner, {"1"});
    game->Tick(0.25f);
    EXPECT_EQ(WatchWindows.size(), 2u);
    delete ship;
    EXPECT_EQ(w->RowCount(), 1);
    // Until the next refresh it shows that its pool is gone.
    w->Refresh();
    EXPECT_EQ(w->RowValue(0), "***** no pool");
    // The two quarter seconds make up the half second in which the game's tick must close the
    // window; the one on owner stays.
    game->Tick(0.25f);
    game->Tick(0.25f);
    EXPECT_EQ(WatchWindows, std::vector<cWatch*>{stays});
}

TEST_F(WatchTest, ThePoolChooserOffersTheGlobalPoolAndItsMachines) {
    // The chooser's list is collected while the window is built, so owner needs to be U only for
    // that moment.
    owner.PushPool('U');
    cWatch* w = new cWatch();
    owner.PopPool('U');
    const std::vector<uint32_t> ids = w->PoolIds();
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], owner.GetID());
    EXPECT_EQ(ids[1], rules->machines[0]->GetID());
    EXPECT_EQ(ids[2], rules->machines[1]->GetID());
    EXPECT_EQ(w->ChosenPool(), 0);
    EXPECT_EQ(w->watchedPool, owner.GetID());
    // Choosing a pool that is gone names no pool; the next refresh closes.
    w->SetPool(0xF0FFFFFFu);
    EXPECT_EQ(w->Title(), "Watch - ***** no pool");
    // Closes the window whose pool cannot be found, so w is not to be used from here on.
    cWatch::RefreshAll();
    EXPECT_TRUE(WatchWindows.empty());
}

TEST_F(WatchTest, InsertAddsARowThatAnEditTurnsIntoAnExpression) {
    cWatch* w = Open(&owner, {});
    void* list = w->dialog->List();
    // Qt names a focus widget only for the active window, and the row editor is found through it
    // below.
    static_cast<QWidget*>(w->dialog->Window())->activateWindow();
    Key(list, Qt::Key_Insert);
    ASSERT_EQ(w->RowCount(), 1);
    EXPECT_EQ(w->RowLabel(0), "0");
    EXPECT_EQ(w->RowValue(0), "0");
    // Insert opens the new row's label for editing at once, so the line edit already has the
    // focus.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("1+2");
    Key(editor, Qt::Key_Return);
    EXPECT_EQ(w->RowLabel(0), "1+2");
    EXPECT_EQ(w->RowValue(0), "3");
}

TEST_F(WatchTest, EnterAndDeleteActOnTheSelectedRow) {
    cWatch* w = Open(&owner, {"1", "2", "3"});
    void* list = w->dialog->List();
    w->SelectRow(2);
    Key(list, Qt::Key_Delete);
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"1", "2"}));
    w->SelectRow(0);
    Key(list, Qt::Key_Return);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->setText("10*10");
    Key(editor, Qt::Key_Return);
    EXPECT_EQ(Labels(w), (std::vector<std::string>{"10*10", "2"}));
    EXPECT_EQ(w->RowValue(0), "100");
    // Rows past the end change nothing.
    w->DeleteEntry(5);
    EXPECT_EQ(w->RowCount(), 2);
}

// Stands in for the file dialog: saving and loading both get this path, and an empty one means
// cancelled.
std::string g_chosen;
std::string Chooser(cWatch*, bool, const std::string&) { return g_chosen; }

TEST_F(WatchTest, SavedRowsLoadBackInOrder) {
    SetWatchFileChooser(Chooser);
    g_chosen = (tmp.Path() / "three.wch").string();
    cWatch* w = Open(&owner, {"$1", "speed * 2", "vec(1, 2, 3)"});
    EXPECT_TRUE(w->Save());
    EXPECT_EQ(quarn::test::TempDir::Read(g_chosen), "$1\r\nspeed * 2\r\nvec(1, 2, 3)\r\n");
    // The row already there must go: loading replaces the list rather than adding to it.
    cWatch* other = Open(&owner, {"leftover"});
    EXPECT_TRUE(other->Load());
    EXPECT_EQ(Labels(other), Labels(w));
    EXPECT_EQ(other->RowValue(0), "Second: N/A");
    EXPECT_EQ(other->RowValue(2), "(1, 2, 3)");
}

TEST_F(WatchTest, LongLinesLoadInPiecesAndEmptyLinesAreSkipped) {
    SetWatchFileChooser(Chooser);
    const std::string line(250, '7');
    // The leading line break and the lone CR LF give no rows, and the last line counts without a
    // line break. A line is read in pieces of at most 199 characters, so 250 gives 199 and 51.
    g_chosen = tmp.Write("long.wch", "\n" + line + "\n\r\n1+1").string();
    cWatch* w = Open(&owner, {});
    EXPECT_TRUE(w->Load());
    ASSERT_EQ(w->RowCount(), 3);
    EXPECT_EQ(w->RowLabel(0), std::string(199, '7'));
    EXPECT_EQ(w->RowLabel(1), std::string(51, '7'));
    EXPECT_EQ(w->RowLabel(2), "1+1");
    EXPECT_EQ(w->RowValue(2), "2");
}

TEST_F(WatchTest, ACancelledOrFailedLoadChangesNothing) {
    SetWatchFileChooser(Chooser);
    cWatch* w = Open(&owner, {"1", "2"});
    // The first path is a cancelled choice, the second a file that does not exist; the rows must
    // survive both, so they may only be cleared once the file is open.
    for (const std::string& chosen : {std::string(), (tmp.Path() / "none.wch").string()}) {
        g_chosen = chosen;
        EXPECT_FALSE(w->Load());
        EXPECT_EQ(Labels(w), (std::vector<std::string>{"1", "2"}));
    }
    g_chosen = "";
    EXPECT_FALSE(w->Save());
}

TEST_F(WatchTest, AConsoleLineRefreshesTheWindows) {
    cWatch* w = Open(&owner, {"U.level"});
    EXPECT_EQ(w->RowValue(0), "0");
    // No refresh is called here; running a console line does it.
    ConsoleExecute("U.level := 3");
    EXPECT_EQ(w->RowValue(0), "3");
}

TEST_F(WatchTest, ClosingTheWindowFreesTheWatch) {
    cWatch* w = Open(&owner, {"1"});
    static_cast<QWidget*>(w->dialog->Window())->close();
    Pump();
    EXPECT_TRUE(WatchWindows.empty());
}

}  // namespace
