#pragma once
// The console's window: the coloured output above, the input box below.
// The console (console.h) decides what is written and what the keys do;
// this class only draws and forwards the keys. Kept free of Qt's headers so
// that the game's headers and Qt's never meet in one file.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

class cConsoleWindow;

class ConsoleDialog {
public:
    explicit ConsoleDialog(cConsoleWindow* console);
    ~ConsoleDialog();
    ConsoleDialog(const ConsoleDialog&) = delete;
    ConsoleDialog& operator=(const ConsoleDialog&) = delete;

    // Appends one line (may hold line breaks) in the colour (0x00BBGGRR),
    // dropping the oldest lines beyond the cap, and scrolls to its start.
    void AppendLine(const std::string& text, uint32_t colour, bool bold);
    int LineCount() const;
    std::string Line(int i) const;
    uint32_t LineColour(int i) const;
    bool LineBold(int i) const;

    // Writes the lines still waiting into the output.
    void Flush() const;

    std::string Input() const;
    void SetInput(const std::string& text);
    void Focus();
    // The window itself (a QWidget), for tests that send it keys.
    void* InputWidget() const;
    void* Window() const;

private:
    struct Widgets;
    std::unique_ptr<Widgets> w_;
};
