#pragma once
// The host of a session. Host() opens the game port (the "port" of the
// device address, else 2302 and the ports after it, else any free one),
// listens for probes on the discovery port every host of the machine
// shares, answers them with the application description (at a bounded
// rate per source) and admits joining clients: a client presents its join
// (application, instance, password proof, client info, user connect data),
// the host checks them, asks its handler (IndicateConnect) and answers
// accept or refuse before the handler hears CreatePlayer.
//
// Main-thread calls may come from any one thread; the handler runs on the
// host's network thread. Close (also the destructor) ends the session: the
// clients hear TerminateSession and the handler hears nothing more. Close
// must not be called from the handler.

#include <array>
#include <unordered_map>

#include "platform/net/endpoint.h"
#include "platform/net/packet.h"

class NetServer : public NetEndpoint {
public:
    NetServer() = default;
    ~NetServer() override;

    NetResult Initialize(void* context, NetHandler handler, uint32_t flags);
    // Starts hosting. The description's instance is made here; a password
    // is kept as a key only. The handler hears CreatePlayer for the host's
    // own player before Host returns.
    NetResult Host(const NetAppDesc& desc, const NetAddress& device);
    // The current description: Password empty, CurrentPlayers counting the
    // host's own player.
    NetResult GetApplicationDesc(NetAppDesc* out);
    // Takes flags, maximum players, name, password (an empty one keeps the
    // current key while the flag stays set) and reserved data; the next
    // answer to a probe carries them.
    NetResult SetApplicationDesc(const NetAppDesc& desc);
    // InvalidPlayer for the host's own player or an unknown id.
    NetResult GetClientInfo(uint32_t playerId, NetClientInfo* out);
    NetResult GetPlayerAddress(uint32_t playerId, NetAddress* out);
    // One player, or kNetAllPlayers (every player but the host's own).
    // Guaranteed: reliable and in order; else unreliable (sent at once, so
    // never older than its timeout). Sending to the host's own player is
    // refused (InvalidPlayer): there is no loop-back.
    NetResult SendTo(uint32_t playerId, const uint8_t* data, size_t size, uint32_t timeoutMs, uint32_t flags);
    // Drops a player: it hears TerminateSession, the handler DestroyPlayer.
    NetResult DestroyPlayer(uint32_t playerId);
    // The addresses clients can reach the game port at.
    NetResult GetLocalHostAddresses(std::vector<NetAddress>* out);
    uint16_t GamePort() const { return gamePort_; }
    NetResult Close();

private:
    enum class PeerState { Challenged, Player, Leaving };
    struct Peer {
        PeerState state = PeerState::Challenged;
        std::array<uint8_t, kNetChallengeSize> challenge{};
        uint32_t id = 0;
        uintptr_t context = 0;
        NetClientInfo info;
        uint32_t deadline = 0;
        bool dropped = false;
    };

    void Sockets(std::vector<int>& fds) override;
    void Step() override;
    void OnConnect(ENetPeer* peer, uint32_t data);
    void OnReceive(ENetPeer* peer, ENetPacket* packet);
    void OnDisconnect(ENetPeer* peer);
    void OnJoin(ENetPeer* peer, const NetPacket& join);
    // Under hostLock_.
    void RefuseLocked(ENetPeer* peer, Peer& p, NetResult code);
    void SendLocked(ENetPeer* peer, const std::vector<uint8_t>& bytes);
    void AnswerProbe(int fd, const sockaddr_in& from, const uint8_t* data, size_t size);
    static int Intercept(ENetHost* host, ENetEvent* event);

    bool hosting_ = false;
    NetAppDesc desc_;  // Password always empty
    NetKey key_{};
    uint16_t gamePort_ = 0;
    uint32_t ownId_ = 0;
    uint32_t nextId_ = 0;
    int discoveryFd_ = -1;
    NetRateLimiter limiter_;
    std::unordered_map<ENetPeer*, Peer> peers_;
    std::unordered_map<uint32_t, ENetPeer*> players_;
};
