// Mesh entities: items per node, animation slots, detail levels and damage
// decals.
#include <cmath>
#include <string>

#include "basic/render/dtexture.h"
#include "engine/effects/dflares.h"
#include "scenefixture.h"

using namespace scenetest;

namespace {

class MeshEntity : public SceneFixture {
protected:
    // A mesh of two nodes (the second a child of the first) and a marker
    // node "#fire", the child animated by the range "swing" (0..2 s) and
    // "spin" (2..3 s), two detail levels and overlay geometry of 3 vertices
    // at the origin.
    DMesh* AnimatedMesh() {
        MshWriter w;
        w.positions = {0, 0, 0, 40, 0, 0, 0, 40, 0};
        WLevel coarse, fine;
        coarse.distance = 50;
        for (WLevel* l : {&coarse, &fine}) {
            l->overlayVertices = 3;
            l->overlayIndices = 3;
            l->overlayIndexValues = {0, 1, 2};
        }
        w.parts[0].levels = {coarse, fine};
        WNode root, child, marker;
        root.id = 0x10000000, root.name = "hull";
        child.id = 0x10000001, child.parent = 0x10000000, child.name = "arm";
        WChannel x;
        x.slot = 0;
        x.keys = {WKey{0, 0}, WKey{4, 2}, WKey{4, 2.5f}, WKey{8, 3}};
        for (WKey& k : x.keys) k.shape = 3;  // linear
        child.channels = {x};
        marker.id = 0x10000002, marker.parent = 0x10000000, marker.name = "fire #fire#";
        marker.part = 0;
        w.nodes = {root, child, marker};
        w.anims = {{"swing", {0.0f, 2.0f}}, {"spin", {2.0f, 3.0f}}};
        PutMesh("arm", w.Bytes());
        return GetMesh(ds_.get(), "arm");
    }
    SMesh* Entity(DMesh* m) {
        SMesh* e = MeshAt(m, MakeVector(0, 0, 5));
        scene_->Update(0);
        return e;
    }
    // The animated mesh's entity on a null device, with its damage decals;
    // null when one of the steps fails.
    SMesh* DecalMesh() {
        if (!MakeScene(false)) return nullptr;
        PutTex("fx/damage", SolidTex(0xFFFFFFFFu));
        DMesh* m = AnimatedMesh();
        if (!m) return nullptr;
        SMesh* e = Entity(m);
        return e->CreateDamageDecals(1.0f, 3, 0xFFFFFFFFu, 0, 0) ? e : nullptr;
    }
};

TEST_F(MeshEntity, ItemsForDrawableNodesOnlyFollowingTheirMesh) {
    ASSERT_TRUE(MakeScene(false));
    DMesh* m = AnimatedMesh();
    ASSERT_NE(m, nullptr) << Log();
    auto* before = new SEntity();
    before->Init(scene_.get(), nullptr, 0);
    SMesh* e = Entity(m);
    EXPECT_EQ(e->ItemCount, 2) << "the marker node gets no item";
    EXPECT_EQ(e->NextInScene, e->FirstItem);
    EXPECT_EQ(e->FirstItem->NextInScene, e->LastItem);
    EXPECT_EQ(e->FirstItem->Parent, e);
    EXPECT_EQ(e->LastItem->Parent, e->FirstItem);
    EXPECT_TRUE(e->FirstItem->Attached) << "a node without its own transform";
    EXPECT_EQ(m->References, 2);
    // Replacing the mesh keeps the items right behind the mesh.
    auto* after = new SEntity();
    after->Init(scene_.get(), nullptr, 0);
    ASSERT_TRUE(e->SetMesh(m, true));
    EXPECT_EQ(e->NextInScene, e->FirstItem);
    EXPECT_EQ(e->LastItem->NextInScene, after);
    EXPECT_EQ(scene_->Entities.Count, 5);
    delete e;
    EXPECT_EQ(scene_->Entities.Count, 2);
    EXPECT_EQ(m->References, 1);
}

TEST_F(MeshEntity, AnimationSlots) {
    ASSERT_TRUE(MakeScene(false));
    DMesh* m = AnimatedMesh();
    ASSERT_NE(m, nullptr) << Log();
    SMesh* e = Entity(m);
    SMeshAnimSlot& swing = e->Anims[0];
    // Fade 0: full speed at once.
    e->PlayAnim("SWING", false, false, 0);
    EXPECT_EQ(swing.Speed, 1.0f);
    scene_->Update(0.5f);
    EXPECT_FLOAT_EQ(swing.Time, 0.5f);
    EXPECT_FLOAT_EQ(e->LastItem->World.m[3][0], 1.0f) << "the arm follows the envelope";
    // Non-looping forward stops at the length.
    for (int i = 0; i < 10; ++i) scene_->Update(0.5f);
    EXPECT_FLOAT_EQ(swing.Time, 2.0f);
    EXPECT_FALSE(swing.Active);
    EXPECT_TRUE(e->IsAnimFinished("swing"));
    // Reverse runs back to 0 from there.
    e->PlayAnim("swing", true, false, 0);
    scene_->Update(0.5f);
    EXPECT_FLOAT_EQ(swing.Time, 1.5f);
    for (int i = 0; i < 10; ++i) scene_->Update(0.5f);
    EXPECT_EQ(swing.Time, 0.0f);
    EXPECT_FALSE(e->IsAnimFinished("swing"));
    // Fade 2: the speed climbs to 1 in two seconds.
    swing.Speed = 0;
    e->PlayAnim("swing", false, true, 2);
    scene_->Update(1.0f);
    EXPECT_FLOAT_EQ(swing.Speed, 0.5f);
    scene_->Update(1.0f);
    EXPECT_FLOAT_EQ(swing.Speed, 1.0f);
    EXPECT_TRUE(swing.Loop);
    // Looping wraps.
    const float t = swing.Time;
    scene_->Update(1.75f);
    EXPECT_FLOAT_EQ(swing.Time, std::fmod(t + 1.75f, 2.0f));
    // SetAnimRate with a fade slows down and stops by itself; 0 at once.
    e->SetAnimRate("swing", 1);
    scene_->Update(0.5f);
    EXPECT_FLOAT_EQ(swing.Speed, 0.5f);
    scene_->Update(0.5f);
    EXPECT_FALSE(swing.Active);
    e->PlayAnim("spin", false, true, 0);
    e->SetAnimRate("spin", 0);
    EXPECT_FALSE(e->Anims[1].Active);
    // SetAnimTime poses at once.
    EXPECT_TRUE(e->SetAnimTime("spin", 0.5f));
    EXPECT_FLOAT_EQ(e->LastItem->Local.m[3][0], 4.0f);
    EXPECT_FALSE(e->SetAnimTime("none", 0.5f));
}

TEST_F(MeshEntity, ForcedLevelDrawsThatLevel) {
    ASSERT_TRUE(MakeScene(false));
    DMesh* m = AnimatedMesh();
    ASSERT_NE(m, nullptr) << Log();
    SMesh* e = Entity(m);
    DMeshPart* part = e->FirstItem->Node->Part;
    struct Case {
        float z;
        int forced;
        DMeshLevel* expected;
    } cases[] = {{5, 0, part->Finest}, {400, 0, part->Coarsest}, {5, 2, part->Coarsest}, {400, 1, part->Finest}};
    for (const Case& c : cases) {
        e->Local = TranslationMatrix(0, 0, c.z);
        e->ForcedLevel = c.forced;
        scene_->Update(0);
        scene_->Render();
        EXPECT_EQ(e->FirstItem->LastLevel, c.expected) << c.z << " " << c.forced;
        EXPECT_EQ(e->Detail, c.forced != 0 || c.z < 10) << c.z;
    }
}

TEST_F(MeshEntity, DamageLevelsAndHits) {
    SMesh* e = DecalMesh();
    ASSERT_NE(e, nullptr) << Log();
    SDamageDecal* d = e->FirstItem->FirstDecal;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(e->FirstItem->DecalCount, 2) << "one per level with overlay geometry";
    e->SetDamageLevel(1.0f);
    EXPECT_EQ(d->DamageLevel, 1.0f);
    EXPECT_EQ(d->LitCount, 3) << "probability 1 - 0 / 3";
    EXPECT_EQ(d->IndexUsed, 3);
    EXPECT_EQ(d->Elements[0].Slot >= 0, true);
    e->SetDamageLevel(0.5f);  // lower: reset, then 0.5 - 0 / 3 lights some
    EXPECT_EQ(d->DamageLevel, 0.5f);
    const int lit = d->LitCount;
    const int used = d->IndexUsed;
    e->SetDamageLevel(0.53f);  // less than 0.04 more: nothing changes
    EXPECT_EQ(d->DamageLevel, 0.5f);
    EXPECT_EQ(d->LitCount, lit);
    EXPECT_EQ(d->IndexUsed, used);
    e->SetDamageLevel(0.0f);  // lower: cleared
    EXPECT_EQ(d->LitCount, 0);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(d->Elements[k].Intensity, 0.0f);
    // A hit 24 units away gives b = 0.25: ignored; 12 units away b = 1.
    e->AddDamageAt(1.0f, MakeVector(24, 0, 0));
    EXPECT_EQ(d->Elements[0].Intensity, 0.0f);
    EXPECT_EQ(d->IndexUsed, 0);
    e->AddDamageAt(1.0f, MakeVector(12, 0, 0));
    EXPECT_FLOAT_EQ(d->Elements[0].Intensity, 1.0f);
    EXPECT_EQ(d->LitCount, 3);
    EXPECT_EQ(d->IndexUsed, 3);
    // Frozen decals ignore damage.
    d->Frozen = 1;
    e->SetDamageLevel(0);
    EXPECT_EQ(d->LitCount, 3);
    e->DeleteDamageDecals();
    EXPECT_EQ(e->FirstItem->FirstDecal, nullptr);
}

int gDecalWaitSteps = 0;

// Decals for a whole fleet take long: each decal built draws a loading frame
// of its own, besides the frame of each texture load.
TEST_F(MeshEntity, EachDamageDecalBuiltDrawsALoadingFrame) {
    ASSERT_TRUE(MakeScene(false));
    PutTex("fx/damage", SolidTex(0xFFFFFFFFu));
    DMesh* m = AnimatedMesh();
    ASSERT_NE(m, nullptr) << Log();
    SMesh* e = Entity(m);
    gDecalWaitSteps = 0;
    SetWaitScreenHook([] { ++gDecalWaitSteps; });
    const size_t logAt = Log().size();
    const bool made = e->CreateDamageDecals(1.0f, 3, 0xFFFFFFFFu, 0, 0);
    SetWaitScreenHook(nullptr);
    ASSERT_TRUE(made);
    int decals = 0;
    for (SMeshItem* i = e->FirstItem; i; i = i->NextItem) decals += i->DecalCount;
    ASSERT_GE(decals, 2);
    const std::string log = Log().substr(logAt);
    int textures = 0;
    for (size_t at = log.find("loading texture "); at != std::string::npos; at = log.find("loading texture ", at + 1))
        ++textures;
    EXPECT_EQ(gDecalWaitSteps - textures, decals) << log;
}

TEST_F(MeshEntity, WithoutTheDamageTextureNoDecalsButTheMeshStillDraws) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    DMesh* cube = CubeMesh("cube", 1.0f, {0, 1, 0});
    ASSERT_NE(cube, nullptr) << Log();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    ASSERT_EQ(LWO_Convert(dir_.File("meshes/decal.msh").string().c_str(), dir_.File("src/cube.lwo").string().c_str(),
                          MESHCONV_FLAG_DECALS, error),
              0)
        << error;
    CVDisk::ForgetListings();
    DMesh* decalCube = GetMesh(ds_.get(), "decal");
    ASSERT_NE(decalCube, nullptr) << Log();
    ASSERT_GT(decalCube->Parts->Finest->OverlayVertexCount, 0);
    SMesh* e = MeshAt(decalCube, MakeVector(0, 0, 4));
    EXPECT_FALSE(e->CreateDamageDecals(1.0f, 3, 0xFFFFFFFFu, 0, 0));
    scene_->Update(0);
    Draw();
    int green = 0;
    for (uint32_t p : Pixels()) green += quarn::test::ChanG(p) > 100;
    EXPECT_GT(green, 20);
}

// The screen state of the frame: an item draws on a screen with any layer
// of meshes or effects, its damage decals only with the objects layer;
// without a screen both draw.
TEST_F(MeshEntity, TheScreenStateDecidesWhetherAnItemAndItsDecalsDraw) {
    SMesh* e = DecalMesh();
    ASSERT_NE(e, nullptr) << Log();
    e->SetDamageLevel(1.0f);  // every decal triangle lit
    ds_->StencilShadows = 0;  // decals go with the pass that draws everything
    SMeshItem* item = e->FirstItem;
    // Triangles of one frame, with the damage-decal display option or not.
    auto triangles = [&](bool decalOption) {
        if (decalOption) ds_->Settings.Flags |= 0x2000u;
        else ds_->Settings.Flags &= ~0x2000u;
        ds_->Stats = DStatistics();
        item->LastLevel = nullptr;
        scene_->Update(0);
        scene_->Render();
        return ds_->Stats.Counters[DSTAT_TRIANGLES];
    };
    const struct {
        const char* screen;
        bool has;
        uint32_t flags;
        bool item, decals;
    } cases[] = {
        {"no screen", false, 0, true, true}, {"all", true, 0xFFFFFFE7u, true, true},
        {"obj", true, 0x04, true, true},      {"bg", true, 0x01, true, false},
        {"efxfl", true, 0x20, true, false},   {"efxsn", true, 0x100, true, false},
        {"glow pass alone", true, 0x08, false, false}, {"nothing", true, 0, false, false},
    };
    for (const auto& c : cases) {
        EfxScreen.HasScreen = c.has;
        EfxScreen.Flags = c.flags;
        const uint32_t without = triangles(false);
        const uint32_t with = triangles(true);
        EXPECT_EQ(item->LastLevel != nullptr, c.item) << c.screen;
        EXPECT_EQ(with > without, c.decals) << c.screen;
    }
    EfxScreen = EfxScreenState();
}

// The state a hull's damage decals draw under. A bump-mapped hull (the
// vertex format the programs draw) on a device with vertex programs takes
// its decals through the first program, whose layout is the decal's; on a
// device without programs the decals take their own fixed-function format.
TEST_F(MeshEntity, DecalsOfABumpMappedHullDrawThroughTheFirstVertexProgram) {
    SMesh* e = DecalMesh();
    ASSERT_NE(e, nullptr) << Log();
    ASSERT_EQ(e->Mesh->VertexFormat, uint32_t(MESHFVF_BUMP));
    ASSERT_TRUE(ds_->Model11);
    ASSERT_NE(ds_->VertexShaders[0], nullptr);
    e->SetDamageLevel(1.0f);
    ds_->StencilShadows = 0;
    GfxDevice* d = ds_->Device;
    const uint32_t decalFormat = GFXFVF_XYZ | GFXFVF_DIFFUSE | GFXFVF_SPECULAR | (1u << GFXFVF_TEXCOUNT_SHIFT);
    const struct {
        const char* device;
        bool programs, decals;
    } cases[] = {
        {"programs, decals drawn", true, true},
        {"programs, no decal option", true, false},
        {"no programs, decals drawn", false, true},
    };
    for (const auto& c : cases) {
        ds_->Model11 = c.programs;
        if (c.decals) ds_->Settings.Flags |= 0x2000u;
        else ds_->Settings.Flags &= ~0x2000u;
        scene_->Update(0);
        scene_->Render();
        // What the last drawing of the frame (the decals, when drawn) left.
        EXPECT_EQ(d->GetVertexProgram() == ds_->VertexShaders[0], c.programs && c.decals) << c.device;
        if (!c.programs) {
            EXPECT_EQ(d->GetVertexProgram(), nullptr) << c.device;
            EXPECT_EQ(d->GetFVF(), decalFormat) << c.device;
        }
    }
    ds_->Model11 = true;
}

// Without vertex programs the decals fade into black with distance under
// exponential fog of the device's density, as the hull does.
TEST_F(MeshEntity, DamageDecalsFadeIntoTheFogWithoutVertexPrograms) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    PutTex("fx/damage", SolidTex(0xFFFFFFFFu));
    ASSERT_NE(CubeMesh("cube", 1.0f, {0, 0, 0}), nullptr) << Log();  // a black hull
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    ASSERT_EQ(LWO_Convert(dir_.File("meshes/decal.msh").string().c_str(), dir_.File("src/cube.lwo").string().c_str(),
                          MESHCONV_FLAG_DECALS, error),
              0)
        << error;
    CVDisk::ForgetListings();
    DMesh* decalCube = GetMesh(ds_.get(), "decal");
    ASSERT_NE(decalCube, nullptr) << Log();
    SMesh* e = MeshAt(decalCube, MakeVector(0, 0, 4));
    ASSERT_TRUE(e->CreateDamageDecals(1.0f, 3, 0xFFFFFFFFu, 0, 0));
    e->SetDamageLevel(1.0f);  // every decal triangle lit
    ds_->StencilShadows = 0;
    ds_->Settings.Flags |= 0x2000u;
    ds_->Model11 = false;
    GfxDevice* d = ds_->Device;
    const struct {
        float density;
        bool bright;
    } cases[] = {{0.0f, true}, {0.5f, false}};
    for (const auto& c : cases) {
        d->SetRenderState(GFXRS_FOGENABLE, 1);
        d->SetRenderState(GFXRS_FOGDENSITY, GfxFloatBits(c.density));
        d->SetRenderState(GFXRS_FOGCOLOR, 0);
        scene_->Update(0);
        Draw();
        d->SetRenderState(GFXRS_FOGENABLE, 0);
        int bright = 0;
        for (uint32_t p : Pixels()) bright += quarn::test::ChanG(p) > 100;
        EXPECT_EQ(bright > 20, c.bright) << c.density << ": " << bright;
    }
    ds_->Model11 = true;
}

// The editor's high-quality flag (the mission editor on a movie) keeps far
// and small items and draws them at full detail, as the full-detail flag
// does.
TEST_F(MeshEntity, TheEditorsHighQualityKeepsSmallItemsAndDrawsFullDetail) {
    ASSERT_TRUE(MakeScene(false));
    DMesh* m = AnimatedMesh();
    ASSERT_NE(m, nullptr) << Log();
    SMesh* e = Entity(m);
    SMeshItem* item = e->FirstItem;
    DMeshPart* part = item->Node->Part;
    e->Local = TranslationMatrix(0, 0, 400);
    for (uint8_t hq : {0, 1}) {
        ds_->HighQuality = hq;
        scene_->Update(0);
        scene_->Render();
        EXPECT_EQ(item->LastLevel, hq ? part->Finest : part->Coarsest) << int(hq);
        // A speck of a mesh drawn below its normal size.
        const float scale = e->SizeScale;
        e->SizeScale = 0.5f;
        e->ApparentSize = 0.001f;
        item->PreRender();
        EXPECT_EQ(item->Renderable != 0, hq != 0) << int(hq);
        e->SizeScale = scale;
    }
    ds_->HighQuality = 0;
}

}  // namespace
