// The game started on a briefing movie: the demo's mission 1 movie starts,
// each Escape raises "Skip" once (the movie's rules log it) and Ctrl+Q
// ends the game; a movie that cannot be played ends start-up with a box
// naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

size_t Count(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

TEST(ZerithMovie, TheDemoMovieStartsAndEachEscapeRaisesSkipOnce) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"});
    const int code = RunZerith(root, "wait 3\nkey esc\nwait 3\nkey esc\nwait 3\nkey ctrl+q\n", {}, {"m001.bbx", "/nolau"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    EXPECT_NE(log.find("briefing movie \"m001\" started"), std::string::npos) << log;
    // A script message reaches the log once or twice (log and console
    // echo); "MovieInit" is raised once, so per raise means per its lines.
    const size_t perRaise = Count(log, "m001: movie initialised");
    ASSERT_GE(perRaise, 1u) << log;
    EXPECT_EQ(Count(log, "m001: skip requested"), 2 * perRaise) << log;
}

TEST(ZerithMovie, AMovieThatCannotPlayEndsStartUpWithABoxNamingIt) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"});
    const int code = RunZerith(root, "wait 300\nkey ctrl+q\n", {}, {"nosuch.bbx", "/nolau"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    const std::string err = Slurp(root.parent_path() / "scene_stderr.txt");
    EXPECT_NE(code, -1) << "start-up ends by itself";
    EXPECT_NE(log.find("the script file is missing"), std::string::npos) << log;
    EXPECT_NE((log + err).find("The briefing movie \"nosuch\" cannot be played."), std::string::npos) << log << err;
}

}  // namespace
