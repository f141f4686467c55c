#pragma once
// Room craft: what flies from ship to ship and what the crew does under
// fire. Craft bodies (a launched craft is a full TShip carried by a TShot of
// its squadron weapon), squadron orders turned into orders for each body,
// fighter, boarding-craft and probe ticks, call-back and docking home
// (tcraftshot.cpp, members of TShot); boats, transports, hatches and the
// evacuation of a lost ship (tboats.cpp, members of TShip); repair, boarding
// fights, the secret scan of boarding parties and warnings about incoming
// craft (trepair.cpp, members of TShip). Main thread only.
//
// Other rooms reach craft through the squadron weapon's orders
// (TWeapon::SetMode with Squad_* codes, tactics/weapons/tweapon.h): the shots
// of a squadron weapon notice the new order on their next tick.
#include <cstdint>
#include <vector>

class TShip;
class TShot;
class Vars;

// Network records of craft, boats and hatches.
enum : uint16_t {
    kHatchesRecord = 1191,      // 16-bit unit id
    kTransportRecord = 1271,    // ship, target, class, boat
    kCraftOrderRecord = 1272,   // body, target, range value
    kCraftRetargetRecord = 1273 // body, target
};

// The most devices one repair step orders; the rest wait for the next.
constexpr int kMaxRepairOrder = 50;
// The most boats one evacuation launches.
constexpr int kMaxEvacuationBoats = 15;

// Battle switches of the craft room that the battle scene does not carry
// yet (one set, reset by each test or battle).
struct TCraftSwitches {
    bool BoatWarnings = true;  // ships of the player's race warn about incoming craft
};
TCraftSwitches& CraftSwitches();

// Boats an evacuated ship of the radius launches when its race has
// transport classes: min(15, trunc(radius / 400 x 10)).
int EvacuationBoatCount(float radius);
// The captain's experience split over n boats: n - 1 equal integer shares,
// the last boat (launched last) takes what is left.
std::vector<int> SplitExperience(int experience, int boats);

// One point of the target ship's secret gained by a scan of the race's
// ship `by` (a boarding party, or a scanner weapon): "SecretRevealed" at
// the first point (with events, raised by `raiser` to all races, warning
// 84 on the target), "SecretScanFinished" when the last point is in
// (warning 85). False when the ship has no secret or it is complete.
bool GainSecretPoint(TShip* target, Vars* raiser);

// The scan pass's probe step: every launched probe within range class 1
// or 2 of its target keeps the target detected by the probe's race.
// Registered with the scan pass when the program starts.
void KeepProbeTargets(class TBattle* battle);

// The craft of a squadron weapon that may be attacked: a random shot body
// of the weapon's shots that is active and not docking (null: none).
TShip* RandomFlyingCraft(class TWeapon* weapon);
