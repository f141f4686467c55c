// A loaded battle goes on as the saved one at 640 x 480. Mission 2 is
// started as the campaign starts it ("uStartMission(1,2)": its three
// briefings, then M enters the battle); the player selects the fleet,
// switches its torpedoes off in the own ship panel's fire panel and sends
// it at the first raider. Once the fleet fires, the in-game menu saves the
// battle ("mid"); ten seconds of battle later the player switches the
// torpedoes on again, and thirty seconds after the save the battle is
// saved once more ("orig"). A second run loads "mid" from the load screen
// and plays the same: the switch ten seconds in, the save at thirty.
// Battle time goes 1/30 s a frame in both runs (the fixed step), so the
// two saves stand at the same battle clock, and they hold the same battle:
// the same kills, the same torpedoes and missiles fired, the same ships
// where the original has them.
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "savewalk.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "zerithrun.h"

// A namespace of its own: the unity build puts several walks in one file.
namespace battleresume {

using namespace zerithrun;
using namespace savewalk;

// The fire panel's torpedo switch with the whole fleet selected.
constexpr int kTorpedoX = 140, kTorpedoY = 398;

const std::vector<std::string> kEnv = {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7", "QT_QPA_PLATFORM=offscreen"};

// The whole fleet selected and its torpedo switch clicked.
std::string SwitchTorpedoes() {
    return "key a\nwait 5\n" + Click(kTorpedoX, kTorpedoY, 5);
}

// What the battle holds in a save's TSCENE block: its clock, its kills and
// losses, what the player's race fired, and per saved ship (by its id) the
// place of its local matrix.
struct Battle {
    double time = -1;
    std::vector<std::string> lost;
    std::string fired;
    std::map<std::string, std::vector<double>> places;
};

Battle Read(const std::string& save) {
    Battle b;
    b.time = BattleTime(save);
    const size_t scene = save.find("TSCENE");
    if (scene == std::string::npos) return b;
    std::istringstream in(save.substr(scene));
    std::string line, ship;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of('\t');
        if (start == std::string::npos) continue;
        const std::string t = line.substr(start);
        if (start == 2 && t.rfind("TSHIP ", 0) == 0) ship = t.substr(6);
        if (t.rfind("LostShipEntry ", 0) == 0 || t.rfind("KillCount ", 0) == 0) b.lost.push_back(t);
        if (t.rfind("FiredCounts ", 0) == 0) b.fired = t.substr(12);
        if (start == 3 && t.rfind("LocalMatrix ", 0) == 0 && !ship.empty()) {
            std::istringstream m(t.substr(12));
            std::vector<double> v;
            for (double x; m >> x;) v.push_back(x);
            if (v.size() == 16) b.places[ship] = {v[12], v[13], v[14]};
        }
    }
    return b;
}

TEST(ZerithBattleResume, ALoadedBattleGoesOnForThirtySecondsAsTheSavedOne) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    DisplaySwitchesOff(root);
    const fs::path saves = root / "save";

    // The original: up to the fight, the save, thirty seconds on.
    std::vector<Cue> cues;
    std::string script;
    auto step = [&](std::vector<std::string> lines, const std::string& then) {
        cues.push_back({fs::path(tmp.Path()) / ("cue" + std::to_string(cues.size())), std::move(lines)});
        script += "waitfile " + cues.back().file.string() + "\n" + then;
    };
    step({"briefing \"m002_refit\" plays"}, "");
    step({"world view: timeline briefing ends"}, "wait 60\nkey m\n");
    step({"battle: scene of mission 2 built", "world view: screen 3"},
         "wait 200\n" + SwitchTorpedoes() + "move 320 240\nwait 2\npress right 320 240\nwait 1\n"
                        "release right 320 240\nwait 2\n");
    // The save's menu lets the battle run for its last 20 frames; the
    // loaded battle runs from its first frame.
    step({"AI: \"shp_Rorediver\" fires IonBeam"},
         SaveFromMenu("mid", 10) + "wait 280\n" + SwitchTorpedoes() + "wait 585\n" + SaveFromMenu("orig", 10) +
             "key ctrl+q\n");
    script += "wait 100000\n";
    size_t reached = 0;
    int code = RunZerithCued(root, script, cues, {"orig.sav\""}, kEnv, {"/nolau", "/c", "uStartMission(1,2)"}, 600,
                             &reached);
    std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ASSERT_EQ(reached, cues.size()) << log;
    ExpectInOrder(log, {"battle screen: order Close to ", " ship(s) on Kesh Raider ", "game saved: \"", "mid.sav\"",
                        "game saved: \"", "orig.sav\""});
    const std::string original = SaveText(saves / "orig.sav");
    ASSERT_FALSE(original.empty());
    fs::rename(saves / "orig.sav", root.parent_path() / "orig.sav");

    // The loaded battle: the load screen's first card is "mid".
    code = RunZerithUntil(root,
                          "wait 30\n" + Click(kFirstCardX, kFirstCardY, 10) + "key enter\nwait 300\n" +
                              SwitchTorpedoes() + "wait 585\n" + SaveFromMenu("loaded", 10) + "key ctrl+q\n",
                          {"loaded.sav\""}, kEnv, {"/nolau", "/c", "loadgame"}, 600);
    log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, {"loading save \"save\\mid.sav\"", "save \"save\\mid.sav\" loaded", "game saved: \"",
                        "loaded.sav\""});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const Battle mid = Read(SaveText(saves / "mid.sav")), orig = Read(original),
                 loaded = Read(SaveText(saves / "loaded.sav"));
    ASSERT_GT(mid.time, 0);
    EXPECT_NEAR(orig.time - mid.time, 30.0, 0.2);
    EXPECT_EQ(loaded.time, orig.time) << "both saves at the same battle clock";
    // The fight went on: torpedoes were fired after the switch and a raider died.
    EXPECT_EQ(mid.fired, "0 0") << "the torpedoes were off";
    ASSERT_NE(orig.fired, "");
    EXPECT_GT(std::atoi(orig.fired.c_str()), 10) << orig.fired;
    EXPECT_GT(orig.lost.size(), mid.lost.size()) << "a kill in the thirty seconds";
    EXPECT_EQ(loaded.fired, orig.fired) << "the same torpedoes and missiles fired";
    EXPECT_EQ(loaded.lost, orig.lost) << "the same kills";
    // Every ship of the saved battle where the original has it.
    size_t compared = 0;
    for (const auto& [ship, at] : orig.places) {
        const auto other = loaded.places.find(ship);
        if (mid.places.count(ship) == 0) continue;  // made after the save: another id in each run
        ASSERT_NE(other, loaded.places.end()) << ship;
        const double d = std::hypot(at[0] - other->second[0], at[1] - other->second[1], at[2] - other->second[2]);
        EXPECT_LT(d, 1.0) << ship << " stands " << d << " units from where the original has it";
        ++compared;
    }
    EXPECT_GE(compared, 7u) << "the fleet and the raiders left";
}

}  // namespace battleresume
