/*
 * Translates between the transport's messages and bytes. The NetWrite functions fill a Writer and
 * hand over its vector; the NetRead functions for packets and datagrams walk a Reader and accept a
 * message only when its fields fit and, save for Data, nothing is left over. Numbers there are
 * little-endian, while NetReadFrame walks ENet's own big-endian frames and uses NetReadPacket to
 * spot a refusal inside. The last part derives a key from the session password and, from that key,
 * the proof a join carries. Nothing here keeps state between calls.
 */
#include "platform/net/packet.h"

#include <enet/enet.h>
#include <openssl/crypto.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace {

const uint8_t kMagic[4] = {'Q', 'r', 'n', 'D'};
constexpr uint8_t kProbeKind = 0x10, kAnswerKind = 0x11;

// Appends fields in little-endian order whatever the machine's own: U16(0x1234) stores 34 12. Take
// moves the bytes out, so it is the writer's last call.
class Writer {
public:
    void U8(uint8_t v) { b_.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Bytes(const uint8_t* p, size_t n) {
        // A null pointer is allowed with a length of zero, as for a join without user data.
        if (n) b_.insert(b_.end(), p, p + n);
    }
    void Guid(const NetGuid& g) { Bytes(g.Bytes, 16); }
    // A text with a one-byte length, cut to `max`.
    void Text8(const std::string& s, size_t max) {
        // `max` must not exceed 255, or the length would not fit its byte; the cut counts bytes,
        // not characters.
        const size_t n = s.size() < max ? s.size() : max;
        U8(static_cast<uint8_t>(n));
        Bytes(reinterpret_cast<const uint8_t*>(s.data()), n);
    }
    // The start of a discovery datagram: the magic and the kind.
    void Datagram(uint8_t kind) {
        Bytes(kMagic, 4);
        U8(kind);
    }
    std::vector<uint8_t> Take() { return std::move(b_); }

private:
    std::vector<uint8_t> b_;
};

// Reads within the bytes only; any read past the end makes ok() false.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool Need(size_t k) {
        // at_ never passes n_, so the subtraction cannot wrap. A failure sticks: with 2 bytes left
        // U32 gives 0 and leaves at_ alone, and a later U8 fails too though a byte is there.
        // Callers can therefore read several fields and check ok() or AtEnd() once.
        if (!ok_ || n_ - at_ < k) ok_ = false;
        return ok_;
    }
    uint8_t U8() { return Need(1) ? p_[at_++] : 0; }
    uint16_t U16() {
        if (!Need(2)) return 0;
        uint16_t v = static_cast<uint16_t>(p_[at_] | p_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4)) return 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{p_[at_ + i]} << (8 * i);
        at_ += 4;
        return v;
    }
    const uint8_t* Bytes(size_t k) {
        if (!Need(k)) return nullptr;
        const uint8_t* r = p_ + at_;
        at_ += k;
        return r;
    }
    void Guid(NetGuid& g) {
        if (const uint8_t* b = Bytes(16)) std::memcpy(g.Bytes, b, 16);
    }
    // A text with a one-byte length of at most `max` and no zero inside.
    bool Text8(std::string& s, size_t max) {
        const size_t n = U8();
        if (!ok_ || n > max) return ok_ = false;
        const uint8_t* b = Bytes(n);
        if (!b || std::memchr(b, 0, n)) return ok_ = false;
        s.assign(reinterpret_cast<const char*>(b), n);
        return true;
    }
    bool ok() const { return ok_; }
    bool AtEnd() const { return ok_ && at_ == n_; }
    size_t Left() const { return n_ - at_; }

private:
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool ok_ = true;
};

}  // namespace

// On true, UserData and Data point into `p` and hold only as long as that buffer does. On false,
// `out` may be partly filled and must not be used.
bool NetReadPacket(const uint8_t* p, size_t n, NetPacket& out) {
    if (!p || n < 1) return false;
    Reader r(p + 1, n - 1);
    out.Kind = static_cast<NetKind>(p[0]);
    switch (out.Kind) {
    case NetKind::Challenge: {
        if (r.U16() != kNetProtocolVersion) return false;
        const uint8_t* c = r.Bytes(kNetChallengeSize);
        r.Guid(out.Instance);
        const uint8_t flag = r.U8();
        if (!c || flag > 1 || !r.AtEnd()) return false;
        std::memcpy(out.Challenge.data(), c, kNetChallengeSize);
        out.PasswordRequired = flag == 1;
        return true;
    }
    case NetKind::Join: {
        if (r.U16() != kNetProtocolVersion) return false;
        r.Guid(out.Application);
        r.Guid(out.Instance);
        const uint8_t* proof = r.Bytes(kNetProofSize);
        if (!proof || !r.Text8(out.Info.Name, kNetMaxClientName)) return false;
        out.Info.Face = r.U32();
        out.Info.Language = r.U32();
        const size_t size = r.U16();
        // The declared size must be all that remains, so both a cut packet and one with extra
        // bytes are refused: size 10 with 9 or 11 left fails.
        if (!r.ok() || size > kNetMaxConnectData || r.Left() != size) return false;
        std::memcpy(out.Proof.data(), proof, kNetProofSize);
        out.UserData = size ? r.Bytes(size) : nullptr;
        out.UserDataSize = size;
        return r.AtEnd();
    }
    case NetKind::Accept:
        out.OwnId = r.U32();
        out.HostId = r.U32();
        return r.AtEnd() && out.OwnId != 0 && out.HostId != 0 && out.OwnId != out.HostId;
    case NetKind::Refuse: {
        const int32_t code = static_cast<int32_t>(r.U32());
        // Only failures, which are negative, make a refusal: FF FF FF FF reads as -1 and passes,
        // four zero bytes do not.
        if (!r.AtEnd() || code >= 0) return false;
        out.Code = static_cast<NetResult>(code);
        return true;
    }
    case NetKind::Data:
        if (n < 2 || n - 1 > kNetMaxMessage) return false;
        out.Data = p + 1;
        out.Size = n - 1;
        return true;
    case NetKind::ClientInfo:
        if (!r.Text8(out.Info.Name, kNetMaxClientName)) return false;
        out.Info.Face = r.U32();
        out.Info.Language = r.U32();
        return r.AtEnd();
    }
    return false;
}

std::vector<uint8_t> NetWriteChallenge(const std::array<uint8_t, kNetChallengeSize>& challenge, const NetGuid& instance,
                                       bool passwordRequired) {
    Writer w;
    w.U8(static_cast<uint8_t>(NetKind::Challenge));
    w.U16(kNetProtocolVersion);
    w.Bytes(challenge.data(), challenge.size());
    w.Guid(instance);
    w.U8(passwordRequired ? 1 : 0);
    return w.Take();
}

namespace {
void PutInfo(Writer& w, const NetClientInfo& info) {
    // Cuts at the first zero, since Reader::Text8 refuses a text with one inside and the whole
    // packet would be dropped: Ann, a zero and x go out as Ann. Without a zero, find gives npos
    // and the name stays whole.
    std::string name = info.Name.substr(0, info.Name.find('\0'));
    w.Text8(name, kNetMaxClientName);
    w.U32(info.Face);
    w.U32(info.Language);
}
}  // namespace

std::vector<uint8_t> NetWriteJoin(const NetGuid& application, const NetGuid& instance,
                                  const std::array<uint8_t, kNetProofSize>& proof, const NetClientInfo& info,
                                  const uint8_t* userData, size_t userDataSize) {
    Writer w;
    w.U8(static_cast<uint8_t>(NetKind::Join));
    w.U16(kNetProtocolVersion);
    w.Guid(application);
    w.Guid(instance);
    w.Bytes(proof.data(), proof.size());
    PutInfo(w, info);
    // User data over the limit is left out whole, not cut, so the receiver does not get half of
    // it.
    if (userDataSize > kNetMaxConnectData) userDataSize = 0;
    w.U16(static_cast<uint16_t>(userDataSize));
    w.Bytes(userData, userDataSize);
    return w.Take();
}

std::vector<uint8_t> NetWriteAccept(uint32_t ownId, uint32_t hostId) {
    Writer w;
    w.U8(static_cast<uint8_t>(NetKind::Accept));
    w.U32(ownId);
    w.U32(hostId);
    return w.Take();
}

std::vector<uint8_t> NetWriteRefuse(NetResult code) {
    Writer w;
    w.U8(static_cast<uint8_t>(NetKind::Refuse));
    w.U32(static_cast<uint32_t>(code));
    return w.Take();
}

std::vector<uint8_t> NetWriteClientInfo(const NetClientInfo& info) {
    Writer w;
    w.U8(static_cast<uint8_t>(NetKind::ClientInfo));
    PutInfo(w, info);
    return w.Take();
}

// ---- Discovery datagrams -------------------------------------------------------

bool NetLooksLikeDatagram(const uint8_t* p, size_t n) {
    return p && n >= 5 && std::memcmp(p, kMagic, 4) == 0 && (p[4] == kProbeKind || p[4] == kAnswerKind);
}

namespace {
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
}  // namespace

// Apart from discovery datagrams, `p` passes only if each ENet command in it is known and lies
// inside the frame, the last one ending exactly at `n`. With `info`, which may be null, a refusal
// carried in a command is reported too.
bool NetReadFrame(const uint8_t* p, size_t n, NetFrameInfo* info) {
    if (info) *info = NetFrameInfo{};
    if (!p) return false;
    // Has to come first: read as an ENet header, the magic's first two bytes 0x51 0x72 have the
    // compressed bit 0x4000 set and would be refused below. The fields of the datagram are not
    // checked here.
    if (NetLooksLikeDatagram(p, n)) return true;
    if (n < 2) return false;
    const uint16_t peer = Be16(p);
    if (peer & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return false;
    // The sent time is on the wire only when its flag is set, so the commands begin at byte 4 or
    // at byte 2.
    size_t at = (peer & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : 2;
    if (at >= n) return false;  // a frame holds at least one command
    while (at < n) {
        if (n - at < sizeof(ENetProtocolCommandHeader)) return false;
        // The top bits carry flags: 0x86 is a reliable send (6) that asks for an acknowledgement
        // (0x80).
        const uint8_t command = p[at] & ENET_PROTOCOL_COMMAND_MASK;
        size_t fixed = 0, dataLengthAt = 0;  // the command's size; where its data length is
        switch (command) {
            case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE: fixed = sizeof(ENetProtocolAcknowledge); break;
            case ENET_PROTOCOL_COMMAND_CONNECT: fixed = sizeof(ENetProtocolConnect); break;
            case ENET_PROTOCOL_COMMAND_VERIFY_CONNECT: fixed = sizeof(ENetProtocolVerifyConnect); break;
            case ENET_PROTOCOL_COMMAND_DISCONNECT: fixed = sizeof(ENetProtocolDisconnect); break;
            case ENET_PROTOCOL_COMMAND_PING: fixed = sizeof(ENetProtocolPing); break;
            case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT: fixed = sizeof(ENetProtocolBandwidthLimit); break;
            case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE: fixed = sizeof(ENetProtocolThrottleConfigure); break;
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                fixed = sizeof(ENetProtocolSendReliable);
                dataLengthAt = offsetof(ENetProtocolSendReliable, dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                fixed = sizeof(ENetProtocolSendUnreliable);
                dataLengthAt = offsetof(ENetProtocolSendUnreliable, dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
                fixed = sizeof(ENetProtocolSendUnsequenced);
                dataLengthAt = offsetof(ENetProtocolSendUnsequenced, dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                fixed = sizeof(ENetProtocolSendFragment);
                dataLengthAt = offsetof(ENetProtocolSendFragment, dataLength);
                break;
            default: return false;
        }
        if (n - at < fixed) return false;
        size_t data = 0;
        if (dataLengthAt) data = Be16(p + at + dataLengthAt);
        // Take a 15-byte frame with a sent time and one reliable send of 5 bytes: at is 4, the
        // command takes 6, 5 bytes remain and data is 5, so at becomes 15 and the loop ends. A
        // data length of 6 would fail here.
        if (n - at - fixed < data) return false;
        // A whole packet of ours in one command: the host's refusal shows.
        if (info && data && command != ENET_PROTOCOL_COMMAND_SEND_FRAGMENT &&
            command != ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT &&
            p[at + fixed] == static_cast<uint8_t>(NetKind::Refuse)) {
            NetPacket packet;
            if (NetReadPacket(p + at + fixed, data, packet) && packet.Kind == NetKind::Refuse) {
                info->Refusal = true;
                info->Code = packet.Code;
            }
        }
        at += fixed + data;
    }
    return true;
}

bool NetReadProbe(const uint8_t* p, size_t n, NetProbe& out) {
    if (n != kNetProbeSize || !NetLooksLikeDatagram(p, n) || p[4] != kProbeKind) return false;
    Reader r(p + 5, n - 5);
    r.Guid(out.Application);
    r.Guid(out.Instance);
    out.Nonce = r.U32();
    out.Time = r.U32();
    return r.AtEnd();
}

std::vector<uint8_t> NetWriteProbe(const NetProbe& probe) {
    Writer w;
    w.Datagram(kProbeKind);
    w.Guid(probe.Application);
    w.Guid(probe.Instance);
    w.U32(probe.Nonce);
    w.U32(probe.Time);
    return w.Take();
}

bool NetReadAnswer(const uint8_t* p, size_t n, NetAnswer& out) {
    if (n > kNetMaxAnswerSize || !NetLooksLikeDatagram(p, n) || p[4] != kAnswerKind) return false;
    Reader r(p + 5, n - 5);
    out.Nonce = r.U32();
    out.Time = r.U32();
    out.GamePort = r.U16();
    NetAppDesc& d = out.Desc;
    d.Flags = r.U32();
    r.Guid(d.Application);
    r.Guid(d.Instance);
    d.MaxPlayers = r.U32();
    d.CurrentPlayers = r.U32();
    if (!r.Text8(d.SessionName, kNetMaxSessionName)) return false;
    const size_t size = r.U16();
    // Port 0 is refused because no game could be reached there. The reserved data must fill the
    // rest exactly.
    if (!r.ok() || size > kNetMaxReservedData || r.Left() != size || out.GamePort == 0) return false;
    const uint8_t* data = r.Bytes(size);
    d.ReservedData.assign(data, data + size);
    // The password is not part of an answer; clearing it keeps an old value in a reused `out` from
    // passing as received.
    d.Password.clear();
    return r.AtEnd();
}

std::vector<uint8_t> NetWriteAnswer(const NetAnswer& a) {
    Writer w;
    w.Datagram(kAnswerKind);
    w.U32(a.Nonce);
    w.U32(a.Time);
    w.U16(a.GamePort);
    w.U32(a.Desc.Flags);
    w.Guid(a.Desc.Application);
    w.Guid(a.Desc.Instance);
    w.U32(a.Desc.MaxPlayers);
    w.U32(a.Desc.CurrentPlayers);
    w.Text8(a.Desc.SessionName.substr(0, a.Desc.SessionName.find('\0')), kNetMaxSessionName);
    // Too much reserved data is replaced by none, as a larger size would make NetReadAnswer refuse
    // the whole answer.
    const size_t size = a.Desc.ReservedData.size() <= kNetMaxReservedData ? a.Desc.ReservedData.size() : 0;
    w.U16(static_cast<uint16_t>(size));
    w.Bytes(a.Desc.ReservedData.data(), size);
    return w.Take();
}

// ---- Join proof ----------------------------------------------------------------------

NetKey NetPasswordKey(const std::string& password) {
    static const char kLabel[] = "quarn session password";
    NetKey key{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), kLabel, sizeof kLabel - 1, reinterpret_cast<const unsigned char*>(password.data()),
         password.size(), key.data(), &len);
    return key;
}

// The message is the challenge, the application and the instance, in this order, the last two 16
// bytes each. Both ends must build it alike, and changing any one part changes the proof, so a
// proof answers only its own challenge.
std::array<uint8_t, kNetProofSize> NetJoinProof(const NetKey& key, const std::array<uint8_t, kNetChallengeSize>& challenge,
                                                const NetGuid& application, const NetGuid& instance) {
    uint8_t message[kNetChallengeSize + 32];
    std::memcpy(message, challenge.data(), kNetChallengeSize);
    std::memcpy(message + kNetChallengeSize, application.Bytes, 16);
    std::memcpy(message + kNetChallengeSize + 16, instance.Bytes, 16);
    std::array<uint8_t, kNetProofSize> proof{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message, sizeof message, proof.data(), &len);
    return proof;
}

// Takes the same time wherever the first difference lies, which memcmp does not promise, so timing
// does not tell how much of a proof was right.
bool NetProofEqual(const std::array<uint8_t, kNetProofSize>& a, const std::array<uint8_t, kNetProofSize>& b) {
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void NetRandomBytes(uint8_t* out, size_t n) {
    if (RAND_bytes(out, static_cast<int>(n)) != 1) {
        // The generator is always seeded on Linux; stay safe regardless.
        for (size_t i = 0; i < n; ++i) out[i] = 0;
        RAND_bytes(out, static_cast<int>(n));
    }
}

// A plain memset just before memory is released may be dropped by the compiler; OPENSSL_cleanse is
// made not to be.
void NetWipe(void* p, size_t n) { OPENSSL_cleanse(p, n); }
