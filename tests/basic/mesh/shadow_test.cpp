// Shadow volumes: silhouette edges of a part's shadow data extruded along
// the main light, and a stencil pass that darkens what lies in the shadow.

#include <cmath>

#include "meshfixture.h"

using namespace meshtest;

namespace {

class MeshShadow : public MeshFixture {
protected:
    DLight* Sun(float x, float y, float z) {
        DLight* l = DLight::Create(ds_.get());
        l->Light.Type = GFXLIGHT_DIRECTIONAL;
        l->Light.Direction = {x, y, z};
        l->Light.Diffuse = {1, 1, 1, 1};
        l->Apply();
        l->Enable(true);
        return l;
    }
    DMesh* Cube(const char* name) {
        LwoWriter w;
        w.Layer(0, "box");
        AddCube(w, "Hull", {0, 0, 3});
        ConvertObject(w, name);
        return GetMesh(ds_.get(), name);
    }
};

}  // namespace

// A closed box lit along one axis: the lit face's four edges are the
// silhouette (its diagonal is lit twice, the far edges not at all).
TEST_F(MeshShadow, BoxLitAlongAnAxis) {
    ASSERT_TRUE(MakeSpace(false));
    DMesh* m = Cube("box");
    ASSERT_NE(m, nullptr) << Log();
    DMeshPart* p = m->Parts;
    ASSERT_EQ(p->ShadowTriangleCount, 12);
    EXPECT_FALSE(m->BuildShadowVolume(p, 10));  // no main light
    Sun(1, 0, 0);
    ASSERT_TRUE(m->BuildShadowVolume(p, 10));
    EXPECT_EQ(ShadowVolumeVertexCount(), 8);
    EXPECT_EQ(ShadowVolumeTriangleCount(), 8);
    std::vector<Vector3> v;
    std::vector<uint16_t> ix;
    ShadowVolumeData(&v, &ix);
    ASSERT_EQ(v.size(), 8u);
    ASSERT_EQ(ix.size(), 24u);
    // The loop lies on one face across the light (which of the two depends
    // on the file's normal convention); each vertex is followed by its copy
    // moved along the light by the length.
    for (size_t i = 0; i < 8; i += 2) {
        EXPECT_FLOAT_EQ(std::fabs(v[i].x), 0.5f);
        EXPECT_FLOAT_EQ(v[i].x, v[0].x);
        EXPECT_FLOAT_EQ(v[i + 1].x, v[i].x + 10);
        EXPECT_FLOAT_EQ(v[i + 1].y, v[i].y);
        EXPECT_FLOAT_EQ(v[i + 1].z, v[i].z);
    }
    for (uint16_t i : ix) EXPECT_LT(i, 8);
    // The world matrix moves the light into part space: a box turned by a
    // quarter about y is lit on another face, with the same counts.
    Matrix4 quarter = IdentityMatrix();
    quarter.m[0][0] = quarter.m[2][2] = 0;
    quarter.m[0][2] = -1, quarter.m[2][0] = 1;
    ds_->SetWorldTransform(quarter);
    ASSERT_TRUE(m->BuildShadowVolume(p, 10));
    EXPECT_EQ(ShadowVolumeTriangleCount(), 8);
    ShadowVolumeData(&v, nullptr);
    EXPECT_NEAR(std::fabs(v[1].z - v[0].z), 10.0f, 1e-4);
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], 0u);
    m->DrawShadowVolume();
    EXPECT_EQ(ds_->Stats.Counters[DSTAT_TRIANGLES], 8u);
}

// A part with no triangle facing the light builds nothing.
TEST_F(MeshShadow, NothingFacesTheLight) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    WPart& part = w.parts[0];
    part.shadowVertices = 3, part.shadowEdges = 3, part.shadowTriangles = 1;
    part.edgeValues = {0, 1, 1, 2, 0, 2};
    PutMesh("tri", w.Bytes());  // the writer's shadow triangle has normal +z
    DMesh* m = GetMesh(ds_.get(), "tri");
    ASSERT_NE(m, nullptr) << Log();
    DLight* l = Sun(0, 0, 1);
    EXPECT_FALSE(m->BuildShadowVolume(m->Parts, 5));
    EXPECT_EQ(ShadowVolumeTriangleCount(), 0);
    l->Light.Direction = {0, 0, -1};
    l->Apply();
    EXPECT_TRUE(m->BuildShadowVolume(m->Parts, 5));
    EXPECT_EQ(ShadowVolumeTriangleCount(), 6);  // three silhouette edges
}

// Drawn into the stencil buffer, the volume marks exactly the receiver's
// pixels that the box hides from the light.
TEST_F(MeshShadow, StencilVolumeDarkensThePixelsInTheShadow) {
    if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
    DMesh* m = Cube("box");
    ASSERT_NE(m, nullptr) << Log();
    const float dx = 0.5f, dy = -0.5f, dz = 1.0f;
    DLight* sun = Sun(dx, dy, dz);
    GfxDevice* d = ds_->Device;
    LookAlongZ();
    d->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, 0xFF000000u, 1, 0);
    ds_->SetDepthMode(true, true);
    d->SetRenderState(GFXRS_ZFUNC, GFXCMP_LESSEQUAL);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    // The receiver: a white wall at z = 6.
    struct V {
        float x, y, z;
        uint32_t c;
    } wall[4] = {{-20, -20, 6, 0xFFFFFFFFu}, {-20, 20, 6, 0xFFFFFFFFu}, {20, -20, 6, 0xFFFFFFFFu},
                 {20, 20, 6, 0xFFFFFFFFu}};
    ds_->SetFVF(MESHFVF_XYZ_DIFFUSE);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, wall, sizeof(V));
    // The occluder, drawn grey without lighting.
    const GfxMaterial grey{{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0.5f, 0.5f, 0.5f, 1}, 20};
    d->SetMaterial(grey);
    d->SetRenderState(GFXRS_LIGHTING, 1);
    d->SetRenderState(GFXRS_AMBIENT, 0);
    sun->Enable(false);
    m->RenderPart(m->Parts, 0, 0, false, true, 1, 0);
    // The volume: depth test, no depth or colour writes, both windings.
    sun->Enable(true);
    ASSERT_TRUE(m->BuildShadowVolume(m->Parts, 50));
    ds_->SetDepthMode(true, false);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0);
    d->SetRenderState(GFXRS_STENCILENABLE, 1);
    d->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 1);
    d->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_ALWAYS);
    d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_INCR);
    d->SetRenderState(GFXRS_CCW_STENCILFUNC, GFXCMP_ALWAYS);
    d->SetRenderState(GFXRS_CCW_STENCILPASS, GFXSTENCILOP_DECR);
    ds_->SetFVF(MESHFVF_XYZ);
    m->DrawShadowVolume();
    d->SetRenderState(GFXRS_TWOSIDEDSTENCILMODE, 0);
    d->SetRenderState(GFXRS_COLORWRITEENABLE, 0xF);
    // Darken where the count is not zero.
    d->SetRenderState(GFXRS_LIGHTING, 0);
    ds_->SetDepthMode(false, false);
    d->SetRenderState(GFXRS_STENCILFUNC, GFXCMP_NOTEQUAL);
    d->SetRenderState(GFXRS_STENCILREF, 0);
    d->SetRenderState(GFXRS_STENCILPASS, GFXSTENCILOP_KEEP);
    DScreenVertex quad[4] = {{0, 0, 0, 1, 0xFF202020u, 0, 0}, {0, float(kH), 0, 1, 0xFF202020u, 0, 0},
                             {float(kW), 0, 0, 1, 0xFF202020u, 0, 0}, {float(kW), float(kH), 0, 1, 0xFF202020u, 0, 0}};
    ds_->SetFVF(FVF_SCREEN);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, quad, sizeof(DScreenVertex));
    d->SetRenderState(GFXRS_STENCILENABLE, 0);

    // The shadow's centre: the box centre carried along the light to the wall.
    int sx, sy, lx, ly, bx, by;
    ScreenOf(MakeVector(3 * dx, 3 * dy, 6), &sx, &sy);
    ScreenOf(MakeVector(-3 * dx, -3 * dy, 6), &lx, &ly);
    ScreenOf(MakeVector(0, 0, 2.5f), &bx, &by);
    const std::vector<uint32_t> px = Pixels();
    auto at = [&](int x, int y) { return px[size_t(y * kW + x)]; };
    EXPECT_EQ(quarn::test::ChanR(at(sx, sy)), 0x20) << sx << "," << sy;  // in the shadow
    EXPECT_EQ(quarn::test::ChanR(at(lx, ly)), 0xFF);                     // the lit wall
    EXPECT_NEAR(quarn::test::ChanR(at(bx, by)), 0x80, 2);               // the box itself stays
    // Exactly the pixels behind the box: count the dark ones against the
    // box's outline carried to the wall (a parallelogram-like patch).
    int dark = 0;
    for (uint32_t p : px) dark += quarn::test::ChanR(p) == 0x20;
    EXPECT_GT(dark, 10);
    // Every dark pixel lies where the wall is hidden from the light: its
    // wall point carried back along the light passes through the box.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            if (quarn::test::ChanR(at(x, y)) != 0x20) continue;
            const Vector3 w = ds_->UnprojectPoint(MakeVector(x + 0.5f, y + 0.5f, 0), nullptr);
            const float t = 6.0f / w.z;
            const Vector3 onWall = VectorScale(w, t);
            const float back = 3.0f;  // to the box's centre plane z = 3
            const Vector3 c = MakeVector(onWall.x - back * dx, onWall.y - back * dy, 3);
            EXPECT_LE(std::fabs(c.x), 0.5f + 0.5f + 0.2f) << x << "," << y;
            EXPECT_LE(std::fabs(c.y), 0.5f + 0.5f + 0.2f) << x << "," << y;
        }
}
