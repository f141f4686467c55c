#pragma once
// Room maths: vector and matrix maths in the row-vector convention (commonmath.h)
// and Kepler orbits of celestial bodies (orbit.h).
//
// Small single-precision maths shared by every subsystem: 3-vectors and 4 x 4
// matrices in row-vector convention (a point is multiplied from the left,
// world = local x parent world), left-handed, depth 0..1. The helpers keep the
// results of the classic fixed-function maths library the data was made with.
// Free functions, no state; any thread.

#include <cstdint>

struct Vector3 {
    float x = 0, y = 0, z = 0;
    // Spelled out so that Vector3(x, y, z) builds with compilers that do
    // not yet take parenthesised aggregate initialisation (clang before 16).
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

struct Matrix4 {
    float m[4][4] = {};
};

// Primitives.
Vector3 MakeVector(float x, float y, float z);
Vector3 VectorAdd(const Vector3& a, const Vector3& b);
Vector3 VectorSub(const Vector3& a, const Vector3& b);
Vector3 VectorScale(const Vector3& v, float s);
float VectorDot(const Vector3& a, const Vector3& b);
Vector3 VectorCross(const Vector3& a, const Vector3& b);
float VectorLength(const Vector3& v);
// Point x matrix with the division by w (a w of 0 leaves the point undivided).
Vector3 TransformCoord(const Vector3& p, const Matrix4& m);
// Direction x upper 3 x 3 of the matrix.
Vector3 TransformNormal(const Vector3& v, const Matrix4& m);

Matrix4 IdentityMatrix();
// Left-handed perspective projection; FOV is the vertical field of view.
Matrix4 PerspectiveLH(float fov, float aspect, float zNear, float zFar);
bool IsIdentityMatrix(const Matrix4& m);
Matrix4 MultiplyMatrix(const Matrix4& a, const Matrix4& b);  // a then b
Matrix4 RotationXMatrix(float angle);
Matrix4 RotationYMatrix(float angle);
Matrix4 RotationZMatrix(float angle);
Matrix4 ScalingMatrix(float x, float y, float z);

// Single-precision wrappers.
float SqrtF(float x);
float PowF(float x, float y);
float AbsF(float x);
float FloorF(float x);
float LogF(float x);
// Opaque grey: v = trunc(x * 255); below 0 gives black, above 255 white.
uint32_t GreyToARGB(float x);
// All three components below 1e-4 in magnitude.
bool IsNearZeroVector(const Vector3& v);
// Scaled to length 1; the zero vector stays zero.
Vector3 NormalizedVector(const Vector3& v);

Matrix4 TranslationMatrix(float x, float y, float z);
Matrix4 TranslationMatrixFromVector(const Vector3& v);
Matrix4 UniformScalingMatrix(float s);
Matrix4 InverseRotationXMatrix(float angle);  // rotation about X by -angle
Matrix4 InverseRotationYMatrix(float angle);  // rotation about Y by -angle
Matrix4 TransposeMatrix(const Matrix4& m);
// The identity for the exact identity; otherwise the general inverse. A
// singular matrix has no inverse: the identity is returned then.
Matrix4 InverseMatrix(const Matrix4& m);
// Rows (x, 0), (y, 0), (z, 0), (position, 1).
Matrix4 MatrixFromRows(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Vector3& position);
// Left-handed view matrix; a target on the eye looks along +Z; a roll other
// than 0 rotates the result about Z.
Matrix4 LookAtMatrix(const Vector3& eye, const Vector3& target, const Vector3& up, float roll);
// View from the origin along the direction (up +Y, or +X when the direction
// is within 1e-4 of +Y or -Y).
Matrix4 LookAlongMatrix(const Vector3& direction);
// The rotation that turns +Z into the direction.
Matrix4 OrientationFromDirection(const Vector3& direction);
