#pragma once
// Small helpers the weapons room shares: the battle clock, range classes
// between ships, the 15-bit random numbers, the player's race, events with
// one object argument and the ships' effect colours. Main thread only.
#include <cstdint>

#include "engine/scene/scene.h"

class TBattle;
class TShip;
class Vars;

namespace weapons {

// Uniform in [a, b).
float RandIn(float a, float b);
// The battle scene's clock in seconds (0 for a battle without one).
double Clock(TBattle* battle);
// The range class 1..5 between two ships: the scene's pair table when both
// hold unit slots, else the distance band of the universe.
int RangeClassBetween(TShip* a, TShip* b);
// The race of the player (-1 without a universe).
int PlayerRace();
// Raises a script event on the ship's race with one object argument.
void RaiseWithObject(TBattle* battle, TShip* ship, const char* event, const char* argName, Vars* arg);
// The two effect colours of a ship's civilization (white without).
void ShipEffectColours(TShip* ship, float a[4], float b[4]);
// Distance between two world points.
float Distance(const Vector3& a, const Vector3& b);

}  // namespace weapons
