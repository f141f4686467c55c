// What the briefing movie draws, read back from the headless GL picture:
// overlay and lace alone without a view, one layer straight to the screen,
// layers composited by the compose program (key colour, far colour, the
// blue limit's threshold, the grain band), the same scene without pixel
// programs, the cover rectangle in both targets, and inactive layers.
#include <cmath>
#include <set>

#include "gui/text/dscreen.h"
#include "engine/scene/sframe.h"
#include "moviefixture.h"

namespace movietest {
namespace {

constexpr uint32_t kGreen = 0x00FF00u, kRed = 0xFF0000u;
const float kGreenC[4] = {0, 1, 0, 1};
const float kRedC[4] = {1, 0, 0, 1};

// Two layers: the back one all green, the front one a 16 x 16 pixel square
// at the screen centre in the colour, with the blue limit.
class Layers : public MovieTest {
protected:
    void Build(const float colour[4], float blueLimit) {
        BView* v = View(2);
        Sprite(v->layers[0], 512, 384, 200, kGreenC);
        front = Sprite(v->layers[1], 512, 384, 16, colour);
        v->layers[1]->SetBlueLimit(blueLimit);
    }
    BSprite* front = nullptr;
};

TEST_F(MovieTest, WithoutAViewOnlyTheOverlayAndTheLaceShow) {
    WriteImage("textures/fx/lace.tex", 8, 8, Rgba{1, 1, 1, 1});
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    DScreen* overlay = movie.Overlay();
    overlay->pen.size = 16;
    overlay->pen.color = Colour{0, 0, 1, 1};
    overlay->pen.x = 0;
    overlay->pen.y = 0;
    overlay->Print("WW");
    movie.Tick(0.1f);
    const std::vector<uint32_t> p = Frame();
    // The lace adds (27, 30, 33) everywhere; the text is blue under it.
    EXPECT_TRUE(Near(At(p, 64, 48), 0x1B1E21u)) << std::hex << At(p, 64, 48);
    EXPECT_TRUE(Near(At(p, 120, 90), 0x1B1E21u)) << std::hex << At(p, 120, 90);
    EXPECT_TRUE(Near(At(p, 1, 1), 0x1B1EFFu)) << std::hex << At(p, 1, 1);
}

TEST_F(MovieTest, OneSpriteLayerShowsItsColourAtTheScreenCentre) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BView* v = View(1);
    BSprite* s = Sprite(v->layers[0], 512, 384, 8, kRedC);  // 64 frame units: 8 pixels
    movie.Tick(0.02f);
    std::vector<uint32_t> p = Frame();
    EXPECT_EQ(At(p, 64, 48), kRed);
    EXPECT_EQ(At(p, 61, 45), kRed);
    EXPECT_EQ(At(p, 56, 48), 0u) << "left of the square";
    EXPECT_EQ(At(p, 10, 10), 0u);
    // It moves by its velocity: 160 frame units a second for a second.
    s->SetVelocity(160, 0);
    for (int i = 0; i < 10; ++i) movie.Tick(0.1f);
    p = Frame();
    EXPECT_EQ(At(p, 84, 48), kRed);
    EXPECT_EQ(At(p, 62, 48), 0u);
}

TEST_F(Layers, TheComposeProgramKeysGlowsAndMovesItsThresholdWithTheBlueLimit) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    struct Case {
        const char* what;
        float colour[4];
        float blueLimit;
        uint32_t expected;  // the centre pixel
    } cases[] = {
        {"key colour shows the picture behind", {0.3f, 0.3f, 1, 1}, 1, kGreen},
        {"far colour shows itself", {1, 0, 0, 1}, 1, kRed},
        // distance² 1.0 to the key: above 1.2 - 0.9 x limit at limit 1 ...
        {"yellowish over the threshold", {0.3f, 0.3f, 0, 1}, 1, 0x4D4D00u},
        // ... below it at limit 0.
        {"yellowish under a lowered limit", {0.3f, 0.3f, 0, 1}, 0, kGreen},
    };
    for (const Case& c : cases) {
        movie.Close();
        ASSERT_TRUE(movie.Start(nullptr, "test"));
        Build(c.colour, c.blueLimit);
        movie.Tick(0.02f);
        const std::vector<uint32_t> p = Frame();
        EXPECT_TRUE(Near(At(p, 64, 48), c.expected)) << c.what << ": " << std::hex << At(p, 64, 48);
        EXPECT_EQ(At(p, 10, 10), kGreen) << c.what << ": the back layer around it";
    }
}

TEST_F(Layers, ColoursNearTheKeyBecomeGrain) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    // Distance² 0.2 to the key: k = 0.4, inside the grain band (0.35, 0.5]
    // where the noise picks the layer or the picture behind.
    const float nearKey[4] = {0.3f, 0.3f, 0.55f, 1};
    Build(nearKey, 1);
    movie.Tick(0.02f);
    const std::vector<uint32_t> p = Frame();
    // The picture is scaled down to the screen with linear filtering, so a
    // pixel blends its texels: each is a mix t x layer + (1 - t) x behind.
    std::set<int> mixes;
    for (int y = 44; y < 52; ++y)
        for (int x = 60; x < 68; ++x) {
            const uint32_t c = At(p, x, y);
            const float t = float(c >> 16 & 255) / 77.0f;
            const uint32_t blend = uint32_t(std::lround(t * 77)) << 16 | uint32_t(std::lround(t * 77 + (1 - t) * 255)) << 8 |
                                   uint32_t(std::lround(t * 140));
            EXPECT_TRUE(Near(c, blend, 4)) << x << "," << y << ": " << std::hex << c;
            mixes.insert(int(std::lround(t * 4)));
        }
    EXPECT_GE(mixes.size(), 3u) << "grain, not one flat colour";
}

TEST_F(Layers, WithoutPixelProgramsTheLayersDifferOnlyWhereTheGlowMaskIs) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    ASSERT_TRUE(movie.UsesPixelPrograms());
    Build(kRedC, 1);
    movie.Tick(0.02f);
    const std::vector<uint32_t> withPrograms = Frame();
    movie.Close();
    ds->Model11 = false;
    const bool started = movie.Start(nullptr, "test");
    ds->Model11 = true;
    ASSERT_TRUE(started);
    EXPECT_FALSE(movie.UsesPixelPrograms());
    EXPECT_EQ(movie.frameB, nullptr);
    Build(kRedC, 1);
    movie.Tick(0.02f);
    const std::vector<uint32_t> blended = Frame();
    // The square covers pixels 56..71 x 40..55; the blurred mask reaches a
    // few pixels beyond its edge.
    int differing = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool nearEdge = x >= 52 && x < 76 && y >= 36 && y < 60 && !(x >= 59 && x < 69 && y >= 43 && y < 53);
            if (Near(At(withPrograms, x, y), At(blended, x, y))) continue;
            ++differing;
            EXPECT_TRUE(nearEdge) << x << "," << y << ": " << std::hex << At(withPrograms, x, y) << " vs "
                                  << At(blended, x, y);
        }
    EXPECT_EQ(At(blended, 64, 48), kRed);
    EXPECT_EQ(At(blended, 10, 10), kGreen);
    EXPECT_LT(differing, 24 * 24 - 10 * 10 + 1);
}

// A render-target texture's pixel (0xAARRGGBB).
uint32_t TargetPixel(DSpace* ds, SFrame* f, int x, int y) {
    GfxSurface* readback = nullptr;
    EXPECT_GE(ds->CreateImageSurface(kMovieTargetSize, kMovieTargetSize, GFXFMT_A8R8G8B8, &readback), 0);
    if (!readback) return 0xDEADBEEFu;
    EXPECT_GE(ds->Device->GetRenderTargetData(f->Surface, readback), 0);
    GfxLockedRect lr{};
    readback->LockRect(&lr, 0);
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
    const uint32_t p = row[x];
    readback->UnlockRect();
    readback->Release();
    return p;
}

TEST_F(Layers, ACoverIsBlackInThePictureAndClearWhiteInTheMask) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    Build(kRedC, 1);
    front->SetScale(200);  // the front layer fills the target
    movie.currentView->layers[1]->SetCover(0, 0, 512, 384);  // the top-left quarter
    movie.Tick(0.02f);
    const std::vector<uint32_t> p = Frame();
    // The targets have the display's format, without alpha: colours only.
    EXPECT_EQ(TargetPixel(ds, movie.frameA, 64, 64) & 0xFFFFFFu, 0u);
    EXPECT_EQ(TargetPixel(ds, movie.frameB, 64, 64) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(TargetPixel(ds, movie.frameA, 400, 400) & 0xFFFFFFu, kRed);
    EXPECT_EQ(TargetPixel(ds, movie.frameB, 400, 400) & 0xFFFFFFu, 0u);
    // On the screen the cover lets the back layer through.
    EXPECT_EQ(At(p, 16, 12), kGreen);
    EXPECT_EQ(At(p, 100, 80), kRed);
}

TEST_F(Layers, AnInactiveLayerIsNeitherUpdatedNorDrawnAndSwapsNoTargets) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    Build(kRedC, 1);
    BLayer* back = movie.currentView->layers[0];
    BLayer* layer = movie.currentView->layers[1];
    front->SetVelocity(100, 0);
    layer->SetFovVelocity(0.1f);
    layer->SetActive(false);
    SFrame* c = movie.frameC;
    SFrame* d = movie.frameD;
    movie.Tick(0.5f);
    EXPECT_EQ(front->position[0], 512.0f);
    EXPECT_EQ(layer->camera.fov, 0.6981317f);
    std::vector<uint32_t> p = Frame();
    EXPECT_EQ(movie.frameC, c);
    EXPECT_EQ(movie.frameD, d);
    EXPECT_EQ(At(p, 64, 48), kGreen);
    // Active again: updated, drawn, and C and D trade roles.
    layer->SetActive(true);
    movie.Tick(0.5f);
    EXPECT_EQ(front->position[0], 562.0f);
    p = Frame();
    EXPECT_EQ(movie.frameC, d);
    EXPECT_EQ(movie.frameD, c);
    EXPECT_EQ(At(p, 70, 48), kRed);
    // The back layer alone inactive: the front layer is the first and only.
    back->SetActive(false);
    p = Frame();
    EXPECT_EQ(At(p, 70, 48), kRed);
    EXPECT_EQ(At(p, 10, 10), 0u);
}

}  // namespace
}  // namespace movietest
