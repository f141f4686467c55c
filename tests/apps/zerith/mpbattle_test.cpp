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
// into it; there a right click on the corvette's row of the enemy list
// orders the frigate to close on it, which the host carries out: on both
// machines the frigate flies at the corvette and the gap shrinks. The
// countdown box of both shows the game's clock as the dumps count it.
// Chat lines typed in the battle cross both ways; Tab shows and hides the
// game results. Closing, the frigate's lasers and ion beam hit the
// corvette (which has no deflector screen here) and its hull falls on both
// machines; the frigate fires on until the corvette is wrecked, and the
// kill counts for the frigate's team and player on the host and in the
// client's copy of the game state. The battle picture of both is not black: the camera looks at the own ship,
// against the sky of Mars.
// The own ship panel of the client shows its player's face.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// Ctrl+Enter opens the chat input, the text, Ctrl+Enter sends it to
// everybody, Enter on the empty input closes it.
std::string SendChat(const std::string& text) {
    return "key ctrl+enter\nwait 3\ntext " + text + "\nwait 3\nkey ctrl+enter\nwait 3\nkey enter\nwait 3\n";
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

// The unit a ship flies to close on in each state dump of the log, by
// clock (0: none).
std::map<int, int> ClosingOn(const std::string& log, int unit) {
    std::map<int, int> out;
    EachDumpOf(log, unit, "closing on ([0-9]+)",
               [&](int clock, const std::smatch& m, const std::string&) { out[clock] = std::stoi(m[1].str()); });
    return out;
}

// The clock of the last state dump before the first `line` after `from`;
// -1 for none.
int ClockBefore(const std::string& log, const std::string& line, size_t from = 0) {
    const size_t at = log.find(line, from);
    const size_t head = at == std::string::npos ? at : log.rfind("multiplayer state at clock ", at);
    return head == std::string::npos ? -1 : std::stoi(log.substr(head + 27));
}

// Each time the countdown box took up the game clock: the seconds of its
// text ("hh:mm:ss") and the clock of the state dump before it.
std::vector<std::pair<int, int>> ClockShown(const std::string& log) {
    std::vector<std::pair<int, int>> out;
    const std::regex line("countdown box: multiplayer clock \"([0-9]+):([0-9]+):([0-9]+)\"");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it) {
        const int shown = std::stoi((*it)[1].str()) * 3600 + std::stoi((*it)[2].str()) * 60 + std::stoi((*it)[3].str());
        const size_t head = log.rfind("multiplayer state at clock ", size_t(it->position()));
        out.emplace_back(shown, head == std::string::npos ? -1 : std::stoi(log.substr(head + 27)));
    }
    return out;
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
    DuelCopies copies;
    copies.Make(tmp.Path());
    if (HasFatalFailure()) return;
    const fs::path &host = copies.host, &client = copies.client;
    const std::string& net = copies.net;

    // The host starts the server and the game from its screens, takes team
    // A, buys and jumps in.
    // Once told, it sends a chat line to everybody from the battle.
    const fs::path chat = fs::path(tmp.Path()) / "chat";
    const std::string hostScript = "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) +
                                   Click(kTeamX, kTeamAY, 30) + DoubleClick(kShipTypeX, kShipTypeY, 60) +
                                   Click(kJumpInX, kJumpInY) + "wait 150\nkey ctrl+h\nwaitfile " + chat.string() +
                                   "\nwait 10\n" + SendChat("hello from the host") + "wait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 120);
    const fs::path ready = fs::path(tmp.Path()) / "ready";
    if (hostIn) std::ofstream(ready) << "ready";

    // The client joins once the host's ship is in, buys, jumps in, selects
    // all its ships and orders them to a point with Shift. The frigate
    // fires at the corvette from the moment it is in, so the way to the
    // lobby and back and the Close order after it follow the log, not a
    // count of frames: on a slow machine the host's battle runs ahead of
    // the client's frames, and the corvette must still be there to close on.
    const fs::path lobby = fs::path(tmp.Path()) / "lobby", listed = fs::path(tmp.Path()) / "listed";
    const std::string clientScript = "waitfile " + ready.string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) +
                                     DoubleClick(kShipTypeX, kShipTypeY, 60) + Click(kJumpInX, kJumpInY) +
                                     "wait 150\nkey a\nwait 5\ndown shift\nwait 2\nmove 400 240\nwait 5\n"
                                     "move 420 300\nwait 5\nup shift\nwait 30\nkey esc\nwaitfile " +
                                     lobby.string() + "\nwait 20\n" + Click(kJumpInX, kJumpInY) + "waitfile " +
                                     listed.string() + "\nwait 5\nkey a\nwait 5\n" +
                                     RightClick(kEnemyRowX, kEnemyRowY) + "wait 30\n" +
                                     SendChat("hello from the client") + "key tab\nwait 10\nkey tab\nwait 10\n" +
                                     "key ctrl+h\nwait 1000000\n";
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool ordered =
        hostIn && player && AwaitLog(hostLogPath, {"request 2018 of player", "request 2018 of player",
                                                    "request 3"},
                                     server, 150);
    // Esc: the lobby; JUMP IN: the battle again, its enemy list filled.
    const bool inLobby =
        ordered && AwaitLog(clientLogPath, {"battle screen: back to the multiplayer lobby", "lobby: client"}, player, 90);
    if (inLobby) std::ofstream(lobby) << "lobby";
    const bool back = inLobby && AwaitLog(clientLogPath, {"battle screen: back to the multiplayer lobby", "lobby: client",
                                                          "battle screen: own ship panel", "enemy ship list: row of"},
                                          player, 90);
    if (back) std::ofstream(listed) << "listed";
    // And the dumps 12 s after the order, on both.
    const int orderClock = ordered ? OrderClock(Slurp(hostLogPath)) : -1;
    // (A loaded client can pass a clock second without a dump: the checks
    // take the nearest second both dumped.)
    const int orderLater = orderClock > 10 ? AwaitCommonDump(hostLogPath, clientLogPath, orderClock - 12, server, 150) : -1;
    const bool dumped = orderLater >= 0;
    // The Close order after coming back, and the dumps 10 s after it.
    // (The move order came as 3110, dropping the order, and 3040.)
    const bool closed = back && AwaitLog(hostLogPath, {"request 3040 of player", "request 3110 of player"}, server, 60);
    const std::string hostSoFar = closed ? Slurp(hostLogPath) : "";
    const int closeClock =
        closed ? ClockBefore(hostSoFar, "request 3110 of player", hostSoFar.find("request 3040 of player")) : -1;
    const int closeLater = closeClock > 10 ? AwaitCommonDump(hostLogPath, clientLogPath, closeClock - 10, server, 150) : -1;
    const bool closeDumped = closeLater >= 0;
    // The chat: the client's line reached the host's battle, then the
    // host's the client's.
    const bool clientChat = closeDumped && AwaitLog(hostLogPath, {": hello from the client"}, server, 30);
    if (clientChat) std::ofstream(chat) << "chat";
    const bool hostChat = clientChat && AwaitLog(clientLogPath, {": hello from the host"}, player, 30);
    // The client's picture of the battle, taken after the results.
    const bool shot = hostChat && AwaitLog(clientLogPath, {"battle screen: game results hidden", "screenshot \""},
                                           player, 30);
    // The frigate's ion beam finishes the corvette: the host credits the
    // kill to the frigate's team and player, and the client's copy of the
    // game state shows it.
    const std::string teamKill = "multiplayer state: team 2 kills 1";
    const bool killed = shot && AwaitLog(hostLogPath, {teamKill}, server, 150) &&
                        AwaitLog(clientLogPath, {teamKill}, player, 30);
    const std::string hostShot = OneScreenshot(host, 640, 480), clientShot = OneScreenshot(client, 640, 480);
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
    // was off before), and it is under way once it turned, 12 s later far
    // from where it stood (it gathers speed from rest). The clock counts
    // down; the order came after the host's dump at `orderClock`.
    std::map<int, bool> hostDrive, clientDrive;
    const std::map<int, std::array<double, 3>> onHost = Track(hostLog, ownUnit, &hostDrive),
                                               onClient = Track(log, ownUnit, &clientDrive);
    ASSERT_TRUE(dumped) << "order at clock " << orderClock << "\n" << both;
    const int orderBefore = CommonDump(hostLog, log, orderClock + 1, false),
              orderTurned = CommonDump(hostLog, log, orderClock - 2, true);
    ASSERT_GT(orderBefore, orderClock) << both;
    ASSERT_GT(orderTurned, orderLater) << both;
    for (const auto* track : {&onHost, &onClient}) {
        const bool host = track == &onHost;
        SCOPED_TRACE(host ? "host" : "client");
        const std::map<int, bool>& drive = host ? hostDrive : clientDrive;
        for (const int clock : {orderBefore, orderTurned, orderLater}) ASSERT_EQ(track->count(clock), 1u) << both;
        EXPECT_FALSE(drive.at(orderBefore)) << both;
        EXPECT_TRUE(drive.at(orderTurned)) << both;
        const auto& a = track->at(orderBefore);
        const auto& b = track->at(orderLater);
        EXPECT_GT(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), 20.0) << both;
    }
    // Both see it at the same place: the client's dump lies on the host's
    // path around that clock (a second before it to three after).
    const auto& c = onClient.at(orderLater);
    EXPECT_LT(DistanceToPath(onHost, orderLater, c), 50.0) << c[0] << " " << c[1] << " " << c[2] << "\n" << both;

    // The tallies: the client's copy of the block shows the host's.
    for (int team : {1, 2}) EXPECT_EQ(TeamKills(log, team), TeamKills(hostLog, team)) << team;
    EXPECT_GE(TeamKills(log, 1), 0) << log;

    // Back to the lobby and into the battle again; the battle ran on.
    ASSERT_TRUE(back) << log;

    // The Close order: given on the client, carried out on the host; the
    // frigate closes on the corvette on both, the gap 10 s later smaller.
    EXPECT_NE(log.find("battle screen: order Close to 1 ship(s) on " + hostName), std::string::npos) << log;
    ASSERT_TRUE(closed) << both;
    ASSERT_TRUE(closeDumped) << "close at clock " << closeClock << "\n" << both;
    const std::map<int, int> closingOnHost = ClosingOn(hostLog, ownUnit), closingOnClient = ClosingOn(log, ownUnit);
    const std::map<int, std::array<double, 3>> corvetteOnHost = Track(hostLog, hostUnit),
                                               corvetteOnClient = Track(log, hostUnit);
    const int closeBefore = CommonDump(hostLog, log, closeClock + 1, false);
    ASSERT_GT(closeBefore, closeClock) << both;
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        const auto& frigate = host ? onHost : onClient;
        const auto& corvette = host ? corvetteOnHost : corvetteOnClient;
        const auto& closing = host ? closingOnHost : closingOnClient;
        ASSERT_EQ(closing.count(closeBefore), 1u) << both;
        ASSERT_EQ(closing.count(closeLater), 1u) << both;
        EXPECT_NE(closing.at(closeBefore), hostUnit) << both;
        EXPECT_EQ(closing.at(closeLater), hostUnit) << both;
        auto gap = [&](int clock) {
            const auto& a = frigate.at(clock);
            const auto& b = corvette.at(clock);
            return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
        };
        ASSERT_EQ(frigate.count(closeBefore) + corvette.count(closeBefore), 2u) << both;
        ASSERT_EQ(frigate.count(closeLater) + corvette.count(closeLater), 2u) << both;
        EXPECT_LT(gap(closeLater), gap(closeBefore) - 20.0) << both;
    }

    // Chat lines crossed both ways in battle: the sender's battle screen
    // sent each to everybody, and the other's showed it.
    EXPECT_TRUE(clientChat) << both;
    EXPECT_TRUE(hostChat) << both;
    ExpectInOrder(log, {"battle screen: chat input open", "battle screen: chat sent to everybody: hello from the client",
                        "battle screen: chat line of \"", "\": hello from the host"});
    ExpectInOrder(hostLog, {"battle screen: chat line of \"", "\": hello from the client",
                            "battle screen: chat sent to everybody: hello from the host"});
    // Closing, the frigate's weapons hit the corvette: its hull falls on
    // both machines. The host's idle corvette, held by its player, does
    // not fire back.
    EXPECT_GE(LowestHull(hostLog, hostUnit), 0.0) << hostLog;
    EXPECT_LT(LowestHull(hostLog, hostUnit), 1.0) << hostLog;
    EXPECT_LT(LowestHull(log, hostUnit), 1.0) << log;
    EXPECT_GE(LowestHull(log, hostUnit), 0.0) << log;
    EXPECT_EQ(LowestHull(hostLog, ownUnit), 1.0) << hostLog;
    // Its fire goes on until the corvette is wrecked: one kill for the
    // frigate's team and its player, on the host and in the client's copy
    // of the game state; none for the corvette's side.
    ASSERT_TRUE(killed) << both;
    for (const std::string* dumps : {&hostLog, &log}) {
        SCOPED_TRACE(dumps == &hostLog ? "host" : "client");
        EXPECT_EQ(TeamKills(*dumps, 2), 1) << both;
        EXPECT_EQ(PlayerKills(*dumps, 2), 1) << both;
        EXPECT_EQ(TeamKills(*dumps, 1), 0) << both;
        EXPECT_EQ(PlayerKills(*dumps, 1), 0) << both;
    }
    // The battle picture is not black: the camera looks at the own ship
    // (the host's corvette after jumping in, the client's frigate at the
    // end), which fills the middle of the picture between the lists.
    EXPECT_TRUE(shot) << log;
    for (const std::string* picture : {&hostShot, &clientShot}) {
        SCOPED_TRACE(picture == &hostShot ? "host" : "client");
        int lit = 0;
        for (int y = 110; y < 260; ++y)
            for (int x = 200; x < 440; ++x) {
                const int64_t p = BmpPixel(*picture, x, y);
                lit += p >= 0 && (p >> 16 & 255) + (p >> 8 & 255) + (p & 255) > 60;
            }
        EXPECT_GT(lit, 300) << both;
        // Mars's sky, as a battle there in single player shows it: stars
        // (and the planet) right of the ship, between the enemy list and
        // the countdown box, where a black sky has no lit pixel at all.
        int sky = 0;
        for (int y = 120; y < 300; ++y)
            for (int x = 460; x < 620; ++x) {
                const int64_t p = BmpPixel(*picture, x, y);
                sky += p >= 0 && (p >> 16 & 255) + (p >> 8 & 255) + (p & 255) > 60;
            }
        EXPECT_GT(sky, 1500) << "of 28800";
    }
    EXPECT_NE(hostLog.find("battle screen: the camera looks at the own ship \"" + hostName + "\""), std::string::npos);
    EXPECT_NE(log.find("battle screen: the camera looks at the own ship \"" + ownName + "\""), std::string::npos);
    // The own ship panel's portrait shows the player's face from its
    // player record: a picture, not a flat white square.
    int varied = 0;
    const int64_t middle = BmpPixel(clientShot, 156, 250);
    for (int y = 236; y < 264; ++y)
        for (int x = 144; x < 168; ++x) {
            const int64_t p = BmpPixel(clientShot, x, y);
            const int d = std::abs(int(p >> 16 & 255) - int(middle >> 16 & 255)) +
                          std::abs(int(p >> 8 & 255) - int(middle >> 8 & 255)) + std::abs(int(p & 255) - int(middle & 255));
            varied += p >= 0 && middle >= 0 && d > 40;
        }
    EXPECT_GT(varied, 40) << log;
    // Tab shows the game results over the battle and hides them again.
    ExpectInOrder(log, {"battle screen: chat sent to everybody: hello from the client",
                        "battle screen: game results shown", "battle screen: game results hidden"});

    // The countdown box shows the game's clock: the host's on entering,
    // the client's on entering and again on coming back, each as the dump
    // before it counted (the dumps show whole seconds rounded up).
    const auto hostClock = ClockShown(hostLog), clientClock = ClockShown(log);
    ASSERT_EQ(hostClock.size(), 1u) << hostLog;
    ASSERT_EQ(clientClock.size(), 2u) << log;
    for (const auto& [shown, dump] : {hostClock[0], clientClock[0], clientClock[1]}) {
        EXPECT_LE(shown, dump) << both;
        EXPECT_GE(shown, dump - 2) << both;
    }
    EXPECT_LT(clientClock[1].first, clientClock[0].first) << log;
}

}  // namespace
