// The host's handling of its players' battle requests: buying and removing
// waiting ships, fitting and removing devices, jumping in, deleting
// navigation points, groups and unit orders. Each request acts only for
// the sender the transport names, on that player's own ships, within the
// budgets and limits, and lobby requests are answered with a reply code.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sessionfixture.h"

namespace {

using namespace sessiontest;

constexpr uint32_t kAnn = 10, kBob = 11;

class HostRequestsTest : public HostTest {
public:
    // The tables' set-up steps reach the host and the world.
    using HostTest::host;
    using HostTest::world;
    void SetUp() override {
        HostTest::SetUp();
        host.Block.GameState = 1;
        host.Block.JumpInTime = MPGameSettings::kNoJumpInTime;
        MPTeamSettings& t1 = DefineTeam(1, false, 1000, 100);
        t1.ShipTypeCount = 2;
        t1.ShipTypes[0] = 5;
        t1.ShipTypes[1] = 6;
        t1.MaxShips = 8;
        t1.DevTypeStock[40] = 2;
        t1.DevTypeStock[41] = 0;
        MPTeamSettings& t2 = DefineTeam(2, false, 1000, 0);
        t2.ShipTypeCount = 1;
        t2.ShipTypes[0] = 5;
        AddPlayer(0, kAnn, "Ann", 1);
        AddPlayer(1, kBob, "Bob", 2);
        scene().TypeValues = {{5, 300}, {6, 500}};
        SetDevicePrice(40, 50);
        SetDevicePrice(41, 10);
    }
    FakeBattle& scene() { return world.Scene; }
    // A fresh game for the next case of a table.
    void Reset() {
        world.Scene = FakeBattle{};
        world.HasBattle = true;
        host.Block = MPGameSettings{};
        host.Sends.clear();
        std::fill(std::begin(host.JumpInRefused), std::end(host.JumpInRefused), false);
        std::fill(std::begin(host.ChangeWait), std::end(host.ChangeWait), 0.0f);
        SetUp();
    }
    void SetDevicePrice(int type, int price) {
        world.Prices[type] = price;
        scene().DevicePrices[type] = price;
    }
    // The reply codes that reached a player, in order.
    std::vector<int> Replies(uint32_t player) const {
        std::vector<int> codes;
        for (const GameMessage& m : host.MessagesTo(player))
            if (wire::Get16(m.data(), 0) == msgid::ReplyCode) codes.push_back(m[2]);
        return codes;
    }
    int LastReply(uint32_t player) const {
        const std::vector<int> codes = Replies(player);
        return codes.empty() ? -1 : codes.back();
    }
    int Budget(uint32_t player) { return host.GetShipValueBudget(player); }
    // The player's waiting ship of its team's first type, bought through
    // the request; its team is its owner's, as in the battle.
    FakeShip& BuyFor(uint32_t player) {
        Receive(msgbuild::AddShipRequest(player, 0, player), player);
        EXPECT_EQ(LastReply(player), mpreply::Done);
        FakeShip& ship = *scene().Waiting.back();
        ship.Team = host.FindPlayer(player)->Team;
        return ship;
    }
    static GameMessage Group(uint8_t playerIndex, uint8_t group, uint8_t count, std::vector<uint16_t> units) {
        GameMessage m(37, 0);
        wire::Put16(m.data(), 0, msgid::GroupRequest);
        m[2] = playerIndex;
        m[3] = group;
        m[4] = count;
        for (size_t i = 0; i < units.size() && i < 16; ++i) wire::Put16(m.data(), 5 + 2 * i, units[i]);
        return m;
    }
    static GameMessage Unit(uint16_t id, uint16_t unit, size_t length) {
        GameMessage m(length, 0);
        wire::Put16(m.data(), 0, id);
        wire::Put16(m.data(), 2, unit);
        return m;
    }
};

// ---- Accepted requests -----------------------------------------------------

TEST_F(HostRequestsTest, OwnRequestsAreCarriedOutAndAnsweredDone) {
    // 2011: the team's second type, within the budget; the pool pays.
    Receive(msgbuild::AddShipRequest(kAnn, 1, kAnn), kAnn);
    ASSERT_EQ(scene().Waiting.size(), 1u);
    FakeShip& ship = *scene().Waiting[0];
    EXPECT_EQ(ship.Owner, 0);
    EXPECT_EQ(ship.Type, 6);
    EXPECT_EQ(Budget(kAnn), 500);
    // 2015: a device from the stock into one of the class's slots.
    ship.Slots = {0, 3};
    Receive(msgbuild::FitDeviceRequest(ship.UnitId, 40, 3, kAnn), kAnn);
    ASSERT_EQ(ship.DeviceUnits.size(), 1u);
    EXPECT_EQ(ship.DeviceUnits[0].Slot, 3);
    EXPECT_EQ(host.Block.Teams[1].DevTypeStock[40], 1);
    EXPECT_EQ(Budget(kAnn), 450);
    // 2016: taken off again: price and stock back.
    Receive(msgbuild::RemoveDeviceRequest(ship.DeviceUnits[0].Unit, kAnn), kAnn);
    EXPECT_TRUE(ship.DeviceUnits.empty());
    EXPECT_EQ(host.Block.Teams[1].DevTypeStock[40], 2);
    EXPECT_EQ(Budget(kAnn), 500);
    // 2018: the waiting ship enters at team 1's spawn point.
    const uint16_t unit = ship.UnitId;
    Receive(msgbuild::JumpInRequest(kAnn), kAnn);
    EXPECT_TRUE(ship.HasEntered);
    EXPECT_EQ(scene().Calls.back(), "jump " + std::to_string(unit) + " team 1");
    // 3003: a navigation point Ann placed.
    scene().NavPointOwner[77] = 0;
    Receive(Unit(msgid::DeleteShipRequest, 77, 4), kAnn);
    EXPECT_EQ(scene().NavPointOwner.count(77), 0u);
    // 2060: a group of her two entered ships.
    scene().AddOwned(true, 0, 1, 201);
    Receive(Group(0, 3, 2, {unit, 201}), kAnn);
    EXPECT_EQ(scene().Calls.back(), "group 0 3: " + std::to_string(unit) + " 201");
    // 3110: an order for her ship goes to the battle with her slot.
    Receive(Unit(3110, unit, 39), kAnn);
    EXPECT_EQ(scene().Calls.back(), "unit request 3110 slot 0");
    EXPECT_EQ(Replies(kAnn), (std::vector<int>(6, mpreply::Done)));
}

TEST_F(HostRequestsTest, RemovingAWaitingShipRefundsItsWholeValueAndDevices) {
    FakeShip& ship = BuyFor(kAnn);
    ship.Slots = {0, 1};
    Receive(msgbuild::FitDeviceRequest(ship.UnitId, 40, 1, kAnn), kAnn);
    ASSERT_EQ(Budget(kAnn), 1000 - 300 - 50);
    const uint16_t unit = ship.UnitId;
    Receive(msgbuild::RemoveShipRequest(kAnn, unit, kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::Done);
    EXPECT_TRUE(scene().Waiting.empty());
    EXPECT_EQ(Budget(kAnn), 1000);
    EXPECT_EQ(host.Block.Teams[1].DevTypeStock[40], 2);
}

// The devices a bought ship comes with are taken from its team's stock as
// far as the stock has them, and go back with the ship; those the stock
// could not give come with the ship but never go into the stock. Buying and
// removing ships leaves the stock as it was.
TEST_F(HostRequestsTest, ABoughtShipsDevicesComeOutOfTheStockAndGoBackWithIt) {
    MPTeamSettings& team = host.Block.Teams[1];
    team.DevTypeStock[42] = 3;
    SetDevicePrice(42, 20);
    scene().TypeDevices[5] = {40, 42, 40};
    int before[kMPDeviceTypes];
    std::copy(std::begin(team.DevTypeStock), std::end(team.DevTypeStock), before);
    auto stockAsBefore = [&] { return std::equal(std::begin(team.DevTypeStock), std::end(team.DevTypeStock), before); };

    FakeShip& first = BuyFor(kAnn);
    EXPECT_EQ(team.DevTypeStock[40], 0);
    EXPECT_EQ(team.DevTypeStock[42], 2);
    EXPECT_EQ(Budget(kAnn), 1000 - 300);
    const uint16_t firstUnit = first.UnitId;
    // Stock 40 is empty: the second ship gets its two from nowhere.
    FakeShip& second = BuyFor(kAnn);
    EXPECT_EQ(second.Fitted.size(), 3u);
    EXPECT_EQ(team.DevTypeStock[40], 0);
    EXPECT_EQ(team.DevTypeStock[42], 1);
    // One of them taken off and given back: it does not enter the stock.
    Receive(msgbuild::RemoveDeviceRequest(second.DeviceUnits[0].Unit, kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::Done);
    EXPECT_EQ(team.DevTypeStock[40], 0);
    EXPECT_EQ(Budget(kAnn), 1000 - 600 + 50) << "its price comes back";

    for (uint16_t unit : {second.UnitId, firstUnit}) {
        Receive(msgbuild::RemoveShipRequest(kAnn, unit, kAnn), kAnn);
        EXPECT_EQ(LastReply(kAnn), mpreply::Done);
    }
    EXPECT_TRUE(scene().Waiting.empty());
    EXPECT_TRUE(stockAsBefore()) << "40: " << team.DevTypeStock[40] << ", 42: " << team.DevTypeStock[42];
    EXPECT_EQ(Budget(kAnn), 1000);
}

TEST_F(HostRequestsTest, TheHostsOwnRequestsSetItsReplyCodeInsteadOfSending) {
    host.Local.PlayerId = kAnn;
    host.Block.Teams[1].AvailShipValue = 150;
    Receive(msgbuild::AddShipRequest(kAnn, 0, kAnn), 0);
    EXPECT_EQ(host.LastReplyCode, mpreply::NoValue);
    EXPECT_TRUE(host.Sends.empty());
}

// ---- Refusals -----------------------------------------------------------------

TEST_F(HostRequestsTest, BuyingIsRefusedOutsideTheListsLimitsAndBudget) {
    struct Case {
        const char* name;
        std::function<void(HostRequestsTest&)> setup;
        uint16_t row;
        int code;
    };
    const Case cases[] = {
        {"row past the team's list", [](HostRequestsTest&) {}, 2, mpreply::NoShipType},
        {"type the battle cannot make", [](HostRequestsTest& t) { t.scene().TypeValues.erase(6); }, 1,
         mpreply::NoShipType},
        {"over the budget above MinShipValue", [](HostRequestsTest& t) { t.host.Block.Teams[1].AvailShipValue = 399; },
         0, mpreply::NoValue},
        {"MaxShips of the team",
         [](HostRequestsTest& t) {
             t.host.Block.Teams[1].MaxShips = 2;
             t.scene().AddOwned(true, 2, 1, 300);
             t.scene().AddOwned(false, 2, 1, 301);
         },
         0, mpreply::TeamShipsFull},
        {"MaxShipsPerPlayer",
         [](HostRequestsTest& t) {
             t.host.Block.Teams[1].MaxShipsPerPlayer = 1;
             t.scene().AddOwned(false, 0, 1, 300);
         },
         0, mpreply::PlayerShipsFull},
        {"16 player ships in the battle",
         [](HostRequestsTest& t) {
             for (int i = 0; i < 16; ++i) t.scene().AddOwned(true, 1, 2, static_cast<uint16_t>(300 + i));
         },
         0, mpreply::BattleShipsFull},
        {"no game running", [](HostRequestsTest& t) { t.host.Block.GameState = 2; }, 0, mpreply::NoBattle},
        {"no battle scene", [](HostRequestsTest& t) { t.world.HasBattle = false; }, 0, mpreply::NoBattle},
        {"without a team", [](HostRequestsTest& t) { t.host.Block.Players[0].Team = 0; }, 0, mpreply::Unknown},
        {"a dead player", [](HostRequestsTest& t) { t.host.Block.Players[0].State = 3; }, 0, mpreply::Dead},
        {"the battle fails to make it", [](HostRequestsTest& t) { t.scene().Fails = true; }, 0,
         mpreply::NotCarriedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.setup(*this);
        const size_t before = scene().Waiting.size();
        const int budget = Budget(kAnn);
        Receive(msgbuild::AddShipRequest(kAnn, c.row, kAnn), kAnn);
        EXPECT_EQ(LastReply(kAnn), c.code);
        EXPECT_EQ(scene().Waiting.size(), before);
        EXPECT_EQ(Budget(kAnn), budget);
    }
}

TEST_F(HostRequestsTest, FittingIsRefusedForOthersShipsStockSlotsAndBudget) {
    FakeShip& own = BuyFor(kAnn);
    own.Slots = {0, 2};
    FakeShip& bobs = BuyFor(kBob);
    bobs.Slots = {0, 2};
    FakeShip& entered = scene().AddOwned(true, 0, 1, 400);
    entered.Slots = {0, 2};
    struct Case {
        const char* name;
        uint16_t unit;
        uint16_t type;
        uint8_t slot;
        uint32_t fleet;
        int code;
    };
    const Case cases[] = {
        {"another player's ship", bobs.UnitId, 40, 2, kAnn, mpreply::NotYourUnit},
        {"another player's fleet named", own.UnitId, 40, 2, kBob, mpreply::NotYourUnit},
        {"an unknown unit", 999, 40, 2, kAnn, mpreply::NotYourUnit},
        {"a ship already in the battle", 400, 40, 2, kAnn, mpreply::ShipEntered},
        {"stock 0", own.UnitId, 41, 2, kAnn, mpreply::NoStock},
        {"type outside the stock list", own.UnitId, 42, 2, kAnn, mpreply::NoStock},
        {"type 0", own.UnitId, 0, 2, kAnn, mpreply::NoStock},
        {"type past 499", own.UnitId, 500, 2, kAnn, mpreply::NoStock},
        {"a slot the class does not have", own.UnitId, 40, 7, kAnn, mpreply::NoSlot},
    };
    const int budget = Budget(kAnn);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(msgbuild::FitDeviceRequest(c.unit, c.type, c.slot, c.fleet), kAnn);
        EXPECT_EQ(LastReply(kAnn), c.code);
    }
    // Over the budget: 600 left above MinShipValue 100 is not enough for 651.
    SetDevicePrice(40, 651);
    Receive(msgbuild::FitDeviceRequest(own.UnitId, 40, 0, kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::NoValue);
    EXPECT_TRUE(own.Fitted.empty());
    EXPECT_TRUE(bobs.Fitted.empty());
    EXPECT_EQ(Budget(kAnn), budget);
    EXPECT_EQ(host.Block.Teams[1].DevTypeStock[40], 2);
}

TEST_F(HostRequestsTest, RemovalsAreRefusedForOthersUnitsAndEnteredShips) {
    FakeShip& own = BuyFor(kAnn);
    FakeShip& bobs = BuyFor(kBob);
    Receive(msgbuild::FitDeviceRequest(bobs.UnitId, 40, 0, kBob), kBob);
    // Bob's team 2 has no stock of 40: his fitting was refused.
    EXPECT_EQ(LastReply(kBob), mpreply::NoStock);
    Receive(msgbuild::FitDeviceRequest(own.UnitId, 40, 0, kAnn), kAnn);
    ASSERT_EQ(own.DeviceUnits.size(), 1u);
    const uint16_t annsDevice = own.DeviceUnits[0].Unit;
    FakeShip& entered = scene().AddOwned(true, 0, 1, 400);
    entered.Fitted.push_back({40, 50, true});
    entered.DeviceUnits.push_back({401, 1});
    struct Case {
        const char* name;
        GameMessage message;
        uint32_t sender;
        int code;
    };
    const Case cases[] = {
        {"Bob removes Ann's ship", msgbuild::RemoveShipRequest(kBob, own.UnitId, kBob), kBob, mpreply::NotYourUnit},
        {"Bob names Ann's fleet", msgbuild::RemoveShipRequest(kAnn, own.UnitId, kBob), kBob, mpreply::NotYourUnit},
        {"Ann's ship in the battle", msgbuild::RemoveShipRequest(kAnn, 400, kAnn), kAnn, mpreply::ShipEntered},
        {"unknown ship", msgbuild::RemoveShipRequest(kAnn, 999, kAnn), kAnn, mpreply::NotYourUnit},
        {"Bob takes off Ann's device", msgbuild::RemoveDeviceRequest(annsDevice, kBob), kBob, mpreply::NotYourUnit},
        {"a device of a ship in the battle", msgbuild::RemoveDeviceRequest(401, kAnn), kAnn, mpreply::ShipEntered},
        {"unknown device", msgbuild::RemoveDeviceRequest(999, kAnn), kAnn, mpreply::NotYourUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Receive(c.message, c.sender);
        EXPECT_EQ(LastReply(c.sender), c.code);
    }
    EXPECT_EQ(scene().Waiting.size(), 2u);
    EXPECT_EQ(own.DeviceUnits.size(), 1u);
    EXPECT_EQ(entered.DeviceUnits.size(), 1u);
}

// A lobby's remove request that names another player's ship, no ship, or
// a ship of a game that has ended is refused with one line and leaves
// every fleet and budget as it was; the sender learns why by the reply
// code, except for a request naming no ship at all, which the value check
// drops unanswered.
TEST_F(HostRequestsTest, ARemovalOfNoShipOfTheSendersIsRefusedWithOneLine) {
    struct Case {
        const char* name;
        uint32_t sender;
        bool annsShip;  // the request names Ann's ship (else unit 0)
        std::function<void(HostRequestsTest&)> setup;
        int code;  // -1: no answer
        const char* why;
    };
    const Case cases[] = {
        {"Bob names Ann's ship", kBob, true, [](HostRequestsTest&) {}, mpreply::NotYourUnit,
         "names a unit that is not the sender's"},
        {"no unit", kAnn, false, [](HostRequestsTest&) {}, -1, "no ship named"},
        {"the game has ended", kAnn, true, [](HostRequestsTest& t) { t.host.Block.GameState = 2; },
         mpreply::NoBattle, "no game runs"},
        {"the ended game's battle is gone", kAnn, true,
         [](HostRequestsTest& t) {
             t.host.Block.GameState = 2;
             t.world.HasBattle = false;
         },
         mpreply::NoBattle, "no game runs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        host.Guard.Advance(1);  // each case's lines within a second of their own
        const uint16_t unit = BuyFor(kAnn).UnitId;
        BuyFor(kBob);
        const int annsBudget = Budget(kAnn), bobsBudget = Budget(kBob);
        const size_t replies = Replies(c.sender).size();
        c.setup(*this);
        LogCapture log;
        Receive(msgbuild::RemoveShipRequest(c.sender, c.annsShip ? unit : 0, c.sender), c.sender);
        if (c.code < 0) {
            EXPECT_EQ(Replies(c.sender).size(), replies);
        } else {
            EXPECT_EQ(Replies(c.sender).size(), replies + 1);
            EXPECT_EQ(LastReply(c.sender), c.code);
        }
        const std::string refused = "record 2012 of player " + std::to_string(c.sender) + " refused: " + c.why;
        EXPECT_EQ(log.Count(refused), 1u) << log.Text();
        EXPECT_EQ(log.Count("multiplayer host:"), 1u) << log.Text();
        EXPECT_EQ(scene().Waiting.size(), 2u);
        for (const auto& s : scene().Waiting) EXPECT_FALSE(s->Removed || s->Returned);
        EXPECT_EQ(Budget(kAnn), annsBudget);
        EXPECT_EQ(Budget(kBob), bobsBudget);
    }
}

TEST_F(HostRequestsTest, JumpingInFollowsTheLobbysRulesOnTheHost) {
    struct Case {
        const char* name;
        std::function<void(HostRequestsTest&)> setup;
        int code;
        bool enters;
    };
    const Case cases[] = {
        {"allowed", [](HostRequestsTest&) {}, mpreply::Done, true},
        {"in PrepareTime", [](HostRequestsTest& t) { t.host.Block.PrepareTime = 5; }, mpreply::NoJumpInNow, false},
        {"the team's refusal flag", [](HostRequestsTest& t) { t.host.JumpInRefused[1] = true; }, mpreply::NoJumpInNow,
         false},
        {"the change wait", [](HostRequestsTest& t) { t.host.ChangeWait[0] = 3; }, mpreply::NoJumpInNow, false},
        {"after JumpInTime with waiting ships", [](HostRequestsTest& t) { t.host.Block.JumpInTime = 0; },
         mpreply::JumpInOver, false},
        {"no game running", [](HostRequestsTest& t) { t.host.Block.GameState = 2; }, mpreply::NoBattle, false},
        {"without a team", [](HostRequestsTest& t) { t.host.Block.Players[0].Team = 0; }, mpreply::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        FakeShip& ship = BuyFor(kAnn);
        FakeShip& bobs = BuyFor(kBob);
        c.setup(*this);
        Receive(msgbuild::JumpInRequest(kAnn), kAnn);
        EXPECT_EQ(LastReply(kAnn), c.code);
        EXPECT_EQ(ship.HasEntered, c.enters);
        EXPECT_FALSE(bobs.HasEntered) << "only the sender's ships";
    }
}

TEST_F(HostRequestsTest, JumpInWithoutWaitingShipsAndAfterLeavingATeam) {
    Receive(msgbuild::JumpInRequest(kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::NoWaitingShips);
    // JumpInTime over but nothing waiting outside: nothing to refuse.
    host.Block.JumpInTime = 0;
    Receive(msgbuild::JumpInRequest(kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::NoWaitingShips);
    // Changing team starts the left team's wait; it runs out with the clock.
    host.Block.JumpInTime = MPGameSettings::kNoJumpInTime;
    host.Block.Teams[1].TeamChangeEnabled = 2;
    Receive(msgbuild::TeamRequest(kAnn, 2), kAnn);
    ASSERT_EQ(host.Block.Players[0].Team, 2);
    FakeShip& ship = BuyFor(kAnn);
    Receive(msgbuild::JumpInRequest(kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::NoJumpInNow);
    host.Tick(2.5f);
    Receive(msgbuild::JumpInRequest(kAnn), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::Done);
    EXPECT_TRUE(ship.HasEntered);
}

// ---- Bad input ------------------------------------------------------------------

TEST_F(HostRequestsTest, ForgedSendersAndUnknownPlayersGetNothingDone) {
    // Bob claims to be Ann, or names her as the buyer; a stranger asks.
    Receive(msgbuild::AddShipRequest(kAnn, 0, kAnn), kBob);
    Receive(msgbuild::AddShipRequest(kBob, 0, kAnn), kBob);
    Receive(msgbuild::JumpInRequest(kAnn), kBob);
    Receive(msgbuild::AddShipRequest(99, 0, 99), 99);
    Receive(msgbuild::FitDeviceRequest(1, 40, 0, 99), 99);
    EXPECT_TRUE(scene().Waiting.empty());
    EXPECT_TRUE(scene().Calls.empty());
    EXPECT_TRUE(Replies(kAnn).empty());
    EXPECT_TRUE(Replies(99).empty());
    // Bob naming a different fleet than his own id is answered, not done.
    Receive(msgbuild::AddShipRequest(kAnn, 0, kBob), kBob);
    EXPECT_EQ(LastReply(kBob), mpreply::NotYourUnit);
    EXPECT_TRUE(scene().Waiting.empty());
}

TEST_F(HostRequestsTest, GroupsTakeOnlyTheSendersEnteredShipsAndAtMost16) {
    for (uint16_t u = 500; u < 520; ++u) scene().AddOwned(true, 0, 1, u);
    scene().AddOwned(true, 1, 2, 600);
    scene().AddOwned(false, 0, 1, 601);
    struct Case {
        const char* name;
        GameMessage message;
        int code;
        std::string call;  // empty: the battle is not asked
    };
    std::vector<uint16_t> many;
    for (uint16_t u = 500; u < 516; ++u) many.push_back(u);
    std::string all16 = "group 0 1:";
    for (uint16_t u : many) all16 += " " + std::to_string(u);
    const Case cases[] = {
        {"a count byte past 16 drops the message", Group(0, 1, 17, many), -1, ""},
        {"16 ships", Group(0, 1, 16, many), mpreply::Done, all16},
        {"another's ship, unknown and waiting units left out", Group(0, 2, 5, {500, 600, 999, 601, 501}),
         mpreply::Done, "group 0 2: 500 501"},
        {"a repeated unit counts once", Group(0, 3, 2, {500, 500}), mpreply::NotYourUnit, ""},
        {"player byte of another record", Group(1, 1, 2, {500, 501}), mpreply::NotYourUnit, ""},
        {"group index past the four places", Group(0, 4, 2, {500, 501}), mpreply::Unknown, ""},
        {"only other players' ships", Group(0, 1, 2, {600, 601}), mpreply::NotYourUnit, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene().Calls.clear();
        Receive(c.message, kAnn);
        EXPECT_EQ(LastReply(kAnn), c.code);
        EXPECT_EQ(scene().Calls.empty() ? std::string() : scene().Calls.back(), c.call);
    }
}

TEST_F(HostRequestsTest, NavigationPointsAndUnitRequestsCarryTheSendersSlot) {
    scene().NavPointOwner[70] = 1;  // Bob's
    Receive(Unit(msgid::DeleteShipRequest, 70, 4), kAnn);
    EXPECT_EQ(LastReply(kAnn), mpreply::NotYourUnit);
    EXPECT_EQ(scene().NavPointOwner.count(70), 1u);
    Receive(Unit(msgid::DeleteShipRequest, 70, 4), kBob);
    EXPECT_EQ(LastReply(kBob), mpreply::Done);
    // The 3000 range goes to the battle with the transport's sender; the
    // battle's owner test decides. Wrong lengths never reach it.
    Receive(Unit(3020, 5, 8), kBob);
    EXPECT_EQ(scene().Calls.back(), "unit request 3020 slot 1");
    scene().Calls.clear();
    Receive(Unit(3020, 5, 9), kBob);
    Receive(Unit(3020, 5, 8), 99);
    host.Block.GameState = 2;
    Receive(Unit(3020, 5, 8), kBob);
    EXPECT_TRUE(scene().Calls.empty());
}

}  // namespace
