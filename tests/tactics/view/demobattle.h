#pragma once
// Fixture of the battle drawing tests: the demo game folder and universe on
// a headless GL device driven by a small application (so the application's
// post-effect frames and post render are the game's), the star-system view
// of a demo system, and the battle scene built by TScene::Init on one of
// its locations, as the world view builds it. Pictures are 64 x 64 and
// read back from the application's frame; the camera is placed by the
// scene's custom view.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vdisk.h"
#include "basic/render/dspace.h"
#include "engine/effects/defxbase.h"
#include "engine/scene/senvmap.h"
#include "platform/random.h"
#include "script/catalogue.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "support/gl/glcontext.h"
#include "support/gl/readback.h"
#include "support/gl/testapp.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tempdir.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace battledraw {

// The game's part of the application: the battle stepped, drawn and its
// post render run, as the world view does.
class BattleApp : public DApplication {
public:
    void Tick(float dt) override {
        if (scene) scene->Process(dt);
    }
    void Render() override {
        if (scene) scene->Render();
    }
    void PostRender() override {
        if (scene && postRender) scene->PostRender();
    }
    TScene* scene = nullptr;
    // Off: the post render leaves the captured picture as it is.
    bool postRender = true;
};

class DemoBattle : public ::testing::Test {
protected:
    static constexpr int kW = 64, kH = 64;

    // A fixture on the null device with these capabilities instead of GL
    // (nothing is drawn; the battle's drawing runs all the same).
    virtual const GfxCaps* NullDeviceCaps() const { return nullptr; }

    void SetUp() override {
        const GfxCaps* nullCaps = NullDeviceCaps();
        if (!nullCaps) {
            ctx_ = std::make_unique<quarn::test::GlContext>(kW, kH);
            if (!ctx_->Ok()) GTEST_SKIP() << "no GL context: " << ctx_->Error();
        }
        LogSetPath((dir_.Path() / "test.log").string().c_str());
        LogEnable(true);
        // The battle's sequence from its start, whatever ran before in this
        // process: a battle at the sun burns its ships in the first step,
        // and which device the heat wrecks is drawn from it.
        Rand15Seed(1);
        RegisterCatalogue();
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        disk_ = std::make_unique<CVDisk>();
        disk_->Init();
        disk_->SetFolder(QUARN_GAME_DIR);
        VDisk = disk_.get();
        CVDisk::ForgetListings();
        if (nullCaps) {
            DSpaceHost host;
            host.Null = true;
            host.NullCaps = *nullCaps;
            DS = new DSpace();
            ASSERT_TRUE(DS->Init(host, 0, kW, kH, DM_WINDOW, false, DSpaceSettings{}));
        } else {
            app_ = new BattleApp();
            ASSERT_TRUE(quarn::test::StartTestApp(app_, *ctx_, kW, kH));
        }
        std::snprintf(DS->TexturePath, sizeof DS->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");
        std::snprintf(DS->MeshPath, sizeof DS->MeshPath, "meshes\\");
        // Each test makes the maps it asks for.
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load());
        ASSERT_NE(CreateEffectsDatabase(DS, nullptr), nullptr);
        if (app_) {
            ASSERT_EQ(DS->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &readback_), 0);
        }
    }
    void TearDown() override {
        EndBattle();
        if (readback_) readback_->Release();
        readback_ = nullptr;
        DestroyEffectsDatabase();
        SEnvMap::Shutdown();
        SShadowMap::Shutdown();
        universe_.reset();
        DeleteRetiredRuleSets();
        VDisk = nullptr;  // the fixture's, not the application's to delete
        if (app_) {
            DApplication* a = app_;
            quarn::test::StopTestApp(a);
            app_ = nullptr;
        } else if (DS) {
            delete DS;
            DS = nullptr;
        }
        disk_.reset();
        CVDisk::ForgetListings();
        delete global_;
        global_ = nullptr;
        ClearPoolStacks();
        ClearConstants();
        LogSetPath("");
    }

    // The battle at a location of a demo system, built as the world view
    // builds it: the location and its fleets and stations, the location's
    // place in the system as the battle's offset, one zero step.
    TScene* Battle(const char* systemName, const char* locationName) {
        EndBattle();
        auto* system = dynamic_cast<USystem*>(universe_->FindByName(systemName));
        EXPECT_NE(system, nullptr) << systemName;
        if (!system) return nullptr;
        place_ = dynamic_cast<ULocation*>(system->FindByName(locationName));
        EXPECT_NE(place_, nullptr) << locationName;
        if (!place_) return nullptr;
        view_ = std::make_unique<ASystem>();
        EXPECT_TRUE(view_->Init(::EfxBase, DS, system));
        std::vector<UEntity*> objects{place_};
        for (UEntity* c = place_->children ? place_->children->first : nullptr; c; c = c->next)
            if (c->typeId == kUFleet || c->typeId == kUStation) objects.push_back(c);
        scene_ = std::make_unique<TScene>();
        scene_->DS = DS;
        EXPECT_TRUE(scene_->Init(view_.get(), 0, objects));
        scene_->LocationOffset = place_->WorldPosition;
        scene_->Process(0);
        if (app_) app_->scene = scene_.get();
        return scene_.get();
    }
    void EndBattle() {
        if (app_) app_->scene = nullptr;
        scene_.reset();
        view_.reset();
    }
    TShip* Ship(const char* name) {
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (s->uShip && s->uShip->Name == name) return s;
        ADD_FAILURE() << "no ship " << name;
        return nullptr;
    }
    // A ship of another race made known to the player's race, so that it
    // is drawn in full (and not faded out as one the player does not see).
    static void Known(TShip* s) {
        s->MakeFullyKnown();
        s->DetectedFade = 0;
        s->UpdateVisibility(0);
    }
    // The battle as one fought where no sun stands above the location (as
    // in a hub): the location has no star.
    void NoStar() {
        scene_->Star = TLocationStar{};
        EXPECT_EQ(scene_->LocationStar(), nullptr);
    }
    // The battle's light falls along the direction: the battle's place in
    // the system is put on the far side of the system's sun from it.
    void LightAlong(const Vector3& direction) {
        const ASun* sun = view_->FirstSun;
        ASSERT_NE(sun, nullptr);
        scene_->LocationOffset = VectorAdd(sun->WorldPos, VectorScale(NormalizedVector(direction), 2.5f));
    }
    // The camera at `eye` looking at `at` (vertical field of view 70
    // degrees).
    void Look(const Vector3& eye, const Vector3& at) {
        scene_->CustomView = true;
        scene_->CustomCamPos = eye;
        scene_->CustomCamMatrix = LookAtMatrix(eye, at, MakeVector(0, 1, 0), 0);
        scene_->CustomFov = 1.2217305f;
    }
    // One frame of the application (scene, post-effect frames, post
    // render); the picture it shows.
    std::vector<uint32_t> Frame() {
        if (!app_) {
            scene_->Render();
            return {};
        }
        app_->RenderFrame();
        return quarn::test::ReadBackBuffer(*DS, readback_, kW, kH);
    }
    // With QUARN_TEST_PICTURES set to a folder, the picture is written
    // there as "<name>.ppm" (to look at while a test is written).
    static void Keep(const std::vector<uint32_t>& px, const std::string& name) {
        const char* folder = std::getenv("QUARN_TEST_PICTURES");
        if (!folder || px.size() != size_t(kW * kH)) return;
        FILE* f = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6\n%d %d\n255\n", kW, kH);
        for (uint32_t p : px) {
            const unsigned char rgb[3] = {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)};
            std::fwrite(rgb, 1, 3, f);
        }
        std::fclose(f);
    }
    // Red, green and blue summed over the rectangle [x0, x1) x [y0, y1).
    static int Sum(const std::vector<uint32_t>& px, int x0, int y0, int x1, int y1) {
        int s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = px[size_t(y * kW + x)];
                s += int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            }
        return s;
    }
    // Channel differences of the two pictures summed over the rectangle.
    static int Difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int x0, int y0, int x1,
                          int y1) {
        int s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint32_t p = a[size_t(y * kW + x)], q = b[size_t(y * kW + x)];
                for (int sh : {0, 8, 16}) s += std::abs(int((p >> sh) & 255) - int((q >> sh) & 255));
            }
        return s;
    }

    quarn::test::TempDir dir_;
    std::unique_ptr<quarn::test::GlContext> ctx_;
    BattleApp* app_ = nullptr;
    std::unique_ptr<CVDisk> disk_;
    VarTree* global_ = nullptr;
    std::unique_ptr<UUniverse> universe_;
    std::unique_ptr<ASystem> view_;
    std::unique_ptr<TScene> scene_;
    ULocation* place_ = nullptr;
    GfxSurface* readback_ = nullptr;
};

}  // namespace battledraw
