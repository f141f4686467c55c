// Picking: ellipsoid intersectors, the nearest-ship query and the record.
#include <cstring>
#include <string>

#include "basic/files/vfile.h"
#include "engine/scene/picking.h"
#include "scenefixture.h"

using namespace scenetest;

namespace {

// Tests SSphericIsect, an ellipsoid volume tied to a scene entity, on a scene without GL. Ship
// makes the entity and its intersector as a pair; the entity's type and Visible flag then decide
// whether queries can hit the volume. The tests go from one ray against one volume, through random
// depth and overlap, to the scene's search over its intersectors, and end with the record written
// and read through CVFile. The link between entity and intersector runs both ways, so deleting
// either one is checked from the other side.
class Picking : public SceneFixture {
protected:
    // A ship-type entity with a sphere of the radius at the point.
    SSphericIsect* Ship(Vector3 at, float radius, int32_t type = ENT_SHIP) {
        auto* e = new SEntity();
        e->Init(scene_.get(), nullptr, type);
        auto* i = new SSphericIsect();
        i->Init(e);
        // Scale first, then move: the matrix carries a unit sphere into the world. In the other
        // order the offset would be scaled too, and a centre at z 10 with radius 2 would land at z
        // 20.
        i->SetVolume(MultiplyMatrix(UniformScalingMatrix(radius), TranslationMatrix(at.x, at.y, at.z)));
        return i;
    }
};

TEST_F(Picking, RayAgainstTheEllipsoid) {
    ASSERT_TRUE(MakeScene(false));
    SSphericIsect* s = Ship(MakeVector(0, 0, 10), 2);
    float d = 0;
    ASSERT_TRUE(s->IntersectRay(MakeVector(0, 0, 0), MakeVector(0, 0, 1), &d));
    // The sphere covers z 8 to 12 on this ray, and the entry point counts.
    EXPECT_NEAR(d, 8.0f, 1e-4);
    // Distances count in multiples of the direction.
    ASSERT_TRUE(s->IntersectRay(MakeVector(0, 0, 0), MakeVector(0, 0, 2), &d));
    // The same entry at z 8 is 4 steps of a direction of length 2, so callers must multiply the
    // distance by the direction they passed.
    EXPECT_NEAR(d, 4.0f, 1e-4);
    EXPECT_FALSE(s->IntersectRay(MakeVector(0, 0, 0), MakeVector(0, 0, -1), &d)) << "behind the origin";
    EXPECT_FALSE(s->IntersectRay(MakeVector(0, 5, 0), MakeVector(0, 0, 1), &d)) << "passing by";
    // The origin is 0.5 from the centre. The ray does leave the sphere at z 12, but an exit alone
    // is no hit.
    EXPECT_FALSE(s->IntersectRay(MakeVector(0, 0, 10.5f), MakeVector(0, 0, 1), &d)) << "from inside";
    EXPECT_FALSE(s->IntersectRay(MakeVector(0, 0, 12), MakeVector(0, 0, 1), &d)) << "from the surface";
    // The squared offset from the centre is 2 here, below the squared radius 4; for the next point
    // it is 5.
    EXPECT_TRUE(s->Contains(MakeVector(1, 1, 10)));
    EXPECT_FALSE(s->Contains(MakeVector(2, 1, 10)));
    // Visibility belongs to the entity; the intersector follows it through its link.
    s->Entity->Visible = 0;
    EXPECT_FALSE(s->IntersectRay(MakeVector(0, 0, 0), MakeVector(0, 0, 1), &d)) << "invisible";
}

TEST_F(Picking, RandomDepthSpreadsBetweenExitAndEntryAndOverlapIgnoresIt) {
    ASSERT_TRUE(MakeScene(false));
    SSphericIsect* s = Ship(MakeVector(0, 0, 10), 2);
    s->RandomDepth = 1;
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 200; ++i) {
        float d = 0;
        ASSERT_TRUE(s->IntersectRay(MakeVector(0, 0, 0), MakeVector(0, 0, 1), &d));
        lo = std::fmin(lo, d), hi = std::fmax(hi, d);
    }
    EXPECT_GE(lo, 8.0f - 1e-4f);
    EXPECT_LE(hi, 12.0f + 1e-4f);
    // A fixed distance would give a spread of 0; the test asks for more than half of the sphere's
    // depth of 4.
    EXPECT_GT(hi - lo, 2.0f);
    // Overlap: B's surface point facing A must lie inside A.
    SSphericIsect* a = Ship(MakeVector(0, 0, 5), 3.5f);
    // A reaches z 8.5 and the near surface of s is at z 8, so they overlap. A random depth could
    // pick a point up to z 12, outside A, which is why the flag must not act here.
    EXPECT_TRUE(a->Overlaps(s));
    EXPECT_EQ(s->RandomDepth, 1) << "restored";
    SSphericIsect* far = Ship(MakeVector(0, 0, -20), 3);
    // Seen from z -20, the nearest surface point of s is 28 away, far beyond the radius 3.
    EXPECT_FALSE(far->Overlaps(s));
}

TEST_F(Picking, NearestShipFirstCreatedOnTiesOnlyShips) {
    ASSERT_TRUE(MakeScene(false));
    // Created first but entered only at 28, so creation order alone must not win. The mesh entity
    // would be entered at 3 and would win if types were not filtered.
    Ship(MakeVector(0, 0, 30), 2);
    SSphericIsect* first = Ship(MakeVector(0, 0, 10), 2);
    SSphericIsect* twin = Ship(MakeVector(0, 0, 10), 2);  // same distance, later
    Ship(MakeVector(0, 0, 5), 2, ENT_MESH);              // nearer, but not a ship
    SIntersector* hit = nullptr;
    float d = 0;
    ASSERT_TRUE(scene_->IntersectShips(MakeVector(0, 0, 0), MakeVector(0, 0, 1), &hit, &d));
    EXPECT_EQ(hit, first);
    EXPECT_NEAR(d, 8.0f, 1e-4);
    first->Entity->Visible = 0;
    ASSERT_TRUE(scene_->IntersectShips(MakeVector(0, 0, 0), MakeVector(0, 0, 1), &hit, &d));
    EXPECT_EQ(hit, twin);
    EXPECT_FALSE(scene_->IntersectShips(MakeVector(0, 0, 0), MakeVector(0, 1, 0), &hit, &d));
    // A miss clears the result, which still held the twin from the call before.
    EXPECT_EQ(hit, nullptr);
    // Deleting the entity deletes its intersector and leaves the list.
    const int before = scene_->Intersectors.Count;
    delete twin->Entity;
    EXPECT_EQ(scene_->Intersectors.Count, before - 1);
    // Deleting the intersector first clears the entity's link.
    SEntity* owner = first->Entity;
    // The owner is fetched beforehand because the intersector cannot be read once deleted.
    delete first;
    EXPECT_EQ(owner->Intersector, nullptr);
}

TEST_F(Picking, ASavedRecordLoadsEqualAndDamagedOnesFail) {
    ASSERT_TRUE(MakeScene(false));
    SSphericIsect* s = Ship(MakeVector(1, 2, 3), 4);
    s->RandomDepth = 1;
    const std::string path = dir_.File("isect.bin").string();
    CVFile out;
    ASSERT_TRUE(out.OpenOut(path.c_str(), nullptr, false, false));
    ASSERT_TRUE(s->Save(&out));
    ASSERT_TRUE(out.Close());
    const std::string bytes = quarn::test::TempDir::Read(path);
    // One flag byte, 12 bytes of centre and two matrices of 64 bytes make 141.
    ASSERT_EQ(bytes.size(), kIntersectorRecordSize);
    EXPECT_EQ(bytes[0], 1);
    float cx;
    // The centre starts at offset 1, which is unaligned for a float, so it is copied out instead
    // of read through a cast pointer.
    std::memcpy(&cx, bytes.data() + 1, 4);
    EXPECT_EQ(cx, 1.0f);

    auto* e = new SEntity();
    e->Init(scene_.get(), nullptr, ENT_SHIP);
    auto* back = new SSphericIsect();
    CVFile in;
    ASSERT_TRUE(in.OpenIn(path.c_str(), nullptr, false, false, false));
    // The new intersector gets no Init: Load itself ties it to the entity.
    ASSERT_TRUE(back->Load(&in, e));
    in.Close();
    EXPECT_EQ(e->Intersector, back);
    EXPECT_EQ(back->RandomDepth, 1);
    // Compared bit for bit, so even a rounding difference in either matrix would fail.
    EXPECT_EQ(std::memcmp(&back->Centre, &s->Centre, sizeof(Vector3)), 0);
    EXPECT_EQ(std::memcmp(&back->VolumeToWorld, &s->VolumeToWorld, sizeof(Matrix4)), 0);
    EXPECT_EQ(std::memcmp(&back->WorldToVolume, &s->WorldToVolume, sizeof(Matrix4)), 0);

    // Short records (every length below 141) and a bad flag byte fail.
    for (size_t n : {size_t(0), size_t(1), size_t(12), size_t(13), size_t(76), size_t(140)}) {
        const std::string cut = dir_.Write("cut.bin", bytes.substr(0, n)).string();
        auto* e2 = new SEntity();
        e2->Init(scene_.get(), nullptr, ENT_SHIP);
        auto* i2 = new SSphericIsect();
        CVFile f;
        ASSERT_TRUE(f.OpenIn(cut.c_str(), nullptr, false, false, false));
        EXPECT_FALSE(i2->Load(&f, e2)) << n;
        EXPECT_EQ(f.Position(), uint32_t(n)) << "nothing read past the end";
        f.Close();
    }
    std::string bad = bytes;
    // Only the flag byte changes and the length stays full, so a failure can come from nothing
    // else.
    bad[0] = 7;
    const std::string badPath = dir_.Write("bad.bin", bad).string();
    auto* e3 = new SEntity();
    e3->Init(scene_.get(), nullptr, ENT_SHIP);
    auto* i3 = new SSphericIsect();
    CVFile f;
    ASSERT_TRUE(f.OpenIn(badPath.c_str(), nullptr, false, false, false));
    EXPECT_FALSE(i3->Load(&f, e3));
    f.Close();
}

}  // namespace
