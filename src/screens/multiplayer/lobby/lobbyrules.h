#pragma once
// lobby/: the multiplayer lobby (screen 13) where host and clients meet
// before, during and after a battle: gsmplobby.h holds the screen with its
// team chooser, player list, fleet panel, chat, game panel and kick and ban
// buttons; gameresults.h the standings popup the lobby and the battle
// screen show. This header holds the rules the lobby's panels apply to the
// current session (teams, sides, jumping in, the game clock) and the
// requests the lobby sends, apart from the screen so that the battle
// screen and tests use them without a lobby.
// Main thread only; everything reads the current session (gMulti).

#include <cstdint>
#include <string>

struct MPPlayerSlot;
class GMulti;
class MPBattle;
struct MPTeamSettings;

namespace lobbyrules {

// The session the rules read (gMulti unless a test sets another).
GMulti* Session();

// Team 1 (shown as A) and team 2 (B) exist when their records carry an id.
bool TeamExists(int team);
// The record of the id, the own record for id 0, or null.
MPPlayerSlot* FindPlayerRecord(uint32_t playerId);
// The own record's team, 0 without an own id or record.
int GetOwnTeam();
// The session's game is over (a game is loaded and its state is 2).
bool GameOver();
// The own player may pick a team now.
bool CanChangeTeam();
// The player (0: the own player) is on the own side.
bool IsSameSidePlayer(uint32_t playerId);
// The own player may jump into the running battle.
bool CanJumpIn();

// "%02u:%02u:%02u" (hours) or "%02u:%02u" of t seconds.
std::string FormatClockTime(float seconds, bool withHours);
// The clock text of the session's game: a countdown while preparing or
// waiting for a team change, the running time, or the game-over text.
std::string GameClockText();

// Ships a player may still add: 16 player ships per battle, less what the
// team's and the player's limits leave (may be negative when a limit is
// already passed). `playerId` 0: every owned ship counts for the player
// limit.
int ShipsStillAllowed(MPBattle* battle, const MPTeamSettings& team, uint32_t playerId);

// ---- requests (through the session's send; nothing without a session or
// own id) ----
void RequestTeam(int team);                     // 2010
void ToggleVoiceMute(uint32_t playerId);        // 2002
void RequestAddShip(uint32_t fleetPlayer, int row);           // 2011
void RequestRemoveShip(uint32_t fleetPlayer, uint16_t unit);  // 2012
void RequestJumpIn();                           // 2018
// 3000: everybody (Ctrl) or the own team; nothing without an own record.
void SendChat(const char* text, bool everybody);

}  // namespace lobbyrules
