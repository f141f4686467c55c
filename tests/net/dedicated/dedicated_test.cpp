// The dedicated server's dialog: its lines, launching (with and without a
// selection, refused), aborting, the relaunch countdown (armed by the
// dialog, run down by the game's frames), kicking, banning and shutting
// down, over a recording host and a view without a window (or the
// program's own dialog).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/files/options.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "net/dedicated/dedicateddialog.h"
#include "net/dedicated/qtdedicatedview.h"
#include "net/messages.h"
#include "net/session/sessionfixture.h"
#include "platform/box.h"

// Qt last: it defines words the game's headers use as names.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>

namespace {

using sessiontest::HostTest;

std::vector<std::string>& BoxTexts() {
    static std::vector<std::string> texts;
    return texts;
}

class DedicatedTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        savedOptions_ = Options::Block;
        Options::SetFolders(logs.Path().c_str(), (logs.Path() / "user").c_str());
        BoxTexts().clear();
        SetBoxLogHook([](const char*, const char* text) { BoxTexts().push_back(text); });
        for (const char* name : {"Duel", "Melee", "Mirror"}) {
            auto e = std::make_unique<MPGameEntry>();
            wire::CopyText(e->Settings.GameName, sizeof e->Settings.GameName, name);
            wire::CopyText(e->Settings.GameType, sizeof e->Settings.GameType, name[0] == 'M' ? "Team" : "Duel");
            e->Settings.Teams[1].TeamId = 1;
            e->Settings.Duration = 600;
            e->UserConfigPath = (logs.Path() / (std::string(name) + ".mpgcfg")).string();
            host.GameList.push_back(std::move(e));
        }
        auto view = std::make_unique<LogDedicatedView>();
        view_ = view.get();
        dialog_ = std::make_unique<DedicatedServerDialog>(std::move(view));
        dialog_->CloseGame = [this] { ++closes_; };
        dialog_->RefreshGameList();
    }
    void TearDown() override {
        dialog_.reset();
        SetBoxLogHook(nullptr);
        Options::SetFolders(nullptr, nullptr);
        Options::Block = savedOptions_;
    }
    // Finishes the running game (its clock runs out).
    void Finish() {
        host.EndGame();
        dialog_->UpdateState();
    }
    size_t Count(uint16_t id, uint32_t player) const {
        size_t n = 0;
        for (const GameMessage& m : host.MessagesTo(player)) n += wire::Get16(m.data(), 0) == id;
        return n;
    }

    LogDedicatedView* view_ = nullptr;
    std::unique_ptr<DedicatedServerDialog> dialog_;
    int closes_ = 0;
    OptionsBlock savedOptions_;
};

TEST_F(DedicatedTest, TheDialogListsTheGamesInOrderAndStartsIdle) {
    EXPECT_EQ(view_->Games, (std::vector<std::string>{"Duel / Duel", "Melee / Team", "Mirror / Team"}));
    EXPECT_EQ(view_->State, "State: Idle");
    EXPECT_TRUE(view_->GamesEnabled);
    EXPECT_FALSE(view_->AbortEnabled);
    EXPECT_TRUE(view_->Relaunch) << "ticked when the dialog opens";
    EXPECT_EQ(view_->Period, "60");
    EXPECT_FALSE(view_->PlayerButtonsEnabled);
}

TEST_F(DedicatedTest, LaunchWithoutASelectionOnlySavesThePeriod) {
    view_->Period = "2";
    dialog_->LaunchGame();
    EXPECT_EQ(world.Entered, 0);
    EXPECT_FLOAT_EQ(Options::Block.Multiplayer.HostGameRelaunchPeriod, 2);
    EXPECT_TRUE(std::filesystem::exists(logs.Path() / "user" / "Multiplayer.ini"));
    EXPECT_EQ(view_->State, "State: Idle");
}

TEST_F(DedicatedTest, LaunchRunsTheSelectedGameAndARefusalLeavesTheServerIdle) {
    view_->GameSelection = 1;
    dialog_->LaunchGame();
    EXPECT_EQ(host.Block.GameState, 1);
    dialog_->UpdateState();  // the host tells the dialog of its new state
    EXPECT_EQ(view_->State, "State: Running game \"Melee\"");
    EXPECT_FALSE(view_->GamesEnabled);
    EXPECT_TRUE(view_->AbortEnabled);

    host.AbortGame();
    dialog_->UpdateState();
    world.EnterSucceeds = false;
    dialog_->LaunchGame();
    EXPECT_EQ(host.Block.GameState, 0);
    EXPECT_EQ(view_->State, "State: Launching game \"Melee\" ...") << "kept until the next state change";
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"An error occured while starting the game"});
}

TEST_F(DedicatedTest, AbortAsksWhileAGameRunsAndTellsThePlayers) {
    AddPlayer(0, 0x2002, "Ann");
    view_->GameSelection = 0;
    dialog_->LaunchGame();
    ASSERT_EQ(host.Block.GameState, 1);
    host.Sends.clear();
    dialog_->AbortGame();  // the box's default answer is OK
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Are you sure you want abort the game?"});
    EXPECT_EQ(host.Block.GameState, 0);
    EXPECT_EQ(Count(msgid::GameAborted, 0), 1u);
    BoxTexts().clear();
    dialog_->AbortGame();  // idle: no question, nothing sent
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(Count(msgid::GameAborted, 0), 1u);
}

TEST_F(DedicatedTest, AFinishedGameIsRelaunchedAfterThePeriodUnlessTheSelectionChanges) {
    view_->Period = "2";
    view_->GameSelection = 2;
    dialog_->LaunchGame();
    Finish();
    EXPECT_EQ(view_->State, "State: Finished game \"Mirror\"");
    EXPECT_FLOAT_EQ(dialog_->Countdown, 2);
    dialog_->GameSelectionChanged();
    EXPECT_EQ(dialog_->Countdown, 0) << "a new selection disarms it";

    dialog_->UpdateState();
    EXPECT_FLOAT_EQ(dialog_->Countdown, 2);
    view_->Relaunch = false;
    dialog_->UpdateState();
    EXPECT_EQ(dialog_->Countdown, 0) << "not armed while the box is unticked";
    view_->Relaunch = true;
    dialog_->UpdateState();
    EXPECT_FLOAT_EQ(dialog_->Countdown, 2);
}

// The program's dialog (opened as the dedicated server opens it, which
// hands the game's frame its countdown and launch): a finished game is
// launched again by the frames of a hidden game window once the period has
// run down, not a frame earlier.
TEST_F(DedicatedTest, TheGamesFramesRunTheRelaunchCountdownDownAndLaunchAgain) {
    ASSERT_TRUE(OpenDedicatedServerDialog());
    struct Closer {
        ~Closer() { CloseDedicatedServerDialog(); }
    } closer;
    DedicatedServerDialog* dialog = DedicatedServerDialog::Instance;
    ASSERT_NE(dialog, nullptr);
    GShellNeighbours& n = ShellNeighbours();
    ASSERT_TRUE(n.DedicatedRelaunchCountdown && n.LaunchDedicatedGame && n.RefreshDedicatedGames);
    n.RefreshDedicatedGames();  // as the game does once its server runs
    // The operator picks the third game and a period of 2 s, in the window
    // when there is one.
    if (auto* log = dynamic_cast<LogDedicatedView*>(&dialog->View())) {
        log->GameSelection = 2;
        log->Period = "2";
    } else {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "12001") window = w;
        ASSERT_NE(window, nullptr);
        auto* games = window->findChild<QListWidget*>("12101");
        auto* period = window->findChild<QLineEdit*>("1163");
        ASSERT_TRUE(games && period);
        games->setCurrentRow(2);
        period->setText("2");
    }
    ASSERT_TRUE(dialog->View().RelaunchChecked());
    dialog->LaunchGame();
    ASSERT_EQ(host.Block.GameState, 1);
    ASSERT_EQ(world.Entered, 1);
    // The game ends; the session tells the dialog, which arms the relaunch.
    host.EndGame();
    ASSERT_EQ(host.Block.GameState, 2);
    n.RefreshDedicatedGames();
    ASSERT_FLOAT_EQ(dialog->Countdown, 2);

    GGame game;
    game.HiddenWindow = true;
    for (int frame = 1; frame <= 3; ++frame) {
        game.Tick(0.5f);
        EXPECT_FLOAT_EQ(dialog->Countdown, 2 - 0.5f * float(frame)) << frame;
        EXPECT_EQ(host.Block.GameState, 2) << "still finished after frame " << frame;
    }
    game.Tick(0.5f);
    EXPECT_EQ(host.Block.GameState, 1) << "launched again";
    EXPECT_EQ(world.Entered, 2);
    EXPECT_EQ(std::string(host.Block.GameName), "Mirror");
    EXPECT_EQ(dialog->Countdown, 0);
    // A running game's frames launch nothing more.
    game.Tick(0.5f);
    EXPECT_EQ(world.Entered, 2);
}

TEST_F(DedicatedTest, PlayerLinesKickAndBan) {
    host.Local.PlayerId = 0x1001;
    DefineTeam(1);
    DefineTeam(2);
    AddPlayer(0, 0x1001, "Host", 1);
    AddPlayer(1, 0x2002, "Ann", 2).VoiceState = 2;
    AddPlayer(2, 0x3003, "Bob", 1).VoiceState = 1;
    AddPlayer(3, 0x4004, "Cid", 0);
    AddPlayer(4, 0x5005, "Idle", 0, 0);
    dialog_->RefreshPlayers();
    EXPECT_EQ(view_->Players, (std::vector<std::string>{"1 Host ", "1 Bob (H)", "2 Ann (V)", "- Cid "}));
    EXPECT_TRUE(view_->PlayerButtonsEnabled);

    view_->PlayerSelection = 0;  // the host's own line
    dialog_->Kick();
    EXPECT_TRUE(host.Dropped.empty());
    view_->PlayerSelection = 2;
    dialog_->Kick();
    EXPECT_EQ(host.Dropped, std::vector<uint32_t>{0x2002});
    EXPECT_EQ(Count(msgid::Kicked, 0x2002), 1u);
    view_->PlayerSelection = 3;
    dialog_->Ban();
    ASSERT_EQ(host.BanList.size(), 1u);
    EXPECT_STREQ(host.BanList[0].Name, "Cid");
}

TEST_F(DedicatedTest, ShutdownAsksOnlyWhileAGameRuns) {
    EXPECT_TRUE(dialog_->Shutdown());
    EXPECT_TRUE(BoxTexts().empty()) << "idle: no question";
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(view_->Games.empty());

    dialog_->RefreshGameList();
    view_->GameSelection = 0;
    dialog_->LaunchGame();
    EXPECT_TRUE(dialog_->Shutdown());
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"A game is running. Are you sure you want to shut down?"});
    EXPECT_EQ(closes_, 2);
}

}  // namespace

