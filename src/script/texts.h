#pragma once
// The localised text table. Every text the game shows is referred to by a
// text id; gTexts maps ids (compared without regard to case) to the text in
// the game's language, read from the TEXT blocks of the files under
// "universe\texts\". An id the table does not hold comes back unchanged, so
// a missing translation shows its key instead of failing.
//
// Languages: 0 English (also the fallback), 1 German, 2 Hungarian, 3 French,
// 4 Spanish, 5 Italian, 6 Russian, 7 Chinese, 8 Japanese.
// HasName is the naming base of universe entities and type records.
// Main thread only; GetTextUpper's buffer is shared by all callers.

#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "script/scriptio.h"

class CVDisk;

constexpr int kTextLanguageCount = 9;
extern const char* const TextLanguageNames[kTextLanguageCount];
constexpr size_t kTextIdMax = 127;
constexpr size_t kTextMax = 9995;

class cTexts {
public:
    // Opens the file through the global virtual disk and reads it; a file
    // that cannot be opened ends the program with the assertion box.
    // Returns true.
    bool Load(const char* fileName, uint32_t language, bool checkDuplicates);
    // Reads TEXT blocks from a reader (syntax errors and duplicate ids are
    // the reader's input errors). exactLanguage: only the language's own
    // entries, without the language-0 fallback (the launcher probes which
    // languages have a name this way).
    void Read(ScriptReader& r, uint32_t language, bool checkDuplicates, bool exactLanguage = false);
    void Clear();

    // The text of an id, or null.
    const std::string* Find(const char* id) const;
    size_t Count() const { return slots_.size(); }
    // Whether some entry has this text (without regard to case).
    bool HasText(const std::string& text) const;
    // Whether some id joins this prefix to a name with '-' ("devinf-Sol"),
    // digits at the prefix's end left out ("inf011-Sol" is an "inf" key);
    // without regard to case.
    bool HasKeyPrefix(const std::string& prefix) const;

private:
    std::map<std::string, uint32_t, ScriptNameLess> index_;
    std::deque<std::string> slots_;  // slot texts stay where they are
};

extern cTexts gTexts;

// The text for the id; the id itself (the same pointer) when the id is
// empty or not in the table; null for null.
const char* GetText(const char* id);
// The text for the id, or the id itself without a missing-text line: for a
// key that may be missing on purpose (a later key follows). Should the key
// be drawn after all, the drawing logs it (basic/core/textkeylog.h).
const char* ProbeText(const char* id);
// The text of an object's name: the table's text for it, else the name
// itself, which is no missing text (nothing is logged or noted).
const char* NameText(const char* name);
// GetText upper-cased (the code page's own letters too for languages other
// than 0) in one buffer that the next call overwrites.
const char* GetTextUpper(const char* id);

// Every ".ini" file of "universe\texts\systexts\", "universe\texts\texts\"
// and "universe\texts\mod_texts\" in the disk's enumeration order, with
// duplicate checking on: a mod adds texts but cannot redefine the game's.
// The table is emptied first.
void LoadTextFolders(CVDisk& disk, uint32_t language);
// The developer reload of screen texts: the files of "systexts" whose name
// begins with "gs", replacing loaded texts.
void ReloadScreenTexts(CVDisk& disk, uint32_t language);

// Naming base: the object's text id (at most 63 characters) and the text
// looked up for it (at most 127).
class HasName {
public:
    virtual ~HasName() = default;
    virtual void SetName(const char* id);
    // The table's text for ">" + Name, or null.
    virtual const char* GetGtText();
    // The table's text for "-" + Name, or null.
    virtual const char* GetDashText();

    // What a screen shows as the object's name: its display name, or its
    // id while it has none (a record made in code, not through SetName).
    const std::string& ShownName() const { return DisplayName.empty() ? Name : DisplayName; }

    static constexpr size_t kNameMax = 63;
    static constexpr size_t kDisplayNameMax = 127;
    std::string Name;
    std::string DisplayName;
};
