// The order registry: the built-in and user orders, which unit may take
// which order against which target, giving an order (its command script,
// its record 3110 in a multiplayer session), the icons, the user orders of
// mod_commands.ini and the story's hidden orders.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/defxbase.h"
#include "ordersfixture.h"
#include "script/expr.h"
#include "tactics/gates/tgate.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"

namespace {

using orderstest::InputErrorSeen;
using orderstest::OrdersFixture;
using shiptest::RecordingNet;

constexpr int kAlly = 0, kStranger = 3;
// Index into the universe's DeviceTypes; AddShip installs it, and Bay then finds it as the ship's
// craft launcher.
constexpr int kFighterBay = 20;

// The console tap is set as a plain function, which can carry no state of its own, so the list it
// fills is reached through this pointer. While it is null, Tap drops the lines.
std::vector<std::string>* tapped = nullptr;
void Tap(const char* line) {
    if (tapped) tapped->push_back(line);
}

// Fixture of a battle with the player's and the enemy's ships plus three more: an allied one, a
// neutral one and one of the player's race that cannot move. Tests reach the first two groups
// through Own and Enemy and the rest through the members below.
class Commands : public OrdersFixture {
protected:
    void SetUp() override {
        OrdersFixture::SetUp();
        // A fatal assertion only leaves the function it stands in, so a failed base SetUp still
        // returns here. Without this check the code below would run on a battle that was not set
        // up.
        if (HasFatalFailure()) return;
        // Race 0 is allied to the player's race 1; race 3 (without race
        // AI) is neither allied nor hostile; race 2 is hostile.
        universe_->Races[kStranger].ID = kStranger;
        ASSERT_NE(BuildBattle(), nullptr);
        GiveAI(kAlly);
        // Each race's AI holds its own relations, so the alliance is entered on both sides.
        AI(kAlly)->Relations[kOwn] = TAIRace::kAllied;
        AI(kOwn)->Relations[kAlly] = TAIRace::kAllied;
        ally_ = AddShip(1, kAlly, "Ally", {4});
        stranger_ = AddShip(1, kStranger, "Stranger", {4});
        // Device type 4 is the ion drive. Leaving it out is what makes this ship fail the orders
        // that need a working drive.
        drifter_ = AddShip(1, kOwn, "Drifter", {1, 3, 7});  // no drive
    }
    void TearDown() override {
        // Session tests link a RecordingNet that lives on their stack. Unlinking here also covers
        // a test that leaves early through a failed ASSERT, so the link does not outlast the
        // object it points to.
        SetTNetLink(nullptr);
        OrdersFixture::TearDown();
    }
    // Makes the universe's ship, fits its devices and only then brings it into the scene, so the
    // tactical ship is added with its devices already there. The checks are EXPECT because gtest's
    // ASSERT cannot be used in a function that returns a value.
    TShip* AddShip(int cls, int race, const char* name, std::initializer_list<int> devices) {
        UShip* u = NewUShip(cls, race, name, location_);
        for (int d : devices) EXPECT_NE(u->InstallDevice(d, 0), nullptr) << "device type " << d;
        TShip* s = scene_->Ship_Add(u, true);
        EXPECT_NE(s, nullptr) << name;
        return s;
    }
    // Walks the ship's device list and returns the first weapon that launches craft, or null if
    // there is none; the tests assert the result before they use it.
    static TWeapon* Bay(TShip* s) {
        for (TDevice* d = s->FirstDevice(); d; d = d->Next)
            if (TWeapon* w = d->AsTWeapon(); w && w->IsCraftLauncher()) return w;
        return nullptr;
    }
    // An unknown order name is recorded as a failure as well as answered with false. Otherwise a
    // misspelt name would pass unnoticed in any check that expects a refusal.
    static bool Can(const char* order, Vars* unit, Vars* target) {
        TCommand* c = FindCommand(order);
        EXPECT_NE(c, nullptr) << order;
        return c && c->CanExecute(unit, target);
    }

    TShip* ally_ = nullptr;
    TShip* stranger_ = nullptr;
    TShip* drifter_ = nullptr;
};

// ---------------------------------------------------------------- the registry

TEST_F(Commands, TheRegistryHoldsTheBuiltInsInOrderThenTheDemoOrder) {
    // A squad of -1 means that the order has no squadron code; codes from 0 up are also looked up
    // in reverse through FindSquadCommand.
    struct Row {
        const char* name;
        int type, squad;
        bool needsTarget;
    } rows[] = {
        {"Idle", ctShip, -1, false},
        {"RunAway", ctShip, -1, true},
        {"Close", ctShip, -1, true},
        {"Recon", ctShip, -1, true},
        {"Stealth", ctShip, -1, true},
        {"Artillery", ctShip, -1, true},
        {"DrainShield", ctShip, -1, true},
        {"DestroyHull", ctShip, -1, true},
        {"AttackDevice", ctShip, -1, true},
        {"SpecAttack", ctShip, -1, true},
        {"Guard", ctShip, -1, true},
        {"HoldPosition", ctShip, -1, false},
        {"LongRange", ctShip, -1, false},
        {"JumpOut", ctShip, -1, true},
        {"Close_Group", ctShipGroup, -1, true},
        {"HoldPosition_Group", ctShipGroup, -1, false},
        {"RunAway_Group", ctShipGroup, -1, true},
        {"DrainShield_Group", ctShipGroup, -1, true},
        {"AttackDevice_Group", ctShipGroup, -1, true},
        {"Destroy_Group", ctShipGroup, -1, true},
        {"Siege_Group", ctShipGroup, -1, true},
        {"Guard_Group", ctShipGroup, -1, true},
        {"Squad_Home", ctSquad, 0, false},
        {"Squad_Evade", ctSquad, 1, true},
        {"Squad_Close", ctSquad, 2, true},
        {"Squad_Guard", ctSquad, 3, true},
        {"Squad_Patrol", ctSquad, 4, false},
        {"Squad_Attack", ctSquad, 5, true},
        {"Squad_AttackB", ctSquad, 6, true},
        {"Squad_Transfer", ctSquad, 7, true},
        // The demo game's mod_commands.ini: Single 10 "Escort" 1 2 ;
        {"Escort", ctShip, -1, true},
    };
    // This has to be fatal: the loop takes one row for each registered order, so a longer list
    // would read past the end of rows.
    ASSERT_EQ(CommandList.Count, int(std::size(rows)));
    int i = 0;
    for (TCommand* c : CommandList) {
        const Row& r = rows[i++];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(c->Name(), r.name);
        EXPECT_EQ(c->Type(), r.type);
        EXPECT_EQ(c->SquadCode(), r.squad);
        EXPECT_EQ(c->NeedsTarget(), r.needsTarget);
        EXPECT_EQ(c->Disabled, 0);
        // The code must lead back to the very same order object, not just to one of the same type.
        if (r.squad >= 0) {
            EXPECT_EQ(FindSquadCommand(r.squad), c);
        }
    }
    // The demo's order took the place of "Recon" on F10; Recon keeps no key.
    EXPECT_STREQ(ShipCommandKeys[9].Name, "Escort");
    // Windows numbers the function keys from F1 = 0x70, so F10 is 0x70 + 9 = 0x79. Entry 10 of the
    // file is row 9 of the table, since the file counts from 1.
    EXPECT_EQ(ShipCommandKeys[9].Key, 0x79);
    EXPECT_STREQ(ShipCommandKeys[9].Label, "F10");
    // The lower-case name still finds the order, and the cast gives null unless it is a user
    // order.
    auto* escort = dynamic_cast<TCommand_User*>(FindCommand("escort"));
    ASSERT_NE(escort, nullptr);
    // The integers 1 and 2 of the entry are joined into one mask, so either kind of target is
    // accepted.
    EXPECT_EQ(escort->TargetMask, kTargetOwnRace | kTargetAllied);
}

TEST_F(Commands, FindCommandIgnoresCaseAndNeverFindsAUserOrderNamedLikeABuiltIn) {
    TCommand* close = FindCommand("close");
    ASSERT_NE(close, nullptr);
    EXPECT_STREQ(close->Name(), "Close");
    EXPECT_EQ(dynamic_cast<TCommand_User*>(close), nullptr);
    // The twin differs from the built-in order only in case. It is appended to the list, yet both
    // spellings go on finding the built-in one, so a user order cannot take over an existing name.
    auto* twin = new TCommand_User("CLOSE", ctShip, 0);
    RegisterCommand(twin);
    EXPECT_EQ(FindCommand("Close"), close);
    EXPECT_EQ(FindCommand("CLOSE"), close);
    EXPECT_EQ(CommandList.Last(), twin);
    EXPECT_EQ(FindCommand("Dance"), nullptr);
    EXPECT_EQ(FindCommand(nullptr), nullptr);
    // Squadron codes run from 0 to 7, so 8 is the first one without an order.
    EXPECT_EQ(FindSquadCommand(8), nullptr);
}

// ---------------------------------------------------------------- CanExecute

// Order x target kind, for a ship with a working drive (Own(0)), a ship
// without one, a fighter bay and the kinds of target: the player's own
// race, allied, neutral, hostile, a gate, none, the unit itself.
TEST_F(Commands, WhichOrderAUnitMayTakeAgainstWhichTarget) {
    TShip* ship = Own(0);
    TShip* own = Own(1);
    TShip* hostile = Enemy(0);
    TGate* gate = AddGate("Northgate");
    TShip* carrier = AddShip(2, kOwn, "Carrier", {kFighterBay, 4});
    TShip* enemyCarrier = AddShip(2, kEnemy, "EnemyCarrier", {kFighterBay, 4});
    TWeapon* bay = Bay(carrier);
    TWeapon* enemyBay = Bay(enemyCarrier);
    ASSERT_NE(bay, nullptr);
    ASSERT_NE(enemyBay, nullptr);
    // Precondition for the Squad_AttackB row, which expects the order to be allowed because this
    // bay's fighters carry two weapons.
    ASSERT_TRUE(bay->DualArmed);
    // Units and targets are both held as Vars, so ships, weapons and gates fit the same columns
    // and a row can pair an order with the wrong kind of unit.
    struct Case {
        const char* order;
        Vars* unit;
        Vars* target;
        bool allowed;
        const char* why;
    } cases[] = {
        {"Idle", drifter_, nullptr, true, "Idle needs no drive"},
        {"Idle", drifter_, hostile, true, "Idle checks no target"},
        {"Idle", bay, nullptr, false, "Idle is for ships"},
        {"Close", drifter_, hostile, false, "no working drive"},
        {"HoldPosition", drifter_, nullptr, false, "no working drive"},
        {"JumpOut", drifter_, nullptr, false, "no working drive"},
        {"Close", ship, own, true, "own race"},
        {"Close", ship, ally_, true, "allied"},
        {"Close", ship, stranger_, true, "neutral"},
        {"Close", ship, hostile, true, "hostile"},
        {"Close", ship, gate, true, "gate"},
        {"Close", ship, nullptr, true, "no target"},
        {"Close", ship, ship, false, "itself"},
        {"RunAway", ship, ship, false, "itself"},
        {"Close", bay, hostile, false, "a ship order for a weapon"},
        {"Guard", ship, own, true, "own race"},
        {"Guard", ship, ally_, true, "allied"},
        {"Guard", ship, stranger_, true, "neutral"},
        {"Guard", ship, hostile, false, "hostile"},
        {"Guard", ship, gate, false, "gate"},
        {"Guard", ship, ship, false, "itself"},
        {"Recon", ship, own, false, "own race"},
        {"Recon", ship, ally_, false, "allied"},
        {"Recon", ship, stranger_, true, "neutral"},
        {"Recon", ship, gate, true, "gate"},
        {"HoldPosition", ship, hostile, true, "checks no target"},
        {"HoldPosition", ship, own, true, "checks no target"},
        {"HoldPosition", ship, gate, true, "checks no target"},
        {"Guard_Group", ship, hostile, false, "hostile"},
        {"Close_Group", ship, hostile, true, "hostile"},
        {"JumpOut", ship, nullptr, true, "no target: a drive suffices"},
        {"JumpOut", ship, gate, true, "a gate without secret"},
        {"JumpOut", ship, hostile, false, "only gates"},
        {"LongRange", ship, hostile, false, "no long-range drive"},
        {"DrainShield", ship, hostile, false, "no device of set 70"},
        {"Squad_Home", bay, nullptr, true, "checks no target"},
        {"Squad_Home", bay, hostile, true, "checks no target"},
        {"Squad_Patrol", bay, gate, true, "checks no target"},
        {"Squad_Home", ship, nullptr, false, "a squadron order for a ship"},
        {"Squad_Close", bay, hostile, true, "hostile"},
        {"Squad_Close", bay, own, true, "own race"},
        {"Squad_Close", bay, gate, false, "neither ship nor squadron"},
        {"Squad_Close", bay, bay, false, "itself"},
        {"Squad_Guard", bay, hostile, false, "hostile"},
        {"Squad_Guard", bay, ally_, true, "allied"},
        {"Squad_Evade", bay, hostile, false, "no ship targets"},
        {"Squad_Evade", bay, enemyBay, false, "no craft of that squadron out"},
        {"Squad_AttackB", bay, hostile, true, "hostile; the bay's fighters carry two weapons"},
        {"Squad_Transfer", bay, own, true, "another ship of the own race"},
        {"Squad_Transfer", bay, carrier, false, "its own carrier"},
        {"Squad_Transfer", bay, hostile, false, "hostile"},
        {"Squad_Transfer", bay, enemyBay, false, "no squadron targets"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row together
    // with its reason.
    for (const Case& c : cases)
        EXPECT_EQ(Can(c.order, c.unit, c.target), c.allowed) << c.order << ": " << c.why;
}

// The attacking orders need a working device of set 70 and a weapon of the
// purpose with ammunition; SpecAttack and Siege_Group a second set;
// LongRange the long-range drive; JumpOut through a gate the gate's secret
// theory fully scanned.
TEST_F(Commands, TheFurtherConditionsFollowTheShipsDevices) {
    TShip* ship = Own(0);  // pulse laser (purposes 1 and 2), ion drive
    TShip* hostile = Enemy(0);
    // These are references into the universe's type table, shared by all devices of the type.
    // Changing Sets here therefore acts at once on the ship already in the scene.
    UDeviceType& laser = universe_->DeviceTypes[1];
    UDeviceType& drive = universe_->DeviceTypes[4];
    // This one entry opens all three orders below, since the laser already serves purposes 1 and
    // 2. Purposes 3 and 4 stay closed, which shows that the set alone is not enough.
    laser.Sets[70] = 1;
    EXPECT_TRUE(Can("DrainShield", ship, hostile));
    EXPECT_TRUE(Can("DestroyHull", ship, hostile));
    EXPECT_TRUE(Can("Destroy_Group", ship, hostile));
    EXPECT_FALSE(Can("AttackDevice", ship, hostile)) << "no weapon of purpose 3";
    EXPECT_FALSE(Can("Artillery", ship, hostile)) << "no weapon of purpose 4";
    EXPECT_FALSE(Can("DrainShield", ship, ally_)) << "only neutral and hostile targets";
    TDevice* weapon = nullptr;
    // The device is recognised by the address of its type, which works because DevType leads to
    // the same table entry that laser refers to.
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (d->DevType() == &laser) weapon = d;
    ASSERT_NE(weapon, nullptr);
    // The ammunition is kept on the universe's device behind the tactical one, while Condition
    // belongs to the tactical device itself.
    weapon->UDev->Count = 0;
    EXPECT_FALSE(Can("DrainShield", ship, hostile)) << "out of ammunition";
    weapon->UDev->Count = 1;
    // Condition is 0 for working, 1 for disabled and 2 for destroyed. Only 2 takes the order away,
    // so a ship whose weapon is merely disabled can still be given it.
    weapon->Condition = 1;
    EXPECT_TRUE(Can("DrainShield", ship, hostile)) << "disabled, not destroyed";
    weapon->Condition = 2;
    EXPECT_FALSE(Can("DrainShield", ship, hostile)) << "destroyed";
    weapon->Condition = 0;
    // The drive likewise: disabled it still moves the ship's orders.
    TDevice* engine = DeviceOfCategory(ship, 3);
    ASSERT_NE(engine, nullptr);
    engine->Condition = 1;
    EXPECT_TRUE(Can("Close", ship, hostile));
    engine->Condition = 2;
    EXPECT_FALSE(Can("Close", ship, hostile));
    // Idle is still allowed with the drive destroyed, so the refusal of Close comes from the drive
    // and not from the ship as a whole.
    EXPECT_TRUE(Can("Idle", ship, hostile));
    engine->Condition = 0;

    EXPECT_FALSE(Can("SpecAttack", ship, hostile));
    // Set 34 is put on the drive while set 70 is on the laser: the two sets may come from
    // different devices of the ship.
    drive.Sets[34] = 1;
    EXPECT_TRUE(Can("SpecAttack", ship, hostile));
    // Sets 70 and 34 are both present now and Siege_Group is still refused; its second set is 6,
    // not the one SpecAttack asks for.
    EXPECT_FALSE(Can("Siege_Group", ship, hostile));
    drive.Sets[6] = 1;
    EXPECT_TRUE(Can("Siege_Group", ship, hostile));
    laser.Sets[70] = 0;
    // Set 34 is still there, so this refusal shows that the second set does not replace set 70.
    EXPECT_FALSE(Can("SpecAttack", ship, hostile));

    // The shield device is lent to the LongRangeDrive pointer, which gives the order a working
    // device to test without fitting another. The pointer and the condition are both put back
    // afterwards.
    ship->LongRangeDrive = ship->ShieldDevice;
    ASSERT_NE(ship->LongRangeDrive, nullptr);
    EXPECT_TRUE(Can("LongRange", ship, hostile)) << "checks no target";
    EXPECT_TRUE(Can("LongRange", ship, nullptr));
    ship->LongRangeDrive->Condition = 2;
    EXPECT_FALSE(Can("LongRange", ship, nullptr));
    ship->LongRangeDrive->Condition = 0;
    ship->LongRangeDrive = nullptr;

    TGate* gate = AddGate("Secretgate");
    UTheory& theory = universe_->Theories[150];
    theory.ID = 150;
    theory.Point = 3;
    theory.ScannedPoints = 2;
    // The gate points to the universe's theory, so raising ScannedPoints later needs no new link.
    // With 2 of 3 points scanned the jump is refused, with 3 of 3 it is allowed.
    gate->QuarnGate->secret = &theory;
    EXPECT_FALSE(Can("JumpOut", ship, gate));
    theory.ScannedPoints = 3;
    EXPECT_TRUE(Can("JumpOut", ship, gate));
}

TEST_F(Commands, AMultiplayerTeamWithoutCommandPanelTakesNoOrders) {
    // The hook is global and is asked before anything else can allow the order: even Idle, which
    // needs neither drive nor target, is refused to race 1. Setting it back to null lifts the
    // limit and keeps it from reaching later tests.
    ShipTeamMayCommand = [](const TShip* s) { return s->GetRaceIndex() != 1; };
    EXPECT_FALSE(Can("Idle", Own(0), nullptr));
    EXPECT_FALSE(Can("Close", Own(0), Enemy(0)));
    EXPECT_TRUE(Can("Close", Enemy(0), Own(0)));
    ShipTeamMayCommand = nullptr;
    EXPECT_TRUE(Can("Idle", Own(0), nullptr));
}

// Squad_Evade accepts an enemy squadron with craft out only when the
// ordering weapon launches fighters (End effect 5).
TEST_F(Commands, EvadingASquadronNeedsFightersAndCraftOut) {
    // Both carriers get more devices than in the table test, because here the battle really runs
    // until the enemy's craft have left their bay.
    TShip* carrier = AddShip(2, kOwn, "Carrier", {kFighterBay, 4, 7, 8, 9});
    TShip* enemyCarrier = AddShip(2, kEnemy, "EnemyCarrier", {kFighterBay, 4, 7, 8, 9});
    TWeapon* bay = Bay(carrier);
    TWeapon* enemyBay = Bay(enemyCarrier);
    ASSERT_NE(bay, nullptr);
    ASSERT_NE(enemyBay, nullptr);
    MoveShip(enemyCarrier, {0, 0, 3500});
    // Craft need the demo's effects; the carriers see each other.
    if (!::EfxBase) {
        ASSERT_NE(CreateEffectsDatabase(ds_.get(), nullptr), nullptr);
    }
    for (TShip* s : {carrier, enemyCarrier})
        for (int race : {kOwn, kEnemy}) s->Detected[race] = s->LastDetected[race] = s->Identified[race] = 1;
    // The enemy's squadron is sent against the player's carrier, which gives it a reason to
    // launch.
    enemyBay->SetMode(Squad_Close, carrier, false);
    bool out = false;
    // Runs the scene one energy period at a time and stops at the first step with a craft in
    // flight. The limit of 2000 steps turns a squadron that stays in its bay into a failure
    // instead of an endless loop.
    for (int i = 0; i < 2000 && !out; ++i) {
        scene_->Process(universe_->EnergySystem.Period);
        out = enemyBay->AnyCraftFlying();
    }
    ASSERT_TRUE(out) << "the enemy's fighters never left their bay";
    // The table test refuses this same pairing while the enemy's craft are still in their bay; the
    // flying craft make the difference.
    EXPECT_TRUE(Can("Squad_Evade", bay, enemyBay));
    EXPECT_TRUE(Can("Squad_Attack", bay, enemyBay));
    EXPECT_FALSE(Can("Squad_AttackB", bay, enemyBay)) << "no squadron targets";
    EXPECT_FALSE(Can("Squad_Evade", bay, enemyCarrier)) << "no ship targets";
    // The same bay launching another kind of craft may not.
    universe_->DeviceTypes[kFighterBay].v.weapon.End[0].effect = END_ASSAULT;
    // The type is shared, so the change reaches both bays, and the enemy's craft are still out.
    // What fails is the condition on the ordering bay, and the type is restored right after.
    EXPECT_FALSE(Can("Squad_Evade", bay, enemyBay));
    universe_->DeviceTypes[kFighterBay].v.weapon.End[0].effect = END_FIGHTER;
    // The craft in the scene use the effects, so the scene has to go before the effects database
    // does.
    scene_.reset();
    DestroyEffectsDatabase();
}

// ---------------------------------------------------------------- Execute

constexpr const char* kPlayerClose = R"X(
Rule Event CommandInit Action "U.closeInits := U.closeInits + 1; U.closeTarget := O.commandTarget" end
Rule Event ClearCommand Action "U.closeClears := U.closeClears + 1" end
)X";

TEST_F(Commands, ExecuteStartsThePlayerScriptOfTheOrder) {
    // The script is stored under "Player_" followed by the order's name, which is how Execute
    // finds it. Its rules count in U variables, so the counts add up over the whole test.
    Command("Player_Close", kPlayerClose);
    TShip* ship = Own(0);
    TShip* hostile = Enemy(0);
    TCommand* close = FindCommand("Close");
    // The fourth argument says that the order comes from the player's input, the fifth asks for
    // the check that may refuse it.
    close->Execute(ship, hostile, nullptr, true, false);
    EXPECT_EQ(ship->PlayerCommand, close);
    EXPECT_EQ(ship->PlayerCommandGroup, nullptr);
    EXPECT_EQ(OrderOf(ship), "Player_Close");
    EXPECT_EQ(Var(ship, "commandid"), kPlayerCommandId);
    // The script variable is a float that carries the object's ID as its bit pattern. It must be
    // turned back with FloatToBits; comparing it as a number would fail for an ordinary ID.
    EXPECT_EQ(FloatToBits(Var(ship, "commandTarget")), hostile->GetID());
    EXPECT_EQ(U("closeInits"), 1);
    EXPECT_EQ(FloatToBits(U("closeTarget")), hostile->GetID());

    // With the check, a refused order is dropped and the running one stays.
    FindCommand("Guard")->Execute(ship, hostile, nullptr, true, true);
    EXPECT_EQ(ship->PlayerCommand, close);
    // Guard is refused against a hostile ship before the running order is touched, so the Close
    // script has heard no ClearCommand yet.
    EXPECT_EQ(U("closeClears"), 0);

    // Without a target the variable is 0; the old script heard ClearCommand.
    close->Execute(ship, nullptr, nullptr, true, true);
    EXPECT_EQ(U("closeClears"), 1);
    // Giving the order that is already running starts it afresh: the old script is cleared once
    // and a second CommandInit follows the first.
    EXPECT_EQ(U("closeInits"), 2);
    EXPECT_EQ(Var(ship, "commandTarget"), 0);
}

TEST_F(Commands, AnOrderWithoutCommandScriptIsOnlyTraced) {
    TShip* ship = Own(0);
    std::vector<std::string> lines;
    // The list, the tap and the trace flag are switched on around this single call and off again
    // afterwards, so that Tap is not left pointing to a list that has gone.
    tapped = &lines;
    SetScriptConsoleTap(Tap);
    TraceFlag = true;
    // The neutral ship is a valid target for Recon, so the order passes the check and the traced
    // line comes from the lack of a script, not from a refusal.
    FindCommand("Recon")->Execute(ship, stranger_, nullptr, true, true);
    TraceFlag = false;
    SetScriptConsoleTap(nullptr);
    tapped = nullptr;
    EXPECT_EQ(OrderOf(ship), "");
    bool traced = false;
    // Other lines may be traced as well, so the text is searched for in each of them rather than
    // compared with the whole output.
    for (const std::string& l : lines)
        traced |= l.find("No command tactics Player_Recon for ship Own0") != std::string::npos;
    EXPECT_TRUE(traced) << ::testing::PrintToString(lines);
}

TEST_F(Commands, AGroupOrderGoesWithItsGroupAndAShipOrderWithout) {
    Command("Player_Close_Group", kPlayerClose);
    // The third argument is the group's index within its race; the session test finds that number
    // in the last byte of the record.
    TGroup* g = TGroup::Create(scene_.get(), kOwn, 2);
    for (int i = 0; i < 3; ++i) g->AddShip(Own(i));
    TCommand* order = FindCommand("Close_Group");
    for (int i = 0; i < 3; ++i) order->Execute(Own(i), Enemy(0), g, true, false);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Own(i)->PlayerCommandGroup, g);
    EXPECT_EQ(g->Leader, Own(2)) << "the largest ship that follows the group leads";
    // Every ship starts the script for itself: three orders give three CommandInit events.
    EXPECT_EQ(U("closeInits"), 3);
    // Outside a session the pairing of order type and group is asserted.
    EXPECT_EXIT(order->Execute(Own(0), Enemy(0), nullptr, true, false), ::testing::ExitedWithCode(3),
                "ctShipGroup && G");
    // The opposite mismatch to the case above, a ship order given with a group. Each statement
    // runs in a child process, so the exit with code 3 leaves this battle unchanged.
    EXPECT_EXIT(FindCommand("Close")->Execute(Own(0), Enemy(0), g, true, false), ::testing::ExitedWithCode(3),
                "ctShipGroup && G");
}

// A client's order from the player changes nothing locally and sends one
// record; the host applies it and records it once in the reliable bundle.
TEST_F(Commands, InASessionTheOrderTravelsAsRecord3110) {
    Command("Player_Close_Group", kPlayerClose);
    TGroup* g = TGroup::Create(scene_.get(), kOwn, 3);
    g->AddShip(Own(1));
    TShip* ship = Own(1);
    TShip* hostile = Enemy(2);
    TCommand* order = FindCommand("Close_Group");
    // The 39 bytes are 2 for the record number, 2 for the unit, 2 for the target, 31 for the name
    // with its NUL and 2 for the group's race and index. Starting from zeros also fills the rest
    // of the name field.
    std::array<uint8_t, 39> want{};
    want[0] = 3110 & 0xFF, want[1] = 3110 >> 8;
    want[2] = uint8_t(ship->GetID()), want[3] = uint8_t(ship->GetID() >> 8);
    want[4] = uint8_t(hostile->GetID()), want[5] = uint8_t(hostile->GetID() >> 8);
    std::memcpy(&want[6], "Close_Group", 11);
    want[37] = kOwn, want[38] = 3;
    // Other records can pass through the same link, so only those whose first two bytes, low byte
    // first, make 3110 are kept.
    auto records = [](const std::vector<std::vector<uint8_t>>& list) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : list)
            if (r.size() >= 2 && (r[0] | (r[1] << 8)) == 3110) out.push_back(r);
        return out;
    };

    // The ship starts on Idle (without its script here).
    TCommand* const before = ship->PlayerCommand;
    EXPECT_EQ(before, FindCommand("Idle"));
    RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    order->Execute(ship, hostile, g, true, false);
    EXPECT_EQ(ship->PlayerCommand, before);
    // The order was given together with a group, so both fields must stay as they were until the
    // host's answer takes effect.
    EXPECT_EQ(ship->PlayerCommandGroup, nullptr);
    EXPECT_EQ(OrderOf(ship), "");
    EXPECT_EQ(U("closeInits"), 0);
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0], std::vector<uint8_t>(want.begin(), want.end()));
    // The client's request goes out directly; the reliable bundle stays free of it.
    EXPECT_TRUE(records(net.appended).empty());

    // Not from the player's input, a client applies it and sends nothing.
    net.sent.clear();
    // The fourth argument is false here, which marks an order that did not come from the local
    // player. This call runs the script for the first time, and the host's call below makes the
    // count 2.
    order->Execute(ship, hostile, g, false, false);
    EXPECT_EQ(ship->PlayerCommand, order);
    EXPECT_TRUE(net.sent.empty());
    // Takes the order away again, so that finding it on the ship later proves that the host's own
    // call set it.
    ship->DropCommand();

    // Left at its defaults this link acts as the host, so the same call now applies the order at
    // once and also records it.
    RecordingNet host;
    SetTNetLink(&host);
    order->Execute(ship, hostile, g, true, false);
    EXPECT_EQ(ship->PlayerCommand, order);
    EXPECT_EQ(U("closeInits"), 2);
    const auto bundled = records(host.appended);
    ASSERT_EQ(bundled.size(), 1u);
    EXPECT_EQ(bundled[0], std::vector<uint8_t>(want.begin(), want.end()));
    EXPECT_TRUE(host.sent.empty());
}

// ---------------------------------------------------------------- record 3110

TEST(OrderRecord, IsThirtyNineBytesFieldByField) {
    TacticalCommandMessage m;
    // The two bytes of each ID differ, so a swapped byte order would show: 0x1234 must be written
    // as 34 12 and 0xBEEF as EF BE.
    m.Unit = 0x1234;
    m.Target = 0xBEEF;
    std::snprintf(m.Name, sizeof m.Name, "%s", "Close_Group");
    m.GroupRace = 5;
    m.GroupIndex = 2;
    const auto b = BuildTacticalCommand(m);
    std::array<uint8_t, 39> want{};
    want[0] = 0x26, want[1] = 0x0C;  // 3110
    want[2] = 0x34, want[3] = 0x12;
    want[4] = 0xEF, want[5] = 0xBE;
    std::memcpy(&want[6], "Close_Group", 11);
    want[37] = 5, want[38] = 2;
    EXPECT_EQ(b, want);
    TacticalCommandMessage back;
    // Reading the bytes back checks the parser separately from the builder, which the comparison
    // above has already pinned to fixed bytes.
    ASSERT_TRUE(ParseTacticalCommand(b.data(), b.size(), &back));
    EXPECT_EQ(back.Unit, 0x1234);
    EXPECT_EQ(back.Target, 0xBEEF);
    EXPECT_STREQ(back.Name, "Close_Group");
    EXPECT_EQ(back.GroupRace, 5);
    EXPECT_EQ(back.GroupIndex, 2);
}

TEST(OrderRecord, AFullNameFillsTheFieldAndBadRecordsAreRefused) {
    // Thirty characters are the longest name that fits, since the field of 31 bytes also holds the
    // NUL. The three extra letters passed below have to be cut off.
    const std::string thirty(30, 'N');
    TacticalCommandMessage m = MakeTacticalCommand(nullptr, nullptr, (thirty + "XYZ").c_str(), nullptr);
    EXPECT_EQ(std::string(m.Name), thirty) << "cut to what the record carries";
    EXPECT_EQ(m.Unit, 0);
    EXPECT_EQ(m.Target, 0);
    // Race 255 stands for "no group", as 0 stands for "no unit" and "no target" in the ID fields.
    EXPECT_EQ(m.GroupRace, 255) << "no group";
    const auto b = BuildTacticalCommand(m);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[6]), 30), thirty);
    // The name starts at byte 6, so 30 characters fill bytes 6 to 35 and the NUL falls on byte 36,
    // the last of the field.
    EXPECT_EQ(b[36], 0) << "the name's terminating NUL";
    EXPECT_EQ(b[37], 255);
    TacticalCommandMessage back;
    EXPECT_TRUE(ParseTacticalCommand(b.data(), b.size(), &back));
    EXPECT_EQ(std::string(back.Name), thirty);

    // Each damaged copy differs from the accepted record in one respect only, so every refusal can
    // be put down to that one fault.
    auto bad = b;
    bad[36] = 'Q';  // no NUL within the field
    EXPECT_FALSE(ParseTacticalCommand(bad.data(), bad.size(), &back));
    bad = b;
    bad[0] = 0x27;  // another record
    EXPECT_FALSE(ParseTacticalCommand(bad.data(), bad.size(), &back));
    // One byte short of 39; the length has to be complete even though the bytes present are all
    // valid.
    EXPECT_FALSE(ParseTacticalCommand(b.data(), b.size() - 1, &back));
    EXPECT_FALSE(ParseTacticalCommand(nullptr, 39, &back));
}

// ---------------------------------------------------------------- icons

TEST_F(Commands, IconsComeFromTheTextureCacheAndAMissingOffIconSharesTheOnIcon) {
    // The icons come from the game's device.
    ReleaseCommands();
    // Registering loads the icons through the global device, so it is pointed to the test's own
    // device while the orders are registered anew, and put back at the end.
    DSpace* const saved = DS;
    DS = ds_.get();
    RegisterCommands();
    TCommand* close = FindCommand("Close");
    ASSERT_NE(close->IconOn, nullptr);
    ASSERT_NE(close->IconOff, nullptr);
    EXPECT_STREQ(close->IconOn->Name, "icons\\commands\\command_Close_on");
    EXPECT_STREQ(close->IconOff->Name, "icons\\commands\\command_Close_off");

    // An order without icons of its own shows the fallback in both states.
    DTexture* fallback = DTexture::GetTexture(ds_.get(), "icons\\commands\\cmd00");
    ASSERT_NE(fallback, nullptr);
    // The count already includes the reference this test has just taken, which is why it must come
    // back to this value and not to zero.
    const int before = fallback->Refs;
    RegisterCommand(new TCommand_User("Unpainted", ctShip, 0));
    TCommand* plain = CommandList.Last();
    EXPECT_EQ(plain->IconOn, fallback);
    EXPECT_EQ(plain->IconOff, fallback);
    // One reference for each of the two icon fields, although both point to the same texture.
    // Sharing without counting twice would release it once too often.
    EXPECT_EQ(fallback->Refs, before + 2);
    ReleaseCommands();
    EXPECT_EQ(fallback->Refs, before) << "releasing drops both references";
    EXPECT_EQ(CommandList.Count, 0);
    // Gives back the reference taken by GetTexture above, after the orders have dropped theirs.
    fallback->Release();
    DS = saved;
}

// ---------------------------------------------------------------- mod_commands.ini

TEST_F(Commands, UserOrdersReplaceRowsOfTheKeyTables) {
    // The entries cover a group order with a target, a keyword in lower case with no integers, and
    // two integers for one mask. Index 8 lands in row 7, index 3 in row 2 and index 1 in row 0.
    const char* text =
        "// two orders\r\n"
        "Group 8 \"Form_Up\" 8 ;\r\n"
        "single 3 \"Hold_Fire\" ;\r\n"
        "Single 1 \"Shadow\" 1 2 ;\r\n";
    // ReadText returns the text of the input error, so an empty string means that the whole file
    // was accepted.
    EXPECT_EQ(ReadText(text, [](CVReader* r) { ReadUserCommands(r); }), "");
    EXPECT_STREQ(GroupCommandKeys[7].Name, "Form_Up");
    EXPECT_EQ(GroupCommandKeys[7].Key, 0x7A);
    EXPECT_STREQ(GroupCommandKeys[7].Label, "F11");
    EXPECT_STREQ(ShipCommandKeys[2].Name, "Hold_Fire");
    // F3 is 0x70 + 2 = 0x72.
    EXPECT_EQ(ShipCommandKeys[2].Key, 0x72);
    // "Guard_Group" lost its key but stays an order.
    EXPECT_NE(FindCommand("Guard_Group"), nullptr);

    auto* form = dynamic_cast<TCommand_User*>(FindCommand("Form_Up"));
    auto* hold = dynamic_cast<TCommand_User*>(FindCommand("Hold_Fire"));
    auto* shadow = dynamic_cast<TCommand_User*>(FindCommand("Shadow"));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(form->Type(), ctShipGroup);
    EXPECT_EQ(form->TargetMask, 8u);
    EXPECT_TRUE(form->NeedsTarget());
    EXPECT_EQ(hold->Type(), ctShip);
    EXPECT_FALSE(hold->NeedsTarget()) << "no integers";
    EXPECT_TRUE(hold->CanExecute(Own(0), Enemy(0)));
    // Close refuses the ship itself as a target, but an order without a target mask does not look
    // at the target at all.
    EXPECT_TRUE(hold->CanExecute(Own(0), Own(0))) << "an order that checks no target";
    // Player's race and allied ships only.
    EXPECT_EQ(shadow->TargetMask, 3u);
    EXPECT_TRUE(shadow->CanExecute(Own(0), Own(1)));
    EXPECT_TRUE(shadow->CanExecute(Own(0), ally_));
    EXPECT_FALSE(shadow->CanExecute(Own(0), stranger_));
    EXPECT_FALSE(shadow->CanExecute(Own(0), Enemy(0)));
    // The three orders are appended in the order they are read, so the last entry of the file ends
    // the list.
    EXPECT_EQ(CommandList.Last(), shadow) << "in file order after the built-ins";

    // A user order runs the command script of its own name.
    Command("Player_Shadow", kPlayerClose);
    shadow->Execute(Own(0), Own(1), nullptr, true, true);
    EXPECT_EQ(OrderOf(Own(0)), "Player_Shadow");
    EXPECT_EQ(Own(0)->PlayerCommand, shadow);
}

TEST_F(Commands, MalformedEntriesAreInputErrorsWithFileAndLine) {
    // The expected error is a regular expression; "(.|\n)*" lets a match run from the line number
    // across line breaks to the message. Where only the file name is given, the test asks just for
    // an error that names the file being read.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"\r\nGroup 9 \"X\" ;", "Line: 2(.|\n)*Invalid command index"},
        {"Group 0 \"X\" ;", "Invalid command index"},
        {"Single 14 \"X\" ;", "Invalid command index"},
        {"Wing 1 \"X\" ;", "Invalid keyword"},
        {"5 \"X\" ;", "Not an identifier"},
        {"Single \"X\" ;", "Not an integer"},
        {"Single", "Unexpected end of file"},
        {"Single 2", "Unexpected end of file"},
        {"Single 2 X ;", "Not a string"},
        {"Single 2 \"X\" 1 2", "battle.sav"},
        {"Single 2 \"X\" 1 , ;", "battle.sav"},
        {"\r\n\r\nSingle 2 \"ThisOrderNameIsMuchTooLongToSend\" ;", "Line: 3(.|\n)*longer than 30"},
    };
    for (const Case& c : cases) {
        const std::string error = ReadText(c.text, [](CVReader* r) { ReadUserCommands(r); });
        EXPECT_THAT(error, ::testing::ContainsRegex(c.error)) << c.text;
    }
}

TEST_F(Commands, AMissingModCommandsFileIsAnAssertion) {
    // The orders registered by the fixture go first, so that the child process registers into an
    // empty list and stops at the file and not at something earlier.
    ReleaseCommands();
    quarn::test::TempDir empty;
    disk_->SetFolder(empty.Path().c_str());
    // Folder listings are kept by the disk, so they must be dropped after each change of folder;
    // otherwise the file could still be found through the old listing.
    CVDisk::ForgetListings();
    // The assertion prints its expression as source text, where each backslash of the path is
    // written twice. The pattern has to match both, hence four backslashes in the expression and
    // eight in this literal.
    EXPECT_EXIT(RegisterCommands(), ::testing::ExitedWithCode(3),
                "Expression: F = VDisk->Open\\(\"universe\\\\\\\\tactics\\\\\\\\mod_commands.ini\", 0, true\\)");
    disk_->SetFolder(QUARN_GAME_DIR);
    CVDisk::ForgetListings();
}

// ---------------------------------------------------------------- the story's hooks

TEST_F(Commands, TheStoryHidesAndShowsOrdersThroughTheirDisabledFlag) {
    // Installing the registry fills the story's global set of hooks, so the earlier set is kept
    // and put back at the end.
    const UStoryShell saved = StoryShell();
    void (*reg)() = nullptr;
    void (*freeing)() = nullptr;
    InstallOrderRegistry(reg, freeing);
    EXPECT_EQ(reg, &RegisterCommands);
    EXPECT_EQ(freeing, &ReleaseCommands);
    const UStoryShell& s = StoryShell();
    // All four hooks must be set before they are called below; this assertion stops the test if
    // one of them is empty.
    ASSERT_TRUE(s.HiddenOrders && s.HideOrder && s.ShowOrder && s.ShowAllOrders);
    EXPECT_TRUE(s.HiddenOrders().empty());
    EXPECT_TRUE(s.HideOrder("close"));
    EXPECT_TRUE(s.HideOrder("Squad_Patrol"));
    // An unknown name is answered with false and hides nothing, so the list below holds just the
    // two known orders.
    EXPECT_FALSE(s.HideOrder("Dance"));
    EXPECT_EQ(FindCommand("Close")->Disabled, 1);
    // The list gives the registered spelling, "Close", although the order was hidden as "close".
    EXPECT_EQ(s.HiddenOrders(), (std::vector<std::string>{"Close", "Squad_Patrol"}));
    EXPECT_TRUE(s.ShowOrder("CLOSE"));
    EXPECT_FALSE(s.ShowOrder("Dance"));
    EXPECT_EQ(FindCommand("Close")->Disabled, 0);
    EXPECT_EQ(s.HiddenOrders(), std::vector<std::string>{"Squad_Patrol"});
    s.ShowAllOrders();
    EXPECT_TRUE(s.HiddenOrders().empty());

    // The STORY block of a save keeps them as "HideCommand" lines; reading
    // one shows every order first.
    s.HideOrder("Close");
    // Close is hidden at this point so that the save has a line to write, and so that the load
    // after it has something to show again.
    const std::string written = Written([](CVFile* f) { Story().Save(f, ""); });
    EXPECT_NE(written.find("\tHideCommand \"Close\"\r\n"), std::string::npos) << written;
    EXPECT_EQ(ReadText("\tHideCommand \"squad_patrol\"\r\nEND\r\n", [](CVReader* r) { Story().Load(r); }), "");
    EXPECT_EQ(FindCommand("Close")->Disabled, 0);
    EXPECT_EQ(FindCommand("Squad_Patrol")->Disabled, 1);
    // HideOrder answers an unknown name with false; in a save the same name becomes an input
    // error.
    EXPECT_THAT(ReadText("\tHideCommand \"Dance\"\r\nEND\r\n", [](CVReader* r) { Story().Load(r); }),
                ::testing::HasSubstr("Command not found"));
    // The story is a global object and the loads above have changed it, so it is reset for the
    // tests that follow.
    Story() = UStory{};
    SetStoryShell(saved);
}

}  // namespace
