// The facilitator's message handling and its UDP proxies.
#include "platform/net/facilitator.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "platform/net/udppeerplugins.h"

// Only a successful start sets running_ and creates the thread, so after a failed one Stop has no
// thread to join and no peer to shut down.
bool Facilitator::Start(uint16_t port, uint32_t hostIp, const Settings& settings) {
    settings_ = settings;
    if (!peer_.Startup(64, port, hostIp)) return false;
    peer_.SetMaximumIncomingConnections(64);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void Facilitator::StartDetached(const Settings& settings) {
    settings_ = settings;
    peer_.StartDetached(64);
}

// Runs OnPacket on the caller's thread. One datagram can yield no packet or several, so the queue
// is drained before returning; forwardings are not pumped here.
void Facilitator::HandleDatagram(const uint8_t* d, size_t n, const PeerAddress& from) {
    peer_.Deliver(d, n, from);
    PeerPacket p;
    while (peer_.Receive(&p)) OnPacket(p);
}

// Run uses the peer and forwardings_ without a lock, so the thread has to be joined before either
// is torn down. A second call finds running_ false and the list empty. Must not be called from the
// thread itself, which cannot join itself.
void Facilitator::Stop() {
    if (running_) {
        running_ = false;
        if (thread_.joinable()) thread_.join();
        peer_.Shutdown(0);
    }
    for (Forwarding& f : forwardings_) close(f.fd);
    forwardings_.clear();
}

int Facilitator::Count(uint8_t id) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = counts_.find(id);
    return it == counts_.end() ? 0 : it->second;
}

void Facilitator::Run() {
    while (running_) {
        PeerPacket p;
        while (peer_.Receive(&p)) OnPacket(p);
        // The forwarding sockets are polled, so a relayed datagram can wait for the 2 ms sleep
        // below.
        PumpForwardings();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// One layout serves all outcomes of a proxy request. The refusals pass an empty proxy address.
void Facilitator::ProxyAnswer(const PeerAddress& to, uint8_t code, const PeerAddress& proxy,
                              const PeerGuid& src, const PeerGuid& dst, const PeerAddress& srcA,
                              const PeerAddress& dstA) {
    peer_.Send(PeerWriter(peermsg::kProxyResult)
                   .U8(code)
                   .Address(proxy)
                   .Guid(src)
                   .Guid(dst)
                   .Address(srcA)
                   .Address(dstA)
                   .Bytes(),
               to);
}

void Facilitator::OnPacket(const PeerPacket& p) {
    const uint8_t id = p.data[0];
    {
        // Counted before any check, so Count includes messages that are then dropped. The lock
        // ends with this block and is not held while sending.
        std::lock_guard<std::mutex> l(mu_);
        ++counts_[id];
    }
    // The peer passes on a notice of leaving only from the system itself.
    if (id == peermsg::kDisconnected) {
        // Without this a system that left while busy, or before answering a port query, would keep
        // refusing punches under its identifier.
        busy_.erase(p.guid.g);
        pending_.erase(p.guid.g);
        return;
    }
    // The identifier in a datagram is only the sender's word: anything but a
    // NAT type request counts only from the address that system connected
    // from, so that nobody marks another host busy, answers its port
    // queries or has lists and proxies set up in its name.
    if (id != peermsg::kNatTypeRequest && !(peer_.GuidOf(p.address) == p.guid)) return;
    PeerReader r(p.data);
    switch (id) {
        case peermsg::kNatTypeRequest: {
            PeerAddress claimed;
            if (!r.Address(&claimed)) return;
            int code = settings_.natType;
            // With no fixed code, only the claimed port is compared, and the source must also pass
            // IsLocalIp. A peer claiming port 5000 and seen at 5000 on such an address gets 0;
            // seen at 61000 it gets 1.
            if (code < 0)
                code =
                    (claimed.port == p.address.port && peer_.IsLocalIp(p.address.IpText().c_str())) ? 0 : 1;
            peer_.Send(PeerWriter(peermsg::kNatTypeResult).U8(static_cast<uint8_t>(code)).Bytes(), p.address);
            return;
        }
        case peermsg::kPunchRequest: {
            PeerGuid target;
            if (!r.Guid(&target)) return;
            const PeerAddress at = peer_.AddressOf(target);
            if (!at.Assigned()) {
                peer_.Send(PeerWriter(peermsg::kTargetNotConnected).Guid(target).Bytes(), p.address);
                return;
            }
            // One introduction per target at a time: while B has yet to answer for A, a request
            // from C for B gets this status instead. This also keeps the assignment below from
            // replacing A's entry.
            if (busy_.count(target.g) || pending_.count(target.g)) {
                peer_.Send(PeerWriter(peermsg::kPunchStatus).Bytes(), p.address);
                return;
            }
            if (settings_.failPunch) {
                peer_.Send(PeerWriter(peermsg::kPunchFailed).Guid(target).Bytes(), p.address);
                return;
            }
            if (pending_.size() < 256) pending_[target.g] = p.guid;
            peer_.Send(PeerWriter(peermsg::kPortQuery).Guid(p.guid).Bytes(), at);
            return;
        }
        case peermsg::kPortReply: {
            PeerGuid requester;
            if (!r.Guid(&requester)) return;
            auto it = pending_.find(p.guid.g);
            // With pending_[B] = A, only B's own reply naming A passes; an unasked or repeated
            // reply finds no entry, because the first match removes it.
            if (it == pending_.end() || !(it->second == requester)) return;
            pending_.erase(it);
            const PeerAddress req = peer_.AddressOf(requester);
            if (!req.Assigned()) return;
            peer_.Send(PeerWriter(peermsg::kConnectAt).Guid(p.guid).U8(1).Address(p.address).Bytes(), req);
            peer_.Send(PeerWriter(peermsg::kConnectAt).Guid(requester).U8(1).Address(req).Bytes(), p.address);
            return;
        }
        case peermsg::kPunchStatus: {
            // The identifier in the message is read only to reach the flag, which is stored under
            // the sender's own.
            PeerGuid unused;
            uint32_t flag = 0;
            if (!r.Guid(&unused) || !r.U32(&flag)) return;
            if (flag)
                busy_.insert(p.guid.g);
            else
                busy_.erase(p.guid.g);
            return;
        }
        case peermsg::kMemberList: {
            PeerGuid target;
            uint32_t n = 0;
            // Checking the length of the whole list here lets the loop ignore the results of its
            // reads: three members need 24 bytes, and a count of 33 is refused outright. The 8ull
            // makes the product 64 bits wide.
            if (!r.Guid(&target) || !r.U32(&n) || n > kMaxList || r.Left() < 8ull * n) return;
            PeerWriter w(peermsg::kMemberList);
            w.U32(n);
            for (uint32_t i = 0; i < n; ++i) {
                PeerGuid g;
                r.Guid(&g);
                w.Guid(g);
            }
            const PeerAddress at = peer_.AddressOf(target);
            if (at.Assigned()) peer_.Send(w.Bytes(), at);
            return;
        }
        case peermsg::kDisconnectClient: {
            PeerGuid left;
            uint32_t n = 0;
            if (!r.Guid(&left) || !r.U32(&n) || n > kMaxList || r.Left() < 8ull * n) return;
            for (uint32_t i = 0; i < n; ++i) {
                PeerGuid g;
                r.Guid(&g);
                const PeerAddress at = peer_.AddressOf(g);
                if (at.Assigned()) peer_.Send(PeerWriter(peermsg::kDisconnectClient).Guid(left).Bytes(), at);
            }
            return;
        }
        case peermsg::kProxyRequest: {
            PeerAddress source;
            PeerGuid target;
            uint32_t timeout = 0;
            if (!r.Address(&source) || !r.Guid(&target) || !r.U32(&timeout)) return;
            if (!source.Assigned()) source = p.address;
            const PeerAddress at = peer_.AddressOf(target);
            if (!settings_.proxy) {
                ProxyAnswer(p.address, ProxyClient::kNoServers, {}, p.guid, target, source, at);
                return;
            }
            if (!at.Assigned()) {
                ProxyAnswer(p.address, ProxyClient::kNotConnected, {}, p.guid, target, source, at);
                return;
            }
            if (forwardings_.size() >= settings_.maxForwardings) {
                ProxyAnswer(p.address, ProxyClient::kAllBusy, {}, p.guid, target, source, at);
                return;
            }
            const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            sockaddr_in a =
                PeerAddress{peer_.BoundAddress().ip ? peer_.BoundAddress().ip : 0x7F000001u, 0}.ToSockaddr();
            socklen_t len = sizeof a;
            if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
                getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
                if (fd >= 0) close(fd);
                ProxyAnswer(p.address, ProxyClient::kAllBusy, {}, p.guid, target, source, at);
                return;
            }
            const PeerAddress proxy = PeerAddress::FromSockaddr(a);
            // A timeout of 0 means 30000 ms. Starting `last` now makes a forwarding that nobody
            // uses expire as well.
            forwardings_.push_back(Forwarding{fd, source, at, timeout ? timeout : 30000, PeerNowMs()});
            ProxyAnswer(p.address, ProxyClient::kSucceeded, proxy, p.guid, target, source, at);
            ProxyAnswer(at, ProxyClient::kNotification, proxy, p.guid, target, source, at);
            return;
        }
        default:
            return;
    }
}

void Facilitator::PumpForwardings() {
    uint8_t buf[2048];
    const uint32_t now = PeerNowMs();
    for (size_t i = 0; i < forwardings_.size();) {
        Forwarding& f = forwardings_[i];
        // At most 64 datagrams per forwarding and turn, so one busy pair cannot hold up the others
        // or the message handling.
        for (int k = 0; k < 64; ++k) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(f.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n <= 0) break;
            const PeerAddress src = PeerAddress::FromSockaddr(from);
            // The sender's address picks the direction, a to b or b to a. Datagrams from elsewhere
            // are dropped and do not renew `last`, so they cannot keep the forwarding alive.
            if (src == f.a)
                UdpPeer::SendRaw(f.fd, buf, static_cast<size_t>(n), f.b);
            else if (src == f.b)
                UdpPeer::SendRaw(f.fd, buf, static_cast<size_t>(n), f.a);
            else
                continue;
            f.last = now;
        }
        // Unsigned subtraction stays right when the clock wraps: last 4294967290 and now 10 give
        // 16 ms.
        if (now - f.last > f.timeoutMs) {
            close(f.fd);
            // The next entry moves into slot i, so i stays as it is; `f` must not be used after
            // this.
            forwardings_.erase(forwardings_.begin() + static_cast<long>(i));
            continue;
        }
        ++i;
    }
}
