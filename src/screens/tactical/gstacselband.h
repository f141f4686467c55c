#pragma once
// The battle screen's highlight strip: the band drawn under a selected row
// of a ship or object list (the own-ship list, the star map's objects
// list). A texture repeated at its natural size over a rectangle, opaque
// white in the middle and fading to transparent at both ends, so the band
// reads as a glow rather than a box. Main thread only.

#include "newgui/guicontrol.h"

class DTexture;
class guiVertexBuffer;

// Vertices and indices a band needs in its buffer.
constexpr int kSelectionBandVertices = 6;
constexpr int kSelectionBandIndices = 12;

// Fills the buffer (at least 6 vertices, 12 indices) with the band over the
// rectangle from its top to 2 pixels above its bottom. An empty rectangle
// or a null texture leaves the buffer hidden.
void AddSelectionBand(guiVertexBuffer* buffer, const guiRect& rect, DTexture* texture);
