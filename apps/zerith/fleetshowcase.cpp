#include "fleetshowcase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dutils.h"
#include "basic/render/dspace.h"
#include "game/game.h"
#include "game/worldview/dfadeoverlay.h"
#include "game/neighbours.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/sound/musicset.h"
#include "net/mpgame.h"
#include "basic/sound/soundfile.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "engine/effects/sefx.h"
#include "engine/crafts/scrafts.h"
#include "engine/holes/swormhole.h"
#include "engine/shields/sshield.h"
#include "engine/scene/scene.h"
#include "engine/scene/senvmap.h"
#include "engine/scene/smesh.h"
#include "gui/text/dscreen.h"
#include "gui/text/texthooks.h"
#include "platform/window/window.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/ship/tship.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// Left-handed perspective projection, depth 0..1.
Matrix4 Perspective(float fov, float aspect, float zn, float zf) {
    Matrix4 p;
    const float s = 1.0f / std::tan(fov / 2);
    p.m[0][0] = s / aspect, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1;
    p.m[3][2] = -zn * zf / (zf - zn);
    return p;
}

// The class meshes of the player's fleet, or of every ship class with a
// mesh while the fleet has no ships yet.
std::vector<std::string> FleetMeshes(UUniverse* u) {
    std::vector<std::string> names;
    if (UFleet* fleet = PlayersFleet())
        for (UEntity* e = fleet->children ? fleet->children->first : nullptr; e; e = e->next)
            if (e->typeId == kUShip) {
                auto* ship = static_cast<UShip*>(e);
                if (ship->Class && ship->Class->Mesh[0]) names.push_back(ship->Class->Mesh);
            }
    if (!names.empty()) return names;
    LogPrint("the player's fleet has no ships yet: showing the ship classes");
    for (int i = 1; i < kShipClassCount; ++i)
        if (u->ShipClasses[i].Mesh[0]) names.push_back(u->ShipClasses[i].Mesh);
    return names;
}

// The one showcase, for the typed command.
ZerithFleetShowcase* g_game = nullptr;

}  // namespace

ZerithFleetShowcase::~ZerithFleetShowcase() {
    FreeFleetScene();
    gui_.Shutdown();
    if (g_game == this) g_game = nullptr;
}

bool ZerithFleetShowcase::Init() {
    g_game = this;
    DS = Device;
    universe_ = TheGame ? TheGame->Universe : nullptr;
    if (!universe_) return false;
    LogPrint("fleet showcase: the player's fleet at Earth");
    gui_.Start(TheGame->GuiSpace);
    BuildSystemView();
    BuildFleetScene();
    return true;
}

void ZerithFleetShowcase::BuildSystemView() {
    if (!DS || !DS->Device || DS->Host.Null || !universe_) return;
    // The player's current system: the one above the fleet, else the first.
    UEntity* system = nullptr;
    for (UEntity* e = PlayersFleet(); e && !system; e = e->parent)
        if (e->typeId == kUSystem) system = e;
    if (!system) {
        std::vector<UEntity*> systems;
        universe_->CollectByKind(kUSystem, systems);
        if (systems.empty()) return;
        system = systems.front();
    }
    systemView_ = new ASystem();
    if (!systemView_->Init(EfxBase, DS, system)) {
        LogPrint("system view of \"%s\" could not be built", system->Name.c_str());
        delete systemView_;
        systemView_ = nullptr;
        return;
    }
    // Earth's place (or the first planet's), just outside its atmosphere.
    ULocation* place = nullptr;
    for (ACelestial* c : systemView_->Celestials)
        if (c->Planet && (!place || strcasecmp(c->Location->Name.c_str(), "Earth") == 0)) place = c->Location;
    const Vector3 at = place ? place->WorldPosition : MakeVector(0, 0, -1);
    systemEye_ = VectorAdd(at, MakeVector(0, 0.0004f, 0));
    Vector3 toSun = systemView_->FirstSun ? VectorSub(systemView_->FirstSun->Owner->Location->WorldPosition, at)
                                          : MakeVector(0, 0, 1);
    systemTurn_ = OrientationFromDirection(NormalizedVector(toSun));
    systemView_->OutsideCamera = 1;
    LogPrint("system view of \"%s\" from \"%s\"", system->Name.c_str(), place ? place->Name.c_str() : "nowhere");
}

void ZerithFleetShowcase::UpdateSystemView(float dt) {
    if (!systemView_) return;
    // The fleet camera's turn, carried into the system: its forward
    // direction +Z is the direction toward the sun.
    Matrix4 turn = rig_.GetViewMatrix();
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    const Matrix4 view = MultiplyMatrix(MultiplyMatrix(TranslationMatrixFromVector(VectorScale(systemEye_, -1)),
                                                       InverseMatrix(systemTurn_)),
                                        turn);
    systemView_->Rig.Place(0, systemEye_, VectorAdd(systemEye_, MakeVector(0, 0, 1)));
    systemView_->Update(dt);
    systemView_->CamPos = systemEye_;
    systemView_->View = view;
}

void ZerithFleetShowcase::RenderSystemView() {
    if (!systemView_) return;
    systemView_->Render();
    DS->ClearDepth();
}

void ZerithFleetShowcase::BuildFleetScene() {
    if (!DS || !DS->Device || DS->Host.Null) return;
    scene_ = new SScene();
    scene_->Init(::EfxBase, DS, true);
    const std::vector<std::string> meshes = FleetMeshes(universe_);
    std::vector<SMesh*> ships;
    for (const std::string& name : meshes) ships.push_back(NewFleetCraft(name));
    // The largest ship at the centre, the others on a ring around it.
    auto half = [](SMesh* m) { return m->Mesh ? m->Mesh->LargestExtent / 2 : 1.0f; };
    std::stable_sort(ships.begin(), ships.end(), [&](SMesh* a, SMesh* b) { return half(a) > half(b); });
    float ring = 0;
    for (size_t i = 1; i < ships.size(); ++i) ring = std::fmax(ring, half(ships[0]) + 2 * half(ships[i]) + 40.0f);
    for (size_t i = 1; i < ships.size(); ++i) {
        const float a = 6.2831853f * float(i - 1) / float(ships.size() - 1);
        ships[i]->Local = TranslationMatrix(std::sin(a) * ring, 0, std::cos(a) * ring);
    }
    const float reach = ring + (ships.empty() ? 10.0f : half(ships[0]));
    // The effects play in open space above one side of the fleet.
    efxSpot_ = MakeVector(reach * 0.35f, reach * 0.45f, 0);
    StartFleetCrafts(ships, ring, reach);
    if (!scene_->Prepare()) LogPrint("fleet scene: a ship could not be prepared");
    sun_ = DLight::Create(DS);
    if (sun_) {
        sun_->Light.Type = GFXLIGHT_DIRECTIONAL;
        sun_->Light.Direction = {0.4f, -0.5f, 0.77f};
        sun_->Light.Diffuse = {1, 1, 1, 1};
        sun_->Light.Ambient = {0.25f, 0.25f, 0.3f, 1};
        sun_->Apply();
        sun_->Enable(true);
    }
    rig_.Upright = true;
    rig_.MinDistance = 1.0f;
    rig_.MaxDistance = 1e6f;
    rig_.Place(0, MakeVector(0, reach * 0.5f, -reach * 1.3f - 10.0f), MakeVector(0, 0, 0));
    LogPrint("fleet scene at \"Earth\": %zu ships", ships.size());
}

void ZerithFleetShowcase::FreeFleetScene() {
    StopEffect();
    delete systemView_;
    systemView_ = nullptr;
    FreeFleetCrafts();
    delete sun_;
    sun_ = nullptr;
    delete scene_;
    scene_ = nullptr;
}

void ZerithFleetShowcase::Tick(float dt) {
    lastDt_ = dt;
    time_ += dt;
    ++frames_;
    // The universe's clock (the world view's, once it exists).
    if (universe_) universe_->AdvanceTime(dt);
    if (scene_) {
        // The camera turns about the fleet, one turn per kOrbitSeconds.
        if (!rig_.IsMoving()) rig_.Orbit(kOrbitSeconds / 8, 0, 6.2831853f / 8, 0);
        rig_.Update(dt);
        scene_->CamPos = rig_.Eye;
        scene_->View = rig_.GetViewMatrix();
        scene_->Projection = Perspective(DS->Fov, DS->Aspect, 1.0f, 20000.0f);
        ShowEffects(dt);
        UpdateSystemView(dt);
        UpdateFleetCrafts(dt);
        scene_->Update(dt);
        if (scene_->FlareSet) {
            scene_->FlareSet->EyePos = rig_.Eye;
            scene_->FlareSet->FrameTime += dt;
        }
        scene_->UpdateEfxBase(dt);
    } else if (EfxBase) {
        if (cParticleSystem::Instance) cParticleSystem::Instance->Update(dt);
        if (EfxBase->SoundSet) EfxBase->SoundSet->Update(dt);
        if (EfxBase->MusicSet) EfxBase->MusicSet->Update(dt);
    }
    if (TheGame && TheGame->FramesLastSecond) LogPrint("%d frames in the last second", TheGame->FramesLastSecond);
}

void ZerithFleetShowcase::Render() {
    if (!DS || !DS->Device) return;
    if (!scene_) return;
    RenderSystemView();
    scene_->Render();
    // Flares, sprites and trails over the meshes, then the flash overlays.
    // The flare set projects world positions: no mesh's world matrix.
    DS->SetWorldTransform(IdentityMatrix());
    if (scene_->FlareSet) scene_->FlareSet->Render();
    if (EfxBase) EfxBase->RenderImageEfx(0);
}

void ZerithFleetShowcase::StopEffect() {
    if (!efx_) return;
    efx_->Stop();
    efx_->Release();
    efx_ = nullptr;
}

void ZerithFleetShowcase::PlayEffect(int id) {
    if (!scene_ || !EfxBase) return;
    StopEffect();
    if (id < 1 || id >= kEffectIds || !EfxBase->Effects[id].Id) {
        LogPrint("effect %d is not defined", id);
        return;
    }
    efx_ = SEfx::Create(scene_, id, 1.0f, &efxSpot_);
    if (!efx_) return;
    efx_->AddRef();
    // A beam runs from the spot down to the fleet's centre.
    efx_->EndPosition = MakeVector(0, 0, 0);
    Vector3 screen{};
    float rhw = 0;
    DS->SetWorldTransform(IdentityMatrix());
    DS->SetViewTransform(scene_->View);
    DS->SetProjectionTransform(scene_->Projection);
    DS->ProjectPoint(efxSpot_, &screen, nullptr, &rhw);
    LogPrint("effect %d plays at screen %d %d", id, int(screen.x), int(screen.y));
}

void ZerithFleetShowcase::ShowEffects(float dt) {
    efxTimer_ -= dt;
    if (efxTimer_ > 0) return;
    efxTimer_ = kEffectSeconds;
    PlayEffect(kShowEffects[efxNext_]);
    efxNext_ = (efxNext_ + 1) % std::size(kShowEffects);
}

void ZerithFleetShowcase::Render2D() {
    if (!DS || !DS->Device) return;
    // Frame-time bar: 4 pixels per millisecond, at most its full width.
    float length = lastDt_ * 1000.0f * 4.0f;
    const float maxLength = kBarX1 - kBarX0;
    if (length > maxLength) length = maxLength;
    if (length > 0.0f) DrawFlatRect(DS, kBarX0, kBarY0, kBarX0 + length, kBarY1, kBarColour, false);
}

bool ZerithFleetShowcase::TypedCommand(const char* text) {
    // "efx <id>" plays that effect now (the typed text arrives in capitals).
    if (!strncasecmp(text, "efx ", 4)) {
        PlayEffect(std::atoi(text + 4));
        efxTimer_ = kEffectSeconds;
        return true;
    }
    return false;
}

namespace {

// The showcase's own typed commands; other words, and every word while the
// showcase does not run, go on to the active screen.
bool ShowcaseTypedCommand(const char* text) {
    if (!g_game) return false;
    if (g_game->TypedCommand(text)) return true;
    LogPrint("fleet showcase: typed command \"%s\" is not one of its own", text);
    return false;
}

bool StartFleetShowcase(GGame* game) {
    auto* view = new ZerithFleetShowcase;
    game->View = view;
    gvSpace = view;
    return view->Init();
}

}  // namespace

void RegisterFleetShowcase() {
    GGame::RegisterStartForm("fleet", StartFleetShowcase);
    GGame::RegisterTypedCommand(ShowcaseTypedCommand);
}

// ============================================================================
// The fleet as crafts
// ============================================================================

SMesh* ZerithFleetShowcase::NewFleetCraft(const std::string& mesh) {
    auto* ship = new SShip();
    if (!ship->Init(scene_, mesh.c_str(), true, true, ENT_SHIP)) ship->Init(scene_, nullptr, true, true, ENT_SHIP);
    auto effect = [](int32_t id) -> const EffectDef* {
        return EfxBase && id > 0 && id < kEffectIds && EfxBase->Effects[id].Id ? &EfxBase->Effects[id] : nullptr;
    };
    // The class names the engine trail, the engine device the flame.
    for (int i = 1; i < kShipClassCount; ++i)
        if (!strcasecmp(universe_->ShipClasses[i].Mesh, mesh.c_str()))
            ship->TrailDef = effect(universe_->ShipClasses[i].Efx.effect);
    for (int i = 1; i < kDeviceTypeCount && !ship->FlameDef; ++i)
        if (universe_->DeviceTypes[i].Category == 3) ship->FlameDef = effect(universe_->DeviceTypes[i].v.engine.Efx.effect);
    return ship;
}

void ZerithFleetShowcase::StartFleetCrafts(const std::vector<SMesh*>& ships, float ring, float reach) {
    craftRing_ = ring;
    for (size_t i = 1; i < ships.size(); ++i) {
        auto* craft = static_cast<SShip*>(ships[i]);
        crafts_.push_back(craft);
        craftAngles_.push_back(6.2831853f * float(i - 1) / float(ships.size() - 1));
        // Cruising: the main engines burn at full thrust, the motion is
        // measured for the trail and the side boosters.
        craft->MeasureMotion = 1;
        craft->EnginesForcedOn = 1;
    }
    UpdateFleetCrafts(0);
    // Without meshes (a game folder without them) there is nothing to shield
    // and no place for the gate.
    if (ships.empty() || !ships[0]->Mesh || !ships[0]->Mesh->Parts) {
        LogPrint("fleet crafts: %zu circling, no station mesh", crafts_.size());
        return;
    }
    {
        auto* station = static_cast<SShip*>(ships[0]);
        // Turned a little: the shield places itself only once its ship has
        // left the identity placement.
        station->Local = RotationYMatrix(0.4f);
        const float half = station->Mesh ? station->Mesh->LargestExtent / 2 : 10.0f;
        station->EmitterA = MakeVector(0, -half, 0);
        station->EmitterB = MakeVector(0, half, 0);
        stationShield_ = new SShield();
        stationShield_->Init(scene_, station, 3.14159265f / 3, true);
        if (!stationShield_->InitBubble(half * 1.4f)) {
            LogPrint("fleet scene: the station's shield bubble cannot be made");
            delete stationShield_;
            stationShield_ = nullptr;
        } else {
            // The two emitter flares (kind 10) are made for fortresses of
            // thousands of units; around the demo's small station the flare
            // set spreads them over the whole picture, so the stand-in
            // shows the bubble without them (the poles stay on the axis).
            for (DFlare** f : {&stationShield_->EmitterA, &stationShield_->EmitterB})
                if (*f) (*f)->Release(), *f = nullptr;
        }
    }
    // The hub gate's wormhole, off to one side of the fleet.
    const float colour[4] = {0.5f, 0.7f, 1.0f, 1.0f};
    gate_ = new SWormhole();
    gate_->Init(scene_, reach * 0.5f, WORMHOLE_FLARE_A | WORMHOLE_FLARE_B | WORMHOLE_PLATES, colour, 30);
    gate_->Local = TranslationMatrix(-reach * 1.3f, reach * 0.3f, reach * 0.9f);
    gate_->PrepareTree();
    LogPrint("fleet crafts: %zu circling, station shield %s, hub gate wormhole", crafts_.size(),
             stationShield_ ? "raised" : "missing");
}

void ZerithFleetShowcase::UpdateFleetCrafts(float dt) {
    for (size_t i = 0; i < crafts_.size(); ++i) {
        float& a = craftAngles_[i];
        a = std::fmod(a + kCircleRate * dt, 6.2831853f);
        // Along the ring, nose ahead: heading along (cos a, 0, -sin a).
        const float heading = std::atan2(std::cos(a), -std::sin(a));
        crafts_[i]->Local = MultiplyMatrix(
            RotationYMatrix(heading), TranslationMatrix(std::sin(a) * craftRing_, 0, std::cos(a) * craftRing_));
    }
    if (!stationShield_ || !stationShield_->Ship) return;
    if (TheGame && TheGame->ScreenshotRequest) LogFleetCraftsOnScreen();
    shieldHitTimer_ -= dt;
    if (shieldHitTimer_ > 0) return;
    shieldHitTimer_ = kShieldHitSeconds;
    // A shot strikes the bubble from a random side.
    const Vector3 from = VectorAdd(stationShield_->Ship->WorldPos, VectorScale(RandomUnitVector(), 1e4f));
    stationShield_->Hit(2.0f, from, 0);
    LogPrint("station shield hit");
}

void ZerithFleetShowcase::LogFleetCraftsOnScreen() {
    // Where the shield and the first burning flame are in the picture about
    // to be saved.
    DS->SetWorldTransform(IdentityMatrix());
    DS->SetViewTransform(scene_->View);
    DS->SetProjectionTransform(scene_->Projection);
    Vector3 at{};
    float rhw = 0;
    DS->ProjectPoint(stationShield_->Ship->WorldPos, &at, nullptr, &rhw);
    const float radius = stationShield_->Radius * scene_->Projection.m[1][1] * rhw * float(DS->Height) / 2;
    LogPrint("screenshot: station shield at %d %d, radius %d", int(at.x), int(at.y), int(radius));
    for (SShip* craft : crafts_)
        for (SBooster* b = craft->Boosters.First; b; b = b->NextBooster)
            if (!b->Surface && b->Flame) {
                DS->ProjectPoint(b->WorldPosition, &at, nullptr, &rhw);
                LogPrint("screenshot: booster flame at %d %d", int(at.x), int(at.y));
                return;
            }
}

void ZerithFleetShowcase::FreeFleetCrafts() {
    // The scene deletes the entities themselves.
    crafts_.clear();
    craftAngles_.clear();
    stationShield_ = nullptr;
    gate_ = nullptr;
}
