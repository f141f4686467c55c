#pragma once
// Rifts and their openings. SSlit is a space rift: a glowing line between
// two ends, drawn as nine trails along a Bezier curve through seven
// wandering control points, with effects at its ends. SSlitEntry is an
// opening on a rift: a small wormhole that opens (overshooting), stays open
// or breathes, closes when the battle simulation tells it to (state 3,
// timer 5 s) and deletes itself; a lens distortion sits on it while it is
// open and an expanding refraction sphere takes over while it closes. Each
// entry pulls on a control point of its own.
// Main thread only.

#include <cstdint>

#include "basic/core/pooledlist.h"
#include "engine/camera/camerarig.h"
#include "engine/holes/swormhole.h"

class DTrail;
class SEfx;
class SPlanarDist;
class SSlitEntry;

enum : int32_t {
    ENT_SLIT = 42,
    ENT_SLITENTRY = 43,
};

struct SlitWobble {
    float Value = 0, Target = 0, Speed = 0;
};

class SSlit : public SBoxedEntity {
public:
    static constexpr int kPoints = 7, kTrails = 9, kNodes = 30;

    ~SSlit() override;
    void Update(float dt) override;

    bool Init(SScene* scene);
    SSlitEntry* CreateEntry(const Vector3& point, bool a, bool b);
    static Vector3 RandomTarget(int i);
    void ReleaseEndEffects();

    uint8_t Reversed = 0;
    float Width = 1.0f;
    uint8_t EndsAttached = 0;
    uint8_t EndEffects = 1;
    Vector3 EndDirection{};
    Vector3 EndA{}, EndB{};
    uint8_t EndAOpen = 0, EndBOpen = 0;
    int32_t PointCount = kPoints;
    CamMotion Points[kPoints];
    int32_t TrailCount = kTrails, NodesPerTrail = kNodes;
    DTrail* Trails[kTrails] = {};
    float TrailTexScale[kTrails] = {};
    float Phase = 0;
    Vector3 NodePoints[kNodes];
    SlitWobble Wobble[kNodes][3];
    float Scroll = 0;
    SEfx* EndEfx[3] = {};
    float Scale = 0;
    // The entries on this rift (not owned: each entry leaves the list when
    // it is deleted).
    PooledList Entries;
    // Whether the last update reached the trails (tests).
    uint8_t NodesUpdated = 0;
};

class SSlitEntry : public SWormhole {
public:
    ~SSlitEntry() override;
    void Update(float dt) override;

    bool Init(SSlit* rift, const Vector3& point, bool a, bool b);

    SSlit* Rift = nullptr;
    Vector3 Point{};
    float Size = 300.0f;
    SPlanarDist* Distortion = nullptr;
    int32_t Slot = -1;
    int32_t NodeIndex = 0;
    uint32_t State = 0;
    float Timer = 0;
    float Breath = 0, BreathTarget = 0, BreathSpeed = 0;
    // The opening measure k of the last update (tests).
    float K = 0;
};
