// What a machine that connected to a transport host sends it: a host on
// loopback only (discovery on a port of its own) admits everyone; for each
// input a raw connection of ours connects, answers the challenge with a
// proper join when the first byte's low bit says so (so that what follows
// meets a player, else a peer that has not joined), then sends the rest of
// the input as packets [channel u8][length u16 LE][bytes] and leaves once
// the host has taken them. The host runs on its
// own thread, as in the game. Anything but a refusal (a crash, a sanitizer
// report, a hang, the host no longer answering) is a fault.
#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/net/packet.h"
#include "rawenet.h"
#include "platform/net/server.h"

namespace {

NetResult Admit(void*, NetMsg, void*) { return NetResult::Ok; }  // receives: the transport frees them

struct Setup {
    NetServer server;
    // A fixed application, so that joins in the seeds and the corpus name it.
    NetGuid application = [] {
        NetGuid g;
        for (uint8_t i = 0; i < 16; ++i) g.Bytes[i] = i;
        return g;
    }();
    uint16_t port = 0;
    ENetHost* client = nullptr;
    Setup() {
        NetUseLoopbackForTests(NetFreeLoopbackPort());
        NetAppDesc d;
        d.Application = application;
        d.MaxPlayers = 4;
        d.SessionName = "Fuzz Host";
        if (server.Initialize(nullptr, &Admit, 0) != NetResult::Ok || server.Host(d, NetAddress()) != NetResult::Ok)
            std::abort();
        port = server.GamePort();
        client = enet_host_create(nullptr, 1, 2, 0, 0);
        if (!client) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup* s = new Setup;  // kept for the run
    if (size == 0) return 0;
    ENetAddress at{};
    enet_address_set_host(&at, "127.0.0.1");
    at.port = s->port;
    ENetPeer* peer = enet_host_connect(s->client, &at, 2, kNetConnectMagic);
    if (!peer) std::abort();
    NetPacket challenge;
    const bool challenged = fuzzsupport::ServiceRawEnd(s->client, 2000, [&](const ENetEvent& ev) {
        return ev.type == ENET_EVENT_TYPE_RECEIVE && NetReadPacket(ev.packet->data, ev.packet->dataLength, challenge) &&
               challenge.Kind == NetKind::Challenge;
    });
    if (!challenged) std::abort();  // the host stopped answering
    if (data[0] & 1) {
        NetClientInfo info;
        info.Name = "Fuzz";
        const std::vector<uint8_t> join = NetWriteJoin(s->application, challenge.Instance, {}, info, nullptr, 0);
        fuzzsupport::SendRaw(peer, 0, join.data(), join.size());
        NetPacket answer;
        fuzzsupport::ServiceRawEnd(s->client, 500, [&](const ENetEvent& ev) {
            return ev.type == ENET_EVENT_TYPE_RECEIVE && NetReadPacket(ev.packet->data, ev.packet->dataLength, answer);
        });
    }
    size_t pos = 1;
    for (int count = 0; pos + 3 <= size && count < 32; ++count) {
        const uint8_t channel = data[pos];
        size_t n = data[pos + 1] | (size_t{data[pos + 2]} << 8);
        pos += 3;
        if (n > size - pos) n = size - pos;
        fuzzsupport::SendRaw(peer, channel, data + pos, n);
        pos += n;
    }
    // Once the host has taken what was sent (acknowledged, and a moment
    // for its thread), the connection ends.
    fuzzsupport::AwaitAcknowledged(s->client, peer);
    fuzzsupport::ServiceRawEnd(s->client, 2, [](const ENetEvent& ev) { return ev.type == ENET_EVENT_TYPE_DISCONNECT; });
    enet_peer_disconnect_now(peer, 0);
    return 0;
}
