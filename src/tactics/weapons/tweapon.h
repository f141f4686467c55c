#pragma once
// Room weapons: the battle ship's weapons (TWeapon, a category 1 device),
// their turrets (TCannon, tcannon.h) and the shots they fire (TShot,
// tshot.h). A weapon belongs to one of three families chosen by its End
// kind: squadron weapons launch craft, scanner weapons own a scanner beam,
// fighting weapons charge energy and fire salvos. Fire control, automatic
// and flak targets, charging, squadron orders and transfers, the TWEAPON
// block and the weapons' network records. Main thread only.
#include <cstdint>
#include <string>

#include "tactics/devices/tdevice.h"
#include "tactics/weapons/tcannon.h"
#include "tactics/weapons/tshot.h"

class DMesh;

// Squadron order codes (Mode) and the names of their order objects.
enum : uint32_t {
    Squad_Home = 0, Squad_Evade = 1, Squad_Close = 2, Squad_Guard = 3, Squad_Patrol = 4, Squad_Attack = 5,
    Squad_AttackB = 6, Squad_Transfer = 7,
};
// The order name of a code ("Squad_Close" ...), null for none.
const char* SquadOrderName(uint32_t code);
// The code of an order name, -1 for none.
int SquadOrderCode(const char* name);

// Network records of weapons.
enum : uint16_t { kTransferRecord = 3056, kTargetRecord = 3090, kModeRecord = 3100, kSquadronEmptyRecord = 1174 };

// Battle switches weapons and shots read that the battle scene does not
// carry yet (one set, reset by each test or battle).
struct TWeaponSwitches {
    bool UnlimitedAmmo = false;   // weapons are refilled after each shot
    bool CountAllCraft = false;   // GetCount counts every shot
};
TWeaponSwitches& WeaponSwitches();

// The shot list of a weapon {first, last, count}.
struct ShotList {
    TShot* First = nullptr;
    TShot* Last = nullptr;
    int32_t Count = 0;
    void Append(TShot* s);
    void Remove(TShot* s);
};

class TWeapon : public TDevice {
public:
    TWeapon() = default;
    ~TWeapon() override;

    // ---- Vars ----
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "weapon"; }
    TWeapon* AsTWeapon() override { return this; }
    ScriptVector GetPosition() override;

    // ---- device operations ----
    bool Init(TShip* ship, UDevice* device) override;
    void Remove() override;
    bool SetActive(bool on, bool request) override;
    bool ReadState(CVReader* reader, const char* keyword) override;
    void WriteState(CVFile* file, const std::string& indent) override;

    // ---- entity ----
    void SetParent(SEntity* parent) override;
    void Update(float dt) override { WeaponTick(dt); }
    void WeaponTick(float dt);
    // The tick of a squadron weapon: transfers, orders without a target,
    // launching, an emptied hangar.
    void SquadronTick();

    // ---- fire control ----
    void Fire();
    // Charges the weapon; answers the amount taken (the excess over
    // EnergyIn is not taken).
    float AddEnergy(float amount);
    void SetTarget(Vars* object, bool request);
    void SetMode(uint32_t code, Vars* target, bool request);
    void TransferTo(TShip* ship, bool request);
    void FinishTransfer();
    bool AllCraftOut() const;
    bool AnyCraftFlying() const;
    bool AllowsMode(uint32_t code) const;
    int GetCount() const;
    void ReportSquadronEmpty();
    // The turret whose fire direction lies closest to the direction towards
    // the point, within CannonMaxFireAng; null when none.
    TCannon* ChooseCannon(const Vector3& point);
    // The flak target: the nearest hostile craft of a wanted kind within
    // the range (kind scores added), null for none.
    TShip* ChooseFlakTarget(float range);
    // The effective target the tick computes from Target.
    Vars* EffectiveTarget() const;
    void LaunchCraft();
    void ScanTarget();

    // ---- family and type values ----
    bool IsSquadron() const;
    bool IsScanner() const;
    bool IsFlak() const { return HasPurpose(5); }
    ShotPhase StartPhase() const;
    ShotPhase TravelPhase() const;
    ShotPhase EndPhase() const;
    // The target ship, or null when Target is not a ship.
    TShip* TargetShip() const;
    // Sets Target (and the device's ship target).
    void SetTargetObject(Vars* object);
    // EnergyIn / Charge x the energy Period, seconds; 0 when Charge is 0.
    float RechargeTime() const;
    uint32_t Ammo() const;
    void SetAmmo(uint32_t count);

    // ---- fields ----
    int32_t SquadronIndex = 0;
    CannonList Cannons;
    TCannon* CannonTable[kMaxCannons] = {};  // by turret index 1..8
    bool DualArmed = false;
    bool SendsFireRecords = false;
    bool ReliableBundle = true;
    bool FiresLocally = true;
    bool ContFire = false;
    bool DeactOnFire = false;
    bool FiredEvent = false;
    float EnergyStored = 0;
    uint32_t Mode = 0;
    // Target: the object given by orders or scripts. A ship is also kept
    // in TDevice::Target, which the ship's reference clearing empties when
    // the ship goes; SyncTarget then drops it here too.
    AimRef<Vars> TargetObj;
    bool TargetIsShip = false;
    void SyncTarget();
    // The squadron order whose code equals Mode (its name; null for none).
    const char* PlayerCommand = nullptr;
    float Suspend = 0;
    AimRef<Vars> EffTarget;  // __Target
    int32_t FireRangeClass = 0;
    bool PrecisionSet = false;
    float Precision = 0;
    AimRef<TShip> TransferringTo;
    uint32_t tfMode = 0;
    AimRef<Vars> tfTarget;
    ShotList Shots;
    void* Scanner = nullptr;
    float ScanFactor = 0;
    DMesh* TravelMesh = nullptr;
    bool TooManyMountsLogged = false;
};

// The host's check of a client's weapon request (3056 transfer, 3090
// target, 3100 order): the weapon must be a weapon of a ship the sender
// controls, a named ship or target must exist in the battle, the order
// code must be one the weapon allows. Answers the weapon, or null to drop
// the request (with a log line).
TWeapon* CheckWeaponRequest(TBattle* battle, const uint8_t* record, size_t size, int senderSlot);
// Carries out a checked request on the host.
bool ApplyWeaponRequest(TBattle* battle, const uint8_t* record, size_t size, int senderSlot);
