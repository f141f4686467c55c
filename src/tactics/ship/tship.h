#pragma once
// The battle ship: one TShip per campaign ship (UShip) taking part in a
// battle. It is a script object (pool letter O), a scene ship entity (mesh,
// boosters, shield slot) built on the class's mesh, and the owner of the
// ship's battle devices. This header holds the ship's data, its
// construction from the campaign ship (mesh point groups: block slots for
// station modules, device slots, firing angles, stargate, dock and breach
// guides), devices, crew bonuses, statistics and destruction (tship.cpp);
// behaviour, side, hull status and visibility (tshipside.cpp); relations,
// selection, references and device lookup (tshiprel.cpp).
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/crafts/scrafts.h"
#include "tactics/shipmotion/tmotion.h"
#include "script/vars.h"
#include "tactics/ship/tbattle.h"
#include "tactics/devices/tdevice.h"

class TScene;
class UShip;
class UDevice;
class UFleet;
class UNPC;
class SUfo;
class TWarnings;
class TEngine;
class TShield;
class cRuleSet;

constexpr int kShipRaces = 65;
constexpr int kMaxBlockSlots = 10;
constexpr int kMaxGuides = 30;
constexpr int kShipDeviceSlots = 24;

// Docking place of a station for one of its modules.
struct TBlockSlot {
    int32_t BlockType = 0;
    Matrix4 Placement;
    uint8_t Used = 0;
};

// A passage along which ships dock, launch or breach (ship space).
struct ShipGuide {
    uint32_t Type = 0;  // 0 dock, 1 boarding, 2 hull breach
    Vector3 Inner, Outer;
    float OutRot0[3] = {};
    char Door[12] = {};
    ShipGuide* DoorLink = nullptr;
    bool Open = false;
    TShip* Ship = nullptr;
    bool Breached = false;
};

struct TShipState {
    float Damage = 0;
    int32_t Condition = 0;  // 0 in action, 1 disabled, 2 exploding
    int32_t Docking = 0;
    TShip* DockTarget = nullptr;
    int32_t DockGuide = 0;
    bool DockOpen = false, Launching = false, Drifting = false, Formed = false;
};

// The experience tallies a battle adds up for the captain.
struct TCrewPoints {
    int32_t Count = 0;
    float Tally[3] = {};
};

class TShip : public Vars, public SShip {
public:
    TShip();
    ~TShip() override;

    // ---- Vars ----
    const char* GetTypeName() override { return "ship"; }
    const char* GetName() override;
    UEntity* GetUniverseObject() override;
    ScriptVector GetPosition() override;
    TShip* AsTShip() override { return this; }
    int GetRaceIndex() const;

    // ---- entity ----
    void Update(float dt) override;
    // The entity's preparation: radius from the box and the campaign ship's
    // behaviour applied once.
    bool Prepare() override;

    // ---- lifecycle ----
    bool Init(TBattle* battle, UShip* ship, bool delUShip = false);
    void Detach();
    TDevice* CreateDevice(UDevice* device, bool checkPlacement);
    TDevice* InstallDevice(int deviceType, int slot);
    void UpdateCrewBonuses();
    void ProcessStatistics();
    int ComputeExperience() const;
    void SetName(const char* name);

    // ---- guides ----
    ShipGuide* AddGuide(unsigned type, const Vector3& inner, const Vector3& outer);

    // ---- behaviour, side, hull, visibility ----
    void SetBehaviour(int behaviour);
    bool SetRace(int race);
    bool MakeMainShip(const char* name);
    void UpdateHull();
    void DepleteHull();
    void UpdateVisibility(float dt);
    // The opacity the visibility step gives the ship from its fades:
    // FullOpac x CloakOpac for a full ship, 1 for any other.
    float FadedOpacity() const { return BehaviourFlags[4] ? FullOpac * CloakOpac : 1.0f; }
    void SetDrifting(bool on);
    // Places the ship and its campaign ship at a position and Euler angles.
    void SetTransform(const Vector3& position, const Vector3& angles);
    void MakeFullyKnown();

    // ---- relations ----
    bool IsHostileTo(const TShip* other) const;
    bool IsHostileToPlayer() const;
    bool IsAlliedWith(const TShip* other) const;
    bool IsAlliedToPlayer() const;
    bool IsPlayerSide() const;
    bool IsPlayerRaceShip() const;
    bool IsActiveCrewed() const;
    bool IsActiveCrewless() const;
    bool IsIdentifiedEnemy() const;

    // ---- device lookup ----
    TDevice* FindWorkingEngine() const;
    TDevice* FindDevice(const UDevice* device) const;
    TDevice* FindDeviceOfType(int type, bool workingOnly) const;
    TDevice* FindDeviceWithFlag(int flag) const;
    TDevice* FindDeviceForManeuver(int maneuver) const;

    // ---- values ----
    float GetHitChance(int deviceSet, int index) const;
    float SumDeviceValue(const TShip* other, int index) const;
    void CreditDamage(float amount);
    int GetAvailTheoryPoints() const;
    // A multiplayer player's ship leaves the battle (tformation.cpp): alone
    // in a formation of its own it flies out through a gate made ahead of
    // it, on the host and on every client alike; the host gives its value
    // back as jumped out and tells the clients (1081). True while it is on
    // its way; false when it cannot go (no battle, not under way, not able
    // to move, no gate).
    bool JumpOut();
    // The ship fights for nobody any more (its player left the session):
    // its order ends, its weapons stop and its unit AI chooses no targets.
    void CeaseFire();
    // Binds the ship to a multiplayer player record (its index; -1 or a
    // free record: none): the player index and id, whether the player sits
    // at this machine (only then the ship is the local player's own, for
    // the selection and the own-ship list), and the panel mode (1 while
    // that player is present). Every ship given to a player goes through
    // here, on the host and on the clients.
    void AttachPlayer(int playerSlot);
    bool SetPlayer(int playerSlot);
    // The ship answers to player record `playerSlot`: it was given to that
    // record and the record still holds the player it was given to.
    bool AnswersToPlayer(int playerSlot) const;

    // ---- selection, AI, references ----
    void SetSelected(bool on);
    bool AIAdd();
    void AIRemove();
    void ClearReferences(int race);
    void LeaveGroups();
    void ClearAttackerRefs(bool all);
    void SwitchOffDevices();
    void CopyStateFrom(TShip* other, const Vector3& offset);

    // ---- helpers ----
    Vector3 GetCentreWorld() const;
    bool HasRace() const { return GetRaceIndex() >= 0; }
    int Behaviour() const;
    float HPmax() const;
    // Damage points of the hull (the campaign ship's HPrecent).
    float HullPoints() const;
    void SetHullPoints(float hp);
    // The ship's devices in list order.
    TDevice* FirstDevice() const { return DeviceList.First; }

    // ---- identity and scene links ----
    TBattle* Battle = nullptr;
    uint8_t Active = 1;
    uint8_t Preloaded = 0;
    TShip* Prev = nullptr;
    TShip* Next = nullptr;
    TShip* SelPrev = nullptr;
    TShip* SelNext = nullptr;
    int32_t PlayerIndex = -1;
    // The player id of the record the ship was given to (0 for none): a
    // record freed by a leaving player and taken by the next keeps its
    // index, so the ship answers only while the record still holds this id.
    uint32_t OwnerPlayerId = 0;
    // The host gave this ship's value back to its multiplayer owner.
    uint8_t ValueReturned = 0;
    uint8_t LocalPlayerShip = 1;
    uint8_t PlayerDeletable = 0, Animating = 1, Undamageable = 0, EvacBoatsDisabled = 0, FortPassDisabled = 0;
    int32_t DelEvent = 0;
    uint8_t Deleting = 0;
    cRuleSet* OrderRules = nullptr;
    int32_t PlayerCommandBehaviour = 1;
    uint8_t FireFlags[2] = {1, 0};
    void* LaunchRecord = nullptr;
    int32_t CraftKind = 0;
    int32_t Index = 0;
    int32_t Letters[kShipRaces] = {};
    int32_t Priority = 0;
    UShip* uShip = nullptr;
    uint8_t DelUShip = 0;
    TShip* OwnerStation = nullptr;
    TBlockSlot* BlockSlot = nullptr;
    void* Stargate = nullptr;
    Vector3 StargatePoint, StargateExit;
    UFleet* Fleet = nullptr;
    SUfo* Ufo = nullptr;
    SUfo* MechaEmitter = nullptr;
    int32_t NumBlockSlots = 0;
    TBlockSlot BlockSlots[kMaxBlockSlots];
    TDeviceSlot DeviceSlots[kShipDeviceSlots + 1];  // 1..24
    int32_t NumGuides = 0;
    ShipGuide Guides[kMaxGuides];
    bool HasDocks = false;
    Vector3 BottomCentre, TopCentre;

    // ---- energy, engines, shields ----
    TListHeader<TDevice> DeviceList;
    TShield* ShieldDevice = nullptr;
    TDevice* Engine = nullptr;
    TDevice* LatestEngine = nullptr;
    TDevice* LongRangeDrive = nullptr;
    TDevice* ScannerWeapon = nullptr;
    uint8_t ShieldCollapsed = 1;
    float FullCap = 1.0f;
    float SpeedFactor = 1.0f;
    float TotalReserve = 1.0f;
    float TotalReserveCap = 0;
    int32_t FlakTargets = 7;
    TShip* FortShip = nullptr;
    uint8_t GoRound = 1, DodgeEnabled = 1;
    bool ForcedRotSet = false;
    float ForcedRot[3] = {};
    uint8_t BehaviourFlags[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    TShipState State;
    int32_t UnitSlot = 0;
    int32_t CurrentManeuver = 0;  // the maneuver the ship flies, 0 none
    bool DisabledMarker = false;
    float DisabledCheckTime = 10.0f;
    float IonizationLevel = 0;
    float SupportValue = 0;
    uint8_t HullChanged = 0;
    float PrevDamage = 0;

    // ---- crew and statistics ----
    float Security = 0;
    int32_t CrewLevel = 1;
    float CrewWeaponFactor = 1.0f, CrewRepairFactor = 1.0f, CrewScanFactor = 1.0f;
    TCrewPoints CrewPoints;
    float ShieldPointsRemain = 0, DevPointsRemain = 0;
    uint8_t StatisticsProcessed = 0;
    TLostShip* LostShip = nullptr;
    int32_t TransportRace = -1;

    // ---- combat record ----
    TShip* TargetedBy = nullptr;
    TShip* Attacker = nullptr;
    float DamageDealt = 0;
    float CurBoosterSoundLevel = 0;  // engine sound level of the current booster
    float ShieldLevel = 1.0f;        // the shield's strength factor while it is up

    // ---- detection and visibility ----
    uint8_t Detected[kShipRaces] = {}, LastDetected[kShipRaces] = {};
    int8_t Identified[kShipRaces] = {}, LastIdentified[kShipRaces] = {};
    uint8_t Scanned[kShipRaces] = {}, LastScanned[kShipRaces] = {};
    uint8_t DetectedInBattle[kShipRaces] = {};
    float DetectedFade = 0;
    float SurpriseTime[kShipRaces] = {};
    float FullOpac = 1.0f, CloakOpac = 1.0f, Cloaking = 0;
    bool HasCloak = false;
    bool FullyKnown = false;

    // ---- selection and the rest ----
    uint8_t Selected = 0;
    uint8_t Selectable = 1;
    TWarnings* Warnings = nullptr;
    int32_t GUIPanelMode = 0;
    VarTree* OwnVars = nullptr;
    float AlarmTime = 0;
    float Radius = 0;  // bounding radius of the body
    // Scene bookkeeping: deletion at the end of the step, navigation points.
    uint8_t DeleteRequested = 0;
    uint8_t NavPoint = 0, PlacedByPlayer = 0;
    int32_t NavTag[kShipRaces] = {};
    // Camera geometry.
    Vector3 LookOffset{};
    float CollisionScale = 1.0f;
    bool IsCollidable() const { return BehaviourFlags[4] != 0; }
    // Above 0 once the ship's destruction has started.
    float DestructionState = 0;

    // ---- energy (owned by the energy system; here what engines use) ----
    float EnergyLevel = 1.0f;
    bool CrisisEnabled = false;
    // Micro-jumps: the area the ship may jump within (centre, two radii);
    // CanMicroJump and DrainReserve live with the engines (tmicrojump.cpp).
    Vector3 MicroJumpCentre{};
    float MicroJumpRadius[2] = {};
    bool CanMicroJump(int deviceType) const;
    void DrainReserve(float amount);
    void EnergyCrisis(float amount);
    void MicroJump();
    void SetEnergyLevel(float level);

    // ---- weapons, turrets and shots (the weapons room) ----
    // Weapons, turrets and shots (tactics/weapons): what weapons and shots
    // read and write on ships. The craft carrying shot of a launched craft.
    class TShot* CarrierShot = nullptr;
    int32_t SquadronIndex = 0;         // squadrons numbered from 1
    uint8_t MechaEmitDisabled = 0;
    double LastShot = 0;               // scene clock of the last shot fired
    double ShotByRaces[kShipRaces] = {};  // per race: clock of the last shot at this ship
    double ShotByUnits[30] = {};       // per unit slot likewise
    int32_t TargetedCount = 0;         // shots aimed at this ship in flight
    // Blinding by pulses and the detection switches shots consult.
    float DetectBlindTime = 0, IdentBlindTime = 0, ScanBlindTime = 0;
    uint8_t DetectDisabled[kShipRaces] = {}, IdentDisabled[kShipRaces] = {}, ScanDisabled[kShipRaces] = {};
    uint8_t ScanFrozen[kShipRaces] = {};

    // ---- damage, energy supply and preparation ----
    // Damage (tdamage.cpp): a shot meets the shield, then the hull; heat,
    // radiation and ionising fields take the same hull and device path.
    // Without a point no effects are shown.
    void HitShield(class TShot* shot, const Vector3* point);
    void HitShield(class TShot* shot, const Vector3& point) { HitShield(shot, &point); }
    void Hit(class TShot* shot, const Vector3* point, const Vector3* normal);
    void ApplyDamage(float hull, float dev, TDevice* device, const Vector3* point, const Vector3* normal,
                     float scale);
    void SetHullDamage(float points);
    void SetShieldIntegrity(float value);
    void HeatHit(float amount);
    void RadiationHit(float amount);
    void UpdateIonization();
    bool IsDisabled(bool countLaunchers) const;
    // The ship credited for a shot: its firing ship, or that craft's carrier.
    static TShip* ShooterOf(const class TShot* shot);
    uint8_t FirstHitEventRequest = 0;
    uint8_t KillCounted = 0;
    uint8_t ShieldDirty = 0;  // shield integrity changed (hull: HullChanged)
    float RepairDamageSum = 0;

    // Energy supply (tenergy.cpp): once per Period over the categories
    // 1 weapons, 2 shield, 3 engines, 4 support.
    void UpdateEnergy();
    void UpdateRadiation();
    void SetAutoEnergyMode(int category, bool on, bool request);
    void SetEnergyMode(int category, int mode, bool request);
    void SetSpeedFactor(float factor, bool request);
    void SetSpeed(float speed);
    void ChargeReserve(float amount);
    void SetTotalReserve(float value);
    void SetFlakTargets(int value);
    bool IsMobile() const;
    void SetFullCap(float value);
    void ReduceFullCap(float fraction);
    uint8_t AutoConsType[6] = {0, 1, 1, 1, 1, 1};  // per category 1..5
    int32_t ConsumptionType[5] = {};               // per category 1..4: 0, 1 or 2
    float CategoryOutput[5] = {};
    float Consumption[5] = {};
    float HullSupportDemand = 0, RadiationSupportDemand = 0;
    float AvailSuppForDevices = 0, SupportShortfall = 0;
    // The environment step's effects (the scene resets both values of every
    // record, then runs both ticks for every active ship in list order).
    // The smallest reading of them (DEVELOPERS.md): the table holds one
    // record, for the ship's support target, which is the ship itself
    // (nothing gives a ship another one). SupportTick adds the support
    // served to the hull and against radiation over the step (their demand
    // less the shortfall, times the step length); RadiationTick adds the
    // radiation level at the ship times the step length.
    struct TSupportEffect {
        float Support = 0;
        float Radiation = 0;
    };
    TSupportEffect SupportEffects[1];
    void SupportTick();
    void RadiationTick();
    uint8_t HasECM = 0;
    int32_t RadiationState = 0;

    // Preparation and device effects (tprepare.cpp).
    bool CreateDeviceEffects(bool prepare);
    bool ReleaseDeviceEffects();
    bool CreateShieldBubble(float radius);
    void SaveDecalLevels();
    void RestoreDecalLevels();
    void UpdateAttachedEffects();
    // The shadow effects of the location's shadow sources (preparation step
    // 8), and their removal from the scene's effects (the ship's end). Both
    // tell the battle, whose list of ships that can block sight follows the
    // count.
    void CreateShadowEffects();
    void ReleaseShadowEffects();
    // The scene objects the ship carries along (its shadow effects, the
    // first ones of ShadowEffects): a ship that carries any blocks sight.
    int32_t NumShadowEffects() const { return shadowEffectCount_; }
    // The six conforming-shield colours for the ship's tint.
    void ConformingShieldColours(float out[6][4]) const;
    bool LargeShip = false;
    float DeviceExtent = 0, SecondExtent = 0;
    Vector3 ShadowOffsets[4] = {};
    class UEffect* ShadowEffects[4] = {};
    float AreaLevels[4] = {};  // per effect category 1..3

    // ---- motion, closing orders, maneuvers and docking ----
    // Motion (tmotion.cpp). The steering field's point is the goal point
    // that the position motion follows. One step of dt seconds of battle
    // time; dt 0 steers nothing.
    void UpdateMotion(float dt);
    // Advances the three motions by dt (after a star pull, when given),
    // runs UpdateMotion and, when anything moved, writes the campaign
    // ship's position and orientation and the local matrix. True when the
    // ship moved.
    bool StepMotion(float dt, const Vector3* pull);
    void PutAt(const Vector3& position, const Vector3& angles);
    void MoveBy(const Vector3& offset);
    void ActivateBestEngine();
    void ActivateCruiseEngine();
    int GetRangeClassTo(TShip* other);
    const Vector3& GoalPoint() const { return AttPos.Position; }
    // The steering part of SetTransform: goal point and the three motions.
    void ResetMotions(const Vector3& position, const Vector3& angles);
    // Drifting on: drift velocity and rotation (SetDrifting); the record
    // 1120 for either switch.
    void StartDrift();
    void SendDriftRecord();
    float SteerSpeed = 0;
    DriftField AttPos;
    CamMotion MvPos, MvRotOrg, MvRotDev;
    float RotOrgZ = 0;
    bool EvadeSide = false;
    float EvadeTime = 0;
    float HoldTime = 0;
    Vector3 HoldPoint{};
    bool HForcedRot = false;  // the script's forced heading (HForcedAngles)
    float HForcedAngles[3] = {};
    bool LeaderSpeed = false;
    float BoosterRefSpeed = 1000.0f;  // speed that scales flames and trail
    bool TrailSuppressed = false;
    float LongRangeProgress = 0;  // long-range jump progress (read here)
    Vector3 LongRangeDir{};
    // Closing orders and maneuvers (tclosing.cpp).
    void CloseShip(TShip* target, int range, bool request);
    void CloseAbs(const Vector3& position, bool request);
    void CancelClose(bool request);
    // Undocks the ship, empties its closing orders and drops its maneuver.
    void ClearClosing();
    // Empties the closing orders (all ten entries and the count) and
    // nothing else: the ship stays docked and keeps its maneuver.
    void EmptyClosing();
    Vector3 GetManeuverPoint() const;
    // The influences of the closing orders and the maneuver of one tick.
    void AddClosingInfluences();
    // Drops the closing orders on a ship that leaves, and its maneuver.
    void ForgetClosingTarget(TShip* gone);
    // The maneuver leg of the primary order (not on a client).
    void UpdateManeuver();
    // Index of the primary order (the strongest mode 2, first on ties), -1.
    int PrimaryClosing() const;
    int32_t NumClosing = 0;
    ClosingOrder Closing[kMaxClosing];
    int32_t RBehav = 0;
    TShip* RBehShip = nullptr;
    int32_t RBehRange = 0;
    Vector3 RBehCenter{};
    float RBehTime = 0;
    int32_t RBehavCount = 0;
    // Docking, launching and breaching (tdocking.cpp); the state is in
    // State (Docking, DockTarget, DockGuide as index, DockOpen).
    ShipGuide* ReserveGuide(TShip* requester, int kind);
    void RequestDock(TShip* target);
    void EnterDock();
    void ArriveAtDock();
    void PassToInner();
    void FinishDocking();
    void BreachHull();
    void PassToOuter();
    bool Launch(TShip* carrier);
    bool LaunchFrom(TShip* carrier);
    void FinishLaunch();
    bool Undock();
    // A craft in a launch or docking state is set free of it: docking state
    // 0, no carrier or dock guide (placed where it hangs when it was
    // attached to the carrier), not launching.
    void ResetCraftState();
    // The per-tick passes of docking states 2, 3 and 5: false while the
    // docking passes drive the position; true once the ship steers again.
    bool DockingStep();
    // State 1: steers to the guide's outer point; true when the tick ends.
    bool ApproachDock();
    // The guide of the dock target this ship holds, or null.
    ShipGuide* DockGuidePtr() const;
    // A conforming shield (no bubble, not a fortress) is up.
    bool ConformingShieldUp() const;
    float CommandoBattleTime = 0, CommandoScanTime = 0;
    TDevice* CmdAttackedDev = nullptr;

    // ---- shield state, fortress cover, destruction, markers and the tick ----
    // Shield state and fortress cover (tshieldstate.cpp), once per period.
    void UpdateShieldState();
    void RippleFortressShield();
    void UpdateAlertAnimations();
    void UpdateAreas();
    void UpdateChannelEffects(float dt);
    // The gate the ship carries follows it: upright at its exit point,
    // turned with the ship, its rift open at the ship's gate point.
    void CarryGate();
    void UpdateStarSparks(float dt);
    // Distance to another ship as the fortress test measures it: the
    // scene's pair table when both have unit slots, else measured.
    float FortressDistance(const TShip* other) const;
    // The own bubble exists, is not decorative and is up.
    bool ShieldIsUp() const;
    // The location's star as the ship sees it (colour, intensity); false
    // without one.
    bool LocationStar(Vector3* colour, float* intensity) const;
    // Per substance 1..3 the shield's defence while it is up (index 0 stays 0).
    float ShieldDefense[4] = {};
    float ActiveShieldFactor = 0;
    uint8_t Areas[20] = {};
    class SEfx* AmbientEfx = nullptr;
    class SEfx* ChannelEffects[2] = {};
    float SparkTime = 0;
    void* RiftEntry = nullptr;  // the ship's rift entry of a formation jump

    // Destruction, combustion trails and the alarm (tdestruction.cpp).
    void Explode(float duration);
    bool UpdateFinal(float dt);
    void StartCombustion(float intensity, const Vector3& point);
    void UpdateCombustion(float dt);
    void SetAlarm(float time);
    void UpdateAlarm(float dt);
    float FinalDur = 0, FinalTime = 0, ExplTime = 0;
    class SEfx* AlarmEfx = nullptr;
    // Burn trails of big impacts: the trail and its point in the ship's frame.
    struct TCombustion {
        class SCombust* Trail;
        Vector3 Local;
    };
    std::vector<TCombustion> Combustions;
    // Releases what the step holds in the scene (alarm, ambient and channel
    // effects, burn trails); the ship's destruction calls it.
    void ReleaseStepEffects();

    // The tick and drawing (ttick.cpp).
    void Tick(float dt);
    void ApplyJumpScale();
    void AfterWorldUpdate() override { ApplyJumpScale(); }
    void PreRender() override;
    void Render() override;
    void DrawOverlay();
    // The drawing's parts (tshipdraw.cpp): the ship's lights, its
    // shadow-map group (0 for none), whether it asks to be drawn into the
    // shadow map, and the group's drawing into it once a frame.
    void SetDrawLights(TScene* scene);
    int32_t ShadowGroup() const;
    bool WantsShadowMap() const;
    void DrawShadowGroup(TScene* scene);
    // The shadow-map group the scene gave the ship this frame (0: alone).
    int32_t ShadowGroupNumber = 0;
    // Set while the ship is drawn into the cloak frame: it is drawn plainly.
    bool CloakCapture = false;
    // How often the ship drew its group into the shadow map (tests).
    int32_t ShadowMapDraws = 0;
    void* JumpPoint = nullptr;  // the gate being passed (TGate*), null when none
    SEntity* JumpFocus = nullptr;
    float JumpProgress = 0;
    int32_t CamFollowState = 0;
    bool CamRefollow = false;
    float StarHeat = 0;
    Vector3 StarPull{};
    Vector3 CorrectionVel[3] = {};
    float CorrectionTime = 0;
    float AlertFade = 0;
    bool AlertOn = false;
    bool OnScreen = false;
    bool OnScreenView[4] = {};
    Vector3 ScreenRect[4][2] = {};  // per view: corners (x, y, depth)
    uint8_t MarkerSizeFlags = 0;
    class SEfx* PinnedEfx = nullptr;
    class SEfx* TimedEfx = nullptr;
    float TimedEfxTime = 0;
    bool Targeted = false;
    float TargetedTime = 0;
    float LightsLevel = 0;
    Vector3 TrailDrift{};
    float MechaLaunchValue = 0;  // the mecha emitter's launch glow

    // ---- detection, identification, labels and the scanner (the sensors room) ----
    // The scan pass (tactics/sensors/tdetection.cpp): sensor values, one
    // observer's attempt on a target, the per-race decision at the end.
    void PrepareScan();
    void ScanShip(TShip* target, uint8_t identAllowed[kShipRaces]);
    void UpdateDetection();
    void MakeKnownTo(int race);
    // The ship changed hands: what its new race knew of it as a stranger
    // (marker, chances, counts) goes.
    void ResetDetectionFor(int race);
    void UpdateEntrenchment();
    float UndetectChance[kShipRaces] = {}, PrevDetectChance[kShipRaces] = {};
    uint8_t InRangeOf[kShipRaces] = {}, KeepDetected[kShipRaces] = {};
    TShip* DetectedBy[kShipRaces] = {};
    int32_t DetectedTime[kShipRaces] = {};
    uint8_t Misidentify = 0, KeepDetection = 0;
    float DetectPower = 0, Stealth = 0, ScanPower = 0, IdentPower = 1.0f, ScanMask = 1.0f;
    float EntrenchCover = 0;
    // Labels (tactics/sensors/tlabels.cpp): race letters, markers at the
    // last known position, captions; the hull inscription.
    void SetDetectedBy(int race);
    void ReleaseLetters();
    void SetDetectedState(int race, bool lost);
    void RemoveNavigPoints();
    std::string GetCaptionText(int race) const;
    void GetCaptionColor(int race, float out[4]) const;
    bool CreateInscription();
    void OnLost();   // device lost: the inscription texture goes
    void OnReset();  // device back: it is painted again
    TShip* NavigPoint[kShipRaces] = {};
    class SInscription* Inscription = nullptr;
    class TInscriptionKeeper* InscriptionKeeper = nullptr;  // device-reset link

    // ---- craft, squadrons, boats, repair and boarding (the craft room) ----
    // Boats and evacuation (tactics/craft/tboats.cpp). A boat carries a
    // captain's share of experience and counts for the lost ship it left.
    TShip* StartTransport(TShip* target, int boatClass);
    int SendNPC(TShip* target, UNPC* npc);
    void UnloadTransport(TShip* boat);
    void BlowHatches();
    void Evacuate(TShip* target);
    UNPC* TransportedCaptain = nullptr;
    int32_t TransportedXP = 0;
    TLostShip* TransportedLostShip = nullptr;
    // Repair, boarding parties and boat warnings (tactics/craft/trepair.cpp),
    // once per energy Period from the tick.
    void UpdateRepair();
    void UpdateBoarders();
    void WarnIncomingBoats();
    float RepairDisabTime = 0;  // no repairs while above 0
    float RepairDisabClock = 0; // time since RepairDamageSum was reset
    float RepairCapacity = 0;   // repair points of the last step
    float CmdFracDeath = 0;     // boarding losses not yet applied

    // ---- formations and micro-jumps ----
    // The ship's place in its formation's started run and its start delay
    // in seconds (tformation.cpp).
    int32_t FormStartIndex = 0;
    float FormTime = 0;
    // Jumps the ship to a point through two rifts that flash open and fade
    // (tmicrojump.cpp); nothing without behaviour flag 6. True when the
    // ship jumped.
    bool MicroJumpTo(const Vector3& destination);

    // ---- long-range jumps, traffic and transmissions ----
    // The long-range jump run (tlongrange.cpp), once per tick for a ship
    // with a race: charging the drive, turning into the jump direction,
    // leaving the battle for a long-range fleet marker, and the arrival
    // phase.
    void UpdateLongRange(float dt);
    bool LongRangeDirSet = false;     // a script chose LongRangeDir
    Vector3 LongRangeDir1{};          // side direction for the fleet marker
    bool LongRangeEfxOn = false;      // the gravity distortion exists
    float LongRangeEfxLevel = 0;      // its intensity
    Vector3 LongRangeEfxDir{};        // the direction it opens along
    uint8_t LongRangeSoundOn = 0;     // the jump-out sound was started
    // The long-range set-up (tlongrange.cpp): the distortion made on demand
    // (true), a scripted jump direction with its side direction (ships sent
    // the same way share both), and the arrival of the ship by a long-range
    // fleet along its (or its race's) direction.
    bool CreateLongRangeEffect();
    void SetLongRangeDir(const Vector3& direction);
    void LongRangeArrive();
    // The drawn distortion (made where the battle has flares and sound;
    // the state above runs without it), and its release when it fades out
    // or the ship goes.
    class SGravDist* LongRangeEfx = nullptr;
    void ReleaseLongRangeEffect();

    // ---- saving the ship (TSHIP) ----
    // The ship's two TSHIP blocks of a saved battle (tshipsave.cpp): the
    // variables block (ship and device variables) and the state block; the
    // reader takes the body of either after "TSHIP" and the id.
    void WriteVarsBlock(class CVFile* file, const std::string& indent);
    void WriteState(class CVFile* file, const std::string& indent);
    void ReadState(class CVReader* reader);
    // The sound level the booster's engine sound aims at; kept across a save.
    float BoosterSoundLevel = 0;

    // ---- network state records and script properties ----
    // Network state records (tshiprecords.cpp), host only: the announcement
    // of a new ship, its full state, the per-tick changes and the motion,
    // drift and closing-order records. Records go to the host's bundle.
    // `withOrders` false leaves the order records out (SendOrderState), for
    // a joiner who is told of every ship before any order names one.
    void SendCreate(bool withOrders = true);
    void SendFullState(bool withOrders = true);
    void SendOrderState();
    void SendDeviceStates(int race);  // race -1: no scan records
    void SendDeviceList();
    void SendMotion();
    void SendDriftState();
    // Sends the closing orders when they differ from the copy last sent.
    void SendClosings();
    void SendStateChanges();
    int32_t SentClosingCount = 0;  // the copy of the orders last sent
    ClosingOrder SentClosing[kMaxClosing];
    // Mesh animations a script started on the host (name cut to 50
    // characters, its start flag), sent again with the full state.
    struct PlayedAnim {
        std::string Name;
        uint8_t FromStart = 0;
    };
    std::vector<PlayedAnim> PlayedAnims;
    // A script plays a mesh animation of the ship (from its start when the
    // flag is set, else from its end); the host sends it and keeps it.
    void PlayScriptAnim(const char* name, bool fromStart);
    // Script properties (tshipprops.cpp): the named values scripts read and
    // write; unknown names fall through to OwnVars.
    void SetProperty(const char* name, float value);
    bool GetProperty(const char* name, float& value);

    // ---- race and unit AI (the ai room) ----
    // Whether race AIs keep a unit for the ship: not for craft in flight,
    // nor for ships whose behaviour leaves the race AI out (asteroids,
    // navigation points).
    bool IsAICapable() const { return CraftKind == 0 && !LaunchRecord && BehaviourFlags[11]; }
    class TAIUnit* AIUnit = nullptr;  // the unit of the ship's own race AI, or null

    // ---- the ship's orders, behaviour and groups (the orders room) ----
    // Orders (tactics/orders/tshiporders.cpp). At most one order runs: the
    // rule set OrderRules made from the command tactics of its name. On a
    // multiplayer client the request forms only send to the host.
    // Starts the order of that name (nothing without a unit AI or command
    // tactics); "CommandInit" is raised only with arguments.
    void SetCommand(const char* name, int commandId, VarTree* args);
    // Ends the order locally ("ClearCommand" raised on it first).
    void DropCommand();
    // Ends the order; a client with request set asks the host instead. The
    // player's race and races 50 and up then get "Idle".
    void ClearCommand(bool request);
    // Gives the ship the order "Idle" (TCommand::Execute); false when the
    // order registry holds no "Idle" (the player then keeps the steering).
    bool SetIdleCommand();
    void SetCommandBehaviour(int value, bool request);
    // index 0 or 1 (else the assertion box).
    void SetFireFlag(int index, int value);
    // Hands the fire permissions to the unit AI's forbidden bits.
    void UpdateForbidFire();
    // Ships of the race whose order targets this ship ("commandTarget")
    // drop it (the ship changes to that race).
    void ClearOrdersTargetingThis(int race);
    // The host's receive path of a client's order records (3110, 3111,
    // 3120): applied only to ships the sending player controls; anything
    // else is dropped (false).
    static bool ApplyOrderRequest(TBattle* battle, const uint8_t* record, size_t size, int senderSlot);
    // Script variables: "commandbehaviour", else the ship's own variables
    // (OwnVars, made on first write; "commandid", "commandTarget" live there).
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    // The order lines of the ship's TSHIP block: "Order" with its
    // ORDER_RULES block, "PlayerCommand", "PlayerCommandGroup",
    // "PlayerCommandBehaviour"; the reader is true for those keywords.
    void WriteOrderState(class CVFile* file, const std::string& indent);
    bool ReadOrderKeyword(class CVReader* reader, const char* keyword);
    class TCommand* PlayerCommand = nullptr;
    class TGroup* PlayerCommandGroup = nullptr;
    uint8_t DroppingCommand = 0;  // a drop is in progress
    // Picking and dragging (tactics/view/tpicking.cpp): whether the ship
    // moves with a dragged selection, whether picking passes over it, and
    // its offset from the first selected ship while a drag runs.
    uint8_t Draggable = 1, PickExcluded = 0;
    Vector3 DragOffset{0, 0, 0};

    // The shot slots naming the ship (as its shooter, target, carried body
    // or a craft's last target) and the weapon slots naming it (as their
    // target or transfer destination), so that its going finds just those.
    ShotRefList ShotRefs;
    ShotRefList AimRefs;

    // ---- jump gates (the gates room) ----

private:
    int32_t shadowEffectCount_ = 0;

    void ReadPointGroups();
    void AddBlockSlots(const struct DMeshMarker* group);
    void CreateSwarm(int mechaCount);
    void SettleSquadrons();
    void FireLeavingEvent();
    void ForgetCampaignShip();
    void ReleaseCampaignShip();
    void HandOverStation(class UStation* station);
    void ApplyBehaviourFlags(int behaviour);
    void BehaviourSideEffects();
};

// The mecha swarm a class's mecha count gives (count 0: none).
struct TSwarmSpec {
    int Type = 0;
    float SizeX = 0, SizeY = 0;
    float Speed = 0;
    bool Flag = false;
};
TSwarmSpec SwarmSpecFor(int mechaCount);

// The capability flags F0..F11 of a behaviour 0..5 (false for others).
bool BehaviourFlagsFor(int behaviour, uint8_t out[12]);
