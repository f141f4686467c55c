#pragma once
// The unit AI: one race's view of one battle ship (TAIUnit). Every race AI
// keeps a unit for every AI ship of the scene; a unit whose ship is the
// race's own also owns the decision maker (taidecmaker.h) that steers it,
// chooses its targets and switches its shields and engines.
//
// taiunit.cpp: creation, stance, the condition tests that raise the AI
// events, the command and its formation link, territory patrol, and the
// race's forgetting of a ship. taiassess.cpp: the inventory and the
// assessment tables (countermeasures, gains, budget, damage, launchers,
// launch targets, danger). taisteer.cpp: motion requests and steering.
// Main thread only; none of it runs on a multiplayer client.

#include <cstdint>
#include <string>

#include "basic/maths/commonmath.h"

class TAIDecMaker;
class TAIEventSet;
class TAIRace;
class TDevice;
class TScene;
class TShip;
class TWeapon;
class UDeviceType;

// Range bands 1..5 (0: no distance known); kinds 1 shield, 2 hull, 3 device.
constexpr int kAIUnits = 30;            // unit ids 1..29, 0 unused
constexpr int kAIMaxDevices = 50;
constexpr int kAIMaxWeapons = 20;
constexpr int kAIMaxEngines = 5;
constexpr int kAIMaxOthers = 30;

// A missile or bomber launcher as the race sees it (zero for others).
struct AILauncher {
    class TAIUnit* FreeUnit = nullptr;  // none: the launcher may get no new target
    Vector3 Position{0, 0, 0};          // mean position of the crafts
    float Speed = 0;
    float FullHull = 0;
    float HullLeft = 0;
    int32_t Ammo = 0;
    float IdealStay = 0;
    float EffectiveStay = 0;
};

// One launcher against one unit (zero unless computed in this cycle).
struct AILaunchTarget {
    float TravelTime = 0;
    float TravelLoss = 0, ReturnLoss = 0;
    float StayLoss = 0;
    float MaxStay = 0;
    float Gain[3] = {};       // shield, hull, device
    float HitDamage[3] = {};  // one missile on its target alone
    float Loss[3] = {};       // a missile's damage to own and allied units
    bool Allowed = false;
    // The launch at the unit was weighed in this cycle (the developer's
    // page shows the figures of such records only).
    bool Computed = false;
};

// Three damage figures: shield, hull, device.
struct AIDamage3 {
    float v[3] = {};
};

class TAIUnit {
public:
    TAIUnit();
    ~TAIUnit();
    TAIUnit(const TAIUnit&) = delete;
    TAIUnit& operator=(const TAIUnit&) = delete;

    // ---- creation and stance (taiunit.cpp)
    // Binds the unit to the race and ship, creates its event set, registers
    // it in the race's table and takes its stance. True.
    bool Init(TAIRace* race, TShip* ship);
    // Recomputes Stance; creates or drops the decision maker. True.
    bool UpdateStance();
    // Start of the unit's part of a condition cycle.
    void BeginCycle();

    // ---- condition tests (taiunit.cpp)
    void CheckDeviceEvents();
    void CheckStateEvents();
    // HullLow of a unit with a decision maker.
    void CheckHullLow();
    void CheckRangeEvents();
    void UpdatePatrolTarget();
    // Turns the command, guard, away-from and follow link into motions and
    // raises TargetReached.
    void ApplyCommand();

    // ---- formations (taiunit.cpp)
    // Makes the unit a formation leader (formation 1..9, type 0..2). A unit
    // that already leads releases its followers first.
    void SetFormation(int formationId, int type);
    // Follows a leader unit; false when this unit has no decision maker or
    // the leader leads no formation (or its list is full).
    bool Follow(TAIUnit* leader, float decayRadius, float intensity, bool forceRot);
    void LeaveFormation();

    // ---- assessment (taiassess.cpp)
    void TakeInventory();
    void AssessCountermeasures();
    void AssessFirepower();
    void CountThreats();
    void BuildGainTable();
    void ComputeBudget();
    void BuildDamageTable();
    void AssessLaunchers();
    void AssessLaunchTargets();
    // What the weapon type does to the target with hit factor x: all three
    // kinds, or only those of the weapon's purposes 1..3.
    AIDamage3 WeaponDamage(float x, const UDeviceType* type, const TAIUnit* target, bool allKinds) const;
    float SumBestWeapons(int target, int band, int kind) const;
    float FlakPower(int targetType) const;
    float FlakNear(int race, int targetType) const;
    float FlakAlongPath(int race, int targetType, const Vector3& start, float speed) const;
    float MissileFlakLoss(const TWeapon* weapon, const Vector3& start) const;
    // Target bonus of a formation's leader's target (taitargets.cpp).
    float FormationTargetBonus(float intensity, TAIUnit* target) const;
    // The whole recomputation scripts ask for: stance, cycle start and the
    // assessments of this unit.
    void Recalculate();

    // ---- save blocks (taisave.cpp): TAIUNIT with its sub-blocks
    void WriteState(class CVFile* file, const std::string& indent) const;
    void ReadState(class CVReader* reader);

    // ---- helpers
    // The unit of the race for an id 1..29, or null.
    TAIUnit* UnitAt(int id) const;
    // Range band between this unit and unit j (scene table), 0 unknown.
    int BandTo(int j) const;
    float DistanceTo(int j) const;
    bool HasDecMaker() const { return DecMaker != nullptr; }
    // Whether this unit is hostile to race r (relation 2 held either way).
    bool HostileToRace(int r) const;

    // ---- fields
    TScene* Scene = nullptr;
    TAIRace* Race = nullptr;
    int32_t RaceIndex = 0;
    TShip* Ship = nullptr;
    int32_t UnitID = 0;
    // 0 own race, 1 allied, 2 hostile, other neutral; 3 when not eligible.
    int32_t Stance = 3;
    bool ForbidFirePurp[7] = {};  // purposes 1..6
    TAIEventSet* Events = nullptr;
    bool DetectionEventRequest = false;
    float OverforceEventRequest = 0;
    int32_t ShipInRangeEventRequest = 0, NoShipsInRangeEventRequest = 0;  // modes 0..3
    int32_t ShipInRangeBand = 0, NoShipsInRangeBand = 0;                  // bands 1..5
    float CriticalDamageEventRequest = 0;

    // Assessment, rebuilt every cycle.
    int32_t DeviceCount = 0, WeaponCount = 0, FlakCount = 0, EngineCount = 0, OtherCount = 0;
    TDevice* Devices[kAIMaxDevices] = {};
    TWeapon* Weapons[kAIMaxWeapons] = {};
    TDevice* Shield = nullptr;
    TDevice* Engines[kAIMaxEngines] = {};
    TDevice* FastestEngine = nullptr;
    TDevice* CMEngine = nullptr;
    TDevice* DetectedEngine = nullptr;
    TDevice* Others[kAIMaxOthers] = {};
    float AvgIntegrity = 0;
    float KnownFraction = 0;
    float Countermeasure[kAIUnits][4] = {};  // [opponent][band 2..3]
    float ShieldValue[4] = {};               // per substance 0..3
    bool Usable[kAIMaxWeapons][4] = {};      // [weapon][band 2..3]
    float Gain[kAIMaxWeapons][kAIUnits][4][3] = {};  // [weapon][unit][band][kind-1]
    float Budget = 0;
    float Damage[kAIUnits][4][3] = {};  // [unit][band][kind-1]
    AILauncher Launchers[kAIMaxWeapons];
    AILaunchTarget LaunchTargets[kAIMaxWeapons][kAIUnits];
    int32_t Threats[6] = {};
    // Weapon rows of the per-weapon tables written by the last assessment.
    int32_t TableRows = 0;

    TAIDecMaker* DecMaker = nullptr;
    bool IsDetected = false, IsIdentified = false, IsAssessed = false;
    bool Evaluated = false;
    bool Opponent[kAIUnits] = {};
};

// Position of a battle ship (its campaign ship's while it has one).
Vector3 AIShipPosition(const TShip* ship);
float AIDistance(const Vector3& a, const Vector3& b);
// Position of a script object (a territory centre, an area).
Vector3 AIVarsPosition(class Vars* object);
// A random unit direction from two calls of the generator (elevation,
// then azimuth).
Vector3 AIRandomDirection();
// Range band between two ships: the scene's table when both have unit ids,
// else measured; 0 when either is missing.
int AIBandBetween(const TScene* scene, const TShip* a, const TShip* b);
// The ship receives the "Idle" order. A hook for an order room that wants
// its own way; without one (the running programs install none) the ship
// takes the registry's "Idle" command itself (TShip::SetIdleCommand).
using AIShipHook = void (*)(TShip* ship);
extern AIShipHook AISetIdleHook;
// The ship drops its command (its order script).
void AIClearShipCommand(TShip* ship);
// Installs the unit AI's side of the battle's hooks: a ship's targets turn
// with its race's view of a ship (SetAITargetSwapHook, tsensors.h).
void InstallUnitAIHooks();

// AI unit events, in the order of the event set.
enum AIEventKind : int {
    kAIEvHullLow = 0,
    kAIEvWeaponsDisabled,
    kAIEvPurposeDisabled,
    kAIEvShieldsDisabled,
    kAIEvEnginesDisabled,
    kAIEvDeviceDisabled,
    kAIEvDeviceDestroyed,
    kAIEvFlakActivated,
    kAIEvChargingWeapons,
    kAIEvTargetReached,
    kAIEvDetected,
    kAIEvOverforce,
    kAIEvWeaponRunOut,
    kAIEvShipInRange,
    kAIEvNoShipsInRange,
    kAIEvCriticalDamage,
    kAIEventKinds
};

