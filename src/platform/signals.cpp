#include "platform/signals.h"

#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/clock.h"

namespace {

volatile sig_atomic_t pendingSignal = 0;
// Posted by the handler (sem_post may be called from a signal handler) for
// the watchdog's thread, which waits on it. Made once and never destroyed:
// a signal may come while a watchdog goes.
sem_t watchdogWake;
std::once_flag watchdogWakeMade;
std::atomic<bool> watchdogOn{false};

void OnTerminationSignal(int sig) {
    if (pendingSignal != 0) {
        // Asked twice: the first request is being served (or hangs); end now
        // the way the signal ends a process that does not handle it.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    pendingSignal = sig;
    if (watchdogOn.load()) sem_post(&watchdogWake);
}

// The real clock (tests may fake the game's), in seconds.
double ClockSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double ProcessSeconds() { return double(ClockProcessMicroseconds()) * 1e-6; }

}  // namespace

void InstallTerminationSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGTERM);
    sa.sa_flags = SA_RESTART;  // reads and writes in progress go on
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

int PendingTerminationSignal() { return pendingSignal; }

void ClearTerminationSignal() { pendingSignal = 0; }

const char* TerminationSignalName(int sig) {
    if (sig == SIGINT) return "SIGINT";
    if (sig == SIGTERM) return "SIGTERM";
    static thread_local char text[32];
    std::snprintf(text, sizeof text, "signal %d", sig);
    return text;
}

struct TerminationWatchdog::State {
    double seconds;
    std::function<void(int)> stuck;
    std::atomic<bool> stop{false};
    std::thread thread;

    void Watch() {
        // A request that came before the watch began counts from now.
        while (pendingSignal == 0) {
            if (sem_wait(&watchdogWake) != 0) continue;  // interrupted
            if (stop.load()) return;
        }
        const double clock0 = ClockSeconds(), cpu0 = ProcessSeconds();
        for (;;) {
            timespec step{0, 50'000'000};
            nanosleep(&step, nullptr);
            if (stop.load()) return;
            const double waited = ClockSeconds() - clock0;
            const double used = ProcessSeconds() - cpu0;
            if ((waited >= seconds && used >= seconds) || waited >= 6 * seconds) break;
        }
        const int sig = pendingSignal;
        if (stuck) stuck(sig);
        signal(sig, SIG_DFL);
        kill(getpid(), sig);  // this process, by its own id
        for (;;) pause();
    }
};

TerminationWatchdog::TerminationWatchdog(double seconds, std::function<void(int)> stuck)
    : state_(std::make_unique<State>()) {
    state_->seconds = seconds;
    state_->stuck = std::move(stuck);
    std::call_once(watchdogWakeMade, [] { sem_init(&watchdogWake, 0, 0); });
    watchdogOn.store(true);
    state_->thread = std::thread([s = state_.get()] { s->Watch(); });
}

TerminationWatchdog::~TerminationWatchdog() {
    state_->stop.store(true);
    watchdogOn.store(false);
    sem_post(&watchdogWake);
    state_->thread.join();
}
