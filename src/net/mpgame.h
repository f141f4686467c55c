#pragma once
// Multiplayer game definitions: the ".mpgame" reader (a "MULTIPLAYER"
// keyword block with up to three "TEAM" blocks, followed in the same file by
// the battle's mission definition), one listed game `MPGameEntry` with its
// preview texture, and the per-user configuration ".mpgcfg" that keeps the
// host's edits of a game's starred settings.
//
// Bad data in a game file ends the program through the input-error box with
// the file, the line and the message; over-long texts are cut to their
// rooms. A user configuration that is missing or cannot be read leaves the
// entry unchanged; it is written to a temporary file and renamed over the
// old one.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/mpsettings.h"

class CVReader;
class DTexture;

// A team whose MaxShips is 0 gets 16 (Individual) or 8 (Teamed).
void ApplyMaxShipsDefault(MPTeamSettings& team);

class MPGameEntry {
public:
    MPGameEntry() = default;
    ~MPGameEntry();
    MPGameEntry(const MPGameEntry&) = delete;
    MPGameEntry& operator=(const MPGameEntry&) = delete;

    // Reads a game file from its first token: "MULTIPLAYER", the block, then
    // the paths, the position after the block and the preview
    // "multiplayer\<base name>" from the device's texture cache (none
    // without a device or when it is missing).
    void Read(CVReader* reader);
    // Reads the user configuration over the settings when the file exists
    // and is whole; false (the entry unchanged) otherwise.
    bool LoadUserConfig();
    // Writes the user configuration (creating the user's folder); false when
    // it could not be written (the old file is then kept).
    bool SaveUserConfig() const;
    // Drops the reference to the preview and forgets it.
    void ReleasePreview();

    MPGameSettings Settings;
    std::string SourcePath;      // the game file as the disk named it
    std::string UserConfigPath;  // "<user's folder><base name>.mpgcfg"
    uint32_t MissionPosition = 0;  // in the source file, after the block
    DTexture* Preview = nullptr;
};

// The base name of a data path: no folders ('\' or '/'), no extension.
std::string DataBaseName(const std::string& path);

// Makes the universe read a "MULTIPLAYER" section of a universe data file
// with this reader (a scratch block whose GameName names the new mission).
// Called once at start-up, before the universe loads.
void RegisterMultiplayerSectionReader();

// The games of a folder of the virtual disk, one entry a file with the
// extension (read as Read does; no user configuration). A file that cannot
// be opened is left out with a log line.
std::vector<std::unique_ptr<MPGameEntry>> ReadGameFolder(const char* folder, const char* extension);
