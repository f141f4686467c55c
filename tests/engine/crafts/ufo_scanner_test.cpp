// Energy bodies and scanner beams: unit counts per solid, bodies that show
// nothing without brightness and the brightness itself from afar, the warm
// form of big bodies, re-forming from bodies that lack a kind of unit, and
// the beam's black, transparent and missing-ray vertices.
#include <cmath>
#include <map>

#include "craftfixture.h"
#include "engine/crafts/sscanner.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/sefx.h"

namespace {

using namespace crafttest;

class UfoTest : public CraftFixture {
protected:
    SUfo* Body(float size, int solid, float extra, Vector3 at = MakeVector(0, 0, 0)) {
        auto* u = new SUfo();
        EXPECT_TRUE(u->Init(scene_.get(), size, size, solid, extra, false, nullptr));
        u->Local = TranslationMatrix(at.x, at.y, at.z);
        u->PrepareTree();
        return u;
    }
    static std::map<int, int> Kinds(const SUfo* u) {
        std::map<int, int> k;
        for (int i = 0; i < u->UnitCount; ++i) ++k[u->Units[i].Kind];
        return k;
    }
};

TEST_F(UfoTest, UnitCountsFollowTheSolidAndTheExtraUnits) {
    ASSERT_TRUE(MakeFxScene(false));
    struct Case {
        int solid;
        float extra;
        int units, edges, sparks;
    } cases[] = {{0, 3.0f, 132, 12, 0}, {1, 1.0f, 70, 30, 1}, {2, 4.0f, 190, 30, 1},
                 // too few extra units: the core and the spark still get theirs
                 {0, 0.0f, 13, 12, 0}, {1, 0.01f, 32, 30, 1}};
    for (const Case& c : cases) {
        SUfo* u = Body(100, c.solid, c.extra, MakeVector(0, 0, 2000));
        ASSERT_EQ(u->UnitCount, c.units) << c.solid << " " << c.extra;
        Step(0.01f);  // the first update shuffles the free units
        std::map<int, int> k = Kinds(u);
        EXPECT_EQ(k[UFO_EDGE], c.edges);
        EXPECT_EQ(k[UFO_CORE], 1);
        EXPECT_EQ(k[UFO_SPARK], c.sparks);
        EXPECT_EQ(k[UFO_GLOW] + k[UFO_RAY], c.units - c.edges - 1 - c.sparks);
        EXPECT_EQ(k[UFO_NONE], 0);
        delete u;
    }
    auto* bad = new SUfo();
    EXPECT_FALSE(bad->Init(scene_.get(), 100, 100, 3, 3.0f, false, nullptr));
    delete bad;
}

TEST_F(UfoTest, BrightnessDecidesWhatShowsFromAfar) {
    ASSERT_TRUE(MakeFxScene(false));
    SUfo* u = Body(100, 1, 1.0f, MakeVector(0, 0, 600));  // 6 x size from the camera
    Step(0.01f);
    for (int i = 0; i < u->UnitCount; ++i)
        if (u->Units[i].Effect) EXPECT_FALSE(u->Units[i].Effect->Visible) << i;
    u->Brightness = 0.4f;
    Step(0.01f);
    EXPECT_FLOAT_EQ(u->Level, 0.4f);
    int shown = 0;
    for (int i = 0; i < u->UnitCount; ++i) shown += u->Units[i].Effect && u->Units[i].Effect->Visible;
    EXPECT_GT(shown, 30);
    u->Local = TranslationMatrix(0, 0, 300);  // half the distance: level (1/2)^4
    Step(0.01f);
    EXPECT_NEAR(u->Level, 0.4f / 16, 1e-5f);
    delete u;
}

TEST_F(UfoTest, BigBodiesUseTheWarmForm) {
    ASSERT_TRUE(MakeFxScene(false));
    SUfo* u = Body(1000, 1, 1.0f, MakeVector(0, 0, 50000));
    Step(0.01f);
    const SUfoUnit& edge = u->Units[0];
    EXPECT_FLOAT_EQ(edge.ColourB[0], 1.0f);
    EXPECT_FLOAT_EQ(edge.ColourB[2], 0.0f);
    const SUfoUnit& spark = u->Units[u->EdgeCount + 1];
    ASSERT_EQ(spark.Kind, UFO_SPARK);
    ASSERT_NE(spark.Effect, nullptr);
    EXPECT_EQ(spark.Effect->Desc.Flash.Type, 2);
    EXPECT_FLOAT_EQ(spark.Effect->Desc.Flash.Radius, 30000.0f);
    for (int i = u->EdgeCount + 2; i < u->UnitCount; ++i)
        if (u->Units[i].Kind == UFO_RAY && u->Units[i].Effect) EXPECT_GE(u->Units[i].Effect->Desc.Strip.Radius, 1000.0f);
    delete u;
}

TEST_F(UfoTest, ResetFromBodiesWithoutAKindEnds) {
    ASSERT_TRUE(MakeFxScene(false));
    SUfo* octa[2] = {Body(100, 0, 1.0f, MakeVector(-500, 0, 2000)), Body(100, 0, 1.0f, MakeVector(500, 0, 2000))};
    SUfo* dodeca = Body(100, 1, 1.0f, MakeVector(0, 0, 2000));
    Step(0.01f);
    // The octahedra have no vertex spark: the dodecahedron's spark finds no
    // unit of its kind and stays; every other unit takes its target.
    ASSERT_TRUE(dodeca->Reset(octa, 2));
    EXPECT_EQ(dodeca->UnmatchedUnits, 1);
    EXPECT_GT(dodeca->MoveTimer, 0.49f);
    EXPECT_GE(dodeca->Flash, 0.3f);
    // An empty list matches nothing and still returns.
    ASSERT_TRUE(dodeca->Reset(nullptr, 0));
    EXPECT_EQ(dodeca->UnmatchedUnits, dodeca->UnitCount);
    delete dodeca;
    delete octa[0];
    delete octa[1];
}

class ScannerTest : public CraftFixture {};

TEST_F(ScannerTest, BlackAtZeroSoftEndsAndMissingRays) {
    ASSERT_TRUE(MakeFxScene(false));
    auto* s = new SScanner();
    ASSERT_TRUE(s->Init(scene_.get(), 108));
    s->Local = TranslationMatrix(0, 0, 10);
    s->PrepareTree();
    s->WanderAmplitude = 0;  // strands at x -0.5, 0 and 0.5 (jitter 0.03 at most)
    s->Intensity = 0;
    Step(0.05f);
    for (int i = 0; i < SScanner::kVertices; ++i) EXPECT_EQ(s->Written[i].diffuse & 0xFFFFFFu, 0u) << i;
    s->Intensity = 1.0f;
    Step(0.05f);
    for (int st = 0; st < 3; ++st) {
        for (int k = 0; k < SScanner::kPoints; ++k) {
            const TrailVertex& apex = s->Written[164 * st + 4 * k];
            const bool soft = k == 0 || k == SScanner::kPoints - 2;
            if (soft) EXPECT_EQ(apex.diffuse >> 24, 0u) << st << " " << k;
            EXPECT_EQ(s->Written[164 * st + 4 * k + 3].diffuse, 0u);  // the far vertex
        }
        // The top point (y = 1.5) misses the unit sphere: it keeps its grid
        // place and full glow; the middle one lies on the sphere.
        const TrailVertex& top = s->Written[164 * st + 1];
        EXPECT_FLOAT_EQ(top.y, 1.5f);
        EXPECT_EQ(s->Glow[st][0], 1.0f);
        const TrailVertex& mid = s->Written[164 * st + 4 * 20 + 1];
        EXPECT_NEAR(std::sqrt(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z), 1.0f, 1e-4f);
    }
    delete s;
}

}  // namespace
