// Ship and race operations: adding a preloaded ship back, splitting and
// merging, navigation points (locally, as host and as a client's request),
// hostility and alliance, long-range directions, removing ships.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "basic/render/dtexture.h"
#include "scenefixture.h"
#include "tactics/scene/tnetscene.h"
#include "engine/crafts/sufo.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/usystem.h"
#include "universe/umapobjects.h"

namespace scenetest {
namespace {

class Ships : public SceneFixture {
protected:
    // A target ship of race 2 (with a gun of its own when armed) and a
    // shooter of race 1 with one gun.
    struct Duel {
        TScene* scene;
        TShip* target;
        TShip* shooter;
        TDevice* gun;
    };
    Duel BuildDuel(bool armedTarget = false) {
        UShip* target = ShipAt(1, 2, "Target");
        if (armedTarget) EXPECT_NE(target->InstallDevice(1, 0), nullptr);
        TScene* s = Build();
        UShip* armed = NewUShip(1, 1, "Shooter", location_);
        EXPECT_NE(armed->InstallDevice(1, 0), nullptr);
        TShip* shooter = s->Ship_Add(armed, false);
        return {s, s->Ship_Find(target, false), shooter, DeviceOfCategory(shooter, 1)};
    }
};

float Dist(const Vector3& a, const Vector3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

uint16_t U16(const std::vector<uint8_t>& r, size_t at) { return uint16_t(r[at] | (r[at + 1] << 8)); }
float F32(const std::vector<uint8_t>& r, size_t at) {
    float f;
    std::memcpy(&f, &r[at], 4);
    return f;
}

TEST_F(Ships, AddingAPreloadedShipRevivesTheSameShipAndNumbersItOnce) {
    TScene* s = Build();
    UShip* u = ShipAt(1, 1, "Later");
    TShip* pre = s->Ship_Preload(u);
    ASSERT_NE(pre, nullptr);
    EXPECT_TRUE(pre->Preloaded);
    EXPECT_EQ(s->Ship_Find(u, false), nullptr);
    EXPECT_EQ(s->Ship_Find(u, true), pre);
    EXPECT_EQ(pre->Index, 0);
    TShip* added = s->Ship_Add(u, false);
    EXPECT_EQ(added, pre);
    EXPECT_FALSE(added->Preloaded);
    EXPECT_EQ(s->Ship_Find(u, false), pre);
    EXPECT_EQ(s->RemovedShips.Count, 0);
    EXPECT_EQ(added->Index, 1);
    // Out and in again: the number stays.
    s->RemoveShip(added);
    EXPECT_TRUE(added->Preloaded);
    EXPECT_EQ(s->ShipsPerRace[1], 0);
    EXPECT_EQ(s->Ship_Add(u, false), pre);
    EXPECT_EQ(pre->Index, 1);
    EXPECT_EQ(s->ShipIndices[1], 1);
    EXPECT_EQ(s->ShipsPerRace[1], 1);
}

// What a ship that stands in for another must take over: the steering
// field, the heading and sway motions, the roll target and the per-race
// records; its position motion is the old one moved by its offset.
void ExpectTookOver(TShip* made, const TShip* old, const Vector3& offset) {
    EXPECT_NEAR(Dist(made->MvPos.Position, VectorAdd(old->MvPos.Position, offset)), 0, 1e-2f);
    EXPECT_NEAR(Dist(made->MvPos.GetVelocity(), old->MvPos.GetVelocity()), 0, 1e-4f);
    EXPECT_NEAR(Dist(made->AttPos.Position, VectorAdd(old->AttPos.Position, offset)), 0, 1e-2f);
    EXPECT_NEAR(Dist(made->MvRotOrg.Position, old->MvRotOrg.Position), 0, 1e-5f);
    EXPECT_NEAR(Dist(made->MvRotDev.Position, old->MvRotDev.Position), 0, 1e-5f);
    EXPECT_FLOAT_EQ(made->RotOrgZ, old->RotOrgZ);
    EXPECT_EQ(made->Undamageable, old->Undamageable);
    EXPECT_EQ(made->Index, old->Index);
    for (int r : {0, 2}) {
        EXPECT_EQ(made->Detected[r], old->Detected[r]) << r;
        EXPECT_EQ(made->Identified[r], old->Identified[r]) << r;
        EXPECT_EQ(made->Scanned[r], old->Scanned[r]) << r;
        EXPECT_EQ(made->ShotByRaces[r], old->ShotByRaces[r]) << r;
        EXPECT_EQ(made->ScanFrozen[r], old->ScanFrozen[r]) << r;
    }
    // (A race that does not know the ship has its surprise time set anew
    // by the ship's first update.)
    EXPECT_FLOAT_EQ(made->SurpriseTime[0], old->SurpriseTime[0]);
    EXPECT_NE(made->Engine, nullptr) << "its best engine runs";
    EXPECT_EQ(made->uShip->Name, old->uShip->Name);
}

// The old ship of a split or merge in a state of its own: moving, turned,
// known to race 0, shot at by race 2, switches set.
void GiveState(TShip* old) {
    old->MvPos.Set(old->MvPos.Position, MakeVector(30, 0, -12), MakeVector(0, 0, 0));
    old->AttPos.Velocity = MakeVector(5, 1, 0);
    old->AttPos.Position = VectorAdd(old->MvPos.Position, MakeVector(800, 0, 40));
    old->MvRotOrg.Set(MakeVector(0.1f, 0.7f, 0.2f), MakeVector(0, 0.05f, 0), MakeVector(0, 0, 0));
    old->MvRotDev.Set(MakeVector(0.02f, 0, -0.03f), MakeVector(0, 0, 0), MakeVector(0, 0, 0));
    old->RotOrgZ = 0.4f;
    old->Undamageable = 1;
    old->Index = 7;
    old->Detected[0] = old->Identified[0] = old->Scanned[0] = 1;
    old->ShotByRaces[2] = 12.5;
    old->ScanFrozen[2] = 1;
    old->SurpriseTime[0] = 3;
}

// What the battle's loading shows, in order: 'S' a loading sequence
// started (with 'v' when with the veil), 'f' a ship's loading frame.
std::string gBattleLoading;

// Building the battle starts a loading sequence before its first ship, and
// each ship it makes draws a frame; a ship added later draws one when it is
// made and one when it is prepared.
TEST_F(Ships, TheBattlesLoadStartsASequenceAndEachShipDrawsAFrame) {
    ShipAt(1, 1, "One");
    ShipAt(1, 2, "Two");
    gBattleLoading.clear();
    SetWaitScreenStartHook([](bool veil) { gBattleLoading += veil ? "Sv" : "S"; });
    TScreenHooks hooks = GetTScreenHooks();
    const TScreenHooks saved = hooks;
    hooks.WaitFrame = [] { gBattleLoading += 'f'; };
    SetTScreenHooks(hooks);
    TScene* s = Build();
    const std::string built = gBattleLoading;
    gBattleLoading.clear();
    s->Ship_Add(NewUShip(1, 1, "Later", location_), false);
    const std::string added = gBattleLoading;
    SetTScreenHooks(saved);
    SetWaitScreenStartHook(nullptr);
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.substr(0, 2), "Sf") << built;
    EXPECT_EQ(built.find('S', 1), std::string::npos) << built;
    EXPECT_GE(std::count(built.begin(), built.end(), 'f'), 2) << built;
    EXPECT_EQ(added, "ff");
}

TEST_F(Ships, SplittingPlacesOneShipOnTheSpotAndSeveralOnACircle) {
    const Vector3 centre(1000, 200, -300);
    for (const int count : {1, 4}) {
        SCOPED_TRACE(count);
        UShip* u = ShipAt(2, 1, "Swarm", centre);
        TScene* s = Build();
        TShip* old = s->Ship_Find(u, false);
        ASSERT_NE(old, nullptr);
        GiveState(old);
        std::vector<TShip*> parts;
        ASSERT_TRUE(s->Ship_Split(old, count, 1, &parts));
        ASSERT_EQ(parts.size(), size_t(count));
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            const Vector3 p = parts[i]->uShip->Position;
            EXPECT_EQ(parts[i]->GetRaceIndex(), 1);
            ExpectTookOver(parts[i], old, VectorSub(p, centre));
            if (count == 1) {
                EXPECT_FLOAT_EQ(p.x, centre.x);
                EXPECT_FLOAT_EQ(p.y, centre.y);
                EXPECT_FLOAT_EQ(p.z, centre.z);
                continue;
            }
            const float r = 1.5f * (old->Radius + parts[i]->Radius);
            EXPECT_NEAR(Dist(p, centre), r, r * 1e-4f);
            EXPECT_NEAR(p.y, centre.y, 1e-2f);  // the old ship's horizontal plane
            const float angle = std::atan2(p.z - centre.z, p.x - centre.x);
            const float expected = i * 3.14159265f / 2;
            EXPECT_NEAR(std::remainder(angle - expected, 2 * 3.14159265f), 0, 1e-3f);
        }
        // The old ship is gone at the end of the step.
        EXPECT_EQ(old->DelEvent, 2);
        s->Process(0.0f);
        EXPECT_EQ(s->Ship_Find(u, true), nullptr);
        scene_.reset();
    }
}

// A split into no ship is refused: the old ship stays as it was.
TEST_F(Ships, ASplitIntoNoShipLeavesTheShip) {
    UShip* u = ShipAt(2, 1, "Keeper", Vector3(10, 0, 10));
    TScene* s = Build();
    TShip* old = s->Ship_Find(u, false);
    ASSERT_NE(old, nullptr);
    const int before = s->Ships.Count;
    for (const int count : {0, -3}) {
        std::vector<TShip*> parts{old};
        EXPECT_FALSE(s->Ship_Split(old, count, 1, &parts)) << count;
        EXPECT_TRUE(parts.empty());
    }
    EXPECT_EQ(old->DelEvent, 0);
    EXPECT_FALSE(s->IsDeferred(old));
    s->Process(0.0f);
    EXPECT_EQ(s->Ship_Find(u, false), old);
    EXPECT_EQ(s->Ships.Count, before);
}

TEST_F(Ships, MergingMakesOneShipAtTheAverageAndRemovesTheOthers) {
    UShip* a = ShipAt(1, 2, "A", Vector3(0, 0, 0));
    UShip* b = ShipAt(1, 2, "B", Vector3(300, 0, 600));
    TScene* s = Build();
    std::vector<TShip*> list = {s->Ship_Find(a, false), s->Ship_Find(b, false)};
    GiveState(list[0]);
    TShip* merged = s->Ship_Merge(list, 2);
    ASSERT_NE(merged, nullptr);
    EXPECT_FLOAT_EQ(merged->uShip->Position.x, 150);
    EXPECT_FLOAT_EQ(merged->uShip->Position.z, 300);
    EXPECT_EQ(merged->GetRaceIndex(), 2);
    ExpectTookOver(merged, list[0], MakeVector(150, 0, 300));
    EXPECT_EQ(list[0]->DelEvent, 3);
    s->Process(0.0f);
    EXPECT_EQ(s->Ship_Find(a, true), nullptr);
    EXPECT_EQ(s->Ship_Find(b, true), nullptr);
    EXPECT_EQ(s->Ship_Merge({}, 2), nullptr);
}

// Swarm ships: a split rebuilds each new swarm from the old one, a merge
// the new swarm from every swarm collected; ships without swarms give
// none to rebuild from.
TEST_F(Ships, SwarmsAreRebuiltFromTheSwarmsTheyReplace) {
    universe_->ShipClasses[2].Ufo = -50;
    universe_->ShipClasses[7].Ufo = 120;
    UShip* a = ShipAt(2, 2, "Cloud A", Vector3(0, 0, 0));
    UShip* b = ShipAt(2, 2, "Cloud B", Vector3(500, 0, 0));
    UShip* c = ShipAt(1, 2, "Hull", Vector3(0, 0, 900));
    TScene* s = Build();
    TShip* sa = s->Ship_Find(a, false);
    TShip* sb = s->Ship_Find(b, false);
    ASSERT_NE(sa->Ufo, nullptr);
    ASSERT_EQ(s->Ship_Find(c, false)->Ufo, nullptr);
    struct Case {
        const char* what;
        std::vector<TShip*> ships;
        bool rebuilt;
    } cases[] = {
        {"merging two swarms", {sa, sb}, true},
        {"merging a hull", {s->Ship_Find(c, false)}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TShip* merged = s->Ship_Merge(k.ships, 7);
        ASSERT_NE(merged, nullptr);
        ASSERT_NE(merged->Ufo, nullptr);
        // A rebuilt swarm moves its units to their new places.
        EXPECT_EQ(merged->Ufo->MoveTimer > 0, k.rebuilt);
        s->Process(0.0f);
    }
    UShip* d = ShipAt(2, 2, "Cloud D", Vector3(0, 0, -900));
    TShip* sd = s->Ship_Add(d, true);
    std::vector<TShip*> parts;
    ASSERT_TRUE(s->Ship_Split(sd, 2, 2, &parts));
    for (TShip* p : parts) {
        ASSERT_NE(p->Ufo, nullptr);
        EXPECT_GT(p->Ufo->MoveTimer, 0.0f);
    }
}

TEST_F(Ships, NavigationPointsAreKnownToTheirRaceOrToEveryRace) {
    TScene* s = Build();
    const float colour[4] = {1, 0.5f, 0, 1};
    TShip* all = s->Ship_AddNavigPoint("Rally", Vector3(1, 2, 3), colour, -1, 0, true, false);
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->FullyKnown);
    for (int r = 0; r < 65; ++r) EXPECT_EQ(all->Detected[r], 1) << "race " << r;
    ASSERT_NE(s->NavPointOf(all), nullptr);
    EXPECT_TRUE(s->NavPointOf(all)->PlacedByPlayer);
    EXPECT_TRUE(all->uShip->fromMission);
    EXPECT_FLOAT_EQ(all->uShip->Position.z, 3);
    TShip* tagged = s->Ship_AddNavigPoint("Hidden", Vector3(0, 0, 0), colour, 2, 7, false, false);
    ASSERT_NE(tagged, nullptr);
    EXPECT_EQ(s->NavPointOf(tagged)->Tag[2], 7);
    EXPECT_EQ(tagged->Detected[2], 0);  // tagged instead of detected
    EXPECT_EQ(tagged->Scanned[2], 1);
    TShip* own = s->Ship_AddNavigPoint("Own", Vector3(0, 0, 0), colour, 2, 0, false, false);
    EXPECT_EQ(own->Detected[2], 1);
    EXPECT_EQ(own->Detected[3], 0);
    const int before = s->Ships.Count;
    EXPECT_EQ(s->Ship_AddNavigPoint("Bad", Vector3(0, 0, 0), colour, 65, 0, false, false), nullptr);
    EXPECT_EQ(s->Ships.Count, before);
}

TEST_F(Ships, TheHostRecordsANewNavigationPointFieldByField) {
    TScene* s = Build();
    shiptest::RecordingNet net;
    SetTNetLink(&net);
    const float colour[4] = {0.25f, 0.5f, 0.75f, 1};
    TShip* p = s->Ship_AddNavigPoint("Beacon", Vector3(10, 20, 30), colour, 4, 0x1FF, true, false);
    SetTNetLink(nullptr);
    ASSERT_NE(p, nullptr);
    // The point's is one record, and nothing names its unit before it: a
    // client would drop such a record as naming an unknown ship.
    std::vector<std::vector<uint8_t>> points;
    for (const auto& rec : net.appended) {
        if (U16(rec, 0) == 3002) points.push_back(rec);
        if (points.empty() && rec.size() >= 4)
            EXPECT_NE(U16(rec, 2), UnitNumber(p)) << "record " << U16(rec, 0) << " before the point's own";
    }
    ASSERT_EQ(points.size(), 1u);
    const std::vector<uint8_t>& r = points[0];
    ASSERT_EQ(r.size(), 86u);
    EXPECT_EQ(U16(r, 0), 3002);
    EXPECT_EQ(U16(r, 2), UnitNumber(p));
    EXPECT_STREQ(reinterpret_cast<const char*>(&r[4]), "Beacon");
    EXPECT_FLOAT_EQ(F32(r, 55), 10);
    EXPECT_FLOAT_EQ(F32(r, 63), 30);
    EXPECT_FLOAT_EQ(F32(r, 67), 0.25f);
    EXPECT_FLOAT_EQ(F32(r, 79), 1.0f);
    EXPECT_EQ(r[83], 4);
    EXPECT_EQ(r[84], 0xFF);  // the tag's low byte
    EXPECT_EQ(r[85], 1);
    TNavPointRequest back;
    ASSERT_TRUE(ReadNavPointRecord(r.data(), r.size(), &back));
    EXPECT_STREQ(back.Name, "Beacon");
    EXPECT_EQ(back.Race, 4);
    EXPECT_FALSE(ReadNavPointRecord(r.data(), 85, &back));
}

// Eighteen ships jumping in through a fleet entry go out as two records of
// room for sixteen: the entry's place and direction, the count, the units
// and indices in order, zeros past the count. Outside a host nothing.
TEST_F(Ships, TheHostRecordsAJumpInOfEighteenShipsAsSixteenAndTwo) {
    TScene* s = Build();
    std::vector<TShip*> ships;
    for (int i = 0; i < 18; ++i) {
        ships.push_back(s->Ship_Create(1, 0, 1, "Wing", 0));
        ASSERT_NE(ships.back(), nullptr);
        ships.back()->DelUShip = 1;
        ships.back()->Index = 100 + i;
    }
    shiptest::RecordingNet net;
    net.host = false;
    SetTNetLink(&net);
    RecordJumpIn(Vector3(1, 2, 3), Vector3(0, 0, -1), ships);
    EXPECT_TRUE(net.appended.empty());
    net.host = true;
    RecordJumpIn(Vector3(1, 2, 3), Vector3(0, 0, -1), ships);
    SetTNetLink(nullptr);
    ASSERT_EQ(net.appended.size(), 2u);
    for (size_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        const std::vector<uint8_t>& r = net.appended[n];
        ASSERT_EQ(r.size(), kJumpInRecordSize);
        EXPECT_EQ(U16(r, 0), kJumpInRecord);
        EXPECT_FLOAT_EQ(F32(r, 2), 1);
        EXPECT_FLOAT_EQ(F32(r, 10), 3);
        EXPECT_FLOAT_EQ(F32(r, 22), -1);
        const size_t count = n == 0 ? 16 : 2;
        EXPECT_EQ(r[26], count);
        for (size_t i = 0; i < kJumpInShips; ++i) {
            const TShip* ship = i < count ? ships[16 * n + i] : nullptr;
            EXPECT_EQ(U16(r, 27 + 2 * i), ship ? UnitNumber(const_cast<TShip*>(ship)) : 0) << i;
            EXPECT_EQ(r[59 + i], ship ? ship->Index : 0) << i;
        }
    }
}

TEST_F(Ships, AClientsRequestChangesNothingLocallyAndSendsOneRecord) {
    TScene* s = Build();
    shiptest::RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    const float colour[4] = {1, 1, 1, 1};
    const int before = s->Ships.Count;
    EXPECT_EQ(s->Ship_AddNavigPoint("Ask", Vector3(5, 5, 5), colour, 1, 0, true, true), nullptr);
    SetTNetLink(nullptr);
    EXPECT_EQ(s->Ships.Count, before);
    EXPECT_TRUE(net.appended.empty());
    ASSERT_EQ(net.sent.size(), 1u);
    EXPECT_EQ(net.sent[0].size(), 86u);
    EXPECT_EQ(U16(net.sent[0], 0), 3002);
    EXPECT_EQ(U16(net.sent[0], 2), 0);  // no ship was made
}

TEST_F(Ships, TheHostPlacesARequestedPointOnlyForTheSendersRace) {
    TScene* s = Build();
    const float colour[4] = {1, 0, 0, 1};
    const TRecord mine = NavPointRecord(0, "Mine", Vector3(1, 2, 3), colour, 2, 0, true);
    const TRecord every = NavPointRecord(0, "All", Vector3(1, 2, 3), colour, -1, 0, true);
    shiptest::RecordingNet net;
    SetTNetLink(&net);
    const int before = s->Ships.Count;
    EXPECT_EQ(ApplyNavPointRequest(s, mine.Data(), mine.Size(), 3), nullptr);  // another race's
    EXPECT_EQ(ApplyNavPointRequest(s, every.Data(), every.Size(), 2), nullptr);
    EXPECT_EQ(ApplyNavPointRequest(s, mine.Data(), mine.Size() - 1, 2), nullptr);
    EXPECT_EQ(s->Ships.Count, before);
    EXPECT_TRUE(net.appended.empty());
    TShip* p = ApplyNavPointRequest(s, mine.Data(), mine.Size(), 2);
    SetTNetLink(nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->uShip->Name, "Mine");
    EXPECT_EQ(p->Detected[2], 1);
    EXPECT_EQ(p->Detected[3], 0);
    int points = 0;
    for (const auto& r : net.appended) points += U16(r, 0) == 3002;
    EXPECT_EQ(points, 1);  // passed on to every client
}

TEST_F(Ships, TheHostAppliesARequestOnlyToTheSendersOwnShips) {
    UShip* mine = ShipAt(1, 1, "Mine");
    UShip* theirs = ShipAt(1, 2, "Theirs");
    TScene* s = Build();
    TShip* a = s->Ship_Find(mine, false);
    TShip* b = s->Ship_Find(theirs, false);
    a->PlayerIndex = 3;
    b->PlayerIndex = 5;
    EXPECT_EQ(RequestUnitOfSender(s, UnitNumber(a), 3), a);
    EXPECT_EQ(RequestUnitOfSender(s, UnitNumber(b), 3), nullptr);
    EXPECT_EQ(RequestUnitOfSender(s, UnitNumber(b), 5), b);
    EXPECT_EQ(RequestUnitOfSender(s, 0xFFFF, 3), nullptr);
    EXPECT_EQ(RequestUnitOfSender(s, UnitNumber(a), -1), nullptr);
}

TEST_F(Ships, HostilityNeedsOneDirectionAllianceBoth) {
    Build();
    struct Case {
        int ab, ba;  // relations of race 1 to 2 and 2 to 1; 0: no race AI
        bool hostile, allied;
    };
    const Case cases[] = {
        {2, 3, true, false}, {3, 2, true, false}, {2, 2, true, false}, {3, 3, false, false},
        {1, 1, false, true}, {1, 3, false, false}, {2, 0, true, false}, {0, 1, false, false},
        {0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ab << "/" << c.ba);
        for (int r : {1, 2}) {
            delete scene_->AIRaces[r];
            scene_->AIRaces[r] = nullptr;
        }
        if (c.ab) GiveAI(1)->SetRelation(2, c.ab);
        if (c.ba) GiveAI(2)->SetRelation(1, c.ba);
        EXPECT_EQ(scene_->AreHostile(1, 2), c.hostile);
        EXPECT_EQ(scene_->AreHostile(2, 1), c.hostile);
        EXPECT_EQ(scene_->AreAllied(1, 2), c.allied);
    }
}

TEST_F(Ships, ARaceAIStartsFromTheUniversesRelationsAndAddingNeedsTactics) {
    universe_->Relations[1][2] = 2;
    universe_->Relations[1][3] = 1;
    Build();
    TAIRace* ai = GiveAI(1);
    EXPECT_EQ(ai->Relations[1], 0);
    EXPECT_EQ(ai->Relations[2], 2);
    EXPECT_EQ(ai->Relations[3], 1);
    EXPECT_FALSE(scene_->AddAIRace(65));
    EXPECT_TRUE(scene_->AddAIRace(1));  // exists already
    universe_->Races[4].AI = nullptr;
    EXPECT_FALSE(scene_->AddAIRace(4));
    EXPECT_EQ(scene_->AIRaces[4], nullptr);
}

TEST_F(Ships, ALongRangeDirectionOnceChosenStays) {
    TScene* s = Build();
    const Vector3 first = s->GetLongRangeDir(5);
    EXPECT_NEAR(std::sqrt(first.x * first.x + first.y * first.y + first.z * first.z), 1.0f, 1e-4f);
    for (int i = 0; i < 5; ++i) {
        const Vector3 again = s->GetLongRangeDir(5);
        EXPECT_EQ(again.x, first.x);
        EXPECT_EQ(again.y, first.y);
        EXPECT_EQ(again.z, first.z);
    }
    s->LongRangeDir[6] = Vector3(0, 0, 2);
    EXPECT_FLOAT_EQ(s->GetLongRangeDir(6).z, 2);
}

// Without a background the races' directions point straight out from a
// large body the battle lies at (tilted by at most 40 degrees about each
// of two axes); at a small body, which takes part in the battle, they
// keep their random headings all round.
TEST_F(Ships, AtALargeBodyTheLongRangeDirectionsPointAwayFromIt) {
    for (const float km : {3396.0f, 60.0f}) {
        SCOPED_TRACE(km);
        auto* body = new UCelestial;
        body->Init();
        body->Radius = km;
        body->SetParent(universe_.get(), 0);
        body->SetPosition(1.5f, 0, 0);
        auto* here = new ULocation;
        here->Init();
        here->SetName("Orbit");
        here->SetParent(body, 0);
        here->SetPosition(0, 0, 30000 / KM_PER_AU);  // along +z from the body
        TScene* s = Build({here});
        int within = 0;
        for (int race = 0; race < 40; ++race) within += VectorDot(s->GetLongRangeDir(race), Vector3(0, 0, 1)) > 0.5f;
        if (km > kMaxBattleBodyKm)
            EXPECT_EQ(within, 40) << "every direction within the tilt of straight out";
        else
            EXPECT_LT(within, 30) << "headings all round";
        scene_.reset();
        delete body;
    }
}

TEST_F(Ships, ClearingReferencesEmptiesCameraPointsAreasAndNetworkObjects) {
    UShip* u = ShipAt(1, 1, "Target");
    TScene* s = Build();
    TShip* t = s->Ship_Find(u, false);
    s->CamRelAt.Object = t;
    s->TargetViewObj = t;
    s->Areas[3].Object = t;
    s->Areas[3].Used = true;
    s->SetPlayersRace(1);
    EXPECT_NE(s->NetObjects.Find(t), nullptr);
    s->ClearShipReferences(t);
    EXPECT_EQ(s->CamRelAt.Object, nullptr);
    EXPECT_EQ(s->TargetViewObj, nullptr);
    EXPECT_EQ(s->Areas[3].Object, nullptr);
    EXPECT_FALSE(s->Areas[3].Used);
    EXPECT_EQ(s->NetObjects.Find(t), nullptr);
    EXPECT_FLOAT_EQ(U("PlayersRace"), 1);
    EXPECT_FALSE(s->SetPlayersRace(65));
}

// An effect or obstacle of the battle's location that is deleted, however
// that comes about, leaves nothing of the battle pointing at it: it goes
// from the battle's zones, its camera and area slots. Without a battle
// the deletion touches nothing of one.
TEST_F(Ships, AZoneDeletedAnyWayLeavesNothingOfTheBattlePointingAtIt) {
    auto* light = new UEffect;
    light->Init();
    light->SetParent(location_, 0);
    auto* rock = new UObstacle;
    rock->Init();
    rock->SetParent(location_, 0);
    TScene* s = Build();
    ASSERT_EQ(std::count(s->Effects.begin(), s->Effects.end(), light), 1);
    ASSERT_EQ(std::count(s->Obstacles.begin(), s->Obstacles.end(), rock), 1);
    for (UEntity* zone : std::initializer_list<UEntity*>{light, rock}) {
        s->TargetViewObj = zone;
        s->CamRelPos.Object = zone;
        s->Areas[4].Object = zone;
        s->Areas[4].Used = true;
        delete zone;
        EXPECT_EQ(s->TargetViewObj, nullptr);
        EXPECT_EQ(s->CamRelPos.Object, nullptr);
        EXPECT_FALSE(s->Areas[4].Used);
    }
    EXPECT_TRUE(s->Effects.empty());
    EXPECT_TRUE(s->Obstacles.empty());
    scene_.reset();
    auto* after = new UEffect;
    after->Init();
    after->SetParent(location_, 0);
    delete after;
}

TEST_F(Ships, WeaponsLetGoOfAShipThatGoesAwayAndTheHostSaysSo) {
    const auto [s, t, shooter, gun] = BuildDuel();
    ASSERT_NE(gun, nullptr);
    shiptest::RecordingNet net;
    struct Case {
        bool client;
        bool cleared;
        size_t appended, sent;
    };
    for (const Case c : {Case{false, true, 1, 0}, Case{true, false, 0, 1}}) {
        SCOPED_TRACE(c.client ? "client" : "host");
        net.appended.clear();
        net.sent.clear();
        net.host = !c.client;
        net.client = c.client;
        SetTNetLink(&net);
        gun->Target = t;
        s->ClearShipReferences(t);
        SetTNetLink(nullptr);
        EXPECT_EQ(gun->Target == nullptr, c.cleared);
        const auto& records = c.client ? net.sent : net.appended;
        ASSERT_EQ(net.appended.size(), c.appended);
        ASSERT_EQ(net.sent.size(), c.sent);
        ASSERT_EQ(records[0].size(), 6u);
        EXPECT_EQ(U16(records[0], 0), 3090);
        EXPECT_EQ(U16(records[0], 2), UnitNumber(gun));
        EXPECT_EQ(U16(records[0], 4), 0);
    }
    // Outside a session the target simply goes.
    gun->Target = t;
    s->ClearShipReferences(t);
    EXPECT_EQ(gun->Target, nullptr);
}

// The shots and weapons naming a ship or a device that goes let go of it,
// and of nothing else: every slot kind, several shots naming the same
// ship, a carrying shot that keeps its firing ship, and a ship deleted
// while a slot still names it.
TEST_F(Ships, ShotsAndWeaponsForgetJustTheShipsAndDevicesThatGo) {
    const Duel duel = BuildDuel(true);
    TScene* s = duel.scene;
    TShip* t = duel.target;
    TShip* shooter = duel.shooter;
    auto* gun = dynamic_cast<TWeapon*>(duel.gun);
    TDevice* part = t->FirstDevice();
    ASSERT_NE(gun, nullptr);
    ASSERT_NE(part, nullptr);
    TShot a, b;
    auto aim = [&](TShot& shot) {
        shot.Ship = shooter;
        shot.Target = t;
        shot.TargetDev = part;
        shot.PrimWeapon = part;
        shot.FlakWeapon = gun;
        shot.LastTarget = t;
        shot.TargetInced = true;
    };
    aim(a);
    aim(b);
    // A device that goes: only the slots naming it.
    ForgetDeviceInShots(s, part);
    for (TShot* shot : {&a, &b}) {
        EXPECT_EQ(shot->TargetDev, nullptr);
        EXPECT_EQ(shot->PrimWeapon, nullptr);
        EXPECT_EQ(shot->FlakWeapon, gun);
        EXPECT_EQ(shot->Target, t);
    }
    // A ship that goes: as target and last target in both shots.
    aim(a);
    aim(b);
    ForgetShipInShots(s, t, true);
    for (TShot* shot : {&a, &b}) {
        EXPECT_EQ(shot->Target, nullptr);
        EXPECT_EQ(shot->TargetDev, nullptr);
        EXPECT_EQ(shot->LastTarget, nullptr);
        EXPECT_FALSE(shot->TargetInced);
        EXPECT_EQ(shot->Ship, shooter);
        EXPECT_EQ(shot->PrimWeapon, part);
    }
    // A carrying shot keeps its firing ship unless all are asked for.
    a.Body = t;
    ForgetShipInShots(s, shooter, false);
    EXPECT_EQ(a.Ship, shooter);
    EXPECT_EQ(b.Ship, nullptr);
    ForgetShipInShots(s, shooter, true);
    EXPECT_EQ(a.Ship, nullptr);
    // The weapon's slots naming a device that goes are emptied.
    gun->TargetObj = part;
    gun->EffTarget = part;
    gun->tfTarget = part;
    s->ClearShipReferences(part);
    EXPECT_EQ(gun->TargetObj, nullptr);
    EXPECT_EQ(gun->EffTarget, nullptr);
    EXPECT_EQ(gun->tfTarget, nullptr);
    // The target ship deleted while named: no slot is left pointing at it.
    a.Ship = t;
    a.Body = t;
    b.Target = t;
    b.PrimWeapon = part;
    gun->Target = t;
    gun->EffTarget = t;
    gun->TransferringTo = t;
    s->DeleteShip(t);
    EXPECT_EQ(a.Ship, nullptr);
    EXPECT_EQ(a.Body, nullptr);
    EXPECT_EQ(b.Target, nullptr);
    EXPECT_EQ(b.PrimWeapon, nullptr);
    EXPECT_EQ(gun->Target, nullptr);
    EXPECT_EQ(gun->EffTarget, nullptr);
    EXPECT_EQ(gun->TransferringTo, nullptr);
    a.FlakWeapon = b.FlakWeapon = nullptr;
}

}  // namespace
}  // namespace scenetest
