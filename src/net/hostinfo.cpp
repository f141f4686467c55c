/*
 * Packs a HostInfo into its scrambled wire form, unpacks it again and fills one from the host's
 * own data. WriteWithKey and Read list the fields in the same order and have to be changed
 * together, along with the size limits in the header. The rest converts between NetAddress and
 * plain name and port values.
 */
#include "net/hostinfo.h"

#include <cstring>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "platform/random.h"

namespace {

// The room counts the closing zero, so at most room - 1 characters are copied. "abc" written at 17
// fills bytes 17 to 20 and returns 21, where the next field starts.
size_t PutZeroEndedText(uint8_t* out, size_t at, const char* text, size_t room) {
    const size_t n = strnlen(text, room - 1);
    std::memcpy(out + at, text, n);
    out[at + n] = 0;
    return at + n + 1;
}

// Takes a text with its zero from `p` at `at` into a room; false when it
// runs past the room or the end.
bool TakeText(const uint8_t* p, size_t length, size_t& at, char* room, size_t size) {
    // Keeps the subtraction below from wrapping around.
    if (at >= length) return false;
    const size_t left = length - at;
    // The search covers the smaller of what is left and the room, so a zero found there proves
    // that the text fits both. On refusal `at` stays where it was.
    const void* zero = std::memchr(p + at, 0, left < size ? left : size);
    if (!zero) return false;
    const size_t n = static_cast<const uint8_t*>(zero) - (p + at);
    std::memcpy(room, p + at, n + 1);
    at += n + 1;
    return true;
}

}  // namespace

size_t HostInfo::Write(uint8_t* out) const { return WriteWithKey(out, static_cast<uint8_t>(Rand15() >> 7)); }

size_t HostInfo::WriteWithKey(uint8_t* out, uint8_t key) const {
    size_t at = 0;
    out[at++] = key;
    std::memcpy(out + at, Instance.Bytes, 16);
    at += 16;
    at = PutZeroEndedText(out, at, IdentityCode, sizeof IdentityCode);
    at = PutZeroEndedText(out, at, NatPeerId, sizeof NatPeerId);
    at = PutZeroEndedText(out, at, HostName, sizeof HostName);
    at = PutZeroEndedText(out, at, Description, sizeof Description);
    wire::Put16(out, at, static_cast<uint16_t>(Version));
    at += 2;
    at = PutZeroEndedText(out, at, ModName, sizeof ModName);
    out[at++] = static_cast<uint8_t>(PasswordFlag);
    out[at++] = static_cast<uint8_t>(Dedicated);
    out[at++] = static_cast<uint8_t>(GameState);
    at = PutZeroEndedText(out, at, GameType, sizeof GameType);
    at = PutZeroEndedText(out, at, GameName, sizeof GameName);
    // Only the low byte travels: 300 players would arrive as 44.
    out[at++] = static_cast<uint8_t>(MaxPlayers);
    out[at++] = static_cast<uint8_t>(CurrentPlayers);
    XorUnscramble(out, at);  // its own inverse: scrambles bytes 1.. with the key byte
    return at;
}

bool HostInfo::Read(const uint8_t* bytes, size_t length) {
    *this = HostInfo{};
    // A fresh HostInfo carries a default version, which a refused record must not show.
    Version = 0;
    // Has to come before the copy into p, which holds kHostInfoMaxSize bytes. The minimum also
    // covers the key byte and the GUID, which are read without a further check.
    if (!bytes || length < kHostInfoMinSize || length > kHostInfoMaxSize) return false;
    uint8_t p[kHostInfoMaxSize];
    std::memcpy(p, bytes, length);
    XorUnscramble(p, length);
    // Parsed into a separate record, so a refusal halfway leaves no partly filled fields in this
    // one.
    HostInfo r;
    size_t at = 1;
    std::memcpy(r.Instance.Bytes, p + at, 16);
    at += 16;
    // The && chain stops at the first refused text. A successful TakeText leaves `at` no greater
    // than length, so length - at cannot wrap.
    bool ok = TakeText(p, length, at, r.IdentityCode, sizeof r.IdentityCode) &&
              TakeText(p, length, at, r.NatPeerId, sizeof r.NatPeerId) &&
              TakeText(p, length, at, r.HostName, sizeof r.HostName) &&
              TakeText(p, length, at, r.Description, sizeof r.Description) && length - at >= 2;
    if (ok) {
        r.Version = wire::Get16(p, at);
        at += 2;
        ok = TakeText(p, length, at, r.ModName, sizeof r.ModName) && length - at >= 3;
    }
    if (ok) {
        r.PasswordFlag = p[at++];
        r.Dedicated = p[at++];
        r.GameState = p[at++];
        // Exactly two bytes must remain for the player counts; one more or fewer refuses the
        // record.
        ok = TakeText(p, length, at, r.GameType, sizeof r.GameType) &&
             TakeText(p, length, at, r.GameName, sizeof r.GameName) && length - at == 2;
    }
    if (!ok) return false;
    r.MaxPlayers = p[at];
    r.CurrentPlayers = p[at + 1];
    *this = r;
    return true;
}

// Version is not set here and keeps the default of HostInfo. With a null block the game state
// stays 0 and the game type and name stay empty.
HostInfo MakeHostRecord(const NetAppDesc& desc, const uint8_t* block, bool dedicated, const char* identityCode,
                        const char* natPeerId) {
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    HostInfo h;
    h.Instance = desc.Instance;
    wire::CopyText(h.IdentityCode, sizeof h.IdentityCode, identityCode);
    wire::CopyText(h.NatPeerId, sizeof h.NatPeerId, natPeerId);
    wire::CopyText(h.HostName, sizeof h.HostName, mp.HostName);
    wire::CopyText(h.Description, sizeof h.Description, mp.HostDescr);
    wire::CopyText(h.ModName, sizeof h.ModName, Options::Block.Misc.GameName);
    h.PasswordFlag = (desc.Flags & kNetSessionRequirePassword) ? 1 : 0;
    h.Dedicated = dedicated ? 1 : 0;
    if (block) {
        h.GameState = wire::Get32(block, mpgame::GameState);
        // Serves the type and then the name, so the type's room must not exceed the name's.
        char text[mpgame::GameNameRoom];
        wire::GetText(block, mpgame::GameType, mpgame::GameTypeRoom, text);
        wire::CopyText(h.GameType, sizeof h.GameType, text);
        wire::GetText(block, mpgame::GameName, mpgame::GameNameRoom, text);
        wire::CopyText(h.GameName, sizeof h.GameName, text);
    }
    const uint32_t own = dedicated ? 1 : 0;
    // A dedicated host with 9 seats and 1 player publishes 8 and 0. A count of 0 stays 0 instead
    // of wrapping to a huge unsigned value.
    h.MaxPlayers = desc.MaxPlayers >= own ? desc.MaxPlayers - own : 0;
    h.CurrentPlayers = desc.CurrentPlayers >= own ? desc.CurrentPlayers - own : 0;
    return h;
}

void AddressToText(const NetAddress& address, char* text, uint32_t* port, char* relay) {
    constexpr size_t kRoom = 21;
    if (text) address.GetText(kNetKeyHostname, text, kRoom);
    if (port) address.GetNumber(kNetKeyPort, port);
    if (relay) address.GetText(kNetKeyAlt, relay, kRoom);
}

// A null or empty name and a port of 0 are left out, not treated as errors. If either setter fails
// the whole address is dropped, so no half-filled one is returned.
std::optional<NetAddress> MakeAddress(const char* hostName, uint32_t port) {
    NetAddress a;
    if (hostName && *hostName && a.SetText(kNetKeyHostname, hostName) != NetResult::Ok) return std::nullopt;
    if (port != 0 && a.SetNumber(kNetKeyPort, port) != NetResult::Ok) return std::nullopt;
    return a;
}

NetAddress MakeLocalAddress() { return NetAddress(); }
