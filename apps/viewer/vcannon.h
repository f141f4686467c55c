#pragma once
// A cannon preview on a weapon slot of the shown ship: the slot's cannon
// model placed at a cannon place, its turret turning about its pivot
// ("center" marker) and its barrel rising towards the browser's target
// point while the cannons are active, with the firing effect (effect 195)
// drawn from the muzzle ("fire" marker) along the barrel. Idle it rests at
// 10 degrees above the turret plane. The turret turns at 0.24 pi rad/s.
// A child of the ship, deleted with it. Main thread only.
#include "engine/camera/camerarig.h"
#include "engine/crafts/scrafts.h"
#include "previewmath.h"

class SEfx;
class SShip;

constexpr int32_t ENT_VIEWER_CANNON = 111;

// What the cannon reads from the browser each frame.
struct CannonAim {
    bool active = false;
    Vector3 target;  // world space
};

class VCannon : public SBody {
public:
    ~VCannon() override;
    void Update(float dt) override;

    bool Init(SShip* ship, DMesh* model, const Matrix4& placement, float scale, bool siege,
              const CannonAim* aim);
    Vector3 FirePoint();
    Vector3 FireDirection();
    // The turret's pose now (walks read it).
    TurretPose Pose() const;

    SShip* Ship = nullptr;
    const CannonAim* Aim = nullptr;
    Vector3 Centre, Fire;
    float Scale = 1.0f;
    bool PointCached = false, DirectionCached = false;
    Vector3 FireWorld, DirectionWorld;
    Vector3 PlacePosition, AimDirection;
    bool OnePart = false, OnePartNonSiege = false, Siege = false;
    bool InverseCached = false;
    Matrix4 InverseWorld;
    Matrix4 PivotIn, PivotOut;
    CamMotion Turret;
    SEfx* Firing = nullptr;
    bool WasActive = false;

private:
    SMeshItem* TurretItem() const;
    SMeshItem* BarrelItem() const;
};
