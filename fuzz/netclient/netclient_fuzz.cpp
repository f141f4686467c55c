// What a host sends a transport client that called it: a raw host of ours
// on loopback takes the client's connection; when the first byte's low bit
// says so it challenges and accepts the client properly (so that what
// follows meets a joined client, else one still waiting for its
// challenge), then sends the rest of the input as packets [channel u8]
// [length u16 LE][bytes] and leaves; then the client closes. The
// client runs on its own thread, as in the game. Anything but a refusal (a
// crash, a sanitizer report, a hang) is a fault.
#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/net/client.h"
#include "platform/net/packet.h"
#include "rawenet.h"

namespace {

NetResult Quiet(void*, NetMsg, void*) { return NetResult::Ok; }  // receives: the transport frees them

struct Setup {
    NetGuid application = NetGuid::Random(), instance = NetGuid::Random();
    ENetHost* host = nullptr;
    uint16_t port = 0;
    Setup() {
        NetUseLoopbackForTests(NetFreeLoopbackPort());
        ENetAddress at{};
        enet_address_set_host(&at, "127.0.0.1");
        host = enet_host_create(&at, 4, 2, 0, 0);
        if (!host) std::abort();
        ENetAddress bound{};
        enet_socket_get_address(host->socket, &bound);
        port = bound.port;
    }
};

void Send(ENetPeer* peer, uint8_t channel, const std::vector<uint8_t>& b) {
    fuzzsupport::SendRaw(peer, channel, b.data(), b.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* s = new Setup;  // kept for the run
    if (size == 0) return 0;
    ENetPeer* peer = nullptr;
    {
        NetClient client;
        if (client.Initialize(nullptr, &Quiet, 0) != NetResult::Ok) std::abort();
        NetAppDesc d;
        d.Application = s->application;
        NetAddress at;
        at.SetText(kNetKeyHostname, "127.0.0.1");
        at.SetNumber(kNetKeyPort, s->port);
        if (client.Connect(d, at, NetAddress(), nullptr, 0, nullptr) != NetResult::Pending) std::abort();
        if (!fuzzsupport::ServiceRawEnd(s->host, 2000, [&](const ENetEvent& ev) {
                if (ev.type == ENET_EVENT_TYPE_CONNECT) peer = ev.peer;
                return peer != nullptr;
            }))
            std::abort();  // the client never called
        if (data[0] & 1) {
            std::array<uint8_t, kNetChallengeSize> challenge{};
            Send(peer, 0, NetWriteChallenge(challenge, s->instance, false));
            fuzzsupport::ServiceRawEnd(s->host, 500, [](const ENetEvent& ev) { return ev.type == ENET_EVENT_TYPE_RECEIVE; });
            Send(peer, 0, NetWriteAccept(7, 1));
        }
        size_t pos = 1;
        for (int count = 0; pos + 3 <= size && count < 32; ++count) {
            const uint8_t channel = data[pos];
            size_t n = data[pos + 1] | (size_t{data[pos + 2]} << 8);
            pos += 3;
            if (n > size - pos) n = size - pos;
            Send(peer, channel, std::vector<uint8_t>(data + pos, data + pos + n));
            pos += n;
        }
        // Once the client has taken what was sent (acknowledged, and a
        // moment for its thread), the host leaves, so that the client
        // closes without waiting for a goodbye.
        fuzzsupport::AwaitAcknowledged(s->host, peer);
        fuzzsupport::ServiceRawEnd(s->host, 2, [](const ENetEvent&) { return false; });
        enet_peer_disconnect(peer, 0);
        fuzzsupport::ServiceRawEnd(s->host, 200, [](const ENetEvent& ev) { return ev.type == ENET_EVENT_TYPE_DISCONNECT; });
    }
    enet_peer_reset(peer);
    return 0;
}
