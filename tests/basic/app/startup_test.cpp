// Pure parts of start-up: the game root for a program folder, the window
// size for the display options, the command line.
#include "basic/app/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "basic/core/common.h"

namespace {

TEST(StartupRoot, OnlyBuildConfigurationFoldersAreCut) {
    struct Case {
        const char* exeFolder;
        const char* root;
    } cases[] = {
        {"/opt/quarn/", "/opt/quarn/"},
        {"/opt/quarn", "/opt/quarn/"},
        {"/opt/quarn/Debug/", "/opt/quarn/"},
        {"/opt/quarn/release/", "/opt/quarn/"},
        {"/opt/quarn/RelWithDebInfo/", "/opt/quarn/"},
        // A word somewhere in the path is not a build folder.
        {"/home/debug/quarn/", "/home/debug/quarn/"},
        {"/home/u/mod_tools/quarn/", "/home/u/mod_tools/quarn/"},
        {"/home/u/mydebug/", "/home/u/mydebug/"},
        {"/debug/", "/"},
    };
    for (const Case& c : cases) EXPECT_EQ(GameRootFromExeFolder(c.exeFolder), c.root) << c.exeFolder;
}

TEST(StartupWindowSize, WindowedFullScreenAndTripleHead) {
    struct Case {
        bool windowed;
        unsigned sizeW, sizeH, winW, winH;
        bool triple;
        int screenW, screenH;
        int w, h;
    } cases[] = {
        {true, 1600, 1200, 1280, 720, false, 1920, 1080, 1280, 720},
        {false, 1600, 1200, 1280, 720, false, 1920, 1080, 1600, 1200},
        {false, 0, 0, 1280, 720, false, 1920, 1080, 1920, 1080},     // Size 0: the screen's
        {false, 1024, 768, 1280, 720, true, 1920, 1080, 3072, 768},  // full screen: no fitting
        {true, 0, 0, 800, 600, true, 3840, 1080, 2400, 600},         // fits: tripled
        {true, 0, 0, 1280, 720, true, 1920, 1080, 1920, 360},        // 1920 / 3840 x 720
        {true, 0, 0, 1024, 768, true, 1920, 1200, 1920, 480},        // trunc(1920 / 3072 x 768) = 480
        {true, 0, 0, 1000, 700, true, 2000, 1000, 2000, 466},        // trunc(466.66)
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        ComputeWindowSize(c.windowed, c.sizeW, c.sizeH, c.winW, c.winH, c.triple, c.screenW, c.screenH, &w,
                          &h);
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
    }
}

TEST(StartupCommandLine, ArgumentsJoinedWithBlanksAndQuotes) {
    char a0[] = "zerith", a1[] = "/win", a2[] = "/mod", a3[] = "my mod", a4[] = "dedicated";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    EXPECT_EQ(JoinCommandLine(5, argv), "/win /mod \"my mod\" dedicated");
    EXPECT_EQ(JoinCommandLine(1, argv), "");
}

// An argument with a tab or a line break in it (a file name, a console
// line) is one word of the joined line, not two.
TEST(StartupCommandLine, ArgumentsWithWhiteSpaceStayOneWord) {
    struct Case {
        const char* argument;
        const char* joined;
    };
    const Case cases[] = {
        {"n\tro", "\"n\tro\""},
        {"say\nhello", "\"say\nhello\""},
        {"tab\t", "\"tab\t\""},
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string word = c.argument;
        char a0[] = "zerith", a2[] = "/win";
        char* argv[] = {a0, word.data(), a2, nullptr};
        const std::string line = JoinCommandLine(3, argv);
        EXPECT_EQ(line, std::string(c.joined) + " /win") << c.argument;
        char back[64];
        const char* cursor = line.c_str();
        NextCommandLineWord(back, sizeof back, &cursor);
        EXPECT_EQ(std::string(back), c.argument);
        NextCommandLineWord(back, sizeof back, &cursor);
        EXPECT_STREQ(back, "/win") << c.argument;
    }
}

}  // namespace
