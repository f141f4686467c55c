// The first lines of a save read without the tokenizer's error box, and the
// mini shot's picture code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/saves/minishot.h"
#include "game/saves/savefiles.h"
#include "universe/usave.h"

namespace {

TEST(SaveHeaderText, TheCurrentAndTheOlderFormReadAndDamageIsNamed) {
    // Each damaged text breaks at a different point, and the error names the first thing found
    // wrong. Without its level, for instance, a header fails as "Not an integer", because the date
    // stands where the number belongs. The older StoryDate form carries no level and reads as -1.
    struct Case {
        const char* text;
        bool ok;
        int level;
        const char* title;
        const char* error;
    } cases[] = {
        {"Header 3 \"2112.03.07.\" \"m001_title\"\r\nMiniShot", true, 3, "m001_title", ""},
        {"\r\n  Header 1 \"2112.12.31.\" \"\"", true, 1, "", ""},
        {"StoryDate \"2113.01.02.\" \"m002_title\"", true, -1, "m002_title", ""},
        {"Heder 3 \"2112.03.07.\" \"x\"", false, 0, "", "Invalid keyword"},
        {"RACE 1", false, 0, "", "Invalid keyword"},
        {"Header \"2112.03.07.\" \"x\"", false, 0, "", "Not an integer"},
        {"Header 3 2112 \"x\"", false, 0, "", "Not a string"},
        {"Header 3 \"2112.03.07.\"", false, 0, "", "Unexpected end of file"},
        {"Header 3 \"2112.03.07.\" \"a title cut by the read li", false, 0, "", "Unexpected end of file"},
        {"Header 3 \"yesterday\" \"x\"", false, 0, "", "Invalid date"},
        {"Header 3 \"2112.13.07.\" \"x\"", false, 0, "", "Invalid date"},
        {"", false, 0, "", "Unexpected end of file"},
        {"\x01\x02\xff binary", false, 0, "", "Not an identifier"},
    };
    // On success the fields are compared, on failure just the message; what a failed read leaves
    // in the header is not checked here.
    for (const Case& c : cases) {
        SaveHeader h;
        std::string error;
        const std::string text = c.text;
        EXPECT_EQ(ParseSaveHeader(text.data(), text.size(), &h, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(h.Level, c.level) << c.text;
            EXPECT_EQ(h.TitleId, c.title) << c.text;
        } else {
            EXPECT_EQ(error, c.error) << c.text;
        }
    }
    SaveHeader h;
    const std::string text = "Header 2 \"2112.03.07.\" \"t\"";
    // The error pointer may be null. The date's parts come out as written, so March is 3 and not
    // 2.
    ASSERT_TRUE(ParseSaveHeader(text.data(), text.size(), &h, nullptr));
    EXPECT_EQ(h.Year, 2112);
    EXPECT_EQ(h.Month, 3);
    EXPECT_EQ(h.Day, 7);
}

// Builds a mini shot block of the given number of bytes. Each byte is passed as text with its
// leading space, so a caller can also put in digits that are not hexadecimal.
std::string HexBlock(size_t count, const char* byte = " 5A") {
    std::string s = "MiniShot {";
    for (size_t i = 0; i < count; ++i) s += byte;
    return s + " }\r\n";
}

TEST(SaveHeaderText, TheMiniShotAfterTheHeaderIsTakenOnlyWhole) {
    // The result is 1 for a complete picture, 0 when the text does not begin with a mini shot,
    // which is no error, and -1 for a damaged one. One byte too few or too many is damage, as are
    // a wrong digit and a block cut off before its closing brace.
    struct Case {
        std::string text;
        int result;
    } cases[] = {
        {HexBlock(kMiniShotBytes), 1},
        {"RACE 1\r\n", 0},
        {"", 0},
        {HexBlock(kMiniShotBytes - 1), -1},
        {HexBlock(kMiniShotBytes + 1), -1},
        {HexBlock(kMiniShotBytes, " 5G"), -1},
        {HexBlock(kMiniShotBytes).substr(0, 5000), -1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_EQ(ParseMiniShot(c.text.data(), c.text.size(), 0, &bytes, &error), c.result) << c.text.substr(0, 40);
        // First and last byte are both checked, so a shift at either end of the block would show.
        if (c.result == 1) {
            ASSERT_EQ(bytes.size(), kMiniShotBytes);
            EXPECT_EQ(bytes.front(), 0x5A);
            EXPECT_EQ(bytes.back(), 0x5A);
        }
        // Only damage has to come with a message; a save without a picture is not held to one.
        if (c.result < 0) {
            EXPECT_FALSE(error.empty());
        }
    }
}

// Peak signal-to-noise ratio of the colour channels, in dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Both pictures must have the same size, as the loop runs over the first alone. Identical
    // pictures give a zero error and an infinite ratio, which still passes a lower bound.
    double se = 0;
    size_t n = 0;
    // Steps over whole pixels of four bytes and leaves out the fourth, which would otherwise lower
    // the mean error.
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c, ++n) se += std::pow(double(a[i + c]) - double(b[i + c]), 2);
    // A mean squared error of 65 gives 65025 / 65, about 1000, which is 30 dB: the limit used
    // below allows an error of roughly 8 levels per channel.
    return 10 * std::log10(255.0 * 255.0 / (se / double(n)));
}

TEST(MiniShotPicture, AFrameScaledPackedAndUnpackedStaysCloseToItsScaledSelf) {
    // A 640 x 480 frame: a sky gradient with a bright disc and a dark bar.
    const int w = 640, h = 480;
    std::vector<uint8_t> frame(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &frame[(size_t(y) * w + size_t(x)) * 4];
            // The disc reaches down to row 259 and the bar starts at row 381, so they never
            // overlap and the order of the choices below does not matter.
            const bool disc = std::hypot(x - 400.0, y - 200.0) < 60;
            const bool bar = y > 380 && y < 420;
            // The gradients stay within a byte: at the last row and column they reach 179, 99 and
            // 69.
            p[0] = uint8_t(disc ? 240 : bar ? 10 : 60 + y / 4);  // B
            p[1] = uint8_t(disc ? 230 : bar ? 10 : 20 + x / 8);  // G
            p[2] = uint8_t(disc ? 250 : bar ? 10 : 10 + y / 8);  // R
            p[3] = 255;
        }
    const std::vector<uint8_t> scaled = ScaleToMiniShot(frame.data(), w, h, w * 4);
    ASSERT_EQ(scaled.size(), size_t(kMiniShotWidth) * kMiniShotHeight * 4);
    // Two source pixels to one: the disc's centre keeps its colour (R, G, B order now).
    const uint8_t* centre = &scaled[(size_t(100) * kMiniShotWidth + 200) * 4];
    // The disc was written with 240 in byte 0 and 250 in byte 2, so the swapped values prove the
    // change of channel order. All pixels around its centre are alike, so scaling leaves them
    // exact.
    EXPECT_EQ(centre[0], 250);
    EXPECT_EQ(centre[2], 240);
    const std::vector<uint8_t> packed = EncodeMiniShot(scaled);
    ASSERT_EQ(packed.size(), kMiniShotBytes);
    EXPECT_GT(Psnr(scaled, DecodeMiniShot(packed.data())), 30.0);
    // Odd sizes and pitches scale too; wrong sizes are refused.
    EXPECT_EQ(ScaleToMiniShot(frame.data(), 333, 211, w * 4).size(), scaled.size());
    // An empty result is how both functions refuse: here for a frame without width, below for a
    // picture that is not of mini shot size.
    EXPECT_TRUE(ScaleToMiniShot(frame.data(), 0, 10, 0).empty());
    EXPECT_TRUE(EncodeMiniShot(std::vector<uint8_t>(100)).empty());
}

// A frame of other proportions keeps its shapes: a square in the middle
// of a wide or a tall frame is a square in the picture, and the picture's
// middle is the frame's middle.
TEST(MiniShotPicture, AFrameOfOtherProportionsIsCutToTheMiddleNotSquashed) {
    // Each square's side is half the frame's shorter side, so it lies inside the part that is
    // kept. Squeezing 1280 x 720 into 320 x 240 would make the square of 360 come out 90 x 120;
    // cutting the frame to 960 x 720 first gives 120 x 120.
    struct Case {
        int w, h, side;
    } cases[] = {{1280, 720, 360}, {2560, 1080, 540}, {1280, 800, 400}, {600, 800, 300}, {640, 480, 240}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::vector<uint8_t> frame(size_t(c.w) * c.h * 4, 0);
        // Centres the square: for 1280 x 720 it covers rows 180 to 539 and columns 460 to 819. All
        // four bytes are set, so the channel order has no influence.
        for (int y = (c.h - c.side) / 2; y < (c.h + c.side) / 2; ++y)
            for (int x = (c.w - c.side) / 2; x < (c.w + c.side) / 2; ++x)
                for (int k = 0; k < 4; ++k) frame[(size_t(y) * c.w + size_t(x)) * 4 + k] = 255;
        const std::vector<uint8_t> shot = ScaleToMiniShot(frame.data(), c.w, c.h, c.w * 4);
        ASSERT_EQ(shot.size(), size_t(kMiniShotWidth) * kMiniShotHeight * 4);
        // The square's extent in the picture: columns and rows mostly white.
        int x1 = kMiniShotWidth, x2 = -1, y1 = kMiniShotHeight, y2 = -1;
        // The extent starts inside out and grows with each pixel at least half white; blended
        // pixels at the square's edge fall on one side or the other.
        for (int y = 0; y < kMiniShotHeight; ++y)
            for (int x = 0; x < kMiniShotWidth; ++x)
                if (shot[(size_t(y) * kMiniShotWidth + size_t(x)) * 4] >= 128) {
                    x1 = std::min(x1, x), x2 = std::max(x2, x), y1 = std::min(y1, y), y2 = std::max(y2, y);
                }
        // If no pixel was white, the extent is still inside out and the sizes below would mean
        // nothing.
        ASSERT_GE(x2, x1);
        const int sw = x2 - x1 + 1, sh = y2 - y1 + 1;
        EXPECT_NEAR(sw, sh, 2) << "the square became " << sw << " x " << sh;
        // Columns count from 0, so the picture's middle is half of its width less one, not half of
        // its width.
        EXPECT_NEAR((x1 + x2) / 2.0, (kMiniShotWidth - 1) / 2.0, 1.5);
        EXPECT_NEAR((y1 + y2) / 2.0, (kMiniShotHeight - 1) / 2.0, 1.5);
    }
}

}  // namespace
