// Each of the device's programs against a CPU reference of what it computes.
// A program is run on one point that lands on pixel (32, 32) of a float
// target; vertex programs are read back through a probe pixel program that
// writes one of their outputs, pixel programs are fed by a vertex program
// that writes constant inputs.

#include <algorithm>
#include <cmath>
#include <string>

#include "devicefixture.h"

namespace {

// The four floats must stay in this order and adjacent: SetVc, SetPc and C pass &v.x as the
// address of a whole register. The zero defaults make {} a usable zero vector.
struct V4 {
    float x = 0, y = 0, z = 0, w = 0;
};
V4 operator+(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 operator-(V4 a, V4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
// This is the componentwise product, as in shader code; Dot3 and Dot4 give the scalar products.
V4 operator*(V4 a, V4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
V4 operator*(V4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float Dot3(V4 a, V4 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Dot4(V4 a, V4 b) { return Dot3(a, b) + a.w * b.w; }
// Uses only x, y and z and returns w = 0. The input must not be the zero vector, since the
// division would then give NaN.
V4 Norm3(V4 a) {
    float l = std::sqrt(Dot3(a, a));
    return {a.x / l, a.y / l, a.z / l, 0};
}
// The float target keeps values outside 0..1, so Sat in an expected value means that the program's
// result is itself limited to that range.
V4 Sat(V4 a) {
    auto s = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    return {s(a.x), s(a.y), s(a.z), s(a.w)};
}
float Satf(float v) { return std::clamp(v, 0.0f, 1.0f); }
V4 Rgb(V4 a, float w) { return {a.x, a.y, a.z, w}; }
V4 Splat(float v) { return {v, v, v, v}; }
// Maps a signed vector from -1..1 to 0..1, so 0.6 becomes 0.8. Unpacked reverses it, though a byte
// of 0x80 comes back as 0.004 and not as exactly zero.
V4 Packed(V4 v) { return {(v.x + 1) * 0.5f, (v.y + 1) * 0.5f, (v.z + 1) * 0.5f, 1}; }
V4 Unpacked(V4 c) { return {2 * c.x - 1, 2 * c.y - 1, 2 * c.z - 1, 0}; }
// Alpha is the top byte but ends up in w. 0x80A06040 gives about (0.627, 0.376, 0.251, 0.502).
V4 Colour(uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0f, ((argb >> 8) & 255) / 255.0f, (argb & 255) / 255.0f, (argb >> 24) / 255.0f};
}

// Layout B vertex.
struct VB {
    // Fourteen floats make the 56-byte stride that RunVertex uses for layout B. Layout D reads the
    // first 32 bytes of the same object, so position, normal and uv must stay in front.
    float p[3], n[3], uv[2], t[3], b[3];
};

constexpr int kX = 32, kY = 32;

}  // namespace

// Two paths share rt_: RunVertex pairs an indexed vertex program with one of probe_, while
// RunPixel pairs feeder_ with an indexed pixel program. Both clear the colour, draw one point and
// return ReadCentre. Constant registers keep their values between runs, so a test that changes one
// changes the later runs too.
class ShaderTest : public GlSpaceTest {
protected:
    void SetUp() override {
        GlSpaceTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns only from that function. Leaving
        // here keeps g_ null, which tells TearDown that there is nothing to release.
        if (IsSkipped() || HasFatalFailure()) return;
        g_ = ds_->Device;
        ASSERT_TRUE(ds_->Model20);
        // A float format lets signed vectors and values above 1 be read back, with enough
        // precision for the 1e-6 tolerances.
        ASSERT_GE(g_->CreateRenderTarget(kW, kH, GFXFMT_A32B32G32R32F, &rt_), 0);
        ASSERT_GE(g_->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A32B32G32R32F, &read_), 0);
        ASSERT_GE(g_->CreateDepthStencilSurface(kW, kH, GFXFMT_D24S8, &depth_), 0);
        g_->SetRenderTarget(0, rt_);
        g_->SetDepthStencilSurface(depth_);
        // The order is that of the probe indexes: D0, D1, T0 to T7, then fog. Fog is a scalar
        // spread over four components, so tests look at x only.
        static const char* names[] = {"vi.D0", "vi.D1", "vi.T[0]", "vi.T[1]", "vi.T[2]", "vi.T[3]",
                                      "vi.T[4]", "vi.T[5]", "vi.T[6]", "vi.T[7]", "vec4(vi.Fog)"};
        for (int i = 0; i < 11; ++i) {
            std::string body = std::string("void QuarnMain() { QuarnOutput(") + names[i] + "); }";
            std::string log;
            ASSERT_GE(g_->CreatePixelProgram(body.c_str(), &probe_[i], &log), 0) << log;
        }
        std::string log;
        // Passes the position through with w = 1 and copies c70 to c79 into the outputs. RunPixel
        // loads those registers before it draws.
        ASSERT_GE(g_->CreateVertexProgram("void QuarnMain() { QuarnPosition(vec4(aPos.xyz, 1.0));\n"
                                          "  vo.D0 = vc[70]; vo.D1 = vc[71];\n"
                                          "  for (int i = 0; i < 8; ++i) vo.T[i] = vc[72 + i]; }",
                                          &feeder_, &log),
                  0)
            << log;
        // Constant registers every program reads.
        SetVc(20, {0.5f, -1.0f, -8.0f, 1});  // eye
        // The matrices act on row vectors, so the rotation comes first and then the translation.
        // The upload is transposed: c10 to c13 then hold the columns, and one dot product with a
        // register gives one output component.
        Matrix4 world = MultiplyMatrix(RotationYMatrix(0.4f), TranslationMatrix(0.5f, -0.25f, 2.0f));
        world_ = world;
        Matrix4 wt = TransposeMatrix(world);
        g_->SetVertexShaderConstantF(10, &wt.m[0][0], 4);
        // Every position lands on the centre pixel: Q = (0, 0, 0.1 x + 0.2, 1).
        SetVc(14, {0, 0, 0, 0});
        SetVc(15, {0, 0, 0, 0});
        // The test vertex has x = 0.3, which gives a depth of 0.23. That is inside 0..1, so the
        // point is not clipped.
        SetVc(16, {0.1f, 0, 0, 0.2f});
        SetVc(17, {0, 0, 0, 1});
        SetVc(41, Norm3({0.3f, 0.8f, -0.5f, 0}));
        SetVc(44, Norm3({-0.6f, 0.2f, -0.7f, 0}));
        // In the lighting tests c40 is the constant term, c42 and c43 are the diffuse and specular
        // colours of the light along c41, and c45 and c46 those of the light along c44.
        SetVc(40, {0.1f, 0.15f, 0.2f, 0.9f});
        SetVc(42, {0.5f, 0.4f, 0.3f, 1});
        SetVc(43, {0.3f, 0.3f, 0.2f, 1});
        SetVc(45, {0.25f, 0.35f, 0.45f, 0.8f});
        SetVc(46, {0.2f, 0.1f, 0.3f, 1});
        SetVc(50, {0, 0, 0, 8});
        SetVc(60, {0, 0, 0, 0.625f});
        // None of the three frame vectors is exactly of unit length (the normal's squared length
        // is 0.9956), so a program that normalises and one that does not give different results.
        vertex_ = {{0.3f, -0.2f, 0.4f}, {0.2f, 0.5f, -0.84f}, {0.25f, 0.75f}, {1, 0, 0.1f}, {0, 1, 0.2f}};
        // With depth test and blending off, the value a program outputs reaches the target
        // unchanged.
        g_->SetRenderState(GFXRS_ZENABLE, 0);
        g_->SetRenderState(GFXRS_ZWRITEENABLE, 0);
        g_->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        g_->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        for (uint32_t s = 0; s < 8; ++s) {
            g_->SetSamplerState(s, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
            g_->SetSamplerState(s, GFXSAMP_MINFILTER, GFXTEXF_POINT);
            g_->SetSamplerState(s, GFXSAMP_MIPFILTER, GFXTEXF_NONE);
        }
    }
    void TearDown() override {
        // g_ is null when SetUp left early, and nothing was created then.
        if (g_) {
            // Unbinds the stages first, so the device no longer refers to the textures released
            // next.
            for (uint32_t s = 0; s < 8; ++s) g_->SetTexture(s, nullptr);
            for (GfxTexture* t : textures_) t->Release();
            for (GfxProgram* p : probe_)
                if (p) p->Release();
            if (feeder_) feeder_->Release();
            if (rt_) rt_->Release();
            if (read_) read_->Release();
            if (depth_) depth_->Release();
            g_->SetRenderTarget(0, ds_->BackBuffer);
            g_->SetDepthStencilSurface(ds_->ZBuffer);
        }
        GlSpaceTest::TearDown();
    }
    void SetVc(int r, V4 v) { g_->SetVertexShaderConstantF(uint32_t(r), &v.x, 1); }
    void SetPc(int r, V4 v) { g_->SetPixelShaderConstantF(uint32_t(r), &v.x, 1); }
    // Copies the whole target into read_ and takes four floats at the centre. The index assumes
    // rows of exactly kW * 16 bytes.
    V4 ReadCentre() {
        EXPECT_GE(g_->GetRenderTargetData(rt_, read_), 0);
        GfxLockedRect lr;
        read_->LockRect(&lr, 0);
        const float* p = static_cast<const float*>(lr.pBits) + (kY * kW + kX) * 4;
        V4 v{p[0], p[1], p[2], p[3]};
        read_->UnlockRect();
        return v;
    }
    // Runs vertex program vs on the test vertex and reads output `probe`
    // (0 D0, 1 D1, 2..9 T0..T7, 10 fog).
    V4 RunVertex(int vs, int probe, const void* vertex = nullptr, uint32_t stride = 0) {
        // A point that misses the centre pixel leaves zeros there, so it cannot pass with the
        // colour of an earlier run.
        g_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        ds_->SetVertexShaderByIndex(vs);
        g_->SetPixelProgram(probe_[probe]);
        // The program's layout letter picks which vertex structure is passed. The stride must
        // match that structure, as the device walks the raw bytes.
        char layout = VertexShaderD[vs].Layout;
        struct VC {
            float p[3];
            uint32_t c0, c1;
            float uv[2];
        } vc{{vertex_.p[0], vertex_.p[1], vertex_.p[2]}, 0x80402010u, 0x10204080u, {vertex_.uv[0], vertex_.uv[1]}};
        struct VA {
            float p[3], size;
            uint32_t c0;
        } va{{vertex_.p[0], vertex_.p[1], vertex_.p[2]}, 6.0f, 0xC0A08060u};
        if (!vertex) {
            if (layout == 'B' || layout == 'D') vertex = &vertex_, stride = layout == 'B' ? 56 : 32;
            if (layout == 'C') vertex = &vc, stride = sizeof vc;
            if (layout == 'A') vertex = &va, stride = sizeof va;
        }
        EXPECT_GE(g_->DrawPrimitiveUP(GFXPT_POINTLIST, 1, vertex, stride), 0);
        return ReadCentre();
    }
    // Runs pixel program ps with inputs D0, D1 and T0..T7.
    V4 RunPixel(int ps, V4 d0, V4 d1, const V4* t, int nt) {
        g_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
        SetVc(70, d0);
        SetVc(71, d1);
        // Sets the caller did not give become (0, 0, 0, 1). This overwrites values left from an
        // earlier run, and w = 1 keeps a projective divide defined.
        for (int i = 0; i < 8; ++i) SetVc(72 + i, i < nt ? t[i] : V4{0, 0, 0, 1});
        ds_->SetFVF(GFXFVF_XYZ);
        g_->SetVertexProgram(feeder_);
        ds_->SetPixelShaderByIndex(ps);
        float p[3] = {0, 0, 0.5f};
        EXPECT_GE(g_->DrawPrimitiveUP(GFXPT_POINTLIST, 1, p, 12), 0);
        return ReadCentre();
    }
    // Texels are given row by row and must number at least w * h, as the iterator is not checked.
    // The reference is kept in textures_ until TearDown, so a test may bind another texture to the
    // same stage.
    GfxTexture* Tex(uint32_t stage, uint32_t w, uint32_t h, std::initializer_list<uint32_t> texels) {
        GfxTexture* t = nullptr;
        EXPECT_GE(g_->CreateTexture(w, h, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
        GfxLockedRect lr;
        t->LockRect(0, 0, &lr, 0);
        auto it = texels.begin();
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = *it++;
        t->UnlockRect(0, 0);
        g_->SetTexture(stage, t);
        g_->SetSamplerState(stage, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
        g_->SetSamplerState(stage, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
        textures_.push_back(t);
        return t;
    }
    // Cube map with one colour per face (+x, -x, +y, -y, +z, -z).
    void Cube(uint32_t stage, const uint32_t* faces) {
        // With one texel per face, the colour read depends only on which face the direction hits.
        GfxTexture* t = nullptr;
        ASSERT_GE(g_->CreateCubeTexture(1, 1, 0, GFXFMT_A8R8G8B8, GFXPOOL_MANAGED, &t), 0);
        for (uint32_t f = 0; f < 6; ++f) {
            GfxLockedRect lr;
            t->LockRect(f, 0, &lr, 0);
            *static_cast<uint32_t*>(lr.pBits) = faces[f];
            t->UnlockRect(f, 0);
        }
        g_->SetTexture(stage, t);
        textures_.push_back(t);
    }
    // Reads vertex registers only. Constants set through SetPc have to be repeated as literals in
    // the expected values.
    V4 C(int r) {
        V4 v;
        g_->GetVertexShaderConstantF(uint32_t(r), &v.x, 1);
        return v;
    }

    // CPU side of the common vertex terms.
    V4 P() const { return {vertex_.p[0], vertex_.p[1], vertex_.p[2], 1}; }
    // Applies the 3 x 3 part of the world matrix to a row vector, with neither translation nor
    // normalising. Pw adds the translation row, and Nw normalises.
    V4 W3(const float* v) const {
        V4 r;
        float* o = &r.x;
        for (int j = 0; j < 3; ++j) o[j] = v[0] * world_.m[0][j] + v[1] * world_.m[1][j] + v[2] * world_.m[2][j];
        return r;
    }
    V4 Pw() const {
        V4 r = W3(vertex_.p);
        return {r.x + world_.m[3][0], r.y + world_.m[3][1], r.z + world_.m[3][2], 0};
    }
    V4 Nw() const { return Norm3(W3(vertex_.n)); }
    // The unit vector from the vertex's world position to the eye in c20.
    V4 E() { return Norm3(C(20) - Pw()); }
    // Expresses a world vector in the vertex's tangent frame. Only the normal is normalised here,
    // so callers that need a unit result apply Norm3 afterwards.
    V4 Ts(V4 v) {
        V4 t = W3(vertex_.t), b = W3(vertex_.b), n = Nw();
        return {Dot3(t, v), Dot3(b, v), Dot3(n, v), 0};
    }
    V4 M4(int r, V4 p) { return {Dot4(p, C(r)), Dot4(p, C(r + 1)), Dot4(p, C(r + 2)), Dot4(p, C(r + 3))}; }

    GfxDevice* g_ = nullptr;
    GfxSurface* rt_ = nullptr;
    GfxSurface* read_ = nullptr;
    GfxSurface* depth_ = nullptr;
    GfxProgram* probe_[11] = {};
    GfxProgram* feeder_ = nullptr;
    std::vector<GfxTexture*> textures_;
    // The matrix before transposing, for the CPU side; it must stay equal to what c10 to c13 hold.
    Matrix4 world_;
    VB vertex_;
};

// got and want are evaluated once into locals, which matters because got is usually a draw call.
// Braced vectors need parentheses around them, as the preprocessor would split them at their
// commas.
#define EXPECT_V4(got, want, tol)                                                             \
    do {                                                                                      \
        V4 g_v = (got), w_v = (want);                                                         \
        EXPECT_NEAR(g_v.x, w_v.x, tol) << #want;                                              \
        EXPECT_NEAR(g_v.y, w_v.y, tol) << #want;                                              \
        EXPECT_NEAR(g_v.z, w_v.z, tol) << #want;                                              \
        EXPECT_NEAR(g_v.w, w_v.w, tol) << #want;                                              \
    } while (0)

enum { D0 = 0, D1 = 1, T0 = 2, FOG = 10 };

TEST_F(ShaderTest, LightingVertexPrograms) {
    V4 N = Nw(), Ev = E(), L1 = C(41), L2 = C(44);
    // Returns the diffuse and specular terms. Specular is zero for a light behind the surface,
    // even if the half vector still points to the front.
    auto lit = [&](V4 L) {
        float a = Dot3(N, L), b = Dot3(N, Norm3(L + Ev));
        return std::pair<float, float>{std::max(a, 0.0f), (a > 0 && b > 0) ? std::pow(b, 8.0f) : 0.0f};
    };
    auto [d1, s1] = lit(L1);
    auto [d2, s2] = lit(L2);
    // Without a real contribution from light 1, the comparisons below would also pass for a
    // program that ignored it.
    ASSERT_GT(d1, 0.05f);  // the fixture's light 1 lights the vertex
    EXPECT_V4(RunVertex(1, D0), C(40) + C(42) * d1, 1e-4);
    EXPECT_V4(RunVertex(1, D1), C(43) * s1, 1e-4);
    EXPECT_V4(RunVertex(1, T0), (V4{0.25f, 0.75f, 0, 1}), 1e-6);
    EXPECT_NEAR(RunVertex(1, FOG).x, 0.625f, 1e-6);
    EXPECT_V4(RunVertex(2, D0), C(40) + C(42) * d1 + C(45) * d2, 1e-4);
    EXPECT_V4(RunVertex(2, D1), C(43) * s1 + C(46) * s2, 1e-4);
    // Program 7: light 2 without clamping the term, the colour clamped.
    float a = Dot3(N, L2);
    EXPECT_V4(RunVertex(7, D0), Sat(C(45) * a + C(40)), 1e-4);
    EXPECT_V4(RunVertex(6, D0), C(40), 1e-6);
    SetVc(25, {1, 0, 0, 0.5f});
    SetVc(26, {0, 2, 0, 0});
    SetVc(27, {0, 0, 3, 0});
    SetVc(28, {0, 0, 0, 1});
    // The position (0.3, -0.2, 0.4, 1) through c25 to c28 gives (0.8, -0.4, 1.2, 1).
    EXPECT_V4(RunVertex(6, T0 + 1), M4(25, P()), 1e-5);
    EXPECT_V4(RunVertex(7, T0 + 1), M4(25, P()), 1e-5);
}

TEST_F(ShaderTest, VertexProgram7DarkensFacesTurnedFromLight2) {
    SetVc(44, Norm3({-0.2f, -0.5f, 0.84f, 0}));  // behind the surface
    V4 N = Nw();
    float a = Dot3(N, C(44));
    ASSERT_LT(a, 0.0f);
    V4 got = RunVertex(7, D0);
    EXPECT_V4(got, Sat(C(45) * a + C(40)), 1e-4);
    // A program that clamped the dot product at zero would return c40 unchanged. The negative term
    // has to pull green below its 0.15.
    EXPECT_LT(got.y, C(40).y);
}

TEST_F(ShaderTest, TangentSpaceVertexPrograms) {
    V4 L1 = C(41), L2 = C(44), Ev = E();
    // The vectors are normalised after the change of basis, because the tangents are not of unit
    // length and a unit input would not come out as one.
    V4 Lt1 = Norm3(Ts(L1)), Ht1 = Norm3(Ts(L1 + Ev)), Lt2 = Norm3(Ts(L2)), Ht2 = Norm3(Ts(L2 + Ev));
    // Program 3 packs the light vector into 0..1 for the colour output, while the half vector
    // travels signed in a coordinate set.
    EXPECT_V4(RunVertex(3, D0), Packed(Lt1), 1e-4);
    EXPECT_V4(RunVertex(3, T0 + 2), Rgb(Ht1, 1), 1e-4);
    EXPECT_V4(RunVertex(3, T0 + 3), (V4{0, 0, 0, 1}), 1e-6);
    EXPECT_V4(RunVertex(3, T0 + 1), (V4{0.25f, 0.75f, 0, 1}), 1e-6);
    EXPECT_V4(RunVertex(4, D0), Packed(Lt2), 1e-4);
    EXPECT_V4(RunVertex(4, T0 + 2), Rgb(Ht2, 1), 1e-4);
    EXPECT_V4(RunVertex(5, D1), Packed(Lt2), 1e-4);
    EXPECT_V4(RunVertex(5, T0 + 3), Rgb(Ht2, 1), 1e-4);
    EXPECT_V4(RunVertex(11, D0), Packed(Lt1), 1e-4);
    EXPECT_V4(RunVertex(11, D1), Packed(Lt2), 1e-4);
    // Program 10: shadow-side factor and the projected coordinate set.
    SetVc(45, {0.5f, 1.5f, -0.5f, 2.0f});
    SetVc(21, {1, 0, 0, 0.25f});
    SetVc(22, {0, 0, 1, -0.5f});
    float nl = Dot3(Norm3(Nw()), L1);
    // Each component is max(0, (1 - nl * c) * 2) with c from c45; z is -0.5, hence the plus sign.
    // For nl = 0.5 the four would be 1.5, 0.5, 2.5 and 0.
    V4 f = {std::max(0.0f, (1 - nl * 0.5f) * 2), std::max(0.0f, (1 - nl * 1.5f) * 2), std::max(0.0f, (1 + nl * 0.5f) * 2),
            std::max(0.0f, (1 - nl * 2.0f) * 2)};
    EXPECT_V4(RunVertex(10, D0), Packed(Lt1), 1e-4);
    EXPECT_V4(RunVertex(10, D1), f, 1e-4);
    // With these registers the set is (0.3 + 0.25, 0.4 - 0.5) = (0.55, -0.1).
    EXPECT_V4(RunVertex(10, T0 + 3), (V4{Dot4(P(), C(21)), Dot4(P(), C(22)), 0, 1}), 1e-5);
    // Program 9: the tangent frame with the eye vector.
    V4 T = W3(vertex_.t), B = W3(vertex_.b), N = Nw();
    // A coordinate set holds the same component of tangent, bitangent and normal, and w carries
    // that component of the eye vector. Pixel program 8 is fed its frame and eye vector in this
    // arrangement.
    EXPECT_V4(RunVertex(9, T0 + 1), (V4{T.x, B.x, N.x, Ev.x}), 1e-4);
    EXPECT_V4(RunVertex(9, T0 + 3), (V4{T.z, B.z, N.z, Ev.z}), 1e-4);
    // Programs 16 and 17.
    EXPECT_V4(RunVertex(16, D0), Rgb(Lt1, 1), 1e-4);
    EXPECT_V4(RunVertex(16, T0 + 1), Rgb(Ht1, 1), 1e-4);
    EXPECT_V4(RunVertex(16, T0 + 3), (V4{T.y, B.y, N.y, 1}), 1e-4);
    EXPECT_V4(RunVertex(16, T0 + 5), Rgb(Ev, 1), 1e-4);
    SetVc(25, {1, 0, 0, 0.5f});
    SetVc(26, {0, 1, 0, 0});
    SetVc(27, {0, 0, 1, 0});
    SetVc(28, {0, 0, 0, 1});
    EXPECT_V4(RunVertex(16, T0 + 6), M4(25, P()), 1e-5);
    // Program 17 passes the light vector signed in a colour output, where program 5 packs it. The
    // model 2.0 pixel programs are fed in the same signed form.
    EXPECT_V4(RunVertex(17, D1), Rgb(Lt2, 1), 1e-4);
    EXPECT_V4(RunVertex(17, T0 + 7), Rgb(Ht2, 1), 1e-4);
}

TEST_F(ShaderTest, ReflectionAndScreenSpaceVertexPrograms) {
    V4 Ev = E();
    V4 Nr = W3(vertex_.n);  // program 8 does not normalise the normal
    // The mirror formula R = 2 (E.N) N - E. With the raw normal its length enters twice, so the
    // result differs from the normalised form by more than the tolerance.
    EXPECT_V4(RunVertex(8, T0 + 3), Rgb(Nr * (2 * Dot3(Ev, Nr)) - Ev, 1), 1e-4);

    // Program 15: projected reflection with c3 set by its user.
    SetVc(3, {0.5f, 0.25f, 2.0f, 0});
    SetVc(21, {0.5f, 0, 0, 0});
    SetVc(22, {0, 0.5f, 0, 0});
    SetVc(23, {0, 0, 1, 1});
    SetVc(24, {0.1f, 0.2f, 0, 4});
    V4 N = Nw();
    V4 R = N * (2 * Dot3(Ev, N)) - Ev;
    // Goes two units along the reflection, the 2 being c3.z, and then projects that point through
    // c21 to c24. The wanted set is finally scaled by c3.x and c3.y.
    V4 pt = Pw() + R * 2.0f;
    pt.w = 1;
    V4 Q = M4(21, pt);
    // Texture v grows downwards while projected y grows upwards, so y changes sign before the
    // mapping to 0..1.
    Q.y = -Q.y;
    float x = Satf((Q.x / Q.w + 1) * 0.5f), y = Satf((Q.y / Q.w + 1) * 0.5f);
    EXPECT_V4(RunVertex(15, T0), (V4{x * 0.5f, y * 0.25f, 0, 1}), 1e-4);

    // Screen-space passes: the position is used as given.
    SetVc(55, {0.01f, 0, 0, 0});
    SetVc(56, {-0.01f, 0, 0, 0});
    SetVc(57, {0, 0.02f, 0, 0});
    SetVc(62, {0.125f, -0.125f, 0, 0});
    vertex_.p[0] = vertex_.p[1] = 0;  // lands on the centre pixel by itself
    EXPECT_V4(RunVertex(12, T0 + 1), (V4{0.24f, 0.75f, 0, 1}), 1e-6);
    EXPECT_V4(RunVertex(12, T0 + 2), (V4{0.25f, 0.77f, 0, 1}), 1e-6);
    // Program 13 multiplies uv by 4: (0.25, 0.75) becomes (1, 3). Program 19 below adds c62
    // instead, giving (0.375, 0.625).
    EXPECT_V4(RunVertex(13, T0 + 3), (V4{1.0f, 3.0f, 0, 1}), 1e-6);
    EXPECT_V4(RunVertex(19, T0 + 7), (V4{0.375f, 0.625f, 0, 1}), 1e-6);
    EXPECT_V4(RunVertex(0, D0), Colour(0x80402010u), 1e-6);
    EXPECT_V4(RunVertex(0, D1), Colour(0x10204080u), 1e-6);
    EXPECT_NEAR(RunVertex(0, FOG).x, 0.625f, 1e-6);
    // Depth pass: colour 0 carries the projected depth.
    vertex_.p[0] = 0.5f;
    // x = 0.5 gives z = 0.25 and w is 1, so the projected depth 0.25 is expected in all four
    // components.
    EXPECT_V4(RunVertex(18, D0), Splat(0.1f * 0.5f + 0.2f), 1e-6);
}

TEST_F(ShaderTest, PointSpriteProgramSizesByDepth) {
    SetVc(17, {0, 0, 0, 2});  // w = 2: size 6 becomes 3 pixels
    g_->Clear(GFXCLEAR_TARGET, 0, 1, 0);
    EXPECT_V4(RunVertex(14, D0), Colour(0xC0A08060u), 1e-6);
    // Coverage: a 3 x 3 block around the centre (cleared pixels read alpha 0,
    // drawn ones the colour's alpha).
    g_->GetRenderTargetData(rt_, read_);
    GfxLockedRect lr;
    read_->LockRect(&lr, 0);
    auto a = [&](int x, int y) { return static_cast<const float*>(lr.pBits)[(y * kW + x) * 4 + 3]; };
    // The block spans 31 to 33 on both axes, so 30 and 34 must still be clear. The lambda reads
    // the locked memory, hence all four checks come before UnlockRect.
    EXPECT_GT(a(31, 31), 0.5f);
    EXPECT_GT(a(33, 33), 0.5f);
    EXPECT_EQ(a(30, 32), 0.0f);
    EXPECT_EQ(a(34, 32), 0.0f);
    read_->UnlockRect();
}

// ---- pixel programs ---------------------------------------------------------------

TEST_F(ShaderTest, GlowAndPlainPixelPrograms) {
    V4 t0 = Colour(0x40C08040u);  // alpha 0.25: three quarters of the glow colour shows
    Tex(0, 1, 1, {0x40C08040u});
    V4 d0 = {0.3f, 0.5f, 0.2f, 1}, d1 = {0.1f, 0.05f, 0, 0};
    SetPc(0, {0, 0, 0, 0.8f});
    SetPc(6, {0.4f, 0.2f, 0.6f, 0});
    V4 tc[1] = {{0.5f, 0.5f, 0, 1}};
    // The glow is weighted by 1 - 0.251 = 0.749. Red is (0.3 + 0.4 * 0.749) * 0.753 + 0.1 = 0.551,
    // and alpha is 0.251 * 0.8 = 0.201.
    V4 want = Rgb((d0 + V4{0.4f, 0.2f, 0.6f, 0} * (1 - t0.w)) * t0 + d1, t0.w * 0.8f);
    EXPECT_V4(RunPixel(0, d0, d1, tc, 1), Sat(want), 1e-5);
    SetPc(6, {0, 0, 0, 0});
    EXPECT_V4(RunPixel(0, d0, d1, tc, 1), Sat(Rgb(d0 * t0 + d1, t0.w * 0.8f)), 1e-5);
    EXPECT_V4(RunPixel(1, d0, d1, tc, 1), Sat(Rgb(d0 + d1, 0.8f)), 1e-5);
}

// The model 1.1 bump programs read the stage-3 "table" at the dot products of
// the normal with coordinate sets 2 and 3: a 2 x 2 table shows which texel.
TEST_F(ShaderTest, BumpPixelProgramsWithTableReads) {
    Tex(0, 1, 1, {0x80A06040u});
    Tex(1, 1, 1, {0xC0FF8080u});  // normal (1, 0, 0) after unpacking, gloss 0.75
    Tex(3, 2, 2, {0x11000000u, 0x22FF0000u, 0x3300FF00u, 0x440000FFu});
    V4 t0 = Colour(0x80A06040u), t1 = Colour(0xC0FF8080u);
    V4 n = Unpacked(t1);
    auto table = [&](float u, float v) {
        // Repeats the texels of stage 3, row by row; the two lists must be changed together.
        uint32_t texels[4] = {0x11000000u, 0x22FF0000u, 0x3300FF00u, 0x440000FFu};
        return Colour(texels[(v < 0.5f ? 0 : 2) + (u < 0.5f ? 0 : 1)]);
    };
    SetPc(0, {0.1f, 0.1f, 0.1f, 0.9f});
    SetPc(1, {0.6f, 0.5f, 0.4f, 1});
    SetPc(2, {0.5f, 0.5f, 0.5f, 1});
    SetPc(3, {0.3f, 0.2f, 0.1f, 0.5f});
    SetPc(4, {0.2f, 0.3f, 0.4f, 0.5f});
    SetPc(6, {0.2f, 0.2f, 0.2f, 0});
    V4 d0 = Packed(Norm3({0.8f, 0.6f, 0, 0})), d1 = Packed(Norm3({0.6f, 0, 0.8f, 0}));
    // The first pair selects texel 1 and the second texel 2. A program that swapped the two dot
    // products would read the wrong colour in both passes.
    for (auto [u, v] : {std::pair{0.75f, 0.25f}, std::pair{0.25f, 0.75f}}) {
        // n = (1, 0, 0): the dot products are the x components.
        V4 tc[4] = {{0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {u, 0.3f, 0.9f, 1}, {v, -0.4f, 0.1f, 1}};
        V4 tb = table(u, v);
        // With n close to (1, 0, 0) the terms are about 0.8 and 0.6, the x components of the two
        // light vectors.
        float d = Satf(Dot3(n, Unpacked(d0))), e = Satf(Dot3(n, Unpacked(d1)));
        V4 w2 = Rgb((C(0) * 0 + V4{0.6f, 0.5f, 0.4f, 0} * d + V4{0.1f, 0.1f, 0.1f, 0} + V4{0.2f, 0.2f, 0.2f, 0} * (1 - t0.w)) * t0 +
                        tb * t1.w * V4{0.5f, 0.5f, 0.5f, 0},
                    t0.w * 0.9f);
        EXPECT_V4(RunPixel(2, d0, d1, tc, 4), Sat(w2), 2e-3);
        // Here c0.w scales all four channels, while program 2 applies it to alpha only.
        V4 w3 = (V4{0.3f, 0.2f, 0.1f, 0.5f} * d * t0 + tb * t1.w * V4{0.2f, 0.3f, 0.4f, 0.5f}) * 0.9f;
        EXPECT_V4(RunPixel(3, d0, d1, tc, 4), Sat(w3), 2e-3);
        // One table read serves two highlights: its colour is weighted by c2 and its alpha by c4.
        // The gloss in t1.w plays no part.
        V4 base = (V4{0.6f, 0.5f, 0.4f, 0} * d + V4{0.1f, 0.1f, 0.1f, 0} + V4{0.3f, 0.2f, 0.1f, 0} * e) * t0 +
                  tb * V4{0.5f, 0.5f, 0.5f, 0} + V4{0.2f, 0.3f, 0.4f, 0} * tb.w;
        EXPECT_V4(RunPixel(4, d0, d1, tc, 4), Sat(Rgb(base, t0.w * 0.9f)), 2e-3);
        // Both lights without an ambient term; alpha is lit as well, (1 * d + 0.5 * e) * t0.w.
        V4 w10 = (V4{0.6f, 0.5f, 0.4f, 1} * d + V4{0.3f, 0.2f, 0.1f, 0.5f} * e) * t0;
        EXPECT_V4(RunPixel(10, d0, d1, tc, 4), Sat(w10), 2e-3);
    }
}

TEST_F(ShaderTest, ShadowAndEnvironmentPixelPrograms) {
    Tex(0, 1, 1, {0xC0808080u});
    Tex(1, 1, 1, {0x40C04000u});
    V4 t0 = Colour(0xC0808080u), t1 = Colour(0x40C04000u);
    SetPc(0, {0, 0, 0, 0.5f});
    SetPc(6, {0, 0, 0, 0.8f});
    SetPc(5, {0, 0, 0, 0.75f});
    V4 d0 = {0.9f, 0.8f, 0.7f, 0.6f};
    V4 tc[4] = {{0.5f, 0.5f, 0, 1}, {1.0f, 1.0f, 0.5f, 2}, {0, 0, 0, 1}, {0, 0, -1, 1}};
    V4 inv = V4{1, 1, 1, 1} - t1;
    // The second texture darkens through 1 - t1. Alpha is 0.6 * 0.749 * 0.753 * 0.5 * 0.8 = 0.135.
    EXPECT_V4(RunPixel(5, d0, {}, tc, 4), Sat(Rgb(d0 * inv * t0, d0.w * inv.w * t0.w * 0.5f * 0.8f)), 2e-3);
    EXPECT_V4(RunPixel(6, d0, {}, tc, 4), Sat(Rgb(d0 * inv, d0.w * inv.w * 0.5f * 0.8f)), 2e-3);
    const uint32_t faces[6] = {0xFFFF0000u, 0xFF800000u, 0xFF00FF00u, 0xFF008000u, 0xFF0000FFu, 0xF0000080u};
    Cube(3, faces);
    // Set 3 points along -z and so picks face 5. Its blue of 0.502 times c5.w * c0.w = 0.375 gives
    // 0.188.
    EXPECT_V4(RunPixel(7, d0, {}, tc, 4), Sat(Colour(faces[5]) * (0.75f * 0.5f)), 2e-3);
    // Program 8: reflect the eye vector about the normal map's normal taken
    // through the frame in coordinate sets 1 to 3 (identity frame here).
    Tex(0, 1, 1, {0xA0FF8080u});  // normal (1, 0, 0), alpha 0.627
    V4 frame[4] = {{0.5f, 0.5f, 0, 1}, {1, 0, 0, 0.6f}, {0, 1, 0, 0}, {0, 0, 1, 0.8f}};
    // E = (0.6, 0, 0.8), N = (1, 0, 0): R = 2 * 0.6 * N - E = (0.6, 0, -0.8): -z face.
    float a0 = Colour(0xA0FF8080u).w;
    // The normal map's alpha also scales the reflection, here by 0.627 * 0.375 = 0.235.
    EXPECT_V4(RunPixel(8, d0, {}, frame, 4), Sat(Colour(faces[5]) * (a0 * 0.75f * 0.5f)), 2e-3);
    frame[1].w = 0.9f, frame[3].w = 0.1f;  // R = (1.8 - 0.9, 0, -0.1): +x face
    EXPECT_V4(RunPixel(8, d0, {}, frame, 4), Sat(Colour(faces[0]) * (a0 * 0.75f * 0.5f)), 2e-3);
}

TEST_F(ShaderTest, PlanetAndColourPixelPrograms) {
    Tex(0, 1, 1, {0x60806040u});
    Tex(1, 1, 1, {0x80FF8080u});
    Tex(2, 1, 1, {0xFF204060u});
    Tex(3, 1, 1, {0x80402010u});
    V4 t0 = Colour(0x60806040u), t1 = Colour(0x80FF8080u), t2 = Colour(0xFF204060u), t3 = Colour(0x80402010u);
    SetPc(0, {0.2f, 0.1f, 0.3f, 0.5f});
    SetPc(1, {0.9f, 0.8f, 0.7f, 0.6f});
    SetPc(2, {0.3f, 0.3f, 0.3f, 0.3f});
    SetPc(6, {0.2125f, 0.7154f, 0.0721f, 0.4f});
    V4 d0 = Packed(Norm3({0.6f, 0, 0.8f, 0})), d1 = {0.2f, 0.4f, 0.6f, 0.8f};
    V4 tc[4] = {{0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}};
    V4 r1 = C(0) * 0 + V4{0.9f, 0.8f, 0.7f, 0.6f} * Satf(Dot3(Unpacked(t1), Unpacked(d0))) * t0;
    // Blends in two steps: r1 fades by 1 - alpha and the weighted t3 is added, then the result is
    // mixed back towards r1 by alpha. r1 is kept apart because the second step needs it
    // unmodified.
    V4 r = r1 * (1 - t0.w) + t3 * V4{0.3f, 0.3f, 0.3f, 0.3f};
    r = r * (1 - t0.w) + r1 * t0.w;
    EXPECT_V4(RunPixel(9, d0, d1, tc, 4), Sat(r + t2 * d1), 2e-3);
    // Program 11: colour adjustment.
    float g = Dot3(t0, {0.2125f, 0.7154f, 0.0721f, 0});
    // Mixes the grey value g with the texture colour by c6.w = 0.4. The result is clamped before
    // the next line doubles it and subtracts 1.
    V4 a = Sat(Splat(g) + (t0 - Splat(g)) * 0.4f);
    a = a * 2 - V4{1, 1, 1, 1};
    V4 c0 = {0.2f, 0.1f, 0.3f, 0.5f}, c1 = {0.9f, 0.8f, 0.7f, 0.6f};
    // A value of 0.5 becomes 0 after the doubling. Red is then (0 + 0.2) * 0.6 + 0.9 = 1.02,
    // clamped to 1, and green is 0.1 * 0.6 + 0.8 = 0.86.
    EXPECT_V4(RunPixel(11, d0, d1, tc, 4), Sat((a * 0.5f + c0) * 0.6f + c1), 2e-3);
    // Program 12: bright pass; 13: four weighted taps.
    EXPECT_V4(RunPixel(12, d0, d1, tc, 4), Sat((t0 - Splat(0.5f)) * 2), 2e-3);
    // The weights are the w components of c0 to c3, so the taps count 0.5, 0.6, 0.3 and 0.1.
    SetPc(3, {0, 0, 0, 0.1f});
    EXPECT_V4(RunPixel(13, d0, d1, tc, 4), Sat(t0 * 0.5f + t1 * 0.6f + t2 * 0.3f + t3 * 0.1f), 2e-3);
}

TEST_F(ShaderTest, ConditionalPixelProgram14) {
    Tex(0, 1, 1, {0xFF112233u});
    Tex(1, 1, 1, {0xFF404040u});
    Tex(2, 1, 1, {0xFF808080u});
    Tex(3, 1, 1, {0x40000000u});
    V4 t0 = Colour(0xFF112233u), t1 = Colour(0xFF404040u), t2 = Colour(0xFF808080u), t3 = Colour(0x40000000u);
    V4 tc[4] = {{0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}, {0.5f, 0.5f, 0, 1}};
    struct Case {
        V4 c0, c1, c6;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 0.6f}, {0, 0, 0, 0.2f}, {0, 0, 0, 0.1f}},  // k > 0.5, k - c6.a + c1.a > 0.5: r1
        {{0.5f, 0.5f, 0.5f, 0.6f}, {0, 0, 0, 0.0f}, {0, 0, 0, 0.9f}},  // k > 0.5 but below after c6.a: t0
        {{0.5f, 0.5f, 0.5f, 0.0f}, {0, 0, 0, 0.3f}, {0, 0, 0, 0.9f}},  // k < 0.5: t3.a decides
    };
    for (const Case& c : cases) {
        SetPc(0, c.c0);
        SetPc(1, c.c1);
        SetPc(6, c.c6);
        V4 r1 = t2 * c.c0 + t1;
        V4 d = r1 - c.c0;
        // r1 is about 0.502 per channel and c0 is 0.5, so the squared distance is almost zero and
        // k is practically c0.w: 0.6, 0.6 and 0.
        float k = Dot3(d, d) + c.c0.w;
        float a1 = k > 0.5f ? c.c6.w : t3.w;
        // The three sums are 0.6 - 0.1 + 0.2 = 0.7, then 0.6 - 0.9 = -0.3, then 0 - 0.251 + 0.3 =
        // 0.049. Only the first exceeds 0.5 and gives r1; the others give t0.
        V4 want = k - a1 + c.c1.w > 0.5f ? r1 : t0;
        EXPECT_V4(RunPixel(14, {}, {}, tc, 4), Sat(want), 2e-3);
    }
}

// Model 2.0 bump programs: with c5.y = 0 the shadow term is always 1; with
// c5.y > 0 a shadow-map depth below the pixel's darkens by that much.
TEST_F(ShaderTest, Model2BumpProgramsAndShadowCompare) {
    Tex(0, 1, 1, {0xC0806040u});
    Tex(1, 1, 1, {0x80B4B4FFu});  // normal about (0.41, 0.41, 1) unnormalised, gloss 0.5
    Tex(2, 1, 1, {0xFF800000u});  // shadow depth 0.502 in red
    const uint32_t faces[6] = {0xFF200000u, 0xFF400000u, 0xFF002000u, 0xFF004000u, 0xFF000020u, 0xFF000040u};
    Cube(3, faces);
    V4 base = Colour(0xC0806040u), nm = Colour(0x80B4B4FFu);
    V4 n = Unpacked(nm);
    float gloss = nm.w;
    SetPc(0, {0.1f, 0.1f, 0.1f, 0.9f});
    SetPc(1, {0.7f, 0.6f, 0.5f, 1});
    SetPc(2, {0.4f, 0.4f, 0.4f, 1});
    SetPc(3, {0.2f, 0.3f, 0.4f, 1});
    SetPc(4, {0.1f, 0.2f, 0.3f, 1});
    SetPc(6, {0.3f, 0.2f, 0.1f, 0});
    V4 L1 = Norm3({0.2f, 0.3f, 0.9f, 0}), L2 = Norm3({-0.4f, 0.1f, 0.9f, 0});
    V4 H1 = Norm3({0.3f, 0.3f, 0.95f, 0}), H2 = Norm3({0.1f, 0.4f, 0.9f, 0});
    V4 E = Norm3({0.1f, 0.2f, 1, 0});
    auto run = [&](int ps, float shadowZ, float c5y) {
        SetPc(5, {0, c5y, 0.5f, 0});
        // Set 1 is the half vector of light 1, sets 2 to 4 an identity frame, set 5 the eye
        // vector, set 6 the shadow coordinate with the pixel's depth in z, and set 7 the half
        // vector of light 2.
        V4 tc[8] = {{0.5f, 0.5f, 0, 1}, Rgb(H1, 1), {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, Rgb(E, 1),
                    {0.5f, 0.5f, shadowZ, 1}, Rgb(H2, 1)};
        return RunPixel(ps, Rgb(L1, 1), Rgb(L2, 1), tc, 8);
    };
    auto pow16 = [](float x) { return std::pow(x, 16.0f); };
    // The shadow factor s scales only the diffuse and specular parts of light 1. The constant
    // terms, light 2 and the reflection stay at full strength.
    auto want = [&](bool second, float s) {
        V4 diff = V4{0.7f, 0.6f, 0.5f, 0} * Satf(Dot3(n, L1)) * s + V4{0.1f, 0.1f, 0.1f, 0} +
                  V4{0.3f, 0.2f, 0.1f, 0} * (1 - base.w);
        if (second) diff = diff + V4{0.2f, 0.3f, 0.4f, 0} * Satf(Dot3(n, L2));
        // The normal is longer than 1, so n.H1 is about 1.15. It has to be clamped before the
        // power is taken, or the highlight would grow far above 1.
        V4 c = diff * base + V4{0.4f, 0.4f, 0.4f, 0} * (pow16(Satf(Dot3(n, H1))) * s * gloss);
        if (second) c = c + V4{0.1f, 0.2f, 0.3f, 0} * (pow16(Satf(Dot3(n, H2))) * gloss);
        // The world normal is n itself (identity frame); R = 2 (n.E) n - E.
        V4 R = n * (2 * Dot3(n, E)) - E;
        float ax = std::fabs(R.x), ay = std::fabs(R.y), az = std::fabs(R.z);
        // The component with the largest magnitude picks the axis and its sign picks the side. R
        // is about (0.81, 0.71, 1.22) here, which selects face 4, +z.
        int face = (ax >= ay && ax >= az) ? (R.x > 0 ? 0 : 1) : (ay >= az ? (R.y > 0 ? 2 : 3) : (R.z > 0 ? 4 : 5));
        c = c + Colour(faces[face]) * (gloss * 0.5f);
        return Rgb(c, base.w * 0.9f);
    };
    for (int ps : {15, 16}) {
        // Program 15 uses light 1 alone, and program 16 adds light 2.
        bool second = ps == 16;
        EXPECT_V4(run(ps, 0.3f, 0.0f), want(second, 1.0f), 3e-3);   // lit
        EXPECT_V4(run(ps, 0.7f, 0.0f), want(second, 1.0f), 3e-3);   // behind, but c5.y = 0
        // The stored depth 0.502 is below 0.7, so light 1 drops to 1 - 0.4 = 0.6.
        EXPECT_V4(run(ps, 0.7f, 0.4f), want(second, 0.6f), 3e-3);   // in shadow
        EXPECT_V4(run(ps, 0.3f, 0.4f), want(second, 1.0f), 3e-3);   // lit
    }
}

TEST_F(ShaderTest, DepthWritingAndEightTapPixelPrograms) {
    Tex(0, 4, 1, {0x80FF0000u, 0x4000FF00u, 0x200000FFu, 0x10808080u});
    // Program 17: colour times colour 0 with the texture's alpha, depth from
    // coordinate set 1 less alpha times c6.x.
    SetPc(6, {0.25f, 0, 0, 0});
    V4 tex0 = Colour(0x80FF0000u);
    V4 tc[2] = {{0.1f, 0.5f, 0, 1}, {0.6f, 0, 0, 1}};
    // Depth is written only while the depth test is enabled, so both states are needed.
    g_->SetRenderState(GFXRS_ZENABLE, 1);
    g_->SetRenderState(GFXRS_ZWRITEENABLE, 1);
    g_->SetRenderState(GFXRS_ZFUNC, GFXCMP_LESSEQUAL);
    // RunPixel clears colour only. Clearing depth to 1 here lets the first point pass, and its
    // depth then stays for the probes.
    g_->Clear(GFXCLEAR_ZBUFFER, 0, 1, 0);
    V4 d0 = {0.5f, 0.5f, 1, 1};
    V4 got = RunPixel(17, d0, {}, tc, 2);
    EXPECT_V4(got, (V4{tex0.x * 0.5f, tex0.y * 0.5f, tex0.z, tex0.w}), 2e-3);
    // The depth written is 0.6 - 0.502 * 0.25 = 0.4745: a later point at 0.47
    // passes, one at 0.48 fails.
    float depth = 0.6f - tex0.w * 0.25f;
    // Draws white at depth z without clearing, so a rejected point leaves the earlier colour to be
    // read.
    auto probeAt = [&](float z) {
        SetVc(70, {1, 1, 1, 1});
        ds_->SetFVF(GFXFVF_XYZ);
        g_->SetVertexProgram(feeder_);
        g_->SetPixelProgram(probe_[0]);
        float p[3] = {0, 0, z};
        g_->DrawPrimitiveUP(GFXPT_POINTLIST, 1, p, 12);
        return ReadCentre().x;
    };
    // The failing probe has to come first: the passing one replaces both the colour and the stored
    // depth.
    EXPECT_NEAR(probeAt(depth + 0.005f), tex0.x * 0.5f, 1e-3);
    EXPECT_NEAR(probeAt(depth - 0.005f), 1.0f, 1e-6);
    // RunPixel draws at z = 0.5, behind the depth of about 0.47 left by the second probe. With the
    // test still on, the point for program 18 would be rejected.
    g_->SetRenderState(GFXRS_ZENABLE, 0);
    g_->SetRenderState(GFXRS_ZWRITEENABLE, 0);

    // Program 18: eight taps, each weighted by its constant's alpha.
    V4 texel[4] = {Colour(0x80FF0000u), Colour(0x4000FF00u), Colour(0x200000FFu), Colour(0x10808080u)};
    V4 taps[8];
    V4 want;
    for (int k = 0; k < 8; ++k) {
        // The taps visit texels 0, 3, 2, 1 and then repeat. With a different weight on each tap, a
        // program that mixes up sets or constants gets another sum.
        int t = (k * 3) % 4;
        // Aims at the texel's centre, for instance 3.5 / 4 = 0.875 for texel 3.
        taps[k] = {(t + 0.5f) / 4, 0.5f, 0, 1};
        float w = 0.05f * float(k + 1);
        SetPc(k, {0, 0, 0, w});
        want = want + texel[t] * w;
    }
    // The summed weights per texel are 0.3, 0.6, 0.5 and 0.4, giving about (0.5, 0.8, 0.7). No
    // channel reaches 1, so the expected value needs no clamp.
    EXPECT_V4(RunPixel(18, {}, {}, taps, 8), want, 2e-3);
}
