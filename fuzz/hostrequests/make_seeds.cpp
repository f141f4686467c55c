// Writes the seeds of fuzz_hostrequests into the folder its argument names:
// the requests a client's own writers send for the players' battle
// (fuzzsupport::PlayerBattle), one seed a request kind and one with all of
// them, each sent by Ann with two steps after (see hostrequests_fuzz.cpp).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "playerbattle.h"
#include "tactics/orders/tcommand.h"
#include "tactics/weapons/tweapon.h"

namespace {

// Takes the first weapon in the ship's device list, or null if no device is one; main gives up on
// null.
TWeapon* WeaponOf(TShip* s) {
    for (TDevice* d = s->FirstDevice(); d; d = d->Next)
        if (TWeapon* w = d->AsTWeapon()) return w;
    return nullptr;
}

}  // namespace

// Returns 2 on a wrong argument count and 1 on any later failure; seeds written before a failure
// stay in the folder. The folder must already exist, since fopen creates files but no folders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    LogEnable(false);
    fuzzsupport::PlayerBattle world;
    if (!world.StartWithOrders(QUARN_GAME_DIR)) return 1;
    auto scene = world.NewScene();
    if (!scene || !world.Populate(scene.get())) return 1;
    TShip* ann = FindAnyShipOfUnit(scene.get(), fuzzsupport::kAnnShip & 0xFFFF);
    TShip* bob = FindAnyShipOfUnit(scene.get(), fuzzsupport::kBobShip & 0xFFFF);
    TWeapon* weapon = ann ? WeaponOf(ann) : nullptr;
    // The senders below use these pointers unchecked. Ann's own first device needs no test, as her
    // weapon was found in that same list.
    if (!ann || !bob || !weapon || !bob->FirstDevice()) return 1;
    // From here the battle is a client's: its writers send requests.
    world.link.host = false;
    // The name doubles as the seed's file name; send leaves its records in world.link.sent.
    struct Kind {
        const char* name;
        std::function<void()> send;
    };
    const float colour[4] = {0, 1, 0, 1};
    // The senders run in this order on one battle, so a later kind meets whatever state the
    // earlier ones left.
    const std::vector<Kind> kinds = {
        {"navpoint", [&] { scene->Ship_AddNavigPoint("Here", Vector3(100, 0, -200), colour, 2, 0, true, true); }},
        {"energy", [&] {
             ann->SetAutoEnergyMode(1, false, true);
             ann->SetEnergyMode(2, 1, true);
             ann->SetSpeedFactor(0.5f, true);
         }},
        {"motion", [&] {
             ann->CloseShip(bob, 400, true);
             ann->CloseAbs(Vector3(800, 0, 300), true);
             ann->CancelClose(true);
         }},
        {"weapon", [&] {
             weapon->SetTarget(bob, true);
             weapon->SetMode(1, bob, true);
             weapon->TransferTo(bob, true);
         }},
        {"orders", [&] {
             SendTacticalCommand(MakeTacticalCommand(ann, bob, "Close", nullptr), true);
             SendTacticalCommand(MakeTacticalCommand(ann, nullptr, "HoldPosition", nullptr), true);
             SendTacticalCommand(MakeTacticalCommand(ann, bob->FirstDevice(), "AttackDevice", nullptr), true);
             ann->SetCommandBehaviour(1, true);
             ann->SetFireFlag(0, 1);
         }},
        {"devices", [&] {
             ann->FirstDevice()->SetActive(false, true);
             ann->FirstDevice()->SetRepairPriority(2, true);
             bob->FirstDevice()->SetTargetedByRace(2, true, true);
         }},
    };
    // The first byte 4 is binary 100: bit 0 clear picks slot 0, and (4 >> 1) & 7 gives 2 steps.
    std::string all(1, char(4));
    for (const Kind& k : kinds) {
        world.link.sent.clear();
        k.send();
        std::string seed(1, char(4));
        for (const auto& r : world.link.sent) {
            // The length goes into one byte: 256 would be written as 0, and the reader would then
            // take the record's own bytes for lengths.
            if (r.size() > 255) return 1;
            seed += char(r.size());
            seed.append(r.begin(), r.end());
        }
        if (seed.size() == 1) {
            std::fprintf(stderr, "no requests of the kind %s\n", k.name);
            return 1;
        }
        // The header byte is dropped, as the joint seed has its own. Records of 6 and 10 bytes
        // make a seed of 1 + 7 + 11 = 19 bytes, of which 18 are added.
        all += seed.substr(1);
        const std::string path = std::string(argv[1]) + "/" + k.name;
        FILE* f = std::fopen(path.c_str(), "wb");
        // Closing is checked too, because buffered bytes may fail to reach the disk only then.
        if (!f || std::fwrite(seed.data(), 1, seed.size(), f) != seed.size() || std::fclose(f) != 0) return 1;
    }
    const std::string path = std::string(argv[1]) + "/all";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(all.data(), 1, all.size(), f) != all.size() || std::fclose(f) != 0) return 1;
    world.link.host = true;
    world.End(scene);
    ReleaseCommands();
    SetTNetLink(nullptr);
    return 0;
}
