/*
 * Decides which passes draw a planet and which pose a cannon turns to, with small matrix and light
 * helpers beside them. CannonAimPose relies on WrapAngle; the other functions stand alone and none
 * keeps state.
 */
#include "previewmath.h"

#include <algorithm>
#include <cmath>

#include "basic/render/dspace.h"

PlanetDrawPlan PlanPlanetDraw(const PlanetDrawInput& in) {
    PlanetDrawPlan p;
    if (!in.colourMap) return p;
    p.draws = true;
    // With a second light, specular or a night map sends even a bump-mapped planet down the colour
    // path.
    p.shaderPath = in.bumpMap && (!in.secondLight || (!in.specularOn && !in.nightMap));
    if (p.shaderPath) {
        p.vertexShader = in.secondLight ? 11 : 10;
        p.pixelShader = in.secondLight ? 10 : 9;
    } else {
        if (in.specularOn) p.highlightPasses = in.secondLight ? 2 : 1;
        p.colourPasses = (in.specularOn ? 2 : 1) + (in.nightMap ? 1 : 0);
    }
    p.glow = in.atmosphereOn;
    return p;
}

float WrapAngle(float a) {
    const float twoPi = 6.28318530718f;
    a = std::fmod(a + 3.14159265359f, twoPi);
    if (a < 0) a += twoPi;
    return a - 3.14159265359f;
}

TurretPose CannonAimPose(const Vector3* target, const TurretPose& current) {
    float yaw = 0, b = 0.17453294f;
    if (target) {
        const float flat = std::sqrt(target->x * target->x + target->z * target->z);
        b = std::clamp(std::atan2(target->y, flat), 0.08726647f, 1.4835298f);
        yaw = -std::atan2(target->x, target->z);
    }
    TurretPose p;
    p.pitch = b - 1.5707963f;
    // Adding the wrapped difference may leave yaw outside [-pi, pi): from 3.0 towards -3.0 the
    // difference -6.0 wraps to about 0.283, giving 3.283.
    p.yaw = current.yaw + WrapAngle(yaw - current.yaw);
    p.roll = current.roll + WrapAngle(-current.roll);
    return p;
}

Matrix4 WithoutTranslation(const Matrix4& m) {
    Matrix4 r = m;
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0;
    return r;
}

Vector3 LightDirection(const DLight* light) {
    return MakeVector(light->Light.Direction.x, light->Light.Direction.y, light->Light.Direction.z);
}
