// A textured face seen almost edge-on, as a ship's side becomes when the
// battle camera passes its plane: two triangles drawn through the game's
// device with the samplers it installs for every stage. What the device
// asks of the GL driver for them: trilinear filtering, and anisotropy only
// on a graphics card (never beyond the device's cap); on a software
// rasterizer none, as its anisotropic filter walks a footprint without
// bound, seconds for such a sliver.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "devicefixture.h"

namespace {

struct SliverVertex {
    float x, y, z;
    float u, v;
};
constexpr uint32_t kSliverFvf = GFXFVF_XYZ | (1u << GFXFVF_TEXCOUNT_SHIFT);

class EdgeOnSliver : public GlSpaceTest {
protected:
    // A hull texture's size with its whole chain of levels, plates of two
    // greys, so that every level has texels to filter.
    GfxTexture* HullTexture() {
        GfxTexture* t = nullptr;
        EXPECT_GE(ds_->Device->CreateTexture(256, 256, 0, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
        if (!t) return nullptr;
        for (uint32_t level = 0; level < t->Levels(); ++level) {
            GfxLockedRect lr{};
            EXPECT_GE(t->LockRect(0, level, &lr, 0), 0);
            const uint32_t w = t->LevelWidth(level), h = t->LevelHeight(level);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x)
                    static_cast<uint32_t*>(lr.pBits)[y * uint32_t(lr.Pitch / 4) + x] =
                        ((x * 8 / w + y * 8 / h) & 1) ? 0xFF9EA8B8u : 0xFF7F8794u;
            t->UnlockRect(0, level);
        }
        return t;
    }
    // The GL sampler object the device bound to texture unit 0.
    static GLuint SamplerOfUnit0() {
        GLint unit = 0, sampler = 0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
        glActiveTexture(GL_TEXTURE0);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        glActiveTexture(GLenum(unit));
        return GLuint(sampler);
    }
};

TEST_F(EdgeOnSliver, IsDrawnWithTheDefaultSamplersAndNoAnisotropyOnASoftwareRasterizer) {
    const GfxCaps& caps = ds_->Device->Caps();
    const bool software = GfxSoftwareRenderer(caps.renderer);
    SCOPED_TRACE(caps.renderer);
    GfxTexture* hull = HullTexture();
    ASSERT_NE(hull, nullptr);
    GfxDevice* d = ds_->Device;

    // The camera 0.2 units above the plane of a side face 80 units wide
    // that runs from 2 units to 3 km ahead: the face covers a few rows
    // under the horizon, its far part a row.
    Matrix4 view = LookAtMatrix(MakeVector(0, 0.2f, 0), MakeVector(0, 0.2f, 100), MakeVector(0, 1, 0), 0);
    ds_->SetViewTransform(view);
    const float zn = 1.0f, zf = 10000.0f, s = 1.0f / std::tan(1.2217305f / 2);
    Matrix4 p{};
    p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1, p.m[3][2] = -zn * zf / (zf - zn);
    ds_->SetProjectionTransform(p);
    ds_->SetWorldTransform(IdentityMatrix());
    // The hull's planar texture coordinates: one texture across the face,
    // repeated along its length.
    const SliverVertex face[6] = {{-40, 0, 2, 0, 0},  {40, 0, 2, 1, 0},     {-40, 0, 3000, 0, 40},
                                  {40, 0, 2, 1, 0},   {40, 0, 3000, 1, 40}, {-40, 0, 3000, 0, 40}};
    d->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    d->SetTexture(0, hull);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    ds_->SetStageAddress(0, GFXTADDRESS_WRAP);
    ds_->SetFVF(kSliverFvf);
    ASSERT_GE(d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, 2, face, sizeof(SliverVertex)), 0);
    const GLuint sampler = SamplerOfUnit0();

    // The face was drawn: hull texels on the rows at the horizon.
    int textured = 0;
    for (int y = kH / 2 - 2; y <= kH / 2 + 6; ++y)
        for (int x = 0; x < kW; ++x) textured += (Pixel(x, y) & 0xFFFFFFu) != 0;
    EXPECT_GT(textured, kW / 2);

    // What the device asked of the driver for the stage.
    ASSERT_NE(sampler, 0u);
    GLint minFilter = 0, magFilter = 0;
    GLfloat anisotropy = 0;
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetSamplerParameteriv(sampler, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetSamplerParameterfv(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_LINEAR) << "trilinear, as the display options ask";
    EXPECT_EQ(magFilter, GL_LINEAR);
    if (software) {
        EXPECT_FALSE(ds_->Anisotropic);
        EXPECT_EQ(caps.maxAnisotropy, 1);
        EXPECT_EQ(anisotropy, 1.0f) << "no anisotropic filtering on a software rasterizer";
    } else {
        EXPECT_LE(anisotropy, float(kGfxAnisotropyCap));
        EXPECT_EQ(anisotropy, float(caps.maxAnisotropy));
    }
    d->SetTexture(0, nullptr);
    hull->Release();
}

}  // namespace
