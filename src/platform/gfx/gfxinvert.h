#pragma once
// The 4x4 matrix inverse shared by the device (world-view inverses) and the
// mesh converter (scene pivots). Header only and free of any library, so the
// converter's shared library can use it without linking the engine.

#include <cmath>
#include <utility>

// Gauss-Jordan with partial pivoting, in double. Returns false, leaving out
// untouched, when the matrix is singular.
inline bool GfxInvert4x4(const float in[4][4], float out[4][4]) {
    double m[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            m[i][j] = in[i][j];
            m[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
        if (std::fabs(m[p][c]) < 1e-30) return false;
        if (p != c)
            for (int j = 0; j < 8; ++j) std::swap(m[p][j], m[c][j]);
        double d = m[c][c];
        for (int j = 0; j < 8; ++j) m[c][j] /= d;
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                double f = m[r][c];
                if (f != 0.0)
                    for (int j = 0; j < 8; ++j) m[r][j] -= f * m[c][j];
            }
    }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i][j] = float(m[i][j + 4]);
    return true;
}
