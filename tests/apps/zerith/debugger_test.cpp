// The script debugger in the running game: a briefing movie whose script
// switches tracing on stops before its next statement with the "STOPPED"
// line; F10 steps over a statement that raises an event (the event runs
// without stops) to the next stop, F11 on a statement that raises another
// event steps into it (a stop before the event's first statement), F9
// switches tracing off and the script runs on. A quit request while
// stopped ends the stop and the program closes. A script's break ends the
// game through the assertion report.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Test data only: a movie script that traces its first rule.
const char kTracedMovie[] =
    "Rule Event MovieInit Action \"M.A := 1; traceOn(); localEvent(Over); localEvent(Inner); M.C := 3\" end\n"
    "Rule Event Over Action \"msgbox('traced: stepped-over event ran'); M.B := 2\" end\n"
    "Rule Event Inner Action \"msgbox('traced: inner event ran'); M.D := 4\" end\n"
    "Rule Event MovieInit Action \"msgbox('traced: ran on'); bbFinish()\" end\n";

const char kStopped[] = "STOPPED,  F10: step over,  F11: step into,  F9: continue";

size_t Count(const std::string& text, const std::string& piece, size_t from = 0, size_t to = std::string::npos) {
    size_t n = 0;
    for (size_t at = text.find(piece, from); at != std::string::npos && at < to; at = text.find(piece, at + 1)) ++n;
    return n;
}

fs::path TracedGame(const fs::path& root) {
    MakeGameCopy(root, {"gui"});
    std::ofstream(root / "universe" / "bbx" / "traced.bbx", std::ios::binary) << kTracedMovie;
    return root;
}

TEST(ZerithDebugger, TraceOnStopsAndF10F11F9StepOverIntoAndRunOn) {
    quarn::test::TempDir tmp;
    const fs::path root = TracedGame(fs::path(tmp.Path()) / "game");
    const std::string overRan = "Script message: traced: stepped-over event ran";
    const std::string innerRan = "Script message: traced: inner event ran";
    const std::string ranOn = "Script message: traced: ran on";
    const int code = RunZerithUntil(root, "wait 30\nkey f10\nwait 30\nkey f11\nwait 30\nkey f9\nwait 300\nkey ctrl+q\n",
                                    {ranOn}, {}, {"traced.bbx", "/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // Stop 1 before the statement that raises the first event, which F10
    // runs through; stop 2 before the statement that raises the second;
    // F11 steps into it: stop 3 before the event's own first statement
    // (its text shown), before that statement's message; then no stop
    // after F9.
    ExpectInOrder(log, {"traced.bbx", "localEvent(Over)", kStopped, overRan, "localEvent(Inner)", kStopped,
                        "traced: inner event ran", kStopped, innerRan, ranOn});
    const size_t over = log.find(overRan), inner = log.find(innerRan), end = log.find(ranOn);
    ASSERT_NE(over, std::string::npos) << log;
    ASSERT_NE(inner, std::string::npos) << log;
    EXPECT_EQ(Count(log, kStopped, 0, over), 1u) << "F10 ran the event without stopping in it\n" << log;
    EXPECT_EQ(Count(log, kStopped, over, inner), 2u) << "F11 stopped inside the event\n" << log;
    EXPECT_EQ(Count(log, kStopped, inner), 0u) << "F9 switched tracing off\n" << log;
    EXPECT_LT(inner, end);
}

// A script's break is the developer's stop: the game reports the failed
// assertion and ends with the assertion's exit code; what follows the
// break in the script never runs.
TEST(ZerithDebugger, BreakEndsTheGameThroughTheAssertionReport) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"});
    std::ofstream(root / "universe" / "bbx" / "broken.bbx", std::ios::binary)
        << "Rule Event MovieInit Action \"M.A := 1; break(); msgbox('after break: ran on'); bbFinish()\" end\n";
    const int code = RunZerithUntil(root, "wait 300\nkey ctrl+q\n", {"game shutdown after"}, {}, {"broken.bbx", "/nolau"});
    EXPECT_EQ(code, 3) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"Assertion failed", "File: cFuncsTact", "Expression: false"});
    EXPECT_EQ(log.find("after break: ran on"), std::string::npos) << log;
}

TEST(ZerithDebugger, AQuitRequestWhileStoppedClosesTheProgram) {
    quarn::test::TempDir tmp;
    const fs::path root = TracedGame(fs::path(tmp.Path()) / "game");
    const int code = RunZerith(root, "wait 30\nkey ctrl+q\n", {}, {"traced.bbx", "/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {kStopped, "script debugger: the stop ends, the program closes", "game shutdown after"});
    EXPECT_EQ(Count(log, kStopped), 1u) << "no further stop on the way out\n" << log;
}

}  // namespace
