#pragma once
// A small star system built in memory for the body and view tests: bodies
// are placed by hand (no orbits), with the textures and meshes each test
// puts on the test disk.

#include <memory>

#include "astron/asystem.h"
#include "astronfixture.h"
#include "universe/ugenerator.h"
#include "universe/usystem.h"

namespace astrontest {

class SystemFixture : public AstronFixture {
protected:
    bool MakeWorld(bool gl) {
        if (!MakeSky(gl)) return false;
        PutTex("fx/specular", SolidTex(0xFFFFFFFFu));
        system_ = new USystem();
        system_->Init();
        system_->Name = "Sol";
        std::snprintf(system_->FileName, sizeof system_->FileName, "systems\\sol");
        return true;
    }
    void TearDown() override {
        view_.reset();
        SetSystemView(nullptr);
        delete system_;
        system_ = nullptr;
        AstronFixture::TearDown();
    }
    template <class T = UCelestial>
    T* Add(UEntity* parent, const char* name, int type, float radiusKm, Vector3 at) {
        auto* c = new T();
        c->Init();
        c->Name = name;
        if constexpr (std::is_same_v<T, UCelestial>) {
            c->Type = type;
            c->Rotation = IdentityMatrix();
            if (type == kSun) c->Size = 1;
        }
        c->Radius = radiusKm;
        c->MotionMode = 0;
        c->SetParent(parent, 0);
        const Vector3 base = parent->IsKindOf(kULocation) ? static_cast<ULocation*>(parent)->WorldPosition : Vector3{};
        c->SetPosition(at.x - base.x, at.y - base.y, at.z - base.z);
        return c;
    }
    bool MakeView() {
        view_ = std::make_unique<ASystem>();
        return view_->Init(nullptr, ds_.get(), system_);
    }
    // Draws the view once and sums red, green and blue over the 5 x 5
    // pixels at the centre of the picture.
    int CentreBrightness() {
        Draw();
        view_->Render();
        const auto px = Pixels();
        int sum = 0;
        for (int y = kH / 2 - 2; y <= kH / 2 + 2; ++y)
            for (int x = kW / 2 - 2; x <= kW / 2 + 2; ++x) {
                const uint32_t p = px[size_t(y * kW + x)];
                sum += int((p >> 16) & 255) + int((p >> 8) & 255) + int(p & 255);
            }
        return sum;
    }
    ACelestial* Body(ULocation* l) { return static_cast<ACelestial*>(ASystem::MarkerOf(l)); }

    USystem* system_ = nullptr;
    std::unique_ptr<ASystem> view_;
};

}  // namespace astrontest
