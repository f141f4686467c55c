#pragma once
// The operations of the refit on the fleet screen's configuration page:
// devices bought into and taken out of slots, boats added to and taken off
// the squadrons, device and hull repairs, all paid with the ship's
// resource points and applied to the ship (and its preview) at once; the
// pending state with Accept, which the story may veto through the rule
// "ConfirmShipConfig", and Undo, which returns to the snapshot of the last
// accept or selection. The widgets of the page call these and only these
// to change the ship. Every operation re-checks what it needs (slot free
// and fitting, points, stock, capacity, read-only screen) and refuses
// otherwise, so the points never wrap and the stock never goes below 0.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "screens/fleet/config/refitops.h"
#include "screens/fleet/config/snapshot.h"

class UDevice;
class UDeviceType;
class UShip;

namespace fleet {

class RefitPreview;

class ShipRefit : public RefitOps {
public:
    // What the page shows around the operations; every member may be empty.
    struct Hooks {
        std::function<void(const std::string& text)> Flash;
        // The ship or the pending state changed: the widgets reload.
        std::function<void()> Changed;
    };

    ShipRefit() = default;
    ShipRefit(const ShipRefit&) = delete;
    ShipRefit& operator=(const ShipRefit&) = delete;

    Hooks On;

    // Reload for the ship (a new selection, after Undo, after a change of
    // its points by the screen): drops the pending state and takes the
    // snapshot. The preview must stay valid until the next Refresh; null
    // makes a stand-in that keeps the ship's devices as its list.
    void Refresh(UShip* ship, RefitPreview* preview);
    // The pending state (the fleet screen opened on a ship by the story
    // counts as a change too).
    void MarkChanged();

    // Buys a device of the type into an empty slot that takes it.
    bool InstallDevice(int type, int slot);
    // The same for a device from the fleet's spare stock: one spare is
    // used unless the ship supplies the type itself.
    bool InstallFromStock(int type, int slot) override;
    // Into the first empty slot that takes the type (the device list's
    // double click); the slot used, 0 when none.
    int InstallFromStockFirstFit(int type) override;
    // Takes the device out of the slot: the price paid since the last
    // accept comes back unless the device is damaged; an undamaged one goes
    // back to the spare stock (unless the ship supplies its type).
    bool RemoveSlotDevice(int slot) override;
    // Repairs one damaged device for its full price.
    bool RepairDevice(UDevice* device) override;
    // Repairs, slot after slot, every damaged device the remaining points
    // pay for; how many were repaired.
    int RepairAll();
    // The hull repair with the ship's points (once per mission).
    bool RepairHull();
    // Buys one boat of the type from the spare stock.
    bool AddSquadron(int type) override;
    // Takes one boat off: its price paid since the last accept comes back
    // whatever its damage, the boat goes back to the spare stock.
    bool RemoveSquadronDevice(UDevice* device) override;
    // Asks the story; false (with its warning flashed) on a veto.
    bool Accept();
    void Undo();

    // Queries of the widgets.
    uint32_t HullRepairCost() const;
    uint32_t DeviceRepairCost() const;
    // Spare devices offered for the type: the fleet's stock, or 1 for a
    // type the ship supplies itself.
    int32_t StockQuantity(int type) const override;
    // Carrier capacity left for boats.
    float FreeCarrierCapacity() const;
    bool ShipTypeAllows(int type) const override;
    bool PreviewHasDeviceType(int type) const override;
    bool IsReproducible(int type) const;

    UShip* Ship() const override { return mShip; }
    // The device list: available types in the story's stock, on the preview
    // or reproducible; the squadron stock: available boats in stock, or on
    // the preview.
    bool OffersDevice(const UDeviceType& type) const override;
    bool OffersBoat(const UDeviceType& type) const override;
    // Paid in the ship's resource points.
    int32_t Price(const UDeviceType& type) const override;
    int64_t Budget() const override;
    bool ReadOnly() const override;
    // Boats: the story's stock as it stands.
    int32_t BoatStock(int type) const override;
    RefitPreview* Preview() const { return mPreview; }
    const RefitSnapshot& Snapshot() const { return mSnapshot; }
    bool HasChanges = false;
    bool UndoAllowed = true;
    // Undo is offered: after a hull repair whatever UndoAllowed says.
    bool UndoEnabled = false;
    // The text key of a veto: "fltcap_warn_custom_%03u", and for a
    // negative answer "fltcap_warn_custom_-%03u" with its magnitude.
    static std::string VetoKey(int answer);

private:
    bool Editable() const;
    bool Pay(int32_t price);
    void Flash(const std::string& text);
    void Changed();
    void ReturnToStock(int type, bool damaged);
    // Deletes the preview device, detaches the campaign device and frees
    // it when the snapshot does not keep it.
    void TakeOff(UDevice* device);

    UShip* mShip = nullptr;
    RefitPreview* mPreview = nullptr;
    std::unique_ptr<RefitPreview> mOwnPreview;
    RefitSnapshot mSnapshot;
};

}  // namespace fleet
