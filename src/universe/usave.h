#pragma once
// The body of a saved game: the universe writes its blocks in a fixed order
// into a file the game shell has opened (header, mini shot, races,
// relations, value objects, subroutine variables, the entity tree, the
// missions, ...) and reads them back, re-creating every script object with
// its saved object id. Main thread only.

#include <cstdint>

class CVFile;
class CVReader;

// Size of the mini shot: a 320 x 240 DXT1 picture.
constexpr uint32_t kMiniShotBytes = 38400;

// Writes the body; false when any write failed (a full disk must not be
// reported as a saved game). `shot` is the mini shot's bytes or null.
bool WriteSaveBody(CVFile* file, const uint8_t* shot);
// Deletes the universe's entities and missions and reads a body in their
// place; bad data stops the program with the input-error box.
bool LoadSaveBody(CVReader* reader);
