// The relays of the NAT traversal manager: local sockets standing for
// remote peers, the thread that wraps what the local game sends to them,
// the hook that unwraps what arrives on the peer's port, and expiry.
//
// Wrapped datagram: magic (0xDEADF00D direct, 0xDEADFA11 through the host
// or a proxy), sender and receiver identifiers' low words (little-endian),
// then the session datagram.
//
// What crosses a relay is the session transport's (platform/net: ENet
// frames and discovery datagrams). Its ends never tell each other where a
// third end is: a client speaks only to its host, and each end knows the
// other by the source of its datagrams. So no frame holds an address that
// would have to be pointed at a relay socket, and the relay carries frames
// as they are; the one thing it reads in them is the host's refusal of a
// joining client, after which that client's relay goes. A datagram that is
// not the transport's cannot be checked for addresses, and is refused.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "basic/core/error.h"
#include "net/nat/natmanager.h"
#include "platform/net/packet.h"

namespace {
constexpr uint32_t kMagicDirect = 0xDEADF00D;
constexpr uint32_t kMagicViaHost = 0xDEADFA11;
constexpr size_t kWrapHeader = 12;
// A session datagram, the header and the growth of the rewriting.
constexpr size_t kRelayBuffer = kWrapHeader + kRewriteMaxFrame + 512;
// After its first refused datagram, a relay logs every this many.
constexpr uint32_t kRefusedLogEvery = 1000;

uint32_t Le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Low(const PeerGuid& g) { return static_cast<uint32_t>(g.g); }
bool SameLow(const PeerGuid& g, uint32_t word) { return g.Assigned() && (g.g >> 32) == 0 && Low(g) == word; }
}  // namespace

bool NatManager::OpenRelaySocket(NatRelay& r) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a = PeerAddress{r.gameAddress.ip, 0}.ToSockaddr();
    socklen_t len = sizeof a;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        close(fd);
        return false;
    }
    const int buf = 262144;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
    linger off{0, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    r.socket = fd;
    r.relayAddress = PeerAddress{r.gameAddress.ip, PeerAddress::FromSockaddr(a).port};
    r.rakSocket = peer_ ? peer_->Socket() : -1;
    r.pendingSince = Now();
    r.state = 1;
    return true;
}

bool NatManager::AddRelayEntry(const PeerAddress& remote, const PeerAddress& game, PeerAddress* relayOut,
                               const PeerGuid& local, const PeerGuid& remoteGuid, const PeerAddress& send) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (auto& r : relays_)
        if (r->remoteAddress == remote && r->gameAddress == game) {
            r->lastActivity = -1.0;
            r->pendingSince = Now();
            r->state = 1;
            if (relayOut) *relayOut = r->relayAddress;
            return true;
        }
    if (relays_.size() >= kMaxRelays || !game.Assigned()) return false;
    auto r = std::make_unique<NatRelay>();
    r->remoteAddress = remote;
    r->gameAddress = game;
    r->remoteGuid = remoteGuid;
    r->sendAddress = send;
    r->localGuid = local;
    if (!OpenRelaySocket(*r)) return false;
    if (relayOut) *relayOut = r->relayAddress;
    relays_.push_back(std::move(r));
    return true;
}

bool NatManager::RelayViaHost(const PeerAddress& game, const PeerGuid& local, const PeerGuid& remoteGuid,
                              const PeerAddress& via, PeerAddress* relayOut) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (relays_.size() >= kMaxRelays || !game.Assigned()) return false;
    auto r = std::make_unique<NatRelay>();
    r->gameAddress = game;
    r->remoteGuid = remoteGuid;
    r->localGuid = local;
    r->viaAddress = via;
    if (!OpenRelaySocket(*r)) return false;
    if (relayOut) *relayOut = r->relayAddress;
    relays_.push_back(std::move(r));
    return true;
}

int NatManager::FindRelayByGuid(const PeerGuid& g) const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (size_t i = 0; i < relays_.size(); ++i)
        if (relays_[i]->remoteGuid.g == g.g) return static_cast<int>(i);
    return -1;
}

int NatManager::FindRelayByRemoteAddress(const PeerAddress& a) const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (size_t i = 0; i < relays_.size(); ++i)
        if (relays_[i]->remoteAddress.Assigned() && relays_[i]->remoteAddress == a)
            return static_cast<int>(i);
    return -1;
}

int NatManager::FindRelayByRelayAddress(const PeerAddress& a) const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (size_t i = 0; i < relays_.size(); ++i)
        if (relays_[i]->relayAddress == a) return static_cast<int>(i);
    return -1;
}

bool NatManager::RemoteOfRelayAddress(const PeerAddress& relay, PeerGuid* remote) const {
    const int i = FindRelayByRelayAddress(relay);
    if (i < 0) return false;
    *remote = relays_[static_cast<size_t>(i)]->remoteGuid;
    return remote->Assigned();
}

bool NatManager::RelayAddressOf(const PeerGuid& remote, PeerAddress* relay) const {
    const int i = FindRelayByGuid(remote);
    if (i < 0) return false;
    *relay = relays_[static_cast<size_t>(i)]->relayAddress;
    return true;
}

PeerAddress NatManager::HostRelayAddress() const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (!hostGuid_.Assigned()) return PeerAddress{};
    const int i = FindRelayByGuid(hostGuid_);
    return i < 0 ? PeerAddress{} : relays_[static_cast<size_t>(i)]->remoteAddress;
}

void NatManager::RemoveRelay(size_t index) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (index >= relays_.size()) return;
    std::vector<PeerGuid> others;
    for (size_t i = 0; i < relays_.size(); ++i)
        if (i != index) others.push_back(relays_[i]->remoteGuid);
    if (removalReport_) SendDisconnectClient(others, relays_[index]->remoteGuid);
    if (relays_[index]->socket >= 0) close(relays_[index]->socket);
    relays_[index] = std::move(relays_.back());
    relays_.pop_back();
}

void NatManager::CloseAllRelays() {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (auto& r : relays_)
        if (r->socket >= 0) close(r->socket);
    relays_.clear();
}

void NatManager::ExpireRelayByKey(int key, double delayMs) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (auto& r : relays_)
        if (r->key == key) {
            r->expireAt = Now() + delayMs;
            return;
        }
}

void NatManager::ExpireRelayByAddress(const PeerAddress& a, double delayMs) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    const int i = FindRelayByRemoteAddress(a);
    if (i >= 0) relays_[static_cast<size_t>(i)]->expireAt = Now() + delayMs;
}

void NatManager::ExpireRelayByGuid(const PeerGuid& g, double delayMs) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    const int i = FindRelayByGuid(g);
    if (i >= 0) relays_[static_cast<size_t>(i)]->expireAt = Now() + delayMs;
}

void NatManager::AddMember(const PeerGuid& g) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (members_.size() < kMaxRelays && std::find(members_.begin(), members_.end(), g) == members_.end())
        members_.push_back(g);
}

void NatManager::RemoveMemberLocked(const PeerGuid& g) {
    auto it = std::find(members_.begin(), members_.end(), g);
    if (it == members_.end()) return;
    *it = members_.back();
    members_.pop_back();
}

void NatManager::ExpireRelays() {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    const double now = Now();
    std::vector<NatRelay*> chosen;
    for (auto& r : relays_) {
        if (r->state != 1 && r->state != 2) continue;
        const bool go = r->pendingSince >= 0   ? now > r->pendingSince + 30000.0
                        : r->lastActivity >= 0 ? now > r->lastActivity + 16000.0
                                               : r->expireAt >= 0 && now >= r->expireAt;
        // A relay with a pending or idle clock still goes at its expiry time.
        if (go || (r->expireAt >= 0 && now >= r->expireAt)) {
            RemoveMemberLocked(r->remoteGuid);
            chosen.push_back(r.get());
        }
    }
    for (NatRelay* c : chosen)
        for (size_t i = 0; i < relays_.size(); ++i)
            if (relays_[i].get() == c) {
                RemoveRelay(i);
                break;
            }
}

void NatManager::RelayPass() {
    uint8_t buf[kRelayBuffer];
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    std::vector<std::pair<PeerAddress, double>> refused;
    // A few datagrams per relay and pass keep a busy relay from waiting on
    // the poll between each of them.
    for (int turn = 0; turn < 16; ++turn)
        for (auto& r : relays_) {
            if (r->state != 1 && r->state != 2) continue;
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t got = recvfrom(r->socket, buf + kWrapHeader, kRewriteMaxFrame, 0,
                                         reinterpret_cast<sockaddr*>(&from), &len);
            if (got <= 0) continue;
            size_t n = static_cast<size_t>(got);
            const PeerAddress src = PeerAddress::FromSockaddr(from);
            if (r->state == 2) r->lastActivity = Now();
            if (src.port != r->gameAddress.port) {
                r->gameAddress.port = src.port;
                SetGamePort(src.port);
            }
            bool refusedJoin = false;
            if (!Carries(r.get(), buf + kWrapHeader, n, src, true, &refusedJoin)) continue;
            PeerAddress to;
            if (r->viaAddress.Assigned()) {
                PutLe32(buf, kMagicViaHost);
                to = r->viaAddress;
            } else {
                PutLe32(buf, kMagicDirect);
                to = r->sendAddress.Assigned() ? r->sendAddress : r->remoteAddress;
            }
            PutLe32(buf + 4, Low(r->localGuid));
            PutLe32(buf + 8, Low(r->remoteGuid));
            UdpPeer::SendRaw(r->rakSocket, buf, n + kWrapHeader, to);
            if (refusedJoin) refused.emplace_back(r->remoteAddress, 1100.0);
        }
    for (auto& [a, d] : refused) ExpireRelayByAddress(a, d);
}

void NatManager::RelayThread() {
    std::vector<pollfd> fds;
    while (running_) {
        fds.clear();
        {
            std::lock_guard<std::recursive_mutex> l(relayMu_);
            for (auto& r : relays_) fds.push_back(pollfd{r->socket, POLLIN, 0});
        }
        if (fds.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        else if (poll(fds.data(), fds.size(), 15) > 0)
            RelayPass();
    }
}

bool NatManager::Carries(NatRelay* r, const uint8_t* d, size_t n, const PeerAddress& from, bool sending,
                         bool* refusedJoin) {
    NetFrameInfo info;
    if (NetReadFrame(d, n, &info)) {
        // Only what the host sends: a refusal coming in is the client's to hear.
        *refusedJoin = sending && info.Refusal && IsNetRefusal(info.Code);
        return true;
    }
    *refusedJoin = false;
    const uint32_t count = r ? ++r->refused : 1;
    if (count != 1 && count % kRefusedLogEvery != 0) return false;
    const std::string peer = r ? r->remoteGuid.ToText() : std::string("?");
    if (count == 1) {
        // A frame in the layout of sessions that exchange addresses: the
        // transport never sends one, and its addresses cannot be made right.
        const bool control = n >= 8 && d[0] != 0x80 && (d[4] == 0xC1 || d[4] == 0xC2 || d[4] == 0xC5);
        LogPrint("relay of peer %s: a datagram of %zu bytes %s %s refused: %s", peer.c_str(), n,
                 sending ? "from the local game at" : "from", from.ToText().c_str(),
                 control ? "a session control frame with addresses, which this session transport never sends "
                           "and the relay cannot rewrite"
                         : "not a frame of the session transport");
    } else {
        LogPrint("relay of peer %s: %u datagrams refused so far", peer.c_str(), count);
    }
    return false;
}

void NatManager::DeliverBySource(uint8_t* payload, size_t n, const PeerAddress& source, int socket) {
    for (auto& r : relays_) {
        if ((r->state != 1 && r->state != 2) || !(r->remoteAddress == source)) continue;
        r->rakSocket = socket;
        if (r->state == 2) r->lastActivity = Now();
        UdpPeer::SendRaw(r->socket, payload, n, r->gameAddress);
    }
}

bool NatManager::OnIncomingDatagram(const uint8_t* data, size_t n, const PeerAddress& source, int socket) {
    if (!data || n <= kWrapHeader || n > kPeerMaxDatagram || !source.Assigned()) return true;
    const uint32_t magic = Le32(data), sender = Le32(data + 4), receiver = Le32(data + 8);
    if (magic != kMagicDirect && magic != kMagicViaHost) return true;
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (magic == kMagicDirect) {
        // The remote router moved its mapping: follow it, but only for the
        // peer's own words and from the IP the relay already knows.
        for (auto& r : relays_)
            if (SameLow(r->remoteGuid, sender)) {
                if (r->remoteAddress != source && r->remoteAddress.ip == source.ip &&
                    SameLow(r->localGuid, receiver))
                    r->remoteAddress = source;
                break;
            }
    }
    if (magic == kMagicViaHost && state_ == kHost) {
        // Forward between two members, each only from its own address.
        const bool member = std::any_of(members_.begin(), members_.end(),
                                        [&](const PeerGuid& g) { return SameLow(g, sender); });
        if (!member) return true;
        bool fromMember = false;
        for (auto& r : relays_)
            if (SameLow(r->remoteGuid, sender) && r->remoteAddress == source) fromMember = true;
        if (!fromMember) return true;
        for (auto& r : relays_)
            if ((r->state == 1 || r->state == 2) && SameLow(r->remoteGuid, receiver) &&
                r->remoteAddress.Assigned()) {
                UdpPeer::SendRaw(r->rakSocket, data, n, r->remoteAddress);
                return false;
            }
        return true;
    }
    uint8_t buf[kRelayBuffer];
    size_t len = n - kWrapHeader;
    memcpy(buf, data + kWrapHeader, len);
    bool refusedJoin = false;
    if (magic == kMagicDirect) {
        const int known = FindRelayByRemoteAddress(source);
        if (known < 0) return true;
        if (!Carries(relays_[static_cast<size_t>(known)].get(), buf, len, source, false, &refusedJoin))
            return false;  // wrapped for us, and dropped
        DeliverBySource(buf, len, source, socket);
        return false;
    }
    // Through the host: only from where the host is reached.
    const PeerAddress hostAt = HostRelayAddress();
    if (!hostAt.Assigned() || hostAt != source) return true;
    int i = -1;
    for (size_t k = 0; k < relays_.size(); ++k)
        if (SameLow(relays_[k]->remoteGuid, sender)) i = static_cast<int>(k);
    // Checked before a relay is made for it: a stranger's junk makes none.
    if (!Carries(i < 0 ? nullptr : relays_[static_cast<size_t>(i)].get(), buf, len, source, false,
                 &refusedJoin))
        return false;
    if (i < 0) {
        PeerAddress game = clientHandler_ ? clientHandler_->gameAddress : localGameAddress_;
        game.port = gamePort_;
        if (!RelayViaHost(game, ownGuid_, PeerGuid::Of(sender), hostAt, nullptr)) return true;
        i = static_cast<int>(relays_.size()) - 1;
    }
    NatRelay& r = *relays_[static_cast<size_t>(i)];
    if (r.state != 1 && r.state != 2) return true;
    r.rakSocket = socket;
    if (r.state == 2) r.lastActivity = Now();
    UdpPeer::SendRaw(r.socket, buf, len, r.gameAddress);
    return false;
}
