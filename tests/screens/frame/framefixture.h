#pragma once
// Fixture of the game-screen tests: a headless GL device of 800 x 600, the
// demo game's font as the four GUI fonts, the tooltip, in-game menu and
// menu item textures made in the texture cache (menu items 200 x 40, frame
// pieces 16 x 16, tooltip pieces 8 x 8), one cursor of 32 pixels' height,
// and a GSBase shown as the active screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/drawing/texfix.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "screens/frame/gsbase.h"

namespace frametest {

constexpr int kW = 800, kH = 600;
constexpr int kItemW = 200, kItemH = 40, kFramePiece = 16, kCursorH = 32;

// Paints a texture made by the fixture in one colour.
inline void Paint(DTexture* t, uint32_t colour) {
    GfxLockedRect lr;
    ASSERT_GE(t->Texture->LockRect(0, 0, &lr, 0), 0);
    for (int y = 0; y < t->AllocHeight; ++y)
        for (int x = 0; x < t->AllocWidth; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colour;
    t->Texture->UnlockRect(0, 0);
}

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        if (!gui_.Start(true, width_, height_)) GTEST_SKIP() << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        saved_[0] = GuiFontSmall, saved_[1] = GuiFontMedium, saved_[2] = GuiFontLarge;
        GuiFontSmall = small_ = CreateGuiFontFromTexture(fontTex_, 0.3928571f);
        GuiFontMedium = medium_ = CreateGuiFontFromTexture(fontTex_, 0.5f);
        GuiFontLarge = large_ = CreateGuiFontFromTexture(fontTex_, 0.75f);
        savedOptions_ = Options::Block.Misc;
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        for (const char* p : {"TTTL", "TTTM", "TTTR", "TTML", "TTMM", "TTMR", "TTBL", "TTBM", "TTBR"})
            Paint(tex_->Add((std::string("GUI\\") + p).c_str(), 8, 8), 0xFF303030u);
        for (const char* p : {"FrameTL", "FrameT", "FrameTR", "FrameL", "FrameR", "FrameBL", "FrameB", "FrameBR"})
            Paint(tex_->Add((std::string("GUI\\IngameMenu\\") + p).c_str(), kFramePiece, kFramePiece),
                  0xFF404040u);
        Paint(tex_->Add("GUI\\MP\\menuitem", kItemW, kItemH), 0xFF0000C0u);
        Paint(tex_->Add("GUI\\MP\\menuitemhov", kItemW, kItemH), 0xFF00C000u);
        cursorTex_ = tex_->Add("Gui\\cursor_test", 16, kCursorH);
        MouseDefs.Clear();
        MouseDef cursor;
        cursor.Texture = cursorTex_;
        cursor.Width = 16, cursor.Height = float(kCursorH);
        cursor.Color = 0;  // invisible: pictures are read under it
        MouseDefs.Add(cursor);
    }
    void TearDown() override {
        screen_.reset();
        guiScreen::ActiveScreen = nullptr;
        GuiFontSmall = saved_[0], GuiFontMedium = saved_[1], GuiFontLarge = saved_[2];
        if (fontTex_) fontTex_->Release();
        Options::Block.Misc = savedOptions_;
        tex_.reset();
        MouseDefs.Clear();
        gui_.Stop();
        VDisk = savedDisk_;
    }
    // A game screen made the active one, with the test cursor.
    GSBase& Screen(const char* name = "Test") {
        screen_ = std::make_unique<GSBase>(name, &gui_.Source());
        screen_->Show(false);
        screen_->SetCursor(0);
        return *screen_;
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    uint32_t At(int x, int y) { return gui_.Pixel(x, y) & 0xFFFFFFu; }

    // The device's size (fixtures built on this one may change it).
    int width_ = kW, height_ = kH;
    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    DTexture* fontTex_ = nullptr;
    DTexture* cursorTex_ = nullptr;
    guiFont* saved_[3] = {};
    // Owned by the font list.
    guiFont *small_ = nullptr, *medium_ = nullptr, *large_ = nullptr;
    MiscOptions savedOptions_;
    std::unique_ptr<texfix::Textures> tex_;
    std::unique_ptr<GSBase> screen_;
};

}  // namespace frametest
