#pragma once
// Fixture of the battle view tests: a battle scene on the star-system view
// of a small in-memory system (null or headless GL device), with the camera
// at the origin looking along +z, probe entities that count their draws,
// and bare battle ships placed by hand for the camera tests.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "astron/acosmic.h"
#include "astron/systemfixture.h"
#include "engine/scene/sframe.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/view/tview.h"

namespace viewtest {

using namespace astrontest;

// An entity that counts its draws (and those of environment passes),
// remembers the device's aspect ratio of its last draw and can draw an
// unlit square of one colour at a depth straight ahead of the origin.
class Probe : public SEntity {
public:
    void Render() override {
        ++Draws;
        if (Scene->EnvPass) ++EnvDraws;
        Aspect = DS->Aspect;
        if (OnDraw) OnDraw();
        if (QuadColour) DrawQuad();
    }
    void DrawQuad() {
        struct Vertex {
            float x, y, z;
            uint32_t colour;
        };
        const float s = Half, z = Depth;
        const Vertex v[4] = {{-s, -s, z, QuadColour}, {s, -s, z, QuadColour}, {-s, s, z, QuadColour},
                             {s, s, z, QuadColour}};
        GfxDevice* d = DS->Device;
        if (!d) return;
        DS->SetWorldTransform(IdentityMatrix());
        d->SetTexture(0, nullptr);
        d->SetRenderState(GFXRS_LIGHTING, 0);
        d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        DS->SetDepthMode(true, true);
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
        d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
        d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
        DS->SetFVF(GFXFVF_XYZ | GFXFVF_DIFFUSE);
        d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
        DS->SetDepthMode(false, false);
    }

    std::function<void()> OnDraw;
    int Draws = 0, EnvDraws = 0;
    float Aspect = 0;
    uint32_t QuadColour = 0;
    float Depth = 50000.0f, Half = 200000.0f;
};

class ViewFixture : public SystemFixture {
protected:
    // The battle on a system with the given fog (density 0: none).
    bool MakeBattle(bool gl, float fogDensity = 0, const float fogColour[4] = nullptr) {
        if (!MakeWorld(gl)) return false;
        system_->FogDensity = fogDensity;
        if (fogColour) std::copy(fogColour, fogColour + 4, system_->FogColor);
        if (!MakeView() || !StartBattle()) return false;
        view_->UpdateFog();  // as the view's first update makes the fog current
        return true;
    }
    // The battle on the system view made already.
    bool StartBattle() {
        battle_ = std::make_unique<TScene>();
        battle_->SScene::Init(nullptr, ds_.get(), true);
        battle_->aSystem = view_.get();
        battle_->FarPlane = 100000.0f;
        battle_->SceneRadius = 70000.0f;
        battle_->CamPos = MakeVector(0, 0, 0);
        battle_->View = IdentityMatrix();
        return true;
    }
    void TearDown() override {
        if (battle_) {
            // Made by the drawing on demand; released here so that the
            // scene's own clean-up finds none.
            if (battle_->RenderFrame) battle_->RenderFrame->Release();
            battle_->RenderFrame = nullptr;
            if (battle_->Fog) battle_->Fog->Release();
            battle_->Fog = nullptr;
            // The bare ships belong to no battle: they leave the list here.
            for (TShip* s : ships_) {
                battle_->UnlinkShip(s);
                delete s;
            }
            ships_.clear();
        }
        battle_.reset();
        SetBattleFogMaker(nullptr);
        SystemFixture::TearDown();
    }
    Probe* AddProbe(SScene* scene, uint32_t colour = 0) {
        auto* p = new Probe();
        p->Init(scene, nullptr, 90);
        p->QuadColour = colour;
        return p;
    }
    // Clears the back buffer and draws the battle once.
    void DrawBattle(uint32_t clear = 0xFF000000u) {
        if (ds_->Device) ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, clear, 1.0f, 0);
        battle_->Render();
    }
    // A battle ship of a cube box of half side `radius` at a position,
    // turned about y; in the scene's active list.
    TShip* ShipAt(Vector3 at, float radius, float turnY = 0) {
        auto* s = new TShip();
        s->SEntity::Init(battle_.get(), nullptr, ENT_SHIP);
        s->BoxMin = MakeVector(-radius, -radius, -radius);
        s->BoxMax = MakeVector(radius, radius, radius);
        s->SBoxedEntity::Prepare();
        s->Local = MultiplyMatrix(RotationYMatrix(turnY), TranslationMatrix(at.x, at.y, at.z));
        s->SBoxedEntity::Update(0);
        s->Radius = radius;
        battle_->LinkShip(s, false);
        ships_.push_back(s);
        return s;
    }

    std::unique_ptr<TScene> battle_;
    std::vector<TShip*> ships_;
};

inline int Channel(uint32_t p, int shift) { return int((p >> shift) & 255); }

}  // namespace viewtest
