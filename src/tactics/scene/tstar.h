#pragma once
// The battle location's star: which sun lights the battle, how bright and in
// what colour it shines there, and the heat and gravity pull it gives at a
// point of the battle. Ships read it every step (star pull, heat hits, trail
// drift, star sparks); the ship lighting reads the same record. Plain data
// and pure functions; main thread like the rest of the battle.
//
// The choices made here (DEVELOPERS.md has them too):
// - The star: the nearest sun (celestial body of type 1) at or above the
//   battle location in the universe tree; none in a hub or where no sun
//   stands above the location.
// - Its intensity at the location is the sun's brightness as the system
//   view gives it: Size x 1.2 / max(sqrt(d), 1), d the distance from the
//   sun to the location in astronomical units. Its colour is the heat-ramp
//   colour of the sun's "Color" value. No star when the intensity is 0 or
//   less or not a number.
// - Heat and pull fall with the square of the distance d from the star's
//   centre (the sun's place relative to the location, in battle units of
//   one metre), R being the star's radius in the same units:
//     heat g = 1 within R, (R / d)^2 from R up to 10 R, 0 from 10 R on;
//     pull   = g x 250 units per second towards the centre.
//   So a ship at twice the radius takes heat 0.25 and drifts inwards at 62.5
//   units per second; beyond ten radii (heat 0.01) the star leaves the
//   battle alone.

#include "basic/maths/commonmath.h"

class UCelestial;
class UEntity;

struct TLocationStar {
    float Intensity = 0;       // no star when not above 0
    Vector3 Colour{0, 0, 0};   // red, green, blue
    Vector3 Centre{0, 0, 0};   // the star's centre in battle coordinates
    float Radius = 0;          // the star's radius in battle units
    UCelestial* Sun = nullptr; // the universe's sun it is, when found there
    // The location has a star (a NaN intensity counts as none).
    bool Present() const { return Intensity > 0; }
};

// The pull at the star's surface in units per second, and the reach of the
// star in star radii.
constexpr float kStarSurfacePull = 250.0f;
constexpr float kStarReach = 10.0f;

// The heat value g (0..1) of the star at a point and, through `pull` (may be
// null), its gravity pull there in units per second. Zero for no star.
float StarInfluenceAt(const TLocationStar& star, const Vector3& point, Vector3* pull);

// The star of a battle location (the first entity of a battle's list); an
// absent star (intensity 0) when none stands above it.
TLocationStar FindLocationStar(UEntity* location);
