// The title bar, main buttons, menu items and logo of the front end, and
// the titled box header.
#include <cmath>
#include <string>

#include "frontfixture.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmpcontrols.h"

using namespace fronttest;

TEST_F(FrontTest, TitleBarSpansTheMiddleAndMovesItsCaptionForASecondText) {
    TestFrontScreen& s = Screen();
    GMP_Title* title = s.Title();
    ASSERT_NE(title, nullptr);
    const guiRect& r = title->AbsRect();
    // The bar keeps 182 pixels free on either side of the 1024 wide screen, 1024 - 182 = 842, and
    // takes its height of 48 from the title pictures.
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{182, 14, 842, 14 + 48}));
    EXPECT_EQ(std::string(title->Caption().c_str()), "TEST TITLE");
    Frames(1, 0.01f);
    // Centred in the inner panel (189 .. 835, 21 .. 59).
    EXPECT_FLOAT_EQ(title->CaptionAt().x, 512);
    EXPECT_FLOAT_EQ(title->CaptionAt().y, 40);
    EXPECT_EQ(title->SubTextBuffer(), nullptr);

    title->SetSubText("Lan servers");
    EXPECT_EQ(std::string(title->SubText().c_str()), "Lan servers") << "the second text is not upper-cased";
    Frames(1, 0.01f);
    // With a second text the caption leaves the centre for a fixed place near the left end, 289.
    // The second text is placed by its right end instead, at 785, so a longer one grows towards
    // the caption.
    EXPECT_FLOAT_EQ(title->CaptionAt().x, 182 + 107);
    EXPECT_FLOAT_EQ(title->SubTextAt().x, 842 - 57);
    ASSERT_NE(title->SubTextBuffer(), nullptr);
    EXPECT_GT(title->SubTextBuffer()->mVtxCnt, 0);
    // Its right end is where the text ends.
    float right = 0;
    // Runs over the vertices in use, not the buffer's capacity, to find the rightmost edge that is
    // drawn.
    for (int i = 0; i < title->SubTextBuffer()->mVtxCnt; ++i)
        right = std::max(right, title->SubTextBuffer()->Vertices[i].x);
    EXPECT_NEAR(right, 842 - 57, 2.0f);

    // An empty text has to drop the buffer as well as the words, and it brings the caption back to
    // the centre.
    title->SetSubText("");
    Frames(1, 0.01f);
    EXPECT_EQ(title->SubTextBuffer(), nullptr);
    EXPECT_FLOAT_EQ(title->CaptionAt().x, 512);
}

TEST_F(FrontTest, ATitleLongerThanSixtyFourCharactersIsCutByItsBuffer) {
    Template t;
    const std::string longTitle(80, 'X');
    t.title = longTitle.c_str();
    TestFrontScreen& s = Screen(t);
    Frames(1, 0.01f);
    // The cut happens in the buffer alone: the caption string keeps its 80 characters. At four
    // vertices a character, the 64 that fit make 256 vertices where the whole title would need
    // 320.
    EXPECT_EQ(s.Title()->Caption().Length, 80);
    EXPECT_EQ(s.Title()->CaptionBuffer()->mVtxCnt, 4 * GMP_Title::kCaptionChars);
}

TEST_F(FrontTest, ButtonsTakeTheirPictureSizeAndStateLooks) {
    TestFrontScreen& s = Screen();
    // A main button keeps the top-left corner it was given.
    auto* b = new GMP_MainButton(&s, 1, 3, guiRect{10, 20, 30, 40}, "Quit");
    b->CreateBuffers();
    const guiRect& r = b->Rect();
    // The rectangle passed in was 20 by 20, but only its corner counts. The fixture's small right
    // picture is 100 by 48, which gives 10 + 100 = 110 and 20 + 48 = 68.
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{10, 20, 110, 68}));
    EXPECT_EQ(std::string(b->Caption().c_str()), "QUIT");
    // GetTexture hands out a counted reference, so both textures are released once the comparisons
    // are done.
    DTexture* normal = DTexture::GetTexture(&gui_.Space(), "GUI\\MP\\MainBtnRightSm");
    DTexture* hover = DTexture::GetTexture(&gui_.Space(), "GUI\\MP\\MainBtnRightSmHov");
    // States 0 to 2 share the normal picture, and states 3 and 4 use the hover one.
    const DTexture* expected[5] = {normal, normal, normal, hover, hover};
    for (int st = 0; st < 5; ++st) EXPECT_EQ(b->Look(st).Background, expected[st]) << "state " << st;
    EXPECT_EQ(b->Look(0).CaptionColor, 0x80D0D0D0u);
    EXPECT_EQ(b->Font(), GuiFontMedium);
    normal->Release();
    hover->Release();

    // A menu item is centred on its anchor.
    auto* item = new GMP_MenuItem(&s, 2, guiPoint{512, 656}, "Delete");
    item->CreateBuffers();
    const guiRect& m = item->Rect();
    // The picture is 200 by 30, so the item reaches 100 pixels to either side of 512 and 15 above
    // and below 656.
    EXPECT_EQ((std::vector<float>{m.x1, m.y1, m.x2, m.y2}), (std::vector<float>{412, 641, 612, 671}));
    EXPECT_EQ(std::string(item->Name()), "MenuItem2");
    EXPECT_EQ(item->Look(0).BackgroundColor, 0x80FFFFFFu);
    EXPECT_EQ(item->Look(0).CaptionColor, 0x80FFFFFFu);
    EXPECT_EQ(item->Font(), GuiFontSmall);
    // Room for 32 characters whatever the caption.
    EXPECT_GE(item->CaptionBuffer()->mVtxCap, 4 * 32);
    EXPECT_EQ(s.MenuItem(0)->Font(), GuiFontMedium) << "the large first entry";
    // An odd-sized picture is placed on whole pixels.
    auto* odd = new GMP_MenuItem(&s, 3, guiPoint{100.25f, 50.5f}, "x");
    odd->CreateBuffers();
    EXPECT_FLOAT_EQ(odd->Rect().x1, 0);   // floor(100.25 - 100 + 0.5)
    EXPECT_FLOAT_EQ(odd->Rect().y1, 36);  // floor(50.5 - 15 + 0.5)
}

TEST_F(FrontTest, TheLogoIsCentredAndItsMiddleGlowPulses) {
    TestFrontScreen& s = Screen();
    GMP_Logo* logo = s.Logo();
    ASSERT_NE(logo, nullptr);
    logo->Update();
    const guiRect& r = logo->LogoRect();
    // The logo text is 256 by 64 and sits on the middle of the screen, (512, 384).
    EXPECT_EQ((std::vector<float>{r.x1, r.y1, r.x2, r.y2}), (std::vector<float>{384, 352, 640, 416}));
    EXPECT_EQ(logo->BoltCount(), 1);

    const float pi = 3.14159265f;
    struct Case {
        float time;
        uint32_t alpha;
    };
    // The values follow the absolute sine of the time, scaled to 255. At 1.5 pi the sine is -1 and
    // the glow is full again, so it pulses twice in 2 pi. At pi / 6 half of 255 is 127.5, expected
    // as 127.
    for (const Case& c : {Case{0, 0}, Case{pi / 6, 127}, Case{pi / 2, 255}, Case{pi, 0}, Case{1.5f * pi, 255},
                          Case{2 * pi, 0}}) {
        EXPECT_EQ(GMP_Logo::GlowAlpha(c.time), c.alpha) << "time " << c.time;
    }
    // The time is set straight to the peak, where the alpha is 255, so the colour checked below
    // has a full top byte.
    logo->mTime = pi / 2;
    logo->Update();
    guiVertexBuffer* glow = logo->GlowCentreBuffer();
    EXPECT_EQ(glow->mColor, 0xFFFFFFFFu);
    EXPECT_EQ(glow->mBlend, 81u);
    // 128 x 64 centred on (512 - 9, 384).
    EXPECT_FLOAT_EQ(glow->Vertices[0].x, 503 - 64);
    EXPECT_FLOAT_EQ(glow->Vertices[0].y, 384 - 32);
    // The side glows hug the logo text's corners.
    EXPECT_FLOAT_EQ(logo->GlowLeftBuffer()->Vertices[0].x, 384 - 4);
    EXPECT_FLOAT_EQ(logo->GlowLeftBuffer()->Vertices[0].y, 352 - 3);
    // The right glow is placed from the logo's right edge: it is 64 wide and ends 6 pixels beyond
    // 640, so it starts at 582.
    EXPECT_FLOAT_EQ(logo->GlowRightBuffer()->Vertices[0].x, 640 - 64 + 6);
    EXPECT_FLOAT_EQ(logo->GlowRightBuffer()->Vertices[0].y, 352 - 2);
}

TEST_F(FrontTest, ATitledBoxOutlinesItsRectangleUpToTheTab) {
    Screen();
    // The fixture's tab is 120 pixels wide.
    std::unique_ptr<GBoxTitle> box(GBoxTitle::Create(guiRect{100, 200, 400, 500}, "Display"));
    // The outline starts halfway down the 24 pixel high tab, at 200 + 12 = 212, runs around the
    // box and stops at the tab's right end, 100 + 120 = 220.
    const guiPoint* p = box->OutlinePoints();
    const std::vector<std::pair<float, float>> expected = {{100, 212}, {100, 500}, {400, 500}, {400, 212}, {220, 212}};
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(p[i].x, expected[i].first) << "point " << i;
        EXPECT_FLOAT_EQ(p[i].y, expected[i].second) << "point " << i;
    }
    const guiVertexBuffer* outline = box->Outline();
    EXPECT_EQ(outline->mIdxCnt, 8);
    // Each pair of indices is one line, four lines for five points. No pair joins point 4 to point
    // 0, which leaves the top edge open where the tab lies.
    EXPECT_EQ((std::vector<uint16_t>(outline->Indices, outline->Indices + 8)),
              (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 4}));
    EXPECT_EQ(outline->mColor, 0xFF5C84AEu);
    EXPECT_FLOAT_EQ(box->CaptionCentre().x, 187);
    EXPECT_FLOAT_EQ(box->CaptionCentre().y, 212);
    EXPECT_FLOAT_EQ(box->Tab()->Vertices[0].x, 100);
    // The tab picture is 120 wide on a 128 wide surface, so its right edge is at 0.9375 and not at
    // 1.
    EXPECT_FLOAT_EQ(box->Tab()->Vertices[2].u, 120.0f / 128);
    EXPECT_EQ(box->Caption()->mVtxCap, 4 * 7);

    // Building again moves everything; an empty caption has no buffer.
    box->Build(guiRect{0, 0, 300, 100}, "");
    EXPECT_EQ(box->Caption(), nullptr);
    EXPECT_FLOAT_EQ(box->OutlinePoints()[4].x, 120);
    // Drawing must also work while there is no caption buffer.
    box->Render();
}

TEST_F(FrontTest, AMissingBoxTabEndsWithTheAssertion) {
    // The child runs this test alone in a fresh process (the GL device has
    // threads).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The tab is taken out of the texture cache and the texture path is pointed at a folder that
    // does not exist, so neither source can supply it when the box is constructed. Both changes
    // happen in the child process and leave this one's cache as it was. The child must end with
    // code 3 and print the failed expression.
    EXPECT_EXIT(
        {
            TextureNameMap(&gui_.Space()).Erase("GUI\\MP\\GameOptions\\BoxTitle");
            std::snprintf(gui_.Space().TexturePath, sizeof gui_.Space().TexturePath, "no_such_folder\\");
            GBoxTitle box;
        },
        testing::ExitedWithCode(3), "mTexTab = Game->DS->GetTexture");
}
