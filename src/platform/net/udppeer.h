#pragma once
// The NAT traversal peer: a small UDP peer of our own that a host behind a
// router runs beside the session transport. It gives each process a 24-bit
// random identifier, keeps a list of connected systems, delivers messages
// as packets whose first byte is the message number (the numbers the
// traversal code reads: 16 accepted, 60 port query, 62-67 punch results, 97
// NAT type, 135-138 facilitator messages ...), lets raw datagrams be sent
// through its socket and lets a hook see every arriving datagram before the
// peer parses it. Plug-ins (punch-through, NAT type detection and UDP proxy
// clients, udppeerplugins.h) see packets before the caller does.
//
// On the wire every datagram of the peer is [id u8][sender id u64 BE][body].
// Messages are sent once (no resend, no ordering): the peer carries control
// traffic between hosts that have just punched to each other, and the
// callers retry what matters.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A peer identifier: a 64-bit value and a system index the look-ups ignore.
struct PeerGuid {
    uint64_t g = ~uint64_t{0};
    uint16_t index = 0xFFFF;

    bool Assigned() const { return g != ~uint64_t{0}; }
    bool operator==(const PeerGuid& o) const { return g == o.g; }
    // Decimal text, or "UNASSIGNED_RAKNET_GUID".
    std::string ToText() const;
    // Unsigned decimal; anything else gives the unassigned identifier.
    static PeerGuid FromText(const char* text);
    static PeerGuid Of(uint64_t v) { return PeerGuid{v, 0}; }
};

// An IPv4 socket address (IP and port in host order); 0/0 is unassigned.
struct PeerAddress {
    uint32_t ip = 0;
    uint16_t port = 0;

    bool Assigned() const { return ip != 0 || port != 0; }
    bool operator==(const PeerAddress& o) const { return ip == o.ip && port == o.port; }
    bool operator!=(const PeerAddress& o) const { return !(*this == o); }
    std::string IpText() const;  // dotted, no port
    std::string ToText() const;  // "a.b.c.d:port"
    // A dotted IPv4 text without a port (or "localhost"); false otherwise.
    static bool Parse(const char* text, uint16_t port, PeerAddress* out);
    // A name or dotted text looked up as IPv4.
    static bool Resolve(const char* host, uint16_t port, PeerAddress* out);
    sockaddr_in ToSockaddr() const;
    static PeerAddress FromSockaddr(const sockaddr_in& a);
};

// Message numbers of the peer and its plug-ins.
namespace peermsg {
constexpr uint8_t kConnectRequest = 9;
constexpr uint8_t kAccepted = 16;
constexpr uint8_t kAttemptFailed = 17;
constexpr uint8_t kNewIncoming = 19;
constexpr uint8_t kDisconnected = 21;
constexpr uint8_t kConnectionLost = 22;
constexpr uint8_t kPortQuery = 60;
constexpr uint8_t kTargetNotConnected = 62;
constexpr uint8_t kTargetUnresponsive = 63;
constexpr uint8_t kConnectionToTargetLost = 64;
constexpr uint8_t kPunchFailed = 66;
constexpr uint8_t kPunchSucceeded = 67;
constexpr uint8_t kNatTypeResult = 97;
constexpr uint8_t kMemberList = 135;
constexpr uint8_t kDisconnectClient = 136;
constexpr uint8_t kPunchStatus = 137;
constexpr uint8_t kFacilitatorInfo = 138;
// Between the plug-ins and the facilitator only.
constexpr uint8_t kPunchRequest = 150;
constexpr uint8_t kPortReply = 151;
constexpr uint8_t kConnectAt = 152;
constexpr uint8_t kProbe = 153;
constexpr uint8_t kProbeAck = 154;
constexpr uint8_t kNatTypeRequest = 155;
constexpr uint8_t kProxyRequest = 156;
constexpr uint8_t kProxyResult = 157;
}  // namespace peermsg

// Largest datagram the peer reads or a relay carries.
constexpr size_t kPeerMaxDatagram = 1492;
constexpr size_t kPeerHeader = 9;

struct PeerPacket {
    std::vector<uint8_t> data;  // [id][body]
    PeerAddress address;
    PeerGuid guid;
    bool local = false;  // made by a plug-in, not received
};

// Big-endian writer and bounded reader for message bodies.
class PeerWriter {
public:
    explicit PeerWriter(uint8_t id) { b_.push_back(id); }
    PeerWriter& U8(uint8_t v);
    PeerWriter& U16(uint16_t v);
    PeerWriter& U32(uint32_t v);
    PeerWriter& U64(uint64_t v);
    PeerWriter& Guid(const PeerGuid& g) { return U64(g.g); }
    PeerWriter& Address(const PeerAddress& a) { return U32(a.ip).U16(a.port); }
    const std::vector<uint8_t>& Bytes() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

class PeerReader {
public:
    // Starts behind the id byte.
    explicit PeerReader(const std::vector<uint8_t>& d) : p_(d.data()), n_(d.size()), at_(d.empty() ? 0 : 1) {}
    bool U8(uint8_t* v);
    bool U16(uint16_t* v);
    bool U32(uint32_t* v);
    bool U64(uint64_t* v);
    bool Guid(PeerGuid* g);
    bool Address(PeerAddress* a);
    size_t Left() const { return n_ - at_; }

private:
    bool Take(size_t n, uint64_t* v);
    const uint8_t* p_;
    size_t n_, at_;
};

class UdpPeer;

// Sees each packet on the caller's thread before Receive returns it; true
// consumes it. Update runs on every Receive.
class PeerPlugin {
public:
    virtual ~PeerPlugin() = default;
    virtual bool OnPacket(UdpPeer& peer, PeerPacket& packet) = 0;
    virtual void Update(UdpPeer& /*peer*/) {}
};

// Sees every datagram on the receive thread before the peer parses it:
// bytes, count, source and the socket it came in on; false consumes it.
using PeerDatagramHook = std::function<bool(const uint8_t*, size_t, const PeerAddress&, int)>;

class UdpPeer {
public:
    UdpPeer();
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    // Binds one IPv4 UDP socket (on `hostIp`, 0 for every address) and
    // starts the receive thread. False when the port is taken.
    bool Startup(uint32_t maxConnections, uint16_t port, uint32_t hostIp = 0);
    void SetMaximumIncomingConnections(uint32_t n) { maxIncoming_ = n; }
    // Starts connecting: the request is sent `attempts` times, `intervalMs`
    // apart, until the other side accepts (packet 16) or all attempts are
    // used (packet 17). False when the host does not resolve or the peer is
    // not started (a detached peer records the attempt; only what is
    // delivered to it answers).
    bool Connect(const char* host, uint16_t port, int attempts, uint32_t intervalMs);
    // Sends notices to every connected system, stops the thread, closes
    // the socket. The wait is spent letting the notices leave.
    void Shutdown(uint32_t waitMs);
    bool IsActive() const { return fd_ >= 0; }
    // A peer without a socket or thread that takes up to `maxConnections`
    // systems: it parses what Deliver hands it, and every send fails. The
    // fuzz targets feed a peer so, without a datagram leaving the machine.
    void StartDetached(uint32_t maxConnections);
    // A datagram as the receive thread hands it on: oversized ones are
    // dropped, the hook sees it, then the peer parses it.
    void Deliver(const uint8_t* d, size_t n, const PeerAddress& from);

    // The next packet after the plug-ins, or false.
    bool Receive(PeerPacket* out);
    // Puts a packet of a plug-in's making at the end of the queue.
    void Inject(PeerPacket p);
    // Sends a message: `bytes` starts with the id.
    bool Send(const std::vector<uint8_t>& bytes, const PeerAddress& to);
    // Sends bytes as they stand through one of the peer's sockets.
    static bool SendRaw(int socket, const uint8_t* data, size_t n, const PeerAddress& to);

    std::vector<PeerAddress> ConnectionList() const;
    // The systems this peer connected to (its facilitator), in the order
    // they accepted; never one that connected to it: anyone may do that.
    std::vector<PeerAddress> OwnConnections() const;
    PeerGuid GuidOf(const PeerAddress& a) const;
    PeerAddress AddressOf(const PeerGuid& g) const;
    PeerGuid MyGuid() const { return guid_; }
    PeerAddress BoundAddress() const { return bound_; }
    int Socket() const { return fd_; }
    // The machine's IPv4 addresses, loopback last; "" past the end.
    std::string LocalIp(size_t i) const;
    bool IsLocalIp(const char* text) const;

    void AttachPlugin(PeerPlugin* p);
    void DetachPlugin(PeerPlugin* p);
    void SetDatagramHook(PeerDatagramHook hook);

    // Process-wide: the addresses LocalIp reports (tests use loopback).
    static void OverrideLocalIps(std::vector<std::string> ips);

private:
    struct Connection {
        PeerAddress address;
        PeerGuid guid;
        bool incoming;
    };
    struct Attempt {
        PeerAddress address;
        int left;
        uint32_t interval;
        uint32_t next;
    };
    void Run();
    void OnDatagram(const uint8_t* d, size_t n, const PeerAddress& from);
    void Queue(PeerPacket p);
    void SendId(uint8_t id, const PeerAddress& to);

    int fd_ = -1;
    bool detached_ = false;
    int wake_[2] = {-1, -1};
    PeerGuid guid_;
    PeerAddress bound_;
    uint32_t maxConnections_ = 0, maxIncoming_ = 0;
    std::atomic<bool> running_{false};
    std::thread thread_;
    mutable std::mutex mu_;  // connections, attempts, queue, hook
    std::vector<Connection> connections_;
    std::vector<Attempt> attempts_;
    std::deque<PeerPacket> queue_;
    PeerDatagramHook hook_;
    std::vector<PeerPlugin*> plugins_;
};

// Milliseconds of a steady clock.
uint32_t PeerNowMs();
