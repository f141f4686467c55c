#pragma once
// Textures of the star map's side panels: the objects list's head buttons
// (Tactical, Astro), pipe corner, tree buttons, details marker and the
// selection band's grid; the info panel's frame, buttons and icons; the
// details panel's frame, scroll column and close button; the diary's head,
// sort buttons and grey (read) cards; and the rich-text picture of the
// demo's diary ("GUI\StarMap\InfoPics\kesh_watch").

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> StarMapPanelTextures();
