// The one entry of every test program. It fixes the environment every test
// runs in, also when a test program is started by hand: no display, boxes
// answered at once, SDL and Qt on their offscreen platforms, sound on
// OpenAL's null output unless a test opens a loopback device of its own.
#include <gtest/gtest.h>

#include <cstdlib>

// Qt's font set-up keeps a few fontconfig blocks for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

int main(int argc, char** argv) {
    setenv("QUARN_HEADLESS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
