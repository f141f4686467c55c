#pragma once
// Textures of the settings screens' option rows: the row bar's left cap,
// tile and right cap in normal and hover looks
// ("Gui\MP\GameOptions\OptionLeft" ... "OptionRightEqHov"), the combo box's
// up/down arrow ("Gui\MP\GameOptions\ArrowUpDown") and the check box's tick
// and cross ("Gui\IconSucc", "Gui\IconFail", drawn white: the widget tints
// them). Written below the existing "Gui" folder; the game's lookups ignore
// case.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> ValueRowTextures();
