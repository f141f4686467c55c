#pragma once
// Termination requests by signal. SIGINT (Ctrl+C in a terminal) and SIGTERM
// (the session ending, `kill`) are recorded by a handler of our own; the
// application's message pump asks for them on every turn and runs its
// normal shutdown, so a running game ends promptly with its log complete.
// A second request (of either signal) while the first is being served ends
// the process at once with the signal's default action.
//
// Install from the main thread at start-up; the query may be called from
// any thread.

// Installs the handlers for SIGINT and SIGTERM (again harmless).
void InstallTerminationSignals();
// The signal number of the first request since start-up, or 0.
int PendingTerminationSignal();
// "SIGINT", "SIGTERM", or "signal <n>".
const char* TerminationSignalName(int signal);
// Tests: forget a recorded request.
void ClearTerminationSignal();
