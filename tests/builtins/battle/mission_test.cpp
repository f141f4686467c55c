// The mission-state built-ins on a real battle: areas, the winner,
// objectives, the temporary flag, distances and range classes, technology
// and secrets, and generated asteroid fields.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "battlefixture.h"
#include "platform/random.h"
#include "tactics/ship/tship.h"
#include "universe/ugenerator.h"
#include "universe/uuniverse.h"

using namespace battletest;

namespace {

// These tests run script text through Eval() against a live battle and then compare both the
// returned number and the C++ state behind it. Ships are placed with ShipAt() before Build(), and
// BattleShipOf() then finds the battle ship made for each campaign ship. Ref() stores an object's
// id in a U variable, so the text can name that object. Error boxes pile up in the fixture until
// TakeErrors() or OneErrorSaying() empties the list, so a report has to be taken before the next
// check that counts them.
class MissionState : public BattleBuiltins {};

TEST_F(MissionState, AreaNumbersAreTruncatedAndCheckedAndSetAreaAbsKeepsTheObject) {
    UShip* u = ShipAt(1, 1, "Anchor", {100, 0, 0});
    Build();
    TShip* ship = BattleShipOf(u);
    ASSERT_NE(ship, nullptr);
    // No battle step runs in this test, so the ship is put at its campaign position by hand. The
    // area's x of 100 further down depends on it.
    ship->WorldPos = u->Position;
    const std::string s = Ref("s", ship);
    struct Case {
        std::string call;
        float result;
        const char* error;  // null: none
    };
    // Index 20 and -1 fall just outside the accepted range, and a plain 5 is no object's id. The
    // last row succeeds with 2.7 cut to 2, and it leaves area 2 set up for the checks after the
    // loop.
    const Case cases[] = {
        {"setArea(20, " + s + ", 50)", 0, "Parameter 1: Invalid area index"},
        {"setArea(-1, " + s + ", 50)", 0, "Parameter 1: Invalid area index"},
        {"setArea(2, 5, 50)", 0, "Parameter 2: Not a scene object"},
        {"clearArea(20)", 0, "Parameter 1: Invalid area index"},
        {"area(-1)", 0, "Parameter 1: Invalid area index"},
        {"inArea(5, 2)", 0, "Parameter 1: Not a ship"},
        {"inArea(" + s + ", 20)", 0, "Parameter 2: Invalid area index"},
        {"setArea(2.7, " + s + ", 50)", 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        // Taking the boxes for each row keeps one row's report from being counted in the next.
        const auto errors = TakeErrors();
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u) << c.call;
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << c.call << ": " << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << c.call;
        }
    }
    TArea& a = scene_->Areas[2];
    EXPECT_TRUE(a.Used);
    EXPECT_EQ(a.Object, ship);
    EXPECT_FLOAT_EQ(a.GetPosition().x, 100);
    // Scripts pass objects as numeric ids; FromID turns the result back into the pointer.
    EXPECT_EQ(Vars::FromID(Eval("area(2)")), &a);
    // The area still points at the ship, but its position now comes from the given coordinates: x
    // changes from the ship's 100 to 7.
    EXPECT_EQ(Eval("setAreaAbs(2, 7, 8, 9, 30)"), 1);
    EXPECT_EQ(a.Object, ship) << "the object stays";
    const ScriptVector p = a.GetPosition();
    EXPECT_FLOAT_EQ(p.x, 7);
    EXPECT_FLOAT_EQ(p.y, 8);
    EXPECT_FLOAT_EQ(p.z, 9);
    EXPECT_FLOAT_EQ(a.Radius, 30);
    EXPECT_EQ(Eval("clearArea(2)"), 1);
    EXPECT_FALSE(a.Used);
    EXPECT_EQ(a.Object, nullptr);
    // The flag is written straight into the ship. Area 4 was never set up here, yet inArea answers
    // 1, so the built-in reads the ship's flags and does not measure distances.
    ship->Areas[4] = 1;
    EXPECT_EQ(Eval("inArea(" + s + ", 4)"), 1);
    EXPECT_EQ(Eval("inArea(" + s + ", 5)"), 0);
}

TEST_F(MissionState, DistanceAndRangeClasses) {
    // The far ship is placed at twice this limit, so it lies past the fifth band whatever numbers
    // the universe data holds. A limit of 0 would put it on top of ship A, hence the check.
    const float fifth = universe_->RangeBands[5].limit;
    ASSERT_GT(fifth, 0);
    UShip* a = ShipAt(1, 1, "A", {0, 0, 0});
    UShip* b = ShipAt(1, 1, "B", {30, 40, 0});
    UShip* far = ShipAt(1, 2, "Far", {0, 0, fifth * 2});
    Build();
    // Where the battle's step would put them.
    BattleShipOf(a)->WorldPos = a->Position;
    BattleShipOf(b)->WorldPos = b->Position;
    BattleShipOf(far)->WorldPos = far->Position;
    const std::string sa = Ref("a", BattleShipOf(a)), sb = Ref("b", BattleShipOf(b)),
                      sf = Ref("f", BattleShipOf(far));
    // A 3-4-5 triangle: 30 squared plus 40 squared is 2500, whose root is 50.
    EXPECT_NEAR(Eval("distance(" + sa + ", " + sb + ")"), 50, 1e-3);
    EXPECT_EQ(Eval("range(" + sa + ", " + sa + ")"), 1) << "0 apart";
    // The class stops at 5; there is no sixth class for ships beyond the last limit.
    EXPECT_EQ(Eval("range(" + sa + ", " + sf + ")"), 5) << "past the fifth limit";
    // A refused call returns 0, which is also a valid distance, so only the error box tells the
    // two apart.
    EXPECT_EQ(Eval("distance(5, " + sa + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a scene object"));
}

TEST_F(MissionState, ObjectivesAreReadAndSetWithinTheirStates) {
    Build();
    struct Case {
        std::string call;
        float result;
        const char* error;
    };
    // The rows run in order on one mission, so later rows read what earlier ones set. Two
    // arguments set a state and return 1, while one argument returns the state: -1 is stored in
    // objective 2 and read back by the next row. States -1 and 2 are accepted, -2 and 3 refused.
    // In "3.9" the id is cut to 3, and no objective 9 exists.
    const Case cases[] = {
        {"MissionObjective(2, 3)", 0, "Parameter 2: Invalid objective state"},
        {"MissionObjective(2, -2)", 0, "Parameter 2: Invalid objective state"},
        {"MissionObjective(9, 1)", 0, "Parameter 1: Invalid objective ID"},
        {"MissionObjective(9)", 0, "Parameter 1: Invalid objective ID"},
        {"SetObjectivePrimary(9, 1)", 0, "Parameter 1: Invalid objective ID"},
        {"MissionObjective(2, -1)", 1, nullptr},
        {"MissionObjective(2)", -1, nullptr},
        {"MissionObjective(3.9, 2)", 1, nullptr},
        {"MissionObjective(3)", 2, nullptr},
        {"SetObjectivePrimary(3, 7)", 1, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Eval(c.call), c.result) << c.call;
        const auto errors = TakeErrors();
        EXPECT_EQ(errors.size(), c.error ? 1u : 0u) << c.call;
        // The count above is only an EXPECT, so the list may still be empty here and must not be
        // indexed unchecked.
        if (c.error && !errors.empty()) {
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        }
    }
    // Objective 3 starts as not primary, and the 7 in the last row counts as true.
    EXPECT_TRUE(mission_->FindObjective(3)->Primary);
    EXPECT_EQ(mission_->FindObjective(1)->State, 0) << "untouched";
}

TEST_F(MissionState, WinnerGuiEventsAndTheTemporaryFlag) {
    UShip* u = ShipAt(1, 1, "Temp");
    Build();
    EXPECT_EQ(Eval("setWinner(2.9)"), 1);
    int32_t winner = 0;
    // The winner sits in the first four bytes of State. Copying them out avoids any assumption
    // about alignment. The script's 2.9 is stored as 2.
    std::memcpy(&winner, scene_->State, sizeof winner);
    EXPECT_EQ(winner, 2);
    EXPECT_EQ(Eval("enableGUIEvents(0)"), 1);
    EXPECT_EQ(scene_->GUIEnable[2], 0);
    // Any nonzero argument is stored as 1, not as the number given.
    EXPECT_EQ(Eval("enableGUIEvents(5)"), 1);
    EXPECT_EQ(scene_->GUIEnable[2], 1);
    // The built-in takes a battle ship or a universe object. Given the battle ship, it sets the
    // flag on the campaign ship behind it; the second call reaches the same flag directly and
    // clears it.
    EXPECT_EQ(Eval("setTemporary(" + Ref("s", BattleShipOf(u)) + ", 1)"), 1);
    EXPECT_TRUE(u->fromMission) << "a battle ship's campaign ship";
    EXPECT_EQ(Eval("setTemporary(" + Ref("u", u) + ", 0)"), 1);
    EXPECT_FALSE(u->fromMission);
    EXPECT_EQ(Eval("setTemporary(5, 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Ship or universe object expected"));
}

TEST_F(MissionState, TechnologyAndSecrets) {
    UShip* u = ShipAt(1, 1, "Scanned");
    Build();
    const std::string s = Ref("u", u);
    int theory = 0;
    // Finds the first slot whose ID equals its own index. Slot 0 is skipped because theory 0 means
    // "no secret" to assignSecret, and because 0 marks "not found yet" in this loop.
    for (int t = 1; t < kTheoryCount && !theory; ++t)
        if (universe_->Theories[t].ID == t) theory = t;
    ASSERT_GT(theory, 0) << "the demo defines a theory";
    // A nonzero start value makes the reset visible: assigning the secret must bring these points
    // from 3 to 0.
    universe_->Theories[theory].ScannedPoints = 3;
    EXPECT_EQ(Eval("assignSecret(" + s + ", " + std::to_string(theory) + ")"), 1);
    EXPECT_EQ(u->secret, &universe_->Theories[theory]);
    EXPECT_EQ(universe_->Theories[theory].ScannedPoints, 0);
    universe_->Theories[theory].ScannedPoints = 2;
    EXPECT_EQ(Eval("resetSecretPoints(" + s + ")"), 1);
    EXPECT_EQ(universe_->Theories[theory].ScannedPoints, 0);
    // Theory 0 takes the secret away, which is why the next reset has nothing to work on and is
    // reported.
    EXPECT_EQ(Eval("assignSecret(" + s + ", 0)"), 1);
    EXPECT_EQ(u->secret, nullptr);
    EXPECT_EQ(Eval("resetSecretPoints(" + s + ")"), 0);
    EXPECT_TRUE(OneErrorSaying("Object has no secret"));
    EXPECT_EQ(Eval("assignSecret(" + s + ", 200)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid theory ID"));
    // Technology categories: 0 removes, 1..199 sets, anything else fails
    // without a report.
    u->techPointsScanned = 5;
    // The points are cut from 7.8 to 7, and setting a category also restarts the ship's scanned
    // count, from 5 to 0.
    EXPECT_EQ(Eval("setTechCat(" + s + ", 2, 7.8)"), 1);
    EXPECT_EQ(u->techCategory, &universe_->TechCategories[2]);
    EXPECT_EQ(u->techPoints, 7);
    EXPECT_EQ(u->techPointsScanned, 0);
    EXPECT_EQ(Eval("setTechCat(" + s + ", 200, 1)"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    // The refused call leaves the earlier category in place.
    EXPECT_EQ(u->techCategory, &universe_->TechCategories[2]);
    EXPECT_EQ(Eval("setTechCat(" + s + ", 0, 1)"), 1);
    EXPECT_EQ(u->techCategory, nullptr);
    u->techPointsScanned = 4;
    // This clears the count kept on the ship itself, while resetSecretPoints clears the one kept
    // in the theory. It works here although the ship has no category left.
    EXPECT_EQ(Eval("resetTheoryPoints(" + s + ")"), 1);
    EXPECT_EQ(u->techPointsScanned, 0);
}

class AsteroidFields : public BattleBuiltins {
protected:
    // Gathers the asteroid ships below the given entity. The cast is unchecked and relies on
    // IsAsteroidShip accepting nothing but UShip objects.
    std::vector<UShip*> Asteroids(UEntity* where) {
        std::vector<UEntity*> all;
        where->CollectIf(IsAsteroidShip, all, false);
        std::vector<UShip*> out;
        for (UEntity* e : all) out.push_back(static_cast<UShip*>(e));
        return out;
    }
};

TEST_F(AsteroidFields, NamedFieldsFromTheSeedAndNothingForCountZero) {
    Build();
    const int before = scene_->Ships.Count;
    // A count of 0 is a valid request: the call reports success and adds nothing.
    EXPECT_EQ(Eval("genAsteroidField(0, 0, 0, 0, 500, 500, 500, 20, 21, 1, 1)"), 1);
    EXPECT_EQ(scene_->Ships.Count, before);
    // Seeding directly before the call fixes the random sequence from a known point. The second
    // battle seeds the same way, so earlier draws cannot shift either field.
    Rand15Seed(7);
    EXPECT_EQ(Eval("genAsteroidField(3, 100, 0, 0, 2000, 2000, 2000, 20, 21, 1, 1)"), 1);
    struct Rock {
        std::string name;
        int cls;
        Vector3 pos;
    };
    // Copies the values out of the ships, so the first field can still be compared after its
    // battle has been torn down.
    auto rocks = [&](UEntity* where) {
        std::vector<Rock> out;
        for (UShip* a : Asteroids(where)) out.push_back({a->Name, a->Class->ID, a->Position});
        return out;
    };
    const std::vector<Rock> first = rocks(location_);
    ASSERT_EQ(first.size(), 3u);
    std::vector<std::string> names;
    for (const Rock& a : first) names.push_back(a.name);
    // Sorted because the names are checked as a set here, without relying on the order of
    // collection.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ast.001", "Ast.002", "Ast.003"}));
    EXPECT_EQ(scene_->Ships.Count, before + 3) << "they joined the battle";
    for (const Rock& a : first) {
        EXPECT_GE(a.cls, 20);
        EXPECT_LE(a.cls, 21);
    }
    // The same seed in another battle gives the same field.
    auto* other = new ULocation;
    other->Init();
    other->SetName("Elsewhere");
    other->SetParent(universe_.get(), 0);
    // The first battle must end before Build() sets up the next one at the other location.
    scene_.reset();
    Build({other});
    Rand15Seed(7);
    EXPECT_EQ(Eval("genAsteroidField(3, 100, 0, 0, 2000, 2000, 2000, 20, 21, 1, 1)"), 1);
    const std::vector<Rock> second = rocks(other);
    ASSERT_EQ(second.size(), first.size());
    // Compared index by index without sorting, so the order of the rocks has to match as well as
    // their contents.
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].name, first[i].name);
        EXPECT_EQ(second[i].cls, first[i].cls);
        EXPECT_FLOAT_EQ(second[i].pos.x, first[i].pos.x);
        EXPECT_FLOAT_EQ(second[i].pos.y, first[i].pos.y);
        EXPECT_FLOAT_EQ(second[i].pos.z, first[i].pos.z);
    }
}

TEST_F(AsteroidFields, InvalidFieldsAreRefusedAndCrowdedOnesEnd) {
    Build();
    const int before = scene_->Ships.Count;
    // NaN is handed in through a variable. Every ordered comparison with NaN is false, so a plain
    // "less than zero" test would let it pass; the NaN rows below cover that.
    global_->SetVar("nan", std::nanf(""));
    const char* bad[] = {
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 21, 20, 1, 1)",    // first above last
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 0, 20, 1, 1)",     // class 0
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 20, 250, 1, 1)",   // past the table
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 20, 99, 1, 1)",    // undefined
        "genAsteroidField(2, 0, 0, 0, -5, 500, 500, 20, 21, 1, 1)",     // negative radius
        "genAsteroidField(2, 0, 0, 0, 500, U:nan, 500, 20, 21, 1, 1)",  // NaN radius
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 20, 21, 1, -1)",   // negative spacing
        "genAsteroidField(2, 0, 0, 0, 500, 500, 500, 20, 21, 1, U:nan)",  // NaN spacing
    };
    for (const char* call : bad) {
        EXPECT_EQ(Eval(call), 0) << call;
        EXPECT_TRUE(OneErrorSaying("Invalid asteroid field")) << call;
    }
    // A refused field adds no ships at all, not even part of the requested count.
    EXPECT_EQ(scene_->Ships.Count, before);
    // A spacing no field of that size can keep: the generator gives up on
    // each rock after its tries, and the call ends.
    EXPECT_EQ(Eval("genAsteroidField(40, 0, 0, 0, 1, 1, 1, 20, 20, 1, 1000)"), 1);
    // The call still returned 1, so fewer rocks than requested is not a failure.
    EXPECT_LT(scene_->Ships.Count, before + 40);
}

}  // namespace
