// The briefing movie player's life: starting (and every way it can fail
// without leaving anything behind), the script's "MovieInit" and "Skip",
// Escape through the movie interface mode, the late Escape that ends a
// movie whose script never finishes, and the noise that is rewritten only
// while a view is current.
#include <algorithm>
#include <filesystem>
#include <set>

#include "basic/render/dtexture.h"
#include "game/ginterface.h"
#include "game/gview.h"
#include "moviefixture.h"
#include "platform/window/messages.h"

namespace movietest {
namespace {

// Nothing of a movie is left: no movie, no pool M object, no enabled light.
void ExpectNothingLeft(BMovie& movie, DSpace* ds, const char* what) {
    EXPECT_EQ(bMovie, nullptr) << what;
    EXPECT_EQ(PoolTable.slots[kPoolSlotM], nullptr) << what;
    EXPECT_EQ(movie.ruleSet, nullptr) << what;
    EXPECT_EQ(movie.overlay, nullptr) << what;
    EXPECT_EQ(movie.frameA, nullptr) << what;
    EXPECT_EQ(movie.noiseTexture, nullptr) << what;
    EXPECT_EQ(movie.laceTexture, nullptr) << what;
    int lights = 0;
    for (DLight* l : ds->LightSlots) lights += l != nullptr;
    EXPECT_EQ(lights, 0) << what;
}

TEST_F(MovieTest, StartRaisesMovieInitOnceAndCloseLeavesNothing) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    EXPECT_EQ(bMovie, &movie);
    EXPECT_EQ(PoolTable.slots[kPoolSlotM], movie.vars);
    EXPECT_EQ(M("inits"), 1.0f);
    EXPECT_EQ(M("skips"), 0.0f);
    EXPECT_TRUE(movie.UsesPixelPrograms()) << "the GL device runs the compose program";
    movie.Close();
    ExpectNothingLeft(movie, ds, "closed");
}

TEST_F(MovieTest, AMovieThatCannotStartReportsFalseAndLeavesNothing) {
    struct Case {
        const char* name;
        bool dropFont;
    } cases[] = {
        {"nosuch", false},        // missing file
        {"..\\bbx\\test", false},  // leaves the folder
        {"/test", false},
        {"", false},
        {"test", true},  // the overlay font is missing
    };
    for (const Case& c : cases) {
        if (c.dropFont) std::filesystem::remove(world.dir.Path() / "textures/fonts/aero.tex");
        EXPECT_FALSE(movie.Start(nullptr, c.name)) << c.name;
        ExpectNothingLeft(movie, ds, c.name);
    }
}

int gMovieWaitSteps = 0;

// Starting a movie draws a loading frame before it reads anything: one for a
// movie whose file is missing (nothing else loads), more for one that loads
// its textures as well.
TEST_F(MovieTest, StartingAMovieDrawsALoadingFrameBeforeItReads) {
    gMovieWaitSteps = 0;
    SetWaitScreenHook([] { ++gMovieWaitSteps; });
    EXPECT_FALSE(movie.Start(nullptr, "nosuch"));
    EXPECT_EQ(gMovieWaitSteps, 1) << "the missing movie";
    EXPECT_TRUE(movie.Start(nullptr, "test"));
    SetWaitScreenHook(nullptr);
    EXPECT_GE(gMovieWaitSteps, 2) << "the movie that starts";
    movie.Close();
}

TEST_F(MovieTest, EscapeRaisesSkipOncePerPressThroughTheMovieMode) {
    RegisterBriefingMovies();
    GMoviePlayer* player = MakeMoviePlayer();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->Start(nullptr, "test"));
    ASSERT_NE(bMovie, nullptr);
    CurrentMoviePlayer = player;
    GIMovie mode;
    for (int press = 0; press < 2; ++press) {
        mode.OnInput(WM_KEYDOWN, 27, 0);
        mode.OnInput(WM_KEYUP, 27, 0);
        mode.OnInput(WM_KEYDOWN, 32, 0);  // not Escape
    }
    EXPECT_EQ(bMovie->vars->GetVarOrZero("skips"), 2.0f);
    EXPECT_FALSE(player->Finished()) << "ending is the script's decision";
    CurrentMoviePlayer = nullptr;
    player->Close();
    delete player;
    EXPECT_EQ(bMovie, nullptr);
}

TEST_F(MovieTest, EscapeTenSecondsAfterTheFirstSkipEndsAMovieThatNeverFinishes) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    struct Step {
        float wait;     // seconds ticked before the press
        float skips;    // "Skip" raised so far
        bool finished;  // after the press
    } steps[] = {
        {0.0f, 1, false},  // the first press starts the clock
        {5.0f, 2, false},
        {4.9f, 3, false},  // 9.9 s after the first
        {0.1f, 3, true},   // 10 s: the player ends the movie, no Skip
    };
    for (const Step& s : steps) {
        for (float t = 0; t < s.wait - 1e-4f; t += 0.1f) movie.Tick(std::min(0.1f, s.wait - t));
        movie.Skip();
        EXPECT_EQ(M("skips"), s.skips) << "after " << s.wait;
        EXPECT_EQ(movie.finished, s.finished) << "after " << s.wait;
    }
}

TEST_F(MovieTest, NoiseIsRewrittenOnlyWhileAViewIsCurrent) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    const std::vector<uint16_t> before = Noise();
    ASSERT_EQ(before.size(), size_t(kMovieNoiseSize * kMovieNoiseSize));
    for (int i = 0; i < 3; ++i) movie.Tick(0.05f);
    EXPECT_EQ(Noise(), before) << "no current view: untouched";

    View(0);
    movie.Tick(0.05f);
    const std::vector<uint16_t> first = Noise();
    const std::set<uint16_t> values(first.begin(), first.end());
    EXPECT_EQ(values, (std::set<uint16_t>{0, 0xFFFF}));
    const auto lit = std::count(first.begin(), first.end(), uint16_t(0xFFFF));
    EXPECT_GT(lit, 1800);  // about half of 4096
    EXPECT_LT(lit, 2300);
    movie.Tick(0.05f);
    EXPECT_NE(Noise(), first) << "every tick draws new grain";

    movie.ClearView();
    const std::vector<uint16_t> cleared = Noise();
    movie.Tick(0.05f);
    EXPECT_EQ(Noise(), cleared);
}

TEST_F(MovieTest, DeletingViewsAndLayersUnlinksThem) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BView* a = View(2);
    BView* b = movie.AddView();
    BLayer* second = a->layers[1];
    const float white[4] = {1, 1, 1, 1};
    Sprite(second, 512, 384, 1, white);
    delete second;
    EXPECT_EQ(a->layers.size(), 1u);
    delete a;
    EXPECT_EQ(movie.currentView, nullptr) << "the current view went";
    ASSERT_EQ(movie.views.size(), 1u);
    EXPECT_EQ(movie.views[0], b);
}

}  // namespace
}  // namespace movietest
