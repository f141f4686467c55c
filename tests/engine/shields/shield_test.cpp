// Shields: the twenty hit slots, shimmer, hits while fading, strong hits,
// the flash, the fortress dome, ripples across the seam and the poles, the
// bubble's shared seam column and pinned poles, and a bubble that cannot be
// made without its texture.
#include <cmath>

#include "engine/crafts/craftfixture.h"
#include "engine/effects/dflares.h"
#include "engine/crafts/scrafts.h"
#include "engine/shields/sshield.h"

namespace {

using namespace crafttest;

class ShieldTest : public CraftFixture {
protected:
    // A ship of a 2-unit cube at (100, 0, 0) with a shield (shown or not).
    SShield* ShipWithShield(bool shown) {
        DMesh* mesh = CubeMesh("hull", 2.0f);
        ship_ = new SShip();
        EXPECT_TRUE(ship_->InitWithMesh(scene_.get(), mesh, false, false));
        mesh->Release();
        ship_->Local = TranslationMatrix(100, 0, 0);
        ship_->EmitterA = MakeVector(0, -1, 0);
        ship_->EmitterB = MakeVector(0, 1, 0);
        auto* s = new SShield();
        EXPECT_TRUE(s->Init(scene_.get(), ship_, 3.14159265f / 3, shown));
        EXPECT_EQ(ship_->Shield, s);
        ship_->PrepareTree();
        Step(0.0f);
        return s;
    }
    void TearDown() override {
        delete ship_;
        CraftFixture::TearDown();
    }
    SShip* ship_ = nullptr;
};

TEST_F(ShieldTest, TwentyFirstHitIsDroppedAndShimmerKeepsBelowTen) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(true);
    for (int i = 0; i < kShieldHits; ++i) ASSERT_NE(s->AddHit(i % 3, 0.0f, nullptr), nullptr) << i;
    EXPECT_EQ(s->AddHit(0, 1.0f, nullptr), nullptr);
    EXPECT_EQ(s->UsedHits, 20);
    EXPECT_EQ(s->StrongHits, 0);

    // Shimmer tops idle patches up to ten, and adds nothing at ten or with
    // all weights 0.
    SShield* t = ShipWithShield(true);
    t->Shimmer();
    EXPECT_EQ(t->UsedHits, 10);
    t->Shimmer();
    EXPECT_EQ(t->UsedHits, 10);
    SShield* u = ShipWithShield(true);
    for (int i = 0; i < 3; ++i) u->Layers[i].Weight = 0;
    u->Shimmer();
    EXPECT_EQ(u->UsedHits, 0);
    // Only layers of weight above 0 are picked.
    u->Layers[2].Weight = 1.0f;
    u->Shimmer();
    for (const ShieldHit& h : u->Hits)
        if (h.Used) EXPECT_EQ(h.Layer, 2);
    delete t;
    delete u;
}

TEST_F(ShieldTest, StrongHitsBrightenAndLastAtMostTwoSeconds) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(true);
    for (int i = 0; i < 4; ++i) s->Layers[0].ColorA[i] = s->Layers[0].ColorB[i] = 0.5f;
    struct Case {
        float strength, duration, colour;
    } cases[] = {{5.0f, 1.0f, 1.0f}, {10.0f, 2.0f, 1.5f}, {12.0f, 2.0f, 1.7f}};
    for (const Case& c : cases) {
        ShieldHit* h = s->AddHit(0, c.strength, nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_FLOAT_EQ(h->Duration, c.duration) << c.strength;
        EXPECT_NEAR(h->Colour[0], c.colour, 1e-5f) << c.strength;  // k = 0.2 s, past white above 1
        EXPECT_NEAR(h->Colour[3], c.colour, 1e-5f) << c.strength;
    }
    EXPECT_EQ(s->StrongHits, 3);
    // A strong hit vanishes as soon as the shield starts to fade.
    s->Shown = 0;
    Step(0.01f);
    EXPECT_EQ(s->StrongHits, 0);
}

TEST_F(ShieldTest, HitsWhileFadingDoNothingAndTheFlashStaysWithinTwo) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(false);
    EXPECT_FLOAT_EQ(s->Fade, 1.0f);
    const Vector3 front = MakeVector(100, 0, 5);
    s->Hit(1.0f, front, 0);
    s->Penetrate(1.0f, front, 0);
    EXPECT_EQ(s->UsedHits, 0);
    // Raised in 0.5 s; a hit then shimmers and bursts up to three patches.
    s->Shown = 1;
    Step(0.3f, 2);
    EXPECT_FLOAT_EQ(s->Fade, 0.0f);
    for (ShieldHit& h : s->Hits) h = ShieldHit{};
    s->UsedHits = s->StrongHits = 0;
    s->Hit(1.0f, front, 1);
    EXPECT_EQ(s->StrongHits, 3);
    EXPECT_EQ(s->UsedHits, 13);
    s->Flash = 5.0f;
    Step(0.1f);
    EXPECT_FLOAT_EQ(s->Flash, 2.0f);  // less the step, then clamped to 2
    Step(0.1f);
    EXPECT_FLOAT_EQ(s->Flash, 1.9f);
    s->Shown = 0;
    Step(0.1f);
    EXPECT_GT(s->Fade, 0.0f);
    EXPECT_EQ(s->Flash, 0.0f);
}

TEST_F(ShieldTest, FortressDomeShrinksOntoTheStationWhileRaised) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(false);
    ASSERT_TRUE(s->InitBubble(-1.0f));
    EXPECT_TRUE(s->Fortress);
    EXPECT_FLOAT_EQ(s->Radius, 2000.0f);
    EXPECT_FLOAT_EQ(s->FadeRate, 0.7f);
    s->Shown = 1;
    Step(1e-4f);
    EXPECT_NEAR(s->Radius, 182000.0f, 200.0f);
    Step(0.25f);
    const float r = s->Radius;
    EXPECT_LT(r, 182000.0f);
    EXPECT_GT(r, 2000.0f);
    Step(0.25f, 8);
    EXPECT_FLOAT_EQ(s->Fade, 0.0f);
    EXPECT_FLOAT_EQ(s->Radius, 2000.0f);
    // The shield's world matrix scales the unit sphere to the radius.
    EXPECT_NEAR(s->World.m[0][0], 2000.0f, 1e-2f);
}

TEST_F(ShieldTest, RipplesWrapAcrossTheSeamAndPoles) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(true);
    ASSERT_TRUE(s->InitBubble(50.0f));
    Step(0.0f);
    ShieldBubble* b = s->Bubble;
    // A hit at longitude 0 on the equator: the columns either side of the
    // seam (1 and 79) swirl in opposite directions.
    b->Ripple(1.0f, MakeVector(100, 0, 50));
    EXPECT_NE(b->Node(20, 1).vv, 0.0f);
    EXPECT_NEAR(b->Node(20, 1).vv, -b->Node(20, 79).vv, 1e-4f);
    EXPECT_NEAR(b->Node(20, 1).vu, b->Node(20, 79).vu, 1e-4f);
    // A hit just short of longitude +pi reaches column 0 (longitude 0 seen
    // from there is 0.01 further on).
    ShieldBubble* c = b;
    for (int k = 0; k < ShieldBubble::kNodes; ++k) c->Nodes[k].vu = c->Nodes[k].vv = 0;
    c->Ripple(1.0f, MakeVector(100 + 50 * std::sin(3.13f), 0, 50 * std::cos(3.13f)));
    EXPECT_NE(c->Node(20, 39).vv, 0.0f);  // either side of longitude pi
    EXPECT_NE(c->Node(20, 41).vv, 0.0f);
    EXPECT_EQ(c->Node(20, 0).vv, 0.0f);  // 3.13 away: outside the swirl
    for (int k = 0; k < ShieldBubble::kNodes; ++k) c->Nodes[k].vu = c->Nodes[k].vv = 0;
    c->Ripple(1.0f, MakeVector(100 + 50 * std::sin(-3.13f), 0, 50 * std::cos(-3.13f)));
    EXPECT_NE(c->Node(20, 39).vv, 0.0f);
    EXPECT_NE(c->Node(20, 41).vv, 0.0f);
    // A hit at the upper pole swirls the top rings all around.
    for (int k = 0; k < ShieldBubble::kNodes; ++k) c->Nodes[k].vu = c->Nodes[k].vv = 0;
    c->Ripple(1.0f, MakeVector(100, 50, 0));
    EXPECT_NE(c->Node(39, 0).vu, 0.0f);
    for (int k = 0; k < ShieldBubble::kNodes; ++k) {
        EXPECT_TRUE(std::isfinite(c->Nodes[k].vu));
        EXPECT_TRUE(std::isfinite(c->Nodes[k].vv));
    }
}

TEST_F(ShieldTest, BubbleSeamColumnSharesColumnZeroAndPolesPinToEmitters) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(true);
    ASSERT_TRUE(s->InitBubble(50.0f));
    s->Bubble->Ripple(2.0f, MakeVector(100, 10, 50));
    Step(0.05f, 3);
    const FxLitVertex* v = s->Bubble->Written;
    const int row = ShieldBubble::kColumns + 1;
    for (int i = 0; i <= ShieldBubble::kRings; ++i) {
        const FxLitVertex& a = v[i * row];
        const FxLitVertex& z = v[i * row + ShieldBubble::kColumns];
        EXPECT_EQ(a.x, z.x);
        EXPECT_EQ(a.y, z.y);
        EXPECT_EQ(a.z, z.z);
        EXPECT_NEAR(z.u - a.u, 2.0f, 1e-4f) << "ring " << i;  // same displacement, 80 cells on
        EXPECT_NEAR(z.v, a.v, 1e-5f);
    }
    // Rings 0 and 40 are the emitter points in shield space: (0, -1, 0) and
    // (0, 1, 0) of the ship over radius 50.
    for (int j = 0; j <= ShieldBubble::kColumns; ++j) {
        EXPECT_NEAR(v[j].y, -1.0f / 50.0f, 1e-5f);
        EXPECT_NEAR(v[ShieldBubble::kRings * row + j].y, 1.0f / 50.0f, 1e-5f);
        EXPECT_NEAR(v[j].x, 0.0f, 1e-5f);
    }
}

TEST_F(ShieldTest, LongStepsKeepTheWaveBounded) {
    ASSERT_TRUE(MakeFxScene(false));
    SShield* s = ShipWithShield(true);
    ASSERT_TRUE(s->InitBubble(50.0f));
    s->Bubble->Ripple(3.0f, MakeVector(100, 0, 50));
    // One-second frames (a slow machine): stepped whole, the explicit wave
    // would grow without bound within a few frames.
    Step(1.0f, 20);
    for (int k = 0; k < ShieldBubble::kNodes; ++k) {
        const ShieldNode& n = s->Bubble->Nodes[k];
        ASSERT_TRUE(std::isfinite(n.du) && std::isfinite(n.dv)) << k;
        ASSERT_LT(std::fabs(n.du) + std::fabs(n.dv), 50.0f) << k;
    }
    for (int i = 0; i < ShieldBubble::kVertices; ++i) ASSERT_TRUE(std::isfinite(s->Bubble->Written[i].u)) << i;
}

TEST_F(ShieldTest, BubbleWithoutItsTextureCannotBeMade) {
    ASSERT_TRUE(MakeFxScene(false));
    std::filesystem::remove(dir_.Path() / "textures" / "fx" / "fortshield.tex");
    CVDisk::ForgetListings();
    SShield* s = ShipWithShield(true);
    EXPECT_FALSE(s->InitBubble(50.0f));
    EXPECT_EQ(s->Bubble, nullptr);
    // The ordinary shield goes on working.
    s->Hit(1.0f, MakeVector(100, 0, 5), 0);
    EXPECT_GT(s->UsedHits, 0);
}

}  // namespace

namespace {

using namespace crafttest;

class ShieldGlTest : public CraftFixture {};

TEST_F(ShieldGlTest, RaisedBubbleDrawsADiscAroundItsShip) {
    ASSERT_TRUE(MakeFxScene(true));
    DMesh* mesh = CubeMesh("hull", 2.0f);
    auto* ship = new SShip();
    ASSERT_TRUE(ship->InitWithMesh(scene_.get(), mesh, false, false));
    mesh->Release();
    ship->Local = MultiplyMatrix(RotationYMatrix(0.4f), TranslationMatrix(0, 0, 60));
    ship->EmitterA = MakeVector(0, -1, 0);
    ship->EmitterB = MakeVector(0, 1, 0);
    auto* s = new SShield();
    ASSERT_TRUE(s->Init(scene_.get(), ship, 3.14159265f / 3, true));
    ASSERT_TRUE(s->InitBubble(10.0f));
    ship->PrepareTree();
    Step(0.1f, 3);
    s->Hit(2.0f, MakeVector(0, 0, 0), 0);
    Step(0.1f);
    scene_->FlareSet->AllHidden = 1;  // the bubble alone
    Draw();
    const std::vector<uint32_t> px = Pixels();
    int lit = 0, corners = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool on = (px[size_t(y * kW + x)] & 0xFFFFFF) != 0;
            lit += on;
            if ((x < 4 || x >= kW - 4) && (y < 4 || y >= kH - 4)) corners += on;
        }
    // Radius 10 at 60: about a third of the 64-pixel picture across.
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, kW * kH / 2);
    EXPECT_EQ(corners, 0);
    delete ship;
}

// A shield reads the world view's display filter, not the screen state:
// a movie's layers leave it drawn, a filter without the shields bit hides
// it. The screen allows no mesh and no flare, so the bubble alone lights
// more than a speck.
TEST_F(ShieldGlTest, TheDisplayFilterAloneHidesAShield) {
    ASSERT_TRUE(MakeFxScene(true));
    DMesh* mesh = CubeMesh("hull", 2.0f);
    auto* ship = new SShip();
    ASSERT_TRUE(ship->InitWithMesh(scene_.get(), mesh, false, false));
    mesh->Release();
    ship->Local = TranslationMatrix(0, 0, 60);
    ship->EmitterA = MakeVector(0, -1, 0);
    ship->EmitterB = MakeVector(0, 1, 0);
    auto* s = new SShield();
    ASSERT_TRUE(s->Init(scene_.get(), ship, 3.14159265f / 3, true));
    ASSERT_TRUE(s->InitBubble(10.0f));
    ship->PrepareTree();
    Step(0.1f, 3);
    s->Hit(2.0f, MakeVector(0, 0, 0), 0);
    Step(0.1f);
    scene_->FlareSet->AllHidden = 1;  // the emitters' flares off
    const struct {
        const char* view;
        bool filter;
        uint32_t filterFlags;
        bool shown;
    } cases[] = {
        {"no filter", false, 0, true},
        {"a filter with the shields", true, 0x20, true},
        {"a filter with every other kind", true, ~0x20u, false},
        {"an empty filter", true, 0, false},
    };
    for (const auto& c : cases) {
        const EfxScreenScope screen(0);  // a movie of no layer at all
        DisplayFilter.Present = c.filter;
        DisplayFilter.Flags = c.filterFlags;
        Draw();
        int lit = 0;
        for (uint32_t p : Pixels()) lit += (p & 0xFFFFFF) != 0;
        EXPECT_EQ(lit > 100, c.shown) << c.view << ": " << lit;
    }
    DisplayFilter = SceneDisplayFilter();
    delete ship;
}

}  // namespace
