// A frame of the viewer's ship: a converted 100,000-triangle LightWave
// object (a sphere of 250 x 200 quads, one band of it untextured and one
// band mapped degenerately, so the error display has 2,000 triangles)
// drawn with its error display, beside the same mesh drawn by the device's
// mesh renderer alone. The ratio is the cost of the error display.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "errordraw.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "meshcheck.h"
#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"
#include "support/ratios.h"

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

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "viewer frame",
        {{"ship frame with error display / mesh alone", "BM_ShipFrameWithErrors", "BM_ReferenceMeshOnly",
          bench_support::kRealTime, "<= 1.5"}});
}
