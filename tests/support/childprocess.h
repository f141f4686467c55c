#pragma once
// Whole-program tests start the project's programs as child processes: the
// environment a child gets (this one's, less what the test sets itself), the
// start from an argument vector with stderr into a file, the wait with a
// deadline, the program hard-linked into a test folder, and a file's text.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace quarn::test {

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Puts a program into a test folder: a hard link where the file system
// allows one (the sanitized binaries are big), else a copy.
inline void PlaceProgram(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    fs::create_directories(to.parent_path());
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

// This process's environment without the entries that start with one of
// `drop` ("NAME=" or a prefix such as "QUARN_"), then `add`.
inline std::vector<std::string> ChildEnvironment(const std::vector<std::string>& drop,
                                                 const std::vector<std::string>& add) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        bool keep = true;
        for (const std::string& d : drop) keep = keep && v.rfind(d, 0) != 0;
        if (keep) env.push_back(v);
    }
    env.insert(env.end(), add.begin(), add.end());
    return env;
}

// The software GL driver filters anisotropically at about ten times the cost
// of a trilinear frame, and the programs ask for the card's highest degree:
// a walk that does not look at the filtering runs its program with the
// extension hidden, as on a card without it ("MESA_EXTENSION_OVERRIDE=" in
// a walk's own entries keeps the driver's full set).
inline const char* const kNoAnisotropicFiltering =
    "MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_filter_anisotropic -GL_ARB_texture_filter_anisotropic";

// `add` with kNoAnisotropicFiltering in front unless `add` sets the
// extension override itself.
inline std::vector<std::string> WithoutAnisotropicFiltering(std::vector<std::string> add) {
    for (const std::string& e : add)
        if (e.rfind("MESA_EXTENSION_OVERRIDE=", 0) == 0) return add;
    add.insert(add.begin(), kNoAnisotropicFiltering);
    return add;
}

// Starts `program` with the words `args` and the environment `env`, its
// stderr into `stderrPath` (appended or truncated); the process id, 0 when
// it could not be started.
inline pid_t SpawnChild(const std::string& program, std::vector<std::string> args, std::vector<std::string> env,
                        const std::string& stderrPath, bool appendStderr = false) {
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = program;
    std::vector<char*> argv{exe.data()};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                     O_WRONLY | O_CREAT | (appendStderr ? O_APPEND : O_TRUNC), 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : 0;
}

// Waits for the child's end: its exit code, -1 when it did not end by
// itself within `seconds` (it is then killed) or was not started.
inline int WaitChild(pid_t pid, int seconds, int pollMs = 50) {
    if (pid <= 0) return -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);  // our own child, by its id
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarn::test
