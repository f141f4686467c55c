// Rewriting on any frame, both sides, with a relay directory that knows
// one relay: the result never grows past the largest frame, and a frame
// rewritten in a buffer with exactly its room plus the allowed growth
// never writes outside it (the sanitizer reports any such write).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "net/nat/rewrite.h"

namespace {
struct OneRelay : RelayDirectory {
    bool RemoteOfRelayAddress(const PeerAddress& relay, PeerGuid* remote) const override {
        if (relay.ip != 0x7F000001) return false;
        *remote = PeerGuid::Of(4242);
        return true;
    }
    bool RelayAddressOf(const PeerGuid&, PeerAddress* relay) const override {
        *relay = PeerAddress{0x7F000002, 5000};
        return true;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kRewriteMaxFrame + 1) return 0;
    const bool client = data[0] & 1;
    const size_t n = size - 1;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[kRewriteMaxFrame]);
    std::memcpy(buf.get(), data + 1, n);
    int result = 0;
    const size_t out = RewriteSessionMessage(buf.get(), n, kRewriteMaxFrame, PeerAddress{0x7F000003, 9},
                                             PeerAddress{0x7F000004, 7}, client, &result, OneRelay{});
    if (out > kRewriteMaxFrame || (result != 0 && result != 2)) std::abort();
    return 0;
}
