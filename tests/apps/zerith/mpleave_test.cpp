// The whole program as players who leave a running battle of "Duel over
// Mars". The host flies three patrol corvettes (which never fire back),
// the client a frigate, which it sends at the first of them; back in the
// lobby it buys a second frigate, which waits outside the battle. Ended by
// SIGTERM, as a player closing the game ends it, the client leaves the
// session: on the host its waiting frigate is removed and the one in the
// battle jumps out, both with their value back in team B's pool. From then
// on no ship fires at the corvettes (their hulls hold), no kill is counted,
// and once the frigate is gone the host's battle holds only the corvettes,
// none of them without a player; the markers team B's race keeps where it
// last saw them are navigation points, not ships. A second player takes team B: its first
// purchase leaves what the first player's first purchase left (the pool is
// whole again), it jumps in and leaves cleanly from its lobby (QUIT, Yes):
// its frigate jumps out too.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// At 640 x 480: the client lobby's right main button (QUIT).
constexpr int kQuitX = 508, kQuitY = 462;
// Ship classes of the duel.
constexpr int kCorvette = 1, kFrigate = 2;

// One ship of a state dump.
struct Dumped {
    int unit = 0, cls = 0, owner = 0;
    double hull = 0;
};
struct Dump {
    int clock = 0;
    std::vector<Dumped> ships;
};

// The log's state dumps in the log's order.
std::vector<Dump> Dumps(const std::string& log) {
    const std::regex head("multiplayer state at clock ([0-9]+): ");
    const std::regex ship("multiplayer state: ship ([0-9]+) class ([0-9]+) owner ([0-9]+) hull (\\S+)");
    std::vector<Dump> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, head)) {
            out.push_back({std::stoi(m[1].str()), {}});
        } else if (!out.empty() && std::regex_search(line, m, ship)) {
            out.back().ships.push_back(
                {std::stoi(m[1].str()), std::stoi(m[2].str()), std::stoi(m[3].str()), std::stod(m[4].str())});
        }
    }
    return out;
}

int CountOfClass(const Dump& d, int cls) {
    int n = 0;
    for (const Dumped& s : d.ships) n += s.cls == cls;
    return n;
}

// The host's answers to a player's purchases (2011): the values left.
std::vector<int> ValuesLeft(const std::string& hostLog, uint32_t player) {
    return MatchedNumbers(
        hostLog, "request 2011 of player " + std::to_string(player) + " answered 0, value left (-?[0-9]+)");
}

// The player id of the n-th player whose purchase the host answered.
uint32_t Buyer(const std::string& hostLog, size_t n) {
    std::vector<int> ids = MatchedNumbers(hostLog, "request 2011 of player ([0-9]+) answered");
    std::vector<int> distinct;
    for (int id : ids)
        if (std::find(distinct.begin(), distinct.end(), id) == distinct.end()) distinct.push_back(id);
    return n < distinct.size() ? uint32_t(distinct[n]) : 0;
}

// Waits until the host's dumps after `mark` show no frigate; false when
// they did not within the seconds.
bool AwaitNoFrigate(const fs::path& hostLogPath, const std::string& mark, pid_t host, int seconds) {
    const quarn::test::ChildDeadline deadline(host, seconds);
    do {
        const std::vector<Dump> after = Dumps(From(Slurp(hostLogPath), mark));
        if (!after.empty() && CountOfClass(after.back(), kFrigate) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (!deadline.Passed());
    return false;
}

TEST(ZerithMPLeave, ALeavingPlayersShipsLeaveTheBattleAndTheNextPlayerHasTheTeamsValue) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path());
    if (HasFatalFailure()) return;
    const fs::path &host = copies.host, &client = copies.client;
    const fs::path again = copies.AddClient(tmp.Path(), "again");
    for (const fs::path& root : {host, client, again}) DisplaySwitchesOff(root);
    if (HasFatalFailure()) return;
    const fs::path dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log",
                   againLogPath = again / "log" / "zerith.log";
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);

    const pid_t server =
        SpawnZerith(host, HostStartsBuysThreeAndJumpsIn() + "wait 1000000\n",
                    {copies.net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";

    // The first player: a frigate sent at the first corvette; in the lobby
    // a second frigate, which waits.
    const std::string join = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                             DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) + buy +
                             Click(kJumpInX, kJumpInY);
    const std::string firstScript = join + "waitfile " + (dir / "order").string() +
                                    "\nwait 60\nkey a\nwait 5\n" + RightClick(kEnemyRowX, kEnemyRowY) +
                                    "wait 30\nkey esc\nwait 60\n" + buy + "wait 1000000\n";
    const pid_t first = hostIn ? SpawnZerith(client, firstScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                             {"/nolau", "/c", "mpstate", "1", "mpclient"})
                               : 0;
    bool fighting = hostIn && first &&
                    AwaitLog(clientLogPath,
                             {"lobby: client", "battle screen: the camera looks at the own ship",
                              "enemy ship list: row of"},
                             first, 150);
    if (fighting) std::ofstream(dir / "order") << "order";
    // Its second purchase answered and a corvette hit: the player leaves.
    fighting = fighting && AwaitLog(hostLogPath,
                                    {"request 2018 of player", "request 2018 of player", "request 3110",
                                     "request 2011 of player"},
                                    server, 150);
    if (fighting) {
        const quarn::test::ChildDeadline deadline(server, 150);
        auto hit = [&] {
            for (const Dump& d : Dumps(Slurp(hostLogPath)))
                for (const Dumped& s : d.ships)
                    if (s.cls == kCorvette && s.hull < 1) return true;
            return false;
        };
        while (!hit() && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fighting = hit();
    }
    StopChild(first);
    const uint32_t firstId = fighting ? Buyer(Slurp(hostLogPath), 1) : 0;
    const std::string firstLeft = "multiplayer host: player " + std::to_string(firstId) + " left";
    const bool firstGone = firstId && AwaitLog(hostLogPath, {firstLeft}, server, 60) &&
                           AwaitNoFrigate(hostLogPath, firstLeft, server, 120);
    // Ten clock seconds more of the battle without it.
    const int quietClock = firstGone ? Dumps(From(Slurp(hostLogPath), firstLeft)).back().clock - 10 : -1;
    const bool quiet = firstGone && AwaitCommonDump(hostLogPath, hostLogPath, quietClock, server, 60) >= 0;
    if (quiet) std::ofstream(dir / "rejoin") << "rejoin";

    // The next player: a frigate; in the battle, Esc, QUIT and Yes.
    const std::string againScript =
        "waitfile " + (dir / "rejoin").string() + "\nwait 30\n" + DoubleClick(kRowX, kRowY, 250) +
        Click(kTeamX, kTeamBY, 30) + buy + Click(kJumpInX, kJumpInY) + "waitfile " + (dir / "quit").string() +
        "\nwait 30\nkey esc\nwait 60\n" + Click(kQuitX, kQuitY, 30) + "key enter\nwait 1000000\n";
    const pid_t second = quiet ? SpawnZerith(again, againScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                             {"/nolau", "/c", "mpstate", "1", "mpclient"})
                               : 0;
    const bool rejoined =
        second &&
        AwaitLog(againLogPath, {"lobby: client", "battle screen: the camera looks at the own ship"}, second,
                 150) &&
        AwaitLog(hostLogPath, {firstLeft, "request 2018 of player"}, server, 60);
    if (rejoined) std::ofstream(dir / "quit") << "quit";
    const uint32_t secondId = rejoined ? Buyer(Slurp(hostLogPath), 2) : 0;
    const std::string secondLeft = "multiplayer host: player " + std::to_string(secondId) + " left";
    const bool secondGone = secondId && AwaitLog(hostLogPath, {secondLeft}, server, 90) &&
                            AwaitNoFrigate(hostLogPath, secondLeft, server, 120);
    StopChild(second);
    StopChild(server);
    const std::string hostLog = Slurp(hostLogPath), firstLog = Slurp(clientLogPath),
                      againLog = Slurp(againLogPath);
    const std::string all = hostLog + "\n---- first player\n" + firstLog + "\n---- next player\n" + againLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(fighting) << all;
    EXPECT_NE(firstLog.find("SIGTERM received"), std::string::npos) << firstLog;

    // The first player's ships leave: the waiting one removed, the other
    // jumping out, and the frigate is gone from the host's battle.
    ASSERT_TRUE(firstGone) << all;
    const std::vector<int> firstValues = ValuesLeft(hostLog, firstId);
    ASSERT_EQ(firstValues.size(), 2u) << hostLog;
    const std::string afterFirst = From(hostLog, firstLeft);
    ExpectInOrder(hostLog, {"multiplayer host: the waiting ship ",
                            " of player " + std::to_string(firstId) + " is removed"});
    ExpectInOrder(hostLog,
                  {"multiplayer host: ship ", " of player " + std::to_string(firstId) + " jumps out"});
    // From two clock seconds after it left (shots on their way land) the
    // corvettes' hulls hold and team B's kills stay; no ship of no player
    // is in the battle once the frigate is gone.
    ASSERT_TRUE(quiet) << all;
    const std::string untilRejoin =
        afterFirst.substr(0, afterFirst.find("request 2011 of player " + std::to_string(Buyer(hostLog, 2))));
    const std::vector<Dump> dumps = Dumps(untilRejoin);
    ASSERT_GE(dumps.size(), 12u) << untilRejoin;
    std::map<int, double> held;
    bool departed = false;
    for (const Dump& d : dumps) {
        if (d.clock > dumps.front().clock - 2) continue;
        departed = departed || CountOfClass(d, kFrigate) == 0;
        for (const Dumped& s : d.ships) {
            if (departed)
                EXPECT_NE(s.owner, 0) << "clock " << d.clock << " unit " << s.unit << "\n" << untilRejoin;
            if (s.cls != kCorvette) continue;
            if (!held.count(s.unit)) held[s.unit] = s.hull;
            EXPECT_EQ(s.hull, held[s.unit]) << "clock " << d.clock << " unit " << s.unit << "\n"
                                            << untilRejoin;
        }
    }
    EXPECT_TRUE(departed);
    EXPECT_FALSE(held.empty());
    // With its last ship gone, team B's race keeps markers where it last
    // saw the corvettes: navigation points, no ships (no line of class 0).
    EXPECT_GT(HighestNumber(untilRejoin,
                            "multiplayer state at clock [0-9]+: [0-9]+ ships, ([0-9]+) navigation points"),
              0)
        << untilRejoin;
    for (const std::string* l : {&hostLog, &firstLog, &againLog})
        EXPECT_TRUE(MatchedTexts(*l, "multiplayer state: ship ([0-9]+) class 0 ").empty()) << *l;
    const std::vector<int> kills = MatchedNumbers(untilRejoin, "multiplayer state: team 2 kills ([0-9]+)");
    ASSERT_FALSE(kills.empty());
    EXPECT_EQ(kills.front(), kills.back()) << untilRejoin;

    // The next player finds the team's pool whole again.
    ASSERT_TRUE(rejoined) << all;
    const std::vector<int> secondValues = ValuesLeft(hostLog, secondId);
    ASSERT_FALSE(secondValues.empty()) << hostLog;
    EXPECT_EQ(secondValues.front(), firstValues.front()) << hostLog;
    // Its clean leave takes its frigate out too.
    ASSERT_TRUE(secondGone) << all;
    ExpectInOrder(hostLog, {"multiplayer host: ship ",
                            " of player " + std::to_string(secondId) + " jumps out", secondLeft});
    const std::vector<Dump> last = Dumps(From(hostLog, secondLeft));
    ASSERT_FALSE(last.empty());
    for (const Dumped& s : last.back().ships) EXPECT_EQ(s.cls, kCorvette) << hostLog;
    for (const std::string* l : {&hostLog, &firstLog, &againLog}) {
        EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;
        EXPECT_EQ(l->find("from the host dropped: unknown ship unit"), std::string::npos) << *l;
    }
}

}  // namespace
