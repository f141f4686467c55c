// Turrets: creation on a mount, aiming at the weapon's effective target,
// muzzle point and fire direction, drawing and the weapon's turret list.
#include "tactics/weapons/tcannon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "engine/scene/smesh.h"
#include "tactics/movie/tmovie.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {


float WrapToPi(float a) {
    while (a >= kPi) a -= 2 * kPi;
    while (a < -kPi) a += 2 * kPi;
    return a;
}

Vector3 Translation(const Matrix4& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

// The first point of a marker group of the kind in the mesh; false when the
// mesh has none. A group without points is broken data.
bool MarkerPoint(DMesh* mesh, const char* kind, Vector3* out) {
    for (DMeshPart* p = mesh->Parts; p; p = p->Next)
        for (DMeshMarker* g = p->Markers; g; g = g->Next)
            if (strcasecmp(g->Kind, kind) == 0) {
                QASSERT_AT(g->PointCount > 0 && g->Points, "false", "_tactics\\tcannon", 0);
                *out = g->Points[0];
                return true;
            }
    if (DMeshNode* n = mesh->FindNode(kind)) {
        *out = Translation(n->World);
        return true;
    }
    return false;
}

bool SameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The aim motion holds what AimFor gives: the elevation less 90 degrees and
// the bearing negated. A turret mesh's barrel lies along the forward axis
// of its pitch node, so the yaw node turns that axis to the bearing and
// the pitch node lifts it by the elevation; the forward axis is then the
// turret's fire direction, and the fire arc test of a shot measures the
// angle to where the barrel really points.
Matrix4 YawNodeMatrix(const Vector3& aim) { return InverseRotationYMatrix(aim.y); }
Matrix4 PitchNodeMatrix(const Vector3& aim) { return InverseRotationXMatrix(aim.x + kPi / 2); }

}  // namespace

float TCannon::TurnSpeedFor(float rechargeTime) {
    if (!(rechargeTime > 0) || !std::isfinite(rechargeTime)) return 6 * kPi;
    return 6 * kPi / (rechargeTime * rechargeTime);
}

bool TCannon::Init(TWeapon* weapon, const Matrix4& mount) {
    TShip* ship = weapon->Ship;
    const UDeviceType* t = weapon->DevType();
    // 1. The mesh: none without a device mesh; flak weapons their own, the
    // rest the class's turret mesh when it has one.
    const char* mesh = nullptr;
    if (t && t->Mesh[0]) {
        const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
        mesh = (!weapon->IsFlak() && cls && cls->CannonMesh[0]) ? cls->CannonMesh : t->Mesh;
    }
    // 2. The body under the ship.
    if (!SBody::InitByName(weapon->Battle, ship, mesh ? mesh : "", kCannonEntityType)) return false;
    // 3. Hidden, fixed, no-aim.
    const int nodes = Mesh ? Mesh->NodeCount() : 0;
    Hidden = mesh == nullptr;
    Fixed = !Hidden && nodes <= 1;
    NoAim = Hidden || (Fixed && !(t && t->Sets[33]));
    if (!Hidden && !Fixed) QASSERT_AT(nodes == 2 || nodes == 3, "false", "_tactics\\tcannon", 0);
    // 4. Owners and the turret table.
    Battle = weapon->Battle;
    Ship = ship;
    Weapon = weapon;
    Index = weapon->Cannons.Count + 1;
    weapon->Cannons.Append(this);
    weapon->CannonTable[Index - 1] = this;
    EnvMap = Battle->ShipEnvMap();
    ShadowMap = Battle->ShipShadowMap();
    InheritOpacity = 1;
    InheritSize = 1;
    // 5. Local matrix and mount positions.
    Local = NoAim ? MultiplyMatrix(RotationXMatrix(kPi / 2), mount) : mount;
    MountPos = Translation(mount);
    MountRel = MountPos;
    // 6. Nodes, centre and muzzle, aim motion.
    if (!Hidden) {
        if (!Fixed) {
            BaseRef = InverseMatrix(mount);
            SMeshItem* first = FirstItem;
            if (nodes == 3 && first) first = first->NextItem;  // a static first node
            YawNode = first;
            PitchNode = first ? first->NextItem : nullptr;
            if (YawNode) YawNode->Local = IdentityMatrix();
            if (PitchNode) PitchNode->Local = IdentityMatrix();
        }
        MarkerPoint(Mesh, "center", &Centre);
        MarkerPoint(Mesh, "fire", &FirePoint);
        if (CanTurn()) {
            Aim.Set({0, 0, 0}, {}, {});
            Aim.MoveTo(0.01f, {-1.3962635f, 0, 0}, {});
            Aim.Acceleration = TurnSpeedFor(weapon->RechargeTime());
        }
    }
    // 7. The slot's scale. The physical slot record has none of its own:
    // every turret keeps scale 1.
    SlotScale = 1.0f;
    return true;
}

TCannon::~TCannon() {
    if (Battle && Battle->HighlightedTurret == this) Battle->HighlightedTurret = nullptr;
    if (Weapon) {
        Weapon->Cannons.Remove(this);
        for (TCannon*& c : Weapon->CannonTable)
            if (c == this) c = nullptr;
    }
}

Vector3 TCannon::AimFor(const Vector3* worldPoint) {
    if (!worldPoint) return {kCannonRestPitch, 0, 0};
    if (!BaseValid) {
        Base = MultiplyMatrix(Local, Ship ? Ship->World : IdentityMatrix());
        BaseValid = true;
    }
    const Vector3 centre = TransformCoord(Centre, Base);
    const Vector3 d = TransformNormal(VectorSub(*worldPoint, centre), InverseMatrix(Base));
    const float horizontal = std::sqrt(d.x * d.x + d.z * d.z);
    float pitch = std::atan2(d.y, horizontal);
    const float yaw = std::atan2(d.x, d.z);
    pitch = std::clamp(pitch, kCannonMinPitch, kCannonMaxPitch);
    return {pitch, -yaw, 0};
}

void TCannon::Update(float dt) {
    if (!RadiusSet && Mesh && Ship && Ship->Radius > 0) {
        const float r = 0.5f * VectorLength(VectorSub(Mesh->BoxMax, Mesh->BoxMin));
        SizeScale = r * SlotScale / Ship->Radius;
        RadiusSet = true;
    }
    if (Ship && !SameMatrix(ShipWorldSeen, Ship->World)) {
        ShipWorldSeen = Ship->World;
        BaseValid = MuzzleValid = DirectionValid = false;
    }
    if (Hidden) {
        SBody::Update(dt);
        return;
    }
    if (CanTurn()) {
        Aim.Update(dt);
        // Nodes out of sight keep their matrices unless an engine movie
        // records them. The aim itself goes on: the muzzle and the fire
        // direction follow it, so what a turret may hit never depends on
        // what the camera sees.
        if (NodesDrawn() || (CurrentMovie && CurrentMovie->Recording)) {
            if (YawNode) YawNode->Local = YawNodeMatrix(Aim.Position);
            if (PitchNode) PitchNode->Local = PitchNodeMatrix(Aim.Position);
        }
        MuzzleValid = DirectionValid = false;
    }
    SBody::Update(dt);
    if (!CanTurn() || !Weapon || !Battle || !Battle->Running || Weapon->Condition != 0) return;
    Vars* target = Weapon->EffTarget;
    if (!target && !HadTarget) return;
    HadTarget = target != nullptr;
    Vector3 goal;
    if (TShip* s = target ? target->AsTShip() : nullptr) {
        const Vector3 p = s->WorldPos;
        goal = AimFor(&p);
    } else if (target) {
        const ScriptVector v = target->GetPosition();
        const Vector3 p{v.x, v.y, v.z};
        goal = AimFor(&p);
    } else {
        goal = AimFor(nullptr);
    }
    const Vector3 cur = Aim.Position;
    const Vector3 to{goal.x - kPi / 2, cur.y + WrapToPi(goal.y - cur.y), cur.z + WrapToPi(0 - cur.z)};
    Aim.MoveTo(0, to, {});
}

bool TCannon::NodesDrawn() const {
    return (!YawNode || YawNode->Renderable) && (!PitchNode || PitchNode->Renderable);
}

void TCannon::PreRender() {
    // Turrets are drawn only while the display option asks for them.
    const uint32_t flags = DS ? DS->Settings.Flags : 0xFFFFFFFFu;
    if (Hidden || !(flags & kTurretDrawOption)) {
        Renderable = 0;
        return;
    }
    if (Battle && Battle->HighlightedTurret == this) {
        Renderable = 1;
        return;
    }
    SBody::PreRender();
}

Matrix4 TCannon::AimedPitchWorld(const Matrix4& shipWorld) const {
    const Matrix4 yaw = YawNode ? YawNodeMatrix(Aim.Position) : IdentityMatrix();
    return MultiplyMatrix(PitchNodeMatrix(Aim.Position), MultiplyMatrix(yaw, MultiplyMatrix(Local, shipWorld)));
}

Vector3 TCannon::GetFirePosition() {
    if (MuzzleValid) return Muzzle;
    const Matrix4& shipWorld = Ship ? Ship->World : IdentityMatrix();
    if (NoAim || !PitchNode)
        Muzzle = TransformCoord(MountPos, shipWorld);
    else
        Muzzle = TransformCoord(FirePoint, AimedPitchWorld(shipWorld));
    MuzzleValid = true;
    return Muzzle;
}

Vector3 TCannon::GetFireDirection() {
    if (DirectionValid) return Direction;
    const Matrix4& shipWorld = Ship ? Ship->World : IdentityMatrix();
    Vector3 d;
    if (CanTurn() && PitchNode) {
        const Matrix4 m = AimedPitchWorld(shipWorld);
        d = VectorScale(Vector3{m.m[2][0], m.m[2][1], m.m[2][2]}, 1.0f / SlotScale);
    } else {
        d = TransformNormal(MountRel, shipWorld);
    }
    if (std::fabs(d.x) < 0.0001f && std::fabs(d.y) < 0.0001f && std::fabs(d.z) < 0.0001f) d = {0, 0, 1};
    Direction = NormalizedVector(d);
    DirectionValid = true;
    return Direction;
}

// ---------------------------------------------------------------- the list

void CannonList::Append(TCannon* c) {
    c->NextCannon = nullptr;
    (Last ? Last->NextCannon : First) = c;
    Last = c;
    ++Count;
}

void CannonList::Remove(TCannon* c) {
    TCannon* prev = nullptr;
    for (TCannon* i = First; i; prev = i, i = i->NextCannon)
        if (i == c) {
            (prev ? prev->NextCannon : First) = c->NextCannon;
            if (Last == c) Last = prev;
            c->NextCannon = nullptr;
            --Count;
            return;
        }
}

void CannonList::Clear() {
    while (TCannon* c = First) {
        Remove(c);
        c->Weapon = nullptr;
        delete c;
    }
}
