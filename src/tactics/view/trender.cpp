// Drawing the battle: the star-system backdrop from the battle location's
// place in the system (and the environment map from there when the device
// asks for it), fog or the procedural background, the battle's entities
// (each ship sets its own lights and shadow map, tactics/ship/tshipdraw.cpp),
// flares, screen-wide effects, the distortions' debug outlines and the
// overlay; optionally into an off-screen frame. While an engine movie plays,
// its flags choose the layers and its camera and effects the shake. The
// post render draws the screen distortions over the application's captured
// picture.
#include <algorithm>
#include <cmath>

#include "astron/acelestial.h"
#include "astron/acosmic.h"
#include "astron/asystem.h"
#include "astron/cosmic.h"
#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dshape.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/scene/senvmap.h"
#include "engine/scene/sframe.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tmarkers.h"
#include "tactics/ship/tship.h"
#include "tactics/view/tview.h"
#include "universe/umapobjects.h"
#include "universe/usystem.h"

namespace {

// Battle units are metres; the system view measures in astronomical units.
constexpr float kAstronomicalUnitKm = 149597870.0f;
constexpr float kBattleUnitKm = 0.001f;
// The fog density of the system scaled to battle distances.
constexpr float kFogDensityScale = 0.0012f;
// The procedural background is drawn as a sphere of this scale.
constexpr float kBackgroundScale = 100000.0f;


AFog* MakeFog(SScene* scene) {
    auto* fog = new AFog();
    if (fog->Init(scene)) return fog;
    fog->Release();
    return nullptr;
}
TFogMaker gFogMaker = MakeFog;

// Left-handed perspective projection, vertical field of view.
Matrix4 Perspective(float fov, float aspect, float zn, float zf) { return PerspectiveLH(fov, aspect, zn, zf); }

Matrix4 RotationOnly(const Matrix4& m) {
    Matrix4 r = m;
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0;
    r.m[3][3] = 1;
    return r;
}

// The fog the battle takes from its system view: the density current at
// the view's last update (a script's new density shows from the next one)
// and its colour.
bool SystemFog(const ASystem* system, float* density, float colour[4]) {
    if (!system || !(system->FogDensityNow > 0)) return false;
    *density = system->FogDensityNow;
    std::copy(system->FogColorNow, system->FogColorNow + 4, colour);
    return true;
}

}  // namespace

void SetBattleFogMaker(TFogMaker maker) { gFogMaker = maker ? maker : MakeFog; }

uint32_t ColourComponentByte(float c) {
    if (!(c > 0)) return 0;
    if (c >= 1.0f) return 255;
    return std::min(255u, uint32_t(std::lround(255.0f * c)));
}

uint32_t ColourToDevice(const float rgba[4]) {
    return ColourComponentByte(rgba[3]) << 24 | ColourComponentByte(rgba[0]) << 16 |
           ColourComponentByte(rgba[1]) << 8 | ColourComponentByte(rgba[2]);
}

void TScene::SetFov(float fov) {
    if (fov == Fov) return;
    Fov = fov;
    const float deg1 = 3.14159265f / 180.0f;
    Projection = Perspective(fov, DS->Aspect, 1.0f, fov < deg1 ? FarPlane * 15.0f : FarPlane);
    DS->Fov = fov;
    DS->UpdateScreenScale();
}

void TScene::Render() {
    DSpace* ds = DS;
    GfxDevice* d = ds->Device;
    const float savedAspect = ds->Aspect;
    const bool triple = ds->TripleHead != 0;
    const int head = triple ? ds->Head : 0;

    // Off-screen frame.
    if (RenderToFrame) {
        if (RenderFrame && (RenderFrame->Width != RenderFrameWidth || RenderFrame->Height != RenderFrameHeight)) {
            RenderFrame->Release();
            RenderFrame = nullptr;
        }
        if (!RenderFrame) {
            RenderFrame = new SFrame();
            const bool made = RenderFrame->Init(ds, RenderFrameWidth, RenderFrameHeight, 99, true);
            QASSERT_AT(made, "(RenderFrame = new SFrame)->Init(DS, RenderFrameWidth, RenderFrameHeight)", __FILE__,
                       __LINE__);
            Fov = 0;
            if (aSystem) aSystem->CurrentFov = 0;
        }
        ds->Aspect = float(RenderFrameWidth) / float(RenderFrameHeight);
        RenderFrame->BeginRender(true, true);
    } else if (RenderFrame) {
        RenderFrame->Release();
        RenderFrame = nullptr;
        Fov = 0;
        if (aSystem) aSystem->CurrentFov = 0;
    }
    // Ends the frame's drawing (also when the frame is cut short).
    auto finish = [&]() {
        if (RenderToFrame && RenderFrame) {
            RenderFrame->EndRender();
            ds->Aspect = savedAspect;
        }
    };

    // Field of view.
    float fov;
    if (CustomView) {
        fov = CustomFov;
    } else {
        const int slot = triple && TripleMode != 1 ? 1 : 0;
        fov = EfxBase && EfxBase->FieldOfView[slot] > 0 ? EfxBase->FieldOfView[slot] : ds->Fov;
    }
    if (aSystem) aSystem->SetFov(fov);
    SetFov(fov);

    // Render camera.
    if (CustomView) {
        CamPos = CustomCamPos;
        View = CustomCamMatrix;
    } else if (head >= 1 && head <= 3) {
        CamPos = HeadCamPos[head - 1];
        View = HeadView[head - 1];
    }
    ShakeValid = 0;
    // A playing engine movie: its camera's shake (the custom view's), and,
    // while its render keeps a shake file, the shake its recorded
    // explosions give, scaled by the movie editor's factor.
    if (MovieReplay) {
        ShakeAmplitude = CustomView ? CustomShake : 0.0f;
        if (ShakeMode == 1 || ShakeMode == -1) ShakeAmplitude += ReplayedEffectShake();
    }

    const bool hub = uQuarn != nullptr;
    float fogDensity = 0;
    float fogColour[4] = {0, 0, 0, 1};
    const bool fog = SystemFog(aSystem, &fogDensity, fogColour);

    // Background camera: the battle location's place in the system.
    Vector3 bgPos;
    if (hub) {
        bgPos = VectorScale(CamPos, 0.2f);
    } else {
        const float unit = (aSystem ? aSystem->Scale : 1.0f) * kBattleUnitKm / kAstronomicalUnitKm;
        bgPos = VectorAdd(LocationOffset, VectorScale(CamPos, unit));
    }
    if (CustomView) bgPos = VectorAdd(bgPos, CustomBackgroundOffset);
    const Matrix4 bgView = MultiplyMatrix(MultiplyMatrix(TranslationMatrixFromVector(VectorScale(bgPos, -1)),
                                                         RotationOnly(View)),
                                          GetShakeMatrix());

    const uint8_t outsideCamera = aSystem ? aSystem->OutsideCamera : 0,
                  skipFlares = aSystem ? aSystem->SkipFlares : 0,
                  allViewports = aSystem ? aSystem->DrawAllViewports : 0;
    // The layers of a playing movie's flags; every layer otherwise. They are
    // the screen state of the frame: the flare set's flares, sprites, strips
    // and snakes, the image effects, the effects' and shields' own drawing
    // and the mesh items and their damage decals each draw only with theirs.
    const uint32_t layers = MovieReplay ? RenderLayers : 0xFFFFFFFFu;
    const EfxScreenScope screen(layers);
    if (aSystem) {
        // The system view draws as the battle's backdrop, on every screen
        // of a three-screen display: the battle places its camera and draws
        // its flares.
        aSystem->OutsideCamera = 1;
        aSystem->SkipFlares = 1;
        aSystem->DrawAllViewports = 1;
        aSystem->CamPos = bgPos;
        aSystem->View = bgView;

        // Environment map, when the device asks for it: lying along the
        // world axes it is drawn once (and again after a device reset);
        // turning with the camera, every frame it is asked for.
        if (head <= 1 && EnvMap && !EnvMapDone && (ds->EnvMapUpdate || ds->EnvMapRotating)) {
            EnvMap->Scene = aSystem;
            EnvMap->Projection = Perspective(3.14159265f / 2, 1.0f, 1.0f, FarPlane);
            Matrix4 centre = TranslationMatrixFromVector(VectorScale(bgPos, -1));
            if (ds->EnvMapRotating) centre = MultiplyMatrix(centre, RotationOnly(View));
            EnvMap->CentreTransform = centre;
            EnvMap->Render();
            ++EnvMapRenders;
            if (!ds->EnvMapRotating) EnvMapDone = true;
            ds->EnvMapUpdate = false;
        }

        if (layers & kLayerBackground) aSystem->Render();
        // The battle's lights: the suns as seen from the battle location.
        aSystem->UpdateSunLight(0, LocationOffset);

        auto drawFlares = [&](DFlareSet* set) {
            if (!set || !(layers & kLayerBackgroundEfx)) return;
            ds->SetProjectionTransform(aSystem->Projection);
            ds->SetViewTransform(bgView);
            ds->SetWorldTransform(IdentityMatrix());
            set->EyePos = bgPos;
            set->Render();
        };
        if (hub) drawFlares(aSystem->FlareSet);
        if (!fog) drawFlares(BackgroundFlareSet);
        aSystem->OutsideCamera = outsideCamera;
        aSystem->SkipFlares = skipFlares;
        aSystem->DrawAllViewports = allViewports;
    }

    if (ds->ZBuffer) ds->ClearDepth();

    // Fog or the procedural background.
    if (fog) {
        if (!Fog) {
            Fog = gFogMaker(this);
            if (!Fog) {
                finish();
                return;
            }
        }
        const float density = fogDensity * kFogDensityScale;
        if (d) {
            d->SetRenderState(GFXRS_FOGENABLE, 1);
            d->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP2);
            d->SetRenderState(GFXRS_FOGVERTEXMODE, GFXFOG_NONE);
            d->SetRenderState(GFXRS_FOGDENSITY, GfxFloatBits(density));
            d->SetRenderState(GFXRS_FOGCOLOR, ColourToDevice(fogColour));
            const float half[4] = {fogColour[0] * 0.5f, fogColour[1] * 0.5f, fogColour[2] * 0.5f, fogColour[3] * 0.5f};
            d->SetRenderState(GFXRS_AMBIENT, ColourToDevice(half));
        }
        // The puffs weigh themselves with the view's own density and take a
        // tenth of its overlay colour (the fog lit by the system's sun).
        Fog->Density = fogDensity;
        for (int i = 0; i < 4; ++i) Fog->Color[i] = aSystem->OverlayColor[i] * 0.1f;
    } else if (Fog) {
        // The fog is gone (a script set its density to 0): so are its puffs.
        Fog->Release();
        Fog = nullptr;
    }
    if (!fog && Background && (layers & kLayerBackground)) {
        ds->SetProjectionTransform(Projection);
        ds->SetViewTransform(GetShakenView());
        ds->SetWorldTransform(UniformScalingMatrix(kBackgroundScale));
        if (d) {
            d->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
            d->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
            d->SetRenderState(GFXRS_ALPHAREF, 0);
        }
        Background->Render(MakeVector(0, 0, 0));
        if (d) d->SetRenderState(GFXRS_ALPHATESTENABLE, 0);
    }

    // The battle's entities; each ship sets its own lights and draws its
    // shadow-map group once a frame.
    ShadowGroupDrawn = 0;
    if (ShadowMap) GroupShadowCasters();
    SwitchPlanetLight(false);
    if (layers & kLayerObjects) SScene::Render();

    if (d) {
        d->SetRenderState(GFXRS_FOGENABLE, 0);
        d->SetRenderState(GFXRS_AMBIENT, 0);
    }
    if (aSystem) aSystem->DisableSunLights();
    SwitchPlanetLight(false);

    // The scene's flares fade with the fog (a playing movie without any of
    // the flare, sprite, strip and snake layers hides them).
    if (FlareSet && (layers & kLayerFlareSet)) {
        FlareSet->FogDensity = fog ? fogDensity * kFogDensityScale : 0;
        ds->SetProjectionTransform(Projection);
        ds->SetViewTransform(GetShakenView());
        // Flare positions are world points: not under the last entity's
        // world transform.
        ds->SetWorldTransform(IdentityMatrix());
        FlareSet->EyePos = CamPos;
        FlareSet->Render();
    }

    // Outside a hub the system's flares show through from the backdrop's
    // camera, without the sprites of the markers hidden in battle.
    if (aSystem && !hub && aSystem->FlareSet && (layers & kLayerBackgroundEfx)) {
        ds->SetProjectionTransform(aSystem->Projection);
        ds->SetViewTransform(bgView);
        ds->SetWorldTransform(IdentityMatrix());
        for (ALocation* marker : aSystem->Locations)
            if (marker->HiddenInBattle) marker->HideSprite();
        aSystem->FlareSet->EyePos = bgPos;
        // Behind every battle entity: a hull in front hides the glare.
        const float testDepth = aSystem->FlareSet->TestDepth;
        aSystem->FlareSet->TestDepth = 1.0f;
        aSystem->FlareSet->Render();
        aSystem->FlareSet->TestDepth = testDepth;
        ds->SetProjectionTransform(Projection);
        ds->SetViewTransform(GetShakenView());
    }

    // Screen-wide effects.
    if (EfxBase) EfxBase->RenderImageEfx(head);
    if (CameraFlash) CameraFlash->Render();

    if (RenderToFrame) {
        finish();
    } else {
        DrawDebug();
        RenderOverlay();
    }
}

float TScene::ReplayedEffectShake() const {
    float shake = 0;
    for (SEntity* e = SScene::Entities.First; e; e = e->NextInScene) {
        if (e->Type != ENT_EFX) continue;
        const float strength = static_cast<const SEfx*>(e)->LastShake;
        if (!(strength > 0)) continue;
        const Vector3 to = VectorSub(e->WorldPos, CamPos);
        const float d2 = VectorDot(to, to);
        if (d2 > 0) shake += strength * ReplayShakeScale / d2;
    }
    return shake;
}

void TScene::PostRender() { RenderSceneDistortions(this); }

void TScene::RenderOverlay() {
    // A battle drawn as the backdrop of a menu shows nothing over it.
    if (BehindMenu) return;
    // The markers belong to the battle screen: while the world view shows
    // another screen over the battle (the lobby, the mission editor), the
    // picture stays bare. Without a world view (tools) they are drawn.
    const bool battleScreen = !BattleScreenShown || BattleScreenShown();
    if (!RenderToFrame && battleScreen) {
        // While the player drags, every radiation and hider field blinks
        // at its centre when about as far away as the dragged point.
        if (DragMode != 0) {
            static const float kFieldMarker[4] = {0.4f, 0.4f, 0.1f, 1.0f};
            for (UEntity* e : Effects) {
                const auto* fx = static_cast<const UEffect*>(e);
                if (fx->Category == 2 || fx->Category == 3)
                    DrawMarker(MakeVector(fx->Center[0], fx->Center[1], fx->Center[2]), true, kFieldMarker);
            }
        }
        for (TShip* ship = Ships.First; ship; ship = ship->Next)
            if (ship->Active) ship->DrawOverlay();
        DrawGateMarkers(this);
        // The navigation point being placed follows the pointer in white.
        if (DragMode == 2) {
            static const float white[4] = {1, 1, 1, 1};
            DrawMarkerShape(DragPoint, white);
        }
    }
    if (RenderToFrame || !Fade || !(Fade->Alpha > 0)) return;
    // The new GUI keeps no post-effect frame of its own, so the fade drawn
    // here under the GUI is the only one.
    Fade->Render();
}

bool TScene::DrawMarkerShape(const Vector3& point, const float* colour) {
    if (!DS || !MarkerShape) return false;
    Vector3 screen;
    float rhw = 0;
    DS->ProjectPoint(point, &screen, &DS->GetViewProjection(), &rhw);
    if (!(rhw > 0)) return false;  // behind the camera
    // The marker shrinks with distance and is left out when it would be
    // larger than the screen (closer than 750 units).
    const float d = VectorLength(VectorSub(point, RenderCamPos));
    if (!(d > 0) || 300000.0f / d >= 400.0f) return false;
    if (!(DS->ScaleX > 0) || !(DS->ScaleY > 0)) return false;
    static const float white[4] = {1, 1, 1, 1};
    MarkerShape->Build((screen.x - DS->OffsetX) / DS->ScaleX, (screen.y - DS->OffsetY) / DS->ScaleY,
                       300000.0f / d, colour, white);
    MarkerShape->Render();
    return true;
}

void TScene::DrawMarker(const Vector3& point, bool blink, const float* colour) {
    float c[4] = {colour[0], colour[1], colour[2], colour[3]};
    // A blinking marker pulses while it is about as far from the camera as
    // the point being dragged.
    const float d = VectorLength(VectorSub(point, RenderCamPos));
    if (blink && std::fabs(d - VectorLength(VectorSub(DragPoint, RenderCamPos))) < 1000.0f) c[3] = Pulse;
    DrawMarkerShape(point, c);
}

bool TScene::DebugDrawing = false;

void TScene::DrawDebug() {
    if (!DebugDrawing || !DS || !DS->Device) return;
    DS->SetProjectionTransform(Projection);
    DS->SetViewTransform(GetShakenView());
    // Each distortion's reach as a wire sphere: a lens green, a refracting
    // sphere red.
    for (SEntity* e = SScene::Entities.First; e; e = e->NextInScene) {
        if (e->Type != ENT_PLANARDIST && e->Type != ENT_SPHEREDIST) continue;
        const auto* dist = static_cast<const SDistortion*>(e);
        const Matrix4 world = MultiplyMatrix(UniformScalingMatrix(dist->Size), TranslationMatrixFromVector(e->WorldPos));
        const bool lens = e->Type == ENT_PLANARDIST;
        DrawWireSphere(DS, world, lens ? 0.2f : 1.0f, lens ? 1.0f : 0.2f, 0.2f, 1.0f);
    }
}

void TScene::DrawPointMarker(const Vector3& point, bool focus, const float* colour) {
    float c[4] = {colour[0], colour[1], colour[2], colour[3]};
    // The focus marker of a ship about as far as the camera's target fades
    // with the scene's focus alpha.
    if (focus) {
        const float d = VectorLength(VectorSub(point, RenderCamPos));
        const float target = VectorLength(VectorSub(Camera.TargetMotion.Position, RenderCamPos));
        if (std::fabs(d - target) < 1000.0f) c[3] = FocusAlpha();
    }
    DrawMarkerShape(point, c);
}

void TScene::CreateMarkerShape() {
    delete MarkerShape;
    MarkerShape = new DShape(DS);
    const float white[4] = {1, 1, 1, 1};
    MarkerShape->SetStroke(40.0f, 1.0f, white);
    MarkerShape->MoveTo(0, -1, 0);
    MarkerShape->LineTo(0, 1, 0);
    MarkerShape->EndStroke();
    const float deg = 3.14159265f / 180.0f;
    for (int i = 0; i < 8; ++i) {
        const float a = float(i) * 45.0f * deg, c = std::cos(a), s = std::sin(a);
        MarkerShape->MoveTo(0.97f * c, 0.97f * s, 0);
        MarkerShape->LineTo(1.03f * c, 1.03f * s, 0);
        MarkerShape->EndStroke();
    }
    for (float start : {5.0f, 125.0f, 245.0f}) {
        const float a0 = start * deg, a1 = (start + 110.0f) * deg;
        MarkerShape->MoveTo(std::cos(a0), std::sin(a0), 0);
        MarkerShape->ArcTo(std::cos(a1), std::sin(a1), 0, 0, 22);
        MarkerShape->EndStroke();
    }
}
