// A whole battle on the demo game folder: two fleets of three stationary
// ships with the targets given here fight for 60 simulated seconds with a
// fixed random seed. The summary (per ship hull damage, shield integrity,
// devices disabled and destroyed, shots fired and hit; the order of the
// "FirstShot" events and of the ships disabled) must match the golden file
// (QUARN_UPDATE_GOLDEN=1 writes it anew), and two runs must agree.
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "../scene/scenefixture.h"
#include "goldenfile.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "tactics/weapons/tcannon.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace {

// A host that keeps what its weapons report (the fire record of every shot:
// the weapon's unit at byte 2, the hit flag at byte 14); the battle runs as
// a single-player one otherwise.
class FireLog : public shiptest::RecordingNet {
public:
    bool InSession() const override { return false; }
};

// The battle scene, keeping the "FirstShot" events it raises: the target's
// name and the shooter's.
class EventScene : public TScene {
public:
    std::vector<std::string> firstShots;
    void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) override {
        if (std::strcmp(name, "FirstShot") == 0) {
            float shooter = 0;
            if (args) args->GetVar("shooter", shooter);
            std::string by = "?";
            for (TShip* s = Ships.First; s; s = s->Next)
                if (IdToFloat(s->GetID()) == shooter) by = s->uShip->Name;
            firstShots.push_back(static_cast<TShip*>(ship)->uShip->Name + " by " + by);
        }
        TScene::RaiseRaceEvent(ship, args, name, race);
    }
};

class DuelBattle : public scenetest::SceneFixture {
protected:
    void TearDown() override {
        scene_.reset();
        DestroyEffectsDatabase();
        SceneFixture::TearDown();
    }
    struct Fleet {
        const char* name;
        int cls, race;
        float x, z;
        std::initializer_list<int> devices;
    };

    // Computes an entity's world matrix and its children's, ticking turrets;
    // a ship's entity update also places its collision volume, which the
    // line of fire meets.
    static void PlaceTree(SEntity* e, float dt) {
        if (e->Type == ENT_TWEAPON || e->Type == kShotEntityType) return;
        if (auto* c = dynamic_cast<TCannon*>(e))
            c->Update(dt);
        else if (auto* ship = dynamic_cast<TShip*>(e))
            ship->SShip::Update(dt);
        else
            e->SEntity::Update(dt);
        for (SEntity* c = e->Children.First; c; c = c->NextSibling) PlaceTree(c, dt);
    }
    // One battle step of one Period: the ships' hull and energy steps, their
    // devices (weapons fire), turrets and shots. Ships do not move.
    static void Step(TScene* scene, const std::vector<TShip*>& ships, float dt) {
        scene->Time += dt;
        scene->InPeriodStep = true;
        for (TShip* s : ships) {
            if (!s->Active) continue;
            s->UpdateHull();
            s->UpdateEnergy();
        }
        for (TShip* s : ships) {
            PlaceTree(s, dt);
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                d->TDevice::Tick(dt);
                if (TWeapon* w = d->AsTWeapon()) {
                    w->SEntity::Update(dt);
                    for (SEntity* c = w->Children.First; c; c = c->NextSibling) PlaceTree(c, dt);
                    w->Update(dt);
                }
            }
        }
        std::vector<TShot*> shots;
        for (SEntity* e = scene->SScene::Entities.First; e; e = e->NextInScene)
            if (e->Type == kShotEntityType) shots.push_back(static_cast<TShot*>(e));
        for (TShot* shot : shots) shot->Tick(dt);
        scene->InPeriodStep = false;
    }

    // One battle; returns its summary.
    std::string Run() {
        Rand15Seed(1234);
        scene_.reset();
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Duel");
        location_->SetParent(universe_.get(), 0);
        // Shields stay down: the ships' shield devices are off (their
        // integrity still takes the energy damage of hits).
        const Fleet fleet[] = {
            {"Orun Lance", 1, 1, -1500, 0, {1, 10, 3, 4, 7, 8, 9}},
            {"Orun Spear", 1, 1, 0, 0, {1, 10, 3, 4, 7, 8, 9}},
            {"Orun Bastion", 2, 1, 1500, 0, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
            {"Kesh Fang", 1, 2, -1500, 3000, {1, 10, 3, 4, 7, 8, 9}},
            {"Kesh Claw", 1, 2, 0, 3000, {1, 10, 3, 4, 7, 8, 9}},
            {"Kesh Maw", 2, 2, 1500, 3000, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
        };
        for (const Fleet& f : fleet) {
            UShip* u = ShipAt(f.cls, f.race, f.name, Vector3(f.x, 0, f.z));
            for (int d : f.devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << f.name << " device " << d;
        }
        // The effects database the weapons' phases take their effects from.
        if (!::EfxBase) EXPECT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
        auto* events = new EventScene;
        scene_.reset(events);
        scene_->DS = ds_.get();
        std::vector<UEntity*> where{location_};
        EXPECT_TRUE(scene_->Init(nullptr, 0, where));
        TScene* scene = scene_.get();
        std::vector<TShip*> ships;
        for (TShip* s = scene->Ships.First; s; s = s->Next) ships.push_back(s);
        EXPECT_EQ(ships.size(), 6u);
        if (ships.size() != 6) return "";
        // Every ship is a unit; everyone sees everyone; shields are off at
        // full integrity.
        for (TShip* s : ships) {
            EXPECT_TRUE(s->MakeMainShip(nullptr));
            for (int r : {1, 2}) s->Detected[r] = s->LastDetected[r] = 1, s->Identified[r] = 1;
            if (TShield* sh = s->ShieldDevice) {
                sh->UDev->Active = false;
                sh->Integrity = sh->DevType()->v.shield.MaxIntegrity;
            }
        }
        // Targets: two Orun corvettes against one Kesh corvette, whose mates
        // answer them; the two frigates duel.
        const int targets[6] = {3, 3, 5, 1, 0, 2};
        for (size_t i = 0; i < ships.size(); ++i)
            for (TDevice* d = ships[i]->FirstDevice(); d; d = d->Next)
                if (TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr) {
                    w->SetActive(true, false);
                    w->SetTarget(ships[size_t(targets[i])], false);
                }

        FireLog net;
        SetTNetLink(&net);
        std::vector<std::string> disabled;
        std::map<uint16_t, size_t> weaponShip;
        for (size_t i = 0; i < ships.size(); ++i)
            for (TDevice* d = ships[i]->FirstDevice(); d; d = d->Next) weaponShip[UnitNumber(d)] = i;
        std::vector<int> fired(ships.size()), hit(ships.size());
        std::vector<bool> wasDisabled(ships.size());
        const float period = universe_->EnergySystem.Period;
        const int steps = int(60.0f / period + 0.5f);
        for (int step = 0; step < steps; ++step) {
            Step(scene, ships, period);
            for (const auto& r : net.appended) {
                if (r.size() < 15 || (r[0] | (r[1] << 8)) != 1270) continue;
                const auto it = weaponShip.find(uint16_t(r[2] | (r[3] << 8)));
                if (it == weaponShip.end()) continue;
                ++fired[it->second];
                hit[it->second] += r[14] != 0;
            }
            net.appended.clear();
            for (size_t i = 0; i < ships.size(); ++i)
                if (!wasDisabled[i] && ships[i]->State.Condition >= 1) {
                    wasDisabled[i] = true;
                    disabled.push_back(ships[i]->uShip->Name + " at " + std::to_string(step));
                }
        }
        SetTNetLink(nullptr);
        std::ostringstream o;
        char line[200];
        for (size_t i = 0; i < ships.size(); ++i) {
            TShip* s = ships[i];
            int off = 0, gone = 0;
            for (TDevice* d = s->FirstDevice(); d; d = d->Next) {
                off += d->Condition == 1;
                gone += d->Condition == 2;
            }
            std::snprintf(line, sizeof line,
                          "%-12s hull %8.2f shield %7.2f devices disabled %d destroyed %d shots %4d hit %4d\n",
                          s->uShip->Name.c_str(), s->HullPoints(), s->ShieldDevice ? s->ShieldDevice->Integrity : 0.0f,
                          off, gone, fired[i], hit[i]);
            o << line;
        }
        for (const std::string& e : events->firstShots) o << "FirstShot " << e << "\n";
        for (const std::string& d : disabled) o << "disabled " << d << "\n";
        return o.str();
    }
};

TEST_F(DuelBattle, SixtySecondsMatchTheGoldenSummaryAndRepeat) {
    const std::string first = Run();
    ASSERT_FALSE(first.empty());
    shiptest::ExpectMatchesGolden(first, "duel_battle.txt");
    EXPECT_EQ(Run(), first) << "a second run with the same seed";
}

}  // namespace
