// Bytes from the network as the transport meets them: a packet inside a
// connection, a probe or an answer on the discovery port, and the host
// record an answer carries. Every reader either refuses the bytes or gives
// fields that write back to a packet it reads again; nothing may be read
// outside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/hostinfo.h"
#include "platform/net/packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input at its exact size, so that reading past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    NetPacket p;
    if (NetReadPacket(bytes.data(), bytes.size(), p) && p.Kind == NetKind::Join) {
        const std::vector<uint8_t> again = NetWriteJoin(p.Application, p.Instance, p.Proof, p.Info, p.UserData, p.UserDataSize);
        NetPacket q;
        if (!NetReadPacket(again.data(), again.size(), q) || q.UserDataSize != p.UserDataSize) std::abort();
    }
    NetProbe probe;
    NetReadProbe(bytes.data(), bytes.size(), probe);
    NetAnswer answer;
    if (NetReadAnswer(bytes.data(), bytes.size(), answer)) {
        if (answer.Desc.ReservedData.size() > kNetMaxReservedData) std::abort();
        HostInfo h;
        if (h.Read(answer.Desc.ReservedData.data(), answer.Desc.ReservedData.size())) {
            uint8_t out[kHostInfoMaxSize];
            if (h.Write(out) > kHostInfoMaxSize) std::abort();
        }
    }
    HostInfo h;
    if (h.Read(bytes.data(), bytes.size())) {
        uint8_t out[kHostInfoMaxSize];
        const size_t n = h.WriteWithKey(out, bytes[0]);
        if (n != size) std::abort();  // a record read whole writes back to its own length
    }
    return 0;
}
