// Ships and devices of the campaign universe beyond loading: every demo
// ship type fits its class, set-limited devices and carried weapons, hull
// repair and restocking at each difficulty level, shield components kept as
// decimal digits, device knowledge drawn from the seeded generator, the
// script properties of ships and devices, and the input errors bad ship data
// gives with its file and line.
#include <fstream>
#include <sstream>

#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "platform/random.h"
#include "script/expr.h"
#include "script/values.h"
#include "universe/ulocation.h"
#include "universe/unpc.h"
#include "universe/uship.h"
#include "universe/ustory.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Demo types: 1 PulseLaser (set 30), 2 SwarmLauncher (31), 3 DeflectorScreen
// (shield, components 1 2), 4 IonDrive, 5 RepairBay (other), 6 StrikeWing
// (carried). Classes: 1 Corvette (slots 30/31, 30, 40, 51, HPmax 1000),
// 2 Frigate (30 30 31 40 40/41 51 50, HPmax 2500).
class Ships : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
        savedLevel = Story().DifficultyLevel;
    }
    void TearDown() override {
        Story().DifficultyLevel = savedLevel;
        EntitySaveMode = 0;
        VObjects::DeleteAll();
        UniverseTest::TearDown();
    }
    UShip* NewShip(int cls, const char* name = "Test") {
        auto* s = new UShip;
        EXPECT_TRUE(s->Init());
        EXPECT_TRUE(s->SetClass(cls));
        s->SetName(name);
        s->SetParent(universe.get(), 0);
        return s;
    }
    std::vector<UDevice*> Devices(UShip* s) {
        std::vector<UEntity*> list;
        s->CollectByType(kUDevice, list);
        std::vector<UDevice*> out;
        for (UEntity* e : list) out.push_back(static_cast<UDevice*>(e));
        return out;
    }
    // A ship block read from memory under the file name "bad.ship".
    UShip* ReadShip(const std::string& body) {
        CVReader r(VDisk);
        std::string text = "SHIP\n" + body + "END\n";
        EXPECT_TRUE(r.OpenMemory("bad.ship", text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        r.NextToken(tok);
        auto* s = static_cast<UShip*>(Entity_Load(&r, tok));
        if (s && !s->parent) s->SetParent(universe.get(), 0);
        return s;
    }
    std::string WriteText(UEntity* e) {
        CVFile f;
        std::string path = (tmp.Path() / "ship.txt").string();
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(e->Write(&f, ""));
        EXPECT_TRUE(f.Close());
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    float Eval(const char* text) {
        ExpElement* tree = nullptr;
        EXPECT_TRUE(ExprParse(text, tree, nullptr, nullptr, 1)) << text << ": " << ExprLastError();
        if (!tree) return -12345.0f;
        float v = tree->Evaluate(global, false);
        tree->Destroy();
        return v;
    }
    int savedLevel = 1;
};

TEST_F(Ships, EveryDemoShipTypeFitsItsClassAndComesBackWhenResurrected) {
    int checked = 0;
    for (int id = 1; id < kShipTypeCount; ++id) {
        UShipType& t = universe->ShipTypes[id];
        if (!t.Class) continue;
        ++checked;
        UShip* s = NewShip(1, t.Name.c_str());
        ASSERT_TRUE(s->SetShipType(id)) << t.Name;
        EXPECT_EQ(s->Class, t.Class);
        std::vector<UDevice*> devs = Devices(s);
        ASSERT_EQ(devs.size(), static_cast<size_t>(t.NumDevices + t.NumDefDevices)) << t.Name;
        for (size_t i = 0; i < devs.size(); ++i) {
            UDevice* d = devs[i];
            bool fromDevices = i < static_cast<size_t>(t.NumDevices);
            EXPECT_EQ(d->FromShipType, fromDevices) << t.Name << " " << i;
            EXPECT_EQ(d->FromShipTypeDef, !fromDevices) << t.Name << " " << i;
            bool carried = d->Category() == 1 && d->Type->v.weapon.Carried != 0;
            if (carried) {
                EXPECT_EQ(d->index, 0) << "a carried weapon takes no slot";
            } else {
                ASSERT_GE(d->index, 1) << t.Name << " " << d->Type->Name;
                EXPECT_EQ(s->SlotDevices[d->index], d);
            }
        }
    }
    EXPECT_EQ(checked, 4);  // patrol, raider, lancer and the flagship
    // The raider type: its strike wing is the one device without a slot.
    UShip* raider = NewShip(1, "Raider");
    ASSERT_TRUE(raider->SetShipType(2));
    EXPECT_EQ(FindDeviceOfType(raider, 6)->index, 0);
    for (int slot = 1; slot <= 7; ++slot) EXPECT_NE(raider->SlotDevices[slot], nullptr) << slot;
    // Resurrection rebuilds the type's devices, renames and resets points.
    for (UDevice* d : Devices(raider)) delete d;
    raider->Destroyed = true;
    raider->HPrecent = 700;
    raider->AvailResourcePoints = 0;
    raider->Resurrect();
    EXPECT_EQ(Devices(raider).size(), 11u);
    EXPECT_EQ(raider->DisplayName, "Raider B");
    EXPECT_FALSE(raider->Destroyed);
    EXPECT_EQ(raider->HPrecent, 0.0f);
    EXPECT_EQ(raider->AvailResourcePoints, UShip::kInitialResourcePoints);
    // A ship type to become: the type changes and the request is used up.
    raider->Destroyed = true;
    raider->ResurrectShipType = 1;
    raider->Resurrect();
    EXPECT_EQ(raider->ShipType, &universe->ShipTypes[1]);
    EXPECT_EQ(raider->Class->ID, 1);
    EXPECT_EQ(raider->ResurrectShipType, 0);
    EXPECT_EQ(raider->DisplayName, "Raider C");
    EXPECT_EQ(Devices(raider).size(), 7u);
    // A ship type naming a device type no data defined stops the program.
    universe->ShipTypes[1].DefDevices[0] = 77;
    EXPECT_EXIT(raider->SetShipType(1), ::testing::ExitedWithCode(3),
                "AddDevices\\(ShipType->NumDefDevices, ShipType->DefDevices");
}

TEST_F(Ships, SetLimitedDevicesCarriedWeaponsAndTransportCapacity) {
    // Lasers and launchers both in set 17: one per ship, though a set-17
    // device may replace the one in its own slot.
    universe->DeviceTypes[1].Sets[17] = 1;
    universe->DeviceTypes[2].Sets[17] = 1;
    UShip* s = NewShip(1);
    EXPECT_TRUE(s->CanFitDevice(1, 1)) << "nothing of set 17 fitted yet";
    UDevice* laser = s->InstallDevice(1, 1);
    ASSERT_NE(laser, nullptr);
    EXPECT_FALSE(s->CanFitDevice(1, 2)) << "a second set-17 device";
    EXPECT_FALSE(s->CanFitDevice(2, 1));
    EXPECT_TRUE(s->CanFitDevice(3, 3)) << "a shield is in no limited set";
    EXPECT_TRUE(s->CanReplaceDevice(2, 1)) << "the launcher replaces the laser in slot 1";
    EXPECT_FALSE(s->CanReplaceDevice(2, 2)) << "slot 2 is empty";
    EXPECT_FALSE(s->CanReplaceDevice(3, 1)) << "the shield is not of set 17";
    // Winning a slot: free, by moving an occupant, carried, or not at all.
    EXPECT_TRUE(s->CanWinSlot(1));
    s->InstallDevice(1, 2);
    EXPECT_FALSE(s->CanWinSlot(1)) << "both weapon slots taken, no occupant can move";
    EXPECT_FALSE(s->CanWinSlot(2));
    EXPECT_TRUE(s->CanWinSlot(6)) << "a carried weapon needs no slot";
    EXPECT_FALSE(s->CanWinSlot(77)) << "an undefined type";
    EXPECT_EQ(s->InstallDevice(77, 0), nullptr);
    EXPECT_EQ(s->InstallDevice(0, 0), nullptr);
    // Transport capacity: whole multiples of the full count times Carried 4.
    UDevice* wing = s->InstallDevice(6, 0);
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(wing->index, 0);
    struct Case {
        int full, count;
        float capacity;
    } cases[] = {{10, 25, 8}, {10, 9, 0}, {10, 10, 4}, {0, 25, 0}};
    for (const Case& c : cases) {
        wing->FullCount = c.full;
        wing->Count = c.count;
        EXPECT_FLOAT_EQ(s->GetTransportCapacity(), c.capacity) << c.full << " " << c.count;
    }
    // A slot past the class's slots is a program error.
    EXPECT_EXIT(s->InstallDevice(3, 9), ::testing::ExitedWithCode(3),
                "1 <= idx && idx <= \\(\\(UShip\\*\\)E\\)->Class->NumLogSlots");
}

TEST_F(Ships, HullRepairSpendsResourcePointsByDifficulty) {
    // ResourcePointRepair 100 80 60 per level; 250 damage, 2 points.
    struct Case {
        int level;
        float hp;
        uint32_t points;
    } cases[] = {{1, 50, 0}, {2, 90, 0}, {3, 130, 0}, {0, 50, 0}, {9, 130, 0}};
    for (const Case& c : cases) {
        Story().DifficultyLevel = c.level;
        UShip* s = NewShip(2);
        s->HPrecent = 250;
        s->AvailResourcePoints = 2;
        s->HullDamLevels = {100, 50};
        s->Repair();
        EXPECT_FLOAT_EQ(s->HPrecent, c.hp) << "level " << c.level;
        EXPECT_EQ(s->AvailResourcePoints, c.points);
        EXPECT_FLOAT_EQ(s->HullDamLevels[0], 100 * c.hp / 250) << "levels scale with the hull";
        EXPECT_TRUE(s->RepairDone);
        s->HPrecent = 250;
        s->AvailResourcePoints = 5;
        s->Repair();
        EXPECT_EQ(s->HPrecent, 250.0f) << "once per mission";
    }
    // 30 damage, 12 per point, 2 points: 6 left and levels times 0.2; the
    // points that are not needed stay.
    Story().DifficultyLevel = 2;
    universe->EnergySystem.ResourcePointRepair[2] = 12;
    UShip* s = NewShip(1);
    s->HPrecent = 30;
    s->AvailResourcePoints = 2;
    s->HullDamLevels = {10, 5};
    s->Repair();
    EXPECT_FLOAT_EQ(s->HPrecent, 6);
    EXPECT_EQ(s->AvailResourcePoints, 0u);
    EXPECT_FLOAT_EQ(s->HullDamLevels[0], 2);
    EXPECT_FLOAT_EQ(s->HullDamLevels[1], 1);
    s = NewShip(1);
    s->HPrecent = 30;
    s->AvailResourcePoints = 7;
    s->HullDamLevels = {10};
    s->Repair();
    EXPECT_EQ(s->HPrecent, 0.0f);
    EXPECT_EQ(s->AvailResourcePoints, 4u);
    EXPECT_TRUE(s->HullDamLevels.empty()) << "a whole hull drops its damage levels";
    // A huge point count from a save costs no time.
    s = NewShip(1);
    s->HPrecent = 1e9f;
    s->AvailResourcePoints = 4000000000u;
    s->Repair();
    EXPECT_EQ(s->HPrecent, 0.0f);
    EXPECT_EQ(s->AvailResourcePoints, 4000000000u - 83333334u);
    // Regenerating hulls repair at once; destroyed ships and asteroids not.
    universe->ShipClasses[1].HPregen = 1;
    s = NewShip(1);
    s->HPrecent = 300;
    s->AvailResourcePoints = 0;
    s->Repair();
    EXPECT_EQ(s->HPrecent, 0.0f);
    s = NewShip(1);
    s->HPrecent = 300;
    s->Destroyed = true;
    s->Repair();
    EXPECT_EQ(s->HPrecent, 300.0f);
    s = NewShip(1);
    s->Behaviour = 4;
    s->HPrecent = 300;
    s->Repair();
    EXPECT_EQ(s->HPrecent, 300.0f);
    s = NewShip(1);
    s->Behaviour = 2;
    s->HPrecent = 300;
    s->Repair();
    EXPECT_EQ(s->Behaviour, 0) << "a repaired wreck is a ship again";
}

TEST_F(Ships, RepairAndRestockRefillsPointsFromTheCrewAndRestocksDevices) {
    // EngineerResourcePoints 2 3 4; crew skill 2 sums 3 + 2 = 5.
    auto crew = [&](UShip* s) {
        for (int skill : {3, 2}) {
            auto* c = new UNPC;
            c->Init();
            c->Skill[1] = skill;
            c->SetParent(s, 0);
        }
    };
    struct Case {
        int level;
        uint32_t before, after;
    } cases[] = {{1, 1, 10}, {2, 1, 15}, {3, 1, 20}, {3, 30, 30}};
    for (const Case& c : cases) {
        Story().DifficultyLevel = c.level;
        UShip* s = NewShip(2);
        crew(s);
        EXPECT_EQ(s->SumCrewSkill(), 5);
        s->AvailResourcePoints = c.before;
        s->RepairAndRestock();
        EXPECT_EQ(s->AvailResourcePoints, c.after) << "level " << c.level;
    }
    Story().DifficultyLevel = 1;
    UShip* s = NewShip(2);
    crew(s);
    s->AvailResourcePoints = 1;
    s->HPrecent = 400;
    UDevice* laser = s->InstallDevice(1, 0);
    UDevice* broken = s->InstallDevice(1, 0);
    UDevice* bay = s->InstallDevice(5, 0);
    laser->Count = 2;
    laser->HPrecent = 50;
    broken->Count = 0;
    broken->HPrecent = 200;  // the laser's HPmax: destroyed
    bay->Reserve = 3;
    s->RepairAndRestock();
    EXPECT_FALSE(s->RepairDone) << "damage waits for the repair with points";
    EXPECT_EQ(s->HPrecent, 400.0f) << "no regeneration: the hull is not repaired here";
    EXPECT_EQ(laser->Count, laser->FullCount);
    EXPECT_EQ(laser->FullCount, 13);
    EXPECT_EQ(laser->HPrecent, 0.0f);
    EXPECT_EQ(broken->Count, 0) << "a destroyed device is not restocked";
    EXPECT_FLOAT_EQ(bay->Reserve, 50);
    // A destroyed device that came with the ship type is restocked.
    broken->FromShipType = true;
    s->RepairAndRestock();
    EXPECT_EQ(broken->Count, 13);
    // Without points and regeneration: nothing is restocked, nothing
    // recomputed, the repair counts as done.
    s = NewShip(2);
    crew(s);
    s->AvailResourcePoints = 0;
    s->HPrecent = 10;
    laser = s->InstallDevice(1, 0);
    laser->Count = 1;
    s->RepairAndRestock();
    EXPECT_EQ(s->AvailResourcePoints, 0u);
    EXPECT_EQ(laser->Count, 1);
    EXPECT_TRUE(s->RepairDone);
    // A regenerating class: points from the crew, hull repaired, all
    // devices restocked even when destroyed.
    universe->ShipClasses[2].HPregen = 5;
    s = NewShip(2);
    crew(s);
    s->AvailResourcePoints = 0;
    s->HPrecent = 900;
    laser = s->InstallDevice(1, 0);
    laser->Count = 0;
    laser->HPrecent = 500;
    s->RepairAndRestock();
    EXPECT_EQ(s->AvailResourcePoints, 10u);
    EXPECT_EQ(s->HPrecent, 0.0f);
    EXPECT_TRUE(s->RepairDone);
    EXPECT_EQ(laser->Count, 13);
    EXPECT_EQ(laser->HPrecent, 0.0f);
    ASSERT_NE(s->ReprDevTypes, nullptr);
    EXPECT_TRUE(s->ReprDevTypes[1]) << "regenerating hulls note their device types";
    // Asteroids are left alone.
    s = NewShip(2);
    s->Behaviour = 4;
    s->RepairAndRestock();
    EXPECT_FALSE(s->RepairDone);
}

TEST_F(Ships, ShieldComponentsTravelAsDecimalDigits) {
    // The screen offers all five components for these cases.
    for (int k = 1; k <= 5; ++k) universe->DeviceTypes[3].v.shield.Components[k] = 1;
    struct Decode {
        int count;
        std::vector<int> active;
    } decodes[] = {{135, {1, 3, 5}}, {12, {1, 2}}, {1203, {3}}, {79, {}}, {5, {5}}, {0, {1, 2, 3, 4, 5}}};
    UShip* s = NewShip(1);
    UDevice* shield = s->InstallDevice(3, 0);
    ASSERT_NE(shield, nullptr);
    for (const Decode& d : decodes) {
        for (int k = 1; k <= 5; ++k) shield->ActShieldComps[k] = 1;
        shield->Count = d.count;
        ASSERT_TRUE(shield->Prepare());
        std::vector<int> active;
        for (int k = 1; k <= 5; ++k)
            if (shield->ActShieldComps[k]) active.push_back(k);
        EXPECT_EQ(active, d.active) << d.count;
        EXPECT_EQ(shield->Count, 0);
    }
    // Components the type lacks stay off.
    universe->DeviceTypes[3].v.shield.Components[4] = 0;
    shield->Count = 41;
    shield->Prepare();
    EXPECT_EQ(shield->ActiveComponentDigits(), 1);
    // The ship keyword: component k when the type has it and it is asked.
    s = ReadShip("\tName \"Warden\"\n\tClass 1\n\tDevices 3 ;\n\tActShieldComps 1 4 3 5 ;\n");
    shield = FindDeviceOfType(s, 3);
    ASSERT_NE(shield, nullptr);
    EXPECT_EQ(shield->ActiveComponentDigits(), 135);
    // Written in data-file mode as "/135", read back with exactly those.
    EntitySaveMode = 3;
    std::string text = WriteText(s);
    EXPECT_NE(text.find("Devices #DeflectorScreen/135 ;"), std::string::npos) << text;
    UShip* again = ReadShip("\tName \"Again\"\n\tClass 1\n\tDevices 3/135 ;\n");
    ASSERT_TRUE(again->PrepareTree());
    EXPECT_EQ(FindDeviceOfType(again, 3)->ActiveComponentDigits(), 135);
    // A shield with exactly its type's components carries no digits.
    for (int k = 1; k <= 5; ++k) shield->ActShieldComps[k] = universe->DeviceTypes[3].v.shield.Components[k];
    EXPECT_NE(WriteText(s).find("Devices #DeflectorScreen ;"), std::string::npos);
    // In a save the device block lists the ids, 5 included, and reads back.
    EntitySaveMode = 1;
    shield->ActShieldComps[2] = 0;
    text = WriteText(shield);
    EXPECT_NE(text.find("ActShieldComps 1 3 5 ;"), std::string::npos) << text;
    UShip* third = ReadShip("\tName \"Third\"\n\tClass 1\n\tDEVICE\n\t\tType 3\n\t\tActShieldComps 1 3 5 ;\n\tEND\n");
    EXPECT_EQ(FindDeviceOfType(third, 3)->ActiveComponentDigits(), 135);
}

TEST_F(Ships, DeviceKnowledgeIsDrawnFromTheSeededGenerator) {
    UShip* s = NewShip(2);
    ASSERT_TRUE(s->SetShipType(2));
    auto* station = new UStation;
    station->Init();
    station->SetParent(universe.get(), 0);
    s->SetParent(station, 0);
    std::vector<UDevice*> devs = Devices(s);
    ASSERT_EQ(devs.size(), 11u);
    const int player = universe->PlayersRace;
    for (uint32_t seed : {1u, 7u, 12345u}) {
        for (float p : {0.3f, 0.5f, 0.8f}) {
            Rand15Seed(seed);
            std::vector<uint8_t> expected;
            for (size_t i = 0; i < devs.size(); ++i) expected.push_back(Rand15() / 32768.0f < p ? 1 : 0);
            for (UDevice* d : devs) d->KnownBy[player] = 1 - d->KnownBy[player];
            Rand15Seed(seed);
            RandomizeDeviceKnowledge(station, p);
            for (size_t i = 0; i < devs.size(); ++i)
                EXPECT_EQ(devs[i]->KnownBy[player], expected[i]) << "seed " << seed << " p " << p << " device " << i;
        }
    }
    // Certain outcomes, and other races keep what they knew.
    devs[0]->KnownBy[player + 1] = 1;
    RandomizeDeviceKnowledge(s, 0.0f);
    for (UDevice* d : devs) EXPECT_EQ(d->KnownBy[player], 0);
    RandomizeDeviceKnowledge(s, 1.0f);
    for (UDevice* d : devs) EXPECT_EQ(d->KnownBy[player], 1);
    EXPECT_EQ(devs[0]->KnownBy[player + 1], 1);
    // A device on its own counts as its own subtree.
    RandomizeDeviceKnowledge(devs[3], 0.0f);
    EXPECT_EQ(devs[3]->KnownBy[player], 0);
    EXPECT_EQ(devs[2]->KnownBy[player], 1);
}

TEST_F(Ships, ScriptPropertiesReadAndWriteShipsAndDevices) {
    UShip* s = NewShip(2, "Prop");
    ASSERT_TRUE(s->SetShipType(2));
    auto* captain = new UNPC;
    captain->Init();
    captain->SetParent(s, 0);
    global->SetVar("ship", IdToFloat(s->GetID()));
    UDevice* laser = s->SlotDevices[1];
    UDevice* wing = FindDeviceOfType(s, 6);
    UDevice* bay = FindDeviceOfType(s, 5);
    global->SetVar("laser", IdToFloat(laser->GetID()));
    global->SetVar("wing", IdToFloat(wing->GetID()));
    global->SetVar("bay", IdToFloat(bay->GetID()));
    struct Case {
        const char* text;
        float value;
    } cases[] = {
        {"ship:uship", 1},
        {"ship:uwreck", 0},
        {"ship:class", 2},
        {"ship:ShipType", 2},
        {"ship:carrier", 16},
        {"ship:HPmax", 2500},
        {"ship:damage := 10; ship:damage", 10},
        {"ship:HP", 2250},
        {"ship:damage := 150; ship:HP", 0},
        {"ship:damage := -5; ship:HP", 2500},
        {"ship:HP := 3000; ship:damage", 0},
        {"ship:HP := 500; ship:damage", 80},
        {"ship:armor := 7; ship:Armor", 7},
        {"ship:DetectBase := 0.25; ship:detectbase", 0.25f},
        {"ship:behaviour := 2; ship:uwreck + ship:uship", 1},
        {"ship:behaviour := 4; ship:uasteroid", 1},
        {"ship:behaviour := 5; ship:unavpoint", 1},
        {"ship:behaviour := 0; ship:destroyed := 3; ship:destroyed", 1},
        {"ship:HPmax := 5; ship:HPmax", 2500},
        {"ship:station", 0},
        {"ship:race := 1", 1},
        {"laser:udevice + laser:uweapon", 2},
        {"laser:ushield + laser:uengine + laser:usupport", 0},
        {"bay:usupport", 1},
        {"laser:devtype", 1},
        {"laser:slot", 1},
        {"wing:slot", 0},
        {"wing:carried", 4},
        {"laser:carried", 0},
        {"bay:carried", 0},
        {"laser:damage := 50; laser:damage", 50},
        {"laser:damage := 400; laser:damage", 100},
        {"laser:damage := -1; laser:damage", 0},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Eval(c.text), c.value) << c.text;
    EXPECT_FLOAT_EQ(s->HPrecent, 2000);
    EXPECT_FLOAT_EQ(laser->HPrecent, 0);
    EXPECT_EQ(s->GetRace(), 1);
    EXPECT_EQ(Vars::FromID(Eval("ship:captain")), captain);
    // The colour: a new colour value out, its components in.
    s->Color[0] = 0.5f;
    auto* colour = dynamic_cast<VColor*>(Vars::FromID(Eval("ship:color")));
    ASSERT_NE(colour, nullptr);
    EXPECT_FLOAT_EQ(colour->r, 0.5f);
    auto* red = new VColor(1, 0, 0.25f, 1);
    global->SetVar("red", IdToFloat(red->GetID()));
    Eval("ship:color := red");
    EXPECT_FLOAT_EQ(s->Color[2], 0.25f);
    EXPECT_FALSE(s->HasColor) << "writing the colour does not switch it on";
    Eval("ship:color := 3");
    EXPECT_FLOAT_EQ(s->Color[0], 1) << "not a colour: ignored";
    // Class and ship type through properties; unknown ids change nothing.
    Eval("ship:class := 1");
    EXPECT_EQ(s->Class->ID, 1);
    Eval("ship:class := 77");
    Eval("ship:class := 1/0");  // the largest float
    EXPECT_EQ(s->Class->ID, 1);
    Eval("ship:shiptype := 1");
    EXPECT_EQ(s->ShipType, &universe->ShipTypes[1]);
    EXPECT_EQ(Devices(s).size(), 7u);
    Eval("ship:shiptype := 99");
    EXPECT_EQ(s->ShipType, &universe->ShipTypes[1]);
    // A main ship names its station.
    auto* station = new UStation;
    station->Init();
    station->SetParent(universe.get(), 0);
    s->StationMain = true;
    s->SetParent(station, 0);
    EXPECT_EQ(Vars::FromID(Eval("ship:station")), station);
    // A class without HPmax reads damage 0 instead of dividing by zero.
    UShip* marker = NewShip(0, "Marker");
    marker->HPrecent = 5;
    EXPECT_EQ(marker->GetVarOrZero("damage"), 0.0f);
}

// Test doubles of the battle's ship hooks.
std::vector<UShip*> g_gone;
void RecordGone(UShip* s) { g_gone.push_back(s); }
void FillDamage(UShip* s) { s->HullDamLevels = {1.5f, 2.25f}; }

TEST_F(Ships, SaveTextReadsBackTheSameAndTheBattleIsAsked) {
    UShip* s = NewShip(1, "Keeper");
    ASSERT_TRUE(s->SetShipType(2));
    s->HPrecent = 321.5f;
    s->AvailResourcePoints = 4;
    s->RepairDone = true;
    s->Rebuild = 2;
    s->HasColor = true;
    s->Color[1] = 0.5f;
    s->SlotDevices[2]->Count = 0;
    s->SlotDevices[2]->RepairPriority = 2;
    s->SlotDevices[4]->ActShieldComps[1] = 0;
    FindDeviceOfType(s, 6)->Count = 30;
    s->HullDamLevels.assign(23, 0.5f);
    EntitySaveMode = 1;
    auto write = [&](UEntity* e) {
        CVFile f;
        std::string path = (tmp.Path() / "tree.txt").string();
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        EXPECT_TRUE(e->WriteTree(&f, "", true, false));
        EXPECT_TRUE(f.Close());
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    };
    std::string first = write(s);
    EXPECT_NE(first.find("__ShipType 2"), std::string::npos) << first;
    EXPECT_NE(first.find("HullDamLevels 23"), std::string::npos) << first;
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("again.sav", first.data(), first.size()));
    char tok[TOKEN_BUFFER_SIZE];
    r.NextToken(tok);
    auto* again = static_cast<UShip*>(Entity_Load(&r, tok));
    ASSERT_NE(again, nullptr);
    again->SetParent(universe.get(), 0);
    EXPECT_EQ(again->DisplayName, "Keeper C");
    EXPECT_EQ(again->SlotDevices[2]->Count, 0);
    EXPECT_EQ(FindDeviceOfType(again, 6)->index, 0);
    EXPECT_EQ(write(again), first);
    // While a battle runs it refreshes the damage levels before they are
    // written and drops its battle ship when the universe ship goes.
    ShipBattleHooks hooks;
    hooks.ShipGone = RecordGone;
    hooks.RefreshHullDamLevels = FillDamage;
    SetShipBattleHooks(hooks);
    g_gone.clear();
    std::string during = write(again);
    delete again;
    SetShipBattleHooks(ShipBattleHooks{});
    EXPECT_NE(during.find("HullDamLevels 2\r\n1.50 2.25 \r\n"), std::string::npos) << during;
    ASSERT_EQ(g_gone.size(), 1u);
    EXPECT_EQ(g_gone[0], again);
    delete s;
    EXPECT_EQ(g_gone.size(), 1u) << "no battle: nothing to drop";
}

TEST_F(Ships, BadShipDataNamesFileAndLine) {
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"\tClass 250\n", "bad.ship.*Line: 2.*Invalid ship class"},
        {"\tName \"A\"\n\tClass 99\n", "bad.ship.*Line: 3.*Invalid ship class"},
        {"\t__Class 300\n", "Line: 2.*Invalid ship class"},
        {"\tShipType 400\n", "Line: 2.*Invalid ship type"},
        {"\tShipType 77\n", "Line: 2.*Invalid ship type"},
        {"\t__ShipType 77\n", "Line: 2.*Invalid ship type"},
        {"\tDevices 1\n\t\t77 ;\n", "bad.ship.*Line: 3.*Invalid device type"},
        {"\tDevices 500 ;\n", "Line: 2.*Invalid device type"},
        {"\tName \"Full\"\n\tDevices 1 1\n\t\t1 ;\n", "Line: 4.*Ship \"Full\": no suitable slot for device \"PulseLaser\""},
        {"\tActShieldComps 6 ;\n", "Line: 2.*Id out of range"},
        {"\tReprDevTypes 500 ;\n", "Line: 2.*Id out of range"},
        {"\tDEVICE\n\t\tType 77\n\tEND\n", "Line: 3.*Invalid device type"},
        {"\tDEVICE\n\t\tIndex 2\n\tEND\n", "Line: 4.*Invalid device type"},
        {"\tDEVICE\n\t\tType 1\n\t\tRepairPriority 4\n\tEND\n", "Line: 4.*Invalid repair priority"},
        {"\tName \"S\"\n\tDEVICE\n\t\tType 1\n\t\tIndex 9\n\tEND\n",
         "Line: 6.*Ship \"S\", device \"PulseLaser\": invalid slot 9"},
        {"\tName \"S\"\n\tDEVICE\n\t\tType 1\n\t\tIndex 3\n\tEND\n",
         "Line: 6.*Ship \"S\": slot 3 is not suitable for device \"PulseLaser\""},
        {"\tName \"S\"\n\tDEVICE\n\t\tType 1\n\t\tIndex 1\n\tEND\n\tDEVICE\n\t\tType 2\n\t\tIndex 1\n\tEND\n",
         "Line: 10.*Ship \"S\", device \"SwarmLauncher\": slot 1 is already used"},
        {"\tName \"S\"\n\tDEVICE\n\t\tType 4\n\tEND\n\tDEVICE\n\t\tType 4\n\tEND\n",
         "Line: 8.*Ship \"S\": no suitable slot for device \"IonDrive\""},
        {"\tName \"D2\"\n\tDevices D\n\t\tD ;\n", "Line: 4.*Ship \"D2\": no suitable slot for device \"PulseLaser\""},
    };
    for (const Case& c : cases) EXPECT_EXIT(ReadShip(c.body), ::testing::ExitedWithCode(3), c.message) << c.body;
    // Good data of the same shapes reads: a saved count of 0 stays 0, and a
    // device block takes its slot.
    UShip* s = ReadShip(
        "\tName \"Good\"\n\tClass 1\n\tDEVICE\n\t\tType 1\n\t\tIndex 2\n\t\tCount 0\n\tEND\n"
        "\tDEVICE\n\t\tType 2\n\tEND\n\tDEVICE\n\t\tType 3\n\t\tRepairPriority 3\n\tEND\n"
        "\tActiveDevices 3 499 ;\n\tReprDevTypes 1 499 ;\n");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->SlotDevices[2]->Type->ID, 1);
    EXPECT_EQ(s->SlotDevices[2]->Count, 0);
    EXPECT_EQ(s->SlotDevices[1]->Type->ID, 2);
    EXPECT_EQ(s->SlotDevices[3]->RepairPriority, 3);
    EXPECT_TRUE(s->SlotDevices[3]->Active);
    EXPECT_TRUE(s->ReprDevTypes[499]);
    // A ship type whose devices overfill its class, named by a ship block.
    UShipType& patrol = universe->ShipTypes[1];
    patrol.DefDevices[patrol.NumDefDevices] = 4;
    patrol.DefDevCounts[patrol.NumDefDevices++] = 0;
    EXPECT_EXIT(ReadShip("\tName \"P\"\n\tShipType 1\n"), ::testing::ExitedWithCode(3),
                "bad.ship.*Line: 3.*Ship \"P\": no suitable slot for device \"IonDrive\"");
}

}  // namespace
