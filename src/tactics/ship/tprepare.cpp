// A battle ship's preparation for the rendered scene: its radius and device
// extent, hull breach guides, the effects its devices call for (shield,
// swarm emitter, cloak), the damage decals it carries over from its last
// battle, and the effects that follow it every frame.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "basic/core/error.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dutils.h"
#include "engine/crafts/sufo.h"
#include "engine/shields/scloak.h"
#include "engine/shields/sshield.h"
#include "engine/scene/smesh.h"
#include "platform/random.h"
#include "platform/randomrange.h"
#include "tactics/scene/tscene.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tcannon.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

const char* const kTprepareShownFile = "tprepare.cpp";

bool IsSwarmEmitter(const TDevice* d) { return d->DevType() && d->DevType()->Sets[38]; }
bool IsCloakingDevice(const TDevice* d) { return d->DevType() && d->DevType()->Detected > 1; }

// The largest extent of a device body's or turret's mesh through its
// placement.
float BodyExtent(SEntity* e) {
    auto* m = dynamic_cast<SMesh*>(e);
    return m && m->Mesh ? m->Mesh->TransformedExtent(m->Local) : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- preparation

bool TShip::Prepare() {
    // 1. A swarm ship is as large as its swarm.
    if (Ufo) {
        BoxMin = Ufo->BoxMin;
        BoxMax = Ufo->BoxMax;
    }
    // 2.
    const bool boxed = SShip::Prepare();
    QASSERT_AT(boxed, "false", kTprepareShownFile, __LINE__);
    Radius = 0.5f * VectorLength(VectorSub(BoxMax, BoxMin));

    // 3. Radius.
    const float entrench = Universe ? Universe->Scanning.EntrenchMinRad : 0.0f;
    LargeShip = Radius >= entrench;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    if (cls && cls->ID == 0)
        Radius = 100.0f;
    else if (LargeShip && Mesh)
        Radius = Mesh->TransformedExtent(IdentityMatrix());

    // 4. Device extent: hull, device bodies and turrets.
    float extent = Mesh ? Mesh->TransformedExtent(IdentityMatrix()) : 0.0f;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        if (d->DeviceBody) extent = std::max(extent, BodyExtent(d->DeviceBody));
        if (TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr)
            for (TCannon* c : w->CannonTable)
                if (c) extent = std::max(extent, BodyExtent(c));
    }
    SecondExtent = LargeShip ? extent : 1.2f * extent;
    DeviceExtent = 1.2f * extent;

    // 5. Hull breach guides: points on the hull box, pointing outwards.
    if (DeviceExtent > 0) {
        for (int i = 0; i < 10 && NumGuides < kMaxGuides; ++i) {
            // One draw at a time, z first (the order the recorded battles
            // were made with): the order of a call's arguments is the compiler's.
            const float dz = RandomBetween(-1, 1), dy = RandomBetween(-1, 1), dx = RandomBetween(-1, 1);
            const Vector3 dir = NormalizedVector(MakeVector(dx, dy, dz));
            // The box point along the direction (box space is the unit cube).
            const float m = std::max({std::fabs(dir.x), std::fabs(dir.y), std::fabs(dir.z), 1e-6f});
            const Vector3 b = VectorScale(dir, 1.0f / m);
            const Vector3 y = TransformCoord(b, BoxMat);
            // The outward normal of the face the point lies on.
            Vector3 n{};
            if (std::fabs(b.x) >= std::fabs(b.y) && std::fabs(b.x) >= std::fabs(b.z))
                n.x = b.x < 0 ? -1.0f : 1.0f;
            else if (std::fabs(b.y) >= std::fabs(b.z))
                n.y = b.y < 0 ? -1.0f : 1.0f;
            else
                n.z = b.z < 0 ? -1.0f : 1.0f;
            const Vector3 d = NormalizedVector(VectorSub(TransformCoord(VectorAdd(b, n), BoxMat), y));
            const bool added = AddGuide(2, y, VectorAdd(y, VectorScale(d, 0.5f * Radius))) != nullptr;
            QASSERT_AT(added, "AddGuide(2, y, y + (0.5f*Radius)*d)", kTprepareShownFile, __LINE__);
        }
    }

    // 6.
    const bool effects = CreateDeviceEffects(false);
    QASSERT_AT(effects, "false", kTprepareShownFile, __LINE__);

    // 7. Marked drifting first, so that a behaviour that does not drift
    // places the ship at its campaign ship's position as it stops drifting;
    // a drifting one starts from there too.
    State.Drifting = true;
    SetBehaviour(Behaviour());
    if (State.Drifting && uShip) {
        EulerToMatrix(&Local, uShip->Position, uShip->Orientation);
        Dirty = 1;
    }

    // 8. Shadow effects: a large ship of a class with shadows darkens the
    // light behind it from each of the location's shadow sources.
    CreateShadowEffects();

    // 9. - 10.
    RestoreDecalLevels();
    // The light level of the location until the first period step.
    if (auto* scene = dynamic_cast<TScene*>(Battle)) AreaLevels[1] = scene->LightLevel;
    const int player = Universe ? Universe->PlayersRace : -1;
    if (player >= 0 && player < kShipRaces && !Detected[player] && GetRaceIndex() != player) DetectedFade = 1.0f;

    // 11.
    if (Battle) Battle->ShipsChanged();
    if (GetTScreenHooks().WaitFrame) GetTScreenHooks().WaitFrame();
    return true;
}

// ---------------------------------------------------------------- shadow effects

void TShip::CreateShadowEffects() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene || shadowEffectCount_ > 0 || scene->Entities.empty()) return;
    auto* place = dynamic_cast<ULocation*>(scene->Entities.front());
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    if (!place || place->ShadowSources.empty() || !cls || !cls->Shadow || !LargeShip) return;
    for (const ULocation::ShadowSource& source : place->ShadowSources) {
        if (shadowEffectCount_ >= int32_t(std::size(ShadowEffects))) break;
        auto* e = new UEffect;
        const bool made = e->Init();
        QASSERT_AT(made, "false", kTprepareShownFile, __LINE__);
        e->Category = 1;
        e->DecayType = 1;
        e->Radius = 0.8f * Radius;
        e->DecayRad = Radius;
        e->Strength = -source.Strength;
        const Vector3 offset = VectorScale(source.Direction, Radius);
        e->Center[0] = WorldPos.x + offset.x;
        e->Center[1] = WorldPos.y + offset.y;
        e->Center[2] = WorldPos.z + offset.z;
        ShadowOffsets[shadowEffectCount_] = offset;
        ShadowEffects[shadowEffectCount_++] = e;
        scene->Effects.push_back(e);
    }
    if (shadowEffectCount_ > 0) scene->CarriedObjectsChanged(this);
}

void TShip::ReleaseShadowEffects() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    for (int i = 0; i < shadowEffectCount_; ++i) {
        UEffect* e = ShadowEffects[i];
        if (!e) continue;
        if (scene) scene->Effects.erase(std::remove(scene->Effects.begin(), scene->Effects.end(), e), scene->Effects.end());
        delete e;
        ShadowEffects[i] = nullptr;
    }
    const bool carried = shadowEffectCount_ > 0;
    shadowEffectCount_ = 0;
    if (carried && Battle) Battle->CarriedObjectsChanged(this);
}

// ---------------------------------------------------------------- device effects

void TShip::ConformingShieldColours(float out[6][4]) const {
    static const float kBase[6][3] = {{0, 0.7f, 1}, {0, 1, 0.7f}, {1, 0.4f, 0},
                                      {0.7f, 0.2f, 0}, {1, 0, 0.4f}, {0.7f, 0, 0.2f}};
    const bool tinted = uShip && uShip->HasColor;
    const float* tint = tinted ? uShip->Color : nullptr;
    const float w = tinted ? uShip->Color[3] : 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float* b = kBase[i];
        const float L = 0.2125f * b[0] + 0.7154f * b[1] + 0.0721f * b[2];
        for (int k = 0; k < 3; ++k) out[i][k] = tint ? b[k] + (tint[k] * L - b[k]) * w : b[k];
        out[i][3] = 1.0f;
    }
}

namespace {

// Gives a conforming shield (no bubble) its six colours: two per layer.
void ApplyShieldColours(const TShip* ship, SShield* shield) {
    float c[6][4];
    ship->ConformingShieldColours(c);
    for (int l = 0; l < shield->LayerCount && l < 3; ++l) {
        std::copy(c[2 * l], c[2 * l] + 4, shield->Layers[l].ColorA);
        std::copy(c[2 * l + 1], c[2 * l + 1] + 4, shield->Layers[l].ColorB);
    }
}

constexpr float kShieldPatchAngle = 1.047198f;  // pi / 3

}  // namespace

bool TShip::CreateDeviceEffects(bool prepare) {
    // 1. The shield.
    if (ShieldDevice && !Shield) {
        auto* s = new SShield();
        const bool ok = s->Init(Battle, this, kShieldPatchAngle, ShieldDevice->IsActive());
        QASSERT_AT(ok, "false", kTprepareShownFile, __LINE__);
        const UDeviceType* t = ShieldDevice->DevType();
        const float radius = t ? t->v.shield.Fort[0] : 0.0f;
        if (radius == 0) {
            ApplyShieldColours(this, s);
        } else {
            const bool bubble = s->InitBubble(radius);
            QASSERT_AT(bubble, "false", kTprepareShownFile, __LINE__);
        }
        if (prepare) {
            const bool prepared = s->PrepareTree();
            QASSERT_AT(prepared, "false", kTprepareShownFile, __LINE__);
        }
    }
    // 2. The swarm emitter sits at its slot's first mount place.
    for (TDevice* d = FirstDevice(); d && !MechaEmitter; d = d->Next) {
        if (!IsSwarmEmitter(d)) continue;
        QASSERT_AT(d->MountSlot && d->MountSlot->NumPlaces, "D->Slot && D->Slot->NumPlaces", kTprepareShownFile, __LINE__);
        auto* e = new SUfo();
        MechaEmitter = e;
        const bool ok = e->Init(Battle, 15.0f, 15.0f, 1, 4.0f, true, this);
        QASSERT_AT(ok, "(MechaEmitter = new SUfo)->Init(tScene, 15.0f, 15.0f, 1, 4.0f, true, this)", kTprepareShownFile,
                   __LINE__);
        e->Local = d->MountSlot->Places[0];
        e->SpinSpeed = 0.2f;
    }
    // 3. The cloak.
    for (TDevice* d = FirstDevice(); d && !Cloak; d = d->Next) {
        if (!IsCloakingDevice(d)) continue;
        auto* c = new SCloak();
        const bool ok = c->Init(this);
        QASSERT_AT(ok, "false", kTprepareShownFile, __LINE__);
        if (prepare) {
            const bool prepared = c->PrepareTree();
            QASSERT_AT(prepared, "false", kTprepareShownFile, __LINE__);
        }
    }
    return true;
}

bool TShip::ReleaseDeviceEffects() {
    bool swarm = false, cloak = false;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        swarm = swarm || IsSwarmEmitter(d);
        cloak = cloak || IsCloakingDevice(d);
    }
    if (!ShieldDevice && Shield) {
        // The shield goes down and deletes itself once it has faded.
        SShield* s = Shield;
        Shield = nullptr;
        s->Shown = 0;
        s->DeleteWhenFaded = 1;
    }
    if (!swarm && MechaEmitter) {
        delete MechaEmitter;
        MechaEmitter = nullptr;
    }
    if (!cloak && Cloak) {
        SCloak* c = Cloak;
        Cloak = nullptr;
        delete c;
    }
    return true;
}

bool TShip::CreateShieldBubble(float radius) {
    auto* s = new SShield();
    const bool ok = s->Init(Battle, this, kShieldPatchAngle, false);
    QASSERT_AT(ok, "false", kTprepareShownFile, __LINE__);
    if (radius > 0) {
        const bool bubble = s->InitBubble(radius);
        QASSERT_AT(bubble, "false", kTprepareShownFile, __LINE__);
    } else {
        ApplyShieldColours(this, s);
    }
    const bool prepared = s->PrepareTree();
    QASSERT_AT(prepared, "false", kTprepareShownFile, __LINE__);
    return true;
}

// ---------------------------------------------------------------- decal levels

void TShip::SaveDecalLevels() {
    if (!uShip) return;
    uShip->HullDamLevels.clear();
    for (SMeshItem* i = FirstItem; i; i = i->NextItem)
        for (SDamageDecal* d = i->FirstDecal; d; d = d->Next)
            for (int32_t k = 0; k < d->Level->OverlayVertexCount; ++k)
                uShip->HullDamLevels.push_back(d->Elements[k].Intensity);
}

void TShip::RestoreDecalLevels() {
    if (!uShip || uShip->HullDamLevels.empty()) return;
    const std::vector<float>& levels = uShip->HullDamLevels;
    size_t n = 0;
    for (SMeshItem* i = FirstItem; i && n < levels.size(); i = i->NextItem)
        for (SDamageDecal* d = i->FirstDecal; d && n < levels.size(); d = d->Next) {
            for (int32_t k = 0; k < d->Level->OverlayVertexCount && n < levels.size(); ++k, ++n) {
                SDecalElement& e = d->Elements[k];
                e.Intensity = levels[n];
                e.Lit = levels[n] >= 0.3f ? 1 : 0;
            }
            d->Rebuild();
        }
}

// ---------------------------------------------------------------- per frame

void TShip::UpdateAttachedEffects() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (BehaviourFlags[4]) {
        for (int i = 0; i < shadowEffectCount_; ++i)
            if (UEffect* e = ShadowEffects[i]) {
                e->Center[0] = WorldPos.x + ShadowOffsets[i].x;
                e->Center[1] = WorldPos.y + ShadowOffsets[i].y;
                e->Center[2] = WorldPos.z + ShadowOffsets[i].z;
            }
    }
    if (!scene) return;
    if (BehaviourFlags[4] && HasRace()) {
        for (int c = 1; c <= 3; ++c) AreaLevels[c] = scene->EffectLevelAt(WorldPos, c);
        RadiationSupportDemand = AreaLevels[2] * (Universe ? Universe->EnergySystem.RadiationSuppReq : 0.0f);
    } else {
        AreaLevels[1] = scene->LightLevel;
    }
}
