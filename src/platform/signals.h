#pragma once
// Termination requests by signal. SIGINT (Ctrl+C in a terminal) and SIGTERM
// (the session ending, `kill`) are recorded by a handler of our own; the
// application's message pump asks for them on every turn and runs its
// normal shutdown, so a running game ends promptly with its log complete.
// A second request (of either signal) while the first is being served ends
// the process at once with the signal's default action.
//
// A program whose frame never comes back to its pump (stuck in the graphics
// driver) would never serve the request: a TerminationWatchdog ends such a
// program a few seconds after the request, with the signal's default action.
//
// Install from the main thread at start-up; the query may be called from
// any thread.

#include <functional>
#include <memory>

// Installs the handlers for SIGINT and SIGTERM (again harmless).
void InstallTerminationSignals();
// The signal number of the first request since start-up, or 0.
int PendingTerminationSignal();
// "SIGINT", "SIGTERM", or "signal <n>".
const char* TerminationSignalName(int signal);
// Tests: forget a recorded request.
void ClearTerminationSignal();

// While it lives, a thread of its own watches for a termination request.
// Once one came, the program has `seconds` to end: when it still runs after
// that many seconds on the clock and has used that much processor time
// since the request (a frame stuck in a driver keeps a driver thread busy;
// a slow but normal shutdown on a loaded machine gets more time), or after
// six times as long on the clock, `stuck` is called on the watchdog's
// thread (its log line) and the process ends with the signal's default
// action. Destroying the watchdog (the program ended normally) stops it.
// One at a time.
class TerminationWatchdog {
public:
    TerminationWatchdog(double seconds, std::function<void(int signal)> stuck);
    ~TerminationWatchdog();
    TerminationWatchdog(const TerminationWatchdog&) = delete;
    TerminationWatchdog& operator=(const TerminationWatchdog&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};
