// The universe built-ins on the demo universe: look-ups, the current-object
// rule, re-parenting, detection and analysis, the spare-device stock,
// installing and removing devices, device sets and types, ranks and medals,
// planet meshes and the player's fleet repair.
#include <cmath>
#include <string>
#include <vector>

#include "builtinsfixture.h"
#include "script/catalogue.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

using namespace builtinstest;

namespace {

// Demo device types: 1 PulseLaser (set 30), 6 StrikeWing (carried, needs no
// slot). Class 1 is the Corvette.
constexpr int kLaser = 1;
// Tests that put several devices on one ship use this type, so the slots of class 1 do not limit
// how many fit: three in the removal test, four in the analysis test.
constexpr int kWing = 6;

// The helpers build small object trees inside the demo universe supplied by the base fixture, so a
// test can change its own ships, captains and stations and leave the demo ones mostly alone.
class UniverseBuiltins : public BuiltinsTest {
protected:
    // EXPECT is used here and in the next two helpers because the ASSERT macros of GoogleTest
    // return without a value and do not compile in a function that returns a pointer. StationMain
    // is set before SetParent, so the flag is in place when the ship joins its station; the
    // re-parenting test expects the station's MainShip to point at it straight away.
    UShip* NewShip(UEntity* parent, const char* name, bool stationMain = false) {
        auto* s = new UShip;
        EXPECT_TRUE(s->Init());
        EXPECT_TRUE(s->SetClass(1));
        s->SetName(name);
        s->StationMain = stationMain;
        s->SetParent(parent, 0);
        return s;
    }
    // Rank is written directly, past uStepRank, so a captain can start at any rank without leaving
    // a promotion in the mission log.
    UNPC* NewCaptain(UEntity* parent, const char* name, int rank) {
        auto* n = new UNPC;
        EXPECT_TRUE(n->Init());
        n->SetName(name);
        n->Rank = rank;
        n->SetParent(parent, 0);
        return n;
    }
    // A station made here has no main ship until a ship created with stationMain set is put under
    // it; the re-parenting test relies on both states.
    UStation* NewStation(const char* name) {
        auto* st = new UStation;
        EXPECT_TRUE(st->Init());
        st->SetName(name);
        st->SetParent(universe.get(), 0);
        return st;
    }
    // Counts the devices CollectByType finds for e, skipping any without a type. With directOnly
    // set, a device counts only if e itself is its parent: a carrier holding three wings, with a
    // fourth in its squadron, gives 3.
    static int DevicesOfType(UEntity* e, int type, bool directOnly) {
        int n = 0;
        std::vector<UEntity*> all;
        e->CollectByType(kUDevice, all);
        for (UEntity* d : all)
            if (static_cast<UDevice*>(d)->Type && static_cast<UDevice*>(d)->Type->ID == type &&
                (!directOnly || d->parent == e))
                ++n;
        return n;
    }
    // A running mission's log entry for promotions and medals.
    StoryLogEntry& OpenLogEntry() {
        // The reference points into LogEntries, so it must not be used once the list is cleared,
        // as the rank test does near its end.
        Story().LogEntries.emplace_back();
        return Story().LogEntries.back();
    }
};

TEST_F(UniverseBuiltins, EveryUniverseAndSettingsBuiltinIsBound) {
    EXPECT_EQ(UnboundBuiltinCount(BuiltinFamily::Settings), 0);
    const char* names[] = {"uGetUniverse",
                           "uGetStoryDepot",
                           "uGetPlayersFleet",
                           "uGet",
                           "uGetC",
                           "uShowSystem",
                           "uSetPlanetMesh",
                           "uPlanetSurfBattle",
                           "uSetParent",
                           "uSetDetectionLevel",
                           "uSetDetected",
                           "uSetIdentified",
                           "uSetAnalisisLevel",
                           "uCopyReproducableDevTypes",
                           "uSetResourcePoints",
                           "uRepairPlayersFleet",
                           "uSetResurrectShipType",
                           "uResurrect",
                           "uRepair",
                           "uClearResourceStock",
                           "uAddDevicesToStock",
                           "uInstallDevice",
                           "uRemoveDevice",
                           "uSetRequired",
                           "uInSet",
                           "uEnableDevType",
                           "uStepRank",
                           "uAddMedal",
                           "uHasMedal"};
    // Ties the list to a fixed count, so a name added or dropped by mistake stops the build
    // instead of quietly changing what is checked.
    static_assert(sizeof names / sizeof names[0] == 29);
    // Each name is searched with the colon before it and the bracket after it. Without them
    // \"uGet\" would also match a line about uGetC or uGetUniverse.
    for (const std::string& line : UnboundBuiltins())
        for (const char* n : names)
            EXPECT_EQ(line.find(std::string(": ") + n + " ("), std::string::npos) << line;
}

TEST_F(UniverseBuiltins, LookUpsFindByNameInAnyCaseBelowTheRootOrTheCurrentObject) {
    UEntity* kesh = Find("Kesh Watch");
    ASSERT_NE(kesh, nullptr);
    // Scripts receive objects as numeric IDs, so results are compared with the ID of the expected
    // object, where 0 stands for no object.
    EXPECT_EQ(Eval("uGetUniverse()"), Vars::IdOrZero(universe.get()));
    EXPECT_EQ(Eval("uGetPlayersFleet()"), Vars::IdOrZero(PlayersFleet()));
    EXPECT_EQ(Eval("uGetStoryDepot()"), Vars::IdOrZero(universe->Story.Depot));
    // IdOrZero also gives 0 for a null fleet, so the comparison above would pass with no fleet at
    // all. This line rules that out.
    EXPECT_NE(Eval("uGetPlayersFleet()"), 0.0f);
    EXPECT_EQ(Eval("uGet(\"kesh WATCH\")"), Vars::IdOrZero(kesh));
    EXPECT_EQ(Eval("uGet(\"no such thing\")"), 0.0f);
    EXPECT_EQ(Eval("uGet(\"\")"), 0.0f);
    // Below the current object only: the raider is under the station, Earth
    // is not.
    EXPECT_EQ(Eval("uGetC(\"Kesh Raider\")", kesh), Vars::IdOrZero(Find("Kesh Raider")));
    EXPECT_EQ(Eval("uGetC(\"Earth\")", kesh), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

// The current-object rule, for built-ins of each kind test.
TEST_F(UniverseBuiltins, TheCurrentObjectMustBeAUniverseObjectOfTheExpectedKind) {
    UShip* ship = NewShip(universe.get(), "Probe");
    // The system is found by climbing from a planet, which gives an object that is surely a
    // system: the wrong kind for uSetDetected and the right kind for uShowSystem.
    UEntity* system = Find("Varkesh I")->FindAncestorByType(kUSystem);
    ASSERT_NE(system, nullptr);
    struct Case {
        const char* line;
        Vars* pool;
        const char* reason;
    };
    // Two different refusals are covered. The ship and the system are universe objects of the
    // wrong kind, while the global pool is no universe object at all, and each has its own
    // message. Both name parameter 0, the current object.
    const Case cases[] = {
        {"uShowSystem(1)", ship, "Parameter 0: Not the expected object type"},
        {"uStepRank()", ship, "Parameter 0: Not the expected object type"},
        {"uSetDetected(1)", system, "Parameter 0: Not the expected object type"},
        {"uRemoveDevice(1)", global, "Parameter 0: Not a universe object"},
        {"uGetC(\"Earth\")", global, "Parameter 0: Not a universe object"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.line, c.pool), 0.0f) << c.line;
        EXPECT_TRUE(OneErrorSaying(c.reason)) << c.line;
    }
    // Suppressed reports: the same calls fail silently.
    Eval("paramCheckOff()");
    for (const Case& c : cases) EXPECT_EQ(Eval(c.line, c.pool), 0.0f) << c.line;
    // Reports are switched back on before the error list is inspected, so the rest of the test
    // runs with normal checking.
    Eval("paramCheckOn()");
    EXPECT_TRUE(TakeErrors().empty());
    // The right kind acts.
    auto* sys = static_cast<USystem*>(system);
    // Cleared first so that the later check proves the call set it. The argument 0.5 counts as
    // true because it is not zero; cutting it to a whole number first would give 0 and hide the
    // system.
    sys->VisibleOnStarmap = false;
    EXPECT_EQ(Eval("uShowSystem(0.5)", sys), 1.0f);
    EXPECT_TRUE(sys->VisibleOnStarmap);
}

TEST_F(UniverseBuiltins, StockCountsAddWholePartsAndNeverGoBelowZero) {
    struct Case {
        int start;
        const char* add;
        int expected;
    };
    // The results fit cutting the sum rather than the amount: 4 + 1.5 = 5.5 gives 5, and 2 - 0.5 =
    // 1.5 gives 1, whereas cutting -0.5 to 0 first would leave 2. A negative sum such as 3 - 5 =
    // -2 ends at 0.
    const Case cases[] = {{3, "-5", 0}, {0, "2.7", 2}, {4, "1.5", 5}, {2, "-0.5", 1}, {7, "0", 7}};
    for (const Case& c : cases) {
        Story().DevTypeStock[kLaser] = c.start;
        EXPECT_EQ(Eval(std::string("uAddDevicesToStock(1, ") + c.add + ")"), 1.0f) << c.add;
        EXPECT_EQ(Story().DevTypeStock[kLaser], c.expected) << c.start << " + " << c.add;
    }
    // Bad device types change nothing.
    Story().DevTypeStock[kLaser] = 4;
    // 0, -1 and 500 lie outside the usable numbers, while 499 is still an index into the stock
    // table but is refused as a device type too. That is why its count is read below to show it
    // stayed 0.
    for (const char* line : {"uAddDevicesToStock(0, 5)", "uAddDevicesToStock(500, 5)",
                             "uAddDevicesToStock(499, 5)", "uAddDevicesToStock(-1, 5)"}) {
        EXPECT_EQ(Eval(line), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid device type")) << line;
    }
    EXPECT_EQ(Story().DevTypeStock[kLaser], 4);
    EXPECT_EQ(Story().DevTypeStock[499], 0);
    // Clearing empties every count.
    Story().DevTypeStock[kWing] = 9;
    EXPECT_EQ(Eval("uClearResourceStock()"), 1.0f);
    EXPECT_EQ(Story().DevTypeStock[kLaser], 0);
    EXPECT_EQ(Story().DevTypeStock[kWing], 0);
}

TEST_F(UniverseBuiltins, RemovingADeviceTypeTakesEveryDirectDeviceButNoneInASquadron) {
    // The squadron is itself a ship placed under the carrier, so its devices are in the carrier's
    // subtree without being the carrier's own. The laser added below is a bystander of another
    // type.
    UShip* ship = NewShip(universe.get(), "Carrier");
    UShip* squadron = NewShip(ship, "Carrier Wing");
    for (int i = 0; i < 3; ++i) EXPECT_NE(Eval("uInstallDevice(6)", ship), 0.0f);
    ASSERT_NE(squadron->InstallDevice(kWing, 0), nullptr);
    ASSERT_NE(ship->InstallDevice(kLaser, 0), nullptr);
    ASSERT_EQ(DevicesOfType(ship, kWing, true), 3);

    EXPECT_EQ(Eval("uRemoveDevice(6)", ship), 1.0f);
    EXPECT_EQ(DevicesOfType(ship, kWing, true), 0);
    EXPECT_EQ(DevicesOfType(squadron, kWing, true), 1);
    EXPECT_EQ(DevicesOfType(ship, kLaser, true), 1);
    // Nothing left of the type: still done.
    EXPECT_EQ(Eval("uRemoveDevice(6)", ship), 1.0f);
    EXPECT_EQ(Eval("uRemoveDevice(499)", ship), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid device type"));
    EXPECT_EQ(DevicesOfType(ship, kLaser, true), 1);
}

TEST_F(UniverseBuiltins, InstalledDevicesAreObjectsWithSetsRequiredFlagsAndTypesThatCanBeDisabled) {
    UShip* ship = NewShip(universe.get(), "Fitter");
    // The script result is the ID of the new device as a number. FromID turns it back into a
    // script object, and GetUniverseObject leads from there to the device in the tree.
    const float id = Eval("uInstallDevice(1)", ship);
    Vars* device = Vars::FromID(id);
    ASSERT_NE(device, nullptr);
    auto* d = static_cast<UDevice*>(device->GetUniverseObject());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->parent, ship);
    EXPECT_EQ(d->Type->ID, kLaser);

    EXPECT_EQ(Eval("uInSet(30)", d), 1.0f);
    // Here 0 is the plain answer that the laser is not in that set. The calls in the loop below
    // also give 0, but for set numbers that are invalid and reported.
    EXPECT_EQ(Eval("uInSet(31.9)", d), 0.0f);
    for (const char* line : {"uInSet(150)", "uInSet(0)", "uInSet(-3)"}) {
        EXPECT_EQ(Eval(line, d), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid device set")) << line;
    }

    // Starts from false so that the first call has something to change; uSetRequired stores its
    // answer in FromShipType.
    d->FromShipType = false;
    EXPECT_EQ(Eval("uSetRequired(1)", d), 1.0f);
    EXPECT_TRUE(d->FromShipType);
    EXPECT_EQ(Eval("uSetRequired(0)", d), 1.0f);
    EXPECT_FALSE(d->FromShipType);

    // Availability is kept in the universe's table of device types, not in the installed device,
    // so no current object is passed. Further down, 2 counts as true just as 1 does.
    EXPECT_EQ(Eval("uEnableDevType(1, 0)"), 1.0f);
    EXPECT_FALSE(universe->DeviceTypes[kLaser].Available);
    EXPECT_EQ(Eval("uEnableDevType(1, 2)"), 1.0f);
    EXPECT_TRUE(universe->DeviceTypes[kLaser].Available);
    EXPECT_EQ(Eval("uEnableDevType(0, 1)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid device type"));
}

TEST_F(UniverseBuiltins, RanksStepUpToTenAndEachStepIsLoggedOnce) {
    // Starting at 9 makes the first step reach the top rank of 10, so the second call meets the
    // limit.
    UNPC* npc = NewCaptain(universe.get(), "Captain Test", 9);
    StoryLogEntry& entry = OpenLogEntry();
    EXPECT_EQ(Eval("uStepRank()", npc), 1.0f);
    EXPECT_EQ(npc->Rank, 10);
    ASSERT_EQ(entry.Statistics.RankSteps.size(), 1u);
    EXPECT_STREQ(entry.Statistics.RankSteps[0].Captain.Name, "Captain Test");
    // The logged copy of the captain already carries rank 10, the same as NewRank, so the record
    // must be made after the rank is raised.
    EXPECT_EQ(entry.Statistics.RankSteps[0].Captain.Rank, 10);
    EXPECT_EQ(entry.Statistics.RankSteps[0].NewRank, 10);
    // At the top rank: nothing changes, nothing is logged, still done.
    EXPECT_EQ(Eval("uStepRank()", npc), 1.0f);
    EXPECT_EQ(npc->Rank, 10);
    EXPECT_EQ(entry.Statistics.RankSteps.size(), 1u);
    // Without a running mission's entry the rank still rises.
    Story().LogEntries.clear();
    npc->Rank = 3;
    EXPECT_EQ(Eval("uStepRank()", npc), 1.0f);
    EXPECT_EQ(npc->Rank, 4);
}

TEST_F(UniverseBuiltins, AMedalIsAwardedAndLoggedOnceAndMedalNumbersAreChecked) {
    UNPC* npc = NewCaptain(universe.get(), "Captain Medal", 2);
    StoryLogEntry& entry = OpenLogEntry();
    EXPECT_EQ(Eval("uHasMedal(7)", npc), 0.0f);
    // 7.9 is cut to medal 7, so the next call awards the same medal again. It still returns 1, but
    // the log keeps a single record.
    EXPECT_EQ(Eval("uAddMedal(7.9)", npc), 1.0f);
    EXPECT_EQ(Eval("uAddMedal(7)", npc), 1.0f);
    EXPECT_EQ(Eval("uHasMedal(7)", npc), 1.0f);
    ASSERT_EQ(entry.Statistics.Medals.size(), 1u);
    EXPECT_EQ(entry.Statistics.Medals[0].Medal, 7u);
    EXPECT_STREQ(entry.Statistics.Medals[0].Captain.Name, "Captain Medal");
    for (const char* line : {"uAddMedal(0)", "uAddMedal(21)", "uHasMedal(21)", "uHasMedal(-1)"}) {
        EXPECT_EQ(Eval(line, npc), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid medal ID")) << line;
    }
    EXPECT_EQ(entry.Statistics.Medals.size(), 1u);
}

TEST_F(UniverseBuiltins, ReParentingFollowsStationsMainShipsAndNeverBreaksTheTree) {
    UStation* station = NewStation("Test Station");
    UShip* main = NewShip(station, "Test Main", true);
    // The captain check below depends on this link, so the test stops here if the station did not
    // take the flagged ship as its main ship.
    ASSERT_EQ(station->MainShip, main);
    UNPC* npc = NewCaptain(universe.get(), "Captain Mover", 1);

    // A captain sent to a station goes aboard its main ship.
    EXPECT_EQ(Eval("uSetParent(" + Ref("st", station) + ")", npc), 1.0f);
    EXPECT_EQ(npc->parent, main);
    // Moving a captain has to update both sides: the captain's parent and the ship's Captain
    // pointer.
    EXPECT_EQ(main->Captain, npc);

    // A station without a main ship: the captain stays where it is.
    UStation* bare = NewStation("Bare Station");
    EXPECT_EQ(Eval("uSetParent(" + Ref("bare", bare) + ")", npc), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1:"));
    EXPECT_EQ(npc->parent, main);

    // A value that is no object: straight under the root.
    UShip* ship = NewShip(station, "Test Wanderer");
    global->SetVar("none", 0);
    EXPECT_EQ(Eval("uSetParent(U:none)", ship), 1.0f);
    EXPECT_EQ(ship->parent, universe.get());

    // Under itself or its own subtree: refused, nothing moves.
    EXPECT_EQ(Eval("uSetParent(" + Ref("own", main) + ")", station), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1:"));
    EXPECT_EQ(station->parent, universe.get());

    // An object without a universe object: a string literal evaluates to
    // its string value object.
    EXPECT_EQ(Eval("uSetParent(\"Kesh Watch\")", ship), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a universe object"));
    EXPECT_EQ(ship->parent, universe.get());
}

TEST_F(UniverseBuiltins, DetectionLevelsAndRaceFlagsUseThePlayersRace) {
    const int race = universe->PlayersRace;
    UStation* station = NewStation("Watch Post");
    UShip* a = NewShip(station, "Watch A");
    UShip* b = NewShip(station, "Watch B");
    // 4.8 is cut to 4. Level 4 marks both ships as known and scanned by the player's race, and
    // level 3 clears both flags again, so lowering the level takes knowledge away.
    EXPECT_EQ(Eval("uSetDetectionLevel(4.8)", station), 1.0f);
    EXPECT_EQ(station->DetectionLevel, 4);
    for (UShip* s : {a, b}) EXPECT_TRUE(s->KnownBy[race] && s->ScannedBy[race]) << s->Name;
    EXPECT_EQ(Eval("uSetDetectionLevel(3)", station), 1.0f);
    for (UShip* s : {a, b}) EXPECT_FALSE(s->KnownBy[race] || s->ScannedBy[race]) << s->Name;
    for (const char* line : {"uSetDetectionLevel(6)", "uSetDetectionLevel(-1)"}) {
        EXPECT_EQ(Eval(line, station), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid detection level")) << line;
    }
    EXPECT_EQ(station->DetectionLevel, 3);

    // Level 3 has just cleared both flags on this ship, so the checks show that detecting sets
    // KnownBy alone and identifying then sets ScannedBy.
    EXPECT_EQ(Eval("uSetDetected(1)", a), 1.0f);
    EXPECT_TRUE(a->KnownBy[race]);
    EXPECT_FALSE(a->ScannedBy[race]);
    EXPECT_EQ(Eval("uSetIdentified(1)", a), 1.0f);
    EXPECT_TRUE(a->ScannedBy[race]);
}

TEST_F(UniverseBuiltins, AnalysisMarksEveryOrNoDeviceOfTheShipsBelow) {
    const int race = universe->PlayersRace;
    UStation* station = NewStation("Lab");
    UShip* ship = NewShip(station, "Lab Ship");
    std::vector<UDevice*> devices;
    // Levels 1 and 0 are used on these four devices because there the expected result is the same
    // for each one, so the test need not know which device is marked.
    for (int i = 0; i < 4; ++i) devices.push_back(ship->InstallDevice(kWing, 0));
    EXPECT_EQ(Eval("uSetAnalisisLevel(1)", station), 1.0f);
    for (UDevice* d : devices) EXPECT_TRUE(d->KnownBy[race]);
    EXPECT_EQ(Eval("uSetAnalisisLevel(0)", station), 1.0f);
    for (UDevice* d : devices) EXPECT_FALSE(d->KnownBy[race]);
}

TEST_F(UniverseBuiltins, ReproducibleDeviceTypesAreMergedFromAnotherShip) {
    UShip* to = NewShip(universe.get(), "Copy To");
    UShip* from = NewShip(universe.get(), "Copy From");
    // The empty brackets zero the array. Without them the entries not set here would hold
    // arbitrary values, and the check that type 4 stays unset would mean nothing.
    from->ReprDevTypes = new uint8_t[500]();
    from->ReprDevTypes[3] = from->ReprDevTypes[42] = 1;
    to->ReprDevTypes = new uint8_t[500]();
    to->ReprDevTypes[7] = 1;
    EXPECT_EQ(Eval("uCopyReproducableDevTypes(" + Ref("from", from) + ")", to), 1.0f);
    // The result is a union: 3 and 42 come from the source, and 7 survives although the source
    // lacks it.
    EXPECT_TRUE(to->ReprDevTypes[3] && to->ReprDevTypes[42] && to->ReprDevTypes[7]);
    EXPECT_FALSE(to->ReprDevTypes[4]);

    EXPECT_EQ(Eval("uCopyReproducableDevTypes(" + Ref("station", Find("Kesh Watch")) + ")", to), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not the expected object type"));
    EXPECT_EQ(Eval("uCopyReproducableDevTypes(5)", to), 0.0f);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a universe object"));
}

TEST_F(UniverseBuiltins, PlanetMeshNamesMustFitTheFieldAndStayInTheMeshFolder) {
    auto* planet = static_cast<UCelestial*>(Find("Varkesh I"));
    ASSERT_NE(planet, nullptr);
    auto* sun = static_cast<UCelestial*>(planet->parent);
    ASSERT_EQ(sun->Type, kSun);
    // Copied into strings, so the old values remain available for comparison even if a call
    // overwrites the planet's fields.
    const std::string before = planet->Mesh;
    const std::string ring = planet->Ring;
    struct Case {
        std::string name;
        const char* reason;
    };
    // The names cover parent folders, a drive letter, a leading separator, forward slashes, a
    // doubled backslash and an empty name. The 101-character name is one over the limit; 100
    // characters are accepted further down.
    const Case refused[] = {
        {"..\\..\\secret", "Invalid name"},
        {"planets\\..", "Invalid name"},
        {"C:planet", "Invalid name"},
        {"\\planets\\x", "Invalid name"},
        {"/etc/passwd", "Invalid name"},
        {"planets/x", "Invalid name"},
        {"planets\\\\x", "Invalid name"},
        {"", "Invalid name"},
        {std::string(101, 'm'), "Name too long"},
        {std::string(300, 'q'), "Name too long"},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Eval("uSetPlanetMesh(\"" + c.name + "\")", planet), 0.0f) << c.name;
        EXPECT_TRUE(OneErrorSaying(std::string("Parameter 1: ") + c.reason)) << c.name;
        EXPECT_EQ(planet->Mesh, before) << c.name;
        EXPECT_EQ(planet->Ring, ring) << c.name;
    }
    // The C++ literal holds one backslash, and the script passes it on unchanged, so the stored
    // name equals the same literal.
    EXPECT_EQ(Eval("uSetPlanetMesh(\"planets\\planet_mars_C\")", planet), 1.0f);
    EXPECT_STREQ(planet->Mesh, "planets\\planet_mars_C");
    const std::string longest(100, 'k');
    EXPECT_EQ(Eval("uSetPlanetMesh(\"" + longest + "\")", planet), 1.0f);
    EXPECT_EQ(planet->Mesh, longest);
    EXPECT_EQ(planet->Ring, ring);
    // A sun keeps its look, without a report.
    const std::string sunMesh = sun->Mesh;
    EXPECT_EQ(Eval("uSetPlanetMesh(\"planets\\x\")", sun), 0.0f);
    EXPECT_EQ(sun->Mesh, sunMesh);
    // No system view shows the body: no surface battle.
    EXPECT_EQ(Eval("uPlanetSurfBattle(1)", planet), 0.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(UniverseBuiltins, ThePlayersFleetIsRestockedResurrectedAndRepairedAsAsked) {
    UFleet* fleet = PlayersFleet();
    ASSERT_NE(fleet, nullptr);
    UShip* lost = NewShip(fleet, "Fleet Lost");
    UShip* wing = NewShip(lost, "Fleet Lost Wing");
    // Both ships are marked as destroyed by hand, one directly in the fleet and one below it, to
    // see how deep the repair reaches.
    lost->Destroyed = wing->Destroyed = true;
    lost->AvailResourcePoints = wing->AvailResourcePoints = 0;

    // With both arguments 0 the call succeeds but leaves the ships destroyed; the next call shows
    // that the first argument is what brings them back.
    EXPECT_EQ(Eval("uRepairPlayersFleet(0, 0)"), 1.0f);
    EXPECT_TRUE(lost->Destroyed && wing->Destroyed);
    EXPECT_EQ(Eval("uRepairPlayersFleet(1, 0)"), 1.0f);
    // Ships below ships of the fleet are brought back as well.
    EXPECT_FALSE(lost->Destroyed);
    EXPECT_FALSE(wing->Destroyed);
    EXPECT_EQ(lost->AvailResourcePoints, UShip::kInitialResourcePoints);

    // Without the player's fleet nothing runs.
    delete fleet;
    // Stops the test if a fleet is still found, since the call below is meant to run without one.
    // The pointers to the fleet and its ships are not used after the delete.
    ASSERT_EQ(PlayersFleet(), nullptr);
    EXPECT_EQ(Eval("uRepairPlayersFleet(1, 1)"), 0.0f);
    EXPECT_TRUE(OneErrorSaying("No player's fleet"));
}

TEST_F(UniverseBuiltins, ResourcePointsAndResurrectionTypesOfOneShip) {
    UShip* ship = NewShip(universe.get(), "Points");
    // Fractions are cut, so 12.9 stores 12, and a negative amount stores 0 instead of wrapping
    // round to a huge unsigned number.
    EXPECT_EQ(Eval("uSetResourcePoints(12.9)", ship), 1.0f);
    EXPECT_EQ(ship->AvailResourcePoints, 12u);
    EXPECT_EQ(Eval("uSetResourcePoints(-4)", ship), 1.0f);
    EXPECT_EQ(ship->AvailResourcePoints, 0u);
    // Set to a known value so that the check after the loop can show that none of the refused
    // types was stored.
    ship->ResurrectShipType = 0;
    for (const char* line :
         {"uSetResurrectShipType(0)", "uSetResurrectShipType(400)", "uSetResurrectShipType(399)"}) {
        EXPECT_EQ(Eval(line, ship), 0.0f) << line;
        EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid ship type")) << line;
    }
    EXPECT_EQ(ship->ResurrectShipType, 0);
    EXPECT_EQ(Eval("uSetResurrectShipType(1.5)", ship), 1.0f);
    EXPECT_EQ(ship->ResurrectShipType, 1);
}

}  // namespace
