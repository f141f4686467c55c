// Multiplayer game files: what each keyword stores, the errors with their
// message and line, the per-user configuration over a fresh entry, the
// demo games, and the universe's "MULTIPLAYER" sections.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "net/mpgame.h"
#include "net/wire.h"
#include "netfixture.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"

using namespace nettest;
namespace fs = std::filesystem;

namespace {

// Turns the settings into their wire image, so that two blocks can be compared as a whole and a
// difference shows even in a field no test names. The vector starts zeroed, so bytes that Pack
// might leave alone compare equal.
std::vector<uint8_t> Packed(const MPGameSettings& s) {
    std::vector<uint8_t> b(kMPGameSettingsSize);
    s.Pack(b.data());
    return b;
}

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class GameFile : public GameFileTest {};

// One file uses most of the keywords, some with a star and some without, so the mask can be
// checked for bits that are set as well as for bits that must stay clear.
TEST_F(GameFile, KeywordsStoreTheirValuesAndStarsSetTheMask) {
    // The text has to exist before the game is read, because GameName looks the description up
    // while it is being parsed.
    AddText("-known", "The known game's description");
    MPGameEntry e;
    ReadGame(e,
             "MULTIPLAYER\n"
             "\t*GameName \"known\"\n"
             "\tGameType \"skirmish\"\n"
             "\t*SceneRadius 30000.5\n"
             "\tPrepareTime 90\n"
             "\t*Duration 1200\n"
             "\t*WinningCondition 2 5\n"
             "\tMusic 7\n"
             "\tTEAM 1\n"
             "\t\tName \"Blue\"\n"
             "\t\t*Civilization 0\n"
             "\t\tTeamChangeEnabled 20\n"
             "\t\tMaxPlayers 6\n"
             "\t\t*Individual\n"
             "\t\tAvailShipValue 2000\n"
             "\t\tMinShipValue 100\n"
             "\t\t*DestroyedShipValueRet 25\n"
             "\t\tJumpedShipValueRet 7\n"
             "\t\tJumpOutEnabled CommandPanel\n"
             "\t\t*ShipTypes 1 3 ;\n"
             "\t\t*DevTypeStock 5 7/3 ;\n"
             "\t\tSpawnPoint 1 2 3  4 5  6 7 8\n"
             "\tEND\n"
             "END\n"
             "\tdeflocation \"Mars\"\n");
    const MPGameSettings& s = e.Settings;
    EXPECT_STREQ(s.GameName, "known");
    EXPECT_STREQ(s.GameDescr, "The known game's description") << "GameName also sets the text of \"-\" + name";
    EXPECT_STREQ(s.GameType, "skirmish");
    EXPECT_EQ(s.SceneRadius, 30000.5f);
    EXPECT_EQ(s.PrepareTime, 90.0f);
    EXPECT_EQ(s.Duration, 1200.0f);
    EXPECT_EQ(s.WinningCondition, 2);
    EXPECT_EQ(s.WinningConditionParam, 5);
    EXPECT_EQ(s.Music, 7);
    // The largest float stands for a time the file does not set, so zero remains usable as a real
    // value.
    EXPECT_EQ(s.JumpInTime, 3.4028235e38f) << "not given";
    // The mask belongs to the game, not to a team: stars inside TEAM set their bits here too. A
    // star on WinningCondition with two values marks both the condition and its parameter, and a
    // star on Individual sets the Teamed bit. Unstarred keywords such as PrepareTime and Music
    // leave theirs clear.
    EXPECT_EQ(s.EditableMask, mpedit::GameName | mpedit::SceneRadius | mpedit::Duration | mpedit::WinningCondition |
                                  mpedit::WinningConditionParam | mpedit::Civilization | mpedit::Teamed |
                                  mpedit::DestroyedShipValueRet | mpedit::ShipTypes | mpedit::DevTypeStock);
    const MPTeamSettings& t = s.Teams[1];
    EXPECT_EQ(t.TeamId, 1);
    EXPECT_STREQ(t.Name, "Blue");
    EXPECT_EQ(t.Civilization, 0);
    EXPECT_EQ(t.TeamChangeEnabled, 20.0f);
    EXPECT_EQ(t.MaxPlayers, 6);
    EXPECT_TRUE(t.Individual);
    EXPECT_EQ(t.MaxShips, 16) << "an Individual team without MaxShips";
    EXPECT_EQ(t.AvailShipValue, 2000);
    EXPECT_EQ(t.MinShipValue, 100);
    // The percentage scaled in double precision, rounded once.
    EXPECT_EQ(t.DestroyedShipValueRet, static_cast<float>(25 * 0.01));
    EXPECT_EQ(t.JumpedShipValueRet, static_cast<float>(7 * 0.01));
    // The one line with JumpOutEnabled and CommandPanel sets both flags, while SimulatorPanel,
    // which the file does not mention, stays false.
    EXPECT_TRUE(t.JumpOutEnabled);
    EXPECT_TRUE(t.CommandPanel);
    EXPECT_FALSE(t.SimulatorPanel);
    ASSERT_EQ(t.ShipTypeCount, 2);
    EXPECT_EQ(t.ShipTypes[0], 1);
    EXPECT_EQ(t.ShipTypes[1], 3);
    // A bare device number stocks one piece and a number with a slash gives the count, so "5 7/3"
    // stores 1 at index 5 and 3 at index 7. Types not named stay at 0.
    EXPECT_EQ(t.DevTypeStock[5], 1);
    EXPECT_EQ(t.DevTypeStock[7], 3);
    EXPECT_EQ(t.DevTypeStock[6], 0);
    // The eight numbers of SpawnPoint go, in order, to the position (1 2 3), the two single values
    // (4 and 5) and the vector (6 7 8).
    EXPECT_EQ(t.SpawnPosition.z, 3.0f);
    EXPECT_EQ(t.SpawnValue4, 4.0f);
    EXPECT_EQ(t.SpawnValue5, 5.0f);
    EXPECT_EQ(t.SpawnVector.x, 6.0f);
    EXPECT_EQ(s.Teams[2].TeamId, 0) << "teams the file does not define stay undefined";
    EXPECT_EQ(e.SourcePath, "test.mpgame");
    // Compares the last 12 characters only, since the folder in front depends on the machine. The
    // name is the game file's with the other extension.
    EXPECT_EQ(e.UserConfigPath.substr(e.UserConfigPath.size() - 12), "/test.mpgcfg");
    // The position behind the block's END, from which the mission definition (here the deflocation
    // line) can be read later.
    EXPECT_GT(e.MissionPosition, 0u);

    // The block's bytes at their wire offsets.
    std::vector<uint8_t> b = Packed(s);
    // Most offsets below are plain numbers on purpose of the check: they pin the layout itself, so
    // moving a field fails here even when packing and unpacking still agree with each other.
    EXPECT_EQ(wire::Get32(b.data(), mpgame::EditableMask), s.EditableMask);
    EXPECT_EQ(wire::Get32(b.data(), 764), 0x7F7FFFFFu) << "JumpInTime not given: the largest float";
    EXPECT_EQ(wire::GetI32(b.data(), 768), 2);
    EXPECT_EQ(wire::GetI32(b.data(), 772), 5);
    EXPECT_EQ(wire::GetI32(b.data(), 2948), 1) << "team record 1";
    EXPECT_EQ(b[2948 + 52], 1) << "Individual";
    // The stock is an array of 4-byte numbers at record offset 128, so type 7 lies at 2948 + 128 +
    // 28 = 3104.
    EXPECT_EQ(wire::GetI32(b.data(), 2948 + 128 + 4 * 7), 3) << "DevTypeStock of device type 7";
    EXPECT_EQ(std::memcmp(b.data() + 2948 + 8, "Blue", 5), 0);
    MPGameSettings back;
    back.Unpack(b.data());
    EXPECT_EQ(Packed(back), b) << "unpacking and packing again gives the same bytes";
}

TEST_F(GameFile, ParametersCopiesAndDefaults) {
    {
        // An unstarred WinningCondition with one value keeps the parameter.
        MPGameEntry e;
        // The token after the 2 is a keyword and not a number, so the condition takes one value
        // and the 9 set earlier survives. With no stars in the text the mask stays 0.
        ReadGame(e, "MULTIPLAYER WinningConditionParam 9 WinningCondition 2 Music 4 END");
        EXPECT_EQ(e.Settings.WinningCondition, 2);
        EXPECT_EQ(e.Settings.WinningConditionParam, 9);
        EXPECT_EQ(e.Settings.Music, 4);
        EXPECT_EQ(e.Settings.EditableMask, 0u);
    }
    {
        // GameName of an id without text: the id, and "-" + id as description.
        MPGameEntry e;
        ReadGame(e, "MULTIPLAYER *GameName \"x\" END");
        EXPECT_STREQ(e.Settings.GameName, "x");
        EXPECT_STREQ(e.Settings.GameDescr, "-x");
        // Just the bit of GameName: the description is filled in along with the name, but it is
        // not marked editable by that star.
        EXPECT_EQ(e.Settings.EditableMask, 0x2u);
    }
    {
        // Copy takes the whole record of team 1, lists included, and keeps id 2.
        MPGameEntry e;
        ReadGame(e,
                 "MULTIPLAYER\n"
                 "TEAM 1 Name \"One\" Civilization 0 MaxShips 5 AvailShipValue 700 ShipTypes 1 ; "
                 "DevTypeStock 1/2 4 ; SimulatorPanel END\n"
                 "TEAM 2 Copy 1 END\n"
                 "TEAM 3 Copy 1 Name \"Three\" MaxShips 0 Teamed END\n"
                 "END");
        const MPTeamSettings& one = e.Settings.Teams[1];
        // Taken by value, because its id is changed below to make the two records comparable byte
        // for byte.
        MPTeamSettings two = e.Settings.Teams[2];
        EXPECT_EQ(two.TeamId, 2);
        two.TeamId = 1;
        std::vector<uint8_t> a(kMPTeamSettingsSize), b(kMPTeamSettingsSize);
        one.Pack(a.data());
        two.Pack(b.data());
        EXPECT_EQ(a, b) << "everything but the id is team 1's";
        EXPECT_STREQ(e.Settings.Teams[3].Name, "Three");
        EXPECT_EQ(e.Settings.Teams[3].DevTypeStock[1], 2);
        // Copy brought in team 1's limit of 5 and the explicit 0 then cleared it. A limit of 0
        // counts as not given, so the default for a Teamed team applies.
        EXPECT_EQ(e.Settings.Teams[3].MaxShips, 8) << "a Teamed team without MaxShips";
    }
    {
        // Over-long texts are cut to their rooms.
        std::string long600(600, 'd'), long60(60, 'n'), long40(40, 't');
        // Each text is longer than its room, and it is cut without an error: 40 to 30 characters
        // for the type, 60 to 50 for the name, 600 to 500 for the description and 40 to 31 for the
        // team name.
        MPGameEntry e;
        ReadGame(e, "MULTIPLAYER GameType \"" + long40 + "\" GameName \"" + long60 + "\" GameDescr \"" + long600 +
                        "\" TEAM 2 Name \"" + long40 + "\" END END");
        EXPECT_EQ(std::string(e.Settings.GameType), std::string(30, 't'));
        EXPECT_EQ(std::string(e.Settings.GameName), std::string(50, 'n'));
        EXPECT_EQ(std::string(e.Settings.GameDescr), std::string(500, 'd'));
        EXPECT_EQ(std::string(e.Settings.Teams[2].Name), std::string(31, 't'));
    }
    {
        // The block may end with the data; keywords in any case.
        MPGameEntry e;
        // Neither the team nor the game has an END here; the end of the data closes both. The
        // limit given as 2 also wins over the Individual default of 16.
        ReadGame(e, "multiplayer jumpintime 12.5 team 3 individual maxships 2");
        EXPECT_EQ(e.Settings.JumpInTime, 12.5f);
        EXPECT_EQ(e.Settings.Teams[3].MaxShips, 2);
        EXPECT_TRUE(e.Settings.Teams[3].Individual);
    }
}

TEST_F(GameFile, BadFilesNameTheMessageAndTheLine) {
    // Rows worth knowing: team 2 may copy neither itself nor a team 3 that the file has not
    // defined, and a list without its ";" runs on to the next keyword, where it fails without a
    // message text.
    struct Case {
        const char* text;
        const char* message;  // "" = the error without message line
        int line;
    } cases[] = {
        {"", "Unexpected end of file", 1},
        {"\"MULTIPLAYER\"", "Not an identifier", 1},
        {"MISSION", "Not the expected identifier", 1},
        {"MULTIPLAYER\n\tBogus 1\nEND", "Invalid keyword", 2},
        {"MULTIPLAYER\n\t5\nEND", "Not an identifier", 2},
        {"MULTIPLAYER\n\tGameName 5\nEND", "Not a string", 2},
        {"MULTIPLAYER\n\tTEAM 4\nEND", "Invalid team ID", 2},
        {"MULTIPLAYER\n\tTEAM 1\n\t\tColour 1\n\tEND\nEND", "Invalid keyword", 3},
        {"MULTIPLAYER\nTEAM 1\nCivilization 10\nEND\nEND", "Invalid civilization ID", 3},
        {"MULTIPLAYER\nTEAM 1 END\nTEAM 2\nCopy 2\nEND\nEND", "Invalid team ID", 4},
        {"MULTIPLAYER\nTEAM 2\nCopy 3\nEND\nEND", "Invalid team ID", 3},
        {"MULTIPLAYER\nTEAM 1\nShipTypes 1\n4 ;\nEND\nEND", "Invalid shiptype", 4},
        {"MULTIPLAYER\nTEAM 1\nShipTypes 400 ;\nEND\nEND", "Invalid shiptype", 3},
        {"MULTIPLAYER\nTEAM 1\nCivilization 0\nShipTypes 1 3 2 ;\nEND\nEND",
         "Shiptype's civilization does not match team's", 4},
        {"MULTIPLAYER\nTEAM 1\nShipTypes 1 1 1 1 1 1 1 1 1 1\n1 ;\nEND\nEND", "Too many shiptypes", 4},
        {"MULTIPLAYER\nTEAM 1\nDevTypeStock 2 10 ;\nEND\nEND", "Invalid device type", 3},
        {"MULTIPLAYER\nTEAM 1\nDevTypeStock 0 ;\nEND\nEND", "Invalid device type", 3},
        {"MULTIPLAYER\nTEAM 1\nCivilization 1\nDevTypeStock 2/4 1 ;\nEND\nEND",
         "Device type's civilization does not match team's", 4},
        {"MULTIPLAYER\nTEAM 1\nShipTypes 1 2\nEND\nEND", "", 4},
        {"MULTIPLAYER\nTEAM 1\nDevTypeStock 2/2 3\nMaxShips 4\nEND\nEND", "", 4},
        {"MULTIPLAYER\nTEAM 1\nDevTypeStock 2/x ;\nEND\nEND", "Not an integer", 3},
        {"MULTIPLAYER\n*", "Unexpected end of file", 2},
    };
    for (const Case& c : cases) {
        std::string error = ErrorOf(c.text);
        // Fatal, because an empty text means the file was read without an error and leaves no
        // message or line to take apart below.
        ASSERT_FALSE(error.empty()) << c.text;
        EXPECT_EQ(Description(error), c.message) << c.text;
        EXPECT_EQ(LineOf(error), c.line) << c.text;
        EXPECT_NE(error.find("File: test.mpgame"), std::string::npos) << error;
    }
}

TEST_F(GameFile, AnErrorEndsTheProgramThroughTheInputErrorBox) {
    // The statement runs in a child process, so removing the hook there leaves it in place for the
    // other tests. The child must exit with code 3, and its error output must show the heading,
    // the file, the line and the message in that order.
    EXPECT_EXIT(
        {
            SetInputErrorHook(nullptr);
            MPGameEntry e;
            CVReader r;
            const char text[] = "MULTIPLAYER\n\tTEAM 1\n\t\tShipTypes 9 ;\n";
            r.OpenMemory("universe\\multiplayer\\bad.mpgame", text, sizeof text - 1);
            e.Read(&r);
        },
        ::testing::ExitedWithCode(3), "INPUT ERROR(.|\n)*bad.mpgame(.|\n)*Line: 3(.|\n)*Invalid shiptype");
}

// ---------------------------------------------------------------- user configuration

class UserConfig : public GameFileTest {
protected:
    // Chosen to differ from the edits made later: team 1 has a limit of 3 ships, team 2 is
    // Individual and team 3 is not defined, so the tests can tell a loaded value from one the game
    // file supplied.
    const std::string kGame =
        "MULTIPLAYER GameName \"orig\" *SceneRadius 100 *Duration 60 Music 2\n"
        "TEAM 1 Name \"A\" Civilization 0 *MaxShips 3 AvailShipValue 500 ShipTypes 1 ; END\n"
        "TEAM 2 Name \"B\" Individual END\n"
        "END\n";
    // Reads the game first and sets the path second, because reading fills in UserConfigPath
    // itself. The replacement keeps the tests' configuration inside the temporary folder.
    void Fresh(MPGameEntry& e) {
        ReadGame(e, kGame);
        e.UserConfigPath = (tmp.Path() / "user" / "game.mpgcfg").string();
    }
};

// Edits one entry, saves it, and loads the configuration into a second entry read from the same
// game. What then differs from the game file must have come through the configuration.
TEST_F(UserConfig, SavedEditsLoadOverAFreshEntry) {
    MPGameEntry edited;
    Fresh(edited);
    MPGameSettings& s = edited.Settings;
    s.SceneRadius = 4321.5f;
    s.PrepareTime = 17;
    s.Duration = 999;
    s.JumpInTime = 12;
    s.WinningCondition = 3;
    s.WinningConditionParam = 8;
    s.Music = 9;
    s.Teams[1].Civilization = 1;
    s.Teams[1].ShipTypes[0] = 2;
    // The last entry of the stock, at record offset 128 + 4 * 499 = 2124, so a record saved too
    // short would lose it.
    s.Teams[1].DevTypeStock[499] = 77;
    s.Teams[1].MaxShips = 0;  // loads as the default
    s.Teams[2].AvailShipValue = 1234;
    s.Teams[2].MaxShips = 0;
    s.Teams[3].TeamId = 3;  // a team the host added
    s.Teams[3].MaxShips = 5;
    s.Teams[1].SpawnValue4 = 66;  // not kept by the configuration
    // Changed only to show that it does not come back: the configuration leaves the texts to the
    // game file.
    std::strcpy(s.GameName, "renamed");
    ASSERT_TRUE(edited.SaveUserConfig());
    EXPECT_TRUE(fs::exists(edited.UserConfigPath));
    // Looks at what the save left in the folder; a file with any other extension fails the test.
    for (const auto& f : fs::directory_iterator(tmp.Path() / "user"))
        EXPECT_EQ(f.path().extension(), ".mpgcfg") << "no temporary file is left: " << f.path();

    MPGameEntry loaded;
    Fresh(loaded);
    // Taken before loading, as the reference for the bytes that the configuration must not touch.
    std::vector<uint8_t> before = Packed(loaded.Settings);
    ASSERT_TRUE(loaded.LoadUserConfig());
    std::vector<uint8_t> saved = Packed(s), after = Packed(loaded.Settings);
    // These 32 bytes hold the editable game settings, among them the start time at 764 and the
    // winning condition with its parameter at 768 and 772.
    EXPECT_TRUE(std::equal(saved.begin() + 748, saved.begin() + 780, after.begin() + 748)) << "settings 748..779";
    for (int t = 1; t <= 3; ++t) {
        size_t at = mpgame::TeamOffset(t);
        EXPECT_EQ(wire::GetI32(after.data(), at), t);
        // MaxShips (record offset 56) is the one field the load changes: 0 takes the default.
        std::vector<uint8_t> want(saved.begin() + at + 40, saved.begin() + at + 2128);
        // Both copies begin at record offset 40, so their index 16 is offset 56, the ship limit.
        // The two comparisons below cover indexes 0 to 15 and 20 onwards and leave out just those
        // four bytes.
        std::vector<uint8_t> got(after.begin() + at + 40, after.begin() + at + 2128);
        EXPECT_EQ(std::vector<uint8_t>(want.begin(), want.begin() + 16), std::vector<uint8_t>(got.begin(), got.begin() + 16));
        EXPECT_EQ(std::vector<uint8_t>(want.begin() + 20, want.end()), std::vector<uint8_t>(got.begin() + 20, got.end()))
            << "team " << t << " bytes 60..2127";
    }
    // The game file gave this team 3 ships and the configuration stored 0. Getting 8 shows that
    // the stored 0 replaced the 3 and was then turned into the default.
    EXPECT_EQ(loaded.Settings.Teams[1].MaxShips, 8) << "Teamed, stored 0";
    EXPECT_EQ(loaded.Settings.Teams[2].MaxShips, 16) << "Individual, stored 0";
    EXPECT_EQ(loaded.Settings.Teams[3].MaxShips, 5);
    EXPECT_STREQ(loaded.Settings.GameName, "orig") << "the game's texts are the file's";
    // The edited entry had 66 here; the loaded one keeps the value it got from the game file.
    EXPECT_EQ(loaded.Settings.Teams[1].SpawnValue4, 0.0f);
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + 748, after.begin())) << "bytes before 748 untouched";
}

// Loading is all or nothing: whatever is wrong with the file, the entry must keep its earlier
// bytes, even when the first part of the file could be read.
TEST_F(UserConfig, AMissingOrBadFileChangesNothing) {
    MPGameEntry e;
    Fresh(e);
    std::vector<uint8_t> before = Packed(e.Settings);
    EXPECT_FALSE(e.LoadUserConfig()) << "missing";
    EXPECT_EQ(Packed(e.Settings), before);

    // The cases write their files directly, and opening a file for writing does not create its
    // folder.
    fs::create_directories(tmp.Path() / "user");
    struct Case {
        const char* what;
        std::function<void(const char*)> write;
    } cases[] = {
        {"not a configuration", [](const char* p) { std::ofstream(p, std::ios::binary) << "garbage here"; }},
        {"short", [](const char* p) {
             CVFile f;
             ASSERT_TRUE(f.OpenOut(p, "MPGAMECFG", true, true));
             // The 32 bytes of settings are complete and the file then stops 3 bytes into the
             // first team. A loader that stored the settings as it read them would already have
             // changed the entry.
             uint8_t settings[32] = {1, 2, 3};
             f.Write(settings, sizeof settings);
             f.Write(settings, 3);
             ASSERT_TRUE(f.Close());
         }},
        {"team id of another record", [](const char* p) {
             CVFile f;
             ASSERT_TRUE(f.OpenOut(p, "MPGAMECFG", true, true));
             // The full size of a configuration, so the length is right and only the content is
             // wrong: 32 bytes of settings and three team records of 2092, each a 4-byte id and
             // the 2088 bytes of record offsets 40 to 2127.
             std::vector<uint8_t> bytes(32 + 3 * 2092, 0);
             // The first record's id follows straight after the settings, and 7 is not the number
             // of that team.
             bytes[32] = 7;
             f.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
             ASSERT_TRUE(f.Close());
         }},
        {"too many ship types", [](const char* p) {
             CVFile f;
             ASSERT_TRUE(f.OpenOut(p, "MPGAMECFG", true, true));
             std::vector<uint8_t> bytes(32 + 3 * 2092, 0);
             // The count of ship types is at record offset 84. In the file that is 32 for the
             // settings, 4 for the id and 84 - 40 = 44 into the kept part, so byte 80. A team
             // takes at most 10 types, and 11 would run past the list.
             bytes[32 + 4 + (84 - 40)] = 11;
             f.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
             ASSERT_TRUE(f.Close());
         }},
    };
    // The same entry goes through each case, so a change left behind by one bad file would also
    // fail the cases after it.
    for (const Case& c : cases) {
        c.write(e.UserConfigPath.c_str());
        EXPECT_FALSE(e.LoadUserConfig()) << c.what;
        EXPECT_EQ(Packed(e.Settings), before) << c.what;
    }
}

// ---------------------------------------------------------------- demo game and universe

class DemoGames : public DemoUniverseTest {
protected:
    // Opens the game through the virtual disk and owns the reader until the end of the call. The
    // assertion leaves only this helper when the file is missing; the calling test goes on with an
    // entry that was never read.
    void ReadDemo(MPGameEntry& e, const char* name) {
        std::unique_ptr<CVReader> r(VDisk->Open((std::string("universe\\multiplayer\\") + name).c_str()));
        ASSERT_TRUE(r) << name;
        e.Read(r.get());
    }
};

TEST_F(DemoGames, TheDemoGamesReadAgainstTheDemoUniverse) {
    Load();
    MPGameEntry duel, all, mirror;
    ReadDemo(duel, "duel.mpgame");
    ReadDemo(all, "freeforall.mpgame");
    ReadDemo(mirror, "mirror.mpgame");
    EXPECT_STREQ(duel.Settings.GameName, "Duel over Mars");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // description begins with these words.
    EXPECT_EQ(std::string(duel.Settings.GameDescr).rfind("Two fleets", 0), 0u);
    EXPECT_EQ(duel.Settings.Teams[1].TeamId, 1);
    EXPECT_EQ(duel.Settings.Teams[2].TeamId, 2);
    EXPECT_FALSE(duel.Settings.Teams[1].Individual);
    EXPECT_TRUE(duel.Settings.EditableMask & mpedit::DevTypeStock);
    EXPECT_TRUE(duel.Settings.EditableMask & mpedit::AvailShipValue);
    EXPECT_TRUE(all.Settings.Teams[1].Individual);
    EXPECT_EQ(all.Settings.Teams[1].MaxShips, 16);
    // An id of 0 marks a team the file does not define, so the free-for-all has just the one
    // Individual team.
    EXPECT_EQ(all.Settings.Teams[2].TeamId, 0);
    EXPECT_EQ(mirror.Settings.Teams[2].ShipTypeCount, mirror.Settings.Teams[1].ShipTypeCount);
    EXPECT_STRNE(mirror.Settings.Teams[2].Name, mirror.Settings.Teams[1].Name);
    // The mission definition follows the block.
    std::unique_ptr<CVReader> r(VDisk->Open("universe\\multiplayer\\duel.mpgame"));
    ASSERT_TRUE(r);
    // A second reader on the same file starts at the position recorded by the first read. Finding
    // the keyword Name there shows that the position lies right behind the block, with nothing of
    // the definition swallowed.
    r->Seek(duel.MissionPosition);
    char tok[TOKEN_BUFFER_SIZE];
    EXPECT_EQ(r->NextToken(tok), TOKEN_IDENTIFIER);
    EXPECT_STREQ(tok, "Name");
}

// A client looks the host's game up among the games of its folders.
TEST_F(DemoGames, AGameFolderGivesEveryGameOfTheExtensionAndNothingElse) {
    Load();
    std::vector<std::string> names;
    for (const auto& g : ReadGameFolder("universe\\multiplayer\\", ".mpgame")) names.push_back(g->Settings.GameName);
    std::sort(names.begin(), names.end());
    // An exact count, so a demo game added to or removed from the folder needs this number changed
    // as well.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_NE(std::find(names.begin(), names.end(), "Duel over Mars"), names.end());
    EXPECT_TRUE(ReadGameFolder("universe\\multiplayer\\", ".nothing").empty());
    // A folder that does not exist gives an empty list, the same as one without matching files,
    // and no error.
    EXPECT_TRUE(ReadGameFolder("universe\\no_such_folder\\", ".mpgame").empty());
}

// A mod's multiplayer games join the universe's missions when it loads,
// each with its mission definition; a file that holds only the block gets
// its mission all the same.
TEST_F(DemoGames, AModsMultiplayerGamesBecomeMissionsWhenTheUniverseLoads) {
    const std::filesystem::path game = CopyDemo();
    const std::filesystem::path mod = game / "universe" / "mod_multiplayer";
    std::filesystem::create_directories(mod);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // on disk before the universe loads.
    std::ofstream(mod / "rim.mpgame", std::ios::binary)
        << "MULTIPLAYER\nGameName \"Rim Skirmish\"\nEND\n\tdeflocation \"Mars\"\n";
    std::ofstream(mod / "bare.mpgame", std::ios::binary) << "MULTIPLAYER\nGameName \"Bare Game\"\nEND\n";
    // Has to come after both files are written, since the mod's games are picked up during the
    // load.
    ASSERT_TRUE(universe->Load());
    for (const char* name : {"[multiplayer] rim skirmish", "[multiplayer] bare game"}) {
        const int slot = FindMissionSlotByName(name);
        // Fatal, because the slot is used as an index next and a failed search gives no usable
        // one. The names asked for are in lower case while the files write capitals, so the search
        // must ignore case.
        ASSERT_GT(slot, 0) << name << "\n" << LogText();
        EXPECT_TRUE(Missions[slot]->Multiplayer) << name;
    }
    EXPECT_EQ(Missions[FindMissionSlotByName("[multiplayer] rim skirmish")]->DefLocation, universe->FindByName("Mars"))
        << "its mission definition is read";
}

TEST_F(DemoGames, AUniverseMultiplayerSectionBecomesAMissionInTheFirstFreeSlot) {
    Load();
    // The demo's numbered missions hold the slots from 1 up to the first
    // free one, which the multiplayer section takes.
    int free = 1;
    while (free < kMissionCount && Missions[free] && !Missions[free]->Multiplayer) ++free;
    ASSERT_LT(free, kMissionCount);
    ASSERT_GT(free, 1) << "the demo campaign has numbered missions";
    UMission* m = Missions[free];
    // A null pointer here means that the loop stopped at an empty slot, so the section produced no
    // mission where one was expected.
    ASSERT_NE(m, nullptr) << "slot " << free;
    EXPECT_EQ(m->Identifier, "[MULTIPLAYER] Skirmish at Earth");
    EXPECT_TRUE(m->Multiplayer);
    EXPECT_EQ(m->DefLocation, universe->FindByName("Earth")) << "its mission definition is read";
    EXPECT_EQ(FindMissionSlotByName("[multiplayer] skirmish at earth"), free);
    EXPECT_NE(LogText().find("mission " + std::to_string(free) + ": \"[MULTIPLAYER] Skirmish at Earth\""),
              std::string::npos);

    // Every slot taken: the next section is refused.
    for (int i = 1; i < kMissionCount; ++i)
        if (!Missions[i]) Missions[i] = new UMission(i);
    CVReader r(VDisk);
    const char text[] = "MULTIPLAYER\nGameName \"late\"\nEND\n\tdeflocation \"Earth\"\n";
    // The size leaves out the zero that ends the literal, which is not part of the text.
    ASSERT_TRUE(r.OpenMemory("late.mission", text, sizeof text - 1));
    std::string error;
    char head[TOKEN_BUFFER_SIZE];
    // ReadMissionSection expects its caller to have read the section's first word already, so that
    // word is taken here and passed along.
    r.NextToken(head);
    try {
        ReadMissionSection(&r, head);
    } catch (const InputErrorSeen& e) {
        error = e.text;
    }
    EXPECT_EQ(Description(error), "No more mission slots");
    EXPECT_EQ(LineOf(error), 3);
}

}  // namespace
