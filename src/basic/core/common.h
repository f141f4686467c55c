#pragma once
// Small services shared by every subsystem: files and folders, text helpers,
// key names, the time code, the language code page (texts stay in their
// code-page bytes inside the program; iconv converts at the toolkit
// boundary), the rolling-XOR unscrambler and the animation ramps of the
// legacy GUI. The maths helpers are in basic/commonmath.h.
// Free functions; none keeps state except the language setting and the
// buffer of fmtstr (one per thread). Callable from any thread unless noted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "basic/maths/commonmath.h"

// ---- Files and folders -----------------------------------------------------

// Last-write time (100-ns steps since 1601, the file-time unit the data and
// save code compare) of the first file matching the path; the path may hold
// the wildcards '*' and '?' in its last component. False and 0 when none.
bool GetFileWriteTime(const char* path, uint64_t* time);
// Creates every folder along the path ('\' and '/' both separate) and the
// path itself; existing folders and failures of single folders are ignored.
void CreateDirectoryPath(const char* path);
// While a mod disk is mounted, loose files that name no folder of their own
// are looked up in the mod's folder between the two calls. The process's
// current folder is never changed (see CVDisk). Main thread.
void EnterModDirectory();
void LeaveModDirectory();

// ---- Text --------------------------------------------------------------------

// Formats into a buffer of 1024 characters (one per thread) and returns it;
// the next call on the same thread overwrites it.
const char* fmtstr(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Copies the text, replacing every character that is not a letter or digit
// with '_'. The destination holds dstSize bytes; longer texts are cut.
void MakeIdentifier(char* dst, const char* text, size_t dstSize);
std::string MakeIdentifier(const char* text);
// Copies at most count characters from start, stopping at the end of the
// text; start at or past the end gives ""; a negative count leaves dst alone.
void CopySubstring(char* dst, size_t dstSize, const char* text, int start, int count);
// *text becomes a heap (malloc) text holding *text followed by more; the old
// text is freed. A null *text becomes a copy of more.
void AppendToHeapString(char** text, const char* more);
// The line holding text[errStart..errEnd) with ">>>" before the error and
// "<<<" after it; the line runs from after the last CR or LF before the error
// to the first CR, LF or end after it. Cut to dstSize - 1 characters.
void MarkErrorInLine(char* dst, size_t dstSize, const char* text, size_t length, size_t errStart, size_t errEnd);
// Skips blanks, then copies up to the next blank outside quotes (a double or
// single quote toggles quoting and is not copied); *cursor ends after the word.
void NextCommandLineWord(char* dst, size_t dstSize, const char** cursor);
// Upper-cases in place; with a language other than 0 the code page's own
// letters are upper-cased too (multibyte-aware for 932 and 936).
void UpperCaseText(char* text);
void UpperCaseText(std::string& text);
// Lower-cases in place by the same rule.
void LowerCaseText(std::string& text);

// ---- Keys --------------------------------------------------------------------
// Codes are virtual-key codes in the low byte, with these modifier bits.
constexpr uint32_t KEY_SHIFT = 0x10000;
constexpr uint32_t KEY_CTRL = 0x20000;
constexpr uint32_t KEY_ALT = 0x40000;

// "^" adds Ctrl, "~" adds Shift, then a key name, "F<n>", "n<c>" (numeric pad)
// or a character; a text starting with '-' is no key (0).
uint32_t ParseKeyName(const char* text);
// Display name ("Ctrl_", "Shift_" and the key); "" for 0; null for codes
// without a name. dst holds at least 32 bytes.
char* KeyCodeToName(char* dst, uint32_t code);

// ---- Time --------------------------------------------------------------------
// "hh:mm:ss:ff" at 30 frames per second. dst holds at least 32 bytes.
void FormatTimecode(char* dst, uint32_t frames);

// ---- Language ----------------------------------------------------------------
// Stores the language index and selects its code page: 2 -> 1250, 6 -> 1251,
// 7 -> 936, 8 -> 932, any other -> 1252. Main thread, at start-up and when the
// language option changes.
void SetLanguageCodePage(uint32_t languageIndex);
uint32_t GetLanguageIndex();
uint32_t GetCodePage();
// Conversions at the toolkit and file-system boundary (iconv). Bytes that do
// not convert become '?'.
std::string CodePageToUtf8(const std::string& text, uint32_t codePage);
std::string Utf8ToCodePage(const std::string& text, uint32_t codePage);

// ---- Scrambling --------------------------------------------------------------
// The rolling XOR of movie heads and the multiplayer code: the first byte is
// the key; each following byte is XORed with it and the key then drops by
// XOR_ROLL_STEP (modulo 256). The operation is its own inverse, so the
// producers scramble with the same call.
constexpr uint8_t XOR_ROLL_STEP = 0x4D;
void XorUnscramble(uint8_t* data, size_t length);

// ---- Processes ---------------------------------------------------------------
// The program never ends other processes by name. Kept so that the
// multiplayer code has its call; it logs and does nothing.
void KillDirectPlayServerProcess();

// ---- Animation ramps ---------------------------------------------------------

struct ValueRamp {
    enum : int32_t { STOPPED = 0, RISING = 1, FALLING = 2 };
    enum : int32_t { MODE_STOP = 0, MODE_WRAP = 1, MODE_BOUNCE = 2 };
    int32_t Direction = STOPPED;
    int32_t Mode = MODE_STOP;
    float Low = 0;
    float High = 0;
    float Speed = 0;         // units per second
    float* Value = nullptr;  // the animated number, owned by the caller

    void Advance(float dt);
};

struct KeyedRamp {
    struct Key {
        float Position;
        float Value;
    };
    int32_t Direction = ValueRamp::STOPPED;  // the owner's copies
    int32_t Mode = ValueRamp::MODE_STOP;
    float* Target = nullptr;
    float Position = 0;
    std::vector<Key> Keys;  // ascending positions
    ValueRamp Ramp;         // drives Position
    const void* Owner = nullptr;  // the legacy GUI's animation settings

    void Init(float* target);
    void AddKey(float position, float value);
    bool Evaluate(float position);
    bool Update(float dt);
    void InitBounce(const void* ownerSettings, float speed);
    void InitOnce(const void* ownerSettings, float speed);
    void ClearKeys();
};
