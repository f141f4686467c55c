// The save-game body: written, read and written again it is byte-identical
// with an active mission, value objects, subroutine variables and their rule
// state in it, in the block order the loader expects; a failed write is
// reported; every input error of the body names file and line; loading
// replaces the entities that existed, shows the saved date, detects
// duplicate object ids and resumes between missions.
#include <climits>
#include <filesystem>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "basic/files/consts.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "script/scriptregistry.h"
#include "script/values.h"
#include "support/savetext.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/usave.h"
#include "universe/ustory.h"
#include "universe/usystem.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Where two texts part, with some context (a save is too long to print).
std::string Difference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    if (i == a.size() && i == b.size()) return "";
    size_t from = i > 200 ? i - 200 : 0;
    return "first difference at " + std::to_string(i) + ":\n--- first\n" + a.substr(from, 400) + "\n--- second\n" +
           b.substr(from, 400);
}

// The subroutines of the saves written here (earlier_body.sav among them;
// the save game's fuzz target reads them too): a plain rule, an event rule
// and a machine of two states.
std::string SubroutineRules() {
    std::ifstream in(std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "universe" / "data" / "subs.rules");
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The world view's part, as a test double: between-missions state and a
// GVSPACE section of its own that records what it saw when it was read.
struct FakeWorldView {
    static inline bool betweenMissions = false;
    static inline int continued = 0;
    static inline int prepared = 0;
    static inline double dateSeen = -1;
    static inline bool sawOwnBlock = false;

    static void Install() {
        betweenMissions = false;
        continued = prepared = 0;
        dateSeen = -1;
        sawOwnBlock = false;
        USaveWorldView v;
        v.PrepareLoad = [] { ++prepared; };
        v.BetweenMissions = [] { return betweenMissions; };
        v.SaveSection = [](CVFile* f, const std::string& in) {
            return f->WriteFormatted("\n%sGVSPACE\n%s\tState %u\n%sEND\n", in.c_str(), in.c_str(),
                                     betweenMissions ? 1000u : 1u, in.c_str());
        };
        v.LoadSection = [](CVReader* r) {
            dateSeen = Universe->Cal.globalTime;
            char tok[TOKEN_BUFFER_SIZE];
            r->ReadIdentifier(tok, "State");
            if (r->ReadInteger() == 1000) Universe->ResumeAfterLoad = true;
            r->ReadIdentifier(tok, "END");
            sawOwnBlock = true;
        };
        v.ContinueBetweenMissions = [] { ++continued; };
        SetSaveWorldView(v);
    }
};

class SaveBody : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        InstallScriptValueObjects();
        userSubs = new VarTree;
        subs = new VarTree;
        PoolTable.slots[kPoolSlotUserSubs] = userSubs;
        PoolTable.slots[kPoolSlotSubs] = subs;
        Subroutines = new cRuleSet;
        Subroutines->Attach(subs);
        ScriptTextReader text(SubroutineRules(), "subs.ini");
        ASSERT_TRUE(Subroutines->Load(text));
        UserSubroutines = new cRuleSet;
        UserSubroutines->Attach(userSubs);
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        SetSaveWorldView(USaveWorldView{});
        ClearMissions();
        universe.reset();
        VObjects::DeleteAll();
        cRuleSet::Delete(Subroutines);
        cRuleSet::Delete(UserSubroutines);
        Subroutines = UserSubroutines = nullptr;
        PoolTable.slots[kPoolSlotSubs] = PoolTable.slots[kPoolSlotUserSubs] = nullptr;
        delete subs;
        delete userSubs;
        Story() = UStory{};
        UniverseTest::TearDown();
    }
    std::string Write(const char* name, bool* ok, const uint8_t* shot = nullptr) {
        std::string path = (tmp.Path() / name).string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        *ok = WriteSaveBody(&f, shot);
        *ok &= f.Close();
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    void Read(const std::string& text) {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("save.txt", text.data(), text.size()));
        ASSERT_TRUE(LoadSaveBody(&r));
    }
    std::string WriteOk(const char* name) {
        bool ok = false;
        std::string text = Write(name, &ok);
        EXPECT_TRUE(ok);
        return text;
    }
    VarTree* subs = nullptr;
    VarTree* userSubs = nullptr;
};

TEST_F(SaveBody, WriteReadWriteIsByteIdentical) {
    // A mission-time universe: an active mission with objectives and its
    // own variables, a value object held by a variable, subroutine
    // variables and rule state, scanned theory points and an available ship
    // class.
    UEntity* earth = universe->FindByName("Earth");
    ASSERT_NE(earth, nullptr);
    UMission* m = Missions[1];  // read from the demo's mission file
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Activate(earth));
    ASSERT_TRUE(m->SetObjectiveState(m->Objectives.at(0).ID, 1));
    std::vector<std::string> added;
    for (UEntity* e : m->AddLocations) added.push_back(e->Name);
    m->Vars->SetVar("Wave", 3);
    VString* text = new VString("hello \"fleet\"");
    m->Vars->SetVar("Greeting", IdToFloat(text->GetID()));
    subs->SetVar("Counter", 42);
    userSubs->SetVar("Calls", 7);
    Subroutines->plainRules.at(0)->enabled = false;
    cRuleSetMachine* guard = Subroutines->FindMachine("Guard");
    ASSERT_NE(guard, nullptr);
    guard->SetState(guard->FindState("Alert"), nullptr);
    guard->SetVar("Seen", 2);
    universe->Theories[1].ScannedPoints = 2;
    universe->ShipClasses[2].Available = true;
    universe->SetDate(40);
    Missions[7] = new UMission(7);
    FakeWorldView::Install();

    uint8_t shot[kMiniShotBytes];
    for (uint32_t i = 0; i < kMiniShotBytes; ++i) shot[i] = static_cast<uint8_t>(i * 7);
    bool ok = false;
    std::string first = Write("a.sav", &ok, shot);
    ASSERT_TRUE(ok);
    const std::string head = "Header 1 \"2112.02.10.\" \"" + m->Title + "\"\r\nMiniShot  { 00 07 0E";
    EXPECT_EQ(first.rfind(head, 0), 0u) << first.substr(0, 80);
    // The blocks in the order the loader relies on (the world view's last:
    // its reader needs everything else).
    const char* order[] = {"\r\nRACE 0\r\n",         "\r\nSHIPCLASS 0\r\n",       "\r\nSHIPCLASS 2\r\n\tAvailable\r\n",
                           "\r\nDEVICETYPE ",         "Theory 1 2\r\nTheory 2 0\r\n", "\r\nRELATIONS\r\n",
                           "VOBJECTS",                "\r\nUSUBROUTINES_VARS\r\n", "\r\nUSUBROUTINES_RULES\r\n",
                           "\r\nSUBROUTINES_VARS\r\n", "\r\nSUBROUTINES_RULES\r\n", "Name \"Universe\"",
                           "\r\nMISSION 1\r\n",       "\r\nMISSION 7\r\n",          "\r\nSTORY\r\n",
                           "\r\nGVSPACE\r\n\tState 1\r\nEND\r\n"};
    size_t at = 0;
    for (const char* block : order) {
        size_t found = first.find(block, at);
        ASSERT_NE(found, std::string::npos) << block << " missing or out of order";
        at = found;
    }
    EXPECT_NE(first.find("\tActMission\r\n"), std::string::npos);
    EXPECT_NE(first.find("\tRule 0 0\r\n"), std::string::npos) << "the disabled subroutine rule";
    EXPECT_EQ(first.find("Theory 3 "), std::string::npos) << "a theory without points has no line";

    // The state is gone before reading, so it has to come from the save;
    // Earth carries a flag no save holds, so the Earth read back has none.
    earth->modified = true;
    Subroutines->plainRules.at(0)->enabled = true;
    guard->DropStateSilently();
    universe->Theories[1].ScannedPoints = 0;
    universe->ShipClasses[2].Available = false;
    universe->ShipClasses[3].Available = true;  // made available after the save
    subs->SetVar("Counter", 0);
    Read(first);
    EXPECT_TRUE(universe->ShipClasses[2].Available);
    EXPECT_FALSE(universe->ShipClasses[3].Available) << "later availability does not stay in an earlier save";
    EXPECT_TRUE(universe->ShipClasses[1].Available) << "as the data files gave it";
    EXPECT_TRUE(FakeWorldView::sawOwnBlock);
    EXPECT_EQ(FakeWorldView::prepared, 1);
    ASSERT_NE(Missions[1], nullptr);
    EXPECT_EQ(ActMission, Missions[1]);
    ASSERT_NE(Missions[1]->DefLocation, nullptr);
    EXPECT_EQ(Missions[1]->DefLocation->Name, "Earth");
    EXPECT_FALSE(Missions[1]->DefLocation->modified) << "the entity was read again";
    std::vector<std::string> addedAgain;
    for (UEntity* e : Missions[1]->AddLocations) addedAgain.push_back(e->Name);
    EXPECT_EQ(addedAgain, added);
    EXPECT_EQ(subs->GetVarOrZero("Counter"), 42.0f);
    EXPECT_EQ(userSubs->GetVarOrZero("Calls"), 7.0f);
    EXPECT_FALSE(Subroutines->plainRules.at(0)->enabled);
    ASSERT_NE(guard->current, nullptr);
    EXPECT_EQ(guard->current->name, "Alert");
    EXPECT_EQ(guard->GetVarOrZero("Seen"), 2.0f);
    EXPECT_EQ(universe->Theories[1].ScannedPoints, 2);
    ASSERT_NE(universe->FindByName("Kesh Raider"), nullptr);

    std::string second = Write("b.sav", &ok, shot);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Difference(first, second), "");
}

TEST_F(SaveBody, HeaderCarriesDifficultyAndTheTitleOfTheRightMission) {
    FakeWorldView::Install();
    UStory& s = Story();
    s.DifficultyLevel = 3;
    Missions[12] = new UMission(12);
    Missions[12]->Title = "Next \"one\"";
    Missions[21] = new UMission(21);
    Missions[21]->Title = "Story slot";
    ASSERT_NE(Missions[1], nullptr);
    Missions[1]->Title = "Running";
    struct Case {
        bool between;
        UMission* active;
        int next, act;  // episode * 10 + mission
        const char* title;
    } cases[] = {
        {true, Missions[1], 12, 21, "Next 'one'"},  // between missions: the next one, even with one active
        {false, Missions[1], 12, 21, "Running"},
        {false, nullptr, 12, 21, "Story slot"},
        {false, nullptr, 12, 33, ""},  // an empty slot
        {true, nullptr, 0, 21, ""},
    };
    for (const Case& c : cases) {
        FakeWorldView::betweenMissions = c.between;
        if (ActMission) ActMission->Deactivate();
        if (c.active) {
            ASSERT_TRUE(c.active->Activate(universe->FindByName("Earth")));
        }
        Missions[1]->Title = "Running";
        s.NextEpisode = c.next / 10;
        s.NextMission = c.next % 10;
        s.ActEpisode = c.act / 10;
        s.ActMission = c.act % 10;
        std::string text = WriteOk("h.sav");
        std::string want = std::string("Header 3 \"2112.01.01.\" \"") + c.title + "\"\r\n";
        EXPECT_EQ(text.substr(0, want.size()), want) << c.title;
    }
}

TEST_F(SaveBody, EpisodeNumbersOfABadSaveGiveAnEmptyTitle) {
    // The story's numbers come from the save as any 32-bit value.
    FakeWorldView::Install();
    UStory& s = Story();
    struct Case {
        bool between;
        int32_t episode, mission;
    } cases[] = {{false, INT32_MAX, 9}, {false, INT32_MIN, 0}, {true, INT32_MAX, INT32_MAX}, {true, -300000000, 5}};
    for (const Case& c : cases) {
        FakeWorldView::betweenMissions = c.between;
        s.ActEpisode = s.NextEpisode = c.episode;
        s.ActMission = s.NextMission = c.mission;
        EXPECT_EQ(SaveHeaderTitle(), "") << c.episode << " " << c.mission;
    }
}

TEST_F(SaveBody, AFailedWriteIsReported) {
    // The mini shot alone is more than the file's buffer: the body itself
    // meets the failing write, not only the close.
    uint8_t shot[kMiniShotBytes] = {};
    CVFile f;
    ASSERT_TRUE(f.OpenOut("/dev/full", nullptr, false, false));
    EXPECT_FALSE(WriteSaveBody(&f, shot)) << "a full disk is not a saved game";
    EXPECT_FALSE(f.Close());
    CVFile g;
    ASSERT_TRUE(g.OpenOut("/dev/full", nullptr, false, false));
    bool ok = WriteSaveBody(&g, nullptr);
    ok &= g.Close();
    EXPECT_FALSE(ok);
}

TEST_F(SaveBody, TheShellReadsTheHeaderFromTheFirstCompressedBlock) {
    // The game's container: scrambled and compressed with its signature.
    const std::string path = (tmp.Path() / "game.sav").string();
    CVFile out;
    ASSERT_TRUE(out.OpenOut(path.c_str(), "Quarn Saved Game", true, true));
    ASSERT_TRUE(WriteSaveBody(&out, nullptr));
    ASSERT_TRUE(out.Close());
    CVFile in;
    ASSERT_TRUE(in.OpenIn(path.c_str(), "Quarn Saved Game", false, true, true, 1));
    // The first block holds the header and nothing more.
    std::string head(in.Size() - in.Position(), '\0');
    ASSERT_EQ(in.Read(head.data(), static_cast<uint32_t>(head.size())), head.size());
    EXPECT_EQ(head, "Header 1 \"2112.01.01.\" \"\"\r\n");
    // The whole body reads back from the container.
    CVFile all;
    ASSERT_TRUE(all.OpenIn(path.c_str(), "Quarn Saved Game", false, true, true));
    std::string text(all.Size() - all.Position(), '\0');
    ASSERT_EQ(all.Read(text.data(), static_cast<uint32_t>(text.size())), text.size());
    Read(text);
    EXPECT_NE(universe->FindByName("Earth"), nullptr);
}

TEST_F(SaveBody, InputErrorsNameFileAndLine) {
    struct Case {
        const char* text;
        int line;
        const char* message;
    } cases[] = {
        {"Header 1 \"2112.01.01.\" \"\"\n\nMISSION 1\n\tObjective 1 1 5\nEND\n", 4, "Invalid objective state"},
        {"MISSION 300\nEND\n", 1, "Invalid mission ID"},
        {"\nMISSION 0\nEND\n", 2, "Invalid mission ID"},
        {"MISSION 1\n\tObjective 1 1 0", 2, "Unexpected end of file"},
        {"Header x\n", 1, "Not an integer"},
        {"Header 1 2\n", 1, "Not a string"},
        {"StoryDate \"a\" 3\n", 1, "Not a string"},
        {"MiniShot 12\n", 1, "Not the expected symbol"},
        {"\nRACE 65\nRACE\n", 2, "Invalid race ID"},
        {"RACE -1\nRACE\n", 1, "Invalid race ID"},
        {"SHIPCLASS 250\nSHIPCLASS\n", 1, "Invalid ship class"},
        {"SHIPCLASS 77\nSHIPCLASS\n", 1, "Invalid ship class"},  // not defined by the data
        {"SHIPCLASS 0\n\tBogus\nSHIPCLASS\n", 2, "Invalid keyword"},
        {"DEVICETYPE 0\nDEVICETYPE\n", 1, "Invalid device type"},
        {"DEVICETYPE 499\nDEVICETYPE\n", 1, "Invalid device type"},
        {"Theory 200 1\n", 1, "Invalid theory ID"},
        {"Theory 9 1\n", 1, "Invalid theory ID"},  // its maximum points are 0
        {"Theory 1 x\n", 1, "Not an integer"},
        {"RELATIONS\n\tRel 0 99 1\nEND\n", 2, "Invalid race ID"},
        {"SUBROUTINES_RULES\n\tRule 9 0\nEND\n", 2, "Invalid rule index"},
        {"\nUSUBROUTINES_RULES\n\tMACHINE \"Nope\"\n\tEND\nEND\n", 3, "Machine not found"},
        {"VOBJECTS\n\t9 0xF0000030\nEND\n", 2, "Invalid VObject type"},
        {"STORY\n\tBogus 1\nEND\n", 2, "Invalid keyword"},
        {"USUBROUTINES_VARS\n\tBogus\nEND\n", 2, "Invalid keyword"},
        {"GVSPACE\n\tMusic 1", 2, "Unexpected end of file"},
        {"Bogus 1\n", 1, "Invalid keyword"},
        {"\n\n42\n", 3, "Not an identifier"},
    };
    for (const Case& c : cases) {
        std::string pattern =
            "File: save.txt\nLine: " + std::to_string(c.line) + "\n.*Description: " + c.message;
        EXPECT_EXIT(Read(c.text), ::testing::ExitedWithCode(3), pattern) << c.text;
    }
}

namespace {
// `depth` blocks of `keyword`, one inside the other, each opening on a line
// of its own and named after its level ("E1" the outermost).
std::string NestedBlocks(const char* keyword, int depth) {
    std::string text;
    for (int i = 1; i <= depth; ++i) text += std::string(keyword) + " Name \"E" + std::to_string(i) + "\"\n";
    for (int i = 0; i < depth; ++i) text += "END\n";
    return text;
}
}  // namespace

// A save nested far deeper than the game ever writes (damaged, or made to
// crash the game) is refused with the input-error box at the first block
// too many instead of being read until the stack runs out. A nesting up to
// the limit is read whole, also right after a refused one whose error left
// by throwing (the fuzz targets' way).
TEST_F(SaveBody, BlocksNestedTooDeeplyAreRefused) {
    // The universe's own body is the first block open, so the block on
    // line kMaxEntityNesting is the first one too many.
    const std::string pattern = "File: save.txt\nLine: " + std::to_string(kMaxEntityNesting) +
                                "\n.*>>>[A-Z]+<<<.*Description: Entities nested too deeply";
    for (const char* keyword : {"ENTITY", "NPC"})
        EXPECT_EXIT(Read(NestedBlocks(keyword, 20000)), ::testing::ExitedWithCode(3), pattern) << keyword;

    SetInputErrorHook(quarn::test::ThrowInputError);
    {
        const std::string text = NestedBlocks("ENTITY", 20000);
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("save.txt", text.data(), text.size()));
        EXPECT_THROW(LoadSaveBody(&r), quarn::test::InputErrorSeen);
    }
    SetInputErrorHook(nullptr);
    for (int depth : {50, kMaxEntityNesting - 1}) {
        Read(NestedBlocks("ENTITY", depth));
        UEntity* inner = universe->FindByName(("E" + std::to_string(depth)).c_str());
        ASSERT_NE(inner, nullptr) << depth;
        int levels = 0;
        for (UEntity* e = inner; e && e != universe.get(); e = e->parent) ++levels;
        EXPECT_EQ(levels, depth);
    }
}

TEST_F(SaveBody, LoadingReplacesTheEntitiesThatExisted) {
    UEntity* sol = universe->FindByName("Sol");
    ASSERT_NE(sol, nullptr);
    sol->SetName("Sol Prime");  // systems come back from the save, not from their files
    std::string text = WriteOk("a.sav");
    UEntity* stray = new UEntity;
    stray->Init();
    stray->SetName("Stray");
    stray->SetParent(universe.get(), 0);
    // Earth gains a moon after the save and carries a flag no save holds:
    // the Earth read back has neither.
    UEntity* earth = universe->FindByName("Earth");
    ASSERT_NE(earth, nullptr);
    UEntity* moon = new UEntity;
    moon->Init();
    moon->SetName("Stray moon");
    moon->SetParent(earth, 0);
    earth->modified = true;
    const int children = universe->children->count;

    Read(text);
    EXPECT_EQ(universe->FindByName("Stray"), nullptr);
    auto systemNamed = [this](const char* name) {
        return universe->FindFirst([name](UEntity* e) { return e->typeId == kUSystem && e->Name == name; }, false);
    };
    EXPECT_EQ(systemNamed("Sol"), nullptr);
    EXPECT_NE(systemNamed("Sol Prime"), nullptr);
    EXPECT_EQ(universe->children->count, children - 1);
    UEntity* newEarth = universe->FindByName("Earth");
    ASSERT_NE(newEarth, nullptr);
    EXPECT_EQ(universe->FindByName("Stray moon"), nullptr);
    EXPECT_FALSE(newEarth->modified) << "Earth is the one read from the save, not the one in memory";
    EXPECT_EQ(Vars::FromBits(newEarth->GetID()), newEarth) << "the id map knows the new entity";
    EXPECT_EQ(universe->Story.Depot, universe->FindByName("StoryDepot"));
    EXPECT_NE(universe->Story.Depot, nullptr);
}

TEST_F(SaveBody, TheCalendarShowsTheSavedDate) {
    FakeWorldView::Install();
    universe->SetDate(400);  // 2113.02.05.
    std::string text = WriteOk("a.sav");
    EXPECT_NE(text.find("\"2113.02.05.\""), std::string::npos);
    EXPECT_EQ(text.find("MiniShot"), std::string::npos) << "no shot, no line";
    universe->SetDate(0);
    Read(text);
    EXPECT_EQ(universe->Cal.globalTime, 400.0) << "PostLoad ran in between";
    EXPECT_EQ(FakeWorldView::dateSeen, 400.0) << "the world view reads its section at the saved date";
    EXPECT_EQ(universe->Cal.year, 2113);
    EXPECT_EQ(universe->Cal.month, 2);
    EXPECT_EQ(universe->Cal.day, 5);
    EXPECT_EQ(global->GetVarOrZero("Year"), 2113.0f);
    EXPECT_EQ(global->GetVarOrZero("Day"), 5.0f);
}

TEST_F(SaveBody, DuplicateObjectIdsStopTheLoad) {
    const std::string text =
        "ENTITY\n\tName \"A\"\n\tVARS\n\t\tVarsID 0xF0000105\n\tEND\nEND\n"
        "ENTITY\n\tName \"B\"\n\tVARS\n\t\tVarsID 0xF0000105\n\tEND\nEND\n";
    EXPECT_EXIT(Read(text), ::testing::ExitedWithCode(3), "Duplicate vars ID 4026532101: entity/B and entity/A");
    // One id each: objects without a saved id get ids above every id read.
    const std::string fine = "ENTITY\n\tVARS\n\t\tVarsID 0xF0000105\n\tEND\n\tName \"A\"\nEND\nENTITY\n\tName \"B\"\nEND\n";
    Read(fine);
    UEntity* a = universe->FindByName("A");
    UEntity* b = universe->FindByName("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->GetID(), 0xF0000105u);
    EXPECT_GT(b->GetID(), 0xF0000105u);
    EXPECT_EQ(Vars::FromBits(b->GetID()), b);
}

TEST_F(SaveBody, TheWorldViewBlockWithoutItsReaderIsSteppedOver) {
    // Nested blocks inside the world view's block do not end it early.
    const std::string text = "GVSPACE\n\tMusic 3\n\tDIALOGS\n\t\tCooldown 2\n\tEND\nEND\n";
    Read(text);
    EXPECT_NE(LogText().find("GVSPACE: world view section reader not built yet"), std::string::npos);
    std::string written = WriteOk("a.sav");
    EXPECT_NE(written.find("\r\nGVSPACE\r\nEND\r\n"), std::string::npos);
    EXPECT_NE(LogText().find("GVSPACE: world view section writer not built yet"), std::string::npos);
}

TEST_F(SaveBody, AMissionThatCreatedItsLocationKeepsThatOneLocationThroughSaves) {
    // Reading the active mission's definition again while a save is read
    // must not create its location a second time beside the saved one.
    universe.reset();
    ClearConstants();  // the demo's names are defined again by the next load
    std::filesystem::path game = CopyDemo();
    {
        std::ofstream out(game / "universe" / "missions" / "m050.mission", std::ios::binary);
        out << "MISSION 50\n\tName \"m050_name\"\n\tcreatelocation \"Earth\"\n\t\tName \"Rally Point\"\n\tEND\n"
               "\tOBJECTIVES\n\t\t1\n\tEND\nend\n";
    }
    ASSERT_TRUE(universe->Load());
    auto count = [this] {
        std::vector<UEntity*> list;
        universe->CollectIf([](UEntity* e) { return e->Name == "Rally Point"; }, list, false);
        return list.size();
    };
    UMission* m = Missions[50];
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->CreatedLocation);
    ASSERT_TRUE(m->Activate(m->DefLocation));
    ASSERT_EQ(count(), 1u);
    FakeWorldView::Install();
    const std::string first = WriteOk("a.sav");
    Read(first);
    EXPECT_EQ(count(), 1u);
    ASSERT_NE(m->DefLocation, nullptr);
    EXPECT_EQ(m->DefLocation, universe->FindByName("Rally Point"));
    EXPECT_TRUE(m->CreatedLocation);
    EXPECT_EQ(Difference(first, WriteOk("b.sav")), "");
}

TEST_F(SaveBody, AMissionActiveBeforeTheLoadIsNoLongerCurrentWithoutABlockInTheSave) {
    // A save made before the mission's file existed has no block for it:
    // its rules and variables must not stay current with no mission active.
    UMission* m = Missions[1];
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Activate(universe->FindByName("Earth")));
    ASSERT_EQ(ActiveMissionRules, m->Rules);
    ASSERT_EQ(PoolFromSlot(kPoolSlotM), m->Vars);
    Read("ENTITY\n\tName \"A\"\nEND\n");
    EXPECT_EQ(ActMission, nullptr);
    EXPECT_EQ(ActiveMissionRules, nullptr);
    EXPECT_EQ(PoolFromSlot(kPoolSlotM), nullptr);
}

TEST_F(SaveBody, ACaptainWaitingInTheActiveMissionsHiddenPartDoesNotClashWithTheSavedOne) {
    // The save was made after the mission brought its dynamic ship (and its
    // captain) into the location; the game that loads it has the ship still
    // waiting in the mission's hidden part. The waiting one goes with the
    // world it belongs to, before the saved captain registers its id.
    UMission* m = Missions[1];
    ASSERT_NE(m, nullptr);
    UEntity* earth = universe->FindByName("Earth");
    ASSERT_TRUE(m->Activate(earth));
    ASSERT_NE(m->HiddenRoot, nullptr);
    UEntity* scout = m->HiddenRoot->FindFirst([](UEntity* e) { return e->Name == "Kesh Scout"; }, false);
    ASSERT_NE(scout, nullptr);
    auto* captain = new UNPC;
    captain->Init();
    captain->SetName("Captain Ilo");
    ASSERT_TRUE(captain->SetCaptainID(150));
    captain->SetParent(scout, 0);
    scout->SetParent(earth, 0);
    const std::string later = WriteOk("later.sav");
    scout->SetParent(m->HiddenRoot, 0);

    Read(later);
    ASSERT_NE(CaptainTable[150], nullptr);
    EXPECT_EQ(CaptainTable[150]->Name, "Captain Ilo");
    EXPECT_EQ(CaptainTable[150], universe->FindByName("Captain Ilo"));
}

TEST_F(SaveBody, ABetweenMissionsSaveResumes) {
    FakeWorldView::Install();
    FakeWorldView::betweenMissions = true;
    UStory& s = Story();
    s.DiaryViewed = true;
    universe->SetDate(100);
    // A lost mission: the world view continues between missions.
    s.MissionSucceeded = false;
    s.NextEpisode = 1;
    s.NextMission = 1;
    std::string lost = WriteOk("lost.sav");
    s.DiaryViewed = true;
    s.DiaryNewAfter = 0;
    Read(lost);
    EXPECT_EQ(FakeWorldView::continued, 1);
    EXPECT_FALSE(s.DiaryViewed);
    EXPECT_EQ(s.DiaryNewAfter, 100.0);
    EXPECT_EQ(s.ActMission, 0);
    // A won mission with a next one: the story starts it.
    s.MissionSucceeded = true;
    std::string won = WriteOk("won.sav");
    Read(won);
    EXPECT_EQ(FakeWorldView::continued, 1);
    EXPECT_EQ(s.ActEpisode, 1);
    EXPECT_EQ(s.ActMission, 1);
    // A save made during a mission does not resume anything.
    FakeWorldView::betweenMissions = false;
    s = UStory{};
    std::string during = WriteOk("during.sav");
    Read(during);
    EXPECT_EQ(FakeWorldView::continued, 1);
    EXPECT_EQ(s.ActMission, 0);
}


// A body written by the writer as it was before its speed work (the demo
// universe in mid-campaign: an active mission with a value object,
// subroutine variables and rule state, and one more star system with two
// stations and their ships and devices) reads, and is written back byte for
// byte: saves of either writer read back equal. The ship classes and device
// types the demo gained since, and its missions 2, 3, 20, 90 and 91, carry their (empty) blocks
// in it, as either writer writes them for the demo's data; its header names
// mission 1 as the demo's texts now do. The one change: the locations that
// the earlier writer kept on an orbit without a period (a drift, a station
// and two gates) go round their planet or sun, and write the period its
// mass gives them.
TEST_F(SaveBody, ABodyOfTheEarlierWriterReadsAndWritesBackUnchanged) {
    std::ifstream in(std::filesystem::path(QUARN_SOURCE_DIR) / "tests/universe/data/earlier_body.sav",
                     std::ios::binary);
    const std::string earlier((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(earlier.size(), 10000u);
    FakeWorldView::Install();
    Read(earlier);
    ASSERT_NE(Missions[1], nullptr);
    EXPECT_EQ(ActMission, Missions[1]);
    UEntity* station = universe->FindByName("Golden Station 1");
    ASSERT_NE(station, nullptr);
    std::vector<UEntity*> devices;
    station->CollectByType(kUDevice, devices);
    EXPECT_FALSE(devices.empty());
    const std::string again = WriteOk("again.sav");
    // Line by line: only the periods of those four differ.
    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            out.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const std::vector<std::string> a = lines(earlier), b = lines(again);
    ASSERT_EQ(a.size(), b.size()) << Difference(earlier, again);
    int periods = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        EXPECT_NE(a[i].find("PeriodD 0\r"), std::string::npos) << i << ": " << a[i] << " / " << b[i];
        EXPECT_NE(b[i].find("Period"), std::string::npos) << i << ": " << b[i];
        ++periods;
    }
    EXPECT_EQ(periods, 4);
    for (const char* name : {"Varkesh Drift", "Gateway Station", "Sol Gate", "Varkesh Gate"}) {
        SCOPED_TRACE(name);
        auto* l = static_cast<ULocation*>(universe->FindByName(name));
        ASSERT_NE(l, nullptr);
        auto* centre = static_cast<UCelestial*>(l->parent);
        ASSERT_EQ(centre->typeId, kUCelestial);
        const float axis = l->Orbit.SemiMajorAxis;
        const float days = std::sqrt(axis * axis * axis / (centre->Mass / 333000.0f)) * 365.25f;
        EXPECT_NEAR(l->Orbit.Period, days, 1e-4f * days);
    }
}

}  // namespace
