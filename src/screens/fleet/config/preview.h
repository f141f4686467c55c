#pragma once
// The refit's view of the ship preview: the battle ship turning on the
// fleet screen carries one tactical device per device of the campaign
// ship, and every refit operation changes both together. RefitPreview is
// what the operations need of it; ShipViewerPreview works on the preview's
// battle ship, DeviceListPreview stands in when the program shows no 3D
// preview (no scene device) by keeping the list of devices that have their
// stand-in. Main thread only.

#include <vector>

class TShip;
class UDevice;
class UShip;

namespace fleet {

class RefitPreview {
public:
    virtual ~RefitPreview() = default;
    // A new device of the type in the slot (0: a squadron boat), on the
    // campaign ship and in the preview; null when it cannot be created.
    virtual UDevice* Install(int type, int slot) = 0;
    // The preview's device for a device attached to the ship again.
    virtual bool Create(UDevice* device) = 0;
    // Deletes the preview's device that stands for the campaign device and
    // leaves the campaign device alone; false when the preview has none.
    virtual bool Drop(const UDevice* device) = 0;
    virtual bool Has(const UDevice* device) const = 0;
    virtual bool HasDeviceType(int type) const = 0;
    // How many devices the preview carries.
    virtual int Count() const = 0;
};

// Without a 3D preview: the stand-ins are the devices themselves.
class DeviceListPreview : public RefitPreview {
public:
    // Takes every device under the ship as present in the preview.
    explicit DeviceListPreview(UShip* ship);
    UDevice* Install(int type, int slot) override;
    bool Create(UDevice* device) override;
    bool Drop(const UDevice* device) override;
    bool Has(const UDevice* device) const override;
    bool HasDeviceType(int type) const override;
    int Count() const override { return int(mDevices.size()); }

private:
    UShip* mShip;
    std::vector<const UDevice*> mDevices;
};

// The battle ship of the fleet screen's 3D preview.
class ShipViewerPreview : public RefitPreview {
public:
    explicit ShipViewerPreview(TShip* ship) : mShip(ship) {}
    UDevice* Install(int type, int slot) override;
    bool Create(UDevice* device) override;
    bool Drop(const UDevice* device) override;
    bool Has(const UDevice* device) const override;
    bool HasDeviceType(int type) const override;
    int Count() const override;

private:
    TShip* mShip;
};

// Every device under the ship (slot devices and boats), in the order of
// the entity tree.
std::vector<UDevice*> ShipDevices(UShip* ship);

}  // namespace fleet
