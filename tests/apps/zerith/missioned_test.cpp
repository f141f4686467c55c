// The mission editor in the whole program: "/c editmission 1" opens it on
// the demo mission (world state 14, screen 18, the objects listed), Ctrl+S
// rewrites the mission file, the universe reads it back, and a second save
// writes the same bytes. In a running battle the developer's Ctrl+Shift+R
// opens the editor on the battle's mission.
#include <gtest/gtest.h>

#include <string>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

const char kMissionFile[] = "universe/missions/m001.mission";

TEST(ZerithMissionEditor, OpensOnTheDemoMissionAndSavesTheSameFileTwice) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    const std::string before = Slurp(root / kMissionFile);
    const std::string script = "wait 4\nkey ctrl+s\nwait 2\nkey ctrl+q\n";
    int code = RunZerith(root, script, {"QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "editmission 1"});
    std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << log;
    ExpectInOrder(log, {"editmission 1", "mission editor: mission 1,", "window \"Mission Editor\" lists",
                        "world view: screen 18",
                        "world view: mission editor on mission 1 (world state 14)", "mission editor: mission 1 saved"});
    // The demo mission's own ships are listed, the universe's station too.
    for (const char* listed : {"Escort Tarsis", "Kesh Patrol Alpha", "fleetentry / 2"})
        EXPECT_NE(log.find(listed), std::string::npos) << listed << "\n" << log;
    EXPECT_EQ(log.find("not saved"), std::string::npos) << log;
    // The window lists what the editor lists.
    const size_t count = log.find("mission editor: mission 1, ") + 27;
    const std::string listed = log.substr(count, log.find(' ', count) - count);
    EXPECT_NE(log.find("lists " + listed + " objects"), std::string::npos) << listed << "\n" << log;

    const std::string first = Slurp(root / kMissionFile);
    ASSERT_NE(first, before);
    // The definition up to the first fleet entry stays byte for byte.
    const size_t entry = before.find("\tfleetentry 1");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_EQ(first.compare(0, entry - 1, before, 0, entry - 1), 0);
    ExpectInOrder(first, {"FLEETENTRY 1", "FLEETENTRY 2", "POSITIONS", "Ship \"Gateway\"", "ENTITIES",
                          "Escort Tarsis", "DYNAMIC", "Carrier Aurel", "Kesh Second Wave", "Kesh Raider One"});
    // A fleet's ships are written within its block only.
    EXPECT_EQ(first.find("Ship \"Kesh Raider One\""), std::string::npos) << first;
    EXPECT_FALSE(fs::exists(root / (std::string(kMissionFile) + "__")));

    // Read back through the universe (the editor opens on the saved file)
    // and saved again: the same bytes.
    code = RunZerith(root, script, {"QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "editmission 1"});
    log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << log;
    ExpectInOrder(log, {"mission editor: mission 1,", "Escort Tarsis", "mission editor: mission 1 saved"});
    EXPECT_EQ(Slurp(root / kMissionFile), first);
}

TEST(ZerithMissionEditor, CtrlDeleteTakesTheSelectedMissionShipOutOfTheSavedFile) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    // The editor opens with the mission's first ship selected.
    const int code = RunZerith(root, "wait 4\nkey ctrl+delete\nwait 2\nkey ctrl+s\nwait 2\nkey ctrl+q\n",
                               {"QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "editmission 1"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << log;
    ExpectInOrder(log, {"mission editor: mission 1,", "mission editor: mission 1 saved"});
    const std::string text = Slurp(root / kMissionFile);
    const size_t entities = text.find("ENTITIES");
    ASSERT_NE(entities, std::string::npos) << text;
    EXPECT_EQ(text.find("Escort Tarsis", entities), std::string::npos) << text;
    EXPECT_NE(text.find("Escort Varen", entities), std::string::npos) << text;
}

TEST(ZerithMissionEditor, UnsavedChangesAreAskedAboutWhenTheGameCloses) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    // Ctrl+F puts the selected ship in formation (a change); closing asks
    // "Save changes?", whose headless answer (Yes) saves.
    const int code = RunZerith(root, "wait 4\nkey ctrl+f\nwait 2\nkey ctrl+q\n", {"QT_QPA_PLATFORM=offscreen"},
                               {"/nolau", "/c", "editmission 1"});
    const std::string log = Slurp(root / "log" / "zerith.log");
    ASSERT_EQ(code, 0) << log;
    ExpectInOrder(log, {"mission editor: mission 1,", "Save changes?", "mission editor: mission 1 saved"});
    EXPECT_EQ(log.find("no formation"), std::string::npos) << log;
}

TEST(ZerithMissionEditor, CtrlShiftRInTheBattleOpensTheRunningMissionWindow) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root, {}, 640, 480);
    const std::string done = "mission editor: window \"Running Mission\" for mission 1";
    const int code = RunZerithUntil(root, "wait 60\nkey ctrl+shift+r\nwait 200\nkey ctrl+q\n", {done},
                                    {"QT_QPA_PLATFORM=offscreen", "QUARN_FIXED_STEP=10"},
                                    {"/nolau", "/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    // The battle goes on: the small window comes up over it, the editor's
    // own screen does not.
    ExpectInOrder(log, {"world view: screen 3", "battle screen: running-mission window asked for", done});
    EXPECT_EQ(log.find("no windows", log.find(done)), std::string::npos) << log;
    EXPECT_EQ(log.find("world view: screen 18"), std::string::npos) << log;
}

}  // namespace
