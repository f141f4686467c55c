// Campaigns and saved games in the running game at 640 x 480: the default
// start writes the start-of-game state; "startcampaign" opens the new
// campaign popup, whose name and Enter create the campaign folder with its
// difficulty and start mission 1 in the home system; the in-game menu saves
// the game under a typed name and loads it back from its card; Continue
// picks the last campaign and starts it when it has no running state yet,
// or goes on from the state an automatic save left. A battle saved from the
// in-game menu after mission 1's second wave came loads from a fresh start
// and goes on with the same ships, AI units and orders; the same save with
// a unit its reader refuses stops with the input error box and is kept.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "savewalk.h"
#include "support/savetext.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;
using savewalk::BattleTime;
using savewalk::SaveFromMenu;
using savewalk::SaveText;

void MakeCopy(const fs::path& root) {
    MakeGameCopy(root, {}, 640, 480);
    DisplaySwitchesOff(root);
}

// The difficulty a campaign header holds (-1 when it does not read).
int HeaderLevel(const fs::path& file) {
    CVFile f;
    if (!f.OpenIn(file.string().c_str(), "Quarn Saved Game", false, true, false)) return -1;
    uint8_t b[4] = {};
    if (f.Read(b, 4) != 4) return -1;
    return int(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
}

// Each run ends once its log holds the lines `done` in this order. Game
// time goes 1/`rate` s a frame: the popups' runs, whose waits are fades and
// movies, take tenth-of-a-second frames; the in-game menu's clicks 1/30 s.
int RunGame(const fs::path& root, const std::string& script, std::vector<std::string> args,
            const std::vector<std::string>& done, int rate = 30) {
    args.insert(args.begin(), "/nolau");
    return RunZerithUntil(root, script, done,
                          {"QUARN_FIXED_STEP=" + std::to_string(rate), "QT_QPA_PLATFORM=offscreen"}, args);
}

TEST(ZerithSaves, TheDefaultStartWritesTheStartOfGameStateAndShowsTheMenu) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    EXPECT_EQ(RunGame(root, "wait 60\nkey ctrl+q\n", {}, {"world view: screen 7"}), 0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log,
                  {"start form: default", "game saved: \"", "____initial.sav\"", "world view: screen 7"});
    EXPECT_TRUE(fs::is_regular_file(root / "save" / "____initial.sav"));
    EXPECT_EQ(log.find("not built yet: start-of-game"), std::string::npos) << log;
}

// Whether the save's first block (what the load list reads) holds a mini shot.
bool HasMiniShot(const fs::path& save) {
    CVFile f;
    if (!f.OpenIn(save.string().c_str(), "Quarn Saved Game", false, true, true, 1)) return false;
    std::string text(f.Size(), '\0');
    text.resize(f.Read(text.data(), uint32_t(text.size())));
    return text.find("MiniShot  {") != std::string::npos;
}

TEST(ZerithSaves, ANewCampaignStartsThenTheMenuSavesAndLoadsItAndContinueStartsIt) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    // The popup over the menu: a name and Enter (OK) with the preselected
    // difficulty of the options (Easy in the demo's Misc options). Mission
    // 1's four-second opening movie plays, then Escape skips its briefing
    // back to the star map (a second Escape in case the movie was still on).
    const std::string start =
        "wait 50\ntext demo1\nwait 2\nkey enter\nwait 67\nkey esc\nwait 10\nkey esc\nwait 20\nkey ctrl+q\n";
    EXPECT_EQ(RunGame(root, start, {"/c", "startcampaign"},
                      {"campaign \"demo1\" created", "########## starting mission 1/1",
                       "world view: world state 9"}, 10),
              0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"start form: console", "____initial.sav\"", "world view: screen 7",
                        "campaign \"demo1\" created", "loading save \"save\\____initial.sav\"",
                        "save \"save\\____initial.sav\" loaded", "########## starting mission 1/1",
                        "world view: world state 9"});
    EXPECT_EQ(HeaderLevel(root / "save" / "demo1" / "____header.ini"), 1);

    // The in-game menu of the star map: Save, a name, Enter; the "game
    // saved" box, Enter; then Load, the card, Enter. The save screen offers
    // the campaign played last. The menu's Save and Load buttons stand at the
    // window's centre line; the first card of the saved-games list (left of
    // the 400-pixel campaign list) at (120, 120).
    const std::string saveLoad =
        "wait 60\nkey esc\nwait 10\n" + Click(320, 177, 3) +
        "wait 20\ntext first\nwait 2\nkey enter\nwait 20\nkey enter\nwait 20\nkey esc\nwait 10\n" +
        Click(320, 219, 3) + "wait 20\n" + Click(120, 120, 3) + "wait 10\nkey enter\nwait 60\nkey ctrl+q\n";
    EXPECT_EQ(RunGame(root, saveLoad, {"starmap"}, {"save \"save\\demo1\\first.sav\" loaded: world state 1"}),
              0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: world state 1", "mini shot taken", "world view: screen 22",
                        "game saved: \"", "save/demo1/first.sav\"", "world view: screen 1",
                        "world view: screen 21", "loading save \"save\\demo1\\first.sav\"",
                        "save \"save\\demo1\\first.sav\" loaded: world state 1"});
    EXPECT_NE(log.find("first.sav\" (with a mini shot)"), std::string::npos) << log;
    EXPECT_TRUE(HasMiniShot(root / "save" / "demo1" / "first.sav"));
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    // Continue: demo1 is preselected; without a running state the campaign
    // starts at its first mission.
    EXPECT_EQ(RunGame(root, "wait 50\nkey enter\nwait 20\nkey ctrl+q\n", {"/c", "continuecampaign"},
                      {"save \"save\\____initial.sav\" loaded", "########## starting mission 1/1"}, 10),
              0);
    log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 7", "campaign \"demo1\"", "save \"save\\____initial.sav\" loaded",
                        "########## starting mission 1/1"});
    EXPECT_EQ(log.find("loading save \"save\\demo1\\____current.sav\""), std::string::npos) << log;
}

// Writes a save as the game does: the header block, then the body.
bool WriteSave(const fs::path& save, const std::string& header, const std::string& body) {
    CVFile f;
    return f.OpenOut(save.string().c_str(), "Quarn Saved Game", true, true) &&
           f.Write(header.data(), uint32_t(header.size())) && f.EndCompressedBlock() &&
           f.Write(body.data(), uint32_t(body.size())) && f.Close();
}

// The battle's blocks of its ships, race AIs and their units.
std::map<std::string, std::vector<std::string>> BattleBlocks(const std::string& save) {
    const size_t scene = save.find("TSCENE");
    return quarn::test::SaveBlocks(scene == std::string::npos ? "" : save.substr(scene),
                                   {"TSHIP", "TAIRACE", "TAIUNIT"});
}

// Mission 1's battle saved from the in-game menu after its second wave
// jumped in, then loaded from a fresh start: the load screen's card and
// Enter. Right after the load Esc opens the in-game menu, whose pause holds
// the battle's clock, and the battle is saved again: it holds the same
// ships, race AIs and units with the same lines (hulls, positions, devices,
// orders and the units' commands) as the first save. The first run goes
// half a second a frame, so that the second wave comes within 150 frames;
// the second a thousandth of a second, so that the frames between the load
// and the menu (the load's own and those before input reaches the battle
// again) move the battle on by a few thousandths of a second only: its
// numbers then differ from the first save's by a few units at most, while
// any lost or changed field shows. Damaged copies of the save then stop the
// load with the input error box, and the file stays as it was.
TEST(ZerithSaves, ABattleSavedAfterTheSecondWaveLoadsFromAFreshStartAndGoesOn) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string seed = "QUARN_RANDOM_SEED=7";
    // Each run ends once its save is written: the script's waits for the
    // box that follows are bounds, not what the walk checks.
    int code = RunZerithUntil(
        root, "wait 150\n" + SaveFromMenu("mid", 10) + "key ctrl+q\n", {"game saved: \"", "mid.sav\""},
        {"QUARN_FIXED_STEP=2", seed, "QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"battle: 2 ships jump in through fleet entry 2", "battle screen: in-game menu", "game saved: \"",
                        "mid.sav\""});
    const fs::path mid = root / "save" / "mid.sav";
    ASSERT_TRUE(fs::is_regular_file(mid));
    const std::string saved = Slurp(mid);

    // A fresh start at a thousandth of a second a frame: the load screen,
    // the card, Enter, and Esc as soon as the battle takes input again.
    code = RunZerithUntil(root,
                          "wait 300\n" + Click(120, 120, 3) + "wait 200\nkey enter\nwait 4\n" +
                              SaveFromMenu("after", 250) + "key ctrl+q\n",
                          {"game saved: \"", "after.sav\""},
                          {"QUARN_FIXED_STEP=1000", seed, "QT_QPA_PLATFORM=offscreen"},
                          {"/nolau", "/c", "loadgame"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"loading save \"save\\mid.sav\"", "world view: screen 3", "battle screen: in-game menu",
                        "game saved: \"", "after.sav\""});
    EXPECT_EQ(log.find("INPUT ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("no free unit slot"), std::string::npos) << log;
    EXPECT_EQ(Slurp(mid), saved) << "loading leaves the save as it was";

    const std::string before = SaveText(mid), after = SaveText(root / "save" / "after.sav");
    const double t0 = BattleTime(before), t1 = BattleTime(after);
    EXPECT_GT(t0, 0);
    EXPECT_GE(t1, t0) << "the battle's clock goes on from the saved time";
    EXPECT_LT(t1 - t0, 0.05) << "the menu held the clock right after the load";
    const auto was = BattleBlocks(before), is = BattleBlocks(after);
    size_t ships = 0, units = 0;
    for (const auto& block : was) {
        ships += block.first.rfind("TSHIP ", 0) == 0;
        units += block.first.rfind("TAIUNIT ", 0) == 0;
    }
    EXPECT_GT(was.count("TAIRACE 0"), 0u);
    EXPECT_GE(ships, 20u);
    EXPECT_GE(units, 10u);
    // No frame of a thousandth of a second changes more than a whole energy
    // step (0.04 seconds) would: steering goes by the frame's time, the
    // energy and hull passes run once an energy step. In such a step nothing
    // changes by more than 2500 units a second (metres, degrees, speeds of
    // turning and speeding fighters, energy or hull points, seconds of
    // timers). The
    // steering field and the three motions are planned anew at every step:
    // their counts and flags must agree, their numbers are left to the
    // places and velocities that follow from them.
    const double frames = (t1 - t0) / 0.001;
    const double tolerance = 0.01 + 2500 * 0.04 * frames;
    for (const auto& [head, body] : was) {
        const auto it = is.find(head);
        if (it == is.end()) {
            ADD_FAILURE() << "\"" << head << "\" is gone after the load";
            continue;
        }
        const std::string difference =
            quarn::test::BlockDifference(body, it->second, tolerance, {"AttPos", "MvPos", "MvRotOrg", "MvRotDev"});
        EXPECT_EQ(difference, "") << head;
    }
    for (const auto& block : is)
        EXPECT_GT(was.count(block.first), 0u) << "\"" << block.first << "\" is new after the load";

    // Damaged copies of the save, loaded from the load screen: cut short in
    // the middle of the battle, and with a keyword a reader does not know.
    // The load stops with the input error box naming the file, the line
    // and the reason, the program ends (code 3), and the file is kept.
    const std::string header = SaveText(mid, 1);
    ASSERT_FALSE(header.empty());
    ASSERT_EQ(before.compare(0, header.size(), header), 0);
    const std::string body = before.substr(header.size());
    const size_t scene = body.find("TSCENE");
    ASSERT_NE(scene, std::string::npos);
    const size_t keyword = body.find("\tRBehRange ", scene);
    ASSERT_NE(keyword, std::string::npos);
    // The line of a place in the body, counted over the whole text.
    auto lineAt = [&](size_t at) {
        return std::to_string(std::count(before.begin(), before.begin() + long(header.size() + at), '\n') + 1);
    };
    std::string misspelt = body;
    misspelt.replace(keyword + 1, 9, "RBehRanje");
    const struct {
        const char* name;
        std::string body, line, description;
    } damaged[] = {
        {"cut short", body.substr(0, keyword + 1), lineAt(keyword + 1), "Unexpected end of file"},
        {"bad keyword", misspelt, lineAt(keyword + 1), "Invalid keyword"},
    };
    fs::remove(root / "save" / "after.sav");
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE(WriteSave(mid, header, d.body));
        const std::string bad = Slurp(mid);
        code = RunZerith(root, "wait 30\n" + Click(120, 120, 3) + "wait 10\nkey enter\nwait 60\nkey ctrl+q\n",
                         {"QUARN_FIXED_STEP=30", seed, "QT_QPA_PLATFORM=offscreen"}, {"/nolau", "/c", "loadgame"});
        const std::string box = Slurp(root.parent_path() / "scene_stderr.txt");
        EXPECT_EQ(code, 3) << box;
        for (const std::string& part : {std::string("INPUT ERROR"), std::string("File: save\\mid.sav\n"),
                                        "Line: " + d.line + "\n", "Description: " + d.description})
            EXPECT_NE(box.find(part), std::string::npos) << part << "\n" << box;
        EXPECT_EQ(Slurp(mid), bad) << "the refused save is left as it was";
        EXPECT_FALSE(fs::exists(root / "save" / "after.sav"));
    }
}

}  // namespace
