// The refit in the running game: the flagship starts without its deflector
// (a rule of this game copy); on Sol's star map F opens the fleet screen, C
// its configuration page, the depot's AegisScreen is dragged from the device
// list onto the free shield slot's card, Accept takes the fit and Backspace
// returns to the star map; the story vetoes the first accept.
#include <fstream>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithRefit, ADepotShieldGoesIntoTheFreedSlotAndIsAccepted) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 1024, 768);
    std::ofstream(root / "universe" / "story" / "rules" / "refitwalk.rules")
        << "Rule Event GameStart Condition 'uGet(\"shp_Rorediver\") != 0'\n"
           "\tAction 'uGet(\"shp_Rorediver\"):uRemoveDevice(3)'\nend\n"
           // The story vetoes the first accept.
           "Rule Event ConfirmShipConfig Action 'U:Asked := U:Asked + 1; (U:Asked < 2) * 3'\nend\n";
    // The device list at 1024 x 768: category rows 44 high, device rows 20;
    // the AegisScreen row (under the shields) spans y 530..550. The slot
    // cards are 56 high from y 308: slot 3's card spans 420..476. The drag
    // is a press, moves and a release. Accept at (926, 728): vetoed once,
    // then taken.
    const std::string script =
        "wait 20\nmove 605 432\nwait 2\nclick left 605 432 double\nwait 120\n"
        "key f\nwait 30\nkey c\nwait 10\n"
        "move 530 540\nwait 2\npress left 530 540\nwait 2\nmove 545 540\nwait 2\nmove 700 500\nwait 2\n"
        "move 900 455\nwait 2\nrelease left 900 455\nwait 10\n"
        "move 926 728\nwait 2\nclick left 926 728\nwait 10\n"
        "move 926 720\nwait 2\nclick left 926 720\nwait 10\n"
        "key backspace\nwait 30\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 20", "fleet screen: page 1",
                        "refit: \"AegisScreen\" installed in slot 3 for 20 points",
                        "refit: the story refuses the configuration (3)", "accepted",
                        "fleet screen: back to the star map", "world view: screen 2"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
