// The briefing editor in the whole program: the console's "editbrief"
// opens it on mission 1's briefing with its dialog, the briefing stands
// still under it, and the game closes cleanly with the editor open.
#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

TEST(ZerithBriefingEditor, EditbriefOpensTheEditorOnAStoppedBriefing) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const int code = RunZerith(root, "wait 20\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=5"},
                               {"/nolau", "/c", "editbrief m001"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    // The briefing stands still under the editor: twenty frames on, it
    // ends only with the game, still at its start.
    ExpectInOrder(log, {"world view: timeline briefing \"m001\" starts", "briefing editor: dialog \"Briefing Editor\" shown",
                        "briefing editor: \"universe\\story\\briefings\\m001.brief\" with 22 items",
                        "game shutdown after", "world view: timeline briefing ends at 0.0 s"});
}

}  // namespace
