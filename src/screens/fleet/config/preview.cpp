#include "screens/fleet/config/preview.h"

#include <algorithm>

#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

namespace fleet {

std::vector<UDevice*> ShipDevices(UShip* ship) {
    std::vector<UDevice*> out;
    if (!ship) return out;
    std::vector<UEntity*> all;
    ship->CollectByType(kUDevice, all);
    for (UEntity* e : all) out.push_back(static_cast<UDevice*>(e));
    return out;
}

// ---------------------------------------------------------------- without a 3D preview

DeviceListPreview::DeviceListPreview(UShip* ship) : mShip(ship) {
    for (UDevice* d : ShipDevices(ship)) mDevices.push_back(d);
}

UDevice* DeviceListPreview::Install(int type, int slot) {
    if (!mShip) return nullptr;
    UDevice* d = mShip->InstallDevice(type, slot);
    if (d) mDevices.push_back(d);
    return d;
}

// Refuses a device that hangs under another parent or is already listed, so no device is counted
// twice.
bool DeviceListPreview::Create(UDevice* device) {
    if (!device || device->parent != mShip || Has(device)) return false;
    mDevices.push_back(device);
    return true;
}

// Only the list entry goes; the list does not own the devices.
bool DeviceListPreview::Drop(const UDevice* device) {
    auto it = std::find(mDevices.begin(), mDevices.end(), device);
    if (it == mDevices.end()) return false;
    mDevices.erase(it);
    return true;
}

bool DeviceListPreview::Has(const UDevice* device) const {
    return device && std::find(mDevices.begin(), mDevices.end(), device) != mDevices.end();
}

bool DeviceListPreview::HasDeviceType(int type) const {
    for (const UDevice* d : mDevices)
        if (d->Type && d->Type->ID == type) return true;
    return false;
}

// ---------------------------------------------------------------- the battle ship of the preview

UDevice* ShipViewerPreview::Install(int type, int slot) {
    TDevice* d = mShip ? mShip->InstallDevice(type, slot) : nullptr;
    return d ? d->UDev : nullptr;
}

bool ShipViewerPreview::Create(UDevice* device) {
    // The effects are made only after the device exists; a refused device leaves them untouched.
    if (!mShip || !mShip->CreateDevice(device, true)) return false;
    mShip->CreateDeviceEffects(true);
    return true;
}

bool ShipViewerPreview::Drop(const UDevice* device) {
    TDevice* d = mShip && device ? mShip->FindDevice(device) : nullptr;
    if (!d) return false;
    // The campaign device outlives its battle device: Undo may put it back.
    delete d;
    return true;
}

bool ShipViewerPreview::Has(const UDevice* device) const { return mShip && device && mShip->FindDevice(device); }

bool ShipViewerPreview::HasDeviceType(int type) const { return mShip && mShip->FindDeviceOfType(type, false); }

int ShipViewerPreview::Count() const {
    int n = 0;
    // The devices form a chain through Next, so the count walks all of it.
    for (TDevice* d = mShip ? mShip->FirstDevice() : nullptr; d; d = d->Next) ++n;
    return n;
}

}  // namespace fleet
