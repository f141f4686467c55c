// The scan pass: every observing ship computes its sensor values, the
// observers (strongest first) try to detect, identify and scan the ships of
// other races, and each ship then decides per race whether detection stays,
// reporting the changes through warnings, records and script events.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/scene/picking.h"
#include "platform/random.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

const ScanningTable& Scanning() {
    static const ScanningTable none;
    return Universe ? Universe->Scanning : none;
}

Vector3 WorldPosition(const TShip* s) { return MakeVector(s->World.m[3][0], s->World.m[3][1], s->World.m[3][2]); }

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The distance from a to b, worked out as VectorLength(VectorSub(b, a))
// does, step for step, but in place: the pass measures every observer
// against every target.
inline float Distance(const Vector3& a, const Vector3& b) {
    const float x = b.x - a.x, y = b.y - a.y, z = b.z - a.z;
    return std::sqrt(x * x + y * y + z * z);
}

// Folds a device type's scanner value into the best (above 1) and worst
// (up to 1) factors.
void EnterScanner(float s, float* hi, float* lo) {
    if (s > 1)
        *hi = std::max(*hi, s);
    else
        *lo = std::min(*lo, s);
}

// Component 4 of a shield device is switched on.
bool MaskComponentOn(const TDevice* shield) { return shield && shield->UDev && shield->UDev->ActShieldComps[4] != 0; }

int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }

TProbeKeepHook gProbeKeep = nullptr;

void RaiseDetectionEvent(TShip* ship, const char* name, int race, const char* key, float value) {
    if (!ship->Battle || !ship->Battle->RaisesEvents || NetIsClient()) return;
    VarTree args;
    args.SetVar("race", float(race));
    if (key) args.SetVar(key, value);
    ship->Battle->RaiseRaceEvent(ship, &args, name, race);
}

void SendRaceRecord(TShip* ship, uint16_t id, int race, uint32_t value, int extra) {
    TRecord r(id);
    r.U16(UnitNumber(ship)).U8(uint32_t(race)).U8(value);
    if (extra >= 0) r.U8(uint32_t(extra));
    r.Record();
}

// The kind of a hostile ship in the warnings: crewed, crewless, a station's
// main ship, or another object (offset 0..3 from the first warning).
int WarningKind(const TShip* s) {
    if (s->IsActiveCrewed()) return 0;
    if (s->IsActiveCrewless()) return 1;
    if (s->uShip && s->uShip->StationMain) return 2;
    return 3;
}

// A large object ships entrench at.
bool EntrenchesOthers(const TShip* s) { return s->LargeShip; }

void Warn(TShip* ship, int id) {
    if (ship->Warnings) ship->Warnings->Raise(id, ship);
}

// A stable sort that takes its buffer from the caller (std::stable_sort
// allocates one each time): bottom-up merging between the items and the
// spare. Equal items keep their order; the spare's room is kept.
template <class T, class Before>
void SortStable(std::vector<T>& items, std::vector<T>& spare, Before before) {
    const size_t n = items.size();
    spare.resize(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            std::merge(items.begin() + lo, items.begin() + mid, items.begin() + mid, items.begin() + hi,
                       spare.begin() + lo, before);
        }
        items.swap(spare);
    }
}

}  // namespace

void SetProbeKeepHook(TProbeKeepHook hook) { gProbeKeep = hook; }

bool ScanObserverFirst(const TShip* a, const TShip* b) { return a->DetectPower > b->DetectPower; }

// ---------------------------------------------------------------- sensor values

void TShip::PrepareScan() {
    if (NetIsClient()) return;
    const ScanningTable& sc = Scanning();
    for (int r = 0; r < kShipRaces; ++r) {
        InRangeOf[r] = KeepDetected[r] = 0;
        PrevDetectChance[r] = UndetectChance[r];
        UndetectChance[r] = 1.0f;
        DetectedBy[r] = nullptr;
    }
    IdentPower = 1.0f;
    const float a2 = AreaLevels[2], a3 = AreaLevels[3];
    DetectPower = 1 - a2 - a3;
    Stealth = (1 + a2 + a3) * (uShip ? uShip->DetectBase : 1.0f) * (1 + 0.5f * EntrenchCover);
    ScanMask = 1 + a2 + a3;
    float hi = 1, lo = 1;
    for (TDevice* d = FirstDevice(); d; d = d->Next) {
        const UDeviceType* t = d->DevType();
        if (!t || !d->IsActive()) continue;
        DetectPower *= t->Detector;
        Stealth *= t->Detected;
        EnterScanner(t->Scanner, &hi, &lo);
    }
    if (ShieldIsUp() && MaskComponentOn(ShieldDevice)) {
        if (const UDeviceType* t = ShieldDevice->DevType()) ScanMask *= (t->v.shield.Mask - 1) * ActiveShieldFactor + 1;
    }
    if (FortShip && FortShip->ShieldDevice) {
        if (const UDeviceType* t = FortShip->ShieldDevice->DevType()) {
            DetectPower *= t->Detector;
            Stealth *= t->Detected;
            EnterScanner(t->Scanner, &hi, &lo);
            if (MaskComponentOn(FortShip->ShieldDevice))
                ScanMask *= (t->v.shield.Mask - 1) * FortShip->ActiveShieldFactor + 1;
        }
    }
    ScanPower = (1 - a2 - a3) * hi * lo;
    // Blinding wears off by one pass a pass.
    auto blind = [&](float& time, float limit) {
        if (time <= 0) return 1.0f;
        time -= sc.Period;
        const float span = sc.BlindDecay * limit;
        return span > 0 ? Clamp01(1 - time / span) : (time > 0 ? 0.0f : 1.0f);
    };
    if (DetectBlindTime > 0) DetectPower *= blind(DetectBlindTime, sc.DetectBlind);
    if (IdentBlindTime > 0) IdentPower = blind(IdentBlindTime, sc.IdentBlind);
    if (ScanBlindTime > 0) ScanPower *= blind(ScanBlindTime, sc.ScanBlind);
}

// ---------------------------------------------------------------- one observer, one target

namespace {

// A race's standing towards a target that no observer changes: its
// knowledge frozen, its detection, identification or scanning disabled, and
// (known only to the pass) every device of the target scanned by it.
enum : uint8_t { kRaceFrozen = 1, kRaceNoDetect = 2, kRaceNoIdent = 4, kRaceNoScan = 8, kRaceScannedAll = 16 };

uint8_t RaceFlags(const TShip* t, int r) {
    return uint8_t((t->ScanFrozen[r] ? kRaceFrozen : 0) | (t->DetectDisabled[r] ? kRaceNoDetect : 0) |
                   (t->IdentDisabled[r] ? kRaceNoIdent : 0) | (t->ScanDisabled[r] ? kRaceNoScan : 0));
}

TBattle::ScanStorage::Target FactsOf(TShip* t) {
    TBattle::ScanStorage::Target f;
    f.ship = t;
    f.race = t->GetRaceIndex();
    f.at = WorldPosition(t);
    f.stealth = t->Stealth;
    f.scanMask = t->ScanMask;
    f.scannable = t->BehaviourFlags[10];
    return f;
}

using Seen = TBattle::ScanStorage::Seen;

// Race r's values of target t, taken in before the observers' turns and
// put back after them.
Seen SeenOf(const TShip* t, int r, uint8_t flags) {
    Seen k;
    k.undetect = t->UndetectChance[r];
    k.flags = flags;
    k.inRange = t->InRangeOf[r];
    k.detected = t->Detected[r];
    k.scanned = t->Scanned[r];
    k.identified = t->Identified[r];
    return k;
}

void PutBack(TShip* t, int r, const Seen& k) {
    t->UndetectChance[r] = k.undetect;
    t->InRangeOf[r] = k.inRange;
    t->Detected[r] = k.detected;
    t->Scanned[r] = k.scanned;
    t->Identified[r] = k.identified;
}

// What every attempt of one observer reads of it, worked out once for all
// its targets.
struct Observer {
    TShip* ship;
    int race;
    Vector3 at;
    float reach;  // where its detection chance falls to nothing
    float range;  // how far it scans devices
    // The battle's ships that may hide a target, null when there are none.
    const std::vector<TShip*>* blockers;

    Observer(TShip* o, int r, const ScanningTable& sc) : ship(o), race(r), at(WorldPosition(o)) {
        const float crew = o->CrewScanFactor > 0 ? o->CrewScanFactor : 1.0f;
        reach = sc.DetectRange * crew;
        range = sc.ScanRange * crew;
        blockers = o->Battle && !o->Battle->SightBlockers().empty() ? &o->Battle->SightBlockers() : nullptr;
    }
};

// Observer o of race r (a valid race) with detect power above 0 tries the
// target of the facts, another ship, with what the race knows of it:
// TShip::ScanShip past its checks of the observer, which the pass makes
// once per observer instead of once per target. With kRaceScannedAll the
// device loop would change nothing but Scanned, and walking the devices of
// every target for every observer was most of a large pass.
void ObserveTarget(const Observer& o, const ScanningTable& sc, const TBattle::ScanStorage::Target& f, Seen& k,
                   uint8_t identAllowed[kShipRaces]) {
    if (k.flags & kRaceFrozen) return;
    TShip* t = f.ship;
    TShip* observer = o.ship;
    const int r = o.race;
    // Line of sight: a third ship that carries scene objects with it (the
    // area effects large ships drag along) hides what lies behind it.
    // Only the battle's few such ships are tried, not every ship.
    if (f.race >= 0 && o.blockers) {
        const Vector3 span = VectorSub(f.at, o.at);
        for (TShip* x : *o.blockers) {
            if (x == observer || x == t || !x->Intersector) continue;
            float q = 0;
            if (x->Intersector->IntersectRay(o.at, span, &q) && q < 1) return;
        }
    }
    k.inRange = 1;
    const float d = Distance(o.at, f.at);
    const float c = Clamp01(sc.DetectBase + observer->DetectPower - f.stealth - (o.reach > 0 ? d / o.reach : 0.0f));
    k.undetect *= 1 - c;
    // Detection.
    if (!k.detected) {
        if (k.flags & kRaceNoDetect) return;
        if (c > Rand15Fraction()) {
            k.detected = 1;
            t->DetectedBy[r] = observer;
        }
        if (!k.detected) return;
    }
    // Identification: one per race and pass.
    const uint8_t ident = uint8_t(k.identified);
    if (!(k.flags & kRaceNoIdent) && identAllowed[r] && (ident == 0 || ident == 255)) {
        const float chance = (sc.IdentTime > 0 ? t->DetectedTime[r] * sc.Period / sc.IdentTime : 0.0f) + 1;
        if (chance * sc.IdentBase * observer->IdentPower > Rand15Fraction()) {
            if (t->Misidentify) {
                k.identified = int8_t(-1);
            } else {
                if (t->uShip) t->uShip->KnownBy[r] = 1;
                k.identified = 1;
                observer->CrewPoints.Tally[2] += 1;
            }
            identAllowed[r] = 0;
        }
    }
    // Scanning the devices.
    if (!f.scannable || (k.flags & kRaceNoScan) || d > o.range) return;
    if (k.flags & kRaceScannedAll) {
        k.scanned = 1;
        return;
    }
    const float q = o.range > 0 ? d / o.range : 0.0f;
    float g = f.scanMask;
    if (k.identified != 0) g *= sc.ScanIdentified;
    if (const auto* w = static_cast<const TWeapon*>(observer->ScannerWeapon); w && w->TargetShip() == t)
        g *= (sc.ScanTechScanning - 1) * w->ScanFactor + 1;
    bool all = true;
    for (TDevice* dev = t->FirstDevice(); dev; dev = dev->Next) {
        if (dev->Scanned[r]) continue;
        const UDeviceType* type = dev->DevType();
        float v = (type ? type->Scanned : 1.0f) * g;
        if (type && type->ScanLevel == 0) v *= sc.ScanUnknown;
        if (dev->IsActive()) v *= sc.ScanActive;
        if (dev->UDev && dev->UDev->KnownBy[r]) v *= sc.ScanAgain;
        if (sc.ScanBase + observer->ScanPower - v - q > Rand15Fraction()) {
            dev->SetScanned(r, true);
            observer->CrewPoints.Tally[2] += 1;
        } else {
            all = false;
        }
    }
    if (all) k.scanned = 1;
}

}  // namespace

void TShip::ScanShip(TShip* t, uint8_t identAllowed[kShipRaces]) {
    const int r = GetRaceIndex();
    if (!t || t == this || r < 0 || r >= kShipRaces || DetectPower <= 0) return;
    const ScanningTable& sc = Scanning();
    Seen k = SeenOf(t, r, RaceFlags(t, r));
    ObserveTarget(Observer(this, r, sc), sc, FactsOf(t), k, identAllowed);
    PutBack(t, r, k);
}

// ---------------------------------------------------------------- the per-race decision

void TShip::UpdateDetection() {
    const ScanningTable& sc = Scanning();
    const int own = GetRaceIndex();
    const int player = PlayerRace();
    const bool client = NetIsClient();
    for (int r = 0; r < kShipRaces; ++r) {
        if (r == own || !Battle || !Battle->HasAIRace(r) || ScanFrozen[r]) continue;
        if (!client && !DetectDisabled[r] && !KeepDetected[r]) {
            if (InRangeOf[r]) {
                const float p = 1 - UndetectChance[r];
                UndetectChance[r] = p;
                if (!KeepDetection && (p < sc.UndetectLimit || PrevDetectChance[r] - p >= sc.UndetectDelta))
                    Detected[r] = 0;
            } else {
                // Nobody of the race looked: its detection chance is 0.
                UndetectChance[r] = 0;
                if (!KeepDetection) Detected[r] = 0;
            }
        }
        const bool warn = r == player;
        const bool players = own == player;
        if (Detected[r]) {
            if (!Letters[r]) SetDetectedBy(r);
            ++DetectedTime[r];
            if (!LastDetected[r]) {
                if (warn && !players) {
                    if (Identified[r] == 0)
                        Warn(this, 57);
                    else if (Identified[r] == 1 && IsHostileToPlayer())
                        Warn(this, 67 + WarningKind(this));
                }
                if (DetectedBy[r]) DetectedBy[r]->CrewPoints.Tally[2] += 1;
                SendRaceRecord(this, 1230, r, 1, Letters[r]);
                RaiseDetectionEvent(this, "Detected", r, "navpoint", Vars::IdOrZero(NavigPoint[r]));
                SetDetectedState(r, false);
            }
        } else if (LastDetected[r]) {
            if (warn && IsHostileToPlayer()) Warn(this, 63 + WarningKind(this));
            SetDetectedState(r, true);
            ClearReferences(r);
            SendRaceRecord(this, 1230, r, 0, 0);
            RaiseDetectionEvent(this, "Undetected", r, "navpoint", Vars::IdOrZero(NavigPoint[r]));
        }
        if (Identified[r] != LastIdentified[r]) {
            if (warn && Identified[r] == 1) {
                if (IsAlliedToPlayer())
                    Warn(this, 62);
                else if (IsHostileToPlayer())
                    Warn(this, 58 + WarningKind(this));
            }
            SendRaceRecord(this, 1240, r, uint8_t(Identified[r]), -1);
            RaiseDetectionEvent(this, "Identified", r, "identlevel", float(uint8_t(Identified[r])));
        }
        if (Scanned[r] != LastScanned[r]) {
            SendRaceRecord(this, 1250, r, Scanned[r], -1);
            RaiseDetectionEvent(this, "Scanned", r, nullptr, 0);
        }
    }
    KeepDetection = 0;
    std::copy(std::begin(Detected), std::end(Detected), std::begin(LastDetected));
    std::copy(std::begin(Identified), std::end(Identified), std::begin(LastIdentified));
    std::copy(std::begin(Scanned), std::end(Scanned), std::begin(LastScanned));
}

// ---------------------------------------------------------------- known by script

namespace {
void KnownRecord(TShip* ship, int race) {
    TRecord r(1228);
    r.U16(UnitNumber(ship)).U8(uint32_t(race));
    r.Record();
}
}  // namespace

void TShip::MakeFullyKnown() {
    FullyKnown = true;
    RemoveNavigPoints();
    const int own = GetRaceIndex();
    for (int r = 0; r < kShipRaces; ++r) {
        Detected[r] = LastDetected[r] = 1;
        Identified[r] = LastIdentified[r] = 1;
        Scanned[r] = LastScanned[r] = 1;
        SurpriseTime[r] = 0;
        if (r != own) SetDetectedBy(r);
        for (TDevice* d = FirstDevice(); d; d = d->Next) d->SetScanned(r, true);
    }
    DetectedFade = 0;
    KnownRecord(this, 255);
}

void TShip::MakeKnownTo(int r) {
    if (r < 0 || r >= kShipRaces) return;
    SetDetectedState(r, false);
    Detected[r] = LastDetected[r] = 1;
    Identified[r] = LastIdentified[r] = 1;
    Scanned[r] = LastScanned[r] = 1;
    DetectedFade = 0;
    SurpriseTime[r] = 0;
    SetDetectedBy(r);
    for (TDevice* d = FirstDevice(); d; d = d->Next) d->SetScanned(r, true);
    KnownRecord(this, r);
}

void TShip::ResetDetectionFor(int r) {
    if (r < 0 || r >= kShipRaces) return;
    SetDetectedState(r, false);
    UndetectChance[r] = PrevDetectChance[r] = 0;
    InRangeOf[r] = KeepDetected[r] = 0;
    DetectedBy[r] = nullptr;
    DetectedTime[r] = 0;
}

// ---------------------------------------------------------------- entrenchment

void TShip::UpdateEntrenchment() {
    EntrenchCover = 0;
    if (!BehaviourFlags[4] || !HasRace() || !Battle || EntrenchesOthers(this)) return;
    const float range = Scanning().EntrenchRange;
    for (TShip* e = Battle->Ships.First; e; e = e->Next) {
        if (e == this || !EntrenchesOthers(e) || e->Radius <= 0 || range <= 0) continue;
        const float dist = VectorLength(VectorSub(WorldPosition(e), WorldPosition(this)));
        const float x = 1 - (dist - e->Radius) / (range * e->Radius);
        if (x > 0) EntrenchCover += (1 - Radius / e->Radius) * std::min(x, 1.0f);
    }
}

// ---------------------------------------------------------------- the scene's pass

void RunScanPass(TBattle* scene) {
    if (!scene) return;
    if (NetIsClient()) {
        // A client only reports what the host's records set.
        for (TShip* s = scene->Ships.First; s; s = s->Next)
            if (s->HasRace() && s->BehaviourFlags[9]) s->UpdateDetection();
        return;
    }
    // The lists live in the battle and keep their room, so a running
    // battle's pass allocates nothing.
    TBattle::ScanStorage& room = scene->ScanRoom;
    std::vector<TShip*>& observers = room.observers;
    std::vector<TShip*>& targets = room.targets;
    observers.clear();
    targets.clear();
    for (TShip* s = scene->Ships.First; s; s = s->Next) {
        if (!s->HasRace() || !(s->BehaviourFlags[8] || s->BehaviourFlags[9])) continue;
        s->PrepareScan();
        if (s->BehaviourFlags[8]) observers.push_back(s);
        if (s->BehaviourFlags[9]) targets.push_back(s);
    }
    uint8_t identAllowed[kShipRaces];
    std::fill(std::begin(identAllowed), std::end(identAllowed), 1);
    // Strongest first; ties keep the ships' order.
    SortStable(observers, room.spare, ScanObserverFirst);
    // What the observers read of each target is gathered once a pass, not
    // once per observer, and what each observing race knows of it is
    // copied into one row per race: a pass over a few hundred ships would
    // otherwise reach into every 40 KB ship for every observer, and a
    // battle twice as large would cost more than four times as much.
    // Nothing unscans a device during the pass, so a device scanned at its
    // start stays scanned.
    std::vector<TBattle::ScanStorage::Target>& facts = room.facts;
    facts.clear();
    for (TShip* t : targets) facts.push_back(FactsOf(t));
    const size_t n = targets.size();
    int row[kShipRaces];
    std::fill(std::begin(row), std::end(row), -1);
    int races[kShipRaces];
    size_t observing = 0;
    for (TShip* o : observers) {
        const int r = o->GetRaceIndex();
        if (r < 0 || r >= kShipRaces || o->DetectPower <= 0 || row[r] >= 0) continue;
        row[r] = int(observing);
        races[observing++] = r;
    }
    std::vector<Seen>& seen = room.seen;
    seen.resize(observing * n);
    for (size_t i = 0; i < n; ++i) {
        TShip* t = targets[i];
        uint8_t scannedAll[kShipRaces];
        std::fill(std::begin(scannedAll), std::end(scannedAll), kRaceScannedAll);
        for (TDevice* d = t->FirstDevice(); d; d = d->Next)
            for (size_t j = 0; j < observing; ++j)
                if (!d->Scanned[races[j]]) scannedAll[races[j]] = 0;
        for (size_t j = 0; j < observing; ++j) {
            const int r = races[j];
            seen[j * n + i] = SeenOf(t, r, RaceFlags(t, r) | scannedAll[r]);
        }
    }
    const ScanningTable& sc = Scanning();
    for (TShip* o : observers) {
        const int r = o->GetRaceIndex();
        if (r < 0 || r >= kShipRaces || o->DetectPower <= 0) continue;
        const Observer eye(o, r, sc);
        Seen* known = &seen[size_t(row[r]) * n];
        for (size_t i = 0; i < n; ++i)
            if (facts[i].race != r && facts[i].ship != o) ObserveTarget(eye, sc, facts[i], known[i], identAllowed);
    }
    for (size_t j = 0; j < observing; ++j)
        for (size_t i = 0; i < n; ++i) PutBack(targets[i], races[j], seen[j * n + i]);
    if (gProbeKeep) gProbeKeep(scene);
    for (TShip* t : targets) t->UpdateDetection();
}
