#pragma once
// Surfaces of the demo game's planets, moons, rings and comets (Sol and
// Varkesh): day maps, "__bump" height maps and "__night" city lights where
// the system files want them, painted from smooth value noise.

#include <functional>
#include <string>
#include <vector>

#include "toolimage.h"

struct PlanetTexture {
    std::string name;  // game name without ".tex", below "textures\"
    int width, height;
    std::function<void(Image&)> paint;
};

std::vector<PlanetTexture> PlanetTextures();
