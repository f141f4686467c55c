#pragma once
// CVReader: one opened data file, and the keyword tokenizer every data file
// of the game is read with.
//
// The virtual disk (basic/files/vdisk.h) creates readers with CVDisk::Open; a
// reader either holds the whole file in memory (`Buffer`, needed for
// tokenizing) or streams it from a loose file or an archive entry, never
// past the end of its data. Tests and tools may also open bytes held in
// memory with OpenMemory.
//
// Keyword text: blanks (space, TAB, CR, LF) and comments ("//" to the end of
// the line, "/* ... */") separate tokens; identifiers may hold '.', so an
// unquoted file name is one identifier; signs belong to numbers; "0x" starts
// a hexadecimal integer; "#name" is a named constant (basic/consts.h), "#7"
// a colour-table index and "#include "file"" reads another file in place.
// Bad data ends the program through the input-error box (InputError), which
// names the innermost included file, its line and the offending token.
//
// Line ends: CR LF is what the game writes. A lone LF (text written on this
// system) also ends a line, for line comments, ReadLine and the line counter.
//
// One reader is used by one thread at a time; readers on different threads
// share nothing but the disk's lock.

#include <cstddef>
#include <cstdint>
#include <climits>
#include <string>

#include "basic/maths/commonmath.h"

class CVDisk;
class CVFile;

enum TokenKind : int {
    TOKEN_RAW = 0,         // raw mode word
    TOKEN_IDENTIFIER = 1,
    TOKEN_INTEGER = 2,     // decimal text (hexadecimal input converted)
    TOKEN_FLOAT = 3,       // as written, "0.0" for an infinity
    TOKEN_STRING = 4,      // without the quotes
    TOKEN_SYMBOL = 5,      // one of ( ) * , / ; < = > [ ] { }
    TOKEN_COLOR = 6,       // the digits after '#'
    TOKEN_ERROR = 7,
    TOKEN_END = 8,
};

// Token buffers hold this many bytes: a token is at most 1,003 characters.
// A longer token is read whole and its text cut to that length.
constexpr size_t TOKEN_BUFFER_SIZE = 1004;
constexpr size_t READER_MAX_NAME = 259;
constexpr size_t READER_MAX_SEARCH = 1299;

// The program-wide colour table that "#n" colour positions index; the legacy
// GUI fills it from its colour file. Four floats per entry.
constexpr int PALETTE_COLOR_COUNT = 100;
extern float PaletteColors[PALETTE_COLOR_COUNT][4];

class CVReader {
public:
    // Registers the reader with the disk's list of open readers (under the
    // disk's lock); a reader without disk cannot include files.
    explicit CVReader(CVDisk* disk = nullptr);
    ~CVReader();
    CVReader(const CVReader&) = delete;
    CVReader& operator=(const CVReader&) = delete;

    // Loads a copy of the bytes as a loaded reader named `name` (the name the
    // input-error box shows). includeSearch: the folder prefixes an include
    // is looked up in, separated by ';' (may be null).
    bool OpenMemory(const char* name, const void* data, size_t size, const char* includeSearch = nullptr);
    // A loose file at an absolute path on this system, shown under `name`.
    // load: the whole file is read into memory. maxSize: 0 = no limit.
    bool OpenLoose(const char* name, const char* path, bool load, uint32_t maxSize, const char* callerSearch);
    // A loose scrambled (and maybe compressed) file with a signature: always
    // loaded whole; with maxSize only the first compressed block is read.
    bool OpenSigned(const char* name, const char* path, const char* signature, bool compressed, uint32_t maxSize);
    // An archive entry: `archive` is the open archive file; the entry's bytes
    // start at `start` and are `size` long; `scrambled` false when stored
    // without XOR.
    bool OpenArchiveEntry(const char* name, const CVFile& archive, uint32_t start, uint32_t size, bool scrambled,
                          bool load, uint32_t maxSize, const char* callerSearch);
    void Close();

    // ---- Raw data -------------------------------------------------------
    uint32_t Read(void* destination, uint32_t count);
    // Positions are relative to the opened data; clamped to the size.
    uint32_t Seek(uint32_t position);
    uint32_t Tell() const { return Position; }
    uint32_t Size() const { return DataSize; }
    bool IsOpen() const { return Opened; }
    bool IsLoaded() const { return Buffer != nullptr; }
    // Copies up to the next line end (cut to dstSize - 1), steps over it,
    // counts a line; false at the end of the data.
    bool ReadLine(char* destination, size_t dstSize);
    bool SkipLine();
    // RIFF-style chunks: 4-byte tag, 4-byte little-endian length. Skips
    // chunks (never past *budget bytes) until the tag matches.
    bool FindChunk(const char* tag, uint32_t* length, uint32_t* budget);
    uint32_t ReadChunkBytes(void* destination, uint32_t count, uint32_t* budget);
    void SkipChunkBytes(uint32_t count, uint32_t* budget);

    // ---- Tokenizer --------------------------------------------------------
    // The next token of the innermost reader; its text goes to dst
    // (TOKEN_BUFFER_SIZE bytes). Raw mode reads words up to the next blank.
    TokenKind NextToken(char* dst, bool raw = false) {
        if (!Include) {
            const TokenKind k = Lex(dst, raw);
            if (k != kIncludeStarted) return k;
        }
        return NextTokenOfInclude(dst, raw);
    }
    // Sets the innermost reader back to the start of the last token, so that
    // it is read again.
    void UnreadToken();
    // Reads the next token when it is the symbol and returns true; otherwise
    // leaves it unread, as reading and unreading it would, and returns false
    // (also at the end of the data).
    bool ReadSymbolIf(char symbol);
    // Whether only blanks and comments follow the position, no included
    // file being open: the token just read is the data's very last.
    bool OnlyBlanksFollow() const;

    // Typed reads. Each consumes its tokens and ends the program through the
    // input-error box on bad data. Buffers are TOKEN_BUFFER_SIZE bytes.
    //
    // Numbers are checked against what a field can hold, never saturated:
    // the tokenizer keeps its own rules (hexadecimal beyond 0x7FFFFFFF reads
    // as a negative integer, a float followed by "#INF" as 0.0), and a value
    // outside the span of the read below is the input error "Value out of
    // range", naming the file and the line.
    char* ReadIdentifier(char* buffer, const char* expected = nullptr, bool endAllowed = false);
    // A 32-bit field: -2147483648 .. 4294967295 (values above 2147483647
    // keep their bits, so "%u" fields survive a round trip).
    int32_t ReadInteger(bool endAllowed = false);
    // A count or other unsigned field: 0 .. maximum.
    uint32_t ReadUnsigned(uint32_t maximum = UINT32_MAX);
    // An integer token checked against [low, high] without an error: false
    // (and 0) when the number lies outside, so the caller decides (option
    // files then keep the default). Other token kinds are input errors as
    // in ReadInteger; at the end of the data with endAllowed: true and 0.
    bool ReadIntegerIn(int64_t low, int64_t high, int64_t* value, bool endAllowed = false);
    // A finite number for a double field (1e400 is out of range).
    double ReadFloat();
    // A number for a float field: one that rounds to a finite float (1e39
    // is out of range). Vectors, colours, matrices and constants read their
    // numbers this way; readers of float fields should too, rather than
    // cast ReadFloat.
    float ReadSingle();
    // A float-field number checked against [low, high] without an error:
    // false (and 0) when outside or not finite as a float.
    bool ReadFloatIn(double low, double high, double* value);
    char* ReadString(char* buffer, bool endAllowed = false);
    void ReadVector(Vector3* out, bool scalarAllowed = false, bool bracketed = true);
    void ReadAngles(Vector3* out, bool bracketed = true);
    void ReadRGB(float* out, bool bracketed = true);
    void ReadRGBA(float* out, bool bracketed = true);
    void ReadMatrix(Matrix4* out);
    void ReadPaletteColor(float* out);
    void ReadHexBytes(uint8_t* buffer, uint32_t count);
    void ReadIdSet(uint8_t* flags, int32_t low, int32_t high);
    void ReadIntList(int32_t* values, int32_t* count, int32_t maximum, int32_t low, int32_t high);
    char* ReadLocalized(char* buffer);
    // Raw text up to the word `terminator` (any case); cut to dstSize - 1.
    char* ReadUntilTerminator(char* buffer, size_t dstSize, const char* terminator);
    // Name/value pairs of a constants file into the named-constants table.
    // A value no float holds (1e39, 1e999) is "Value out of range".
    void ReadConstants();

    // The input-error box: names the innermost included file, its line and
    // the current token. Never returns (exit code 3).
    [[noreturn]] void InputError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The caption and text the box would show for this description (the box
    // adds an empty line and "(Press OK to quit)").
    void FormatInputError(const char* description, std::string* caption, std::string* text) const;

    // Readers of files that hold secrets (passwords): the input-error box
    // and the log then show no source line.
    void SetHideSourceLine(bool hide) { HideSourceLine = hide; }

    const char* Name() const { return ReaderName; }
    uint32_t Line() const { return LineNumber; }
    const uint8_t* Data() const { return Buffer; }
    bool IsLoose() const { return Loose; }
    const char* IncludeSearch() const { return IncludeSearchList; }
    CVReader* ActiveInclude() const { return Include; }
    CVDisk* Disk() const { return OwnerDisk; }

    // The disk's list of open readers.
    CVReader* PrevOpen = nullptr;
    CVReader* NextOpen = nullptr;
    bool Listed = false;

private:
    const CVReader* Innermost() const;
    CVReader* Innermost();
    // What Lex returns when it started an include: lex again.
    static constexpr TokenKind kIncludeStarted = static_cast<TokenKind>(-1);
    TokenKind NextTokenOfInclude(char* dst, bool raw);
    // The next token of this reader's own data (includes aside).
    TokenKind Lex(char* dst, bool raw);
    TokenKind LexAfterComment(char* dst, bool raw);
    TokenKind LexIdentifier(char* dst, uint32_t p);
    TokenKind LexNumber(char* dst, uint32_t p);
    bool TakePlainNumber(bool integerOnly, double* value);
    bool TakeHexByte(uint8_t* value);
    TokenKind LexOther(char* dst, bool raw, uint32_t p);
    void SkipBlanksAndComments();
    bool StartInclude();
    void SetIncludeSearch(const char* name, const char* callerSearch);
    void SetName(const char* name);
    bool LoadAll(uint32_t maxSize);
    bool MarkOpen(const char* name, bool load, uint32_t maxSize, const char* callerSearch);
    void RequireBuffer() const;
    void ReadSymbol(char symbol);
    float ReadComponent();
    double CheckedNumber(const char* token, bool single);
    // The value of the number token just read: the one the lexer took from
    // its digits, or else its text converted.
    double NumberOf(const char* token) const;
    bool IntegerOf(const char* token, int64_t* out) const;

    CVDisk* OwnerDisk = nullptr;
    bool Loose = false;
    bool Opened = false;
    bool HideSourceLine = false;
    char ReaderName[READER_MAX_NAME + 1] = {};
    uint32_t DataSize = 0;
    uint32_t LineNumber = 0;
    int FileHandle = -1;       // loose streaming
    CVFile* File = nullptr;    // archive streaming
    uint32_t ArchiveStart = 0;
    uint8_t* Buffer = nullptr;  // loaded data, owned; a 0 byte follows the data
    uint32_t Position = 0;
    uint32_t TokenStart = 0;
    uint32_t TokenLine = 0;
    // The value of the last token when the lexer knew it (plain decimals,
    // hexadecimal, integer constants, "#INF"); set again for every token.
    double TokenValue = 0;
    bool TokenValueKnown = false;
    char IncludeSearchList[READER_MAX_SEARCH + 1] = {};
    CVReader* Include = nullptr;
    int IncludeDepth = 0;  // 0 for a file opened by its user
};

// Called with the caption and text just before the input-error box. The
// fuzzing harnesses set one that leaves by throwing, so that bad data does
// not end their run; the game sets none. Null removes it.
using InputErrorHook = void (*)(const char* caption, const char* text);
void SetInputErrorHook(InputErrorHook hook);

// Number token texts converted as the typed reads convert them, for other
// readers of the same keyword text: false when the number lies outside
// what a 32-bit field holds (-2147483648 .. 4294967295, values above
// 2147483647 keeping their bits) or what a float holds (1e39).
bool IntegerTokenValue(const char* text, int32_t* value);
bool FloatTokenValue(const char* text, float* value);

// The input-error box for a reader (free form used by the data readers).
[[noreturn]] void InputError(CVReader* reader, const char* format, ...) __attribute__((format(printf, 2, 3)));
