#pragma once
// Textures of the front-end popups, below "textures\Gui\MP\Popup\": the
// eight frame pieces ("FrameTL" ... "FrameBR"), the OK and Cancel buttons
// with their hover looks ("BtnOK", "BtnOKHov", "BtnCancel",
// "BtnCancelHov"), the plain button ("SimpleBtn", "SimpleBtnHov") and the
// client options' volume trough ("ClientOptions\VolumeL", "VolumeM",
// "VolumeR") and face strip ("ClientOptions\CharsL", "CharsM", "CharsR").

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> PopupTextures();
