// The demo game's font textures and main cursor, as the build makes them,
// read by the toolkit: each font's glyph pages are the texture's extra data.

#include <gtest/gtest.h>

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
