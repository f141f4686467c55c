#pragma once
// Textures of the game's themed widgets: the three vertical scroll-bar
// styles ("Gui\SBL...", "Gui\SBR...", "Gui\SBRB...": up and down buttons in
// normal, highlighted and empty looks, thumbs), the star map's horizontal
// thumb ("Gui\StarMap\SolSysScrollThumb"), the slider thumb ("Gui\slider",
// "Gui\slidersel"), the gauge pieces ("Gui\hp...": background caps and
// tiles, coloured fills, small and big) and the picture that the demo texts
// show beside a paragraph ("Gui\Pictures\probe"), the eight pieces of
// the in-game menu's nine-slice frame ("Gui\IngameMenu\FrameTL" ...), its
// command buttons ("GUI\MP\menuitem", "GUI\MP\menuitemhov") and the nine
// pieces of the tooltip frame ("GUI\TTTL" ... "GUI\TTBR").

#include <vector>

#include "planettex.h"

std::vector<PlanetTexture> WidgetTextures();
