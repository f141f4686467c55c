#pragma once
// Pieces of the planet drawing that the star-system view and the model
// viewer's planet preview share: the texture matrix that puts the specular
// highlight where the light reflects towards the eye, and the glow disc of
// the atmosphere rim. Main thread only (the disc is made on the device).

#include "basic/maths/commonmath.h"

class DSpace;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

// The texture matrix of a planet's specular highlight: the sphere's
// positions (its texture coordinates) mapped so that the half vector of the
// eye and the light, both points brought into the planet's space by
// `inverseWorld`, falls on the centre of the specular texture.
Matrix4 HighlightTextureMatrix(const Matrix4& inverseWorld, const Vector3& eye, const Vector3& light);

// The atmosphere glow disc every planet's rim glow is drawn with: 20 rings
// of 50 vertices (XYZ | NORMAL | DIFFUSE | SPECULAR | TEX1, 40 bytes), the
// inner 19 white with alpha 0 and normals bending from the view axis to
// the rim at radius 1, the outer one black at 1.07; 1,900 triangles. False
// when a buffer cannot be made.
constexpr int kGlowDiscVertices = 1000, kGlowDiscTriangles = 1900;
bool BuildGlowDisc(DSpace* ds, IDirect3DVertexBuffer** vertices, IDirect3DIndexBuffer** indices);
