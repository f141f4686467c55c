// The game folder laid out by the build: it holds every file the game opens
// at start-up (a missing one ends the program), every sound the sound table
// names, and the text files in the form the tokenizer reads (CR LF lines).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/tempdir.h"
#include "support/texreader.h"

namespace fs = std::filesystem;
using quarn::test::TempDir;

namespace {

// A game name ("fx\expring") as a path below the game folder.
fs::path InGame(const std::string& name) {
    std::string rel = name;
    for (char& c : rel)
        if (c == '\\') c = '/';
    return fs::path(QUARN_GAME_DIR) / rel;
}

TEST(DemoGameFolder, HoldsWhatTheGameOpensAtStartUp) {
    const char* const files[] = {
        // colour ramp, constants, colour table, effects database
        "universe\\engine\\planck.col", "universe\\consts.ini", "universe\\mod_consts.ini", "gui\\defcolors.ini",
        "universe\\engine\\rendering.ini", "universe\\engine\\sound.ini", "universe\\engine\\mod_sound.ini",
        "universe\\engine\\mod_ani.ini", "universe\\engine\\efx.ini", "universe\\engine\\mod_efx.ini",
        // radio sounds of the sound set
        "sound\\communication\\static_noise_04.wav", "sound\\communication\\comm out.wav",
        "sound\\communication\\radioswitch.wav",
        // flare textures, trail textures
        "textures\\fx\\expring.tex", "textures\\fx\\flare_disca.tex", "textures\\fx\\flare_disc.tex",
        "textures\\fx\\flare_glow.tex", "textures\\fx\\flare_star.tex", "textures\\fx\\flare_gring.tex",
        "textures\\fx\\flare_ring.tex", "textures\\fx\\flare_streak.tex", "textures\\fx\\flare_refl_ring.tex",
        "textures\\fx\\flare_refl_even.tex", "textures\\fx\\flare_refl_dim.tex",
        "textures\\fx\\flare_refl_rainbow.tex", "textures\\fx\\beam.tex", "textures\\fx\\flame.tex",
        "textures\\fx\\cloud_snake.tex", "textures\\fx\\cloud_snake_circ.tex",
        // the animated-texture table
        "textures\\fx\\explosion_A.tex", "textures\\fx\\explosion_B.tex", "textures\\fx\\explosion_C.tex",
        "textures\\fx\\explosion_D.tex", "textures\\fx\\ionize_A.tex", "textures\\fx\\ebomb_A.tex",
        "textures\\asteroids\\astsprite_01.tex", "textures\\asteroids\\astsprite_04.tex",
        "textures\\asteroids\\nebsprite_01.tex", "textures\\asteroids\\nebsprite_04.tex",
        "textures\\fx\\fireadd_08.tex", "textures\\fx\\part_glow.tex", "textures\\fx\\mecha.tex",
        "textures\\fx\\part_wreck_A.tex", "textures\\fx\\part_wreck_D.tex",
        // effect maps, backgrounds, interface
        "textures\\fx\\damage.tex", "textures\\fx\\shgrid_A.tex", "textures\\fx\\fortshield.tex",
        "textures\\fx\\lace.tex", "textures\\fx\\bluelace.tex", "textures\\starfields\\starsbg.tex",
        "textures\\Gui\\cursor_main.tex", "textures\\misc\\kalvunlogo.tex",
        // fonts: plain names, and the code-page names asked for without fallback
        "textures\\fonts\\ocr.tex", "textures\\fonts\\arial.tex", "textures\\fonts\\arial_28.tex",
        "textures\\fonts\\aero.tex", "textures\\fonts\\earth.tex", "textures\\fonts\\arial__1252.tex",
    };
    for (const char* f : files) EXPECT_TRUE(fs::is_regular_file(InGame(f))) << f;
    for (const char* d : {"universe\\engine\\particles", "universe\\engine\\mod_particles"})
        EXPECT_TRUE(fs::is_directory(InGame(d))) << d;
}

// The quoted names inside the block that opens with word and closes with it.
std::vector<std::string> QuotedNamesInBlock(const std::string& text, const std::string& word) {
    std::vector<std::string> names;
    size_t open = text.find("\n" + word + "\r\n");
    if (open == std::string::npos) return names;
    size_t close = text.find("\n" + word + "\r\n", open + 1);
    if (close == std::string::npos) return names;
    for (size_t at = text.find('"', open); at != std::string::npos && at < close;) {
        size_t end = text.find('"', at + 1);
        if (end == std::string::npos || end > close) break;
        names.push_back(text.substr(at + 1, end - at - 1));
        at = text.find('"', end + 1);
    }
    return names;
}

TEST(DemoGameFolder, EverySoundAndTrackOfTheSoundTableExists) {
    std::string table = TempDir::Read(InGame("universe\\engine\\sound.ini"));
    ASSERT_FALSE(table.empty());
    std::vector<std::string> sounds = QuotedNamesInBlock(table, "SOUNDS");
    std::vector<std::string> tracks = QuotedNamesInBlock(table, "MUSIC");
    EXPECT_GE(sounds.size(), 10u);
    EXPECT_GE(tracks.size(), 1u);
    for (const std::string& s : sounds) EXPECT_TRUE(fs::is_regular_file(InGame("sound\\" + s))) << s;
    for (const std::string& t : tracks) EXPECT_TRUE(fs::is_regular_file(InGame("music\\" + t))) << t;
}

TEST(DemoGameFolder, TextFilesAreTheSourcesWithCarriageReturnLineEnds) {
    fs::path sources = fs::path(QUARN_SOURCE_DIR) / "data/game";
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(sources)) {
        if (!e.is_regular_file()) continue;
        ++count;
        fs::path rel = fs::relative(e.path(), sources);
        std::string source = TempDir::Read(e.path());
        std::string copy = TempDir::Read(fs::path(QUARN_GAME_DIR) / rel);
        std::string expected;
        for (size_t i = 0; i < source.size(); ++i) {
            if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
            if (source[i] == '\n') expected += '\r';
            expected += source[i];
        }
        EXPECT_TRUE(copy == expected) << rel << " is not its source with CR LF line ends";
        for (size_t i = 0; i < copy.size(); ++i) {
            if (copy[i] == '\n') {
                ASSERT_TRUE(i > 0 && copy[i - 1] == '\r') << rel << ": bare line feed at byte " << i;
            }
        }
    }
    EXPECT_GT(count, 10);
}

TEST(DemoGameFolder, EveryTextureHasPowerOfTwoLevels) {
    // The strict reader refuses a level whose sides are not the powers of
    // two at or above the image's (at least 4 x 4), halving per level.
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(QUARN_GAME_DIR))) {
        if (!e.is_regular_file() || e.path().extension() != ".tex") continue;
        ++count;
        TexInfo info;
        std::string error;
        EXPECT_TRUE(ReadTex(TempDir::Read(e.path()), info, error)) << e.path() << ": " << error;
    }
    EXPECT_GT(count, 100);
}

// The battle's order bar is as high as its tile and its buttons; the
// manual and repair panels end 39 pixels above the screen's bottom, so a
// higher bar would cover their lower edge.
TEST(DemoGameFolder, TheOrderBarFitsUnderTheBattlePanels) {
    for (const char* name : {"cmdbarleft", "cmdbartile", "cmdbarright", "cmdbtndis", "cmdbtn", "cmdbtnsel",
                             "cmdbtnhover"}) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(InGame(std::string("textures\\Gui\\Tactics\\CmdBar\\") + name + ".tex")),
                            info, error))
            << name << ": " << error;
        EXPECT_LE(info.height, 39) << name;
        EXPECT_GE(info.height, 30) << name << ": too low for a caption over an icon";
    }
    // An order's icon sits centred on its button, one pixel up: one that
    // stands out of the 56 x 38 button covers the panels' lower edge.
    int icons = 0;
    for (const auto& e : fs::directory_iterator(InGame("textures\\icons\\commands"))) {
        if (e.path().extension() != ".tex") continue;
        ++icons;
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(e.path()), info, error)) << e.path() << ": " << error;
        EXPECT_LE(info.width, 56) << e.path();
        EXPECT_LE(info.height, 36) << e.path();
    }
    EXPECT_GT(icons, 26);
}

// The ship lists set a ship's warning icons 17 pixels apart, at their own
// size: an icon wider or higher than 16 pixels covers its neighbour.
TEST(DemoGameFolder, WarningIconsFitTheShipListsPitch) {
    const std::string table = TempDir::Read(InGame("universe\\tactics\\warnings.ini"));
    const std::regex icon("\\bIcon \"([^\"]+)\"");
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(table.begin(), table.end(), icon); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
    ASSERT_GE(names.size(), 3u);
    for (const std::string& name : names) {
        TexInfo info;
        std::string error;
        ASSERT_TRUE(ReadTex(TempDir::Read(InGame("textures\\icons\\warnings\\" + name + ".tex")), info, error))
            << name << ": " << error;
        EXPECT_LE(info.width, 16) << name;
        EXPECT_LE(info.height, 16) << name;
    }
}

// The bytes of every text of the demo's text tables, by language number.
std::map<int, std::string> TableTexts() {
    std::map<int, std::string> texts;
    const std::regex entry("(^|\\s)([0-9]+)\\s+\"([^\"]*)\"");
    for (const char* folder : {"systexts", "texts"})
        for (const auto& e : fs::directory_iterator(InGame(std::string("universe\\texts\\") + folder))) {
            if (e.path().extension() != ".ini") continue;
            const std::string text = TempDir::Read(e.path());
            for (auto m = std::sregex_iterator(text.begin(), text.end(), entry); m != std::sregex_iterator(); ++m)
                texts[std::stoi((*m)[2].str())] += (*m)[3].str();
        }
    return texts;
}

TEST(DemoFonts, EveryCharacterOfTheTextTablesHasAGlyph) {
    const std::map<int, std::string> texts = TableTexts();
    ASSERT_GT(texts.at(0).size(), 1000u);
    for (const auto& [language, bytes] : texts) {
        // The code page of the language picks the fonts' page.
        const int codePage = language == 2 ? 1250 : language == 6 ? 1251 : 1252;
        ASSERT_TRUE(language >= 0 && language <= 6) << "no demo font draws language " << language;
        for (const char* font : {"arial", "arial_28", "ocr", "aero", "earth"}) {
            const std::string name = std::string(font) + "__" + std::to_string(codePage);
            TexInfo info;
            std::string error;
            ASSERT_TRUE(ReadTex(TempDir::Read(InGame("textures\\fonts\\" + name + ".tex")), info, error))
                << name << ": " << error;
            const FontPage page = ReadFontPage(info.extra);
            std::set<int> missing;
            for (unsigned char c : bytes)
                if (c >= 32 && page.advance[c] == 0) missing.insert(c);
            EXPECT_TRUE(missing.empty()) << name << " lacks " << missing.size() << " characters of language "
                                         << language << ", the first 0x" << std::hex << *missing.begin();
        }
    }
}

}  // namespace
