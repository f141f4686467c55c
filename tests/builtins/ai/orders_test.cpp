// The unit orders scripts give: the forbidden-activity groups, the
// away-from slots and their interplay with the move order, follow and
// formation values, territories of both forms, the intensities' defaults
// and the acting-unit rule.
#include <string>
#include <vector>

#include "aibuiltinsfixture.h"
#include "tactics/scene/tscene.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

using namespace aibuiltinstest;

namespace {

// Gives orders to AI units through script calls and checks what each one leaves in the unit's
// decision maker: the Forbid word, the Command block, the Formation and the Territory. The tests
// look mostly at stored values right after the call and run no AI cycle, so nothing but the call
// and the ship's own settings shapes the result. State carries over from call to call within a
// test, and many expectations depend on that order. Return values follow one pattern: 1 for an
// accepted call, 0 with a report for a bad argument, and 0 without a report when the acting ship
// has no steering unit.
class Orders : public AIBuiltins {};

TEST_F(Orders, ForbidWalksTheGroupsCharacterByCharacter) {
    ASSERT_NE(BuildBattle(), nullptr);
    struct Case {
        const char* call;
        uint32_t before;
        float result;
        uint32_t after;
        const char* error;  // "" none
    };
    // In the first row the leading 1 sets 0x20, the 0 clears 0x100 and the last 1 sets 0x400,
    // while 0x40 and 0x200 survive under the x characters, giving 0x660. Characters are applied as
    // they are read, so a string that fails later keeps its earlier effect: "101" on group 3 sets
    // 0x2000 and clears 0x4000 before the third character is refused. Group 4 is accepted but
    // changes no bit, unlike groups 5 and -1.
    const Case cases[] = {
        {"tForbid(1, \"1x0x1\")", 0x340, 1, 0x660, ""},
        {"tForbid(0, \"1111\")", 0, 0, 0xF, "Parameter 2: Not enough bits"},
        {"tForbid(3, \"101\")", 0x4000, 0, 0x2000, "Parameter 2: Too many bits"},
        {"tForbid(2, \"12\")", 0, 0, 0x800, "Parameter 2: Bits must be 0 or 1"},
        {"tForbid(4, \"11\")", 0x5, 1, 0x5, ""},
        {"tForbid(5, \"1\")", 0x5, 0, 0x5, "Parameter 1: Invalid group"},
        {"tForbid(-1, \"1\")", 0x5, 0, 0x5, "Parameter 1: Invalid group"},
    };
    TAIDecMaker* dm = DM(Own(1));
    for (const Case& c : cases) {
        // Each row seeds the word directly, so no row depends on the bits another one left.
        dm->Forbid = c.before;
        EXPECT_EQ(EvalIn(Own(1), c.call), c.result) << c.call;
        EXPECT_EQ(dm->Forbid, c.after) << std::hex << c.call;
        if (*c.error)
            EXPECT_TRUE(OneErrorSaying(c.error)) << c.call;
        else
            EXPECT_TRUE(TakeErrors().empty()) << c.call;
    }
}

TEST_F(Orders, ClearForbidAndPlayerControlReplaceTheWord) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIDecMaker* dm = DM(Own(0));
    // The ship derives 0x80 and 0x100 from its own fire settings.
    const uint32_t derived = 0x180;
    // Clearing 32 removes just 0x20, so 0x2865 becomes 0x2845. An argument of 0 clears the whole
    // word instead of nothing. The derived bits are masked out because the ship may set them again
    // by itself.
    dm->Forbid = 0x2865;
    EXPECT_EQ(EvalIn(Own(0), "tClearForbid(32)"), 1);
    EXPECT_EQ(dm->Forbid & ~derived, 0x2845u);
    EXPECT_EQ(EvalIn(Own(0), "tClearForbid(0)"), 1);
    EXPECT_EQ(dm->Forbid & ~derived, 0u);
    EXPECT_EQ(EvalIn(Own(0), "tPlayerControl(1)"), 1);
    // Compared without the mask: player control writes the complete word, so the derived bits are
    // gone as well.
    EXPECT_EQ(dm->Forbid, 0x2821u);
    // The x keeps 0x1 from player control and the ones add bits it did not set, so the next call
    // has foreign bits to remove.
    EXPECT_EQ(EvalIn(Own(0), "tForbid(0, \"x1111\")"), 1);
    EXPECT_EQ(EvalIn(Own(0), "tPlayerControl(0)"), 1);
    EXPECT_EQ(dm->Forbid, 0u) << "every bit, also those tForbid set";
    EXPECT_EQ(EvalIn(Own(0), "tSetForbid(16384)"), 1);
    EXPECT_EQ(dm->Forbid & ~derived, 0x4000u);
}

TEST_F(Orders, AwayFromSlotsAndTheMoveOrderExcludeEachOther) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIDecMaker* dm = DM(Own(0));
    const std::string e0 = Ref("e0", Enemy(0)), e1 = Ref("e1", Enemy(1)), e2 = Ref("e2", Enemy(2)),
                      o1 = Ref("o1", Own(1));
    // Filling in this order puts Enemy(i) in slot i and uses up all three slots, which the index
    // checks below rely on.
    for (const std::string& ref : {e0, e1, e2}) EXPECT_EQ(EvalIn(Own(0), "tAwayFrom(" + ref + ", 3)"), 1) << ref;
    EXPECT_EQ(EvalIn(Own(0), "tAwayFrom(" + e1 + ", 5)"), 1) << "a listed ship gets its new band";
    EXPECT_EQ(dm->Command.AwayFrom[1].Ship, Enemy(1));
    EXPECT_EQ(dm->Command.AwayFrom[1].Band, 5);
    EXPECT_TRUE(TakeErrors().empty());
    // Own1 is not listed yet and would need a fourth slot.
    EXPECT_EQ(EvalIn(Own(0), "tAwayFrom(" + o1 + ", 2)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: No more awayfroms available"));
    // Enemy2 already has a slot, so the band alone is at fault; the valid bands end at 5.
    EXPECT_EQ(EvalIn(Own(0), "tAwayFrom(" + e2 + ", 6)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid range"));

    // Moving to a ship takes it off the list ...
    EXPECT_EQ(EvalIn(Own(0), "tMoveTo(" + e0 + ", 2, 1)"), 1);
    EXPECT_TRUE(dm->Command.MoveTo);
    EXPECT_EQ(dm->Command.MoveToShip, Enemy(0));
    EXPECT_EQ(dm->Command.MoveToBand, 2);
    EXPECT_TRUE(dm->Command.Detour);
    // The slot is emptied in place and the later entries do not move up, which leaves a gap at
    // index 0 for the next new ship.
    EXPECT_EQ(dm->Command.AwayFrom[0].Ship, nullptr);
    EXPECT_EQ(dm->Command.AwayFrom[0].Band, 0);
    // ... and keeping away from the move target ends the move.
    EXPECT_EQ(EvalIn(Own(0), "tAwayFrom(" + e0 + ", 4)"), 1);
    EXPECT_FALSE(dm->Command.MoveTo);
    EXPECT_EQ(dm->Command.MoveToShip, nullptr);
    EXPECT_EQ(dm->Command.AwayFrom[0].Ship, Enemy(0)) << "the first empty slot";
    EXPECT_EQ(EvalIn(Own(0), "tClearAway(" + o1 + ")"), 1) << "a ship not in the list";
    EXPECT_EQ(EvalIn(Own(0), "tClearAwayAll()"), 1);
    for (const TAIAwayFrom& a : dm->Command.AwayFrom) EXPECT_EQ(a.Ship, nullptr);
    // Four arguments mean x, y, z and detour. A position order leaves no target ship behind.
    EXPECT_EQ(EvalIn(Own(0), "tMoveTo(10, 20, 30, 0)"), 1);
    EXPECT_EQ(dm->Command.MoveToShip, nullptr);
    EXPECT_EQ(dm->Command.MoveToPosition.z, 30);
    EXPECT_FALSE(dm->Command.Detour);
}

TEST_F(Orders, IntensitiesFollowAndTerritoriesStoreTheirScaledValues) {
    ASSERT_NE(BuildBattle(), nullptr);
    TAIDecMaker* dm = DM(Own(0));
    const float moveDefault = universe_->AISystem.MoveToIntensity;
    const float awayDefault = universe_->AISystem.AwayFromIntensity;
    struct Case {
        const char* call;
        float* field;
        float want;
    };
    // Positive values are stored as given, without percent scaling. Zero and negative values
    // select the default from the AI system settings.
    const Case cases[] = {
        {"tMoveToIntensity(2.5)", &dm->Command.MoveToIntensity, 2.5f},
        {"tMoveToIntensity(0)", &dm->Command.MoveToIntensity, moveDefault},
        {"tMoveToIntensity(-3)", &dm->Command.MoveToIntensity, moveDefault},
        {"tAwayFromIntensity(7)", &dm->Command.AwayFromIntensity, 7},
        {"tAwayFromIntensity(0)", &dm->Command.AwayFromIntensity, awayDefault},
    };
    // The field is overwritten with 123 before each call; otherwise the -3 row would pass on the
    // default the row before it had stored.
    for (const Case& c : cases) {
        *c.field = 123;
        EXPECT_EQ(EvalIn(Own(0), c.call), 1) << c.call;
        EXPECT_EQ(*c.field, c.want) << c.call;
    }

    // Own1 leads; Own0 follows with a decay radius raised to 1.
    const std::string leader = Ref("lead", Own(1));
    // The arguments are fine, but Own1 leads nothing until tSetFormation has run on it.
    EXPECT_EQ(EvalIn(Own(0), "tFollow(" + leader + ", 1, 10)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Unit is not a formation leader"));
    EXPECT_EQ(EvalIn(Own(1), "tSetFormation(3, 2)"), 1);
    EXPECT_EQ(EvalIn(Own(1), "tSetFormation(10, 0)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid formation"));
    EXPECT_EQ(EvalIn(Own(0), "tFollow(" + leader + ", 0.5, 40)"), 1);
    // A reference, so the checks after tClearFollow read the live formation.
    const TAIFormation& f = dm->Formation;
    EXPECT_EQ(f.LeaderUnit, UnitOf(kOwn, Own(1)));
    EXPECT_EQ(f.DecayRadius, 1.0f);
    EXPECT_FLOAT_EQ(f.Intensity, 0.4f);
    EXPECT_TRUE(f.ForceRot);
    EXPECT_EQ(EvalIn(Own(0), "tClearFollow()"), 1);
    EXPECT_EQ(f.LeaderUnit, nullptr);

    // The three-argument form centres on an area; the six-argument form
    // on an object, with its own radii.
    ASSERT_EQ(EvalIn(global_, "setAreaAbs(4, 100, 0, 0, 800)"), 1);
    // Set by hand to show that a new territory drops the old target.
    dm->Territory.TargetValid = true;
    // Area 4 has radius 800, which becomes both the maximum and the decay radius with a minimum of
    // 0; 50 percent is stored as 0.5.
    EXPECT_EQ(EvalIn(Own(0), "tSetTerritory(4, 50, 2)"), 1);
    const TAITerritory& T = dm->Territory;
    EXPECT_EQ(T.Center, &scene_->Areas[4]);
    EXPECT_EQ(T.MinRadius, 0);
    EXPECT_EQ(T.MaxRadius, 800);
    EXPECT_EQ(T.DecayRadius, 800);
    EXPECT_FLOAT_EQ(T.Intensity, 0.5f);
    EXPECT_EQ(T.Command, 2);
    EXPECT_FALSE(T.TargetValid);
    // The order is centre, minimum, maximum and decay radius, intensity in percent, command.
    EXPECT_EQ(EvalIn(Own(0), "tSetTerritory(" + leader + ", 10, 20, 30, 25, 3)"), 1);
    EXPECT_EQ(T.Center, Own(1));
    EXPECT_EQ(T.MinRadius, 10);
    EXPECT_EQ(T.MaxRadius, 20);
    EXPECT_EQ(T.DecayRadius, 30);
    EXPECT_FLOAT_EQ(T.Intensity, 0.25f);
    EXPECT_EQ(EvalIn(Own(0), "tSetTerritory(" + leader + ", 10, 20, 30, 25, 4)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 6: Invalid command"));
    // A plain number as the centre is taken as an area index in this form too.
    EXPECT_EQ(EvalIn(Own(0), "tSetTerritory(20, 10, 20, 30, 25, 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid area index"));
    EXPECT_EQ(T.Center, Own(1)) << "a failure changes nothing";
    EXPECT_EQ(EvalIn(Own(0), "tClearTerritory()"), 1);
    EXPECT_EQ(T.Center, nullptr);
    EXPECT_EQ(T.MaxRadius, 20) << "the other fields stay";
}

TEST_F(Orders, AFullFormationTakesNoMoreFollowersAndTheCallIsAccepted) {
    // Eleven ships beside the leader Own1.
    std::vector<UShip*> extra;
    // The nine extra ships and Own0 and Own2 make eleven followers. They have to exist before
    // BuildBattle, so that their scene ships can be found afterwards.
    for (int i = 0; i < 9; ++i)
        extra.push_back(ShipAt(1, kOwn, ("Wing" + std::to_string(i)).c_str(), Vector3(-2000, 0, 300.0f * float(i))));
    ASSERT_NE(BuildBattle(), nullptr);
    std::vector<TShip*> wings{Own(0), Own(2)};
    for (UShip* u : extra) wings.push_back(scene_->Ship_Find(u, false));
    ASSERT_EQ(wings.size(), 11u);
    for (TShip* w : wings) ASSERT_NE(DM(w), nullptr);
    EXPECT_EQ(EvalIn(Own(1), "tSetFormation(2, 1)"), 1);
    const std::string leader = Ref("lead", Own(1));
    // The ships ask in list order, so the last one meets a formation that already has its ten
    // followers. It still gets 1 and no report; a script can't tell from the result that it was
    // left out.
    for (TShip* w : wings) EXPECT_EQ(EvalIn(w, "tFollow(" + leader + ", 10, 50)"), 1) << w->uShip->GetName();
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(DM(Own(1))->Formation.FollowerCount, 10);
    EXPECT_EQ(DM(wings.back())->Formation.LeaderUnit, nullptr) << "the eleventh stays out";
    EXPECT_EQ(DM(wings.front())->Formation.LeaderUnit, UnitOf(kOwn, Own(1)));
}

TEST_F(Orders, TheActingUnitIsTheSteeredShipOfThePool) {
    ASSERT_NE(BuildBattle(), nullptr);
    const std::string e0 = Ref("e0", Enemy(0));
    // No ship: a report against parameter 0.
    EXPECT_EQ(EvalIn(global_, "tClearMove()"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 0: Not a ship"));
    // A ship its race does not steer: 0 and silence.
    Unsteer(Own(2));
    // The arguments are valid, so the missing unit is the one reason for the 0.
    for (const char* call : {"tClearMove()", "tEngineMode(1)", "tFireTo(U:e0, 1)", "tRequestDetectionEvent()"})
        EXPECT_EQ(EvalIn(Own(2), call), 0) << call;
    EXPECT_TRUE(TakeErrors().empty());
    // Fire, guard and engine orders on a steered ship.
    TAIDecMaker* dm = DM(Own(0));
    EXPECT_EQ(EvalIn(Own(0), "tFireTo(" + e0 + ", 3)"), 1);
    EXPECT_TRUE(dm->Command.FireTo.Active);
    EXPECT_EQ(dm->Command.FireTo.Purpose, 3);
    EXPECT_EQ(EvalIn(Own(0), "tFireTo(" + e0 + ", 4)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid purpose"));
    EXPECT_EQ(EvalIn(Own(0), "tGuard(" + Ref("o1", Own(1)) + ", 500, 30)"), 1);
    EXPECT_EQ(dm->Command.Guard.Radius, 500);
    EXPECT_FLOAT_EQ(dm->Command.Guard.Intensity, 0.3f);
    EXPECT_EQ(EvalIn(Own(0), "tEngineMode(4)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Invalid engine mode"));
    // The fraction is dropped before the mode is stored, so 2.9 becomes 2.
    EXPECT_EQ(EvalIn(Own(0), "tEngineMode(2.9)"), 1);
    EXPECT_EQ(dm->Command.EngineMode, 2);
    // forbidFirePurp reaches any race's unit for a ship.
    EXPECT_EQ(EvalIn(global_, "forbidFirePurp(2, " + Ref("o0", Own(0)) + ", 6, 1)"), 1);
    EXPECT_TRUE(UnitOf(kEnemy, Own(0))->ForbidFirePurp[6]);
    EXPECT_EQ(EvalIn(global_, "forbidFirePurp(0, U:o0, 1, 1)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not an AI race"));
}

}  // namespace
