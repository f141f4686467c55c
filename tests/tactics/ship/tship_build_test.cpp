// Building battle ships from campaign ships: every ship of the demo
// locations, the mesh's point groups (device slots, block slots, guides),
// the mecha swarm table and the faults of point groups.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/crafts/sufo.h"
#include "shipfixture.h"
#include "universe/ulocation.h"

using namespace shiptest;

namespace {

std::string Vec(const Vector3& v) {
    char b[96];
    std::snprintf(b, sizeof b, "(%.3f %.3f %.3f)", double(v.x), double(v.y), double(v.z));
    return b;
}

// What the built ship holds, one line per slot place, angle, guide, block
// slot and device.
std::string Listing(TShip* s) {
    std::ostringstream o;
    o << "SHIP \"" << s->uShip->Name << "\" class " << (s->uShip->Class ? s->uShip->Class->ID : 0) << "\n";
    for (int j = 1; j <= kShipDeviceSlots; ++j) {
        const TDeviceSlot& d = s->DeviceSlots[j];
        if (!d.NumPlaces && !d.NumAngles) continue;
        char b[128];
        std::snprintf(b, sizeof b, "  slot %d attribute %d arccos %.4f\n", j, d.Attribute, std::fabs(d.ArcCos) < 5e-5f ? 0.0 : double(d.ArcCos));
        o << b;
        for (int i = 0; i < d.NumPlaces; ++i) {
            const Matrix4& m = d.Places[i];
            o << "    place " << Vec({m.m[3][0], m.m[3][1], m.m[3][2]}) << " up " << Vec({m.m[1][0], m.m[1][1], m.m[1][2]})
              << "\n";
        }
        for (int i = 0; i < d.NumAngles; ++i)
            o << "    angle " << Vec(d.Angles[i].Position) << " towards " << Vec(d.Angles[i].Direction) << "\n";
    }
    for (int i = 0; i < s->NumBlockSlots; ++i) {
        const Matrix4& m = s->BlockSlots[i].Placement;
        o << "  block type " << s->BlockSlots[i].BlockType << " at " << Vec({m.m[3][0], m.m[3][1], m.m[3][2]}) << " up "
          << Vec({m.m[1][0], m.m[1][1], m.m[1][2]}) << "\n";
    }
    for (int i = 0; i < s->NumGuides; ++i) {
        const ShipGuide& g = s->Guides[i];
        o << "  guide " << i << " type " << g.Type << " " << Vec(g.Inner) << " -> " << Vec(g.Outer) << " door \""
          << g.Door << "\" link " << (g.DoorLink ? int(g.DoorLink - s->Guides) : -1) << "\n";
    }
    for (TDevice* d = s->FirstDevice(); d; d = d->Next)
        o << "  device \"" << (d->DevType() ? d->DevType()->Name : "") << "\" category " << d->Category
          << " condition " << d->Condition << " active " << int(d->IsActive()) << " mounted "
          << (d->MountSlot ? int(d->MountSlot - s->DeviceSlots) : 0) << "\n";
    return o.str();
}

class ShipBuild : public ShipFixture {};

// Every ship of the demo's locations (systems, stations, fleets) becomes a
// battle ship; the listing of what each holds is kept as a golden file
// (QUARN_UPDATE_GOLDEN=1 writes it anew).
TEST_F(ShipBuild, EveryDemoLocationShipBuildsAsTheGoldenListingSays) {
    std::vector<UEntity*> ships;
    universe_->CollectByType(kUShip, ships);
    ASSERT_GE(ships.size(), 2u);
    std::string listing;
    int built = 0;
    for (UEntity* e : ships) {
        auto* u = static_cast<UShip*>(e);
        if (!u->FindAncestorByKind(kULocation) && !u->FindAncestorByKind(kUSystem)) continue;
        TShip* s = Build(u);
        listing += Listing(s);
        ++built;
    }
    EXPECT_GE(built, 2);
    const std::filesystem::path golden =
        std::filesystem::path(QUARN_SOURCE_DIR) / "tests" / "tactics" / "ship" / "golden" / "demo_ships.txt";
    if (std::getenv("QUARN_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(golden.parent_path());
        std::ofstream(golden, std::ios::binary) << listing;
    }
    std::ifstream in(golden, std::ios::binary);
    ASSERT_TRUE(in) << "missing " << golden << "\n" << listing;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(listing, want.str());
}

// Slot places and arcs follow the mesh triangles and the slot table: the
// place is the triangle's first point, its up axis the triangle's normal.
TEST_F(ShipBuild, SlotPlacesFollowTheTrianglesAndArcsTheSlotTable) {
    AddGroup("ships\\hauler", "slot", " 8", {{10, 0, 0}, {10, 1, 0}, {10, 0, 5}, {-3, 2, 1}, {-3, 2, 2}, {-4, 2, 1}}, 7);
    TShip* s = Build(NewUShip(3, 1));
    const TDeviceSlot& d = s->DeviceSlots[8];
    ASSERT_EQ(d.NumPlaces, 2);
    ASSERT_EQ(d.NumAngles, 2);
    EXPECT_EQ(d.Attribute, 7);
    EXPECT_NEAR(d.Places[0].m[3][0], 10, 1e-4);
    EXPECT_NEAR(d.Places[0].m[3][2], 0, 1e-4);
    // Normal of (0,1,0) x (0,0,5) is +x; the place's up axis.
    EXPECT_NEAR(d.Places[0].m[1][0], 1, 1e-4);
    EXPECT_NEAR(d.Angles[1].Direction.z, 1, 1e-4);  // towards the second point
    EXPECT_NEAR(d.ArcCos, std::cos(0.5f * universe_->Slots.Angle[8]), 1e-6);
    EXPECT_NEAR(s->DeviceSlots[7].ArcCos, std::cos(0.5f * universe_->Slots.Angle[7]), 1e-6);
}

TEST_F(ShipBuild, GuidesDefaultWithoutDocksAndNumberedDocksShareTheirDoor) {
    // No dock group (nor boarding guides): exactly the default guide.
    RemoveGroups("ships\\hauler", "dock");
    RemoveGroups("ships\\hauler", "breach");
    TShip* plain = Build(NewUShip(3, 1));
    ASSERT_EQ(plain->NumGuides, 1);
    EXPECT_EQ(plain->Guides[0].Type, 0u);
    EXPECT_EQ(Vec(plain->Guides[0].Inner), Vec({0, 0, 0}));
    EXPECT_EQ(Vec(plain->Guides[0].Outer), Vec({100, 0, 0}));

    // Two groups "dock 4", one "dock 0" and one breach group.
    RemoveGroups("ships\\corvette", "dock");
    RemoveGroups("ships\\corvette", "breach");
    AddGroup("ships\\corvette", "dock", " 4", {{0, 0, 5}, {0, 0, 50}});
    AddGroup("ships\\corvette", "dock", " 0", {{1, 0, 5}, {1, 0, 50}});
    AddGroup("ships\\corvette", "dock", " 4", {{2, 0, 5}, {2, 0, 50}, {3, 0, 5}, {3, 0, 50}});
    AddGroup("ships\\corvette", "breach", " 4", {{4, 0, 5}, {4, 0, 50}});
    TShip* s = Build(NewUShip(1, 1));
    ASSERT_EQ(s->NumGuides, 5);
    EXPECT_STREQ(s->Guides[0].Door, "dock4");
    EXPECT_EQ(s->Guides[0].DoorLink, nullptr);
    EXPECT_STREQ(s->Guides[1].Door, "");
    EXPECT_EQ(s->Guides[1].DoorLink, nullptr);
    for (int i : {2, 3}) {
        EXPECT_EQ(s->Guides[i].DoorLink, &s->Guides[0]) << i;
        EXPECT_STREQ(s->Guides[i].Door, "") << i;
    }
    EXPECT_EQ(s->Guides[4].Type, 1u);
    EXPECT_EQ(s->Guides[4].DoorLink, nullptr);
    // None of them is the default guide.
    for (int i = 0; i < s->NumGuides; ++i) EXPECT_NE(Vec(s->Guides[i].Outer), Vec({100, 0, 0}));
}

TEST_F(ShipBuild, AStationModuleTakesAFreeBlockSlotOfItsOwnerStation) {
    std::vector<UEntity*> stations;
    universe_->CollectByType(kUStation, stations);
    UStation* station = nullptr;
    for (UEntity* e : stations)
        if (static_cast<UStation*>(e)->MainShip && static_cast<UStation*>(e)->MainShip->Class &&
            static_cast<UStation*>(e)->MainShip->Class->ID == 4)
            station = static_cast<UStation*>(e);
    ASSERT_NE(station, nullptr);
    TShip* outpost = Build(station->MainShip);
    ASSERT_EQ(outpost->NumBlockSlots, 2);
    EXPECT_EQ(outpost->BlockSlots[0].BlockType, 1);

    auto module = [&](const char* name) {
        auto* u = new UShip;
        EXPECT_TRUE(u->Init());
        EXPECT_TRUE(u->SetClass(5));
        u->SetName(name);
        u->StationBlock = true;  // before it joins the station
        u->SetParent(station, 0);
        EXPECT_EQ(u->Station, station);
        return Build(u, true);
    };
    TShip* a = module("Module A");
    TShip* b = module("Module B");
    EXPECT_EQ(a->OwnerStation, outpost);
    EXPECT_EQ(a->BlockSlot, &outpost->BlockSlots[0]);
    EXPECT_EQ(b->BlockSlot, &outpost->BlockSlots[1]);
    EXPECT_TRUE(outpost->BlockSlots[1].Used);
    // A third one finds no free place.
    EXPECT_EXIT(module("Module C"), ::testing::ExitedWithCode(3), "i < OwnerStation->NumBlockSlots");
}

TEST_F(ShipBuild, MechaCountsGiveTheirSwarms) {
    const struct {
        int count, type;
        float x, y, speed;
        bool flag;
    } cases[] = {{-50, 0, 15, 15, 0.5f, true}, {120, 1, 120, 120, 1.2f, false}, {-2000, 2, 2000, 400, 3.0f, false},
                 {89, 0, 89, 89, 0.89f, false}, {150, 2, 150, 150, 1.5f, false}, {1000, 2, 1000, 200, 3.0f, false}};
    for (const auto& c : cases) {
        const TSwarmSpec s = SwarmSpecFor(c.count);
        EXPECT_EQ(s.Type, c.type) << c.count;
        EXPECT_FLOAT_EQ(s.SizeX, c.x) << c.count;
        EXPECT_FLOAT_EQ(s.SizeY, c.y) << c.count;
        EXPECT_FLOAT_EQ(s.Speed, c.speed) << c.count;
        EXPECT_EQ(s.Flag, c.flag) << c.count;
    }
    // A class with a mecha count gets its swarm under the ship.
    universe_->ShipClasses[3].Ufo = -50;
    TShip* s = Build(NewUShip(3, 1));
    ASSERT_NE(s->Ufo, nullptr);
    EXPECT_EQ(s->Ufo->Parent, s);
    EXPECT_FLOAT_EQ(s->Ufo->Size, 15);
    EXPECT_TRUE(s->Ufo->Visible);
    universe_->ShipClasses[3].Ufo = 0;
    EXPECT_EQ(Build(NewUShip(3, 1))->Ufo, nullptr);
}

// Point groups that break the ship's fixed tables end the program with the
// assertion, naming the mesh and the group; nothing is written past a table.
TEST_F(ShipBuild, MeshFaultsEndWithTheAssertionNamingMeshAndGroup) {
    auto tri = [](int n) {
        std::vector<Vector3> p;
        for (int i = 0; i < n; ++i) p.insert(p.end(), {{float(i), 0, 0}, {float(i), 1, 0}, {float(i), 0, 1}});
        return p;
    };
    const struct {
        const char* kind;
        const char* suffix;
        std::vector<Vector3> points;
        const char* message;
    } cases[] = {
        {"slot", " 0", tri(1), "1 <= j && j < 25 && Universe->Slots.Usage\\[j\\].*hauler.*slot 0"},
        {"slot", " 25", tri(1), "1 <= j && j < 25 && Universe->Slots.Usage\\[j\\].*hauler.*slot 25"},
        {"slot", " 9", tri(1), "Universe->Slots.Usage\\[j\\].*slot 9"},  // a slot the table does not use
        {"block", " 1", tri(11), "NumBlockSlots < 10.*hauler.*block 1"},
        {"slot", " 5", tri(9), "O->NumPlaces < 8.*hauler.*slot 5"},
        {"angle", " 5", std::vector<Vector3>(42, Vector3{1, 2, 3}), "O->NumAngles < 20.*hauler.*angle 5"},
        {"stargate", "", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, "A->NumVectors == 2.*hauler.*stargate"},
        {"dock", " 3", std::vector<Vector3>(62, Vector3{0, 0, 1}), "NumGuides < 30.*hauler.*dock 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + c.suffix);
        EXPECT_EXIT(
            {
                AddGroup("ships\\hauler", c.kind, c.suffix, c.points);
                Build(NewUShip(3, 1));
            },
            ::testing::ExitedWithCode(3), c.message);
    }
    // Groups the ship reads leniently: angles of slot 0 or 25 are skipped,
    // a stargate without a hub gate is only remembered by the scene.
    AddGroup("ships\\hauler", "angle", " 0", {{0, 0, 0}, {1, 0, 0}});
    AddGroup("ships\\hauler", "angle", " 25", {{0, 0, 0}, {1, 0, 0}});
    AddGroup("ships\\hauler", "stargate", "", {{0, 0, 0}, {0, 0, 1}});
    TShip* s = Build(NewUShip(3, 1));
    EXPECT_EQ(s->DeviceSlots[kShipDeviceSlots].NumAngles, 0);
    EXPECT_EQ(s->Stargate, nullptr);
}

}  // namespace
