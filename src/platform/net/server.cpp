/*
 * Runs the host end of a session over one ENet host and a discovery socket. On the network thread
 * Step collects ENet events under hostLock_, answers probes and expires stale joins, then handles
 * the events with the lock released. A connection is challenged in OnConnect, checked and put to
 * the handler in OnJoin, and becomes a player or is refused. peers_ holds the state of each
 * connection and players_ maps admitted ids to it, both guarded by hostLock_. Initialize must set
 * the handler before Host, and Close stops the thread before it tears anything down.
 */
#include "platform/net/server.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// The host whose network thread is servicing ENet right now: the intercept
// callback of ENet carries no context of its own.
thread_local NetServer* t_servicing = nullptr;

// Also limits how long a refused connection may linger before Step cuts it off.
constexpr uint32_t kJoinTimeoutMs = 5000;  // a connection that never joins is dropped
constexpr uint16_t kLastDefaultPort = 2400;
constexpr size_t kPendingSlots = 8;        // connections that may be joining at once beyond the seats

}  // namespace

// Close has to run here, while the Step and Sockets overrides the network thread calls still
// exist.
NetServer::~NetServer() { Close(); }

NetResult NetServer::Initialize(void* context, NetHandler handler, uint32_t) { return Attach(context, handler); }

NetResult NetServer::Host(const NetAppDesc& desc, const NetAddress& device) {
    if (!handler_) return NetResult::Uninitialized;
    if (hosting_) return NetResult::AlreadyInitialized;
    // 4000 seats plus the 8 pending slots stay below the 4095 peers ENet can address.
    if (desc.ReservedData.size() > kNetMaxReservedData || desc.Password.size() > kNetMaxPassword ||
        desc.MaxPlayers > 4000)
        return NetResult::InvalidParam;
    uint32_t port = 0;
    device.GetNumber(kNetKeyPort, &port);
    if (port > 65535) return NetResult::InvalidAddress;

    // A limit of 4 gives 12 peers and no limit gives 72. The host's own player counts as a seat
    // but uses no peer; full() in OnJoin enforces the real limit.
    const size_t peers = (desc.MaxPlayers == 0 ? 64 : desc.MaxPlayers) + kPendingSlots;
    ENetAddress where{};
    where.host = NetLoopbackOnly() ? htonl(INADDR_LOOPBACK) : ENET_HOST_ANY;
    // A port named by the caller is the only one tried. Otherwise the default range is walked and
    // 0, any free port, comes last; on loopback 0 is the only try.
    std::vector<uint16_t> tries;
    if (port != 0) tries.push_back(static_cast<uint16_t>(port));
    else {
        if (!NetLoopbackOnly())
            for (uint16_t p = kNetDefaultGamePort; p <= kLastDefaultPort; ++p) tries.push_back(p);
        tries.push_back(0);
    }
    ENetHost* host = nullptr;
    for (uint16_t p : tries) {
        where.port = p;
        // Two channels: 0 for reliable traffic, 1 for unreliable. The zeros leave bandwidth
        // unlimited.
        host = enet_host_create(&where, peers, 2, 0, 0);
        if (host) break;
    }
    if (!host) return NetResult::InvalidAddress;
    // A message travels with its kind byte in front, so the largest one needs more than
    // kNetMaxMessage.
    host->maximumPacketSize = kNetMaxMessage + 16;
    host->intercept = &NetServer::Intercept;
    // Read the port back from the socket, because a bind to port 0 lets the system choose it.
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);

    sockaddr_in disc{};
    disc.sin_family = AF_INET;
    disc.sin_port = htons(NetDiscoveryPort());
    disc.sin_addr.s_addr = NetLoopbackOnly() ? htonl(0x7FFFFFFF) : htonl(INADDR_ANY);
    const int discoveryFd = NetOpenUdp(disc, true);  // without it, hosts are still found by their game port

    {
        std::lock_guard<std::mutex> g(hostLock_);
        host_ = host;
        gamePort_ = bound.port;
        discoveryFd_ = discoveryFd;
        desc_ = desc;
        // Clearing a string only resets its length, so the copied characters are overwritten
        // first.
        NetWipe(desc_.Password.data(), desc_.Password.size());
        desc_.Password.clear();
        desc_.Instance = NetGuid::Random();
        desc_.SessionName = desc.SessionName.substr(0, kNetMaxSessionName);
        key_ = NetPasswordKey(desc.Password);
        uint8_t seed[3];
        NetRandomBytes(seed, 3);
        // Ids start at a random 24-bit number plus 0x100, so the first is never 0
        // (kNetAllPlayers). Seed bytes 1, 2, 3 give 0x010303 for the host's player and 0x010304
        // for the first client.
        nextId_ = (uint32_t{seed[0]} << 16 | uint32_t{seed[1]} << 8 | seed[2]) + 0x100;
        ownId_ = nextId_++;
        hosting_ = true;
    }
    // Called without the lock, so the handler may call back into the server, and before the thread
    // starts, so no client's message can come ahead of it.
    NetMsgCreatePlayer own;
    own.PlayerId = ownId_;
    Call(NetMsg::CreatePlayer, &own);
    return StartThread();
}

NetResult NetServer::GetApplicationDesc(NetAppDesc* out) {
    if (!out) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    if (!hosting_) return NetResult::Uninitialized;
    *out = desc_;
    // players_ holds only clients; the 1 is the host's own player.
    out->CurrentPlayers = static_cast<uint32_t>(1 + players_.size());
    return NetResult::Ok;
}

NetResult NetServer::SetApplicationDesc(const NetAppDesc& desc) {
    if (desc.ReservedData.size() > kNetMaxReservedData || desc.Password.size() > kNetMaxPassword)
        return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    if (!hosting_) return NetResult::Uninitialized;
    // Read before the flags are replaced, since the choice of key below depends on the old
    // setting.
    const bool hadPassword = desc_.Flags & kNetSessionRequirePassword;
    desc_.Flags = desc.Flags;
    desc_.MaxPlayers = desc.MaxPlayers;
    desc_.SessionName = desc.SessionName.substr(0, kNetMaxSessionName);
    desc_.ReservedData = desc.ReservedData;
    // An empty password keeps the key while a password stays required.
    if (!desc.Password.empty() || !hadPassword) key_ = NetPasswordKey(desc.Password);
    return NetResult::Ok;
}

NetResult NetServer::GetClientInfo(uint32_t playerId, NetClientInfo* out) {
    if (!out) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    auto it = players_.find(playerId);
    if (it == players_.end()) return NetResult::InvalidPlayer;
    *out = peers_[it->second].info;
    return NetResult::Ok;
}

NetResult NetServer::GetPlayerAddress(uint32_t playerId, NetAddress* out) {
    if (!out) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    auto it = players_.find(playerId);
    if (it == players_.end()) return NetResult::InvalidPlayer;
    *out = NetAddress::FromSocket(NetFromEnet(it->second->address));
    return NetResult::Ok;
}

// Puts the kind byte before the message and queues one packet for one or all clients. For
// kNetAllPlayers the result is Ok even if there is no client to send to.
NetResult NetServer::SendTo(uint32_t playerId, const uint8_t* data, size_t size, uint32_t, uint32_t flags) {
    if (!data || size == 0 || size > kNetMaxMessage) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    if (!hosting_ || !host_) return NetResult::NoConnection;
    const bool guaranteed = flags & kNetSendGuaranteed;
    // With a null source ENet only allocates the space; kind and message are filled in below.
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return NetResult::Generic;
    packet->data[0] = static_cast<uint8_t>(NetKind::Data);
    std::memcpy(packet->data + 1, data, size);
    // ENet holds back unreliable packets behind earlier reliable ones of the same channel, so the
    // two kinds use separate channels.
    const uint8_t channel = guaranteed ? 0 : 1;
    NetResult result = NetResult::Ok;
    if (playerId == kNetAllPlayers) {
        for (auto& [id, peer] : players_)
            if (!peers_[peer].dropped) enet_peer_send(peer, channel, packet);
    } else {
        auto it = players_.find(playerId);
        if (it == players_.end() || peers_[it->second].dropped) result = NetResult::InvalidPlayer;
        else if (enet_peer_send(it->second, channel, packet) < 0) result = NetResult::Generic;
    }
    // Each successful enet_peer_send takes a reference; at zero nobody took the packet and it is
    // still ours to free. This must come before the flush, which may send and free a queued
    // packet.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
    return result;
}

// Only starts the departure: packets already queued still go out, and the entries stay until the
// disconnect event. Meanwhile the dropped mark makes SendTo answer InvalidPlayer and OnReceive
// discard the player's data; OnDisconnect then reports Aborted.
NetResult NetServer::DestroyPlayer(uint32_t playerId) {
    std::lock_guard<std::mutex> g(hostLock_);
    auto it = players_.find(playerId);
    if (it == players_.end()) return NetResult::InvalidPlayer;
    Peer& p = peers_[it->second];
    p.dropped = true;
    enet_peer_disconnect_later(it->second, 1);
    enet_host_flush(host_);
    return NetResult::Ok;
}

NetResult NetServer::GetLocalHostAddresses(std::vector<NetAddress>* out) {
    if (!out) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    if (!hosting_) return NetResult::Uninitialized;
    out->clear();
    for (const in_addr& a : NetLocalAddresses()) {
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_addr = a;
        s.sin_port = htons(gamePort_);
        out->push_back(NetAddress::FromSocket(s));
    }
    return NetResult::Ok;
}

NetResult NetServer::Close() {
    if (OnNetThread()) return NetResult::NotAllowed;
    // Done before taking hostLock_, because Step needs that lock to finish its round.
    StopThread();
    std::lock_guard<std::mutex> g(hostLock_);
    if (host_) {
        // Let the clients hear the end rather than wait for a time-out.
        size_t open = 0;
        for (auto& [peer, p] : peers_) {
            enet_peer_disconnect(peer, 0);
            ++open;
        }
        const uint32_t until = NetNowMs() + 300;
        ENetEvent ev;
        // The signed difference survives the wrap of the 32-bit clock: until 0x64 and now
        // 0xFFFFFFF0 give 116 ms left. After 300 ms clients that have not confirmed are given up.
        while (open > 0 && static_cast<int32_t>(until - NetNowMs()) > 0 && enet_host_service(host_, &ev, 10) >= 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) --open;
            ev.type = ENET_EVENT_TYPE_NONE;
        }
        enet_host_destroy(host_);
        host_ = nullptr;
    }
    if (discoveryFd_ >= 0) close(discoveryFd_);
    discoveryFd_ = -1;
    peers_.clear();
    players_.clear();
    hosting_ = false;
    NetWipe(key_.data(), key_.size());
    return NetResult::Ok;
}

// ---- Network thread ------------------------------------------------------------------

void NetServer::Sockets(std::vector<int>& fds) {
    std::lock_guard<std::mutex> g(hostLock_);
    if (host_) fds.push_back(host_->socket);
    fds.push_back(discoveryFd_);
}

// ENet calls this for each raw datagram before parsing it; 1 means consumed, 0 lets ENet go on.
// During Close t_servicing is null, so probes are swallowed unanswered.
int NetServer::Intercept(ENetHost* host, ENetEvent*) {
    if (!NetLooksLikeDatagram(host->receivedData, host->receivedDataLength)) return 0;
    if (t_servicing)
        t_servicing->AnswerProbe(host->socket, NetFromEnet(host->receivedAddress), host->receivedData,
                                 host->receivedDataLength);
    return 1;
}

// Runs under hostLock_, taken by Step, also when reached through Intercept; locking here again
// would deadlock.
void NetServer::AnswerProbe(int fd, const sockaddr_in& from, const uint8_t* data, size_t size) {
    NetProbe probe;
    if (!NetReadProbe(data, size, probe) || from.sin_port == 0) return;
    if (probe.Application != desc_.Application) return;
    if (!probe.Instance.IsZero() && probe.Instance != desc_.Instance) return;
    // Asked last, so probes for another application or session do not use up the source's
    // allowance.
    if (!limiter_.Allow(from.sin_addr.s_addr, NetNowMs())) return;
    NetAnswer answer;
    // Nonce and time go back unchanged, so the client can measure the round trip on its own clock.
    answer.Nonce = probe.Nonce;
    answer.Time = probe.Time;
    answer.GamePort = gamePort_;
    answer.Desc = desc_;
    answer.Desc.CurrentPlayers = static_cast<uint32_t>(1 + players_.size());
    const std::vector<uint8_t> bytes = NetWriteAnswer(answer);
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
}

void NetServer::Step() {
    std::vector<ENetEvent> events;
    {
        std::lock_guard<std::mutex> g(hostLock_);
        if (!host_) return;
        t_servicing = this;
        ENetEvent ev;
        while (enet_host_service(host_, &ev, 0) > 0) events.push_back(ev);
        uint8_t buf[1500];
        // At most 256 datagrams a round, so a flood of probes cannot hold the lock indefinitely.
        for (int i = 0; i < 256 && discoveryFd_ >= 0; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = recvfrom(discoveryFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n < 0) break;
            AnswerProbe(discoveryFd_, from, buf, static_cast<size_t>(n));
        }
        t_servicing = nullptr;
        const uint32_t now = NetNowMs();
        for (auto it = peers_.begin(); it != peers_.end();) {
            if (it->second.state != PeerState::Player && static_cast<int32_t>(now - it->second.deadline) > 0) {
                // This call raises no disconnect event, so the entry is erased here. A packet of
                // this peer already collected finds no entry in OnReceive and is freed there.
                enet_peer_disconnect_now(it->first, 0);
                it = peers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The lock is released by now: the On functions take it themselves, and the handler is called
    // without it.
    for (ENetEvent& ev : events) {
        switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: OnConnect(ev.peer, ev.data); break;
        case ENET_EVENT_TYPE_RECEIVE: OnReceive(ev.peer, ev.packet); break;
        case ENET_EVENT_TYPE_DISCONNECT: OnDisconnect(ev.peer); break;
        default: break;
        }
    }
}

void NetServer::SendLocked(ENetPeer* peer, const std::vector<uint8_t>& bytes) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    // ENet owns the packet once it is queued; after a failed send it is still ours to free.
    if (packet && enet_peer_send(peer, 0, packet) < 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

void NetServer::RefuseLocked(ENetPeer* peer, Peer& p, NetResult code) {
    SendLocked(peer, NetWriteRefuse(code));
    // Disconnecting later lets the refusal go out first. The Leaving state makes OnReceive ignore
    // whatever the client still sends.
    enet_peer_disconnect_later(peer, 0);
    p.state = PeerState::Leaving;
    p.deadline = NetNowMs() + kJoinTimeoutMs;
}

void NetServer::OnConnect(ENetPeer* peer, uint32_t data) {
    std::lock_guard<std::mutex> g(hostLock_);
    if (data != kNetConnectMagic || !hosting_) {
        enet_peer_disconnect_now(peer, 0);
        return;
    }
    Peer p;
    NetRandomBytes(p.challenge.data(), p.challenge.size());
    p.deadline = NetNowMs() + kJoinTimeoutMs;
    // ENet reuses peer slots, so the whole entry is replaced, with a fresh challenge for this
    // connection.
    peers_[peer] = p;
    SendLocked(peer, NetWriteChallenge(p.challenge, desc_.Instance, desc_.Flags & kNetSessionRequirePassword));
}

// Owns the packet: DeliverReceive takes it over for player data, and the other paths destroy it.
void NetServer::OnReceive(ENetPeer* peer, ENetPacket* packet) {
    NetPacket pk;
    const bool ok = NetReadPacket(packet->data, packet->dataLength, pk);
    std::unique_lock<std::mutex> g(hostLock_);
    auto it = peers_.find(peer);
    if (ok && it != peers_.end()) {
        Peer& p = it->second;
        if (pk.Kind == NetKind::Data && p.state == PeerState::Player && !p.dropped) {
            // Copied while locked, since p must not be used after the unlock.
            const uint32_t id = p.id;
            const uintptr_t context = p.context;
            g.unlock();
            DeliverReceive(packet, id, context);
            return;
        }
        if (pk.Kind == NetKind::Join && p.state == PeerState::Challenged) {
            g.unlock();
            OnJoin(peer, pk);
            // Only now, because the join's user data points into the packet.
            enet_packet_destroy(packet);
            return;
        }
        if (pk.Kind == NetKind::ClientInfo && p.state == PeerState::Player) p.info = pk.Info;
    }
    // Anything else (a host's kind, a join twice, data before joining) is dropped.
    enet_packet_destroy(packet);
}

// Checks the join under the lock, asks the handler without it, then locks again and looks the peer
// up afresh before admitting it.
void NetServer::OnJoin(ENetPeer* peer, const NetPacket& join) {
    // Needs hostLock_. With MaxPlayers 4 it is true once three clients are in; 0 means no limit.
    const auto full = [this] { return desc_.MaxPlayers != 0 && 1 + players_.size() >= desc_.MaxPlayers; };
    NetAddress address;
    {
        std::lock_guard<std::mutex> g(hostLock_);
        auto it = peers_.find(peer);
        if (it == peers_.end() || it->second.state != PeerState::Challenged) return;
        Peer& p = it->second;
        // The first failed check decides the code, so a wrong password is reported even when the
        // session is full.
        NetResult refuse = NetResult::Ok;
        if (join.Application != desc_.Application) refuse = NetResult::InvalidApplication;
        else if (!join.Instance.IsZero() && join.Instance != desc_.Instance) refuse = NetResult::InvalidInstance;
        else if ((desc_.Flags & kNetSessionRequirePassword) &&
                 !NetProofEqual(join.Proof, NetJoinProof(key_, p.challenge, desc_.Application, desc_.Instance)))
            refuse = NetResult::InvalidPassword;
        else if (full()) refuse = NetResult::SessionFull;
        if (refuse != NetResult::Ok) {
            RefuseLocked(peer, p, refuse);
            return;
        }
        address = NetAddress::FromSocket(NetFromEnet(peer->address));
    }
    NetMsgIndicateConnect ask;
    ask.UserData = join.UserData;
    ask.UserDataSize = join.UserDataSize;
    ask.PlayerAddress = &address;
    // Only Ok admits. Any other answer reaches the client as HostRejectedConnection, not as the
    // handler's own code.
    const NetResult answer = Call(NetMsg::IndicateConnect, &ask);
    uint32_t id = 0;
    bool aborted = false;
    {
        std::lock_guard<std::mutex> g(hostLock_);
        auto it = peers_.find(peer);
        if (it == peers_.end() || it->second.state != PeerState::Challenged) {
            aborted = answer == NetResult::Ok;
        } else if (answer != NetResult::Ok) {
            RefuseLocked(peer, it->second, NetResult::HostRejectedConnection);
            return;
        } else if (full()) {
            RefuseLocked(peer, it->second, NetResult::SessionFull);
            aborted = true;
        } else {
            Peer& p = it->second;
            id = nextId_++;
            // After the counter wraps, 0 is skipped and the player gets 1.
            if (id == 0 || id == kNetAllPlayers) id = nextId_++;
            p.state = PeerState::Player;
            p.id = id;
            p.context = ask.PlayerContext;
            p.info = join.Info;
            players_[id] = peer;
            // Sent under the same lock that adds the player, so no reliable message from SendTo
            // can overtake it on channel 0.
            SendLocked(peer, NetWriteAccept(id, ownId_));
        }
    }
    // A handler that said Ok may have set a context, so it must hear that no player came of it.
    if (aborted) {
        NetMsgIndicatedConnectAborted m;
        m.PlayerContext = ask.PlayerContext;
        Call(NetMsg::IndicatedConnectAborted, &m);
    } else if (id != 0) {
        NetMsgCreatePlayer m;
        m.PlayerId = id;
        m.PlayerContext = ask.PlayerContext;
        Call(NetMsg::CreatePlayer, &m);
    }
}

void NetServer::OnDisconnect(ENetPeer* peer) {
    Peer p;
    {
        std::lock_guard<std::mutex> g(hostLock_);
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        p = it->second;
        peers_.erase(it);
        // A connection that never became a player was not announced, so its end is not reported
        // either.
        if (p.state != PeerState::Player) return;
        players_.erase(p.id);
    }
    // The player is already out of both maps here, so the handler has to recognise it by the id
    // and context in the message.
    NetMsgDestroyPlayer m;
    m.PlayerId = p.id;
    m.PlayerContext = p.context;
    m.Reason = p.dropped ? NetResult::Aborted : NetResult::Ok;
    Call(NetMsg::DestroyPlayer, &m);
}
