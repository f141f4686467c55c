// The whole program as two players of "Duel over Mars" played for one
// kill: `zerith /c mpstate 1 mpserver` hosts it and plays team A with three
// patrol corvettes, `zerith /c mpstate 1 mpclient` joins and takes team B
// with a frigate, to which it gives no order. The host sends its corvettes
// at the frigate. The frigate, left to its unit AI, fires back with its
// ion beam at a corvette (the host's AI decides every ship's fire and logs
// it). The first kill ends the game: both lobbies open the results of the
// game the team of that kill won.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// The fire lines of the host's AI: the firing ship and its target, in order.
struct Fire {
    std::string by, weapon, at;
};
std::vector<Fire> Fires(const std::string& log) {
    const std::regex line("AI: \"([^\"]+)\" fires (\\S+) at \"([^\"]+)\"");
    std::vector<Fire> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[1].str(), (*it)[2].str(), (*it)[3].str()});
    return out;
}

bool IsFrigate(const std::string& name) { return name.find("frigate") != std::string::npos; }

// The winner team of the lobby's line on the finished game's results; -1
// when there is none.
int WinnerShown(const std::string& log) {
    const std::regex line("lobby: the game is over \\(state 2, winner team ([0-9]+), ");
    std::smatch m;
    return std::regex_search(log, m, line) ? std::stoi(m[1].str()) : -1;
}

TEST(ZerithMPIdle, AShipWithoutOrdersFiresBackAndTheResultsNameTheWinner) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path(), false);
    const fs::path &host = copies.host, &client = copies.client;
    for (const fs::path& root : {host, client}) {
        DisplaySwitchesOff(root);
        // The teams jump in 12000 apart, beyond every weapon's reach; the
        // first kill wins.
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        SetOption(game, "SpawnPoint 0 0 -2500", "SpawnPoint 0 0 -6000");
        SetOption(game, "SpawnPoint 0 0 2500", "SpawnPoint 0 0 6000");
        SetOption(game, "*WinningCondition 1 5", "*WinningCondition 1 1");
    }
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";

    // The host: three corvettes, sent at the first ship of its enemy list
    // once it shows one; a picture of the lobby once the game is over.
    const std::string hostScript = HostStartsBuysThreeAndJumpsIn() + "waitfile " + (dir / "order").string() +
                                   "\nwait 30\nkey a\nwait 5\n" + RightClick(kEnemyRowX, kEnemyRowY) +
                                   "waitfile " + (dir / "over").string() + "\nwait 30\nkey ctrl+h\nwait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    // The client: one frigate, no order.
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) + buy +
                                     Click(kJumpInX, kJumpInY) + "waitfile " + (dir / "over").string() +
                                     "\nwait 30\nkey ctrl+h\nwait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool listed = hostIn && player &&
                        AwaitLog(hostLogPath, {"request 2018 of player", "enemy ship list: row of"}, server, 240);
    if (listed) std::ofstream(dir / "order") << "order";
    // The corvettes' order, the frigate's answer, the kill that ends the
    // game and the results on both.
    const std::string resultsShown = "lobby: the game is over";
    const bool ordered = listed && AwaitLog(hostLogPath, {"battle screen: order Close to 3 ship(s)"}, server, 60);
    const bool ended = ordered && AwaitLog(hostLogPath, {resultsShown}, server, 300) &&
                       AwaitLog(clientLogPath, {resultsShown}, player, 60);
    if (ended) std::ofstream(dir / "over") << "over";
    const bool shot = ended && AwaitLog(hostLogPath, {resultsShown, "screenshot \""}, server, 30) &&
                      AwaitLog(clientLogPath, {resultsShown, "screenshot \""}, player, 30);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(listed) << both;
    ASSERT_TRUE(ordered) << hostLog;
    ASSERT_TRUE(ended) << both;

    // The corvettes fired at the frigate on their order; the frigate, which
    // had none, fired at a corvette.
    const std::vector<Fire> fires = Fires(hostLog);
    bool firedUpon = false, firedBack = false;
    for (const Fire& f : fires) {
        firedUpon |= !IsFrigate(f.by) && IsFrigate(f.at);
        if (IsFrigate(f.by) && !IsFrigate(f.at) && !firedBack)
            RecordProperty("frigateFires", f.by + " " + f.weapon + " at " + f.at);
        firedBack |= IsFrigate(f.by) && !IsFrigate(f.at);
    }
    EXPECT_TRUE(firedUpon) << hostLog;
    EXPECT_TRUE(firedBack) << hostLog;
    EXPECT_EQ(log.find("battle screen: order"), std::string::npos) << "the client gave no order\n" << log;

    // The team of the kill won, and both lobbies say so: the kill counts
    // of the host's dumps name the team, the results line its number.
    const int killsA = TeamKills(hostLog, 1), killsB = TeamKills(hostLog, 2);
    ASSERT_NE(killsA, killsB) << hostLog;
    const int winner = killsA > killsB ? 1 : 2;
    EXPECT_EQ(WinnerShown(hostLog), winner) << hostLog;
    EXPECT_EQ(WinnerShown(log), winner) << log;
    for (const std::string* l : {&hostLog, &log}) EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;
    ASSERT_TRUE(shot) << both;
}

}  // namespace
