// The battle ship's own orders: the order rule set it runs, dropping and
// clearing it, the Idle order, the player's order behaviour and the two
// fire permissions, their multiplayer records (3110 with an empty name,
// 3111, 3120) and the host's check of those records from clients, the
// ship's order variables and the order lines of its saved state.

#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptfiles.h"
#include "script/scriptregistry.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taiunit.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/ship/tship.h"
#include "universe/uuniverse.h"

namespace {

constexpr uint16_t kBehaviourRecord = 3111;
constexpr uint16_t kFireFlagRecord = 3120;
constexpr size_t kBehaviourRecordSize = 6;
constexpr size_t kFireFlagRecordSize = 6;

bool Is(const char* a, const char* b) { return ScriptStricmp(a, b) == 0; }

// A saved game is being read: orders start without their events.
bool LoadingState(const TBattle* battle) {
    return LoadingSaveGame || (battle && battle->LoadingSave) || (Universe && Universe->LoadingSave);
}

// Raises an event on the order with the ship's pool current for its prefix.
void RaiseOnOrder(TShip* ship, cRuleSet* rules, VarTree* args, const char* name) {
    const char letter = ship->PoolLetter();
    if (letter) ship->PushPool(letter);
    cRuleSet::FireEvent(rules, args, name);
    if (letter) ship->PopPool(letter);
}

uint16_t U16At(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool Dropped(const char* why, uint16_t id) { return RequestDropped(id, why); }

// The ship or gate of the battle with the unit number (0: none).
Vars* TargetOfUnit(TBattle* battle, uint16_t unit) {
    if (unit == 0) return nullptr;
    for (TShip* s = battle->Ships.First; s; s = s->Next)
        if (UnitNumber(s) == unit) return s;
    if (auto* scene = dynamic_cast<TScene*>(battle))
        for (TGate* g : scene->GateList)
            if (g && UnitNumber(g) == unit) return g;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- orders

void TShip::SetCommand(const char* name, int commandId, VarTree* args) {
    // A ship being deleted takes no new order: nothing would retire it.
    if (!AIUnit || Deleting) return;
    DropCommand();
    cRuleSet* templ = FindTemplate(CommandTemplates, name ? name : "");
    if (!templ) {
        ScriptTrace("No command tactics %s for ship %s", name ? name : "", GetName());
        return;
    }
    auto* rules = new cRuleSet();
    rules->InitFromTemplate(templ);
    rules->Attach(this);
    OrderRules = rules;
    SetVar("commandid", float(commandId));
    if (args && !LoadingState(Battle)) RaiseOnOrder(this, rules, args, "CommandInit");
}

namespace {
// What a multiplayer player's ship without an order keeps its unit AI off:
// steering, shields and engines, so that the player's own moves stand, and
// fire too when its team has no command panel (such a player flies and
// fights by hand). A team with the panel leaves the fire to the unit AI: a
// ship without an order fires at what it detects in range.
uint32_t PlayerHold(const TShip* s) {
    const bool mayCommand = !ShipTeamMayCommand || ShipTeamMayCommand(s);
    return mayCommand ? uint32_t(kPlayerControl) & ~uint32_t(kForbidFire) : uint32_t(kPlayerControl);
}
bool HeldByPlayer(const TShip* s) { return s->PlayerIndex >= 0 && NetInSession(); }
}  // namespace

void TShip::DropCommand() {
    if (!OrderRules || DroppingCommand) return;
    // A multiplayer player's order steered the ship (TCommand_Ship::Execute
    // lifted the player's hold): with the order the ship goes back to its
    // player.
    if (PlayerCommand && HeldByPlayer(this) && AIUnit && AIUnit->DecMaker)
        AIUnit->DecMaker->Forbid |= PlayerHold(this);
    PlayerCommand = nullptr;
    if (TGroup* g = PlayerCommandGroup) {
        PlayerCommandGroup = nullptr;
        g->UpdateLeader();
    }
    cRuleSet* rules = OrderRules;
    DroppingCommand = 1;
    if (!LoadingState(Battle)) {
        VarTree none;
        RaiseOnOrder(this, rules, &none, "ClearCommand");
    }
    rules->Retire();
    DroppingCommand = 0;
    // The event may have started a new order; that one stays.
    if (OrderRules == rules) {
        SetVar("commandid", 0);
        OrderRules = nullptr;
    }
}

void TShip::ClearCommand(bool request) {
    if (!OrderRules || DroppingCommand) return;
    const bool client = NetIsClient();
    if (!(client && request)) DropCommand();
    if (NetInSession()) SendTacticalCommand(MakeTacticalCommand(this, nullptr, "", nullptr), request);
    if (!client && !request && (::IsPlayerRaceShip(this) || GetRaceIndex() >= 50)) SetIdleCommand();
}

bool TShip::SetIdleCommand() {
    if (Deleting) return true;  // a ship being deleted keeps no order
    if (HeldByPlayer(this)) {
        ClearCommand(false);
        if (AIUnit && AIUnit->DecMaker) AIUnit->DecMaker->Forbid = PlayerHold(this);
    }
    TCommand* idle = FindCommand("Idle");
    if (!idle) return false;
    idle->Execute(this, nullptr, nullptr, false, true);
    return true;
}

void TShip::SetCommandBehaviour(int value, bool request) {
    if (!(NetIsClient() && request)) {
        if (value == PlayerCommandBehaviour) return;
        PlayerCommandBehaviour = value;
        if (PlayerCommand && OrderRules) {
            VarTree args;
            args.SetVar("Ship", IdToFloat(GetID()));
            args.SetVar("CommandBehaviour", float(value));
            RaiseOnOrder(this, OrderRules, &args, "Beh_changed");
        }
    }
    TRecord(kBehaviourRecord).U16(UnitNumber(this)).U16(uint32_t(value)).RecordOrRequest(request);
}

void TShip::SetFireFlag(int flag, int value) {
    QASSERT_AT(0 <= flag && flag < 2, "0 <= flag && flag < 2", __FILE__, __LINE__);
    const bool client = NetIsClient();
    if (!client) {
        if (FireFlags[flag] == uint8_t(value)) return;
        FireFlags[flag] = uint8_t(value);
        UpdateForbidFire();
    }
    TRecord(kFireFlagRecord).U16(UnitNumber(this)).U8(uint32_t(flag)).U8(uint32_t(value)).RecordOrRequest(true);
}

void TShip::UpdateForbidFire() {
    TAIDecMaker* dm = AIUnit ? AIUnit->DecMaker : nullptr;
    if (!dm || !PlayerCommand) return;
    const uint32_t bits[2] = {kForbidAmmoFireTo, kForbidMissiles};
    for (int i = 0; i < 2; ++i) {
        if (FireFlags[i]) dm->Forbid &= ~bits[i];
        else dm->Forbid |= bits[i];
    }
}

void TShip::ClearOrdersTargetingThis(int race) {
    const uint32_t me = GetID();
    for (TShip* s = Battle ? Battle->Ships.First : nullptr; s;) {
        TShip* next = s->Next;
        float target = 0;
        if (s != this && s->GetRaceIndex() == race && s->OrderRules && s->GetVar("commandTarget", target) &&
            FloatToBits(target) == me)
            s->ClearCommand(false);
        s = next;
    }
}

// ---------------------------------------------------------------- variables

// The ship's property tables (tshipprops.cpp) hold "commandbehaviour" and
// the fall-through to OwnVars.
void TShip::SetVar(const char* name, float value) { SetProperty(name, value); }

bool TShip::GetVar(const char* name, float& value) { return GetProperty(name, value); }

// ---------------------------------------------------------------- client requests

bool TShip::ApplyOrderRequest(TBattle* battle, const uint8_t* rec, size_t size, int senderSlot) {
    if (!battle || !rec || size < 4) return Dropped("too short", 0);
    const uint16_t id = U16At(rec);
    if (id == kTacticalCommandRecord) {
        TacticalCommandMessage m;
        if (!ParseTacticalCommand(rec, size, &m)) return Dropped("not an order record", id);
        TShip* ship = RequestUnitOfSender(battle, m.Unit, senderSlot);
        if (!ship) return Dropped("not the sender's ship", id);
        if (!m.Name[0]) {
            ship->ClearCommand(false);
            return true;
        }
        TCommand* cmd = FindCommand(m.Name);
        if (!cmd || cmd->Type() == ctSquad) return Dropped("no such ship order", id);
        Vars* target = TargetOfUnit(battle, m.Target);
        if (m.Target && !target) return Dropped("no such target", id);
        // A client's order may cross the loss of its target on the way.
        if (ShipIsGone(target ? target->AsTShip() : nullptr)) return Dropped("the target is gone", id);
        TGroup* group = nullptr;
        if (m.GroupRace != 255) {
            auto* scene = dynamic_cast<TScene*>(battle);
            if (m.GroupRace != senderSlot || m.GroupRace >= TGroup::kRaces || m.GroupIndex >= TGroup::kPlaces || !scene)
                return Dropped("not the sender's group", id);
            group = scene->Groups[m.GroupRace][m.GroupIndex];
            if (!group) return Dropped("no such group", id);
        }
        if ((cmd->Type() == ctShipGroup) != (group != nullptr)) return Dropped("order and group do not match", id);
        if (!cmd->CanExecute(ship, target)) return Dropped("order refused", id);
        cmd->Execute(ship, target, group, false, false);
        return true;
    }
    const size_t want = id == kBehaviourRecord ? kBehaviourRecordSize : id == kFireFlagRecord ? kFireFlagRecordSize : 0;
    if (want == 0) return Dropped("not a ship order record", id);
    if (size != want) return Dropped("wrong length", id);
    TShip* ship = RequestUnitOfSender(battle, U16At(rec + 2), senderSlot);
    if (!ship) return Dropped("not the sender's ship", id);
    if (id == kBehaviourRecord) {
        ship->SetCommandBehaviour(U16At(rec + 4), false);
    } else {
        if (rec[4] > 1) return Dropped("no such fire flag", id);
        ship->SetFireFlag(rec[4], rec[5]);
    }
    return true;
}

// ---------------------------------------------------------------- saved state

void TShip::WriteOrderState(CVFile* f, const std::string& indent) {
    const char* i = indent.c_str();
    if (OrderRules) {
        f->WriteFormatted("%sOrder \"%s\"\n", i, OrderRules->name.c_str());
        CVFileScriptWriter w(*f);
        OrderRules->SaveState(w, indent, "ORDER_RULES");
    }
    if (PlayerCommand) {
        f->WriteFormatted("%sPlayerCommand \"%s\"\n", i, PlayerCommand->Name());
        if (PlayerCommandGroup)
            f->WriteFormatted("%sPlayerCommandGroup %u %u\n", i, unsigned(PlayerCommandGroup->Race),
                              unsigned(PlayerCommandGroup->Index));
    }
    f->WriteFormatted("%sPlayerCommandBehaviour %d\n", i, int(PlayerCommandBehaviour));
}

bool TShip::ReadOrderKeyword(CVReader* r, const char* kw) {
    if (Is(kw, "Order")) {
        char name[TOKEN_BUFFER_SIZE];
        r->ReadString(name);
        // The order keeps the id the own variables were saved with.
        float id = 0;
        if (OwnVars) OwnVars->GetVar("commandid", id);
        SetCommand(name, int(id), nullptr);
    } else if (Is(kw, "ORDER_RULES")) {
        if (!OrderRules) r->InputError("No order");
        CVReaderScript sr(r, false);
        OrderRules->LoadState(sr);
    } else if (Is(kw, "PlayerCommand")) {
        char name[TOKEN_BUFFER_SIZE];
        r->ReadString(name);
        TCommand* cmd = FindCommand(name);
        if (!cmd) r->InputError("Player command not found");
        PlayerCommand = cmd;
    } else if (Is(kw, "PlayerCommandGroup")) {
        const int32_t race = r->ReadInteger();
        if (race < 0 || race >= TGroup::kRaces) r->InputError("Invalid race");
        const int32_t index = r->ReadInteger();
        auto* scene = dynamic_cast<TScene*>(Battle);
        TGroup* g = scene && index >= 0 && index < TGroup::kPlaces ? scene->Groups[race][index] : nullptr;
        if (!g) r->InputError("Invalid group index");
        PlayerCommandGroup = g;
        g->UpdateLeader();
    } else if (Is(kw, "PlayerCommandBehaviour")) {
        PlayerCommandBehaviour = r->ReadInteger();
    } else {
        return false;
    }
    return true;
}
