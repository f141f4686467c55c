#pragma once
// The world view and the captains' dialogs: it creates the one dialog
// manager at start-up and answers what the manager asks of the game (the
// battle scene's pause, time factor and running state, the captain table,
// the effects database's sound set); ticks it once per frame; writes and
// reads its "DIALOGS" block; ends its dialogs with the battle and drops the
// dialogs of a campaign ship that leaves it.
#include <string>

class CVFile;
class CVReader;
class TShip;
class UShip;
class cDialogWorld;

// Creates the dialog manager (once) and hooks it to the world view.
void InstallWorldViewDialogs();
// Deletes the manager (the world view goes).
void RemoveWorldViewDialogs();
// The manager's world as the world view answers it.
cDialogWorld* WorldViewDialogWorld();

void TickWorldViewDialogs(float dt);
// The battle ends: the active dialog ends and every waiting one goes.
void EndBattleDialogs();
// The campaign ship's queued dialogs go; its active one ends.
void ForgetSpeakerDialogs(UShip* ship);
// The same for the campaign ship a battle ship stands for.
void ForgetSpeakerDialogs(TShip* ship);
// Entering a mission: the faces of its dialogs' captains are loaded.
void PrecacheMissionSpeakers(int mission);
// Between games (before a save is loaded): an empty manager.
void ResetWorldViewDialogs();
bool SaveWorldViewDialogs(CVFile* file, const std::string& indent);
void LoadWorldViewDialogs(CVReader* reader);
