// The battle ship's own orders: starting, replacing, dropping and clearing
// an order, the Idle order afterwards, the order behaviour and the fire
// permissions with their records on host and client (a recording network
// double), the host's check of a client's order records, and the order
// lines of a saved ship.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ordersfixture.h"
#include "script/expr.h"
#include "tactics/ai/taidecmaker.h"
#include "tactics/scene/thostrequests.h"
#include "tactics/ship/trequestdrop.h"
#include "tactics/shipmotion/tmotion.h"

namespace {

using orderstest::OrdersFixture;
using shiptest::RecordingNet;

// Every order counts its events in the global pool; the ClearCommand rule
// notes the order id the ship had when it was raised.
constexpr const char* kAlpha = R"X(
Rule Event CommandInit Action "U.alphaInits := U.alphaInits + 1; U.initArg := E.arg" end
Rule Event ClearCommand Action "U.clears := U.clears + 1; U.idAtClear := O.commandid" end
Rule Event Beh_changed Action "U.behEvents := U.behEvents + 1; U.beh := E.CommandBehaviour; U.behShip := E.Ship" end
)X";
constexpr const char* kBeta = R"X(
Rule Event CommandInit Action "U.betaInits := U.betaInits + 1; U.clearsAtBetaInit := U.clears" end
)X";
constexpr const char* kIdle = R"X(
Rule Event CommandInit Action "U.idles := U.idles + 1" end
)X";

std::vector<std::string>* tapped = nullptr;
void Tap(const char* line) {
    if (tapped) tapped->push_back(line);
}

uint16_t U16(const std::vector<uint8_t>& r, size_t at) { return uint16_t(r[at] | (r[at + 1] << 8)); }

class ShipOrders : public OrdersFixture {
protected:
    void SetUp() override {
        OrdersFixture::SetUp();
        if (HasFatalFailure()) return;
        Command("Alpha", kAlpha);
        Command("Beta", kBeta);
        Command("Player_Idle", kIdle);
        ASSERT_NE(BuildBattle(), nullptr);
    }
    void TearDown() override {
        SetTNetLink(nullptr);
        OrdersFixture::TearDown();
    }
    // Starts the order with an empty argument tree (its CommandInit runs).
    static void Start(TShip* s, const char* name, int id = 1) {
        VarTree args;
        s->SetCommand(name, id, &args);
    }
    void Clear(const char* name) { global_->SetVar(name, 0); }
    RecordingNet net_;
};

TEST_F(ShipOrders, ANewOrderClearsTheOldOneBeforeItExists) {
    TShip* s = Enemy(0);
    VarTree args;
    args.SetVar("arg", 4);
    s->SetCommand("Alpha", 7, &args);
    EXPECT_EQ(OrderOf(s), "Alpha");
    EXPECT_EQ(U("alphaInits"), 1);
    EXPECT_EQ(U("initArg"), 4);
    EXPECT_EQ(Var(s, "commandid"), 7);
    cRuleSet* alpha = s->OrderRules;

    s->SetCommand("Beta", 9, &args);
    // The old order heard ClearCommand while its id still stood, before
    // the new order's CommandInit.
    EXPECT_EQ(U("clears"), 1);
    EXPECT_EQ(U("idAtClear"), 7);
    EXPECT_EQ(U("clearsAtBetaInit"), 1);
    EXPECT_EQ(U("betaInits"), 1);
    EXPECT_EQ(OrderOf(s), "Beta");
    EXPECT_EQ(Var(s, "commandid"), 9);
    // The old rule set has no owner and waits for deletion.
    EXPECT_TRUE(alpha->retired);
    EXPECT_EQ(alpha->pool, nullptr);
    EXPECT_EQ(s->GetRuleSet(), s->OrderRules);
}

TEST_F(ShipOrders, CommandInitNeedsArgumentsAndNoSavedGameBeingRead) {
    struct Case {
        const char* what;
        bool args, loading;
        int inits;
    } cases[] = {
        {"arguments", true, false, 1},
        {"no arguments", false, false, 0},
        {"arguments while a save is read", true, true, 0},
    };
    TShip* s = Enemy(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear("alphaInits");
        Clear("clears");
        scene_->LoadingSave = c.loading;
        VarTree args;
        s->SetCommand("Alpha", 3, c.args ? &args : nullptr);
        EXPECT_EQ(OrderOf(s), "Alpha");
        EXPECT_EQ(U("alphaInits"), c.inits);
        s->DropCommand();
        // Dropping raises ClearCommand, except while a save is read.
        EXPECT_EQ(U("clears"), c.loading ? 0 : 1);
        EXPECT_EQ(OrderOf(s), "");
        EXPECT_EQ(Var(s, "commandid"), 0);
        EXPECT_EQ(s->GetRuleSet(), nullptr);
        scene_->LoadingSave = false;
    }
}

TEST_F(ShipOrders, UnknownTacticsAreTracedAndAShipWithoutUnitAITakesNoOrder) {
    TShip* s = Enemy(0);
    Start(s, "Alpha");
    s->SetCommand("Gamma", 5, nullptr);
    // The old order went first; no new one came.
    EXPECT_EQ(U("clears"), 1);
    EXPECT_EQ(OrderOf(s), "");
    // (An event ends tracing, so the trace is read without one.)
    std::vector<std::string> lines;
    tapped = &lines;
    SetScriptConsoleTap(Tap);
    TraceFlag = true;
    s->SetCommand("Gamma", 5, nullptr);
    TraceFlag = false;
    SetScriptConsoleTap(nullptr);
    tapped = nullptr;
    bool traced = false;
    for (const std::string& l : lines) traced |= l.find("No command tactics Gamma for ship Enemy0") != std::string::npos;
    EXPECT_TRUE(traced) << ::testing::PrintToString(lines);

    // Without a unit AI nothing happens: the running order stays.
    Start(s, "Alpha");
    TAIUnit* unit = s->AIUnit;
    s->AIUnit = nullptr;
    Start(s, "Beta");
    s->AIUnit = unit;
    EXPECT_EQ(OrderOf(s), "Alpha");
    EXPECT_EQ(U("betaInits"), 0);
}

// After ClearCommand, ships of the player's race and of races 50 and up
// get "Idle" (its script "Player_Idle" starts); others are left without.
TEST_F(ShipOrders, ClearingGivesIdleToThePlayersRaceAndHighRacesOnly) {
    struct Case {
        const char* what;
        int race;
        bool idle;
    } cases[] = {
        {"the player's race", kOwn, true},
        {"race 50", 50, true},
        {"race 64", 64, true},
        {"race 3, not the player's", 3, false},
        {"race 49", 49, false},
    };
    TShip* s = Enemy(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(s, "Alpha");
        universe_->Races[c.race].ID = c.race;  // the demo defines a few races only
        s->uShip->SetRace(c.race);
        ASSERT_EQ(s->GetRaceIndex(), c.race);
        Clear("idles");
        Clear("clears");
        s->ClearCommand(false);
        EXPECT_EQ(U("clears"), 1);
        EXPECT_EQ(OrderOf(s), c.idle ? "Player_Idle" : "");
        EXPECT_EQ(U("idles"), c.idle ? 1 : 0);
        EXPECT_STREQ(s->PlayerCommand ? s->PlayerCommand->Name() : "", c.idle ? "Idle" : "");
        s->uShip->SetRace(kEnemy);
        s->DropCommand();
    }
}

TEST_F(ShipOrders, ClearingAShipWithoutOrderDoesNothing) {
    SetTNetLink(&net_);
    TShip* s = Own(0);
    s->DropCommand();
    ASSERT_EQ(s->OrderRules, nullptr);
    Clear("idles");
    s->ClearCommand(false);
    s->ClearCommand(true);
    EXPECT_EQ(s->OrderRules, nullptr);
    EXPECT_EQ(U("idles"), 0);
    EXPECT_TRUE(net_.appended.empty());
    EXPECT_TRUE(net_.sent.empty());
}

// On a client a request leaves the order running and sends one 3110 record
// with an empty name; without request the order ends locally and nothing
// is sent. The host drops, records once and gives Idle.
TEST_F(ShipOrders, ClearingOnClientAndHost) {
    SetTNetLink(&net_);
    TShip* s = Own(1);
    net_.host = false;
    net_.client = true;
    Start(s, "Alpha");
    s->ClearCommand(true);
    EXPECT_EQ(OrderOf(s), "Alpha");
    EXPECT_EQ(U("clears"), 0);
    ASSERT_EQ(net_.sent.size(), 1u);
    EXPECT_TRUE(net_.appended.empty());
    std::vector<uint8_t> want(39, 0);
    want[0] = 3110 & 0xFF, want[1] = 3110 >> 8;
    want[2] = uint8_t(s->GetID()), want[3] = uint8_t(s->GetID() >> 8);
    want[37] = 255;
    EXPECT_EQ(net_.sent[0], want);

    net_.sent.clear();
    s->ClearCommand(false);
    EXPECT_EQ(OrderOf(s), "");
    EXPECT_EQ(U("clears"), 1);
    EXPECT_TRUE(net_.sent.empty());
    EXPECT_TRUE(net_.appended.empty());

    // The host: the drop's record, then the Idle order's.
    net_.host = true;
    net_.client = false;
    Start(s, "Alpha");
    net_.appended.clear();
    s->ClearCommand(false);
    EXPECT_EQ(OrderOf(s), "Player_Idle");
    ASSERT_EQ(net_.appended.size(), 2u);
    EXPECT_EQ(net_.appended[0], want);
    TacticalCommandMessage idle;
    ASSERT_TRUE(ParseTacticalCommand(net_.appended[1].data(), net_.appended[1].size(), &idle));
    EXPECT_STREQ(idle.Name, "Idle");
    EXPECT_EQ(idle.GroupRace, 255);
    EXPECT_TRUE(net_.sent.empty());
}

// A script that ends its order with the event "Accomplished" or "Failed"
// clears it: the rule set goes to the deletion list, and a ship of the
// player's race is Idle again.
TEST_F(ShipOrders, AnAccomplishedOrFailedOrderIsCleared) {
    Command("Task", R"X(
Rule Event Done Action "tEvent(Accomplished, 0)" end
Rule Event Broke Action "tEvent(Failed, 0)" end
Rule Event ClearCommand Action "U.taskClears := U.taskClears + 1" end
)X");
    struct Case {
        const char* what;
        TShip* ship;
        const char* event;
        const char* after;
    } cases[] = {
        {"the player's ship accomplishes", Own(0), "Done", "Player_Idle"},
        {"the player's ship fails", Own(1), "Broke", "Player_Idle"},
        {"an enemy accomplishes", Enemy(0), "Done", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear("taskClears");
        Start(c.ship, "Task");
        cRuleSet* task = c.ship->OrderRules;
        VarTree args;
        cRuleSet::FireEvent(task, &args, c.event);
        EXPECT_EQ(U("taskClears"), 1);
        EXPECT_TRUE(task->retired);
        EXPECT_EQ(task->pool, nullptr);
        EXPECT_NE(std::find(RetiredRuleSets.begin(), RetiredRuleSets.end(), task), RetiredRuleSets.end());
        EXPECT_EQ(OrderOf(c.ship), c.after);
        EXPECT_EQ(c.ship->GetRuleSet(), c.ship->OrderRules);
    }
}

// Idle for a multiplayer player's ship: its order goes first and its unit
// AI takes the player-control bits: steering, shields and engines stay the
// player's. A team with the command panel leaves the fire to the unit AI,
// which then fires by itself; a team without it holds that too (and Idle,
// an order, is not for such a team). Outside a session the AI keeps its
// bits.
bool NoCommandPanel(const TShip*) { return false; }
bool CommandPanel(const TShip*) { return true; }

TEST_F(ShipOrders, IdleLeavesTheFireToTheUnitAIOnlyForATeamWithTheCommandPanel) {
    struct Case {
        const char* what;
        bool session;
        bool (*mayCommand)(const TShip*);
        uint32_t forbid;
        const char* order;
    } cases[] = {
        {"a team without the command panel", true, NoCommandPanel, kPlayerControl, ""},
        {"a team with the command panel", true, CommandPanel, kPlayerControl & ~uint32_t(kForbidFire), "Player_Idle"},
        {"no session", false, CommandPanel, 0, "Player_Idle"},
    };
    bool (*saved)(const TShip*) = ShipTeamMayCommand;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetTNetLink(c.session ? &net_ : nullptr);
        ShipTeamMayCommand = c.mayCommand;
        TShip* s = Enemy(1);
        s->PlayerIndex = 2;
        Clear("clears");
        Start(s, "Alpha");
        TAIDecMaker* dm = s->AIUnit->DecMaker;
        dm->Forbid = 0;
        s->SetIdleCommand();
        EXPECT_EQ(U("clears"), 1);
        EXPECT_EQ(OrderOf(s), c.order);
        EXPECT_EQ(dm->Forbid & ~(kForbidAmmoFireTo | kForbidMissiles), c.forbid);
    }
    ShipTeamMayCommand = saved;
    SetTNetLink(nullptr);
}

// An order of the player hands the player-held ship to the order's rules
// (a Close order must steer it); when the order ends the ship goes back
// to its player. Orders outside a session keep the AI's bits as they are.
TEST_F(ShipOrders, APlayersOrderSteersItsShipUntilItEnds) {
    Command("Player_Close", "Rule Event CommandInit Action \"U:closes := U:closes + 1\" end\n");
    bool (*saved)(const TShip*) = ShipTeamMayCommand;
    ShipTeamMayCommand = NoCommandPanel;
    TShip* s = Enemy(1);
    s->PlayerIndex = 2;
    TAIDecMaker* dm = s->AIUnit->DecMaker;
    SetTNetLink(&net_);
    EXPECT_TRUE(s->SetIdleCommand());
    ASSERT_EQ(dm->Forbid & kPlayerControl, kPlayerControl);
    FindCommand("Close")->Execute(s, Enemy(0), nullptr, false, false);
    EXPECT_EQ(OrderOf(s), "Player_Close");
    EXPECT_EQ(dm->Forbid & kPlayerControl, 0u) << "the order steers, fires and runs the engines";
    s->ClearCommand(false);
    EXPECT_EQ(OrderOf(s), "");
    EXPECT_EQ(dm->Forbid & kPlayerControl, kPlayerControl) << "the order ended: the player flies it";
    // Outside a session the AI's bits are the scripts' business.
    SetTNetLink(nullptr);
    dm->Forbid = kPlayerControl;
    FindCommand("Close")->Execute(s, Enemy(0), nullptr, false, false);
    EXPECT_EQ(dm->Forbid & kPlayerControl, kPlayerControl);
    ShipTeamMayCommand = saved;
}

TEST_F(ShipOrders, TheSameBehaviourTwiceIsOneRecordAndOneEvent) {
    SetTNetLink(&net_);
    TShip* s = Own(0);
    Start(s, "Alpha");  // a script order: no player command yet
    s->SetCommandBehaviour(2, false);
    EXPECT_EQ(U("behEvents"), 0);
    EXPECT_EQ(s->PlayerCommandBehaviour, 2);
    s->PlayerCommand = FindCommand("Close");  // as the player's order leaves it
    net_.appended.clear();
    s->SetCommandBehaviour(0, false);
    s->SetCommandBehaviour(0, false);
    EXPECT_EQ(s->PlayerCommandBehaviour, 0);
    EXPECT_EQ(U("behEvents"), 1);
    EXPECT_EQ(U("beh"), 0);
    EXPECT_EQ(FloatToBits(U("behShip")), s->GetID());
    ASSERT_EQ(net_.appended.size(), 1u);
    const std::vector<uint8_t> want = {3111 & 0xFF, 3111 >> 8, uint8_t(s->GetID()), uint8_t(s->GetID() >> 8), 0, 0};
    EXPECT_EQ(net_.appended[0], want);
    // The script property is the same value.
    EXPECT_EQ(Var(s, "commandbehaviour"), 0);
    s->SetVar("commandbehaviour", 1);
    EXPECT_EQ(s->PlayerCommandBehaviour, 1);

    // A client's request changes nothing locally and always goes out.
    net_.host = false;
    net_.client = true;
    net_.appended.clear();
    s->SetCommandBehaviour(1, true);
    s->SetCommandBehaviour(2, true);
    EXPECT_EQ(s->PlayerCommandBehaviour, 1);
    ASSERT_EQ(net_.sent.size(), 2u);
    EXPECT_EQ(U16(net_.sent[1], 4), 2);
    EXPECT_TRUE(net_.appended.empty());
}

// A fire permission reaches the unit AI's forbidden bits (0x80 for flag 0,
// 0x100 for flag 1) while the ship has a player command.
TEST_F(ShipOrders, FireFlagsSetTheForbiddenBitsAndTheirRecords) {
    SetTNetLink(&net_);
    TShip* s = Own(2);
    TAIDecMaker* dm = s->AIUnit->DecMaker;
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(s->PlayerCommand, nullptr);  // the player's ships start on Idle
    // At start flag 0 allows, flag 1 forbids.
    EXPECT_EQ(dm->Forbid & (kForbidAmmoFireTo | kForbidMissiles), kForbidMissiles);
    struct Case {
        int flag, value;
        uint32_t forbidden;  // of the two bits afterwards
        bool recorded;
    } cases[] = {
        {1, 1, 0, true},
        {1, 1, 0, false},  // unchanged: nothing at all
        {0, 0, kForbidAmmoFireTo, true},
        {1, 0, kForbidAmmoFireTo | kForbidMissiles, true},
        {0, 1, kForbidMissiles, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << " := " << c.value);
        net_.appended.clear();
        s->SetFireFlag(c.flag, c.value);
        EXPECT_EQ(s->FireFlags[c.flag], c.value);
        EXPECT_EQ(dm->Forbid & (kForbidAmmoFireTo | kForbidMissiles), c.forbidden);
        ASSERT_EQ(net_.appended.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            const std::vector<uint8_t> want = {3120 & 0xFF, 3120 >> 8, uint8_t(s->GetID()), uint8_t(s->GetID() >> 8),
                                               uint8_t(c.flag), uint8_t(c.value)};
            EXPECT_EQ(net_.appended[0], want);
        }
    }
    // Without a player command the bits are the AI's own.
    s->DropCommand();
    s->PlayerCommand = nullptr;
    dm->Forbid = 0;
    s->SetFireFlag(1, 1);
    EXPECT_EQ(s->FireFlags[1], 1);
    EXPECT_EQ(dm->Forbid, 0u);
    // A client changes nothing locally and sends every time.
    net_.host = false;
    net_.client = true;
    net_.appended.clear();
    s->SetFireFlag(0, 0);
    s->SetFireFlag(0, 0);
    EXPECT_EQ(s->FireFlags[0], 1);
    EXPECT_EQ(net_.sent.size(), 2u);
    EXPECT_TRUE(net_.appended.empty());
}

TEST_F(ShipOrders, AFireFlagIndexOtherThanZeroOrOneIsFatal) {
    EXPECT_EXIT(Own(0)->SetFireFlag(2, 1), testing::ExitedWithCode(3), "0 <= flag && flag < 2");
}

// A client's order records are applied on the host only to ships of the
// sending player; everything else is dropped.
TEST_F(ShipOrders, TheHostAppliesAClientsRecordsOnlyToItsOwnShips) {
    SetTNetLink(&net_);
    constexpr int kSender = 3;
    TShip* mine = Own(0);
    TShip* theirs = Own(1);
    mine->PlayerIndex = kSender;
    theirs->PlayerIndex = kSender + 1;
    TGroup* g = TGroup::Create(scene_.get(), kSender, 1);
    g->AddShip(mine);
    auto order = [](TShip* unit, TShip* target, const char* name, const TGroup* group) {
        const auto b = BuildTacticalCommand(MakeTacticalCommand(unit, target, name, group));
        return std::vector<uint8_t>(b.begin(), b.end());
    };
    auto rec = [](uint16_t id, TShip* s, std::vector<uint8_t> tail) {
        std::vector<uint8_t> r = {uint8_t(id), uint8_t(id >> 8), uint8_t(s->GetID()), uint8_t(s->GetID() >> 8)};
        r.insert(r.end(), tail.begin(), tail.end());
        return r;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
        bool applied;
    } cases[] = {
        {"Close on the sender's ship", order(mine, Enemy(0), "Close", nullptr), true},
        {"Close on another player's ship", order(theirs, Enemy(0), "Close", nullptr), false},
        {"an unknown order", order(mine, Enemy(0), "Wander", nullptr), false},
        {"a squadron order", order(mine, Enemy(0), "Squad_Attack", nullptr), false},
        {"a group order without group", order(mine, Enemy(0), "Close_Group", nullptr), false},
        {"a ship order with a group", order(mine, Enemy(0), "Close", g), false},
        {"a group order with the sender's group", order(mine, Enemy(0), "Close_Group", g), true},
        {"Guard against an enemy (refused)", order(mine, Enemy(0), "Guard", nullptr), false},
        {"the empty name clears", order(mine, nullptr, "", nullptr), true},
        {"a cut record", std::vector<uint8_t>(20, 0), false},
        {"behaviour 2", rec(3111, mine, {2, 0}), true},
        {"behaviour of another player's ship", rec(3111, theirs, {2, 0}), false},
        {"behaviour, wrong length", rec(3111, mine, {2}), false},
        {"fire flag 1", rec(3120, mine, {1, 1}), true},
        {"fire flag 2", rec(3120, mine, {2, 1}), false},
        {"fire flag of another player's ship", rec(3120, theirs, {0, 0}), false},
        {"another record", rec(3090, mine, {0, 0}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TShip::ApplyOrderRequest(scene_.get(), c.record.data(), c.record.size(), kSender), c.applied);
    }
    // What the applied records did.
    EXPECT_EQ(mine->PlayerCommandBehaviour, 2);
    EXPECT_EQ(mine->FireFlags[1], 1);
    EXPECT_EQ(theirs->PlayerCommandBehaviour, 1);
    EXPECT_EQ(theirs->FireFlags[0], 1);
    EXPECT_STREQ(theirs->PlayerCommand ? theirs->PlayerCommand->Name() : "", "Idle");
}

// A client's order on a ship that was lost on the way (its crew gave it
// up, or it is blowing up) is dropped with its reason, and the sender's
// ship keeps the order it had; the same order on a ship that stands, or on
// a wreck that was never lost, is given. A request to close on it goes the
// same way.
TEST_F(ShipOrders, TheHostDropsAClientsOrderOnAShipThatIsGone) {
    SetTNetLink(&net_);
    constexpr int kSender = 3;
    TShip* mine = Own(0);
    mine->PlayerIndex = kSender;
    TShip* target = Enemy(0);
    const struct {
        const char* what;
        bool destroyed;
        int condition;
        int behaviour;
        bool given;
    } cases[] = {
        {"a ship that stands", false, 0, 0, true},
        {"a wreck that was never lost", false, 1, 2, true},
        {"a derelict its crew gave up", true, 1, 2, false},
        {"a ship blowing up", true, 2, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(FindCommand("Idle"));
        FindCommand("Idle")->Execute(mine, nullptr, nullptr, false, false);
        target->uShip->Destroyed = c.destroyed;
        target->State.Condition = c.condition;
        target->uShip->Behaviour = c.behaviour;
        const auto b = BuildTacticalCommand(MakeTacticalCommand(mine, target, "Close", nullptr));
        RequestRefusalScope refusal;
        EXPECT_EQ(TShip::ApplyOrderRequest(scene_.get(), b.data(), b.size(), kSender), c.given);
        EXPECT_STREQ(mine->PlayerCommand ? mine->PlayerCommand->Name() : "", c.given ? "Close" : "Idle");
        EXPECT_STREQ(refusal.Reason() ? refusal.Reason() : "", c.given ? "" : "the target is gone");
        // A request to close on it, through the host's handling of a
        // player's unit requests, likewise.
        mine->CancelClose(false);
        const uint16_t from = UnitNumber(mine), to = UnitNumber(target);
        const uint8_t close[] = {uint8_t(kMsgCloseShip), uint8_t(kMsgCloseShip >> 8), uint8_t(from), uint8_t(from >> 8),
                                 uint8_t(to), uint8_t(to >> 8), 2, 2};
        RequestRefusalScope closeRefusal;
        EXPECT_EQ(ApplyPlayerUnitRequest(scene_.get(), close, sizeof close, kSender, mine->GetRaceIndex()), c.given);
        EXPECT_EQ(mine->NumClosing, c.given ? 1 : 0);
        if (c.given) EXPECT_EQ(mine->Closing[0].Ship, target);
        EXPECT_STREQ(closeRefusal.Reason() ? closeRefusal.Reason() : "", c.given ? "" : "the target is gone");
    }
    mine->CancelClose(false);
    target->uShip->Destroyed = false;
    target->State.Condition = 0;
    target->uShip->Behaviour = 0;
}

TEST_F(ShipOrders, TheHostsGroupOrderGoesToTheGroupAndRecordsOnce) {
    SetTNetLink(&net_);
    TShip* mine = Own(0);
    mine->PlayerIndex = 2;
    TGroup* g = TGroup::Create(scene_.get(), 2, 0);
    g->AddShip(mine);
    const auto b = BuildTacticalCommand(MakeTacticalCommand(mine, Enemy(1), "Close_Group", g));
    net_.appended.clear();
    ASSERT_TRUE(TShip::ApplyOrderRequest(scene_.get(), b.data(), b.size(), 2));
    EXPECT_STREQ(mine->PlayerCommand->Name(), "Close_Group");
    EXPECT_EQ(mine->PlayerCommandGroup, g);
    EXPECT_EQ(g->Leader, mine);
    EXPECT_EQ(FloatToBits(Var(mine, "commandTarget")), Enemy(1)->GetID());
    ASSERT_EQ(net_.appended.size(), 1u);
    EXPECT_EQ(net_.appended[0], std::vector<uint8_t>(b.begin(), b.end()));
}

// A ship that changes to a race makes that race's ships drop the orders
// aimed at it; other orders stay.
TEST_F(ShipOrders, ChangingRaceDropsTheNewRacesOrdersAgainstTheShip) {
    Start(Enemy(0), "Alpha");
    Enemy(0)->SetVar("commandTarget", IdToFloat(Own(2)->GetID()));
    Start(Enemy(1), "Alpha");
    Enemy(1)->SetVar("commandTarget", IdToFloat(Own(1)->GetID()));
    ASSERT_TRUE(Own(2)->SetRace(kEnemy));
    EXPECT_EQ(OrderOf(Enemy(0)), "");
    EXPECT_EQ(OrderOf(Enemy(1)), "Alpha");
}

// In the demo game the player's ships start on their "Player_Idle" script
// (which marks them waiting) and their unit AI keeps the steering; the
// other race's ships get no order.
using DemoOrders = OrdersFixture;
TEST_F(DemoOrders, ThePlayersShipsStartOnTheirIdleScript) {
    DemoCommands();
    ASSERT_NE(BuildBattle(), nullptr);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(OrderOf(Own(i)), "Player_Idle");
        EXPECT_EQ(Var(Own(i), "Waiting"), 1);
        EXPECT_EQ(Var(Own(i), "commandid"), kPlayerCommandId);
        EXPECT_STREQ(Own(i)->PlayerCommand ? Own(i)->PlayerCommand->Name() : "", "Idle");
        ASSERT_NE(DecMakerOf(Own(i)), nullptr);
        EXPECT_EQ(DecMakerOf(Own(i))->Forbid & kForbidSteer, 0u);
        EXPECT_EQ(OrderOf(Enemy(i)), "");
        EXPECT_EQ(Enemy(i)->PlayerCommand, nullptr);
    }
    // Clearing the order runs its ClearCommand rule and gives Idle again.
    Own(0)->SetVar("Waiting", 5);
    Own(0)->ClearCommand(false);
    EXPECT_EQ(OrderOf(Own(0)), "Player_Idle");
    EXPECT_EQ(Var(Own(0), "Waiting"), 1);
}

// An evacuated ship drops its order: the order's rules hear ClearCommand
// and the ship runs none afterwards.
TEST_F(ShipOrders, AnEvacuatedShipDropsItsOrder) {
    TShip* s = Own(0);
    Start(s, "Alpha", 4);
    ASSERT_EQ(OrderOf(s), "Alpha");
    Clear("clears");
    s->Evacuate(nullptr);
    EXPECT_EQ(s->Behaviour(), 2) << "a derelict";
    EXPECT_EQ(U("clears"), 1);
    EXPECT_EQ(U("idAtClear"), 4);
    EXPECT_EQ(OrderOf(s), "");
    EXPECT_EQ(Var(s, "commandid"), 0);
}

// ---------------------------------------------------------------- saved state

TEST_F(ShipOrders, OrderLinesWriteAndReadBack) {
    TShip* s = Own(0);
    TGroup* g = TGroup::Create(scene_.get(), kOwn, 3);
    g->AddShip(s);
    FindCommand("Close_Group")->Execute(s, Enemy(0), g, false, false);
    s->SetCommand("Alpha", 42, nullptr);
    s->PlayerCommandBehaviour = 2;
    const std::string text = Written([&](CVFile* f) { s->WriteOrderState(f, "\t"); });
    EXPECT_EQ(text.rfind("\tOrder \"Alpha\"\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tORDER_RULES\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tPlayerCommand \"Close_Group\"\r\n\tPlayerCommandGroup 1 3\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tPlayerCommandBehaviour 2\r\n"), std::string::npos) << text;

    // Another ship takes the lines: the order starts without CommandInit
    // and keeps its saved id; the group re-elects its leader.
    TShip* t = Own(1);
    t->DropCommand();
    t->PlayerCommand = nullptr;
    t->SetVar("commandid", 42);
    g->AddShip(t);
    t->Radius = 1000;
    Clear("alphaInits");
    const std::string error = ReadText(text, [&](CVReader* r) {
        char kw[TOKEN_BUFFER_SIZE];
        while (r->NextToken(kw) == TOKEN_IDENTIFIER) ASSERT_TRUE(t->ReadOrderKeyword(r, kw)) << kw;
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(OrderOf(t), "Alpha");
    EXPECT_EQ(U("alphaInits"), 0);
    EXPECT_EQ(Var(t, "commandid"), 42);
    EXPECT_STREQ(t->PlayerCommand ? t->PlayerCommand->Name() : "", "Close_Group");
    EXPECT_EQ(t->PlayerCommandGroup, g);
    EXPECT_EQ(g->Leader, t);
    EXPECT_EQ(t->PlayerCommandBehaviour, 2);
    EXPECT_EQ(Written([&](CVFile* f) { t->WriteOrderState(f, "\t"); }), text);
    EXPECT_FALSE(t->ReadOrderKeyword(nullptr, "Damage"));
}

TEST_F(ShipOrders, BadOrderLinesAreInputErrors) {
    TGroup::Create(scene_.get(), kOwn, 0);
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"PlayerCommand \"Wander\"", "Player command not found"},
        {"PlayerCommand Close", "Not a string"},
        {"Order 5", "Not a string"},
        {"ORDER_RULES\nEND", "No order"},
        {"PlayerCommandGroup 65 0", "Invalid race"},
        {"PlayerCommandGroup 1 1", "Invalid group index"},
        {"PlayerCommandGroup 1 4", "Invalid group index"},
        {"PlayerCommandBehaviour x", "Not an integer"},
    };
    TShip* s = Enemy(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string error = ReadText(std::string("\n") + c.text + "\n", [&](CVReader* r) {
            char kw[TOKEN_BUFFER_SIZE];
            r->NextToken(kw);
            s->ReadOrderKeyword(r, kw);
        });
        EXPECT_NE(error.find("File: battle.sav\nLine: 2\n"), std::string::npos) << error;
        EXPECT_NE(error.find(std::string("Description: ") + c.error), std::string::npos) << error;
    }
}

}  // namespace
