// The battle location's star: the heat and pull at a point (the documented
// fall with the square of the distance), which sun lights a location and
// how brightly, the scene taking it over when it is built, and the sparks a
// ship's boosters strike near the camera.
#include <cmath>
#include <limits>

#include "basic/maths/orbit.h"
#include "basic/render/dutils.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "scenefixture.h"
#include "universe/usystem.h"

namespace scenetest {
namespace {

class Star : public SceneFixture {
protected:
    // A sun of the radius (km) under the universe, at the origin.
    UCelestial* Sun(float radiusKm, float size, float colour = 0.75f) {
        auto* sun = new UCelestial;
        sun->Init();
        sun->SetName("Sun");
        sun->Type = 1;
        sun->Radius = radiusKm;
        sun->Size = size;
        sun->Color = colour;
        sun->SetParent(universe_.get(), 0);
        sun->SetPosition(0, 0, 0);
        return sun;
    }
    // A location under the parent, offset (AU) from it.
    ULocation* Place(UEntity* parent, const Vector3& offset, const char* name = "Place") {
        auto* l = new ULocation;
        l->Init();
        l->SetName(name);
        l->SetParent(parent, 0);
        l->SetPosition(offset.x, offset.y, offset.z);
        return l;
    }
};

// Heat 1 inside the star, (R / d)^2 out to ten radii, none beyond; the pull
// is 250 times the heat, towards the centre.
TEST_F(Star, HeatAndPullFallWithTheSquareOfTheDistance) {
    TLocationStar star;
    star.Intensity = 1;
    star.Centre = Vector3(0, 0, 50000);
    star.Radius = 10000;
    const struct {
        float d;  // from the centre, towards -z
        float heat;
    } cases[] = {{0, 1}, {5000, 1}, {10000, 1}, {20000, 0.25f}, {40000, 0.0625f}, {99999, 0.0100002f}, {100000, 0},
                 {300000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.d);
        Vector3 pull(1, 1, 1);
        EXPECT_NEAR(StarInfluenceAt(star, Vector3(0, 0, 50000 - c.d), &pull), c.heat, 1e-6f);
        EXPECT_NEAR(pull.x, 0, 1e-6f);
        EXPECT_NEAR(pull.z, c.d > 0 ? 250 * c.heat : 0, 1e-3f) << "inwards, 250 units a second at the surface";
    }
    // No star, or an intensity that is not a number: nothing at all.
    for (float intensity : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()}) {
        star.Intensity = intensity;
        Vector3 pull(1, 1, 1);
        EXPECT_EQ(StarInfluenceAt(star, Vector3(0, 0, 45000), &pull), 0);
        EXPECT_EQ(pull.z, 0);
    }
}

// The location's star is the nearest sun at or above it: its place seen
// from the location in metres, its radius, its brightness there as the
// system view gives it (Size x 1.2 / max(sqrt(AU), 1)) and its heat colour.
TEST_F(Star, TheNearestSunAboveTheLocation) {
    UCelestial* sun = Sun(15, 0.5f, 0.6f);
    const float near = 60.0f / KM_PER_AU;  // 60 km
    ULocation* close = Place(sun, Vector3(near, 0, 0), "Close");
    TLocationStar star = FindLocationStar(close);
    ASSERT_TRUE(star.Present());
    EXPECT_NEAR(star.Centre.x, -60000, 5);
    EXPECT_FLOAT_EQ(star.Radius, 15000);
    EXPECT_FLOAT_EQ(star.Intensity, 0.6f);
    const DColor c = HeatToColor(0.6f);
    EXPECT_FLOAT_EQ(star.Colour.x, c.r);
    EXPECT_FLOAT_EQ(star.Colour.y, c.g);
    EXPECT_FLOAT_EQ(star.Colour.z, c.b);
    // Four AU out, under a planet: the same sun at half the brightness.
    ULocation* planet = Place(sun, Vector3(0, 0, 3.5f), "Planet");
    star = FindLocationStar(Place(planet, Vector3(0, 0, 0.5f), "Moon"));
    ASSERT_TRUE(star.Present());
    EXPECT_FLOAT_EQ(star.Intensity, 0.3f);
    EXPECT_NEAR(star.Centre.z / 1000.0f, -4.0f * KM_PER_AU, 4.0f * KM_PER_AU * 1e-6f);
    // The sun itself stands at its own centre.
    EXPECT_NEAR(VectorLength(FindLocationStar(sun).Centre), 0, 1e-3f);
    // No sun above, a hub, a sun without brightness or with a broken one.
    EXPECT_FALSE(FindLocationStar(location_).Present());
    auto* hub = new UQuarn;
    hub->Init();
    hub->SetParent(sun, 0);
    EXPECT_FALSE(FindLocationStar(Place(hub, Vector3(0, 0, 0), "Gate")).Present());
    sun->Size = 0;
    EXPECT_FALSE(FindLocationStar(close).Present());
    sun->Size = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(FindLocationStar(close).Present());
}

// The scene takes the star of its location when it is built.
TEST_F(Star, TheSceneTakesItsLocationsStar) {
    UCelestial* sun = Sun(10, 0.8f);
    ULocation* place = Place(sun, Vector3(0, 30.0f / KM_PER_AU, 0));
    TScene* s = Build({place});
    EXPECT_TRUE(s->Star.Present());
    EXPECT_NEAR(s->Star.Centre.y, -30000, 5);
    Vector3 pull;
    EXPECT_NEAR(s->GetStarInfluence(Vector3(0, 0, 0), &pull), 1.0f / 9.0f, 1e-5f);
    EXPECT_LT(pull.y, 0);
    scene_.reset();
    EXPECT_FALSE(Build()->Star.Present());
}

// The demo's locations: the campaign's battles at the Tarsis Relay and the
// Sol Gate are lit by their suns, which lie far beyond their reach of ten
// radii, so nothing there is pulled or burned, not even at the battle
// area's edge nearest the sun; at Ember Reach the small star stands just
// out of reach of the battle's centre and burns a ship that strays 34 km
// sunwards.
TEST_F(Star, OnlyTheSmallStarBesideEmberReachPullsAndBurnsInTheDemo) {
    const float area = 70000;  // the battle area's radius
    const struct {
        const char* location;
        bool burns;  // a ship that strays sunwards
    } cases[] = {{"Tarsis Relay", false}, {"Sol Gate", false}, {"Ember Reach", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        auto* place = dynamic_cast<ULocation*>(universe_->FindByName(c.location));
        ASSERT_NE(place, nullptr);
        const TLocationStar star = FindLocationStar(place);
        ASSERT_TRUE(star.Present()) << "a sun lights it";
        EXPECT_EQ(StarInfluenceAt(star, Vector3(0, 0, 0), nullptr), 0) << "the battle's centre";
        const Vector3 sunwards = NormalizedVector(star.Centre);
        if (c.burns) {
            EXPECT_GT(StarInfluenceAt(star, VectorScale(sunwards, 34000), nullptr), 0.01f) << "34 km sunwards";
        } else {
            EXPECT_EQ(StarInfluenceAt(star, VectorScale(sunwards, area), nullptr), 0) << "the area's edge";
        }
    }
}

// Star sparks: effect 21 at the ship while its boosters sound and it is
// within six radii of the camera, tinted by the star, every 0.2 to 0.4 s.
TEST_F(Star, SparksNearTheCameraWhileTheBoostersSound) {
    if (!::EfxBase) {
        ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    }
    ShipAt(2, 1, "Sparky");
    TScene* s = Build();
    TShip* ship = s->Ships.First;
    ASSERT_NE(ship, nullptr);
    ship->Radius = 100;
    SEfx* last = nullptr;
    auto sparks = [&] {
        int n = 0;
        for (SEntity* e = s->SScene::Entities.First; e; e = e->NextInScene)
            if (auto* fx = dynamic_cast<SEfx*>(e); fx && fx->Desc.Id == 21) {
                ++n;
                last = fx;
            }
        return n;
    };
    struct Case {
        const char* name;
        bool star;
        float camera;  // distance of the camera from the ship
        float level;   // CurBoosterSoundLevel
        bool spark;
    };
    const Case cases[] = {
        {"close by, boosters on", true, 550, 1, true},
        {"farther than six radii", true, 650, 1, false},
        {"boosters silent", true, 100, 0, false},
        {"no star", false, 100, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->Star = TLocationStar{};
        if (c.star) {
            s->Star.Intensity = 0.5f;
            s->Star.Colour = Vector3(1, 0.5f, 0.25f);
        }
        s->Camera.Eye = VectorAdd(ship->WorldPos, Vector3(0, 0, -c.camera));
        ship->CurBoosterSoundLevel = c.level;
        ship->SparkTime = 0.01f;
        const int before = sparks();
        ship->UpdateStarSparks(0.02f);
        EXPECT_EQ(sparks(), before + (c.spark ? 1 : 0));
        if (c.spark) {
            EXPECT_GE(ship->SparkTime, 0.2f);
            EXPECT_LT(ship->SparkTime, 0.4f);
            // The star's colour times intensity x 0.4 x the booster level.
            ASSERT_NE(last, nullptr);
            EXPECT_NEAR(last->Colour[0], 1 * 0.5f * 0.4f, 1e-5f);
            EXPECT_NEAR(last->Colour[1], 0.5f * 0.5f * 0.4f, 1e-5f);
            EXPECT_NEAR(last->Colour[2], 0.25f * 0.5f * 0.4f, 1e-5f);
        }
    }
    scene_.reset();
    DestroyEffectsDatabase();
}

}  // namespace
}  // namespace scenetest
