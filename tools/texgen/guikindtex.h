#pragma once
// Textures of the legacy GUI's buttons and panels: the small down-arrow
// beside style 1 buttons ("icons\downarrow"), the off and on pictures of
// the demo radio buttons ("icons\button_off", "icons\button_on") and the
// tiled panel background of bounders with background style 1
// ("icons\guibackground").

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> GuiKindTextures();
