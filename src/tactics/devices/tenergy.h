#pragma once
// The energy system's network requests. A client's change of a ship's
// automatic energy mode (3008), consumption mode (3010) or speed factor
// (3020) reaches the host as a record naming the ship by its unit number;
// the host's receive path hands it here. Main thread only.
#include <cstddef>
#include <cstdint>

class TBattle;

// Applies a client's energy request on the host: only to a ship the sending
// player controls (its PlayerIndex is the sender's slot), with the category,
// mode and factor clamped to their ranges. False (and nothing changes) for
// a record of another id, a wrong length, an unknown unit, a ship of another
// player, a category outside 1..4 or a factor that is not a number.
bool ApplyEnergyRequest(TBattle* battle, const uint8_t* data, size_t size, int senderSlot);
