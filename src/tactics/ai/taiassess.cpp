// Unit AI assessment: the inventory of a ship's known working devices,
// countermeasures, per-weapon gains, the energy budget and the best weapon
// mix, missile and bomber launchers with their targets, flak estimates and
// the danger a hostile unit poses.
//
// Estimates that would divide by zero (a craft without speed or hull, a
// weapon without EnergyIn or Charge, a launcher whose FullCount is 0, a
// ship without hull left) give no estimate: the weapon gains nothing, the
// launch record stays empty and not allowed, the danger ratio is 0. No
// NaN or infinity reaches the tables.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

// Negative because 0 is a real answer meaning a path without flak. Callers test the estimate with
// < 0 and then drop the weapon or launch target.
constexpr int kNoEstimate = -1;  // FlakAlongPath without a speed

const UShipClass* ClassOf(const TShip* s) { return s && s->uShip ? s->uShip->Class : nullptr; }

// Gives 0 without a Universe, so code that divides by it tests for > 0 first.
float Period() { return Universe ? Universe->EnergySystem.Period : 0.0f; }

// A category, target type or band outside the table gives chance 0, which callers turn into no
// damage rather than an error.
float BaseHitChance(int category, int targetType, int band) {
    if (!Universe || category < 0 || category >= kHitChanceCategories || targetType < 0 || targetType >= 30 ||
        band < 0 || band > 5)
        return 0;
    return Universe->BaseHitChance[category][targetType][band];
}

// Id 0 counts as an empty device slot, so valid ids run from 1 to kDeviceTypeCount - 1. Callers
// that walk DefDevices rely on the null to skip unused slots.
const UDeviceType* TypeById(int id) {
    return Universe && id > 0 && id < kDeviceTypeCount ? &Universe->DeviceTypes[id] : nullptr;
}

// The category test comes first because v.weapon is read only for Category 1 types. In this code
// purposes 1, 2 and 3 select shield, hull and device damage (see WeaponDamage), and purpose 5
// marks flak weapons, which the gain table leaves out and FlakPower sums.
bool HasPurpose(const UDeviceType* t, int purpose) {
    return t && t->Category == 1 && purpose >= 1 && purpose <= 6 && t->v.weapon.Purpose[purpose];
}

int EndMode(const UDeviceType* t) { return t && t->Category == 1 ? PhaseOf(t->v.weapon.End).Kind : 0; }
int TravelMode(const UDeviceType* t) { return t && t->Category == 1 ? PhaseOf(t->v.weapon.Travel).Kind : 0; }

// The ship class of a weapon's missiles or bombers, or null.
const UShipClass* CraftClass(const UDeviceType* t) {
    const int id = t && t->Category == 1 ? PhaseOf(t->v.weapon.Travel).Effect : 0;
    return Universe && id > 0 && id < kShipClassCount ? &Universe->ShipClasses[id] : nullptr;
}

// A craft class's speed: its velocity times the factor of its first engine.
float CraftSpeed(const UShipClass* c) {
    if (!c) return 0;
    for (int k = 0; k < c->NumDefDevices && k < kMaxDevices; ++k) {
        const UDeviceType* t = TypeById(c->DefDevices[k]);
        if (t && t->Category == 3) return c->Velocity * t->v.engine.VelocityFactor;
    }
    return c->Velocity;
}

// Seconds a weapon with count units can fire: count × 4 × EnergyIn /
// Charge × Period; no estimate (a negative value) without a Charge.
float StayFor(float count, const UDeviceType* t) {
    // With count 6, EnergyIn 2, Charge 4 and Period 10 this gives 6 × 4 × 2 / 4 × 10 = 120
    // seconds. The 0.25 in AssessLaunchTargets undoes the 4 here, so a change to one must be made
    // to the other. The type must be non-null and of Category 1.
    if (!(t->v.weapon.Charge > 0)) return -1;
    return count * 4 * t->EnergyIn / t->v.weapon.Charge * Period();
}

// The attack runs a bomber has flown: the closing legs of its body ship.
int CraftRunCount(const TShot* s) { return s && s->Body ? s->Body->RBehavCount : 0; }

// The engine must be of Category 3, since v.engine is read without a test; callers pass the
// FastestEngine that TakeInventory picked. A missing engine or class gives speed 0.
float EngineSpeed(const TShip* s, const TDevice* engine) {
    const UShipClass* c = ClassOf(s);
    const UDeviceType* t = engine ? engine->DevType() : nullptr;
    return c && t ? c->Velocity * t->v.engine.VelocityFactor : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------- inventory

void TAIUnit::TakeInventory() {
    // Everything is reset before the early returns below, so a unit that is not detected or not
    // identified ends with empty lists and IsAssessed false. FlakPower and WeaponDamage both look
    // at that flag. A unit with a DecMaker knows itself fully and skips the detection tests.
    DeviceCount = WeaponCount = FlakCount = EngineCount = OtherCount = 0;
    FastestEngine = CMEngine = DetectedEngine = nullptr;
    Shield = nullptr;
    AvgIntegrity = 0;
    if (DecMaker) {
        KnownFraction = 1;
        IsDetected = IsIdentified = IsAssessed = true;
    } else {
        KnownFraction = 0;
        IsDetected = IsIdentified = IsAssessed = false;
        if (!Ship || !Ship->Detected[RaceIndex]) return;
        IsDetected = true;
        if (Ship->Identified[RaceIndex] == 0) return;
        IsIdentified = true;
    }
    int total = 0, known = 0;
    float integritySum = 0;
    int integrityCount = 0;
    // A full Devices list drops the entry silently, while the per-category lists have their own
    // limits. A weapon can therefore be in Weapons and missing from Devices.
    auto list = [&](TDevice* d) {
        if (DeviceCount < kAIMaxDevices) Devices[DeviceCount++] = d;
    };
    for (TDevice* d = Ship->FirstDevice(); d; d = d->Next) {
        // Disabled and unknown devices count in total but not in known. With 10 devices, 1
        // disabled and 3 unknown, KnownFraction becomes 6 / 10 = 0.6. Known devices that are
        // skipped further down still count as known.
        ++total;
        if (!d->Enabled) continue;
        if (!DecMaker && !(d->UDev && d->UDev->KnownBy[RaceIndex])) continue;
        ++known;
        const UDeviceType* t = d->DevType();
        if (!t || t->Maneuver != 0 || d->Condition != 0) continue;
        switch (d->Category) {
            case 1: {
                TWeapon* w = d->AsTWeapon();
                // The continue acts on the device loop, not the switch, so an empty weapon, or one
                // beyond the list limit, also stays out of the integrity average below.
                if (!w || WeaponCount >= kAIMaxWeapons || w->GetCount() == 0) continue;
                if (HasPurpose(t, 5)) ++FlakCount;
                list(d);
                Weapons[WeaponCount++] = w;
                break;
            }
            case 2:
                list(d);
                Shield = d;
                break;
            case 3: {
                if (EngineCount >= kAIMaxEngines) continue;
                list(d);
                Engines[EngineCount++] = d;
                // The first engine wins whatever its figure, and a later one must be strictly
                // greater, so ties keep the earlier device. The three engine choices are
                // independent and may all name the same device.
                auto better = [&](TDevice* cur, float mine, float theirs) { return !cur || mine > theirs; };
                const auto& e = t->v.engine;
                if (better(FastestEngine, e.VelocityFactor,
                           FastestEngine ? FastestEngine->DevType()->v.engine.VelocityFactor : 0))
                    FastestEngine = d;
                if (better(CMEngine, t->CM[2], CMEngine ? CMEngine->DevType()->CM[2] : 0)) CMEngine = d;
                if (better(DetectedEngine, t->Detected, DetectedEngine ? DetectedEngine->DevType()->Detected : 0))
                    DetectedEngine = d;
                break;
            }
            default:
                if (OtherCount >= kAIMaxOthers) continue;
                list(d);
                Others[OtherCount++] = d;
                break;
        }
        // Devices with a larger HPmax are left out of the average, which they would otherwise
        // dominate. AssessDanger divides expected device damage by this average, so a higher value
        // makes the danger look smaller.
        if (t->HPmax <= 20000) {
            integritySum += t->HPmax - (d->UDev ? d->UDev->HPrecent : 0.0f);
            ++integrityCount;
        }
    }
    if (!DecMaker) {
        KnownFraction = total > 0 ? float(known) / float(total) : 1.0f;
        IsAssessed = true;
    }
    AvgIntegrity = integrityCount > 0 ? integritySum / float(integrityCount) : 0.0f;
}

// Counts hostile craft launched from carriers by their range band to this ship. FlakPower divides
// by the count for band 2. A unit without a DecMaker keeps all counts at zero, so its flak is not
// thinned out.
void TAIUnit::CountThreats() {
    std::fill(std::begin(Threats), std::end(Threats), 0);
    if (!DecMaker || !Scene || !Ship) return;
    for (TShip* s = Scene->Ships.First; s; s = s->Next) {
        const bool activeCraft = s->CarrierShot && s->State.Condition < 2 && !s->State.Launching && s->IsCollidable();
        if (!activeCraft || !Ship->IsHostileTo(s)) continue;
        const int b = AIBandBetween(Scene, Ship, s);
        if (b >= 0 && b <= 5) ++Threats[b];
    }
}

// ---------------------------------------------------------------- countermeasures

void TAIUnit::AssessCountermeasures() {
    // Fills, for each opponent j, how far this unit lowers j's hit chance in bands 2 and 3.
    // BuildGainTable of the other unit reads it as Countermeasure[UnitID][b], and WeaponDamage
    // reads ShieldValue of its target, so this step belongs before the firepower step of the units
    // that fire. Both units' inventories must be taken first.
    if (!Evaluated) return;
    std::memset(Countermeasure, 0, sizeof Countermeasure);
    for (int j = 1; j < kAIUnits; ++j) {
        const TAIUnit* uj = Opponent[j] ? UnitAt(j) : nullptr;
        if (!uj) continue;
        for (int i = 0; i < DeviceCount; ++i) {
            const TDevice* D = Devices[i];
            const UDeviceType* t = D->DevType();
            if (!t || !D->UDev || !D->UDev->Active) continue;
            float c2 = t->CM[2], c3 = t->CM[3];
            if (c2 == 0 && c3 == 0) continue;
            if (D->Category == 2) {
                if (!D->UDev->ActShieldComps[4]) continue;
                // A shield counters in proportion to its present level. The scaling comes before
                // the subtraction below, so a weak shield is cancelled sooner.
                c2 *= Ship->ShieldLevel, c3 *= Ship->ShieldLevel;
            }
            for (int o = 0; o < uj->OtherCount; ++o) {
                const TDevice* O = uj->Others[o];
                const UDeviceType* ot = O->DevType();
                if (!ot || !O->UDev || !O->UDev->Active || t->ID < 0 || t->ID >= kDeviceTypeCount) continue;
                // Each active device of the opponent lowers the effect of this one: 0.3 against
                // two devices with CCM 0.1 each leaves 0.1. A remainder below zero is dropped per
                // device, so it does not eat into what the other devices add.
                c2 -= ot->v.other.CCM[t->ID], c3 -= ot->v.other.CCM[t->ID];
            }
            if (c2 > 0) Countermeasure[j][2] += c2;
            if (c3 > 0) Countermeasure[j][3] += c3;
        }
    }
    for (int s = 0; s < 4; ++s) ShieldValue[s] = Ship ? Ship->ShieldDefense[s] : 0.0f;
}

// ---------------------------------------------------------------- firepower

void TAIUnit::AssessFirepower() {
    // The order matters: SumBestWeapons needs Gain, Usable and Budget, and AssessLaunchTargets
    // reads the records AssessLaunchers has just filled. CountThreats runs first because the flak
    // estimates divide by its result.
    CountThreats();
    // The per-weapon tables are cleared as far as any assessment wrote them
    // (rows past the weapons listed then and now are zero already).
    const int rows = std::max(TableRows, WeaponCount);
    std::memset(Usable, 0, sizeof Usable[0] * size_t(rows));
    std::memset(Gain, 0, sizeof Gain[0] * size_t(rows));
    TableRows = WeaponCount;
    BuildGainTable();
    if (Evaluated) ComputeBudget();
    std::memset(Damage, 0, sizeof Damage);
    BuildDamageTable();
    for (int i = 0; i < rows; ++i) Launchers[i] = AILauncher{};
    AssessLaunchers();
    for (int i = 0; i < rows; ++i)
        for (AILaunchTarget& t : LaunchTargets[i]) t = AILaunchTarget{};
    AssessLaunchTargets();
}

void TAIUnit::ComputeBudget() {
    const UShipClass* c = ClassOf(Ship);
    const float O = Ship->CategoryOutput[1], R = Ship->TotalReserve;
    const int m = Ship->ConsumptionType[1];
    // A class with Absorb fires from its reserve alone, with 1 unit held back and never below 0.
    if (c && c->Absorb > 0) {
        Budget = std::max(0.0f, R - 1);
        return;
    }
    // The consumption type sets how much reserve may be added to the output, limited by what is
    // there. With O 40 and R 15, type 1 allows min(20, 15), a budget of 55; with R 100, type 2
    // gives 80.
    const float bonus = m == 1 ? 0.5f * O : m == 2 ? O : 0.0f;
    Budget = O + std::min(bonus, R);
}

void TAIUnit::BuildGainTable() {
    if (!Evaluated) return;
    const TShip* fireTo = DecMaker && DecMaker->Command.FireTo.Active ? DecMaker->Command.FireTo.Ship : nullptr;
    const Vector3 here = AIShipPosition(Ship);
    for (int i = 0; i < WeaponCount; ++i) {
        const TWeapon* w = Weapons[i];
        const UDeviceType* t = w->DevType();
        if (!t || HasPurpose(t, 5) || EndMode(t) != END_HIT) continue;
        // A weapon that uses up its count is usable only while some is left. Usable depends on the
        // weapon alone, so it is set for both bands before any target is looked at.
        if (t->v.weapon.CountDec != 0 && !(w->UDev && w->UDev->Count > 0)) continue;
        Usable[i][2] = Usable[i][3] = true;
        for (int b = 2; b <= 3; ++b)
            for (int j = 1; j < kAIUnits; ++j) {
                const TAIUnit* uj = UnitAt(j);
                // The ship named in an active fire order gets gains even when it is not an
                // opponent. BuildDamageTable asks for Opponent[j], so those gains do not enter
                // Damage on that account.
                if (!uj || !uj->Ship || !(Opponent[j] || (fireTo && uj->Ship == fireTo))) continue;
                const UShipClass* jc = ClassOf(uj->Ship);
                float x = BaseHitChance(t->v.weapon.HitChanceCat, jc ? jc->TargetType : 0, b);
                // Against a target whose booster level is below 0.05, any nonzero chance up to 1
                // is raised to 1. Countermeasures are subtracted afterwards, so they still count
                // against such a target.
                if (x != 0 && uj->Ship->CurBoosterSoundLevel < 0.05f && x <= 1) x = 1;
                x -= uj->Countermeasure[UnitID][b];
                if (TravelMode(t) == TRAVEL_CRAFT) {
                    const UShipClass* cc = CraftClass(t);
                    const float H = cc ? cc->HPmax : 0.0f;
                    const float L = uj->MissileFlakLoss(w, here);
                    // Weapons that travel as craft are thinned by the flak on their way: hull 100
                    // with an expected loss of 50 keeps 100 / 150, two thirds of the chance. The
                    // target is asked for the loss because the path ends at its ship. A negative
                    // loss means no estimate and gives no gain.
                    x = (H > 0 && L >= 0) ? x * H / (H + L) : 0.0f;
                }
                if (x > 0) {
                    const AIDamage3 g = WeaponDamage(x, t, uj, false);
                    for (int k = 0; k < 3; ++k) Gain[i][j][b][k] = g.v[k];
                }
            }
    }
}

// Returns expected shield, hull and device damage in v[0], v[1] and v[2]. The multiplier x is a
// hit chance, an area weight or a count of volleys, depending on the caller. With allKinds false,
// only the kinds named by the weapon's purposes are filled.
AIDamage3 TAIUnit::WeaponDamage(float x, const UDeviceType* W, const TAIUnit* T, bool allKinds) const {
    AIDamage3 r;
    if (!W || !T || !T->Ship || !(W->EnergyIn > 0)) return r;
    const auto& w = W->v.weapon;
    const bool wantShield = allKinds || w.Purpose[1], wantHull = allKinds || w.Purpose[2],
               wantDevice = allKinds || w.Purpose[3];
    const float c = x * w.Charge / W->EnergyIn;
    float p = 1;
    // A substance outside 0..3 is treated as meeting no shield, so p stays 1 and the hit reaches
    // the hull at full strength.
    const float s = w.Substance >= 0 && w.Substance < 4 ? T->ShieldValue[w.Substance] : 0.0f;
    if (s > 0.001f) {
        if (T->IsAssessed && wantShield) {
            float e = w.DamageShield;
            const UDeviceType* st = T->Shield ? T->Shield->DevType() : nullptr;
            if (st && T->Shield->UDev && T->Shield->UDev->ActShieldComps[5])
                e -= st->v.shield.IntegrityProtect * T->Ship->ShieldLevel;
            if (e > 0) r.v[0] = e * c;
        }
        // The share that passes the shield: penetration 20 against shield value 50 gives 0.4. A
        // share below ShieldLimit counts as nothing, and a share above 1 is cut to 1.
        p = w.PenetrateShield / s;
        if (p < (Universe ? Universe->EnergySystem.ShieldLimit : 0.0f)) p = 0;
        if (p >= 1) p = 1;
    }
    const bool fireToT = DecMaker && DecMaker->Command.FireTo.Active && DecMaker->Command.FireTo.Ship == T->Ship;
    if (fireToT && wantShield && T->Ship->ShieldDevice) r.v[0] += p * c * w.DamageEnergy;
    const UShip* tu = T->Ship->uShip;
    const float armor = tu ? tu->Armor : 0.0f, devArmor = tu ? tu->DevArmor : 0.0f;
    // Armor is taken off each hit before the number of hits is applied. With DamageHull 30, p 0.4,
    // armor 5 and c 2 the result is (12 - 5) × 2 = 14; a hit weaker than the armor gives 0,
    // however many there are.
    if (wantHull) r.v[1] = std::max(0.0f, (w.DamageHull * p - armor) * c);
    if (wantDevice) r.v[2] = std::max(0.0f, (w.DamageDevice * p - devArmor) * w.DeviceHitChance * c);
    return r;
}

float TAIUnit::SumBestWeapons(int j, int b, int kind) const {
    if (j <= 0 || j >= kAIUnits || b < 2 || b > 3 || kind < 1 || kind > 3) return 0;
    int order[kAIMaxWeapons];
    int n = 0;
    for (int i = 0; i < WeaponCount; ++i)
        if (Usable[i][b] && Gain[i][j][b][kind - 1] > 0) order[n++] = i;
    // Greatest gain first, equal gains in list order (an insertion sort:
    // stable and without a buffer).
    for (int k = 1; k < n; ++k) {
        const int w = order[k];
        int m = k;
        for (; m > 0 && Gain[order[m - 1]][j][b][kind - 1] < Gain[w][j][b][kind - 1]; --m) order[m] = order[m - 1];
        order[m] = w;
    }
    float left = Budget, sum = 0;
    for (int k = 0; k < n; ++k) {
        const UDeviceType* t = Weapons[order[k]]->DevType();
        // The sum ends at the first weapon that overruns the budget, and smaller ones after it are
        // not tried. With budget 10 and charges 6, 5 and 3 in order of gain, only the first
        // counts. A charge that uses the budget up exactly still fits.
        left -= t ? t->v.weapon.Charge : 0.0f;
        if (left < 0) break;
        sum += Gain[order[k]][j][b][kind - 1];
    }
    return sum;
}

void TAIUnit::BuildDamageTable() {
    if (!Evaluated) return;
    for (int j = 1; j < kAIUnits; ++j) {
        if (!Opponent[j]) continue;
        for (int b = 2; b <= 3; ++b)
            for (int k = 1; k <= 3; ++k) Damage[j][b][k - 1] = SumBestWeapons(j, b, k);
    }
}

// ---------------------------------------------------------------- flak

float TAIUnit::FlakPower(int targetType) const {
    // An unassessed unit counts as very strong flak, so launches towards or past it look costly.
    // For other units the result is hull damage per second while Period is above 0.
    if (!IsAssessed) return 1000;
    float sum = 0;
    for (int i = 0; i < WeaponCount; ++i) {
        const UDeviceType* t = Weapons[i]->DevType();
        if (!HasPurpose(t, 5) || !(t->EnergyIn > 0)) continue;
        sum += t->v.weapon.Charge / t->EnergyIn * BaseHitChance(t->v.weapon.HitChanceCat, targetType, 2) *
               t->v.weapon.DamageHull;
    }
    // Hostile craft close by share the flak: 4 craft in band 2 divide it by 3, and none leaves it
    // whole.
    sum /= 0.5f * float(Threats[2]) + 1;
    return Period() > 0 ? sum / Period() : sum;
}

// Flak at this unit's position, from itself and from units in band 1 or 2 of it that are hostile
// to the race. AssessLaunchTargets uses it as the hull loss per second while bombers stay at the
// target.
float TAIUnit::FlakNear(int race, int targetType) const {
    float sum = 0;
    for (int v = 1; v < kAIUnits; ++v) {
        const TAIUnit* V = UnitAt(v);
        if (!V || !V->HostileToRace(race)) continue;
        const int b = BandTo(v);
        if (V == this || b == 1 || b == 2) sum += V->FlakPower(targetType);
    }
    return sum;
}

// Expected hull loss of a craft of the given race flying straight from start to this unit. Each
// hostile unit contributes its flak power times the seconds the craft spends inside its band 2
// radius.
float TAIUnit::FlakAlongPath(int race, int targetType, const Vector3& start, float speed) const {
    if (!(speed > 0)) return kNoEstimate;
    RangeClassBounds r2;
    GetRangeClass(2, &r2);
    const float R2 = r2.Upper;
    const Vector3 end = AIShipPosition(Ship);
    const Vector3 path = VectorSub(end, start);
    const float L = VectorLength(path);
    float sum = 0;
    for (int v = 1; v < kAIUnits; ++v) {
        const TAIUnit* V = UnitAt(v);
        if (!V || !V->Ship || !V->HostileToRace(race)) continue;
        float len;
        if (V == this) {
            // The unit at the end of the path fires along the whole way, and for at least one
            // radius even when the craft starts right beside it.
            len = std::max(L, R2);
        } else {
            // A path of length 0 has no direction to project on, so only the unit at its end
            // contributes.
            if (!(L > 0)) continue;
            const Vector3 rel = VectorSub(AIShipPosition(V->Ship), start);
            const float q = (rel.x * path.x + rel.y * path.y + rel.z * path.z) / L;
            // Rounding can push the squared distance slightly below zero when the unit lies on the
            // path, hence the floor at 0.
            const float d2 = std::max(0.0f, rel.x * rel.x + rel.y * rel.y + rel.z * rel.z - q * q);
            if (d2 > R2 * R2) continue;
            const float h = std::sqrt(R2 * R2 - d2);
            // The length of path inside the circle, cut to the path's ends. With R2 10, L 100, q
            // 50 and a distance of 6 from the path, h is 8 and len is 58 - 42 = 16. A circle lying
            // wholly behind the start gives a negative length, which the test below drops.
            len = std::min(L, q + h) - std::min(L, std::max(0.0f, q - h));
        }
        if (len > 0) sum += len / speed * V->FlakPower(targetType);
    }
    return sum;
}

float TAIUnit::MissileFlakLoss(const TWeapon* weapon, const Vector3& start) const {
    if (!weapon || !weapon->Ship || weapon->Ship->GetRaceIndex() < 0) return 0;
    const UShipClass* c = CraftClass(weapon->DevType());
    if (!c) return kNoEstimate;
    return FlakAlongPath(weapon->Ship->GetRaceIndex(), c->TargetType, start, CraftSpeed(c));
}

// ---------------------------------------------------------------- launchers

void TAIUnit::AssessLaunchers() {
    // Fills one record per weapon for AssessLaunchTargets. Area weapons that travel as craft get
    // only hull and speed, fighter launchers get the full record, and other weapons keep the empty
    // one.
    if (!DecMaker) return;
    const Vector3 here = AIShipPosition(Ship);
    for (int i = 0; i < WeaponCount; ++i) {
        TWeapon* w = Weapons[i];
        const UDeviceType* t = w->DevType();
        const int n = w->GetCount();
        if (!t || n <= 0) continue;
        AILauncher& L = Launchers[i];
        const UShipClass* C = CraftClass(t);
        const int end = EndMode(t);
        if (end == END_AREA) {
            if (TravelMode(t) == TRAVEL_CRAFT && C) {
                L.FullHull = C->HPmax;
                L.Speed = CraftSpeed(C);
            }
            continue;
        }
        if (end != END_FIGHTER || !C) continue;
        TShip* orderTarget = w->TargetObj ? w->TargetObj->AsTShip() : nullptr;
        if (w->Mode == Squad_Home)
            L.FreeUnit = this;
        else if (w->Mode == Squad_Attack && orderTarget)
            L.FreeUnit = UnitAt(orderTarget->UnitSlot);
        Vector3 sum{0, 0, 0};
        for (TShot* s = w->Shots.First; s; s = s->NextShot) {
            if (!s->Body) continue;
            const bool present = s->Body->IsCollidable();
            // A craft that is not collidable is counted at the ship's own position, like those
            // still aboard.
            sum = VectorAdd(sum, present ? AIShipPosition(s->Body) : here);
            L.HullLeft += C->HPmax - s->Body->HullPoints();
            // A craft still out clears FreeUnit, except in attack mode after at least two runs.
            // The squadron is then treated as free at its target's unit; in home mode it is free
            // at this ship only when no craft has a body.
            if (!(w->Mode == Squad_Attack && CraftRunCount(s) >= 2)) L.FreeUnit = nullptr;
        }
        const int count = w->UDev ? w->UDev->Count : 0;
        L.Position = VectorScale(VectorAdd(sum, VectorScale(here, float(count))), 1.0f / float(n));
        L.HullLeft += float(count) * C->HPmax;
        // Hull of the complement at full count. The loss ratios divide by it, which is why
        // AssessLaunchTargets skips a launcher where it is 0.
        L.FullHull = float(w->UDev ? w->UDev->FullCount : 0) * C->HPmax;
        L.IdealStay = Universe ? Universe->AISystem.BomberStayLimit : 0.0f;
        L.Speed = C->Velocity;
        L.Ammo = 0;
        for (int k = 0; k < C->NumDefDevices && k < kMaxDevices; ++k) {
            const UDeviceType* dt = TypeById(C->DefDevices[k]);
            const int g = C->DefDevCounts[k];
            if (!dt) continue;
            if (dt->Category == 3) L.Speed *= dt->v.engine.VelocityFactor;
            if (dt->Category != 1 || HasPurpose(dt, 5) || dt->v.weapon.CountDec == 0) continue;
            L.Ammo += dt->v.weapon.MaxCount * g;
            const float stay = StayFor(float(g), dt);
            if (stay >= 0) L.IdealStay = std::min(L.IdealStay, stay);
        }
        // IdealStay comes from the class's standard load. EffectiveStay starts there and can only
        // shrink, down to the stay of the craft in flight with the least left to fire. The ratio
        // test for Allowed compares the resulting stay with the ideal one.
        L.EffectiveStay = L.IdealStay;
        for (TShot* s = w->Shots.First; s; s = s->NextShot) {
            if (!s->Body) continue;
            for (TDevice* d = s->Body->FirstDevice(); d; d = d->Next) {
                const UDeviceType* dt = d->DevType();
                if (d->Category != 1 || !dt || dt->v.weapon.CountDec == 0 || !d->UDev) continue;
                L.Ammo += d->UDev->Count;
                const float stay = StayFor(float(d->UDev->Count), dt);
                if (stay >= 0) L.EffectiveStay = std::min(L.EffectiveStay, stay);
            }
        }
    }
}

void TAIUnit::AssessLaunchTargets() {
    if (!DecMaker || !Universe) return;
    const AISystemTable& ai = Universe->AISystem;
    // The mean of the two random area factors, used as the expected factor for hull and device
    // damage.
    const float a = 0.5f * float(Universe->EnergySystem.AreaRndAmount[0] + Universe->EnergySystem.AreaRndAmount[1]);
    const int r = Ship->GetRaceIndex();
    const Vector3 here = AIShipPosition(Ship);
    for (int i = 0; i < WeaponCount; ++i) {
        TWeapon* w = Weapons[i];
        const UDeviceType* t = w->DevType();
        const int end = EndMode(t);
        const int n = w->GetCount();
        if ((end != END_AREA && end != END_FIGHTER) || n <= 0) continue;
        const AILauncher& L = Launchers[i];
        const UShipClass* C = CraftClass(t);
        for (int j = 1; j < kAIUnits; ++j) {
            const TAIUnit* uj = UnitAt(j);
            if (!uj || uj->Stance != 2 || !uj->Ship) continue;
            AILaunchTarget& R = LaunchTargets[i][j];
            const UShip* ju = uj->Ship->uShip;
            const float armor = ju ? ju->Armor : 0.0f, devArmor = ju ? ju->DevArmor : 0.0f;
            if (end == END_AREA) {
                if (TravelMode(t) == TRAVEL_CRAFT) {
                    if (!(L.Speed > 0) || !(L.FullHull > 0) || !C) continue;
                    const float flak = uj->FlakAlongPath(r, C->TargetType, here, L.Speed);
                    if (flak < 0) continue;
                    R.Computed = true;
                    R.TravelTime = DistanceTo(j) / L.Speed;
                    R.TravelLoss = flak / L.FullHull;
                    // The loss is stored before leaving, so the record shows a computed but not
                    // allowed launch.
                    if (R.TravelLoss > ai.MissileHPLimit) continue;
                }
                R.Computed = true;
                const float blast = PhaseOf(t->v.weapon.End).Value;
                for (int k = 1; k < kAIUnits; ++k) {
                    const TAIUnit* uk = UnitAt(k);
                    if (!uk) continue;
                    // The weight is 1 within the blast radius and then falls with the square of
                    // the distance: 0.25 at two radii, 0.0625 at four, which is under the 0.1
                    // cut-off. Without a blast radius only units at distance 0 are hit.
                    const float d = k == j ? 0.0f : Scene->Distance[j][k];
                    float wk;
                    if (blast > 0)
                        wk = 1.0f / std::pow(std::max(1.0f, d / blast), 2.0f);
                    else
                        wk = d == 0 ? 1.0f : 0.0f;
                    if (wk < 0.1f) continue;
                    AIDamage3 dmg = WeaponDamage(wk, t, uk, true);
                    dmg.v[1] *= a, dmg.v[2] *= a;
                    // Damage to units of stance 2 is gain, damage to stance 0 or 1 is loss, and
                    // other stances count for neither. The launching unit itself is part of this
                    // loop.
                    float* into = uk->Stance == 2 ? R.Gain : (uk->Stance == 0 || uk->Stance == 1) ? R.Loss : nullptr;
                    if (into)
                        for (int q = 0; q < 3; ++q) into[q] += dmg.v[q];
                }
                const auto& wt = t->v.weapon;
                R.HitDamage[0] = wt.DamageShield;
                R.HitDamage[1] = std::max(0.0f, (wt.DamageHull - armor) * a);
                R.HitDamage[2] = std::max(0.0f, (wt.DamageDevice - devArmor) * wt.DeviceHitChance * a);
                for (int q = 0; q < 3; ++q) {
                    const float D = std::max(0.001f, R.HitDamage[q]);
                    // Too high a loss of any one kind forbids the launch, even when an earlier
                    // kind had already allowed it. Otherwise one sufficient gain is enough. The
                    // 0.001 floor on D avoids dividing by zero for a kind the weapon does not
                    // harm.
                    if (R.Loss[q] / D > ai.MissileLossLimit) {
                        R.Allowed = false;
                        break;
                    }
                    if (R.Gain[q] / D >= ai.MissileGainLimit) R.Allowed = true;
                }
                continue;
            }
            // Bomber launcher, against units at band 2..4.
            const int band = BandTo(j);
            if (band < 2 || band > 4 || !C || !(L.Speed > 0) || !(L.FullHull > 0)) continue;
            const int tt = C->TargetType;
            const Vector3 jp = AIShipPosition(uj->Ship);
            const float out = uj->FlakAlongPath(r, tt, L.Position, L.Speed);
            // The way back ends at this ship, so this unit's own method is called with the
            // target's position as the start.
            const float back = FlakAlongPath(r, tt, jp, L.Speed);
            if (out < 0 || back < 0) continue;
            R.Computed = true;
            R.TravelTime = AIDistance(jp, L.Position) / L.Speed;
            R.TravelLoss = out / L.FullHull;
            R.ReturnLoss = back / L.FullHull;
            R.StayLoss = uj->FlakNear(r, tt) / L.FullHull;
            if (R.StayLoss != 0) {
                const float s =
                    (L.HullLeft / L.FullHull - R.TravelLoss - R.ReturnLoss - ai.BomberHPLimit) / R.StayLoss;
                if (s <= 0) {
                    R.MaxStay = 0;
                    continue;
                }
                R.MaxStay = std::min(s, L.EffectiveStay);
            } else {
                R.MaxStay = L.EffectiveStay;
            }
            const UShipClass* jc = ClassOf(uj->Ship);
            for (int k = 0; k < C->NumDefDevices && k < kMaxDevices; ++k) {
                const UDeviceType* dt = TypeById(C->DefDevices[k]);
                if (!dt || dt->Category != 1 || HasPurpose(dt, 5) || !(Period() > 0)) continue;
                // Turns the stay into volleys for n craft. For the example at StayFor, one craft
                // at hit chance 1 staying 120 seconds gives 120 / 10 × 0.25 = 3, and
                // WeaponDamage's Charge / EnergyIn of 2 makes that 6 hits, the count it carried.
                const float v = float(n) * BaseHitChance(dt->v.weapon.HitChanceCat, jc ? jc->TargetType : 0, 2) *
                                R.MaxStay / Period() * 0.25f;
                if (!(v > 0)) continue;
                const AIDamage3 dmg = WeaponDamage(v, dt, uj, true);
                for (int q = 0; q < 3; ++q)
                    if (HasPurpose(t, q + 1)) R.Gain[q] += dmg.v[q];
            }
            R.Allowed = L.IdealStay > 0 && R.MaxStay / L.IdealStay >= ai.BomberGainLimit;
        }
    }
}

// ---------------------------------------------------------------- danger

void TAIDecMaker::ClearDanger() {
    // AssessDanger returns early for many units and then leaves their entries alone, so values
    // from a previous round would remain without this.
    std::memset(DangerBase, 0, sizeof DangerBase);
    std::memset(Danger, 0, sizeof Danger);
}

void TAIDecMaker::AssessDanger(TAIUnit* U) {
    // Reads U->Damage, so U's AssessFirepower has to run first. If U does not list this unit as an
    // opponent, its Damage entries are zero and so is the danger.
    if (!U || U->Stance != 2 || !U->Ship || !Ship || !Universe) return;
    const int id = U->UnitID;
    if (id <= 0 || id >= kAIUnits) return;
    const AISystemTable& ai = Universe->AISystem;
    float b = 1;
    bool atUs = false, atOthers = false;
    for (int i = 0; i < U->WeaponCount; ++i) {
        const TWeapon* w = U->Weapons[i];
        if (w->HasPurpose(5)) continue;
        const TShip* t = w->TargetShip();
        atUs |= t == Ship;
        atOthers |= t && t != Ship;
    }
    if (atUs) b = ai.DangerAttack;
    if (atOthers) b *= ai.DangerMultiAtt;
    const TShip* us = U->Ship;
    if (us->NumClosing > 0 && us->Closing[0].Mode == kMotionToShip && us->Closing[0].Ship == Ship &&
        us->Closing[0].Range == 2)
        b *= ai.DangerClosing;
    // Having no working engine counts as being outrun. Otherwise the other ship must be strictly
    // faster.
    if (!Unit->FastestEngine || (U->FastestEngine && EngineSpeed(us, U->FastestEngine) >
                                                         EngineSpeed(Ship, Unit->FastestEngine)))
        b *= ai.DangerFaster;
    if (Ship->OrderRules) b *= ai.DangerBehav[std::clamp(Ship->PlayerCommandBehaviour, 0, 2)];
    const float period = Period();
    // Scales the damage figures to the DangerPeriod time span: a span of 60 with a period of 10
    // multiplies them by 6.
    const float e = period > 0 ? ai.DangerPeriod / period : 0.0f;
    const UShipClass* c = ClassOf(Ship);
    const float hullLeft = c ? c->HPmax - Ship->HullPoints() : 0.0f;
    for (int n = 2; n <= 3; ++n) {
        const float l = hullLeft > 0 ? U->Damage[UnitID][n][1] * e / hullLeft : 0.0f;
        const float m = Unit->AvgIntegrity > 0 ? U->Damage[UnitID][n][2] * e / Unit->AvgIntegrity : 0.0f;
        float h = 0;
        // The highest danger among the limits passed is used; they are not added up.
        if (l > ai.HullHPLimits[0]) h = std::max(0.0f, ai.HullHPDangers[0]);
        if (l > ai.HullHPLimits[1]) h = std::max(h, ai.HullHPDangers[1]);
        if (m > ai.DevLossLimits[0]) h = std::max(h, ai.DevLossDangers[0]);
        if (m > ai.DevLossLimits[1]) h = std::max(h, ai.DevLossDangers[1]);
        // The cap comes after the factors: a base of 60 with b 3 gives 180, while 80 with b 3 is
        // cut from 240 to 200.
        h = std::min(h * b, 200.0f);
        // Band 2 uses entries 0 and 1, band 3 entries 2 and 3, each as a hull ratio followed by a
        // device ratio.
        DangerBase[id][(n - 2) * 2] = l;
        DangerBase[id][(n - 2) * 2 + 1] = m;
        Danger[id][n - 2] = h;
        // The forbid flags stop only the move away from the ship; the danger tables are filled
        // either way.
        if (h > 0 && !(Forbid & (kForbidDanger | kForbidDanger2))) AddAwayFromShip(h, U->Ship, n, kMotionDanger);
    }
}
