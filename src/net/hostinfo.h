#pragma once
// The host record: who a host is, what it runs and how full it is, carried
// in the reserved data of the session description so that every answer to
// a client's probe brings it. Also the address helpers used around it.
//
// Wire form: a key byte, then (scrambled with the project's rolling XOR
// from the key byte on) the instance GUID, the identity code, NAT peer id,
// host name and description as texts with their zeros, the version in 16
// bits, the mod name, the password and dedicated flags and the low byte of
// the game state, game type and game name, and the low bytes of the
// maximum and current players: 31 bytes with every text empty, 443 at
// most. A received record is refused when it is longer than 443 bytes, a
// text runs past its room or the record's end, or bytes are left over.
// Any thread (pure functions on the caller's data).

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/net/session.h"

constexpr size_t kHostInfoMinSize = 31;
constexpr size_t kHostInfoMaxSize = 443;

struct HostInfo {
    NetGuid Instance;
    char IdentityCode[30] = {};
    char NatPeerId[21] = {};
    char HostName[31] = {};
    char Description[202] = {};
    uint32_t Version = 0x102A;
    char ModName[51] = {};
    uint32_t PasswordFlag = 0;
    uint32_t Dedicated = 0;
    uint32_t GameState = 0;
    char GameType[31] = {};
    char GameName[53] = {};
    uint32_t MaxPlayers = 0;
    uint32_t CurrentPlayers = 0;

    // The wire form into `out` (room for kHostInfoMaxSize bytes) with a key
    // drawn from the project's generator; returns the length.
    size_t Write(uint8_t* out) const;
    size_t WriteWithKey(uint8_t* out, uint8_t key) const;
    // Fills the record from a received wire form (a zeroed record first);
    // false, the record zeroed, when the bytes are refused.
    bool Read(const uint8_t* bytes, size_t length);
};

// What a host publishes: the options (identity code aside), the settings
// block's game state, type and name, and the description's instance,
// password flag and player counts, less the host's own seat when
// dedicated. `block` is the settings block (kMPGameSettingsSize bytes).
HostInfo MakeHostRecord(const NetAppDesc& desc, const uint8_t* block, bool dedicated, const char* identityCode,
                        const char* natPeerId);

// Reads "hostname" into `text` (21 bytes with the zero; a longer name is
// cut), "port" into `port` and, when `relay` is given, "alt" (21 bytes).
// A missing component gives an empty text or port 0.
void AddressToText(const NetAddress& address, char* text, uint32_t* port, char* relay);
// An address with "hostname" when a non-empty name is given and "port"
// when the port is not 0; none when a component cannot be set.
std::optional<NetAddress> MakeAddress(const char* hostName, uint32_t port);
// An address with neither: the local network, any port.
NetAddress MakeLocalAddress();
