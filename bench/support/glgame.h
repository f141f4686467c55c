#pragma once
// What the scene benchmarks stand on: a hidden GL device of one size over
// the demo game folder (the folder as the virtual disk, the game's texture
// and mesh paths), the frame clear, the reference frame of an empty scene
// with its flare set, the celestial bodies the system benchmarks build
// their star systems from (Sol with Earth and Mars, seen from one place),
// and the loop that runs a frame or skips when the world could not be made.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "astron/asystem.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/scene/scene.h"
#include "gl/glcontext.h"
#include "gl/spacehost.h"
#include "universe/usystem.h"

namespace bench_support {

struct GlGameDevice {
    std::unique_ptr<quarn::test::GlContext> ctx;
    std::unique_ptr<CVDisk> disk;
    std::unique_ptr<DSpace> ds;

    // False without a GL context.
    bool Start(int size) {
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        VDisk = disk.get();
        ds = quarn::test::StartGlSpace(size, size, ctx);
        if (!ds) return false;
        std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\");
        std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
        return true;
    }
    // The device goes before the disk it read from.
    void Stop() {
        ds.reset();
        VDisk = nullptr;
    }
    void Clear() { ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0, 1.0f, 0); }
};

// The reference frame: an empty scene's update and render with its flares.
inline void EmptySceneFrame(SScene* empty) {
    empty->Update(0.016f);
    empty->Render();
    empty->FlareSet->Render();
}

// A celestial body under PARENT at the world position AT (PARENT's own
// place taken off), facing the axes, standing still; MESH may be null.
inline UCelestial* AddCelestial(UEntity* parent, const char* name, int type, float radius, Vector3 at,
                                const char* mesh = nullptr) {
    auto* c = new UCelestial();
    c->Init();
    c->Name = name;
    c->Type = type;
    c->Radius = radius;
    c->Rotation = IdentityMatrix();
    c->MotionMode = 0;
    if (type == kSun) c->Size = 0.8f;
    if (mesh) std::snprintf(c->Mesh, sizeof c->Mesh, "%s", mesh);
    c->SetParent(parent, 0);
    const Vector3 base = parent->IsKindOf(kULocation) ? static_cast<ULocation*>(parent)->WorldPosition : Vector3{};
    c->SetPosition(at.x - base.x, at.y - base.y, at.z - base.z);
    return c;
}

// Sol of 2000 stars with its sun, Earth and Mars: what the star-system
// benchmarks draw, to which each adds its own bodies.
struct Sol {
    USystem* system = nullptr;
    UCelestial* sun = nullptr;
    UCelestial* earth = nullptr;
};
inline Sol MakeSol() {
    Sol s;
    s.system = new USystem();
    s.system->Init();
    s.system->Name = "Sol";
    s.system->NumStars = 2000;
    s.sun = AddCelestial(s.system, "Sol", kSun, 696000, {0, 0, 0});
    s.earth = AddCelestial(s.sun, "Earth", kPlanet, 6378, {0.3f, 0, 0.95f}, "planets\\planet_earth_A");
    AddCelestial(s.sun, "Mars", kPlanet, 3396, {-1.2f, 0.05f, 0.9f}, "planets\\planet_mars_C");
    return s;
}

// The system scene of SYSTEM on DS, its camera where every Sol benchmark
// looks from.
inline bool StartSystemView(ASystem& view, DSpace* ds, USystem* system) {
    if (!view.Init(nullptr, ds, system)) return false;
    view.Rig.Place(0, MakeVector(0, 0.3f, -1.5f), MakeVector(0, 0, 0.5f));
    return true;
}

// F once an iteration; the benchmark is skipped when WORLD could not be made.
template <class F>
void RunFrames(benchmark::State& state, const void* world, F f, const char* whyNot = "no GL context") {
    if (!world) {
        state.SkipWithError(whyNot);
        return;
    }
    for (auto _ : state) f();
}

}  // namespace bench_support
