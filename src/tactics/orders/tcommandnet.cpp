// Record 3110: an order given to a unit, as the host records it in its
// reliable bundle and as a client asks the host for it. 39 bytes,
// little-endian, no padding.
#include <cstdio>
#include <cstring>

#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/ship/tbattle.h"

namespace {

// Field offsets.
constexpr size_t kUnitAt = 2, kTargetAt = 4, kNameAt = 6, kGroupRaceAt = 37, kGroupIndexAt = 38;
// The name field holds 30 characters and a closing zero: 6 + 30 + 1 = 37, where the group's race
// begins. A longer kMaxOrderName would shift the record's layout and stops the build here.
static_assert(kNameAt + kMaxOrderName + 1 == kGroupRaceAt, "the name field is 31 bytes");
static_assert(kGroupIndexAt + 1 == kTacticalCommandSize, "record 3110 is 39 bytes");

// Low byte first whatever the machine's own order: 3110 (0x0C26) is stored as 26 0C.
void PutU16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v & 0xFF);
    at[1] = uint8_t(v >> 8);
}
uint16_t GetU16(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

}  // namespace

TacticalCommandMessage MakeTacticalCommand(Vars* unit, Vars* target, const char* name, const TGroup* group) {
    TacticalCommandMessage m;
    m.Unit = UnitNumber(unit);
    m.Target = UnitNumber(target);
    // A null name becomes the empty one, which ApplyOrderRequest takes as a request to clear the
    // order. A longer name is cut to fit and still ends in a zero.
    std::snprintf(m.Name, sizeof m.Name, "%s", name ? name : "");
    if (group) {
        m.GroupRace = uint8_t(group->Race);
        m.GroupIndex = uint8_t(group->Index);
    }
    return m;
}

std::array<uint8_t, kTacticalCommandSize> BuildTacticalCommand(const TacticalCommandMessage& m) {
    std::array<uint8_t, kTacticalCommandSize> b{};
    PutU16(b.data(), kTacticalCommandRecord);
    PutU16(b.data() + kUnitAt, m.Unit);
    PutU16(b.data() + kTargetAt, m.Target);
    // At most 30 characters are copied into the zeroed array, so byte 36 stays zero and the parser
    // finds its terminator.
    const size_t n = strnlen(m.Name, kMaxOrderName);
    std::memcpy(b.data() + kNameAt, m.Name, n);
    b[kGroupRaceAt] = m.GroupRace;
    b[kGroupIndexAt] = m.GroupIndex;
    return b;
}

bool ParseTacticalCommand(const uint8_t* data, size_t size, TacticalCommandMessage* out) {
    if (!data || size != kTacticalCommandSize || GetU16(data) != kTacticalCommandRecord) return false;
    // A name with no zero within its 31 bytes is refused, which keeps the copy below inside the
    // field.
    const void* nul = std::memchr(data + kNameAt, 0, kMaxOrderName + 1);
    if (!nul) return false;
    TacticalCommandMessage m;
    m.Unit = GetU16(data + kUnitAt);
    m.Target = GetU16(data + kTargetAt);
    std::memcpy(m.Name, data + kNameAt, static_cast<const uint8_t*>(nul) - (data + kNameAt));
    m.GroupRace = data[kGroupRaceAt];
    m.GroupIndex = data[kGroupIndexAt];
    // The output is written only after every check has passed; a null out just tests the record.
    if (out) *out = m;
    return true;
}

void SendTacticalCommand(const TacticalCommandMessage& m, bool fromPlayer) {
    const std::array<uint8_t, kTacticalCommandSize> bytes = BuildTacticalCommand(m);
    if (NetIsClient()) {
        // On a client, an order that did not come from the player goes nowhere; the host records
        // both kinds.
        if (fromPlayer) NetRequest(bytes.data(), bytes.size());
    } else {
        NetRecord(bytes.data(), bytes.size());
    }
}
