#pragma once
// The body of a saved game: the universe writes its blocks in a fixed order
// into a file the game shell has opened (header, mini shot, the type
// records' availability, relations, value objects, the subroutine pools and
// their rule states, the entity tree, the missions, the story and the world
// view) and reads them back, re-creating every script object with its saved
// object id. Main thread only.
//
// The world view (the game shell's) registers its part through
// SetSaveWorldView. Without it the writer puts an empty "GVSPACE" block and
// the reader steps over the block, each with a log line.

#include <cstdint>
#include <string>

class CVFile;
class CVReader;

// Size of the mini shot: a 320 x 240 DXT1 picture.
constexpr uint32_t kMiniShotBytes = 38400;
// The world view's between-missions state.
constexpr int kWorldStateBetweenMissions = 1000;

// Writes the body; false when any write failed (a full disk must not be
// reported as a saved game). `shot` is the mini shot's bytes or null.
bool WriteSaveBody(CVFile* file, const uint8_t* shot);
// Deletes the universe's entities, rule sets and object ids and reads a body
// in their place; bad data stops the program with the input-error box, a
// duplicate object id with the fatal box.
bool LoadSaveBody(CVReader* reader);

// The title the header carries (between missions the next mission's, else
// the running one's, else the story's current slot's; empty without one).
std::string SaveHeaderTitle();

// What the save body asks of the world view. Every member may be null.
struct USaveWorldView {
    // Drops the interface modes and views before a body is read.
    void (*PrepareLoad)() = nullptr;
    // True while the world view is in its between-missions state.
    bool (*BetweenMissions)() = nullptr;
    // Writes the whole "GVSPACE" block at the indent; false when a write
    // failed.
    bool (*SaveSection)(CVFile* file, const std::string& indent) = nullptr;
    // Reads the block after its "GVSPACE" head up to and including its
    // "END"; sets Universe->ResumeAfterLoad when the saved state is the
    // between-missions one.
    void (*LoadSection)(CVReader* reader) = nullptr;
    // After a load that does not start the next mission: continue in the
    // between-missions state.
    void (*ContinueBetweenMissions)() = nullptr;
};
// Replaces the hooks (a default-constructed value removes them all).
void SetSaveWorldView(const USaveWorldView& hooks);
const USaveWorldView& SaveWorldView();

// Reads the "GVSPACE" block after its head: remembers the saved date,
// validates and prepares the tree, sets the date again and lets the world
// view read its section. UUniverse::ReadKeyword calls it.
void ReadWorldViewBlock(CVReader* reader);
