#pragma once
// The rewriting of session control frames that cross a relay: the addresses
// the session layer exchanges (a joining client's alternate addresses, the
// host's table of player addresses) are made to point at relay sockets,
// and a refusal from the host is noticed so that the refused peer's relay
// can go. It works on frames in the session layer's control layout
// (byte 0 = 0x80 marks a data frame; byte 4 the control type 0xC1, 0xC2,
// 0xC5 or 0xDF; offsets inside counted from byte 8).
//
// Every offset and size read from a frame is checked against the frame;
// a frame that fails a test, or whose result would pass kRewriteMaxFrame
// bytes, passes unchanged.
//
// Our session transport (platform/net, over ENet) does not use this layout:
// its frames hold no address, so its relays carry them as they are and
// refuse frames of this layout (relay.cpp). The rewriting serves a session
// layer that exchanges addresses in these frames.

#include <cstddef>
#include <cstdint>

#include "platform/net/udppeer.h"

constexpr size_t kRewriteMaxFrame = kPeerMaxDatagram;
// The address text component under which peer identifiers travel.
constexpr const char* kGuidUrlKey = "g=";
// What a host writes for a client to fill with its relay socket.
constexpr const char* kAltPlaceholder = ";alt=070259eec12345678";

// The relay list as the rewriting sees it.
class RelayDirectory {
public:
    virtual ~RelayDirectory() = default;
    // The remote identifier of the relay whose socket is at `relay`.
    virtual bool RemoteOfRelayAddress(const PeerAddress& relay, PeerGuid* remote) const = 0;
    // The socket address of the relay of `remote`.
    virtual bool RelayAddressOf(const PeerGuid& remote, PeerAddress* relay) const = 0;
};

// Rewrites `data` (length bytes, room for `capacity`) in place and returns
// its new length. `peerAddress` is the relay's remote address on the
// sending path and unassigned on the receiving path; `*result` becomes 2
// when a frame sent to a peer refuses its connection, else 0.
size_t RewriteSessionMessage(uint8_t* data, size_t length, size_t capacity, const PeerAddress& sourceAddress,
                             const PeerAddress& peerAddress, bool isClient, int* result,
                             const RelayDirectory& relays);
