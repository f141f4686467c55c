// The scanner weapon: its beam opens on the target while the weapon wants
// it, charges by a factor that shields, fighting and jamming lower, and
// each full charge takes a theory or secret point from the target ship.

#include <algorithm>
#include <cmath>

#include "basic/core/error.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "script/vars.h"
#include "tactics/craft/tcraft.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tscanner.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tcannon.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

constexpr float kOpenSeconds = 1.0f, kCloseSeconds = 0.2f;
constexpr int kScannerBeamType = 108;

const ScanningTable& ScanningRules() {
    static const ScanningTable none;
    return Universe ? Universe->Scanning : none;
}

Vector3 EntityWorldPosition(const SEntity* e) { return MakeVector(e->World.m[3][0], e->World.m[3][1], e->World.m[3][2]); }

// A shield device that is not destroyed and is switched on.
bool HasWorkingShield(const TShip* s) {
    return s->ShieldDevice && s->ShieldDevice->Condition < 2 && s->ShieldDevice->IsActive();
}

DSoundSet* Sounds() { return EfxBase ? EfxBase->SoundSet : nullptr; }

void PlayAt(int id, const Vector3& at, float level) {
    if (DSoundSet* set = Sounds()) {
        const float p[3] = {at.x, at.y, at.z};
        set->PlaySound3D(p, id, 0, level);
    }
}

void RaiseScanEvent(TWeapon* w, const char* name, const char* key, Vars* object) {
    if (!w->Battle || !w->Battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    args.SetVar(key, Vars::IdOrZero(object));
    w->Battle->RaiseRaceEvent(w->Ship, &args, name, -1);
}

bool PlayersShip(const TShip* s) { return Universe && s->GetRaceIndex() == Universe->PlayersRace; }

double SceneClock(const TWeapon* w) {
    const auto* scene = dynamic_cast<const TScene*>(w->Battle);
    return scene ? scene->Time : 0.0;
}

// A full charge of a scanner on a gate. The gate's lock record (the
// universe gate's LockableBy and UnlockableBy: race and requirement; its
// LockTick is the progress) lets the locking race lock an open gate and
// the unlocking race unlock a locked one, one step a charge; any other
// race scans the gate's secret, and a gate with nothing left to scan keeps
// the charge.
void ScanGate(TWeapon* w, TGate* gate) {
    TShip* own = w->Ship;
    UQuarnGate* ug = gate->QuarnGate;
    const int race = own->GetRaceIndex();
    const Vector3 at = gate->GetJumpCentre();
    if (ug && race >= 0 && (race == ug->LockableBy[0] || race == ug->UnlockableBy[0])) {
        if (race == ug->LockableBy[0] && !ug->Locked) {
            if (++ug->LockTick >= ug->LockableBy[1]) {
                gate->SetLocked(true);
                LogPrint("gate \"%s\" locked by the scans of \"%s\"", gate->GetName(), own->GetName());
                PlayAt(126, at, 1.0f);
                RaiseScanEvent(w, "GateLocked", "gate", gate);
            }
        } else if (race == ug->UnlockableBy[0] && ug->Locked) {
            if (++ug->LockTick >= ug->UnlockableBy[1]) {
                gate->SetLocked(false);
                LogPrint("gate \"%s\" unlocked by the scans of \"%s\"", gate->GetName(), own->GetName());
                PlayAt(127, at, 1.0f);
                RaiseScanEvent(w, "GateUnlocked", "gate", gate);
            }
        }
        w->EnergyStored = 0;
        return;
    }
    UTheory* secret = ug ? ug->secret : nullptr;
    if (!secret || secret->ScannedPoints >= secret->Point) return;
    secret->AddScanPoint();
    own->CrewPoints.Tally[2] += 1.0f;
    if (secret->ScannedPoints >= secret->Point && w->Battle && w->Battle->RaisesEvents) {
        RaiseScanEvent(w, "GateScanFinished", "target", gate);
        if (PlayersShip(own) && own->Warnings) own->Warnings->Raise(83, own);
    }
    w->EnergyStored = 0;
}

}  // namespace

// ---------------------------------------------------------------- the beam

TScanner::~TScanner() { ReleaseLoop(); }

void TScanner::ReleaseLoop() {
    if (Loop) Loop->Release();
    Loop = nullptr;
}

void TScanner::Update(float dt) {
    const bool on = Requested;
    // 1. Opening takes a second, closing a fifth of one.
    if (on) {
        if (Closedness >= 1)
            for (auto& o : Offsets) {
                o[0] = -5 + 10 * VisualRand15Fraction();
                o[1] = -5 + 10 * VisualRand15Fraction();
                o[2] = -10 - 10 * VisualRand15Fraction();
            }
        Closedness = std::max(0.0f, Closedness - dt / kOpenSeconds);
    } else {
        Closedness = std::min(1.0f, Closedness + dt / kCloseSeconds);
    }
    // 2. Drawn while not fully closed (the scene still updates the beam
    // every frame: it has to open again).
    Renderable = Closedness < 1;
    TShip* ship = Weapon ? Weapon->Ship : nullptr;
    if (!Renderable || !ship) {
        WasOn = on;
        ReleaseLoop();
        return;
    }
    // 3. Aim from the turret that faces the target, or the ship; a gate is
    // scanned at the middle of its jump field.
    TShip* target = Weapon->EffTarget ? Weapon->EffTarget->AsTShip() : nullptr;
    TGate* gate = Weapon->EffTarget ? Weapon->EffTarget->AsTGate() : nullptr;
    Vector3 source = EntityWorldPosition(ship);
    if (gate) {
        const Vector3 at = gate->GetJumpCentre();
        if (TCannon* c = Weapon->ChooseCannon(at); c && c->MuzzleValid) source = c->Muzzle;
        const float size = gate->HasSlit() ? 100.0f : 0.003f * std::max(gate->WormRadius, 1.0f);
        TargetFrame = MultiplyMatrix(ScalingMatrix(size, size, size), TranslationMatrixFromVector(at));
        SphereScale = 1.0f;
        SurfaceNormals = 0;
    } else if (target) {
        const Vector3 at = EntityWorldPosition(target);
        if (TCannon* c = Weapon->ChooseCannon(at); c && c->MuzzleValid) source = c->Muzzle;
        TargetFrame = target->World;
        if (target->ShieldIsUp() && target->Shield) {
            SphereScale = target->Radius > 0 ? target->Radius : 1.0f;
            SurfaceNormals = 1;
            // The sweep shimmers on an ordinary shield.
            if (!target->Shield->Bubble) target->Shield->Shimmer();
        } else {
            SphereScale = 0.9f;
            SurfaceNormals = 0;
        }
    }
    Local = TranslationMatrixFromVector(source);
    Dirty = 1;
    // 4. The look.
    float scaleOffsets = 1;
    if (on) {
        const float c = std::sqrt(std::min(Closedness / 0.3f, 1.0f));
        BeamOpacity = 1 - 0.7f * c;
        BeamWidth = 10 * c + 1.5f;
        scaleOffsets = std::max(0.0f, (Closedness - 0.3f) / 0.7f);
    } else {
        BeamOpacity = 1 - 0.7f * Closedness;
        BeamWidth = 10 * Closedness + 1.5f;
    }
    Intensity = BeamOpacity;
    HalfWidth = BeamWidth;
    for (int s = 0; s < kStrands; ++s)
        Strands[s].Base = MakeVector(Offsets[s][0] * scaleOffsets, Offsets[s][1] * scaleOffsets,
                                     Offsets[s][2] * scaleOffsets);
    if (on != WasOn) PlayAt(on ? 120 : 121, source, 0.8f);
    WasOn = on;
    // 5.
    SScanner::Update(dt);
    if (Closedness <= 0) {
        if (!Loop) {
            DSoundSet* set = Sounds();
            Loop = set ? DSoundSrc::Create(set, 122) : nullptr;
            if (!Loop && !LoopMissingLogged) {
                // Silent mode or an exhausted pool: the beam runs without it.
                LogPrint("scanner beam: loop sound 122 unavailable, running silent");
                LoopMissingLogged = true;
            }
        }
        if (Loop) {
            Loop->Position[0] = source.x, Loop->Position[1] = source.y, Loop->Position[2] = source.z;
            Loop->Level = 0.9f;
        }
    } else {
        ReleaseLoop();
    }
}

// ---------------------------------------------------------------- the weapon's calls

TScanner* ScannerOf(const TWeapon* w) { return w ? static_cast<TScanner*>(w->Scanner) : nullptr; }

bool ScannerCreate(TWeapon* w) {
    if (!w || !w->Battle) return false;
    auto* s = new TScanner(w);
    if (!s->Init(w->Battle, kScannerBeamType)) {
        delete s;
        return false;
    }
    s->Closedness = 1;
    // The scene updates only visible entities: the beam stays visible to it
    // and is drawn only while open (Renderable).
    s->Visible = 1;
    s->Renderable = 0;
    w->Scanner = s;
    return true;
}

void ScannerRelease(TWeapon* w) {
    TScanner* s = ScannerOf(w);
    if (!s) return;
    s->ReleaseLoop();
    w->Scanner = nullptr;
    s->Weapon = nullptr;
    s->Release();
}

void ScannerTick(TWeapon* w) {
    TScanner* s = ScannerOf(w);
    TShip* ship = w->Ship;
    if (!s || !ship) return;
    bool on = !HasWorkingShield(ship) && ship->Cloaking == 0 && w->IsActive() && w->EffTarget;
    if (on) {
        if (TShip* target = w->EffTarget->AsTShip()) {
            on = ship->GetRangeClassTo(target) <= 2;
        } else if (TGate* gate = w->EffTarget->AsTGate()) {
            const float d = VectorLength(VectorSub(gate->GetJumpCentre(), EntityWorldPosition(ship)));
            on = Universe && Universe->DistanceBand(d) <= 2;
        } else {
            on = false;
        }
    }
    // Energy gathers only while the beam is fully open (a beam that is
    // opening or closing takes none either).
    if (s->Closedness > 0) w->EnergyStored = 0;
    if (on != s->Requested && w->Battle && w->Battle->RaisesEvents && !NetIsClient()) {
        VarTree args;
        args.SetVar("scanner", Vars::IdOrZero(w));
        w->Battle->RaiseRaceEvent(nullptr, &args, on ? "ScannerOn" : "ScannerOff", -1);
    }
    s->Requested = on;
}

void ScannerSwitchedOff(TWeapon* w) {
    if (TScanner* s = ScannerOf(w)) s->Requested = false;
}

void ScannerRetarget(TWeapon* w) {
    if (TScanner* s = ScannerOf(w)) s->Closedness = 1;
}

float ScannerAddEnergy(TWeapon* w, float amount) {
    TScanner* s = ScannerOf(w);
    if (!s || s->Closedness > 0 || !w->EffTarget || !w->Ship) return 0;
    const ScanningTable& sc = ScanningRules();
    TShip* own = w->Ship;
    TShip* target = w->EffTarget->AsTShip();
    float factor = 1;
    if (target && HasWorkingShield(target)) {
        // The shield type has no dodge value of its own: s stays 1 with or
        // without its fourth component.
        const float shielded = 1.0f;
        factor = 1 / std::max(shielded, sc.TechScanShielded);
    }
    auto divide = [&](float v) {
        if (v > 0) factor /= v;
    };
    if (own->LastShot > 0 && SceneClock(w) - own->LastShot < 3.0) divide(sc.TechScanAttacking);
    if (own->TargetedBy) divide(sc.TechScanAttacked);
    if (target && target->TargetedBy) divide(sc.TechScanTargetAttacked);
    if (own->HasECM || (target && target->HasECM)) divide(sc.TechScanECM);
    factor *= own->CrewScanFactor;
    w->ScanFactor = factor;
    const UDeviceType* t = w->DevType();
    const float cap = t ? std::max(0.0f, t->EnergyIn) : 0.0f;
    float taken = amount * factor;
    w->EnergyStored += taken;
    if (w->EnergyStored > cap) {
        taken -= w->EnergyStored - cap;
        w->EnergyStored = cap;
    }
    return std::max(0.0f, taken);
}

// ---------------------------------------------------------------- results

int AvailTheoryPointsOf(const UEntity* e) {
    if (!e || !e->techCategory || !e->techCategory->Theory) return 0;
    const UTheory* th = e->techCategory->Theory;
    return std::max(0, std::min({e->techPoints, e->techCategory->MaxPoints, th->Point - th->ScannedPoints}));
}

void ScannerScanTarget(TWeapon* w) {
    TShip* own = w->Ship;
    if (!own || !w->EffTarget || NetInSession() || (w->Battle && w->Battle->Multiplayer)) return;
    TShip* target = w->EffTarget->AsTShip();
    if (!target) {
        if (TGate* gate = w->EffTarget->AsTGate()) ScanGate(w, gate);
        return;
    }
    const bool events = w->Battle && w->Battle->RaisesEvents;
    const bool player = PlayersShip(own);
    if (UShip* us = target->uShip) {
        // 1. A theory point while the target still has one for the race.
        const int avail = target->GetAvailTheoryPoints();
        if (us->techPointsScanned < avail) {
            ++us->techPointsScanned;
            us->techCategory->Theory->AddScanPoint();
            own->CrewPoints.Tally[2] += 1.0f;
            if (us->techPointsScanned >= avail && events) {
                RaiseScanEvent(w, "TheoryScanFinished", "target", target);
                if (player && own->Warnings) own->Warnings->Raise(83, own);
            }
        }
        // 2. The secret (with its events and warnings).
        if (GainSecretPoint(target, w)) own->CrewPoints.Tally[2] += 1.0f;
        // 3.
        if (us->Class && us->Class->Absorb > 0) target->ChargeReserve(us->Class->Absorb);
    }
    w->EnergyStored = 0;
}
