// The lwo2msh tool converts through the library and reports by exit code.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "fixtures.h"
#include "images.h"

// Runs the lwo2msh program as a child process and checks its exit codes and the files it writes.
// RunTool starts it with this process's environment and waits for it, so the test can read the
// output as soon as the call returns.
extern char** environ;

namespace {

// Returns -1 if the program could not be started or did not exit by itself, which no expected exit
// code matches.
int RunTool(std::vector<std::string> args) {
#ifdef LWO2MSH_PROGRAM
    args.insert(args.begin(), LWO2MSH_PROGRAM);
    std::vector<char*> argv;
    // The pointers lead into the strings of `args`, which must stay unchanged until the spawn. The
    // list has to end with a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#else
    (void)args;
    return -1;
#endif
}

}  // namespace

TEST(Tool, ConvertsMeshesAndTexturesAndReportsFailures) {
#ifndef LWO2MSH_PROGRAM
    GTEST_SKIP() << "lwo2msh is not built";
#endif
    quarn::test::TempDir dir;
    LwoWriter w;
    meshtest::AddTriangle(w, "Hull");
    std::string in = dir.File("ship.lwo").string();
    ASSERT_TRUE(w.Save(in));
    std::string out = dir.File("ship.msh").string();
    EXPECT_EQ(RunTool({"mesh", "--flags", "4", in, out}), 0);
    msh::File f;
    EXPECT_TRUE(msh::Parse(quarn::test::TempDir::Read(out), f));
    EXPECT_FALSE(f.bodies.at(0).levels.at(0).decalIndices.empty());

    std::string image = dir.File("hull.png").string();
    ASSERT_TRUE(texttest::WriteImage(image, 4, 4, 3, std::vector<uint8_t>(48, 7)));
    std::string tex = dir.File("hull.tex").string();
    EXPECT_EQ(RunTool({"texture", "--kind", "2", "--mips", image, tex}), 0);
    texttest::TexFile t;
    EXPECT_TRUE(texttest::ParseTex(quarn::test::TempDir::Read(tex), t));
    EXPECT_EQ(t.slot, 6);

    // A conversion that fails gives 1, while arguments the tool does not accept give 2.
    EXPECT_EQ(RunTool({"mesh", (dir.Path() / "none.lwo").string(), out}), 1);
    EXPECT_EQ(RunTool({"texture", "--kind", "9", image, tex}), 2);
    EXPECT_EQ(RunTool({"unknown"}), 2);
}
