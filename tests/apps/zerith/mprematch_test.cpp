// The whole program as two players of "Duel over Mars" who play two games
// in a row on one host. The game goes to the first team with a kill. In
// the first, the host's team A flies two patrol corvettes and the client's
// team B a frigate, which the client sends at the first ship of its enemy
// list; the kill ends the game, and both lobbies show its results (a
// picture of each). The host goes back to the game setup and starts
// the next game; both players take their teams again, buy one ship each
// and jump in. The second battle holds only the second game's two ships,
// each a player's: no name of the first game's ships appears in it but
// where the second gives a unit of the first to a ship of its own (a
// bought ship is named by its type and unit). The frigate's kill there
// counts for team B on the host and in the client's copy of the game state.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// At 640 x 480: the host lobby's second left button (BACK once a game is
// over).
constexpr int kBackX = 132, kBackY = 462;

// The names of the ships the log's program announced (the host) or made
// (a client).
std::set<std::string> ShipNames(const std::string& log) {
    std::set<std::string> names;
    for (const char* verb : {"announced", "made"})
        for (const std::string& n :
             MatchedTexts(log, std::string("ship [0-9]+ of class [0-9]+ \"([^\"]*)\" ") + verb))
            names.insert(n);
    return names;
}

TEST(ZerithMPRematch, TheSecondGameOnAHostHoldsOnlyItsOwnShipsAndCreditsItsKill) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path());
    const fs::path &host = copies.host, &client = copies.client;
    for (const fs::path& root : {host, client}) DisplaySwitchesOff(root);
    copies.FirstKillWins();
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string teamA = Click(kTeamX, kTeamAY, 30), teamB = Click(kTeamX, kTeamBY, 30);
    // Each program takes a picture of its lobby once a game is over, then
    // closes the results (Esc).
    auto pictureAfter = [&](const char* mark) {
        return "waitfile " + (dir / mark).string() + "\nwait 30\nkey ctrl+h\nwait 20\nkey esc\nwait 20\n";
    };

    // The host: two corvettes in the first game; BACK, START and one
    // corvette in the second.
    const std::string hostScript = "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) +
                                   teamA + buy + buy + Click(kJumpInX, kJumpInY) + pictureAfter("over1") +
                                   Click(kBackX, kBackY, 60) + Click(kStartX, kStartY, 200) + teamA + buy +
                                   Click(kJumpInX, kJumpInY) + "wait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    // The client: a frigate in each game, sent at the enemy list's first
    // ship.
    auto fly = [&](const char* order) {
        return teamB + buy + Click(kJumpInX, kJumpInY) + "waitfile " + (dir / order).string() +
               "\nwait 60\nkey a\nwait 5\n" + RightClick(kEnemyRowX, kEnemyRowY);
    };
    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + fly("order1") + pictureAfter("over1") +
                                     "waitfile " + (dir / "again").string() + "\nwait 30\n" + fly("order2") +
                                     "wait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;

    // Each game: the order once the client lists the enemy, the kill, the
    // end on both.
    const std::string rowShown = "enemy ship list: row of", over = "lobby: the game is over";
    const std::string started = "multiplayer: starting the game";
    bool played[2] = {false, false};
    std::string where = "the first game";
    played[0] = hostIn && player &&
                AwaitLog(clientLogPath, {"lobby: client", "battle screen: the camera looks at the own ship", rowShown},
                         player, 150);
    if (played[0]) std::ofstream(dir / "order1") << "order";
    played[0] = played[0] && AwaitLog(hostLogPath, {"multiplayer state: team 2 kills 1", over}, server, 300) &&
                AwaitLog(clientLogPath, {over}, player, 30);
    if (played[0]) std::ofstream(dir / "over1") << "over";
    // The host's second game starts and its corvette jumps in; then the
    // client joins it.
    const bool again = played[0] && AwaitLog(hostLogPath, {over, "screenshot \"", started, "lobby: host", "request 2018 of player"},
                                             server, 240);
    if (again) std::ofstream(dir / "again") << "again";
    played[1] = again && AwaitLog(clientLogPath,
                                  {over, "screenshot \"", "multiplayer client: entering",
                                   "battle screen: the camera looks at the own ship", rowShown},
                                  player, 240);
    if (played[1]) std::ofstream(dir / "order2") << "order";
    played[1] = played[1] &&
                AwaitLog(hostLogPath, {started, started, "multiplayer state: team 2 kills 1", over}, server, 300) &&
                AwaitLog(clientLogPath, {over, over}, player, 30);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(played[0]) << "the first game\n" << both;
    ASSERT_TRUE(again) << "the second game's start\n" << both;
    ASSERT_TRUE(played[1]) << "the second game\n" << both;
    for (const std::string* l : {&hostLog, &log}) {
        SCOPED_TRACE(l == &hostLog ? "host" : "client");
        EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;
        EXPECT_EQ(l->find("not built yet"), std::string::npos) << *l;
    }

    // The pictures of the first game's end show its results over each
    // lobby: team B's kill in gold in its band.
    for (const fs::path* root : {&host, &client}) {
        SCOPED_TRACE(root == &host ? "host" : "client");
        const std::string picture = OneScreenshot(*root, 640, 480);
        ASSERT_FALSE(picture.empty());
        EXPECT_GE(KillsShownInGold(picture, 2), 3);
    }

    // Each side's log of the second game: from its second start.
    const std::string second[2] = {From(hostLog, started, 1), From(log, "multiplayer client: entering", 1)};
    const std::string first[2] = {hostLog.substr(0, hostLog.size() - second[0].size()),
                                  log.substr(0, log.size() - second[1].size())};
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "host" : "client");
        const std::set<std::string> before = ShipNames(first[side]), after = ShipNames(second[side]);
        // Two corvettes and a frigate, then one of each: a bought ship is
        // named by its type and unit, and the second game may give a unit
        // of the first to its own ship, so a name of the first game may
        // stand for a new ship. The others appear nowhere in the second.
        EXPECT_EQ(before.size(), 3u) << first[side];
        EXPECT_EQ(after.size(), 2u) << second[side];
        for (const std::string& name : before)
            if (!after.count(name))
                EXPECT_EQ(second[side].find("\"" + name + "\""), std::string::npos) << name << " of the first game";
        // Each state dump of the second battle holds at most its two ships,
        // each of a player (the markers a race keeps where it last saw an
        // enemy are navigation points, counted apart).
        const std::vector<int> counts = MatchedNumbers(second[side], "multiplayer state at clock [0-9]+: ([0-9]+) ships");
        ASSERT_FALSE(counts.empty());
        EXPECT_LE(*std::max_element(counts.begin(), counts.end()), 2) << second[side];
        EXPECT_TRUE(MatchedTexts(second[side], "multiplayer state: ship ([0-9]+) class [0-9]+ owner 0 ").empty())
            << second[side];
        // The second game's kill is team B's, on the host and in the
        // client's copy of the game state.
        EXPECT_EQ(TeamKills(second[side], 2), 1) << second[side];
        EXPECT_EQ(TeamKills(second[side], 1), 0) << second[side];
        EXPECT_EQ(PlayerKills(second[side], 2), 1) << second[side];
    }
    // Every record of the host named a ship the client knew.
    EXPECT_EQ(log.find("from the host dropped: unknown ship unit"), std::string::npos) << log;
}

}  // namespace
