// The long-range jump of a battle ship: the drive charges while a gravity
// distortion grows, the ship turns into its jump direction, races away and
// leaves the battle, a long-range fleet marker taking its place. Also the
// set-up: the scripted jump direction and the arrival by a long-range
// fleet, which ends in the arrival phase of the same run.
#include <cmath>
#include "basic/core/error.h"
#include "basic/maths/commonmath.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sgravdist.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "basic/render/dutils.h"
#include "tactics/scene/tnetscene.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tsupport.h"
#include "platform/random.h"
#include "basic/maths/angles.h"

namespace {

constexpr int kDirectionTries = 20;
constexpr float kAlignedDot = 0.98f;
constexpr float kJumpDistance = 50000;
constexpr float kJumpSpeed = 300000;
constexpr int kJumpSound = 117;
constexpr int kJumpFlash = 31;
constexpr int kLongRangeLeft = 4;  // removal reason: long-range jump

void PlayAt(int id, const Vector3& at, float level) {
    if (DSoundSet* set = EfxBase ? EfxBase->SoundSet : nullptr) {
        const float p[3] = {at.x, at.y, at.z};
        set->PlaySound3D(p, id, 0, level);
    }
}

// The mission's global rules hear of the jump (never on a client).
void RaiseLongRangeEvent(TShip* ship, const char* name) {
    TBattle* b = ship->Battle;
    if (!b || !b->RaisesEvents || !ActiveMissionRules || NetIsClient()) return;
    VarTree args;
    args.SetVar("ship", IdToFloat(ship->GetID()));
    cRuleSet::FireEvent(ActiveMissionRules, &args, name);
}

Vector3 ShipForward(const TShip& ship) {
    Matrix4 heading;
    EulerToMatrix(&heading, {}, ship.MvRotOrg.Position);
    return NormalizedVector(TransformNormal(Vector3{0, 0, 1}, heading));
}

// A direction within the cone around the race's jump-out direction whose
// ray from the ship meets no ship; after the last try the last candidate.
Vector3 ChooseJumpDirection(TScene* scene, const TShip& ship) {
    const Vector3 raceDir = scene->GetLongRangeDir(ship.GetRaceIndex());
    const Matrix4 turn = OrientationFromDirection(raceDir);
    // A battle area (the scene's radius, see tmotion.cpp) widens the cone.
    const float cone = (scene->SceneRadius != 0 ? 40.0f : 10.0f) * kDegree;
    const Vector3 from = ship.MvPos.Position;
    Vector3 candidate = raceDir;
    for (int i = 0; i < kDirectionTries; ++i) {
        const float yaw = (Rand15Fraction() * 2 - 1) * cone, pitch = (Rand15Fraction() * 2 - 1) * cone;
        const Vector3 local{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
        candidate = NormalizedVector(TransformNormal(local, turn));
        SIntersector* hit = nullptr;
        float distance = 0;
        if (!scene->IntersectShips(from, candidate, &hit, &distance) || !hit) break;
    }
    return candidate;
}

// The drawn funnel follows the state: its level and the point far along
// its direction.
void SyncLongRangeEffect(TShip* ship) {
    if (SGravDist* g = ship->LongRangeEfx) {
        g->Level = ship->LongRangeEfxLevel;
        g->Target = VectorAdd(ship->WorldPos, VectorScale(ship->LongRangeEfxDir, 10000.0f));
    }
}

// The last scripted direction and the side direction made for it: ships
// sent exactly the same way share both.
struct LastScriptedDir {
    bool Set = false;
    Vector3 Direction{}, Side{};
} g_lastDir;

// The direction turned by 50 to 80 degrees of either sign in pitch and yaw.
Vector3 SideDirection(const Vector3& d) {
    const float s1 = Rand15Fraction() < 0.5f ? -1.0f : 1.0f, s2 = Rand15Fraction() < 0.5f ? -1.0f : 1.0f;
    const float yaw = s1 * (50 + Rand15Fraction() * 30) * kDegree, pitch = s2 * (50 + Rand15Fraction() * 30) * kDegree;
    Matrix4 turn;
    EulerToMatrix(&turn, {}, Vector3{pitch, yaw, 0});
    return TransformNormal(d, turn);
}

}  // namespace

bool TShip::CreateLongRangeEffect() {
    if (LongRangeEfxOn) return true;
    LongRangeEfxOn = true;
    LongRangeEfxLevel = 0;
    LongRangeEfxDir = LongRangeDir;
    // The funnel needs the battle's flares and a sound set; a battle without
    // them (no sound device, tests) keeps the state alone.
    if (Battle && Battle->FlareSet && Battle->EfxBase && Battle->EfxBase->SoundSet) {
        LongRangeEfx = new SGravDist;
        QASSERT_AT(LongRangeEfx->Init(this), "(LongRangeEfx = new SGravDist)->Init(this)", __FILE__, __LINE__);
        QASSERT_AT(LongRangeEfx->PrepareTree(), "LongRangeEfx->PrepareTree()", __FILE__, __LINE__);
    }
    SyncLongRangeEffect(this);
    return true;
}

void TShip::ReleaseLongRangeEffect() {
    delete LongRangeEfx;
    LongRangeEfx = nullptr;
    LongRangeEfxOn = false;
    LongRangeEfxLevel = 0;
}

void TShip::SetLongRangeDir(const Vector3& direction) {
    const Vector3 d = NormalizedVector(direction);
    if (!g_lastDir.Set || d.x != g_lastDir.Direction.x || d.y != g_lastDir.Direction.y ||
        d.z != g_lastDir.Direction.z) {
        g_lastDir.Set = true;
        g_lastDir.Direction = d;
        g_lastDir.Side = SideDirection(d);
    }
    LongRangeDir = d;
    LongRangeDir1 = g_lastDir.Side;
    LongRangeDirSet = true;
}

void TShip::LongRangeArrive() {
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene) return;
    if (!LongRangeDirSet) {
        const int race = std::clamp(GetRaceIndex(), 0, TScene::kRaces - 1);
        LongRangeDir = scene->GetLongRangeDir(race);
        LongRangeDir1 = scene->LongRangeDir1[race];
    }
    auto* fleet = new TLRFleet;
    const bool made = fleet->Init(scene, LongRangeDir, LongRangeDir1, this);
    QASSERT_AT(made, "(new TLRFleet)->Init(tScene, LongRangeDir, LongRangeDir1, this)", __FILE__, __LINE__);
}

void TShip::UpdateLongRange(float dt) {
    auto* scene = dynamic_cast<TScene*>(Battle);
    if (!scene || !BehaviourFlags[4]) return;
    const bool running = HasRace() && LongRangeDrive && LongRangeDrive->IsActive();
    if (!running) {
        if (LongRangeEfxOn) {
            LongRangeEfxLevel -= dt * 0.2f;
            if (LongRangeEfxLevel <= 0) ReleaseLongRangeEffect();
            SyncLongRangeEffect(this);
        }
        LongRangeSoundOn = 0;
        LongRangeProgress = 0;
        return;
    }
    float& p = LongRangeProgress;
    if (p < 2 && !Engine) {
        ActivateBestEngine();
        if (!Engine) {
            LongRangeDrive->SetActive(false, false);
            return;
        }
    }
    if (!LongRangeEfxOn) {
        if (!LongRangeDirSet) {
            LongRangeDir = ChooseJumpDirection(scene, *this);
            LongRangeDir1 = scene->LongRangeDir1[std::clamp(GetRaceIndex(), 0, TScene::kRaces - 1)];
        }
        CreateLongRangeEffect();
        LongRangeEfxDir = LongRangeDir;
        LongRangeSoundOn = 0;
        RaiseLongRangeEvent(this, "LongRangeActivated");
    }
    SyncLongRangeEffect(this);  // last step's level
    if (p < 1) {
        LongRangeEfxLevel = p;
        p += dt * 0.1f;
        // Fully charged: a ship that has yet to turn waits at full intensity.
        if (p >= 1) LongRangeEfxLevel = 1;
        return;
    }
    if (p < 10) {
        if (VectorDot(ShipForward(*this), LongRangeDir) <= kAlignedDot) return;
        if (!LongRangeSoundOn) {
            AIRemove();
            ClearReferences(-1);
            PlayAt(kJumpSound, MvPos.Position, 1.0f);
            LongRangeSoundOn = 1;
        }
        if (p < 2) {
            LongRangeEfxLevel = p;
            p += dt * 2;
            if (p >= 2) {
                p = 2;
                if (Engine) Engine->SetActive(false, false);
                LatestEngine = nullptr;
                const float t = std::sqrt(1.0f / 3.0f);
                MvPos.Set(MvPos.Position, VectorScale(LongRangeDir, kJumpSpeed * t), {});
                MvPos.MoveTo(t, VectorAdd(MvPos.Position, VectorScale(LongRangeDir, kJumpDistance)),
                             VectorScale(LongRangeDir, kJumpSpeed * t));
            }
            return;
        }
        if (MvPos.Moving) return;
        LongRangeDrive->SetActive(false, false);
        const Vector3 at = MvPos.Position;
        SEfx::Create(scene, kJumpFlash, 1.0f, &at);  // plays and recycles itself
        auto* fleet = new TLRFleet;
        const bool made = fleet->Init(scene, LongRangeDir, LongRangeDir1, nullptr);
        QASSERT_AT(made, "(new TLRFleet)->Init(tScene, LongRangeDir, LongRangeDir1)", __FILE__, __LINE__);
        if (uShip) scene->EscapedShips.Append(uShip);
        DelEvent = kLongRangeLeft;
        if (!scene->IsDeferred(this)) scene->DeferDelete(this);
        return;
    }
    // The arrival phase: the drive carried the ship in.
    if (MvPos.Moving) return;
    LongRangeDrive->SetActive(false, false);
    ActivateBestEngine();
    LongRangeEfxLevel = 1;
    p = 0;
    RaiseLongRangeEvent(this, "LongRangeArrived");
}
