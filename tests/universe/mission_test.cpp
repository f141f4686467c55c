// Missions: the universe load reads each definition's header up to its
// default location; activation reads every keyword, brings the mission's
// entities into its location, announces and hides locations, places named
// objects, starts the story mission and makes the mission's rules and
// variables current; deactivation takes back what the mission brought. The
// editor's fleet-entry and position lines read back as they were written,
// the save block reads back byte-identical, and bad data stops the program
// with the input-error box naming file and line.
#include <cmath>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "basic/files/consts.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/catalogue.h"
#include "script/expr.h"
#include "script/ruleset.h"
#include "universe/ulocation.h"
#include "universe/umapobjects.h"
#include "universe/umission.h"
#include "universe/uship.h"
#include "universe/ustory.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Console lines the script side prints, in order. It sits at file scope because the tap is a plain
// function without a fixture pointer, so its content would carry over from test to test if SetUp
// did not clear it.
std::vector<std::string> g_console;
void Tap(const char* line) { g_console.emplace_back(line); }

// Stands in for the game's world view. It records entity names rather than pointers, so the lists
// can still be compared after the entities are gone. With wantsDynamic false, the ships of a
// "dynamic" block stay in the mission's hidden root instead of entering the location.
class ViewDouble : public MissionWorldView {
public:
    bool WantsDynamicEntities() override { return wantsDynamic; }
    void AnnounceLocation(UEntity* e) override { announced.push_back(e->Name); }
    void HideLocationMarker(UEntity* e) override { hidden.push_back(e->Name); }
    bool wantsDynamic = true;
    std::vector<std::string> announced, hidden;
};

// The game's built-in library binds the objective built-in; here a body
// that does what it does on the active mission.
float ObjectiveBody(ExpElement* E, Vars* pool) {
    uint32_t id = static_cast<uint32_t>((*E)[0]->Evaluate(pool));
    int state = static_cast<int>((*E)[1]->Evaluate(pool));
    // Without an active mission the null test ends the expression and the result is 0. It is also
    // 0 when the mission refuses the state.
    return ActMission && ActMission->SetObjectiveState(id, state) ? 1.0f : 0.0f;
}

// The order of the blocks matters. The header read ends at createlocation, so what stands above it
// is seen by the universe load and the rest only by the activation. The first "entities" and the
// first "fleetentry 2" in this text must stay the real blocks, because the test compares BodyPos
// and EntryPos with a plain search for those words.
const char* kFullMission = R"(// every keyword of a definition
MISSION 50
	Name "m050_name"
	description 7
	MISSION 50
	storymission 2 3
	OBJECTIVES
		4 "Hold the line" "more words"
		9
	END
	hidelocation "Mars"
	createlocation "Earth"
		Name "Rally Point"
		Radius 2000
	END
	addlocation "Luna"
	createstation "Earth"
		Name "Ghost Station"
	END
	Brief "b_plain" "end"
	Brief "b_npc" "defaultnpc" 3 "end"
	Brief "b_max" "selectmax" "U:A" "end"
	Brief "b_if" "ifexists" "U:B" "defaultnpc" 2 "end"
	vars
		var Count 0x40A00000
	end
	rules
		Rule Event Go Action "M:Count := M:Count + 1" end
		Rule Name Quiet Action "1" Disabled end
		machine "Guard"
			State Idle
				tick 2
			end
		end
	end
	fleetentry 2
		Direction 3
		Gate 100 200 300  0 0 1
		ShipName "Vanguard"  10 20 30  0 90 0
		Leader  1 2 3  0 0 0
		ShipType 5  0 0 0  0 0 0
		ShipClass 2  0 0 -50  45 0 0
	end
	FLEETENTRY 3
		NamedGate "Sol Gate"
	END
	POSITIONS
		Ship "Gateway"  100 0 200  0 90 0
		QuarnGate "Nowhere Gate"  1 2 3
	END
entities
	BGIMAGE
		Texture "sky"
	END
	SHIP
		Name "Picket"
		Class 1
		Behaviour 4
	END
end
entities
	SHIP
		Name "Picket Two"
		Class 1
	END
end
dynamic
	SHIP
		Name "Lurker"
		Class 2
	END
end
end
)";

// A named mission whose default location comes before its objectives.
const char* kNamedMission = R"(MISSION m_side
	deflocation "Mars"
	OBJECTIVES
		1
	END
)";

// Owns the view that tests hand to SetMissionWorldView, so the pointer has to be taken back before
// the fixture goes away.
class MissionTest : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        g_console.clear();
        SetScriptConsoleTap(Tap);
    }
    // The order matters: the tap goes first, then a mission that a failed test left running is
    // deactivated while its world view, its record and the universe still exist. Only then are the
    // view detached, the missions cleared and the base fixture torn down.
    void TearDown() override {
        SetScriptConsoleTap(nullptr);
        if (ActMission) ActMission->Deactivate();
        SetMissionWorldView(nullptr);
        ClearMissions();
        UniverseTest::TearDown();
    }
    // The demo game with extra mission files, loaded.
    void LoadWith(std::vector<std::pair<std::string, std::string>> files) {
        // The files are written after the copy and before Load, because Load is what reads the
        // missions folder. A name may hold sub-folders, so the parent path is made first, and
        // binary mode keeps the line ends as given. A failed ASSERT_TRUE leaves only this helper,
        // not the test that called it.
        std::filesystem::path game = CopyDemo();
        for (auto& [name, text] : files) {
            std::filesystem::create_directories((game / "universe" / "missions" / name).parent_path());
            std::ofstream out(game / "universe" / "missions" / name, std::ios::binary);
            out << text;
        }
        ASSERT_TRUE(universe->Load());
    }
    // Reads the demo folder in place, without a copy, so a test that adds or changes files has to
    // use LoadWith instead.
    void LoadDemo() {
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    UEntity* Find(const char* name) { return universe->FindByName(name); }
    std::string FileText(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
    // Runs a writer against a real file and returns its exact bytes, CR LF included. The file is
    // closed before it is read so that buffered output has arrived. The checks are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    std::string Written(const std::function<bool(CVFile*)>& write) {
        std::filesystem::path p = tmp.Path() / "out.txt";
        CVFile f;
        EXPECT_TRUE(f.OpenOut(p.string().c_str(), nullptr, false, false));
        EXPECT_TRUE(write(&f));
        EXPECT_TRUE(f.Close());
        return FileText(p);
    }
    // Find gives one entity and cannot show a duplicate. This counts every entity of that name,
    // which is how the tests see that a second reading left no second Rally Point.
    int CountNamed(const char* name) {
        std::vector<UEntity*> list;
        universe->CollectIf([name](UEntity* e) { return e->Name == name; }, list, false);
        return static_cast<int>(list.size());
    }
    ViewDouble view;
};

// Checks the same mission in three stages: after the universe load, after activation and after
// deactivation. The two other files cover a named mission and one found in a nested folder.
TEST_F(MissionTest, HeaderLoadStopsAtTheDefaultLocationAndActivationReadsEveryKeyword) {
    LoadWith({{"m050.mission", kFullMission},
              {"m051.mission", kNamedMission},
              {"extra/deeper/m052.mission", "MISSION 52\n\tdeflocation \"Luna\"\n"}});
    ASSERT_NE(Missions[52], nullptr) << "sub-folders are read too";
    EXPECT_EQ(Missions[52]->DefLocation, Find("Luna"));
    UMission* m = Missions[50];
    ASSERT_NE(m, nullptr);
    // The header: everything up to the created default location.
    EXPECT_EQ(m->NameKey, "m050_name");
    EXPECT_EQ(m->Description, 7);
    EXPECT_EQ(m->StoryEpisode, 2);
    EXPECT_EQ(m->StoryMission, 3);
    ASSERT_EQ(m->Objectives.size(), 2u);
    EXPECT_EQ(m->Objectives[0].ID, 4u);
    EXPECT_TRUE(m->Objectives[0].Primary);
    EXPECT_FALSE(m->Objectives[1].Primary);
    auto* rally = dynamic_cast<ULocation*>(m->DefLocation);
    ASSERT_NE(rally, nullptr);
    EXPECT_EQ(rally->Name, "Rally Point");
    EXPECT_EQ(rally->parent, Find("Earth"));
    EXPECT_TRUE(rally->MissionHidden);
    EXPECT_TRUE(m->CreatedLocation);
    // The hidelocation line stands above createlocation, so the header read did pass it. The list
    // is still empty here and is filled by the activation.
    EXPECT_TRUE(m->HideLocations.empty()) << "the header read is cleared";
    // The rule set object exists from the header on, with the mission number padded to three
    // digits in its name (50 gives "mission050"), but its rules stand below the default location
    // and have not been read.
    EXPECT_TRUE(m->Rules->eventRules.empty());
    EXPECT_EQ(m->Rules->name, "mission050");
    EXPECT_EQ(m->Root, nullptr);
    // A named block takes the first free slot (the demo's missions hold 1
    // to 3); its objectives come after the default location and wait for
    // the activation.
    for (int slot : {1, 2, 3}) ASSERT_NE(Missions[slot], nullptr) << slot;
    UMission* side = Missions[4];
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(side->Identifier, "m_side");
    EXPECT_TRUE(side->Objectives.empty());

    UEntity* earth = Find("Earth");
    // Has to be set before Activate, since the announcing and hiding of locations happens inside
    // that call.
    SetMissionWorldView(&view);
    ASSERT_TRUE(m->Activate(earth));
    EXPECT_EQ(ActMission, m);
    EXPECT_EQ(CountNamed("Rally Point"), 1) << "the second reading deletes its created location";
    EXPECT_EQ(CountNamed("Ghost Station"), 0);
    EXPECT_EQ(m->Objectives.size(), 2u) << "objectives are not read twice";
    // Briefings.
    EXPECT_STREQ(m->Briefings[0].Name, "b_plain");
    EXPECT_EQ(m->Briefings[0].Kind, 0);
    EXPECT_EQ(m->Briefings[0].Condition, nullptr);
    EXPECT_EQ(m->Briefings[1].Kind, 1);
    EXPECT_EQ(m->Briefings[1].DefaultNPC, 3);
    EXPECT_EQ(m->Briefings[2].Kind, 2);
    ASSERT_NE(m->Briefings[2].Condition, nullptr);
    // This briefing has both "ifexists" and "defaultnpc". The condition decides the kind, 3 rather
    // than 1, and the NPC number 2 is kept beside it.
    EXPECT_EQ(m->Briefings[3].Kind, 3);
    EXPECT_EQ(m->Briefings[3].DefaultNPC, 2);
    // The condition names U:B, and setting B in the global pool makes it true, so the U prefix
    // reaches that pool when the condition is evaluated, not when it is read.
    global->SetVar("B", 1);
    EXPECT_EQ(m->Briefings[3].Condition->Evaluate(global), 1.0f);
    // Fleet entries.
    const FleetEntry* f2 = m->GetFleetEntry(2);
    ASSERT_TRUE(f2->Defined);
    EXPECT_EQ(f2->Direction, 3);
    EXPECT_TRUE(f2->HasGate);
    EXPECT_EQ(f2->GatePos.y, 200.0f);
    EXPECT_EQ(f2->GateDir.z, 1.0f);
    EXPECT_STREQ(f2->Ships[0].ShipName, "Vanguard");
    // The file's angles are "0 90 0", and the middle one arrives in Orient.x: 90 degrees become
    // about 1.5708. The order in the file is not the member order of the vector.
    EXPECT_NEAR(f2->Ships[0].Orient.x, 3.1415927f / 2, 1e-5f) << "degrees become radians";
    EXPECT_TRUE(f2->Ships[1].Leader);
    EXPECT_EQ(f2->Ships[2].ShipType, 5);
    EXPECT_EQ(f2->Ships[3].ShipClass, 2);
    EXPECT_FALSE(f2->Ships[4].Used);
    EXPECT_STREQ(m->GetFleetEntry(3)->GateName, "Sol Gate");
    // An entry with a valid ID but no block in the file is still returned, with Defined false. ID
    // 6 is out of range and gives null, so callers need both checks.
    EXPECT_FALSE(m->GetFleetEntry(1)->Defined);
    EXPECT_EQ(m->GetFleetEntry(6), nullptr);
    // Variables and rules.
    EXPECT_EQ(m->Vars->GetVarOrZero("Count"), 5.0f);
    // The two rules are sorted by kind: the one with "Event Go" lands in eventRules, the one
    // without an event in plainRules, where "Disabled" has cleared its enabled flag.
    EXPECT_EQ(m->Rules->eventRules.size(), 1u);
    ASSERT_EQ(m->Rules->plainRules.size(), 1u);
    EXPECT_FALSE(m->Rules->plainRules[0]->enabled);
    ASSERT_NE(m->Rules->FindMachine("Guard"), nullptr);
    EXPECT_EQ(PoolFromSlot(kPoolSlotM), m->Vars);
    EXPECT_EQ(ActiveMissionRules, m->Rules);
    VarTree args;
    cRuleSet::FireEvent(ActiveMissionRules, &args, "Go");
    // The rule adds 1 to M:Count, so 5 becomes 6. That the change shows in m->Vars proves that the
    // M prefix leads to this mission's own variables while it is active.
    EXPECT_EQ(m->Vars->GetVarOrZero("Count"), 6.0f);
    // Entities: both "entities" blocks went into one root, then into Earth.
    UEntity* picket = Find("Picket");
    ASSERT_NE(picket, nullptr);
    EXPECT_EQ(picket->parent, earth);
    EXPECT_TRUE(picket->fromMission);
    EXPECT_FALSE(picket->fromDynamic);
    ASSERT_NE(Find("Picket Two"), nullptr);
    EXPECT_EQ(Find("Picket Two")->parent, earth);
    EXPECT_TRUE(m->HasAsteroids) << "Picket behaves as an asteroid";
    std::vector<UEntity*> images;
    // The background image has no name in the definition, so it is looked up by type among Earth's
    // children.
    earth->CollectChildrenIf([](UEntity* e) { return e->typeId == kUBgImage; }, images);
    EXPECT_EQ(images.size(), 1u);
    UEntity* lurker = Find("Lurker");
    ASSERT_NE(lurker, nullptr);
    EXPECT_EQ(lurker->parent, earth);
    // The view wants dynamic entities, so Lurker was moved out of the hidden root into Earth. The
    // flag still tells it apart from Picket, which came from a plain entities block.
    EXPECT_TRUE(lurker->fromDynamic);
    // Locations and positions.
    EXPECT_EQ(view.announced, std::vector<std::string>{"Luna"});
    EXPECT_EQ(view.hidden, std::vector<std::string>{"Mars"});
    auto* gateway = dynamic_cast<UShip*>(Find("Gateway"));
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->Position.z, 200.0f);
    EXPECT_NEAR(gateway->Orientation.x, 3.1415927f / 2, 1e-5f);
    ASSERT_EQ(m->Positions.size(), 2u);
    EXPECT_EQ(m->Positions[1].Kind, kUQuarnGate);
    // The editor's positions: the body starts at the entities, the entries
    // at the first fleet entry.
    const std::string text = kFullMission;
    // The stored positions may point at white space before the keyword, so both sides are compared
    // only after skipping blanks and line ends.
    EXPECT_EQ(text.find_first_not_of(" \t\r\n", m->BodyPos), text.find("entities"));
    EXPECT_EQ(text.find_first_not_of(" \t\r\n", m->EntryPos), text.find("fleetentry 2"));

    m->Deactivate();
    EXPECT_EQ(Find("Picket"), nullptr);
    EXPECT_EQ(Find("Lurker"), nullptr);
    EXPECT_NE(Find("Rally Point"), nullptr) << "the created default location stays for the next visit";
    // The side mission gets its objectives with its activation.
    ASSERT_TRUE(side->Activate(Find("Mars")));
    EXPECT_EQ(side->Objectives.size(), 1u);
    side->Deactivate();
}

// A mission read again from its file (the editor's reload) makes its own
// default location afresh; prepared, it is placed on an orbit about its
// parent as the universe's first load placed the first one.
TEST_F(MissionTest, AMissionReadAgainPreparesTheLocationItMadeAfresh) {
    LoadWith({{"m050.mission", kFullMission}});
    ASSERT_NE(Missions[50], nullptr);
    auto* first = dynamic_cast<ULocation*>(Missions[50]->DefLocation);
    ASSERT_NE(first, nullptr);
    // An axis of 0 marks a location that was read but not yet prepared, and the test relies on
    // this to tell the two states apart.
    EXPECT_GT(first->Orbit.SemiMajorAxis, 0.0f) << "the first load prepares the whole tree";
    // Copied before the delete, since the name belongs to the record that is about to go.
    const std::string file = Missions[50]->FileName;
    delete Missions[50];
    // Empties the slot, so that no dangling pointer stands in the table while the file is read
    // again.
    Missions[50] = nullptr;
    ASSERT_TRUE(LoadMissionFile(file.c_str()));
    UMission* again = Missions[50];
    ASSERT_NE(again, nullptr);
    auto* rally = dynamic_cast<ULocation*>(again->DefLocation);
    ASSERT_NE(rally, nullptr);
    EXPECT_EQ(CountNamed("Rally Point"), 1) << "the old record took its location with it";
    EXPECT_EQ(rally->Orbit.SemiMajorAxis, 0.0f) << "read, not yet prepared";
    ASSERT_TRUE(again->PrepareCreatedLocation());
    EXPECT_GT(rally->Orbit.SemiMajorAxis, 0.0f);
    // Only a non-zero distance from the parent is checked, because the exact point depends on the
    // orbit that was chosen.
    const Vector3 at = rally->LocalPosition;
    EXPECT_GT(at.x * at.x + at.y * at.y + at.z * at.z, 0.0f) << "updated onto its orbit";
    // A mission that made no location of its own has nothing to prepare.
    UMission plain(60);
    EXPECT_TRUE(plain.PrepareCreatedLocation());
}

// Follows the demo mission through two visits, one with its entities brought in and one without.
// In between, its ships change parents, to show which of them leave with the mission.
TEST_F(MissionTest, ActivationAndDeactivationOfTheDemoMission) {
    LoadDemo();
    UMission* m = Missions[1];
    ASSERT_NE(m, nullptr);
    UEntity* earth = Find("Earth");
    UEntity* mars = Find("Mars");
    SetMissionWorldView(&view);
    RegisterCatalogue();
    // Bound with two arguments, the objective's ID and its state, as ObjectiveBody reads them. The
    // demo's BattleOver rule reaches the mission through it.
    ASSERT_TRUE(BindBuiltin("MissionObjective", 2, ObjectiveBody));

    ASSERT_TRUE(m->Activate(earth));
    // The story starts the mission's story mission and enters it.
    EXPECT_EQ(Story().ActEpisode, 1);
    EXPECT_EQ(Story().ActMission, 1);
    EXPECT_EQ(Story().State, 5);
    EXPECT_EQ(global->GetVarOrZero("ActMission"), 1.0f);
    EXPECT_EQ(view.announced, std::vector<std::string>{"Mars"});
    EXPECT_EQ(m->Vars->GetVarOrZero("Waves"), 3.0f);
    EXPECT_EQ(m->Briefings[0].DefaultNPC, 1);
    EXPECT_TRUE(m->GetFleetEntry(1)->Ships[1].Used);
    UEntity* escort = Find("Escort Tarsis");
    UEntity* scout = Find("Kesh Scout");
    ASSERT_NE(escort, nullptr);
    ASSERT_NE(scout, nullptr);
    EXPECT_EQ(escort->parent, earth);
    EXPECT_TRUE(scout->fromDynamic);
    // The mission's rules close the patrol's scan as not done when the
    // battle ends without it.
    VarTree args;
    cRuleSet::FireEvent(ActiveMissionRules, &args, "BattleOver");
    EXPECT_EQ(m->FindObjective(3)->State, 2);
    EXPECT_TRUE(m->SetObjectiveState(3, -1)) << "hidden is a state";
    // States run from -1 to 2. State 3 is refused and leaves the old value alone, as the next line
    // checks.
    EXPECT_FALSE(m->SetObjectiveState(3, 3));
    EXPECT_EQ(m->FindObjective(3)->State, -1);

    // A second mission cannot start while this one runs.
    Missions[9] = new UMission(9);
    EXPECT_FALSE(Missions[9]->Activate(earth));
    ASSERT_FALSE(g_console.empty());
    EXPECT_EQ(g_console.back(), "Mission 1 is active");

    // The escort joins the player's fleet at Earth: it still goes with the
    // mission. The scout flew to Mars: it stays.
    UFleet* fleet = PlayersFleet();
    ASSERT_NE(fleet, nullptr);
    ASSERT_EQ(fleet->parent, earth);
    escort->SetParent(fleet, escort->index);
    // Only the pointer value of scout is compared after the deactivation. Its new parent Mars is
    // outside both the mission's location and the player's fleet, so it survives, while the escort
    // in the fleet is removed.
    scout->SetParent(mars, scout->index);
    m->Deactivate();
    EXPECT_EQ(Find("Escort Tarsis"), nullptr);
    EXPECT_EQ(Find("Kesh Scout"), scout);
    EXPECT_EQ(ActMission, nullptr);
    EXPECT_EQ(ActiveMissionRules, nullptr);
    EXPECT_EQ(PoolFromSlot(kPoolSlotM), nullptr);
    // The rule set and the variable pool are emptied but not deleted, so m->Rules and m->Vars stay
    // usable between visits.
    EXPECT_TRUE(m->Rules->eventRules.empty());
    EXPECT_EQ(m->Vars->GetVarOrZero("Waves"), 0.0f);
    EXPECT_EQ(m->Root, nullptr);
    EXPECT_EQ(m->Location, nullptr);
    EXPECT_EQ(m->Objectives.size(), 3u) << "objectives outlive the visit";
    EXPECT_EQ(m->FindObjective(3)->State, -1);
    // A second deactivation changes nothing and only prints its line to the console.
    m->Deactivate();
    EXPECT_EQ(g_console.back(), "Mission 1 is inactive");

    // Without dynamic entities only background images come; the hidden
    // root keeps its ships (and the world view is not asked).
    EXPECT_FALSE(Missions[9]->Activate(earth)) << "a mission whose file cannot be read";
    EXPECT_EQ(ActMission, nullptr);
    // The second argument keeps the mission's ships out of the universe: the plain ones wait in
    // Root, the dynamic ones in HiddenRoot.
    ASSERT_TRUE(m->Activate(earth, false));
    EXPECT_EQ(Find("Escort Tarsis"), nullptr);
    ASSERT_NE(m->Root, nullptr);
    EXPECT_NE(m->Root->FindByName("Escort Tarsis"), nullptr);
    ASSERT_NE(m->HiddenRoot, nullptr);
    EXPECT_NE(m->HiddenRoot->FindByName("Kesh Scout"), nullptr);
    EXPECT_EQ(m->HiddenRoot->GetName(), std::string("HRoot 1"));
    // Whether the hidden ships can join the running battle is the battle
    // scene's answer, ship by ship.
    EXPECT_FALSE(m->CheckDynamicShips()) << "no battle scene";
    // Called for the ships of the hidden root. Its answer becomes the result of CheckDynamicShips,
    // and the line it leaves shows that Kesh Scout was asked about.
    SetMissionShipPlacer([](UEntity* ship) {
        g_console.push_back("placed " + ship->Name);
        return true;
    });
    EXPECT_TRUE(m->CheckDynamicShips());
    EXPECT_EQ(g_console.back(), "placed Kesh Scout");
    SetMissionShipPlacer([](UEntity*) { return false; });
    EXPECT_FALSE(m->CheckDynamicShips());
    // The placer is global and would outlast this test if it were not taken back.
    SetMissionShipPlacer(nullptr);
    m->Deactivate();
}

TEST_F(MissionTest, EditorLinesReadBackAsWritten) {
    LoadWith({{"m050.mission", kFullMission}});
    UMission* m = Missions[50];
    // Fleet entries and positions stand below the default location, so nothing could be written
    // before the activation has read them.
    ASSERT_TRUE(m->Activate(Find("Earth")));
    const std::string entry = Written([m](CVFile* f) { return m->WriteFleetEntry(f, 2); });
    // Ship positions and angles come out as whole numbers, with the angles turned back from
    // radians into degrees, while the gate's direction keeps three decimals. Keywords are in upper
    // case even where the source had "fleetentry", and every line ends in CR LF.
    EXPECT_EQ(entry,
              "\r\nFLEETENTRY 2\r\n\tDirection 3\r\n\tGate 100 200 300  0.000 0.000 1.000\r\n"
              "\tShipName \"Vanguard\"  10 20 30  0 90 0\r\n\tLeader  1 2 3  0 0 0\r\n"
              "\tShipType 5  0 0 0  0 0 0\r\n\tShipClass 2  0 0 -50  45 0 0\r\nEND\r\n");
    EXPECT_EQ(Written([m](CVFile* f) { return m->WriteFleetEntry(f, 3); }),
              "\r\nFLEETENTRY 3\r\n\tNamedGate \"Sol Gate\"\r\nEND\r\n");
    // Never placed in the universe: the line writer needs only the object's type, name and
    // PosInScene.
    UQuarnGate gate;
    gate.Name = "Gate A";
    gate.PosInScene = {1, -2, 3};
    // Three calls give two lines. Earth is neither a ship nor a gate, so its call writes nothing
    // and still reports success. Each line starts with its line break instead of ending with one,
    // which is why "\nEND" is added when the definition is put together below.
    const std::string lines = Written([&](CVFile* f) {
        return m->WritePositionLine(f, Find("Gateway")) && m->WritePositionLine(f, &gate) &&
               m->WritePositionLine(f, Find("Earth"));
    });
    EXPECT_EQ(lines, "\r\n\tShip \"Gateway\"  100 0 200  0 90 0\r\n\tQuarnGate \"Gate A\"  1 -2 3");
    m->Deactivate();

    // The written text is a definition again.
    const std::string again = "MISSION 60\n\tdeflocation \"Earth\"\n" + entry + "\nPOSITIONS" + lines + "\nEND\n";
    // The unnamed stream is closed at the end of the statement, so the file is complete before the
    // load reads it.
    std::ofstream(tmp.Path() / "game" / "universe" / "missions" / "m060.mission", std::ios::binary) << again;
    // The second load runs in the same process, so missions and constants of the first are dropped
    // beforehand. The record m is not used after this.
    ClearMissions();
    ClearConstants();
    UseFolder(tmp.Path() / "game");
    ASSERT_TRUE(universe->Load());
    UMission* n = Missions[60];
    ASSERT_NE(n, nullptr);
    ASSERT_TRUE(n->Activate(Find("Earth")));
    EXPECT_EQ(Written([n](CVFile* f) { return n->WriteFleetEntry(f, 2); }), entry);
    ASSERT_EQ(n->Positions.size(), 2u);
    EXPECT_STREQ(n->Positions[1].Name, "Gate A");
    EXPECT_EQ(n->Positions[1].Pos.y, -2.0f);
    n->Deactivate();
}

// Saves a mission whose state differs from a fresh one in objectives, variables, rules and
// locations, loads the block back and saves again.
TEST_F(MissionTest, SaveBlockWithRuleStateAndVariablesReadsBackByteIdentical) {
    LoadDemo();
    UMission* m = Missions[1];
    view.wantsDynamic = false;  // the scout stays in the hidden root
    SetMissionWorldView(&view);
    ASSERT_TRUE(m->Activate(Find("Earth")));
    m->SetObjectiveState(2, 2);
    m->SetObjectiveState(3, -1);
    m->Vars->SetVar("Wave", 2);
    m->Rules->DisableRules("GatewayLost");
    m->HideLocations.push_back(Find("Luna"));
    const std::string first = Written([m](CVFile* f) { return m->Save(f, ""); });
    // Lines with object IDs are cut after "0x", since the IDs are not fixed here. Variables are
    // written as the bits of a float: 0x40000000 is 2.0 and 0x40400000 is 3.0.
    for (const char* part : {"\r\nMISSION 1\r\n\tActMission\r\n", "\tObjective 1 1 0\r\n", "\tObjective 2 0 2\r\n",
                             "\tObjective 3 0 -1\r\n", "\tCreatedLocation 0\r\n", "\tAddLocation 0x", "\tHideLocation 0x",
                             "\tLocation 0x", "\r\n\tENTITY\r\n", "Name \"Kesh Scout\"", "\r\n\tVARS\r\n",
                             "\t\tvar Wave 0x40000000\r\n", "\t\tvar Waves 0x40400000\r\n", "\r\n\tRULESET\r\n",
                             "\t\tEvent 2 0\r\n"})
        EXPECT_NE(first.find(part), std::string::npos) << part << "\n" << first;
    EXPECT_EQ(first.substr(first.size() - 5), "END\r\n");

    // Read into the mission as a save load would (the block head is the
    // save body's), with the state gone first.
    m->Rules->EnableRules("GatewayLost");
    m->Vars->SetVar("Wave", 0);
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("save.txt", first.data(), first.size()));
    char tok[TOKEN_BUFFER_SIZE];
    // LoadState starts behind the block's head. The caller has to consume the word MISSION and the
    // number first.
    r.ReadIdentifier(tok, "MISSION");
    EXPECT_EQ(r.ReadInteger(), 1);
    m->LoadState(&r);
    EXPECT_EQ(ActMission, m);
    EXPECT_EQ(ActiveMissionRules, m->Rules);
    EXPECT_EQ(PoolFromSlot(kPoolSlotM), m->Vars);
    EXPECT_EQ(m->Vars->GetVarOrZero("Wave"), 2.0f);
    EXPECT_EQ(m->FindObjective(2)->State, 2);
    // Luna was still in the list when the block was read. One entry means that loading replaces
    // the list instead of adding to it.
    ASSERT_EQ(m->HideLocations.size(), 1u);
    EXPECT_EQ(m->HideLocations[0]->Name, "Luna");
    EXPECT_EQ(m->Location, Find("Earth"));
    ASSERT_NE(m->HiddenRoot, nullptr);
    EXPECT_NE(m->HiddenRoot->FindByName("Kesh Scout"), nullptr);
    m->ResolveReferences();
    EXPECT_EQ(m->HideLocations.size(), 1u);
    const std::string second = Written([m](CVFile* f) { return m->Save(f, ""); });
    // Equal bytes also cover what has no check of its own above, such as the object IDs, the
    // hidden entities and the disabled rule.
    EXPECT_EQ(first, second);
}

// Bad data: each case is a mission 60 whose default location comes first,
// so that the case's text is read by the activation (full reading).
struct BadCase {
    // Not owned. A body built at run time has to live in a named string that outlasts the table of
    // cases.
    const char* body;
    unsigned line;  // of the error, counted from "MISSION 60" as line 1
    // Becomes part of a regular expression, so special characters in a message would need
    // escaping.
    const char* message;
};

std::string ManyShips(int n) {
    std::string s = "fleetentry 1\n";
    for (int i = 0; i < n; ++i) s += "\tShipClass 1  0 0 0  0 0 0\n";
    return s + "end\n";
}

TEST_F(MissionTest, BadDefinitionsStopWithTheInputErrorBox) {
    const std::string longName(64, 'n');
    const std::string longGate(67, 'g');
    const std::string many = ManyShips(22);
    const std::string briefs = "Brief \"1\" \"end\"\nBrief \"2\" \"end\"\nBrief \"3\" \"end\"\nBrief \"4\" \"end\"\n"
                               "Brief \"5\" \"end\"\nBrief \"6\" \"end\"\n";
    const std::string nameBrief = "Brief \"" + longName + "\" \"end\"";
    const std::string gateEntry = "fleetentry 1\n\tNamedGate \"" + longGate + "\"\nend";
    const std::string shipPos = "POSITIONS\n\tShip \"" + longName + "\" 0 0 0 0 0 0\nEND";
    const BadCase cases[] = {
        {"Brief \"b\" \"selectmax\" \"U:A\" \"ifexists\" \"U:B\" \"end\"", 3, "Mixed briefing types!"},
        {briefs.c_str(), 8, "Too many briefings"},
        {"Brief \"b\" 5 \"end\"", 3, "Not a string"},
        {"Brief \"b\" \"sometimes\" \"end\"", 3, "Invalid keyword"},
        {nameBrief.c_str(), 3, "Text too long"},
        {many.c_str(), 25, "Too many ship entries"},
        {"fleetentry 6\nend", 3, "Invalid fleet entry ID"},
        {"fleetentry 1\n\tShipType 400  0 0 0  0 0 0\nend", 4, "Invalid ship type"},
        {"fleetentry 1\n\tShipClass 250  0 0 0  0 0 0\nend", 4, "Invalid ship class"},
        {"fleetentry 1\n\tWarp 1\nend", 4, "Invalid keyword"},
        {gateEntry.c_str(), 4, "Text too long"},
        {shipPos.c_str(), 4, "Text too long"},
        {"POSITIONS\n\tPlanet \"Mars\" 0 0 0\nEND", 4, "Invalid keyword"},
        {"hidelocation \"Gateway\"", 3, "Location not found"},
        {"addlocation \"Nowhere\"", 3, "Object not found"},
        {"createlocation \"Gateway\"\n\tName \"X\"\nEND", 3, "Location not found"},
        {"OBJECTIVES\n\t1\n\tsoon\nEND", 5, "Not an integer"},
        {"teleport", 3, "Invalid keyword"},
    };
    CopyDemo();
    bool crlf = false;
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.message);
        // Every other file with the game's CR LF line ends: the jump to the
        // header position counts lines either way.
        std::string text = std::string("MISSION 60\n\tdeflocation \"Earth\"\n") + c.body + "\n";
        if ((crlf = !crlf))
            for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
                text.replace(at, 1, "\r\n");
        std::ofstream(tmp.Path() / "game" / "universe" / "missions" / "m060.mission", std::ios::binary) << text;
        const std::string pattern = std::string("m060\\.mission\nLine: ") + std::to_string(c.line) +
                                    "\n.*Description: " + c.message;
        // Each case runs in a child process, so its missions and its exit leave the test itself
        // untouched. Load reads only the header and passes; the bad text is met in Activate. Exit
        // code 3 belongs to the error box, while _Exit(0) is reached only if the text was
        // accepted, which fails the case.
        EXPECT_EXIT(
            {
                ClearMissions();
                UseFolder(tmp.Path() / "game");
                universe->Load();
                Missions[60]->Activate(Find("Earth"));
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(3), pattern);
    }
}

TEST_F(MissionTest, SecondDynamicPartAndBadSaveLinesAreFatal) {
    // The load succeeds because the header ends at deflocation. Even an empty dynamic block
    // creates the hidden root, so the second one trips the assertion during activation.
    LoadWith({{"m060.mission",
               "MISSION 60\n\tdeflocation \"Earth\"\ndynamic\nend\ndynamic\nend\nend\n"}});
    EXPECT_EXIT(
        {
            Missions[60]->Activate(Find("Earth"));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "Expression: HiddenRoot==0");

    // The line is built at run time because Gateway's ID is known only after the load. It names a
    // real object that is a ship, so the type check fails rather than the lookup.
    const std::string notLocation =
        "HideLocation 0x" + [&] {
            char b[16];
            std::snprintf(b, sizeof b, "%08X", Find("Gateway")->GetID());
            return std::string(b);
        }();
    // Here line counts from the body's own first line, unlike in the test above. The states 5 and
    // -2 lie on either side of the allowed range, and an ID of 0 gets a different message from an
    // unknown ID.
    const BadCase cases[] = {
        {"Objective 1 1 5", 1, "Invalid objective state"},
        {"Objective 1 1 -2", 1, "Invalid objective state"},
        {notLocation.c_str(), 1, "Not the expected object type"},
        {"AddLocation 0x00000000", 1, "No object"},
        {"Location 0xF0FFFFF0", 1, "Object not found"},
        {"Briefing 1", 1, "Invalid keyword"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string text = std::string("\n") + c.body + "\nEND\n";
        const std::string pattern =
            std::string("save\\.txt\nLine: ") + std::to_string(c.line + 1) + "\n.*Description: " + c.message;
        EXPECT_EXIT(
            {
                CVReader r(VDisk);
                r.OpenMemory("save.txt", text.data(), text.size());
                Missions[60]->LoadState(&r);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(3), pattern);
    }
}

}  // namespace
