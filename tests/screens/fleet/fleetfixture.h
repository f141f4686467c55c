/*
 * Builds a small running game around each test and takes it down again. SetUp swaps the global
 * disk, fonts and universe for its own, and TearDown puts back the disk and fonts and clears the
 * universe. Tests add ships and captains first, then call Open, which makes the screen from the
 * fleet as it stands, and run Frames to let it lay out and update. CardNames and CardOf read the
 * open screen and need Open before them.
 */
#pragma once
// Fixture of the fleet-screen tests: a headless GL device of 1024 x 768
// over the demo game folder (fonts, fleet textures, texts), a universe with
// the player's fleet and two ship classes ("Corvette" with an icon, 1000
// hull points; "Nowhere" without one), and helpers that add ships and
// captains before the screen is opened.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/fleet/gsfleet.h"
#include "screens/fleet/gsflpanels.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace fleettest {

constexpr int kW = 1024, kH = 768;

class FleetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        // TearDown runs after a skip too, so the disk is already saved by now, while fontTex_ is
        // still null and tells TearDown to leave the fonts alone.
        if (!gui_.Start(true, kW, kH)) GTEST_SKIP() << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        saved_[0] = GuiFontSmall, saved_[1] = GuiFontMedium, saved_[2] = GuiFontLarge;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex_, 0.3928571f);
        GuiFontMedium = CreateGuiFontFromTexture(fontTex_, 0.5f);
        GuiFontLarge = CreateGuiFontFromTexture(fontTex_, 0.75f);
        LoadTextFolders(disk_, 0);
        universe_ = std::make_unique<UUniverse>();
        // InitStoryProgress takes no universe, so the global has to point to the new one before
        // the call.
        Universe = universe_.get();
        fleet_ = InitStoryProgress();
        corvette_.Name = "Corvette";
        corvette_.HPmax = 1000;
        nowhere_.Name = "Nowhere";
        nowhere_.HPmax = 500;
        // The flag is global, so a value left by an earlier test is cleared here.
        FleetScreenReadOnly = 0;
        // Stands in for the 3D viewer: the display gets null, draws an empty preview and lays out
        // no slot spots.
        GSFL_ShipDisplay::MakeViewer = [](float, float, float, float) -> TShipViewer* { return nullptr; };
    }
    void TearDown() override {
        // The screen goes first, while the universe, fonts and device it uses still exist; the
        // device stops only after the font texture is released.
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        universe_.reset();
        Universe = nullptr;
        if (fontTex_) {
            GuiFontSmall = saved_[0], GuiFontMedium = saved_[1], GuiFontLarge = saved_[2];
            fontTex_->Release();
        }
        gui_.Stop();
        VDisk = savedDisk_;
    }

    UShip* Ship(const char* name, UShipClass* cls = nullptr) {
        auto* s = new UShip;
        s->Init();
        s->SetName(name);
        s->SetParent(fleet_, 0);
        s->Class = cls ? cls : &corvette_;
        return s;
    }
    UNPC* Npc(UShip* ship, const char* name, int id) {
        auto* n = new UNPC;
        n->Init();
        n->SetName(name);
        n->SetCaptainID(id);
        n->SetParent(ship, 0);
        return n;
    }
    GSFleet& Open() {
        screen_ = std::make_unique<GSFleet>(&gui_.Source());
        screen_->Show(false);
        return *screen_;
    }
    void Frames(int n, float dt = 1.0f / 30) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    // The card names in list order.
    std::string CardNames() {
        std::string s;
        for (int i = 0; i < screen_->Ships()->ItemCount(); ++i)
            s += std::string(i ? "|" : "") + screen_->Ships()->Card(i)->Ship()->GetName();
        return s;
    }
    // Compares with case, so "Warden" and "WARDEN" find different cards. Returns null for a ship
    // without a card, such as a destroyed one.
    GSFL_ShipCard* CardOf(const char* name) {
        for (int i = 0; i < screen_->Ships()->ItemCount(); ++i)
            if (std::string(screen_->Ships()->Card(i)->Ship()->GetName()) == name) return screen_->Ships()->Card(i);
        return nullptr;
    }

    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    DTexture* fontTex_ = nullptr;
    guiFont* saved_[3] = {};
    std::unique_ptr<UUniverse> universe_;
    UFleet* fleet_ = nullptr;
    // Ships point to these members, so they have to outlive the universe, which TearDown deletes
    // first.
    UShipClass corvette_, nowhere_;
    std::unique_ptr<GSFleet> screen_;
};

}  // namespace fleettest
