#pragma once
// Blended reads of the movie stream: a played value moves from its current
// value toward the recorded one by the movie's blend factor (exactly the
// recorded one at factor 1); a blended flag becomes the AND of both.

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "tactics/movie/tmoviefile.h"

class SEntity;

namespace movie {

inline float Blend(float current, float recorded, float factor) {
    if (factor == 1.0f) return recorded;
    return current + (recorded - current) * factor;
}
inline uint8_t BlendFlag(uint8_t current, uint8_t recorded, float factor) {
    if (factor == 1.0f) return recorded;
    return (current && recorded) ? 1 : 0;
}
inline Vector3 BlendVector(const Vector3& current, const Vector3& recorded, float factor) {
    return {Blend(current.x, recorded.x, factor), Blend(current.y, recorded.y, factor),
            Blend(current.z, recorded.z, factor)};
}
inline void BlendColour(float current[4], const float recorded[4], float factor) {
    for (int i = 0; i < 4; ++i) current[i] = Blend(current[i], recorded[i], factor);
}
inline Matrix4 BlendMatrix(const Matrix4& current, const Matrix4& recorded, float factor) {
    Matrix4 out;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out.m[i][j] = Blend(current.m[i][j], recorded.m[i][j], factor);
    return out;
}

// Applies a mesh block to a mesh entity: visible flag, world matrix (its
// translation becomes the position; the local matrix follows from the
// parent's world matrix), mesh flag and the sub-entities' matrices and
// flags in child order (sub-entities beyond the record keep theirs).
void ApplyMeshState(SEntity* mesh, const MeshState& state, float factor);

}  // namespace movie
