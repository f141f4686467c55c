// The traversal peer's packet reader and the facilitator-message bodies on
// any bytes: every read stays inside the packet.
#include <cstdint>
#include <vector>

#include "platform/net/udppeer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> packet(data, data + size);
    PeerReader r(packet);
    PeerGuid g;
    PeerAddress a;
    uint32_t n = 0;
    uint8_t b = 0;
    uint16_t w = 0;
    uint64_t q = 0;
    // A member list, a connect-at message and a proxy result, as the
    // plug-ins read them.
    if (r.Guid(&g) && r.U32(&n) && n <= 32)
        for (uint32_t i = 0; i < n && r.Guid(&g); ++i) {
        }
    PeerReader c(packet);
    if (c.Guid(&g) && c.U8(&b) && b <= 10)
        for (uint8_t i = 0; i < b && c.Address(&a); ++i) {
        }
    PeerReader p(packet);
    (void)(p.U8(&b) && p.Address(&a) && p.Guid(&g) && p.U16(&w) && p.U64(&q));
    return 0;
}
