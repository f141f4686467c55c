/*
 * Describes the game messages in one table and uses it to check received bytes, beside the
 * builders that write outgoing ones. A row gives the id, the fixed length (0 when it varies), who
 * may send it, its bundle and its text room. A received message goes through CheckMessage first,
 * for id, sender, length and text; CheckRequestValues then reads fields at fixed offsets and
 * relies on that length check. Assertions at build time keep the table ordered, its text rooms
 * inside their messages and its ids within the lookup array.
 */
#include "net/messages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "net/mpsettings.h"
#include "net/wire.h"

namespace {

using S = MsgSender;
using B = MsgBundleKind;

// Where the lists of a message disagree, the record its builder writes
// holds: 1088 is 9 bytes, 1124 21 and 1270 29 as their fields add up; 1140
// and 1160 go into the reliable bundle like every other state change.
constexpr MsgInfo kMessages[] = {
    {msgid::Bundle, 0, S::Host, B::None, {}},
    {msgid::PlayerCreated, 10, S::HostSelf, B::None, {}},
    {msgid::PlayerDestroyed, 6, S::HostSelf, B::None, {}},
    {msgid::Kicked, 3, S::Host, B::None, {}},
    {msgid::GameAborted, 2, S::Host, B::Reliable, {}},
    {msgid::ConsoleLine, 103, S::Host, B::Reliable, {{2, kConsoleTextRoom}}},
    {msgid::StopMasterQuery, 2, S::MasterQuery, B::None, {}},
    {msgid::StateRun, 0, S::Host, B::Reliable, {}},
    {msgid::RosterName, 54, S::Host, B::Reliable, {{4, kRosterNameRoom}}},
    {msgid::ReplyCode, 3, S::Host, B::None, {}},
    {1061, 65, S::Host, B::Reliable, {{13, 51}}},
    {1064, 13, S::Host, B::Reliable, {}},
    {1076, 55, S::Host, B::Reliable, {{4, 51}}},
    {1077, 8, S::Host, B::Reliable, {}},
    {1078, 5, S::Host, B::Reliable, {}},
    {1079, 4, S::Host, B::Reliable, {}},
    {1080, 75, S::Host, B::Reliable, {}},
    {1081, 4, S::Host, B::Reliable, {}},
    {1082, 56, S::Host, B::Reliable, {{4, 51}}},
    {1088, 9, S::Host, B::Reliable, {}},
    {1090, 7, S::Host, B::Reliable, {}},
    {1100, 5, S::Host, B::Reliable, {}},
    {1105, 4, S::Host, B::Reliable, {}},
    {1110, 5, S::Host, B::Reliable, {}},
    {1112, 28, S::Host, B::Reliable, {}},
    {1120, 29, S::Host, B::Reliable, {}},
    {1121, 28, S::Host, B::Reliable, {}},
    {1122, 4, S::Host, B::Reliable, {}},
    {1123, 13, S::Host, B::Reliable, {}},
    {1124, 21, S::Host, B::Reliable, {}},
    {1125, 22, S::Host, B::Reliable, {}},
    {1130, 8, S::Host, B::Reliable, {}},
    {1140, 8, S::Host, B::Reliable, {}},
    {1160, 8, S::Host, B::Reliable, {}},
    {1170, 8, S::Host, B::Reliable, {}},
    {1171, 8, S::Host, B::Reliable, {}},
    {1172, 4, S::Host, B::Reliable, {}},
    {1173, 4, S::Host, B::Reliable, {}},
    {1174, 4, S::Host, B::Reliable, {}},
    {1190, 8, S::Host, B::Reliable, {}},
    {1191, 4, S::Host, B::Reliable, {}},
    {1200, 24, S::Host, B::Reliable, {}},
    {1201, 17, S::Host, B::Reliable, {}},
    {1210, 16, S::Host, B::Unreliable, {}},
    {1211, 191, S::Host, B::Reliable, {}},
    {1220, 21, S::Host, B::Reliable, {}},
    {1221, 16, S::Host, B::Reliable, {}},
    {1222, 30, S::Host, B::Reliable, {}},
    {1224, 5, S::Host, B::Reliable, {}},
    {1228, 5, S::Host, B::Reliable, {}},
    {1230, 7, S::Host, B::Reliable, {}},
    {1240, 6, S::Host, B::Reliable, {}},
    {1250, 6, S::Host, B::Reliable, {}},
    {1260, 6, S::Host, B::Reliable, {}},
    {1265, 5, S::Host, B::Reliable, {}},
    {1270, 29, S::Host, B::Reliable, {}},
    {1271, 10, S::Host, B::Reliable, {}},
    {1272, 7, S::Host, B::Reliable, {}},
    {1273, 6, S::Host, B::Reliable, {}},
    {1280, 4, S::Host, B::Reliable, {}},
    {1290, 7, S::Host, B::Reliable, {}},
    {1300, 4, S::Host, B::Reliable, {}},
    {1310, 4, S::Host, B::Reliable, {}},
    {1320, 4, S::Host, B::Reliable, {}},
    {1330, 4, S::Host, B::Reliable, {}},
    {1340, 4, S::Host, B::Reliable, {}},
    {1350, 7, S::Host, B::Reliable, {}},
    {1360, 4, S::Host, B::Reliable, {}},
    {1370, 4, S::Host, B::Reliable, {}},
    {1380, 8, S::Host, B::Reliable, {}},
    {1381, 8, S::Host, B::Reliable, {}},
    {1382, 8, S::Host, B::Reliable, {}},
    {msgid::MuteRequest, 11, S::Client, B::None, {}},
    {msgid::TalkRequest, 7, S::Client, B::None, {}},
    {msgid::TeamRequest, 7, S::Client, B::None, {}},
    {msgid::AddShipRequest, 12, S::Client, B::None, {}},
    {msgid::RemoveShipRequest, 12, S::Client, B::None, {}},
    {msgid::FitDeviceRequest, 11, S::Client, B::None, {}},
    {msgid::RemoveDeviceRequest, 8, S::Client, B::None, {}},
    {msgid::JumpInRequest, 6, S::Client, B::None, {}},
    {msgid::ConsoleCommand, 107, S::Client, B::None, {{6, kConsoleTextRoom}}},
    {msgid::ConsoleSubscribe, 7, S::Client, B::None, {}},
    {msgid::LogEnd, 0, S::Never, B::None, {}},
    {msgid::GroupRequest, 37, S::Client, B::None, {}},
    {msgid::ChatLine, 0, S::Either, B::None, {}},
    {3002, 86, S::Either, B::Reliable, {{4, 51}}},
    {msgid::DeleteShipRequest, 4, S::Client, B::None, {}},
    {3008, 6, S::Either, B::Reliable, {}},
    {3010, 6, S::Either, B::Reliable, {}},
    {3020, 8, S::Either, B::Reliable, {}},
    {3030, 8, S::Either, B::Reliable, {}},
    {3040, 16, S::Either, B::Reliable, {}},
    {3050, 4, S::Either, B::Reliable, {}},
    {3055, 6, S::Either, B::Reliable, {}},
    {3056, 6, S::Either, B::Reliable, {}},
    {3060, 5, S::Either, B::Reliable, {}},
    {3062, 5, S::Either, B::Reliable, {}},
    {3070, 6, S::Either, B::Reliable, {}},
    {3080, 5, S::Either, B::Reliable, {}},
    {3090, 6, S::Either, B::Reliable, {}},
    {3100, 7, S::Either, B::Reliable, {}},
    {3110, 39, S::Either, B::Reliable, {{6, 31}}},
    {3111, 6, S::Either, B::Reliable, {}},
    {3120, 6, S::Either, B::Reliable, {}},
};

// The comparison is strict, so it also rules out an id listed twice; the later row would otherwise
// replace the earlier one's place in kPlaceById.
constexpr bool SortedById() {
    for (size_t i = 1; i < std::size(kMessages); ++i)
        if (kMessages[i - 1].id >= kMessages[i].id) return false;
    return true;
}
static_assert(SortedById(), "the message table is looked up by binary search");

// Looks at the first text room, the one CheckMessage tests. For 1061 the room ends at 13 + 51 =
// 64, within its 65 bytes. A row of variable length may not name a room at all, since there is no
// length to hold it against.
constexpr bool TextsInside() {
    for (const MsgInfo& m : kMessages)
        if (m.texts[0].size && (m.length == 0 || m.texts[0].offset + m.texts[0].size > m.length)) return false;
    return true;
}
static_assert(TextsInside(), "a text room lies inside its fixed-length message");

// The zero fill gives 0 to every byte a builder leaves unset. `length` must be at least 2 for the
// id. Builders repeat the table's lengths by hand, so a changed length has to be changed in both
// places, or CheckMessage answers WrongLength.
GameMessage Make(uint16_t id, size_t length) {
    GameMessage m(length, 0);
    wire::Put16(m.data(), 0, id);
    return m;
}

}  // namespace

std::span<const MsgInfo> MessageTable() { return kMessages; }

namespace {

// Every id of the table is below 4096: the host looks each record up by
// its id in a table of places (one byte each, the entry's index plus one,
// 0 for none) made when the program is built.
constexpr size_t kIdRange = 4096;
// The largest place equals the number of rows, so 255 rows are the most a byte can name beside 0.
static_assert(std::size(kMessages) < 256, "a place fits a byte");
// Keeps the writes that fill kPlaceById inside the array.
constexpr bool IdsInRange() {
    for (const MsgInfo& m : kMessages)
        if (m.id >= kIdRange) return false;
    return true;
}
static_assert(IdsInRange(), "every id has a place in the table by id");
// The first row is stored as 1, so that 0 can stand for an id without a row.
constexpr std::array<uint8_t, kIdRange> kPlaceById = [] {
    std::array<uint8_t, kIdRange> t{};
    for (size_t i = 0; i < std::size(kMessages); ++i) t[kMessages[i].id] = static_cast<uint8_t>(i + 1);
    return t;
}();

// A 16-bit id from the wire can reach 65535, so the range is tested before the array is read. The
// lookup is then a single read without a search.
inline const MsgInfo* InfoById(uint16_t id) {
    const uint8_t place = id < kIdRange ? kPlaceById[id] : 0;
    return place ? &kMessages[place - 1] : nullptr;
}

}  // namespace

const MsgInfo* FindMessage(uint16_t id) { return InfoById(id); }

const char* MsgCheckText(MsgCheck c) {
    switch (c) {
    case MsgCheck::Ok: return "ok";
    case MsgCheck::TooShort: return "shorter than a message id";
    case MsgCheck::UnknownId: return "unknown message id";
    case MsgCheck::WrongLength: return "length differs from the message's";
    case MsgCheck::TextNotEnded: return "text runs past its room";
    case MsgCheck::WrongSender: return "the sender's side may not send it";
    case MsgCheck::BadRun: return "state run outside the block";
    case MsgCheck::TextTooLong:
        return "text longer than its room";
    }
    return "?";
}

// Each step makes the next one possible: two bytes before the id is read, a known id before its
// row is used. The sender comes before the length, so a message from the wrong side is reported as
// that whatever its size.
MsgCheck CheckMessage(const uint8_t* m, size_t n, MsgSide from) {
    if (!m || n < 2) return MsgCheck::TooShort;
    const MsgInfo* info = InfoById(wire::Get16(m, 0));
    if (!info) return MsgCheck::UnknownId;
    switch (info->sender) {
    case S::Host:
        if (from != MsgSide::Host) return MsgCheck::WrongSender;
        break;
    case S::Client:
        if (from != MsgSide::Client) return MsgCheck::WrongSender;
        break;
    case S::Either:
        break;
    // Rows that the table knows but that are refused from host and client alike.
    case S::HostSelf:
    case S::MasterQuery:
    case S::Never:
        return MsgCheck::WrongSender;
    }
    // A fixed length must match exactly; rows with length 0 go on to their own rules below.
    if (info->length) {
        if (n != info->length) return MsgCheck::WrongLength;
        const MsgTextRoom& t = info->texts[0];
        // The length has matched and TextsInside holds for the table, so the room examined lies
        // within the n bytes.
        if (t.size && !wire::TextEnds(m, t.offset, t.size)) return MsgCheck::TextNotEnded;
        // Too high a count in byte 4 is reported as a length error. Its lower limit, 2, is tested
        // in CheckRequestValues.
        if (info->id == msgid::GroupRequest && m[4] > kMaxGroupUnits) return MsgCheck::WrongLength;
        return MsgCheck::Ok;
    }
    switch (info->id) {
    case msgid::Bundle:
        // Header and at least the terminating length byte.
        return n >= 4 ? MsgCheck::Ok : MsgCheck::WrongLength;
    case msgid::StateRun: {
        // Five bytes of head and at least one of data.
        if (n < 6) return MsgCheck::WrongLength;
        size_t offset = wire::Get16(m, 2), count = m[4];
        // The count must account for the whole message: a run of 10 bytes makes 15. This comes
        // before the range test, so BadRun means a well-formed run with a bad place or size.
        if (n != 5 + count) return MsgCheck::WrongLength;
        // The sum is made in size_t, so a high 16-bit offset cannot wrap round to a low one. A run
        // may end exactly at the end of the block.
        if (count < 1 || count > kMaxRunLength || offset + count > kMPGameSettingsSize) return MsgCheck::BadRun;
        return MsgCheck::Ok;
    }
    case msgid::ChatLine:
        // The text fills the message up to its zero, the last byte.
        if (n < 8) return MsgCheck::WrongLength;
        // A player's line is held to the chat inputs' room; the host
        // forwards only such lines.
        if (from == MsgSide::Client && n > kMaxChatLineLength) return MsgCheck::TextTooLong;
        // The search covers the text without its last byte, so a zero in the middle is refused.
        // For "hi" n is 10: bytes 7 and 8 are searched and byte 9 must be 0. An empty text has n =
        // 8 and nothing to search.
        if (m[n - 1] != 0 || std::memchr(m + 7, 0, n - 8)) return MsgCheck::TextNotEnded;
        return MsgCheck::Ok;
    }
    // A variable-length row added to the table without a case above is refused here until it gets
    // one.
    return MsgCheck::WrongLength;
}

// ---------------------------------------------------------------- request values

namespace {

// Copied with memcpy because message fields are packed: a float may lie at an odd offset, such as
// 55 in 3002.
bool FiniteAt(const uint8_t* m, size_t at) {
    float f;
    std::memcpy(&f, m + at, 4);
    return std::isfinite(f);
}

float FloatAt(const uint8_t* m, size_t at) {
    float f;
    std::memcpy(&f, m + at, 4);
    return f;
}

}  // namespace

// Returns null when the values are acceptable, otherwise a fixed text with the reason. Call it
// only after CheckMessage has answered Ok: here n is compared with 2 alone, while the cases read
// as far as byte 82.
const char* CheckRequestValues(const uint8_t* m, size_t n) {
    if (!m || n < 2) return "no message";
    using wire::Get16;
    const uint16_t id = Get16(m, 0);
    // The byte value of a flag: 0 or 1.
    auto flag = [](uint8_t b) { return b <= 1; };
    switch (id) {
        case msgid::MuteRequest:
            return flag(m[10]) ? nullptr : "mute flag other than 0 or 1";
        case msgid::TalkRequest:
            return flag(m[6]) ? nullptr : "key state other than 0 or 1";
        case msgid::TeamRequest:
            return m[6] >= 1 && m[6] <= 3 ? nullptr : "team outside 1..3";
        case msgid::AddShipRequest:
            // Rows count from 0, so 0 is a valid row, unlike the unit numbers below, where 0 names
            // nothing.
            return Get16(m, 6) < kMPShipTypes ? nullptr : "ship row outside the team's ship types";
        case msgid::RemoveShipRequest:
            return Get16(m, 6) != 0 ? nullptr : "no ship named";
        case msgid::FitDeviceRequest:
            if (Get16(m, 2) == 0) return "no ship named";
            // Type 0 is refused, so the valid types run from 1 to kMPDeviceTypes - 1.
            return Get16(m, 4) >= 1 && Get16(m, 4) < kMPDeviceTypes ? nullptr
                                                                    : "device type outside the device types";
        case msgid::RemoveDeviceRequest:
            return Get16(m, 2) != 0 ? nullptr : "no device named";
        case msgid::ConsoleSubscribe:
            return flag(m[6]) ? nullptr : "console flag other than 0 or 1";
        case msgid::GroupRequest:
            // The group's place is answered (Unknown) by the host's group rules.
            if (m[2] >= kMPPlayers) return "player index outside the records";
            // CheckMessage has already held this count to kMaxGroupUnits.
            return m[4] >= 2 ? nullptr : "a group of fewer than two ships";
        case msgid::ChatLine:
            // 0xFF stands for everybody; 4 to 254 are refused.
            return m[6] <= 3 || m[6] == 0xFF ? nullptr : "team outside 0..3 and everybody";
        case 3002:
            // Seven floats, at 55, 59 and so on to 79. They start right after the text room, which
            // covers bytes 4 to 54.
            for (size_t at = 55; at < 83; at += 4)
                if (!FiniteAt(m, at)) return "position or colour not a number";
            return nullptr;
        case msgid::DeleteShipRequest:
            return Get16(m, 2) != 0 ? nullptr : "no ship named";
        case 3008:
            if (m[4] < 1 || m[4] > 4) return "device category outside 1..4";
            return flag(m[5]) ? nullptr : "automatic flag other than 0 or 1";
        case 3010:
            if (m[4] < 1 || m[4] > 4) return "device category outside 1..4";
            return m[5] <= 2 ? nullptr : "energy mode outside 0..2";
        case 3020:
            // Infinity is not below 0, so the sign test alone would let it through. A factor of 0
            // is accepted.
            return FiniteAt(m, 4) && FloatAt(m, 4) >= 0 ? nullptr : "speed factor negative or not a number";
        case 3030:
            if (Get16(m, 4) == 0) return "no ship to close on";
            if (m[6] < 1 || m[6] > 5) return "distance outside 1..5";
            return m[7] == 2 ? nullptr : "closing kind other than 2";
        case 3040:
            // Three floats at 4, 8 and 12, which fill the message to its end at 16.
            for (size_t at = 4; at < 16; at += 4)
                if (!FiniteAt(m, at)) return "position not a number";
            return nullptr;
        case 3055:
        case 3062:
            // The table lets either side send these two, so CheckMessage passes them from a client
            // as well. As requests they are refused here whatever they hold.
            return "the host's record only";
        case 3060:
            return flag(m[4]) ? nullptr : "device state other than 0 or 1";
        case 3070:
            if (m[4] > 64) return "race outside 0..64";
            return flag(m[5]) ? nullptr : "target flag other than 0 or 1";
        case 3080:
            return m[4] >= 1 && m[4] <= 3 ? nullptr : "repair priority outside 1..3";
        case 3100:
            return m[4] <= 7 ? nullptr : "weapon mode outside 0..7";
        case 3110:
            // A group is named by its player's record and its place 0..3.
            if (m[37] == 255) return nullptr;
            if (m[37] >= kMPPlayers) return "group's player outside the records";
            return m[38] <= 3 ? nullptr : "group outside 0..3";
        case 3111:
            return Get16(m, 4) <= 2 ? nullptr : "order behaviour outside 0..2";
        case 3120:
            if (m[4] > 1) return "fire flag outside 0..1";
            return flag(m[5]) ? nullptr : "fire flag value other than 0 or 1";
        default:
            // Ids without a case have no value rule here, for example 3050 or ConsoleCommand; for
            // them null says nothing about their fields.
            return nullptr;
    }
}

// ---------------------------------------------------------------- builders

size_t WriteStateRun(uint8_t* out, uint16_t offset, const uint8_t* bytes, size_t count) {
    // The same limits as CheckMessage's BadRun, so a run written here passes there. On a refusal 0
    // is returned and `out` is left untouched; otherwise `out` needs room for 5 + count bytes.
    if (count < 1 || count > kMaxRunLength || offset + count > kMPGameSettingsSize) return 0;
    wire::Put16(out, 0, msgid::StateRun);
    wire::Put16(out, 2, offset);
    out[4] = static_cast<uint8_t>(count);
    std::memcpy(out + 5, bytes, count);
    return 5 + count;
}

namespace msgbuild {

using namespace wire;

// Id, slot and player id make 2 + 4 + 4 = 10 bytes, packed without padding.
GameMessage PlayerCreated(uint32_t slot, uint32_t playerId) {
    GameMessage m = Make(msgid::PlayerCreated, 10);
    Put32(m.data(), 2, slot);
    Put32(m.data(), 6, playerId);
    return m;
}

GameMessage PlayerDestroyed(uint32_t playerId) {
    GameMessage m = Make(msgid::PlayerDestroyed, 6);
    Put32(m.data(), 2, playerId);
    return m;
}

GameMessage Kicked(uint8_t reason) {
    GameMessage m = Make(msgid::Kicked, 3);
    m[2] = reason;
    return m;
}

GameMessage GameAborted() { return Make(msgid::GameAborted, 2); }

// The offset and room given to PutText must agree with the table's text entry, because
// CheckMessage looks for the text's end there.
GameMessage ConsoleLine(const char* text) {
    GameMessage m = Make(msgid::ConsoleLine, 103);
    PutText(m.data(), 2, kConsoleTextRoom, text);
    return m;
}

GameMessage StopMasterQuery() { return Make(msgid::StopMasterQuery, 2); }

GameMessage StateRun(uint16_t offset, const uint8_t* bytes, size_t count) {
    uint8_t m[5 + kMaxRunLength];
    // A refused run gives n = 0 and so an empty message without even an id; a caller has to test
    // for that before sending.
    size_t n = WriteStateRun(m, offset, bytes, count);
    return GameMessage(m, m + n);
}

GameMessage ReplyCode(uint8_t code) {
    GameMessage m = Make(msgid::ReplyCode, 3);
    m[2] = code;
    return m;
}

GameMessage RosterName(uint16_t raceId, const char* name) {
    GameMessage m = Make(msgid::RosterName, 54);
    Put16(m.data(), 2, raceId);
    PutText(m.data(), 4, kRosterNameRoom, name);
    return m;
}

GameMessage MuteRequest(uint32_t ownId, uint32_t otherId, bool muted) {
    GameMessage m = Make(msgid::MuteRequest, 11);
    Put32(m.data(), 2, ownId);
    Put32(m.data(), 6, otherId);
    // A bool is stored as 0 or 1, the two values CheckRequestValues takes for a flag.
    m[10] = muted;
    return m;
}

GameMessage TalkRequest(uint32_t ownId, bool pressed) {
    GameMessage m = Make(msgid::TalkRequest, 7);
    Put32(m.data(), 2, ownId);
    m[6] = pressed;
    return m;
}

// The team is written as given; the limit of 1 to 3 is applied by CheckRequestValues, not here.
GameMessage TeamRequest(uint32_t ownId, uint8_t team) {
    GameMessage m = Make(msgid::TeamRequest, 7);
    Put32(m.data(), 2, ownId);
    m[6] = team;
    return m;
}

// The fleet's player and the sender are separate fields, at 2 and at 8, so a request can name a
// fleet under another id than the sender's.
GameMessage AddShipRequest(uint32_t fleetPlayerId, uint16_t shipRow, uint32_t ownId) {
    GameMessage m = Make(msgid::AddShipRequest, 12);
    Put32(m.data(), 2, fleetPlayerId);
    Put16(m.data(), 6, shipRow);
    Put32(m.data(), 8, ownId);
    return m;
}

// Laid out like AddShipRequest, but the 16 bits at 6 hold a ship's unit and not a row, so 0 is
// refused there.
GameMessage RemoveShipRequest(uint32_t fleetPlayerId, uint16_t shipUnit, uint32_t ownId) {
    GameMessage m = Make(msgid::RemoveShipRequest, 12);
    Put32(m.data(), 2, fleetPlayerId);
    Put16(m.data(), 6, shipUnit);
    Put32(m.data(), 8, ownId);
    return m;
}

// The single parameter byte at 6 puts the player id at the odd offset 7, and 7 + 4 gives the
// length of 11. No separate sender id is carried.
GameMessage FitDeviceRequest(uint16_t shipUnit, uint16_t deviceType, uint8_t parameter, uint32_t fleetPlayerId) {
    GameMessage m = Make(msgid::FitDeviceRequest, 11);
    Put16(m.data(), 2, shipUnit);
    Put16(m.data(), 4, deviceType);
    m[6] = parameter;
    Put32(m.data(), 7, fleetPlayerId);
    return m;
}

GameMessage RemoveDeviceRequest(uint16_t deviceUnit, uint32_t fleetPlayerId) {
    GameMessage m = Make(msgid::RemoveDeviceRequest, 8);
    Put16(m.data(), 2, deviceUnit);
    Put32(m.data(), 4, fleetPlayerId);
    return m;
}

GameMessage JumpInRequest(uint32_t ownId) {
    GameMessage m = Make(msgid::JumpInRequest, 6);
    Put32(m.data(), 2, ownId);
    return m;
}

// The text starts at 6, after the sender's id, and not at 2 as in ConsoleLine; both use the same
// room.
GameMessage ConsoleCommand(uint32_t ownId, const char* text) {
    GameMessage m = Make(msgid::ConsoleCommand, 107);
    Put32(m.data(), 2, ownId);
    PutText(m.data(), 6, kConsoleTextRoom, text);
    return m;
}

GameMessage ConsoleSubscribe(uint32_t ownId, bool on) {
    GameMessage m = Make(msgid::ConsoleSubscribe, 7);
    Put32(m.data(), 2, ownId);
    m[6] = on;
    return m;
}

// Seven bytes of head, the text and its zero: "hi" makes 10 bytes, with the zero at 9 left by
// Make. A null text is sent as an empty one of 8 bytes. The length is not limited here, but
// CheckMessage refuses a client's line above kMaxChatLineLength.
GameMessage ChatLine(uint32_t ownId, uint8_t team, const char* text) {
    size_t n = text ? std::strlen(text) : 0;
    GameMessage m = Make(msgid::ChatLine, n + 8);
    Put32(m.data(), 2, ownId);
    m[6] = team;
    if (n) std::memcpy(m.data() + 7, text, n);
    return m;
}

}  // namespace msgbuild
