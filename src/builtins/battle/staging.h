#pragma once
// What the mission-staging families share (shiplife.cpp, recon.cpp,
// placement.cpp, formations.cpp): the battle ship of a call's first
// argument, the battle ships of a selection, and the per-ship switches.
// Main thread only.
#include <vector>

#include "builtins/convert.h"
#include "script/vars.h"
#include "tactics/ship/tship.h"

namespace staging {

// The battle scene exists and argument 0 is a battle ship ("No battle
// scene", "Not a ship").
inline bool OneShip(ExpElement* E, Vars* pool, TShip** ship) {
    return RequireBattle(E, pool) && EvalShipParam(E, pool, 0, ship);
}

// The battle ships of a selection, in its order; other entries are skipped.
inline std::vector<TShip*> ShipsOf(const Selection& selection) {
    std::vector<TShip*> ships;
    for (int i = 0; i < selection.count; ++i) {
        Vars* object = Vars::FromID(selection.entries[i].value);
        if (TShip* s = object ? object->AsTShip() : nullptr) ships.push_back(s);
    }
    return ships;
}

// A per-ship switch: argument 1 as a flag stored in the ship's member, or
// its opposite in a "Disabled" member.
template <uint8_t TShip::*Flag, bool Opposite>
float ShipSwitch(ExpElement* E, Vars* pool) {
    TShip* ship = nullptr;
    if (!OneShip(E, pool, &ship)) return 0;
    ship->*Flag = EvalFlag(E, pool, 1) != Opposite ? 1 : 0;
    return 1;
}

}  // namespace staging
