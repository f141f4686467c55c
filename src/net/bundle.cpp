/*
 * Packs many small host messages into one scrambled bundle and walks it again on receipt, mirrors
 * a memory block by sending only the bytes that changed, and packs the record a client joins with.
 * A bundle goes through Append, Seal and Reset in that order; OpenBundle undoes the scrambling and
 * checks each message before handing it on. The delta functions share one run finder and rely on a
 * shadow copy that holds what was last sent.
 */
#include "net/bundle.h"

#include <strings.h>

#include <cstring>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "net/identity.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "platform/random.h"

// ---------------------------------------------------------------- bundles

MsgBundle::MsgBundle() : data_(kCapacityStep, 0) { Reset(); }

// Keeps the buffer and its old bytes; only the header and length are set back. Anything past
// length_ is therefore stale, which is why Seal writes its zero explicitly.
void MsgBundle::Reset() {
    wire::Put16(data_.data(), 0, msgid::Bundle);
    data_[2] = 0;
    length_ = kHeaderSize;
    sealed_ = false;
}

// Grows in whole steps, so needing 65537 bytes gives 131072. Growing can move the buffer, which
// invalidates pointers from Data().
void MsgBundle::Reserve(size_t need) {
    size_t capacity = data_.size();
    while (capacity < need) capacity += kCapacityStep;
    if (capacity != data_.size()) data_.resize(capacity, 0);
}

bool MsgBundle::Append(const uint8_t* message, size_t n) {
    // The length prefix is a single byte and 0 marks the end of the bundle, so only 1 to 255 can
    // be stored.
    if (sealed_ || !message || n == 0 || n > 255) return false;
    Reserve(length_ + n + 1);
    data_[length_] = static_cast<uint8_t>(n);
    std::memcpy(data_.data() + length_ + 1, message, n);
    length_ += n + 1;
    return true;
}

bool MsgBundle::Seal() {
    // A sealed bundle must not be scrambled a second time.
    if (sealed_ || IsEmpty()) return false;
    Reserve(length_ + 1);
    data_[length_++] = 0;
    // The shift brings 0..32767 down to 0..255. The key has to be in place before the scrambling,
    // which starts from it and also covers the terminator.
    data_[2] = static_cast<uint8_t>(Rand15() >> 7);
    XorUnscramble(data_.data() + 2, length_ - 2);
    sealed_ = true;
    return true;
}

BundleResult OpenBundle(uint8_t* data, size_t size, const std::function<void(const uint8_t*, size_t)>& deliver) {
    BundleResult result;
    if (!data || size < MsgBundle::kHeaderSize + 1 || wire::Get16(data, 0) != msgid::Bundle) {
        result.status = BundleStatus::NotABundle;
        return result;
    }
    // Changes the caller's buffer, so the same data cannot be opened twice. Delivered pointers
    // point into that buffer.
    XorUnscramble(data + 2, size - 2);
    size_t at = MsgBundle::kHeaderSize;
    for (;;) {
        if (at >= size) {
            result.status = BundleStatus::NoTerminator;
            return result;
        }
        size_t n = data[at];
        if (n == 0) return result;
        // `at` is below `size` here, so the subtraction cannot wrap. With size 20 and at 10, nine
        // bytes remain and n = 10 is refused.
        if (n > size - at - 1) {
            result.status = BundleStatus::RunsPast;
            return result;
        }
        const uint8_t* m = data + at + 1;
        // A bundle inside a bundle is not a message of its own.
        if (CheckMessage(m, n, MsgSide::Host) != MsgCheck::Ok || wire::Get16(m, 0) == msgid::Bundle) {
            result.status = BundleStatus::BadSubMessage;
            return result;
        }
        deliver(m, n);
        ++result.delivered;
        at += n + 1;
    }
}

// ---------------------------------------------------------------- deltas

namespace {

// The runs where block and shadow differ, each handed to emit(offset, n).
template <class Emit>
void StateRuns(const uint8_t* block, const uint8_t* shadow, size_t size, Emit&& emit) {
    // Eight-byte steps find the stretch holding the next difference, then single bytes find its
    // exact start. A change of 300 bytes from offset 0 comes out as (0, 245) and (245, 55).
    size_t i = 0;
    while (i < size) {
        // Equal stretches are skipped eight bytes at a time.
        while (i + 8 <= size) {
            uint64_t a, b;
            std::memcpy(&a, block + i, 8);
            std::memcpy(&b, shadow + i, 8);
            if (a != b) break;
            i += 8;
        }
        while (i < size && block[i] == shadow[i]) ++i;
        if (i >= size) return;
        size_t start = i;
        while (i < size && block[i] != shadow[i] && i - start < kMaxRunLength) ++i;
        emit(start, i - start);
    }
}

}  // namespace

void ForEachStateRun(const uint8_t* block, const uint8_t* shadow, size_t size,
                     const std::function<void(size_t, size_t)>& emit) {
    StateRuns(block, shadow, size, emit);
}

size_t SendStateDelta(const uint8_t* block, uint8_t* shadow, size_t size,
                      const std::function<void(const GameMessage&)>& send) {
    size_t runs = 0;
    StateRuns(block, shadow, size, [&](size_t offset, size_t n) {
        send(msgbuild::StateRun(static_cast<uint16_t>(offset), block + offset, n));
        ++runs;
    });
    // The shadow is updated only after the walk, which is still comparing against it while runs
    // are sent.
    std::memcpy(shadow, block, size);
    return runs;
}

// The bundle must not be sealed: Append's result is not looked at, and the shadow takes the new
// bytes either way. A full run makes 5 + 245 = 250 bytes, within Append's limit of 255.
size_t SendStateDelta(const uint8_t* block, uint8_t* shadow, size_t size, MsgBundle& bundle) {
    size_t runs = 0;
    uint8_t m[5 + kMaxRunLength];
    StateRuns(block, shadow, size, [&](size_t offset, size_t n) {
        bundle.Append(m, WriteStateRun(m, static_cast<uint16_t>(offset), block + offset, n));
        ++runs;
    });
    std::memcpy(shadow, block, size);
    return runs;
}

bool ApplyStateRun(uint8_t* block, const uint8_t* m, size_t size) {
    if (CheckMessage(m, size, MsgSide::Host) != MsgCheck::Ok || wire::Get16(m, 0) != msgid::StateRun) return false;
    // Offset at byte 2, run length at byte 4, data from byte 5. The copy has no bounds test of its
    // own and depends on CheckMessage having passed.
    std::memcpy(block + wire::Get16(m, 2), m + 5, m[4]);
    return true;
}

// ---------------------------------------------------------------- connect record

namespace {
constexpr size_t kIdentityAt = 1, kVersionAt = 31, kModNameAt = 33;
// Proves at compile time that the fields leave no gap: 1 + 30 = 31, two bytes of version reach 33,
// and 33 + 51 = 84.
static_assert(kIdentityAt + kIdentityCodeRoom == kVersionAt && kModNameAt + kModNameRoom == kConnectRecordSize);
}  // namespace

std::vector<uint8_t> ConnectRecord::Pack(uint8_t key) const {
    std::vector<uint8_t> r(kConnectRecordSize, 0);
    r[0] = key;
    wire::PutText(r.data(), kIdentityAt, kIdentityCodeRoom, IdentityCode);
    wire::Put16(r.data(), kVersionAt, Version);
    wire::PutText(r.data(), kModNameAt, kModNameRoom, ModName);
    XorUnscramble(r.data(), r.size());
    return r;
}

bool ConnectRecord::Unpack(const uint8_t* data, size_t size) {
    if (!data || size != kConnectRecordSize) return false;
    // Unscrambling works on a copy, so the input stays as it was. Both texts are checked for their
    // end before any field is written, which keeps a refused record unchanged.
    uint8_t r[kConnectRecordSize];
    std::memcpy(r, data, size);
    XorUnscramble(r, size);
    if (!wire::TextEnds(r, kIdentityAt, kIdentityCodeRoom) || !wire::TextEnds(r, kModNameAt, kModNameRoom))
        return false;
    wire::GetText(r, kIdentityAt, kIdentityCodeRoom, IdentityCode);
    Version = wire::Get16(r, kVersionAt);
    wire::GetText(r, kModNameAt, kModNameRoom, ModName);
    return true;
}

bool ConnectRecord::Matches(const char* hostModName) const {
    // A null host name counts as an empty one.
    return Version == kProtocolVersion && strcasecmp(ModName, hostModName ? hostModName : "") == 0;
}

// Version is not set here because its default is already this program's protocol version.
ConnectRecord ConnectRecord::ForThisPlayer() {
    ConnectRecord r;
    wire::CopyText(r.IdentityCode, sizeof r.IdentityCode, GetIdentityCode().c_str());
    wire::CopyText(r.ModName, sizeof r.ModName, Options::Block.Misc.GameName);
    return r;
}
