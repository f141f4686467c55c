/*
 * Splits the command line into words and reads it twice, with each pass returning its findings as
 * a plain struct. Both passes draw words from NextCommandWord through a cursor of their own, and
 * an option's values are taken off the same cursor. An option must therefore consume the same
 * number of words in both passes, or the second would take a leftover value for the start form.
 * Both stop at "/c", so console text is not read as options. The one look outside the text is the
 * mod check, which reads the "mods" folder.
 */
#include "game/commandline.h"

#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "basic/files/vdisk.h"

// An empty result means the end to both parsers, and a null text gives one too. Quotes may open
// inside a word: a"b c"d comes back as ab cd.
std::string NextCommandWord(const char* text, size_t* pos) {
    std::string word;
    if (!text) return word;
    size_t p = *pos;
    while (text[p] && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    bool quoted = false;
    for (; text[p]; ++p) {
        const char c = text[p];
        // Both quote characters flip the same flag, and a quote left open carries the word to the
        // end of the text.
        if (c == '"' || c == '\'') {
            quoted = !quoted;
            continue;
        }
        // The blank that ends a word stays unread; the next call skips it.
        if (!quoted && std::isspace(static_cast<unsigned char>(c))) break;
        word += c;
    }
    *pos = p;
    return word;
}

// The name is checked before the disk is touched, so a malformed one does not start a folder
// search.
bool ModFolderExists(const std::string& root, const std::string& name) {
    if (name.empty()) return true;
    if (!CVDisk::IsValidModName(name.c_str())) return false;
    // Folder names are matched without regard to case, as every game path is.
    std::error_code ec;
    // With the error code, a "mods" folder that cannot be opened gives an empty loop and the
    // answer false instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(root) / "mods", ec))
        if (e.is_directory(ec) && strcasecmp(e.path().filename().c_str(), name.c_str()) == 0) return true;
    return false;
}

namespace {

bool Is(const std::string& word, const char* keyword) { return strcasecmp(word.c_str(), keyword) == 0; }

// Appends a word and a blank unless the field would overflow.
void AddRelaunchWord(FirstPassResult& r, const std::string& word) {
    // The blank counts too: "dedicated" takes 10 characters, so ten of them fill the 100 exactly
    // and an eleventh is refused.
    if (r.RelaunchArgs.size() + word.size() + 1 > kRelaunchArgsMax) {
        r.Refused.push_back("command line: \"" + word + "\" does not fit the launcher's arguments (" +
                            std::to_string(kRelaunchArgsMax) + " characters); not passed on");
        return;
    }
    r.RelaunchArgs += word + " ";
}

// A refusal touches neither field, so a name accepted earlier on the line stays in force.
void SetGameName(FirstPassResult& r, const std::string& name, const std::string& root, ModFolderCheck modExists) {
    if (name.size() > kGameNameMax) {
        r.Refused.push_back("command line: mod name \"" + name + "\" is longer than " + std::to_string(kGameNameMax) +
                            " characters; the mod is unchanged");
        return;
    }
    if (!modExists(root, name)) {
        r.Refused.push_back("command line: mod \"" + name +
                            "\" is not a folder below \"mods\"; the mod is unchanged");
        return;
    }
    r.HasGameName = true;
    r.GameName = name;
}

// A missing or non-numeric word gives 0, so "/wres 800" at the end of the line asks for 800 by 0.
unsigned ToUnsigned(const std::string& word) { return static_cast<unsigned>(std::atoi(word.c_str())); }

}  // namespace

// Unknown words are skipped, and a later option overwrites what an earlier one set.
FirstPassResult ParseFirstPass(const char* line, const std::string& root, ModFolderCheck modExists) {
    FirstPassResult r;
    size_t pos = 0;
    for (;;) {
        const std::string word = NextCommandWord(line, &pos);
        if (word.empty()) break;
        if (Is(word, "dedicated")) {
            r.Dedicated = true;
            AddRelaunchWord(r, word);
        } else if (Is(word, "/win")) {
            r.Windowed = true;
            AddRelaunchWord(r, word);
        } else if (Is(word, "/wres")) {
            r.Windowed = true;
            r.HasWindowedSize = true;
            // Separate statements fix the order of reading: width first, then height.
            r.WindowedW = ToUnsigned(NextCommandWord(line, &pos));
            r.WindowedH = ToUnsigned(NextCommandWord(line, &pos));
            // The launcher is handed "/win" alone; the size is not passed on.
            AddRelaunchWord(r, "/win");
        } else if (Is(word, "/splay")) {
            // The flag with an empty name asks for no mod, which differs from a line that says
            // nothing about mods.
            r.HasGameName = true;
            r.GameName.clear();
        } else if (Is(word, "/mplay")) {
            SetGameName(r, kMultiplayerGameName, root, modExists);
        } else if (Is(word, "/mod")) {
            SetGameName(r, NextCommandWord(line, &pos), root, modExists);
        } else if (Is(word, "/lang")) {
            r.HasLanguage = true;
            r.Language = ToUnsigned(NextCommandWord(line, &pos));
            r.SpeechLanguage = ToUnsigned(NextCommandWord(line, &pos));
        } else if (Is(word, "/c")) {
            break;
        }
    }
    return r;
}

namespace {

// The word must be longer than the extension, so a bare ".bbx" does not count as a movie.
bool HasExtension(const std::string& word, const char* ext) {
    const size_t n = std::strlen(ext);
    return word.size() > n && strcasecmp(word.c_str() + word.size() - n, ext) == 0;
}

}  // namespace

// The first word without a slash decides the form and ends the pass, so options after it go
// unread.
SecondPassResult ParseSecondPass(const char* line) {
    SecondPassResult r;
    size_t pos = 0;
    for (;;) {
        const std::string word = NextCommandWord(line, &pos);
        if (word.empty()) break;
        if (Is(word, "/nolau")) {
            r.NoLauncher = true;
        } else if (Is(word, "/s")) {
            r.CaptureSequence = true;
        } else if (Is(word, "/wres") || Is(word, "/lang")) {
            // The values are read and dropped; otherwise the 1024 of "/wres 1024 768" would become
            // the start form.
            NextCommandWord(line, &pos);
            NextCommandWord(line, &pos);
        } else if (Is(word, "/mod")) {
            NextCommandWord(line, &pos);
        } else if (Is(word, "/c")) {
            r.Form = StartForm::Console;
            // The rest of the line, unread, without its leading blanks.
            while (line[pos] && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
            // A word has been read by now, so the line cannot be null here. With nothing after
            // "/c" the console line is empty.
            r.ConsoleLine = line + pos;
            // The console line given as one program argument (quoted when
            // the arguments were joined) is that line, without the quotes.
            const std::string& c = r.ConsoleLine;
            // The quotes go only when they are a single pair around the whole: "say hi" loses
            // them, while "a" "b" has its next quote at index 2, not at the end, and stays as it
            // is.
            if (c.size() >= 2 && c.front() == '"' && c.back() == '"' && c.find('"', 1) == c.size() - 1)
                r.ConsoleLine = c.substr(1, c.size() - 2);
            break;
        } else if (word[0] == '/') {
            continue;
        } else {
            r.Word = word;
            if (Is(word, "intro"))
                r.Form = StartForm::Intro;
            else if (Is(word, "starmap"))
                r.Form = StartForm::StarMap;
            else if (Is(word, "starmapedit"))
                r.Form = StartForm::StarMapEdit;
            else if (Is(word, "guitest"))
                r.Form = StartForm::GuiTest;
            else if (HasExtension(word, ".bbx"))
                r.Form = StartForm::BriefingMovie, r.Word = word.substr(0, word.size() - 4);
            else if (HasExtension(word, ".ems") || HasExtension(word, ".emvs"))
                // The recorder names a sound track after its movie with "s"
                // appended (".emvs"): both names render.
                r.Form = StartForm::SoundTrack;
            else
                r.Form = StartForm::Unknown;
            break;
        }
    }
    return r;
}

const char* StartFormName(StartForm form) {
    switch (form) {
        case StartForm::Default: return "default";
        case StartForm::Console: return "console";
        case StartForm::Intro: return "intro";
        case StartForm::StarMap: return "starmap";
        case StartForm::StarMapEdit: return "starmapedit";
        case StartForm::GuiTest: return "guitest";
        case StartForm::BriefingMovie: return "briefing movie";
        case StartForm::SoundTrack: return "sound track";
        case StartForm::Unknown: return "unknown";
    }
    // Reached only by a value outside the listed forms.
    return "unknown";
}
