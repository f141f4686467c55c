// The whole program as two players whose teams fly the same class: `zerith
// /c mpstate 1 mpserver` hosts "Duel over Mars" with both teams buying
// frigates, plays team A with three of them, and `zerith /c mpstate 1
// mpclient` joins, takes team B with three more and jumps in 8000 units
// away, where one frigate detects another with a chance of 0.43 a scan
// pass and the three together with 0.82. The host decides what each side
// detects and tells the client; both programs dump the game clock every
// second. The client's enemy list
// shows its first row no later than 2 s of game clock after the host's
// does. Then the client orders its frigates to a point; the host carries
// the order out and echoes it (record 3040), which the client takes as
// the host's closing order: neither log has a record it does not handle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

const std::string kDetectRowShown = "enemy ship list: row of";

// The game clock of the last state dump before the log's first `line`
// (the clock counts down); -1 when the line or a dump before it is missing.
int DetectClockAtFirst(const std::string& log, const std::string& line) {
    const size_t at = log.find(line);
    if (at == std::string::npos) return -1;
    const std::vector<int> clocks =
        MatchedNumbers(log.substr(0, at), "multiplayer state at clock ([0-9]+): ");
    return clocks.empty() ? -1 : clocks.back();
}

TEST(ZerithMPDetect, TheClientListsTheEnemyAsSoonAsTheHostAndTakesTheEchoOfItsOrder) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path(), false);
    const fs::path &host = copies.host, &client = copies.client;
    for (const fs::path& root : {host, client}) {
        DisplaySwitchesOff(root);
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        // Team A flies team B's frigates (a team's ships are of its
        // civilization); the teams jump in 8000 apart.
        SetOption(game, "Civilization 0", "Civilization 1");
        SetOption(game, "*ShipTypes 1 ;", "*ShipTypes 2 ;");
        SetOption(game, "*DevTypeStock 1/4 3 4/2 5 ;", "*DevTypeStock 2/2 3 4/2 6 ;");
        SetOption(game, "SpawnPoint 0 0 -2500", "SpawnPoint 0 0 -4000");
        SetOption(game, "SpawnPoint 0 0 2500", "SpawnPoint 0 0 4000");
    }
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";

    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string hostScript = HostStartsBuysThreeAndJumpsIn() + "wait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    // The client: three frigates; once both lists show the enemy, a
    // select-all and a move order (Shift places the destination where the
    // pointer moves).
    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) + buy + buy +
                                     buy + Click(kJumpInX, kJumpInY) + "waitfile " +
                                     (dir / "order").string() +
                                     "\nwait 10\nkey a\nwait 5\ndown shift\nwait 2\nmove 400 240\nwait 5\n"
                                     "move 420 300\nwait 5\nup shift\nwait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool listed = hostIn && player &&
                        AwaitLog(clientLogPath, {"lobby: client", kDetectRowShown}, player, 200) &&
                        AwaitLog(hostLogPath, {kDetectRowShown}, server, 60);
    if (listed) std::ofstream(dir / "order") << "order";
    // The host carries the order out; a few clock seconds later both have
    // dumped a common clock, the echo long since with the client.
    const bool ordered =
        listed && AwaitLog(hostLogPath, {"request 3040 of player", " carried out"}, server, 90);
    int after = -1;
    if (ordered) {
        const std::vector<int> clocks =
            MatchedNumbers(Slurp(hostLogPath), "multiplayer state at clock ([0-9]+): ");
        if (!clocks.empty() && clocks.back() > 3)
            after = AwaitCommonDump(hostLogPath, clientLogPath, clocks.back() - 3, player, 60);
    }
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(listed) << both;

    // The first row of each enemy list, by the game clock: the client's no
    // later than 2 s after the host's (the clock counts down).
    const int hostClock = DetectClockAtFirst(hostLog, kDetectRowShown),
              clientClock = DetectClockAtFirst(log, kDetectRowShown);
    ASSERT_GT(hostClock, 0) << hostLog;
    ASSERT_GT(clientClock, 0) << log;
    RecordProperty("hostListedAtClock", hostClock);
    RecordProperty("clientListedAtClock", clientClock);
    EXPECT_LE(hostClock - clientClock, 2)
        << "host listed at clock " << hostClock << ", client at " << clientClock;

    // The order's echo reached the client and was taken.
    ASSERT_TRUE(ordered) << both;
    ASSERT_GT(after, 0) << both;
    for (const std::string* l : {&hostLog, &log}) {
        SCOPED_TRACE(l == &hostLog ? "host" : "client");
        EXPECT_EQ(l->find("not built yet"), std::string::npos) << *l;
        EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;
    }
    EXPECT_EQ(log.find("battle record 3040"), std::string::npos) << log;
}

}  // namespace
