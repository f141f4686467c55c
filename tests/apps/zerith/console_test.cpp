// The developer console and the watch windows in the whole program: the
// words after "/c" run as one console line (their output in the log), and
// Ctrl+W opens a watch window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

struct GameRun {
    int code = -1;
    std::string log, err;
};

GameRun RunGame(const std::vector<std::string>& args, const std::string& script) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    GameRun r;
    r.code = RunZerith(root, script, {"QT_QPA_PLATFORM=offscreen"}, args);
    r.log = Slurp(root / "log" / "zerith.log");
    r.err = Slurp(root.parent_path() / "scene_stderr.txt");
    return r;
}

// The position of `piece` in the log after `from`, or npos.
size_t After(const std::string& log, const std::string& piece, size_t from) {
    return from == std::string::npos ? from : log.find(piece, from);
}

TEST(ZerithConsole, TheWordsAfterSlashCRunAsOneConsoleLine) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> inOrder;  // log pieces, in this order
        const char* absent;
    } cases[] = {
        {{"/c", "difflevel 2"}, {"start form: console", "difflevel 2", "OK"}, "Invalid"},
        {{"/c", "difflevel 3 closeapp"},
         {"start form: console", "difflevel 3 closeapp", "OK", "OK", "game shutdown"},
         "Invalid"},
        {{"/c", "mission", "0"}, {"start form: console", "mission 0", "Invalid mission ID"}, "OK"},
        {{"/c", "difflevel", "9", "closeapp"},
         {"start form: console", "difflevel 9 closeapp", "Invalid difficulty level",
          "game shutdown after 0 frames"},
         "OK"},
    };
    for (const Case& c : cases) {
        const GameRun r = RunGame(c.args, "wait 2\nkey ctrl+q\n");
        SCOPED_TRACE(c.args.back());
        EXPECT_EQ(r.code, 0) << r.err;
        size_t at = 0;
        for (const std::string& piece : c.inOrder) {
            at = After(r.log, piece, at);
            EXPECT_NE(at, std::string::npos) << piece << "\n" << r.log;
        }
        const size_t start = r.log.find("start form: console");
        ASSERT_NE(start, std::string::npos);
        EXPECT_EQ(r.log.find(c.absent, start), std::string::npos) << r.log;
    }
}

// Outside a battle (the main menu) the selecting built-ins walk the
// universe: the console's value is the number of its entities, with no
// script error.
TEST(ZerithConsole, USelectOnTheUniverseOutsideABattleSelectsItsEntities) {
    const GameRun r = RunGame({"/c", "uSelect(1, uGetUniverse(), 1)"}, "wait 2\nkey ctrl+q\n");
    EXPECT_EQ(r.code, 0) << r.err;
    const size_t start = r.log.find("start form: console");
    ASSERT_NE(start, std::string::npos) << r.log;
    const size_t value = r.log.find("==>  ", start);
    ASSERT_NE(value, std::string::npos) << r.log;
    EXPECT_GT(std::atof(r.log.c_str() + value + 5), 0) << r.log.substr(value, 40);
    EXPECT_EQ(r.log.find("Not a universe object", start), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("SCRIPT ERROR", start), std::string::npos) << r.log;
}

TEST(ZerithConsole, CtrlWOpensAWatchWindow) {
    const GameRun r = RunGame({}, "wait 3\nkey ctrl+w\nwait 3\nkey ctrl+q\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.log.find("developer console opened"), std::string::npos) << r.log;
    const size_t at = r.log.find("watch window opened: Watch - ");
    ASSERT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("***** no pool", at), std::string::npos) << r.log;
}

}  // namespace
