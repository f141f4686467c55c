#pragma once
// Draws the error display of a mesh (meshcheck.h) over it: the faulty
// triangles and edges in their colours with one alpha for all, blended over
// what is drawn, without lighting or texture, in the given world transform.
#include <vector>

#include "basic/maths/commonmath.h"
#include "meshcheck.h"

class DSpace;

void DrawErrorDisplay(DSpace* ds, const std::vector<PartErrors>& errors, const Matrix4& world, float alpha);
