// Formations: colour slots, placement records, start delays, the
// membership re-check, gate passage, the maneuver-6 arrival and the
// formation's weapon its members charge.
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dutils.h"
#include "engine/holes/sslit.h"
#include "scenefixture.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/ai/tairace.h"
#include "tactics/ai/taiunit.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tformation.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/umapobjects.h"
#include "universe/uship.h"
#include "universe/utypes.h"

namespace scenetest {
namespace {

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

class Formation : public SceneFixture {
protected:
    // n ships of race 1 in a built scene, each flown by the race's AI; with
    // a ship type they carry its devices.
    std::vector<TShip*> Ships(int n, bool withAI = true, int shipType = 0) {
        std::vector<UShip*> us;
        for (int i = 0; i < n; ++i) {
            us.push_back(ShipAt(1, 1, ("F" + std::to_string(i)).c_str(), Vector3(float(i) * 100, 0, 0)));
            if (shipType) EXPECT_TRUE(us.back()->SetShipType(shipType));
        }
        TScene* s = Build();
        // The demo race flies its own race AI, which took the ships as
        // units when the battle was built.
        TAIRace* ai = s->AIRaces[1] ? s->AIRaces[1] : GiveAI(1);
        std::vector<TShip*> out;
        for (UShip* u : us) {
            TShip* t = s->Ship_Find(u, false);
            if (!t->AIUnit) ai->AddUnit(t);
            if (!withAI) t->AIUnit = nullptr;
            out.push_back(t);
        }
        return out;
    }
    // A maneuver with a formation shape (one without ends Start early).
    void Shaped(int maneuver) {
        universe_->Maneuvers[maneuver].ID = maneuver;
        universe_->Maneuvers[maneuver].FormShape = 1;
    }
    TFormation* Make(const std::vector<TShip*>& ships) {
        auto* f = new TFormation;
        f->Init(scene_.get());
        for (TShip* s : ships) f->AddShip(s);
        return f;
    }
    // Runs the members' frame part and the formation's tick (every step a
    // period step) until the formation is done or the time is up; the
    // seconds it took, or -1.
    float RunJump(TFormation* f, std::vector<TShip*> ships, float seconds, float dt = 0.05f) {
        scene_->InPeriodStep = true;
        for (float t = 0; t < seconds; t += dt) {
            for (TShip* s : ships) s->UpdateChannelEffects(dt);
            if (!f->Tick(dt)) {
                delete f;
                return t;
            }
        }
        return -1;
    }
    // A gate of the kind at the point, made ready.
    TGate* ReadyGate(int kind, const Vector3& at) {
        auto* gate = new TGate;
        gate->Position = at;
        EXPECT_TRUE(gate->Init(scene_.get(), kind));
        EXPECT_TRUE(gate->MakeReady());
        return gate;
    }
    // The ships' started departure through the gate; with `express` they go
    // from where they stand.
    TFormation* DepartureThrough(const std::vector<TShip*>& ships, TGate* gate, bool express,
                                 TShip* leader = nullptr) {
        Shaped(kGateDepartureManeuver);
        TFormation* f = Make(ships);
        f->ForManeuver = kGateDepartureManeuver;
        f->ForGate = gate;
        f->ForLeader = leader;
        f->ExpressJump = express;
        f->Start();
        return f;
    }
    int Gates(int kind) const {
        int n = 0;
        for (SEntity* e = scene_->SScene::Entities.First; e; e = e->NextInScene)
            if (e->Type == TGate::kEntityType) n += static_cast<TGate*>(e)->Kind == kind;
        return n;
    }
    std::string Write(TFormation* f) {
        const std::string path = (dir_.Path() / "formation.txt").string();
        CVFile file;
        EXPECT_TRUE(file.OpenOut(path.c_str(), nullptr, false, false));
        f->WriteState(&file, "\t");
        file.Close();
        return quarn::test::TempDir::Read(path);
    }
    // Reads a TFORMATION body into a fresh formation; the input error's
    // description, or "" when it read.
    std::string Read(const std::string& body, TFormation** out = nullptr) {
        auto* f = new TFormation;
        f->Init(scene_.get());
        CVReader r;
        EXPECT_TRUE(r.OpenMemory("formation.sav", body.data(), body.size()));
        SetInputErrorHook(ThrowInputError);
        std::string error;
        try {
            f->LoadState(&r);
        } catch (const InputErrorSeen& e) {
            const size_t at = e.text.rfind("Description: ");
            error = at == std::string::npos ? e.text : e.text.substr(at + 13);
        }
        SetInputErrorHook(nullptr);
        if (out)
            *out = f;
        else
            delete f;
        return error;
    }
    quarn::test::TempDir dir_;
};

TEST_F(Formation, AFifthFormationHasNoColourAndFreesOnlyItsOwnSlot) {
    TScene* s = Build();
    TFormation* f[5];
    for (auto*& x : f) {
        x = new TFormation;
        x->Init(s);
    }
    for (int i = 0; i < 4; ++i) EXPECT_EQ(f[i]->ColorIndex, i);
    EXPECT_EQ(f[4]->ColorIndex, -1);
    delete f[4];
    EXPECT_EQ(s->FormationColourUsed[0], 1);  // still the first formation's
    delete f[1];
    EXPECT_EQ(s->FormationColourUsed[1], 0);
    auto* again = new TFormation;
    again->Init(s);
    EXPECT_EQ(again->ColorIndex, 1);
}

TEST_F(Formation, ArrangePlacesByNameThenLeaderThenClass) {
    std::vector<TShip*> ships = Ships(4);
    TFormation* f = Make(ships);
    f->ForLeader = ships[2];
    f->Start();  // ship 2 leads; the others follow its unit
    ASSERT_EQ(f->Leader, ships[2]);
    uint8_t rec[placement::kSize] = {};
    rec[placement::kSetFlag] = 1;
    placement::Entry byName{true, false, "f3", 0, 0, Vector3(10, 20, 30), Vector3(0, 0.5f, 0)};
    placement::Entry byLeader{true, true, "", 0, 0, Vector3(-500, 0, 0), Vector3(0, 0, 0)};
    placement::Entry byClass{true, false, "", 0, ships[0]->uShip->Class->ID, Vector3(0, 700, 0), Vector3(0, 0, 0)};
    placement::Entry unknownName{true, false, "nobody", 0, 0, Vector3(9, 9, 9), Vector3(0, 0, 0)};
    placement::WriteEntry(rec, 0, unknownName);
    placement::WriteEntry(rec, 3, byClass);  // class pass runs after name and leader passes
    placement::WriteEntry(rec, 5, byName);
    placement::WriteEntry(rec, 20, byLeader);
    f->Arrange(rec);
    EXPECT_NEAR(ships[3]->uShip->Position.x, 10, 1e-3);
    EXPECT_NEAR(ships[3]->uShip->Position.z, 30, 1e-3);
    EXPECT_NEAR(ships[2]->uShip->Position.x, -500, 1e-3);
    // The first unplaced member of the class: ship 0.
    EXPECT_NEAR(ships[0]->uShip->Position.y, 700, 1e-3);
    // Nothing names ship 1: it flies at its formation place beside the
    // placed leader.
    ASSERT_NE(ships[1]->AIUnit->DecMaker, nullptr);
    const Vector3 place = ships[1]->AIUnit->DecMaker->Formation.SlotPoint(0);
    EXPECT_GT(VectorLength(VectorSub(place, ships[2]->uShip->Position)), ships[2]->Radius);
    EXPECT_NEAR(ships[1]->uShip->Position.x, place.x, 1e-2);
    EXPECT_NEAR(ships[1]->uShip->Position.y, place.y, 1e-2);
    EXPECT_NEAR(ships[1]->uShip->Position.z, place.z, 1e-2);
    // The record's byte layout.
    EXPECT_EQ(rec[100 + 5 * 100 + 0], 1);
    EXPECT_EQ(std::memcmp(rec + 100 + 5 * 100 + 1, "f3", 3), 0);
    EXPECT_EQ(rec[100 + 20 * 100 + 65], 1);
    float x;
    std::memcpy(&x, rec + 100 + 5 * 100 + 76, 4);
    EXPECT_EQ(x, 10.0f);
}

TEST_F(Formation, ArrangeIgnoresAnUnsetRecordAndCapsItsMembers) {
    std::vector<TShip*> ships = Ships(1);
    TFormation* f = Make(ships);
    uint8_t rec[placement::kSize] = {};
    placement::WriteEntry(rec, 0, placement::Entry{true, false, "F0", 0, 0, Vector3(5, 5, 5), Vector3(0, 0, 0)});
    f->Arrange(rec);  // byte 0 clear: not set
    f->Arrange(nullptr);
    EXPECT_NEAR(ships[0]->uShip->Position.x, 0, 1e-3);
    rec[0] = 1;
    f->Arrange(rec);
    EXPECT_NEAR(ships[0]->uShip->Position.x, 5, 1e-3);
}

TEST_F(Formation, TheRunStartsWithDelaysOncePlacedAndFormsWhenTheyRunOut) {
    std::vector<TShip*> ships = Ships(4);
    TFormation* f = Make(ships);
    f->Start();
    ASSERT_EQ(f->Ships.size(), 4u);
    EXPECT_EQ(f->Maneuver, kDefaultManeuver);
    scene_->InPeriodStep = true;
    f->Tick(0);
    EXPECT_FALSE(f->Started);  // nobody holds a place yet
    for (TShip* s : ships) s->State.Formed = true;
    f->Tick(0);
    EXPECT_TRUE(f->Started);
    EXPECT_FALSE(f->Formed);
    EXPECT_EQ(f->NumStartShips, 4);
    for (size_t i = 0; i < ships.size(); ++i) {
        EXPECT_EQ(ships[i]->FormStartIndex, int(i));
        if (i == 0) {
            EXPECT_EQ(ships[i]->FormTime, 0.0f);
        } else {
            EXPECT_GE(ships[i]->FormTime, 0.3f);
            EXPECT_LE(ships[i]->FormTime, 1.0f);
        }
    }
    f->Tick(0);
    EXPECT_FALSE(f->Formed);  // delays still running
    for (TShip* s : ships) s->FormTime = 0;
    f->Tick(0);
    EXPECT_TRUE(f->Formed);
    ships[1]->State.Formed = false;
    f->Tick(0);
    EXPECT_FALSE(f->Started);
    EXPECT_FALSE(f->Formed);
}

TEST_F(Formation, EveryTwoSecondsAMemberWithoutAIIsDroppedAndTheEarlierOfEqualSizeLeads) {
    std::vector<TShip*> ships = Ships(3);
    TFormation* f = Make(ships);
    f->Start();
    EXPECT_EQ(f->Leader, ships[0]);  // same class, same radius: the first member
    EXPECT_EQ(f->ArrangeTime, 2.0f);
    ships[0]->AIUnit = nullptr;
    EXPECT_TRUE(f->Tick(1.5f));
    EXPECT_EQ(f->Ships.size(), 3u);  // not yet
    EXPECT_TRUE(f->Tick(0.6f));
    ASSERT_EQ(f->Ships.size(), 2u);
    EXPECT_EQ(f->Leader, ships[1]);
    EXPECT_EQ(ships[0]->CurrentManeuver, 0);
    for (TShip* s : ships) s->AIUnit = nullptr;
    EXPECT_FALSE(f->Tick(2.1f));  // emptied: done
}

TEST_F(Formation, ArrivalWithoutAGatePlacesNothing) {
    std::vector<TShip*> ships = Ships(2);
    Shaped(kGateArrivalManeuver);
    TFormation* f = Make(ships);
    f->ForManeuver = kGateArrivalManeuver;
    f->Start();
    EXPECT_EQ(f->Maneuver, kGateArrivalManeuver);
    EXPECT_EQ(f->OutGate, nullptr);
    EXPECT_NEAR(ships[0]->uShip->Position.x, 0, 1e-3);
    EXPECT_NEAR(ships[1]->uShip->Position.x, 100, 1e-3);
    EXPECT_EQ(ships[0]->FormTime, 0.0f);
}

TEST_F(Formation, ADepartureOpensItsGateOnceAndTheMembersLeaveThroughIt) {
    std::vector<TShip*> ships = Ships(2);
    TGate* gate = ReadyGate(gkShipJump, Vector3(0, 0, 5000));
    TFormation* f = DepartureThrough(ships, gate, false);
    EXPECT_EQ(f->Gate, gate);
    scene_->InPeriodStep = true;
    for (TShip* s : ships) s->State.Formed = true;
    EXPECT_TRUE(f->Tick(0));
    EXPECT_TRUE(f->GateOpen);
    EXPECT_EQ(gate->UseCount, 1);
    EXPECT_EQ(ships[0]->JumpProgress, -0.5f);
    EXPECT_TRUE(f->Tick(0));
    EXPECT_EQ(gate->UseCount, 1);  // opened once
    ships[0]->JumpProgress = 1;
    EXPECT_TRUE(f->Tick(0));
    ships[1]->JumpProgress = 1;
    EXPECT_FALSE(f->Tick(0));
    EXPECT_EQ(ships[0]->DelEvent, 1);
    EXPECT_TRUE(scene_->IsDeferred(ships[0]));
    EXPECT_TRUE(scene_->IsDeferred(ships[1]));
    EXPECT_TRUE(f->Ships.empty());
    delete f;
    scene_->RunDeferredDeletes();
}

TEST_F(Formation, ArrangeTurnsThePlacementIntoTheArrivalDirection) {
    // Two named ships 100 apart along +z; the mode turns +z into the
    // arrival direction (the location's own direction for mode 4).
    location_->Velocity = Vector3(1, 0, 0);
    struct Case {
        int32_t mode;
        Vector3 along;  // where the second ship ends up from the first
    } cases[] = {
        {0, Vector3(0, 0, 1)},    // no direction: unturned
        {4, Vector3(1, 0, 0)},    // the location's direction
        {-4, Vector3(-1, 0, 0)},  // reversed
        {9, Vector3(0, 0, 1)},    // unknown mode: unturned
    };
    std::vector<TShip*> ships = Ships(2);
    TFormation* f = Make(ships);
    for (const Case& c : cases) {
        uint8_t rec[placement::kSize] = {};
        rec[placement::kSetFlag] = 1;
        std::memcpy(rec + placement::kDirMode, &c.mode, 4);
        placement::WriteEntry(rec, 0, placement::Entry{true, false, "F0", 0, 0, Vector3(0, 0, 0), Vector3(0, 0, 0)});
        placement::WriteEntry(rec, 1, placement::Entry{true, false, "F1", 0, 0, Vector3(0, 0, 100), Vector3(0, 0, 0)});
        f->Arrange(rec);
        const Vector3 gap = VectorSub(ships[1]->uShip->Position, ships[0]->uShip->Position);
        EXPECT_NEAR(VectorLength(gap), 100, 1e-2) << c.mode;
        EXPECT_NEAR(gap.x, 100 * c.along.x, 0.1) << c.mode;
        EXPECT_NEAR(gap.y, 100 * c.along.y, 0.1) << c.mode;
        EXPECT_NEAR(gap.z, 100 * c.along.z, 0.1) << c.mode;
    }
    // A random direction keeps the layout, only turned.
    uint8_t rec[placement::kSize] = {};
    rec[placement::kSetFlag] = 1;
    rec[placement::kDirMode] = 1;
    placement::WriteEntry(rec, 0, placement::Entry{true, false, "F0", 0, 0, Vector3(0, 0, 0), Vector3(0, 0, 0)});
    placement::WriteEntry(rec, 1, placement::Entry{true, false, "F1", 0, 0, Vector3(0, 0, 100), Vector3(0, 0, 0)});
    f->Arrange(rec);
    EXPECT_NEAR(VectorLength(VectorSub(ships[1]->uShip->Position, ships[0]->uShip->Position)), 100, 1e-2);
}

TEST_F(Formation, ArrangeCoversThirtyMembersAndLogsTheRest) {
    // Ships of a race without a race AI: 31 ships need no unit slots.
    struct NoRaceAI {
        URace& race;
        RaceAIRecord* kept = race.AI;
        ~NoRaceAI() { race.AI = kept; }
    } noAI{universe_->Races[1]};
    noAI.race.AI = nullptr;
    const std::string log = (dir_.Path() / "test.log").string();
    LogSetPath(log.c_str());
    LogEnable(true);
    std::vector<UShip*> us;
    for (int i = 0; i < 31; ++i) us.push_back(ShipAt(1, 1, ("M" + std::to_string(i)).c_str(), Vector3(0, 0, 0)));
    TScene* s = Build();
    std::vector<TShip*> ships;
    for (UShip* u : us) ships.push_back(s->Ship_Find(u, false));
    auto* f = new TFormation;
    f->Init(s);
    for (TShip* t : ships) f->Ships.push_back(t);  // members as a saved battle brings them
    uint8_t rec[placement::kSize] = {};
    rec[placement::kSetFlag] = 1;
    placement::WriteEntry(rec, 0, placement::Entry{true, false, "M29", 0, 0, Vector3(29, 0, 0), Vector3(0, 0, 0)});
    placement::WriteEntry(rec, 1, placement::Entry{true, false, "M30", 0, 0, Vector3(30, 0, 0), Vector3(0, 0, 0)});
    f->Arrange(rec);
    LogSetPath(nullptr);
    EXPECT_NEAR(ships[29]->uShip->Position.x, 29, 1e-3);
    EXPECT_NEAR(ships[30]->uShip->Position.x, 0, 1e-3);  // past the 30 covered: stays
    EXPECT_NE(quarn::test::TempDir::Read(log).find("31 members, the placement covers the first 30"), std::string::npos);
    f->Ships.clear();
    delete f;
}

TEST_F(Formation, ADepartureWithoutAGateMakesAHiddenOneAheadOfTheLeaderAndDropsItUnopened) {
    std::vector<TShip*> ships = Ships(2);
    ships[0]->PutAt(Vector3(100, 0, 0), Vector3(0, 0, 0));  // facing +z
    TFormation* f = Make(ships);
    f->ForManeuver = kGateDepartureManeuver;
    f->ForLeader = ships[0];
    f->Start();
    ASSERT_NE(f->Gate, nullptr);
    EXPECT_TRUE(f->GateMade);
    EXPECT_EQ(f->Gate->Kind, gkFormationJump);
    EXPECT_EQ(f->Gate->Visible, 0);
    EXPECT_NEAR(f->Gate->Position.x, 100, 1e-2);
    EXPECT_NEAR(f->Gate->Position.z, 2000, 1e-2);
    EXPECT_NEAR(f->Gate->Direction.z, -1, 1e-4);  // facing back at the leader
    EXPECT_EQ(Gates(gkFormationJump), 1);
    // A restart makes a fresh one in its place; an unopened gate goes with
    // the formation.
    f->ArrangeTime = 0;
    ships[1]->AIUnit = nullptr;
    f->Tick(0);
    EXPECT_EQ(Gates(gkFormationJump), 1);
    delete f;
    EXPECT_EQ(Gates(gkFormationJump), 0);
}

TEST_F(Formation, AnArrivalOpensTheExitGateForTheLeaderAndEndsWhenAllAreOut) {
    std::vector<TShip*> ships = Ships(3);
    auto* gate = new TGate;
    gate->Position = Vector3(0, 0, 10000);
    gate->Direction = Vector3(1, 0, 0);
    ASSERT_TRUE(gate->Init(scene_.get(), gkArrivalSlit));
    ASSERT_TRUE(gate->MakeReady());
    TFormation* f = Make(ships);
    f->ForManeuver = kGateArrivalManeuver;
    f->ForGate = gate;
    f->OutDelay = 2;
    f->Start();
    ASSERT_EQ(f->OutGate, gate);
    TShip* leader = f->Leader;
    // The leader stands 2000 out of the gate, facing along it.
    EXPECT_NEAR(leader->uShip->Position.x, 2000, 1e-2);
    EXPECT_NEAR(leader->uShip->Position.z, 10000, 1e-2);
    EXPECT_EQ(leader->FormTime, 100.0f);
    scene_->InPeriodStep = true;
    for (TShip* s : ships) s->UpdateChannelEffects(0);  // members count as placed at gates
    EXPECT_TRUE(f->Tick(0));
    ASSERT_TRUE(f->Started);
    for (size_t i = 0; i < ships.size(); ++i) {
        EXPECT_EQ(ships[i]->JumpProgress, 1.5f);
        EXPECT_EQ(ships[i]->FormTime, i == 0 ? 2.0f : ships[i]->FormTime);
        EXPECT_GE(ships[i]->FormTime, 2.0f);  // OutDelay added
        EXPECT_LE(ships[i]->FormTime, 3.0f);
    }
    EXPECT_EQ(gate->UseCount, 0);
    // The gate opens once the leader's delay is down to 0.5 s.
    for (int i = 0; i < 29; ++i) leader->UpdateChannelEffects(0.05f);
    EXPECT_TRUE(f->Tick(0));
    EXPECT_EQ(gate->UseCount, 0);
    leader->UpdateChannelEffects(0.06f);
    EXPECT_TRUE(f->Tick(0));
    EXPECT_EQ(gate->UseCount, 1);
    EXPECT_EQ(leader->JumpPoint, gate);
    EXPECT_EQ(leader->Detected[1], 1);  // seen by the races present
    const float took = RunJump(f, ships, 10);
    ASSERT_GT(took, 0);
    for (TShip* s : ships) EXPECT_LE(s->JumpProgress, 0.0f);
    // Out after the longest delay (at most 3 s) plus 1.5 s of progress.
    EXPECT_LE(took, 3.0f + 1.5f + 0.2f);
    EXPECT_EQ(FormationOf(scene_.get(), ships[0]), nullptr);
}

TEST_F(Formation, TheDemoFleetPassesTheSolGateWhichOpensOnce) {
    auto* sol = dynamic_cast<UQuarnGate*>(universe_->FindByName("Sol Gate"));
    ASSERT_NE(sol, nullptr);
    std::vector<UShip*> us = {ShipAt(1, 1, "Vanguard", Vector3(0, 0, 0)), ShipAt(1, 1, "Rearguard", Vector3(300, 0, 0))};
    TScene* s = Build({location_, sol});
    ASSERT_EQ(s->GateList.size(), 1u);
    TGate* gate = s->GateList.front();
    std::vector<TShip*> ships;
    for (UShip* u : us) ships.push_back(s->Ship_Find(u, false));
    TFormation* f = Make(ships);
    f->ForManeuver = kGateDepartureManeuver;
    f->ForGate = gate;
    f->ExpressJump = true;  // no gathering flight: they go as they stand
    f->Start();
    EXPECT_STREQ(f->GetName(), "GateJump");
    EXPECT_EQ(f->Gate, gate);
    EXPECT_FALSE(f->GateMade);
    const float took = RunJump(f, ships, 5);
    ASSERT_GT(took, 0);
    EXPECT_EQ(std::count(gate->PlayedEffects.begin(), gate->PlayedEffects.end(), kGateEfxOpening), 1);
    for (TShip* t : ships) {
        EXPECT_GE(t->JumpProgress, 1.0f);
        EXPECT_EQ(t->DelEvent, 1);
        EXPECT_TRUE(s->IsDeferred(t));
    }
    // Each went in through an entry of the gate's rift, now closing.
    int entries = 0;
    for (SEntity* e = s->SScene::Entities.First; e; e = e->NextInScene) entries += e->Type == ENT_SLITENTRY;
    EXPECT_GE(entries, 2);
    EXPECT_EQ(gate->UseCount, 0);  // the formation let go of it when done
    s->RunDeferredDeletes();
}

TEST_F(Formation, TheBlockReadsBackAsWrittenAndRefusesBadData) {
    std::vector<TShip*> ships = Ships(2);
    auto* gate = new TGate;
    ASSERT_TRUE(gate->Init(scene_.get(), gkShipJump));
    ASSERT_TRUE(gate->MakeReady());
    TFormation* f = Make(ships);
    f->ForManeuver = kGateDepartureManeuver;
    f->ForGate = gate;
    f->ForLeader = ships[1];
    f->OutDelay = 1.5f;
    f->TargetEntry = -3;
    f->ExpressJump = true;
    f->Start();
    f->PipeExit[0] = 1;
    f->PipeExit[2199] = 0xAB;
    const std::string text = Write(f);
    EXPECT_EQ(text.find("\r\n\tTFORMATION\r\n"), 0u);
    EXPECT_NE(text.find("\t\tForManeuver 5\r\n"), std::string::npos);
    EXPECT_NE(text.find("\t\tPipeExit { 01 00"), std::string::npos);
    EXPECT_NE(text.find(" AB }\r\n\t\tArrangeTime 2\r\n"), std::string::npos);
    // The body (after the header line) read into a fresh formation, as a
    // loaded battle makes it, writes the same text.
    const std::string body = text.substr(text.find("TFORMATION\r\n") + 12);
    delete f;
    TFormation* back = nullptr;
    ASSERT_EQ(Read(body, &back), "");
    EXPECT_EQ(back->Ships, ships);
    EXPECT_EQ(back->Leader, ships[1]);
    EXPECT_EQ(back->Gate, gate);
    EXPECT_EQ(back->PipeExit[2199], 0xAB);
    EXPECT_EQ(Write(back), text);
    delete back;
    // A formation saved without a colour, or with one now in use, reads
    // back without one and frees nothing when it goes.
    auto* holder = new TFormation;
    holder->Init(scene_.get());
    ASSERT_EQ(holder->ColorIndex, 0);
    for (const char* colour : {"ColorIndex 4294967295\nEND\n", "ColorIndex 0\nEND\n"}) {
        TFormation* none = nullptr;
        ASSERT_EQ(Read(colour, &none), "") << colour;
        EXPECT_EQ(none->ColorIndex, -1) << colour;
        EXPECT_EQ(scene_->FormationColourUsed[1], 0) << colour;  // the slot Init took is given back
        delete none;
        EXPECT_EQ(scene_->FormationColourUsed[0], 1) << colour;
    }
    TFormation* two = nullptr;
    ASSERT_EQ(Read("ColorIndex 2\nEND\n", &two), "");
    EXPECT_EQ(two->ColorIndex, 2);
    EXPECT_EQ(scene_->FormationColourUsed[1], 0);
    delete two;
    EXPECT_EQ(scene_->FormationColourUsed[2], 0);
    delete holder;

    struct Bad {
        const char* body;
        const char* error;
    } bad[] = {
        {"Maneuver 10\nEND\n", "Invalid maneuver ID"},
        {"Maneuver 0\nEND\n", "Invalid maneuver ID"},
        {"ForManeuver", "Unexpected end of file"},
        {"Ship 0x00000000\nEND\n", "No object"},
        {"Formation 1\nEND\n", "Invalid keyword"},
        {"7\nEND\n", "Not an identifier"},
    };
    for (const Bad& b : bad) EXPECT_EQ(Read(b.body), b.error) << b.body;
}

TEST_F(Formation, ARequestedDeviceNamesTheManeuverAndLeadsOnlyWhileItWorks) {
    std::vector<TShip*> ships = Ships(2, true, 1);
    TDevice* wanted = ships[1]->FirstDevice();
    ASSERT_NE(wanted, nullptr);
    UDeviceType* type = wanted->DevType();
    ASSERT_NE(type, nullptr);
    struct KeepManeuver {
        UDeviceType* type;
        int32_t kept = type->Maneuver;
        ~KeepManeuver() { type->Maneuver = kept; }
    } keep{type};
    type->Maneuver = kGateDepartureManeuver;  // both ships carry this type
    struct Case {
        const char* what;
        int condition;
        bool member;
        TShip* leader;
        int32_t maneuver;
        bool keepsDevice;
    } cases[] = {
        {"a working device leads", 0, true, ships[1], kGateDepartureManeuver, true},
        {"a disabled one keeps its maneuver; another leads", 1, true, ships[0], kGateDepartureManeuver, true},
        {"one outside the formation is dropped", 0, false, ships[0], kDefaultManeuver, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFormation* f = Make(c.member ? ships : std::vector<TShip*>{ships[0]});
        wanted->Condition = c.condition;
        f->ForDevice = wanted;
        f->ForLeader = ships[0];
        f->Start();
        EXPECT_EQ(f->Leader, c.leader);
        EXPECT_EQ(f->Maneuver, c.maneuver);
        EXPECT_EQ(f->ForDevice != nullptr, c.keepsDevice);
        EXPECT_EQ(f->ForLeader, nullptr);  // a requested device overrides a requested leader
        if (c.leader == ships[1]) EXPECT_EQ(f->Device, wanted);
        delete f;
    }
    wanted->Condition = 0;
}

// A formation jumping into a pipe leaves the battle: the pipe keeps its
// ships for the time its length takes, then they come out of a wormhole at
// its far end, as they stood at the entry (the record's entries), and the
// pipe jump survives a saved battle.
TEST_F(Formation, ShipsThroughAPipeLeaveTheBattleAndComeOutAtItsFarEndLater) {
    auto* pipe = new UPipe;
    pipe->Init();
    pipe->SetName("Conduit");
    pipe->SetParent(location_, -1);
    pipe->Entry[0] = 0, pipe->Entry[1] = 0, pipe->Entry[2] = 3000;
    pipe->Exit[0] = 50000, pipe->Exit[1] = 0, pipe->Exit[2] = 0;
    pipe->ExitValues[0] = 100, pipe->ExitValues[1] = 400;
    std::vector<TShip*> ships = Ships(2);
    ASSERT_EQ(scene_->GateList.size(), 1u);
    TGate* entry = scene_->GateList.front();
    ASSERT_EQ(entry->Pipe, pipe);
    TFormation* f = Make(ships);
    f->ForManeuver = kGateDepartureManeuver;
    f->ForGate = entry;
    f->ForLeader = ships[0];
    f->ExpressJump = true;
    f->Start();
    ASSERT_EQ(f->Gate, entry);
    EXPECT_EQ(f->PipeExit[placement::kSetFlag], 1);
    EXPECT_EQ(f->PipeExit[placement::kPipeExit], 1);
    const Vector3 exit = placement::ReadVector(f->PipeExit + placement::kExitPos);
    const Vector3 exitDir = placement::ReadVector(f->PipeExit + placement::kExitDir);
    const float r = VectorLength(VectorSub(exit, Vector3(50000, 0, 0)));
    EXPECT_GE(r, 100 - 0.1f);
    EXPECT_LE(r, 400 + 0.1f);
    EXPECT_NEAR(VectorLength(exitDir), 1, 1e-4);
    const float gap = VectorLength(VectorSub(ships[1]->uShip->Position, ships[0]->uShip->Position));
    ASSERT_GT(RunJump(f, ships, 5), 0);
    // In the pipe: out of the battle, not gone from it.
    ASSERT_EQ(scene_->PipeJumps.size(), 1u);
    const TPipeJump jump = scene_->PipeJumps.front();
    EXPECT_EQ(jump.Ships, ships);
    const float inPipe = VectorLength(VectorSub(exit, Vector3(0, 0, 3000))) / 10000.0f;
    EXPECT_NEAR(jump.Time, inPipe, 0.1f) << "the pipe's length at 10000 a second";
    for (TShip* t : ships) {
        EXPECT_TRUE(t->Preloaded);
        EXPECT_FALSE(scene_->IsDeferred(t));
        EXPECT_EQ(t->DelEvent, 0);
    }
    // The record names them, the leader first in front of the exit.
    const placement::Entry lead = placement::ReadEntry(jump.Record.data(), 0);
    EXPECT_TRUE(lead.Used && lead.Leader);
    EXPECT_EQ(lead.Name, "F0");
    EXPECT_LT(VectorLength(VectorSub(lead.Position, exit)), 2 * ships[0]->Radius);
    EXPECT_EQ(placement::ReadEntry(jump.Record.data(), 1).Name, "F1");

    // Saved and read back, the pipe still holds them.
    const std::string path = (dir_.Path() / "pipe.sav").string();
    {
        CVFile file;
        ASSERT_TRUE(file.OpenOut(path.c_str(), nullptr, false, false));
        WritePipeJumps(scene_.get(), &file, "\t");
        file.Close();
    }
    const std::string text = quarn::test::TempDir::Read(path);
    const size_t body = text.find("TPIPEJUMP") + 9;
    ASSERT_NE(body, std::string::npos + 9) << text;
    CVReader reader;
    ASSERT_TRUE(reader.OpenMemory("pipe.sav", text.data() + body, text.size() - body));
    ReadPipeJumpBlock(scene_.get(), &reader);
    ASSERT_EQ(scene_->PipeJumps.size(), 2u);
    EXPECT_EQ(scene_->PipeJumps[1].Ships, ships);
    EXPECT_NEAR(scene_->PipeJumps[1].Time, jump.Time, 1e-4f);
    EXPECT_EQ(scene_->PipeJumps[1].Record, jump.Record);
    scene_->PipeJumps.pop_back();

    // Not before their time is up.
    TickPipeJumps(scene_.get(), jump.Time - 0.1f);
    EXPECT_TRUE(ships[0]->Preloaded);
    TickPipeJumps(scene_.get(), 0.2f);
    EXPECT_TRUE(scene_->PipeJumps.empty());
    for (TShip* t : ships) EXPECT_FALSE(t->Preloaded) << "back in the battle";
    TFormation* out = FormationOf(scene_.get(), ships[0]);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->Maneuver, kGateArrivalManeuver);
    ASSERT_NE(out->OutGate, nullptr);
    EXPECT_LT(VectorLength(VectorSub(out->OutGate->Position, exit)), 1e-2f) << "a wormhole at the exit";
    // Arranged as they stood: facing along the exit direction, as far apart.
    for (TShip* t : ships) {
        Matrix4 m;
        EulerToMatrix(&m, {}, t->uShip->Orientation);
        EXPECT_GT(VectorDot(TransformNormal(Vector3(0, 0, 1), m), exitDir), 0.999f);
        EXPECT_LT(VectorLength(VectorSub(t->uShip->Position, exit)), 3 * gap + 2 * t->Radius);
    }
    EXPECT_NEAR(VectorLength(VectorSub(ships[1]->uShip->Position, ships[0]->uShip->Position)), gap, 1);
}

// A ship passing a gate shrinks towards the gate, not the world's origin:
// a rift keeps its size for the first fifth of the passage and is passed
// three times as fast; a wormhole shrinks it from the start, towards the
// wormhole. While the gate is hidden or the passage is over the ship is
// not drawn.
TEST_F(Formation, APassingShipShrinksTowardsItsGate) {
    std::vector<TShip*> ships = Ships(1);
    TShip* s = ships[0];
    const struct {
        const char* name;
        int kind;
        float progress;
        float scale;  // of the ship and of its offset from the gate
    } cases[] = {
        {"a rift, a fifth through", gkArrivalSlit, 0.2f, 1},
        {"a rift, half-way after its delay", gkArrivalSlit, 0.6f, 0.875f},
        {"a wormhole, not yet", gkShipJump, 0, 1},
        {"a wormhole, half-way", gkShipJump, 0.5f, 0.875f},
        {"a wormhole's exit, on its way out", gkArrivalWormhole, 1.5f, 0.01f},
    };
    const Vector3 at = Vector3(4000, 0, 1000), from = Vector3(0, 0, -2000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGate* gate = ReadyGate(c.kind, at);
        EXPECT_EQ(gate->ScalingDelay != 0, c.kind == gkArrivalSlit);
        s->World = TranslationMatrix(from.x, from.y, from.z);
        s->WorldPos = from;
        s->JumpPoint = gate;
        s->JumpFocus = gate->FocusEntity();
        s->JumpProgress = c.progress;
        s->ApplyJumpScale();
        EXPECT_NEAR(VectorLength(MakeVector(s->World.m[0][0], s->World.m[0][1], s->World.m[0][2])), c.scale, 1e-4f);
        const Vector3 expect = VectorAdd(at, VectorScale(VectorSub(from, at), c.scale));
        EXPECT_LT(VectorLength(VectorSub(s->WorldPos, expect)), 0.1f);
        s->JumpPoint = nullptr;
        s->JumpFocus = nullptr;
        delete gate;
    }
    // The run gives the ship its gate's entity to shrink towards, and a
    // rift's passage runs three times as fast.
    for (const int kind : {int(gkArrivalSlit), int(gkShipJump)}) {
        SCOPED_TRACE(kind);
        TGate* gate = ReadyGate(kind, at);
        TFormation* f = DepartureThrough(ships, gate, true);
        scene_->InPeriodStep = true;
        s->UpdateChannelEffects(0);
        ASSERT_TRUE(f->Tick(0));
        ASSERT_TRUE(f->Started);
        s->UpdateChannelEffects(0.1f);
        EXPECT_EQ(s->JumpPoint, static_cast<void*>(gate));
        EXPECT_EQ(s->JumpFocus, gate->FocusEntity());
        EXPECT_NEAR(s->JumpProgress, -0.5f + (kind == gkArrivalSlit ? 0.3f : 0.1f), 1e-5f);
        // Shown, half-way: drawn as usual; hidden or through: not drawn.
        s->JumpProgress = 0.5f;
        s->PreRender();
        const uint8_t drawn = s->Renderable;
        ASSERT_EQ(drawn, 1) << "half-way through a shown gate";
        gate->SetShown(false);
        s->PreRender();
        EXPECT_EQ(s->Renderable, 0) << "at a hidden gate";
        EXPECT_FALSE(s->OnScreen);
        gate->SetShown(true);
        s->PreRender();
        EXPECT_EQ(s->Renderable, drawn);
        s->JumpProgress = 1;
        s->PreRender();
        EXPECT_EQ(s->Renderable, 0) << "through the gate";
        delete f;
        EXPECT_EQ(s->JumpPoint, nullptr);
        EXPECT_EQ(s->JumpFocus, nullptr);
        delete gate;
    }
}

// A ship that goes while in the pipe is forgotten by it.
TEST_F(Formation, APipeForgetsAShipThatGoesWhileInside) {
    std::vector<TShip*> ships = Ships(2);
    uint8_t record[placement::kSize] = {};
    record[placement::kSetFlag] = 1;
    placement::WriteVector(record + placement::kExitPos, Vector3(0, 0, 40000));
    placement::WriteVector(record + placement::kExitDir, Vector3(0, 0, 1));
    scene_->JumpThroughPipe(ships, ships[1], record);
    ASSERT_EQ(scene_->PipeJumps.size(), 1u);
    EXPECT_TRUE(placement::ReadEntry(scene_->PipeJumps[0].Record.data(), 1).Leader);
    scene_->DeleteShip(ships[0]);
    EXPECT_EQ(scene_->PipeJumps[0].Ships, std::vector<TShip*>{ships[1]});
    TickPipeJumps(scene_.get(), 10);
    EXPECT_FALSE(ships[1]->Preloaded);
}

// Through a gate flagged for the player, a ship of the player's race that
// mends its hull makes the gate the battle's exit gate; a craft does not.
TEST_F(Formation, AGateForThePlayerBecomesTheExitGateOfTheFleetThatLeavesThroughIt) {
    universe_->PlayersRace = 1;
    for (const bool mends : {false, true}) {
        SCOPED_TRACE(mends ? "a ship that mends its hull" : "a craft that does not");
        universe_->ShipClasses[1].HPregen = mends ? 1.0f : 0.0f;
        std::vector<TShip*> ships = Ships(2);
        TGate* gate = ReadyGate(gkShipJump, Vector3(0, 0, 5000));
        gate->SetVar("playerexit", 1);
        TFormation* f = DepartureThrough(ships, gate, true);
        ASSERT_GT(RunJump(f, ships, 5), 0);
        EXPECT_EQ(scene_->ExitGate, mends ? gate : nullptr);
        float exitFlag = -1;
        ASSERT_TRUE(gate->GetVar("exitgate", exitFlag));
        EXPECT_EQ(exitFlag, mends ? 1.0f : 0.0f);
        // The flag is kept in the gate's saved variables.
        const std::string path = (dir_.Path() / "gate.sav").string();
        {
            CVFile file;
            ASSERT_TRUE(file.OpenOut(path.c_str(), nullptr, false, false));
            WriteGateBlockFull(gate, &file, "");
            file.Close();
        }
        const std::string text = quarn::test::TempDir::Read(path);
        EXPECT_NE(text.find("PlayerExit 1"), std::string::npos) << text;
        gate->PlayerExit = 0;
        const size_t body = text.find("\n", text.find("TGATE"));
        CVReader reader;
        ASSERT_TRUE(reader.OpenMemory("gate.sav", text.data() + body, text.size() - body));
        gate->Load(&reader);
        EXPECT_EQ(gate->PlayerExit, 1);
        scene_->RunDeferredDeletes();
        delete gate;
        EXPECT_EQ(scene_->ExitGate, nullptr) << "forgotten with the gate";
    }
}

// The orders that move a ship and the formations: a leader taking its
// formation through a gate ignores move orders and sends nothing; a move
// order takes a member out of its formation, which starts again, and
// leaves a leader without a gate leading; clearing a ship's orders takes
// it out, leader or member.
TEST_F(Formation, MoveOrdersAndClearedOrdersTakeShipsOutOfTheirFormations) {
    shiptest::RecordingNet net;
    SetTNetLink(&net);
    std::vector<TShip*> ships = Ships(4);
    TGate* gate = ReadyGate(gkShipJump, Vector3(0, 0, 5000));
    TFormation* jump = DepartureThrough({ships[0], ships[1]}, gate, false, ships[0]);
    ASSERT_EQ(jump->Leader, ships[0]);
    ASSERT_EQ(jump->Gate, gate);
    net.appended.clear();
    ships[0]->CloseAbs(Vector3(0, 0, 9000), false);
    ships[0]->CloseShip(ships[2], 2, false);
    EXPECT_EQ(ships[0]->NumClosing, 0) << "the leader keeps to its gate";
    EXPECT_TRUE(net.appended.empty()) << "and sends nothing";
    EXPECT_EQ(jump->Leader, ships[0]);
    // A member's move order takes it out; the formation starts again.
    jump->ArrangeTime = 0.5f;
    ships[1]->CloseShip(ships[2], 2, false);
    EXPECT_EQ(ships[1]->NumClosing, 1);
    EXPECT_FALSE(jump->Contains(ships[1]));
    EXPECT_EQ(jump->ArrangeTime, 2.0f) << "restarted";
    ASSERT_FALSE(net.appended.empty()) << "the order is recorded";

    TFormation* wedge = Make({ships[2], ships[3]});
    wedge->ForLeader = ships[2];
    wedge->Start();
    ASSERT_EQ(wedge->Leader, ships[2]);
    ships[2]->CloseAbs(Vector3(0, 0, 9000), false);
    EXPECT_EQ(ships[2]->NumClosing, 1);
    EXPECT_EQ(wedge->Leader, ships[2]) << "a leader without a gate leads on";
    ships[3]->CloseAbs(Vector3(0, 0, 9000), false);
    EXPECT_FALSE(wedge->Contains(ships[3]));
    // Cleared orders take even the leader out.
    ships[3]->ClearClosing();
    EXPECT_EQ(FormationOf(scene_.get(), ships[3]), nullptr);
    ASSERT_TRUE(wedge->AddShip(ships[3]));
    ships[2]->ClearClosing();
    EXPECT_EQ(ships[2]->NumClosing, 0);
    EXPECT_FALSE(wedge->Contains(ships[2]));
    EXPECT_EQ(wedge->Leader, ships[3]) << "the formation starts again without it";
    jump->ArrangeTime = 0.5f;
    ships[0]->ClearClosing();
    EXPECT_FALSE(jump->Contains(ships[0]));
    SetTNetLink(nullptr);
}

TEST_F(Formation, TheMotionStepHoldsPlacesAndSendsALeaderToItsGatesWaitingPoint) {
    std::vector<TShip*> ships = Ships(2);
    TFormation* f = Make(ships);
    f->ForLeader = ships[0];
    f->Start();
    ASSERT_EQ(f->Leader, ships[0]);
    // Without a gate the leader holds its place; a member holds it once
    // its unit is close to its slot.
    FormationSteering(ships[0]);
    EXPECT_TRUE(ships[0]->State.Formed);
    TAIFormation& slot = ships[1]->AIUnit->DecMaker->Formation;
    slot.PositionDistance = 10000;
    FormationSteering(ships[1]);
    EXPECT_FALSE(ships[1]->State.Formed);
    slot.PositionDistance = ships[1]->Radius;
    FormationSteering(ships[1]);
    EXPECT_TRUE(ships[1]->State.Formed);
    // With an entry gate the leader heads for the point 2000 out of it.
    auto* gate = new TGate;
    gate->Position = Vector3(0, 0, 8000);
    gate->Direction = Vector3(0, 0, -1);
    ASSERT_TRUE(gate->Init(scene_.get(), gkShipJump));
    ASSERT_TRUE(gate->MakeReady());
    f->ForManeuver = kGateDepartureManeuver;
    f->ForGate = gate;
    f->Start();
    ASSERT_EQ(f->Gate, gate);
    ships[0]->AttPos.Count = 0;
    FormationSteering(ships[0]);
    EXPECT_FALSE(ships[0]->State.Formed);
    ASSERT_EQ(ships[0]->AttPos.Count, 1);
    EXPECT_FALSE(ships[0]->AttPos.Entries[0].Repels);
    EXPECT_NEAR(ships[0]->AttPos.Entries[0].Centre.z, 6000, 1e-2);
    ships[0]->PutAt(Vector3(0, 0, 6000), Vector3(0, 0, 0));
    ships[0]->AttPos.Count = 0;
    FormationSteering(ships[0]);
    EXPECT_TRUE(ships[0]->State.Formed);
}

// Every member feeds the formation's weapon (the leader's maneuver device)
// from its weapon supply while that weapon is on and not full; the leader
// charges it only so, not as one of its own weapons.
TEST_F(Formation, MembersChargeTheFormationsWeaponFromTheirWeaponSupply) {
    UDeviceType& gun = universe_->DeviceTypes[1];
    gun.Maneuver = 3;
    gun.EnergyIn = 100;
    gun.v.weapon.Charge = 5;
    universe_->DeviceTypes[7].EnergyOutput = 12;  // the weapon reactor
    UShip* lu = ShipAt(1, 1, "Lead", Vector3(0, 0, 0));
    UShip* wu = ShipAt(1, 1, "Wing", Vector3(300, 0, 0));
    UShip* ou = ShipAt(1, 1, "Outsider", Vector3(600, 0, 0));
    ASSERT_NE(lu->InstallDevice(1, 0), nullptr);
    for (UShip* u : {lu, wu, ou}) ASSERT_NE(u->InstallDevice(7, 0), nullptr);
    TScene* s = Build();
    TShip* lead = s->Ship_Find(lu, false);
    TShip* wing = s->Ship_Find(wu, false);
    TShip* outsider = s->Ship_Find(ou, false);
    for (TShip* t : {lead, wing, outsider}) {
        t->BehaviourFlags[5] = 1;
        for (int k = 1; k <= 4; ++k) {
            t->SetAutoEnergyMode(k, false, false);
            t->SetEnergyMode(k, 0, false);
        }
    }
    TFormation* f = Make({lead, wing});
    TWeapon* w = lead->FindDeviceOfType(1, false)->AsTWeapon();
    ASSERT_NE(w, nullptr);
    f->Device = w;
    w->UDev->Active = true;
    struct Case {
        const char* what;
        TShip* ship;
        bool on;
        float stored, gain;
    } cases[] = {
        {"a member", wing, true, 0, 5},
        {"the leader, once", lead, true, 0, 5},
        {"a full weapon", wing, true, 100, 0},
        {"a weapon switched off", wing, false, 0, 0},
        {"a ship outside the formation", outsider, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w->UDev->Active = c.on;
        w->EnergyStored = c.stored;
        c.ship->UpdateEnergy();
        EXPECT_NEAR(w->EnergyStored - c.stored, c.gain, 1e-4f);
        EXPECT_NEAR(c.ship->Consumption[1], c.gain, 1e-4f);
    }
}

}  // namespace
}  // namespace scenetest
