#include <algorithm>
#include <cstring>
#include <string>
#include <filesystem>
#include <functional>

#include "basic/app/dapplication.h"
#include "meshconv/meshconv.h"
#include "texfixture.h"
#include "toolimage.h"

using namespace textest;

namespace {

class TextureLoad : public TexFixture {
protected:
    void SetUp() override { ASSERT_TRUE(MakeSpace(false)); }
    // The bytes of level `level` of the device texture.
    std::vector<uint8_t> LevelBytes(DTexture* t, uint32_t level) {
        GfxLockedRect lr{};
        EXPECT_GE(t->Texture->LockRect(0, level, &lr, GFXLOCK_READONLY), 0);
        const auto* p = static_cast<const uint8_t*>(lr.pBits);
        std::vector<uint8_t> v(p, p + t->Texture->LevelBytes(level));
        t->Texture->UnlockRect(0, level);
        return v;
    }
};

}  // namespace

// The loader's preference: 8 bits first, then 32, 16 and the block formats;
// never a bump format, never an unsupported row, never the 64/128-bit rows.
TEST(TexFormats, ChooseFormatFollowsThePreferenceTable) {
    struct Case {
        std::vector<int> stored;
        std::vector<int> unsupported;
        int expected;
    } cases[] = {
        {{4, 10}, {}, 4},                                // 32-bit before DXT
        {{0, 10}, {}, 0},                                // 16-bit before DXT
        {{0, 3}, {}, 3},                                 // 32-bit before 16-bit
        {{3, 4}, {}, 3},                                 // row order within a width
        {{5, 4}, {}, 5},                                 // 8 bits first when supported
        {{5, 4}, {5}, 4},                                // ... and skipped when not
        {{4, 10}, {3, 4}, 10},                           // DXT when the 32-bit rows are not supported
        {{11, 12, 10}, {}, 10},                          // bump rows never
        {{11}, {}, -1},         {{13, 14, 15}, {}, -1},  // 64- and 128-bit rows never
        {{}, {}, -1},
    };
    for (const Case& c : cases) {
        TexFileHeader h;
        for (int f : c.stored) h.Chains[f].Levels = 1;
        bool supported[TEX_FORMAT_COUNT];
        for (bool& s : supported) s = true;
        for (int f : c.unsupported) supported[f] = false;
        EXPECT_EQ(TexChooseFormat(h, supported), c.expected)
            << "first stored " << (c.stored.empty() ? -1 : c.stored[0]);
    }
}

TEST_F(TextureLoad, FileWithA32BitAndADxtChainLoadsThe32BitChain) {
    Put("both", BuildTex(16, 16, {MakeChain(10, 16, 16, 5, 0x10), MakeChain(4, 16, 16, 5, 0x40)}));
    DTexture* t = DTexture::GetTexture(ds_.get(), "both");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format, 4);
    EXPECT_EQ(t->Texture->Format(), GFXFMT_A8R8G8B8);
    EXPECT_EQ(LevelBytes(t, 0)[0], 0x40);
    t->Release();

    // A device without the 32-bit rows takes the DXT5 chain.
    ds_->TextureFormatSupported[3] = ds_->TextureFormatSupported[4] = false;
    Put("both2", BuildTex(16, 16, {MakeChain(10, 16, 16, 5, 0x10), MakeChain(4, 16, 16, 5, 0x40)}));
    t = DTexture::GetTexture(ds_.get(), "both2");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format, 10);
    EXPECT_EQ(t->Texture->Format(), GFXFMT_DXT5);
    EXPECT_EQ(t->MipCount, 5);
    EXPECT_EQ(LevelBytes(t, 0), std::vector<uint8_t>(256, 0x10));  // 4 x 4 blocks of 16 bytes
    t->Release();
}

// Texture quality skips top levels: never the last level, never below 4
// texels a side; the device texture starts at the first level read.
TEST_F(TextureLoad, MipReductionFollowsTheQualityOption) {
    struct Case {
        int quality, w, h, levels;
        int reduce, deviceLevels, deviceW, deviceH;
    } cases[] = {
        {0, 128, 128, 8, 2, 6, 32, 32},  // eight levels load six
        {1, 128, 128, 8, 1, 7, 64, 64}, {2, 128, 128, 8, 0, 8, 128, 128},
        {0, 64, 64, 1, 0, 1, 64, 64},   // a single level whatever the quality
        {0, 16, 8, 5, 1, 4, 8, 4},      // 16 x 8 keeps reduce 1 (4 x 2 would be too small)
        {0, 100, 50, 8, 2, 6, 32, 16},  // sides rounded up to powers of two first
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << " " << c.w << "x" << c.h);
        ds_->TexQuality = c.quality;
        const std::string name = "q" + std::to_string(n++);
        Put(name, BuildTex(uint16_t(c.w), uint16_t(c.h),
                           {MakeChain(4, uint32_t(c.w), uint32_t(c.h), c.levels, 1)}));
        DTexture* t = DTexture::GetTexture(ds_.get(), name.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->MipReduce, c.reduce);
        EXPECT_EQ(int(t->Texture->Levels()), c.deviceLevels);
        EXPECT_EQ(int(t->Texture->Width()), c.deviceW);
        EXPECT_EQ(int(t->Texture->Height()), c.deviceH);
        EXPECT_EQ(t->Width, c.w);
        // Level 0 of the device holds file level `reduce` (its bytes are 1 + level).
        EXPECT_EQ(LevelBytes(t, 0).front(), uint8_t(1 + c.reduce));
        EXPECT_EQ(LevelBytes(t, uint32_t(c.deviceLevels - 1)).back(), uint8_t(c.levels));
        uint32_t bytes = 0;
        for (int l = 0; l < c.deviceLevels; ++l) bytes += t->Texture->LevelBytes(uint32_t(l));
        EXPECT_EQ(t->LoadedBytes, bytes);
        t->Release();
    }
}

TEST_F(TextureLoad, NamesAreCaseBlindWithoutExtensionAndKeepTheExtraData) {
    Put("fx/ring", BuildTex(8, 8, {MakeChain(4, 8, 8, 1, 9)}, "glyph table"));
    DTexture* a = DTexture::GetTexture(ds_.get(), "FX\\Ring.tex");
    DTexture* b = DTexture::GetTexture(ds_.get(), "fx\\ring");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->Refs, 2);
    ASSERT_EQ(a->ExtraSize, 11u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->Extra), a->ExtraSize), "glyph table");
    EXPECT_EQ(CountLines(Log(), "loading texture"), 1);
    EXPECT_EQ(ds_->ResourcesLoaded, 1);
    a->Release();
    EXPECT_EQ(b->Release(), 0);
    EXPECT_EQ(b->Release(), 0);  // never below 0
    // Unreferenced, it stays cached until a trim.
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), "fx\\ring"), a);
    a->Release();
}

// The budget counts loaded bytes; a trim destroys unreferenced textures from
// the least recently used end until the rest fits; a referenced texture is
// never destroyed.
TEST_F(TextureLoad, CacheEvictsLeastRecentlyUsedByItsBudget) {
    for (const char* n : {"a", "b", "c", "d"}) Put(n, BuildTex(16, 16, {MakeChain(4, 16, 16, 1, 0)}));
    ds_->TextureBudget = 2048;  // two textures of 16 x 16 x 4 bytes
    DTexture* a = DTexture::GetTexture(ds_.get(), "a");
    DTexture* b = DTexture::GetTexture(ds_.get(), "b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->LoadedBytes, 1024u);
    a->Release();
    b->Release();
    // A hit makes "a" the most recent: "b" is the one to go.
    DTexture::GetTexture(ds_.get(), "a")->Release();
    DTexture* c = DTexture::GetTexture(ds_.get(), "c");
    ASSERT_NE(c, nullptr);
    auto& names = TextureNameMap(ds_.get());
    EXPECT_TRUE(names.Find("a") != names.end() && names.Find("a")->second == a);
    EXPECT_TRUE(names.Find("b") == names.end());
    EXPECT_EQ(ds_->TextureTotal, 2048u);
    EXPECT_EQ(ds_->Textures.Count(), 2);

    // Everything referenced: over budget, nothing goes.
    DTexture* a2 = DTexture::GetTexture(ds_.get(), "a");
    DTexture* d = DTexture::GetTexture(ds_.get(), "d");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(ds_->Textures.Count(), 3);
    EXPECT_EQ(ds_->TextureTotal, 3072u);
    a2->Release();
    c->Release();
    d->Release();

    // "b" loads again (a second "loading" line).
    DTexture* b2 = DTexture::GetTexture(ds_.get(), "b");
    ASSERT_NE(b2, nullptr);
    EXPECT_EQ(CountLines(Log(), "loading texture \"b\""), 2);
    b2->Release();
}

TEST_F(TextureLoad, AFailedNameIsCachedAsFailedAndTriedAgain) {
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), "late"), nullptr);
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), "late"), nullptr);
    EXPECT_EQ(CountLines(Log(), "loading texture \"late\""), 2);
    auto& names = TextureNameMap(ds_.get());
    ASSERT_TRUE(names.Find("late") != names.end());
    EXPECT_EQ(names.Find("late")->second, nullptr);
    EXPECT_EQ(ds_->Textures.Count(), 0);  // failed textures do not stay in the list

    Put("late", BuildTex(8, 8, {MakeChain(4, 8, 8, 1, 0)}));
    DTexture* t = DTexture::GetTexture(ds_.get(), "late");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(names.Find("late")->second, t);
    t->Release();
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), ""), nullptr);
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), std::string(300, 'x').c_str()), nullptr);
}

// Damaged files: no texture, a log line naming the fault, no read outside
// the file (the sanitizers watch), and the next request tries again.
TEST_F(TextureLoad, DamagedFilesGiveNoTextureAndALogLine) {
    const std::string good = BuildTex(16, 16, {MakeChain(4, 16, 16, 5, 0)});
    const size_t slot = SlotAt(4);
    const uint32_t chainAt = GetU32(good, slot);
    struct Case {
        const char* what;
        std::function<std::string()> make;
        const char* logText;
    } cases[] = {
        {"wrong signature",
         [&] {
             std::string s = good;
             s[7] = 'D';
             return s;
         },
         "wrong signature"},
        {"short header", [&] { return good.substr(0, 60); }, "shorter than its header"},
        {"rows beyond the level",
         [&] {
             std::string s = good;
             PutU16(s, chainAt, 17);
             return s;
         },
         "holds 17 rows"},
        {"row longer than the level",
         [&] {
             std::string s = good;
             PutU16(s, chainAt + 2, 68);
             return s;
         },
         "the level takes 16 of 64"},
        {"rows x bytes past a small level",
         [&] {
             // Level 4 of 16 x 16 is 1 x 1 (one row of 4 bytes).
             std::string s = good;
             PutU16(s, s.size() - 4 - 4, 2);
             return s;
         },
         "chain 4 level 4 holds 2 rows"},
        {"chain offset past the end",
         [&] {
             std::string s = good;
             PutU32(s, slot, uint32_t(s.size() + 100));
             return s;
         },
         "outside the file"},
        {"chain offset inside the header",
         [&] {
             std::string s = good;
             PutU32(s, slot, 40);
             return s;
         },
         "outside the file"},
        {"truncated chain", [&] { return good.substr(0, good.size() - 3); }, "runs past the end of the file"},
        {"overlapping chains",
         [&] {
             std::string s = good;
             PutU32(s, SlotAt(3), chainAt + 4);
             s[SlotAt(3) + 4] = 1;
             return s;
         },
         "overlap"},
        {"too many levels",
         [&] {
             std::string s = good;
             s[slot + 4] = 6;
             return s;
         },
         "has 6 levels"},
        {"zero width",
         [&] {
             std::string s = good;
             PutU16(s, 11, 0);
             return s;
         },
         "image size"},
        {"extra size without offset",
         [&] {
             std::string s = good;
             PutU32(s, 99, 10);
             return s;
         },
         "without an offset"},
        {"extra past the end",
         [&] {
             std::string s = good;
             PutU32(s, 95, uint32_t(s.size() - 2));
             PutU32(s, 99, 10);
             return s;
         },
         "extra data"},
        {"only a bump chain", [&] { return BuildTex(16, 16, {MakeChain(11, 16, 16, 1, 0)}); },
         "no stored format"},
        {"only a 64-bit chain", [&] { return BuildTex(16, 16, {MakeChain(13, 16, 16, 1, 0)}); },
         "no stored format"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "bad" + std::to_string(n++);
        Put(name, c.make());
        EXPECT_EQ(DTexture::GetTexture(ds_.get(), name.c_str()), nullptr);
        const std::string log = Log();
        EXPECT_EQ(CountLines(log, "loading texture \"" + name + "\""), 1);
        EXPECT_NE(log.find("texture \"" + name + "\": "), std::string::npos);
        EXPECT_NE(log.find(c.logText), std::string::npos)
            << log.substr(log.size() > 400 ? log.size() - 400 : 0);
    }
    EXPECT_EQ(ds_->Textures.Count(), 0);
    // The good file loads.
    Put("fine", good);
    DTexture* t = DTexture::GetTexture(ds_.get(), "fine");
    ASSERT_NE(t, nullptr);
    t->Release();
}

// The default pool (no managed resources) fills a system-memory copy and
// moves it into the device texture.
TEST_F(TextureLoad, DefaultPoolTexturesAreFilledThroughACopy) {
    ds_->ManagedResources = false;
    Put("plain", BuildTex(8, 8, {MakeChain(4, 8, 8, 4, 7)}));
    DTexture* t = DTexture::GetTexture(ds_.get(), "plain");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Texture->Pool(), uint32_t(GFXPOOL_DEFAULT));
    EXPECT_EQ(LevelBytes(t, 1).front(), 8);
    t->Release();
}

// Textures drawn by the demo game's generators and by the converter library
// load, pixels and extra data as written.
TEST_F(TextureLoad, GeneratorAndConverterTexturesLoad) {
    Image im(20, 12);  // not a power of two: rows shorter than the level
    im.Fill(Rgba{0, 0, 0, 0});
    im.Set(0, 0, Rgba{1.0f, 0.5f, 0.0f, 1.0f});
    im.Set(19, 11, Rgba{0.0f, 0.0f, 1.0f, 1.0f});
    std::vector<uint8_t> page = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> bytes = EncodeTex(im, true, page);
    Put("gen", std::string(bytes.begin(), bytes.end()));
    DTexture* t = DTexture::GetTexture(ds_.get(), "gen");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format, 4);
    EXPECT_EQ(t->AllocWidth, 32);
    EXPECT_EQ(t->AllocHeight, 16);
    std::vector<uint8_t> top = LevelBytes(t, 0);
    EXPECT_EQ(top[0], 0);                              // blue
    EXPECT_EQ(top[1], 128);                            // green (0.5)
    EXPECT_EQ(top[2], 255);                            // red
    EXPECT_EQ(top[3], 255);                            // alpha
    const size_t last = size_t(11) * 32 * 4 + 19 * 4;  // pitch of the 32-wide level
    EXPECT_EQ(top[last], 255);
    EXPECT_EQ(top[last + 2], 0);
    ASSERT_EQ(t->ExtraSize, 5u);
    EXPECT_EQ(std::memcmp(t->Extra, page.data(), 5), 0);
    t->Release();

    // A DXT1 file written by the converter library from an 8 x 8 BMP.
    std::string bmp(54, '\0');
    bmp[0] = 'B', bmp[1] = 'M';
    PutU32(bmp, 2, 54 + 8 * 8 * 3);
    PutU32(bmp, 10, 54);
    PutU32(bmp, 14, 40);
    PutU32(bmp, 18, 8);
    PutU32(bmp, 22, 8);
    PutU16(bmp, 26, 1);
    PutU16(bmp, 28, 24);
    for (int i = 0; i < 64; ++i) bmp += std::string("\x20\x80\xF0", 3);
    const auto in = dir_.Write("src.bmp", bmp);
    const auto out = dir_.File("textures/conv.tex");
    char error[256] = {};
    ASSERT_EQ(
        TEX_Convert(out.string().c_str(), in.string().c_str(), "", 2, true, false, 0, 100, false, error), 0)
        << error;
    CVDisk::ForgetListings();
    t = DTexture::GetTexture(ds_.get(), "conv");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Format, 6);
    EXPECT_EQ(t->MipCount, 4);  // 8, 4, 2, 1
    EXPECT_EQ(t->Texture->Format(), GFXFMT_DXT1);
    t->Release();
}

// Images whose sides are not powers of two: the writer stores every level
// with power-of-two sides (the image in its top-left corner, the rest
// clear), and the reader gives back the image's size and texels.
TEST_F(TextureLoad, ImagesOfAnySizeRoundTripThroughWriterAndReader) {
    struct Case {
        int w, h, levelW, levelH, levels;
    } cases[] = {{64, 24, 64, 32, 7}, {160, 84, 256, 128, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        Image im(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) im.Set(x, y, Rgba{x / 255.0f, y / 255.0f, 0.5f, 1.0f});
        const std::vector<uint8_t> bytes = EncodeTex(im, true, {});
        ASSERT_GT(bytes.size(), 103u);
        auto u16 = [&](size_t at) { return int(bytes[at] | bytes[at + 1] << 8); };
        auto u32 = [&](size_t at) {
            return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
                   uint32_t(bytes[at + 3]) << 24;
        };
        EXPECT_EQ(u16(11), c.w);
        EXPECT_EQ(u16(13), c.h);
        // The 32-bit ARGB slot: its levels, each rows x bytes per row.
        ASSERT_EQ(bytes[15 + 5 * 4 + 4], c.levels);
        size_t at = u32(15 + 5 * 4);
        for (int l = 0; l < c.levels; ++l) {
            const int lw = std::max(1, c.levelW >> l), lh = std::max(1, c.levelH >> l);
            ASSERT_LE(at + 4, bytes.size());
            EXPECT_EQ(u16(at), lh) << "level " << l;
            EXPECT_EQ(u16(at + 2), lw * 4) << "level " << l;
            if (l == 0) {
                // Inside the image its texels; right of it and below it clear.
                const size_t rows = at + 4;
                EXPECT_EQ(bytes[rows + (size_t(c.h - 1) * lw + c.w - 1) * 4 + 3], 255);
                EXPECT_EQ(bytes[rows + (size_t(c.h - 1) * lw + c.w - 1) * 4 + 2], c.w - 1);
                EXPECT_EQ(bytes[rows + (size_t(c.h - 1) * lw + c.w) * 4 + 3], 0);
                EXPECT_EQ(bytes[rows + (size_t(c.h) * lw) * 4 + 3], 0);
            }
            at += 4 + size_t(u16(at)) * size_t(u16(at + 2));
        }
        EXPECT_EQ(at, bytes.size());

        const std::string name = "sized" + std::to_string(c.w);
        Put(name, std::string(bytes.begin(), bytes.end()));
        DTexture* t = DTexture::GetTexture(ds_.get(), name.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->Width, c.w);
        EXPECT_EQ(t->Height, c.h);
        EXPECT_EQ(t->AllocWidth, c.levelW);
        EXPECT_EQ(t->AllocHeight, c.levelH);
        const std::vector<uint8_t> top = LevelBytes(t, 0);
        const size_t last = (size_t(c.h - 1) * c.levelW + c.w - 1) * 4;
        ASSERT_LT(last + 3, top.size());
        EXPECT_EQ(top[last + 2], c.w - 1);  // red: the column
        EXPECT_EQ(top[last + 1], c.h - 1);  // green: the row
        EXPECT_EQ(top[last + 3], 255);
        t->Release();
    }
}

TEST_F(TextureLoad, DemoGameFolderTexturesLoad) {
    const std::filesystem::path game = QUARN_GAME_DIR;
    if (!std::filesystem::is_directory(game / "textures")) GTEST_SKIP() << "no generated game folder";
    disk_->SetFolder(game.string().c_str());
    int count = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(game / "textures")) {
        if (e.path().extension() != ".tex") continue;
        std::string name =
            std::filesystem::relative(e.path(), game / "textures").replace_extension().string();
        for (char& ch : name)
            if (ch == '/') ch = '\\';
        SCOPED_TRACE(name);
        DTexture* t = DTexture::GetTexture(ds_.get(), name.c_str());
        ASSERT_NE(t, nullptr);
        EXPECT_GT(t->LoadedBytes, 0u);
        t->Release();
        ++count;
    }
    if (count == 0) GTEST_SKIP() << "no textures generated yet";
}

namespace {
int waitFrames = 0;
}  // namespace

// A hidden window (dedicated server) makes no device textures but keeps the
// extra data; every load draws one frame of the wait screen when one is set.
TEST_F(TextureLoad, HiddenWindowKeepsExtraDataWithoutDeviceTexture) {
    Put("font", BuildTex(16, 16, {MakeChain(4, 16, 16, 5, 0)}, "page"));
    Put("other", BuildTex(8, 8, {MakeChain(4, 8, 8, 1, 0)}));
    waitFrames = 0;
    SetWaitScreenHook([] { ++waitFrames; });
    DApplication app;
    app.HiddenWindow = true;
    Game = &app;
    DTexture* t = DTexture::GetTexture(ds_.get(), "font");
    Game = nullptr;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Texture, nullptr);
    EXPECT_EQ(t->LoadedBytes, 0u);
    EXPECT_EQ(t->Width, 16);
    ASSERT_EQ(t->ExtraSize, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t->Extra), 4), "page");
    t->DrawQuad(0, 0, 8, 8, 0xFFFFFFFFu);
    t->RenderQuad();  // nothing to bind, no crash
    t->Release();
    DTexture* o = DTexture::GetTexture(ds_.get(), "other");
    ASSERT_NE(o, nullptr);
    EXPECT_NE(o->Texture, nullptr);
    DTexture::GetTexture(ds_.get(), "other")->Release();  // a hit is no load
    EXPECT_EQ(DTexture::GetTexture(ds_.get(), "missing"), nullptr);
    SetWaitScreenHook(nullptr);
    EXPECT_EQ(waitFrames, 2);
    o->Release();
}
