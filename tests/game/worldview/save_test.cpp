// The world view's block of a saved game: written, read back and written
// again to the same text in the galaxy, the star system and the battle;
// the automatic-save state; the errors of the reader and of ReadVarsRef.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/umission.h"
#include "universe/uuniverse.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

// Turns the world view's save block into a string and back, so that tests can compare it, write it
// by hand or break it. Save goes through a real file in the temporary folder, while Load reads
// from memory, takes the head itself and then calls PrepareLoad and LoadSection in that order.
// Both work on the fixture's one view, so each Load in a test starts from what the step before
// left. A test that loads a battle sets `mission` first, because Load makes it ActMission before
// the block is read.
class SaveBlock : public WorldViewTest {
protected:
    std::string Save() {
        const std::string path = (tmp.Path() / "gvspace.txt").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(view->SaveSection(&f, "\t"));
        // Closed before the stream below opens the same path, so that the whole text is there to
        // read.
        EXPECT_TRUE(f.Close());
        std::ifstream in(path, std::ios::binary);
        // The empty braces make the end-of-stream iterator, so the string takes every byte up to
        // the end of the file.
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Reads a block (its head first) as the universe's loader would.
    void Load(const std::string& text) {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("save.txt", text.data(), text.size()));
        char head[TOKEN_BUFFER_SIZE];
        r.ReadIdentifier(head, "GVSPACE");
        view->PrepareLoad();
        // What the universe's blocks before this one restore.
        if (mission) ActMission = mission;
        // The flag is up only while the block is read. When a bad block ends the process inside
        // LoadSection, that happens in the death test's child, and the parent's flag stays as it
        // was.
        universe->LoadingSave = true;
        view->LoadSection(&r);
        universe->LoadingSave = false;
    }
    UEntity* Sol() { return Find("Earth")->FindAncestorByType(kUSystem); }
    // Null leaves ActMission alone in Load.
    UMission* mission = nullptr;
};

TEST_F(SaveBlock, SaveLoadSaveGivesTheSameTextInTheGalaxyTheSystemAndTheBattle) {
    struct Case {
        const char* what;
        int state;
    } cases[] = {{"galaxy", 1}, {"system", 9}, {"battle", 14}};
    // The order matters: each case enters its state from the one before, and the galaxy needs no
    // step because the view is already there.
    for (const Case& c : cases) {
        if (c.state == 9) view->EnterLocation(Sol());
        if (c.state == 14) {
            ASSERT_TRUE(view->EnterMission(1, 0, true));
            view->worldState = 14;
            // Kept for Load, which has to put the same mission back before the battle's block is
            // read.
            mission = ActMission;
            ASSERT_NE(mission, nullptr) << "mission 1 is active in its battle";
        }
        ASSERT_EQ(view->worldState, c.state) << c.what;
        const std::string first = Save();
        EXPECT_NE(first.find("State " + std::to_string(c.state)), std::string::npos) << first;
        Load(first);
        // A loaded battle opens with its camera move (state 13): one frame.
        if (c.state == 14) view->Tick(0.1f);
        EXPECT_EQ(view->worldState, c.state) << c.what;
        // A value that the reader drops or changes shows up as a difference between the two texts.
        const std::string again = Save();
        EXPECT_EQ(again, first) << c.what;
        if (c.state == 9) {
            EXPECT_EQ(view->uSystem, Sol()) << c.what;
            EXPECT_NE(first.find("uSystem 0x"), std::string::npos) << first;
        }
        if (c.state == 14) {
            EXPECT_NE(view->tScene, nullptr) << "the battle is rebuilt";
            EXPECT_NE(first.find("\t\tScene 0x"), std::string::npos) << first;
            EXPECT_NE(first.find("\t\tTSCENE"), std::string::npos) << first;
            EXPECT_EQ(view->screenState, view->battleScreen);
        }
    }
}

TEST_F(SaveBlock, AnAutomaticSaveLoadsIntoTheSystemAndAZeroSystemIntoTheGalaxy) {
    char text[128];
    // State 1000 is no state to stay in: it loads as state 9 in the named system and sets
    // ResumeAfterLoad.
    std::snprintf(text, sizeof text, "GVSPACE\n\tMusic 1\n\tState 1000\n\tuSystem 0x%08X\nEND\n",
                  uint32_t(Sol()->GetID()));
    Load(text);
    EXPECT_EQ(view->worldState, 9);
    EXPECT_EQ(view->uSystem, Sol());
    EXPECT_TRUE(universe->ResumeAfterLoad) << "marked as loaded from an automatic save";

    // Cleared by hand, since the load above set it; the check below then shows that an ordinary
    // state 9 does not set it again.
    universe->ResumeAfterLoad = false;
    Load("GVSPACE\n\tState 9\n\tuSystem 0x00000000\nEND\n");
    EXPECT_EQ(view->worldState, 1);
    EXPECT_EQ(view->screenState, 1);
    EXPECT_FALSE(universe->ResumeAfterLoad);
    // A block without END ends at the end of the data.
    Load("GVSPACE\n\tState 1\n");
    EXPECT_EQ(view->worldState, 1);
}

using SaveBlockDeathTest = SaveBlock;

TEST_F(SaveBlockDeathTest, BadBlocksStopWithTheInputErrorBox) {
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"GVSPACE\n\tState 1\n\tuSystem 0x00000000\nEND\n", "Line: 3.*Description: Invalid keyword"},
        {"GVSPACE\n\tState 25\nEND\n", "Line: 2.*Description: Invalid state"},
        {"GVSPACE\n\tState 14\n\tTSCENE\n\tEND\n\tScene 0xF0000001\nEND\n", "Line: 3.*Description: uScene.Count"},
        {"GVSPACE\n\tState 9\n\t\"uSystem\" 0\nEND\n", "Line: 3.*Description: Not an identifier"},
        {"GVSPACE\n\tMusic loud\nEND\n", "Line: 2.*Description: Not an integer"},
        {"GVSPACE\n\tState 9\n\tBattleType 1\nEND\n", "Line: 3.*Description: Invalid keyword"},
    };
    mission = Missions[1];
    ASSERT_NE(mission, nullptr);
    for (const Case& c : cases) EXPECT_EXIT(Load(c.text), ::testing::ExitedWithCode(3), c.pattern) << c.text;
    // A reference to the wrong kind of object.
    char text[128];
    // Earth's ID does belong to an object, but to one that is not a star system, so the lookup
    // succeeds and the type check fails.
    std::snprintf(text, sizeof text, "GVSPACE\n\tState 9\n\tuSystem 0x%08X\nEND\n", uint32_t(Find("Earth")->GetID()));
    EXPECT_EXIT(Load(text), ::testing::ExitedWithCode(3), "Description: Not the expected object type");
}

TEST_F(SaveBlockDeathTest, ReadVarsRefNamesWhatIsWrong) {
    VarTree plain;  // a script object that is not a universe object
    plain.SetID(0);
    char notUniverse[32], earth[32];
    std::snprintf(notUniverse, sizeof notUniverse, "0x%08X", uint32_t(plain.GetID()));
    std::snprintf(earth, sizeof earth, "0x%08X", uint32_t(Find("Earth")->GetID()));
    struct Case {
        std::string text;
        bool zeroAllowed;
        const char* error;  // null: read without an error
        UEntity* result;
    } cases[] = {
        {"", true, "Unexpected end of file", nullptr},
        {"Earth", true, "Not an integer", nullptr},
        {"0", false, "No object", nullptr},
        {"0", true, nullptr, nullptr},
        {"5", true, "Object not found", nullptr},
        {"0xFFFFFFF0", true, "Object not found", nullptr},
        {notUniverse, true, "Not a universe object", nullptr},
        {earth, false, nullptr, Find("Earth")},
    };
    for (const Case& c : cases) {
        auto read = [&] {
            CVReader r(VDisk);
            // Abort does not exit with code 3, so a failed open cannot pass for the expected read
            // error.
            if (!r.OpenMemory("ref.txt", c.text.data(), c.text.size())) std::abort();
            return ReadVarsRef(&r, c.zeroAllowed);
        };
        // Only the failing reads run in a child process; the others run here, where their result
        // can be compared.
        if (c.error)
            EXPECT_EXIT(read(), ::testing::ExitedWithCode(3), std::string("Description: ") + c.error) << c.text;
        else
            EXPECT_EQ(read(), c.result) << c.text;
    }
}

}  // namespace
}  // namespace wvtest
