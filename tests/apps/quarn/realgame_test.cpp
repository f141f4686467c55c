// The launcher with the real game: single player starts `zerith` in a
// window, which opens on its main menu (screen 7); when the game ends it
// starts the launcher again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "apps/quarn/launchrun.h"
#include "apps/zerith/zerithrun.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

// Waits up to three minutes for the file to hold the text (and not the
// other text, when one is given).
bool WaitForText(const fs::path& file, const std::string& text, const std::string& without = "") {
    for (int i = 0; i < 1800; ++i) {
        const std::string now = launchrun::Slurp(file);
        if (now.find(text) != std::string::npos && (without.empty() || now.find(without) == std::string::npos))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(QuarnRealGame, SinglePlayerOpensTheGameOnItsMainMenu) {
    quarn::test::TempDir tmp;
    const fs::path root = tmp.Path() / "game";
    zerithrun::MakeGameCopy(root, {"mods"});
    launchrun::PlaceProgram(fs::path(QUARN_GAME_DIR) / "quarn", root / "quarn");
    launchrun::Home home{tmp.Path() / "home"};
    // The game's script quits it; the launcher it starts again at its end
    // reads the same script, ignores the key and closes.
    const fs::path gameScript = tmp.Path() / "game_script.txt";
    std::ofstream(gameScript) << "wait 200\nkey ctrl+q\nwait 100\nclose\n";
    const int code = launchrun::Run(root / "quarn", {"/win"}, "wait 2\nmove 224 176\nclick left 224 176\n", home,
                                    {"QUARN_CHILD_INPUT_SCRIPT=" + gameScript.string()});
    ASSERT_EQ(code, 0) << launchrun::Slurp(home.Stderr());
    EXPECT_NE(launchrun::Slurp(root / "log" / "quarn.log").find("\"zerith\" started"), std::string::npos);
    const fs::path gameLog = root / "log" / "zerith.log";
    ASSERT_TRUE(WaitForText(gameLog, "world view: screen 7")) << launchrun::Slurp(gameLog);
    // The game ended and started the launcher, which closed by itself: its
    // log was written afresh and ends.
    ASSERT_TRUE(WaitForText(gameLog, "launcher restart: \"")) << launchrun::Slurp(gameLog);
    EXPECT_TRUE(WaitForText(root / "log" / "quarn.log", "launcher: ends (0)", "started"))
        << launchrun::Slurp(root / "log" / "quarn.log");
    EXPECT_EQ(launchrun::Slurp(gameLog).find("ERROR"), std::string::npos) << launchrun::Slurp(gameLog);
}

}  // namespace
