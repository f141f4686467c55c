#pragma once
// Room core: what every other part of the program leans on. Fatal, assertion and
// input-error boxes and the log (error.h), zero-filling allocation and the
// fixed-size pools (memory.h, woxallocmanager.h), pooled, owned and embedded
// lists, name maps and my_string, type tags and message ids, and the common
// utilities for files, text, key names, time codes and code pages (common.h).
//
// Fatal boxes and the log. Nothing in the program passes errors up as
// exceptions: a broken invariant, a failed device call or an unusable data
// file ends the process through ShowFatalError, which logs the text, shows a
// box (or, headless, writes it to stderr) and exits with code 3 at once.
// Every subsystem writes its progress lines through LogPrint.
// Main thread only, except where a function says otherwise.

#include <cstdint>
#include <string>

// Ends the process with exit code 3 after logging the text and showing the
// box. The text is copied; the caller's buffer is never written.
[[noreturn]] void ShowFatalError(const char* text);
[[noreturn]] void FatalErrorF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A hook that sees each fatal error's text before its box: fuzz targets
// throw from it, so that a data file the program refuses with a fatal box
// ends one input instead of the run. Null (the default): none.
using FatalErrorHook = void (*)(const char* text);
void SetFatalErrorHook(FatalErrorHook hook);

// "Assertion failed." box. `file` is cut to its name and extension.
[[noreturn]] void ReportAssertion(const char* expression, const char* file, unsigned line);

// "DirectX operation failed." box for a negative result code of a graphics or
// sound call; returns at once for codes >= 0. `codeName` and `description`
// name the failure (our device layers pass their own names).
void ReportDirectXFailure(int32_t code, const char* codeName, const char* description, const char* expression,
                          const char* file, unsigned line);

// The log: one text file, rewritten at each start, one line per message,
// indented four blanks per nesting level. Nothing is logged before
// LogSetPath, while logging is off or while the level is negative.
void LogSetPath(const char* path);   // empty or null: logging off
// Where the log of a program goes: `preferredFolder`/`fileName` (the game
// folder's "log" folder) when that folder can be made and the file written
// there; otherwise `fallbackFolder`/`fileName` (the per-user data folder's
// "log" folder, for a game installed where its user cannot write), with
// *fellBack set. Folders are created as needed; the file is created empty
// when missing and otherwise left as it is. Returns the path ("" when
// neither can be written: nothing is logged then, and stderr says so).
std::string LogChooseLocation(const std::string& preferredFolder, const std::string& fallbackFolder,
                              const std::string& fileName, bool* fellBack);
const char* LogGetPath();
void LogEnable(bool on);
bool LogEnabled();
int LogNesting();
void LogSetNesting(int level);
void LogIndent();    // nesting + 1
void LogUnindent();  // nesting - 1

// A null format deletes the log file.
void LogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Load-time stopwatch: logs "Loadtime %s:%.2f sec" for the lap, or, with
// accumulate, adds the lap to the label's total (labels compare
// case-insensitively). Sets lapStart and *now to the current milliseconds.
uint32_t LogLoadTime(const char* label, uint32_t& lapStart, uint32_t* now, bool accumulate);
// Logs "Session %s loadtime %.2f sec" per accumulated label and clears them.
void LogSessionLoadTimes();

// Assertion with the source expression, file and line of the call.
#define QASSERT(expr) \
    ((expr) ? static_cast<void>(0) : ReportAssertion(#expr, __FILE__, static_cast<unsigned>(__LINE__)))
// Assertion whose box shows a fixed file name and line (the ones users and
// tests know the failure by) instead of the call site's.
#define QASSERT_AT(expr, shownText, shownFile, shownLine) \
    ((expr) ? static_cast<void>(0) : ReportAssertion(shownText, shownFile, shownLine))
