// Images converted into texture files in each stored kind, with their mip
// levels; block-compressed levels decoded again with libsquish.
#include <squish.h>

#include <algorithm>
#include <cmath>

#include "fixtures.h"
#include "images.h"

using texttest::TexFile;

namespace {

// Converts generated images with TEX_Convert and checks the stored pixels, sizes, mip levels and
// refusals. A test builds pixels with Pattern, Ramp or Flat, saves them through TexDir::Image and
// passes the returned path to TexDir::Convert, which parses the written texture into a Result. The
// expected values are worked out in the tests from the source pixels, so they do not depend on the
// converter's own arithmetic. Frame atlases are the exception to the parsing step: they come out
// as BMP files and are read back as images.
struct TexDir {
    quarn::test::TempDir dir;

    std::string Image(const std::string& name, int w, int h, int comp, const std::vector<uint8_t>& px) {
        std::string path = dir.File(name).string();
        EXPECT_TRUE(texttest::WriteImage(path, w, h, comp, px));
        return path;
    }

    // `tex` and `raw` are filled only after a successful conversion of a kind other than 3, so
    // `code` has to be checked before they are used.
    struct Result {
        int code = -1;
        std::string error;
        TexFile tex;
        std::string raw;
    };
    Result Convert(const std::string& in, int kind, bool mips = false, const std::string& alpha = "",
                   bool normal = false, int normalFormat = 0, int heightPercent = 100, bool invert = false,
                   const std::string& outName = "out/t.tex") {
        Result r;
        std::string out = dir.File(outName).string();
        // An output from an earlier call must not be mistaken for this one's, and the refusal test
        // counts what is left in the folder.
        std::filesystem::remove(out);
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        r.code = TEX_Convert(out.c_str(), in.c_str(), alpha.c_str(), kind, mips, normal, normalFormat,
                             heightPercent, invert, error);
        r.error = error;
        // Kind 3 writes a BMP, which ParseTex could not read; its test opens the file itself.
        if (r.code == 0 && kind != 3) {
            r.raw = quarn::test::TempDir::Read(out);
            std::string why;
            EXPECT_TRUE(texttest::ParseTex(r.raw, r.tex, &why)) << why;
        }
        return r;
    }
};

// A smooth colour pattern with an alpha ramp.
std::vector<uint8_t> Pattern(int w, int h, int comp) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * size_t(comp));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * size_t(comp)];
            // Scaling by w - 1 lets the last column reach exactly 255: with w = 100, x = 33 gives
            // 85 and x = 99 gives 255. The max keeps a side of one pixel from dividing by zero.
            p[0] = uint8_t(x * 255 / std::max(1, w - 1));
            p[1] = uint8_t(y * 255 / std::max(1, h - 1));
            // The division keeps blue within a byte for the sizes used here: at 100x50 it runs
            // from 116 to 152.
            p[2] = uint8_t(128 + (x - y) / 4);
            if (comp == 4) p[3] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));
        }
    return px;
}

// Colours along one line of colour space (what block compression keeps
// well), with an alpha ramp.
std::vector<uint8_t> Ramp(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
            // The weights 180 and 75 add up to 255, so t never wraps. Red, green and blue all
            // follow from t alone, which puts the colours on one line: t = 0 gives (0, 40, 255)
            // and t = 255 gives (255, 167, 170).
            int t = (x * 180 / std::max(1, w - 1) + y * 75 / std::max(1, h - 1));
            p[0] = uint8_t(t);
            p[1] = uint8_t(t / 2 + 40);
            p[2] = uint8_t(255 - t / 3);
            p[3] = uint8_t((x + y) * 255 / std::max(1, w + h - 2));
        }
    return px;
}

std::vector<uint8_t> Flat(int w, int h, int comp, uint8_t v) {
    return std::vector<uint8_t>(size_t(w) * size_t(h) * size_t(comp), v);
}

}  // namespace

TEST(Texture, ImageSitsInTheTopLeftOfAPowerOfTwoLevel) {
    TexDir d;
    auto src = Pattern(100, 50, 3);
    auto r = d.Convert(d.Image("hull.png", 100, 50, 3, src), 0);
    ASSERT_EQ(r.code, 0) << r.error;
    // The header keeps the image's own size, while the level is stored at 128x64, the next powers
    // of two, with 4 bytes per pixel.
    EXPECT_EQ(r.tex.width, 100);
    EXPECT_EQ(r.tex.height, 50);
    EXPECT_EQ(r.tex.slot, 3);  // X8R8G8B8
    ASSERT_EQ(r.tex.levels.size(), 1u);
    EXPECT_EQ(r.tex.levels[0].rows, 64);
    EXPECT_EQ(r.tex.levels[0].bytesPerRow, 128 * 4);
    EXPECT_EQ(r.tex.auxOffset, 0u);
    EXPECT_EQ(r.tex.auxSize, 0u);
    const auto& b = r.tex.levels[0].bytes;
    // First, inner and last rows and columns, so a shifted or scaled image would show up at the
    // far corner.
    for (int y : {0, 17, 49})
        for (int x : {0, 33, 99}) {
            const uint8_t* p = &b[size_t(y) * 512 + size_t(x) * 4];
            const uint8_t* s = &src[(size_t(y) * 100 + size_t(x)) * 3];
            // Pixels are stored blue, green, red, while the source holds red first.
            EXPECT_EQ(p[0], s[2]);
            EXPECT_EQ(p[1], s[1]);
            EXPECT_EQ(p[2], s[0]);
        }
    // Pixel (120, 60) lies inside the 128x64 level but outside the 100x50 image, where the padding
    // must be black. The fourth byte is left unchecked.
    const uint8_t* outside = &b[size_t(60) * 512 + size_t(120) * 4];
    EXPECT_EQ(outside[0] | outside[1] | outside[2], 0);

    auto tiny = d.Convert(d.Image("tiny.png", 2, 2, 3, Flat(2, 2, 3, 9)), 0);
    ASSERT_EQ(tiny.code, 0);
    // Two is already a power of two, yet the level has 4 rows of 4 pixels: stored sides do not go
    // below 4 for the top level.
    EXPECT_EQ(tiny.tex.levels[0].rows, 4);
    EXPECT_EQ(tiny.tex.levels[0].bytesPerRow, 16);
}

// Every stored kind, with and without alpha, with mip levels; decoding each
// level gives back the box-filtered image within the format's error.
TEST(Texture, EveryKindWithMipsDecodesBackWithinItsError) {
    TexDir d;
    const int w = 32, h = 16;
    // Largest error per channel (16-bit kinds: one quantisation step plus
    // dithering), or for block compression the root mean square error.
    const struct {
        int kind, comp, slot, maxError;
    } cases[] = {
        {0, 3, 3, 0}, {0, 4, 4, 0}, {1, 3, 0, 9}, {1, 4, 1, 18}, {2, 3, 6, 10}, {2, 4, 8, 10},
    };
    for (const auto& k : cases) {
        // Block compression gets the ramp, because the pattern's independent channels would exceed
        // the error limits set for it. Both sources have four channels, even for cases whose file
        // has three.
        auto src = k.kind == 2 ? Ramp(w, h) : Pattern(w, h, 4);
        std::string name = "img" + std::to_string(k.kind) + "_" + std::to_string(k.comp) + ".tga";
        std::vector<uint8_t> file = src;
        // The file loses its alpha, and the reference gets 255 in its place, which is also what
        // decoding gives for the kinds stored without alpha. All four channels can then be
        // compared in every case.
        if (k.comp == 3) {
            file.clear();
            for (size_t i = 0; i < src.size(); i += 4)
                file.insert(file.end(), {src[i], src[i + 1], src[i + 2]});
            for (size_t i = 3; i < src.size(); i += 4) src[i] = 255;
        }
        auto r = d.Convert(d.Image(name, w, h, k.comp, file), k.kind, true);
        ASSERT_EQ(r.code, 0) << r.error;
        EXPECT_EQ(r.tex.slot, k.slot) << name;
        ASSERT_EQ(r.tex.levels.size(), 6u) << name;  // 32x16 down to 1x1
        // Reference chain: 2x2 box averages.
        std::vector<uint8_t> ref = src;
        int lw = w, lh = h;
        for (size_t l = 0; l < r.tex.levels.size(); ++l) {
            const auto& level = r.tex.levels[l];
            bool block = k.kind == 2;
            // A block covers 4x4 pixels and takes 8 bytes as DXT1 (slot 6) or 16 as DXT3 (slot 8).
            // Level 2 is 8x4, so it has one row of two blocks, 16 or 32 bytes; the levels below it
            // still take one whole block.
            int blockBytes = k.slot == 6 ? 8 : 16;
            EXPECT_EQ(level.rows, block ? std::max(1, lh / 4) : lh) << name << " level " << l;
            EXPECT_EQ(level.bytesPerRow,
                      block ? std::max(1, lw / 4) * blockBytes : lw * (k.kind == 0 ? 4 : 2))
                << name << " level " << l;
            std::vector<uint8_t> got(size_t(lw) * size_t(lh) * 4);
            if (block) {
                // The output is RGBA for exactly lw x lh pixels; the parts of a block beyond a
                // small level's edge are not written.
                squish::DecompressImage(got.data(), lw, lh, level.bytes.data(),
                                        k.slot == 6 ? squish::kDxt1 : squish::kDxt3);
            } else {
                for (int i = 0; i < lw * lh; ++i) {
                    // Indexing by i alone works because rows have no padding: both sides are
                    // already powers of two, and the row size was checked above.
                    const uint8_t* p = &level.bytes[size_t(i) * (k.kind == 0 ? 4 : 2)];
                    uint8_t* g = &got[size_t(i) * 4];
                    if (k.kind == 0) {
                        g[0] = p[2], g[1] = p[1], g[2] = p[0], g[3] = k.slot == 4 ? p[3] : 255;
                    } else {
                        // Two bytes, low byte first. Slot 0 holds 5, 6 and 5 bits of red, green
                        // and blue; the other slot holds four bits each, with alpha on top.
                        unsigned v = p[0] | (p[1] << 8);
                        if (k.slot == 0) {
                            g[0] = uint8_t(((v >> 11) & 31) * 255 / 31);
                            g[1] = uint8_t(((v >> 5) & 63) * 255 / 63);
                            g[2] = uint8_t((v & 31) * 255 / 31);
                            g[3] = 255;
                        } else {
                            // Multiplying by 17 spreads 0 to 15 evenly over 0 to 255: 15 * 17 =
                            // 255.
                            g[3] = uint8_t(((v >> 12) & 15) * 17);
                            g[0] = uint8_t(((v >> 8) & 15) * 17);
                            g[1] = uint8_t(((v >> 4) & 15) * 17);
                            g[2] = uint8_t((v & 15) * 17);
                        }
                    }
                }
            }
            // Both measures run over all four channels, so a wrong alpha fails as well. The
            // uncompressed and 16-bit kinds get one extra step of tolerance below level 0, where
            // the averages may round differently.
            int worst = 0;
            double squares = 0;
            for (size_t i = 0; i < got.size(); ++i) {
                int e = std::abs(int(got[i]) - int(ref[i]));
                worst = std::max(worst, e);
                squares += double(e) * e;
            }
            // The mean alone could hide a few badly wrong pixels in a large level, so the worst
            // single channel is capped at 40 too.
            if (block) {
                EXPECT_LE(std::sqrt(squares / double(got.size())), k.maxError) << name << " level " << l;
                EXPECT_LE(worst, 40) << name << " level " << l;
            } else
                EXPECT_LE(worst, k.maxError + (l > 0 ? 1 : 0)) << name << " level " << l;
            // Next reference level.
            int nw = std::max(1, lw / 2), nh = std::max(1, lh / 2);
            std::vector<uint8_t> next(size_t(nw) * size_t(nh) * 4);
            // 2 while a side still halves and 1 once it has reached a single pixel. Going from 2x1
            // to 1x1 gives fx = 2 and fy = 1, an average of two pixels instead of four.
            int fx = lw / nw, fy = lh / nh;
            for (int y = 0; y < nh; ++y)
                for (int x = 0; x < nw; ++x)
                    for (int c = 0; c < 4; ++c) {
                        int sum = 0;
                        for (int j = 0; j < fy; ++j)
                            for (int i = 0; i < fx; ++i)
                                sum += ref[((size_t(y * fy + j) * size_t(lw)) + size_t(x * fx + i)) * 4 +
                                           size_t(c)];
                        // Adding half the pixel count rounds to the nearest value: a sum of 10
                        // over four pixels gives (10 + 2) / 4 = 3, where plain division would give
                        // 2.
                        next[(size_t(y) * size_t(nw) + size_t(x)) * 4 + size_t(c)] =
                            uint8_t((sum + fx * fy / 2) / (fx * fy));
                    }
            // Each reference level is made from the rounded reference above it, never from decoded
            // data, so compression errors do not pass from level to level.
            ref = next;
            lw = nw;
            lh = nh;
        }
    }
}

TEST(Texture, NormalMapsFromHeights) {
    TexDir d;
    // Equal heights everywhere give a normal pointing straight out: both sideways parts are 0 and
    // become 128, and the outward part is 1 and becomes 127 + 128 = 255.
    std::string grey = d.Image("grey.png", 8, 8, 3, Flat(8, 8, 3, 100));
    auto flat = d.Convert(grey, 2, false, "", true, 0);
    ASSERT_EQ(flat.code, 0) << flat.error;
    EXPECT_EQ(flat.tex.slot, 3);  // kind 0 without alpha, whatever kind was asked
    const uint8_t* p = flat.tex.levels[0].bytes.data();
    EXPECT_EQ(p[0], 255);  // blue
    EXPECT_EQ(p[1], 128);  // green
    EXPECT_EQ(p[2], 128);  // red
    EXPECT_EQ(p[3], 255);

    // Selector 1 halves both sides, 8x8 to 4x4. Selector 2 keeps no such check here but must yield
    // slot 6, and 3 is refused with the same text as an unreadable image.
    auto half = d.Convert(grey, 0, false, "", true, 1);
    ASSERT_EQ(half.code, 0);
    EXPECT_EQ(half.tex.width, 4);
    EXPECT_EQ(half.tex.height, 4);
    EXPECT_EQ(half.tex.levels[0].rows, 4);
    auto dxt = d.Convert(grey, 0, false, "", true, 2);
    ASSERT_EQ(dxt.code, 0);
    EXPECT_EQ(dxt.tex.slot, 6);
    auto badSelector = d.Convert(grey, 0, false, "", true, 3);
    EXPECT_EQ(badSelector.code, 1);
    EXPECT_EQ(badSelector.error, "cannot read input");

    // A ramp across x: the slope scales with the height percentage.
    std::vector<uint8_t> ramp(16 * 4 * 3);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 16; ++x)
            for (int c = 0; c < 3; ++c) ramp[(size_t(y) * 16 + size_t(x)) * 3 + size_t(c)] = uint8_t(x * 16);
    std::string rampPath = d.Image("ramp.png", 16, 4, 3, ramp);
    for (int percent : {100, 250}) {
        auto r = d.Convert(rampPath, 0, false, "", true, 0, percent);
        ASSERT_EQ(r.code, 0);
        // Neighbouring heights differ by 16 of 255. At 100 percent dx is about 0.063 and red
        // becomes 120; at 250 percent dx is about 0.157 and red becomes 108. Green stays 128
        // because the height does not change along y.
        float dx = (16.0f / 255.0f) * (percent * 0.01f);
        float len = std::sqrt(dx * dx + 1.0f);
        const uint8_t* q = &r.tex.levels[0].bytes[size_t(3) * 4];  // pixel (3, 0)
        EXPECT_EQ(q[2], uint8_t(int(-dx / len * 127.0f + 128.0f))) << percent;
        EXPECT_EQ(q[1], 128) << percent;
    }
}

TEST(Texture, AlphaFromASecondImage) {
    TexDir d;
    std::string colour = d.Image("c.png", 8, 4, 3, Flat(8, 4, 3, 200));
    // White on the left half and black on the right. The mask file has no alpha channel of its
    // own, so the alpha has to come from its colours.
    std::vector<uint8_t> mask(8 * 4 * 3, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 3; ++c) mask[(size_t(y) * 8 + size_t(x)) * 3 + size_t(c)] = 255;
    std::string alpha = d.Image("a.bmp", 8, 4, 3, mask);
    for (bool invert : {false, true}) {
        auto r = d.Convert(colour, 0, false, alpha, false, 0, 100, invert);
        ASSERT_EQ(r.code, 0) << r.error;
        // Slot 4 in place of 3, although the colour image was saved with three channels.
        EXPECT_EQ(r.tex.slot, 4);  // the image now has alpha
        const auto& b = r.tex.levels[0].bytes;
        EXPECT_EQ(b[3], invert ? 0 : 255);                  // (0, 0)
        EXPECT_EQ(b[size_t(6) * 4 + 3], invert ? 255 : 0);  // (6, 0)
        EXPECT_EQ(b[2], 200);                               // colour stays
    }
}

TEST(Texture, FrameSequenceBecomesABmpAtlas) {
    TexDir d;
    // Each frame is a flat grey of 5 times its number, so a pixel tells which frame it came from.
    // The largest, 40 * 5 = 200, fits a byte, and 0 remains free to mean an empty cell.
    for (int f = 1; f <= 40; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "fx/boom%04d.png", f);
        d.Image(name, 64, 64, 3, Flat(64, 64, 3, uint8_t(f * 5)));
    }
    auto r =
        d.Convert(d.dir.File("fx/boom0001.png").string(), 3, true, "", false, 0, 100, false, "out/boom.bmp");
    ASSERT_EQ(r.code, 0) << r.error;
    int w = 0, h = 0;
    std::vector<uint8_t> atlas;
    ASSERT_TRUE(texttest::ReadImage(d.dir.File("out/boom.bmp").string(), w, h, atlas));
    // Sixteen frames of 64 pixels fill a row of 1024. Forty frames need three rows, 192 pixels,
    // and the height goes up to the next power of two, 256. Only the first frame's path was
    // passed; the others are found by their numbers.
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 256);
    auto at = [&](int x, int y) { return atlas[(size_t(y) * size_t(w) + size_t(x)) * 4]; };
    EXPECT_EQ(at(10, 10), 5);               // frame 1
    EXPECT_EQ(at(15 * 64 + 3, 3), 16 * 5);  // frame 16, end of the first row
    EXPECT_EQ(at(3, 64 + 3), 17 * 5);       // frame 17 starts the second row
    // Frame 40 has index 39: row 39 / 16 = 2, which starts at y = 128, and column 39 % 16 = 7.
    EXPECT_EQ(at(7 * 64 + 1, 128 + 1), 40 * 5);
    EXPECT_EQ(at(8 * 64 + 1, 128 + 1), 0);  // no frame 41
}

TEST(Texture, AuxiliaryBytesTravelAtTheEnd) {
    TexDir d;
    std::string in = d.Image("hull.png", 4, 4, 3, Flat(4, 4, 3, 1));
    // The file is never passed to the converter; it is picked up because it lies beside hull.png
    // with the same base name.
    d.dir.Write("hull.aux", "extra bytes");
    auto r = d.Convert(in, 0);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(std::string(r.tex.aux.begin(), r.tex.aux.end()), "extra bytes");
    // The extra bytes end exactly where the file ends, with nothing after them.
    EXPECT_EQ(r.tex.auxOffset + r.tex.auxSize, r.raw.size());
}

TEST(Texture, UnreadableInputsAndUnwritableOutputsAreRefusedWithoutFiles) {
    TexDir d;
    std::string good = d.Image("good.png", 8, 8, 3, Flat(8, 8, 3, 1));
    // One fault per case, with everything else valid. Kinds 4 and -1 lie just outside the accepted
    // 0 to 3, and trunc.png keeps the first 40 bytes of a good PNG, so it starts like an image but
    // breaks off. All of them must give the same error text.
    const struct {
        std::string input;
        int kind;
        std::string alpha;
    } cases[] = {
        {d.dir.Write("junk.tga", std::string(300, '\x07')).string(), 0, ""},
        {d.dir.Write("text.png", "this is not an image\n").string(), 0, ""},
        {d.dir.Write("trunc.png", quarn::test::TempDir::Read(good).substr(0, 40)).string(), 0, ""},
        {(d.dir.Path() / "missing.png").string(), 0, ""},
        {good, 4, ""},
        {good, -1, ""},
        {good, 0, (d.dir.Path() / "missing_alpha.png").string()},
        {d.Image("abc.png", 8, 8, 3, Flat(8, 8, 3, 1)), 3, ""},        // sequence name too short
        {d.Image("odd0001.png", 12, 8, 3, Flat(12, 8, 3, 1)), 3, ""},  // frame side not a power of two
        {d.Image("wide0001.png", 8192, 4, 3, Flat(8192, 4, 3, 1)), 3, ""},
    };
    for (const auto& k : cases) {
        auto r = d.Convert(k.input, k.kind, false, k.alpha);
        EXPECT_EQ(r.code, 1) << k.input;
        EXPECT_EQ(r.error, "cannot read input") << k.input;
    }
    EXPECT_EQ(meshtest::FilesIn(d.dir.Path() / "out"), 0u);
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    std::string out = (d.dir.Path() / "no_such_folder" / "t.tex").string();
    // The input is good, so only the absent folder can make this fail. The alpha path is null
    // here, where TexDir::Convert passes an empty string; both mean no second image.
    EXPECT_EQ(TEX_Convert(out.c_str(), good.c_str(), nullptr, 0, false, false, 0, 100, false, error), 1);
    EXPECT_STREQ(error, "cannot write output");
}
