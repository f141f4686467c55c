#pragma once
// Helpers of the whole-program tests of the Qt programs (quarn, modlaunch):
// run a program offscreen with a Qt input script in a home of its own, and
// read back what the recording stand-in program wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/childprocess.h"

namespace launchrun {

namespace fs = std::filesystem;

using quarn::test::PlaceProgram;
using quarn::test::Slurp;

// The folders of a run: `home` holds the user folder ("user/Quarn/"), the
// run-time folder ("run"), the input script, stderr and the record file.
struct Home {
    fs::path home;
    fs::path UserFile(const char* name) const { return home / "user" / "Quarn" / name; }
    fs::path Record() const { return home / "record.txt"; }
    fs::path Dump() const { return home / "dump.txt"; }
    fs::path Stderr() const { return home / "stderr.txt"; }
};

// Starts the program with the script; returns its process id (0 when it
// could not be started).
// `extraEnv` adds "NAME=value" entries.
inline pid_t Spawn(const fs::path& exe, const std::vector<std::string>& args, const std::string& script,
                   const Home& h, const std::vector<std::string>& extraEnv = {}) {
    fs::create_directories(h.home / "run");
    fs::permissions(h.home / "run", fs::perms::owner_all, fs::perm_options::replace);
    fs::create_directories(h.home / "user");
    std::vector<std::string> add{"QUARN_HEADLESS=1", "QT_QPA_PLATFORM=offscreen",
                                 "XDG_DATA_HOME=" + (h.home / "user").string(),
                                 "XDG_RUNTIME_DIR=" + (h.home / "run").string(),
                                 "QUARN_TEST_RECORD=" + h.Record().string(),
                                 // Qt's font and platform caches and the software GL driver's
                                 // blocks are the libraries' own.
                                 "ASAN_OPTIONS=detect_leaks=0",
                                 // A game the launcher starts runs headless too.
                                 "SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
    add.insert(add.end(), extraEnv.begin(), extraEnv.end());
    if (!script.empty()) {
        // A script file per start: a program reads its script only once it
        // is up, after a later start may have written its own.
        static int started = 0;
        const fs::path scriptPath = h.home / ("script" + std::to_string(++started) + ".txt");
        std::ofstream(scriptPath, std::ios::binary) << script;
        add.push_back("QUARN_INPUT_SCRIPT=" + scriptPath.string());
    }
    return quarn::test::SpawnChild(exe.string(), args,
                                   quarn::test::ChildEnvironment({"QUARN_", "QT_QPA_PLATFORM=", "XDG_DATA_HOME=",
                                                                  "XDG_RUNTIME_DIR=", "ASAN_OPTIONS=",
                                                                  "SDL_VIDEODRIVER=", "ALSOFT_DRIVERS="},
                                                                 add),
                                   h.Stderr().string(), true);
}

// Waits for the program's end: its exit code, -1 when it did not end by
// itself within two minutes (it is then killed).
inline int Wait(pid_t pid) { return quarn::test::WaitChild(pid, 120, 20); }

inline int Run(const fs::path& exe, const std::vector<std::string>& args, const std::string& script, const Home& h,
               const std::vector<std::string>& extraEnv = {}) {
    return Wait(Spawn(exe, args, script, h, extraEnv));
}

// What the recording stand-in wrote, one entry per start.
struct Start {
    std::string folder, program;
    std::vector<std::string> args;
};
inline std::vector<Start> Starts(const Home& h) {
    std::vector<Start> starts;
    std::istringstream lines(Slurp(h.Record()));
    std::string line;
    while (std::getline(lines, line)) {
        if (line == "start") starts.emplace_back();
        else if (starts.empty()) continue;
        else if (line.rfind("folder ", 0) == 0) starts.back().folder = line.substr(7);
        else if (line.rfind("program ", 0) == 0) starts.back().program = line.substr(8);
        else if (line.rfind("arg ", 0) == 0) starts.back().args.push_back(line.substr(4));
    }
    return starts;
}

// The starts once the record holds `count` of them, or what it holds after
// a minute: the launchers start their programs detached and may end before
// the stand-in has written its record.
inline std::vector<Start> AwaitStarts(const Home& h, size_t count) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<Start> starts = Starts(h);
    while (starts.size() < count && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        starts = Starts(h);
    }
    return starts;
}

// The line of a dump that describes the named widget ("" when none).
inline std::string DumpLine(const std::string& dump, const std::string& objectName) {
    std::istringstream lines(dump);
    std::string line;
    const std::string key = "\"" + objectName + "\" ";
    while (std::getline(lines, line))
        if (line.find(key) != std::string::npos) return line;
    return "";
}

// The recording stand-in's path.
inline fs::path Recorder() { return QUARN_RECORDER; }

}  // namespace launchrun
