#pragma once
// Ending the process after a fatal error: exit code 3 at once, without
// destructors, atexit handlers or the shutdown sequence, and without a
// signal (no core dump, no sanitizer report). Any thread may call it.

[[noreturn]] void FatalExit();

constexpr int kFatalExitCode = 3;
