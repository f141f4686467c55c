#pragma once
// Start-up and shutdown of the program: the program entry (RunProgram),
// the start-up sequence DApplication::Init (root folder, log, options,
// virtual disk, colour ramp, window and device with one retry on the
// default options, sound, the game's Init and Start) and the shutdown
// sequence DApplication::ShutdownSequence. The sequences themselves are
// members of DApplication (dapplication.h); this header has the entry and
// the helpers tests reach.
//
// Test hooks (environment, read at start-up):
//   QUARN_INPUT_SCRIPT=<file>        input script fed to the window (window.h)
//   QUARN_TEST_DEVICE_FAILURES=<n>   the first n device creations fail
//   QUARN_FIXED_STEP=<n>             every frame advances game time by 1/n s
//                                    (1..1000), so scripted runs see the
//                                    same game time at the same frame
//   QUARN_RANDOM_SEED=<n>            seeds the random numbers with n instead
//                                    of the clock
//
// Main thread only.

#include <string>

class DApplication;

// How long a program has to end after SIGINT or SIGTERM (the clock and
// as much processor time, TerminationWatchdog): a normal shutdown takes a
// fraction of it; a frame stuck in the graphics driver never ends.
constexpr int kTerminationGraceSeconds = 5;

// The program entry: stores the game object in Game, runs the start-up
// sequence and the main loop (or, when start-up fails, the shutdown
// sequence) and returns the exit code (0). `game` must come from new; it is
// deleted here. `commandLine` is the program's arguments joined by blanks.
int RunProgram(DApplication* game, const char* commandLine);

// Joins argv[1..] with blanks, quoting arguments that contain white space.
std::string JoinCommandLine(int argc, char** argv);

// The game root for a program folder (trailing '/'): the folder itself, or,
// when the program sits in a build configuration's sub-folder ("debug/",
// "release/", "relwithdebinfo/", "minsizerel/" as the last folder,
// case-insensitive), the folder above it.
std::string GameRootFromExeFolder(const std::string& exeFolder);

// Tests: use this folder (absolute, trailing '/' optional) as the game root
// instead of the program's folder. Null restores the normal rule.
void SetGameRootOverride(const char* folder);

// The client size the window gets for the display options in force
// (windowed size, or full-screen size / the screen's size; tripled for
// triple head and fitted to the screen width when windowed).
void ComputeWindowSize(bool windowed, unsigned sizeW, unsigned sizeH, unsigned windowedW, unsigned windowedH,
                       bool tripleHead, int screenW, int screenH, int* width, int* height);
