#pragma once
// Textures of the load/save screen: the fallback picture of a save without
// mini shot ("textures\Gui\AutoSavePic", 320 x 240; looked up as "GUI\AutoSavePic") and the eleven pieces
// of a saved-game card in its three looks,
// "textures\Gui\Starmap\Diary\Card<piece><state>" with the pieces TL TT1 TM TT2 TR / ML MM MR / BL BM
// BR and the states "" (normal), "Hov" and "Sel".

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> SaveScreenTextures();
// The 33 card pieces, or with `grey` the star-map diary's read-entry cards
// "Gui\Starmap\Diary\GreyCard<piece><state>" (the plain ones with their
// colour taken out).
void AddDiaryCardTextures(std::vector<PlanetTexture>& t, bool grey);
