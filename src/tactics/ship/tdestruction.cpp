// A battle ship's destruction: the explosion phase with its rain of impact
// effects, the collapse into a wreck or the final blast, burn trails of big
// impacts and the alarm of a badly damaged ship.
#include <algorithm>
#include <cmath>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "tactics/scene/tscene.h"
#include "tactics/gates/tgate.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

float RandIn(float a, float b) { return a + (b - a) * Rand15Fraction(); }

// The blast of the exploding ship; a shot that cannot start goes back.
void FireBlast(TShip* ship) {
    TShot* shot = NewShot(ship->Battle);
    if (shot && !shot->InitExplosion(ship)) shot->Release();
}

// A point of the hull surface: a random direction on the box's ellipsoid.
Vector3 RandomHullPoint(TShip* ship) {
    Vector3 d;
    float l = 0;
    do {
        // One draw at a time, z first (the order the recorded battles were
        // made with): the order of a call's arguments is the compiler's.
        d.z = RandIn(-1, 1);
        d.y = RandIn(-1, 1);
        d.x = RandIn(-1, 1);
        l = VectorLength(d);
    } while (l < 1e-3f || l > 1.0f);
    return TransformCoord(VectorScale(d, 1.0f / l), ship->GetBoxToWorld());
}

// The ship of the class that stays after a collapse: under the same parent,
// of the dying ship's race.
TShip* CreateCollapsed(TShip* ship, int classId) {
    UEntity* parent = ship->uShip ? ship->uShip->parent : nullptr;
    if (auto* scene = dynamic_cast<TScene*>(ship->Battle))
        return scene->Ship_CreateOfClass(classId, ship->GetRaceIndex(), parent);
    auto* u = new UShip;
    if (!u->Init() || !u->SetClass(classId)) {
        delete u;
        return nullptr;
    }
    u->AddClassDefDevices();
    u->SetParent(parent ? parent : Universe, 0);
    if (ship->HasRace()) u->SetRace(ship->GetRaceIndex());
    auto* t = new TShip();
    if (!t->Init(ship->Battle, u, true)) {
        delete t;
        return nullptr;
    }
    return t;
}

// Craft a launcher still has: those in its hangar and those out.
int UnitsLeft(const TWeapon* w) { return w ? w->GetCount() : 0; }

bool InSet(const TWeapon* w, int set) { return w && w->DevType() && w->DevType()->Sets[set]; }

// One of the three warnings by the launcher's device set: 22, 20, other.
int BySet(const TWeapon* w, int in22, int in20, int other) { return InSet(w, 22) ? in22 : InSet(w, 20) ? in20 : other; }

// Warnings about a lost craft, raised on its launcher's ship (boarding
// craft and fighters) or on the boat's destination (boats). The lost
// craft's shot counts no unit any more (Explode cleared it). `breached`:
// the craft was docked at a guide it breached when it was lost (the drift
// the explosion starts takes it off the guide before the warnings).
void WarnLostCraft(TShip* ship, bool breached) {
    auto* shot = static_cast<TShot*>(ship->LaunchRecord);
    if (!shot) return;
    const bool player = ship->IsPlayerRaceShip();
    const int kind = ship->CraftKind;
    TWeapon* launcher = shot->Weapon;
    TShip* mother = shot->Ship;
    int id = 0;
    TWarnings* to = nullptr;
    if (kind == 4) {
        to = mother ? mother->Warnings : nullptr;
        if (UnitsLeft(launcher) > 0) return;
        if (player) {
            id = breached ? 38 : 36;
        } else if (ship->IsHostileToPlayer()) {
            id = 81;
        }
    } else if (kind == 5) {
        to = mother ? mother->Warnings : nullptr;
        const bool empty = UnitsLeft(launcher) == 0;
        if (player) {
            if (!empty) {
                id = BySet(launcher, 28, 30, 26);
            } else {
                bool other = false;
                for (TDevice* d = mother ? mother->FirstDevice() : nullptr; d && !other; d = d->Next) {
                    TWeapon* w = d != launcher ? d->AsTWeapon() : nullptr;
                    other = w && w->IsCraftLauncher() && w->EndPhase().Kind == END_FIGHTER && UnitsLeft(w) > 0;
                }
                id = other ? BySet(launcher, 29, 31, 27) : 32;
            }
        } else if (empty && ship->IsHostileToPlayer()) {
            id = 79;
        }
    } else if (kind == 6) {
        to = shot->Target ? shot->Target->Warnings : nullptr;
        if (!player) return;
        bool other = false;
        for (TShip* s = ship->Battle->Ships.First; s && !other; s = s->Next)
            other = s != ship && s->CraftKind == 6 && s->Active && s->State.Condition < 2 && s->IsPlayerRaceShip();
        id = other ? 3 : 4;
    }
    if (to && id) to->Raise(id, launcher);
}

}  // namespace

void TShip::Explode(float duration) {
    if (!Battle) return;
    // 1.
    if (Battle->RaisesEvents && !NetIsClient()) {
        VarTree args;
        Battle->RaiseRaceEvent(this, &args, "Exploding", -1);
    }
    // 2., 3.
    if (uShip) uShip->Destroyed = true;
    if (AlarmEfx) {
        AlarmEfx->Stop();
        AlarmEfx->Release();
        AlarmEfx = nullptr;
    }
    // 4. (A boarding craft's breached guide is noted first for step 9.)
    const ShipGuide* guide = DockGuidePtr();
    const bool breached = State.Docking == 4 && guide && guide->Breached;
    const bool present = BehaviourFlags[4] != 0;
    if (present) SetDrifting(true);
    // 5. A station's main ship takes its block ships along.
    if (uShip && uShip->StationMain)
        for (TShip* s = Battle->Ships.First; s; s = s->Next)
            if (s->OwnerStation == this && s->State.Condition != 2) s->Explode(-1);
    // 6.
    if (duration < 0) {
        const UShipClass* c = uShip ? uShip->Class : nullptr;
        duration = present && c ? c->FinalTime * RandIn(0.7f, 1.3f) : 0.0f;
    }
    // 7.
    AIRemove();
    ClearReferences(-1);
    if (LaunchRecord) static_cast<TShot*>(LaunchRecord)->Count = 0;
    // 8.
    BehaviourFlags[0] = BehaviourFlags[1] = BehaviourFlags[2] = 0;
    State.Condition = 2;
    DelUShip = 1;
    FinalDur = duration;
    FinalTime = 0;
    ExplTime = 0;
    if (Ufo) Ufo->ScatterUnits(duration, false, nullptr);
    // 9.
    if (uShip && uShip->Class && uShip->Class->CollapseTo)
        FireBlast(this);
    else
        WarnLostCraft(this, breached);
    // 10.
    if (NetHostSession()) {
        if (GetTNetLink()) GetTNetLink()->ReturnShipValue(this, false);
        TRecord r(1190);
        r.U16(UnitNumber(this)).F32(duration);
        r.Record();
    }
}

bool TShip::UpdateFinal(float dt) {
    FinalTime += dt;
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    // 1. The rain of impacts grows over the phase.
    if (FinalTime < FinalDur) {
        if (cls && cls->ImpactEfx.effect > 0) {
            ExplTime -= dt;
            if (ExplTime <= 0) {
                ExplTime = RandIn(0.2f, 0.4f);
                const float size =
                    RandIn(2.5f, 4.0f) * (FinalTime / FinalDur) * Radius / 600.0f * cls->ImpactEfx.param;
                const Vector3 at = RandomHullPoint(this);
                if (SEfx* e = SEfx::Create(Battle, cls->ImpactEfx.effect, size, &at)) e->Velocity = Velocity;
            }
        }
        return false;
    }
    if (cls && cls->CollapseTo && NetIsClient()) {
        // A client's collapsed ship comes from the host's records, as every
        // ship of its battle does.
        DelEvent = -1;
    } else if (cls && cls->CollapseTo) {
        // 2. The collapse leaves a ship of the class.
        TShip* n = CreateCollapsed(this, cls->CollapseTo);
        if (!n) return true;
        n->CopyStateFrom(this, MakeVector(0, 0, 0));
        if (n->Ufo) {
            n->SetTotalReserve(1.0f);
            n->Ufo->ScatterUnits(1.0f, false, nullptr);
        } else {
            n->SetBehaviour(2);
            if (n->uShip) n->uShip->ConstRot = MakeVector(0, 0, 0);
        }
        DelEvent = -1;
        if (Battle->RaisesEvents && !NetIsClient()) {
            VarTree args;
            args.SetVar("result", Vars::IdOrZero(n));
            Battle->RaiseRaceEvent(this, &args, "Collapsed", -1);
        }
    } else {
        // 3. The ship leaves the battle as exploded.
        FireBlast(this);
        if (DelEvent == 0) DelEvent = 5;
    }
    // 4.
    DelUShip = 1;
    ReleaseStepEffects();
    if (auto* scene = dynamic_cast<TScene*>(Battle))
        scene->DeleteShip(this);
    else
        delete this;
    return true;
}

void TShip::StartCombustion(float intensity, const Vector3& point) {
    if (!BehaviourFlags[4] || !Battle) return;
    const Vector3 local = TransformCoord(point, GetWorldInverse());
    AddDamageAt(2 * intensity, local);
    const UShipClass* cls = uShip ? uShip->Class : nullptr;
    const uint32_t flags = DS ? DS->Settings.Flags : 0xFFFFFFFFu;
    if (!(flags & 0x400) || (cls && cls->Organic)) return;
    auto* c = new SCombust();
    QASSERT_AT(c->Init(Battle), "(C = new SCombust)->Init(tScene)", __FILE__, __LINE__);
    c->Brightness = 0.9f;
    c->Size = std::min(Radius / 350.0f, 1.0f) * intensity * 1100.0f;
    Combustions.push_back({c, local});
    UpdateCombustion(0.001f);
}

void TShip::UpdateCombustion(float dt) {
    if (Ufo || !BehaviourFlags[4] || !HasRace() || dt == 0) return;
    const float e = 1.0f + 0.005f * std::exp(dt);
    Matrix4 turn = World;
    turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
    for (size_t i = 0; i < Combustions.size();) {
        TCombustion& t = Combustions[i];
        t.Trail->Size /= e;
        if (t.Trail->Size < 100) {
            t.Trail->Release();
            Combustions.erase(Combustions.begin() + long(i));
            continue;
        }
        t.Trail->Opacity = ApparentSize >= 0.3f ? 0.3f : 0.1f;
        t.Trail->SetPosition(TransformCoord(t.Local, World));
        // Away from the ship's forward axis.
        t.Trail->Direction = NormalizedVector(TransformNormal(MakeVector(t.Local.x, t.Local.y, 0), turn));
        t.Trail->Velocity = Velocity;
        ++i;
    }
}

void TShip::ReleaseStepEffects() {
    for (SEfx** e : {&AlarmEfx, &AmbientEfx, &ChannelEffects[0], &ChannelEffects[1]})
        if (*e) {
            (*e)->Stop();
            (*e)->Release();
            *e = nullptr;
        }
    for (TCombustion& t : Combustions) t.Trail->Release();
    Combustions.clear();
    // A carried gate stays where the ship left it.
    if (Stargate && static_cast<TGate*>(Stargate)->Carrier == this) static_cast<TGate*>(Stargate)->Carrier = nullptr;
    ReleaseLongRangeEffect();
}

void TShip::SetAlarm(float time) {
    // Only in the battle view (a program without a world view has no other).
    if (TScene::BattleScreenShown && !TScene::BattleScreenShown()) return;
    if (!Battle) return;
    AlarmTime = time;
    if (AlarmEfx) return;  // a running alarm only takes the new time
    const bool defined = Battle->EfxBase && Battle->EfxBase->Effects[8].Id != 0;
    AlarmEfx = defined ? SEfx::Create(Battle, 8, 1.0f) : nullptr;
    if (!AlarmEfx) {
        // No sound device or no such effect: the battle goes on silent.
        static bool logged = false;
        if (!logged) LogPrint("The alarm effect 8 cannot be made: ships sound no alarm");
        logged = true;
        return;
    }
    AlarmEfx->AddRef();
    AlarmEfx->SetPosition(MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]));
}

void TShip::UpdateAlarm(float dt) {
    if (AlarmTime <= 0 && !AlarmEfx) return;
    AlarmTime -= dt;
    if (AlarmTime > 0) {
        if (AlarmEfx) AlarmEfx->SetPosition(MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]));
        return;
    }
    AlarmTime = 0;
    if (AlarmEfx) {
        AlarmEfx->Stop();
        AlarmEfx->Release();
        AlarmEfx = nullptr;
    }
}
