#pragma once
// DriftField moves one point at constant speed through a field of up to 100
// attracting and repelling spheres on top of a base drift: attractors pull
// the point toward their centres within a shell, repulsors push it away and
// can make it swirl around them. Predict runs the field ahead in steps of at
// most one second and leaves the field as it was. The battle simulation
// steers with it and predicts where a ship will be. Plain value; random
// swirl axes come from the program's generator (main thread).

#include <cstdint>

#include "basic/maths/commonmath.h"

struct DriftEntry {
    bool Active = false;
    bool Repels = false;
    Vector3 Centre;
    float RadiusA = 0, RadiusB = 0, RadiusC = 0;
    float Strength = 0;
    float Swirl = 0;
};

class DriftField {
public:
    static constexpr int kMaxEntries = 100;
    void Step(float dt);
    void Predict(float time, Vector3* position, Vector3* velocity);

    int32_t Count = 0;
    DriftEntry Entries[kMaxEntries];
    Vector3 BaseDrift;
    float Speed = 0;
    Vector3 Position;
    Vector3 Velocity;
};
