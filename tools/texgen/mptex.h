#pragma once
// Previews of the demo multiplayer games, "multiplayer\<game file's base
// name>" below "textures\": the game setup screen shows them beside the
// game list. A star field, the teams' spawn sides and the game's title.

#include <vector>

#include "planettex.h"
#include "toolimage.h"

// The font draws the titles; it must outlive the paint functions.
std::vector<PlanetTexture> MultiplayerPreviews(const FontRaster& font);
