#pragma once
// Turrets: the visible, turning gun of a weapon, one per mount of the
// weapon's physical slot. A turret aims at the weapon's effective target
// (yaw on its first mesh node, pitch on the second), gives shots their
// muzzle point and fire direction, and answers whether it may fire at a
// point. Main thread only.
#include <cstdint>

#include "engine/camera/camerarig.h"
#include "engine/crafts/scrafts.h"

class TBattle;
class TShip;
class TWeapon;
class SMeshItem;

constexpr int32_t kCannonEntityType = 111;
constexpr int kMaxCannons = 8;

// Pitch limits of an aiming turret and its rest pitch, radians.
constexpr float kCannonMinPitch = 0.08726647f;  // 5 degrees
constexpr float kCannonMaxPitch = 1.4835298f;   // 85 degrees
constexpr float kCannonRestPitch = 0.17453294f; // 10 degrees
// The bit of the display option "Flags" that lets turrets be drawn.
constexpr uint32_t kTurretDrawOption = 0x1000;

class TCannon : public SBody {
public:
    TCannon() = default;
    ~TCannon() override;

    // Called once per mount by the weapon.
    bool Init(TWeapon* weapon, const Matrix4& mount);
    void Update(float dt) override;
    void PreRender() override;

    Vector3 GetFirePosition();
    Vector3 GetFireDirection();
    // Whether the turret can turn (has a yaw and a pitch node).
    bool CanTurn() const { return !Hidden && !Fixed && !NoAim; }
    // The aim (pitch, yaw) the turret turns to for a world point, pitch
    // clamped to 5..85 degrees; without a point the rest aim.
    Vector3 AimFor(const Vector3* worldPoint);
    // Speed of the aim motion for a recharge time T: 6 pi / T^2.
    static float TurnSpeedFor(float rechargeTime);
    // Whether the last pre-render drew both turning nodes.
    bool NodesDrawn() const;
    // The pitch node's world matrix at the current aim (what the node shows
    // once it is drawn).
    Matrix4 AimedPitchWorld(const Matrix4& shipWorld) const;

    // ---- fields ----
    TBattle* Battle = nullptr;
    TShip* Ship = nullptr;
    TWeapon* Weapon = nullptr;
    int32_t Index = 0;
    TCannon* NextCannon = nullptr;
    bool Hidden = false;
    Vector3 Centre{}, FirePoint{};
    Vector3 MountPos{};
    Vector3 MountRel{};  // mount point relative to the ship
    bool Fixed = false;
    bool NoAim = false;
    Matrix4 BaseRef;     // inverse of the mount matrix
    Matrix4 Base;        // turret base in world space
    bool BaseValid = false;
    CamMotion Aim;       // x pitch, y yaw, z roll
    bool HadTarget = false;
    Vector3 Muzzle{}, Direction{};
    bool MuzzleValid = false, DirectionValid = false;
    float SlotScale = 1.0f;
    bool RadiusSet = false;
    SMeshItem* YawNode = nullptr;
    SMeshItem* PitchNode = nullptr;
    Matrix4 ShipWorldSeen;  // the ship's world matrix the caches were built with
};

// The weapon's turrets: singly linked with a tail pointer and a count.
struct CannonList {
    TCannon* First = nullptr;
    TCannon* Last = nullptr;
    int32_t Count = 0;
    void Append(TCannon* c);
    void Remove(TCannon* c);
    // Removes and deletes every turret.
    void Clear();
};
