#pragma once
// A multiplayer client's battle follows the host's: TMirror applies the
// host's battle-state records (the ones tshiprecords.cpp and the ships'
// rooms write) to the named objects of the client's battle scene. 1061 and
// the full state that follows it create a ship, the per-step records move
// it and set its hull, shield and devices, 1100 removes it and 1190 makes
// it explode; the host's shots are made here from their fire records (their
// pictures; the damage comes as records); docking, craft and boats,
// detection, energy, orders, warnings, weapon targets and navigation points
// follow likewise, and so do jumps in and out, a script's placements and
// ships passing the location's gates (which the client makes as the host
// does, with the same units).
//
// A ship or device the client creates for a record takes the host's unit
// number as its multiplayer id, so that the client's objects answer to the
// same unit numbers as the host's (Vars::SetMPID); records name objects by
// that number and nothing else is kept, so an object the client deleted is
// simply unknown.
//
// Records are outside input: a record of the wrong size, naming an unknown
// unit, a class or type id outside the universe's tables, a race outside
// the races or holding a text without its terminating zero is dropped with
// one log line per record id. Main thread only.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>

class TScene;
class TShip;
class TDevice;
class Vars;

class TMirror {
public:
    enum class Result {
        Applied,   // the record changed (or confirmed) the client's battle
        Dropped,   // bad record: dropped, logged once per id
        NotBuilt,  // a record this client does not mirror yet (logged once per id)
    };

    explicit TMirror(TScene* scene) : scene_(scene) {}

    // Applies one record (its id first) to the scene.
    Result Apply(const uint8_t* data, size_t size);
    // Only parses the record (size, texts, table ids), touching nothing:
    // the work the mirror adds is Apply's time beside this one's.
    static bool Parse(const uint8_t* data, size_t size);

    // The client's ship or device of a host unit number, null when none.
    TShip* Ship(uint16_t unit) const;
    TDevice* Device(uint16_t unit) const;

    // Per record id how many were applied / dropped / not mirrored.
    const std::map<int, int>& AppliedCounts() const { return applied_; }
    const std::map<int, int>& DroppedCounts() const { return dropped_; }
    const std::map<int, int>& NotBuiltCounts() const { return notBuilt_; }

private:
    Result Drop(uint16_t id, const char* why);
    Result NotBuilt(uint16_t id);
    Result Dispatch(uint16_t id, const uint8_t* data, size_t size);
    Result CreateShip(const uint8_t* data);
    // 1080: ships a script brought in through a fleet entry jump in at the
    // entry's gate place, in the host's order.
    Result JumpIn(const uint8_t* data);
    Result FitDevice(uint16_t id, TShip* ship, int slot, int type, uint16_t unit, int count);
    // 1270: the host's shot made on the client (its picture; the damage
    // comes as the host's records).
    Result MakeShot(TDevice* weapon, const uint8_t* data);
    // 3110: the order the host gave the ship, shown without its script.
    Result ApplyOrder(TShip* ship, const uint8_t* data, size_t size);

    TScene* scene_;
    std::map<int, int> applied_, dropped_, notBuilt_;
    std::bitset<65536> logged_;
    // Units the client's own step may remove before the host's removal:
    // craft the host's detonation took (1280), ships jumping out (1081).
    std::bitset<65536> gone_;
    // Units a record of this battle found: a record that names one of them
    // after it went (a wreck the host still steps while its removal is on
    // the way) is stale, not a record of a unit never made.
    std::bitset<65536> seen_;
};

// True for the record ids a host's battle sends to its clients.
bool IsBattleRecordId(uint16_t id);
