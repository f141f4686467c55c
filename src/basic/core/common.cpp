/*
 * Gathers small helpers that mostly work on memory the caller owns, plus the two animation ramps.
 * SetLanguageCodePage stores an index and a page; ChangeCase reads both, and does its non-ASCII
 * work through iconv and a UTF-8 locale, one character at a time. ParseKeyName and KeyCodeToName
 * share one table of key names and the same modifier bits. KeyedRamp drives a ValueRamp over its
 * own Position, looks that position up among its sorted keys and writes the interpolated value to
 * Target, so Init, AddKey and a direction must come before Update can move anything.
 */
#include "basic/core/common.h"

#include <glob.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <wctype.h>
#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"

// ---- Files and folders -----------------------------------------------------

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ull;

// The seconds move to the 1601 epoch before scaling to 100-ns steps. A file written 1 s and 500 ns
// after 1970 gives 11644473601 * 10000000 + 5 = 116444736010000005.
uint64_t ToFileTime(const struct stat& st) {
    uint64_t seconds = static_cast<uint64_t>(st.st_mtim.tv_sec) + kFileTimeEpochOffset;
    return seconds * 10000000ull + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
}

// Null becomes an empty text. The change matters to glob as well, which would read a backslash as
// an escape for the next character.
std::string ToSlashes(const char* path) {
    std::string p(path ? path : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

}  // namespace

bool GetFileWriteTime(const char* path, uint64_t* time) {
    // Cleared before the checks, so every false return leaves 0. A null time is allowed and turns
    // the call into a plain test for a regular file.
    if (time) *time = 0;
    if (!path || !path[0]) return false;
    std::string p = ToSlashes(path);
    struct stat st;
    // Brackets alone do not select the glob branch, so "a[1].txt" is looked up by that literal
    // name.
    if (p.find_first_of("*?") == std::string::npos) {
        if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
        if (time) *time = ToFileTime(st);
        return true;
    }
    glob_t g{};
    bool found = false;
    // Without sorting, the match that wins is the first regular file in the order glob delivers,
    // not the first by name. Folders that match are passed over.
    if (glob(p.c_str(), GLOB_NOSORT, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc && !found; ++i) {
            if (stat(g.gl_pathv[i], &st) == 0 && S_ISREG(st.st_mode)) {
                if (time) *time = ToFileTime(st);
                found = true;
            }
        }
    }
    // Also reached when glob found nothing or failed; g was zeroed at its definition, so there is
    // a valid structure to release.
    globfree(&g);
    return found;
}

void CreateDirectoryPath(const char* path) {
    if (!path || !path[0]) return;
    std::string p = ToSlashes(path);
    // Starting at 1 keeps the root slash of an absolute path from producing an empty folder name.
    // For "a/b/c" the loop makes "a" and "a/b", and the call after it makes "a/b/c".
    for (size_t i = 1; i < p.size(); ++i) {
        if (p[i] != '/') continue;
        std::string part = p.substr(0, i);
        mkdir(part.c_str(), 0755);  // existing folders and failures are ignored
    }
    mkdir(p.c_str(), 0755);
}

// ---- Text ------------------------------------------------------------------

const char* fmtstr(const char* format, ...) {
    // One buffer per thread that outlives the call, so the returned pointer stays usable until the
    // thread formats again. Results longer than 1023 characters are cut.
    thread_local char buffer[1024];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(buffer, sizeof(buffer), format, args);
    else
        buffer[0] = 0;
    va_end(args);
    return buffer;
}

void MakeIdentifier(char* dst, const char* text, size_t dstSize) {
    if (!dst || dstSize == 0) return;
    size_t n = 0;
    // The test on n + 1 keeps one byte for the terminator: with dstSize 4, "ab-cd" becomes "ab_".
    for (const char* p = text ? text : ""; *p && n + 1 < dstSize; ++p, ++n) {
        unsigned char c = static_cast<unsigned char>(*p);
        // The bound of 0x80 is needed because isalnum follows the C locale and may accept high
        // bytes. A multibyte character therefore gives one '_' per byte.
        dst[n] = (std::isalnum(c) && c < 0x80) ? static_cast<char>(c) : '_';
    }
    dst[n] = 0;
}

// Same character rule as the buffer version, but without a length limit; null gives an empty
// string.
std::string MakeIdentifier(const char* text) {
    std::string out(text ? text : "");
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!(std::isalnum(c) && c < 0x80)) ch = '_';
    }
    return out;
}

void CopySubstring(char* dst, size_t dstSize, const char* text, int start, int count) {
    if (!dst || dstSize == 0 || count < 0) return;
    if (!text) text = "";
    size_t len = std::strlen(text);
    if (start < 0) start = 0;
    // Must come before the subtraction below, which would wrap around for a start past the end.
    if (static_cast<size_t>(start) >= len) {
        dst[0] = 0;
        return;
    }
    // The length is the smallest of what remains, count and the room in dst. For "abcdef" with
    // start 2, count 10 and dstSize 4 it goes 4, 4, 3 and the result is "cde".
    size_t n = len - static_cast<size_t>(start);
    if (n > static_cast<size_t>(count)) n = static_cast<size_t>(count);
    if (n > dstSize - 1) n = dstSize - 1;
    // memmove rather than memcpy, so dst may overlap the source text, as when a buffer is
    // shortened in place.
    std::memmove(dst, text + start, n);
    dst[n] = 0;
}

void AppendToHeapString(char** text, const char* more) {
    if (!text) return;
    if (!more) more = "";
    size_t moreLen = std::strlen(more);
    size_t oldLen = *text ? std::strlen(*text) : 0;
    // The new block is filled before the old one is freed, so more may point into *text itself. If
    // the allocation fails, *text stays as it was and still belongs to the caller.
    char* joined = static_cast<char*>(std::malloc(oldLen + moreLen + 1));
    if (!joined) return;
    if (oldLen) std::memcpy(joined, *text, oldLen);
    std::memcpy(joined + oldLen, more, moreLen + 1);
    std::free(*text);
    *text = joined;
}

void MarkErrorInLine(char* dst, size_t dstSize, const char* text, size_t length, size_t errStart, size_t errEnd) {
    if (!dst || dstSize == 0) return;
    dst[0] = 0;
    if (!text) return;
    // Clamping puts both offsets in the order errStart <= errEnd <= length, which the unsigned
    // subtractions below rely on. An inverted range becomes an empty mark at errStart.
    if (errStart > length) errStart = length;
    if (errEnd > length) errEnd = length;
    if (errEnd < errStart) errEnd = errStart;
    // The search goes back from the error's start and, below, forward from its end, so an error
    // spanning several lines keeps them all. For "a\nbad x\nc" with the range 2 to 5 the result is
    // ">>>bad<<< x".
    size_t lineStart = errStart;
    while (lineStart > 0 && text[lineStart - 1] != '\r' && text[lineStart - 1] != '\n') --lineStart;
    size_t lineEnd = errEnd;
    while (lineEnd < length && text[lineEnd] != '\r' && text[lineEnd] != '\n') ++lineEnd;
    std::string out;
    out.reserve(lineEnd - lineStart + 6);
    out.append(text + lineStart, errStart - lineStart);
    out += ">>>";
    out.append(text + errStart, errEnd - errStart);
    out += "<<<";
    out.append(text + errEnd, lineEnd - errEnd);
    std::snprintf(dst, dstSize, "%s", out.c_str());
}

void NextCommandLineWord(char* dst, size_t dstSize, const char** cursor) {
    if (!cursor || !*cursor) {
        if (dst && dstSize) dst[0] = 0;
        return;
    }
    const char* p = *cursor;
    while (*p == ' ' || *p == '\t') ++p;
    // Counts the characters stored, not those read. With blanks first, "a b"c d (quotes included)
    // yields the word a bc and leaves the cursor on the blank before d.
    size_t n = 0;
    bool quoted = false;
    for (; *p; ++p) {
        // Either quote character toggles the same flag, so a double quote can be closed by a
        // single one. An unclosed quote runs to the end of the text.
        if (*p == '"' || *p == '\'') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && (*p == ' ' || *p == '\t')) break;
        // A word too long for dst, or a null dst, is still read to its end, so the cursor moves
        // past the whole word either way.
        if (dst && n + 1 < dstSize) dst[n++] = *p;
    }
    if (dst && dstSize) dst[n] = 0;
    *cursor = p;
}

namespace {

std::atomic<uint32_t> languageIndex{0};
std::atomic<uint32_t> codePage{1252};

// Pages outside this list fall back to CP1252, matching the default of SetLanguageCodePage.
const char* IconvName(uint32_t page) {
    switch (page) {
        case 1250: return "CP1250";
        case 1251: return "CP1251";
        case 932: return "CP932";
        case 936: return "CP936";
        default: return "CP1252";
    }
}

// Converts with iconv; input that does not convert becomes '?' (in the
// target encoding), one per skipped byte.
std::string Convert(const std::string& text, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    // When iconv does not know the pair of encodings, the text is returned unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string question = "?";
    // The replacement mark is itself converted, since a target such as UTF-32LE needs four bytes
    // for it. If that fails, the plain ASCII byte is used.
    if (iconv_t q = iconv_open(to, "ASCII"); q != reinterpret_cast<iconv_t>(-1)) {
        char buf[16];
        char* in = question.data();
        size_t inLeft = 1;
        char* o = buf;
        size_t outLeft = sizeof(buf);
        if (iconv(q, &in, &inLeft, &o, &outLeft) != static_cast<size_t>(-1))
            question.assign(buf, static_cast<size_t>(o - buf));
        iconv_close(q);
    }
    std::string out;
    std::string chunk(4096, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* o = chunk.data();
        size_t outLeft = chunk.size();
        size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
        // Appended before the result is examined, because iconv may have written output for valid
        // characters ahead of the one that stopped it.
        out.append(chunk.data(), static_cast<size_t>(o - chunk.data()));
        if (r != static_cast<size_t>(-1)) break;
        // The chunk was full, not the input bad: iconv has advanced in and inLeft, so the next
        // round carries on with an empty chunk.
        if (errno == E2BIG) continue;
        // Invalid or incomplete input: skip one byte.
        ++in;
        --inLeft;
        out += question;
        // Puts the descriptor back in its initial state, so that the skipped byte does not affect
        // what follows.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace

void SetLanguageCodePage(uint32_t index) {
    languageIndex = index;
    uint32_t page = 1252;
    switch (index) {
        case 2: page = 1250; break;
        case 6: page = 1251; break;
        case 7: page = 936; break;
        case 8: page = 932; break;
        default: break;
    }
    codePage = page;
}

uint32_t GetLanguageIndex() { return languageIndex; }
uint32_t GetCodePage() { return codePage; }

std::string CodePageToUtf8(const std::string& text, uint32_t page) { return Convert(text, IconvName(page), "UTF-8"); }
std::string Utf8ToCodePage(const std::string& text, uint32_t page) { return Convert(text, "UTF-8", IconvName(page)); }

namespace {

// One conversion of a short piece with an open handle; false when it fails.
bool ConvertPiece(iconv_t cd, const char* in, size_t inLen, std::string* out) {
    char buf[16];
    char* src = const_cast<char*>(in);
    char* dst = buf;
    size_t outLeft = sizeof(buf);
    // The handle is reused for many pieces; the reset stops a failed piece from influencing the
    // next.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Success requires the whole piece to be consumed. On failure *out is left untouched.
    if (iconv(cd, &src, &inLen, &dst, &outLeft) == static_cast<size_t>(-1) || inLen != 0) return false;
    out->assign(buf, static_cast<size_t>(dst - buf));
    return true;
}

// Bytes of the character starting with `lead` in a code page.
size_t CharLength(uint32_t page, uint8_t lead) {
    // Lead-byte ranges of the double-byte pages. In 932 the bytes 0xA0 to 0xDF lie between the two
    // ranges and count as single characters.
    if (page == 932) return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
    if (page == 936) return (lead >= 0x81 && lead <= 0xFE) ? 2 : 1;
    return 1;
}

}  // namespace

namespace {

// Upper- or lower-cases in place by the language's code page.
void ChangeCase(std::string& text, bool upper) {
    if (text.empty()) return;
    // Language 0 changes ASCII letters alone and leaves bytes from 0x80 up as they are, without
    // opening iconv.
    if (languageIndex == 0) {
        for (char& c : text)
            c = upper ? (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c)
                      : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        return;
    }
    // Character by character through UTF-32: a character changes its case
    // when both conversions succeed, and is kept as it is otherwise.
    uint32_t page = codePage;
    // The explicit byte order matters: plain "UTF-32" may put a byte-order mark in front, and the
    // four-byte test below would then fail.
    iconv_t toWide = iconv_open("UTF-32LE", IconvName(page));
    iconv_t fromWide = iconv_open(IconvName(page), "UTF-32LE");
    // Created once, on the first call that gets here, and kept for the life of the process. If it
    // cannot be made, non-ASCII characters keep their case.
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    const bool ok = toWide != reinterpret_cast<iconv_t>(-1) && fromWide != reinterpret_cast<iconv_t>(-1);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        // Stepping by whole characters protects trail bytes that look like ASCII letters: in page
        // 932 the pair 0x83 0x41 ends in the code of 'A', which a bytewise lower-casing would
        // damage.
        size_t n = CharLength(page, static_cast<uint8_t>(text[i]));
        // A lead byte at the very end has no partner; it is taken alone, and stays as it is if it
        // does not convert.
        if (i + n > text.size()) n = text.size() - i;
        std::string piece = text.substr(i, n), wide, back;
        i += n;
        if (n == 1 && static_cast<uint8_t>(piece[0]) < 0x80) {
            char c = piece[0];
            out += upper ? ((c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c)
                         : ((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
            continue;
        }
        // Exactly four bytes means one code point; a character that maps to a sequence is kept
        // unchanged.
        if (ok && ConvertPiece(toWide, piece.data(), piece.size(), &wide) && wide.size() == 4) {
            // Assembles the little-endian bytes by shifts, so the result does not depend on the
            // machine's byte order.
            uint32_t cp = static_cast<uint8_t>(wide[0]) | static_cast<uint8_t>(wide[1]) << 8 |
                          static_cast<uint8_t>(wide[2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(wide[3])) << 24;
            uint32_t up = !utf8 ? cp
                          : upper ? static_cast<uint32_t>(towupper_l(static_cast<wint_t>(cp), utf8))
                                  : static_cast<uint32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
            char upWide[4];
            for (int k = 0; k < 4; ++k) upWide[k] = static_cast<char>((up >> (8 * k)) & 0xFF);
            // A cased letter that the code page cannot hold fails here, and the original bytes go
            // out instead.
            if (up != cp && ConvertPiece(fromWide, upWide, 4, &back) && !back.empty()) piece = back;
        }
        out += piece;
    }
    if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
    if (fromWide != reinterpret_cast<iconv_t>(-1)) iconv_close(fromWide);
    text = out;
}

}  // namespace

void UpperCaseText(std::string& text) { ChangeCase(text, true); }
void LowerCaseText(std::string& text) { ChangeCase(text, false); }

void UpperCaseText(char* text) {
    if (!text || !text[0]) return;
    std::string s(text);
    size_t len = s.size();
    UpperCaseText(s);
    // Upper-casing never lengthens a text of these code pages; cut to be safe.
    if (s.size() > len) s.resize(len);
    // Copies the terminator too. The caller's buffer needs no spare room, since s is no longer
    // than the original text.
    std::memcpy(text, s.c_str(), s.size() + 1);
}

// ---- Keys ------------------------------------------------------------------

namespace {

struct KeyName {
    const char* name;
    uint32_t code;
};

// The named keys: Windows virtual-key values.
constexpr KeyName kKeyNames[] = {
    {"Esc", 0x1B},  {"Space", 0x20}, {"Enter", 0x0D}, {"Tab", 0x09},  {"Back", 0x08}, {"Ins", 0x2D},
    {"Del", 0x2E},  {"Home", 0x24},  {"End", 0x23},   {"PgUp", 0x21}, {"PgDn", 0x22},
};
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == 11);

constexpr uint32_t kVkNumpad0 = 0x60;
constexpr uint32_t kVkF1 = 0x70;

}  // namespace

// The '-' test applies to the first character alone, before modifiers are read; "^-" is Ctrl with
// the '-' character.
uint32_t ParseKeyName(const char* text) {
    if (!text || text[0] == '-') return 0;
    uint32_t code = 0;
    for (;; ++text) {
        if (*text == '^')
            code |= KEY_CTRL;
        else if (*text == '~')
            code |= KEY_SHIFT;
        else
            break;
    }
    // Names are tried first and without regard to case, so "End" or "space" is not taken for its
    // first letter.
    for (const KeyName& k : kKeyNames)
        if (strcasecmp(text, k.name) == 0) return code | k.code;
    // Function keys follow 111: "F5" gives 116, which is 0x74. The capital is required, so "f5"
    // falls through to the letter F.
    if (text[0] == 'F' && text[1]) return code | static_cast<uint32_t>(111 + std::atoi(text + 1));
    // The digit's character code plus 48 lands on the numeric pad: '5' is 53, giving 101 or 0x65.
    // A lone "n" falls through to the letter N.
    if (text[0] == 'n' && text[1]) return code | static_cast<uint32_t>(static_cast<unsigned char>(text[1]) + 48);
    return code | static_cast<uint32_t>(std::toupper(static_cast<unsigned char>(text[0])));
}

// The result is for display, not for reading back: ParseKeyName expects '^' and '~' where this
// writes "Ctrl_" and "Shift_".
char* KeyCodeToName(char* dst, uint32_t code) {
    if (!dst) return nullptr;
    dst[0] = 0;
    if (code == 0) return dst;
    std::string out;
    if (code & KEY_CTRL) out += "Ctrl_";
    if (code & KEY_SHIFT) out += "Shift_";
    // Modifier bits lie above the low byte and must be masked off before the key is compared.
    // KEY_ALT adds nothing to the name.
    uint32_t key = code & 0xFF;
    const char* name = nullptr;
    for (const KeyName& k : kKeyNames)
        if (k.code == key) name = k.name;
    char tmp[8];
    if (name) {
        out += name;
    } else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) {
        out += static_cast<char>(key);
    } else if (key >= kVkNumpad0 && key <= kVkNumpad0 + 9) {
        out += 'n';
        out += static_cast<char>('0' + (key - kVkNumpad0));
    } else if (key >= kVkF1 && key <= kVkF1 + 11) {
        std::snprintf(tmp, sizeof(tmp), "F%u", key - 111);
        out += tmp;
    } else {
        // dst already holds an empty string here, so a caller that ignores the null still finds a
        // terminated text.
        return nullptr;
    }
    std::snprintf(dst, 32, "%s", out.c_str());
    return dst;
}

// ---- Time ------------------------------------------------------------------

void FormatTimecode(char* dst, uint32_t frames) {
    if (!dst) return;
    // 108000 is 30 * 3600 and 1800 is 30 * 60. For 109835 frames: 1 hour, 61 - 60 = 1 minute, 3661
    // - 3660 = 1 second and 5 frames, written "01:01:01:05".
    uint32_t hours = frames / 108000;
    uint32_t minutes = frames / 1800 - hours * 60;
    uint32_t seconds = frames / 30 - (frames / 1800) * 60;
    std::snprintf(dst, 32, "%02u:%02u:%02u:%02u", hours, minutes, seconds, frames % 30);
}

// ---- Scrambling ------------------------------------------------------------

void XorUnscramble(uint8_t* data, size_t length) {
    // The first byte is read as the key below, so an empty buffer must leave here; a single byte
    // has nothing after it to change.
    if (!data || length < 2) return;
    // The key of byte i is data[0] - (i - 1) * XOR_ROLL_STEP, which repeats
    // every 256 bytes: one period of keys, then the bytes XORed with it a
    // block at a time (a host seals bundles of many kilobytes each frame).
    uint8_t keys[256];
    const uint8_t first = data[0];
    const size_t period = std::min<size_t>(length - 1, sizeof keys);
    // The cast wraps modulo 256: a first byte of 0x10 gives the keys 0x10, 0xC3, 0x76. data[0]
    // itself is not altered, which lets a second call rebuild the same keys and undo the first.
    for (size_t j = 0; j < period; ++j) keys[j] = static_cast<uint8_t>(first - j * XOR_ROLL_STEP);
    // Blocks start at byte 1, and a full period is 256 bytes, so keys[0] is right again at each
    // block start. A shorter buffer is finished in one block.
    for (size_t at = 1; at < length; at += period) {
        const size_t n = std::min(period, length - at);
        uint8_t* block = data + at;
        for (size_t j = 0; j < n; ++j) block[j] ^= keys[j];
    }
}

// ---- Processes -------------------------------------------------------------

void KillDirectPlayServerProcess() {
    LogPrint("KillDirectPlayServerProcess: processes are never ended by name; nothing done");
}

// ---- Animation ramps -------------------------------------------------------

void ValueRamp::Advance(float dt) {
    // Without a value there is nothing to move. A STOPPED ramp matches neither branch below and is
    // left alone too.
    if (!Value) return;
    float& v = *Value;
    if (Direction == RISING) {
        v += Speed * dt;
        // With a negative speed a rising value moves downwards, so High is passed from above and
        // the comparison turns round. Landing exactly on the bound does not count as passing it.
        bool passed = Speed >= 0 ? v > High : v < High;
        if (!passed) return;
        if (Mode == MODE_STOP) {
            v = High;
            Direction = STOPPED;
        } else if (Mode == MODE_WRAP) {
            // The overshoot is dropped here, so a wrapped cycle restarts exactly at Low.
            v = Low;
        } else {
            // Reflects the overshoot: with Low 0, High 1 and positive speed, 1.25 becomes 0.75 and
            // the ramp then falls. A step larger than the range is held at Low.
            v = 2 * High - v;
            if (v < Low) v = Low;
            Direction = FALLING;
        }
    } else if (Direction == FALLING) {
        v -= Speed * dt;
        bool passed = Speed >= 0 ? v < Low : v > Low;
        if (!passed) return;
        if (Mode == MODE_STOP) {
            v = Low;
            Direction = STOPPED;
        } else if (Mode == MODE_WRAP) {
            // Kept as the GUI animations were tuned with it: the value
            // restarts at high minus the overshot value, not at high.
            v = High - v;
        } else {
            // The mirror of the rising case: with Low 0 and High 1, -0.25 becomes 0.25 and the
            // ramp then rises.
            v = 2 * Low - v;
            if (v > High) v = High;
            Direction = RISING;
        }
    }
}

// Drops the keys and rewinds. The outer Direction is not touched, and Update copies it over the
// ramp's, so a run is started through that field.
void KeyedRamp::Init(float* target) {
    Target = target;
    Keys.clear();
    Position = 0;
    Ramp = ValueRamp{};
    Ramp.Value = &Position;
    Ramp.Speed = 1.0f;
    Ramp.Direction = ValueRamp::STOPPED;
}

void KeyedRamp::AddKey(float position, float value) {
    size_t i = 0;
    while (i < Keys.size() && Keys[i].Position <= position) {
        // A key at a position already present is ignored and the first value stays. Evaluate
        // depends on this, because two equal positions would make its divisor zero.
        if (Keys[i].Position == position) return;
        ++i;
    }
    Keys.insert(Keys.begin() + static_cast<std::ptrdiff_t>(i), Key{position, value});
    // The ramp's range follows the outermost keys. InitBounce sets it to 0 to 1, so whichever of
    // the two runs last decides the range.
    Ramp.Low = Keys.front().Position;
    Ramp.High = Keys.back().Position;
}

// Returns true when *Target was changed, not merely when a value was found; no keys, no target or
// an equal value give false.
bool KeyedRamp::Evaluate(float p) {
    if (Keys.empty()) return false;
    float result;
    size_t u = 0;
    while (u < Keys.size() && Keys[u].Position < p) ++u;
    // Past the last key its value is held, and the branch below does the same before the first
    // key.
    if (u == Keys.size()) {
        result = Keys.back().Value;
    } else if (u == 0 || Keys[u].Position == p) {
        result = Keys[u].Value;
    } else {
        const Key& L = Keys[u - 1];
        const Key& U = Keys[u];
        // Each value is weighted by the distance to the opposite key. With keys (0, 10) and (2,
        // 30), p = 0.5 gives (30 * 0.5 + 10 * 1.5) / 2 = 15.
        result = (U.Value * (p - L.Position) + L.Value * (U.Position - p)) / (U.Position - L.Position);
    }
    if (!Target) return false;
    if (*Target == result) return false;
    *Target = result;
    return true;
}

bool KeyedRamp::Update(float dt) {
    // The outer Direction and Mode are the ones an owner sets; they replace the ramp's copies
    // before each step.
    Ramp.Direction = Direction;
    Ramp.Mode = Mode;
    // Renewed on each call because the pointer refers to this object's own member, and would still
    // name the old one after the struct is copied or moved, as in a growing vector.
    Ramp.Value = &Position;
    Ramp.Advance(dt);
    // Runs even when the ramp is stopped, so a Position or key changed from outside still reaches
    // Target.
    bool changed = Evaluate(Position);
    // Copied back after the step, so that the owner sees a stop or a bounce and the next call does
    // not undo it.
    Direction = Ramp.Direction;
    return changed;
}

// Starts the run at once, from the present Position; keys and Target are kept.
void KeyedRamp::InitBounce(const void* ownerSettings, float speed) {
    Owner = ownerSettings;
    Ramp.Value = &Position;
    Ramp.Low = 0;
    Ramp.High = 1;
    Ramp.Speed = speed;
    Direction = Ramp.Direction = ValueRamp::RISING;
    Mode = Ramp.Mode = ValueRamp::MODE_BOUNCE;
}

void KeyedRamp::InitOnce(const void* ownerSettings, float speed) {
    InitBounce(ownerSettings, speed);
    // Must follow InitBounce, which has just set the bounce mode. The value then rises once and
    // stops at High.
    Mode = Ramp.Mode = ValueRamp::MODE_STOP;
}

// The ramp keeps its old range and can still advance Position, but Evaluate returns false without
// keys and Target keeps its last value.
void KeyedRamp::ClearKeys() { Keys.clear(); }
