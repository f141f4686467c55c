// The demo game folder holds every texture the themed widgets look up: all
// five scroll-bar styles, the slider, all five gauge styles, the in-game
// menu's frame and the picture the demo texts show. Loaded from the built
// game folder as the game would.

#include <gtest/gtest.h>

#include <memory>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guiscreen.h"

TEST(DemoGameWidgets, ThemedTexturesAreAllInTheDemoFolder) {
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(QUARN_GAME_DIR);
    VDisk = &disk;
    quarn::test::GuiHarness gui;
    ASSERT_TRUE(gui.Start(false, 640, 480));
    std::snprintf(gui.Space().TexturePath, sizeof gui.Space().TexturePath, "textures\\");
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
        picture->Release();
    }
    ForgetTextureNameMap(&gui.Space());
    gui.Stop();
    VDisk = nullptr;
}
