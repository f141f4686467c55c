// The script debugger in the running game: a briefing movie whose script
// switches tracing on stops before its next statement with the "STOPPED"
// line; F10 steps over a statement that raises an event (the event runs
// without stops) to the next stop, F11 steps into the end-of-rule stop, F9
// switches tracing off and the script runs on. A quit request while
// stopped ends the stop and the program closes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Test data only: a movie script that traces its first rule.
const char kTracedMovie[] =
    "Rule Event MovieInit Action \"M.A := 1; traceOn(); localEvent(Inner); M.C := 3\" end\n"
    "Rule Event Inner Action \"msgbox('traced: inner event ran'); M.B := 2\" end\n"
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
    const int code = RunZerithUntil(root, "wait 30\nkey f10\nwait 30\nkey f11\nwait 30\nkey f9\nwait 300\nkey ctrl+q\n",
                                    {"traced: ran on"}, {}, {"traced.bbx", "/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // Stop 1 before the event's statement, the event run through by F10,
    // stop 2 before the next statement, stop 3 at the rule's end (F11),
    // then no stop after F9.
    const size_t first = log.find(kStopped);
    ASSERT_NE(first, std::string::npos) << log;
    ExpectInOrder(log, {"traced.bbx", "localEvent(Inner)", kStopped, "traced: inner event ran", "M.C := 3", kStopped,
                        kStopped, "traced: ran on"});
    const size_t inner = log.find("traced: inner event ran");
    const size_t ranOn = log.find("traced: ran on");
    EXPECT_EQ(Count(log, kStopped, 0, inner), 1u) << "F10 ran the event without stopping in it\n" << log;
    EXPECT_EQ(Count(log, kStopped, inner, ranOn), 2u) << log;
    EXPECT_EQ(Count(log, kStopped, ranOn), 0u) << "F9 switched tracing off\n" << log;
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
