#pragma once
// Starting the game and the tools from the Qt programs, and keeping one
// instance of a program.
//
// Programs start from an argument vector (never through a shell, so blanks
// and quotes inside an argument stay in it) in a given working folder; the
// starter does not wait for them. Main thread only.

#include <string>
#include <vector>

// Starts `program` (a path; a relative one is taken against `workFolder`)
// with the arguments as they stand. False when it is not an executable file
// or cannot be started.
bool StartDetachedProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& workFolder);

// The folder for the user's run-time files: $XDG_RUNTIME_DIR when it is an
// absolute path, else the per-user data folder (created when missing). With
// a trailing '/'.
std::string UserRuntimeFolder();

// Holds an exclusive lock on the file `name` in the user's run-time folder
// for the life of the process; false when another process holds it (that
// program is running). The lock is not handed on to started programs.
bool TakeSingleInstanceLock(const char* name);
