#pragma once
// Game messages: every message between the ends of a multiplayer session is
// a 16-bit id followed by a fixed payload (little-endian, no padding, texts
// NUL-terminated in fixed rooms). The table below is the protocol as data:
// each id's length, who may send it, which bundle carries it and where its
// texts stand. A receiver takes a record only when CheckMessage accepts it:
// its length matches, its texts end inside their rooms and its sender's
// side may send it. The builders are the one place each session message is
// made, shared by the sessions and the screens.
// Any thread (the table is constant; builders and checks are pure).

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

using GameMessage = std::vector<uint8_t>;

// Ids of the session messages (battle-state ids are in the table only).
namespace msgid {
constexpr uint16_t Bundle = 1, PlayerCreated = 100, PlayerDestroyed = 110, Kicked = 1006, GameAborted = 1008,
                   ConsoleLine = 1010, StopMasterQuery = 1020, StateRun = 1021, RosterName = 1025,
                   ReplyCode = 1030,
                   MuteRequest = 2002, TalkRequest = 2004, TeamRequest = 2010, AddShipRequest = 2011,
                   RemoveShipRequest = 2012, FitDeviceRequest = 2015, RemoveDeviceRequest = 2016,
                   JumpInRequest = 2018, ConsoleCommand = 2020, ConsoleSubscribe = 2030, LogEnd = 2050,
                   GroupRequest = 2060, ChatLine = 3000, DeleteShipRequest = 3003;
}  // namespace msgid

// Why the host removes a player (message 1006). 12 is the client's own
// leaving of a game it does not have.
namespace kickreason {
constexpr uint8_t Kicked = 10, Banned = 11, NameTaken = 13;
}  // namespace kickreason

// Which end may send a message to the other.
enum class MsgSender : uint8_t {
    Host,        // host to its players
    Client,      // a client to the host
    Either,      // both (the 3000-range requests share the host's layout)
    HostSelf,    // the host's loop-back into its own queue; never from a peer
    MasterQuery, // a client to the master server; never between players
    Never,       // the log end marker
};

enum class MsgBundleKind : uint8_t { None, Reliable, Unreliable };

// Where a message came from on the network.
enum class MsgSide : uint8_t { Host, Client };

struct MsgTextRoom {
    uint8_t offset = 0, size = 0;
};

struct MsgInfo {
    uint16_t id;
    uint16_t length;  // 0 = variable (bundle, state run, chat line)
    MsgSender sender;
    MsgBundleKind bundle;
    MsgTextRoom texts[1];  // size 0 = none
};

// Every message id, in id order.
std::span<const MsgInfo> MessageTable();
// The entry of an id, or null.
const MsgInfo* FindMessage(uint16_t id);

enum class MsgCheck : uint8_t {
    Ok,
    TooShort,
    UnknownId,
    WrongLength,
    TextNotEnded,
    WrongSender,
    BadRun,
    TextTooLong
};
const char* MsgCheckText(MsgCheck check);
// Whether a received message may be taken: see the header comment. A
// bundle (id 1) is checked only as a whole here; its sub-messages are
// checked by OpenBundle. A chat line from a player longer than its room
// (kMaxChatLineLength) is TextTooLong.
MsgCheck CheckMessage(const uint8_t* data, size_t size, MsgSide from);

// ---- Largest rooms of the session messages ----------------------------------
constexpr size_t kConsoleTextRoom = 101;  // 1010, 2020: at most 100 characters
constexpr size_t kRosterNameRoom = 50;    // 1025: at most 49 characters
constexpr size_t kMaxRunLength = 245;     // 1021
constexpr size_t kMaxGroupUnits = 16;     // 2060
// 3000: the chat inputs take at most 128 characters, so a chat line is at
// most 128 characters, its zero and the 7 bytes before the text.
constexpr size_t kChatTextRoom = 129;
constexpr size_t kMaxChatLineLength = 7 + kChatTextRoom;

// The values of a player's request that the host checks before acting on
// it (the message already passed CheckMessage): null when every value is
// within its range, else why not ("team outside 1..3"). The units a
// request names are the battle's to check.
const char* CheckRequestValues(const uint8_t* data, size_t size);

// Writes a 1021 message (5 + count bytes) into `out`; count 1..245 and
// offset + count within the block, else nothing is written and 0 returned.
size_t WriteStateRun(uint8_t* out, uint16_t offset, const uint8_t* bytes, size_t count);

// ---- Builders ----------------------------------------------------------------
// Texts longer than their room are cut. 1021 takes 1..245 bytes (empty
// result otherwise).
namespace msgbuild {
GameMessage PlayerCreated(uint32_t connectSlot, uint32_t playerId);
GameMessage PlayerDestroyed(uint32_t playerId);
GameMessage Kicked(uint8_t reason);  // 10 kicked, 11 banned, 13 the name is taken
GameMessage GameAborted();
GameMessage ConsoleLine(const char* text);
GameMessage StopMasterQuery();
GameMessage StateRun(uint16_t offset, const uint8_t* bytes, size_t count);
GameMessage RosterName(uint16_t raceId, const char* name);
// The host's answer to a player's request (the code the lobby shows; the
// team codes of AssignToFirstTeam).
GameMessage ReplyCode(uint8_t code);
GameMessage MuteRequest(uint32_t ownId, uint32_t otherId, bool muted);
GameMessage TalkRequest(uint32_t ownId, bool pressed);
GameMessage TeamRequest(uint32_t ownId, uint8_t team);
GameMessage AddShipRequest(uint32_t fleetPlayerId, uint16_t shipRow, uint32_t ownId);
GameMessage RemoveShipRequest(uint32_t fleetPlayerId, uint16_t shipUnit, uint32_t ownId);
GameMessage FitDeviceRequest(uint16_t shipUnit, uint16_t deviceType, uint8_t parameter, uint32_t fleetPlayerId);
GameMessage RemoveDeviceRequest(uint16_t deviceUnit, uint32_t fleetPlayerId);
GameMessage JumpInRequest(uint32_t ownId);
GameMessage ConsoleCommand(uint32_t ownId, const char* text);
GameMessage ConsoleSubscribe(uint32_t ownId, bool on);
// team 0xFF = everybody.
GameMessage ChatLine(uint32_t ownId, uint8_t team, const char* text);
}  // namespace msgbuild
