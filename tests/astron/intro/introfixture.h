#pragma once
// Fixture of the intro tests: the views' disk and headless GL device with
// every texture the intro loads, a one-second movie as "quarn_11.dat", the
// intro's font (every printable character a block, the space included)
// and text files written on demand.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "astron/galaxy/betweenfixture.h"
#include "astron/intro/sintro.h"
#include "basic/video/binkplayer.h"
#include "basic/video/movie_fixture.h"
#include "gui/text/dscreen.h"
#include "toolimage.h"

namespace betweentest {

class IntroFixture : public BetweenFixture {
protected:
    bool MakeIntroWorld() {
        if (!MakeViews(true, false)) return false;
        for (const char* t : {"fx/flare_refl_ring", "fx/flare_refl_even", "fx/flare_refl_dim", "fx/flare_refl_rainbow",
                              "fx/beam", "fx/flame", "fx/cloud_snake", "fx/cloud_snake_circ", "fx/lace",
                              "misc/kalvunlogo", "misc/second"})
            PutTex(t, SolidTex(0xFFFFFFFFu));
        PutFont("fonts/ocr");
        std::vector<uint8_t> movie = movie::MovieFile(movie::Encode(64, 48, 25, 25));
        if (movie.size() < 2) return false;
        DBinkPlayer::ScrambleHead(movie.data(), movie.size(), 0x5A);
        dir_.Write("quarn_11.dat", std::string(movie.begin(), movie.end()));
        CVDisk::ForgetListings();
        return true;
    }
    void PutFont(const std::string& name) {
        std::vector<uint8_t> page(SFontDesc::kBytes, 0);
        page[0] = 16;
        for (int c = 1; c < 127; ++c) {
            if (c > 2 && c < 32) continue;
            const size_t o = 3 + 17 * size_t(c);
            page[o] = 8;
            const float r[4] = {0, 0, 0.5f, 1};
            std::memcpy(&page[o + 1], r, sizeof r);
        }
        Image img(32, 32);
        img.Fill(Rgba{1, 1, 1, 0});
        img.Box(0, 0, 16, 32, Rgba{1, 1, 1, 1});
        const std::vector<uint8_t> tex = EncodeTex(img, false, page);
        dir_.Write("textures/" + name + ".tex", std::string(tex.begin(), tex.end()));
        CVDisk::ForgetListings();
    }
    void PutText(const std::string& name, const std::string& text) {
        dir_.Write("universe/texts/misc/" + name, text);
        CVDisk::ForgetListings();
    }
    std::unique_ptr<SIntro> MakeIntro() {
        auto i = std::make_unique<SIntro>();
        EXPECT_TRUE(i->Init(nullptr, ds_.get())) << Log();
        return i;
    }
    // Steps the intro to the time in steps of at most dt.
    static void RunTo(SIntro& intro, float t, float dt = 0.1f) {
        while (intro.Time < t - 1e-4f && !intro.Finished) intro.Update(std::min(dt, t - intro.Time));
    }
};

}  // namespace betweentest
