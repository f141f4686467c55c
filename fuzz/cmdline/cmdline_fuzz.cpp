// The command lines from outside (a shortcut, a script, a player's typing):
// the input's NUL bytes part it into program arguments, which are joined
// into the game's line and read by both passes and both word readers; the
// game launcher gets the same arguments. Anything that breaks a rule the
// readers promise aborts the run: a field longer than the one that holds
// it, arguments that do not come back from their joined line, a word
// reader that stops before the end of the line. The game's own first
// pass (GGame::ParseCommandLine) then takes the joined line as the game
// starts with it, in a game folder of its own (a scratch folder holding
// the mod "demo"), where it writes the option files a line changes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic/app/startup.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/options.h"
#include "game/commandline.h"
#include "game/game.h"
#include "platform/hooks.h"
#include "scratchfolder.h"
#include "launcher.h"

namespace {

// Every valid mod name stands for a folder (no file system look-up).
bool AnyValidMod(const std::string&, const std::string& name) {
    return name.empty() || CVDisk::IsValidModName(name.c_str());
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "cmdline: %s\n", what);
    std::abort();
}

// The game whose start reads the line, in its scratch game folder.
GGame* StartGame() {
    const std::filesystem::path& root = fuzzsupport::ScratchFolder("cmdline-fuzz");
    std::filesystem::create_directories(root / "mods" / "demo");
    auto* game = new GGame;
    std::snprintf(game->RootFolder, sizeof game->RootFolder, "%s/", root.string().c_str());
    Options::SetFolders(game->RootFolder, game->RootFolder);
    return game;
}

// A field a line fills ends within its room.
template <size_t N>
bool Ends(const char (&field)[N]) {
    return std::memchr(field, 0, N) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = (LogEnable(false), true);
    (void)quiet;
    // The first byte is the word buffer's size for the C-string word reader.
    if (size < 1) return 0;
    const size_t bufferSize = data[0] % 64;
    std::vector<std::string> words(1, "zerith");
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            words.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    words.push_back(current);
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string line = JoinCommandLine(int(words.size()), argv.data());

    const FirstPassResult first = ParseFirstPass(line.c_str(), "/game/", AnyValidMod);
    Check(first.GameName.size() <= kGameNameMax, "mod name longer than its field");
    Check(first.RelaunchArgs.size() <= kRelaunchArgsMax, "relaunch arguments longer than their field");
    const SecondPassResult second = ParseSecondPass(line.c_str());
    Check(second.ConsoleLine.size() <= line.size(), "console line longer than the command line");

    // Arguments without quotes that hold something come back from the
    // joined line as they were given, one word each.
    bool plain = true;
    for (size_t i = 1; i < words.size(); ++i)
        plain &= !words[i].empty() && words[i].find_first_of("\"'") == std::string::npos;
    size_t pos = 0;
    std::vector<std::string> back;
    for (std::string w; !(w = NextCommandWord(line.c_str(), &pos)).empty();) back.push_back(w);
    Check(pos <= line.size(), "word reader past the end of the line");
    if (plain) Check(back == std::vector<std::string>(words.begin() + 1, words.end()), "arguments lost in the joined line");

    std::vector<char> word(bufferSize ? bufferSize : 1);
    const char* cursor = line.c_str();
    for (int guard = 0; *cursor; ++guard) {
        const char* before = cursor;
        NextCommandLineWord(bufferSize ? word.data() : nullptr, bufferSize, &cursor);
        Check(cursor >= before && cursor <= line.c_str() + line.size(), "word cursor outside the line");
        if (bufferSize) Check(std::strlen(word.data()) < bufferSize, "word longer than its buffer");
        if (cursor == before) break;
        Check(guard <= int(line.size()), "word reader does not advance");
    }

    const std::vector<std::string> launcherWords(words.begin() + 1, words.end());
    size_t tail = 0;
    for (const std::string& w : GameTailWords(launcherWords)) tail += w.size() + 1;
    Check(tail <= kGameTailMax, "launcher's words longer than the game's field");
    (void)GameProgramName(words.size() > 1 ? words[1] : std::string());

    static GGame* game = StartGame();
    const uint32_t program = CurrentHookProgram();
    Options::Block = Options::Defaults;
    game->HiddenWindow = false;
    game->CommandLine = line.c_str();
    Check(game->ParseCommandLine(), "the game's first pass refused to start");
    const OptionsBlock& opt = Options::Block;
    Check(Ends(opt.Misc.GameName) && Ends(game->RelaunchArgs), "a field of the first pass without its end");
    game->CommandLine = nullptr;
    SetHookProgram(program);
    return 0;
}
