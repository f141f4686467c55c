// The movie flavour of the mission editor in the whole program: "/c
// editmovie demo" loads the demo engine movie (movies\demo.emv), opens the
// editor on the battle it was recorded in with only the movie's ships and
// cameras listed (the mission's own ships are left out), plays it
// with Space and saves its camera tracks with Ctrl+S; a movie that is not
// there fails the command and leaves no editor.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithMovieEditor, EditMovieOpensTheDemoMovieInTheMovieFlavourAndSavesIt) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"movies"}, 640, 480);
    const std::string script = "wait 4\nkey space\nwait 10\nkey ctrl+s\nwait 2\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "editmovie demo"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    ExpectInOrder(log, {"editmovie demo", "movie editor: \"", "demo.emv\", ", "mission editor: mission ",
                        "world view: mission editor on mission", "movie editor: movie saved to"});
    EXPECT_EQ(log.find("movie editor: not built yet"), std::string::npos) << log;
    EXPECT_EQ(log.find("Command failed"), std::string::npos) << log;
    // Only ships and cameras are listed in the movie flavour: no fleet entry.
    EXPECT_EQ(log.find("fleetentry / "), std::string::npos) << log;
    // The battle holds the movie's six ships alone (none of the mission's
    // own beside them), and the list shows them with camera 1 and its
    // looked point.
    EXPECT_NE(log.find("the edited movie brings its own ships"), std::string::npos) << log;
    EXPECT_NE(log.find("mission editor: mission 1, 8 objects"), std::string::npos) << log;
    EXPECT_EQ(log.find("mission was not saved"), std::string::npos) << log;
}

// "moviebatch take" runs movies\take.emb on the movie being edited: the
// render job writes numbered frames and the shake file under the entry's
// folder, an entry whose folder leaves the engine-movie folder writes
// nothing, and the sound job starts after the render (the headless game has
// no sound device to capture: it is dropped with a log line).
TEST(ZerithMovieEditor, ABatchRunWritesFramesUnderTheEntryFolder) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"movies"}, 640, 480);
    std::ofstream(root / "movies" / "take.emb", std::ios::binary)
        << "\"take\" 1 00:00:00:00 00:00:00:04 { bg obj }\n"
           "\"..\\escape\" 1 00:00:00:00 00:00:00:02 { bg }\n"
           "\"take\\snd\" 1 00:00:00:00 00:00:00:10 [ 1 ]\n";
    const int code = RunZerith(root, "wait 60\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen"},
                               {"/nolau", "/c", "editmovie demo moviebatch take"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    ExpectInOrder(log, {"movie editor: \"", "1 cameras", "..\\escape", "movie editor: batch \"movies\\take.emb\", 2 jobs",
                        "take/snd/1.wav"});
    EXPECT_FALSE(fs::exists(root / "escape"));
    std::string written;
    if (fs::exists(root / "movies" / "take"))
        for (const auto& e : fs::recursive_directory_iterator(root / "movies" / "take")) written += e.path().string() + "\n";
    for (const char* file : {"bgobj/seq00001.jpg", "bgobj/seq00002.jpg", "shake.dat"})
        EXPECT_TRUE(fs::exists(root / "movies" / "take" / file)) << file << "\n" << written << log;
}

TEST(ZerithMovieEditor, AMovieThatIsNotThereFailsTheCommand) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    const int code =
        RunZerith(root, "wait 3\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "editmovie nosuch"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    ExpectInOrder(log, {"editmovie nosuch", "movie editor: the engine movie \"movies\\nosuch.emv\" is not there",
                        "Command failed"});
    EXPECT_EQ(log.find("world state 14"), std::string::npos) << log;
}

}  // namespace
