#pragma once
// Fixture of the battle scene tests: the demo universe on a null device
// (the ship tests' fixture), a location entity of our own under the
// universe to build battles on, a host or client session double, and a
// script host that records error boxes.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script/expr.h"
#include "script/scripthost.h"
#include "script/scriptio.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tscene.h"
#include "../ship/shipfixture.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"

namespace scenetest {

struct ErrorRecorder : ScriptHost {
    std::vector<std::string> boxes;
    bool NoBoxes() override { return false; }
    ScriptBoxAnswer ScriptErrorBox(const char* title, const char* text) override {
        boxes.push_back(std::string(title) + "|" + text);
        return ScriptBoxAnswer::Ignore;
    }
};

class SceneFixture : public shiptest::ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        universe_->EnergySystem.Period = 0.04f;
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Testfield");
        location_->SetParent(universe_.get(), 0);
        SetScriptHost(&errors_);
    }
    void TearDown() override {
        scene_.reset();
        ActMission = savedMission_;
        mission_.reset();
        SetScriptHost(nullptr);
        ShipFixture::TearDown();
    }
    // The battle on the entities (the test location when none are given).
    TScene* Build(std::vector<UEntity*> entities = {}) {
        if (entities.empty()) entities.push_back(location_);
        scene_ = std::make_unique<TScene>();
        scene_->DS = ds_.get();
        EXPECT_TRUE(scene_->Init(nullptr, 0, entities));
        return scene_.get();
    }
    UShip* ShipAt(int cls, int race, const char* name, const Vector3& p = Vector3(0, 0, 0)) {
        UShip* u = NewUShip(cls, race, name, location_);
        u->Position = p;
        return u;
    }
    // A race AI of our own for the race (the demo races have none).
    TAIRace* GiveAI(int race) {
        auto* ai = new TAIRace;
        ai->Init(scene_.get(), race, nullptr);
        scene_->AIRaces[race] = ai;
        return ai;
    }
    float Eval(const char* text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text, tree, nullptr, nullptr, 1)) << text << ": " << ExprLastError();
        if (!tree) return -12345.0f;
        const float v = tree->Evaluate(global_, true);
        tree->Destroy();
        return v;
    }
    float U(const char* name) { return global_->GetVarOrZero(name); }
    // An active mission that brought asteroids of its own (or not).
    void MissionWithAsteroids(bool asteroids) {
        mission_ = std::make_unique<UMission>(1);
        mission_->HasAsteroids = asteroids;
        ActMission = mission_.get();
    }
    std::vector<std::string> ShipNames() const {
        std::vector<std::string> names;
        for (TShip* s = scene_->Ships.First; s; s = s->Next) names.push_back(s->uShip->Name);
        return names;
    }

    // A hub with `count` gates; the first one stands in the test location
    // and leads to the hub, the others stand in the hub.
    std::vector<UQuarnGate*> Hub(int count) {
        hub_ = new UQuarn;
        hub_->Init();
        hub_->SetName("Hub");
        std::vector<UQuarnGate*> gates;
        for (int i = 0; i < count; ++i) {
            auto* g = new UQuarnGate;
            g->Init();
            char name[16];
            std::snprintf(name, sizeof name, "Gate%d", i);
            g->SetName(name);
            g->Quarn = hub_;
            hub_->Gates.push_back(g);
            g->SetParent(i == 0 ? static_cast<UEntity*>(location_) : hub_, 0);
            gates.push_back(g);
        }
        gates[0]->LeadsToQuarn = true;
        return gates;
    }

    ULocation* location_ = nullptr;
    UQuarn* hub_ = nullptr;
    std::unique_ptr<TScene> scene_;
    std::unique_ptr<UMission> mission_;
    UMission* savedMission_ = ActMission;
    ErrorRecorder errors_;
};

}  // namespace scenetest
