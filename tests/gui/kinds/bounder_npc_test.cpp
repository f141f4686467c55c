// Bounders (scrolling by wheel and bar drag, fitting, opening animations,
// the walk over their content, backgrounds and the glow)
// and NPC portraits (the noise intro, moods, missing captains).

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basic/render/ddynsphere.h"
#include "gui/guicontainer.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"
#include "gui/kinds/guibounder.h"
#include "gui/kinds/guinpc.h"
#include "gui/text/guieditbox.h"
#include "../text/fontfixture.h"
#include "kindsworld.h"
#include "universe/unpcmanager.h"

using quarn::test::GuiWorld;

namespace {

struct Bounders : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(quarn::test::StartKindsWorld(world, false, 200, 200)); }
    // The text's first component must be a bounder, as the cast is not checked. The new window is
    // opened before reset deletes the old one, and a pointer from an earlier Load must not be used
    // afterwards.
    GUIBounder* Load(const std::string& text) {
        win.reset(quarn::test::OpenWindow(world, "0 0 200 200\n" + text));
        return static_cast<GUIBounder*>(win->first);
    }
    // The window writes its vertices into the shared buffer, so it can tick only while that is
    // locked.
    void Tick(float dt) {
        world.Begin();
        win->Tick(dt);
        world.End();
    }
    GuiWorld world;
    std::unique_ptr<GUIWindow> win;
};

// The content is 200 high in a panel of 60, so it has to scroll.
const char* kScrolling =
    "BOUNDER \"bd\" 10 10 100 60\n ScrollStyle 1 #1\n Contains\n  RECT \"tall\" 0 0 50 200\n  END\n END\nEND\n";

}  // namespace

TEST_F(Bounders, TallContentScrollsByWheelAndByBarDragWithinItsExtent) {
    GUIBounder* b = Load(kScrolling);
    ASSERT_EQ(b->KindId, KIND_BOUNDER);
    GUIContainer* c = b->content;
    ASSERT_EQ(c->children.size(), 1u);
    // Names match whatever their case. The bounder's own search and the window's deep search both
    // reach into the content.
    EXPECT_EQ(b->FindComponent("TALL"), c->children[0]);
    EXPECT_EQ(win->FindComponentDeep("tall"), c->children[0]);
    // Style 0 without title: the content at (5, 5), 10 narrower for the bar.
    EXPECT_TRUE(b->scrollShown);
    EXPECT_EQ(c->s.x, 5.0f);
    // The width is 100 less 5 on either side and 10 for the bar, which is 80; the height is 60 - 2
    // x 5 = 50. The scroll range follows from these: 200 - 50 = 150.
    EXPECT_EQ(c->s.width, 80);
    EXPECT_EQ(c->s.height, 50);
    EXPECT_EQ(c->contentHeight, 200);

    win->HandleMessage(50, 40, GUIMSG_MOVE, 0);  // picks the bounder
    ASSERT_TRUE(b->picked);
    // The wheel delta travels as a signed 16-bit number in the upper half of the message code. For
    // -120 that half is 0xFF88. The casts through unsigned types keep the sign bits from spilling
    // and avoid shifting a negative number.
    auto wheel = [&](int delta) { return win->HandleMessage(50, 40, GUIMSG_WHEEL | int(uint32_t(uint16_t(int16_t(delta))) << 16), 0); };
    wheel(-120);
    EXPECT_EQ(c->scrollY, 40.0f);  // extent 200 x 10 / height 50
    // Four notches would reach 4 x 40 = 160, which is past the end, so the last one is cut short.
    wheel(-120);
    wheel(-120);
    wheel(-120);
    EXPECT_EQ(c->scrollY, 150.0f);  // extent - height
    // Five notches back are worth 200, more than the 150 scrolled, so the position stops at 0 and
    // does not go negative.
    for (int i = 0; i < 5; ++i) wheel(120);
    EXPECT_EQ(c->scrollY, 0.0f);

    // A press on the bar lane takes the capture; the drag follows the pointer.
    EXPECT_TRUE(win->HandleMessage(10 + 85, 10 + 30, GUIMSG_LDOWN, 0));
    EXPECT_EQ(world.space->capturedBounder, b);
    struct Drag {
        int y;
        // The content starts at y = 10 + 5 = 15, and the pointer's share of its 50 units is taken
        // of the 200 extent. At y = 40 that is 25 / 50 x 200 = 100; at y = 65 it would be 200 and
        // is held at 150. Pointers above or far below the panel stay within 0 and 150.
        float scroll;
    } drags[] = {{10 + 5 + 25, 100}, {0, 0}, {-500, 0}, {10 + 5 + 50, 150}, {700, 150}};
    for (const Drag& d : drags) {
        b->CaptureDrag(0, d.y);
        EXPECT_EQ(c->scrollY, d.scroll) << d.y;
    }
    // Closing in the middle of a drag must give up the capture, or the space would go on holding a
    // closed bounder.
    b->Close();
    EXPECT_EQ(world.space->capturedBounder, nullptr);
}

TEST_F(Bounders, SizeFitTakesTheContentSize) {
    struct Case {
        const char* extra;
        // The width is the content's 50 plus 5 on either side. Without a title the height is 40 +
        // 10 = 50. With one it is 40 + 15 plus the head, which is 16 high unless HeadHeight says
        // otherwise. The 300 x 300 in the text is replaced.
        int w, h;
    } cases[] = {
        {" Title #1 \"title\"\n", 60, 40 + 15 + 16},
        {" Title #1 \"title\"\n HeadHeight 30\n", 60, 40 + 15 + 30},
        {"", 60, 50},
    };
    for (const Case& k : cases) {
        GUIBounder* b = Load(std::string("BOUNDER \"b\" 0 0 300 300\n SizeFit\n") + k.extra +
                             " Contains\n  RECT \"r\" 0 0 50 40\n  END\n END\nEND\n");
        EXPECT_EQ(b->s.width, k.w) << k.extra;
        EXPECT_EQ(b->s.height, k.h) << k.extra;
    }
}

TEST_F(Bounders, OpeningAnimationsEndAfterTheirTime) {
    for (int style : {0, 1}) {
        GUIBounder* b = Load("BOUNDER \"b\" 10 10 100 60\n Style " + std::to_string(style) +
                             "\n Efx 1\n Contains\n  RECT \"r\" 0 0 20 20\n   BgrStyle 4\n  END\n END\nEND\n");
        // The flag is already set when Load returns, before the first tick.
        ASSERT_TRUE(b->opening) << style;
        Tick(0.1f);
        EXPECT_TRUE(b->opening) << style;
        EXPECT_FALSE(b->content->ticked) << style;  // nothing but the animation yet
        // These bring the time to 0.6 s, by which both styles must have finished. One further tick
        // then has to reach the content.
        for (int i = 0; i < 5; ++i) Tick(0.1f);
        EXPECT_FALSE(b->opening) << style;
        Tick(0.1f);
        EXPECT_TRUE(b->content->ticked) << style;
        EXPECT_GT(b->batchCount, 0) << style;
    }
}

TEST_F(Bounders, CollectingWalksContainersAndBounderContentDepthFirst) {
    win.reset(quarn::test::OpenWindow(world, "0 0 200 200\n"
         "CONTAINER \"box\" 0 0 100 100\n"
         " RECT \"a\" 1 1 5 5\n END\n"
         " BOUNDER \"bd\" 10 10 80 60\n  Contains\n"
         "   RECT \"b\" 0 0 10 10\n   END\n"
         "   CONTAINER \"inner\" 0 0 30 30\n    RECT \"c\" 1 1 5 5\n    END\n   END\n"
         "  END\n END\n"
         "END\n"
         "RECT \"d\" 120 0 5 5\nEND\n"));
    std::vector<GUIComponent*> all;
    // CollectInto appends to the list, so the branches of the window's top-level components end up
    // one after the other in a single vector.
    for (GUIComponent* c = win->first; c; c = c->nextInWindow) c->CollectInto(all);
    std::vector<std::string> names;
    for (GUIComponent* c : all) names.emplace_back(c->name);
    // Each branch whole before the next, children in their containers' list
    // order (ascending Z; of equal Z the later one first). The bounder's
    // content container itself is not listed, only what it holds.
    EXPECT_EQ(names, (std::vector<std::string>{"box", "bd", "inner", "c", "b", "a", "d"}));
    // The window's deep search goes through the same walk.
    GUIComponent* c = win->FindComponentDeep("C");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->name, "c");
    // The way up still passes the content container that the list leaves out: from "c" to "inner",
    // then to the content, then to the bounder.
    EXPECT_EQ(c->parent->parent->parent, win->FindComponentDeep("bd"));
    EXPECT_EQ(win->FindComponentDeep("none"), nullptr);
}

namespace {
// A cut-down copy of a screen vertex, with just the position and colour that the tests below
// compare.
struct Vtx {
    float x, y;
    uint32_t colour;
};
// The vertices of each batch the component built in the last tick.
std::vector<std::vector<Vtx>> BatchVertices(GUIComponent* c) {
    // To be called before End, while the shared buffer is still locked. The vertices are copied
    // out, so the result stays usable after the unlock.
    std::vector<std::vector<Vtx>> out;
    for (int i = 0; i < c->batchCount; ++i) {
        const GUIBatch& b = c->batches[size_t(i)];
        const DScreenVertex* v = c->space->VertexAt(b.firstVertex);
        std::vector<Vtx> one;
        for (int k = 0; k < b.vertexCount; ++k) one.push_back({v[k].x, v[k].y, v[k].colour});
        out.push_back(one);
    }
    return out;
}
// Colours are packed with alpha in the top byte, then red, green and blue. kNone is fully
// transparent.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kNone = 0u;
}  // namespace

TEST_F(Bounders, BackgroundStylesLayTheirQuadsAndGradients) {
    // Each quad's corner colours: top left, top right, bottom left, bottom right.
    using Quad = std::vector<uint32_t>;
    // Styles 0, 2, 5 and 9 lay no quad here. Style 7 runs red to blue to red from top to bottom,
    // and style 8 does the same from left to right; both need two quads, since one can blend only
    // between its corners.
    struct Case {
        int style;
        std::vector<Quad> quads;
    } cases[] = {
        {0, {}},
        {1, {{kRed, kRed, kRed, kRed}}},
        {2, {}},
        {3, {{kRed, kRed, kBlue, kBlue}}},
        {4, {{kRed, kRed, kRed, kRed}}},
        {5, {}},
        {6, {{kRed, kBlue, kRed, kBlue}}},
        {7, {{kRed, kRed, kBlue, kBlue}, {kBlue, kBlue, kRed, kRed}}},
        {8, {{kRed, kBlue, kRed, kBlue}, {kBlue, kRed, kBlue, kRed}}},
        {9, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.style);
        // The glow is switched off because its triangles would be extra batches, and the count
        // below allows only for quads and the outline.
        GUIBounder* b = Load("BOUNDER \"b\" 10 10 100 60\n NoBorderGlow\n BgrStyle " + std::to_string(k.style) +
                             "\n BgrCol1 1 0 0 1\n BgrCol2 0 0 1 1\nEND\n");
        world.Begin();
        win->Tick(0.01f);
        const auto batches = BatchVertices(b);
        world.End();
        // The background, then the outline (a closed strip of five points).
        ASSERT_EQ(batches.size(), k.quads.size() + 1);
        EXPECT_EQ(batches.back().size(), 5u);
        // The limits start the wrong way round, so the first vertex replaces all four of them.
        float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
        for (size_t q = 0; q < k.quads.size(); ++q) {
            ASSERT_EQ(batches[q].size(), 4u);
            for (size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(batches[q][i].colour, k.quads[q][i]) << "quad " << q << " corner " << i;
                left = std::min(left, batches[q][i].x), right = std::max(right, batches[q][i].x);
                top = std::min(top, batches[q][i].y), bottom = std::max(bottom, batches[q][i].y);
            }
        }
        if (k.quads.size() == 2) {
            // Two halves meeting in the middle of the panel.
            const bool across = k.style == 8;
            const float mid = across ? (left + right) / 2 : (top + bottom) / 2;
            // In style 7 the first quad's bottom left corner and the second's top left lie on the
            // middle line. In style 8 it is the first quad's top right and the second's top left.
            EXPECT_FLOAT_EQ(across ? batches[0][1].x : batches[0][2].y, mid);
            EXPECT_FLOAT_EQ(across ? batches[1][0].x : batches[1][0].y, mid);
        }
    }
}

TEST_F(Bounders, TheGlowLightsEachEdgeEndOnlyOnPlainStyleZeroPanels) {
    struct Case {
        const char* extra;
        bool glow;
    } cases[] = {
        {"", true},
        {" NoBorderGlow\n", false},
        {" Title 1 1 1 1 \"t\"\n", false},
        {" ScrollStyle 1 #1\n", false},
        {" Style 2\n", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.extra);
        GUIBounder* b = Load(std::string("BOUNDER \"b\" 10 10 100 60\n Border 0 1 0 1\n") + k.extra + "END\n");
        world.Begin();
        win->Tick(0.01f);
        const auto batches = BatchVertices(b);
        world.End();
        std::vector<std::vector<Vtx>> tris;
        // Glow triangles are told apart by their three vertices; a quad has four and the outline
        // five.
        for (const auto& v : batches)
            if (v.size() == 3) tris.push_back(v);
        if (!k.glow) {
            EXPECT_TRUE(tris.empty());
            continue;
        }
        ASSERT_EQ(tris.size(), 8u);
        // The outer corners are read from the first two triangles, and the whole table is then
        // laid out from these four values.
        const float L = tris[0][0].x, T = tris[0][0].y, R = tris[0][2].x, B = tris[1][2].y;
        // The inner points lie 6 GUI units in from the edges. Taking the difference of two
        // converted positions leaves the scale and drops the screen offset.
        const float dx = b->PX(6) - b->PX(0), dy = b->PY(6) - b->PY(0);
        ASSERT_GT(R, L);
        ASSERT_GT(B, T);
        struct P {
            float x, y;
        };
        // Per triangle its three points and which of them carries the border colour.
        const struct {
            // The triangles go in pairs that share an inner point and a lit corner, one along each
            // of the two edges meeting there. The first pair lights (R, T), the next (L, B), then
            // (L, T) and (R, B). The light fades along the edge to the far corner and inwards to
            // the inner point.
            P p[3];
            int lit;
        } want[8] = {
            {{{L, T}, {R - dx, T + dy}, {R, T}}, 2},         {{{R - dx, T + dy}, {R, T}, {R, B}}, 1},
            {{{L, T}, {L + dx, B - dy}, {L, B}}, 2},         {{{L + dx, B - dy}, {L, B}, {R, B}}, 1},
            {{{L, B}, {L + dx, T + dy}, {L, T}}, 2},         {{{L + dx, T + dy}, {L, T}, {R, T}}, 1},
            {{{R, T}, {R - dx, B - dy}, {R, B}}, 2},         {{{R - dx, B - dy}, {R, B}, {L, B}}, 1},
        };
        for (int t = 0; t < 8; ++t)
            for (int i = 0; i < 3; ++i) {
                EXPECT_FLOAT_EQ(tris[size_t(t)][size_t(i)].x, want[t].p[i].x) << t << " " << i;
                EXPECT_FLOAT_EQ(tris[size_t(t)][size_t(i)].y, want[t].p[i].y) << t << " " << i;
                // The Border line in the text is opaque green. The other two points must be fully
                // transparent, not just dark, for the glow to fade out.
                EXPECT_EQ(tris[size_t(t)][size_t(i)].colour, i == want[t].lit ? 0xFF00FF00u : kNone) << t << " " << i;
            }
    }
}

TEST_F(Bounders, StyleTwoIsAGroupFrameBrokenByItsTitle) {
    // The title's width decides the gap: the GUI fonts are the test font.
    for (const char* f : {"ocr", "arial", "aero"}) quarn::test::WriteTestFont(world, f);
    // Loaded once the font files have been written, and before the bounder is made, so that its
    // title has a font to be measured with.
    world.space->Load();
    GUIBounder* b = Load("BOUNDER \"g\" 10 20 100 60\n Style 2\n Border 0 1 0 1\n BgrStyle 4\n BgrCol1 1 0 0 1\n"
                         " Title 1 1 1 1 \"Group\"\n Contains\n  RECT \"r\" 0 0 20 20\n  END\n END\nEND\n");
    ASSERT_NE(b->titleBox, nullptr);
    world.Begin();
    win->Tick(0.01f);
    const auto batches = BatchVertices(b);
    world.End();
    // The title's width is measured, not written as a number, so the expected gap follows whatever
    // the test font gives.
    const float tx = b->titleBox->s.x, T = b->titleBox->MeasureText(b->titleBox->text);
    ASSERT_GT(T, 0);
    EXPECT_FLOAT_EQ(tx, 20);
    // Lines in GUI units: start and end points (a line of length n ends n - 1 on).
    struct Line {
        float x1, y1, x2, y2;
    } lines[] = {
        {10, 20, 10, 80},                   // left, h + 1 long
        {110, 20, 110, 80},                 // right
        {10, 20, 10 + tx - 1, 20},          // top, up to the title
        {10 + tx + T, 20, 110, 20},         // top, after the title
        {10, 80, 110, 80},                  // bottom, w + 1 long
    };
    // Five lines and one background quad. Batches of the content and the title belong to those
    // components and are not counted here.
    ASSERT_EQ(batches.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(batches[i].size(), 2u);
        EXPECT_FLOAT_EQ(batches[i][0].x, b->PX(lines[i].x1));
        EXPECT_FLOAT_EQ(batches[i][0].y, b->PY(lines[i].y1));
        EXPECT_FLOAT_EQ(batches[i][1].x, b->PX(lines[i].x2));
        EXPECT_FLOAT_EQ(batches[i][1].y, b->PY(lines[i].y2));
        EXPECT_EQ(batches[i][0].colour, 0xFF00FF00u);
    }
    // The background over the whole rectangle, then content and title
    // placed from the bounder's corner.
    ASSERT_EQ(batches[5].size(), 4u);
    EXPECT_FLOAT_EQ(batches[5][0].x, b->PX(10));
    EXPECT_FLOAT_EQ(batches[5][0].y, b->PY(20));
    EXPECT_FLOAT_EQ(batches[5][3].x, b->PX(110));
    EXPECT_FLOAT_EQ(batches[5][3].y, b->PY(80));
    EXPECT_EQ(batches[5][0].colour, kRed);
    // This style has no inner margin: the content starts at the bounder's corner and keeps the
    // full width of 100, where style 0 begins it at 5.
    EXPECT_EQ(b->content->s.x, 0.0f);
    EXPECT_EQ(b->content->s.width, 100);
    EXPECT_TRUE(b->content->ticked);
    EXPECT_TRUE(b->titleBox->ticked);
}

TEST(BounderAnimation, TheGrowingRectangleAndTheFlash) {
    // These take the time and the full size as arguments, so they can be checked without a window.
    // The width runs ahead of the height: at 0.1 s it is half of 200, while the height is just 4.5
    // of 100. The flash is still 0 at 0.3 s and has reached 6 at 0.4 s.
    EXPECT_FLOAT_EQ(GUIBounder::AnimWidth(0.1f, 200), 100);
    EXPECT_FLOAT_EQ(GUIBounder::AnimWidth(0.4f, 200), 200);
    EXPECT_FLOAT_EQ(GUIBounder::AnimHeight(0.1f, 100), 4.5f);
    EXPECT_FLOAT_EQ(GUIBounder::AnimHeight(0.25f, 108), 58);
    EXPECT_FLOAT_EQ(GUIBounder::AnimFlash(0.3f), 0);
    EXPECT_FLOAT_EQ(GUIBounder::AnimFlash(0.4f), 6);
}

// ---- portraits -------------------------------------------------------------------

namespace {

struct Portraits : ::testing::Test {
    void SetUp() override {
        if (!quarn::test::StartKindsWorld(world, true)) GTEST_SKIP() << world.gui.Error();
        // Frames 0..59 of captain 5 (face 5).
        for (int f = 0; f < 60; ++f) {
            char path[64];
            // The number is padded to three digits, from npc/005/000 to npc/005/059.
            std::snprintf(path, sizeof path, "npc/005/%03d", f);
            quarn::test::WriteHalvesTexture(world, path, 4, 4, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1});
        }
        npcs = std::make_unique<cNpcManager>(&world.gui.Space());
        // The portraits find their manager through this static pointer, so it has to be set before
        // one is loaded and cleared before the manager goes.
        GUINpc::Npcs = npcs.get();
    }
    // Also runs when SetUp skipped the test; win and npcs are then null and resetting them does
    // nothing. Otherwise the window goes first, while the manager its portrait uses is still
    // there.
    void TearDown() override {
        win.reset();
        GUINpc::Npcs = nullptr;
        npcs.reset();
    }
    GUINpc* Load(const std::string& block) {
        win.reset(quarn::test::OpenWindow(world, "0 0 64 64\n" + block));
        return static_cast<GUINpc*>(win->first);
    }
    void Tick(float dt) {
        world.Begin();
        win->Tick(dt);
        world.End();
    }
    GuiWorld world;
    std::unique_ptr<cNpcManager> npcs;
    std::unique_ptr<GUIWindow> win;
};

}  // namespace

TEST_F(Portraits, EfxOneShowsNoiseForAThirdOfASecondAfterOpening) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\n Efx 1\n Shape true\nEND\n");
    ASSERT_EQ(n->KindId, KIND_NPC);
    ASSERT_NE(n->noiseTexture, nullptr);
    n->SetAnimation(5, 2, 9, 0.5f);
    // At 0.1 and 0.2 s the noise is still showing, and the frame must stay at the range's first,
    // 2.
    for (int i = 0; i < 2; ++i) {
        Tick(0.1f);
        EXPECT_EQ(n->sphere->Picture, n->noiseTexture) << i;
        EXPECT_EQ(n->currentFrame, 2.0f) << "frames wait for the noise";
    }
    // This brings the time to 0.35 s, past the third of a second. The picture is checked one tick
    // later, when the frames have begun to run.
    Tick(0.15f);
    Tick(0.1f);
    EXPECT_NE(n->sphere->Picture, n->noiseTexture);
    // currentFrame moves in fractions, and its whole part picks the picture.
    EXPECT_EQ(n->sphere->Picture, n->npc->Frame(int(n->currentFrame)));
    EXPECT_GT(n->currentFrame, 2.0f);
    // Every opening plays it again.
    n->Close();
    n->Open();
    Tick(0.1f);
    EXPECT_EQ(n->sphere->Picture, n->noiseTexture);
}

TEST_F(Portraits, MoodOnePlaysOnlyFramesThirtyToFiftyNine) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\nEND\n");
    // The index and mood are set directly, with no SetAnimation, so the portrait has to choose its
    // frames by itself.
    n->npcIndex = 5;
    n->mood = 1;
    std::set<int> starts;
    float last = -1;
    for (int i = 0; i < 600; ++i) {
        Tick(0.05f);
        ASSERT_GE(n->currentFrame, 30.0f) << i;
        ASSERT_LE(n->currentFrame, 59.0f) << i;
        // A frame lower than the last one means that a new run has begun. Rounding down to tens
        // names the run: 43.2 counts as 40. As last starts at -1, the first tick is never counted,
        // and a jump to a higher run goes unnoticed.
        if (n->currentFrame < last) starts.insert(int(n->currentFrame) / 10 * 10);
        last = n->currentFrame;
    }
    // The 600 ticks cover 30 seconds, enough to see at least two different runs begin.
    EXPECT_GE(starts.size(), 2u);
    for (int s : starts) EXPECT_TRUE(s == 30 || s == 40 || s == 50) << s;
}

TEST_F(Portraits, WithoutACaptainRecordTheSphereStaysBare) {
    GUINpc* n = Load("NPC \"face\" 8 8 48 48\nEND\n");
    struct Case {
        bool manager;
        // Three ways to be left without a record: an index with no frames on the disk, a negative
        // index, and no manager at all.
        int index;
    } cases[] = {{true, 250}, {true, -1}, {false, 5}};
    for (const Case& c : cases) {
        GUINpc::Npcs = c.manager ? npcs.get() : nullptr;
        n->mood = 1;
        n->SetAnimation(c.index, 0, 9, 0);
        EXPECT_EQ(n->npc, nullptr);
        Tick(0.1f);
        EXPECT_EQ(n->sphere->Picture, nullptr);
        world.Frame(0);  // draws without a picture
    }
    // A frame range past the record's count stops at the count.
    GUINpc::Npcs = npcs.get();
    n->mood = 0;
    // The manager had to be put back first, as the last case left the pointer null and the check
    // below goes through n->npc. The range asked for, 60 to 200, ends beyond the 60 frames
    // written, so its upper end is pulled in.
    n->SetAnimation(5, 60, 200, 0);
    EXPECT_EQ(n->frameRamp.High, float(n->npc->Frames.Count));
}
