#pragma once
// Textures of the menu-look (front-end) screens, below "textures\GUI\MP\":
// the frame round the window ("FrameTL" ... "FrameB": corners, tiled edges,
// the bay under the title bar, the bottom strip), the menu panel ("MenuTL"
// ... "MenuBR"), the main buttons in both sizes and sides with their hover
// looks ("MainBtnLeft", "MainBtnLeftSm", "MainBtnRight", "MainBtnRightSm"
// and "...Hov"), the large first menu entry ("MMI", "MMIHov"), the title bar
// ("TitleL", "TitleM", "TitleR"), the logo ("Logo\LogoText", "Logo\GlowL",
// "Logo\GlowR", "Logo\GlowC", "Logo\Bolts1") and the titled box's tab
// ("GameOptions\BoxTitle"). The smaller menu entries are the in-game menu's
// "MenuItem" pictures (widgettex.h).

#include <vector>

#include "planettex.h"
#include "toolimage.h"

// The font draws the logo's text; it must outlive the paint functions.
std::vector<PlanetTexture> FrontEndTextures(const FontRaster& font);
