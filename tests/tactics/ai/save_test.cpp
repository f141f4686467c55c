// The AI's blocks of a saved battle: a race AI with tactics, variables,
// units, events and decision makers with every sub-block written, read into
// a new race AI and written again gives the same bytes and raises no
// "AIInit"; range requests keep their band (old lines without it still
// read); bad blocks are input errors naming the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "rulesfixture.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "script/ruleset.h"
#include "support/tempdir.h"
#include "tactics/ai/taievents.h"
#include "support/savetext.h"

namespace {

using aitest::RulesFixture;

using quarn::test::InputErrorSeen;
using quarn::test::ThrowInputError;

std::string Hex(const Vars* v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v ? v->GetID() : 0u);
    return b;
}

class AISave : public RulesFixture {
protected:
    void TearDown() override {
        SetInputErrorHook(nullptr);
        RulesFixture::TearDown();
    }
    void AddTactic() {
        cRuleSet* tactic = Rules(R"X(Rule Name Watch Event CO_HullLow Action "U.seen := 1" end
                                     Rule Event AIInit Action "1" end)X",
                                 "Patrol");
        ASSERT_NE(tactic, nullptr);
    }
    std::string Write(const TAIRace* ai) {
        const std::string path = (dir_.Path() / "airace.txt").string();
        CVFile f;
        EXPECT_TRUE(f.OpenOut(path.c_str(), nullptr, false, false));
        ai->WriteState(&f, "\t");
        f.Close();
        return quarn::test::TempDir::Read(path);
    }
    // Reads a TAIRACE block (with its head) into the race AI.
    void Read(TAIRace* ai, const std::string& text, const char* name = "airace.sav") {
        CVReader r;
        ASSERT_TRUE(r.OpenMemory(name, text.data(), text.size()));
        char tok[TOKEN_BUFFER_SIZE];
        ASSERT_EQ(r.NextToken(tok), TOKEN_IDENTIFIER);
        ASSERT_EQ(std::string(tok), "TAIRACE");
        ASSERT_EQ(r.NextToken(tok), TOKEN_INTEGER);
        ai->ReadState(&r);
    }
    // The input error a TAIRACE body gives, or "" when it reads.
    std::string ErrorOf(const std::string& body) {
        SetInputErrorHook(ThrowInputError);
        try {
            Read(AI(kOwn), "TAIRACE 1\r\n" + body + "END\r\n", "bad.sav");
        } catch (const InputErrorSeen& e) {
            SetInputErrorHook(nullptr);
            return e.text;
        }
        SetInputErrorHook(nullptr);
        return "";
    }

    quarn::test::TempDir dir_;
};

TEST_F(AISave, ARaceAIWrittenReadAndWrittenAgainIsTheSame) {
    AddTactic();
    MissionRules(R"X(Rule Event AIInit Action "U.inits := U.inits + 1" end)X");
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    s->BattleType = 1;
    TAIRace* ai = AI(kOwn);
    ai->SetTactics("Patrol", nullptr);
    ASSERT_NE(ai->Tactics, nullptr);
    ai->Tactics->DisableRules("Watch");
    ai->VARS->SetVar("wave", 3);
    ai->FirstTPTurn = false;
    ai->TPCounter = 7;
    ai->COCounter = 11;
    ai->AutoEnemy = false;
    ai->Relations[5] = 6;

    TAIUnit* lead = UnitOf(kOwn, Own(0));
    TAIUnit* wing = UnitOf(kOwn, Own(1));
    TAIUnit* third = UnitOf(kOwn, Own(2));
    ASSERT_TRUE(lead && wing && third);
    ASSERT_TRUE(lead->DecMaker && wing->DecMaker && third->DecMaker);
    lead->ForbidFirePurp[2] = lead->ForbidFirePurp[5] = true;
    lead->CriticalDamageEventRequest = 0.25f;
    lead->Events->COCounter = 11;
    lead->Events->HullLow.LastTrue = 9;
    lead->Events->DeviceDisabled.DeviceLastTrue[3] = 10;
    lead->Events->DeviceDestroyed.DeviceLastTrue[0] = -7;
    lead->DetectionEventRequest = true;
    lead->OverforceEventRequest = 1.5f;
    lead->ShipInRangeEventRequest = 3;
    lead->ShipInRangeBand = 2;
    lead->NoShipsInRangeEventRequest = 1;
    lead->NoShipsInRangeBand = 4;

    TAIDecMaker* d = lead->DecMaker;
    d->Enabled = false;
    d->Forbid = 0x840;
    d->Territory = TAITerritory{Enemy(0), 100, 2000.5f, 4000, 0.75f, 2, true, 3.25f, Vector3{1, -2, 3.5f}};
    d->Command.MoveTo = true;
    d->Command.MoveToShip = Enemy(1);
    d->Command.MoveToBand = 3;
    d->Command.Detour = true;
    d->Command.MoveToIntensity = 0.8f;
    d->Command.Approaching = true;
    d->Command.AwayFrom[0] = TAIAwayFrom{Enemy(2), 2};
    d->Command.AwayFrom[2] = TAIAwayFrom{Enemy(0), 5};
    d->Command.AwayFromIntensity = 0.6f;
    d->Command.FireTo.Active = true;
    d->Command.FireTo.Ship = Enemy(0);
    d->Command.FireTo.Purpose = 2;
    d->Command.Guard.Active = true;
    d->Command.Guard.Ship = Own(2);
    d->Command.Guard.Radius = 500;
    d->Command.Guard.Intensity = 0.5f;
    d->Command.EngineMode = 2;
    d->Formation.IsLeader = true;
    d->Formation.FormationID = 1;
    d->Formation.Type = 2;
    d->Formation.FollowerCount = 1;
    d->Formation.Follower[0] = wing;
    d->ShieldOnTime = 12.125;
    d->EngineChangeTo = true;
    d->EngineChangeTime = 13.5;
    TAIFormation& w = wing->DecMaker->Formation;
    w.IsLeader = false;
    w.LeaderUnit = lead;
    w.Index = 0;
    w.DecayRadius = 300;
    w.Intensity = 0.9f;
    w.ForceRot = true;
    w.PositionDistance = 42.5f;
    w.PreviousDistance = 40;
    w.PreviousPosition = Vector3{10, 20, -30};
    third->DecMaker->Command.MoveTo = true;
    third->DecMaker->Command.MoveToPosition = Vector3{-100, 0, 2500.25f};

    const std::string first = Write(ai);
    for (const char* block : {"TAIRACE 1", "VARS", "Tactics \"Patrol\"", "TACTICS_RULES", "TAIUNIT", "EVENTS",
                              "DECMAKER", "TERRITORY", "COMMAND", "FORMATION", "MoveToShip", "MoveToPosition <",
                              "AwayFrom ", "FireTo ", "Guard ", "Follower ", "LeaderUnit ",
                              "ShipInRangeEventRequest 3 2", "NoShipsInRangeEventRequest 1 4", "ForbidFirePurp 2 5 ;"})
        EXPECT_NE(first.find(block), std::string::npos) << block << "\n" << first;

    delete ai;
    ASSERT_EQ(s->AIRaces[kOwn], nullptr);
    ASSERT_TRUE(s->AddAIRace(kOwn));
    TAIRace* again = AI(kOwn);
    ASSERT_NE(again, nullptr);
    Read(again, first.substr(first.find("TAIRACE")));
    EXPECT_EQ(Write(again), first);
    global_->SetVar("inits", 0);
    again->TacticsTick();
    EXPECT_EQ(U("inits"), 0) << "a loaded battle raises no AIInit";
}

// A battle whose ships took their unit ids in another order than in the
// saved one (a fresh start, with ships that joined later): both races'
// blocks read back into new race AIs give every ship its saved unit id
// again, and written again they are the same, the territory centres and
// the order of the units included. A block without unit ids (older saves)
// still reads, its units keep the ids they have.
TEST_F(AISave, BlocksReadIntoABattleWithOtherUnitIdsGiveTheSavedIdsBack) {
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    TAIDecMaker* own = DecMakerOf(Own(1));
    TAIDecMaker* enemy = DecMakerOf(Enemy(2));
    ASSERT_TRUE(own && enemy);
    own->Territory = TAITerritory{Enemy(2), 100, 2000, 4000, 0.5f, 1, true, 2.5f, Vector3{1, 2, 3}};
    enemy->Territory = TAITerritory{Own(0), 50, 900, 1800, 0.25f, 2, false, 0, Vector3{0, 0, 0}};
    TShip* all[] = {Own(0), Own(1), Own(2), Enemy(0), Enemy(1), Enemy(2)};
    int saved[6] = {};
    for (int i = 0; i < 6; ++i) saved[i] = all[i]->UnitSlot;
    const std::string ownFirst = Write(AI(kOwn)), enemyFirst = Write(AI(kEnemy));
    ASSERT_NE(ownFirst.find("Center " + Hex(Enemy(2))), std::string::npos) << ownFirst;
    ASSERT_NE(enemyFirst.find("Center " + Hex(Own(0))), std::string::npos) << enemyFirst;

    // The loading battle: the same ships under other unit ids, one id
    // beyond the saved ones.
    const auto reload = [&](const std::string& ownText, const std::string& enemyText) {
        delete AI(kOwn);
        delete AI(kEnemy);
        const int fresh[6] = {5, 1, 9, 2, 6, 3};
        for (TShip*& slot : s->UnitSlots) slot = nullptr;
        for (int i = 0; i < 6; ++i) {
            all[i]->UnitSlot = fresh[i];
            s->UnitSlots[fresh[i]] = all[i];
        }
        ASSERT_TRUE(s->AddAIRace(kOwn));
        ASSERT_TRUE(s->AddAIRace(kEnemy));
        Read(AI(kOwn), ownText.substr(ownText.find("TAIRACE")));
        Read(AI(kEnemy), enemyText.substr(enemyText.find("TAIRACE")));
    };
    reload(ownFirst, enemyFirst);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(all[i]->UnitSlot, saved[i]) << all[i]->GetName();
        EXPECT_EQ(s->UnitSlots[saved[i]], all[i]) << all[i]->GetName();
        for (int race : {kOwn, kEnemy}) {
            TAIUnit* u = UnitOf(race, all[i]);
            ASSERT_NE(u, nullptr) << all[i]->GetName();
            EXPECT_EQ(u->Ship, all[i]);
            EXPECT_EQ(u->UnitID, saved[i]);
            if (u->DecMaker) EXPECT_EQ(u->DecMaker->UnitID, saved[i]);
        }
    }
    EXPECT_EQ(Write(AI(kOwn)), ownFirst);
    EXPECT_EQ(Write(AI(kEnemy)), enemyFirst);
    ASSERT_NE(DecMakerOf(Own(1)), nullptr);
    EXPECT_EQ(DecMakerOf(Own(1))->Territory.Center, Enemy(2));
    ASSERT_NE(DecMakerOf(Enemy(2)), nullptr);
    EXPECT_EQ(DecMakerOf(Enemy(2))->Territory.Center, Own(0));

    // Blocks without the unit id lines: the loading battle's ids stay.
    const auto withoutIds = [](std::string text) {
        for (size_t at; (at = text.find("\t\t\tUnitID ")) != std::string::npos;)
            text.erase(at, text.find('\n', at) + 1 - at);
        return text;
    };
    const std::string ownOld = withoutIds(ownFirst), enemyOld = withoutIds(enemyFirst);
    ASSERT_EQ(ownOld.find("UnitID"), std::string::npos);
    reload(ownOld, enemyOld);
    EXPECT_EQ(Own(0)->UnitSlot, 5);
    EXPECT_EQ(Enemy(2)->UnitSlot, 3);
    EXPECT_EQ(DecMakerOf(Own(1))->Territory.Center, Enemy(2));
    EXPECT_EQ(DecMakerOf(Enemy(2))->Territory.Center, Own(0));
}

// The band of a pending range request is written after its mode; a line
// without it (older saves) reads as band 5.
TEST_F(AISave, RangeRequestsKeepTheirBand) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string head = "\tTAIUNIT " + Hex(Own(0)) + "\r\n";
    const struct {
        const char* line;
        int shipMode, shipBand, noneMode, noneBand;
    } cases[] = {
        {"\t\tShipInRangeEventRequest 2 3\r\n\t\tNoShipsInRangeEventRequest 1 4\r\n", 2, 3, 1, 4},
        {"\t\tShipInRangeEventRequest 2\r\n\t\tNoShipsInRangeEventRequest 3\r\n", 2, 5, 3, 5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(ErrorOf(head + c.line + "\tEND\r\n"), "") << c.line;
        TAIUnit* u = UnitOf(kOwn, Own(0));
        EXPECT_EQ(u->ShipInRangeEventRequest, c.shipMode) << c.line;
        EXPECT_EQ(u->ShipInRangeBand, c.shipBand) << c.line;
        EXPECT_EQ(u->NoShipsInRangeEventRequest, c.noneMode) << c.line;
        EXPECT_EQ(u->NoShipsInRangeBand, c.noneBand) << c.line;
    }
}

TEST_F(AISave, BadBlocksAreInputErrorsNamingFileAndLine) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string unit = "\tTAIUNIT " + Hex(Own(0)) + "\r\n";
    const std::string dm = unit + "\t\tDECMAKER\r\n\t\t\tCOMMAND\r\n";
    const std::string e1 = Hex(Enemy(1));
    std::string followers = unit + "\t\tDECMAKER\r\n\t\t\tFORMATION\r\n\t\t\t\tFormationID 1\r\n";
    for (int i = 0; i < 11; ++i) followers += "\t\t\t\tFollower " + Hex(Own(1)) + "\r\n";
    const struct {
        std::string body;
        const char* message;
        int line;
    } cases[] = {
        {dm + "\t\t\t\tMoveToShip " + e1 + " 7 0 1 0 0\r\n", "Invalid range", 5},
        {dm + "\t\t\t\tAwayFrom " + e1 + " 0\r\n", "Invalid range", 5},
        {dm + "\t\t\t\tAwayFrom " + e1 + " 2\r\n\t\t\t\tAwayFrom " + e1 + " 2\r\n\t\t\t\tAwayFrom " + e1 +
             " 2\r\n\t\t\t\tAwayFrom " + e1 + " 2\r\n",
         "Too many awayfroms", 8},
        {dm + "\t\t\t\tFireTo " + e1 + " 9\r\n", "Invalid purpose", 5},
        {dm + "\t\t\t\tFireTo 0x00000000 1\r\n", "No object", 5},
        {dm + "\t\t\t\tGuard 0xF7FFFFF0 1 1\r\n", "Object not found", 5},
        {dm + "\t\t\t\tMoveToShip " + Hex(Own(0)->FirstDevice()) + " 2 0 1 0 0\r\n", "Not a ship", 5},
        {unit + "\t\tForbidFirePurp 1 9 ;\r\n", "Id out of range", 3},
        {unit + "\t\tUnitID 30\r\n", "Id out of range", 3},
        {unit + "\t\tUnitID 0\r\n", "Id out of range", 3},
        {followers, "Too many followers", 16},
        {"\tTACTICS_RULES\r\n", "No tactics", 2},
        {"\tTAIUNIT 0x00000000\r\n", "No object", 2},
        {"\tWobble 1\r\n", "Invalid keyword", 2},
        {"\t12\r\n", "Not an identifier", 2},
        {unit + "\t\tEVENTS\r\n\t\t\tCO_Sneezing 3\r\n", "Invalid keyword", 4},
        // A unit that leads no formation (earlier cases made Own0 a leader).
        {"\tTAIUNIT " + Hex(Own(2)) + "\r\n\t\tDECMAKER\r\n\t\t\tFORMATION\r\n\t\t\t\tType 1\r\n", "Invalid keyword", 5},
    };
    for (const auto& c : cases) {
        const std::string text = ErrorOf(c.body);
        EXPECT_NE(text.find(std::string("Description: ") + c.message), std::string::npos) << c.body << "\n" << text;
        EXPECT_NE(text.find("File: bad.sav"), std::string::npos) << text;
        EXPECT_NE(text.find("Line: " + std::to_string(c.line) + "\n"), std::string::npos) << c.body << "\n" << text;
    }
}

// A crowded battle: 29 units in use and one more ship, which stays outside
// the AI. Asteroids and navigation points never take a unit. The race's
// block still reads back, and blocks of saves whose asteroids had units are
// read and dropped; a block naming an AI ship without a unit, or cut short,
// is an input error.
TEST_F(AISave, ACrowdedBattleSavesAndLoadsWithTheShipOutsideTheAI) {
    TScene* s = BuildBattle();
    ASSERT_NE(s, nullptr);
    const float yellow[4] = {1, 1, 0, 1};
    TShip* rock = s->Ship_Add(ShipAt(20, -1, "Rock", Vector3(-3000, 0, 0)), true);
    TShip* mark = s->Ship_AddNavigPoint("Mark", Vector3(-3000, 0, 900), yellow, kOwn, 0, true, false);
    ASSERT_TRUE(rock && mark);
    EXPECT_EQ(rock->UnitSlot, 0);
    EXPECT_EQ(mark->UnitSlot, 0);
    std::vector<TShip*> added;
    for (int i = 0; i < 24; ++i)
        added.push_back(s->Ship_Add(ShipAt(1, kOwn, ("Extra" + std::to_string(i)).c_str(),
                                           Vector3(-2000.0f, 0, 300.0f * float(i))),
                                    true));
    for (int i = 1; i < kUnitSlots; ++i) EXPECT_NE(s->UnitSlots[i], nullptr) << "slot " << i;
    TShip* outside = added.back();
    ASSERT_NE(outside, nullptr);
    EXPECT_EQ(outside->UnitSlot, 0);

    const std::string first = Write(AI(kOwn));
    EXPECT_EQ(first.find("TAIUNIT " + Hex(outside)), std::string::npos);
    EXPECT_EQ(first.find("TAIUNIT " + Hex(rock)), std::string::npos);
    delete AI(kOwn);
    ASSERT_TRUE(s->AddAIRace(kOwn));
    EXPECT_EQ(ErrorOf(first.substr(first.find("TAIRACE 1") + 9)), "");
    EXPECT_EQ(Write(AI(kOwn)), first);

    // An older save's block for the asteroid reads and changes nothing.
    const std::string old = "\tTAIUNIT " + Hex(rock) +
                            "\r\n\t\tForbidFirePurp ;\r\n\t\tCriticalDamageEventRequest 0\r\n\tEND\r\n";
    EXPECT_EQ(ErrorOf(old), "");
    EXPECT_EQ(rock->UnitSlot, 0);

    const struct {
        std::string body;
        const char* message;
        int line;
    } cases[] = {
        {"\tTAIUNIT " + Hex(outside) + "\r\n\tEND\r\n", "Not an AI unit", 2},
        {"\tTAIUNIT " + Hex(Own(0)) + "\r\n\t\tForbidFirePurp ;\r\n\t\tCriticalDamageEventRequest", "Unexpected end of file", 4},
    };
    for (const auto& c : cases) {
        SetInputErrorHook(ThrowInputError);
        std::string text;
        try {
            Read(AI(kOwn), "TAIRACE 1\r\n" + c.body, "bad.sav");
        } catch (const InputErrorSeen& e) {
            text = e.text;
        }
        SetInputErrorHook(nullptr);
        EXPECT_NE(text.find(std::string("Description: ") + c.message), std::string::npos) << c.body << "\n" << text;
        EXPECT_NE(text.find("File: bad.sav"), std::string::npos) << text;
        EXPECT_NE(text.find("Line: " + std::to_string(c.line) + "\n"), std::string::npos) << c.body << "\n" << text;
    }
}

}  // namespace
