/*
 * Keeps an address as named text and number components, converts it to and from an IPv4 socket
 * address, and works out which broadcast targets, local addresses and free ports a program can
 * use. A name lives in one of the two maps at a time, since setting it in one erases it from the
 * other. The discovery port, broadcast targets and local addresses depend on one process-wide test
 * port, which TestPort reads from the environment on first use; while it is set, those lists hold
 * loopback addresses only.
 */
#include "platform/net/address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

NetResult NetAddress::SetText(const std::string& name, const std::string& value) {
    // Checked before either map changes, so a refused value leaves the earlier component in place.
    if (name.empty() || value.size() > kNetMaxComponentText) return NetResult::InvalidParam;
    numbers_.erase(name);
    texts_[name] = value;
    return NetResult::Ok;
}

NetResult NetAddress::SetNumber(const std::string& name, uint32_t value) {
    if (name.empty()) return NetResult::InvalidParam;
    texts_.erase(name);
    numbers_[name] = value;
    return NetResult::Ok;
}

NetResult NetAddress::GetText(const std::string& name, char* out, size_t room) const {
    if (!out || room == 0) return NetResult::InvalidParam;
    // Emptied before the lookup, so a missing name still leaves a terminated string. A name stored
    // as a number counts as missing here.
    out[0] = 0;
    auto it = texts_.find(name);
    if (it == texts_.end()) return NetResult::DoesNotExist;
    const std::string& v = it->second;
    // Keeps one byte for the terminator. With room 4, "abc" fits whole, while "abcdef" is cut to
    // "abc" and reported as BufferTooSmall.
    const size_t n = v.size() < room ? v.size() : room - 1;
    std::memcpy(out, v.data(), n);
    out[n] = 0;
    return n == v.size() ? NetResult::Ok : NetResult::BufferTooSmall;
}

NetResult NetAddress::GetNumber(const std::string& name, uint32_t* out) const {
    if (!out) return NetResult::InvalidParam;
    *out = 0;
    auto it = numbers_.find(name);
    if (it == numbers_.end()) return NetResult::DoesNotExist;
    *out = it->second;
    return NetResult::Ok;
}

// Host name and port come first when present, whatever the order of the maps; the loops then skip
// those two keys so that neither appears twice.
std::string NetAddress::Url() const {
    std::string url;
    auto hn = texts_.find(kNetKeyHostname);
    if (hn != texts_.end()) url += std::string(kNetKeyHostname) + "=" + hn->second + ";";
    auto pt = numbers_.find(kNetKeyPort);
    if (pt != numbers_.end()) url += std::string(kNetKeyPort) + "=" + std::to_string(pt->second) + ";";
    for (const auto& [k, v] : texts_)
        if (k != kNetKeyHostname) url += k + "=" + v + ";";
    for (const auto& [k, v] : numbers_)
        if (k != kNetKeyPort) url += k + "=" + std::to_string(v) + ";";
    return url;
}

NetAddress NetAddress::FromSocket(const sockaddr_in& where) {
    NetAddress a;
    // INET_ADDRSTRLEN holds the longest dotted address with its terminator.
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &where.sin_addr, text, sizeof text);
    a.SetText(kNetKeyHostname, text);
    a.SetNumber(kNetKeyPort, ntohs(where.sin_port));
    return a;
}

bool NetAddress::Resolve(sockaddr_in* out, uint16_t defaultPort) const {
    auto hn = texts_.find(kNetKeyHostname);
    if (hn == texts_.end() || hn->second.empty()) return false;
    uint32_t port = defaultPort;
    auto pt = numbers_.find(kNetKeyPort);
    // A stored port of 0 counts as not given, and the default stays.
    if (pt != numbers_.end() && pt->second != 0) port = pt->second;
    // Components are 32 bits wide; without this test the cast below would turn 65616 into port 80.
    if (port > 65535) return false;
    std::memset(out, 0, sizeof *out);
    out->sin_family = AF_INET;
    out->sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address is taken as it stands, which spares a name lookup that can block. If the
    // lookup fails, out already holds the family and port but a zero address.
    if (inet_pton(AF_INET, hn->second.c_str(), &out->sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the lookup from returning the same address once per type; only
    // the first result is used.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(hn->second.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    out->sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

// ---- Test-only setting ---------------------------------------------------------

namespace {

std::atomic<int> g_testPort{-1};  // -1: not read from the environment yet

int TestPort() {
    int p = g_testPort.load();
    if (p >= 0) return p;
    int fromEnv = 0;
    if (const char* e = std::getenv("QUARN_NET_TEST_PORT")) {
        const long v = std::strtol(e, nullptr, 10);
        // Text that is not a number gives 0 and 70000 is out of range; both leave fromEnv at 0,
        // meaning no test port.
        if (v > 0 && v <= 65535) fromEnv = static_cast<int>(v);
    }
    int expected = -1;
    // Stores only while the value is still -1. If another thread or NetUseLoopbackForTests set it
    // meanwhile, that value stays, and the load below returns it.
    g_testPort.compare_exchange_strong(expected, fromEnv);
    return g_testPort.load();
}

// Takes address and port in host order and converts both, so callers must not pass values already
// in network order.
sockaddr_in Endpoint(in_addr_t hostOrder, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    a.sin_port = htons(port);
    return a;
}

}  // namespace

void NetUseLoopbackForTests(uint16_t discoveryPort) {
    if (discoveryPort == 0) {
        // Zero forgets the override and reads the environment again at once, so loopback mode
        // stays on if the variable names a port.
        g_testPort.store(-1);
        TestPort();
    } else {
        g_testPort.store(discoveryPort);
    }
}

bool NetLoopbackOnly() { return TestPort() > 0; }

uint16_t NetDiscoveryPort() {
    const int p = TestPort();
    return p > 0 ? static_cast<uint16_t>(p) : kNetDefaultDiscoveryPort;
}

std::vector<sockaddr_in> NetBroadcastTargets(uint16_t port) {
    constexpr in_addr_t kLoopbackBroadcast = 0x7FFFFFFF;  // 127.255.255.255
    std::vector<sockaddr_in> out;
    if (NetLoopbackOnly()) {
        out.push_back(Endpoint(kLoopbackBroadcast, port));
        return out;
    }
    out.push_back(Endpoint(INADDR_BROADCAST, port));
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            // An interface without an address has a null ifa_addr, so that is tested before the
            // family.
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            if (!(i->ifa_flags & IFF_UP) || !(i->ifa_flags & IFF_BROADCAST) || !i->ifa_broadaddr) continue;
            // A copy, so the port can be set without altering the system's list and the entry
            // outlives freeifaddrs.
            sockaddr_in b = *reinterpret_cast<sockaddr_in*>(i->ifa_broadaddr);
            b.sin_port = htons(port);
            out.push_back(b);
        }
        freeifaddrs(list);
    }
    out.push_back(Endpoint(kLoopbackBroadcast, port));
    return out;
}

namespace {

// Whether `port` on 127.0.0.1 can be bound now, for UDP and for TCP.
bool LoopbackPortFree(uint16_t port) {
    // UDP and TCP have separate port spaces, so a port free for one may be taken for the other.
    for (const int type : {SOCK_DGRAM, SOCK_STREAM}) {
        const int fd = socket(AF_INET, type, 0);
        if (fd < 0) return false;
        sockaddr_in a = Endpoint(INADDR_LOOPBACK, port);
        const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(fd);
        if (!ok) return false;
    }
    return true;
}

// The lowest port the system hands out to sockets bound to port 0.
int EphemeralPortsStart() {
    int low = 0, high = 0;
    if (FILE* f = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (std::fscanf(f, "%d %d", &low, &high) != 2) low = 0;
        std::fclose(f);
    }
    // Stays 0 when the range cannot be read, which sends NetFreeLoopbackPort to its fallback.
    return low;
}

}  // namespace

uint16_t NetFreeLoopbackPort() {
    // A port below the system's ephemeral range: between the check and the
    // caller's bind, no socket bound to port 0 anywhere on the machine (the
    // programs under test, other tests running beside) can be handed it.
    // Many callers at once draw at random, so two rarely pick the same.
    const int low = EphemeralPortsStart();
    constexpr int kFirst = 10000;
    // Asks for more than 1000 candidates. With a range starting at 32768 the draw covers 10000 to
    // 32767.
    if (low > kFirst + 1000) {
        static std::mutex lock;
        // The process id goes into the seed, so programs started in the same second draw different
        // sequences.
        static uint64_t state = uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(time(nullptr));
        std::lock_guard<std::mutex> hold(lock);
        for (int tries = 0; tries < 200; ++tries) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Uses the upper bits because the low bits of such a generator repeat after short
            // cycles.
            const auto port = uint16_t(kFirst + int((state >> 33) % uint64_t(low - kFirst)));
            if (LoopbackPortFree(port)) return port;
        }
    }
    // No room below the range: one the system picks.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return 0;
    // Port 0 lets the system choose, and getsockname then tells which port it chose.
    sockaddr_in a = Endpoint(INADDR_LOOPBACK, 0);
    socklen_t len = sizeof a;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
    close(fd);
    return ok ? ntohs(a.sin_port) : 0;
}

std::vector<in_addr> NetLocalAddresses() {
    std::vector<in_addr> out;
    in_addr loop{};
    loop.s_addr = htonl(INADDR_LOOPBACK);
    if (NetLoopbackOnly()) {
        out.push_back(loop);
        return out;
    }
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP)) continue;
            // Skipped here because loopback is appended once at the end, so the list is never
            // empty, even when getifaddrs fails.
            if (i->ifa_flags & IFF_LOOPBACK) continue;
            out.push_back(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr);
        }
        freeifaddrs(list);
    }
    out.push_back(loop);
    return out;
}
