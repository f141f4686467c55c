// The timed text overlay: its command timeline (delays chained from one
// command to the next, erasing, fading, flashing, blinking), its fonts, and
// what it draws, read back from a headless GL picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fontfixture.h"
#include "gui/text/dscreen.h"

namespace {

using quarn::test::GuiWorld;

// Each test calls Start itself, because some run without GL and some need it for reading pixels.
// The screen is held by pointer so that it can be made after the world has started and dropped
// before the world goes.
class Overlay : public ::testing::Test {
protected:
    // Returns false only when the world can't start, which the pixel tests turn into a skip. A
    // failed Init or AddFont is recorded as a test failure instead and Start still returns true.
    // Pen size 16 equals the test font's cell height, so one font unit is one screen unit and an
    // ordinary letter is 8 wide.
    bool Start(bool gl, int w = 64, int h = 64) {
        if (!quarn::test::StartTextWorld(world, gl, w, h)) return false;
        // The font file has to be on disk before AddFont below looks it up; the world's texture
        // path supplies the "textures\" part of the name.
        quarn::test::WriteTestFont(world, "test");
        screen = std::make_unique<DScreen>();
        EXPECT_TRUE(screen->Init(&world.gui.Space()));
        EXPECT_TRUE(screen->AddFont("fonts\\test"));
        screen->pen.size = 16;
        screen->pen.color = Colour{1, 0, 0, 1};
        return true;
    }
    // The overlay was initialised with the world's Space, so it is released while that Space still
    // exists.
    void TearDown() override { screen.reset(); }
    // Walks the shown list in list order. Glyphs still waiting in the queue are not in it, so an
    // empty string means nothing has come due yet.
    std::string ShownCodes() const {
        std::string s;
        for (const DScreenGlyph* g = screen->FirstShown(); g; g = g->next) s += char(g->code);
        return s;
    }
    // Alpha byte of the first vertex of the first shown glyph of a font.
    int AlphaOf(const DScreenGlyph* g) const {
        // A glyph's slot indexes its vertices inside the layer of its own font, so both fields are
        // needed. The colour is packed with alpha in the top byte, hence the shift by 24.
        return int(screen->LayerVertices(g->font)[size_t(g->slot)].colour >> 24);
    }
    GuiWorld world;
    std::unique_ptr<DScreen> screen;
};

TEST_F(Overlay, DelaysChainFromOneCommandToTheNext) {
    ASSERT_TRUE(Start(false));
    struct Step {
        float dt;
        const char* shown;
    };
    // Step times are per tick, not totals. In the first case the running time is 0.25, 0.5, 0.9
    // and 1.0, so A shows at 0.5 and B at 1.0. In the last case A is due at 0.1 and B at 0.2, both
    // inside the single tick of 1.0.
    struct Case {
        float delay;
        std::vector<Step> steps;
    } cases[] = {
        // A once 0.5 s have run, B 0.5 s after A.
        {0.5f, {{0.25f, ""}, {0.25f, "A"}, {0.4f, "A"}, {0.1f, "AB"}}},
        // Delay 0: both at the next tick.
        {0.0f, {{0.016f, "AB"}}},
        // One long tick runs every due command, in order.
        {0.1f, {{1.0f, "AB"}}},
    };
    for (const Case& c : cases) {
        // Clears the letters of the case before, which would otherwise still be counted by
        // ShownCodes.
        screen->Erase(kDScreenAllIds, kDScreenAllSubIds, true);
        screen->pen.x = 0;
        screen->pen.delay = c.delay;
        screen->Print("AB");
        for (const Step& s : c.steps) {
            screen->Tick(s.dt);
            EXPECT_EQ(ShownCodes(), s.shown) << "delay " << c.delay;
        }
        // Once the queue has run dry its clock is back at 0, even after the tick of 1.0 that
        // needed only 0.2 of its time. The next case's delays therefore count from zero and not
        // from leftover time.
        EXPECT_EQ(screen->QueuedCount(), 0);
        EXPECT_EQ(screen->QueueClock(), 0.0f);
    }
}

TEST_F(Overlay, ErasingAnIdFreesItsQueuedGlyphsUnseen) {
    ASSERT_TRUE(Start(false));
    screen->pen.delay = 0.5f;
    screen->Print("AB");
    screen->Tick(0.5f);
    ASSERT_EQ(ShownCodes(), "A");
    // Measured while A is shown and B is still queued, so it covers the slots of both.
    const size_t used = screen->LayerVertices(0).size();
    screen->Erase(0, kDScreenAllSubIds, true);
    EXPECT_EQ(screen->ShownCount(), 0);
    EXPECT_EQ(screen->QueuedCount(), 0);
    // Two more seconds, well past the moment B would have been due, half a second after A.
    for (int i = 0; i < 4; ++i) screen->Tick(0.5f);
    EXPECT_EQ(screen->ShownCount(), 0) << "B never appears";
    // Both slots are hidden and free: new glyphs take them again.
    for (const DScreenVertex& v : screen->LayerVertices(0)) EXPECT_EQ(v.x, -1000.0f);
    // Two new glyphs fit the two freed slots. If erasing had lost either slot, the vertex array
    // would have to grow past the size noted earlier.
    screen->Print("CD");
    EXPECT_EQ(screen->LayerVertices(0).size(), used);
}

TEST_F(Overlay, EraseAllKeepsPrivateIdsAndMakesQueuedErasesDue) {
    ASSERT_TRUE(Start(false));
    screen->pen.id = 3;
    screen->pen.x = 60;
    screen->pen.delay = 1;
    screen->PrintTabbed(-10000, "XY");
    screen->pen.id = 7;
    screen->pen.delay = 5;
    // With false the erase is queued like any other command, here behind a delay of 5, and not
    // carried out at once.
    screen->Erase(7, kDScreenAllSubIds, false);
    screen->Tick(0.01f);
    ASSERT_EQ(screen->ShownCount(), 1);
    ASSERT_EQ(screen->FirstShown()->id, kDScreenCursorId);
    // The queued X and Y disappear with this call, but erase commands survive it, as does the
    // cursor, whose id is not matched by kDScreenAllIds.
    screen->Erase(kDScreenAllIds, kDScreenAllSubIds, true);
    EXPECT_EQ(screen->ShownCount(), 1) << "the typing cursor stays";
    EXPECT_EQ(screen->QueuedCount(), 2) << "the cursor's erase and the queued erase of id 7";
    // One millisecond is far short of the 5 second delay, so the queue can only empty because
    // erasing everything brought the waiting erase forward.
    screen->Tick(0.001f);
    EXPECT_EQ(screen->QueuedCount(), 0) << "the queued erase became due";
}

TEST_F(Overlay, FadeOutFallsLinearlyThenFrees) {
    ASSERT_TRUE(Start(false));
    screen->pen.fadeOutTime = 2;
    screen->Print("A");
    screen->Tick(0.01f);
    ASSERT_EQ(screen->ShownCount(), 1);
    // Even an immediate erase leaves a glyph with a fade-out time on the shown list, marked as
    // dying. Its slot is given up only when the fade ends.
    screen->Erase(0, kDScreenAllSubIds, true);
    const DScreenGlyph* g = screen->FirstShown();
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->dying);
    // Alpha after each half second is 191.25, 127.5 and 63.75; the tolerance of 1 absorbs rounding
    // to a byte. The fourth tick completes the 2 seconds and frees the glyph, so g must not be
    // read after it.
    for (int step = 1; step <= 3; ++step) {
        screen->Tick(0.5f);
        ASSERT_EQ(screen->ShownCount(), 1);
        EXPECT_NEAR(AlphaOf(g), 255.0 * (2 - 0.5 * step) / 2, 1) << step;
    }
    screen->Tick(0.5f);
    EXPECT_EQ(screen->ShownCount(), 0);
}

// The pen is red, so a white vertex can only come from the flash copy. The tick that shows the
// letter already counts towards the fade: after 0.25 of 1 second the copy is at 0.75, then at 0.5,
// and the last tick ends it.
TEST_F(Overlay, FlashAddsAWhiteCopyThatFadesOut) {
    ASSERT_TRUE(Start(false));
    screen->pen.flashTime = 1;
    screen->Print("A");
    screen->Tick(0.25f);
    ASSERT_EQ(screen->ShownCount(), 2);
    // The copy sits directly behind its original in the shown list. This pointer is good only
    // until the tick that completes the flash time.
    const DScreenGlyph* copy = screen->FirstShown()->next;
    const DScreenVertex& v = screen->LayerVertices(0)[size_t(copy->slot)];
    EXPECT_EQ(v.colour & 0xFFFFFFu, 0xFFFFFFu) << "white";
    EXPECT_NEAR(AlphaOf(copy), 255 * 0.75, 1);
    EXPECT_EQ(screen->FirstShown()->quad[0], copy->quad[0]) << "where the character is";
    screen->Tick(0.25f);
    EXPECT_NEAR(AlphaOf(copy), 255 * 0.5, 1);
    screen->Tick(0.5f);
    EXPECT_EQ(screen->ShownCount(), 1) << "the copy frees itself";
    EXPECT_EQ(AlphaOf(screen->FirstShown()), 255);
}

TEST_F(Overlay, BlinkPhaseLastsFiveFramesAboveFiftyFramesASecondElseThree) {
    ASSERT_TRUE(Start(false));
    for (float dt : {0.01f, 0.03f}) {
        std::vector<int> toggles;
        bool last = screen->BlinkPhase();
        for (int frame = 0; frame < 16; ++frame) {
            screen->Tick(dt);
            if (screen->BlinkPhase() != last) toggles.push_back(frame);
            last = screen->BlinkPhase();
        }
        ASSERT_GE(toggles.size(), 3u) << dt;
        // Only gaps between toggles are compared, because the first phase may have begun before
        // the loop. Sixteen frames hold at least three toggles even with phases of five frames.
        for (size_t i = 1; i < toggles.size(); ++i) EXPECT_EQ(toggles[i] - toggles[i - 1], dt < 0.02f ? 5 : 3) << dt;
    }
    // A blinking glyph is hidden in the off phase while its time lasts.
    screen->pen.blinkTime = 3.4e38f;
    screen->Print("A");
    std::vector<int> alphas;
    // Six frames at this rate span two phases of three, so both the on and the off phase are met.
    for (int frame = 0; frame < 6; ++frame) {
        screen->Tick(0.03f);
        // Records the phase only when the glyph is opaque, and -1 when it is hidden. A 0 in the
        // list would mean it was drawn during the off phase.
        if (screen->FirstShown()) alphas.push_back(AlphaOf(screen->FirstShown()) == 255 ? screen->BlinkPhase() : -1);
    }
    for (int a : alphas) EXPECT_NE(a, 0) << "drawn only in the on phase";
}

TEST_F(Overlay, FontsAreRefusedPastTenAndWithoutAFullPage) {
    ASSERT_TRUE(Start(false));
    // Start has already added one font, so nine more reach the limit of ten.
    for (int i = 1; i < 10; ++i) EXPECT_TRUE(screen->AddFont("fonts\\test")) << i;
    EXPECT_EQ(screen->FontCount(), 10);
    EXPECT_FALSE(screen->AddFont("fonts\\test"));
    EXPECT_EQ(screen->FontCount(), 10);
    EXPECT_EQ(screen->Font(9)->cellHeight, 16) << "the ten fonts stay";

    // A second overlay with no fonts, so that every refusal below must leave its count at 0.
    DScreen other;
    other.Init(&world.gui.Space());
    quarn::test::WriteTestFont(world, "short", quarn::test::TestFontPage(16, SFontDesc::kBytes - 1));
    quarn::test::WriteTestFont(world, "flat", quarn::test::TestFontPage(0));
    EXPECT_FALSE(other.AddFont("fonts\\short")) << "a page one byte short";
    EXPECT_FALSE(other.AddFont("fonts\\flat")) << "a cell height of 0";
    EXPECT_FALSE(other.AddFont("fonts\\missing"));
    EXPECT_EQ(other.FontCount(), 0);
    // Nothing is printed with no font; nothing breaks either.
    other.Print("AB");
    other.DrawLine(0, 0, 10, 10);
    other.Tick(0.1f);
    EXPECT_EQ(other.ShownCount(), 0);
}

TEST_F(Overlay, PrintTabbedTypesLeftwardsAndLinesUpAtTheTab) {
    ASSERT_TRUE(Start(false));
    screen->pen.x = 200;
    screen->pen.delay = 0.1f;
    // The text splits at '=', which is not shown itself. CD is 16 wide and ends at the pen, so it
    // starts at 200 - 16 = 184, while AB starts at the tab, 100.
    screen->PrintTabbed(100, "AB=CD");
    for (int i = 0; i < 20; ++i) screen->Tick(0.1f);
    EXPECT_EQ(ShownCodes(), "ABCD") << "the cursor has gone";
    // 8 units a character: CD right-aligned at the pen, AB from the tab.
    std::vector<float> xs;
    for (const DScreenGlyph* g = screen->FirstShown(); g; g = g->next) xs.push_back(g->quad[0]);
    EXPECT_FLOAT_EQ(xs[0], 100);
    EXPECT_FLOAT_EQ(xs[1], 108);
    EXPECT_FLOAT_EQ(xs[2], 184);
    EXPECT_FLOAT_EQ(xs[3], 192);
}

// ---- pixels ----------------------------------------------------------------------------

uint32_t Rgb(uint32_t p) { return p & 0xFFFFFFu; }

// Colour and clipping are taken from the pen when a command is given, not when it runs: all three
// commands wait for the same tick, yet each keeps its own colour. The W covers x 10 to 26 and is
// white up to 18; cutting at 14 leaves green from 14 to 18.
TEST_F(Overlay, TextBoxesAndClippingOnScreen) {
    if (!Start(true)) GTEST_SKIP() << "no GL context";
    // Text at the pen in the pen colour, over a box drawn after it.
    screen->pen.x = 8;
    screen->pen.y = 4;
    screen->Print("AB");
    screen->pen.color = Colour{0, 0, 1, 1};
    screen->DrawBox(0, 0, 40, 30);
    // A wide glyph whose texture is white on its left half only, cut by the
    // clip rectangle on its left side.
    screen->pen.color = Colour{0, 1, 0, 1};
    screen->pen.x = 10;
    screen->pen.y = 40;
    screen->pen.clipLeft = 14;
    screen->Print("W");
    screen->Tick(0.01f);
    world.Frame(0.01f);
    screen->Render();
    auto px = [&](int x, int y) { return Rgb(world.gui.Pixel(x, y)); };
    EXPECT_EQ(px(10, 10), 0xFF0000u) << "A";
    EXPECT_EQ(px(20, 10), 0xFF0000u) << "B";
    EXPECT_EQ(px(26, 10), 0x0000FFu) << "box beside the text";
    EXPECT_EQ(px(10, 25), 0x0000FFu) << "box below the text";
    EXPECT_EQ(px(50, 10), 0u);
    EXPECT_EQ(px(12, 48), 0u) << "clipped away";
    EXPECT_EQ(px(16, 48), 0x00FF00u) << "the white half left of the cut";
    EXPECT_EQ(px(20, 48), 0u) << "texture coordinates cut in proportion";
    EXPECT_EQ(px(24, 48), 0u);
}

// Starts the world directly instead of through Start, so the generated font is the only one in a
// local overlay and the test font plays no part.
TEST_F(Overlay, TheGeneratedFontPrintsAtThePen) {
    // The demo game's "fonts\ocr" as the build generates it.
    const std::filesystem::path ocr = std::filesystem::path(QUARN_GAME_DIR) / "textures" / "fonts" / "ocr.tex";
    if (!std::filesystem::exists(ocr)) GTEST_SKIP() << "no generated fonts";
    if (!quarn::test::StartTextWorld(world, true)) GTEST_SKIP() << "no GL context";
    // copy_file does not create missing folders, so the target folder is made first.
    std::filesystem::create_directories(world.dir.Path() / "textures" / "fonts");
    std::filesystem::copy_file(ocr, world.dir.Path() / "textures" / "fonts" / "ocr.tex");
    DScreen s;
    s.Init(&world.gui.Space());
    ASSERT_TRUE(s.AddFont("fonts\\ocr"));
    s.pen.size = 20;
    s.pen.x = 20;
    s.pen.y = 20;
    s.pen.color = Colour{1, 1, 1, 1};
    s.Print("\x01");  // the solid cursor cell
    s.pen.x = 40;
    s.Print("H");
    s.Tick(0.01f);
    world.Frame(0.01f);
    s.Render();
    EXPECT_EQ(Rgb(world.gui.Pixel(23, 30)), 0xFFFFFFu) << "the cell fills its place";
    EXPECT_EQ(Rgb(world.gui.Pixel(18, 30)), 0u);
    EXPECT_EQ(Rgb(world.gui.Pixel(23, 45)), 0u);
    // The letter's exact shape depends on the generated font, so the test counts bright pixels in
    // its cell instead of checking fixed points. Column 60, right of the letter, must stay black
    // over the full height.
    int lit = 0;
    for (int y = 20; y < 40; ++y)
        for (int x = 40; x < 52; ++x) lit += (world.gui.Pixel(x, y) & 0xFF) > 128;
    EXPECT_GT(lit, 10) << "the letter's strokes";
    int stray = 0;
    for (int y = 0; y < 64; ++y) stray += (world.gui.Pixel(60, y) & 0xFF) > 0;
    EXPECT_EQ(stray, 0);
}

}  // namespace
