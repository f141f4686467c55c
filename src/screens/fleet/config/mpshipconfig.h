#pragma once
// The multiplayer twin of the configuration panel (control "SC" of the
// multiplayer ship configuration screen): the campaign panel's lists and
// layout (refitpanel.h) over a live battle ship of the multiplayer scene,
// which it re-reads every frame, and the configured player's team stock,
// prices ("MPValue") and ship-value budget (the "value left" line). It
// changes nothing itself: fitting a device, adding a boat and taking a
// device out become requests 2015 and 2016 to the host (mprequests.h),
// carrying the configured player; the host's answer comes back as a
// change of the battle ship, which the next frame's reading finds and the
// lists are built again. No read-only flag, no repairs, no Accept or Undo.
// Main thread only.

#include <cstdint>
#include <functional>
#include <vector>

#include "screens/fleet/config/refitops.h"
#include "screens/fleet/config/refitpanel.h"

class GMulti;
class TShip;
class UDeviceType;
class guiScreen;

class GMPSC_ShipConfig : public GSFL_SCPanel, public fleet::RefitOps {
public:
    QUARN_TYPE_TAG(GSFL_SCPanel)
    // What the panel reads of its screen, every frame.
    struct Source {
        std::function<TShip*()> Ship;
        std::function<uint32_t()> Player;
        // The information pages show the type.
        std::function<void(const UDeviceType*)> ShowInfo;
        // The preview highlights the slot (0: none).
        std::function<void(int)> Highlight;
    };
    // Below the ship display, {325, h × 280 / 768 + 18, w − 28, h − 18}.
    // `game` null: the current multiplayer game.
    GMPSC_ShipConfig(guiScreen* screen, Source source, GMulti* game = nullptr);

    // Reloads after another ship was chosen or the host changed the ship.
    void Refresh();
    void InstallDevice(int type, int slot);
    bool AddSquadron(int type) override;
    bool RemoveSlotDevice(int slot) override;
    // The ship type does not supply the device type itself.
    bool ShipTypeAllows(int type) const override;
    bool PreviewHasDeviceType(int type) const override;
    void OnUpdate(float dt, bool before) override;
    void ShowDeviceInfo(const UDeviceType* type) override;
    void HighlightSlot(int slot) override;

    // What the lists ask (refitops.h).
    UShip* Ship() const override;
    // The configured player's team stock of the type.
    int32_t StockQuantity(int type) const override;
    bool OffersDevice(const UDeviceType& type) const override;
    bool OffersBoat(const UDeviceType& type) const override;
    // The team's civilisation and the value left.
    bool MayFit(const UDeviceType& type) const override;
    int32_t Price(const UDeviceType& type) const override;
    // The configured player's ship-value budget.
    int64_t Budget() const override;
    bool ReadOnly() const override { return false; }
    bool Repairs() const override { return false; }
    bool Multiplayer() const override { return true; }
    bool InstallFromStock(int type, int slot) override;
    int InstallFromStockFirstFit(int type) override;
    bool RepairDevice(UDevice*) override { return false; }
    bool RemoveSquadronDevice(UDevice* device) override;

    TShip* BattleShip() const { return mShip; }
    int Refreshes() const { return mRefreshes; }
    // How often the lists were found out of date with the ship.
    int Rereads() const { return mRereads; }

private:
    GMulti* Game() const;
    uint32_t PlayerId() const;
    // What the lists show of the ship and the session, as numbers: a
    // change means the lists are built again.
    std::vector<int64_t> Reading() const;
    void UpdatePointsLine();
    Source mSource;
    GMulti* mGame;
    TShip* mShip = nullptr;
    int mRefreshes = 0, mRereads = 0;
    std::vector<int64_t> mReading;
};
