// A host frame with 12 clients that sent 100 messages each (team, mute and
// talk requests and chat lines to everybody): the messages arrive as the
// transport delivers them (each a received packet kept as a transport
// buffer and handed to the host's handler on the network thread, which
// queues it with PushBuffer), then the frame drains the queue, counts each
// against its sender's limits, checks and handles every message (chat lines
// forwarded into the reliable bundle, records changed, state deltas),
// returns every buffer and flushes the bundle; once with the players'
// limits on (the options' values) and once without them. The reference is
// the checks-only host: the same delivery and queue, every request checked
// as it must be before a host may act on it, then dropped. Beside them the
// queue alone (delivered and drained, nothing checked), the bound of both,
// and the host frame and the checks-only host in turn, frame by frame.
// Bytes per second; the ratio lines at the end (--benchmark_repetitions=3
// for medians).
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <time.h>

#include <cstring>
#include <vector>

#include "net/messages.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "platform/net/endpoint.h"
#include "support/ratios.h"

namespace {

constexpr int kClients = 12;
constexpr int kMessagesEach = 100;

// A host without a transport: flushing seals and drops the bundle.
class BenchHost : public GServer {
public:
    BenchHost() : GServer(&SessionWorld()) {
        InitWithoutTransport();
        for (int t = 1; t <= 2; ++t) {
            Block.Teams[t].TeamId = t;
            Block.Teams[t].TeamChangeEnabled = 1;
        }
        for (int i = 0; i < kClients; ++i) {
            Block.Players[i].PlayerId = 1000 + i;
            Block.Players[i].State = 1;
            Block.Players[i].Team = 1 + i % 2;
            ConnectSlots[i].InUse = true;
        }
    }
    size_t sentBytes = 0;

protected:
    void Transmit(uint32_t, const uint8_t*, size_t length, bool) override { sentBytes += length; }
};

const std::vector<std::pair<uint32_t, GameMessage>>& Messages() {
    static const std::vector<std::pair<uint32_t, GameMessage>> all = [] {
        std::vector<std::pair<uint32_t, GameMessage>> m;
        for (int k = 0; k < kMessagesEach; ++k)
            for (int i = 0; i < kClients; ++i) {
                const uint32_t id = 1000 + i;
                switch (k % 4) {
                case 0: m.emplace_back(id, msgbuild::ChatLine(id, 0xFF, "ships on the left flank, turn now")); break;
                case 1: m.emplace_back(id, msgbuild::MuteRequest(id, 1000 + (i + 1) % kClients, k % 8 == 1)); break;
                case 2: m.emplace_back(id, msgbuild::TalkRequest(id, k % 8 == 2)); break;
                default: m.emplace_back(id, msgbuild::TeamRequest(id, static_cast<uint8_t>(1 + (k / 4 + i) % 2))); break;
                }
            }
        return m;
    }();
    return all;
}

size_t TotalBytes() {
    size_t n = 0;
    for (const auto& [id, m] : Messages()) n += m.size();
    return n;
}

// What the transport's network thread does with each received message:
// the packet ENet received (a kind byte before the message), kept as a
// transport buffer and handed to the host's handler, which queues it; a
// buffer the handler does not keep is returned at once.
void Deliver(GServer& host, uint32_t sender, const GameMessage& m) {
    ENetPacket* packet = enet_packet_create(nullptr, m.size() + 1, ENET_PACKET_FLAG_RELIABLE);
    packet->data[0] = 0;
    std::memcpy(packet->data + 1, m.data(), m.size());
    NetMsgReceive r;
    r.SenderId = sender;
    r.Data = packet->data + 1;
    r.Size = m.size();
    r.Buffer = NetHoldBuffer(packet);
    if (GServer::ServerMsgHandler(&host, NetMsg::Receive, &r) != NetResult::Pending)
        NetReturnBuffer(r.Buffer);
}

// One frame of the host with the messages of every player delivered: each
// frame in a second of its own, so the players' limits (when on, at the
// options' values) count every message and hold none back.
void Frame(BenchHost& host) {
    for (const auto& [id, m] : Messages()) Deliver(host, id, m);
    host.Tick(1.0f);
    host.FlushBundles();
    benchmark::DoNotOptimize(host.sentBytes);
}

// Frames of one host; every buffer is back with the transport after them.
void Frames(benchmark::State& state, BenchHost& host) {
    NetEnsureEnet();
    const size_t heldBefore = NetHeldBuffers();
    for (auto _ : state) Frame(host);
    if (NetHeldBuffers() != heldBefore) state.SkipWithError("the frame kept transport buffers");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

void HostFrame(benchmark::State& state, bool limits) {
    BenchHost host;
    if (!limits) host.Guard.SetLimits({0, 0});
    Frames(state, host);
}

void BM_HostFrame(benchmark::State& state) { HostFrame(state, true); }
void BM_HostFrameNoLimits(benchmark::State& state) { HostFrame(state, false); }

// The same frame with a host that hands nothing on: what delivering and
// queueing each message as the transport does and draining the queue cost
// alone, the most any host frame can reach.
class QueueOnlyHost : public BenchHost {
public:
    void HandleMessage(const uint8_t*, size_t, uint32_t) override {}
};

void BM_QueueOnly(benchmark::State& state) {
    QueueOnlyHost host;
    Frames(state, host);
}

// The same frame with a host that only checks what every request needs
// checked before the host may act on it (the sender's limits, the record's
// form, its values, the sender's own record) and then drops it: the least
// a host that trusts nothing it receives can do with a frame.
class ChecksOnlyHost : public BenchHost {
public:
    size_t taken = 0;
    void HandleMessage(const uint8_t* m, size_t n, uint32_t sender) override {
        const uint16_t id = n >= 2 ? wire::Get16(m, 0) : 0;
        if (!Guard.Admit(sender, id, n)) return;
        if (CheckMessage(m, n, MsgSide::Client) != MsgCheck::Ok || CheckRequestValues(m, n)) return;
        // Each of the frame's requests names its sender at byte 2.
        const uint32_t claimed = wire::Get32(m, 2);
        if (claimed == sender && FindPlayer(claimed)) ++taken;
    }
};

void BM_ChecksOnly(benchmark::State& state) {
    ChecksOnlyHost host;
    Frames(state, host);
    if (host.taken != state.iterations() * Messages().size()) state.SkipWithError("a message was not taken");
}

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The host frame and the checks-only host's frame in turn, each iteration a
// frame of both, each frame timed on the thread's CPU clock: a busy
// machine's load, which changes while benchmarks run one after the other,
// weighs on both alike. Counters: bytes per CPU second of each.
void BM_HostBesideChecksOnly(benchmark::State& state) {
    NetEnsureEnet();
    const size_t heldBefore = NetHeldBuffers();
    BenchHost host;
    ChecksOnlyHost checks;
    double hostSeconds = 0, checksSeconds = 0;
    for (auto _ : state) {
        const double t0 = ThreadCpuSeconds();
        Frame(host);
        const double t1 = ThreadCpuSeconds();
        Frame(checks);
        hostSeconds += t1 - t0;
        checksSeconds += ThreadCpuSeconds() - t1;
    }
    if (NetHeldBuffers() != heldBefore) state.SkipWithError("the frame kept transport buffers");
    if (checks.taken != state.iterations() * Messages().size())
        state.SkipWithError("a message was not taken");
    const double bytes = static_cast<double>(state.iterations() * TotalBytes());
    state.counters["host_bytes_per_cpu_s"] = hostSeconds > 0 ? bytes / hostSeconds : 0;
    state.counters["checks_only_bytes_per_cpu_s"] = checksSeconds > 0 ? bytes / checksSeconds : 0;
}

BENCHMARK(BM_HostFrame);
BENCHMARK(BM_HostFrameNoLimits);
BENCHMARK(BM_QueueOnly);
BENCHMARK(BM_ChecksOnly);
BENCHMARK(BM_HostBesideChecksOnly);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(
        argc, argv, "Throughput of a host frame with 12 clients (higher is faster)",
        {{"host frame (drain, handle, flush) / checks-only host, frames in turn", "BM_HostBesideChecksOnly",
          "BM_HostBesideChecksOnly", "host_bytes_per_cpu_s", ">= 0.7", "checks_only_bytes_per_cpu_s"},
         {"host frame / checks-only host, run one after the other", "BM_HostFrame", "BM_ChecksOnly",
          "bytes_per_second", ""},
         {"host frame without the players' limits / checks-only host", "BM_HostFrameNoLimits",
          "BM_ChecksOnly", "bytes_per_second", ""},
         {"checks-only host / queueing and draining alone", "BM_ChecksOnly", "BM_QueueOnly",
          "bytes_per_second", ""}});
}
