#pragma once
// Textures of the battle HUD's lower left panels: the own ship panel's
// frame, switch, portrait button, crew card, energy rows and buttons, fire
// and behaviour panels with their buttons and icons, the own ship buttons
// and their pipe ("Gui\Tactics\OwnShipPanel\..."), the objectives panel's
// frame, pipe, tab and close buttons and objective icons
// ("Gui\Tactics\ObjectivesPanel\...") and the captains' rank icons
// "Icons\rank_00" to "Icons\rank_10". Their sizes set the panels' layout:
// the own ship panel is 162 pixels wide, an energy row 18 pixels high.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> OwnPanelTextures();
