// The hooks that the layers below call, in the game and in the dedicated
// host as a user starts them: each program's start-up report names every
// hook that the one list (platform/hooks.h) gives it as installed. And the
// steps behind two of them, as the player meets them: the NPC manager of
// precacheNPC, and the loading frames of a battle's long load.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/hookreport.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

namespace fs = std::filesystem;
using namespace zerithrun;

struct HooksRun {
    int code = -1;
    std::string log, err;
};

// Runs the game on a fresh copy of the demo folder until the log holds the
// lines (then it is asked to end).
HooksRun RunHooksGame(const std::vector<std::string>& args, const std::vector<std::string>& done,
             const std::vector<std::string>& env = {}) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    std::vector<std::string> all{"QT_QPA_PLATFORM=offscreen"};
    all.insert(all.end(), env.begin(), env.end());
    HooksRun r;
    r.code = RunZerithUntil(root, "", done, all, args);
    r.log = Slurp(root / "log" / "zerith.log");
    r.err = Slurp(root.parent_path() / "scene_stderr.txt");
    return r;
}

TEST(ZerithHooks, TheGameAndTheDedicatedHostInstallEveryHookTheirStepsCall) {
    struct Case {
        uint32_t program;
        std::vector<std::string> args;
    } cases[] = {{kHookGame, {}}, {kHookDedicated, {"dedicated"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(HookProgramName(c.program));
        // The list gives both programs hooks: a report of none would pass.
        ASSERT_FALSE(quarn::test::ListedHooksOf(c.program).empty());
        const std::string header = std::string("hooks of ") + HookProgramName(c.program) + ": ";
        const HooksRun r = RunHooksGame(c.args, {header});
        ASSERT_EQ(r.code, 0) << r.err;
        quarn::test::ExpectListedHooksInstalled(r.log, c.program);
    }
}

// precacheNPC asks the game's NPC manager for the captain: one the demo
// campaign defines loads, one it lacks is refused.
TEST(ZerithHooks, PrecacheNpcLoadsThroughTheGamesNpcManager) {
    const HooksRun r = RunHooksGame({"/c", "precacheNPC(1)"}, {"precacheNPC(1)", "==>"});
    ASSERT_EQ(r.code, 0) << r.err;
    ExpectInOrder(r.log, {"start form: console", "precacheNPC(1)", "==>  1"});
    EXPECT_EQ(r.log.find("Cannot load the NPC"), std::string::npos) << r.log;
}

// The battle's scene, ships, meshes and textures load while the main loop
// stands still: each texture and mesh load is a step of the loading
// animation, which draws its frames meanwhile.
TEST(ZerithHooks, ABattlesLongLoadShowsTheLoadingFrames) {
    const HooksRun r = RunHooksGame({"/c", "mission 1"}, {"initializing TScene for \"Earth\"", "wait screen: "},
                                    {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t battle = r.log.find("initializing TScene for \"Earth\"");
    ASSERT_NE(battle, std::string::npos) << r.log;
    std::smatch m;
    const std::string after = r.log.substr(battle);
    ASSERT_TRUE(std::regex_search(after, m, std::regex("wait screen: ([0-9]+) loading frames over ([0-9]+) loading steps")))
        << r.log;
    const std::string load = after.substr(0, size_t(m.position(0)));
    const std::regex loadLine("loading (texture|mesh) ");
    const auto loads = std::distance(std::sregex_iterator(load.begin(), load.end(), loadLine), std::sregex_iterator());
    ASSERT_GE(loads, 20) << load;
    EXPECT_GE(std::stoi(m[2].str()), loads) << m[0].str();
    EXPECT_GE(std::stoi(m[1].str()), 2) << m[0].str();
}

}  // namespace
