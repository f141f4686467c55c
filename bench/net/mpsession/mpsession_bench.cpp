// A host frame with 12 clients that sent 100 messages each (team, mute and
// talk requests and chat lines to everybody): the messages are queued as
// the transport's handler queues them, then the frame drains the queue,
// counts each against its sender's limits, checks and handles every
// message (chat lines forwarded into the reliable bundle, records changed,
// state deltas) and flushes the bundle; once with the players' limits on
// (the options' values) and once without them. The reference copies the
// same bytes once; beside them the queue alone (the messages queued and
// drained, nothing handled), the bound of the other two, and the queue with
// the checks every request passes before it is handled (then dropped), the
// bound of any host that checks what it receives. Bytes per second;
// the ratio lines at the end (--benchmark_repetitions=3 for medians).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "support/ratios.h"
#include "net/messages.h"
#include "net/session/gserver.h"
#include "net/wire.h"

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

// Frames of the host with the messages of every player queued: each frame
// in a second of its own, so the players' limits (when on, at the options'
// values) count every message and hold none back.
void Frames(benchmark::State& state, BenchHost& host) {
    for (auto _ : state) {
        for (const auto& [id, m] : Messages()) host.PushCopy(m.data(), m.size(), id);
        host.Tick(1.0f);
        host.FlushBundles();
        benchmark::DoNotOptimize(host.sentBytes);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

void HostFrame(benchmark::State& state, bool limits) {
    BenchHost host;
    if (!limits) host.Guard.SetLimits({0, 0});
    Frames(state, host);
}

void BM_HostFrame(benchmark::State& state) { HostFrame(state, true); }
void BM_HostFrameNoLimits(benchmark::State& state) { HostFrame(state, false); }

// The same frame with a host that hands nothing on: what queueing each
// message as the transport's handler does (a lock and a copy each) and
// draining the queue cost alone, the most a host frame can reach.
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

// The least a frame does with the bytes: one copy of each message.
void BM_CopyBytes(benchmark::State& state) {
    std::vector<uint8_t> to(TotalBytes());
    for (auto _ : state) {
        size_t at = 0;
        for (const auto& [id, m] : Messages()) {
            std::memcpy(to.data() + at, m.data(), m.size());
            at += m.size();
        }
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * TotalBytes()));
}

BENCHMARK(BM_HostFrame);
BENCHMARK(BM_HostFrameNoLimits);
BENCHMARK(BM_QueueOnly);
BENCHMARK(BM_ChecksOnly);
BENCHMARK(BM_CopyBytes);

}  // namespace

int main(int argc, char** argv) {
    return bench_support::RunWithRatios(argc, argv,
                                        "Throughput of a host frame with 12 clients (higher is faster)",
                                        {{"host frame (drain, handle, flush) / copying the bytes",
                                          "BM_HostFrame", "BM_CopyBytes", "bytes_per_second", ""},
                                         {"host frame without the players' limits / copying the bytes",
                                          "BM_HostFrameNoLimits", "BM_CopyBytes", "bytes_per_second", ""},
                                         {"queueing and draining alone / copying the bytes", "BM_QueueOnly",
                                          "BM_CopyBytes", "bytes_per_second", ""},
                                         {"queueing, draining and checking alone / copying the bytes",
                                          "BM_ChecksOnly", "BM_CopyBytes", "bytes_per_second", ""}});
}
