#pragma once
// User settings: one program-wide block filled at start-up from the
// defaults, then the game folder's option files ("options\Display.ini",
// "Sound.ini", "Multiplayer.ini", "Misc.ini"), then the user's own files in
// the per-user folder, which override. Screens change fields and save the
// sections concerned into the user's files with Options::Save; the launcher
// and the option screens of other programs share the files.
//
// Files are keyword blocks ("DISPLAY ... DISPLAY") read with the tokenizer
// directly from disk (not through the virtual disk) and written with CR LF
// line ends through a temporary file renamed over the old one; write errors
// are reported. The user's Multiplayer.ini holds passwords: it is created
// readable by its owner only (0600), its lines never reach the log (an input
// error in it shows no source line) and nothing here logs a field value.
// Strings longer than their field are cut; a '"' in a string is written as
// '\'' so that the file reads back.
//
// Numbers are bounded when read. Every display option has its range (window
// and screen sizes 320 x 200 to 16384 x 16384, 0 0 for the screen's own
// size; Adapter 0-15; TripleHead 0-2; VSync 0-1; Gamma 0-10; Preset 0-4 (4:
// custom);
// MeshQuality and TexQuality 0-2); sound levels are 0-1, ports 0-65535, and
// every other number must fit its field (no negative or 20-digit counts, no
// infinite floats). A value out of range leaves the option at its default
// with one log line naming the option, the file and the line (never the
// value). An option file that is there but is not a regular file (a folder,
// a pipe, a device) is skipped with a log line; malformed files remain
// input errors.
// Main thread.

#include <cstdint>
#include <string>

constexpr uint32_t DM_FULLSCREEN16 = 0;
constexpr uint32_t DM_FULLSCREEN32 = 1;
constexpr uint32_t DM_WINDOW = 2;

struct DisplayOptions {
    uint32_t Adapter = 0;
    uint32_t Size[2] = {0, 0};  // 0 = the screen's size
    uint32_t WindowedSize[2] = {1280, 720};
    uint32_t Mode = DM_FULLSCREEN32;  // not in the file; start-up sets DM_WINDOW
    uint32_t TripleHead = 0;
    uint32_t VSync = 1;
    float Gamma = 1.0f;
    uint32_t Preset = 3;
    uint32_t MeshQuality = 2;
    uint32_t TexQuality = 2;
    uint8_t Flags[4] = {0xFF, 0xFF, 0xFE, 0xFF};  // rendering switches: every bit but bit 16

    uint32_t FlagBits() const {
        return Flags[0] | Flags[1] << 8 | Flags[2] << 16 | static_cast<uint32_t>(Flags[3]) << 24;
    }
    void SetFlagBits(uint32_t bits) {
        for (int i = 0; i < 4; ++i) Flags[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
};

struct SoundOptions {
    uint8_t Driver[16] = {};  // sound device identifier; all zero: the default device
    uint32_t Enabled = 1;
    uint32_t WarningsEnabled = 1;
    float Levels[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};  // effects, voices, second group, music, none
};

struct MultiplayerOptions {
    uint32_t Port = 0;
    uint32_t MasterClientPort = 0;
    char MasterServerIP[52] = "127.0.0.1";  // read from the files, never written
    uint32_t MasterServerPort = 2442;       // read from the files, never written
    char RakNetServerIP[52] = "127.0.0.1";  // read from the files, never written
    uint32_t HostInternet = 0;
    char HostName[31] = "Quarn Server";
    char HostDescr[201] = "";
    char HostPassword[32] = "";
    uint32_t HostMaxPlayers = 12;
    float HostGameRelaunchPeriod = 60.0f;
    // What one player may send the host each second (0: no limit); a real
    // player stays far below both, a flooding one has the rest of its
    // second refused.
    uint32_t HostMaxRecordsPerSecond = 500;
    uint32_t HostMaxBytesPerSecond = 65536;
    // 1: the host runs its players' console lines (the console word ">>")
    // and sends its console's output to them; 0 (the default): their lines
    // are refused and nothing of the console leaves the host.
    uint32_t HostConsoleSharing = 0;
    uint32_t HostEnumMode = 0;
    char DirectIP[52] = "";
    uint32_t DirectPort = 0;
    char PlayerName[32] = "";
    uint32_t PlayerFace = 0;
    char Password[32] = "";
    uint32_t ChatEnabled = 1;
    uint32_t VoiceEnabled = 0;
};

struct MiscOptions {
    uint32_t Language = 0;
    uint32_t SpeechLanguage = 0;
    char GameName[104] = "";  // the chosen mod; empty: none
    uint32_t DifficultyLevel = 1;
    char LastCampaignName[52] = "";
    uint32_t TooltipLevel = 2;
    uint32_t Tutorials = 1;
    uint32_t Subtitles = 1;
    uint32_t CamTurnToSelected = 1;
};

struct OptionsBlock {
    bool DisplayFromUser = false;  // the section was read from the user's folder
    DisplayOptions Display;
    bool SoundFromUser = false;
    SoundOptions Sound;
    bool MultiplayerFromUser = false;
    MultiplayerOptions Multiplayer;
    bool MiscFromUser = false;
    MiscOptions Misc;
};

// The identifier Driver is compared with for "no device chosen".
extern const uint8_t NoSoundDevice[16];

class Options {
public:
    static OptionsBlock Block;            // the program's settings
    static const OptionsBlock Defaults;   // what Load starts from

    // Defaults, the game folder's files, the user's files; fills an empty
    // player name and saves the Multiplayer file then.
    static void Load();
    // Reads the four files of one folder ("options\" below the game folder),
    // or of the user's folder for null. Missing files are skipped.
    static void Read(const char* folder);
    // Writes the chosen sections into the user's folder; false when a file
    // cannot be written (files written before it stay written), with that
    // file's path in `failedFile` when one is given.
    static bool Save(bool display, bool sound, bool misc, bool multiplayer, std::string* failedFile = nullptr);
    // The whole block back to the defaults (device retry); files untouched.
    static void ResetToDefaults();

    // Where the files live: the game folder (absolute; empty: the program's
    // folder) and the per-user folder (empty: the platform's user data
    // folder). Tests and tools point them elsewhere.
    static void SetFolders(const char* gameFolder, const char* userFolder);
    static std::string UserFolder();
};

// The folder (relative to the game folder) or, for null, the user's folder
// (created when missing), followed by the section name and ".ini".
std::string OptionsFilePath(const char* folder, const char* section);
