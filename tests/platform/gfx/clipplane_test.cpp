// User clip planes: fixed-function planes are given in world space, each
// enabled by its bit, and cut the same with the cylindrical-wrap geometry
// stage in the way.

#include "gfxfixture.h"

namespace {

struct Vertex {  // untransformed position, diffuse, one 2D coordinate
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kXYZ = GFXFVF_XYZ | GFXFVF_DIFFUSE | (1 << GFXFVF_TEXCOUNT_SHIFT);

class ClipPlaneTest : public GfxTest {
protected:
    // World x from -0.5 to 1.5 lands on the whole target: the view moves it
    // by -0.5, projection is identity. World x = 0.5 is screen column 32,
    // clip x = 0.5 would be column 48.
    void DrawQuad() {
        GfxMatrix view = GfxMatrix::Identity();
        view.m[3][0] = -0.5f;
        dev_->SetTransform(GFXTS_WORLD, GfxMatrix::Identity());
        dev_->SetTransform(GFXTS_VIEW, view);
        dev_->SetTransform(GFXTS_PROJECTION, GfxMatrix::Identity());
        const Vertex v[4] = {{-0.5f, -1, 0.5f, 0xFFFFFFFF, 0, 1}, {-0.5f, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                             {1.5f, -1, 0.5f, 0xFFFFFFFF, 1, 1}, {1.5f, 1, 0.5f, 0xFFFFFFFF, 1, 0}};
        dev_->SetFVF(kXYZ);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), 0);
    }
};

}  // namespace

TEST_F(ClipPlaneTest, EnabledPlaneCutsAwayTheBackHalf) {
    const float keepRight[4] = {1, 0, 0, -0.5f};  // world x >= 0.5
    const float zero[4] = {0, 0, 0, 0};
    struct Case {
        const char* name;
        uint32_t slot;        // plane index set to keepRight
        uint32_t enable;      // GFXRS_CLIPPLANEENABLE
        uint32_t wrap;        // GFXRS_WRAP0 (geometry stage when non-zero)
        bool cut;
    } cases[] = {
        {"plane 0 on", 0, 1, 0, true},
        {"plane 0 off", 0, 0, 0, false},
        {"plane 5 on", 5, 1u << 5, 0, true},
        {"other plane on", 5, 1u << 2, 0, false},  // plane 2 is all zero: keeps everything
        {"plane 0 on with wrap", 0, 1, 1, true},
        {"plane 0 off with wrap", 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 6; ++i) ASSERT_GE(dev_->SetClipPlane(i, zero), 0);
        ASSERT_GE(dev_->SetClipPlane(c.slot, keepRight), 0);
        dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, c.enable);
        dev_->SetRenderState(GFXRS_WRAP0, c.wrap);
        dev_->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        DrawQuad();
        std::vector<uint32_t> px = Pixels();
        for (int y : {4, 32, 60}) {
            EXPECT_EQ(px[size_t(y) * kSize + 4], c.cut ? 0xFF000000u : 0xFFFFFFFFu) << c.name << " y=" << y;
            EXPECT_EQ(px[size_t(y) * kSize + 28], c.cut ? 0xFF000000u : 0xFFFFFFFFu) << c.name << " y=" << y;
            EXPECT_EQ(px[size_t(y) * kSize + 36], 0xFFFFFFFFu) << c.name << " y=" << y;
            EXPECT_EQ(px[size_t(y) * kSize + 60], 0xFFFFFFFFu) << c.name << " y=" << y;
        }
    }
    dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, 0);
}

TEST_F(ClipPlaneTest, PlaneIndexIsChecked) {
    float p[4] = {1, 2, 3, 4}, back[4] = {};
    EXPECT_EQ(dev_->SetClipPlane(6, p), GFXERR_INVALIDCALL);
    EXPECT_EQ(dev_->SetClipPlane(0, nullptr), GFXERR_INVALIDCALL);
    EXPECT_EQ(dev_->GetClipPlane(6, back), GFXERR_INVALIDCALL);
    ASSERT_GE(dev_->SetClipPlane(3, p), 0);
    ASSERT_GE(dev_->GetClipPlane(3, back), 0);
    EXPECT_EQ(std::vector<float>(back, back + 4), std::vector<float>(p, p + 4));
}

// A vertex program's planes are in clip space: the same plane cuts at clip
// x = 0.5 (column 48) whatever the transforms say.
TEST_F(ClipPlaneTest, ProgramPlanesAreInClipSpace) {
    GfxProgram* prog = nullptr;
    std::string log;
    ASSERT_GE(dev_->CreateVertexProgram("void QuarnMain() { QuarnPosition(vec4(aPos.xyz, 1.0)); vo.D0 = aColor0; }",
                                        &prog, &log),
              0)
        << log;
    dev_->SetVertexProgram(prog);
    GfxMatrix view = GfxMatrix::Identity();
    view.m[3][0] = -0.5f;
    dev_->SetTransform(GFXTS_VIEW, view);
    const float keepRight[4] = {1, 0, 0, -0.5f};
    ASSERT_GE(dev_->SetClipPlane(1, keepRight), 0);
    const Vertex v[4] = {{-1, -1, 0.5f, 0xFFFFFFFF, 0, 1}, {-1, 1, 0.5f, 0xFFFFFFFF, 0, 0},
                         {1, -1, 0.5f, 0xFFFFFFFF, 1, 1}, {1, 1, 0.5f, 0xFFFFFFFF, 1, 0}};
    for (uint32_t enable : {2u, 0u}) {
        dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, enable);
        dev_->Clear(GFXCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev_->SetFVF(kXYZ);
        ASSERT_GE(dev_->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(Vertex)), 0);
        std::vector<uint32_t> px = Pixels();
        EXPECT_EQ(px[32 * kSize + 40], enable ? 0xFF000000u : 0xFFFFFFFFu) << "enable " << enable;
        EXPECT_EQ(px[32 * kSize + 56], 0xFFFFFFFFu) << "enable " << enable;
    }
    dev_->SetRenderState(GFXRS_CLIPPLANEENABLE, 0);
    dev_->SetVertexProgram(nullptr);
    prog->Release();
}
