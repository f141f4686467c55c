// Small helpers of the weapons room.
#include "tactics/weapons/tsupport.h"

#include "platform/random.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace weapons {

float RandIn(float a, float b) { return a + (b - a) * Rand15Fraction(); }

// A null battle also gives 0, because the cast of a null pointer stays null.
double Clock(TBattle* battle) {
    auto* scene = dynamic_cast<TScene*>(battle);
    return scene ? scene->Time : 0.0;
}

float Distance(const Vector3& a, const Vector3& b) { return VectorLength(VectorSub(a, b)); }

int RangeClassBetween(TShip* a, TShip* b) {
    if (!a || !b) return 5;
    // Slots index the pair table, so both must lie in 1..kUnitSlots-1; slot 0 counts as no slot. A
    // table entry outside 1..5 is ignored and the distance decides instead.
    const int i = a->UnitSlot, j = b->UnitSlot;
    if (a->Battle && i > 0 && j > 0 && i < kUnitSlots && j < kUnitSlots) {
        const int rc = a->Battle->RangeClass[i][j];
        if (rc >= 1 && rc <= 5) return rc;
    }
    if (!Universe) return 5;
    return Universe->DistanceBand(Distance(a->WorldPos, b->WorldPos));
}

int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }

void RaiseWithObject(TBattle* battle, TShip* ship, const char* event, const char* argName, Vars* arg) {
    // Network clients raise nothing here, and neither does a battle with events switched off.
    if (!battle || !battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    // The object travels as its id packed into a float; a null object is passed as id 0.
    args.SetVar(argName, IdToFloat(arg ? arg->GetID() : 0));
    battle->RaiseRaceEvent(ship, &args, event, ship ? ship->GetRaceIndex() : -1);
}

void ShipEffectColours(TShip* ship, float a[4], float b[4]) {
    // White goes in before the first early return, so both arrays are filled even for a null ship,
    // an unknown race or a missing civilization.
    for (int i = 0; i < 4; ++i) a[i] = b[i] = 1.0f;
    const int race = ship ? ship->GetRaceIndex() : -1;
    if (!Universe || race < 0 || race >= kRaceCount) return;
    const UCivilization* civ = Universe->Races[race].Civilization;
    if (!civ) return;
    for (int i = 0; i < 4; ++i) {
        a[i] = civ->EffectColor[i];
        b[i] = civ->EffectColorB[i];
    }
}

}  // namespace weapons
