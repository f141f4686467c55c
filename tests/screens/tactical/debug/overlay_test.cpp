// A page on a real text overlay: its pieces print under the page id where
// the pen put them, continued pieces right after the previous one, and
// the next page erases them all at once while other entries stay.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "gui/text/fontfixture.h"
#include "screens/tactical/debug/tacdebug.h"

namespace {

TEST(DebugOverlay, APageReplacesOnlyThePreviousPage) {
    quarn::test::GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false, 1024, 768));
    quarn::test::WriteTestFont(world, "test");
    auto screen = std::make_unique<DScreen>();
    ASSERT_TRUE(screen->Init(&world.gui.Space()));
    ASSERT_TRUE(screen->AddFont("fonts\\test"));
    // Another entry of the overlay (the statistics line, say).
    screen->pen.id = 7;
    screen->pen.size = 16;
    screen->pen.color = Colour{1, 1, 1, 1};
    screen->Print("X");

    DebugPen pen;
    pen.At(210, 300);
    pen.Size(16);
    pen.Colour(debugcol::Title);
    pen.Print("AB");
    pen.Colour(debugcol::Label);
    pen.Print("C");
    pen.At(300, 340);
    pen.Print("D");
    ShowDebugPage(screen.get(), pen);
    screen->Tick(0.1f);
    std::string codes;
    float cLeft = 0, bRight = 0, dLeft = 0, dTop = 0;
    for (const DScreenGlyph* g = screen->FirstShown(); g; g = g->next) {
        codes += char(g->code);
        if (g->code == 'X') {
            EXPECT_EQ(g->id, 7);
            continue;
        }
        EXPECT_EQ(g->id, kDebugOverlayId) << char(g->code);
        if (g->code == 'B') bRight = g->quad[2];
        if (g->code == 'C') {
            cLeft = g->quad[0];
            EXPECT_TRUE(g->color == debugcol::Label);
        }
        if (g->code == 'D') dLeft = g->quad[0], dTop = g->quad[1];
    }
    EXPECT_EQ(codes, "XABCD");
    EXPECT_NEAR(cLeft, bRight, 0.01f) << "a continued piece follows the one before";
    EXPECT_NEAR(dLeft, 300, 1) << "a new line starts at its own x";
    EXPECT_GT(dTop, 330);

    // An empty page (page 0 or 12) leaves only the other entry.
    ShowDebugPage(screen.get(), DebugPen{});
    screen->Tick(0.1f);
    ASSERT_NE(screen->FirstShown(), nullptr);
    EXPECT_EQ(screen->FirstShown()->code, 'X');
    EXPECT_EQ(screen->FirstShown()->next, nullptr);
    screen.reset();
}

}  // namespace
