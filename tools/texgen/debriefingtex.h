#pragma once
// Textures of the debriefing, below "textures\Gui\Debriefing\": the frame
// (FrameTL, T1, T2, T3, TR, L, VI, R, BL, B, BR), the tab strip (BtnBkg,
// BtnBkgTile, BtnBkgEnd), the tabs and bottom buttons (BtnLeft, BtnRight
// with Hov and Sel), the paging buttons (BtnPrev, BtnNext with Hov), their
// frame (PrevNextFrame), the corner frame (BackFrame) and the six page
// icons (icon_own_losses, icon_spent_ammunition, icon_enemy_losses,
// icon_crew_level_upgrades, icon_medals, icon_hero_rank_upgrades); and the
// category bar its pages share with the fleet screen ("Gui\Fleet\DevCatBox",
// DevCatLeft, DevCatTile, DevCatRight).

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> DebriefingTextures();
