// Files the load cannot do without end the program with the box the load
// gives (exit code 3); bad data ends it through the input-error box naming
// the file and the line, never by writing outside a table.
#include <filesystem>

#include "basic/core/error.h"
#include "basic/files/consts.h"
#include "basic/files/vreader.h"
#include "script/vars.h"
#include "support/savetext.h"
#include "universe/umission.h"

#include "universefixture.h"

using namespace unitest;

namespace {

class UniverseErrors : public UniverseTest {};

TEST_F(UniverseErrors, MissingRequiredFilesAreFatal) {
    const char* const kDataAssertion = "Expression: F = VDisk->Open\\(fn, 0, true, realm\\)";
    struct Case {
        const char* file;
        const char* pattern;
    } cases[] = {
        {"universe/tactics/races.ini", kDataAssertion},
        {"universe/tactics/tacticsbase.ini", kDataAssertion},
        {"universe/tactics/tacticsai.ini", kDataAssertion},
        {"universe/tactics/tacticstypes.ini", kDataAssertion},
        {"universe/tactics/warnings.ini", kDataAssertion},
        {"universe/strategy/strategytypes.ini", kDataAssertion},
        {"universe/main.ini", kDataAssertion},
        {"universe/story/diary.ini", "Expression: F = VDisk->Open\\(\"universe.+story.+diary.ini\", 0, true\\)"},
    };
    std::filesystem::path game = CopyDemo();
    for (const Case& c : cases) {
        std::filesystem::path file = game / c.file;
        std::filesystem::path aside = tmp.Path() / "aside";
        std::filesystem::rename(file, aside);
        UseFolder(game);
        EXPECT_EXIT(universe->Load(), ::testing::ExitedWithCode(3), std::string("Assertion failed.*") + c.pattern)
            << c.file;
        std::filesystem::rename(aside, file);
    }
}

TEST_F(UniverseErrors, MissingCaptainsFileFailsTheLoadUnlessAModIsActive) {
    std::filesystem::path game = CopyDemo();
    std::filesystem::remove(game / "universe/strategy/npcs.ini");
    UseFolder(game);
    EXPECT_FALSE(universe->Load());
    EXPECT_NE(LogText().find("cannot open \"universe\\strategy\\npcs.ini\""), std::string::npos);
    // A mod reads no captains, hubs or story files of the game.
    std::filesystem::remove(game / "universe/story/diary.ini");
    ClearConstants();
    UseFolder(game);
    universe->ModName = "Mod1";
    EXPECT_TRUE(universe->Load());
    float started = 0;
    EXPECT_FALSE(global->GetVar("GameStarted", started)) << "the story's rules are not read with a mod";
}

TEST_F(UniverseErrors, BadDataNamesFileAndLine) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"RELATIONS\n\tRel 0 1 2\n\tRel 0 70 1\nEND\n", "File: bad.ini\nLine: 3.*Description: Invalid race ID"},
        {"RELATIONS\n\tRel -1 2 1\nEND\n", "Line: 2.*Description: Invalid race ID"},
        {"SHIPCLASS 5\n\tName \"A\"\nEND\n\nSHIPCLASS 5\nEND\n", "Line: 5.*Description: Ship class already defined"},
        {"SHIPCLASS 250\nEND\n", "Line: 1.*Description: Invalid ship class"},
        {"SHIPCLASS 7\n\tName \"" "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij1234" "\"\nEND\n",
         "Line: 2.*Description: Text too long \\(at most 63 characters\\)"},
        {"SHIPCLASS 7\n\tSerial \"abcdefghijabcdefghijabcdefghijxy\"\nEND\n",
         "Line: 2.*Description: Text too long \\(at most 31 characters\\)"},
        {"DEVICETYPE 3\n\tScanName 1 \"abcdefghijabcdefghijk\"\nDEVICETYPE\n",
         "Line: 2.*Description: Text too long \\(at most 20 characters\\)"},
        {"CATEGORIES\n\tEffect 1 \"" "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij12" "\"\nCATEGORIES\n",
         "Line: 2.*Description: Text too long \\(at most 51 characters\\)"},
        {"SHIPCLASS 7\n\tSlots 30 29 ;\nEND\n", "Line: 2.*Description: Invalid device set"},
        {"SHIPCLASS 7\n\tDefDevices 1 500 ;\nEND\n", "Line: 2.*Description: Invalid device type"},
        {"DEVICETYPE 3\n\tCategory 2\nEND\n", "Line: 3.*Description: Invalid keyword"},
        {"RACETACTICS 4\nRACETACTICS\n", "Line: 1.*Description: Invalid race ID"},
        {"RACE 4\n\tName \"Vey\"\nEND\nRACEAI 4\nRACEAI\nRACEAI 4\nRACEAI\n", "Line: 6.*Race AI already defined"},
        {"RACE 4\n\tName \"Vey\"\n\tColour 1\nEND\n", "Line: 3.*Description: Invalid keyword"},
        {"ENERGYSYSTEM\n\tCollapseLimit 10\nENERGYSYSTEM\n", "Description: ENERGYSYSTEM Period must be above 0"},
        {"FORMATION 2\n" "\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n"
         "\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n\tPosition 0 0 0\n"
         "\tPosition 1 2 3\nFORMATION\n", "Line: 12.*Description: Not an identifier"},
        {"DEVICESLOTS\n\t3 25 Single 0 30 ;\nDEVICESLOTS\n", "Line: 2.*Description: Invalid slot index"},
        {"WARNING 3\nWARNING\nWARNING 3\nWARNING\n", "Line: 3.*Description: Duplicate warning ID"},
        {"THEORY 0\nTHEORY\n", "Description: Invalid theory ID"},
        {"SHIPCLASS 7\n\tVelocity 1e39\nEND\n", "Line: 2.*Description: Value out of range"},
        {"TECHCAT 4\n\tTheory 9\nTECHCAT\n", "Line: 2.*Description: Invalid theory ID"},
        {"CIVILIZATION 10\nEND\n", "Description: Invalid civilization ID"},
        {"MAINMENU\n\t\"Start\" go\n\t7\nEND\n", "Line: 3.*Description: Invalid token"},
        {"Title 7\n", "Description: Not a string"},
        {"42\n", "Description: Not an identifier"},
        {"GALAXY\nTitle \"x\"\n", "Line: 1.*Description: Invalid keyword"},
    };
    UseFolder(DemoGameDir());
    for (const Case& c : cases)
        EXPECT_EXIT(ReadText(c.text, "bad.ini"), ::testing::ExitedWithCode(3), c.pattern) << c.text;
}

// The very last word of a data file is left unprocessed, at the top level
// and in an entity block, whether a line break follows it or not: a stray
// word or a keyword there loads without a word said. Elsewhere the same
// words are read (and a stray one refused) as always.
TEST_F(UniverseErrors, TheLastWordOfAFileIsIgnored) {
    UseFolder(DemoGameDir());
    struct Case {
        bool entity;       // read as an entity block (else by the section dispatcher)
        const char* text;  // the whole file
    } cases[] = {
        {false, "Title \"x\" end"},
        {false, "Title \"x\" end\r\n"},
        {false, "Title \"x\" Bogus"},
        {false, "Title \"x\"\r\nBogus\r\n"},
        {false, "Title \"x\" Bogus\n"},
        {false, "Title \"x\" Bogus // a remark\r\n\r\n"},
        {false, "Title \"x\" MAINMENU /* cut */"},
        {true, "Name \"x\" Bogus"},
        {true, "Name \"x\" Bogus\r\n"},
        {true, "Name \"x\" end"},
        {true, "Name \"x\"\r\n\tFromStory"},
        {true, "Name \"x\"\r\n\tFromStory\r\n"},
        {true, "Name \"x\"\n\tENTITY\n\t\tName \"y\"\n\t\tBogus\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("stray.ini", text.data(), text.size()));
        if (!c.entity) {
            universe->Title.clear();
            universe->ReadSections(&r);
            EXPECT_EQ(universe->Title, "x");
            EXPECT_TRUE(universe->MainMenu.empty());
            continue;
        }
        UEntity* e = Entity_Load(&r, "ENTITY");
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->Name, "x");
        EXPECT_FALSE(e->fromStory) << "the last word is not processed, even a keyword";
        if (UEntity* child = e->children->first) {
            EXPECT_EQ(child->Name, "y");
        }
        delete e;
    }
    // Not the last word: read, and a stray word refused.
    EXPECT_EXIT(ReadText("Title \"x\" Bogus\nTitle \"y\"\n", "bad.ini"), ::testing::ExitedWithCode(3),
                "Line: 1.*Description: Invalid keyword");
    auto readEntity = [](const std::string& text) {
        CVReader r(VDisk);
        r.OpenMemory("bad.entity", text.data(), text.size());
        return Entity_Load(&r, "ENTITY");
    };
    EXPECT_EXIT(readEntity("Name \"x\" Bogus\nIndex 2\n"), ::testing::ExitedWithCode(3),
                "Line: 1.*Description: Invalid keyword");
    UEntity* e = readEntity("Name \"x\"\r\n\tFromStory\r\nEND\r\n");
    EXPECT_TRUE(e->fromStory);
    delete e;
}

// Where the error hooks throw instead of ending the program (the tests
// and the fuzz targets), the entities of a block cut by an error are gone
// with it, nested or not, placed or not yet, and one a parent took stays
// its parent's.
TEST_F(UniverseErrors, EntitiesCutByAnInputErrorAreNotLeftOwnedByNothing) {
    UseFolder(DemoGameDir());
    ASSERT_TRUE(universe->Load());
    auto named = [](const char* name) {
        int n = 0;
        for (Vars* v : VarsRegistry())
            if (UEntity* e = v->GetUniverseObject(); e && e->Name == name) ++n;
        return n;
    };
    // A ship's device refused after its block was read (a slot the class
    // does not have) is the ship's no more than before.
    const char* const kDevice =
        "SHIP\n\tName \"Outer\"\n\t__Class 2\n\tDEVICE\n\t\tName \"Inner\"\n\t\tIndex 99\n"
        "\t\tType #PulseLaser\n\tEND\nEND\n";
    const char* const texts[] = {
        "ENTITY\nName \"Outer\"\nBogus 1\nEND\n",
        "ENTITY\nName \"Outer\"\nENTITY\n\tName \"Inner\"\n\tBogus 1\nEND\nEND\n",
        "ENTITY\nName \"Outer\"\nENTITY\n\tName \"Inner\"\nEND\nBogus 1\nEND\n",
        kDevice,
        // A device in anything but a ship (a fatal box, thrown here).
        "ENTITY\nName \"Outer\"\nDEVICE\n\tName \"Inner\"\n\tType #PulseLaser\nEND\nEND\n",
        // The class's own devices asked for until no slot is left: the one
        // with no slot was made but never fitted.
        "SHIP\n\tName \"Outer\"\n\t__Class 1\n\tDevices D D D D D D ;\nEND\n",
    };
    SetInputErrorHook(quarn::test::ThrowInputError);
    SetFatalErrorHook([](const char* text) { quarn::test::ThrowInputError("", text); });
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string body = text;
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("cut.sav", body.data(), body.size()));
        char keyword[16];
        r.NextToken(keyword);
        const size_t objects = VarsRegistry().size();
        EXPECT_THROW(Entity_Load(&r, keyword), quarn::test::InputErrorSeen);
        EXPECT_EQ(named("Outer"), 0);
        EXPECT_EQ(named("Inner"), 0);
        EXPECT_EQ(VarsRegistry().size(), objects);
    }
    // A mission's hidden entities cut by an error leave the ones read
    // before as they were.
    UMission* mission = Missions[1];
    ASSERT_NE(mission, nullptr);
    {
        const std::string body = "ENTITY\n\tName \"Kept\"\nEND\nENTITY\n\tName \"Inner\"\n\tBogus 1\nEND\nEND\n";
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("cut.sav", body.data(), body.size()));
        EXPECT_THROW(mission->LoadState(&r), quarn::test::InputErrorSeen);
    }
    ASSERT_NE(mission->HiddenRoot, nullptr);
    EXPECT_EQ(mission->HiddenRoot->Name, "Kept");
    EXPECT_EQ(named("Inner"), 0);
    SetFatalErrorHook(nullptr);
    SetInputErrorHook(nullptr);
}

TEST_F(UniverseErrors, LogicalSlotThatFitsNoPhysicalSlotIsFatal) {
    UseFolder(DemoGameDir());
    ReadText("DEVICESLOTS\n\t1 2 Single 0 30 ;\n\t3 3 Single 0 40 ;\nDEVICESLOTS\n"
             "SHIPCLASS 9\n\tName \"Wedge\"\n\tSlots 30 40 30/40 ;\nEND\n"
             "SHIPCLASS 10\n\tName \"Crowded\"\n\tSlots 40 40 ;\nEND\n");
    EXPECT_EXIT(universe->ShipClasses[9].Prepare(), ::testing::ExitedWithCode(3),
                "Shipclass \"Wedge\" logical slot 3 fits to no physical slots");
    // A single slot takes one logical slot only.
    EXPECT_EXIT(universe->ShipClasses[10].Prepare(), ::testing::ExitedWithCode(3),
                "!pcnts\\[mj\\] \\|\\| Universe->Slots.Usage\\[mj\\] == 2");
}

TEST_F(UniverseErrors, TwoRecordsOfOneNameStopTheLoad) {
    UseFolder(DemoGameDir());
    EXPECT_EXIT(ReadText("THEORY 5\n\tName \"Twin\"\nTHEORY\nDEVICETYPE 8\n\tName \"Twin\"\nDEVICETYPE\n"),
                ::testing::ExitedWithCode(3), "Constant \"Twin\" already defined");
}

TEST_F(UniverseErrors, RaceBlockWithUnknownWordLeavesTheRaceUndefined) {
    UseFolder(DemoGameDir());
    ReadText("RACE 6\n\tName \"Half\"\nTHEORY 9\n\tName \"Ring\"\nTHEORY\n");
    EXPECT_FALSE(universe->Races[6].Defined);
    EXPECT_EQ(universe->Theories[9].Name, "Ring") << "the dispatcher goes on with the word";
    EXPECT_EXIT(ReadText("RACETACTICS 6\nRACETACTICS\n"), ::testing::ExitedWithCode(3), "Invalid race ID");
}

TEST_F(UniverseErrors, RepeatedRelationsAndBlocks) {
    UseFolder(DemoGameDir());
    ReadText("RELATIONS\n\tRel 3 4 1\n\tRel 4 3 2\n\tRel 5 5 1\nEND\n"
             "FORMATION 3\n\tPosition 1 1 1\n\tPosition 2 2 2\nFORMATION\nFORMATION 3\n\tPosition 9 9 9\nFORMATION\n"
             "AISYSTEM\n\tSPPeriod 2\n\tSPPeriod 3\n\tDevLossDangers 5 10\n");
    EXPECT_EQ(universe->Relations[3][4], 2);
    EXPECT_EQ(universe->Relations[4][3], 2);
    EXPECT_EQ(universe->Relations[5][5], 0);
    EXPECT_EQ(universe->Formations[3].Count, 1);
    EXPECT_FLOAT_EQ(universe->Formations[3].Positions[0].x, 9);
    EXPECT_FLOAT_EQ(universe->AISystem.SPPeriod, 3);
    EXPECT_FLOAT_EQ(universe->AISystem.DevLossDangers[0], 0.05f);
    // A relation reset by a second block: back to 3.
    ReadText("RELATIONS\nEND\n");
    EXPECT_EQ(universe->Relations[3][4], 3);
}

// A mod's mission folder with a link back to itself: the load reads what
// it finds once per level down to a fixed depth, then says so and goes on.
TEST_F(UniverseErrors, AMissionFolderLinkedBackToItselfEndsTheWalk) {
    std::filesystem::path game = CopyDemo();
    std::filesystem::path mod = game / "universe" / "mod_missions";
    std::filesystem::create_directories(mod);
    std::filesystem::create_directory_symlink(".", mod / "again");
    UseFolder(game);
    ASSERT_TRUE(universe->Load());
    EXPECT_NE(LogText().find("is nested too deeply; not read"), std::string::npos);
}

}  // namespace
