// The campaign in the whole program: "uStartMission(1,1)" on the command
// line (what "New campaign" runs) starts the demo's mission 1, and the
// story's rules date the story, play and end the mission's briefing and
// enter its battle. A new player plays the demo campaign through with the
// mouse and keys alone, each mission twice: left alone, the fleet loses it;
// restarted and played with orders, the fleet wins it, and the campaign
// ends with its own movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithCampaign, TheFirstMissionIsDatedBriefedAndEntered) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // The interface modes' windows and the music as well: the game asks
    // for every file it needs, and none may be missing.
    MakeGameCopy(root, {"gui", "music"});
    DisplaySwitchesOff(root);
    const int code =
        RunZerith(root, "wait 220\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=10"}, {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // In this order: the mission starts, the rules date the story, the
    // story's tick raises the briefing, whose end event enters the battle.
    const std::vector<std::string> inOrder = {
        "start form: console",
        "########## starting episode 1",
        "########## starting mission 1/1",
        "story date: 2112.03.07.",
        "briefing \"m001\" plays; its end raises FirstContactBriefingEnded",
        "battle: scene of mission 1 built",
    };
    size_t at = 0;
    for (const std::string& piece : inOrder) {
        const size_t found = at == std::string::npos ? at : log.find(piece, at);
        EXPECT_NE(found, std::string::npos) << piece << "\n" << log;
        at = found;
    }
    // Nothing went wrong on the way: no script error, the briefing played once.
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("file not found"), std::string::npos) << log;
    const std::string once = "briefing \"m001\" plays";
    const size_t first = log.find(once);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(log.find(once, first + 1), std::string::npos) << log;
}

// Where the last screenshot of the log shows the ship: a point inside its
// rectangle that no other ship's rectangle holds, clear of the battle
// screen's panels at the sides of a 1024 x 768 window; none when there is
// no such point.
std::optional<std::pair<int, int>> PointOnShip(const std::string& log, const std::string& name) {
    const size_t shot = log.rfind("screenshot: battle time");
    if (shot == std::string::npos) return std::nullopt;
    const std::regex line("screenshot: ship \"([^\"]*)\" in (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)");
    std::array<int, 4> mine{};
    bool found = false;
    std::vector<std::array<int, 4>> others;
    const std::string tail = log.substr(shot);
    for (auto it = std::sregex_iterator(tail.begin(), tail.end(), line); it != std::sregex_iterator(); ++it) {
        const std::array<int, 4> r = {std::stoi((*it)[2]), std::stoi((*it)[3]), std::stoi((*it)[4]), std::stoi((*it)[5])};
        if ((*it)[1] == name && !found) {
            mine = r;
            found = true;
        } else {
            others.push_back(r);
        }
    }
    if (!found) return std::nullopt;
    auto inside = [](const std::array<int, 4>& r, int x, int y) { return r[0] < x && x < r[2] && r[1] < y && y < r[3]; };
    for (int y = std::max(mine[1] + 1, 120); y < std::min(mine[3], 520); y += 2)
        for (int x = std::max(mine[0] + 1, 200); x < std::min(mine[2], 820); x += 2)
            if (std::none_of(others.begin(), others.end(), [&](const auto& o) { return inside(o, x, y); }))
                return std::make_pair(x, y);
    return std::nullopt;
}

// The debriefing's screenshot, then Continue (Enter) or Restart
// (Ctrl+Backspace).
const char kShotThenContinue[] = "wait 10\nkey ctrl+h\nwait 2\nkey enter\n";
const char kShotThenRestart[] = "wait 10\nkey ctrl+h\nwait 2\nkey ctrl+backspace\n";

// The campaign played as a new player would, after "startcampaign" on the
// command line: the popup's name and Enter; the movie and mission 1's
// briefing play out. Each battle is played at the fastest speed the game
// offers (G, three times the time), each mission twice. Left alone, the
// fleet lets mission 1's Kesh scout slip away, and the raiders of mission
// 2 and the Kesh at the Sol Gate hold their ground until the clock runs
// out; the debriefing's Restart (Ctrl+Backspace) plays the mission again.
// Missions 2 and 3 open with their three briefings.
// With orders: mission 1's fleet hunts the scout down when it shows (A and
// a right click on it), then the second wave the camera shows next. Mission
// 2: F opens the fleet screen and C its configuration page, where the
// AegisScreen of the depot (found in the scout's wreck) is dragged into the
// flagship's burnt-out shield slot and accepted; Backspace goes back to the
// star map, whose third briefing button (at 364, 750) plays that briefing
// again, whose Tarsis button travels there, and M enters the mission;
// the fleet breaks the first band of raiders (once Vex is lost, the walk
// pauses, finds Vex's derelict in a picture and orders the fleet on it,
// which is refused: a lost ship takes no order, and its row has left the
// enemy list), then the second. Where a step depends on how the battle
// went, the walk reads it from the log, and the flagship can take its
// refit even when mission 1 cost it (the demo's rules rebuild it with the
// points the refit needs). Mission 3:
// M enters the battle at the Sol Gate, where the fleet jumps in through the
// gate; the fleet and the carrier's wings (S) go for the Kesh, then for
// their second band. After the last win, Continue ends the story with the
// ending movie and the main menu. Each debriefing is photographed; the log
// tells what it lists. Half a second of game time a frame (fast time
// triples it), so battle time never depends on the drawing.
TEST(ZerithCampaign, ANewPlayerLosesEachMissionLeftAloneAndWinsItWithOrders) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // 1024 x 768: the configuration page's device list and slot cards at
    // the places below (the AegisScreen row at y 609..628 under the
    // shields, the third slot's card at 741..985 x 453..503, Accept at
    // (845, 727)); Tarsis's travel button at (548, 16).
    MakeGameCopy(root, {"gui", "music"}, 1024, 768);
    DisplaySwitchesOff(root);
    // The story's ending movie.
    fs::copy_file(fs::path(QUARN_GAME_DIR) / "quarn_09.dat", root / "quarn_09.dat");
    std::vector<Cue> cues;
    std::string script = "wait 12\ntext demo1\nwait 2\nkey enter\n";
    // Each step: the script waits for the log's lines, then acts.
    auto step = [&](std::vector<std::string> lines, const std::string& then) {
        cues.push_back({fs::path(tmp.Path()) / ("cue" + std::to_string(cues.size())), std::move(lines)});
        script += "waitfile " + cues.back().file.string() + "\n" + then;
    };
    // A step whose commands are made of what the log shows by then, and
    // whose lines may stand anywhere after `since`.
    auto stepOnLog = [&](std::vector<std::string> lines, std::string since,
                         std::function<std::string(const std::string&)> then) {
        cues.push_back({fs::path(tmp.Path()) / ("cue" + std::to_string(cues.size())), std::move(lines),
                        std::move(since), std::move(then)});
        script += "runfile " + cues.back().file.string() + "\n";
    };
    auto battle = [&](int mission) {
        return std::vector<std::string>{"battle: scene of mission " + std::to_string(mission) + " built",
                                        "world view: screen 3"};
    };
    const std::string briefed = "world view: timeline briefing ends";
    // Missions 2 and 3 open with three briefings in a row; the script acts
    // once the third has ended.
    auto briefings = [&](int mission, const std::string& then) {
        step({"briefing \"m00" + std::to_string(mission) + (mission == 2 ? "_refit" : "_wings") + "\" plays"}, "");
        step({briefed}, then);
    };
    // Mission 1, left alone, then with orders.
    step(battle(1), "wait 2\nkey g\n");
    step({"debriefing: mission 1 failed"}, kShotThenRestart);
    step(battle(1), "");
    step({"battle: \"Kesh Scout\" appears"}, "wait 8\nkey ctrl+h\n" + OrderAllOnTheMiddle() + "key g\n");
    step({"mission 1: objective 1 state 1"}, "wait 6\n" + OrderAllOnTheMiddle() + "key ctrl+h\n");
    step({"debriefing: mission 1 succeeded"}, kShotThenContinue);
    // Mission 2, left alone, then refitted, at Tarsis, with orders.
    briefings(2, "wait 4\nkey m\n");
    step(battle(2), "wait 2\nkey g\n");
    step({"debriefing: mission 2 failed"}, kShotThenRestart);
    briefings(2, "wait 4\nkey f\nwait 30\nkey c\nwait 10\nmove 530 618\nwait 2\npress left 530 618\nwait 2\n"
                 "move 545 618\nwait 2\nmove 700 560\nwait 2\nmove 900 480\nwait 2\nrelease left 900 480\nwait 10\n"
                 "key ctrl+h\nwait 2\n" +
                     Click(845, 727, 10) + "key backspace\nwait 30\n" + Click(364, 750));
    // Back on the star map, its third briefing button plays the refit's
    // briefing again.
    step({"star map: briefing 2", "briefing \"m002_refit\" plays"}, "");
    step({briefed}, "wait 4\n" + Click(548, 16, 60) + "key m\n");
    // The fleet closes on Vex at the battle's own pace; once Vex is lost,
    // the battle is paused, photographed, and an order is given on Vex's
    // derelict where the picture shows it: it is refused, and Vex's row
    // has left the enemy list. Then fast time.
    step(battle(2), "wait 8\n" + OrderAllOnTheMiddle());
    step({"AI: race 2 loses \"Kesh Raider Vex\""}, "key pause\nwait 2\nkey ctrl+h\n");
    bool vexShown = false;
    stepOnLog({"battle: paused", "screenshot \""}, "", [&](const std::string& log) {
        const auto at = PointOnShip(log, "Kesh Raider Vex");
        vexShown = at.has_value();
        std::string order;
        if (at) {
            const std::string p = std::to_string(at->first) + " " + std::to_string(at->second);
            order = "key a\nwait 2\nmove " + p + "\nwait 3\npress right " + p + "\nwait 1\nrelease right " + p + "\nwait 2\n";
        }
        return order + "key pause\nwait 2\nkey g\n";
    });
    // The first band's other raider may have been lost before or after.
    stepOnLog({"AI: race 2 loses \"Kesh Raider Sarn\""}, "battle: scene of mission 2 built", [](const std::string&) {
        return "wait 5\n" + OrderAllOnTheMiddle() + "key ctrl+h\n";
    });
    step({"debriefing: mission 2 succeeded"}, kShotThenContinue);
    // Mission 3, left alone, then with the fleet and the carrier's wings.
    briefings(3, "wait 4\nkey m\n");
    step(battle(3), "wait 2\nkey g\n");
    step({"debriefing: mission 3 failed"}, kShotThenRestart);
    briefings(3, "wait 4\nkey m\n");
    step(battle(3), "wait 8\n" + OrderAllOnTheMiddle() +
                        "key s\nwait 2\npress right 512 384\nwait 1\nrelease right 512 384\nwait 2\nkey g\n");
    step({"battle: 2 ships jump in through fleet entry 2"}, "wait 9\n" + OrderAllOnTheMiddle() + "key ctrl+h\n");
    step({"debriefing: mission 3 succeeded"}, kShotThenContinue);
    // The ending: a look at the movie halfway through.
    step({"video \"09\" plays from"}, "wait 12\nkey ctrl+h\n");
    script += "wait 100000\n";
    size_t reached = 0;
    const int code = RunZerithCued(root, script, cues, {"world view: screen 7"},
                                   {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                                   {"/nolau", "/c", "startcampaign"}, 1800, &reached);
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ASSERT_EQ(reached, cues.size()) << "the walk stopped before step " << reached << "\n" << log;
    EXPECT_TRUE(vexShown) << "the picture after Vex's loss shows no point of Vex's derelict";
    ExpectInOrder(log, {
                           "campaign \"demo1\" created",
                           "########## starting mission 1/1",
                           "mission 1: objective 1 state 2",
                           "battle: winner 2",
                           "debriefing: mission 1 failed",
                           "debriefing: restart the mission",
                           "battle: scene of mission 1 built",
                           "battle screen: order Close to ",
                           " on Kesh Scout",
                           "AI: race 2 loses \"Kesh Scout\"",
                           "battle screen: order Close to ",
                           " on Kesh Raider ",
                           "battle: winner 1",
                           "debriefing: mission 1 succeeded",
                           "debriefing: continue with mission 2 of episode 1",
                           "########## starting mission 1/2",
                           "briefing \"m002\" plays",
                           "briefing \"m002_raiders\" plays",
                           "briefing \"m002_refit\" plays",
                           "battle: scene of mission 2 built",
                           "mission 2: objective 2 state 2",
                           "debriefing: mission 2 failed",
                           "debriefing: restart the mission",
                           "loading save \"save\\demo1\\__auto_12.sav\"",
                           "refit: \"AegisScreen\" installed in slot 3",
                           "accepted",
                           "star map: briefing 2",
                           "briefing \"m002_refit\" plays",
                           "star map: travel to \"Tarsis\"",
                           "star map: entering the mission (\"MissionEnter\")",
                           "battle: scene of mission 2 built",
                           " on Kesh Raider Vex",
                           "battle screen: order Close on \"Kesh Raider Vex\" refused: the ship is gone",
                           " on Kesh Raider Dax",
                           "mission 2: objective 2 state 1",
                           "debriefing: mission 2 succeeded",
                           "debriefing: continue with mission 3 of episode 1",
                           "########## starting mission 1/3",
                           "briefing \"m003\" plays",
                           "briefing \"m003_kesh\" plays",
                           "briefing \"m003_wings\" plays",
                           "battle: scene of mission 3 built",
                           "mission 3: objective 2 state 2",
                           "debriefing: mission 3 failed",
                           "debriefing: restart the mission",
                           "battle: scene of mission 3 built",
                           "ships jump in through fleet entry 1",
                           " on Kesh Gatebreaker",
                           "battle screen: order Squad_Attack to ",
                           " on Kesh Gaterunner",
                           "mission 3: objective 2 state 1",
                           "debriefing: mission 3 succeeded",
                           "debriefing: continue, end of the story",
                           "video \"09\" plays from",
                           "world view: screen 7",
                       });
    // The lost raider's row left the enemy list before the order on it
    // was refused, and that order was given to nobody.
    const size_t refused = log.find("battle screen: order Close on \"Kesh Raider Vex\" refused: the ship is gone");
    const size_t begin = refused == std::string::npos ? refused : log.rfind("battle: scene of mission 2 built", refused);
    EXPECT_NE(begin, std::string::npos) << "no refused order in mission 2's battle";
    if (begin != std::string::npos) {
        const std::string before = log.substr(begin, refused - begin);
        EXPECT_NE(before.find("AI: race 2 loses \"Kesh Raider Vex\""), std::string::npos) << before;
        EXPECT_NE(before.find("enemy ship list: row of \"Kesh Raider Vex\" removed"), std::string::npos) << before;
        const size_t next = log.find("battle screen: order ", refused + 1);
        EXPECT_NE(next, std::string::npos);
        if (next != std::string::npos)
            EXPECT_EQ(log.substr(next, log.find('\n', next) - next).find("Kesh Raider Vex"), std::string::npos)
                << "no later order on the lost raider";
    }
    // Every win lists its primary objectives (the way there and the battle's
    // aim in each mission) achieved and no objective failed or open, and
    // every lost ship a debriefing lists has its name.
    for (int mission = 1; mission <= 3; ++mission) {
        const std::string won = "debriefing: mission " + std::to_string(mission) + " succeeded";
        const size_t end = log.find(won);
        ASSERT_NE(end, std::string::npos) << won;
        const size_t begin = log.rfind("world view: screen 4", end);
        ASSERT_NE(begin, std::string::npos);
        const std::string page = log.substr(begin, end - begin);
        for (const char* primary : {"debriefing: primary objective 1 achieved", "debriefing: primary objective 2 achieved"})
            EXPECT_NE(page.find(primary), std::string::npos) << primary << "\n" << page;
        for (const char* wrong : {"objective 1 failed", "objective 1 open", "objective 2 failed", "objective 2 open",
                                  "objective 3 failed", "objective 3 open"})
            EXPECT_EQ(page.find(wrong), std::string::npos) << wrong << "\n" << page;
    }
    // Each mission's second try, after the debriefing's Restart, starts with
    // the fleet the first try had: the ships the scene builds for the battle.
    for (int mission = 1; mission <= 3; ++mission) {
        const std::string built = "battle: scene of mission " + std::to_string(mission) + " built";
        std::vector<std::string> fleets;
        for (size_t at = log.find(built); at != std::string::npos; at = log.find(built, at + 1)) {
            const size_t scene = log.rfind("initializing TScene", at);
            ASSERT_NE(scene, std::string::npos) << built;
            std::string ships;
            const std::string line = "\n        initializing TShip shp_";
            for (size_t l = log.find(line, scene); l != std::string::npos && l < at; l = log.find(line, l + 1))
                ships += log.substr(l + line.size(), log.find('\n', l + 1) - l - line.size()) + " ";
            fleets.push_back(ships);
        }
        ASSERT_EQ(fleets.size(), 2u) << built;
        EXPECT_EQ(fleets[0], fleets[1]) << built;
        EXPECT_FALSE(fleets[0].empty()) << built;
        // The wreck in the fleet is no fighting ship.
        EXPECT_EQ(fleets[0].find("LostHope"), std::string::npos) << built << ": " << fleets[0];
    }
    EXPECT_EQ(log.find("ship \"\" lost"), std::string::npos) << log;
    EXPECT_EQ(log.find("no free unit slot"), std::string::npos) << log;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("file not found"), std::string::npos) << log;
    // The pictures: six debriefings, the refit, four battles and the
    // ending. Each won debriefing shows its outcome in the success's green
    // at the top right and its objectives' texts in green, none in the
    // failure's red, in the left pane; each lost one its outcome in red.
    const std::vector<std::string> shots = LoggedScreenshots(log);
    ASSERT_EQ(shots.size(), 13u);
    const std::vector<std::pair<size_t, bool>> debriefings = {{0, false}, {3, true}, {4, false},
                                                              {8, true},  {9, false}, {11, true}};
    for (const auto& [i, won] : debriefings) {
        const std::string& bmp = shots[i];
        const int green = CountNearColour(bmp, 600, 40, 990, 90, 0x3a, 0x86, 0x23, 40);
        const int red = CountNearColour(bmp, 600, 40, 990, 90, 0xc8, 0x03, 0x03, 40);
        EXPECT_GT(won ? green : red, 20) << "debriefing picture " << i;
        if (!won) continue;
        EXPECT_GT(CountNearColour(bmp, 60, 100, 540, 400, 0x00, 0xff, 0x00, 40), 100) << "debriefing picture " << i;
        EXPECT_LT(CountNearColour(bmp, 60, 100, 540, 400, 0xff, 0x00, 0x00, 40), 10) << "debriefing picture " << i;
    }
}

// The story's end as a player meets it at an ordinary frame rate: the last
// mission won (here its clock, cut to three seconds, ends it as a win), its
// debriefing's Continue, the star map fading to black and the ending movie.
// Every frame from Continue on is photographed.
TEST(ZerithCampaign, TheLastMissionWonFadesIntoTheEndingMoviesFirstPicture) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui", "music"}, 1024, 768);
    DisplaySwitchesOff(root);
    fs::copy_file(fs::path(QUARN_GAME_DIR) / "quarn_09.dat", root / "quarn_09.dat");
    const fs::path mission = root / "universe" / "missions" / "m003.mission";
    SetOption(mission, "startCountdown(240, GateTimeUp)", "startCountdown(3, GateTimeUp)");
    SetOption(mission, "Action 'M:Won := 2; MissionObjective(2, 2); setWinner(2); quitMission(); uQuitMission(0)'",
              "Action 'M:Won := 1; MissionObjective(2, 1); setWinner(1); quitMission(); uQuitMission(1)'");
    std::vector<Cue> cues;
    std::string script;
    auto step = [&](std::vector<std::string> lines, const std::string& then) {
        cues.push_back({fs::path(tmp.Path()) / ("cue" + std::to_string(cues.size())), std::move(lines)});
        script += "waitfile " + cues.back().file.string() + "\n" + then;
    };
    for (const char* briefing : {"m003", "m003_kesh", "m003_wings"})
        step({std::string("world view: timeline briefing \"") + briefing + "\" starts"}, "wait 3\nkey esc\n");
    step({"world view: world state 9"}, "wait 45\nkey m\n");
    step({"debriefing: mission 3 succeeded"}, "wait 10\nkey enter\n");
    for (int i = 0; i < 90; ++i) script += "key ctrl+h\nwait 1\n";
    script += "wait 100000\n";
    size_t reached = 0;
    std::vector<std::string> done = {"video \"09\" plays from"};
    done.insert(done.end(), 90, "screenshot \"");
    const int code = RunZerithCued(root, script, cues, done,
                                   {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"},
                                   {"/nolau", "/c", "uStartMission(1,3)"}, 900, &reached);
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ASSERT_EQ(reached, cues.size()) << "the walk stopped before step " << reached << "\n" << log;
    ExpectInOrder(log, {"debriefing: continue, end of the story", "video \"09\" plays from", "world view: screen 19",
                        "screenshot \""});
    const std::vector<std::string> shots = LoggedScreenshots(log);
    ASSERT_EQ(shots.size(), 90u);
    // The mean light of a band of rows (red, green and blue, every fourth
    // pixel).
    auto light = [](const std::string& bmp, int y0, int y1, int channel) {
        double sum = 0;
        int n = 0;
        for (int y = y0; y < y1; y += 4)
            for (int x = 0; x < 1024; x += 4, ++n) {
                const int64_t p = BmpPixel(bmp, x, y);
                sum += channel < 0 ? double((p >> 16 & 255) + (p >> 8 & 255) + (p & 255)) : double(p >> channel & 255);
            }
        return n ? sum / n : 0.0;
    };
    // The movie, 640 x 360 in the 1024 x 768 window, fills rows 96 to 671
    // between black bars; its first picture is deep blue space.
    auto isMovie = [&](const std::string& bmp) {
        return light(bmp, 0, 90, -1) < 1 && light(bmp, 680, 768, -1) < 1 && light(bmp, 100, 670, 0) > 15 &&
               light(bmp, 100, 670, 0) > light(bmp, 100, 670, 16) + 10;
    };
    size_t first = 0;
    while (first < shots.size() && !isMovie(shots[first])) ++first;
    ASSERT_LT(first, shots.size()) << "no picture of the movie";
    EXPECT_GT(first, 30u) << "the star map fades out for two seconds first";
    // Until then the star map the story ended on fades evenly to black, a
    // sixtieth of its light a frame: no picture loses a tenth of it or
    // gains light, none turns into another picture on the way.
    const double start = light(shots[0], 0, 768, -1);
    EXPECT_GT(start, 10) << "the star map's first picture of the fade";
    for (size_t i = 0; i + 1 < first; ++i) {
        const double before = light(shots[i], 0, 768, -1), after = light(shots[i + 1], 0, 768, -1);
        EXPECT_GT(after, before - start / 10) << "picture " << i + 1 << " of the fade";
        EXPECT_LT(after, before + start / 50) << "picture " << i + 1 << " of the fade";
    }
    // The movie goes on from its first picture.
    for (size_t i = first; i < shots.size(); ++i) EXPECT_TRUE(isMovie(shots[i])) << "picture " << i;
}

}  // namespace
