// The configuration screens' ship preview: its soft-edged quad, the shared
// frames, slot framing and markers, and what it draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "basic/mesh/meshfixture.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/scene/sframe.h"
#include "basic/files/consts.h"
#include "script/catalogue.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/vars.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

namespace {

// Each test runs on real game data: SetUp builds the script pool, a GL space and a loaded universe
// in that order, and TearDown takes them down roughly backwards. Tests get viewers from NewViewer
// and campaign ships from DemoShip; the fixture owns both, so their pointers hold until TearDown.
// The globals DS, Universe and the pool table are shared with the code under test and must be put
// back, as must the frames that the viewers share among themselves.
class Viewer : public meshtest::MeshFixture {
protected:
    void SetUp() override {
        // The whole catalogue, as the game has it: the demo's story rules
        // call the game's built-ins.
        RegisterCatalogue();
        // Constants outlive a test, and reading a warning whose name is already a constant is an
        // input error, so they go before the universe loads.
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        // The skip leaves SetUp at once but TearDown still runs, so TearDown must cope with a null
        // universe and an unsaved DS.
        if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
        savedDS_ = DS;
        DS = ds_.get();
        disk_->SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\;textures\\meshes\\");
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load());
        Universe = universe_.get();
    }
    void TearDown() override {
        // Viewers go first, while the shared frames, the campaign ships and the universe they were
        // used with still exist.
        viewers_.clear();
        TShipViewer::FreeSharedFrames();
        for (UShip* u : ships_) delete u;
        ships_.clear();
        Universe = nullptr;
        universe_.reset();
        // With both pointers null, SetUp never replaced DS, so it is left as it is.
        if (savedDS_ || ds_) DS = savedDS_;
        DeleteRetiredRuleSets();
        delete global_;
        global_ = nullptr;
        ClearPoolStacks();
        ClearConstants();
        MeshFixture::TearDown();
    }
    TShipViewer* NewViewer(float x, float y, float w, float h) {
        // The vector holds pointers, so its growth does not move a viewer that a test already
        // uses. A failed Init is recorded but does not stop the test.
        viewers_.push_back(std::make_unique<TShipViewer>());
        EXPECT_TRUE(viewers_.back()->Init(x, y, w, h));
        return viewers_.back().get();
    }
    // A demo campaign ship of the first class whose battle ship has a
    // logical slot with mounting points; its logical slot number.
    UShip* DemoShip(int* slot) {
        // Classes that cannot be set are deleted on the spot. A ship whose class has no mounted
        // slot stays in ships_ until TearDown while the search goes on, and null comes back when
        // no class fits.
        for (int cls = 1; cls < 64; ++cls) {
            auto* u = new UShip;
            u->Init();
            if (!u->SetClass(cls) || !u->Class) {
                delete u;
                continue;
            }
            u->SetParent(universe_.get(), 0);
            ships_.push_back(u);
            // Logical slots count from 1, because SelectSlot takes 0 as no slot.
            for (int s = 1; s <= u->Class->NumLogSlots && s <= kMaxLogSlots; ++s)
                if (u->Class->PhysSlots[s] > 0) {
                    *slot = s;
                    return u;
                }
        }
        return nullptr;
    }
    static void Run(TShipViewer* v, float seconds) {
        // Steps of 0.05 add up with float rounding, so one second is about 20 updates, not an
        // exact count.
        for (float t = 0; t < seconds; t += 0.05f) v->Update(0.05f);
    }
    VarTree* global_ = nullptr;
    DSpace* savedDS_ = nullptr;
    std::unique_ptr<UUniverse> universe_;
    std::vector<std::unique_ptr<TShipViewer>> viewers_;
    std::vector<UShip*> ships_;
};

uint32_t Alpha(const DScreenVertex& v) { return v.colour >> 24; }

}  // namespace

TEST_F(Viewer, TheQuadBorderIsATenthOfTheShorterSideAndFadesOut) {
    // With 200 by 100 the border is 10 pixels: 10/200 of the texture across but 10/100 down, each
    // scaled by 0.99, which gives 0.0495 and 0.099. The second case swaps the sides.
    struct Case {
        float w, h, bu, bv;
    } cases[] = {{200, 100, 10.0f / 200 * 0.99f, 0.099f}, {100, 200, 0.099f, 10.0f / 200 * 0.99f}};
    for (const Case& c : cases) {
        TShipViewer* v = NewViewer(4, 6, c.w, c.h);
        const DScreenVertex* q = v->QuadVertices;
        // The grid's edges lie on the pixels' edges, half a pixel up and
        // left of the rectangle's whole coordinates.
        EXPECT_FLOAT_EQ(q[0].x, 4 - 0.5f);
        EXPECT_FLOAT_EQ(q[0].y, 6 - 0.5f);
        EXPECT_FLOAT_EQ(q[1].x, 4 - 0.5f + 10);
        EXPECT_FLOAT_EQ(q[2].x, 4 - 0.5f + c.w - 10);
        EXPECT_FLOAT_EQ(q[3].x, 4 - 0.5f + c.w);
        EXPECT_FLOAT_EQ(q[4].y, 6 - 0.5f + 10);
        EXPECT_FLOAT_EQ(q[1].u, c.bu);
        EXPECT_FLOAT_EQ(q[4].v, c.bv);
        EXPECT_FLOAT_EQ(q[3].u, 0.99f);
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                // Vertices run row by row, four to a row, so only numbers 5, 6, 9 and 10 are
                // opaque. The colour below the alpha byte is the same for all 16, which leaves the
                // fade to alpha alone.
                bool inner = r >= 1 && r <= 2 && k >= 1 && k <= 2;
                EXPECT_EQ(Alpha(q[4 * r + k]), inner ? 255u : 0u) << r << "," << k;
                EXPECT_EQ(q[4 * r + k].colour & 0xFFFFFF, 0x6D95BFu);
            }
        // Nine cells of two triangles over the 16 vertices.
        for (uint16_t i : v->QuadIndices) EXPECT_LT(i, 16);
        EXPECT_EQ(v->QuadIndices[0], 4);
        // Nine cells of six indices make 54, so 53 is the last one. Vertex 11 is the right end of
        // the third row.
        EXPECT_EQ(v->QuadIndices[53], 11);
    }
}

TEST_F(Viewer, ViewersOfOneSizeShareTheFramesAndAnotherSizeReplacesThem) {
    NewViewer(0, 0, 40, 30);
    SFrame* f = TShipViewer::SharedFrame();
    ASSERT_NE(f, nullptr);
    NewViewer(10, 10, 40, 30);
    EXPECT_EQ(TShipViewer::SharedFrame(), f);
    NewViewer(0, 0, 32, 32);
    ASSERT_NE(TShipViewer::SharedFrame(), nullptr);
    // The size proves the replacement, since a new frame may be allocated at the old one's
    // address.
    EXPECT_EQ(TShipViewer::SharedFrame()->Width, 32);
    EXPECT_EQ(TShipViewer::SharedFrameB()->Height, 32);
}

// What the preview's loading shows, in order: 'S' a loading sequence
// started, 'f' a ship's loading frame.
std::string gPreviewLoading;

// Building the preview, and each ship it is given, switches the game's wait
// screen on first, so that the loads after it draw their frames.
TEST_F(Viewer, ThePreviewAndEachShipItShowsStartALoadingSequenceFirst) {
    int slot = 0;
    UShip* u = DemoShip(&slot);
    ASSERT_NE(u, nullptr);
    // The ship is made and the log emptied before the hooks go in, so only the preview's own
    // loading is recorded.
    gPreviewLoading.clear();
    SetWaitScreenStartHook([](bool) { gPreviewLoading += 'S'; });
    // The whole hook set is copied and only WaitFrame changed, so the other hooks keep working.
    const TScreenHooks saved = GetTScreenHooks();
    TScreenHooks hooks = saved;
    hooks.WaitFrame = [] { gPreviewLoading += 'f'; };
    SetTScreenHooks(hooks);
    TShipViewer* v = NewViewer(4, 12, 56, 40);
    const std::string built = gPreviewLoading;
    gPreviewLoading.clear();
    v->SetShip(u);
    const std::string shown = gPreviewLoading;
    gPreviewLoading.clear();
    v->SetShip(nullptr);
    const std::string none = gPreviewLoading;
    // Hooks come off before the assertions below, because a failing ASSERT leaves the test and
    // would pass them on to later tests.
    SetTScreenHooks(saved);
    SetWaitScreenStartHook(nullptr);
    EXPECT_EQ(built, "S");
    ASSERT_FALSE(shown.empty());
    // "Sff" passes, while "fS" fails on the order and "SfS" on the count.
    EXPECT_EQ(shown[0], 'S') << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), 'S'), 1) << shown;
    EXPECT_GE(std::count(shown.begin(), shown.end(), 'f'), 1) << "the ship's own frames after it: " << shown;
    EXPECT_EQ(none, "") << "no ship, nothing to load";
}

TEST_F(Viewer, ASlotIsFramedWithMarkersInsideAndSlotZeroReturnsToTheDefaultView) {
    int slot = 0;
    UShip* u = DemoShip(&slot);
    ASSERT_NE(u, nullptr) << "no demo class with a mounted slot";
    TShipViewer* v = NewViewer(4, 12, 56, 40);
    v->SetShip(u);
    ASSERT_NE(v->ShowShip, nullptr);
    EXPECT_FALSE(v->ShowShip->LampsEnabled);
    v->Update(0);
    // This is 130 degrees in radians, reached after an update of zero seconds.
    EXPECT_NEAR(v->Rotation.Position.y, 2.268928f, 1e-5f);
    v->SelectSlot(slot);
    ASSERT_NE(v->SelectedSlotInfo, nullptr);
    v->Update(0.05f);
    EXPECT_EQ(v->MarkerCount, 0) << "no markers while the view moves";
    Run(v, 1.0f);
    // The count is capped at kMaxMarkers, which also bounds the index of the loop below.
    ASSERT_EQ(v->MarkerCount, std::min(v->SelectedSlotInfo->NumAngles, TShipViewer::kMaxMarkers));
    for (int i = 0; i < v->MarkerCount; ++i) {
        // Marker positions are relative to the viewer's own corner: they run to 56 and 40 although
        // the rectangle starts at 4, 12.
        EXPECT_GE(v->SlotMarkers[i].x, 0.0f) << i;
        EXPECT_LE(v->SlotMarkers[i].x, 56.0f) << i;
        EXPECT_GE(v->SlotMarkers[i].y, 0.0f) << i;
        EXPECT_LE(v->SlotMarkers[i].y, 40.0f) << i;
    }
    v->SelectSlot(0);
    EXPECT_EQ(v->SelectedSlotInfo, nullptr);
    Run(v, 1.0f);
    // The default view's angles are -20, 130 and 30 degrees. The wider tolerances allow for a view
    // that has moved there in steps.
    EXPECT_NEAR(v->Rotation.Position.x, -0.34906587f, 1e-4f);
    EXPECT_NEAR(v->Rotation.Position.y, 2.268928f, 1e-4f);
    EXPECT_NEAR(v->Rotation.Position.z, 0.5235988f, 1e-4f);
    EXPECT_NEAR(v->LowCorner.Position.x, v->DefaultLow.x, 1e-3f);
    EXPECT_EQ(v->MarkerCount, 0);
    // The campaign ship stays where it was.
    EXPECT_EQ(u->Position.x, 0.0f);
}

TEST_F(Viewer, TheQuadShowsTheShipWithAFadedBorderAndGlowsOnlyWithShaders) {
    int slot = 0;
    UShip* u = DemoShip(&slot);
    ASSERT_NE(u, nullptr);
    TShipViewer* v = NewViewer(4, 12, 56, 40);
    v->SetShip(u);
    const uint32_t background = 0xFF204060u;
    for (bool glow : {false, true}) {
        ds_->Glow = glow;
        v->Update(0.05f);
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, background, 1.0f, 0);
        v->Render();
        // The second frame is shown only when Glow and Model11 are both set; on a device without
        // Model11 both passes expect the first.
        EXPECT_EQ(v->ShownFrame, glow && ds_->Model11 ? TShipViewer::SharedFrameB() : TShipViewer::SharedFrame());
        auto px = Pixels();
        // The outer ring of the quad is transparent: on its edge pixels (half
        // a pixel inside) the background shows almost unchanged.
        auto near = [](uint32_t a, uint32_t b) {
            // Compares the three low bytes, each within 8, and ignores alpha.
            for (int s : {0, 8, 16})
                if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 8) return false;
            return true;
        };
        // The rectangle starts at 4, 12 and is 56 by 40, so its last pixels are 59 and 51. The
        // fifth point lies on the top edge.
        for (auto [x, y] : {std::pair{4, 12}, {59, 12}, {4, 51}, {59, 51}, {30, 12}})
            EXPECT_TRUE(near(px[size_t(y * kW + x)], background)) << x << "," << y << " glow " << glow;
        // Inside, the ship covers the background.
        int covered = 0;
        // The border is a tenth of 40, thus 4 pixels, and the opaque part starts at 8, 16. The
        // scan keeps another 4 pixels inside it; of its 960 pixels more than 40 must differ.
        for (int y = 20; y < 44; ++y)
            for (int x = 12; x < 52; ++x) covered += px[size_t(y * kW + x)] != background;
        EXPECT_GT(covered, 40) << "glow " << glow;
        // Outside the rectangle nothing changes.
        EXPECT_EQ(px[size_t(2 * kW + 2)], background);
    }
}
