// A message log from anywhere: its records read as a replay reads them,
// every received message handed to a client (without a transport) as if
// replayed. Nothing may be read outside the records, no message over the
// replay's room may pass, and the client must come through whatever the
// messages say.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "net/logs/messagelog.h"
#include "net/session/gclient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static GClient* client = new GClient();  // no transport: nothing is sent anywhere
    if (size == 0) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!f) return 0;
    size_t largest = 0;
    ReadMessageLogStream(f, "fuzz", [&](const uint8_t* m, size_t n) {
        if (n > largest) largest = n;
        // An exact copy, so that reading past the message is caught.
        std::vector<uint8_t> copy(m, m + n);
        client->HandleMessage(copy.data(), copy.size(), 1);
    });
    std::fclose(f);
    client->Tick(0);
    if (largest > msglog::kMaxReplayMessage) __builtin_trap();
    return 0;
}
