#pragma once
// GUITextBox: running text in the legacy GUI, a list box whose cells are
// read-only edit boxes, one row per line. A text given to FormatText is
// expanded ("<name>" inserts the string held by that variable of the
// script's global pool U; "@" forces a line break), word-wrapped into the
// rows of its first column against the box width (a word wider than the
// box is broken where it reaches the edge), and revealed with an effect:
// 1 rows type in one after another, 2 the same while rows fade out in turn,
// 3 an endless stream of random digit lines, 4 rows appear five a second,
// 5 the list box's rolling rows. With "Multiline" every cell is a nested
// text box that wraps its line again. Kind 1002. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/text/guieditbox.h"
#include "gui/text/guilistbox.h"

struct GUITextColumnDef {
    uint8_t Border = 0;
    uint8_t Background = 0;
    int FontSize = 0;
    Colour BorderColor, BackgroundColor, TextColor;
    int CellWidth = 0;
    int Align = 1;
    float Spacing = 0;
    float CharSpacing = 0;
};

struct GUITextSettings {
    uint8_t UpperCase = 0;
    uint8_t Multiline = 0;
    std::string Text;  // a text id
    int DigitCount = 0;
};

class GUITextBox : public GUIListBox {
public:
    explicit GUITextBox(GUISpace* space);
    ~GUITextBox() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUITextColumnDef ReadColumn(CVReader& reader);
    bool SetupText(const char* name, const GUITextSettings& text, const std::vector<GUITextColumnDef>& defs,
                   const GUIListSettings& list);

    int SetCellText(int column, int row, const char* text);
    int FormatText(const char* text, int startRow);
    void ClearCells();
    // Sets every edit cell's text again from its own copy (a cell that was
    // written directly is laid out anew).
    void RefreshCellTexts();
    // The text after markup (the text itself when it has no markers) and
    // the forced breaks still to be taken.
    const std::string& Expansion() const { return expansion; }

    void OnOpen() override;
    bool Open() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    GUIComponent* Clone() override;

    GUITextSettings ts;
    std::vector<GUITextColumnDef> defs;
    std::string expansion;
    bool expanded = false;
    std::vector<size_t> breaks;
    uint8_t running = 0;
    int nextRow = 0, animRow = 0;
    float animTimer = 0;
    std::unique_ptr<ValueRamp> effectRamp;
    float effectValue = 0;

private:
    void ExpandMarkup(const char* text);
    GUIEditBox* Cell0(int row) const;
    const GUIEditBox* Measurer() const;
};

// The markup expansion alone (the pool of prefix U supplies "<name>"):
// appends to out, records forced breaks; false when the text has no
// marker (out then stays empty).
bool ExpandTextMarkup(const char* text, std::string& out, std::vector<size_t>& breaks);

// How many of the `max` bytes at `text` fit in `width`: the longest start
// of them whose measured width is not more than it (widths grow with the
// text; a width that is not a number fits nothing).
using TextFit = std::function<size_t(const char* text, size_t max, float width)>;

// Word wrap of n bytes of text with forced breaks (ascending positions)
// into lines no wider than `width` as `fit` finds them: each line goes to
// `emit` (first byte, byte count), which returns false to stop. A word
// ends just after a space; lines keep their trailing spaces; a forced break
// ends a line where it stands; a word wider than the width is broken where
// it reaches it; no line holds more than 127 bytes. Always ends: every line
// takes at least a byte or a break. Each line costs time in its own length.
void WrapText(const char* src, size_t n, const std::vector<size_t>& breaks, float width, const TextFit& fit,
              const std::function<bool(size_t, size_t)>& emit);
