// Ship selection and ship life: mission scripts select ships and squadrons
// for the player, order the two ship lists, make a row blink, create,
// delete, rename, split and unite battle ships, make a ship an AI unit of
// its own and set its per-ship switches.
#include <vector>

#include "basic/core/error.h"
#include "builtins/builtins.h"
#include "builtins/convert.h"
#include "builtins/battle/staging.h"
#include "newgui/guiscreen.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"

namespace {

using staging::OneShip;
using staging::ShipSwitch;
using staging::ShipsOf;

// Every body resolves its arguments before it changes anything, so a call that fails on a bad
// ship, class or count leaves the battle as it was. Past that point it acts on the ship, the scene
// or the shared TacState and answers 1 or a ship's id. Groups of ships travel in numbered
// selections: splitShip writes one through FillSelection, and uniteShips reads one back through
// ShipsOf. ActiveTactical yields null while a screen other than the battle's is active, and its
// callers test for that.
GSTactical* ActiveTactical() { return dynamic_cast<GSTactical*>(guiScreen::ActiveScreen); }

// Appends ships to a selection in order; past its size each one left out
// is traced.
void FillSelection(Selection& selection, const std::vector<TShip*>& ships) {
    // Whatever an earlier call left in the selection is dropped; an empty list therefore leaves it
    // empty.
    selection.count = 0;
    for (TShip* s : ships) {
        // Tested before the write, so the index stays below kMaxEntries. The loop goes on rather
        // than stopping: two ships too many give two traces.
        if (selection.count >= Selection::kMaxEntries) {
            ScriptTrace("Selection size too small!");
            continue;
        }
        // The entry stores the ship's script id, not its pointer; ShipsOf turns it back with
        // Vars::FromID.
        selection.entries[selection.count++] = {Vars::IdOrZero(s), 1.0f};
    }
}

float selectShip(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    TShip* ship = nullptr;
    if (!scene || !EvalShipParam(E, pool, 0, &ship)) return 0;
    if (GSTactical* tactical = ActiveTactical()) {
        // The previous value is put back afterwards, not false, so a setting made elsewhere
        // survives this call.
        const bool turn = TacState.NoCameraTurn;
        TacState.NoCameraTurn = true;
        tactical->SelectShip(ship, false);
        TacState.NoCameraTurn = turn;
    } else if (ship->GetRaceIndex() == scene->PlayerRaceIndex) {
        // Clearing first makes this ship the only one selected.
        scene->DeselectAll();
        ship->SetSelected(true);
    } else {
        // A ship of another race only takes the focus; the player's selection stays as it is.
        scene->Focused = ship;
    }
    return 1;
}

float selectSquadron(ExpElement* E, Vars* pool) {
    GSTactical* tactical = ActiveTactical();
    TScene* scene = RequireBattle(E, pool);
    // Tested after RequireBattle, so a missing scene is reported even when the battle screen is
    // absent too.
    if (!scene || !tactical) return 0;
    TWeapon* weapon = nullptr;
    if (!EvalWeaponParam(E, pool, &weapon)) return 0;
    if (!weapon->IsSquadron()) return Reject(E, pool, 0, "Not a squadron");
    TShip* owner = weapon->Ship;
    // The null test has to come first: a weapon without a ship has no race to compare and counts
    // as not own.
    if (!owner || owner->GetRaceIndex() != scene->PlayerRaceIndex) return Reject(E, pool, 0, "Not an own squadron");
    tactical->SelectSquadron(weapon, false);
    return 1;
}

float setListOrder(ExpElement* E, Vars* pool) {
    int32_t list = 0, order = 0;
    if (!EvalWholeInRange(E, pool, 0, 0, 1, &list)) return Reject(E, pool, 0, "Invalid list index");
    // Both numbers are checked before either list is written, so a bad order leaves the old
    // sorting in place. No battle is required, as only TacState changes.
    if (!EvalWholeInRange(E, pool, 1, 0, INT32_MAX, &order)) return Reject(E, pool, 1, "Invalid order");
    const bool ascending = EvalFlag(E, pool, 2);
    if (list == 0) {
        TacState.OSLSort = order;
        TacState.OSLSOrtAsc = ascending;
    } else {
        TacState.ESLSort = order;
        TacState.ESLSOrtAsc = ascending;
    }
    return 1;
}

float setListPriority(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->Priority = EvalWhole(E, pool, 1);
    return 1;
}

float blinkShip(ExpElement* E, Vars* pool) {
    GSTactical* tactical = ActiveTactical();
    if (!tactical) return 0;
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    tactical->PointAtShip(ship);
    return 1;
}

float createShip(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    int32_t type = 0, race = 0;
    if (!EvalShipTypeParam(E, pool, &type) || !EvalRaceParam(E, pool, 1, &race)) return 0;
    // Kept in a local so that the pointer from c_str() stays valid during Ship_Create.
    const std::string name = EvalText(E, pool, 2);
    TShip* ship = nullptr;
    {
        // The block ends this guard's life as soon as the ship is made. SendCreate must stay
        // outside, or it would run while the guard is still in force.
        const NetRecordsHeld held;
        ship = scene->Ship_Create(0, type, race, name.c_str(), 0);
    }
    if (!ship) return Reject(E, pool, -1, "Cannot create ship");
    ship->DelUShip = 1;
    if (NetHostSession()) ship->SendCreate();
    return Vars::IdOrZero(ship);
}

// The ship goes at the end of the scene's step: built-ins later in the
// same step still find it.
float deleteShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->DelUShip = 1;
    ship->DeleteRequested = 1;
    ship->Battle->DeferDelete(ship);
    return 1;
}

float renameShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->SetName(EvalText(E, pool, 1).c_str());
    // Answers with the id, not 1 as most setters here do, so the result can be used as a ship
    // argument.
    return Vars::IdOrZero(ship);
}

// A refused promotion (a ship without a race, say) changes nothing; the
// result is 1 all the same, as for every ship the call accepts.
float makeMainShip(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->MakeMainShip(EvalText(E, pool, 1).c_str());
    return 1;
}

float splitShip(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    TShip* ship = nullptr;
    if (!scene || !EvalShipParam(E, pool, 0, &ship)) return 0;
    int32_t cls = 0;
    if (!EvalShipClassParam(E, pool, 2, &cls)) return 0;
    // A negative number means the caller does not want the new ships listed: -1 passes nullptr to
    // Ship_Split, while 4 collects them in made and puts them into selection 4.
    const int32_t number = EvalWhole(E, pool, 3, -1);
    int32_t count = 0;
    if (!EvalWholeInRange(E, pool, 1, 1, 256, &count)) return Reject(E, pool, 1, "Invalid count");
    std::vector<TShip*> made;
    if (!scene->Ship_Split(ship, count, cls, number >= 0 ? &made : nullptr))
        return Reject(E, pool, -1, "Cannot split ship");
    // Reached only after a successful split, so a refused one keeps the selection's old contents.
    if (number >= 0) FillSelection(pool->GetSelection(number), made);
    return 1;
}

float uniteShips(ExpElement* E, Vars* pool) {
    TScene* scene = RequireBattle(E, pool);
    if (!scene) return 0;
    const Selection& selection = pool->GetSelection(EvalWhole(E, pool, 0));
    int32_t cls = 0;
    if (!EvalShipClassParam(E, pool, 1, &cls)) return 0;
    const std::vector<TShip*> ships = ShipsOf(selection);
    // Entries that are not battle ships were skipped, so even a filled selection can end here,
    // with 0 and no error message.
    if (ships.empty()) return 0;
    return Vars::IdOrZero(scene->Ship_Merge(ships, cls));
}

// The number in each row is the argument count and has to cover the highest index its body reads:
// splitShip reads up to 3, hence 4. Rows with true store the opposite of the script's flag:
// enableFortPass with 1 writes 0 to FortPassDisabled.
const BuiltinBinding kShipLifeBuiltins[] = {
    {"selectShip", 1, selectShip},
    {"selectSquadron", 1, selectSquadron},
    {"setListOrder", 3, setListOrder},
    {"setListPriority", 2, setListPriority},
    {"blinkShip", 1, blinkShip},
    {"createShip", 3, createShip},
    {"deleteShip", 1, deleteShip},
    {"renameShip", 2, renameShip},
    {"makeMainShip", 2, makeMainShip},
    {"splitShip", 4, splitShip},
    {"uniteShips", 2, uniteShips},
    {"animateShip", 2, ShipSwitch<&TShip::Animating, false>},
    {"setUndamageable", 2, ShipSwitch<&TShip::Undamageable, false>},
    {"enableEvacBoats", 2, ShipSwitch<&TShip::EvacBoatsDisabled, true>},
    {"enableFortPass", 2, ShipSwitch<&TShip::FortPassDisabled, true>},
};

}  // namespace

bool RegisterShipLifeBuiltins() { return BindBuiltins(kShipLifeBuiltins); }
