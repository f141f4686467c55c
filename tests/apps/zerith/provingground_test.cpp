// The proving ground (mission 90) played as a player would: a double click
// on the row of the carrier's wing, sent against the depot's core, puts the
// camera behind the wing's first craft, and it stays within 4.5 craft radii
// of it for two seconds; the battle then goes on to its end: the gate
// locked by the carrier's scans, the hive's gun on the carrier, the ram's
// run into the core, the core's fleets handed to Ceres, the fleet leaving
// with the camera drawing back, and the carrier's squadrons settled into
// its room.
#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The first squadron row the own ship list logged for the ship (left, top,
// right, bottom); false when none was.
bool SquadronRow(const std::string& log, const std::string& ship, int r[4]) {
    const std::string key = "own ship list: squadron of \"" + ship + "\" at ";
    const size_t at = log.find(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4;
}

TEST(ZerithProvingGround, TheCameraFollowsAWingAndTheBattleEndsWithItsShipOperations) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // A window in which the own ship list shows the wing's row: Ceres's own
    // ships (the anchorage's citadel and pickets) share the list with the
    // carrier's, and a smaller window's list scrolls the row out of sight.
    MakeGameCopy(root, {}, 640, 480);
    DisplaySwitchesOff(root);
    // Frames of a fifteenth of a second: the whole battle in as few frames
    // as its moves allow.
    const std::vector<std::string> env = {"QUARN_FIXED_STEP=15", "QUARN_RANDOM_SEED=7"};
    const std::vector<std::string> args = {"/c", "mission 90"};
    // A first run finds the wing's row where the list shows it (the same on
    // every run with a fixed step and seed).
    ASSERT_EQ(RunZerithUntil(root, "wait 600\nclose\n", {"own ship list: squadron of \"Carrier Resolve\""}, env, args),
              0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string first = Slurp(root / "log" / "zerith.log");
    int r[4];
    ASSERT_TRUE(SquadronRow(first, "Carrier Resolve", r)) << first;
    const std::string at = std::to_string((r[0] + r[2]) / 2) + " " + std::to_string((r[1] + r[3]) / 2);

    // The double click, once the wing is out (six seconds in, before the
    // ram's run takes the camera), follows it; the battle runs to its end.
    const std::string script = "wait 90\nmove " + at + "\nwait 2\nclick left " + at + " double\nwait 1500\nclose\n";
    const std::vector<std::string> done = {"squadrons of \"Carrier Resolve\""};
    // The whole battle in software rendering: more than the usual three
    // minutes when the machine is busy.
    const int code = RunZerithUntil(root, script, done, env, args, 600);
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    ExpectInOrder(log, {"own ship list: squadron of \"Carrier Resolve\"", "battle camera: follows \"",
                        "battle camera: behind \""});
    const size_t behind = log.find("battle camera: behind \"");
    ASSERT_NE(behind, std::string::npos) << log;
    const size_t radii = log.find("eye at most ", behind);
    ASSERT_NE(radii, std::string::npos) << log;
    float farthest = 99;
    ASSERT_EQ(std::sscanf(log.c_str() + radii, "eye at most %f radii away", &farthest), 1);
    EXPECT_LE(farthest, 4.5f) << "three radii back and one and a half of the follow motion";
    EXPECT_GE(farthest, 2.0f) << "behind the craft, not inside it";
    // The rest of the battle, as its ship operations log it.
    for (const char* line : {"gate \"Ceres Gate\" locked by the scans of \"Carrier Resolve\"",
                             "device PulseLaser moves from \"Swarm Hive\" to \"Carrier Resolve\"",
                             "\"Ram Lancer\" rammed \"Depot Core\" and is wrecked",
                             "station \"Ceres Depot\" lost: fleet \"Depot Guard\" moves to \"Ceres\"",
                             "station \"Ceres Depot\" lost: fleet \"Depot Reserve\" moves to \"Ceres\"",
                             "squadrons of \"Carrier Resolve\": FighterBay struck off"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // No part of these operations is left unbuilt.
    for (const char* missing : {"squadron settling", "station fleet handover", "CopyStateFrom", "MakeMainShip for",
                                "unit count limit", "gate locks and gate scans", "UpdateFollowedWeapon",
                                "lost craft", "ramming", "line of sight", "transferDevice", "battle leave camera"})
        EXPECT_EQ(log.find(std::string(missing)), std::string::npos) << missing;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
