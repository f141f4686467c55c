#pragma once
// The joining end of a session. EnumHosts sends probes (to one host, or
// broadcast to the discovery port of the local network) every retry
// interval until it is cancelled, and hands every answer to the handler
// (EnumHostsResponse). Connect joins one host: the client answers the
// host's challenge with a keyed hash of the password, presents its user
// connect data and client info, and hears ConnectComplete with the host's
// verdict; then Send talks to the host, and TerminateSession tells that
// the host ended the session or went silent.
//
// Main-thread calls may come from any one thread; the handler runs on the
// client's network thread. After Cancel returns, no answer of a cancelled
// enumeration and no result of a cancelled connect reaches the handler;
// after Close (also the destructor), nothing does. Neither may be called
// from the handler while another thread waits on a lock the handler takes.

#include <array>
#include <vector>

#include "platform/net/endpoint.h"
#include "platform/net/packet.h"

class NetClient : public NetEndpoint {
public:
    NetClient() = default;
    ~NetClient() override;

    NetResult Initialize(void* context, NetHandler handler, uint32_t flags);
    // desc: the application GUID and, when not zero, the one session
    // instance wanted. host: "hostname" (and "port") of one host, or empty
    // for the local network. device: "port" of the client's own socket, or
    // none. count 0: until cancelled; retryMs 0: 1000; timeoutMs 0: no end
    // after the last probe. The handle names the enumeration to Cancel.
    NetResult EnumHosts(const NetAppDesc& desc, const NetAddress& host, const NetAddress& device, uint32_t count,
                        uint32_t retryMs, uint32_t timeoutMs, void* context, uint32_t* handle);
    // Joins the host at `host` ("hostname", "port" or the default game
    // port). desc: application GUID, instance (zero: whatever runs there)
    // and password. Pending: ConnectComplete follows.
    NetResult Connect(const NetAppDesc& desc, const NetAddress& host, const NetAddress& device,
                      const uint8_t* userData, size_t userDataSize, void* context);
    // Name, face and language the host reads with GetClientInfo; sent with
    // the join and again whenever they change while connected.
    NetResult SetClientInfo(const NetClientInfo& info);
    NetResult Send(const uint8_t* data, size_t size, uint32_t timeoutMs, uint32_t flags);
    // handle 0: every operation of the kinds in `flags`; else that
    // enumeration.
    NetResult Cancel(uint32_t handle, uint32_t flags);
    bool IsConnected();
    uint32_t OwnPlayerId();
    // The host's player id (the sender of everything a client receives), 0
    // before the join completed.
    uint32_t HostPlayerId();
    NetResult Close();

private:
    enum class State { Idle, Connecting, Joining, Connected, Ended };
    struct Enumeration {
        uint32_t handle = 0;
        uint32_t nonce = 0;
        NetGuid application, instance;
        std::vector<sockaddr_in> targets;
        uint32_t count = 0, sent = 0, retryMs = 1000, timeoutMs = 0;
        uint32_t next = 0, end = 0;  // end: 0 while probes go on
        void* context = nullptr;
    };
    struct Found {
        uint32_t handle;
        NetAnswer answer;
        sockaddr_in from;
    };

    void Sockets(std::vector<int>& fds) override;
    void Step() override;
    void OnEvent(ENetEvent& ev);
    void SendLocked(const std::vector<uint8_t>& bytes);
    void ResetLocked();

    State state_ = State::Idle;
    ENetPeer* peer_ = nullptr;
    int enumFd_ = -1;
    uint32_t nextHandle_ = 1;
    std::vector<Enumeration> enums_;
    NetGuid application_, instance_;
    NetKey key_{};
    std::vector<uint8_t> userData_;
    NetClientInfo info_;
    void* connectContext_ = nullptr;
    uint32_t deadline_ = 0;
    uint32_t ownId_ = 0, hostId_ = 0;
};
