#include <epoxy/gl.h>
#include <squish.h>

#include <cmath>
#include <vector>

#include "gfxfixture.h"

class ResourceTest : public GfxTest {
protected:
    void TextureOnly() {
        dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        dev_->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
        dev_->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
    }
    // Draws the 4 x 4 texture texel for pixel at (0..3, 0..3).
    void DrawTexels(GfxTexture* t) {
        dev_->SetTexture(0, t);
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        TLVertex v[4] = {{-0.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 0, 1}, {-0.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0},
                         {3.5f, 3.5f, 0, 1, 0xFFFFFFFFu, 1, 1}, {3.5f, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0}};
        dev_->SetFVF(kTL);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), 0);
        dev_->SetTexture(0, nullptr);
    }
    GfxTexture* Make(GfxFormat f, const void* level0, size_t bytes) {
        GfxTexture* t = nullptr;
        EXPECT_GE(dev_->CreateTexture(4, 4, 1, 0, f, GFXPOOL_MANAGED, &t), 0) << f;
        if (!t) return nullptr;
        GfxLockedRect lr;
        t->LockRect(0, 0, &lr, 0);
        EXPECT_EQ(t->LevelBytes(0), bytes);
        std::memcpy(lr.pBits, level0, bytes);
        t->UnlockRect(0, 0);
        return t;
    }
};

// Plain formats: every texel of a 4 x 4 level holds one value; the sampled
// colour is the value's meaning in 8-bit channels.
TEST_F(ResourceTest, PlainTextureFormatsSampleAsTheirChannels) {
    TextureOnly();
    auto half = [](float f) {  // exact for the values used
        uint32_t b = GfxFloatBits(f);
        return uint16_t(((b >> 16) & 0x8000) | ((((b >> 23) & 0xFF) - 112) << 10) | ((b >> 13) & 0x3FF));
    };
    struct Case {
        GfxFormat f;
        std::vector<uint8_t> texel;
        uint32_t want;  // 0xAARRGGBB
        int tol;
    };
    auto bytes = [](auto v) {
        std::vector<uint8_t> b(sizeof v);
        std::memcpy(b.data(), &v, sizeof v);
        return b;
    };
    auto raw = [](const void* p, size_t n) {
        return std::vector<uint8_t>(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    uint16_t h4[4] = {half(0.5f), half(0.25f), half(1.0f), half(0.75f)};
    float f4[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    uint16_t u4[4] = {0x8000, 0x4000, 0xFFFF, 0x0000};
    std::vector<Case> cases = {
        {GFXFMT_A8R8G8B8, bytes(uint32_t(0x80402010u)), 0x80402010u, 0},
        {GFXFMT_X8R8G8B8, bytes(uint32_t(0x00402010u)), 0xFF402010u, 0},
        {GFXFMT_R5G6B5, bytes(uint16_t(0xF81Fu)), 0xFFFF00FFu, 0},
        {GFXFMT_R5G6B5, bytes(uint16_t(0x07E0u)), 0xFF00FF00u, 0},
        {GFXFMT_A4R4G4B4, bytes(uint16_t(0x8F40u)), 0x88FF4400u, 1},
        {GFXFMT_A8R3G3B2, bytes(uint16_t(0x80E3u)), 0x80FF00FFu, 1},
        {GFXFMT_A16B16G16R16F, raw(h4, sizeof h4), 0xBF8040FFu, 1},
        {GFXFMT_A32B32G32R32F, raw(f4, sizeof f4), 0xFF4080BFu, 1},
        {GFXFMT_A16B16G16R16, raw(u4, sizeof u4), 0x008040FFu, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> level;
        for (int i = 0; i < 16; ++i) level.insert(level.end(), c.texel.begin(), c.texel.end());
        GfxTexture* t = Make(c.f, level.data(), level.size());
        ASSERT_NE(t, nullptr);
        DrawTexels(t);
        uint32_t p = Pixel(2, 1);
        for (int sh : {24, 16, 8, 0}) EXPECT_NEAR(Ch(p, sh), Ch(c.want, sh), c.tol) << "format " << c.f << " shift " << sh;
        t->Release();
    }
    GfxTexture* p8 = nullptr;
    EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, GFXFMT_P8, GFXPOOL_MANAGED, &p8), GFXERR_NOTAVAILABLE);
    EXPECT_FALSE(dev_->FormatSupported(GFXFMT_D24S8, 0, GFXRTYPE_TEXTURE));
    EXPECT_TRUE(dev_->FormatSupported(GFXFMT_D24S8, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_TEXTURE));
    EXPECT_TRUE(dev_->FormatSupported(GFXFMT_D24S8, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_SURFACE));
}

// DXT blocks decode to the same pixels whether GL takes them compressed or
// the device decodes them on upload.
TEST_F(ResourceTest, DxtBlocksCompressedOrDecodedGiveTheSamePixels) {
    TextureOnly();
    // DXT1: red and blue end points, indices 0 1 2 3 along each row.
    const uint8_t dxt1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // DXT3: explicit alpha 0, 5, 10, 15 along each row, colour as above.
    const uint8_t dxt3[16] = {0x50, 0xFA, 0x50, 0xFA, 0x50, 0xFA, 0x50, 0xFA,
                              0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    // DXT5: alpha end points 255 and 0 with interpolated codes.
    const uint8_t dxt5[16] = {0xFF, 0x00, 0x88, 0x46, 0x3A, 0x88, 0x46, 0x3A,
                              0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
    struct Case {
        GfxFormat f;
        const uint8_t* block;
        size_t size;
        int flags;
    } cases[] = {{GFXFMT_DXT1, dxt1, 8, squish::kDxt1}, {GFXFMT_DXT3, dxt3, 16, squish::kDxt3},
                 {GFXFMT_DXT5, dxt5, 16, squish::kDxt5}};
    for (const Case& c : cases) {
        uint8_t rgba[64];
        squish::Decompress(rgba, c.block, c.flags);
        for (bool compressed : {true, false}) {
            dev_->SetCompressedUpload(compressed);
            GfxTexture* t = Make(c.f, c.block, c.size);
            ASSERT_NE(t, nullptr);
            DrawTexels(t);
            std::vector<uint32_t> px = Pixels();
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const uint8_t* e = rgba + (y * 4 + x) * 4;
                    uint32_t p = px[size_t(y) * kSize + x];
                    EXPECT_NEAR(Ch(p, 16), e[0], 1) << c.f << (compressed ? " gl" : " decoded") << " " << x << "," << y;
                    EXPECT_NEAR(Ch(p, 8), e[1], 1);
                    EXPECT_NEAR(Ch(p, 0), e[2], 1);
                    EXPECT_NEAR(Ch(p, 24), e[3], 1);
                }
            t->Release();
        }
    }
    dev_->SetCompressedUpload(true);
}

// Render targets: a texture target, a cube face, a copy between surfaces,
// indexed drawing from device buffers and an occlusion query.
TEST_F(ResourceTest, TargetsCopiesIndexedDrawsAndQueries) {
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    GfxTexture* cube = nullptr;
    ASSERT_GE(dev_->CreateCubeTexture(16, 1, GFXUSAGE_RENDERTARGET, GFXFMT_A8R8G8B8, GFXPOOL_DEFAULT, &cube), 0);
    GfxSurface* face = nullptr;
    ASSERT_GE(cube->GetSurfaceLevel(GFXCUBE_NEGATIVE_Y, 0, &face), 0);
    ASSERT_GE(dev_->SetRenderTarget(0, face), 0);
    dev_->SetDepthStencilSurface(nullptr);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF203040u, 1, 0);
    DrawRect(0, 0, 8, 16, 0xFF00FF00u);  // left half green
    // Sample the cube's -y face through reflection-free direct lookup: copy
    // the face to the main target instead.
    dev_->SetRenderTarget(0, rt_);
    dev_->SetDepthStencilSurface(ds_);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    GfxRect dst{10, 10, 26, 26};
    ASSERT_GE(dev_->StretchRect(face, nullptr, rt_, &dst, GFXTEXF_NONE), 0);
    EXPECT_EQ(Pixel(12, 12), 0xFF00FF00u);
    EXPECT_EQ(Pixel(22, 20), 0xFF203040u);
    EXPECT_EQ(Pixel(9, 12), 0u);
    face->Release();
    cube->Release();

    // Indexed draw from device buffers with a base vertex.
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    ASSERT_GE(dev_->CreateVertexBuffer(8 * sizeof(TLVertex), GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY, kTL,
                                       GFXPOOL_DEFAULT, &vb), 0);
    ASSERT_GE(dev_->CreateIndexBuffer(6 * 2, 0, GFXPOOL_MANAGED, &ib), 0);
    TLVertex* v = nullptr;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), GFXLOCK_DISCARD);
    for (int q = 0; q < 2; ++q) {
        float x0 = 40.0f + q * 10, c = 0;
        (void)c;
        uint32_t col = q ? 0xFFFF0000u : 0xFF0000FFu;
        v[q * 4 + 0] = {x0, 40, 0, 1, col, 0, 0};
        v[q * 4 + 1] = {x0 + 8, 40, 0, 1, col, 0, 0};
        v[q * 4 + 2] = {x0, 48, 0, 1, col, 0, 0};
        v[q * 4 + 3] = {x0 + 8, 48, 0, 1, col, 0, 0};
    }
    vb->Unlock();
    uint16_t* idx = nullptr;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    const uint16_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, quad, sizeof quad);
    ib->Unlock();
    dev_->SetFVF(kTL);
    dev_->SetStreamSource(vb, 0, sizeof(TLVertex));
    dev_->SetIndices(ib);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    ASSERT_GE(dev_->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 4, 0, 4, 0, 2), 0);  // second quad only
    EXPECT_EQ(Pixel(52, 44), 0xFFFF0000u);
    EXPECT_EQ(Pixel(44, 44), 0u);
    EXPECT_EQ(dev_->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, 0, 4, 4, 2), GFXERR_INVALIDCALL);  // past the indices
    EXPECT_EQ(dev_->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 6, 0, 4, 0, 2), GFXERR_INVALIDCALL);  // past the vertices
    EXPECT_EQ(dev_->DrawPrimitive(GFXPT_TRIANGLELIST, 4, 2), GFXERR_INVALIDCALL);
    EXPECT_GE(dev_->DrawPrimitive(GFXPT_TRIANGLESTRIP, 4, 2), 0);

    // Occlusion: samples of a 6 x 5 rectangle, then none behind a depth wall.
    GfxQuery* q = nullptr;
    ASSERT_GE(dev_->CreateQuery(&q), 0);
    dev_->Clear(GFXCLEAR_ZBUFFER, 0, 1, 0);
    q->Begin();
    DrawRect(0, 0, 6, 5, 0xFFFFFFFFu);
    q->End();
    uint32_t n = 0;
    while (q->GetData(&n, true) == GFX_FALSE) {
    }
    EXPECT_EQ(n, 30u);
    dev_->SetRenderState(GFXRS_ZENABLE, 1);
    dev_->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    DrawRect(0, 0, 64, 64, 0xFF000000u, 0.1f);
    q->Begin();
    DrawRect(0, 0, 6, 5, 0xFFFFFFFFu, 0.5f);
    q->End();
    while (q->GetData(&n, true) == GFX_FALSE) {
    }
    EXPECT_EQ(n, 0u);
    q->Release();
    dev_->SetStreamSource(nullptr, 0, 0);
    dev_->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

// Point sprites spread texture coordinates over the point; cylindrical wrap
// interpolates texture coordinates the short way across the seam.
TEST_F(ResourceTest, PointSpritesAndCylindricalWrap) {
    const uint32_t quads[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    GfxTexture* t = nullptr;
    ASSERT_GE(dev_->CreateTexture(2, 2, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
    GfxLockedRect lr;
    t->LockRect(0, 0, &lr, 0);
    for (int i = 0; i < 4; ++i)
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + (i / 2) * lr.Pitch)[i % 2] = quads[i];
    t->UnlockRect(0, 0);
    TextureOnly();
    dev_->SetTexture(0, t);
    dev_->SetRenderState(GFXRS_POINTSPRITEENABLE, 1);
    dev_->SetRenderState(GFXRS_POINTSIZE, GfxFloatBits(16.0f));
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    TLVertex p = {32, 32, 0.5f, 1, 0xFFFFFFFFu, 0, 0};
    dev_->SetFVF(kTL);
    ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_POINTLIST, 1, &p, sizeof p), 0);
    EXPECT_EQ(Pixel(27, 27), quads[0]);  // top left of the sprite: texel (0, 0)
    EXPECT_EQ(Pixel(37, 27), quads[1]);
    EXPECT_EQ(Pixel(27, 37), quads[2]);
    EXPECT_EQ(Pixel(37, 37), quads[3]);
    dev_->SetRenderState(GFXRS_POINTSPRITEENABLE, 0);

    // A strip whose u runs 0.9 -> 0.1 across 20 pixels: without wrap it
    // sweeps back over the whole texture, with wrap it crosses the seam.
    const uint32_t stripes[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    GfxTexture* s = nullptr;
    ASSERT_GE(dev_->CreateTexture(4, 1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &s), 0);
    s->LockRect(0, 0, &lr, 0);
    std::memcpy(lr.pBits, stripes, 16);
    s->UnlockRect(0, 0);
    dev_->SetTexture(0, s);
    TLVertex v[4] = {{0, 8, 0, 1, 0xFFFFFFFFu, 0.9f, 0}, {0, 0, 0, 1, 0xFFFFFFFFu, 0.9f, 0},
                     {20, 8, 0, 1, 0xFFFFFFFFu, 0.1f, 0}, {20, 0, 0, 1, 0xFFFFFFFFu, 0.1f, 0}};
    for (uint32_t wrap : {0u, uint32_t(GFXWRAP_U)}) {
        dev_->SetRenderState(GFXRS_WRAP0, wrap);
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)), 0);
        // Pixel 12: u = 0.42 without wrap, 1.02 (0.02) with it; pixel 7:
        // 0.62 without, 0.97 with.
        EXPECT_EQ(Pixel(12, 4), wrap ? stripes[0] : stripes[1]) << wrap;
        EXPECT_EQ(Pixel(7, 4), wrap ? stripes[3] : stripes[2]) << wrap;
    }
    dev_->SetRenderState(GFXRS_WRAP0, 0);
    dev_->SetTexture(0, nullptr);
    s->Release();
    t->Release();
}

// A depth texture drawn into as the depth surface and then sampled by a
// texture stage compares the third coordinate against the stored depth.
TEST_F(ResourceTest, DepthTextureSamplesAsAShadowCompare) {
    GfxTexture* depth = nullptr;
    ASSERT_GE(dev_->CreateTexture(16, 16, 1, GFXUSAGE_DEPTHSTENCIL, GFXFMT_D24S8, GFXPOOL_DEFAULT, &depth), 0);
    GfxSurface* ds = nullptr;
    ASSERT_GE(depth->GetSurfaceLevel(0, 0, &ds), 0);
    GfxSurface* colour = nullptr;
    ASSERT_GE(dev_->CreateRenderTarget(16, 16, GFXFMT_A8R8G8B8, &colour), 0);
    dev_->SetRenderTarget(0, colour);
    dev_->SetDepthStencilSurface(ds);
    dev_->SetRenderState(GFXRS_ZENABLE, 1);
    dev_->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFFFFFFu, 0.5f);
    dev_->SetRenderState(GFXRS_ZENABLE, 0);
    dev_->SetRenderState(GFXRS_ZWRITEENABLE, 0);
    dev_->SetRenderTarget(0, rt_);
    dev_->SetDepthStencilSurface(ds_);
    ds->Release();
    colour->Release();

    struct V {
        float x, y, z, rhw;
        uint32_t c;
        float u, v, ref;
    };
    const uint32_t fvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT) | GfxFvfTexCoordSize3(0);
    TextureOnly();
    dev_->SetTexture(0, depth);
    dev_->SetFVF(fvf);
    for (float ref : {0.4f, 0.6f}) {
        V q[4] = {{0, 8, 0, 1, 0xFFFFFFFFu, 0, 1, ref}, {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, ref},
                  {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1, ref}, {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0, ref}};
        dev_->Clear(GFXCLEAR_TARGET, 0xFF808080u, 1, 0);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V)), 0);
        EXPECT_EQ(Pixel(4, 4) & 0xFFFFFFu, ref < 0.5f ? 0xFFFFFFu : 0u) << ref;
    }
    // A pixel program declares a plain sampler and reads the stored depth
    // (the shadow-map programs compare it themselves); the stages compare
    // again once the program is gone.
    GfxProgram* reader = nullptr;
    ASSERT_GE(dev_->CreatePixelProgram("uniform sampler2D s0;\n"
                                       "void QuarnMain() { QuarnOutput(vec4(texture(s0, TC(0).xy).rrr, 1.0)); }\n",
                                       &reader),
              0);
    V q[4] = {{0, 8, 0, 1, 0xFFFFFFFFu, 0, 1, 0.6f}, {0, 0, 0, 1, 0xFFFFFFFFu, 0, 0, 0.6f},
              {8, 8, 0, 1, 0xFFFFFFFFu, 1, 1, 0.6f}, {8, 0, 0, 1, 0xFFFFFFFFu, 1, 0, 0.6f}};
    for (GfxProgram* p : {reader, static_cast<GfxProgram*>(nullptr)}) {
        dev_->SetPixelProgram(p);
        dev_->Clear(GFXCLEAR_TARGET, 0xFF808080u, 1, 0);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V)), 0);
        if (p) EXPECT_NEAR(int(Pixel(4, 4) & 0xFF), 128, 2) << "the stored depth 0.5";
        else EXPECT_EQ(Pixel(4, 4) & 0xFFFFFFu, 0u) << "0.6 behind the stored 0.5";
    }
    reader->Release();
    dev_->SetTexture(0, nullptr);
    depth->Release();
}

// The engine's vertex format codes and their sizes.
TEST(GfxFormats, VertexFormatSizes) {
    struct {
        uint32_t fvf, size;
    } cases[] = {{2, 12}, {66, 16}, {274, 32}, {324, 28}, {450, 28}, {65858, 28}, {1311506, 56}, {0x1D2, 40},
                 {0x006, 0}, {0, 0}};
    for (auto c : cases) EXPECT_EQ(GfxFvfSize(c.fvf), c.size) << c.fvf;
}

// The anisotropic filtering the device offers, by the GL renderer string
// and the driver's own maximum: none on a software rasterizer, whose filter
// has no bound of its own; on a graphics card the driver's maximum up to
// the device's cap.
TEST(GfxAnisotropy, SoftwareRasterizersGetNoneAndCardsTheCappedMaximum) {
    const struct {
        const char* renderer;
        bool extension;
        int driverMaximum;
        bool software;
        int offered;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true, 16, true, 1},
        {"softpipe", true, 16, true, 1},
        {"Mesa X11 swrast", true, 16, true, 1},
        {"Software Rasterizer", true, 16, true, 1},
        {"zink Vulkan 1.3(llvmpipe (LLVM 15.0.6, 256 bits) (MESA_LLVMPIPE))", true, 16, true, 1},
        {"LLVMPIPE (upper case)", true, 16, true, 1},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", true, 16, false, kGfxAnisotropyCap},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", true, 16, false, kGfxAnisotropyCap},
        {"NVIDIA GeForce GTX 1060/PCIe/SSE2", true, 4, false, 4},
        {"a card whose driver reports nothing usable", true, 0, false, 1},
        {"a card without the extension", false, 16, false, 1},
        {"", true, 16, false, kGfxAnisotropyCap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.renderer);
        EXPECT_EQ(GfxSoftwareRenderer(c.renderer), c.software);
        EXPECT_EQ(GfxOfferedAnisotropy(c.renderer, c.extension, c.driverMaximum), c.offered);
    }
    EXPECT_GT(kGfxAnisotropyCap, 1);
    EXPECT_LT(kGfxAnisotropyCap, 16);
}

// A host that draws with the same context changes GL state behind the
// device; after InvalidateGlState the device sets everything again.
TEST_F(ResourceTest, HostStateChangesAreForgottenOnInvalidate) {
    dev_->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    dev_->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    DrawRect(0, 0, 8, 8, 0xFF00FF00u);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    // The host's own drawing leaves colour writes off and another program.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glUseProgram(0);
    glEnable(GL_CULL_FACE);
    dev_->InvalidateGlState();
    DrawRect(8, 0, 16, 8, 0xFFFF0000u);
    EXPECT_EQ(Pixel(12, 4), 0xFFFF0000u);
}
