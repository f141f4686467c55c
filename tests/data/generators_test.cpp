// The generators of the demo game folder: two runs give identical bytes, and
// what they write has the layouts the game reads (.tex textures and fonts,
// the colour ramp, WAVE sounds).

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/texreader.h"
#include "support/tempdir.h"
#include "toolimage.h"

extern char** environ;

namespace fs = std::filesystem;
using quarn::test::TempDir;

namespace {

int RunTool(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Every file below root by its relative path, with its bytes.
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = TempDir::Read(e.path());
    return files;
}

struct Generator {
    const char* name;
    std::vector<std::string> (*args)(const fs::path& out);
};

const Generator kGenerators[] = {
    {"planckcol", [](const fs::path& out) {
         return std::vector<std::string>{QUARN_PLANCKCOL_EXE, (out / "universe/engine/planck.col").string()};
     }},
    {"texgen", [](const fs::path& out) {
         return std::vector<std::string>{QUARN_TEXGEN_EXE, out.string(), QUARN_DEJAVU_DIR "/DejaVuSans.ttf"};
     }},
    {"fontgen", [](const fs::path& out) {
         return std::vector<std::string>{QUARN_FONTGEN_EXE, out.string(), QUARN_DEJAVU_DIR};
     }},
    {"soundgen", [](const fs::path& out) {
         return std::vector<std::string>{QUARN_SOUNDGEN_EXE, out.string(), QUARN_SPEECH_LIST, QUARN_ESPEAK};
     }},
};

void PrintTo(const Generator& g, std::ostream* os) { *os << g.name; }

class GeneratorRuns : public ::testing::TestWithParam<Generator> {};

TEST_P(GeneratorRuns, TwoRunsWriteTheSameFilesByteForByte) {
    TempDir a, b;
    ASSERT_EQ(RunTool(GetParam().args(a.Path())), 0);
    ASSERT_EQ(RunTool(GetParam().args(b.Path())), 0);
    auto first = Tree(a.Path()), second = Tree(b.Path());
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        auto it = second.find(name);
        ASSERT_NE(it, second.end()) << name;
        EXPECT_TRUE(bytes == it->second) << name << " differs between two runs";
        EXPECT_EQ(name.find(".part"), std::string::npos) << "temporary file left behind: " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, GeneratorRuns, ::testing::ValuesIn(kGenerators),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DemoGenerators, RefuseWrongArgumentsAndUnwritableOutput) {
    EXPECT_EQ(RunTool({QUARN_PLANCKCOL_EXE}), 2);
    EXPECT_EQ(RunTool({QUARN_TEXGEN_EXE, "only-one"}), 2);
    EXPECT_EQ(RunTool({QUARN_FONTGEN_EXE}), 2);
    EXPECT_EQ(RunTool({QUARN_SOUNDGEN_EXE, "a", "b"}), 2);
    TempDir t;
    // A regular file where a folder has to be.
    t.Write("blocked", "x");
    EXPECT_EQ(RunTool({QUARN_PLANCKCOL_EXE, (t.Path() / "blocked/planck.col").string()}), 1);
    EXPECT_EQ(RunTool({QUARN_FONTGEN_EXE, t.Path().string(), (t.Path() / "no-fonts-here").string()}), 1);
    t.Write("bad.lst", "sound\\x.wav no tab here\n");
    EXPECT_EQ(RunTool({QUARN_SOUNDGEN_EXE, t.Path().string(), (t.Path() / "bad.lst").string(), "none"}), 1);
    t.Write("escape.lst", "..\\outside.wav\tHello\n");
    EXPECT_EQ(RunTool({QUARN_SOUNDGEN_EXE, t.Path().string(), (t.Path() / "escape.lst").string(), "none"}), 1);
}

// ---- the colour ramp -------------------------------------------------------

std::vector<float> Ramp(const std::string& bytes) {
    std::vector<float> v(bytes.size() / 4);
    for (size_t i = 0; i < v.size(); ++i) {
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i * 4 + k])) << (8 * k);
        std::memcpy(&v[i], &u, 4);
    }
    return v;
}

TEST(DemoPlanckRamp, HoldsFifteenHundredColoursFromBlackThroughRedToBluishWhite) {
    TempDir t;
    fs::path file = t.Path() / "planck.col";
    ASSERT_EQ(RunTool({QUARN_PLANCKCOL_EXE, file.string()}), 0);
    std::string bytes = TempDir::Read(file);
    ASSERT_EQ(bytes.size(), 18000u);
    std::vector<float> c = Ramp(bytes);
    auto R = [&](int i) { return c[i * 3]; };
    auto G = [&](int i) { return c[i * 3 + 1]; };
    auto B = [&](int i) { return c[i * 3 + 2]; };
    for (float v : c) ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << v;

    // Value 0 is black.
    EXPECT_EQ(R(0), 0.0f);
    EXPECT_EQ(G(0), 0.0f);
    EXPECT_EQ(B(0), 0.0f);
    // A cool value glows red: red leads, blue is (nearly) absent.
    EXPECT_GT(R(150), 0.1f);
    EXPECT_GT(R(150), 2 * G(150));
    EXPECT_LT(B(150), 0.01f);
    // Orange at full strength.
    EXPECT_FLOAT_EQ(std::max({R(300), G(300), B(300)}), 1.0f);
    EXPECT_GT(R(300), G(300));
    EXPECT_GT(G(300), B(300));
    // 6500 K is close to white.
    EXPECT_GT(std::min({R(650), G(650), B(650)}), 0.9f);
    // A hot value is bluish white: blue leads, every channel bright.
    EXPECT_FLOAT_EQ(B(1400), 1.0f);
    EXPECT_GT(B(1400), G(1400));
    EXPECT_GT(G(1400), R(1400));
    EXPECT_GT(R(1400), 0.6f);
    // The glow strengthens with the value up to full strength, and blue
    // grows steadily relative to red across the whole ramp.
    for (int i = 1; i < 1500; ++i) {
        if (i <= 300) {
            EXPECT_GE(std::max({R(i), G(i), B(i)}), std::max({R(i - 1), G(i - 1), B(i - 1)})) << i;
        }
        if (i > 100) {
            EXPECT_GE(B(i) / R(i), B(i - 1) / R(i - 1) - 1e-6f) << i;
        }
    }
}

// ---- textures and fonts ----------------------------------------------------

// The generated files of one generator, written once per test program.
const fs::path& Generated(const char* which) {
    static std::map<std::string, std::unique_ptr<TempDir>> dirs;
    auto& dir = dirs[which];
    if (!dir) {
        dir = std::make_unique<TempDir>();
        for (const Generator& g : kGenerators)
            if (std::strcmp(g.name, which) == 0) {
                EXPECT_EQ(RunTool(g.args(dir->Path())), 0) << which;
            }
    }
    return dir->Path();
}

TEST(DemoTextures, EveryTextureParsesWithItsChainsInsideTheFile) {
    int count = 0;
    for (const char* which : {"texgen", "fontgen"})
        for (const auto& e : fs::recursive_directory_iterator(Generated(which))) {
            if (e.path().extension() != ".tex") continue;
            ++count;
            TexInfo info;
            std::string error;
            EXPECT_TRUE(ReadTex(TempDir::Read(e.path()), info, error)) << e.path() << ": " << error;
            EXPECT_TRUE(info.chains[4].present) << e.path() << ": no 32-bit ARGB chain";
        }
    EXPECT_GT(count, 60);
}

TEST(DemoTextures, ReaderRefusesDamagedFiles) {
    std::string good = TempDir::Read(Generated("texgen") / "textures/fx/flare_glow.tex");
    TexInfo info;
    std::string error;
    ASSERT_TRUE(ReadTex(good, info, error)) << error;
    ASSERT_EQ(info.width, 128);
    ASSERT_EQ(info.chains[4].levels.size(), 8u);  // 128 .. 1

    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string badSig = good, cut = good.substr(0, good.size() - 1), badRows = good, farChain = good;
    badSig[3] = 'X';
    badRows[103] = static_cast<char>(0xFF);  // first level claims more rows than the image has
    farChain[15 + 4 * 5] = static_cast<char>(0xF0);  // chain offset past the end
    const Case cases[] = {{"signature", badSig},
                          {"truncated", cut},
                          {"rows", badRows},
                          {"chain offset", farChain},
                          {"header only", good.substr(0, 50)}};
    for (const Case& c : cases) EXPECT_FALSE(ReadTex(c.bytes, info, error)) << c.what;
}

TEST(DemoTextures, AnimatedSheetsSplitIntoWholeCells) {
    // Texture, columns and rows as the animated-texture table lays them out.
    struct Sheet {
        const char* file;
        int columns, rows;
    };
    const Sheet sheets[] = {{"fx/explosion_A", 8, 4}, {"fx/explosion_B", 8, 4}, {"fx/explosion_C", 16, 8},
                            {"fx/explosion_D", 16, 16}, {"fx/ionize_A", 8, 4},   {"fx/ebomb_A", 4, 4},
                            {"fx/mecha", 16, 8}};
    for (const Sheet& s : sheets) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(Generated("texgen") / "textures" / (std::string(s.file) + ".tex")), info, error))
            << s.file << ": " << error;
        EXPECT_EQ(info.width % s.columns, 0) << s.file;
        EXPECT_EQ(info.height % s.rows, 0) << s.file;
        EXPECT_GE(info.width / s.columns, 16) << s.file;
    }
}

TEST(DemoFonts, GlyphPagesDescribeNonOverlappingCellsWithInk) {
    const char* fonts[] = {"ocr", "arial", "arial_28", "aero", "earth"};
    for (const char* font : fonts)
        for (const char* suffix : {"", "__1250", "__1251", "__1252"}) {
            std::string name = std::string(font) + suffix;
            std::string bytes = TempDir::Read(Generated("fontgen") / "textures/fonts" / (name + ".tex"));
            TexInfo info;
            std::string error;
            ASSERT_TRUE(ReadTex(bytes, info, error)) << name << ": " << error;
            ASSERT_GE(info.extra.size(), 4355u) << name;
            FontPage page = ReadFontPage(info.extra);
            ASSERT_GT(page.cellHeight, 0) << name;
            const TexLevel& top = info.chains[4].levels.at(0);

            // Control codes have no glyph, except the overlays' solid cells:
            // 1 the typing cursor, 2 the brush of lines.
            for (int c = 0; c < 32; ++c)
                if (c != 1 && c != 2) EXPECT_EQ(page.advance[c], 0) << name << " control code " << c;
            for (int c : {1, 2}) EXPECT_GT(page.advance[c], 0) << name << " code " << c;
            for (int c : {' ', 'A', 'z', '0', '~'}) EXPECT_GT(page.advance[c], 0) << name << " code " << c;

            std::vector<std::array<int, 4>> cells;  // texel rectangles
            for (int c = 0; c < 256; ++c) {
                if (!page.advance[c]) continue;
                const float* r = page.rect[c];
                int x0 = static_cast<int>(std::lround(r[0] * info.width)), y0 = static_cast<int>(std::lround(r[1] * info.height));
                int x1 = static_cast<int>(std::lround(r[2] * info.width)), y1 = static_cast<int>(std::lround(r[3] * info.height));
                ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 <= info.width && y1 <= info.height) << name << " code " << c;
                // A rectangle is exactly the cell the GUI draws: as wide as
                // the glyph's width and as high as the cell, in texels.
                EXPECT_EQ(x1 - x0, page.advance[c]) << name << " code " << c;
                EXPECT_EQ(y1 - y0, page.cellHeight) << name << " code " << c;
                for (const auto& o : cells)
                    ASSERT_TRUE(x1 <= o[0] || o[2] <= x0 || y1 <= o[1] || o[3] <= y0) << name << " code " << c << " overlaps";
                cells.push_back({x0, y0, x1, y1});
                // Letters and digits carry ink inside their cell; the space none.
                int ink = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) ink += top.Alpha(x, y) > 128;
                if (std::isalnum(c)) {
                    EXPECT_GT(ink, 4) << name << " code " << c;
                }
                if (c == ' ') {
                    EXPECT_EQ(ink, 0) << name;
                }
                if (c == 1 || c == 2) {
                    EXPECT_EQ(ink, page.advance[c] * page.cellHeight) << name << " solid cell " << c;
                }
            }
        }
}

// Each letter's cell holds the letter's whole ink as FreeType draws it at
// the font's size: none is cut at a side of its cell (the hook of "J" and
// "j" reaches left of the pen, and was lost: "Jun" read "|un").
TEST(DemoFonts, CellsHoldTheirLettersWholeInk) {
    const struct {
        const char* file;
        const char* face;
        int cellHeight;
    } fonts[] = {{"arial", "DejaVuSans.ttf", 28},
                 {"aero", "DejaVuSansCondensed-Bold.ttf", 24},
                 {"ocr", "DejaVuSansMono.ttf", 20},
                 {"earth", "DejaVuSans-Bold.ttf", 32}};
    for (const auto& f : fonts) {
        SCOPED_TRACE(f.file);
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(Generated("fontgen") / "textures/fonts" / (std::string(f.file) + ".tex")),
                            info, error))
            << error;
        const FontPage page = ReadFontPage(info.extra);
        const TexLevel& top = info.chains[4].levels.at(0);
        // The size the generator takes: the largest whose ascent and
        // descent fit the cell.
        const std::string face = std::string(QUARN_DEJAVU_DIR) + "/" + f.face;
        int size = f.cellHeight;
        for (;; --size) {
            FontRaster probe;  // a raster opens one face once
            ASSERT_TRUE(probe.Open(face, size));
            if (probe.Ascent() + probe.Descent() <= f.cellHeight || size <= 4) break;
        }
        FontRaster raster;
        ASSERT_TRUE(raster.Open(face, size));
        for (int c = '0'; c <= 'z'; ++c) {
            if (!std::isalnum(c)) continue;
            const FontRaster::Glyph g = raster.Render(uint32_t(c));
            ASSERT_TRUE(g.present && page.advance[c]) << char(c);
            long want = 0, got = 0;
            for (uint8_t v : g.cover) want += v;
            const float* r = page.rect[c];
            for (int y = int(std::lround(r[1] * info.height)); y < int(std::lround(r[3] * info.height)); ++y)
                for (int x = int(std::lround(r[0] * info.width)); x < int(std::lround(r[2] * info.width)); ++x)
                    got += top.Alpha(x, y);
            // A cut column of a stroke loses a few hundredths of a letter.
            EXPECT_NEAR(double(got), double(want), 0.002 * double(want) + 8) << char(c);
        }
    }
}

// Small captions sample the smaller levels: there every letter, the thin
// "I", "l" and "i" too, keeps solid ink at half the size and at least half
// strength at a quarter, instead of fading to grey (averaged alone, a
// stroke one texel wide keeps a quarter of its ink there).
TEST(DemoFonts, SmallerLevelsKeepEveryLettersInkSolid) {
    for (const char* file : {"arial.tex", "aero.tex", "ocr.tex"}) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(Generated("fontgen") / "textures/fonts" / file), info, error)) << error;
        FontPage page = ReadFontPage(info.extra);
        ASSERT_GE(info.chains[4].levels.size(), 3u) << file;
        for (int level : {1, 2}) {
            const TexLevel& l = info.chains[4].levels[level];
            const int inked = level == 1 ? 240 : 128;
            for (int c = '0'; c <= 'z'; ++c) {
                if (!std::isalnum(c) || !page.advance[c]) continue;
                const float* r = page.rect[c];
                int solid = 0;
                for (int y = int(r[1] * l.height); y < int(std::ceil(r[3] * l.height)); ++y)
                    for (int x = int(r[0] * l.width); x < int(std::ceil(r[2] * l.width)); ++x)
                        solid += l.Alpha(x, y) >= inked;
                EXPECT_GT(solid, 0) << file << " level " << level << " code " << char(c);
            }
        }
    }
}

// Drawn as the GUI draws them (quads of whole pixels, sampled at the pixel
// centres they cover) at each of its font scales, with and without
// blending between the smaller levels, and wherever along a line a letter
// falls between two pixels, every letter and digit of every font reaches
// solid ink: the narrow "I" once fell between the samples of its two
// pixels at the small captions' scale and vanished from ship names.
TEST(DemoFonts, EveryLetterLeavesSolidInkAtEveryGuiScale) {
    const float scales[] = {0.3928571f, 0.5f, 0.75f, 1.0f};  // small, medium, large, full
    for (const char* file : {"arial.tex", "aero.tex", "ocr.tex", "earth.tex"}) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(Generated("fontgen") / "textures/fonts" / file), info, error)) << error;
        const FontPage page = ReadFontPage(info.extra);
        for (float scale : scales)
            for (bool trilinear : {false, true})
                for (int c = '0'; c <= 'z'; ++c) {
                    if (!std::isalnum(c)) continue;
                    EXPECT_GE(WeakestGlyphInk(info, page, c, scale, trilinear), kSolidInk)
                        << file << " at scale " << scale << (trilinear ? " trilinear" : "") << ": " << char(c);
                }
    }
}

TEST(DemoFonts, CodePagesPlaceTheirOwnLetters) {
    // Byte 0xC0 is A with grave in 1252, R with acute in 1250 and Cyrillic A
    // in 1251: the same cell size would be a coincidence for at least one
    // pair, so compare the ink instead.
    auto ink = [](const std::string& file, int code) {
        TexInfo info;
        std::string error;
        EXPECT_TRUE(ReadTex(TempDir::Read(Generated("fontgen") / "textures/fonts" / file), info, error)) << error;
        FontPage page = ReadFontPage(info.extra);
        const float* r = page.rect[code];
        const TexLevel& top = info.chains[4].levels.at(0);
        std::string pixels;
        for (int y = static_cast<int>(std::lround(r[1] * info.height)); y < std::lround(r[3] * info.height); ++y)
            for (int x = static_cast<int>(std::lround(r[0] * info.width)); x < std::lround(r[2] * info.width); ++x)
                pixels += static_cast<char>(top.Alpha(x, y));
        return pixels;
    };
    std::string west = ink("arial__1252.tex", 0xC0), central = ink("arial__1250.tex", 0xC0),
                cyrillic = ink("arial__1251.tex", 0xC0);
    EXPECT_NE(west, central);
    EXPECT_NE(west, cyrillic);
    EXPECT_NE(central, cyrillic);
    // The plain name is the 1252 page.
    EXPECT_EQ(TempDir::Read(Generated("fontgen") / "textures/fonts/arial.tex"),
              TempDir::Read(Generated("fontgen") / "textures/fonts/arial__1252.tex"));
}

// ---- sounds -------------------------------------------------------------------

TEST(DemoSounds, EveryFileIsMonoSixteenBitPcmWithData) {
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(Generated("soundgen"))) {
        if (e.path().extension() != ".wav") continue;
        ++count;
        std::string b = TempDir::Read(e.path());
        ASSERT_GE(b.size(), 44u) << e.path();
        auto u32 = [&](size_t o) {
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[o + k])) << (8 * k);
            return v;
        };
        auto u16 = [&](size_t o) {
            return static_cast<uint32_t>(static_cast<uint8_t>(b[o]) | (static_cast<uint8_t>(b[o + 1]) << 8));
        };
        EXPECT_EQ(b.substr(0, 4), "RIFF") << e.path();
        EXPECT_EQ(u32(4), b.size() - 8) << e.path();
        EXPECT_EQ(b.substr(8, 8), "WAVEfmt ") << e.path();
        EXPECT_EQ(u16(20), 1u) << e.path();  // PCM
        EXPECT_EQ(u16(22), 1u) << e.path();  // mono: every sound may be placed in 3D
        EXPECT_EQ(u16(34), 16u) << e.path();
        EXPECT_EQ(b.substr(36, 4), "data") << e.path();
        EXPECT_EQ(u32(40), b.size() - 44) << e.path();
        EXPECT_GT(u32(40), 100u) << e.path();
        // Not silent.
        int peak = 0;
        for (size_t o = 44; o + 1 < b.size(); o += 2) peak = std::max(peak, std::abs(static_cast<int16_t>(u16(o))));
        EXPECT_GT(peak, 3000) << e.path();
    }
    EXPECT_GE(count, 20);
}

}  // namespace
