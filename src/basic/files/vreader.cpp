#include "basic/files/vreader.h"

#include <fcntl.h>
#include <locale.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "basic/core/common.h"
#include "basic/files/consts.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "platform/box.h"
#include "platform/paths.h"
#include "platform/process.h"

float PaletteColors[PALETTE_COLOR_COUNT][4] = {};

namespace {
InputErrorHook inputErrorHook = nullptr;
}  // namespace

void SetInputErrorHook(InputErrorHook hook) { inputErrorHook = hook; }

namespace {

// Includes nested deeper than this are refused (a file that includes
// itself would otherwise recurse until the stack ends).
constexpr int kMaxIncludeDepth = 32;
constexpr size_t kMaxTokenText = TOKEN_BUFFER_SIZE - 1;

locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

double ToDouble(const char* text) { return strtod_l(text, nullptr, CLocale()); }

// Powers of ten exact as doubles.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The decimal text of a 32-bit value as the token text of an integer.
void IntegerText(char* dst, int32_t v) {
    const auto r = std::to_chars(dst, dst + 16, v);
    *r.ptr = 0;
}

// Decimal conversion of an integer token into 64 bits; false when the
// number does not fit (more than 19 digits).
bool ToInt64(const char* text, int64_t* out) {
    // A sign and at most 18 digits (the usual token) cannot overflow and
    // need no library call.
    const char* p = text;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int64_t plain = 0;
    const char* first = p;
    while (*p >= '0' && *p <= '9' && p - first < 18) plain = plain * 10 + (*p++ - '0');
    if (!*p && p != first) {
        *out = negative ? -plain : plain;
        return true;
    }
    errno = 0;
    long long v = std::strtoll(text, nullptr, 10);
    if (errno == ERANGE) return false;
    *out = v;
    return true;
}

// The span of a 32-bit field: every int32 value, and up to 4294967295 for
// "%u" fields, which keep their bits (so they survive a round trip).
bool FitsField32(int64_t v) { return v >= INT32_MIN && v <= static_cast<int64_t>(UINT32_MAX); }
int32_t Field32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A decimal number a double field holds: finite (1e400 is not).
bool FitsDouble(double v) { return std::isfinite(v); }
// A decimal number a float field holds: one that rounds to a finite float
// (3.4028235E+38, the largest float as "%G" writes it, does; 1e39 does not).
bool FitsFloat(double v) { return std::isfinite(v) && std::isfinite(static_cast<float>(v)); }

// Character classes of the lexer, one table lookup each.
enum : uint16_t {
    kBlank = 1,          // space, TAB, CR, LF
    kWord = 4,           // letters, digits, '_', '$': a constant's name
    kIdent = 8,          // a word character or '.': an identifier's rest
    kNumber = 16,        // digits, '.', '+', '-', 'E', 'e'
    kSymbol = 32,        // ( ) * , / ; < = > [ ] { }
    kHexDigit = 64,      // 0-9, a-f, A-F
    kIdentStart = 128,   // letters, '_', '$': an identifier's first character
    kNumberStart = 256,  // digits, '.', '+', '-': a decimal number's first
};
struct CharClasses {
    uint16_t of[256] = {};
    constexpr CharClasses() {
        for (int c = 0; c < 256; ++c) {
            const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool digit = c >= '0' && c <= '9';
            uint16_t k = 0;
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') k |= kBlank;
            if (alpha || digit || c == '_' || c == '$') k |= kWord | kIdent;
            if (c == '.') k |= kIdent;
            if (alpha || c == '_' || c == '$') k |= kIdentStart;
            if (digit || c == '.' || c == '+' || c == '-') k |= kNumberStart;
            if (digit || c == '.' || c == '+' || c == '-' || c == 'E' || c == 'e') k |= kNumber;
            if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) k |= kHexDigit;
            of[c] = k;
        }
        for (const char* p = "()*,/;<=>[]{}"; *p; ++p) of[static_cast<uint8_t>(*p)] |= kSymbol;
    }
};
constexpr CharClasses kClasses;
inline bool Is(uint8_t c, uint16_t classes) { return (kClasses.of[c] & classes) != 0; }
inline bool IsBlank(uint8_t c) { return Is(c, kBlank); }
inline bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

void CopyToken(char* dst, const uint8_t* src, size_t n) {
    if (n > kMaxTokenText) n = kMaxTokenText;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// A decimal number token from p on (p holds a digit, a point or a sign):
// where it ends, whether it is well formed, and its digits. A plain number
// (a sign first, digits with at most one point among them, no exponent, at
// most 19 digits of which at most 22 follow the point, below 2^53) has its
// value from the digits (PlainValue); any other's value comes from
// converting the text.
struct DecimalScan {
    uint32_t end;
    uint32_t dots, exps;
    uint32_t digits, decimals;
    uint64_t mantissa;  // exact while digits <= 19
    bool simple;        // nothing but a sign, digits and one point
    bool negative;
    bool Malformed() const { return dots > 1 || exps > 1; }
    bool Integer() const { return dots == 0 && exps == 0; }
    bool Plain() const { return simple && digits && digits <= 19 && decimals <= 22 && mantissa < (uint64_t{1} << 53); }
    // A decimal below 2^53 with at most 22 fraction digits divided by an
    // exact power of ten is rounded as strtod rounds.
    double PlainValue() const {
        const double v = decimals ? static_cast<double>(mantissa) / kPow10[decimals] : static_cast<double>(mantissa);
        return negative ? -v : v;
    }
};
inline DecimalScan ScanDecimal(const uint8_t* b, uint32_t p) {
    const uint8_t c = b[p];
    uint32_t e = p + (c == '+' || c == '-'), dots = 0, exps = 0;
    uint64_t m = 0;
    const uint32_t intStart = e;
    for (; IsDigit(b[e]); ++e) m = m * 10 + (b[e] - '0');
    uint32_t digits = e - intStart, decimals = 0;
    if (b[e] == '.') {
        dots = 1;
        const uint32_t fracStart = ++e;
        for (; IsDigit(b[e]); ++e) m = m * 10 + (b[e] - '0');
        decimals = e - fracStart;
        digits += decimals;
    }
    // Whatever else the number holds (exponents, inner signs, more
    // points) leaves the value to the conversion of the text.
    const bool simple = !Is(b[e], kNumber);
    for (; Is(b[e], kNumber); ++e) {
        if (b[e] == '.') ++dots;
        if (b[e] == 'E' || b[e] == 'e') ++exps;
    }
    return {e, dots, exps, digits, decimals, m, simple, c == '-'};
}

// Blanks from p on, their line ends counted: tabs and spaces (the indent of
// every line the game writes) in a tight loop; a CR takes the LF after it
// along, so that the line end counts once; a lone LF counts unless a CR
// stands before it (a position between the two, left by a string or a raw
// read). Loaded data ends with a 0 byte, which is no blank: the loop stops
// there, and a CR before it reads the 0 as its next byte.
inline uint32_t SkipBlanks(const uint8_t* b, uint32_t p, uint32_t& lines) {
    for (;;) {
        const uint8_t c = b[p];
        if (c == '\t' || c == ' ') {
            ++p;
        } else if (c == '\r') {
            ++lines;
            p += b[p + 1] == '\n' ? 2 : 1;
        } else if (c == '\n') {
            if (p == 0 || b[p - 1] != '\r') ++lines;
            ++p;
        } else {
            return p;
        }
    }
}

// Whether a comment ("//" or "/*") starts at p (at most the final 0).
inline bool StartsComment(const uint8_t* b, uint32_t p) {
    return b[p] == '/' && (b[p + 1] == '/' || b[p + 1] == '*');
}

// Blanks and comments from p on, their line ends counted; returns where the
// next token starts (n at the end of the data).
uint32_t SkipBlanksAndCommentsFrom(const uint8_t* b, uint32_t n, uint32_t p, uint32_t& lines) {
    for (;;) {
        p = SkipBlanks(b, p, lines);
        if (!StartsComment(b, p)) return p;
        if (b[p + 1] == '/') {
            p += 2;
            while (p < n && b[p] != '\r' && b[p] != '\n') ++p;
            if (p < n) {
                ++lines;
                if (b[p] == '\r' && p + 1 < n && b[p + 1] == '\n') ++p;
                ++p;
            }
            continue;
        }
        p += 2;
        while (p < n && !(b[p] == '*' && p + 1 < n && b[p + 1] == '/')) {
            if (b[p] == '\r' || (b[p] == '\n' && b[p - 1] != '\r')) ++lines;
            ++p;
        }
        p = p < n ? p + 2 : n;
    }
}

void CopyText(char* dst, size_t dstSize, const char* src) {
    if (!dst || dstSize == 0) return;
    std::snprintf(dst, dstSize, "%s", src ? src : "");
}

}  // namespace

CVReader::CVReader(CVDisk* disk) : OwnerDisk(disk) {
    if (OwnerDisk) OwnerDisk->RegisterReader(this);
}

CVReader::~CVReader() {
    Close();
    if (OwnerDisk) OwnerDisk->UnregisterReader(this);
}

void CVReader::Close() {
    delete Include;
    Include = nullptr;
    std::free(Buffer);
    Buffer = nullptr;
    if (FileHandle >= 0) ::close(FileHandle);
    FileHandle = -1;
    delete File;
    File = nullptr;
    Opened = false;
    DataSize = Position = TokenStart = 0;
    LineNumber = TokenLine = 0;
}

void CVReader::SetName(const char* name) { CopyText(ReaderName, sizeof(ReaderName), name); }

void CVReader::SetIncludeSearch(const char* name, const char* callerSearch) {
    std::string list;
    if (name) {
        const char* cut = nullptr;
        for (const char* p = name; *p; ++p)
            if (*p == '\\' || *p == '/') cut = p + 1;
        if (cut) list.assign(name, static_cast<size_t>(cut - name));
    }
    if (callerSearch && callerSearch[0]) {
        list += ';';
        list += callerSearch;
    }
    CopyText(IncludeSearchList, sizeof(IncludeSearchList), list.c_str());
}

// The common end of opening: names the reader and starts at line 1; with
// load, reads the whole data into memory (closing the reader when that
// fails) and sets the include search folders from the name.
bool CVReader::MarkOpen(const char* name, bool load, uint32_t maxSize, const char* callerSearch) {
    SetName(name);
    Opened = true;
    LineNumber = 1;
    if (!load) return true;
    if (!LoadAll(maxSize)) {
        Close();
        return false;
    }
    SetIncludeSearch(name, callerSearch);
    return true;
}

bool CVReader::OpenMemory(const char* name, const void* data, size_t size, const char* includeSearch) {
    Close();
    if (size > UINT32_MAX - 1) return false;
    SetName(name);
    Buffer = static_cast<uint8_t*>(std::malloc(size + 1));
    if (!Buffer) return false;
    if (size) std::memcpy(Buffer, data, size);
    Buffer[size] = 0;
    DataSize = static_cast<uint32_t>(size);
    LineNumber = 1;
    Opened = true;
    Loose = true;
    CopyText(IncludeSearchList, sizeof(IncludeSearchList), includeSearch);
    return true;
}

bool CVReader::LoadAll(uint32_t maxSize) {
    uint32_t size = DataSize;
    if (maxSize && size > maxSize) size = maxSize;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!data) return false;
    Position = 0;
    uint32_t got = 0;
    while (got < size) {
        uint32_t n = Read(data + got, size - got);
        if (n == 0) break;
        got += n;
    }
    data[got] = 0;
    if (FileHandle >= 0) ::close(FileHandle);
    FileHandle = -1;
    delete File;
    File = nullptr;
    Buffer = data;
    DataSize = got;
    Position = 0;
    LineNumber = 1;
    return true;
}

bool CVReader::OpenLoose(const char* name, const char* path, bool load, uint32_t maxSize, const char* callerSearch) {
    Close();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(UINT32_MAX - 1)) {
        ::close(fd);
        return false;
    }
    FileHandle = fd;
    DataSize = static_cast<uint32_t>(st.st_size);
    Loose = true;
    return MarkOpen(name, load, maxSize, callerSearch);
}

bool CVReader::OpenSigned(const char* name, const char* path, const char* signature, bool compressed,
                          uint32_t maxSize) {
    Close();
    CVFile f;
    if (!f.OpenIn(path, signature, false, true, compressed, maxSize ? 1 : 0)) return false;
    uint32_t sigLen = static_cast<uint32_t>(std::strlen(signature));
    uint32_t size = f.Size() > sigLen ? f.Size() - sigLen : 0;
    if (maxSize && size > maxSize) size = maxSize;
    uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!data) return false;
    uint32_t got = f.Read(data, size);
    data[got] = 0;
    f.Close();
    Buffer = data;
    DataSize = got;
    Loose = true;
    return MarkOpen(name, false, 0, nullptr);
}

bool CVReader::OpenArchiveEntry(const char* name, const CVFile& archive, uint32_t start, uint32_t size,
                                bool scrambled, bool load, uint32_t maxSize, const char* callerSearch) {
    Close();
    File = new CVFile;
    if (!File->OpenRange(archive, start, size, scrambled)) {
        delete File;
        File = nullptr;
        return false;
    }
    ArchiveStart = start;
    DataSize = File->Size();
    Loose = false;
    return MarkOpen(name, load, maxSize, callerSearch);
}

// ---- Raw data ----------------------------------------------------------------

uint32_t CVReader::Read(void* destination, uint32_t count) {
    if (!Opened || !destination || Position >= DataSize) return 0;
    if (count > DataSize - Position) count = DataSize - Position;
    uint32_t got = 0;
    if (Buffer) {
        std::memcpy(destination, Buffer + Position, count);
        got = count;
    } else if (FileHandle >= 0) {
        uint8_t* out = static_cast<uint8_t*>(destination);
        while (got < count) {
            ssize_t n = ::pread(FileHandle, out + got, count - got, static_cast<off_t>(Position) + got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<uint32_t>(n);
        }
    } else if (File) {
        if (File->Position() != Position) File->Seek(Position);
        got = File->Read(destination, count);
    }
    Position += got;
    return got;
}

uint32_t CVReader::Seek(uint32_t position) {
    if (position > DataSize) position = DataSize;
    Position = position;
    if (File && !Buffer) File->Seek(position);
    return Position;
}

bool CVReader::ReadLine(char* destination, size_t dstSize) {
    if (!Opened || Position >= DataSize) {
        if (destination && dstSize) destination[0] = 0;
        return false;
    }
    size_t n = 0;
    uint8_t c = 0;
    bool any = false;
    while (Read(&c, 1) == 1) {
        any = true;
        if (c == '\r') {
            uint8_t next = 0;
            uint32_t at = Position;
            if (Read(&next, 1) == 1 && next != '\n') Seek(at);
            break;
        }
        if (c == '\n') break;
        if (destination && n + 1 < dstSize) destination[n++] = static_cast<char>(c);
    }
    if (destination && dstSize) destination[n] = 0;
    if (any) ++LineNumber;
    return any;
}

bool CVReader::SkipLine() { return ReadLine(nullptr, 0); }

bool CVReader::FindChunk(const char* tag, uint32_t* length, uint32_t* budget) {
    if (!tag || !budget) return false;
    for (;;) {
        if (*budget < 8) return false;
        uint8_t head[8];
        if (Read(head, 8) != 8) return false;
        *budget -= 8;
        uint32_t len = head[4] | head[5] << 8 | head[6] << 16 | static_cast<uint32_t>(head[7]) << 24;
        if (std::memcmp(head, tag, 4) == 0) {
            if (length) *length = len;
            return true;
        }
        uint32_t skip = len < *budget ? len : *budget;
        uint32_t before = Position;
        Seek(Position + skip);
        *budget -= Position - before;
        if (Position - before < skip) return false;
    }
}

uint32_t CVReader::ReadChunkBytes(void* destination, uint32_t count, uint32_t* budget) {
    if (!budget) return 0;
    if (count > *budget) count = *budget;
    uint32_t got = Read(destination, count);
    *budget -= got;
    return got;
}

void CVReader::SkipChunkBytes(uint32_t count, uint32_t* budget) {
    if (!budget) return;
    if (count > *budget) count = *budget;
    uint32_t before = Position;
    Seek(Position + count);
    *budget -= Position - before;
}

// ---- Tokenizer -----------------------------------------------------------------

const CVReader* CVReader::Innermost() const {
    const CVReader* r = this;
    while (r->Include) r = r->Include;
    return r;
}

CVReader* CVReader::Innermost() {
    CVReader* r = this;
    while (r->Include) r = r->Include;
    return r;
}

void CVReader::RequireBuffer() const { QASSERT_AT(Buffer, "Buffer", __FILE__, __LINE__); }

void CVReader::SkipBlanksAndComments() {
    uint32_t lines = LineNumber;
    Position = SkipBlanksAndCommentsFrom(Buffer, DataSize, Position, lines);
    LineNumber = lines;
}

bool CVReader::OnlyBlanksFollow() const {
    if (Include) return false;
    if (!Buffer) return Position >= DataSize;
    uint32_t lines = 0;
    uint32_t p = SkipBlanks(Buffer, Position, lines);
    if (StartsComment(Buffer, p)) p = SkipBlanksAndCommentsFrom(Buffer, DataSize, p, lines);
    return p >= DataSize;
}

TokenKind CVReader::NextTokenOfInclude(char* dst, bool raw) {
    for (;;) {
        if (Include) {
            TokenKind k = Include->NextToken(dst, raw);
            if (k != TOKEN_END) {
                TokenValue = Include->TokenValue;
                TokenValueKnown = Include->TokenValueKnown;
                return k;
            }
            delete Include;
            Include = nullptr;
            continue;
        }
        TokenKind k = Lex(dst, raw);
        if (k == kIncludeStarted) continue;
        return k;
    }
}

bool CVReader::ReadSymbolIf(char symbol) {
    if (Include || !Buffer || !Is(static_cast<uint8_t>(symbol), kSymbol)) {
        char tok[TOKEN_BUFFER_SIZE];
        const TokenKind k = NextToken(tok);
        if (k == TOKEN_SYMBOL && tok[0] == symbol) return true;
        if (k != TOKEN_END) UnreadToken();
        return false;
    }
    // After blanks and comments a symbol character is always a symbol token
    // of its own, so one look decides without lexing the token.
    SkipBlanksAndComments();
    TokenStart = Position;
    TokenLine = LineNumber;
    TokenValueKnown = false;
    if (Position >= DataSize || Buffer[Position] != static_cast<uint8_t>(symbol)) return false;
    ++Position;
    return true;
}

void CVReader::UnreadToken() {
    CVReader* r = Innermost();
    r->Position = r->TokenStart;
    r->LineNumber = r->TokenLine;
}

// The tokenizer's step, with nothing to keep across a call: blanks are
// skipped here; a comment, an identifier, a decimal number and the rest each
// go on in a function of their own.
TokenKind CVReader::Lex(char* dst, bool raw) {
    if (!Buffer) {
        RequireBuffer();
        return TOKEN_END;
    }
    const uint8_t* b = Buffer;
    uint32_t lines = LineNumber;
    const uint32_t p = SkipBlanks(b, Position, lines);
    Position = p;
    LineNumber = lines;
    if (StartsComment(b, p)) return LexAfterComment(dst, raw);
    dst[0] = 0;
    TokenValueKnown = false;
    TokenStart = p;
    TokenLine = lines;
    if (p >= DataSize) return TOKEN_END;
    const uint8_t c = b[p];
    if (!raw) {
        if (Is(c, kIdentStart)) return LexIdentifier(dst, p);
        if (Is(c, kNumberStart) && !(c == '0' && b[p + 1] == 'x')) return LexNumber(dst, p);
    }
    return LexOther(dst, raw, p);
}

TokenKind CVReader::LexAfterComment(char* dst, bool raw) {
    SkipBlanksAndComments();
    return Lex(dst, raw);
}

TokenKind CVReader::LexIdentifier(char* dst, uint32_t p) {
    const uint8_t* b = Buffer;
    uint32_t e = p + 1;
    while (Is(b[e], kIdent)) ++e;
    Position = e;
    CopyToken(dst, b + p, e - p);
    return TOKEN_IDENTIFIER;
}

// Constants, colours and includes ('#'), strings, raw words, hexadecimal
// numbers, symbols and bad characters: every token that is no identifier
// and no decimal number (a decimal number starts with no character tried
// here but '0', which goes on to 'x' here), each tried in this order.
TokenKind CVReader::LexOther(char* dst, bool raw, uint32_t p) {
    const uint8_t* b = Buffer;
    const uint32_t n = DataSize;
    const uint8_t c = b[p];

    if (c == '#') {
        if (p + 1 >= n) {
            Position = n;
            CopyToken(dst, b + p, 1);
            return TOKEN_ERROR;
        }
        uint32_t s = p + 1, e = s;
        bool digits = true;
        for (; Is(b[e], kWord); ++e)
            if (!IsDigit(b[e])) digits = false;
        Position = e;
        CopyToken(dst, b + s, e - s);
        if (digits) return raw ? TOKEN_RAW : TOKEN_COLOR;
        if (OwnerDisk && e - s == 7 && std::memcmp(b + s, "include", 7) == 0) {
            StartInclude();
            return kIncludeStarted;
        }
        float value = 0;
        if (!FindConstant(std::string_view(reinterpret_cast<const char*>(b + s), e - s), &value))
            InputError("Constant not defined");
        double v = value;
        if (std::isfinite(v) && v == std::floor(v) && v >= INT32_MIN && v <= INT32_MAX) {
            IntegerText(dst, static_cast<int32_t>(v));
            TokenValue = v;
            TokenValueKnown = !raw;
            return raw ? TOKEN_RAW : TOKEN_INTEGER;
        }
        locale_t old = uselocale(CLocale());
        std::snprintf(dst, TOKEN_BUFFER_SIZE, "%G", v);
        uselocale(old);
        return raw ? TOKEN_RAW : TOKEN_FLOAT;
    }

    if (c == '"') {
        uint32_t e = p + 1;
        while (e < n && b[e] != '"') {
            if (b[e] == '\r' || (b[e] == '\n' && b[e - 1] != '\r')) ++LineNumber;
            ++e;
        }
        CopyToken(dst, b + p + 1, (e < n ? e : n) - (p + 1));
        if (e >= n) {
            Position = n;
            return TOKEN_ERROR;
        }
        Position = e + 1;
        return TOKEN_STRING;
    }

    if (c == '\'') {
        uint32_t e = p + 1;
        while (e < n && b[e] != '\'' && b[e] != '\r' && b[e] != '\n') ++e;
        CopyToken(dst, b + p + 1, e - (p + 1));
        if (e >= n || b[e] != '\'') {
            Position = e;  // the line break is left for the line counter
            return TOKEN_ERROR;
        }
        Position = e + 1;
        return TOKEN_STRING;
    }

    if (raw) {
        uint32_t e = p;
        while (e < n && !IsBlank(b[e])) ++e;
        CopyToken(dst, b + p, e - p);
        Position = e;
        return TOKEN_RAW;
    }

    if (c == '0' && p + 1 < n && b[p + 1] == 'x') {
        if (p + 2 >= n) {
            Position = n;
            CopyToken(dst, b + p, 2);
            return TOKEN_ERROR;
        }
        // Read as one unsigned 32-bit value (more than eight digits wrap);
        // "0x" without digits is 0.
        uint32_t e = p + 2, value = 0;
        while (Is(b[e], kHexDigit)) {
            uint8_t h = b[e];
            uint32_t d = IsDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
            value = value * 16 + d;
            ++e;
        }
        Position = e;
        IntegerText(dst, static_cast<int32_t>(value));
        TokenValue = static_cast<int32_t>(value);
        TokenValueKnown = true;
        return TOKEN_INTEGER;
    }

    if (Is(c, kSymbol)) {
        dst[0] = static_cast<char>(c);
        dst[1] = 0;
        Position = p + 1;
        return TOKEN_SYMBOL;
    }

    CopyToken(dst, b + p, 1);
    Position = p + 1;
    return TOKEN_ERROR;
}

// A number in decimal: digits, signs, points and exponents.
TokenKind CVReader::LexNumber(char* dst, uint32_t p) {
    const uint8_t* b = Buffer;
    const uint32_t n = DataSize;
    const DecimalScan s = ScanDecimal(b, p);
    const uint32_t e = s.end;
    CopyToken(dst, b + p, e - p);
    Position = e;
    if (s.Malformed()) return TOKEN_ERROR;
    if (s.Plain()) {
        TokenValue = s.PlainValue();
        TokenValueKnown = true;
    }
    if (s.Integer()) return TOKEN_INTEGER;
    if (e + 4 <= n && b[e] == '#' && strncasecmp(reinterpret_cast<const char*>(b + e + 1), "INF", 3) == 0) {
        Position = e + 4;
        std::strcpy(dst, "0.0");
        TokenValue = 0.0;
        TokenValueKnown = true;
    }
    return TOKEN_FLOAT;
}

// The typed reads' common case without a token buffer: the loader reads
// most of its numbers through here, and copying each number's text only to
// convert it again would cost as much as the rest of the read. Only a plain
// decimal (see DecimalScan) is taken, with the position, line and token
// marks set as NextToken sets them; anything else (comments first, included
// files, other token kinds, numbers whose value needs their text, a float
// followed by '#', a float where an integer is wanted) leaves the reader
// untouched and returns false, and the caller reads the token the general
// way.
// Inlined into each typed read: a call per number would cost a fair part of
// what the fast path saves.
[[gnu::always_inline]] inline bool CVReader::TakePlainNumber(bool integerOnly, double* value) {
    if (Include || !Buffer) return false;
    const uint8_t* b = Buffer;
    uint32_t lines = LineNumber;
    const uint32_t p = SkipBlanks(b, Position, lines);
    const uint8_t c = b[p];
    // The final 0 byte is no number start: p < DataSize from here on.
    if (!Is(c, kNumberStart) || (c == '0' && b[p + 1] == 'x')) return false;
    const DecimalScan s = ScanDecimal(b, p);
    if (!s.Plain() || (!s.Integer() && (integerOnly || b[s.end] == '#'))) return false;
    Position = s.end;
    LineNumber = lines;
    TokenStart = p;
    TokenLine = lines;
    TokenValue = *value = s.PlainValue();
    TokenValueKnown = true;
    return true;
}

bool CVReader::StartInclude() {
    char name[TOKEN_BUFFER_SIZE];
    TokenKind k = Lex(name, false);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k != TOKEN_STRING) InputError("Not a string");
    if (IncludeDepth >= kMaxIncludeDepth) InputError("Include files nested too deeply");
    CVReader* r = OwnerDisk->Open(name, IncludeSearchList, true, Loose, nullptr, false, 0, false);
    if (!r) InputError("Cannot find include file");
    if (!r->Buffer) {
        delete r;
        InputError("Cannot find include file");
    }
    // The include belongs to this reader from now on, not to the disk's
    // list: deleting this reader (or the disk, which deletes it) deletes it.
    OwnerDisk->UnregisterReader(r);
    r->IncludeDepth = IncludeDepth + 1;
    Include = r;
    return true;
}

// ---- Typed reads -----------------------------------------------------------------

char* CVReader::ReadIdentifier(char* buffer, const char* expected, bool endAllowed) {
    TokenKind k = NextToken(buffer);
    if (k == TOKEN_END) {
        if (endAllowed && !expected) {
            buffer[0] = 0;
            return buffer;
        }
        InputError("Unexpected end of file");
    }
    if (k != TOKEN_IDENTIFIER) InputError("Not an identifier");
    if (expected && std::strcmp(buffer, expected) != 0) InputError("Not the expected identifier");
    return buffer;
}

int32_t CVReader::ReadInteger(bool endAllowed) {
    double plain = 0;
    // A value outside the field is read again the general way, which
    // reports it.
    if (TakePlainNumber(true, &plain)) {
        if (FitsField32(static_cast<int64_t>(plain))) return Field32(static_cast<int64_t>(plain));
        UnreadToken();
    }
    int64_t v = 0;
    if (!ReadIntegerIn(INT32_MIN, UINT32_MAX, &v, endAllowed)) InputError("Value out of range");
    return Field32(v);
}

uint32_t CVReader::ReadUnsigned(uint32_t maximum) {
    int64_t v = 0;
    if (!ReadIntegerIn(0, maximum, &v)) InputError("Value out of range");
    return static_cast<uint32_t>(v);
}

bool CVReader::ReadIntegerIn(int64_t low, int64_t high, int64_t* value, bool endAllowed) {
    double plain = 0;
    if (TakePlainNumber(true, &plain)) {
        const int64_t v = static_cast<int64_t>(plain);
        const bool fits = v >= low && v <= high;
        *value = fits ? v : 0;
        return fits;
    }
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) {
        if (!endAllowed) InputError("Unexpected end of file");
        *value = 0;
        return true;
    }
    if (k != TOKEN_INTEGER) InputError("Not an integer");
    int64_t v = 0;
    const bool fits = IntegerOf(tok, &v) && v >= low && v <= high;
    *value = fits ? v : 0;
    return fits;
}

double CVReader::NumberOf(const char* token) const { return TokenValueKnown ? TokenValue : ToDouble(token); }

bool CVReader::IntegerOf(const char* token, int64_t* out) const {
    if (!TokenValueKnown) return ToInt64(token, out);
    *out = static_cast<int64_t>(TokenValue);
    return true;
}

double CVReader::CheckedNumber(const char* token, bool single) {
    const double v = NumberOf(token);
    if (!(single ? FitsFloat(v) : FitsDouble(v))) InputError("Value out of range");
    return v;
}

// A plain decimal taken in place is always finite and below 2^53, so it
// fits a double and a float field alike.
double CVReader::ReadFloat() {
    double plain = 0;
    if (TakePlainNumber(false, &plain)) return plain;
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k != TOKEN_INTEGER && k != TOKEN_FLOAT) InputError("Not a float");
    return CheckedNumber(tok, false);
}

float CVReader::ReadSingle() {
    double plain = 0;
    if (TakePlainNumber(false, &plain)) return static_cast<float>(plain);
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k != TOKEN_INTEGER && k != TOKEN_FLOAT) InputError("Not a float");
    return static_cast<float>(CheckedNumber(tok, true));
}

bool CVReader::ReadFloatIn(double low, double high, double* value) {
    double v = 0;
    if (!TakePlainNumber(false, &v)) {
        char tok[TOKEN_BUFFER_SIZE];
        TokenKind k = NextToken(tok);
        if (k == TOKEN_END) InputError("Unexpected end of file");
        if (k != TOKEN_INTEGER && k != TOKEN_FLOAT) InputError("Not a float");
        v = NumberOf(tok);
    }
    const bool fits = FitsFloat(v) && v >= low && v <= high;
    *value = fits ? v : 0;
    return fits;
}

char* CVReader::ReadString(char* buffer, bool endAllowed) {
    TokenKind k = NextToken(buffer);
    if (k == TOKEN_END) {
        if (endAllowed) return nullptr;
        InputError("Unexpected end of file");
    }
    if (k != TOKEN_STRING) InputError("Not a string");
    return buffer;
}

void CVReader::ReadSymbol(char symbol) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k != TOKEN_SYMBOL || tok[0] != symbol) InputError("Not the expected symbol");
}

float CVReader::ReadComponent() { return ReadSingle(); }

void CVReader::ReadVector(Vector3* out, bool scalarAllowed, bool bracketed) {
    Vector3 v;
    if (!bracketed) {
        v.x = ReadComponent();
        v.y = ReadComponent();
        v.z = ReadComponent();
    } else {
        char tok[TOKEN_BUFFER_SIZE];
        TokenKind k = NextToken(tok);
        if (k == TOKEN_END) InputError("Unexpected end of file");
        if (scalarAllowed && (k == TOKEN_INTEGER || k == TOKEN_FLOAT)) {
            v.x = v.y = v.z = static_cast<float>(CheckedNumber(tok, true));
        } else if (k == TOKEN_SYMBOL && tok[0] == '<') {
            v.x = ReadComponent();
            ReadSymbol(',');
            v.y = ReadComponent();
            ReadSymbol(',');
            v.z = ReadComponent();
            ReadSymbol('>');
        } else {
            InputError("Not a vector");
        }
    }
    if (out) *out = v;
}

void CVReader::ReadAngles(Vector3* out, bool bracketed) {
    Vector3 v;
    ReadVector(&v, false, bracketed);
    const float k = static_cast<float>(std::numbers::pi / 180.0);
    if (out) *out = Vector3{v.y * k, -v.x * k, -v.z * k};
}

void CVReader::ReadRGB(float* out, bool bracketed) {
    float c[4] = {0, 0, 0, 1.0f};
    if (bracketed) ReadSymbol('<');
    for (int i = 0; i < 3; ++i) {
        if (bracketed && i) ReadSymbol(',');
        c[i] = ReadComponent();
    }
    if (bracketed) ReadSymbol('>');
    if (out) std::memcpy(out, c, sizeof(c));
}

void CVReader::ReadRGBA(float* out, bool bracketed) {
    float c[4] = {};
    if (bracketed) ReadSymbol('<');
    for (int i = 0; i < 4; ++i) {
        if (bracketed && i) ReadSymbol(',');
        c[i] = ReadComponent();
    }
    if (bracketed) ReadSymbol('>');
    if (out) std::memcpy(out, c, sizeof(c));
}

void CVReader::ReadMatrix(Matrix4* out) {
    Matrix4 m;
    ReadSymbol('<');
    for (int r = 0; r < 4; ++r) {
        if (r) ReadSymbol(',');
        ReadSymbol('<');
        for (int c = 0; c < 4; ++c) {
            if (c) ReadSymbol(',');
            m.m[r][c] = ReadComponent();
        }
        ReadSymbol('>');
    }
    ReadSymbol('>');
    if (out) *out = m;
}

void CVReader::ReadPaletteColor(float* out) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_COLOR) {
        if (!tok[0] || std::strlen(tok) > 3) InputError("Invalid color index");
        int index = std::atoi(tok);
        if (index < 0 || index >= PALETTE_COLOR_COUNT) InputError("Invalid color index");
        if (out) std::memcpy(out, PaletteColors[index], sizeof(PaletteColors[index]));
        return;
    }
    UnreadToken();
    ReadRGBA(out, false);
}

// A saved image's bytes straight from the buffer: up to eight hex digits
// ended by a blank, the value's low byte kept as the lexer's path keeps it.
// Anything else (the closing brace, a comment, an include) is left to the
// lexer.
bool CVReader::TakeHexByte(uint8_t* value) {
    if (Include || !Buffer) return false;
    const uint8_t* b = Buffer;
    uint32_t lines = LineNumber;
    const uint32_t p = SkipBlanks(b, Position, lines);
    uint32_t e = p, v = 0;
    for (; e - p < 8; ++e) {
        const uint8_t c = b[e];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) break;
        v = v * 16 + uint32_t(d);
    }
    // The final 0 byte is no blank: the data's end goes to the lexer too.
    if (e == p || !IsBlank(b[e])) return false;
    Position = e;
    LineNumber = lines;
    TokenStart = p;
    TokenLine = lines;
    TokenValueKnown = false;
    *value = uint8_t(v);
    return true;
}

void CVReader::ReadHexBytes(uint8_t* buffer, uint32_t count) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k != TOKEN_SYMBOL || tok[0] != '{') InputError("Not the expected symbol");
    uint32_t i = 0;
    for (;;) {
        uint8_t fast = 0;
        if (TakeHexByte(&fast)) {
            if (buffer && i < count) buffer[i] = fast;
            ++i;
            continue;
        }
        k = NextToken(tok, true);
        if (k == TOKEN_END || std::strcmp(tok, "}") == 0) break;
        uint8_t value = static_cast<uint8_t>(std::strtoul(tok, nullptr, 16));
        if (buffer && i < count) buffer[i] = value;
        ++i;
    }
}

void CVReader::ReadIdSet(uint8_t* flags, int32_t low, int32_t high) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        double plain = 0;
        if (TakePlainNumber(true, &plain)) {
            const int64_t id = static_cast<int64_t>(plain);
            if (id < low || id >= high) InputError("Id out of range");
            if (flags) flags[id] = 1;
            continue;
        }
        TokenKind k = NextToken(tok);
        if (k == TOKEN_INTEGER) {
            int64_t id = 0;
            if (!IntegerOf(tok, &id) || id < low || id >= high) InputError("Id out of range");
            if (flags) flags[id] = 1;
            continue;
        }
        if (k == TOKEN_SYMBOL && tok[0] == ';') return;
        InputError("%s", "");
    }
}

void CVReader::ReadIntList(int32_t* values, int32_t* count, int32_t maximum, int32_t low, int32_t high) {
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        double plain = 0;
        if (TakePlainNumber(true, &plain)) {
            const int64_t v = static_cast<int64_t>(plain);
            if (*count >= maximum) InputError("Too many values");
            if (v < low || v >= high) InputError("Value out of range");
            values[(*count)++] = static_cast<int32_t>(v);
            continue;
        }
        TokenKind k = NextToken(tok);
        if (k == TOKEN_INTEGER) {
            int64_t v = 0;
            if (*count >= maximum) InputError("Too many values");
            if (!IntegerOf(tok, &v) || v < low || v >= high) InputError("Value out of range");
            values[(*count)++] = static_cast<int32_t>(v);
            continue;
        }
        if (k == TOKEN_SYMBOL && tok[0] == ';') return;
        InputError("%s", "");
    }
}

char* CVReader::ReadLocalized(char* buffer) {
    char tok[TOKEN_BUFFER_SIZE];
    TokenKind k = NextToken(tok);
    if (k == TOKEN_END) InputError("Unexpected end of file");
    if (k == TOKEN_STRING) {
        std::memcpy(buffer, tok, std::strlen(tok) + 1);
        return buffer;
    }
    if (k != TOKEN_SYMBOL || tok[0] != '{') InputError("Not a string");
    std::strcpy(buffer, tok);  // "{" stays when no entry matches
    uint32_t language = GetLanguageIndex();
    char text[TOKEN_BUFFER_SIZE];
    for (;;) {
        k = NextToken(tok);
        if (k == TOKEN_END) InputError("Unexpected end of file");
        if (k == TOKEN_SYMBOL && tok[0] == '}') break;
        if (k != TOKEN_INTEGER) InputError("Bad localized text");
        int64_t wide = 0;
        if (!IntegerOf(tok, &wide) || !FitsField32(wide)) InputError("Value out of range");
        const int32_t entryLanguage = Field32(wide);
        ReadString(text);
        k = NextToken(tok, true);
        if (k != TOKEN_END && strcasecmp(tok, "$$data") == 0) {
            char dropped[TOKEN_BUFFER_SIZE];
            ReadString(dropped);
            ReadString(dropped);
            ReadInteger();
        } else if (k != TOKEN_END) {
            UnreadToken();
        }
        if (entryLanguage == 0 || static_cast<uint32_t>(entryLanguage) == language)
            std::memcpy(buffer, text, std::strlen(text) + 1);
    }
    return buffer;
}

char* CVReader::ReadUntilTerminator(char* buffer, size_t dstSize, const char* terminator) {
    CVReader* r = Innermost();
    r->RequireBuffer();
    const uint8_t* b = r->Buffer;
    const uint32_t n = r->DataSize;
    uint32_t p = r->Position;
    size_t termLen = terminator ? std::strlen(terminator) : 0;
    std::string out;
    r->TokenStart = p;
    r->TokenLine = r->LineNumber;
    for (;;) {
        if (termLen == 0 || n - p < termLen) InputError("'%s' terminator not found", terminator ? terminator : "");
        if ((p == 0 || IsBlank(b[p - 1])) &&
            strncasecmp(reinterpret_cast<const char*>(b + p), terminator, termLen) == 0 &&
            (p + termLen == n || IsBlank(b[p + termLen]))) {
            r->Position = p + static_cast<uint32_t>(termLen);
            break;
        }
        uint8_t c = b[p];
        if (c == '/' && p + 1 < n && b[p + 1] == '/') {
            while (p < n && b[p] != '\r' && b[p] != '\n') ++p;
            continue;  // the line break is copied by the next round
        }
        if (c == '/' && p + 1 < n && b[p + 1] == '*') {
            p += 2;
            while (p < n && !(b[p] == '*' && p + 1 < n && b[p + 1] == '/')) {
                if (b[p] == '\r' || (b[p] == '\n' && b[p - 1] != '\r')) ++r->LineNumber;
                ++p;
            }
            p = p < n ? p + 2 : n;
            continue;
        }
        if (c == '\r') {
            ++r->LineNumber;
        } else {
            if (c == '\n' && (p == 0 || b[p - 1] != '\r')) ++r->LineNumber;
            out += static_cast<char>(c);
        }
        ++p;
    }
    CopyText(buffer, dstSize, out.c_str());
    return buffer;
}

void CVReader::ReadConstants() {
    char name[TOKEN_BUFFER_SIZE];
    char value[TOKEN_BUFFER_SIZE];
    int count = 0;
    for (;;) {
        TokenKind k = NextToken(name);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) InputError("Not an identifier");
        // A name that ends the data without a value ends the list quietly,
        // like the closing "end"; files written by hand rely on it.
        const CVReader* r = Innermost();
        if (r->Position >= r->DataSize && r == this) break;
        if (strcasecmp(name, "end") == 0) break;
        k = NextToken(value);
        if (k == TOKEN_END) InputError("Unexpected end of file");
        if (k != TOKEN_INTEGER && k != TOKEN_FLOAT) InputError("Not a float");
        // A constant is a float: a value no float holds is refused here
        // rather than stored as an infinity.
        AddConstant(name, static_cast<float>(CheckedNumber(value, true)));
        ++count;
    }
    LogPrint("%d constants loaded", count);
}

bool IntegerTokenValue(const char* text, int32_t* value) {
    int64_t v = 0;
    const bool fits = ToInt64(text, &v) && FitsField32(v);
    *value = fits ? Field32(v) : 0;
    return fits;
}

bool FloatTokenValue(const char* text, float* value) {
    const double v = ToDouble(text);
    const bool fits = FitsFloat(v);
    *value = fits ? static_cast<float>(v) : 0;
    return fits;
}

// ---- Input errors ------------------------------------------------------------------

void CVReader::FormatInputError(const char* description, std::string* caption, std::string* text) const {
    const CVReader* r = Innermost();
    if (caption) {
        std::string c = std::string(GetExeName()) + " input error";
        UpperCaseText(c);
        *caption = c;
    }
    if (!text) return;
    char head[READER_MAX_NAME + 64];
    std::snprintf(head, sizeof(head), "File: %s\nLine: %u\n\n", r->ReaderName, r->LineNumber);
    std::string t = head;
    if (r->HideSourceLine || HideSourceLine) {
        t += "(the line is not shown)";
    } else if (r->Buffer) {
        size_t need = (r->Position - (r->TokenStart < r->Position ? r->TokenStart : r->Position)) + 4096 + 8;
        std::string line(need, '\0');
        // The marked line: cut long lines to a readable length around the token.
        size_t start = r->TokenStart, end = r->Position < r->TokenStart ? r->TokenStart : r->Position;
        MarkErrorInLine(line.data(), line.size(), reinterpret_cast<const char*>(r->Buffer), r->DataSize, start, end);
        t += line.c_str();
    }
    if (description && description[0]) {
        t += "\n\nDescription: ";
        t += description;
    }
    *text = t;
}

void CVReader::InputError(const char* format, ...) {
    char description[TOKEN_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(description, sizeof(description), format, args);
    else
        description[0] = 0;
    va_end(args);
    std::string caption, text;
    FormatInputError(description, &caption, &text);
    if (inputErrorHook) inputErrorHook(caption.c_str(), text.c_str());

    bool wasEnabled = LogEnabled();
    int wasNesting = LogNesting();
    LogEnable(true);
    LogSetNesting(0);
    LogPrint("\n***** INPUT ERROR");
    LogPrint("%s", text.c_str());
    LogPrint("*****\n");
    LogEnable(wasEnabled);
    LogSetNesting(wasNesting);

    text += "\n\n(Press OK to quit)";
    ShowBox(caption.c_str(), text.c_str(), BoxButtons::Ok, BoxIcon::Stop, 0, kBoxSystemModal | kBoxAlreadyLogged);
    FatalExit();
}

void InputError(CVReader* reader, const char* format, ...) {
    char description[TOKEN_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    if (format)
        std::vsnprintf(description, sizeof(description), format, args);
    else
        description[0] = 0;
    va_end(args);
    if (!reader) FatalErrorF("%s", description);
    reader->InputError("%s", description);
}
