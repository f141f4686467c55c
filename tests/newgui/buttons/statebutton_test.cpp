// State buttons: the record of the current visual state is built and drawn,
// caption and icon are centred, the icon of the checked states is brighter
// with icon highlight on, captions are cut to their buffer.

#include <memory>
#include <string>

#include "basic/render/dtexture.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/fontfixture.h"
#include "newgui/guifixture.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

namespace {

// A solid texture of w x h in one colour.
DTexture* Solid(DSpace& ds, int w, int h, uint32_t colour) {
    DTexture* t = DTexture::CreateBlank(&ds, w, h, 4, GFXPOOL_MANAGED, 0, false);
    if (!t) return nullptr;
    t->Width = w;
    t->Height = h;
    GfxLockedRect lr;
    if (t->Texture->LockRect(0, 0, &lr, 0) >= 0) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] = colour;
        t->Texture->UnlockRect(0, 0);
    }
    return t;
}

// A button whose checked flag the test sets; states 1, 2 and 4 show the
// icon, state 3 shows nothing, state 1 also a caption and a background.
class IconButton : public guiStateButton {
public:
    IconButton(guiControl* parent, const guiRect& r, DTexture* bg, DTexture* icon, guiFont* font)
        : guiStateButton("icon", parent, r, nullptr), bg_(bg), icon_(icon), font_(font) {
        CreateBuffers();
    }
    void SetupStates() override {
        guiStateButton::SetupStates();
        mFont = font_;
        mLooks[1].Background = bg_;
        mLooks[1].Caption = "GO";
        mLooks[1].CaptionColor = 0xFF00FF00u;
        for (int s : {1, 2, 4}) {
            mLooks[s].Icon = icon_;
            mLooks[s].IconColor = 0xFF808080u;
        }
    }
    bool IsChecked() override { return checked; }
    bool checked = false;
    DTexture* bg_;
    DTexture* icon_;
    guiFont* font_;
};

class GuiStateButtonTest : public GuiScreenTest {
protected:
    void SetUp() override {
        GuiScreenTest::SetUp();
        data_ = fontfix::MakePages(1);
        font_ = std::make_unique<guiFont>(nullptr, reinterpret_cast<const uint8_t*>(data_.data()), data_.size(), 1.0f);
        bg_ = Solid(gui_.Space(), 40, 20, 0xFF202020u);
        icon_ = Solid(gui_.Space(), 8, 6, 0xFF808080u);
        ASSERT_TRUE(bg_ && icon_);
        button_ = new IconButton(nullptr, {600, 300, 700, 341}, bg_, icon_, font_.get());
        screen_->Controls().BringToFront(button_);
    }
    void TearDown() override {
        screen_.reset();  // the button goes before its textures, they before the device
        if (icon_) icon_->Destroy();
        if (bg_) bg_->Destroy();
        GuiScreenTest::TearDown();
    }
    // Sets hover and checked, lets the button store its state and rebuilds.
    void Put(bool hover, bool checked) {
        button_->checked = checked;
        gui_.Move(hover ? 650 : 10, hover ? 320 : 590);
        guiScreen::UpdateGuiScreen(0);
        button_->Rebuild();
    }
    std::string data_;
    std::unique_ptr<guiFont> font_;
    DTexture* bg_ = nullptr;
    DTexture* icon_ = nullptr;
    IconButton* button_ = nullptr;
};

}  // namespace

TEST_F(GuiStateButtonTest, BuffersFollowTheRecords) {
    EXPECT_TRUE(button_->IsA(guiButton::Class));
    ASSERT_NE(button_->BackgroundBuffer(), nullptr);
    ASSERT_NE(button_->IconBuffer(), nullptr);
    ASSERT_NE(button_->CaptionBuffer(), nullptr);
    EXPECT_EQ(button_->CaptionBuffer()->mVtxCap, 2 * 4);
    EXPECT_EQ(button_->IconBuffer()->mBlend, 69u);
    // A plain state button has no records and makes no buffers.
    guiStateButton plain("plain", nullptr, {0, 0, 10, 10}, nullptr);
    plain.CreateBuffers();
    EXPECT_EQ(plain.IconBuffer(), nullptr);
    EXPECT_EQ(plain.BackgroundBuffer(), nullptr);
    EXPECT_FALSE(plain.IsChecked());
}

// Caption and icon are centred on whole pixels; the background sits at the
// top-left corner at its own size.
TEST_F(GuiStateButtonTest, CaptionAndIconAreCentred) {
    Put(false, false);
    EXPECT_EQ(button_->VisualState(), 1);
    const guiVertex* icon = button_->IconBuffer()->Vertices;
    EXPECT_FLOAT_EQ(icon[0].x, 646);  // centre 650 - 4
    EXPECT_FLOAT_EQ(icon[0].y, 318);  // floor(320.5 - 3 + 0.5)
    const guiVertex* bg = button_->BackgroundBuffer()->Vertices;
    EXPECT_FLOAT_EQ(bg[0].x, 600);
    EXPECT_FLOAT_EQ(bg[2].x, 640);
    // "GO": G 71 and O 79 advance 5 and 4 px: x = floor((100 - 9) / 2 + 600 + 0.5);
    // y = floor((41 - 10) / 2 + 300 + 0.5).
    guiPoint p;
    button_->GetCaptionPos(button_->Look(1), &p);
    EXPECT_FLOAT_EQ(p.x, 646);
    EXPECT_FLOAT_EQ(p.y, 316);
    EXPECT_EQ(button_->CaptionBuffer()->mVtxCnt, 8);
}

// With icon highlight on, a checked button draws its icon with blend flags
// 71, hovered or not; an unchecked one, and any without highlight, with 69.
TEST_F(GuiStateButtonTest, IconHighlightBlendFlags) {
    struct Case {
        bool highlight, hover, checked;
        int state;
        uint32_t blend;
    };
    const Case cases[] = {{true, false, true, 2, 71},  {true, true, true, 4, 71},   {true, false, false, 1, 69},
                          {false, false, true, 2, 69}, {false, true, true, 4, 69}};
    for (const Case& c : cases) {
        button_->SetIconHighlight(c.highlight);
        Put(c.hover, c.checked);
        EXPECT_EQ(button_->VisualState(), c.state);
        EXPECT_EQ(button_->IconBuffer()->mBlend, c.blend) << "state " << c.state << " highlight " << c.highlight;
    }
}

// SetCaption sizes the buffer for its text plus one; a longer caption set
// in a record later is cut to that capacity.
TEST_F(GuiStateButtonTest, CaptionsAreCutToTheirBuffer) {
    button_->SetCaption("ABC");
    EXPECT_EQ(button_->CaptionBuffer()->mVtxCap, 4 * 4);
    EXPECT_STREQ(button_->Look(4).Caption.c_str(), "ABC");
    button_->Look(1).Caption = "ABCDEFGH";
    Put(false, false);
    EXPECT_EQ(button_->CaptionBuffer()->mVtxCnt, 4 * 4);
}

// Through the GL device: the grey icon modulated once by its grey colour
// shows about a quarter of white, modulated twice about a half; a state
// whose record is empty draws nothing.
TEST(GuiStateButtonPixels, HighlightedIconIsBrighter) {
    quarn::test::GuiHarness gui;
    if (!gui.Start(true, 64, 64)) GTEST_SKIP() << gui.Error();
    MouseDefs.Clear();
    DTexture* icon = Solid(gui.Space(), 8, 6, 0xFF808080u);
    ASSERT_NE(icon, nullptr);
    {
        guiScreen screen(&gui.Source(), "Pixels");
        auto* b = new IconButton(nullptr, {0, 0, 32, 32}, nullptr, icon, nullptr);
        auto* h = new IconButton(nullptr, {32, 0, 64, 32}, nullptr, icon, nullptr);
        screen.Controls().Add(b);
        screen.Controls().Add(h);
        b->checked = h->checked = true;
        h->SetIconHighlight(true);
        screen.Show(false);
        MouseDefs.Add(MouseDef{});  // an empty cursor: hover works, nothing is drawn
        screen.SetCursor(0);
        gui.Frame(0);
        gui.Frame(0);
        const uint32_t plain = gui.Pixel(16, 16) & 0xFF, bright = gui.Pixel(48, 16) & 0xFF;
        EXPECT_NEAR(int(plain), 0x40, 3);
        EXPECT_NEAR(int(bright), 0x80, 3);
        EXPECT_EQ(gui.Pixel(2, 2) & 0xFFFFFF, 0u);  // outside the icon
        // Hovered and unchecked: state 3 has an empty record and draws nothing.
        b->checked = false;
        gui.Move(16, 16);
        gui.Frame(0);
        gui.Frame(0);
        EXPECT_EQ(b->VisualState(), 3);
        EXPECT_EQ(gui.Pixel(16, 16) & 0xFFFFFF, 0u);
        EXPECT_NEAR(int(gui.Pixel(48, 16) & 0xFF), 0x80, 3);
    }
    MouseDefs.Clear();
    icon->Destroy();
    gui.Stop();
}
