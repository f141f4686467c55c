#pragma once
// Pixel geometry the controls and screens share: positions and sizes
// rounded to whole pixels (halves go up) and the hit test of a point.

#include <cmath>

#include "newgui/guianim.h"
#include "newgui/guicontrol.h"

inline float RoundHalfUp(float v) { return std::floor(v + 0.5f); }

// The point lies in the rectangle: left and top edges in, right and bottom out.
inline bool PointInside(const guiRect& r, const guiPoint& p) { return p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2; }
