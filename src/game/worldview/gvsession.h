#pragma once
// The world view as the multiplayer sessions see it: the object the world
// view registers (SetSessionWorld) before it creates a host or a client.
// Main thread only.

#include "net/session/sessionworld.h"

class UEntity;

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
    // A player's console line waits for the end of the frame's session
    // work (RunPlayerConsoleLines): a line may end the session it came in.
    void ConsoleCommand(uint32_t playerId, const char* text) override;
    // The host's line is printed in the console (and so logged).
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

// The game's battle and mission end once the frame is over (a game may end
// inside a script the battle runs): the battle scene goes when it is still
// the game's, then the mission, freeing its slot; unreferenced script values
// are collected and the object ids recomputed.
void EndGameMission();

// The block's location fields, taken from the battle location when a game
// starts: the name of its parent (offset 600), its position in whole units
// (664), its display text when it is a location (676), its location kind
// (728) and its fog colour as four floats (732). A clients' lobby shows
// where the game is fought without the universe's tree.
void FillLocationFields(MPGameSettings& block, UEntity* location);

// What a game's settings give the battle once it is entered: the scene's
// radius (SceneRadius) and the game's music track.
void ApplyGameSettings(const MPGameSettings& block);

// The battle as this machine has it, for players, modders and operators
// comparing a client with its host: a header line "multiplayer state at
// clock K: N ships, P navigation points" (K the whole seconds the game
// clock shows: the preparation countdown, then the time left; navigation
// points, the markers of class 0, are no ships), then for each ship in the
// battle, in scene order, "multiplayer state: ship U class C owner O hull
// F devices D=T:A/E/C ... at X Y Z" (unit, class, owning player record + 1
// or 0, hull fraction left, each device's unit, type, on, enabled and
// condition, position). Nothing outside a running game's battle.
void LogMultiplayerState();
// The state is logged each time the game clock shows a multiple of
// `seconds` (0 or less: never), and when that game ends, its final team
// and player lines under "multiplayer state at the end of the game". The
// console's "mpstate <seconds>" sets it;
// a dedicated server, which has no console, takes QUARN_MPSTATE_PERIOD.
void SetMultiplayerStatePeriod(int seconds);
// Called once a frame after the session's tick.
void TickMultiplayerState();
// Runs the players' console lines the host took this frame (at most 16
// wait; more are refused with a log line), each while the host is still a
// host that shares its console; called once a frame after the session's
// tick.
void RunPlayerConsoleLines();

// Registers the world view's session world (once; later calls do nothing).
void RegisterSessionWorld();

// Registers the world view's side of a client's battle (SessionClientBattle):
// entering it, the host's records applied to the battle scene, the
// "mps_nogame" box.
void RegisterClientBattle();
