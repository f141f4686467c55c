// Where the log goes: the game folder's "log" folder, or the per-user one
// when the game folder cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basic/core/error.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

TEST(LogLocation, TheGameFolderWhenItCanBeWritten) {
    quarn::test::TempDir dir;
    bool moved = true;
    const std::string path = LogChooseLocation((dir.Path() / "game" / "log").string(),
                                               (dir.Path() / "user" / "log").string(), "zerith.log", &moved);
    EXPECT_EQ(path, (dir.Path() / "game" / "log" / "zerith.log").string());
    EXPECT_FALSE(moved);
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_FALSE(fs::exists(dir.Path() / "user"));
}

TEST(LogLocation, ThePerUserFolderWhenTheGameFolderCannotBeWritten) {
    // The game folder cannot take a "log" folder: a file has that name (a
    // way that stops root as well as any user).
    quarn::test::TempDir dir;
    dir.Write("game/log", "not a folder");
    bool moved = false;
    const std::string path = LogChooseLocation((dir.Path() / "game" / "log").string(),
                                               (dir.Path() / "user" / "log").string(), "zerith.log", &moved);
    EXPECT_EQ(path, (dir.Path() / "user" / "log" / "zerith.log").string());
    EXPECT_TRUE(moved);
    // The log file in the game folder's place exists but is a folder.
    dir.Write("game2/log/zerith.log/x", "");
    const std::string second =
        LogChooseLocation((dir.Path() / "game2" / "log").string(), (dir.Path() / "user" / "log").string(),
                          "zerith.log", &moved);
    EXPECT_TRUE(moved);
    EXPECT_EQ(second, path);
    // Neither: no log at all.
    dir.Write("user2", "a file");
    EXPECT_EQ(LogChooseLocation((dir.Path() / "game" / "log").string(),
                                (dir.Path() / "user2" / "log").string(), "zerith.log", &moved),
              "");
    EXPECT_FALSE(moved);
}

}  // namespace
