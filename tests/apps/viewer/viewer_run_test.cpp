// The viewer program run headless with input scripts on a copy of the demo
// game folder, with the demo art beside it in a folder whose name has a
// blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "meshconv/lwowriter.h"
#include "support/childprocess.h"
#include "support/tempdir.h"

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
                                           "ASAN_OPTIONS=", "ALSOFT_DRIVERS="},
                                          add),
            stderrPath().string());
        fs::current_path(old);
        return pid;
    }
    int Run(const std::string& script, std::vector<std::string> args, std::vector<std::string> env = {}) {
        return quarn::test::WaitChild(Start(script, std::move(args), std::move(env)), 240);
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
    std::vector<std::string> StartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.rfind(prefix, 0) == 0) out.push_back(l);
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
        size_t hullConversions, meshConversions, opened;
    };
    const std::vector<Case> cases = {
        // Only the texture is converted and swapped in; the ship stays.
        {"a hull image", art / "textures" / "hull.tga", game / "temp" / "hull.tex", 2, 4, 1},
        // A cannon model is converted again and the ship rebuilt with it.
        {"a cannon model", game / "modlaunch" / "viewer" / "obj" / "gun_flak.lwo", game / "temp" / "gun_flak.msh", 1, 5,
         2},
    };
    for (const Case& c : cases) {
        fs::remove_all(game / "temp");
        const pid_t pid = Start("wait 3\nfocus off\nwait 400\nfocus on\nwait 10\n" + std::string(kExit), {ship.string()});
        ASSERT_GT(pid, 0);
        for (int i = 0; i < 1200 && Count("panel: Type | Dravik Mesh") == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(Count("panel: Type | Dravik Mesh"), 1u) << c.what << TempDir::Read(stderrPath());
        fs::last_write_time(c.source, fs::last_write_time(c.converted) + std::chrono::seconds(5));
        ASSERT_EQ(quarn::test::WaitChild(pid, 240), 0) << TempDir::Read(stderrPath());
        EXPECT_EQ(Count("converting texture \"hull\" + \"__lum\" ..."), c.hullConversions)
            << c.what << TempDir::Read(stderrPath());
        EXPECT_EQ(Count("converting texture \"hull__bump\""), 1u) << c.what;
        EXPECT_EQ(Count("converting mesh"), c.meshConversions) << c.what;
        EXPECT_EQ(Count(">>>>> "), c.opened) << c.what;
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
    const auto middle = pixel(160, 120), corner = pixel(3, 3);
    EXPECT_GT(middle[0], 200);
    EXPECT_GT(middle[0], middle[2] + 100);  // orange, not white
    EXPECT_EQ(corner, (std::array<int, 3>{0, 0, 0}));

    std::ofstream(art / "obj" / "broken.lwo", std::ios::binary) << "FORM\x00\x00\x00\x04LWO2";
    ASSERT_EQ(Run(kExit, {(art / "obj" / "broken.lwo").string()}), 0);
    EXPECT_GE(StartingWith("***** ").size(), 1u) << TempDir::Read(stderrPath());
    EXPECT_EQ(Count("panel:  | (...could not load...)"), 1u);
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

TEST_F(ViewerRun, TheModToolsLauncherStartsTheViewer) {
    // The launcher lives in "modlaunch"; the viewer's button finds the
    // viewer in the game folder, which opens its file dialog (no file).
    quarn::test::PlaceProgram(fs::path(QUARN_GAME_DIR) / "modlaunch" / "modlaunch", game / "modlaunch" / "modlaunch");
    const fs::path viewerScript = dir.Path() / "viewer_input.txt";
    std::ofstream(viewerScript) << kExit;
    const fs::path launcher = game / "modlaunch" / "modlaunch";
    const fs::path scriptPath = dir.Path() / "launcher_input.txt";
    std::ofstream(scriptPath) << "wait 5\npush viewer\nwait 10\npush quit\n";
    const fs::path old = fs::current_path();
    fs::current_path(game / "modlaunch");
    const pid_t lp = quarn::test::SpawnChild(
        launcher.string(), {},
        quarn::test::ChildEnvironment({"QUARN_", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=", "ASAN_OPTIONS=", "SDL_VIDEODRIVER="},
                                      {"QUARN_HEADLESS=1", "QT_QPA_PLATFORM=offscreen", "SDL_VIDEODRIVER=offscreen",
                                       "XDG_DATA_HOME=" + (dir.Path() / "user").string(), "ASAN_OPTIONS=detect_leaks=0",
                                       "QUARN_INPUT_SCRIPT=" + scriptPath.string(),
                                       "QUARN_CHILD_INPUT_SCRIPT=" + viewerScript.string()}),
        stderrPath().string());
    fs::current_path(old);
    ASSERT_EQ(quarn::test::WaitChild(lp, 240), 0) << TempDir::Read(stderrPath());
    // The viewer runs on by itself until its script closes it.
    for (int i = 0; i < 2400 && ProgramRunning(game / "viewer"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(ProgramRunning(game / "viewer"));
    EXPECT_EQ(Count("file dialog in \"" + (game / "../art/ingame").string() + "\": cancelled"), 1u)
        << TempDir::Read(stderrPath());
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
