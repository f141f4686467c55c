// NPC captains and their faces: bad captain ids stop the load with the
// input-error box naming file and line; experience promotes the crew level
// with the localised rank and crew-level names; medals and promotions leave
// their byte records in the story's log; crew level changes reach a running
// battle; the NPC manager loads portraits, stills and animation frames from
// the texture cache once, treats missing files as empty slots, and gives
// every cache reference back exactly once.
#include <array>
#include <cstring>
#include <fstream>
#include <regex>
#include <memory>
#include <string>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"
#include "basic/render/texformats.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"
#include "universefixture.h"

using namespace unitest;

namespace {

// ---------------------------------------------------------------- helpers

int32_t I32At(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(p[i]) << (8 * i);
    return static_cast<int32_t>(v);
}

// The name field of a record: zero-terminated inside its 52 bytes.
std::string NameAt(const uint8_t* p) {
    EXPECT_EQ(p[kLogNameSize - 1], 0) << "the name keeps a terminating zero";
    return std::string(reinterpret_cast<const char*>(p),
                       strnlen(reinterpret_cast<const char*>(p), kLogNameSize));
}

// The story's log as the tests see it: every record appended, and whether
// the story has a log entry at all.
struct LogRecord {
    CaptainLogList list;
    std::vector<uint8_t> bytes;
};
std::vector<LogRecord> g_records;
bool g_hasLogEntry = true;
bool AppendRecord(CaptainLogList list, const uint8_t* bytes, size_t size) {
    if (!g_hasLogEntry) return false;
    g_records.push_back({list, std::vector<uint8_t>(bytes, bytes + size)});
    return true;
}

// The battle side: which ships recomputed their crew factors and which
// captains left.
std::vector<UShip*> g_refreshed;
std::vector<std::pair<UNPC*, UShip*>> g_gone;
void RefreshCrew(UShip* ship) { g_refreshed.push_back(ship); }
void CaptainGone(UNPC* captain, UShip* ship) { g_gone.emplace_back(captain, ship); }

class Captains : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        g_records.clear();
        g_hasLogEntry = true;
        g_refreshed.clear();
        g_gone.clear();
        std::filesystem::path game = CopyDemo();
        // Some of the names translated, the rest left to show their keys: the
        // demo's own rank and crew level names make way for the test's.
        const std::filesystem::path texts = game / "universe" / "texts" / "texts";
        std::filesystem::create_directories(texts);
        const std::regex names("TEXT \"(-?rank_|crewlevel_)[0-9]+\"[^]*?\nEND\r?\n");
        for (const auto& e : std::filesystem::directory_iterator(texts)) {
            const std::string was = quarn::test::TempDir::Read(e.path());
            const std::string now = std::regex_replace(was, names, "");
            if (now != was) std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << now;
        }
        std::ofstream(texts / "captains.ini")
            << "TEXT \"rank_4\" 0 \"Lieutenant Commander\" END\n"
               "TEXT \"rank_5\" 0 \"Commander\" END\n"
               "TEXT \"-rank_5\" 0 \"Cdr\" END\n"
               "TEXT \"crewlevel_1\" 0 \"Green\" END\n"
               "TEXT \"crewlevel_2\" 0 \"Regular\" END\n"
               "TEXT \"crewlevel_3\" 0 \"Veteran\" END\n"
               "TEXT \"crewlevel_4\" 0 \"Elite\" END\n";
        CVDisk::ForgetListings();
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        SetCaptainLogAppender(nullptr);
        SetCaptainBattleHooks(CaptainBattleHooks());
        universe.reset();
        gTexts.Clear();
        UniverseTest::TearDown();
    }
    UShip* Ship(const char* name) { return static_cast<UShip*>(universe->FindByName(name)); }
};

// ---------------------------------------------------------------- bad ids

class CaptainIds : public UniverseTest {};

// A captain id is the index of a 200-entry table and unique: in data a used
// id or one outside -1..199 is the input-error box with the file and line,
// also when the first holder comes from another file.
TEST_F(CaptainIds, DuplicateAndOutOfRangeIdsAreInputErrorsWithFileAndLine) {
    struct Case {
        const char* npcs;
        const char* message;
    } cases[] = {
        {"NPC\n\tName \"A\"\n\tID 7\nEND\nNPC\n\tName \"B\"\n\tID 7\nEND\nend\n",
         "npcs\\.ini.*Line: 7.*NPC ID already used"},
        {"NPC\n\tID 250\nEND\nend\n", "npcs\\.ini.*Line: 2.*Invalid NPC ID"},
        {"NPC\n\tName \"A\"\n\n\tID 200\nEND\nend\n", "npcs\\.ini.*Line: 4.*Invalid NPC ID"},
        {"NPC\n\tID -2\nEND\nend\n", "npcs\\.ini.*Line: 2.*Invalid NPC ID"},
        // Faces index the 200 images of the NPC manager.
        {"NPC\n\tID 8\n\tFace 200\nEND\nend\n", "npcs\\.ini.*Line: 3.*Invalid face"},
        {"NPC\n\tFace -1\nEND\nend\n", "npcs\\.ini.*Line: 2.*Invalid face"},
        // The other captain keywords' ranges.
        {"NPC\n\tSkill 4 2\nEND\nend\n", "npcs\\.ini.*Line: 2.*Invalid skill"},
        {"NPC\n\tMedals 1 21 ;\nEND\nend\n", "npcs\\.ini.*Line: 2.*Id out of range"},
        {"NPC\n\tMedals 0 ;\nEND\nend\n", "npcs\\.ini.*Line: 2.*Id out of range"},
        // The captains file comes before the systems: a system's captain
        // with a used id is named in the system's file.
        {nullptr, "zz_probe\\.system.*Line: 5.*NPC ID already used"},
    };
    for (const Case& c : cases) {
        std::filesystem::path dir = CopyDemo();
        if (c.npcs)
            std::ofstream(dir / "universe" / "strategy" / "npcs.ini") << c.npcs;
        else
            std::ofstream(dir / "universe" / "systems" / "zz_probe.system")
                << "Name \"Probe\"\nPosition 0 0 0\nNPC\n\tName \"Twin\"\n\tID 1\nEND\n";
        CVDisk::ForgetListings();
        EXPECT_EXIT(universe->Load(), ::testing::ExitedWithCode(3), c.message) << c.message;
        std::filesystem::remove_all(dir);
    }
    // An id of -1 (none) is accepted and registers nothing.
    std::filesystem::path dir = CopyDemo();
    std::ofstream(dir / "universe" / "strategy" / "npcs.ini")
        << "NPC\n\tName \"Nobody\"\n\tID -1\n\tMedals 1 20 ;\nEND\nend\n";
    CVDisk::ForgetListings();
    ASSERT_TRUE(universe->Load());
    auto* nobody = static_cast<UNPC*>(universe->FindByName("Nobody"));
    ASSERT_NE(nobody, nullptr);
    EXPECT_EQ(nobody->ID, -1);
    EXPECT_EQ(nobody->Face, -1);
    EXPECT_TRUE(nobody->Medals[1] && nobody->Medals[20]) << "medals 1..20, both ends";
    // From code an id outside the table is refused and changes nothing.
    UNPC* vashti = CaptainTable[3];
    ASSERT_NE(vashti, nullptr);
    EXPECT_FALSE(vashti->SetCaptainID(200));
    EXPECT_FALSE(vashti->SetCaptainID(-2));
    EXPECT_EQ(vashti->ID, 3);
    EXPECT_EQ(CaptainTable[3], vashti);
    // Moving to a free id frees the old entry.
    EXPECT_TRUE(vashti->SetCaptainID(150));
    EXPECT_EQ(CaptainTable[3], nullptr);
    EXPECT_EQ(CaptainTable[150], vashti);
}

// A captain given its id by code, without a face of its own, shows the id's
// face and writes a block that reads back as the same captain.
TEST_F(Captains, ACaptainGivenAnIdByCodeWritesABlockThatReadsBack) {
    auto* c = new UNPC;
    c->Init();
    c->SetName("Captain Ilo");
    ASSERT_TRUE(c->SetCaptainID(120));
    EXPECT_EQ(c->Face, 120);
    c->SetParent(universe.get(), 0);
    std::filesystem::path file = tmp.Path() / "captain.txt";
    {
        CVFile f;
        ASSERT_TRUE(f.OpenOut(file.string().c_str(), nullptr, false, false));
        ASSERT_TRUE(c->WriteTree(&f, "", true, false));
        ASSERT_TRUE(f.Close());
    }
    delete c;
    ASSERT_EQ(CaptainTable[120], nullptr);
    const std::string text = quarn::test::TempDir::Read(file) + "end\n";
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("captain.txt", text.data(), text.size()));
    universe->ReadEntityListFile(&r, universe.get());
    ASSERT_NE(CaptainTable[120], nullptr);
    EXPECT_EQ(CaptainTable[120]->Name, "Captain Ilo");
    EXPECT_EQ(CaptainTable[120]->Face, 120);
}

// ---------------------------------------------------------------- names, promotion, medals

TEST_F(Captains, NameTablesComeFromTheTextTableOrShowTheirKeys) {
    EXPECT_EQ(RankNames[5], "Commander");
    EXPECT_EQ(RankShortNames[5], "Cdr");
    EXPECT_EQ(RankNames[7], "rank_7");
    EXPECT_EQ(RankShortNames[10], "-rank_10");
    EXPECT_EQ(CrewLevelNames[3], "Veteran");
    EXPECT_TRUE(RankNames[0].empty());
    // The demo captains: the player's fleet and the station commander.
    for (int id : {1, 2, 3, 4, 5, 6}) EXPECT_NE(CaptainTable[id], nullptr) << id;
    EXPECT_EQ(RankNames[CaptainTable[1]->Rank], "Commander");
    EXPECT_EQ(CaptainTable[6]->Name, "Station Commander Hale");
    EXPECT_TRUE(CaptainTable[6]->Medals[1] && CaptainTable[6]->Medals[3] && !CaptainTable[6]->Medals[2]);
}

// Experience promotes the crew level once it reaches the crew table's
// requirement for the current level (demo: 100 at level 2, 300 at level 3),
// never beyond level 4; each step is logged with the captain's ship.
TEST_F(Captains, ExperiencePromotesTheCrewLevelAndLogsEachStep) {
    SetCaptainLogAppender(AppendRecord);
    UShip* raider = Ship("Kesh Raider");
    ASSERT_NE(raider, nullptr);
    UNPC* vashti = raider->Captain;
    ASSERT_NE(vashti, nullptr);
    ASSERT_EQ(vashti->CrewLevel, 2);
    vashti->Skill[0] = 9;
    vashti->Skill[1] = 10;
    vashti->Skill[2] = 3;
    struct Step {
        int xp;
        int level;         // crew level afterwards
        size_t records;    // log records afterwards
        const char* name;  // the crew level's name afterwards
    } steps[] = {
        {99, 2, 0, "Regular"}, {100, 3, 1, "Veteran"},  {299, 3, 1, "Veteran"},
        {350, 4, 2, "Elite"},  {100000, 4, 2, "Elite"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.xp);
        vashti->CrewLevelChanged = false;
        vashti->XP = s.xp;
        int before = vashti->CrewLevel;
        vashti->CheckPromotion();
        EXPECT_EQ(vashti->CrewLevel, s.level);
        EXPECT_EQ(vashti->CrewLevelChanged, s.level != before);
        EXPECT_EQ(vashti->XP, s.level != before ? 0 : s.xp);
        EXPECT_EQ(g_records.size(), s.records);
        EXPECT_EQ(CrewLevelNames[vashti->CrewLevel], s.name);
    }
    // Two promotions: skills 9, 10, 3 became 10, 10, 5.
    EXPECT_EQ(vashti->Skill[0], 10);
    EXPECT_EQ(vashti->Skill[1], 10);
    EXPECT_EQ(vashti->Skill[2], 5);
    // The record: the ship's name and class, its captain's name, face and
    // rank, then the new crew level.
    ASSERT_EQ(g_records.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const LogRecord& r = g_records[i];
        EXPECT_EQ(r.list, CaptainLogList::CrewLevelSteps);
        ASSERT_EQ(r.bytes.size(), kCrewLevelStepSize);
        const uint8_t* b = r.bytes.data();
        EXPECT_EQ(NameAt(b), "Kesh Raider");
        EXPECT_EQ(I32At(b + 52), 2);
        EXPECT_EQ(NameAt(b + 56), "Captain Vashti");
        EXPECT_EQ(I32At(b + 108), 3);
        EXPECT_EQ(I32At(b + 112), 4);
        EXPECT_EQ(I32At(b + 116), static_cast<int32_t>(3 + i));
    }
    // A developer promotion at level 4 raises skills but no level, and logs
    // no step.
    vashti->Promote();
    EXPECT_EQ(vashti->CrewLevel, 4);
    EXPECT_EQ(g_records.size(), 2u);
    // A captain under no ship is promoted without a record.
    UNPC* reyes = CaptainTable[1];
    ASSERT_EQ(reyes->CrewLevel, 2);
    reyes->XP = 100;
    reyes->CheckPromotion();
    EXPECT_EQ(reyes->CrewLevel, 3);
    EXPECT_EQ(g_records.size(), 2u);
    // Without a log entry in the story the step is dropped.
    g_hasLogEntry = false;
    reyes->SetParent(Ship("Gateway"), 0);
    reyes->Promote();
    EXPECT_EQ(reyes->CrewLevel, 4);
    EXPECT_EQ(g_records.size(), 2u);
}

// A medal is logged once, with the captain's name, face, rank and the
// medal; medals held from data give no record; 0 and 21 are no medals.
TEST_F(Captains, MedalsAreAwardedOnceAndLogged) {
    SetCaptainLogAppender(AppendRecord);
    UNPC* okafor = CaptainTable[2];
    ASSERT_NE(okafor, nullptr);
    okafor->AwardMedal(7);
    okafor->AwardMedal(7);
    okafor->AwardMedal(20);
    UNPC* hale = CaptainTable[6];
    hale->AwardMedal(3);  // from the captains file
    EXPECT_TRUE(okafor->Medals[7] && okafor->Medals[20]);
    ASSERT_EQ(g_records.size(), 2u);
    int medals[] = {7, 20};
    for (size_t i = 0; i < 2; ++i) {
        const LogRecord& r = g_records[i];
        EXPECT_EQ(r.list, CaptainLogList::Medals);
        ASSERT_EQ(r.bytes.size(), kMedalRecordSize);
        EXPECT_EQ(NameAt(r.bytes.data()), "Lieutenant Okafor");
        EXPECT_EQ(I32At(r.bytes.data() + 52), 12) << "the face, not the id";
        EXPECT_EQ(I32At(r.bytes.data() + 56), 2);
        EXPECT_EQ(I32At(r.bytes.data() + 60), medals[i]);
    }
    // The medal is written with the captain and read back.
    std::string path = (tmp.Path() / "okafor.txt").string();
    ASSERT_TRUE(okafor->SaveEntityFile(path.c_str()));
    std::string text = quarn::test::TempDir::Read(path);
    EXPECT_NE(text.find("Medals 7 20 ;"), std::string::npos) << text;
    EXPECT_NE(text.find("Face 12"), std::string::npos) << "face 12 differs from id 2" << text;
    // A face that follows the id is not written.
    ASSERT_TRUE(hale->SaveEntityFile(path.c_str()));
    EXPECT_EQ(quarn::test::TempDir::Read(path).find("Face"), std::string::npos);
    // Without a story's log there is no entry to take the record: the medal
    // is held and the record dropped quietly.
    SetCaptainLogAppender(nullptr);
    const std::string logBefore = LogText();
    okafor->AwardMedal(8);
    EXPECT_TRUE(okafor->Medals[8]);
    EXPECT_EQ(g_records.size(), 2u);
    EXPECT_EQ(LogText(), logBefore);
    for (int bad : {0, 21})
        EXPECT_EXIT(okafor->AwardMedal(bad), ::testing::ExitedWithCode(3), "1 <= med && med < 21") << bad;
}

// Scripts change the crew level (clamped to 1..4) and the battle ship of
// the captain's ship recomputes its crew factors; a captain that goes away
// leaves its ship, the table and the battle.
TEST_F(Captains, CrewLevelChangesReachTheBattleAndADeletedCaptainLeavesEverything) {
    UShip* raider = Ship("Kesh Raider");
    UNPC* vashti = raider->Captain;
    ASSERT_NE(vashti, nullptr);
    // No battle: nothing to refresh.
    vashti->SetVar("crewlevel", 3);
    EXPECT_EQ(vashti->CrewLevel, 3);
    EXPECT_TRUE(g_refreshed.empty());

    CaptainBattleHooks hooks;
    hooks.RefreshCrew = RefreshCrew;
    hooks.CaptainGone = CaptainGone;
    SetCaptainBattleHooks(hooks);
    struct Case {
        float value;
        int level;
    } cases[] = {{1, 1}, {2.9f, 2}, {7, 4}, {-3, 1}, {4, 4}};
    for (const Case& c : cases) {
        vashti->SetVar("crewlevel", c.value);
        EXPECT_EQ(vashti->CrewLevel, c.level) << c.value;
        float read = 0;
        EXPECT_TRUE(vashti->GetVar("crewlevel", read));
        EXPECT_EQ(read, static_cast<float>(c.level));
    }
    ASSERT_EQ(g_refreshed.size(), std::size(cases));
    for (UShip* s : g_refreshed) EXPECT_EQ(s, raider);
    // A captain under no ship has no battle ship to refresh.
    CaptainTable[1]->SetVar("crewlevel", 2);
    EXPECT_EQ(g_refreshed.size(), std::size(cases));
    // Other script properties.
    float v = 0;
    EXPECT_TRUE(vashti->GetVar("NPCID", v));
    EXPECT_EQ(v, 3.0f);
    EXPECT_TRUE(vashti->GetVar("unpc", v));
    EXPECT_EQ(v, 1.0f);
    vashti->SetVar("xp", 1e30f);
    EXPECT_GT(vashti->XP, 0);

    delete vashti;
    EXPECT_EQ(raider->Captain, nullptr);
    EXPECT_EQ(CaptainTable[3], nullptr);
    ASSERT_EQ(g_gone.size(), 1u);
    EXPECT_EQ(g_gone[0].first, vashti);
    EXPECT_EQ(g_gone[0].second, raider);
    // The ship takes the next captain that arrives.
    CaptainTable[5]->SetParent(raider, 0);
    EXPECT_EQ(raider->Captain, CaptainTable[5]);
}

// ---------------------------------------------------------------- the NPC manager

// A 4 x 4 one-level 32-bit ".tex" file.
std::string SmallTex() {
    std::string s(TEX_HEADER_SIZE, '\0');
    for (uint32_t i = 0; i < TEX_SIGNATURE_SIZE; ++i) s[i] = char(TexSignature[i]);
    auto put16 = [&s](size_t at, uint32_t v) {
        s[at] = char(v & 255);
        s[at + 1] = char(v >> 8);
    };
    put16(11, 4);
    put16(13, 4);
    const int format = 4;
    uint32_t rows = 0, rowBytes = 0;
    TexLevelGeometry(format, TexAllocSide(4), TexAllocSide(4), 0, &rows, &rowBytes);
    const size_t slot = 15 + 5 * size_t(format);
    const uint32_t offset = uint32_t(s.size());
    for (int i = 0; i < 4; ++i) s[slot + size_t(i)] = char(offset >> (8 * i));
    s[slot + 4] = 1;
    std::string level(4, '\0');
    level[0] = char(rows);
    level[2] = char(rowBytes);
    s += level;
    s += std::string(size_t(rows) * rowBytes, '\x7f');
    return s;
}

class NpcManager : public ::testing::Test {
protected:
    void SetUp() override {
        disk_.Init();
        disk_.SetFolder(dir_.Path().c_str());
        VDisk = &disk_;
        logPath_ = (dir_.Path() / "test.log").string();
        LogSetPath(logPath_.c_str());
        LogEnable(true);
        DSpaceHost host;
        host.Null = true;
        ds_ = std::make_unique<DSpace>();
        ASSERT_TRUE(ds_->Init(host, 0, 64, 48, DM_WINDOW, false, DSpaceSettings()));
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\");
    }
    void TearDown() override {
        manager_.reset();
        SetNpcDialogSpeakerSource(nullptr);
        ForgetTextureNameMap(ds_.get());
        ds_.reset();
        VDisk = nullptr;
        CVDisk::ForgetListings();
        LogSetPath(nullptr);
    }
    void Put(const std::string& name) {
        dir_.Write("textures/npc/" + name + ".tex", SmallTex());
        CVDisk::ForgetListings();
    }
    // Face f: its portrait, frames 001..last, and a still when asked.
    void PutFace(int face, int lastFrame, bool still) {
        char n[32];
        for (int i = 0; i <= lastFrame; ++i) {
            std::snprintf(n, sizeof n, "%03d/%03d", face, i);
            Put(n);
        }
        if (still) {
            std::snprintf(n, sizeof n, "%03d/still", face);
            Put(n);
        }
    }
    // One more reference to a cached texture, held by the test.
    DTexture* Hold(const char* name) { return DTexture::GetTexture(ds_.get(), name); }
    std::string Log() const { return quarn::test::TempDir::Read(logPath_); }

    quarn::test::TempDir dir_;
    CVDisk disk_;
    std::string logPath_;
    std::unique_ptr<DSpace> ds_;
    std::unique_ptr<cNpcManager> manager_;
};

TEST_F(NpcManager, FramesLoadOnFirstUseOnceWithMissingFilesAsEmptySlots) {
    PutFace(3, 12, false);  // frames 000..012, no still
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    EXPECT_TRUE(LogEnabled()) << "the log switch is restored";
    DTexture* portrait = manager_->GetPortrait(3);
    ASSERT_NE(portrait, nullptr);
    EXPECT_EQ(portrait->Refs, 1);
    EXPECT_EQ(manager_->Records[3]->LoadedID, -1) << "frames wait for the first use";
    EXPECT_EQ(manager_->Records[3]->Frames.Count, 0);

    cNpcRecord* r = manager_->GetNpc(3);
    ASSERT_EQ(r, manager_->Records[3]);
    EXPECT_EQ(r->LoadedID, 3);
    ASSERT_EQ(r->Frames.Count, kNpcFrameCount);
    EXPECT_EQ(r->LastFrame, 12);
    for (int i = 0; i < kNpcFrameCount; ++i) EXPECT_EQ(r->Frames.GetAt(i) != nullptr, i <= 12) << i;
    EXPECT_EQ(r->Frame(0), portrait) << "frame 0 is the portrait's file";
    EXPECT_EQ(portrait->Refs, 2);
    DTexture* frame5 = r->Frame(5);
    EXPECT_EQ(frame5->Refs, 1);

    // Asked again: the same frames, no new references, no new files seen.
    Put("003/013");
    EXPECT_EQ(manager_->GetNpc(3), r);
    EXPECT_EQ(r->LastFrame, 12);
    EXPECT_EQ(frame5->Refs, 1);
    EXPECT_EQ(portrait->Refs, 2);

    // Missing files are quiet: nothing of the manager's loads reached the log.
    EXPECT_EQ(Log().find("npc\\"), std::string::npos) << Log();
    // A face without any file: no portrait, no still, 70 empty frames.
    EXPECT_EQ(manager_->GetPortrait(40), nullptr);
    EXPECT_EQ(manager_->GetFace(40), nullptr);
    cNpcRecord* empty = manager_->GetNpc(40);
    EXPECT_EQ(empty->Frames.Count, kNpcFrameCount);
    EXPECT_EQ(empty->LastFrame, -1);
    EXPECT_EQ(empty->Frame(0), nullptr);
    EXPECT_TRUE(LogEnabled());

    manager_.reset();
    EXPECT_EQ(portrait->Refs, 0);
    EXPECT_EQ(frame5->Refs, 0);
}

// The face number of a captain id comes from the captain table when the
// frames are loaded; a later face change does not reload them.
TEST_F(NpcManager, FacesFollowTheCaptainTable) {
    PutFace(12, 2, true);
    PutFace(2, 0, false);
    UNPC okafor;
    okafor.Init();
    ASSERT_TRUE(okafor.SetCaptainID(2));
    okafor.Face = 12;
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    EXPECT_EQ(manager_->GetPortrait(2), manager_->Portraits[12]);
    EXPECT_NE(manager_->GetFace(12), manager_->Portraits[12]) << "face 12 has a still of its own";
    cNpcRecord* r = manager_->GetNpc(2);
    EXPECT_EQ(r->LastFrame, 2);
    EXPECT_EQ(r->Frame(0), manager_->Portraits[12]);
    okafor.Face = 3;
    EXPECT_EQ(manager_->GetNpc(2)->Frame(0), manager_->Portraits[12]);
    // An id without captain is its own face number.
    EXPECT_EQ(manager_->GetPortrait(12), manager_->Portraits[12]);
    // A face outside 0..199 has no images.
    okafor.Face = 250;
    EXPECT_EQ(manager_->GetPortrait(2), nullptr);
}

// Every reference is given back exactly once: a still standing in for a
// missing file shares the portrait's reference.
TEST_F(NpcManager, DroppingTheManagerReleasesEachReferenceOnce) {
    PutFace(3, 0, false);
    PutFace(12, 0, true);
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    EXPECT_EQ(manager_->GetFace(3), manager_->GetPortrait(3));
    manager_->GetNpc(3);
    DTexture* portrait3 = Hold("npc\\003\\000");
    DTexture* portrait12 = Hold("npc\\012\\000");
    DTexture* still12 = Hold("npc\\012\\still");
    ASSERT_TRUE(portrait3 && portrait12 && still12);
    EXPECT_EQ(portrait3->Refs, 3);  // portrait (shared by the still), frame 0, the test
    EXPECT_EQ(still12->Refs, 2);
    manager_.reset();
    EXPECT_EQ(portrait3->Refs, 1);
    EXPECT_EQ(portrait12->Refs, 1);
    EXPECT_EQ(still12->Refs, 1);
    portrait3->Release();
    portrait12->Release();
    still12->Release();
}

TEST_F(NpcManager, BadIdsAreAssertions) {
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    EXPECT_EXIT(manager_->GetNpc(200), ::testing::ExitedWithCode(3), "0 <= ID && ID < 200");
    EXPECT_EXIT(manager_->GetNpc(-1), ::testing::ExitedWithCode(3), "cnpcmanager\\.cpp");
    EXPECT_EXIT(manager_->GetPortrait(200), ::testing::ExitedWithCode(3), "0 <= ID && ID < 200");
    EXPECT_EXIT(manager_->GetFace(-1), ::testing::ExitedWithCode(3), "0 <= Face && Face < 200");
}

std::vector<NpcDialogSpeaker> DemoDialogs() {
    return {{"007_intro", 3}, {"007_radio", -1}, {"008_intro", 5}, {"ep1_007_outro", 6}, {"07_short", 9}};
}

// The precache loads the speakers of dialogs whose name holds "NNN_"
// anywhere; a dialog without speaker is skipped.
TEST_F(NpcManager, PrecacheLoadsTheSpeakersOfTheMissionsDialogs) {
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    manager_->PrecacheMissionNPCs(7);
    EXPECT_NE(Log().find("dialog definitions for the NPC precache: not built yet"), std::string::npos);
    EXPECT_EQ(manager_->Records[3]->LoadedID, -1);

    SetNpcDialogSpeakerSource(DemoDialogs);
    manager_->PrecacheMissionNPCs(7);
    for (int id = 0; id < kNpcCount; ++id)
        EXPECT_EQ(manager_->Records[id]->LoadedID >= 0, id == 3 || id == 6) << id;
}

int gNpcWaitSteps = 0;

// The manager's build and a mission's precache each draw one loading frame
// of their own (besides those of the textures they load: none here), the
// precache also when no dialog names its speakers.
TEST_F(NpcManager, TheBuildAndEachPrecacheDrawOneLoadingFrame) {
    gNpcWaitSteps = 0;
    SetWaitScreenHook([] { ++gNpcWaitSteps; });
    manager_ = std::make_unique<cNpcManager>(ds_.get());
    EXPECT_EQ(gNpcWaitSteps, 1) << "the build";
    manager_->PrecacheMissionNPCs(7);
    EXPECT_EQ(gNpcWaitSteps, 2) << "a precache without dialog definitions";
    SetNpcDialogSpeakerSource(DemoDialogs);
    manager_->PrecacheMissionNPCs(8);
    EXPECT_EQ(gNpcWaitSteps, 3) << "a precache of mission 8";
    SetWaitScreenHook(nullptr);
}

}  // namespace
