#pragma once
// The viewer's log window: the console's coloured output window without a
// command line, captioned "Quarn Viewer Log". Every part of the viewer
// reports through ViewerLogPrint; error lines begin with "*****".
//
// The lines are kept here (at most 1000; the oldest goes first) so that
// the window can be drawn from them and tests can read them. When the
// program runs headless (QUARN_HEADLESS) each line is also written to
// stderr, and no window is made. Lines do not go to the log file.
//
// Main thread only.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

// Colours as RGB, 0xRRGGBB.
constexpr uint32_t kLogError = 0x800000;      // every "*****" line
constexpr uint32_t kLogHeader = 0x008080;     // ">>>>> path", bold
constexpr uint32_t kLogConverting = 0x000001; // "converting mesh", bold
constexpr uint32_t kLogPlain = 0x000000;      // texture conversions, notes

constexpr int kLogMaxLines = 1000;
constexpr size_t kLogMaxLineText = 9999;

struct ViewerLogLine {
    uint32_t colour = 0;
    bool bold = false;
    std::string text;
};

class ViewerLog {
public:
    // Appends one line: `indent` tabs (below 1 counts as 0) before the
    // formatted text, each tab expanded into eight blanks, cut at 9,999
    // characters; an empty line first when a blank line is pending.
    void Print(uint32_t colour, int indent, const char* format, va_list args);
    void PrintText(uint32_t colour, int indent, const std::string& text);
    // The next Print first appends an empty line (once, however often set).
    void SetPendingBlank() { pendingBlank_ = true; }

    const std::vector<ViewerLogLine>& Lines() const { return lines_; }
    void Clear() { lines_.clear(); }
    // Also write each line to stderr (headless runs).
    bool mirror = false;
    // Called after each appended line (the window redraws).
    void (*onAppend)(const ViewerLogLine& line) = nullptr;

    static bool IsBold(uint32_t colour);

private:
    void Append(uint32_t colour, std::string text);
    std::vector<ViewerLogLine> lines_;
    bool pendingBlank_ = false;
};

// The program's log (created on first use).
ViewerLog& TheViewerLog();
void ViewerLogPrint(uint32_t colour, int indent, const char* format, ...) __attribute__((format(printf, 3, 4)));
void ViewerLogPendingBlank();

// Creates the window when a Qt application runs and the program is not
// headless: 500 x 300 at the bottom left of the desktop, read-only, its
// close button ignored. Nothing otherwise.
void CreateViewerLogWindow();
void DestroyViewerLogWindow();
