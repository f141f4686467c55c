// The scene-object built-ins on a real battle: finding objects by name,
// bringing ships and fleets in (all descendants or direct children only),
// taking ships out, the host's appearance records and the player's race.
#include <strings.h>

#include <algorithm>

#include "battlefixture.h"
#include "tactics/gates/tgate.h"
#include "tactics/ship/tship.h"
#include "universe/uuniverse.h"

using namespace battletest;

namespace {

// The tests place campaign ships and fleets in or outside the battle location, call Build(), and
// then move them in and out of the battle through script calls. Each campaign ship and its battle
// ship are separate objects, and the checks follow the link between them with BattleShipOf() and
// uShip. Results are object ids, turned back into pointers with Vars::FromID(). Objects made
// directly under the universe start outside the battle, which lets a later appear() show its
// effect.
class SceneObjects : public BattleBuiltins {
protected:
    // Ship names of the battle, in list order.
    bool InBattle(const char* name) {
        // Kept in a local so that begin and end come from the same list.
        const auto names = ShipNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

TEST_F(SceneObjects, AppearTakesAFleetsDescendantsAppearFleetOnlyItsDirectShips) {
    // Both fleets have the same shape, ships at the top and one nested in a wing, so the two
    // built-ins can be compared on what they do with the nested ship.
    UFleet* fleet = NewFleet(universe_.get(), "Reserve");
    UFleet* wing = NewFleet(fleet, "Reserve Wing");
    NewUShip(1, 1, "Top A", fleet);
    NewUShip(1, 1, "Top B", fleet);
    NewUShip(1, 1, "Nested", wing);
    UFleet* other = NewFleet(universe_.get(), "Second");
    UFleet* otherWing = NewFleet(other, "Second Wing");
    NewUShip(1, 1, "Second Top", other);
    NewUShip(1, 1, "Second Nested", otherWing);
    Build();
    EXPECT_EQ(Eval("appear(" + Ref("f", fleet) + ")"), 1);
    for (const char* n : {"Top A", "Top B", "Nested"}) EXPECT_TRUE(InBattle(n)) << n;
    // The 4 is the number of the selection that receives the ships that came.
    EXPECT_EQ(Eval("appearFleet(" + Ref("g", other) + ", 4)"), 1);
    EXPECT_TRUE(InBattle("Second Top"));
    EXPECT_FALSE(InBattle("Second Nested")) << "only direct children";
    // The fleet moved under the battle location; the selection lists the ship.
    EXPECT_EQ(other->parent, location_);
    const Selection& sel = global_->GetSelection(4);
    ASSERT_EQ(sel.count, 1);
    // The selection holds the id of the battle ship, not of its campaign ship.
    EXPECT_EQ(Vars::FromID(sel.entries[0].value), BattleShipOf(static_cast<UShip*>(universe_->FindByName("Second Top"))));
    EXPECT_FLOAT_EQ(sel.entries[0].weight, 1.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneObjects, MissionShipsMoveUnderTheBattleLocationOthersStay) {
    UFleet* elsewhere = NewFleet(universe_.get(), "Elsewhere");
    UShip* own = NewUShip(1, 1, "Stays", elsewhere);
    UShip* visitor = NewUShip(1, 2, "Visitor", elsewhere);
    // This flag alone makes the difference: both ships start in the same fleet, and only the
    // flagged one is moved under the battle location.
    visitor->fromMission = true;
    Build();
    const float a = Eval("appear(" + Ref("a", own) + ")");
    const float b = Eval("appear(" + Ref("b", visitor) + ")");
    EXPECT_EQ(own->parent, elsewhere);
    EXPECT_EQ(visitor->parent, location_);
    // appear() on a single ship returns the battle ship's id; on a fleet it returns 1.
    EXPECT_EQ(Vars::FromID(a), BattleShipOf(own));
    EXPECT_EQ(Vars::FromID(b), BattleShipOf(visitor));
    EXPECT_NE(BattleShipOf(visitor), nullptr);
}

TEST_F(SceneObjects, AShipThatCannotBeMadeIsReportedAndTheOthersStillCome) {
    UFleet* fleet = NewFleet(universe_.get(), "Mixed");
    auto* broken = new UShip;  // no class: no battle ship can be made of it
    ASSERT_TRUE(broken->Init());
    broken->SetName("Broken");
    broken->Class = nullptr;
    broken->SetParent(fleet, 0);
    NewUShip(1, 1, "Sound", fleet);
    Build();
    // The fleet call succeeds although one member failed, whereas the same broken ship on its own
    // gives 0 below.
    EXPECT_EQ(Eval("appear(" + Ref("f", fleet) + ")"), 1);
    EXPECT_TRUE(OneErrorSaying("Cannot create ship"));
    EXPECT_TRUE(InBattle("Sound"));
    EXPECT_EQ(Eval("appear(" + Ref("b", broken) + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Cannot create ship"));
    EXPECT_EQ(Eval("appearFleet(" + Ref("f", fleet) + ", 3)"), 1);
    EXPECT_TRUE(OneErrorSaying("Cannot create ship"));
    // "Sound" was already in the battle from the first call and is still listed.
    EXPECT_EQ(global_->GetSelection(3).count, 1) << "only the ship that came";
}

TEST_F(SceneObjects, BadArgumentsTable) {
    Build();
    UFleet* fleet = NewFleet(universe_.get(), "F");
    UShip* u = ShipAt(1, 1, "Lone");
    struct Case {
        std::string call;
        const char* error;
    };
    // The rows separate three refusals: 5 is no object, the location is a universe object of the
    // wrong kind, and a ship is refused where a fleet is needed. Race 65 is out of range.
    const Case cases[] = {
        {"appear(5)", "Parameter 1: Not a universe object"},
        {"appear(" + Ref("loc", location_) + ")", "Parameter 1: Ship or fleet expected"},
        {"appearFleet(5, 1)", "Parameter 1: Not a universe object"},
        {"appearFleet(" + Ref("s", u) + ", 1)", "Parameter 1: Not the expected object type"},
        {"disappear(" + Ref("fl", fleet) + ")", "Parameter 1: Not a ship"},
        {"setPlayersRace(65)", "Parameter 1: Invalid race ID"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), 0) << c.call;
        EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
    }
}

TEST_F(SceneObjects, DisappearReturnsTheCampaignShipOrZeroAndRemovesEither) {
    UShip* u = ShipAt(1, 1, "Leaving");
    Build();
    TShip* ship = BattleShipOf(u);
    ASSERT_NE(ship, nullptr);
    // The battle ship goes in and its campaign ship comes back, so a script can still refer to the
    // ship after it has left.
    EXPECT_EQ(Vars::FromID(Eval("disappear(" + Ref("s", ship) + ")")), u);
    EXPECT_FALSE(InBattle("Leaving"));
    // A ship without campaign ship: removed all the same, result 0.
    TShip* bare = scene_->Ship_Create(1, 0, 1, "Bare", 0);
    ASSERT_NE(bare, nullptr);
    // The link is cut only for the call and then restored. The object is written to after its
    // removal, so disappear must take it off the list without destroying it.
    UShip* keep = bare->uShip;
    bare->uShip = nullptr;
    const std::string ref = Ref("b", bare);
    EXPECT_EQ(Eval("disappear(" + ref + ")"), 0);
    bare->uShip = keep;
    bool active = false;
    // Only addresses are compared, so the search does not depend on the ship's name or links.
    for (TShip* s = scene_->Ships.First; s; s = s->Next) active |= s == bare;
    EXPECT_FALSE(active);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(SceneObjects, NamesAreFoundByKeyWithoutCaseAndIsnameComparesDisplayNames) {
    UShip* u = ShipAt(1, 1, "Picket");
    // Key and display name are made different on purpose, so the checks show which of them each
    // built-in reads.
    u->DisplayName = "The Picket";
    UShip* hidden = NewUShip(2, 2, "Hidden One", mission_->HiddenRoot);
    Build();
    TShip* ship = BattleShipOf(u);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(Vars::FromID(Eval("get(\"PICKET\")")), ship);
    // Both names of the look-up return the same id for the same object.
    EXPECT_EQ(Eval("get(\"PICKET\")"), Eval("getSceneObj(\"picket\")"));
    EXPECT_EQ(Eval("get(\"Nobody\")"), 0);
    EXPECT_EQ(Vars::FromID(Eval("gethidden(\"hidden one\")")), hidden);
    EXPECT_EQ(Eval("gethidden(\"Picket\")"), 0) << "only below the hidden root";
    const std::string s = Ref("s", ship);
    EXPECT_EQ(Eval("isname(" + s + ", \"the picket\")"), 1);
    EXPECT_EQ(Eval("isname(" + s + ", \"Picket\")"), 0) << "the key is not the display name";
    // A value that is no object gives a quiet 0 here, unlike the built-ins that report a bad
    // parameter.
    EXPECT_EQ(Eval("isname(5, \"Picket\")"), 0);
    EXPECT_TRUE(TakeErrors().empty()) << "look-ups never report";
}

TEST_F(SceneObjects, ARuleFindsTheLocationsGateByItsNameAndOpensAndClosesIt) {
    UQuarnGate* solGate = Hub(2)[0];
    // The ship's name begins with the gate's name, so a look-up that matched only the beginning
    // could return the wrong object.
    UShip* u = ShipAt(1, 1, "Gate0 Watch");
    // The gate is passed along with the location, so the battle gets exactly one gate from the
    // hub.
    Build({location_, solGate});
    ASSERT_EQ(scene_->GateList.size(), 1u);
    TGate* gate = scene_->GateList.front();
    ASSERT_NE(BattleShipOf(u), nullptr);
    EXPECT_EQ(Vars::FromID(Eval("get(\"GATE0\")")), gate) << "the battle gate, not its universe gate";
    EXPECT_EQ(Eval("get(\"Gate1\")"), 0) << "a gate of the hub is not in this battle";
    EXPECT_EQ(Vars::FromID(Eval("get(\"gate0 watch\")")), BattleShipOf(u));
    // Opening raises the use count from 0 to 1 and sets the target to fully open.
    EXPECT_EQ(Eval("openGate(get(\"Gate0\"))"), 1);
    EXPECT_EQ(gate->UseCount, 1);
    EXPECT_FLOAT_EQ(gate->TargetOpenness, 1);
    // Closing gives the use back and, with a delay of 2, arms a countdown of 2.
    EXPECT_EQ(Eval("closeGate(get(\"Gate0\"), 2)"), 1);
    EXPECT_EQ(gate->UseCount, 0);
    EXPECT_EQ(gate->CloseArmed, 1);
    EXPECT_FLOAT_EQ(gate->CloseCountdown, 2);
    EXPECT_EQ(Eval("selectGate(get(\"Gate0\"))"), 1);
    EXPECT_EQ(scene_->SelectedGate, gate);
    EXPECT_TRUE(TakeErrors().empty());
    // The universe gate itself is no battle gate: refused, nothing changes.
    const std::string uq = Ref("uq", solGate);
    EXPECT_EQ(Eval("openGate(" + uq + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Not a gate"));
    EXPECT_EQ(Eval("selectGate(0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Not a gate"));
    // Neither refused call has touched the selection or the use count.
    EXPECT_EQ(scene_->SelectedGate, gate);
    EXPECT_EQ(gate->UseCount, 0);
}

TEST_F(SceneObjects, SetPlayersRaceSetsTheUniverseAndItsPool) {
    EXPECT_EQ(Eval("setPlayersRace(0)"), 1);
    EXPECT_EQ(universe_->PlayersRace, 0);
    // The race is kept twice, in the universe's field and in its variable pool, and the two have
    // to agree after each change.
    EXPECT_EQ(U("PlayersRace"), 0);
    EXPECT_EQ(Eval("setPlayersRace(2.7)"), 1);
    EXPECT_EQ(universe_->PlayersRace, 2);
    EXPECT_EQ(U("PlayersRace"), 2);
    EXPECT_EQ(Eval("setPlayersRace(65)"), 0);
    EXPECT_EQ(universe_->PlayersRace, 2);
    // Drops the report of the refused race 65; its text is checked in the table of bad arguments.
    TakeErrors();
}

TEST_F(SceneObjects, HostRecordsShipsThatComeAndGoOnlyWhileItsGameIsOpen) {
    UShip* u = NewUShip(1, 2, "Arrival", universe_.get());
    Build();
    shiptest::RecordingNet net;
    // Connected after Build(), so the list holds only what the calls below produce.
    SetTNetLink(&net);
    const float id = Eval("appear(" + Ref("a", u) + ")");
    TShip* ship = static_cast<TShip*>(Vars::FromID(id));
    ASSERT_NE(ship, nullptr);
    // Read while the ship is still in the battle, because the number is needed again after it has
    // left.
    const uint16_t unit = UnitNumber(ship);
    // Picks records by the message number in their first two bytes, low byte first: 0x36, 0x04 is
    // 0x0436, which is 1078. The size check keeps shorter records from being read past their end.
    auto records = [&](int msg) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& r : net.appended)
            if (r.size() >= 2 && (r[0] | r[1] << 8) == msg) out.push_back(r);
        return out;
    };
    const auto appeared = records(1078);
    ASSERT_EQ(appeared.size(), 1u);
    EXPECT_EQ(appeared[0], (std::vector<uint8_t>{0x36, 0x04, uint8_t(unit), uint8_t(unit >> 8),
                                                  uint8_t(ship->Index)}));
    EXPECT_EQ(Eval("disappear(" + Ref("s", ship) + ")"), id == 0 ? 0 : Vars::IdOrZero(u));
    const auto gone = records(1079);
    ASSERT_EQ(gone.size(), 1u);
    // 1079 is 0x0437. A departure carries only the unit number, without the index byte that an
    // arrival has.
    EXPECT_EQ(gone[0], (std::vector<uint8_t>{0x37, 0x04, uint8_t(unit), uint8_t(unit >> 8)}));
    // Without an open host game nothing is recorded.
    net.appended.clear();
    // The link stays connected but no longer reports a host game. The ship still enters the
    // battle; only the record is left out.
    net.host = false;
    UShip* late = NewUShip(1, 2, "Late", universe_.get());
    EXPECT_NE(Eval("appear(" + Ref("l", late) + ")"), 0);
    EXPECT_TRUE(records(1078).empty());
    // The link is a local object and must be disconnected before it goes out of scope.
    SetTNetLink(nullptr);
}

}  // namespace
