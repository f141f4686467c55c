/*
 * Shows a previewed cannon on its ship, turning turret and barrel towards a shared aim and placing
 * a firing effect at the muzzle. Init builds the placement, pivot matrices and effect; Update then
 * steps the turret, updates the body, picks the next pose and moves the effect. The muzzle point,
 * its direction and the inverse world matrix are cached, and Update clears them when the matrices
 * they come from change.
 */
#include "vcannon.h"

#include <strings.h>

#include <cmath>

#include "basic/mesh/dmesh.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"

namespace {

constexpr float kTurnSpeed = 0.75398225f;  // 0.24 pi rad/s
constexpr int kFiringEffect = 195;

Vector3 Translation(const Matrix4& m) { return MakeVector(m.m[3][0], m.m[3][1], m.m[3][2]); }


}  // namespace

// Gives back the reference Init took with AddRef, after stopping the effect.
VCannon::~VCannon() {
    if (Firing) {
        Firing->Stop();
        Firing->Release();
        Firing = nullptr;
    }
}

// Turret and barrel are the last two items: of three items the loop steps once to the second, of
// two it stays on the first.
SMeshItem* VCannon::TurretItem() const {
    if (ItemCount < 2) return nullptr;
    SMeshItem* it = FirstItem;
    for (int i = 0; i < ItemCount - 2 && it; ++i) it = it->NextItem;
    return it;
}

SMeshItem* VCannon::BarrelItem() const {
    SMeshItem* t = TurretItem();
    return t ? t->NextItem : nullptr;
}

bool VCannon::Init(SShip* ship, DMesh* model, const Matrix4& placement, float scale, bool siege,
                   const CannonAim* aim) {
    if (!ship || !model || !SBody::Init(ship->Scene, ship, model, true, ENT_VIEWER_CANNON)) return false;
    OnePart = ItemCount == 1;
    OnePartNonSiege = OnePart && !siege;
    Siege = siege;
    Ship = ship;
    Aim = aim;
    Local = OnePartNonSiege ? MultiplyMatrix(RotationXMatrix(1.5707963f), placement) : placement;
    PlacePosition = Translation(Local);
    AimDirection = VectorSub(
        TransformCoord(OnePart && siege ? MakeVector(0, 0, 1) : MakeVector(0, 1, 0), Local), PlacePosition);
    if (!OnePart) {
        // The first of three items stays put; turret and barrel turn.
        int i = 0;
        for (SMeshItem* it = FirstItem; it; it = it->NextItem, ++i) it->Local = IdentityMatrix();
    }
    for (DMeshPart* p = model->Parts; p; p = p->Next)
        for (DMeshMarker* m = p->Markers; m; m = m->Next) {
            if (m->PointCount < 1 || !m->Points) continue;
            if (!strcasecmp(m->Kind, "center")) Centre = m->Points[0];
            if (!strcasecmp(m->Kind, "fire")) Fire = m->Points[0];
        }
    if (!OnePart) {
        // Moving Centre to the origin, turning, then moving it back makes the parts turn about
        // Centre instead of the model's origin.
        PivotIn = TranslationMatrix(Centre.x, Centre.y, Centre.z);
        PivotOut = TranslationMatrix(-Centre.x, -Centre.y, -Centre.z);
        Turret.Set(MakeVector(0, 0, 0), Vector3{}, Vector3{});
        Turret.MoveTo(0.01f, MakeVector(kTurretIdlePitch, 0, 0), Vector3{});
        Turret.Acceleration = kTurnSpeed;
    }
    Firing = SEfx::Create(Scene, kFiringEffect, 1.0f, nullptr);
    if (Firing) {
        Firing->AddRef();
        Firing->Visible = 0;
    }
    // FireDirection divides by Scale, so a zero or negative scale becomes 1.
    Scale = scale > 0 ? scale : 1.0f;
    // Scaling comes before placement, so the cannon grows about its own origin and its place stays
    // put.
    Local = MultiplyMatrix(UniformScalingMatrix(Scale), Local);
    Dirty = 1;
    return true;
}

TurretPose VCannon::Pose() const {
    TurretPose p;
    p.pitch = Turret.Position.x, p.yaw = Turret.Position.y, p.roll = Turret.Position.z;
    return p;
}

void VCannon::Update(float dt) {
    if (Ship && Ship->WorldChanged) PointCached = DirectionCached = false;
    SMeshItem* turret = TurretItem();
    SMeshItem* barrel = BarrelItem();
    if (!OnePart && turret && barrel) {
        // Read before the step, so a step that ends the motion still reaches the matrices.
        const bool moving = Turret.Moving;
        Turret.Update(dt);
        if (moving) {
            const Vector3 a = Turret.Position;
            turret->Local = MultiplyMatrix(MultiplyMatrix(PivotOut, InverseRotationYMatrix(a.y)), PivotIn);
            barrel->Local = MultiplyMatrix(MultiplyMatrix(PivotOut, InverseRotationXMatrix(a.x)), PivotIn);
            turret->Dirty = barrel->Dirty = 1;
            PointCached = DirectionCached = false;
        }
    }
    SBody::Update(dt);
    if (WorldChanged) InverseCached = false;
    const bool active = Aim && Aim->active;
    // WasActive gives one more pass after the aim goes off, which sends the turret back to its
    // idle pose.
    if (!OnePart && turret && barrel && (active || WasActive)) {
        if (!InverseCached) {
            InverseWorld = InverseMatrix(World);
            InverseCached = true;
        }
        WasActive = active;
        TurretPose current = Pose();
        Vector3 local;
        if (active) local = TransformCoord(Aim->target, InverseWorld);
        // The cannon's space has its y axis up and the barrel's rest along z.
        const TurretPose to = CannonAimPose(active ? &local : nullptr, current);
        Turret.MoveTo(0, MakeVector(to.pitch, to.yaw, to.roll), Vector3{});
    }
    if (!Firing) return;
    Firing->Visible = active;
    if (!active) return;
    // A reach of 18 gives size 1, and 36 doubles both the magnitude and the strip's length.
    const float size = BoxReach / 18.0f;
    const Vector3 start = FirePoint();
    Firing->SetPosition(start);
    Firing->Magnitude = size > 0 ? size : 1.0f;
    Firing->EndPosition = VectorAdd(start, VectorScale(FireDirection(), size * Firing->Desc.Strip.Length));
}

// The muzzle is the fire marker carried by the barrel, or the cannon's place on the ship for a
// one-part non-siege model or one without a barrel. Update asks for it only after SBody::Update,
// as the result is then kept.
Vector3 VCannon::FirePoint() {
    if (PointCached) return FireWorld;
    if (OnePartNonSiege || !BarrelItem())
        FireWorld = TransformCoord(PlacePosition, Ship->World);
    else
        FireWorld = TransformCoord(Fire, BarrelItem()->World);
    PointCached = true;
    return FireWorld;
}

// Chooses between ship and barrel as FirePoint does, and Update clears its result in the same
// places.
Vector3 VCannon::FireDirection() {
    if (DirectionCached) return DirectionWorld;
    Vector3 d;
    if (OnePartNonSiege || !BarrelItem())
        d = TransformNormal(AimDirection, WithoutTranslation(Ship->World));
    else
        d = TransformNormal(OnePart && Siege ? MakeVector(0, 0, 1) : MakeVector(0, 1, 0),
                            WithoutTranslation(BarrelItem()->World));
    DirectionWorld = VectorScale(d, 1.0f / Scale);
    DirectionCached = true;
    return DirectionWorld;
}
