// The battle location's star and its heat and pull (see tstar.h for the
// formulas).
#include "tactics/scene/tstar.h"

#include <algorithm>
#include <cmath>

#include "basic/maths/orbit.h"
#include "basic/render/dutils.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"

namespace {

// Battle units (metres) per kilometre, and the location positions' unit.
constexpr float kUnitsPerKm = 1000.0f;
constexpr double kUnitsPerAU = double(KM_PER_AU) * 1000.0;

bool IsSun(UEntity* e) { return e && e->typeId == kUCelestial && static_cast<UCelestial*>(e)->Type == 1; }

}  // namespace

float StarInfluenceAt(const TLocationStar& star, const Vector3& point, Vector3* pull) {
    if (pull) *pull = Vector3{0, 0, 0};
    if (!star.Present() || !(star.Radius > 0)) return 0;
    const Vector3 in = VectorSub(star.Centre, point);
    const float d = VectorLength(in);
    if (!std::isfinite(d)) return 0;
    float g;
    if (d <= star.Radius) {
        g = 1;
    } else if (d >= kStarReach * star.Radius) {
        return 0;
    } else {
        const float q = star.Radius / d;
        g = q * q;
    }
    // At the very centre there is no direction to pull in.
    if (pull && d > 1e-3f) *pull = VectorScale(in, g * kStarSurfacePull / d);
    return g;
}

TLocationStar FindLocationStar(UEntity* location) {
    TLocationStar star;
    if (!location || !location->IsKindOf(kULocation)) return star;
    UEntity* e = location;
    while (e && !IsSun(e)) {
        // A hub has no sun of its own, and nothing above it counts.
        if (e->typeId == kUQuarn) return star;
        e = e->parent;
    }
    if (!e) return star;
    auto* sun = static_cast<UCelestial*>(e);
    const auto* place = static_cast<ULocation*>(location);
    // Where the sun stands seen from the location, in battle units (double
    // on the way: a whole astronomical unit is 1.5e14 of them).
    const double dx = double(sun->WorldPosition.x) - place->WorldPosition.x;
    const double dy = double(sun->WorldPosition.y) - place->WorldPosition.y;
    const double dz = double(sun->WorldPosition.z) - place->WorldPosition.z;
    const double au = std::sqrt(dx * dx + dy * dy + dz * dz);
    star.Centre = MakeVector(float(dx * kUnitsPerAU), float(dy * kUnitsPerAU), float(dz * kUnitsPerAU));
    star.Radius = sun->Radius * kUnitsPerKm;
    star.Sun = sun;
    star.Intensity = sun->Size * 1.2f / std::max(float(std::sqrt(au)), 1.0f);
    if (!std::isfinite(star.Intensity)) star.Intensity = 0;
    const DColor c = HeatToColor(sun->Color);
    star.Colour = MakeVector(c.r, c.g, c.b);
    return star;
}
