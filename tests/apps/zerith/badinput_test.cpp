// The game program fed bad input as a player or a modder would give it: a
// window size no screen has, signals that must end it, includes and names
// that leave the game folder, numbers no field can hold, and a game folder
// the player cannot write. Each case ends with its clear message (or the
// default and a log line) and nothing lost.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/accesswatch.h"
#include "support/tempdir.h"
#include "zerithrun.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) { return zerithrun::Slurp(p); }

void WriteFile(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

// Replaces the first occurrence of `what` (which must be there).
std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t start = line.find_first_not_of(' ');
        if (start != std::string::npos) out.push_back(line.substr(start));
    }
    return out;
}

struct RunResult {
    int exitCode = -1;  // -1: ended by a signal, or did not end
    int signal = 0;
    bool overTime = false;  // killed at the end of its time
    std::string log, stderrText;
};

using quarn::test::AccessWatch;

// A game folder of the test's own with the program, the demo game's data
// and option files (a small window), and a user folder of its own.
class Game {
public:
    explicit Game(quarn::test::TempDir& tmp)
        : root_(fs::path(tmp.Path()) / "game"), user_(fs::path(tmp.Path()) / "user") {
        zerithrun::MakeGameCopy(root_);
        fs::create_directories(user_);
    }
    const fs::path& Root() const { return root_; }
    const fs::path& User() const { return user_; }
    // The per-user folder of the game ($XDG_DATA_HOME/Quarn).
    fs::path UserQuarn() const { return user_ / "Quarn"; }
    fs::path Log() const { return root_ / "log" / "zerith.log"; }
    // More "NAME=value" entries for the next start.
    std::vector<std::string> extraEnv;

    // Starts the program headless with an input script; -1 when it could
    // not start. With `asUser` (uid > 0) the program runs as that user.
    pid_t Start(const std::string& script, uid_t asUser = 0) {
        const fs::path scriptPath = root_.parent_path() / "input.txt";
        WriteFile(scriptPath, script);
        env_.clear();
        for (char** e = environ; *e; ++e) {
            std::string v = *e;
            for (const char* drop : {"QUARN_", "SDL_VIDEODRIVER=", "XDG_DATA_HOME=", "ASAN_OPTIONS=",
                                     "ALSOFT_DRIVERS=", "HOME=", "MESA_EXTENSION_OVERRIDE="})
                if (v.rfind(drop, 0) == 0) v.clear();
            if (!v.empty()) env_.push_back(v);
        }
        env_.push_back("QUARN_HEADLESS=1");
        env_.push_back("SDL_VIDEODRIVER=offscreen");
        env_.push_back("ALSOFT_DRIVERS=null");
        env_.push_back("XDG_DATA_HOME=" + user_.string());
        env_.push_back("HOME=" + user_.string());
        env_.push_back("QUARN_INPUT_SCRIPT=" + scriptPath.string());
        // No leak check of the whole program (the software GL driver keeps
        // blocks the checker cannot attribute); the unit tests check ours.
        env_.push_back("ASAN_OPTIONS=detect_leaks=0");
        env_.insert(env_.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (std::string& e : env_) envp.push_back(e.data());
        envp.push_back(nullptr);
        exe_ = (root_ / "zerith").string();
        char* argv[] = {exe_.data(), nullptr};
        errPath_ = (root_.parent_path() / "stderr.txt").string();
        if (asUser > 0) {
            // Fork and drop to the user before exec (only async-signal-safe
            // calls in the child).
            pid_t pid = fork();
            if (pid == 0) {
                int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                if (err >= 0) dup2(err, 2);
                if (setgroups(0, nullptr) != 0 || setgid(asUser) != 0 || setuid(asUser) != 0) _exit(125);
                execve(exe_.c_str(), argv, envp.data());
                _exit(126);
            }
            return pid;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, exe_.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Waits for our child to end (killing it, by its id, when its time is
    // over: quarn::test::ChildDeadline).
    RunResult Wait(pid_t pid, int limitSeconds, const fs::path& log) {
        RunResult r;
        int status = 0;
        const quarn::test::ChildDeadline deadline(pid, limitSeconds);
        for (;;) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            if (deadline.Passed()) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                r.overTime = true;
                r.log = ReadFile(log);
                r.stderrText = ReadFile(errPath_);
                return r;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
        r.log = ReadFile(log);
        r.stderrText = ReadFile(errPath_);
        return r;
    }

    RunResult Run(const std::string& script) {
        const pid_t pid = Start(script);
        if (pid < 0) return {};
        return Wait(pid, 180, Log());
    }

private:
    fs::path root_, user_;
    std::vector<std::string> env_;
    std::string exe_, errPath_;
};

// ---------------------------------------------------------------- window size

TEST(ZerithBadInput, HugeWindowSizeStartsAtTheDefaultSizeAndCtrlQEndsIt) {
    quarn::test::TempDir tmp;
    Game game(tmp);
    // The user's own Display file: a size the tokenizer reads as a number no
    // 32-bit field holds (once saturated to 0xFFFFFFFF: width -1, a device
    // that never finished creating its back buffer).
    WriteFile(game.UserQuarn() / "Display.ini",
              "DISPLAY\r\n\tWindowedSize 99999999999999999999 720\r\n\tVSync 0\r\nDISPLAY\r\n");
    const RunResult r = game.Run("wait 3\nkey ctrl+q\n");
    EXPECT_EQ(r.exitCode, 0) << r.stderrText << "\n" << r.log;
    const std::string line = "Option \"WindowedSize\" in \"" + (game.UserQuarn() / "Display.ini").string() +
                             "\" line 2: value out of range, the default 1280 720 is used";
    const std::vector<std::string> lines = Lines(r.log);
    std::vector<std::string> marks;
    for (const std::string& l : lines)
        for (const std::string& m :
             {line, std::string("device created: "), std::string("game shutdown after")})
            if (l.rfind(m, 0) == 0) marks.push_back(l.rfind("device created", 0) == 0 ? l : m);
    EXPECT_EQ(marks, (std::vector<std::string>{line, "device created: 1280 x 720", "game shutdown after"}))
        << r.log;
}

// ---------------------------------------------------------------- signals

TEST(ZerithBadInput, TermAndIntEndARunningGamePromptlyWithItsLogClosed) {
    for (int sig : {SIGTERM, SIGINT}) {
        quarn::test::TempDir tmp;
        Game game(tmp);
        // No script commands: the game runs until something ends it.
        const pid_t pid = game.Start("");
        ASSERT_GT(pid, 0);
        // Running: start-up is complete and frames are being counted.
        const quarn::test::ChildDeadline deadline(pid, 180);
        bool running = false;
        while (!running && !deadline.Passed()) {
            const std::string log = ReadFile(game.Log());
            running = log.find("frames in the last second") != std::string::npos;
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(running) << ReadFile(game.Log());
        ASSERT_EQ(kill(pid, sig), 0);  // our own child, by its id
        const RunResult r = game.Wait(pid, 10, game.Log());
        EXPECT_FALSE(r.overTime) << sig;
        EXPECT_EQ(r.signal, 0) << "killed by the signal instead of ending";
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        const std::string name = sig == SIGTERM ? "SIGTERM" : "SIGINT";
        const std::vector<std::string> lines = Lines(r.log);
        std::vector<std::string> marks;
        for (const std::string& l : lines)
            for (const std::string& m :
                 {name + " received: the program ends", std::string("game shutdown after")})
                if (l.rfind(m, 0) == 0) marks.push_back(m);
        EXPECT_EQ(marks,
                  (std::vector<std::string>{name + " received: the program ends", "game shutdown after"}))
            << r.log;
        // The log is complete: the shutdown sequence ran to its last step.
        ASSERT_FALSE(lines.empty());
        // The launcher restart is the last step (this folder has no launcher).
        EXPECT_EQ(lines.back().rfind("launcher restart: ", 0), 0u) << r.log;
    }
}

// ---------------------------------------------------------------- names

TEST(ZerithBadInput, IncludesThatLeaveTheGameFolderAreInputErrors) {
    struct Case {
        const char* what;
        bool mod;             // the line is in a mod's copy of the file
        std::string include;  // the file name in the #include line; "@" is the outside file
    } cases[] = {
        {"absolute path", false, "@"},
        {"drive-style path", false, "C:\\\\outside\\\\secret.system"},
        {"drive-relative name", false, "c:secret.system"},
        {"rooted at the drive", false, "\\\\outside\\\\secret.system"},
        {"'..' out of the game folder", false, "..\\\\..\\\\..\\\\outside\\\\secret.system"},
        {"absolute path in a mod", true, "@"},
        {"drive-style path in a mod", true, "D:\\\\secret.system"},
        {"'..' out of a mod", true, "..\\\\..\\\\..\\\\..\\\\..\\\\outside\\\\secret.system"},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        Game game(tmp);
        // A file of the test's own outside the game folder, in the form the
        // including file expects, watched for any read.
        const fs::path outside = tmp.Path() / "outside" / "secret.system";
        WriteFile(outside, "NumStars 7\r\n");
        AccessWatch watch(outside);
        ASSERT_TRUE(watch.Works());
        const std::string name = c.include == "@" ? outside.string() : c.include;
        const fs::path system = game.Root() / "universe" / "systems" / "kesh.system";
        const std::string text = Replaced(ReadFile(system), "NumStars 1500", "#include \"" + name + "\"");
        if (c.mod) {
            WriteFile(game.Root() / "mods" / "demo" / "universe" / "systems" / "kesh.system", text);
            WriteFile(game.UserQuarn() / "Misc.ini", "MISC\r\n\tGameName \"demo\"\r\nMISC\r\n");
        } else {
            WriteFile(system, text);
        }
        const RunResult r = game.Run("wait 1\nclose\n");
        EXPECT_EQ(r.exitCode, 3) << c.what << "\n" << r.log;
        EXPECT_NE(r.stderrText.find("kesh.system\nLine: 8\n"), std::string::npos) << c.what << "\n"
                                                                                  << r.stderrText;
        EXPECT_NE(r.stderrText.find("Description: Cannot find include file"), std::string::npos)
            << c.what << "\n"
            << r.stderrText;
        EXPECT_EQ(watch.Events(), 0) << c.what << ": the file outside the game folder was read";
    }
}

// ---------------------------------------------------------------- numbers

// A file of the game or user folder changed (or written whole), and what a
// start with it gives.
struct BadFileCase {
    const char* what;
    const char* file;     // below the game folder, or "~/" for the user folder
    const char* replace;  // text of the demo file to replace ("" for a whole new file)
    const char* with;
    int exitCode;          // 3: the input error; 0: the default and a log line
    const char* expected;  // in stderr (input error) or in the log (option)
};

// Starts the game once for each case.
void ExpectBadFileCases(const BadFileCase* begin, const BadFileCase* end) {
    for (const BadFileCase* it = begin; it != end; ++it) {
        const BadFileCase& c = *it;
        quarn::test::TempDir tmp;
        Game game(tmp);
        std::string file = c.file;
        fs::path path = file.rfind("~/", 0) == 0 ? game.UserQuarn() / file.substr(2) : game.Root() / file;
        WriteFile(path, c.replace[0] ? Replaced(ReadFile(path), c.replace, c.with) : std::string(c.with));
        const RunResult r = game.Run("wait 2\nclose\n");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.stderrText << "\n" << r.log;
        std::string expected = c.expected;
        const size_t u = expected.find("%U");
        if (u != std::string::npos) expected.replace(u, 2, game.UserQuarn().string());
        const std::string& where = c.exitCode == 3 ? r.stderrText : r.log;
        EXPECT_NE(where.find(expected), std::string::npos) << c.what << "\n" << where;
        if (c.exitCode == 0) {
            EXPECT_NE(r.log.find("game shutdown after"), std::string::npos) << c.what;
        }
    }
}

TEST(ZerithBadInput, OutOfRangeNumbersInOptionsAndASystemFile) {
    const BadFileCase cases[] = {
        {"infinite gamma", "~/Display.ini", "", "DISPLAY\r\n\tGamma 1e999\r\nDISPLAY\r\n", 0,
         "Option \"Gamma\" in \"%U/Display.ini\" line 2: value out of range, the default 1 is used"},
        {"negative window width", "~/Display.ini", "",
         "DISPLAY\r\n\r\n\tWindowedSize -640 480\r\nDISPLAY\r\n", 0,
         "Option \"WindowedSize\" in \"%U/Display.ini\" line 3: value out of range, the default 1280 720 is "
         "used"},
        {"infinite volume", "~/Sound.ini", "", "SOUND\r\n\tLevels 1 1 1 1e400 1\r\nSOUND\r\n", 0,
         "Option \"Levels\" in \"%U/Sound.ini\" line 2: value out of range, the default 1 is used"},
        {"a sound device that is no longer there", "~/Sound.ini", "",
         "SOUND\r\n\tDriver { 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 }\r\nSOUND\r\n", 0,
         "no sound device has the Driver { 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 }: the default device is "
         "used"},
        {"port of 20 digits", "~/Multiplayer.ini", "",
         "MULTIPLAYER\r\n\tPort 99999999999999999999\r\nMULTIPLAYER\r\n", 0,
         "Option \"Port\" in \"%U/Multiplayer.ini\" line 2: value out of range, the default 0 is used"},
        {"negative star count", "universe/systems/kesh.system", "NumStars 1500", "NumStars -5", 3,
         "kesh.system\nLine: 8\n\nNumStars >>>-5<<<\n\nDescription: Value out of range"},
        {"star count of 20 digits", "universe/systems/kesh.system", "NumStars 1500",
         "NumStars 99999999999999999999", 3,
         "Line: 8\n\nNumStars >>>99999999999999999999<<<\n\nDescription: Value out of range"},
        {"position beyond any float", "universe/systems/kesh.system", "Position -26000 15000 2000",
         "Position -26000 1e400 2000", 3,
         "kesh.system\nLine: 5\n\nPosition -26000 >>>1e400<<< 2000\n\nDescription: Value out of range"},
        {"infinite fog", "universe/systems/kesh.system", "FogDensity 10", "FogDensity 1e999", 3,
         "Line: 10\n\nFogDensity >>>1e999<<<\n\nDescription: Value out of range"},
        {"position beyond a float", "universe/systems/kesh.system", "Position -26000 15000 2000",
         "Position -26000 1e39 2000", 3,
         "kesh.system\nLine: 5\n\nPosition -26000 >>>1e39<<< 2000\n\nDescription: Value out of range"},
        {"file name outside the game folder", "universe/systems/kesh.system", "NumStars 1500",
         "NumStars 1500\r\nFileName \"/tmp/kesh.system\"", 3, "Description: Invalid file name"},
        {"file name up out of the game folder", "universe/systems/kesh.system", "NumStars 1500",
         "NumStars 1500\r\nFileName \"systems\\..\\..\\..\\kesh.system\"", 3, "Description: Invalid file name"},
    };
    ExpectBadFileCases(std::begin(cases), std::end(cases));
}

// Blocks nested far deeper than any game file, as a damaged or hostile mod
// brings them (entities in a system, containers in a template), end the
// start with the input-error box at the first block too many, not with a
// crash.
TEST(ZerithBadInput, BlocksNestedTooDeeplyInASystemAndATemplate) {
    std::string deepEntities = "NumStars 1500\r\n", deepContainers = "0 0 100 100\r\n";
    for (int i = 0; i < 20000; ++i) {
        deepEntities += "ENTITY\r\n";
        deepContainers += "CONTAINER \"c\" 0 0 10 10\r\n";
    }
    for (int i = 0; i < 20000; ++i) {
        deepEntities += "END\r\n";
        deepContainers += "END\r\n";
    }
    // The system's own block is the first one open, so the ENTITY 256
    // lines below NumStars (line 8) is the first one too many; a template's
    // own block is no component, so there it is the 257th container.
    const BadFileCase cases[] = {
        {"entities nested 20,000 deep", "universe/systems/kesh.system", "NumStars 1500", deepEntities.c_str(),
         3, "kesh.system\nLine: 264\n\n>>>ENTITY<<<\n\nDescription: Entities nested too deeply"},
        {"containers nested 20,000 deep", "gui/containers/deep.cont", "", deepContainers.c_str(), 3,
         "deep.cont\nLine: 258\n\nCONTAINER >>>\"c\"<<< 0 0 10 10\n\n"
         "Description: Components nested too deeply"},
    };
    ExpectBadFileCases(std::begin(cases), std::end(cases));
}

// Test hooks take only the numbers they can use: anything else is refused
// with a log line and the run goes on with the clock's time and seed.
TEST(ZerithBadInput, FixedStepAndSeedHooksRefuseValuesTheyCannotUse) {
    struct Case {
        const char* step;
        const char* seed;
        const char* stepLine;
        const char* seedLine;
    } cases[] = {
        {"0", "-x", "fixed time step refused: \"0\" is not a whole number from 1 to 1000",
         "random seed refused: \"-x\" is not a whole number"},
        {"30fps", "99999999999", "fixed time step refused: \"30fps\"", "random seed refused: \"99999999999\""},
        {"1001", "12 ", "fixed time step refused: \"1001\"", "random seed refused: \"12 \""},
        {"30", "7", "fixed time step: 1/30 s a frame", "random seed 7"},
    };
    for (const Case& c : cases) {
        quarn::test::TempDir tmp;
        Game game(tmp);
        game.extraEnv = {std::string("QUARN_FIXED_STEP=") + c.step, std::string("QUARN_RANDOM_SEED=") + c.seed};
        const RunResult r = game.Run("wait 2\nclose\n");
        EXPECT_EQ(r.exitCode, 0) << c.step << "\n" << r.stderrText << "\n" << r.log;
        EXPECT_NE(r.log.find(c.stepLine), std::string::npos) << c.step << "\n" << r.log;
        EXPECT_NE(r.log.find(c.seedLine), std::string::npos) << c.seed << "\n" << r.log;
        EXPECT_NE(r.log.find("game shutdown after"), std::string::npos) << c.step;
    }
}

// ---------------------------------------------------------------- read-only game folder

TEST(ZerithBadInput, ReadOnlyGameFolderPutsTheLogInThePerUserFolder) {
    quarn::test::TempDir tmp;
    Game game(tmp);
    // An installed game the player cannot write. Tests run as root here,
    // where permission bits do not stop writes: the program then runs as
    // the unprivileged user "nobody" (uid 65534) on a game folder owned by
    // root, exactly as a player runs a game installed by the administrator.
    // As any other user, the game folder is made read-only instead.
    uid_t runAs = 0;
    if (geteuid() == 0) {
        runAs = 65534;
        // The test's folders must be reachable by that user; the per-user
        // folder is its own.
        fs::permissions(tmp.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        for (const auto& e : fs::recursive_directory_iterator(game.User()))
            ASSERT_EQ(lchown(e.path().c_str(), runAs, runAs), 0);
        ASSERT_EQ(chown(game.User().c_str(), runAs, runAs), 0);
        // stderr is written by the child after it dropped its rights.
        WriteFile(tmp.Path() / "stderr.txt", "");
        ASSERT_EQ(chown((tmp.Path() / "stderr.txt").c_str(), runAs, runAs), 0);
    } else {
        fs::permissions(game.Root(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    }
    // The input script is read by the program as well.
    WriteFile(tmp.Path() / "input.txt", "");
    const pid_t pid = game.Start("wait 2\nclose\n", runAs);
    ASSERT_GT(pid, 0);
    const fs::path userLog = game.UserQuarn() / "log" / "zerith.log";
    const RunResult r = game.Wait(pid, 180, userLog);
    if (geteuid() != 0)
        fs::permissions(game.Root(), fs::perms::owner_write, fs::perm_options::add);  // so the folder can go
    ASSERT_NE(r.exitCode, 125) << "could not run as the unprivileged user";
    EXPECT_EQ(r.exitCode, 0) << r.stderrText << "\n" << r.log;
    EXPECT_FALSE(fs::exists(game.Root() / "log")) << "the game folder was written";
    const std::vector<std::string> lines = Lines(r.log);
    ASSERT_GE(lines.size(), 2u) << r.log;
    EXPECT_EQ(lines[0], "log \"" + userLog.string() + "\": the game folder \"" + game.Root().string() +
                            "/\" cannot be written, so the log is in the per-user folder");
    EXPECT_EQ(lines[1], "initializing DApplication");
    EXPECT_NE(r.log.find("game shutdown after"), std::string::npos) << r.log;
}

}  // namespace
