#pragma once
// The program's command line, read in two passes. The word reader splits a
// line at white space, with double or single quotes toggling quoting (the
// quotes themselves are dropped). The first pass (before the options are
// applied) picks the words that change options and the relaunch arguments;
// the second pass (after start-up) picks the start form. Both are plain
// functions over the text, so that tests can read every case without a
// program around them.
// Main thread only.

#include <cstddef>
#include <string>
#include <vector>

// The next word of `text` from `*pos` on; empty at the end. Advances `*pos`.
std::string NextCommandWord(const char* text, size_t* pos);

// What the first pass found. Each option field is set only when a word
// asked for it; a refused word leaves it unset and adds a line to `Refused`.
struct FirstPassResult {
    bool Dedicated = false;
    bool Windowed = false;
    bool HasWindowedSize = false;
    unsigned WindowedW = 0, WindowedH = 0;
    bool HasGameName = false;
    std::string GameName;
    bool HasLanguage = false;
    unsigned Language = 0, SpeechLanguage = 0;
    // Words handed on to the launcher, each followed by one blank.
    std::string RelaunchArgs;
    // Log lines for words that were refused (too long, not a mod folder).
    std::vector<std::string> Refused;
};

// Longest texts the receiving fields hold (without the terminator).
constexpr size_t kGameNameMax = 103;
constexpr size_t kRelaunchArgsMax = 100;
// The name of the multiplayer battles' game folder ("/mplay").
constexpr const char* kMultiplayerGameName = "QUARN Standard Multiplayer Battles";

// Whether a mod name may be used: one plain folder name that exists below
// "<root>mods/". An empty name (no mod) is always fine.
using ModFolderCheck = bool (*)(const std::string& root, const std::string& name);
bool ModFolderExists(const std::string& root, const std::string& name);

FirstPassResult ParseFirstPass(const char* line, const std::string& root, ModFolderCheck modExists = ModFolderExists);

// The start forms of the second pass.
enum class StartForm {
    Default,      // no positional word: world view, galaxy, initial save, main menu
    Console,      // "/c": world view, main menu, then the rest to the console
    Intro,        // "intro"
    StarMap,      // "starmap"
    StarMapEdit,  // "starmapedit"
    GuiTest,      // "guitest": the program ends
    BriefingMovie,  // NAME.bbx
    SoundTrack,     // NAME.ems or NAME.emvs
    Unknown,        // any other first positional word
};

struct SecondPassResult {
    StartForm Form = StartForm::Default;
    bool NoLauncher = false;       // "/nolau" before the first positional word
    bool CaptureSequence = false;  // "/s"
    std::string Word;              // the positional word (for .bbx without its extension)
    std::string ConsoleLine;       // after "/c": the rest of the line, unread
};

SecondPassResult ParseSecondPass(const char* line);

// The name of a start form for the log.
const char* StartFormName(StartForm form);
