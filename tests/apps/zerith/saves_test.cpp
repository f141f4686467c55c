// Campaigns and saved games in the running game at 640 x 480: the default
// start writes the start-of-game state; "startcampaign" opens the new
// campaign popup, whose name and Enter create the campaign folder with its
// difficulty and start mission 1 in the home system; the in-game menu saves
// the game under a typed name and loads it back from its card; Continue
// picks the last campaign and starts it when it has no running state yet,
// or goes on from the state an automatic save left. A battle saved from the
// in-game menu after mission 1's second wave came loads from a fresh start
// and goes on with the same ships, AI units and orders.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "basic/files/vfile.h"
#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

void MakeCopy(const fs::path& root) { MakeGameCopy(root, {}, 640, 480); }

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

// A save's whole text (header block and body).
std::string SaveText(const fs::path& save) {
    CVFile f;
    if (!f.OpenIn(save.string().c_str(), "Quarn Saved Game", false, true, true)) return "";
    std::string text(f.Size(), '\0');
    text.resize(f.Read(text.data(), uint32_t(text.size())));
    return text;
}

// The battle's lines that name its ships, its race AIs and their units,
// without their indents.
std::multiset<std::string> BattleLines(const std::string& save) {
    std::multiset<std::string> lines;
    const size_t scene = save.find("TSCENE");
    std::istringstream in(scene == std::string::npos ? "" : save.substr(scene));
    std::string line;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line = line.substr(start, line.find_last_not_of(" \t\r") - start + 1);
        for (const char* key : {"TSHIP ", "TAIRACE ", "TAIUNIT "})
            if (line.rfind(key, 0) == 0) lines.insert(line);
    }
    return lines;
}

TEST(ZerithSaves, ABattleSavedAfterTheSecondWaveLoadsFromAFreshStartAndGoesOn) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    // Half a second a frame: the scout is found and the second wave jumps
    // in within 150 frames; Esc, the menu's Save, a name, Enter and the
    // "game saved" box's Enter.
    const auto saveAs = [](const char* name) {
        return "key esc\nwait 10\n" + Click(320, 177, 3) + "wait 20\ntext " + std::string(name) +
               "\nwait 2\nkey enter\nwait 20\nkey enter\nwait 20\n";
    };
    const std::vector<std::string> env = {"QUARN_FIXED_STEP=2", "QUARN_RANDOM_SEED=7", "QT_QPA_PLATFORM=offscreen"};
    int code = RunZerith(root, "wait 150\n" + saveAs("mid") + "key ctrl+q\n", env, {"/nolau", "/c", "mission 1"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"battle: 2 ships jump in through fleet entry 2", "battle screen: in-game menu", "game saved: \"",
                        "mid.sav\""});
    const fs::path mid = root / "save" / "mid.sav";
    ASSERT_TRUE(fs::is_regular_file(mid));
    const std::string saved = Slurp(mid);

    // A fresh start: the load screen, the card, Enter; the battle goes on,
    // and saved again at once it holds the ships, race AIs and units that
    // the first save held.
    code = RunZerith(root,
                     "wait 20\n" + Click(120, 120, 3) + "wait 10\nkey enter\nwait 4\n" + saveAs("after") +
                         "key ctrl+q\n",
                     env, {"/nolau", "/c", "loadgame"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"loading save \"save\\mid.sav\"", "world view: screen 3", "battle screen: in-game menu",
                        "game saved: \"", "after.sav\""});
    EXPECT_EQ(log.find("INPUT ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("no free unit slot"), std::string::npos) << log;
    EXPECT_EQ(Slurp(mid), saved) << "loading leaves the save as it was";
    const std::multiset<std::string> before = BattleLines(SaveText(mid)),
                                      after = BattleLines(SaveText(root / "save" / "after.sav"));
    EXPECT_GT(before.count("TAIRACE 0"), 0u);
    EXPECT_GT(before.size(), 20u);
    // The same race AIs; every saved ship is still there (race markers may
    // have come since), and the units of the saved battle are units again,
    // but for the few that the second or two of play after the load moved
    // (the Gateway's boat traffic docks and leaves).
    auto with = [](const std::multiset<std::string>& lines, const char* key) {
        std::multiset<std::string> out;
        for (const std::string& l : lines)
            if (l.rfind(key, 0) == 0) out.insert(l);
        return out;
    };
    EXPECT_EQ(with(after, "TAIRACE "), with(before, "TAIRACE "));
    for (const std::string& l : with(before, "TSHIP ")) EXPECT_GT(after.count(l), 0u) << l;
    const std::multiset<std::string> units = with(before, "TAIUNIT ");
    size_t kept = 0;
    for (const std::string& l : units) kept += after.count(l) > 0;
    EXPECT_GE(kept * 3, units.size() * 2) << kept << " of " << units.size();
}

}  // namespace
