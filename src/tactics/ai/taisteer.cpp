// Unit AI steering: weighted motion requests of one condition cycle, the
// leashes of territory, guard and formation, cover and detour waypoints,
// and Steer, which writes the strongest requests, the territory's own
// motion and the avoidance of harmful areas into the ship's motion list.

#include <algorithm>
#include <cmath>

#include "platform/random.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/scene/tscene.h"
#include "tactics/shipmotion/tmotion.h"
#include "tactics/ship/tship.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShipMotions = kMaxClosing;  // entries of the ship's motion list

Vector3 EffectCentre(const UEffect* fx) { return Vector3{fx->Center[0], fx->Center[1], fx->Center[2]}; }

// The point at the offset from the centre towards the ship (a random
// direction when the ship stands at the centre).
Vector3 TowardsShip(const Vector3& centre, const Vector3& ship, float offset) {
    // A ship exactly at the centre has no direction to normalise, so the length test also keeps
    // the division below from dividing by zero.
    Vector3 dir = VectorSub(ship, centre);
    const float len = VectorLength(dir);
    dir = len > 0 ? VectorScale(dir, 1.0f / len) : AIRandomDirection();
    return VectorAdd(centre, VectorScale(dir, offset));
}

// Whether the ray from a towards b meets the sphere before reaching b.
bool RayMeetsSphere(const Vector3& a, const Vector3& b, const Vector3& centre, float radius) {
    // Puts a + t*d into the sphere's equation and solves for the nearer root, with bq as half the
    // linear coefficient. From x=0 to x=10 with a sphere of radius 1 at x=5: len2=100, bq=-50,
    // c=24, disc=100, so t=(50-10)/100=0.4 and the ray is blocked. A start inside the sphere gives
    // a negative t and counts as not blocked.
    const Vector3 d = VectorSub(b, a);
    const float len2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (len2 <= 0 || radius <= 0) return false;
    const Vector3 f = VectorSub(a, centre);
    const float bq = f.x * d.x + f.y * d.y + f.z * d.z;
    const float c = f.x * f.x + f.y * f.y + f.z * f.z - radius * radius;
    const float disc = bq * bq - len2 * c;
    if (disc < 0) return false;
    const float t = (-bq - std::sqrt(disc)) / len2;
    return t >= 0 && t < 1;
}

// The ship publishes its motion list; a multiplayer host sends a changed
// list to its clients.
void PublishMotions(TShip* ship) {
    if (ship) ship->SendClosings();
}

// The ship's motion list under construction: at most ten entries; past
// ten a stronger entry replaces the weakest (the last of equals).
struct ShipMotionWriter {
    TShip* ship;
    int count = 0;
    void Put(const ClosingOrder& c) {
        if (count < kShipMotions) {
            ship->Closing[count++] = c;
            return;
        }
        int weakest = 0;
        for (int i = 1; i < kShipMotions; ++i)
            if (ship->Closing[i].Strength <= ship->Closing[weakest].Strength) weakest = i;
        // The comparison is strict, so a newcomer that only equals the weakest entry is dropped
        // and the older one stays.
        if (c.Strength > ship->Closing[weakest].Strength) ship->Closing[weakest] = c;
    }
};

ClosingOrder PointMotion(const Vector3& p, float intensity, int kind) {
    ClosingOrder c;
    c.Mode = kMotionPoint;
    c.Strength = intensity;
    c.AbsPos = p;
    c.Tag = kind;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- requests

AIMotion* TAIDecMaker::AppendMotion() {
    // A full list yields null and the request is dropped, so each caller has to test the result
    // before writing to it.
    if (MotionCount >= kAIMaxMotions) return nullptr;
    AIMotion* m = &Motions[MotionCount++];
    *m = AIMotion{};
    return m;
}

void TAIDecMaker::ClearMotions() {
    for (int i = 0; i < MotionCount; ++i) Motions[i] = AIMotion{};
    MotionCount = 0;
}

// Returns how many times the suppression requirement is covered by the energy left at weight w, or
// 0 when nothing is left over. With output 100, consumption 10, reserve 80 and type 1, the bonus
// is 50. Weight 1 then leaves 150-110=40 and weight 0.8 leaves 120-110=10, so a requirement of 5
// gives 8 and 2. Callers compare the result directly with area levels.
float TAIDecMaker::EnergySurplus(float w) const {
    if (!Ship || !Universe) return 0;
    // The support category feeds the suppression of harmful levels.
    const float O = Ship->CategoryOutput[4], C = Ship->Consumption[4], R = Ship->TotalReserve;
    const int m = Ship->ConsumptionType[4];
    const float bonus = m == 1 ? O * 0.5f : m == 2 ? O : 0.0f;
    const float s = (O + std::min(bonus, R)) * w - (O + C);
    const float req = Universe->EnergySystem.RadiationSuppReq;
    if (!(s > 0) || !(req > 0)) return 0;
    return s / req;
}

// Scales a wish of weight w to be at P by three independent factors, each from 0 to 1: territory,
// guard and formation. A factor drops to 0 as soon as the leash's own intensity exceeds the wish
// it has weakened, so a weak request cannot pull the ship off its leash.
float TAIDecMaker::MotionWeight(float w, const Vector3& P) const {
    float t = 1;
    if (Territory.Center) {
        const float d = AIDistance(P, AIVarsPosition(Territory.Center));
        if (d < Territory.MinRadius || d > Territory.MaxRadius) {
            const float span = Territory.DecayRadius - Territory.MaxRadius;
            // Without a decay zone beyond MaxRadius the limit is hard, and this branch also avoids
            // dividing by a zero span.
            if (span <= 0) {
                t = 0;
            } else {
                // The overshoot is measured from whichever border was crossed, but both sides fade
                // over the same span. With MaxRadius 1000, DecayRadius 1500 and d=1200, o is 200
                // and t is 0.6. A wish of 0.8 shrinks to 0.48, which survives a territory
                // intensity of 0.4 but not one of 0.5.
                const float o = d < Territory.MinRadius ? Territory.MinRadius - d : d - Territory.MaxRadius;
                t = o >= span ? 0 : 1 - o / span;
                if (Territory.Intensity > t * w) t = 0;
            }
        }
    }
    float g = 1;
    if (Command.Guard.Active && Command.Guard.Ship) {
        const float d = AIDistance(P, AIShipPosition(Command.Guard.Ship));
        // The guard factor has no free inner zone: it is 1 only at the guarded ship and falls
        // linearly to 0 at the radius. A zero radius takes the first branch, so it is never a
        // divisor.
        g = d >= Command.Guard.Radius ? 0 : 1 - d / Command.Guard.Radius;
        if (g < 1 && Command.Guard.Intensity > g * w) g = 0;
    }
    float f = 1;
    // Only a follower is bound to its slot. A leader, or a unit without a leader, keeps f at 1.
    if (!Formation.IsLeader && Formation.LeaderUnit) {
        const float d = AIDistance(P, Formation.SlotPoint(2));
        f = d >= Formation.DecayRadius ? 0 : 1 - d / Formation.DecayRadius;
        if (f < 1 && Formation.Intensity > f * w) f = 0;
    }
    return w * t * g * f;
}

// Keeps one approach at a time. The first entry that is an approach to whatever ship, or a retreat
// from this one, is overwritten if the new request wins; otherwise a new entry is appended.
void TAIDecMaker::AddMoveToShip(float w, TShip* ship, int band) {
    if (!(w > 0) || !ship) return;
    const float c = MotionWeight(w, AIShipPosition(ship));
    if (!(c > 0)) return;
    // For band 2 the harm level at the target must be bearable with the energy left at the already
    // reduced weight c, not at the requested w.
    if (band == 2 && ship->AreaLevels[2] > EnergySurplus(c)) return;
    AIMotion* m = nullptr;
    for (int i = 0; i < MotionCount && !m; ++i)
        if (Motions[i].Type == kMotionToShip || (Motions[i].Type == kMotionAway && Motions[i].Target == ship))
            m = &Motions[i];
    if (m) {
        // The heavier entry stays. On equal weight an approach to the same or a closer band stays
        // too, while a retreat of equal weight gives way to the approach.
        if (m->Weight > c) return;
        if (m->Weight == c && m->Type == kMotionToShip && m->Band <= band) return;
    } else if (!(m = AppendMotion())) {
        return;
    }
    *m = AIMotion{false, kMotionToShip, ship, band, Vector3{0, 0, 0}, c, kMotionCommand};
}

// Retreats do not pass through MotionWeight, so territory, guard and formation never weaken them.
// Either of the two danger bits suppresses requests of the danger kind, but leaves other kinds
// alone.
void TAIDecMaker::AddAwayFromShip(float w, TShip* ship, int band, int kind) {
    if (!(w > 0) || !ship) return;
    if (kind == kMotionDanger && (Forbid & (kForbidDanger | kForbidDanger2))) return;
    AIMotion* m = nullptr;
    for (int i = 0; i < MotionCount && !m; ++i)
        if ((Motions[i].Type == kMotionToShip || Motions[i].Type == kMotionAway) && Motions[i].Target == ship)
            m = &Motions[i];
    if (m) {
        // An approach to the same ship wins if it is at least as heavy. Otherwise the entry turns
        // into a retreat with the larger band and the larger weight of the two: band 2 at 0.4
        // merged with band 1 at 0.6 becomes band 2 at 0.6.
        if (m->Type == kMotionToShip && m->Weight >= w) return;
        band = std::max(band, m->Band);
        w = std::max(w, m->Weight);
    } else if (!(m = AppendMotion())) {
        return;
    }
    *m = AIMotion{false, kMotionAway, ship, band, Vector3{0, 0, 0}, w, kind};
}

// Point requests are never merged, so each accepted call takes a list entry of its own. The
// optional area check uses the surplus at the reduced weight, as in AddMoveToShip.
void TAIDecMaker::AddMoveToPoint(float w, const Vector3& P, int kind, bool checkArea) {
    if (!(w > 0)) return;
    const float c = MotionWeight(w, P);
    if (!(c > 0)) return;
    if (checkArea && Scene && Scene->EffectLevelAt(P, 2) > EnergySurplus(c)) return;
    if (AIMotion* m = AppendMotion()) *m = AIMotion{false, kMotionPoint, nullptr, 0, P, c, kind};
}

// ---------------------------------------------------------------- cover and detours

bool TAIDecMaker::FindCover(float s, Vector3* out, bool inTerritory, bool perRadius) const {
    if (!Scene || !Ship) return false;
    const Vector3 here = AIShipPosition(Ship);
    const bool shell = inTerritory && Territory.Center;
    const Vector3 centre = shell ? AIVarsPosition(Territory.Center) : Vector3{0, 0, 0};
    TShip* cover = nullptr;
    float best = 0;
    for (TShip* o = Scene->Ships.First; o; o = o->Next) {
        if (o == Ship || !o->uShip || o->uShip->Behaviour == 0 || !o->IsCollidable()) continue;
        // Only ships that this race has both detected and identified may serve, so the AI does not
        // use knowledge it lacks.
        if (!o->Detected[RaceIndex] || o->Identified[RaceIndex] == 0) continue;
        const Vector3 p = AIShipPosition(o);
        if (shell) {
            const float d = AIDistance(p, centre);
            if (d < Territory.MinRadius || d > Territory.MaxRadius) continue;
        }
        if (o->AreaLevels[2] > s) continue;
        float d = AIDistance(p, here);
        // Dividing by the radius favours big ships: one of radius 100 at distance 1500 scores 15
        // and beats one of radius 50 at 1000, which scores 20.
        if (perRadius && o->Radius > 0) d /= o->Radius;
        if (!cover || d < best) cover = o, best = d;
    }
    if (!cover) return false;
    const Vector3 cp = AIShipPosition(cover);
    // Leaves a fifth of the summed radii as a gap between the hulls: radii of 50 and 100 give a
    // distance of 180 between the centres.
    const float reach = (Ship->Radius + cover->Radius) * 1.2f;
    int bestScore = 0;
    for (int j = 1; j < kAIUnits; ++j) {
        const TAIUnit* uj = Unit->UnitAt(j);
        if (!uj || uj->Stance != 2 || !uj->Ship) continue;
        Vector3 dir = VectorSub(cp, AIShipPosition(uj->Ship));
        const float len = VectorLength(dir);
        if (len <= 0) continue;
        // The candidate lies on the far side of the cover as seen from hostile unit j, so j is
        // blocked by construction and the score starts at 1. Each other hostile unit whose line to
        // the candidate crosses the cover adds one.
        const Vector3 cand = VectorAdd(cp, VectorScale(dir, reach / len));
        int score = 1;
        for (int k = 1; k < kAIUnits; ++k) {
            const TAIUnit* uk = Unit->UnitAt(k);
            if (k == j || !uk || uk->Stance != 2 || !uk->Ship) continue;
            score += RayMeetsSphere(cand, AIShipPosition(uk->Ship), cp, cover->Radius);
        }
        if (score > bestScore) bestScore = score, *out = cand;
    }
    // With no hostile unit to hide from, the spot on the ship's own side of the cover is taken.
    if (bestScore == 0) *out = TowardsShip(cp, here, reach);
    return true;
}

// Looks for a stopover on the way to the commanded target and adds it as a point request. True
// means that a waypoint was found, even if its weight came out as 0 or the motion list was full.
bool TAIDecMaker::AddDetourWaypoint() {
    if (!Scene || !Ship) return false;
    TShip* target = Command.MoveToShip;
    // A target ship this race does not detect must not give away its position, so the commanded
    // position is used instead.
    const bool known = target && (target->GetRaceIndex() == RaceIndex || target->Detected[RaceIndex]);
    const Vector3 here = AIShipPosition(Ship);
    const Vector3 T = known ? AIShipPosition(target) : Command.MoveToPosition;
    const float D = AIDistance(here, T);
    if (known) {
        RangeClassBounds rb;
        // Within the upper bound of the wanted band the ship has arrived and needs no detour.
        if (GetRangeClass(Command.MoveToBand, &rb) && D <= rb.Upper) return false;
    }
    const float s = EnergySurplus(Command.MoveToIntensity);
    bool found = false;
    Vector3 wp{0, 0, 0};
    auto consider = [&](const Vector3& q, float limit) {
        const float toShip = AIDistance(q, here), toT = AIDistance(q, T);
        // Rejects points the ship has practically reached, points beyond the limit from the
        // target, and routes over one and a half times the direct way. With D=4000, legs of 3000
        // and 2500 pass, since 5500 is below 6000. Among the points left, the one nearest the ship
        // wins.
        if (toShip < 200 || !(toT <= limit) || toT + toShip > 1.5f * D) return;
        if (!found || toShip < AIDistance(wp, here)) wp = q, found = true;
    };
    Vector3 P;
    if (FindCover(s, &P, false, false)) {
        const float toT = AIDistance(P, T);
        if (toT < D) consider(P, toT);
    }
    for (UEntity* e : Scene->Effects) {
        const auto* fx = static_cast<const UEffect*>(e);
        if (fx->DecayType == 0) continue;
        float offset;
        if (fx->Category == 3)
            offset = 0.8f * fx->Radius;
        else if (fx->Category == 2 && s == 0)
            offset = fx->StrengthAt(s);
        else
            continue;
        if (offset < 0) continue;
        // An area's waypoint must bring the ship at least 1000 closer to the target, whereas a
        // cover ship only has to be closer at all.
        consider(TowardsShip(EffectCentre(fx), here, offset), D - 1000);
    }
    if (!found) return false;
    const float w = MotionWeight(Command.MoveToIntensity, wp);
    if (w > 0)
        if (AIMotion* m = AppendMotion()) *m = AIMotion{false, kMotionPoint, nullptr, 0, wp, w, kMotionCommand};
    return true;
}

// ---------------------------------------------------------------- steering

void TAIDecMaker::Steer() {
    if (!Enabled || !Ship) return;
    // The steering ban does not hold for a follower in a formation, which goes on steering.
    if ((Forbid & kForbidSteer) && (Formation.IsLeader || !Formation.LeaderUnit)) return;
    ShipMotionWriter out{Ship};
    auto publish = [&] {
        // Entries behind the last written one are cleared, so no motion of an earlier cycle
        // survives. Each exit after this point goes through publish, which lets a ship without
        // engines or requests drop its old list.
        for (int i = out.count; i < kShipMotions; ++i) Ship->Closing[i] = ClosingOrder{};
        Ship->NumClosing = out.count;
        PublishMotions(Ship);
    };
    if (Unit->EngineCount == 0) return publish();
    if (!Territory.Center) {
        if (MotionCount == 0) return publish();
        // Marking the territory as taken keeps territoryMotion from being called, which would need
        // the missing centre.
        TerritoryTaken = true;
    }
    if (Forbid & kForbidTerritory) TerritoryTaken = true;

    const Vector3 here = AIShipPosition(Ship);
    auto shell = [&] {
        ClosingOrder c;
        c.Mode = kMotionShell;
        c.Strength = Territory.Intensity;
        c.TerrCenter = Territory.Center;
        c.TerrMinRad = Territory.MinRadius;
        c.TerrMaxRad = Territory.MaxRadius;
        c.Tag = kMotionTerritory;
        return c;
    };
    auto territoryMotion = [&]() -> ClosingOrder {
        const float I = Territory.Intensity;
        const Vector3 centre = AIVarsPosition(Territory.Center);
        switch (Territory.Command) {
            case 1:
                // Outside MinRadius the ship heads for a point 100 beyond that radius on its own
                // side of the centre. Once inside, the shell motion takes over.
                if (AIDistance(here, centre) > Territory.MinRadius)
                    return PointMotion(TowardsShip(centre, here, Territory.MinRadius + 100), I, kMotionTerritory);
                return shell();
            case 2: return PointMotion(Territory.Target, I, kMotionTerritory);
            case 3: {
                // Hiding places are tried in a fixed order: a cover ship in the territory, a
                // category 3 effect, a category 2 effect if there is surplus energy, and last the
                // plain shell.
                const float s = EnergySurplus(I);
                Vector3 P;
                if (FindCover(s, &P, true, true)) return PointMotion(P, I, kMotionTerritory);
                auto inShell = [&](const Vector3& p) {
                    const float d = AIDistance(p, centre);
                    return d >= Territory.MinRadius && d <= Territory.MaxRadius;
                };
                // Best point by value, ties by nearness to the ship.
                bool any = false;
                float bestValue = 0, bestDist = 0;
                Vector3 best{0, 0, 0};
                auto offer = [&](const Vector3& p, float value) {
                    if (!inShell(p)) return;
                    const float d = AIDistance(p, here);
                    if (!any || value > bestValue || (value == bestValue && d < bestDist))
                        any = true, bestValue = value, bestDist = d, best = p;
                };
                for (UEntity* e : Scene->Effects) {
                    const auto* fx = static_cast<const UEffect*>(e);
                    if (fx->DecayType == 0 || fx->Category != 3) continue;
                    const Vector3 dir = AIRandomDirection();
                    // Picks a random depth of at least a tenth of the radius: a draw of 16384
                    // gives 0.3+0.1, so 0.4 of it.
                    const float dist = (float(Rand15()) * 0.6f / 32768.0f + 0.1f) * fx->Radius;
                    offer(VectorAdd(EffectCentre(fx), VectorScale(dir, dist)), fx->Strength);
                }
                if (any && bestValue > 0) return PointMotion(best, I, kMotionTerritory);
                if (s == 0) return shell();
                // Clearing the flag is enough to restart the search, because the first accepted
                // offer overwrites value, distance and point.
                any = false;
                for (UEntity* e : Scene->Effects) {
                    const auto* fx = static_cast<const UEffect*>(e);
                    if (fx->DecayType == 0 || fx->Category != 2) continue;
                    const float r = fx->StrengthAt(s);
                    if (r < 0) continue;
                    // A point away from the centre is worth s, while an effect that allows the
                    // centre itself (r is 0) counts with its full strength.
                    offer(TowardsShip(EffectCentre(fx), here, r), r != 0 ? s : fx->Strength);
                }
                if (any && bestValue > 0) return PointMotion(best, I, kMotionTerritory);
                return shell();
            }
            default: return shell();
        }
    };

    // The strongest requests, at most "MaxSimMotions" of them (and never
    // more than the ship's list holds).
    const int maxSim = std::clamp(Universe ? Universe->AISystem.MaxSimMotions : 0, 0, kShipMotions);
    for (int slot = 0; slot < maxSim; ++slot) {
        AIMotion* M = nullptr;
        for (int i = 0; i < MotionCount; ++i)
            if (!Motions[i].Taken && (!M || Motions[i].Weight > M->Weight)) M = &Motions[i];
        // The territory competes like a request and uses up a slot. It goes first on equal weight:
        // intensity 0.5 against requests of 0.7, 0.5 and 0.3 with three slots gives 0.7, the
        // territory, then 0.5, and 0.3 is left out.
        if (!TerritoryTaken && !(M && M->Weight > Territory.Intensity)) {
            out.Put(territoryMotion());
            TerritoryTaken = true;
            continue;
        }
        if (!M) break;
        M->Taken = true;
        ClosingOrder c;
        c.Mode = uint32_t(M->Type);
        c.Strength = M->Weight;
        c.Tag = M->Kind;
        if (M->Type == kMotionPoint) {
            c.AbsPos = M->Point;
        } else {
            c.Ship = M->Target;
            c.Range = uint32_t(std::max(0, M->Band));
        }
        out.Put(c);
    }

    // Harmful areas the ship cannot endure at the energy of its first motion.
    const float a = out.count > 0 ? EnergySurplus(Ship->Closing[0].Strength) : 0.0f;
    for (UEntity* e : Scene->Effects) {
        const auto* fx = static_cast<const UEffect*>(e);
        if (fx->Category != 2 || fx->DecayType == 0) continue;
        if (a > 0 && a >= fx->Strength) continue;
        const float d = fx->StrengthAt(a);
        if (!(d > 0)) continue;
        ClosingOrder c;
        c.Mode = kMotionAvoid;
        c.Strength = 1.0f;
        c.TerrCenter = e;
        // Both radii get the same value, so a distance of 600 from StrengthAt is passed on as 500.
        c.TerrMinRad = c.TerrMaxRad = d / 1.2f;
        out.Put(c);
    }
    publish();
}
