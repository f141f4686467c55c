// What reaches the traversal peer's port from the internet: a detached peer
// (no socket, nothing sent) with the punch-through, NAT type and proxy
// clients attached takes a short conversation of datagrams from four
// senders, the first of them its facilitator and the second a proxy
// coordinator it asked; what the plug-ins pass on is drained after each.
// Anything but a quiet refusal of bad bytes is a fault.
#include <cstdint>

#include "datagrams.h"
#include "platform/net/udppeer.h"
#include "platform/net/udppeerplugins.h"

namespace {

// Reads every field of a result, so a wrong one shows as a sanitizer report.
struct Results : ProxyResultHandler {
    size_t seen = 0;
    void Take(const Result& r) { seen += r.proxyIp.size() + r.proxyPort + r.source.port + r.target.port; }
    void OnForwardingSuccess(const Result& r) override { Take(r); }
    void OnForwardingNotification(const Result& r) override { Take(r); }
    void OnNoServersOnline(const Result& r) override { Take(r); }
    void OnRecipientNotConnected(const Result& r) override { Take(r); }
    void OnAllServersBusy(const Result& r) override { Take(r); }
    void OnForwardingInProgress(const Result& r) override { Take(r); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UdpPeer peer;
    peer.StartDetached(8);
    NatPunchClient punch;
    NatTypeClient type;
    ProxyClient proxy;
    Results results;
    size_t addresses = 0, successes = 0;
    punch.SetAddressCallback([&](const PeerGuid&, const PeerAddress& a) { addresses += a.port; });
    punch.SetSuccessCallback([&](const PeerGuid& g) { successes += g.Assigned(); });
    proxy.SetResultHandler(&results);
    punch.FindRouterPortStride(peer, FuzzSender(0));
    type.DetectNatType(peer, FuzzSender(0));
    proxy.RequestForwarding(peer, FuzzSender(1), PeerAddress{}, PeerGuid::Of(0x2002), 1000);
    peer.AttachPlugin(&punch);
    peer.AttachPlugin(&type);
    peer.AttachPlugin(&proxy);
    for (const FuzzDatagram& d : SplitDatagrams(data, size)) {
        peer.Deliver(d.bytes.data(), d.bytes.size(), d.from);
        PeerPacket p;
        while (peer.Receive(&p))
            if (p.data.empty()) __builtin_trap();  // every packet carries its number
    }
    return 0;
}
