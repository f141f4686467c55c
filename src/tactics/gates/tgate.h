#pragma once
// Room gates: the battle's jump gates. A TGate is the portal object of a
// battle: the visible gate of a universe gate (a rift, with the five hub
// children a hub gate carries), the rift or wormhole through which ships
// arrive or leave, and the entry of a pipe that pulls ships in. It is a
// script object (the battle built-ins open, close and select it; scripts
// lock it through the variable "locked") and a scene entity updated every
// step that drives a rift (SSlit) or a wormhole (SWormhole) entity.
//
// tgate.cpp: construction, the per-step update, opening, closing and
// locking, hub children, the pipe pull, showing and the screen box.
// tgatesave.cpp: the TGATE save block (full and short form) and the pipe
// ship record 1222.
//
// Gates of kind 0 (universe gates) and 4 (pipe entries) are listed in the
// scene's GateList; the scene owns every gate it lists, a gate owns its hub
// children, and temporary gates (arrivals) delete themselves once closed.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/core/pooledlist.h"
#include "engine/scene/scene.h"
#include "script/vars.h"

class CVFile;
class CVReader;
class DFlare;
class SEfx;
class SSlit;
class SSlitEntry;
class SWormhole;
class TFormation;
class TScene;
class TShip;
class UPipe;
class UQuarnGate;

enum GateKind : int32_t {
    gkUniverseGate = 0,
    gkArrivalSlit = 1,
    gkFormationJump = 2,
    gkShipJump = 3,
    gkPipeEntry = 4,
    gkArrivalWormhole = 5,
};

// Effects of the effects database a gate plays.
constexpr int kGateEfxOpening = 280, kGateEfxClosing = 281, kGateEfxActive = 282;

class TGate : public Vars, public SBoxedEntity {
public:
    static constexpr int32_t kEntityType = 120;

    TGate() = default;
    ~TGate() override;

    // ---- Vars ----
    const char* GetTypeName() override { return "gate"; }
    // The name of its hub gate, else of its pipe; empty without either.
    const char* GetName() override;
    TGate* AsTGate() override { return this; }
    UEntity* GetUniverseObject() override;
    ScriptVector GetPosition() override;
    // "locked" (write: SetLocked), "playerexit" (PlayerExit); every other
    // name is the plain pool's.
    void SetVar(const char* name, float value) override;
    // "gate", "uobject", "position", "locked", "playerexit", and "exitgate"
    // (1 once the player's fleet left the battle through the gate).
    bool GetVar(const char* name, float& value) override;
    // The gate's variables block keeps the player flag ("PlayerExit 1").
    void Save(ScriptWriter& w, const std::string& indent) override;
    bool LoadKeyword(ScriptReader& r, const std::string& keyword) override;
    using Vars::Load;

    // ---- entity ----
    void Update(float dt) override;

    // Builds the gate; the universe gate is needed for kind 0, the pipe for
    // kind 4, the parent only for hub children. False when the wormhole's
    // flare cannot be made (every other failure is fatal).
    bool Init(TScene* scene, int kind, UQuarnGate* quarnGate = nullptr, UPipe* pipe = nullptr,
              TGate* parent = nullptr);
    // The gate's multiplayer unit (see tgate.cpp).
    void TakeNetUnit(TScene* scene, int kind);
    // Prepares the gate, its children and its rift or wormhole and computes
    // their matrices once; false when a preparation fails.
    bool MakeReady();
    // Five kind-0 children for the gates of the hub this gate leads to (the
    // hub's list repeats from its head when it has fewer).
    void SpawnHubGates();
    void SetShown(bool shown);
    // Universe gates only, and only on a change: the universe gate's Locked
    // and LockTick; plays the closing (lock) or opening (unlock) effect.
    void SetLocked(bool locked);
    // A user more: the first one opens the gate (flash, opening effect, the
    // held active effect).
    void Open();
    // A user less: the last one arms the close countdown.
    void CloseAfter(float delay);
    // Projects the gate for a render view (0..3): ScreenMin/ScreenMax and
    // ScreenVisible of that view.
    void UpdateScreenBox(int view);
    // The brackets and the pause marker of the gate in a render view.
    void DrawMarkers(int view);
    // The body of a TGATE block ("VARS" sub-blocks) up to "END".
    void Load(CVReader* reader);
    // The short TGATE block: the gate's own id and an empty body.
    void WriteBlock(CVFile* file, const std::string& indent);
    // The carrier ship lets go of the gate: its entry collapses and its
    // rift's ends come loose.
    void ReleaseFromCarrier();
    // The flash value F of the current phase.
    float Flash() const;
    bool HasSlit() const { return Slit != nullptr; }
    // The middle point of the gate's jump field (its rift); the gate's own
    // position when it has none.
    Vector3 GetJumpCentre() const;
    // The entity a ship passing the gate shrinks towards when the gate has
    // no scaling delay: its wormhole (or rift); the gate itself without.
    SEntity* FocusEntity();

    // Whether the mission editor is open (no pipe pulls then); null: never.
    static bool (*MissionEditorOpen)();

    // ---- fields ----
    TScene* BattleScene = nullptr;
    // The gate that carries this one as a hub child, or null.
    TGate* ParentGate = nullptr;
    // The ship that carries this gate on its mesh, or null: the ship places
    // the gate, its matrix and its rift's entry points every frame.
    TShip* Carrier = nullptr;
    PooledListOf<TGate> Children;
    uint8_t OneShot = 0;
    int32_t Kind = gkUniverseGate;
    UQuarnGate* QuarnGate = nullptr;
    Vector3 Direction{0, 0, 1};
    UPipe* Pipe = nullptr;
    Matrix4 LocalMatrix;
    float WormRadius = 0, WormLength = 0;
    SSlit* Slit = nullptr;
    SWormhole* Wormhole = nullptr;
    Vector3 ScreenBoxMin[4] = {}, ScreenBoxMax[4] = {};
    uint8_t ScreenVisible[4] = {};
    int32_t HudSelection = 0;
    DFlare* Flare = nullptr;
    SEfx* ActiveEfx = nullptr;
    Vector3 ChildOffset{0, 0, 0};
    SSlitEntry* HubEntry = nullptr;
    int32_t UseCount = 0;
    float Openness = 0, TargetOpenness = 0;
    float FlashStrength = 0, FlashPhase = 0;
    uint8_t CloseArmed = 0;
    float CloseCountdown = 0;
    float PortalFactor = 0;
    float PullCountdown = 0;
    // A rift is passed quickly: the jump progress runs three times as fast
    // at an entry rift, and a passing ship keeps its size for the first
    // fifth of it (set for gates with a rift).
    uint8_t ScalingDelay = 0;
    // A mission flags the gate as the player's way out of the battle (its
    // script variable "playerexit"): a ship of the player's race that mends
    // its hull and leaves through it makes it the battle's exit gate.
    uint8_t PlayerExit = 0;
    // The gate's position in the battle (its entity's world position once
    // updated; set directly while it is being built).
    Vector3 Position{0, 0, 0};
    // The hub entry state of the rift: whether it has an entry and the
    // entry's three points (the rift entity draws its own opening; these
    // are what a carried gate and the hub children follow).
    uint8_t SlitHasEntry = 0;
    Vector3 EntryPoints[3] = {};
    // The gate effects played, in order (the watch window and tests read it).
    std::vector<int32_t> PlayedEffects;
    // Ships the pipe has pulled so far.
    int32_t PulledShips = 0;

private:
    // Plays a gate effect at the gate; the effect, or null when none could
    // be made (it is recorded either way).
    SEfx* PlayEffect(int id);
    // The rift of a gate of its own and of a hub child; false ends the
    // step (a hub entry could not be made).
    bool UpdateOwnSlit(float dt);
    bool UpdateChildSlit();
    void UpdateWormhole(float flash);
    // An open wormhole's glow tints the scene's lights by the flash.
    void TintSceneLights(float flash);
    void PullShips();
};

// Projects every gate of the scene (hub children too) for the render view
// being drawn and draws their markers.
void DrawGateMarkers(TScene* scene);

// The gate of the scene with the universe gate's name, or null.
TGate* FindGateByName(TScene* scene, const char* name);
// The listed gate that stands for the universe object, or null.
TGate* FindGateOf(TScene* scene, UEntity* object);

// Brings ships in through a gate as a formation: the named gate of the
// arrival, or a new temporary arrival gate (a wormhole when asked, else a
// rift) at the arrival's place or 80000 units out in a random direction.
// Null for no ships, an unknown gate name, a gate that cannot be made
// ready or a preloaded ship that cannot be brought in.
TGate* JumpShipsIn(TScene* scene, const std::vector<TShip*>& ships, const struct TArrival* arrival,
                   bool wormhole, float speed);

// ---------------------------------------------------------------- save block

// Resolves the id of a TGATE block head (a gate, or the universe object a
// gate stands for; a universe gate without one gets a new gate) and reads
// the body into it. "Gate not found" when the id names neither.
TGate* ReadGateBlock(TScene* scene, CVReader* reader, uint32_t id);
// The full TGATE block: the universe object's id and the gate's variables.
void WriteGateBlockFull(TGate* gate, CVFile* file, const std::string& indent);

// ---------------------------------------------------------------- record 1222

// The 24 bytes of a formation's jump state that travel with a pulled ship:
// kind (32-bit), speed (float), destination (3 floats), leaving, has
// destination, started, temporary (a byte each).
constexpr size_t kFormationJumpStateSize = 24;
void FormationJumpState(const TFormation* formation, uint8_t out[kFormationJumpStateSize]);

constexpr uint16_t kPipeShipMessageId = 1222;
constexpr size_t kPipeShipMessageSize = 30;
struct PipeShipMessage {
    uint16_t ShipId = 0;
    uint16_t GateId = 0;
    uint8_t JumpState[kFormationJumpStateSize] = {};
};
std::array<uint8_t, kPipeShipMessageSize> BuildPipeShipMessage(const PipeShipMessage& message);
// False when the bytes are not a whole record 1222.
bool ParsePipeShipMessage(const uint8_t* data, size_t size, PipeShipMessage* message);
