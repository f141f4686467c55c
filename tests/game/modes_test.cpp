// Interface modes: the list operations (activate, deactivate with a fade,
// deactivate all but the named), the title's timeout, and the keys of the
// movie and briefing modes, against a recording world view.
#include <gtest/gtest.h>

#include <memory>

#include "fakes.h"
#include "game/game.h"
#include "game/ginterface.h"
#include "gui/text/guitextbox.h"
#include "gui/text/dscreen.h"
#include "gui/text/fontfixture.h"

namespace {

using gametest::FakeMode;
using gametest::FakeWorldView;
using gametest::Trace;

// Fixture for tests that build their modes as locals. A mode joins the shared list by being
// constructed, and its calls go into one trace common to the tests.
class Modes : public ::testing::Test {
protected:
    // The trace outlives a test, so entries left by an earlier one would break the exact
    // comparisons below.
    void SetUp() override { Trace().clear(); }
    // A world made inside a test is already destroyed here, so the global must not keep pointing
    // into it.
    void TearDown() override { gvSpace = nullptr; }
};

TEST_F(Modes, DeactivateAllKeepsTheNamedModesAndClosesTheOthers) {
    FakeMode movie("Movie"), title("Title"), zoom("Zoom");
    GInterface::Activate({"Movie", "title"});  // names ignore case
    ASSERT_TRUE(movie.Active && title.Active);
    EXPECT_FALSE(zoom.Active);
    GInterface::DeactivateAll({"Movie"});
    EXPECT_TRUE(movie.Active);
    EXPECT_EQ(movie.Count("activated"), 1) << "an active mode is not activated again";
    EXPECT_FALSE(title.Active);
    EXPECT_EQ(title.Count("deactivated"), 1);
    // With no names given nothing is spared, so the movie kept by the call above closes too.
    GInterface::DeactivateAll();
    EXPECT_FALSE(movie.Active);
    // Closing a mode only changes its state; it stays in the list and can be activated again by
    // name.
    EXPECT_EQ(GInterface::All().size(), 3u);
}

TEST_F(Modes, AFadingModeIsDrawnAndKeyedButNotTickedUntilItsTimeRunsOut) {
    // The second argument is the fade time: 0.2 seconds, used up by the two ticks of 0.1 below.
    // The other mode has none and shows what a mode that is not fading receives.
    FakeMode system("System", 0.2f), other("Other");
    GInterface::Activate({"System", "Other"});
    system.Close();
    EXPECT_TRUE(system.Active);
    EXPECT_TRUE(system.Fading);
    EXPECT_FALSE(system.IsActive()) << "its window's messages no longer reach it";
    // Drops the entries of activating and closing, so that the comparison sees just one tick and
    // one key.
    Trace().clear();
    GInterface::TickAll(0.1f);
    GInterface::DispatchInput(0x100, 'A', 0);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"Other tick", "System key", "Other key"}));
    // 0.1 + 0.1 reaches the 0.2 seconds. The mode is deactivated within this call and still gets
    // no tick of its own.
    GInterface::TickAll(0.1f);
    EXPECT_FALSE(system.Active) << "deactivated in the tick that ends the fade";
    EXPECT_FALSE(system.Fading);
    EXPECT_EQ(system.Count("tick"), 0);
    EXPECT_EQ(system.Count("deactivated"), 1);
    // A second Close during a fade deactivates at once.
    GInterface::Activate({"System"});
    // The first call starts the fade and the second cuts it short, with no tick between them.
    system.Close();
    system.Close();
    EXPECT_FALSE(system.Active);
}

TEST_F(Modes, ATitleClosesTwelveSecondsAfterTheLastShowUnlessKept) {
    GITitle title;
    title.ShowTitle(false, false, nullptr, false);
    EXPECT_TRUE(title.Active);
    // One second short of the limit. Without the second show, the next 11 seconds would make 22
    // and close the title.
    GInterface::TickAll(11.0f);
    title.ShowTitle(false, false, nullptr, false);  // shown again: the timer starts anew
    GInterface::TickAll(11.0f);
    EXPECT_TRUE(title.Active);
    // 11 + 1 is exactly 12 seconds since the last show: reaching the limit is enough to close.
    GInterface::TickAll(1.0f);
    EXPECT_FALSE(title.Active);
    // The last argument keeps the title open, so even 100 seconds do not close it.
    title.ShowTitle(false, false, nullptr, true);
    GInterface::TickAll(100.0f);
    EXPECT_TRUE(title.Active) << "kept";
}

TEST_F(Modes, EscInTheMovieModeIsAlwaysHandled) {
    FakeWorldView view;
    GIMovie movie;
    // What the view is playing and what Esc must then skip. With both flags set only the intro is
    // skipped; with neither the key still counts as handled, though nothing is called.
    struct Case {
        bool intro, movie;
        std::vector<std::string> trace;
    } cases[] = {
        {false, false, {}},
        {true, true, {"skip intro"}},
        {false, true, {"skip movie"}},
    };
    for (const Case& c : cases) {
        Trace().clear();
        view.intro = c.intro;
        view.movie = c.movie;
        EXPECT_TRUE(movie.OnInput(0x100, 0x1B, 0));
        EXPECT_EQ(Trace(), c.trace);
    }
    // Handling depends on both message and key: another key under 0x100 is passed on, and so is
    // Esc under 0x101.
    EXPECT_FALSE(movie.OnInput(0x100, 0x20, 0));
    EXPECT_FALSE(movie.OnInput(0x101, 0x1B, 0));
}

TEST_F(Modes, EscEndsVideosAndBriefingsAndTheBriefingSwallowsTheMouse) {
    FakeWorldView view;
    GIBink bink;
    GIBrief brief;
    EXPECT_TRUE(bink.OnInput(0x100, 0x1B, 0));
    EXPECT_FALSE(bink.OnInput(0x100, 0x20, 0));
    EXPECT_TRUE(brief.OnInput(0x100, 0x1B, 0));
    EXPECT_TRUE(view.SkipRequested);
    // Both modes write to the one trace, so this also checks that each Esc made a single call, in
    // the order the keys were sent.
    EXPECT_EQ(Trace(), (std::vector<std::string>{"stop bink +event", "end briefing +event"}));
    // The swallowed messages are not one unbroken range: 0x206 and 0x20A are taken, but 0x207
    // between them is passed on.
    for (uint32_t m : {0x200u, 0x201u, 0x206u, 0x20Au}) EXPECT_TRUE(brief.OnInput(m, 0, 0)) << m;
    EXPECT_FALSE(brief.OnInput(0x207, 0, 0));
    EXPECT_FALSE(brief.OnInput(0x100, 'A', 0));
}

TEST_F(Modes, SpaceInTheBriefingPausesWithTheCaptionAndResumes) {
    quarn::test::GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
    quarn::test::WriteTestFont(world, "test");
    // Declared after the world whose space it uses, so it is destroyed first. The view below only
    // borrows the pointer.
    auto overlay = std::make_unique<DScreen>();
    ASSERT_TRUE(overlay->Init(&world.gui.Space()));
    ASSERT_TRUE(overlay->AddFont("fonts\\test"));
    FakeWorldView view;
    view.briefing = true;
    view.overlay = overlay.get();
    GIBrief brief;
    // Ticks the overlay before counting, then walks the chain of shown glyphs and counts those
    // with the caption's id, so other text on the overlay would not matter.
    auto captionGlyphs = [&] {
        overlay->Tick(0.01f);
        int n = 0;
        for (const DScreenGlyph* g = overlay->FirstShown(); g; g = g->next) n += g->id == kPauseCaptionId;
        return n;
    };
    EXPECT_TRUE(brief.OnInput(0x100, 0x20, 0));
    EXPECT_FALSE(view.playing);
    EXPECT_GT(captionGlyphs(), 0) << "the pause caption";
    EXPECT_TRUE(brief.OnInput(0x100, 0x20, 0));
    EXPECT_TRUE(view.playing);
    EXPECT_EQ(captionGlyphs(), 0) << "erased when the briefing plays on";
}

TEST_F(Modes, TheTitleNeedsItsTextComponent) {
    struct Case {
        const char* what;
        const char* file;  // null: no "gui\Title.gui"
        bool ok;
    } cases[] = {
        {"with \"text\"",
         "0 40 1024 120\nTEXTBOX \"Text\" 0 0 400 120\n\tCellHeight 24\n\tRows 2\n\tColumn\n\t\tCellWidth 400\n"
         "\t\tFontSize 2\n\tEND\nEND\n",
         true},
        {"without", "0 40 1024 120\nRECT \"frame\" 0 0 10 10\nEND\n", false},
        {"no window file", nullptr, false},
    };
    for (const Case& c : cases) {
        quarn::test::GuiWorld world;
        ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
        for (const char* f : {"ocr", "arial", "aero"}) quarn::test::WriteTestFont(world, f);
        if (c.file) world.dir.Write("gui/Title.gui", c.file);
        // The game is local and only borrows the world's spaces, while the two globals point at
        // it. All of these links are cleared at the end of each round, before game and world are
        // destroyed.
        GGame game;
        TheGame = &game;
        Game = &game;
        game.DS = &world.gui.Space();
        game.GuiSpace = world.space.get();
        {
            // The inner scope destroys the title while the globals and the world it was loaded
            // from are still there.
            GITitle title;
            EXPECT_EQ(title.Init(), c.ok) << c.what;
            if (c.ok) {
                ASSERT_NE(title.TextBox, nullptr);
                const DSpace& ds = world.gui.Space();
                EXPECT_EQ(title.TextBox->s.width, int(ds.RefRight - ds.RefLeft)) << "as wide as the display area";
                // Guards the check above: on a display area 400 wide, the width from the window
                // file would pass as well.
                EXPECT_NE(title.TextBox->s.width, 400);
                title.ShowTitle(false, false, "Kesh relief", false);
                EXPECT_TRUE(title.Active);
            }
        }
        game.GuiSpace = nullptr;
        game.DS = nullptr;
        TheGame = nullptr;
        Game = nullptr;
    }
}

TEST_F(Modes, DialogsGoBesideTheGameWindowInsideTheWorkArea) {
    // The dialog keeps its size, and its right edge goes to the game's left edge with the tops
    // level: 500 - 200 = 300 in the first case. In the second, 100 - 200 = -100 and the top of -20
    // are both moved to 0, the work area's corner. In the third the dialog's own position of 50,
    // 50 plays no part: 1000 - 300 = 700.
    struct Case {
        GRect dialog, game, work, placed;
    } cases[] = {
        {{0, 0, 200, 100}, {500, 300, 1300, 900}, {0, 0, 1920, 1040}, {300, 300, 500, 400}},
        {{0, 0, 200, 100}, {100, -20, 900, 600}, {0, 0, 1920, 1040}, {0, 0, 200, 100}},
        {{50, 50, 350, 150}, {1000, 500, 1800, 1100}, {40, 30, 1920, 1040}, {700, 500, 1000, 600}},
    };
    for (const Case& c : cases) {
        const GRect r = PlaceBesideGame(c.dialog, c.game, c.work);
        EXPECT_EQ(r.left, c.placed.left);
        EXPECT_EQ(r.top, c.placed.top);
        EXPECT_EQ(r.right, c.placed.right);
        EXPECT_EQ(r.bottom, c.placed.bottom);
    }
}

}  // namespace
