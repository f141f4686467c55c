// Mission 1 staged like a film in the whole program: the picture fades in
// under the mission's title, a hint points at the command bar once the
// fade is done, the camera flies out to the Kesh scout when it comes in and
// keeps it in the middle of the view, the Sol gate opens and closes again,
// and once the scout is found the flagship's captain calls the chase and M
// opens the manual panel, which it did not before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

bool ShipRect(const std::string& log, const std::string& name, int r[4]) {
    const std::string key = "screenshot: ship \"" + name + "\" in ";
    const size_t at = log.rfind(key);
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at + key.size(), "%d %d %d %d", &r[0], &r[1], &r[2], &r[3]) == 4;
}

TEST(ZerithDirecting, TheBattleFadesInWithItsTitleAHintAndACameraFlightToTheScout) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    DisplaySwitchesOff(root);
    // Half a second of game time a frame: the scout comes 40 frames after
    // the battle starts and is found well before the screenshot. M every
    // five seconds of game time: the first presses in the battle come
    // before the scout and find manual control locked.
    std::string script = "wait 30\n";
    for (int i = 0; i < 20; ++i) script += "key m\nwait 10\n";
    script += "key ctrl+h\nwait 1\nclose\n";
    const int code = RunZerith(root, script,
                               {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7"},
                               {"/c", "uStartMission(1,1)"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(log, {
                           "battle: scene of mission 1 built",
                           "title \"Leaving Earth\"",
                           "tutorial hint \"m001_hint_cmdbar\"",
                           "battle: \"Kesh Scout\" appears",
                           "dialog \"001_scout_found\" queued",
                           "battle screen: manual panel for \"Escort Tarsis\"",
                           "screenshot: ship \"Kesh Scout\" in ",
                       });
    // The Sol gate stirs as the scout comes in and settles again.
    ExpectInOrder(log, {"battle: \"Kesh Scout\" appears", "gate \"Sol Gate\" opens", "gate \"Sol Gate\" closes"});
    // No M before the captain's call opened the manual panel.
    EXPECT_LT(log.find("dialog \"001_scout_found\" queued"), log.find("battle screen: manual panel for"));
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;
    EXPECT_EQ(log.find("called: not built yet"), std::string::npos) << log;
    // The camera follows the scout: it stands in the middle of the view.
    int r[4];
    ASSERT_TRUE(ShipRect(log, "Kesh Scout", r)) << log;
    EXPECT_TRUE(r[0] <= 160 && 160 <= r[2] && r[1] <= 120 && 120 <= r[3])
        << r[0] << " " << r[1] << " " << r[2] << " " << r[3];
}

}  // namespace
