// The NAT traversal peer: its socket, receive thread, connections and
// packet queue.
#include "platform/net/udppeer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstring>
#include <random>

namespace {
// Guards gLocalIpOverride, which the whole process shares; a peer's own mu_ covers that one peer
// only.
std::mutex gLocalIpMu;
std::vector<std::string> gLocalIpOverride;
// Cap on waiting packets. At 1024 a new packet is dropped and the waiting ones stay, so memory is
// bounded while nobody calls Receive. A connection change made by a dropped packet still holds.
constexpr size_t kMaxQueued = 1024;
// On a quiet socket this bounds how late Run notices a due resend: about 20 ms.
constexpr uint32_t kPollMs = 20;
}  // namespace

// Keeps the low 32 bits, so the value wraps after about 49.7 days. Compare two times by the sign
// of their difference, as Run does, not with a plain less-than.
uint32_t PeerNowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---- Identifiers and addresses ----------------------------------------------------

std::string PeerGuid::ToText() const {
    if (!Assigned()) return "UNASSIGNED_RAKNET_GUID";
    char b[24];
    snprintf(b, sizeof b, "%" PRIu64, g);
    return b;
}

PeerGuid PeerGuid::FromText(const char* text) {
    if (!text || !*text) return PeerGuid{};
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return PeerGuid{};
        const uint64_t d = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so v * 10 + d cannot wrap. With v = 1844674407370955161 a
        // final 5 still fits, while a 6 lowers the limit to 1844674407370955160 and is refused.
        if (v > (~uint64_t{0} - d) / 10) return PeerGuid{};
        v = v * 10 + d;
    }
    return PeerGuid::Of(v);
}

std::string PeerAddress::IpText() const {
    char b[20];
    // Highest byte first: ip 0xC0A8010A prints as 192.168.1.10.
    snprintf(b, sizeof b, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 255, (ip >> 8) & 255, ip & 255);
    return b;
}

std::string PeerAddress::ToText() const { return IpText() + ":" + std::to_string(port); }

// On failure *out is left untouched. inet_pton wants four decimal parts, so a shortened form such
// as 127.1 fails here.
bool PeerAddress::Parse(const char* text, uint16_t port, PeerAddress* out) {
    if (!text) return false;
    in_addr a{};
    if (strcmp(text, "localhost") == 0) text = "127.0.0.1";
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    out->ip = ntohl(a.s_addr);
    out->port = port;
    return true;
}

bool PeerAddress::Resolve(const char* host, uint16_t port, PeerAddress* out) {
    if (Parse(host, port, out)) return true;
    // Parse also fails for a null host, so the null test must come before strlen. 253 characters
    // is the longest DNS name in text form.
    if (!host || !*host || strlen(host) > 253) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &res) != 0 || !res) return false;
    *out = FromSockaddr(*reinterpret_cast<sockaddr_in*>(res->ai_addr));
    // The lookup was given no service, so the address copied from it lacks the caller's port; set
    // it after the copy.
    out->port = port;
    freeaddrinfo(res);
    return true;
}

sockaddr_in PeerAddress::ToSockaddr() const {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(ip);
    s.sin_port = htons(port);
    return s;
}

PeerAddress PeerAddress::FromSockaddr(const sockaddr_in& a) {
    return PeerAddress{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// ---- Bodies ------------------------------------------------------------------------

PeerWriter& PeerWriter::U8(uint8_t v) {
    b_.push_back(v);
    return *this;
}
PeerWriter& PeerWriter::U16(uint16_t v) {
    // The high byte goes first and the wider writers split down to this one: U32(0x01020304)
    // appends 01 02 03 04.
    return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v));
}
PeerWriter& PeerWriter::U32(uint32_t v) {
    return U16(static_cast<uint16_t>(v >> 16)).U16(static_cast<uint16_t>(v));
}
PeerWriter& PeerWriter::U64(uint64_t v) {
    return U32(static_cast<uint32_t>(v >> 32)).U32(static_cast<uint32_t>(v));
}

bool PeerReader::Take(size_t n, uint64_t* v) {
    // at_ stays at or below n_, so the subtraction cannot wrap. A failed read leaves the cursor
    // and *v as they were.
    if (n_ - at_ < n) return false;
    uint64_t r = 0;
    // Bytes 01 02 give (1 << 8) | 2 = 258. Callers ask for at most 8 bytes, which is what r can
    // hold.
    for (size_t i = 0; i < n; ++i) r = (r << 8) | p_[at_ + i];
    at_ += n;
    *v = r;
    return true;
}
bool PeerReader::U8(uint8_t* v) {
    uint64_t t;
    if (!Take(1, &t)) return false;
    *v = static_cast<uint8_t>(t);
    return true;
}
bool PeerReader::U16(uint16_t* v) {
    uint64_t t;
    if (!Take(2, &t)) return false;
    *v = static_cast<uint16_t>(t);
    return true;
}
bool PeerReader::U32(uint32_t* v) {
    uint64_t t;
    if (!Take(4, &t)) return false;
    *v = static_cast<uint32_t>(t);
    return true;
}
bool PeerReader::U64(uint64_t* v) { return Take(8, v); }
// The value is not judged: eight 0xFF bytes read successfully as the unassigned identifier, so
// callers test Assigned where it matters.
bool PeerReader::Guid(PeerGuid* g) {
    uint64_t v;
    if (!U64(&v)) return false;
    *g = PeerGuid::Of(v);
    return true;
}
// A body that ends inside the port leaves the IP already written, so use the address only when
// this returns true.
bool PeerReader::Address(PeerAddress* a) { return U32(&a->ip) && U16(&a->port); }

// ---- The peer ----------------------------------------------------------------------

UdpPeer::UdpPeer() {
    // The mask and the set low bit give an odd value from 1 to 0xFFFFFF, so it cannot be zero or
    // the unassigned value, whose 64 bits are all set.
    std::random_device rd;
    // 24 bits, never all ones: the relay header carries only the low word.
    guid_ = PeerGuid::Of((static_cast<uint64_t>(rd()) & 0xFFFFFF) | 1);
}

UdpPeer::~UdpPeer() { Shutdown(0); }

bool UdpPeer::Startup(uint32_t maxConnections, uint16_t port, uint32_t hostIp) {
    if (fd_ >= 0) return false;
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in a = PeerAddress{hostIp, port}.ToSockaddr();
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        close(fd);
        return false;
    }
    // With port 0 the system picks the port, so the address really bound is read back for
    // BoundAddress.
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound_ = PeerAddress::FromSockaddr(a);
    // These are set before the thread starts because it reads them; with running_ still false its
    // loop would end at once. maxIncoming_ is left alone: while it is 0, connect requests from
    // unknown addresses are refused.
    fd_ = fd;
    maxConnections_ = maxConnections;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Does nothing without a socket, so the destructor may follow an explicit call. mu_ must not be
// held across the join, since the thread needs it to finish its pass.
void UdpPeer::Shutdown(uint32_t waitMs) {
    if (fd_ < 0) return;
    std::vector<PeerAddress> to = ConnectionList();
    for (const PeerAddress& a : to) SendId(peermsg::kDisconnected, a);
    // The wait is capped: asking for 500 still sleeps 20 ms.
    if (waitMs) std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(waitMs, 20)));
    running_ = false;
    // The byte makes the pipe readable, so poll returns now and not at its timeout.
    const char c = 1;
    (void)!write(wake_[1], &c, 1);
    if (thread_.joinable()) thread_.join();
    // Closed after the join, because Run still polls and reads these descriptors until then. The
    // hook and the plug-ins are kept and serve again after another Startup.
    close(fd_);
    close(wake_[0]);
    close(wake_[1]);
    fd_ = -1;
    wake_[0] = wake_[1] = -1;
    std::lock_guard<std::mutex> l(mu_);
    connections_.clear();
    attempts_.clear();
    queue_.clear();
}

bool UdpPeer::Connect(const char* host, uint16_t port, int attempts, uint32_t intervalMs) {
    PeerAddress to;
    if ((fd_ < 0 && !detached_) || attempts <= 0 || !PeerAddress::Resolve(host, port, &to)) return false;
    {
        std::lock_guard<std::mutex> l(mu_);
        // Recorded before the request leaves, since OnDatagram drops an acceptance that matches no
        // attempt. With 3 attempts 500 ms apart, requests go out at about 0, 500 and 1000 ms and
        // packet 17 is queued at about 1500.
        attempts_.push_back(Attempt{to, attempts - 1, intervalMs, PeerNowMs() + intervalMs});
    }
    SendId(peermsg::kConnectRequest, to);
    return true;
}

void UdpPeer::SendId(uint8_t id, const PeerAddress& to) { Send(PeerWriter(id).Bytes(), to); }

bool UdpPeer::Send(const std::vector<uint8_t>& bytes, const PeerAddress& to) {
    // The id is already in bytes, so the header adds only eight more: 1484 bytes here make the
    // full 1492.
    if (bytes.empty() || fd_ < 0 || bytes.size() + 8 > kPeerMaxDatagram) return false;
    uint8_t b[kPeerMaxDatagram];
    b[0] = bytes[0];
    for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<uint8_t>(guid_.g >> (56 - 8 * i));
    memcpy(b + kPeerHeader, bytes.data() + 1, bytes.size() - 1);
    return SendRaw(fd_, b, bytes.size() + 8, to);
}

bool UdpPeer::SendRaw(int socket, const uint8_t* data, size_t n, const PeerAddress& to) {
    if (socket < 0 || !to.Assigned()) return false;
    const sockaddr_in a = to.ToSockaddr();
    // On the peer's non-blocking socket a full send buffer counts as an error, so that datagram is
    // lost and the caller has to repeat it.
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t r =
            sendto(socket, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        if (r > 0) return true;
        if (r < 0) return false;  // errors are not retried; a zero-byte send is
    }
    return false;
}

void UdpPeer::Run() {
    // Larger than kPeerMaxDatagram, so an oversized datagram still shows a count above 1492 and
    // Deliver drops it, where a tighter buffer would make a cut-off one look whole.
    uint8_t buf[2048];
    while (running_) {
        pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        poll(p, 2, kPollMs);
        // A batch ends at 64 datagrams, so steady traffic cannot keep the loop from its resends or
        // from seeing running_ turn false. A drained socket returns -1 and ends it sooner.
        for (int i = 0; i < 64; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) break;
            Deliver(buf, static_cast<size_t>(n), PeerAddress::FromSockaddr(from));
        }
        // Connection attempts still waiting for an answer.
        const uint32_t now = PeerNowMs();
        // Due addresses are gathered under the lock and sent after it is released, so sendto does
        // not run while others wait for mu_.
        std::vector<PeerAddress> resend;
        {
            std::lock_guard<std::mutex> l(mu_);
            for (size_t i = 0; i < attempts_.size();) {
                Attempt& a = attempts_[i];
                // The signed difference holds across the clock's wrap: now 0xFFFFFFF0 and next
                // 0x10 give -32, not yet due. This needs intervals below 2^31 ms.
                if (static_cast<int32_t>(now - a.next) < 0) {
                    ++i;
                    continue;
                }
                // Reached one interval after the last request, which leaves its answer time to
                // arrive. The erase moves the next attempt into slot i, so i stays.
                if (a.left <= 0) {
                    PeerPacket p;
                    p.data = {peermsg::kAttemptFailed};
                    p.address = a.address;
                    if (queue_.size() < kMaxQueued) queue_.push_back(std::move(p));
                    attempts_.erase(attempts_.begin() + static_cast<long>(i));
                    continue;
                }
                --a.left;
                a.next = now + a.interval;
                resend.push_back(a.address);
                ++i;
            }
        }
        for (const PeerAddress& a : resend) SendId(peermsg::kConnectRequest, a);
    }
}

void UdpPeer::StartDetached(uint32_t maxConnections) {
    if (fd_ >= 0) return;
    maxConnections_ = maxConnections;
    // maxIncoming_ starts at 0, which would turn away new systems, so it is raised along with the
    // total.
    maxIncoming_ = maxConnections;
    detached_ = true;
}

void UdpPeer::Deliver(const uint8_t* d, size_t n, const PeerAddress& from) {
    if (n > kPeerMaxDatagram) return;
    bool ours = true;
    {
        std::lock_guard<std::mutex> l(mu_);
        // The hook runs with mu_ held, and the mutex is not recursive: it must not call methods
        // that lock, such as Inject or ConnectionList. SendRaw on the socket passed in takes no
        // lock.
        if (hook_) ours = hook_(d, n, from, fd_);
    }
    if (ours) OnDatagram(d, n, from);
}

void UdpPeer::OnDatagram(const uint8_t* d, size_t n, const PeerAddress& from) {
    if (n < kPeerHeader || !from.Assigned()) return;
    uint64_t g = 0;
    for (int i = 0; i < 8; ++i) g = (g << 8) | d[1 + i];
    const PeerGuid sender = PeerGuid::Of(g);
    // Our own datagrams coming back are known by the identifier, not by the address.
    if (!sender.Assigned() || sender == guid_) return;
    const uint8_t id = d[0];
    PeerPacket p;
    p.address = from;
    p.guid = sender;
    std::unique_lock<std::mutex> l(mu_);
    auto known = std::find_if(connections_.begin(), connections_.end(),
                              [&](const Connection& c) { return c.address == from; });
    switch (id) {
        case peermsg::kConnectRequest: {
            // A repeated request from a known address adds no connection and no packet 19, but it
            // is answered again, since the earlier acceptance may have been lost.
            if (known == connections_.end()) {
                const size_t incoming =
                    static_cast<size_t>(std::count_if(connections_.begin(), connections_.end(),
                                                      [](const Connection& c) { return c.incoming; }));
                // A full peer stays silent; an asking UdpPeer then uses up its attempts and gets
                // packet 17.
                if (incoming >= maxIncoming_ || connections_.size() >= maxConnections_) return;
                connections_.push_back(Connection{from, sender, true});
                p.data = {peermsg::kNewIncoming};
                if (queue_.size() < kMaxQueued) queue_.push_back(std::move(p));
            }
            // Unlocked before the send. The case returns and does not break, because packet 19
            // stands for the request, which is not queued itself.
            l.unlock();
            SendId(peermsg::kAccepted, from);
            return;
        }
        case peermsg::kAccepted: {
            auto a = std::find_if(attempts_.begin(), attempts_.end(),
                                  [&](const Attempt& t) { return t.address == from; });
            if (a == attempts_.end()) return;  // nobody asked
            // Removing the attempt ends its resends.
            attempts_.erase(a);
            if (known == connections_.end()) connections_.push_back(Connection{from, sender, false});
            break;
        }
        case peermsg::kDisconnected:
            // Address and identifier must both match, so a notice from another peer that now uses
            // the address does not end the connection.
            if (known == connections_.end() || !(known->guid == sender)) return;
            connections_.erase(known);
            break;
        // Other ids are queued for senders without a connection too; punch probes come from such
        // systems.
        default:
            break;
    }
    // Copies from the last header byte on and overwrites that byte with the id, giving [id][body]:
    // a 14-byte datagram yields 6 bytes, the id and five of body.
    p.data.assign(d + 8, d + n);
    p.data[0] = id;
    if (queue_.size() < kMaxQueued) queue_.push_back(std::move(p));
}

bool UdpPeer::Receive(PeerPacket* out) {
    std::vector<PeerPlugin*> plugins;
    {
        std::lock_guard<std::mutex> l(mu_);
        plugins = plugins_;
    }
    // Plug-ins run from a copy of the list without mu_, because they call methods that lock it.
    // Updates go first, so a packet they inject can be returned by this same call. A plug-in must
    // outlive a Receive in progress, even once detached.
    for (PeerPlugin* pl : plugins) pl->Update(*this);
    for (;;) {
        {
            std::lock_guard<std::mutex> l(mu_);
            // When this returns false, *out may still hold a packet that a plug-in consumed.
            if (queue_.empty()) return false;
            *out = std::move(queue_.front());
            queue_.pop_front();
        }
        bool consumed = false;
        for (PeerPlugin* pl : plugins)
            if (pl->OnPacket(*this, *out)) {
                consumed = true;
                break;
            }
        if (!consumed) return true;
    }
}

void UdpPeer::Inject(PeerPacket p) {
    // Lets plug-ins tell this packet from a received one with the same id; OnDatagram leaves the
    // flag false.
    p.local = true;
    std::lock_guard<std::mutex> l(mu_);
    if (queue_.size() < kMaxQueued) queue_.push_back(std::move(p));
}

std::vector<PeerAddress> UdpPeer::ConnectionList() const {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<PeerAddress> r;
    for (const Connection& c : connections_) r.push_back(c.address);
    return r;
}

std::vector<PeerAddress> UdpPeer::OwnConnections() const {
    std::lock_guard<std::mutex> l(mu_);
    std::vector<PeerAddress> r;
    for (const Connection& c : connections_)
        if (!c.incoming) r.push_back(c.address);
    return r;
}

PeerGuid UdpPeer::GuidOf(const PeerAddress& a) const {
    std::lock_guard<std::mutex> l(mu_);
    for (const Connection& c : connections_)
        if (c.address == a) return c.guid;
    return PeerGuid{};
}

// If two connections carry the same identifier, the one recorded first wins.
PeerAddress UdpPeer::AddressOf(const PeerGuid& g) const {
    std::lock_guard<std::mutex> l(mu_);
    for (const Connection& c : connections_)
        if (c.guid == g) return c.address;
    return PeerAddress{};
}

void UdpPeer::OverrideLocalIps(std::vector<std::string> ips) {
    std::lock_guard<std::mutex> l(gLocalIpMu);
    gLocalIpOverride = std::move(ips);
}

std::string UdpPeer::LocalIp(size_t i) const {
    std::vector<std::string> ips;
    {
        std::lock_guard<std::mutex> l(gLocalIpMu);
        ips = gLocalIpOverride;
    }
    // An empty override means the real interfaces are asked.
    if (ips.empty()) {
        ifaddrs* list = nullptr;
        std::string loop;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs* a = list; a; a = a->ifa_next) {
                // getifaddrs may list an interface with a null address.
                if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
                const PeerAddress p = PeerAddress::FromSockaddr(*reinterpret_cast<sockaddr_in*>(a->ifa_addr));
                if ((p.ip >> 24) == 127)
                    loop = p.IpText();
                else
                    ips.push_back(p.IpText());
            }
            freeifaddrs(list);
        }
        if (!loop.empty()) ips.push_back(loop);
    }
    return i < ips.size() ? ips[i] : std::string();
}

bool UdpPeer::IsLocalIp(const char* text) const {
    if (!text) return false;
    PeerAddress a;
    if (!PeerAddress::Parse(text, 0, &a)) return false;
    if ((a.ip >> 24) == 127) return true;
    // The empty string past the end stops the loop. LocalIp builds its list anew on each turn.
    for (size_t i = 0;; ++i) {
        const std::string ip = LocalIp(i);
        if (ip.empty()) return false;
        if (ip == a.IpText()) return true;
    }
}

void UdpPeer::AttachPlugin(PeerPlugin* p) {
    std::lock_guard<std::mutex> l(mu_);
    // The order of attaching is the order of OnPacket, where the first plug-in to consume a packet
    // hides it from the rest. A second attach of the same one is ignored.
    if (std::find(plugins_.begin(), plugins_.end(), p) == plugins_.end()) plugins_.push_back(p);
}

void UdpPeer::DetachPlugin(PeerPlugin* p) {
    std::lock_guard<std::mutex> l(mu_);
    plugins_.erase(std::remove(plugins_.begin(), plugins_.end(), p), plugins_.end());
}

void UdpPeer::SetDatagramHook(PeerDatagramHook hook) {
    // Deliver calls the hook under this lock, so once this returns the old hook is no longer
    // running.
    std::lock_guard<std::mutex> l(mu_);
    hook_ = std::move(hook);
}
