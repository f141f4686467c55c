// The text files of the demo game folder read through the game's tokenizer
// with the syntax of each file: option files, constants, the colour table and
// the engine files (rendering settings, sound tables, animated textures,
// effect definitions). Each file is read in a child process, where bad data
// ends the process through the input-error box (exit code 3, the box text on
// stderr), so a failure here shows the file, line and token. Files whose
// syntax is checked here reject error tokens through the typed reads.

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "basic/files/consts.h"
#include "basic/files/vreader.h"

namespace fs = std::filesystem;

namespace {

std::string InGame(const std::string& name) {
    std::string rel = name;
    for (char& c : rel)
        if (c == '\\') c = '/';
    return (fs::path(QUARN_GAME_DIR) / rel).string();
}

bool Open(CVReader& r, const std::string& gameName) {
    return r.OpenLoose(gameName.c_str(), InGame(gameName).c_str(), true, 0, nullptr);
}

bool Same(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// A keyword and the values that follow it: i integer, f float (integer or
// float token), s string, w identifier, x raw word, c three bare numbers, r a
// bracketed colour, H four hexadecimal bytes, D sixteen, j a word followed by
// an integer when the word is "jpg", P a nested part block closed by its own
// keyword.
struct Keyword {
    const char* name;
    const char* values;
};

void ReadValues(CVReader& r, const char* values);
const std::vector<Keyword>* PartKeywords(const char* part);

// Keywords until the closing word (any case) or the end of the data.
void ReadBlock(CVReader& r, const char* closing, const std::vector<Keyword>& keywords) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r.NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r.InputError("Not an identifier");
        if (Same(tok, closing)) return;
        const Keyword* found = nullptr;
        for (const Keyword& kw : keywords)
            if (Same(kw.name, tok)) found = &kw;
        if (!found) r.InputError("Invalid keyword");
        ReadValues(r, found->values);
        if (std::string(found->values) == "P") {
            ReadBlock(r, found->name, *PartKeywords(found->name));
        }
    }
}

void ReadValues(CVReader& r, const char* values) {
    char buf[TOKEN_BUFFER_SIZE];
    float rgb[4];
    uint8_t bytes[16];
    for (const char* v = values; *v; ++v) switch (*v) {
            case 'i': r.ReadInteger(); break;
            case 'f': r.ReadFloat(); break;
            case 's': r.ReadString(buf); break;
            case 'w': r.ReadIdentifier(buf); break;
            case 'x':
                if (r.NextToken(buf, true) != TOKEN_RAW) r.InputError("Not a word");
                break;
            case 'c': r.ReadRGB(rgb, false); break;
            case 'r': r.ReadRGB(rgb, true); break;
            case 'H': r.ReadHexBytes(bytes, 4); break;
            case 'D': r.ReadHexBytes(bytes, 16); break;
            case 'j':
                r.ReadIdentifier(buf);
                if (Same(buf, "jpg")) r.ReadInteger();
                break;
            case 'P': break;
        }
}

const std::vector<Keyword> kFlare = {{"Type", "i"},  {"NoZTest", ""},    {"Behind", ""},      {"Distant", ""},
                                     {"Size", "f"},  {"Color", "c"},     {"ColorB", "r"},     {"Heat", "f"},
                                     {"HeatB", "f"}, {"Planck", ""},     {"RFactor", "f"},    {"Delay", "f"},
                                     {"Attack", "f"}, {"Sustain", "f"},  {"Decay", "f"},      {"PulseFactor", "f"},
                                     {"ShakeFactor", "f"}, {"Multiply", "ifff"}};
const std::vector<Keyword> kAni = {{"Index", "ii"}, {"Speed", "f"}, {"Size", "f"},
                                   {"Color", "c"},  {"Delay", "f"}, {"Multiply", "ifff"}};
const std::vector<Keyword> kStrip = {{"Texture", "i"}, {"Ani", "ii"},      {"AniSpeed", "f"}, {"Length", "f"},
                                     {"Radius", "f"},  {"Color", "c"},     {"ColorB", "r"},   {"Heat", "f"},
                                     {"HeatB", "f"},   {"Planck", ""},     {"Additive", ""},  {"Delay", "f"},
                                     {"Attack", "f"},  {"Sustain", "f"},   {"Decay", "f"},    {"PulseFactor", "f"},
                                     {"Multiply", "ifff"}};
const std::vector<Keyword> kSnake = {
    {"Texture", "i"}, {"TexScale", "f"}, {"CrSect", ""},   {"Period", "f"},   {"Speed", "f"},   {"SRadius", "f"},
    {"ERadius", "f"}, {"Color", "r"},    {"ColorB", "r"},  {"Heat", "f"},     {"HeatB", "f"},   {"Planck", ""},
    {"Additive", ""}, {"Delay", "f"},    {"Attack", "f"},  {"Sustain", "f"},  {"Decay", "f"},   {"NodeAtt", "f"},
    {"NodeSus", "f"}, {"NodeDec", "f"}};
const std::vector<Keyword> kCombust = {{"Size", "f"},  {"Intensity", "f"}, {"Spread", "f"},
                                       {"Heat", "f"},  {"Delay", "f"},     {"Attack", "f"},
                                       {"Sustain", "f"}, {"Decay", "f"}};
const std::vector<Keyword> kSpark = {
    {"Count", "i"}, {"Heat", "f"}, {"HeatDecay", "f"}, {"MinSpeed", "f"}, {"MaxSpeed", "f"}};
const std::vector<Keyword> kRing = {{"Color", "c"}, {"Delay", "f"}, {"Speed", "f"}, {"Reverse", ""}};
const std::vector<Keyword> kFlash = {{"Type", "i"},   {"Radius", "f"},  {"Color", "c"}, {"Heat", "f"},
                                     {"Delay", "f"},  {"Attack", "f"},  {"Sustain", "f"}, {"Decay", "f"},
                                     {"PulseFactor", "f"}};
const std::vector<Keyword> kSound = {{"Index", "ii"}, {"Level", "f"}, {"Delay", "f"}};

const std::vector<Keyword> kEffect = {{"Link", "i"},    {"NoModColor", ""}, {"Particle", "sf"}, {"FLARE", "P"},
                                      {"ANI", "P"},     {"STRIP", "P"},     {"SNAKE", "P"},     {"COMBUST", "P"},
                                      {"SPARK", "P"},   {"RING", "P"},      {"FLASH", "P"},     {"SOUND", "P"}};
const std::vector<Keyword> kRendering = {{"FOV", "fffff"}, {"THFOVFact", "fff"}, {"Inscriptions", ""},
                                         {"ShotFormat", "j"}, {"EmvPath", "s"},   {"FakeLods", ""}};
const std::vector<Keyword> kSoundSystem = {{"MusicFade", "f"}};

const std::vector<Keyword>* PartKeywords(const char* part) {
    static const struct {
        const char* name;
        const std::vector<Keyword>* keywords;
    } parts[] = {{"FLARE", &kFlare}, {"ANI", &kAni},     {"STRIP", &kStrip}, {"SNAKE", &kSnake}, {"COMBUST", &kCombust},
                 {"SPARK", &kSpark}, {"RING", &kRing},   {"FLASH", &kFlash}, {"SOUND", &kSound}};
    for (const auto& p : parts)
        if (Same(p.name, part)) return p.keywords;
    return nullptr;
}

// Ids defined so far across the engine files (one table each).
struct EngineIds {
    std::set<int> effects, sounds, tracks, anis;
};

// Integer rows until the closing word; `row` reads the rest of a row.
template <typename Row>
void ReadRows(CVReader& r, const char* closing, const char* alternative, Row row) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r.NextToken(tok);
        if (k == TOKEN_INTEGER) {
            row(std::atoi(tok));
            continue;
        }
        if (k == TOKEN_IDENTIFIER && (Same(tok, closing) || (alternative && Same(tok, alternative)))) return;
        r.InputError(" ");
    }
}

// The top level of an engine file: any block in any file.
void ReadEngineFile(CVReader& r, EngineIds& ids) {
    char tok[TOKEN_BUFFER_SIZE], buf[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = r.NextToken(tok);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) r.InputError("Not an identifier");
        if (Same(tok, "RENDERING")) {
            ReadBlock(r, "RENDERING", kRendering);
        } else if (Same(tok, "SOUNDSYSTEM")) {
            ReadBlock(r, "SOUNDSYSTEM", kSoundSystem);
        } else if (Same(tok, "SOUNDGROUPS")) {
            ReadRows(r, "SOUNDGROUPS", nullptr, [&](int id) {
                if (id < 1 || id > 9) r.InputError("Invalid sound group");
                r.ReadInteger();
            });
        } else if (Same(tok, "SOUNDS")) {
            ReadRows(r, "SOUNDS", "END", [&](int id) {
                if (id < 1 || id > 299) r.InputError("Invalid sound ID");
                if (!ids.sounds.insert(id).second) r.InputError("Sound ID already defined");
                int group = r.ReadInteger();
                if (group < 1 || group > 9) r.InputError("Invalid sound group");
                ReadValues(r, "xs");
            });
        } else if (Same(tok, "MUSIC")) {
            ReadRows(r, "MUSIC", "END", [&](int id) {
                if (id < 1 || id > 49) r.InputError("Invalid music ID");
                if (!ids.tracks.insert(id).second) r.InputError("Music ID already defined");
                ReadValues(r, "fs");
            });
        } else if (Same(tok, "Ani")) {
            int id = r.ReadInteger();
            if (id < 40 || id >= 60) r.InputError("Invalid ani ID");
            if (!ids.anis.insert(id).second) r.InputError("Ani ID already defined");
            r.ReadString(buf);
            ReadValues(r, "iiiii");
        } else if (Same(tok, "EFX")) {
            int id = r.ReadInteger();
            if (id < 1 || id > 399) r.InputError("Invalid effect ID");
            if (!ids.effects.insert(id).second) r.InputError("Effect ID already defined");
            ReadBlock(r, "EFX", kEffect);
        } else {
            r.InputError("Invalid keyword");
        }
    }
}

TEST(DemoTextFiles, EngineFilesReadInTheGameOrderWithValidBlocks) {
    EXPECT_EXIT(
        {
            EngineIds ids;
            for (const char* f : {"universe\\engine\\rendering.ini", "universe\\engine\\sound.ini",
                                  "universe\\engine\\mod_sound.ini", "universe\\engine\\mod_ani.ini",
                                  "universe\\engine\\efx.ini", "universe\\engine\\mod_efx.ini"}) {
                CVReader r;
                if (!Open(r, f)) std::exit(10);
                ReadEngineFile(r, ids);
            }
            // Effects and sounds the game creates by number.
            for (int e : {3, 8, 21, 22, 280, 281, 282, 285, 286})
                if (!ids.effects.count(e)) std::exit(20);
            for (int s : {116, 122, 136, 137, 138, 139})
                if (!ids.sounds.count(s)) std::exit(21);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DemoTextFiles, OptionFilesFollowTheirSections) {
    struct Section {
        const char* file;
        const char* word;
        std::vector<Keyword> keys;
    };
    const Section sections[] = {
        {"options\\Display.ini", "DISPLAY",
         {{"Adapter", "i"}, {"Size", "ii"}, {"WindowedSize", "ii"}, {"TripleHead", "i"}, {"VSync", "i"},
          {"Gamma", "f"}, {"Preset", "i"}, {"MeshQuality", "i"}, {"TexQuality", "i"}, {"Flags", "H"}}},
        {"options\\Sound.ini", "SOUND",
         {{"Driver", "D"}, {"Enabled", "i"}, {"WarningsEnabled", "i"}, {"Levels", "fffff"}}},
        {"options\\Multiplayer.ini", "MULTIPLAYER",
         {{"Port", "i"}, {"MasterClientPort", "i"}, {"MasterServerIP", "s"}, {"MasterServerPort", "i"},
          {"RakNetServerIP", "s"}, {"HostInternet", "i"}, {"HostName", "s"}, {"HostDescr", "s"},
          {"HostPassword", "s"}, {"HostMaxPlayers", "i"}, {"HostGameRelaunchPeriod", "f"},
          {"HostMaxRecordsPerSecond", "i"}, {"HostMaxBytesPerSecond", "i"}, {"HostConsoleSharing", "i"},
          {"HostEnumMode", "i"},
          {"DirectIP", "s"}, {"DirectPort", "i"}, {"PlayerName", "s"}, {"PlayerFace", "i"}, {"Password", "s"},
          {"ChatEnabled", "i"}, {"VoiceEnabled", "i"}}},
        {"options\\Misc.ini", "MISC",
         {{"Language", "i"}, {"SpeechLanguage", "i"}, {"GameName", "s"}, {"DifficultyLevel", "i"},
          {"LastCampaignName", "s"}, {"TooltipLevel", "i"}, {"Tutorials", "i"}, {"Subtitles", "i"},
          {"CamTurnToSelected", "i"}}},
    };
    for (const Section& s : sections)
        EXPECT_EXIT(
            {
                CVReader r;
                if (!Open(r, s.file)) std::exit(10);
                char buf[TOKEN_BUFFER_SIZE];
                r.ReadIdentifier(buf, s.word);  // exactly the section word, in capitals
                ReadBlock(r, s.word, s.keys);
                // Nothing after the closing word.
                if (r.NextToken(buf) != TOKEN_END) std::exit(11);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "")
            << s.file;
}

TEST(DemoTextFiles, ConstantsLoadAsPairs) {
    EXPECT_EXIT(
        {
            ClearConstants();
            for (const char* f : {"universe\\consts.ini", "universe\\mod_consts.ini"}) {
                CVReader r;
                if (!Open(r, f)) std::exit(10);
                r.ReadConstants();
            }
            float v = 0;
            if (!FindConstant("SOUNDGROUP_WEAPONS", &v) || v != 1.0f) std::exit(20);
            std::exit(ConstantCount() == 7 ? 0 : 21);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DemoTextFiles, ColourTableHoldsIndexedColours) {
    EXPECT_EXIT(
        {
            CVReader r;
            if (!Open(r, "gui\\defcolors.ini")) std::exit(10);
            char tok[TOKEN_BUFFER_SIZE];
            std::set<int> seen;
            while (r.NextToken(tok) != TOKEN_END) {
                r.UnreadToken();
                int index = r.ReadInteger();
                if (index < 2 || index > 99 || !seen.insert(index).second) std::exit(20);
                for (int k = 0; k < 4; ++k) {
                    double c = r.ReadFloat();
                    if (c < 0 || c > 1) std::exit(21);
                }
            }
            std::exit(seen.size() == 98 ? 0 : 22);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every text file of the folder, whoever wrote it, reads to its end: the
// named constants it uses exist once the constants files are loaded (as the
// game loads them first) and every file it includes is there. Error tokens
// are left to each file's reader: some formats read parts in raw mode (the
// diary's dates, for instance), where they are words.
bool IsCampaignFile(const std::string& rel) {
    if (rel.rfind("universe/", 0) != 0) return false;
    for (const char* own : {"universe/consts.ini", "universe/mod_consts.ini"})
        if (rel == own) return false;
    for (const char* own : {"universe/engine/", "universe/texts/"})
        if (rel.rfind(own, 0) == 0) return false;
    return true;
}

TEST(DemoTextFiles, EveryTextFileReadsToItsEnd) {
    int count = 0;
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(fs::path(QUARN_SOURCE_DIR) / "data/game")) {
        if (!e.is_regular_file()) continue;
        ++count;
        std::string rel = fs::relative(e.path(), fs::path(QUARN_SOURCE_DIR) / "data/game").generic_string();
        // The campaign files use names the universe defines while it loads
        // (races, civilizations, classes as #Name); the universe tests load
        // every one of them through the universe's own loader.
        if (IsCampaignFile(rel)) continue;
        // The localisation archive is QvnLoc's alone (its "#none" speaker is
        // QvnLoc's word, not a game constant); the game never reads it.
        if (rel.rfind("universe/texts/archive/", 0) == 0) continue;
        files.push_back(rel);
    }
    // One child reads them all, each with freshly read constants: a reading
    // fault ends it (an assertion box), and the last file it names is the
    // one at fault. With a child for each file, most of the time went to
    // the leak check at each child's end.
    EXPECT_EXIT(
        {
            for (const std::string& rel : files) {
                std::fprintf(stderr, "reading \"%s\"\n", rel.c_str());
                ClearConstants();
                for (const char* f : {"universe\\consts.ini", "universe\\mod_consts.ini"}) {
                    CVReader c;
                    if (!Open(c, f)) std::exit(10);
                    c.ReadConstants();
                }
                CVReader r;
                if (!Open(r, rel)) std::exit(11);
                char tok[TOKEN_BUFFER_SIZE];
                while (r.NextToken(tok) != TOKEN_END) {
                }
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "the last file the child names did not read to its end";
    EXPECT_GT(count, 10);
    EXPECT_GT(files.size(), 10u);
}

}  // namespace
