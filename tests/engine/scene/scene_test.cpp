// The scene graph: the update walk, world matrices, time factor and shake,
// reference counts, and what the passes draw.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "scenefixture.h"

using namespace scenetest;

namespace {

// An entity that records its updates and renders and can run an action
// during its update.
class Probe : public SBoxedEntity {
public:
    Probe(SScene* s, SEntity* parent, std::vector<std::string>* log, std::string name)
        : log_(log), name_(std::move(name)) {
        Init(s, parent, 50);
        BoxMin = MakeVector(-0.5f, -0.5f, -0.5f);
        BoxMax = MakeVector(0.5f, 0.5f, 0.5f);
        Prepare();
    }
    void Update(float dt) override {
        dts.push_back(dt);
        if (log_) log_->push_back("u " + name_);
        if (onUpdate && onUpdate()) return;  // deleted itself
        SBoxedEntity::Update(dt);
    }
    void Render() override {
        if (log_) log_->push_back("r " + name_);
    }
    std::vector<float> dts;
    // Runs during the update; true when it deleted this entity.
    std::function<bool()> onUpdate;

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class Scene : public SceneFixture {};

TEST_F(Scene, DeletionDuringTheUpdateRestartsTheWalkAndUpdatesEachOnce) {
    ASSERT_TRUE(MakeScene(false));
    std::vector<std::string> log;
    auto* a = new Probe(scene_.get(), nullptr, &log, "a");
    auto* b = new Probe(scene_.get(), nullptr, &log, "b");
    auto* c = new Probe(scene_.get(), nullptr, &log, "c");
    auto* d = new Probe(scene_.get(), nullptr, &log, "d");
    auto* e = new Probe(scene_.get(), nullptr, &log, "e");
    b->onUpdate = [&] {  // another entity, later in the list
        delete d;
        return false;
    };
    c->onUpdate = [&] {  // itself
        delete c;
        return true;
    };
    e->onUpdate = [&] {  // an earlier one, already updated
        delete a;
        return false;
    };
    scene_->Update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"u a", "u b", "u c", "u e"}));
    EXPECT_EQ(scene_->Entities.Count, 2);  // b and e
    // An entity created during the walk is appended and reached by it.
    log.clear();
    bool created = false;
    b->onUpdate = [&] {
        if (!created) new Probe(scene_.get(), nullptr, &log, "new");
        created = true;
        return false;
    };
    e->onUpdate = nullptr;
    scene_->Update(0.5f);
    EXPECT_EQ(log, (std::vector<std::string>{"u b", "u e", "u new"}));
}

TEST_F(Scene, WorldMatricesFromLocalParentAndAttachment) {
    ASSERT_TRUE(MakeScene(false));
    auto* root = new Probe(scene_.get(), nullptr, nullptr, "root");
    auto* child = new Probe(scene_.get(), root, nullptr, "child");
    auto* attached = new Probe(scene_.get(), root, nullptr, "attached");
    attached->Attached = 1;
    attached->Local = TranslationMatrix(100, 0, 0);  // ignored while attached
    // Never-set local matrices: identity, also under a parent.
    scene_->Update(0.1f);
    EXPECT_TRUE(IsIdentityMatrix(root->World));
    EXPECT_TRUE(IsIdentityMatrix(child->World));
    root->Local = TranslationMatrix(1, 2, 3);
    child->Local = TranslationMatrix(10, 0, 0);
    scene_->Update(0.1f);
    EXPECT_EQ(child->WorldPos.x, 11.0f);
    EXPECT_EQ(child->WorldPos.z, 3.0f);
    EXPECT_EQ(attached->WorldPos.x, 1.0f);
    EXPECT_EQ(attached->WorldPos.y, 2.0f);
    // Nothing changed: no recomputation.
    scene_->Update(0.1f);
    EXPECT_FALSE(root->WorldChanged);
    EXPECT_FALSE(child->WorldChanged);
    // A child placed before its parent in the list sees the parent's world
    // of the previous update for one frame.
    auto* parent = new Probe(scene_.get(), nullptr, nullptr, "late parent");
    child->SetParent(parent);
    child->Dirty = 1;
    scene_->Update(0.1f);
    parent->Local = TranslationMatrix(0, 50, 0);
    scene_->Update(0.1f);
    EXPECT_EQ(child->WorldPos.y, 0.0f);
    scene_->Update(0.1f);
    EXPECT_EQ(child->WorldPos.y, 50.0f);
    // An all-zero product becomes the identity.
    root->Local = Matrix4{};
    root->Dirty = 1;
    scene_->Update(0.1f);
    EXPECT_TRUE(IsIdentityMatrix(root->World));
}

TEST_F(Scene, TimeFactorZeroFreezesAndTheShakeNeedsFactorOne) {
    ASSERT_TRUE(MakeScene(false));
    auto* p = new Probe(scene_.get(), nullptr, nullptr, "p");
    auto* hidden = new Probe(scene_.get(), nullptr, nullptr, "hidden");
    hidden->Visible = 0;
    struct Case {
        float factor, amplitude;
        bool shaken;
    } cases[] = {{1.0f, 5.0f, true}, {0.0f, 5.0f, false}, {0.5f, 5.0f, false}, {1.0f, 0.0f, false}};
    for (const Case& c : cases) {
        p->dts.clear();
        scene_->TimeFactor = c.factor;
        scene_->Update(0.2f);
        scene_->Update(0.2f);  // the oscillators start on the first step
        EXPECT_EQ(p->dts, (std::vector<float>{0.2f * c.factor, 0.2f * c.factor}));
        scene_->ShakeAmplitude = c.amplitude;  // effects add to it during the update
        const Matrix4& m = scene_->GetShakeMatrix();
        EXPECT_EQ(!IsIdentityMatrix(m), c.shaken) << c.factor << " " << c.amplitude;
    }
    EXPECT_TRUE(hidden->dts.empty()) << "invisible entities are not updated";
    // The shaken view is the view times the shake.
    scene_->View = TranslationMatrix(0, 0, 5);
    EXPECT_TRUE(IsIdentityMatrix(scene_->GetShakeMatrix()));
    EXPECT_EQ(scene_->GetShakenView().m[3][2], 5.0f);
}

// Release deletes below one reference; a count never raised deletes on the
// first Release. (ASan reports a second delete.)
TEST_F(Scene, ReleaseDeletesOnce) {
    ASSERT_TRUE(MakeScene(false));
    auto* a = new Probe(scene_.get(), nullptr, nullptr, "a");
    EXPECT_EQ(a->Release(), 0);
    auto* b = new Probe(scene_.get(), nullptr, nullptr, "b");
    b->AddRef();
    b->AddRef();
    EXPECT_EQ(b->Release(), 1);
    EXPECT_EQ(scene_->Entities.Count, 1);
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(scene_->Entities.Count, 0);
    // A parent's deletion deletes its children.
    auto* p = new Probe(scene_.get(), nullptr, nullptr, "p");
    new Probe(scene_.get(), p, nullptr, "c1");
    new Probe(scene_.get(), p, nullptr, "c2");
    EXPECT_EQ(scene_->Entities.Count, 3);
    p->Release();
    EXPECT_EQ(scene_->Entities.Count, 0);
}

TEST_F(Scene, NoDeviceAndNoEffectsDatabaseIsTheSceneAssertion) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // GL tests may have left driver threads
    EXPECT_EXIT(
        {
            SScene s;
            s.Init(nullptr, nullptr, false);
        },
        ::testing::ExitedWithCode(3), "File: scene");
}

TEST_F(Scene, OpaqueFirstTranslucentSecondInvisibleNever) {
    ASSERT_TRUE(MakeScene(false));
    std::vector<std::string> log;
    auto* half = new Probe(scene_.get(), nullptr, &log, "half");
    auto* zero = new Probe(scene_.get(), nullptr, &log, "zero");
    auto* opaque = new Probe(scene_.get(), nullptr, &log, "opaque");
    for (Probe* p : {half, zero, opaque}) p->Local = TranslationMatrix(0, 0, 5);
    half->Opacity = 0.5f;
    zero->Opacity = 0.0f;
    scene_->Update(0);
    log.clear();
    scene_->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"r opaque", "r half"}));
    EXPECT_FALSE(zero->Renderable);
    // Out of view (behind the camera): not renderable, not drawn.
    opaque->Local = TranslationMatrix(0, 0, -5);
    scene_->Update(0);
    log.clear();
    scene_->Render();
    EXPECT_EQ(log, (std::vector<std::string>{"r half"}));
}

// Every boxed entity the render sizes against the view counts once in the
// device's prepared-entities statistic, in view or not; entities that take
// their size from the parent, and invisible ones, do not.
TEST_F(Scene, SizedEntitiesCountAsPrepared) {
    ASSERT_TRUE(MakeScene(false));
    auto* inView = new Probe(scene_.get(), nullptr, nullptr, "in view");
    auto* behind = new Probe(scene_.get(), nullptr, nullptr, "behind");
    auto* clear = new Probe(scene_.get(), nullptr, nullptr, "opacity 0");
    auto* sized = new Probe(scene_.get(), inView, nullptr, "inherits size");
    auto* hidden = new Probe(scene_.get(), nullptr, nullptr, "invisible");
    inView->Local = clear->Local = hidden->Local = TranslationMatrix(0, 0, 5);
    behind->Local = TranslationMatrix(0, 0, -5);
    clear->Opacity = 0;
    sized->InheritSize = 1;
    hidden->Visible = 0;
    scene_->Update(0);
    for (int frame = 1; frame <= 2; ++frame) {
        ds_->Stats = DStatistics{};  // the application clears them every frame
        scene_->Render();
        EXPECT_EQ(ds_->Stats.Counters[DSTAT_PREPAREDENTITIES], 3u) << frame;
    }
    EXPECT_TRUE(inView->Renderable);
    EXPECT_FALSE(behind->Renderable);
}

// Under two pixels an entity is one point of its colour; at two or more it
// draws itself; the device's full-detail flag turns points off.
TEST_F(Scene, TinyEntitiesBecomeOnePointOfTheirColour) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    DMesh* cube = CubeMesh("cube", 1.0f, {0, 1, 0});
    ASSERT_NE(cube, nullptr) << Log();
    SMesh* m = MeshAt(cube, MakeVector(0, 0, 60));
    m->Colour[0] = 1, m->Colour[1] = 0, m->Colour[2] = 0;
    struct Case {
        float z;
        bool fullDetail, point;
    } cases[] = {{60, false, true}, {15, false, false}, {60, true, false}};
    for (const Case& c : cases) {
        m->Local = TranslationMatrix(0, 0, c.z);
        ds_->FullDetail = c.fullDetail;
        scene_->Update(0);
        Draw();
        const std::vector<uint32_t> px = Pixels();
        EXPECT_EQ(m->DrawAsPoint, c.point) << c.z;
        EXPECT_EQ(scene_->PointsDrawn, c.point ? 1 : 0);
        EXPECT_EQ(m->ScreenExtent < 2.0f, c.z == 60) << m->ScreenExtent;
        int red = 0, green = 0;
        for (uint32_t p : px) {
            red += quarn::test::ChanR(p) > 200 && quarn::test::ChanG(p) < 50;
            green += quarn::test::ChanG(p) > 100 && quarn::test::ChanR(p) < 50;
        }
        if (c.point) {
            EXPECT_EQ(red, 1) << "one point, red";
            EXPECT_EQ(green, 0);
        } else {
            EXPECT_EQ(red, 0);
            EXPECT_GE(green, 1) << "the mesh itself, green";
        }
    }
}

// More points than the batch's first room: every one drawn, one pixel each.
TEST_F(Scene, ThePointBatchGrowsAndKeepsItsPoints) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    std::vector<Probe*> dots;
    for (int i = 0; i < 150; ++i) {
        auto* p = new Probe(scene_.get(), nullptr, nullptr, "dot");
        p->BoxMin = MakeVector(-0.01f, -0.01f, -0.01f);
        p->BoxMax = MakeVector(0.01f, 0.01f, 0.01f);
        p->Prepare();
        p->Local = TranslationMatrix(float(i % 15 - 7) * 2.2f, float(i / 15 - 5) * 2.2f, 50);
        p->Colour[1] = p->Colour[2] = 0;  // red
    }
    scene_->Update(0);
    Draw();
    EXPECT_EQ(scene_->PointsDrawn, 150);
    int red = 0;
    for (uint32_t p : Pixels()) red += quarn::test::ChanR(p) > 200 && quarn::test::ChanG(p) < 50;
    EXPECT_EQ(red, 150);
}

// A box lit along an axis: the stencil passes darken the plane behind it.
TEST_F(Scene, StencilPassesShadowAPlaneBehindALitBox) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    ASSERT_TRUE(ds_->StencilShadows) << "the device's stencil shadows";
    LwoWriter w;
    w.Layer(0, "wall");
    w.Surface("Wall").color = {1, 1, 1};
    AddCube(w, "Wall", {}, 1.0f);
    ConvertObject(w, "wall");
    DMesh* wallMesh = GetMesh(ds_.get(), "wall");
    DMesh* boxMesh = CubeMesh("box", 1.0f, {0.5f, 0.5f, 0.5f});
    ASSERT_NE(wallMesh, nullptr) << Log();
    SMesh* wall = MeshAt(wallMesh, MakeVector(0, 0, 12));
    wall->Local = MultiplyMatrix(ScalingMatrix(40, 40, 1), TranslationMatrix(0, 0, 12));
    SMesh* box = MeshAt(boxMesh, MakeVector(2, 0, 6));
    wall->SetCastsShadow(true);
    box->SetCastsShadow(true);
    DLight* sun = Sun(0, 0, 1);
    scene_->CamPos = MakeVector(0, 0, 0);
    scene_->Update(0);
    Draw();
    EXPECT_TRUE(scene_->ShadowVolumesRequested);
    const std::vector<uint32_t> px = Pixels();
    auto at = [&](int x, int y) { return quarn::test::ChanR(px[size_t(y * kW + x)]); };
    // The light runs along +z: the shadow lies straight behind the box on
    // the wall, which the camera at the origin sees beside the box.
    int sx, sy;
    ScreenOf(MakeVector(2, 0, 11.5f), &sx, &sy);
    const int lit = at(2, 2), shadow = at(sx, sy);
    EXPECT_GT(lit, 200) << "the lit wall";
    EXPECT_LT(shadow, lit / 2) << "the wall in the box's shadow at " << sx << "," << sy;
    delete sun;
}

}  // namespace
