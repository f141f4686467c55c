#pragma once
// The multiplayer twin of the configuration panel (control "SC" of the
// multiplayer ship configuration screen): it works on a live battle ship
// of the multiplayer scene, which it re-reads every frame, and changes
// nothing itself. Fitting a device, adding a boat and taking a slot's
// device out become requests 2015 and 2016 to the host (mprequests.h),
// carrying the configured player; the host's answer comes back as a change
// of the battle ship, after which the screen refreshes the panel. Its
// lists (the stock, slot and squadron cards the campaign panel has) are
// not built yet. Main thread only.

#include <cstdint>
#include <functional>

#include "newgui/guicontrol.h"

class GMulti;
class TShip;
class UDeviceType;
class guiScreen;

class GMPSC_ShipConfig : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // What the panel reads of its screen, every frame.
    struct Source {
        std::function<TShip*()> Ship;
        std::function<uint32_t()> Player;
        // The information pages show the type.
        std::function<void(const UDeviceType*)> ShowInfo;
    };
    // Below the ship display, {325, h × 280 / 768 + 18, w − 28, h − 18}.
    // `game` null: the current multiplayer game.
    GMPSC_ShipConfig(guiScreen* screen, Source source, GMulti* game = nullptr);

    // Reloads after another ship was chosen or the host changed the ship.
    void Refresh();
    void InstallDevice(int type, int slot);
    void AddSquadron(int type);
    void RemoveSlotDevice(int slot);
    // The ship type does not supply the device type itself.
    bool ShipTypeAllows(int type) const;
    bool PreviewHasDeviceType(int type) const;
    void OnUpdate(float dt, bool before) override;

    TShip* Ship() const { return mShip; }
    int Refreshes() const { return mRefreshes; }

private:
    Source mSource;
    GMulti* mGame;
    TShip* mShip = nullptr;
    int mRefreshes = 0;
};
