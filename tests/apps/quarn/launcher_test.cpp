// The launcher's steps without its window: the game's name and words, the
// entry layout, the mod menu and the language probe.
#include "launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basic/core/common.h"
#include "basic/files/vdisk.h"
#include "script/texts.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

// "quarn_test" loses its first five characters and "_test" is put after "zerith". Names of five
// characters or fewer leave nothing to add, so "quar" and the empty name both give plain "zerith".
TEST(LauncherSteps, GameProgramNameKeepsWhatFollowsTheFirstFiveCharacters) {
    const struct {
        const char* launcher;
        const char* game;
    } cases[] = {
        {"quarn", "zerith"}, {"quarn_test", "zerith_test"}, {"quar", "zerith"}, {"", "zerith"}, {"quarnX", "zerithX"},
    };
    for (const auto& c : cases) EXPECT_EQ(GameProgramName(c.launcher), c.game) << c.launcher;
}

// A word passes only if the whole of it is "/win" in any letter case; "/window" and "/wi" do not.
// Order, spelling and repeats are kept.
TEST(LauncherSteps, OnlyWinWordsArePassedOnAsTypedWithinTheirLimit) {
    using Words = std::vector<std::string>;
    const struct {
        Words given, passed;
    } cases[] = {
        {{"/WIN", "-x", "/win"}, {"/WIN", "/win"}},
        {{"/window", "win", "/nolau", "/wi"}, {}},
        {{"/wIn"}, {"/wIn"}},
    };
    for (const auto& c : cases) EXPECT_EQ(GameTailWords(c.given), c.passed);
    // 30 words of 4 characters and a blank: 20 fit in 103 characters.
    const Words many(30, "/win");
    // Each word counts 5 characters with its blank: 20 words make 100, and a 21st would make 105,
    // over the limit.
    const Words tail = GameTailWords(many);
    EXPECT_EQ(tail.size(), 20u);
    size_t length = 0;
    for (const std::string& w : tail) length += w.size() + 1;
    EXPECT_LE(length, kGameTailMax);
}

// The points probe both sides of the edges, which belong to the entry: the first one covers x
// 115..333 and y 166..186, so 334 and 187 miss. The last one, at 411..434 by 6..29, lies apart
// from the column.
TEST(LauncherSteps, EntriesAreHitInsideTheirRectanglesOnly) {
    const std::vector<QString> captions(kLauncherEntries, "x");
    const struct {
        int x, y, entry;
    } cases[] = {
        {115, 166, 0}, {333, 186, 0}, {334, 170, -1}, {114, 170, -1}, {200, 187, -1}, {200, 192, 1},
        {200, 213, -1}, {200, 296, 5},  {200, 316, 5},   {200, 317, -1}, {411, 6, 6},    {434, 29, 6},
        {435, 20, -1}, {420, 30, -1},  {10, 10, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(LauncherEntryAt(QPoint(c.x, c.y), captions), c.entry) << c.x << "," << c.y;
    // An entry without a caption lies nowhere.
    std::vector<QString> missing = captions;
    missing[2].clear();
    // Height 220 belongs to entry 2, whose caption is now empty. Entry 3 is still hit at 246, so
    // the entries below do not move up.
    EXPECT_EQ(LauncherEntryAt(QPoint(200, 220), missing), -1);
    EXPECT_EQ(LauncherEntryAt(QPoint(200, 246), missing), 3);
}

// Hidden folders, names with a backslash, plain files and the battles folder are left out. The
// battles name with " x" added stays, so the whole name is compared and not its beginning.
TEST(LauncherSteps, ModMenuListsPlainFoldersOnly) {
    quarn::test::TempDir dir;
    const fs::path mods = dir.Path() / "mods";
    for (const char* f : {"Demo Mod", "alpha", ".hidden", "QUARN Standard Multiplayer Battles",
                          "quarn standard multiplayer battles x", "back\\slash"})
        fs::create_directories(mods / f);
    fs::create_directories(dir.Path() / "QUARN STANDARD MULTIPLAYER BATTLES");
    dir.Write("mods/notes.txt", "a file, not a mod");
    dir.Write("mods/readme", "a file without extension");
    fs::create_directories(mods / std::string(103, 'n'));  // fits GameName
    fs::create_directories(mods / std::string(104, 'l'));  // would be cut
    const std::vector<std::string> listed = ListModFolders(mods.string());
    // The order ignores letter case: by byte values "Demo Mod" would come before "alpha".
    const std::vector<std::string> want{"alpha", "Demo Mod", std::string(103, 'n'),
                                        "quarn standard multiplayer battles x"};
    EXPECT_EQ(listed, want);
    // The mod tools launcher lists the battles folder too, in any case.
    fs::create_directories(mods / "quarn STANDARD multiplayer battles");
    // The old spelling is removed so that just one battles folder remains and the count grows by
    // exactly one.
    fs::remove(mods / "QUARN Standard Multiplayer Battles");
    const std::vector<std::string> withBattles = ListModFolders(mods.string(), kLauncherModLimit, true);
    EXPECT_EQ(withBattles.size(), want.size() + 1);
    EXPECT_NE(std::find(withBattles.begin(), withBattles.end(), "quarn STANDARD multiplayer battles"),
              withBattles.end());
    // A mods folder that does not exist gives an empty list.
    EXPECT_TRUE(ListModFolders((dir.Path() / "none").string()).empty());
}

// There are 1001 folders, m10000 to m11000, and the last by name must be the one dropped.
// Directories are read in no fixed order, so the limit has to apply to the sorted names. Starting
// at 10000 gives all numbers five digits, which makes name order equal number order.
TEST(LauncherSteps, ModMenuTakesAThousandFolders) {
    quarn::test::TempDir dir;
    const fs::path mods = dir.Path() / "mods";
    for (int i = 0; i < 1001; ++i) fs::create_directories(mods / ("m" + std::to_string(10000 + i)));
    const std::vector<std::string> listed = ListModFolders(mods.string());
    ASSERT_EQ(listed.size(), 1000u);
    EXPECT_EQ(listed.front(), "m10000");
    EXPECT_EQ(listed.back(), "m10999");
}

TEST(LauncherSteps, LanguagesNeedTheirOwnNameAndSpeechItsFolder) {
    quarn::test::TempDir dir;
    const std::string longName(40, 'e');
    const std::string veryLong(120, 'v');
    // The second block gives number 4 a name under another key; it must not count as a language
    // name.
    dir.Write("universe/texts/systexts/languages.ini",
              "TEXT \"cur_language_name\"\r\n"
              "\t0 \"English\"\r\n"
              "\t1 \"Deutsch\"\r\n"
              "\t3 \"\"\r\n"
              "\t5 \"Italiano\"\r\n"
              "\t6 \"\xD0\xF3\xF1\xF1\xEA\xE8\xE9\"\r\n"  // cp1251
              "\t9 \"" + longName + "\"\r\n"
              "\t10 \"" + veryLong + "\"\r\n"
              "END\r\n"
              "TEXT \"other\"\r\n\t4 \"Espanol\"\r\nEND\r\n");
    // Number 4 has a speech folder but no language name, and number 5 gets a plain file below, so
    // neither may report speech.
    for (const char* f : {"01", "03", "04", "06"}) fs::create_directories(dir.Path() / "sound" / "dialogs" / f);
    dir.Write("sound/dialogs/05", "a file, not a folder");
    CVDisk disk;
    disk.SetFolder(dir.Path().string().c_str());
    ASSERT_TRUE(disk.Init());
    const std::vector<LauncherLanguage> l = ProbeLanguages(disk, dir.Path().string() + "/");
    // Guards the fixed indexes used below; the list has an entry for each number, listed or not.
    ASSERT_EQ(l.size(), 20u);
    std::vector<int> listed, speech;
    for (int i = 0; i < 20; ++i) {
        if (l[i].listed) listed.push_back(i);
        if (l[i].hasSpeech) speech.push_back(i);
    }
    EXPECT_EQ(listed, (std::vector<int>{0, 1, 5, 6, 9, 10}));  // no fallback to English's name
    EXPECT_EQ(speech, (std::vector<int>{1, 6}));
    EXPECT_EQ(l[1].upperName, "DEUTSCH");
    EXPECT_EQ(l[1].menuText, "Deutsch");
    EXPECT_EQ(l[6].menuText, QString::fromUtf8("Русский"));
    EXPECT_EQ(l[6].upperName, QString::fromUtf8("РУССКИЙ"));
    // The two texts have different limits: 40 letters are cut to 29 in the upper-case name but
    // stay whole in the menu, where 120 are cut to 99.
    EXPECT_EQ(l[9].upperName, QString(29, 'E'));
    EXPECT_EQ(l[9].menuText, QString::fromStdString(longName));
    EXPECT_EQ(l[10].menuText, QString(99, 'v'));
    // Probing must leave no entries behind in the global text table.
    EXPECT_EQ(gTexts.Count(), 0u);
    // The code page outlives this test, so it is set back for the tests that follow.
    SetLanguageCodePage(0);
}
