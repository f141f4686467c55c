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
