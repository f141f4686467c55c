// Cosmic item sets: the sky builder's star patches, heat colours, fading,
// the star-layer zoom, and the background file format with its refusals.
#include <cstring>

#include "astronfixture.h"
#include "cosmicbodies.h"

namespace astrontest {
namespace {

// Shared by all BuildSky calls here, so the skies differ only in their star count.
const float kPalette[8] = {0.3f, 0.5f, 0.7f, 0.9f, 1, 1, 1, 1};

class CosmicTest : public AstronFixture {};

// The counts sit in pairs on either side of each limit: 999 and 1000, then 9999 and 10000. A count
// equal to a limit already takes the denser texture, and zero stars drops the patches altogether.
TEST_F(CosmicTest, StarCountPicksThePatchTexture) {
    ASSERT_TRUE(MakeSky(false));
    struct Case {
        int stars;
        const char* texture;  // null: no star patches
    } cases[] = {{999, "starfields\\starsbg_low"},
                 {1000, "starfields\\starsbg"},
                 {9999, "starfields\\starsbg"},
                 {10000, "starfields\\starsbg_dense"},
                 {0, nullptr}};
    for (const Case& c : cases) {
        auto set = NewSet();
        set->BuildSky(1.0f, kPalette, c.stars);
        int starItems = 0, skyItems = 0;
        for (CCosmicItem* it = set->First; it; it = it->Next) {
            if (it->StarTexture) {
                ++starItems;
                EXPECT_EQ(it->TextureName, c.texture) << c.stars;
                EXPECT_NE(it->Texture, nullptr);
            } else {
                ++skyItems;
                EXPECT_TRUE(it->TextureName.empty());
            }
        }
        EXPECT_EQ(starItems, c.texture ? 6 : 0) << c.stars;
        EXPECT_EQ(skyItems, 6) << c.stars;
        // BuildSky has to leave the set ready to draw: the vertex buffer exists on return and
        // nothing is marked for a later rebuild.
        EXPECT_FALSE(set->Stale);
        EXPECT_NE(set->VB, nullptr);
    }
}

TEST_F(CosmicTest, HeatColoursEndInOpaqueBlack) {
    ASSERT_TRUE(MakeSky(false));
    auto set = NewSet();
    auto* it = new CCosmicItem();
    ASSERT_TRUE(it->InitShape(set.get(), MakeVector(0, 0, 1000), 0, 1, 1, 2, 2, 0, 0, 1, 1, false));
    // Heat from 0 up to just under 1.5 gives a colour, and anything outside gives black.
    // Brightness stays at 1 so that a black result can only come from the heat.
    struct Case {
        float heat;
        bool black;
    } cases[] = {{1.5f, true}, {2.0f, true}, {-0.1f, true}, {1.499f, false}, {0.5f, false}};
    for (const Case& c : cases) {
        it->Heat[0] = c.heat;
        it->Bright[0] = 1;
        float col[4];
        it->HeatColor(0, col);
        EXPECT_FLOAT_EQ(col[3], 1) << c.heat;
        EXPECT_EQ(col[0] + col[1] + col[2] == 0, c.black) << c.heat;
    }
    // The colour mix moves toward the mix colour, brightness scales.
    it->Heat[0] = 2.0f;
    // Heat 2 starts from black, mixing halfway to white gives 0.5, and brightness 0.5 then gives
    // 0.25. Scaling before mixing would give 0.5, so this also fixes the order of the two steps.
    it->ColorMix = 0.5f;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(it->MixColor, white, sizeof white);
    it->Bright[0] = 0.5f;
    float col[4];
    it->HeatColor(0, col);
    EXPECT_FLOAT_EQ(col[0], 0.25f);
}

TEST_F(CosmicTest, ItemFadesAroundItsFadeCentre) {
    ASSERT_TRUE(MakeSky(false));
    auto set = NewSet();
    auto* it = new CCosmicItem();
    // Shaped items fade about 10000 (9000 before, 30000 after).
    ASSERT_TRUE(it->InitShape(set.get(), MakeVector(0, 0, 10000), 0.3f, 1, 1, 2, 2, 0, 0, 1, 1, true));
    // The item lies at z 10000, so the viewer's z is how far the distance falls short of the fade
    // centre, and a negative z is how far it goes beyond. At 8460 the fade is 1 - 8460 / 9000 =
    // 0.06, still visible; at -28800 it is 1 - 28800 / 30000 = 0.04, hidden. The cutoff for
    // Visible therefore lies between 0.04 and 0.06.
    struct Case {
        float viewerZ;  // the viewer on the item's axis
        float fade;
        bool visible;
    } cases[] = {{0, 1, true},
                 {-3000, 1 - 3000.0f / 30000, true},
                 {9000 * 0.94f, 0.06f, true},
                 {9000 * 0.96f, 0.04f, false},
                 {-30000 * 0.96f, 0.04f, false}};
    for (const Case& c : cases) {
        it->ComputeFade(MakeVector(0, 0, c.viewerZ));
        EXPECT_NEAR(it->Fade, c.fade, 1e-3) << c.viewerZ;
        EXPECT_EQ(it->Visible != 0, c.visible) << c.viewerZ;
    }
}

TEST_F(CosmicTest, StarLayersFollowTheZoom) {
    // The expected values fit z = projScale / 1.428148 - 1, cut into steps two wide, with k the
    // start of the step. At z = 3, k is 2 and half a step is left: w1 = 1 - (0.5 - 0.4) / 0.6,
    // about 0.83, and w2 = 0.5. The weights need not add up to 1; at z = 1.8 they are about 0.17
    // and 1.
    struct Case {
        float projScale;
        float k, w1, w2;
    } cases[] = {
        {1.428148f, 0, 1, 0},                   // z = 0: first layer alone, unscaled (k + 1 == 1)
        {1.428148f * 2.8f, 0, 1 - 0.5f / 0.6f, 1},  // z = 1.8: the second layer takes over
        {1.428148f * 4, 2, 1 - 0.1f / 0.6f, 0.5f},  // z = 3: the next zoom step
    };
    for (const Case& c : cases) {
        float k, w1, w2;
        CCosmic::StarLayers(c.projScale, 4.0f / 3.0f, &k, &w1, &w2);
        EXPECT_NEAR(k, c.k, 1e-4) << c.projScale;
        EXPECT_NEAR(w1, c.w1, 1e-3) << c.projScale;
        EXPECT_NEAR(w2, c.w2, 1e-3) << c.projScale;
    }
}

TEST_F(CosmicTest, WrittenReadAndWrittenAgainIsByteIdentical) {
    ASSERT_TRUE(MakeSky(false));
    auto a = NewSet();
    a->BuildSky(1.0f, kPalette, 5000);
    // Init links the item into the set, which is why it is not deleted here and why the count
    // below is 13: six sky patches, six star patches and this one.
    auto* image = new CCosmicItem();  // an item with a colour array and its own texture
    const float col[4] = {0.5f, 0.4f, 0.3f, 1};
    ASSERT_TRUE(image->Init(a.get(), MakeVector(0.1f, 0.2f, 0), 1, 1, 1, "starfields\\mist", 1, col, nullptr, nullptr,
                            nullptr, 10, false));
    // These bytes are the reference for both round trips, so a written field that is lost or
    // changed on reading shows up without being named here.
    const std::string first = Bytes(*a);
    auto b = NewSet();
    ASSERT_TRUE(ReadBytes(*b, first));
    EXPECT_EQ(b->Count, 13);
    EXPECT_EQ(Bytes(*b), first);
    int stars = 0;
    // The mist item has a texture too but must not come back as a star patch, so the sum stays at
    // 6.
    for (CCosmicItem* it = b->First; it; it = it->Next) stars += it->StarTexture;
    EXPECT_EQ(stars, 6);

    // Through a scrambled file with the background signature, as the game keeps it.
    const std::string path = dir_.File("systems/sol.bg").string();
    CVFile out;
    ASSERT_TRUE(out.OpenOut(path.c_str(), "SYSTEMBG", true, false));
    ASSERT_TRUE(b->Write(&out));
    ASSERT_TRUE(out.Close());
    // Reading starts only after the writer has closed the file, and it must name the same
    // signature that was written.
    CVFile in;
    ASSERT_TRUE(in.OpenIn(path.c_str(), "SYSTEMBG", false, true, false));
    auto c = NewSet();
    ASSERT_TRUE(c->Read(&in));
    in.Close();
    EXPECT_EQ(Bytes(*c), first);
}

TEST_F(CosmicTest, DamagedFilesAreRefusedAndTheSetIsKept) {
    ASSERT_TRUE(MakeSky(false));
    auto set = NewSet();
    // A good one-item set comes first, so that each refused read below has contents it could
    // wrongly destroy.
    ASSERT_TRUE(ReadBytes(*set, OneItemBody()));
    ASSERT_EQ(set->Count, 1);
    // A grid needs cols * rows vertices and (2 * cols - 2) * (rows - 1) triangles, so 2 x 2 takes
    // 4 and 2. The one-column case satisfies both with 2 and 0, which leaves the column count
    // itself as the reason to refuse it.
    struct Case {
        const char* what;
        std::string body;
    } cases[] = {
        {"vertices off the grid", OneItemBody(6, 2, 2, 2)},
        {"triangles off the grid", OneItemBody(4, 3, 2, 2)},
        {"grid of one column", OneItemBody(2, 0, 1, 2)},
        {"heat flag 2", OneItemBody(4, 2, 2, 2, 0, 2)},
        {"name of 260 characters", OneItemBody(4, 2, 2, 2, 260)},
        {"65537 vertices in one item", OneItemBody(65537, 2 * 65536 * 1, 65537, 1)},
        {"65540 vertices in all", ""},
        {"cut short", OneItemBody().substr(0, 50)},
        {"more items than the file holds", OneItemBody(4, 2, 2, 2, 0, 1, 1).replace(2, 4, std::string("\x05\0\0\0", 4))},
    };
    // The all-items limit: 65536 + 4 vertices in two items.
    cases[6].body = OneItemBody(65536, (2 * 4 - 2) * 16383, 4, 16384);
    // Index 6 is the row left empty in the table, so moving rows means changing it. The item count
    // sits at bytes 2 to 5, after two leading bytes, and is raised to 2 for the item appended
    // next.
    cases[6].body.replace(2, 4, std::string("\x02\0\0\0", 4));
    // Dropping the first 6 bytes removes the second body's header and leaves just its item. Each
    // item is within the limit alone; only their sum, 65540, is too large.
    cases[6].body += OneItemBody().substr(6);
    for (const Case& c : cases) {
        EXPECT_FALSE(ReadBytes(*set, c.body, "systems\\damaged.bg")) << c.what;
        EXPECT_EQ(set->LastReadError, CosmicReadError::Damaged) << c.what;
        // The same set goes through all the cases, so a refusal must leave both the item and its
        // built state untouched.
        EXPECT_EQ(set->Count, 1) << c.what;
        EXPECT_FALSE(set->Stale) << c.what;
    }
    EXPECT_NE(Log().find("systems\\damaged.bg"), std::string::npos);
    // A 259-character name and exactly 65536 vertices are accepted.
    EXPECT_TRUE(ReadBytes(*set, OneItemBody(4, 2, 2, 2, 259)));
    EXPECT_TRUE(ReadBytes(*set, OneItemBody(65536, (2 * 4 - 2) * 16383, 4, 16384)));
    // The total is exactly the new item's vertices: a successful read replaces the old contents
    // instead of adding to them.
    EXPECT_EQ(set->VertexTotal(), 65536);
}

// Unlike a damaged file, one without items clears the set. The six sky patches built first make
// that visible in the count.
TEST_F(CosmicTest, FileWithoutItemsFailsAndEmptiesTheSet) {
    ASSERT_TRUE(MakeSky(false));
    auto set = NewSet();
    set->BuildSky(1.0f, kPalette, 0);
    EXPECT_FALSE(ReadBytes(*set, OneItemBody(4, 2, 2, 2, 0, 1, 0)));
    EXPECT_EQ(set->LastReadError, CosmicReadError::Empty);
    EXPECT_EQ(set->Count, 0);
    // Items holding no vertex are no better.
    EXPECT_FALSE(ReadBytes(*set, OneItemBody(0, 0, 0, 0)));
    EXPECT_EQ(set->LastReadError, CosmicReadError::Empty);
}

TEST_F(CosmicTest, MissingMistTextureFailsInit) {
    ASSERT_TRUE(MakeScene(false));
    // Built directly instead of through NewSet so that the result of Init can be checked.
    CCosmic set;
    EXPECT_FALSE(set.Init(ds_.get()));
}

}  // namespace
}  // namespace astrontest

namespace astrontest {
namespace {

class CosmicDeathTest : public AstronFixture {};

TEST_F(CosmicDeathTest, MissingStarTextureEndsWithTheAssertionBox) {
    ASSERT_TRUE(MakeScene(false));
    // The mist texture has to be there because Init fails without it, and the failure wanted here
    // comes later, in BuildSky.
    PutTex("starfields/mist", SolidTex(0xFFFFFFFFu));
    PutTex("starfields/starsbg", SolidTex(0xFFFFFFFFu));  // but no "starsbg_low"
    auto set = NewSet();
    set->BuildSky(1.0f, kPalette, 5000);  // present: fine
    EXPECT_EQ(set->Count, 12);
    // The failing build runs in a child process that must exit with code 3. Memory changed there
    // does not reach this process, so the log lines checked next have to arrive through something
    // that outlives the child.
    EXPECT_EXIT(set->BuildSky(1.0f, kPalette, 500), ::testing::ExitedWithCode(3), "");
    EXPECT_NE(Log().find("File: cosmic"), std::string::npos) << Log();
    // This matches the source text of the asserted expression, so rewording that expression in
    // BuildSky breaks the test even if the behaviour stays the same.
    EXPECT_NE(Log().find("nstars < 1000 ? \"starfields\\\\starsbg_low\""), std::string::npos) << Log();
}

}  // namespace
}  // namespace astrontest

namespace astrontest {
namespace {

class CosmicDrawTest : public AstronFixture {};

TEST_F(CosmicDrawTest, StarPatchesDrawOneOrTwoLayersByZoom) {
    ASSERT_TRUE(MakeSky(false));
    auto set = NewSet();
    set->BuildSky(1.0f, kPalette, 2000);
    ds_->Aspect = 4.0f / 3.0f;
    // At zoom 1.2 the second star layer adds no draws, while at 1.5 it is already drawn, so it
    // sets in between the two. At 2.8 the first layer still has a weight of about 0.17, so both
    // are drawn: 6 + 2 * 6 = 18.
    struct Case {
        float zoom;  // projection scale over that of a 70-degree view
        int draws;   // six sky patches once, six star patches once or twice
    } cases[] = {{1.0f, 12}, {2.8f, 18}, {1.5f, 18}, {1.2f, 12}};
    for (const Case& c : cases) {
        Matrix4 p = IdentityMatrix();
        p.m[1][1] = 1.428148f * c.zoom;
        ds_->SetProjectionTransform(p);
        set->Render(MakeVector(0, 0, 0));
        EXPECT_EQ(set->DrawsLastRender, c.draws) << c.zoom;
    }
    // Hidden textured items leave only the sky patches.
    set->HideTextured = 1;
    // The projection is still that of the last case, zoom 1.2, which gave 12 draws; the drop to 6
    // comes from the flag alone.
    set->Render(MakeVector(0, 0, 0));
    EXPECT_EQ(set->DrawsLastRender, 6);
}

}  // namespace
}  // namespace astrontest
