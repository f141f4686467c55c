#pragma once
// Fixture of the refit tests: a universe with the player's fleet, one ship
// class of six slots (1, 2 weapons; 3 shields; 4 engines; 5 weapons or
// shields; 6 a set no category names) carrying boats, device types at 30
// (laser), 20 (shield), 15 (engine) and 25 (a unique-set cloak), a boat
// launcher at 10, and a spare stock. No device: the refit works on the
// preview's stand-in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/fleet/config/preview.h"
#include "screens/fleet/config/shiprefit.h"
#include "screens/fleet/gsfleet.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

namespace refittest {

enum { kLaser = 1, kShield = 2, kEngine = 3, kBomber = 4, kCloak = 5, kHeavy = 6 };

class RefitTest : public ::testing::Test {
protected:
    void SetUp() override {
        universe_ = std::make_unique<UUniverse>();
        Universe = universe_.get();
        fleet_ = InitStoryProgress();
        Story().DifficultyLevel = 1;
        FleetScreenReadOnly = 0;
        Universe->EnergySystem.ResourcePointRepair[1] = 10;
        for (int& n : Story().DevTypeStock) n = 0;
        Story().DevTypeStock[kLaser] = 2;
        Story().DevTypeStock[kShield] = 1;
        Story().DevTypeStock[kEngine] = 1;
        Story().DevTypeStock[kBomber] = 3;
        Story().DevTypeStock[kCloak] = 1;
        Type(kLaser, "Laser", 30, 1, {31});
        Type(kShield, "Shield", 20, 2, {41});
        Type(kEngine, "Engine", 15, 3, {51});
        UDeviceType* b = Type(kBomber, "Bomber", 10, 1, {31});
        b->v.weapon.End[0].effect = 4;
        b->v.weapon.Carried = 2;
        b->v.weapon.CountDec = 4;
        Type(kCloak, "Cloak", 25, 4, {17, 31});
        Type(kHeavy, "Heavy", 1250, 1, {32});
        cls_ = &Universe->ShipClasses[1];
        cls_->ID = 1;
        cls_->Name = "Frigate";
        cls_->HPmax = 1000;
        cls_->Carrier = 5;
        cls_->NumLogSlots = 6;
        const std::vector<std::vector<int>> slots = {{31}, {31}, {41}, {51}, {31, 41}, {30}};
        for (int s = 1; s <= 6; ++s) {
            cls_->LogSlots[s] = new uint8_t[kDeviceSetFlags]();
            for (int set : slots[s - 1]) cls_->LogSlots[s][set] = 1;
        }
    }
    void TearDown() override {
        refit_.reset();
        universe_.reset();
        Universe = nullptr;
        FleetScreenReadOnly = 0;
    }

    UDeviceType* Type(int id, const char* name, int price, int category, std::initializer_list<int> sets) {
        UDeviceType* t = &Universe->DeviceTypes[id];
        t->ID = id;
        t->Name = name;
        t->InstallRP = price;
        t->Category = category;
        t->Available = true;
        for (int s : sets) t->Sets[s] = 1;
        return t;
    }
    // The fixture ship: 100 points, a laser in slot 1, a shield damaged 40 %
    // in slot 3, hull damaged 35 %.
    UShip* MakeShip(const char* name = "Rorediver") {
        auto* s = new UShip;
        s->Init();
        s->SetName(name);
        s->SetParent(fleet_, 0);
        s->Class = cls_;
        s->AvailResourcePoints = 100;
        s->HPrecent = 35;
        s->HullDamLevels = {0.5f, 0.25f};
        EXPECT_NE(s->InstallDevice(kLaser, 1), nullptr);
        UDevice* sh = s->InstallDevice(kShield, 3);
        EXPECT_NE(sh, nullptr);
        if (sh) sh->HPrecent = 40;
        return s;
    }
    fleet::ShipRefit& Refit(UShip* ship) {
        if (!refit_) {
            refit_ = std::make_unique<fleet::ShipRefit>();
            refit_->On.Flash = [this](const std::string& t) { flashes_.push_back(t); };
        }
        refit_->Refresh(ship, nullptr);
        return *refit_;
    }
    // The type in each slot, "." for an empty one.
    static std::string Slots(const UShip* s) {
        std::string out;
        for (int i = 1; i <= s->Class->NumLogSlots; ++i)
            out += s->SlotDevices[i] ? char('0' + s->SlotDevices[i]->Type->ID) : '.';
        return out;
    }
    static int Boats(UShip* s) {
        int n = 0;
        for (UDevice* d : fleet::ShipDevices(s)) n += fleet::IsBoat(d) && d->index == 0;
        return n;
    }
    // The preview carries exactly the ship's devices.
    static ::testing::AssertionResult PreviewAgrees(fleet::ShipRefit& r) {
        const std::vector<UDevice*> devs = fleet::ShipDevices(r.Ship());
        if (int(devs.size()) != r.Preview()->Count())
            return ::testing::AssertionFailure()
                   << devs.size() << " devices on the ship, " << r.Preview()->Count() << " in the preview";
        for (UDevice* d : devs)
            if (!r.Preview()->Has(d)) return ::testing::AssertionFailure() << "a device without its preview device";
        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<UUniverse> universe_;
    UFleet* fleet_ = nullptr;
    UShipClass* cls_ = nullptr;
    std::unique_ptr<fleet::ShipRefit> refit_;
    std::vector<std::string> flashes_;
};

}  // namespace refittest
