#pragma once
// Replacing a file so that a crash or a full disk never leaves it half
// written: the new bytes go to a temporary file beside the target, created
// exclusively (O_EXCL) under a name no other writer uses, synced, renamed
// over the target, and then the folder is synced so that the rename itself
// is on disk. Saves, option files and archives are written this way.
// Any thread; the name counter is shared and atomic.

#include <sys/types.h>

#include <cstddef>
#include <string>

// Creates "<target>.tmp.<pid>.<n>" exclusively for writing (mode before the
// umask) and returns its descriptor, or -1 with errno set. A name that
// exists already (another writer's, or one left by a crash) is never
// opened: the next number is tried.
int CreateTempBeside(const std::string& target, mode_t mode, std::string* tempPath);

// Syncs the folder that holds `path` (after a rename into it). False with
// errno set when the folder cannot be opened or synced.
bool SyncFolderOf(const std::string& path);

// The whole sequence for bytes in memory: temporary file, all bytes
// written, fsync, close, rename over `path`, folder synced. False when any
// step failed, with *error (when given) saying which: before the rename the
// temporary file is removed and the old file is left as it was; a folder
// that cannot be synced after the rename leaves the new file in place.
bool WriteFileAtomically(const std::string& path, const void* data, size_t size, mode_t mode,
                         std::string* error);
