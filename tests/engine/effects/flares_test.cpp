// Flares, sprites and trails of the flare set.
#include <cmath>
#include <cstring>
#include <vector>

#include "basic/render/dtexture.h"
#include "efxfixture.h"
#include "gl/spacehost.h"

namespace {

class FlareSetTest : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;
    void SetUp() override {
        ResetAniTextures();
        DSpaceHost host;
        ASSERT_TRUE(quarn::test::MakeSpaceHost(false, kW, kH, ctx_, host));
        ds_ = std::make_unique<DSpace>();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false));
        set_ = std::make_unique<DFlareSet>();
        set_->Init(ds_.get());
        efxtest::LookAlongZ(*ds_);
    }
    void TearDown() override {
        set_.reset();
        ds_.reset();
    }
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::unique_ptr<DFlareSet> set_;
};

TEST_F(FlareSetTest, FlareKindsSetTheirMasks) {
    DFlare* f = DFlare::Create(set_.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Elements, 0x480u);  // kind 0 at creation
    f->SetType(true, 4);
    EXPECT_EQ(f->Elements, 0x2688u);
    EXPECT_EQ(f->ElementsB, 0x2208u);
    f->SetType(false, 11);  // kind 11: the same when visible and hidden
    EXPECT_EQ(f->Elements, f->HiddenElements);
    f->SetType(false, 99);
    EXPECT_EQ(f->Elements, 0x480u);
    f->Release();
    EXPECT_EQ(set_->Flares.Count, 0);
    EXPECT_EQ(set_->FreeFlares.Count, 1);
    EXPECT_EQ(DFlare::Create(set_.get()), f);  // from the pool
}

TEST_F(FlareSetTest, SizeDecidesBetweenNothingPointAndSprites) {
    set_->NoTests = 1;  // flares inside the view count as visible
    DFlare* f = DFlare::Create(set_.get());
    f->Position = MakeVector(0, 0, 1000);
    f->SetType(false, 1);
    // screen size = scale (1 at 70 degrees on 4:3 .. here 1:1) x Size / 1000 x rows / 768
    const float unit = 1.0f / (1.0f / (4.0f / 3.0f)) / 1000.0f * float(kH) / 768.0f;
    struct Case {
        float screen;
        int points, projected;
    } cases[] = {{0.002f, 0, 0}, {0.01f, 1, 1}, {0.039f, 1, 1}, {0.2f, 0, 1}};
    for (const auto& c : cases) {
        f->Size = c.screen / unit;
        set_->Render();
        EXPECT_EQ(set_->Figures.Points, c.points) << c.screen;
        EXPECT_EQ(set_->Figures.Projected, c.projected) << c.screen;
        EXPECT_EQ(set_->Figures.Queries, 0);  // no device: nothing is tested
        if (c.screen > 0.04f) { EXPECT_GT(set_->Figures.RowVertices[11], 0); }
    }
    // A flare behind the camera is not drawn, also when pushed to the far
    // plane in screen units (a light behind the viewer).
    for (uint32_t flags : {0u, uint32_t(FLARE_FARPLANE | FLARE_SCREENUNITS)}) {
        f->Flags = flags;
        f->Size = flags ? 5.0f : 0.2f / unit;
        f->Position = MakeVector(0, 0, 1000);
        set_->Render();
        EXPECT_EQ(set_->Figures.Projected, 1) << flags;
        f->Position = MakeVector(0, 0, -1000);
        set_->Render();
        EXPECT_EQ(set_->Figures.Projected, 0) << flags;
    }
}

// A flare stands where its world position projects, whatever world matrix
// the scene drew its last mesh with (a planet's: scaled down and moved).
TEST_F(FlareSetTest, FlaresProjectFromTheWorldNotFromTheLastMeshsMatrix) {
    set_->NoTests = 1;
    DFlare* f = DFlare::Create(set_.get());
    f->SetType(false, 1);
    f->Size = 40;
    f->Position = MakeVector(300, 0, 1000);
    set_->Render();
    ASSERT_EQ(set_->Figures.Projected, 1);
    const float x = f->ScreenX, y = f->ScreenY, size = f->ScreenSize;
    EXPECT_GT(x, kW / 2.0f + 5) << "right of the centre";
    ds_->SetWorldTransform(MultiplyMatrix(UniformScalingMatrix(0.001f), TranslationMatrix(0, 0, 20)));
    set_->Render();
    ASSERT_EQ(set_->Figures.Projected, 1);
    EXPECT_FLOAT_EQ(f->ScreenX, x);
    EXPECT_FLOAT_EQ(f->ScreenY, y);
    EXPECT_FLOAT_EQ(f->ScreenSize, size);
}

TEST(AniFrames, ModesMapTimeToFrames) {
    // Mode 0, 8 frames at 25 fps: nothing after 0.32 s.
    EXPECT_EQ(AniFrameAt(0, 8, 0.0f, 25), 0);
    EXPECT_EQ(AniFrameAt(0, 8, 0.31f, 25), 7);
    EXPECT_EQ(AniFrameAt(0, 8, 0.33f, 25), -1);
    // Mode 1 repeats.
    EXPECT_EQ(AniFrameAt(1, 8, 0.33f, 25), 0);
    EXPECT_EQ(AniFrameAt(1, 8, 1.0f, 25), 25 % 8);
    // Mode 2: 8 frames forwards and back = 15 frames, then nothing.
    int seq[16];
    for (int i = 0; i < 16; ++i) seq[i] = AniFrameAt(2, 8, (float(i) + 0.5f) / 25, 25);
    const int want[16] = {0, 1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2, 1, 0, -1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(seq[i], want[i]) << i;
    EXPECT_EQ(AniFrameAt(3, 8, 15.5f / 25, 25), 0);  // mode 3 loops
}

TEST_F(FlareSetTest, SpritesTakeTheirDefinition) {
    DAniEfx* a = DAniEfx::Create(set_.get(), 1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->NumFrames, 32);
    EXPECT_FLOAT_EQ(a->Duration, 32.0f / 25);
    EXPECT_EQ(DAniEfx::Create(set_.get(), 60), nullptr);
    EXPECT_EQ(DAniEfx::Create(set_.get(), 0), nullptr);
    DAniEfx* none = DAniEfx::Create(set_.get(), 45);  // undefined: shows nothing
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->CurrentFrame(), -1);
}

TEST(AniTableDeath, LineErrors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {{"39 \"a\" 3 0 4 2 2", "Invalid ani ID"},
                 {"40 \"a\" 3 0 4 2 2\nAni 40 \"b\" 3 0 4 2 2", "Ani ID already defined"},
                 {"41 a 3 0 4 2 2", "Not a string"}};
    for (const auto& c : cases) {
        ResetAniTextures();
        EXPECT_EXIT(
            {
                DEfxBase db;
                efxtest::ReadText(db, std::string("Ani ") + c.text + "\n", "mod_ani.ini");
            },
            ::testing::ExitedWithCode(3), c.message);
    }
    // Past 43 texture entries.
    ResetAniTextures();
    std::string lines;
    for (int id = 40; id < 60; ++id) lines += "Ani " + std::to_string(id) + " \"t\" 3 0 1 1 1\n";
    lines += "Ani 40 \"t\" 3 0 1 1 1\n";  // entry 44
    EXPECT_EXIT(
        {
            DEfxBase db;
            efxtest::ReadText(db, lines, "mod_ani.ini");
        },
        ::testing::ExitedWithCode(3), "No more ani textures enabled");
}

TEST_F(FlareSetTest, TrailRowsByTextureAndBlend) {
    DTrail* t = DTrail::Create(set_.get());
    struct Case {
        int tex, blend, row;
    } cases[] = {{11, 2, 0}, {13, 3, 5}, {12, 6, -1}, {11, 6, 6}, {14, 2, -1}};
    for (const auto& c : cases) {
        t->Texture = c.tex, t->Blend = c.blend;
        EXPECT_EQ(t->Row(), c.row) << c.tex << "/" << c.blend;
    }
}

TEST_F(FlareSetTest, NodeTimingSizesTheRing) {
    DTrail* t = DTrail::Create(set_.get());
    EXPECT_FALSE(t->SetNodeTiming(0.005f, 0.2f, 0.5f, 1.0f));
    EXPECT_FALSE(t->IsSnake());
    EXPECT_TRUE(t->SetNodeTiming(0.1f, 0.2f, 0.5f, 1.0f));
    EXPECT_EQ(t->Capacity, 21);
    EXPECT_FALSE(t->SetCapacity(0));
}

TEST_F(FlareSetTest, StripDrawsCoreOnlyWithBlackOuterColour) {
    DTrail* t = DTrail::Create(set_.get());
    t->Start = MakeVector(-10, 0, 100);
    t->End = MakeVector(10, 0, 100);
    t->Radius = 5;
    t->ColorB[0] = t->ColorB[1] = t->ColorB[2] = 0;
    set_->EyePos = MakeVector(0, 0, 0);
    set_->BuildTrails();
    ASSERT_EQ(set_->TrailRows[0].Count, 6);  // one quad
    const auto* v = reinterpret_cast<const TrailVertex*>(set_->TrailRows[0].Bytes.data());
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(std::fabs(v[i].y), 1.0f, 1e-4) << i;  // 0.2 x Radius
    t->ColorB[0] = 1;
    set_->BuildTrails();
    EXPECT_EQ(set_->TrailRows[0].Count, 12);  // full band and core
}

TEST_F(FlareSetTest, SnakeEmitsAgesAndFades) {
    DTrail* t = DTrail::Create(set_.get());
    t->Texture = 13, t->Blend = 3;
    ASSERT_TRUE(t->SetNodeTiming(0.1f, 0.1f, 0.2f, 0.3f));
    t->Radius = t->EndRadius = 1;
    set_->EyePos = MakeVector(0, 100, 0);
    for (int i = 0; i < 10; ++i) {
        t->Start = MakeVector(float(i), 0, 100);
        set_->FrameTime = 0.1f;
        set_->BuildTrails();
    }
    EXPECT_GT(t->Count, 3);
    EXPECT_LE(t->Count, t->Capacity);
    EXPECT_GT(set_->TrailRows[5].Count, 0);
    // Ending: the head fades, no more nodes; the snake releases itself.
    t->Ending = 1;
    for (int i = 0; i < 40 && set_->Trails.Count; ++i) {
        set_->FrameTime = 0.1f;
        set_->BuildTrails();
    }
    EXPECT_EQ(set_->Trails.Count, 0);
}

// A snake whose owner places the nodes: every node white on the outer
// band, black on the core, radius r, at rest.
DTrail* PlacedSnake(DFlareSet* set, const std::vector<Vector3>& at, float r) {
    DTrail* t = DTrail::Create(set);
    EXPECT_TRUE(t->SetCapacity(int(at.size())));
    t->Count = int32_t(at.size());
    for (int i = 0; i < t->Count; ++i) {
        TrailNode& n = t->NodeAt(i);
        std::memset(static_cast<void*>(&n), 0, sizeof n);
        n.Position = at[size_t(i)];
        n.StartRadius = n.EndRadius = n.Radius = r;
        n.ColorA[3] = 1;
        for (float& c : n.ColorB) c = 1;
        n.WidthFactor = 1;
    }
    t->Start = at[0];
    t->Radius = t->EndRadius = r;
    t->ColorB[0] = t->ColorB[1] = t->ColorB[2] = 1;
    t->ColorA[0] = t->ColorA[1] = t->ColorA[2] = 0;
    t->TexScale = 0;
    return t;
}

// Every pair of neighbouring nodes fades by the square of its stored
// distance over its distance now (nodes that spread apart dim), not only
// the newest pair: an inner node takes the mean of its two pairs.
TEST_F(FlareSetTest, EveryPairOfTheBandFadesByItsStoredDistance) {
    DTrail* t = PlacedSnake(set_.get(), {{0, 0, 100}, {10, 0, 100}, {20, 0, 100}, {30, 0, 100}}, 1);
    set_->EyePos = MakeVector(15, 100, 100);  // above the band
    set_->FrameTime = 0;
    // The newest node's distance comes from its head update (the owner's,
    // here); the older ones keep what they stored: the second pair once
    // stood 5 apart.
    t->UpdateHeadNode();
    EXPECT_FLOAT_EQ(t->NodeAt(0).Distance, 10);
    t->NodeAt(1).Distance = 5;
    t->NodeAt(2).Distance = 10;
    set_->BuildTrails();
    // Outer quads only (the core is black): nodes 0-1, 1-2, 2-3 (the
    // oldest node is dark, but its neighbour is not).
    ASSERT_EQ(set_->TrailRows[0].Count, 18);
    const auto* v = reinterpret_cast<const TrailVertex*>(set_->TrailRows[0].Bytes.data());
    auto red = [](uint32_t c) { return int((c >> 16) & 255); };
    EXPECT_EQ(red(v[0].diffuse), 255) << "the newest node, its pair unfaded";
    // Node 1: (1 + 0.25) / 2 of the colour; node 2: (0.25 + 1) / 2.
    EXPECT_EQ(red(v[2].diffuse), 159);
    EXPECT_EQ(red(v[6].diffuse), 159);
    EXPECT_EQ(red(v[8].diffuse), 159);
    EXPECT_EQ(red(v[14].diffuse), 0) << "the oldest node is dark";
    EXPECT_EQ(int(v[2].diffuse >> 24), 255) << "alpha unchanged";
}

// A straight snake seen almost along its length (|c| below 0.1 at every
// pair): with CrossSection no band but a pair of discs at every inner node
// (the newest has none, the oldest is dark), scaled by the node's strength
// alone; without it the band and no discs.
TEST_F(FlareSetTest, ASnakeSeenEndOnDrawsCrossSectionDiscs) {
    DTrail* t = PlacedSnake(set_.get(), {{0, 0, 100}, {0, 0, 110}, {0, 0, 120}, {0, 0, 130}, {0, 0, 140}}, 10);
    t->ColorA[0] = t->ColorA[1] = t->ColorA[2] = 1;
    for (int i = 0; i < t->Count; ++i) t->NodeAt(i).ColorA[0] = t->NodeAt(i).ColorA[1] = t->NodeAt(i).ColorA[2] = 1;
    t->Radius = t->EndRadius = 10;
    set_->EyePos = MakeVector(0.3f, 0, 0);
    set_->FrameTime = 0;
    for (int i = 0; i + 1 < t->Count; ++i) t->NodeAt(i).Distance = 10;
    struct Case {
        uint8_t crossSection;
        int bandVertices, discs;
    } cases[] = {{1, 0, 2 * 3}, {0, 4 * 12, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.crossSection));
        t->CrossSection = c.crossSection;
        set_->FlareRows[19].Clear();
        set_->BuildTrails();
        EXPECT_EQ(set_->TrailRows[0].Count, c.bandVertices);
        EXPECT_EQ(set_->FlareRows[19].Count, 6 * c.discs);
    }
    // The discs take the colours at the node's strength, the outer one
    // twice the size of the core's.
    t->CrossSection = 1;
    set_->FlareRows[19].Clear();
    set_->BuildTrails();
    ASSERT_EQ(set_->FlareRows[19].Count, 36);
    const auto* q = reinterpret_cast<const DScreenVertex*>(set_->FlareRows[19].Bytes.data());
    float w[2] = {};
    for (int k = 0; k < 2; ++k) {
        float lo = 1e9f, hi = -1e9f;
        for (int i = 0; i < 6; ++i) lo = std::fmin(lo, q[6 * k + i].x), hi = std::fmax(hi, q[6 * k + i].x);
        w[k] = hi - lo;
        EXPECT_EQ(int((q[6 * k].colour >> 16) & 255), 255) << "strength 1 at the first inner node";
    }
    EXPECT_NEAR(w[0], 2 * w[1], 0.01f * w[0]);
}

}  // namespace
