// Mesh nodes: matrices from channels at chosen times, scale and animation
// flags, bounds, extents and surface sampling.

#include <cmath>

#include "meshfixture.h"
#include "platform/random.h"

using namespace meshtest;

namespace {

class MeshNodes : public MeshFixture {};

WChannel Linear(uint8_t slot, std::vector<std::pair<float, float>> keys, uint8_t pre = 1, uint8_t post = 1) {
    WChannel c;
    c.slot = slot;
    c.pre = pre;
    c.post = post;
    for (auto& k : keys) c.keys.push_back(WKey{k.second, k.first, 3});
    return c;
}
WChannel Constant(uint8_t slot, float v) {
    WChannel c;
    c.slot = slot;
    c.constant = v;
    return c;
}

}  // namespace

// Position channels only: pivot x (rest rotation x translation); the
// envelope's behaviours apply at every time.
TEST_F(MeshNodes, PositionChannelsAtChosenTimes) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    w.nodes[0].pivot[0] = 1;
    w.nodes[0].channels = {Linear(0, {{0, 0}, {2, 4}}, ebConstant, ebOffsetRepeat), Constant(1, 2),
                           Linear(2, {{0, 0}, {1, 1}, {2, 0}}, ebOscillate, ebRepeat)};
    PutMesh("moving", w.Bytes());
    DMesh* m = GetMesh(ds_.get(), "moving");
    ASSERT_NE(m, nullptr) << Log();
    const DMeshNode* n = m->Nodes;
    struct Case {
        float t, x, z;
    } cases[] = {
        {0, 0, 0}, {1, 2, 1}, {2, 4, 0}, {3, 4 + 2, 1}, {5, 8 + 2, 1}, {2.5f, 4 + 1, 0.5f}, {-1, 0, 1}, {-0.5f, 0, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        bool scaled = true;
        const Matrix4 mt = m->NodeMatrixAtTime(n, c.t, &scaled);
        EXPECT_FALSE(scaled);
        EXPECT_NEAR(mt.m[3][0], c.x - 1, 1e-5);  // minus the pivot
        EXPECT_NEAR(mt.m[3][1], 2, 1e-5);
        EXPECT_NEAR(mt.m[3][2], c.z, 1e-5);
        EXPECT_NEAR(mt.m[0][0], 1, 1e-6);
    }
    EXPECT_NEAR(n->RestLocal.m[3][0], -1, 1e-6);
    EXPECT_NEAR(n->World.m[3][1], 2, 1e-6);
}

// Scale (1, 1, 1) is no scale; (1, 2, 1) is. A node without slot 0 has no
// animation. The rest rotation turns the node.
TEST_F(MeshNodes, ScaleRotationAndUnanimatedNodes) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    w.nodes.resize(3);
    w.nodes[0].channels = {Constant(0, 0), Constant(6, 1), Constant(7, 1), Constant(8, 1)};
    w.nodes[1].id = 0x10000001;
    w.nodes[1].channels = {Constant(0, 0), Constant(6, 1), Constant(7, 2), Constant(8, 1)};
    w.nodes[2].id = 0x10000002;
    w.nodes[2].rest[0] = 3.14159265f / 2;  // heading
    w.nodes[2].channels = {Constant(3, 1.0f)};  // heading keyed but no slot 0
    PutMesh("scaled", w.Bytes());
    DMesh* m = GetMesh(ds_.get(), "scaled");
    ASSERT_NE(m, nullptr) << Log();
    const DMeshNode* a = m->Nodes;
    const DMeshNode* b = a->Next;
    const DMeshNode* c = b->Next;
    EXPECT_FALSE(a->Scaled);
    EXPECT_TRUE(b->Scaled);
    EXPECT_NEAR(b->RestLocal.m[1][1], 2, 1e-6);
    bool scaled = true;
    const Matrix4 id = m->NodeMatrixAtTime(c, 0.5f, &scaled);
    EXPECT_TRUE(IsIdentityMatrix(id));
    EXPECT_FALSE(scaled);
    // With slot 0 present the rest heading turns +z toward +x.
    MshWriter r;
    r.nodes[0].rest[0] = 3.14159265f / 2;
    r.nodes[0].channels = {Constant(0, 0)};
    PutMesh("turned", r.Bytes());
    DMesh* t = GetMesh(ds_.get(), "turned");
    ASSERT_NE(t, nullptr);
    const Vector3 z = TransformCoord(MakeVector(0, 0, 1), t->Nodes->RestLocal);
    EXPECT_NEAR(z.x, 1, 1e-5);
    EXPECT_NEAR(z.z, 0, 1e-5);
}

// A key marks a range when it lies within 0.01 s of it.
TEST_F(MeshNodes, AnimationRangesMarkTheirNodes) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    w.nodes.resize(2);
    w.nodes[0].channels = {Linear(0, {{0.5f, 0}, {2.005f, 1}})};
    w.nodes[1].id = 0x10000001;
    w.nodes[1].channels = {Linear(0, {{2.02f, 0}, {3, 1}})};
    w.anims = {{"fire", {1, 2}}, {"idle", {2.5f, 4}}};
    PutMesh("ranges", w.Bytes());
    DMesh* m = GetMesh(ds_.get(), "ranges");
    ASSERT_NE(m, nullptr) << Log();
    ASSERT_EQ(m->AnimationCount, 2);
    EXPECT_STREQ(m->Animations[0].Name, "fire");
    EXPECT_FLOAT_EQ(m->Animations[0].Start, 1);
    EXPECT_FLOAT_EQ(m->Animations[1].Length, 1.5f);
    EXPECT_TRUE(m->Nodes->AnimatedInRange[0]);
    EXPECT_FALSE(m->Nodes->AnimatedInRange[1]);
    EXPECT_FALSE(m->Nodes->Next->AnimatedInRange[0]);
    EXPECT_TRUE(m->Nodes->Next->AnimatedInRange[1]);
    EXPECT_TRUE(m->Nodes->Animated);
}

// A node animated in a converted scene gives its envelope's values.
TEST_F(MeshNodes, ConvertedSceneChannelsThroughTheConverter) {
    ASSERT_TRUE(MakeSpace(false));
    LwoWriter w;
    w.Layer(0, "hull");
    AddTriangle(w, "Hull");
    SaveObject(w, "ship.lwo");
    ConvertScene(
        "LWSC\n3\n\nFramesPerSecond 30\nLoadObjectLayer 1 ship.lwo\n"
        "ObjectMotion\nNumChannels 2\nChannel 0\n{ Envelope\n  2\n  Key 0 0 3 0 0 0 0 0 0\n"
        "  Key 6 2 3 0 0 0 0 0 0\n  Behaviors 1 4\n}\n"
        "Channel 1\n{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n  Key 1 1 4 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
        "scene");
    DMesh* m = GetMesh(ds_.get(), "scene");
    ASSERT_NE(m, nullptr) << Log();
    ASSERT_EQ(m->NodeCount(), 1);
    struct Case {
        float t, x;
    } cases[] = {{0, 0}, {1, 3}, {2, 6}, {3, 9}, {4, 12}};
    for (const Case& c : cases) {
        const Matrix4 mt = m->NodeMatrixAtTime(m->Nodes, c.t, nullptr);
        EXPECT_NEAR(mt.m[3][0], c.x, 1e-4) << c.t;
        EXPECT_NEAR(mt.m[3][1], 1, 1e-5) << c.t;
    }
}

// Bounds: a flat mesh is 0.001 thick; the box matrix maps the unit cube
// onto the box; extents and samples come from the finest level.
TEST_F(MeshNodes, BoundsExtentsAndSurfaceSamples) {
    ASSERT_TRUE(MakeSpace(false));
    PutMesh("flat", MshWriter().Bytes());
    DMesh* f = GetMesh(ds_.get(), "flat");
    ASSERT_NE(f, nullptr);
    EXPECT_FLOAT_EQ(f->BoxMin.z, 0);
    EXPECT_FLOAT_EQ(f->BoxMax.z, 0.001f);
    const Vector3 lo = TransformCoord(MakeVector(-1, -1, -1), f->BoxMatrix);
    const Vector3 hi = TransformCoord(MakeVector(1, 1, 1), f->BoxMatrix);
    EXPECT_FLOAT_EQ(lo.x, 0);
    EXPECT_FLOAT_EQ(hi.y, 1);
    EXPECT_FLOAT_EQ(f->CornerDistance, VectorLength(f->BoxMax));
    EXPECT_FLOAT_EQ(f->TransformedExtent(ScalingMatrix(2, 2, 2)), 2.0f);

    LwoWriter w;
    w.Layer(0, "box");
    AddCube(w, "Hull", {10, 0, 0});
    ConvertObject(w, "cube");
    DMesh* m = GetMesh(ds_.get(), "cube");
    ASSERT_NE(m, nullptr);
    Rand15Seed(7);
    for (int i = 0; i < 50; ++i) {
        const Vector3 p = m->RandomSurfacePoint();
        EXPECT_NEAR(std::fabs(p.x - 10), 0.5f, 1e-5);
        EXPECT_NEAR(std::fabs(p.y), 0.5f, 1e-5);
    }
    // Before the bins exist the facing query falls back to any point.
    m->RandomSurfacePointFacing(MakeVector(20, 0, 0));
    // A sphere's vertices face away from its centre: each query lands on the
    // side facing the point.
    DMesh* s = Mesh_SphereSect(ds_.get(), 0, 6.2831853f, 16, -1.5707963f, 1.5707963f, 8, 0, 1, 0, 1,
                               MESHFVF_NORMAL_TEX);
    ASSERT_NE(s, nullptr);
    s->BuildDirectionalSamples();
    EXPECT_TRUE(s->SamplesBuilt);
    for (int i = 0; i < 20; ++i) {
        const Vector3 p = s->RandomSurfacePointFacing(MakeVector(20, 0, 0));
        EXPECT_GT(p.x, 0.0f);
        EXPECT_GE(p.x + 1e-5f, std::fmax(std::fabs(p.y), std::fabs(p.z)));
        const Vector3 q = s->RandomSurfacePointFacing(MakeVector(0, -30, 0));
        EXPECT_LT(q.y, 0.0f);
        EXPECT_GE(-q.y + 1e-5f, std::fmax(std::fabs(q.x), std::fabs(q.z)));
    }
    // The flat triangle faces -z: its +y bin is empty and falls back.
    f->BuildDirectionalSamples();
    for (int i = 0; i < 10; ++i) {
        const Vector3 p = f->RandomSurfacePointFacing(MakeVector(0.5f, 50, 0));
        EXPECT_EQ(p.z, 0.0f);
    }
}

// A ray meets the nearest triangle of the finest levels, from either side,
// its distance in multiples of its direction; rays that miss, point away or
// start past every triangle meet none, and a node's placement moves what
// it meets.
TEST_F(MeshNodes, RaysMeetTheNearestTriangle) {
    ASSERT_TRUE(MakeSpace(false));
    LwoWriter w;
    w.Layer(0, "box");
    AddCube(w, "Hull", {10, 0, 0});
    ConvertObject(w, "raycube");
    DMesh* m = GetMesh(ds_.get(), "raycube");
    ASSERT_NE(m, nullptr);
    struct Case {
        const char* what;
        Vector3 origin, direction;
        bool hits;
        float distance;
    } cases[] = {
        {"towards the near face", {0, 0, 0}, {1, 0, 0}, true, 9.5f},
        {"a longer direction: fewer multiples", {0, 0, 0}, {2, 0, 0}, true, 4.75f},
        {"from the far side", {20, 0.1f, 0.2f}, {-1, 0, 0}, true, 9.5f},
        {"from inside: the face it leaves by", {10, 0, 0}, {0, 0, 1}, true, 0.5f},
        {"beside the cube", {0, 2, 0}, {1, 0, 0}, false, 0},
        {"pointing away", {0, 0, 0}, {-1, 0, 0}, false, 0},
        {"past every face", {11, 0, 0}, {1, 0, 0}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float t = -1;
        EXPECT_EQ(m->IntersectRay(c.origin, c.direction, &t), c.hits);
        if (c.hits) EXPECT_NEAR(t, c.distance, 1e-4f);
    }
    // The flat triangle of the writer, its node lifted by 5 along y.
    MshWriter flat;
    flat.nodes[0].channels = {Constant(0, 0), Constant(1, 5), Constant(2, 0)};
    PutMesh("lifted", flat.Bytes());
    DMesh* f = GetMesh(ds_.get(), "lifted");
    ASSERT_NE(f, nullptr);
    float t = 0;
    ASSERT_TRUE(f->IntersectRay(MakeVector(0.2f, 5.2f, 3), MakeVector(0, 0, -1), &t));
    EXPECT_NEAR(t, 3, 1e-4f);
    EXPECT_FALSE(f->IntersectRay(MakeVector(0.2f, 0.2f, 3), MakeVector(0, 0, -1), &t)) << "where it stood unplaced";
}
