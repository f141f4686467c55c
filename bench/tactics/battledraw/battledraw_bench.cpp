// One frame of the demo's largest battle (mission 1 at Earth: its escorts,
// the Kesh patrols and the Gateway station, with the Sol gate's rift entry
// open) drawn by the application at 320 x 240 on a headless GL device:
// with the environment map, each ship's shadow-map group and the rift's
// lens over the captured picture, beside the same frame with the maps taken
// from the battle and its ships and the lens hidden (no post-effect frames
// then). Both step the battle by zero time first, as a paused battle's
// frame does.
// Two frames with the display options a player gets (the demo's
// Display.ini: the full-screen glow, anisotropic filtering where the
// driver offers it), each beside itself with the glow off: the camera in
// the plane of a ship's side face, which it sees almost edge-on as a
// sliver (the face whose filtering once took the software driver
// seconds); and the camera beside a damaged ship (its damage decals lit)
// with ion beams fired from it, from the camera's own place, from just
// beside it and of no length at all in front of it.
// The program prints the ratio maps-and-distortions / plain (goal: below
// 2) and glow / no glow of both (goal: at most 2).
// Each benchmark counts its frame's render-target switches
// (target_switches): at each the software driver's threads wait for each
// other. The plain frame has 2 (the scene's frame, then the screen); the
// glow frames 9 or 10 (the glow frame drawn into once, after the scene, or
// twice when an occlusion query begins while glow draws are kept; 40 when
// each glow draw switched to it and back); the maps-and-distortions frame
// 5: the ships' shadow-map group is drawn in the middle of the scene (out
// of the scene's frame and back) and the rift's lens draws into the work
// frame.
// Where the maps-and-distortions frame's time goes (medians of 8 runs on a
// machine at load 30 to 45): 11.1 ms against the plain frame's 5.2; the
// maps without the lens 5.7 (their two switches and the shadow map's
// drawing are half a millisecond), the lens without the maps 12.2. The
// lens is the cost: its grid of 100 x 75 cells, 15,000 triangles of about
// five pixels each over the whole screen, each set up and binned by the
// software driver on the drawing thread and shaded by its threads in
// blocks of 4 x 4 pixels. Its filtering is not (linear instead of
// anisotropic takes the same time). Fewer or larger cells would change
// the picture: the texture coordinates the grid carries are the lens (each
// vertex moved by up to two pixels at random, pulled towards the centre
// inside it). Drawing the lens straight onto the screen instead of into
// the work frame would save one switch and one whole-screen copy (not
// tried); the copy of a frame to the screen is exact, pixel for pixel.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "basic/app/dapplication.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "engine/camera/camerarig.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/senvmap.h"
#include "engine/scene/smesh.h"
#include "gl/glcontext.h"
#include "gl/testapp.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/random.h"
#include "script/catalogue.h"
#include "script/vars.h"
#include "support/ratios.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/usystem.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kW = 320, kH = 240;

class BattleApp : public DApplication {
public:
    void Render() override {
        if (scene) scene->Render();
    }
    void PostRender() override {
        if (scene) scene->PostRender();
    }
    TScene* scene = nullptr;
};

struct World {
    std::unique_ptr<quarn::test::GlContext> ctx;
    BattleApp* app = nullptr;
    std::unique_ptr<CVDisk> disk;
    VarTree* global = nullptr;
    std::unique_ptr<UUniverse> universe;
    std::unique_ptr<ASystem> view;
    std::unique_ptr<TScene> battle;
    // Every mesh entity of the battle with the maps it was given.
    struct Maps {
        SMesh* mesh;
        SEnvMap* env;
        SShadowMap* shadow;
    };
    std::vector<Maps> maps;

    bool Init() {
        ctx = std::make_unique<quarn::test::GlContext>(kW, kH);
        if (!ctx->Ok()) return false;
        disk = std::make_unique<CVDisk>();
        disk->Init();
        disk->SetFolder(QUARN_GAME_DIR);
        VDisk = disk.get();
        RegisterCatalogue();  // the mission's rules call game built-ins
        global = new VarTree(Vars::GlobalPoolTag{});
        global->PushPool('U');
        app = new BattleApp();
        // The demo's display options: "Flags { FF FF FE FF }".
        DSpaceSettings settings;
        settings.Flags = 0xFFFEFFFFu;
        if (!quarn::test::StartTestApp(app, *ctx, kW, kH, settings)) return false;
        std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
        universe = std::make_unique<UUniverse>();
        if (!universe->Load() || !CreateEffectsDatabase(DS, nullptr)) return false;
        auto* sol = dynamic_cast<USystem*>(universe->FindByName("Sol"));
        auto* earth = sol ? dynamic_cast<ULocation*>(sol->FindByName("Earth")) : nullptr;
        if (!earth || !Missions[1] || !Missions[1]->Activate(earth)) return false;
        view = std::make_unique<ASystem>();
        if (!view->Init(::EfxBase, DS, sol)) return false;
        // The location with its stations, fleets and hub gate, as the world
        // view enters it.
        std::vector<UEntity*> objects{earth};
        for (UEntity* c = earth->children ? earth->children->first : nullptr; c; c = c->next)
            if (c->typeId == kUFleet || c->typeId == kUStation || c->IsKindOf(kUQuarnGate)) objects.push_back(c);
        battle = std::make_unique<TScene>();
        battle->DS = DS;
        if (!battle->Init(view.get(), 0, objects)) return false;
        battle->LocationOffset = earth->WorldPosition;
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene)
            if (auto* m = dynamic_cast<SMesh*>(e)) maps.push_back({m, m->EnvMap, m->ShadowMap});
        app->scene = battle.get();
        // The rift entry opens (its lens lives from then on).
        for (int i = 0; i < 30; ++i) battle->Process(1.0f / 30);
        return battle->EnvMap && battle->ShadowMap;
    }
    void SetMaps(bool on) {
        battle->EnvMap = on ? SEnvMap::Current() : nullptr;
        battle->ShadowMap = on ? SShadowMap::Current() : nullptr;
        for (const Maps& m : maps) {
            m.mesh->EnvMap = on ? m.env : nullptr;
            m.mesh->ShadowMap = on ? m.shadow : nullptr;
        }
        ShowDistortions(on);
    }
    void ShowDistortions(bool on) {
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_PLANARDIST || e->Type == ENT_SPHEREDIST) e->Visible = on;
    }
    // The shadow-map groups drawn so far by the battle's ships.
    int ShadowMapDraws() const {
        int n = 0;
        for (TShip* s = battle->Ships.First; s; s = s->Next) n += s->ShadowMapDraws;
        return n;
    }
    int Distortions() const {
        int n = 0;
        for (SEntity* e = battle->SScene::Entities.First; e; e = e->NextInScene)
            n += e->Type == ENT_PLANARDIST || e->Type == ENT_SPHEREDIST;
        return n;
    }
    // The render targets the device has switched between so far.
    uint32_t TargetSwitches() const { return app->DS->Device->Statistics().targetSwitches; }
    void Frame() {
        battle->Process(0);
        app->RenderFrame();
        glFinish();  // the software renderer's threads have drawn it
    }
    // With QUARN_BENCH_FRAMES naming a folder, the picture of the last frame
    // goes to <folder>/<name>.bgra (rows from the top, 4 bytes a pixel):
    // frames before and after a change of the drawing are compared byte for
    // byte.
    // The picture is the device's back buffer, read through the device.
    // The random sequences (the lens's ripple, the beams' sparks) are put
    // at one state before a written frame is set up (StartFrameToWrite):
    // the frames of two builds are then drawn from the same numbers.
    static bool WritesFrames() {
        const char* folder = std::getenv("QUARN_BENCH_FRAMES");
        return folder && *folder;
    }
    static void StartFrameToWrite() {
        if (!WritesFrames()) return;
        Rand15SetState(1);
        VisualRand15SetState(1);
    }
    void DumpFrame(const char* name) {
        if (!WritesFrames()) return;
        const char* folder = std::getenv("QUARN_BENCH_FRAMES");
        GfxDevice* d = app->DS->Device;
        if (!readback && d->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback) < 0) readback = nullptr;
        GfxLockedRect lr{};
        if (!readback || d->GetRenderTargetData(app->DS->BackBuffer, readback) < 0 ||
            readback->LockRect(&lr, 0) < 0) {
            std::fprintf(stderr, "the picture of %s could not be read\n", name);
            return;
        }
        const std::string path = std::string(folder) + "/" + name + ".bgra";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            for (int y = 0; y < kH; ++y)
                std::fwrite(static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch), 4, kW, f);
            std::fclose(f);
        }
        readback->UnlockRect();
    }
    GfxSurface* readback = nullptr;
    // The battle's first corvette (the freeze was traced to its hull).
    TShip* SomeShip() const {
        for (TShip* s = battle->Ships.First; s; s = s->Next)
            if (s->Mesh && s->uShip && s->uShip->Class && strcasecmp(s->uShip->Class->Mesh, "ships\\corvette") == 0)
                return s;
        return nullptr;
    }
    // The camera in the plane of the ship's side face (its box's +x side),
    // a thousandth of the ship's length off it, looking along the face.
    bool PlaceAtSliver() {
        TShip* s = SomeShip();
        if (!s) return false;
        const float length = s->BoxMax.z - s->BoxMin.z, y = 0.5f * (s->BoxMin.y + s->BoxMax.y);
        const float x = s->BoxMax.x + 0.001f * length;
        const Vector3 eye = TransformCoord(MakeVector(x, y, s->BoxMin.z - 0.5f * length), s->World);
        const Vector3 look = TransformCoord(MakeVector(x, y, s->BoxMax.z), s->World);
        battle->CamLookAtShip(0, nullptr);
        battle->Camera.Place(0, eye, look);
        return true;
    }
    // The camera beside a ship whose damage decals are lit, and ion beams
    // (the weapon's beam effect) from the camera's place, from just beside
    // it, from the ship, and one of no length in front of the camera, all
    // at the other ships.
    bool PlaceAtBeams() {
        TShip* hull = SomeShip();
        if (!hull) return false;
        hull->SetDamageLevel(0.9f);
        const float reach = std::max(hull->BoxMax.z - hull->BoxMin.z, 10.0f);
        const Vector3 eye = TransformCoord(MakeVector(hull->BoxMax.x + 0.3f * reach, 0, hull->BoxMin.z), hull->World);
        battle->CamLookAtShip(0, nullptr);
        battle->Camera.Place(0, eye, hull->WorldPos);
        const Vector3 ahead = VectorAdd(eye, VectorScale(NormalizedVector(VectorSub(hull->WorldPos, eye)), 5.0f));
        std::vector<std::pair<Vector3, Vector3>> beams{{ahead, ahead}};
        for (TShip* t = battle->Ships.First; t && beams.size() < 10; t = t->Next) {
            if (t == hull) continue;
            beams.push_back({eye, t->WorldPos});
            beams.push_back({VectorAdd(eye, MakeVector(2, 0, 0)), t->WorldPos});
            beams.push_back({hull->WorldPos, t->WorldPos});
        }
        for (const auto& [from, to] : beams) {
            SEfx* e = SEfx::Create(battle.get(), kIonBeamEffect, 1.0f, &from);
            if (!e) return false;
            e->EndPosition = to;
            e->AddRef();
            beamEffects.push_back(e);
        }
        // Into the beams' sustain.
        battle->Process(0.1f);
        return true;
    }
    void DropBeams() {
        for (SEfx* e : beamEffects) e->Release();
        beamEffects.clear();
    }
    static constexpr int kIonBeamEffect = 26;
    std::vector<SEfx*> beamEffects;
    ~World() {
        DropBeams();
        if (readback) readback->Release();
        if (app) app->scene = nullptr;
        battle.reset();
        view.reset();
        DestroyEffectsDatabase();
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        universe.reset();
        VDisk = nullptr;  // ours, not the application's to delete
        if (app) {
            DApplication* a = app;
            quarn::test::StopTestApp(a);
        }
        delete global;
    }
};

World* gWorld = nullptr;

// The render-target switches of a frame (each makes the software driver's
// threads finish the target they drew into).
void CountTargetSwitches(benchmark::State& state, uint32_t before) {
    state.counters["target_switches"] =
        double(gWorld->TargetSwitches() - before) / double(std::max<int64_t>(state.iterations(), 1));
}

void BM_FrameWithMapsAndDistortions(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    gWorld->SetMaps(true);
    World::StartFrameToWrite();
    gWorld->Frame();
    gWorld->DumpFrame("maps-and-distortions");
    if (!gWorld->app->CaptureFrameObj) state.SkipWithError("no post-effect frames");
    const int before = gWorld->ShadowMapDraws();
    const uint32_t switches = gWorld->TargetSwitches();
    for (auto _ : state) gWorld->Frame();
    state.counters["shadow_map_draws"] =
        double(gWorld->ShadowMapDraws() - before) / double(std::max<int64_t>(state.iterations(), 1));
    CountTargetSwitches(state, switches);
    state.counters["distortions"] = gWorld->Distortions();
    state.counters["env_map_renders"] = gWorld->battle->EnvMapRenders;
}
BENCHMARK(BM_FrameWithMapsAndDistortions)->Unit(benchmark::kMillisecond);

void BM_FramePlain(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    gWorld->SetMaps(false);
    gWorld->Frame();
    gWorld->Frame();  // the frames kept by the last distortion go
    gWorld->DumpFrame("plain");
    if (gWorld->app->CaptureFrameObj) state.SkipWithError("post-effect frames left");
    const uint32_t switches = gWorld->TargetSwitches();
    for (auto _ : state) gWorld->Frame();
    CountTargetSwitches(state, switches);
}
BENCHMARK(BM_FramePlain)->Unit(benchmark::kMillisecond);

// A frame at the sliver or at the beams, with the glow as the options
// give it or off.
void SpecialFrame(benchmark::State& state, bool beams, bool glow, const char* name) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    // The maps as the options give them; the rift's lens, which would
    // cover the picture, hidden.
    gWorld->SetMaps(true);
    gWorld->ShowDistortions(false);
    const CameraRig camera = gWorld->battle->Camera;
    const bool glowBefore = gWorld->app->GlowSource != nullptr;
    World::StartFrameToWrite();
    if (!(beams ? gWorld->PlaceAtBeams() : gWorld->PlaceAtSliver())) {
        state.SkipWithError("no ship to look at");
        return;
    }
    gWorld->app->EnableGlow(glow && gWorld->app->DS->Glow);
    if (glow && !gWorld->app->GlowSource) state.SkipWithError("no glow frames");
    gWorld->Frame();
    gWorld->DumpFrame(name);
    const uint32_t switches = gWorld->TargetSwitches();
    for (auto _ : state) gWorld->Frame();
    CountTargetSwitches(state, switches);
    gWorld->app->EnableGlow(glowBefore);
    gWorld->DropBeams();
    gWorld->battle->Camera = camera;
}

void BM_SliverFrame(benchmark::State& state) { SpecialFrame(state, false, true, "sliver-glow"); }
BENCHMARK(BM_SliverFrame)->Unit(benchmark::kMillisecond);
void BM_SliverFrameNoGlow(benchmark::State& state) { SpecialFrame(state, false, false, "sliver"); }
BENCHMARK(BM_SliverFrameNoGlow)->Unit(benchmark::kMillisecond);
void BM_BeamsAndDecalsFrame(benchmark::State& state) { SpecialFrame(state, true, true, "beams-glow"); }
BENCHMARK(BM_BeamsAndDecalsFrame)->Unit(benchmark::kMillisecond);
void BM_BeamsAndDecalsFrameNoGlow(benchmark::State& state) { SpecialFrame(state, true, false, "beams"); }
BENCHMARK(BM_BeamsAndDecalsFrameNoGlow)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    World world;
    if (world.Init()) gWorld = &world;
    else std::fprintf(stderr, "mission 1's battle could not be built from %s\n", QUARN_GAME_DIR);
    return bench_support::RunWithRatios(
        argc, argv, "Battle frame with the environment map, shadow maps and a rift lens",
        {{"maps and distortions / plain frame", "BM_FrameWithMapsAndDistortions", "BM_FramePlain",
          bench_support::kRealTime, "< 2"},
         {"edge-on sliver, glow / no glow", "BM_SliverFrame", "BM_SliverFrameNoGlow", bench_support::kRealTime,
          "<= 2"},
         {"ion beams and damage decals by the camera, glow / no glow", "BM_BeamsAndDecalsFrame",
          "BM_BeamsAndDecalsFrameNoGlow", bench_support::kRealTime, "<= 2"}});
}
