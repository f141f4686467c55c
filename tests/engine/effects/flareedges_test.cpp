// Flare elements drawn with the demo game's own flare textures. Every
// element is a square (or a row of squares), and the square must not show:
// its texture fades out inside the part of it the flare set draws with.
// A sun's glare showed its squares in the star map and the battle when it
// did not. Each element is drawn alone, large, in white, on a grey view (an
// element that darkens what lies behind it shows there too); the pixels
// just inside every edge and corner of its squares keep the background's
// grey. And a sun's whole glare keeps its light near its centre.
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/files/vdisk.h"
#include "basic/render/dtexture.h"
#include "efxfixture.h"
#include "gl/readback.h"
#include "gl/spacehost.h"

namespace {

class FlareEdges : public ::testing::Test {
protected:
    static constexpr int kW = 256, kH = 256;
    void SetUp() override {
        disk_ = std::make_unique<CVDisk>();
        disk_->Init();
        disk_->SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        VDisk = disk_.get();
        ResetAniTextures();
        DSpaceHost host;
        if (!quarn::test::MakeSpaceHost(true, kW, kH, ctx_, host)) GTEST_SKIP() << "no GL context";
        ds_ = std::make_unique<DSpace>();
        ASSERT_TRUE(ds_->Init(host, 0, kW, kH, DM_WINDOW, false));
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\");
        ds_->Settings.Flags |= EFXOPT_LENSFLARES;  // the streak elements too
        set_ = std::make_unique<DFlareSet>();
        ASSERT_TRUE(set_->Init(ds_.get()));
        efxtest::LookAlongZ(*ds_);
    }
    void TearDown() override {
        set_.reset();
        ds_.reset();
        ctx_.reset();
        VDisk = nullptr;
        disk_.reset();
        CVDisk::ForgetListings();
    }
    std::vector<uint32_t> Pixels() {
        GfxSurface* rb = nullptr;
        EXPECT_GE(ds_->Device->CreateOffscreenPlainSurface(kW, kH, GFXFMT_A8R8G8B8, &rb), 0);
        auto px = quarn::test::ReadBackBuffer(*ds_, rb, kW, kH);
        rb->Release();
        return px;
    }
    static constexpr uint32_t kGrey = 0xFF808080u;
    // How far the pixel's colour lies from the background's grey.
    static int OffGrey(uint32_t c) {
        return std::max({std::abs(int(c >> 16 & 0xFF) - 0x80), std::abs(int(c >> 8 & 0xFF) - 0x80),
                         std::abs(int(c & 0xFF) - 0x80)});
    }

    std::unique_ptr<CVDisk> disk_;
    std::unique_ptr<quarn::test::GlContext> ctx_;
    std::unique_ptr<DSpace> ds_;
    std::unique_ptr<DFlareSet> set_;
};

// A square of a flare row: its corners on the screen (clipped to the view).
struct Square {
    float x0, y0, x1, y1;
};
std::vector<Square> SquaresOf(const BatchRow& row) {
    std::vector<Square> out;
    const auto* v = reinterpret_cast<const DScreenVertex*>(row.Bytes.data());
    for (int i = 0; i + 5 < row.Count; i += 6) {
        Square s{v[i].x, v[i].y, v[i].x, v[i].y};
        for (int k = 1; k < 6; ++k) {
            s.x0 = std::min(s.x0, v[i + k].x), s.x1 = std::max(s.x1, v[i + k].x);
            s.y0 = std::min(s.y0, v[i + k].y), s.y1 = std::max(s.y1, v[i + k].y);
        }
        out.push_back(s);
    }
    return out;
}

TEST_F(FlareEdges, NoElementShowsItsSquare) {
    // The element bits of the flare kinds, each with the size that makes
    // its square about 100 pixels across, a ring and the ghosts with
    // reflection so that they show.
    struct Case {
        uint32_t bit;
        float factor;  // half the square, in screen sizes
    } cases[] = {{0x1, 60},   {0x2, 40},    {0x4, 40},    {0x8, 70},     {0x10, 40},    {0x20, 40},
                 {0x40, 50},  {0x80, 120},  {0x100, 120}, {0x200, 0},    {0x400, 310},  {0x1000, 5},
                 {0x2000, 0}, {0x4000, 84}, {0x8000, 32}, {0x10000, 84}, {0x20000, 64}, {0x40000, 64},
                 {0x80000, 10}};
    const float unit = float(kH) / 768.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "element 0x" << std::hex << c.bit);
        ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, kGrey, 1.0f, 0);
        DFlare* f = DFlare::Create(set_.get());
        ASSERT_NE(f, nullptr);
        // Off the middle, so that the ghosts spread along their line.
        f->Position = MakeVector(-150, 90, 1000);
        f->Flags = FLARE_SCREENUNITS | FLARE_NOTEST;
        f->Elements = c.bit;
        f->ElementsB = f->HiddenElements = f->HiddenElementsB = 0;
        f->Size = c.factor > 0 ? 50.0f / c.factor / unit : 1.0f;
        f->Reflection = 400;
        set_->Render();
        f->Release();
        const std::vector<uint32_t> px = Pixels();
        auto at = [&](int x, int y) { return OffGrey(px[size_t(y) * kW + size_t(x)]); };

        std::vector<std::pair<int, Square>> squares;
        for (int r = 0; r < kFlareRows; ++r)
            for (const Square& s : SquaresOf(set_->FlareRows[r])) squares.push_back({r, s});
        // Where squares overlap (the ghosts), the edge of one lies on
        // another: only edge pixels outside every other square count.
        auto inOther = [&](size_t self, int x, int y) {
            for (size_t k = 0; k < squares.size(); ++k) {
                const Square& o = squares[k].second;
                if (k != self && x >= o.x0 - 2 && x <= o.x1 + 2 && y >= o.y0 - 2 && y <= o.y1 + 2) return true;
            }
            return false;
        };
        int strongest = 0;
        for (size_t i = 0; i < squares.size(); ++i) {
            const Square& s = squares[i].second;
            // The pixels one in from each edge the view does not cut,
            // every third along it, corners included.
            const int x0 = int(std::ceil(s.x0)), y0 = int(std::ceil(s.y0));
            const int x1 = int(std::floor(s.x1)) - 1, y1 = int(std::floor(s.y1)) - 1;
            if (x1 - x0 < 4 || y1 - y0 < 4) continue;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) strongest = std::max(strongest, at(x, y));
            int edge = 0, ex = 0, ey = 0;
            auto check = [&](int x, int y) {
                if (!inOther(i, x, y) && at(x, y) > edge) edge = at(x, y), ex = x, ey = y;
            };
            for (int x = x0; x <= x1; x += (x + 3 > x1 && x < x1) ? x1 - x : 3) {
                if (s.y0 > 0) check(x, y0);
                if (s.y1 < kH) check(x, y1);
            }
            for (int y = y0; y <= y1; y += (y + 3 > y1 && y < y1) ? y1 - y : 3) {
                if (s.x0 > 0) check(x0, y);
                if (s.x1 < kW) check(x1, y);
            }
            EXPECT_LE(edge, 8) << "row " << squares[i].first << ", square " << s.x0 << " " << s.y0 << " " << s.x1
                               << " " << s.y1 << ": its edge at " << ex << " " << ey;
        }
        EXPECT_FALSE(squares.empty());
        // Drawn at all (the ring's colour is a dim red).
        EXPECT_GE(strongest, 40);
    }
}

// A sun's glare as the star map draws Sol seen from Earth's distance (glow
// size 6 x 0.96 screen units, both colours white, every element of a sun's
// flare but the lens ghosts): a bright core and thin rays over a view that
// stays mostly dark. The glow, star and streak textures spread their light
// evenly over their squares before, and the glare washed the picture out.
TEST_F(FlareEdges, ASunsGlareLeavesMostOfTheViewDark) {
    ds_->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
    DFlare* f = DFlare::Create(set_.get());
    ASSERT_NE(f, nullptr);
    f->Position = MakeVector(0, 0, 1000);
    f->Flags = FLARE_SCREENUNITS | FLARE_NOTEST;
    f->SetType(true, 5);
    f->Elements &= ~0x2000u;
    f->Size = 6 * 0.96f;
    f->Reflection = 0.5f * 0.96f;
    const float white[4] = {1, 1, 1, 1};
    std::memcpy(f->ColorA, white, sizeof white);
    std::memcpy(f->ColorB, white, sizeof white);
    set_->Render();
    f->Release();
    const std::vector<uint32_t> px = Pixels();
    // The pixel's darkest channel: white only when all three are bright.
    auto lowest = [](uint32_t c) { return std::min({int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)}); };
    int bright = 0, lit = 0;
    for (uint32_t c : px) {
        bright += lowest(c) >= 160;
        lit += lowest(c) >= 48;
    }
    const double n = double(px.size());
    EXPECT_GE(lowest(px[size_t(kH / 2) * kW + kW / 2]), 240) << "the core is white";
    // Evenly spread, the textures lit the whole view and half of it bright.
    EXPECT_LT(bright / n, 0.05);
    EXPECT_LT(lit / n, 0.3);
}

}  // namespace
