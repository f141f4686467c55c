// Construction and destruction of the battle scene, its background and
// background images.
#include "tactics/scene/tscene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "astron/asystem.h"
#include "astron/acosmic.h"
#include "astron/cosmic.h"
#include "basic/render/dshape.h"
#include "engine/scene/sframe.h"
#include "basic/core/error.h"
#include "basic/maths/orbit.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "engine/effects/sefx.h"
#include "engine/scene/senvmap.h"
#include "platform/clock.h"
#include "platform/hooks.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tobjects.h"
#include "tactics/ship/tbattlehooks.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

TScene* tScene = nullptr;
bool (*TScene::WorldViewPaused)() = nullptr;
bool (*TScene::BattleScreenShown)() = nullptr;
HOOK_PROBE("TScene.WorldViewPaused", TScene::WorldViewPaused);
HOOK_PROBE("TScene.BattleScreenShown", TScene::BattleScreenShown);

namespace {

constexpr int kCelestialClass = 100;

template <class T>
T* ChildrenOfKind(UEntity* e, int kind, std::vector<T*>& out) {
    for (UEntity* c = e->children ? e->children->first : nullptr; c; c = c->next)
        if (c->IsKindOf(kind)) out.push_back(static_cast<T*>(c));
    return nullptr;
}

// The whole subtree below an entity (children first-level first).
void CollectSubtree(UEntity* e, std::vector<UEntity*>& out) {
    for (UEntity* c = e->children ? e->children->first : nullptr; c; c = c->next) {
        out.push_back(c);
        CollectSubtree(c, out);
    }
}

}  // namespace

ScriptVector TArea::GetPosition() {
    if (!Used) return {};
    if (IsPoint || !Object) return {Point.x, Point.y, Point.z};
    return Object->GetPosition();
}

TScene::TScene() = default;

bool TScene::Init(ASystem* system, int battleType, const std::vector<UEntity*>& entities) {
    QASSERT(!entities.empty());
    // 1. Start time and the log line.
    uint32_t lapStart = ClockMilliseconds();
    LogPrint("initializing TScene for \"%s\"", entities.front()->Name.c_str());
    LogIndent();
    // 2. A loading sequence starts: the game's wait screen draws a frame,
    // its progress starts anew and the loading time is not the next
    // frame's.
    StartWaitScreen();
    // 3. The scene with its flare sets.
    DEfxBase* efx = system ? system->EfxBase : ::EfxBase;
    // The system view's device, or the one the owner set before.
    SScene::Init(efx, system ? system->DS : (DS ? DS : ::DS), true);
    if (FlareSet) FlareSet->LoadTextures(true, true, true, true, true);
    BackgroundFlareSet = new DFlareSet();
    QASSERT(BackgroundFlareSet->Init(DS));
    BackgroundFlareSet->LoadTextures(true, true, true, true, true);
    // 4. System view, battle type, entities, hub.
    aSystem = system;
    BattleType = battleType;
    Entities = entities;
    uQuarn = entities.front()->typeId == kUQuarn ? static_cast<UQuarn*>(entities.front()) : nullptr;
    // The location's star: its light, heat and pull in the battle.
    Star = FindLocationStar(entities.front());
    // 5. Clock, chains, shots.
    Time = 100.0;
    ShotHeap = new TShotHeap;
    ShipSpeedFactor = 1.0f;
    // 6. Areas.
    Areas = new TArea[kAreas];
    for (int i = 0; i < kAreas; ++i) {
        Areas[i].Number = i;
        std::snprintf(Areas[i].Name, sizeof Areas[i].Name, "%d", i);
    }
    // 7. Far plane.
    // A drawing device shows far views; the null device of headless runs
    // keeps the near plane set.
    FarPlane = DS && DS->Device ? 500000.0f : 100000.0f;
    // The environment and shadow maps, when the device's features (the
    // display options anded with what the card does) ask for them; a map
    // that cannot be made leaves the battle without it.
    EnvMap = DS && DS->EnvMaps ? SEnvMap::Instance(DS) : nullptr;
    ShadowMap = DS && DS->ShadowMaps ? SShadowMap::Instance(DS) : nullptr;
    // 8. Camera flash, sun light, light level.
    CameraFlash = DImageEfx::Create(DS);
    if (CameraFlash) {
        CameraFlash->Kind = 3;
        for (float& c : CameraFlash->Color) c = 1.0f;
    }
    if (aSystem) {
        aSystem->UpdateSunLight(0, Vector3{0, 0, 1});
        LightLevel = aSystem->TotalLuminance;
    }
    // 9. Area effects and obstacles.
    for (UEntity* e : Entities) ChildrenOfKind<UEntity>(e, kUEffect, Effects);
    for (UEntity* e : Entities) ChildrenOfKind<UEntity>(e, kUObstacle, Obstacles);
    // 10. Textures kept for the battle.
    if (DS)
        for (const char* name : {"fx\\damage", "fx\\ionize_A", "fx\\shgrid_A"})
            if (DTexture* t = DTexture::GetTexture(DS, name)) KeptTextures.push_back(t);
    // 11.
    SceneRadius = 70000.0f;
    // 12. Background and gates. A client takes the host's background and
    // builds no universe gates: the host's gate records name only pipe
    // entries (built below on every end, with their common units).
    if (NetIsClient()) {
        const THostBattleSettings* host = HostBattleSettings();
        if (host && !host->Background.empty()) CreateBackground(host->Background.c_str());
    } else {
        for (UEntity* e : Entities)
            if (e->typeId == kUAsteroidField) {
                HasAsteroidField = true;
                auto* field = static_cast<UAsteroidField*>(e);
                if (field->Background[0]) CreateBackground(field->Background);
                break;
            }
        CreateQuarnGates();
    }
    // 13. Background images.
    for (UEntity* e : Entities) {
        std::vector<UEntity*> images;
        ChildrenOfKind<UEntity>(e, kUBgImage, images);
        for (UEntity* image : images) AddBackgroundItem(image);
    }
    // 14. Ships: those of behaviour 3 first, then the others. A client's
    // ships are the host's: they come with the host's records alone.
    std::vector<UShip*> ships;
    if (!NetIsClient())
        for (UEntity* e : Entities) ChildrenOfKind<UShip>(e, kUShip, ships);
    const bool missionAsteroids = ActMission && ActMission->HasAsteroids;
    for (int pass = 0; pass < 2; ++pass)
        for (UShip* us : ships) {
            if ((us->Behaviour == 3) != (pass == 0)) continue;
            if (us->Destroyed) continue;
            if (us->Behaviour == 4 && !us->fromMission && missionAsteroids) continue;
            LogIndent();
            LogPrint("initializing TShip %s", us->Name.c_str());
            LogUnindent();
            auto* ship = new TShip;
            QASSERT_AT(ship->Init(this, us, false), "(S = new TShip)->Init(this, US)", __FILE__, __LINE__);
            const int race = ship->GetRaceIndex();
            if (race >= 0 && race < kRaces && ship->Index == 0) ship->Index = ++ShipIndices[race];
            NetObjects.Append(ship);
            for (TDevice* d = ship->FirstDevice(); d; d = d->Next) NetObjects.Append(d);
            if (HasAsteroidField && us->Behaviour == 4) SetAsteroidTextures(ship);
        }
    // 15. A small celestial body as a battle object.
    if (aSystem && aSystem->Focused) AddCelestialBody();
    // 16. Pipes.
    CreatePipeGates();
    // 17. The player's race.
    if (Universe && Universe->PlayersRace >= 0 && Universe->PlayersRace < kRaces) {
        PlayerRace = &Universe->Races[Universe->PlayersRace];
        if (!NetInSession()) PlayerRaceIndex = Universe->PlayersRace;
    }
    // 18. A client's fog is the host's.
    if (NetIsClient() && aSystem && aSystem->System)
        if (const THostBattleSettings* host = HostBattleSettings()) {
            aSystem->System->FogDensity = host->FogDensity;
            std::memcpy(aSystem->System->FogColor, host->FogColor, sizeof host->FogColor);
        }
    // 19. The warning voices are TBattle's queue.
    // 20.
    QASSERT(SScene::Prepare());
    // 21. Image effects and the marker shape.
    DragTint = DImageEfx::Create(DS);
    if (DragTint) {
        DragTint->Kind = 6;
        const float c[4] = {0.6f, 0.4f, 0.6f, 1.0f};
        std::memcpy(DragTint->Color, c, sizeof c);
        DragTintSpeed = 5.0f;
    }
    Fade = DImageEfx::Create(DS);
    if (Fade) {
        Fade->Kind = 6;
        for (float& c : Fade->Color) c = 1.0f;
    }
    CreateMarkerShape();
    // 22. Per race: class meshes, race AI, repair factor.
    CountShipsPerRace();
    for (int i = 0; i < kRaces; ++i) {
        if (ShipsPerRace[i] != 0 && Universe) {
            const RaceTactics& t = Universe->Races[i].Tactics;
            for (int k = 0; k < t.NumTransportClasses && k < 10; ++k) {
                const int c = t.TransportClasses[k];
                if (c > 0 && c < kShipClassCount) KeepClassMeshes(&Universe->ShipClasses[c]);
            }
            if (Universe->Races[i].AI) QASSERT_AT(AddAIRace(i), "AddAIRace(i)", __FILE__, __LINE__);
        }
        RepairFactor[i] = 1.0f;
    }
    // 23. Experience categories.
    if (Universe) std::memcpy(XPCategories, Universe->Crew.XPCategories, sizeof XPCategories);
    // 24. Camera: zooming reaches out to 30000.
    Camera.MaxDistance = 30000.0f;
    Camera.Place(0, Vector3{0, 0, -10000}, Vector3{0, 0, 0});
    CamGoRound = 2;
    if (!(Universe && Universe->LoadingSave) && PlayerRace)
        for (TShip* s = Ships.First; s; s = s->Next)
            if (s->GetRaceIndex() == Universe->PlayersRace && s->Selectable && s->Visible) {
                CamLookAtShip(0.5f, s);
                s->SetSelected(true);
                break;
            }
    // 25. Scanning.
    if (Universe) {
        ScanEnabled = !(Universe->Scanning.NoScan || Universe->Scanning.ScanOff);
        ScanTimer = Universe->Scanning.Period;
    }
    for (uint8_t& g : GUIEnable) g = 1;
    // 26. Network objects.
    for (UEntity* e : Entities) {
        std::vector<UEntity*> all;
        CollectSubtree(e, all);
        for (UEntity* c : all) {
            const bool take = c->typeId == kUEffect || c->typeId == kUObstacle || c->typeId == kUPlace || c->typeId == kUNPC;
            if (!take) continue;
            if (NetHostSession()) c->SetMPID(0);
            NetObjects.Append(c);
        }
    }
    // 27.
    NetTimer = 0.5f;
    SScene::TimeFactor = 1.0f;
    TimeFactor = 1.0f;
    SyncedCamPos = Vector3{0, 0, FarPlane * 1.2f};
    TBattle::Running = true;
    // 28.
    SwitchOffSunLights();
    EnvMapDone = false;
    if (DS) DS->EnvMapUpdate = true;
    // The backdrop shows no sprite of the place the battle is fought at.
    if (auto* place = dynamic_cast<ULocation*>(Entities.front()))
        if (ALocation* marker = ASystem::MarkerOf(place)) marker->HiddenInBattle = 1;
    // 29.
    InstallBattleHooks(this);
    LogUnindent();
    LogLoadTime("TScene::Init", lapStart, nullptr, false);
    return true;
}

void TScene::AddCelestialBody() {
    ULocation* here = aSystem->Focused->Location;
    UCelestial* body = ASystem::CelestialAncestor(here);
    if (!body || body->Radius > kMaxBattleBodyKm || !body->Mesh[0]) return;
    // The body's own mesh at its size (a battle unit is a metre); kept out
    // of the device's mesh cache under a name nothing else asks for.
    const float radius = body->Radius * 1000.0f;
    const Matrix4 scale = UniformScalingMatrix(radius);
    auto* mesh = new DMesh();
    if (!mesh->Create(DS, body->Mesh, &scale)) {
        mesh->Destroy();
        return;
    }
    TShip* ship = nullptr;
    for (TShip* s = Ships.First; s && !ship; s = s->Next)
        if (s->uShip && s->uShip->Class && s->uShip->Class->ID == kCelestialClass && s->uShip->Name == body->Name)
            ship = s;
    if (!ship) {
        QASSERT_AT(aSystem->Location_Find(body), "aSystem->Location_Find(Body)", __FILE__, __LINE__);
        // On the line from the location to the body, facing it (the
        // places are in astronomical units: kilometres before the test).
        Vector3 toward = VectorScale(VectorSub(body->WorldPosition, here->WorldPosition), KM_PER_AU);
        toward = IsNearZeroVector(toward) ? Vector3{0, 0, 1} : NormalizedVector(toward);
        auto* us = new UShip;
        us->Init();
        QASSERT_AT(us->SetClass(kCelestialClass), "US->SetClass(100)", __FILE__, __LINE__);
        us->SetName(body->Name.c_str());
        us->SetParent(Entities.front(), 0);
        us->Position = VectorScale(toward, radius * 1.2f + 5000.0f);
        us->Orientation = MakeVector(std::asin(std::clamp(toward.y, -1.0f, 1.0f)), std::atan2(toward.x, toward.z), 0);
        LogIndent();
        LogPrint("initializing TShip %s (celestial body)", us->Name.c_str());
        LogUnindent();
        ship = new TShip;
        QASSERT_AT(ship->Init(this, us, true), "(S = new TShip)->Init(this, US, true)", __FILE__, __LINE__);
    }
    ship->SetMesh(mesh, false);
    LogPrint("celestial body \"%s\": a ship of class %d with the mesh \"%s\" at radius %.0f", body->Name.c_str(),
             kCelestialClass, body->Mesh, double(radius));
    std::snprintf(mesh->Name, sizeof mesh->Name, "%s", "$$$$$ParentCelestial$$$$$");
    mesh->FreeAtZero = true;
    mesh->Release();
}

void TScene::SetAsteroidTextures(TShip* ship) {
    DMesh* mesh = ship->Mesh;
    if (!mesh) return;
    DTexture* granite[2] = {DTexture::GetTexture(DS, "As_granit_A"), DTexture::GetTexture(DS, "As_granit_B")};
    std::vector<DTexture*> textures;
    for (DMeshPart* p = mesh->Parts; p; p = p->Next)
        if (p->Finest)
            for (DMeshBatch* b = p->Finest->First; b; b = b->Next) textures.push_back(granite[textures.size() & 1]);
    mesh->SetTextures(textures.data(), 1);
    for (DTexture* t : granite)
        if (t) t->Release();
}

TScene::~TScene() {
    Dying = true;
    TBattle::Running = false;
    ClearBattleHooks(this);
    if (!Entities.empty())
        if (auto* place = dynamic_cast<ULocation*>(Entities.front()))
            if (ALocation* marker = ASystem::MarkerOf(place)) marker->HiddenInBattle = 0;
    // Shots flying as ships, then the ships with a class, the preloaded
    // ships, and last the navigation points.
    while (!LRFleets.empty()) delete LRFleets.back();
    while (!Transmissions.empty()) delete Transmissions.back();
    while (!Formations.empty()) delete Formations.back();
    for (TShip* s = Ships.First; s;) {
        TShip* next = s->Next;
        if (s->LaunchRecord) DeleteShip(s);
        s = next;
    }
    for (TShip* s = Ships.First; s;) {
        TShip* next = s->Next;
        if (s->uShip && s->uShip->Class && s->uShip->Class->ID != 0) DeleteShip(s);
        s = next;
    }
    while (RemovedShips.First) DeleteShip(RemovedShips.First);
    while (Ships.First) DeleteShip(Ships.First);
    while (!Traffic.empty()) delete Traffic.back();
    delete ShotHeap;
    ShotHeap = nullptr;
    delete[] Areas;
    Areas = nullptr;
    for (TAIRace*& ai : AIRaces) {
        delete ai;
        ai = nullptr;
    }
    for (DMesh* m : KeptMeshes) m->Release();
    KeptMeshes.clear();
    for (DTexture* t : KeptTextures) t->Release();
    KeptTextures.clear();
    if (RenderFrame) {
        RenderFrame->Release();
        RenderFrame = nullptr;
    }
    delete MarkerShape;
    MarkerShape = nullptr;
    if (Fog) {
        Fog->Release();
        Fog = nullptr;
    }
    for (DImageEfx** e : {&Fade, &CameraFlash, &DragTint})
        if (*e) {
            (*e)->Release();
            *e = nullptr;
        }
    while (!BgItems.empty()) RemoveBackgroundItem(BgItems.back());
    delete Background;
    Background = nullptr;
    // Effects drawn in the backdrop (a planet's surface-battle flashes) give
    // their flares back before the backdrop's flare set goes.
    for (SEntity* e = SScene::Entities.First; e;) {
        auto* fx = e->Type == ENT_EFX ? static_cast<SEfx*>(e) : nullptr;
        if (!fx || fx->FlareSet != BackgroundFlareSet) {
            e = e->NextInScene;
            continue;
        }
        delete fx;
        e = SScene::Entities.First;
    }
    delete BackgroundFlareSet;
    BackgroundFlareSet = nullptr;
    delete PlanetLight;
    PlanetLight = nullptr;
    NetObjects.Clear();
    if (SoundTimeScaled && EfxBase && EfxBase->SoundSet) EfxBase->SoundSet->TimeScale = 1.0f;
    if (tScene == this) tScene = nullptr;
}

float TScene::DefaultFov() const {
    if (EfxBase && EfxBase->FieldOfView[0] > 0) return EfxBase->FieldOfView[0];
    return DS ? DS->Fov : 0.0f;
}

bool TScene::CreateBackground(const char* name) {
    delete Background;
    Background = new CCosmic;
    QASSERT_AT(Background->Init(DS), "Background->Init(DS)", __FILE__, __LINE__);
    float colour[4] = {1, 1, 1, 1};
    Vector3 sunDir{0, 0, 1};
    const bool hasSun = aSystem && aSystem->FirstSun;
    if (hasSun) std::memcpy(colour, aSystem->SunColor, sizeof colour);
    // Three layers, each twice (turned by half a turn), brightest first.
    static const char* const kSuffix[3] = {"_A", "_B", "_C"};
    static const float kIntensity[3] = {4.0f, 2.5f, 1.0f};
    for (int layer = 0; layer < 3; ++layer)
        for (int turn = 0; turn < 2; ++turn) {
            char texture[kCosmicMaxTextureName + 1];
            std::snprintf(texture, sizeof texture, "%s%s", name, kSuffix[layer]);
            auto* item = new CCosmicItem;
            const Vector3 rotation{0, turn ? kPi : 0.0f, 0};
            const float c[4] = {colour[0] * kIntensity[layer], colour[1] * kIntensity[layer],
                                colour[2] * kIntensity[layer], 1.0f};
            if (!item->Init(Background, rotation, 1.0f, 2.0f, 2.0f, texture, 1, c, hasSun ? &sunDir : nullptr, nullptr,
                            nullptr, 10.0f, false)) {
                delete item;
                ReportAssertion("false", __FILE__, __LINE__);
            }
        }
    SceneRadius = 30000.0f;
    return true;
}

void TScene::AddBackgroundItem(UEntity* entity) {
    auto* e = static_cast<UBgImage*>(entity);
    QASSERT_AT(e->Texture[0], "*E->Texture", __FILE__, __LINE__);
    CCosmicItem* ci = nullptr;
    // The image joins the system background's cosmic set (the sky the
    // battle is seen against); a scene without a system view has only its
    // own procedural background, if any.
    CCosmic* cosmic = aSystem && aSystem->aBackground ? aSystem->aBackground->Cosmic : Background;
    if (!cosmic) {
        LogPrint("background image \"%s\": the battle has no sky to show it in", e->Texture);
        return;
    }
    const Vector3 rotation{e->Orientation[0], e->Orientation[1], e->Orientation[2]};
    QASSERT_AT((ci = new CCosmicItem)->Init(cosmic, rotation, 1.0f, e->Scale[0], e->Scale[1], e->Texture, e->Blend,
                                            e->Color, nullptr, nullptr, nullptr, 10.0f, false),
               "(CI = new CCosmicItem)->Init(aSystem->aBackground->Cosmic, E->Rotation, 1.0f, E->WScale, "
               "E->HScale, E->Texture, E->Blend, E->Color, 0, 0, 0, 10.0f, false)",
               __FILE__, __LINE__);
    BgItems.push_back(entity);
    BgItemObjects.push_back(ci);
}

void TScene::RemoveBackgroundItem(UEntity* entity) {
    for (size_t n = 0; n < BgItems.size(); ++n)
        if (BgItems[n] == entity) {
            BgItems.erase(BgItems.begin() + static_cast<long>(n));
            delete BgItemObjects[n];
            BgItemObjects.erase(BgItemObjects.begin() + static_cast<long>(n));
            return;
        }
}

void TScene::OnRestore() {
    EnvMapDone = false;
    if (DS) DS->EnvMapUpdate = true;
}

namespace {

// Every effect entity of the scene takes its particle anew from the
// particle definitions read last; one whose particle is no longer defined
// goes on without it.
int RebuildEffectParticles(SScene* scene) {
    int rebuilt = 0;
    if (!scene) return 0;
    for (SEntity* e = scene->Entities.First; e; e = e->NextInScene) {
        if (e->Type != ENT_EFX) continue;
        auto* fx = static_cast<SEfx*>(e);
        if (!fx->Desc.Particle.Name[0] || fx->Finished()) continue;
        if (!GetParticleDesc(fx->Desc.Particle.Name)) {
            fx->Desc.Particle.Name[0] = 0;
            fx->Desc.Particle.Desc = nullptr;
            continue;
        }
        if (fx->LoadParticle()) ++rebuilt;
    }
    return rebuilt;
}

}  // namespace

void TScene::ReloadEffects() {
    if (!EfxBase) return;
    // The old particles go with the old definitions (effect entities lose
    // their holds on them); the files are read anew, then the battle's
    // effects and the backdrop's make their particles again.
    EfxBase->ReloadEffects();
    const int rebuilt = RebuildEffectParticles(this) + RebuildEffectParticles(aSystem);
    int defined = 0;
    for (const EffectDef& d : EfxBase->Effects) defined += d.Id != 0;
    LogPrint("effects reloaded: %d effects, %d particles rebuilt", defined, rebuilt);
}

void TScene::SwitchOffSunLights() {
    if (aSystem) aSystem->DisableSunLights();
}
