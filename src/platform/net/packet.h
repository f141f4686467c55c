#pragma once
// The transport's own packets, read and written field by field
// (little-endian). Inside an ENet connection the first byte is the kind:
//   Challenge  host -> client   version, 32 random bytes, the session
//                               instance, password flag
//   Join       client -> host   version, application and instance GUIDs,
//                               the 32-byte proof, client info, user data
//   Accept     host -> client   the client's player id, the host's player id
//   Refuse     host -> client   the result code
//   Data       either           the message bytes
//   ClientInfo client -> host   name, face, language
// Outside connections, on the discovery port or a host's game port:
//   Probe      client -> hosts  magic, application and instance GUIDs, a
//                               nonce and the client's clock
//   Answer     host -> client   magic, the echoed nonce and clock, the game
//                               port and the application description
// A reader takes a packet only when its kind, size, counts and lengths are
// all right; anything else is dropped by the caller. Who may send what is
// checked by the ends (server.cpp, client.cpp).
// Any thread (pure functions), and the keyed hashes of the join.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/session.h"

constexpr uint16_t kNetProtocolVersion = 1;
// The 32 bits of ENet's connect: tells our clients from other ENet programs.
constexpr uint32_t kNetConnectMagic = 0x516E5431;
constexpr size_t kNetChallengeSize = 32;
constexpr size_t kNetProofSize = 32;
using NetKey = std::array<uint8_t, 32>;

enum class NetKind : uint8_t { Challenge = 1, Join = 2, Accept = 3, Refuse = 4, Data = 5, ClientInfo = 6 };

struct NetPacket {
    NetKind Kind = NetKind::Data;
    // Challenge
    std::array<uint8_t, kNetChallengeSize> Challenge{};
    bool PasswordRequired = false;
    // Challenge (Instance) and Join
    NetGuid Application, Instance;
    std::array<uint8_t, kNetProofSize> Proof{};
    NetClientInfo Info;  // also ClientInfo
    const uint8_t* UserData = nullptr;
    size_t UserDataSize = 0;
    // Accept
    uint32_t OwnId = 0, HostId = 0;
    // Refuse
    NetResult Code = NetResult::Ok;
    // Data
    const uint8_t* Data = nullptr;
    size_t Size = 0;
};

// False (and `out` partly filled) for anything malformed. Pointers in `out`
// point into `p`.
bool NetReadPacket(const uint8_t* p, size_t n, NetPacket& out);

std::vector<uint8_t> NetWriteChallenge(const std::array<uint8_t, kNetChallengeSize>& challenge, const NetGuid& instance,
                                       bool passwordRequired);
std::vector<uint8_t> NetWriteJoin(const NetGuid& application, const NetGuid& instance,
                                  const std::array<uint8_t, kNetProofSize>& proof, const NetClientInfo& info,
                                  const uint8_t* userData, size_t userDataSize);
std::vector<uint8_t> NetWriteAccept(uint32_t ownId, uint32_t hostId);
std::vector<uint8_t> NetWriteRefuse(NetResult code);
std::vector<uint8_t> NetWriteClientInfo(const NetClientInfo& info);

// ---- Discovery datagrams -------------------------------------------------------

constexpr size_t kNetProbeSize = 45;
constexpr size_t kNetMaxAnswerSize = 4 + 1 + 4 + 4 + 2 + 4 + 16 + 16 + 4 + 4 + 1 + kNetMaxSessionName + 2 + kNetMaxReservedData;

struct NetProbe {
    NetGuid Application, Instance;  // instance zero: any session
    uint32_t Nonce = 0, Time = 0;
};
struct NetAnswer {
    uint32_t Nonce = 0, Time = 0;
    uint16_t GamePort = 0;
    NetAppDesc Desc;  // Password always empty
};

bool NetReadProbe(const uint8_t* p, size_t n, NetProbe& out);
std::vector<uint8_t> NetWriteProbe(const NetProbe& probe);
bool NetReadAnswer(const uint8_t* p, size_t n, NetAnswer& out);
std::vector<uint8_t> NetWriteAnswer(const NetAnswer& answer);
// Whether a datagram starts like one of ours (probes on a game port).
bool NetLooksLikeDatagram(const uint8_t* p, size_t n);

// ---- Frames on the wire ----------------------------------------------------------

// What a relay learns of one of the transport's UDP datagrams without
// taking part in its connection.
struct NetFrameInfo {
    // The host's Refuse of a joining client travels in it, with this code.
    bool Refusal = false;
    NetResult Code = NetResult::Ok;
};
// Whether a datagram is one of the transport's: an ENet protocol frame (no
// checksum, no compression, as our ends send them) whose commands all parse
// and fill it exactly, or a discovery datagram. Such a datagram names no
// network address: the ends find each other only by where datagrams come
// from. `info` (may be null) is filled for a frame.
bool NetReadFrame(const uint8_t* p, size_t n, NetFrameInfo* info);

// ---- Join proof --------------------------------------------------------------------

// The key a password stands for: HMAC-SHA-256 over the password with a
// fixed label as key. Ends keep this, never the password.
NetKey NetPasswordKey(const std::string& password);
// HMAC-SHA-256 with the key over the challenge and the two GUIDs.
std::array<uint8_t, kNetProofSize> NetJoinProof(const NetKey& key, const std::array<uint8_t, kNetChallengeSize>& challenge,
                                                const NetGuid& application, const NetGuid& instance);
// Equal in constant time.
bool NetProofEqual(const std::array<uint8_t, kNetProofSize>& a, const std::array<uint8_t, kNetProofSize>& b);
// Bytes from the system's secure generator.
void NetRandomBytes(uint8_t* out, size_t n);
// Wipes a key or a text in a way the compiler keeps.
void NetWipe(void* p, size_t n);
