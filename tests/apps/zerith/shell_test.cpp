// The game shell in the whole program: zerith started headless with
// command lines, a fake launcher beside it that records the words it was
// started with, the option files it writes, the start form it names in the
// log, and the statistics line on a screenshot.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// A launcher ("quarn" beside "zerith") that writes its words, one a line.
void WriteFakeLauncher(const fs::path& root) {
    const fs::path launcher = root / "quarn";
    std::ofstream(launcher, std::ios::binary)
        << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/launcher_args.tmp\"\n"
           "mv \"$(dirname \"$0\")/launcher_args.tmp\" \"$(dirname \"$0\")/launcher_args.txt\"\n";
    chmod(launcher.c_str(), 0755);
}

// The launcher's words, or "none" when it did not run within five seconds.
std::string LauncherWords(const fs::path& root, bool expectRun = true) {
    const fs::path file = root / "launcher_args.txt";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(expectRun ? 5 : 1);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return fs::exists(file) ? Slurp(file) : "none";
}

// The markers that appear in the log, in order.
std::vector<std::string> Marks(const std::string& log, const std::vector<std::string>& markers) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
        for (const std::string& m : markers)
            if (line.find(m) != std::string::npos) out.push_back(m);
    return out;
}

std::string UserOption(const fs::path& root, const char* file) {
    return Slurp(root.parent_path() / "user" / "Quarn" / file);
}

struct ShellRun {
    int code = -1;
    std::string log, err;
};

ShellRun RunShell(const fs::path& root, const std::vector<std::string>& args, const std::string& script = "wait 2\nkey ctrl+q\n") {
    ShellRun r;
    r.code = RunZerith(root, script, {}, args);
    r.log = Slurp(root / "log" / "zerith.log");
    r.err = Slurp(root.parent_path() / "scene_stderr.txt");
    return r;
}

TEST(ZerithShell, CtrlQEndsWithZeroAfterStartUpAndShutdownInOrder) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {"gui"});
    WriteFakeLauncher(root);
    const ShellRun r = RunShell(root, {});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> order = {"text overlays:", "Loadtime Constants:", "effects database:",
                                            "Loadtime Universe init:", "Loadtime Commands & tactics:",
                                            "scenery catalogue: ", "start form: default",
                                            "Loadtime ProcCmdLine:", "game shutdown after",
                                            "launcher restart: \""};
    EXPECT_EQ(Marks(r.log, order), order) << r.log;
    // The system generator's scenery catalogue holds the demo's pictures.
    int rings = 0, fields = 0, backgrounds = 0, hubs = 0;
    const size_t scenery = r.log.find("scenery catalogue: ");
    ASSERT_NE(scenery, std::string::npos) << r.log;
    ASSERT_EQ(std::sscanf(r.log.c_str() + scenery,
                          "scenery catalogue: %d ring, %d star field and %d background picture texture(s), %d hub(s)",
                          &rings, &fields, &backgrounds, &hubs),
              4)
        << r.log;
    EXPECT_TRUE(rings > 0 && fields > 0 && backgrounds > 0 && hubs > 0) << r.log;
    EXPECT_EQ(r.log.find("scenery catalogue of the system generator: not built yet"), std::string::npos);
    EXPECT_EQ(LauncherWords(root), "") << "started with no words";
}

TEST(ZerithShell, CommandLinesChangeOptionsStartFormsAndTheLauncherRestart) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> logLines;
        std::string launcher;  // "none": not started
        const char* userFile;  // option file that must hold `option`
        const char* option;
    } cases[] = {
        {"window size", {"/wres", "1024", "768"}, {"device created: 1024 x 768"}, "/win\n", "Display.ini",
         "WindowedSize 1024 768"},
        {"no launcher", {"/nolau"}, {"launcher restart: not asked for"}, "none", nullptr, nullptr},
        {"only the first positional word counts; /nolau after it does nothing",
         {"intro", "starmap", "/nolau"},
         {"start form: intro", "intro: started"},
         "",
         nullptr,
         nullptr},
        {"a mod in single quotes", {"/mod", "'My", "Mod'", "/nolau"}, {"mod \"My Mod\" mounted"}, "none", "Misc.ini",
         "GameName \"My Mod\""},
        {"a mod that is no folder", {"/mod", "nothere", "/nolau"}, {"mod \"nothere\" is not a folder below"}, "none",
         nullptr, nullptr},
        {"the console's words", {"/c", "/mod", "x"}, {"start form: console", "Bad command /mod"}, "",
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root);
        fs::create_directories(root / "mods" / "My Mod");
        fs::create_directories(root / "mods" / "x");
        WriteFakeLauncher(root);
        const ShellRun r = RunShell(root, c.args);
        EXPECT_EQ(r.code, 0) << c.what << "\n" << r.err;
        for (const std::string& l : c.logLines) EXPECT_NE(r.log.find(l), std::string::npos) << c.what << ": " << l << "\n" << r.log;
        EXPECT_EQ(LauncherWords(root, c.launcher != "none"), c.launcher) << c.what;
        if (c.userFile)
            EXPECT_NE(UserOption(root, c.userFile).find(c.option), std::string::npos)
                << c.what << "\n" << UserOption(root, c.userFile);
        // "/c" ends the first pass: "/mod x" belongs to the console.
        EXPECT_EQ(UserOption(root, "Misc.ini").find("GameName \"x\""), std::string::npos) << c.what;
    }
}

TEST(ZerithShell, StartWordsThatEndTheGame) {
    struct Case {
        std::vector<std::string> args;
        const char* logLine;
        const char* stderrLine;
    } cases[] = {
        {{"guitest"}, "start form: guitest", nullptr},
        {{"bogus"}, "start: unknown word \"bogus\"", "Unknown start word \"bogus\""},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        const fs::path root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root);
        const ShellRun r = RunShell(root, c.args, "wait 200\nkey ctrl+q\n");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.log.find(c.logLine), std::string::npos) << r.log;
        if (c.stderrLine) EXPECT_NE(r.err.find(c.stderrLine), std::string::npos) << r.err;
        EXPECT_EQ(r.log.find("Loadtime ProcCmdLine"), std::string::npos) << "start-up ended";
        EXPECT_NE(r.log.find("game shutdown after 0 frames"), std::string::npos) << r.log;
    }
}

TEST(ZerithShell, TheStatisticsLineShowsTopRightInItsBlues) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // Black behind the line: no ships and a black sky.
    fs::remove_all(root / "meshes");
    BlackHomeSky(root);
    // Frame-exact game time and a fixed seed: the showcase's orbiting camera
    // (on a busy machine) and its effects' random particles could otherwise
    // bring the sun's glow or a blue spark into the top rows.
    const int code = RunZerith(root, "wait 3\nkey ctrl+shift+f8\nwait 150\nkey ctrl+h\nwait 2\nkey ctrl+q\n",
                               {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"fleet", "/nolau"});
    ShellRun r;
    r.log = Slurp(root / "log" / "zerith.log");
    r.err = Slurp(root.parent_path() / "scene_stderr.txt");
    ASSERT_EQ(code, 0) << r.err;
    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty()) << r.log;
    // Pixels of the line's blues (values (0.6, 0.8, 1.0), labels (0.3, 0.4,
    // 0.5): blue above green above red) in the right half of the top rows;
    // none at the left (the line is right-aligned).
    auto valuePixels = [&](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = x0; x < x1; ++x) {
                const int64_t p = BmpPixel(bmp, x, y);
                const int red = int(p >> 16 & 255), green = int(p >> 8 & 255), blue = int(p & 255);
                n += blue >= 80 && blue > green && green > red && blue - red >= 25;
            }
        return n;
    };
    // (The black box behind it and the exact colours of its glyphs are
    // checked on the overlay itself in the game object's tests: here the
    // sky behind is black too.)
    // The line is about 700 reference units long: 220 of the 320 pixels.
    EXPECT_GE(valuePixels(220, 320), 5);
    EXPECT_EQ(valuePixels(0, 40), 0);
}

}  // namespace
