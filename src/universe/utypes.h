#pragma once
// The universe's fixed catalogues and balance tables: races and
// civilizations, type records (ship classes, ship types, device types,
// theories, tech categories, base hit chances, maneuvers), the tactics base
// tables (energy system, physical device slots, scanning, crew, race
// tactics) and the AI parameter tables (AI system, formations, race AI).
// Records live in fixed arrays of the universe indexed by their id and are
// filled once by the section readers while the universe data loads.
// Percent values are stored as fractions, angles in radians.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "universe/uentity.h"

class CVReader;
class CVFile;
class UUniverse;

constexpr int kRaceCount = 65;
constexpr int kCivilizationCount = 10;
constexpr int kShipClassCount = 250;
constexpr int kShipTypeCount = 400;
constexpr int kDeviceTypeCount = 500;
constexpr int kTheoryCount = 200;
constexpr int kTechCatCount = 200;
constexpr int kHitChanceCategories = 30;
constexpr int kManeuverCount = 10;
constexpr int kFormationCount = 10;
constexpr int kMaxLogSlots = 40;
constexpr int kPhysSlots = 24;
constexpr int kMaxDevices = 40;
constexpr int kDeviceSetFlags = 150;

struct EffectRef {
    int32_t effect = 0;
    float param = 0;
};

// ---------------------------------------------------------------- base

class UInventable : public HasName {
public:
    static constexpr size_t kPictureCapacity = 63;
    void SetName(const char* name) override;
    virtual bool Prepare() { return true; }
    // True when the keyword was consumed.
    virtual bool ReadKeyword(CVReader* reader, const KeywordText& keyword);
    virtual bool WriteKeywords(CVFile* file);
    virtual const char* TypeName() = 0;
    // "\n%s %u\n", the keywords, then the type name again.
    bool WriteTypeBlock(CVFile* file);

    int32_t ID = 0;
    std::string Description;
    char Picture[kPictureCapacity + 1] = {};
    bool Available = false;
    bool IsConstant = false;
};

// ---------------------------------------------------------------- races

class UCivilization : public HasName {
public:
    int32_t ID = 0;
    int32_t TheoryId = 0;
    float EffectColor[4] = {};
    float EffectColorB[4] = {};
    class URace* FirstRace = nullptr;
};

struct RaceTactics {
    int32_t NumTransportClasses = 0;
    int32_t TransportClasses[10] = {};
    int32_t StationClasses[3] = {};
};

struct RaceAIRecord {
    class URace* race = nullptr;
};

class URace : public UInventable {
public:
    URace() { IsConstant = true; }
    ~URace() override;
    const char* TypeName() override { return "race"; }

    UCivilization* Civilization = nullptr;
    float GUIColor[4] = {};
    RaceTactics Tactics;
    bool Defined = false;
    RaceAIRecord* AI = nullptr;
};

// ---------------------------------------------------------------- type records

struct TechCatRecord {
    int32_t ID = 0;
    class UTheory* Theory = nullptr;
    int32_t MaxPoints = 0;
};

class UTheory : public UInventable {
public:
    UTheory() { IsConstant = true; }
    const char* TypeName() override { return "theory"; }
    bool ReadKeyword(CVReader* reader, const KeywordText& keyword) override;
    void AddScanPoint() { ScannedPoints = ScannedPoints + 1 < Point ? ScannedPoints + 1 : Point; }
    int32_t Point = 0;
    int32_t ScannedPoints = 0;
};

class UShipClass : public UInventable {
public:
    UShipClass() { IsConstant = true; }
    ~UShipClass() override;
    const char* TypeName() override { return "shipclass"; }
    bool ReadKeyword(CVReader* reader, const KeywordText& keyword) override;
    // Chooses the physical slot of every logical slot.
    bool Prepare() override;

    char Mesh[64] = {}, Serial[32] = {}, CannonMesh[64] = {};
    std::string GUIIcon;  // texture name; the battle's texture cache resolves it
    int32_t TargetType = 0, Ufo = 0, CollapseTo = 0;
    float Absorb = 0, HPAbsorb = 0;
    bool Shadow = false, Transparent = false;
    int32_t Module = 0, Civilization = -1, Behaviour = 0;
    float Velocity = 0, RotVelFact = 1.0f;
    bool NoCrew = false, Organic = false;
    float OrganicColor[4] = {};
    float SupportOutput = 0, SupportIn = 0;
    int32_t RangeBehav[6] = {};
    float DetectBase = 1.0f, Security = 0, WeapCntFact = 1.0f;
    float HPmax = 0, HPregen = 0, Armor = 0, DevArmor = 0;
    int32_t NumLogSlots = 0;
    uint8_t* LogSlots[kMaxLogSlots + 1] = {};  // per logical slot 1..40: 150 set flags (owned)
    int32_t PhysSlots[kMaxLogSlots + 1] = {};
    float Carrier = 0, MaxCarried = 0;
    int32_t NumDefDevices = 0;
    int32_t DefDevices[kMaxDevices] = {}, DefDevCounts[kMaxDevices] = {};
    TechCatRecord* TechCat = nullptr;
    int32_t TechPoints = 0;
    EffectRef Efx, ImpactEfx, BigImpactEfx, FinalEfx, ChannelEfx;
    float FinalTime = 8.0f, DeviceRepairHP = 0;
    int32_t MPValue = 0;
    bool ShortRange = false;
    std::vector<std::string> DefNames;
};

class UShipType : public HasName {
public:
    int32_t ID = 0;
    float XPFactor[4] = {1, 1, 1, 1};
    UShipClass* Class = nullptr;
    int32_t NumDevices = 0, Devices[kMaxDevices] = {}, DevCounts[kMaxDevices] = {};
    int32_t NumDefDevices = 0, DefDevices[kMaxDevices] = {}, DefDevCounts[kMaxDevices] = {};
    int32_t NumDisabDevices = 0, DisabDevices[kMaxDevices] = {};
    bool Available = false;
    int32_t MPValue = 0;
};

class UDeviceType : public UInventable {
public:
    UDeviceType() { IsConstant = true; }
    const char* TypeName() override { return "devicetype"; }
    bool ReadKeyword(CVReader* reader, const KeywordText& keyword) override;

    char ScanName[2][21] = {};
    int32_t ScanLevel = 2;
    char Mesh[64] = {};
    uint32_t Shortcut = 0;
    int32_t Category = 0;
    uint8_t Sets[kDeviceSetFlags] = {};
    int32_t Civilization = -1, Maneuver = 0;
    bool Automatic = false, DefActive = false;
    int32_t EnergyOutputCategory = 0;
    float EnergyOutput = 0, EnergyIn = 0;
    float Crisis = 0, Detector = 1.0f, Detected = 1.0f, Scanner = 1.0f, Scanned = 1.0f;
    float Ionizer[6] = {}, CM[6] = {};
    float HPmax = 0;
    bool NoTarget = false;
    float RepairHP = 0;
    EffectRef OnEfx, OffEfx;
    int32_t InstallRP = 1, MPValue = 0;
    std::string Info_Category, Info_Size;
    float Info_Emission = 0;

    // The category-dependent part; a record sets only its own variant.
    struct Weapon {
        uint8_t Purpose[7];
        float Carried;
        int32_t MaxCount, CountDec, GroupFire;
        float BatValue;
        EffectRef Start[2], Travel[2], End[2];
        float Charge, ReserveCons;
        int32_t Substance, HitChanceCat;
        float DamageShield, PenetrateShield, DamageHull, MaxHullDam, DamageEnergy, DeviceHitChance, DamageDevice,
            IonizeDevice;
        int32_t DamageSetId;
        float DamageSetAmount, CrisisOut, ReserveConsOut, Blinder, AutoDistance, CannonMaxFireAng, ShipMaxFireAng;
        float Info_Damage, Info_RateOfFire, Info_Precision;
    };
    struct Shield {
        uint8_t Components[6];
        float MaxIntegrity, Defense, Mask, IntegrityProtect, Fort[2], Info_Defense, Info_Integrity;
    };
    struct Engine {
        bool Gravity, Jump;
        float VelocityFactor, SideVelFact, RotVelFact, Dodge, DodgeRot;
        EffectRef Efx, SoundEfx;
        float Info_Speed;
    };
    struct Other {
        float MaxReserve, AddRepairHP, Info_Efficiency;
        float CCM[kDeviceTypeCount];
    };
    union {
        Weapon weapon;
        Shield shield;
        Engine engine;
        Other other;
    } v = {};
};

// Physical device slots of the hulls.
struct SlotsTable {
    int32_t Usage[kPhysSlots + 1] = {};
    float Angle[kPhysSlots + 1] = {};
    uint8_t Sets[kPhysSlots + 1][100] = {};  // accepted device sets 30..99
};

struct ManeuverRecord {
    int32_t ID = 0;
    char Name[64] = {};
    bool Fleet = false;
    float EngineEnergy = 0;
    int32_t FormShape = 0, FormType = 0;
    float FormDecayRad = 0, FormIntensity = 0;
};

struct EnergySystemTable {
    float Period = 0, CollapseLimit = 0, CrisisDecay = 0, MaxSpeedFactor = 0;
    float ShieldFactor[4] = {};
    float ShieldLimit = 0, ShieldCollapse = 0, ShieldBuild = 0;
    int32_t AreaRndAmount[2] = {};
    float MinHullDamageLimit = 0, RadiationSuppReq = 0, RadiationDamage = 0, SupportLowReactivateLimit = 0;
    float IonizingDestroyFactor = 0, IonizingHPDamage = 0, RepairDisabPeriod = 0;
    float RepairDisabDam[5] = {};
    float RepairDisabTime = 0, DevRepairDisabTime = 0, DevDisableLimit = 0, DevReactivateLimit = 0;
    int32_t EngineerResourcePoints[4] = {};
    float ResourcePointRepair[4] = {};
    float TargetProtect = 0;
};

struct ScanningTable {
    bool FullControl = false, NoScan = false, ScanOff = false;
    float Period = 0, DetectBase = 0, DetectRange = 0, DetectLimit = 0, UndetectLimit = 0, UndetectDelta = 0,
          IdentBase = 0, IdentMystery = 0, IdentTime = 0, ScanBase = 0, ScanRange = 0, ScanUnknown = 0,
          ScanIdentified = 0, ScanActive = 0, ScanAgain = 0, ScanTechScanning = 0, DetectBlind = 0, IdentBlind = 0,
          ScanBlind = 0, BlindDecay = 0, EntrenchMinRad = 0, EntrenchRange = 0;
    float ProbePeriod[2] = {};
    float SurpriseTime = 0, SurpriseBonus = 0, SurpriseDamage = 0, TechScanShielded = 0, TechScanAttacking = 0,
          TechScanAttacked = 0, TechScanTargetAttacked = 0, TechScanECM = 0;
};

struct CrewTableT {
    float EvacDamageLimit[5] = {};
    int32_t XPCategories[4][5] = {};
    int32_t CrewLevelXPReq[5] = {};
    float SkillBonus = 0, CommandoBattlePeriod = 0, CommandoDamage = 0, CommandoScanPeriod = 0;
};

struct AISystemTable {
    bool Inactive = false;
    float SPPeriod = 0, TPPeriod = 0, COPeriod = 0, HullLow = 0, ReconStatus = 0;
    int32_t MaxSimMotions = 0;
    float MoveToIntensity = 0, AwayFromIntensity = 0, DangerPeriod = 0;
    float HullHPLimits[2] = {}, HullHPDangers[2] = {}, DevLossLimits[2] = {}, DevLossDangers[2] = {};
    float DangerAttack = 0, DangerMultiAtt = 0, DangerClosing = 0, DangerFaster = 0;
    float DangerBehav[3] = {};
    int32_t ChanceGainWeight = 0, ChanceHullWeight = 0, ChanceShotWeight = 0;
    float FormationTargetModifier = 0, ShotByModifer = 0, ShieldOnDistance = 0, ShieldHoldTime = 0,
          EngineHoldTime = 0, MissileHPLimit = 0, MissileGainLimit = 0, MissileLossLimit = 0, BomberStayLimit = 0,
          BomberHPLimit = 0, BomberGainLimit = 0;
};

struct FormationRecord {
    int32_t Count = 0;
    struct {
        float x, y, z;
    } Positions[10] = {};
};

// ---------------------------------------------------------------- readers
// Called by the universe's section dispatcher after the head word and id.
void ReadCivilization(UCivilization* civ, CVReader* reader);
void ReadRace(URace* race, CVReader* reader, UUniverse* universe);
void ReadShipClassBlock(UShipClass* cls, CVReader* reader);
void ReadDeviceTypeBlock(UDeviceType* dev, CVReader* reader);
void ReadShipTypeBlock(UShipType* type, CVReader* reader);
void ReadTheoryBlock(UTheory* theory, CVReader* reader);
void ReadTechCatBlock(TechCatRecord* cat, CVReader* reader);
void ReadBaseHitChance(int category, CVReader* reader);
void ReadManeuverBlock(ManeuverRecord* m, CVReader* reader);
void ReadEnergySystem(EnergySystemTable* t, CVReader* reader);
void ReadDeviceSlots(SlotsTable* t, CVReader* reader);
void ReadScanning(ScanningTable* t, CVReader* reader);
// A ship class's hull-number format: empty, or a text with exactly one
// integer conversion ("%d" or "%i" with flags, a width and a precision of
// at most two digits each) and no other conversion ("%%" prints "%").
bool IsHullNumberFormat(const char* format);
void ReadCrew(CrewTableT* t, CVReader* reader);
void ReadRaceTactics(RaceTactics* t, CVReader* reader);
void ReadAISystem(AISystemTable* t, CVReader* reader);
void ReadFormation(FormationRecord* f, CVReader* reader);
void ReadRaceAI(CVReader* reader);

// The count a device entry without "/n" gets: 0 for a non-weapon, else by
// the weapon's MaxCount (times the class's WeapCntFact, rounded) or CountDec.
int32_t DefaultDeviceCount(int shipClassId, int deviceTypeId);
// One device entry "type[/count]"; count from DefaultDeviceCount without one.
void ReadDeviceEntry(CVReader* reader, int shipClassId, int32_t* type, int32_t* count);

// A number read as a percent and stored as a fraction.
float ReadPercent(CVReader* reader);
