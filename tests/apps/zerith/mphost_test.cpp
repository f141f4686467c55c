// The whole program as a host at 1024 x 768: the main menu's MULTIPLAYER
// entry leads to the start-server screen, START SERVER writes the user's
// Multiplayer options and hosts, the game setup screen lists the demo
// games with the first selected, S opens the allowance popup and Esc
// closes it, and START saves the game's configuration and starts it: the
// battle of the game's mission runs under the lobby, whose game panel shows
// its live picture. And the dedicated
// server with its dialog drawn offscreen, driven by a script on the
// dialog, launching a game whose battle then runs. An idle dedicated
// server sleeps between its frames, and SIGTERM ends it without starting
// the launcher.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/tempdir.h"
#include "zerithrun.h"

namespace {

using namespace zerithrun;

// Menu entries at this size: the first (large) one and the second.
constexpr int kMenuX = 512, kFirstItemY = 578, kSecondItemY = 629;
// Inside the first and the second game row of the game list.
constexpr int kRowX = 200, kFirstRowY = 131, kSecondRowY = 153;

void MakeCopy(const fs::path& root) { MakeGameCopy(root, {}, 1024, 768); }

int Blue(int64_t p) { return int(p & 255); }

// The file of that name below the folder, empty when there is none.
fs::path FindFile(const fs::path& folder, const std::string& name) {
    if (fs::exists(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().filename() == name) return e.path();
    return {};
}

TEST(ZerithHost, MainMenuToGameSetupAndStart) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeCopy(root);
    const std::string script = "wait 150\n" + Click(kMenuX, kSecondItemY) + "wait 30\n" +
                               Click(kMenuX, kFirstItemY) + "wait 30\nkey ctrl+h\nwait 3\nkey s\nwait 5\nkey esc\n" +
                               "wait 5\n" + Click(kMenuX, kFirstItemY) + "wait 20\nkey enter\nwait 30\nkey ctrl+h\n" +
                               "wait 3\nkey ctrl+q\n";
    const int code = RunZerith(root, script, {"QUARN_FIXED_STEP=30"}, {"/nolau"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"world view: screen 7", "world view: screen 10", "multiplayer host: hosting \"Quarn Server\"",
                        "world view: screen 11", "multiplayer: starting the game \"Duel over Mars\"",
                        // The game's mission is read and its battle entered
                        // under the lobby.
                        "multiplayer battle: mission", "battle: scene of mission",
                        // with the game's radius, its ship types loaded.
                        "multiplayer battle: scene radius 30000, music 3", "world view: screen 13"});
    EXPECT_EQ(log.find("of the teams' ships cannot be loaded"), std::string::npos) << log;
    EXPECT_EQ(log.find("did not start"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const fs::path user = root.parent_path() / "user";
    const fs::path options = FindFile(user, "Multiplayer.ini");
    ASSERT_FALSE(options.empty());
    const std::string text = Slurp(options);
    for (const char* line : {"HostName \"Quarn Server\"", "HostInternet 0", "Port 0", "HostMaxPlayers 12"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_FALSE(FindFile(user, "duel.mpgcfg").empty()) << "START saved the game's settings";

    // The first screenshot shows the setup screen with the first game
    // selected: its row is lit, the next one is not.
    const std::vector<std::string> shots = LoggedScreenshots(log);
    ASSERT_EQ(shots.size(), 2u) << log;
    const std::string& bmp = shots[0];
    int w = 0, h = 0;
    ASSERT_GE(BmpPixel(bmp, 0, 0, &w, &h), 0);
    ASSERT_EQ(w, 1024);
    ASSERT_EQ(h, 768);
    const int64_t selected = BmpPixel(bmp, kRowX, kFirstRowY), other = BmpPixel(bmp, kRowX, kSecondRowY);
    EXPECT_GT(Blue(selected), Blue(other) + 20) << std::hex << selected << " " << other;

    // The second, the lobby over the running battle: its game panel shows
    // the battle's live picture, Mars and Sol's starry sky, neither black
    // nor one flat colour (inside the box's lines).
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, std::regex("lobby: the battle's picture ([0-9]+)x([0-9]+) at ([0-9]+),([0-9]+)")))
        << log;
    const int pw = std::stoi(m[1].str()), ph = std::stoi(m[2].str()), px = std::stoi(m[3].str()),
              py = std::stoi(m[4].str());
    EXPECT_GT(pw, 100);
    EXPECT_GT(ph, 60);
    int lit = 0, dark = 0;
    for (int y = py + 2; y < py + ph - 2; ++y)
        for (int x = px + 2; x < px + pw - 2; ++x) {
            const int64_t p = BmpPixel(shots[1], x, y);
            ASSERT_GE(p, 0) << x << " " << y;
            const int sum = int(p >> 16 & 255) + int(p >> 8 & 255) + int(p & 255);
            lit += sum > 60;
            dark += sum <= 60;
        }
    const int area = (pw - 4) * (ph - 4);
    EXPECT_GT(lit, area / 10) << "of " << area;
    EXPECT_GT(dark, area / 10) << "of " << area;
}

TEST(ZerithHost, TheDedicatedServersDialogSavesThePeriodLaunchesAndShutsDown) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    const fs::path dump1 = tmp.Path() / "dump1.txt", dump2 = tmp.Path() / "dump2.txt";
    const std::string script = "wait 20\ndump " + dump1.string() + "\ntype 1163 2\npush 1088\nwait 2\n" +
                               "choose 12101 Duel over Mars / Team battle\nwait 2\npush 1088\nwait 5\ndump " +
                               dump2.string() + "\npush 1093\nwait 50\n";
    const int code = RunZerith(root, script, {"QT_QPA_PLATFORM=offscreen"}, {"dedicated"});
    EXPECT_EQ(code, 0) << Slurp(root.parent_path() / "scene_stderr.txt");
    const std::string log = Slurp(root / "log" / "zerith.log");
    ExpectInOrder(log, {"dedicated server: State: Starting up server ...", "dedicated server: State: Idle",
                        "dedicated server: State: Launching game \"Duel over Mars\" ...",
                        "multiplayer battle: mission", "battle: scene of mission",
                        "dedicated server: State: Running game \"Duel over Mars\"", "game shutdown after"});
    // The dialog's controls by their ids: the games in list order.
    const std::string first = Slurp(dump1);
    EXPECT_NE(first.find("QDialog \"12001\" enabled=1 visible=1 text=\"Quarn Dedicated Multiplayer Server\""),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("\"12101\" enabled=1 visible=1 text=\"[Duel over Mars / Team battle|Every captain for "
                         "himself / Free for all|Mirror match / Team battle]"),
              std::string::npos)
        << first;
    EXPECT_NE(first.find("QPushButton \"1089\" enabled=0"), std::string::npos) << "Abort is off while idle";
    // The launched game runs: Abort is on, Launch off until it ends.
    const std::string second = Slurp(dump2);
    EXPECT_NE(second.find("QPushButton \"1088\" enabled=0"), std::string::npos) << second;
    EXPECT_NE(second.find("QPushButton \"1089\" enabled=1"), std::string::npos) << second;
    // Launch without a selection saved the period.
    const fs::path options = FindFile(root.parent_path() / "user", "Multiplayer.ini");
    ASSERT_FALSE(options.empty());
    EXPECT_NE(Slurp(options).find("HostGameRelaunchPeriod 2"), std::string::npos) << Slurp(options);
}

// The processor time (user and system, seconds) a process has used so
// far, from /proc; -1 when it cannot be read.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The program name (in parentheses) may hold blanks: count from after it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::stoull(f);
        if (i == 15) stime = std::stoull(f);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

TEST(ZerithHost, AnIdleDedicatedServerSleepsAndSigtermEndsItWithoutTheLauncher) {
    quarn::test::TempDir tmp;
    const fs::path root = fs::path(tmp.Path()) / "game";
    MakeGameCopy(root);
    // A launcher for the game to start at its end: it would leave a mark.
    const fs::path mark = fs::path(tmp.Path()) / "launcher-started";
    const fs::path launcher = root / "quarn";
    std::ofstream(launcher) << "#!/bin/sh\ntouch '" << mark.string() << "'\n";
    fs::permissions(launcher, fs::perms::owner_all);
    const pid_t pid = SpawnZerith(root, "", {"QT_QPA_PLATFORM=offscreen"}, {"dedicated"});
    ASSERT_GT(pid, 0);
    const fs::path log = root / "log" / "zerith.log";
    ASSERT_TRUE(AwaitLog(log, {"multiplayer host: hosting", "dedicated server: one frame each 0.040 seconds"},
                         pid, 180))
        << Slurp(log);
    std::this_thread::sleep_for(std::chrono::seconds(2));  // start-up's last steps
    // Ten idle seconds cost well under a tenth of a core.
    const double before = CpuSeconds(pid);
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const double used = CpuSeconds(pid) - before;
    EXPECT_LT(used, 1.0) << "processor seconds in 10 idle seconds";

    ASSERT_EQ(kill(pid, SIGTERM), 0);  // our own child, by its id
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "did not end after SIGTERM\n" << Slurp(log);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << Slurp(root.parent_path() / "scene_stderr.txt");
    ExpectInOrder(Slurp(log), {"SIGTERM received: the program ends", "game shutdown after",
                               "launcher restart: not for a dedicated server ended by a signal"});
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(fs::exists(mark)) << "the launcher was started";
}

}  // namespace
