// Bytes from the network: a received bundle walked to its end (or its first
// bad sub-message), every delivered state run applied to a block, and the
// same bytes taken as a single message from either side and as connect
// data. Nothing may be read or written outside the bytes and the block.
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/bundle.h"
#include "net/mpsettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> block(kMPGameSettingsSize);
    // The input at its exact size, so that reading past it is caught.
    std::vector<uint8_t> bundle(data, data + size);
    size_t delivered = 0;
    OpenBundle(bundle.data(), bundle.size(), [&](const uint8_t* m, size_t n) {
        ++delivered;
        if (n >= 2 && m[0] == 0xFD && m[1] == 0x03) ApplyStateRun(block.data(), m, n);
    });
    std::vector<uint8_t> single(data, data + size);
    CheckMessage(single.data(), single.size(), MsgSide::Host);
    CheckMessage(single.data(), single.size(), MsgSide::Client);
    ApplyStateRun(block.data(), single.data(), single.size());
    ConnectRecord record;
    if (record.Unpack(single.data(), single.size())) record.Matches("mod");
    return delivered > size ? 1 : 0;
}
