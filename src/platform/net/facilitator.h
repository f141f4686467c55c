#pragma once
// The facilitator: the outside server that hosts behind routers register
// with. On one port it answers NAT type requests, introduces two of its
// peers to each other so that they can punch (telling each where the other
// is seen), passes the host's member lists (135) and leave reports (136)
// on, keeps each host's busy flag (137) and coordinates UDP proxies that
// forward datagrams between two peers that cannot punch. The game never
// runs it; tools/facilitator does, and the tests run it on loopback.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/net/udppeer.h"

class Facilitator {
public:
    struct Settings {
        int natType = -1;        // the code to report; -1: 0 when the peer is seen where it is bound, else 1
        bool failPunch = false;  // answer every punch request with 66 (a router that cannot be punched)
        bool proxy = true;       // offer UDP proxies
        uint32_t maxForwardings = 32;
    };

    Facilitator() = default;
    ~Facilitator() { Stop(); }
    bool Start(uint16_t port, uint32_t hostIp, const Settings& settings);
    void Stop();
    // Without a socket or thread (the fuzz target): datagrams arrive only
    // through HandleDatagram and nothing is sent.
    void StartDetached(const Settings& settings);
    // One datagram from `from`, handled at once as the running facilitator
    // handles what its socket reads.
    void HandleDatagram(const uint8_t* d, size_t n, const PeerAddress& from);
    uint16_t Port() const { return peer_.BoundAddress().port; }
    // How many messages of a number arrived (for tests and the tool's log).
    int Count(uint8_t id) const;

    static constexpr uint32_t kMaxList = 32;

private:
    struct Forwarding {
        int fd;
        PeerAddress a, b;
        uint32_t timeoutMs, last;
    };
    void Run();
    void OnPacket(const PeerPacket& p);
    void PumpForwardings();
    void ProxyAnswer(const PeerAddress& to, uint8_t code, const PeerAddress& proxy, const PeerGuid& src,
                     const PeerGuid& dst, const PeerAddress& srcA, const PeerAddress& dstA);

    Settings settings_;
    UdpPeer peer_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex mu_;
    std::map<uint8_t, int> counts_;
    std::set<uint64_t> busy_;
    std::map<uint64_t, PeerGuid> pending_;  // target -> requester
    std::vector<Forwarding> forwardings_;
};
