// The localised text table and its files.
#include "script/texts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/vdisk.h"
#include "script/scriptfiles.h"

const char* const TextLanguageNames[kTextLanguageCount] = {
    "English", "German", "Hungarian", "French", "Spanish", "Italian", "Russian", "Chinese", "Japanese"};

cTexts gTexts;

namespace {
bool SameText(const std::string& a, const char* b) { return ScriptStricmp(a.c_str(), b) == 0; }
}  // namespace

bool cTexts::Load(const char* fileName, uint32_t language, bool checkDuplicates) {
    CVReader* f = VDisk ? VDisk->Open(fileName, nullptr, true) : nullptr;
    if (!f) ReportAssertion("F = VDisk->Open(fn, 0, true)", "cTexts.cpp", static_cast<unsigned>(__LINE__));
    CVReaderScript r(f, true);
    Read(r, language, checkDuplicates);
    return true;
}

void cTexts::Read(ScriptReader& r, uint32_t language, bool checkDuplicates, bool exactLanguage) {
    for (;;) {
        std::string word;
        int k = r.NextToken(word, false);
        if (k == kTokEnd) return;
        if (k != kTokIdentifier) r.InputError("Not an identifier");
        if (!SameText(word, "TEXT")) r.InputError("Invalid keyword");
        std::string id;
        r.ReadString(id, false);
        if (id.size() > kTextIdMax) r.InputError("Text ID too long");
        bool taken = false;
        std::string text;
        for (;;) {
            std::string t;
            k = r.NextToken(t, false);
            if (k != kTokInteger) {
                if (k != kTokEnd) r.PushBack();
                break;
            }
            long lang = std::strtol(t.c_str(), nullptr, 10);
            std::string entry;
            r.ReadString(entry, false);
            if (entry.size() > kTextMax) r.InputError("Text too long");
            // The last matching entry wins: a translation listed after the
            // English text replaces it.
            if (lang == static_cast<long>(language) || (lang == 0 && !exactLanguage)) {
                text = entry;
                taken = true;
            }
            std::string raw;
            k = r.NextToken(raw, true);
            if (k != kTokEnd && (k == kTokRaw || k == kTokIdentifier) && raw == "$$data") {
                std::string s;
                r.ReadString(s, false);
                r.ReadString(s, false);
                r.ReadInteger(false);
            } else if (k != kTokEnd) {
                r.PushBack();
            }
        }
        std::string end;
        k = r.NextToken(end, false);
        if (k != kTokIdentifier || !SameText(end, "END")) r.InputError("");
        if (!taken) continue;
        auto it = index_.find(id);
        if (it != index_.end()) {
            if (checkDuplicates) r.InputError("Duplicate text ID");
            slots_[it->second] = text;
            continue;
        }
        index_.emplace(id, static_cast<uint32_t>(slots_.size()));
        slots_.push_back(text);
    }
}

void cTexts::Clear() {
    index_.clear();
    slots_.clear();
}

const std::string* cTexts::Find(const char* id) const {
    auto it = index_.find(std::string_view(id));
    return it == index_.end() ? nullptr : &slots_[it->second];
}

bool cTexts::HasText(const std::string& text) const {
    for (const std::string& t : slots_)
        if (t.size() == text.size() && ScriptStricmp(t.c_str(), text.c_str()) == 0) return true;
    return false;
}

namespace {
// A key's prefix before its '-' without the digits at its end.
std::string KeyPrefixStem(const std::string& s, size_t end) {
    while (end > 0 && std::isdigit(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(0, end);
}
}  // namespace

bool cTexts::HasKeyPrefix(const std::string& prefix) const {
    const std::string stem = KeyPrefixStem(prefix, prefix.size());
    if (stem.empty()) return false;
    for (const auto& [id, slot] : index_) {
        const size_t dash = id.find('-');
        if (dash == std::string::npos || dash == 0) continue;
        const std::string other = KeyPrefixStem(id, dash);
        if (other.size() == stem.size() && ScriptStricmp(other.c_str(), stem.c_str()) == 0) return true;
    }
    return false;
}

namespace {
// The ids asked for that the table lacks.
std::set<std::string, ScriptNameLess>& MissingIds() {
    static std::set<std::string, ScriptNameLess> ids;
    return ids;
}

// With the missing-text log on (a test aid: the screen tour reads it),
// each id asked for that the table lacks is logged once.
// The ids asked for before any table was read (a screen built before the
// texts): they went through a look-up, and are judged by the screen that
// shows them once the tables are there.
std::set<std::string, ScriptNameLess>& EarlyIds() {
    static std::set<std::string, ScriptNameLess> ids;
    return ids;
}

const char* LookUp(const char* id) {
    if (!id || !*id) return id;
    if (gTexts.Count() == 0) {
        if (MissingTextLogOn()) EarlyIds().insert(id);
        return id;
    }
    const std::string* t = gTexts.Find(id);
    if (t) return t->c_str();
    if (MissingTextLogOn() && MissingIds().insert(id).second) LogPrint("text key \"%s\": no text", id);
    return id;
}

// A drawn string shaped like a key went through the tables when it is a
// table's text or an id looked up without one (logged above) or before the
// tables were read.
bool WentThroughTables(const std::string& s) {
    return MissingIds().count(s) > 0 || EarlyIds().count(s) > 0 || gTexts.HasText(s);
}
const bool kTableTextTestSet = (SetTableTextTest(&WentThroughTables), true);
// A word joined to a name by '-' is a key only with a prefix the tables'
// keys use: "PLAYER-A674814B" (a player's default name) is none.
bool TablesUseKeyPrefix(const std::string& prefix) { return gTexts.HasKeyPrefix(prefix); }
const bool kKeyPrefixTestSet = (SetKeyPrefixTest(&TablesUseKeyPrefix), true);
}  // namespace

const char* GetText(const char* id) { return LookUp(id); }

const char* NameText(const char* name) {
    const std::string* t = name && *name ? gTexts.Find(name) : nullptr;
    return t ? t->c_str() : name;
}

const char* ProbeText(const char* id) {
    const std::string* t = id && *id ? gTexts.Find(id) : nullptr;
    if (t) return t->c_str();
    NoteKeyWithoutText(id);
    return id;
}

const char* GetTextUpper(const char* id) {
    static std::string buffer;
    const char* t = GetText(id);
    buffer = t ? t : "";
    UpperCaseText(buffer);
    return buffer.c_str();
}

namespace {
void LoadFolder(CVDisk& disk, const char* folder, uint32_t language, bool check, bool screenOnly) {
    VDiskScriptSource source(disk);
    // A mod's file of the same name replaces the game's (opening the name
    // finds the mod's first), so each name is read once; a mod file of its
    // own name adds texts and may not redefine the game's ids.
    std::set<std::string, ScriptNameLess> seen;
    for (const ScriptFileEntry& e : source.Enumerate(folder, ".ini")) {
        if (!seen.insert(e.bareName).second) continue;
        if (screenOnly && ScriptCompareNoCase(std::string_view(e.bareName).substr(0, 2), "gs") != 0) continue;
        std::unique_ptr<ScriptReader> r = source.Open(e.fullName);
        if (!r)
            ReportAssertion("F = VDisk->Open(fn, 0, true)", "cTexts.cpp", static_cast<unsigned>(__LINE__));
        gTexts.Read(*r, language, check);
    }
}
}  // namespace

void LoadTextFolders(CVDisk& disk, uint32_t language) {
    // Each load reads the whole table afresh: a universe loaded again in
    // the same process must not find its own ids already there.
    gTexts.Clear();
    LoadFolder(disk, "universe\\texts\\systexts\\", language, true, false);
    LoadFolder(disk, "universe\\texts\\texts\\", language, true, false);
    LoadFolder(disk, "universe\\texts\\mod_texts\\", language, true, false);
}

void ReloadScreenTexts(CVDisk& disk, uint32_t language) {
    LoadFolder(disk, "universe\\texts\\systexts\\", language, false, true);
}

// ---------------------------------------------------------------- HasName

void HasName::SetName(const char* id) {
    Name = id ? std::string(id).substr(0, kNameMax) : std::string();
    const char* t = NameText(Name.c_str());
    DisplayName = std::string(t ? t : "").substr(0, kDisplayNameMax);
}

const char* HasName::GetGtText() {
    std::string key = ">" + Name;
    const std::string* t = gTexts.Find(key.c_str());
    return t ? t->c_str() : nullptr;
}

const char* HasName::GetDashText() {
    std::string key = "-" + Name;
    const std::string* t = gTexts.Find(key.c_str());
    return t ? t->c_str() : nullptr;
}
