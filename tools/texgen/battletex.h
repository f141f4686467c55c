#pragma once
// Textures of the demo game's battles: the two granite surfaces asteroids
// of an asteroid field wear ("As_granit_A", "As_granit_B") and the three
// layers of the asteroid-field background ("<name>_A/_B/_C" below
// "textures\backgrounds\", brightest first), painted from value noise.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> BattleTextures();
