// The one entry of every test program. It fixes the environment every test
// runs in, also when a test program is started by hand: no display, boxes
// answered at once, SDL and Qt on their offscreen platforms, sound on
// OpenAL's null output unless a test opens a loopback device of its own,
// and a per-user data folder of its own in a fresh temporary folder, so that
// nothing a test saves (options, logs, saved games) lands in the real one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    setenv("QUARN_HEADLESS", "1", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The software GL driver draws on the calling thread: its worker threads,
    // still parked when the program ends, make the leak checker's stop-the-
    // world tracer crash at exit, and one thread keeps pixel results steady.
    setenv("LP_NUM_THREADS", "0", 0);
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quarn-user-XXXXXX").string();
    const char* userFolder = mkdtemp(pattern.data());
    if (userFolder) setenv("XDG_DATA_HOME", userFolder, 1);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (userFolder) std::filesystem::remove_all(userFolder, ec);
    return result;
}
