#pragma once
// Ships and devices of the campaign universe. A UShip lives under a system,
// location, station or fleet and outlives battles: it names its class and
// type, owns its devices as UDevice children, and keeps hull damage, repair
// state and the resource points repairs spend. A UDevice is one installed
// device: its type, its logical slot (the entity index), count, reserve and
// damage; a shield keeps its active components (written in ship data as
// decimal digits, "135" for components 1, 3 and 5). Fitting a device without
// a requested slot takes the lowest free fitting slot, or moves an occupant
// that fits elsewhere; data that cannot be fitted stops the program (with
// the file and line when it comes from a ship block). Scripts read and set
// both through their properties (SetVar/GetVar). Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"
#include "universe/uentity.h"
#include "universe/utypes.h"

class UStation;
class UNPC;

class UDevice : public UEntity {
public:
    ~UDevice() override;
    bool IsKindOf(int kind) override { return kind == kUDevice || UEntity::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "device"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    bool SetType(int id);
    int Category() const { return Type ? Type->Category : 0; }
    // The active shield components as decimal digits in ascending order
    // (components 1 and 2 give 12); 0 when none is active.
    int32_t ActiveComponentDigits() const;
    // True when the active shield components are exactly the type's.
    bool HasTypeComponents() const;
    // Full count, no damage and, for other devices, a full reserve.
    void Restock();

    uint8_t KnownBy[65] = {};
    bool FromShipType = false, FromShipTypeDef = false;
    UDeviceType* Type = nullptr;
    bool Active = false;
    uint8_t ActShieldComps[6] = {};
    int32_t FullCount = 0, Count = 1;
    float Reserve = 0, HPrecent = 0;
    int32_t RepairPriority = 1;
    int32_t LoadedCount = 0;
    // Resource points paid for the device on the fleet screen since the
    // refit was last accepted (0 for a device present then); not saved.
    int32_t PaidRP = 0;
};

// The record of a device type the data defined, or null.
UDeviceType* DeviceTypeOf(int id);
// Whether the data defines the ship class of the id (class 0, no class,
// always is).
bool ShipClassDefined(int id);

class UShip : public URaceEntity {
public:
    UShip();
    ~UShip() override;
    bool IsKindOf(int kind) override { return kind == kUShip || URaceEntity::IsKindOf(kind); }
    bool Init() override;
    bool Prepare() override;
    bool SetParent(UEntity* parent, int index) override;
    const char* TypeName() override { return "ship"; }
    bool ReadKeyword(CVReader* reader, const char* keyword) override;
    bool Write(CVFile* file, const std::string& indent) override;
    void SetName(const char* name) override;
    void SetVar(const char* name, float value) override;
    bool GetVar(const char* name, float& value) override;
    ScriptVector GetPosition() override { return {Position.x, Position.y, Position.z}; }

    bool SetClass(int id);
    bool SetShipType(int id);
    bool SetShipType(UShipType* type);
    bool AddDevices(int count, const int32_t* types, const int32_t* counts, bool fromShipType, bool fromShipTypeDef);
    bool AddClassDefDevices();
    UDevice* InstallDevice(int type, int slot);
    void RemoveDevices();
    void ActivateDevicesOfType(int type);
    // flags[1..5]: on every shield, component k is active when its type has
    // it and flag k is set.
    void SetShieldComponents(const uint8_t flags[6]);
    bool FitsSlot(int type, int slot) const;
    bool CanFitDevice(int type, int slot) const;
    bool CanReplaceDevice(int type, int slot) const;
    int FindFreeSlot(int type) const;
    // True when a device of the type attached without a requested slot gets
    // one: a carried weapon needs none, others a free fitting slot or a
    // fitting slot whose occupant can move to a free slot of its own.
    bool CanWinSlot(int type) const;
    float GetTransportCapacity();
    int SumCrewSkill();
    // Hull repair with the resource points (or at once on a regenerating
    // hull), at the current difficulty level.
    void Repair();
    // After a mission: resource points refilled from the crew, devices
    // restocked, a regenerating hull repaired.
    void RepairAndRestock();
    void Resurrect();

    bool Dying = false;
    uint8_t KnownBy[65] = {}, ScannedBy[65] = {};
    bool StationMain = false, StationBlock = false;
    UStation* Station = nullptr;
    UShipClass* Class = nullptr;
    UShipType* ShipType = nullptr;
    int32_t Behaviour = 0;
    float SupportIn = 0, DetectBase = 0, Armor = 0, DevArmor = 0, DeviceRepairHP = 0;
    UDevice* SlotDevices[kMaxLogSlots + 1] = {};
    uint8_t* ReprDevTypes = nullptr;  // 500 flags, owned
    UNPC* Captain = nullptr;
    uint32_t PlayerUnitID = 0;
    bool HasColor = false;
    float Color[4] = {1, 1, 1, 1};
    Vector3 Position{0, 0, 0}, Orientation{0, 0, 0};
    bool Distant = false;
    Vector3 ConstVel{0, 0, 0}, ConstRot{0, 0, 0};
    float HPrecent = 0;
    bool Destroyed = false;
    int32_t ResurrectShipType = 0;
    uint32_t Rebuild = 0;
    uint32_t AvailResourcePoints = 0;
    bool RepairDone = false;
    std::vector<float> HullDamLevels;

    // Resource points of a new (or resurrected) ship. Not 0: a ship whose
    // points run out takes no more from its crew until it is resurrected.
    static constexpr uint32_t kInitialResourcePoints = 10;

private:
    bool ReadDevicesKeyword(CVReader* reader);
    void ReadDeviceBlock(CVReader* reader, const char* keyword);
    void AddTypeDevices();
    // While a ship block is read: devices that cannot be fitted are input
    // errors of this reader (file and line) instead of fatal errors.
    CVReader* fitReader_ = nullptr;
};

// What the battle scene does for universe ships while a battle runs; it
// installs these when a battle starts and clears them (null) when it ends,
// so a null hook means no battle is running.
struct ShipBattleHooks {
    // The ship is being deleted: the battle drops the battle ship that shows
    // it (which must not delete the ship again: it is Dying).
    void (*ShipGone)(UShip* ship) = nullptr;
    // Before a save writes the ship: the battle ship that shows it copies
    // its hull damage per hull part into HullDamLevels.
    void (*RefreshHullDamLevels)(UShip* ship) = nullptr;
};
void SetShipBattleHooks(const ShipBattleHooks& hooks);

// The current difficulty level (1..3) for indexing the energy system's
// per-level tables.
int CurrentDifficultyLevel();

// Every device in the entity's subtree becomes known to the player's race
// with the given probability (one draw of the 15-bit generator per device)
// and unknown otherwise.
void RandomizeDeviceKnowledge(UEntity* entity, float probability);

// The first device of the type in the entity's subtree, or null.
UDevice* FindDeviceOfType(UEntity* entity, int type);
// The name with every character that is not a letter or digit made "_".
std::string IdentifierOf(const std::string& name);
