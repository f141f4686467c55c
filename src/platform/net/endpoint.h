#pragma once
// What the two ends of the transport share inside: ENet's one-time set-up,
// the network thread that waits on the sockets and runs the handler, the
// held receive buffers, the per-source answer limit of host discovery and
// the plain UDP sockets beside ENet's. Not for use outside this folder.

#include <enet/enet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/net/session.h"

// Milliseconds of a steady clock (the transport never reads the game's
// clock, which tests may stop).
uint32_t NetNowMs();
// ENet's global set-up, once per process.
void NetEnsureEnet();
// Registers a received ENet packet as a held buffer.
NetBufferHandle NetHoldBuffer(ENetPacket* packet);

sockaddr_in NetFromEnet(const ENetAddress& a);
ENetAddress NetToEnet(const sockaddr_in& a);

// A non-blocking UDP socket bound to `where`, with broadcasts allowed and,
// when `shared`, the port shared with other sockets of the machine. -1 on
// failure.
int NetOpenUdp(const sockaddr_in& where, bool shared);

// Bounds the answers a host gives each source address: a bucket of 20
// answers refilled at 10 a second, for at most 1024 sources (the longest
// idle one is forgotten first).
class NetRateLimiter {
public:
    bool Allow(uint32_t sourceIp, uint32_t nowMs);

    static constexpr double kBurst = 20, kPerSecond = 10;
    static constexpr size_t kMaxSources = 1024;

private:
    struct Bucket {
        double tokens;
        uint32_t last;
    };
    std::unordered_map<uint32_t, Bucket> buckets_;
};

// The network thread and the handler of one end. The loop waits on the
// wake-up descriptor and the sockets the end names, then calls Step; the
// handler is called only through Call, under the dispatch lock, which
// Cancel-like calls of other threads also take, so that after they return
// no stale message reaches the handler.
class NetEndpoint {
public:
    NetEndpoint() = default;
    virtual ~NetEndpoint();
    NetEndpoint(const NetEndpoint&) = delete;
    NetEndpoint& operator=(const NetEndpoint&) = delete;

protected:
    NetResult Attach(void* context, NetHandler handler);
    NetResult StartThread();
    // Stops and joins the thread; never from the thread itself.
    void StopThread();
    void Wake();
    bool OnNetThread() const { return std::this_thread::get_id() == threadId_.load(); }
    NetResult Call(NetMsg id, void* message);
    // A receive: the packet's bytes after the kind byte go to the handler;
    // the buffer is kept when it answers Pending, else freed.
    void DeliverReceive(ENetPacket* packet, uint32_t senderId, uintptr_t playerContext);

    // The sockets to wait on besides the wake-up (under no lock).
    virtual void Sockets(std::vector<int>& fds) = 0;
    // One turn of the loop: services the sockets, then dispatches.
    virtual void Step() = 0;

    std::mutex hostLock_;                 // ENet's host and the end's tables
    std::recursive_mutex dispatchLock_;   // held while the handler runs
    ENetHost* host_ = nullptr;
    NetHandler handler_ = nullptr;
    void* context_ = nullptr;

private:
    void Loop();

    std::thread thread_;
    std::atomic<std::thread::id> threadId_{};
    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
};
