#pragma once
// What the configuration widgets (device list, slot cards, squadron stock
// and cards) ask of the ship they show and what they do to it. The
// campaign page answers with its refit (shiprefit.h), which changes the
// stored ship at once; the multiplayer panel (mpshipconfig.h) answers from
// the live battle ship and the session's team stock, and turns every
// operation into a request to the host, changing nothing itself. The
// widgets share their layout and looks; only these answers differ.
// Main thread only.

#include <cstdint>

class UDevice;
class UDeviceType;
class UShip;

namespace fleet {

class RefitOps {
public:
    virtual ~RefitOps() = default;

    // The stored ship shown (null: none).
    virtual UShip* Ship() const = 0;
    // Spare devices of the type on offer.
    virtual int32_t StockQuantity(int type) const = 0;
    // Boats of the type on offer.
    virtual int32_t BoatStock(int type) const { return StockQuantity(type); }
    virtual bool ShipTypeAllows(int type) const = 0;
    virtual bool PreviewHasDeviceType(int type) const = 0;
    // The device list and the squadron stock offer the type.
    virtual bool OffersDevice(const UDeviceType& type) const = 0;
    virtual bool OffersBoat(const UDeviceType& type) const = 0;
    // A device row may be fitted beyond the slot rules (the multiplayer
    // team's civilisation and budget).
    virtual bool MayFit(const UDeviceType&) const { return true; }
    // The price of one device and what is left to pay with.
    virtual int32_t Price(const UDeviceType& type) const = 0;
    virtual int64_t Budget() const = 0;
    // Nothing may be changed (the campaign's read-only fleet screen).
    virtual bool ReadOnly() const = 0;
    // Damaged devices can be repaired here.
    virtual bool Repairs() const { return true; }
    // Slot cards consult no unique-set exchange.
    virtual bool Multiplayer() const { return false; }

    virtual bool InstallFromStock(int type, int slot) = 0;
    // Into the first empty slot that takes the type; the slot, 0 when none.
    virtual int InstallFromStockFirstFit(int type) = 0;
    virtual bool RemoveSlotDevice(int slot) = 0;
    virtual bool RepairDevice(UDevice* device) = 0;
    virtual bool AddSquadron(int type) = 0;
    virtual bool RemoveSquadronDevice(UDevice* device) = 0;
};

}  // namespace fleet
