// The save-game body: written, read and written again it is byte-identical
// with an active mission, value objects and subroutine variables in it; a
// failed write is reported; a bad objective state stops the load with the
// input-error box naming the line.
#include <fstream>

#include "basic/vfile.h"
#include "basic/vreader.h"
#include "script/values.h"
#include "universe/umission.h"
#include "universe/usave.h"
#include "universe/usystem.h"

#include "universefixture.h"

using namespace unitest;

namespace {

class SaveBody : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        InstallScriptValueObjects();
        subs = new VarTree;
        PoolTable.slots[kPoolSlotSubs] = subs;
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        ClearMissions();
        universe.reset();
        VObjects::DeleteAll();
        PoolTable.slots[kPoolSlotSubs] = nullptr;
        delete subs;
        UniverseTest::TearDown();
    }
    std::string Write(const char* name, bool* ok) {
        std::string path = (tmp.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        *ok = WriteSaveBody(&f, nullptr);
        *ok &= f.Close();
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void Read(const std::string& text) {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("save.txt", text.data(), text.size()));
        ASSERT_TRUE(LoadSaveBody(&r));
    }
    VarTree* subs = nullptr;
};

TEST_F(SaveBody, WriteReadWriteIsByteIdentical) {
    // A mission-time universe: an active mission with objectives and its
    // own variables, a value object held by a variable, subroutine
    // variables and a moved planet.
    UEntity* earth = universe->FindByName("Earth");
    ASSERT_NE(earth, nullptr);
    UMission* m = Missions[1];  // read from the demo's mission file
    ASSERT_NE(m, nullptr);
    m->Title = "First Contact";
    m->Objectives = {{1, true, 0}, {2, false, -1}, {3, false, 2}};
    m->DefLocation = earth;
    m->AddLocations.push_back(universe->FindByName("Mars"));
    ASSERT_TRUE(m->Activate(earth));
    m->Vars->SetVar("Wave", 3);
    VString* text = new VString("hello \"fleet\"");
    m->Vars->SetVar("Greeting", IdToFloat(text->GetID()));
    subs->SetVar("Counter", 42);
    universe->SetDate(40.5);
    Missions[7] = new UMission(7);

    bool ok = false;
    std::string first = Write("a.sav", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(first.rfind("Header 1 \"2112.02.10.\" \"First Contact\"", 0), 0u) << first.substr(0, 80);
    EXPECT_NE(first.find("\tActMission\r\n"), std::string::npos);
    EXPECT_NE(first.find("\tObjective 3 0 2\r\n"), std::string::npos);
    EXPECT_NE(first.find("VOBJECTS"), std::string::npos);
    EXPECT_NE(first.find("SUBROUTINES_VARS"), std::string::npos);
    EXPECT_NE(first.find("Counter"), std::string::npos);

    Read(first);
    ASSERT_NE(Missions[1], nullptr);
    EXPECT_EQ(ActMission, Missions[1]);
    EXPECT_EQ(Missions[1]->Objectives.size(), 3u);
    ASSERT_NE(Missions[1]->DefLocation, nullptr);
    EXPECT_EQ(Missions[1]->DefLocation->Name, "Earth");
    EXPECT_NE(Missions[1]->DefLocation, earth) << "the entity was read again";
    ASSERT_EQ(Missions[1]->AddLocations.size(), 1u);
    EXPECT_EQ(Missions[1]->AddLocations[0]->Name, "Mars");
    float counter = 0;
    subs->GetVar("Counter", counter);
    EXPECT_EQ(counter, 42.0f);
    ASSERT_NE(universe->FindByName("Kesh Raider"), nullptr);

    std::string second = Write("b.sav", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(first, second);
}

TEST_F(SaveBody, AFailedWriteIsReported) {
    CVFile f;
    ASSERT_TRUE(f.OpenOut("/dev/full", nullptr, false, false));
    bool ok = WriteSaveBody(&f, nullptr);
    ok &= f.Close();
    EXPECT_FALSE(ok) << "a full disk is not a saved game";
}

TEST_F(SaveBody, ObjectiveStateOutsideItsRangeStopsTheLoad) {
    const std::string text = "Header 1 \"2112.01.01.\" \"\"\n\nMISSION 1\n\tObjective 1 1 5\nEND\n";
    EXPECT_EXIT(Read(text), ::testing::ExitedWithCode(3), "save.txt.*Line: 4.*Invalid objective state");
    const std::string bad = "MISSION 300\nEND\n";
    EXPECT_EXIT(Read(bad), ::testing::ExitedWithCode(3), "Invalid mission ID");
}

}  // namespace
