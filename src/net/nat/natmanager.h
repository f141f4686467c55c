#pragma once
// NAT traversal: lets a host behind a router be reached from the internet.
// The manager runs a traversal peer (platform/net/udppeer.h) beside the
// session transport: it maps the peer's port on the router by UPnP, learns
// its NAT type from a facilitator, punches holes between host and clients
// (falling back to a UDP proxy) and carries each remote player's session
// datagrams through relays: local UDP sockets the session transport talks
// to as if they were the remote player, whose traffic is wrapped in a
// 12-byte header and sent over the peer's port (relay.cpp). A relay carries
// only the session transport's own datagrams; they name no address, so there
// is nothing in them to rewrite, and anything else is refused (relay.cpp).
//
// One manager serves the game (Nat()); tests make their own, so a host and
// its clients can share one process.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/nat/rewrite.h"
#include "platform/net/udppeer.h"
#include "platform/net/udppeerplugins.h"

class NatManager;
class UpnpMapper;

struct NatConfig {
    uint16_t peerPort = 23022;
    uint16_t facilitatorPort = 61111;
    uint16_t gamePort = 2302;
    // The facilitator when no override is given; the proxy coordinator
    // always.
    std::string builtInHost = "127.0.0.1";
    uint32_t bindIp = 0;      // the peer's socket address (0: every address)
    std::string upnpRootUrl;  // a gateway's description; empty: discover one
    uint32_t upnpLeaseSeconds = 3600;
    int connectAttempts = 12;    // to the facilitator, 500 ms apart
    uint32_t punchTimeoutMs = 10000, proxyTimeoutMs = 10000, retryWaitMs = 1000, detectTimeoutMs = 5000;
};

// One handler state: 0 in progress, 1 failed, 2 succeeded, 3 idle, 4 retry.
class BaseNatHandlerState {
public:
    enum { kInProgress, kFailed, kSucceeded, kIdle, kRetry };
    virtual ~BaseNatHandlerState() = default;
    virtual void Start(UdpPeer& peer, NatManager& manager) = 0;
    virtual void StartWithFacilitator(UdpPeer&, NatManager&, const PeerAddress&) {}
    virtual void OnPacket(const PeerPacket& packet) = 0;
    virtual void Update(UdpPeer&) {}
    virtual void Stop(UdpPeer&) {}
    void Reset() { state = kIdle; }
    int state = kIdle;
};

class NatPunchthoughHostHandler : public BaseNatHandlerState {
public:
    void Start(UdpPeer& peer, NatManager& manager) override;
    void StartWithFacilitator(UdpPeer& peer, NatManager& manager, const PeerAddress& facilitator) override;
    void OnPacket(const PeerPacket& packet) override;
    void OnProxyForwarding(const PeerAddress& proxy, const PeerGuid& client);

    PeerAddress facilitator;
    bool waiting = false;
    NatManager* manager = nullptr;
};

class NatPunchthoughClientHandler : public BaseNatHandlerState {
public:
    void Start(UdpPeer& peer, NatManager& manager) override;
    void OnPacket(const PeerPacket& packet) override;
    void Update(UdpPeer& peer) override;
    void OpenNat(const PeerGuid& target);
    void ConnectViaProxy(const PeerAddress& proxy, const PeerGuid& host);
    void SetMemberPhase() { memberPhase = true; }

    PeerAddress facilitator, relayAddress, targetAddress, gameAddress;
    uint32_t deadline = 0;
    bool waiting = false, memberPhase = false;
    bool gotMembers = false;  // the member list came before our own punch finished
    NatManager* manager = nullptr;
};

// One relay: the local socket that stands for a remote peer.
struct NatRelay {
    PeerGuid remoteGuid, localGuid;
    PeerAddress remoteAddress, gameAddress, relayAddress, viaAddress, sendAddress;
    int socket = -1;
    int rakSocket = -1;
    double pendingSince = -1.0, lastActivity = -1.0, expireAt = -1.0;
    int state = 0;  // 0 created, 1 pending, 2 connected
    int key = 0;
    uint32_t refused = 0;  // datagrams it would not carry
};

class NatManager : public ProxyResultHandler, private RelayDirectory {
public:
    enum State {
        kNotStarted,
        kIdle,
        kFailed,
        kHost,
        kPunchHost,
        kHostBusy,
        kHostReached,
        kPunchMember,
        kMemberBusy,
        kMemberReached,
        kClientReady,
        kProxyRequested,
        kProxyEstablished,
        kProxyComplete
    };
    static constexpr size_t kMaxRelays = 32;
    static constexpr size_t kMaxBook = 256;

    explicit NatManager(NatConfig config = {});
    ~NatManager() override;
    NatManager(const NatManager&) = delete;
    NatManager& operator=(const NatManager&) = delete;

    // ---- The game's operations ----
    bool StartUPnP();
    bool IsUPnPDone() const { return upnpDone_; }
    bool SetIdle();
    bool ClearState();
    bool IsActive() const { return state_ != kNotStarted; }
    bool ConnectToHost(const char* hostGuidText, std::wstring* addressOut, uint16_t* portOut);
    bool PunchToHost(const char* hostGuidText);
    // The steps of PunchToHost. BeginPunch starts the manager and the
    // client handler for that host; OpenPunch starts a punch to `target` in
    // state `punching`; PunchTurn is one turn of its loop (a busy answer,
    // state `busy`, opens the punch again, at most three times, before it
    // fails; then one Update) and false once the punch has ended;
    // RequestProxy asks the proxy coordinator to forward to the host.
    bool BeginPunch(const char* hostGuidText);
    void OpenPunch(const PeerGuid& target, int punching);
    bool PunchTurn(const PeerGuid& target, int punching, int busy, int* retries);
    bool RequestProxy();
    bool GetRelayAddress(std::string* textOut, uint16_t* portOut) const;
    bool GetConnectAddress(std::string* textOut, uint16_t* portOut, bool* isProxyOut) const;
    bool StartHost();
    void MigrateHost(bool becomeHost, int newHostKey, int oldHostKey);
    void Update();
    void Shutdown(uint32_t waitMs);
    void SetLocalGameAddress(const char* ipText, uint16_t port);
    bool IsHost() const { return state_ == kHost; }
    bool IsClient() const { return state_ >= kPunchHost && state_ <= kClientReady; }
    bool IsRunning() const { return running_; }
    void StopMembershipReports();
    void OnPlayerConnecting(const char* const* addressTexts, const uint16_t* ports, int count);
    void RemoveRelaysByAddress(const char* const* addressTexts, const uint16_t* ports, int count);
    void OnPlayerCreated(int key, const char* const* addressTexts, const uint16_t* ports, int count);
    void BindRelayByGuid(int key, const char* guidText);
    void OnPlayerLeft(int key);
    void ReportLeaving();
    bool IsLocalAddress(const char* ipText) const;
    bool GetOwnGuidText(char* out, size_t size) const;
    bool GetGuidText(char* out, size_t size) const;
    static const char* GetGuidUrlKey() { return kGuidUrlKey; }
    const char* GetNatTypeName() const;
    void SetGamePort(uint16_t port) { gamePort_ = port; }
    uint16_t GetGamePort() const { return gamePort_; }
    void SetNatType(int code) { natType_ = code; }
    int NatType() const { return natType_; }
    bool Start();
    // Start on a peer without a socket or relay thread (and without NAT
    // type detection): what is handed to Peer()->Deliver takes the receive
    // path's hook, plug-ins and handlers, and nothing leaves the process.
    // The fuzz targets drive a manager so.
    bool StartDetached();
    void Stop();
    void SetState(int s);
    void SetHandler(BaseNatHandlerState* h) { handler_ = h; }
    int GetState() const { return state_; }
    void ApplyHandlerResult(int handlerState);
    void ExpireRelays();
    void FlushRemovalQueue();
    // The facilitator override (the option "RakNetServerIP").
    void SetFacilitatorOverride(const char* host) { facilitatorOverride_ = host ? host : ""; }

    // ---- Relays (relay.cpp) ----
    bool AddRelayEntry(const PeerAddress& remote, const PeerAddress& game, PeerAddress* relayOut,
                       const PeerGuid& local, const PeerGuid& remoteGuid, const PeerAddress& send);
    bool RelayViaHost(const PeerAddress& game, const PeerGuid& local, const PeerGuid& remoteGuid,
                      const PeerAddress& via, PeerAddress* relayOut);
    int FindRelayByGuid(const PeerGuid& g) const;
    int FindRelayByRemoteAddress(const PeerAddress& a) const;
    int FindRelayByRelayAddress(const PeerAddress& a) const;
    PeerAddress HostRelayAddress() const;
    void RemoveRelay(size_t index);
    void CloseAllRelays();
    void ExpireRelayByKey(int key, double delayMs);
    void ExpireRelayByAddress(const PeerAddress& a, double delayMs);
    void ExpireRelayByGuid(const PeerGuid& g, double delayMs);
    void AddMember(const PeerGuid& g);
    // The incoming-datagram hook; false consumes the datagram.
    bool OnIncomingDatagram(const uint8_t* data, size_t n, const PeerAddress& source, int socket);
    // One pass of the relay thread over every relay (tests call it directly).
    void RelayPass();

    // ---- What tests and the session read ----
    PeerGuid OwnGuid() const { return ownGuid_; }
    PeerGuid HostGuid() const { return hostGuid_; }
    // Under the relay lock: the receive thread reads it.
    void SetHostGuid(const PeerGuid& g) {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        hostGuid_ = g;
    }
    PeerGuid PendingHostGuid() const { return pendingHostGuid_; }
    PeerAddress ProxyAddress() const { return proxyAddress_; }
    UdpPeer* Peer() { return peer_.get(); }
    std::vector<PeerGuid> Members() const;
    std::vector<NatRelay> Relays() const;  // copies
    std::vector<PeerAddress> BookOf(const PeerGuid& g) const;
    void RecordPeerAddress(const PeerGuid& g, const PeerAddress& a);
    NatPunchClient* PunchClient() { return punchClient_.get(); }
    NatPunchthoughClientHandler* ClientHandler() { return clientHandler_.get(); }
    const NatConfig& Config() const { return config_; }
    const PeerAddress& LocalGameAddress() const { return localGameAddress_; }
    UpnpMapper* Upnp() { return upnp_.get(); }
    // The millisecond clock of relays and handlers (tests inject one).
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }
    // Called about every 100 ms while start-up blocks (the game draws its
    // wait screen).
    void SetWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
    double Now() const { return clock_(); }
    // Sends 137 through the punch client.
    void SendPunchStatus(bool busy);
    // Address of the facilitator (override or built-in); unassigned when
    // it does not resolve.
    PeerAddress ConnectToMaster();
    NatPunchthoughHostHandler* HostHandler() { return hostHandler_.get(); }

    // Proxy callbacks.
    void OnForwardingSuccess(const Result& r) override;
    void OnForwardingNotification(const Result& r) override;
    void OnNoServersOnline(const Result&) override { SetState(kFailed); }
    void OnRecipientNotConnected(const Result&) override { SetState(kFailed); }
    void OnAllServersBusy(const Result&) override { SetState(kFailed); }
    void OnForwardingInProgress(const Result& r) override;

private:
    bool RemoteOfRelayAddress(const PeerAddress& relay, PeerGuid* remote) const override;
    bool RelayAddressOf(const PeerGuid& remote, PeerAddress* relay) const override;
    bool SwitchRelayToProxy(const PeerGuid& remote, const PeerAddress& proxy);
    // The relay's hook and the plug-ins on a new peer.
    void AttachClients();
    bool OpenRelaySocket(NatRelay& r);
    void DeliverBySource(uint8_t* payload, size_t n, const PeerAddress& source, int socket);
    // Whether the relay carries a datagram that crosses `r` (sending: from
    // the local game); a refused one is logged. `*refusedJoin` becomes true
    // when the host refuses a joining client in it.
    bool Carries(NatRelay* r, const uint8_t* d, size_t n, const PeerAddress& from, bool sending,
                 bool* refusedJoin);
    void RemoveMemberLocked(const PeerGuid& g);
    void SendDisconnectClient(const std::vector<PeerGuid>& list, const PeerGuid& g);
    void RelayThread();
    // Sleeps on the calling thread, drawing a wait frame now and then.
    void WaitMs(uint32_t ms) const;
    void PunchWithRetries(const PeerGuid& target, int punching, int busy, uint32_t stepMs);
    bool PumpUntil(const std::function<bool()>& done, uint32_t limitMs, uint32_t stepMs);
    bool DetectNatType();
    PeerAddress ProxyCoordinator() const;
    bool Bind(NatRelay& r, int key);

    NatConfig config_;
    BaseNatHandlerState* handler_ = nullptr;
    std::atomic<int> state_{kNotStarted};
    std::unique_ptr<UdpPeer> peer_;
    std::unique_ptr<NatPunchthoughClientHandler> clientHandler_;
    std::unique_ptr<NatPunchthoughHostHandler> hostHandler_;
    std::unique_ptr<NatPunchClient> punchClient_;
    std::unique_ptr<ProxyClient> proxyClient_;
    std::unique_ptr<NatTypeClient> natTypeClient_;
    PeerGuid ownGuid_, hostGuid_, pendingHostGuid_;
    PeerAddress localGameAddress_;
    int natType_ = 5;
    std::atomic<bool> running_{false};
    std::atomic<bool> upnpDone_{false};
    std::atomic<uint16_t> gamePort_{2302};
    PeerAddress proxyAddress_;
    std::vector<PeerGuid> members_;
    std::string facilitatorOverride_;
    std::atomic<bool> upnpAttempted_{false}, upnpStarted_{false};
    bool detectionAttempted_ = false;
    std::thread upnpThread_;
    std::map<uint64_t, std::vector<PeerAddress>> book_;
    bool removalReport_ = false, leaveReport_ = false;
    std::vector<int> removalQueue_;
    std::unique_ptr<UpnpMapper> upnp_;

    mutable std::recursive_mutex relayMu_;  // relays, members, the address book
    std::vector<std::unique_ptr<NatRelay>> relays_;
    std::thread relayThread_;
    std::function<double()> clock_;
    std::function<void()> waitHook_;
    mutable uint32_t lastWaitFrame_ = 0;
};

// The game's manager.
NatManager& Nat();
