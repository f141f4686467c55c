// How a battle ship's shield stands in each period step: fortress cover,
// its own shield's components and defences, the ripple on a covering
// fortress; and what the ship shows around itself: the ambient effect, the
// alert and door animations, the script areas, the formation channel and
// the star sparks of its boosters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/maths/angles.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {


// The bubble kinds of a shield: decorative (made from a negative radius:
// no hits, no cover), conforming (radius 0) and fortress (any other).
bool IsDecorative(const SShield* b) { return b->Fortress != 0; }
// A set Fortress field marks the decorative kind, despite its name, so both tests rule that out
// before they look at Radius; each bubble then falls into exactly one of the three kinds.
bool IsFortress(const SShield* b) { return !IsDecorative(b) && b->Radius != 0; }
bool IsConforming(const SShield* b) { return !IsDecorative(b) && b->Radius == 0; }

// Prefers the campaign ship's position; a ship without one is placed by the translation row of its
// World matrix.
Vector3 ShipPosition(const TShip* s) {
    if (s->uShip) return s->uShip->Position;
    return MakeVector(s->World.m[3][0], s->World.m[3][1], s->World.m[3][2]);
}

// Both shield events carry the device's id as "shield". Clients raise nothing, nor does a battle
// with RaisesEvents off.
void RaiseShieldEvent(TShip* ship, const char* name) {
    if (!ship->Battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    args.SetVar("shield", Vars::IdOrZero(ship->ShieldDevice));
    ship->Battle->RaiseRaceEvent(ship, &args, name, -1);
}

// A one-shot effect of the type's effect reference at the ship.
void ShowShieldEffect(TShip* ship, const EffectRef& ref) {
    if (ref.effect <= 0) return;
    ship->UpdateTree(0);
    const Vector3 at = MakeVector(ship->World.m[3][0], ship->World.m[3][1], ship->World.m[3][2]);
    SEfx::Create(ship->Battle, ref.effect, ref.param, &at);
}

// Takes the pointer by reference so that the holder's copy is nulled along with the release. This
// gives back the reference added with AddRef when the ambient effect was made; a null pointer is
// left alone.
void ReleaseHeld(SEfx*& e) {
    if (!e) return;
    e->Stop();
    e->Release();
    e = nullptr;
}

}  // namespace

bool TShip::ShieldIsUp() const { return Shield && !IsDecorative(Shield) && Shield->Shown; }

float TShip::FortressDistance(const TShip* other) const {
    const auto* scene = dynamic_cast<const TScene*>(Battle);
    // Slot 0 counts as having no slot, and both slots must lie below kUnitSlots because they index
    // the distance table directly.
    const bool slots = UnitSlot > 0 && UnitSlot < kUnitSlots && other->UnitSlot > 0 && other->UnitSlot < kUnitSlots;
    // The table only holds ships with unit slots; anyone else is measured.
    if (scene && slots) return scene->Distance[UnitSlot][other->UnitSlot];
    return VectorLength(VectorSub(ShipPosition(this), ShipPosition(other)));
}

// Rebuilds the shield's standing from scratch on each call. Cover by others is settled first,
// because it forces the own shield down; the components then decide whether the bubble shows, and
// only a change against the previous call gives effects, warnings and events. Other ships are
// judged by the Shown flag they hold at that moment, so the result can depend on the order in
// which ships are updated.
void TShip::UpdateShieldState() {
    if (!BehaviourFlags[4] || !Battle) return;
    // 1. Fortress cover.
    FortShip = nullptr;
    for (TShip* s = Battle->Ships.First; s; s = s->Next) {
        if (s == this || !s->Shield) continue;
        const SShield* b = s->Shield;
        if (IsDecorative(b) || !b->Shown || b->Radius == 0) continue;
        // The first match in list order wins, not the nearest. With a bubble radius of 1000 and a
        // ship radius of 100, cover reaches to a distance of 1150.
        if (FortressDistance(s) <= b->Radius + 1.5f * Radius) {
            FortShip = s;
            break;
        }
    }
    // 2.
    if (!ShieldDevice) return;
    SShield* own = Shield;
    if (!own) return;  // the device effects make the bubble with the device
    // 3.
    const bool wasUp = own->Shown != 0;
    // The previous state must be read before Shown is cleared below. Defences start at zero so
    // that a shield that stays down, or a component that is off, leaves none behind.
    std::fill(std::begin(ShieldDefense), std::end(ShieldDefense), 0.0f);
    own->Shown = 0;
    const UDevice* ud = ShieldDevice->UDev;
    const UDeviceType* type = ShieldDevice->DevType();
    const bool active = ud && ud->Active;
    // 4.
    const bool moving = !IsNearZeroVector(Velocity);
    // FortShip can only be another ship here, since the search skips this one; step 8 sets it to
    // this ship only afterwards. Movement brings down a fortress bubble but not a conforming one.
    const bool down = FortShip || !active || ShieldCollapsed || LongRangeProgress > 0 || (IsFortress(own) && moving);
    int n = 0;
    if (!down && ud && type) {
        // 5. Components 1..3 defend against their substance; 4 and 5 only
        // raise the bubble.
        for (int c = 1; c <= 5; ++c) {
            const bool on = ud->ActShieldComps[c] != 0;
            if (c <= 3) {
                if (on) ShieldDefense[c] = type->v.shield.Defense;
                // Layers count from 0, so component 1 drives layer 0. The weights are touched only
                // in this branch; a shield that is down keeps its last ones.
                if (own->Layers && c - 1 < own->LayerCount) own->Layers[c - 1].Weight = on ? 0.5f : 0.0f;
            }
            if (on) {
                own->Shown = 1;
                ++n;
            }
        }
    }
    // 6.
    const bool up = own->Shown != 0;
    if (up != wasUp && type) {
        if (up) {
            ShowShieldEffect(this, type->OnEfx);
            RaiseShieldEvent(this, "ShieldUp");
        } else {
            ShowShieldEffect(this, type->OffEfx);
            // The warning needs a device that is still active, so switching the device off raises
            // none, while a collapse or another ship's cover does.
            if (Warnings && active) {
                if (IsPlayerRaceShip())
                    Warnings->Raise(18);
                else if (IsIdentifiedEnemy())
                    Warnings->Raise(72);
            }
            RaiseShieldEvent(this, "ShieldDown");
        }
    }
    // 7.
    if (!up) return;
    // 8.
    if (IsFortress(own) && own->Radius > 0) FortShip = this;
    // 9.
    ActiveShieldFactor = Universe ? Universe->EnergySystem.ShieldFactor[std::min(n, 3)] : 1.0f;
    // The count n includes components 4 and 5 and is capped at 3 as the table index. With
    // components 1, 2 and 5 on, ShieldFactor[3] applies: a Defense of 40 and a factor of 0.5 give
    // 20 against substances 1 and 2, and 0 against 3.
    for (int c = 1; c <= 3; ++c) ShieldDefense[c] *= ActiveShieldFactor;
    // 10. Foreign craft on their way in are sent out again.
    if (NetIsClient() || !IsConforming(own)) return;
    for (int g = 0; g < NumGuides; ++g) {
        ShipGuide& guide = Guides[g];
        TShip* c = guide.Ship;
        // Type 2 is what Prepare gives the hull breach guides; ships at those are left where they
        // are.
        if (guide.Type == 2 || !c) continue;
        if (c->GetRaceIndex() == GetRaceIndex() || IsAlliedWith(c)) continue;
        if (c->State.Docking == 1 || c->State.Docking == 2) c->FinishLaunch();
    }
}

// Pushes the covering bubble where this ship is near its surface, harder the closer it is. Only a
// fortress of the same race or an ally reacts.
void TShip::RippleFortressShield() {
    if (!FortShip || (uShip && uShip->StationBlock)) return;
    if (FortShip->GetRaceIndex() != GetRaceIndex() && !IsAlliedWith(FortShip)) return;
    UpdateTree(0);
    FortShip->UpdateTree(0);
    const SShield* b = FortShip->Shield;
    if (!b) return;
    const Vector3 here = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
    const Vector3 there = MakeVector(FortShip->World.m[3][0], FortShip->World.m[3][1], FortShip->World.m[3][2]);
    const float d = VectorLength(VectorSub(here, there));
    const float off = std::fabs(d - b->Radius);
    const float c = 2 * Radius;
    // For a ship radius of 100 and a bubble radius of 1000, a distance of 950 gives off = 50 and c
    // = 200, so the push is 0.75. It falls to 0 at distances of 800 and 1200.
    if (off <= c && b->Bubble) b->Bubble->Push((c - off) * 0.005f, here);
}

void TShip::UpdateAlertAnimations() {
    SMesh* mesh = this;
    // 1.
    const bool active = Animating && BehaviourFlags[5] && State.Docking != 4;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    if (active) {
        mesh->PlayAnim("def", false, true, 10);
        // 2. The ambient effect: the class's, or effect 9 while cloaking.
        const int wanted = Cloaking > 0 ? 9 : (cls ? cls->Efx.effect : 0);
        // An effect of the wrong kind is dropped at once, without fading, so that the next test
        // can create the wanted one in the same call.
        if (AmbientEfx && AmbientEfx->Desc.Id != wanted) ReleaseHeld(AmbientEfx);
        if (!AmbientEfx && wanted > 0 && Battle) {
            const float size = cls ? cls->Efx.param : 1.0f;
            // The scale is relative to a radius of 400: a radius of 200 and a class parameter of
            // 1.5 give 0.75.
            AmbientEfx = SEfx::Create(Battle, wanted, Radius / 400.0f * size);
            if (AmbientEfx) {
                AmbientEfx->AddRef();  // held until released here
                AmbientEfx->Strength = Cloaking > 0 ? 1.0f : 0.0f;
                AmbientEfx->SetPosition(MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]));
            }
        }
        // The fade goes by calls, not by time: about 20 calls from 0 to full here, and about 50
        // back to nothing at 0.02 a call when inactive.
        if (AmbientEfx) AmbientEfx->Strength = std::min(1.0f, AmbientEfx->Strength + 0.05f);
    } else {
        // 3.
        mesh->SetAnimRate("def", 10);
        if (AmbientEfx) {
            AmbientEfx->Strength -= 0.02f;
            if (AmbientEfx->Strength <= 0) ReleaseHeld(AmbientEfx);
        }
    }
    // 4.
    if (AmbientEfx) {
        AmbientEfx->Magnitude = FullOpac;
        AmbientEfx->SetPosition(MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]));
    }
    // 5.
    if (active) {
        mesh->PlayAnim("attacked", TargetedBy == nullptr, false, 0);
        if (TargetedBy)
            mesh->PlayAnim("attackedloop", false, true, 2);
        else
            mesh->SetAnimRate("attackedloop", 2);
    } else {
        mesh->SetAnimRate("attacked", 2);
        mesh->SetAnimRate("attackedloop", 2);
    }
    // 6. Doors.
    for (int g = 0; g < NumGuides; ++g) {
        ShipGuide& guide = Guides[g];
        if (guide.Door[0]) {
            if (!active) {
                mesh->SetAnimRate(guide.Door, 2);
                continue;
            }
            bool occupied = guide.Ship != nullptr;
            // A door may serve several guides: those linked to this one count as occupants too and
            // take over its Open flag below. Only later entries are searched, so a linked guide
            // has to come after the guide that owns the door.
            for (int k = g + 1; k < NumGuides && !occupied; ++k)
                if (Guides[k].DoorLink == &guide && Guides[k].Ship) occupied = true;
            mesh->PlayAnim(guide.Door, !occupied, false, 2);
            // An occupied door counts as open only once its animation has finished, so Open lags
            // behind the arrival of a ship.
            guide.Open = occupied && mesh->IsAnimFinished(guide.Door);
            for (int k = g + 1; k < NumGuides; ++k)
                if (Guides[k].DoorLink == &guide) Guides[k].Open = guide.Open;
        } else if (!guide.DoorLink) {
            guide.Open = true;
        }
    }
    // 7. Position lamps blink only while active and not cloaked.
    LampsEnabled = active && CloakOpac == 1.0f;
}

void TShip::UpdateAreas() {
    if (!uShip || uShip->Behaviour != 0 || LongRangeProgress > 0) return;
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene || !scene->Areas) return;
    const Vector3 p = uShip->Position;
    for (int i = 0; i < TScene::kAreas; ++i) {
        TArea& a = scene->Areas[i];
        if (!a.Used) {
            // Clearing the flag raises no "AreaLeft"; if the slot is used again with the ship
            // inside, that counts as a new entry.
            Areas[i] = 0;
            continue;
        }
        const ScriptVector c = a.GetPosition();
        const float d = VectorLength(VectorSub(p, MakeVector(c.x, c.y, c.z)));
        const bool inside = d <= a.Radius;
        if (Battle->RaisesEvents && !NetIsClient() && inside != (Areas[i] != 0)) {
            VarTree args;
            args.SetVar("area", float(i));
            Battle->RaiseRaceEvent(this, &args, inside ? "AreaEntered" : "AreaLeft", std::max(0, GetRaceIndex()));
        }
        // Stored even where no event may be raised, so the flag keeps following the ship. The
        // early returns above leave it alone, and a crossing made meanwhile shows at the next
        // check.
        Areas[i] = inside;
    }
}

void TShip::UpdateChannelEffects(float dt) {
    if (!BehaviourFlags[4]) return;
    if (Stargate) CarryGate();
    StepFormationJump(this, dt);
}

void TShip::CarryGate() {
    auto* gate = static_cast<TGate*>(Stargate);
    gate->Carrier = this;
    // The gate stands upright at the ship's exit point and turns with it.
    Matrix4 orientation = World;
    // The translation is removed so that LocalMatrix holds only rotation and scale; the place
    // comes from StargateExit instead.
    orientation.m[3][0] = orientation.m[3][1] = orientation.m[3][2] = 0;
    gate->LocalMatrix = MultiplyMatrix(MultiplyMatrix(RotationXMatrix(-kHalfPi), ScalingMatrix(2000, 1000, 2000)),
                                       orientation);
    gate->Position = TransformCoord(StargateExit, World);
    gate->Local = TranslationMatrixFromVector(gate->Position);
    gate->Dirty = 1;
    if (!gate->HasSlit()) return;
    // The rift opens at the ship's gate point; its sides reach 2000 units
    // down and up, 1000 units back.
    gate->SlitHasEntry = 1;
    gate->EntryPoints[0] = TransformCoord(StargatePoint, World);
    // The quarter turn takes (0, 0.5, -2) to (0, -2, -0.5), and the scaling makes that (0, -2000,
    // -1000) in the ship's axes. The scaling therefore has to follow the turn in LocalMatrix.
    gate->EntryPoints[1] = VectorAdd(gate->Position, TransformNormal(MakeVector(0, 0.5f, -2), gate->LocalMatrix));
    gate->EntryPoints[2] = VectorAdd(gate->Position, TransformNormal(MakeVector(0, 0.5f, 2), gate->LocalMatrix));
}

void TShip::UpdateStarSparks(float dt) {
    if (!BehaviourFlags[4]) return;
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return;
    Vector3 colour;
    float intensity = 0;
    if (!LocationStar(&colour, &intensity) || intensity <= 0) return;
    const Vector3 here = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
    if (VectorLength(VectorSub(here, scene->Camera.Eye)) > 6 * Radius || CurBoosterSoundLevel <= 0) return;
    // The timer runs only while the star shines here, the camera is within six radii and the
    // boosters are heard; otherwise it stands still.
    SparkTime -= dt;
    if (SparkTime > 0) return;
    const Vector3 at = GetCentreWorld();
    const float u = VisualRand15Fraction();
    // At full booster level and a radius of 100 the size runs from 1 to 1.5 with u; a booster
    // level near 0 halves it.
    SEfx* e = SEfx::Create(Battle, 21, (0.01f + 0.005f * u) * (0.5f * CurBoosterSoundLevel + 0.5f) * Radius, &at);
    if (e) {
        const float k = intensity * 0.4f * CurBoosterSoundLevel;
        e->Colour[0] = colour.x * k, e->Colour[1] = colour.y * k, e->Colour[2] = colour.z * k, e->Colour[3] = 1;
    }
    // The next spark waits 0.2 to 0.4 in units of dt, and the wait is set even if no effect could
    // be created.
    SparkTime = 0.2f + 0.2f * VisualRand15Fraction();
}
