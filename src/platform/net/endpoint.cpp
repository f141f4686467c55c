/*
 * Provides what a transport endpoint runs on: a clock, held receive buffers, conversions, UDP
 * sockets, a rate limit for each source and the network thread. A subclass attaches its handler
 * and then starts the thread, whose Loop polls the sockets the subclass lists and calls its Step.
 * Messages reach the handler through Call, one at a time under dispatchLock_, and a received
 * packet stays in a process-wide table until its handle is returned. The subclass must stop the
 * thread before its own members go.
 */
#include "platform/net/endpoint.h"

#include "platform/net/packet.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// The steady clock ignores changes of the wall time. Cut to 32 bits, the value wraps after about
// 49.7 days, so times are to be compared by their difference.
uint32_t NetNowMs() {
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void NetEnsureEnet() {
    static std::once_flag once;
    std::call_once(once, [] { enet_initialize(); });
}

// ---- Held buffers ------------------------------------------------------------------

namespace {
// Guards the table and the counter, which all endpoints of the process share.
std::mutex g_bufferLock;
std::unordered_map<NetBufferHandle, ENetPacket*> g_buffers;
NetBufferHandle g_nextBuffer = 1;
}  // namespace

// Takes ownership of the packet until NetReturnBuffer gets the handle.
NetBufferHandle NetHoldBuffer(ENetPacket* packet) {
    std::lock_guard<std::mutex> g(g_bufferLock);
    const NetBufferHandle h = g_nextBuffer++;
    g_buffers[h] = packet;
    return h;
}

NetResult NetReturnBuffer(NetBufferHandle handle) {
    ENetPacket* packet = nullptr;
    {
        std::lock_guard<std::mutex> g(g_bufferLock);
        auto it = g_buffers.find(handle);
        if (it == g_buffers.end()) return NetResult::InvalidHandle;
        packet = it->second;
        // Removed under the lock, so of two threads returning the same handle one frees the packet
        // and the other gets InvalidHandle.
        g_buffers.erase(it);
    }
    enet_packet_destroy(packet);
    return NetResult::Ok;
}

size_t NetHeldBuffers() {
    std::lock_guard<std::mutex> g(g_bufferLock);
    return g_buffers.size();
}

// ---- GUIDs -------------------------------------------------------------------------

bool NetGuid::IsZero() const {
    for (uint8_t b : Bytes)
        if (b) return false;
    return true;
}

bool NetGuid::operator==(const NetGuid& o) const { return std::memcmp(Bytes, o.Bytes, 16) == 0; }

NetGuid NetGuid::Random() {
    NetGuid g;
    NetRandomBytes(g.Bytes, 16);
    return g;
}

// Skips anything that is not a hex digit, so braces and dashes may stand anywhere. Fewer than 32
// digits give the zero GUID; text after the 32nd is not read.
NetGuid NetGuid::FromText(const char* text) {
    NetGuid g;
    if (!text) return g;
    int at = 0;
    for (const char* c = text; *c && at < 32; ++c) {
        int v;
        if (*c >= '0' && *c <= '9') v = *c - '0';
        else if (*c >= 'a' && *c <= 'f') v = *c - 'a' + 10;
        else if (*c >= 'A' && *c <= 'F') v = *c - 'A' + 10;
        else continue;
        // Two digits fill a byte, high half first: "a7" gives 0x0a, then 0xa7.
        g.Bytes[at / 2] = static_cast<uint8_t>(g.Bytes[at / 2] << 4 | v);
        ++at;
    }
    return at == 32 ? g : NetGuid{};
}

// ---- Addresses and sockets ---------------------------------------------------------

sockaddr_in NetFromEnet(const ENetAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = a.host;  // ENet keeps the address in network order
    // Unlike the address, ENet's port is in host order and needs converting.
    s.sin_port = htons(a.port);
    return s;
}

ENetAddress NetToEnet(const sockaddr_in& s) {
    ENetAddress a{};
    a.host = s.sin_addr.s_addr;
    a.port = ntohs(s.sin_port);
    return a;
}

// Returns a descriptor the caller must close, or -1. It does not block, which lets a reader drain
// it until recvfrom fails.
int NetOpenUdp(const sockaddr_in& where, bool shared) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    // Without this option the system refuses to send to a broadcast address.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Has to be set before bind to have an effect on it.
    if (shared) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// ---- Rate limit ------------------------------------------------------------------------

bool NetRateLimiter::Allow(uint32_t sourceIp, uint32_t nowMs) {
    auto it = buckets_.find(sourceIp);
    if (it == buckets_.end()) {
        if (buckets_.size() >= kMaxSources) {
            // A full table drops the source that has been quiet longest. Unsigned differences give
            // its age correctly even after the clock wraps.
            auto oldest = buckets_.begin();
            for (auto b = buckets_.begin(); b != buckets_.end(); ++b)
                if (nowMs - b->second.last > nowMs - oldest->second.last) oldest = b;
            buckets_.erase(oldest);
        }
        // A new source starts with a full bucket.
        it = buckets_.emplace(sourceIp, Bucket{kBurst, nowMs}).first;
    }
    Bucket& b = it->second;
    // Tokens are fractional, so short gaps add up: 250 ms bring a quarter of kPerSecond, and the
    // cap limits what a long pause can save.
    const double refill = (nowMs - b.last) / 1000.0 * kPerSecond;
    b.tokens = b.tokens + refill > kBurst ? kBurst : b.tokens + refill;
    // Moved on even when the call is refused, since the refill for that time is already in the
    // bucket.
    b.last = nowMs;
    if (b.tokens < 1) return false;
    b.tokens -= 1;
    return true;
}

// ---- Network thread -------------------------------------------------------------------

NetEndpoint::~NetEndpoint() {
    // The thread must have been joined by now: destroying a joinable std::thread ends the program.
    if (wakeFd_ >= 0) close(wakeFd_);
}

NetResult NetEndpoint::Attach(void* context, NetHandler handler) {
    if (!handler) return NetResult::InvalidParam;
    if (handler_) return NetResult::AlreadyInitialized;
    NetEnsureEnet();
    // Set before the thread starts, so the thread can read it without a lock.
    handler_ = handler;
    context_ = context;
    return NetResult::Ok;
}

NetResult NetEndpoint::StartThread() {
    if (thread_.joinable()) return NetResult::Ok;
    if (wakeFd_ < 0) wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) return NetResult::Generic;
    // Cleared before the thread exists; a leftover true would end Loop at once.
    stop_ = false;
    thread_ = std::thread([this] { Loop(); });
    return NetResult::Ok;
}

void NetEndpoint::StopThread() {
    if (!thread_.joinable()) return;
    // Set before the wake-up, or the thread could wake, see no stop and poll again.
    stop_ = true;
    Wake();
    thread_.join();
    // The system may give the same id to a later thread, so the old one is forgotten.
    threadId_ = std::thread::id();
}

void NetEndpoint::Wake() {
    if (wakeFd_ >= 0) {
        const uint64_t one = 1;
        // The write fails when the counter is full, but then the descriptor is readable and poll
        // returns anyway.
        [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    }
}

NetResult NetEndpoint::Call(NetMsg id, void* message) {
    // Recursive because Step and OnEvent of a client already hold it when they call.
    std::lock_guard<std::recursive_mutex> g(dispatchLock_);
    return handler_(context_, id, message);
}

void NetEndpoint::DeliverReceive(ENetPacket* packet, uint32_t senderId, uintptr_t playerContext) {
    NetMsgReceive m;
    m.SenderId = senderId;
    // Skips the kind byte without copying: Data points into the packet and lasts as long as the
    // buffer is held.
    m.Data = packet->data + 1;
    m.Size = packet->dataLength - 1;
    m.Buffer = NetHoldBuffer(packet);
    m.PlayerContext = playerContext;
    // Pending means that the handler keeps the buffer and returns it later; any other result frees
    // it now.
    if (Call(NetMsg::Receive, &m) != NetResult::Pending) NetReturnBuffer(m.Buffer);
}

void NetEndpoint::Loop() {
    threadId_ = std::this_thread::get_id();
    std::vector<int> socks;
    std::vector<pollfd> fds;
    while (!stop_) {
        // Rebuilt each turn, as sockets open and close while the thread runs.
        socks.clear();
        Sockets(socks);
        fds.clear();
        fds.push_back({wakeFd_, POLLIN, 0});
        for (int s : socks)
            if (s >= 0) fds.push_back({s, POLLIN, 0});
        // ENet's resends and pings need a turn now and then even without traffic.
        poll(fds.data(), fds.size(), 10);
        uint64_t drained;
        // One read resets the counter however many wake-ups came in; the next read fails and ends
        // the loop.
        while (read(wakeFd_, &drained, sizeof drained) > 0) {
        }
        if (stop_) break;
        Step();
    }
}
