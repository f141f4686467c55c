#pragma once
// Textures of the battle screen's HUD: the crosshair the order icon shows
// while the manual panel aims ("Gui\Tactics\WeapCrossHair"), the command
// bar's caps, tile and pipe ("Gui\Tactics\CmdBar\cmdbarleft" ...), its four
// button faces (disabled, normal, checked, hovered) and the pipe corner
// ("Gui\StarMap\PipeTL"). Their sizes set the bar's layout: a button is
// 56 x 48 pixels, so thirteen ship orders fit the bar's 757 pixels.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> HudTextures();
