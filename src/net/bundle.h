#pragma once
// What travels between the session ends besides single messages: the
// scrambled message bundle the host packs its many small broadcasts into,
// its receiving walker, the state-delta runs that mirror the settings block
// to the clients, and the 84-byte connect record a client presents.
//
// Scrambling is the project's rolling XOR (XorUnscramble, one step for
// bundles, host records and connect records). It is obfuscation only:
// nothing secret relies on it.
//
// Everything from the network is checked before use: a bundle is read only
// within its length, a 1021 run is applied only inside the block, connect
// data of any size but 84 bytes is refused.
// Main thread (bundles and blocks belong to the session's main thread).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "net/messages.h"

// ---- Bundles -----------------------------------------------------------------

class MsgBundle {
public:
    static constexpr size_t kHeaderSize = 3;       // id 1 (two bytes) and the key byte
    static constexpr size_t kCapacityStep = 65536;

    MsgBundle();
    // Appends [n][message]; false (nothing appended) for an empty message,
    // one of 256 bytes or more, or a sealed bundle.
    bool Append(const uint8_t* message, size_t n);
    bool Append(const GameMessage& m) { return Append(m.data(), m.size()); }
    // Appends the terminating zero, draws the key byte (from the project's
    // 15-bit generator, scaled to 0..255) and scrambles from offset 3. A
    // bundle holding nothing is never sealed: false, and it stays as it is.
    bool Seal();
    // Back to the empty bundle after sending.
    void Reset();

    bool IsEmpty() const { return length_ <= kHeaderSize; }
    bool IsSealed() const { return sealed_; }
    const uint8_t* Data() const { return data_.data(); }
    size_t Length() const { return length_; }
    size_t Capacity() const { return data_.size(); }

private:
    void Reserve(size_t need);

    std::vector<uint8_t> data_;
    size_t length_ = kHeaderSize;
    bool sealed_ = false;
};

enum class BundleStatus : uint8_t {
    Ok,
    NotABundle,     // too short or not id 1, or not from the host
    RunsPast,       // a sub-message runs past the bundle's length
    NoTerminator,   // the bundle ends without its zero length byte
    BadSubMessage,  // a sub-message the message checks refuse
};
struct BundleResult {
    BundleStatus status = BundleStatus::Ok;
    size_t delivered = 0;  // sub-messages handed on before the walk ended
};
// Unscrambles a received bundle in place and hands each sub-message that
// CheckMessage accepts (as sent by the host) to `deliver`, in order. The
// first bad sub-message ends the walk: the rest of the bundle is dropped.
BundleResult OpenBundle(uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& deliver);

// ---- State deltas --------------------------------------------------------------

// Calls emit(offset, length) for each run of bytes where `block` differs
// from `shadow`: a run ends at an equal byte, after 245 bytes or at the end.
void ForEachStateRun(const uint8_t* block, const uint8_t* shadow, size_t size,
                     const std::function<void(size_t, size_t)>& emit);
// The host's delta step: one 1021 message per run handed to `send`, then
// the block copied into the shadow. Returns the number of runs.
size_t SendStateDelta(const uint8_t* block, uint8_t* shadow, size_t size,
                      const std::function<void(const GameMessage&)>& send);
// The same straight into a bundle (the host's reliable bundle), without a
// message object per run.
size_t SendStateDelta(const uint8_t* block, uint8_t* shadow, size_t size, MsgBundle& bundle);
// A client applies a received 1021 to its block (kMPGameSettingsSize
// bytes); false (the block unchanged) unless 1 <= n <= 245, the message is
// 5 + n bytes and offset + n <= 10604.
bool ApplyStateRun(uint8_t* block, const uint8_t* message, size_t size);

// ---- Connect record ------------------------------------------------------------

constexpr size_t kConnectRecordSize = 84;
constexpr uint16_t kProtocolVersion = 0x102A;
constexpr size_t kIdentityCodeRoom = 30;
constexpr size_t kModNameRoom = 51;

struct ConnectRecord {
    char IdentityCode[kIdentityCodeRoom] = {};
    uint16_t Version = kProtocolVersion;
    char ModName[kModNameRoom] = {};  // the client's "GameName" option

    // The 84 bytes, scrambled with the given start key.
    std::vector<uint8_t> Pack(uint8_t key) const;
    // False for data of any size but 84 bytes, or texts that do not end in
    // their rooms; the record is then unchanged.
    bool Unpack(const uint8_t* data, size_t size);
    // The host's admission test: the version and the mod name (compared
    // without regard to case) match.
    bool Matches(const char* hostModName) const;
    // What this program presents when it joins: the user's identity code
    // (made on first use) and the "GameName" option.
    static ConnectRecord ForThisPlayer();
};
