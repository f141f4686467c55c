// A battle of 2 x 30 demo ships closing on each other, 240 frames of 1/60 s
// after 30 frames of warming up, made afresh for each run:
// - in single player: the battle alone;
// - on a host with one client joined over the loopback transport: the
//   battle's records go into the host's reliable bundle, and each frame the
//   host also runs its session frame (queue, clocks, deltas) and flushes
//   the bundles to the client, whose transport thread receives them.
// Time per frame; the ratio host / single player closes the output (goal
// at most 1.5; --benchmark_repetitions=3 for medians). The counters give
// what the battle recorded and the client received per frame, and where the
// host's frame went (the battle, the session's frame, the flush; in
// microseconds per frame, warming up included). The ships have no race AIs
// (the same battle every run): they close on each other as ordered.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/options.h"
#include "net/bundle.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "platform/net/address.h"
#include "platform/net/client.h"
#include "platform/net/server.h"
#include "support/demoworld.h"
#include "support/ratios.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "universe/ulocation.h"
#include "universe/uuniverse.h"

namespace {

constexpr int kShipsPerSide = 30;
constexpr float kFrame = 1.0f / 60;
constexpr int kWarmFrames = 30, kFrames = 240;

// The host's side of the battle's link: records into the host's bundle.
struct HostLink : TNetLink {
    GServer* host = nullptr;
    uint64_t bytes = 0;
    bool HostSession() const override { return true; }
    bool InSession() const override { return true; }
    bool IsClient() const override { return false; }
    void Append(const uint8_t* d, size_t n) override {
        bytes += n;
        host->AppendRecord(d, n);
    }
    void Send(const uint8_t*, size_t) override {}
};

// The client: its transport thread counts what arrives.
struct Client {
    std::atomic<bool> connected{false};
    std::atomic<int> result{1};
    std::atomic<uint64_t> bytes{0}, messages{0};
    NetClient net;

    static NetResult Handler(void* self, NetMsg id, void* message) {
        auto& c = *static_cast<Client*>(self);
        if (id == NetMsg::ConnectComplete) {
            c.result = static_cast<int>(static_cast<NetMsgConnectComplete*>(message)->Result);
            c.connected = true;
        } else if (id == NetMsg::Receive) {
            c.bytes += static_cast<NetMsgReceive*>(message)->Size;
            ++c.messages;
        }
        return NetResult::Ok;
    }
};

struct World : bench_support::DemoWorld {
    ULocation* location = nullptr;
    std::string logFolder;

    bool Init() {
        if (!Open(QUARN_GAME_DIR)) return false;
        universe->EnergySystem.Period = 0.04f;
        DropRaceAIs();
        location = AddBenchLocation();
        char folder[] = "/tmp/mpbattle.XXXXXX";
        if (!mkdtemp(folder)) return false;
        logFolder = folder;
        return true;
    }
    ~World() override {
        if (!logFolder.empty()) rmdir(logFolder.c_str());
    }
    // Two lines of 30 ships 3000 apart, each ship ordered at the other line.
    std::unique_ptr<TScene> NewBattle(bool announce) {
        auto s = std::make_unique<TScene>();
        s->DS = ds.get();
        if (!s->Init(nullptr, 0, {location})) return nullptr;
        for (int i = 0; i < 2 * kShipsPerSide; ++i) {
            const int side = i % 2, row = i / 2;
            TShip* t = s->Ship_Create(1 + side, 0, 1 + side, "Bench", 0);
            if (!t) return nullptr;
            t->DelUShip = 1;
            for (int type : {1, 2}) t->InstallDevice(type, 0);
            const float z = side ? 3000.0f : 0.0f;
            t->PutAt(Vector3(float(row % 10) * 400, float(row / 10) * 300, z), {0, 0, 0});
            t->PlayerIndex = side;
            if (announce) t->SendCreate();
            t->MvPos.MoveTo(3.0f, Vector3(float(row % 10) * 400, float(row / 10) * 300, 3000.0f - z), {});
        }
        return s;
    }
};

World* gWorld = nullptr;

void BM_SinglePlayerFrame(benchmark::State& state) {
    SetTNetLink(nullptr);
    auto battle = gWorld ? gWorld->NewBattle(false) : nullptr;
    if (!battle) {
        state.SkipWithError("no battle");
        return;
    }
    for (int i = 0; i < kWarmFrames; ++i) battle->Process(kFrame);
    for (auto _ : state) battle->Process(kFrame);
    battle.reset();
    Vars::ClearMPIDs();
}
BENCHMARK(BM_SinglePlayerFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A playing host on loopback with one client joined; null when either
// could not start.
struct Session {
    GServer host{&SessionWorld()};
    Client client;
    uint32_t clientId = 0;

    bool Start(const std::string& logFolder) {
        MultiplayerOptions& mp = Options::Block.Multiplayer;
        mp.Port = 0;
        mp.HostMaxPlayers = 12;
        mp.HostInternet = 0;
        mp.HostPassword[0] = 0;
        wire::CopyText(mp.PlayerName, sizeof mp.PlayerName, "Host");
        host.LogFolder = logFolder;
        host.BanListFolder = logFolder;
        if (!host.Init()) return false;
        const uint16_t port = static_cast<NetServer*>(host.GetDirectPlay())->GamePort();
        if (client.net.Initialize(&client, &Client::Handler, 0) != NetResult::Ok) return false;
        NetAppDesc d;
        d.Application = SessionApplicationGuid();
        NetAddress at;
        at.SetText(kNetKeyHostname, "127.0.0.1");
        at.SetNumber(kNetKeyPort, port);
        const std::vector<uint8_t> record = ConnectRecord::ForThisPlayer().Pack(7);
        if (client.net.Connect(d, at, NetAddress(), record.data(), record.size(), nullptr) != NetResult::Pending)
            return false;
        // The host's frames run while the client joins.
        for (int i = 0; i < 500; ++i) {
            host.Tick(0.01f);
            host.FlushBundles();
            if (client.connected && client.result == 0) {
                clientId = client.net.OwnPlayerId();
                if (host.FindPlayerIndex(clientId) >= 0) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    ~Session() { client.net.Close(); }
};

void BM_HostFrame(benchmark::State& state) {
    if (!gWorld) {
        state.SkipWithError("no battle");
        return;
    }
    auto session = std::make_unique<Session>();
    if (!session->Start(gWorld->logFolder)) {
        state.SkipWithError("the client could not join the host");
        return;
    }
    HostLink link;
    link.host = &session->host;
    SetTNetLink(&link);
    auto battle = gWorld->NewBattle(true);
    if (!battle) {
        state.SkipWithError("no battle");
        SetTNetLink(nullptr);
        return;
    }
    double battleS = 0, sessionS = 0, flushS = 0;
    auto frame = [&] {
        auto a = std::chrono::steady_clock::now();
        battle->Process(kFrame);
        auto b = std::chrono::steady_clock::now();
        session->host.Tick(kFrame);
        auto c = std::chrono::steady_clock::now();
        session->host.FlushBundles();
        auto d = std::chrono::steady_clock::now();
        battleS += std::chrono::duration<double>(b - a).count();
        sessionS += std::chrono::duration<double>(c - b).count();
        flushS += std::chrono::duration<double>(d - c).count();
    };
    for (int i = 0; i < kWarmFrames; ++i) frame();
    const uint64_t bytesBefore = session->client.bytes, messagesBefore = session->client.messages,
                   recordedBefore = link.bytes;
    for (auto _ : state) frame();
    // What the timed frames sent, as far as it arrived within a moment.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    state.counters["client_bytes_per_frame"] = double(session->client.bytes - bytesBefore) / kFrames;
    state.counters["battle_us"] = battleS * 1e6 / (kFrames + kWarmFrames);
    state.counters["session_us"] = sessionS * 1e6 / (kFrames + kWarmFrames);
    state.counters["flush_us"] = flushS * 1e6 / (kFrames + kWarmFrames);
    state.counters["record_bytes_per_frame"] = double(link.bytes - recordedBefore) / kFrames;
    state.counters["client_messages_per_frame"] = double(session->client.messages - messagesBefore) / kFrames;
    battle.reset();
    Vars::ClearMPIDs();
    SetTNetLink(nullptr);
    session.reset();
}
BENCHMARK(BM_HostFrame)->Iterations(kFrames)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    LogEnable(false);
    NetUseLoopbackForTests(NetFreeLoopbackPort());
    World world;
    if (world.Init()) gWorld = &world;
    else std::fprintf(stderr, "the battle could not be built from %s\n", QUARN_GAME_DIR);
    const std::string single = "BM_SinglePlayerFrame/iterations:" + std::to_string(kFrames) + "/real_time",
                      host = "BM_HostFrame/iterations:" + std::to_string(kFrames) + "/real_time";
    return bench_support::RunWithRatios(
        argc, argv, "A battle of 2 x 30 ships: the host's frame with one client (lower is faster)",
        {{"host frame / single-player frame (wall clock)", host, single, bench_support::kRealTime, "<= 1.5"},
         {"host frame / single-player frame (CPU)", host, single, bench_support::kCpuTime, "<= 1.5"}});
}
