// The mission-staging built-ins on a real battle: ship selection and life,
// recon state, placement and manoeuvre settings, formations, jumps and
// fleet entries, combat queries and battle objects, with the host's state
// records byte for byte.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "battlefixture.h"
#include "script/catalogue.h"
#include "gui/kinds/guinpc.h"
#include "newgui/guiscreen.h"
#include "screens/tactical/gstacticalstate.h"
#include "script/values.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "script/scriptregistry.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tformation.h"
#include "tactics/scene/tscenehooks.h"
#include "tactics/scene/ttraffic.h"
#include "tactics/ship/tship.h"
#include "universe/umission.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"

using namespace battletest;

namespace {

// Evaluates the staging built-ins on a battle of one own ship and one enemy, then checks the
// returned number, the error text, the fields of the battle ships and, where a test calls Host,
// the bytes appended for the clients. Lines are built from the references sa_ and sb_, and
// RunCases takes them in order on one battle, so later lines see what earlier ones changed.
// Objects come back from a call as an id, which Vars::FromID turns into a pointer. Deletions wait
// for RunDeferredDeletes, which decides how long a pointer may still be used.
constexpr float kPi = 3.14159265358979f;

// The fixture shared by the tests: own_ and enemy_ are the campaign ships, a_ and b_ their battle
// ships, and net_ the recording link that is used only after Host.
class Staging : public BattleBuiltins {
protected:
    void SetUp() override {
        BattleBuiltins::SetUp();
        if (HasFatalFailure()) return;
        // The scene's own built-ins (traffic, transmissions), as the game binds them.
        ASSERT_TRUE(RegisterSceneBuiltins());
        own_ = ShipAt(1, 1, "Own");
        enemy_ = ShipAt(1, 2, "Enemy");
        Build();
        // Makes race 1 the player's own, which decides whose lost contacts leave a marker and
        // which ships can be selected.
        scene_->PlayerRaceIndex = 1;
        a_ = BattleShipOf(own_);
        b_ = BattleShipOf(enemy_);
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        sa_ = Ref("a", a_);
        sb_ = Ref("b", b_);
    }
    void TearDown() override {
        // The link is global but points at a member of the fixture, so it is cleared before the
        // fixture goes, whether or not the test called Host.
        SetTNetLink(nullptr);
        BattleBuiltins::TearDown();
    }
    // The records of one id the host appended.
    std::vector<std::vector<uint8_t>> Records(int id) const {
        std::vector<std::vector<uint8_t>> out;
        // A record's id is in its first two bytes, low byte first: CE 04 is 0x04CE, or 1230.
        // Anything shorter than two bytes has no id and is passed over.
        for (const auto& r : net_.appended)
            if (r.size() >= 2 && (r[0] | r[1] << 8) == id) out.push_back(r);
        return out;
    }
    // Records are collected from here on. Tests call it after the preparations whose messages do
    // not matter to them.
    void Host() { SetTNetLink(&net_); }
    // A selection of the global pool holding these objects' ids.
    void Select(int number, const std::vector<Vars*>& objects) {
        // Writes straight into the pool without a script call. The count starts again at 0, so an
        // earlier filling of the same number is replaced; the size is not checked, so callers pass
        // no more objects than the selection holds.
        Selection& s = global_->GetSelection(number);
        s.count = 0;
        for (Vars* o : objects) s.entries[s.count++] = {Vars::IdOrZero(o), 1.0f};
    }
    // Appends the bytes as they lie in memory. PushF relies on this for the four bytes of a float,
    // while PushU16 puts the low byte first by itself.
    static void Push(std::vector<uint8_t>& v, const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        v.insert(v.end(), b, b + n);
    }
    static void PushU16(std::vector<uint8_t>& v, uint16_t x) { v.insert(v.end(), {uint8_t(x), uint8_t(x >> 8)}); }
    static void PushF(std::vector<uint8_t>& v, float f) { Push(v, &f, 4); }
    std::string Call(const std::string& name, const std::string& args) { return name + "(" + args + ")"; }

    struct Case {
        std::string line;
        // Compared exactly, so rows expect whole numbers and ids rather than rounded results.
        float result;
        const char* error;  // nullptr: none
    };
    // Runs the rows in order without resetting the battle, so one row may read back what the row
    // before stored. A row with no error text also demands that none was raised, and the trace
    // names the line that failed.
    void RunCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(Eval(c.line), c.result);
            if (c.error)
                EXPECT_TRUE(OneErrorSaying(c.error));
            else
                EXPECT_TRUE(TakeErrors().empty());
        }
    }

    shiptest::RecordingNet net_;
    UShip* own_ = nullptr;
    UShip* enemy_ = nullptr;
    TShip* a_ = nullptr;
    TShip* b_ = nullptr;
    std::string sa_, sb_;
};

// ---------------------------------------------------------------- catalogue

TEST_F(Staging, EveryStagingBuiltinHasItsBody) {
    // The tactical family's staging range, from selectShip to transmission,
    // plus the captains' moves.
    const char* staged[] = {
        "selectShip", "selectSquadron", "setListOrder", "setListPriority", "blinkShip", "createShip",
        "deleteShip", "renameShip", "makeMainShip", "splitShip", "uniteShips", "animateShip",
        "setUndamageable", "enableEvacBoats", "enableFortPass", "hideShip", "unhideShip", "freezeReconState",
        "detectEnable", "setDetected", "setDetectedFaded", "getDetected", "identEnable", "setMisidentified",
        "setIdentified", "getIdentified", "scanEnable", "setScanned", "getScanned", "firstnotscanned",
        "makeFullyKnown", "getNavigPoint", "addDockPoint", "addBreachPoint", "numDockPoints",
        "numBreachPoints", "getDockPoint", "dockOut", "setLampSignal", "clearLampSignal", "putShip",
        "putShipRel", "closeShip", "closeAbs", "closeOff", "setGlobalSpeedFactor", "setSpeedFactor",
        "setAbsSpeed", "enableMechaEmit", "buildUfoFrom", "setFlakTargets", "setLongRangeDir",
        "clearLongRangeDir", "longRangeArrive", "setMicroJumpArea", "startFormation", "startJump",
        "startJumpEx", "endFormation", "putFormationWings", "setFleetEntry", "playerFleetEntry", "jumpInShips",
        "arrangeShips", "shipGoRound", "enableDodge", "forceOrient", "clearOrient", "isShot", "everShot",
        "numShooters", "sendTransport", "evacuate", "startTraffic", "endTraffic", "terminate", "explode",
        "addNavigPoint", "playShipAnim", "transmission", "moveNPC", "sendNPC", "precacheNPC",
    };
    // The missing names are gathered into one text, so that a failure prints the whole list and
    // not just the first.
    std::string unbound;
    // An entry has to begin with the family, the name and an opening bracket. The bracket keeps
    // startJump from also matching startJumpEx.
    for (const std::string& entry : UnboundBuiltins())
        for (const char* name : staged)
            // The one-argument scanEnable belongs to the ship's devices, not here.
            if (entry.rfind(std::string("tactical: ") + name + " (", 0) == 0 && entry != "tactical: scanEnable (N)")
                unbound += entry + "\n";
    EXPECT_EQ(unbound, "");
}

// ---------------------------------------------------------------- recon

TEST_F(Staging, IdentificationIsKeptInOneByteAndReadBackSigned) {
    // The value is cut to a signed byte: 300 - 256 = 44, and 200 reads back as 200 - 256 = -56.
    // The refused rows come last and must leave the stored byte alone.
    RunCases({
        {"setIdentified(" + sb_ + ", 1, 2)", 1, nullptr},
        {"getIdentified(" + sb_ + ", 1)", 2, nullptr},
        {"setIdentified(" + sb_ + ", 1, 300)", 1, nullptr},
        {"getIdentified(" + sb_ + ", 1)", 44, nullptr},
        {"setIdentified(" + sb_ + ", 1, 200)", 1, nullptr},
        {"getIdentified(" + sb_ + ", 1)", -56, nullptr},
        {"setIdentified(5, 1, 2)", 0, "Parameter 1: Not a ship"},
        {"setIdentified(" + sb_ + ", 65, 2)", 0, "Parameter 2: Invalid race ID"},
        {"setDetected(" + sb_ + ", 65, 1)", 0, "Parameter 2: Invalid race ID"},
        {"getDetected(" + sb_ + ", 65)", 0, "Parameter 2: Invalid race ID"},
    });
    // The last known state holds the same byte, still from the 200.
    EXPECT_EQ(b_->LastIdentified[1], int8_t(200));
    for (int r = 0; r < kShipRaces; ++r) EXPECT_EQ(b_->Detected[r], 0) << "race 65 changed nothing";
}

// getNavigPoint gives the id of the marker left where the ship was lost, or 0 when there is none.
// The caption's fade follows the detection, 0 when found and 1 when lost.
TEST_F(Staging, LosingTheOwnRaceDetectionLeavesAMarkerThatGoesWhenFoundAgain) {
    EXPECT_EQ(Eval("setDetected(" + sb_ + ", 1, 1)"), 1);
    EXPECT_EQ(Eval("getNavigPoint(" + sb_ + ", 1)"), 0);
    EXPECT_GT(b_->Letters[1], 0) << "a detected ship takes a letter";
    EXPECT_EQ(b_->DetectedFade, 0.0f);
    EXPECT_EQ(Eval("setDetected(" + sb_ + ", 1, 0)"), 1);
    const float marker = Eval("getNavigPoint(" + sb_ + ", 1)");
    ASSERT_NE(Vars::FromID(marker), nullptr);
    // The id from the script and the ship's own pointer for race 1 must name the same marker.
    EXPECT_EQ(Vars::FromID(marker), b_->NavigPoint[1]);
    EXPECT_EQ(b_->DetectedFade, 1.0f);
    EXPECT_EQ(Eval("getDetected(" + sb_ + ", 1)"), 0);
    EXPECT_EQ(Eval("setDetected(" + sb_ + ", 1, 1)"), 1);
    EXPECT_EQ(Eval("getNavigPoint(" + sb_ + ", 1)"), 0);
    // Another race's detection leaves no marker.
    EXPECT_EQ(Eval("setDetected(" + sb_ + ", 2, 0)"), 1);
    EXPECT_EQ(Eval("getNavigPoint(" + sb_ + ", 2)"), 0);
    // The faded form leaves the caption's fade alone.
    b_->DetectedFade = 0.5f;
    // The fade was set to 0.5, which is neither the found nor the lost value, so a write of either
    // would show. The marker is still left behind as usual.
    EXPECT_EQ(Eval("setDetectedFaded(" + sb_ + ", 1, 0)"), 1);
    EXPECT_EQ(b_->DetectedFade, 0.5f);
    EXPECT_NE(b_->NavigPoint[1], nullptr);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Staging, HiddenThenUnhiddenWithoutFlagStaysUndetectedButDetectable) {
    // Every race sees the ship first, so that hiding has something to clear in each slot.
    for (int r = 0; r < kShipRaces; ++r) b_->Detected[r] = 1;
    EXPECT_EQ(Eval("hideShip(" + sb_ + ")"), 1);
    for (int r = 0; r < kShipRaces; ++r) {
        EXPECT_EQ(b_->Detected[r], 0);
        EXPECT_EQ(b_->DetectDisabled[r], 1);
    }
    // With the flag 0 only the ban on detection is lifted; what the races knew is not brought
    // back.
    EXPECT_EQ(Eval("unhideShip(" + sb_ + ", 0)"), 1);
    for (int r = 0; r < kShipRaces; ++r) {
        EXPECT_EQ(b_->Detected[r], 0);
        EXPECT_EQ(b_->DetectDisabled[r], 0);
    }
    EXPECT_EQ(Eval("unhideShip(" + sb_ + ", 1)"), 1);
    // Race 7 stands for the races in general: the flag 1 makes the ship detected again.
    EXPECT_EQ(b_->Detected[7], 1);
    // The per-race switches store the opposite of "enable".
    EXPECT_EQ(Eval("detectEnable(" + sb_ + ", 2, 0)"), 1);
    EXPECT_EQ(Eval("identEnable(" + sb_ + ", 2, 0)"), 1);
    EXPECT_EQ(Eval("scanEnable(" + sb_ + ", 2, 1)"), 1);
    EXPECT_EQ(b_->DetectDisabled[2], 1);
    EXPECT_EQ(b_->IdentDisabled[2], 1);
    EXPECT_EQ(b_->ScanDisabled[2], 0);
    // Without a race the call freezes the state for the races together, sampled at 40. The form
    // with three arguments changes a single race, so 2 is released while 1 stays frozen.
    EXPECT_EQ(Eval("freezeReconState(" + sb_ + ", 1)"), 1);
    EXPECT_EQ(b_->ScanFrozen[40], 1);
    EXPECT_EQ(Eval("freezeReconState(" + sb_ + ", 2, 0)"), 1);
    EXPECT_EQ(b_->ScanFrozen[2], 0);
    EXPECT_EQ(b_->ScanFrozen[1], 1);
}

TEST_F(Staging, FirstNotScannedSkipsWhatIsNoShipAndScannedShips) {
    auto* gate = new TGate();
    ASSERT_TRUE(gate->Init(scene_.get(), gkArrivalSlit));
    // The gate comes first so that the search has to step over an object that is no ship. Behind
    // it a_ is scanned below, which leaves b_ as the answer.
    Select(2, {gate, a_, b_});
    EXPECT_EQ(Eval("setScanned(" + sa_ + ", 1, 1)"), 1);
    EXPECT_EQ(Eval("getScanned(" + sa_ + ", 1)"), 1);
    // Scanning a ship marks its devices for that race as well.
    for (TDevice* d = a_->FirstDevice(); d; d = d->Next) EXPECT_EQ(d->Scanned[1], 1);
    EXPECT_EQ(Vars::FromID(Eval("firstnotscanned(2, 1)")), b_);
    EXPECT_EQ(Eval("firstnotscanned(9, 1)"), 0) << "an empty selection";
    // A bad race also returns 0, the same number as an empty result, so the error text is what
    // tells the two apart.
    EXPECT_EQ(Eval("firstnotscanned(2, 65)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 2: Invalid race ID"));
    EXPECT_EQ(Eval("makeFullyKnown(" + sb_ + ", 1)"), 1);
    EXPECT_EQ(Eval("firstnotscanned(2, 1)"), 0);
    // Without a race the ship becomes known to others too, sampled at race 30, which nothing here
    // named before.
    EXPECT_EQ(Eval("makeFullyKnown(" + sb_ + ")"), 1);
    EXPECT_EQ(b_->Scanned[30], 1);
}

TEST_F(Staging, ReconChangesReachTheClientsByteForByte) {
    Host();
    // Records name a ship by its unit number, written low byte first.
    const uint16_t unit = UnitNumber(b_);
    EXPECT_EQ(Eval("setDetected(" + sb_ + ", 2, 1)"), 1);
    EXPECT_EQ(Eval("setIdentified(" + sb_ + ", 2, 300)"), 1);
    EXPECT_EQ(Eval("setScanned(" + sb_ + ", 2, 1)"), 1);
    // Each of the three changes must give one record under its own id.
    const auto detected = Records(1230), identified = Records(1240), scanned = Records(1250);
    ASSERT_EQ(detected.size(), 1u);
    ASSERT_EQ(identified.size(), 1u);
    ASSERT_EQ(scanned.size(), 1u);
    // Seven bytes: the id 1230, the unit, the race, the new state and the letter the ship took for
    // that race.
    EXPECT_EQ(detected[0], (std::vector<uint8_t>{0xCE, 0x04, uint8_t(unit), uint8_t(unit >> 8), 2, 1,
                                                 uint8_t(b_->Letters[2])}));
    // Were the letter 0, the comparison above could not tell a sent letter from an empty byte.
    EXPECT_NE(b_->Letters[2], 0);
    // The byte sent is the one stored, 300 - 256 = 44, so the clients hold the same value as the
    // host.
    EXPECT_EQ(identified[0], (std::vector<uint8_t>{0xD8, 0x04, uint8_t(unit), uint8_t(unit >> 8), 2, 44}));
    EXPECT_EQ(scanned[0], (std::vector<uint8_t>{0xE2, 0x04, uint8_t(unit), uint8_t(unit >> 8), 2, 1}));
    // Without an open host game nothing is appended.
    net_.appended.clear();
    // The link is still set but no longer hosts. The change itself is made all the same and the
    // call returns 1.
    net_.host = false;
    EXPECT_EQ(Eval("setIdentified(" + sb_ + ", 2, 3)"), 1);
    EXPECT_TRUE(net_.appended.empty());
}

// ---------------------------------------------------------------- ships

TEST_F(Staging, ListOrderIsCheckedPerParameter) {
    // Two different starting values, so that a write to the wrong list would show.
    TacState.OSLSort = 2;
    TacState.ESLSort = 3;
    RunCases({
        {"setListOrder(2, 1, 1)", 0, "Parameter 1: Invalid list index"},
        {"setListOrder(-1, 1, 1)", 0, "Parameter 1: Invalid list index"},
        {"setListOrder(0, -1, 1)", 0, "Parameter 2: Invalid order"},
        {"setListOrder(1.9, 4.5, 0)", 1, nullptr},
    });
    EXPECT_EQ(TacState.OSLSort, 2) << "refused calls change nothing";
    // The arguments are cut to whole numbers: 1.9 is list 1, whose order is kept in ESLSort, and
    // 4.5 is order 4. The last argument 0 makes it descending.
    EXPECT_EQ(TacState.ESLSort, 4);
    EXPECT_FALSE(TacState.ESLSOrtAsc);
    EXPECT_EQ(Eval("setListPriority(" + sa_ + ", 7.8)"), 1);
    EXPECT_EQ(a_->Priority, 7);
}

TEST_F(Staging, SelectingOutsideTheBattleScreenSelectsOwnShipsAndFocusesEnemies) {
    // The results below hold only without a screen, so the test stops here if one is active.
    ASSERT_EQ(guiScreen::ActiveScreen, nullptr);
    EXPECT_EQ(Eval("selectShip(" + sb_ + ")"), 1);
    EXPECT_EQ(scene_->Focused, b_);
    EXPECT_EQ(scene_->Selection.First, nullptr) << "the player's selection is unchanged";
    EXPECT_EQ(Eval("selectShip(" + sa_ + ")"), 1);
    EXPECT_EQ(scene_->Selection.First, a_);
    EXPECT_EQ(a_->Selected, 1);
    // The screen-only built-ins do nothing without the battle screen.
    EXPECT_EQ(Eval("blinkShip(" + sa_ + ")"), 0);
    EXPECT_EQ(Eval("selectSquadron(" + sa_ + ")"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_EQ(Eval("selectShip(5)"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship"));
}

TEST_F(Staging, ADeletedShipIsStillFoundInTheSameStep) {
    EXPECT_EQ(Eval("deleteShip(" + sb_ + ")"), 1);
    // The deletion is only noted down until the deferred deletes run, so the reference still finds
    // the ship and the call returns its id.
    EXPECT_EQ(Eval("renameShip(" + sb_ + ", \"Ghost\")"), Vars::IdOrZero(b_)) << "still there";
    EXPECT_EQ(b_->DelUShip, 1);
    EXPECT_TRUE(TakeErrors().empty());
    // From here on b_ points at a ship that is gone and must not be read. The reference in sb_ may
    // still be used, since it is looked up by id and now fails.
    scene_->RunDeferredDeletes();
    EXPECT_EQ(Eval("renameShip(" + sb_ + ", \"Ghost\")"), 0);
    EXPECT_TRUE(OneErrorSaying("Parameter 1: Not a ship"));
}

TEST_F(Staging, SplitsAndUnionsKeepTheirSelectionsAndRefuseWhatIsNoShip) {
    // The class, the count, the ship and the class of a union are refused each with the number of
    // its own parameter, before anything is split.
    RunCases({
        {"splitShip(" + sa_ + ", 2, 250, 1)", 0, "Parameter 3: Invalid ship class"},
        {"splitShip(" + sa_ + ", 0, 1, 1)", 0, "Parameter 2: Invalid count"},
        {"splitShip(" + sa_ + ", 0 - 2, 1, 1)", 0, "Parameter 2: Invalid count"},
        {"splitShip(5, 2, 1, 1)", 0, "Parameter 1: Not a ship"},
        {"uniteShips(5, 0)", 0, "Parameter 2: Invalid ship class"},
    });
    ASSERT_EQ(Vars::FromID(Vars::IdOrZero(a_)), a_) << "refused splits leave the ship";
    // Selection 3 holds a_ as a marker, so that a split which wrote into some selection here would
    // be noticed.
    Select(3, {a_});
    EXPECT_EQ(Eval("splitShip(" + sb_ + ", 2, 1, -1)"), 1);
    EXPECT_EQ(global_->GetSelection(3).count, 1) << "a negative number fills no selection";
    EXPECT_EQ(Vars::FromID(global_->GetSelection(3).entries[0].value), a_);
    // Carries out the deletions noted by the split of b_, so b_ is not used after this.
    scene_->RunDeferredDeletes();
    // Emptied first, so the two entries counted below can only come from the split.
    Select(5, {});
    const float split = Eval("splitShip(" + sa_ + ", 2, 1, 5)");
    EXPECT_EQ(split, 1);
    // Both entries must be living battle ships with the weight 1, the same form Select writes.
    const Selection& made = global_->GetSelection(5);
    ASSERT_EQ(made.count, 2);
    for (int i = 0; i < 2; ++i) {
        Vars* v = Vars::FromID(made.entries[i].value);
        ASSERT_NE(v, nullptr);
        EXPECT_NE(v->AsTShip(), nullptr);
        EXPECT_EQ(made.entries[i].weight, 1.0f);
    }
    scene_->RunDeferredDeletes();
    // Both objects exist but neither is a battle ship. Nothing is left to unite, which gives 0
    // without an error, unlike a bad class.
    Select(6, {scene_->Areas, location_});
    EXPECT_EQ(Eval("uniteShips(6, 1)"), 0) << "no battle ship in the selection";
    EXPECT_TRUE(TakeErrors().empty());
    // The two ships of the split become one again, and the call returns the new ship's id.
    const float united = Eval("uniteShips(5, 1)");
    ASSERT_NE(Vars::FromID(united), nullptr);
    EXPECT_NE(Vars::FromID(united)->AsTShip(), nullptr);
}

TEST_F(Staging, CreatedShipsGoWithTheirCampaignShipsAndRefusedPromotionsAreAccepted) {
    const float made = Eval("createShip(3, 2, \"Newcomer\")");
    // FromID may give null, so the id is checked before it is asked for its battle ship.
    TShip* ship = Vars::FromID(made) ? Vars::FromID(made)->AsTShip() : nullptr;
    ASSERT_NE(ship, nullptr);
    // The flag is already set on creation, the same one deleteShip sets on a ship.
    EXPECT_EQ(ship->DelUShip, 1);
    EXPECT_EQ(ship->GetRaceIndex(), 2);
    EXPECT_STREQ(ship->uShip->GetName(), "Newcomer");
    RunCases({
        {"createShip(0, 2, \"None\")", 0, "Parameter 1: Invalid ship type"},
        {"createShip(3, 65, \"None\")", 0, "Parameter 2: Invalid race ID"},
    });
    // A navigation point has no race: it cannot be an AI unit of its own;
    // the call is accepted and changes nothing.
    const float point = Eval("addNavigPoint(\"Mark\", 0, 0, 0, 1, 1, 1)");
    ASSERT_NE(Vars::FromID(point), nullptr);
    TShip* mark = Vars::FromID(point)->AsTShip();
    ASSERT_NE(mark, nullptr);
    // The call returns 1 although nothing is promoted, so the unchanged slot and name are what
    // show that it was passed over.
    EXPECT_EQ(Eval("makeMainShip(" + Ref("p", mark) + ", \"Lone\")"), 1);
    EXPECT_EQ(mark->UnitSlot, 0);
    EXPECT_STRNE(mark->uShip->GetName(), "Lone");
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Staging, NothingIsEvacuatedInAMultiplayerGameAndTheCallIsAccepted) {
    // Setting the link is what makes this a multiplayer game; the ship itself could be evacuated
    // otherwise.
    Host();
    EXPECT_EQ(Eval("evacuate(" + sa_ + ", 0)"), 1);
    EXPECT_FALSE(a_->uShip->Destroyed) << "the crew stays aboard";
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Staging, ShipSwitchesStoreTheFlagOrItsOpposite) {
    // The value 2 is stored as 1, like anything that is not 0. The two calls named enable keep the
    // opposite in a Disabled field, so 0 gives 1 and 1 gives 0.
    RunCases({
        {"animateShip(" + sa_ + ", 0)", 1, nullptr},
        {"setUndamageable(" + sa_ + ", 2)", 1, nullptr},
        {"enableEvacBoats(" + sa_ + ", 0)", 1, nullptr},
        {"enableFortPass(" + sa_ + ", 1)", 1, nullptr},
        {"enableFortPass(0, 1)", 0, "Parameter 1: Not a ship"},
    });
    EXPECT_EQ(a_->Animating, 0);
    EXPECT_EQ(a_->Undamageable, 1);
    EXPECT_EQ(a_->EvacBoatsDisabled, 1);
    EXPECT_EQ(a_->FortPassDisabled, 0);
}

// ---------------------------------------------------------------- placement

TEST_F(Staging, GuidesAreNumberedFromOneAndCountedTogether) {
    // A ship whose class mesh brings no guides.
    a_->NumGuides = 0;
    EXPECT_EQ(Eval("addDockPoint(" + sa_ + ", 1, 2, 3, 4, 5, 6)"), 1);
    EXPECT_EQ(Eval("addBreachPoint(" + sa_ + ", 7, 8, 9, 10, 11, 12)"), 1);
    EXPECT_EQ(Eval("addDockPoint(" + sa_ + ", 13, 14, 15, 16, 17, 18)"), 1);
    EXPECT_EQ(Eval("numDockPoints(" + sa_ + ")"), 3) << "breach guides count too";
    EXPECT_EQ(Eval("numBreachPoints(" + sa_ + ", 0, 0)"), 1);
    struct Want {
        // The guide counts from 1, while which picks the first three numbers given for it (0) or
        // the last three (1). Guide 1 was added with 1 to 6, so its x is 1 or 4; guide 3 with 13
        // to 18 gives 16 for the second.
        int guide, which;
        float x;
    } wants[] = {{1, 0, 1}, {1, 1, 4}, {2, 0, 7}, {3, 1, 16}};
    for (const Want& w : wants) {
        SCOPED_TRACE(w.guide);
        // The built-in returns the id of a vector object, so the result must be looked up before
        // its x can be read.
        auto* v = dynamic_cast<VVector*>(
            Vars::FromID(Eval("getDockPoint(" + sa_ + ", " + std::to_string(w.guide) + ", " + std::to_string(w.which) + ")")));
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->x, w.x);
    }
    RunCases({
        {"getDockPoint(" + sa_ + ", 0, 0)", 0, "Parameter 2: Invalid dock/breach index"},
        {"getDockPoint(" + sa_ + ", 4, 0)", 0, "Parameter 2: Invalid dock/breach index"},
    });
    // The thirty guides a ship holds; a 31st is refused.
    while (a_->NumGuides < kMaxGuides) ASSERT_EQ(Eval("addBreachPoint(" + sa_ + ", 0, 0, 0, 0, 0, 1)"), 1);
    // The loop above filled the ship up to kMaxGuides, counting the three already there. One more
    // is refused and the count must not move.
    RunCases({{"addDockPoint(" + sa_ + ", 0, 0, 0, 0, 0, 1)", 0, "Parameter 1: Too many guides"}});
    EXPECT_EQ(a_->NumGuides, kMaxGuides);
}

TEST_F(Staging, PlacementsFaceTheirReferenceAndTheHostAnnouncesAbsoluteOnes) {
    Host();
    // The reference stands at the origin without any turn, so places relative to it are the same
    // as places in the world.
    EXPECT_EQ(Eval("putShip(" + sa_ + ", 0, 0, 0, 0, 0, 0)"), 1);
    EXPECT_EQ(Eval("putShip(" + sb_ + ", 10, 20, 30, 0, 90, 0)"), 1);
    const auto placed = Records(1112);
    ASSERT_EQ(placed.size(), 2u);
    std::vector<uint8_t> want;
    PushU16(want, 1112);
    PushU16(want, UnitNumber(b_));
    // Three angles a, b, c in degrees are the orientation (b, -a, -c).
    for (float f : {10.0f, 20.0f, 30.0f, 90.0f * kPi / 180.0f, -0.0f, -0.0f}) PushF(want, f);
    // Two bytes of id, two of unit and six floats of four bytes: 2 + 2 + 24 = 28.
    ASSERT_EQ(placed[1].size(), 28u);
    // Compared as bytes, so the sign of zero counts: the negated angles of 0 are sent as -0.0,
    // whose top bit is set, and a plain 0.0 would not match.
    EXPECT_EQ(placed[1], want);
    // Straight ahead of the reference, facing it: turned round.
    net_.appended.clear();
    EXPECT_EQ(Eval("putShipRel(" + sb_ + ", " + sa_ + ", 0, 0, 100, 1)"), 1);
    EXPECT_TRUE(Records(1112).empty()) << "relative placement sends no record";
    EXPECT_NEAR(b_->GetPosition().z, 100.0f, 1e-3f);
    // Half a turn may come out as plus or minus pi, which are the same heading, so only its size
    // is compared.
    EXPECT_NEAR(std::fabs(b_->uShip->Orientation.y), kPi, 1e-4f);
    EXPECT_NEAR(b_->uShip->Orientation.x, 0.0f, 1e-4f);
    // The last argument chooses the facing: 1 turns the ship towards its reference, 2 away from
    // it.
    EXPECT_EQ(Eval("putShipRel(" + sb_ + ", " + sa_ + ", 0, 0, 100, 2)"), 1);
    EXPECT_NEAR(b_->uShip->Orientation.y, 0.0f, 1e-4f) << "facing away";
}

TEST_F(Staging, TheLampSignalFlashesShortLongThenDarkAndRepeats) {
    // The lamp over 4 s of battle in frames of 10 ms, as runs of equal state.
    auto runs = [&](int frames) {
        std::vector<std::pair<bool, int>> out;
        for (int i = 0; i < frames; ++i) {
            scene_->Process(0.01f);
            const bool on = a_->SignalLampOn != 0;
            // A new run begins when the lamp changes; otherwise the frame is added to the last
            // run.
            if (out.empty() || out.back().first != on) out.push_back({on, 0});
            ++out.back().second;
        }
        return out;
    };
    EXPECT_EQ(Eval("setLampSignal(" + sa_ + ", \"12 \")"), 1);
    EXPECT_EQ(a_->LampSignal, "12 ");
    EXPECT_FALSE(a_->SignalLampOn);
    // One round of the signal takes 0.15 + 0.15 + 0.5 + 1.15 = 1.95 s, so two rounds need 390
    // frames. With a frame lost at each timing the first seven runs end by frame 283, which leaves
    // 117 for the last dark run of at least 115.
    const auto seen = runs(400);
    // "1" lit 0.15 s, 0.15 s dark, "2" lit 0.5 s, 0.15 s dark, " " dark 1 s,
    // again. A timer ends on the first frame at or past its time: a run of
    // n timings lasts its frames plus at most n.
    struct Run {
        bool lit;
        // The last dark run counts two timings, the 0.15 s after the 2 and the 1 s of the blank,
        // because the lamp does not change between them.
        int frames, timings;
    } const want[] = {{true, 15, 1}, {false, 15, 1}, {true, 50, 1}, {false, 115, 2},
                      {true, 15, 1}, {false, 15, 1}, {true, 50, 1}, {false, 115, 2}};
    // The loop indexes the runs seen, so too few of them must stop the test. A ninth run may have
    // begun and is ignored.
    ASSERT_GE(seen.size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[i].first, want[i].lit);
        EXPECT_GE(seen[i].second, want[i].frames);
        EXPECT_LE(seen[i].second, want[i].frames + want[i].timings);
    }
    // A new signal starts from its first character, lamp off.
    EXPECT_EQ(Eval("setLampSignal(" + sa_ + ", \"2\")"), 1);
    EXPECT_FALSE(a_->SignalLampOn);
    // One second of the signal 2: lit for half a second, dark for 0.15 s, then lit again, which
    // gives at least the two runs asked for.
    const auto again = runs(100);
    ASSERT_GE(again.size(), 2u);
    EXPECT_TRUE(again[0].first);
    EXPECT_GE(again[0].second, 50);
    EXPECT_LE(again[0].second, 51);
    EXPECT_EQ(Eval("clearLampSignal(" + sa_ + ")"), 1);
    EXPECT_FALSE(a_->HasLampSignal());
    EXPECT_FALSE(a_->SignalLampOn);
    const auto cleared = runs(50);
    // A single run over 50 frames means that the lamp never changed.
    EXPECT_EQ(cleared.size(), 1u);
    EXPECT_FALSE(cleared[0].first) << "a cleared signal stays dark";
    // The location is a living object of another kind, so the kind is checked and not merely
    // whether the object exists.
    RunCases({
        {"setLampSignal(" + Ref("l", location_) + ", \"1\")", 0, "Parameter 1: Not a ship"},
        {"clearLampSignal(" + Ref("l", location_) + ")", 0, "Parameter 1: Not a ship"},
    });
}

TEST_F(Staging, SpeedsAndFactorsAreCheckedAndScaled) {
    RunCases({
        {"setSpeedFactor(" + sa_ + ", 50)", 1, nullptr},
        {"setGlobalSpeedFactor(-1)", 0, "Parameter 1: Invalid speed factor"},
        {"setGlobalSpeedFactor(0)", 1, nullptr},
    });
    // The script gives percent: 50 is stored as 0.5.
    EXPECT_FLOAT_EQ(a_->SpeedFactor, 0.5f);
    // Only a negative factor is refused; 0 is stored, and it becomes the divisor in the next call.
    EXPECT_EQ(scene_->ShipSpeedFactor, 0.0f);
    // A divisor of 0 leaves the speed as it is, and so does a ship without
    // engine (a navigation point); the call is accepted.
    EXPECT_EQ(Eval("setAbsSpeed(" + sa_ + ", 100)"), 1);
    EXPECT_FLOAT_EQ(a_->SpeedFactor, 0.5f);
    TShip* mark = Vars::FromID(Eval("addNavigPoint(\"Mark\", 0, 0, 0, 1, 1, 1)"))->AsTShip();
    // Kept before the call, since a navigation point's own factor is not known here.
    const float markFactor = mark->SpeedFactor;
    EXPECT_EQ(Eval("setAbsSpeed(" + Ref("m", mark) + ", 100)"), 1);
    EXPECT_EQ(mark->Engine, nullptr);
    EXPECT_EQ(mark->SpeedFactor, markFactor);
    EXPECT_EQ(Eval("setMicroJumpArea(" + sa_ + ", 1, 2, 3, 10, 0)"), 1);
    EXPECT_EQ(a_->MicroJumpRadius[1], 0.0f) << "no area in force";
    // The fourth number after the ship goes to index 0 and the fifth, the outer radius, to index
    // 1. The inner one is stored even when the outer is 0.
    EXPECT_EQ(a_->MicroJumpRadius[0], 10.0f);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Staging, AMicroJumpAreaWithoutOuterRadiusIsNotSaved) {
    quarn::test::TempDir tmp;
    // Writes the ship's state to a file at each call and returns it as text, so every call shows
    // the state of that moment.
    const auto saved = [&] {
        return quarn::test::WrittenText(tmp.Path() / "battle.sav", [&](CVFile* f) { a_->WriteState(f, ""); });
    };
    // The case with an area comes first: it proves that the text searched for does appear when
    // there is something to save.
    EXPECT_EQ(Eval("setMicroJumpArea(" + sa_ + ", 1, 2, 3, 10, 20)"), 1);
    EXPECT_NE(saved().find("MicroJumpArea <"), std::string::npos) << "an area in force is saved";
    EXPECT_EQ(Eval("setMicroJumpArea(" + sa_ + ", 1, 2, 3, 10, 0)"), 1);
    const std::string text = saved();
    // Without this a save that wrote nothing would also pass the check for the missing area.
    EXPECT_NE(text.find("SpeedFactor "), std::string::npos) << "the ship's state is written";
    EXPECT_EQ(text.find("MicroJumpArea"), std::string::npos) << text;
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(Staging, ManoeuvreSettingsForcedOrientationAndFlakTargets) {
    // The second ship is put 500 straight above the first, so the direction between them is a
    // pitch of 90 degrees, or pi / 2.
    EXPECT_EQ(Eval("putShip(" + sa_ + ", 0, 0, 0, 0, 0, 0)"), 1);
    EXPECT_EQ(Eval("putShip(" + sb_ + ", 0, 500, 0, 0, 0, 0)"), 1);
    // With three arguments the second is an object to face and the third the roll, kept with its
    // sign turned: 30 degrees become -30 in the last angle.
    EXPECT_EQ(Eval("forceOrient(" + sa_ + ", " + sb_ + ", 30)"), 1);
    EXPECT_TRUE(a_->HForcedRot);
    EXPECT_NEAR(a_->HForcedAngles[0], kPi / 2, 1e-4f) << "straight above: pitch 90 degrees";
    EXPECT_NEAR(a_->HForcedAngles[2], -30.0f * kPi / 180.0f, 1e-5f);
    // With four arguments the numbers are the angles themselves, and the second of them, 20
    // degrees, is the pitch at index 0.
    EXPECT_EQ(Eval("forceOrient(" + sa_ + ", 10, 20, 30)"), 1);
    EXPECT_NEAR(a_->HForcedAngles[0], 20.0f * kPi / 180.0f, 1e-5f);
    EXPECT_EQ(Eval("clearOrient(" + sa_ + ")"), 1);
    EXPECT_FALSE(a_->HForcedRot);
    // Three arguments ask for an object to face, so the number 7 is refused instead of being taken
    // as an angle.
    RunCases({
        {"forceOrient(" + sa_ + ", 7, 0)", 0, "Parameter 2: Not a scene object"},
    });
}

TEST_F(Staging, TheLongRangeDirectionTakesAVectorOrThreeNumbers) {
    // The vector takes the place of the first number and the two zeros after it are not used. Its
    // length of 3 is divided out, leaving 1 along y.
    RunCases({
        {"setLongRangeDir(" + sa_ + ", vec(0, 3, 0), 0, 0)", 1, nullptr},
    });
    EXPECT_TRUE(a_->LongRangeDirSet);
    EXPECT_NEAR(a_->LongRangeDir.y, 1.0f, 1e-6f) << "the vector, normalised";
    EXPECT_NEAR(a_->LongRangeDir.x, 0.0f, 1e-6f);
    // The numbers 0, 0, -2 are brought to the length 1 as well. Three zeros have no direction that
    // could be normalised, so that line is refused.
    RunCases({
        {"setLongRangeDir(" + sa_ + ", 0, 0, -2)", 1, nullptr},
        {"setLongRangeDir(" + sa_ + ", 0, 0, 0)", 0, "Parameter 2: Not a direction"},
    });
    // Still the direction of the first row: the refused one has not overwritten it.
    EXPECT_NEAR(a_->LongRangeDir.z, -1.0f, 1e-6f);
}

TEST_F(Staging, FlakTargetsAreSentOnlyWhenTheyChange) {
    Host();
    // Sets the value the ship already has, which is accepted but gives the clients nothing new.
    EXPECT_EQ(Eval("setFlakTargets(" + sa_ + ", " + std::to_string(a_->FlakTargets) + ")"), 1);
    EXPECT_TRUE(Records(1224).empty());
    EXPECT_EQ(Eval("setFlakTargets(" + sa_ + ", 3.7)"), 1);
    const uint16_t unit = UnitNumber(a_);
    ASSERT_EQ(Records(1224).size(), 1u);
    // Four bytes of id and unit, then the targets in one byte, with 3.7 cut to 3.
    EXPECT_EQ(Records(1224)[0], (std::vector<uint8_t>{0xC8, 0x04, uint8_t(unit), uint8_t(unit >> 8), 3}));
    RunCases({
        {"buildUfoFrom(" + sa_ + ", 1, 0, 0, 0)", 0, "Parameter 1: Ship is not an UFO"},
        {"shipGoRound(" + sa_ + ", 0)", 1, nullptr},
        {"enableDodge(" + sa_ + ", 0)", 1, nullptr},
        {"enableMechaEmit(" + sa_ + ", 0)", 1, nullptr},
    });
    // Going round and dodging are stored as given, while the emission of mechas is stored as its
    // opposite.
    EXPECT_EQ(a_->GoRound, 0);
    EXPECT_EQ(a_->DodgeEnabled, 0);
    EXPECT_EQ(a_->MechaEmitDisabled, 1);
}

// ---------------------------------------------------------------- formations and entries

TEST_F(Staging, FormationsAndJumpsTakeTheirLeaderAndTarget) {
    // The third entry is no ship. It is left out without an error, so the formation holds two.
    Select(1, {a_, b_, scene_->Areas});
    const float f = Eval("startFormation(1, 0, 0)");
    auto* formation = dynamic_cast<TFormation*>(Vars::FromID(f));
    ASSERT_NE(formation, nullptr);
    EXPECT_EQ(formation->ForLeader, nullptr) << "the number 0 is no leader";
    EXPECT_EQ(formation->Ships.size(), 2u);
    EXPECT_EQ(Eval("endFormation(" + Ref("f", formation) + ")"), 1);
    // The formation is gone at once, without waiting for deferred deletes; only its id may be used
    // here.
    EXPECT_EQ(Vars::FromID(f), nullptr);

    auto* gate = new TGate();
    ASSERT_TRUE(gate->Init(scene_.get(), gkArrivalSlit));
    auto* toGate = dynamic_cast<TFormation*>(Vars::FromID(Eval("startJump(1, " + sa_ + ", " + Ref("g", gate) + ", 1)")));
    ASSERT_NE(toGate, nullptr);
    // The target is filed by its kind: a gate goes to ForGate and leaves LocalTarget empty, and a
    // ship does the reverse in the second jump.
    EXPECT_EQ(toGate->ForGate, gate);
    EXPECT_EQ(toGate->LocalTarget, nullptr);
    EXPECT_EQ(toGate->ForLeader, a_);
    EXPECT_EQ(toGate->ForManeuver, 5);
    EXPECT_TRUE(toGate->ExpressJump);
    // A selection of a_ alone, so that b_ can be the target without also being one of the jumping
    // ships.
    Select(2, {a_});
    auto* toShip = dynamic_cast<TFormation*>(Vars::FromID(Eval("startJumpEx(2, 0, " + sb_ + ", 0, 3)")));
    ASSERT_NE(toShip, nullptr);
    EXPECT_EQ(toShip->ForGate, nullptr);
    EXPECT_EQ(toShip->LocalTarget, b_);
    // The last argument of startJumpEx is handed on to the formation as its entry.
    EXPECT_EQ(toShip->TargetEntry, 3);
    // The number 0 means no leader, but an object of another kind is an error. The last row passes
    // a ship where a formation is wanted.
    RunCases({
        {"startFormation(1, " + Ref("l", location_) + ", 0)", 0, "Parameter 2: Not a ship"},
        {"startFormation(1, 0, 500)", 0, "Parameter 3: Invalid device type"},
        {"endFormation(" + sa_ + ")", 0, "Parameter 1: Not a formation"},
    });
}

TEST_F(Staging, FleetEntriesAreCheckedBeforeShipsJumpIn) {
    // Entries count from 1 in the script and from 0 in the array, so entry 2 is element 1.
    mission_->FleetEntries[1].Defined = true;  // entry 2 without a gate
    // The order matters for entry 3: it is refused while undefined, then setFleetEntry defines it,
    // and the same call is accepted at the end.
    RunCases({
        {"playerFleetEntry(2)", 0, "Parameter 1: Fleetentry has no gate"},
        {"playerFleetEntry(3)", 0, "Parameter 1: Fleetentry not defined"},
        {"playerFleetEntry(6)", 0, "Parameter 1: Invalid fleet entry index"},
        {"jumpInShips(1, 6)", 0, "Parameter 2: Invalid fleet entry index"},
        {"jumpInShips(1, 0)", 0, "Parameter 2: Invalid fleet entry index"},
        {"jumpInShips(1, 4)", 0, "Parameter 1: Fleetentry not defined"},
        {"setFleetEntry(0, 0, 0, 0, 0, 0, 1)", 0, "Parameter 1: Invalid fleet entry index"},
        {"setFleetEntry(3, 0, 0, 5000, 0, 0, -1)", 1, nullptr},
        {"playerFleetEntry(3)", 1, nullptr},
    });
    // Entry 3 of the script is element 2, and the refused calls before it have not moved the
    // reference.
    EXPECT_EQ(scene_->EntryRef, &mission_->FleetEntries[2]);
}

TEST_F(Staging, JumpInsAreAnnouncedSixteenShipsARecord) {
    std::vector<Vars*> ships;
    // One ship more than a record holds, so that a second one is needed.
    for (int i = 0; i < 17; ++i) {
        UShip* u = NewUShip(1, 2, ("Wave " + std::to_string(i)).c_str(), location_);
        TShip* s = scene_->Ship_Add(u, true);
        ASSERT_NE(s, nullptr);
        ships.push_back(s);
    }
    Select(4, ships);
    Host();
    EXPECT_EQ(Eval("setFleetEntry(2, 0, 0, 8000, 0, 0, -1)"), 1);
    EXPECT_EQ(Eval("jumpInShips(4, 2)"), 1);
    EXPECT_TRUE(TakeErrors().empty());
    const auto records = Records(1080);
    ASSERT_EQ(records.size(), 2u);
    // A full record is built up as the id, six floats for the entry, the count, sixteen unit
    // numbers and sixteen index bytes: 2 + 24 + 1 + 32 + 16 = 75.
    std::vector<uint8_t> want;
    PushU16(want, 1080);
    for (float f : {0.0f, 0.0f, 8000.0f, 0.0f, 0.0f, -1.0f}) PushF(want, f);
    // Copied before the count is added, because both records begin with the same id and entry.
    std::vector<uint8_t> second = want;
    want.push_back(16);
    for (int i = 0; i < 16; ++i) PushU16(want, UnitNumber(ships[i]));
    for (int i = 0; i < 16; ++i) want.push_back(uint8_t(static_cast<TShip*>(ships[i])->Index));
    second.push_back(1);
    PushU16(second, UnitNumber(ships[16]));
    // The fifteen unused places are filled with zeros, in the unit numbers and in the index bytes,
    // so the short record is as long as the full one.
    for (int i = 1; i < 16; ++i) PushU16(second, 0);
    second.push_back(uint8_t(static_cast<TShip*>(ships[16])->Index));
    for (int i = 1; i < 16; ++i) second.push_back(0);
    ASSERT_EQ(records[0].size(), 75u);
    EXPECT_EQ(records[0], want);
    EXPECT_EQ(records[1], second);
    // The ships formed behind a gate at the entry.
    TFormation* f = FormationOf(scene_.get(), static_cast<TShip*>(ships[0]));
    ASSERT_NE(f, nullptr);
    // The split into records concerns only the sending; in the battle the 17 ships form one
    // formation.
    EXPECT_EQ(f->Ships.size(), 17u);
}

// ---------------------------------------------------------------- combat and objects

TEST_F(Staging, RecentHitsCountForLessThanThreeSeconds) {
    // The slot is the index into ShotByUnits, so its range is asserted before it is used, and it
    // is kept to be put back at the end.
    const int unit = b_->UnitSlot;
    ASSERT_GT(unit, 0);
    ASSERT_LE(unit, 29);
    // A fixed clock makes the ages exact: a hit at 7.0 is 3.0 s old and no longer counts, one at
    // 7.1 is 2.9 s old and does.
    scene_->Time = 10.0;
    a_->ShotByUnits[unit] = 7.0;
    EXPECT_EQ(Eval("isShot(" + sa_ + ", " + sb_ + ")"), 0) << "exactly 3.0 s ago";
    EXPECT_EQ(Eval("numShooters(" + sa_ + ")"), 0);
    a_->ShotByUnits[unit] = 7.1;
    EXPECT_EQ(Eval("isShot(" + sa_ + ", " + sb_ + ")"), 1) << "2.9 s ago";
    EXPECT_EQ(Eval("numShooters(" + sa_ + ")"), 1);
    EXPECT_EQ(Eval("everShot(" + sa_ + ", " + sb_ + ")"), 1);
    // A time of 0 stands for never hit, so everShot looks at whether there is a time and not at
    // its age.
    a_->ShotByUnits[unit] = 0;
    EXPECT_EQ(Eval("everShot(" + sa_ + ", " + sb_ + ")"), 0);
    EXPECT_TRUE(TakeErrors().empty());
    // Slot 0 means that the ship is no AI unit, so there is no entry to look up and the call is
    // refused.
    b_->UnitSlot = 0;
    RunCases({{"isShot(" + sa_ + ", " + sb_ + ")", 0, "Parameter 2: Ships is not an AI unit"}});
    b_->UnitSlot = unit;
}

TEST_F(Staging, BattleObjectsAreCheckedAndActedOn) {
    auto* traffic = new TTraffic;
    ASSERT_TRUE(traffic->Init(scene_.get()));
    const std::string t = Ref("t", traffic);
    // Kept because endTraffic destroys the object: afterwards the pointer is dead, while the id
    // can still be looked up.
    const float trafficId = Vars::IdOrZero(traffic);
    // HullPoints counts damage here, so setting it to HPmax leaves nothing for terminate to add to
    // a_.
    a_->SetHullDamage(a_->HPmax());
    const float damage = a_->HullPoints();
    RunCases({
        {"endTraffic(" + sa_ + ")", 0, "Parameter 1: Not a traffic"},
        {"endTraffic(" + t + ")", 1, nullptr},
        {"terminate(" + sa_ + ")", 1, nullptr},
        {"explode(" + sa_ + ")", 0, "Parameter 1: Ship is not a boat"},
        {"addNavigPoint(\"Beacon\", 0, 0, 100, 1, 0, 0, 65)", 0, "Parameter 8: Invalid race ID"},
        {"precacheNPC(200)", 0, "Parameter 1: Invalid NPC index"},
        {"evacuate(" + sa_ + ", " + Ref("l", location_) + ")", 0, "Parameter 2: Not a ship"},
    });
    EXPECT_EQ(Vars::FromID(trafficId), nullptr) << "the traffic is gone";
    EXPECT_EQ(a_->HullPoints(), damage) << "already at full damage";
    // An undamaged ship takes its class's full hit points as damage, marked
    // for the clients.
    b_->HullChanged = 0;
    ASSERT_LT(b_->HullPoints(), b_->HPmax());
    // The refused row comes first and concerns another object, so b_ is changed by the second
    // alone.
    RunCases({
        {"terminate(" + Ref("l", location_) + ")", 0, "Parameter 1: Not a ship"},
        {"terminate(" + sb_ + ")", 1, nullptr},
    });
    EXPECT_EQ(b_->HullPoints(), b_->HPmax());
    EXPECT_EQ(b_->HullChanged, 1);
    const float point = Eval("addNavigPoint(\"Beacon\", 0, 0, 100, 1, 0, 0, -1)");
    TShip* beacon = Vars::FromID(point) ? Vars::FromID(point)->AsTShip() : nullptr;
    ASSERT_NE(beacon, nullptr);
    EXPECT_EQ(beacon->Detected[5], 1) << "a negative race: known to all";
    TShip* own = Vars::FromID(Eval("addNavigPoint(\"Mine\", 0, 0, 50, 1, 0, 0, 2)"))->AsTShip();
    // With a race of 2 the point is identified for that race and stays unidentified for race 1.
    EXPECT_EQ(own->Identified[2], 1);
    EXPECT_EQ(own->Identified[1], 0);
}

TEST_F(Staging, PrecachingTakesTheNpcManagersRecords) {
    cNpcManager npcs(ds_.get());
    cNpcManager* before = GUINpc::Npcs;
    // The manager is a local, so the global pointer is put back at the end, before it goes out of
    // scope.
    GUINpc::Npcs = &npcs;
    EXPECT_EQ(Eval("precacheNPC(0)"), 1);
    // Cut to 199, which is still accepted; 200 is refused as an invalid index in the test above.
    EXPECT_EQ(Eval("precacheNPC(199.5)"), 1);
    EXPECT_TRUE(TakeErrors().empty());
    GUINpc::Npcs = before;
}

TEST_F(Staging, CaptainsMoveBetweenShipsAndLeaveByBoat) {
    auto* captain = new UNPC;
    ASSERT_TRUE(captain->Init());
    ASSERT_TRUE(captain->SetParent(own_, -1));
    captain->CrewLevel = 3;
    // The captain was put aboard directly and not by a built-in, so the ship's level has to be
    // counted here before the test can rely on 3.
    a_->UpdateCrewBonuses();
    ASSERT_EQ(a_->CrewLevel, 3);
    const std::string n = Ref("n", captain);
    // The refused rows run first and leave the captain where he is. Only the last one moves him,
    // and the checks below follow from it.
    RunCases({
        {"moveNPC(" + sa_ + ", " + sb_ + ")", 0, "Parameter 1: Not an NPC"},
        {"moveNPC(" + n + ", " + Ref("l", location_) + ")", 0, "Parameter 2: Not a ship"},
        {"sendNPC(" + n + ", 0)", 0, "Parameter 2: Not a ship"},
        // Both ships' crews are counted again.
        {"moveNPC(" + n + ", " + sb_ + ")", 1, nullptr},
    });
    EXPECT_EQ(captain->Ship(), enemy_);
    // With its captain gone the ship falls back to level 1.
    EXPECT_EQ(a_->CrewLevel, 1) << "the ship it left";
    EXPECT_EQ(b_->CrewLevel, 3) << "the ship it joined";
    // A boat takes the captain from its ship towards the target.
    const float id = Eval("sendNPC(" + n + ", " + sa_ + ")");
    EXPECT_TRUE(TakeErrors().empty());
    TShip* boat = Vars::FromID(id) ? Vars::FromID(id)->AsTShip() : nullptr;
    ASSERT_NE(boat, nullptr);
    // He is aboard the campaign ship of the boat while under way, not yet on the target.
    EXPECT_EQ(captain->Ship(), boat->uShip);
    EXPECT_EQ(b_->CrewLevel, 1) << "its ship counted again";
    // A captain under no ship of the battle has no boat to take.
    captain->SetParent(location_, -1);
    RunCases({{"sendNPC(" + n + ", " + sa_ + ")", 0, "Parameter 1: NPC is not on a ship existing in this scene"}});
    // The refused call must leave him where the test put him.
    EXPECT_EQ(captain->parent, location_);
}

TEST_F(Staging, ShipAnimationsKeepFiftyCharactersAndOneEntryPerName) {
    Host();
    // Ten characters more than are kept, so the cut shows both in the record and in the ship's
    // list.
    const std::string longName(60, 'a');
    EXPECT_EQ(Eval("playShipAnim(" + sa_ + ", \"" + longName + "\", 1)"), 1);
    const auto played = Records(1082);
    ASSERT_EQ(played.size(), 1u);
    // Two bytes of id, two of unit, fifty of name, a closing zero and the flag: 2 + 2 + 50 + 1 + 1
    // = 56.
    ASSERT_EQ(played[0].size(), 56u);
    const uint16_t unit = UnitNumber(a_);
    EXPECT_EQ(played[0][2], uint8_t(unit));
    EXPECT_EQ(played[0][3], uint8_t(unit >> 8));
    // The text is read up to its zero byte, which the next check finds at 54, right after the
    // fifty letters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&played[0][4])), std::string(50, 'a'));
    EXPECT_EQ(played[0][54], 0);
    EXPECT_EQ(played[0][55], 1);
    ASSERT_EQ(a_->PlayedAnims.size(), 1u);
    EXPECT_EQ(a_->PlayedAnims[0].Name, std::string(50, 'a'));
    EXPECT_EQ(Eval("playShipAnim(" + sa_ + ", \"" + std::string(50, 'A') + "\", 0)"), 1);
    ASSERT_EQ(a_->PlayedAnims.size(), 1u) << "a name differing in case is the same entry";
    // The second call took over the entry of the first, so the flag changed from 1 to 0 and no
    // entry was added.
    EXPECT_EQ(a_->PlayedAnims[0].FromStart, 0);
}

TEST_F(Staging, TheStationOpensItsDockDoorThroughItsClassMeshAnimation) {
    UShip* us = ShipAt(4, 1, "Station", Vector3(0, 0, 4000));
    TShip* station = scene_->Ship_Add(us, false);
    ASSERT_NE(station, nullptr);
    ASSERT_NE(station->Mesh, nullptr);
    // Stays -1 when the mesh has no such animation, which the assertion catches before the number
    // is used as an index.
    int dock1 = -1;
    for (int k = 0; k < station->Mesh->AnimationCount; ++k)
        if (std::string(station->Mesh->Animations[k].Name) == "dock1") dock1 = k;
    ASSERT_GE(dock1, 0) << "the station's class mesh has the dock door animation";
    // The door of dock 1: the third item (hub, ring, doors).
    ASSERT_EQ(station->ItemCount, 4);
    SMeshItem* door = station->FirstItem->NextItem->NextItem;
    // A step of battle first, so that the door's world matrix is worked out before its place is
    // read.
    scene_->Process(0.1f);
    // The fourth row of the matrix holds the translation, so these three numbers are where the
    // door stands.
    const Vector3 shut{door->World.m[3][0], door->World.m[3][1], door->World.m[3][2]};
    const std::string st = Ref("st", station);
    // The name is given in capitals while the mesh has it in small letters, so the animation must
    // be found without regard to case.
    EXPECT_EQ(Eval("playShipAnim(" + st + ", \"DOCK1\", 0)"), 1);
    EXPECT_TRUE(TakeErrors().empty());
    // A reference and not a copy, so the checks after the steps below read the slot's later state.
    const SMeshAnimSlot& slot = station->Anims[dock1];
    EXPECT_TRUE(slot.Active);
    EXPECT_FLOAT_EQ(slot.Target, station->Mesh->Animations[dock1].Length) << "played forward, to its end";
    // Three seconds of battle, after which the animation must stand exactly at its target and not
    // beyond it.
    for (int i = 0; i < 30; ++i) scene_->Process(0.1f);
    EXPECT_FLOAT_EQ(slot.Time, slot.Target);
    const Vector3 open{door->World.m[3][0], door->World.m[3][1], door->World.m[3][2]};
    EXPECT_GT(VectorLength(VectorSub(open, shut)), 1.0f) << "the door slid aside";
}

// ---------------------------------------------------------------- jumping and evacuated ships

// The demo's LongRange order switches the ship's long-range drive on (the
// command script "Player_LongRange"); the next order before the ship is
// gone switches it off again.
TEST_F(Staging, TheLongRangeOrderSwitchesTheDriveOnAndTheNextOrderOff) {
    RegisterCommands();
    FolderScriptSource source(QUARN_GAME_DIR);
    // Remembers how many templates were there, so that the ones loaded by this test can be told
    // apart and taken out again.
    const size_t before = CommandTemplates.size();
    LoadScriptFolder(CommandTemplates, source, "universe\\tactics\\commands\\", ".command");
    const std::vector<cRuleSet*> loaded(CommandTemplates.begin() + long(before), CommandTemplates.end());
    UShip* u = ShipAt(2, 1, "Runner", Vector3(0, 0, 2000));
    ASSERT_NE(u->InstallDevice(4, 0), nullptr);
    ASSERT_NE(u->InstallDevice(26, 0), nullptr) << "the demo's long-range drive";
    Build();
    // Looked up after Build, because the battle ship exists only once the battle has been built
    // with the new campaign ship.
    TShip* s = BattleShipOf(u);
    ASSERT_NE(s, nullptr);
    // The order is given to a ship under an AI, so one is supplied if the battle did not do so.
    if (!s->AIUnit) GiveAI(1)->AddUnit(s);
    s->UpdateEnergy();  // the energy step powers the drive
    ASSERT_NE(s->LongRangeDrive, nullptr);
    TCommand* longRange = FindCommand("LongRange");
    ASSERT_NE(longRange, nullptr);
    // Asked first, so that a drive that stays off later is the order's doing and not a refusal to
    // take it.
    ASSERT_TRUE(longRange->CanExecute(s, nullptr));
    longRange->Execute(s, nullptr, nullptr, true, true);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_TRUE(s->LongRangeDrive->IsActive());
    FindCommand("Idle")->Execute(s, nullptr, nullptr, true, true);
    EXPECT_TRUE(TakeErrors().empty());
    EXPECT_FALSE(s->LongRangeDrive->IsActive());
    // The battle goes first, then the commands and last the rule sets they were loaded with, so
    // nothing is left running on something already deleted.
    scene_.reset();
    ReleaseCommands();
    for (cRuleSet* t : loaded) {
        // Taken out of the global list before it is deleted, or later tests would find a dead
        // pointer there.
        CommandTemplates.erase(std::remove(CommandTemplates.begin(), CommandTemplates.end(), t), CommandTemplates.end());
        delete t;
    }
}

// The ship built-ins on a ship racing out of the battle on its long-range
// drive (its race's command left behind), on an evacuated derelict and on
// a ship inside a pipe give the results their catalogue gives, and the
// battle runs on.
TEST_F(Staging, ShipBuiltinsOnJumpingEvacuatedOrPipedShipsGiveTheirResults) {
    // a_ jumps out: turned, its race's command left behind.
    a_->LongRangeProgress = 1.5f;
    a_->LongRangeSoundOn = 1;
    // Takes the command away from a_ while its jump is under way, which is the first of the three
    // states tested.
    a_->AIRemove();
    // b_ is evacuated.
    b_->Evacuate(nullptr);
    // Makes sure that the evacuation took effect, since the calls below are meant to meet a ship
    // in this state.
    ASSERT_EQ(b_->Behaviour(), 2);
    // c_ is inside a pipe.
    UShip* third = ShipAt(1, 1, "Piped", Vector3(0, 0, 3000));
    TShip* c = scene_->Ship_Add(third, true);
    ASSERT_NE(c, nullptr);
    // The placement starts as zeros; only its set flag and an exit direction along z are filled in
    // before the ship is sent through the pipe.
    uint8_t record[placement::kSize] = {};
    record[placement::kSetFlag] = 1;
    placement::WriteVector(record + placement::kExitDir, Vector3(0, 0, 1));
    scene_->JumpThroughPipe({c}, c, record);
    // The ship must really be inside the pipe, or the third round would test an ordinary ship.
    ASSERT_TRUE(c->Preloaded);
    const std::string sc = Ref("c", c);
    for (const std::string& ship : {sa_, sb_, sc}) {
        SCOPED_TRACE(ship);
        // Ship a_ closes on b_ and the two others close on a_, so no ship is given itself as its
        // target.
        const std::string other = ship == sa_ ? sb_ : sa_;
        // The same seven calls for each of the three ships. Each must return 1 without an error,
        // whatever state the ship is in, and the last of them evacuates it.
        RunCases({
            {Call("closeShip", ship + ", " + other + ", 2"), 1, nullptr},
            {Call("closeAbs", ship + ", 100, 0, 100"), 1, nullptr},
            {Call("closeOff", ship), 1, nullptr},
            {Call("putShip", ship + ", 0, 0, 500, 0, 0, 0"), 1, nullptr},
            {Call("forceOrient", ship + ", 10, 20, 30"), 1, nullptr},
            {Call("setLongRangeDir", ship + ", 0, 0, 1"), 1, nullptr},
            {Call("evacuate", ship + ", 0"), 1, nullptr},
        });
    }
    // The three ships together, after all the calls above, must still be able to form up behind
    // a_.
    Select(1, {a_, b_, c});
    EXPECT_NE(Eval("startFormation(1, " + sa_ + ", 0)"), 0) << "a formation's id";
    EXPECT_TRUE(TakeErrors().empty());
    // Four seconds of battle, so that whatever the calls set up is also carried out and any error
    // it raises is found by the last check.
    for (int i = 0; i < 100; ++i) scene_->Process(0.04f);
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
