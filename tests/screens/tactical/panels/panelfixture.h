#pragma once
// Fixture of the battle HUD panel tests: the battle screen over the orders
// tests' battle (tacticalfixture.h) with the demo game's panel textures,
// plus what the panels read: crew under a campaign ship, device types
// changed for one test and put back, a recording network link and the
// scene's HUD switches.
#include <cstdio>
#include <string>
#include <vector>

#include "../tacticalfixture.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "screens/tactical/panels/ownshipbuttons.h"
#include "screens/tactical/panels/ownshippanel.h"
#include "screens/tactical/panels/squadronpanel.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/unpc.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace paneltest {

class PanelFixture : public tactest::TacticalFixture {
protected:
    void SetUp() override {
        TacticalFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(screen_->OwnShipPanel(), nullptr);
        TacState.PanelMode = 0;  // the screen's state outlives a test
        osp_ = screen_->OwnShipPanel();
    }
    void TearDown() override {
        SetTNetLink(nullptr);
        for (auto& [slot, saved] : savedTypes_) Universe->DeviceTypes[slot] = saved;
        savedTypes_.clear();
        TacState.PanelMode = 0;
        TacticalFixture::TearDown();
    }
    // A device type the test changes; put back at the end.
    UDeviceType& Type(int index) {
        bool saved = false;
        for (auto& p : savedTypes_) saved = saved || p.first == index;
        if (!saved) savedTypes_.emplace_back(index, Universe->DeviceTypes[index]);
        return Universe->DeviceTypes[index];
    }
    // An NPC under the ship's campaign ship (the first one is its captain).
    static UNPC* AddNPC(TShip* ship, const char* name, int rank, int face) {
        auto* n = new UNPC;
        EXPECT_TRUE(n->Init());
        n->Name = name;
        n->Rank = rank;
        n->Face = face;
        EXPECT_TRUE(n->SetParent(ship->uShip, -1));
        return n;
    }
    // The ship's first weapon of a device type, or null.
    static TWeapon* WeaponOf(TShip* ship, int type) {
        for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
            if (d->Category == 1 && d->DevType() == &Universe->DeviceTypes[type]) return d->AsTWeapon();
        return nullptr;
    }
    static std::string Format(const char* key, int n) {
        char buf[128];
        std::snprintf(buf, sizeof buf, GetText(key), n);
        return buf;
    }
    void Show(std::vector<TShip*> ships, int group = 0) {
        osp_->SetShips(ships, group);
        gui_.Frame(0.02f);
    }

    GSTacOwnShipPanel* osp_ = nullptr;
    shiptest::RecordingNet net_;
    std::vector<std::pair<int, UDeviceType>> savedTypes_;
};

}  // namespace paneltest
