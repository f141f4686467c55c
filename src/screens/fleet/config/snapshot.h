#pragma once
// The record the refit's Undo returns to: the ship as it was at the last
// accept or at its selection (resource points, hull damage and its levels,
// repair flag, behaviour, the device of every slot with its damage, the
// boats, the ship's self-supplied device types) and the fleet's spare
// device counts. Devices taken off the ship after the take stay alive here
// so that Restore can put them back; a later take frees those nobody holds
// any more. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "universe/utypes.h"

class UDevice;
class UShip;

namespace fleet {

class RefitPreview;

class RefitSnapshot {
public:
    RefitSnapshot() = default;
    ~RefitSnapshot();
    RefitSnapshot(const RefitSnapshot&) = delete;
    RefitSnapshot& operator=(const RefitSnapshot&) = delete;

    // Keeps the state of the ship and of the story's stock. Devices the
    // previous state held that are off the ship now are freed.
    void Take(UShip* ship, RefitPreview* preview);
    // Puts the kept state back: devices bought since are deleted (with
    // their preview devices), devices taken out return to their slot or
    // squadron with their damage. A device on the ship without its preview
    // device is the fatal assertion "dev".
    void Restore();
    // The kept "ReprDevTypes" flags the type.
    bool IsReproducible(int type) const;
    // The record holds the device (in a slot or as a boat).
    bool Holds(const UDevice* device) const;
    // A held device was taken off the ship: the record keeps it alive
    // until Restore puts it back or the next take drops it.
    void Adopt(UDevice* device);
    UShip* Ship() const { return mShip; }

private:
    // Frees the devices taken off the ship that no restore brought back.
    // Only those are touched: the ship and its devices may be gone by now.
    void FreeOrphans();

    UShip* mShip = nullptr;
    RefitPreview* mPreview = nullptr;
    std::unique_ptr<uint8_t[]> mReprDevTypes;
    uint32_t mPoints = 0;
    float mHull = 0;
    bool mRepairDone = false;
    int32_t mBehaviour = 0;
    std::vector<float> mHullLevels;
    int mSlots = 0;
    UDevice* mSlotDevices[kMaxLogSlots + 1] = {};
    float mSlotDamage[kMaxLogSlots + 1] = {};
    std::vector<UDevice*> mBoats;
    std::vector<UDevice*> mOrphans;
    int32_t mStock[kDeviceTypeCount] = {};
};

// A boat: a device of a boat launcher type under a ship.
bool IsBoat(const UDevice* device);

}  // namespace fleet
