// The server browser's Ctrl+R in the running game: `zerith /nolau /c
// mpclient` shows the browser, Ctrl+R opens the program's open-file dialog
// for a message log, whose answer the test gives (QUARN_DIALOG_ANSWER, as
// a player picks a file). A message log is replayed and the lobby shows
// what it recorded: the host's game and its player; a log cut inside a
// record is refused with the error box and the browser stays; a cancelled
// dialog leaves the browser as it was.
#include <fstream>
#include <string>
#include <vector>

#include "net/bundle.h"
#include "net/logs/messagelog.h"
#include "net/messages.h"
#include "net/mpsettings.h"
#include "net/wire.h"
#include "platform/net/session.h"
#include "support/tempdir.h"
#include "zerithrun.h"

// A namespace of its own: the unity build puts several walks in one file.
namespace replaydialog {

using namespace zerithrun;

// A host's session as the client's recorder writes it into the folder: the
// game's block as the host sent it (one player, not in a team, in a game
// named "Replayed Duel"), then a chat line of that player. The log's path.
fs::path RecordSession(const fs::path& folder) {
    MPGameSettings host;
    wire::CopyText(host.GameName, sizeof host.GameName, "Replayed Duel");
    host.Players[0].PlayerId = 0x2002;
    wire::CopyText(host.Players[0].Name, sizeof host.Players[0].Name, "Replay Pilot");
    std::vector<uint8_t> block(kMPGameSettingsSize), shadow(kMPGameSettingsSize, 0);
    host.Pack(block.data());
    MessageLog log;
    EXPECT_TRUE(log.OpenForWrite(folder.string()));
    SendStateDelta(block.data(), shadow.data(), block.size(),
                   [&](const GameMessage& run) { log.Append(msglog::kReceived, run.data(), run.size()); });
    const GameMessage chat = msgbuild::ChatLine(0x2002, 0xFF, "recorded");
    log.Append(msglog::kReceived, chat.data(), chat.size());
    return log.Path;
}

TEST(ZerithReplayDialog, CtrlROnTheBrowserAsksForAMessageLogAndReplaysTheChosenOne) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    DisplaySwitchesOff(root);
    const fs::path good = RecordSession(root), cut = root / "mpmsg cut.log";
    ASSERT_TRUE(fs::is_regular_file(good));
    // The same log whose last record ends 3 bytes early.
    const std::string session = Slurp(good);
    std::ofstream(cut, std::ios::binary) << session.substr(0, session.size() - 3);

    const struct {
        const char* what;
        std::string answer;             // the file the dialog gives back ("" cancelled)
        std::vector<std::string> seen;  // in the log, in this order, after the browser
        bool lobby;                     // the replay leads to the lobby
        bool box;                       // an error box says why not
    } cases[] = {
        {"a message log",
         good.string(),
         {"server browser: message log dialog in \"", "\": " + good.string(),
          "server browser: replaying \"" + good.string() + "\"", "lobby: client", "world view: screen 13",
          "lobby: players: N Replay Pilot"},
         true,
         false},
        {"a log cut inside a record",
         cut.string(),
         {"server browser: message log dialog in \"", "\": " + cut.string(),
          "server browser: replaying \"" + cut.string() + "\"", "refused: cut off inside the record"},
         false,
         true},
        {"a cancelled dialog",
         "",
         {"server browser: message log dialog in \"", "\": cancelled"},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root / "screenshots");
        // No host of this machine answers the browser's probes on a port of
        // its own. The browser is up within 150 frames; Ctrl+R, a screenshot
        // 20 frames later, Enter for a box; the run ends once the log shows
        // what is checked.
        const std::vector<std::string> env = {"QUARN_NET_TEST_PORT=" + std::to_string(NetFreeLoopbackPort()),
                                              "QUARN_FIXED_STEP=30", "QT_QPA_PLATFORM=offscreen",
                                              "QUARN_DIALOG_ANSWER=" + c.answer};
        std::vector<std::string> done = {"world view: screen 12"};
        done.insert(done.end(), c.seen.begin(), c.seen.end());
        done.push_back("screenshot \"");
        const int code = RunZerithUntil(
            root, "wait 150\nkey ctrl+r\nwait 20\nkey ctrl+h\nwait 3\nkey enter\nwait 20\nkey ctrl+q\n", done,
            env, {"/nolau", "/c", "mpclient"});
        EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
        const std::string log = Slurp(root / "log" / "zerith.log");
        ExpectInOrder(log, done);
        EXPECT_EQ(log.find("world view: screen 13") != std::string::npos, c.lobby) << log;
        if (c.answer.empty()) EXPECT_EQ(log.find("server browser: replaying"), std::string::npos) << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        // The error box stands in the middle of the browser: its cyan frame
        // and fill.
        const std::string shot = OneScreenshot(root, 640, 480);
        ASSERT_FALSE(shot.empty());
        const int boxPixels = CountPixels(shot, 125, 182, 518, 300,
                                          [](int r, int g, int b) { return b > 150 && g > 110 && r < 60; });
        if (c.box)
            EXPECT_GT(boxPixels, 500);
        else
            EXPECT_LT(boxPixels, 50);
    }
}

}  // namespace replaydialog
