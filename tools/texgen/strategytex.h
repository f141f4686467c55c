#pragma once
// Textures of the legacy system map ("Icons\Strategy\..."): the kind icons
// of its lists and map (a disc for a planet, a ringed disc, a small moon, a
// tailed comet, rocks, a gate's double ring, a square station, a fleet's
// chevron, a probe, a navigation cross), the small indicator icons around a
// map icon, the five command strip icons and the icons of the set no
// control draws. Icons are white on clear so that the map tints them with
// the object's colour.

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> StrategyTextures();
