#pragma once
// The master-server client: a second transport client beside the session,
// meant for internet listings. Its object, addresses, handler and queue
// exist, but it never connects: the master server and its protocol are not
// part of this system, so internet and favourite listings carry no host
// information. The only message it would send is 1020, and only while
// connected, which it never is.
//
// The handler runs on the client's network thread and touches only the
// queue (under MasterLock) and single words; everything else is the main
// thread's.

#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/net/client.h"

class GMasterBase {
public:
    GMasterBase() = default;
    // Returns every queued buffer (or frees its copy).
    virtual ~GMasterBase();
    GMasterBase(const GMasterBase&) = delete;
    GMasterBase& operator=(const GMasterBase&) = delete;

    // Hands each queued message to HandleMessage, then returns its buffer.
    virtual void DrainQueue();
    virtual void HandleMessage(uint32_t, const uint8_t*, size_t) {}

    // Appends a received message: a kept transport buffer (handle not 0)
    // or a heap copy the queue owns (handle 0, from new[]). False, nothing
    // taken (the caller keeps the buffer), when the queue would hold more
    // than kMaxQueuedBytes: a peer that keeps sending cannot make the queue
    // grow without end (the master client never drains it).
    bool Push(uint32_t sender, uint8_t* data, NetBufferHandle handle, size_t length);
    size_t QueueCount();
    static constexpr size_t kMaxQueuedBytes = size_t{1} << 20;

protected:
    struct Node {
        uint32_t sender;
        uint8_t* data;
        NetBufferHandle handle;
        size_t length;
    };
    virtual void ReturnBuffer(NetBufferHandle handle);
    void Release(const Node& n);
    void FreeQueue();

    std::deque<Node> MasterQueue;
    size_t queuedBytes_ = 0;  // under MasterLock
    std::mutex MasterLock;
};

class GMasterClient : public GMasterBase {
public:
    enum : uint32_t { StateNone = 0, StateReady = 1, StateTerminated = 2, StateConnected = 3 };

    ~GMasterClient() override;
    // Master server address from "MasterServerIP" and "MasterServerPort",
    // the own device address from "MasterClientPort", the transport client
    // with MsgHandler; state Ready. False when an address cannot be made
    // or the client does not start.
    bool Init();
    // Never drained: no message of the master server is acted on.
    void DrainQueue() override {}
    bool IsConnected() const { return state_ == StateConnected; }
    uint32_t State() const { return state_; }
    bool Connected() const { return connected_; }
    // Message 1020, only while connected (never in this system); false
    // when nothing was sent.
    bool SendStopQuery();

    const NetAddress& ServerAddress() const { return server_; }
    const NetAddress& DeviceAddress() const { return device_; }

    // Connect complete with success sets the connected flag; terminate
    // session sets state 2; a receive is queued and its buffer kept (past
    // the queue's bound it is dropped and the transport frees it).
    static NetResult MsgHandler(void* master, NetMsg id, void* message);

protected:
    void ReturnBuffer(NetBufferHandle handle) override;

private:
    NetClient client_;
    NetAddress server_, device_;
    std::atomic<uint32_t> state_{StateNone};
    std::atomic<bool> connected_{false};
};
