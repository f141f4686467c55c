// Fatal boxes, the log file and the load-time stopwatch.

#include "basic/core/error.h"
#include "basic/core/glyphlog.h"
#include "basic/core/textkeylog.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>

#include "platform/box.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace {

constexpr size_t kMaxLine = 10000;      // longest formatted log text
constexpr size_t kFatalBuffer = 10004;  // formatted fatal-error text

// Log state. The path is a fixed buffer so that logging keeps working while
// the process ends (no static destructor runs before the last line).
char logPath[PATH_MAX + 1];
std::atomic<bool> logEnabled{false};
std::atomic<int> logNesting{0};
std::mutex logLock;  // keeps lines from two threads apart

void WriteLine(const char* text) {
    if (!logPath[0] || !logEnabled.load() || logNesting.load() < 0) return;
    std::lock_guard<std::mutex> guard(logLock);
    FILE* f = std::fopen(logPath, "a");
    if (!f) return;  // the line is lost
    int level = logNesting.load();
    for (int i = 0; i < level; ++i) std::fputs("    ", f);
    std::fputs(text, f);
    std::fputc('\n', f);
    std::fclose(f);
}

void FormatLine(char* buf, const char* format, va_list args) {
    std::vsnprintf(buf, kMaxLine + 1, format, args);
}

void BoxToLog(const char* caption, const char* text) { LogPrint("%s: %s", caption, text); }

// Headless boxes write into the log from the first use of this file on.
struct InstallBoxHook {
    InstallBoxHook() { SetBoxLogHook(BoxToLog); }
} installBoxHook;

// Accumulated load times, in the order their labels first appeared.
struct LoadTimeRecord {
    uint32_t total;
    char* label;
    LoadTimeRecord* next;
};
LoadTimeRecord* loadTimesHead = nullptr;
LoadTimeRecord* loadTimesTail = nullptr;

// Name and extension of a source path (everything after the last separator).
const char* FileNamePart(const char* file) {
    if (!file) return "";
    const char* name = file;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

}  // namespace

void LogSetPath(const char* path) {
    SetBoxLogHook(BoxToLog);
    if (!path) path = "";
    std::snprintf(logPath, sizeof(logPath), "%s", path);
}

const char* LogGetPath() { return logPath; }

namespace {

// The folder is made and the file can be opened for writing (created when
// missing, its contents untouched). Permission bits are not asked (root
// passes them all); the open itself is the test.
bool CanWriteLogAt(const std::string& folder, const std::string& path) {
    if (!MakeFolders(folder.c_str())) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

std::string LogChooseLocation(const std::string& preferredFolder, const std::string& fallbackFolder,
                              const std::string& fileName, bool* fellBack) {
    if (fellBack) *fellBack = false;
    const std::string preferred = JoinPath(preferredFolder, fileName);
    if (CanWriteLogAt(preferredFolder, preferred)) return preferred;
    const std::string fallback = JoinPath(fallbackFolder, fileName);
    if (!fallbackFolder.empty() && CanWriteLogAt(fallbackFolder, fallback)) {
        if (fellBack) *fellBack = true;
        return fallback;
    }
    std::fprintf(stderr, "%s: no log: neither \"%s\" nor \"%s\" can be written\n", GetExeName(),
                 preferred.c_str(), fallback.c_str());
    return {};
}

void LogEnable(bool on) { logEnabled.store(on); }
bool LogEnabled() { return logEnabled.load(); }
int LogNesting() { return logNesting.load(); }
void LogSetNesting(int level) { logNesting.store(level); }
void LogIndent() { logNesting.fetch_add(1); }
void LogUnindent() { logNesting.fetch_sub(1); }

void LogWrite(const char* format, ...) {
    if (!logPath[0] || !logEnabled.load() || logNesting.load() < 0) return;
    if (!format) {
        std::lock_guard<std::mutex> guard(logLock);
        unlink(logPath);
        return;
    }
    char buf[kMaxLine + 1];
    va_list args;
    va_start(args, format);
    FormatLine(buf, format, args);
    va_end(args);
    WriteLine(buf);
}

void LogPrint(const char* format, ...) {
    // Nothing is formatted for a line nobody keeps.
    if (!format || !logPath[0] || !logEnabled.load() || logNesting.load() < 0) return;
    char buf[kMaxLine + 1];
    va_list args;
    va_start(args, format);
    FormatLine(buf, format, args);
    va_end(args);
    WriteLine(buf);  // the formatted text goes out unchanged
}

namespace {
std::atomic<FatalErrorHook> fatalHook{nullptr};
}  // namespace

void SetFatalErrorHook(FatalErrorHook hook) { fatalHook.store(hook); }

void ShowFatalError(const char* text) {
    if (!text) text = "";
    if (FatalErrorHook hook = fatalHook.load()) hook(text);
    // A second fatal error while the first box is up (raised by the box
    // itself or by another thread) only reports its text and ends at once.
    static std::atomic<bool> inFatal{false};
    if (inFatal.exchange(true)) {
        std::fprintf(stderr, "%s\n", text);
        FatalExit();
    }
    bool wasEnabled = logEnabled.load();
    int wasNesting = logNesting.load();
    logEnabled.store(true);
    logNesting.store(0);
    WriteLine("\n***** ERROR");
    WriteLine(text);
    WriteLine("*****\n");
    logEnabled.store(wasEnabled);
    logNesting.store(wasNesting);

    std::string message(text);
    message += "\n\n(Press OK to quit)";
    std::string caption = std::string(GetExeName()) + " error";
    for (char& c : caption) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ShowBox(caption.c_str(), message.c_str(), BoxButtons::Ok, BoxIcon::Stop, 0,
            kBoxSystemModal | kBoxAlreadyLogged);
    FatalExit();
}

void FatalErrorF(const char* format, ...) {
    char buf[kFatalBuffer];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(buf, sizeof(buf), format, args);
    else
        buf[0] = 0;
    va_end(args);
    ShowFatalError(buf);
}

void ReportAssertion(const char* expression, const char* file, unsigned line) {
    FatalErrorF("Assertion failed.\n\nFile: %s\nLine: %u\n\nExpression: %s", FileNamePart(file), line,
                expression ? expression : "");
}

void ReportDirectXFailure(int32_t code, const char* codeName, const char* description, const char* expression,
                          const char* file, unsigned line) {
    if (code >= 0) return;
    char fallback[16];
    if (!codeName || !codeName[0]) {
        std::snprintf(fallback, sizeof(fallback), "0x%08X", static_cast<uint32_t>(code));
        codeName = fallback;
    }
    FatalErrorF(
        "DirectX operation failed.\n\nFile: %s\nLine: %u\n\nExpression: %s\n\nCode: %s\nDescription: %s",
        FileNamePart(file), line, expression ? expression : "", codeName, description ? description : "");
}

uint32_t LogLoadTime(const char* label, uint32_t& lapStart, uint32_t* now, bool accumulate) {
    uint32_t t = ClockMilliseconds();
    if (now) *now = t;
    if (!label) label = "";
    uint32_t lap = t - lapStart;
    if (!accumulate) {
        LogPrint("Loadtime %s:%.2f sec", label, lap / 1000.0);
    } else {
        LoadTimeRecord* r = loadTimesHead;
        while (r && strcasecmp(r->label, label) != 0) r = r->next;
        if (r) {
            r->total += lap;
        } else {
            r = static_cast<LoadTimeRecord*>(std::calloc(1, sizeof(LoadTimeRecord)));
            char* copy = strdup(label);
            if (r && copy) {
                r->total = lap;
                r->label = copy;
                if (loadTimesTail)
                    loadTimesTail->next = r;
                else
                    loadTimesHead = r;
                loadTimesTail = r;
            } else {
                std::free(r);
                std::free(copy);
            }
        }
    }
    lapStart = t;
    return t;
}

void LogMissingGlyph(const char* fontName, uint32_t code) {
    if (code < 32) return;
    static std::set<std::pair<std::string, uint32_t>> logged;
    std::string name = fontName ? fontName : "";
    if (logged.emplace(name, code).second) LogPrint("font \"%s\": no glyph for character 0x%X", name.c_str(), code);
}

namespace {
struct TextKeyLog {
    bool on = [] {
        const char* v = std::getenv("QUARN_LOG_MISSING_TEXTS");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    std::unordered_set<std::string> noted;  // lower case
    std::set<std::string> logged;
    bool (*isTableText)(const std::string&) = nullptr;
    bool (*usesKeyPrefix)(const std::string&) = nullptr;
    std::unordered_set<std::string> tableTexts;  // key-shaped texts met and names, lower case
    std::set<std::string> raw;                   // raw keys logged, lower case
    std::set<std::string> shownIds;              // internal ids logged as names
    std::unordered_set<std::string> typeIds;     // run-together ids of type records, lower case
};
TextKeyLog& KeyLog() {
    static TextKeyLog log;
    return log;
}
std::string Lower(const char* p, size_t n) {
    std::string s(p, n);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

bool MissingTextLogOn() { return KeyLog().on; }

void SetMissingTextLog(bool on) {
    TextKeyLog& l = KeyLog();
    l.on = on;
    l.noted.clear();
    l.logged.clear();
    l.tableTexts.clear();
    l.raw.clear();
    l.shownIds.clear();
    l.typeIds.clear();
}

void NoteShownAsWritten(const char* text) {
    TextKeyLog& l = KeyLog();
    if (l.on && text && *text) l.tableTexts.insert(Lower(text, std::strlen(text)));
}

void SetKeyPrefixTest(bool (*usesPrefix)(const std::string&)) { KeyLog().usesKeyPrefix = usesPrefix; }

void SetTableTextTest(bool (*isTableText)(const std::string&)) {
    TextKeyLog& l = KeyLog();
    l.isTableText = isTableText;
    l.tableTexts.clear();
}

namespace {
// Letters, digits and '_' from a letter on, at least two characters.
bool KeyIdentifier(const char* text, size_t n) {
    if (n < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (size_t i = 0; i < n; ++i)
        if (!std::isalnum(static_cast<unsigned char>(text[i])) && text[i] != '_') return false;
    return true;
}
}  // namespace

bool KeyShaped(const char* text, size_t n) {
    if (n < 3 || !text) return false;
    const unsigned char first = static_cast<unsigned char>(text[0]);
    // The keys the tables form by putting a mark before a name: a device's
    // title "/ProbeBay", a long tooltip "-flttt_Back", ">Sol"; and the
    // game's own names that begin with two '_' ("__auto_12").
    if (first == '/' || first == '-' || first == '>') return KeyIdentifier(text + 1, n - 1);
    if (first == '_') {
        if (text[1] != '_') return false;
        size_t i = 2;
        while (i < n && text[i] == '_') ++i;
        return i < n && KeyIdentifier(text + i, n - i);
    }
    if (!std::isalpha(first)) return false;
    // A caption draws its text in capitals: then every letter is one.
    const bool capitals = std::isupper(first);
    bool underscore = false;
    size_t hyphen = 0;  // where the first '-' stands
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '_') {
            if (i + 1 < n) underscore = true;
        } else if (c == '-') {
            if (!hyphen) hyphen = i;
        } else if (!std::isalnum(c) || (capitals && std::islower(c))) {
            return false;
        }
    }
    // A prefix joined to a name by '-' ("devinf-ProbeBay", "inf-Sol"): a
    // word of two letters or more, then a name of two characters or more.
    if (hyphen >= 2 && KeyIdentifier(text + hyphen + 1, n - hyphen - 1)) {
        const TextKeyLog& l = KeyLog();
        return !l.usesKeyPrefix || l.usesKeyPrefix(std::string(text, hyphen));
    }
    return underscore && !hyphen;
}

void NoteTypeId(const char* id) {
    TextKeyLog& l = KeyLog();
    if (!l.on || !id) return;
    // Only a name run together from words ("AegisScreen", "CorvettePatrol"):
    // a one-word name ("Corvette") reads as what it names.
    bool joined = false;
    for (const char* p = id; p[0] && p[1] && !joined; ++p)
        joined = std::islower(static_cast<unsigned char>(p[0])) && std::isupper(static_cast<unsigned char>(p[1]));
    for (const char* p = id; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p))) joined = false;
    if (joined) l.typeIds.insert(Lower(id, std::strlen(id)));
}

void NoteKeyWithoutText(const char* key) {
    TextKeyLog& l = KeyLog();
    if (!l.on || !key || !*key) return;
    l.noted.insert(Lower(key, std::strlen(key)));
}

void CheckDrawnText(const char* text, long length) {
    TextKeyLog& l = KeyLog();
    if (!l.on || !text) return;
    size_t n = length < 0 ? std::strlen(text) : size_t(length);
    if (const void* end = std::memchr(text, 0, n)) n = size_t(static_cast<const char*>(end) - text);
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    // The whole string shaped like a key and no table's text: a key drawn
    // without any look-up.
    size_t a = 0, b = n;
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    const bool shaped = KeyShaped(text + a, b - a);
    const bool typeId = !shaped && b > a && l.typeIds.count(Lower(text + a, b - a));
    if (shaped || typeId) {
        const std::string s(text + a, b - a), lower = Lower(s.data(), s.size());
        if (!l.raw.count(lower) && !l.tableTexts.count(lower) && !l.noted.count(lower)) {
            if (l.isTableText && l.isTableText(s)) {
                l.tableTexts.insert(lower);
            } else {
                LogPrint(typeId ? "text key \"%s\": a type's id drawn in place of its text"
                                : "text key \"%s\": drawn without a look-up",
                         s.c_str());
                l.raw.insert(lower);
            }
        }
    }
    if (l.noted.empty()) return;
    for (size_t i = 0; i < n;) {
        while (i < n && (blank(text[i]) || text[i] == 0)) ++i;
        size_t j = i;
        while (j < n && text[j] && !blank(text[j])) ++j;
        if (j > i) {
            const std::string word = Lower(text + i, j - i);
            if (l.noted.count(word) && l.logged.insert(word).second)
                LogPrint("text key \"%s\": drawn without a text", std::string(text + i, j - i).c_str());
        }
        if (j < n && !text[j]) break;
        i = j;
    }
}

bool InternalIdName(const char* name) {
    if (!name) return false;
    while (*name == ' ') ++name;
    return strncasecmp(name, "SHP_", 4) == 0 || strncasecmp(name, "NPC ", 4) == 0;
}

void CheckShownName(const char* name, const char* what) {
    TextKeyLog& l = KeyLog();
    if (!l.on || !InternalIdName(name) || !l.shownIds.insert(name).second) return;
    LogPrint("shown name \"%s\": an internal id drawn as a %s", name, what ? what : "name");
}

void LogSessionLoadTimes() {
    LoadTimeRecord* r = loadTimesHead;
    loadTimesHead = loadTimesTail = nullptr;
    while (r) {
        LogPrint("Session %s loadtime %.2f sec", r->label, r->total / 1000.0);
        LoadTimeRecord* next = r->next;
        std::free(r->label);
        std::free(r);
        r = next;
    }
}
