// The stored-sky generator: two runs write the same bytes, and what it
// writes is a background file the game reads (signature "SYSTEMBG", the
// builder's twelve patches with their star field, and the nebula image).
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>

#include "astronfixture.h"

extern char** environ;

namespace astrontest {
namespace {

namespace fs = std::filesystem;

int RunSkygen(const fs::path& root) {
    std::string exe = QUARN_SKYGEN_EXE, arg = root.string();
    char* argv[] = {exe.data(), arg.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class SkygenTest : public AstronFixture {};

TEST_F(SkygenTest, WritesTheSameReadableSkyOnEveryRun) {
    ASSERT_TRUE(MakeSky(false));
    const fs::path game = QUARN_GAME_DIR;
    std::string bytes[2];
    for (int run = 0; run < 2; ++run) {
        const fs::path root = dir_.Path() / ("run" + std::to_string(run));
        fs::create_directories(root / "textures");
        fs::copy(game / "textures" / "starfields", root / "textures" / "starfields", fs::copy_options::recursive);
        ASSERT_EQ(RunSkygen(root), 0);
        bytes[run] = quarn::test::TempDir::Read(root / "universe" / "systems" / "sol.system.bg");
    }
    ASSERT_GT(bytes[0].size(), 8u);
    EXPECT_TRUE(bytes[0] == bytes[1]) << "two runs differ";

    const std::string path = (dir_.Path() / "run0" / "universe" / "systems" / "sol.system.bg").string();
    CVFile f;
    ASSERT_TRUE(f.OpenIn(path.c_str(), "SYSTEMBG", false, true, false));
    auto set = NewSet();
    ASSERT_TRUE(set->Read(&f));
    f.Close();
    int stars = 0, images = 0;
    for (CCosmicItem* it = set->First; it; it = it->Next) {
        stars += it->StarTexture;
        images += it->TextureName == "starfields\\mist";
    }
    EXPECT_EQ(set->Count, 13);
    EXPECT_EQ(stars, 6);
    EXPECT_EQ(images, 1);

    // Without its textures it refuses with exit code 1 and writes nothing.
    const fs::path bare = dir_.Path() / "bare";
    fs::create_directories(bare);
    EXPECT_EQ(RunSkygen(bare), 1);
    EXPECT_FALSE(fs::exists(bare / "universe" / "systems" / "sol.system.bg"));
}

}  // namespace
}  // namespace astrontest
