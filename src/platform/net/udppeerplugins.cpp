// The punch-through, NAT type and UDP proxy clients of the traversal peer.
#include "platform/net/udppeerplugins.h"

#include <algorithm>

// ---- Punch-through -------------------------------------------------------------------

bool NatPunchClient::OpenNat(UdpPeer& peer, const PeerGuid& target, const PeerAddress& facilitator) {
    if (!facilitator.Assigned() || !target.Assigned()) return false;
    // Remembered because OnPacket takes port queries and connect orders from this address only. A
    // later call with another facilitator replaces it.
    facilitator_ = facilitator;
    return peer.Send(PeerWriter(peermsg::kPunchRequest).Guid(target).Bytes(), facilitator);
}

void NatPunchClient::FindRouterPortStride(UdpPeer&, const PeerAddress& facilitator) {
    // Our facilitator needs no stride: the address it sees is the one to
    // punch. Remembering it is what the host needs.
    facilitator_ = facilitator;
}

void NatPunchClient::SendMemberList(UdpPeer& peer, const PeerGuid& target,
                                    const std::vector<PeerGuid>& members) {
    // The body is the target, a count and the members, 13 + 8k bytes with the id. Send takes up to
    // 1484, so 183 members (1477 bytes) still fit and a longer list is not sent. Until a
    // facilitator is remembered, SendRaw refuses the unassigned address.
    PeerWriter w(peermsg::kMemberList);
    w.Guid(target).U32(static_cast<uint32_t>(members.size()));
    for (const PeerGuid& g : members) w.Guid(g);
    peer.Send(w.Bytes(), facilitator_);
}

void NatPunchClient::SendDisconnectClient(UdpPeer& peer, const PeerGuid& left,
                                          const std::vector<PeerGuid>& members) {
    PeerWriter w(peermsg::kDisconnectClient);
    w.Guid(left).U32(static_cast<uint32_t>(members.size()));
    for (const PeerGuid& g : members) w.Guid(g);
    peer.Send(w.Bytes(), facilitator_);
}

void NatPunchClient::SendPunchStatus(UdpPeer& peer, bool busy) {
    // The unassigned identifier fills the first field, so the body opens with an identifier and a
    // 32-bit value like the two messages above.
    peer.Send(PeerWriter(peermsg::kPunchStatus).Guid(PeerGuid{}).U32(busy ? 1 : 0).Bytes(), facilitator_);
}

void NatPunchClient::Probe(UdpPeer& peer, Punch& p) {
    for (const PeerAddress& a : p.addresses) peer.Send(PeerWriter(peermsg::kProbe).Bytes(), a);
    // Counts rounds, not datagrams: one round probes each candidate address once.
    --p.left;
    p.next = PeerNowMs() + kProbeIntervalMs;
}

void NatPunchClient::Succeed(UdpPeer& peer, const PeerGuid& g, const PeerAddress& at) {
    // Acts only while a punch to g is pending and erases it before the callback, so a probe and an
    // ack from the same system give one report. g is read after the erase and must not refer into
    // punches_.
    auto it = std::find_if(punches_.begin(), punches_.end(), [&](const Punch& p) { return p.target == g; });
    if (it == punches_.end()) return;
    punches_.erase(it);
    if (onSuccess_) onSuccess_(g);
    PeerPacket done;
    done.data = {peermsg::kPunchSucceeded};
    done.address = at;
    done.guid = g;
    // The packet joins the end of the queue and comes back through OnPacket with local set, which
    // lets it pass to the caller.
    peer.Inject(std::move(done));
}

bool NatPunchClient::OnPacket(UdpPeer& peer, PeerPacket& p) {
    const uint8_t id = p.data[0];
    const bool fromFacilitator = facilitator_.Assigned() && p.address == facilitator_;
    switch (id) {
        case peermsg::kPortQuery: {
            if (!fromFacilitator) return true;
            PeerReader r(p.data);
            PeerGuid requester;
            if (!r.Guid(&requester)) return true;
            peer.Send(PeerWriter(peermsg::kPortReply).Guid(requester).Bytes(), facilitator_);
            return false;  // the caller learns that someone punches to it
        }
        case peermsg::kConnectAt: {
            if (!fromFacilitator) return true;
            PeerReader r(p.data);
            Punch punch;
            uint8_t n = 0;
            // Addresses take six bytes each, so n = 2 needs a body of 8 + 1 + 12 = 21 bytes. A
            // short or out-of-range order is consumed before it changes a running punch.
            if (!r.Guid(&punch.target) || !r.U8(&n) || n == 0 || n > 10 || !punch.target.Assigned())
                return true;
            for (uint8_t i = 0; i < n; ++i) {
                PeerAddress a;
                if (!r.Address(&a)) return true;
                if (a.Assigned()) punch.addresses.push_back(a);
            }
            for (const PeerAddress& a : punch.addresses)
                if (onAddress_) onAddress_(punch.target, a);
            // A new order replaces the running punch to the same target. The removal comes before
            // the limit of 32, so renewing a punch is not refused when the list is full.
            punches_.erase(std::remove_if(punches_.begin(), punches_.end(),
                                          [&](const Punch& q) { return q.target == punch.target; }),
                           punches_.end());
            if (punches_.size() >= 32) return true;
            punch.left = kProbeTries;
            // The first round goes out at once; Update sends the rest. Probe also sets left and
            // next, so it must run before the punch is moved into the list.
            Probe(peer, punch);
            punches_.push_back(std::move(punch));
            return true;
        }
        case peermsg::kProbe:
            // Acknowledged even when no punch is pending here, since the other side may still be
            // waiting. The probe's arrival shows that the path is open, so it counts as success
            // too.
            peer.Send(PeerWriter(peermsg::kProbeAck).Bytes(), p.address);
            Succeed(peer, p.guid, p.address);
            return true;
        case peermsg::kProbeAck:
            Succeed(peer, p.guid, p.address);
            return true;
        case peermsg::kTargetNotConnected:
        case peermsg::kTargetUnresponsive:
        case peermsg::kConnectionToTargetLost:
        case peermsg::kPunchFailed:
            // Local packets pass because Update injects its own packet 66, which takes this same
            // way to the caller.
            if (!fromFacilitator && !p.local) return true;  // only the facilitator reports on punches
            {
                PeerReader r(p.data);
                PeerGuid g;
                if (r.Guid(&g))
                    punches_.erase(std::remove_if(punches_.begin(), punches_.end(),
                                                  [&](const Punch& q) { return q.target == g; }),
                                   punches_.end());
            }
            return false;
        case peermsg::kPunchSucceeded:
            return !p.local;  // only our own punches succeed
        case peermsg::kPortReply:
        case peermsg::kPunchRequest:
            return true;
        default:
            return false;
    }
}

void NatPunchClient::Update(UdpPeer& peer) {
    const uint32_t now = PeerNowMs();
    for (size_t i = 0; i < punches_.size();) {
        Punch& p = punches_[i];
        // The signed difference keeps working when the millisecond clock wraps.
        if (static_cast<int32_t>(now - p.next) < 0) {
            ++i;
            continue;
        }
        // After the last round one more interval passes before the punch fails, so late answers
        // can still come in.
        if (p.left > 0) {
            Probe(peer, p);
            ++i;
            continue;
        }
        PeerPacket failed;
        // The target goes in the body, where the packet 66 case of OnPacket reads it. p refers
        // into punches_, so the erase comes last.
        failed.data = PeerWriter(peermsg::kPunchFailed).Guid(p.target).Bytes();
        failed.address = facilitator_;
        failed.guid = p.target;
        peer.Inject(std::move(failed));
        punches_.erase(punches_.begin() + static_cast<long>(i));
    }
}

// ---- NAT type --------------------------------------------------------------------------

void NatTypeClient::DetectNatType(UdpPeer& peer, const PeerAddress& facilitator) {
    // The IP sent is 0 when Startup bound to every address; the port is the one really bound.
    peer.Send(PeerWriter(peermsg::kNatTypeRequest).Address(peer.BoundAddress()).Bytes(), facilitator);
}

// ---- UDP proxy -------------------------------------------------------------------------

bool ProxyClient::RequestForwarding(UdpPeer& peer, const PeerAddress& coordinator, const PeerAddress& source,
                                    const PeerGuid& target, uint32_t timeoutMs) {
    if (!coordinator.Assigned() || !target.Assigned()) return false;
    if (std::find(coordinators_.begin(), coordinators_.end(), coordinator) == coordinators_.end()) {
        // A ninth coordinator pushes out the one added first, whose later answers then count only
        // if this peer connected to it. Asking a listed one again does not move it.
        if (coordinators_.size() >= 8) coordinators_.erase(coordinators_.begin());
        coordinators_.push_back(coordinator);
    }
    return peer.Send(PeerWriter(peermsg::kProxyRequest).Address(source).Guid(target).U32(timeoutMs).Bytes(),
                     coordinator);
}

bool ProxyClient::OnPacket(UdpPeer& peer, PeerPacket& p) {
    if (p.data[0] == peermsg::kProxyRequest) return true;
    if (p.data[0] != peermsg::kProxyResult) return false;
    // Answers come from a coordinator we asked; notifications from one we
    // connected to (a system that connected to us may be anyone).
    const std::vector<PeerAddress> connected = peer.OwnConnections();
    if (std::find(coordinators_.begin(), coordinators_.end(), p.address) == coordinators_.end() &&
        std::find(connected.begin(), connected.end(), p.address) == connected.end())
        return true;
    PeerReader r(p.data);
    uint8_t code = 0;
    PeerAddress proxy;
    ProxyResultHandler::Result res;
    // The body is 1 + 6 + 8 + 8 + 6 + 6 = 35 bytes. A shorter one is consumed without a call to
    // the handler; extra bytes are ignored.
    if (!r.U8(&code) || !r.Address(&proxy) || !r.Guid(&res.sourceGuid) || !r.Guid(&res.targetGuid) ||
        !r.Address(&res.source) || !r.Address(&res.target))
        return true;
    res.coordinator = p.address;
    if (proxy.Assigned()) res.proxyIp = proxy.IpText();
    res.proxyPort = proxy.port;
    // Without a handler the result is consumed. The handler runs on the thread that called
    // Receive, outside the peer's lock, so it may call the peer.
    if (!handler_) return true;
    switch (code) {
        case kSucceeded:
            handler_->OnForwardingSuccess(res);
            break;
        case kNotification:
            handler_->OnForwardingNotification(res);
            break;
        case kNoServers:
            handler_->OnNoServersOnline(res);
            break;
        case kNotConnected:
            handler_->OnRecipientNotConnected(res);
            break;
        case kAllBusy:
            handler_->OnAllServersBusy(res);
            break;
        case kInProgress:
            handler_->OnForwardingInProgress(res);
            break;
        // An unknown code is consumed without telling the handler.
        default:
            break;
    }
    return true;
}
