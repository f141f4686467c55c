// The briefing drawn on a headless GL device of 128 x 96 (the 1024 x 768
// frame maps to it by 1/8): darts, rings, box pointers, the zoom-in copies,
// blinking, the grain and scan lines over a uniform frame, and a box's
// turning ship model (a mesh that does not exist is the assertion box).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "engine/scene/smesh.h"
#include "gui/kinds/meshpreview.h"
#include "gui/text/dscreen.h"
#include "basic/mesh/dmesh.h"
#include "gui/text/fontfixture.h"
#include "screens/briefing/timeline/abitems.h"
#include "toolimage.h"

namespace timelinetest {
namespace {

constexpr int kW = 128, kH = 96;

class DrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!quarn::test::StartTextWorld(world, true, kW, kH)) GTEST_SKIP() << world.gui.Error();
        world.SetMapping(0.125f, 0.125f, 0, 0);
        quarn::test::WriteTestFont(world, "arial");
        Image lace(8, 8);
        lace.Fill(Rgba{1, 1, 1, 1});
        const std::vector<uint8_t> tex = EncodeTex(lace, false, {});
        world.dir.Write("textures/fx/lace.tex", std::string(tex.begin(), tex.end()));
        b.device = &world.gui.Space();
    }
    void TearDown() override { b.Close(); }

    // Opens a briefing of the text (stopped, or playing) at time t.
    void Open(const std::string& text, float t, bool playing = false) {
        world.dir.Write("universe/story/briefings/t.brief", text);
        CVDisk::ForgetListings();
        ASSERT_TRUE(b.Open("t"));
        b.playing = playing;
        b.SetTime(t);
    }
    // The items alone drawn over black.
    std::vector<uint32_t> Items() {
        world.gui.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        for (const auto& i : b.items) i->Render();
        return world.gui.Pixels();
    }
    // Whether the pixel at the reference point is lit.
    static bool Lit(const std::vector<uint32_t>& p, float x, float y) {
        const uint32_t c = p[size_t(int(y / 8)) * kW + size_t(int(x / 8))];
        return std::max({c >> 16 & 255, c >> 8 & 255, c & 255}) >= 12;
    }

    quarn::test::GuiWorld world;
    ABriefing b;
};

TEST_F(DrawTest, DartCoversItsBodyAndNothingAround) {
    Open("GRAPH Dur 10 Pos 100 100 To 300 100 Size 30 ColorPreset 4 END\n", 1);
    const auto p = Items();
    EXPECT_TRUE(Lit(p, 150, 100));
    EXPECT_TRUE(Lit(p, 250, 100));
    EXPECT_FALSE(Lit(p, 150, 160));
    EXPECT_FALSE(Lit(p, 150, 40));
    EXPECT_FALSE(Lit(p, 345, 100));
    EXPECT_FALSE(Lit(p, 60, 100));
    // Too short a dart is not drawn at all.
    b.Close();
    Open("GRAPH Dur 10 Pos 100 100 To 100.5 100 Size 30 ColorPreset 4 END\n", 1);
    const auto none = Items();
    EXPECT_EQ(std::count_if(none.begin(), none.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; }), 0);
}

TEST_F(DrawTest, RingHasFourGapsOnTheDiagonals) {
    Open("GRAPH Dur 10 Shape 11 Pos 512 384 Size 240 ColorPreset 1 END\n", 1);
    const auto p = Items();
    const float q = 204, d = 204 * 0.7071f;
    // The four parts, down, right, up and left of the centre.
    for (auto [x, y] : {std::pair{512.f, 384 + q}, {512 + q, 384.f}, {512.f, 384 - q}, {512 - q, 384.f}})
        EXPECT_TRUE(Lit(p, x, y)) << x << "," << y;
    for (auto [x, y] : {std::pair{512 + d, 384 + d}, {512 + d, 384 - d}, {512 - d, 384 - d}, {512 - d, 384 + d}})
        EXPECT_FALSE(Lit(p, x, y)) << x << "," << y;
    EXPECT_FALSE(Lit(p, 512, 384));  // the ring is open in the middle
}

TEST_F(DrawTest, BoxPointerPointsFromItsOriginToTheNearEdges) {
    struct Case {
        const char* name;
        float fx, fy;
        bool left, below, above;
    };
    const Case cases[] = {
        {"left", 200, 350, true, false, false},
        {"above-left", 200, 150, true, false, true},
        {"below", 500, 600, false, true, false},
        {"inside", 500, 350, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b.Close();
        Open("BOX Dur 10 Pos 400 300 To 600 400 ColorPreset 1 From " + std::to_string(c.fx) + " " + std::to_string(c.fy) +
                 " END\n",
             1);
        const auto p = Items();
        EXPECT_TRUE(Lit(p, 500, 350));  // the box itself
        EXPECT_EQ(Lit(p, 385, 350), c.left);
        EXPECT_EQ(Lit(p, 500, 416), c.below);
        EXPECT_EQ(Lit(p, 500, 286), c.above);
        EXPECT_FALSE(Lit(p, 620, 350));  // never on the far side
    }
}

TEST_F(DrawTest, ZoomInShowsShrinkingCopiesBeforeTheStart) {
    Open("Wait 1\nGRAPH Dur 10 Pos 100 384 To 150 384 Size 10 ColorPreset 4 EfxZoomIn END\n", 0.72f, true);
    auto* s = static_cast<ABIShape*>(b.items[1].get());
    const struct {
        float t;
        std::vector<float> scales;
    } cases[] = {{0.69f, {}}, {0.72f, {3}}, {0.76f, {2.3333333f, 3}}, {0.81f, {1.6666666f, 2.3333333f, 3}},
                 {0.99f, {1, 1, 1}}, {1.0f, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        const std::vector<float> got = s->ZoomScales(c.t);
        ASSERT_EQ(got.size(), c.scales.size());
        for (size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], c.scales[k], 1e-4f);
    }
    // At 0.72 the one copy is three times as long: its tip reaches x = 250.
    EXPECT_TRUE(Lit(Items(), 220, 384));
    b.SetTime(1.2f);
    EXPECT_FALSE(Lit(Items(), 220, 384));
    EXPECT_TRUE(Lit(Items(), 120, 384));
}

TEST_F(DrawTest, BlinkingShapeShowsInTheFirstHalfOfEachTenth) {
    Open("Wait 1\nGRAPH Dur 10 Pos 100 384 To 300 384 Size 30 ColorPreset 4 EfxBlinkIn END\n", 1.02f, true);
    const struct {
        float t;
        bool shown;
    } cases[] = {{1.02f, true}, {1.07f, false}, {1.13f, true}, {1.18f, false}, {1.4f, true}, {1.46f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        b.SetTime(c.t);
        EXPECT_EQ(Lit(Items(), 200, 384), c.shown);
    }
    b.playing = false;  // the editor shows it whatever the time
    b.SetTime(1.07f);
    EXPECT_TRUE(Lit(Items(), 200, 384));
}

TEST_F(DrawTest, GrainAndScanLinesKeepAGreyFrameInTheirRange) {
    Open("", 0);
    world.gui.Space().Device->Clear(GFXCLEAR_TARGET, 0xFF808080u, 1.0f, 0);
    b.Render();
    const auto p = world.gui.Pixels();
    // Noise: the grey times 1 - v/15 x 38/255, v from 0 to 15: a faint
    // grain, never a static that swallows the picture; lace (white) adds
    // the result times 26, 51, 204 / 255.
    const double lo = 128 * (1 - 38 / 255.0), hi = 128;
    const double gain[3] = {1 + 204 / 255.0, 1 + 51 / 255.0, 1 + 26 / 255.0};  // blue, green, red
    int lowest = 255, highest = 0;
    double red = 0, blue = 0, mostColour = 0;
    for (uint32_t c : p) {
        double grain[3];
        for (int ch = 0; ch < 3; ++ch) {
            const double v = double(c >> (8 * ch) & 255);
            ASSERT_GE(v, lo * gain[ch] - 3) << ch;
            ASSERT_LE(v, hi * gain[ch] + 3) << ch;
            if (ch == 1) lowest = std::min(lowest, int(v)), highest = std::max(highest, int(v));
            if (ch == 0) blue += v;
            if (ch == 2) red += v;
            grain[ch] = v / gain[ch];
        }
        mostColour = std::max(mostColour, std::max({grain[0], grain[1], grain[2]}) -
                                              std::min({grain[0], grain[1], grain[2]}));
    }
    // Grain, not a flat tint (at 1/8 of the size a pixel spans four noise
    // texels, which filtering averages).
    EXPECT_GT(highest - lowest, 3);
    EXPECT_LT(mostColour, 6);         // a grey grain, not coloured static
    EXPECT_GT(blue, red * 1.3);       // the scan lines are blue
}


std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST_F(DrawTest, BoxTextIsJustifiedAndCutAfterAHundredLines) {
    Open("BOX Dur 10 Pos 100 100 To 300 200 Text \"one two three four five six seven eight nine ten eleven\" END\n"
         "BOX Dur 10 Pos 100 100 To 130 200 Text \"" + Repeat("ww ", 150) + "\" END\n", 1);
    auto* box = static_cast<ABIBox*>(b.items[0].get());
    ASSERT_GE(box->textLines.size(), 2u);
    DScreen* ov = b.overlay;
    ov->ResetPen(), ov->pen.size = 10.8f, ov->pen.scale = 1;
    const float available = (300 - 5) - (100 + 5);
    for (size_t n = 0; n + 1 < box->textLines.size(); ++n) {
        float sum = 0;
        for (const std::string& w : box->textLines[n]) sum += ov->MeasureText(w.c_str());
        const size_t words = box->textLines[n].size();
        if (words > 1) EXPECT_NEAR(sum + box->lineGaps[n] * float(words - 1), available, 0.01f) << n;
        // The next line's first word would not have fitted.
        const float next = ov->MeasureText(box->textLines[n + 1][0].c_str());
        EXPECT_GT(sum + float(words) * ov->MeasureText(" ") + next, available) << n;
    }
    // The box grows down to hold its lines.
    EXPECT_FLOAT_EQ(box->bottom, 100 + 28 + 5 + 14.4f * float(box->textLines.size()) + 5);
    auto* cut = static_cast<ABIBox*>(b.items[1].get());
    EXPECT_EQ(cut->textLines.size(), 100u);
}

// A box that blinks in shows its title and first line 0.6 s after it
// comes, and each further line 0.2 s after the one before, each line at
// once, not one letter every pause.
TEST_F(DrawTest, ABlinkingBoxShowsItsTextsAfterItsPauses) {
    Open("BOX Dur 10 Pos 100 100 To 300 200 EfxBlinkIn Title \"Mars\" "
         "Text \"one two three four five six seven eight nine ten eleven\" END\n",
         0, true);
    auto* box = static_cast<ABIBox*>(b.items[0].get());
    const size_t lines = box->textLines.size();
    ASSERT_GE(lines, 2u);
    DScreen* ov = b.overlay;
    EXPECT_EQ(ov->ShownCount(), 0);
    b.Tick(0.55f);
    EXPECT_EQ(ov->ShownCount(), 0) << "nothing before the pause ends";
    b.Tick(0.1f);
    // The pause's blank, the title's four letters and the first line.
    size_t firstLine = 0;
    for (const std::string& w : box->textLines[0]) firstLine += w.size();
    EXPECT_EQ(ov->ShownCount(), int(1 + 4 + firstLine));
    b.Tick(0.2f * float(lines - 1) + 0.05f);
    EXPECT_EQ(ov->QueuedCount(), 0) << "every line shown";
    // The same box in the editor (stopped): no pauses at all.
    b.playing = false;
    b.SetTime(0.01f);
    EXPECT_EQ(ov->QueuedCount(), 0);
    EXPECT_GT(ov->ShownCount(), int(4 + firstLine));
}

TEST_F(DrawTest, ABoxTurnsItsModelAndAMissingMeshIsTheAssertion) {
    const std::filesystem::path corvette = std::filesystem::path(QUARN_GAME_DIR) / "meshes" / "ships" / "corvette.msh";
    if (!std::filesystem::exists(corvette)) GTEST_SKIP() << "no demo meshes";
    std::filesystem::create_directories(world.dir.Path() / "meshes" / "ships");
    std::filesystem::copy_file(corvette, world.dir.Path() / "meshes" / "ships" / "corvette.msh");
    std::snprintf(world.gui.Space().MeshPath, sizeof world.gui.Space().MeshPath, "meshes\\");
    // Its hull and the illumination map every mesh needs: white ones do.
    Image white(4, 4);
    white.Fill(Rgba{1, 1, 1, 1});
    const std::vector<uint8_t> tex = EncodeTex(white, false, {});
    for (const char* t : {"textures/fx/illum_map.tex", "textures/hull_corvette.tex", "textures/__inscription__.tex"})
        world.dir.Write(t, std::string(tex.begin(), tex.end()));
    const char* kBox = "BOX Dur 10 Pos 0 0 To 1024 768 Frameless Mesh \"ships\\corvette\" END\nWait 30\n";
    Open(kBox, 1, true);
    auto* box = static_cast<ABIBox*>(b.items[0].get());
    ASSERT_NE(box->picture3D, nullptr);
    EXPECT_EQ(std::string(box->picture3D->entity->Mesh->Name), "$$ships\\corvette") << "a private copy";
    EXPECT_GT(box->meshCamDist, 0.0f) << "four radii";
    auto lit = [](const std::vector<uint32_t>& p) {
        return std::count_if(p.begin(), p.end(), [](uint32_t c) { return (c & 0xFFFFFF) != 0; });
    };
    b.Tick(0.5f);
    const auto first = Items();
    b.Tick(0.5f);
    const auto second = Items();
    EXPECT_GT(lit(first), 40) << "the model is drawn";
    EXPECT_GT(lit(second), 40);
    int moved = 0;
    for (size_t i = 0; i < first.size(); ++i) moved += first[i] != second[i];
    EXPECT_GT(moved, 20) << "the model turned";
    // After its end the box draws no model (the briefing goes on waiting).
    b.SetTime(20);
    b.Tick(0.1f);
    EXPECT_EQ(lit(Items()), 0);
    b.Close();
    // A mesh that does not exist stops the program with the assertion box.
    EXPECT_EXIT(Open("BOX Dur 10 Mesh \"ships\\nosuch\" END\n", 1), ::testing::ExitedWithCode(3),
                "M = DMesh::Create\\(DS, name\\)");
}

}  // namespace
}  // namespace timelinetest
