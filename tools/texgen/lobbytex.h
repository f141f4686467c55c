#pragma once
// Textures of the server browser and the lobby: below
// "textures\Gui\MP\ServerBrowser\" the row pieces ("ItemLeft", "ItemTile",
// "ItemRight", "ItemSmallTile" and their "Sel" looks), the key icon, the
// column header pieces ("ColLeft", "ColTile", "ColRight") and the three tabs
// ("BtnLan", "BtnInternet", "BtnFav" with "Hov" and "Sel", each carrying
// its name in the label font, as the screen draws no caption on them);
// below
// "textures\Gui\MP\Lobby\" the team header bars, the player rows' state and
// voice icons, the team chooser with its buttons, the game panel's frame,
// the kick and ban buttons, the chat and voice toggles and the results'
// state icons; and the results popup's X button
// ("Gui\Tactics\ObjectivesPanel\BtnClose", "BtnCloseHov", "X").

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> LobbyTextures(const FontRaster& label);
