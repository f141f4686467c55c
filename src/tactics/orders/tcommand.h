#pragma once
// Room orders: what the player (and the ships themselves) order in a battle.
//
// tcommand.h: the order registry. Every order is one TCommand singleton,
// made at start-up by RegisterCommands and kept in CommandList until
// ReleaseCommands: the 30 built-in orders (ship, ship-group and squadron
// orders) and the user orders a mod lists in
// "universe\tactics\mod_commands.ini". The battle screen builds its command
// bar from the three key tables, asks CanExecute for each selected unit and
// then calls Execute; a ship order starts the ship's command script
// "Player_<order>". The multiplayer record of an order (3110) is built and
// read here too (tcommandnet.cpp).
//
// The room also holds the ship's own orders, behaviour and fire flags
// (tshiporders.cpp) and the ship groups (tgroup.h).
// Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/pooledlist.h"

class CVReader;
class DSpace;
class DTexture;
class TGroup;
class TShip;
class TWeapon;
class Vars;

// Order types.
enum TCommandType : int32_t { ctShip = 0, ctShipGroup = 1, ctSquad = 2 };

// Target kinds of an order's target mask.
enum : uint32_t {
    kTargetOwnRace = 0x01,   // a ship of the player's race
    kTargetAllied = 0x02,    // a ship of a race allied to the player's
    kTargetNeutral = 0x04,   // a ship neither allied nor hostile
    kTargetHostile = 0x08,   // a ship of a race hostile to the player's
    kTargetGate = 0x10,      // a jump gate
};

// The command script of an order runs with this command id.
constexpr int kPlayerCommandId = 100;
// The longest order name record 3110 can carry.
constexpr size_t kMaxOrderName = 30;

class TCommand {
public:
    virtual ~TCommand() = default;

    virtual const char* Name() const = 0;
    virtual int Type() const = 0;
    // The squadron order code 0..7; -1 for ship and ship-group orders.
    virtual int SquadCode() const { return -1; }
    // Whether CanExecute checks a given target against the target mask.
    virtual bool NeedsTarget() const = 0;
    // Whether the unit (a battle ship; a squadron weapon for squadron
    // orders) may take the order against the target (null: none).
    virtual bool CanExecute(Vars* unit, Vars* target) = 0;
    // Gives the order. group: the player's ship group for ship-group
    // orders, else null. fromPlayer: the local player's input gave it.
    // check: CanExecute is asked first and a refused order is dropped.
    virtual void Execute(Vars* unit, Vars* target, TGroup* group, bool fromPlayer, bool check) = 0;

    // Switched off for the battle screen's automatic default order (the
    // script built-in "uGui_EnableCommand"; "HideCommand" in saves).
    int32_t Disabled = 0;
    // The button icon and its greyed form (the same texture, with a
    // reference of its own, when there is no separate greyed icon).
    DTexture* IconOn = nullptr;
    DTexture* IconOff = nullptr;
};

// The shared base of ship orders: the target-kind test and Execute.
class TCommand_Ship : public TCommand {
public:
    int Type() const override { return ctShip; }
    void Execute(Vars* unit, Vars* target, TGroup* group, bool fromPlayer, bool check) override;
    // The shared test: the unit is a battle ship whose team may command,
    // with a working engine; a target other than the unit itself whose
    // kind is in the mask (unless the order checks no target).
    bool TargetKindAllowed(Vars* unit, Vars* target, uint32_t mask);
};

class TCommand_Ship_Group : public TCommand_Ship {
public:
    int Type() const override { return ctShipGroup; }
};

// The shared base of squadron orders: given to a squadron weapon.
class TCommand_Squad : public TCommand {
public:
    int Type() const override { return ctSquad; }
    bool NeedsTarget() const override { return true; }
    void Execute(Vars* unit, Vars* target, TGroup* group, bool fromPlayer, bool check) override;
    bool CanExecuteSquad(Vars* unit, Vars* target, uint32_t mask, bool shipTargets, bool squadronTargets);
};

// An order read from mod_commands.ini: runs the command script of its own
// name.
class TCommand_User : public TCommand_Ship {
public:
    TCommand_User(std::string name, int kind, uint32_t mask)
        : CommandName(std::move(name)), Kind(kind), TargetMask(mask) {}
    const char* Name() const override { return CommandName.c_str(); }
    int Type() const override { return Kind; }
    bool NeedsTarget() const override { return TargetMask != 0; }
    bool CanExecute(Vars* unit, Vars* target) override { return TargetKindAllowed(unit, target, TargetMask); }

    std::string CommandName;
    int32_t Kind = 0;  // 0 "Single", 1 "Group"
    uint32_t TargetMask = 0;
};

// ---------------------------------------------------------------- the registry

// Every order in registration order: the 30 built-ins, then the user
// orders in file order. Owns the orders.
extern PooledListOf<TCommand> CommandList;

// Creates the built-in orders, then reads "universe\tactics\mod_commands.ini"
// from the virtual disk (a missing file is a fatal assertion; a malformed
// entry an input error). Icons come from the texture cache of DS.
void RegisterCommands();
// The user orders of an open mod_commands.ini (RegisterCommands' second
// half).
void ReadUserCommands(CVReader* reader);
// Appends the order to CommandList and loads its icons.
void RegisterCommand(TCommand* command);
// Empties CommandList: each order drops its two icon references and is
// deleted. The key tables get their built-in names back.
void ReleaseCommands();
// The first order of the name (without regard to case), or null.
TCommand* FindCommand(const char* name);
// The squadron order of a code 0..7, or null.
TCommand* FindSquadCommand(int code);
// The ship belongs to the player's race.
bool IsPlayerRaceShip(const TShip* ship);
// The ship is no longer a party to the battle: it is lost (its campaign
// ship is destroyed: blown up, or given up by its crew and left a
// derelict), exploding, or being deleted. It leaves the battle's lists and
// takes no order against it; a wreck that was never lost is none of these.
bool ShipIsGone(const TShip* ship);
// Whether the ship's multiplayer team has the command panel (orders may be
// given to it); installed by the multiplayer battle. Null: every ship may
// take orders.
extern bool (*ShipTeamMayCommand)(const TShip* ship);
// The ship has a device of the device set that is not destroyed.
bool HasDeviceInSet(const TShip* ship, int set);
// The weapon test of the attacking orders: a device of set 70 and a weapon
// (not a squadron launcher) of the purpose with ammunition, neither
// destroyed.
bool HasWeaponForPurpose(TShip* ship, int purpose);

// ---------------------------------------------------------------- key tables

// A row of the command bar: the order's name, the virtual-key code (0 =
// none) and the key's label. A row with a null name ends a table.
struct CommandKeyRow {
    const char* Name;
    int32_t Key;
    const char* Label;
};
extern CommandKeyRow ShipCommandKeys[14];   // 13 rows and the end
extern CommandKeyRow GroupCommandKeys[9];   // 8 rows and the end
extern CommandKeyRow SquadCommandKeys[9];   // 8 rows and the end
constexpr int32_t kKeyF1 = 0x70;

// ---------------------------------------------------------------- record 3110

constexpr uint16_t kTacticalCommandRecord = 3110;
constexpr size_t kTacticalCommandSize = 39;

// The fields of record 3110 (the ship's own dropping of its order uses the
// same record with an empty name, target 0 and group race 255).
struct TacticalCommandMessage {
    uint16_t Unit = 0;    // low 16 bits of the unit's object id, 0 none
    uint16_t Target = 0;  // likewise of the target
    char Name[kMaxOrderName + 1] = {};
    uint8_t GroupRace = 255;  // 255: no group
    uint8_t GroupIndex = 0;
};
// The message of an order given to a unit (group null: no group). The name
// is cut to kMaxOrderName characters.
TacticalCommandMessage MakeTacticalCommand(Vars* unit, Vars* target, const char* name, const TGroup* group);
// The 39 bytes: id, unit, target, name (31 bytes, NUL-filled), group race,
// group index; little-endian.
std::array<uint8_t, kTacticalCommandSize> BuildTacticalCommand(const TacticalCommandMessage& m);
// Reads the 39 bytes back; false for another id or length, or a name
// without its terminating NUL.
bool ParseTacticalCommand(const uint8_t* data, size_t size, TacticalCommandMessage* out);
// Sends the order's record: appended to the host's reliable bundle, or sent
// to the host by a client when fromPlayer is set.
void SendTacticalCommand(const TacticalCommandMessage& m, bool fromPlayer);

// ---------------------------------------------------------------- installation

// Fills the game shell's two order entries (its RegisterCommands and
// FreeCommands) and the story's order hooks (HiddenOrders, HideOrder,
// ShowOrder, ShowAllOrders), which keep "HideCommand" of saves in the
// orders' Disabled flags.
void InstallOrderRegistry(void (*&registerCommands)(), void (*&freeCommands)());
