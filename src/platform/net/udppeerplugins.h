#pragma once
// The plug-ins of the NAT traversal peer: the punch-through client (with
// its success and address callbacks and the facilitator messages 135-137),
// the NAT type detection client and the UDP proxy client. Each acts only on
// messages from the facilitator it was pointed at.

#include <functional>

#include "platform/net/udppeer.h"

class NatPunchClient : public PeerPlugin {
public:
    // Called once a punch to a target completes, before packet 67 reaches
    // the caller.
    using SuccessCallback = std::function<void(const PeerGuid& target)>;
    // Called with a target and each of its addresses (at most ten) when
    // the facilitator tells when to punch.
    using AddressCallback = std::function<void(const PeerGuid& target, const PeerAddress& address)>;

    void SetSuccessCallback(SuccessCallback cb) { onSuccess_ = std::move(cb); }
    void SetAddressCallback(AddressCallback cb) { onAddress_ = std::move(cb); }

    bool OpenNat(UdpPeer& peer, const PeerGuid& target, const PeerAddress& facilitator);
    // Learns the facilitator without punching (the host side).
    void FindRouterPortStride(UdpPeer& peer, const PeerAddress& facilitator);
    const PeerAddress& Facilitator() const { return facilitator_; }

    // Message 135 for `target` with `members`; 136; 137.
    void SendMemberList(UdpPeer& peer, const PeerGuid& target, const std::vector<PeerGuid>& members);
    void SendDisconnectClient(UdpPeer& peer, const PeerGuid& left, const std::vector<PeerGuid>& members);
    void SendPunchStatus(UdpPeer& peer, bool busy);

    bool OnPacket(UdpPeer& peer, PeerPacket& packet) override;
    void Update(UdpPeer& peer) override;

    static constexpr int kProbeTries = 10;
    static constexpr uint32_t kProbeIntervalMs = 100;

private:
    struct Punch {
        PeerGuid target;
        std::vector<PeerAddress> addresses;
        int left;
        uint32_t next;
    };
    void Probe(UdpPeer& peer, Punch& p);
    void Succeed(UdpPeer& peer, const PeerGuid& g, const PeerAddress& at);

    PeerAddress facilitator_;
    std::vector<Punch> punches_;
    SuccessCallback onSuccess_;
    AddressCallback onAddress_;
};

class NatTypeClient : public PeerPlugin {
public:
    void DetectNatType(UdpPeer& peer, const PeerAddress& facilitator);
    bool OnPacket(UdpPeer&, PeerPacket&) override { return false; }
};

// What the UDP proxy coordinator answers, in the handler's slot order.
class ProxyResultHandler {
public:
    struct Result {
        std::string proxyIp;
        uint16_t proxyPort = 0;
        PeerAddress coordinator, source, target;
        PeerGuid sourceGuid, targetGuid;
    };
    virtual ~ProxyResultHandler() = default;
    virtual void OnForwardingSuccess(const Result& r) = 0;
    virtual void OnForwardingNotification(const Result& r) = 0;
    virtual void OnNoServersOnline(const Result& r) = 0;
    virtual void OnRecipientNotConnected(const Result& r) = 0;
    virtual void OnAllServersBusy(const Result& r) = 0;
    virtual void OnForwardingInProgress(const Result& r) = 0;
};

class ProxyClient : public PeerPlugin {
public:
    enum Code : uint8_t { kSucceeded, kNotification, kNoServers, kNotConnected, kAllBusy, kInProgress };
    void SetResultHandler(ProxyResultHandler* h) { handler_ = h; }
    // Asks the coordinator to forward between `source` (unassigned: this
    // peer) and the target; false when the request cannot be sent.
    bool RequestForwarding(UdpPeer& peer, const PeerAddress& coordinator, const PeerAddress& source,
                           const PeerGuid& target, uint32_t timeoutMs);
    bool OnPacket(UdpPeer& peer, PeerPacket& packet) override;

private:
    ProxyResultHandler* handler_ = nullptr;
    std::vector<PeerAddress> coordinators_;
};
