// Warnings about incoming craft: a ship of the player's race hears of the
// hostile craft heading for it, by kind (area-blast craft, three groups of
// attacking fighters, boarding craft), and not of craft that are docking,
// not attacking or friendly.
#include <functional>
#include <string>
#include <vector>

#include "tactics/craft/tcraft.h"
#include "tactics/ship/shipfixture.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"

namespace {

using namespace shiptest;

constexpr int kFighterBay = 20, kFighterClass = 10;
constexpr int kWarnings[] = {75, 76, 77, 78, 80};

class IncomingCraft : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        player_ = universe_->PlayersRace;
        enemy_ = player_ == 2 ? 1 : 2;
        universe_->Relations[player_][enemy_] = universe_->Relations[enemy_][player_] = 2;
        own_ = ShipWith(1, player_, {});
        own_->SetBehaviour(0);
        ASSERT_NE(own_->Warnings, nullptr);
        carrier_ = ShipWith(2, enemy_, {kFighterBay});
        for (TDevice* d = carrier_->FirstDevice(); d && !bay_; d = d->Next) bay_ = d->AsTWeapon();
        ASSERT_NE(bay_, nullptr);
        craft_ = ShipWith(kFighterClass, enemy_, {});
        shot_.Weapon = bay_;
        shot_.Ship = carrier_;
        shot_.Target = own_;
        craft_->CarrierShot = &shot_;
    }
    void TearDown() override {
        if (craft_) craft_->CarrierShot = nullptr;
        shot_.Weapon = nullptr;
        shot_.Ship = shot_.Target = nullptr;
        universe_->DeviceTypes[kFighterBay].Sets[22] = universe_->DeviceTypes[kFighterBay].Sets[20] = 0;
        ShipFixture::TearDown();
    }
    std::vector<int> Raised() const {
        std::vector<int> out;
        for (int id : kWarnings)
            if (own_->Warnings->Find(id)) out.push_back(id);
        return out;
    }
    int player_ = 0, enemy_ = 2;
    TShip* own_ = nullptr;
    TShip* carrier_ = nullptr;
    TShip* craft_ = nullptr;
    TWeapon* bay_ = nullptr;
    TShot shot_;
};

TEST_F(IncomingCraft, EachKindOfHostileCraftHasItsWarning) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::vector<int> warnings;
    } cases[] = {
        {"area-blast craft", [this] { shot_.WEnd.Kind = END_AREA; }, {75}},
        {"boarding craft", [this] { shot_.WEnd.Kind = END_ASSAULT; }, {80}},
        {"shield-draining boarding craft", [this] { shot_.WEnd.Kind = END_ASSAULT_SHIELD; }, {80}},
        {"attacking fighters of device set 22",
         [this] {
             shot_.WEnd.Kind = END_FIGHTER;
             bay_->Mode = Squad_Attack;
             universe_->DeviceTypes[kFighterBay].Sets[22] = 1;
         },
         {77}},
        {"fighters of device set 20 on their second attack order",
         [this] {
             shot_.WEnd.Kind = END_FIGHTER;
             bay_->Mode = Squad_AttackB;
             universe_->DeviceTypes[kFighterBay].Sets[20] = 1;
         },
         {78}},
        {"other attacking fighters",
         [this] {
             shot_.WEnd.Kind = END_FIGHTER;
             bay_->Mode = Squad_Attack;
         },
         {76}},
        {"fighters that only guard",
         [this] {
             shot_.WEnd.Kind = END_FIGHTER;
             bay_->Mode = Squad_Guard;
         },
         {}},
        {"a boarding craft docking elsewhere",
         [this] {
             shot_.WEnd.Kind = END_ASSAULT;
             craft_->State.Docking = 3;
         },
         {}},
        {"a boarding craft of a friendly race",
         [this] {
             shot_.WEnd.Kind = END_ASSAULT;
             craft_->uShip->SetRace(player_);
         },
         {}},
        {"a boarding craft heading elsewhere",
         [this] {
             shot_.WEnd.Kind = END_ASSAULT;
             shot_.Target = carrier_;
         },
         {}},
    };
    for (const Case& c : cases) {
        own_->Warnings->Clear();
        shot_.Target = own_;
        craft_->State.Docking = 0;
        craft_->uShip->SetRace(enemy_);
        universe_->DeviceTypes[kFighterBay].Sets[22] = universe_->DeviceTypes[kFighterBay].Sets[20] = 0;
        c.setup();
        own_->WarnIncomingBoats();
        EXPECT_EQ(Raised(), c.warnings) << c.what;
    }
}

TEST_F(IncomingCraft, OnlyShipsOfThePlayersRaceAreWarned) {
    shot_.WEnd.Kind = END_ASSAULT;
    shot_.Target = carrier_;
    carrier_->SetBehaviour(0);
    ASSERT_NE(carrier_->Warnings, nullptr);
    craft_->uShip->SetRace(player_);
    carrier_->WarnIncomingBoats();
    EXPECT_EQ(carrier_->Warnings->Find(80), nullptr);
}

}  // namespace
