// The localised text table: languages, the order rules of entries, the
// text folders with a mod, lookups, and input errors with file and line.
#include "script/texts.h"

#include <cstring>
#include <filesystem>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/vdisk.h"
#include "support/tempdir.h"
#include "valuesfixture.h"

using namespace valuestest;

namespace {

class TextsTest : public ValuesTest {
protected:
    void TearDown() override {
        gTexts.Clear();
        VDisk = nullptr;
        CVDisk::ForgetListings();
        SetLanguageCodePage(0);
        ValuesTest::TearDown();
    }
    void Read(const std::string& text, uint32_t language, bool check = true) {
        ScriptTextReader r(text, "texts.ini");
        gTexts.Read(r, language, check);
    }
};

TEST_F(TextsTest, LanguagesAndTheOrderOfEntries) {
    const char* names[] = {"English", "German",  "Hungarian", "French",  "Spanish",
                           "Italian", "Russian", "Chinese",   "Japanese"};
    for (int i = 0; i < kTextLanguageCount; ++i) EXPECT_STREQ(TextLanguageNames[i], names[i]);
    const std::string file =
        "TEXT \"both\" 0 \"Yes\" 1 \"Ja\" $$data \"x\" \"y\" 3 END\n"
        "text 'late' 1 \"Spaet\" 0 \"Late\" end\n"
        "TEXT \"french\" 3 \"Oui\" END\n"
        "TEXT \"Ok\" 0 \"Okay\" END\n";
    struct Case {
        uint32_t language;
        const char* both;
        const char* late;
        const char* french;
    } cases[] = {
        {0, "Yes", "Late", "french"},
        {1, "Ja", "Late", "french"},
        {3, "Yes", "Late", "Oui"},
        {8, "Yes", "Late", "french"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        gTexts.Clear();
        Read(file, c.language);
        EXPECT_STREQ(GetText("both"), c.both);
        EXPECT_STREQ(GetText("LATE"), c.late);
        EXPECT_STREQ(GetText("french"), c.french);
        EXPECT_STREQ(GetText("ok"), "Okay");  // ids are matched without regard to case
    }
    // Lookups never fail: missing ids come back as the same pointer.
    const char* missing = "nothing here";
    EXPECT_EQ(GetText(missing), missing);
    const char* empty = "";
    EXPECT_EQ(GetText(empty), empty);
    EXPECT_EQ(GetText(nullptr), nullptr);
    EXPECT_STREQ(GetTextUpper("both"), "YES");
    // A reload with duplicate checking off replaces a text.
    Read("TEXT \"both\" 0 \"Again\" END", 0, false);
    EXPECT_STREQ(GetText("both"), "Again");
    // getText builds a string value of the text.
    pool->SetVar("s", Eval("getText(\"both\")"));
    EXPECT_EQ(FormatScriptValue(pool->GetVarOrZero("s")), "\"Again\"");
}

TEST_F(TextsTest, NamesAndTheirDisplayTexts) {
    Read("TEXT \"Sol\" 0 \"The Sun\" END TEXT \">Sol\" 0 \"A star\" END", 0);
    HasName n;
    n.SetName("sol");
    EXPECT_EQ(n.Name, "sol");
    EXPECT_EQ(n.DisplayName, "The Sun");
    EXPECT_STREQ(n.GetGtText(), "A star");
    EXPECT_EQ(n.GetDashText(), nullptr);
    n.SetName(std::string(100, 'n').c_str());
    EXPECT_EQ(n.Name.size(), HasName::kNameMax);
    EXPECT_EQ(n.DisplayName, n.Name);
}

// A probed key without a text logs nothing until it is drawn; an object's
// name is its own text and never a missing key, drawn or not; a plain
// look-up logs its missing key at once.
TEST_F(TextsTest, QuietLookUpsLogTheirKeysOnlyWhenDrawn) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "zerith.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    SetMissingTextLog(true);
    Read("TEXT \"m001_name\" 0 \"Leaving Earth\" END", 0);
    EXPECT_STREQ(ProbeText("m001_name"), "Leaving Earth");
    EXPECT_STREQ(ProbeText("m001_details"), "m001_details");
    EXPECT_STREQ(NameText("Escort Tarsis"), "Escort Tarsis");
    EXPECT_STREQ(NameText("M001_NAME"), "Leaving Earth");
    EXPECT_FALSE(std::filesystem::exists(log));
    CheckDrawnText("ESCORT TARSIS Leaving Earth");
    EXPECT_FALSE(std::filesystem::exists(log));
    CheckDrawnText("Details: M001_DETAILS");
    EXPECT_STREQ(GetText("m001_hint"), "m001_hint");
    EXPECT_EQ(quarn::test::TempDir::Read(log),
              "text key \"M001_DETAILS\": drawn without a text\ntext key \"m001_hint\": no text\n");
    SetMissingTextLog(false);
    LogSetPath("");
}

// A string shaped like a key that is drawn without going through the
// tables is logged as drawn without a look-up, once; a table's text of that
// shape, a name with a capital, a string with blanks, a file's name shown as
// written, a key asked for before the tables were read, and a key looked up
// without a text (its own line names it) are not.
TEST_F(TextsTest, KeysDrawnWithNoLookUpAreLoggedByTheirShape) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "zerith.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    SetMissingTextLog(true);
    // Asked for before any table was read: a look-up all the same.
    EXPECT_STREQ(GetText("IGM_Resume"), "IGM_Resume");
    Read("TEXT \"taccap_GroupLbl\" 0 \"Group\" END TEXT \"mail\" 0 \"send_to_all\" END", 0);
    NoteShownAsWritten("m001_brief");  // a file's name in a list
    for (const char* drawn : {"Group", "send_to_all", " SEND_TO_ALL\n", "Escort_Tarsis", "taccap_GroupLbl 3",
                              "a_", "_x", "x_y.z", "IGM_RESUME", "m001_brief"})
        CheckDrawnText(drawn);
    EXPECT_FALSE(std::filesystem::exists(log)) << quarn::test::TempDir::Read(log);
    EXPECT_STREQ(GetText("taccap_Sort_Size"), "taccap_Sort_Size");
    CheckDrawnText("taccap_Sort_Size");
    CheckDrawnText("taccap_GroupLbl");
    CheckDrawnText("  TACCAP_GROUPLBL ");
    CheckDrawnText("DIARY_ARRIVAL");
    CheckDrawnText("mpgcsc_mission_box and more", 18);  // only the key is drawn
    EXPECT_EQ(quarn::test::TempDir::Read(log),
              "text key \"taccap_Sort_Size\": no text\n"
              "text key \"taccap_GroupLbl\": drawn without a look-up\n"
              "text key \"DIARY_ARRIVAL\": drawn without a look-up\n"
              "text key \"mpgcsc_mission_box\": drawn without a look-up\n");
    SetMissingTextLog(false);
    LogSetPath("");
}

// The other shapes of keys drawn with no look-up: a name behind a mark of
// the tables' keys ("/", "-", ">"), a prefix the tables' keys use joined to
// a name by '-', a name after two '_'; and a type record's id run together
// from words. Real texts of those shapes (a table's "CorvettePatrol" too),
// one-word ids and ids with more than letters, a hyphen after one letter or
// after a word no key begins with (a player's name) and a file's name shown
// as written are not logged; each key once, whatever its case.
TEST_F(TextsTest, MarkedAndHyphenedKeysAndRunTogetherIdsAreLogged) {
    quarn::test::TempDir dir;
    const std::string log = (dir.Path() / "zerith.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    SetMissingTextLog(true);
    Read("TEXT \"mode\" 0 \"Long-range\" END TEXT \"AegisScreen\" 0 \"Aegis screen\" END "
         "TEXT \"x\" 0 \"/Sol\" END TEXT \"Corvette\" 0 \"CorvettePatrol\" END "
         "TEXT \"devinf-IonDrive\" 0 \"A drive\" END TEXT \"inf-Sol\" 0 \"A star\" END",
         0);
    for (const char* id : {"AegisScreen", "IonDrive", "CorvettePatrol", "Corvette", "Dock Module", "Ion2Drive"})
        NoteTypeId(id);
    NoteShownAsWritten("__AUTO_11");
    for (const char* drawn : {"LONG-RANGE", "/SOL", "AEGIS SCREEN", "CORVETTE", "CORVETTEPATROL", "DOCK MODULE", "K-7",
                              "x-ray", "A-BC", "-5", "/", "__", "__AUTO_11", "ION DRIVE", "AegisScreen!", "ION2DRIVE",
                              "PLAYER-A674814B", "self-destruct"})
        CheckDrawnText(drawn);
    EXPECT_FALSE(std::filesystem::exists(log)) << quarn::test::TempDir::Read(log);
    for (const char* drawn : {"/PROBEBAY", "/ProbeBay", "-flttt_Back", ">Sol2", "DEVINF-PROBEBAY", "devinf-ProbeBay",
                              "inf011-Sol", "__AUTO_12", "__auto_12", "AEGISSCREEN", " IonDrive "})
        CheckDrawnText(drawn);
    EXPECT_EQ(quarn::test::TempDir::Read(log),
              "text key \"/PROBEBAY\": drawn without a look-up\n"
              "text key \"-flttt_Back\": drawn without a look-up\n"
              "text key \">Sol2\": drawn without a look-up\n"
              "text key \"DEVINF-PROBEBAY\": drawn without a look-up\n"
              "text key \"inf011-Sol\": drawn without a look-up\n"
              "text key \"__AUTO_12\": drawn without a look-up\n"
              "text key \"AEGISSCREEN\": a type's id drawn in place of its text\n"
              "text key \"IonDrive\": a type's id drawn in place of its text\n");
    SetMissingTextLog(false);
    LogSetPath("");
}

TEST_F(TextsTest, FoldersWithAModThatOverridesABaseText) {
    quarn::test::TempDir dir;
    dir.Write("universe/texts/systexts/gsmenu.ini", "TEXT \"Start\" 0 \"Start game\" END\n");
    dir.Write("universe/texts/texts/names.ini", "TEXT \"Sol\" 0 \"Sol\" 1 \"Sonne\" END\n");
    dir.Write("universe/texts/mod_texts/extra.ini", "TEXT \"Extra\" 0 \"From the mod\" END\n");
    // The mod's own names.ini replaces the game's file of that name.
    dir.Write("mods/Blue/universe/texts/texts/names.ini", "TEXT \"Sol\" 0 \"Blue Sun\" END\n");
    CVDisk disk;
    disk.Init();
    disk.SetFolder(dir.Path().c_str());
    ASSERT_TRUE(disk.MountMod(dir.Path().c_str(), "Blue"));
    VDisk = &disk;
    LoadTextFolders(disk, 1);
    EXPECT_STREQ(GetText("Sol"), "Blue Sun");
    EXPECT_STREQ(GetText("extra"), "From the mod");
    EXPECT_STREQ(GetText("start"), "Start game");
    // The developer reload reads the "gs" screen files again, replacing.
    dir.Write("universe/texts/systexts/gsmenu.ini", "TEXT \"Start\" 0 \"Begin\" END\n");
    CVDisk::ForgetListings();
    ReloadScreenTexts(disk, 1);
    EXPECT_STREQ(GetText("start"), "Begin");
}

TEST_F(TextsTest, BadFilesAreInputErrorsWithFileAndLine) {
    quarn::test::TempDir dir;
    dir.Write("universe/texts/texts/a.ini", "TEXT \"Ok\" 0 \"Fine\" END\n");
    dir.Write("universe/texts/texts/b.ini", "// more\n\nTEXT \"OK\" 0 \"Again\" END\n");
    struct Case {
        const char* file;
        const char* text;
        const char* pattern;
    } cases[] = {
        {nullptr, nullptr, "b\\.ini.*Line: 3.*Duplicate text ID"},
        {"c.ini", "TEXT \"x\" 0 \"y\"\nEND\nTEXT 5", "c\\.ini.*Line: 3.*Not a string"},
        {"c.ini", "TEXT \"x\" 0 \"y\" 12", "c\\.ini.*Unexpected end of file"},
        {"c.ini", "\n\"x\"", "c\\.ini.*Line: 2.*Not an identifier"},
        {"c.ini", "TEXTS \"x\" END", "c\\.ini.*Invalid keyword"},
        // A text without its closing quote runs on to the next quote (texts
        // may span lines): the block then lacks its END where the next id
        // stands; at the end of the file the string has no end.
        {"c.ini", "TEXT \"x\"\n\t0 \"no end\nEND\nTEXT \"z\" 0 \"z\" END\n", "c\\.ini.*Line: 4"},
        {"c.ini", "TEXT \"x\"\n\t0 \"no end\nEND\n", "c\\.ini.*Line: 4.*no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EXIT(
            {
                if (c.file) {
                    std::filesystem::remove(dir.File("universe/texts/texts/b.ini"));
                    dir.Write(std::string("universe/texts/texts/") + c.file, c.text);
                }
                CVDisk disk;
                disk.Init();
                disk.SetFolder(dir.Path().c_str());
                VDisk = &disk;
                LoadTextFolders(disk, 0);
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), c.pattern);
    }
    // A file that cannot be opened is the assertion box.
    EXPECT_EXIT(
        {
            CVDisk disk;
            disk.Init();
            disk.SetFolder(dir.Path().c_str());
            VDisk = &disk;
            gTexts.Load("universe\\texts\\none.ini", 0, true);
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "VDisk->Open");
}

}  // namespace
