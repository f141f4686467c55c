// Environment and shadow maps, and the inscription's missing text layer.
#include <string>
#include <vector>

#include "engine/scene/senvmap.h"
#include "scenefixture.h"

using namespace scenetest;

namespace {

// An entity that counts its renders by pass.
class PassProbe : public SBoxedEntity {
public:
    explicit PassProbe(SScene* s) {
        Init(s, nullptr, 50);
        BoxMin = MakeVector(-1, -1, -1);
        BoxMax = MakeVector(1, 1, 1);
        Prepare();
    }
    void Render() override {
        if (Scene->EnvPass) ++envRenders;
        else if (Scene->ShadowMapPass) ++shadowRenders;
        else ++normalRenders;
    }
    int envRenders = 0, shadowRenders = 0, normalRenders = 0;
};

class Maps : public SceneFixture {
protected:
    void TearDown() override {
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        SceneFixture::TearDown();
    }
};

TEST_F(Maps, EnvironmentMapDrawsTheEnvironmentEntitiesOncePerFace) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    SEnvMap* env = SEnvMap::Instance(ds_.get());
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(SEnvMap::Instance(ds_.get()), env);
    EXPECT_EQ(env->RefCount, 2);
    EXPECT_EQ(env->Size, 256);
    auto* sky = new PassProbe(scene_.get());
    sky->InEnvMap = 1;
    sky->CentredOnCamera = 1;  // around the map's centre: seen from every face... in some
    auto* ship = new PassProbe(scene_.get());
    ship->Local = TranslationMatrix(0, 0, 10);
    scene_->Update(0);
    env->Render();  // no scene yet: nothing
    EXPECT_EQ(sky->envRenders, 0);
    env->Scene = scene_.get();
    const float s = 1.0f;  // 90 degrees, aspect 1
    Matrix4 p;
    p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = 1000.0f / 999.0f, p.m[2][3] = 1, p.m[3][2] = -1000.0f / 999.0f;
    env->Projection = p;
    const Matrix4 view = scene_->View;
    env->Render();
    EXPECT_EQ(sky->envRenders, 6);
    EXPECT_EQ(ship->envRenders, 0) << "not in the environment map";
    EXPECT_EQ(scene_->EnvPass, 0);
    EXPECT_EQ(std::memcmp(&scene_->View, &view, sizeof view), 0) << "view restored";
    ASSERT_NE(env->MeshTexture(), nullptr);
    // The meshes reflect it only with detail and outside the environment pass.
    DMesh* cube = CubeMesh("cube");
    SMesh* m = MeshAt(cube, MakeVector(0, 0, 4));
    m->EnvMap = env;
    scene_->Update(0);
    Draw();
    EXPECT_EQ(cube->EnvironmentTexture, env->MeshTexture());
}

TEST_F(Maps, ShadowMapOnBothPathsEmptyListAndReset) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    for (bool shaderPath : {true, false}) {
        SShadowMap::Shutdown();
        ds_->ShadowMapR32F = shaderPath;
        SShadowMap* map = SShadowMap::Instance(ds_.get());
        ASSERT_NE(map, nullptr) << shaderPath;
        EXPECT_EQ(map->ShaderPath, shaderPath);
        EXPECT_EQ(map->Size, 1024);
        ASSERT_NE(map->MeshTexture(), nullptr);
        EXPECT_EQ(map->ColourTexture != nullptr, !shaderPath);
        auto* caster = new PassProbe(scene_.get());
        caster->Local = TranslationMatrix(5, 0, 20);
        scene_->Update(0);
        // An empty list draws nothing and changes nothing.
        const Matrix4 before = map->ShadowMatrix;
        map->LightDirection = MakeVector(0, -1, 1);
        map->Render(nullptr, 0);
        EXPECT_EQ(std::memcmp(&before, &map->ShadowMatrix, sizeof before), 0);
        SEntity* list[] = {caster};
        map->Render(list, 1);
        EXPECT_EQ(caster->shadowRenders, 1);
        EXPECT_EQ(scene_->ShadowMapPass, 0);
        // The caster's box maps into the texture.
        const Vector3 t = TransformCoord(caster->WorldPos, map->ShadowMatrix);
        EXPECT_NEAR(t.x, 0.5f, 0.01f) << shaderPath;
        EXPECT_NEAR(t.y, 0.5f, 0.01f) << shaderPath;
        EXPECT_GT(t.z, 0.0f);
        EXPECT_LT(t.z, 1.0f);
        // A simulated device loss: both maps drop and re-create their objects.
        SEnvMap* env = SEnvMap::Instance(ds_.get());
        ASSERT_NE(env, nullptr);
        ds_->Device->SimulateDeviceLoss();
        ds_->Present(true);
        ds_->Reset();
        EXPECT_NE(map->MeshTexture(), nullptr);
        EXPECT_NE(env->MeshTexture(), nullptr);
        map->Render(list, 1);
        EXPECT_EQ(caster->shadowRenders, 2);
        env->Scene = scene_.get();
        caster->InEnvMap = 1;
        env->Render();
        EXPECT_GT(caster->envRenders, 0);
        delete caster;
        SEnvMap::Shutdown();
    }
}

// The editor's high-quality flag gives the finer shadow map; both maps go
// with the device they were made for, so a later device makes its own.
TEST_F(Maps, TheMapsGoWithTheirDeviceAndTheEditorFlagGivesTheFinerShadowMap) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    ds_->HighQuality = true;
    SShadowMap* map = SShadowMap::Instance(ds_.get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size, 2048);
    ASSERT_NE(SEnvMap::Instance(ds_.get()), nullptr);
    EXPECT_EQ(SShadowMap::Current(), map);
    scene_.reset();
    ReleaseShadowBuffers();
    while (ds_->Meshes.First) ds_->Meshes.First->CacheDestroy();
    ForgetTextureNameMap(ds_.get());
    ds_.reset();
    EXPECT_EQ(SEnvMap::Current(), nullptr);
    EXPECT_EQ(SShadowMap::Current(), nullptr);
}

// A wall that receives the shadow map and a box between it and the light,
// both in the map's list: the wall is dark behind the box, and lit there
// when the map holds the wall alone; so again after a device reset. On both
// paths of the map; the box's face towards the light lies on the nearest
// plane of the map's depth range.
TEST_F(Maps, ACasterDarkensTheReceiverInTheShadowMap) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    // The wall: a flattened bump-mapped sphere facing the camera, white.
    DMesh* wallMesh = Mesh_SphereSect(ds_.get(), 0, 6.2831853f, 24, -1.5707963f, 1.5707963f, 12, 0, 1, 0, 1,
                                      MESHFVF_BUMP);
    ASSERT_NE(wallMesh, nullptr);
    DMeshBatch* batch = wallMesh->Parts->Finest->First;
    PutTex("white", SolidTex(0xFFFFFFFFu));
    PutTex("flat__bump", SolidTex(0x008080FFu));  // flat normal, no gloss
    DTexture* white = DTexture::GetTexture(ds_.get(), "white");
    DTexture* list[1] = {white};
    wallMesh->SetTextures(list, GFXTADDRESS_WRAP);
    white->Release();
    batch->BumpMap = DTexture::GetTexture(ds_.get(), "flat__bump");
    batch->Material.Ambient = {0, 0, 0, 1};
    SMesh* wall = MeshAt(wallMesh, MakeVector(0, 0, 0));
    wallMesh->Release();
    wall->CullBack = 0;  // the sphere shape winds the other way
    wall->Local = MultiplyMatrix(ScalingMatrix(20, 20, 0.5f), TranslationMatrix(0, 0, 12));
    SMesh* box = MeshAt(CubeMesh("box", 1.0f, {0.5f, 0.5f, 0.5f}), MakeVector(2, 0, 6));
    DLight* sun = Sun(0, 0, 1);
    scene_->Update(0);
    // The light runs along +z: the shadow falls straight behind the box,
    // which the camera at the origin sees beside the box.
    int sx, sy, lx, ly;
    ds_->SetWorldTransform(IdentityMatrix());
    ds_->SetViewTransform(scene_->View);
    ds_->SetProjectionTransform(scene_->Projection);
    ScreenOf(MakeVector(2, 0, 11.5f), &sx, &sy);
    ScreenOf(MakeVector(-2, 0, 11.5f), &lx, &ly);
    ASSERT_TRUE(sx > 0 && sx < kW && sy > 0 && sy < kH);
    for (bool shaderPath : {true, false}) {
        SCOPED_TRACE(shaderPath ? "shader path" : "fixed path");
        SShadowMap::Shutdown();
        ds_->ShadowMapR32F = shaderPath;
        SShadowMap* map = SShadowMap::Instance(ds_.get());
        ASSERT_NE(map, nullptr);
        wall->ShadowMap = map;
        map->LightDirection = MakeVector(0, 0, 1);
        for (bool reset : {false, true}) {
            SCOPED_TRACE(reset ? "after a device reset" : "first");
            if (reset) {
                ds_->Device->SimulateDeviceLoss();
                ds_->Present(true);
                ds_->Reset();
                sun->Apply();  // a reset forgets the lights
                sun->Enable(true);
            }
            int behind[2], beside[2];  // red at the two points, with and without the box in the map
            for (int withBox = 1; withBox >= 0; --withBox) {
                SEntity* casters[] = {wall, box};
                map->Render(casters, withBox ? 2 : 1);
                box->Visible = 0;  // the box itself out of the picture
                Draw();
                box->Visible = 1;
                const std::vector<uint32_t> px = Pixels();
                behind[withBox] = quarn::test::ChanR(px[size_t(sy * kW + sx)]);
                beside[withBox] = quarn::test::ChanR(px[size_t(ly * kW + lx)]);
            }
            EXPECT_GT(behind[0], 150) << "no caster, no shadow";
            EXPECT_LT(behind[1], behind[0] / 4) << "the wall behind the box at " << sx << "," << sy;
            EXPECT_GT(beside[1], 150) << "the wall beside the shadow";
            EXPECT_EQ(beside[1], beside[0]);
        }
        wall->ShadowMap = nullptr;
    }
    delete sun;
}

TEST_F(Maps, InscriptionTextLayerIsNotBuiltYet) {
    if (!MakeScene(true)) GTEST_SKIP() << "no GL context";
    SInscription ins;
    ASSERT_TRUE(ins.Init(ds_.get()));
    EXPECT_EQ(ins.Texture->Width, 256);
    EXPECT_EQ(ins.Texture->Height, 64);
    EXPECT_FALSE(ins.Begin(0xFF000000u));
    EXPECT_FALSE(ins.End());
    EXPECT_NE(Log().find("inscription text layer: not built yet"), std::string::npos);
    ins.Release();
}

}  // namespace
