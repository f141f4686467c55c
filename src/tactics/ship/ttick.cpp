// The battle ship's tick and drawing: one simulation step in a fixed order
// (order machines, the explosion phase, the camera during a gate jump, the
// placement from drift, block slot or the three motions, velocity, engine
// boosters, the entity update, then the per-frame and per-period updates of
// the other parts of the ship), the shrink towards a jump point, the screen
// rectangle and the 2D markers of the battle view (the drawing itself is in
// tshipdraw.cpp). The star of the location (tactics/scene/tstar.h) pulls
// every ship that is neither a launched craft nor driven by an engine that
// resists gravity, and burns ships near it: once per energy period the ship
// fetches the star's heat g and pull at its box centre and takes a heat hit
// of g x g x radius / 500 when g beats a random draw.
#include <algorithm>
#include <cmath>

#include "astron/asystem.h"
#include "basic/render/dspace.h"
#include "basic/render/dutils.h"
#include "engine/crafts/sufo.h"
#include "engine/effects/defxbase.h"
#include "engine/effects/sefx.h"
#include "platform/random.h"
#include "script/ruleset.h"
#include "tactics/craft/tcraft.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/shipmotion/tengine.h"
#include "tactics/ship/tmarkers.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "universe/uship.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "tactics/sensors/tsensors.h"

namespace {

Vector3 WorldBoxCentre(TShip* s) {
    s->GetBoxToWorld();
    return s->BoxCentre;
}

// The engine whose type drives the boosters and the gravity rule.
const UDeviceType* EngineType(const TShip* s) {
    const TDevice* e = s->LatestEngine ? s->LatestEngine : s->Engine;
    return e ? e->DevType() : nullptr;
}

bool ResistsGravity(const TShip* s) {
    const UDeviceType* t = EngineType(s);
    return t && t->v.engine.Gravity;
}

const EffectDef* EffectOf(SScene* scene, int id) {
    if (!scene || !scene->EfxBase || id < 1 || id >= kEffectIds) return nullptr;
    return &scene->EfxBase->Effects[id];
}

}  // namespace

bool TShip::LocationStar(Vector3* colour, float* intensity) const {
    if (!Battle || !Battle->Star.Present()) return false;
    if (colour) *colour = Battle->Star.Colour;
    if (intensity) *intensity = Battle->Star.Intensity;
    return true;
}

void TShip::Tick(float dt) {
    auto* scene = dynamic_cast<TScene*>(Battle);
    // 1. Order machines.
    if (OrderRules && !(Universe && Universe->AISystem.Inactive)) OrderRules->TickMachines(dt);
    // 2. Exploding: a finished ship is gone. Only a step ends it: an update
    // without time (a ship placed or brought into the battle refreshes its
    // tree so) goes on with the ship its caller holds.
    if (State.Condition == 2 && dt > 0 && UpdateFinal(dt)) return;
    // 3. Camera during a gate jump.
    if (scene) {
        if (JumpPoint) {
            if (CamFollowState == 1) {
                CamFollowState = 2;
            } else if (Battle->Followed == this) {
                scene->CamLookAtShip(0.5f, nullptr);
                CamRefollow = true;
            }
        } else if (CamFollowState == 2) {
            scene->CamLookAtShip(0.5f, this);
            SetSelected(true);
            CamFollowState = 0;
            CamRefollow = false;
        } else if (CamRefollow) {
            scene->CamLookAtShip(0.5f, this);
            CamRefollow = false;
        }
    }
    // 4. Star pull of this step.
    Vector3 pull{};
    bool hasPull = false;
    const bool star = LocationStar(nullptr, nullptr);
    if (star && !CarrierShot && !ResistsGravity(this)) {
        pull = VectorScale(StarPull, dt);
        hasPull = true;
    }
    // 5. Placement.
    if (State.Drifting) {
        if (uShip) {
            uShip->Position = VectorAdd(uShip->Position, VectorAdd(VectorScale(uShip->ConstVel, dt), pull));
            uShip->Orientation = VectorAdd(uShip->Orientation, VectorScale(uShip->ConstRot, dt));
            EulerToMatrix(&Local, uShip->Position, uShip->Orientation);
            Dirty = 1;
            MvPos.Set(uShip->Position, MakeVector(0, 0, 0), MakeVector(0, 0, 0));
        }
    } else if (OwnerStation && BlockSlot) {
        Local = MultiplyMatrix(BlockSlot->Placement, OwnerStation->World);
        Dirty = 1;
    } else {
        if (NetIsClient() && CorrectionTime > 0) {
            CamMotion* m[3] = {&MvPos, &MvRotOrg, &MvRotDev};
            for (int i = 0; i < 3; ++i) m[i]->Offset(VectorScale(CorrectionVel[i], dt));
            CorrectionTime -= dt;
        }
        StepMotion(dt, hasPull ? &pull : nullptr);
    }
    // 6. Velocity.
    if (!MeasureMotion) {
        Velocity = State.Drifting && uShip ? uShip->ConstVel : MvPos.GetVelocity();
        if (star && ResistsGravity(this)) Velocity = VectorSub(Velocity, StarPull);
        Acceleration = State.Drifting ? MakeVector(0, 0, 0) : MvPos.GetAcceleration();
        if (auto* carrier = dynamic_cast<TShip*>(Parent)) {
            Matrix4 turn = carrier->World;
            turn.m[3][0] = turn.m[3][1] = turn.m[3][2] = 0;
            Velocity = TransformCoord(Velocity, turn);
            Acceleration = TransformCoord(Acceleration, turn);
        }
    }
    // 7. Boosters: none while docking beyond the approach.
    if (CraftKind != 11) {
        const bool on = State.Docking == 0 || State.Docking == 1;
        FlameDef = nullptr;
        TrailDef = nullptr;
        const UDeviceType* t = EngineType(this);
        if (on && t && State.Docking != 4) {
            if (const EffectDef* d = EffectOf(Battle, t->v.engine.Efx.effect)) {
                FlameDef = d;
                FlameScale = t->v.engine.Efx.param;
            }
            if (const EffectDef* d = EffectOf(Battle, t->v.engine.SoundEfx.effect)) {
                TrailDef = d;
                TrailScale = t->v.engine.SoundEfx.param;
                if (Ufo) CurBoosterSoundLevel = 1.0f;
            }
        }
    }
    // 8. The entity update (the world matrix, then the jump shrink).
    PostUpdateHook = JumpPoint != nullptr;
    SShip::Update(dt);
    // 9.
    const bool period = Battle && Battle->InPeriodStep && !Battle->LoadingSave;
    if (period) UpdateAttachedEffects();
    // 10. Only for a ship with a race.
    if (HasRace()) {
        UpdateLongRange(dt);
        UpdateChannelEffects(dt);
        if (period) {
            UpdateHull();
            UpdateEnergy();
            UpdateRadiation();
            UpdateEntrenchment();
            UpdateShieldState();
            UpdateAlertAnimations();
            UpdateAreas();
            UpdateRepair();
            UpdateBoarders();
            if (!TBattle::MotionHalted() && star && uShip && uShip->Class) {
                // Heat and pull of the star at the box centre.
                StarHeat = Battle->GetStarInfluence(WorldBoxCentre(this), &StarPull);
                if (!ResistsGravity(this) && State.Condition < 2 && StarHeat > Rand15Fraction())
                    HeatHit(StarHeat * StarHeat * Radius / 500.0f);
                TrailDrift = VectorScale(StarPull, 2.0f);
            }
            if (CraftSwitches().BoatWarnings) WarnIncomingBoats();
        }
        // 4. Alert fade, 5. lights.
        AlertFade = AlertOn ? std::min(1.0f, AlertFade + 0.5f * dt) : std::max(0.0f, AlertFade - 0.5f * dt);
        LightsLevel = (FullCap + VisualRand15Fraction() * (1 - FullCap) * 0.3f) * AlertFade;
        // 6. Pinned and timed effects.
        if (PinnedEfx) PinnedEfx->SetPosition(WorldBoxCentre(this));
        if (TimedEfx) {
            TimedEfxTime -= dt;
            if (TimedEfxTime <= 0) {
                TimedEfx->Stop();
                TimedEfx->Release();
                TimedEfx = nullptr;
            } else {
                TimedEfx->SetPosition(WorldBoxCentre(this));
            }
        }
        // 7.
        UpdateCombustion(dt);
        UpdateVisibility(dt);
        // 8. Targeting memory.
        if (Targeted) {
            TargetedTime = 15;
        } else if (TargetedTime > 0) {
            TargetedTime -= dt;
            if (TargetedTime <= 0) TargetedBy = nullptr;
        }
        // 9. Swarm.
        if (Ufo) {
            const float activity = std::min(1.0f, TotalReserve / 200.0f);
            Ufo->Level = activity;
            Ufo->Brightness = Opacity * (State.Condition == 2 ? 0.8f : activity * activity * 0.8f + 0.2f);
        }
        // 10. Mecha emitter.
        if (MechaEmitter) {
            MechaLaunchValue -= 0.2f * dt;
            MechaEmitter->Level = 0.2f;
            MechaEmitter->Brightness = Opacity * MechaLaunchValue;
        }
        // 11.
        UpdateStarSparks(dt);
        if (Warnings) Warnings->Tick(dt);
    }
    UpdateAlarm(dt);
    // 11. Ionising devices of other races add to it during the next step.
    IonizationLevel = 0;
    // 12.
    if (Battle && Battle->InNetSyncStep && NetHostSession()) SendStateChanges();
}

// The ship shrinks towards the gate it passes: a rift (scaling delay) at
// the gate's place once a fifth of the passage is behind it, a wormhole at
// its own entity from the start.
void TShip::ApplyJumpScale() {
    auto* gate = static_cast<TGate*>(JumpPoint);
    if (!gate) return;
    float a = JumpProgress;
    Vector3 p;
    if (gate->ScalingDelay) {
        if (a <= 0.2f) return;
        a = (a - 0.2f) / 0.8f;
        p = gate->Position;
    } else {
        if (a <= 0) return;
        p = JumpFocus ? JumpFocus->WorldPos : gate->Position;
    }
    const float s = std::min(a * a * a, 0.99f);
    ScaleAboutPoint(&World, s, p.x, p.y, p.z);
    WorldPos = MakeVector(World.m[3][0], World.m[3][1], World.m[3][2]);
}

void TShip::PreRender() {
    // 1. A ship at a gate that is not shown, or past the end of its gate
    // jump, is not drawn.
    const auto* gate = static_cast<const TGate*>(JumpPoint);
    if (gate && (!gate->Visible || JumpProgress >= 1)) {
        Renderable = 0;
        OnScreen = false;
        return;
    }
    // 2. The scene's special passes and the cloak frame take the mesh's
    // decision alone: the screen rectangle is the battle view's.
    SShip::PreRender();
    if (CloakCapture || (Scene && (Scene->EnvPass || Scene->ShadowMapPass || Scene->StencilPass1 ||
                                   Scene->StencilPass2)))
        return;
    // 3. The screen rectangle, at least m on each side.
    const float scale = DS ? DS->ScaleX : 1.0f;
    const float m = 20 * scale;
    Vector3 lo = ScreenMin, hi = ScreenMax;
    const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
    if (!uShip || !uShip->Class) {
        const float depth = std::max(Distance, 1.0f);
        const float r = 40000 * scale / depth;
        lo.x = cx - r, hi.x = cx + r, lo.y = cy - r, hi.y = cy + r;
    }
    // 4.
    MarkerSizeFlags = 0;
    if (hi.x - lo.x < m) {
        lo.x = cx - m / 2, hi.x = cx + m / 2;
        MarkerSizeFlags |= 1;
    }
    if (hi.y - lo.y < m) {
        lo.y = cy - m / 2, hi.y = cy + m / 2;
        MarkerSizeFlags |= 2;
    }
    // 5.
    const int view = DS ? std::clamp(DS->Head, 0, 3) : 0;
    ScreenRect[view][0] = lo;
    ScreenRect[view][1] = hi;
    bool on = Renderable != 0 && hi.z >= 0;
    if (DS) {
        const GfxViewport& vp = DS->GetViewport();
        on = on && hi.x >= float(vp.X) && lo.x <= float(vp.X + vp.Width) && hi.y >= float(vp.Y) &&
             lo.y <= float(vp.Y + vp.Height);
    }
    OnScreen = on;
    OnScreenView[view] = on;
}

void TShip::DrawOverlay() {
    auto* scene = dynamic_cast<TScene*>(Scene);
    // 1., 2.
    if (JumpPoint || !BehaviourFlags[3] || !OnScreen || !DS) return;
    const bool following = scene && scene->FollowCameraMode() != 0;
    if (following && Behaviour() == 4 && std::fabs(Distance - Radius) >= 2000.0f) return;
    const int player = Universe ? Universe->PlayersRace : -1;
    const bool seen = GetRaceIndex() == player || (player >= 0 && player < kShipRaces && Detected[player]);
    // A ship whose long-range jump-out is under way (it turned into its
    // direction and left its race's command) shows no markers.
    if (!seen || LongRangeProgress >= 2 || LongRangeSoundOn) return;
    // 3.
    const float s = 20 * DS->ScaleX;
    float c[4];
    GetCaptionColor(player, c);
    DS->SetBlendMode(2);
    const int view = std::clamp(DS->Head, 0, 3);
    const Vector3 lo = ScreenRect[view][0], hi = ScreenRect[view][1];
    // 4. Side ticks while the ship's kind is not yet known.
    const int ident = player >= 0 && player < kShipRaces ? Identified[player] : 0;
    const bool classless = !uShip || !uShip->Class;
    if (classless || (GUIPanelMode == 3 && (ident == 0 || (ident == 1 && HasRace()))))
        DrawScreenTicks(DS, c, lo.x, lo.y, hi.x, hi.y, 0.3f * (hi.x - lo.x));
    // 5.
    if (scene && scene->HoverShip == this) DrawScreenBrackets(DS, c, lo.x, lo.y, hi.x, hi.y, 0.3f * s);
    // 6.
    if (Selected) {
        static const float formed[4] = {0.0f, 0.5f, 0.8f, 1.0f};
        DrawScreenCornerMark(DS, scene && FormationOf(scene, this) ? formed : c, lo.x, lo.y, 0.5f * s);
    }
    if (Battle && Battle->TargetShip == this) DrawScreenCornerMark(DS, c, lo.x, lo.y, 0.5f * s);
    // 7. The follow camera's point markers.
    DS->SetBlendMode(0);
    if (following) {
        if (scene->FollowCameraMode() == 1 && Selected)
            scene->DrawPointMarker(VectorAdd(scene->Camera.TargetMotion.Position, scene->FollowOffset), false, c);
        scene->DrawPointMarker(WorldBoxCentre(this), true, c);
    }
}
