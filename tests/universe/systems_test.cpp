// Star systems, bodies, locations, captains, ships and devices: the demo
// systems load with their derived values, bodies are named by their order,
// devices are fitted into slots (moving an occupant when needed), the
// system writer reads back what it wrote and reports a failed write, and
// bad captain data stops the load with the input-error box.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <fstream>
#include <set>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/ustory.h"
#include "universe/uship.h"
#include "universe/usystem.h"

#include "universefixture.h"

using namespace unitest;

namespace {

class DemoSystems : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    template <class T>
    T* Find(const char* name) {
        return static_cast<T*>(universe->FindByName(name));
    }
};

TEST_F(DemoSystems, SystemsBodiesStationsAndCaptainsLoad) {
    auto* sol = Find<USystem>("Sol");
    ASSERT_NE(sol, nullptr);
    EXPECT_EQ(sol->typeId, kUSystem);
    EXPECT_EQ(sol->parent, universe.get());
    EXPECT_STREQ(sol->FileName, "universe\\systems\\sol.system");
    EXPECT_TRUE(sol->fromSystem);
    auto* earth = Find<UCelestial>("Earth");
    ASSERT_NE(earth, nullptr);
    // Radius 6378 without mass or gravity: 0.5 and 0.5; 1 AU around a sun of
    // 333000 Earth masses: one year.
    EXPECT_FLOAT_EQ(earth->Mass, 0.5f);
    EXPECT_FLOAT_EQ(earth->Gravity, 0.5f);
    EXPECT_NEAR(earth->Orbit.Period, 365.25f, 0.01f);
    EXPECT_EQ(earth->LocationKind(), 5);
    EXPECT_FLOAT_EQ(earth->RotationPeriod, 1.0f) << "DayLength is hours";
    auto* luna = Find<UCelestial>("Luna");
    ASSERT_NE(luna, nullptr);
    EXPECT_NEAR(luna->Orbit.Period, 27.3f, 12.0f);
    auto* moon = new UCelestial;
    moon->Init();
    moon->Type = kMoon;
    moon->Radius = 100;
    moon->Orbit.SemiMajorAxis = 0.002f;
    moon->SetParent(earth, 0);
    ASSERT_TRUE(moon->Prepare());
    EXPECT_GT(moon->Orbit.Period, 0.0f);
    EXPECT_FLOAT_EQ(moon->RotationPeriod, moon->Orbit.Period) << "a moon without rotation turns once per orbit";
    EXPECT_EQ(Find<UCelestial>("Varkesh I")->LocationKind(), 6) << "ringed planet";
    EXPECT_EQ(static_cast<UCelestial*>(sol->children->first)->LocationKind(), 4);
    // The station's main ship and its fitted default devices.
    auto* station = Find<UStation>("Gateway Station");
    ASSERT_NE(station, nullptr);
    ASSERT_NE(station->MainShip, nullptr);
    EXPECT_EQ(station->MainShip->Name, "Gateway");
    EXPECT_EQ(station->MainShip->GetRace(), 0) << "a ship without race takes its station's";
    EXPECT_EQ(station->MainShip->Class->ID, 4);
    EXPECT_EQ(station->MainShip->children->count, 2);
    // Captains from the NPC file and inside a ship.
    ASSERT_NE(CaptainTable[1], nullptr);
    EXPECT_EQ(CaptainTable[1]->Name, "Commander Reyes");
    EXPECT_EQ(CaptainTable[1]->Skill[1], 3);
    EXPECT_EQ(CaptainTable[2]->Face, 12);
    auto* raider = Find<UShip>("Kesh Raider");
    ASSERT_NE(raider, nullptr);
    ASSERT_NE(raider->Captain, nullptr);
    EXPECT_EQ(raider->Captain, CaptainTable[3]);
    EXPECT_EQ(raider->Class->ID, 2);
    EXPECT_EQ(raider->children->count, 7) << "six devices and the captain";
    // The player's fleet waits at Earth, on a generated orbit.
    auto* fleet = Find<UFleet>("fleet_Player");
    ASSERT_NE(fleet, nullptr);
    EXPECT_EQ(fleet->parent, earth);
    EXPECT_EQ(PlayersFleet(), fleet);
    EXPECT_EQ(fleet->GetRace(), 0);
    float km = fleet->Orbit.SemiMajorAxis * KM_PER_AU;
    EXPECT_GE(km, 1.3f * 6378 - 1);
    EXPECT_LE(km, 2.0f * 6378 + 1);
    EXPECT_EQ(Story().State, 0);
    // Mission 1's head: read up to its default location.
    UMission* m = Missions[1];
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->NameKey, "m001_name");
    EXPECT_EQ(m->StoryEpisode, 1);
    EXPECT_EQ(m->StoryMission, 1);
    EXPECT_EQ(m->DefLocation, earth);
    ASSERT_EQ(m->Objectives.size(), 3u) << "objectives before the default location come with the load";
    EXPECT_TRUE(m->Objectives[0].Primary);
    EXPECT_FALSE(m->Objectives[2].Primary);
    EXPECT_TRUE(m->AddLocations.empty()) << "keywords after the default location wait for the activation";
    EXPECT_TRUE(m->SetObjectiveState(2, 1));
    EXPECT_FALSE(m->SetObjectiveState(2, 3)) << "state outside -1..2";
    EXPECT_FALSE(m->SetObjectiveState(9, 0)) << "no such objective";
    // Fog of the Kesh system is read in percent.
    EXPECT_FLOAT_EQ(Find<USystem>("Varkesh")->FogDensity, 0.1f);
}

TEST_F(DemoSystems, DetectionLevelDecidesWhatThePlayerSees) {
    // The kind texts come from the demo's text table.
    auto* watch = Find<UStation>("Kesh Watch");
    ASSERT_NE(watch, nullptr);
    EXPECT_STREQ(watch->DisplayText(), "Alien activity");
    watch->SetDetectionLevel(1);
    EXPECT_STREQ(watch->DisplayText(), "Anomaly");
    watch->SetDetectionLevel(3);
    EXPECT_EQ(std::string(watch->DisplayText()), "Kesh Station");
    watch->SetDetectionLevel(4);
    EXPECT_STREQ(watch->DisplayText(), "Kesh Watch");
    auto* raider = Find<UShip>("Kesh Raider");
    EXPECT_TRUE(raider->KnownBy[0] && raider->ScannedBy[0]) << "level 4 makes the station's ships known";
    auto* earth = Find<UCelestial>("Earth");
    earth->SetDetectionLevel(2);
    EXPECT_STREQ(earth->DisplayText(), "Natural object");
    earth->SetDetectionLevel(0);
    EXPECT_FALSE(earth->IsVisible());
}

TEST_F(DemoSystems, BodiesAreNamedByTheirOrder) {
    auto make = [](UEntity* parent, int type) {
        auto* b = new UCelestial;
        b->Init();
        b->Type = type;
        b->SetParent(parent, 0);
        return b;
    };
    auto* sys = new USystem;
    sys->Init();
    sys->SetName("Sol");
    UCelestial* sun1 = make(sys, kSun);
    UCelestial* sun2 = make(sys, kSun);
    UCelestial* planets[3];
    for (auto& p : planets) p = make(sun1, kPlanet);
    UCelestial* moons[2];
    for (auto& m : moons) m = make(planets[2], kMoon);
    UCelestial* asteroids[4];
    for (auto& a : asteroids) a = make(planets[2], kAsteroid);
    UCelestial* comet = make(sun1, kComet);
    UCelestial* inner = make(sun1, kSun);
    UCelestial* odd = make(sun1, 0);
    odd->SetName("Keeps");
    UCelestial* oddMoon = make(odd, kMoon);
    NameBodies(sun1);
    NameBodies(sun2);
    NameBodies(inner);
    struct Case {
        UCelestial* body;
        const char* name;
    } cases[] = {{sun1, "Sol"},          {sun2, "Sol B"},          {planets[0], "Sol I"},
                 {planets[2], "Sol III"}, {moons[1], "Sol IIIb"},   {asteroids[3], "Sol III as04"},
                 {comet, "Sol co01"},     {inner, "Sol B"},          {odd, "Keeps"},
                 {oddMoon, "Keepsa"}};
    for (const Case& c : cases) EXPECT_EQ(c.body->Name, c.name);
    EXPECT_EQ(RomanNumeral(20), "XX");
    EXPECT_EQ(RomanNumeral(21), "21");
    EXPECT_EQ(OutermostBody(sun1), inner) << "equal axes: the later body (suns count)";
}

TEST_F(DemoSystems, SlotFittingMovesAnOccupantAndFailsWhenNothingFits) {
    // Corvette slots: 1 takes sets 30 and 31, 2 set 30, 3 set 40, 4 set 51.
    auto* ship = new UShip;
    ASSERT_TRUE(ship->Init());
    ship->SetName("Test");
    ship->SetParent(universe.get(), 0);
    UDevice* laser = ship->InstallDevice(1, 0);  // PulseLaser, set 30
    ASSERT_NE(laser, nullptr);
    EXPECT_EQ(laser->index, 1);
    UDevice* second = ship->InstallDevice(1, 0);
    EXPECT_EQ(second->index, 2);
    EXPECT_EQ(ship->FindFreeSlot(1), 0);
    // Free slot 2, then fit a set-31 launcher: slot 1 fits it; the laser in
    // slot 1 moves to the free slot 2.
    delete second;
    EXPECT_EQ(ship->SlotDevices[2], nullptr);
    UDevice* launcher = ship->InstallDevice(2, 0);
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->index, 1);
    EXPECT_EQ(laser->index, 2);
    EXPECT_EQ(ship->SlotDevices[2], laser);
    EXPECT_TRUE(ship->FitsSlot(1, 1));
    EXPECT_FALSE(ship->FitsSlot(1, 3));
    EXPECT_FALSE(ship->FitsSlot(1, 5)) << "past the class's slots";
    EXPECT_DEATH_IF_SUPPORTED(ship->InstallDevice(2, 0), "Ship \"Test\": no suitable slot for device \"SwarmLauncher\"");
    EXPECT_EXIT(ship->InstallDevice(1, 2), ::testing::ExitedWithCode(3), "slot 2 is already used");
    EXPECT_EXIT(ship->InstallDevice(1, 3), ::testing::ExitedWithCode(3), "slot 3 is not suitable");
}

// A device fits a slot when one set of 30..99 is flagged for both; flags
// are bytes, and any value but 0 counts.
TEST_F(DemoSystems, SlotFitsByASetOfThirtyToNinetyNineFlaggedForBoth) {
    auto* ship = new UShip;
    ASSERT_TRUE(ship->Init());
    ship->SetParent(universe.get(), 0);
    UDeviceType& type = universe->DeviceTypes[1];
    uint8_t* slot = ship->Class->LogSlots[1];
    ASSERT_EQ(type.ID, 1);
    ASSERT_NE(slot, nullptr);
    struct Case {
        int deviceSet, slotSet;
        uint8_t deviceFlag, slotFlag;
        bool fits;
    };
    const Case cases[] = {
        {30, 30, 1, 1, true},   {93, 93, 1, 1, true},    {94, 94, 1, 1, true},   {99, 99, 1, 1, true},
        {57, 57, 2, 1, true},   {61, 61, 0x80, 0x40, true}, {29, 29, 1, 1, false}, {100, 100, 1, 1, false},
        {101, 101, 1, 1, false}, {30, 31, 1, 1, false},  {93, 94, 1, 1, false},  {99, 98, 1, 1, false},
    };
    for (const Case& c : cases) {
        std::fill(std::begin(type.Sets), std::end(type.Sets), uint8_t{0});
        std::fill(slot, slot + kDeviceSetFlags, uint8_t{0});
        type.Sets[c.deviceSet] = c.deviceFlag;
        slot[c.slotSet] = c.slotFlag;
        EXPECT_EQ(ship->FitsSlot(1, 1), c.fits) << "device set " << c.deviceSet << ", slot set " << c.slotSet;
    }
    // Flags of every set but the shared one do not make a fit.
    std::fill(std::begin(type.Sets), std::end(type.Sets), uint8_t{1});
    std::fill(slot, slot + kDeviceSetFlags, uint8_t{1});
    type.Sets[77] = 0;
    for (int set = 30; set <= 99; ++set) slot[set] = set == 77;
    EXPECT_FALSE(ship->FitsSlot(1, 1));
}

TEST_F(DemoSystems, SystemFileReadsBackAndAFailedWriteIsReported) {
    auto* sol = Find<USystem>("Varkesh");
    Find<UQuarnGate>("x");  // none: hubs are optional
    std::string first = (tmp.Path() / "a.system").string();
    std::snprintf(sol->FileName, sizeof sol->FileName, "%s", first.c_str());
    ASSERT_TRUE(sol->SaveFile());
    // A gate position with a fraction keeps it.
    auto* gate = new UQuarnGate;
    gate->Init();
    gate->SetName("Gate");
    gate->PosInScene = {1500.25f, -0.3f, 7};
    CVFile f;
    std::string gpath = (tmp.Path() / "gate.txt").string();
    ASSERT_TRUE(f.OpenOut(gpath.c_str(), nullptr, false, false));
    ASSERT_TRUE(gate->Write(&f, ""));
    ASSERT_TRUE(f.Close());
    std::ifstream in(gpath);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("PosInScene 1500.25 -0.3 7"), std::string::npos) << text;
    delete gate;
    // The written system reads back and writes the same bytes.
    std::ifstream a(first, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(a)), {});
    EXPECT_NE(bytes.find("Ring 70000 110000 \"planets\\rings\\ring_dust\""), std::string::npos);
    EXPECT_EQ(bytes.find("FileName"), std::string::npos) << "mode 7 writes no file name";
    // A ship's orientation writes back the angles in the order read.
    auto* raider = Find<UShip>("Kesh Raider");
    CVReader angles(VDisk);
    const char kAngles[] = "10 20 30";
    ASSERT_TRUE(angles.OpenMemory("angles", kAngles, sizeof kAngles - 1));
    angles.ReadAngles(&raider->Orientation, false);
    std::string bytes2;
    {
        CVFile g;
        std::string p = (tmp.Path() / "ship.txt").string();
        ASSERT_TRUE(g.OpenOut(p.c_str(), nullptr, false, false));
        ASSERT_TRUE(raider->Write(&g, ""));
        ASSERT_TRUE(g.Close());
        std::ifstream gi(p);
        bytes2.assign((std::istreambuf_iterator<char>(gi)), {});
    }
    EXPECT_NE(bytes2.find("Orientation 10 20 30"), std::string::npos) << bytes2;
    raider->Orientation = {0, 0, 0};
    delete sol;
    CaptainTable[3] = nullptr;  // the reread captain registers again
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("a.system", bytes.data(), bytes.size()));
    universe->ReadingSystemFiles = true;  // a system file's entities are marked as such
    UEntity* again = Entity_Load(&r, "system");
    universe->ReadingSystemFiles = false;
    ASSERT_NE(again, nullptr);
    std::string second = (tmp.Path() / "b.system").string();
    std::snprintf(static_cast<USystem*>(again)->FileName, sizeof USystem::FileName, "%s", second.c_str());
    ASSERT_TRUE(again->PrepareTree());
    ASSERT_TRUE(static_cast<USystem*>(again)->SaveFile());
    std::ifstream b(second, std::ios::binary);
    EXPECT_EQ(bytes, std::string((std::istreambuf_iterator<char>(b)), {}));
    // A folder that does not exist: the write fails and says so.
    std::snprintf(static_cast<USystem*>(again)->FileName, sizeof USystem::FileName, "%s",
                  (tmp.Path() / "missing" / "c.system").string().c_str());
    EXPECT_FALSE(static_cast<USystem*>(again)->SaveFile());
}

TEST_F(DemoSystems, CaptainsArePromotedAndClampTheirScriptProperties) {
    UNPC* c = CaptainTable[1];
    ASSERT_NE(c, nullptr);
    c->Skill[0] = 9;
    c->Skill[1] = 10;
    c->Skill[2] = 3;
    c->XP = 77;
    int level = c->CrewLevel;
    c->Promote();
    EXPECT_EQ(c->Skill[0], 10);
    EXPECT_EQ(c->Skill[1], 10);
    EXPECT_EQ(c->Skill[2], 4);
    EXPECT_EQ(c->CrewLevel, level + 1);
    EXPECT_EQ(c->XP, 0);
    EXPECT_TRUE(c->CrewLevelChanged);
    struct Case {
        const char* name;
        float value;
        int32_t UNPC::*field;
        int32_t expected;
    } cases[] = {{"rank", 0.5f, &UNPC::Rank, 0},       {"rank", 12, &UNPC::Rank, 10},
                 {"rank", 3.7f, &UNPC::Rank, 3},       {"crewlevel", 9, &UNPC::CrewLevel, 4},
                 {"crewlevel", -2, &UNPC::CrewLevel, 1}, {"xp", -5, &UNPC::XP, 0}};
    for (const Case& k : cases) {
        c->SetVar(k.name, k.value);
        EXPECT_EQ(c->*k.field, k.expected) << k.name << " " << k.value;
    }
    c->AwardMedal(3);
    c->AwardMedal(3);
    EXPECT_EQ(c->Medals[3], 1);
    EXPECT_EXIT(c->AwardMedal(21), ::testing::ExitedWithCode(3), "1 <= med && med < 21");
    // A captain moved between ships: the first loses it, the second takes it
    // only when it has none.
    auto* raider = Find<UShip>("Kesh Raider");
    UNPC* vashti = raider->Captain;
    auto* gateway = Find<UShip>("Gateway");
    ASSERT_EQ(gateway->Captain, nullptr);
    vashti->SetParent(gateway, 0);
    EXPECT_EQ(raider->Captain, nullptr);
    EXPECT_EQ(gateway->Captain, vashti);
    c->SetParent(gateway, 0);
    EXPECT_EQ(gateway->Captain, vashti) << "the ship keeps its captain";
}

class CaptainErrors : public UniverseTest {};

TEST_F(CaptainErrors, DuplicateAndOutOfTableIdsStopTheLoad) {
    struct Case {
        const char* npcs;
        const char* message;
    } cases[] = {
        {"NPC\n\tID 5\nEND\nNPC\n\tID 5\nEND\nend\n", "npcs.ini.*Line: 5.*NPC ID already used"},
        {"NPC\n\tName \"X\"\n\tID 200\nEND\nend\n", "npcs.ini.*Line: 3.*Invalid NPC ID"},
        {"NPC\n\tRank 11\nEND\nend\n", "Invalid rank"},
        {"NPC\n\tCrewLevel 0\nEND\nend\n", "Invalid crew level"},
    };
    for (const Case& c : cases) {
        std::filesystem::path dir = CopyDemo();
        std::ofstream(dir / "universe" / "strategy" / "npcs.ini") << c.npcs;
        CVDisk::ForgetListings();
        EXPECT_EXIT(universe->Load(), ::testing::ExitedWithCode(3), c.message) << c.npcs;
        std::filesystem::remove_all(dir);
    }
    // Outside data (scripts) a used id is the fatal error box.
    UseFolder(DemoGameDir());
    UNPC a, b;
    a.Init();
    b.Init();
    ASSERT_TRUE(a.SetCaptainID(9));
    EXPECT_EQ(CaptainTable[9], &a);
    EXPECT_EXIT(b.SetCaptainID(9), ::testing::ExitedWithCode(3), "NPC ID already used");
}

}  // namespace

// Rotation values of a body written by the editor read back as they were: a
// day number with more than six digits keeps its fraction.
TEST_F(DemoSystems, RotationEpochReadsBackAsWritten) {
    struct Case {
        double epoch, readBack;
    } cases[] = {{2451545.5, 2451545.5},
                 {12345.678901, 12345.678901},
                 {-0.125, -0.125},
                 {1e-7, 1e-7},
                 {-std::numeric_limits<double>::infinity(), -DBL_MAX}};
    for (const Case& c : cases) {
        const double epoch = c.epoch;
        auto* body = new UCelestial;
        body->Init();
        body->SetName("Spinner");
        body->Type = kPlanet;
        body->RotationEpoch = epoch;
        std::string path = (tmp.Path() / "body.txt").string();
        ASSERT_TRUE(body->SaveEntityFile(path.c_str()));
        delete body;
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("body.txt", text.data(), text.size()));
        UEntity* again = Entity_Load(&r, "CELESTIAL");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(static_cast<UCelestial*>(again)->RotationEpoch, c.readBack) << text;
        delete again;
    }
}

// Past the letters of the alphabet, suns and moons still get names of their
// own: no two bodies of a parent share a name, and none is the parent's.
TEST_F(DemoSystems, BodiesPastTheAlphabetKeepNamesOfTheirOwn) {
    struct Case {
        int parentType, childType, count;
    } cases[] = {{kPlanet, kMoon, 300}, {kSun, kSun, 300}};
    for (const Case& c : cases) {
        auto* sys = new USystem;
        sys->Init();
        sys->SetName("Sol");
        auto* parent = new UCelestial;
        parent->Init();
        parent->Type = c.parentType;
        parent->SetParent(sys, 0);
        parent->SetName("Sol III");
        std::vector<UCelestial*> bodies;
        for (int i = 0; i < c.count; ++i) {
            auto* b = new UCelestial;
            b->Init();
            b->Type = c.childType;
            b->SetParent(parent, 0);
            bodies.push_back(b);
        }
        for (UCelestial* b : bodies) NameBodies(b);
        std::set<std::string> names{parent->Name};
        for (UCelestial* b : bodies) {
            EXPECT_TRUE(names.insert(b->Name).second) << "\"" << b->Name << "\" is taken";
            for (unsigned char ch : b->Name) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << b->Name;
        }
        EXPECT_EQ(bodies[26]->Name, c.childType == kMoon ? "Sol IIIa1" : "Sol III B1");
        delete sys;
    }
}
