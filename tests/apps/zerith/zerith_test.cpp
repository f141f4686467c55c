// The game program as a whole: started headless (offscreen SDL, real GL
// context) on a small game folder of the test's own, driven by an input
// script, checked through its screenshot, its log and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct RunResult {
    int exitCode = -1;
    std::string log, stderrText;
};

// A game folder with the program, the demo option files (a small window)
// and a user folder of its own.
class GameFolder {
public:
    explicit GameFolder(quarn::test::TempDir& tmp)
        : root_(fs::path(tmp.Path()) / "game"), user_(fs::path(tmp.Path()) / "user") {
        fs::create_directories(root_ / "options");
        fs::create_directories(user_);
        const fs::path game = QUARN_GAME_DIR;
        zerithrun::PlaceProgram(game, root_);
        for (const char* f : {"Sound.ini", "Multiplayer.ini", "Misc.ini"})
            fs::copy_file(game / "options" / f, root_ / "options" / f);
        // The campaign's data: the program loads the universe at start-up,
        // and the effects database its sounds and the ring texture.
        for (const char* d : {"universe", "sound", "textures"})
            fs::copy(game / d, root_ / d, fs::copy_options::recursive);
        std::string display = ReadFile(game / "options" / "Display.ini");
        const size_t at = display.find("WindowedSize 1280 720");
        if (at != std::string::npos) display.replace(at, 21, "WindowedSize 320 240");
        WriteFile(root_ / "options" / "Display.ini", display);
    }
    const fs::path& Root() const { return root_; }
    fs::path UserOptions() const { return user_ / "Quarn"; }

    RunResult Run(const std::string& script, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& extraEnv = {}) {
        const fs::path scriptPath = root_.parent_path() / "input.txt";
        WriteFile(scriptPath, script);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            for (const char* drop :
                 {"QUARN_", "SDL_VIDEODRIVER=", "XDG_DATA_HOME=", "ASAN_OPTIONS=", "ALSOFT_DRIVERS=",
                  "MESA_EXTENSION_OVERRIDE="})
                if (v.rfind(drop, 0) == 0) v.clear();
            if (!v.empty()) env.push_back(v);
        }
        env.push_back(quarn::test::kNoAnisotropicFiltering);
        env.push_back("QUARN_HEADLESS=1");
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("ALSOFT_DRIVERS=null");
        env.push_back("XDG_DATA_HOME=" + user_.string());
        env.push_back("QUARN_INPUT_SCRIPT=" + scriptPath.string());
        // No leak check of the whole program: the software GL driver's
        // generated code keeps blocks the leak checker cannot attribute to a
        // library (the unit tests check our code for leaks).
        env.push_back("ASAN_OPTIONS=detect_leaks=0");
        for (const std::string& e : extraEnv) env.push_back(e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);

        std::string exe = (root_ / "zerith").string();
        // This folder has no meshes: the program shows the fleet showcase
        // (empty without meshes) instead of mission 1's battle, whose ships
        // need their meshes.
        std::vector<std::string> argStore = args;
        argStore.push_back("fleet");
        std::vector<char*> argv{exe.data()};
        for (std::string& a : argStore) argv.push_back(a.data());
        argv.push_back(nullptr);

        const std::string errPath = (root_.parent_path() / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        RunResult r;
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return r;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(180);
        for (;;) {
            pid_t w = waitpid(pid, &status, WNOHANG);
            if (w == pid) break;
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid, SIGKILL);  // our own child, by its id
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "zerith did not end within 180 s";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.log = ReadFile(root_ / "log" / "zerith.log");
        r.stderrText = ReadFile(errPath);
        return r;
    }

private:
    fs::path root_, user_;
};

// Lines of the log that start with one of the markers, in order of appearance.
std::vector<std::string> MarkedLines(const std::string& log, const std::vector<std::string>& markers) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        const std::string text = line.substr(start);
        for (const std::string& m : markers)
            if (text.rfind(m, 0) == 0) out.push_back(m);
    }
    return out;
}

struct Bitmap {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // top row first
    uint32_t Pixel(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// Reads a 24-bit bottom-up BMP field by field.
bool ReadBmp(const fs::path& p, Bitmap* out) {
    const std::string d = ReadFile(p);
    auto u32 = [&](size_t o) {
        return uint32_t(uint8_t(d[o])) | uint32_t(uint8_t(d[o + 1])) << 8 |
               uint32_t(uint8_t(d[o + 2])) << 16 | uint32_t(uint8_t(d[o + 3])) << 24;
    };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') return false;
    const uint32_t offset = u32(10);
    const int w = int(u32(18)), h = int(u32(22));
    const int bpp = uint8_t(d[28]) | uint8_t(d[29]) << 8;
    if (bpp != 24 || w <= 0 || h <= 0) return false;
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    if (d.size() < offset + row * size_t(h)) return false;
    out->width = w;
    out->height = h;
    out->rgb.resize(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t o = offset + size_t(h - 1 - y) * row + size_t(x) * 3;
            uint8_t* q = &out->rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            q[0] = uint8_t(d[o + 2]);
            q[1] = uint8_t(d[o + 1]);
            q[2] = uint8_t(d[o]);
        }
    return true;
}

const char kScreenshotAndClose[] = "wait 3\nkey ctrl+h\nwait 2\nclose\n";

TEST(Zerith, RunsHeadlessTakesAScreenshotAndEndsWithZero) {
    quarn::test::TempDir tmp;
    GameFolder game(tmp);
    // A fixed step a frame: the shot shows the same moment of the scene
    // however slowly a loaded machine draws the frames before it.
    const RunResult r = game.Run(kScreenshotAndClose, {}, {"QUARN_FIXED_STEP=30"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;

    // Start-up in its order, then the frames, then shutdown. The demo
    // campaign's missions 1 to 3 hold the first slots, so its multiplayer
    // section becomes mission 4; every system file of the demo is a star
    // system of the campaign.
    int systems = 0;
    for (const auto& e : fs::directory_iterator(game.Root() / "universe" / "systems"))
        systems += e.path().extension() == ".system";
    ASSERT_GT(systems, 0) << "the demo's star systems";
    const std::vector<std::string> order = {"initializing DApplication",
                                            "root folder",
                                            "options loaded",
                                            "virtual disk: loose files only",

                                            "device created: 320 x 240",
                                            "input script",
                                            "initializing UUniverse",
                                            "mission 4: \"[MULTIPLAYER] Skirmish at Earth\"",
                                            "Loadtime Loadtime: UNIVERSE:",
                                            "campaign \"Quarn Demo Campaign\": " + std::to_string(systems) + " star systems,",
                                            "Loadtime ProcCmdLine:",
                                            "Loadtime Application::Init:",
                                            "screenshot \"",
                                            "game shutdown after",
                                            "launcher restart"};
    EXPECT_EQ(MarkedLines(r.log, order), order) << r.log;
    EXPECT_EQ(r.log.find("initializing DApplication"), 0u) << "the log starts afresh";

    // The screenshot: the dark sky of the player's system (this game folder
    // has no meshes, so the fleet scene in front of it is empty) with the
    // system's sun glaring above the middle, its rays across the picture,
    // and the frame-time bar starting at its place.
    std::vector<fs::path> shots;
    for (const auto& e : fs::directory_iterator(game.Root() / "screenshots")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    const std::string name = shots[0].filename().string();
    EXPECT_EQ(name.rfind("quarn shot ", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("quarn shot 1214 090908.bmp").size()) << name;
    Bitmap bmp;
    ASSERT_TRUE(ReadBmp(shots[0], &bmp));
    EXPECT_EQ(bmp.width, 320);
    EXPECT_EQ(bmp.height, 240);
    struct Probe {
        int x, y;
        uint32_t rgb;  // 0: dark sky (every channel below 0x50)
    } probes[] = {
        {0, 0, 0},   {39, 16, 0},   {40, 8, 0xE0C020}, {40, 23, 0xE0C020},
        {40, 24, 0}, {100, 100, 0}, {250, 180, 0},     {319, 239, 0},
    };
    for (const Probe& p : probes) {
        const uint32_t px = bmp.Pixel(p.x, p.y);
        if (p.rgb) {
            EXPECT_EQ(px, p.rgb) << p.x << "," << p.y;
        } else {
            EXPECT_LT(px >> 16 & 255, 0x50u) << p.x << "," << p.y;
            EXPECT_LT(px >> 8 & 255, 0x50u) << p.x << "," << p.y;
            EXPECT_LT(px & 255, 0x50u) << p.x << "," << p.y;
        }
    }
}

TEST(Zerith, DeviceFailingOnceRetriesWithTheDefaultOptions) {
    quarn::test::TempDir tmp;
    GameFolder game(tmp);
    // The user's own display file: a different window size that the retry
    // must not use, and that must stay as it is.
    const std::string userDisplay = ReadFile(game.Root() / "options" / "Display.ini");
    WriteFile(game.UserOptions() / "Display.ini", userDisplay);
    const RunResult r = game.Run("wait 1\nclose\n", {}, {"QUARN_TEST_DEVICE_FAILURES=1"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const std::vector<std::string> order = {"device creation failed (attempt 1)",
                                            "device created: 1280 x 720", "Loadtime Application::Init:"};
    EXPECT_EQ(MarkedLines(r.log, order), order) << r.log;
    EXPECT_EQ(ReadFile(game.UserOptions() / "Display.ini"), userDisplay);
    EXPECT_EQ(
        ReadFile(game.Root() / "options" / "Display.ini").find("WindowedSize 320 240") != std::string::npos,
        true);
}

TEST(Zerith, DeviceFailingTwiceEndsWithTheAssertionBoxAndCodeThree) {
    quarn::test::TempDir tmp;
    GameFolder game(tmp);
    const RunResult r = game.Run("close\n", {}, {"QUARN_TEST_DEVICE_FAILURES=2"});
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.stderrText.find("Assertion failed."), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("File: dapplication"), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find("Expression: false"), std::string::npos) << r.stderrText;
    const std::vector<std::string> order = {"device creation failed (attempt 1)",
                                            "device creation failed (attempt 2)"};
    EXPECT_EQ(MarkedLines(r.log, order), order) << r.log;
    EXPECT_EQ(r.log.find("Loadtime Application::Init"), std::string::npos);
}

TEST(Zerith, BadGameFoldersAndModNames) {
    struct Case {
        const char* what;
        const char* archive;  // contents of quarn_00.dat, null: none
        const char* modName;  // GameName in the user's Misc.ini, null: none
        const char* expectedLine;
    } cases[] = {
        {"damaged archive", "this is not an archive", nullptr, "virtual disk: loose files only"},
        {"mod leaving mods by ..", nullptr, "..", "mod \"..\" refused"},
        {"mod with a path", nullptr, "../../etc", "mod \"../../etc\" refused"},
        {"mod with a backslash path", nullptr, "..\\\\x", "refused: a mod name is one plain folder name"},
        {"plain mod", nullptr, "demo", "mod \"demo\" mounted"},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        GameFolder game(tmp);
        if (c.archive) WriteFile(game.Root() / "quarn_00.dat", c.archive);
        if (c.modName) {
            fs::create_directories(game.Root() / "mods" / "demo");
            std::string misc = ReadFile(game.Root() / "options" / "Misc.ini");
            const size_t at = misc.find("GameName \"\"");
            ASSERT_NE(at, std::string::npos);
            misc.replace(at, 11, std::string("GameName \"") + c.modName + "\"");
            WriteFile(game.UserOptions() / "Misc.ini", misc);
        }
        const RunResult r = game.Run("wait 1\nclose\n");
        EXPECT_EQ(r.exitCode, 0) << c.what << "\n" << r.stderrText;
        EXPECT_NE(r.log.find(c.expectedLine), std::string::npos) << c.what << "\n" << r.log;
        EXPECT_NE(r.log.find("Loadtime Application::Init"), std::string::npos) << c.what;
        // Nothing was created outside the game folder by the mod name.
        EXPECT_FALSE(fs::exists(game.Root().parent_path() / "etc")) << c.what;
    }
}

TEST(Zerith, MissingColourRampEndsStartUpWithTheAssertionBox) {
    quarn::test::TempDir tmp;
    GameFolder game(tmp);
    fs::remove(game.Root() / "universe" / "engine" / "planck.col");
    const RunResult r = game.Run("close\n");
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.stderrText.find("Expression: false"), std::string::npos) << r.stderrText;
    EXPECT_EQ(r.log.find("device created"), std::string::npos) << "the ramp comes before the window";
}

TEST(Zerith, BrokenCampaignDataEndsStartUpWithTheDataErrorBox) {
    struct Case {
        const char* what;
        const char* file;  // below the game folder's universe folder
        const char* text;  // null: the file is removed
        const char* expected;
    } cases[] = {
        {"missing races", "tactics/races.ini", nullptr, "VDisk->Open"},
        {"duplicate captain", "strategy/npcs.ini", "NPC 1\n\tName \"A\"\nEND\nNPC 1\n\tName \"B\"\nEND\n",
         "npcs.ini"},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        GameFolder game(tmp);
        const fs::path file = game.Root() / "universe" / c.file;
        if (c.text) WriteFile(file, c.text);
        else fs::remove(file);
        const RunResult r = game.Run("close\n");
        EXPECT_EQ(r.exitCode, 3) << c.what << "\n" << r.log;
        EXPECT_NE(r.stderrText.find(c.expected), std::string::npos) << c.what << "\n" << r.stderrText;
        EXPECT_EQ(r.log.find("game shutdown after"), std::string::npos) << c.what;
    }
}

TEST(Zerith, DedicatedServerRunsWithoutWindowOrSound) {
    quarn::test::TempDir tmp;
    GameFolder game(tmp);
    const RunResult r = game.Run(kScreenshotAndClose, {"dedicated"});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_NE(r.log.find("device created"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("initializing CWaveIO"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("game shutdown after"), std::string::npos) << r.log;
}

}  // namespace
