#pragma once
// Textures of the host's game setup screen, below
// "textures\Gui\MP\GameOptions\" (the folder): the description title ("DescTitle"), the game list's
// category bar ("GameCatLeft", "GameCatTile", "GameCatRight") with its fold
// button ("GameCatBtn", "GameCatBtnHov") and arrows ("ArrowUp",
// "ArrowDown", also the device rows' plus and minus), the game row pieces
// ("ItemLeft" ... "ItemRightHov"), the allowance popup's team tabs
// ("TabTeamA", "TabTeamAHov", "TabTeamASel" and the same for B) and the
// settings button ("BtnSettings", "BtnSettingsHov"); and the ship class
// pictures the allowance rows show ("Gui\Fleet\ShipPictures\Corvette",
// "...\Frigate").

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> GameSetupTextures();
