#pragma once
// The session transport: what hosts and clients of a multiplayer session
// pass each other (our stand-in for the platform's session layer, written
// over ENet). A host (NetServer, server.h) publishes an application
// description and admits players; a client (NetClient, client.h) finds
// hosts with probes on the local network and joins one. This header holds
// the types both ends share: the description, the messages each end's
// handler receives and the receive buffers a handler may keep.
//
// Handlers run on the network thread of their end, one call at a time
// (only the host's own CreatePlayer comes on the thread that calls Host).
// A receive buffer a handler keeps (answering Pending) stays valid until it
// is returned with NetReturnBuffer, from any thread, also after its end was
// closed. Passwords never travel: the host sends a random challenge and the
// client answers with a keyed hash (HMAC-SHA-256) of it; neither end keeps
// the password itself nor logs anything.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/net/address.h"
#include "platform/net/result.h"

struct NetGuid {
    uint8_t Bytes[16] = {};

    bool IsZero() const;
    bool operator==(const NetGuid& o) const;
    bool operator!=(const NetGuid& o) const { return !(*this == o); }
    // 16 random bytes from the system's generator.
    static NetGuid Random();
    // Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (bytes in text order).
    static NetGuid FromText(const char* text);
};

// Application description flags (numbers of the host record's flag bytes).
constexpr uint32_t kNetSessionClientServer = 0x0001;
constexpr uint32_t kNetSessionRequirePassword = 0x0080;

// Limits of what the transport carries.
constexpr size_t kNetMaxSessionName = 31;       // characters
constexpr size_t kNetMaxPassword = 63;          // characters
constexpr size_t kNetMaxReservedData = 443;     // the largest host record
constexpr size_t kNetMaxConnectData = 1024;     // user data of a join
constexpr size_t kNetMaxClientName = 63;
constexpr size_t kNetMaxMessage = 1u << 20;     // one send
constexpr uint32_t kNetAllPlayers = 0;          // SendTo: every player but the host's own

struct NetAppDesc {
    uint32_t Flags = kNetSessionClientServer;
    NetGuid Instance;       // made by the host; read back
    NetGuid Application;
    uint32_t MaxPlayers = 0;      // 0: no limit; counts the host's own player
    uint32_t CurrentPlayers = 0;  // read back; counts the host's own player
    std::string SessionName;
    // Given to Host / SetApplicationDesc and to Connect only; the transport
    // keeps a key made from it, never the text, and never reads it back.
    std::string Password;
    std::vector<uint8_t> ReservedData;  // at most 443 bytes
};

struct NetClientInfo {
    std::string Name;  // at most 63 bytes
    uint32_t Face = 0;
    uint32_t Language = 0;
};

// Send flags.
constexpr uint32_t kNetSendGuaranteed = 0x0008;  // reliable and in order; else unreliable, late ones dropped
constexpr uint32_t kNetSendNoComplete = 0x0002;  // accepted; no completion message is ever sent
constexpr uint32_t kNetSendNoLoopback = 0x0400;  // accepted; sends never loop back

// Cancel flags (NetClient::Cancel).
constexpr uint32_t kNetCancelEnum = 0x1;
constexpr uint32_t kNetCancelConnect = 0x2;
constexpr uint32_t kNetCancelSend = 0x4;
constexpr uint32_t kNetCancelAll = 0x7;

using NetBufferHandle = uint64_t;  // 0: none

// ---- Handler messages ------------------------------------------------------------

enum class NetMsg : uint32_t {
    ConnectComplete = 1,      // client: NetMsgConnectComplete
    EnumHostsResponse,        // client: NetMsgEnumHostsResponse
    IndicateConnect,          // host: NetMsgIndicateConnect; answer Ok to admit, else refuse
    IndicatedConnectAborted,  // host: NetMsgIndicatedConnectAborted
    CreatePlayer,             // host: NetMsgCreatePlayer (its own player first, at Host)
    DestroyPlayer,            // host: NetMsgDestroyPlayer
    Receive,                  // both: NetMsgReceive; answer Pending to keep the buffer
    TerminateSession,         // client: NetMsgTerminateSession
};

struct NetMsgConnectComplete {
    NetResult Result = NetResult::Ok;  // Ok, or why the join failed
    uint32_t OwnPlayerId = 0;          // on success
    void* Context = nullptr;           // given to Connect
};
struct NetMsgEnumHostsResponse {
    const NetAppDesc* Desc = nullptr;     // the host's description (no password)
    const NetAddress* Sender = nullptr;   // "hostname" of the answering machine, "port" of its game
    uint32_t RoundTripMs = 0;
    void* Context = nullptr;              // given to EnumHosts
};
struct NetMsgIndicateConnect {
    const uint8_t* UserData = nullptr;
    size_t UserDataSize = 0;
    const NetAddress* PlayerAddress = nullptr;
    uintptr_t PlayerContext = 0;  // set by the handler; handed back with the player's messages
};
struct NetMsgIndicatedConnectAborted {
    uintptr_t PlayerContext = 0;
};
struct NetMsgCreatePlayer {
    uint32_t PlayerId = 0;
    uintptr_t PlayerContext = 0;
};
struct NetMsgDestroyPlayer {
    uint32_t PlayerId = 0;
    uintptr_t PlayerContext = 0;
    NetResult Reason = NetResult::Ok;  // Ok: it left; ConnectionLost; Aborted: the host dropped it
};
struct NetMsgReceive {
    uint32_t SenderId = 0;  // the sending player (the host's player on a client)
    uint8_t* Data = nullptr;
    size_t Size = 0;
    NetBufferHandle Buffer = 0;
    uintptr_t PlayerContext = 0;
};
struct NetMsgTerminateSession {
    NetResult Reason = NetResult::SessionTerminated;  // or ConnectionLost
};

// A handler's answer: Ok, Pending (keep a receive buffer) or a refusal.
using NetHandler = NetResult (*)(void* context, NetMsg id, void* message);

// Frees a kept receive buffer; InvalidHandle when it is not (or no longer)
// held. Any thread.
NetResult NetReturnBuffer(NetBufferHandle handle);
// The number of kept buffers not yet returned (for checks in tests).
size_t NetHeldBuffers();
