#pragma once
// Fixture of the AI tests: a seeded battle of two hostile demo races with
// three ships each, built on the scene tests' fixture (demo universe, test
// location, error recorder). Both races have race AIs (the demo's RACEAI
// records), so every ship has a unit in both. The ships, per race:
//   [0] corvette (class 1): pulse laser, shield, ion drive, three reactors
//   [1] frigate  (class 2): pulse laser, swarm launcher, shield, ion drive,
//                           repair bay, three reactors
//   [2] corvette (class 1): ion beam (a beam: no ammunition), shield, drive
// Race 1 stands on the z axis at z = 0, 600, 1200; race 2 on the line
// x = kEnemyX (band 2 from race 1 with the demo's range classes).
// Nothing is detected across races until a test says so (Detect).
// Random numbers: the project's generator, seeded with QUARN_RANDOM_SEED
// when set, else kSeed, before the battle is built.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/random.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/scenefixture.h"

namespace aitest {

// The battle scene that also records every race event it delivers.
class RecordingScene : public TScene {
public:
    struct Event {
        std::string name;
        int race;
        Vars* ship;
    };
    std::vector<Event> events;
    void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) override {
        events.push_back({name, race, ship});
        TScene::RaiseRaceEvent(ship, args, name, race);
    }
    // How often the event was raised for the ship.
    int Count(const char* name, const Vars* ship) const {
        int n = 0;
        for (const Event& e : events) n += e.name == name && e.ship == ship;
        return n;
    }
};

class AIFixture : public scenetest::SceneFixture {
protected:
    static constexpr int kOwn = 1, kEnemy = 2;
    static constexpr uint32_t kSeed = 7;
    static constexpr float kEnemyX = 3000;

    void SetUp() override {
        SceneFixture::SetUp();
        if (HasFatalFailure()) return;
        const char* seed = std::getenv("QUARN_RANDOM_SEED");
        Rand15Seed(seed && *seed ? uint32_t(std::strtoul(seed, nullptr, 10)) : kSeed);
        universe_->Relations[kOwn][kEnemy] = universe_->Relations[kEnemy][kOwn] = 2;
        universe_->PlayersRace = 0;
    }
    // Builds the battle: three ships a race (the Build* hooks may change
    // the campaign ships first), both race AIs and the distance tables.
    TScene* BuildBattle() {
        const std::vector<std::vector<int>> devices = {
            {1, 3, 4, 7, 8, 9}, {1, 2, 3, 4, 5, 7, 8, 9}, {10, 3, 4}};
        const char* names[2][3] = {{"Own0", "Own1", "Own2"}, {"Enemy0", "Enemy1", "Enemy2"}};
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i) {
                const Vector3 p{side ? kEnemyX : 0.0f, 0, 600.0f * float(i)};
                UShip* u = ShipAt(i == 1 ? 2 : 1, side ? kEnemy : kOwn, names[side][i], p);
                for (int d : devices[size_t(i)]) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << "device type " << d;
                uships_[side][i] = u;
            }
        auto rec = std::make_unique<RecordingScene>();
        recorder_ = rec.get();
        scene_ = std::move(rec);
        scene_->DS = ds_.get();
        EXPECT_TRUE(scene_->Init(nullptr, 0, {location_}));
        TScene* s = scene_.get();
        for (int side = 0; side < 2; ++side)
            for (int i = 0; i < 3; ++i) {
                TShip* t = s->Ship_Find(uships_[side][i], false);
                EXPECT_NE(t, nullptr);
                ships_[side][i] = t;
                if (t) t->Radius = 50.0f * float(i + 1);
            }
        EXPECT_TRUE(s->AddAIRace(kOwn));
        EXPECT_TRUE(s->AddAIRace(kEnemy));
        s->UpdateUnitDistances();
        return s;
    }
    TShip* Own(int i) const { return ships_[0][i]; }
    TShip* Enemy(int i) const { return ships_[1][i]; }
    TAIRace* AI(int race) const { return scene_ ? scene_->AIRaces[race] : nullptr; }
    // The race's unit for a ship, or null.
    TAIUnit* UnitOf(int race, const TShip* ship) const {
        TAIRace* ai = AI(race);
        if (!ai || !ship || ship->UnitSlot <= 0 || ship->UnitSlot >= kAIUnits) return nullptr;
        return ai->Units[ship->UnitSlot];
    }
    TAIDecMaker* DecMakerOf(const TShip* ship) const {
        TAIUnit* u = UnitOf(ship->GetRaceIndex(), ship);
        return u ? u->DecMaker : nullptr;
    }
    // The race detects (and, with a level above 0, identifies) the ship.
    static void Detect(TShip* ship, int race, int identified = 1) {
        ship->Detected[race] = 1;
        ship->Identified[race] = int8_t(identified);
    }
    // Every ship detected and identified by the other race.
    void DetectAll() {
        for (int i = 0; i < 3; ++i) {
            Detect(Own(i), kEnemy);
            Detect(Enemy(i), kOwn);
        }
    }
    // Moves a ship (campaign and battle position) and refreshes the tables.
    void MoveShip(TShip* ship, const Vector3& p) {
        ship->uShip->Position = p;
        ship->Local.m[3][0] = p.x, ship->Local.m[3][1] = p.y, ship->Local.m[3][2] = p.z;
        ship->World = ship->Local;
        ship->WorldPos = p;
        if (scene_) scene_->UpdateUnitDistances();
    }
    // Condition cycles of every race AI, in race order, as the scene runs
    // them at a CO expiry.
    void Cycle(int n = 1) {
        for (int k = 0; k < n; ++k) {
            scene_->UpdateUnitDistances();
            for (TAIRace* r : scene_->AIRaces)
                if (r) r->Process();
        }
    }
    // How often the scene raised the event for the ship.
    int Raised(const char* name, const TShip* ship) const { return recorder_ ? recorder_->Count(name, ship) : 0; }

    RecordingScene* recorder_ = nullptr;
    UShip* uships_[2][3] = {};
    TShip* ships_[2][3] = {};
};

}  // namespace aitest
