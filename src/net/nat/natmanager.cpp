// The NAT traversal manager: start-up, the host and client roles, the
// punch handlers, proxy results, host change, player notifications and
// shutdown. Relays live in relay.cpp.
#include "net/nat/natmanager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "basic/core/error.h"
#include "net/nat/upnp.h"

namespace {
// Dividing microseconds by 1000.0 keeps the fraction, so 1500 microseconds give 1.5. The steady
// clock does not jump when the system time is set, which matters for expiry times computed from
// it.
double SteadyMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) /
           1000.0;
}
}  // namespace

// One manager serves the process. It is built on the first call, and the language makes that
// happen once even if several threads arrive together. The environment is read only at that
// moment, so a variable set later has no effect.
NatManager& Nat() {
    static NatManager manager([] {
        // Tests of the whole game point the manager at fixtures on loopback.
        NatConfig c;
        if (const char* v = getenv("QUARN_NAT_UPNP_URL")) c.upnpRootUrl = v;
        // atoi gives 0 for text that is not a number, and the cast keeps the low 16 bits, so 70000
        // would become 4464.
        if (const char* v = getenv("QUARN_NAT_PEER_PORT")) c.peerPort = static_cast<uint16_t>(atoi(v));
        if (const char* v = getenv("QUARN_NAT_FACILITATOR_PORT"))
            c.facilitatorPort = static_cast<uint16_t>(atoi(v));
        return c;
    }());
    return manager;
}

NatManager::NatManager(NatConfig config) : config_(std::move(config)), clock_(SteadyMs) {
    // Read from config_ because the parameter has already been moved from.
    gamePort_ = config_.gamePort;
}

// Stop returns early when nothing was started, yet StartUPnP may have run on its own. Its thread
// is therefore joined here: destroying a joinable std::thread ends the process, and the thread
// uses upnp_, which must outlive it.
NatManager::~NatManager() {
    Stop();
    if (upnpThread_.joinable()) upnpThread_.join();
    upnp_.reset();
}

// The blocking loops sleep through this function so that the wait hook still runs, at most once
// per 100 ms and on the calling thread. The unsigned difference stays right when the millisecond
// counter wraps. The time is stored before the hook is called, so a WaitMs made inside the hook
// does not call it again at once.
void NatManager::WaitMs(uint32_t ms) const {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    const uint32_t now = PeerNowMs();
    if (waitHook_ && now - lastWaitFrame_ >= 100) {
        lastWaitFrame_ = now;
        waitHook_();
    }
}

// ---- Small operations ----------------------------------------------------------------

bool NatManager::SetIdle() {
    SetState(kIdle);
    return true;
}

bool NatManager::ClearState() {
    SetState(kNotStarted);
    return true;
}

void NatManager::SetState(int s) { state_ = s; }

void NatManager::StopMembershipReports() { removalReport_ = leaveReport_ = false; }

void NatManager::SetLocalGameAddress(const char* ipText, uint16_t port) {
    // Text that does not parse clears the address instead of leaving the previous one in force.
    if (!PeerAddress::Parse(ipText, port, &localGameAddress_)) localGameAddress_ = PeerAddress{};
}

// Without a peer there is nothing to compare with, and every address counts as local.
bool NatManager::IsLocalAddress(const char* ipText) const { return !peer_ || peer_->IsLocalIp(ipText); }

// Copies the whole text with its terminator or nothing at all: a text of 20 characters needs a
// size of at least 21. On false the buffer is untouched.
static bool GuidText(const PeerGuid& g, char* out, size_t size) {
    if (!g.Assigned() || !out) return false;
    const std::string t = g.ToText();
    if (t.size() >= size) return false;
    memcpy(out, t.c_str(), t.size() + 1);
    return true;
}

bool NatManager::GetOwnGuidText(char* out, size_t size) const { return GuidText(ownGuid_, out, size); }
// Gives the host's guid, not our own. While hosting the two are the same, because StartHost sets
// the host guid to ownGuid_.
bool NatManager::GetGuidText(char* out, size_t size) const { return GuidText(hostGuid_, out, size); }

// Groups the type byte stored by DetectNatType. Values without a case, such as 5 or 6, read as
// unknown.
const char* NatManager::GetNatTypeName() const {
    switch (natType_) {
        case 0:
        case 1:
        case 7:
            return "OPEN";
        case 2:
        case 3:
            return "MODERATE";
        case 4:
            return "STRICT";
        default:
            return "UNKNOWN";
    }
}

// Returns a copy made under the lock, so PunchToHost can walk it while incoming packets add
// members. The mutex is recursive, so a caller that already holds it may call this too.
std::vector<PeerGuid> NatManager::Members() const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    return members_;
}

// Copies the relays themselves, not the pointers, so changing the result does not touch the live
// entries.
std::vector<NatRelay> NatManager::Relays() const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    std::vector<NatRelay> r;
    for (auto& e : relays_) r.push_back(*e);
    return r;
}

std::vector<PeerAddress> NatManager::BookOf(const PeerGuid& g) const {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    auto it = book_.find(g.g);
    return it == book_.end() ? std::vector<PeerAddress>{} : it->second;
}

// Builds the address book that OnPlayerCreated uses to trace a player to a peer. Once kMaxBook
// peers are known a new one is ignored, while known peers can still gain addresses. An address
// seen at the peer port is entered a second time with the game port, since that is where the same
// machine's game would appear.
void NatManager::RecordPeerAddress(const PeerGuid& g, const PeerAddress& a) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    if (!g.Assigned() || !a.Assigned()) return;
    if (!book_.count(g.g) && book_.size() >= kMaxBook) return;
    std::vector<PeerAddress>& list = book_[g.g];
    // Keeps up to 20 different addresses per peer in the order seen; repeats and later ones are
    // dropped.
    auto add = [&](const PeerAddress& x) {
        if (list.size() < 20 && std::find(list.begin(), list.end(), x) == list.end()) list.push_back(x);
    };
    add(a);
    // A session player is seen at the game port of the peer's IP.
    if (a.port == config_.peerPort) add(PeerAddress{a.ip, config_.gamePort});
}

void NatManager::SendPunchStatus(bool busy) {
    if (punchClient_ && peer_) punchClient_->SendPunchStatus(*peer_, busy);
}

// Sends at most kMaxRelays guids, taken from the front of the list, and does nothing without a
// peer or a punch client.
void NatManager::SendDisconnectClient(const std::vector<PeerGuid>& list, const PeerGuid& g) {
    if (!punchClient_ || !peer_) return;
    std::vector<PeerGuid> bounded(
        list.begin(), list.begin() + static_cast<long>(std::min<size_t>(list.size(), kMaxRelays)));
    punchClient_->SendDisconnectClient(*peer_, g, bounded);
}

// Works on keys rather than indices, because removing one relay can shift the others. Each queued
// key is looked up afresh and removes the first relay that carries it; a key without a relay is
// skipped. The inner loop must stop after a removal, as its index no longer holds.
void NatManager::FlushRemovalQueue() {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (int key : removalQueue_)
        for (size_t i = 0; i < relays_.size(); ++i)
            if (relays_[i]->key == key) {
                RemoveRelay(i);
                break;
            }
    removalQueue_.clear();
}

// ---- Start and stop -------------------------------------------------------------------

bool NatManager::StartUPnP() {
    // Assigning to a joinable std::thread ends the process, so an earlier run is waited for first.
    if (upnpThread_.joinable()) upnpThread_.join();
    // Both flags are set before the thread starts. If upnpDone_ were cleared afterwards, it could
    // wipe out the mark of a thread that had already finished, and Start would wait its full five
    // seconds.
    upnpDone_ = false;
    upnpStarted_ = true;
    try {
        upnpThread_ = std::thread([this] {
            // A temporary peer takes the peer port just to learn the bound port to map. It has to
            // give the port back before Start can bind it, which is why Start waits for this
            // thread.
            UdpPeer temp;
            if (temp.Startup(32, config_.peerPort, config_.bindIp)) {
                temp.SetMaximumIncomingConnections(32);
                // The mark is set before Map runs, so a later run skips the mapping whatever the
                // first one achieved.
                if (!upnpAttempted_) {
                    upnpAttempted_ = true;
                    if (!upnp_)
                        upnp_ = std::make_unique<UpnpMapper>(config_.upnpRootUrl, config_.upnpLeaseSeconds);
                    upnp_->Map(temp.BoundAddress().port);
                }
                temp.Shutdown(100);
            }
            // Set on every normal way out, also when the temporary peer could not start, so that
            // Start stops waiting.
            upnpDone_ = true;
        });
    } catch (const std::system_error&) {
        // No thread is running, so Start must not wait for one.
        upnpStarted_ = false;
        return false;
    }
    return true;
}

// Returns the facilitator's address, or an unassigned one on failure, and blocks while it
// connects. A connection we already made is reused, so later callers such as the host and client
// handlers do not connect again after NAT detection.
PeerAddress NatManager::ConnectToMaster() {
    if (!peer_) return PeerAddress{};
    // Only a system we connected to: anyone may connect to the peer.
    const std::vector<PeerAddress> connected = peer_->OwnConnections();
    if (!connected.empty()) return connected.front();
    const std::string host = facilitatorOverride_.empty() ? config_.builtInHost : facilitatorOverride_;
    if (!peer_->Connect(host.c_str(), config_.facilitatorPort, config_.connectAttempts, 500))
        return PeerAddress{};
    // Leaves 500 ms per attempt and one second more: with 6 attempts the wait ends after 4000 ms.
    const uint32_t limit = PeerNowMs() + 500u * static_cast<uint32_t>(config_.connectAttempts) + 1000u;
    PeerPacket p;
    // The signed difference keeps working when the counter wraps: now 0xFFFFFFF0 against a limit
    // of 0x10 gives -32, so the wait goes on.
    while (static_cast<int32_t>(PeerNowMs() - limit) < 0) {
        // The first packet of any kind decides: an acceptance gives its sender's address, anything
        // else counts as failure.
        if (peer_->Receive(&p)) return p.data[0] == peermsg::kAccepted ? p.address : PeerAddress{};
        WaitMs(1);
    }
    return PeerAddress{};
}

// Needs peer_ and takes packets straight from its queue, dropping those it does not want. Start
// therefore runs it before a handler depends on that queue. The client object stays attached after
// the result; Stop detaches it.
bool NatManager::DetectNatType() {
    const PeerAddress facilitator = ConnectToMaster();
    if (!facilitator.Assigned()) return false;
    natTypeClient_ = std::make_unique<NatTypeClient>();
    peer_->AttachPlugin(natTypeClient_.get());
    natTypeClient_->DetectNatType(*peer_, facilitator);
    const uint32_t deadline = PeerNowMs() + config_.detectTimeoutMs;
    PeerPacket p;
    while (static_cast<int32_t>(PeerNowMs() - deadline) < 0) {
        // Only the facilitator's answer counts, and it must be two bytes long at least because the
        // type stands in the second.
        while (peer_->Receive(&p))
            if (p.data[0] == peermsg::kNatTypeResult && p.address == facilitator && p.data.size() >= 2) {
                SetNatType(p.data[1]);
                return true;
            }
        WaitMs(1);
    }
    return false;
}

// Brings up the peer, NAT detection, the plugins and the relay thread in that order; a call while
// running succeeds at once. Detection happens on the first start only, and its result serves later
// ones. The hosting and joining paths both begin here.
bool NatManager::Start() {
    if (running_) return true;
    if (upnpStarted_) {
        // The UPnP thread holds the peer port while it works, so binding waits for it, but no
        // longer than five seconds. A thread that is still busy then is not joined, as that would
        // block without a limit.
        const uint32_t giveUp = PeerNowMs() + 5000;
        while (!upnpDone_ && static_cast<int32_t>(PeerNowMs() - giveUp) < 0) WaitMs(30);
        if (upnpDone_ && upnpThread_.joinable()) upnpThread_.join();
    }
    SetGamePort(config_.gamePort);
    peer_ = std::make_unique<UdpPeer>();
    if (!peer_->Startup(32, config_.peerPort, config_.bindIp)) {
        peer_.reset();
        return false;
    }
    ownGuid_ = peer_->MyGuid();
    SetHostGuid(PeerGuid{});
    peer_->SetMaximumIncomingConnections(32);
    if (!detectionAttempted_) {
        detectionAttempted_ = true;
        DetectNatType();
    }
    AttachClients();
    running_ = true;
    try {
        relayThread_ = std::thread([this] { RelayThread(); });
    } catch (const std::system_error&) {
        // Takes down the peer and plugins set up above. The relay thread was never created, so
        // Stop finds nothing to join.
        Stop();
        return false;
    }
    return true;
}

// The peer gets plain pointers to objects this manager owns, and the datagram hook captures this.
// Stop must therefore clear the hook and detach the plugins before it frees them. Proxy results
// come back through the OnForwarding methods.
void NatManager::AttachClients() {
    peer_->SetDatagramHook([this](const uint8_t* d, size_t n, const PeerAddress& from, int socket) {
        return OnIncomingDatagram(d, n, from, socket);
    });
    punchClient_ = std::make_unique<NatPunchClient>();
    proxyClient_ = std::make_unique<ProxyClient>();
    peer_->AttachPlugin(punchClient_.get());
    peer_->AttachPlugin(proxyClient_.get());
    proxyClient_->SetResultHandler(this);
}

// Sets up the same plugins without the UPnP wait, NAT detection or relay thread. Because running_
// is then set, a later Start returns at once and does not add them.
bool NatManager::StartDetached() {
    if (running_) return true;
    SetGamePort(config_.gamePort);
    peer_ = std::make_unique<UdpPeer>();
    peer_->StartDetached(32);
    ownGuid_ = peer_->MyGuid();
    SetHostGuid(PeerGuid{});
    AttachClients();
    running_ = true;
    return true;
}

// With a wait time it keeps pumping Update, so packets and relay expiry are still handled before
// everything closes. Shutdown(0) goes straight to Stop.
void NatManager::Shutdown(uint32_t waitMs) {
    if (!running_) return;
    SetHostGuid(PeerGuid{});
    if (waitMs) {
        const uint32_t end = PeerNowMs() + waitMs;
        while (static_cast<int32_t>(PeerNowMs() - end) < 0) {
            Update();
            WaitMs(10);
        }
    }
    Stop();
}

// The order matters. The relay thread is joined before the peer and relays go away, plugins are
// detached before they are freed, and handler_, which only points at one of the two handlers, is
// cleared before these are destroyed. Never call it on the relay thread, which cannot join itself.
// A second call returns early because running_ and peer_ are both clear.
void NatManager::Stop() {
    if (!running_ && !peer_) return;
    running_ = false;
    if (relayThread_.joinable()) relayThread_.join();
    FlushRemovalQueue();
    if (peer_) {
        peer_->SetDatagramHook(nullptr);
        if (proxyClient_) peer_->DetachPlugin(proxyClient_.get());
        if (punchClient_) peer_->DetachPlugin(punchClient_.get());
        if (natTypeClient_) peer_->DetachPlugin(natTypeClient_.get());
    }
    proxyClient_.reset();
    punchClient_.reset();
    handler_ = nullptr;
    clientHandler_.reset();
    hostHandler_.reset();
    if (peer_) peer_->Shutdown(500);
    peer_.reset();
    natTypeClient_.reset();
    removalReport_ = leaveReport_ = false;
    CloseAllRelays();
    {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        members_.clear();
    }
    localGameAddress_ = PeerAddress{};
    SetState(kIdle);
    ownGuid_ = PeerGuid{};
    SetHostGuid(PeerGuid{});
    // No hole stays open on the router once the host is gone (a mapping
    // still being made finishes first, so that it is deleted too).
    if (upnpThread_.joinable()) upnpThread_.join();
    // Comes after the join, so closing cannot overlap with a mapping still in progress.
    if (upnp_) upnp_->Close();
}

// ---- Pumping ---------------------------------------------------------------------------

void NatManager::Update() {
    if (!running_ || !peer_) return;
    // Timeouts are checked before the packets are read, and the result is applied last. A success
    // that arrives in the same pass can thus still replace a timeout's failure. Packets are
    // drained even without a handler, so the queue does not grow.
    if (handler_) handler_->Update(*peer_);
    PeerPacket p;
    while (peer_->Receive(&p))
        if (handler_) handler_->OnPacket(p);
    ApplyHandlerResult(handler_ ? handler_->state : BaseNatHandlerState::kIdle);
    ExpireRelays();
    FlushRemovalQueue();
}

// Turns the handler's result into the manager's state. Results that a state does not expect are
// ignored, so a late packet cannot move the manager out of an unrelated state.
void NatManager::ApplyHandlerResult(int r) {
    // A punch's outcome: reached, failed or busy (retry).
    auto punched = [&](int reached, int busy) {
        if (r == BaseNatHandlerState::kSucceeded)
            SetState(reached);
        else if (r == BaseNatHandlerState::kFailed)
            SetState(kFailed);
        else if (r == BaseNatHandlerState::kRetry)
            SetState(busy);
    };
    switch (state_) {
        case kPunchHost:
            punched(kHostReached, kHostBusy);
            break;
        case kPunchMember:
            punched(kMemberReached, kMemberBusy);
            break;
        case kClientReady:
            // A punch another member made to us has ended: we are free again.
            if (r == BaseNatHandlerState::kFailed || r == BaseNatHandlerState::kSucceeded)
                SendPunchStatus(false);
            // Clears the result on each pass; otherwise a finished punch would send the free
            // status again on every Update.
            if (handler_) handler_->Reset();
            break;
        // Only success counts here. If the proxy relay never comes up, the time limit in
        // PunchToHost ends the wait.
        case kProxyEstablished:
            if (r == BaseNatHandlerState::kSucceeded) SetState(kProxyComplete);
            break;
        default:
            break;
    }
}

// The condition is tested before the clock, so it returns true without pumping when already met,
// and a change made by the last Update still counts after the limit has passed.
bool NatManager::PumpUntil(const std::function<bool()>& done, uint32_t limitMs, uint32_t stepMs) {
    const uint32_t end = PeerNowMs() + limitMs;
    while (!done()) {
        if (static_cast<int32_t>(PeerNowMs() - end) >= 0) return false;
        Update();
        WaitMs(stepMs);
    }
    return true;
}

PeerAddress NatManager::ProxyCoordinator() const {
    // Always the built-in host: the facilitator override never names the
    // proxy coordinator.
    PeerAddress a;
    if (!PeerAddress::Resolve(config_.builtInHost.c_str(), config_.facilitatorPort, &a)) return PeerAddress{};
    return a;
}

// ---- Host role -------------------------------------------------------------------------

bool NatManager::StartHost() {
    if (!Start()) return false;
    removalReport_ = true;
    leaveReport_ = false;
    hostHandler_ = std::make_unique<NatPunchthoughHostHandler>();
    hostHandler_->Start(*peer_, *this);
    handler_ = hostHandler_.get();
    SetState(kHost);
    SetHostGuid(ownGuid_);
    LogPrint("NAT traversal: hosting as peer %s, NAT type %s%s", ownGuid_.ToText().c_str(), GetNatTypeName(),
             hostHandler_->state == BaseNatHandlerState::kFailed ? ", facilitator not reached" : "");
    return true;
}

void NatPunchthoughHostHandler::Start(UdpPeer& peer, NatManager& m) {
    StartWithFacilitator(peer, m, m.ConnectToMaster());
    // Set after the call above, which begins with a Reset.
    waiting = true;
}

// Split from Start so that MigrateHost can hand over the facilitator its client role already uses.
// Without one, manager is not assigned here, and the packet methods return early when it is null.
void NatPunchthoughHostHandler::StartWithFacilitator(UdpPeer& peer, NatManager& m, const PeerAddress& f) {
    Reset();
    if (!f.Assigned()) {
        state = kFailed;
        return;
    }
    manager = &m;
    facilitator = f;
    NatPunchClient* pc = m.PunchClient();
    if (!pc) return;
    // Drops the callback a former client role may have left on the same punch client.
    pc->SetAddressCallback(nullptr);
    // A joining client counts the host as reached only once it has the member list, so the list is
    // sent as soon as the punch succeeds. The punch client is fetched again on each call because
    // Stop may have reset it.
    pc->SetSuccessCallback([&m, &peer](const PeerGuid& target) {
        if (m.PunchClient()) m.PunchClient()->SendMemberList(peer, target, m.Members());
    });
    pc->FindRouterPortStride(peer, f);
}

void NatPunchthoughHostHandler::OnPacket(const PeerPacket& p) {
    if (!manager) return;
    const uint8_t id = p.data[0];
    // The punch messages count when they come from the facilitator or are marked local; from
    // another peer they change nothing.
    const bool fromFacilitator = p.address == facilitator || p.local;
    switch (id) {
        case peermsg::kPortQuery:
            // From here until the punch succeeds or fails the host reports itself busy. Each
            // outcome below has to send the free status, or other clients would keep being told to
            // retry.
            if (fromFacilitator) manager->SendPunchStatus(true);
            break;
        case peermsg::kTargetNotConnected:
        case peermsg::kTargetUnresponsive:
        case peermsg::kConnectionToTargetLost:
        case peermsg::kPunchFailed:
            if (fromFacilitator) manager->SendPunchStatus(false);
            break;
        case peermsg::kPunchSucceeded:
            if (!p.local) break;
            // Links the client's punched address with the local game, then adds the client to the
            // member list that later joiners receive.
            manager->AddRelayEntry(p.address, manager->LocalGameAddress(), nullptr, manager->OwnGuid(),
                                   p.guid, PeerAddress{});
            manager->AddMember(p.guid);
            manager->SendPunchStatus(false);
            break;
        case peermsg::kDisconnectClient: {
            if (p.address != facilitator) break;
            PeerReader r(p.data);
            PeerGuid g;
            if (r.Guid(&g)) manager->ExpireRelayByGuid(g, 0);
            break;
        }
        default:
            break;
    }
}

// Does for a client behind a proxy what a successful punch does for a direct one. The punch
// callback does not run on this path, so OnForwardingNotification sends the member list itself.
void NatPunchthoughHostHandler::OnProxyForwarding(const PeerAddress& proxy, const PeerGuid& client) {
    if (!manager) return;
    manager->AddRelayEntry(proxy, manager->LocalGameAddress(), nullptr, manager->OwnGuid(), client,
                           PeerAddress{});
    manager->AddMember(client);
    manager->SendPunchStatus(false);
}

// ---- Client role -----------------------------------------------------------------------

void NatPunchthoughClientHandler::Start(UdpPeer& peer, NatManager& m) {
    Reset();
    manager = &m;
    facilitator = m.ConnectToMaster();
    if (!facilitator.Assigned()) {
        state = kFailed;
        return;
    }
    if (NatPunchClient* pc = m.PunchClient())
        pc->SetAddressCallback([&m](const PeerGuid& g, const PeerAddress& a) { m.RecordPeerAddress(g, a); });
    // Picks the first usable one of three local addresses as the game's endpoint, passing over
    // empty, loopback and unreadable ones. Parsing into a temporary keeps gameAddress unchanged
    // when none fits.
    for (size_t i = 0; i < 3; ++i) {
        const std::string ip = peer.LocalIp(i);
        PeerAddress a;
        if (ip.empty() || ip == "127.0.0.1" || !PeerAddress::Parse(ip.c_str(), m.GetGamePort(), &a)) continue;
        gameAddress = a;
        break;
    }
}

// Starts one attempt: forgets the last target and member list and sets a new deadline. Clearing
// waiting is what lets Update time the attempt out.
void NatPunchthoughClientHandler::OpenNat(const PeerGuid& target) {
    state = kInProgress;
    gotMembers = false;
    targetAddress = PeerAddress{};
    if (manager && manager->PunchClient() && manager->Peer())
        manager->PunchClient()->OpenNat(*manager->Peer(), target, facilitator);
    waiting = false;
    deadline = PeerNowMs() + (manager ? manager->Config().punchTimeoutMs : 10000);
}

void NatPunchthoughClientHandler::Update(UdpPeer&) {
    if (state == kInProgress && !waiting && static_cast<int32_t>(PeerNowMs() - deadline) > 0) state = kFailed;
}

// Reaching the host takes two events in either order, our punch and the facilitator's member list,
// and whichever comes second sets success. In the member phase the punch alone is enough.
void NatPunchthoughClientHandler::OnPacket(const PeerPacket& p) {
    if (!manager) return;
    const bool fromFacilitator = p.address == facilitator || p.local;
    switch (p.data[0]) {
        case peermsg::kTargetNotConnected:
        case peermsg::kTargetUnresponsive:
        case peermsg::kConnectionToTargetLost:
        case peermsg::kPunchFailed:
            if (fromFacilitator) state = kFailed;
            break;
        case peermsg::kPunchSucceeded: {
            if (!p.local) break;
            gameAddress.port = manager->GetGamePort();
            targetAddress = p.address;
            // Receives the relay address in the member phase, so that relayAddress keeps the one
            // for the host, which GetRelayAddress returns.
            PeerAddress scratch;
            manager->AddRelayEntry(p.address, gameAddress, memberPhase ? &scratch : &relayAddress,
                                   manager->OwnGuid(), p.guid, PeerAddress{});
            // The host is reached once both our punch and its member list are in.
            if (memberPhase || gotMembers) state = kSucceeded;
            break;
        }
        case peermsg::kMemberList: {
            if (p.address != facilitator) break;
            PeerReader r(p.data);
            uint32_t n = 0;
            // The count is checked against the limit and the bytes left at 8 per guid, so 3
            // members need 24 bytes. A list that fails is ignored as a whole, and no member is
            // added from it.
            if (!r.U32(&n) || n > NatManager::kMaxRelays || r.Left() < 8ull * n) break;
            for (uint32_t i = 0; i < n; ++i) {
                PeerGuid g;
                r.Guid(&g);
                if (g.Assigned()) manager->AddMember(g);
            }
            gotMembers = true;
            if (targetAddress.Assigned()) state = kSucceeded;
            break;
        }
        case peermsg::kDisconnectClient: {
            if (p.address != facilitator) break;
            PeerReader r(p.data);
            PeerGuid g;
            if (r.Guid(&g)) manager->ExpireRelayByGuid(g, 0);
            break;
        }
        case peermsg::kPunchStatus:
            // The target is busy with another punch; ApplyHandlerResult turns this into the busy
            // state that PunchTurn retries.
            if (p.address == facilitator) state = kRetry;
            break;
        default:
            break;
    }
}

// Called by OnForwardingSuccess after it has set kProxyEstablished. The success set here then
// moves the manager to kProxyComplete on the next Update.
void NatPunchthoughClientHandler::ConnectViaProxy(const PeerAddress& proxy, const PeerGuid& host) {
    if (!manager) return;
    gameAddress.port = manager->GetGamePort();
    // The relay through the proxy is this handler's success.
    if (manager->AddRelayEntry(proxy, gameAddress, &relayAddress, manager->OwnGuid(), host, PeerAddress{}))
        state = kSucceeded;
}

// Punches to `target` while the state is `punching`; a busy answer moves
// it to `busy`, which is retried three times, a second apart, before the
// punch counts as failed.
void NatManager::PunchWithRetries(const PeerGuid& target, int punching, int busy, uint32_t stepMs) {
    OpenPunch(target, punching);
    int retries = 0;
    while (PunchTurn(target, punching, busy, &retries)) WaitMs(stepMs);
}

void NatManager::OpenPunch(const PeerGuid& target, int punching) {
    SetState(punching);
    clientHandler_->OpenNat(target);
}

// Does one step of the punch and returns false once the state has left both given values, that is,
// when the outcome is known.
bool NatManager::PunchTurn(const PeerGuid& target, int punching, int busy, int* retries) {
    if (state_ != punching && state_ != busy) return false;
    if (state_ == busy) {
        // With the count starting at 0, three busy answers lead to a new attempt and the fourth to
        // failure, so a target is tried four times at most.
        if (*retries >= 3) {
            SetState(kFailed);
            return false;
        }
        WaitMs(config_.retryWaitMs);
        SetState(punching);
        clientHandler_->Reset();
        clientHandler_->OpenNat(target);
        ++*retries;
    }
    Update();
    return true;
}

// Prepares a join without punching yet: starts the manager, creates the client handler and finds
// the facilitator. On failure everything is shut down again. The leave report is switched on, so
// that ReportLeaving can tell the others if we go.
bool NatManager::BeginPunch(const char* hostGuidText) {
    if (!Start()) return false;
    SetState(kPunchHost);
    {
        // The receive thread reads the handler's game endpoint.
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        clientHandler_ = std::make_unique<NatPunchthoughClientHandler>();
    }
    clientHandler_->Start(*peer_, *this);
    if (clientHandler_->state == BaseNatHandlerState::kFailed) {
        Shutdown(0);
        return false;
    }
    handler_ = clientHandler_.get();
    removalReport_ = false;
    leaveReport_ = true;
    SetHostGuid(PeerGuid::FromText(hostGuidText));
    return true;
}

bool NatManager::RequestProxy() {
    if (!proxyClient_ || !peer_ ||
        !proxyClient_->RequestForwarding(*peer_, ProxyCoordinator(), PeerAddress{}, hostGuid_, 30000))
        return false;
    // The state changes only after the request has gone out; the answer arrives through the
    // OnForwarding methods during Update.
    SetState(kProxyRequested);
    return true;
}

// Blocks until the join has succeeded or failed, pumping Update and the wait hook meanwhile. The
// host comes first, because its member list says whom to reach next. Every failure after the start
// ends in Shutdown.
bool NatManager::PunchToHost(const char* hostGuidText) {
    if (!BeginPunch(hostGuidText)) return false;
    // Host phase.
    PunchWithRetries(hostGuid_, kPunchHost, kHostBusy, 10);
    // Proxy fallback.
    if (state_ == kFailed && RequestProxy()) {
        // A good answer passes from requested through established to complete, so both earlier
        // states mean that the wait goes on.
        if (!PumpUntil([this] { return state_ != kProxyRequested && state_ != kProxyEstablished; },
                       config_.proxyTimeoutMs, 10))
            SetState(kFailed);
        // A host reached by proxy is treated from here on like one reached by punching.
        if (state_ == kProxyComplete) SetState(kHostReached);
    }
    if (state_ == kFailed) {
        Shutdown(0);
        return false;
    }
    // Member phase: reach every other member, through the host when a punch
    // fails.
    clientHandler_->SetMemberPhase();
    // Walks a copy of the member list, so members added during the punches do not disturb the
    // loop.
    for (const PeerGuid& member : Members()) {
        if (member == ownGuid_) continue;
        clientHandler_->Reset();
        PunchWithRetries(member, kPunchMember, kMemberBusy, 5);
        if (state_ == kFailed) {
            // A copy, so that setting the port leaves the handler's own address as it was.
            PeerAddress game = clientHandler_->gameAddress;
            game.port = gamePort_;
            if (RelayViaHost(game, ownGuid_, member, HostRelayAddress(), nullptr)) SetState(kMemberReached);
        }
    }
    if (state_ == kFailed) {
        // Must come before Shutdown, which clears the leave flag and frees the punch client that
        // sends the report.
        ReportLeaving();
        Shutdown(0);
        return false;
    }
    SendPunchStatus(false);
    SetState(kClientReady);
    return true;
}

// Gives the relay address made for the host, not the remote one. Outputs are written only on true.
bool NatManager::GetRelayAddress(std::string* textOut, uint16_t* portOut) const {
    if (!clientHandler_ || !clientHandler_->relayAddress.Assigned()) return false;
    *textOut = clientHandler_->relayAddress.IpText();
    *portOut = clientHandler_->relayAddress.port;
    return true;
}

// Gives the remote end instead of the relay: the proxy if one was assigned, otherwise the address
// the punch reached. ConnectToHost clears proxyAddress_ first, so a proxy from an earlier join is
// not returned here.
bool NatManager::GetConnectAddress(std::string* textOut, uint16_t* portOut, bool* isProxyOut) const {
    if (!clientHandler_) return false;
    const bool proxy = proxyAddress_.Assigned();
    const PeerAddress& a = proxy ? proxyAddress_ : clientHandler_->targetAddress;
    if (!a.Assigned()) return false;
    *textOut = a.IpText();
    *portOut = a.port;
    *isProxyOut = proxy;
    return true;
}

bool NatManager::ConnectToHost(const char* hostGuidText, std::wstring* addressOut, uint16_t* portOut) {
    proxyAddress_ = PeerAddress{};
    if (!PunchToHost(hostGuidText)) return false;
    std::string text;
    if (!GetRelayAddress(&text, portOut)) return false;
    // Widens character by character, which is enough because a numeric address is plain ASCII.
    addressOut->assign(text.begin(), text.end());
    return true;
}

// ---- Proxy results ---------------------------------------------------------------------

bool NatManager::SwitchRelayToProxy(const PeerGuid& remote, const PeerAddress& proxy) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (auto& r : relays_)
        if (r->state == 2 && r->remoteGuid == remote) {
            r->remoteAddress = r->sendAddress = proxy;
            r->viaAddress = PeerAddress{};
            // Completes the host change that MigrateHost put off until a relay had moved to its
            // proxy.
            if (pendingHostGuid_.Assigned()) {
                hostGuid_ = pendingHostGuid_;
                pendingHostGuid_ = PeerGuid{};
            }
            return true;
        }
    return false;
}

static PeerAddress ProxyOf(const ProxyResultHandler::Result& r) {
    PeerAddress a;
    if (!PeerAddress::Parse(r.proxyIp.c_str(), r.proxyPort, &a)) return PeerAddress{};
    return a;
}

void NatManager::OnForwardingSuccess(const Result& r) {
    proxyAddress_ = ProxyOf(r);
    // An existing relay only needs its address changed. Without one this is the fallback of
    // PunchToHost, and the client handler builds the relay.
    if (!proxyAddress_.Assigned() || SwitchRelayToProxy(r.targetGuid, proxyAddress_)) return;
    SetState(kProxyEstablished);
    if (clientHandler_) clientHandler_->ConnectViaProxy(proxyAddress_, r.targetGuid);
}

void NatManager::OnForwardingNotification(const Result& r) {
    const PeerAddress proxy = ProxyOf(r);
    if (!proxy.Assigned() || SwitchRelayToProxy(r.sourceGuid, proxy)) return;
    if (hostHandler_ && r.sourceGuid.Assigned()) {
        hostHandler_->OnProxyForwarding(proxy, r.sourceGuid);
        if (punchClient_ && peer_) punchClient_->SendMemberList(*peer_, r.sourceGuid, Members());
    }
}

// A forwarding already under way is used like a finished one if it names a proxy. Our role picks
// the path: the host or the target of the forwarding takes the notification, the requesting side
// takes the success.
void NatManager::OnForwardingInProgress(const Result& r) {
    if (r.proxyIp.empty() || r.proxyPort == 0) return;
    if (IsHost() || r.targetGuid == ownGuid_)
        OnForwardingNotification(r);
    else
        OnForwardingSuccess(r);
}

// ---- Host change -----------------------------------------------------------------------

void NatManager::MigrateHost(bool becomeHost, int newHostKey, int oldHostKey) {
    PeerGuid oldHost, newHost;
    bool failed = false, newByProxy = false;
    {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        const NatRelay* oldRelay = nullptr;
        for (auto& r : relays_) {
            if (r->key == oldHostKey && !oldRelay) oldRelay = r.get();
            if (r->key == newHostKey && !newHost.Assigned()) newHost = r->remoteGuid;
        }
        if (oldRelay) oldHost = oldRelay->remoteGuid;
        if (becomeHost) newHost = ownGuid_;
        if (proxyClient_ && peer_ && oldRelay && oldRelay->remoteAddress.Assigned()) {
            const PeerAddress oldAt = oldRelay->remoteAddress;
            for (auto& r : relays_) {
                // A via address equal to the old host's remote address marks a relay that ran
                // through it.
                if (!(r->viaAddress == oldAt)) continue;
                if (!proxyClient_->RequestForwarding(*peer_, ProxyCoordinator(), PeerAddress{}, r->remoteGuid,
                                                     30000)) {
                    failed = true;
                    break;
                }
                if (r->remoteGuid == newHost) newByProxy = true;
            }
        } else {
            failed = true;
        }
    }
    // Without proxies the affected relays are given an early expiry. A client does this to all its
    // relays; the new host spares those with a direct path, which have no via address.
    if (failed) {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        for (auto& r : relays_)
            if (!becomeHost || r->viaAddress.Assigned()) r->expireAt = Now() + 100.0;
    }
    if (!becomeHost) {
        // If the new host itself needs a proxy, its guid waits in pendingHostGuid_ until
        // SwitchRelayToProxy has moved a relay.
        if (newByProxy)
            pendingHostGuid_ = newHost;
        else
            SetHostGuid(newHost);
        return;
    }
    hostHandler_ = std::make_unique<NatPunchthoughHostHandler>();
    // The host handler links new clients to the local game address, so the endpoint the client
    // role found is carried over.
    if (clientHandler_) localGameAddress_ = clientHandler_->gameAddress;
    if (peer_)
        hostHandler_->StartWithFacilitator(*peer_, *this,
                                           clientHandler_ ? clientHandler_->facilitator : PeerAddress{});
    handler_ = hostHandler_.get();
    SetState(kHost);
    removalReport_ = true;
    leaveReport_ = false;
    {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        // Rebuilt from the relays that remain, without the old host and with at most kMaxRelays
        // entries, the largest list a client accepts.
        members_.clear();
        for (auto& r : relays_)
            if (r->key != oldHostKey && members_.size() < kMaxRelays) members_.push_back(r->remoteGuid);
    }
    SetHostGuid(ownGuid_);
}

// ---- Player notifications --------------------------------------------------------------

bool NatManager::Bind(NatRelay& r, int key) {
    r.key = key;
    if (r.state != 2) {
        r.pendingSince = -1.0;
        r.state = 2;
    }
    return true;
}

// Takes relays out of the pending state before the player has a key; OnPlayerCreated adds the key
// later. Both arrays hold count entries, and null or unreadable texts are skipped.
void NatManager::OnPlayerConnecting(const char* const* texts, const uint16_t* ports, int count) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (int i = 0; i < count; ++i) {
        PeerAddress a;
        if (!texts[i] || !PeerAddress::Parse(texts[i], ports[i], &a)) continue;
        const int k = FindRelayByRemoteAddress(a);
        if (k < 0) continue;
        relays_[static_cast<size_t>(k)]->state = 2;
        relays_[static_cast<size_t>(k)]->pendingSince = -1.0;
    }
}

void NatManager::RemoveRelaysByAddress(const char* const* texts, const uint16_t* ports, int count) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    for (int i = 0; i < count; ++i) {
        PeerAddress a;
        if (!texts[i] || !PeerAddress::Parse(texts[i], ports[i], &a)) continue;
        const int k = FindRelayByRemoteAddress(a);
        if (k < 0) continue;
        // The member goes first because its guid is read from the relay, and the index is not
        // usable after the removal.
        RemoveMemberLocked(relays_[static_cast<size_t>(k)]->remoteGuid);
        RemoveRelay(static_cast<size_t>(k));
    }
}

void NatManager::OnPlayerCreated(int key, const char* const* texts, const uint16_t* ports, int count) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    std::vector<PeerAddress> addresses;
    for (int i = 0; i < count; ++i) {
        PeerAddress a;
        if (texts[i] && PeerAddress::Parse(texts[i], ports[i], &a)) addresses.push_back(a);
    }
    // For each address the relay's own address is tried before the remote one, and the first match
    // ends the search. The address book is used only when no address matches a relay directly.
    for (const PeerAddress& a : addresses) {
        int k = FindRelayByRelayAddress(a);
        if (k < 0) k = FindRelayByRemoteAddress(a);
        if (k >= 0) {
            Bind(*relays_[static_cast<size_t>(k)], key);
            return;
        }
    }
    // A player seen at a peer's game port: trace it through the address book.
    for (const PeerAddress& a : addresses)
        for (auto& [g, list] : book_)
            if (std::find(list.begin(), list.end(), a) != list.end()) {
                // The book is keyed by the bare guid value, so it is turned back into a guid
                // first. A peer known only from the book, without a relay, is passed over.
                const int k = FindRelayByGuid(PeerGuid::Of(g));
                if (k >= 0) Bind(*relays_[static_cast<size_t>(k)], key);
            }
}

void NatManager::BindRelayByGuid(int key, const char* guidText) {
    std::lock_guard<std::recursive_mutex> l(relayMu_);
    const int k = FindRelayByGuid(PeerGuid::FromText(guidText));
    if (k >= 0) Bind(*relays_[static_cast<size_t>(k)], key);
}

void NatManager::OnPlayerLeft(int key) {
    // Key 0 is ignored, and the relay is given a delay instead of being removed on the spot.
    if (key != 0) ExpireRelayByKey(key, 1100.0);
}

// Collects the guids under the lock and sends after releasing it. The flag is on only in the
// client role: BeginPunch sets it, while StartHost, a change to host and Stop clear it.
void NatManager::ReportLeaving() {
    if (!leaveReport_) return;
    std::vector<PeerGuid> all;
    {
        std::lock_guard<std::recursive_mutex> l(relayMu_);
        for (auto& r : relays_) all.push_back(r->remoteGuid);
    }
    SendDisconnectClient(all, ownGuid_);
}
