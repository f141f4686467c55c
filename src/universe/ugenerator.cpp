// The asteroid generator.
#include "universe/ugenerator.h"

#include <cmath>
#include <cstdio>

#include "basic/error.h"
#include "platform/random.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

AsteroidRadiusFunction g_radius = nullptr;
constexpr float kPi = 3.1415927f;

float Rand01() { return static_cast<float>(Rand15()) / 32768.0f; }

float RadiusOf(const UShipClass* c) {
    if (!g_radius) {
        LogPrint("asteroid radius from the mesh cache: not built yet");
        return -1;
    }
    return g_radius(c);
}

float Distance(const Vector3& a, const Vector3& b) {
    float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return std::sqrt(x * x + y * y + z * z);
}

}  // namespace

void SetAsteroidRadiusFunction(AsteroidRadiusFunction f) { g_radius = f; }

bool IsAsteroidShip(UEntity* e) {
    return e && e->typeId == kUShip && static_cast<UShip*>(e)->Class && static_cast<UShip*>(e)->Class->Behaviour == 4;
}

bool UAsteroidGenerator::Generate(UEntity* scene, std::vector<UShip*>* out, const char* prefix) {
    if (!scene) return false;
    struct Placed {
        Vector3 pos;
        float radius;
    };
    std::vector<Placed> placed;
    std::vector<UEntity*> existing;
    for (UEntity* c = scene->children->first; c; c = c->next) c->CollectIf(IsAsteroidShip, existing, true);
    for (UEntity* e : existing) {
        float r = RadiusOf(static_cast<UShip*>(e)->Class);
        if (r < 0) return false;
        placed.push_back({static_cast<UShip*>(e)->Position, r});
    }
    const int spheres = NumSpheres < 0 ? 0 : NumSpheres > 8 ? 8 : NumSpheres;
    for (int i = 1; i <= Count; ++i) {
        UShip* ship = new UShip;
        if (!ship->Init()) {
            delete ship;
            return false;
        }
        ship->SetParent(scene, 0);
        int cls = static_cast<int>((MaxClass - MinClass + 1) * std::pow(Rand01(), ClassExponent)) + MinClass;
        if (!ship->SetClass(cls)) {
            delete ship;
            return false;
        }
        char name[80];
        std::snprintf(name, sizeof name, "%s%03u", prefix, static_cast<unsigned>(i));
        ship->SetName(name);
        float radius = RadiusOf(ship->Class);
        if (radius < 0) {
            delete ship;
            return false;
        }
        bool found = false;
        Vector3 p{0, 0, 0};
        for (int t = 0; t < 20 && !found; ++t) {
            Vector3 u{Rand15() * 2.0f / 32768.0f - 1, Rand15() * 2.0f / 32768.0f - 1, Rand15() * 2.0f / 32768.0f - 1};
            if (u.x * u.x + u.y * u.y + u.z * u.z > 1) continue;
            p = {u.x * HalfSize.x + Center.x, u.y * HalfSize.y + Center.y, u.z * HalfSize.z + Center.z};
            bool ok = true;
            for (int s = 0; s < spheres && ok; ++s) ok = Distance(p, Spheres[s].Pos) >= Spheres[s].Radius + radius;
            for (size_t k = 0; k < placed.size() && ok; ++k)
                ok = Distance(p, placed[k].pos) >= Spacing * (radius + placed[k].radius);
            found = ok;
        }
        if (!found) {
            delete ship;
            continue;
        }
        ship->Position = p;
        ship->Orientation = {Rand01() * kPi - kPi / 2, Rand01() * 2 * kPi - kPi, Rand01() * 2 * kPi - kPi};
        if (!ship->PrepareTree()) {
            delete ship;
            return false;
        }
        placed.push_back({p, radius});
        if (out) out->push_back(ship);
    }
    return true;
}
