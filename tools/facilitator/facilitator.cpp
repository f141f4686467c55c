// Runs the facilitator until interrupted:
//   facilitator [--port N] [--bind IPv4] [--nat-type CODE] [--no-proxy] [--fail-punch]
// Port 61111 and every address by default.
#include "platform/net/facilitator.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {
// The handler does nothing but set this flag; the loop in main polls it every 100 ms and does the
// printing, which is not allowed inside a signal handler.
std::atomic<bool> gStop{false};
void OnSignal(int) { gStop = true; }

int Usage() {
    std::fprintf(
        stderr,
        "usage: facilitator [--port N] [--bind IPv4] [--nat-type CODE] [--no-proxy] [--fail-punch]\n");
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    uint16_t port = 61111;
    uint32_t bindIp = 0;
    Facilitator::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // An option that needs a value but stands last matches no branch and ends in Usage: with
        // "--port" alone, i is 1 and argc 2, so hasValue is false.
        const bool hasValue = i + 1 < argc;
        if (!strcmp(a, "--port") && hasValue) {
            const long v = strtol(argv[++i], nullptr, 10);
            // Text without a leading number parses as 0, which the lower bound refuses.
            if (v < 1 || v > 65535) return Usage();
            port = static_cast<uint16_t>(v);
        } else if (!strcmp(a, "--bind") && hasValue) {
            PeerAddress at;
            if (!PeerAddress::Parse(argv[++i], 0, &at)) return Usage();
            // Only the address is kept; the port comes from --port.
            bindIp = at.ip;
        } else if (!strcmp(a, "--nat-type") && hasValue) {
            const long v = strtol(argv[++i], nullptr, 10);
            if (v < 0 || v > 7) return Usage();
            settings.natType = static_cast<int>(v);
        } else if (!strcmp(a, "--no-proxy")) {
            settings.proxy = false;
        } else if (!strcmp(a, "--fail-punch")) {
            settings.failPunch = true;
        } else {
            return Usage();
        }
    }
    Facilitator f;
    if (!f.Start(port, bindIp, settings)) {
        std::fprintf(stderr, "facilitator: UDP port %u cannot be bound\n", unsigned{port});
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::printf("facilitator: listening on UDP port %u\n", unsigned{f.Port()});
    // A piped stdout is block buffered, so without the flush a reader would not see this line
    // while the program runs.
    std::fflush(stdout);
    while (!gStop) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The counters are asked for in the order of the text: 150, 156, then 155.
    std::printf("facilitator: %d punch requests, %d proxy requests, %d NAT type requests\n", f.Count(150),
                f.Count(156), f.Count(155));
    return 0;
}
