// Battles that never freeze, with the display options a player gets (the
// full-screen glow, anisotropic filtering where the driver offers it,
// every effect) on the software GL driver, which is asked for no
// anisotropic filtering (its device line in the log says so). No frame
// of the program takes a second or more: the game logs each slow frame
// and, as a battle and the program end, the longest. Mission 2 from the
// campaign's automatic save before it, played to its end; a saved battle
// whose camera sits in a ship under fire, loaded; and two programs of a
// duel firing ion beams by their cameras to a kill. Their pictures show
// the ships and no beam covering them in white.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "mpwalk.h"
#include "savewalk.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace freezewalk {

using namespace zerithrun;

// The game's last frame summary: "frames: N, the longest L ms (frame F), S
// of them 1 s or longer".
struct FrameSummary {
    int frames = -1, longest = -1, slow = -1;
};
inline FrameSummary LastFrameSummary(const std::string& log, const std::string& of) {
    const std::regex line("frames" + of + ": ([0-9]+), the longest ([0-9]+) ms \\(frame [0-9]+\\), ([0-9]+) of them");
    FrameSummary s;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        s = {std::stoi((*it)[1].str()), std::stoi((*it)[2].str()), std::stoi((*it)[3].str())};
    return s;
}

// The device line of the log names the filtering the driver was asked for:
// none anisotropic on a software rasterizer, else at most 8x.
inline void ExpectFilteringAsOffered(const std::string& log) {
    const std::vector<std::string> device = MatchedTexts(log, "device: (\"[^\"]*\", [^\r\n]+)");
    ASSERT_FALSE(device.empty()) << log;
    const bool software = std::regex_search(device.back(), std::regex("llvmpipe|softpipe|swrast|Software Rasterizer",
                                                                      std::regex::icase));
    if (software) {
        EXPECT_NE(device.back().find("trilinear filtering, no anisotropic filtering (a software rasterizer)"),
                  std::string::npos)
            << device.back();
    } else {
        const std::vector<int> degree = MatchedNumbers(device.back(), "anisotropic up to ([0-9]+)x");
        if (!degree.empty()) EXPECT_LE(degree.back(), 8) << device.back();
    }
}

// Each picture's looked-at ship, where the log gives its rectangle, is
// drawn (lit pixels in it), and no picture is a fifth or more near-white
// (every channel 200 or more), as a beam fired across the camera once
// drew it.
inline void ExpectShipsDrawnAndNoWhiteWedge(const std::vector<std::string>& shots,
                                            const std::vector<std::string>& rectangles, int width, int height,
                                            bool shipShown = true) {
    for (size_t i = 0; i < shots.size(); ++i) {
        SCOPED_TRACE("picture " + std::to_string(i + 1));
        const int white = CountPixels(shots[i], 0, 0, width, height,
                                      [](int r, int g, int b) { return r >= 200 && g >= 200 && b >= 200; });
        EXPECT_LT(white, width * height / 5);
    }
    int drawn = 0;
    for (const std::string& rect : rectangles) {
        int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        std::istringstream(rect) >> x0 >> y0 >> x1 >> y1;
        for (const std::string& shot : shots)
            if (CountPixels(shot, std::max(x0, 0), std::max(y0, 0), std::min(x1, width), std::min(y1, height),
                            [](int r, int g, int b) { return r + g + b > 90; }) > 50)
                ++drawn;
    }
    if (shipShown) EXPECT_GT(drawn, 0) << "a looked-at ship shows in a picture";
}

// Mission 1 of a new campaign won as a new player wins it (the campaign
// walk's way: the popup's name, the movie and the briefing; once the Kesh
// scout shows, every ship sent at it in fast time, then at the second wave
// the camera shows next); its debriefing, as it opens, takes the
// automatic save before mission 2, and its Continue ends the walk. Each
// step waits for the log's lines that call for it, in a 1024 x 768 window.
inline bool PlayMissionOne(const fs::path& root, const fs::path& cueDir) {
    std::vector<Cue> cues;
    std::string script = "wait 12\ntext demo1\nwait 2\nkey enter\n";
    auto step = [&](std::vector<std::string> lines, const std::string& then) {
        cues.push_back({cueDir / ("cue" + std::to_string(cues.size())), std::move(lines)});
        script += "waitfile " + cues.back().file.string() + "\n" + then;
    };
    step({"battle: \"Kesh Scout\" appears"}, "wait 8\n" + OrderAllOnTheMiddle() + "key g\n");
    step({"mission 1: objective 1 state 1"}, "wait 6\n" + OrderAllOnTheMiddle());
    step({"game saved: \"", "__auto_12.sav\"", "debriefing: mission 1 succeeded"}, "wait 10\nkey enter\n");
    script += "wait 100000\n";
    size_t reached = 0;
    const int code = RunZerithCued(root, script, cues, {"debriefing: continue with mission 2 of episode 1"},
                                   {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                                   {"/nolau", "/c", "startcampaign"}, 600, &reached);
    EXPECT_EQ(reached, cues.size()) << "mission 1 stopped before step " << reached;
    return code == 0 && reached == cues.size();
}

}  // namespace freezewalk

namespace {

using namespace zerithrun;
using namespace freezewalk;

TEST(ZerithFreeze, MissionTwoFromItsAutomaticSavePlaysToItsEndWithNoFrameOfASecond) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // 1024 x 768: Tarsis's travel button on the star map at (548, 16).
    MakeGameCopy(root, {"gui", "music"}, 1024, 768);
    const std::string display = Slurp(root / "options" / "Display.ini");
    // Getting there (the campaign walk's way, its display switches off):
    // mission 1 won, its automatic save taken. Then the options a player
    // has from the start (the demo's Display.ini) again.
    DisplaySwitchesOff(root);
    ASSERT_TRUE(PlayMissionOne(root, tmp.Path())) << Slurp(root.parent_path() / "scene_stderr.txt") << "\n"
                                                   << Slurp(root / "log" / "zerith.log");
    std::ofstream(root / "options" / "Display.ini", std::ios::binary) << display;
    ASSERT_TRUE(fs::is_regular_file(root / "save" / "demo1" / "__auto_12.sav"))
        << Slurp(root / "log" / "zerith.log");

    // A fresh start: the load screen, the automatic save's card and Enter;
    // mission 2's three briefings play over the star map; then the travel to
    // Tarsis, M enters the mission, every ship is sent at the raiders, and
    // the battle is played out. Each step waits for the one before it in the
    // log; pictures while the battle runs.
    const fs::path dir = tmp.Path(), logPath = root / "log" / "zerith.log";
    auto next = [&](const char* name) { return "waitfile " + (dir / name).string() + "\n"; };
    const std::string script = next("load") + Click(300, 117, 3) + "wait 5\nkey enter\n" + next("starmap") +
                               "wait 4\n" + Click(548, 16, 3) + next("tarsis") + "wait 40\nkey m\n" + next("battle") +
                               "wait 5\nkey ctrl+h\n" + OrderAllOnTheMiddle() + "wait 3\nkey ctrl+h\nwait 6\nkey ctrl+h\n" +
                               "wait 6\nkey ctrl+h\nwait 1000000\n";
    fs::remove(logPath);
    const pid_t game = SpawnZerith(root, script, {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                                   {"/nolau", "/c", "loadgame"});
    ASSERT_GT(game, 0);
    const struct {
        const char* file;
        std::vector<std::string> after;
    } steps[] = {
        {"load", {"world view: screen 21"}},
        {"starmap",
         {"save \"save\\demo1\\__auto_12.sav\" loaded", "briefing \"m002_refit\" plays",
          "world view: world state 9 (the briefing ended)"}},
        {"tarsis", {"star map: travel to \"Tarsis\"", "world view: world state 9"}},
        {"battle", {"battle: scene of mission 2 built", "world view: screen 3"}},
    };
    bool reached = true;
    for (const auto& step : steps) {
        reached = reached && AwaitLog(logPath, step.after, game, 300);
        if (reached) std::ofstream(dir / step.file) << step.file;
    }
    const bool ended = reached && AwaitLog(logPath, {"battle: scene of mission 2 built", "battle: winner"}, game, 600);
    StopChild(game);
    const std::string log = Slurp(logPath);
    ASSERT_TRUE(ended) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ExpectFilteringAsOffered(log);

    // No frame of a second or more, in the battle or before it; the game
    // logs the longest as the battle and the program end.
    const FrameSummary battle = LastFrameSummary(log, " of the battle"), all = LastFrameSummary(log, "");
    RecordProperty("longest_battle_frame_ms", battle.longest);
    RecordProperty("longest_frame_ms", all.longest);
    EXPECT_GT(battle.frames, 10) << log;
    EXPECT_EQ(battle.slow, 0) << log;
    EXPECT_LT(battle.longest, 1000) << log;
    EXPECT_EQ(all.slow, 0) << log;
    EXPECT_EQ(log.find("slow frame"), std::string::npos) << log;

    // The battle's pictures: the ship the camera looks at is drawn, and no
    // beam covers the picture in white.
    const std::vector<std::string> shots = LoggedScreenshots(log);
    const std::vector<std::string> lookedAt = MatchedTexts(log, "screenshot: looked-at ship \"[^\"]+\" at [0-9]+ [0-9]+, "
                                                                "radius [0-9]+, in ([0-9]+ [0-9]+ [0-9]+ [0-9]+)");
    ASSERT_GE(shots.size(), 3u) << log;
    ExpectShipsDrawnAndNoWhiteWedge(shots, lookedAt, 1024, 768);
}

// A saved battle whose camera sits at the middle of a ship under fire:
// in mission 1 (its display options as a player has them, its truce
// lifted so that the fleet and the patrol beside it fight at once) the
// enemy list's first row, double-clicked, turns the camera to the Kesh
// patrol the escorts fire at, the wheel takes it into the patrol's hull,
// and the battle is saved. Loaded from a fresh start, the beams end at the camera's
// place, the hull's damage marks stand around it, and the battle draws on
// with no frame of a second or more.
TEST(ZerithFreeze, ASavedBattleWithItsCameraInAShipUnderFireLoadsAndDraws) {
    using namespace savewalk;
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    LiftMissionOneTruce(root);
    const fs::path dir = tmp.Path(), logPath = root / "log" / "zerith.log";
    const std::string into = "move 320 300\nwait 3\nwheel 100\nwait 10\nwheel 100\nwait 20\n";
    const std::string script = "waitfile " + (dir / "fire").string() + "\n" +
                               mpwalk::DoubleClick(mpwalk::kEnemyRowX, mpwalk::kEnemyRowY, 30) + into +
                               "key ctrl+h\nwait 3\n" + SaveFromMenu("camera", 10) + "wait 1000000\n";
    const std::vector<std::string> env{"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7", "QT_QPA_PLATFORM=offscreen"};
    pid_t game = SpawnZerith(root, script, env, {"/nolau", "/c", "mission 1"});
    ASSERT_GT(game, 0);
    if (AwaitLog(logPath, {"fires IonBeam at \"Kesh Patrol"}, game, 180)) std::ofstream(dir / "fire") << "fire";
    const bool saved = AwaitLog(logPath, {"fires IonBeam", "screenshot \"", "game saved: \"", "camera.sav\""}, game, 180);
    StopChild(game);
    std::string log = Slurp(logPath);
    ASSERT_TRUE(saved) << log;
    const std::vector<std::string> before = LoggedScreenshots(log);

    // A fresh start: the load screen's card and Enter; two seconds of the
    // battle, a picture, and its frames.
    game = SpawnZerith(root, "wait 30\n" + Click(kFirstCardX, kFirstCardY, 3) + "wait 10\nkey enter\nwait 60\n" +
                                 "key ctrl+h\nwait 3\nkey ctrl+q\n",
                       env, {"/nolau", "/c", "loadgame"});
    ASSERT_GT(game, 0);
    const bool drawn = AwaitLog(logPath, {"save \"save\\camera.sav\" loaded", "screenshot \""}, game, 240);
    StopChild(game);
    log = Slurp(logPath);
    ASSERT_TRUE(drawn) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ExpectFilteringAsOffered(log);
    const FrameSummary all = LastFrameSummary(log, "");
    RecordProperty("longest_frame_ms", all.longest);
    EXPECT_GT(all.frames, 60) << log;
    EXPECT_EQ(all.slow, 0) << log;
    EXPECT_EQ(log.find("slow frame"), std::string::npos) << log;
    std::vector<std::string> shots = before;
    for (const std::string& shot : LoggedScreenshots(log)) shots.push_back(shot);
    ExpectShipsDrawnAndNoWhiteWedge(shots, {}, 640, 480, false);
}

// Two programs of "Duel over Mars", with the display options a player
// gets: the host's three patrol corvettes and the client's frigate fire
// their ion beams at each other until the first kill. Each camera looks at
// its own ship from close by, zoomed in with the wheel until it sits by
// the hull (the frigate's beams start beside the client's camera, the
// corvettes' end on the frigate there, its damage marks at arm's length).
// Neither program has a frame of a second or more, and their pictures are
// not covered by the beams.
TEST(ZerithMPFreeze, IonBeamsFiredByTheCameraToAKillWithNoFrameOfASecond) {
    using namespace mpwalk;
    quarn::test::TempDir tmp;
    DuelCopies copies;
    copies.Make(tmp.Path(), false);
    if (HasFatalFailure()) return;
    const fs::path &host = copies.host, &client = copies.client, dir = tmp.Path();
    const fs::path hostLogPath = host / "log" / "zerith.log", clientLogPath = client / "log" / "zerith.log";
    // Once in the battle: the camera zoomed in twice, a picture after each
    // and more while the ships fight.
    const std::string closeBy = "wait 30\nkey ctrl+h\nmove 320 300\nwait 3\nwheel 60\nwait 10\nkey ctrl+h\n"
                                "wheel 60\nwait 10\nkey ctrl+h\n"
                                "wait 30\nkey ctrl+h\nwait 30\nkey ctrl+h\nwait 1000000\n";
    const std::string hostScript =
        HostStartsBuysThreeAndJumpsIn() + "waitfile " + (dir / "hostin").string() + "\n" + closeBy;
    const pid_t server = SpawnZerith(host, hostScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                     {"/nolau", "/c", "mpstate", "1", "mpserver"});
    ASSERT_NE(server, 0);
    const bool hostIn = AwaitLog(hostLogPath, {"lobby: host", "request 2018 of player"}, server, 150);
    if (hostIn) std::ofstream(dir / "ready") << "ready";
    // The client: a frigate sent at the enemy list's first ship.
    const std::string buy = DoubleClick(kShipTypeX, kShipTypeY, 60);
    const std::string clientScript = "waitfile " + (dir / "ready").string() + "\nwait 30\n" +
                                     DoubleClick(kRowX, kRowY, 250) + Click(kTeamX, kTeamBY, 30) + buy +
                                     Click(kJumpInX, kJumpInY) + "waitfile " + (dir / "order").string() +
                                     "\nwait 60\nkey a\nwait 5\n" + RightClick(kEnemyRowX, kEnemyRowY) + closeBy;
    const pid_t player = hostIn ? SpawnZerith(client, clientScript, {copies.net, "QUARN_FIXED_STEP=30"},
                                              {"/nolau", "/c", "mpstate", "1", "mpclient"})
                                : 0;
    const bool fighting =
        hostIn && player &&
        AwaitLog(clientLogPath, {"lobby: client", "battle screen: the camera looks at the own ship", "enemy ship list: row of"},
                 player, 150);
    if (fighting) std::ofstream(dir / "order") << "order";
    const bool hostFighting = fighting && AwaitLog(hostLogPath, {"battle screen: the camera looks at the own ship"}, server, 60);
    if (hostFighting) std::ofstream(dir / "hostin") << "hostin";
    // The first kill, of either side (the corvettes, left without orders,
    // fire back), and the pictures after it.
    const bool killed = hostFighting && AwaitLog(hostLogPath, {"multiplayer state: team", " kills 1 gain"}, server, 600);
    const bool pictures = killed && AwaitLog(clientLogPath, {"screenshot \"", "screenshot \"", "screenshot \"",
                                                             "screenshot \"", "screenshot \""}, player, 120);
    StopChild(player);
    StopChild(server);
    const std::string log = Slurp(clientLogPath), hostLog = Slurp(hostLogPath);
    const std::string both = log + "\n---- host\n" + hostLog;
    ASSERT_TRUE(hostIn) << hostLog;
    ASSERT_TRUE(fighting) << both;
    ASSERT_TRUE(killed) << both;
    EXPECT_TRUE(pictures) << log;
    // Beams were fired by both sides.
    EXPECT_NE(hostLog.find("fires IonBeam"), std::string::npos) << hostLog;
    for (const std::string* l : {&hostLog, &log}) {
        SCOPED_TRACE(l == &hostLog ? "host" : "client");
        EXPECT_EQ(l->find("ERROR"), std::string::npos) << *l;
        ExpectFilteringAsOffered(*l);
        const FrameSummary battle = LastFrameSummary(*l, " of the battle"), all = LastFrameSummary(*l, "");
        RecordProperty(l == &hostLog ? "host_longest_frame_ms" : "client_longest_frame_ms", all.longest);
        EXPECT_GT(battle.frames, 30) << *l;
        EXPECT_EQ(battle.slow, 0) << *l;
        EXPECT_LT(battle.longest, 1000) << *l;
        EXPECT_EQ(all.slow, 0) << *l;
        EXPECT_EQ(l->find("slow frame"), std::string::npos) << *l;
        const std::vector<std::string> shots = LoggedScreenshots(*l);
        EXPECT_GE(shots.size(), 5u);
        const std::vector<std::string> ownShip = MatchedTexts(
            *l, "screenshot: looked-at ship \"[^\"]+\" at [0-9]+ [0-9]+, radius [0-9]+, in ([0-9]+ [0-9]+ [0-9]+ [0-9]+)");
        ExpectShipsDrawnAndNoWhiteWedge(shots, ownShip, 640, 480);
    }
}

}  // namespace
