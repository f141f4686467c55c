// The refit in the running game: the flagship starts without its deflector
// (a rule of this game copy); on Sol's star map F opens the fleet screen, C
// its configuration page, the depot's AegisScreen is dragged from the device
// list onto the free shield slot's card, Accept takes the fit and Backspace
// returns to the star map; the story vetoes the first accept. The in-game
// menu then saves the game; a second run loads it, and on the configuration
// page the AegisScreen is taken out of slot 3 again: it was saved there.
#include <fstream>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithRefit, ADepotShieldGoesIntoTheFreedSlotIsAcceptedSavedAndLoaded) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 1024, 768);
    DisplaySwitchesOff(root);
    std::ofstream(root / "universe" / "story" / "rules" / "refitwalk.rules")
        << "Rule Event GameStart Condition 'uGet(\"shp_Rorediver\") != 0'\n"
           "\tAction 'uGet(\"shp_Rorediver\"):uRemoveDevice(3)'\nend\n"
           // The story vetoes the first accept.
           "Rule Event ConfirmShipConfig Action 'U:Asked := U:Asked + 1; (U:Asked < 2) * 3'\nend\n";
    // The device list at 1024 x 768: category rows 44 high, device rows 20;
    // the AegisScreen row (under the shields, after the heavy weapons with
    // the depot's boat bays) spans y 610..630. The slot cards are 56 high
    // from y 340: slot 3's card spans 452..508. The drag is a press, moves
    // and a release. Accept at (845, 727): vetoed once, then taken. On the
    // star map Escape opens the in-game menu, whose Save button stands at
    // (512, 321).
    const std::string script =
        "wait 20\nmove 605 432\nwait 2\nclick left 605 432 double\nwait 120\n"
        "key f\nwait 30\nkey c\nwait 10\n"
        "move 530 620\nwait 2\npress left 530 620\nwait 2\nmove 545 620\nwait 2\nmove 700 560\nwait 2\n"
        "move 900 480\nwait 2\nrelease left 900 480\nwait 10\n" +
        Click(845, 727, 10) + Click(845, 725, 10) + "key backspace\nwait 30\n" +
        "key esc\nwait 10\n" + Click(512, 321, 3) + "wait 20\ntext refit\nwait 2\nkey enter\nwait 20\nkey enter\nwait 20\n"
        "key ctrl+q\n";
    // The run ends by its script: a stop while the "game saved" box is up
    // would end the game inside the box.
    int code = RunZerith(root, script, {"QUARN_FIXED_STEP=10"}, {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 20", "fleet screen: page 1",
                        "refit: \"AegisScreen\" installed in slot 3 for 20 points",
                        "refit: the story refuses the configuration (3)", "accepted",
                        "fleet screen: back to the star map", "world view: screen 2", "game saved: \"", "refit.sav\""});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // The load at 640 x 480: the menu's Load button and the saved game's
    // card; then the fleet screen's configuration page, where a double
    // click on slot 3's card (at 640 x 480 from y 347) takes the device out.
    SetOption(root / "options" / "Display.ini", "WindowedSize 1024 768", "WindowedSize 640 480");
    const std::string load = "wait 20\nkey esc\nwait 10\n" + Click(320, 219, 3) + "wait 20\n" + Click(120, 120, 3) +
                             "wait 10\nkey enter\nwait 60\nkey f\nwait 30\nkey c\nwait 10\n"
                             "move 500 375\nwait 3\nclick left 500 375 double\nwait 10\nkey ctrl+q\n";
    code = RunZerithUntil(root, load, {"refit.sav\" loaded", "refit: "}, {"QUARN_FIXED_STEP=10"},
                          {"/nolau", "starmap"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"refit.sav\" loaded", "fleet screen: page 1", "refit: \"AegisScreen\" taken out of slot 3"});
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}



}  // namespace
