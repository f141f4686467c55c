// The widget gallery on the GL device with the demo game's font and
// textures, driven by injected window messages and read back as pixels.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "gui/guiharness.h"
#include "newgui/drawing/texfix.h"
#include "newgui/gallery/guigallery.h"
#include "newgui/guifont.h"

namespace {

constexpr uint32_t kCorner = 0xC08040u, kEdge = 0x806040u;

uint32_t Rgb(uint32_t argb) { return argb & 0xFFFFFFu; }

// Paints a texture made by the fixture in one colour.
void Paint(DTexture* t, uint32_t colour) {
    GfxLockedRect lr;
    ASSERT_GE(t->Texture->LockRect(0, 0, &lr, 0), 0);
    for (int y = 0; y < t->AllocHeight; ++y)
        for (int x = 0; x < t->AllocWidth; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colour;
    t->Texture->UnlockRect(0, 0);
}

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk_.Init());
        disk_.SetFolder(QUARN_GAME_DIR);
        savedDisk_ = VDisk;
        VDisk = &disk_;
        if (!gui_.Start(true, 800, 600)) GTEST_SKIP() << gui_.Error();
        std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "textures\\");
        fontTex_ = DTexture::GetTexture(&gui_.Space(), "fonts\\arial__1252");
        ASSERT_NE(fontTex_, nullptr);
        savedFont_ = GuiFontSmall;
        GuiFontSmall = CreateGuiFontFromTexture(fontTex_, 1.0f);
        // The frame style of the gallery: 16 px corners and edges.
        tex_ = std::make_unique<texfix::Textures>(&gui_.Space());
        for (const char* piece : {"FrameTL", "FrameTR", "FrameBL", "FrameBR"})
            Paint(tex_->Add((std::string("Gui\\Gallery\\") + piece).c_str(), 16, 16), 0xFF000000u | kCorner);
        for (const char* piece : {"FrameT", "FrameL", "FrameR", "FrameB"})
            Paint(tex_->Add((std::string("Gui\\Gallery\\") + piece).c_str(), 16, 16), 0xFF000000u | kEdge);
        MouseDefs.Clear();
        MouseDefs.Add(MouseDef{});  // an empty cursor: hover works, nothing is drawn
        screen_ = std::make_unique<WidgetGallery>(&gui_.Source(), nullptr, "Gui\\Gallery");
        screen_->Show(false);
        screen_->SetCursor(0);
    }
    void TearDown() override {
        screen_.reset();
        if (fontTex_) fontTex_->Release();
        GuiFontSmall = savedFont_;
        tex_.reset();
        MouseDefs.Clear();
        gui_.Stop();
        VDisk = savedDisk_;
    }
    void Frames(int n, float dt) {
        for (int i = 0; i < n; ++i) gui_.Frame(dt);
    }
    // Pixels of the last frame inside [x1, x2) x [y1, y2) that satisfy pred.
    int Count(const guiRect& r, const std::function<bool(uint32_t)>& pred) {
        const std::vector<uint32_t> px = gui_.Pixels();
        int n = 0;
        for (int y = int(r.y1); y < int(r.y2); ++y)
            for (int x = int(r.x1); x < int(r.x2); ++x)
                if (pred(Rgb(px[size_t(y) * 800 + size_t(x)]))) ++n;
        return n;
    }
    uint32_t At(int x, int y) { return Rgb(gui_.Pixel(x, y)); }
    // Whether a pixel of colour c lies on one of rows y-1..y+1 between x1 and x2.
    bool LineOf(uint32_t c, int x1, int x2, int y) {
        return Count({float(x1), float(y - 1), float(x2), float(y + 2)}, [c](uint32_t p) { return p == c; }) > 0;
    }

    CVDisk disk_;
    CVDisk* savedDisk_ = nullptr;
    quarn::test::GuiHarness gui_;
    DTexture* fontTex_ = nullptr;
    guiFont* savedFont_ = nullptr;
    std::unique_ptr<texfix::Textures> tex_;
    std::unique_ptr<WidgetGallery> screen_;
};

}  // namespace

// Every widget shows: list rows with text and the style-2 bar, the editors'
// frames, gauges at empty, half and full, the nine-slice frame, the sweep
// grid (a band while sweeping, the base colour alone while holding) and the
// rich text with its picture.
TEST_F(GalleryTest, DrawsEveryWidget) {
    gui_.Frame(0.5f);  // half way through the first sweep across
    // The grid's rectangle less its outermost pixels, which the frame's
    // pieces touch.
    const guiRect& g0 = GalleryPanel::kGridRect;
    const guiRect grid{g0.x1 + 1, g0.y1 + 1, g0.x2 - 1, g0.y2 - 1};
    const uint32_t base = Rgb(GalleryPanel::kGridBase);
    EXPECT_EQ(screen_->Panel->Grid.Phase(), 0);
    EXPECT_GT(Count(grid, [base](uint32_t p) { return p != 0 && p != base; }), 20);

    gui_.Frame(0.7f);  // 1.2 s: holding
    ASSERT_EQ(screen_->Panel->Grid.Phase(), 1);
    EXPECT_EQ(Count(grid, [base](uint32_t p) { return p != 0 && p != base; }), 0);
    EXPECT_GT(Count(grid, [base](uint32_t p) { return p == base; }), 1000);

    // The frame: corners and edges of its style around the grid.
    EXPECT_EQ(At(541, 131), kCorner);
    EXPECT_EQ(At(778, 328), kCorner);
    EXPECT_EQ(At(660, 135), kEdge);
    EXPECT_EQ(At(545, 230), kEdge);

    // List rows: the first row's caption, in white, and 200 rows of content.
    auto bright = [](uint32_t p) { return (p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && (p >> 16) > 0xA0; };
    EXPECT_GT(Count({28, 24, 120, 46}, bright), 10);
    EXPECT_FLOAT_EQ(screen_->List->MaxScroll(), 200 * GalleryRow::kHeight - 392);
    EXPECT_STREQ(static_cast<GalleryRow*>(screen_->List->Item(7))->Caption(), "ROW 007");
    // The bar: range pushed by the list, buttons and thumb drawn.
    EXPECT_FLOAT_EQ(screen_->Bar->Range(), screen_->List->MaxScroll());
    EXPECT_GT(Count({262, 20, 278, 420}, [](uint32_t p) { return p != 0; }), 200);

    // Editors: the normal frame colour on their top edges; the number shows.
    const uint32_t frame = Rgb(DefaultGuiStyle.FrameColors[0]);
    EXPECT_TRUE(LineOf(frame, 320, 500, 250));
    EXPECT_TRUE(LineOf(frame, 320, 500, 290));

    // Gauges: empty, half and full; the fill colour at a quarter of the half
    // gauge is the full gauge's, three quarters in it is the empty one's.
    auto** g = screen_->Panel->Gauges;
    EXPECT_EQ(g[0]->FillWidth(), 0);
    EXPECT_FLOAT_EQ(g[2]->FillWidth(), 2 * g[1]->FillWidth());
    const int gy = int(g[0]->mRect.y1 + g[0]->mRect.y2) / 2;
    auto gauge = [&](int i, float at) { return At(int(310 + 200 * at), gy + 20 * i); };
    EXPECT_EQ(gauge(1, 0.25f), gauge(2, 0.25f));
    EXPECT_EQ(gauge(1, 0.75f), gauge(0, 0.75f));
    EXPECT_NE(gauge(1, 0.25f), gauge(1, 0.75f));

    // Rich text: the heading, the picture at the paragraph's left, text.
    const float h = screen_->Panel->TextHeight;
    EXPECT_GE(h, 64);
    EXPECT_GT(Count({310, 350, 380, 350 + h}, [](uint32_t p) { return p != 0; }), 500);
    EXPECT_GT(Count({380, 350, 780, 350 + h}, [](uint32_t p) { return p != 0; }), 200);
}

// A player's session: hover and click a row, wheel the list, drag the bar,
// type a password and a number, toggle a button.
TEST_F(GalleryTest, InjectedInputDrivesTheWidgets) {
    gui_.Frame(0);
    // Row 2 lies at y 68..90 (client top 24).
    gui_.Move(150, 75);
    gui_.Frame(0);
    EXPECT_EQ(At(25, 80), 0x404040u);  // a quarter of white over black
    gui_.LeftDown();
    gui_.LeftUp();
    gui_.Frame(0);
    EXPECT_EQ(screen_->List->SelectedIndex(), 2);
    EXPECT_EQ(At(25, 80), Rgb(GalleryRow::kSelectedColor));
    // Another row takes the selection.
    gui_.Move(150, 120);
    gui_.LeftDown();
    gui_.LeftUp();
    EXPECT_EQ(screen_->List->SelectedIndex(), 4);
    EXPECT_FALSE(screen_->List->Item(2)->Selected());

    // One notch down: 36 px at 1000 px/s, the bar follows.
    gui_.Wheel(-120);
    EXPECT_FLOAT_EQ(screen_->List->ScrollTarget(), 36);
    EXPECT_FLOAT_EQ(screen_->Bar->Position(), 36);
    Frames(10, 0.01f);
    EXPECT_FLOAT_EQ(screen_->List->ScrollOffset(), 36);
    // Row 4 (y 112..134 before) is now at 76..98.
    EXPECT_EQ(At(25, 85), Rgb(GalleryRow::kSelectedColor));

    // Dragging the thumb 100 px down scrolls the list fast to the bar.
    const float thumb = 20 + screen_->Bar->ThumbOffset() + screen_->Bar->ThumbLength() * 0.5f;
    gui_.Move(270, int(thumb));
    gui_.LeftDown();
    gui_.Move(270, int(thumb) + 100);
    gui_.LeftUp();
    const float pos = screen_->Bar->Position();
    EXPECT_GT(pos, 500);
    EXPECT_FLOAT_EQ(screen_->List->ScrollTarget(), float(int(pos + 0.5f)));
    Frames(20, 0.05f);
    EXPECT_FLOAT_EQ(screen_->List->ScrollOffset(), screen_->List->ScrollTarget());
    const int top = int(screen_->List->ScrollOffset() / GalleryRow::kHeight);
    EXPECT_EQ(screen_->List->ItemAtPoint({100, 4 + 1}), screen_->List->Item(top));

    // Password: focused colours, typed text masked.
    gui_.Move(400, 262);
    gui_.LeftDown();
    for (char c : std::string("abc")) gui_.Char(uint8_t(c));
    gui_.Frame(0);
    EXPECT_STREQ(screen_->Password->Text().c_str(), "abc");
    EXPECT_STREQ(screen_->Password->DisplayText().c_str(), "***");
    EXPECT_TRUE(LineOf(Rgb(DefaultGuiStyle.FrameColors[2]), 320, 500, 250));
    EXPECT_GT(Count({312, 252, 360, 272}, [](uint32_t p) { return (p & 0xFF) > 0xC0 && (p >> 16) > 0xC0; }), 5);

    // Number: letters are refused; emptied it is invalid (minimum 1) and
    // framed in the invalid colour.
    gui_.Move(400, 302);
    gui_.LeftDown();
    for (char c : std::string("a1")) gui_.Char(uint8_t(c));
    EXPECT_STREQ(screen_->Number->Text().c_str(), "421");
    for (int i = 0; i < 3; ++i) gui_.KeyDown(8);
    gui_.Frame(0);
    EXPECT_FALSE(screen_->Number->IsValid());
    EXPECT_TRUE(LineOf(Rgb(DefaultGuiStyle.InvalidFrameColors[2]), 320, 500, 290));

    // The OK button toggles on: its icon is drawn brighter.
    const int ix = 310 + 4 + 8, iy = 215;
    const uint32_t before = At(ix, iy);
    gui_.Move(355, 215);
    gui_.LeftDown();
    gui_.Move(10, 590);
    Frames(2, 0);
    EXPECT_EQ(screen_->Buttons[0]->VisualState(), 2);
    const uint32_t after = At(ix, iy);
    EXPECT_GT(after & 0xFF, before & 0xFF);
}

// The gallery as the game builds it: the in-game menu's frame style from
// the demo folder, shown and active at once.
TEST_F(GalleryTest, TheGamesGalleryUsesTheDemoFrame) {
    screen_.reset();
    std::unique_ptr<guiScreen> game(MakeWidgetGallery(&gui_.Source(), "\\h{Demo}\\p{probe}Text."));
    EXPECT_EQ(guiScreen::ActiveScreen, game.get());
    gui_.Frame(0);
    const guiRect& f = GalleryPanel::kFrameRect;
    EXPECT_NE(At(int(f.x1) + 1, int(f.y1) + 1), 0u);
    EXPECT_NE(At(int(f.x1 + f.x2) / 2, int(f.y1) + 2), 0u);
    EXPECT_NE(At(int(f.x2) - 2, int(f.y1 + f.y2) / 2), 0u);
    EXPECT_GT(Count({310, 350, 374, 460}, [](uint32_t p) { return p != 0; }), 500);  // the picture
}
