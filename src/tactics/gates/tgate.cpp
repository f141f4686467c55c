// The battle's jump gates: construction of the six kinds, the per-step
// update (openness, flash, rift and wormhole values, hub portals, the pipe
// pull), opening, closing and locking, hub children, the scene's gate
// construction and the screen box and markers.
#include "tactics/gates/tgate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "basic/core/error.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "engine/holes/sslit.h"
#include "engine/holes/swormhole.h"
#include "platform/random.h"
#include "script/scriptio.h"
#include "script/values.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tmarkers.h"
#include "tactics/ship/tship.h"
#include "universe/uentity.h"
#include "universe/ukeywords.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"

// Runs the battle's gates from construction to deletion. Init builds a gate's rift or wormhole by
// kind and MakeReady sets its matrices before the first step. From then on Open and CloseAfter
// only set targets, a use count and a countdown, and Update turns these into openness, flash,
// width, radius and colours. Listed gates sit in the scene's GateList, hub children only in their
// parent's Children, and one-shot gates delete themselves once fully shut. The destructor unhooks
// a gate from the lists, ships and formations that point to it, and JumpShipsIn uses a gate to
// bring ships into the battle.
bool (*TGate::MissionEditorOpen)() = nullptr;

namespace {

constexpr int kWormholeEntityType = 40;
constexpr int kFlarePreset = 4;

// The result runs from low up to, but not including, low + span for a 15-bit draw: RandRange(1.6f,
// -0.8f) gives -0.8 to just under 0.8. The second argument is the lower end, not the upper one.
float RandRange(float span, float low) { return float(Rand15()) * span / 32768.0f + low; }

// Works on a copy, so a gate's LocalMatrix keeps only scale and rotation. The translation is in
// row 3, which is why products here put the local matrix left and the parent's right.
Matrix4 WithPosition(Matrix4 m, const Vector3& p) {
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z;
    return m;
}

// The middle of the rift's node strip (world space).
Vector3 MiddlePoint(const SSlit* slit) { return slit->NodePoints[SSlit::kNodes / 2]; }

// Moves a value towards a target at a rate, never passing it.
float Approach(float value, float target, float up, float down, float dt) {
    // The clamp lands exactly on the target however large dt is. Update relies on that when it
    // compares Openness with 0 to delete a one-shot gate.
    if (value < target) return std::min(target, value + up * dt);
    if (value > target) return std::max(target, value - down * dt);
    return value;
}

// Tells a rift entry to collapse (it deletes itself after its 5 seconds).
void Collapse(SSlitEntry* entry) {
    // The entry frees itself later, so callers drop their pointer in the same statement and must
    // not use it again.
    entry->State = 3;
    entry->Timer = 5.0f;
}

void SetSlitShown(SSlit* slit, bool shown) {
    slit->Visible = shown;
    for (DTrail* t : slit->Trails)
        if (t) t->Visible = shown;
}

}  // namespace

// ============================================================================
// construction and destruction
// ============================================================================

// The gates of the location take named multiplayer units in the order they
// are made, universe gates (with their hub children) counting up from
// 0xFF00 and pipe entries down from 0xFFFF. Pipe entries are made alike on
// the host and its clients, so the records naming a pipe (a ship pulled
// in) name the same gate on every end; universe gates exist on the host
// alone, as do the other gates (arrivals, jumps), which take the counter's
// units.
void TGate::TakeNetUnit(TScene* scene, int kind) {
    // 0x80 units per kind keep the two ranges apart: universe gates take 0xFF00 to 0xFF7F, pipe
    // entries 0xFFFF down to 0xFF80.
    constexpr int kPerKind = 0x80;
    const bool located = kind == gkUniverseGate || kind == gkPipeEntry;
    if (located && NetInSession() && scene) {
        int& made = scene->LocationGatesMade[kind == gkPipeEntry ? 1 : 0];
        if (made < kPerKind) {
            const int n = made++;
            // The first pipe entry gets 0xFFFF, the second 0xFFFE. Making pipes in another order
            // on one end would pair the numbers with the wrong gates.
            SetMPID(kind == gkPipeEntry ? 0xFFFFu - uint32_t(n) : kVarsMPNamedUnits + uint32_t(n));
            return;
        }
        LogPrint("battle: more than %d gates of kind %d: gate without a common unit", kPerKind, kind);
    }
    if (NetHostSession()) SetMPID(0);
}

bool TGate::Init(TScene* scene, int kind, UQuarnGate* quarnGate, UPipe* pipe, TGate* parent) {
    // Comes before SEntity::Init, so the unit number is already set when the gate enters the
    // scene.
    TakeNetUnit(scene, kind);
    const bool entered = SEntity::Init(scene, nullptr, kEntityType);
    QASSERT_AT(entered, "SEntity::Init(tScene, 0, 120)", __FILE__, __LINE__);
    Visible = 1;
    BattleScene = scene;
    Kind = kind;
    LocalMatrix = IdentityMatrix();
    switch (kind) {
        case gkUniverseGate: {
            QASSERT_AT(quarnGate, "QuarnGate", __FILE__, __LINE__);
            QuarnGate = quarnGate;
            // Hub children stay off GateList; they are reached and deleted through their parent.
            if (!parent) scene->GateList.push_back(this);
            // Starts at the end value for the lock state, so the rift doesn't fade in or out at
            // the start of the battle.
            PortalFactor = quarnGate->Locked ? 0.0f : 1.0f;
            Slit = new SSlit();
            const bool made = Slit->Init(scene);
            QASSERT_AT(made, "(Slit = new SSlit)->Init(Scene)", __FILE__, __LINE__);
            // The same universe gate has two places: one inside the hub, used when the scene is
            // the hub itself, and one in the ordinary scene.
            if (scene->uQuarn) {
                LocalMatrix = UniformScalingMatrix(1000.0f);
                Position = quarnGate->PosInQuarn;
            } else if (!parent) {
                LocalMatrix = UniformScalingMatrix(1000.0f);
                Position = quarnGate->PosInScene;
            } else {
                QASSERT_AT(parent->Slit, "ParentGate->Slit", __FILE__, __LINE__);
                ParentGate = parent;
                // Appended before the place is drawn, so the loop below meets this gate too and
                // Children.Count already includes it.
                parent->Children.Append(this);
                // The child's rift looks like its parent's.
                Slit->Reversed = parent->Slit->Reversed;
                Slit->Width = parent->Slit->Width;
                Slit->EndEffects = parent->Slit->EndEffects;
                Slit->EndAOpen = parent->Slit->EndAOpen;
                Slit->EndBOpen = parent->Slit->EndBOpen;
                LocalMatrix = MultiplyMatrix(UniformScalingMatrix(0.3f), RotationYMatrix(-kPi / 2));
                // A place along the parent's rift at least 0.3 from the other
                // children's (at most 20 draws; the last one is kept).
                float a = 0;
                for (int draw = 0; draw < 20; ++draw) {
                    a = RandRange(1.6f, -0.8f);
                    bool apart = true;
                    for (TGate* other : parent->Children) {
                        // The gate's own entry counts as 0, so draws within 0.3 of the middle of
                        // the parent's rift are refused as well. With another child at 0.5, a draw
                        // of 0.1 fails against the middle, 0.3 fails against the child and -0.4 is
                        // taken.
                        const float b = other == this ? 0.0f : other->ChildOffset.z;
                        if (std::fabs(a - b) < 0.3f) apart = false;
                    }
                    if (apart) break;
                }
                ChildOffset = MakeVector(0.5f, 0, a);
                // Children alternate sides. The count includes this gate, so the first, third and
                // fifth are mirrored and sit at x = -0.5, the second and fourth at x = 0.5.
                if (parent->Children.Count % 2 == 1) {
                    LocalMatrix = MultiplyMatrix(ScalingMatrix(1, 1, -1), LocalMatrix);
                    ChildOffset.x = -0.5f;
                }
            }
            break;
        }
        case gkArrivalSlit: {
            Slit = new SSlit();
            const bool made = Slit->Init(scene);
            QASSERT_AT(made, "(Slit = new SSlit)->Init(Scene)", __FILE__, __LINE__);
            Slit->EndAOpen = Slit->EndBOpen = 1;
            LocalMatrix = UniformScalingMatrix(2000.0f);
            break;
        }
        case gkPipeEntry: {
            QASSERT_AT(pipe, "Pipe", __FILE__, __LINE__);
            Pipe = pipe;
            scene->GateList.push_back(this);
            WormLength = 0;
            WormRadius = 30.0f * pipe->EntryValue;
            Position = MakeVector(pipe->Entry[0], pipe->Entry[1], pipe->Entry[2]);
            break;
        }
        case gkFormationJump:
            WormRadius = 6000.0f, WormLength = 20000.0f;
            break;
        case gkShipJump:
            WormRadius = 4000.0f, WormLength = 0;
            break;
        case gkArrivalWormhole:
            WormRadius = 3000.0f, WormLength = 10000.0f;
            break;
        default:
            QASSERT_AT(false, "Kind < 6", __FILE__, __LINE__);
    }
    // Depends on the order of the kind values: each kind from gkFormationJump up gets a wormhole,
    // built with the WormRadius set in the switch above.
    if (kind >= gkFormationJump) {
        const float white[4] = {1, 1, 1, 1};
        Wormhole = new SWormhole();
        const bool made =
            Wormhole->Init(scene, WormRadius, WORMHOLE_FLARE_A | WORMHOLE_PLATES, white, kWormholeEntityType);
        QASSERT_AT(made, "(Wormhole = new SWormhole)->Init(...)", __FILE__, __LINE__);
    }
    // Rifts without a parent get a random tilt of -70 to 70 degrees and any heading. A child skips
    // this because its orientation comes from the parent's rift.
    if (!ParentGate && Slit) {
        const float pitch = RandRange(140.0f, -70.0f) * kPi / 180.0f;
        const float yaw = RandRange(2 * kPi, -kPi);
        LocalMatrix =
            MultiplyMatrix(LocalMatrix, MultiplyMatrix(RotationXMatrix(pitch), RotationYMatrix(yaw)));
    }
    if (Wormhole) {
        Flare = DFlare::Create(scene->FlareSet);
        // The one failure reported by the return value; the others are assertions. The half-built
        // gate is left to the caller to delete, as JumpShipsIn does.
        if (!Flare) return false;
        Flare->SetType(false, kFlarePreset);
        Flare->Visible = 0;
    }
    ScalingDelay = Slit != nullptr;
    // Lasting gates idle at 0.1, temporary ones at 0.0001. It must not be 0, or a one-shot gate
    // would be deleted in its first step before anything opened it.
    Openness = TargetOpenness = (QuarnGate || Pipe) ? 0.1f : 0.0001f;
    BoxMin = MakeVector(-1, -1, -1);
    BoxMax = MakeVector(1, 1, 1);
    Local = TranslationMatrixFromVector(Position);
    return true;
}

// Call after Init and after Position and Direction are set, since the matrices are built from
// Position here. It stops with false at the first part that can't be prepared.
bool TGate::MakeReady() {
    if (!PrepareTree()) return false;
    for (TGate* child : Children)
        if (!child->MakeReady()) return false;
    // The matrices only: the gate's own step (pulls, countdowns) waits for
    // the battle's first step.
    SBoxedEntity::Update(0);
    if (Slit) {
        // A child's offset is in the frame of its parent's rift, so the parent's World matrix must
        // already be up to date; CreateQuarnChain therefore spawns children for a gate that exists
        // already.
        Slit->Local = ParentGate && ParentGate->Slit
                          ? MultiplyMatrix(WithPosition(LocalMatrix, ChildOffset), ParentGate->Slit->World)
                          : WithPosition(LocalMatrix, Position);
        if (!Slit->PrepareTree()) return false;
        Slit->UpdateTree(0);
    }
    if (Wormhole) {
        Wormhole->Local = TranslationMatrixFromVector(Position);
        if (!Wormhole->PrepareTree()) return false;
        Wormhole->UpdateTree(0);
    }
    return true;
}

// The loop over the children ends because each child's destructor removes it from Children. The
// hub entry is told to collapse before the rift that made it is deleted.
TGate::~TGate() {
    while (TGate* child = Children.First()) delete child;
    if (HubEntry) Collapse(HubEntry), HubEntry = nullptr;
    if (ParentGate) ParentGate->Children.Remove(this), ParentGate = nullptr;
    if (ActiveEfx) ActiveEfx->Release(), ActiveEfx = nullptr;
    if (Flare) Flare->Release(), Flare = nullptr;
    delete Wormhole;
    Wormhole = nullptr;
    delete Slit;
    Slit = nullptr;
    if (BattleScene) {
        if (Kind == gkUniverseGate || Kind == gkPipeEntry) {
            BattleScene->ClearShipReferences(this);
            auto& list = BattleScene->GateList;
            // For a hub child, which was never listed, this finds nothing and changes nothing. For
            // listed gates GateOwner's loop needs it: it deletes the last gate until the list is
            // empty.
            list.erase(std::remove(list.begin(), list.end(), this), list.end());
        }
        // Nothing the scene keeps may point here afterwards.
        if (BattleScene->HoverGate == this) BattleScene->HoverGate = nullptr;
        if (BattleScene->SelectedGate == this) BattleScene->SelectedGate = nullptr;
        if (BattleScene->ExitGate == this) BattleScene->ExitGate = nullptr;
        for (TFormation* f : BattleScene->Formations) {
            if (f->Gate == this) f->Gate = nullptr;
            if (f->OutGate == this) f->OutGate = nullptr;
            if (f->ForGate == this) f->ForGate = nullptr;
        }
        for (TShip* s = BattleScene->Ships.First; s; s = s->Next) {
            // JumpPoint and JumpFocus are cleared as a pair, so a ship that was heading here is
            // left with neither.
            if (s->JumpPoint == this) {
                s->JumpPoint = nullptr;
                s->JumpFocus = nullptr;
            }
            if (s->Stargate == this) s->Stargate = nullptr;
        }
    }
}

// ============================================================================
// script side
// ============================================================================

const char* TGate::GetName() {
    if (QuarnGate) return QuarnGate->GetName();
    return Pipe ? Pipe->GetName() : "";
}

// Null for temporary gates, which have neither a universe gate nor a pipe behind them.
UEntity* TGate::GetUniverseObject() {
    if (QuarnGate) return QuarnGate;
    return Pipe;
}

ScriptVector TGate::GetPosition() { return {Position.x, Position.y, Position.z}; }

void TGate::SetVar(const char* name, float value) {
    // Goes through SetLocked and not straight to the flag, so a script's change also plays the
    // effect and writes the log line.
    if (KeyIs(name, "locked")) {
        SetLocked(value != 0);
        return;
    }
    if (KeyIs(name, "playerexit")) {
        PlayerExit = value != 0;
        return;
    }
    Vars::SetVar(name, value);
}

void TGate::Save(ScriptWriter& w, const std::string& indent) {
    Vars::Save(w, indent);
    // Written only when set; a missing keyword leaves the flag as it was. The lock state isn't
    // written here because it lives in the universe gate.
    if (PlayerExit) w.Printf("%sPlayerExit 1\n", indent.c_str());
}

bool TGate::LoadKeyword(ScriptReader& r, const std::string& keyword) {
    if (ScriptStricmp(keyword.c_str(), "PlayerExit") != 0) return Vars::LoadKeyword(r, keyword);
    PlayerExit = r.ReadInteger(false) != 0;
    return true;
}

bool TGate::GetVar(const char* name, float& value) {
    if (KeyIs(name, "gate")) {
        value = 1;
    } else if (KeyIs(name, "uobject")) {
        value = Vars::IdOrZero(GetUniverseObject());
    } else if (KeyIs(name, "position")) {
        // Each read creates a new vector object and returns its id, so the script gets a snapshot
        // that doesn't follow the gate.
        value = Vars::IdOrZero(new VVector(Position.x, Position.y, Position.z));
    } else if (KeyIs(name, "locked")) {
        value = QuarnGate && QuarnGate->Locked ? 1.0f : 0.0f;
    } else if (KeyIs(name, "playerexit")) {
        value = PlayerExit;
    } else if (KeyIs(name, "exitgate")) {
        // The player's fleet left the battle through this gate.
        value = BattleScene && BattleScene->ExitGate == this ? 1.0f : 0.0f;
    } else {
        return Vars::GetVar(name, value);
    }
    return true;
}

// ============================================================================
// opening, closing, locking, showing
// ============================================================================

SEfx* TGate::PlayEffect(int id) {
    // The id is recorded even when no effect can be played, for instance in a scene without an
    // effect base, so PlayedEffects lists what was asked for and not what was seen.
    PlayedEffects.push_back(id);
    if (!BattleScene || !BattleScene->EfxBase) return nullptr;
    SEfx* e = SEfx::Create(BattleScene, id, 1.0f, &Position);
    if (e && !e->Prepare()) {
        e->Release();
        return nullptr;
    }
    return e;
}

// For a rift this is the translation of its World matrix, so it is only as fresh as the rift's
// last matrix update; without a rift it is Position.
Vector3 TGate::GetJumpCentre() const {
    if (!Slit) return Position;
    return MakeVector(Slit->World.m[3][0], Slit->World.m[3][1], Slit->World.m[3][2]);
}

SEntity* TGate::FocusEntity() {
    if (Wormhole) return Wormhole;
    if (Slit) return Slit;
    return this;
}

void TGate::SetLocked(bool locked) {
    // Setting the state the gate already has does nothing, so the sound and log line come once per
    // real change. The rift itself reacts later, when UpdateOwnSlit reads the flag and fades
    // PortalFactor.
    if (!QuarnGate || QuarnGate->Locked == locked) return;
    LogPrint("gate \"%s\" %s", GetName(), locked ? "locked" : "unlocked");
    QuarnGate->Locked = locked;
    QuarnGate->LockTick = 0;
    PlayEffect(locked ? kGateEfxClosing : kGateEfxOpening);
}

void TGate::Open() {
    // Only the first user starts the opening; later ones just raise UseCount. Each Open needs one
    // CloseAfter. A gate whose countdown is still running has UseCount 0, so it takes this branch
    // and the pending close is cancelled.
    if (UseCount == 0) {
        if (QuarnGate) LogPrint("gate \"%s\" opens", GetName());
        CloseArmed = 0;
        TargetOpenness = FlashStrength = FlashPhase = 1;
        PlayEffect(kGateEfxOpening);
        if (ActiveEfx) ActiveEfx->Release();
        ActiveEfx = PlayEffect(kGateEfxActive);
        // The gate takes its own reference because it keeps the pointer; Update drops it when the
        // gate closes, or the destructor does.
        if (ActiveEfx) ActiveEfx->AddRef();
    }
    ++UseCount;
}

void TGate::CloseAfter(float delay) {
    if (UseCount <= 0) return;
    // Only the last user's delay counts. With two users, CloseAfter(5) then CloseAfter(2) closes
    // the gate 2 seconds after the second call. Surplus calls are ignored, so the count never goes
    // below 0 here.
    if (--UseCount == 0) {
        CloseCountdown = delay;
        CloseArmed = 1;
    }
}

void TGate::SetShown(bool shown) {
    Visible = shown;
    if (Slit) SetSlitShown(Slit, shown);
    if (Wormhole) Wormhole->SetVisible(shown);
}

// After this UpdateOwnSlit fills EntryPoints from the gate's own Position again and, if the gate
// is an unlocked one leading to a hub, makes a fresh entry. Clearing SlitHasEntry keeps children
// from copying the old carrier's points meanwhile.
void TGate::ReleaseFromCarrier() {
    Carrier = nullptr;
    if (HubEntry) Collapse(HubEntry), HubEntry = nullptr;
    SlitHasEntry = 0;
    if (Slit) Slit->EndsAttached = 0;
}

float TGate::Flash() const {
    // FlashPhase runs from 1 down to 0, so the flash starts at 0, peaks at phase 0.98 and then
    // fades evenly: phase 0.99 gives 0.5, 0.98 gives 1, 0.49 gives 0.5. At 0.7 per second the rise
    // takes about 0.03 s and the fade 1.4 s.
    const float shape = FlashPhase > 0.98f ? (1 - FlashPhase) / 0.02f : FlashPhase / 0.98f;
    return FlashStrength * shape;
}

// ============================================================================
// hub children
// ============================================================================

void TGate::SpawnHubGates() {
    QASSERT_AT(QuarnGate, "QuarnGate", __FILE__, __LINE__);
    UQuarn* hub = QuarnGate->Quarn;
    if (!hub || hub->Gates.empty()) return;
    size_t next = 0;
    for (int i = 0; i < 5; ++i) {
        // Five children are made even if the hub has fewer gates, by starting over: three gates
        // give 0, 1, 2, 0, 1. With more than five, the rest get no child.
        if (next >= hub->Gates.size()) next = 0;
        auto* child = new TGate();
        const bool made = child->Init(BattleScene, gkUniverseGate, hub->Gates[next++], nullptr, this);
        QASSERT_AT(made, "(new TGate)->Init(tScene, 0, G->Ptr, 0, this)", __FILE__, __LINE__);
    }
}

// ============================================================================
// the step
// ============================================================================

void TGate::Update(float dt) {
    // 1. Anchoring to a carrying entity.
    if (SEntity::Parent) {
        // A carried gate's Position and Direction are overwritten each step, before any matrix is
        // built from them, so setting them from outside has no lasting effect.
        Position = SEntity::Parent->WorldPos;
        Direction = NormalizedVector(TransformNormal(MakeVector(0, 0, 1), SEntity::Parent->World));
    }
    Local = TranslationMatrixFromVector(Position);
    SBoxedEntity::Update(dt);
    // 2. Close countdown.
    if (CloseArmed) {
        CloseCountdown -= dt;
        if (CloseCountdown <= 0) {
            if (QuarnGate) LogPrint("gate \"%s\" closes", GetName());
            // A one-shot gate goes to 0 and is then deleted; a lasting one falls back to its idle
            // 0.1.
            TargetOpenness = OneShot ? 0.0f : 0.1f;
            FlashStrength = FlashPhase = 1;
            CloseArmed = 0;
            if (ActiveEfx) ActiveEfx->Release(), ActiveEfx = nullptr;
            PlayEffect(kGateEfxClosing);
        }
    }
    // 3. Openness.
    Openness = Slit ? Approach(Openness, TargetOpenness, 0.5f, 0.1f, dt)
                    : Approach(Openness, TargetOpenness, 2, 2, dt);
    // 4.
    if (OneShot && Openness == 0) {
        // Nothing of the gate may be touched after this, hence the immediate return. Whoever calls
        // Update must not use the pointer afterwards either.
        delete this;
        return;
    }
    // 5. Flash.
    FlashPhase = std::max(0.0f, FlashPhase - 0.7f * dt);
    const float f = Flash();
    // 6., 7. The rift.
    if (Slit) {
        if (!ParentGate || !ParentGate->Slit) {
            if (!UpdateOwnSlit(dt)) return;
        } else if (!UpdateChildSlit()) {
            return;
        }
    }
    // 8. The wormhole.
    if (Wormhole) UpdateWormhole(f);
    // 9. The pipe pull.
    if (Kind == gkPipeEntry && Pipe && !NetIsClient() && !(MissionEditorOpen && MissionEditorOpen())) {
        PullCountdown -= dt;
        if (PullCountdown <= 0) {
            PullShips();
            // At least one second between pulls, even for a pipe with no charge time.
            PullCountdown = std::max(Pipe->ChargeTime, 1.0f);
        }
    }
}

// False means a rift entry couldn't be made; Update then ends the step early and the next step
// tries again.
bool TGate::UpdateOwnSlit(float dt) {
    Slit->Local = WithPosition(LocalMatrix, Position);
    if (QuarnGate && QuarnGate->LeadsToQuarn) {
        if (!QuarnGate->Locked) {
            if (!HubEntry) {
                HubEntry = Slit->CreateEntry(VectorAdd(Position, MakeVector(0, 0, 1)), false, false);
                if (!HubEntry) return false;
            }
            // Refreshed each step because the rift's middle moves with its strip and with a
            // carried gate.
            HubEntry->Point = MiddlePoint(Slit);
            SlitHasEntry = 1;
            // A carried gate's entry points are its carrier's.
            if (!Carrier)
                for (Vector3& p : EntryPoints) p = Position;
            PortalFactor = std::min(1.0f, PortalFactor + 0.5f * dt);
        } else {
            if (HubEntry) Collapse(HubEntry), HubEntry = nullptr;
            PortalFactor = std::max(0.0f, PortalFactor - 0.5f * dt);
        }
        // Width goes from 0.2 when locked to 1 when unlocked. PortalFactor changes by 0.5 per
        // second, so the full change takes 2 s, and a factor of 0.5 gives a width of 0.6.
        Slit->Width = PortalFactor * 0.8f + 0.2f;
    } else if (!QuarnGate && !Pipe) {
        Slit->Width = Openness;
        if (TargetOpenness == 1) {
            // While opening, a temporary rift grows in size as well as width. The floor of 0.01
            // keeps the scale from almost vanishing at the starting openness of 0.0001. Once it
            // closes, the target is no longer 1, so it narrows at full size.
            const float s = std::max(Openness, 0.01f);
            Slit->Local = WithPosition(MultiplyMatrix(LocalMatrix, UniformScalingMatrix(s)), Position);
        }
    }
    return true;
}

bool TGate::UpdateChildSlit() {
    const Matrix4& frame = ParentGate->Slit->World;
    // The place is derived from the parent's rift every step, so the child follows it when it
    // moves or turns.
    Position = TransformCoord(ChildOffset, frame);
    Local = TranslationMatrixFromVector(Position);
    Slit->Local = MultiplyMatrix(WithPosition(LocalMatrix, ChildOffset), frame);
    if (ParentGate->SlitHasEntry) {
        if (!HubEntry) {
            HubEntry = Slit->CreateEntry(Position, false, false);
            if (!HubEntry) return false;
        }
        SlitHasEntry = 1;
        // The points lead from the parent's first entry point, through a point set off from the
        // child's rift in the rift's own frame, to the child's entry. They need Slit->Local, which
        // is why it is computed first.
        EntryPoints[0] = ParentGate->EntryPoints[0];
        EntryPoints[1] = TransformCoord(MakeVector(0, -0.5f, -1), Slit->Local);
        EntryPoints[2] = HubEntry->WorldPos;
    }
    return true;
}

void TGate::UpdateWormhole(float f) {
    Wormhole->Local = TranslationMatrixFromVector(Position);
    Wormhole->Drift = VectorScale(Direction, WormLength);
    // A flash swells the wormhole up to three times: a ship jump with radius 4000, fully open,
    // measures 4000 at rest and 12000 at the peak of the flash.
    Wormhole->Radius = (2 * f + 1) * Openness * WormRadius;
    float colours[3][4] = {{1 - 0.1f * f, 0.5f + 0.2f * f, f, 1},
                           {0.3f + 0.6f * f, 0.1f + 0.6f * f, f, 1},
                           {1 - 0.1f * f, 0.7f, 0.4f + 0.6f * f, 1}};
    if (BattleScene && BattleScene->uQuarn)
        for (auto& c : colours) std::swap(c[1], c[2]);
    std::copy(colours[0], colours[0] + 4, Wormhole->WormColour);
    std::copy(colours[1], colours[1] + 4, Wormhole->OuterColour);
    std::copy(colours[2], colours[2] + 4, Wormhole->InnerColour);
    if (!Flare) return;
    if (f > 0) {
        Flare->Position = Position;
        Flare->Intensity = 10000.0f * f;
        Flare->Visible = 1;
        if (Kind != gkShipJump) TintSceneLights(f);
    } else {
        Flare->Visible = 0;
    }
}

// The tint is the wormhole's colour times the square of the flash, the
// flash weakened by (distance / 10 km)^2 for a light further than 10 km
// from the gate. Which lights take it follows the device's light mode.
void TGate::TintSceneLights(float f) {
    if (!BattleScene) return;
    SScene& scene = *BattleScene;
    const int mode = SEntity::DS ? SEntity::DS->LightMode : 0;
    const float* colour = Wormhole->WormColour;
    // Modes below 2 tint light 0 alone, through the break at the end of the loop. Mode 2 skips
    // light 0 and tints the rest, and higher modes tint all of them.
    for (int i = mode == 2 ? 1 : 0; i < SScene::kLights; ++i) {
        const Vector3 d = VectorSub(Position, scene.LightPos[i]);
        // Squared distance over (10,000 units) squared. At 20,000 units this is 4, so k is f / 4
        // and the tint is a sixteenth of what a near light gets.
        const float far = VectorDot(d, d) / 1e8f;
        const float k = far > 1 ? f / far : f;
        for (int c = 0; c < 3; ++c) scene.LightColour[i][c] += k * k * colour[c];
        scene.LightColour[i][3] += k * k;
        scene.LightsChanged = 1;
        if (mode < 2) break;
    }
}

void TGate::PullShips() {
    const float reach = Pipe->EntryValue;
    std::vector<TShip*> pulled;
    for (TShip* s = BattleScene->Ships.First; s; s = s->Next) {
        // Ships that already have a jump point or whose formation is leaving are passed over, so a
        // ship isn't sent twice.
        if (!s->Active || s->JumpPoint) continue;
        if (TFormation* f = FormationOf(BattleScene, s); f && f->Leaving) continue;
        if (VectorLength(VectorSub(s->WorldPos, Position)) > reach) continue;
        pulled.push_back(s);
        // A pipe with a charge time takes one ship per charge, the first in the scene's list that
        // qualifies and not the nearest. Without one it takes every ship in reach.
        if (Pipe->ChargeTime > 0) break;
    }
    // Sending waits until the walk over the ship list is done, so whatever it changes can't
    // disturb that walk.
    for (TShip* s : pulled) {
        BattleScene->SendShipsToGate({s}, this);
        if (NetHostSession()) {
            PipeShipMessage m;
            m.ShipId = UnitNumber(s);
            m.GateId = UnitNumber(this);
            // Read after SendShipsToGate, so the record carries the formation's state with the
            // jump already ordered.
            FormationJumpState(FormationOf(BattleScene, s), m.JumpState);
            const auto bytes = BuildPipeShipMessage(m);
            NetRecord(bytes.data(), bytes.size());
        }
    }
    PulledShips += int32_t(pulled.size());
}

// ============================================================================
// screen box and markers
// ============================================================================

void TGate::UpdateScreenBox(int view) {
    if (view < 0 || view > 3) return;
    // Cleared first, so each early return below leaves the gate hidden in this view and
    // DrawMarkers skips it.
    ScreenVisible[view] = 0;
    DSpace* ds = BattleScene ? BattleScene->DS : nullptr;
    if (!ds) return;
    Vector3 p;
    const int flags = ds->ProjectPoint(Position, &p, &ds->GetViewProjection(), nullptr);
    const bool inFront = (flags & 4) != 0;
    if (!inFront || !(flags & 3)) return;
    ScreenVisible[view] = 1;
    const float reach = 20.0f * ds->ScaleX;
    Vector3 lo = MakeVector(p.x - reach, p.y - reach, p.z), hi = MakeVector(p.x + reach, p.y + reach, p.z);
    if (Slit) {
        lo = Slit->ScreenMin, hi = Slit->ScreenMax;
        const float cx = (lo.x + hi.x) / 2, cy = (lo.y + hi.y) / 2;
        // A small or distant rift still gets a box 40 * ScaleX wide and high around its centre: at
        // scale 1, one 30 wide from 100 to 130 becomes 95 to 135.
        if (hi.x - lo.x < 2 * reach) lo.x = cx - reach, hi.x = cx + reach;
        if (hi.y - lo.y < 2 * reach) lo.y = cy - reach, hi.y = cy + reach;
    }
    ScreenBoxMin[view] = lo;
    ScreenBoxMax[view] = hi;
}

void TGate::DrawMarkers(int view) {
    DSpace* ds = BattleScene ? BattleScene->DS : nullptr;
    // Uses the box and flag that UpdateScreenBox stored for the same view, so that call must come
    // first in the frame.
    if (!ds || view < 0 || view > 3 || !ScreenVisible[view]) return;
    const float s = 20.0f * ds->ScaleX;
    const Vector3 lo = ScreenBoxMin[view], hi = ScreenBoxMax[view];
    static const float frame[4] = {0.4f, 0.8f, 1.0f, 1.0f};
    ds->SetBlendMode(2);
    if (HudSelection == 3) DrawScreenTicks(ds, frame, lo.x, lo.y, hi.x, hi.y, 0.3f * (hi.x - lo.x));
    if (BattleScene->HoverGate == this) DrawScreenBrackets(ds, frame, lo.x, lo.y, hi.x, hi.y, 0.3f * s);
    if (BattleScene->SelectedGate == this) DrawScreenCornerMark(ds, frame, lo.x, lo.y, 0.5f * s);
    ds->SetBlendMode(0);
    if (BattleScene->Paused) {
        static const float paused[4] = {1.0f, 0.7f, 0.4f, 1.0f};
        BattleScene->DrawMarker(Position, false, paused);
    }
}

void DrawGateMarkers(TScene* scene) {
    if (!scene || !scene->DS) return;
    const int view = std::clamp(scene->DS->Head, 0, 3);
    for (TGate* g : scene->GateList) {
        g->UpdateScreenBox(view);
        g->DrawMarkers(view);
        // Children aren't in GateList, so they are drawn through their parent.
        for (TGate* child : g->Children) {
            child->UpdateScreenBox(view);
            child->DrawMarkers(view);
        }
    }
}

// ============================================================================
// the scene's gates
// ============================================================================

TGate* FindGateByName(TScene* scene, const char* name) {
    // Finds only listed universe gates: pipe entries fail the QuarnGate test and hub children
    // aren't in the list. With equal names the first one made wins.
    if (!scene || !name) return nullptr;
    for (TGate* g : scene->GateList)
        if (g->QuarnGate && KeyIs(g->QuarnGate->Name.c_str(), name)) return g;
    return nullptr;
}

TGate* FindGateOf(TScene* scene, UEntity* object) {
    if (!scene || !object) return nullptr;
    for (TGate* g : scene->GateList)
        if (g->GetUniverseObject() == object) return g;
    return nullptr;
}

TGate* MakeGate(TScene* scene, int kind, UQuarnGate* quarnGate, UPipe* pipe) {
    auto* g = new TGate();
    const bool made = g->Init(scene, kind, quarnGate, pipe);
    QASSERT_AT(made, "(G = new TGate)->Init(...)", __FILE__, __LINE__);
    const bool ready = g->MakeReady();
    QASSERT_AT(ready, "G->MakeReady()", __FILE__, __LINE__);
    return g;
}

// Looks at the front of the list only; a hub gate further back isn't found.
void* TScene::FirstHubGate() const {
    if (GateList.empty()) return nullptr;
    TGate* first = GateList.front();
    return first->QuarnGate && first->QuarnGate->LeadsToQuarn ? first : nullptr;
}

void TScene::CreateQuarnChain(void* gate) {
    // The pointer must have been a TGate* when it became void*, as FirstHubGate's is, because this
    // cast can't adjust a base class pointer. A gate that already has children is left alone, so
    // repeated calls add nothing.
    auto* g = static_cast<TGate*>(gate);
    if (!g || g->Children.Count > 0) return;
    g->SpawnHubGates();
    for (TGate* child : g->Children) {
        const bool ready = child->MakeReady();
        QASSERT_AT(ready, "G->MakeReady()", __FILE__, __LINE__);
    }
}

void TScene::CreateQuarnGates() {
    // In a hub scene each of the hub's gates is built; elsewhere only the first one among the
    // scene's entities.
    if (uQuarn) {
        for (UQuarnGate* q : uQuarn->Gates) MakeGate(this, gkUniverseGate, q, nullptr);
        return;
    }
    for (UEntity* e : Entities)
        if (e->IsKindOf(kUQuarnGate)) {
            MakeGate(this, gkUniverseGate, static_cast<UQuarnGate*>(e), nullptr);
            return;
        }
}

void TScene::CreatePipeGates() {
    // Looks only at direct children of the scene's entities. The walk order decides each pipe's
    // network unit, so it has to be the same on the host and its clients.
    for (UEntity* e : Entities)
        for (UEntity* c = e->children ? e->children->first : nullptr; c; c = c->next)
            if (c->IsKindOf(kUPipe)) MakeGate(this, gkPipeEntry, nullptr, static_cast<UPipe*>(c));
}

TScene::GateOwner::~GateOwner() {
    // Listed gates first (they own their hub children), then the temporary
    // gates that live only as scene entities.
    while (!Scene->GateList.empty()) delete Scene->GateList.back();
    for (SEntity* e = Scene->SScene::Entities.First; e;) {
        if (e->Type == TGate::kEntityType) {
            delete e;
            // Starts again from the front, because deleting a gate can take other entities, such
            // as its rift or wormhole, out of the list along with it, and a saved next pointer
            // could be one of them.
            e = Scene->SScene::Entities.First;
        } else {
            e = e->NextInScene;
        }
    }
}

// ============================================================================
// ships jumping in
// ============================================================================

namespace {

// The formation kind ships jump in with.
constexpr int kJumpInFormation = 0;

bool IsPreloaded(TScene* scene, const TShip* ship) {
    for (TShip* s = scene->RemovedShips.First; s; s = s->Next)
        if (s == ship) return true;
    return false;
}

}  // namespace

TGate* JumpShipsIn(TScene* scene, const std::vector<TShip*>& ships, const TArrival* arrival, bool wormhole,
                   float speed) {
    if (ships.empty()) return nullptr;
    TGate* gate = nullptr;
    if (arrival && !arrival->GateName.empty()) {
        gate = FindGateByName(scene, arrival->GateName.c_str());
        // A named gate that isn't in the scene brings no ships in; there is no fallback to a
        // temporary gate.
        if (!gate) return nullptr;
    } else {
        gate = new TGate();
        const bool made = gate->Init(scene, wormhole ? gkArrivalWormhole : gkArrivalSlit);
        Vector3 direction;
        if (arrival && arrival->HasPlace) {
            gate->Position = arrival->Position;
            direction = arrival->Direction;
        } else {
            // One draw at a time, z first (the order the recorded battles
            // were made with): the order of a call's arguments is the compiler's.
            const float dz = RandRange(2, -1), dy = RandRange(2, -1), dx = RandRange(2, -1);
            direction = NormalizedVector(MakeVector(dx, dy, dz));
            // The gate lies 80,000 units from the origin and faces it: direction (0, 0, 1) puts it
            // at (0, 0, -80000).
            gate->Position = VectorScale(direction, -80000.0f);
        }
        gate->Direction = NormalizedVector(direction);
        if (!made || !gate->MakeReady()) {
            delete gate;
            return nullptr;
        }
        // Makes the gate delete itself after closing. A named gate skips this branch and stays in
        // the scene.
        gate->OneShot = 1;
    }
    auto* f = new TFormation;
    f->Init(scene);
    for (TShip* s : ships) {
        // A ship still in the scene's removed list has to be brought into the battle before it can
        // join the formation.
        if (IsPreloaded(scene, s) && !scene->Ship_Add(s->uShip, true)) {
            delete f;
            return nullptr;
        }
        f->AddShip(s);
    }
    f->Kind = kJumpInFormation;
    f->ForManeuver = kGateArrivalManeuver;  // out of the gate, together
    f->ForGate = gate;
    f->Speed = speed;
    // Kind, manoeuvre, gate and speed are set before Start, while placement and destination are
    // applied to the started formation. The final Update(0) runs one step without letting time
    // pass.
    f->Start();
    if (arrival && arrival->Placement) f->Arrange(arrival->Placement);
    if (arrival && arrival->HasDestination) f->SetDestination(arrival->Destination);
    f->Update(0);
    return gate;
}
