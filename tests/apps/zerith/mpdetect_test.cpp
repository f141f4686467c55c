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
// The frigates carry a fighter bay each. S selects the client's squadrons
// and a right click on the enemy list's first row sends them at that
// frigate. The client makes a launched fighter itself, from the
// host's fire record, and the host's device list gives its devices the
// host's units: at a clock both programs dumped, every fighter the client
// shows lists the same devices (unit and type) as the host's, and no record
// naming them is dropped.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "support/tempdir.h"

namespace {

using namespace mpwalk;

const std::string kDetectRowShown = "enemy ship list: row of";

// The game clock of the last state dump before the log's first `line`
// (the clock counts down); -1 when the line or a dump before it is missing.
// The devices ("unit=type") of each craft (class 10) in the log's state
// dump at the clock, by craft unit.
std::map<int, std::vector<std::string>> CraftDevicesAt(const std::string& log, int clock) {
    std::map<int, std::vector<std::string>> out;
    const std::regex craft(
        "multiplayer state: ship ([0-9]+) class 10 owner [0-9]+ hull \\S+ devices(.*) at ");
    const std::regex device(" ([0-9]+=[0-9]+):");
    for (const std::string& line : DumpAt(log, clock)) {
        std::smatch m;
        if (!std::regex_search(line, m, craft)) continue;
        std::vector<std::string>& devices = out[std::stoi(m[1].str())];
        const std::string list = m[2].str();
        for (auto it = std::sregex_iterator(list.begin(), list.end(), device); it != std::sregex_iterator();
             ++it)
            devices.push_back((*it)[1].str());
    }
    return out;
}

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
        // A fighter bay in the frigate's wing slot.
        SetOption(root / "universe" / "tactics" / "tacticstypes.ini", "\tDefDevices 10 6 3 4 5 7 8 9 ;",
                  "\tDefDevices 10 20 3 4 5 7 8 9 ;");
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
                                     "move 420 300\nwait 5\nup shift\nwait 60\nkey s\nwait 5\n" +
                                     RightClick(kEnemyRowX, kEnemyRowY) + "wait 1000000\n";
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
    // A clock both programs dumped `seconds` after the log's last dump (the
    // clock counts down); -1 when none.
    const auto dumpedLater = [&](const fs::path& log, int seconds) {
        const std::vector<int> clocks = MatchedNumbers(Slurp(log), "multiplayer state at clock ([0-9]+): ");
        if (clocks.empty() || clocks.back() <= seconds) return -1;
        return AwaitCommonDump(hostLogPath, clientLogPath, clocks.back() - seconds, player, 60);
    };
    const int after = ordered ? dumpedLater(hostLogPath, 3) : -1;
    // A fighter out on the client, then a clock both dumped a little later.
    const bool launched = ordered && after > 0 && AwaitLog(clientLogPath, {" class 10 owner "}, player, 150);
    const int craftClock = launched ? dumpedLater(clientLogPath, 2) : -1;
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

    // The fighters: the client's carry the host's devices.
    ASSERT_TRUE(launched) << both;
    ASSERT_GT(craftClock, 0) << both;
    const auto hostCraft = CraftDevicesAt(hostLog, craftClock), clientCraft = CraftDevicesAt(log, craftClock);
    ASSERT_FALSE(clientCraft.empty()) << log;
    RecordProperty("craftOnTheClient", int(clientCraft.size()));
    for (const auto& [unit, devices] : clientCraft) {
        SCOPED_TRACE(unit);
        ASSERT_TRUE(hostCraft.count(unit)) << "a craft the host has too";
        EXPECT_FALSE(devices.empty());
        EXPECT_EQ(devices, hostCraft.at(unit));
    }
    // (The goal points of the craft, 1210, come unreliably and may pass the
    // record that makes a craft or removes it.)
    for (int id : {1090, 1270})
        EXPECT_EQ(log.find("battle record " + std::to_string(id) + " from the host dropped"),
                  std::string::npos)
            << id;
}

}  // namespace
