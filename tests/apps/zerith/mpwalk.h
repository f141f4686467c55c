#pragma once
// What the two-process walks of a host that plays and a client share: the
// places they click at 640 x 480, the game copies of "Duel over Mars" and
// readers of the state dumps ("mpstate") in the logs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/net/session.h"
#include "zerithrun.h"

namespace mpwalk {

using namespace zerithrun;

// At 640 x 480: START SERVER and the setup screen's START, the browser's
// first row, the lobby's team A and B buttons, the first ship type of the
// fleet panel and JUMP IN.
constexpr int kStartX = 320, kStartY = 290;
constexpr int kRowX = 300, kRowY = 118;
constexpr int kTeamX = 534, kTeamAY = 113, kTeamBY = 131;
constexpr int kShipTypeX = 150, kShipTypeY = 110;
constexpr int kJumpInX = 320, kJumpInY = 290;
// The enemy list's first row.
constexpr int kEnemyRowX = 591, kEnemyRowY = 49;
// The lobby's fleet list (the fleet panel's right half): a point of its
// row i (0 the first; rows of 48 pixels from y 92); and the player list's
// second row of team A, the team mate's when the host's record comes
// first.
constexpr int kFleetRowX = 390;
inline int FleetRowY(int i) { return 116 + 48 * i; }
constexpr int kMateRowX = 545, kMateRowY = 219;

// The fleet rows a 640 x 480 picture of the lobby shows: rows whose
// outline (0xFF5C84AE, or 0xFF00B6ED when highlighted) draws their top
// line across the fleet list.
inline int FleetRowsShown(const std::string& bmp) {
    int rows = 0;
    for (int i = 0; i < 4; ++i) {
        const int y = FleetRowY(i) - 22;
        rows += CountNearColour(bmp, 310, y, 480, y + 1, 0x5C, 0x84, 0xAE, 12) +
                    CountNearColour(bmp, 310, y, 480, y + 1, 0x00, 0xB6, 0xED, 12) >
                120;
    }
    return rows;
}

// The pixels of the fleet's summary row (its label in the caption colour
// and its figures) in a 640 x 480 picture of the lobby.
inline int FleetSummaryShown(const std::string& bmp) {
    return CountNearColour(bmp, 300, 210, 500, 228, 0x80, 0xC0, 0xFF, 50) +
           CountNearColour(bmp, 300, 210, 500, 228, 0xBA, 0xE0, 0xF9, 50);
}

inline std::string RightClick(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "move " + at + "\nwait 3\npress right " + at + "\nwait 1\nrelease right " + at + "\nwait 2\n";
}

inline std::string DoubleClick(int x, int y, int settle) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "move " + at + "\nwait 3\nclick left " + at + " double\nwait " + std::to_string(settle) + "\n";
}

// The host's start of a game as a player plays it: START twice, team A,
// three ships of the first type bought, JUMP IN.
inline std::string HostStartsBuysThreeAndJumpsIn() {
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    return "wait 150\n" + Click(kStartX, kStartY, 60) + Click(kStartX, kStartY, 200) + Click(kTeamX, kTeamAY, 30) +
           buy + buy + buy + Click(kJumpInX, kJumpInY);
}

// The highest number the log's matches of `pattern` hold; -1 for none.
inline int HighestNumber(const std::string& log, const std::string& pattern) {
    const std::vector<int> n = MatchedNumbers(log, pattern);
    return n.empty() ? -1 : *std::max_element(n.begin(), n.end());
}

// The highest kills the log's state dumps show for the team; -1 for none.
inline int TeamKills(const std::string& log, int team) {
    return HighestNumber(log, "multiplayer state: team " + std::to_string(team) + " kills ([0-9]+)");
}

// The clocks of the log's state dumps ("mpstate"): one a clock second, but
// a loaded program can pass a second without one.
inline std::set<int> DumpClocks(const std::string& log) {
    const std::vector<int> clocks = MatchedNumbers(log, "multiplayer state at clock ([0-9]+): ");
    return std::set<int>(clocks.begin(), clocks.end());
}

// The clock both logs dumped nearest `clock`: with `later`, the largest at
// or below it (the clock counts down: that moment or after it), else the
// smallest at or above it (that moment or before it); -1 for none.
inline int CommonDump(const std::string& a, const std::string& b, int clock, bool later) {
    const std::set<int> x = DumpClocks(a), y = DumpClocks(b);
    int best = -1;
    for (int c : x)
        if (y.count(c) && (later ? c <= clock && c > best : c >= clock && (best < 0 || c < best))) best = c;
    return best;
}

// Waits until both programs dumped a common clock at `clock` or later in
// time; that clock, -1 when they did not within the seconds.
inline int AwaitCommonDump(const fs::path& a, const fs::path& b, int clock, pid_t program, int seconds) {
    const quarn::test::ChildDeadline deadline(program, seconds);
    do {
        const int c = CommonDump(Slurp(a), Slurp(b), clock, true);
        if (c >= 0) return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    } while (!deadline.Passed());
    return -1;
}

// The ship lines of the log's state dump at the clock; empty when the log
// has no dump at that clock.
inline std::vector<std::string> DumpAt(const std::string& log, int clock) {
    std::vector<std::string> out;
    const std::string head = "multiplayer state at clock " + std::to_string(clock) + ": ";
    const size_t at = log.find(head);
    if (at == std::string::npos) return out;
    std::istringstream in(log.substr(at));
    std::string line;
    std::getline(in, line);
    const int count = std::stoi(line.substr(head.size()));
    while (int(out.size()) < count && std::getline(in, line))
        if (line.find("multiplayer state: ship ") != std::string::npos) out.push_back(line);
    return out;
}

// Calls `take(clock, match, line)` for each line of the log's state dumps
// on the unit that matches `rest` (what follows "class ..." on its line).
template <typename Take>
void EachDumpOf(const std::string& log, int unit, const std::string& rest, Take take) {
    const std::regex head("multiplayer state at clock ([0-9]+): ");
    const std::regex ship("multiplayer state: ship " + std::to_string(unit) + " class .* " + rest);
    std::istringstream in(log);
    std::string line;
    int clock = -1;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, head)) clock = std::stoi(m[1].str());
        else if (clock >= 0 && std::regex_search(line, m, ship)) take(clock, m, line);
    }
}

// The position of the unit in each state dump of the log, by clock; with
// `engines`, whether its drive (device type 4) was on.
inline std::map<int, std::array<double, 3>> Track(const std::string& log, int unit,
                                                  std::map<int, bool>* engines = nullptr) {
    std::map<int, std::array<double, 3>> out;
    EachDumpOf(log, unit, "at (\\S+) (\\S+) (\\S+)", [&](int clock, const std::smatch& m, const std::string& line) {
        out[clock] = {std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str())};
        if (engines) (*engines)[clock] = line.find("=4:1/") != std::string::npos;
    });
    return out;
}

// The least distance from `p`, a client's place of a ship at `clock`, to
// the path the host's track takes through its dumps from a clock second
// before `clock` to three after it. The two programs dump the same second
// at their own frames. The client dumps a second when the host's clock
// message reaches it, and until the host's next motion record it steps the
// ship on at its own frame rate: with a fixed step a frame, a client
// drawing more frames than a loaded host runs ahead of it, by up to two
// seconds of motion and more on 2 cores.
inline double DistanceToPath(const std::map<int, std::array<double, 3>>& track, int clock, const std::array<double, 3>& p) {
    std::vector<std::array<double, 3>> points;
    // The clock counts down: the points follow the path in time.
    for (int c = clock + 1; c >= clock - 3; --c)
        if (track.count(c)) points.push_back(track.at(c));
    double best = 1e30;
    for (size_t i = 0; i < points.size(); ++i) {
        const std::array<double, 3>& a = points[i];
        const std::array<double, 3>& b = points[i + 1 < points.size() ? i + 1 : i];
        double ab2 = 0, t = 0;
        for (int k = 0; k < 3; ++k) ab2 += (b[k] - a[k]) * (b[k] - a[k]);
        if (ab2 > 0) {
            for (int k = 0; k < 3; ++k) t += (p[k] - a[k]) * (b[k] - a[k]);
            t = std::clamp(t / ab2, 0.0, 1.0);
        }
        double d2 = 0;
        for (int k = 0; k < 3; ++k) d2 += (a[k] + t * (b[k] - a[k]) - p[k]) * (a[k] + t * (b[k] - a[k]) - p[k]);
        best = std::min(best, std::sqrt(d2));
    }
    return best;
}

// The lowest hull the log's state dumps show for the unit (1: whole, 0:
// wrecked; -1 when none shows it).
inline double LowestHull(const std::string& log, int unit) {
    const std::regex line("multiplayer state: ship " + std::to_string(unit) + " class [0-9]+ owner [0-9]+ hull (\\S+)");
    double lowest = 2;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        lowest = std::min(lowest, std::stod((*it)[1].str()));
    return lowest > 1 ? -1 : lowest;
}

// The part of the log from the `n`th line holding `mark` (0: the first)
// to the end; empty when there is none.
inline std::string From(const std::string& log, const std::string& mark, int n = 0) {
    size_t at = log.find(mark);
    for (int i = 0; i < n && at != std::string::npos; ++i) at = log.find(mark, at + 1);
    return at == std::string::npos ? std::string() : log.substr(at);
}

// The gold pixels of a team's kills (team 1 or 2) at the left of its band
// in the results popup of a 640 x 480 picture, where the popup stands at
// (18, -12).
inline int KillsShownInGold(const std::string& bmp, int team) {
    const int x = 18 + (team == 1 ? 38 : 406), y = -12 + 121;
    return CountNearColour(bmp, x, y, x + 40, y + 18, 209, 159, 0, 60);
}

// The highest kills the log's state dumps show for a player of the team;
// -1 for none.
inline int PlayerKills(const std::string& log, int team) {
    return HighestNumber(log, "multiplayer state: player [0-9]+ team " + std::to_string(team) + " kills ([0-9]+)");
}

// The two game copies of the walk, host and client, in a temporary
// folder: the duel starts at once, its spawn points close. With
// `disarmCorvette` the corvette carries two pulse lasers and no deflector
// screen, so that the frigate's weapons hit its hull and the corvette,
// which fires its rationed lasers only when sent at a ship, never fires
// back. AddClient makes one more client's copy, alike, for a walk that
// has a second player come.
// The host takes a free game port, the discovery a port of its own.
struct DuelCopies {
    fs::path host, client;
    std::string net;  // the discovery port's environment entry

    void Make(const fs::path& tmp, bool disarmCorvette = true) {
        disarm_ = disarmCorvette;
        host = tmp / "host" / "game";
        client = AddClient(tmp, "client");
        fs::create_directories(host);
        Prepare(host);
        const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
        ASSERT_NE(gamePort, 0);
        ASSERT_NE(discoveryPort, gamePort);
        SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
        net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);
    }

    // The duel's first kill wins it, in both copies.
    void FirstKillWins() {
        for (const fs::path& root : {host, client})
            SetOption(root / "universe" / "multiplayer" / "duel.mpgame", "*WinningCondition 1 5",
                      "*WinningCondition 1 1");
    }

    fs::path AddClient(const fs::path& tmp, const std::string& name) {
        const fs::path root = tmp / name / "game";
        fs::create_directories(root);
        Prepare(root);
        return root;
    }

private:
    void Prepare(const fs::path& root) {
        MakeGameCopy(root, {}, 640, 480);
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        SetOption(game, "*PrepareTime 90", "*PrepareTime 0");
        SetOption(game, "SpawnPoint 0 0 -6000", "SpawnPoint 0 0 -2500");
        SetOption(game, "SpawnPoint 0 0 6000", "SpawnPoint 0 0 2500");
        if (disarm_)
            SetOption(root / "universe" / "tactics" / "tacticstypes.ini", "\tDevices 10 ;\r\n\tDefDevices 1 3 4 7 8 9 ;",
                      "\tDevices 1 ;\r\n\tDefDevices 1 4 7 8 9 ;");
    }
    bool disarm_ = true;
};

}  // namespace mpwalk
