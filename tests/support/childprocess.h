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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// The processor time a running child has used so far, its threads and its
// reaped children included (seconds; 0 when it cannot be read).
inline double ChildCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may hold blanks: fields count from
    // the last ')'. utime, stime, cutime and cstime are fields 14 to 17.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 17 && fields >> field; ++i)
        if (i >= 14) ticks += std::strtod(field.c_str(), nullptr);
    const long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? ticks / double(hz) : 0;
}

// A running child's time limit from now on: `seconds` on the clock or, on a
// loaded machine where the child gets only a share of a core, until it has
// also used `seconds` of processor time since (its threads together can use
// more than the clock shows, so the clock alone decides on an idle machine);
// a child that waits without using the processor (hung, or waiting for
// another starved program) is over its time after six times `seconds` on
// the clock.
class ChildDeadline {
public:
    ChildDeadline(pid_t pid, int seconds)
        : pid_(pid), seconds_(seconds), start_(std::chrono::steady_clock::now()), cpuStart_(ChildCpuSeconds(pid)) {}
    bool Passed() const {
        const auto waited = std::chrono::steady_clock::now() - start_;
        return (waited > std::chrono::seconds(seconds_) && ChildCpuSeconds(pid_) - cpuStart_ > seconds_) ||
               waited > std::chrono::seconds(6 * seconds_);
    }

private:
    pid_t pid_;
    int seconds_;
    std::chrono::steady_clock::time_point start_;
    double cpuStart_;
};

// Waits for the child's end: its exit code, -1 when it was not started or
// did not end by itself in time (ChildDeadline; it is then killed).
inline int WaitChild(pid_t pid, int seconds, int pollMs = 50) {
    if (pid <= 0) return -1;
    int status = 0;
    const ChildDeadline deadline(pid, seconds);
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (deadline.Passed()) {
            kill(pid, SIGKILL);  // our own child, by its id
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace quarn::test
