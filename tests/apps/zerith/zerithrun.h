#pragma once
// Helpers of the whole-program tests: run the game headless on a copy of
// the demo game folder with an input script, and read back its log and
// screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/childprocess.h"

namespace zerithrun {

namespace fs = std::filesystem;

using quarn::test::Slurp;

// Checks that the lines stand in the log in this order.
inline void ExpectInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& l : lines) {
        const size_t at = log.find(l, from);
        ASSERT_NE(at, std::string::npos) << "\"" << l << "\" after position " << from << "\n" << log;
        from = at + l.size();
    }
}

// Starts the program as RunZerith does and returns its process id (0 when
// it could not be started), for tests that talk to it while it runs.
inline pid_t SpawnZerith(const fs::path& root, const std::string& script,
                         const std::vector<std::string>& extraEnv = {}, std::vector<std::string> args = {}) {
    const fs::path scriptPath = root.parent_path() / "scene_input.txt";
    std::ofstream(scriptPath, std::ios::binary) << script;
    std::vector<std::string> add{"QUARN_HEADLESS=1", "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                 "XDG_DATA_HOME=" + (root.parent_path() / "user").string(),
                                 "QUARN_INPUT_SCRIPT=" + scriptPath.string(),
                                 // the software GL driver's blocks (see zerith_test.cpp)
                                 "ASAN_OPTIONS=detect_leaks=0"};
    add.insert(add.end(), extraEnv.begin(), extraEnv.end());
    // The game draws with as many of the software GL driver's threads as a
    // player's does; only the test programs themselves keep it to one
    // (tests/support/main.cpp), for their leak checker.
    return quarn::test::SpawnChild(
        (root / "zerith").string(), std::move(args),
        quarn::test::ChildEnvironment({"QUARN_", "SDL_VIDEODRIVER=", "XDG_DATA_HOME=", "ASAN_OPTIONS=",
                                       "ALSOFT_DRIVERS=", "MESA_EXTENSION_OVERRIDE=", "LP_NUM_THREADS="},
                                      add),
        (root.parent_path() / "scene_stderr.txt").string());
}

// Runs the program in `root` with the input script; returns the exit code
// (-1 when it did not end by itself within three minutes). `extraEnv` adds
// "NAME=value" entries, such as a fixed time step for checks that need a
// given moment of game time at a given frame.
// `args` are command-line words after the program name ("fleet": the fleet
// showcase instead of mission 1's battle).
inline int RunZerith(const fs::path& root, const std::string& script,
                     const std::vector<std::string>& extraEnv = {}, std::vector<std::string> args = {}) {
    return quarn::test::WaitChild(SpawnZerith(root, script, extraEnv, std::move(args)), 180);
}

// The texts the first group of the log's matches of `pattern` holds, in
// the log's order.
inline std::vector<std::string> MatchedTexts(const std::string& log, const std::string& pattern) {
    const std::regex line(pattern);
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1].str());
    return out;
}

// The numbers the log's matches of `pattern` (its first group a number)
// hold, in the log's order.
inline std::vector<int> MatchedNumbers(const std::string& log, const std::string& pattern) {
    std::vector<int> out;
    for (const std::string& n : MatchedTexts(log, pattern)) out.push_back(std::stoi(n));
    return out;
}

// Whether the lines stand in the log in this order.
inline bool HasInOrder(const std::string& log, const std::vector<std::string>& lines) {
    size_t from = 0;
    for (const std::string& l : lines) {
        const size_t at = log.find(l, from);
        if (at == std::string::npos) return false;
        from = at + l.size();
    }
    return true;
}

// Runs the program as RunZerith does, but ends it once its log holds the
// lines `done` in this order, as the session would (SIGTERM: the normal
// shutdown, exit code 0): a walk whose script waits out a generous bound
// stops as soon as what it checks has happened. The script's end (Ctrl+Q)
// still ends it otherwise. A walk through several battles may give itself
// more than the three minutes.
// RunZerithUntilAll takes several lists, each in its own order, when the
// order between them is not fixed (lines the program writes from different
// sources): the program ends once every list is in its log.
// Runs the program and reads its log every 100 ms; once `finished` says the
// log is complete, the program is asked to end (SIGTERM, as a session
// would). Returns the exit code, or -1 when it did not end in time.
inline int RunZerithWatching(const fs::path& root, const std::string& script, const std::vector<std::string>& extraEnv,
                             std::vector<std::string> args, int deadlineSeconds,
                             const std::function<bool(const std::string& log)>& finished) {
    const fs::path logPath = root / "log" / "zerith.log";
    fs::remove(logPath);  // an earlier run's log must not end this one
    const pid_t pid = SpawnZerith(root, script, extraEnv, std::move(args));
    if (pid <= 0) return -1;
    const quarn::test::ChildDeadline deadline(pid, deadlineSeconds);
    bool asked = false;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (deadline.Passed()) {
            kill(pid, SIGKILL);  // our own child, by its id
            waitpid(pid, &status, 0);
            return -1;
        }
        if (!asked && finished(Slurp(logPath))) {
            kill(pid, SIGTERM);  // our own child, by its id
            asked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int RunZerithUntilAll(const fs::path& root, const std::string& script,
                             const std::vector<std::vector<std::string>>& done,
                             const std::vector<std::string>& extraEnv = {},
                             std::vector<std::string> args = {}, int deadlineSeconds = 180) {
    return RunZerithWatching(root, script, extraEnv, std::move(args), deadlineSeconds, [&](const std::string& log) {
        return std::all_of(done.begin(), done.end(),
                           [&](const std::vector<std::string>& lines) { return HasInOrder(log, lines); });
    });
}

inline int RunZerithUntil(const fs::path& root, const std::string& script,
                          const std::vector<std::string>& done, const std::vector<std::string>& extraEnv = {},
                          std::vector<std::string> args = {}, int deadlineSeconds = 180) {
    return RunZerithUntilAll(root, script, std::vector<std::vector<std::string>>{done}, extraEnv,
                             std::move(args), deadlineSeconds);
}

// A step of a cued walk: once the log holds every one of these lines
// after the previous step's lines (in any order among themselves), the
// walk writes the step's file, which the input script waits for with
// "waitfile". Walks through whole battles play by what happens instead of
// by counted frames: how many frames a mission's briefings, battles and
// screens take is the game's own business.
struct Cue {
    fs::path file;
    std::vector<std::string> lines;
    // Where the lines are looked for: after the previous step's lines, or,
    // when set, from the last place the log holds this text (a step whose
    // lines may have come before the previous step's).
    std::string since = {};
    // When set, the step's file holds the input script commands this makes
    // of the log since the previous step, which the script runs with
    // "runfile": the walk acts on what the battle left.
    std::function<std::string(const std::string& log)> then = {};
};

// Runs the program as RunZerithUntil does and cues its script: the steps
// in their order, then the program ends once the log holds the `done`
// lines in order after the last step (SIGTERM, as a session would).
// Returns the exit code (-1 when it did not end in time) and sets
// `reached` to the number of steps the log got through.
inline int RunZerithCued(const fs::path& root, const std::string& script, const std::vector<Cue>& cues,
                         const std::vector<std::string>& done, const std::vector<std::string>& extraEnv,
                         std::vector<std::string> args, int deadlineSeconds, size_t* reached) {
    for (const Cue& c : cues) fs::remove(c.file);
    *reached = 0;
    size_t from = 0;
    return RunZerithWatching(root, script, extraEnv, std::move(args), deadlineSeconds, [&](const std::string& log) {
        while (*reached < cues.size()) {
            const Cue& cue = cues[*reached];
            size_t start = from;
            if (!cue.since.empty()) {
                start = log.rfind(cue.since);
                if (start == std::string::npos) break;
            }
            size_t end = from;
            bool all = true;
            for (const std::string& l : cue.lines) {
                const size_t at = log.find(l, start);
                all = all && at != std::string::npos;
                if (at != std::string::npos) end = std::max(end, at + l.size());
            }
            if (!all) break;
            // Written whole, then named: the program reads it once it exists.
            const fs::path part = cue.file.string() + ".part";
            std::ofstream(part, std::ios::binary) << (cue.then ? cue.then(log.substr(std::min(from, log.size()))) : "cue");
            fs::rename(part, cue.file);
            from = end;
            ++*reached;
        }
        return *reached == cues.size() && HasInOrder(log.substr(std::min(from, log.size())), done);
    });
}

// Pixel (0xRRGGBB) of a 24-bit bottom-up BMP; -1 when it is not one.
inline int64_t BmpPixel(const std::string& d, int x, int y, int* width = nullptr, int* height = nullptr) {
    auto u32 = [&](size_t o) {
        return uint32_t(uint8_t(d[o])) | uint32_t(uint8_t(d[o + 1])) << 8 |
               uint32_t(uint8_t(d[o + 2])) << 16 | uint32_t(uint8_t(d[o + 3])) << 24;
    };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || uint8_t(d[28]) != 24) return -1;
    const int w = int(u32(18)), h = int(u32(22));
    if (width) *width = w;
    if (height) *height = h;
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t o = u32(10) + size_t(h - 1 - y) * row + size_t(x) * 3;
    if (x < 0 || y < 0 || x >= w || y >= h || o + 3 > d.size()) return -1;
    return int64_t(uint8_t(d[o + 2])) << 16 | int64_t(uint8_t(d[o + 1])) << 8 | uint8_t(d[o]);
}

// Puts the program into a game copy: a hard link where the file system
// allows one, as every run would otherwise copy the whole sanitized binary.
inline void PlaceProgram(const fs::path& gameDir, const fs::path& root) {
    quarn::test::PlaceProgram(gameDir / "zerith", root / "zerith");
}

// A copy of the demo game folder in `root` with what the game reads (its
// universe, meshes, textures and sounds, and the further folders named),
// the window of that size (320 x 240 unless a screen needs more room).
inline void MakeGameCopy(const fs::path& root, const std::vector<std::string>& moreFolders = {},
                         int width = 320, int height = 240) {
    const fs::path game = QUARN_GAME_DIR;
    fs::create_directories(root / "options");
    PlaceProgram(game, root);
    for (const char* f : {"Sound.ini", "Multiplayer.ini", "Misc.ini"})
        fs::copy_file(game / "options" / f, root / "options" / f);
    for (const char* d : {"universe", "meshes", "textures", "sound"})
        fs::copy(game / d, root / d, fs::copy_options::recursive);
    for (const std::string& d : moreFolders) fs::copy(game / d, root / d, fs::copy_options::recursive);
    std::string display = Slurp(game / "options" / "Display.ini");
    const size_t at = display.find("WindowedSize 1280 720");
    ASSERT_NE(at, std::string::npos);
    display.replace(at, 21, "WindowedSize " + std::to_string(width) + " " + std::to_string(height));
    std::ofstream(root / "options" / "Display.ini", std::ios::binary) << display;
}

// Input script lines that move the pointer to (x, y), let the hover settle
// and click there; `settle` frames more afterwards.
inline std::string Click(int x, int y, int settle = 0) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    const std::string after = settle ? "wait " + std::to_string(settle) + "\n" : "";
    return "move " + at + "\nwait 3\nclick left " + at + "\n" + after;
}

// An order to every ship (A) on the ship the camera looks at, in a
// 1024 x 768 window: the campaign's camera flights bring each target to
// the middle of the picture.
inline std::string OrderAllOnTheMiddle() {
    return "key a\nwait 2\nmove 512 384\nwait 2\npress right 512 384\nwait 1\nrelease right 512 384\nwait 2\n";
}

// The screenshots the game wrote.
inline std::vector<fs::path> Screenshots(const fs::path& root) {
    std::vector<fs::path> shots;
    if (fs::exists(root / "screenshots"))
        for (const auto& e : fs::directory_iterator(root / "screenshots")) shots.push_back(e.path());
    return shots;
}

// The home system of a game copy gets a black sky with no stars and no
// stored sky, for screenshot checks that must not see the sky's colours.
inline void BlackHomeSky(const fs::path& root) {
    const fs::path systems = root / "universe" / "systems";
    fs::remove(systems / "sol.system.bg");
    std::string sol = Slurp(systems / "sol.system");
    const size_t bg = sol.find("Background ");
    const size_t stars = sol.find("NumStars ");
    ASSERT_NE(bg, std::string::npos);
    ASSERT_NE(stars, std::string::npos);
    sol.replace(stars, sol.find('\n', stars) - stars, "NumStars 0");
    sol.replace(bg, sol.find('\n', bg) - bg, "Background 0 0 0 1  0 0 0 1");
    std::ofstream(systems / "sol.system", std::ios::binary) << sol;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) of a BMP lie within
// `tolerance` of the colour in each channel.
inline int CountNearColour(const std::string& bmp, int x0, int y0, int x1, int y1, int r, int g, int b,
                           int tolerance) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            n += p >= 0 && std::abs(int(p >> 16 & 255) - r) <= tolerance &&
                 std::abs(int(p >> 8 & 255) - g) <= tolerance && std::abs(int(p & 255) - b) <= tolerance;
        }
    return n;
}

// How many pixels of the rectangle [x0, x1) x [y0, y1) of a BMP the test
// `colour(r, g, b)` takes.
template <class Test>
int CountPixels(const std::string& bmp, int x0, int y0, int x1, int y1, Test colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            n += p >= 0 && colour(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255));
        }
    return n;
}

// The one screenshot the game wrote, a BMP of that size; empty (and the
// test failed) when there is not exactly one of that size.
inline std::string OneScreenshot(const fs::path& root, int width = 320, int height = 240) {
    const std::vector<fs::path> shots = Screenshots(root);
    EXPECT_EQ(shots.size(), 1u);
    if (shots.size() != 1) return "";
    std::string bmp = Slurp(shots[0]);
    int w = 0, h = 0;
    EXPECT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    return w == width && h == height ? bmp : "";
}

// The BMPs the log's "screenshot" lines name, in the log's order: for a
// walk that takes several pictures.
inline std::vector<std::string> LoggedScreenshots(const std::string& log) {
    const std::regex line("screenshot \"([^\"]+)\"");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
        out.push_back(Slurp(fs::path((*it)[1].str())));
    return out;
}

// Replaces the first `from` in the file by `to` (the test fails when
// there is none).
inline void SetOption(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = Slurp(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary) << text;
}

// Mission 1 holds both sides' fire for its first 20 seconds, a truce under
// which the fleet scans the Kesh patrol beside it; walks of the battle's
// fight or of its lists, not of the mission's script, lift it.
inline void LiftMissionOneTruce(const fs::path& root) {
    SetOption(root / "universe" / "missions" / "m001.mission", "Rule Name Truce Event SceneInit",
              "Rule Name Truce Event NoTruce");
}

// Turns off the display switches of the options screen (glow, particles,
// background stars, fog volumes, filtering, bump maps ...) in a game copy:
// walks that check what the game does rather than how space looks spend
// most of a battle frame in the software renderer's effect passes. Walks
// that compare where two programs see a ship keep them: with a fixed frame
// step each program's game time follows its own frame rate, and lighter
// frames let the two drift further apart.
inline void DisplaySwitchesOff(const fs::path& root) {
    const fs::path display = root / "options" / "Display.ini";
    SetOption(display, "Preset 3", "Preset 4");  // custom, as the options screen stores it
    SetOption(display, "Flags { FF FF FE FF }", "Flags { 00 00 00 00 }");
}

// Ends a child program (SIGTERM, SIGKILL after 30 s) and reaps it.
inline void StopChild(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);  // our own child, by its id
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Waits until the log holds the lines in order; false when the program
// ended or `seconds` passed for it (quarn::test::ChildDeadline).
inline bool AwaitLog(const fs::path& log, const std::vector<std::string>& lines, pid_t program, int seconds) {
    const quarn::test::ChildDeadline deadline(program, seconds);
    while (!deadline.Passed()) {
        if (HasInOrder(Slurp(log), lines)) return true;
        int status = 0;
        if (waitpid(program, &status, WNOHANG) == program) return HasInOrder(Slurp(log), lines);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace zerithrun
