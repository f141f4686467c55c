// The environment every test here runs in, also when started by hand: no
// display, boxes answered at once, SDL and Qt on their offscreen platforms.
#include <cstdlib>

namespace {
struct TestEnvironment {
    TestEnvironment() {
        setenv("QUARN_HEADLESS", "1", 0);
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        setenv("ALSOFT_DRIVERS", "null", 0);
    }
} environment;
}  // namespace

// Qt's font set-up keeps a few fontconfig blocks for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
