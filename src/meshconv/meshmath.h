#pragma once
// The few 4 x 4 matrix operations the texture projections need, in the
// row-vector convention of the game (a point is transformed as p x M).
#include <cmath>

#include "platform/gfx/gfxinvert.h"

struct Mat4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Mat4 Identity() { return {}; }
    static Mat4 Zero() {
        Mat4 r;
        for (auto& row : r.m)
            for (float& v : row) v = 0;
        return r;
    }
    static Mat4 Scaling(float x, float y, float z) {
        Mat4 r;
        r.m[0][0] = x;
        r.m[1][1] = y;
        r.m[2][2] = z;
        return r;
    }
    static Mat4 Translation(float x, float y, float z) {
        Mat4 r;
        r.m[3][0] = x;
        r.m[3][1] = y;
        r.m[3][2] = z;
        return r;
    }
    static Mat4 RotationX(float a) {
        Mat4 r;
        float c = std::cos(a), s = std::sin(a);
        r.m[1][1] = c;
        r.m[1][2] = s;
        r.m[2][1] = -s;
        r.m[2][2] = c;
        return r;
    }
    static Mat4 RotationY(float a) {
        Mat4 r;
        float c = std::cos(a), s = std::sin(a);
        r.m[0][0] = c;
        r.m[0][2] = -s;
        r.m[2][0] = s;
        r.m[2][2] = c;
        return r;
    }
    static Mat4 RotationZ(float a) {
        Mat4 r;
        float c = std::cos(a), s = std::sin(a);
        r.m[0][0] = c;
        r.m[0][1] = s;
        r.m[1][0] = -s;
        r.m[1][1] = c;
        return r;
    }
    Mat4 operator*(const Mat4& b) const {
        Mat4 r = Zero();
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += m[i][k] * b.m[k][j];
                r.m[i][j] = s;
            }
        return r;
    }
    bool IsIdentity() const {
        Mat4 id;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                if (m[i][j] != id.m[i][j]) return false;
        return true;
    }
    // The inverse; the identity comes back unchanged and a singular matrix
    // gives the zero matrix (which maps every point to w = 0).
    Mat4 Inverse() const {
        if (IsIdentity()) return *this;
        Mat4 r;
        return GfxInvert4x4(m, r.m) ? r : Zero();
    }
    // (x, y, z, 1) x M as a four-component vector.
    void Transform(float x, float y, float z, float out[4]) const {
        for (int j = 0; j < 4; ++j) out[j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
    }
};
