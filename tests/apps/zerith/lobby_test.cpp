// The whole program joining a game: `zerith dedicated` hosts on 127.0.0.1
// with free ports, and `zerith /nolau /c mpclient` at 1024 x 768 lists it
// on the server browser's LAN tab, joins with a double click on its row,
// shows the lobby with its own player (no game loaded: no team), and sends
// a chat line to its own side with Enter that comes back into its chat
// history. (Ctrl held in the input script does not reach the modifier
// query of the headless window, so the walk sends to the own side.)
// And a client in the host's battle: once the client has joined, the
// dedicated server launches "Duel over Mars", whose rules make a ship; the
// client enters the game's battle without ships or scripts and makes the
// host's ship from its records, with the host's unit id and class; the
// host's script then destroys that ship and it explodes on the client. A
// client that joins once the game runs makes the ships still there.
// And the lobby's fleet panels of a host that plays (`/c mpserver`) and
// its team mate at 640 x 480: the mate buys two ships and takes one back
// with a double click; both panels show the one left. Then the host
// ends, and the mate is told so in a box.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "mpwalk.h"
#include "platform/net/session.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// The near-white pixels of a message box's line of text in the middle of a
// 640 x 480 picture (the lobby has none there).
int MessageBoxTextShown(const std::string& bmp) {
    int bright = 0;
    for (int y = 208; y < 226; ++y)
        for (int x = 200; x < 440; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            bright += p >= 0 && (p >> 16 & 255) > 200 && (p >> 8 & 255) > 200 && (p & 255) > 200;
        }
    return bright;
}

// The ships of the log's lines "<head> ship U of class C "N" <tail>", as
// "U C N".
std::set<std::string> ShipLines(const std::string& log, const std::string& head, const std::string& tail) {
    std::set<std::string> out;
    const std::regex line(head + " ship ([0-9]+) of class ([0-9]+) \"([^\"]*)\" " + tail);
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str() + " " + (*it)[2].str() + " " + (*it)[3].str());
    return out;
}

// The client in the host's battle. Either the client joins first and the
// server then launches the game, or the game already runs when the client
// joins: the client then learns the ships already in the battle.
void ClientMakesTheHostsShips(bool gameRunsFirst) {
    quarn::test::TempDir tmp;
    const fs::path host = fs::path(tmp.Path()) / "host" / "game",
                   client = fs::path(tmp.Path()) / "client" / "game";
    fs::create_directories(host);
    fs::create_directories(client);
    MakeGameCopy(host);
    MakeGameCopy(client, {}, 640, 480);
    // Both have the same game; its rules (the host's alone run them) make
    // a ship as the battle starts.
    for (const fs::path& root : {host, client}) {
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        const bool crlf = Slurp(game).find("\r\n") != std::string::npos;
        const std::string eol = crlf ? "\r\n" : "\n";
        SetOption(game, "\trules" + eol,
                  "\trules" + eol +
                      "\t\tRule Name Picket Event SceneInit Action 'M.picket := createShip(1, 0, \"Picket\"); "
                      "Timer(Boom, 4, 0)' end" + eol +
                      // A client joining later finds every ship the host announced.
                      (gameRunsFirst ? "" : "\t\tRule Name Boom Event Boom Action 'terminate(M.picket)' end" + eol));
    }
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    ASSERT_NE(gamePort, 0);
    ASSERT_NE(discoveryPort, gamePort);
    SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
    const std::string net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);

    // The server launches the game once the client is in its lobby, or
    // before the client starts.
    const fs::path joined = fs::path(tmp.Path()) / "joined";
    const std::string await = gameRunsFirst ? "" : "await " + joined.string() + "\n";
    const pid_t server = SpawnZerith(
        host, await + "choose 12101 Duel over Mars / Team battle\nwait 2\npush 1088\nwait 1000000\n",
        {net, "QT_QPA_PLATFORM=offscreen"}, {"dedicated"});
    ASSERT_NE(server, 0);
    const fs::path hostLogPath = host / "log" / "zerith.log";
    if (gameRunsFirst && !AwaitLog(hostLogPath, {"multiplayer battle: ship "}, server, 90)) {
        StopChild(server);
        FAIL() << "the game did not start\n" << Slurp(hostLogPath);
    }
    const std::string at = std::to_string(kRowX) + " " + std::to_string(kRowY);
    const pid_t player =
        SpawnZerith(client, "wait 200\nmove " + at + "\nwait 3\nclick left " + at + " double\nwait 1000000\n",
                    {net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpclient"});
    ASSERT_NE(player, 0);
    const fs::path clientLog = client / "log" / "zerith.log";
    const bool inLobby = AwaitLog(clientLog, {"lobby: client"}, player, 90);
    if (inLobby) std::ofstream(joined) << "joined";
    const bool made = inLobby && AwaitLog(clientLog, {"multiplayer client: ship "}, player, 60);
    // A client joining later comes after the Picket's end.
    const bool exploded =
        made && !gameRunsFirst && AwaitLog(clientLog, {"multiplayer client: ship ", " explodes"}, player, 30);
    StopChild(player);
    StopChild(server);
    ASSERT_TRUE(inLobby) << Slurp(clientLog);
    const std::string log = Slurp(clientLog), hostLog = Slurp(hostLogPath);
    ASSERT_TRUE(made) << log << "\n---- host\n" << hostLog;
    ExpectInOrder(
        log, {"lobby: client", "multiplayer client: entering \"", "entered without its ships and scripts",
              "battle: scene of mission", "multiplayer client: ship "});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The client's battle takes the radius and music of the host's game.
    EXPECT_NE(log.find("multiplayer battle: scene radius 30000, music 3"), std::string::npos) << log;
    const std::set<std::string> announced = ShipLines(hostLog, "multiplayer battle:", "announced");
    EXPECT_FALSE(announced.empty()) << hostLog;
    EXPECT_EQ(ShipLines(log, "multiplayer client:", "made"), announced) << log << "\n---- host\n" << hostLog;
    // The host's script destroys the Picket: it explodes on the client.
    if (gameRunsFirst) return;
    EXPECT_TRUE(exploded) << log << "\n---- host\n" << hostLog;
    std::smatch picket;
    ASSERT_TRUE(std::regex_search(log, picket, std::regex("multiplayer client: ship ([0-9]+) of class [0-9]+ \"Picket\"")))
        << log;
    EXPECT_NE(log.find("multiplayer client: ship " + picket[1].str() + " explodes"), std::string::npos) << log;
}

TEST(ZerithLobby, TheClientEntersTheHostsBattleAndMakesTheHostsShips) { ClientMakesTheHostsShips(false); }

TEST(ZerithLobby, AClientJoiningARunningGameMakesTheShipsAlreadyThere) { ClientMakesTheHostsShips(true); }


TEST(ZerithLobby, ClientListsJoinsAndChatsWithTheDedicatedServer) {
    quarn::test::TempDir tmp;
    // Each program gets a folder of its own: its input script, its user
    // folder and its error output sit beside its game copy.
    const fs::path host = fs::path(tmp.Path()) / "host" / "game", client = fs::path(tmp.Path()) / "client" / "game";
    fs::create_directories(host);
    fs::create_directories(client);
    MakeGameCopy(host);
    MakeGameCopy(client, {}, 1024, 768);
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    ASSERT_NE(gamePort, 0);
    ASSERT_NE(discoveryPort, gamePort);
    SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
    const std::string net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);

    const pid_t server = SpawnZerith(host, "", {net}, {"dedicated"});
    ASSERT_NE(server, 0);
    const std::string at = std::to_string(kRowX) + " " + std::to_string(kRowY);
    const std::string script = "wait 200\nmove " + at + "\nwait 3\nclick left " + at + " double\nwait 150\nkey enter\ntext hello all\nkey enter\nwait 150\nkey ctrl+q\n";
    const int code = RunZerith(client, script, {net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpclient"});
    StopChild(server);
    EXPECT_EQ(code, 0) << Slurp(client.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(client / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 12", "server browser: joining \"Quarn Server\"", "lobby: client",
                        "world view: screen 13", "lobby: players: N ", "lobby chat: "});
    EXPECT_NE(log.find("> hello all"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The session's message log is written into the client's game folder.
    bool messageLog = false;
    for (const auto& e : fs::directory_iterator(client))
        messageLog |= e.path().filename().string().rfind("mpmsg", 0) == 0;
    EXPECT_TRUE(messageLog);
    const std::string hostLog = Slurp(host / "log" / "zerith.log");
    EXPECT_NE(hostLog.find("multiplayer host"), std::string::npos) << hostLog;
}

// A client who buys two ships in the lobby and takes one back with a
// double click on its fleet row: the host carries out both purchases and
// the removal, and both fleet panels show the one ship left, the client's
// of its own and the host's of its team mate, with the labels and figures
// of what the team has left. When the host ends, the client's box says
// that the host terminated the session.
TEST(ZerithLobby, AClientBuysTwoShipsTakesOneBackAndBothFleetPanelsShowOne) {
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path(), false);  // the corvettes as the demo fits them
    if (HasFatalFailure()) return;
    const fs::path &host = copies.host, &client = copies.client, dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    // The host starts the duel, joins team A and, once the client took its
    // ship back, selects the client's row: its panel shows the mate's fleet.
    const std::string hostScript = "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) +
                                   Click(kTeamX, kTeamAY, 30) + "waitfile " + (dir / "removed").string() + "\n" +
                                   Click(kMateRowX, kMateRowY, 30) + "move 320 470\nwait 10\nkey ctrl+h\nwait 1000000\n";
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "lobby: players: A "}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";
    // The client joins team A, buys two patrol corvettes and takes the
    // second back.
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamAY, 30) + buy + buy +
                                     DoubleClick(kFleetRowX, FleetRowY(1), 60) + "move 320 470\nwait 10\nkey ctrl+h\n" +
                                     "waitfile " + (dir / "hostgone").string() + "\nwait 60\nkey ctrl+h\nwait 1000000\n";
    const pid_t player =
        hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpclient"})
               : 0;
    const std::string two = "lobby: fleet of 2 ships, value 324", one = "lobby: fleet of 1 ships, value 162";
    const bool removed = player && AwaitLog(clientLogPath, {"lobby: client", two, one, "screenshot \""}, player, 240);
    if (removed) std::ofstream(dir / "removed") << "removed";
    const bool shown = removed && AwaitLog(hostLogPath, {one, "screenshot \""}, server, 90);
    // Then the host ends, and with it the session: the client is told so.
    StopChild(server);
    const std::string ended = "left the session (reason 100)";
    const bool left = shown && AwaitLog(clientLogPath, {ended}, player, 60);
    if (left) std::ofstream(dir / "hostgone") << "gone";
    const bool told = left && AwaitLog(clientLogPath, {"screenshot \"", ended, "screenshot \""}, player, 60);
    StopChild(player);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(removed) << both;
    ASSERT_TRUE(shown) << both;
    // The host bought both and took the second back: the team's pool is
    // 2000 less one corvette.
    const std::vector<int> values = MatchedNumbers(hostLog, "request 201[12] of player [0-9]+ answered 0, value left ([0-9]+)");
    EXPECT_EQ(values, (std::vector<int>{1838, 1676, 1838})) << hostLog;
    EXPECT_NE(log.find(one + "; 2 more allowed, value left 1838"), std::string::npos) << log;
    EXPECT_EQ(log.find("refused"), std::string::npos) << log;
    EXPECT_EQ(hostLog.find("refused"), std::string::npos) << hostLog;
    EXPECT_EQ(both.find("ERROR"), std::string::npos) << both;
    // Both pictures of the panels: one fleet row, its summary under it.
    const std::vector<std::string> clientShots = LoggedScreenshots(log);
    ASSERT_EQ(clientShots.size(), told ? 2u : 1u) << log;
    const std::string hostShot = OneScreenshot(host, 640, 480);
    for (const std::string* bmp : {&clientShots[0], &hostShot}) {
        SCOPED_TRACE(bmp == &hostShot ? "host" : "client");
        ASSERT_FALSE(bmp->empty());
        EXPECT_EQ(FleetRowsShown(*bmp), 1);
        EXPECT_GT(FleetSummaryShown(*bmp), 20) << "the fleet's label and figures";
    }
    // The client's last picture, once the host ended: the box that says so.
    ASSERT_TRUE(told) << log;
    EXPECT_GT(MessageBoxTextShown(clientShots[1]), 100) << "the box's text";
    EXPECT_LT(MessageBoxTextShown(clientShots[0]), 20) << "no box before";
}

}  // namespace
