// Procedural shapes: vertex and index counts of their parameters, sharing
// through the cache, and the geometry of spheres and rings.

#include <cmath>

#include "meshfixture.h"

using namespace meshtest;

namespace {
class MeshShapes : public MeshFixture {};
constexpr float kPi = 3.14159265f;
}  // namespace

TEST_F(MeshShapes, SphereSectionsHaveTheCountsOfTheirSegments) {
    ASSERT_TRUE(MakeSpace(false));
    // A section of n by m segments is a grid of (n + 1) * (m + 1) vertices, with the seam and the
    // poles not merged, and two triangles per cell. So 16 by 8 gives 17 * 9 = 153 vertices, 16 * 8
    // * 6 = 768 indices and 256 triangles.
    struct Case {
        uint32_t n, m;
        int vertices, indices, triangles;
    } cases[] = {{16, 8, 153, 768, 256}, {1, 1, 4, 6, 2}, {3, 5, 24, 90, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n * 100 + c.m);
        DMesh* s = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, c.n, -kPi / 2, kPi / 2, c.m, 0, 1, 0, 1, MESHFVF_NORMAL_TEX);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->VertexCount, c.vertices);
        EXPECT_EQ(s->IndexCount, c.indices);
        ASSERT_EQ(s->PartCount(), 1);
        ASSERT_EQ(s->NodeCount(), 1);
        const DMeshBatch* b = s->Parts->Finest->First;
        EXPECT_EQ(b->PrimitiveCount, c.triangles);
        EXPECT_EQ(b->VertexCount, c.vertices);
        EXPECT_EQ(b->AddressU, uint32_t(GFXTADDRESS_CLAMP));
        EXPECT_EQ(s->Parts->Finest->Distance, 0.0f);
        for (int32_t i = 0; i < s->IndexCount; ++i) ASSERT_LT(s->Indices[i], s->VertexCount);
    }
    // The name carries every parameter; equal parameters share one mesh.
    DMesh* a = Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 16, -kPi / 2, kPi / 2, 8, 0, 1, 0, 1, MESHFVF_NORMAL_TEX);
    EXPECT_STREQ(a->Name, "@SphereSect 0 6.28319 1 16 -1.5708 1.5708 1 8 0 1 0 1 0 0 112");
    // The first case of the loop made this same mesh and still holds its reference, so this call
    // brings the count to 2.
    EXPECT_EQ(a->References, 2);
    const int32_t memory = a->Memory;
    EXPECT_EQ(Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 16, -kPi / 2, kPi / 2, 8, 0, 1, 0, 1, MESHFVF_NORMAL_TEX), a);
    EXPECT_EQ(a->References, 3);
    EXPECT_EQ(a->Memory, memory);  // built once
    // Released to 0 and found again in the cache, it is not built twice.
    a->Release(), a->Release(), a->Release();
    // The three releases match the three calls that returned this mesh, so its count is 0 here,
    // and the lookup must still give back the same address.
    EXPECT_EQ(Mesh_SphereSect(ds_.get(), 0, 2 * kPi, 16, -kPi / 2, kPi / 2, 8, 0, 1, 0, 1, MESHFVF_NORMAL_TEX), a);
    EXPECT_EQ(a->Memory, memory);
    EXPECT_EQ(a->VertexCount, 153);
}

TEST_F(MeshShapes, SphereVerticesByFormat) {
    ASSERT_TRUE(MakeSpace(false));
    // Half a turn in 2 columns and a quarter turn in 2 rows give 3 * 3 = 9 vertices, stored row by
    // row: vertex 2 ends the equator and vertex 8 ends the pole row.
    DMesh* s = Mesh_SphereSect(ds_.get(), 0, kPi, 2, 0, kPi / 2, 2, 0.25f, 0.75f, 0, 1, MESHFVF_NORMAL_TEX);
    ASSERT_NE(s, nullptr);
    // Row 0 column 2: longitude pi on the equator; row 2 is the pole.
    const Vector3 p = s->VertexPosition(2);
    EXPECT_NEAR(p.x, -1, 1e-6);
    EXPECT_NEAR(p.z, 0, 1e-6);
    const Vector3 n = s->VertexNormal(2);
    EXPECT_NEAR(n.x, -1, 1e-6);
    EXPECT_NEAR(s->VertexPosition(8).y, 1, 1e-6);
    // A vertex here is 32 bytes: three floats of position, three of normal, then u and v at 6 and
    // 7. Column 2 is the last, so u is its upper bound 0.75, and row 0 gives v its lower bound 0.
    const float* v = reinterpret_cast<const float*>(s->Vertices + 2 * 32);
    EXPECT_FLOAT_EQ(v[6], 0.75f);
    EXPECT_FLOAT_EQ(v[7], 0.0f);
    // Indices of the first quad: (a, b, a + 1), (a + 1, b, b + 1), a = n + 1.
    EXPECT_EQ(s->Indices[0], 3);
    EXPECT_EQ(s->Indices[1], 0);
    EXPECT_EQ(s->Indices[2], 4);
    EXPECT_EQ(s->Indices[5], 1);
    // Pre-transformed: reciprocal w 1; 3D texture coordinate = position.
    DMesh* t = Mesh_SphereSect(ds_.get(), 0, kPi, 2, 0, kPi / 2, 2, 0, 1, 0, 1, MESHFVF_SCREEN);
    ASSERT_NE(t, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(t->Vertices + 28)[3], 1.0f);
    DMesh* c = Mesh_SphereSect(ds_.get(), 0, kPi, 2, 0, kPi / 2, 2, 0, 1, 0, 1, MESHFVF_TEX3);
    ASSERT_NE(c, nullptr);
    const float* cv = reinterpret_cast<const float*>(c->Vertices + 2 * 28);
    EXPECT_NEAR(cv[4], -1, 1e-6);
    EXPECT_NEAR(cv[6], 0, 1e-6);
    // A bump-format sphere gets its tangent space.
    DMesh* b = Mesh_SphereSect(ds_.get(), 0, kPi, 4, -1, 1, 4, 0, 1, 0, 1, MESHFVF_BUMP);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->IllumMap, nullptr);
    // Vertex 7 is row 1, column 2 of a grid with 5 vertices to a row. Floats 8 to 10 hold one
    // tangent-space vector, which must have unit length.
    const float* bv = reinterpret_cast<const float*>(b->Vertices + 7 * 56);
    EXPECT_NEAR(std::sqrt(bv[8] * bv[8] + bv[9] * bv[9] + bv[10] * bv[10]), 1.0f, 1e-5);
    // Bad parameters give no mesh.
    EXPECT_EQ(Mesh_SphereSect(ds_.get(), 0, 1, 0, 0, 1, 4, 0, 1, 0, 1, MESHFVF_NORMAL_TEX), nullptr);
    EXPECT_EQ(Mesh_SphereSect(ds_.get(), 0, 1, 300, 0, 1, 300, 0, 1, 0, 1, MESHFVF_NORMAL_TEX), nullptr);
    EXPECT_EQ(Mesh_SphereSect(ds_.get(), 0, 1, 4, 0, 1, 4, 0, 1, 0, 1, 0x1234), nullptr);
    // The four are s, t, c and b: a refused call leaves no entry behind in the cache.
    EXPECT_EQ(ds_->Meshes.Count(), 4);
}

TEST_F(MeshShapes, RingsAndTheNullMesh) {
    ASSERT_TRUE(MakeSpace(false));
    // Four segments need five pairs of vertices a side, 10 for the front and 10 for the back. One
    // strip runs through all 20 and so has 20 - 2 = 18 triangles, 8 a side and 2 that join the
    // sides.
    DMesh* r = Mesh_Ring(ds_.get(), 4, 1.0f, 2.0f);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->Name, "@Ring 1 2 4");
    EXPECT_EQ(r->VertexCount, 20);
    EXPECT_EQ(r->IndexCount, 0);
    const DMeshBatch* b = r->Parts->Finest->First;
    EXPECT_EQ(b->PrimitiveType, uint32_t(GFXPT_TRIANGLESTRIP));
    EXPECT_EQ(b->PrimitiveCount, 18);
    EXPECT_EQ(b->AddressU, uint32_t(GFXTADDRESS_WRAP));
    for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(r->VertexNormal(i).z, -1.0f) << i;
    for (int32_t i = 10; i < 20; ++i) EXPECT_EQ(r->VertexNormal(i).z, 1.0f) << i;
    EXPECT_NEAR(r->VertexPosition(0).x, 2, 1e-6);   // second radius first on the front
    EXPECT_NEAR(r->VertexPosition(1).x, 1, 1e-6);
    EXPECT_NEAR(r->VertexPosition(10).x, 1, 1e-6);  // swapped on the back
    EXPECT_NEAR(r->VertexPosition(11).x, 2, 1e-6);
    // Four segments put vertices at the quarter turns, so the box reaches the full outer radius on
    // both axes.
    EXPECT_NEAR(r->BoxMax.x, 2, 1e-5);
    EXPECT_NEAR(r->BoxMin.y, -2, 1e-5);
    EXPECT_EQ(Mesh_Ring(ds_.get(), 4, 1.0f, 2.0f), r);

    DMesh* n = DMesh::CreateNull(ds_.get());
    ASSERT_NE(n, nullptr);
    EXPECT_STREQ(n->Name, "@Null");
    EXPECT_EQ(n->PartCount(), 0);
    EXPECT_EQ(n->VertexCount, 0);
    EXPECT_FLOAT_EQ(n->BoxMax.x - n->BoxMin.x, 0.02f);
    EXPECT_EQ(n->VertexSize, 32);
    EXPECT_EQ(DMesh::CreateNull(ds_.get()), n);
    EXPECT_EQ(n->References, 2);
    EXPECT_EQ(n->RenderPart(n->Parts, 0, 0, true, true, 0, 1), nullptr);  // draws nothing
}
