// The game program's effects: zerith started headless on a copy of the demo
// game folder reads the engine files, sounds and particle definitions
// without an input error, an explosion played by the typed command "efx 23"
// lights its place on the screen above the sky, and Shift+Ctrl+X in mission
// 1's battle reads an edited efx.ini anew while the battle goes on (its
// rift entry at the Sol gate folding shut and opening again); an edited
// efx.ini with an unknown keyword ends the program in order with the input
// error box instead.
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Brightness (sum of red, green and blue) of a pixel.
int Brightness(int64_t p) { return p < 0 ? -1 : int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255); }

TEST(ZerithEffects, LoadsTheEngineFilesAndParticlesWithoutAnInputError) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code = RunZerith(root, "wait 3\nkey ctrl+q\n");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // An input error ends the program with its box and exit code 3.
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt") << log;
    EXPECT_EQ(log.find("INPUT ERROR"), std::string::npos) << log;
    for (const char* f : {"rendering.ini", "sound.ini", "mod_sound.ini", "mod_ani.ini", "efx.ini", "mod_efx.ini"})
        EXPECT_NE(log.find(std::string("reading \"universe\\engine\\") + f + "\""), std::string::npos) << f;
    // efx.ini names particles ("Explosion", "Exhaust", "Smoke"): a missing
    // one would have been the input error "Particle not defined".
    int effects = 0;
    const size_t at = log.find("effects database: ");
    ASSERT_NE(at, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "effects database: %d effects", &effects), 1);
    EXPECT_GE(effects, 4);
    EXPECT_NE(log.find("game shutdown after"), std::string::npos) << log;
}

TEST(ZerithEffects, AnExplosionIsBrighterThanTheSky) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code =
        RunZerith(root, "wait 3\nkey ctrl+shift+tab\ntext efx 23\nkey tab\nkey ctrl+h\nwait 4\nkey ctrl+q\n", {},
                  {"fleet"});  // the fleet showcase plays typed effects
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const size_t at = log.find("effect 23 plays at screen ");
    ASSERT_NE(at, std::string::npos) << log;
    int x = -1, y = -1;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "effect 23 plays at screen %d %d", &x, &y), 2);
    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty()) << log;
    const int w = 320, h = 240;
    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << x << " " << y;
    // The brightest pixel around the explosion against the sky in the
    // lower corners (lit only by the flash, if at all).
    int bright = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) bright = std::max(bright, Brightness(BmpPixel(bmp, x + dx, y + dy)));
    const int sky = std::max(Brightness(BmpPixel(bmp, 2, h - 3)), Brightness(BmpPixel(bmp, w - 3, h - 3)));
    EXPECT_GT(bright, sky + 120) << "explosion " << bright << ", sky " << sky;
}

// Mission 1's battle in a copy of the demo folder, with a script that
// presses Shift+Ctrl+X once the test has touched `edited`; `built` tells
// whether the battle came up.
struct ReloadRun {
    quarn::test::TempDir tmp;
    fs::path root, log, edited, efx;
    pid_t pid = -1;
    bool built = false;
    ReloadRun() {
        root = fs::path(tmp.Path()) / "game";
        MakeGameCopy(root);
        log = root / "log" / "zerith.log";
        edited = root.parent_path() / "efx_edited";
        efx = root / "universe" / "engine" / "efx.ini";
        pid = SpawnZerith(root, "waitfile " + edited.string() + "\nkey ctrl+shift+x\nwait 600\nkey ctrl+q\n",
                          {"QUARN_FIXED_STEP=30", "QUARN_RANDOM_SEED=7"}, {"/c", "mission 1"});
        if (pid > 0) built = AwaitLog(log, {"battle: scene of mission 1 built"}, pid, 170);
    }
    std::string StartupErrors() const { return Slurp(root.parent_path() / "scene_stderr.txt"); }
};

TEST(ZerithEffects, ShiftCtrlXInABattleReadsTheEditedEffectsAndTheBattleGoesOn) {
    ReloadRun run;
    ASSERT_GT(run.pid, 0);
    const pid_t pid = run.pid;
    const bool built = run.built;
    if (built) {
        // A new effect appended while the battle runs.
        std::ofstream(run.efx, std::ios::app | std::ios::binary)
            << "\r\nEFX 398\r\n\tFLARE\r\n\t\tType 1\r\n\t\tSize 5\r\n\tFLARE\r\nEFX\r\n";
    }
    std::ofstream(run.edited) << "go";
    // The battle goes on: the Sol gate's rift entry folds shut and opens.
    const bool done = built && AwaitLog(run.log, {"effects reloaded: ", "gate \"Sol Gate\" unlocked"}, pid, 170);
    StopChild(pid);
    const std::string text = Slurp(run.log);
    ASSERT_TRUE(built) << run.StartupErrors() << text;
    ASSERT_TRUE(done) << text;
    EXPECT_EQ(text.find("INPUT ERROR"), std::string::npos) << text;
    // Read at start-up and again for the key, with one effect more.
    const size_t first = text.find("reading \"universe\\engine\\efx.ini\"");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(text.find("reading \"universe\\engine\\efx.ini\"", first + 1), std::string::npos) << text;
    int before = 0, after = 0;
    const size_t startup = text.find("effects database: "), reload = text.find("effects reloaded: ");
    ASSERT_NE(startup, std::string::npos);
    ASSERT_EQ(std::sscanf(text.c_str() + startup, "effects database: %d effects", &before), 1);
    ASSERT_EQ(std::sscanf(text.c_str() + reload, "effects reloaded: %d effects", &after), 1);
    EXPECT_EQ(after, before + 1);
    ExpectInOrder(text, {"battle: scene of mission 1 built", "gate \"Sol Gate\" locked", "gate \"Sol Gate\" unlocked"});
    ExpectInOrder(text, {"battle: scene of mission 1 built", "effects reloaded: "});
    // Nothing of the battle's drawing is left unbuilt.
    for (const char* line : {"TShip::Render (per-ship sun, planet and shadow-map lighting): not built yet",
                             "TShip::Render (cloak distortion frame): not built yet",
                             "TScene::ReloadEffects: not built yet", "TScene::DrawDebug: not built yet",
                             "particle rebuild of the battle: not built yet"})
        EXPECT_EQ(text.find(line), std::string::npos) << line;
}

// An effects file that an edit broke, read again by Shift+Ctrl+X in a
// running battle: the input error box names the file, the line and
// "Invalid keyword", and the program ends with code 3 instead of running
// the battle on a half-read table.
TEST(ZerithEffects, ShiftCtrlXOnABrokenEffectsFileEndsWithTheInputErrorBox) {
    ReloadRun run;
    ASSERT_GT(run.pid, 0);
    const pid_t pid = run.pid;
    const bool built = run.built;
    const fs::path& efx = run.efx;
    // The bad keyword stands on the file's last line but one.
    std::string text = Slurp(efx);
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    text += "EFX 398\r\n\tSPARKLE 3\r\nEFX\r\n";
    const int line = int(std::count(text.begin(), text.end(), '\n')) - 1;
    if (built) std::ofstream(efx, std::ios::binary | std::ios::trunc) << text;
    std::ofstream(run.edited) << "go";
    int status = 0;
    const quarn::test::ChildDeadline deadline(pid, 170);
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && !deadline.Passed())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) StopChild(pid);
    const std::string out = Slurp(run.log);
    ASSERT_TRUE(built) << run.StartupErrors() << out;
    ASSERT_TRUE(ended) << "the program ends by itself\n" << out;
    ASSERT_TRUE(WIFEXITED(status)) << "no crash: signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    ExpectInOrder(out, {"battle: scene of mission 1 built", "INPUT ERROR",
                        "File: universe\\engine\\efx.ini\nLine: " + std::to_string(line),
                        "Description: Invalid keyword"});
    EXPECT_EQ(out.find("effects reloaded: "), std::string::npos) << "no battle on a half-read table";
}

}  // namespace
