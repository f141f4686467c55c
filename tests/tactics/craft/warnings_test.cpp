// Warnings about incoming craft: a ship of the player's race hears of the
// hostile craft heading for it, by kind (area-blast craft, three groups of
// attacking fighters, boarding craft), and not of craft that are docking,
// not attacking or friendly; a lost craft warns its launcher's ship (a
// boat its destination) by kind, side and what is left.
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
// Raised looks for these ids alone and in this order, so an expected list must keep the order, and
// a warning with another id would go unnoticed.
constexpr int kWarnings[] = {75, 76, 77, 78, 80};

// Nothing is launched here: the fixture joins an enemy craft to a shot by hand. The craft's
// CarrierShot points to shot_, which names the bay, the carrier and the target, so a test can
// change one link or field at a time without running the battle.
class IncomingCraft : public ShipFixture {
protected:
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        player_ = universe_->PlayersRace;
        // Picks a race other than the player's: player 2 gives enemy 1, any other player gives
        // enemy 2. The relation is then set in both directions.
        enemy_ = player_ == 2 ? 1 : 2;
        universe_->Relations[player_][enemy_] = universe_->Relations[enemy_][player_] = 2;
        own_ = ShipWith(1, player_, {});
        own_->SetBehaviour(0);
        ASSERT_NE(own_->Warnings, nullptr);
        carrier_ = ShipWith(2, enemy_, {kFighterBay});
        // The loop ends at the first device that AsTWeapon gives back as a weapon; for others it
        // yields null and the search goes on.
        for (TDevice* d = carrier_->FirstDevice(); d && !bay_; d = d->Next) bay_ = d->AsTWeapon();
        ASSERT_NE(bay_, nullptr);
        craft_ = ShipWith(kFighterClass, enemy_, {});
        shot_.Weapon = bay_;
        shot_.Ship = carrier_;
        shot_.Target = own_;
        craft_->CarrierShot = &shot_;
    }
    void TearDown() override {
        // TearDown also runs when SetUp stopped early, so craft_ may still be null. The links are
        // cut before the base class tears down, because shot_ is a member of the fixture and not a
        // shot the bay made.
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
    // The loop resets the target, docking state, race and device sets before each setup, but not
    // WEnd.Kind or the bay's Mode. Each setup must therefore set its own Kind, and each fighter
    // case its own Mode as well.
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
             // The shot still targets own_, so the docking state alone has to silence the warning.
             craft_->State.Docking = 3;
         },
         {}},
        {"a boarding craft of a friendly race",
         [this] {
             shot_.WEnd.Kind = END_ASSAULT;
             // Only the craft changes race; its carrier and bay stay with the enemy. The expected
             // silence shows that the craft's own race decides.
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
        // Without this, Find would still see the warnings of the case before. All resets must come
        // ahead of c.setup(), which overrides some of them.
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

// The roles are swapped: a boarding craft of the player's race heads for the enemy carrier. The
// same approach raises 80 on a ship of the player's race, so only the race of the ship being
// approached explains the silence.
TEST_F(IncomingCraft, OnlyShipsOfThePlayersRaceAreWarned) {
    shot_.WEnd.Kind = END_ASSAULT;
    shot_.Target = carrier_;
    carrier_->SetBehaviour(0);
    // The carrier must have a warning list, so that a null from Find means the warning was not
    // raised.
    ASSERT_NE(carrier_->Warnings, nullptr);
    craft_->uShip->SetRace(player_);
    carrier_->WarnIncomingBoats();
    EXPECT_EQ(carrier_->Warnings->Find(80), nullptr);
}

// A craft that is lost warns its launcher's ship (a boat its destination)
// by its kind, its side and what its launcher has left, one row of the
// table each.
class LostCraft : public ShipFixture {
protected:
    // No ships are made here, unlike in IncomingCraft, since each row of the table builds and
    // deletes its own.
    void SetUp() override {
        ShipFixture::SetUp();
        if (HasFatalFailure()) return;
        player_ = universe_->PlayersRace;
        enemy_ = player_ == 2 ? 1 : 2;
        universe_->Relations[player_][enemy_] = universe_->Relations[enemy_][player_] = 2;
    }
    void TearDown() override {
        // A failed ASSERT leaves the test in the middle of a row, with that row's device set still
        // switched on.
        universe_->DeviceTypes[kFighterBay].Sets[22] = universe_->DeviceTypes[kFighterBay].Sets[20] = 0;
        ShipFixture::TearDown();
    }
    int player_ = 0, enemy_ = 2;
};

TEST_F(LostCraft, EachRowOfTheTableRaisesItsWarning) {
    // Every id that a row can expect. All are searched on each row, so a second warning from this
    // list raised beside the right one fails the row too.
    constexpr int kLostWarnings[] = {3, 4, 26, 27, 28, 29, 30, 31, 32, 36, 38, 79, 81};
    struct Case {
        const char* what;
        int kind;
        bool playerCraft;
        int left, otherBay;  // craft of the launcher, of a second fighter bay (-1: none)
        int set;             // device set of the launcher's type (0 none)
        bool breached, otherBoat;
        int warning;  // 0: none
    } cases[] = {
        {"boarding craft, launcher empty", 4, true, 0, -1, 0, false, false, 36},
        {"boarding craft at a breached guide", 4, true, 0, -1, 0, true, false, 38},
        {"boarding craft with more aboard", 4, true, 2, -1, 0, false, false, 0},
        {"hostile boarding craft, launcher empty", 4, false, 0, -1, 0, false, false, 81},
        {"fighter, launcher still has craft", 5, true, 2, -1, 0, false, false, 26},
        {"fighter of set 22 with craft left", 5, true, 2, -1, 22, false, false, 28},
        {"fighter of set 20 with craft left", 5, true, 2, -1, 20, false, false, 30},
        {"last fighter, another bay has craft", 5, true, 0, 3, 0, false, false, 27},
        {"last fighter of set 22, another bay", 5, true, 0, 3, 22, false, false, 29},
        {"last fighter of set 20, another bay", 5, true, 0, 3, 20, false, false, 31},
        {"the player's last fighter", 5, true, 0, 0, 0, false, false, 32},
        {"the player's last fighter, no second bay", 5, true, 0, -1, 0, false, false, 32},
        {"hostile fighter, launcher empty", 5, false, 0, -1, 0, false, false, 79},
        {"hostile fighter, launcher has craft", 5, false, 2, -1, 0, false, false, 0},
        {"boat, another boat underway", 6, true, 0, -1, 0, false, true, 3},
        {"boat, the last one", 6, true, 0, -1, 0, false, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sets are written on every row, which also clears what the row before left: set 22
        // gives 1 and 0, set 0 gives 0 and 0.
        universe_->DeviceTypes[kFighterBay].Sets[22] = c.set == 22;
        universe_->DeviceTypes[kFighterBay].Sets[20] = c.set == 20;
        const int side = c.playerCraft ? player_ : enemy_;
        std::vector<int> bays{kFighterBay};
        // An otherBay of 0 still installs a second bay, only an empty one, while -1 installs none.
        // Both lead to warning 32 for the player's last fighter.
        if (c.otherBay >= 0) bays.push_back(kFighterBay);
        UShip* u = NewUShip(2, side, "Carrier");
        for (int b : bays) ASSERT_NE(u->InstallDevice(b, 0), nullptr);
        TShip* carrier = Build(u, true);
        TShip* target = ShipWith(1, c.playerCraft ? enemy_ : player_, {}, "Target");
        for (TShip* s : {carrier, target}) {
            s->SetBehaviour(0);
            ASSERT_NE(s->Warnings, nullptr);
        }
        TWeapon* bay = DeviceOfCategory(carrier, 1)->AsTWeapon();
        // This is what remains without the lost craft, which is counted by shot.Count instead. A
        // left of 0 thus means the launcher is empty once the craft is gone.
        bay->UDev->Count = c.left;
        if (c.otherBay >= 0) DeviceOfCategory(carrier, 1, 1)->UDev->Count = c.otherBay;
        TShot shot;
        // A boat's shot has no launching weapon, and its warning is looked for on the target
        // further down.
        shot.Weapon = c.kind == 6 ? nullptr : bay;
        shot.Ship = carrier;
        shot.Target = target;
        shot.Count = 1;
        TShip* craft = ShipWith(kFighterClass, side, {}, "Craft");
        craft->CarrierShot = &shot;
        craft->LaunchRecord = &shot;
        craft->CraftKind = c.kind;
        // The docking is linked from both sides: guide 0 holds the craft, and the craft's state
        // names the target and that guide. With kind and count unchanged, the breach alone turns
        // warning 36 into 38.
        if (c.breached) {
            target->Guides[0].Ship = craft;
            target->Guides[0].Breached = true;
            craft->State.Docking = 4;
            craft->State.DockTarget = target;
            craft->State.DockGuide = 0;
        }
        TShip* otherBoat = nullptr;
        if (c.otherBoat) {
            // This boat gets no shot; its side and kind are enough to make the lost boat raise 3
            // instead of 4.
            otherBoat = ShipWith(kFighterClass, side, {}, "Other boat");
            otherBoat->CraftKind = 6;
        }
        craft->Explode(-1);
        EXPECT_EQ(shot.Count, 0u) << "the lost craft counts no more";
        TWarnings* told = c.kind == 6 ? target->Warnings : carrier->Warnings;
        std::vector<int> raised;
        for (int id : kLostWarnings)
            if (told->Find(id)) raised.push_back(id);
        // The whole list is compared: a warning of 36 expects exactly {36}, and 0 expects an empty
        // list.
        EXPECT_EQ(raised, c.warning ? std::vector<int>{c.warning} : std::vector<int>{});
        // The links between craft, target and the local shot are cut before the deletes, so no
        // destructor can follow them to an object already gone.
        if (c.breached) target->Guides[0].Ship = nullptr, craft->State.DockTarget = nullptr;
        craft->CarrierShot = nullptr;
        craft->LaunchRecord = nullptr;
        shot.Weapon = nullptr;
        shot.Ship = shot.Target = nullptr;
        delete craft;
        // Null on most rows, which delete accepts. A boat left over from its row could make the
        // next row's last boat look like one of two.
        delete otherBoat;
        delete target;
        delete carrier;
    }
}

}  // namespace
