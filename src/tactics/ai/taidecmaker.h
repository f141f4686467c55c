#pragma once
// The decision maker of a race's own ship (TAIDecMaker): the scripted
// territory, command and formation link, the danger tables, the fire list
// and the motion requests of one condition cycle, and the steering that
// writes the strongest requests into the ship's motion list (taisteer.cpp).
// Target choice, shields and engines read the same record (the race AI's
// target room). Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "tactics/ai/taiunit.h"

class TAIRace;
class TScene;
class TShip;
class Vars;

constexpr int kAIMaxMotions = 60;
constexpr int kAIMaxFireOrders = 20;
constexpr int kAIMaxFollowers = 10;
constexpr int kAIAwaySlots = 3;

// Motion types shared with the ship's motion list.
enum : int32_t {
    kMotionShell = 1,   // keep within a shell around an object
    kMotionToShip = 2,  // reach a range band of a ship
    kMotionAway = 3,    // keep a range band away from a ship
    kMotionPoint = 5,   // go to a point
    kMotionAvoid = 6,   // stay out of an area object
};
// Motion kinds: where a request came from.
enum : int32_t { kMotionDanger = 0, kMotionTerritory = 1, kMotionCommand = 2, kMotionFormation = 3 };

// One weighted motion request of a cycle.
struct AIMotion {
    bool Taken = false;
    int32_t Type = 0;  // 2, 3 or 5
    TShip* Target = nullptr;
    int32_t Band = 0;
    Vector3 Point{0, 0, 0};
    float Weight = 0;
    int32_t Kind = 0;
};

// One weapon assignment of a cycle.
struct AIFireOrder {
    bool IsFireTo = false;
    int32_t Weapon = 0;
    TShip* Target = nullptr;
    float Score = 0;
    bool Fired = false;
};

struct TAITerritory {
    Vars* Center = nullptr;  // none: no territory
    float MinRadius = 0, MaxRadius = 0, DecayRadius = 0, Intensity = 0;
    int32_t Command = 0;  // 0 shell, 1 stay near the centre, 2 patrol, 3 hide
    bool TargetValid = false;
    float TargetTime = 0;
    Vector3 Target{0, 0, 0};
};

struct TAIAwayFrom {
    TShip* Ship = nullptr;
    int32_t Band = 0;
};

struct TAICommand {
    bool MoveTo = false;
    TShip* MoveToShip = nullptr;
    int32_t MoveToBand = 0;
    Vector3 MoveToPosition{0, 0, 0};
    bool Detour = false;
    float MoveToIntensity = 0;
    bool Approaching = false;
    bool Reached = false;
    TAIAwayFrom AwayFrom[kAIAwaySlots];
    float AwayFromIntensity = 0;
    struct {
        bool Active = false;
        TShip* Ship = nullptr;
        int32_t Purpose = 0;
    } FireTo;
    struct {
        bool Active = false;
        TShip* Ship = nullptr;
        float Radius = 0, Intensity = 0;
    } Guard;
    int32_t EngineMode = 0;
};

// A formation link: a leader's follower list, or a follower's link to its
// leader. The two parts are kept apart here (the leader part is cleared
// when the unit becomes a follower and the reverse).
class TAIFormation {
public:
    // The follower's slot in the world: 0 the slot point, 1 one step ahead,
    // 2 two steps ahead, 3 the slot point scaled by (0.7, 0.7, -0.7).
    Vector3 SlotPoint(int mode) const;
    // Leader only: takes the unit into the list (ordered by ship radius,
    // largest first); false when not a leader or the list is full.
    bool AddFollower(float decayRadius, float intensity, TAIUnit* unit);
    void RemoveFollower(TAIUnit* unit);
    void Disband();

    TAIUnit* Owner = nullptr;
    bool IsLeader = false;
    // Leader part.
    int32_t FormationID = 0;  // 1..9
    int32_t Type = 0;         // 0..2
    int32_t FollowerCount = 0;
    TAIUnit* Follower[kAIMaxFollowers] = {};
    // Follower part.
    TAIUnit* LeaderUnit = nullptr;
    int32_t Index = 0;
    float DecayRadius = 0, Intensity = 0;
    bool ForceRot = false;
    float PositionDistance = 0, PreviousDistance = 0;
    Vector3 PreviousPosition{0, 0, 0};
};

class TAIDecMaker {
public:
    TAIDecMaker() = default;
    // Clears the ship's command, the unit's link and unlinks from the race.
    ~TAIDecMaker();
    TAIDecMaker(const TAIDecMaker&) = delete;
    TAIDecMaker& operator=(const TAIDecMaker&) = delete;

    // Binds to the unit, appends to the race's list and sets the defaults. True.
    bool Init(TAIUnit* unit);

    // ---- command slots (taiunit.cpp)
    // Keeps away from the ship at the band; false when all slots hold others.
    bool AddAwayFrom(TShip* ship, int band);
    void RemoveAwayFrom(TShip* ship);
    // Drops every reference to a ship that leaves the race's view (gone:
    // it leaves the AI).
    void ForgetShip(TShip* ship, bool gone);
    // The ship's race lost sight of `from` and sees its marker `to` (or
    // found it again): every target of the ship's commands, fire orders
    // and motions that is `from` becomes `to`.
    void SwapTarget(TShip* from, TShip* to);

    // ---- motion requests and steering (taisteer.cpp)
    float EnergySurplus(float intensity) const;
    float MotionWeight(float intensity, const Vector3& point) const;
    void AddMoveToShip(float intensity, TShip* ship, int band);
    void AddAwayFromShip(float intensity, TShip* ship, int band, int kind);
    void AddMoveToPoint(float intensity, const Vector3& point, int kind, bool checkArea);
    bool FindCover(float surplus, Vector3* out, bool inTerritory, bool perRadius) const;
    // Looks for an intermediate waypoint of a detour move; true when one
    // was appended as a motion (no direct move is issued then).
    bool AddDetourWaypoint();
    void Steer();
    void ClearMotions();
    // A free entry of the motion list (zeroed, counted), or null when all
    // 60 are used: requests past 60 are dropped.
    AIMotion* AppendMotion();

    // ---- target choice, shields and engines (taitargets.cpp)
    void ChooseTargets();
    void ControlShields();
    void ControlEngines();
    bool IsBarredTarget(TShip* ship) const;
    float TargetModifier(float score, TShip* ship) const;

    // ---- danger (taiassess.cpp)
    void AssessDanger(TAIUnit* enemy);
    void ClearDanger();

    // ---- fields
    TScene* Scene = nullptr;
    TAIRace* Race = nullptr;
    int32_t RaceIndex = 0;
    TAIDecMaker* Prev = nullptr;
    TAIDecMaker* Next = nullptr;
    TAIUnit* Unit = nullptr;
    int32_t UnitID = 0;
    TShip* Ship = nullptr;
    bool Enabled = true;
    uint32_t Forbid = 0;
    bool TerritoryTaken = false;
    TAITerritory Territory;
    TAICommand Command;
    TAIFormation Formation;
    // [unit][hull band 2, device band 2, hull band 3, device band 3]
    float DangerBase[kAIUnits][4] = {};
    float Danger[kAIUnits][2] = {};  // [unit][band 2, band 3]
    int32_t FireCount = 0;
    AIFireOrder FireList[kAIMaxFireOrders];
    int32_t MotionCount = 0;
    AIMotion Motions[kAIMaxMotions];
    double ShieldOnTime = 0;
    bool EngineChangeTo = false;
    double EngineChangeTime = 0;
};

// Forbid flags of the decision maker.
enum : uint32_t {
    kForbidSteer = 0x1,
    kForbidDanger = 0x2,
    kForbidDanger2 = 0x8,
    kForbidTerritory = 0x10,
    kForbidFire = 0x20,
    kForbidFireUnlessShot = 0x40,
    kForbidAmmoFireTo = 0x80,
    kForbidMissiles = 0x100,
    kForbidBombers = 0x200,
    kForbidAutoTargets = 0x400,
    kForbidShields = 0x800,
    kForbidEngines = 0x2000,
    kForbidEngineSwitch = 0x4000,
    kPlayerControl = 0x2821,
};
