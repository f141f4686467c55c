/*
 * Shows a battle ship of a multiplayer game in the refit lists and turns each change the player
 * asks for into a request to the host. The lists call back into this panel for ship, stock, price
 * and budget, and it answers from the session and from the ship its Source names. Before each base
 * update it condenses that state into a row of numbers and compares it with the last one, so a
 * granted request shows up only once the ship, stock or budget has really changed.
 */
#include "screens/fleet/config/mpshipconfig.h"

#include <cstdio>

#include "game/neighbours.h"
#include "net/session/gmulti.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/config/mprequests.h"
#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/refitlists.h"
#include "screens/fleet/config/shipfit.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GMPSC_ShipConfig)

GMPSC_ShipConfig::GMPSC_ShipConfig(guiScreen* screen, Source source, GMulti* game)
    : GSFL_SCPanel(screen), mSource(std::move(source)), mGame(game) {
    // No Accept and Undo below the slot column: it runs further down.
    BuildLists(this, 16, "Gui\\Fleet\\DevicesTRightMP");
}

GMulti* GMPSC_ShipConfig::Game() const { return mGame ? mGame : gMulti; }

uint32_t GMPSC_ShipConfig::PlayerId() const { return mSource.Player ? mSource.Player() : 0; }

// The ship is fetched first because everything after it reads mShip. Selecting slot 0 clears the
// old ship's highlight and information page, and storing the reading here keeps the next OnUpdate
// from finding the same change again.
void GMPSC_ShipConfig::Refresh() {
    mShip = mSource.Ship ? mSource.Ship() : nullptr;
    ++mRefreshes;
    SlotList()->SelectSlot(0);
    SetMode(Mode());
    mReading = Reading();
    UpdatePointsLine();
    SetDirty();
}

// The order is fixed: unit number, budget, one type per slot, a type and count pair per device,
// then the stock. An empty slot gives 0 and keeps its place, so a device that moves from slot 1 to
// slot 2 changes the reading: 12, 0 becomes 0, 12.
std::vector<int64_t> GMPSC_ShipConfig::Reading() const {
    std::vector<int64_t> r;
    r.push_back(fleet::ShipUnitNumber(mShip));
    r.push_back(Budget());
    const UShip* ship = Ship();
    if (ship && ship->Class) {
        for (int s = 1; s <= ship->Class->NumLogSlots && s <= kMaxLogSlots; ++s) {
            const UDevice* d = ship->SlotDevices[s];
            r.push_back(d && d->Type ? d->Type->ID : 0);
        }
    }
    for (const UDevice* d : fleet::ShipDevices(const_cast<UShip*>(ship))) {
        r.push_back(d->Type ? d->Type->ID : 0);
        r.push_back(d->Count);
    }
    // The team's stock of every type the lists may offer.
    for (int t = 1; t < kMPDeviceTypes; ++t) r.push_back(StockQuantity(t));
    return r;
}

void GMPSC_ShipConfig::UpdatePointsLine() {
    char line[128];
    // The caption is escaped so that braces in the translated text are not taken for colour codes;
    // the {1} before the number is meant as one.
    std::snprintf(line, sizeof line, "%s: {1}%lld", fleet::EscapeColourCodes(GetText("fltcap_ResourcePoints")).c_str(),
                  static_cast<long long>(Budget()));
    if (line != PointsLine()) SetPointsLine(line);
}

void GMPSC_ShipConfig::OnUpdate(float dt, bool before) {
    // The battle ship changes under the panel (the host's answers, damage,
    // the team's stock and budget): read it anew every frame and build the
    // lists again when what they show changed.
    if (before) {
        mShip = mSource.Ship ? mSource.Ship() : nullptr;
        std::vector<int64_t> now = Reading();
        if (now != mReading) {
            mReading = std::move(now);
            ++mRereads;
            ListsDue();
            UpdatePointsLine();
        }
    }
    GSFL_SCPanel::OnUpdate(dt, before);
}

void GMPSC_ShipConfig::ShowDeviceInfo(const UDeviceType* type) {
    if (mSource.ShowInfo) mSource.ShowInfo(type);
}

void GMPSC_ShipConfig::HighlightSlot(int slot) {
    GSFL_SCPanel::HighlightSlot(slot);
    if (mSource.Highlight) mSource.Highlight(slot);
}

// With slot 0 this asks for a boat, which is how AddSquadron uses it. Nothing on the ship changes
// here.
void GMPSC_ShipConfig::InstallDevice(int type, int slot) {
    ShowDeviceInfo(fleet::DeviceTypeOf(type));
    fleet::MPRefitRequests(mGame, PlayerId()).InstallDevice(fleet::ShipUnitNumber(mShip), type, slot);
}

bool GMPSC_ShipConfig::AddSquadron(int type) {
    InstallDevice(type, 0);
    return true;
}

// True means that the removal was asked for, not that the device is gone; the host decides that
// later.
bool GMPSC_ShipConfig::RemoveSlotDevice(int slot) {
    fleet::MPRefitRequests(mGame, PlayerId()).RemoveDevice(fleet::SlotDeviceUnitNumber(mShip, slot));
    return true;
}

bool GMPSC_ShipConfig::RemoveSquadronDevice(UDevice* device) {
    fleet::MPRefitRequests(mGame, PlayerId()).RemoveDevice(fleet::DeviceUnitNumber(mShip, device));
    return true;
}

bool GMPSC_ShipConfig::InstallFromStock(int type, int slot) {
    if (!fleet::SlotAcceptsDrop(Ship(), type, slot, true)) return false;
    InstallDevice(type, slot);
    return true;
}

int GMPSC_ShipConfig::InstallFromStockFirstFit(int type) {
    const UShip* ship = Ship();
    if (!ship || !ship->Class) return 0;
    // Only empty slots are tried, from the lowest number up. The slot returned is the one asked
    // for, and it stays empty until the host's answer arrives.
    for (int s = 1; s <= ship->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
        if (!ship->SlotDevices[s] && fleet::SlotAcceptsDrop(ship, type, s, true)) {
            InstallDevice(type, s);
            return s;
        }
    return 0;
}

UShip* GMPSC_ShipConfig::Ship() const { return mShip ? mShip->uShip : nullptr; }

// A missing game, player or team counts as no stock, as does a type outside 1 to kMPDeviceTypes -
// 1, which would miss the table.
int32_t GMPSC_ShipConfig::StockQuantity(int type) const {
    GMulti* g = Game();
    MPPlayerSlot* p = g ? g->FindPlayer(PlayerId()) : nullptr;
    MPTeamSettings* team = p ? g->TeamOf(*p) : nullptr;
    return team && type > 0 && type < kMPDeviceTypes ? team->DevTypeStock[type] : 0;
}

bool GMPSC_ShipConfig::OffersDevice(const UDeviceType& type) const {
    return StockQuantity(type.ID) > 0 || PreviewHasDeviceType(type.ID);
}

// Unlike OffersDevice this takes any stock other than 0, so a negative count also offers the boat.
bool GMPSC_ShipConfig::OffersBoat(const UDeviceType& type) const {
    return StockQuantity(type.ID) != 0 || PreviewHasDeviceType(type.ID);
}

// Without a ship or class civ is -1, and then only types open to every civilisation (-1) pass. A
// budget equal to the price is enough.
bool GMPSC_ShipConfig::MayFit(const UDeviceType& type) const {
    const UShip* ship = Ship();
    const int civ = ship && ship->Class ? ship->Class->Civilization : -1;
    return (type.Civilization == -1 || type.Civilization == civ) && StockQuantity(type.ID) != 0 &&
           Budget() >= Price(type);
}

int32_t GMPSC_ShipConfig::Price(const UDeviceType& type) const { return type.MPValue; }

int64_t GMPSC_ShipConfig::Budget() const {
    GMulti* g = Game();
    return g ? g->GetShipValueBudget(PlayerId()) : 0;
}

bool GMPSC_ShipConfig::ShipTypeAllows(int type) const { return fleet::ShipTypeAllows(Ship(), type); }

bool GMPSC_ShipConfig::PreviewHasDeviceType(int type) const {
    return mShip && mShip->FindDeviceOfType(type, false);
}
