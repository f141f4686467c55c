// Crafts and ships: boosters made from markers, thrust decay and the engine
// trail, motion measurement around a pause, relighting of main boosters,
// and lamps that go dark while their body is not drawn.
#include <cmath>

#include "craftfixture.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/sefx.h"
#include "engine/scene/picking.h"

namespace {

using namespace crafttest;

class CraftTest : public CraftFixture {
protected:
    // A craft whose one "boosters" marker holds the points given.
    SCraft* CraftWithBoosters(const std::vector<Vector3>& points) {
        const std::string name = "craft" + std::to_string(++meshes_);
        DMesh* mesh = MarkerMesh(name.c_str(), {{"boosters", uint32_t(points.size())}});
        EXPECT_NE(mesh, nullptr);
        if (!mesh) return nullptr;
        DMeshMarker* m = mesh->Parts->Markers;
        for (size_t i = 0; i < points.size(); ++i) m->Points[i] = points[i];
        auto* c = new SCraft();
        EXPECT_TRUE(c->Init(scene_.get(), mesh, true, true, ENT_CRAFT));
        mesh->Release();
        c->Local = TranslationMatrix(0, 0, 50);
        c->PrepareTree();
        return c;
    }
    int meshes_ = 0;
};

TEST_F(CraftTest, BoosterMarkerPointsPairUp) {
    ASSERT_TRUE(MakeFxScene(false));
    struct Case {
        uint32_t points;
        int boosters;
    } cases[] = {{5, 2}, {4, 2}, {2, 1}, {1, 0}, {0, 0}};
    for (const Case& k : cases) {
        std::vector<Vector3> p;
        for (uint32_t i = 0; i < k.points; ++i) p.push_back(MakeVector(0, 0, float(i % 2 ? -1 : 1)));
        SCraft* c = CraftWithBoosters(p);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->Boosters.Count, k.boosters) << k.points << " points";
        int children = 0;
        for (SEntity* e = c->Children.First; e; e = e->NextSibling) children += e->Type == ENT_BOOSTER;
        EXPECT_EQ(children, k.boosters);
        if (k.boosters) {
            // First point minus second, normalised: +z, a main booster.
            EXPECT_NEAR(c->Boosters.First->Direction.z, 1.0f, 1e-6f);
            EXPECT_TRUE(c->Boosters.First->Main);
        }
        delete c;
    }
}

TEST_F(CraftTest, ThrustDecaysOverThreeSecondsAndTheTrailGoesAtZero) {
    ASSERT_TRUE(MakeFxScene(false));
    SCraft* c = CraftWithBoosters({MakeVector(0, 0, 1), MakeVector(0, 0, 0)});
    ASSERT_NE(c, nullptr);
    EffectDef trail = Blank();
    trail.Flare.Type = 1;
    c->TrailDef = &trail;
    c->EnginesForcedOn = 1;
    Step(0.1f, 2);
    EXPECT_FLOAT_EQ(c->ThrustLevel, 1.0f);
    ASSERT_NE(c->Trail, nullptr);
    c->EnginesForcedOn = 0;  // no motion: the booster asks for nothing
    Step(0.1f);  // the craft still takes the request of the boosters' last update
    EXPECT_FLOAT_EQ(c->ThrustLevel, 1.0f);
    Step(0.1f, 32);
    EXPECT_NEAR(c->ThrustLevel, 1.0f - 0.3f * 3.2f, 1e-3f);
    EXPECT_NE(c->Trail, nullptr);
    Step(0.1f, 2);
    EXPECT_LE(c->ThrustLevel, 0.0f);
    EXPECT_EQ(c->Trail, nullptr);
    delete c;
}

TEST_F(CraftTest, AfterAPauseTwoFramesMeasureVelocityOnly) {
    ASSERT_TRUE(MakeFxScene(false));
    SCraft* c = CraftWithBoosters({});
    ASSERT_NE(c, nullptr);
    c->MeasureMotion = 1;
    float x = 0, v = 0;
    auto frame = [&](float dt) {
        v += 10.0f * dt;  // constant acceleration of 10 along x
        x += v * dt;
        c->Local = TranslationMatrix(x, 0, 50);
        Step(dt);
    };
    for (int i = 0; i < 5; ++i) frame(0.1f);
    EXPECT_NEAR(c->Acceleration.x, 10.0f, 0.5f);
    const Vector3 before = c->Acceleration;
    Step(0.0f);  // pause
    EXPECT_EQ(c->AccelWarmUp, 2);
    c->Acceleration = MakeVector(-7, -7, -7);  // any new measure would overwrite it
    for (int i = 0; i < 2; ++i) {
        frame(0.1f);
        EXPECT_NEAR(c->Velocity.x, v, 1.5f) << "frame " << i;
        EXPECT_EQ(c->Acceleration.x, -7.0f) << "frame " << i;
    }
    frame(0.1f);
    EXPECT_NEAR(c->Acceleration.x, before.x, 0.5f);
    delete c;
}

TEST_F(CraftTest, MainBoosterThatWentDarkWaitsOneSecond) {
    ASSERT_TRUE(MakeFxScene(false));
    SCraft* c = CraftWithBoosters({MakeVector(0, 0, 1), MakeVector(0, 0, 0)});
    ASSERT_NE(c, nullptr);
    EffectDef flame = Blank();
    flame.Flare.Type = 1;
    c->FlameDef = &flame;
    SBooster* b = c->Boosters.First;
    ASSERT_TRUE(b->Main);
    // Motion is not measured: the velocity is the owner's, thrust v / (inertia x 10).
    c->Velocity = MakeVector(0, 0, 10000);
    Step(0.1f);
    ASSERT_NE(b->Flame, nullptr);
    c->Velocity = MakeVector(0, 0, 0);
    Step(0.1f);
    EXPECT_EQ(b->Flame, nullptr);
    c->Velocity = MakeVector(0, 0, 10000);
    float dark = 0;
    for (int i = 0; i < 30 && !b->Flame; ++i) {
        Step(0.05f);
        if (!b->Flame) dark += 0.05f;
    }
    EXPECT_NEAR(dark, 1.0f, 0.051f);
    EXPECT_NE(b->Flame, nullptr);
    delete c;
}

TEST_F(CraftTest, LampsOfABodyNotDrawnAreOffWhileTheirPhaseRuns) {
    ASSERT_TRUE(MakeFxScene(true));
    DMesh* mesh = MarkerMesh("lamps", {{"blink1", 2}});
    ASSERT_NE(mesh, nullptr);
    auto* body = new SBody();
    ASSERT_TRUE(body->Init(scene_.get(), nullptr, mesh, true, ENT_MESH));
    mesh->Release();
    ASSERT_EQ(body->Lamps.Count, 1);
    SLamp* lamp = body->Lamps.First;
    ASSERT_EQ(lamp->FlareCount, 2);
    // Marker parameters: lit time 4 s, dark time 5 s; flares of size 3 x 10000.
    EXPECT_FLOAT_EQ(lamp->LitTime, 4.0f);
    EXPECT_FLOAT_EQ(lamp->DarkTime, 5.0f);
    EXPECT_FLOAT_EQ(lamp->Flares[0]->Size, 30000.0f);
    body->Local = TranslationMatrix(0, 0, 20);
    body->PrepareTree();
    lamp->Phase = 6.0f;  // lit part of the cycle
    Step(0.5f);
    Draw();
    EXPECT_TRUE(lamp->Flares[0]->Visible);
    EXPECT_TRUE(lamp->Flares[1]->Visible);
    // Behind the camera the body is culled: the lamp goes off, its phase runs on.
    body->Local = TranslationMatrix(0, 0, -20);
    const float phase = lamp->Phase;
    Step(0.5f);
    Draw();
    EXPECT_FALSE(body->Renderable);
    EXPECT_FALSE(lamp->Flares[0]->Visible);
    EXPECT_FALSE(lamp->Flares[1]->Visible);
    EXPECT_NEAR(lamp->Phase, phase + 0.5f, 1e-5f);
    delete body;
}

TEST_F(CraftTest, ShipHitVolumeIsTheEllipsoidInItsBox) {
    ASSERT_TRUE(MakeFxScene(false));
    DMesh* mesh = CubeMesh("hull", 2.0f);
    ASSERT_NE(mesh, nullptr);
    auto* ship = new SShip();
    ASSERT_TRUE(ship->InitWithMesh(scene_.get(), mesh, true, true));
    mesh->Release();
    ship->Local = TranslationMatrix(100, 0, 0);
    ship->PrepareTree();
    Step(0.1f);
    ASSERT_NE(ship->Intersector, nullptr);
    EXPECT_TRUE(ship->Intersector->Contains(MakeVector(100, 0, 0)));
    EXPECT_TRUE(ship->Intersector->Contains(MakeVector(100.9f, 0, 0)));
    EXPECT_FALSE(ship->Intersector->Contains(MakeVector(100.8f, 0.8f, 0.8f)));
    EXPECT_FALSE(ship->Intersector->Contains(MakeVector(0, 0, 0)));
    delete ship;
}

}  // namespace

namespace {

using namespace crafttest;

class CraftDeathTest : public CraftFixture {};

TEST_F(CraftDeathTest, LampsOfASceneWithoutFlaresStayDark) {
    // A movie layer made without flares takes ship models: their lamps are
    // there but shine no flare.
    ASSERT_TRUE(MakeScene(false));  // a scene without a flare set
    DMesh* mesh = MarkerMesh("lamp", {{"blink", 1}});
    ASSERT_NE(mesh, nullptr);
    auto* lit = new SBody();
    ASSERT_TRUE(lit->Init(scene_.get(), nullptr, mesh, true, ENT_MESH));
    ASSERT_EQ(lit->Lamps.Count, 1);
    EXPECT_EQ(lit->Lamps.First->FlareCount, 0);
    lit->Update(0.5f);
    delete lit;
    // Without lamps the same body makes none.
    auto* body = new SBody();
    EXPECT_TRUE(body->Init(scene_.get(), nullptr, mesh, false, ENT_MESH));
    EXPECT_EQ(body->Lamps.Count, 0);
    delete body;
    mesh->Release();
}

}  // namespace
