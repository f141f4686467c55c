// The 30 built-in orders, the registry (CommandList, icons, the user orders
// of mod_commands.ini), the command bar's key tables and the installation
// of the registry into the game shell and the story.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uentity.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/utypes.h"

// Builds the list of orders the battle can give and keeps the command bar's key tables in step
// with it. Registration puts the tables back to their built-in rows, appends the built-in orders,
// and then lets the mod file append its own orders and rename rows of the ship and group tables.
// Each order answers CanExecute from a few stored values: a target mask and one further condition,
// or two target switches for squadrons. Releasing deletes the orders and restores the tables. The
// story hooks installed at the end work on the Disabled flags of the orders in the list.
PooledListOf<TCommand> CommandList;

// ---------------------------------------------------------------- key tables

namespace {

// Function keys have consecutive codes, so F(1) is 0x70 and F(12) is 0x70 + 12 - 1 = 0x7B.
constexpr int32_t F(int n) { return kKeyF1 + n - 1; }

// The position of a row is the index mod_commands.ini uses, counted from 1, so reordering rows
// changes which one a mod replaces. Stealth is registered as an order but has no row here.
constexpr CommandKeyRow kShipKeysBuiltIn[14] = {
    {"Idle", F(1), "F1"},         {"Close", F(2), "F2"},        {"HoldPosition", F(3), "F3"},
    {"RunAway", F(4), "F4"},      {"DrainShield", F(5), "F5"},  {"AttackDevice", F(6), "F6"},
    {"DestroyHull", F(7), "F7"},  {"Artillery", F(8), "F8"},    {"SpecAttack", F(9), "F9"},
    {"Recon", F(10), "F10"},      {"Guard", F(11), "F11"},      {"LongRange", F(12), "F12"},
    {"JumpOut", 0, ""},           {nullptr, 0, nullptr}};
// Row numbers and key numbers differ here: row 1 is Close_Group on F2 and row 8 is Guard_Group on
// F11. A "Group" entry of the mod file counts rows, not keys.
constexpr CommandKeyRow kGroupKeysBuiltIn[9] = {
    {"Close_Group", F(2), "F2"},        {"HoldPosition_Group", F(3), "F3"}, {"RunAway_Group", F(4), "F4"},
    {"DrainShield_Group", F(5), "F5"},  {"AttackDevice_Group", F(6), "F6"}, {"Destroy_Group", F(7), "F7"},
    {"Siege_Group", F(8), "F8"},        {"Guard_Group", F(11), "F11"},      {nullptr, 0, nullptr}};

// The names mod_commands.ini put on rows of the ship and group tables.
std::string g_shipNames[13], g_groupNames[8];

// The rows are copied back before the strings are cleared, because a renamed row's Name points
// into one of those strings. The squadron table is left out: no mod entry can change it.
void RestoreKeyTables() {
    for (int i = 0; i < 14; ++i) ShipCommandKeys[i] = kShipKeysBuiltIn[i];
    for (int i = 0; i < 9; ++i) GroupCommandKeys[i] = kGroupKeysBuiltIn[i];
    for (std::string& s : g_shipNames) s.clear();
    for (std::string& s : g_groupNames) s.clear();
}

// Counts up to the null name that ends a table: 13 for the ship table, 8 for the group table.
// Renaming a row leaves the count alone, as the new name is never null.
int RowCount(const CommandKeyRow* table) {
    int n = 0;
    while (table[n].Name) ++n;
    return n;
}

}  // namespace

// The ship and group tables start as the built-in ones (filled by
// RestoreKeyTables when the program starts).
CommandKeyRow ShipCommandKeys[14];
CommandKeyRow GroupCommandKeys[9];
// Key order is not code order: Squad_Transfer sits on F3 but has squadron code 7, and Squad_Evade
// on F4 has code 1.
CommandKeyRow SquadCommandKeys[9] = {
    {"Squad_Home", F(1), "F1"},   {"Squad_Close", F(2), "F2"},   {"Squad_Transfer", F(3), "F3"},
    {"Squad_Evade", F(4), "F4"},  {"Squad_Attack", F(5), "F5"},  {"Squad_AttackB", F(6), "F6"},
    {"Squad_Guard", F(7), "F7"},  {"Squad_Patrol", F(8), "F8"},  {nullptr, 0, nullptr}};

namespace {
// The constant exists only for its initializer, which fills the two tables during static
// initialization. It must stay below the name strings in this file, since RestoreKeyTables clears
// them and they have to be constructed first.
[[maybe_unused]] const bool kKeyTablesReady = (RestoreKeyTables(), true);
}  // namespace

// ---------------------------------------------------------------- the conditions

namespace {

TShip* ShipOf(Vars* unit) { return unit ? unit->AsTShip() : nullptr; }

// The further conditions of the attacking orders.
bool WorkingInSets(Vars* unit, int a, int b) {
    TShip* s = ShipOf(unit);
    // The two sets may be met by two different devices or by a single one that is in both. A null
    // ship fails in HasDeviceInSet.
    return HasDeviceInSet(s, a) && HasDeviceInSet(s, b);
}
// Uses the same bound as the other device tests: a disabled drive still counts, a destroyed one
// does not.
bool LongRangeReady(Vars* unit) {
    TShip* s = ShipOf(unit);
    return s && s->LongRangeDrive && s->LongRangeDrive->Condition < 2;
}
// A gate target must stand for a campaign gate whose secret theory is unset
// or fully scanned.
bool GateOpenToUs(Vars* target) {
    // No target passes, as it does in TargetKindAllowed, so CanExecute with a null target asks
    // whether the unit could take the order at all.
    if (!target) return true;
    UEntity* u = target->GetUniverseObject();
    if (!u || !u->IsKindOf(kUQuarnGate)) return false;
    const UTheory* secret = u->secret;
    // A gate without a secret is open at once. With a secret of 40 points, 39 scanned points
    // refuse the order and 40 allow it.
    return !secret || secret->ScannedPoints == secret->Point;
}

// A ship or ship-group order of the table: its name, whether it checks
// targets, the mask and the further condition.
enum class Extra { None, Weapon1, Weapon2, Weapon3, Weapon4, Spec, Siege, LongRange, JumpOut, Idle };

// Base decides what Type() reports, ctShip or ctShipGroup, and the inherited Execute asserts that
// a group is given exactly for the latter when no network session runs.
template <class Base>
class ShipOrder : public Base {
public:
    ShipOrder(const char* name, bool needsTarget, uint32_t mask, Extra extra)
        : name_(name), needsTarget_(needsTarget), mask_(mask), extra_(extra) {}
    const char* Name() const override { return name_; }
    bool NeedsTarget() const override { return needsTarget_; }
    bool CanExecute(Vars* unit, Vars* target) override {
        // Idle skips TargetKindAllowed, so a ship whose engines are destroyed can still be told to
        // idle; only the team test remains.
        if (extra_ == Extra::Idle) {
            TShip* s = ShipOf(unit);
            return s && (!ShipTeamMayCommand || ShipTeamMayCommand(s));
        }
        // Comes before the further conditions, so those run only for a ship with an engine and an
        // acceptable target. An order that needs no target returns true before the mask is read,
        // so the 0x0C of HoldPosition refuses nothing.
        if (!this->TargetKindAllowed(unit, target, mask_)) return false;
        switch (extra_) {
        case Extra::Weapon1: return HasWeaponForPurpose(ShipOf(unit), 1);
        case Extra::Weapon2: return HasWeaponForPurpose(ShipOf(unit), 2);
        case Extra::Weapon3: return HasWeaponForPurpose(ShipOf(unit), 3);
        case Extra::Weapon4: return HasWeaponForPurpose(ShipOf(unit), 4);
        // Spec and Siege ask only for undestroyed devices in both sets; unlike the weapon cases
        // above, they do not look at ammunition.
        case Extra::Spec: return WorkingInSets(unit, 70, 34);
        case Extra::Siege: return WorkingInSets(unit, 70, 6);
        case Extra::LongRange: return LongRangeReady(unit);
        case Extra::JumpOut: return GateOpenToUs(target);
        default: return true;
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the order; the macro below passes a
    // string literal.
    const char* name_;
    bool needsTarget_;
    uint32_t mask_;
    Extra extra_;
};

// The two switches choose what may be targeted and the mask chooses whose it may be. Squad_Evade,
// with 0x0C, false and true, accepts a flying squadron of a neutral or hostile carrier and refuses
// every ship.
class SquadOrder : public TCommand_Squad {
public:
    SquadOrder(const char* name, int code, bool needsTarget, uint32_t mask, bool ships, bool squadrons)
        : name_(name), code_(code), needsTarget_(needsTarget), mask_(mask), ships_(ships), squadrons_(squadrons) {}
    const char* Name() const override { return name_; }
    int SquadCode() const override { return code_; }
    bool NeedsTarget() const override { return needsTarget_; }
    bool CanExecute(Vars* unit, Vars* target) override {
        return CanExecuteSquad(unit, target, mask_, ships_, squadrons_);
    }

private:
    const char* name_;
    int code_;
    bool needsTarget_;
    uint32_t mask_;
    bool ships_, squadrons_;
};

}  // namespace

// One class per built-in order, named after it.
#define QUARN_SHIP_ORDER(Cls, Base, needs, mask, extra)                                      \
    class TCommand_##Cls final : public ShipOrder<Base> {                                  \
    public:                                                                                \
        TCommand_##Cls() : ShipOrder<Base>(#Cls, needs, mask, Extra::extra) {}             \
    };
// Not final, unlike the ship classes, because TransferOrder derives from TCommand_Squad_Transfer.
#define QUARN_SQUAD_ORDER(Cls, code, needs, mask, ships, squadrons)                          \
    class TCommand_##Cls : public SquadOrder {                                             \
    public:                                                                                \
        TCommand_##Cls() : SquadOrder(#Cls, code, needs, mask, ships, squadrons) {}        \
    };

// The class name becomes the order's name, and with it the icon file, the "Player_" script and the
// name sent in record 3110, so renaming a class changes them all. Masks add up target kinds: 0x1C
// is neutral 4, hostile 8 and gate 16, while 0x07 is own race, allied and neutral.
QUARN_SHIP_ORDER(Idle, TCommand_Ship, false, 0, Idle)
QUARN_SHIP_ORDER(RunAway, TCommand_Ship, true, 0x1F, None)
QUARN_SHIP_ORDER(Close, TCommand_Ship, true, 0x1F, None)
QUARN_SHIP_ORDER(Recon, TCommand_Ship, true, 0x1C, None)
QUARN_SHIP_ORDER(Stealth, TCommand_Ship, true, 0x1C, None)
QUARN_SHIP_ORDER(Artillery, TCommand_Ship, true, 0x0C, Weapon4)
QUARN_SHIP_ORDER(DrainShield, TCommand_Ship, true, 0x0C, Weapon1)
QUARN_SHIP_ORDER(DestroyHull, TCommand_Ship, true, 0x0C, Weapon2)
QUARN_SHIP_ORDER(AttackDevice, TCommand_Ship, true, 0x0C, Weapon3)
QUARN_SHIP_ORDER(SpecAttack, TCommand_Ship, true, 0x0C, Spec)
QUARN_SHIP_ORDER(Guard, TCommand_Ship, true, 0x07, None)
QUARN_SHIP_ORDER(HoldPosition, TCommand_Ship, false, 0x0C, None)
QUARN_SHIP_ORDER(LongRange, TCommand_Ship, false, 0, LongRange)
QUARN_SHIP_ORDER(JumpOut, TCommand_Ship, true, 0x10, JumpOut)
QUARN_SHIP_ORDER(Close_Group, TCommand_Ship_Group, true, 0x1F, None)
QUARN_SHIP_ORDER(HoldPosition_Group, TCommand_Ship_Group, false, 0x0C, None)
QUARN_SHIP_ORDER(RunAway_Group, TCommand_Ship_Group, true, 0x1F, None)
QUARN_SHIP_ORDER(DrainShield_Group, TCommand_Ship_Group, true, 0x0C, Weapon1)
QUARN_SHIP_ORDER(AttackDevice_Group, TCommand_Ship_Group, true, 0x0C, Weapon3)
QUARN_SHIP_ORDER(Destroy_Group, TCommand_Ship_Group, true, 0x0C, Weapon2)
QUARN_SHIP_ORDER(Siege_Group, TCommand_Ship_Group, true, 0x0C, Siege)
QUARN_SHIP_ORDER(Guard_Group, TCommand_Ship_Group, true, 0x07, None)
QUARN_SQUAD_ORDER(Squad_Home, 0, false, 0, false, false)
QUARN_SQUAD_ORDER(Squad_Evade, 1, true, 0x0C, false, true)
QUARN_SQUAD_ORDER(Squad_Close, 2, true, 0x0F, true, true)
QUARN_SQUAD_ORDER(Squad_Guard, 3, true, 0x07, true, true)
QUARN_SQUAD_ORDER(Squad_Patrol, 4, false, 0, false, false)
QUARN_SQUAD_ORDER(Squad_Attack, 5, true, 0x0C, true, true)
QUARN_SQUAD_ORDER(Squad_AttackB, 6, true, 0x0C, true, false)
QUARN_SQUAD_ORDER(Squad_Transfer, 7, true, 0x01, true, false)

#undef QUARN_SHIP_ORDER

namespace {

// Transfer: not to the weapon's own carrier, nor by an emitter; given with
// the weapon's TransferTo.
class TransferOrder final : public TCommand_Squad_Transfer {
public:
    bool CanExecute(Vars* unit, Vars* target) override {
        // Success here proves that the unit is a squadron launcher, so the weapon below needs no
        // null test.
        if (!TCommand_Squad_Transfer::CanExecute(unit, target)) return false;
        TWeapon* w = unit->AsTWeapon();
        if (target && target->AsTShip() == w->Ship) return false;
        return w->StartPhase().Kind != START_EMITTER;
    }
    void Execute(Vars* unit, Vars* target, TGroup*, bool fromPlayer, bool check) override {
        TWeapon* w = unit ? unit->AsTWeapon() : nullptr;
        if (!w) return;
        // A client passes its player's order on without testing it here; otherwise CanExecute is
        // asked unless the caller turned the check off. This override exists because the base
        // would call SetMode instead of TransferTo.
        if ((NetIsClient() && fromPlayer) || !check || CanExecute(unit, target))
            w->TransferTo(target ? target->AsTShip() : nullptr, fromPlayer);
    }
};

#undef QUARN_SQUAD_ORDER

}  // namespace

// ---------------------------------------------------------------- the registry

void RegisterCommand(TCommand* command) {
    // Appended before the icons are looked up, so without a DS the order is still registered, with
    // both icon pointers null.
    CommandList.Append(command);
    if (!DS) return;
    char name[300];
    std::snprintf(name, sizeof name, "icons\\commands\\command_%s_on", command->Name());
    command->IconOn = DTexture::GetTexture(DS, name);
    if (!command->IconOn) command->IconOn = DTexture::GetTexture(DS, "icons\\commands\\cmd00");
    std::snprintf(name, sizeof name, "icons\\commands\\command_%s_off", command->Name());
    command->IconOff = DTexture::GetTexture(DS, name);
    if (!command->IconOff) {
        command->IconOff = command->IconOn;
        // ReleaseCommands releases both pointers separately, so a shared texture needs a second
        // reference or it would be released once too often.
        if (command->IconOff) command->IconOff->AddRef();
    }
}

// An entry is a keyword, a row, a quoted name, any number of mask integers and a semicolon. For
// example, Single 3 "Ambush" 4 8; puts Ambush on the F3 row in place of HoldPosition and gives it
// the mask 4 | 8 = 12.
void ReadUserCommands(CVReader* r) {
    const int shipRows = RowCount(ShipCommandKeys), groupRows = RowCount(GroupCommandKeys);
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) r->InputError("Not an identifier");
        int kind;
        if (strcasecmp(tok, "Single") == 0)
            kind = ctShip;
        else if (strcasecmp(tok, "Group") == 0)
            kind = ctShipGroup;
        else
            r->InputError("Invalid keyword");
        k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_INTEGER) r->InputError("Not an integer");
        const long row = std::strtol(tok, nullptr, 10);
        // Rows count from 1, so the accepted values 1 to 13 or 1 to 8 become valid indexes of the
        // name arrays once 1 is subtracted.
        if (row < 1 || row > (kind == ctShip ? shipRows : groupRows)) r->InputError("Invalid command index");
        k = r->NextToken(tok);
        if (k == TOKEN_END) r->InputError("Unexpected end of file");
        if (k != TOKEN_STRING) r->InputError("Not a string");
        // Record 3110 carries at most kMaxOrderName characters of a name.
        if (std::strlen(tok) > kMaxOrderName) r->InputError("Command name longer than %zu characters", kMaxOrderName);
        std::string& slot = kind == ctShip ? g_shipNames[row - 1] : g_groupNames[row - 1];
        // The row needs a name that outlives tok, which the next token overwrites. A second entry
        // for the same row reuses the slot and may move its text, so the row's pointer is set
        // again right after; the earlier order stays in CommandList.
        slot = tok;
        (kind == ctShip ? ShipCommandKeys : GroupCommandKeys)[row - 1].Name = slot.c_str();
        uint32_t mask = 0;
        // Copied now because reading the mask overwrites tok.
        std::string name = tok;
        while ((k = r->NextToken(tok)) == TOKEN_INTEGER) mask |= uint32_t(std::strtoll(tok, nullptr, 10));
        // The token checked is the one that ended the integer loop. An entry with no integers
        // keeps mask 0, so its order checks no target.
        if (k != TOKEN_SYMBOL || std::strcmp(tok, ";") != 0) r->InputError("%s", "");
        RegisterCommand(new TCommand_User(std::move(name), kind, mask));
    }
}

void RegisterCommands() {
    RestoreKeyTables();
    // The transfer entry is TransferOrder, not its plain base class, which would lack the carrier
    // and emitter tests.
    TCommand* const builtIns[] = {
        new TCommand_Idle,          new TCommand_RunAway,           new TCommand_Close,
        new TCommand_Recon,         new TCommand_Stealth,           new TCommand_Artillery,
        new TCommand_DrainShield,   new TCommand_DestroyHull,       new TCommand_AttackDevice,
        new TCommand_SpecAttack,    new TCommand_Guard,             new TCommand_HoldPosition,
        new TCommand_LongRange,     new TCommand_JumpOut,           new TCommand_Close_Group,
        new TCommand_HoldPosition_Group, new TCommand_RunAway_Group, new TCommand_DrainShield_Group,
        new TCommand_AttackDevice_Group, new TCommand_Destroy_Group, new TCommand_Siege_Group,
        new TCommand_Guard_Group,   new TCommand_Squad_Home,        new TCommand_Squad_Evade,
        new TCommand_Squad_Close,   new TCommand_Squad_Guard,       new TCommand_Squad_Patrol,
        new TCommand_Squad_Attack,  new TCommand_Squad_AttackB,     new TransferOrder};
    // The built-ins go in before the mod file is read, so they stand first in the list and win a
    // search by name.
    for (TCommand* c : builtIns) RegisterCommand(c);
    CVReader* F = VDisk ? VDisk->Open("universe\\tactics\\mod_commands.ini", nullptr, true) : nullptr;
    QASSERT_AT(F, "F = VDisk->Open(\"universe\\\\tactics\\\\mod_commands.ini\", 0, true)", __FILE__, __LINE__);
    ReadUserCommands(F);
    F->Close();
    delete F;
}

void ReleaseCommands() {
    while (TCommand* c = CommandList.First()) {
        // Unlinked before it is deleted, so the list never holds a freed order.
        CommandList.Remove(c);
        if (c->IconOn) c->IconOn->Release();
        if (c->IconOff) c->IconOff->Release();
        delete c;
    }
    // Takes the names of the deleted user orders off the command bar rows.
    RestoreKeyTables();
}

TCommand* FindCommand(const char* name) {
    if (!name) return nullptr;
    // If a user order repeats a built-in name, even in other case, the built-in one is found.
    for (TCommand* c : CommandList)
        if (strcasecmp(c->Name(), name) == 0) return c;
    return nullptr;
}

TCommand* FindSquadCommand(int code) {
    // Ship, group and user orders answer -1, so a code from 0 to 7 can match only a squadron
    // order.
    for (TCommand* c : CommandList)
        if (c->SquadCode() == code) return c;
    return nullptr;
}

// ---------------------------------------------------------------- installation

void InstallOrderRegistry(void (*&registerCommands)(), void (*&freeCommands)()) {
    registerCommands = RegisterCommands;
    freeCommands = ReleaseCommands;
    // Works on a copy of the current shell and stores it back, so hooks other than the four set
    // here keep their values.
    UStoryShell shell = StoryShell();
    shell.HiddenOrders = [] {
        std::vector<std::string> names;
        // The names are copied into strings, so the result stays valid after the orders are
        // released.
        for (TCommand* c : CommandList)
            if (c->Disabled) names.emplace_back(c->Name());
        return names;
    };
    // Returns false for an unknown name, and for every name while no orders are registered. The
    // flag lives in the order itself, so releasing and registering again starts with nothing
    // hidden.
    shell.HideOrder = [](const char* name) {
        TCommand* c = FindCommand(name);
        if (c) c->Disabled = 1;
        return c != nullptr;
    };
    shell.ShowOrder = [](const char* name) {
        TCommand* c = FindCommand(name);
        if (c) c->Disabled = 0;
        return c != nullptr;
    };
    shell.ShowAllOrders = [] {
        for (TCommand* c : CommandList) c->Disabled = 0;
    };
    SetStoryShell(shell);
}
