// Named constants: the table, the constants files and their errors.
#include <gtest/gtest.h>

#include <string>

#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "support/tempdir.h"

namespace {

// Runs the constants loader against real files in a temporary folder and checks the table, the log
// and the fatal exits. The fixture empties the process-wide table before and after each test and
// points the global disk and log at its own members. Tests write a file through dir, load it by a
// path relative to that folder, then query the table or read the log back.
class Constants : public ::testing::Test {
protected:
    void SetUp() override {
        ClearConstants();
        CVDisk::SetCurrentFolder(dir.Path().c_str());
        CVDisk::ForgetListings();
        disk.Init();
        VDisk = &disk;
        log = dir.Path() / "log.txt";
        LogSetPath(log.c_str());
        LogEnable(true);
    }
    // Runs before the members are destroyed, so VDisk is cleared while disk still exists and never
    // dangles.
    void TearDown() override {
        VDisk = nullptr;
        LogSetPath(nullptr);
        CVDisk::SetCurrentFolder(nullptr);
        ClearConstants();
    }
    quarn::test::TempDir dir;
    CVDisk disk;
    std::filesystem::path log;
};

TEST_F(Constants, FilesLoadInOrderAndNamesBecomeIdentifiers) {
    AddConstant("MAX-SPEED", 3);  // other subsystems add names of their own
    dir.Write("Universe/consts.ini", "Speed.Max 3\r\nHALF 0.5 // comment\r\nHEX 0x10\r\nend\r\nIGNORED 1\r\n");
    dir.Write("Universe/MOD_CONSTS.INI", "Three 3.0");
    // The path differs from the written one in case and separator, so the lookup must bridge both.
    LoadConstantsFile("universe\\consts.ini");
    LoadConstantsFile("universe\\mod_consts.ini");
    float v = 0;
    EXPECT_TRUE(FindConstant("MAX_SPEED", &v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_TRUE(FindConstant("max_speed", &v));
    EXPECT_FALSE(FindConstant("MAX-SPEED", &v));  // looked up as written
    EXPECT_TRUE(FindConstant("HEX", &v));
    EXPECT_EQ(v, 16.0f);
    EXPECT_FALSE(FindConstant("IGNORED", &v));  // after "end"
    float three = 0;
    EXPECT_TRUE(FindConstant("THREE", &three));
    // Relies on the failed lookup of IGNORED leaving v at 16 from HEX, so the right side is 16 /
    // 16 * 3 = 3.
    EXPECT_EQ(three, v / 16.0f * 3.0f);  // 3 and 3.0 are the same value
    EXPECT_TRUE(FindConstant("SPEED_MAX", &v));
    // MAX_SPEED from the direct call, three names from the first file and THREE from the second;
    // the logged counts are per file.
    EXPECT_EQ(ConstantCount(), 5u);
    std::string text = quarn::test::TempDir::Read(log);
    EXPECT_NE(text.find("3 constants loaded"), std::string::npos) << text;
    EXPECT_NE(text.find("1 constants loaded"), std::string::npos);
}

TEST_F(Constants, EmptyFilesLoadNothing) {
    struct Case {
        const char* text;
    } cases[] = {{""}, {"END"}, {"  // only a comment\r\n"}, {"LAST"}};  // a final name without value ends the list
    for (const Case& c : cases) {
        ClearConstants();
        dir.Write("c.ini", c.text);
        LoadConstantsFile("c.ini");
        EXPECT_EQ(ConstantCount(), 0u) << c.text;
    }
    EXPECT_NE(quarn::test::TempDir::Read(log).find("0 constants loaded"), std::string::npos);
}

TEST_F(Constants, Failures) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"A 1\r\nmax.speed 2\r\nMAX_SPEED 3\r\n", "Constant \"MAX_SPEED\" already defined"},
        {"A 1 B -", "Constant \"B\" already defined"},  // B came from another subsystem
        {"12 3", "Description: Not an identifier"},
        {"A \"x\"", "Description: Not a float"},
        {"A\r\n", "Description: Unexpected end of file"},
    };
    // Added in the parent, so each child process below inherits it.
    AddConstant("B", 1);
    for (const Case& c : cases) {
        dir.Write("bad.ini", c.text);
        // The load runs in a child process, so the A defined by one case does not collide with the
        // next.
        EXPECT_EXIT(LoadConstantsFile("bad.ini"), ::testing::ExitedWithCode(3), c.message) << c.text;
    }
    EXPECT_EXIT(LoadConstantsFile("universe\\missing.ini"), ::testing::ExitedWithCode(3), "Expression: F");
    AddConstant("SHIELD", 1);
    // Names collide regardless of case, and the message quotes the spelling passed in.
    EXPECT_EXIT(AddConstant("shield", 2), ::testing::ExitedWithCode(3), "Constant \"shield\" already defined");
}

}  // namespace
