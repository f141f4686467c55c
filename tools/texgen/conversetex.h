#pragma once
// Textures of the conversation window and the tutorial hint: the two sets
// of nine frame tiles of the conversation panel ("Gui\Dialog\uzenetpanel_..."
// for friendly speakers in blue, "Gui\Dialog\panel_..." for enemies in
// brown) and the hint's frame pieces, buttons strip, buttons and icons
// ("Gui\Tutorial\BkgC" ... "Gui\Tutorial\X").

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> ConverseTextures();
