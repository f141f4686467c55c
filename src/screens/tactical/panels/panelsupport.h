#pragma once
// What the battle HUD's panels share: their texture lookups (a missing
// texture is the assertion box naming the lookup and the panel's file),
// the scene's switches of the HUD elements, the face and rank icons of
// captains, and the figures the panels read off a battle ship. Main
// thread only.

#include <string>

class DTexture;
class TShip;
class UNPC;
class guiFont;
class guiVertexBuffer;

// A texture of a panel; a missing one reports the assertion
// "<field> = Game->DS->GetTexture("<name>")" in the file.
DTexture* PanelTexture(const char* name, const char* field, const char* file, unsigned line);
// A texture's image size (0 without one).
float PanelTexW(const DTexture* t);
float PanelTexH(const DTexture* t);
// A dynamic text buffer with room for the characters.
guiVertexBuffer* PanelTextBuffer(int chars);
// The rank icon "Icons\rank_%02i" of a rank index, or null with a log line
// when there is none (rank data outside the icon set).
DTexture* RankIconTexture(int rank);
// A face still of the NPC manager; a face number outside 0..199 takes the
// default face 0 (with a log line) instead of failing.
DTexture* FaceTexture(int face);
// The rank index of a captain (0 without one).
int GetRankIdx(const UNPC* captain);
// The battle scene's switch of a HUD element (10 manual panel, 11 repair
// panel, 12 objectives panel, 13 enemy device panel, 14 energy and fire
// controls); on without a scene or for an unknown element.
bool TacGuiEnabled(int element);
// A multiplayer battle (a session, or the scene says so).
bool TacMultiplayer();
// Whether the player may steer the ship by hand: in a multiplayer battle the
// team of the ship's controlling player must allow it (the game's
// "SimulatorPanel" setting); a ship without a known player or team, and
// every ship of a single player battle, is free.
bool ManualControlAllowed(const TShip* ship);
// The ship's hull damage as a fraction 0..1 of its maximum hull points.
float HullDamageFraction(const TShip* ship);
// The ship's shield works: it has a shield device that is switched on.
bool HasWorkingShield(const TShip* ship);
// The text height of the panels' default font, cut to whole pixels.
float PanelTextHeight();
guiFont* PanelFont();
