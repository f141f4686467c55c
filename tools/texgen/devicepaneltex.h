#pragma once
// Textures of the battle HUD's device panels: the manual panel's block
// header, shield, weapon, box and engine buttons in their four looks
// ("Gui\Tactics\ManualPanel\..."), the move block's background, buttons,
// icons ("...\ManualPanel\MovePanel\..."), the enemy device panel's fade,
// tabs and device buttons ("Gui\Tactics\EnemyShipDevices\...") and the
// shield component icons ("icons\..._shield"). Their sizes set the
// panels' layout: a weapon button with its box is 106 pixels wide and 13
// high, the move block 156 x 90.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> DevicePanelTextures();
