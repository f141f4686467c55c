// A frame of the viewer's ship: a converted 100,000-triangle LightWave
// object (a sphere of 250 x 200 quads, one band of it untextured and one
// band mapped degenerately, so the error display has 2,000 triangles)
// drawn with its error display, beside the same mesh drawn by the device's
// mesh renderer alone. The ratio is the cost of the error display.
//
// And a frame of the viewer itself (its program object and browser view on
// a headless device, ticked and drawn as its loop does) showing the demo
// ship with its main engines, lamps, shield and aiming, firing cannons on,
// beside the same ship with those four previews off. Everything else (the
// lights and their flares, the error display, the environment and shadow
// maps) is the viewer's default in both. The ratio is reported, with no goal.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sshield.h"
#include "errordraw.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "meshcheck.h"
#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"
#include "platform/random.h"
#include "support/ratios.h"
#include "viewerapp.h"

namespace {

constexpr int kSize = 256, kAround = 250, kUp = 200;
constexpr float kPi = 3.14159265f;

// Eight layers of 25 rows each (the mesh reader takes at most 30,000
// shadow edges a part).
LwoWriter Sphere() {
    LwoWriter w;
    for (const char* s : {"Hull", "Band"}) {
        LwoWriterSurface& surface = w.Surface(s);
        surface.smoothingAngle = 1.5f;  // smooth: corners share their vertices
        LwoWriterTexture t;
        // The hull is mapped by a cubic projection, the band by its UV map.
        t.projection = std::string(s) == "Hull" ? kProjCubic : kProjUV;
        t.size = {100, 100, 100};
        t.uvMap = "uv";
        t.clip = w.Clip("images/hull.png");
        surface.textures.push_back(t);
    }
    w.Surface("Bare").smoothingAngle = 1.5f;
    constexpr int kRows = kUp / 8;
    for (int layer = 0; layer < 8; ++layer) {
        w.Layer(uint16_t(layer), "band " + std::to_string(layer));
        std::vector<std::pair<int, std::vector<float>>> uv;
        std::vector<int> ids;
        const int first = layer * kRows;
        for (int j = first; j <= first + kRows; ++j)
            for (int i = 0; i < kAround; ++i) {
                const float a = 2 * kPi * float(i) / kAround, b = -kPi / 2 + kPi * float(j) / kUp;
                const int p = w.Point(50 * std::cos(b) * std::cos(a), 50 * std::sin(b), 50 * std::cos(b) * std::sin(a));
                ids.push_back(p);
                // The band's rows share one v and pairs of columns one u.
                const bool band = j >= 140 && j <= 142;
                uv.push_back({p, {band ? float(i / 2) : float(i) / kAround, band ? 0.5f : float(j) / kUp}});
            }
        for (int j = 0; j < kRows; ++j)
            for (int i = 0; i < kAround; ++i) {
                const int a = ids[size_t(j * kAround + i)], b = ids[size_t(j * kAround + (i + 1) % kAround)];
                const int c = ids[size_t((j + 1) * kAround + (i + 1) % kAround)], d = ids[size_t((j + 1) * kAround + i)];
                const int row = first + j;
                w.Polygon({a, b, c, d}, row == 20 || row == 21 ? "Bare" : row == 140 || row == 141 ? "Band" : "Hull");
            }
        w.VertexMap(LwoId("TXUV"), "uv", 2, uv);
    }
    return w;
}

// A folder of its own for the converted files, removed at the end.
struct ScratchFolder {
    ScratchFolder() {
        char name[] = "/tmp/quarn-viewer-bench-XXXXXX";
        if (mkdtemp(name)) path = name;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    const std::filesystem::path& Path() const { return path; }
    std::filesystem::path path;
};

struct Ship {
    ScratchFolder dir;
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    DMesh* mesh = nullptr;
    std::vector<PartErrors> errors;
    ErrorDisplayBuffers errorBuffers;
    size_t errorTriangles = 0, red = 0;

    bool Init(std::string* why) {
        const std::string source = (dir.Path() / "ship.lwo").string(), out = (dir.Path() / "ship.msh").string();
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        if (!Sphere().Save(source) || LWO_Convert(out.c_str(), source.c_str(), MESHCONV_FLAG_DECALS, error) != 0) {
            *why = std::string("conversion: ") + error;
            return false;
        }
        std::ifstream in(out, std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        MshFileData file;
        if (!MshParse(bytes.data(), bytes.size(), &file, why)) return false;
        errors = BuildErrorDisplay(file);
        // No textures here: the batches draw untextured.
        for (MshPart& p : file.Parts)
            for (MshLevel& l : p.Levels)
                for (MshBatch& b : l.Batches) b.Texture[0] = 0;
        for (const PartErrors& e : errors) {
            errorTriangles += e.display.triangles.size() / 3;
            for (size_t i = 0; i < e.display.triangles.size(); i += 3) red += e.display.triangles[i].colour == kErrorRed;
        }
        ds = quarn::test::StartGlSpace(kSize, kSize, ctx);
        if (!ds) {
            *why = "no GL context";
            return false;
        }
        mesh = new DMesh();
        mesh->Device = ds.get();
        ds->Meshes.Append(mesh);
        mesh->AddRef();
        std::snprintf(mesh->Name, sizeof mesh->Name, "ship");
        // No illumination map here: the mesh is built without bump maps.
        ds->BumpMaps = false;
        if (!mesh->Build(file, nullptr)) {
            *why = "mesh build";
            return false;
        }
        Matrix4 proj = IdentityMatrix();
        proj.m[2][3] = 1, proj.m[3][3] = 0, proj.m[3][2] = -0.5f;
        ds->SetProjectionTransform(proj);
        ds->SetDepthMode(true, true);
        errorBuffers.Build(ds.get(), errors);
        return true;
    }
    ~Ship() {
        errorBuffers.Release();
        while (ds && ds->Meshes.First) ds->Meshes.First->CacheDestroy();
        ds.reset();
    }
    void DrawMesh() {
        ds->SetWorldTransform(TranslationMatrix(0, 0, 120));
        for (DMeshPart* p = mesh->Parts; p; p = p->Next) mesh->RenderPart(p, 0, 0, false, true, 1, 1);
    }
};

void Frame(benchmark::State& state, bool withErrors) {
    Ship s;
    std::string why;
    if (!s.Init(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    if (s.errorTriangles == 0) {
        state.SkipWithError("the ship shows no errors");
        return;
    }
    float phase = 1;
    for (auto _ : state) {
        s.ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1, 0);
        s.DrawMesh();
        if (withErrors) {
            s.ds->SetDepthMode(true, true);
            phase = AdvanceFlashPhase(phase, 0.016f);
            s.errorBuffers.Draw(TranslationMatrix(0, 0, 120), FlashAlpha(phase));
        }
        glFinish();
    }
    state.counters["error_triangles"] = double(s.errorTriangles);
    state.counters["red_triangles"] = double(s.red);
}

void BM_ShipFrameWithErrors(benchmark::State& state) { Frame(state, true); }
void BM_ReferenceMeshOnly(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_ShipFrameWithErrors)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceMeshOnly)->Unit(benchmark::kMillisecond);

// The viewer's game folder: the built demo game folder's entries linked into
// a scratch folder, so that the viewer's conversions ("temp/") land there
// and not in the build. Made once; the sources are converted on the first
// open only.
const std::filesystem::path& ViewerGameFolder() {
    static ScratchFolder dir;
    static std::filesystem::path game;
    if (game.empty() && !dir.Path().empty()) {
        std::error_code ec;
        game = dir.Path() / "game";
        std::filesystem::create_directories(game, ec);
        for (const auto& e : std::filesystem::directory_iterator(QUARN_GAME_DIR, ec))
            if (e.path().filename() != "temp" && e.path().filename() != "log")
                std::filesystem::create_directory_symlink(e.path(), game / e.path().filename(), ec);
    }
    return game;
}

struct Viewer {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;
    ViewerApp app;
    std::filesystem::path oldFolder;

    bool Init(std::string* why) {
        const std::filesystem::path& game = ViewerGameFolder();
        const std::filesystem::path ship = std::filesystem::path(QUARN_VIEWER_ART) / "scenes" / "demo_ship.lws";
        if (game.empty() || !std::filesystem::exists(ship)) {
            *why = "no game folder or no demo ship";
            return false;
        }
        // As the program starts: the game folder is the current folder and
        // the disk's, the device has the viewer's search paths.
        oldFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(game.c_str());
        VDisk = disk.get();
        ds = quarn::test::StartGlSpace(kSize, kSize, ctx);
        if (!ds) {
            *why = "no GL context";
            return false;
        }
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "%s",
                      "temp\\;textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "%s", "meshes\\");
        std::snprintf(app.RootFolder, sizeof app.RootFolder, "%s/", game.c_str());
        app.DS = ds.get();
        TheViewer = &app;
        Game = &app;
        Rand15Seed(5);
        LoadConstantsFile("universe\\consts.ini");
        app.efxBase = CreateEffectsDatabase(ds.get(), nullptr);
        app.view = new GVBrowser(&app);
        app.view->Init(ship.string());
        GVBrowser* v = app.view;
        if (!v->ship || v->state.shown != Shown::Ship) {
            *why = "the demo ship did not open";
            return false;
        }
        if (v->ship->Boosters.First == nullptr || v->ship->Lamps.First == nullptr || !v->shield ||
            v->cannons.empty()) {
            *why = "the demo ship lacks engines, lamps, a shield or cannons";
            return false;
        }
        return true;
    }
    ~Viewer() {
        app.Shutdown();
        ds.reset();
        ctx.reset();
        VDisk = nullptr;
        disk.reset();
        // The next viewer loads the program's constants again.
        ClearConstants();
        if (!oldFolder.empty()) std::filesystem::current_path(oldFolder);
    }
    // The settings the keys E (main), A, S and C set.
    void Previews(bool on) {
        BrowserState& s = app.view->state;
        s.engines = on ? 1 : 0;
        s.lamps = s.shield = s.cannonsActive = on;
    }
    // One turn of the viewer's loop at 60 frames a second.
    void Frame() {
        app.FirstTick = true;
        app.Tick(1.0f / 60);
        app.RenderFrame();
        app.FirstTick = false;
        glFinish();
    }
};

void ViewerShipFrame(benchmark::State& state, bool previews) {
    Viewer v;
    std::string why;
    if (!v.Init(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    v.Previews(previews);
    // Two seconds first: the lamps ramp up, the thrust and the turrets move.
    for (int i = 0; i < 120; ++i) v.Frame();
    for (auto _ : state) v.Frame();
    GVBrowser* b = v.app.view;
    int flames = 0;
    for (SBooster* s = b->ship->Boosters.First; s; s = s->NextBooster) flames += s->Flame != nullptr;
    state.counters["flames"] = double(flames);
    state.counters["cannons"] = double(b->cannons.size());
    state.counters["shield"] = double(b->shield && b->shield->Shown);
    // The pixels the frame lit (in the device's back buffer, which the
    // loop would present next): the ship is on the screen in both.
    GLint target = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &target);
    int lit = 0;
    for (uint32_t p : v.ctx->ReadPixels(uint32_t(target))) lit += (p & 0xFFFFFFu) != 0;
    state.counters["lit_pixels"] = double(lit);
}

void BM_ViewerShipWithPreviews(benchmark::State& state) { ViewerShipFrame(state, true); }
void BM_ViewerShipAlone(benchmark::State& state) { ViewerShipFrame(state, false); }
BENCHMARK(BM_ViewerShipWithPreviews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerShipAlone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "viewer frame",
        {{"ship frame with error display / mesh alone", "BM_ShipFrameWithErrors", "BM_ReferenceMeshOnly",
          bench_support::kRealTime, "<= 1.5"},
         {"ship frame with engines, lamps, shield and cannons / ship alone", "BM_ViewerShipWithPreviews",
          "BM_ViewerShipAlone", bench_support::kRealTime, ""}});
}
