// Keyword tokenizer over in-memory text, the text writer, the input error box
// and the script engine's view of the named-constant table.
#include "script/scriptio.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>

#include "basic/files/consts.h"
#include "basic/files/textformat.h"
#include "basic/files/vreader.h"
#include "basic/core/error.h"
#include "script/scripthost.h"

namespace {
// ASCII case folding by table: names are compared on every variable access.
struct FoldTable {
    // Indexed by byte value. Only 'A' to 'Z' change, so 'A' (65) maps to 97, while digits,
    // punctuation and bytes from 128 up map to themselves whatever the locale.
    unsigned char map[256] = {};
    constexpr FoldTable() {
        for (int i = 0; i < 256; ++i) map[i] = static_cast<unsigned char>((i >= 'A' && i <= 'Z') ? i + 32 : i);
    }
};
constexpr FoldTable kFold;
}  // namespace

// Both pointers must lead to zero-terminated text. The result is the difference of the first
// folded bytes that differ, so "ab" against "abc" gives 0 - 99 = -99.
int ScriptStricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The cast keeps bytes from 128 up from becoming negative indexes where char is signed.
        int ca = kFold.map[static_cast<unsigned char>(*a)];
        int cb = kFold.map[static_cast<unsigned char>(*b)];
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// Works on lengths rather than terminators, so views into larger texts are fine. When one text is
// a prefix of the other, the shorter sorts first.
int ScriptCompareNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        int ca = kFold.map[static_cast<unsigned char>(a[i])];
        int cb = kFold.map[static_cast<unsigned char>(b[i])];
        if (ca != cb) return ca - cb;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// ---------------------------------------------------------------- constants

// The foundation's named-constant table.
bool ScriptFindConstant(const char* name, float& value) { return FindConstant(name, &value); }
void ScriptAddConstant(const char* name, float value) { AddConstant(name, value); }

// ---------------------------------------------------------------- boxes

std::string MarkErrorInLine(const std::string& text, size_t from, size_t to) {
    // Clamping in this order leaves from <= to <= text.size(), which the substr calls below depend
    // on.
    if (from > text.size()) from = text.size();
    if (to > text.size()) to = text.size();
    if (to < from) to = from;
    size_t start = from;
    while (start > 0 && text[start - 1] != '\r' && text[start - 1] != '\n') --start;
    // The search for the line end starts at `to`, so a span over several lines is kept whole.
    size_t end = to;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    // For "a = foo 1" with from 4 and to 7 the result is "a = >>>foo<<< 1".
    std::string out = text.substr(start, from - start);
    out += ">>>";
    out += text.substr(from, to - from);
    out += "<<<";
    out += text.substr(to, end - to);
    return out;
}

void ShowScriptInputError(const std::string& text, bool quit) {
    ScriptHost& host = GetScriptHost();
    // Logging is forced on at nesting 0 so that the error is written even while the log is off.
    // Both settings are put back because the call returns when `quit` is false.
    bool wasOn = LogEnabled();
    int nesting = LogNesting();
    LogEnable(true);
    LogSetNesting(0);
    LogPrint("\n***** INPUT ERROR");
    LogPrint("%s", text.c_str());
    LogPrint("*****\n");
    LogSetNesting(nesting);
    LogEnable(wasOn);
    std::string title = ScriptProgramNameUpper() + " INPUT ERROR";
    std::string shown = text;
    if (quit) shown += "\n\n(Press OK to quit)";
    if (host.NoBoxes()) {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), shown.c_str());
        // _exit ends the process at once, without running static destructors or atexit handlers.
        if (quit) _exit(3);
        return;
    }
    // The main window takes no input while the box is up. It is enabled again only if the program
    // goes on.
    host.EnableMainWindow(false);
    host.MessageBox(title.c_str(), shown.c_str());
    if (quit) _exit(3);
    host.EnableMainWindow(true);
}

// ---------------------------------------------------------------- typed reads

int ScriptReader::ReadInteger(bool endAllowed) {
    std::string t;
    int k = NextToken(t, false);
    if (k == kTokEnd) {
        // The caller cannot tell this 0 from a 0 in the text.
        if (endAllowed) return 0;
        InputError("Unexpected end of file");
    }
    // The checks run on without else because InputError never returns. "#name" passes here when
    // the constant is a whole number, but a colour index such as "#12" does not.
    if (k != kTokInteger) InputError("Not an integer");
    int32_t v = 0;
    if (!IntegerTokenValue(t.c_str(), &v)) InputError("Value out of range");
    return v;
}

double ScriptReader::ReadFloat() {
    std::string t;
    int k = NextToken(t, false);
    if (k == kTokEnd) InputError("Unexpected end of file");
    if (k != kTokInteger && k != kTokFloat) InputError("Not a float");
    // The value is held as a float, so the double returned has only float precision.
    float v = 0;
    if (!FloatTokenValue(t.c_str(), &v)) InputError("Value out of range");
    return v;
}

void ScriptReader::ReadString(std::string& out, bool endAllowed) {
    int k = NextToken(out, false);
    if (k == kTokEnd) {
        // Cleared here so that the caller gets an empty text at the end, whatever the reader left
        // in it.
        out.clear();
        if (endAllowed) return;
        InputError("Unexpected end of file");
    }
    if (k != kTokString) InputError("Not a string");
}

void ScriptReader::InputErrorF(const char* format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    // Messages longer than 1023 characters are cut, not overrun.
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    InputError(buf);
    __builtin_unreachable();
}

// ---------------------------------------------------------------- text reader

ScriptTextReader::ScriptTextReader(std::string text, std::string fileName)
    : data_(std::move(text)), name_(std::move(fileName)) {}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
// '.' may continue a name but not start one: "a.b" is one identifier, while ".5" goes on to the
// number branch.
bool IsIdentChar(char c) { return IsIdentStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }
}  // namespace

// Has to be called once for each character passed over, with `at` inside the text. "\r\n" counts
// once, at the carriage return.
void ScriptTextReader::CountLine(size_t at) {
    // A carriage return ends a line; so does a line feed without one before.
    if (data_[at] == '\r' || (data_[at] == '\n' && (at == 0 || data_[at - 1] != '\r'))) ++line_;
}

// Loops until neither a blank nor a comment follows, since the two may alternate.
void ScriptTextReader::SkipBlanks() {
    for (;;) {
        while (pos_ < data_.size() && IsBlank(data_[pos_])) CountLine(pos_++);
        // Stops on the line break without passing it, so that the blank loop above counts it.
        if (pos_ + 1 < data_.size() && data_[pos_] == '/' && data_[pos_ + 1] == '/') {
            while (pos_ < data_.size() && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
            continue;
        }
        if (pos_ + 1 < data_.size() && data_[pos_] == '/' && data_[pos_ + 1] == '*') {
            pos_ += 2;
            while (pos_ < data_.size() && !(data_[pos_] == '*' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '/'))
                CountLine(pos_++);
            // An unclosed comment runs to the end of the text, and the minimum keeps pos_ from
            // going past it.
            pos_ = std::min(pos_ + 2, data_.size());
            continue;
        }
        return;
    }
}

// The order of the branches matters: '#' and quotes are tested before raw mode, so constants are
// resolved and strings read whole in either mode. Each path that returns something other than
// kTokEnd moves pos_ forward.
int ScriptTextReader::NextToken(std::string& text, bool raw) {
    text.clear();
    SkipBlanks();
    // Recorded after the blanks are skipped, so that PushBack and the error marks refer to the
    // token itself.
    tokenStart_ = pos_;
    tokenLine_ = line_;
    if (pos_ >= data_.size()) return kTokEnd;
    const size_t n = data_.size();
    char c = data_[pos_];
    if (c == '#') {
        if (pos_ + 1 >= n) {
            ++pos_;
            return kTokError;
        }
        size_t p = pos_ + 1;
        while (p < n && (std::isalnum(static_cast<unsigned char>(data_[p])) || data_[p] == '_' || data_[p] == '$')) ++p;
        std::string word = data_.substr(pos_ + 1, p - pos_ - 1);
        pos_ = p;
        bool digits = true;
        for (char d : word)
            if (!std::isdigit(static_cast<unsigned char>(d))) digits = false;
        // "#12" gives the text "12" as a colour index, whereas "#1a" is looked up as a constant.
        if (digits) {
            text = word;
            return raw ? kTokRaw : kTokColourIndex;
        }
        if (word == "include") InputError("Cannot find include file");
        float v = 0;
        if (!ScriptFindConstant(word.c_str(), v)) InputError("Constant not defined");
        char buf[64];
        // The bound of 2^31 keeps the cast to int defined. A constant of 3 becomes the integer
        // "3", 2.5 the float "2.5", and 3e9, though whole, the float "3E+09".
        if (std::floor(v) == v && std::fabs(v) < 2147483648.0f) {
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(v));
            text = buf;
            return raw ? kTokRaw : kTokInteger;
        }
        std::snprintf(buf, sizeof buf, "%G", static_cast<double>(v));
        text = buf;
        return raw ? kTokRaw : kTokFloat;
    }
    if (c == '"' || c == '\'') {
        // There are no escapes: the string ends at the next quote of the same kind, so the other
        // kind may stand inside it.
        size_t p = pos_ + 1;
        while (p < n && data_[p] != c) {
            // A single-quoted string must close on its line. pos_ is left on the break so that the
            // next skip counts it. Double-quoted strings may span lines, and their breaks are
            // counted here.
            if (c == '\'' && (data_[p] == '\r' || data_[p] == '\n')) {
                pos_ = p;
                return kTokError;
            }
            if (c == '"') CountLine(p);
            ++p;
        }
        if (p >= n) {
            pos_ = n;
            return kTokError;
        }
        text = data_.substr(pos_ + 1, p - pos_ - 1);
        pos_ = p + 1;
        return kTokString;
    }
    if (raw) {
        // Only a blank ends a raw run, so "a//b" comes back whole.
        size_t p = pos_;
        while (p < n && !IsBlank(data_[p])) ++p;
        text = data_.substr(pos_, p - pos_);
        pos_ = p;
        return kTokRaw;
    }
    if (IsIdentStart(c)) {
        size_t p = pos_;
        while (p < n && IsIdentChar(data_[p])) ++p;
        text = data_.substr(pos_, p - pos_);
        pos_ = p;
        return kTokIdentifier;
    }
    if (c == '0' && pos_ + 1 < n && data_[pos_ + 1] == 'x') {
        size_t p = pos_ + 2;
        if (p >= n) {
            pos_ = n;
            return kTokError;
        }
        uint32_t v = 0;
        while (p < n && std::isxdigit(static_cast<unsigned char>(data_[p]))) {
            char d = static_cast<char>(std::tolower(static_cast<unsigned char>(data_[p])));
            // Unsigned arithmetic wraps at 32 bits. "0x1F" gives 1 * 16 + 15 = 31, and
            // "0xFFFFFFFF" comes out as "-1" after the signed cast.
            v = v * 16 + static_cast<uint32_t>(d <= '9' ? d - '0' : d - 'a' + 10);
            ++p;
        }
        pos_ = p;
        text = std::to_string(static_cast<int32_t>(v));
        return kTokInteger;
    }
    if (std::strchr("()*,/;<=>[]{}", c)) {
        text.assign(1, c);
        ++pos_;
        return kTokSymbol;
    }
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-') {
        // Signs are accepted at any place in the run, which keeps "1e-5" in one piece.
        size_t p = pos_;
        int dots = 0, exps = 0;
        while (p < n) {
            char d = data_[p];
            if (d == '.')
                ++dots;
            else if (d == 'e' || d == 'E')
                ++exps;
            else if (!std::isdigit(static_cast<unsigned char>(d)) && d != '+' && d != '-')
                break;
            ++p;
        }
        text = data_.substr(pos_, p - pos_);
        pos_ = p;
        if (dots > 1 || exps > 1) return kTokError;
        if (dots || exps) {
            // In "1.#INF" the run stops at '#' with the text "1.". Taking the four characters here
            // gives the float "0.0"; otherwise "#INF" would be looked up as a constant by the next
            // call.
            if (pos_ + 4 <= n && ScriptStricmp(data_.substr(pos_, 4).c_str(), "#INF") == 0) {
                pos_ += 4;
                text = "0.0";
            }
            return kTokFloat;
        }
        return kTokInteger;
    }
    // The unknown character is passed over, so a caller that carries on does not meet it again.
    ++pos_;
    return kTokError;
}

// Goes back one token only. The line is restored too, or the breaks inside a multi-line string
// would be counted twice when it is read again.
void ScriptTextReader::PushBack() {
    pos_ = tokenStart_;
    line_ = tokenLine_;
}

// Does not skip blanks or comments, so it can be false when the next NextToken returns kTokEnd.
bool ScriptTextReader::AtEnd() { return pos_ >= data_.size(); }

// Copies text and leaves out comments. The terminator is consumed but not copied.
void ScriptTextReader::ReadUntil(std::string& out, const char* terminator) {
    out.clear();
    const size_t tl = std::strlen(terminator);
    const size_t n = data_.size();
    while (pos_ < n) {
        char c = data_[pos_];
        // The terminator must be a whole word in any case: "end" does not match inside "append" or
        // "ending". It is tested before anything is copied at this position.
        if ((pos_ == 0 || IsBlank(data_[pos_ - 1])) && pos_ + tl <= n &&
            ScriptStricmp(data_.substr(pos_, tl).c_str(), terminator) == 0 && (pos_ + tl == n || IsBlank(data_[pos_ + tl]))) {
            pos_ += tl;
            return;
        }
        if (c == '/' && pos_ + 1 < n && data_[pos_ + 1] == '/') {
            while (pos_ < n && data_[pos_] != '\r' && data_[pos_] != '\n') ++pos_;
            continue;
        }
        if (c == '/' && pos_ + 1 < n && data_[pos_ + 1] == '*') {
            pos_ += 2;
            while (pos_ < n && !(data_[pos_] == '*' && pos_ + 1 < n && data_[pos_ + 1] == '/')) CountLine(pos_++);
            pos_ = std::min(pos_ + 2, n);
            continue;
        }
        CountLine(pos_);
        // Dropping carriage returns turns CR LF into a plain LF in the result.
        if (c != '\r') out += c;
        ++pos_;
    }
    // Moves the error mark to the end of the text, where the search gave up, instead of the token
    // read earlier.
    tokenStart_ = pos_;
    InputErrorF("'%s' terminator not found", terminator);
}

void ScriptTextReader::ReadConstants() {
    int count = 0;
    for (;;) {
        std::string name;
        int k = NextToken(name, false);
        if (k == kTokEnd) break;
        if (k != kTokIdentifier) InputError("Not an identifier");
        if (ScriptStricmp(name.c_str(), "end") == 0) break;
        // The value may itself be "#name", since NextToken turns a constant into a number.
        double v = ReadFloat();
        ScriptAddConstant(name.c_str(), static_cast<float>(v));
        ++count;
    }
    LogPrint("%d constants loaded", count);
}

// The line shown is where reading stopped, which for a multi-line string can lie below its start.
// Only the head is limited in size; the marked source is added to a growing string.
void ScriptTextReader::InputError(const char* message) {
    char head[600];
    std::snprintf(head, sizeof head, "File: %s\nLine: %u\n\n", name_.c_str(), line_);
    std::string text = head;
    text += MarkErrorInLine(data_, tokenStart_, pos_);
    if (message && *message) {
        text += "\n\nDescription: ";
        text += message;
    }
    ShowScriptInputError(text, true);
    // ShowScriptInputError is not declared noreturn, so this call keeps the promise made by this
    // method.
    _exit(3);
}

// ---------------------------------------------------------------- writer

void ScriptWriter::VPrintf(const char* format, va_list args) {
    // A lambda without captures converts to a plain function pointer, so the writer travels as the
    // context argument. It reports success each time because WriteBytes returns no result.
    const TextPieceWriter to{[](void* writer, const char* text, size_t count) {
                                 static_cast<ScriptWriter*>(writer)->WriteBytes(text, count);
                                 return true;
                             },
                             this};
    va_list copy;
    // Formatting uses up the copy, which leaves the caller's list untouched.
    va_copy(copy, args);
    WriteFormattedLines(to, format, copy);
    va_end(copy);
}

void ScriptWriter::Printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    VPrintf(format, ap);
    va_end(ap);
}
