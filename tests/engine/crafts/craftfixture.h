#pragma once
// Fixture of the craft, shield and space-hole tests: the scene fixture's
// disk, log and device (null or headless GL) with a scene that has a flare
// set, the textures these entities load, and meshes written by the test
// with the markers it needs.

#include <cstring>
#include <string>
#include <vector>

#include "engine/effects/effectdef.h"
#include "engine/effects/dflares.h"
#include "engine/scene/scenefixture.h"

namespace crafttest {

using namespace scenetest;

class CraftFixture : public SceneFixture {
protected:
    // A scene with a flare set on a null (gl false) or GL device, and the
    // textures of shields, bubbles and wormhole plates.
    bool MakeFxScene(bool gl) {
        if (!MakeScene(gl)) return false;
        scene_ = std::make_unique<SScene>();
        scene_->Init(nullptr, ds_.get(), true);
        const float zn = 0.5f, zf = 100000.0f, s = 1.0f / std::tan(0.5236f);
        Matrix4 p;
        p.m[0][0] = s, p.m[1][1] = s, p.m[2][2] = zf / (zf - zn), p.m[2][3] = 1, p.m[3][2] = -zn * zf / (zf - zn);
        scene_->Projection = p;
        scene_->View = IdentityMatrix();
        for (const char* t : {"fx/ionize_A", "fx/shgrid_A", "fx/fortshield", "starfields/mist"})
            PutTex(t, SolidTex(0xFFFFFFFFu));
        return true;
    }
    // A mesh "name" of one part with the markers given (name, points); the
    // marker points are (1, 2, 3) until the test moves them.
    DMesh* MarkerMesh(const char* name, const std::vector<std::pair<std::string, uint32_t>>& markers) {
        MshWriter w;
        for (const auto& m : markers) w.parts[0].markers.push_back(WMarker{m.first, m.second});
        PutMesh(name, w.Bytes());
        return GetMesh(ds_.get(), name);
    }
    static EffectDef Blank() {
        EffectDef d;
        std::memset(static_cast<void*>(&d), 0, sizeof d);
        d.ApplyDefaults();
        return d;
    }
    // Updates every entity of the scene once with dt (the scene's own walk).
    void Step(float dt, int times = 1) {
        for (int i = 0; i < times; ++i) scene_->Update(dt);
    }
};

}  // namespace crafttest
