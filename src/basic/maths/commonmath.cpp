/*
 * Builds and applies the 3-vectors and 4 x 4 matrices used for placing objects, viewing and
 * projecting. Points are row vectors, so rows 0 to 2 of a matrix hold the images of the axes and
 * row 3 the translation, and in a product the left factor acts first. The rotation, scaling and
 * translation builders start from the identity and overwrite a few cells. The view builders stack
 * on each other: OrientationFromDirection transposes LookAlongMatrix, which calls LookAtMatrix.
 * Nothing is kept between calls, and results are returned by value.
 */
#include "basic/maths/commonmath.h"

#include <cmath>

Vector3 MakeVector(float x, float y, float z) { return Vector3{x, y, z}; }
Vector3 VectorAdd(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 VectorSub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector3 VectorScale(const Vector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }
float VectorDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The order matters: X cross Y gives Z, and swapping the arguments negates the result.
// LookAtMatrix depends on this for its axes.
Vector3 VectorCross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float VectorLength(const Vector3& v) { return std::sqrt(VectorDot(v, v)); }

Vector3 TransformCoord(const Vector3& p, const Matrix4& m) {
    float x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    float y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    float z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    // An affine matrix has (0, 0, 0, 1) as its last column, so w comes out as exactly 1 and the
    // division below is skipped.
    float w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w != 0.0f && w != 1.0f) return {x / w, y / w, z / w};
    return {x, y, z};
}

// Row 3 is left out, so a translation has no effect on a direction. The result is not normalised:
// a scaling matrix changes its length.
Vector3 TransformNormal(const Vector3& v, const Matrix4& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

// The angle is in radians, and zNear and zFar must differ. Depth runs from 0 to 1: with zNear 1
// and zFar 101 the two depth cells are 1.01 and -1.01, so z = 1 gives 0 / 1 = 0 and z = 101 gives
// 101 / 101 = 1.
Matrix4 PerspectiveLH(float fov, float aspect, float zNear, float zFar) {
    const float c = 1.0f / std::tan(fov / 2);
    Matrix4 p;
    p.m[0][0] = c / aspect;
    p.m[1][1] = c;
    p.m[2][2] = zFar / (zFar - zNear);
    // Copies the view-space z into w, so that the division in TransformCoord shrinks distant
    // points. m[3][3] has to stay 0 for this, which is why the matrix does not start from the
    // identity.
    p.m[2][3] = 1;
    p.m[3][2] = -zNear * zFar / (zFar - zNear);
    return p;
}

Matrix4 IdentityMatrix() {
    Matrix4 r;
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

// The comparison is exact, with no tolerance: a rotation by a tiny angle is not the identity, and
// a NaN in a cell gives false.
bool IsIdentityMatrix(const Matrix4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
    return true;
}

Matrix4 MultiplyMatrix(const Matrix4& a, const Matrix4& b) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

// A positive angle turns +Y towards +Z: at 90 degrees row 1 becomes (0, 0, 1).
Matrix4 RotationXMatrix(float angle) {
    Matrix4 r = IdentityMatrix();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

// A positive angle turns +Z towards +X, so the minus sign sits in row 0 here, not in the lower row
// as for X and Z.
Matrix4 RotationYMatrix(float angle) {
    Matrix4 r = IdentityMatrix();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

// A positive angle turns +X towards +Y.
Matrix4 RotationZMatrix(float angle) {
    Matrix4 r = IdentityMatrix();
    float c = std::cos(angle), s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix4 ScalingMatrix(float x, float y, float z) {
    Matrix4 r = IdentityMatrix();
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

float SqrtF(float x) { return std::sqrt(x); }
float PowF(float x, float y) { return std::pow(x, y); }
float AbsF(float x) { return std::fabs(x); }
float FloorF(float x) { return std::floor(x); }
float LogF(float x) { return std::log(x); }

uint32_t GreyToARGB(float x) {
    float scaled = x * 255.0f;
    if (!(scaled >= 0.0f)) return 0xFF000000u;  // negative and NaN
    // Capping before the cast keeps an infinite or huge value out of the integer conversion, which
    // would be undefined.
    uint32_t v = scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    // The multiplication copies v into the three colour bytes; v is at most 255, so nothing
    // carries over. For x = 0.5, 127.5 is cut to 127 (0x7F) and the result is 0xFF7F7F7F.
    return 0xFF000000u + v * 0x10101u;
}

bool IsNearZeroVector(const Vector3& v) {
    return std::fabs(v.x) < 1e-4f && std::fabs(v.y) < 1e-4f && std::fabs(v.z) < 1e-4f;
}

Vector3 NormalizedVector(const Vector3& v) {
    float len = VectorLength(v);
    // Also taken when the components are so small that their squares underflow to 0; it prevents a
    // division by zero.
    if (len == 0.0f) return {0, 0, 0};
    return VectorScale(v, 1.0f / len);
}

Matrix4 TranslationMatrix(float x, float y, float z) {
    Matrix4 r = IdentityMatrix();
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

Matrix4 TranslationMatrixFromVector(const Vector3& v) { return TranslationMatrix(v.x, v.y, v.z); }
Matrix4 UniformScalingMatrix(float s) { return ScalingMatrix(s, s, s); }
Matrix4 InverseRotationXMatrix(float angle) { return RotationXMatrix(-angle); }
Matrix4 InverseRotationYMatrix(float angle) { return RotationYMatrix(-angle); }

Matrix4 TransposeMatrix(const Matrix4& m) {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    return r;
}

// Fills inv with the transposed cofactors and divides them by the determinant. For a uniform
// scaling by 2, inv[0] is 4 and det is 8, which gives 0.5.
Matrix4 InverseMatrix(const Matrix4& m) {
    if (IsIdentityMatrix(m)) return m;
    // Cofactor expansion in double precision.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m.m[i / 4][i % 4];
    double inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // Row 0 of the input times column 0 of inv, so the cofactors must be complete by now.
    double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Infinite or NaN cells end up here as well, so a caller cannot tell a failed inverse from a
    // true identity.
    if (det == 0.0 || !std::isfinite(det)) return IdentityMatrix();
    Matrix4 r;
    for (int i = 0; i < 16; ++i) r.m[i / 4][i % 4] = static_cast<float>(inv[i] / det);
    return r;
}

// The axes are copied as given, neither normalised nor checked for being perpendicular.
Matrix4 MatrixFromRows(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis, const Vector3& position) {
    Matrix4 r;
    const Vector3* rows[3] = {&xAxis, &yAxis, &zAxis};
    for (int i = 0; i < 3; ++i) {
        r.m[i][0] = rows[i]->x;
        r.m[i][1] = rows[i]->y;
        r.m[i][2] = rows[i]->z;
    }
    r.m[3][0] = position.x;
    r.m[3][1] = position.y;
    r.m[3][2] = position.z;
    r.m[3][3] = 1.0f;
    return r;
}

// The up vector must not be parallel to the line of sight, or x and y collapse to zero;
// LookAlongMatrix picks its up vector to avoid that.
Matrix4 LookAtMatrix(const Vector3& eye, const Vector3& target, const Vector3& up, float roll) {
    Vector3 at = target;
    if (IsNearZeroVector(VectorSub(target, eye))) at = VectorAdd(eye, Vector3{0, 0, 1});
    Vector3 z = NormalizedVector(VectorSub(at, eye));
    Vector3 x = NormalizedVector(VectorCross(up, z));
    // Needs no normalising, since z and x are already perpendicular unit vectors.
    Vector3 y = VectorCross(z, x);
    Matrix4 r = IdentityMatrix();
    // The axes go into the columns, which is the inverse of the camera's own rotation. Row 3 then
    // brings the eye to the origin: with the eye at (0, 0, -5) looking at the origin, m[3][2] is
    // 5, so the origin lands 5 units ahead.
    r.m[0][0] = x.x; r.m[0][1] = y.x; r.m[0][2] = z.x;
    r.m[1][0] = x.y; r.m[1][1] = y.y; r.m[1][2] = z.y;
    r.m[2][0] = x.z; r.m[2][1] = y.z; r.m[2][2] = z.z;
    r.m[3][0] = -VectorDot(x, eye);
    r.m[3][1] = -VectorDot(y, eye);
    r.m[3][2] = -VectorDot(z, eye);
    if (roll != 0.0f) r = MultiplyMatrix(r, RotationZMatrix(roll));
    return r;
}

Matrix4 LookAlongMatrix(const Vector3& direction) {
    Vector3 d = NormalizedVector(direction);
    Vector3 up{0, 1, 0};
    // A direction along the Y axis would be parallel to the usual up vector. A zero direction
    // stays zero, fails this test and makes LookAtMatrix look along +Z.
    if (std::fabs(d.x) < 1e-4f && std::fabs(d.z) < 1e-4f && (std::fabs(d.y - 1.0f) < 1e-4f || std::fabs(d.y + 1.0f) < 1e-4f))
        up = Vector3{1, 0, 0};
    return LookAtMatrix(Vector3{0, 0, 0}, d, up, 0.0f);
}

// The view sits at the origin and has no translation, so its transpose is its inverse, with the
// direction in row 2.
Matrix4 OrientationFromDirection(const Vector3& direction) { return TransposeMatrix(LookAlongMatrix(direction)); }
