#pragma once
// Fixture of the sensors tests: the scene fixture's demo battle on a scene
// that records the script events it raises (name, race, arguments), with
// race AIs for the two demo races, scanning constants a test sets exactly,
// and helpers that build plain corvettes and run scan passes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../scene/scenefixture.h"
#include "tactics/sensors/tsensors.h"

namespace sensortest {

class EventScene : public TScene {
public:
    struct Event {
        std::string name;
        int race;
        std::map<std::string, float> args;
    };
    std::vector<Event> events;
    void RaiseRaceEvent(Vars*, VarTree* args, const char* name, int race) override {
        Event e{name, race, {}};
        for (const char* key : {"race", "navpoint", "identlevel", "target", "scanner", "gate"}) {
            float v = 0;
            if (args && args->GetVar(key, v)) e.args[key] = v;
        }
        events.push_back(e);
    }
    // The events of the name raised to the race (any race: -2).
    std::vector<const Event*> Named(const char* name, int race = -2) const {
        std::vector<const Event*> out;
        for (const Event& e : events)
            if (e.name == name && (race == -2 || e.race == race)) out.push_back(&e);
        return out;
    }
};

class SensorsFixture : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        // Chances as the tests set them: nothing left to the demo data.
        ScanningTable& s = universe_->Scanning;
        s = ScanningTable{};
        s.Period = 1;
        s.DetectBase = 0.5f;
        s.DetectRange = 1e9f;  // distance does not matter
        s.UndetectLimit = 0.1f;
        s.UndetectDelta = 0.3f;
        s.IdentBase = 0;
        s.IdentTime = 1;
        s.ScanBase = 0;
        s.ScanRange = 0;
        s.ScanUnknown = s.ScanIdentified = s.ScanActive = s.ScanAgain = s.ScanTechScanning = 1;
    }
    void TearDown() override {
        SetProbeKeepHook(nullptr);
        SceneFixture::TearDown();
    }
    // A new battle at a new location (the ships of earlier ones stay
    // behind at theirs), with race AIs for races 0 and 1 (without, ships
    // take no unit slots: the scene has 29).
    EventScene* BuildScene(bool ai = true) {
        scene_.reset();
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Testfield");
        location_->SetParent(universe_.get(), 0);
        auto* scene = new EventScene;
        scene_.reset(scene);
        scene->DS = ds_.get();
        EXPECT_TRUE(scene->Init(nullptr, 0, {location_}));
        if (ai) {
            GiveAI(0);
            GiveAI(1);
        }
        return scene;
    }
    EventScene* Scene() { return static_cast<EventScene*>(scene_.get()); }
    // A corvette without devices of the race at x on the x axis.
    TShip* Corvette(int race, const char* name, float x = 0) {
        TShip* s = scene_->Ship_Add(ShipAt(1, race, name, Vector3(x, 0, 0)), false);
        EXPECT_NE(s, nullptr);
        if (s) {
            s->World.m[3][0] = x;
            s->World.m[3][1] = s->World.m[3][2] = 0;
        }
        return s;
    }
    // The race knows the ship already (detected in an earlier pass).
    static void AlreadyDetected(TShip* s, int race) { s->Detected[race] = s->LastDetected[race] = 1; }
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) RunScanPass(scene_.get());
    }
    ScanningTable& Scanning() { return universe_->Scanning; }
};

}  // namespace sensortest
