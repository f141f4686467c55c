// The raw ENet end that the transport fuzz targets speak to the game's
// host or client with, on loopback.
#pragma once

#include <enet/enet.h>

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace fuzzsupport {

// Services the raw end until `done` says so or the time is up; returns
// whether it was done. Received packets are freed after `done` saw them.
template <class F>
bool ServiceRawEnd(ENetHost* h, int ms, F done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    ENetEvent ev;
    while (std::chrono::steady_clock::now() < until) {
        while (enet_host_service(h, &ev, 1) > 0) {
            const bool stop = done(ev);
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (stop) return true;
        }
    }
    return false;
}

// Sends bytes reliably on channel 0 or 1 (the low bit of `channel`).
inline void SendRaw(ENetPeer* peer, uint8_t channel, const uint8_t* data, size_t n) {
    ENetPacket* p = enet_packet_create(data, n, ENET_PACKET_FLAG_RELIABLE);
    if (p && enet_peer_send(peer, channel & 1, p) < 0) enet_packet_destroy(p);
}

// Sends what is queued and services the raw end until the other side has
// acknowledged every reliable packet, or 100 ms have passed.
inline void AwaitAcknowledged(ENetHost* h, ENetPeer* peer) {
    enet_host_flush(h);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (peer->state == ENET_PEER_STATE_CONNECTED && !enet_list_empty(&peer->sentReliableCommands) &&
           std::chrono::steady_clock::now() < until)
        ServiceRawEnd(h, 1, [](const ENetEvent&) { return false; });
}

}  // namespace fuzzsupport
