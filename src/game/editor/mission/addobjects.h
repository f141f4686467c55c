#pragma once
// What the "Add Objects" window offers: the types it adds, the name field
// (the next default name, or the first free fleet entry), the coupling of
// its ship type, class and race boxes, and the name prefix of the next
// asteroid group.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

class UMission;

// The "Type" entries; position p adds an editor object of kind p + 1.
constexpr int kAddTypeCount = 11;
extern const char* const kAddTypeNames[kAddTypeCount];
constexpr int kAddTypeFleetEntry = 6;
constexpr int kAddTypeAsteroid = 8;

struct AddNameOffer {
    std::string name;
    bool addEnabled = true;
    bool nameEditable = true;
};
// The "Name" field for a type position: the first free fleet entry 1..5 as
// "%u" ("<no more available>" with Add disabled when all five are used), or
// the type's name with a capital first letter and ".%02u" (".%03u" for
// asteroids) counting the root objects of that kind made so far.
AddNameOffer OfferName(int typePosition, const UMission* mission, int32_t madeOfKind);

// "Ast.%02u." with one more than the largest group number among asteroid
// names of the form "Ast.NN." (1 when there is none).
std::string NextAsteroidPrefix(const std::vector<std::string>& asteroidNames);

// The "ShType", "Class" and "Race" boxes (ship type 0 and race -1 are
// "---"). Choosing a ship type selects its class and the race of its
// civilisation ("---" without one); choosing a class resets the ship type
// and selects the race of the class's civilisation. Read from the universe;
// an unknown number changes nothing.
struct AddShipChoice {
    int shipType = 0;
    int classId = 0;
    int race = -1;
    bool operator==(const AddShipChoice&) const = default;
};
AddShipChoice ChooseShipType(AddShipChoice current, int shipType);
AddShipChoice ChooseClass(AddShipChoice current, int classId);
