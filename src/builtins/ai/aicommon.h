#pragma once
// What the AI built-in families share (aiorders.cpp, aievents.cpp,
// airelations.cpp, aidevices.cpp, aisquadrons.cpp, aiwarnings.cpp,
// aitactics.cpp): the acting ship and unit of the `t` built-ins, a ship's
// controlling unit, a race's unit for a ship, and the parameter pool E of
// the calls that start scripts.
// Main thread only.

#include <cstdint>

#include "script/vars.h"

class ExpElement;
class TAIRace;
class TAIUnit;
class TScene;
class TShip;

// The unit that a ship's own race AI keeps for it, while that unit has a
// decision maker (the unit that steers the ship); null otherwise.
TAIUnit* ControllingUnit(const TShip* ship);
// The `t` built-ins' rule: the pool must be a ship ("Not a ship" against
// index -1, false); a ship without a controlling unit gives false without
// a report. On success both outputs are set.
bool ActingUnit(ExpElement* E, Vars* pool, TShip** ship, TAIUnit** unit);
// The battle scene's AI race of a race id, or null (no scene, no AI race).
TAIRace* SceneAIRace(int race);
// The AI race's unit for a ship (every AI race keeps one per ship), or null.
TAIUnit* RaceUnitFor(TAIRace* race, const TShip* ship);
// Argument i evaluated with a fresh parameter pool pushed as pool letter E;
// the caller's tree receives the assignments.
void EvalParameters(ExpElement* E, Vars* pool, int i, VarTree* parameters);
// Argument i as a percentage stored as a fraction.
float EvalPercent(ExpElement* E, Vars* pool, int i);
