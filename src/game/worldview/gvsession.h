#pragma once
// The world view as the multiplayer sessions see it: the object the world
// view registers (SetSessionWorld) before it creates a host or a client.
// What it cannot do yet logs "not built yet" once and fails.
// Main thread only.

#include "net/session/sessionworld.h"

class GVSessionWorld : public GNoSessionWorld {
public:
    bool Dedicated() const override;
    // Reads the battle's mission that follows the game's "MULTIPLAYER"
    // block into a free mission slot and enters its location at once.
    bool EnterBattle(const MPGameEntry& entry, MPGameSettings& block) override;
    MPBattle* Battle() override;
    void GameOver() override;
    void LeaveBattle() override;
    void NameRace(int raceId, const char* name) override;
    void ChatLineAdded(uint32_t playerId, const char* sender, const char* text) override;
    void RefreshDialog() override;
    void SessionLeft(int reason) override;
    void GameAborted() override;
    void ConsoleLine(const char* text) override;
    void EndBattleView() override;
    // The device type's price in ship value (0 for an id outside the table).
    int DevicePrice(int deviceTypeId) override;
};

// Reads the battle's mission that follows the game's "MULTIPLAYER" block
// into a free mission slot and enters its location at once under the lobby.
// The host's battle (mirrored false) is the mission's: its ships, fleets and
// scripts. A client's (mirrored true) has neither ships nor scripts: its
// ships are the host's, made from the host's records.
bool EnterGameMission(const MPGameEntry& entry, bool mirrored);

// Registers the world view's session world (once; later calls do nothing).
void RegisterSessionWorld();

// Registers the world view's side of a client's battle (SessionClientBattle):
// entering it, the host's records applied to the battle scene, the
// "mps_nogame" box.
void RegisterClientBattle();
