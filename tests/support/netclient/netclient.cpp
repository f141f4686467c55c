// netclient: a small command-line client of the session transport.
//
//   netclient list [--app GUID] [--host HOST[:PORT]] [--seconds S]
//       Enumerates (the local network, or one host) and prints one line per
//       session the first time it answers:
//         host 127.0.0.1:2302 name="..." players=1/12 instance=<hex>
//       followed, when the answer carries a host record, by
//         record name="..." descr="..." mod="..." game="..." type="..." state=0 password=0 dedicated=0 players=0/12
//   netclient join HOST[:PORT] [--app GUID] [--password P] [--name N]
//                  [--mod M] [--send TEXT]... [--expect N] [--seconds S]
//       Joins with a connect record (identity "netclient", mod M) and prints
//         connected <own id>      or   refused <result>
//         receive <sender> <size> <text or hex>
//         terminated <reason>
//       sends each TEXT (with its zero) guaranteed after joining, and ends
//       after N messages (default: when the time is up).
//
// The application GUID defaults to the game's. With QUARN_NET_TEST_PORT in
// the environment (or --test-port N) everything stays on loopback. Exit
// code: 0 done, 1 refused or failed, 2 bad command line.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "net/bundle.h"
#include "net/hostinfo.h"
#include "platform/net/client.h"

namespace {

constexpr const char* kGameGuid = "{42DF1E40-5420-4501-8B59-D7640282AAEF}";

struct State {
    std::mutex m;
    std::condition_variable cv;
    std::set<std::string> seen;
    bool done = false;
    NetResult result = NetResult::Pending;
    size_t received = 0;
    bool ended = false;
};

std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) s += d[p[i] >> 4], s += d[p[i] & 15];
    return s;
}

std::string Printable(const uint8_t* p, size_t n) {
    size_t len = n;
    if (len && p[len - 1] == 0) --len;
    for (size_t i = 0; i < len; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return Hex(p, n);
    return std::string(reinterpret_cast<const char*>(p), len);
}

NetResult Handler(void* self, NetMsg id, void* message) {
    State& s = *static_cast<State*>(self);
    std::lock_guard<std::mutex> g(s.m);
    switch (id) {
    case NetMsg::EnumHostsResponse: {
        auto* m = static_cast<NetMsgEnumHostsResponse*>(message);
        const std::string instance = Hex(m->Desc->Instance.Bytes, 16);
        if (!s.seen.insert(instance).second) break;
        char host[64];
        uint32_t port = 0;
        m->Sender->GetText(kNetKeyHostname, host, sizeof host);
        m->Sender->GetNumber(kNetKeyPort, &port);
        std::printf("host %s:%u name=\"%s\" players=%u/%u instance=%s\n", host, port, m->Desc->SessionName.c_str(),
                    m->Desc->CurrentPlayers, m->Desc->MaxPlayers, instance.c_str());
        HostInfo h;
        if (h.Read(m->Desc->ReservedData.data(), m->Desc->ReservedData.size()))
            std::printf("record name=\"%s\" descr=\"%s\" mod=\"%s\" game=\"%s\" type=\"%s\" state=%u password=%u "
                        "dedicated=%u players=%u/%u\n",
                        h.HostName, h.Description, h.ModName, h.GameName, h.GameType, h.GameState, h.PasswordFlag,
                        h.Dedicated, h.CurrentPlayers, h.MaxPlayers);
        std::fflush(stdout);
        break;
    }
    case NetMsg::ConnectComplete: {
        auto* m = static_cast<NetMsgConnectComplete*>(message);
        s.result = m->Result;
        if (m->Result == NetResult::Ok) std::printf("connected %u\n", m->OwnPlayerId);
        else std::printf("refused %s\n", NetResultName(m->Result));
        std::fflush(stdout);
        break;
    }
    case NetMsg::Receive: {
        auto* m = static_cast<NetMsgReceive*>(message);
        std::printf("receive %u %zu %s\n", m->SenderId, m->Size, Printable(m->Data, m->Size).c_str());
        std::fflush(stdout);
        ++s.received;
        break;
    }
    case NetMsg::TerminateSession:
        std::printf("terminated %s\n", NetResultName(static_cast<NetMsgTerminateSession*>(message)->Reason));
        std::fflush(stdout);
        s.ended = true;
        break;
    default: break;
    }
    s.cv.notify_all();
    return NetResult::Ok;
}

NetAddress ParseHost(const std::string& text) {
    NetAddress a;
    const size_t colon = text.rfind(':');
    a.SetText(kNetKeyHostname, text.substr(0, colon));
    if (colon != std::string::npos) a.SetNumber(kNetKeyPort, static_cast<uint32_t>(std::strtoul(text.c_str() + colon + 1, nullptr, 10)));
    return a;
}

int Usage() {
    std::fprintf(stderr, "usage: netclient list [--app GUID] [--host HOST[:PORT]] [--seconds S]\n"
                         "       netclient join HOST[:PORT] [--app GUID] [--password P] [--name N] [--mod M]\n"
                         "                      [--send TEXT]... [--expect N] [--seconds S] [--test-port N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    const std::string mode = argv[1];
    std::string app = kGameGuid, password, name = "netclient", mod, host;
    std::vector<std::string> sends;
    double seconds = 3;
    size_t expect = 0;
    int at = 2;
    if (mode == "join") {
        if (argc < 3) return Usage();
        host = argv[at++];
    } else if (mode != "list") {
        return Usage();
    }
    for (; at < argc; ++at) {
        const std::string opt = argv[at];
        if (at + 1 >= argc) return Usage();
        const std::string v = argv[++at];
        if (opt == "--app") app = v;
        else if (opt == "--host") host = v;
        else if (opt == "--password") password = v;
        else if (opt == "--name") name = v;
        else if (opt == "--mod") mod = v;
        else if (opt == "--send") sends.push_back(v);
        else if (opt == "--expect") expect = std::strtoul(v.c_str(), nullptr, 10);
        else if (opt == "--seconds") seconds = std::strtod(v.c_str(), nullptr);
        else if (opt == "--test-port") NetUseLoopbackForTests(static_cast<uint16_t>(std::strtoul(v.c_str(), nullptr, 10)));
        else return Usage();
    }
    NetAppDesc desc;
    desc.Application = NetGuid::FromText(app.c_str());
    if (desc.Application.IsZero()) return Usage();
    State state;
    NetClient client;
    if (client.Initialize(&state, &Handler, 0) != NetResult::Ok) return 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));

    if (mode == "list") {
        if (client.EnumHosts(desc, host.empty() ? NetAddress() : ParseHost(host), NetAddress(), 0, 250, 0, nullptr,
                             nullptr) != NetResult::Pending)
            return 1;
        std::unique_lock<std::mutex> g(state.m);
        state.cv.wait_until(g, deadline, [] { return false; });
        g.unlock();
        client.Close();
        return 0;
    }

    ConnectRecord record;
    std::strncpy(record.IdentityCode, "netclient", sizeof record.IdentityCode - 1);
    std::strncpy(record.ModName, mod.c_str(), sizeof record.ModName - 1);
    const std::vector<uint8_t> data = record.Pack(0x5A);
    client.SetClientInfo({name, 0, 0});
    desc.Password = password;
    if (client.Connect(desc, ParseHost(host), NetAddress(), data.data(), data.size(), nullptr) != NetResult::Pending)
        return 1;
    std::unique_lock<std::mutex> g(state.m);
    if (!state.cv.wait_until(g, deadline, [&] { return state.result != NetResult::Pending; }) ||
        state.result != NetResult::Ok) {
        g.unlock();
        client.Close();
        return 1;
    }
    g.unlock();
    for (const std::string& s : sends)
        client.Send(reinterpret_cast<const uint8_t*>(s.c_str()), s.size() + 1, 0, kNetSendGuaranteed);
    g.lock();
    state.cv.wait_until(g, deadline, [&] { return state.ended || (expect && state.received >= expect); });
    g.unlock();
    client.Close();
    return 0;
}
