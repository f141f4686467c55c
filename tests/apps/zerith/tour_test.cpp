// The screen tour: the whole program on a full copy of the demo game folder
// visits the screens and panels a player can open, in a few runs (legs),
// and saves a picture of each stop into the build folder ("tour/", named
// <leg>-<number>-<stop>.bmp; scripts/tour keeps them as PNG too). A leg
// fails when its log records, anywhere on the way:
// - a text key the demo's text tables lack (with QUARN_LOG_MISSING_TEXTS
//   set the text look-up logs each missing key once, a key that a quiet
//   look-up gave back is logged when it is drawn, and a drawn string
//   shaped like a key that never went through the tables is logged too:
//   "taccap_x", "DEVINF-PROBEBAY", "/PROBEBAY", "__AUTO_12" anywhere but as
//   a file's name, and a type's id run together from words, "AEGISSCREEN");
// - a character drawn in a font without a glyph for it;
// - a file not found that is not on the allow-list below;
// - a ship's or speaker's name drawn as its internal id ("SHP_...",
//   "NPC ...": the screens log each such name where they draw it);
// - a step of the program that logs it is "not built yet" (the lines are
//   listed in the test's output and in tour/<leg>-not-built-yet.txt);
// and when a stop's screen did not come up (its log line is missing). Some stops are checked by
// their pixels: a ship seen from its sunlit side (the looked-at ship's
// rectangle holds far more brightly lit pixels than the same ship seen
// from its dark side at an earlier stop, and than the rest of the screen),
// a portrait in its frame, the briefing's scan lines (fine and even), and
// what the battle names as burning when it takes the picture: an ion beam
// playing on the flagship's shield, and a flash of the battle on Earth's
// surface (which the leg's copy of mission 1 starts) in the sky.
// The timeline briefings are looked at a picture a second (the cuts from
// and to the opening movie every frame): no picture is more than a fifth
// near-white, and every box up for a second shows the ink of its text where
// the briefing says the text stands.
//
// To add a screen: add a stop to a leg's table (the input that leads there
// from the stop before, and the log line that shows it is up), or a leg of
// its own when no leg passes near it.
#include <fnmatch.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "basic/files/vfile.h"
#include "platform/net/session.h"
#include "support/tempdir.h"
#include "support/texreader.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

constexpr int kW = 1024, kH = 768;

// Files the game asks for that may be absent and the demo has no use for
// (patterns, compared without regard to case). The disk still logs each of
// them.
const char* const kAllowedMissing[] = {
    // A world view mode whose window file is missing runs without one.
    "gui\\MissionEditor.gui",
    "gui\\BriefEditor.gui",
    "gui\\Brief.gui",
    "gui\\Zoom.gui",
    "gui\\Movie.gui",
    "gui\\Bink.gui",
    // A planet without a mesh of its name is drawn as a sphere.
    "planets\\*.msh",
    // A mesh texture's bump map is looked for and optional.
    "*__bump.tex",
};

struct Stop {
    std::string name;     // of the picture
    std::string steps;    // input lines from the stop before to this screen
    std::string reached;  // a log line that shows the screen is up ("" none)
    // The earlier stop that looked at the same ship from its dark side,
    // when this one looks at it from the side the sun lights ("" none).
    std::string sunlitAfter = "";
    // The battle's countdown box (its amber clock in the lower right
    // corner): 1 it shows, -1 the screen covers it, 0 not looked at.
    int countdown = 0;
    // A rectangle (left, top, right, bottom) where a picture shows, such as
    // a captain's portrait, and not an empty frame (all 0: none).
    std::array<int, 4> picture{};
    // The picture lies under the screen's scan lines (the briefings): they
    // are fine and even, so that every band of 8 rows holds one.
    bool scanLines = false;
    // Frames from the picture to the next stop's input.
    int settle = 2;
    // A picture of a briefing or of the cuts around it: at most a fifth of
    // it is near-white, and each box that it shows with its body text for a
    // second or more (the briefing's log lines at the screenshot say) holds
    // that text's ink.
    bool briefing = false;
    // A point the battle names as it takes the picture ("beam on the
    // shield of", "backdrop flash at") shines out of what surrounds it:
    // a beam playing on a shield, a flash of a battle on a planet's surface
    // ("" none).
    std::string shining = "";
};

struct Leg {
    std::string name;
    std::vector<std::string> args;
    std::string step;  // QUARN_FIXED_STEP: frames a second of game time
    std::vector<Stop> stops;
    // The timeline briefings whose boxes the leg's pictures check.
    std::vector<std::string> briefings = {};
};

// `n` pictures of a briefing or of the cuts around it, `frames` frames
// apart, named <prefix>-01 on; the first after `steps`.
// The briefing's pictures also look at its scan lines.
std::vector<Stop> TourFrames(const std::string& prefix, int n, int frames, const std::string& steps = "",
                         const std::string& reached = "") {
    std::vector<Stop> stops;
    for (int i = 1; i <= n; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "%s-%02d", prefix.c_str(), i);
        Stop s{name, i == 1 ? steps : "", i == 1 ? reached : ""};
        s.settle = frames;
        s.briefing = true;
        s.scanLines = prefix == "briefing";
        stops.push_back(s);
    }
    return stops;
}

template <class... Parts>
std::vector<Stop> JoinStops(const Parts&... parts) {
    std::vector<Stop> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

// The screen's centre of a button of the in-game menu (six 256 x 32
// buttons 10 apart, centred).
std::string MenuButton(int i) { return Click(kW / 2, (kH - 242) / 2 + 42 * i + 16, 3); }

// A right-drag along the bottom of the battle view, `dx` pixels to the
// right in steps of 50: the battle camera turns round what it looks at by
// 45 degrees for every 100 pixels.
std::string RightDrag(int dx) {
    const int x0 = 300, y = 650;
    std::string s = "press right " + std::to_string(x0) + " " + std::to_string(y) + "\nwait 1\n";
    for (int x = x0 + 50; x <= x0 + dx; x += 50) s += "move " + std::to_string(x) + " " + std::to_string(y) + "\nwait 1\n";
    return s + "release right " + std::to_string(x0 + dx) + " " + std::to_string(y) + "\n";
}

const std::vector<Leg>& Legs() {
    static const std::vector<Leg> legs = {
        // The front end: the main menu, its options, and the multiplayer
        // screens of a host up to its lobby and the ship configuration of
        // its ship.
        {"frontend",
         {"/nolau"},
         "30",
         {
             {"mainmenu", "wait 150\n", "world view: screen 7"},
             {"options", Click(185, 724, 20), "world view: screen 5"},
             {"mp-startserver", "key esc\nwait 20\n" + Click(512, 629, 30), "world view: screen 10"},
             {"mp-gamesetup", Click(512, 578, 30), "world view: screen 11"},
             {"mp-gamesetup-tooltip", "move 200 153\nwait 40\n", ""},
             // S again opens it again on the settings: the lists are
             // refilled over the rows already there.
             {"mp-allowance", "key s\nwait 5\nkey s\nwait 5\n", ""},
             {"mp-lobby", "key esc\nwait 5\n" + Click(512, 578, 20) + "key enter\nwait 20\n",
              "world view: screen 13"},
             // Tab shows the game results over the lobby.
             {"mp-results", "key tab\nwait 10\n", ""},
             // Tab again hides them; the host joins team A and buys the
             // first ship on offer with a double-click: the fleet panel
             // lists it with what it cost.
             {"mp-lobby-fleet",
              "key tab\nwait 5\n" + Click(902, 272, 10) + "move 200 101\nwait 3\nclick left 200 101 double\nwait 20\n",
              "lobby: fleet of 1 ships"},
             // The host configures it: the multiplayer ship configuration
             // screen with the budget left.
             {"mp-shipconfig", Click(614, 80, 30), "world view: screen 14"},
         }},
        // A player who joins: the server browser (no host to list).
        {"browser",
         {"/nolau", "/c", "mpclient"},
         "30",
         {
             {"mp-serverbrowser", "wait 150\n", "world view: screen 12"},
         }},
        // A new campaign: its popup, the opening movie with the cuts into
        // and out of it and mission 1's timeline briefing (a picture every
        // frame, half a second, up to the briefing, then one a second), the
        // battle with its panels, the in-game menu with the save screen, and
        // the debriefing of the battle lost by its time limit.
        {"campaign",
         {"/nolau", "/c", "startcampaign"},
         "2",
         JoinStops(std::vector<Stop>{{"campaign-popup", "wait 12\n", ""}},
                   TourFrames("cut", 20, 1, "text demo1\nwait 2\nkey enter\n", "briefing movie \"m001_intro\" plays"),
                   TourFrames("briefing", 16, 2, "", "world view: timeline briefing \"m001\" starts"),
                   std::vector<Stop>{
             {"battle", "", "battle: scene of mission 1 built"},
             // The opening camera looks towards the sun and sees the
             // flagship in the middle of the view from its dark side. The
             // battle is paused, a double-click looks at the flagship and
             // a right-drag turns the camera 90 degrees round it, to the
             // side the sun lights. The flagship's pose follows the battle's
             // random course, which is the same at any speed of the machine
             // (what is only shown draws from the visual sequence), so the
             // picture is the same in every run.
             {"battle-sunlit",
              "key space\nwait 2\nmove 512 384\nwait 3\nclick left 512 384 double\nwait 20\n" + RightDrag(200) +
                  "wait 30\n",
              "battle: paused", "battle"},
             // The orders hint closed: the Kesh patrol's ion beams play on
             // the flagship's shield.
             {"battle-beam", Click(549, 498, 5), "", "", 0, {}, false, 2, false,
              "beam on the shield of \"Escort Tarsis\""},
             {"battle-enemycard", "key space\nwait 2\n" + Click(960, 55, 5), "battle: running"},
             // The battle's panels and lists, paused: the own ship list by
             // its next sort key and turned round, the enemy list by its
             // next sort key, the repair panel of the flagship (R; mission
             // 1 opens manual control only once the scout is found), and
             // the objectives panel (O) with its message log and hints
             // pages.
             {"battle-ownsort", "key space\nwait 2\n" + Click(95, 17, 3) + Click(167, 17, 5), "battle: paused"},
             {"battle-enemysort", Click(938, 27, 5), ""},
             {"battle-repair", "key r\nwait 5\n", "battle screen: repair panel for"},
             {"battle-objectives", "key r\nwait 2\nkey o\nwait 5\n", "battle screen: objectives panel open"},
             {"battle-messages", Click(404, 558, 5), "battle screen: objectives panel tab 1"},
             {"battle-hints", Click(404, 579, 5), "battle screen: objectives panel tab 2"},
             // The in-game menu lies over the battle screen, which still
             // draws its countdown; the save screen covers the battle.
             {"ingamemenu", "key o\nwait 2\nkey space\nwait 2\nkey esc\nwait 10\n", "taking a mini shot", "", 1},
             // Esc leaves the save screen for the battle.
             {"save", MenuButton(1) + "wait 10\n", "world view: screen 22", "", -1},
             {"debriefing", "key esc\nwait 150\n", "world view: screen 4"},
             {"debriefing-accomplishments", Click(800, 100, 5), "debriefing: tab 1"},
         }),
         {"m001"}},
        // Missions 2 and 3's timeline briefings, a picture a second: mission
        // 2 starts from the command line and plays its three briefings; the
        // leg's copy of the story starts mission 3 when the third ends (a
        // player gets there by winning mission 2), which plays its three.
        {"briefings",
         {"/nolau", "/c", "uStartMission(1,2)"},
         "2",
         TourFrames("briefing", 84, 2, "", "world view: timeline briefing \"m002\" starts"),
         {"m002", "m002_raiders", "m002_refit", "m003", "m003_kesh", "m003_wings"}},
        // The strategic screens: the galaxy, Sol's star map with its side
        // panels, the fleet screen's pages and its refit page, and the load
        // screen.
        {"strategy",
         {"/nolau", "starmap"},
         "10",
         {
             {"galaxy", "wait 20\n", "world view: screen 1"},
             {"starmap", "move 605 432\nwait 2\nclick left 605 432 double\nwait 120\n",
              "world view: screen 2"},
             // D opens the campaign diary; its timeline page; the
             // objects list's tactical view; an object's details.
             {"starmap-diary", "key d\nwait 20\n", ""},
             {"starmap-timeline", Click(196, 73, 10), ""},
             {"starmap-tactical", "key d\nwait 10\n" + Click(940, 21, 10),
              "star map: the objects list shows the Tactical view"},
             {"starmap-objectdetails", Click(953, 62, 20), ""},
             // The first card's captain, Commander Marrow, in the general
             // tab's portrait frame.
             {"fleet", "key f\nwait 30\n", "world view: screen 20", "", 0, {345, 352, 465, 472}},
             {"fleet-captain", "key i\nwait 10\n", ""},
             {"fleet-officers", Click(551, 314, 10), ""},
             {"fleet-unit", Click(165, 370, 10), ""},
             // The slot cards' scroll bar beside them: its up button and
             // thumb at the top of the column.
             {"fleet-refit", "key c\nwait 10\n", "fleet screen: page 1", "", 0, {983, 341, 997, 370}},
             // The first ship (24 resource points) and a double-click on
             // the stock's Aegis screen (20 points): its one shield slot
             // holds a deflector, so no empty slot takes it and the
             // warning's text is looked up and flashed (the screenshot key,
             // as any key, dismisses a flash message before the picture is
             // taken: the log line and the text check stand for it).
             {"fleet-noslot",
              Click(165, 80, 10) + "move 450 618\nwait 2\nclick left 450 618 double\nwait 5\n",
              "refit: no free slot takes"},
             // The stock's probe bay: its information page.
             {"fleet-probebay", Click(450, 514, 10), ""},
             // Back to the star map, and the load screen from its in-game
             // menu: the campaign's automatic save after mission 1.
             {"load", "key backspace\nwait 30\nkey esc\nwait 10\n" + MenuButton(2) + "wait 20\n",
              "world view: screen 21"},
         }},
    };
    return legs;
}

// The log's lines that begin (after the nesting blanks) with `head`; each
// line's rest.
std::vector<std::string> LinesAfter(const std::string& log, const std::string& head) {
    std::vector<std::string> found;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos && line.compare(start, head.size(), head) == 0)
            found.push_back(line.substr(start + head.size()));
    }
    return found;
}

// The quoted name at the start of a rest of a line.
std::string Quoted(const std::string& rest) {
    const size_t a = rest.find('"'), b = rest.find('"', a + 1);
    return a == std::string::npos || b == std::string::npos ? rest : rest.substr(a + 1, b - a - 1);
}

// The ship the battle camera looked at when the log's screenshot number
// `shot` (from 0) was taken, and its rectangle on the screen: the battle
// logs both just before each screenshot.
struct ShotShip {
    std::string name;
    int rect[4] = {};
    bool found = false;
};
ShotShip LookedAtShipOfShot(const std::string& log, size_t shot) {
    const std::vector<std::string> lines = LinesAfter(log, "screenshot");
    ShotShip cur;
    size_t n = 0;
    for (const std::string& rest : lines) {
        if (rest.rfind(": looked-at ship \"", 0) == 0) {
            cur = ShotShip{};
            cur.name = Quoted(rest);
            const size_t in = rest.rfind(", in ");
            cur.found = in != std::string::npos && std::sscanf(rest.c_str() + in + 5, "%d %d %d %d", &cur.rect[0],
                                                               &cur.rect[1], &cur.rect[2], &cur.rect[3]) == 4;
        } else if (rest.rfind(" \"", 0) == 0) {
            if (n++ == shot) return cur;
            cur = ShotShip{};
        }
    }
    return ShotShip{};
}

// The points the log names with `key` ("... at x y") for the screenshot
// number `shot` (from 0).
std::vector<std::array<int, 2>> PointsOfShot(const std::string& log, size_t shot, const std::string& key) {
    std::vector<std::array<int, 2>> points;
    size_t n = 0;
    for (const std::string& rest : LinesAfter(log, "screenshot")) {
        if (rest.rfind(" \"", 0) == 0) {
            if (n++ == shot) return points;
            points.clear();
            continue;
        }
        const size_t k = rest.find(key);
        const size_t at = k == std::string::npos ? k : rest.find(" at ", k);
        std::array<int, 2> p{};
        if (at != std::string::npos && std::sscanf(rest.c_str() + at + 4, "%d %d", &p[0], &p[1]) == 2)
            points.push_back(p);
    }
    return {};
}

// How much brighter (red + green + blue) the brightest pixel within 2 of a
// point is than the median of the square ring from 6 to 10 around it.
int ShineAt(const std::string& bmp, int x, int y) {
    auto sum = [&](int i, int j) {
        const int64_t p = BmpPixel(bmp, i, j);
        return p < 0 ? 0 : int((p >> 16 & 255) + (p >> 8 & 255) + (p & 255));
    };
    int best = 0;
    for (int j = y - 2; j <= y + 2; ++j)
        for (int i = x - 2; i <= x + 2; ++i) best = std::max(best, sum(i, j));
    std::vector<int> ring;
    for (int j = y - 10; j <= y + 10; ++j)
        for (int i = x - 10; i <= x + 10; ++i)
            if (std::max(std::abs(i - x), std::abs(j - y)) >= 6) ring.push_back(sum(i, j));
    std::nth_element(ring.begin(), ring.begin() + long(ring.size() / 2), ring.end());
    return best - ring[ring.size() / 2];
}

// The share of a screenshot's pixels inside the rectangle (or, with
// `inside` false, of the rest of the screen) whose brightest channel
// reaches `level`.
double BrightShare(const std::string& bmp, const int r[4], bool inside, int level) {
    int w = 0, h = 0;
    if (BmpPixel(bmp, 0, 0, &w, &h) < 0) return 0;
    long bright = 0, all = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if ((x >= r[0] && x < r[2] && y >= r[1] && y < r[3]) != inside) continue;
            const int64_t p = BmpPixel(bmp, x, y);
            bright += std::max({p >> 16 & 255, p >> 8 & 255, p & 255}) >= level;
            ++all;
        }
    return all ? double(bright) / double(all) : 0;
}

// How unevenly a screenshot's rows are tinted blue: the screen cut into
// bands of 8 rows, each band's mean of blue minus red, and the median step
// from one band to the next. Scan lines a few pixels apart tint every band
// alike; lines tens of pixels apart tint some bands and not their
// neighbours.
double BandTintStep(const std::string& bmp) {
    int w = 0, h = 0;
    if (BmpPixel(bmp, 0, 0, &w, &h) < 0 || h < 16) return 0;
    std::vector<double> bands;
    for (int y0 = 0; y0 + 8 <= h; y0 += 8) {
        double sum = 0;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = 0; x < w; ++x) {
                const int64_t p = BmpPixel(bmp, x, y);
                sum += double(p & 255) - double(p >> 16 & 255);
            }
        bands.push_back(sum / (8.0 * w));
    }
    std::vector<double> steps;
    for (size_t i = 0; i + 1 < bands.size(); ++i) steps.push_back(std::abs(bands[i + 1] - bands[i]));
    std::nth_element(steps.begin(), steps.begin() + long(steps.size() / 2), steps.end());
    return steps[steps.size() / 2];
}

// The share of a screenshot's pixels that are near-white: every channel at
// 200 or more.
double NearWhiteShare(const std::string& bmp) {
    int w = 0, h = 0;
    if (BmpPixel(bmp, 0, 0, &w, &h) < 0 || w * h == 0) return 0;
    long white = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            white += std::min({p >> 16 & 255, p >> 8 & 255, p & 255}) >= 200;
        }
    return double(white) / double(w * h);
}

// A 24-bit BMP at half its width and height (each pixel the mean of four):
// the tour keeps its many briefing pictures so, a quarter of the room.
std::string HalfBmp(const std::string& bmp) {
    int w = 0, h = 0;
    if (BmpPixel(bmp, 0, 0, &w, &h) < 0 || w < 2 || h < 2) return bmp;
    const int hw = w / 2, hh = h / 2, stride = (hw * 3 + 3) & ~3;
    const uint32_t size = uint32_t(54 + stride * hh);
    std::string out(size, '\0');
    auto put = [&](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + size_t(i)] = char(v >> (8 * i) & 255);
    };
    out[0] = 'B', out[1] = 'M';
    put(2, size, 4), put(10, 54, 4), put(14, 40, 4), put(18, uint32_t(hw), 4), put(22, uint32_t(hh), 4);
    put(26, 1, 2), put(28, 24, 2), put(34, uint32_t(stride * hh), 4);
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < hw; ++x) {
            int64_t sum[3] = {};
            for (int k = 0; k < 4; ++k) {
                const int64_t p = BmpPixel(bmp, 2 * x + k % 2, 2 * y + k / 2);
                for (int c = 0; c < 3; ++c) sum[c] += p >> (8 * c) & 255;
            }
            // Bottom-up rows, blue first.
            const size_t at = 54 + size_t(hh - 1 - y) * size_t(stride) + size_t(x) * 3;
            for (int c = 0; c < 3; ++c) out[at + size_t(c)] = char(sum[c] / 4);
        }
    return out;
}

// How much of a rectangle of a screenshot is the edges of letters: the
// share of pixels whose brightest channel differs from the next pixel's to
// the right by 40 or more. The strokes of a line of text make many such
// steps; the briefing's grain, its scan lines, a box's fill and the sky
// behind it (a planet's glow included) few.
double LetterEdges(const std::string& bmp, const int r[4]) {
    long edges = 0, all = 0;
    for (int y = r[1]; y < r[3]; ++y)
        for (int x = r[0]; x + 1 < r[2]; ++x) {
            const int64_t a = BmpPixel(bmp, x, y), b = BmpPixel(bmp, x + 1, y);
            if (a < 0 || b < 0) continue;
            const int64_t la = std::max({a >> 16 & 255, a >> 8 & 255, a & 255}),
                          lb = std::max({b >> 16 & 255, b >> 8 & 255, b & 255});
            edges += std::abs(la - lb) >= 40;
            ++all;
        }
    return all ? double(edges) / double(all) : 0;
}

// The "screenshot: ..." lines the program logged for each of its
// screenshots in turn (their rests after "screenshot: "), one list a shot.
std::vector<std::vector<std::string>> ShotNotes(const std::string& log) {
    std::vector<std::vector<std::string>> shots(1);
    for (const std::string& rest : LinesAfter(log, "screenshot")) {
        if (rest.rfind(": ", 0) == 0) shots.back().push_back(rest.substr(2));
        else if (rest.rfind(" \"", 0) == 0) shots.emplace_back();
    }
    shots.pop_back();
    return shots;
}

// A box of a timeline briefing as the briefing logged it at a screenshot.
struct ShotBox {
    int id = 0;
    int box[4] = {}, text[4] = {};
    std::string textName;
    int lines = 0;
    double shown = 0, length = 0;
};

// The briefing a shot's notes name ("" without one: the shot is of no
// briefing), whether it plays, and the boxes it shows.
std::string ShotBriefing(const std::vector<std::string>& notes, bool* playing, std::vector<ShotBox>* boxes) {
    std::string name;
    for (const std::string& n : notes) {
        if (n.rfind("briefing \"", 0) == 0) {
            name = Quoted(n);
            const size_t slash = name.find_last_of("\\/");
            if (slash != std::string::npos) name = name.substr(slash + 1);
            if (name.size() > 6 && name.compare(name.size() - 6, 6, ".brief") == 0) name.resize(name.size() - 6);
            *playing = n.find(", stopped") == std::string::npos;
        } else if (n.rfind("briefing box ", 0) == 0) {
            ShotBox b;
            const size_t q = n.find('"'), q2 = n.find('"', q + 1);
            if (q == std::string::npos || q2 == std::string::npos) continue;
            b.textName = n.substr(q + 1, q2 - q - 1);
            if (std::sscanf(n.c_str(), "briefing box %d in %d %d %d %d", &b.id, &b.box[0], &b.box[1], &b.box[2],
                            &b.box[3]) != 5 ||
                std::sscanf(n.c_str() + q2 + 1, " in %d %d %d %d, %d lines, shown %lf s of %lf s", &b.text[0],
                            &b.text[1], &b.text[2], &b.text[3], &b.lines, &b.shown, &b.length) != 7)
                continue;
            boxes->push_back(b);
        }
    }
    return name;
}

// The amber pixels of a screenshot in the countdown box's place (100 x 30
// pixels, 140 above the screen's bottom at its right edge): its clock's
// digits, also where the in-game menu dims the battle screen.
int CountdownInk(const std::string& bmp) {
    int w = 0, h = 0, n = 0;
    if (BmpPixel(bmp, 0, 0, &w, &h) < 0) return 0;
    for (int y = h - 170; y < h - 140; ++y)
        for (int x = w - 100; x < w; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            const int r = int(p >> 16 & 255), g = int(p >> 8 & 255), b = int(p & 255);
            n += r > b + 25 && g > b + 15 && r >= g;
        }
    return n;
}

// The seconds of every load-time line of the log ("Loadtime <label>:<s>
// sec" and "Session <label> loadtime <s> sec").
std::vector<double> LoadTimes(const std::string& log) {
    std::vector<double> found;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find("Loadtime "), b = line.find(" loadtime ");
        size_t at = std::string::npos;
        if (a != std::string::npos) at = line.find(':', a);
        else if (b != std::string::npos) at = b + 9;
        double seconds = 0;
        if (at != std::string::npos && std::sscanf(line.c_str() + at + 1, "%lf sec", &seconds) == 1)
            found.push_back(seconds);
    }
    return found;
}

bool AllowedMissing(const std::string& name) {
    for (const char* pattern : kAllowedMissing)
        if (fnmatch(pattern, name.c_str(), FNM_CASEFOLD | FNM_NOESCAPE) == 0) return true;
    return false;
}

// The characters of the demo's texts: the language-0 texts of its text
// tables, the intro texts, and the names its universe and missions give
// (ships and captains, drawn as written).
std::set<unsigned char> DemoTextCharacters(const fs::path& game) {
    std::set<unsigned char> chars;
    auto quoted = [&chars](const std::string& line) {
        const size_t a = line.find('"'), b = line.rfind('"');
        if (a == std::string::npos || b <= a) return;
        for (size_t i = a + 1; i < b; ++i)
            if (static_cast<unsigned char>(line[i]) >= 32) chars.insert(static_cast<unsigned char>(line[i]));
    };
    for (const auto& e : fs::recursive_directory_iterator(game / "universe")) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        const bool table = e.path().string().find("texts") != std::string::npos;
        std::istringstream in(Slurp(e.path()));
        for (std::string line; std::getline(in, line);) {
            const size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos) continue;
            if (table && ext == ".txt") {
                for (unsigned char c : line)
                    if (c >= 32) chars.insert(c);
            } else if (table && ext == ".ini" && line.compare(start, 2, "0 ") == 0) {
                quoted(line);
            } else if (!table && line.compare(start, 5, "Name ") == 0) {
                quoted(line);
            }
        }
    }
    return chars;
}

// Every character of the demo's texts can be drawn in every font a screen
// draws with: each font has a glyph for it, and the GUI's font leaves solid
// ink for each letter and digit, and clear ink for each other mark, at
// every scale the GUI draws it (the small captions of the ship lists lost
// their "I": its cell fell between the two pixels that sampled it).
TEST(ZerithTourFonts, EveryCharacterOfTheDemosTextsIsDrawnInEveryFont) {
    const fs::path game = QUARN_GAME_DIR;
    const std::set<unsigned char> chars = DemoTextCharacters(game);
    ASSERT_GT(chars.size(), 60u) << "the demo's texts were not found in " << game;
    const float guiScales[] = {0.3928571f, 0.5f, 0.75f, 1.0f};
    for (const char* font : {"arial__1252", "arial", "arial_28", "ocr", "aero", "earth"}) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(Slurp(game / "textures" / "fonts" / (std::string(font) + ".tex")), info, error))
            << font << ": " << error;
        const FontPage page = ReadFontPage(info.extra);
        const bool gui = std::string(font) == "arial__1252";
        for (unsigned char c : chars) {
            EXPECT_GT(page.advance[c], 0) << font << ": no glyph for character 0x" << std::hex << int(c);
            if (!gui || c == ' ' || c == 0xA0) continue;
            for (float scale : guiScales)
                for (bool trilinear : {false, true})
                    EXPECT_GE(WeakestGlyphInk(info, page, c, scale, trilinear), std::isalnum(c) ? kSolidInk : kMarkInk)
                        << font << " at scale " << scale << (trilinear ? " trilinear" : "") << ": character \""
                        << char(c) << "\" (0x" << std::hex << int(c) << ") draws no solid ink";
        }
    }
}

class ZerithTour : public testing::TestWithParam<size_t> {};

TEST_P(ZerithTour, EveryScreenReadsRight) {
    const Leg& leg = Legs()[GetParam()];
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui", "movies", "music"}, kW, kH);
    if (leg.name == "campaign") {
        // The scout slips away half a minute after it came instead of four
        // minutes: the battle is lost by its time limit and debriefed.
        SetOption(root / "universe" / "missions" / "m001.mission", "startCountdown(240, ScoutTimeUp)",
                  "startCountdown(30, ScoutTimeUp)");
        // Earth's surface is fought over as well: the planet behind the
        // fleet flashes where the battle down there burns.
        SetOption(root / "universe" / "missions" / "m001.mission", "playMusic(1);",
                  "playMusic(1); uGet(\"Earth\"):uPlanetSurfBattle(1);");
        // No truce: the patrol beside the fleet opens fire at once, so that
        // its ion beams play on the flagship's shield while the tour looks.
        SetOption(root / "universe" / "missions" / "m001.mission",
                  "setRelation(#Kesh, #Halvari, 3); setRelation(#Halvari, #Kesh, 3)",
                  "setRelation(#Kesh, #Halvari, 2); setRelation(#Halvari, #Kesh, 2)");
    }

    if (leg.name == "strategy") {
        // The automatic save a won mission 1 leaves in its campaign's
        // folder, as the game writes its first block: the load list reads
        // only that.
        const fs::path folder = root / "save" / "Tour";
        fs::create_directories(folder);
        CVFile f;
        ASSERT_TRUE(f.OpenOut((folder / "__auto_12.sav").string().c_str(), "Quarn Saved Game", true, true));
        f.WriteFormatted("Header 1 \"2112.03.19.\" \"m002_name\"\n");
        ASSERT_TRUE(f.Close());
    }
    if (leg.name == "briefings") {
        SetOption(root / "universe" / "story" / "rules" / "mission2.rules", "uPlayBriefing(\"m002_refit\", 0)",
                  "uPlayBriefing(\"m002_refit\", TourRefitBriefingEnded)'\nend\n"
                  "Rule Event TourRefitBriefingEnded Condition \"U:ActMission = 2\"\n\tAction 'uStartMission(1, 3)");
    }

    std::string script;
    std::vector<std::string> done;
    for (const Stop& s : leg.stops) {
        script += s.steps + "key ctrl+h\nwait " + std::to_string(s.settle) + "\n";
        done.push_back("screenshot \"");
    }
    script += "wait 5\nkey ctrl+q\n";
    // A fixed step and seed: every run of a leg shows the same pictures
    // (the battle's ships move alike and the camera turns to the same
    // side).
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "QUARN_LOG_MISSING_TEXTS=1",
                                 "QUARN_FIXED_STEP=" + leg.step, "QUARN_RANDOM_SEED=7"};
    // The server browser looks for hosts on a port of its own: no host of
    // another program on this machine shows in its list.
    if (leg.name == "browser") env.push_back("QUARN_NET_TEST_PORT=" + std::to_string(NetFreeLoopbackPort()));
    const auto started = std::chrono::steady_clock::now();
    // A leg visits many screens, and a sanitized build on a loaded machine
    // draws them slowly: a longer bound than a walk's.
    const int code = RunZerithUntil(root, script, done, env, leg.args, 600);
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");

    // The pictures, in the order the log names them, one per stop.
    const fs::path out = fs::path(QUARN_TOUR_DIR);
    fs::create_directories(out);
    for (const auto& e : fs::directory_iterator(out))
        if (e.path().filename().string().rfind(leg.name + "-", 0) == 0) fs::remove(e.path());
    // The leg's log beside its pictures, to read what a picture shows.
    std::ofstream(out / (leg.name + ".log")) << log;
    const std::vector<std::string> shots = LinesAfter(log, "screenshot \"");
    EXPECT_EQ(shots.size(), leg.stops.size()) << log;
    std::vector<fs::path> pictures;
    for (size_t i = 0; i < shots.size() && i < leg.stops.size(); ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        std::error_code ec;
        pictures.push_back(out / (leg.name + "-" + number + "-" + leg.stops[i].name + ".bmp"));
        fs::copy_file(Quoted("\"" + shots[i]), pictures.back(), fs::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << shots[i] << ": " << ec.message();
    }

    // A ship seen from its sunlit side: its rectangle holds lit hull
    // colours, far more of them than the same ship's dark side shows and
    // than the rest of the screen (stars, panels and texts) holds.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Stop& stop = leg.stops[i];
        if (stop.sunlitAfter.empty()) continue;
        size_t dark = 0;
        while (dark < i && leg.stops[dark].name != stop.sunlitAfter) ++dark;
        ASSERT_LT(dark, i) << stop.sunlitAfter;
        const ShotShip lit = LookedAtShipOfShot(log, i), unlit = LookedAtShipOfShot(log, dark);
        ASSERT_TRUE(lit.found && unlit.found) << log;
        EXPECT_EQ(lit.name, unlit.name);
        constexpr int kLit = 180;
        const std::string litBmp = Slurp(pictures[i]), darkBmp = Slurp(pictures[dark]);
        const double ship = BrightShare(litBmp, lit.rect, true, kLit),
                     darkSide = BrightShare(darkBmp, unlit.rect, true, kLit),
                     around = BrightShare(litBmp, lit.rect, false, kLit);
        std::cout << "[ tour ] " << stop.name << ": \"" << lit.name << "\" lit " << ship << " of its rectangle, "
                  << darkSide << " from its dark side, " << around << " of the rest of the screen\n";
        EXPECT_GE(ship, 0.12) << pictures[i];
        EXPECT_GE(ship, 2.5 * darkSide) << pictures[i];
        EXPECT_GE(ship, 4 * around) << pictures[i];
    }

    // The countdown box shows over the battle screen and not through a
    // screen that covers the battle.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const int ink = leg.stops[i].countdown ? CountdownInk(Slurp(pictures[i])) : 0;
        if (leg.stops[i].countdown > 0) EXPECT_GT(ink, 30) << pictures[i] << ": no countdown";
        if (leg.stops[i].countdown < 0) EXPECT_LT(ink, 5) << pictures[i] << ": the countdown shows through";
    }

    // A picture shows where a stop expects one: many of its pixels are
    // lit (an empty frame is the panel's dark fill).
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::array<int, 4>& r = leg.stops[i].picture;
        if (r[2] <= r[0]) continue;
        const double lit = BrightShare(Slurp(pictures[i]), r.data(), true, 100);
        std::cout << "[ tour ] " << leg.stops[i].name << ": " << lit << " of the picture's rectangle lit\n";
        EXPECT_GT(lit, 0.2) << pictures[i] << ": no picture in " << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
    }

    // What shines where the battle says it burns: a beam on a shield, a
    // flash of the battle on a planet's surface.
    for (size_t i = 0; i < pictures.size(); ++i) {
        const std::string& key = leg.stops[i].shining;
        if (key.empty()) continue;
        const std::vector<std::array<int, 2>> points = PointsOfShot(log, i, key);
        ASSERT_FALSE(points.empty()) << leg.stops[i].name << ": nothing \"" << key << "\" in the picture\n" << log;
        const std::string bmp = Slurp(pictures[i]);
        int shine = 0;
        for (const auto& p : points) shine = std::max(shine, ShineAt(bmp, p[0], p[1]));
        std::cout << "[ tour ] " << leg.stops[i].name << ": \"" << key << "\" " << points.size()
                  << " time(s), the brightest " << shine << " above its surroundings\n";
        EXPECT_GT(shine, 60) << pictures[i];
    }

    // Scan lines: fine and even, not bands across the picture.
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!leg.stops[i].scanLines) continue;
        const double step = BandTintStep(Slurp(pictures[i]));
        std::cout << "[ tour ] " << leg.stops[i].name << ": the blue tint steps " << step
                  << " from one band of 8 rows to the next (median)\n";
        EXPECT_LT(step, 4) << pictures[i] << ": scan lines in wide bands";
    }

    // Briefings and the cuts around them: never a white-out, and every box
    // that has been up a second shows its body text. The text's rectangle
    // holds the ink of its letters, where a box without its text holds the
    // box's dim fill over the sky.
    const std::vector<std::vector<std::string>> notes = ShotNotes(log);
    std::set<std::string> boxesChecked;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (!leg.stops[i].briefing) continue;
        // The pictures are looked at and kept at half size.
        const std::string bmp = HalfBmp(Slurp(pictures[i]));
        std::ofstream(pictures[i], std::ios::binary) << bmp;
        const double white = NearWhiteShare(bmp);
        EXPECT_LE(white, 0.2) << pictures[i] << ": " << white << " of the picture near-white";
        if (i >= notes.size()) continue;
        bool playing = false;
        std::vector<ShotBox> boxes;
        const std::string briefing = ShotBriefing(notes[i], &playing, &boxes);
        if (briefing.empty() || !playing) continue;
        for (const ShotBox& b : boxes) {
            if (b.textName.empty() || b.shown < 1.0 || b.shown > b.length) continue;
            boxesChecked.insert(briefing);
            EXPECT_GT(b.lines, 0) << pictures[i] << ": box " << b.id << " of " << briefing << " lays out no text for \""
                                  << b.textName << "\"";
            const int half[4] = {b.text[0] / 2, b.text[1] / 2, b.text[2] / 2, b.text[3] / 2};
            const double ink = LetterEdges(bmp, half);
            std::cout << "[ tour ] " << leg.stops[i].name << ": " << briefing << " box " << b.id << ", "
                      << b.shown << " s up: " << ink << " of its text's rectangle letter edges, " << white
                      << " of the picture near-white\n";
            EXPECT_GE(ink, 0.06) << pictures[i] << ": box " << b.id << " of " << briefing << " shows no text in "
                                 << b.text[0] << " " << b.text[1] << " " << b.text[2] << " " << b.text[3];
        }
    }
    for (const std::string& b : leg.briefings)
        EXPECT_TRUE(boxesChecked.count(b)) << "no picture of " << b << " showed a box with its text up a second";

    // A load time is a part of the run: none exceeds the whole run (a
    // stopwatch read against another clock's start gave hours).
    const std::vector<double> loadTimes = LoadTimes(log);
    std::cout << "[ tour ] " << leg.name << ": " << loadTimes.size() << " load times, the longest "
              << (loadTimes.empty() ? 0 : *std::max_element(loadTimes.begin(), loadTimes.end())) << " s, in a run of "
              << ran << " s\n";
    for (double seconds : loadTimes) {
        EXPECT_GE(seconds, 0);
        EXPECT_LE(seconds, ran + 1) << "a load time longer than the run itself";
    }

    // Every stop's screen came up, in order.
    std::vector<std::string> reached;
    for (const Stop& s : leg.stops)
        if (!s.reached.empty()) reached.push_back(s.reached);
    EXPECT_TRUE(HasInOrder(log, reached)) << log;

    std::vector<std::string> keys, glyphs, files, ids;
    // The whole line: a key without a text or one drawn without it.
    for (const std::string& rest : LinesAfter(log, "text key ")) keys.push_back(rest);
    for (const std::string& rest : LinesAfter(log, "font ")) {
        if (rest.find("no glyph for character") != std::string::npos) glyphs.push_back(rest);
    }
    for (const std::string& rest : LinesAfter(log, "shown name ")) ids.push_back(rest);
    for (const std::string& rest : LinesAfter(log, "***** file not found: ")) {
        const std::string name = Quoted(rest);
        if (!AllowedMissing(name)) files.push_back(name);
    }
    auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const std::string& x : std::set<std::string>(v.begin(), v.end())) s += "\n  " + x;
        return s;
    };
    EXPECT_TRUE(keys.empty()) << "text keys without a text:" << list(keys);
    EXPECT_TRUE(glyphs.empty()) << "characters without a glyph:" << list(glyphs);
    EXPECT_TRUE(files.empty()) << "files not found:" << list(files);
    EXPECT_TRUE(ids.empty()) << "internal ids drawn as names:" << list(ids);

    // What is not built yet on the way: listed, and a fault.
    std::set<std::string> notBuilt;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("not built yet") != std::string::npos)
            notBuilt.insert(line.substr(line.find_first_not_of(' ')));
    std::ofstream report(out / (leg.name + "-not-built-yet.txt"), std::ios::binary);
    std::cout << "[ tour ] " << leg.name << ": " << shots.size() << " pictures in " << out.string() << ", "
              << notBuilt.size() << " \"not built yet\" lines\n";
    for (const std::string& l : notBuilt) {
        report << l << "\n";
        std::cout << "[ tour ]   " << l << "\n";
    }
    EXPECT_TRUE(notBuilt.empty()) << "steps not built yet:" << list(std::vector<std::string>(notBuilt.begin(), notBuilt.end()));
}

INSTANTIATE_TEST_SUITE_P(Legs, ZerithTour, testing::Range<size_t>(0, Legs().size()),
                         [](const testing::TestParamInfo<size_t>& i) { return Legs()[i.param].name; });

}  // namespace
