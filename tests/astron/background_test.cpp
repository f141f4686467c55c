// Background entities: the system sky's star patches and point stars, the
// battle images kept across a rebuild, the spin, and the fog's puff count.
#include <vector>

#include "astronfixture.h"

namespace astrontest {
namespace {

// Checks how many items, points, flares and puffs the sky, nebula, galaxy and fog entities hold
// for given inputs, and how rebuilds, spin and camera speed change them. Each test calls
// MakeSky(false) first, since the entities need its scene and star textures. Entities are then
// made with new, tied to scene_ by Init, driven by hand through calls such as Build, Update and
// Render, and given up with Release. Results are read from their fields, not from pixels.
const float kPalette[8] = {0.3f, 0.5f, 0.7f, 0.9f, 1, 1, 1, 1};

class BackgroundTest : public AstronFixture {
protected:
    // Returns the sky even when Init fails, which only marks the test failed; the caller must
    // Release it.
    ABackground* Sky(int stars) {
        auto* bg = new ABackground();
        EXPECT_TRUE(bg->Init(scene_.get(), kPalette, stars));
        return bg;
    }
    static int StarItems(const CCosmic& c) {
        int n = 0;
        // Adds the flag itself, so the sum is a count only while StarTexture is 0 or 1.
        for (CCosmicItem* it = c.First; it; it = it->Next) n += it->StarTexture;
        return n;
    }
};

TEST_F(BackgroundTest, StarCountChoosesPatchesPointsOrNeither) {
    ASSERT_TRUE(MakeSky(false));
    // The sign picks the kind of star: -5000 gives 5000 points and no patches, 5000 gives six
    // patch items on top of the six plain ones and no points.
    struct Case {
        int stars;
        int items, starItems, points;
    } cases[] = {{0, 6, 0, 0}, {-5000, 6, 0, 5000}, {5000, 12, 6, 0}};
    for (const Case& c : cases) {
        ABackground* bg = Sky(c.stars);
        EXPECT_EQ(bg->Cosmic->Count, c.items) << c.stars;
        EXPECT_EQ(StarItems(*bg->Cosmic), c.starItems) << c.stars;
        EXPECT_EQ(bg->PointCount, c.points) << c.stars;
        EXPECT_EQ(bg->Stars != nullptr, c.points > 0) << c.stars;
        bg->RenderPoints();
        EXPECT_EQ(bg->PointsDrawn, c.points) << c.stars;
        bg->Release();
    }
}

TEST_F(BackgroundTest, RebuildKeepsBattleImagesAfterTheNewPatches) {
    ASSERT_TRUE(MakeSky(false));
    PutTex("bg/nebula_a", SolidTex(0xFF808080u));
    PutTex("bg/nebula_b", SolidTex(0xFF808080u));
    ABackground* bg = Sky(2000);
    const float white[4] = {1, 1, 1, 1};
    for (const char* name : {"bg\\nebula_a", "bg\\nebula_b"}) {
        auto* it = new CCosmicItem();
        ASSERT_TRUE(it->Init(bg->Cosmic, MakeVector(0.2f, 1.0f, 0), 1, 1, 1, name, 2, white, nullptr, nullptr, nullptr,
                             10, false));
    }
    // The negative count swaps star patches for 300 points, so the list becomes six unnamed items
    // plus the two images, eight in all, with the images last and in their old order.
    ASSERT_TRUE(bg->Build(kPalette, -300));
    std::vector<std::string> names;
    for (CCosmicItem* it = bg->Cosmic->First; it; it = it->Next) names.push_back(it->TextureName);
    // Must stop the test on a mismatch, as the fixed indexes below would run past the end.
    ASSERT_EQ(names.size(), 8u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(names[i].empty()) << i;
    EXPECT_EQ(names[6], "bg\\nebula_a");
    EXPECT_EQ(names[7], "bg\\nebula_b");
    EXPECT_EQ(bg->PointCount, 300);
    EXPECT_FALSE(bg->Cosmic->Stale);
    bg->Release();
}

TEST_F(BackgroundTest, SpinTurnsItemsAndPointsAtTheirRates) {
    ASSERT_TRUE(MakeSky(false));
    ABackground* bg = Sky(0);
    // A second without spin must leave no turn behind; otherwise the point angle checked below
    // would not be that of one second.
    bg->Update(1.0f);
    EXPECT_TRUE(IsIdentityMatrix(bg->ItemRotation));
    bg->SpinSpeed = 1;
    bg->Update(1.0f);
    // Points turn about Z by 0.3 degrees a second.
    EXPECT_NEAR(bg->PointRotation.m[0][1], std::sin(-0.3f * 3.14159265f / 180), 1e-5);
    EXPECT_NEAR(bg->PointRotation.m[2][2], 1, 1e-6);
    EXPECT_FALSE(IsIdentityMatrix(bg->ItemRotation));
    bg->Release();
}

TEST_F(BackgroundTest, FogKeepsFiftyPuffsAtRestAndAHundredAtFullSpeed) {
    ASSERT_TRUE(MakeSky(false));
    auto* fog = new AFog();
    ASSERT_TRUE(fog->Init(scene_.get()));
    fog->Density = 0.5f;
    fog->Color[0] = fog->Color[1] = fog->Color[2] = fog->Color[3] = 1;
    // Puffs follow speed, not distance: 500 units in 0.1 seconds is 5000 a second, halfway to the
    // 10000 that gives the full 100, so 50 + 25 = 75. The later steps slow down to check that
    // surplus puffs leave the flare set too.
    struct Step {
        float move;  // units the camera moves in 0.1 seconds
        int puffs;
    } steps[] = {{0, 50}, {1000, 100}, {2000, 100}, {500, 75}, {0, 50}};
    for (const Step& s : steps) {
        scene_->CamPos.x += s.move;
        fog->Update(0.1f);
        fog->Render();
        EXPECT_EQ(fog->PuffCount, s.puffs) << s.move;
        EXPECT_EQ(scene_->FlareSet->Anis.Count, s.puffs) << s.move;
        for (int i = 0; i < fog->PuffCount; ++i) {
            // The bound fits a cube reaching 2000 units each way, whose corners lie 2000 x sqrt(3)
            // = 3464.1 from the camera.
            const Vector3 off = VectorSub(fog->Puffs[i]->Position, scene_->CamPos);
            EXPECT_LE(VectorLength(off), 3465.0f);  // inside the cube that travels with the camera
        }
    }
    fog->Release();
    EXPECT_EQ(scene_->FlareSet->Anis.Count, 0);
}

TEST_F(BackgroundTest, NebulaAndGalaxyBackgroundsTakeTheirFlaresAndItems) {
    ASSERT_TRUE(MakeSky(false));
    // Unlike the system sky, a positive count here gives points, and no star patches.
    struct Case {
        int stars;
        int flares, points;
    } cases[] = {{0, 0, 0}, {3000, 10, 3000}};
    for (const Case& c : cases) {
        auto* stars = new AStars();
        ASSERT_TRUE(stars->Init(scene_.get(), kPalette, c.stars));
        EXPECT_EQ(stars->FlareCount, c.flares);
        EXPECT_EQ(stars->PointCount, c.points);
        EXPECT_EQ(StarItems(*stars->Cosmic), 0);
        EXPECT_EQ(stars->Cosmic->Count, 6);
        stars->Release();
    }
    auto* mist = new AMistic();
    ASSERT_TRUE(mist->Init(scene_.get(), kPalette));
    EXPECT_EQ(mist->FlareCount, 70);
    EXPECT_EQ(mist->Cosmic->Count, 301);
    EXPECT_TRUE(mist->Cosmic->SkyItems);
    for (CCosmicItem* it = mist->Cosmic->First; it; it = it->Next) EXPECT_NE(it->Colors, nullptr);
    mist->Release();

    // The galaxy needs its file; written with the engine's writer it reads back.
    auto* missing = new AGalactic();
    EXPECT_FALSE(missing->Init(scene_.get()));
    missing->Release();
    auto sky = NewSet();
    sky->BuildSky(1.0f, kPalette, 0);
    CVFile out;
    ASSERT_TRUE(out.OpenOut(dir_.File("meshes/cosmic/galaxy.cos").string().c_str(), "GALAXY", true, false));
    ASSERT_TRUE(sky->Write(&out));
    ASSERT_TRUE(out.Close());
    // The failed Init above looked for the file before it existed, so remembered folder listings
    // are dropped before the next try.
    CVDisk::ForgetListings();
    auto* galaxy = new AGalactic();
    ASSERT_TRUE(galaxy->Init(scene_.get()));
    EXPECT_EQ(galaxy->Cosmic->Count, 6);
    EXPECT_EQ(galaxy->FlareCount, 200);
    galaxy->Release();
}

}  // namespace
}  // namespace astrontest
