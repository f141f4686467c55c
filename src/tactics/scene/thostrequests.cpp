#include "tactics/scene/thostrequests.h"

#include <algorithm>
#include <string>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "tactics/devices/tdevice.h"
#include "tactics/devices/tenergy.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// A ship leaves the battle for the waiting ships, and comes back into it
// (the records a script's "disappear" and "appear" send).
constexpr uint16_t kShipComesBackRecord = 1078;
constexpr uint16_t kShipLeavesRecord = 1079;

uint16_t RequestU16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool DropRequest(const char* why, unsigned id) { return RequestDropped(id, why); }

const UShipType* ShipTypeOf(int id) {
    if (!Universe || id < 1 || id >= kShipTypeCount) return nullptr;
    const UShipType& t = Universe->ShipTypes[id];
    return t.ID && t.Class ? &t : nullptr;
}

// The device requests a player may send: switching a device (3060),
// marking it as a target of the sender's side (3070: the side is the race
// the sender's ships fight under), its repair priority (3080).
bool ApplyDeviceRequest(TScene* scene, const uint8_t* data, size_t size, int senderSlot, int senderRace) {
    const uint16_t id = RequestU16At(data);
    const uint16_t unit = RequestU16At(data + 2);
    if (id == 3070) {
        // Any device may be marked, but only for the sender's own side.
        TDevice* d = FindDeviceByUnit(scene, unit);
        if (!d || size != 6) return DropRequest("no such device", id);
        if (senderRace < 0 || data[4] != senderRace) return DropRequest("not the sender's race", id);
        d->SetTargetedByRace(data[4], data[5] != 0, false);
        return true;
    }
    if (!RequestUnitBelongsToSender(scene, unit, senderSlot)) return DropRequest("not the sender's unit", id);
    TDevice* d = FindDeviceByUnit(scene, unit);
    if (id == kDeviceActivationMessage && size == 5) {
        d->SetActive(data[4] != 0, false);
        return true;
    }
    if (id == 3080 && size == 5) {
        d->SetRepairPriority(data[4], false);  // clamped to 1..3
        return true;
    }
    return DropRequest("not a device request", id);
}

}  // namespace

int NewShipValue(int shipTypeId) {
    const UShipType* t = ShipTypeOf(shipTypeId);
    if (!t) return -1;
    int value = t->Class->MPValue;
    auto add = [&value](int count, const int32_t* types) {
        for (int i = 0; i < std::clamp(count, 0, kMaxDevices); ++i)
            if (const UDeviceType* d = DeviceTypeOf(types[i])) value += d->MPValue;
    };
    add(t->NumDevices, t->Devices);
    add(t->NumDefDevices, t->DefDevices);
    return value;
}

bool PreloadShipTypes(TScene* scene, const std::vector<int>& shipTypeIds) {
    if (!scene) return false;
    // Each name once: the cache hands the same mesh out again anyway.
    std::vector<std::string> names;
    auto want = [&names](const char* name) {
        if (name && name[0] && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    auto wantDevices = [&want](int count, const int32_t* types) {
        for (int i = 0; i < std::clamp(count, 0, kMaxDevices); ++i)
            if (const UDeviceType* d = DeviceTypeOf(types[i])) want(d->Mesh);
    };
    for (int id : shipTypeIds) {
        const UShipType* t = ShipTypeOf(id);
        if (!t) continue;
        want(t->Class->Mesh);
        want(t->Class->CannonMesh);
        wantDevices(t->NumDevices, t->Devices);
        wantDevices(t->NumDefDevices, t->DefDevices);
    }
    for (const std::string& name : names) {
        DMesh* mesh = scene->DS ? GetMesh(scene->DS, name.c_str()) : nullptr;
        if (!mesh) {
            LogPrint("multiplayer battle: the mesh \"%s\" of the teams' ships cannot be loaded", name.c_str());
            return false;
        }
        scene->KeptMeshes.push_back(mesh);
    }
    return true;
}

TShip* AddWaitingPlayerShip(TScene* scene, int ownerSlot, int race, int shipTypeId) {
    if (!scene || !ShipTypeOf(shipTypeId) || scene->Entities.empty()) return nullptr;
    auto* us = new UShip;
    if (!us->Init()) {
        delete us;
        return nullptr;
    }
    us->SetParent(scene->Entities.front(), -1);
    if (!us->SetShipType(shipTypeId)) {
        delete us;
        return nullptr;
    }
    if (race >= 0 && race < TScene::kRaces) us->SetRace(race);
    if (!us->PrepareTree()) {
        delete us;
        return nullptr;
    }
    TShip* ship = nullptr;
    {
        const NetRecordsHeld held;
        ship = scene->Ship_Preload(us);
        // The campaign ship is the game's own: it goes with the battle
        // ship, so that the game's end leaves nothing of it at the location
        // for the next game's battle to bring back.
        if (ship) ship->DelUShip = 1;
    }
    if (!ship) return nullptr;
    // The ship answers to the player who holds the record now, not to one
    // who takes it after that player left, and is the host's own only when
    // the host's player bought it.
    ship->AttachPlayer(ownerSlot);
    // A bought ship is known by its type and unit (lists, orders, the
    // clients' copies): "FrigateRaider 6".
    if (!us->GetName()[0]) {
        const UShipType* t = ShipTypeOf(shipTypeId);
        const std::string name =
            (t->DisplayName.empty() ? t->Name : t->DisplayName) + " " + std::to_string(UnitNumber(ship));
        us->SetName(name.c_str());
    }
    // The clients make the ship and put it among their waiting ships too,
    // so that its owner sees it in the fleet and configures it.
    AnnounceWaitingShip(ship);
    return ship;
}

void AnnounceWaitingShip(TShip* ship) {
    if (!NetHostSession() || !ship || !ship->Preloaded || ship->PlayerIndex < 0 || ship->ValueReturned) return;
    ship->SendCreate();
    TRecord(kShipLeavesRecord).U16(UnitNumber(ship)).Record();
}

bool DiscardWaitingShip(TScene* scene, TShip* ship) {
    if (!scene || !ship || !ship->Preloaded) return false;
    // The ship deletes a campaign ship it owns itself.
    UShip* us = ship->DelUShip ? nullptr : ship->uShip;
    scene->DeleteShip(ship);
    delete us;
    return true;
}

TShip* FindAnyShipOfUnit(TScene* scene, uint16_t unit) {
    if (!scene || unit == 0) return nullptr;
    for (TShip* list : {scene->Ships.First, scene->RemovedShips.First})
        for (TShip* s = list; s; s = s->Next)
            if (UnitNumber(s) == unit) return s;
    return nullptr;
}

TDevice* FindAnyDeviceOfUnit(TScene* scene, uint16_t unit) {
    if (!scene || unit == 0) return nullptr;
    for (TShip* list : {scene->Ships.First, scene->RemovedShips.First})
        for (TShip* s = list; s; s = s->Next)
            for (TDevice* d = s->FirstDevice(); d; d = d->Next)
                if (UnitNumber(d) == unit) return d;
    return nullptr;
}

bool ShipFitsSlot(const TShip* ship, int deviceTypeId, int slot) {
    const UShip* us = ship ? ship->uShip : nullptr;
    if (!us || !us->Class || !DeviceTypeOf(deviceTypeId)) return false;
    if (slot == 0) return us->CanWinSlot(deviceTypeId);
    return slot <= kMaxLogSlots && !us->SlotDevices[slot] && us->CanFitDevice(deviceTypeId, slot);
}

TDevice* FitWaitingShipDevice(TShip* ship, int deviceTypeId, int slot) {
    if (!ship || !ship->Preloaded || !ShipFitsSlot(ship, deviceTypeId, slot)) return nullptr;
    return ship->InstallDevice(deviceTypeId, slot);
}

bool RemoveWaitingShipDevice(TShip* ship, TDevice* device) {
    if (!ship || !device || !ship->Preloaded || device->Ship != ship) return false;
    device->Remove();
    return true;
}

namespace {

// Where a ship jumping in at a spawn point stands: the point itself, or,
// when ships of the battle already stand there, the nearest place beside
// it along the world's x axis (alternating sides) that is clear of them.
// Ships inside each other shield one another: a shot whose line passes
// through another ship is refused, so a team's ships on one point could
// not be hit behind the first.
Vector3 ClearPlaceAt(const TScene* scene, const TShip* ship, const Vector3& at) {
    const float own = ship->Radius > 0 ? ship->Radius : 100.0f;
    auto clear = [&](const Vector3& p) {
        for (const TShip* o = scene->Ships.First; o; o = o->Next) {
            if (o == ship || !o->BehaviourFlags[4]) continue;
            const float gap = 1.2f * (own + std::max(o->Radius, 0.0f));
            const Vector3 d = VectorSub(o->WorldPos, p);
            if (VectorDot(d, d) < gap * gap) return false;
        }
        return true;
    };
    constexpr int kPlaces = 64;
    for (int k = 0; k < kPlaces; ++k) {
        const float side = float((k + 1) / 2) * (k % 2 ? 1.0f : -1.0f);
        const Vector3 p = VectorAdd(at, Vector3{side * 2.5f * own, 0, 0});
        if (clear(p)) return p;
    }
    return at;
}

}  // namespace

bool JumpInAt(TScene* scene, TShip* ship, const Vector3& at) {
    if (!scene || !ship || !ship->Preloaded || !ship->uShip) return false;
    // The ship stands and moves from its place: its motions start there,
    // not where it waited.
    ship->SetTransform(ClearPlaceAt(scene, ship, at), ship->uShip->Orientation);
    if (scene->Ship_Add(ship->uShip, true) != ship) return false;
    // The clients bring their copy into the battle, where the host has it.
    if (NetHostSession()) {
        TRecord(kShipComesBackRecord).U16(UnitNumber(ship)).U8(uint32_t(ship->Index) & 0xFF).Record();
        ship->SendFullState();
    }
    return true;
}

bool DeletePlayerNavPoint(TScene* scene, uint16_t unit, int race) {
    TShip* ship = FindAnyShipOfUnit(scene, unit);
    const TNavPointMark* mark = ship ? scene->NavPointOf(ship) : nullptr;
    // A point a player placed is its race's alone: known fully to nobody,
    // identified by that race.
    if (!mark || !(mark->PlacedByPlayer || ship->PlayerDeletable)) return DropRequest("not a player's point", 3003);
    if (race < 0 || race >= TScene::kRaces || ship->FullyKnown || !ship->Identified[race])
        return DropRequest("not the sender's point", 3003);
    ship->DeleteRequested = 1;
    return true;
}

bool StorePlayerGroup(TScene* scene, int slot, int group, const std::vector<TShip*>& ships) {
    if (!scene || slot < 0 || slot >= TGroup::kRaces || group < 0 || group >= TGroup::kPlaces || ships.size() < 2)
        return false;
    TGroup* g = TGroup::Create(scene, slot, group);
    for (TShip* s : ships) {
        g->AddShip(s);
        s->PlayerCommandGroup = g;
    }
    g->UpdateLeader();
    return true;
}

bool ApplyPlayerUnitRequest(TScene* scene, const uint8_t* data, size_t size, int senderSlot, int senderRace) {
    if (!scene || !data || size < 4 || senderSlot < 0) return DropRequest("too short", 0);
    const uint16_t id = RequestU16At(data);
    switch (id) {
    case kMsgNavPoint:
        return ApplyNavPointRequest(scene, data, size, senderRace) != nullptr || DropRequest("not the sender's race", id);
    case 3008:
    case 3010:
    case 3020:
        return ApplyEnergyRequest(scene, data, size, senderSlot) || DropRequest("not the sender's ship", id);
    case 3030:
    case 3040:
    case 3050:
        return HostApplyMotionRequest(scene, senderSlot, data, size) || DropRequest("not the sender's ship", id);
    case kTransferRecord:
    case kTargetRecord:
    case kModeRecord:
        return ApplyWeaponRequest(scene, data, size, senderSlot);
    case 3110:
    case 3111:
    case 3120:
        return TShip::ApplyOrderRequest(scene, data, size, senderSlot);
    case kDeviceActivationMessage:
    case 3070:
    case 3080:
        return ApplyDeviceRequest(scene, data, size, senderSlot, senderRace);
    default:
        // 3055 and 3062 are the host's records only.
        return DropRequest("not a request", id);
    }
}
