// Mesh previews and mesh views: the turn, the clipped half that keeps its
// size, and MESH blocks.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "basic/render/dspace.h"
#include "gui/kinds/guimesh.h"
#include "gui/kinds/meshpreview.h"
#include "kindsworld.h"
#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"

using quarn::test::GuiWorld;

namespace {

// Renders a generated box through a mesh preview and through a window's mesh view, and checks turn
// angles and pixels. The fixture writes the box as a model file, converts it into the mesh folder
// and loads it, so the tests start from a mesh known to exist. Pictures are made by one clear,
// update, render and read-back sequence, which lets two of them be compared pixel by pixel. The
// last test only parses a malformed window and expects the process to exit.
constexpr int kSide = 64;

struct Previews : ::testing::Test {
    // A skip or a failed assertion in here keeps the test body from running, so the bodies can use
    // mesh without testing it for null.
    void SetUp() override {
        if (!quarn::test::StartKindsWorld(world, true, kSide, kSide)) GTEST_SKIP() << world.gui.Error();
        DSpace& d = world.gui.Space();
        std::snprintf(d.MeshPath, sizeof d.MeshPath, "meshes\\");
        // Both halves get the same white, which turns the helper's two-colour picture into one
        // flat texture.
        quarn::test::WriteHalvesTexture(world, "fx/illum_map", 4, 4, Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1});
        // A box, wider than deep, bright whatever the light.
        LwoWriter w;
        w.Layer(0, "box");
        LwoWriterSurface& s = w.Surface("Hull");
        s.color = {0.2f, 0.8f, 0.4f};
        s.luminosity = 1.0f;
        int p[8];
        // The bits of i choose the signs of x, y and z. For example i = 5 has bits 0 and 2 set and
        // gives (0.8, -0.4, 0.3).
        for (int i = 0; i < 8; ++i)
            p[i] = w.Point((i & 1) ? 0.8f : -0.8f, (i & 2) ? 0.4f : -0.4f, (i & 4) ? 0.3f : -0.3f);
        // Corner numbers follow the bit scheme above: the first face has bit 2 clear throughout
        // and lies at z = -0.3. The order runs so that the cross product of a face's first two
        // edges points out of the box; reversing one row would turn that face inward.
        const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, "Hull");
        std::filesystem::create_directories(world.dir.Path() / "src");
        std::filesystem::create_directories(world.dir.Path() / "meshes");
        const std::string in = (world.dir.Path() / "src" / "box.lwo").string();
        const std::string out = (world.dir.Path() / "meshes" / "box.msh").string();
        ASSERT_TRUE(w.Save(in));
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        ASSERT_EQ(LWO_Convert(out.c_str(), in.c_str(), 0, error), 0) << error;
        // Drops directory listings taken before box.msh was written, so that the lookup below
        // cannot miss the new file.
        CVDisk::ForgetListings();
        mesh = d.GetMesh("box");
        ASSERT_NE(mesh, nullptr);
    }
    // Hands out a preview that does not turn by itself, so two pictures differ only by what a test
    // changes. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::unique_ptr<MeshPreview> Preview() {
        auto p = std::make_unique<MeshPreview>();
        EXPECT_TRUE(p->Init(&world.gui.Space()));
        EXPECT_TRUE(p->SetMesh(mesh));
        p->cameraDir = Vector3{0, 0.5f, -1};
        p->cameraDistance = 4;
        p->distanceInRadii = 1;
        p->spinRate = 0;
        return p;
    }
    std::vector<uint32_t> Draw(MeshPreview& p, const GfxViewport* clip) {
        world.gui.Space().Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // Zero elapsed time leaves the turn as it is; the same clip goes to both calls.
        p.Update(0, clip);
        p.Render(clip);
        return world.gui.Pixels();
    }
    GuiWorld world;
    DMesh* mesh = nullptr;
};

}  // namespace

TEST_F(Previews, SpinRateThirtyTurnsOnceInTwelveSeconds) {
    auto p = Preview();
    p->spinRate = 30;
    p->x = 8, p->y = 8, p->width = p->height = 48;
    // Six steps of one second at 30 degrees a second make 180 degrees, whose cosine, -1, is the
    // first matrix element.
    for (int i = 0; i < 6; ++i) p->Update(1.0f, nullptr);
    EXPECT_NEAR(p->spin.m[0][0], -1.0f, 1e-4f);  // half a turn
    for (int i = 0; i < 6; ++i) p->Update(1.0f, nullptr);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p->spin.m[r][c], r == c ? 1.0f : 0.0f, 1e-4f);
    // The same mesh again keeps the entity and its turn.
    p->Update(3.0f, nullptr);
    SMesh* before = p->entity;
    EXPECT_TRUE(p->SetMesh(mesh));
    EXPECT_EQ(p->entity, before);
    // Three more seconds brought the turn to 90 degrees, cosine 0. Had SetMesh started the turn
    // afresh, this element would be 1.
    EXPECT_NEAR(p->spin.m[0][0], 0.0f, 1e-4f);
    EXPECT_FALSE(p->SetMesh(nullptr));
}

TEST_F(Previews, AHalfHiddenPreviewShowsItsVisibleHalfUnsquashed) {
    auto p = Preview();
    p->x = 8, p->y = 8, p->width = p->height = 48;
    auto whole = Draw(*p, nullptr);
    // The preview covers x 8 to 56, so a clip ending at 32 cuts it through the middle and leaves
    // 24 of its 48 columns.
    const GfxViewport leftHalf{0, 0, 32, 64, 0, 1};
    auto half = Draw(*p, &leftHalf);
    int lit = 0, differ = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint32_t a = whole[size_t(y * kSide + x)] & 0xFFFFFF, b = half[size_t(y * kSide + x)] & 0xFFFFFF;
            if (x >= 32) {
                EXPECT_EQ(b, 0u) << x << "," << y;
                continue;
            }
            lit += a != 0;
            auto ch = [](uint32_t v, int s) { return int((v >> s) & 255); };
            // Counts colour channels, not pixels: one pixel can add up to three. Differences of up
            // to 24 in 255 are put down to rounding.
            for (int s : {0, 8, 16}) differ += std::abs(ch(a, s) - ch(b, s)) > 24;
        }
    // Without this check two black pictures would agree perfectly and pass.
    EXPECT_GT(lit, 200);
    EXPECT_LE(differ, 8) << "the visible half differs from the unclipped picture";
    // A preview one unit high draws nothing.
    p->height = 1;
    auto none = Draw(*p, nullptr);
    for (uint32_t v : none) ASSERT_EQ(v & 0xFFFFFF, 0u);
}

TEST_F(Previews, AMeshViewDrawsTheMeshItIsGiven) {
    std::unique_ptr<GUIWindow> win(
        quarn::test::OpenWindow(world, "0 0 64 64\nMESH \"m\" 8 8 48 48\nRECT \"after\" 0 0 1 1\nEND\n"));
    auto* m = static_cast<GUIMesh*>(win->FindComponent("m"));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(win->FindComponent("after"), nullptr);  // the next block follows the rectangle
    world.Frame(0.1f);
    for (uint32_t v : world.gui.Pixels()) ASSERT_EQ(v & 0xFFFFFF, 0u);  // empty until given a mesh
    EXPECT_FALSE(m->ShowMesh("nothing"));
    ASSERT_TRUE(m->ShowMesh("box"));
    world.Frame(0.1f);
    EXPECT_NE(world.gui.Pixel(32, 32) & 0xFFFFFF, 0u);
    EXPECT_EQ(world.gui.Pixel(2, 2) & 0xFFFFFF, 0u);
    m->ReleaseResources();
    EXPECT_EQ(m->preview->entity, nullptr);
}

TEST(MeshViewDeathTest, AnEndAfterAMeshBlockIsAnInputError) {
    // The statement runs in a child process. Both _Exit(0) calls report a status other than 3, so
    // the test passes only if parsing itself ends the process with the expected message.
    EXPECT_EXIT(
        {
            GuiWorld w;
            if (!w.Start(false)) std::_Exit(0);
            // "END" is read as the next kind keyword, which then lacks its name.
            delete w.Window("0 0 10 10\nMESH \"m\" 0 0 5 5\nEND\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "Unexpected end of file");
}
