#pragma once
// Immediate-mode screen markers of the battle view (corner brackets, side
// ticks, the corner mark of a selected ship), the mission editor's 3D
// guides (axis tripod, lines, wire spheres), and the matrix operation that
// shrinks a jumping ship towards its jump point. They draw at once from
// user-memory vertex arrays without texture and count lines and triangles
// in the device's statistics. Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"

class DSpace;

// Colours are four floats packed as ARGB per channel: 255 for 1 or more,
// else the value x 255 rounded (PackColour of the flares).
void DrawScreenBrackets(DSpace* ds, const float colour[4], float x0, float y0, float x1, float y1, float size);
void DrawScreenTicks(DSpace* ds, const float colour[4], float x0, float y0, float x1, float y1, float size);
void DrawScreenCornerMark(DSpace* ds, const float colour[4], float x, float y, float size);
void DrawCrossMarker(DSpace* ds, const Vector3* at, float length);
void DrawLine3D(DSpace* ds, const Vector3* from, const Vector3* to, const float colour[4]);
void DrawWireSphere(DSpace* ds, const Matrix4& world, float red, float green, float blue, float alpha);

// m := m x T(-p) x S(1 - f) x T(p), f at most 0.99.
void ScaleAboutPoint(Matrix4* m, float f, float x, float y, float z);
