#pragma once
// Textures of the star map and the galaxy screen: the selection marker and
// the rotating system icon ("Icons\Strategy\..."), the location kind icons
// in three sizes with the own and hostile station and fleet forms and the
// badges ("gui\starmap\icons\..."), the header, pipe, travel-button and
// command-bar pieces with the eight command icons ("Gui\StarMap\..."), and
// the galaxy screen's system plates and information-box frame
// ("Gui\Galaxy\..."). Icons are drawn white so that the screens tint them.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> StarMapTextures();
