/*
 * Draws a known picture into a DSpace window, saves surfaces with SaveSurfaceToFile, and compares
 * the files with the framebuffer. SetUp builds the GL context, the DSpace, a readback surface and
 * then the picture, each step needing the one before it. The tests take their reference through
 * Framebuffer, which also fills readback_, so it has to run before readback_ is itself used as a
 * source to save. BMP output is decoded and compared exactly, JPEG within a tolerance because it
 * is lossy, and DDS byte by byte at computed offsets.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "gl/glcontext.h"
#include "gl/readback.h"
#include "tempdir.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

class Screenshot : public ::testing::Test {
protected:
    // DrawPattern relies on these sizes: x * 4 reaches 252 and y * 5 reaches 235, so both fit in
    // one byte. A width above 64 would carry red into the alpha byte.
    static constexpr int kW = 64, kH = 48;
    void SetUp() override {
        ctx_ = std::make_unique<quarn::test::GlContext>(kW, kH);
        // The skip returns from SetUp, but TearDown still runs, so ds_ and readback_ may be null
        // there.
        if (!ctx_->Ok()) GTEST_SKIP() << "no GL context: " << ctx_->Error();
        ds_ = std::make_unique<DSpace>();
        DSpaceHost host;
        host.Gl.framebuffer = ctx_->Framebuffer();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings()));
        ASSERT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_), 0);
        DrawPattern();
    }
    void TearDown() override {
        // Surfaces are released while the device still exists, and the GL context goes last
        // because the DSpace draws through it.
        FreeScreenshotSurface();
        if (readback_) readback_->Release();
        readback_ = nullptr;
        ds_.reset();
        ctx_.reset();
    }
    // A picture with a different colour in every pixel: a texture of
    // (x x 4, y x 5, 255 - x - y) drawn texel for pixel.
    void DrawPattern() {
        DTexture* t = DTexture::CreateBlank(ds_.get(), kW, kH, 4, GFXPOOL_MANAGED, 0, false);
        ASSERT_NE(t, nullptr);
        GfxLockedRect lr{};
        ASSERT_GE(t->Texture->LockRect(0, 0, &lr, 0), 0);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Pitch is the row length in bytes and may exceed kW * 4, so the row offset is
                // added before the cast to 32-bit pixels.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch);
                row[x] = 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | uint32_t(255 - x - y);
            }
        t->Texture->UnlockRect(0, 0);
        ds_->Device->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
        ds_->Device->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
        ds_->Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        // The half-pixel shift puts the centre of pixel x at u = (x + 0.5) / 64, the centre of
        // texel x. With point sampling, each texel lands unblended on one pixel.
        ASSERT_TRUE(t->DrawQuad(-0.5f, -0.5f, kW - 0.5f, kH - 0.5f, 0xFFFFFFFFu));
        t->RenderQuad();
        t->Destroy();
    }
    std::vector<uint32_t> Framebuffer() {
        return quarn::test::ReadBackBuffer(*ds_, readback_, kW, kH);
    }
    // The image file as 0xRRGGBB pixels.
    static std::vector<uint32_t> ReadImage(const std::filesystem::path& file, int* w, int* h) {
        int n = 0;
        // The final 3 asks for packed RGB whatever the file holds. On failure the vector is empty,
        // so callers check the size before they index.
        unsigned char* data = stbi_load(file.string().c_str(), w, h, &n, 3);
        if (!data) return {};
        std::vector<uint32_t> v(size_t(*w) * size_t(*h));
        for (size_t i = 0; i < v.size(); ++i)
            v[i] = uint32_t(data[3 * i]) << 16 | uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2];
        stbi_image_free(data);
        return v;
    }
    quarn::test::TempDir dir_;
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    GfxSurface* readback_ = nullptr;
};

}  // namespace

TEST_F(Screenshot, BmpHoldsExactlyTheFramebuffersPixels) {
    const std::vector<uint32_t> fb = Framebuffer();
    // The pattern really is on the screen (every pixel differs).
    EXPECT_EQ(fb[size_t(10 * kW + 20)] & 0xFFFFFFu, uint32_t(80) << 16 | uint32_t(50) << 8 | uint32_t(225));
    const auto file = dir_.Path() / "shot.bmp";
    ASSERT_TRUE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, file.string().c_str()));
    int w = 0, h = 0;
    std::vector<uint32_t> img = ReadImage(file, &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // The mask drops alpha, which ReadImage does not return. Both sides have the top row first, so
    // a flipped image fails at once.
    for (int i = 0; i < kW * kH; ++i) ASSERT_EQ(img[size_t(i)], fb[size_t(i)] & 0xFFFFFFu) << "pixel " << i;

    // A rectangle of it, from the back buffer and from a system-memory copy.
    const GfxRect r{10, 5, 30, 25};
    for (GfxSurface* s : {ds_->BackBuffer, readback_}) {
        const auto part = dir_.Path() / "part.dib";
        ASSERT_TRUE(SaveSurfaceToFile(ds_.get(), s, &r, part.string().c_str()));
        img = ReadImage(part, &w, &h);
        ASSERT_EQ(w, 20);
        ASSERT_EQ(h, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(img[size_t(y * 20 + x)], fb[size_t((y + 5) * kW + x + 10)] & 0xFFFFFFu)
                    << x << "," << y;
    }
}

// The kind is the first of ".bmp", ".dib", ".dds", ".jpg" found in the name.
TEST_F(Screenshot, FileKindFollowsTheNameText) {
    const std::vector<uint32_t> fb = Framebuffer();
    auto head = [](const std::filesystem::path& f, size_t n) {
        return quarn::test::TempDir::Read(f).substr(0, n);
    };

    // ".dds" stands earlier in this name, yet the result is a BMP, since the order of the kinds
    // decides and not the position in the text.
    const auto both = dir_.Path() / "x.dds.bmp";
    ASSERT_TRUE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, both.string().c_str()));
    EXPECT_EQ(head(both, 2), "BM");

    const auto jpg = dir_.Path() / "seq00001.jpg";
    ASSERT_TRUE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, jpg.string().c_str()));
    EXPECT_EQ(head(jpg, 2), "\xFF\xD8");
    int w = 0, h = 0;
    std::vector<uint32_t> img = ReadImage(jpg, &w, &h);
    ASSERT_EQ(w, kW);
    EXPECT_NEAR(int((img[size_t(20 * kW + 30)] >> 16) & 255), 120, 12);  // lossy, near the red of x = 30

    const auto dds = dir_.Path() / "cube.dds";
    ASSERT_TRUE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, dds.string().c_str()));
    const std::string d = quarn::test::TempDir::Read(dds);
    // A DDS file starts with a 4-byte magic and a 124-byte header. The pixels follow with no row
    // padding: 128 + 64 * 48 * 3 = 9344 bytes.
    ASSERT_EQ(d.size(), 128u + size_t(kW) * kH * 3);
    EXPECT_EQ(d.substr(0, 4), "DDS ");
    EXPECT_EQ(uint8_t(d[12]), kH);  // height, then width
    EXPECT_EQ(uint8_t(d[16]), kW);
    // The offset is 128 + 457 * 3 = 1499, where the pattern has blue 239, green 35 and red 36.
    const size_t at = 128 + size_t(7 * kW + 9) * 3;  // B, G, R of pixel (9, 7)
    const uint32_t p = fb[size_t(7 * kW + 9)];
    EXPECT_EQ(uint8_t(d[at]), p & 255);
    EXPECT_EQ(uint8_t(d[at + 1]), (p >> 8) & 255);
    EXPECT_EQ(uint8_t(d[at + 2]), (p >> 16) & 255);

    const auto png = dir_.Path() / "shot.png";
    // None of the four kinds occurs in this name, so the call fails and must leave no file behind.
    EXPECT_FALSE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, png.string().c_str()));
    EXPECT_FALSE(std::filesystem::exists(png));

    // A folder that does not exist: false, nothing else happens.
    const auto lost = dir_.Path() / "no" / "such" / "shot.bmp";
    EXPECT_FALSE(SaveSurfaceToFile(ds_.get(), ds_->BackBuffer, nullptr, lost.string().c_str()));
}
