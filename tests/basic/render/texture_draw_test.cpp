#include <cmath>
#include <cstdlib>

#include "basic/render/ddynres.h"
#include "gl/readback.h"
#include "texfixture.h"

using namespace textest;

namespace {

// The four vertices the last DrawQuad left in the quad buffer.
std::vector<DScreenVertex> QuadVertices(DTexture* t) {
    void* p = nullptr;
    EXPECT_GE(t->QuadBuffer->Buffer->Buffer->Lock(0, 0, &p, GFXLOCK_READONLY), 0);
    const auto* v = static_cast<const DScreenVertex*>(p);
    std::vector<DScreenVertex> out(v, v + 4);
    t->QuadBuffer->Buffer->Buffer->Unlock();
    return out;
}

class TextureQuad : public TexFixture {
protected:
    DTexture* Load(const std::string& name, const std::string& bytes) {
        Put(name, bytes);
        return DTexture::GetTexture(ds_.get(), name.c_str());
    }
};

}  // namespace

// The clip rule: a quad beyond an edge of the rectangle draws nothing; an
// edge outside is moved onto the rectangle and its texel coordinate moved
// by the same fraction. Texel coordinates are divided by the allocated size.
TEST_F(TextureQuad, ClipRectangleTable) {
    ASSERT_TRUE(MakeSpace(false));
    // 48 x 24 image: allocated 64 x 32.
    DTexture* t = Load("clip", BuildTex(48, 24, {MakeChain(4, 48, 24, 1, 0)}));
    ASSERT_NE(t, nullptr);
    const GfxRect clip{10, 20, 110, 70};
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool drawn;
        float cx1, cy1, cx2, cy2;  // clipped corners
        float s1, t1, s2, t2;      // texels at the clipped corners
    } cases[] = {
        {"inside", 20, 30, 68, 54, true, 20, 30, 68, 54, 0, 0, 48, 24},
        {"left edge outside", 0, 30, 40, 54, true, 10, 30, 40, 54, 12, 0, 48, 24},
        {"all edges outside", 0, 0, 120, 80, true, 10, 20, 110, 70, 4, 6, 44, 21},
        {"right and bottom outside", 90, 60, 130, 90, true, 90, 60, 110, 70, 0, 0, 24, 8},
        {"wholly left", -20, 30, 9, 54, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"wholly right", 110, 30, 150, 54, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"wholly above", 20, -5, 60, 19.5f, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"wholly below", 20, 70, 60, 90, false, 0, 0, 0, 0, 0, 0, 0, 0},
        {"touching the left edge", 0, 30, 10, 54, true, 10, 30, 10, 54, 48, 0, 48, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(t->DrawQuad(c.x1, c.y1, c.x2, c.y2, 0xFF8040C0u, &clip), c.drawn);
        EXPECT_EQ(t->QuadReady, c.drawn);
        if (!c.drawn) continue;
        std::vector<DScreenVertex> v = QuadVertices(t);
        // Strip order: (x1, y2), (x1, y1), (x2, y2), (x2, y1).
        const float xs[4] = {c.cx1, c.cx1, c.cx2, c.cx2}, ys[4] = {c.cy2, c.cy1, c.cy2, c.cy1};
        const float ss[4] = {c.s1, c.s1, c.s2, c.s2}, ts[4] = {c.t2, c.t1, c.t2, c.t1};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[size_t(i)].x, xs[i]);
            EXPECT_FLOAT_EQ(v[size_t(i)].y, ys[i]);
            EXPECT_NEAR(v[size_t(i)].u, ss[i] / 64.0f, 1e-6);
            EXPECT_NEAR(v[size_t(i)].v, ts[i] / 32.0f, 1e-6);
            EXPECT_EQ(v[size_t(i)].colour, 0xFF8040C0u);
            EXPECT_EQ(v[size_t(i)].z, 0.0f);
            EXPECT_EQ(v[size_t(i)].rhw, 1.0f);
        }
    }
    // A quad outside its clip rectangle leaves nothing for RenderQuad.
    const uint32_t before = ds_->Stats.Counters[DSTAT_TRIANGLES];
    t->DrawQuad(200, 200, 300, 300, 0xFFFFFFFFu, &clip);
    t->RenderQuad();
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], before);
    t->DrawQuad(20, 30, 40, 50, 0xFFFFFFFFu, &clip, 2, 4, 10, 12);
    std::vector<DScreenVertex> v = QuadVertices(t);
    EXPECT_NEAR(v[1].u, 2 / 64.0f, 1e-6);
    EXPECT_NEAR(v[2].v, 12 / 32.0f, 1e-6);
    t->RenderQuad();
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], before + 2);
    t->Release();
}

class TextureGl : public TextureQuad {
protected:
    void SetUp() override {
        if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
        ASSERT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_), 0);
    }
    void TearDown() override {
        if (readback_) readback_->Release();
        readback_ = nullptr;
        TexFixture::TearDown();
    }
    std::vector<uint32_t> Pixels() {
        return quarn::test::ReadBackBuffer(*ds_, readback_, kW, kH);
    }
    void PointSampling() {
        ds_->Device->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
        ds_->Device->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
        ds_->Device->SetSamplerState(0, GFXSAMP_MIPFILTER, GFXTEXF_NONE);
    }
    GfxSurface* readback_ = nullptr;
};

// DXT1 blocks drawn 8 pixels per texel with point sampling. Block A (colour
// 0 red above colour 1 blue) has the four-colour palette: the endpoints
// exactly, the thirds in between (decoders round the thirds differently by
// one step: 85 or 84). Block B (colour 0 below colour 1) has the
// three-colour palette whose index 3 is transparent black: blended over
// white it leaves the white.
TEST_F(TextureGl, Dxt1BlocksDecodeToTheirPalettes) {
    Level l;
    l.rows = 1;
    l.rowBytes = 16;
    l.data = {0x00, 0xF8, 0x1F, 0x00,   // A: colour 0 = R5G6B5 red, colour 1 = blue
              0xE4,                     // row 0: indices 0 1 2 3
              0x1B,                     // row 1: 3 2 1 0
              0xAA,                     // row 2: 2 2 2 2
              0x11,                     // row 3: 1 0 1 0
              0xE0, 0x07, 0xFF, 0xFF,   // B: colour 0 = green, colour 1 = white
              0xE4, 0xE4, 0xFF, 0x00};  // rows 0, 1: 0 1 2 3; row 2: all 3; row 3: all 0
    Chain c;
    c.format = 6;
    c.levels.push_back(l);
    DTexture* t = Load("dxt1", BuildTex(8, 4, {c}));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Format, 6);
    struct Entry {
        uint32_t colour;
        int tolerance;
    };
    const Entry paletteA[4] = {{0xFF0000u, 0}, {0x0000FFu, 0}, {0xAA0055u, 1}, {0x5500AAu, 1}};
    // Over white: green, white, the half-way green-white, white (transparent).
    const Entry paletteB[4] = {{0x00FF00u, 0}, {0xFFFFFFu, 0}, {0x80FF80u, 1}, {0xFFFFFFu, 0}};
    const int indexA[4][4] = {{0, 1, 2, 3}, {3, 2, 1, 0}, {2, 2, 2, 2}, {1, 0, 1, 0}};
    const int indexB[4][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {3, 3, 3, 3}, {0, 0, 0, 0}};
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFFFFFFFFu, 1.0f, 0);
    PointSampling();
    ds_->SetBlendMode(1);  // source alpha over the target
    ASSERT_TRUE(t->DrawQuad(-0.5f, -0.5f, 63.5f, 31.5f, 0xFFFFFFFFu));
    t->RenderQuad();
    ds_->SetBlendMode(0);
    std::vector<uint32_t> px = Pixels();
    auto near = [](uint32_t a, uint32_t b, int tol) {
        for (int sh : {0, 8, 16})
            if (std::abs(int((a >> sh) & 255) - int((b >> sh) & 255)) > tol) return false;
        return true;
    };
    for (int ty = 0; ty < 4; ++ty)
        for (int tx = 0; tx < 8; ++tx)
            for (int oy : {0, 7})
                for (int ox : {0, 7}) {
                    const int x = tx * 8 + ox, y = ty * 8 + oy;
                    const Entry& e = tx < 4 ? paletteA[indexA[ty][tx]] : paletteB[indexB[ty][tx - 4]];
                    const uint32_t p = px[size_t(y * kW + x)] & 0xFFFFFFu;
                    EXPECT_TRUE(near(p, e.colour, e.tolerance))
                        << "pixel " << x << "," << y << ": " << std::hex << p << " for " << e.colour;
                }
    t->Release();
}

// A clipped quad paints only inside the rectangle, with the texels the
// table says, modulated by the vertex colour.
TEST_F(TextureGl, ClippedQuadPaintsTheMovedTexels) {
    // 8 x 8 texture: texel (x, y) = red 30 x, green 30 y.
    Chain c = MakeChain(4, 8, 8, 1, 0);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t* p = &c.levels[0].data[size_t(y * 32 + x * 4)];
            p[0] = 0, p[1] = uint8_t(30 * y), p[2] = uint8_t(30 * x), p[3] = 255;
        }
    DTexture* t = Load("grad", BuildTex(8, 8, {c}));
    ASSERT_NE(t, nullptr);
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    PointSampling();
    // 4 pixels per texel from (-0.5, -0.5); clipped to x in [8, 24), y in [4, 64).
    const GfxRect clip{8, 4, 24, 64};
    ASSERT_TRUE(t->DrawQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFFFFFFFFu, &clip));
    t->RenderQuad();
    std::vector<uint32_t> px = Pixels();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Pixels whose centres lie on the clip edges depend on the fill rule.
            if (x == 8 || x == 24 || y == 4) continue;
            const uint32_t p = px[size_t(y * kW + x)] & 0xFFFFFFu;
            const bool inside = x >= 8 && x < 24 && y >= 4;
            if (!inside) {
                EXPECT_EQ(p, 0u) << x << "," << y;
                continue;
            }
            const uint32_t want = uint32_t(30 * (x / 4)) << 16 | uint32_t(30 * (y / 4)) << 8;
            EXPECT_EQ(p, want) << x << "," << y;
        }
    // The vertex colour modulates: half grey halves the texels.
    ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    ASSERT_TRUE(t->DrawQuad(-0.5f, -0.5f, 31.5f, 31.5f, 0xFF808080u));
    t->RenderQuad();
    px = Pixels();
    const uint32_t p = px[size_t(30 * kW + 30)];
    EXPECT_NEAR(quarn::test::ChanR(p), 210 * 128 / 255, 1);
    EXPECT_NEAR(quarn::test::ChanG(p), 210 * 128 / 255, 1);
    t->Release();
}
