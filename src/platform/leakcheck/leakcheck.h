#pragma once
// The leak checker of the sanitized builds and the system's graphics
// drivers. Mesa's EGL and GL front ends load their rendering driver when a
// display is first opened and unload it again when the last one goes; the
// driver keeps a few blocks of its own one-time set-up in its static data.
// Once it is unmapped those blocks are unreachable and the leak checker,
// which runs at exit, reports them as our leaks, with a call stack that ends
// in a module it can no longer name. Programs that create a GL context call
// KeepGraphicsDriversLoaded() right after: the drivers then stay mapped until
// the process ends, so the checker still scans their data and can match
// their names against the suppressions every sanitized program carries
// (suppressions.cpp beside this file). In other builds it does nothing.

namespace quarn {

// True in a build with AddressSanitizer's leak checker.
bool LeakCheckedBuild();

// Marks every loaded GL, EGL and DRI driver library as never to be
// unloaded. Call after a GL context was created; harmless to repeat.
void KeepGraphicsDriversLoaded();

// True when the library path names a system graphics driver library (what
// KeepGraphicsDriversLoaded keeps and the suppressions match).
bool IsGraphicsDriverLibrary(const char* path);

}  // namespace quarn
