// Starting race tactics and script orders by name: parameters in a pool of
// their own for one call, a second tactics replacing the first, unknown
// names, ships without a unit, and the test of a ship's current order.
#include <algorithm>
#include <string>

#include "aibuiltinsfixture.h"
#include "script/ruleset.h"
#include "script/scriptregistry.h"

using namespace aibuiltinstest;

namespace {

class Tactics : public AIBuiltins {
protected:
    void TearDown() override {
        AIBuiltins::TearDown();
        for (cRuleSet* t : commands_) {
            CommandTemplates.erase(std::remove(CommandTemplates.begin(), CommandTemplates.end(), t),
                                   CommandTemplates.end());
            delete t;
        }
    }
    // A command tactics template of that name, made from text.
    void Command(const char* text, const char* name) {
        auto* set = new cRuleSet();
        ScriptTextReader reader(text, "test.command");
        set->Load(reader);
        set->name = name;
        set->hasName = true;
        CommandTemplates.push_back(set);
        commands_.push_back(set);
    }
    std::vector<cRuleSet*> commands_;
};

TEST_F(Tactics, RaceTacticsSeeTheirParametersOnceAndReplaceEachOther) {
    Rules(R"X(Rule Event TacticInit Action "U.inits := U.inits + 1; U.x := E.x; U.race := T.race" end)X", "Probe");
    Rules(R"X(Rule Event TacticInit Action "U.second := 1" end)X", "Second");
    ASSERT_NE(BuildBattle(), nullptr);
    EXPECT_EQ(EvalIn(global_, "SetRaceTactics(1, \"probe\", E.x := 5)"), 1);
    EXPECT_EQ(U("inits"), 1);
    EXPECT_EQ(U("x"), 5) << "TacticInit reads the E variable";
    EXPECT_EQ(U("race"), 1);
    cRuleSet* first = AI(1)->Tactics;
    ASSERT_NE(first, nullptr);
    // A fresh pool each call: x is no longer there.
    EXPECT_EQ(EvalIn(global_, "SetRaceTactics(1, \"Probe\", 0)"), 1);
    EXPECT_EQ(U("inits"), 2);
    EXPECT_EQ(U("x"), 0);
    // The second tactics clears the first (and the race's script orders).
    Own(0)->OrderRules = Rules(R"X(Rule Event Idle Action "1" end)X");
    EXPECT_EQ(EvalIn(global_, "SetRaceTactics(1, \"Second\", 0)"), 1);
    EXPECT_EQ(U("second"), 1);
    EXPECT_EQ(Own(0)->OrderRules, nullptr);
    EXPECT_EQ(AI(1)->Tactics->name, "Second");
    // An unknown name clears the tactics; the call is accepted.
    EXPECT_EQ(EvalIn(global_, "SetRaceTactics(1, \"Nowhere\", 0)"), 1);
    EXPECT_EQ(AI(1)->Tactics, nullptr);
    EXPECT_TRUE(TakeErrors().empty()) << "not an argument error";
    EXPECT_EQ(EvalIn(global_, "SetRaceTactics(0, \"Probe\", 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not an AI race"));
    EXPECT_EQ(EvalIn(global_, "ClearRaceTactics(2)"), 1) << "a race without tactics";
    EXPECT_EQ(EvalIn(global_, "ClearRaceTactics(0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not an AI race"));
}

TEST_F(Tactics, SendCommandStartsTheNamedOrderOnASteeredShip) {
    Command(R"X(Rule Event CommandInit Action "U.cmd := U.cmd + 1; U.y := E.y" end
Rule Event ClearCommand Action "U.cleared := U.cleared + 1" end)X",
            "Hold");
    // A ship of a race without race AI in the battle has no unit.
    UShip* lone = ShipAt(1, 0, "Lone", Vector3{-5000, 0, 0});
    ASSERT_NE(BuildBattle(), nullptr);
    delete AI(0);
    TShip* loneShip = scene_->Ship_Find(lone, false);
    ASSERT_NE(loneShip, nullptr);
    ASSERT_EQ(loneShip->AIUnit, nullptr);
    const std::string o0 = Ref("o0", Own(0));
    EXPECT_EQ(EvalIn(global_, "SendCommand(" + o0 + ", \"hold\", 7.8, E.y := 3)"), 1);
    ASSERT_NE(Own(0)->OrderRules, nullptr);
    EXPECT_EQ(U("cmd"), 1);
    EXPECT_EQ(U("y"), 3);
    float id = 0;
    EXPECT_TRUE(Own(0)->GetVar("commandid", id));
    EXPECT_EQ(id, 7);
    // The order script asks for its own order by name.
    EXPECT_EQ(EvalIn(Own(0), "actcommand(\"HOLD\")"), 1);
    EXPECT_EQ(EvalIn(Own(0), "actcommand(\"Attack\")"), 0);
    EXPECT_EQ(EvalIn(Own(1), "actcommand(\"Hold\")"), 0);
    EXPECT_EQ(EvalIn(global_, "actcommand(\"Hold\")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a ship"));
    // An unknown order clears the current one; the call is accepted.
    EXPECT_EQ(EvalIn(global_, "SendCommand(" + o0 + ", \"Nowhere\", 1, 0)"), 1);
    EXPECT_EQ(U("cleared"), 1);
    EXPECT_EQ(Own(0)->OrderRules, nullptr);
    // No unit: 1 and no change.
    EXPECT_EQ(EvalIn(global_, "SendCommand(" + Ref("lone", loneShip) + ", \"Hold\", 1, E.y := 9)"), 1);
    EXPECT_EQ(loneShip->OrderRules, nullptr);
    EXPECT_EQ(U("cmd"), 1);
    EXPECT_EQ(EvalIn(global_, "SendCommand(5, \"Hold\", 1, 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship"));
}

}  // namespace
