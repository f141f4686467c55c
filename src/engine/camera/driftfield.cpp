/*
 * Steers a point through attracting and repelling spheres. Step sums the base drift and the
 * attractor pulls first, then the repulsor pushes, because the swirl needs the finished pull.
 * Unless the sum is near zero, it only gives a direction, as its length is replaced by Speed.
 * Predict runs the same Step on the field's own Position and Velocity, then puts both back.
 */
#include "engine/camera/driftfield.h"

#include <algorithm>

#include "platform/random.h"

namespace {

float RandSigned() { return float(VisualRand15()) * 2.0f / 32768.0f - 1.0f; }

}  // namespace

void DriftField::Step(float dt) {
    Vector3 pull = BaseDrift;
    const int n = std::min(Count, kMaxEntries);
    for (int i = 0; i < n; ++i) {
        const DriftEntry& e = Entries[i];
        if (!e.Active || e.Repels || e.Strength <= 0) continue;
        const Vector3 toCentre = VectorSub(e.Centre, Position);
        const float d = VectorLength(toCentre);
        if (d > 0 && d > e.RadiusB && d <= e.RadiusA) {
            // Full strength beyond RadiusC, fading to nothing at RadiusB: with B 10, C 20 and d 15
            // the factor is 0.5. The ramp is reached only when B < d <= C, so the divisor is
            // positive.
            const float f = d > e.RadiusC ? 1.0f : (d - e.RadiusB) / (e.RadiusC - e.RadiusB);
            pull = VectorAdd(pull, VectorScale(toCentre, f * e.Strength / d));
        }
    }
    Vector3 push;
    for (int i = 0; i < n; ++i) {
        const DriftEntry& e = Entries[i];
        if (!e.Active || !e.Repels || e.Strength <= 0) continue;
        const Vector3 a = VectorSub(Position, e.Centre);
        const float d = VectorLength(a);
        if (!(d > 0 && d >= e.RadiusA && d < e.RadiusC)) continue;
        // For repulsors the fade is at the outer edge: full inside RadiusB, zero at RadiusC.
        const float f = d < e.RadiusB ? 1.0f : (e.RadiusC - d) / (e.RadiusC - e.RadiusB);
        push = VectorAdd(push, VectorScale(a, f * e.Strength / d));
        if (e.Swirl > 0) {
            Vector3 axis;
            if (!IsNearZeroVector(pull)) {
                axis = VectorCross(a, pull);
                // A pull along the offset: turn about random axes until one is found.
                for (int tries = 0; IsNearZeroVector(axis) && tries < 1000; ++tries) {
                    // One draw at a time, z first (the order the recorded
                    // results were made with): the order of a call's
                    // arguments is the compiler's.
                    const float z = RandSigned(), y = RandSigned(), x = RandSigned();
                    axis = VectorCross(MakeVector(x, y, z), pull);
                }
            } else {
                axis = VectorCross(a, MakeVector(0, 1, 0));
                if (IsNearZeroVector(axis)) axis = VectorCross(a, MakeVector(1, 0, 0));
            }
            push = VectorAdd(push, VectorScale(NormalizedVector(axis), e.Swirl * e.Strength * f));
        }
    }
    Velocity = VectorAdd(pull, push);
    if (!IsNearZeroVector(Velocity)) Velocity = VectorScale(NormalizedVector(Velocity), Speed);
    Position = VectorAdd(Position, VectorScale(Velocity, dt));
}

void DriftField::Predict(float time, Vector3* position, Vector3* velocity) {
    const Vector3 savedPos = Position, savedVel = Velocity;
    float t = 0;
    while (t < time) {
        // A time of 2.5 gives steps of 1, 1 and 0.5; zero or less takes no step and returns the
        // current state. Random numbers drawn on the way are not given back.
        const float next = std::min(t + 1.0f, time);
        Step(next - t);
        t = next;
    }
    if (position) *position = Position;
    if (velocity) *velocity = Velocity;
    Position = savedPos;
    Velocity = savedVel;
}
