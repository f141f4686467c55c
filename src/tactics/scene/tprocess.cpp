// The battle's frame step: how fast battle time runs, the fixed steps, and
// the periodic passes each step drives (network cursor, environment,
// scanning, race-AI countdowns, image effects, rules, ambient effects,
// deaths), plus the two field queries of the location.
#include <cmath>
#include <cstdlib>

#include "astron/asystem.h"
#include "basic/core/error.h"
#include "basic/render/dutils.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/shields/sshield.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "script/scriptregistry.h"
#include "script/vars.h"
#include "tactics/ai/tairace.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/scene/tstep.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/sensors/tsensors.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

float Length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Moves a value towards a target by at most `step`, never past it.
float Approach(float value, float target, float step) {
    if (value < target) return std::fmin(target, value + step);
    return std::fmax(target, value - step);
}

// The first range band whose upper limit is at least d; 5 past the last.
int RangeBandOf(float d) {
    if (!Universe) return 5;
    for (int b = 1; b <= 5; ++b)
        if (Universe->RangeBands[b].limit >= d) return b;
    return 5;
}

// The rule set's owner pool must point back to it.
void CheckRulePool(cRuleSet* rules) {
    Vars* pool = rules->pool;
    QASSERT_AT(!pool || pool->GetRuleSet() == rules, "!pool || pool->GetRuleSet()==this", "..\\_game\\cRule", 156);
}

}  // namespace

float StepLength() { return Universe && Universe->EnergySystem.Period > 0 ? Universe->EnergySystem.Period : 0.04f; }

float BattleStepSeconds() { return StepLength(); }

void TScene::Process(float dt) {
    LastSteps.clear();
    LastStepsUnscaled.clear();
    const float L = StepLength();
    // 1. Speed factor F and unscaled step t.
    float F, t;
    if (!NetInSession() || (NetHostSession() && HostLocalTime)) {
        t = Frozen ? 0.0f : dt;
        F = (Paused || DragMode != 0) ? 0.0f : TimeFactor;
        if (FastMode) F = 3.0f;
        // Fast time overrides the player's pause, never the menu's.
        if (MenuPaused) F = 0.0f;
    } else {
        F = 1.0f;
        t = dt;
    }
    SScene::TimeFactor = F;
    // 2. Sound: its pitch and the life of its voices follow the scripted
    // speed, slowed further in a hub.
    if (EfxBase && EfxBase->SoundSet) {
        EfxBase->SoundSet->TimeScale = TimeFactor * (uQuarn ? kHubSoundTimeScale : 1.0f);
        SoundTimeScaled = true;
    }
    const bool pauseSounds = Frozen || Paused || MenuPaused || (WorldViewPaused && WorldViewPaused());
    if (pauseSounds != SoundsPaused) {
        SoundsPaused = pauseSounds;
        if (EfxBase && EfxBase->SoundSet) {
            if (pauseSounds)
                EfxBase->SoundSet->PauseAll(0, false);
            else
                EfxBase->SoundSet->ResumeAll();
        }
    }
    // 3. Background.
    if (aSystem) {
        aSystem->TimeFactor = F;
        aSystem->BattleScene = this;
        aSystem->BattleBackdrop = BackgroundFlareSet;
        aSystem->Update(t);
        aSystem->TimeFactor = 1.0f;
        aSystem->BattleScene = nullptr;
        aSystem->BattleBackdrop = nullptr;
    }
    // 4. Fog: the view room draws and owns the fog entity; a frame whose
    // fog could not be made ends here.
    if (FogFailed) {
        FogFailed = false;
        return;
    }
    // 5. Pulse.
    Pulse -= 2 * t;
    if (Pulse < 0.3f) Pulse = 1.0f;
    // 6. Scaled time of the frame.
    const float W = F * t;
    float R = W;
    const bool client = NetIsClient();
    for (;;) {
        // 7. Step length.
        float s;
        bool last;
        if (TimeFactor == 1.0f) {
            // Normal scripted speed: fixed steps (fast mode included).
            s = std::fmin(L, R);
            R -= s;
            if (F > 0) t = s / F;
            last = !(R > 0);
        } else {
            s = W;
            last = true;
        }
        LastSteps.push_back(s);
        LastStepsUnscaled.push_back(t);
        // 8. Clock.
        InNetSyncStep = false;
        NetTick = false;
        Time += s;
        // 9. Network synchronisation on the host.
        if (NetHostSession()) {
            NetTimer -= s;
            if (NetTimer <= 0) {
                NetTick = true;
                InNetSyncStep = true;
                NetSyncStep();
                NetTimer = 1.0f;
            }
        }
        // 10. Environment.
        EnvTick = false;
        InPeriodStep = false;
        if (!(Universe && Universe->LoadingSave)) {
            EnvTimer -= s;
            if (EnvTimer <= 0) {
                EnvTick = true;
                InPeriodStep = true;
                EnvTimer += L;
                if (aSystem && aSystem->System && aSystem->System->FogDensity > 0) {
                    aSystem->UpdateSunLight(0, Vector3{0, 0, 1});
                    LightLevel = aSystem->TotalLuminance;
                }
            }
        }
        // 11. The render camera of the previous step.
        RenderCamPos = Camera.Eye;
        RenderCamView = Camera.GetViewMatrix();
        // 12. Entities, over the light set of this step.
        StartSceneLights();
        SScene::Update(t);
        // 13. Support and radiation.
        if (EnvTick) {
            for (TShip* ship = Ships.First; ship; ship = ship->Next)
                for (TShip::TSupportEffect& r : ship->SupportEffects) r = TShip::TSupportEffect{};
            for (TShip* ship = Ships.First; ship; ship = ship->Next) {
                ship->SupportTick();
                ship->RadiationTick();
            }
        }
        // Once per energy step: friendly ships ripple the fortress shield
        // that covers them, and ionising fields strike their devices.
        if (EnvTick) {
            // The pushes of the last step are gone: each ship near a bubble
            // pushes it afresh.
            for (TShip* ship = Ships.First; ship; ship = ship->Next)
                if (ship->Shield && ship->Shield->Bubble) ship->Shield->Bubble->ClearPushes();
            for (TShip* ship = Ships.First; ship; ship = ship->Next) {
                if (!ship->Active) continue;
                ship->RippleFortressShield();
                ship->UpdateIonization();
            }
        }
        // 14, 15. Camera flash and automatic camera.
        UpdateCameraFlash();
        if (AutoCamera) RunAutoCamera(t);
        // 16. Scanning.
        ScanTimer -= s;
        if (ScanTimer <= 0 && !MovieReplay) {
            ScanPass();
            ScanTimer = Universe ? Universe->Scanning.Period : 1.0f;
        }
        // 17. Race AI.
        if (!MovieReplay) ProcessAITimers(s);
        // 18. Shake only while battle time runs.
        ShakeEnabled = s > 0;
        // 19. Camera.
        CameraPass(t);
        // 20. Image effects.
        DragTintTarget = DragMode != 0 ? 1.0f : 0.0f;
        if (DragTint) DragTint->Alpha = Approach(DragTint->Alpha, DragTintTarget, DragTintSpeed * t);
        if (Fade) {
            Fade->Alpha = Approach(Fade->Alpha, FadeTarget, FadeSpeed * s);
            if (Fade->Alpha == FadeTarget && !FadeEvent.empty()) {
                if (ActiveMissionRules && TBattle::Running && !client) {
                    VarTree args;
                    cRuleSet::FireEvent(ActiveMissionRules, &args, FadeEvent.c_str());
                    ++FadeEventsRaised;
                }
                FadeEvent.clear();
            }
        }
        // 21. Rules.
        if (RulesActive && !MovieReplay) {
            if (ActiveMissionRules) {
                CheckRulePool(ActiveMissionRules);
                ActiveMissionRules->TickMachines(s);
            }
            if (!(Universe && Universe->AISystem.Inactive))
                for (TAIRace* ai : AIRaces)
                    if (ai && ai->Tactics) {
                        CheckRulePool(ai->Tactics);
                        ai->Tactics->TickMachines(s);
                    }
            if (cRuleSet* subs = Subroutines) {
                CheckRulePool(subs);
                subs->TickMachines(s);
            }
        }
        // 22. Area effects.
        EffectTimer -= s;
        if (EffectTimer <= 0) {
            for (UEntity* e : Effects) {
                auto* fx = static_cast<UEffect*>(e);
                if (fx->Category != 2 && fx->Category != 3) continue;
                float r;
                if (fx->DecayType == 1)
                    r = fx->DecayRad;
                else if (fx->DecayType == 2)
                    r = 2 * fx->Radius;
                else
                    continue;
                const Vector3 dir = VisualRandomUnitVector();  // the sparks are only shown
                const float u = VisualRand15Fraction();
                const Vector3 P{fx->Center[0] + dir.x * u * r, fx->Center[1] + dir.y * u * r,
                                fx->Center[2] + dir.z * u * r};
                const float K = EffectLevelAt(P, fx->Category);
                const float u1 = VisualRand15Fraction();
                SpawnEffect(fx->Category == 2 ? 21 : 22, (0.03f + 0.02f * u1) * fx->Radius, P,
                            fx->Category == 2 ? Vector3{0.1f * K, 0.03f * K, 0} : Vector3{K, K, K});
            }
            EffectTimer = 0.2f + 0.15f * VisualRand15Fraction();
        }
        // 23. Hub field and dust.
        if (uQuarn) {
            ShakeAmplitude += 5 * QuarnFieldAt(RenderCamPos, nullptr);
            DustTimer -= t;
            if (DustTimer <= 0) {
                const Vector3 P{RenderCamPos.x + (VisualRand15Fraction() * 2 - 1) * 5000, RenderCamPos.y + (VisualRand15Fraction() * 2 - 1) * 5000,
                                RenderCamPos.z + (VisualRand15Fraction() * 2 - 1) * 5000};
                SpawnEffect(286, 1.0f, P, Vector3{1, 1, 1});
                DustTimer = 0.5f + 1.5f * VisualRand15Fraction();
            }
        }
        // 24. Flares and sound.
        if (FlareSet) FlareSet->FrameTime += s;
        if (BackgroundFlareSet) BackgroundFlareSet->FrameTime += s;
        if (EfxBase) UpdateEfxBase(s);
        // Transmission beams run on battle time.
        TickTransmissions(this, s);
        if (!MovieReplay) {
            TickLRFleets(this, s);
            TickTraffic(this, s);
            TickFormations(this, s);
            if (!PipeJumps.empty()) TickPipeJumps(this, s);
        }
        // 25. Deaths.
        RunDeferredDeletes();
        // 26. Warning voices while the battle screen shows.
        if (BattleScreenShown && BattleScreenShown()) WarningVoices.Play();
        // 27.
        if (last) break;
    }
    // The period step ends with the frame's steps: a ship placed between
    // frames (PutAt updates its tree) must not run the step's hull, energy,
    // device condition and star heat once more.
    InPeriodStep = false;
}

void TScene::SpawnEffect(int id, float scale, const Vector3& position, const Vector3& colour) {
    if (!EfxBase) return;
    SEfx* e = SEfx::Create(this, id, 1.0f, &position);
    if (!e) return;
    e->SizeScale = scale;
    e->Colour[0] = colour.x, e->Colour[1] = colour.y, e->Colour[2] = colour.z, e->Colour[3] = 1.0f;
    if (!e->Prepare()) e->Release();
}

void TScene::NetSyncStep() {
    for (int32_t n = 0; n < Ships.Count; ++n) {
        NetCursor = NetCursor && NetCursor->Next ? NetCursor->Next : Ships.First;
        if (!NetCursor) return;
        UShip* us = NetCursor->uShip;
        const bool still = us && us->ConstVel.x == 0 && us->ConstVel.y == 0 && us->ConstVel.z == 0 &&
                           us->ConstRot.x == 0 && us->ConstRot.y == 0 && us->ConstRot.z == 0;
        const bool resting = (NetCursor->State.Drifting && still) || NetCursor->LaunchRecord;
        if (!resting) {
            SyncShip = NetCursor;
            return;
        }
    }
}

void TScene::ScanPass() {
    if (!ScanEnabled || CameraFlashMode != 0) return;
    RunScanPass(this);
}

void TScene::ProcessAITimers(float s) {
    TAITimer* timers[3] = {&SPTimer, &TPTimer, &COTimer};
    for (TAITimer* tm : timers) {
        tm->Left -= s;
        tm->Expired = tm->Left <= 0;
    }
    if (COTimer.Expired) UpdateUnitDistances();
    if (NetIsClient() || (Universe && Universe->AISystem.Inactive)) return;
    const AISystemTable* ai = Universe ? &Universe->AISystem : nullptr;
    if (SPTimer.Expired) SPTimer.Left = ai ? ai->SPPeriod : 1.0f;
    if (TPTimer.Expired) {
        for (TAIRace* r : AIRaces)
            if (r) r->TacticsTick();
        TPTimer.Left = ai ? ai->TPPeriod : 1.0f;
    }
    if (COTimer.Expired) {
        for (TAIRace* r : AIRaces)
            if (r) r->Process();
        COTimer.Left = ai ? ai->COPeriod : 1.0f;
    }
}

void TScene::UpdateUnitDistances() {
    for (auto& row : Distance)
        for (float& d : row) d = 0;
    for (auto& row : RangeClass)
        for (int32_t& c : row) c = 0;
    for (TShip* a = Ships.First; a; a = a->Next) {
        if (a->UnitSlot <= 0 || a->UnitSlot >= kUnits || !a->uShip) continue;
        for (TShip* b = a->Next; b; b = b->Next) {
            if (b->UnitSlot <= 0 || b->UnitSlot >= kUnits || !b->uShip) continue;
            const Vector3 pa = a->uShip->Position, pb = b->uShip->Position;
            const float d = Length(Vector3{pa.x - pb.x, pa.y - pb.y, pa.z - pb.z});
            const int band = RangeBandOf(d);
            Distance[a->UnitSlot][b->UnitSlot] = Distance[b->UnitSlot][a->UnitSlot] = d;
            RangeClass[a->UnitSlot][b->UnitSlot] = RangeClass[b->UnitSlot][a->UnitSlot] = band;
        }
    }
}

float TScene::EffectLevelAt(const Vector3& P, int category) {
    float level = 0;
    if (category == 1) level = LightLevel;
    if (category == 3 && aSystem && aSystem->System) level = aSystem->System->FogHiding;
    for (UEntity* e : Effects) {
        auto* fx = static_cast<UEffect*>(e);
        if (fx->Category != category) continue;
        const float d = Length(Vector3{P.x - fx->Center[0], P.y - fx->Center[1], P.z - fx->Center[2]});
        switch (fx->DecayType) {
            case 0:
                level += fx->Strength;
                break;
            case 1:
                if (d <= fx->Radius)
                    level += fx->Strength;
                else if (d < fx->DecayRad)
                    level += fx->Strength * (fx->DecayRad - d) / (fx->DecayRad - fx->Radius);
                break;
            case 2: {
                const float q = fx->Radius > 0 ? d * d / (fx->Radius * fx->Radius) : 2.0f;
                level += q <= 1 ? fx->Strength : fx->Strength / q;
                break;
            }
            default:
                break;
        }
    }
    return level;
}

float TScene::QuarnFieldAt(const Vector3& P, Vector3* pull) {
    if (pull) *pull = Vector3{0, 0, 0};
    if (!uQuarn || QuarnReverted) return 0;
    const float d = Length(P);
    if (d < 2000) return 100000.0f;
    const float g = 1 - (d - 10000) / 100000;
    const float e = g > 0 ? std::pow(g, 10.0f) : 0.0f;
    if (pull) {
        const float k = -(e * 1000 + 100) * uQuarn->Gravity / d;
        *pull = Vector3{P.x * k, P.y * k, P.z * k};
    }
    return uQuarn->Damaging * e;
}
