// Session datagrams of 512 bytes (frames of the session transport, the only
// datagrams a relay carries) from a client's game socket to the host's:
// through the client's relay, the traversal peers and the host's relay, and
// (the reference) straight between the same two sockets. Each iteration
// sends a batch and reads what arrives within a bound; items are datagrams
// delivered; the ratio line at the end is the relay's rate over the direct
// one. The idle case reports the CPU share of a manager whose relay thread
// watches 10 quiet relays.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "net/nat/natmanager.h"
#include "platform/net/facilitator.h"
#include "support/ratios.h"

namespace {

constexpr int kBatch = 64;
constexpr size_t kSize = 512;
constexpr uint32_t kLoopback = 0x7F000001;

struct Sock {
    int fd;
    PeerAddress at;
    Sock() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = PeerAddress{kLoopback, 0}.ToSockaddr();
        socklen_t len = sizeof a;
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        const int buf = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
        at = PeerAddress::FromSockaddr(a);
    }
    ~Sock() { close(fd); }
    // Reads up to n datagrams, waiting at most 50 ms for each.
    int Drain(int n) const {
        uint8_t b[2048];
        int got = 0;
        while (got < n) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) break;
            while (got < n && recv(fd, b, sizeof b, MSG_DONTWAIT) > 0) ++got;
        }
        return got;
    }
};

NatConfig Config(uint16_t facilitatorPort) {
    NatConfig c;
    c.peerPort = 0;
    c.bindIp = kLoopback;
    c.facilitatorPort = facilitatorPort;
    c.connectAttempts = 2;
    return c;
}

// Sends batches and counts what arrives (items: datagrams delivered).
void Pump(benchmark::State& state, const Sock& from, const Sock& to, const PeerAddress& target) {
    // An ENet frame of one unsequenced send filling the 512 bytes.
    std::vector<uint8_t> payload(kSize, 0x5A);
    const uint16_t data = static_cast<uint16_t>(kSize - 10);
    const uint8_t head[10] = {0x00, 0x01, 0x49, 0x00, 0x00, 0x00, 0x00, 0x07, uint8_t(data >> 8), uint8_t(data)};
    std::copy(head, head + 10, payload.begin());
    int64_t delivered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) UdpPeer::SendRaw(from.fd, payload.data(), payload.size(), target);
        delivered += to.Drain(kBatch);
    }
    state.SetItemsProcessed(delivered);
    state.counters["lost"] = static_cast<double>(state.iterations() * kBatch - delivered);
}

void BM_DirectUdp(benchmark::State& state) {
    Sock a, b;
    Pump(state, a, b, b.at);
}

void BM_ThroughRelayPair(benchmark::State& state) {
    Facilitator f;
    if (!f.Start(0, kLoopback, {})) {
        state.SkipWithError("facilitator");
        return;
    }
    NatManager host(Config(f.Port())), client(Config(f.Port()));
    if (!host.Start() || !client.Start()) {
        state.SkipWithError("managers");
        return;
    }
    host.SetState(NatManager::kHost);
    client.SetState(NatManager::kClientReady);
    Sock clientGame, hostGame;
    PeerAddress hostRelay, clientRelay;
    host.AddRelayEntry(client.Peer()->BoundAddress(), hostGame.at, &hostRelay, host.OwnGuid(),
                       client.OwnGuid(), PeerAddress{});
    client.AddRelayEntry(host.Peer()->BoundAddress(), clientGame.at, &clientRelay, client.OwnGuid(),
                         host.OwnGuid(), PeerAddress{});
    Pump(state, clientGame, hostGame, clientRelay);
}

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

void BM_IdleTenRelays(benchmark::State& state) {
    Facilitator f;
    if (!f.Start(0, kLoopback, {})) {
        state.SkipWithError("facilitator");
        return;
    }
    NatManager m(Config(f.Port()));
    if (!m.Start()) {
        state.SkipWithError("manager");
        return;
    }
    Sock game;
    for (int i = 0; i < 10; ++i)
        m.AddRelayEntry(PeerAddress{kLoopback, static_cast<uint16_t>(40000 + i)}, game.at, nullptr,
                        m.OwnGuid(), PeerGuid::Of(100 + static_cast<uint64_t>(i)), PeerAddress{});
    f.Stop();  // nothing else in the process works while we measure
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = CpuSeconds();
        const auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cpu += CpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    }
    state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

}  // namespace

BENCHMARK(BM_DirectUdp)->UseRealTime();
BENCHMARK(BM_ThroughRelayPair)->UseRealTime();
BENCHMARK(BM_IdleTenRelays)->Iterations(5)->UseRealTime();

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Session datagrams of 512 bytes on loopback (higher is faster)",
        {{"through a relay pair / straight between the sockets", "BM_ThroughRelayPair/real_time",
          "BM_DirectUdp/real_time", "items_per_second", ""}});
}
