// The battle as the game draws it, on the demo universe: ships lit by the
// star a battle is fought at (each on its own side) and at their own light
// level, darker inside a large ship's area shadow, lit by an explosion's
// flare while it burns, the star's light tinted by an open wormhole, the
// sky in a polished hull, a ship's shadow on the ship behind it, a
// cloaking ship's shimmer, a rift entry's lens and its closing sphere, and
// a battle without the maps when they are switched off or cannot be made.
#include <cmath>
#include <utility>

#include "demobattle.h"
#include "astron/acelestial.h"
#include "basic/mesh/dmesh.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sdistortion.h"
#include "engine/holes/sslit.h"
#include "engine/shields/scloak.h"
#include "tactics/gates/tgate.h"
#include "universe/umapobjects.h"

namespace battledraw {
namespace {

constexpr float kPi = 3.14159265f;

// The centre of the picture, where the looked-at face lies.
constexpr int kX0 = 26, kY0 = 28, kX1 = 38, kY1 = 36;

using BattleDraw = DemoBattle;

TEST_F(BattleDraw, AtAStarEachShipTakesTheSunLightOnItsOwnSideAtItsLevel) {
    ASSERT_NE(Battle("Sol", "Sol"), nullptr);
    ASun* star = scene_->LocationStar();
    ASSERT_NE(star, nullptr) << "the battle is fought at the sun";
    ASSERT_NE(star->Light, nullptr);
    TShip* a = Ship("Sunward");
    TShip* b = Ship("Kesh Cinder");
    TShip* shade = Ship("Kesh Shade");
    ASSERT_TRUE(a && b && shade);
    shade->PutAt(MakeVector(0, 40000, 0), MakeVector(0, 0, 0));  // out of the way
    Known(b);

    // The levels: 1.5 d for the ambient, 0.8 d for diffuse and specular,
    // d = the ship's light level over the location's, at least 0.
    a->PutAt(MakeVector(0, 0, 3000), MakeVector(0, 0, 0));
    const float base = scene_->LightLevel;
    ASSERT_GT(base, 0);
    struct Case {
        float level, d;
    } cases[] = {{base, 1.0f}, {0.5f * base, 0.5f}, {-base, 0.0f}};
    for (const Case& c : cases) {
        a->AreaLevels[1] = c.level;
        a->SetDrawLights(scene_.get());
        const GfxLight& l = star->Light->Light;
        EXPECT_NEAR(l.Ambient.g, star->Ambient[1] * 1.5f * c.d, 1e-5f) << c.d;
        EXPECT_NEAR(l.Diffuse.g, star->Diffuse[1] * 0.8f * c.d, 1e-5f) << c.d;
        EXPECT_NEAR(l.Specular.g, star->Specular[1] * 0.8f * c.d, 1e-5f) << c.d;
        // Aimed from the star at the ship's box centre.
        a->GetBoxToWorld();
        const Vector3 toShip = NormalizedVector(a->BoxCentre);
        EXPECT_NEAR(l.Direction.x * toShip.x + l.Direction.y * toShip.y + l.Direction.z * toShip.z, 1.0f, 1e-3f);
    }
    a->AreaLevels[1] = base;

    // Pictures: each ship's stern seen from behind it. A ship on the near
    // side of the star shows the stern lit, one on the far side dark; both
    // ships stand on opposite sides in the same frame.
    int shot = 0;
    auto stern = [&](TShip* s) {
        s->GetBoxToWorld();
        Look(VectorSub(s->BoxCentre, MakeVector(0, 0, 70 + s->BoxMax.z)), s->BoxCentre);
        const std::vector<uint32_t> px = Frame();
        Keep(px, "star" + std::to_string(shot++));
        return Sum(px, kX0, kY0, kX1, kY1);
    };
    int lit[2] = {}, dark[2] = {};
    for (int frame = 0; frame < 2; ++frame) {
        // Frame 0: a beyond the star's +z side, b on its -z side; frame 1
        // the other way round. The sterns face -z.
        a->PutAt(MakeVector(0, 0, frame == 0 ? 3000.0f : -3000.0f), MakeVector(0, 0, 0));
        b->PutAt(MakeVector(0, 0, frame == 0 ? -3000.0f : 3000.0f), MakeVector(0, 0, 0));
        (frame == 0 ? lit[0] : dark[0]) = stern(a);
        (frame == 0 ? dark[1] : lit[1]) = stern(b);
    }
    for (int i = 0; i < 2; ++i) EXPECT_GT(lit[i], dark[i] + 400) << (i ? "Kesh Cinder" : "Sunward");
}

TEST_F(BattleDraw, WithoutAStarAShipInALargeShipsShadowIsDrawnDarker) {
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    NoStar();
    TShip* citadel = Ship("Anchorage Citadel");
    TShip* vega = Ship("Picket Vega");
    ASSERT_TRUE(citadel && vega);
    // The citadel is large and of a class with shadows: one shadow effect
    // of the location's one source, behind it along +z.
    ASSERT_TRUE(citadel->LargeShip);
    ASSERT_EQ(citadel->NumShadowEffects(), 1);
    UEffect* shadow = citadel->ShadowEffects[0];
    EXPECT_EQ(shadow->Category, 1);
    EXPECT_EQ(shadow->DecayType, 1);
    EXPECT_FLOAT_EQ(shadow->Strength, -0.4f);
    EXPECT_FLOAT_EQ(shadow->Radius, 0.8f * citadel->Radius);
    EXPECT_FLOAT_EQ(shadow->DecayRad, citadel->Radius);
    EXPECT_NEAR(shadow->Center[2], citadel->WorldPos.z + citadel->Radius, 1e-2f);
    EXPECT_NE(std::find(scene_->Effects.begin(), scene_->Effects.end(), shadow), scene_->Effects.end());
    EXPECT_EQ(vega->NumShadowEffects(), 0) << "a corvette is no large ship";

    // The same picket, in the shadow and in the open, seen alike; the light
    // falls onto the side the camera sees.
    LightAlong(MakeVector(-1, 0, 0));
    auto side = [&](const Vector3& at) {
        vega->PutAt(at, MakeVector(0, 0, 0));
        vega->UpdateAttachedEffects();
        Look(VectorAdd(at, MakeVector(45, 0, 0)), at);
        return Sum(Frame(), kX0, kY0, kX1, kY1);
    };
    const int shaded = side(MakeVector(0, 0, citadel->WorldPos.z + citadel->Radius));
    const float shadedLevel = vega->AreaLevels[1];
    const int open = side(MakeVector(4000, 0, 0));
    EXPECT_NEAR(shadedLevel, scene_->LightLevel - 0.4f, 1e-4f);
    EXPECT_NEAR(vega->AreaLevels[1], scene_->LightLevel, 1e-4f);
    EXPECT_GT(open, shaded + 300) << "open " << open << ", shaded " << shaded;
}

namespace {

// An explosion (effect 23, size 4) at `at`, held and run until its flare
// burns at full size; null when it cannot be made or its flare never shows.
SEfx* BurningExplosion(TScene* scene, const Vector3& at) {
    SEfx* fx = SEfx::Create(scene, 23, 4.0f, &at);
    if (!fx) return nullptr;
    fx->AddRef();
    if (!fx->Prepare()) {
        fx->Release();
        return nullptr;
    }
    for (int i = 0; i < 10 && !(fx->Flare && fx->Flare->Visible && fx->Flare->Size >= 500); ++i) fx->Update(0.02f);
    if (!(fx->Flare && fx->Flare->Visible)) {
        fx->Release();
        return nullptr;
    }
    return fx;
}

}  // namespace

TEST_F(BattleDraw, AnExplosionsFlareLightsAFullShipsHullWhileItShowsAndNotAfterwards) {
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    NoStar();
    TShip* lyra = Ship("Picket Lyra");
    ASSERT_NE(lyra, nullptr);
    ASSERT_TRUE(lyra->BehaviourFlags[4] && lyra->HasRace());
    // The sun lights the bow; the camera looks at the stern from behind.
    LightAlong(MakeVector(0, 0, -1));
    const Vector3 at = MakeVector(3000, 0, 0);
    lyra->PutAt(at, MakeVector(0, 0, 0));
    Look(VectorSub(at, MakeVector(0, 0, 70)), at);
    const int before = Sum(Frame(), kX0, kY0, kX1, kY1);

    // An explosion behind the camera: its flare (size 4 x 200) lights the
    // stern through the planet light while it burns.
    SEfx* fx = BurningExplosion(scene_.get(), VectorSub(at, MakeVector(0, 0, 400)));
    ASSERT_TRUE(fx) << "the explosion's flare burns";
    const int during = Sum(Frame(), kX0, kY0, kX1, kY1);
    EXPECT_FALSE(scene_->PlanetLight && scene_->PlanetLight->Enabled) << "off once the battle is drawn";

    // Burnt out: the stern as before.
    fx->Stop();
    fx->Update(0.02f);
    ASSERT_FALSE(fx->Flare && fx->Flare->Visible);
    const int after = Sum(Frame(), kX0, kY0, kX1, kY1);
    fx->Release();
    EXPECT_GT(during, before + 500) << "before " << before << ", during " << during;
    EXPECT_NEAR(after, before, 60);
}

// A battle at a planet is lit by its system's star, as one at the star
// itself: the sun aimed at the ship, and no light from the scene's flares
// even beside a large one (the rift entry's or an explosion's).
TEST_F(BattleDraw, AtAPlanetTheSystemsStarLightsTheShipsAndNoFlareDoes) {
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    ASSERT_TRUE(scene_->Star.Present());
    ASun* star = scene_->LocationStar();
    ASSERT_NE(star, nullptr) << "Sol's sun lights Ceres";
    ASSERT_NE(star->Light, nullptr);
    TShip* lyra = Ship("Picket Lyra");
    ASSERT_NE(lyra, nullptr);
    const Vector3 at = MakeVector(3000, 0, 0);
    lyra->PutAt(at, MakeVector(0, 0, 0));
    lyra->AreaLevels[1] = scene_->LightLevel;
    SEfx* fx = BurningExplosion(scene_.get(), VectorSub(at, MakeVector(0, 0, 400)));
    ASSERT_TRUE(fx) << "the explosion's flare burns";
    lyra->SetDrawLights(scene_.get());
    EXPECT_FALSE(scene_->PlanetLight && scene_->PlanetLight->Enabled) << "no flare light with a star";
    const GfxLight& l = star->Light->Light;
    EXPECT_NEAR(l.Ambient.g, star->Ambient[1] * 1.5f, 1e-5f);
    EXPECT_NEAR(l.Diffuse.g, star->Diffuse[1] * 0.8f, 1e-5f);
    fx->Stop();
    fx->Update(0.02f);
    fx->Release();
}

// An open wormhole 15 km from the camera tints the star's light that lights
// a ship: the device light's diffuse colour is the star's plus the tint
// (the first wormhole colour times (flash / 2.25)^2), both at the ship's
// level, the same after ten steady frames as after one; a ship-jump gate
// leaves the light as the star gives it.
TEST_F(BattleDraw, AnOpenWormholeTintsTheStarLightOnTheShips) {
    ASSERT_NE(Battle("Sol", "Sol"), nullptr);
    ASun* star = scene_->LocationStar();
    ASSERT_NE(star, nullptr);
    ASSERT_EQ(view_->FirstSun, star) << "the star's light is the scene's first";
    ASSERT_NE(star->Light, nullptr);
    TShip* a = Ship("Sunward");
    ASSERT_NE(a, nullptr);
    a->PutAt(MakeVector(0, 0, 3000), MakeVector(0, 0, 0));
    const float diffuse = 0.8f * 0.5f;  // the ship drawn at level 0.5
    struct Case {
        int kind;
        bool tints;
    } cases[] = {{gkFormationJump, true}, {gkShipJump, false}};
    for (const Case& c : cases) {
        auto* g = new TGate();
        ASSERT_TRUE(g->Init(scene_.get(), c.kind));
        ASSERT_TRUE(g->MakeReady());
        g->OneShot = 1;
        g->Position = VectorAdd(scene_->RenderCamPos, MakeVector(15000, 0, 0));
        g->Open();
        scene_->Process(0.05f);
        float seen[2] = {};
        for (int frame = 1; frame <= 10; ++frame) {
            scene_->Process(0);  // the gate holds its flash
            g->Position = VectorAdd(scene_->RenderCamPos, MakeVector(15000, 0, 0));
            if (frame != 1 && frame != 10) continue;
            a->AreaLevels[1] = 0.5f * scene_->LightLevel;
            a->SetDrawLights(scene_.get());
            const float f = g->Flash();
            ASSERT_GT(f, 0);
            const float k = c.tints ? f / 2.25f : 0;
            const GfxLight& l = star->Light->Light;
            const float* worm = g->Wormhole->WormColour;
            EXPECT_NEAR(l.Diffuse.r, (star->Diffuse[0] + k * k * worm[0]) * diffuse, 1e-5f) << c.kind;
            EXPECT_NEAR(l.Diffuse.b, (star->Diffuse[2] + k * k * worm[2]) * diffuse, 1e-5f) << c.kind;
            seen[frame == 1 ? 0 : 1] = l.Diffuse.b - star->Diffuse[2] * diffuse;
        }
        // (The camera settles a little between frames; ten piled-up tints
        // would be ten times one.)
        EXPECT_NEAR(seen[1], seen[0], 1e-4f) << "ten frames give the tint of one";
        g->CloseAfter(0);
        for (int i = 0; i < 40; ++i) scene_->Process(0.05f);
    }
}

TEST_F(BattleDraw, ThePolishedHullShowsTheEnvironmentMap) {
    auto hull = [&](bool maps) {
        DS->SetFeatureFlags(maps ? 0xFFFFFFFFu : ~(DSF_ENVMAPS | DSF_SHADOWMAPS));
        EXPECT_NE(Battle("Sol", "Sol"), nullptr);
        TShip* frigate = Ship("Sunward");
        Ship("Kesh Shade")->PutAt(MakeVector(0, 40000, 0), MakeVector(0, 0, 0));
        Ship("Kesh Cinder")->PutAt(MakeVector(0, -40000, 0), MakeVector(0, 0, 0));
        EXPECT_EQ(frigate->EnvMap != nullptr, maps);
        frigate->PutAt(MakeVector(0, 0, -3000), MakeVector(0, kPi / 2, 0));
        frigate->GetBoxToWorld();
        Look(VectorAdd(frigate->BoxCentre, MakeVector(0, 40, -60)), frigate->BoxCentre);
        Frame();
        const int sum = Sum(Frame(), kX0, kY0, kX1, kY1);
        // Lying along the world axes, the map is drawn once.
        EXPECT_EQ(scene_->EnvMapRenders, maps ? 1 : 0);
        return sum;
    };
    const int without = hull(false);
    const int with = hull(true);
    EXPECT_GT(with, without + 150) << "with " << with << ", without " << without;
}

TEST_F(BattleDraw, AShipDarkensTheShipBehindItInTheShadowMap) {
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    ASSERT_NE(scene_->ShadowMap, nullptr);
    TShip* lyra = Ship("Picket Lyra");
    TShip* vega = Ship("Picket Vega");
    ASSERT_TRUE(lyra && vega && lyra->ShadowMap && vega->ShadowMap);
    // The light falls along +z onto the sterns; Lyra's stern is seen from
    // close behind it, between the two ships.
    LightAlong(MakeVector(0, 0, 1));
    const Vector3 at = MakeVector(5000, 0, 0);
    lyra->PutAt(at, MakeVector(0, 0, 0));
    Look(VectorSub(at, MakeVector(0, 0, 75)), at);
    struct Case {
        Vector3 vega;
        bool grouped;
    } cases[] = {{VectorSub(at, MakeVector(0, 0, 150)), true}, {VectorAdd(at, MakeVector(0, 3000, 0)), false}};
    int sums[2] = {};
    for (int i = 0; i < 2; ++i) {
        vega->PutAt(cases[i].vega, MakeVector(0, 0, 0));
        const int drawn = lyra->ShadowMapDraws + vega->ShadowMapDraws;
        const std::vector<uint32_t> px = Frame();
        Keep(px, "shadow" + std::to_string(i));
        sums[i] = Sum(px, kX0, kY0, kX1, kY1);
        EXPECT_EQ(lyra->ShadowGroup() != 0 && lyra->ShadowGroup() == vega->ShadowGroup(), cases[i].grouped) << i;
        // A group is drawn into the map once; a lone ship on screen alone.
        EXPECT_EQ(lyra->ShadowMapDraws + vega->ShadowMapDraws, drawn + 1) << i;
    }
    EXPECT_GT(sums[1], sums[0] + 300) << "lit " << sums[1] << ", in Vega's shadow " << sums[0];
}

TEST_F(BattleDraw, ACloakingShipShimmers) {
    ASSERT_NE(Battle("Sol", "Sol"), nullptr);
    TShip* shade = Ship("Kesh Shade");
    ASSERT_NE(shade, nullptr);
    ASSERT_NE(shade->Cloak, nullptr) << "its field makes it a cloak";
    Known(shade);
    ASSERT_NE(SCloak::Frame(), nullptr);
    for (const char* other : {"Sunward", "Kesh Cinder"}) Ship(other)->PutAt(MakeVector(0, 40000, 0), MakeVector(0, 0, 0));
    const Vector3 at = MakeVector(-3000, 0, 0);
    auto look = [&] {
        shade->GetBoxToWorld();
        Look(VectorAdd(shade->BoxCentre, MakeVector(0, 30, -160)), shade->BoxCentre);
    };
    // The empty background, the plain ship, the cloaking ship.
    shade->PutAt(at, MakeVector(0, 0, 0));
    look();
    shade->PutAt(MakeVector(0, -40000, 0), MakeVector(0, 0, 0));
    const std::vector<uint32_t> empty = Frame();
    shade->PutAt(at, MakeVector(0, 0, 0));
    shade->CloakOpac = 1.0f;
    shade->Opacity = 1.0f;
    const std::vector<uint32_t> plain = Frame();
    EXPECT_EQ(shade->Cloak->LastH, -1) << "an uncloaked ship is drawn plainly";
    // Its field runs from the start: the ship fades into its cloak.
    for (int i = 0; i < 40; ++i) shade->UpdateVisibility(0.05f);
    EXPECT_EQ(shade->Cloaking, 1.0f);
    ASSERT_LT(shade->CloakOpac, 1.0f);
    for (int i = 0; i < 3; ++i) shade->Cloak->Update(0.05f);
    const std::vector<uint32_t> cloaked = Frame();
    EXPECT_GE(shade->Cloak->LastH, 0.0f) << "drawn through its cloak";
    const int fromPlain = Difference(cloaked, plain, kX0, kY0, kX1, kY1);
    const int fromEmpty = Difference(cloaked, empty, kX0, kY0, kX1, kY1);
    EXPECT_GT(Difference(plain, empty, kX0, kY0, kX1, kY1), 300) << "the ship is in the picture";
    EXPECT_GT(fromPlain, 300);
    EXPECT_GT(fromEmpty, 300);
}

TEST_F(BattleDraw, ARiftEntrysLensAndClosingSphereBendThePictureOnlyWhileTheyLive) {
    ASSERT_NE(Battle("Sol", "Earth"), nullptr);
    // The station far ahead gives the picture something to bend.
    for (TShip* s = scene_->Ships.First; s; s = s->Next) s->PutAt(MakeVector(0, 60000, 0), MakeVector(0, 0, 0));
    Ship("Gateway")->PutAt(MakeVector(0, 0, 2500), MakeVector(0, 0, 0));
    Look(MakeVector(0, 0, 0), MakeVector(0, 0, 1));
    app_->Tick(0);
    Frame();
    EXPECT_EQ(app_->CaptureFrameObj, nullptr) << "no distortion: no frame copies";
    EXPECT_EQ(app_->WorkFrame, nullptr);

    // A rift of a gate's size beyond the station, with an entry opening.
    auto* rift = new SSlit();
    ASSERT_TRUE(rift->Init(scene_.get()));
    rift->Local = MultiplyMatrix(UniformScalingMatrix(1000.0f), TranslationMatrix(0, 0, 4000));
    ASSERT_TRUE(rift->PrepareTree());
    SSlitEntry* entry = rift->CreateEntry(MakeVector(0, 0, 4000), false, false);
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(entry->Distortion, nullptr);
    for (int i = 0; i < 20; ++i) app_->Tick(0.05f);
    ASSERT_EQ(entry->State, 2u) << "open";
    // The same moment with and without the post render: what the
    // distortion bends in the rectangle (the entry's own glow is in both).
    auto bent = [&](int x0, int y0, int x1, int y1) {
        app_->Tick(0);
        app_->postRender = false;
        const std::vector<uint32_t> plain = Frame();
        EXPECT_NE(app_->CaptureFrameObj, nullptr) << "a living distortion keeps the frames";
        app_->Tick(0);
        app_->postRender = true;
        const std::vector<uint32_t> post = Frame();
        return std::pair{Difference(post, plain, x0, y0, x1, y1), Difference(post, plain, 0, 0, kW, kH)};
    };
    EXPECT_GT(bent(0, 0, kW, kH).first, 300) << "the lens";

    // Closing: the lens gives way to a growing sphere that refracts.
    entry->State = 3;
    entry->Timer = 5.0f;
    auto sphereAlive = [&] {
        for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_SPHEREDIST) return true;
        return false;
    };
    for (int i = 0; i < 20 && !sphereAlive(); ++i) app_->Tick(0.05f);
    ASSERT_TRUE(sphereAlive());
    EXPECT_EQ(entry->Distortion, nullptr) << "the lens is gone";
    // The sphere is small and far: it bends the picture about the centre
    // and nothing else (a frame drawn after the post render looks like one
    // drawn without it).
    constexpr int kS0 = 24, kS1 = 40;
    const auto [there, everywhere] = bent(kS0, kS0, kS1, kS1);
    EXPECT_GT(there, 100) << "the sphere";
    EXPECT_EQ(everywhere - there, 0) << "only where the sphere stands";
    // Tested against the battle's depth: the station right in front of the
    // camera hides it whole.
    Ship("Gateway")->PutAt(MakeVector(0, 0, 300), MakeVector(0, 0, 0));
    EXPECT_EQ(bent(kS0, kS0, kS1, kS1).second, 0) << "behind the station";

    // Gone: the frames go with the next frame.
    delete rift;
    for (SEntity* e = scene_->SScene::Entities.First; e;) {
        if (e->Type == ENT_SPHEREDIST || e->Type == ENT_PLANARDIST || e->Type == ENT_SLITENTRY) {
            delete e;
            e = scene_->SScene::Entities.First;
        } else {
            e = e->NextInScene;
        }
    }
    app_->Tick(0.05f);
    Frame();
    EXPECT_EQ(app_->CaptureFrameObj, nullptr);
    EXPECT_EQ(app_->WorkFrame, nullptr);
}

TEST_F(BattleDraw, WithTheMapOptionsOffNeitherMapIsMadeOrDrawn) {
    DS->SetFeatureFlags(~(DSF_ENVMAPS | DSF_SHADOWMAPS));
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    EXPECT_EQ(scene_->EnvMap, nullptr);
    EXPECT_EQ(scene_->ShadowMap, nullptr);
    Ship("Picket Vega")->PutAt(MakeVector(0, 0, -150), MakeVector(0, 0, 0));
    Ship("Picket Lyra")->PutAt(MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    Look(MakeVector(0, 40, -250), MakeVector(0, 0, 0));
    EXPECT_GT(Sum(Frame(), 0, 0, kW, kH), 0) << "the battle is drawn";
    Frame();
    EXPECT_EQ(SEnvMap::Current(), nullptr);
    EXPECT_EQ(SShadowMap::Current(), nullptr);
    EXPECT_EQ(scene_->EnvMapRenders, 0);
    for (TShip* s = scene_->Ships.First; s; s = s->Next) {
        EXPECT_EQ(s->EnvMap, nullptr);
        EXPECT_EQ(s->ShadowMap, nullptr);
        EXPECT_EQ(s->ShadowMapDraws, 0);
    }
}

// A device that does both maps but has no room for their surfaces (its
// textures are at most 128 texels a side).
class BattleDrawWithSmallTextures : public DemoBattle {
protected:
    const GfxCaps* NullDeviceCaps() const override {
        static const GfxCaps caps = [] {
            GfxCaps c;
            c.maxTextureWidth = c.maxTextureHeight = 128;
            return c;
        }();
        return &caps;
    }
};

TEST_F(BattleDrawWithSmallTextures, MapsThatCannotBeMadeLeaveTheBattleWithoutThem) {
    ASSERT_TRUE(DS->EnvMaps && DS->ShadowMaps) << "the device does both";
    ASSERT_NE(Battle("Sol", "Ceres"), nullptr);
    EXPECT_EQ(scene_->EnvMap, nullptr);
    EXPECT_EQ(scene_->ShadowMap, nullptr);
    EXPECT_EQ(SEnvMap::Current(), nullptr);
    EXPECT_EQ(SShadowMap::Current(), nullptr);
    TShip* lyra = Ship("Picket Lyra");
    Ship("Picket Vega")->PutAt(MakeVector(0, 0, -150), MakeVector(0, 0, 0));
    lyra->PutAt(MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    Look(MakeVector(0, 40, -250), MakeVector(0, 0, 0));
    for (int i = 0; i < 3; ++i) {
        scene_->Process(0.05f);
        Frame();
    }
    EXPECT_TRUE(lyra->OnScreen) << "drawn through";
    EXPECT_EQ(lyra->EnvMap, nullptr);
    EXPECT_EQ(lyra->ShadowMapDraws, 0);
}

}  // namespace
}  // namespace battledraw
