#pragma once
// Helpers of the NAT traversal tests: a facilitator on loopback, managers
// configured to reach it, a plain UDP socket standing for a session end,
// wrapped datagrams and bounded waits. Everything stays on 127.0.0.0/8.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/nat/natmanager.h"
#include "platform/net/facilitator.h"

namespace nattest {

constexpr uint32_t kLoopback = 0x7F000001;

inline bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A UDP socket on a loopback address.
class Udp {
public:
    explicit Udp(uint32_t ip = kLoopback, uint16_t port = 0) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = PeerAddress{ip, port}.ToSockaddr();
        socklen_t len = sizeof a;
        bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        at_ = PeerAddress::FromSockaddr(a);
    }
    ~Udp() { close(fd_); }
    Udp(const Udp&) = delete;
    Udp& operator=(const Udp&) = delete;
    bool Bound() const { return bound_; }
    PeerAddress At() const { return at_; }
    void SendTo(const std::vector<uint8_t>& d, const PeerAddress& to) const {
        UdpPeer::SendRaw(fd_, d.data(), d.size(), to);
    }
    // The next datagram within `ms`, or an empty vector.
    std::vector<uint8_t> Receive(PeerAddress* from = nullptr, int ms = 2000) const {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return {};
        uint8_t b[4096];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t n = recvfrom(fd_, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n <= 0) return {};
        if (from) *from = PeerAddress::FromSockaddr(a);
        return std::vector<uint8_t>(b, b + n);
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    PeerAddress at_;
};

inline uint16_t FreeUdpPort() { return Udp().At().port; }

inline std::vector<uint8_t> Wrap(uint32_t magic, uint32_t sender, uint32_t receiver,
                                 const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> d;
    for (uint32_t w : {magic, sender, receiver})
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(w >> (8 * i)));
    d.insert(d.end(), payload.begin(), payload.end());
    return d;
}

// A frame of the session transport (an ENet frame of one unsequenced send)
// carrying `packet`: what a relay carries.
inline std::vector<uint8_t> Frame(const std::vector<uint8_t>& packet) {
    const uint16_t n = static_cast<uint16_t>(packet.size());
    std::vector<uint8_t> d = {0x00, 0x01,              // peer 1, no sent time
                              0x49, 0x00, 0x00, 0x00,  // unsequenced send, channel 0
                              0x00, 0x07,              // unsequenced group
                              static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    d.insert(d.end(), packet.begin(), packet.end());
    return d;
}

inline uint32_t Low(const PeerGuid& g) { return static_cast<uint32_t>(g.g); }

inline NatConfig LoopbackConfig(uint16_t facilitatorPort) {
    NatConfig c;
    c.peerPort = 0;
    c.bindIp = kLoopback;
    c.facilitatorPort = facilitatorPort;
    c.gamePort = FreeUdpPort();
    c.builtInHost = "127.0.0.1";
    c.connectAttempts = 2;
    c.punchTimeoutMs = 1500;
    c.proxyTimeoutMs = 1500;
    c.retryWaitMs = 50;
    c.detectTimeoutMs = 1000;
    return c;
}

// A facilitator on loopback and the local IPs the managers report.
class NatFixture : public ::testing::Test {
protected:
    void SetUp() override { UdpPeer::OverrideLocalIps({"127.0.0.2"}); }
    void TearDown() override { UdpPeer::OverrideLocalIps({}); }
    void StartFacilitator(Facilitator::Settings s = {}, uint32_t ip = kLoopback, uint16_t port = 0) {
        facilitator = std::make_unique<Facilitator>();
        ASSERT_TRUE(facilitator->Start(port, ip, s));
    }
    std::unique_ptr<NatManager> Manager() {
        return std::make_unique<NatManager>(LoopbackConfig(facilitator ? facilitator->Port() : 1));
    }

    std::unique_ptr<Facilitator> facilitator;
};

// Pumps a host's manager on a thread of its own, as the game's frame does.
class Pump {
public:
    explicit Pump(NatManager& m)
        : m_(m), t_([this] {
              while (run_) {
                  m_.Update();
                  std::this_thread::sleep_for(std::chrono::milliseconds(3));
              }
          }) {}
    ~Pump() {
        run_ = false;
        t_.join();
    }

private:
    NatManager& m_;
    std::atomic<bool> run_{true};
    std::thread t_;
};

}  // namespace nattest
