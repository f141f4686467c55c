// What reaches the NAT manager while it sets a game up. A manager on a
// detached peer (no socket, no relay thread, nothing sent) is connected to
// its facilitator (sender 0; sender 1 is the proxy coordinator) and put
// into the role the first byte picks: hosting, punching to the host,
// waiting for a proxy, punching to another member, ready, or ready while
// the host changes (at its first empty datagram, from the facilitator: we
// become the host; from anyone else: the member does; the session has
// bound the host's and the member's relays as players 1 and 2 by then).
// The rest of the input is datagrams from four senders,
// each handed to the peer as its receive thread does (relay hook, plug-ins,
// queue) and followed by one pump of that role: a turn of the punch loop
// while a punch runs, else Update. The manager's clock moves a second a
// datagram, so relays time out. Anything but a quiet refusal of bad bytes
// (a crash, a sanitizer report, a hang, a list past its bound) is a fault.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "basic/core/error.h"
#include "datagrams.h"
#include "net/nat/natmanager.h"

namespace {

// Beyond the peer's own 24-bit identifiers, so that none is ever ours.
constexpr uint64_t kFacilitatorGuid = 0x0100F00F, kHostGuid = 0x01002002, kMemberGuid = 0x01003003;

enum Role { kHosting, kHostPhase, kProxyWait, kMemberPhase, kReady, kMigrated, kRoles };

// Where the relays deliver: a socket of this process on the address the
// managers report as local, so that no datagram reaches anyone else's game.
struct GameSink {
    int fd = -1;
    PeerAddress at;
    GameSink() {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a = PeerAddress{0x7F000002, 0}.ToSockaddr();
        socklen_t len = sizeof a;
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            __builtin_trap();
        at = PeerAddress::FromSockaddr(a);
    }
    void Drain() const {
        uint8_t b[2048];
        while (recv(fd, b, sizeof b, 0) > 0) {
        }
    }
};

const GameSink& Sink() {
    static const GameSink sink = [] {
        LogEnable(false);
        UdpPeer::OverrideLocalIps({"127.0.0.2"});
        return GameSink();
    }();
    return sink;
}

NatConfig FuzzConfig() {
    NatConfig c;
    const PeerAddress coordinator = FuzzSender(1);
    c.builtInHost = coordinator.IpText();
    c.facilitatorPort = coordinator.port;
    c.gamePort = Sink().at.port;
    c.retryWaitMs = 0;
    return c;
}

// The manager's peer connects to its facilitator, which accepts.
void ConnectFacilitator(NatManager& m) {
    const PeerAddress f = FuzzSender(0);
    m.Peer()->Connect(f.IpText().c_str(), f.port, 1, 500);
    const std::vector<uint8_t> accept =
        PeerWriter(peermsg::kAccepted).Guid(PeerGuid::Of(kFacilitatorGuid)).Bytes();
    m.Peer()->Deliver(accept.data(), accept.size(), f);
}

// Puts `m` into `role`; the target of a running punch goes to `*target`.
bool Enter(NatManager& m, int role, PeerGuid* target) {
    if (role == kHosting) return m.StartHost();
    if (!m.BeginPunch(PeerGuid::Of(kHostGuid).ToText().c_str())) return false;
    switch (role) {
        case kHostPhase:
            *target = m.HostGuid();
            m.OpenPunch(*target, NatManager::kPunchHost);
            break;
        case kProxyWait:
            // The request cannot leave a detached peer; the coordinator it
            // names is remembered all the same, and its answers are read.
            if (!m.RequestProxy()) m.SetState(NatManager::kProxyRequested);
            break;
        case kMemberPhase:
            *target = PeerGuid::Of(kMemberGuid);
            m.AddMember(*target);
            m.ClientHandler()->SetMemberPhase();
            m.ClientHandler()->Reset();
            m.OpenPunch(*target, NatManager::kPunchMember);
            break;
        default:
            m.ClientHandler()->SetMemberPhase();
            m.SendPunchStatus(false);
            m.SetState(NatManager::kClientReady);
            break;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const GameSink& sink = Sink();
    const int role = data[0] % kRoles;
    NatManager m(FuzzConfig());
    double now = 0;
    m.SetClock([&now] { return now; });
    m.StartDetached();
    ConnectFacilitator(m);
    m.SetLocalGameAddress(sink.at.IpText().c_str(), sink.at.port);
    PeerGuid target;
    if (!Enter(m, role, &target)) __builtin_trap();  // the facilitator is connected
    const int punching = role == kHostPhase ? NatManager::kPunchHost : NatManager::kPunchMember;
    const int busy = role == kHostPhase ? NatManager::kHostBusy : NatManager::kMemberBusy;
    bool punch = target.Assigned();
    int retries = 0;
    bool migrated = role != kMigrated;
    for (const FuzzDatagram& d : SplitDatagrams(data + 1, size - 1)) {
        if (d.bytes.empty() && !migrated) {
            migrated = true;
            m.BindRelayByGuid(1, PeerGuid::Of(kHostGuid).ToText().c_str());
            m.BindRelayByGuid(2, PeerGuid::Of(kMemberGuid).ToText().c_str());
            m.MigrateHost(d.from == FuzzSender(0), 2, 1);
        }
        m.Peer()->Deliver(d.bytes.data(), d.bytes.size(), d.from);
        if (punch) punch = m.PunchTurn(target, punching, busy, &retries);
        if (!punch) m.Update();
        now += 1000.0;
        if (m.Relays().size() > NatManager::kMaxRelays || m.Members().size() > NatManager::kMaxRelays)
            __builtin_trap();
    }
    sink.Drain();
    return 0;
}
