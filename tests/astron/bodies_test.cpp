// Celestial bodies: sun light and its occluders (state and pixels), planet
// meshes and texture layers, rings, dim suns and marker removal.
#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "systemfixture.h"

namespace astrontest {
namespace {

class BodiesTest : public SystemFixture {};

TEST_F(BodiesTest, OccludersMustBeLargeEnoughAndStandBetween) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sunA = Add(system_, "A", kSun, 696000, {0, 0, 0});
    UCelestial* sunB = Add(system_, "B", kSun, 696000, {0, 0, 2});
    // A planet at 1 AU along x, its moon just behind it as seen from A, and a
    // second planet whose ring lies behind the first planet.
    UCelestial* planet = Add(sunA, "Earth", kPlanet, 6378, {1, 0, 0});
    UCelestial* moon = Add(planet, "Moon", kMoon, 1737, {1.0002f, 0, 0});
    UCelestial* ringed = Add(sunA, "Ringed", kPlanet, 60000, {1.001f, 0, 0});
    std::snprintf(ringed->Ring, sizeof ringed->Ring, "planets\\ring");
    ringed->RingInner = 70000, ringed->RingOuter = 140000;
    ASSERT_TRUE(MakeView());
    view_->Update(0);
    ASun* a = Body(sunA)->Sun;
    ASun* b = Body(sunB)->Sun;
    ASSERT_TRUE(a && b);
    struct Case {
        const char* what;
        ULocation* lit;
        float minRadius;
        bool byA, byB;
    } cases[] = {
        {"moon behind its planet: only the other sun", moon, 1.5f * 1737 * kKmToAU, true, false},
        {"planet in front of a smaller moon: never darkened", planet, 1.5f * 6378 * kKmToAU, false, false},
        {"ring behind another planet: any planet shadows it", ringed, 0, true, false},
    };
    for (const Case& c : cases) {
        view_->UpdateSunLight(c.minRadius, Body(c.lit)->WorldPos);
        EXPECT_EQ(a->Occluded != 0, c.byA) << c.what;
        EXPECT_EQ(b->Occluded != 0, c.byB) << c.what;
        EXPECT_EQ(a->Diffuse[0] == 0, c.byA) << c.what;
        EXPECT_GT(b->Diffuse[0] + b->Diffuse[1] + b->Diffuse[2], 0) << c.what;
    }
    // A moon too small to count shadows nothing, however it stands.
    view_->UpdateSunLight(1.5f * 60000 * kKmToAU, Body(ringed)->WorldPos);
    EXPECT_FALSE(a->Occluded);
}

// A battle on a planet's surface flashes while a battle scene updates the
// view: a flare effect of the battle, drawn in its backdrop flare set, at
// a random point of the surface, then again after 0.2 to 1 second; nothing
// without a battle or once the battle on the surface is over.
TEST_F(BodiesTest, ASurfaceBattleFlashesAtRandomPointsOfTheSurface) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    ASSERT_TRUE(MakeView());
    APlanet* p = Body(earth)->Planet;
    ASSERT_NE(p, nullptr);
    p->Visible = 1;
    DEfxBase db;
    db.ApplyEffectDefaults();
    DFlareSet backdrop;  // outlives the battle's effects
    backdrop.Init(ds_.get());
    SScene battle;
    ASSERT_TRUE(battle.Init(&db, ds_.get(), true));
    auto flashes = [&] {
        std::vector<SEfx*> out;
        for (SEntity* e = battle.Entities.First; e; e = e->NextInScene)
            if (e->Type == ENT_EFX) out.push_back(static_cast<SEfx*>(e));
        return out;
    };
    p->SurfaceBattle = 1;
    view_->Update(0.1f);
    EXPECT_TRUE(flashes().empty()) << "no battle updates the view";
    view_->BattleScene = &battle;
    view_->BattleBackdrop = &backdrop;
    Rand15Seed(3);
    const uint32_t battleDraws = Rand15();
    Rand15Seed(3);
    view_->Update(0.01f);
    ASSERT_EQ(flashes().size(), 1u);
    EXPECT_EQ(Rand15(), battleDraws) << "the flashes draw nothing from the battle's numbers";
    EXPECT_GE(p->SurfaceCountdown, 0.2f);
    EXPECT_LE(p->SurfaceCountdown, 1.0f);
    SEfx* f = flashes()[0];
    EXPECT_EQ(f->FlareSet, &backdrop);
    ASSERT_NE(f->Flare, nullptr);
    EXPECT_FLOAT_EQ(f->Magnitude, 0.1f);
    const EfxFlarePart& d = f->Desc.Flare;
    EXPECT_EQ(d.Type, 11);
    EXPECT_EQ(d.NoZTest, 1);
    EXPECT_GE(d.Size, 0.5f);
    EXPECT_LE(d.Size, 1.0f);
    EXPECT_FLOAT_EQ(d.Attack, 0.5f * d.Size);
    EXPECT_FLOAT_EQ(d.Decay, 5 * d.Size);
    for (float c : d.Color) EXPECT_EQ(c, 1.0f);
    // Orange moved towards white: green and blue rise together.
    EXPECT_EQ(d.ColorB[0], 1.0f);
    EXPECT_GE(d.ColorB[1], 0.5f);
    EXPECT_NEAR(d.ColorB[2], 2 * (d.ColorB[1] - 0.5f), 1e-5f);
    EXPECT_EQ(f->Desc.Id, 0) << "a descriptor of its own";
    EXPECT_EQ(f->Desc.Sound.Index[0], 0);
    const float r = VectorLength(VectorSub(f->Position(), p->WorldPos));
    EXPECT_NEAR(r, p->Radius * view_->Scale, 1e-3f * p->Radius) << "on the surface";
    // The next flash after the countdown, elsewhere.
    const Vector3 first = f->Position();
    view_->Update(p->SurfaceCountdown + 0.001f);
    ASSERT_EQ(flashes().size(), 2u);
    EXPECT_GT(VectorLength(VectorSub(flashes()[1]->Position(), first)), 0.0f);
    // The battle on the surface is over.
    p->SurfaceBattle = 0;
    view_->Update(2.0f);
    EXPECT_EQ(flashes().size(), 2u);
    view_->BattleScene = nullptr;
    view_->BattleBackdrop = nullptr;
}

TEST_F(BodiesTest, MoonBehindItsPlanetIsDarkOnScreen) {
    if (!MakeWorld(true)) GTEST_SKIP() << "no GL";
    // Large bodies so that the scene's depth range holds them at scale 1.
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, -30});
    sun->Size = 100;
    UCelestial* planet = Add(sun, "Planet", kPlanet, 3000000, {0, 0, 0});
    UCelestial* moon = Add(planet, "Moon", kMoon, 1500000, {0, 0, 0.1f});
    ASSERT_TRUE(MakeView());
    auto draw = [&](float moonX) {
        moon->SetPosition(moonX, 0, 0.1f);
        view_->Focused = Body(moon);  // the camera may come as close as the moon allows
        view_->PreviousFocus = view_->PendingFocus = nullptr;
        // Seen from the side, the sun a right angle away (out of the picture).
        view_->Rig.Place(0, MakeVector(moonX + 0.15f, 0, 0.1f), MakeVector(moonX, 0, 0.1f));
        view_->Update(0);
        Body(planet)->Planet->Visible = 1;
        return CentreBrightness();
    };
    const int behind = draw(0);     // the planet stands between the sun and the moon
    const int beside = draw(0.3f);  // nothing in the way
    EXPECT_GT(beside, 3 * behind + 100) << beside << " " << behind;
}

TEST_F(BodiesTest, PlanetLayersFollowTheData) {
    ASSERT_TRUE(MakeWorld(false));
    PutTex("planets/earth", SolidTex(0xFF2040FFu));
    PutTex("planets/earth__night", SolidTex(0xFFFFFF80u));
    CubeMesh("station_rock");
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    struct Case {
        const char* mesh;
        bool noNight;
        bool ownMesh;
        const char* night;
    } cases[] = {{"planets\\earth", false, false, "planets\\earth__night"},
                 {"planets\\earth", true, false, ""},
                 {"station_rock", false, true, ""}};
    int n = 0;
    for (const Case& c : cases) {
        UCelestial* p = Add(sun, ("P" + std::to_string(n)).c_str(), kPlanet, 6000, {1, 0, float(n)});
        ++n;
        std::snprintf(p->Mesh, sizeof p->Mesh, "%s", c.mesh);
        p->NoNightSide = c.noNight;
    }
    ASSERT_TRUE(MakeView());
    n = 0;
    for (UEntity* e = sun->children->first; e; e = e->next, ++n) {
        const Case& c = cases[n];
        APlanet* p = Body(static_cast<ULocation*>(e))->Planet;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->OwnMesh != 0, c.ownMesh) << n;
        EXPECT_EQ(p->NightName, c.night) << n;
        EXPECT_TRUE(p->BumpName.empty()) << n;  // no bump file: no layer, no error
        // Textures come only with drawing and go when the planet hides.
        p->Renderable = 1;
        p->SetTexturesLoaded(!p->OwnMesh);
        EXPECT_EQ(p->DayTexture != nullptr, !c.ownMesh) << n;
        EXPECT_EQ(p->NightTexture != nullptr, *c.night != 0) << n;
        p->Render();
        EXPECT_EQ(p->LastRenderPath, c.ownMesh ? 1 : 2) << n;
        Body(static_cast<ULocation*>(e))->SetVisible(false);
        EXPECT_EQ(p->DayTexture, nullptr) << n;
        EXPECT_EQ(p->NightTexture, nullptr) << n;
    }
}

// One white planet of 0.02 AU at the origin, its sun far along -z, seen from
// the side (eye on +x), so that its lit half and its dark half both show.
class SidePlanetTest : public SystemFixture {
protected:
    // A new system and view; `set` fills in the planet before the view
    // reads it. The view is updated and drawn once.
    APlanet* DrawPlanet(const char* mesh, const std::function<void(UCelestial*)>& set) {
        view_.reset();
        delete system_;
        system_ = new USystem();
        system_->Init();
        UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, -30});
        sun->Size = 100;
        UCelestial* planet = Add(sun, "Planet", kPlanet, 3000000, {0, 0, 0});
        std::snprintf(planet->Mesh, sizeof planet->Mesh, "%s", mesh);
        const float white[4] = {1, 1, 1, 1};
        std::memcpy(planet->SurfColor, white, sizeof white);
        set(planet);
        EXPECT_TRUE(MakeView());
        if (!view_ || !Body(planet)) return nullptr;
        view_->Focused = Body(planet);
        view_->PreviousFocus = view_->PendingFocus = nullptr;
        view_->Rig.Place(0, MakeVector(0.06f, 0, 0), MakeVector(0, 0, 0));
        view_->Update(0);
        CentreBrightness();
        pixels_ = Pixels();
        return Body(planet)->Planet;
    }
    // The drawn pixel (0xAARRGGBB) at a world point.
    uint32_t PixelAt(const Vector3& p) {
        const Matrix4 vp = MultiplyMatrix(view_->View, view_->Projection);
        Vector3 s;
        ds_->ProjectPoint(p, &s, &vp, nullptr);
        const int x = int(s.x), y = int(s.y);
        EXPECT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << x << " " << y;
        return pixels_[size_t(std::clamp(y, 0, kH - 1) * kW + std::clamp(x, 0, kW - 1))];
    }
    static int Red(uint32_t p) { return int((p >> 16) & 255); }
    static int Blue(uint32_t p) { return int(p & 255); }
    std::vector<uint32_t> pixels_;
};

TEST_F(SidePlanetTest, NightTextureShowsOnlyWhereTheSunDoesNotReach) {
    if (!MakeWorld(true)) GTEST_SKIP() << "no GL";
    PutTex("planets/blue", SolidTex(0xFF0000FFu));
    PutTex("planets/blue__night", SolidTex(0xFFFF0000u));
    PutTex("planets/plain", SolidTex(0xFF0000FFu));  // no night (nor bump) file
    // With a flat normal map the bump path draws day and night in one pass.
    PutTex("planets/bumpy", SolidTex(0xFF0000FFu));
    PutTex("planets/bumpy__bump", SolidTex(0xFF8080FFu));
    PutTex("planets/bumpy__night", SolidTex(0xFFFF0000u));
    struct Case {
        const char* what;
        const char* mesh;
        bool noNight;
        uint32_t passes;
    } cases[] = {{"night texture", "planets\\blue", false, PLANET_PASS_DAY | PLANET_PASS_NIGHT},
                 {"NoNightSide", "planets\\blue", true, PLANET_PASS_DAY},
                 {"no night file", "planets\\plain", false, PLANET_PASS_DAY},
                 {"bump path", "planets\\bumpy", false, PLANET_PASS_BUMP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APlanet* p = DrawPlanet(c.mesh, [&](UCelestial* u) { u->NoNightSide = c.noNight; });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->LastRenderPath, 2);
        EXPECT_EQ(p->LastPasses, c.passes);
        // Both points face the camera; the sun lights the half toward -z.
        const uint32_t lit = PixelAt(MakeVector(0.016f, 0, -0.009f)), dark = PixelAt(MakeVector(0.016f, 0, 0.009f));
        // The day side is the day texture and never the night texture.
        EXPECT_GT(Blue(lit), 60) << std::hex << lit;
        EXPECT_LT(Red(lit), 30) << std::hex << lit;
        // The dark side shows the night texture when there is one, else
        // stays black.
        EXPECT_LT(Blue(dark), 30) << std::hex << dark;
        if (c.passes != PLANET_PASS_DAY)
            EXPECT_GT(Red(dark), 150) << std::hex << dark;
        else
            EXPECT_LT(Red(dark), 30) << std::hex << dark;
    }
}

// An 8 x 8 A8R8G8B8 texture: white in the middle 4 x 4 texels, black
// around them (a specular highlight).
std::string SpotTex() {
    textest::Chain c = textest::MakeChain(4, 8, 8, 1, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = (x >= 2 && x < 6 && y >= 2 && y < 6) ? 255 : 0;
            uint8_t* t = &c.levels[0].data[size_t(4 * (y * 8 + x))];
            t[0] = t[1] = t[2] = v, t[3] = 255;
        }
    return textest::BuildTex(8, 8, {c});
}

TEST_F(SidePlanetTest, SpecularHighlightSitsBetweenEyeAndSun) {
    if (!MakeWorld(true)) GTEST_SKIP() << "no GL";
    PutTex("fx/specular", SpotTex());
    PutTex("planets/sea", SolidTex(0x000000FFu));  // blue, all of it sea (alpha 0)
    struct Case {
        const char* what;
        float specular[4];
        bool highlight;
    } cases[] = {{"specular surface", {1, 1, 1, 1}, true}, {"no specular", {0, 0, 0, 1}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        APlanet* p = DrawPlanet("planets\\sea", [&](UCelestial* u) {
            std::memcpy(u->SurfSpecular, c.specular, sizeof c.specular);
        });
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((p->LastPasses & PLANET_PASS_SPECULAR) != 0, c.highlight);
        auto red = [&](Vector3 dir) { return Red(PixelAt(VectorScale(NormalizedVector(dir), 0.0199f))); };
        // Eye along +x, sun along -z: the half vector is between them; a
        // point a right angle from it lies on the highlight's dark rim.
        const int onHalf = red(MakeVector(1, 0, -1)), away = red(MakeVector(1, 0, 1));
        EXPECT_LT(away, 30);
        if (c.highlight)
            EXPECT_GT(onHalf, 150);
        else
            EXPECT_LT(onHalf, 30);
    }
}

TEST_F(BodiesTest, LightTextureMatrixPutsTheHighlightAtTheHalfVector) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* planet = Add(sun, "Planet", kPlanet, 6378, {1, 0, 0});
    planet->Rotation = RotationYMatrix(0.7f);  // the planet's own turn counts
    ASSERT_TRUE(MakeView());
    APlanet* p = Body(planet)->Planet;
    struct Case {
        Vector3 eye, sunAt;
    } cases[] = {{{1, 0, 0.01f}, {0, 0, 0}}, {{1.01f, 0.01f, 0}, {0, 0, 0}}, {{1, 0.005f, -0.01f}, {3, 1, 0}}};
    for (const Case& c : cases) {
        view_->Focused = Body(planet);
        view_->PreviousFocus = view_->PendingFocus = nullptr;
        view_->Rig.Place(0, c.eye, Body(planet)->WorldPos);
        view_->Update(0);
        const Matrix4& inv = p->GetWorldInverse();
        const Vector3 e = NormalizedVector(TransformCoord(view_->CamPos, inv));
        const Vector3 l = NormalizedVector(TransformCoord(c.sunAt, inv));
        const Vector3 h = NormalizedVector(VectorAdd(e, l));
        const Matrix4 m = p->LightTextureMatrix(c.sunAt);
        // Points of the unit sphere land on the texture's disc: the half
        // vector at its centre, the rest at 0.5 x the sine of their angle
        // to it.
        for (const Vector3& q : {h, VectorScale(h, -1), e, l, NormalizedVector(MakeVector(1, 2, 3))}) {
            const Vector3 t = TransformCoord(q, m);
            const float dot = VectorDot(q, h);
            const float want = 0.5f * std::sqrt(std::max(0.0f, 1 - dot * dot));
            EXPECT_NEAR(std::hypot(t.x - 0.5f, t.y - 0.5f), want, 1e-3f);
        }
        const Vector3 centre = TransformCoord(h, m);
        EXPECT_NEAR(centre.x, 0.5f, 1e-4f);
        EXPECT_NEAR(centre.y, 0.5f, 1e-4f);
    }
}

TEST_F(BodiesTest, RingColourAlphaStopsBelowOne) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* p = Add(sun, "Saturn", kPlanet, 60000, {9, 0, 0});
    std::snprintf(p->Ring, sizeof p->Ring, "planets\\ring");
    p->RingInner = 70000, p->RingOuter = 140000;
    const float colour[4] = {0.8f, 0.7f, 0.6f, 1.0f};
    std::memcpy(p->RingColor, colour, sizeof colour);
    ASSERT_TRUE(MakeView());
    APlanetRing* ring = Body(p)->Planet->Ring;
    ASSERT_NE(ring, nullptr);
    EXPECT_FLOAT_EQ(ring->Material.Diffuse.a, 0.99f);
    EXPECT_FLOAT_EQ(ring->Material.Diffuse.r, 0.8f);
    p->RingColor[3] = 0.5f;
    ring->UpdateColor();
    EXPECT_FLOAT_EQ(ring->Material.Diffuse.a, 0.5f);
    EXPECT_NEAR(Body(p)->GetRadius(), 0.7f * 140000 * kKmToAU, 1e-9);
}

TEST_F(BodiesTest, DimSunHasFlareAndLightOff) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* bright = Add(system_, "Bright", kSun, 696000, {0, 0, 0});
    UCelestial* dim = Add(system_, "Dim", kSun, 696000, {5, 0, 0});
    dim->Size = 0.5e-4f;  // 1.2 x size below 1e-4
    ASSERT_TRUE(MakeView());
    view_->UpdateSunLight(0, MakeVector(1, 0, 0));
    ASun* b = Body(bright)->Sun;
    ASun* d = Body(dim)->Sun;
    EXPECT_TRUE(b->Light->Enabled);
    EXPECT_FALSE(d->Light->Enabled);
    EXPECT_EQ(d->Luminance, 0);
    b->Render();
    d->Render();
    EXPECT_TRUE(b->Flare->Visible);
    EXPECT_FALSE(d->Flare->Visible);
}

// A sun's flare: drawn in screen units, the second glow size as its
// reflection, lens ghosts only in the close-up, and no occlusion test in
// the reflection pass.
TEST_F(BodiesTest, SunFlareTakesItsKindFromTheView) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sol = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    ASSERT_TRUE(MakeView());
    ASun* sun = Body(sol)->Sun;
    ASSERT_NE(sun->Flare, nullptr);
    const struct {
        const char* name;
        bool envPass, closeUp, flareFlag;
        uint32_t flags;
        bool ghosts;
    } cases[] = {
        {"star map", false, false, false, 8 | 4, false},
        {"close-up", false, true, false, 8 | 4 | 16, true},
        {"battle's flare flag", false, false, true, 8, false},
        {"reflection pass", true, false, false, 9, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_->CloseUp = c.closeUp;
        view_->FlareFlag = c.flareFlag;
        view_->EnvPass = c.envPass;
        sun->Render();
        EXPECT_TRUE(sun->Flare->Visible);
        EXPECT_EQ(sun->Flare->Flags, c.flags);
        EXPECT_EQ((sun->Flare->Elements & 0x2000u) != 0, c.ghosts);
        if (!c.envPass) {
            // size 6 a, reflection 0.5 a
            EXPECT_GT(sun->Flare->Size, 0);
            EXPECT_FLOAT_EQ(sun->Flare->Reflection, sun->Flare->Size / 12);
        }
    }
    view_->EnvPass = false;
}

TEST_F(BodiesTest, RemovingTheFocusedMarkerClearsTheFocus) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* p = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    ASSERT_TRUE(MakeView());
    view_->FocusLocation(0.5f, Body(p), true, false, false);
    ASSERT_EQ(view_->Focused, Body(p));
    view_->Picked = view_->Selected = Body(p);
    view_->Location_Remove(Body(p));
    EXPECT_EQ(p->Marker, nullptr);
    EXPECT_EQ(view_->Focused, nullptr);
    EXPECT_EQ(view_->Picked, nullptr);
    EXPECT_EQ(view_->Selected, nullptr);
    EXPECT_EQ(view_->Celestials.size(), 1u);
    // The universe's own removal goes the same way.
    view_->FocusLocation(0.5f, Body(sun), true, false, false);
    delete sun;
    EXPECT_EQ(view_->Focused, nullptr);
    EXPECT_TRUE(view_->Locations.empty());
    EXPECT_EQ(view_->FirstSun, nullptr);
}

}  // namespace
}  // namespace astrontest

namespace astrontest {
namespace {

class FieldsTest : public SystemFixture {};

TEST_F(FieldsTest, AsteroidFieldCloudsTakePuffsByVolumeAndFog) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    struct Case {
        const char* background;
        float fog;
        size_t puffs;
        bool foggy;
    } cases[] = {{"asteroids\\belt", 0, 250, false},  // 500 x 100 x 500 km: v / 100000
                 {"", 0.5f, 25, true},                 // fog alone: v / 1000000
                 {"asteroids\\belt", 0.5f, 275, true},
                 {"", 0, 0, false}};
    int n = 0;
    for (const Case& c : cases) {
        auto* field = Add<UAsteroidField>(sun, ("Field" + std::to_string(n)).c_str(), 0, 1000, {1, 0, float(n)});
        ++n;
        std::snprintf(field->Background, sizeof field->Background, "%s", c.background);
        field->FogDensity = c.fog;
    }
    ASSERT_TRUE(MakeView());
    n = 0;
    for (UEntity* e = sun->children->first; e; e = e->next, ++n) {
        const Case& c = cases[n];
        ALocation* m = ASystem::MarkerOf(static_cast<ULocation*>(e));
        ASSERT_NE(m, nullptr);
        ASSERT_NE(m->Cloud, nullptr) << n;
        EXPECT_EQ(m->Cloud->Puffs.size(), c.puffs) << n;
        const bool listed =
            std::find(view_->FogLocations.begin(), view_->FogLocations.end(), m) != view_->FogLocations.end();
        EXPECT_EQ(listed, c.foggy) << n;
        if (c.puffs) EXPECT_NEAR(m->GetRadius(), 0.3f * VectorLength(MakeVector(500, 100, 500)) * kKmToAU, 1e-9) << n;
    }
}

}  // namespace
}  // namespace astrontest

namespace astrontest {
namespace {

class AtmosphereTest : public SystemFixture {};

TEST_F(AtmosphereTest, GlowOnlyWithAnAtmosphereAndFromOutside) {
    ASSERT_TRUE(MakeWorld(false));
    UCelestial* sun = Add(system_, "Sun", kSun, 696000, {0, 0, 0});
    UCelestial* earth = Add(sun, "Earth", kPlanet, 6378, {1, 0, 0});
    ASSERT_TRUE(MakeView());
    view_->Update(0);
    APlanet* p = Body(earth)->Planet;
    const float r = 6378 * kKmToAU;
    struct Case {
        float atmos[4];
        float cameraRadii;  // camera distance in planet radii
        int draws;
    } cases[] = {{{0, 0, 0, 1}, 5, 0},         // no atmosphere
                 {{0.5f, 0.7f, 1, 1}, 5, 1},   // seen from outside
                 {{0.5f, 0.7f, 1, 1}, 1.05f, 0}};  // inside the glow's reach
    for (const Case& c : cases) {
        std::memcpy(earth->AtmosColor, c.atmos, sizeof c.atmos);
        view_->CamPos = VectorAdd(p->WorldPos, MakeVector(0, 0, -c.cameraRadii * r));
        p->Renderable = 1;
        view_->AtmosphereDraws = 0;
        p->RenderAtmosphere();
        EXPECT_EQ(view_->AtmosphereDraws, c.draws) << c.cameraRadii;
        // The light tint returns to white after the glow's light update.
        EXPECT_EQ(view_->LightTint[0], 1);
        EXPECT_EQ(view_->LightTint[2], 1);
    }
}

}  // namespace
}  // namespace astrontest
