#pragma once
// Fixture of the briefing movie tests: a headless GL device of 128 x 96
// (4:3, so the 1024 x 768 frame maps to it by 1/8), a game folder the test
// writes into with the overlay font "fonts\aero", a black "fx\lace" (the
// scan lines add nothing unless a test paints them) and a white 8 x 8
// sprite texture "fx\dot", and the script "test" whose rules count
// "MovieInit" and "Skip" in the movie's pool M. The fixture writes the
// movie's fields through the operations the built-ins use.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "gui/text/fontfixture.h"
#include "screens/briefing/blayer.h"
#include "screens/briefing/bmovie.h"
#include "screens/briefing/bobjects.h"
#include "script/function.h"
#include "toolimage.h"

namespace movietest {

constexpr int kW = 128, kH = 96;

inline const char kCountingRules[] =
    "Rule Event MovieInit Action \"M.inits := M.inits + 1\" end\n"
    "Rule Event Skip Action \"M.skips := M.skips + 1\" end\n";

class MovieTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool registered = false;
        if (!registered) RegisterCoreBuiltins(), registered = true;
        if (!quarn::test::StartTextWorld(world, true, kW, kH)) GTEST_SKIP() << world.gui.Error();
        ds = &world.gui.Space();
        quarn::test::WriteTestFontAt(world, "textures/fonts/aero.tex", quarn::test::TestFontPage());
        WriteImage("textures/fx/lace.tex", 8, 8, Rgba{0, 0, 0, 1});
        WriteImage("textures/fx/dot.tex", 8, 8, Rgba{1, 1, 1, 1});
        WriteScript("test", kCountingRules);
    }
    void TearDown() override { movie.Close(); }

    void WriteImage(const std::string& path, int w, int h, Rgba colour) {
        Image im(w, h);
        im.Fill(colour);
        const std::vector<uint8_t> tex = EncodeTex(im, false, {});
        world.dir.Write(path, std::string(tex.begin(), tex.end()));
    }
    void WriteScript(const std::string& name, const std::string& text) {
        world.dir.Write("universe/bbx/" + name + ".bbx", text);
    }
    float M(const char* name) { return movie.vars ? movie.vars->GetVarOrZero(name) : -1.0f; }

    // A view made current with one layer per entry (flares when asked).
    BView* View(int layers, bool flares = false) {
        BView* v = movie.AddView();
        for (int i = 0; i < layers; ++i) EXPECT_NE(v->AddLayer(flares), nullptr);
        movie.SetCurrentView(v);
        return v;
    }
    // A sprite of "fx\dot" centred at (x, y) of the 1024 x 768 frame, of
    // 8 x scale frame units, in the colour.
    BSprite* Sprite(BLayer* layer, float x, float y, float scale, const float colour[4]) {
        auto* s = new BSprite();
        EXPECT_TRUE(s->Init(layer, "fx\\dot"));
        s->SetPosition(x, y);
        s->SetScale(scale);
        s->SetColour(colour[0], colour[1], colour[2], colour[3]);
        return s;
    }
    // One frame drawn over a black screen; the picture read back.
    std::vector<uint32_t> Frame() {
        ds->Device->Clear(GFXCLEAR_TARGET | GFXCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        movie.Render();
        return world.gui.Pixels();
    }
    static uint32_t At(const std::vector<uint32_t>& p, int x, int y) { return p[size_t(y) * kW + size_t(x)] & 0xFFFFFFu; }
    static bool Near(uint32_t a, uint32_t b, int tolerance = 3) {
        for (int s = 0; s < 24; s += 8)
            if (std::abs(int(a >> s & 255) - int(b >> s & 255)) > tolerance) return false;
        return true;
    }
    // The 64 x 64 noise texels.
    std::vector<uint16_t> Noise() {
        std::vector<uint16_t> v;
        GfxLockedRect lr{};
        if (movie.noiseTexture->Texture->LockRect(0, 0, &lr, 0) < 0) return v;
        for (int y = 0; y < kMovieNoiseSize; ++y) {
            const auto* row = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(lr.pBits) + y * lr.Pitch);
            v.insert(v.end(), row, row + kMovieNoiseSize);
        }
        movie.noiseTexture->Texture->UnlockRect(0, 0);
        return v;
    }

    quarn::test::GuiWorld world;
    DSpace* ds = nullptr;
    BMovie movie;
};

}  // namespace movietest
