#pragma once
// A multiplayer battle of the demo game for the battle targets (the host's
// handling of its players' requests, the client's mirror of the host's
// records) and their seed makers: the demo universe on the null device
// (its race AIs taken away, so that a step plays the same battle every
// time), a location of its own, and a session end that keeps what the
// battle appends (host) and sends (client) instead of sending it. The
// session has two players: record 0 (player 701, race 2, team 1) and
// record 1 (player 702, race 3, team 2), both present. Header-only.
//
// The players' battle (Populate) holds Ann's ship (record 0) and Bob's
// (record 1) in the battle, a ship of Ann's waiting outside it and a
// navigation point Ann placed; each has fixed object ids, so that the
// unit numbers of a run's requests name the same units in every run: the
// ship's unit, then its devices in their order.
#include <cstdint>
#include <memory>
#include <vector>

#include "script/vars.h"
#include "engine/effects/defxbase.h"
#include "support/demoworld.h"
#include "tactics/devices/tdevice.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/thostrequests.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

namespace fuzzsupport {

struct SessionLink : TNetLink {
    bool host = true;
    std::vector<std::vector<uint8_t>> appended, sent;
    bool HostSession() const override { return host; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return !host; }
    void Append(const uint8_t* d, size_t n) override { appended.emplace_back(d, d + n); }
    void Send(const uint8_t* d, size_t n) override { sent.emplace_back(d, d + n); }
    int LocalPlayerSlot() const override { return host ? -1 : 0; }
    int PlayerSlotOfId(uint32_t id) const override { return id == 701 ? 0 : id == 702 ? 1 : -1; }
    uint32_t PlayerIdOfSlot(int slot) const override { return slot == 0 ? 701 : slot == 1 ? 702 : 0; }
    int PlayerRaceOfSlot(int slot) const override { return slot == 0 ? 2 : slot == 1 ? 3 : -1; }
    int PlayerTeamOfSlot(int slot) const override { return slot == 0 || slot == 1 ? slot + 1 : 0; }
    bool PlayerPresentOfSlot(int slot) const override { return slot == 0 || slot == 1; }
};

// The units' object ids (a ship's devices follow it).
constexpr uint32_t kAnnShip = 0xF7000100, kBobShip = 0xF7000120, kWaitingShip = 0xF7000140,
                   kAnnPoint = 0xF7000160;

struct PlayerBattle : bench_support::DemoWorld {
    ULocation* stage = nullptr;
    SessionLink link;

    bool Start(const char* gameDir) {
        if (!Open(gameDir)) return false;
        universe->EnergySystem.Period = 0.04f;
        DropRaceAIs();
        stage = AddBenchLocation();
        return true;
    }
    // Start, with the effects database, the orders registered as the game
    // registers them, and the battle's session end installed.
    bool StartWithOrders(const char* gameDir) {
        if (!Start(gameDir) || !CreateEffectsDatabase(ds.get(), nullptr)) return false;
        RegisterCommands();
        SetTNetLink(&link);
        return true;
    }
    std::unique_ptr<TScene> NewScene() {
        auto s = std::make_unique<TScene>();
        s->DS = ds.get();
        if (!s->Init(nullptr, 0, {stage})) return nullptr;
        return s;
    }
    static void Number(TShip* ship, uint32_t id) {
        ship->SetID(id);
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next) d->SetID(++id);
    }
    // The players' battle on the host (see above); false when a ship
    // cannot be made.
    bool Populate(TScene* s) {
        TShip* ann = AddWaitingPlayerShip(s, 0, 2, 1);
        TShip* bob = AddWaitingPlayerShip(s, 1, 3, 1);
        TShip* waiting = AddWaitingPlayerShip(s, 0, 2, 1);
        if (!ann || !bob || !waiting) return false;
        Number(ann, kAnnShip);
        Number(bob, kBobShip);
        Number(waiting, kWaitingShip);
        if (!JumpInAt(s, ann, Vector3(0, 0, 0)) || !JumpInAt(s, bob, Vector3(3000, 0, 0))) return false;
        const float colour[4] = {1, 1, 1, 1};
        TShip* point = s->Ship_AddNavigPoint("Mark", Vector3(500, 0, 500), colour, 2, 0, true, false);
        if (!point) return false;
        point->SetID(kAnnPoint);
        return true;
    }
    // Takes the battle down as the game's end does, and forgets the units
    // the client's copies took. Each battle starts on an empty location:
    // the campaign ships a battle leaves in it (the navigation points
    // placed in it) go as well.
    void End(std::unique_ptr<TScene>& s) {
        if (s) {
            DeleteSceneGroups(s.get());
            while (!s->Traffic.empty()) delete s->Traffic.back();
            while (!s->LRFleets.empty()) delete s->LRFleets.back();
        }
        s.reset();
        stage->DeleteChildren();
        Vars::ClearMPIDs();
    }
};

}  // namespace fuzzsupport
