#pragma once
// Textures of the fleet screen's configuration page, below
// "textures\Gui\Fleet\": a large and a small icon per device category
// (Icons\<id> and Icons\<id>_sm), the device list's rows (DevLeft/Tile/Right
// plain, "Sel" and "_Grey"; DevCatLeftSel/TileSel/RightSel beside the plain
// category pieces and DevCatBox of the debriefing's textures; ArrowUp,
// ArrowDown), the stock's header (DevicesTL, DevicesTTile,
// DevicesTRight, DevicesTRightMP, DevicesRight) and repair buttons
// (DevBtnLeft with Hov and Sel, HullRepairIcon, DevRepairIcon), and the slot
// column (SlotBkg<Blue|Grey><L|M|R> with Hov, SlotBkgMP<colour>R with Hov,
// SlotBtn<""|Grey><""|Hov|Sel|SelHov>, TrashIcon, IconSlotRepair,
// DevPerSqBkg, SlotsBottom).

#include <vector>

#include "planettex.h"
#include "toolimage.h"

std::vector<PlanetTexture> ShipConfigTextures();
