/*
 * Draws small shapes through the device's fixed-function pipeline and compares single pixels with
 * colours worked out on the CPU from the same inputs. A test sets stage, light, fog, stencil or
 * depth state, clears the target, draws with DrawRect or a vertex array in user memory, and reads
 * a pixel back. Computed colours stay as unclamped floats until Expect clamps and rounds them,
 * while exact results are compared as packed 0xAARRGGBB values. Device state persists from draw to
 * draw within a test, so later steps have to undo or overwrite what earlier ones set. The
 * fixture's defaults of no lighting, culling or depth test hold until a test changes them.
 */
#include <algorithm>
#include <cmath>

#include "gfxfixture.h"

namespace {

// Channels may leave 0..1 while an expected value is being built up; Expect does the clamping.
struct RGBA {
    float r, g, b, a;
};
// Unpacks 0xAARRGGBB: 0x80C04020 gives r = 192/255, g = 64/255, b = 32/255 and a = 128/255. The
// alpha shift needs no mask because the value is unsigned and 32 bits wide.
RGBA FromARGB(uint32_t c) {
    return {((c >> 16) & 255) / 255.0f, ((c >> 8) & 255) / 255.0f, (c & 255) / 255.0f, (c >> 24) / 255.0f};
}
float Sat(float x) { return std::clamp(x, 0.0f, 1.0f); }

// Laid out for row vectors, so the translation sits in row 3. Depth after the divide is q * (z -
// 1) / z: 0 at z = 1, and 100/99 * 0.99 = 1 at z = 100.
GfxMatrix Perspective(float aspect) {
    // Left-handed, depth 0..1 from near 1 to far 100, 90 degrees vertical.
    GfxMatrix p{};
    // far / (far - near) = 100 / (100 - 1).
    float q = 100.0f / 99.0f;
    p.m[0][0] = 1.0f / aspect;
    p.m[1][1] = 1.0f;
    p.m[2][2] = q;
    // Copies view z into w, so the divide is by eye depth. At depth z the visible area therefore
    // reaches from -z to z vertically.
    p.m[2][3] = 1.0f;
    p.m[3][2] = -q;
    return p;
}

}  // namespace

class FixedFunctionTest : public GfxTest {
protected:
    // Makes a one-level texture, filled with argb or, if texels is given, with its w * h values
    // row by row; argb is then ignored. The caller owns the result and must Release it.
    GfxTexture* SolidTexture(uint32_t argb, uint32_t w = 1, uint32_t h = 1, const uint32_t* texels = nullptr) {
        GfxTexture* t = nullptr;
        EXPECT_GE(dev_->CreateTexture(w, h, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
        GfxLockedRect lr;
        t->LockRect(0, 0, &lr, 0);
        // Rows are stepped by Pitch, in bytes, because a locked row may be longer than w * 4.
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                    texels ? texels[y * w + x] : argb;
        t->UnlockRect(0, 0);
        return t;
    }
    // Writes every operand of both the colour and the alpha operation, so nothing is left over
    // from an earlier call on the same stage. c0 goes to argument 0 of both; of the operations
    // used here, multiply-add and lerp are the ones that need it.
    void Stage(uint32_t s, uint32_t cop, uint32_t c1, uint32_t c2, uint32_t aop, uint32_t a1, uint32_t a2,
               uint32_t c0 = GFXTA_CURRENT) {
        dev_->SetTextureStageState(s, GFXTSS_COLOROP, cop);
        dev_->SetTextureStageState(s, GFXTSS_COLORARG1, c1);
        dev_->SetTextureStageState(s, GFXTSS_COLORARG2, c2);
        dev_->SetTextureStageState(s, GFXTSS_COLORARG0, c0);
        dev_->SetTextureStageState(s, GFXTSS_ALPHAOP, aop);
        dev_->SetTextureStageState(s, GFXTSS_ALPHAARG1, a1);
        dev_->SetTextureStageState(s, GFXTSS_ALPHAARG2, a2);
        dev_->SetTextureStageState(s, GFXTSS_ALPHAARG0, c0);
    }
    // Clamps before scaling to 0..255, as the render target does. In the subtract case red is 96 -
    // 192, which is expected as 0 and not as a negative number. tol is in 8-bit steps and absorbs
    // rounding in the pipeline.
    void Expect(uint32_t px, RGBA want, int tol = 2, const char* what = "") {
        EXPECT_NEAR(Ch(px, 16), int(std::lround(Sat(want.r) * 255)), tol) << what;
        EXPECT_NEAR(Ch(px, 8), int(std::lround(Sat(want.g) * 255)), tol) << what;
        EXPECT_NEAR(Ch(px, 0), int(std::lround(Sat(want.b) * 255)), tol) << what;
        EXPECT_NEAR(Ch(px, 24), int(std::lround(Sat(want.a) * 255)), tol) << what;
    }
};

// Each stage operation against its formula, with texture T, diffuse D and
// texture factor F.
TEST_F(FixedFunctionTest, TextureStageOperations) {
    // Within each constant the four channels differ, so a swapped channel shows up as a wrong
    // value.
    const uint32_t kT = 0x80C04020u, kD = 0xC0608040u, kF = 0x40206080u;
    RGBA T = FromARGB(kT), D = FromARGB(kD), F = FromARGB(kF);
    GfxTexture* tex = SolidTexture(kT);
    dev_->SetTexture(0, tex);
    dev_->SetRenderState(GFXRS_TEXTUREFACTOR, kF);
    // Applies f to each channel pair, alpha included; inv and aa below model the complement and
    // alpha-replicate argument modifiers.
    auto per = [](RGBA a, RGBA b, auto f) { return RGBA{f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)}; };
    auto inv = [](RGBA a) { return RGBA{1 - a.r, 1 - a.g, 1 - a.b, 1 - a.a}; };
    auto aa = [](RGBA a) { return RGBA{a.a, a.a, a.a, a.a}; };
    // The dot product treats channels as signed values around 0.5, and the factor 4 undoes the two
    // halvings. Here the sum is about 0.0615, so dot is about 0.246, or 63 of 255, expected in all
    // four channels.
    float dot = 4 * ((T.r - .5f) * (D.r - .5f) + (T.g - .5f) * (D.g - .5f) + (T.b - .5f) * (D.b - .5f));
    // a0 is the third operand, left 0 where the operation takes two. For multiply-add it is the
    // addend, a1 * a2 + a0. For lerp it is the weight, a0 * a1 + (1 - a0) * a2: red is 32/255 of
    // 192 plus 223/255 of 96, about 108.
    struct Case {
        const char* name;
        uint32_t op, a1, a2, a0;
        RGBA want;
    } cases[] = {
        {"select texture", GFXTOP_SELECTARG1, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, T},
        {"select diffuse", GFXTOP_SELECTARG2, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, D},
        {"modulate", GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, per(T, D, [](float a, float b) { return a * b; })},
        {"modulate 2x", GFXTOP_MODULATE2X, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, per(T, D, [](float a, float b) { return 2 * a * b; })},
        {"add", GFXTOP_ADD, GFXTA_TEXTURE, GFXTA_TFACTOR, 0, per(T, F, [](float a, float b) { return a + b; })},
        {"add signed", GFXTOP_ADDSIGNED, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, per(T, D, [](float a, float b) { return a + b - .5f; })},
        {"subtract", GFXTOP_SUBTRACT, GFXTA_DIFFUSE, GFXTA_TEXTURE, 0, per(D, T, [](float a, float b) { return a - b; })},
        {"blend texture alpha", GFXTOP_BLENDTEXTUREALPHA, GFXTA_DIFFUSE, GFXTA_TFACTOR, 0,
         per(D, F, [&](float a, float b) { return a * T.a + b * (1 - T.a); })},
        {"multiply-add", GFXTOP_MULTIPLYADD, GFXTA_TEXTURE, GFXTA_DIFFUSE, GFXTA_TFACTOR,
         per(per(T, D, [](float a, float b) { return a * b; }), F, [](float a, float b) { return a + b; })},
        {"lerp", GFXTOP_LERP, GFXTA_TEXTURE, GFXTA_DIFFUSE, GFXTA_TFACTOR,
         per(per(F, T, [](float a, float b) { return a * b; }), per(inv(F), D, [](float a, float b) { return a * b; }),
             [](float a, float b) { return a + b; })},
        {"complement", GFXTOP_SELECTARG1, GFXTA_TEXTURE | GFXTA_COMPLEMENT, 0, 0, inv(T)},
        {"alpha replicate", GFXTOP_SELECTARG1, GFXTA_DIFFUSE | GFXTA_ALPHAREPLICATE, 0, 0, aa(D)},
        {"dot product", GFXTOP_DOTPRODUCT3, GFXTA_TEXTURE, GFXTA_DIFFUSE, 0, {dot, dot, dot, dot}},
    };
    for (const Case& c : cases) {
        // Colour and alpha get the same operation and arguments, so one RGBA formula covers all
        // four channels.
        Stage(0, c.op, c.a1, c.a2, c.op, c.a1, c.a2, c.a0);
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        DrawRect(0, 0, 8, 8, kD);
        Expect(Pixel(4, 4), c.want, 2, c.name);
    }
    // "diffuse + factor x (1 - texture alpha)" followed by "texture x current"
    // on a second stage: transparent texels glow in the factor's colour.
    Stage(0, GFXTOP_MULTIPLYADD, GFXTA_TFACTOR, GFXTA_TEXTURE | GFXTA_ALPHAREPLICATE | GFXTA_COMPLEMENT,
          GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0, GFXTA_DIFFUSE);
    // The texture has a single texel, so the coordinates that stage 1 samples with do not affect
    // the result.
    dev_->SetTexture(1, tex);
    // With its alpha operation disabled, stage 1 passes on the alpha from stage 0, which is why
    // D.a is expected below.
    Stage(1, GFXTOP_MODULATE, GFXTA_TEXTURE, GFXTA_CURRENT, GFXTOP_DISABLE, 0, 0);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    DrawRect(0, 0, 8, 8, kD);
    // Red is 96 + 32 * (127/255), about 112, and the second stage scales it by 192/255 to about
    // 84. Sat on the next line stands for the clamp between stages; with these constants no
    // channel reaches 1.
    RGBA cur = {D.r + F.r * (1 - T.a), D.g + F.g * (1 - T.a), D.b + F.b * (1 - T.a), D.a};
    Expect(Pixel(4, 4), {Sat(cur.r) * T.r, Sat(cur.g) * T.g, Sat(cur.b) * T.b, D.a}, 2, "two stages");
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    tex->Release();
}

// One directional light on a lit mesh vertex format without colours: the
// material gives the colours; ambient, emissive and specular add up.
TEST_F(FixedFunctionTest, DirectionalLightWithMaterial) {
    // Eight floats, 32 bytes, must match the size of format 274 set below, since sizeof(V) is the
    // stride.
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    const float nz = -1;
    // At z = 5 the view spans -5..5, so the quad covers the middle fifth of the target, around
    // pixel (32, 32). The normals point back at the viewer.
    V quad[4] = {{-1, -1, 5, 0, 0, nz, 0, 0}, {-1, 1, 5, 0, 0, nz, 0, 0}, {1, -1, 5, 0, 0, nz, 0, 0}, {1, 1, 5, 0, 0, nz, 0, 0}};
    dev_->SetTransform(GFXTS_PROJECTION, Perspective(1.0f));
    dev_->SetRenderState(GFXRS_LIGHTING, 1);
    dev_->SetRenderState(GFXRS_AMBIENT, 0x00202020u);
    GfxLight l{};
    l.Type = GFXLIGHT_DIRECTIONAL;
    l.Diffuse = {1, 0.8f, 0.6f, 1};
    l.Specular = {1, 1, 1, 1};
    l.Ambient = {0.1f, 0.1f, 0.1f, 1};
    // The direction the light travels, of unit length. The vector towards the light is (0, 0.6,
    // -0.8), and its dot product with the normal (0, 0, -1) is 0.8, the ndl used below.
    l.Direction = {0, -0.6f, 0.8f};
    dev_->SetLight(3, l);
    dev_->LightEnable(3, true);
    GfxMaterial m{};
    m.Diffuse = {0.5f, 0.25f, 1.0f, 0.5f};
    m.Ambient = {1, 1, 1, 1};
    m.Emissive = {0.1f, 0, 0, 0};
    m.Specular = {0.5f, 0.5f, 0.5f, 0};
    m.Power = 4;
    dev_->SetMaterial(m);
    Stage(0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0);
    dev_->SetFVF(274);
    // Global ambient 32/255 plus the light's own 0.1, both times a material ambient of 1: about
    // 0.225.
    float ndl = 0.8f, amb = 0x20 / 255.0f + 0.1f;
    // Emissive + ambient + material diffuse * light diffuse * ndl, about 0.725, 0.385 and 0.705.
    // Alpha comes from the material's diffuse alone.
    RGBA want = {0.1f + amb + 0.5f * 1.0f * ndl, amb + 0.25f * 0.8f * ndl, amb + 1.0f * 0.6f * ndl, 0.5f};
    for (bool specular : {false, true}) {
        dev_->SetRenderState(GFXRS_SPECULARENABLE, specular);
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, quad, sizeof(V)), 0);
        // Lighting is per vertex: the centre pixel lies on the diagonal
        // from (-1, 1, 5) to (1, -1, 5) and gets the mean of their specular.
        auto spec = [](float x, float y) {
            // The eye is at the origin, so -position / pl is the unit vector to the viewer. Adding
            // the vector to the light, (0, 0.6, -0.8), gives the half vector h. With normal (0, 0,
            // -1), n.h is -hz / hl, raised to the material's Power and scaled by its specular 0.5.
            float pl = std::sqrt(x * x + y * y + 25.0f);
            float hx = -x / pl, hy = -y / pl + 0.6f, hz = -5.0f / pl - 0.8f;
            float hl = std::sqrt(hx * hx + hy * hy + hz * hz);
            return 0.5f * std::pow(-hz / hl, 4.0f);
        };
        // The two vertices give about 0.44 and 0.34, so s is about 0.39. Red and blue then exceed
        // 1 and clamp to 255, which leaves green, about 0.775, as the channel that measures the
        // highlight.
        float s = specular ? (spec(-1, 1) + spec(1, -1)) / 2 : 0.0f;
        Expect(Pixel(32, 32), {want.r + s, want.g + s, want.b + s, want.a}, 3, specular ? "specular" : "diffuse");
    }
    // A light turned away leaves ambient and emissive only.
    l.Direction = {0, 0, -1};
    // The vector to the light is now (0, 0, 1), so n.l is -1 and the diffuse term must clamp to 0
    // instead of subtracting. The light's own ambient still counts, as it does not depend on
    // direction.
    dev_->SetLight(3, l);
    dev_->SetRenderState(GFXRS_SPECULARENABLE, 0);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, quad, sizeof(V));
    Expect(Pixel(32, 32), {0.1f + amb, amb, amb, 0.5f}, 2, "away");
}

// Exponential table fog by eye depth; alpha test against reference 128.
TEST_F(FixedFunctionTest, ExponentialFogAndAlphaTest) {
    struct V {
        float x, y, z;
        uint32_t c;
    };
    dev_->SetTransform(GFXTS_PROJECTION, Perspective(1.0f));
    Stage(0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0);
    dev_->SetFVF(0x42);
    dev_->SetRenderState(GFXRS_FOGENABLE, 1);
    dev_->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP);
    // Render states are 32-bit integers, so a float is passed as its bit pattern.
    dev_->SetRenderState(GFXRS_FOGDENSITY, GfxFloatBits(0.1f));
    dev_->SetRenderState(GFXRS_FOGCOLOR, 0xFF0000FFu);
    for (float z : {2.0f, 10.0f}) {
        // With corners at -z and z the quad fills the viewport at either depth, so only the fog
        // changes between the passes.
        V q[4] = {{-z, -z, z, 0xFFFFFFFFu}, {-z, z, z, 0xFFFFFFFFu}, {z, -z, z, 0xFFFFFFFFu}, {z, z, z, 0xFFFFFFFFu}};
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V));
        // f is the share of the white surface that remains: about 0.819 at z = 2 and 0.368 at z =
        // 10. Blue stays 1 because surface and fog colour both have it, and fog leaves alpha
        // alone. Using the projected depth instead of z would give about 0.91 at z = 10 and fail.
        float f = std::exp(-0.1f * z);
        Expect(Pixel(32, 32), {f, f, 1.0f, 1.0f}, 2, "fog");
    }
    dev_->SetRenderState(GFXRS_FOGENABLE, 0);

    dev_->SetRenderState(GFXRS_ALPHATESTENABLE, 1);
    dev_->SetRenderState(GFXRS_ALPHAFUNC, GFXCMP_GREATER);
    dev_->SetRenderState(GFXRS_ALPHAREF, 128);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    DrawRect(0, 0, 8, 8, 0x80FFFFFFu);   // alpha 128: rejected
    DrawRect(8, 0, 16, 8, 0x81FFFFFFu);  // alpha 129: drawn
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(12, 4), 0x81FFFFFFu);
}

// Two-sided stencil: clockwise faces increment, counter-clockwise ones
// decrement (with wrap), in one pass; culling drops the right winding.
TEST_F(FixedFunctionTest, TwoSidedStencilCountsAndCulling) {
    Stage(0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0);
    // Starts at the top left and goes down first, which is counter-clockwise on screen with y
    // pointing down. DrawRect starts at the bottom left and goes up, which is clockwise. A strip
    // keeps one facing for both of its triangles.
    auto drawCCW = [&](float x0, float y0, float x1, float y1, uint32_t c) {
        TLVertex v[4] = {{x0, y0, .5f, 1, c, 0, 0}, {x0, y1, .5f, 1, c, 0, 1}, {x1, y0, .5f, 1, c, 1, 0},
                         {x1, y1, .5f, 1, c, 1, 1}};
        dev_->SetFVF(kTL);
        dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
    };
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_STENCIL, 0xFF000000u, 1, 0);
    dev_->SetRenderState(GFXRS_STENCILENABLE, 1);
    // Both windings can reach the stencil only because the fixture turned culling off. The plain
    // STENCIL states apply to clockwise faces and the CCW_ ones to the others.
    dev_->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 1);
    dev_->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_ALWAYS);
    dev_->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_INCR);
    dev_->SetRenderState(GFXRS_CCW_STENCILFUNC, GFXCMP_ALWAYS);
    dev_->SetRenderState(GFXRS_CCW_STENCILPASS, GFXSTENCILOP_DECR);
    // The counting draws must leave the black target untouched, so that the marking pass below is
    // what colours it.
    dev_->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    for (int i = 0; i < 3; ++i) DrawRect(0, 0, 20, 20, 0xFFFFFFFFu);  // clockwise: +3
    drawCCW(10, 10, 30, 30, 0xFFFFFFFFu);                            // counter-clockwise: -1
    dev_->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 0);
    dev_->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    // KEEP preserves the counts while the marking rectangles are drawn over them.
    dev_->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_KEEP);
    dev_->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_EQUAL);
    struct {
        uint32_t ref, colour;
    } marks[] = {{3, 0xFF00FF00u}, {2, 0xFFFF0000u}, {255, 0xFF0000FFu}};
    // Each rectangle covers the whole target but paints only where the count equals its reference.
    // A count of 0 matches none of them, so pixel (40, 40) keeps the clear colour.
    for (auto m : marks) {
        dev_->SetRenderState(GFXRS_STENCILREF, m.ref);
        DrawRect(0, 0, 64, 64, m.colour);
    }
    EXPECT_EQ(Pixel(5, 5), 0xFF00FF00u);    // clockwise only
    EXPECT_EQ(Pixel(15, 15), 0xFFFF0000u);  // both
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu);  // counter-clockwise only: 0 - 1 wraps
    EXPECT_EQ(Pixel(40, 40), 0xFF000000u);
    // The EQUAL test against 255 would otherwise still reject the rectangles drawn below.
    dev_->SetRenderState(GFXRS_STENCILENABLE, 0);

    // Culling counter-clockwise faces (the default) keeps clockwise ones.
    dev_->SetRenderState(GFXRS_CULLMODE, GFXCULL_CCW);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    drawCCW(8, 0, 16, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(12, 4), 0xFF000000u);
    dev_->SetRenderState(GFXRS_CULLMODE, GFXCULL_CW);
    dev_->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    DrawRect(0, 0, 8, 8, 0xFFFFFFFFu);
    drawCCW(8, 0, 16, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 4), 0xFF000000u);
    EXPECT_EQ(Pixel(12, 4), 0xFFFFFFFFu);
}

// A texture transform moves 2D coordinates by its third row; camera-space
// reflection vectors pick the cube face the reflection points to.
TEST_F(FixedFunctionTest, TextureTransformAndReflectionVectors) {
    const uint32_t halves[2] = {0xFFFF0000u, 0xFF00FF00u};  // left red, right green
    GfxTexture* tex = SolidTexture(0, 2, 1, halves);
    dev_->SetTexture(0, tex);
    Stage(0, GFXTOP_SELECTARG1, GFXTA_TEXTURE, 0, GFXTOP_SELECTARG1, GFXTA_TEXTURE, 0);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    // u runs 0..1 over 32 pixels: pixel 4 samples u = 0.125 in the left half and pixel 28 samples
    // 0.875 in the right.
    DrawRect(0, 0, 32, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 4), halves[0]);
    EXPECT_EQ(Pixel(28, 4), halves[1]);
    // A 2D coordinate enters the transform as (u, v, 1), so the offset belongs in row 2 and not in
    // row 3. Pixel 4 moves to u = 0.625, and pixel 28 to 1.375, which wraps to 0.375.
    GfxMatrix shift = GfxMatrix::Identity();
    shift.m[2][0] = 0.5f;  // u + 0.5: the halves swap under wrapping
    dev_->SetTransform(GfxTransformState(GFXTS_TEXTURE0), shift);
    dev_->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT2);
    dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    DrawRect(0, 0, 32, 8, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(4, 4), halves[1]);
    EXPECT_EQ(Pixel(28, 4), halves[0]);
    dev_->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_DISABLE);

    // Cube with one colour per face (+x, -x, +y, -y, +z, -z).
    const uint32_t faces[6] = {0xFFFF0000u, 0xFF800000u, 0xFF00FF00u, 0xFF008000u, 0xFF0000FFu, 0xFF000080u};
    GfxTexture* cube = nullptr;
    ASSERT_GE(dev_->CreateCubeTexture(1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &cube), 0);
    for (uint32_t f = 0; f < 6; ++f) {
        GfxLockedRect lr;
        // Each face is a single texel, so one write fills it and Pitch is not needed.
        cube->LockRect(f, 0, &lr, 0);
        *static_cast<uint32_t*>(lr.pBits) = faces[f];
        cube->UnlockRect(f, 0);
    }
    dev_->SetTexture(0, cube);
    dev_->SetTextureStageState(0, GFXTSS_TEXCOORDINDEX, GFXTCI_CAMERASPACEREFLECTIONVECTOR);
    // All three components of the generated vector are needed to choose a cube face.
    dev_->SetTextureStageState(0, GFXTSS_TEXTURETRANSFORMFLAGS, GFXTTFF_COUNT3);
    // Replaces the shift set earlier, which would add half of the vector's z to its x.
    dev_->SetTransform(GfxTransformState(GFXTS_TEXTURE0), GfxMatrix::Identity());
    dev_->SetTransform(GFXTS_PROJECTION, Perspective(1.0f));
    dev_->SetRenderState(GFXRS_LIGHTING, 0);
    dev_->SetFVF(274);
    struct V {
        float x, y, z, nx, ny, nz, u, v;
    };
    // At the centre the view direction i is (0, 0, 1) and the reflection is i - 2 (i.n) n. Normal
    // (0, 0, -1) gives (0, 0, -1), the -z face; (-0.7071, 0, -0.7071) gives (-1, 0, 0), the -x
    // face.
    struct Case {
        float nx, ny, nz;
        uint32_t face;
    } cases[] = {{0, 0, -1, faces[5]}, {-0.7071f, 0, -0.7071f, faces[1]}, {0.7071f, 0, -0.7071f, faces[0]},
                 {0, 0.7071f, -0.7071f, faces[2]}};
    for (const Case& c : cases) {
        V q[4] = {{-1, -1, 5, c.nx, c.ny, c.nz, 0, 0}, {-1, 1, 5, c.nx, c.ny, c.nz, 0, 0},
                  {1, -1, 5, c.nx, c.ny, c.nz, 0, 0}, {1, 1, 5, c.nx, c.ny, c.nz, 0, 0}};
        dev_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V));
        EXPECT_EQ(Pixel(32, 32), c.face) << c.nx << " " << c.ny << " " << c.nz;
    }
    dev_->SetTexture(0, nullptr);
    cube->Release();
    tex->Release();
}

// Depth runs 0 at the near plane to 1 at the far plane, as the game's
// projection matrices expect, with GL's clip control and without it.
class DepthRangeTest : public FixedFunctionTest, public ::testing::WithParamInterface<bool> {};
// Runs the test once with false and once with true, each time on a new device from SetUp.
INSTANTIATE_TEST_SUITE_P(ClipControl, DepthRangeTest, ::testing::Bool());

TEST_P(DepthRangeTest, DepthRangeIsZeroToOne) {
    dev_->SetClipControl(GetParam());
    struct V {
        float x, y, z;
        uint32_t c;
    };
    dev_->SetTransform(GFXTS_PROJECTION, Perspective(1.0f));
    Stage(0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0, GFXTOP_SELECTARG1, GFXTA_DIFFUSE, 0);
    dev_->SetFVF(0x42);
    dev_->SetRenderState(GFXRS_ZENABLE, 1);
    dev_->SetRenderState(GFXRS_ZFUNC, GFXCMP_LESS);
    dev_->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    // Fills the viewport at view depth z, so the centre pixel shows whether that depth passed the
    // LESS test against the cleared value.
    auto drawAt = [&](float z, uint32_t c) {
        V q[4] = {{-z, -z, z, c}, {-z, z, z, c}, {z, -z, z, c}, {z, z, z, c}};
        dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, q, sizeof(V));
    };
    // Just behind the near plane the depth is a little above 0 (a -1..1
    // range would put it near 0.5 after the viewport).
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 0.01f, 0);
    // The depth is 100/99 * (1 - 1/1.005), about 0.00503. It passes against 0.01 here and must
    // fail against 0.004 below, which pins it between the two.
    drawAt(1.005f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFFFu);
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 0.004f, 0);
    drawAt(1.005f, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
    // Near the far plane it approaches 1: z = 50 gives 100/99 (1 - 1/50).
    float d50 = 100.0f / 99.0f * (1.0f - 1.0f / 50.0f);
    // d50 is about 0.9899; clearing 0.001 above and then 0.001 below it brackets the depth in the
    // same way.
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, d50 + 0.001f, 0);
    drawAt(50, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFFFFFFFFu);
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, d50 - 0.001f, 0);
    drawAt(50, 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(32, 32), 0xFF000000u);
    // Pre-transformed depth is used as given.
    dev_->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DrawRect(0, 0, 16, 16, 0xFFFF0000u, 0.25f);
    // 0.5 lies behind the 0.25 just written, so red stays at (4, 4); the blue rectangle at 0.2 is
    // in front and replaces it at (12, 12).
    DrawRect(0, 0, 8, 8, 0xFF00FF00u, 0.5f);
    DrawRect(8, 8, 16, 16, 0xFF0000FFu, 0.2f);
    EXPECT_EQ(Pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(Pixel(12, 12), 0xFF0000FFu);
}
