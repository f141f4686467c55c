// The Add Objects window's offers.
#include "game/editor/mission/addobjects.h"

#include <cctype>
#include <algorithm>
#include <cstdio>

#include "universe/umission.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

// Works out what the Add Objects window offers before anything is added: a name and whether it can
// be edited or added, a prefix for the next asteroid group, and a matching set of ship type, class
// and race. The functions keep no state between calls; they take the current choice, names or
// counter and return a new value, and the ship functions also read the global Universe. The
// window's type box is filled from this table in order, so its position goes straight to
// OfferName, which indexes the table with it.
const char* const kAddTypeNames[kAddTypeCount] = {"ship",     "pipe",     "light",    "radiation",
                                                  "hider",    "obstacle", "fleetentry", "navpoint",
                                                  "asteroid", "place",    "bgimage"};

AddNameOffer OfferName(int position, const UMission* mission, int32_t madeOfKind) {
    AddNameOffer offer;
    if (position < 0 || position >= kAddTypeCount) {
        offer.addEnabled = false;
        return offer;
    }
    char buf[64];
    if (position == kAddTypeFleetEntry) {
        offer.nameEditable = false;
        // Ids count from 1 and the array from 0: with entries 1 and 2 defined the offer is "3". A
        // null mission skips the loop and ends in the refusal below.
        for (int id = 1; mission && id <= kMissionFleetEntries; ++id)
            if (!mission->FleetEntries[id - 1].Defined) {
                std::snprintf(buf, sizeof buf, "%u", unsigned(id));
                offer.name = buf;
                return offer;
            }
        offer.name = "<no more available>";
        offer.addEnabled = false;
        return offer;
    }
    std::string type = kAddTypeNames[position];
    type[0] = char(std::toupper(static_cast<unsigned char>(type[0])));
    std::snprintf(buf, sizeof buf, position == kAddTypeAsteroid ? "%s.%03u" : "%s.%02u", type.c_str(),
                  unsigned(madeOfKind + 1));
    offer.name = buf;
    return offer;
}

std::string NextAsteroidPrefix(const std::vector<std::string>& names) {
    unsigned largest = 0;
    for (const std::string& n : names) {
        // Seven characters are the least that hold "Ast.NN.", so n[4] to n[6] can be read below.
        // "Ast.07.012" counts as group 7, while a default name such as "Asteroid.005" is passed
        // over.
        if (n.size() < 7 || n.compare(0, 4, "Ast.") != 0) continue;
        if (!std::isdigit(static_cast<unsigned char>(n[4])) || !std::isdigit(static_cast<unsigned char>(n[5])) ||
            n[6] != '.')
            continue;
        largest = std::max(largest, unsigned((n[4] - '0') * 10 + (n[5] - '0')));
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "Ast.%02u.", largest + 1);
    return buf;
}

namespace {

// The race of a class's civilisation, -1 when it has none.
int RaceOfClass(const UShipClass& c) {
    if (!Universe || c.Civilization < 0 || c.Civilization >= kCivilizationCount) return -1;
    const URace* r = Universe->Civilizations[c.Civilization].FirstRace;
    return r ? int(r->ID) : -1;
}

}  // namespace

AddShipChoice ChooseShipType(AddShipChoice current, int shipType) {
    if (!Universe || shipType <= 0 || shipType >= kShipTypeCount) return current;
    const UShipType& t = Universe->ShipTypes[shipType];
    if (!t.Class) return current;
    return {shipType, int(t.Class->ID), RaceOfClass(*t.Class)};
}

AddShipChoice ChooseClass(AddShipChoice current, int classId) {
    if (!Universe || classId <= 0 || classId >= kShipClassCount) return current;
    return {0, classId, RaceOfClass(Universe->ShipClasses[classId])};
}
