// The scene's shot pool: the first shot is a fresh zero-filled one, a
// released shot goes back to the pool reset (out of the scene, children
// gone) and comes out again last in, first out; a shot without a pool is
// deleted when released. In a battle scene: shots go back to the scene's
// own pool, and a traffic object leaves the scene's chain only when it is
// in it.
#include <gtest/gtest.h>

#include "engine/scene/scene.h"
#include "scenefixture.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/scene/tobjects.h"
#include "tactics/scene/tscene.h"

namespace {

// A child entity that tells when it is deleted.
class Child : public SEntity {
public:
    explicit Child(bool* deleted) : deleted_(deleted) {}
    ~Child() override { *deleted_ = true; }

private:
    bool* deleted_;
};

class ShotPoolTest : public ::testing::Test {
protected:
    // A shot from the pool, in the scene, with one reference.
    TShot* Fire() {
        TShot* s = heap_.Alloc();
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(s->InitIn(&scene_, &heap_));
        s->AddRef();
        return s;
    }
    SScene scene_;
    TShotHeap heap_;
};

TEST_F(ShotPoolTest, AReleasedShotComesBackLastInFirstOut) {
    ASSERT_EQ(heap_.Count, 0);
    TShot* a = heap_.Alloc();  // fresh
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Scene, nullptr);
    EXPECT_EQ(a->Type, 0);
    EXPECT_EQ(a->RefCount, 0);
    EXPECT_EQ(a->NextFree, nullptr);
    EXPECT_EQ(a->Pool, nullptr);
    ASSERT_TRUE(a->InitIn(&scene_, &heap_));
    a->AddRef();
    EXPECT_EQ(a->Type, kShotEntityType);
    EXPECT_EQ(scene_.Entities.Count, 1);

    TShot* b = Fire();
    EXPECT_EQ(scene_.Entities.Count, 2);
    a->AddRef();
    EXPECT_EQ(a->Release(), 1);  // still held: stays in the scene
    EXPECT_EQ(heap_.Count, 0);

    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(heap_.Count, 2);
    EXPECT_EQ(scene_.Entities.Count, 0) << "pooled shots leave the scene";
    EXPECT_EQ(b->Type, 0) << "reset";
    EXPECT_EQ(b->Scene, nullptr);
    EXPECT_EQ(b->Pool, nullptr);

    EXPECT_EQ(heap_.Alloc(), b);
    EXPECT_EQ(heap_.Count, 1);
    EXPECT_EQ(b->NextFree, nullptr);
    EXPECT_EQ(heap_.Alloc(), a);
    EXPECT_EQ(heap_.Count, 0);
    // Both back in the pool before the test ends (the pool deletes them).
    for (TShot* s : {a, b}) {
        ASSERT_TRUE(s->InitIn(&scene_, &heap_));
        s->AddRef();
        s->Release();
    }
    EXPECT_EQ(heap_.Count, 2);
    EXPECT_EQ(heap_.Alloc(), b);
    EXPECT_EQ(heap_.Count, 1) << "the count returns to its value before the release";
    heap_.Push(b);
}

TEST_F(ShotPoolTest, ResetDeletesTheShotsChildren) {
    TShot* s = Fire();
    bool deleted = false;
    auto* child = new Child(&deleted);
    ASSERT_TRUE(child->Init(&scene_, s, 1));
    EXPECT_EQ(s->Children.Count, 1);
    s->Release();
    EXPECT_TRUE(deleted);
    EXPECT_EQ(s->Children.Count, 0);
    EXPECT_EQ(s->Children.First, nullptr);
    EXPECT_EQ(scene_.Entities.Count, 0);
}

TEST_F(ShotPoolTest, AShotWithoutAPoolIsDeleted) {
    TShot* s = heap_.Alloc();
    ASSERT_TRUE(s->InitIn(&scene_, nullptr));
    bool deleted = false;
    ASSERT_TRUE((new Child(&deleted))->Init(&scene_, s, 1));
    s->AddRef();
    EXPECT_EQ(s->Release(), 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(heap_.Count, 0);
    EXPECT_EQ(scene_.Entities.Count, 0);
}

class SceneObjects : public scenetest::SceneFixture {};

TEST_F(SceneObjects, ABattleShotReturnsToItsScenesPool) {
    TScene* scene = Build();
    ASSERT_NE(scene->ShotHeap, nullptr);
    const int32_t before = scene->ShotHeap->Count;
    TShot* shot = scene->ShotHeap->Alloc();
    ASSERT_TRUE(shot->Init(scene));
    EXPECT_EQ(shot->Scene, scene);
    EXPECT_EQ(shot->Type, kShotEntityType);
    shot->AddRef();
    shot->Release();
    EXPECT_EQ(scene->ShotHeap->Count, before + 1);
    EXPECT_EQ(scene->ShotHeap->Alloc(), shot);
    scene->ShotHeap->Push(shot);
}

TEST_F(SceneObjects, DeletingTrafficOutsideTheChainLeavesTheChain) {
    TScene* scene = Build();
    auto* linked = new TTraffic;
    ASSERT_TRUE(linked->Init(scene));
    ASSERT_EQ(scene->Traffic.size(), 1u);
    auto* loose = new TTraffic;
    loose->Scene = scene;  // of the scene, never linked
    delete loose;
    ASSERT_EQ(scene->Traffic.size(), 1u);
    EXPECT_EQ(scene->Traffic[0], linked);
    delete linked;
    EXPECT_TRUE(scene->Traffic.empty());
}

}  // namespace
