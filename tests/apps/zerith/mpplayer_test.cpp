// The whole program as a multiplayer player: `zerith dedicated` hosts
// "Duel over Mars" on 127.0.0.1 and `zerith /nolau /c mpclient` at
// 640 x 480 joins it.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "platform/net/session.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The first row of the browser's list at this size.
constexpr int kRowX = 300, kRowY = 106;

TEST(ZerithMPPlayer, Explore) {
    quarn::test::TempDir tmp;
    const fs::path host = fs::path(tmp.Path()) / "host" / "game",
                   client = fs::path(tmp.Path()) / "client" / "game";
    fs::create_directories(host);
    fs::create_directories(client);
    MakeGameCopy(host);
    MakeGameCopy(client, {}, 640, 480);
    for (const fs::path& root : {host, client}) {
        const fs::path game = root / "universe" / "multiplayer" / "duel.mpgame";
        SetOption(game, "*PrepareTime 90", "*PrepareTime 0");
    }
    const uint16_t gamePort = NetFreeLoopbackPort(), discoveryPort = NetFreeLoopbackPort();
    SetOption(host / "options" / "Multiplayer.ini", "\tPort 0", "\tPort " + std::to_string(gamePort));
    const std::string net = "QUARN_NET_TEST_PORT=" + std::to_string(discoveryPort);
    const fs::path joined = fs::path(tmp.Path()) / "joined";
    const pid_t server = SpawnZerith(
        host, "await " + joined.string() + "\nchoose 12101 Duel over Mars / Team battle\nwait 2\npush 1088\nwait 1000000\n",
        {net, "QT_QPA_PLATFORM=offscreen", "QUARN_MPSTATE_PERIOD=5"}, {"dedicated"});
    const std::string at = std::to_string(kRowX) + " " + std::to_string(kRowY);
    const char* extra = std::getenv("MPW_SCRIPT");
    const pid_t player =
        SpawnZerith(client, "wait 200\nmove " + at + "\nwait 3\nclick left " + at + " double\n" +
                                (extra ? Slurp(extra) : std::string("wait 300\nkey ctrl+h\n")) + "wait 1000000\n",
                    {net, "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "mpstate", "5", "mpclient"});
    const fs::path clientLog = client / "log" / "zerith.log";
    const bool inLobby = AwaitLog(clientLog, {"lobby: client"}, player, 90);
    if (inLobby) std::ofstream(joined) << "joined";
    AwaitLog(clientLog, {"EXPLORE-END-NEVER"}, player, std::atoi(std::getenv("MPW_SECONDS") ? std::getenv("MPW_SECONDS") : "60"));
    StopChild(player);
    StopChild(server);
    fs::create_directories("/tmp/mpw");
    std::ofstream("/tmp/mpw/client.log") << Slurp(clientLog);
    std::ofstream("/tmp/mpw/host.log") << Slurp(host / "log" / "zerith.log");
    int i = 0;
    for (const fs::path& s : Screenshots(client)) fs::copy_file(s, "/tmp/mpw/" + s.filename().string(), fs::copy_options::overwrite_existing), ++i;
}

}  // namespace
