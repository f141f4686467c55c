#include "platform/signals.h"

#include <signal.h>

#include <cstdio>

namespace {

volatile sig_atomic_t pendingSignal = 0;

void OnTerminationSignal(int sig) {
    if (pendingSignal != 0) {
        // Asked twice: the first request is being served (or hangs); end now
        // the way the signal ends a process that does not handle it.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    pendingSignal = sig;
}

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
