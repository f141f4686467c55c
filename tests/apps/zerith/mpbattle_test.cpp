// The whole program as two players of one battle: `zerith /c mpstate 1
// mpserver` at 640 x 480 hosts "Duel over Mars" from its menus and plays
// it (team A, a corvette bought with a double click, JUMP IN), and
// `zerith /c mpstate 1 mpclient` joins the running game, takes team B,
// buys a frigate and jumps in. Both teams' spawn points lie close, so the
// ships see each other at once. The client knows both ships by their
// units, classes and names (no record of the host dropped), lists the
// host's corvette among its enemies, and its move order moves its frigate
// on the host and on the client within 2 s of game time. Both dump the
// teams' tallies of their copy of the game state alike. Esc takes the
// client back to the lobby while the battle runs on, and JUMP IN back
// into it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "platform/net/session.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// At 640 x 480: START SERVER and the setup screen's START, the browser's
// first row, the lobby's team A and B buttons, the first ship type of the
// fleet panel and JUMP IN.
constexpr int kStartX = 320, kStartY = 290;
constexpr int kRowX = 300, kRowY = 106;
constexpr int kTeamX = 534, kTeamAY = 113, kTeamBY = 131;
constexpr int kShipTypeX = 150, kShipTypeY = 110;
constexpr int kJumpInX = 320, kJumpInY = 290;

std::string DoubleClick(int x, int y, int settle) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "move " + at + "\nwait 3\nclick left " + at + " double\nwait " + std::to_string(settle) + "\n";
}

// The position of the unit in each state dump of the log, by clock; with
// `engines`, whether its drive (device type 4) was on.
std::map<int, std::array<double, 3>> Track(const std::string& log, int unit, std::map<int, bool>* engines = nullptr) {
    std::map<int, std::array<double, 3>> out;
    const std::regex head("multiplayer state at clock ([0-9]+): ");
    const std::regex ship("multiplayer state: ship " + std::to_string(unit) + " class .* at (\\S+) (\\S+) (\\S+)");
    std::istringstream in(log);
    std::string line;
    int clock = -1;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, head)) clock = std::stoi(m[1].str());
        else if (clock >= 0 && std::regex_search(line, m, ship)) {
            out[clock] = {std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str())};
            if (engines) (*engines)[clock] = line.find(" 4:1/") != std::string::npos;
        }
    }
    return out;
}

// The highest kills the log's state dumps show for the team; -1 for none.
int TeamKills(const std::string& log, int team) {
    const std::regex line("multiplayer state: team " + std::to_string(team) + " kills ([0-9]+)");
    int most = -1;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        most = std::max(most, std::stoi((*it)[1].str()));
    return most;
}

// The unit the log's program announced or made for a ship of the class,
// with its name; 0 for none.
int UnitOfClass(const std::string& log, const std::string& verb, int cls, std::string* name) {
    const std::regex line("ship ([0-9]+) of class " + std::to_string(cls) + " \"([^\"]*)\" " + verb);
    std::smatch m;
    if (!std::regex_search(log, m, line)) return 0;
    *name = m[2].str();
    return std::stoi(m[1].str());
}

// The clock of the host's last state dump before the client's first order
// (the host's own jump, the client's, then the order); -1 for none.
int OrderClock(const std::string& hostLog) {
    const size_t first = hostLog.find("request 2018 of player");
    const size_t clientJump = first == std::string::npos ? first : hostLog.find("request 2018 of player", first + 1);
    const size_t at = clientJump == std::string::npos ? clientJump : hostLog.find("request 3", clientJump);
    const size_t head = at == std::string::npos ? at : hostLog.rfind("multiplayer state at clock ", at);
    return head == std::string::npos ? -1 : std::stoi(hostLog.substr(head + 27));
}

TEST(ZerithMPBattle, APlayingHostAndAClientShareTheBattleItsOrdersAndTheLobby) {
    quarn::test::TempDir tmp;
    const fs::path host = fs::path(tmp.Path()) / "host" / "game",
                   client = fs::path(tmp.Path()) / "client" / "game";
    fs::create_directories(host);
    fs::create_directories(client);
    MakeGameCopy(host, {}, 640, 480);
    MakeGameCopy(client, {}, 640, 480);
    for (const fs::path& root : {host, client}) {
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        SetOption(game, "*PrepareTime 90", "*PrepareTime 0");
        SetOption(game, "SpawnPoint 0 0 -6000", "SpawnPoint 0 0 -700");
        SetOption(game, "SpawnPoint 0 0 6000", "SpawnPoint 0 0 700");
    }
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    ASSERT_NE(gamePort, 0);
    ASSERT_NE(discoveryPort, gamePort);
    SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
    const std::string net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);

    // The host starts the server and the game from its screens, takes team
    // A, buys and jumps in.
    const std::string hostScript = "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) +
                                   Click(kTeamX, kTeamAY, 30) + DoubleClick(kShipTypeX, kShipTypeY, 60) +
                                   Click(kJumpInX, kJumpInY) + "wait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 120);
    const fs::path ready = fs::path(tmp.Path()) / "ready";
    if (hostIn) std::ofstream(ready) << "ready";

    // The client joins once the host's ship is in, buys, jumps in, selects
    // all its ships and orders them to a point with Shift.
    const std::string clientScript = "waitfile " + ready.string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) +
                                     DoubleClick(kShipTypeX, kShipTypeY, 60) + Click(kJumpInX, kJumpInY) +
                                     "wait 150\nkey a\nwait 5\ndown shift\nwait 2\nmove 400 240\nwait 5\n"
                                     "move 420 300\nwait 5\nup shift\nwait 150\nkey esc\nwait 60\n" +
                                     Click(kJumpInX, kJumpInY) + "wait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool ordered =
        hostIn && player && AwaitLog(hostLogPath, {"request 2018 of player", "request 2018 of player",
                                                    "request 3"},
                                     server, 150);
    // Esc: the lobby; JUMP IN: the battle again.
    const bool back = ordered && AwaitLog(clientLogPath, {"battle screen: back to the multiplayer lobby",
                                                          "lobby: client", "battle screen: own ship panel"},
                                          player, 90);
    // And the dumps 10 s after the order, on both.
    const int orderClock = ordered ? OrderClock(Slurp(hostLogPath)) : -1;
    const std::string later = "multiplayer state at clock " + std::to_string(orderClock - 10) + ": ";
    const bool dumped = orderClock > 10 && AwaitLog(hostLogPath, {later}, server, 60) &&
                        AwaitLog(clientLogPath, {later}, player, 30);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(ordered) << both;

    // Both ships with their names, on both; no record of the host refused.
    std::string hostName, hostNameOnClient, ownName, ownNameOnClient;
    const int hostUnit = UnitOfClass(hostLog, "announced", 1, &hostName);
    const int ownUnit = UnitOfClass(hostLog, "announced", 2, &ownName);
    ASSERT_GT(hostUnit, 0) << hostLog;
    ASSERT_GT(ownUnit, 0) << hostLog;
    EXPECT_NE(hostName, "");
    EXPECT_NE(ownName, "");
    EXPECT_EQ(UnitOfClass(log, "made", 1, &hostNameOnClient), hostUnit) << log;
    EXPECT_EQ(UnitOfClass(log, "made", 2, &ownNameOnClient), ownUnit) << log;
    EXPECT_EQ(hostNameOnClient, hostName);
    EXPECT_EQ(ownNameOnClient, ownName);
    EXPECT_EQ(log.find("from the host dropped"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The client lists the host's corvette among its enemies.
    EXPECT_NE(log.find("enemy ship list: row of \"" + hostName + "\""), std::string::npos) << log;

    // The order: the frigate's drive is on at the next dump on both (it
    // was off before), and it is under way once it turned, 10 s later far
    // from where it stood. The clock counts down; the order came after the
    // host's dump at `orderClock`.
    std::map<int, bool> hostDrive, clientDrive;
    const std::map<int, std::array<double, 3>> onHost = Track(hostLog, ownUnit, &hostDrive),
                                               onClient = Track(log, ownUnit, &clientDrive);
    ASSERT_TRUE(dumped) << "order at clock " << orderClock << "\n" << both;
    for (const auto* track : {&onHost, &onClient}) {
        const bool host = track == &onHost;
        SCOPED_TRACE(host ? "host" : "client");
        const std::map<int, bool>& drive = host ? hostDrive : clientDrive;
        ASSERT_EQ(track->count(orderClock + 1), 1u) << both;
        ASSERT_EQ(track->count(orderClock - 2), 1u) << both;
        ASSERT_EQ(track->count(orderClock - 10), 1u) << both;
        EXPECT_FALSE(drive.at(orderClock + 1)) << both;
        EXPECT_TRUE(drive.at(orderClock - 2)) << both;
        const auto& a = track->at(orderClock + 1);
        const auto& b = track->at(orderClock - 10);
        EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 20.0) << both;
    }
    // Both see it at the same place (within the drift between dumps).
    const auto& h = onHost.at(orderClock - 10);
    const auto& c = onClient.at(orderClock - 10);
    EXPECT_LT(std::hypot(h[0] - c[0], h[1] - c[1], h[2] - c[2]), 50.0);

    // The tallies: the client's copy of the block shows the host's.
    for (int team : {1, 2}) EXPECT_EQ(TeamKills(log, team), TeamKills(hostLog, team)) << team;
    EXPECT_GE(TeamKills(log, 1), 0) << log;

    // Back to the lobby and into the battle again; the battle ran on.
    EXPECT_TRUE(back) << log;
}

}  // namespace
