#pragma once
// Fixture of the craft tests: a battle scene on the demo game folder with
// two hostile races (1 and 2) that see each other, ships placed where a
// test wants them, and steps of the scene's process. Random numbers are
// seeded for each test.

#include <functional>
#include <string>
#include <vector>

#include "../scene/scenefixture.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "tactics/craft/tcraft.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"

namespace crafttest {

// Demo device types and classes the craft tests use.
constexpr int kFighterBay = 20, kAssaultBay = 21, kProbeBay = 22;
constexpr int kCorvette = 1, kFrigate = 2, kHauler = 3;
constexpr int kOwn = 1, kEnemy = 2;

// The scene, keeping the events it raises (name, raising ship or null).
class EventScene : public TScene {
public:
    struct Event {
        std::string name;
        Vars* by;
        float target;  // the "target" argument, 0 without
    };
    std::vector<Event> events;
    void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) override {
        float target = 0;
        if (args) args->GetVar("target", target);
        events.push_back({name, ship, target});
        TScene::RaiseRaceEvent(ship, args, name, race);
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const Event& e : events) n += e.name == name;
        return n;
    }
};

class CraftFixture : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        Rand15Seed(4242);
        WeaponSwitches() = TWeaponSwitches{};
        CraftSwitches() = TCraftSwitches{};
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        // New craft are unseen by the enemy, so their attacks are surprise
        // attacks; here those deal the usual damage.
        universe_->Scanning.SurpriseDamage = 1.0f;
        // Shots need their effects: the demo's effects table.
        if (!::EfxBase) EXPECT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    }
    void TearDown() override {
        SetTNetLink(nullptr);
        scene_.reset();
        DestroyEffectsDatabase();
        WeaponSwitches() = TWeaponSwitches{};
        CraftSwitches() = TCraftSwitches{};
        SceneFixture::TearDown();
    }
    // The campaign ships first (AddShip), then the scene on them.
    UShip* AddShip(int cls, int race, const char* name, const Vector3& at, std::initializer_list<int> devices) {
        UShip* u = ShipAt(cls, race, name, at);
        for (int d : devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << name << " device " << d;
        return u;
    }
    EventScene* Start() {
        scene_ = std::make_unique<EventScene>();
        scene_->DS = ds_.get();
        std::vector<UEntity*> where{location_};
        EXPECT_TRUE(scene_->Init(nullptr, 0, where));
        // Everyone sees everyone.
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            for (int race : {kOwn, kEnemy}) {
                s->Detected[race] = s->LastDetected[race] = 1;
                s->Identified[race] = 1;
            }
        return Scene();
    }
    EventScene* Scene() { return static_cast<EventScene*>(scene_.get()); }
    TShip* Named(const char* name) {
        for (TShip* s = scene_->Ships.First; s; s = s->Next)
            if (s->uShip && s->uShip->Name == name) return s;
        return nullptr;
    }
    static TWeapon* Launcher(TShip* s, int type) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon(); w && w->UDev && w->UDev->Type && w->UDev->Type->ID == type) return w;
        return nullptr;
    }
    // Battle steps of one energy Period each.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scene_->Process(universe_->EnergySystem.Period);
    }
    // Steps until the condition holds; false after `seconds` of battle time.
    bool StepUntil(const std::function<bool()>& done, float seconds) {
        const int limit = int(seconds / universe_->EnergySystem.Period);
        for (int i = 0; i < limit && !done(); ++i) scene_->Process(universe_->EnergySystem.Period);
        return done();
    }
    int CraftInScene() const {
        int n = 0;
        for (TShip* s = scene_->Ships.First; s; s = s->Next) n += s->CarrierShot != nullptr;
        return n;
    }
    static std::vector<TShip*> Bodies(TWeapon* w) {
        std::vector<TShip*> out;
        for (TShot* s = w->Shots.First; s; s = s->NextShot)
            if (s->Body) out.push_back(s->Body);
        return out;
    }
};

}  // namespace crafttest
