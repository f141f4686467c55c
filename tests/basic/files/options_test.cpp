// Option files: defaults, merging the game folder's and the user's files,
// saving per user, reading back, field limits, passwords.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "support/tempdir.h"

namespace {

// Checks option loading and saving against real files in a temporary folder. SetUp points the
// static Options at a game folder and a user folder inside it and sends the log there too; the
// tests then write .ini texts, call Load, Read or Save, and inspect Options::Block, the resulting
// files or the log. The block, the folders and the log path are shared by the whole process, so
// TearDown puts them back for the next test. Malformed input ends the process with code 3, so
// those reads run in death-test children.
class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir.Path() / "game";
        user = dir.Path() / "user";
        // Only the game folder is made here. The user folder does not exist yet, so a test that
        // finds a saved file in it also shows that saving creates the folder.
        std::filesystem::create_directories(game);
        Options::SetFolders(game.c_str(), user.c_str());
        Options::ResetToDefaults();
        log = dir.Path() / "log.txt";
        LogSetPath(log.c_str());
        LogEnable(true);
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the log and the option folders let go
        // of these paths while dir is still alive.
        LogSetPath(nullptr);
        Options::SetFolders(nullptr, nullptr);
        Options::ResetToDefaults();
    }
    // The two sources are laid out differently: the game's files lie in an "options" subfolder,
    // the user's directly in the user folder.
    void WriteGame(const std::string& name, const std::string& text) { dir.Write("game/options/" + name, text); }
    void WriteUser(const std::string& name, const std::string& text) { dir.Write("user/" + name, text); }
    std::string ReadUser(const std::string& name) { return quarn::test::TempDir::Read(user / name); }

    quarn::test::TempDir dir;
    std::filesystem::path game, user, log;
};

TEST_F(OptionsTest, NoFilesGiveDefaultsAndAPlayerName) {
    Options::Load();
    const OptionsBlock& b = Options::Block;
    EXPECT_EQ(b.Display.VSync, 1u);
    EXPECT_EQ(b.Display.WindowedSize[0], 1280u);
    // Every flag bit is set by default except bit 16.
    EXPECT_EQ(b.Display.FlagBits(), 0xFFFEFFFFu);
    EXPECT_EQ(b.Display.Mode, DM_FULLSCREEN32);
    EXPECT_EQ(b.Multiplayer.MasterServerPort, 2442u);
    EXPECT_STREQ(b.Multiplayer.HostName, "Quarn Server");
    EXPECT_EQ(b.Misc.TooltipLevel, 2u);
    EXPECT_EQ(std::memcmp(b.Sound.Driver, NoSoundDevice, 16), 0);  // the default device
    EXPECT_FALSE(b.DisplayFromUser);
    EXPECT_EQ(std::strncmp(b.Multiplayer.PlayerName, "PLAYER-", 7), 0);
    // "PLAYER-" takes 7 characters, so at most 11 remain for the generated part of the name.
    EXPECT_LE(std::strlen(b.Multiplayer.PlayerName), 18u);
    // The Multiplayer file was written to the user's folder, for its owner only.
    std::string text = ReadUser("Multiplayer.ini");
    EXPECT_NE(text.find("\tPlayerName \"PLAYER-"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat((user / "Multiplayer.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only the section that received a generated value is saved by Load; the others stay pure
    // defaults without a file.
    EXPECT_FALSE(std::filesystem::exists(user / "Display.ini"));
}

TEST_F(OptionsTest, GameFolderThenUserFolder) {
    // The two Display files set different fields, and both values must survive: a file changes
    // only the fields it names, so VSync 0 from the game folder is still there after the user's
    // file sets Gamma.
    WriteGame("Display.ini", "DISPLAY VSync 0 DISPLAY");
    WriteUser("Display.ini", "DISPLAY\r\n\tGamma 1.5\r\n");  // ends at the end of the data
    WriteGame("Multiplayer.ini", "MULTIPLAYER MasterServerIP \"master.example\" PlayerName \"Ann\" MULTIPLAYER");
    WriteUser("Misc.ini", "MISC Language 6 GameName \"Mod1\" misc");  // closing word in any case
    Options::Load();
    const OptionsBlock& b = Options::Block;
    EXPECT_EQ(b.Display.VSync, 0u);
    EXPECT_FLOAT_EQ(b.Display.Gamma, 1.5f);
    EXPECT_TRUE(b.DisplayFromUser);
    EXPECT_FALSE(b.MultiplayerFromUser);
    EXPECT_TRUE(b.MiscFromUser);
    EXPECT_EQ(b.Misc.Language, 6u);
    EXPECT_STREQ(b.Misc.GameName, "Mod1");
    EXPECT_STREQ(b.Multiplayer.PlayerName, "Ann");  // no name to fill, nothing saved
    EXPECT_FALSE(std::filesystem::exists(user / "Multiplayer.ini"));
    // A saved Multiplayer file holds no server address: the game folder's stays in force.
    ASSERT_TRUE(Options::Save(false, false, false, true));
    EXPECT_EQ(ReadUser("Multiplayer.ini").find("MasterServerIP"), std::string::npos);
    // This second Load merges the game's address with the user's new file, which is why
    // MultiplayerFromUser is true now although it was false after the first Load.
    Options::Load();
    EXPECT_STREQ(Options::Block.Multiplayer.MasterServerIP, "master.example");
    EXPECT_TRUE(Options::Block.MultiplayerFromUser);
}

TEST_F(OptionsTest, SaveReadSaveGivesTheSameFiles) {
    // A reference to the static block, not a copy: the checks after ResetToDefaults and Read below
    // see the new contents through the same name.
    OptionsBlock& b = Options::Block;
    b.Display.Adapter = 1;
    b.Display.Size[0] = 1920;
    b.Display.Size[1] = 1080;
    b.Display.Gamma = 0.75f;
    // The value appears in the file as four bytes with the lowest first: 0x00004123 becomes "23 41
    // 00 00" in the expected text.
    b.Display.SetFlagBits(0x00004123);
    b.Sound.Driver[3] = 0xAB;
    b.Sound.Levels[3] = 0.25f;
    b.Multiplayer.PlayerFace = 4000000000u;  // beyond the signed range (ports stop at 65535)
    std::strcpy(b.Multiplayer.HostDescr, "a \"quoted\" description\r\non two lines");
    std::strcpy(b.Multiplayer.Password, "s3cret");
    b.Multiplayer.HostGameRelaunchPeriod = 12.5f;
    std::strcpy(b.Misc.LastCampaignName, "Campaign One");
    b.Misc.Subtitles = 0;
    ASSERT_TRUE(Options::Save(true, true, true, true));
    const char* names[] = {"Display.ini", "Sound.ini", "Multiplayer.ini", "Misc.ini"};
    std::string first[4];
    for (int i = 0; i < 4; ++i) first[i] = ReadUser(names[i]);
    // Display is compared whole, which pins the field order, the tabs, the CR LF line ends and the
    // values left at their defaults, such as WindowedSize 1280 720.
    EXPECT_EQ(first[0],
              "DISPLAY\r\n\tAdapter 1\r\n\tSize 1920 1080\r\n\tWindowedSize 1280 720\r\n\tTripleHead 0\r\n"
              "\tVSync 1\r\n\tGamma 0.75\r\n\r\n\tPreset 3\r\n\tMeshQuality 2\r\n\tTexQuality 2\r\n"
              "\tFlags { 23 41 00 00 }\r\nDISPLAY\r\n");
    EXPECT_NE(first[1].find("\tDriver { 00 00 00 AB 00 00 00 00 00 00 00 00 00 00 00 00 }\r\n"), std::string::npos);
    EXPECT_NE(first[1].find("\tLevels 1 1 1 0.25 1\r\n"), std::string::npos);

    // Wiping the block first proves that the values checked below come from the files and are not
    // left over from the assignments above.
    Options::ResetToDefaults();
    Options::Read(nullptr);
    EXPECT_EQ(b.Display.FlagBits(), 0x00004123u);
    EXPECT_EQ(b.Multiplayer.PlayerFace, 4000000000u);
    // Double quotes delimit strings in the file, so inner ones come back as single quotes. The
    // first save already holds the single quotes, and the second can therefore match it byte for
    // byte.
    EXPECT_STREQ(b.Multiplayer.HostDescr, "a 'quoted' description\r\non two lines");
    EXPECT_STREQ(b.Multiplayer.Password, "s3cret");
    EXPECT_EQ(b.Sound.Driver[3], 0xAB);
    EXPECT_EQ(b.Misc.Subtitles, 0u);
    ASSERT_TRUE(Options::Save(true, true, true, true));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadUser(names[i]), first[i]) << names[i];
    // No password in the log.
    EXPECT_EQ(quarn::test::TempDir::Read(log).find("s3cret"), std::string::npos);
}

TEST_F(OptionsTest, LongStringsAreCutToTheirFields) {
    std::string longName(500, 'N');
    WriteUser("Multiplayer.ini", "MULTIPLAYER HostName \"" + longName + "\" PlayerName \"" + std::string(2000, 'P') +
                                     "\" Port 7 MULTIPLAYER");
    Options::Read(nullptr);
    const MultiplayerOptions& m = Options::Block.Multiplayer;
    // 500 characters are cut to 30 here and 2000 to 31 in PlayerName.
    EXPECT_EQ(std::string(m.HostName), std::string(30, 'N'));
    EXPECT_EQ(std::string(m.PlayerName), std::string(31, 'P'));
    EXPECT_EQ(m.Port, 7u);  // the fields after it are intact
    // The file does not mention this field, so it must still hold its default.
    EXPECT_EQ(m.HostMaxPlayers, 12u);
}

TEST_F(OptionsTest, MalformedFilesEndWithTheInputError) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"Display.ini", "display VSync 0 DISPLAY", "Not the expected identifier"},
        {"Display.ini", "12 VSync 0", "Not an identifier"},
        {"Display.ini", "DISPLAY Colour 3 DISPLAY", "Invalid keyword"},
        {"Display.ini", "DISPLAY VSync", "Unexpected end of file"},
        {"Sound.ini", "SOUND Enabled 1.5 SOUND", "Not an integer"},
        {"Misc.ini", "MISC GameName Mod1 MISC", "Not a string"},
    };
    for (const Case& c : cases) {
        // Without this, the broken Display.ini of an earlier case would still be there and could
        // raise its own error before the Sound or Misc file is reached.
        std::filesystem::remove_all(user);
        WriteUser(c.file, c.text);
        // The pattern allows a folder in front of the file name and lets the quoted source text
        // between the line number and the description span several lines.
        EXPECT_EXIT(Options::Read(nullptr), ::testing::ExitedWithCode(3),
                    std::string("File: .*") + c.file + "\nLine: 1\n(.|\n)*Description: " + c.message)
            << c.text;
    }
}

TEST_F(OptionsTest, PasswordLinesNeverReachTheLog) {
    // The stray 17 stands where a keyword is expected, so the error falls on the very line that
    // holds the password.
    WriteUser("Multiplayer.ini", "MULTIPLAYER\r\n\tPassword \"hunter2\" 17\r\nMULTIPLAYER\r\n");
    // The child must log into this test's folder: fork without re-running.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(Options::Read(nullptr), ::testing::ExitedWithCode(3), "Description: Not an identifier");
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The log was written by the child process; the parent reads it here. It must name the file
    // and line without quoting the line's text.
    std::string text = quarn::test::TempDir::Read(log);
    EXPECT_NE(text.find("INPUT ERROR"), std::string::npos);
    EXPECT_NE(text.find("Multiplayer.ini\nLine: 2"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
}

TEST_F(OptionsTest, WriteFailuresAreReported) {
    // The user folder cannot be made: a file stands in its place.
    std::filesystem::path blocked = dir.Path() / "blocked";
    dir.Write("blocked", "not a folder");
    Options::SetFolders(game.c_str(), (blocked / "sub").c_str());
    EXPECT_FALSE(Options::Save(true, false, false, false));
    // The target cannot be replaced: a folder has its name. The sections
    // written before it stay written.
    Options::SetFolders(game.c_str(), user.c_str());
    std::filesystem::create_directories(user / "Misc.ini");
    // The arguments select Display, Sound, Misc and Multiplayer, in that order. Display succeeds
    // and Misc fails, and one failure makes the whole result false.
    EXPECT_FALSE(Options::Save(true, false, true, false));
    EXPECT_TRUE(std::filesystem::is_regular_file(user / "Display.ini"));
    EXPECT_NE(quarn::test::TempDir::Read(log).find("cannot write"), std::string::npos);
    // The backslash of the folder argument becomes a slash, and ".ini" is added to the section
    // name.
    EXPECT_EQ(OptionsFilePath("options\\", "Sound"), (game / "options/Sound.ini").string());
}

}  // namespace
