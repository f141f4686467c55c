// The mission editor's overlay, beside a reference:
// - one frame of the overlay over 500 objects (places with their axis
//   cross, wire sphere and screen box), each object drawing itself;
// - the same world lines (crosses and spheres) drawn from one buffer in one
//   call.
// Headless GL. The ratio table closes the output.
#include <benchmark/benchmark.h>

#include "support/ratios.h"

#include <cmath>
#include <memory>
#include <vector>

#include "basic/render/dspace.h"
#include "game/editor/mission/gimissioneditor.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "universe/umapobjects.h"

namespace {

constexpr int kObjects = 500;

// The layout must match the GFXFVF_XYZ | GFXFVF_DIFFUSE format set in OneBuffer: three floats,
// then a 32-bit colour, 16 bytes in all.
struct LineVertex {
    float x, y, z;
    uint32_t colour;
};

struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<DSpace> ds;
    std::unique_ptr<GIMissionEditor> editor;
    // Owns the places that the editor objects point to. As a member it is destroyed after the
    // destructor body, so the places outlive those objects.
    std::vector<std::unique_ptr<UPlace>> places;
    std::vector<LineVertex> lines;
    bool ok = false;

    World() {
        ds = quarn::test::StartGlSpace(640, 480, ctx);
        if (!ds) return;
        const float zn = 1, zf = 100000, f = 1.0f / std::tan(0.6f);
        Matrix4 p;
        p.m[0][0] = f / ds->Aspect, p.m[1][1] = f, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
        p.m[3][2] = -zn * zf / (zf - zn);
        ds->SetProjectionTransform(p);
        ds->SetViewTransform(IdentityMatrix());
        editor = std::make_unique<GIMissionEditor>();
        editor->Device = ds.get();
        editor->activeEditor = true;
        // The lambda keeps this, so the World must not move while the editor lives; TheWorld()
        // holds it on the heap. A point counts as visible only if both low bits of ProjectPoint's
        // result are set: 3 passes, 1 does not. The outputs are written either way.
        editor->Project = [this](const Vector3& at, float& x, float& y, float& w) {
            Vector3 s;
            float rhw = 0;
            const int in = ds->ProjectPoint(at, &s, nullptr, &rhw);
            x = s.x, y = s.y, w = rhw;
            return (in & 3) == 3;
        };
        for (int i = 0; i < kObjects; ++i) {
            auto place = std::make_unique<UPlace>();
            place->Init();
            // Lays the objects out in 25 columns and 20 rows, 400 apart: object 26 is in column 1,
            // row 1, at x = -4600, y = -3600.
            place->Position[0] = float(i % 25) * 400 - 5000;
            place->Position[1] = float(i / 25) * 400 - 4000;
            place->Position[2] = 12000;
            auto* o = new GMEObject;
            o->editor = editor.get();
            o->kind = kMEPlace;
            o->entity = o->place = place.get();
            o->displayMask = kMEShowObject | kMEShowAxises | kMEShowBounds;
            editor->objects.push_back(o);
            // Moves only the owning pointer. The UPlace itself stays where it is, so the raw
            // pointers stored in the object above remain valid, also when the vector grows.
            places.push_back(std::move(place));
            // Position and radius are read from the finished object, so entity and place must be
            // set first. The reference lines then follow the object's own size.
            AddReferenceLines(o->GetPosition(), o->GetRadius(false));
        }
        ok = true;
    }
    // The editor is null if there was no GL context. The objects, allocated in the constructor,
    // are deleted here and the list emptied so that the editor is left with no dangling pointers;
    // the editor goes before ds because it holds that pointer as Device.
    ~World() {
        if (editor) {
            for (GMEObject* o : editor->objects) delete o;
            editor->objects.clear();
        }
        editor.reset();
        ds.reset();
    }
    // The object's cross and sphere (20 segments, 10 rings) as one list.
    void AddReferenceLines(const Vector3& p, float r) {
        // Each arm runs from the centre in the positive direction only and ends outside the
        // sphere: a radius of 100 gives arms of 120.
        const float c = 1.2f * r;
        const Vector3 ends[3] = {{p.x + c, p.y, p.z}, {p.x, p.y + c, p.z}, {p.x, p.y, p.z + c}};
        for (const Vector3& e : ends) {
            lines.push_back({p.x, p.y, p.z, 0x402810u});
            lines.push_back({e.x, e.y, e.z, 0x402810u});
        }
        constexpr float kPi = 3.14159265f;
        // Ring 0 is the top pole, ring 5 the equator and ring 10 the bottom pole. Ring 5, segment
        // 5 has latitude 0 and longitude 90 degrees, which is the point at p.z + r.
        auto at = [&](int ring, int seg) {
            const float lat = kPi / 2 - kPi * float(ring) / 10, lon = 2 * kPi * float(seg) / 20;
            return LineVertex{p.x + r * std::cos(lat) * std::cos(lon), p.y + r * std::sin(lat),
                              p.z + r * std::cos(lat) * std::sin(lon), 0x0A0A0Au};
        };
        for (int ring = 0; ring <= 10; ++ring)
            for (int seg = 0; seg < 20; ++seg) {
                // The circles at the two poles would shrink to a point, so rings 0 and 10 are left
                // out. The modulo joins segment 19 back to segment 0. This gives 9 x 20 = 180
                // lines.
                if (ring > 0 && ring < 10) lines.push_back(at(ring, seg)), lines.push_back(at(ring, (seg + 1) % 20));
                // Joins each ring to the next one down; ring 10 has none. These 200 lines, the 180
                // above and the 3 arms make 383 lines an object.
                if (ring < 10) lines.push_back(at(ring, seg)), lines.push_back(at(ring + 1, seg));
            }
    }
    // The vertices are already in world space, hence the identity matrix. Texture, declaration and
    // programs are cleared because the overlay draws on the same device and may have left its own.
    // The blend mode is put back to 0 afterwards.
    void OneBuffer() {
        GfxDevice* d = ds->Device;
        ds->SetWorldTransform(IdentityMatrix());
        ds->SetBlendMode(3);
        d->SetTexture(0, nullptr);
        d->SetVertexDeclaration(nullptr);
        d->SetVertexProgram(nullptr);
        d->SetPixelProgram(nullptr);
        d->SetFVF(GFXFVF_XYZ | GFXFVF_DIFFUSE);
        // A line list takes two vertices a line, so the count is half the list: 500 objects give
        // 383,000 vertices and 191,500 lines.
        d->DrawPrimitiveUP(GFXPT_LINELIST, uint32_t(lines.size() / 2), lines.data(), sizeof(LineVertex));
        ds->SetBlendMode(0);
    }
};

World* gWorld = nullptr;
World& TheWorld() {
    if (!gWorld) gWorld = new World();
    return *gWorld;
}

void EditorOverlay(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context");
    for (auto _ : state) w.editor->Render();
    state.counters["objects"] = kObjects;
}

void OneLineBuffer(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) return state.SkipWithError("no GL context");
    for (auto _ : state) w.OneBuffer();
    state.counters["lines"] = double(w.lines.size() / 2);
}

}  // namespace

BENCHMARK(EditorOverlay)->Unit(benchmark::kMicrosecond);
BENCHMARK(OneLineBuffer)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    const int code = bench_support::RunWithRatios(
        argc, argv, "Mission editor overlay",
        {{"overlay of 500 objects / the same lines from one buffer", "EditorOverlay", "OneLineBuffer",
          bench_support::kCpuTime, ""}});
    // Frees the world, and with it the GL context, before main returns rather than leaving it to
    // process exit.
    delete gWorld;
    gWorld = nullptr;
    return code;
}
