// The immediate text layer and the layers below the GUI that draw through
// the overlays once the hooks are registered: hull inscriptions paint their
// texture, and movies show their subtitles in the subtitle band.
#include <gtest/gtest.h>

#include "basic/video/binkplayer.h"
#include "basic/video/movie_fixture.h"
#include "engine/scene/senvmap.h"
#include "fontfixture.h"
#include "gui/text/dqscreen.h"
#include "gui/text/texthooks.h"

namespace {

using quarn::test::GuiWorld;

TEST(ImmediateLayer, PenAlignmentClippingAndScale) {
    GuiWorld world;
    ASSERT_TRUE(quarn::test::StartTextWorld(world, false));
    quarn::test::WriteTestFont(world, "earth");
    world.SetMapping(2, 2, 30, 40);
    DQScreen q;
    q.Init(&world.gui.Space());
    EXPECT_EQ(q.scaleX, 2.0f) << "the display's scale by default";
    ASSERT_TRUE(q.AddFont());
    q.size = 16;
    q.color[0] = q.color[3] = 1;
    // Default scale: positions scaled, never offset.
    q.x = 10;
    q.y = 5;
    q.PrintChar('A');
    ASSERT_EQ(q.Vertices(0).size(), 6u);
    EXPECT_FLOAT_EQ(q.Vertices(0)[1].x, 20);
    EXPECT_FLOAT_EQ(q.Vertices(0)[1].y, 10);
    EXPECT_EQ(q.Vertices(0)[1].colour, 0xFFFF0000u);
    EXPECT_FLOAT_EQ(q.x, 18) << "the pen advances by the character";
    // Scale 1: vertices at the coordinates given; corner order of the quads.
    q.scaleX = q.scaleY = 1;
    struct Case {
        int align;
        float penX, penY;
        float x0, y0, x1, y1;
    } cases[] = {
        {0, 100, 20, 100, 20, 116, 36},
        {1, 100, 20, 92, 20, 108, 36},   // "AB" centred on the pen: 16 wide
        {2, 100, 20, 84, 20, 100, 36},
        {1 | 4, 100, 20, 92, 12, 108, 28},
        {8, 100, 20, 100, 4, 116, 20},
    };
    for (const Case& c : cases) {
        DQScreen l;
        l.Init(&world.gui.Space());
        l.scaleX = l.scaleY = 1;
        ASSERT_TRUE(l.AddFont());
        l.size = 16;
        l.align = c.align;
        l.x = c.penX;
        l.y = c.penY;
        l.Print("AB");
        const auto& v = l.Vertices(0);
        ASSERT_EQ(v.size(), 12u) << c.align;
        EXPECT_FLOAT_EQ(v[1].x, c.x0) << c.align;  // top-left corner of A
        EXPECT_FLOAT_EQ(v[1].y, c.y0) << c.align;
        EXPECT_FLOAT_EQ(v[6 + 5].x, c.x1) << c.align;  // top-right corner of B
        EXPECT_FLOAT_EQ(v[0].y, c.y1) << c.align;
    }
    // A character wholly right of clipRight advances the pen, no vertices;
    // one without a glyph neither advances nor draws.
    DQScreen l;
    l.Init(&world.gui.Space());
    l.scaleX = l.scaleY = 1;
    ASSERT_TRUE(l.AddFont());
    l.size = 16;
    l.clipRight = 50;
    l.x = 60;
    l.PrintChar('A');
    EXPECT_TRUE(l.Vertices(0).empty());
    EXPECT_FLOAT_EQ(l.x, 68);
    l.PrintChar(0x7F);
    l.PrintChar(300);
    EXPECT_FLOAT_EQ(l.x, 68);
    EXPECT_FLOAT_EQ(l.MeasureText("AW\x7F"), 24);
}

TEST(ImmediateLayer, InscriptionPaintsItsTexture) {
    GuiWorld world;
    if (!quarn::test::StartTextWorld(world, true)) GTEST_SKIP() << "no GL context";
    quarn::test::WriteTestFont(world, "earth");
    SetInscriptionTextMaker(nullptr);
    {
        SInscription ins;
        ASSERT_TRUE(ins.Init(&world.gui.Space()));
        EXPECT_FALSE(ins.Begin(0xFF000D1Au)) << "no layer without the GUI's hooks";
        RegisterTextOverlayHooks();
        ASSERT_TRUE(ins.Begin(0xFF000D1Au));
        ASSERT_NE(ins.TextLayer, nullptr);
        SInscriptionText& pen = *ins.TextLayer;
        pen.x = 3;
        pen.y = 8;
        pen.size = 32;
        pen.scale = 1;
        pen.color[0] = pen.color[1] = pen.color[2] = pen.color[3] = 1;
        pen.Print("AB");
        ASSERT_TRUE(ins.End());
        EXPECT_EQ(ins.TextLayer, nullptr);
        EXPECT_FALSE(ins.End());
        GfxLockedRect lr{};
        ASSERT_GE(ins.Texture->Texture->LockRect(0, 0, &lr, 0), 0);
        auto texel = [&](int x, int y) {
            return static_cast<const uint32_t*>(lr.pBits)[size_t(y) * uint32_t(lr.Pitch) / 4 + size_t(x)] & 0xFFFFFFu;
        };
        EXPECT_EQ(texel(10, 20), 0xFFFFFFu) << "the text";
        EXPECT_EQ(texel(100, 20), 0x000D1Au) << "the background";
        EXPECT_EQ(texel(10, 50), 0x000D1Au);
        ins.Texture->Texture->UnlockRect(0, 0);
        // A lost device takes the shared target; the next painting makes it
        // again and the reset is not held up by it.
        DSpace& ds = world.gui.Space();
        ds.Device->SimulateDeviceLoss();
        ds.Present(true);
        ds.Reset();
        EXPECT_FALSE(ds.Device->Lost());
        ASSERT_TRUE(ins.Begin(0xFF000D1Au));
        ins.TextLayer->Print("A");
        EXPECT_TRUE(ins.End());
        ins.Release();
    }
    ReleaseInscriptionTarget();
}

TEST(Subtitles, AreDrawnInTheSubtitleBand) {
    auto container = movie::Encode(64, 48, 25, 10);
    ASSERT_FALSE(container.empty());
    GuiWorld world;
    if (!quarn::test::StartTextWorld(world, true, 640, 480)) GTEST_SKIP() << "no GL context";
    quarn::test::WriteTestFont(world, "arial");
    RegisterTextOverlayHooks();
    auto bytes = movie::MovieFile(container);
    world.dir.Write("movie.dat", std::string(bytes.begin(), bytes.end()));
    world.dir.Write("movie.txt", "00:00:00:01 text \"AAAA\"\r\n");
    DBinkPlayer p;
    ASSERT_TRUE(p.Init(&world.gui.Space(), nullptr, "movie.dat", "movie.txt"));
    ASSERT_NE(p.TextOverlay, nullptr);
    for (int i = 0; i < 4; ++i) p.Update(0.04f);
    ASSERT_EQ(p.Overlay.size(), 1u);
    world.gui.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    p.Render();
    // 9.6-unit text two font sizes above the movie's bottom, centred.
    const uint32_t band = world.gui.Pixel(320, 459) & 0xFFFFFFu;
    const uint32_t above = world.gui.Pixel(320, 440) & 0xFFFFFFu;
    const uint32_t beside = world.gui.Pixel(200, 459) & 0xFFFFFFu;
    EXPECT_EQ(band, 0xFFFFFFu);
    EXPECT_NE(above, 0xFFFFFFu) << "the movie above the band";
    EXPECT_EQ(above, beside) << "the movie around the text";
    p.Close();
}

}  // namespace
