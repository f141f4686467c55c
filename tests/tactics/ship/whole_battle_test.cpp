// A whole battle on the demo game folder with a fixed random seed: two
// fleets of three close on each other (closing orders of range class 2),
// fire and fight until one side is gone or ten minutes have passed, while a
// hauler docks at an outpost of its own race and launches again, over and
// over, until the outpost goes: a station with no device can neither move
// nor fight nor launch, so the host's check of such ships blows it up ten
// seconds in; a carrier behind the first fleet sends its fighters against
// the enemy and calls them home after a minute; far away a ship of the
// second race is wrecked and its crew's boats fly to a tender of that race.
// With this seed the fight goes to its end: the second fleet wrecks the
// first fleet's three ships, the last a little under two minutes in. The
// summary (per
// ship: condition, hull damage, position, shots fired and hit; the events
// in order with their step; the step of each explosion; the fighters out
// as their number changes; the boats launched and arrived) must match the
// golden file (QUARN_UPDATE_GOLDEN=1 writes it anew), and two runs must
// agree.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <functional>
#include <sstream>

#include "../scene/scenefixture.h"
#include "goldenfile.h"
#include "engine/effects/defxbase.h"
#include "platform/random.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/unpc.h"

namespace {

// A host that keeps the fire records of the shots (weapon unit at byte 2,
// hit flag at byte 14); otherwise a single-player battle. Being the host,
// it runs the periodic check that destroys disabled ships.
class FireLog : public shiptest::RecordingNet {
public:
    bool InSession() const override { return false; }
};

// The battle scene, telling the harness every event it raises on a ship
// while the ship still exists.
class WatchedScene : public TScene {
public:
    std::function<void(TShip*, const char*)> onEvent;
    void RaiseRaceEvent(Vars* ship, VarTree* args, const char* name, int race) override {
        if (onEvent && ship && ship->AsTShip()) onEvent(ship->AsTShip(), name);
        TScene::RaiseRaceEvent(ship, args, name, race);
    }
};

class WholeBattle : public scenetest::SceneFixture {
protected:
    void TearDown() override {
        scene_.reset();
        DestroyEffectsDatabase();
        SceneFixture::TearDown();
    }

    struct Entry {
        const char* name;
        int cls, race;
        float x, z;
        std::initializer_list<int> devices;
        bool fights = true;  // one of the two fleets
    };
    // What the summary says of a ship, kept up to date while it lives.
    struct Record {
        std::string name;
        int side = 0;  // 1, 2; 0 for the docking pair
        TShip* ship = nullptr;  // null once it has left the battle
        std::string last;       // its summary line when it left
        int fired = 0, hit = 0;
    };

    std::string Line(const Record& r, TShip* s) const {
        char line[200];
        std::snprintf(line, sizeof line, "%-14s condition %d damage %.3f at (%.0f %.0f %.0f) shots %d hit %d",
                      r.name.c_str(), s->State.Condition, s->State.Damage, std::round(s->uShip->Position.x),
                      std::round(s->uShip->Position.y), std::round(s->uShip->Position.z), r.fired, r.hit);
        return line;
    }

    std::string Run() {
        Rand15Seed(2028);
        // The harness gives every order and everyone sees everyone: the race
        // AIs and the scan pass stay out of it.
        universe_->AISystem.Inactive = true;
        universe_->Scanning.NoScan = true;
        scene_.reset();
        location_ = new ULocation;
        location_->Init();
        location_->SetName("Battle");
        location_->SetParent(universe_.get(), 0);
        const Entry entries[] = {
            {"Orun Lance", 1, 1, -1500, 0, {1, 10, 3, 4, 7, 8, 9}},
            {"Orun Spear", 1, 1, 0, 0, {1, 10, 3, 4, 7, 8, 9}},
            {"Orun Bastion", 2, 1, 1500, 0, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
            {"Kesh Fang", 1, 2, -1500, 8000, {1, 10, 3, 4, 7, 8, 9}},
            {"Kesh Claw", 1, 2, 0, 8000, {1, 10, 3, 4, 7, 8, 9}},
            {"Kesh Maw", 2, 2, 1500, 8000, {1, 1, 11, 3, 4, 5, 7, 8, 9}},
            {"Orun Depot", 4, 1, -12000, -6000, {}},
            {"Orun Hauler", 3, 1, -9000, -6000, {3, 4, 8, 9}},
            // The carrier (a fighter bay of four), the wreck and its tender.
            {"Orun Carrier", 2, 1, 0, -3000, {20, 3, 4, 7, 8, 9}, false},
            {"Kesh Wreck", 2, 2, 9000, 14000, {4, 8, 9}, false},
            {"Kesh Tender", 1, 2, 9000, 17000, {4, 8, 9}, false},
        };
        for (const Entry& e : entries) {
            UShip* u = ShipAt(e.cls, e.race, e.name, Vector3(e.x, 0, e.z));
            for (int d : e.devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << e.name << " device " << d;
        }
        if (!::EfxBase) EXPECT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
        auto* scene = new WatchedScene;
        scene_.reset(scene);
        scene->DS = ds_.get();
        std::vector<UEntity*> where{location_};
        EXPECT_TRUE(scene->Init(nullptr, 0, where));

        std::vector<Record> recs;
        for (TShip* s = scene->Ships.First; s; s = s->Next) {
            Record r;
            r.name = s->uShip->Name;
            r.ship = s;
            for (const Entry& e : entries)
                if (r.name == e.name) r.side = e.cls >= 3 || !e.fights ? 0 : e.race;
            recs.push_back(r);
        }
        EXPECT_EQ(recs.size(), 11u);
        if (recs.size() != 11) return "";
        auto find = [&](const char* name) -> Record& {
            for (Record& r : recs)
                if (r.name == name) return r;
            return recs.front();
        };

        int step = 0;
        std::vector<std::string> events;
        scene->onEvent = [&](TShip* s, const char* name) {
            static const char* const kKept[] = {"Exploding", "Exploded", "Collapsed", "ShieldDown", "Arriving",
                                                "Docked", "Launching", "Launched", "Deleted"};
            bool kept = false;
            for (const char* k : kKept) kept = kept || std::strcmp(k, name) == 0;
            for (Record& r : recs) {
                if (r.ship != s) continue;
                if (kept) events.push_back(std::to_string(step) + " " + name + " " + r.name);
                // A ship leaves: its summary is taken while it still exists.
                if (!std::strcmp(name, "Exploded") || !std::strcmp(name, "Collapsed") || !std::strcmp(name, "Deleted")) {
                    r.last = Line(r, s);
                    r.ship = nullptr;
                }
            }
        };

        // Everyone sees everyone; shields up on components 1 and 2.
        for (Record& r : recs) {
            TShip* s = r.ship;
            for (int race : {1, 2}) s->Detected[race] = s->LastDetected[race] = 1, s->Identified[race] = 1;
            if (TShield* sh = s->ShieldDevice) {
                sh->SetActive(true, false);
                sh->UDev->ActShieldComps[1] = sh->UDev->ActShieldComps[2] = 1;
            }
        }
        std::map<uint16_t, Record*> weaponOf;
        for (Record& r : recs)
            for (TDevice* d = r.ship->FirstDevice(); d; d = d->Next) weaponOf[UnitNumber(d)] = &r;

        // Each fighting ship closes on the first enemy still in the battle
        // and fires all its weapons at it.
        std::map<const Record*, TShip*> aim;
        auto retarget = [&]() {
            for (Record& r : recs) {
                if (!r.ship || r.side == 0 || r.ship->State.Condition >= 1) continue;
                TShip* target = nullptr;
                for (Record& o : recs)
                    if (o.ship && o.side != 0 && o.side != r.side && o.ship->State.Condition < 2) {
                        target = o.ship;
                        break;
                    }
                if (!target || aim[&r] == target) continue;
                aim[&r] = target;
                r.ship->CloseShip(target, 2, false);
                for (TDevice* d = r.ship->FirstDevice(); d; d = d->Next)
                    if (TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr) {
                        w->SetActive(true, false);
                        w->SetTarget(target, false);
                    }
            }
        };
        auto sideLeft = [&](int side) {
            for (const Record& r : recs)
                if (r.side == side && r.ship) return true;
            return false;
        };

        FireLog net;
        SetTNetLink(&net);
        Record& hauler = find("Orun Hauler");
        Record& depot = find("Orun Depot");
        int docked = 0, undocked = 0, lastDocking = 0;
        hauler.ship->ActivateBestEngine();
        hauler.ship->RequestDock(depot.ship);
        // The wreck's captain and the fighter bay.
        TShip* wreck = find("Kesh Wreck").ship;
        TShip* carrier = find("Orun Carrier").ship;
        auto* captain = new UNPC;
        EXPECT_TRUE(captain->Init());
        EXPECT_TRUE(captain->SetParent(wreck->uShip, -1));
        captain->XP = 90;
        TWeapon* bay = nullptr;
        for (TDevice* d = carrier->FirstDevice(); d && !bay; d = d->Next)
            if (TWeapon* w = d->AsTWeapon(); w && w->IsSquadron()) bay = w;
        EXPECT_NE(bay, nullptr);
        if (!bay) return "";
        int fightersOut = 0, fighterShots = 0, fighterHits = 0;
        std::map<uint16_t, bool> fighterGuns;
        const float period = universe_->EnergySystem.Period;
        const int maxSteps = int(600.0f / period);
        for (step = 0; step < maxSteps && sideLeft(1) && sideLeft(2); ++step) {
            retarget();
            // The fighters go for the first enemy at once and are called
            // home after a minute; the wreck is lost after five seconds.
            if (step == 0) bay->SetMode(Squad_Attack, find("Kesh Maw").ship, false);
            if (step == int(60.0f / period)) bay->SetMode(Squad_Home, nullptr, false);
            if (step == int(5.0f / period) && wreck) wreck->SetHullDamage(0.95f * wreck->HPmax());
            // The docking cycle: 5 s docked, 5 s out, again.
            if (hauler.ship && depot.ship) {
                TShip* h = hauler.ship;
                if (h->State.Docking == 4 && ++docked == int(5.0f / period)) {
                    h->LaunchFrom(nullptr);
                    docked = 0;
                } else if (h->State.Docking == 0 && ++undocked == int(5.0f / period)) {
                    h->RequestDock(depot.ship);
                    undocked = 0;
                }
            }
            scene->Process(period);
            // The docking cycle as the hauler's docking states follow each other.
            if (hauler.ship && hauler.ship->State.Docking != lastDocking) {
                lastDocking = hauler.ship->State.Docking;
                events.push_back(std::to_string(step) + " docking " + std::to_string(lastDocking) + " " + hauler.name);
            }
            int out = 0;
            for (TShot* s = bay->Shots.First; s; s = s->NextShot) {
                out += s->Body && s->Body->Active;
                for (TDevice* d = s->Body ? s->Body->FirstDevice() : nullptr; d; d = d->Next)
                    if (d->Category == 1) fighterGuns[UnitNumber(d)] = true;
            }
            if (out != fightersOut) {
                fightersOut = out;
                events.push_back(std::to_string(step) + " fighters out " + std::to_string(out));
            }
            for (const auto& rec : net.appended) {
                if (rec.size() < 15 || (rec[0] | (rec[1] << 8)) != kFireRecord) continue;
                const uint16_t unit = uint16_t(rec[2] | (rec[3] << 8));
                if (fighterGuns.count(unit)) {
                    ++fighterShots;
                    fighterHits += rec[14] != 0;
                }
                const auto it = weaponOf.find(unit);
                if (it == weaponOf.end()) continue;
                ++it->second->fired;
                it->second->hit += rec[14] != 0;
            }
            net.appended.clear();
        }
        SetTNetLink(nullptr);

        std::ostringstream o;
        o << "steps " << step << "\n";
        for (const Record& r : recs) o << (r.ship ? Line(r, r.ship) : r.last + " (gone)") << "\n";
        for (const std::string& e : events) o << e << "\n";
        o << "hangar " << bay->Ammo() << " of " << bay->GetCount() << ", fighter shots " << fighterShots << " hit "
          << fighterHits << "\n";
        for (const TLostShip* l = scene->LostShips.First; l; l = l->Next)
            o << "lost " << l->Name << " boats " << l->BoatsLaunched << " arrived " << l->BoatsArrived << "\n";
        o << "wreck captain xp " << captain->XP << "\n";
        return o.str();
    }
};

TEST_F(WholeBattle, TwoFleetsFightToTheEndBesideDockingFightersAndBoatsAsTheGoldenSummarySays) {
    const std::string first = Run();
    ASSERT_FALSE(first.empty());
    shiptest::ExpectMatchesGolden(first, "whole_battle.txt");
    EXPECT_EQ(Run(), first) << "a second run with the same seed";
}

}  // namespace
