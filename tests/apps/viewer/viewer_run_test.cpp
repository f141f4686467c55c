// The viewer program run headless with input scripts on a copy of the demo
// game folder, with the demo art beside it in a folder whose name has a
// blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "meshconv/lwowriter.h"
#include "support/childprocess.h"
#include "support/hookreport.h"
#include "support/tempdir.h"
#include "viewerfixture.h"

namespace {

namespace fs = std::filesystem;
using quarn::test::TempDir;

class ViewerRun : public ::testing::Test {
protected:
    void SetUp() override {
        game = dir.Path() / "game";
        art = dir.Path() / "my art" / "ingame";
        elsewhere = dir.Path() / "elsewhere";
        const fs::path built = QUARN_GAME_DIR;
        quarn::test::PlaceProgram(built / "viewer", game / "viewer");
        fs::create_directories(game / "options");
        fs::create_directories(elsewhere);
        for (const char* f : {"Sound.ini", "Multiplayer.ini", "Misc.ini"})
            fs::copy_file(built / "options" / f, game / "options" / f);
        std::string display = TempDir::Read(built / "options" / "Display.ini");
        const size_t at = display.find("WindowedSize 1280 720");
        ASSERT_NE(at, std::string::npos);
        display.replace(at, 21, "WindowedSize 320 240");
        std::ofstream(game / "options" / "Display.ini", std::ios::binary) << display;
        for (const char* d : {"universe", "textures", "modlaunch"}) fs::copy(built / d, game / d, fs::copy_options::recursive);
        fs::remove(game / "modlaunch" / "modlaunch");
        fs::create_directories(art);
        fs::copy(fs::path(QUARN_BINARY_DIR) / "art" / "ingame", art, fs::copy_options::recursive);
        // A second viewable file beside the scene.
        fs::copy_file(art / "textures" / "hull_demo.tex", art / "scenes" / "hull_demo.tex");
        ship = art / "scenes" / "demo_ship.lws";
    }

    // Starts the viewer from the folder "elsewhere" with the argument, the
    // input script and more environment entries; returns the process id.
    pid_t Start(const std::string& script, std::vector<std::string> args, std::vector<std::string> env = {}) {
        const fs::path scriptPath = dir.Path() / "input.txt";
        std::ofstream(scriptPath, std::ios::binary) << script;
        std::vector<std::string> add{"QUARN_HEADLESS=1", "SDL_VIDEODRIVER=offscreen", "QT_QPA_PLATFORM=offscreen",
                                     "ALSOFT_DRIVERS=null", "XDG_DATA_HOME=" + (dir.Path() / "user").string(),
                                     "QUARN_INPUT_SCRIPT=" + scriptPath.string(), "QUARN_FIXED_STEP=50",
                                     // the software GL driver's blocks
                                     "ASAN_OPTIONS=detect_leaks=0"};
        add.insert(add.end(), env.begin(), env.end());
        const fs::path old = fs::current_path();
        fs::current_path(elsewhere);
        const pid_t pid = quarn::test::SpawnChild(
            (game / "viewer").string(), std::move(args),
            quarn::test::ChildEnvironment({"QUARN_", "SDL_VIDEODRIVER=", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=",
                                           "ASAN_OPTIONS=", "ALSOFT_DRIVERS=", "MESA_EXTENSION_OVERRIDE="},
                                          add),
            stderrPath().string());
        fs::current_path(old);
        return pid;
    }
    int Run(const std::string& script, std::vector<std::string> args, std::vector<std::string> env = {},
            int seconds = 240) {
        return quarn::test::WaitChild(Start(script, std::move(args), std::move(env)), seconds);
    }
    fs::path stderrPath() const { return dir.Path() / "stderr.txt"; }
    std::vector<std::string> Lines() const {
        std::vector<std::string> out;
        std::ifstream in(stderrPath());
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    size_t Count(const std::string& part) const {
        size_t n = 0;
        for (const std::string& l : Lines()) n += l.find(part) != std::string::npos;
        return n;
    }
    // The log file the engine writes its lines into (a run starts it anew).
    fs::path logPath() const { return game / "log" / "viewer.log"; }
    std::string Log() const { return TempDir::Read(logPath()); }
    // The lines of the last run, on stderr or in the log file, that hold
    // `part`.
    size_t CountEverywhere(const std::string& part) const {
        size_t n = Count(part);
        std::istringstream log(Log());
        for (std::string l; std::getline(log, l);) n += l.find(part) != std::string::npos;
        return n;
    }
    // Waits until a line of the log holds `part`, or until the running
    // viewer `pid` outran `seconds` on the clock and of its own processor
    // time (a loaded machine slows it, not the wait's verdict).
    void AwaitLine(pid_t pid, const std::string& part, int seconds) const {
        const quarn::test::ChildDeadline deadline(pid, seconds);
        while (Count(part) == 0 && !deadline.Passed()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::vector<std::string> StartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }

    // The screenshots of the run in the order they were taken, each with
    // the "view:" facts of its frame.
    struct Shot {
        std::string bmp, view;
        std::array<int, 3> Pixel(int x, int y) const {
            const int w = int(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8),
                      h = int(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8);
            const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
            const size_t at =
                size_t(uint8_t(bmp[10]) | uint8_t(bmp[11]) << 8) + size_t(h - 1 - y) * row + size_t(x) * 3;
            if (x < 0 || y < 0 || x >= w || y >= h || at + 2 >= bmp.size()) return {0, 0, 0};
            return {uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
        }
        // The brightest red + green + blue in a square of half size r.
        int Brightest(int x, int y, int r) const {
            int best = 0;
            for (int j = y - r; j <= y + r; ++j)
                for (int i = x - r; i <= x + r; ++i) {
                    const auto p = Pixel(i, j);
                    best = std::max(best, p[0] + p[1] + p[2]);
                }
            return best;
        }
        // Sum of one channel (0 red, 1 green, 2 blue) over a square.
        long Sum(int x, int y, int r, int channel) const {
            long sum = 0;
            for (int j = y - r; j <= y + r; ++j)
                for (int i = x - r; i <= x + r; ++i) sum += Pixel(i, j)[size_t(channel)];
            return sum;
        }
        // A fact "name=value" of the view line ("" when missing).
        std::string Fact(const std::string& name) const {
            const size_t at = view.find(" " + name + "=");
            if (at == std::string::npos) return "";
            const size_t from = at + name.size() + 2;
            return view.substr(from, view.find(' ', from) - from);
        }
        float Number(const std::string& name) const { return std::stof("0" + Fact(name)); }
    };
    std::vector<Shot> Shots() const {
        std::vector<Shot> out;
        std::vector<std::string> views;
        for (const std::string& l : Lines())
            if (l.rfind("view: shot", 0) == 0) views.push_back(l);
        for (const std::string& l : Lines()) {
            if (l.rfind("screenshot: ", 0) != 0) continue;
            Shot s;
            s.bmp = TempDir::Read(l.substr(12));
            if (out.size() < views.size()) s.view = views[out.size()];
            out.push_back(s);
        }
        return out;
    }

    TempDir dir;
    fs::path game, art, elsewhere, ship;
};

const char* const kExit = "wait 3\nkey ctrl+q\n";

TEST_F(ViewerRun, OpensTheDemoShipConvertsOnceAndWalksItsKeys) {
    const std::string script = "wait 5\nkey d\nkey d\nkey d\nkey d\nkey d\nkey e\nkey e\nkey e\nkey pgdn\nwait 3\nkey pgdn\n" +
                               std::string(kExit);
    ASSERT_EQ(Run(script, {"../my art/ingame/scenes/demo_ship.lws"}), 0) << TempDir::Read(stderrPath());
    const std::string full = fs::weakly_canonical(ship).string();
    EXPECT_EQ(Count(">>>>> " + full), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("converting mesh \"" + full + "\" ..."), 1u);
    EXPECT_EQ(Count("converting texture \"hull\" + \"__lum\" ..."), 1u);
    // The demo ship breaks exactly these rules: one untextured and one
    // degenerately mapped polygon.
    EXPECT_EQ(StartingWith("*****"),
              (std::vector<std::string>{"***** untextured polygon (yellow flashing polygons)",
                                        "***** bad texture projection: identical UV-s (red flashing polygons)"}));
    std::vector<std::string> damage, engines;
    for (const std::string& l : StartingWith("panel: Damage (D) | ")) damage.push_back(l.substr(20));
    for (const std::string& l : StartingWith("panel: Engines (E) | ")) engines.push_back(l.substr(21));
    EXPECT_EQ(damage, (std::vector<std::string>{"0%", "25%", "50%", "75%", "100%", "0%", "0%", "0%", "0%"}));
    EXPECT_EQ(engines, (std::vector<std::string>{"OFF", "OFF", "OFF", "OFF", "OFF", "OFF", "MAIN", "AUX", "OFF"}));
    EXPECT_EQ(Count("panel: Type | Dravik Mesh"), 9u);
    EXPECT_EQ(Count("panel: File (PgDn/PgUp) | demo_ship.lws (1 of 2)"), 9u);
    // PgDn opens the next file; PgDn on the last file does nothing.
    EXPECT_EQ(Count("panel: File (PgDn/PgUp) | hull_demo.tex (2 of 2)"), 1u);
    EXPECT_EQ(Count("panel: Type | Dravik Texture"), 1u);
    EXPECT_EQ(Count(">>>>> "), 2u);

    // A second run finds everything converted.
    ASSERT_EQ(Run(kExit, {"../my art/ingame/scenes/demo_ship.lws"}), 0);
    EXPECT_EQ(Count("converting"), 0u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel: Type | Dravik Mesh"), 1u);
}

TEST_F(ViewerRun, ChangedSourcesAreConvertedOnReactivation) {
    struct Case {
        const char* what;
        fs::path source, converted;
        const char* conversion;  // the log line of the touched source's conversion
        size_t conversions, meshConversions, opened;
    };
    const fs::path obj = game / "modlaunch" / "viewer";
    const std::vector<Case> cases = {
        // Only the texture is converted and swapped in; the ship stays.
        {"a hull image", art / "textures" / "hull.tga", game / "temp" / "hull.tex",
         "converting texture \"hull\" + \"__lum\" ...", 2, 4, 1},
        {"a bump image", art / "textures" / "hull__bump.tga", game / "temp" / "hull__bump.tex",
         "converting texture \"hull__bump\" + \"__spec\" ...", 2, 4, 1},
        {"a cannon's image", obj / "textures" / "gun.tga", game / "temp" / "gun.tex", "converting texture \"gun\"", 2,
         4, 1},
        // A cannon model is converted again and the ship rebuilt with it.
        {"a cannon model", obj / "obj" / "gun_flak.lwo", game / "temp" / "gun_flak.msh",
         "converting mesh \"modlaunch/viewer/obj/gun_flak.lwo\"", 2, 5, 2},
    };
    for (const Case& c : cases) {
        fs::remove_all(game / "temp");
        const pid_t pid = Start("wait 3\nfocus off\nwait 400\nfocus on\nwait 10\n" + std::string(kExit), {ship.string()});
        ASSERT_GT(pid, 0);
        AwaitLine(pid, "panel: Type | Dravik Mesh", 60);
        ASSERT_EQ(Count("panel: Type | Dravik Mesh"), 1u) << c.what << TempDir::Read(stderrPath());
        ASSERT_TRUE(fs::exists(c.converted)) << c.what;
        fs::last_write_time(c.source, fs::last_write_time(c.converted) + std::chrono::seconds(5));
        ASSERT_EQ(quarn::test::WaitChild(pid, 240), 0) << TempDir::Read(stderrPath());
        EXPECT_EQ(Count(c.conversion), c.conversions) << c.what << TempDir::Read(stderrPath());
        EXPECT_EQ(Count("converting mesh"), c.meshConversions) << c.what;
        EXPECT_EQ(Count(">>>>> "), c.opened) << c.what;
        EXPECT_EQ(StartingWith("***** error loading").size(), 0u) << c.what;
    }
}

TEST_F(ViewerRun, DialogEffectsAndBrokenSources) {
    // No command line: the file dialog opens at once; its answer is shown.
    const std::string planet = (art / "planets" / "demo_planet.tga").string();
    ASSERT_EQ(Run(kExit, {}, {"QUARN_DIALOG_ANSWER=" + planet}), 0) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("file dialog in \""), 1u);
    EXPECT_EQ(Count("panel: Type | Dravik Planet"), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel: File (PgDn/PgUp) | demo_planet.tga (1 of 1)"), 1u);  // companions are not listed

    // "/efx:12" shows effect 12, an orange glow in the middle of the
    // screen; Ctrl+S writes the screenshot.
    ASSERT_EQ(Run("wait 10\nkey ctrl+s\nwait 3\nkey ctrl+q\n", {"/efx:12"}), 0);
    EXPECT_EQ(StartingWith("panel:"), std::vector<std::string>{"panel: Effect | 12"});
    std::vector<fs::path> shots;
    if (fs::exists(game / "screenshots"))
        for (const auto& e : fs::directory_iterator(game / "screenshots")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    const std::string bmp = TempDir::Read(shots[0]);
    ASSERT_GT(bmp.size(), 54u);
    auto pixel = [&](int x, int y) {
        const int w = int(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8), h = int(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8);
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        const size_t at = size_t(uint8_t(bmp[10]) | uint8_t(bmp[11]) << 8) + size_t(h - 1 - y) * row + size_t(x) * 3;
        return std::array<int, 3>{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
    };
    const auto middle = pixel(160, 120);
    EXPECT_GT(middle[0], 200);
    EXPECT_GT(middle[0], middle[2] + 100);  // orange, not white
    // Around it the space background: mist and stars over most of the
    // frame (the mist leaves some sky dark; black without the background).
    int samples = 0, lit = 0;
    for (int y = 4; y < 240; y += 8)
        for (int x = 4; x < 320; x += 8) {
            if (std::abs(x - 160) < 80 && std::abs(y - 120) < 60) continue;
            const auto p = pixel(x, y);
            ++samples;
            lit += p[0] + p[1] + p[2] > 24;
        }
    EXPECT_GT(lit, samples / 2) << lit << " of " << samples;

    std::ofstream(art / "obj" / "broken.lwo", std::ios::binary) << "FORM\x00\x00\x00\x04LWO2";
    ASSERT_EQ(Run(kExit, {(art / "obj" / "broken.lwo").string()}), 0);
    EXPECT_GE(StartingWith("***** ").size(), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel:  | (...could not load...)"), 1u);
}

TEST_F(ViewerRun, CannonKeysSwapTheShipsCannonModels) {
    // F5 to F7 ask for a cannon model of their kind in the game's art
    // folder; a chosen source is converted and the ship rebuilt with it, a
    // chosen ".msh" is used as it stands, a cancelled dialog changes nothing.
    const fs::path guns = game / "modlaunch" / "viewer" / "obj";
    const fs::path source = dir.Path() / "my art" / "other guns" / "big gun.lwo";
    fs::create_directories(source.parent_path());
    fs::copy_file(guns / "gun_flak.lwo", source);
    const std::string start = (game / "../art/ingame").string();
    struct Case {
        const char* key;
        const char* title;
        std::string answer;
        size_t sourceConversions, opened;
    } cases[] = {
        {"f5", "Change Normal Cannons", source.string(), 1, 2},
        {"f7", "Change Flak Cannons", (game / "temp" / "gun_flak.msh").string(), 0, 2},
        {"f6", "Change Siege Cannon", "", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> env;
        if (!c.answer.empty()) env.push_back("QUARN_DIALOG_ANSWER=" + c.answer);
        ASSERT_EQ(Run("wait 5\nkey " + std::string(c.key) + "\nwait 5\n" + kExit, {ship.string()}, env), 0)
            << TempDir::Read(stderrPath());
        const std::string line = std::string(c.title) + " dialog in \"" + start + "\": ";
        EXPECT_EQ(Count(line + (c.answer.empty() ? "cancelled" : c.answer)), 1u) << TempDir::Read(stderrPath());
        EXPECT_EQ(Count("converting mesh \"" + source.string() + "\""), c.sourceConversions);
        EXPECT_EQ(Count(">>>>> "), c.opened);
        EXPECT_EQ(StartingWith("***** error loading").size(), 0u) << TempDir::Read(stderrPath());
    }
}

// Whether a process runs the program at `exe`.
bool ProgramRunning(const fs::path& exe) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc", ec)) {
        std::error_code link;
        if (fs::read_symlink(e.path() / "exe", link) == exe) return true;
    }
    return false;
}

TEST_F(ViewerRun, TheModToolsLauncherStartsTheViewerOnTheGameOrAMod) {
    // The launcher lives in "modlaunch"; the viewer's button finds the
    // viewer in the game folder, which opens its file dialog (no file): in
    // the game's art folder, or with a mod chosen in the mod's. The mod's
    // ship names a texture that only the mod's texture folder holds.
    quarn::test::PlaceProgram(fs::path(QUARN_GAME_DIR) / "modlaunch" / "modlaunch", game / "modlaunch" / "modlaunch");
    const fs::path mod = game / "mods" / "Demo Mod";
    const fs::path modShip = mod / "__work" / "art" / "obj" / "mod ship.lwo";
    fs::create_directories(modShip.parent_path());
    ASSERT_TRUE(viewertest::Cube("modhull").Save(modShip.string()));
    viewertest::WriteTga(mod / "__work" / "art" / "textures" / "meshes" / "modhull.tga", 8, 8, 3);
    const struct {
        const char* what;
        const char* choice;  // the launcher's mod list; "" leaves the game
        std::vector<std::string> answer;
        std::string dialogLine;
    } cases[] = {
        {"the game", "", {}, "file dialog in \"" + (game / "../art/ingame").string() + "\": cancelled"},
        {"a mod", "choose mods Demo Mod\n", {"QUARN_DIALOG_ANSWER=" + modShip.string()},
         "file dialog in \"" + (mod / "__work/art").string() + "\": " + modShip.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.Path() / "user");
        const fs::path viewerScript = dir.Path() / "viewer_input.txt";
        std::ofstream(viewerScript) << kExit;
        const fs::path launcher = game / "modlaunch" / "modlaunch";
        const fs::path scriptPath = dir.Path() / "launcher_input.txt";
        std::ofstream(scriptPath) << "wait 5\n" << c.choice << "push viewer\nwait 10\npush quit\n";
        std::vector<std::string> env{"QUARN_HEADLESS=1", "QT_QPA_PLATFORM=offscreen", "SDL_VIDEODRIVER=offscreen",
                                     "XDG_DATA_HOME=" + (dir.Path() / "user").string(), "ASAN_OPTIONS=detect_leaks=0",
                                     "QUARN_INPUT_SCRIPT=" + scriptPath.string(),
                                     "QUARN_CHILD_INPUT_SCRIPT=" + viewerScript.string()};
        env.insert(env.end(), c.answer.begin(), c.answer.end());
        const fs::path old = fs::current_path();
        fs::current_path(game / "modlaunch");
        const pid_t lp = quarn::test::SpawnChild(
            launcher.string(), {},
            quarn::test::ChildEnvironment(
                {"QUARN_", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "ASAN_OPTIONS=", "SDL_VIDEODRIVER="}, env),
            stderrPath().string());
        fs::current_path(old);
        ASSERT_EQ(quarn::test::WaitChild(lp, 240), 0) << TempDir::Read(stderrPath());
        // The viewer runs on by itself until its script closes it.
        for (int i = 0; i < 2400 && ProgramRunning(game / "viewer"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(ProgramRunning(game / "viewer"));
        EXPECT_EQ(Count(c.dialogLine), 1u) << TempDir::Read(stderrPath());
    }
    // The mod's ship and its texture from the mod's texture folder.
    EXPECT_EQ(Count("converting texture \"modhull\""), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel: File (PgDn/PgUp) | mod ship.lwo (1 of 1)"), 1u);
    EXPECT_EQ(Count("***** cannot find texture"), 0u);
}

TEST_F(ViewerRun, GeometryFaultsFlashOverTheMesh) {
    // Two quads facing the camera: the left one untextured, the right one
    // textured with all four corners at one texture coordinate.
    LwoWriter w;
    w.Layer(0, "faults");
    w.Surface("Bare");
    LwoWriterSurface& flat = w.Surface("Flat");
    LwoWriterTexture t;
    t.projection = kProjUV;
    t.uvMap = "flat";
    t.clip = w.Clip("images/hull.png");
    flat.textures.push_back(t);
    std::vector<std::pair<int, std::vector<float>>> uv;
    for (int side : {-1, 1}) {
        const float x0 = side < 0 ? -20.0f : 0.5f, x1 = side < 0 ? -0.5f : 20.0f;
        const int a = w.Point(x0, 10, 0), b = w.Point(x1, 10, 0), c = w.Point(x1, -10, 0), d = w.Point(x0, -10, 0);
        w.Polygon({a, b, c, d}, side < 0 ? "Bare" : "Flat");
        if (side > 0)
            for (int p : {a, b, c, d}) uv.push_back({p, {0.5f, 0.5f}});
    }
    w.VertexMap(LwoId("TXUV"), "flat", 2, uv);
    ASSERT_TRUE(w.Save((art / "obj" / "faults.lwo").string()));
    ASSERT_EQ(Run("wait 10\nkey ctrl+s\nwait 3\nkey ctrl+q\n", {(art / "obj" / "faults.lwo").string()}), 0);
    EXPECT_EQ(Count("***** untextured polygon (yellow flashing polygons)"), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("***** bad texture projection: identical UV-s (red flashing polygons)"), 1u);
    std::vector<fs::path> shots;
    if (fs::exists(game / "screenshots"))
        for (const auto& e : fs::directory_iterator(game / "screenshots")) shots.push_back(e.path());
    ASSERT_EQ(shots.size(), 1u);
    const std::string bmp = TempDir::Read(shots[0]);
    ASSERT_GT(bmp.size(), 54u);
    auto pixel = [&](int x, int y) {
        const int w = int(uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8), h = int(uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8);
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        const size_t at = size_t(uint8_t(bmp[10]) | uint8_t(bmp[11]) << 8) + size_t(h - 1 - y) * row + size_t(x) * 3;
        return std::array<int, 3>{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
    };
    // The camera looks along +z: the untextured quad is on the left.
    const auto left = pixel(120, 120), right = pixel(200, 120);
    EXPECT_GT(left[0], left[2] + 40) << left[0] << " " << left[1] << " " << left[2];  // yellow
    EXPECT_GT(left[1], left[2] + 40);
    EXPECT_GT(right[0], right[1] + 40) << right[0] << " " << right[1] << " " << right[2];  // red
    EXPECT_GT(right[0], right[2] + 40);
}

}  // namespace

namespace {

// The flare position "flareN=1@(x,y)" of a view line.
std::pair<int, int> FlareAt(const std::string& fact) {
    int visible = 0, x = -1, y = -1;
    std::sscanf(fact.c_str(), "%d@(%d,%d)", &visible, &x, &y);
    return {x, y};
}

// A right-drag of dx, dy pixels in steps, with Ctrl held when asked.
std::string Drag(int dx, int dy, bool ctrl = false) {
    std::string s = ctrl ? "down ctrl\n" : "";
    s += "press right 160 120\n";
    const int n = std::max(1, std::max(std::abs(dx), std::abs(dy)) / 20);
    for (int i = 1; i <= n; ++i)
        s += "move " + std::to_string(160 + dx * i / n) + " " + std::to_string(120 + dy * i / n) + "\n";
    s += "release right " + std::to_string(160 + dx) + " " + std::to_string(120 + dy) + "\n";
    return s + (ctrl ? "up ctrl\n" : "");
}

TEST_F(ViewerRun, ShipPreviewsFollowTheirKeys) {
    // One run over a converted ".lwo", a screenshot after each change (a
    // turn is 1/50 s of game time; a screenshot is written after the next
    // turn). The lens flares stay off while the other previews are looked
    // at, which keeps the walk short.
    auto times = [](const std::string& line, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += line;
        return out;
    };
    const std::string shot = "key ctrl+s\nwait 2\n";
    const std::string script =
        "wait 10\n" + shot +                                          // 0: at rest
        "key f\n" + Drag(80, 0) + Drag(0, 14) + "wait 30\n" + shot +  // 1: the camera turned
        "key f\nwait 5\n" + shot + "key f\nwait 3\n" + shot +         // 2: flare 1, 3: hidden
        "key e\nwait 55\n" + shot +                                   // 4: main engines
        times("key ctrl+numpad0\n", 10) + "wait 12\n" + shot +        // 5: thrust 0.5
        times("key numpad0\n", 10) + "wait 12\n" + shot +             // 6: thrust 1
        "key e\nwait 55\n" + shot +                                   // 7: aux engines
        "key e\nkey a\nwait 10\n" + shot +                            // 8: engines and lamps off
        "key a\nwait 2\n" + shot + "wait 20\n" + shot +               // 9, 10: lamps back
        "key s\nwait 3\n" + shot + "key s\n" +                        // 11: shield off
        "key c\nwait 6\n" + shot + "wait 15\n" + shot + "key c\n" +   // 12, 13: cannons
        "key f10\nwait 3\n" + shot + "key f11\nwait 3\n" + shot + "key f9\nwait 3\n" + shot +  // 14-16: bump
        Drag(60, 0, true) + "wait 30\n" + shot +  // 17: the ship turned
        "wait 3\nkey ctrl+q\n";
    // About 400 drawn frames with shadow and environment maps: slow on a
    // software renderer under load.
    ASSERT_EQ(Run(script, {(art / "obj" / "demo_ship.lwo").string()}, {}, 900), 0)
        << TempDir::Read(stderrPath());
    const std::vector<Shot> shots = Shots();
    ASSERT_EQ(shots.size(), 18u) << TempDir::Read(stderrPath());
    for (const Shot& s : shots) ASSERT_GT(s.bmp.size(), 54u);
    // A right-drag turns the camera; with Ctrl it turns the ship instead.
    EXPECT_NE(shots[1].Fact("eye"), shots[0].Fact("eye"));
    EXPECT_EQ(shots[1].Fact("shipz"), shots[0].Fact("shipz"));
    EXPECT_EQ(shots[17].Fact("eye"), shots[16].Fact("eye"));
    EXPECT_NE(shots[17].Fact("shipz"), shots[16].Fact("shipz"));
    // F: the flare sits at light 1 (behind the camera at first); F hides it.
    EXPECT_EQ(shots[0].Fact("flare1").substr(0, 1), "0") << shots[0].view;
    ASSERT_EQ(shots[2].Fact("flare1").substr(0, 1), "1") << shots[2].view;
    const auto [x1, y1] = FlareAt(shots[2].Fact("flare1"));
    EXPECT_GT(shots[2].Brightest(x1, y1, 2), 600) << x1 << "," << y1;
    EXPECT_EQ(shots[3].Fact("flare1").substr(0, 1), "0");
    EXPECT_LT(shots[3].Brightest(x1, y1, 2), 300);
    // E: main, then aux engines burn; Numpad 0 grows the flames again.
    EXPECT_EQ(shots[3].Number("flames"), 0);
    EXPECT_EQ(shots[4].Number("flames"), 2) << shots[4].view;  // two main boosters
    EXPECT_NEAR(shots[5].Number("strength"), 0.5f, 0.05f) << shots[5].view;
    EXPECT_NEAR(shots[6].Number("strength"), 1.0f, 0.05f);
    EXPECT_EQ(shots[7].Number("flames"), 1) << shots[7].view;  // one aux booster
    EXPECT_EQ(shots[8].Number("flames"), 0);
    // The flames burn blue behind the stern (on the right).
    const long off = shots[3].Sum(250, 100, 12, 2);
    EXPECT_GT(shots[4].Sum(250, 100, 12, 2), off + 2000);
    EXPECT_GT(shots[6].Sum(250, 100, 12, 2), shots[5].Sum(250, 100, 12, 2) + 2000);
    EXPECT_GT(shots[7].Sum(250, 100, 12, 2), off + 1000);
    // A: the lamps go off at once and their brightness ramps (0.5 a
    // second) down while off and up again when back on.
    EXPECT_EQ(shots[8].Fact("lamps"), "0");
    EXPECT_NEAR(shots[8].Number("brightness"), 0.9f, 0.03f);  // 10 turns off
    EXPECT_EQ(shots[9].Fact("lamps"), "1");
    EXPECT_LT(shots[9].Number("brightness"), 0.95f);
    EXPECT_EQ(shots[10].Number("brightness"), 1.0f);
    // S: the shield shimmers while shown.
    EXPECT_EQ(shots[0].Fact("shield"), "1");
    EXPECT_GT(shots[0].Number("patches"), 0);
    EXPECT_EQ(shots[11].Fact("shield"), "0");
    // C: the turrets turn towards their targets and fire.
    EXPECT_EQ(shots[0].Fact("cannon"), "(-1.396,0.000)");  // the idle pose: 10 degrees up
    EXPECT_EQ(shots[0].Fact("firing"), "0");
    EXPECT_EQ(shots[12].Fact("firing"), "1");
    EXPECT_NE(shots[12].Fact("cannon"), shots[13].Fact("cannon"));
    // F9-F11 (converted ".lwo"): the bump texture in use follows the mode,
    // each variant converted on first use.
    EXPECT_NE(shots[14].Fact("bump").find("hull__bumh"), std::string::npos) << shots[14].view;  // F10: half
    EXPECT_NE(shots[15].Fact("bump").find("hull__bumc"), std::string::npos)
        << shots[15].view;  // F11: compressed
    EXPECT_NE(shots[16].Fact("bump").find("hull__bump"), std::string::npos) << shots[16].view;  // F9: full
    // All three are made from "hull__bump" and "hull__spec": one conversion
    // at load, one for each further variant.
    EXPECT_EQ(Count("converting texture \"hull__bump\" + \"__spec\""), 3u) << TempDir::Read(stderrPath());
    ASSERT_NE(Log().find("loading texture \"hull\""), std::string::npos) << "the log file is the run's: " << Log();
    EXPECT_EQ(CountEverywhere("not built yet"), 0u) << Log() << TempDir::Read(stderrPath());

    // L: with the camera turned towards light 2 a second flare sits there,
    // and goes with the second light.
    ASSERT_EQ(Run("wait 10\nkey l\n" + Drag(-72, 0) + Drag(0, -13) + "wait 30\n" + shot + "key l\nwait 3\n" +
                      shot + "wait 3\nkey ctrl+q\n",
                  {(art / "obj" / "demo_ship.lwo").string()}),
              0);
    const std::vector<Shot> two = Shots();
    ASSERT_EQ(two.size(), 2u) << TempDir::Read(stderrPath());
    EXPECT_EQ(two[0].Fact("flare2").substr(0, 1), "1") << two[0].view;
    const auto [x2, y2] = FlareAt(two[0].Fact("flare2"));
    ASSERT_TRUE(x2 >= 0 && x2 < 320 && y2 >= 0 && y2 < 240) << x2 << "," << y2;
    EXPECT_GT(two[0].Brightest(x2, y2, 2), 500);
    EXPECT_EQ(two[1].Fact("flare2").substr(0, 1), "0");
    EXPECT_LT(two[1].Brightest(x2, y2, 2), two[0].Brightest(x2, y2, 2) - 200);
    EXPECT_EQ(CountEverywhere("not built yet"), 0u) << Log();
}

TEST_F(ViewerRun, TheInscriptionSampleIsPaintedOnTheHull) {
    // The camera a quarter turn round to the starboard side (200 x the
    // screen scale, 320 / 1024 pixels), then zoomed in with both buttons as
    // near as the ship's clearance lets it: the demo ship's inscription part
    // (20 x 6, at x 20.1 in the middle of the side) stands in the middle of
    // the picture, 65 x 19 pixels from (129, 111).
    std::string zoom = "press right 160 150\npress left 160 150\n";
    for (int i = 1; i <= 30; ++i) zoom += "move 160 " + std::to_string(150 - i) + "\n";
    zoom += "release left 160 120\nrelease right 160 120\n";
    const std::string script = "wait 10\n" + Drag(-62, 0) + zoom + "wait 40\nkey ctrl+s\nwait 2\n" + kExit;
    ASSERT_EQ(Run(script, {(art / "obj" / "demo_ship.lwo").string()}), 0) << TempDir::Read(stderrPath());
    EXPECT_EQ(CountEverywhere("not built yet"), 0u) << Log();
    const std::vector<Shot> shots = Shots();
    ASSERT_EQ(shots.size(), 1u) << TempDir::Read(stderrPath());
    const Shot& p = shots[0];
    ASSERT_GT(p.bmp.size(), 54u);
    // The painted texture over the part: the pen's dark blue (the hull round
    // it is a bright grey), ...
    int blue = 0;
    for (int y = 113; y <= 128; ++y)
        for (int x = 132; x <= 191; ++x) {
            const auto c = p.Pixel(x, y);
            blue += c[0] < 80 && c[2] > c[0] + 40;
        }
    EXPECT_GT(blue, 60 * 16 * 9 / 10) << p.view;
    // ... with darker letters on its left, "ENTERPRISE" above "IGC 04.012",
    // and none on its right.
    auto brightness = [&](int x, int y) {
        const auto c = p.Pixel(x, y);
        return c[0] + c[1] + c[2];
    };
    long blankSum = 0;
    for (int y = 112; y <= 128; ++y)
        for (int x = 180; x <= 192; ++x) blankSum += brightness(x, y);
    const long ink = blankSum / (13 * 17) - 20;  // darker than this is a letter
    auto inked = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += brightness(x, y) < ink;
        return float(n) / float((x1 - x0 + 1) * (y1 - y0 + 1));
    };
    const float blank = inked(180, 192, 112, 128), name = inked(131, 177, 112, 120), number = inked(131, 165, 121, 126);
    EXPECT_GT(name, 0.2f) << "the name";
    EXPECT_GT(number, 0.2f) << "the hull number";
    EXPECT_GT(std::min(name, number), 2 * blank) << "the right of the texture is blank";
}

TEST_F(ViewerRun, PlanetShowsItsNightSideHighlightAndRim) {
    // Beside the demo planet: one whose night image is unreadable and
    // which has no bump image, and one whose own image is unreadable.
    const fs::path planets = art / "planets";
    fs::copy_file(planets / "demo_planet.tga", planets / "lone.tga");
    std::ofstream(planets / "lone__night.tga", std::ios::binary) << "not an image";
    std::ofstream(planets / "zbroken.tga", std::ios::binary) << "not an image either";
    const std::string shot = "key ctrl+s\nwait 2\n";
    const std::string script = "wait 10\n" + shot +                  // 0: the demo planet
                               "key a\nwait 3\n" + shot +            // 1: no atmosphere
                               "key a\nkey s\nwait 3\n" + shot +     // 2: no highlight (colour passes)
                               "key s\nkey pgdn\nwait 5\n" + shot +  // 3: the lone planet
                               "key pgdn\nwait 5\n" + shot + "wait 3\nkey ctrl+q\n";
    ASSERT_EQ(Run(script, {(planets / "demo_planet.tga").string()}), 0) << TempDir::Read(stderrPath());
    const std::vector<Shot> shots = Shots();
    ASSERT_EQ(shots.size(), 5u) << TempDir::Read(stderrPath());
    // The demo planet has a normal map: one pass of the bump programs with
    // its night map, the highlight and the rim glow.
    EXPECT_EQ(shots[0].Fact("shader"), "1") << shots[0].view;
    EXPECT_EQ(shots[0].Fact("vs"), "10");
    EXPECT_EQ(shots[0].Fact("ps"), "9");
    EXPECT_EQ(shots[0].Fact("night"), "1");
    EXPECT_EQ(shots[0].Fact("glow"), "1");
    EXPECT_EQ(shots[1].Fact("glow"), "0");
    // Light 1 comes from the right: the rim glows blue (lit from the right,
    // gone without the atmosphere) and the night lights shine on the left.
    const Shot& p = shots[0];
    EXPECT_GT(p.Sum(240, 120, 4, 2), shots[1].Sum(240, 120, 4, 2) + 500) << "the rim";
    EXPECT_GT(p.Sum(200, 120, 8, 2), p.Sum(110, 120, 8, 2) + 10000) << "lit right, dark left";
    int nightRed = 0;
    for (int y = 100; y <= 140; ++y)
        for (int x = 85; x <= 120; ++x) nightRed = std::max(nightRed, p.Pixel(x, y)[0]);
    EXPECT_GT(nightRed, 150) << "night lights on the dark side";
    // Without a highlight the bump programs still draw (the highlight is a
    // term of the same pass).
    EXPECT_EQ(shots[2].Fact("shader"), "1");
    // The lone planet is drawn with the maps that loaded; the log names the
    // unreadable one; an unreadable planet image shows nothing.
    EXPECT_EQ(shots[3].Fact("night"), "0") << shots[3].view;
    EXPECT_EQ(shots[3].Fact("shader"), "0");
    EXPECT_GT(shots[3].Number("colour"), 0);
    EXPECT_EQ(Count("lone__night.tga"), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel: File (PgDn/PgUp) | zbroken.tga (3 of 3)"), 1u);
    EXPECT_EQ(Count("panel:  | (...could not load...)"), 1u);
    EXPECT_EQ(shots[4].Fact("planet"), "");
}

TEST_F(ViewerRun, ParticlePreviewAndReload) {
    const fs::path prt = game / "universe" / "engine" / "particles" / "smoke.prt";
    const std::string original = TempDir::Read(prt);
    // A definition without a name in the files: the panel shows the line and
    // the scene stays empty.
    ASSERT_EQ(Run("wait 5\nkey ctrl+s\n" + std::string(kExit), {"/part:Nothing"}), 0)
        << TempDir::Read(stderrPath());
    EXPECT_EQ(StartingWith("panel:"), std::vector<std::string>{"panel: Particle | Nothing"});
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(Shots()[0].Fact("particles"), "0");

    // "/part:Smoke" shows the smoke; the definition is edited while the
    // viewer runs and Ctrl+Shift+X shows the edited one; a second edit with a
    // syntax error ends the viewer with the input-error box.
    const pid_t pid = Start(
        "wait 20\nkey ctrl+s\nwait 300\nkey ctrl+shift+x\nwait 20\nkey ctrl+s\nwait 300\n"
        "key ctrl+shift+x\nwait 300\nkey ctrl+q\n",
        {"/part:Smoke"});
    ASSERT_GT(pid, 0);
    AwaitLine(pid, "screenshot: ", 48);
    ASSERT_EQ(Count("screenshot: "), 1u) << TempDir::Read(stderrPath());
    // The smoke gets a green glow.
    std::string green = original;
    const size_t smoke = green.find("PARTICLE \"Smoke\"");
    ASSERT_NE(smoke, std::string::npos);
    green.insert(green.find('\n', smoke) + 1,
                 "\tFLARE type 1 nocovertest size 20 color <0.1, 1.0, 0.1> END\n");
    std::ofstream(prt, std::ios::binary) << green;
    AwaitLine(pid, "particle definitions read again", 48);
    ASSERT_EQ(Count("particle definitions read again"), 1u) << TempDir::Read(stderrPath());
    std::ofstream(prt, std::ios::binary) << original + "\nPARTICLE \"Broken\"\n  wobble 1\nEND\n";
    EXPECT_EQ(quarn::test::WaitChild(pid, 240), 3) << TempDir::Read(stderrPath());
    const std::vector<Shot> shots = Shots();
    ASSERT_EQ(shots.size(), 2u) << TempDir::Read(stderrPath());
    EXPECT_EQ(shots[0].Fact("particle"), "Smoke") << shots[0].view;
    EXPECT_GT(shots[0].Number("particles"), 0);
    EXPECT_EQ(shots[1].Fact("particle"), "Smoke") << shots[1].view;
    // The smoke's sparks are grey; the edited smoke glows green in the middle
    // (over the sky's mist, where the glow's brightest pixels saturate).
    const Shot& grey = shots[0];
    const Shot& edited = shots[1];
    EXPECT_GT(edited.Sum(160, 120, 6, 1) - edited.Sum(160, 120, 6, 0),
              grey.Sum(160, 120, 6, 1) - grey.Sum(160, 120, 6, 0) + 1000);
    // The box names the file, the line and the token.
    const std::string err = TempDir::Read(stderrPath());
    EXPECT_NE(err.find("smoke.prt"), std::string::npos);
    EXPECT_NE(err.find(">>>wobble<<<"), std::string::npos) << err;
    EXPECT_NE(err.find("Unrecognized particle property"), std::string::npos);
}

// Until its first frame the viewer shows its loading animation: every
// texture and mesh it loads on the way is a step of it (the first step is
// the animation's start).
TEST_F(ViewerRun, EveryLoadBeforeTheFirstFrameStepsTheLoadingAnimation) {
    ASSERT_EQ(Run(kExit, {"../my art/ingame/scenes/demo_ship.lws"}), 0) << TempDir::Read(stderrPath());
    const std::string everything = TempDir::Read(stderrPath()) + Log();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(everything, m, std::regex("loading animation: ([0-9]+) calls"))) << everything;
    const std::string log = Log();
    const std::regex loadLine("loading (texture|mesh) ");
    const auto loads = std::distance(std::sregex_iterator(log.begin(), log.end(), loadLine), std::sregex_iterator());
    ASSERT_GE(loads, 5) << log;
    EXPECT_GE(std::stoi(m[1].str()), 1 + loads / 2) << log;
}

// The viewer as a user starts it installs every hook that the one list
// gives it (platform/hooks.h): its start-up report in its log.
TEST_F(ViewerRun, InstallsEveryHookItsStepsCall) {
    ASSERT_EQ(Run(kExit, {"../my art/ingame/scenes/demo_ship.lws"}), 0) << TempDir::Read(stderrPath());
    quarn::test::ExpectListedHooksInstalled(TempDir::Read(game / "log" / "viewer.log"), kHookViewer);
}

}  // namespace
