#pragma once
// A shot: one thing a weapon fires (a projectile, a beam, an area blast, a
// blinding pulse, or the carrier of a craft or boat). It runs through the
// Start, Travel and End phases of its weapon's device type and hands its
// damage to the ship damage code. Shots are scene entities (type 112)
// taken from the scene's shot pool (tactics/scene/tobjects.h); a released
// shot is reset and goes back to the pool. Main thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/scene/scene.h"
#include "tactics/weapons/shotrefs.h"

class TScene;
class TShotHeap;
class TShot;
class TBattle;
class TShip;
class TDevice;
class TWeapon;
class TCannon;
class SEfx;
class CVReader;
class CVFile;
class UDeviceType;
class Vars;

constexpr int32_t kShotEntityType = 112;

// One phase of a shot as the device type gives it ("Start", "Travel",
// "End": kind, value, effect, size). 16 bytes, saved as raw bytes.
struct ShotPhase {
    int32_t Kind = 0;
    float Value = 0;   // Travel: speed, beam range or boat delay; End: blast radius
    int32_t Effect = 0;  // effect number; a ship class for Travel kinds 3 and 4
    float Size = 0;
};
static_assert(sizeof(ShotPhase) == 16, "phase record");

// Phase kinds.
enum : int32_t {
    START_CRAFT = 1, START_TURRET = 2, START_EMITTER = 3,
    TRAVEL_BEAM = 1, TRAVEL_PROJECTILE = 2, TRAVEL_CRAFT = 3, TRAVEL_BOAT = 4, TRAVEL_RAM = 5,
    END_HIT = 1, END_AREA = 3, END_ASSAULT = 4, END_FIGHTER = 5, END_BOAT = 6, END_BLIND = 7,
    END_ASSAULT_SHIELD = 8, END_SCANNER = 10, END_PROBE = 11,
};

// The 29-byte fire record (1270) and the 4-byte detonation record (1280).
constexpr uint16_t kFireRecord = 1270;
constexpr uint16_t kDetonateRecord = 1280;
constexpr size_t kFireRecordSize = 29;

// A shot for the battle: from the battle scene's pool, or a fresh one when
// the battle has no pool (its released shots are then deleted).
TShot* NewShot(TBattle* battle);
// Every shot of the battle forgets the ship as its firing ship (only
// shots without a body unless `all`) and as its target (with the target
// device), and a carried body that is the ship; every weapon forgets it as
// its effective target, order target and transfer destination.
void ForgetShipInShots(TBattle* battle, TShip* ship, bool all);
// Every shot of the battle aiming at the device forgets it (the hull is
// hit instead).
void ForgetDeviceInShots(TBattle* battle, TDevice* device);
// Every shot of the battle lets go of its effects, body and bookkeeping
// while the effects and ships still exist (the battle's destruction calls
// it first: the scene deletes its entities in list order afterwards).
void ReleaseBattleShots(TBattle* battle);
// The phase of a device type's two-part value ("Start", "Travel", "End").
struct EffectRef;
ShotPhase PhaseOf(const EffectRef pair[2]);

// What a host's fire record (1270) tells a client about one shot, with its
// units looked up in the client's battle.
struct RecordedShot {
    TShip* Target = nullptr;
    TDevice* TargetDev = nullptr;
    TCannon* Cannon = nullptr;
    int HitPoint = 0;  // 1-based hit point of the device's slot, 0 none
    float Precision = 1;
    bool Hit = false;
    float DamBonus = 1;
    uint32_t WeaponCount = 0;  // the weapon's ammunition after the shot
    uint32_t Count = 0;        // the craft the shot carries
};

class TShot final : public SEntity {
public:
    TShot() = default;
    ~TShot() override;

    // ---- the pool (tactics/scene/tobjects.cpp) ----
    // Links the shot into the battle scene (entity type 112); released, it
    // goes back to the scene's pool.
    bool Init(TScene* scene);
    // The same for any scene with the pool its released shots go to (null:
    // they are deleted).
    bool InitIn(SScene* scene, TShotHeap* pool);
    // The last reference: back to the scene's pool, or deleted when the
    // shot belongs to no scene.
    int Release() override;
    // Back to the state of a fresh shot (children list empty), before it
    // goes into a pool.
    void Reset();

    // ---- set-up and special shots ----
    // One shot of a salvo; false: refused (nothing spent, the caller
    // returns the shot to the pool).
    bool Fire(TWeapon* weapon);
    // The host's shot on a client, as its fire record tells it: the same
    // set-up as Fire without the host's draws (hit, device, chance) and
    // without the host's bookkeeping; false: it could not start.
    bool FireAsRecorded(TWeapon* weapon, const RecordedShot& recorded);
    // The blast of an exploding ship.
    bool InitExplosion(TShip* ship);
    // A scripted blast at a position.
    bool InitBlast(TBattle* scene, const Vector3& position, int effect, float effectSize, int substance,
                   float radius, float damageShield, float penetrate, float damageHull, float damageDevice);
    // An evacuation boat from a ship (or none) to a destination.
    bool InitBoat(TShip* from, TShip* destination, int boatClass, int race);
    // A travelling craft shot blows up now.
    bool Detonate();

    // ---- craft bodies and squadron orders (tactics/craft/tcraftshot.cpp) ----
    // The body of a craft or boat shot (Travel kinds 3 and 4).
    bool CreateBody();
    // The body's order: against the target with the range value, or none.
    void SetCraftOrder(TShip* target, int range);
    bool Retarget(TShip* target);
    // Calls the craft home; CancelStep false: the craft is home.
    bool Cancel();
    bool CancelStep(bool first);
    // Order handling of boarding craft, fighters and probes; false
    // releases the shot.
    bool AssaultCraftTick();
    bool FighterTick(float dt);
    bool ProbeTick(float dt);
    void PickAttackTarget();
    void PickPatrolTarget();
    void PickCraftInRange();
    // The craft's own parts of the phases: the body placed for the start
    // (kinds 1 and 3), the launch out of the hangar, the order at the
    // travel begin, the flight (blast craft detonating, boarding parties
    // going for a guide, boats docking), the shot following its body, and
    // the body let go when the shot ends.
    bool StartCraft();
    bool CraftStartStep();
    void BeginCraftTravel();
    bool CraftTravelStep(float dt);
    void FollowBody(float dt);
    void ReleaseBody();
    // The boat set-up after the entity is attached (InitBoat).
    bool SetUpBoat(TShip* from, TShip* destination, int boatClass, int race);

    // The values the shot takes from its weapon's type; the travel's body
    // or effect (false: the effect could not be made).
    void CopyTypeValues(const UDeviceType& type);
    bool SetUpTravel();

    // ---- phases ----
    void Update(float dt) override { Tick(dt); }
    void Tick(float dt);
    bool Start();
    bool StartStep();
    void BeginTravel();
    bool TravelStep(float dt);
    bool Impact();
    bool EndStep(float dt = 0);
    // The end phase of a craft docked on its target's shield (End kind 8):
    // drains the shield and shows its hits; once the shield is down the
    // craft leaves the hull and the travel begins again.
    bool DrainStep(float dt);
    // Releases effects, the body and the bookkeeping on target and weapon.
    void Cleanup();

    // ---- geometry (world space) ----
    Vector3 GetStartPosition();
    Vector3 GetTargetPosition();
    Vector3 GetDirection();
    void InvalidateCaches();

    // ---- the hit chance and aiming (used by the set-up; tests call them) ----
    // The chance that this shot hits its target, before surprise; negative
    // when the shot is refused (a table entry or fixed precision of 0).
    float ComputeHitChance(TWeapon* weapon) const;
    // Chooses TargetDev and the visible hit point (index into the slot's
    // hit points, -1 none); false when a marked device is not visible.
    bool ChooseDevice(TWeapon* weapon, Vector3* point, int* pointIndex);
    void ChooseTargetPoint(const Vector3* visiblePoint);
    bool CheckFireArc(TWeapon* weapon);
    // Whether a ship other than the target stands in the line of fire: the
    // nearest ship whose collision volume (SScene::IntersectShips) the ray
    // from the firing ship to the target meets, before 0.99 of the way.
    // A ship without a volume is in nobody's way.
    static bool LineOfFireBlocked(SScene* scene, TShip* from, TShip* target);
    // The area blast's damage factor at a distance (1 / max(1, d/R)^2).
    static float BlastFactor(float distance, float radius);
    // The ships an area blast of the radius at the shot's position reaches
    // (with a race, not exploding) and their factors; factors below 0.1
    // are skipped.
    struct BlastVictim {
        TShip* ship;
        float factor;
    };
    std::vector<BlastVictim> AreaVictims(float radius);

    // ---- records and saved battles ----
    // The fire record of this shot.
    void BuildFireRecord(uint8_t out[kFireRecordSize]) const;
    // Attaches a pooled shot to the battle before its TSHOT block is read.
    void InitForLoad(TBattle* scene);
    void ReadState(CVReader* reader);
    void WriteState(CVFile* file, int indent);

    // ---- fields ----
    TBattle* Battle = nullptr;
    ShotRef<TShip> Ship{this};
    TWeapon* Weapon = nullptr;
    TShot* PrevShot = nullptr;  // links in the weapon's shot list
    TShot* NextShot = nullptr;
    int32_t Substance = 0;
    float DamageShield = 0, PenetrateShield = 0, DamageHull = 0, MaxHullDam = 0, DamageEnergy = 0,
          DamageDevice = 0, IonizeDevice = 0, CrisisOut = 0;
    float ReserveConsOut = 0;
    ShotPhase StartPhase, Travel, WEnd;
    ShotRef<TShip> Target{this};
    ShotRef<TDevice> TargetDev{this};
    Vector3 TargetPoint{};  // in the target's box space
    float Precision = 0;
    bool Hit = false;
    ShotRef<TShip> Body{this};
    ShotRef<TDevice> PrimWeapon{this};
    ShotRef<TDevice> SecWeapon{this};
    ShotRef<TDevice> FlakWeapon{this};
    float DamBonus = 0;
    float DamFact = 0;
    uint32_t Count = 0;
    bool FlakDisabled = false;
    SEfx* StartEfx = nullptr;
    SEfx* TravelEfx = nullptr;
    SEfx* BeamMidEfx = nullptr;
    SEfx* EndEfx = nullptr;
    SEfx* FlashEfx = nullptr;  // where a beam met a shield
    bool Initialized = false, NoSDel = false, TargetInced = false, Starting = false, Travelling = false,
         Ending = false, Cancelling = false, Travelled = false;
    Vector3 TargetCache{}, StartCache{}, DirCache{};
    bool TargetValid = false, StartValid = false, DirValid = false;
    TCannon* Cannon = nullptr;
    bool BeamMid = false;
    float TravelDur = 0, TravelTime = 0;
    Vector3 WVelocity{};
    bool Intersected = false;
    int32_t LastMode = 0;
    ShotRef<Vars> LastTarget{this};
    float FightTime = 0, FlakTime = 0, RadioTime = 0;
    int32_t HitPointIndex = 0;   // 1-based index of the chosen hit point (0 none)
    Vector3 StartPoint{};        // the start point fixed by the set-up (Distant ships)
    bool StartPointSet = false;
    Vector3 ShieldPoint{};       // where a beam met a shield
    ShotRef<TShip> BeamShield{this};  // whose shield the beam plays on
    float BeamShieldRadius = 0;
    float BeamShieldTime = 0;         // to the next hit the shield shows
    bool Impacted = false;

    // ---- the pool ----
    TShotHeap* Pool = nullptr;  // where it goes when released
    TShot* NextFree = nullptr;  // link while in a pool
};
