#pragma once
// Textures of the fleet screen, below "textures\Gui\Fleet\": the frame's
// knots and title bar (KnotTL, KnotTR, KnotV, KnotBL, UCTTLLeft/Tile/Right),
// the back button (BackBtn, BackBtnHov), the unit card in its plain and
// selected look (UCLeft/Tile/Right and "_Sel", 64 high), the skill-point
// mark (SkillPtAvail), an icon per player ship class (ShipIcons\Corvette,
// Frigate, Hauler), the display's slot spot and page buttons (SlotSpot,
// PageBtnBkg, PageBtnLeft/Right with Hov and Sel), the rating boxes (Box0,
// Box1), device pictures (Pic\light_laser ..., Pic\ByCiv\Concord_...),
// the captain page's frame (ShipInfoTL .. ShipInfoBR), tabs
// (SIBtnLeft/Right with Hov and Sel), skill boxes (SkCB, SkCBHov, SkCBX)
// and medals (Medals\MedalNorm, MedalHov, MedalSel and Medals\01 .. 20).

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> FleetTextures();
