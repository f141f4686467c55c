// What the host's players send it: a host without a transport (every send
// recorded, nothing leaves) over the tests' doubles of the world view and
// the battle, in the state the first byte picks (lobby, preparation,
// running battle or game over; console sharing on or off), with three
// players in two teams owning ships and devices. The rest of the input is
// a run of messages, each [sender u8][length u16 LE][bytes]: the sender
// byte picks the host's own end (0), one of the players, a stranger, or a
// machine joining with the bytes as its connect record (the transport's
// handler admits it or not; an odd last byte then aborts the join). The
// messages go through the queue as the network thread leaves them
// (bundles opened, the guard counting), then a frame runs. Anything but a
// refusal with a log line (a crash, a sanitizer report, a hang) is a fault.
#include <cstdint>
#include <memory>
#include <vector>

#include "../../tests/net/session/sessiondoubles.h"
#include "basic/core/error.h"

using namespace sessiontest;

namespace {

constexpr uint32_t kSenders[] = {0, 10, 11, 12, 77};

void SetUpGame(RecordingServer& host, FakeWorld& world, uint8_t state) {
    host.InitWithoutTransport();
    host.Block.GameState = (state & 3) % 3;
    host.Block.Duration = 600;
    host.Block.PrepareTime = (state & 4) ? 30 : 0;
    host.Block.JumpInTime = (state & 8) ? MPGameSettings::kNoJumpInTime : 20;
    host.ConsoleSharing = (state & 16) != 0;
    host.HoldPreparation = (state & 32) != 0;
    world.HasBattle = (state & 64) == 0;
    for (int t = 1; t <= 2; ++t) {
        MPTeamSettings& team = host.Block.Teams[t];
        team.TeamId = t;
        team.Individual = t == 2 && (state & 128);
        team.AvailShipValue = 1000;
        team.MinShipValue = 50;
        team.TeamChangeEnabled = 1;
        team.ShipTypeCount = 2;
        team.ShipTypes[0] = 5;
        team.ShipTypes[1] = 6;
        team.MaxShips = 4;
        team.DevTypeStock[40] = 2;
    }
    const char* names[] = {"Ann", "Bob", "Cyd"};
    for (int i = 0; i < 3; ++i) {
        MPPlayerSlot& p = host.Block.Players[i];
        p = MPPlayerSlot{};
        p.PlayerId = kSenders[1 + i];
        wire::CopyText(p.Name, sizeof p.Name, names[i]);
        p.Team = i == 2 ? 0 : i + 1;
        p.State = 1;
        host.ConnectSlots[i].InUse = true;
    }
    FakeBattle& scene = world.Scene;
    scene.TypeValues = {{5, 300}, {6, 500}};
    scene.DevicePrices = {{40, 50}, {41, 10}};
    scene.TypeDevices = {{6, {40}}};
    world.Prices = {{40, 50}, {41, 10}};
    for (int i = 0; i < 2; ++i) {
        FakeShip& active = scene.AddOwned(true, i, i + 1, static_cast<uint16_t>(200 + i));
        active.Fitted.push_back({40, 50, true});
        active.DeviceUnits.push_back({static_cast<uint16_t>(210 + i), 1});
        active.Slots = {0, 1, 2};
        scene.AddOwned(false, i, i + 1, static_cast<uint16_t>(220 + i));
    }
    scene.NavPointOwner = {{230, 0}, {231, 1}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (LogEnable(false), true);
    (void)quiet;
    if (size == 0) return 0;
    FakeWorld world;
    auto host = std::make_unique<RecordingServer>(&world);
    SetUpGame(*host, world, data[0]);
    NetAddress joining;
    joining.SetText(kNetKeyHostname, "192.168.100.201");
    joining.SetNumber(kNetKeyPort, 2302);
    size_t at = 1;
    for (int count = 0; at + 3 <= size && count < 64; ++count) {
        const uint8_t who = data[at] % 6;
        size_t n = data[at + 1] | (size_t{data[at + 2]} << 8);
        at += 3;
        if (n > size - at) n = size - at;
        // An exact copy, so that reading past the message is caught.
        const std::vector<uint8_t> bytes(data + at, data + at + n);
        at += n;
        if (who < 5) {
            host->PushCopy(bytes.data(), bytes.size(), kSenders[who]);
        } else {
            NetMsgIndicateConnect join;
            join.UserData = bytes.data();
            join.UserDataSize = bytes.size();
            join.PlayerAddress = &joining;
            if (GServer::ServerMsgHandler(host.get(), NetMsg::IndicateConnect, &join) == NetResult::Ok && n &&
                (bytes.back() & 1)) {
                NetMsgIndicatedConnectAborted aborted;
                aborted.PlayerContext = join.PlayerContext;
                GServer::ServerMsgHandler(host.get(), NetMsg::IndicatedConnectAborted, &aborted);
            }
        }
        // Now and then a frame between messages, so that later ones meet
        // the state earlier ones left.
        if (count % 8 == 7) host->PumpMessages();
    }
    host->PumpMessages();
    host->Tick(0.5f);
    return 0;
}
