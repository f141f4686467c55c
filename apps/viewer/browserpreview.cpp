// The browser's ship previews beyond the mesh itself: the two lights with
// their lens flares, the engines with their thrust, the lamps, the shield,
// the cannons' moving target, the environment and shadow maps, the bump
// variants, the camera that keeps out of the ship, and the particle reload.
#include <algorithm>
#include <cmath>

#include "basic/core/common.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/particlesystem.h"
#include "engine/effects/sefx.h"
#include "engine/scene/scene.h"
#include "engine/scene/senvmap.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "viewerapp.h"
#include "viewerlog.h"
#include "previewmath.h"
#include "vplanet.h"
#include "basic/maths/angles.h"

namespace {



// These GVBrowser methods drive the parts of a ship preview that change from frame to frame or
// with a setting. TickShip and TickCamera advance by the elapsed time and write their results into
// the ship, the scene and the flares, while the settings are read from `state`. Order matters:
// RenderMaps reads the camera position that TickCamera stores in the scene, and DimLamps corrects
// colours the lamps set during drawing. Bump maps are collected from the mesh once and then
// exchanged by mode, and Report prints the resulting state for a mirrored log.
void SetColour(float c[4], float r, float g, float b, float a) { c[0] = r, c[1] = g, c[2] = b, c[3] = a; }


}  // namespace

// With two lights the first is bluish and the second orange; alone, the first is white. Each
// flare's ColorB takes the specular colour of its light, so change them together.
void GVBrowser::SetupLights() {
    DLight* l1 = lights[0];
    DLight* l2 = lights[1];
    if (state.lightsDouble) {
        if (l1) {
            l1->Light.Ambient = {0.16f, 0.16f, 0.2f, 0.2f};
            l1->Light.Diffuse = {0.64f, 0.64f, 0.8f, 0.8f};
            l1->Light.Specular = {0.8f, 0.8f, 1.0f, 1.0f};
        }
        if (l2) {
            l2->Light.Ambient = {0.16f, 0.12f, 0.04f, 0.2f};
            l2->Light.Diffuse = {0.64f, 0.48f, 0.16f, 0.8f};
            l2->Light.Specular = {0.8f, 0.6f, 0.2f, 1.0f};
            const GfxVector3 d = l2->Light.Direction;
            // A light with a zero direction points nowhere, so it gets the z axis; a direction
            // already set is kept.
            if (d.x == 0 && d.y == 0 && d.z == 0) l2->Light.Direction = {0, 0, 1};
        }
        if (flares[0])
            SetColour(flares[0]->ColorA, 1, 1, 1, 1), SetColour(flares[0]->ColorB, 0.8f, 0.8f, 1.0f, 1.0f);
        if (flares[1])
            SetColour(flares[1]->ColorA, 1, 1, 1, 1), SetColour(flares[1]->ColorB, 0.8f, 0.6f, 0.2f, 1.0f);
    } else {
        if (l1) {
            l1->Light.Ambient = {0.2f, 0.2f, 0.2f, 0.2f};
            l1->Light.Diffuse = {0.8f, 0.8f, 0.8f, 0.8f};
            l1->Light.Specular = {1, 1, 1, 1};
        }
        if (flares[0]) SetColour(flares[0]->ColorA, 1, 1, 1, 1), SetColour(flares[0]->ColorB, 1, 1, 1, 1);
    }
    if (l1) {
        l1->Apply();
        l1->Enable(true);
    }
    if (l2) {
        l2->Apply();
        // The second light is also applied and then switched off in single mode, so that going
        // back from two lights really removes it.
        l2->Enable(state.lightsDouble);
    }
    if (app->DS) app->DS->PickMainLights();
    if (flares[0]) flares[0]->Visible = state.lensFlares;
    // The second flare needs its light as well as the lens flare setting.
    if (flares[1]) flares[1]->Visible = state.lensFlares && state.lightsDouble;
}

void GVBrowser::AddThrust(float step) {
    // The step is added to the target, not to the level reached so far, so quick presses add up.
    // From a target of 0.4, two steps of 0.25 give 0.9, and a third is held at 1.
    const float level = std::clamp(thrustLevel.TargetPos.x + step, 0.0f, 1.0f);
    thrustLevel.MoveTo(0.2f, MakeVector(level, 0, 0), Vector3{});
}

void GVBrowser::TickShip(float dt) {
    objectRig.Update(dt);
    // The ship turns about its box centre.
    const Vector3 c = MakeVector(ship->BoxMat.m[3][0], ship->BoxMat.m[3][1], ship->BoxMat.m[3][2]);
    // The centre is moved to the origin before the turn; the other way round the ship would swing
    // around its own origin.
    ship->Local = MultiplyMatrix(TranslationMatrix(-c.x, -c.y, -c.z), InverseMatrix(objectRig.ViewRotation));
    ship->Dirty = 1;
    // Lamps: the switch follows the setting, the brightness ramps over 2 s.
    ship->LampsEnabled = state.lamps;
    lampBrightness = std::clamp(lampBrightness + (state.lamps ? 0.5f : -0.5f) * dt, 0.0f, 1.0f);
    // Engines: the boosters burn from the thrust the view asks for.
    if (state.engines != 0) {
        thrustLevel.Update(dt);
        thrustDirection.Update(dt);
        // The level in x, from 0 to 1, scales the direction, so strength and direction can ramp
        // independently.
        const Vector3 thrust = VectorScale(thrustDirection.Position, thrustLevel.Position.x);
        const int id = check.engineEffect > 0 ? check.engineEffect : 200;
        // No flame definition is set when the effects are not loaded or this slot is empty.
        ship->FlameDef = app->efxBase && app->efxBase->Effects[id].Id ? &app->efxBase->Effects[id] : nullptr;
        ship->BoostMode = state.engines == 2;
        // Reset in every frame with the engines on, so the thrust builds up no speed in the
        // preview.
        ship->Velocity = Vector3{};
        // The thrust is given in the ship's axes and turned into world axes. The translation is
        // left out because a direction must not be shifted.
        ship->Acceleration = VectorScale(TransformNormal(thrust, WithoutTranslation(ship->World)), ship->Inertia);
    } else {
        ship->Acceleration = Vector3{};
    }
    // Cannons: a new target every 0.5 to 2 s.
    aim.active = state.cannonsActive;
    if (state.cannonsActive) {
        targetTimer -= dt;
        if (targetTimer <= 0) {
            // Pitch p spans a half turn and yaw y a full one, so the target can lie on any side of
            // the ship. The distance is twice BoxReach: p = 0 and y = 0 give (0, 0, r).
            const float p = -kPi / 2 + kPi * Rand15Fraction(), y = -kPi + 2 * kPi * Rand15Fraction();
            const float r = 2 * ship->BoxReach;
            aim.target =
                MakeVector(r * std::sin(y) * std::cos(p), r * std::sin(p), r * std::cos(y) * std::cos(p));
            targetTimer = 0.5f + 1.5f * Rand15Fraction();
            if (TheViewerLog().mirror)
                ViewerLogPrint(kLogPlain, 0, "cannon target (%.1f, %.1f, %.1f)", aim.target.x, aim.target.y,
                               aim.target.z);
        }
    }
    ship->SetDamageLevel(state.damage);
    flashPhase = AdvanceFlashPhase(flashPhase, dt);
    if (shield) {
        shield->Shown = state.shield;
        // The preview keeps a shimmer of patches on the raised shield.
        if (state.shield) shield->Shimmer();
    }
}

void GVBrowser::TickCamera(float dt) {
    camera.Update(dt);
    Vector3 eye = camera.Eye;
    // The camera keeps out of the ship.
    if (ship && clearance > 0) {
        // The test is made in the ship's space, so the distance counts from the ship's own origin.
        // An eye too close is pushed straight outwards: at distance 20 with a clearance of 50 it
        // is scaled by 2.5. A distance of 0 is left alone, as it has no direction and would divide
        // by zero.
        const Matrix4 toShip = InverseMatrix(ship->World);
        const Vector3 p = TransformCoord(eye, toShip);
        const float d = VectorLength(p);
        if (d > 0 && d < clearance) eye = TransformCoord(VectorScale(p, clearance / d), ship->World);
        // Written back before GetViewMatrix(), so that the view and scene->CamPos use the same
        // eye.
        camera.Eye = eye;
    }
    scene->CamPos = eye;
    scene->View = camera.GetViewMatrix();
    // Each flare sits 1000 units from the eye, against the light's direction. It moves along with
    // the eye and so looks infinitely far away, which is why this comes after the eye is final.
    for (int i = 0; i < 2; ++i)
        if (flares[i] && lights[i])
            flares[i]->Position = VectorSub(eye, VectorScale(LightDirection(lights[i]), 1000.0f));
}

void GVBrowser::DimLamps() {
    // The lamps have set their flares' colours while the scene was drawn;
    // the flare set draws them afterwards, at the lamps' brightness.
    if (!ship || lampBrightness >= 1.0f) return;
    // The colour is computed from LampColour, not by scaling ColorA, so a second call would not
    // dim it twice. The alpha value is not touched.
    for (SLamp* l = ship->Lamps.First; l; l = l->NextLamp)
        for (int i = 0; i < l->FlareCount; ++i)
            for (int c = 0; c < 3; ++c)
                l->Flares[i]->ColorA[c] = l->LampColour[c] * ship->Opacity * lampBrightness;
}

void GVBrowser::RenderMaps() {
    DSpace* ds = app->DS;
    if (envMap && !envMapRendered && lights[0]) {
        // Rendered once per ship, from the camera position along the axes.
        envMap->Scene = scene.get();
        // A quarter turn of view with aspect 1 lets the six square faces of a cube meet without
        // gaps.
        envMap->Projection = PerspectiveLH(kPi / 2, 1.0f, 1.0f, 500000.0f);
        envMap->CentreTransform = TranslationMatrixFromVector(VectorScale(scene->CamPos, -1));
        envMap->Render();
        // Later frames skip this block until the flag is cleared, so the map keeps the view it was
        // made with.
        envMapRendered = true;
        ds->EnvMapUsed = false;
    }
    // Unlike the environment map this is drawn at every call, since the ship turns under the
    // light.
    if (shadowMap && lights[0]) {
        shadowMap->LightDirection = LightDirection(lights[0]);
        SEntity* casters[1] = {ship};
        shadowMap->Render(casters, 1);
    }
}

// Lists the batches that have both a texture and a bump map. The map found becomes variant 0, so
// this must run before SelectBumpVariants has put another one into the batches.
void GVBrowser::CollectBumpVariants() {
    bumpVariants.clear();
    if (!mesh) return;
    for (DMeshPart* p = mesh->Parts; p; p = p->Next)
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
            for (DMeshBatch* b = l->First; b; b = b->Next)
                if (b->BumpMap && b->Texture) {
                    std::string base = b->Texture->Name;
                    // The five characters of the folder prefix are cut off, "temp\hull" becoming
                    // "hull", because SelectBumpVariants adds the suffix and the prefix itself.
                    if (base.rfind("temp\\", 0) == 0 || base.rfind("temp/", 0) == 0) base = base.substr(5);
                    bumpVariants.push_back({b, base, {b->BumpMap, nullptr, nullptr}});
                }
}

void GVBrowser::SelectBumpVariants() {
    if (!mainConverted || !app->DS) return;
    static const char* const suffix[3] = {"__bump", "__bumh", "__bumc"};
    const int mode = std::clamp(state.bumpMode, 0, 2);
    for (BumpVariants& v : bumpVariants) {
        // A reference to the slot, so a texture found below is kept there and the next choice of
        // this mode needs no conversion. With base "hull", mode 1 prepares "hull__bumh" and
        // fetches "temp\hull__bumh".
        DTexture*& t = v.variant[mode];
        if (!t) {
            // Converted from the one "__bump" image in the mode's format.
            const std::string name = v.base + suffix[mode];
            std::string out;
            if (mainLoader.PrepareTexture(name, &out) >= 0)
                t = DTexture::GetTexture(app->DS, ("temp\\" + name).c_str());
            // The batch keeps the bump map it has. The slot stays null, so the next call tries
            // again.
            if (!t) continue;
        }
        v.batch->BumpMap = t;
    }
    if (TheViewerLog().mirror && !bumpVariants.empty())
        ViewerLogPrint(kLogPlain, 0, "bump texture in use: %s", bumpVariants.front().batch->BumpMap->Name);
}

void GVBrowser::ReloadParticles() {
    // Noted before the drops below clear both pointers; it decides whether the preview is opened
    // again at the end.
    const bool shown = particle || effect;
    DropParticle();
    DropEffect();
    if (!app->efxBase) return;
    // Reading the definitions again destroys every particle (the effects'
    // pointers to theirs are cleared); a syntax error is the input-error
    // box. Then each effect makes its particle anew.
    std::vector<SEfx*> effects;
    // Gathered after DropEffect(), so the dropped preview is not among them. The type test is what
    // permits the cast to SEfx.
    if (scene)
        for (SEntity* e = scene->Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_EFX) effects.push_back(static_cast<SEfx*>(e));
    app->efxBase->ReloadEffects();
    for (SEfx* e : effects) e->LoadParticle();
    ViewerLogPrint(kLogPlain, 0, "particle definitions read again");
    // Builds the dropped preview again, now from the new definitions.
    if (shown) Open(currentName);
}

void GVBrowser::Report(const char* what) {
    if (!TheViewerLog().mirror) return;
    // One line of facts about the frame a walk looks at.
    std::string line = std::string("view: ") + what;
    char buf[320];
    // Appends one formatted piece to the line. A piece longer than the buffer is cut at 319
    // characters, but the line itself can grow freely.
    auto add = [&](const char* format, auto... values) {
        std::snprintf(buf, sizeof buf, format, values...);
        line += buf;
    };
    for (int i = 0; i < 2; ++i)
        if (flares[i])
            add(" flare%d=%d@(%.0f,%.0f)", i + 1, int(flares[i]->Visible && flares[i]->Projected),
                flares[i]->ScreenX, flares[i]->ScreenY);
    if (ship) {
        // Counts the boosters that have a flame and takes the strongest flame, not the sum.
        int flames = 0;
        float strength = 0;
        for (SBooster* b = ship->Boosters.First; b; b = b->NextBooster)
            if (b->Flame) ++flames, strength = std::max(strength, b->Flame->Strength);
        add(" flames=%d strength=%.2f lamps=%d brightness=%.2f", flames, strength, int(ship->LampsEnabled),
            lampBrightness);
        if (shield) add(" shield=%d patches=%d", int(shield->Shown), shield->UsedHits);
        if (!cannons.empty()) {
            const TurretPose p = cannons.front()->Pose();
            const SEfx* f = cannons.front()->Firing;
            add(" cannon=(%.3f,%.3f) firing=%d", p.pitch, p.yaw, int(f && f->Visible));
        }
        if (!bumpVariants.empty() && bumpVariants.front().batch->BumpMap)
            add(" bump=%s", bumpVariants.front().batch->BumpMap->Name);
        // The ship's own z axis in world space, which shows how far the ship has been turned.
        const Vector3 z = TransformNormal(MakeVector(0, 0, 1), ship->World);
        add(" shipz=(%.2f,%.2f,%.2f)", z.x, z.y, z.z);
    }
    if (planet) {
        const PlanetDrawPlan& p = planet->LastPlan;
        add(" planet shader=%d vs=%d ps=%d highlight=%d colour=%d glow=%d night=%d", int(p.shaderPath),
            p.vertexShader, p.pixelShader, p.highlightPasses, p.colourPasses, int(p.glow),
            int(planet->NightMap != nullptr));
    }
    if (particle) add(" particle=%s", particle->Desc ? particle->Desc->Name.c_str() : "");
    if (cParticleSystem::Instance) add(" particles=%d", cParticleSystem::Instance->LiveCount);
    add(" eye=(%.1f,%.1f,%.1f)", scene ? scene->CamPos.x : 0.0f, scene ? scene->CamPos.y : 0.0f,
        scene ? scene->CamPos.z : 0.0f);
    std::fprintf(stderr, "%s\n", line.c_str());
}
