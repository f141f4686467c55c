// The multiplayer twins' requests: byte for byte what goes through the
// multiplayer game's send operation, and nothing of the ship changes on
// the client.
#include "screens/fleet/config/mprequests.h"

#include <gtest/gtest.h>

#include <vector>

#include "net/session/gmulti.h"
#include "net/session/sessionfixture.h"

namespace {

// A session end that records what it sends.
class RecordingMulti : public GMulti {
public:
    using GMulti::GMulti;
    bool IsActive() const override { return true; }
    void Send(const uint8_t* m, size_t n) override { Sent.emplace_back(m, m + n); }
    NetEndpoint* GetDirectPlay() override { return nullptr; }
    std::vector<std::vector<uint8_t>> Sent;
};

using Bytes = std::vector<uint8_t>;

TEST(MPRefitRequests, InstallAndRemoveKeepTheirLayout) {
    sessiontest::FakeWorld world;
    RecordingMulti game(&world);
    fleet::MPRefitRequests r(&game, 0x0A0B0C0Du);
    r.InstallDevice(0x1234, 0x0150, 3);
    r.AddSquadron(0x1234, 7);
    r.RemoveDevice(0xBEEF);
    r.InstallDevice(0, 5, 300);    // a slot that does not fit its byte
    r.InstallDevice(9, 70000, 2);  // nor a type its field
    ASSERT_EQ(game.Sent.size(), 5u);
    EXPECT_EQ(game.Sent[0], (Bytes{0xDF, 0x07, 0x34, 0x12, 0x50, 0x01, 3, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(game.Sent[1], (Bytes{0xDF, 0x07, 0x34, 0x12, 7, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A})) << "a boat: slot 0";
    EXPECT_EQ(game.Sent[2], (Bytes{0xE0, 0x07, 0xEF, 0xBE, 0x0D, 0x0C, 0x0B, 0x0A}));
    EXPECT_EQ(game.Sent[3][6], 0xFF) << "out of range: a slot the host refuses, not slot 44";
    EXPECT_EQ(game.Sent[4][4] | game.Sent[4][5] << 8, 0) << "out of range: type 0, not 4464";
}

TEST(MPRefitRequests, WithoutAGameNothingIsSent) {
    GMulti* saved = gMulti;
    gMulti = nullptr;
    fleet::MPRefitRequests r(nullptr, 1);
    r.InstallDevice(1, 1, 1);
    r.RemoveDevice(1);
    gMulti = saved;
    EXPECT_EQ(fleet::ShipUnitNumber(nullptr), 0) << "no ship: unit 0";
    EXPECT_EQ(fleet::SlotDeviceUnitNumber(nullptr, 1), 0);
}

}  // namespace
