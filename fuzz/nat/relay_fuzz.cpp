// The relay's unwrapping on any datagram from one of two sources, for a
// host and a client manager that each hold a relay; nothing may crash or
// read past the datagram.
#include <cstdint>
#include <memory>
#include <vector>

#include "net/nat/natmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static NatManager* host = [] {
        auto* m = new NatManager();
        m->SetState(NatManager::kHost);
        m->AddRelayEntry(PeerAddress{0x7F000001, 4000}, PeerAddress{0x7F000001, 1}, nullptr, PeerGuid::Of(1),
                         PeerGuid::Of(2), PeerAddress{});
        m->AddMember(PeerGuid::Of(2));
        return m;
    }();
    static NatManager* client = [] {
        auto* m = new NatManager();
        m->SetState(NatManager::kClientReady);
        m->SetHostGuid(PeerGuid::Of(1));
        m->SetLocalGameAddress("127.0.0.1", 1);
        m->AddRelayEntry(PeerAddress{0x7F000001, 4001}, PeerAddress{0x7F000001, 1}, nullptr, PeerGuid::Of(2),
                         PeerGuid::Of(1), PeerAddress{});
        return m;
    }();
    if (size < 1) return 0;
    const std::vector<uint8_t> d(data + 1, data + size);
    const PeerAddress from{0x7F000001, static_cast<uint16_t>(data[0] & 1 ? 4000 : 4001)};
    host->OnIncomingDatagram(d.data(), d.size(), from, -1);
    client->OnIncomingDatagram(d.data(), d.size(), from, -1);
    // Relays made for unknown senders are not kept between inputs.
    while (client->Relays().size() > 1) client->RemoveRelay(1);
    return 0;
}
