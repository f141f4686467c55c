#include "screens/fleet/config/mpshipconfig.h"

#include <cmath>

#include "game/neighbours.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/config/mprequests.h"
#include "screens/fleet/config/shipfit.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"

QUARN_DEFINE_TYPE_TAG(GMPSC_ShipConfig)

GMPSC_ShipConfig::GMPSC_ShipConfig(guiScreen* screen, Source source, GMulti* game)
    : guiControl("SC", nullptr, guiRect{0, 0, 10, 10}, nullptr), mSource(std::move(source)), mGame(game) {
    const float W = float(screen->Width()), H = float(screen->Height());
    SetRect(guiRect{325, std::floor(H * 280 / 768 + 18 + 0.5f), W - 28, H - 18});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
    LogNotBuiltYetOnce("the multiplayer configuration panel's stock, slot and squadron lists");
}

void GMPSC_ShipConfig::Refresh() {
    mShip = mSource.Ship ? mSource.Ship() : nullptr;
    ++mRefreshes;
    SetDirty();
}

void GMPSC_ShipConfig::OnUpdate(float dt, bool before) {
    // The battle ship changes under the panel (the host's answers, damage):
    // read it anew every frame.
    if (before) mShip = mSource.Ship ? mSource.Ship() : nullptr;
    guiControl::OnUpdate(dt, before);
}

void GMPSC_ShipConfig::InstallDevice(int type, int slot) {
    if (mSource.ShowInfo) mSource.ShowInfo(fleet::DeviceTypeOf(type));
    const uint32_t player = mSource.Player ? mSource.Player() : 0;
    fleet::MPRefitRequests(mGame, player).InstallDevice(fleet::ShipUnitNumber(mShip), type, slot);
}

void GMPSC_ShipConfig::AddSquadron(int type) { InstallDevice(type, 0); }

void GMPSC_ShipConfig::RemoveSlotDevice(int slot) {
    const uint32_t player = mSource.Player ? mSource.Player() : 0;
    fleet::MPRefitRequests(mGame, player).RemoveDevice(fleet::SlotDeviceUnitNumber(mShip, slot));
}

bool GMPSC_ShipConfig::ShipTypeAllows(int type) const {
    return fleet::ShipTypeAllows(mShip ? mShip->uShip : nullptr, type);
}

bool GMPSC_ShipConfig::PreviewHasDeviceType(int type) const {
    return mShip && mShip->FindDeviceOfType(type, false);
}
