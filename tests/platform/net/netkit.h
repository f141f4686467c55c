#pragma once
// Helpers of the transport tests: a handler that records what each end
// hears (and can wait for it with a deadline), a free loopback port for
// host discovery, and hosts and clients set up on loopback with a
// description of their own, so that tests running side by side never
// answer each other's probes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "platform/net/client.h"
#include "platform/net/server.h"

inline void PrintTo(NetResult r, std::ostream* os) { *os << NetResultName(r); }

namespace nettest {

struct Heard {
    NetMsg id;
    NetResult result = NetResult::Ok;
    uint32_t player = 0;
    uintptr_t context = 0;
    std::vector<uint8_t> data;
    NetAppDesc desc;
    std::string senderHost;
    uint32_t senderPort = 0;
    uint32_t roundTrip = 0;
    NetBufferHandle buffer = 0;
    const uint8_t* bytes = nullptr;  // the handler's pointer (kept buffers)
};

class Recorder {
public:
    static NetResult Handler(void* self, NetMsg id, void* message);

    // What IndicateConnect answers, and the player context it gives.
    NetResult admit = NetResult::Ok;
    uintptr_t playerContext = 0;
    // Keep receive buffers (answer Pending).
    bool keepBuffers = false;

    // Waits until `count` messages of the kind were heard; false at the
    // deadline.
    bool WaitFor(NetMsg id, size_t count = 1, int ms = 5000);
    size_t Count(NetMsg id);
    std::vector<Heard> All(NetMsg id);
    Heard First(NetMsg id);

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<Heard> heard_;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
uint16_t FreeUdpPort();

// The loopback setting with a fresh discovery port, for one test.
class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A description with this test's application GUID.
    NetAppDesc Desc(uint32_t maxPlayers = 0, const std::string& password = "") const;
    // Starts a host with the description; false when hosting fails.
    bool StartHost(NetServer& server, Recorder& rec, const NetAppDesc& desc);
    // Joins the host at its game port and waits for ConnectComplete; the
    // result heard (Timeout when none came).
    NetResult Join(NetClient& client, Recorder& rec, uint16_t port, const std::string& password = "",
                   const std::vector<uint8_t>& userData = {}, const NetGuid* application = nullptr);
    static NetAddress At(const char* host, uint16_t port);

    NetGuid app_;
    uint16_t discoveryPort_ = 0;
};

}  // namespace nettest
