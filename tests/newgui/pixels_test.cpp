/*
 * Draws small scenes on a 64 x 64 display and compares the pixels read back with values worked out
 * by hand. The first two tests drive the renderer directly: fill vertex buffers, upload them,
 * clear the target, then draw between BeginState and EndState. The other two build a screen of
 * controls and let the harness run a whole frame. In both cases rectangles land half a pixel on,
 * which is why the expected pixels start one past the coordinates given.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "basic/render/dtexture.h"
#include "fontfixture.h"
#include "gui/guiharness.h"
#include "pixelfixture.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"

namespace {

// Extracts one 8-bit channel of an ARGB colour as 0 to 1: shift 24 is alpha, 16 red, 8 green and 0
// blue.
float Ch(uint32_t c, int shift) { return float((c >> shift) & 255) / 255.0f; }

}  // namespace

// Each blend preset over a known background follows its formula, channel by
// channel, within 1: texture T, vertex colour D, buffer colour F.
TEST_F(GuiPixelTest, BlendFlagsFollowTheirFormulas) {
    const uint32_t T = 0x80C06020u, D = 0xC0FF8040u, F = 0x80A0A0A0u, B = 0xFF204060u;
    // With every texel equal to T, neither filtering nor texture coordinates can affect the
    // sampled colour.
    MakeTexture(4, 4, [&](int, int) { return T; });
    // MakeTexture only records a failure and returns null, so the test has to stop here itself.
    ASSERT_NE(tex_, nullptr);
    using Src = std::function<float(int)>;  // source channel by shift (24 = alpha)
    // The inner lambda copies both colours, since it is called long after mul has returned.
    auto mul = [](uint32_t a, uint32_t b) { return [=](int s) { return Ch(a, s) * Ch(b, s); }; };
    struct Row {
        uint32_t flags;
        bool textured;
        Src src;
        int blend;  // 0 none, 1 alpha over, 2 additive
    } rows[] = {
        {65, true, [&](int s) { return Ch(T, s); }, 1},
        {66, false, [&](int s) { return Ch(D, s); }, 1},
        {65, false, [&](int s) { return Ch(D, s); }, 1},  // textured flags, no texture: the vertex colour
        {69, true, mul(T, D), 1},
        {71, true, [&](int s) { return std::min(1.0f, 2 * Ch(T, s) * Ch(D, s)); }, 1},
        {81, true, mul(T, F), 1},
        {8, false, [&](int s) { return Ch(F, s); }, 0},
        {96, false, [&](int s) { return Ch(D, s); }, 2},
    };
    for (const Row& r : rows) {
        guiVertexBuffer vb(false, 4, GuiTriangleFan);
        vb.SetRect({8, 8, 40, 40}, F, r.textured ? tex_ : nullptr);
        // The vertices are recoloured after SetRect so that D and F differ, and a preset that
        // multiplies by the wrong one fails.
        for (int k = 0; k < 4; ++k) vb.Vertices[k].color = D;
        vb.Reserve(4, 0, 2);
        // The preset is set last, so the row's flags apply whatever the calls above chose.
        vb.mBlend = r.flags;
        // The edits so far are in the client copy; the upload has to carry them to the device
        // buffer before the draw.
        guiRender::Instance->UploadDirty();
        // Each row needs a fresh background, or it would blend over the previous row's result.
        gui_.Space().Device->Clear(GFXCLEAR_TARGET, B, 1, 0);
        guiRender::Instance->BeginState();
        vb.Draw();
        guiRender::Instance->EndState();
        const uint32_t p = gui_.Pixel(20, 20);
        const float a = r.src(24);
        for (int s : {16, 8, 0}) {
            float v = r.src(s);
            // For the first row, red is 192 x 128/255 + 32 x 127/255, about 112.
            if (r.blend == 1) v = v * a + Ch(B, s) * (1 - a);
            // For flags 96, red is 255 x 192/255 + 32 = 224, as the background is not dimmed.
            if (r.blend == 2) v = std::min(1.0f, v * a + Ch(B, s));
            EXPECT_NEAR(int((p >> s) & 255), std::lround(v * 255), 1) << "flags " << r.flags << " shift " << s;
        }
    }
}

// Rectangles land half a pixel on (their art is laid out for it): a
// rectangle (8,8)-(16,12) covers columns 9..16, rows 9..12; lines do not
// move.
TEST_F(GuiPixelTest, RectanglesAndLinesLandOnTheirPixels) {
    guiVertexBuffer rect(false, 4, GuiTriangleFan);
    rect.SetRect({8, 8, 16, 12}, 0xFFFF0000u, nullptr);
    guiVertexBuffer line(false, 2, GuiLineList);
    const guiPoint pts[2] = {{4, 30}, {20, 30}};
    line.SetLines(pts, 2, 0xFF00FF00u, 66);
    guiRender::Instance->UploadDirty();
    gui_.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1, 0);
    guiRender::Instance->BeginState();
    rect.Draw();
    line.Draw();
    guiRender::Instance->EndState();
    const std::vector<uint32_t> px = gui_.Pixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu; };
    // The scan takes in a margin around the rectangle, so a stray extra row or column fails as
    // well as a missing one.
    for (int y = 6; y < 15; ++y)
        for (int x = 6; x < 19; ++x) {
            const bool inside = x >= 9 && x <= 16 && y >= 9 && y <= 12;
            EXPECT_EQ(at(x, y), inside ? 0xFF0000u : 0u) << x << "," << y;
        }
    EXPECT_EQ(at(10, 30), 0x00FF00u);
    EXPECT_EQ(at(10, 31), 0u);
}

// Clipping a parent cuts its children's drawing to its rectangle (far edges
// inclusive).
TEST_F(GuiPixelTest, ClippedChildrenDrawInsideTheParent) {
    struct Box : guiControl {
        Box(const char* n, guiControl* p, const guiRect& r, uint32_t c) : guiControl(n, p, r, nullptr), colour(c) {
            vb = std::make_unique<guiVertexBuffer>(false, 4, GuiTriangleFan);
        }
        void Rebuild() override {
            // mAbsRect is already in display coordinates, so a child's offset from its parent
            // needs no handling here.
            vb->SetRect(mAbsRect, colour, nullptr);
            mDirty = false;
        }
        void OnDraw(int phase) override {
            // Drawing in phase 0 alone keeps the box from being painted again in another phase.
            if (phase == 0) vb->Draw();
        }
        uint32_t colour;
        std::unique_ptr<guiVertexBuffer> vb;
    };
    guiScreen screen(&gui_.Source(), "Clip");
    auto* parent = new Box("parent", nullptr, {10, 10, 20, 20}, 0xFF0000FFu);
    screen.Controls().Add(parent);
    parent->SetFlag(GuiFlagClip, true);
    // Relative to the parent at (10,10), this spans (5,5) to (40,40) and so overhangs it on all
    // four sides.
    new Box("child", parent, {-5, -5, 30, 30}, 0xFFFF0000u);
    screen.Show(false);
    gui_.Frame(0);
    const std::vector<uint32_t> px = gui_.Pixels();
    auto at = [&](int x, int y) { return px[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu; };
    EXPECT_EQ(at(10, 10), 0xFF0000u);
    EXPECT_EQ(at(20, 20), 0xFF0000u);
    // Unclipped, the child would cover this pixel and the next two checked, so black there shows
    // that the clip cut it.
    EXPECT_EQ(at(9, 15), 0u);
    EXPECT_EQ(at(21, 15), 0u);
    EXPECT_EQ(at(15, 21), 0u);
    // The clip is restored: the whole display again.
    EXPECT_EQ(gui_.Space().GetViewport().Width, 64u);
}

// A label in a fixture font lands on the expected texels: the glyph's
// columns of texels appear one to one, half a pixel on.
TEST_F(GuiPixelTest, LabelLandsOnItsTexels) {
    // Red encodes the column and green the row, in steps far above the tolerance, so a shifted
    // glyph cannot pass. Columns 0 to 3 give red 40, 90, 140 and 190; from column 5 the sum passes
    // 255 and its carry falls into the already full alpha byte.
    auto texel = [](int x, int y) { return 0xFF000000u | uint32_t(40 + 50 * x) << 16 | uint32_t(30 * y) << 8 | 0x11u; };
    MakeTexture(16, 8, texel);
    ASSERT_NE(tex_, nullptr);
    std::string page(fontfix::kPage, '\0');
    page[0] = 8;  // cell height
    // The glyph is 4 wide, and u from 0 to 4/16 spans 4 of the 16 texels, which gives one texel
    // per pixel.
    fontfix::PutRec(page, 0, 'A', {4, 0.0f, 0.0f, 4 / 16.0f, 1.0f});
    guiFont font(tex_, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 1.0f);
    // Declared after the font, the screen is destroyed before it, so the label does not outlive
    // the font it was given.
    guiScreen screen(&gui_.Source(), "Label");
    // White leaves the texel colours unchanged when multiplied in.
    new guiLabel(&screen, "A", &font, {10, 10}, 0xFFFFFFFFu);
    screen.Show(false);
    gui_.Frame(0, 0xFF000000u);
    const std::vector<uint32_t> px = gui_.Pixels();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) {
            // Position 10 moves to 10.5, so the first pixel covered is 11.
            const uint32_t got = px[size_t(11 + y) * 64 + size_t(11 + x)];
            const uint32_t want = texel(x, y);
            for (int s : {16, 8, 0})
                EXPECT_NEAR(int((got >> s) & 255), int((want >> s) & 255), 1) << x << "," << y << " shift " << s;
        }
    // These three pixels lie just left of, right of and above the glyph's columns 11 to 14 and
    // rows 11 to 18.
    EXPECT_EQ(px[size_t(11) * 64 + 10] & 0xFFFFFFu, 0u);
    EXPECT_EQ(px[size_t(11) * 64 + 15] & 0xFFFFFFu, 0u);
    EXPECT_EQ(px[size_t(10) * 64 + 12] & 0xFFFFFFu, 0u);
}
