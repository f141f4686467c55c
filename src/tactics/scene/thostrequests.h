#pragma once
// The battle's side of the requests the host of a multiplayer battle
// carries out for its players: waiting ships bought and discarded, their
// devices fitted and taken off, ships jumping in, navigation points
// deleted, groups stored and the unit requests of the 3000 range. The
// session has already checked the sender, its team, its budget and the
// limits; these check what only the battle knows: that each named unit
// exists and is the sender's (its ship answers to the sender's player
// record: TShip::AnswersToPlayer). Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "basic/maths/commonmath.h"

class TScene;
class TShip;
class TDevice;

// The ship value of a new ship of the ship type: its class's value and
// that of one device per device entry of the type; -1 for a type without
// a class.
int NewShipValue(int shipTypeId);

// Keeps the meshes of the ship types' classes (hull and turret) and of the
// devices each type comes with among the scene's kept meshes, so that the
// ships players buy during the game appear without loading. False, with a
// log line naming it, at the first mesh that cannot be loaded, and without
// a scene.
bool PreloadShipTypes(TScene* scene, const std::vector<int>& shipTypeIds);

// A new ship of the ship type, waiting outside the battle (in the list of
// removed and waiting ships) for the player record `ownerSlot` of race
// `race`; null for a type without a class. Its campaign ship goes with it.
TShip* AddWaitingPlayerShip(TScene* scene, int ownerSlot, int race, int shipTypeId);
// Host: tells the clients of a player's waiting ship (made, then put among
// the waiting ships); nothing for other ships.
void AnnounceWaitingShip(TShip* ship);
// Deletes a waiting ship and its campaign ship; false for a ship that is
// not waiting.
bool DiscardWaitingShip(TScene* scene, TShip* ship);

// The ship with the unit number in either list, or null.
TShip* FindAnyShipOfUnit(TScene* scene, uint16_t unit);
// The device with the unit number on a ship of either list, or null.
TDevice* FindAnyDeviceOfUnit(TScene* scene, uint16_t unit);

// The ship can take a device of the type in the slot: 0 a device that
// needs no slot of its own (a boat), else a free slot of its class that
// fits the type.
bool ShipFitsSlot(const TShip* ship, int deviceTypeId, int slot);
// Fits the device to a waiting ship (null when it cannot).
TDevice* FitWaitingShipDevice(TShip* ship, int deviceTypeId, int slot);
// Takes a device off a waiting ship; false for a ship in the battle.
bool RemoveWaitingShipDevice(TShip* ship, TDevice* device);

// A waiting ship enters the battle at the point, or beside it when ships
// of the battle stand there.
bool JumpInAt(TScene* scene, TShip* ship, const Vector3& at);

// Marks for deletion a navigation point that a player of race `race`
// placed; false for any other ship.
bool DeletePlayerNavPoint(TScene* scene, uint16_t unit, int race);

// Group `group` (0..3) of player record `slot` becomes the ships.
bool StorePlayerGroup(TScene* scene, int slot, int group, const std::vector<TShip*>& ships);

// One request of the 3000 range from player record `senderSlot` of race
// `senderRace`: acted on only for the sender's units, values clamped;
// false (logged) when dropped.
bool ApplyPlayerUnitRequest(TScene* scene, const uint8_t* data, size_t size, int senderSlot, int senderRace);
