// Bad input as a player, a modder or a damaged download would give it:
// numbers no field can hold, names that leave the game folder, option files
// with values out of range or that are not files at all, and the atomic
// writes that keep files whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "support/accesswatch.h"
#include "support/tempdir.h"
#include "support/savetext.h"

namespace fs = std::filesystem;

namespace {

// The input-error box, caught: its text (file, line, marked line,
// description) instead of the end of the process.
using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class HookedInputErrors {
public:
    HookedInputErrors() { SetInputErrorHook(ThrowInputError); }
    ~HookedInputErrors() { SetInputErrorHook(nullptr); }
};

// "" when `run` returned, else the input error's text.
std::string InputErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const InputErrorSeen& e) {
        return e.text;
    }
    return "";
}

std::string Description(const std::string& text) {
    const size_t at = text.find("Description: ");
    return at == std::string::npos ? "" : text.substr(at + 13);
}

// ---------------------------------------------------------------- numbers

TEST(BadNumbers, OutOfRangeNumbersAreInputErrorsWithFileAndLine) {
    HookedInputErrors hook;
    ClearConstants();
    // Each case is read on line 2 of "data.ini" by one typed read; "=" gives
    // the value read, "!" the description of the input error.
    struct Case {
        const char* text;
        // i integer, u unsigned, f float (double field), g float (float field),
        // v vector, s scalar vector, c colour, l int list, d id set, k constants
        char read;
        const char* expected;
    } cases[] = {
        // integers: the 32-bit span, checked instead of saturated
        {"2147483647", 'i', "=2147483647"},
        {"4294967295", 'i', "=-1"},  // "%u" fields keep their bits
        {"-2147483648", 'i', "=-2147483648"},
        {"4294967296", 'i', "!Value out of range"},
        {"-2147483649", 'i', "!Value out of range"},
        {"99999999999999999999", 'i', "!Value out of range"},
        {"-99999999999999999999", 'i', "!Value out of range"},
        {"0xFFFFFFFF", 'i', "=-1"},   // the tokenizer's own rule stays
        {"0x1FFFFFFFF", 'i', "=-1"},  // more than eight digits wrap, as before
        {"-", 'i', "=0"},             // a lone sign is the integer 0
        {"12", 'u', "=12"},
        {"-5", 'u', "!Value out of range"},  // a count cannot be negative
        {"99999999999999999999", 'u', "!Value out of range"},
        // floats: finite and within what a float field holds
        {"1e38", 'f', "=1e+38"},
        {"-3.4e38", 'f', "=-3.4e+38"},
        {"1e39", 'f', "=1e+39"},  // a double field holds it
        {"1.7976931348623157E+308", 'f', "=1.79769e+308"},
        {"1e39", 'g', "!Value out of range"},  // a float field does not
        {"-1e39", 'g', "!Value out of range"},
        {"3.4028235E+38", 'g', "=3.40282e+38"},  // the largest float as "%G" writes it
        {"1e400", 'g', "!Value out of range"},
        {"1e400", 'f', "!Value out of range"},
        {"-1e999", 'f', "!Value out of range"},
        {"1e-400", 'f', "=0"},  // too small to tell from 0: 0
        {"1.#INF", 'f', "=0"},  // the tokenizer's infinity reads as 0.0
        {"12345678901234567890123", 'f', "=1.23457e+22"},
        {"<1, 2, 1e39>", 'v', "!Value out of range"},
        {"<1, 2, 3>", 'v', "=1 2 3"},
        {"1e400", 's', "!Value out of range"},
        {"1 1e999 0", 'c', "!Value out of range"},
        {"1 99999999999 ;", 'l', "!Value out of range"},
        {"3 99999999999 ;", 'd', "!Id out of range"},
        // constants are floats
        {"HUGE 1e999", 'k', "!Value out of range"},
        {"BIG 1e39", 'k', "!Value out of range"},
        {"FINE 3e38 end", 'k', "=FINE"},
    };
    for (const Case& c : cases) {
        const std::string data = std::string("// first line\r\n") + c.text + "\r\n";
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("data.ini", data.data(), data.size()));
        std::string got;
        const std::string error = InputErrorOf([&] {
            char buf[64];
            switch (c.read) {
                case 'i':
                    got = std::to_string(r.ReadInteger());
                    break;
                case 'u':
                    got = std::to_string(r.ReadUnsigned());
                    break;
                case 'f':
                    std::snprintf(buf, sizeof buf, "%g", r.ReadFloat());
                    got = buf;
                    break;
                case 'g':
                    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(r.ReadSingle()));
                    got = buf;
                    break;
                case 'v':
                case 's': {
                    Vector3 v;
                    r.ReadVector(&v, c.read == 's');
                    std::snprintf(buf, sizeof buf, "%g %g %g", v.x, v.y, v.z);
                    got = buf;
                    break;
                }
                case 'c': {
                    float rgb[4];
                    r.ReadRGB(rgb, false);
                    break;
                }
                case 'l': {
                    int32_t values[4];
                    int32_t count = 0;
                    r.ReadIntList(values, &count, 4, INT32_MIN, INT32_MAX);
                    break;
                }
                case 'd': {
                    uint8_t flags[16] = {};
                    r.ReadIdSet(flags, 0, 16);
                    break;
                }
                case 'k': {
                    r.ReadConstants();
                    float v = 0;
                    got = FindConstant("FINE", &v) ? "FINE" : "";
                    break;
                }
            }
        });
        if (c.expected[0] == '=') {
            EXPECT_EQ(error, "") << c.text;
            EXPECT_EQ(got, c.expected + 1) << c.text;
        } else {
            EXPECT_EQ(Description(error), c.expected + 1) << c.text << "\n" << error;
            EXPECT_EQ(error.rfind("File: data.ini\nLine: 2\n", 0), 0u) << c.text << "\n" << error;
        }
    }
    ClearConstants();
}

TEST(BadNumbers, ReadsThatLeaveTheDecisionToTheCaller) {
    HookedInputErrors hook;
    const std::string data = "5 99999999999999999999 -1 1e999 0.5 2";
    CVReader r;
    ASSERT_TRUE(r.OpenMemory("opt.ini", data.data(), data.size()));
    int64_t i = -7;
    EXPECT_TRUE(r.ReadIntegerIn(0, 10, &i));
    EXPECT_EQ(i, 5);
    EXPECT_FALSE(r.ReadIntegerIn(0, 10, &i));  // consumed, out of range
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(r.ReadIntegerIn(0, 10, &i));
    double d = -7;
    EXPECT_FALSE(r.ReadFloatIn(0, 10, &d));
    EXPECT_TRUE(r.ReadFloatIn(0, 1, &d));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(r.ReadFloatIn(0, 1, &d));
    // The end of the data, and a wrong kind, stay input errors.
    EXPECT_EQ(Description(InputErrorOf([&] { r.ReadFloatIn(0, 1, &d); })), "Unexpected end of file");
    CVReader w;
    ASSERT_TRUE(w.OpenMemory("opt.ini", "word", 4));
    EXPECT_EQ(Description(InputErrorOf([&] { w.ReadIntegerIn(0, 1, &i); })), "Not an integer");
}

// A constants file with a value no float holds stops loading with the
// input error, through the virtual disk as the game loads it.
TEST(BadNumbers, ConstantsFileWithAnInfiniteValue) {
    HookedInputErrors hook;
    quarn::test::TempDir dir;
    dir.Write("universe/consts.ini", "SPEED 3\r\nHUGE 1e999\r\nend\r\n");
    CVDisk::SetCurrentFolder(dir.Path().c_str());
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    CVDisk* saved = VDisk;
    VDisk = &disk;
    ClearConstants();
    const std::string error = InputErrorOf([] { LoadConstantsFile("universe\\consts.ini"); });
    VDisk = saved;
    EXPECT_EQ(Description(error), "Value out of range");
    EXPECT_NE(error.find("File: universe\\consts.ini\nLine: 2\n"), std::string::npos) << error;
    EXPECT_NE(error.find(">>>1e999<<<"), std::string::npos) << error;
    float v = 0;
    EXPECT_FALSE(FindConstant("HUGE", &v));
    ClearConstants();
    CVDisk::SetCurrentFolder(nullptr);
}

// ---------------------------------------------------------------- names

using quarn::test::AccessWatch;

class OutsideNames : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir.Path() / "game";
        outside = dir.Path() / "outside" / "secret.ini";
        dir.Write("outside/secret.ini", "SECRET 1\r\n");
        fs::create_directories(game);
        CVDisk::SetCurrentFolder(game.c_str());
        CVDisk::ForgetListings();
        log = dir.Path() / "log.txt";
        LogSetPath(log.c_str());
        LogEnable(true);
    }
    void TearDown() override {
        LogSetPath(nullptr);
        CVDisk::SetCurrentFolder(nullptr);
        CVDisk::ForgetListings();
    }
    // Reads every token of the reader; the input error's text, or "".
    static std::string LexAll(CVReader* r) {
        return InputErrorOf([r] {
            char buf[TOKEN_BUFFER_SIZE];
            while (r->NextToken(buf) != TOKEN_END) {
            }
        });
    }

    quarn::test::TempDir dir;
    fs::path game, outside, log;
    HookedInputErrors hook;
};

TEST_F(OutsideNames, IncludesInDataSavesAndModsThatLeaveTheGameFolder) {
    AccessWatch watch(outside);
    ASSERT_TRUE(watch.Works());
    const std::string abs = outside.string();
    // The include lines: an absolute path, drive-style names, a name rooted
    // at the drive, and ".." that climbs out of the game folder.
    const std::vector<std::string> lines = {
        "#include \"" + abs + "\"",
        "#include \"C:\\\\outside\\\\secret.ini\"",
        "#include \"c:secret.ini\"",
        "#include \"\\\\outside\\\\secret.ini\"",
        "#include \"//outside/secret.ini\"",
        "#include \"..\\\\outside\\\\secret.ini\"",
        "#include \"data\\\\..\\\\..\\\\outside\\\\secret.ini\"",
    };
    // The same lines in a data file, a saved game (scrambled and compressed,
    // opened through the disk with its signature) and a mod's file.
    enum Where { Data, Save, Mod };
    for (Where where : {Data, Save, Mod}) {
        for (const std::string& line : lines) {
            const std::string text = "VALUE 1\r\n" + line + "\r\nVALUE 2\r\n";
            CVDisk disk;
            ASSERT_TRUE(disk.Init());
            CVReader* r = nullptr;
            std::string shown;
            if (where == Data) {
                dir.Write("game/data/main.ini", text);
                r = disk.Open("data\\main.ini");
                shown = "data\\main.ini";
            } else if (where == Save) {
                fs::create_directories(game / "saves");
                CVFile f;
                ASSERT_TRUE(
                    f.OpenOut((game / "saves" / "slot1.sav").c_str(), "Quarn Saved Game", true, true));
                ASSERT_TRUE(f.Write(text.data(), static_cast<uint32_t>(text.size())));
                ASSERT_TRUE(f.Close());
                r = disk.Open("saves\\slot1.sav", nullptr, true, true, "Quarn Saved Game", true);
                shown = "saves\\slot1.sav";
            } else {
                dir.Write("game/mods/demo/data/mod.ini", text);
                ASSERT_TRUE(disk.MountMod(game.c_str(), "demo"));
                r = disk.Open("data\\mod.ini");
                shown = "data\\mod.ini";
            }
            ASSERT_NE(r, nullptr) << where << " " << line;
            const std::string error = LexAll(r);
            delete r;
            EXPECT_EQ(Description(error), "Cannot find include file") << where << " " << line << "\n"
                                                                      << error;
            EXPECT_EQ(error.rfind("File: " + shown + "\nLine: 2\n", 0), 0u) << where << " " << line << "\n"
                                                                            << error;
        }
    }
    EXPECT_EQ(watch.Events(), 0) << "a file outside the game folder was read";
}

TEST_F(OutsideNames, NamesFromDataSavesModsAndTheNetworkAreRefusedByTheDisk) {
    AccessWatch watch(outside);
    ASSERT_TRUE(watch.Works());
    // A copy of the secret inside the game folder under the rooted names'
    // relative form, so that a name that lost its root would find a file.
    dir.Write("game/outside/secret.ini", "INSIDE 1\r\n");
    dir.Write("game/mods/demo/readme.txt", "mod");
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    ASSERT_TRUE(disk.MountMod(game.c_str(), "demo"));
    for (const std::string& name :
         {outside.string(), std::string("C:\\outside\\secret.ini"), std::string("c:outside\\secret.ini"),
          std::string("\\outside\\secret.ini"), std::string("/outside/secret.ini"),
          std::string("..\\outside\\secret.ini")}) {
        EXPECT_EQ(disk.Open(name.c_str()), nullptr) << name;
        EXPECT_EQ(disk.Open(name.c_str(), nullptr, false), nullptr) << name;  // streamed (sounds, videos)
        EXPECT_EQ(disk.OpenReader(name.c_str(), nullptr, true, true, nullptr, false, 0), nullptr) << name;
        EXPECT_EQ(CVDisk::ResolveLoosePath(game.string(), name.c_str()), "") << name;
    }
    // Through a search-list prefix that is itself rooted: refused as well.
    EXPECT_EQ(disk.Open("secret.ini", (outside.parent_path().string() + "/").c_str()), nullptr);
    // The relative name still works.
    CVReader* inside = disk.Open("outside\\secret.ini");
    ASSERT_NE(inside, nullptr);
    delete inside;
    EXPECT_EQ(watch.Events(), 0) << "a file outside the game folder was read";
    const std::string text = quarn::test::TempDir::Read(log);
    EXPECT_NE(text.find("***** file refused: \"" + outside.string() + "\": not a name below the game folder"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("***** file refused: \"C:\\outside\\secret.ini\""), std::string::npos) << text;
}

TEST(RootedNames, Table) {
    struct Case {
        const char* name;
        bool rooted;
    } cases[] = {
        {"/etc/passwd", true}, {"\\x.ini", true}, {"\\\\server\\share", true}, {"C:\\x", true},
        {"c:x", true},         {"Z:", true},      {"universe\\x.ini", false},  {"a:b", true},
        {"ab:c", false},       {"1:x", false},    {"x/C:\\y", false},          {"", false},
        {"..\\x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRootedName(c.name), c.rooted) << c.name;
}

// ---------------------------------------------------------------- option files

class BadOptions : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir.Path() / "game";
        user = dir.Path() / "user";
        fs::create_directories(game);
        fs::create_directories(user);
        Options::SetFolders(game.c_str(), user.c_str());
        Options::ResetToDefaults();
        log = dir.Path() / "log.txt";
        LogSetPath(log.c_str());
        LogEnable(true);
    }
    void TearDown() override {
        LogSetPath(nullptr);
        Options::SetFolders(nullptr, nullptr);
        Options::ResetToDefaults();
    }
    quarn::test::TempDir dir;
    fs::path game, user, log;
};

TEST_F(BadOptions, ValuesOutOfRangeGetTheDefaultAndOneLogLine) {
    struct Case {
        const char* section;   // file and first word
        const char* line;      // the bad line (line 2 of the file)
        const char* key;       // the option named in the log line
        const char* fallback;  // the default the log line names
        std::function<bool(const OptionsBlock&)> check;
    } cases[] = {
        {"Display", "WindowedSize 99999999999999999999 720", "WindowedSize", "1280 720",
         [](const OptionsBlock& b) {
             return b.Display.WindowedSize[0] == 1280 && b.Display.WindowedSize[1] == 720;
         }},
        {"Display", "WindowedSize -1 720", "WindowedSize", "1280 720",
         [](const OptionsBlock& b) { return b.Display.WindowedSize[0] == 1280; }},
        {"Display", "WindowedSize 0 0", "WindowedSize", "1280 720",
         [](const OptionsBlock& b) { return b.Display.WindowedSize[1] == 720; }},
        {"Display", "WindowedSize 100000 720", "WindowedSize", "1280 720",
         [](const OptionsBlock& b) { return b.Display.WindowedSize[0] == 1280; }},
        {"Display", "WindowedSize 319 240", "WindowedSize", "1280 720",
         [](const OptionsBlock& b) { return b.Display.WindowedSize[0] == 1280; }},
        {"Display", "Size 0 720", "Size", "0 0",
         [](const OptionsBlock& b) { return b.Display.Size[0] == 0 && b.Display.Size[1] == 0; }},
        {"Display", "Size 4294967295 4294967295", "Size", "0 0",
         [](const OptionsBlock& b) { return b.Display.Size[0] == 0; }},
        {"Display", "Gamma 1e999", "Gamma", "1",
         [](const OptionsBlock& b) { return b.Display.Gamma == 1.0f; }},
        {"Display", "Gamma -2", "Gamma", "1", [](const OptionsBlock& b) { return b.Display.Gamma == 1.0f; }},
        {"Display", "Adapter 99999999999", "Adapter", "0",
         [](const OptionsBlock& b) { return b.Display.Adapter == 0; }},
        {"Display", "TripleHead 7", "TripleHead", "0",
         [](const OptionsBlock& b) { return b.Display.TripleHead == 0; }},
        {"Display", "VSync -1", "VSync", "1", [](const OptionsBlock& b) { return b.Display.VSync == 1; }},
        {"Display", "Preset 9", "Preset", "3", [](const OptionsBlock& b) { return b.Display.Preset == 3; }},
        {"Display", "MeshQuality 3", "MeshQuality", "2",
         [](const OptionsBlock& b) { return b.Display.MeshQuality == 2; }},
        {"Display", "TexQuality 4294967295", "TexQuality", "2",
         [](const OptionsBlock& b) { return b.Display.TexQuality == 2; }},
        {"Sound", "Levels 0.5 1e400 2 -1 0.25", "Levels", "1",
         [](const OptionsBlock& b) {
             const float* l = b.Sound.Levels;
             return l[0] == 0.5f && l[1] == 1.0f && l[2] == 1.0f && l[3] == 1.0f && l[4] == 0.25f;
         }},
        {"Sound", "Enabled -5", "Enabled", "1", [](const OptionsBlock& b) { return b.Sound.Enabled == 1; }},
        {"Multiplayer", "Port 70000", "Port", "0",
         [](const OptionsBlock& b) { return b.Multiplayer.Port == 0; }},
        {"Multiplayer", "HostMaxPlayers -3", "HostMaxPlayers", "12",
         [](const OptionsBlock& b) { return b.Multiplayer.HostMaxPlayers == 12; }},
        {"Multiplayer", "HostGameRelaunchPeriod 1e39", "HostGameRelaunchPeriod", "60",
         [](const OptionsBlock& b) { return b.Multiplayer.HostGameRelaunchPeriod == 60.0f; }},
        {"Misc", "DifficultyLevel 99999999999999999999", "DifficultyLevel", "1",
         [](const OptionsBlock& b) { return b.Misc.DifficultyLevel == 1; }},
        {"Misc", "Language -1", "Language", "0", [](const OptionsBlock& b) { return b.Misc.Language == 0; }},
    };
    for (const Case& c : cases) {
        Options::ResetToDefaults();
        std::string word = c.section;
        for (char& ch : word) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // A key after the bad one still applies: the file is read on.
        const std::map<std::string, std::string> after = {{"Display", "Flags { 01 02 03 04 }"},
                                                          {"Sound", "WarningsEnabled 0"},
                                                          {"Multiplayer", "PlayerFace 3"},
                                                          {"Misc", "Tutorials 0"}};
        std::string file = std::string(c.section) + ".ini";
        dir.Write("user/" + file,
                  word + "\r\n\t" + c.line + "\r\n\t" + after.at(c.section) + "\r\n" + word + "\r\n");
        dir.Write("log.txt", "");
        Options::Read(nullptr);
        EXPECT_TRUE(c.check(Options::Block)) << c.line;
        const OptionsBlock& b = Options::Block;
        bool afterApplied = std::string(c.section) == "Display"       ? b.Display.FlagBits() == 0x04030201u
                            : std::string(c.section) == "Sound"       ? b.Sound.WarningsEnabled == 0
                            : std::string(c.section) == "Multiplayer" ? b.Multiplayer.PlayerFace == 3
                                                                      : b.Misc.Tutorials == 0;
        EXPECT_TRUE(afterApplied) << c.line;
        const std::string text = quarn::test::TempDir::Read(log);
        const std::string expected = std::string("Option \"") + c.key + "\" in \"" + (user / file).string() +
                                     "\" line 2: value out of range, the default " + c.fallback + " is used";
        EXPECT_NE(text.find(expected), std::string::npos) << c.line << "\n" << text;
        // One line per bad value, and never the value itself.
        size_t lines = 0;
        for (size_t at = text.find("value out of range"); at != std::string::npos;
             at = text.find("value out of range", at + 1))
            ++lines;
        const size_t badValues = std::string(c.line).find("Levels") != std::string::npos ? 3 : 1;
        EXPECT_EQ(lines, badValues) << c.line << "\n" << text;
        if (std::string(c.section) == "Multiplayer") {
            // The file's path is left out of the search: its random folder
            // name may hold the value's characters ("-3" in "test-3...").
            const std::string value = std::string(c.line).substr(std::string(c.line).find(' ') + 1);
            std::string rest = text;
            const std::string path = (user / file).string();
            for (size_t at; (at = rest.find(path)) != std::string::npos;) rest.erase(at, path.size());
            EXPECT_EQ(rest.find(value), std::string::npos) << text;
        }
        fs::remove(user / file);
    }
}

TEST_F(BadOptions, LimitsThemselvesAreTaken) {
    dir.Write("user/Display.ini",
              "DISPLAY\r\n\tWindowedSize 320 200\r\n\tSize 16384 16384\r\n\tGamma 0\r\n\tTripleHead "
              "2\r\nDISPLAY\r\n");
    Options::Read(nullptr);
    const DisplayOptions& d = Options::Block.Display;
    EXPECT_EQ(d.WindowedSize[0], 320u);
    EXPECT_EQ(d.WindowedSize[1], 200u);
    EXPECT_EQ(d.Size[0], 16384u);
    EXPECT_EQ(d.Gamma, 0.0f);
    EXPECT_EQ(d.TripleHead, 2u);
    EXPECT_EQ(quarn::test::TempDir::Read(log).find("out of range"), std::string::npos);
}

TEST_F(BadOptions, OptionFilesThatAreNotRegularFilesAreSkippedWithALogLine) {
    // A folder, a named pipe (never waited for) and a link to a device.
    fs::create_directories(user / "Display.ini");
    ASSERT_EQ(mkfifo((user / "Sound.ini").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", user / "Misc.ini");
    dir.Write("user/Multiplayer.ini", "MULTIPLAYER\r\n\tPort 7\r\nMULTIPLAYER\r\n");
    Options::Read(nullptr);
    const OptionsBlock& b = Options::Block;
    EXPECT_FALSE(b.DisplayFromUser);
    EXPECT_FALSE(b.SoundFromUser);
    EXPECT_FALSE(b.MiscFromUser);
    EXPECT_TRUE(b.MultiplayerFromUser);
    EXPECT_EQ(b.Multiplayer.Port, 7u);
    const std::string text = quarn::test::TempDir::Read(log);
    for (const char* f : {"Display.ini", "Sound.ini", "Misc.ini"})
        EXPECT_NE(text.find("Option file \"" + (user / f).string() + "\" skipped: not a regular file"),
                  std::string::npos)
            << f << "\n"
            << text;
}

// ---------------------------------------------------------------- atomic writes

TEST(AtomicWrites, TemporaryFilesAreCreatedExclusivelyUnderFreshNames) {
    quarn::test::TempDir dir;
    const std::string target = (dir.Path() / "Display.ini").string();
    const std::string victim = (dir.Path() / "victim.txt").string();
    dir.Write("victim.txt", "keep me");
    // The next names a writer of this process would take: learn the
    // counter, then plant links to the victim under the following names.
    std::string first;
    int fd = CreateTempBeside(target, 0644, &first);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::unlink(first.c_str());
    const size_t dot = first.rfind('.');
    const unsigned counter = static_cast<unsigned>(std::stoul(first.substr(dot + 1)));
    const std::string stem = first.substr(0, dot + 1);
    for (unsigned k = 1; k <= 5; ++k) fs::create_symlink(victim, stem + std::to_string(counter + k));
    std::string second;
    fd = CreateTempBeside(target, 0644, &second);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(second, stem + std::to_string(counter + 6));
    ASSERT_EQ(::write(fd, "new", 3), 3);
    ::close(fd);
    EXPECT_EQ(quarn::test::TempDir::Read(victim), "keep me");

    // The whole write goes past the planted names as well.
    for (unsigned k = 7; k <= 9; ++k) fs::create_symlink(victim, stem + std::to_string(counter + k));
    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "DISPLAY\r\n", 9, 0600, &error)) << error;
    EXPECT_EQ(quarn::test::TempDir::Read(target), "DISPLAY\r\n");
    EXPECT_EQ(quarn::test::TempDir::Read(victim), "keep me");
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The same for the file class and the option files.
    for (unsigned k = 10; k <= 12; ++k) fs::create_symlink(victim, stem + std::to_string(counter + k));
    CVFile f;
    ASSERT_TRUE(f.OpenOut(target.c_str(), nullptr, false, false));
    ASSERT_TRUE(f.WriteFormatted("MISC\n"));
    ASSERT_TRUE(f.Close());
    EXPECT_EQ(quarn::test::TempDir::Read(target), "MISC\r\n");
    EXPECT_EQ(quarn::test::TempDir::Read(victim), "keep me");
}

TEST(AtomicWrites, FolderSyncAndFailures) {
    quarn::test::TempDir dir;
    EXPECT_TRUE(SyncFolderOf((dir.Path() / "file.txt").string()));
    EXPECT_FALSE(SyncFolderOf((dir.Path() / "missing" / "file.txt").string()));
    std::string error;
    // A folder in the target's place: nothing is left behind.
    fs::create_directories(dir.Path() / "taken");
    EXPECT_FALSE(WriteFileAtomically((dir.Path() / "taken").string(), "x", 1, 0644, &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 0u);
    // A folder that does not exist.
    EXPECT_FALSE(WriteFileAtomically((dir.Path() / "none" / "x.ini").string(), "x", 1, 0644, &error));
}

}  // namespace
