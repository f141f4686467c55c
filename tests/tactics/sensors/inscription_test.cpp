// The hull inscription: the hull number of a display name, the class's
// hull-number format (checked when the class is read, printed bounded),
// and the painted texture of a demo ship against its reference image.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "script/catalogue.h"
#include "../ship/shipfixture.h"
#include "basic/files/vreader.h"
#include "engine/scene/senvmap.h"
#include "gui/text/texthooks.h"
#include "meshconv/imageio.h"
#include "tactics/sensors/tsensors.h"
#include "universe/utypes.h"
#include "support/savetext.h"

namespace sensortest {
namespace {

// Each character pairs with its right neighbour, the left one in the low byte, and the pairs are
// XORed. "AB" is 0x4241 = 16961, so 961; "ABC" is 0x4241 ^ 0x4342 = 0x0103, so 259. A name of
// fewer than two characters has no pair and yields 0. The result is compared modulo 1000, so only
// its last three digits are pinned.
TEST(HullNumber, IsTheXorOfOverlappingCharacterPairs) {
    struct Case {
        const char* name;
        int number;
    } cases[] = {
        {"AB", 0x4241 % 1000},  // 961
        {"A", 0},
        {"", 0},
        {"ABC", (0x4241 ^ 0x4342) % 1000},
        {"ABAB", (0x4241 ^ 0x4142 ^ 0x4241) % 1000},
        {"\xE9t\xE9", (0x74E9 ^ 0xE974) % 1000},  // bytes above 127 stay unsigned
    };
    for (const Case& c : cases) EXPECT_EQ(HullNumberOf(c.name) % 1000, c.number) << c.name;
    // The literal checks the table's own arithmetic for the byte order.
    EXPECT_EQ(HullNumberOf("AB") % 1000, 961);
}

// An empty format is valid and prints nothing, while a rejected one falls back to the bare number.
// The rejection matters because the string comes from a data file: with a single int passed, %s
// would read it as a pointer, %n would write through it and %*d would want a second argument.
TEST(HullNumber, FormatsTakeExactlyOneIntegerConversion) {
    struct Case {
        const char* format;
        bool valid;
        const char* printed;  // of 7
    } cases[] = {
        {"", true, ""},
        {"CV-%03d", true, "CV-007"},
        {"%d", true, "7"},
        {"No. %i", true, "No. 7"},
        {"%-4d|", true, "7   |"},
        {"100%% %d", true, "100% 7"},
        {"CV", false, "7"},
        {"%d-%d", false, "7"},
        {"%s", false, "7"},
        {"%n", false, "7"},
        {"%ld", false, "7"},
        {"%999d", false, "7"},
        {"%.999d", false, "7"},
        {"%*d", false, "7"},
        {"%d%", false, "7"},
        {"%x", false, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(IsHullNumberFormat(c.format), c.valid);
        char out[64];
        FormatHullNumber(c.format, 7, out, sizeof out);
        EXPECT_STREQ(out, c.printed);
    }
    // Bounded by the buffer.
    char small[4];
    // Room for three characters and the terminator: the prefix alone fills it, and the number is
    // cut off entirely.
    FormatHullNumber("ABCDEFG%02d", 42, small, sizeof small);
    EXPECT_STREQ(small, "ABC");
}

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class ClassReader : public shiptest::ShipFixture {
protected:
    // The hook outlives the test body and throws, so it is taken out here, where a failed ASSERT
    // cannot skip it, before the base fixture takes down its own state.
    void TearDown() override {
        SetInputErrorHook(nullptr);
        ShipFixture::TearDown();
    }
};

TEST_F(ClassReader, RejectsAHullNumberFormatThatIsNotOneIntegerConversion) {
    struct Case {
        const char* serial;
        bool error;
    } cases[] = {{"XX-%03d", false}, {"", false}, {"%s", true}, {"%d %d", true}, {"%n", true}, {"plain", true}};
    SetInputErrorHook(ThrowInputError);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // The serial stands on the second line of the text, which is the line the error message
        // has to name.
        const std::string text = std::string("\tName \"Probe\"\n\tSerial \"") + c.serial + "\"\nEND\n";
        CVReader r;
        ASSERT_TRUE(r.OpenMemory("bad.ini", text.data(), text.size()));
        std::string caught;
        try {
            // Every case reads into the same class slot, so the accepted ones, including the empty
            // serial, must overwrite what the case before left there.
            ReadShipClassBlock(&universe_->ShipClasses[7], &r);
        } catch (const InputErrorSeen& e) {
            caught = e.text;
        }
        if (c.error) {
            // [^] matches line breaks too, which a dot would not, so the file, line and reason may
            // stand on separate lines of the message.
            EXPECT_TRUE(std::regex_search(caught, std::regex("bad.ini[^]*Line: 2[^]*Invalid hull-number format")))
                << caught;
        } else {
            EXPECT_EQ(caught, "");
            EXPECT_STREQ(universe_->ShipClasses[7].Serial, c.serial);
        }
    }
}

// The demo battle on a GL device, with the GUI's text layer for the
// inscriptions.
class Inscription : public shiptest::ShipFixture {
protected:
    // The base SetUp is not called; this one builds the script pools, device, universe and battle
    // itself, in that order, since the universe's rules need the built-ins registered first.
    // Without a GL context the skip leaves the members after it unset, and TearDown still runs.
    void SetUp() override {
        // The whole catalogue, as the game has it: the demo's story rules
        // call the game's built-ins.
        RegisterCatalogue();
        ClearConstants();
        global_ = new VarTree(Vars::GlobalPoolTag{});
        PoolTable.slots[kPoolSlotU] = nullptr;
        global_->PushPool('U');
        if (!MakeSpace(true)) GTEST_SKIP() << "no GL context";
        disk_->SetFolder(QUARN_GAME_DIR);
        // The disk has just been pointed at the game's folder, so listings kept from an earlier
        // folder must not answer for it.
        CVDisk::ForgetListings();
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\;textures\\meshes\\");
        universe_ = std::make_unique<UUniverse>();
        ASSERT_TRUE(universe_->Load()) << Log();
        battle_ = std::make_unique<shiptest::TestBattle>();
        battle_->Init(nullptr, ds_.get(), true);
        RegisterTextOverlayHooks();
    }
    void TearDown() override {
        ReleaseInscriptionTarget();
        ShipFixture::TearDown();
    }
};

TEST_F(Inscription, ADemoShipPaintsItsNameAndHullNumber) {
    TShip* s = Build(NewUShip(1, 0, "Swift"), true);
    ASSERT_NE(s->Inscription, nullptr) << "the corvette's hull has inscription parts\n" << Log();
    ASSERT_NE(s->Inscription->Texture, nullptr);
    DTexture* tex = s->Inscription->Texture;
    GfxLockedRect lr{};
    ASSERT_GE(tex->Texture->LockRect(0, 0, &lr, 0), 0);
    // The text is the dark pen colour over a background of nearly the same
    // colour: what shows on the hull is the alpha (0 around the letters).
    // The reference keeps that coverage as a grey picture.
    RgbaImage got;
    got.width = 256;
    got.height = 64;
    int text = 0, offColour = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x) {
            // Pitch is in bytes, hence the division by 4 to step in 32-bit texels. Going by the
            // pitch and not by the width keeps the rows right when the texture pads them.
            const uint32_t p = static_cast<const uint32_t*>(lr.pBits)[size_t(y) * uint32_t(lr.Pitch) / 4 + size_t(x)];
            const uint8_t a = uint8_t(p >> 24);
            got.pixels.insert(got.pixels.end(), {a, a, a, 255});
            if (a > 128) {
                ++text;
                // The pen colour in bytes: 0.05 * 255 rounds to 13 (0x0D) and 0.1 * 255 to 26
                // (0x1A), with red at 0.
                if ((p & 0xFFFFFFu) != 0x000D1Au) ++offColour;
            }
        }
    tex->Texture->UnlockRect(0, 0);
    EXPECT_GT(text, 300) << "the name and the number cover part of the texture";
    EXPECT_LT(text, 256 * 64 / 2);
    // Up to a twentieth of the covered texels may differ in colour. The check needs some text to
    // be meaningful: with none, 0 < 0 would fail here as well.
    EXPECT_LT(offColour, text / 20) << "in the pen colour (0, 0.05, 0.1)";
    const std::filesystem::path ref =
        std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "tactics" / "sensors" / "golden" / "inscription_swift.bmp";
    // With the variable set, the reference is rewritten from this run and then loaded and compared
    // like any other, so that run only proves the round trip through the file.
    if (std::getenv("QUARN_UPDATE_GOLDEN")) {
        std::vector<uint8_t> bmp;
        ASSERT_TRUE(EncodeBmp24(got, bmp));
        std::filesystem::create_directories(ref.parent_path());
        std::ofstream(ref, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }
    RgbaImage want;
    ASSERT_TRUE(LoadImageRgba(ref.string(), want)) << ref;
    ASSERT_EQ(want.width, 256);
    ASSERT_EQ(want.height, 64);
    int off = 0;
    // One channel is enough, as the picture is grey. The bytes are promoted to int before the
    // subtraction, so a negative difference does not wrap; up to 32 levels of difference are
    // tolerated per pixel.
    for (size_t i = 0; i < got.pixels.size(); i += 4)
        if (std::abs(got.pixels[i] - want.pixels[i]) > 32) ++off;
    EXPECT_LT(off, 256 * 64 / 100) << "at most 1% of the pixels differ from the reference";
    // A device reset paints it again.
    s->OnLost();
    EXPECT_EQ(s->Inscription, nullptr);
    s->OnReset();
    EXPECT_NE(s->Inscription, nullptr);
    delete s;
}

}  // namespace
}  // namespace sensortest
