#pragma once
// The rules of the viewer's previews that do not need a device: how a
// planet is drawn (which passes, which shader programs, whether the rim
// glows), how close the camera may come to it, and where a previewed cannon
// turns its turret and barrel.
#include "basic/maths/commonmath.h"

class DLight;

struct PlanetDrawInput {
    bool colourMap = true, bumpMap = false, nightMap = false;
    bool secondLight = false;   // the device has a second main light
    bool specularOn = true;     // the specular colour is not (0, 0, 0, 1)
    bool atmosphereOn = true;   // the atmosphere colour is not (0, 0, 0, 1)
};

struct PlanetDrawPlan {
    bool draws = false;      // nothing without a colour map
    bool shaderPath = false;
    int vertexShader = -1, pixelShader = -1;  // device program numbers on the shader path
    int highlightPasses = 0;  // specular sphere draws
    int colourPasses = 0;     // surface sphere draws of the colour path
    bool glow = false;
    int SurfaceDraws() const { return shaderPath ? 1 : colourPasses; }
};
PlanetDrawPlan PlanPlanetDraw(const PlanetDrawInput& in);

// The camera keeps at least this many radii from a planet's centre.
constexpr float kPlanetMinRadii = 2.5f;

// A turret pose: barrel pitch, turret yaw, roll (radians).
struct TurretPose {
    float pitch = 0, yaw = 0, roll = 0;
};
// Idle pose: barrel raised 10 degrees above the turret plane (pitch -80).
constexpr float kTurretIdlePitch = -1.3962634f;
// The pose a cannon turns to: towards `target` (in the cannon's space,
// its y axis up) with the barrel's elevation kept within 5..85 degrees, or
// the idle pose without a target; each angle takes the shorter way from
// the current pose.
TurretPose CannonAimPose(const Vector3* target, const TurretPose& current);
// An angle brought into [-pi, pi).
float WrapAngle(float a);
// The matrix without its translation (its rotation and scale).
Matrix4 WithoutTranslation(const Matrix4& m);
// The direction a device light shines in.
Vector3 LightDirection(const DLight* light);
