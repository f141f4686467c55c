#pragma once
// Selections as the list built-ins use them: the three entry operations
// (append, removal at an index, removal of a value), the live-object test,
// and the world the selecting built-ins search. The battle scene and the
// campaign universe live in modules above the script engine; they install a
// ScriptSelectionWorld at start-up. Without one, no battle scene exists and
// the universe has no entities.
// Main thread only.

#include <vector>

#include "script/vars.h"

class ScriptSelectionWorld {
public:
    virtual ~ScriptSelectionWorld() = default;
    // ---- battle scene
    virtual bool BattleExists() = 0;
    // The scene's object list in its order: ships, each followed by its
    // devices, then the universe map objects of the location.
    virtual void BattleObjects(std::vector<Vars*>& out) = 0;
    // The scene's active ship chain.
    virtual void BattleShips(std::vector<Vars*>& out) = 0;
    // Ship property "ship": has its unit AI, behaves as a ship, not dying.
    virtual bool ShipPropertyShip(Vars* ship) = 0;
    // Ship property "boat": boat kind not 0.
    virtual bool ShipPropertyBoat(Vars* ship) = 0;
    // The ship's devices in device order.
    virtual void ShipDevices(Vars* ship, std::vector<Vars*>& out) = 0;
    // ---- campaign universe
    virtual Vars* UniverseRoot() = 0;
    // The universe object an object stands for (itself, a battle ship's
    // universe ship, a battle device's universe device), or null.
    virtual Vars* UniverseObjectOf(Vars* object) = 0;
    // Direct children in child-list order.
    virtual void UniverseChildren(Vars* entity, std::vector<Vars*>& out) = 0;
};

void SetScriptSelectionWorld(ScriptSelectionWorld* world);
ScriptSelectionWorld* GetScriptSelectionWorld();

// A value that resolves to an existing object.
inline bool IsLiveObject(float value) { return Vars::FromID(value) != nullptr; }

// Appends {value, weight 1}; a full list stays as it is and prints the debug
// message "Selection size too small!". False when nothing was written.
bool SelectionAppend(Selection& s, float value, float weight = 1.0f);
// The last entry takes the place of entry i.
void SelectionRemoveAt(Selection& s, int i);
// Every entry equal to v (as floats) removed by removal at its index.
void SelectionRemoveValue(Selection& s, float v);
