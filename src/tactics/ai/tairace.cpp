// The race AI: relations, auto-enemy, tactics, the TP step and the
// condition cycle, and the scene's entry points into it.
#include "tactics/ai/tairace.h"

#include "basic/core/error.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/scriptregistry.h"
#include "script/vars.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/taievents.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// A shot time counts only once a shot was recorded (0: never shot).
bool ShotSince(double shotTime, double since) { return shotTime > 0 && shotTime > since; }

}  // namespace

TAIRace::TAIRace() = default;

// Deletes the units before ClearTactics runs, so that call finds no ship to reset and just retires
// the rule set. VARS goes last because ClearTactics still unlinks and empties it.
TAIRace::~TAIRace() {
    for (int i = 1; i < kUnits; ++i) {
        delete Units[i];
        Units[i] = nullptr;
    }
    ClearTactics();
    // The slot is cleared only while it still points here; a race AI that has since taken the same
    // slot keeps it.
    if (Scene && Scene->AIRaces[RaceIndex] == this) Scene->AIRaces[RaceIndex] = nullptr;
    delete VARS;
}

bool TAIRace::Init(TScene* scene, int race, RaceAIRecord* record) {
    Scene = scene;
    RaceIndex = race;
    RaceAI = record;
    if (scene) scene->AIRaces[race] = this;
    DecMakers = TAIDecMakerList{};
    // A second Init keeps the existing pool and the variables in it.
    if (!VARS) VARS = new VarTree;
    VARS->SetPoolLetter('T');
    for (int i = 0; i < kRaces; ++i) {
        // The own race is tested first, so a multiplayer game, which makes the others hostile,
        // leaves this entry at 0. Without a universe the others start neutral.
        if (i == race)
            Relations[i] = 0;
        else if (NetInSession())
            Relations[i] = kHostile;
        else
            Relations[i] = Universe ? Universe->Relations[race][i] : kNeutral;
    }
    if (scene)
        for (TShip* s = scene->Ships.First; s; s = s->Next) AddUnit(s);
    AutoEnemy = true;
    FirstTPTurn = true;
    return true;
}

// The unit id belongs to the ship and the scene, not to one race AI: the first AI that meets a
// ship without an id takes a slot in the scene's table, and the other AIs then file their own unit
// under the same number. A null ship counts as done.
bool TAIRace::AddUnit(TShip* ship) {
    if (!ship || !ship->IsAICapable()) return true;
    if (ship->UnitSlot <= 0 && Scene) {
        int slot = 1;
        while (slot < kUnitSlots && Scene->UnitSlots[slot]) ++slot;
        if (slot >= kUnitSlots) {
            // Navigation points and craft count too: a crowded battle goes on
            // with this ship outside every race's AI.
            LogPrint("ai: no free unit slot for ship \"%s\" (%d in use); it stays outside the AI",
                     ship->uShip ? ship->uShip->Name.c_str() : "", kUnitSlots - 1);
            return false;
        }
        Scene->UnitSlots[slot] = ship;
        ship->UnitSlot = slot;
    }
    const int id = ship->UnitSlot;
    // Units has its own bound, so the id is checked again before it becomes an index. Without a
    // scene, a ship that had no id still has none here.
    if (id <= 0 || id >= kUnits) return false;
    // A unit already in the place is replaced, and its loss can be reported anew.
    LostReported[id] = false;
    delete Units[id];
    Units[id] = new TAIUnit;
    return Units[id]->Init(this, ship);
}

bool TAIRace::SetRelation(int race, int value) {
    if (race < 0 || race >= kRaces || race == RaceIndex) return false;
    // An unchanged value ends here without an event. UpdateAutoEnemy sets the same attacker
    // hostile cycle after cycle, and this line keeps that to one "RelationChanged".
    if (Relations[race] == value) return true;
    const int previous = Relations[race];
    // Stored before the event goes out, so a rule that looks at the table finds the new value; the
    // old one travels as "prevrelation".
    Relations[race] = value;
    if (ActiveMissionRules && Scene && Scene->TBattle::Running) {
        VarTree args;
        args.SetVar("airace", static_cast<float>(RaceIndex));
        args.SetVar("race", static_cast<float>(race));
        args.SetVar("prevrelation", static_cast<float>(previous));
        args.SetVar("relation", static_cast<float>(value));
        Scene->RaiseRaceEvent(nullptr, &args, "RelationChanged", RaceIndex);
    }
    return true;
}

void TAIRace::UpdateAutoEnemy() {
    if (!AutoEnemy || !Scene) return;
    // With Time 10 the limit is 8: a shot at 8.5 counts, one at exactly 8 does not. In the first
    // two seconds the limit is negative, and ShotSince's test for times above 0 keeps out races
    // that have not fired.
    const double since = Scene->Time - 2.0;
    for (int u = 1; u < kUnits; ++u) {
        TAIUnit* unit = Units[u];
        if (!unit || !unit->DecMaker || !unit->Ship) continue;
        // The own race may be among the shooters; SetRelation refuses it.
        for (int i = 0; i < kRaces; ++i)
            if (ShotSince(unit->Ship->ShotByRaces[i], since)) SetRelation(i, kHostile);
    }
}

void TAIRace::TacticsTick() {
    if (Scene && Scene->BattleType != 0 && FirstTPTurn) {
        // A race without a civilization reports -1.
        const UCivilization* civ = Universe ? Universe->Races[RaceIndex].Civilization : nullptr;
        if (ActiveMissionRules) {
            VarTree args;
            args.SetVar("race", static_cast<float>(RaceIndex));
            args.SetVar("civilization", civ ? static_cast<float>(civ->ID) : -1.0f);
            cRuleSet::FireEvent(ActiveMissionRules, &args, "AIInit");
        }
        // Cleared even when no mission rules are active. The flag is saved with the race, so a
        // loaded battle does not raise "AIInit" a second time.
        FirstTPTurn = false;
    }
    ++TPCounter;
}

void TAIRace::ReportLosses() {
    for (int u = 1; u < kUnits; ++u) {
        const TAIUnit* unit = Units[u];
        const TShip* ship = unit ? unit->Ship : nullptr;
        // Units also holds ships of other races, hence the race test. LostReported stays set once
        // a loss is logged, so a ship that recovers and fails again is not logged twice.
        if (!ship || LostReported[u] || ship->GetRaceIndex() != RaceIndex || !ship->uShip) continue;
        const bool destroyed = ship->uShip->Destroyed;
        if (!destroyed && ship->uShip->Behaviour == 0) continue;
        LostReported[u] = true;
        LogPrint("AI: race %d loses \"%s\" (%s)", RaceIndex, ship->uShip->Name.c_str(),
                 destroyed ? "destroyed" : "disabled");
    }
}

// Runs a stage over all units before the next one starts, so a stage that looks at other units
// finds the earlier stages complete for them. Losses and relations are settled before the stances,
// and the decision makers act after the events and commands of all units.
void TAIRace::Process() {
    ReportLosses();
    UpdateAutoEnemy();
    for (int u = 1; u < kUnits; ++u)
        if (Units[u]) Units[u]->UpdateStance();
    for (int u = 1; u < kUnits; ++u)
        if (Units[u]) Units[u]->BeginCycle();
    for (int u = 1; u < kUnits; ++u)
        if (Units[u]) Units[u]->AssessCountermeasures();
    for (int u = 1; u < kUnits; ++u)
        if (Units[u]) Units[u]->AssessFirepower();
    for (int u = 1; u < kUnits; ++u) {
        TAIUnit* unit = Units[u];
        if (!unit) continue;
        unit->CheckDeviceEvents();
        unit->CheckStateEvents();
        if (unit->DecMaker) unit->CheckHullLow();
        unit->CheckRangeEvents();
        unit->UpdatePatrolTarget();
        unit->ApplyCommand();
    }
    for (TAIDecMaker* d = DecMakers.First; d; d = d->Next) {
        d->ChooseTargets();
        d->ControlShields();
        d->Steer();
        d->ControlEngines();
    }
    // The event counters advance after all tests of the cycle, so those tests share one number. A
    // condition that holds in cycles 7 and 8 raises its event in 7; in 8 the event finds 7 stored
    // and stays quiet.
    for (int u = 1; u < kUnits; ++u)
        if (Units[u] && Units[u]->Events) ++Units[u]->Events->COCounter;
    ++COCounter;
}

void TAIRace::SetTactics(const char* name, VarTree* args) {
    cRuleSet* templ = nullptr;
    for (cRuleSet* t : TacticTemplates)
        if (t && name && ScriptStricmp(t->name.c_str(), name) == 0) {
            templ = t;
            break;
        }
    // The old tactics go even when the name matched no template, which leaves the race without
    // tactics.
    ClearTactics();
    if (!templ) {
        ScriptTrace("No race tactics %s", name ? name : "");
        return;
    }
    Tactics = new cRuleSet;
    Tactics->InitFromTemplate(templ);
    Tactics->Attach(VARS);
    VARS->SetVar("race", static_cast<float>(RaceIndex));
    // With null args "TacticInit" is not raised; ReadState uses this to restore tactics without
    // starting them over.
    if (args && Scene) Scene->RaiseRaceEvent(nullptr, args, "TacticInit", RaceIndex);
}

void TAIRace::ClearTactics() {
    // Without tactics the ships keep their orders and formations.
    if (!Tactics) return;
    for (int u = 1; u < kUnits; ++u) {
        TAIUnit* unit = Units[u];
        TShip* ship = unit ? unit->Ship : nullptr;
        if (!ship) continue;
        // The ship drops its order ("ClearCommand" runs on it, its group
        // chooses a leader again; the player's ships go idle).
        ship->ClearCommand(false);
        ship->ResetCraftState();
        // The ship's own list only: a docked ship stays where it is, and
        // the decision maker's requests of a cycle under way are still
        // steered at its end (the next cycle starts that list afresh).
        ship->EmptyClosing();
        ship->CurrentManeuver = 0;
        if (TFormation* f = Scene ? FormationOf(Scene, ship) : nullptr) {
            f->RemoveShip(ship);
            f->Start();
        }
    }
    Tactics->Retire();
    // The pool is unlinked from the retired rule set before its variables are cleared; the tree
    // itself stays for the next SetTactics.
    VARS->SetRuleSetLink(nullptr);
    VARS->ClearVars();
    Tactics = nullptr;
}

void TAIRace::ForgetShip(TShip* ship, bool gone) {
    if (!ship) return;
    TAIUnit* forgotten = Unit(ship->UnitSlot);
    for (int u = 1; u < kUnits; ++u) {
        TAIUnit* unit = Units[u];
        // The ship's own unit is left alone; AIRemoveUnit deletes it afterwards when the ship's
        // record goes.
        if (!unit || u == ship->UnitSlot || !unit->DecMaker) continue;
        TAIFormation& f = unit->DecMaker->Formation;
        if (forgotten) {
            if (f.IsLeader)
                f.RemoveFollower(forgotten);
            else if (f.LeaderUnit == forgotten)
                f.LeaderUnit = nullptr;
        }
        unit->DecMaker->ForgetShip(ship, gone);
    }
}

void TAIRace::ForgetTarget(Vars* object) {
    if (TShip* ship = object ? object->AsTShip() : nullptr) ForgetShip(ship, true);
}

void TAIRace::CommandUnits(std::vector<ScriptBattleUnit>& out) const {
    out.clear();
    for (int u = 1; u < kUnits; ++u) {
        const TAIUnit* unit = Units[u];
        TShip* ship = unit ? unit->Ship : nullptr;
        if (!ship || !ship->OrderRules || ship->GetRaceIndex() != RaceIndex) continue;
        out.push_back(ScriptBattleUnit{ship, ship->OrderRules, ship->GetName() ? ship->GetName() : ""});
    }
}

// ---------------------------------------------------------------- scene entries

bool TScene::AIAddUnit(int aiRace, TShip* ship) {
    // A race index without an AI counts as success, since there is nothing to add to.
    return aiRace >= 0 && aiRace < kRaces && AIRaces[aiRace] ? AIRaces[aiRace]->AddUnit(ship) : true;
}

void TScene::AIRemoveUnit(int aiRace, TShip* ship, bool deleteRecord) {
    TAIRace* ai = aiRace >= 0 && aiRace < kRaces ? AIRaces[aiRace] : nullptr;
    if (!ai || !ship) return;
    // Must come before the unit is deleted: ForgetShip finds the unit by the ship's slot and
    // compares its pointer with the formation links.
    ai->ForgetShip(ship, deleteRecord);
    if (!deleteRecord) return;
    // A last look for losses while the unit still exists, because ReportLosses reaches ships
    // through their units.
    if (aiRace == ship->GetRaceIndex()) ai->ReportLosses();
    const int id = ship->UnitSlot;
    // The Ship comparison keeps a unit that now serves another ship under the same id.
    if (id > 0 && id < TAIRace::kUnits && ai->Units[id] && ai->Units[id]->Ship == ship) {
        delete ai->Units[id];
        ai->Units[id] = nullptr;
    }
    for (TAIDecMaker* d = ai->DecMakers.First; d; d = d->Next)
        if (d->Territory.Center == ship) d->Territory.Center = nullptr;
}
