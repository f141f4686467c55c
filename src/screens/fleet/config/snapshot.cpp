/*
 * Records a ship's refit state and puts it back. Plain values are copied, but devices are
 * remembered by pointer, so one that leaves the ship must be handed to Adopt to stay alive.
 * Restore then reattaches it and gives up ownership, or the next Take or the destructor deletes
 * it. The preview passed to Take must still be valid when Restore runs.
 */
#include "screens/fleet/config/snapshot.h"

#include <algorithm>
#include <cstring>

#include "basic/core/error.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/shipfit.h"
#include "universe/uship.h"
#include "universe/ustory.h"

namespace fleet {

namespace {

constexpr const char* kSnapshotShownFile = "_gui_Quarn/GSFL_ShipConfig";

bool Contains(const std::vector<UDevice*>& list, const UDevice* d) {
    return std::find(list.begin(), list.end(), d) != list.end();
}

}  // namespace

bool IsBoat(const UDevice* device) { return device && IsBoatType(device->Type); }

RefitSnapshot::~RefitSnapshot() { FreeOrphans(); }

// Only orphans are deleted; devices that are still attached belong to their ship.
void RefitSnapshot::FreeOrphans() {
    for (UDevice* d : mOrphans) delete d;
    mOrphans.clear();
}

void RefitSnapshot::Adopt(UDevice* device) {
    // The device must already be detached, and the duplicate test prevents a second delete in
    // FreeOrphans.
    if (device && !device->parent && Holds(device) && !Contains(mOrphans, device)) mOrphans.push_back(device);
}

void RefitSnapshot::Take(UShip* ship, RefitPreview* preview) {
    // Devices the old state alone kept alive belong to nobody from now on.
    FreeOrphans();
    for (UDevice*& d : mSlotDevices) d = nullptr;
    mBoats.clear();
    mShip = ship;
    mPreview = preview;
    mReprDevTypes.reset();
    mHullLevels.clear();
    mSlots = 0;
    // With no ship, the cleared slots and boats make Holds false, and Restore returns at once.
    if (!ship) return;
    if (ship->ReprDevTypes) {
        mReprDevTypes.reset(new uint8_t[kDeviceTypeCount]);
        std::memcpy(mReprDevTypes.get(), ship->ReprDevTypes, kDeviceTypeCount);
    }
    mPoints = ship->AvailResourcePoints;
    mHull = ship->HPrecent;
    mRepairDone = ship->RepairDone;
    mBehaviour = ship->Behaviour;
    mHullLevels = ship->HullDamLevels;
    std::memcpy(mStock, Story().DevTypeStock, sizeof mStock);
    // Capped to the array size; index 0 stays unused because slots count from 1.
    mSlots = ship->Class ? std::min<int>(ship->Class->NumLogSlots, kMaxLogSlots) : 0;
    for (int s = 1; s <= mSlots; ++s) {
        mSlotDevices[s] = ship->SlotDevices[s];
        mSlotDamage[s] = mSlotDevices[s] ? mSlotDevices[s]->HPrecent : 0;
    }
    for (UDevice* d : ShipDevices(ship))
        if (IsBoat(d) && d->index == 0) mBoats.push_back(d);
}

void RefitSnapshot::Restore() {
    if (!mShip || !mPreview) return;
    UShip* ship = mShip;
    // For devices bought since the take: the record does not hold them, so nothing else would need
    // them after this.
    auto removeNow = [&](UDevice* d) {
        const bool dev = mPreview->Drop(d);
        QASSERT_AT(dev, "dev", kSnapshotShownFile, __LINE__);
        delete d;
    };
    // 1. Boats bought since go, boats taken off come back.
    for (UDevice* d : ShipDevices(ship))
        if (IsBoat(d) && d->index == 0 && !Contains(mBoats, d)) removeNow(d);
    auto reattach = [&](UDevice* d, int slot) {
        d->SetParent(ship, slot);
        mPreview->Create(d);
        // The ship owns the device again. Left in mOrphans, it would be deleted by the next Take
        // while still installed.
        mOrphans.erase(std::remove(mOrphans.begin(), mOrphans.end(), d), mOrphans.end());
    };
    for (UDevice* b : mBoats)
        if (!b->parent) reattach(b, 0);
    // 2. Slots.
    for (int s = 1; s <= mSlots; ++s) {
        UDevice* now = ship->SlotDevices[s];
        // The newcomer must leave before the kept device returns to the same slot. If slot 3 held
        // A and now holds B, B is deleted and A is reattached.
        if (now != mSlotDevices[s]) {
            if (now) removeNow(now);
            if (UDevice* kept = mSlotDevices[s]) reattach(kept, s);
        }
        // Applies to unchanged slots too, so a device repaired in place gets its old damage back.
        if (ship->SlotDevices[s]) ship->SlotDevices[s]->HPrecent = mSlotDamage[s];
    }
    // 3. Self-supplied types.
    if (mReprDevTypes) {
        // The ship's array is allocated with new[] here and released with delete[] below, and a
        // ship that had none at the take ends with null again.
        if (!ship->ReprDevTypes) ship->ReprDevTypes = new uint8_t[kDeviceTypeCount];
        std::memcpy(ship->ReprDevTypes, mReprDevTypes.get(), kDeviceTypeCount);
    } else {
        delete[] ship->ReprDevTypes;
        ship->ReprDevTypes = nullptr;
    }
    // 4. Points and hull; 5. the fleet's stock.
    ship->AvailResourcePoints = mPoints;
    ship->RepairDone = mRepairDone;
    ship->Behaviour = mBehaviour;
    ship->HPrecent = mHull;
    ship->HullDamLevels = mHullLevels;
    // The whole table is overwritten, so spares used or returned since the take need no separate
    // reversal.
    std::memcpy(Story().DevTypeStock, mStock, sizeof mStock);
}

bool RefitSnapshot::IsReproducible(int type) const {
    return mReprDevTypes && type >= 0 && type < kDeviceTypeCount && mReprDevTypes[type];
}

bool RefitSnapshot::Holds(const UDevice* device) const {
    if (!device) return false;
    for (int s = 1; s <= mSlots; ++s)
        if (mSlotDevices[s] == device) return true;
    return Contains(mBoats, device);
}

}  // namespace fleet
