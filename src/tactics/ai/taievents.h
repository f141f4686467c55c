#pragma once
// The condition events of the unit AI: the 16 one-shot "CO_" events every
// unit owns. A unit's condition tests decide each cycle whether a condition
// holds; an event passes only on the cycle in which its condition starts to
// hold (its rising edge), and is then delivered through FireRaceEvent to
// the mission rules, the race AIs' tactics and the units' command scripts.
// The set's counters travel in the EVENTS block of a saved battle.
// Main thread only.

#include <cstdint>
#include <string>

class CVFile;
class CVReader;
class TAIEventSet;
class TAIUnit;
class TDevice;
class TShip;
class VarTree;

// Counters saved as raw bytes: each 32-bit signed value little-endian.
void AICountersToBytes(const int32_t* counters, int count, uint8_t* out);
void AIBytesToCounters(const uint8_t* bytes, int count, int32_t* out);

class TAIEvent {
public:
    // everyRace: delivered to every race AI (EventRace -1) rather than the
    // owning race's alone.
    TAIEvent(const char* name, bool firstCycle, bool everyRace);
    virtual ~TAIEvent();
    TAIEvent(const TAIEvent&) = delete;
    TAIEvent& operator=(const TAIEvent&) = delete;

    // The rising-edge test for cycle c: stores c and is true when the
    // condition did not hold in cycle c - 1.
    virtual bool Trigger(int32_t counter);
    // The race index the event goes to: -1 every race, else Race.
    virtual int32_t EventRace() const { return EveryRace ? -1 : Race; }
    const char* GetName() const { return Name; }
    // The saved state after the event's name in an EVENTS block.
    virtual void Read(CVReader* reader);
    virtual void Write(CVFile* file, const std::string& indent) const;
    // Tests the rising edge against the set's counter and, when it passes
    // (and may pass in this cycle), raises the event with the unit's ship.
    // True when the event was raised.
    bool Raise();

    const char* const Name;
    const bool FirstCycle;
    const bool EveryRace;
    int32_t Race = -1;
    TAIUnit* Unit = nullptr;
    TAIEventSet* Set = nullptr;
    VarTree* Args = nullptr;  // owned; reused for every raising

protected:
    // The ship handed to FireRaceEvent.
    TShip* EventShip() const;
};

// The 14 kinds that keep one counter.
class TAIEvent_Simple : public TAIEvent {
public:
    using TAIEvent::TAIEvent;
    bool Trigger(int32_t counter) override;
    void Read(CVReader* reader) override;
    void Write(CVFile* file, const std::string& indent) const override;
    int32_t LastTrue = -2;
};

// Device kinds: one counter per place in the ship's device list, so each
// device has its own rising edge. A device at place 50 or more, or not in
// the list, has no counter and raises nothing.
class TAIEvent_DeviceDisabled : public TAIEvent {
public:
    static constexpr int kPlaces = 50;
    explicit TAIEvent_DeviceDisabled(const char* name = "CO_DeviceDisabled");
    bool Trigger(int32_t counter) override;
    void Read(CVReader* reader) override;
    void Write(CVFile* file, const std::string& indent) const override;
    // Before raising for a device: its place, "device" and "devtype".
    void BindDevice(TDevice* device);
    int32_t DeviceLastTrue[kPlaces];
    int32_t DevicePlace = -1;
};

class TAIEvent_DeviceDestroyed : public TAIEvent_DeviceDisabled {
public:
    TAIEvent_DeviceDestroyed() : TAIEvent_DeviceDisabled("CO_DeviceDestroyed") {}
};

class TAIEventSet {
public:
    static constexpr int kEvents = 16;
    TAIEventSet();
    TAIEventSet(const TAIEventSet&) = delete;
    TAIEventSet& operator=(const TAIEventSet&) = delete;

    // Sets Race and Unit of every event and "race" in each argument tree.
    void Bind(int race, TAIUnit* unit);
    // The event of a kind 0..15 (set order); false for another kind.
    bool Raise(int kind) { return kind >= 0 && kind < kEvents && All[kind]->Raise(); }
    // A device kind (DeviceDisabled or DeviceDestroyed) for one device.
    bool RaiseDevice(int kind, TDevice* device);
    // ShipInRange with "shipinrange" = the ship (0 when none).
    bool RaiseShipInRange(TShip* ship);
    // DeviceDisabled / DeviceDestroyed for one device.
    bool RaiseDeviceDisabled(TDevice* device);
    bool RaiseDeviceDestroyed(TDevice* device);
    // The event of that name (any case), or null.
    TAIEvent* Find(const char* name);

    // The EVENTS block: a blank line, the indent and "EVENTS", the counters
    // one TAB deeper, the indent and "END".
    void Write(CVFile* file, const std::string& indent) const;
    // The block body after "EVENTS", up to "END" or the end of the data.
    void Read(CVReader* reader);

    int32_t COCounter = 0;
    TAIEvent_Simple HullLow{"CO_HullLow", true, true};
    TAIEvent_Simple WeaponsDisabled{"CO_WeaponsDisabled", false, true};
    TAIEvent_Simple PurposeDisabled{"CO_PurposeDisabled", false, true};
    TAIEvent_Simple ShieldsDisabled{"CO_ShieldsDisabled", false, true};
    TAIEvent_Simple EnginesDisabled{"CO_EnginesDisabled", false, true};
    TAIEvent_DeviceDisabled DeviceDisabled;
    TAIEvent_DeviceDestroyed DeviceDestroyed;
    TAIEvent_Simple FlakActivated{"CO_FlakActivated", true, false};
    TAIEvent_Simple ChargingWeapons{"CO_ChargingWeapons", true, true};
    TAIEvent_Simple TargetReached{"CO_TargetReached", true, false};
    TAIEvent_Simple Detected{"CO_Detected", true, false};
    TAIEvent_Simple Overforce{"CO_Overforce", true, false};
    TAIEvent_Simple WeaponRunOut{"CO_WeaponRunOut", false, true};
    TAIEvent_Simple ShipInRange{"CO_ShipInRange", true, false};
    TAIEvent_Simple NoShipsInRange{"CO_NoShipsInRange", true, false};
    TAIEvent_Simple CriticalDamage{"CO_CriticalDamage", true, false};
    // The 16 events in set order.
    TAIEvent* const All[kEvents] = {&HullLow,         &WeaponsDisabled, &PurposeDisabled, &ShieldsDisabled,
                                    &EnginesDisabled, &DeviceDisabled,  &DeviceDestroyed, &FlakActivated,
                                    &ChargingWeapons, &TargetReached,   &Detected,        &Overforce,
                                    &WeaponRunOut,    &ShipInRange,     &NoShipsInRange,  &CriticalDamage};
};
