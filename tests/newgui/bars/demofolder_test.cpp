// The demo game folder holds every texture the themed widgets look up: all
// five scroll-bar styles, the slider, all five gauge styles, the in-game
// menu's frame and the picture the demo texts show. Loaded from the built
// game folder as the game would.

#include <gtest/gtest.h>

#include <memory>

#include "newgui/demofolder.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/fontfixture.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"
#include "script/texts.h"

TEST(DemoGameWidgets, ThemedTexturesAreAllInTheDemoFolder) {
    DemoFolderGui demo;
    ASSERT_TRUE(demo.Start());
    quarn::test::GuiHarness& gui = demo.Gui();
    {
        guiScreen screen(&gui.Source(), "Demo");
        for (int32_t type = 0; type < 5; ++type) {
            auto* bar = new guiQuarnScrollBar(type, ("bar" + std::to_string(type)).c_str(), nullptr,
                                              {10, 10, 200, 300}, nullptr);
            screen.Controls().Add(bar);
            EXPECT_NE(bar->mTexSlider, nullptr) << type;
            EXPECT_GT(bar->ThumbLength(), 0) << type;
        }
        screen.Controls().Add(new guiQuarnSlider("slider", nullptr, {10, 10, 200, 30}, nullptr));
        for (int32_t type = 0; type < 5; ++type) {
            guiQuarnProgressBar g({0, 0, 100, 10});
            g.LoadTextures(type);
            EXPECT_GT(g.mRect.y2 - g.mRect.y1, 0) << type;
        }
        GuiNineSlice frame = LoadNineSlice("Gui\\IngameMenu");
        EXPECT_GT(TexImageWidth(frame.TopLeft), 0);
        ReleaseNineSlice(frame);
        DTexture* picture = DTexture::GetTexture(&gui.Space(), "Gui\\Pictures\\probe");
        ASSERT_NE(picture, nullptr);
        // The demo text shows the picture beside its first paragraph.
        LoadTextFolders(demo.Disk(), 0);
        const char* text = GetText("gui_widgets_probe");
        ASSERT_NE(std::string(text), "gui_widgets_probe");
        const std::string pages = fontfix::MakePages(1);
        guiFont font(nullptr, reinterpret_cast<const uint8_t*>(pages.data()), pages.size(), 1.0f);
        VertexBufferList list(true);
        const float h = ParseParagraphText(list, {0, 0}, 300, text, "Gui\\Pictures", &font, &font, RichTextColors,
                                           0, nullptr);
        int pictures = 0;
        for (int i = 0; i < list.Count(); ++i) pictures += list.At(i)->mTexture == picture;
        EXPECT_EQ(pictures, 1);
        EXPECT_GE(h, TexImageHeight(picture));
        list.Clear();
        gTexts.Clear();
        picture->Release();
    }
}
