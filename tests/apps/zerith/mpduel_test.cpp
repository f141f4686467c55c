// The whole program as two players of "Duel over Mars" fought to its end:
// the game is won by the first team to 5 kills. The host plays team A
// with patrol corvettes (three, the most a player may have at a time),
// the client team B with a frigate, which it sends at the first ship of
// its enemy list. After the first kill the client sends it at the ship
// that heads the list then: the frigate, already within range, turns its
// side to the new target, and its turrets must turn round to it for the
// beam to fire; that ship is destroyed too. From there the frigate picks
// its targets itself. Once
// the three corvettes are wrecked, the host goes back to its lobby, buys
// two more with the value its team has left and jumps in again. The fifth kill ends the game
// on the host; both programs leave the battle for the lobby, which shows
// the game's results; the kills the host counted are those the client's
// copy of the game state holds and its results show.
#include <gtest/gtest.h>

#include <algorithm>

#include <regex>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// The kills of a team and of its player as the host's dumps show them at
// the end: "kills K" after "team T" or after "player P team T".
int LastKills(const std::string& log, const std::string& who) {
    const std::vector<int> kills = MatchedNumbers(log, "multiplayer state: " + who + " kills ([0-9]+)");
    return kills.empty() ? -1 : kills.back();
}

// The names of the ships the host's AI saw destroyed, in order.
std::vector<std::string> Destroyed(const std::string& log) {
    return MatchedTexts(log, "AI: race [0-9]+ loses \"([^\"]+)\" \\(destroyed\\)");
}

// The targets of the client's Close orders, in order.
std::vector<std::string> CloseTargets(const std::string& log) {
    return MatchedTexts(log, "battle screen: order Close to 1 ship\\(s\\) on ([^\r\n]+)");
}

// The results line the lobby wrote as it opened the game's results.
struct Over {
    int state = -1, winner = -1, killsA = -1, killsB = -1;
};
Over ResultsShown(const std::string& log) {
    const std::regex line(
        "lobby: the game is over \\(state ([0-9]+), winner team ([0-9]+), player [0-9]+; kills ([0-9]+) to ([0-9]+)\\)");
    std::smatch m;
    Over o;
    if (std::regex_search(log, m, line))
        o = {std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()), std::stoi(m[4].str())};
    return o;
}

TEST(ZerithMPDuel, AHostAndAClientFightTheDuelToFiveKillsAndBothShowItsResults) {
    quarn::test::TempDir tmp;
    // The corvettes carry only their rationed pulse lasers, which their unit
    // AI never picks by itself: left without orders they do not fire back
    // (with the ion beam they would, and could win the duel).
    DuelCopies copies;
    copies.Make(tmp.Path());
    const fs::path &host = copies.host, &client = copies.client;
    // The walk counts kills and reads the lobbies' results: the space
    // effects only slow its frames.
    for (const fs::path& root : {host, client}) DisplaySwitchesOff(root);
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";

    // The host: three corvettes; after their loss two more; a picture of
    // the lobby once the game is over.
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string hostScript = HostStartsBuysThreeAndJumpsIn() + "waitfile " + (dir / "refill").string() +
                                   "\nwait 10\nkey esc\nwait 90\n" + buy + buy + Click(kJumpInX, kJumpInY) +
                                   "waitfile " + (dir / "over").string() + "\nwait 30\nkey ctrl+h\nwait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    // The client: a frigate, sent at the enemy list's first ship, and after
    // the first kill at the ship that heads the list then; a picture of the
    // lobby once the game is over.
    std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                               DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) + buy +
                               Click(kJumpInX, kJumpInY);
    for (const char* order : {"order", "order2"})
        clientScript += "waitfile " + (dir / order).string() + "\nwait 60\nkey a\nwait 5\n" +
                        RightClick(kEnemyRowX, kEnemyRowY);
    clientScript += "waitfile " + (dir / "over").string() + "\nwait 30\nkey ctrl+h\nwait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;

    // The order once the frigate is in and the enemy list shows its rows
    // (the host's records of the corvettes come in the host's own time);
    // then its own choice of targets takes it from one corvette to the
    // next, and to the two new ones.
    const std::string rowShown = "enemy ship list: row of";
    bool fought = hostIn && player &&
                  AwaitLog(clientLogPath, {"lobby: client", "battle screen: the camera looks at the own ship", rowShown},
                           player, 150);
    if (fought) std::ofstream(dir / "order") << "order";
    int kills = 0;
    bool secondOrder = false;
    for (int k = 1; fought && k <= 5; ++k) {
        fought = AwaitLog(hostLogPath, {"multiplayer state: team 2 kills " + std::to_string(k)}, server, 300);
        if (fought) kills = k;
        // The second order once the client's list lost the wreck (its row
        // went, or the rows below it moved up).
        if (fought && k == 1) {
            secondOrder = AwaitLog(clientLogPath, {"explodes", rowShown}, player, 60);
            if (secondOrder) std::ofstream(dir / "order2") << "order2";
        }
        if (fought && k == 3) {
            std::ofstream(dir / "refill") << "refill";
            fought = AwaitLog(hostLogPath,
                              {"request 2018 of player", "request 2018 of player",
                               "battle screen: back to the multiplayer lobby", "request 2018 of player"},
                              server, 240);
        }
    }
    // The end: the host's rules see the fifth kill within 5 s and end the
    // game; both lobbies open the results; then the pictures.
    const std::string resultsShown = "lobby: the game is over";
    const bool ended = fought && AwaitLog(hostLogPath, {resultsShown}, server, 60) &&
                       AwaitLog(clientLogPath, {resultsShown}, player, 30);
    if (ended) std::ofstream(dir / "over") << "over";
    const bool shot = ended && AwaitLog(hostLogPath, {resultsShown, "screenshot \""}, server, 30) &&
                      AwaitLog(clientLogPath, {resultsShown, "screenshot \""}, player, 30);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(fought) << "kills " << kills << "\n" << both;
    ASSERT_TRUE(ended) << both;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // Every record of the host named a ship the client knew.
    EXPECT_EQ(log.find("from the host dropped: unknown ship unit"), std::string::npos) << log;

    // The first kill is the ship of the client's first order; the ship of
    // the second is destroyed too (the frigate's other weapons may finish
    // a corvette hit earlier on the way to it).
    ASSERT_TRUE(secondOrder) << "the client's list did not drop the first wreck\n" << log;
    const std::vector<std::string> ordered = CloseTargets(log), destroyed = Destroyed(hostLog);
    ASSERT_EQ(ordered.size(), 2u) << log;
    ASSERT_GE(destroyed.size(), 2u) << hostLog;
    EXPECT_NE(ordered[0], ordered[1]);
    EXPECT_EQ(destroyed[0], ordered[0]) << both;
    EXPECT_NE(std::find(destroyed.begin() + 1, destroyed.end(), ordered[1]), destroyed.end()) << both;

    // Five kills for team B and its player; none for team A. The host
    // counted them, the client's copy of the game state holds the same.
    for (const std::string* dumps : {&hostLog, &log}) {
        SCOPED_TRACE(dumps == &hostLog ? "host" : "client");
        EXPECT_EQ(LastKills(*dumps, "team 2"), 5) << both;
        EXPECT_EQ(LastKills(*dumps, "player [0-9]+ team 2"), 5) << both;
        EXPECT_EQ(LastKills(*dumps, "team 1"), 0) << both;
        EXPECT_EQ(LastKills(*dumps, "player [0-9]+ team 1"), 0) << both;
    }
    // The lobbies opened the results of the finished game (state 2) won by
    // team B, 0 kills to 5, on both.
    for (const std::string* l : {&hostLog, &log}) {
        SCOPED_TRACE(l == &hostLog ? "host" : "client");
        const Over o = ResultsShown(*l);
        EXPECT_EQ(o.state, 2) << *l;
        EXPECT_EQ(o.winner, 2) << *l;
        EXPECT_EQ(o.killsA, 0) << *l;
        EXPECT_EQ(o.killsB, 5) << *l;
    }

    // The pictures show the results popup over each lobby: its team bands
    // hold the teams' kills in gold (team A's 0, team B's 5 at the left of
    // each band).
    ASSERT_TRUE(shot) << both;
    const std::string hostShot = OneScreenshot(host, 640, 480), clientShot = OneScreenshot(client, 640, 480);
    for (const std::string* picture : {&hostShot, &clientShot}) {
        SCOPED_TRACE(picture == &hostShot ? "host" : "client");
        ASSERT_FALSE(picture->empty());
        EXPECT_GE(KillsShownInGold(*picture, 1), 3);
        EXPECT_GE(KillsShownInGold(*picture, 2), 3);
        // The two rules under the game's name, across the popup's left half.
        EXPECT_GT(CountNearColour(*picture, 60, 69, 390, 74, 92, 132, 174, 30), 250);
        EXPECT_GT(CountNearColour(*picture, 60, 97, 390, 102, 92, 132, 174, 30), 250);
    }
}

}  // namespace
