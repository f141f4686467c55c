// The whole program as a multiplayer player: `zerith dedicated` hosts
// "Duel over Mars" (no preparation time; its rules make a Picket) on
// 127.0.0.1 and `zerith /nolau /c mpstate 1 mpclient` at 640 x 480 joins
// it. In the lobby the player takes team B (team A's button lies outside
// its panel at this size) and buys a ship with a double click: the host
// answers and takes its value from the budget, and the client's fleet
// panel shows the ship and the value left. The configuration screen opens
// on the waiting ship; a double click on its fourth slot takes the device
// off on the host, and the value comes back on both. The wheel scrolls the
// stock list down to the main engines, and the ship's ion drive gives way
// to the team's one from the stock. JUMP IN brings the
// ship into the battle where the host has it, beside the host's Picket.
// Both programs log the battle's state every second of the game clock
// ("mpstate"); 15 s after the order, the client's state equals the host's
// at the same clock: units, classes, owners, hulls and device states, and
// each ship lies on the host's path around that clock. Between the
// two, the client selects its ship and orders it to a point with Shift:
// the host carries the request out and the ship flies off on both. Space
// pressed and released in the battle reaches the host as push-to-talk
// messages (2004) with 1 and 0, as the host's message log records them.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "platform/net/session.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

// At 640 x 480 (the lobby's places are the two-process walks' shared
// ones): CONFIGURE; the fourth slot card of the configuration screen, a
// point of its stock list, the ion drive's row of that list once the wheel
// scrolled the list to its end (the main engines come last) and, once a
// click on that row scrolled the slot cards to the drive's slot, that
// slot's card.
constexpr int kConfigureX = 421, kConfigureY = 80;
constexpr int kSlot4X = 480, kSlot4Y = 425;
constexpr int kStockX = 415, kStockY = 400;
constexpr int kDriveRowX = 415, kDriveRowY = 433;
constexpr int kDriveSlotX = 500, kDriveSlotY = 425;
// The ion drive's device type: one in the team's stock, one on the ship.
constexpr int kIonDrive = 4;

// The values left of the host's answers to the request, in order.
std::vector<int> HostValuesLeft(const std::string& log, int request) {
    const std::regex line("request " + std::to_string(request) + " of player [0-9]+ answered 0, value left (-?[0-9]+)");
    std::vector<int> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(std::stoi((*it)[1].str()));
    return out;
}

// The value left of the host's first answer to the request (-1 when not
// there).
int HostValueLeft(const std::string& log, int request) {
    const std::vector<int> all = HostValuesLeft(log, request);
    return all.empty() ? -1 : all.front();
}

// One ship of a state dump.
struct ShipState {
    std::string fixed;  // class, owner, hull and devices
    double x = 0, y = 0, z = 0;
};

// The state the log dumped at the clock, by unit; empty when none.
std::map<int, ShipState> StateAt(const std::string& log, int clock) {
    std::map<int, ShipState> out;
    const std::regex ship("multiplayer state: ship ([0-9]+) (class .*) at (\\S+) (\\S+) (\\S+)");
    for (const std::string& line : DumpAt(log, clock)) {
        std::smatch m;
        if (!std::regex_search(line, m, ship)) continue;
        out[std::stoi(m[1].str())] = {m[2].str(), std::stod(m[3].str()), std::stod(m[4].str()), std::stod(m[5].str())};
    }
    return out;
}

// The "pressed" bytes of the push-to-talk messages (2004, 7 bytes) that the
// message logs in the folder recorded as received, in order.
std::vector<int> ReceivedTalkMessages(const fs::path& folder) {
    std::vector<int> out;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().rfind("mpmsg ", 0) != 0) continue;
        const std::string d = Slurp(e.path());
        for (size_t at = 0; at + 11 <= d.size();) {
            const uint8_t direction = uint8_t(d[at + 8]);
            const size_t n = size_t(uint8_t(d[at + 9])) | size_t(uint8_t(d[at + 10])) << 8;
            if (at + 11 + n > d.size()) break;
            const char* m = d.data() + at + 11;
            if (direction == 1 && n == 7 && uint8_t(m[0]) == (2004 & 255) && uint8_t(m[1]) == (2004 >> 8))
                out.push_back(uint8_t(m[6]));
            at += 11 + n;
        }
    }
    return out;
}

// The clock of the last state the log shows before its first `line`; -1
// for none.
int LastClockBefore(const std::string& log, const std::string& line) {
    const std::vector<int> clocks = MatchedNumbers(log.substr(0, log.find(line)), "multiplayer state at clock ([0-9]+): ");
    return clocks.empty() ? -1 : clocks.back();
}

// The first clock at which the log's state holds `ships` ships; -1 for none.
int FirstClockWith(const std::string& log, int ships) {
    const std::regex head("multiplayer state at clock ([0-9]+): " + std::to_string(ships) + " ships");
    std::smatch m;
    return std::regex_search(log, m, head) ? std::stoi(m[1].str()) : -1;
}

TEST(ZerithMPPlayer, TheClientBuysConfiguresJumpsInAndSeesTheHostsBattle) {
    quarn::test::TempDir tmp;
    const fs::path host = fs::path(tmp.Path()) / "host" / "game",
                   client = fs::path(tmp.Path()) / "client" / "game";
    fs::create_directories(host);
    fs::create_directories(client);
    MakeGameCopy(host);
    MakeGameCopy(client, {}, 640, 480);
    for (const fs::path& root : {host, client}) {
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        const bool crlf = Slurp(game).find("\r\n") != std::string::npos;
        const std::string eol = crlf ? "\r\n" : "\n";
        SetOption(game, "*PrepareTime 90", "*PrepareTime 0");
        SetOption(game, "\trules" + eol,
                  "\trules" + eol + "\t\tRule Name Picket Event SceneInit Action 'createShip(1, 0, \"Picket\")' end" +
                      eol);
        // The picket, a patrol corvette, carries two pulse lasers in place
        // of its ion beam: it fires them only at a ship it is sent at, so it
        // leaves the client's frigate whole and in its course.
        SetOption(root / "universe" / "tactics" / "tacticstypes.ini", "\tDevices 10 ;" + eol, "\tDevices 1 ;" + eol);
        // The frigate's ion beam reaches 10 units: its unit AI, which fires
        // a ship's weapons without an order, finds the picket out of reach,
        // and the two programs' states stay comparable.
        SetOption(root / "universe" / "tactics" / "tacticstypes.ini", "\tTravel 1 6000 26 1.0", "\tTravel 1 10 26 1.0");
    }
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    ASSERT_NE(gamePort, 0);
    ASSERT_NE(discoveryPort, gamePort);
    SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
    const std::string net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);

    // The server launches the game once the client is in its lobby; the
    // dedicated server has no console: its state period comes with it.
    const fs::path joined = fs::path(tmp.Path()) / "joined";
    const pid_t server = SpawnZerith(
        host, "await " + joined.string() + "\nchoose 12101 Duel over Mars / Team battle\nwait 2\npush 1088\nwait 1000000\n",
        {net, "QT_QPA_PLATFORM=offscreen", "QUARN_MPSTATE_PERIOD=1"}, {"dedicated"});
    ASSERT_NE(server, 0);
    const std::string script = "wait 200\n" + DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) +
                               DoubleClick(kShipTypeX, kShipTypeY, 60) + Click(kConfigureX, kConfigureY, 90) +
                               DoubleClick(kSlot4X, kSlot4Y, 40) + "move " + std::to_string(kStockX) + " " +
                               std::to_string(kStockY) + "\nwait 3\nwheel -3\nwait 10\n" +
                               Click(kDriveRowX, kDriveRowY, 10) + DoubleClick(kDriveSlotX, kDriveSlotY, 40) +
                               DoubleClick(kDriveRowX, kDriveRowY, 40) + "key backspace\nwait 40\n" +
                               Click(kJumpInX, kJumpInY) +
                               // A select-all and a move order: Shift places the
                               // destination where the pointer moves. It comes
                               // several state periods (1 s) after the jump,
                               // so that a dump holds the ship where it
                               // entered.
                               "wait 180\nkey a\nwait 5\ndown shift\nwait 2\nmove 400 240\nwait 5\nmove 420 300\n"
                               "wait 5\nup shift\nwait 10\ndown space\nwait 10\nup space\nwait 1000000\n";
    const pid_t player = SpawnZerith(client, script, {net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpclient"});
    ASSERT_NE(player, 0);
    const fs::path clientLogPath = client / "log" / "zerith.log", hostLogPath = host / "log" / "zerith.log";
    const bool inLobby = AwaitLog(clientLogPath, {"lobby: client"}, player, 90);
    if (inLobby) std::ofstream(joined) << "joined";
    // The ship entered: the state shows it beside the Picket. The client's
    // order reached the host (a loaded client takes its time over the frames
    // of its script before the order); 15 s of the host's clock after the
    // last state before it (or the first clock after that which both
    // dumped), both programs dumped the state at the same clock, and the
    // host had the push-to-talk presses.
    const bool entered = inLobby && AwaitLog(hostLogPath, {"request 2018 of player"}, server, 90);
    int enteredAt = -1, comparedAt = -1;
    bool compared = false;
    if (entered && AwaitLog(clientLogPath, {"multiplayer state at clock", ": 2 ships"}, player, 30) &&
        AwaitLog(hostLogPath, {"request 2018 of player", " carried out"}, server, 120)) {
        enteredAt = FirstClockWith(Slurp(clientLogPath), 2);
        const int orderAt = LastClockBefore(Slurp(hostLogPath), " carried out");
        comparedAt = orderAt > 15 ? AwaitCommonDump(hostLogPath, clientLogPath, orderAt - 15, player, 60) : -1;
        compared = comparedAt > 0;
        const quarn::test::ChildDeadline talk(player, 30);
        while (compared && ReceivedTalkMessages(host).size() < 2 && !talk.Passed())
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    ASSERT_TRUE(inLobby) << log;
    const std::string both = log + "\n---- host\n" + hostLog;

    // Bought: the host took the value, the client's panel shows it, and
    // the ship's value in the fleet is what the host took.
    const int start = HostValueLeft(hostLog, 2010), bought = HostValueLeft(hostLog, 2011);
    ASSERT_GT(start, 0) << both;
    ASSERT_GT(bought, 0) << both;
    EXPECT_LT(bought, start);
    const std::string fleet = "lobby: fleet of 1 ships, value " + std::to_string(start - bought) + "; 2 more allowed";
    EXPECT_NE(log.find(fleet + ", value left " + std::to_string(bought)), std::string::npos) << both;
    // Configured: the screen shows the waiting ship; the slot's device
    // comes off on the host and its value back on both. Then the ship's
    // ion drive comes off and the team's one from the stock list goes on in
    // its place: the host fits it and takes its value, on both.
    EXPECT_NE(log.find("world view: screen 14"), std::string::npos) << log;
    EXPECT_EQ(log.find("ship configuration: the player has no ships"), std::string::npos) << log;
    const int removed = HostValueLeft(hostLog, 2016);
    EXPECT_GT(removed, bought) << both;
    EXPECT_NE(log.find("value left " + std::to_string(removed)), std::string::npos) << both;
    const std::vector<int> removals = HostValuesLeft(hostLog, 2016);
    ASSERT_EQ(removals.size(), 2u) << both;
    const int fitted = HostValueLeft(hostLog, 2015);
    EXPECT_GT(fitted, 0) << both;
    EXPECT_LT(fitted, removals[1]) << both;
    EXPECT_NE(log.find(fleet + ", value left " + std::to_string(fitted)), std::string::npos) << both;
    // Jumped in: the host answered, the client made the host's ships.
    ASSERT_TRUE(entered) << both;
    ASSERT_TRUE(compared) << "entered at clock " << enteredAt << ", compared at " << comparedAt << "\n" << both;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // The state after the order: the same ships, equal but for small drifts
    // of position. Each program steps its battle a fixed thirtieth of a
    // second a frame, so each one's game time follows its own frame rate and
    // the two dump the same clock second up to about a second of motion
    // apart: the client's ship lies on the host's path within a clock
    // second.
    const std::map<int, ShipState> theirs = StateAt(hostLog, comparedAt), ours = StateAt(log, comparedAt);
    ASSERT_EQ(theirs.size(), 2u) << hostLog;
    // The client's order moved its ship on the host (without the order it
    // stays exactly where it entered). A host running its battle at the
    // battle step's rate moves the frigate a few tens of units in these
    // seconds, as it gathers speed from rest.
    EXPECT_TRUE(std::regex_search(hostLog.substr(hostLog.find("request 2018")),
                                  std::regex("request 3[0-9]{3} of player [0-9]+ carried out")))
        << hostLog;
    const std::map<int, ShipState> atEntry = StateAt(hostLog, FirstClockWith(hostLog, 2));
    // The client's ship entered with the fitted drive, on the host and on
    // the client (without the fit it would have none).
    const std::regex drive("=" + std::to_string(kIonDrive) + ":");
    for (const std::map<int, ShipState>* dump : {&atEntry, &ours})
        for (const auto& [unit, ship] : *dump)
            if (ship.fixed.find("owner 1 ") != std::string::npos)
                EXPECT_EQ(std::distance(std::sregex_iterator(ship.fixed.begin(), ship.fixed.end(), drive),
                                        std::sregex_iterator()),
                          1)
                    << ship.fixed;
    bool moved = false;
    for (const auto& [unit, h] : theirs)
        if (h.fixed.find("owner 1 ") != std::string::npos && atEntry.count(unit))
            moved = std::hypot(h.x - atEntry.at(unit).x, h.y - atEntry.at(unit).y, h.z - atEntry.at(unit).z) > 20;
    EXPECT_TRUE(moved) << hostLog;
    ASSERT_EQ(ours.size(), theirs.size()) << both;
    for (const auto& [unit, h] : theirs) {
        SCOPED_TRACE("unit " + std::to_string(unit));
        ASSERT_EQ(ours.count(unit), 1u);
        const ShipState& c = ours.at(unit);
        EXPECT_EQ(c.fixed, h.fixed);
        EXPECT_LT(DistanceToPath(Track(hostLog, unit), comparedAt, {c.x, c.y, c.z}), 50.0)
            << c.x << " " << c.y << " " << c.z;
    }
    // Push to talk: Space down, then up, as the host received them.
    EXPECT_EQ(ReceivedTalkMessages(host), (std::vector<int>{1, 0})) << "the host's message log";
}

}  // namespace
