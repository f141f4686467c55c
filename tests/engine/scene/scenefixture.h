#pragma once
// Fixture of the scene tests: the mesh tests' disk, log and device (null or
// headless GL), plus a scene on that device with a camera looking along +z
// from the origin, and helpers that count pixels of a colour.

#include <cmath>
#include <memory>

#include "basic/mesh/meshfixture.h"
#include "engine/scene/scene.h"
#include "engine/scene/smesh.h"

namespace scenetest {

using namespace meshtest;

class SceneFixture : public MeshFixture {
protected:
    bool MakeScene(bool gl, const GfxCaps& caps = GfxCaps()) {
        if (!MakeSpace(gl, caps)) return false;
        scene_ = std::make_unique<SScene>();
        scene_->Init(nullptr, ds_.get(), false);
        const float zn = 0.5f, zf = 1000.0f, s = 1.0f / std::tan(0.5236f);
        Matrix4 p;
        p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1, p.m[3][2] = -zn * zf / (zf - zn);
        scene_->Projection = p;
        scene_->View = IdentityMatrix();
        return true;
    }
    void TearDown() override {
        scene_.reset();
        MeshFixture::TearDown();
    }
    // Clears the target and draws the scene once.
    void Draw(uint32_t clear = 0xFF000000u) {
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL, clear, 1.0f, 0);
        scene_->Render();
    }
    // A cube mesh "name" of side `side` in one colour (untextured surface).
    DMesh* CubeMesh(const char* name, float side = 1.0f, LwoVec3 colour = {1, 1, 1}) {
        LwoWriter w;
        w.Layer(0, "box");
        LwoWriterSurface& s = w.Surface("Hull");
        s.color = colour;
        s.luminosity = 1.0f;  // lit or not, the cube shows its colour
        AddCube(w, "Hull", {}, side);
        ConvertObject(w, name);
        return GetMesh(ds_.get(), name);
    }
    // A mesh entity of the mesh at the position.
    SMesh* MeshAt(DMesh* mesh, Vector3 p, SEntity* parent = nullptr) {
        auto* m = new SMesh();
        EXPECT_TRUE(m->Init(scene_.get(), mesh, parent, ENT_MESH));
        m->Local = TranslationMatrix(p.x, p.y, p.z);
        m->Prepare();
        return m;
    }
    // A white directional light along the direction (the caller deletes it).
    DLight* Sun(float x, float y, float z) {
        DLight* l = DLight::Create(ds_.get());
        l->Light.Type = GFXLIGHT_DIRECTIONAL;
        l->Light.Direction = {x, y, z};
        l->Light.Diffuse = {1, 1, 1, 1};
        l->Apply();
        l->Enable(true);
        return l;
    }
    int CountPixels(const std::vector<uint32_t>& px, bool (*match)(uint32_t)) {
        int n = 0;
        for (uint32_t p : px) n += match(p);
        return n;
    }
    std::unique_ptr<SScene> scene_;
};

inline bool NotBlack(uint32_t p) { return (p & 0xFFFFFFu) != 0; }

}  // namespace scenetest
