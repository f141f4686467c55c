// Guaranteed 1 KB messages from a host to 12 clients on loopback. Each
// iteration sends a batch of messages to every client and waits until all
// of them arrived; items are messages delivered (batch x clients).
// Reference: plain ENet, one host and 12 client hosts, each client serviced
// on its own thread as the transport's are, the host sending and servicing
// on one thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/net/client.h"
#include "platform/net/server.h"
#include "support/ratios.h"

namespace {

// Both benchmarks connect all clients before timing, send a batch per iteration and wait for a
// running total of arrivals. The transport's clients report through ClientHandler into the global
// counters, while the ENet reference counts in local atomics fed by one thread per client. Totals
// are not reset between iterations; the target grows instead, so each iteration ends when every
// message sent so far has arrived.
constexpr int kClients = 12;
constexpr int kBatch = 200;
constexpr size_t kSize = 1024;

// Relaxed order is enough for this counter, as it only carries a number and no other data is read
// on the strength of it.
std::atomic<int64_t> g_received{0};
std::atomic<int> g_joined{0};

NetResult ClientHandler(void*, NetMsg id, void* message) {
    if (id == NetMsg::Receive) g_received.fetch_add(1, std::memory_order_relaxed);
    if (id == NetMsg::ConnectComplete && static_cast<NetMsgConnectComplete*>(message)->Result == NetResult::Ok)
        g_joined.fetch_add(1);
    return NetResult::Ok;
}
NetResult HostHandler(void*, NetMsg, void*) { return NetResult::Ok; }

// Polls with a sleep of at least 200 microseconds, so an iteration can end that much after its
// last message; the batch must be large enough to make this small.
void WaitUntil(const std::atomic<int64_t>& counter, int64_t target) {
    while (counter.load(std::memory_order_relaxed) < target) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void BM_TransportHostToTwelve(benchmark::State& state) {
    NetUseLoopbackForTests(NetFreeLoopbackPort());
    NetServer server;
    server.Initialize(nullptr, &HostHandler, 0);
    NetAppDesc desc;
    desc.Application = NetGuid::Random();
    if (server.Host(desc, NetAddress()) != NetResult::Ok) {
        state.SkipWithError("host failed");
        return;
    }
    std::vector<std::unique_ptr<NetClient>> clients;
    // The counters are global and the library may call this function several times while it
    // settles the iteration count, so each call starts them from zero.
    g_joined = 0;
    NetAddress at;
    at.SetText(kNetKeyHostname, "127.0.0.1");
    at.SetNumber(kNetKeyPort, server.GamePort());
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<NetClient>());
        clients.back()->Initialize(nullptr, &ClientHandler, 0);
        clients.back()->Connect(desc, at, NetAddress(), nullptr, 0, nullptr);
    }
    while (g_joined < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<uint8_t> message(kSize, 0x5A);
    g_received = 0;
    int64_t expected = 0;
    for (auto _ : state) {
        for (int m = 0; m < kBatch; ++m)
            server.SendTo(kNetAllPlayers, message.data(), message.size(), 0, kNetSendGuaranteed);
        // One iteration adds 200 * 12 = 2400; after three the target is 7200. The braces widen the
        // product to 64 bits.
        expected += int64_t{kBatch} * kClients;
        WaitUntil(g_received, expected);
    }
    state.SetItemsProcessed(expected);
    for (auto& c : clients) c->Close();
    server.Close();
    NetUseLoopbackForTests(0);
}
BENCHMARK(BM_TransportHostToTwelve)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainEnetHostToTwelve(benchmark::State& state) {
    NetEnsureEnet();
    ENetAddress where{};
    where.host = htonl(INADDR_LOOPBACK);
    where.port = 0;
    ENetHost* host = enet_host_create(&where, kClients, 2, 0, 0);
    ENetAddress bound{};
    // Port 0 let the system choose a free port, so the real one is read back from the socket
    // before any client connects. The host is then set to loopback again as the address to connect
    // to.
    enet_socket_get_address(host->socket, &bound);
    bound.host = htonl(INADDR_LOOPBACK);
    std::vector<ENetHost*> ends;
    for (int i = 0; i < kClients; ++i) {
        ends.push_back(enet_host_create(nullptr, 1, 2, 0, 0));
        // This only starts the handshake; it completes while both ends are being serviced, hence
        // the client threads and the accepting loop below.
        enet_host_connect(ends.back(), &bound, 2, 0);
    }
    std::atomic<bool> stop{false};
    std::atomic<int64_t> received{0};
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    // Each thread services its own ENetHost and no other, since a host may not be used from two
    // threads at once. `end` is captured by value because the loop variable changes; the counters
    // are captured by reference and outlive the threads, which are joined below.
    for (ENetHost* end : ends)
        threads.emplace_back([&, end] {
            ENetEvent ev;
            while (!stop) {
                if (enet_host_service(end, &ev, 1) <= 0) continue;
                if (ev.type == ENET_EVENT_TYPE_CONNECT) connected.fetch_add(1);
                if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
                    received.fetch_add(1, std::memory_order_relaxed);
                    enet_packet_destroy(ev.packet);
                }
            }
        });
    ENetEvent ev;
    // Both sides must have seen the connection. A broadcast skips peers that are not yet
    // connected, and a message missed that way would leave the wait for the total without an end.
    int accepted = 0;
    while (accepted < kClients || connected < kClients)
        if (enet_host_service(host, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_CONNECT) ++accepted;
    std::vector<uint8_t> message(kSize, 0x5A);
    int64_t expected = 0;
    for (auto _ : state) {
        for (int m = 0; m < kBatch; ++m) {
            // The packet copies the message and belongs to ENet after the broadcast, so it is not
            // destroyed here.
            enet_host_broadcast(host, 0, enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(host);
        }
        expected += int64_t{kBatch} * kClients;
        // The host keeps servicing instead of sleeping, because acknowledgements and resends are
        // handled only inside the service call.
        while (received.load(std::memory_order_relaxed) < expected) {
            if (enet_host_service(host, &ev, 1) > 0 && ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    state.SetItemsProcessed(expected);
    // Threads stop and join before their hosts are destroyed; each notices the flag after a
    // service call of about 1 ms at most when idle.
    stop = true;
    for (std::thread& t : threads) t.join();
    for (ENetHost* end : ends) enet_host_destroy(end);
    enet_host_destroy(host);
}
BENCHMARK(BM_PlainEnetHostToTwelve)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Guaranteed 1 KB messages from a host to 12 clients (higher is faster)",
        {{"session transport / plain ENet", "BM_TransportHostToTwelve/real_time",
          "BM_PlainEnetHostToTwelve/real_time", "items_per_second", ""}});
}
