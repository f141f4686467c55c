// The story's opening movie in the whole program: a new campaign started
// from the main menu ("startcampaign", the player's name and Enter) starts
// mission 1, whose rules play the demo movie "m001_intro" with
// bbPlay before the briefing. The movie's script builds its views, layers,
// ship, wormhole, beam, sprite and captions with the movie built-ins: a
// screenshot while it plays shows the lit ship in the middle and the
// caption below it. Escape raises "Skip", whose bbFinish hands back to the
// story, which goes on to the briefing long before the movie would have
// ended by itself. Around the movie the sound device is watched through
// the log: the menu's theme plays when the movie starts, the movie pauses
// what plays, switches 3D sounds off and plays its own intro theme; after
// it 3D sounds are on again and the menu's theme is asked for and heard
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// The brightest channel sum in a rectangle of the screenshot.
int Brightest(const std::string& bmp, int x0, int y0, int x1, int y1) {
    int most = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int64_t p = BmpPixel(bmp, x, y);
            if (p >= 0) most = std::max(most, int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255));
        }
    return most;
}

TEST(ZerithMovieBuiltins, TheStoryPlaysTheOpeningMovieAndEscapeReturnsToTheStory) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    // The music too, as the game has it: the main menu plays its theme
    // while the player names the new campaign.
    MakeGameCopy(root, {"gui", "music"});
    // 30 frames a second: the screenshot at one second, Escape at two, the
    // movie's end soon after, before its own end at four; the program
    // ends once the menu's theme is heard again (about two seconds later)
    // and the story's briefing has begun, in whichever order those two come.
    const std::vector<std::string> music{
        "music: track 1 plays",
        "########## starting mission 1/1",
        "playing sound(s) paused, 3D sounds off",
        "briefing movie \"m001_intro\" started",
        "music: track 6 plays",
        "world view: screen 16",
        "briefing movie \"m001_intro\" plays; its end raises FirstContactMovieEnded",
        "music: silent",
        "briefing movie over: 3D sounds on, music track 1 asked for",
        "music: track 1 plays"};
    const int code = RunZerithUntilAll(
        root,
        "wait 12\ntext demo1\nwait 2\nkey enter\nwait 30\nkey ctrl+h\nwait 30\nkey esc\nwait 300\nkey "
        "ctrl+q\n",
        {music, {"briefing movie over: 3D sounds on", "briefing \"m001\" plays"}},
        {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=30"}, {"/nolau", "/c", "startcampaign"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // The menu's theme on the sound device when the movie starts; the movie
    // pauses what plays and switches 3D sounds off, stops the theme and
    // plays its own; Escape silences that; the movie's end switches 3D
    // sounds on and asks for the theme saved at its start, which plays again.
    ExpectInOrder(log, music);
    ExpectInOrder(log, {"briefing movie over: 3D sounds on", "briefing \"m001\" plays"});
    EXPECT_EQ(log.find("does not start on the sound device"), std::string::npos) << log;
    EXPECT_EQ(log.find("does not play"), std::string::npos) << log;
    EXPECT_EQ(log.find("script error"), std::string::npos) << log;

    const std::string bmp = OneScreenshot(root);
    ASSERT_FALSE(bmp.empty());
    // The scan lines add about 90 (summed) everywhere; the lit ship in the
    // middle and the caption's letters (centred at 512, 620 of 1024 x 768)
    // stand far above that, the empty corner does not.
    EXPECT_GT(Brightest(bmp, 150, 100, 215, 145), 300) << "the ship and its engine glow";
    EXPECT_GT(Brightest(bmp, 110, 188, 210, 202), 400) << "the caption";
    EXPECT_LT(Brightest(bmp, 0, 215, 40, 240), 200) << "an empty corner";
}

}  // namespace
