/*
 * Carries the joining end of a session: callers queue enumerations and connects, and the network
 * thread moves them on in Step. hostLock_ guards the ENet host, the connection state and the
 * enumeration list; dispatchLock_ is held around handler calls and, where both are needed, is
 * taken first. A connect goes through Connecting and Joining to Connected, with OnEvent making
 * those later moves, while a refusal, a disconnect or a timeout leads to Ended. Initialize has to
 * come first, because EnumHosts and Connect turn a caller away while no handler is attached.
 */
#include "platform/net/client.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {
// One deadline spans the whole connect, from the first request to the host's verdict; the
// challenge does not renew it.
constexpr uint32_t kConnectTimeoutMs = 10000;
constexpr uint32_t kDefaultRetryMs = 1000;
}  // namespace

// The thread has to stop here and not in the base destructor: Loop calls Sockets and Step, which
// use members of this class.
NetClient::~NetClient() { Close(); }

NetResult NetClient::Initialize(void* context, NetHandler handler, uint32_t) {
    const NetResult r = Attach(context, handler);
    if (r != NetResult::Ok) return r;
    return StartThread();
}

// Only queues the enumeration; Step on the network thread sends the probes and collects the
// answers.
NetResult NetClient::EnumHosts(const NetAppDesc& desc, const NetAddress& host, const NetAddress&, uint32_t count,
                               uint32_t retryMs, uint32_t timeoutMs, void* context, uint32_t* handle) {
    if (!handler_) return NetResult::Uninitialized;
    Enumeration e;
    uint32_t port = 0;
    host.GetNumber(kNetKeyPort, &port);
    // Checked before the cast to 16 bits below, which would turn 70000 into port 4464.
    if (port > 65535) return NetResult::InvalidAddress;
    if (host.Has(kNetKeyHostname)) {
        sockaddr_in to{};
        if (!host.Resolve(&to, NetDiscoveryPort())) return NetResult::InvalidAddress;
        e.targets.push_back(to);
        if (port == 0) {  // hosts listen on the discovery port; one alone may hold the default game port
            to.sin_port = htons(kNetDefaultGamePort);
            e.targets.push_back(to);
        }
    } else {
        e.targets = NetBroadcastTargets(port ? static_cast<uint16_t>(port) : NetDiscoveryPort());
    }
    e.application = desc.Application;
    e.instance = desc.Instance;
    e.count = count;
    // A zero interval would make a probe due at every Step.
    e.retryMs = retryMs ? retryMs : kDefaultRetryMs;
    e.timeoutMs = timeoutMs;
    e.context = context;
    // Step matches answers by this number, which tells two enumerations of the same application
    // apart.
    NetRandomBytes(reinterpret_cast<uint8_t*>(&e.nonce), sizeof e.nonce);
    {
        std::lock_guard<std::mutex> g(hostLock_);
        // The first enumeration opens the socket and later ones share it until Close. The local
        // port stays 0, so the system picks a free one.
        if (enumFd_ < 0) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            local.sin_addr.s_addr = htonl(NetLoopbackOnly() ? INADDR_LOOPBACK : INADDR_ANY);
            enumFd_ = NetOpenUdp(local, false);
            if (enumFd_ < 0) return NetResult::Generic;
        }
        // Handles start at 1, since 0 tells Cancel to go by its flags instead.
        e.handle = nextHandle_++;
        // Makes the first probe due at the next Step.
        e.next = NetNowMs();
        // Written while the lock still keeps Step from seeing the enumeration, so the caller's
        // variable is set before an answer with this handle can exist.
        if (handle) *handle = e.handle;
        enums_.push_back(e);
    }
    Wake();
    return NetResult::Pending;
}

// Sends ENet's connect request and returns; OnEvent carries on with the challenge, the join and
// the verdict.
NetResult NetClient::Connect(const NetAppDesc& desc, const NetAddress& host, const NetAddress& device,
                             const uint8_t* userData, size_t userDataSize, void* context) {
    if (!handler_) return NetResult::Uninitialized;
    if (userDataSize > kNetMaxConnectData || (userDataSize && !userData) || desc.Password.size() > kNetMaxPassword)
        return NetResult::InvalidParam;
    sockaddr_in to{};
    // The lookup may take long, so it runs before the locks are taken; otherwise the network
    // thread would stand still meanwhile.
    if (!host.Resolve(&to, kNetDefaultGamePort)) return NetResult::InvalidAddress;
    uint32_t devicePort = 0;
    device.GetNumber(kNetKeyPort, &devicePort);
    if (devicePort > 65535) return NetResult::InvalidAddress;

    // Same order as in Cancel and OnEvent; the reverse order could deadlock with them. This mutex
    // is recursive, so the handler, which runs with it held, can call Connect itself.
    std::lock_guard<std::recursive_mutex> d(dispatchLock_);
    std::lock_guard<std::mutex> g(hostLock_);
    if (state_ == State::Connecting || state_ == State::Joining || state_ == State::Connected)
        return NetResult::AlreadyInitialized;
    // An ended connect may have left its ENet host behind; it goes before a new one is created.
    ResetLocked();
    ENetAddress local{};
    local.host = NetLoopbackOnly() ? htonl(INADDR_LOOPBACK) : ENET_HOST_ANY;
    local.port = static_cast<uint16_t>(devicePort);
    // One peer is enough for one host. Channel 0 carries the protocol and guaranteed data, channel
    // 1 the rest; the two zeros set no bandwidth limit.
    host_ = enet_host_create(&local, 1, 2, 0, 0);
    if (!host_) return NetResult::InvalidAddress;
    // Leaves room beyond the largest message for the kind byte that Send puts in front.
    host_->maximumPacketSize = kNetMaxMessage + 16;
    const ENetAddress target = NetToEnet(to);
    peer_ = enet_host_connect(host_, &target, 2, kNetConnectMagic);
    if (!peer_) {
        ResetLocked();
        return NetResult::Generic;
    }
    // Puts the request on the wire now instead of at the next service call.
    enet_host_flush(host_);
    application_ = desc.Application;
    instance_ = desc.Instance;
    // The client keeps the derived key, not the password, and wipes it once the challenge is
    // answered.
    key_ = NetPasswordKey(desc.Password);
    userData_.assign(userData, userData + userDataSize);
    connectContext_ = context;
    deadline_ = NetNowMs() + kConnectTimeoutMs;
    ownId_ = hostId_ = 0;
    state_ = State::Connecting;
    Wake();
    return NetResult::Pending;
}

// Accepted in any state: the join packet reads info_ when the challenge arrives, and a connected
// client sends the change at once.
NetResult NetClient::SetClientInfo(const NetClientInfo& info) {
    if (info.Name.size() > kNetMaxClientName) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    info_ = info;
    if (state_ == State::Connected) SendLocked(NetWriteClientInfo(info_));
    return NetResult::Ok;
}

// Ok means that ENet has taken the packet, not that the host has received it.
NetResult NetClient::Send(const uint8_t* data, size_t size, uint32_t, uint32_t flags) {
    if (!data || size == 0 || size > kNetMaxMessage) return NetResult::InvalidParam;
    std::lock_guard<std::mutex> g(hostLock_);
    if (state_ != State::Connected || !peer_) return NetResult::NoConnection;
    const bool guaranteed = flags & kNetSendGuaranteed;
    // Null data makes ENet allocate without copying, so kind byte and message are written straight
    // into the packet: 100 bytes of data make a packet of 101.
    ENetPacket* packet = enet_packet_create(nullptr, size + 1, guaranteed ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return NetResult::Generic;
    packet->data[0] = static_cast<uint8_t>(NetKind::Data);
    std::memcpy(packet->data + 1, data, size);
    // Separate channels keep a lost guaranteed packet from holding up the others. ENet owns the
    // packet only when the send succeeds; after a failure it must be freed here.
    if (enet_peer_send(peer_, guaranteed ? 0 : 1, packet) < 0) {
        enet_packet_destroy(packet);
        return NetResult::Generic;
    }
    enet_host_flush(host_);
    return NetResult::Ok;
}

NetResult NetClient::Cancel(uint32_t handle, uint32_t flags) {
    // The dispatch lock first: a message being handed over finishes, and
    // none of the cancelled operations follows.
    std::lock_guard<std::recursive_mutex> d(dispatchLock_);
    std::lock_guard<std::mutex> g(hostLock_);
    // With a handle the flags are not looked at; an enumeration that has already expired gives
    // InvalidHandle.
    if (handle != 0) {
        for (auto it = enums_.begin(); it != enums_.end(); ++it)
            if (it->handle == handle) {
                enums_.erase(it);
                return NetResult::Ok;
            }
        return NetResult::InvalidHandle;
    }
    if (flags & kNetCancelEnum) enums_.clear();
    // An established session is left alone. The reset clears peer_, so events that Step has
    // already collected for this connect no longer count as ours.
    if ((flags & kNetCancelConnect) && (state_ == State::Connecting || state_ == State::Joining)) ResetLocked();
    return NetResult::Ok;
}

bool NetClient::IsConnected() {
    std::lock_guard<std::mutex> g(hostLock_);
    return state_ == State::Connected;
}

// The id outlives the session: only the next Connect sets it back to 0.
uint32_t NetClient::OwnPlayerId() {
    std::lock_guard<std::mutex> g(hostLock_);
    return ownId_;
}

uint32_t NetClient::HostPlayerId() {
    std::lock_guard<std::mutex> g(hostLock_);
    return hostId_;
}

NetResult NetClient::Close() {
    // On the network thread StopThread would join itself.
    if (OnNetThread()) return NetResult::NotAllowed;
    // With the thread gone first, no Step can take the events that the farewell below waits for.
    StopThread();
    std::lock_guard<std::mutex> g(hostLock_);
    if (host_ && peer_ && state_ == State::Connected) {
        // Leave so that the host hears it at once, after what was sent.
        enet_peer_disconnect_later(peer_, 0);
        // Waits at most about 300 ms for the host to confirm, in slices of 10 ms. Packets that
        // still arrive belong to us and are freed unread.
        const uint32_t until = NetNowMs() + 300;
        ENetEvent ev;
        while (static_cast<int32_t>(until - NetNowMs()) > 0 && enet_host_service(host_, &ev, 10) >= 0) {
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) break;
            ev.type = ENET_EVENT_TYPE_NONE;
        }
    }
    ResetLocked();
    enums_.clear();
    if (enumFd_ >= 0) close(enumFd_);
    enumFd_ = -1;
    return NetResult::Ok;
}

// The caller holds hostLock_. Enumerations have their own socket and run on through a reset.
void NetClient::ResetLocked() {
    if (host_) enet_host_destroy(host_);  // resets the peer without a word
    host_ = nullptr;
    peer_ = nullptr;
    state_ = State::Idle;
    NetWipe(key_.data(), key_.size());
    userData_.clear();
}

// The caller holds hostLock_. Channel 0 keeps these messages in order with guaranteed data.
void NetClient::SendLocked(const std::vector<uint8_t>& bytes) {
    if (!peer_) return;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet && enet_peer_send(peer_, 0, packet) < 0) enet_packet_destroy(packet);
    enet_host_flush(host_);
}

// ---- Network thread ------------------------------------------------------------------

void NetClient::Sockets(std::vector<int>& fds) {
    std::lock_guard<std::mutex> g(hostLock_);
    if (host_) fds.push_back(host_->socket);
    // May be -1 before the first enumeration; Loop leaves negative descriptors out.
    fds.push_back(enumFd_);
}

// Collects events, answers and a passed deadline under hostLock_, then releases it before handing
// them over, because the handler may call methods that take this non-recursive lock. Things can
// change in between, so each result is checked again before its handover.
void NetClient::Step() {
    std::vector<ENetEvent> events;
    std::vector<Found> found;
    bool timedOut = false;
    void* timedOutContext = nullptr;
    {
        std::lock_guard<std::mutex> g(hostLock_);
        ENetEvent ev;
        if (host_)
            while (enet_host_service(host_, &ev, 0) > 0) events.push_back(ev);
        const uint32_t now = NetNowMs();
        if (enumFd_ >= 0) {
            uint8_t buf[1500];
            // The cap keeps a steady stream of datagrams from holding the lock and delaying
            // probes; the rest waits for the next turn.
            for (int i = 0; i < 256; ++i) {
                sockaddr_in from{};
                socklen_t len = sizeof from;
                const ssize_t n = recvfrom(enumFd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                // The socket does not block, so an error here normally means that the queue is
                // empty.
                if (n < 0) break;
                Found f;
                if (!NetReadAnswer(buf, static_cast<size_t>(n), f.answer)) continue;
                for (const Enumeration& e : enums_)
                    if (e.nonce == f.answer.Nonce && e.application == f.answer.Desc.Application &&
                        (e.instance.IsZero() || e.instance == f.answer.Desc.Instance)) {
                        f.handle = e.handle;
                        f.from = from;
                        // The answer is moved away, so the search has to stop at the first match.
                        found.push_back(std::move(f));
                        break;
                    }
            }
            for (auto it = enums_.begin(); it != enums_.end();) {
                Enumeration& e = *it;
                if (e.end != 0) {
                    // The signed difference stays right when the 32-bit clock wraps: with end at
                    // 4294967290 and now at 5 it is 11, so the time is over. A timeout of 0 keeps
                    // the enumeration listening until it is cancelled.
                    if (e.timeoutMs != 0 && static_cast<int32_t>(now - e.end) >= 0) {
                        it = enums_.erase(it);
                        continue;
                    }
                } else if (static_cast<int32_t>(now - e.next) >= 0) {
                    NetProbe probe;
                    probe.Application = e.application;
                    probe.Instance = e.instance;
                    probe.Nonce = e.nonce;
                    probe.Time = now;
                    const std::vector<uint8_t> bytes = NetWriteProbe(probe);
                    for (const sockaddr_in& to : e.targets)
                        sendto(enumFd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
                    ++e.sent;
                    e.next = now + e.retryMs;
                    // After the last probe, answers still count until end. With count 3, retry
                    // 1000 and timeout 5000, probes go at 0, 1000 and 2000 ms and the end is at
                    // 7000. The 1 only makes end nonzero, which stops the probes.
                    if (e.count != 0 && e.sent >= e.count) e.end = now + (e.timeoutMs ? e.timeoutMs : 1);
                }
                ++it;
            }
        }
        if ((state_ == State::Connecting || state_ == State::Joining) && static_cast<int32_t>(now - deadline_) > 0) {
            timedOut = true;
            timedOutContext = connectContext_;
        }
    }
    for (Found& f : found) {
        // Held from the check below through the call: Cancel needs this lock too, so it either
        // removes the enumeration first or waits until the handler is done.
        std::lock_guard<std::recursive_mutex> d(dispatchLock_);
        NetAddress sender;
        void* context = nullptr;
        {
            std::lock_guard<std::mutex> g(hostLock_);
            bool live = false;
            for (const Enumeration& e : enums_)
                if (e.handle == f.handle) {
                    live = true;
                    context = e.context;
                }
            if (!live) continue;  // cancelled meanwhile
        }
        sockaddr_in game = f.from;
        // The answer came from the port that heard the probe; a caller needs the game port to
        // connect.
        game.sin_port = htons(f.answer.GamePort);
        sender = NetAddress::FromSocket(game);
        NetMsgEnumHostsResponse m;
        // Desc and Sender point to data of this turn and are gone after the call.
        m.Desc = &f.answer.Desc;
        m.Sender = &sender;
        // Taken at the handover, so time spent in earlier handler calls counts as well.
        m.RoundTripMs = NetNowMs() - f.answer.Time;
        m.Context = context;
        Call(NetMsg::EnumHostsResponse, &m);
    }
    for (ENetEvent& ev : events) OnEvent(ev);
    if (timedOut) {
        std::lock_guard<std::recursive_mutex> d(dispatchLock_);
        {
            std::lock_guard<std::mutex> g(hostLock_);
            // The events just handled may have completed or ended the connect, or a new one with a
            // later deadline may have begun; then nothing has timed out.
            if (!(state_ == State::Connecting || state_ == State::Joining) ||
                static_cast<int32_t>(NetNowMs() - deadline_) <= 0)
                return;
            ResetLocked();
            state_ = State::Ended;
        }
        NetMsgConnectComplete m;
        m.Result = NetResult::Timeout;
        m.Context = timedOutContext;
        Call(NetMsg::ConnectComplete, &m);
    }
}

// Holds dispatchLock_ throughout, so Cancel waits for the event and its handler call. hostLock_ is
// released before each call, since the handler may want it.
void NetClient::OnEvent(ENetEvent& ev) {
    std::lock_guard<std::recursive_mutex> d(dispatchLock_);
    std::unique_lock<std::mutex> g(hostLock_);
    const bool ours = peer_ && ev.peer == peer_;
    if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        if (!ours && host_) enet_peer_disconnect_now(ev.peer, 0);  // only the host we called may talk to us
        // Our own ENet connect changes no state: the host speaks next, with its Challenge.
        return;
    }
    if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        if (!ours) return;
        const State was = state_;
        void* context = connectContext_;
        // ENet has already reset the peer, so the pointer must not be used again. The host object
        // stays until the next reset.
        peer_ = nullptr;
        state_ = State::Ended;
        g.unlock();
        // The earlier state picks the closing message: a running session terminates, a pending
        // connect completes with NoConnection.
        if (was == State::Connected) {
            NetMsgTerminateSession m;
            m.Reason = NetResult::SessionTerminated;
            Call(NetMsg::TerminateSession, &m);
        } else if (was == State::Connecting || was == State::Joining) {
            NetMsgConnectComplete m;
            m.Result = NetResult::NoConnection;
            m.Context = context;
            Call(NetMsg::ConnectComplete, &m);
        }
        return;
    }
    if (ev.type != ENET_EVENT_TYPE_RECEIVE) return;
    ENetPacket* packet = ev.packet;
    NetPacket pk;
    if (!ours || !NetReadPacket(packet->data, packet->dataLength, pk)) {
        enet_packet_destroy(packet);
        return;
    }
    if (pk.Kind == NetKind::Data && state_ == State::Connected) {
        // Copied while the lock is held. DeliverReceive then takes over the packet, so it is not
        // freed here.
        const uint32_t host = hostId_;
        g.unlock();
        DeliverReceive(packet, host, 0);
        return;
    }
    if (pk.Kind == NetKind::Challenge && state_ == State::Connecting) {
        std::array<uint8_t, kNetProofSize> proof{};
        // The proof binds the session the host names; a client that asked
        // for another instance is refused by the host anyway.
        if (pk.PasswordRequired) proof = NetJoinProof(key_, pk.Challenge, application_, pk.Instance);
        // The key serves one proof only; a second Challenge finds the state at Joining and is
        // dropped.
        NetWipe(key_.data(), key_.size());
        SendLocked(NetWriteJoin(application_, instance_, proof, info_, userData_.data(), userData_.size()));
        state_ = State::Joining;
    } else if (pk.Kind == NetKind::Accept && state_ == State::Joining) {
        // An Accept counts only after our join went out. The message is filled in before the
        // unlock, as another thread may change the members afterwards.
        state_ = State::Connected;
        ownId_ = pk.OwnId;
        hostId_ = pk.HostId;
        userData_.clear();
        NetMsgConnectComplete m;
        m.Result = NetResult::Ok;
        m.OwnPlayerId = ownId_;
        m.Context = connectContext_;
        g.unlock();
        enet_packet_destroy(packet);
        Call(NetMsg::ConnectComplete, &m);
        return;
    } else if (pk.Kind == NetKind::Refuse && (state_ == State::Joining || state_ == State::Connecting)) {
        NetMsgConnectComplete m;
        m.Result = pk.Code;
        m.Context = connectContext_;
        // Leaves the ENet host running so that later Steps can finish the disconnect. With peer_
        // cleared, its event is not ours and the handler hears no second result.
        enet_peer_disconnect(peer_, 0);
        peer_ = nullptr;
        state_ = State::Ended;
        g.unlock();
        enet_packet_destroy(packet);
        Call(NetMsg::ConnectComplete, &m);
        return;
    }
    // Answered challenges and packets that do not fit the state end here.
    enet_packet_destroy(packet);
}
