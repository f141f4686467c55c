#pragma once
// Transport addresses: a small set of named components, as the session
// code passes them around: "hostname" (a text: a dotted IPv4 address or a
// name to look up), "port" (a number) and "alt" (a text a relay adds).
// Missing components are simply not there. Addresses are values; any
// thread may use its own.
//
// Also the test-only setting of the transport: with a discovery port set
// for tests (NetUseLoopbackForTests, or QUARN_NET_TEST_PORT in the
// environment for child processes), every socket binds to the loopback
// range, host discovery uses that port and probes go only to the loopback
// broadcast address 127.255.255.255, never to another network.

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/net/result.h"

constexpr const char* kNetKeyHostname = "hostname";
constexpr const char* kNetKeyPort = "port";
constexpr const char* kNetKeyAlt = "alt";
constexpr size_t kNetMaxComponentText = 255;

constexpr uint16_t kNetDefaultGamePort = 2302;
constexpr uint16_t kNetDefaultDiscoveryPort = 6073;

class NetAddress {
public:
    // InvalidParam for an empty name or a text longer than 255 bytes.
    NetResult SetText(const std::string& name, const std::string& value);
    NetResult SetNumber(const std::string& name, uint32_t value);
    // Copies a text component with its zero into `out` (room bytes):
    // DoesNotExist when missing (out becomes ""), BufferTooSmall when it
    // does not fit (out holds as much as fits, terminated).
    NetResult GetText(const std::string& name, char* out, size_t room) const;
    NetResult GetNumber(const std::string& name, uint32_t* out) const;
    bool Has(const std::string& name) const { return texts_.count(name) || numbers_.count(name); }
    bool IsEmpty() const { return texts_.empty() && numbers_.empty(); }

    // "hostname=...;port=...;" and the other components, in name order.
    std::string Url() const;

    // The address of a socket end: "hostname" dotted, "port".
    static NetAddress FromSocket(const sockaddr_in& where);
    // Looks the host name up (IPv4) and takes "port" or `defaultPort`;
    // false without a host name or when the lookup fails.
    bool Resolve(sockaddr_in* out, uint16_t defaultPort) const;

private:
    std::map<std::string, std::string> texts_;
    std::map<std::string, uint32_t> numbers_;
};

// ---- Test-only setting ---------------------------------------------------------

// Port 0 goes back to the normal setting (or the environment's).
void NetUseLoopbackForTests(uint16_t discoveryPort);
bool NetLoopbackOnly();
// The port every host of a machine listens on for probes.
uint16_t NetDiscoveryPort();
// Where an enumeration without a host name sends its probes: the loopback
// broadcast address in test mode, else the limited broadcast, the broadcast
// address of every local network and the loopback broadcast.
std::vector<sockaddr_in> NetBroadcastTargets(uint16_t port);
// A UDP port on 127.0.0.1 that was free a moment ago (0 when none could be
// had), for tests and benchmarks that take free ports.
uint16_t NetFreeLoopbackPort();
// The IPv4 addresses of this machine's interfaces that are up (only
// 127.0.0.1 in test mode; loopback last otherwise).
std::vector<in_addr> NetLocalAddresses();
