// Rewriting of session control frames in the relay. Work happens in a
// scratch copy, so a frame that fails half-way leaves the datagram as it
// came.
#include "net/nat/rewrite.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/net/result.h"

namespace {

// Leads the addresses inside two control frames through relays, in steps shared by both ends. For
// 0xC1 the client cuts out its address text and leaves an alternate record, which the host fills
// with the address it saw. For 0xC2 the host appends a peer identifier to each text it can match
// to a relay, and the client looks that up and writes its own relay's address.
// RewriteSessionMessage picks the step from the type byte and isClient. Offsets in a frame count
// from kBody, so cutting or growing a block must be followed by Shift on the offset fields behind
// it.
constexpr size_t kBody = 8;
// The copy of the datagram and the growth in Splice are both limited by kRewriteMaxFrame, so this
// must not be smaller than that.
constexpr size_t kScratch = 4096;

class Frame {
public:
    Frame(uint8_t* b, size_t n) : b_(b), n_(n) {}
    size_t Size() const { return n_; }
    bool Get(size_t at, uint32_t* v) const {
        // Testing at > n_ first keeps n_ - at from wrapping round.
        if (at > n_ || n_ - at < 4) return false;
        *v = uint32_t{b_[at]} | uint32_t{b_[at + 1]} << 8 | uint32_t{b_[at + 2]} << 16 |
             uint32_t{b_[at + 3]} << 24;
        return true;
    }
    // Gives 0 for a field outside the frame, which looks the same as a stored 0, so callers test
    // the frame's size where the difference matters.
    uint32_t At(size_t at) const {
        uint32_t v = 0;
        Get(at, &v);
        return v;
    }
    void Put(size_t at, uint32_t v) {
        if (at > n_ || n_ - at < 4) return;
        for (int i = 0; i < 4; ++i) b_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Whether body bytes [off, off+size) lie inside the frame.
    bool Holds(uint32_t off, uint32_t size) const { return kBody + uint64_t{off} + size <= n_; }
    uint8_t* Body(uint32_t off) { return b_ + kBody + off; }
    // Replaces `removeN` bytes at datagram position `at` by `ins`.
    bool Splice(size_t at, size_t removeN, const void* ins, size_t insN) {
        if (at > n_ || n_ - at < removeN) return false;
        const size_t newN = n_ - removeN + insN;
        if (newN > kRewriteMaxFrame) return false;
        // The tail moves before the new bytes go in, since a longer insert would overwrite it; the
        // two ranges can overlap, hence memmove.
        memmove(b_ + at + insN, b_ + at + removeN, n_ - at - removeN);
        if (insN) memcpy(b_ + at, ins, insN);
        n_ = newN;
        return true;
    }
    // Moves every listed body offset that lies behind `pivot` by `delta`.
    void Shift(const size_t* fields, size_t count, uint32_t pivot, long delta) {
        // A field equal to the pivot names the changed block itself and stays, and an absent
        // block's 0 is never above the pivot. With 20 bytes cut at offset 100, a field of 150
        // becomes 130 and one of 100 is kept.
        for (size_t i = 0; i < count; ++i) {
            const uint32_t v = At(fields[i]);
            if (v > pivot) Put(fields[i], static_cast<uint32_t>(static_cast<long>(v) + delta));
        }
    }

private:
    uint8_t* b_;
    size_t n_;
};

bool PlayerConnectVersionOk(const Frame& f) {
    const uint32_t version = f.At(12);
    // 96 bytes reach to the end of the size field at 92, the last fixed field the 0xC1 steps use.
    return f.Size() >= 96 && f.At(8) == 4 && version >= 7 && version <= 16;
}

// Host, 0xC1 from a client: the first alternate address becomes where the
// host sees the client.
bool FillFirstAlternate(Frame& f, const PeerAddress& source) {
    if (!PlayerConnectVersionOk(f)) return false;
    const uint32_t off = f.At(88), size = f.At(92);
    if (off == 0 || size < 8 || !f.Holds(off, size)) return false;
    uint8_t* rec = f.Body(off);
    // Port and address are stored high byte first, unlike the frame's little-endian fields: port
    // 8080 (0x1F90) becomes 1F 90. Bytes 0 and 1 stay as they came.
    rec[2] = static_cast<uint8_t>(source.port >> 8);
    rec[3] = static_cast<uint8_t>(source.port);
    for (int i = 0; i < 4; ++i) rec[4 + i] = static_cast<uint8_t>(source.ip >> (24 - 8 * i));
    return true;
}

// Client, 0xC1 to the host: no address text, one alternate address (a
// placeholder when there was none) for the host to fill.
bool StripAndPrepare(Frame& f) {
    if (!PlayerConnectVersionOk(f)) return false;
    const uint32_t textOff = f.At(48), textSize = f.At(52);
    if (textSize) {
        if (!f.Holds(textOff, textSize) || !f.Splice(kBody + textOff, textSize, nullptr, 0)) return false;
        // Field 48 is missing here because it is the text's own offset, cleared just below.
        static const size_t kMoved[] = {16, 24, 32, 40, 88};
        f.Shift(kMoved, 5, textOff, -static_cast<long>(textSize));
        f.Put(48, 0);
        f.Put(52, 0);
    }
    // Read only now, because the cut above may have moved the offset in field 88.
    const uint32_t altOff = f.At(88), altSize = f.At(92);
    if (altOff == 0 || altSize == 0) {
        // FillFirstAlternate overwrites bytes 2 to 7 at the host, so only the first two keep their
        // value.
        static const uint8_t kRecord[8] = {0x07, 0x02, 0xAA, 0xAA, 0x44, 0x33, 0x22, 0x11};
        // Nothing lies behind the end, so no Shift is needed. A frame of 200 bytes gets offset 192
        // and grows to 208.
        const size_t at = f.Size();
        if (!f.Splice(at, 0, kRecord, 8)) return false;
        f.Put(88, static_cast<uint32_t>(at - kBody));
        f.Put(92, 8);
    } else if (altSize > 8) {
        // Only the first record is kept: with altSize 24, the 16 bytes from altOff + 8 are cut and
        // offsets behind altOff drop by 16.
        if (!f.Holds(altOff, altSize) || !f.Splice(kBody + altOff + 8, altSize - 8, nullptr, 0)) return false;
        static const size_t kMoved[] = {16, 24, 32, 40, 48};
        f.Shift(kMoved, 5, altOff, -static_cast<long>(altSize - 8));
        f.Put(92, 8);
    }
    return true;
}

// The offset counts from kBody and the size includes the NUL. Replacing another entry's text can
// make the offset stale, so the loops read each entry afresh.
struct EntryText {
    uint32_t off, size;
    std::string text;  // without its NUL
};

// False makes the callers skip this one entry; it does not fail the frame.
bool ReadEntryText(const Frame& f, size_t entry, EntryText* out) {
    out->off = f.At(entry + 16);
    out->size = f.At(entry + 20);
    if (out->size == 0 || out->size > 1024 || !f.Holds(out->off, out->size)) return false;
    const char* t = reinterpret_cast<const char*>(const_cast<Frame&>(f).Body(out->off));
    const size_t len = strnlen(t, out->size);
    if (len != out->size - 1) return false;  // not NUL-terminated where its size says
    out->text.assign(t, len);
    return true;
}

// Replaces an entry's address text and moves every offset behind it.
bool ReplaceEntryText(Frame& f, size_t entry, uint32_t entries, const EntryText& old,
                      const std::string& text) {
    if (!f.Splice(kBody + old.off, old.size, text.c_str(), text.size() + 1)) return false;
    // old.size counts the NUL, so the new length must too: 30 bytes replaced by 45 characters give
    // a delta of 16.
    const long delta = static_cast<long>(text.size() + 1) - static_cast<long>(old.size);
    static const size_t kMoved[] = {8, 32, 40, 48};
    f.Shift(kMoved, 4, old.off, delta);
    for (uint32_t j = 0; j < entries; ++j) {
        const size_t e = 140 + 48 * size_t{j};
        // For the entry being changed, e + 16 equals the pivot and stays, so only its size is
        // written afterwards.
        const size_t fields[] = {e, e + 8, e + 16};
        f.Shift(fields, 3, old.off, delta);
    }
    f.Put(entry + 20, static_cast<uint32_t>(text.size() + 1));
    return true;
}

bool TableHeaderOk(const Frame& f, uint32_t maxCounts, uint32_t* entries) {
    if (f.Size() < 140) return false;
    *entries = f.At(108);
    // The cap of 16 is tested before the product is formed. Three entries need 140 + 144 = 284
    // bytes; once this holds, the fixed fields of each entry can be read.
    return f.At(24) <= maxCounts && f.At(28) <= maxCounts && f.At(100) <= 255 && *entries <= 16 &&
           140 + 48 * size_t{*entries} <= f.Size();
}

// Host, 0xC2 to a client: each player seen at a relay socket gets its
// peer identifier (and a placeholder alternate address) in its text.
bool TagPlayerAddresses(Frame& f, const RelayDirectory& relays) {
    uint32_t entries = 0;
    if (!TableHeaderOk(f, 8, &entries)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = 140 + 48 * size_t{i};
        EntryText t;
        if (!ReadEntryText(f, e, &t)) continue;
        const size_t h = t.text.find("hostname=");
        unsigned a, b, c, d;
        int port;
        // A text without a usable IPv4 address and port is left alone; only a replacement that
        // does not fit gives up the whole frame.
        if (h == std::string::npos ||
            sscanf(t.text.c_str() + h, "hostname=%u.%u.%u.%u;port=%d", &a, &b, &c, &d, &port) != 5 ||
            a > 255 || b > 255 || c > 255 || d > 255 || port < 0 || port > 65535)
            continue;
        PeerGuid remote;
        if (!relays.RemoteOfRelayAddress(
                PeerAddress{a << 24 | b << 16 | c << 8 | d, static_cast<uint16_t>(port)}, &remote))
            continue;
        std::string tagged = t.text;
        // The identifier has to come last: PointAtRelays takes everything behind g= as the
        // identifier and ignores an alt= that follows it.
        if (tagged.find("alt=") == std::string::npos) tagged += kAltPlaceholder;
        tagged += ";";
        tagged += kGuidUrlKey;
        tagged += remote.ToText();
        if (!ReplaceEntryText(f, e, entries, t, tagged)) return false;
    }
    return true;
}

// Client, 0xC2 from the host: every tagged player is reached at the relay
// of its peer identifier.
bool PointAtRelays(Frame& f, const RelayDirectory& relays) {
    uint32_t entries = 0;
    if (!TableHeaderOk(f, 16, &entries)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
        const size_t e = 140 + 48 * size_t{i};
        EntryText t;
        if (!ReadEntryText(f, e, &t)) continue;
        const size_t g = t.text.find(kGuidUrlKey);
        if (g == std::string::npos) continue;
        std::string alt;
        const size_t altAt = t.text.find("alt=");
        if (altAt != std::string::npos && altAt < g) {
            // Drops the separator in front of g=, as the rebuilt text adds its own.
            size_t end = g;
            if (end > altAt && t.text[end - 1] == ';') --end;
            alt = t.text.substr(altAt, end - altAt);
        }
        if (alt.size() >= 256) continue;
        // The 2 is the length of kGuidUrlKey and has to change with it.
        const std::string guidText = t.text.substr(g + 2);
        const PeerGuid remote = PeerGuid::FromText(guidText.c_str());
        PeerAddress relay;
        if (!remote.Assigned() || !relays.RelayAddressOf(remote, &relay)) continue;
        if (alt.size() >= 4 + 16) {
            char hex[16];
            snprintf(hex, sizeof hex, "%04hx", static_cast<unsigned short>(relay.port));
            memcpy(&alt[4 + 4], hex, 4);
            snprintf(hex, sizeof hex, "%02hx%02hx%02hx%02hx", static_cast<unsigned short>(relay.ip >> 24),
                     static_cast<unsigned short>((relay.ip >> 16) & 255),
                     static_cast<unsigned short>((relay.ip >> 8) & 255),
                     static_cast<unsigned short>(relay.ip & 255));
            memcpy(&alt[4 + 8], hex, 8);
        }
        const size_t h = t.text.find("hostname=");
        if (h == std::string::npos) continue;
        // What stands before hostname= is kept; the rest is rebuilt from the relay's address, alt
        // and the identifier.
        std::string text = t.text.substr(0, h);
        text += "hostname=" + relay.IpText() + ";port=" + std::to_string(relay.port) + ";" + alt + ";" +
                kGuidUrlKey + guidText;
        if (!ReplaceEntryText(f, e, entries, t, text)) return false;
    }
    return true;
}

}  // namespace

size_t RewriteSessionMessage(uint8_t* data, size_t length, size_t capacity, const PeerAddress& sourceAddress,
                             const PeerAddress& peerAddress, bool isClient, int* result,
                             const RelayDirectory& relays) {
    *result = 0;
    if (!data || length < 8 || length > kRewriteMaxFrame || data[0] == 0x80) return length;
    const uint8_t type = data[4];
    if (type == 0xC5) {
        if (peerAddress.Assigned() && length >= 12) {
            // A refusal is only looked at, so the Frame sits directly on the datagram. The 12
            // bytes ensure that At(8) is a stored value and not its fallback 0.
            const Frame f(data, length);
            if (IsNetRefusal(static_cast<NetResult>(static_cast<int32_t>(f.At(8))))) *result = 2;
        }
        return length;
    }
    if (type != 0xC1 && type != 0xC2) return length;
    uint8_t scratch[kScratch];
    memcpy(scratch, data, length);
    Frame f(scratch, length);
    bool ok;
    if (type == 0xC1)
        ok = isClient ? StripAndPrepare(f) : FillFirstAlternate(f, sourceAddress);
    else
        ok = isClient ? PointAtRelays(f, relays) : TagPlayerAddresses(f, relays);
    // The final size is known only after the edit, so the capacity is tested here, before anything
    // is written to data.
    if (!ok || f.Size() > capacity) return length;
    memcpy(data, scratch, f.Size());
    return f.Size();
}
