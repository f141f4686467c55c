#pragma once
// The asteroid generator: places asteroid ships (ships whose class behaves
// as an asteroid) at random inside an ellipsoid without overlaps, keeping
// exclusion spheres free, and names them with a prefix and a three-digit
// number. Uses the project's 15-bit generator, so a seed gives the same
// field every time. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/commonmath.h"

class UEntity;
class UShip;
class UShipClass;

struct AsteroidSphere {
    Vector3 Pos{0, 0, 0};
    float Radius = 0;
};

// The radius of a ship class's mesh (its bounding vector's length), or a
// negative value when the mesh cannot be had. The battle's mesh cache
// installs the real one; without it asteroids cannot be placed.
using AsteroidRadiusFunction = float (*)(const UShipClass* cls);
void SetAsteroidRadiusFunction(AsteroidRadiusFunction f);

struct UAsteroidGenerator {
    int32_t Count = 0;
    Vector3 Center{0, 0, 0}, HalfSize{0, 0, 0};
    int32_t MinClass = 0, MaxClass = 0;
    float ClassExponent = 1;
    float Spacing = 1;
    int32_t NumSpheres = 0;
    AsteroidSphere Spheres[8];

    // Fills the scene entity; placed ships are appended to `out` when
    // given. False at the first failure (ships placed before it stay).
    bool Generate(UEntity* scene, std::vector<UShip*>* out, const char* prefix);
};

bool IsAsteroidShip(UEntity* e);
