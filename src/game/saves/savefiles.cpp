/*
 * Reads the head of a save from unpacked text in memory and reports damage as a reason string
 * instead of stopping the program. ParseSaveHeader takes the keyword, the level and the two
 * strings, and hands back the position where it stopped; ParseMiniShot goes on from there and
 * turns the hex digits into bytes. Both work through the small scanner below, which checks its
 * bounds before it reads. Results reach the caller only when the whole part has been parsed.
 */
#include "game/saves/savefiles.h"

#include <cctype>
#include <cstdio>

#include "universe/usave.h"

namespace {

// A small scanner over the unpacked bytes: blanks and line ends between
// tokens, words of letters, digits and '_', integers with an optional
// sign, strings in double quotes on one line.
struct Scan {
    // The text needs no closing zero, since n bounds every read; p is the next unread character
    // and moves past a token only when that token was accepted.
    const char* t;
    size_t n;
    size_t p;

    void Blanks() {
        while (p < n && (t[p] == ' ' || t[p] == '\t' || t[p] == '\r' || t[p] == '\n')) ++p;
    }
    // Skips blanks first, so after a false result p stands on the first character of a token. A
    // zero byte counts as the end, even before n.
    bool AtEnd() {
        Blanks();
        return p >= n || t[p] == '\0';
    }
    // The cast is needed because isalnum is undefined for negative values, which bytes of 128 and
    // above would be where char is signed.
    static bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
    bool Word(std::string* w) {
        if (AtEnd() || !std::isalpha(static_cast<unsigned char>(t[p]))) return false;
        const size_t s = p;
        while (p < n && WordChar(t[p])) ++p;
        w->assign(t + s, p - s);
        return true;
    }
    bool Integer(long long* v) {
        if (AtEnd()) return false;
        size_t q = p;
        bool neg = false;
        // Either sign is stepped over by the same q++, and neg is set only for a minus.
        if (t[q] == '-' || t[q] == '+') neg = t[q++] == '-';
        if (q >= n || !std::isdigit(static_cast<unsigned char>(t[q]))) return false;
        long long x = 0;
        while (q < n && std::isdigit(static_cast<unsigned char>(t[q]))) {
            // Stops before the multiplication can overflow: the largest value let through gives
            // about 10^12, far within 64 bits.
            if (x > 100000000000LL) return false;
            x = x * 10 + (t[q++] - '0');
        }
        // Digits that run into a letter or '_' are no number: "12a" is refused as a whole.
        if (q < n && WordChar(t[q])) return false;
        p = q;
        *v = neg ? -x : x;
        return true;
    }
    // 1 a string, 0 not a string, -1 the text ended inside it.
    int String(std::string* s) {
        if (AtEnd() || t[p] != '"') return 0;
        size_t q = p + 1;
        while (q < n && t[q] != '"' && t[q] != '\n' && t[q] != '\0') ++q;
        // A line end or a zero byte before the closing quote counts as an unfinished string too,
        // not just the end of the text.
        if (q >= n || t[q] != '"') return -1;
        s->assign(t + p + 1, q - p - 1);
        p = q + 1;
        return 1;
    }
};

// The result is false each time, so callers can set the reason and return in one statement.
bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool ParseSaveHeader(const char* text, size_t size, SaveHeader* out, std::string* error, size_t* end) {
    Scan s{text, text ? size : 0, 0};
    SaveHeader h;
    std::string word;
    if (s.AtEnd()) return Fail(error, "Unexpected end of file");
    if (!s.Word(&word)) return Fail(error, "Not an identifier");
    if (word == "Header") {
        long long level = 0;
        if (s.AtEnd()) return Fail(error, "Unexpected end of file");
        // The range is checked before the value is narrowed to int.
        if (!s.Integer(&level) || level < -1 || level > 1000) return Fail(error, "Not an integer");
        h.Level = int(level);
    } else if (word == "StoryDate") {
        h.Level = -1;
    } else {
        return Fail(error, "Invalid keyword");
    }
    std::string date;
    // Both header forms end in the same two strings, so one loop reads the date and then the title
    // id.
    for (std::string* field : {&date, &h.TitleId}) {
        if (s.AtEnd()) return Fail(error, "Unexpected end of file");
        const int got = s.String(field);
        if (got < 0) return Fail(error, "Unexpected end of file");
        if (got == 0) return Fail(error, "Not a string");
    }
    unsigned y = 0, m = 0, d = 0;
    // "2045.03.17." gives 2045, 3 and 17. A result of 3 means the three numbers were found; the
    // last dot has no influence on it.
    if (std::sscanf(date.c_str(), "%04u.%2u.%2u.", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 || d > 31)
        return Fail(error, "Invalid date");
    h.Year = int(y);
    h.Month = int(m);
    h.Day = int(d);
    if (out) *out = h;
    // The position just behind the title's closing quote, where ParseMiniShot is meant to start.
    if (end) *end = s.p;
    return true;
}

int ParseMiniShot(const char* text, size_t size, size_t at, std::vector<uint8_t>* bytes, std::string* error) {
    Scan s{text, text ? size : 0, at};
    std::string word;
    if (s.AtEnd() || !s.Word(&word) || word != "MiniShot") return 0;
    // Fail returns false, so this expression always yields -1, the code for a damaged picture.
    if (s.AtEnd() || s.t[s.p] != '{') return Fail(error, "Not the expected symbol") ? 0 : -1;
    ++s.p;
    std::vector<uint8_t> got;
    got.reserve(kMiniShotBytes);
    for (;;) {
        if (s.AtEnd()) return Fail(error, "Unexpected end of file") ? 0 : -1;
        if (s.t[s.p] == '}') break;
        if (s.p + 1 >= s.n) return Fail(error, "Unexpected end of file") ? 0 : -1;
        const int hi = HexValue(s.t[s.p]), lo = HexValue(s.t[s.p + 1]);
        // A pair must be followed by a blank, the closing brace or the end of the text: "3F 2A" is
        // two bytes, while "3F2A" is refused.
        if (hi < 0 || lo < 0 || (s.p + 2 < s.n && !std::isspace(static_cast<unsigned char>(s.t[s.p + 2])) &&
                                 s.t[s.p + 2] != '}'))
            return Fail(error, "Not a hex byte") ? 0 : -1;
        // Checked before the byte is added, so a damaged file can't make the vector grow past a
        // picture's size.
        if (got.size() >= kMiniShotBytes) return Fail(error, "Too many bytes") ? 0 : -1;
        got.push_back(uint8_t(hi * 16 + lo));
        s.p += 2;
    }
    if (got.size() != kMiniShotBytes) return Fail(error, "Too few bytes") ? 0 : -1;
    if (bytes) *bytes = std::move(got);
    return 1;
}
