#include "platform/process.h"

#include <unistd.h>

#include <cstdio>

void FatalExit() {
    // _exit skips the stdio buffers: flush what was printed before the box.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(kFatalExitCode);
}
