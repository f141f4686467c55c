// The demo game's font textures and main cursor, as the build makes them,
// read by the toolkit: each font's glyph pages are the texture's extra data.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "demofolder.h"
#include "gui/guiharness.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"

TEST(DemoGameGui, FontPagesAndTheMainCursorLoad) {
    DemoFolderGui demo;
    ASSERT_TRUE(demo.Start());
    quarn::test::GuiHarness& gui = demo.Gui();
    for (const char* name : {"fonts\\arial__1252", "fonts\\ocr", "fonts\\arial__1250"}) {
        DTexture* t = DTexture::GetTexture(&gui.Space(), name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_NE(t->ExtraSize, 0u) << name;
        guiFont* f = CreateGuiFontFromTexture(t, 1.0f);
        EXPECT_EQ(f->PageCount(), 1) << name;
        EXPECT_GT(f->Height(), 10) << name;
        EXPECT_GT(f->Measure("Quarn", -1), f->Measure("Q", -1)) << name;
        guiVertexBuffer b(true, 40, 60, GuiTriangleList);
        b.SetText({0, 0}, "Quarn", 0xFFFFFFFFu, f, -1);
        EXPECT_EQ(b.mVtxCnt, 20) << name;
        EXPECT_EQ(b.mTexture, t);
        t->Release();
    }
    DTexture* cursor = DTexture::GetTexture(&gui.Space(), "Gui\\cursor_main");
    ASSERT_NE(cursor, nullptr);
    MouseDefs.Clear();
    const int index = MouseDefs.Add(MouseDef{cursor, float(cursor->Width), float(cursor->Height), 0, 0, 0xFFFFFFFFu});
    {
        guiScreen screen(&gui.Source(), "Cursor");
        screen.SetCursor(index);
        screen.Show(false);
        gui.Move(100, 50);
        gui.Frame(0);
        EXPECT_EQ(screen.CursorQuad()->mTexture, cursor);
        EXPECT_EQ(screen.CursorQuad()->Vertices[2].x, 100 + float(cursor->Width));
    }
    MouseDefs.Clear();
    cursor->Release();
}

// The small GUI font draws 28-texel cells at 11/28 of their size: an upper-
// case "I" (a narrow stem in a cell of some ten texels) still leaves ink
// where a wide letter does, whatever pixel the text starts on.
TEST(DemoGameGui, TheSmallFontsNarrowLettersLeaveInk) {
    DemoFolderGui demo;
    if (!demo.Start(true)) GTEST_SKIP() << demo.Gui().Error();
    quarn::test::GuiHarness& gui = demo.Gui();
    DTexture* t = DTexture::GetTexture(&gui.Space(), "fonts\\arial__1252");
    ASSERT_NE(t, nullptr);
    guiFont* small = CreateGuiFontFromTexture(t, 11.0f / 28.0f);
    // The game's device blends the smaller levels (trilinear filtering, on
    // in the demo's options); the bare test device does not until told.
    gui.Space().Device->SetSamplerState(0, GFXSAMP_MIPFILTER, GFXTEXF_LINEAR);
    // A "J" has room for its hook beside its stem: two pixels read as "|".
    EXPECT_GE(small->Measure("J", -1), 3);
    EXPECT_GE(small->Measure("j", -1), 2);
    {
        guiScreen screen(&gui.Source(), "Small");
        // Each text at a quarter-pixel step of its start, one row apiece.
        const char* const texts[] = {"I", "III", "THEIR", "M"};
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                new guiLabel(&screen, texts[row], small, {20.0f + 60 * k + 0.25f * k, 20.0f + 30 * row}, 0xFFFFFFFFu);
        screen.Show(false);
        gui.Frame(0, 0xFF000000u);
        const std::vector<uint32_t> px = gui.Pixels();
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k) {
                int ink = 0;
                for (int y = 18 + 30 * row; y < 38 + 30 * row; ++y)
                    for (int x = 18 + 60 * k; x < 60 + 60 * k; ++x) ink = std::max(ink, int((px[size_t(y) * 640 + x] >> 8) & 255));
                // White text: a column of at least an eighth of full white.
                EXPECT_GT(ink, 32) << texts[row] << " starting at step " << k;
            }
    }
    t->Release();
}
