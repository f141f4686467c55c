// Writes the seeds of fuzz_mirror into the folder its argument names: what
// the host's own writers record of the players' battle
// (fuzzsupport::PlayerBattle). "announce": the ships and point a joining
// client is told of; "battle": those, then Ann's ship closing on Bob's and
// firing, Ann's energy, behaviour and a point of Ann's changed, Bob's
// device switched off and marked, Bob's ship hurt and destroyed, in 80
// frames of 1/20 s;
// "frames": the records of the frames alone; "each_id": the announcements,
// then one record of each id the client's check (TMirror::Parse) takes at
// some size when all but its id and unit are zero, naming Ann's ship (or
// her ship's first device when the ship does not take it). Each with two
// client steps after (see mirror_fuzz.cpp).
#include <cstdio>
#include <string>
#include <vector>

#include "basic/core/error.h"
#include "engine/effects/defxbase.h"
#include "playerbattle.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tmirror.h"
#include "tactics/weapons/tweapon.h"

namespace {

using Records = std::vector<std::vector<uint8_t>>;

bool Write(const char* folder, const char* name, Records::const_iterator from, Records::const_iterator to) {
    std::string seed(1, char(2));
    for (auto r = from; r != to; ++r) {
        if (r->size() > 255) return false;
        seed += char(r->size());
        seed.append(r->begin(), r->end());
    }
    const std::string path = std::string(folder) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    return f && std::fwrite(seed.data(), 1, seed.size(), f) == seed.size() && std::fclose(f) == 0;
}

}  // namespace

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
    if (!ann || !bob || !ann->FirstDevice()) return 1;
    // What a joining client is told (the session's announcement of the
    // battle): every ship, the waiting ones, then the orders.
    Records& records = world.link.appended;
    records.clear();
    for (TShip* s = scene->Ships.First; s; s = s->Next) s->SendCreate(false);
    for (TShip* s = scene->RemovedShips.First; s; s = s->Next) AnnounceWaitingShip(s);
    for (TShip* s = scene->Ships.First; s; s = s->Next) s->SendOrderState();
    const size_t announced = records.size();
    ann->CloseShip(bob, 300, false);
    ann->SetSpeedFactor(0.8f, false);
    ann->SetEnergyMode(2, 1, false);
    ann->SetCommandBehaviour(1, false);
    bob->FirstDevice()->SetActive(false, false);
    bob->FirstDevice()->SetTargetedByRace(2, true, false);
    const float colour[4] = {0, 1, 0, 1};
    scene->Ship_AddNavigPoint("Here", Vector3(100, 0, -200), colour, 2, 0, true, true);
    const size_t framesFrom = records.size();
    for (int f = 0; f < 20; ++f) scene->Process(0.05f);
    // Ann's weapons fire at Bob's ship, which is hurt, then destroyed.
    for (TDevice* d = ann->FirstDevice(); d; d = d->Next)
        if (TWeapon* w = d->AsTWeapon()) {
            w->SetActive(true, false);
            w->SetTarget(bob, false);
            w->EnergyStored = w->DevType()->EnergyIn;
            w->Fire();
        }
    for (int f = 0; f < 20; ++f) scene->Process(0.05f);
    bob->SetHullDamage(bob->HPmax() * 0.5f);
    for (int f = 0; f < 10; ++f) scene->Process(0.05f);
    bob->Explode(0.5f);
    for (int f = 0; f < 30; ++f) scene->Process(0.05f);
    Records each(records.begin(), records.begin() + long(announced));
    for (uint32_t id = 1000; id < 3200; ++id)
        for (size_t size = 4; size <= 255; ++size) {
            std::vector<uint8_t> r(size, 0);
            r[0] = uint8_t(id), r[1] = uint8_t(id >> 8), r[2] = 0x00, r[3] = 0x01;
            if (!TMirror::Parse(r.data(), r.size())) continue;
            each.push_back(r);
            // The device unit, for the records that name one.
            r[2] = 0x01;
            each.push_back(r);
            break;
        }
    const bool written = Write(argv[1], "announce", records.begin(), records.begin() + long(announced)) &&
                         Write(argv[1], "each_id", each.begin(), each.end()) &&
                         Write(argv[1], "battle", records.begin(), records.end()) &&
                         Write(argv[1], "frames", records.begin() + long(framesFrom), records.end());
    std::printf("%zu records, %zu announced, %zu of the frames\n", records.size(), announced,
                records.size() - framesFrom);
    records.clear();
    world.End(scene);
    ReleaseCommands();
    SetTNetLink(nullptr);
    return written ? 0 : 1;
}
