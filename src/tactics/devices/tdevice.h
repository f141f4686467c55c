#pragma once
// Battle devices: the battle state of one device a battle ship carries (a
// script object and a scene entity under the ship). TDevice is the plain
// device; TShield adds the shield's integrity. Weapons stay plain devices
// until weapons are built; the engine device is TEngine (tengine.h).
// Switching, enabling, damage condition with its hysteresis, repair,
// positions, script properties, the TDEVICE block of saved battles and the
// devices' network records. Main thread only.

#include <cstdint>
#include <string>

#include "engine/scene/scene.h"
#include "script/vars.h"
#include "tactics/weapons/shotrefs.h"

class TShip;
class TBattle;
class UDevice;
class UDeviceType;
class CVReader;
class CVFile;
class SBody;

// Entity type codes of the devices.
enum : int32_t { ENT_TDEVICE = 101, ENT_TWEAPON = 102, ENT_TSHIELD = 103, ENT_TENGINE = 104, ENT_DEVICEBODY = 110 };

// The mounting geometry of one device slot of a ship (1..24).
struct TDeviceSlot {
    int32_t Attribute = 0;
    int32_t NumPlaces = 0;
    int32_t NumAngles = 0;
    Matrix4 Places[8];
    struct {
        Vector3 Position, Direction;
    } Angles[20];
    float ArcCos = 0;  // cosine of half the slot's firing arc
};

class TDevice : public Vars, public SEntity {
public:
    TDevice() = default;
    ~TDevice() override;

    // ---- Vars ----
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "device"; }
    const char* GetName() override;
    UEntity* GetUniverseObject() override;
    ScriptVector GetPosition() override;
    TDevice* AsTDevice() override { return this; }

    // ---- device operations ----
    virtual bool Init(TShip* ship, UDevice* device);
    virtual void Remove();
    virtual bool SetActive(bool on, bool request);
    virtual bool ReadState(CVReader* reader, const char* keyword);
    virtual void WriteState(CVFile* file, const std::string& indent);

    // ---- entity ----
    void SetParent(SEntity* parent) override;
    void Update(float dt) override { Tick(dt); }
    void Tick(float dt);

    // Reads the body of a TDEVICE block (after its header) up to "END".
    void LoadState(CVReader* reader);

    void SetEnabled(bool enabled);
    void SetScanned(int race, bool scanned);
    void SetTargetedByRace(unsigned race, bool targeted, bool request);
    void SetTargetedBy(TShip* by, bool targeted);
    bool IsTargetedBy(TShip* by) const;
    void SetRepairPriority(int priority, bool request);
    void SetEntityActive(bool active);
    void CutPower();

    void SetDamagePoints(float hp);
    bool CanRepair() const;
    void Repair(float points);
    void RaiseDamageWarnings();
    // Recomputes Damage and Condition from the hit points lost (the period
    // step's condition rule).
    void UpdateCondition();

    Vector3 GetPositionPoint() const;
    Vector3 GetHitPoint() const;

    UDeviceType* DevType() const;
    bool IsActive() const;
    // Highest hit points the device can lose: HPmax, or 0.99 x HPmax on a
    // ship whose class regenerates.
    float DamageCap() const;
    // Category 1 device whose end kind makes it a craft launcher (4, 5, 8, 11).
    bool IsCraftLauncher() const;

    // ---- fields ----
    TBattle* Battle = nullptr;
    TShip* Ship = nullptr;
    TDevice* Prev = nullptr;
    TDevice* Next = nullptr;
    uint32_t Category = 0;
    UDevice* UDev = nullptr;
    TDeviceSlot* MountSlot = nullptr;
    SBody* DeviceBody = nullptr;
    uint8_t IonizerActive = 0;
    uint8_t Enabled = 0;
    uint8_t Targeted[65] = {};
    uint8_t ActivateEventsEnabled = 0;
    float Damage = 0;
    int32_t Condition = 0;
    int32_t Repairing = 0;
    float LastRepair = 0;
    float RepairDisabTime = 0;
    uint8_t DisabCounted = 0;
    uint8_t Scanned[65] = {};
    uint8_t PowerCut = 0;
    uint8_t DamageChanged = 0;
    uint8_t ReserveChanged = 0;
    bool DetailSet = false;
    // A weapon's target ship (weapons keep their own state when built).
    AimRef<TShip> Target;
    // The shot slots naming the device (aimed at, or carried by a craft),
    // and the weapon slots naming it.
    ShotRefList ShotRefs;
    ShotRefList AimRefs;
    // A weapon that serves the purpose (1..6) of its type.
    bool HasPurpose(int purpose) const;

protected:
    // Writes the keyword lines common to every device.
    void WriteCommon(CVFile* file, const std::string& indent);
};

class TShield : public TDevice {
public:
    bool GetVar(const char* name, float& value) override;
    const char* GetTypeName() override { return "shield"; }
    TShield* AsTShield() override { return this; }
    bool Init(TShip* ship, UDevice* device) override;
    bool SetActive(bool on, bool request) override;
    bool ReadState(CVReader* reader, const char* keyword) override;
    void WriteState(CVFile* file, const std::string& indent) override;

    float Integrity = 0;
};

// The check the host's receive path applies to a client's request that
// names a unit by number (records 3060 switching a device, 3090 a weapon's
// target): true only when the unit is a device of a ship that the sending
// player controls (the ship's PlayerIndex equals the sender's slot).
bool RequestUnitBelongsToSender(TBattle* battle, uint16_t unit, int senderSlot);
// The device with the unit number, or null.
TDevice* FindDeviceByUnit(TBattle* battle, uint16_t unit);
