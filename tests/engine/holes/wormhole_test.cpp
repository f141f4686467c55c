// Wormholes, rifts and distortions: what the flags build, hiding and
// showing, shell changes on long steps, a flare set without trails, rift
// entries on the rift's nodes and control points, rifts without their end
// effect, and spheres that never grow.
#include <cmath>
#include <set>

#include "engine/crafts/craftfixture.h"
#include "engine/effects/dflares.h"
#include "engine/holes/sdistortion.h"
#include "engine/holes/sslit.h"
#include "engine/holes/swormhole.h"

namespace {

using namespace crafttest;

const float kWhite[4] = {1, 1, 1, 1};

class WormholeTest : public CraftFixture {
protected:
    SWormhole* Make(uint32_t flags) {
        auto* w = new SWormhole();
        EXPECT_TRUE(w->Init(scene_.get(), 1000.0f, flags, kWhite, 30));
        w->Local = TranslationMatrix(0, 0, 5000);
        w->PrepareTree();
        return w;
    }
    int LiveTrails(const SWormhole* w) {
        int n = 0;
        for (int i = 0; i < kWormholeParticles; ++i) n += w->Particles[i].Trail && w->Particles[i].Trail->Visible;
        return n;
    }
};

TEST_F(WormholeTest, FlagsChooseFlaresAndPlates) {
    ASSERT_TRUE(MakeFxScene(false));
    struct Case {
        uint32_t flags;
        bool a, b, c, plates;
    } cases[] = {{0, false, false, false, false}, {9, true, false, false, true}, {7, true, true, true, false}};
    for (const Case& k : cases) {
        SWormhole* w = Make(k.flags);
        EXPECT_EQ(w->FlareA != nullptr, k.a) << k.flags;
        EXPECT_EQ(w->FlareB != nullptr, k.b) << k.flags;
        EXPECT_EQ(w->FlareC != nullptr, k.c) << k.flags;
        EXPECT_EQ(w->PlateTexture != nullptr, k.plates) << k.flags;
        EXPECT_EQ(w->PlateVertexCount, k.plates ? 800 : 0);
        Step(0.1f);
        // Particles run whatever the flags.
        EXPECT_EQ(w->ActiveParticles, 100) << k.flags;
        EXPECT_EQ(LiveTrails(w), 100);
        delete w;
    }
}

TEST_F(WormholeTest, HiddenThenShownStartsEmptyAndRefillsInOneUpdate) {
    ASSERT_TRUE(MakeFxScene(false));
    SWormhole* w = Make(WORMHOLE_FLARE_A);
    Step(0.1f, 3);
    ASSERT_EQ(w->ActiveParticles, 100);
    EXPECT_GE(scene_->FlareSet->Trails.Count, 100);
    w->SetVisible(false);
    EXPECT_EQ(w->ActiveParticles, 0);
    EXPECT_EQ(scene_->FlareSet->Trails.Count, 0);  // every trail back to the set
    EXPECT_FALSE(w->FlareA->Visible);
    Step(0.1f);
    EXPECT_EQ(w->ActiveParticles, 0);  // hidden: not updated
    w->SetVisible(true);
    EXPECT_TRUE(w->FlareA->Visible);
    Step(0.1f);
    EXPECT_EQ(w->ActiveParticles, 100);
    EXPECT_EQ(LiveTrails(w), 100);
    delete w;
}

TEST_F(WormholeTest, ProgressJumpingShellsChangesThemSeveralTimes) {
    ASSERT_TRUE(MakeFxScene(false));
    SWormhole* w = Make(0);
    w->MaxParticles = 1;
    w->Outflow = 1;
    Step(0.01f);
    WormholeParticle& p = w->Particles[0];
    ASSERT_NE(p.Trail, nullptr);
    p.Progress = 0.01f;  // shell 0
    p.MaxProgress = 1.0f;
    Step(0.01f);
    EXPECT_EQ(p.Shell, 0);
    w->ParticleSpeed = 0.7f / 1.0f;  // one step of 1 s reaches shell 4 (progress 0.71)
    Step(1.0f);
    EXPECT_EQ(p.Shell, 4);
    EXPECT_EQ(w->ShellChanges, 4);
    // The streak still points along a unit direction.
    EXPECT_NEAR(VectorLength(p.Direction), 1.0f, 1e-4f);
    delete w;
}

TEST_F(WormholeTest, NoFreeTrailEndsTheUpdateAtThatSlot) {
    ASSERT_TRUE(MakeFxScene(false));
    SWormhole* w = Make(WORMHOLE_PLATES);
    w->MaxParticles = 5;
    Step(0.1f);
    ASSERT_EQ(w->ActiveParticles, 5);
    // The flare set cannot give trails any more; more particles are wanted.
    w->TrailSet = nullptr;
    w->MaxParticles = 10;
    const float scroll = w->PlateScroll[0];
    const Vector3 end5 = w->Particles[4].Trail->End;
    Step(0.1f);
    EXPECT_EQ(w->ActiveParticles, 5);
    EXPECT_EQ(w->Particles[5].Trail, nullptr);
    EXPECT_EQ(w->PlateScroll[0], scroll);  // the plates wait as well
    // Slots before the empty one were moved.
    EXPECT_FALSE(w->Particles[4].Trail->End.x == end5.x && w->Particles[4].Trail->End.y == end5.y &&
                 w->Particles[4].Trail->End.z == end5.z);
    delete w;
}

class RiftTest : public CraftFixture {
protected:
    SSlit* MakeRift() {
        auto* r = new SSlit();
        EXPECT_TRUE(r->Init(scene_.get()));
        // Scale 1000 along z: the rift's scale is 1.
        r->Local = MultiplyMatrix(UniformScalingMatrix(1000.0f), TranslationMatrix(0, 0, 3000));
        r->PrepareTree();
        Step(0.0f);
        return r;
    }
};

TEST_F(RiftTest, EntryMadeWithBSitsOnTheLastNodeAndBreathes) {
    ASSERT_TRUE(MakeFxScene(false));
    SSlit* r = MakeRift();
    SSlitEntry* e = r->CreateEntry(MakeVector(0, 0, 3000), false, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->NodeIndex, 29);
    EXPECT_EQ(e->Slot, -1);
    EXPECT_EQ(e->State, 10u);
    EXPECT_EQ(e->MaxParticles, 10);
    for (int i = 0; i < 50; ++i) {
        Step(0.1f);
        EXPECT_EQ(e->State, 10u);
        EXPECT_GE(e->K, 0.7f);
        EXPECT_LE(e->K, 1.5f);
    }
    EXPECT_NEAR(e->WorldPos.x, r->NodePoints[29].x, 1e-2f);
    delete e;
    delete r;
}

TEST_F(RiftTest, EntriesNeverShareAControlPointAndCloseOnTime) {
    ASSERT_TRUE(MakeFxScene(false));
    SSlit* r = MakeRift();
    std::set<int> slots;
    std::vector<SSlitEntry*> entries;
    for (int i = 0; i < 6; ++i) {
        SSlitEntry* e = r->CreateEntry(MakeVector(0, 0, 3000), true, false);
        ASSERT_NE(e, nullptr);
        entries.push_back(e);
        if (e->Slot >= 0) {
            EXPECT_TRUE(slots.insert(e->Slot).second) << "slot " << e->Slot << " taken twice";
            EXPECT_GE(e->Slot, 1);
            EXPECT_LE(e->Slot, 5);
        }
    }
    EXPECT_EQ(slots.size(), 5u);  // five control points for six entries
    EXPECT_EQ(entries[5]->Slot, -1);
    EXPECT_EQ(r->Entries.Count, 6);
    // Opening overshoots to 1.2 and settles at 1.
    SSlitEntry* e = entries[0];
    Step(0.2f);
    EXPECT_EQ(e->State, 1u);
    Step(0.25f);
    EXPECT_EQ(e->State, 2u);
    EXPECT_FLOAT_EQ(e->K, 1.0f);
    // Closing: the lens gives way to a growing sphere, then the entry goes.
    e->State = 3;
    e->Timer = 5.0f;
    Step(0.5f);
    EXPECT_EQ(e->Distortion, nullptr);
    int spheres = 0;
    for (SEntity* x = scene_->Entities.First; x; x = x->NextInScene) spheres += x->Type == ENT_SPHEREDIST;
    EXPECT_EQ(spheres, 1);
    Step(0.5f, 10);
    EXPECT_EQ(r->Entries.Count, 5);
    for (size_t i = 1; i < entries.size(); ++i) delete entries[i];
    EXPECT_EQ(r->Entries.Count, 0);
    delete r;
}

TEST_F(RiftTest, MissingEndEffectStopsTheUpdateEarly) {
    ASSERT_TRUE(MakeFxScene(false));
    SSlit* r = MakeRift();
    EXPECT_TRUE(r->NodesUpdated);
    // No effects database: entry 3 cannot be had.
    r->EndsAttached = 1;
    r->EndA = MakeVector(-500, 0, 3000);
    r->EndB = MakeVector(500, 0, 3000);
    const Vector3 before = r->NodePoints[0];
    Step(0.1f);
    EXPECT_FALSE(r->NodesUpdated);
    EXPECT_EQ(r->NodePoints[0].x, before.x);
    // Without end effects the rift goes on normally, its ends pinned.
    r->EndEffects = 0;
    Step(0.1f);
    EXPECT_TRUE(r->NodesUpdated);
    EXPECT_NEAR(r->NodePoints[0].x, -500.0f, 1e-2f);
    EXPECT_NEAR(r->NodePoints[29].x, 500.0f, 1e-2f);
    delete r;
}

TEST_F(RiftTest, SphereThatDoesNotGrowNeverDeletesItself) {
    ASSERT_TRUE(MakeFxScene(false));
    for (float growth : {0.0f, 100.0f}) {
        auto* s = new SSphereDist();
        ASSERT_TRUE(s->Init(scene_.get()));
        s->Local = TranslationMatrix(0, 0, 100);
        s->Size = 10.0f;
        s->GrowthSpeed = growth;
        s->PrepareTree();
        bool alive = true;
        for (int i = 0; i < 20 && alive; ++i) {
            Step(0.1f);
            alive = false;
            for (SEntity* x = scene_->Entities.First; x; x = x->NextInScene) alive |= x == s;
        }
        if (growth == 0) {
            EXPECT_TRUE(alive);
            EXPECT_FLOAT_EQ(s->Size, 10.0f);
            delete s;
        } else {
            EXPECT_FALSE(alive);  // the camera at the origin ends up inside 80 % of it
        }
    }
}

}  // namespace
