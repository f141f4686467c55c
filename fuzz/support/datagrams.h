#pragma once
// Splits a fuzz input into datagrams from a few senders, so that one input
// plays a conversation: [sender u8][length u8][bytes] repeated; the sender
// byte picks one of four loopback addresses, the last datagram takes what
// is left when its length runs past the end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/net/udppeer.h"

struct FuzzDatagram {
    PeerAddress from;
    std::vector<uint8_t> bytes;  // exactly the datagram, so reads past it are caught
};

inline PeerAddress FuzzSender(uint8_t i) { return PeerAddress{0x7F000001u + (i & 3u), uint16_t(40000 + (i & 3u))}; }

inline std::vector<FuzzDatagram> SplitDatagrams(const uint8_t* data, size_t size) {
    std::vector<FuzzDatagram> out;
    size_t at = 0;
    while (at + 2 <= size && out.size() < 64) {
        const PeerAddress from = FuzzSender(data[at]);
        size_t n = data[at + 1];
        at += 2;
        if (n > size - at) n = size - at;
        out.push_back(FuzzDatagram{from, std::vector<uint8_t>(data + at, data + at + n)});
        at += n;
    }
    return out;
}
