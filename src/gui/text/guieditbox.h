#pragma once
// GUIEditBox: the legacy GUI's single line of text, a label when read-only
// and a text field with a caret when writable. Background and border go
// through the component batches; the characters through a vertex buffer of
// its own in one of the GUI fonts (GUIFontSizes picks size and font).
// "#" and two digits in the text switch the colour of what follows to that
// entry of the GUI colour table (not drawn, measured or counted). With
// TypeMode 1 the text reveals itself at 70 characters a second behind a
// block cursor (text boxes use this for their cells). Kind 1001; key and
// character messages it accepts go no further. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/guicomponent.h"
#include "gui/text/dscreen.h"

class DDynVertexBuffer;

// Size (GUI units) and GUI font number of each FontSize.
struct GUIFontSize {
    float size;
    int font;
};
constexpr int kGUIFontSizeCount = 30;
extern const GUIFontSize GUIFontSizes[kGUIFontSizeCount];

// Events an edit box sends to its window.
enum : int {
    EDIT_CLICK = 2000, EDIT_DOUBLECLICK = 2001, EDIT_RCLICK = 2002, EDIT_RDOUBLECLICK = 2003,
    EDIT_FOCUS = 2004, EDIT_ENTER = 2005, EDIT_ESCAPE = 2005 + 65536, EDIT_CHANGED = 2006,
};

struct GUIEditSettings {
    uint8_t ReadOnly = 1;
    uint8_t Border = 0;
    uint8_t BackGround = 0;
    uint8_t FocusOnClick = 1;
    uint8_t UpperCase = 0;
    int FontSize = 0;
    int Align = 1;
    Colour TextColor, BorderColor, BackGroundColor;
    float Spacing = 3.0f;
    int TypeMode = 0;
    float CharSpacing = 0;
};

class GUIEditBox : public GUIComponent {
public:
    explicit GUIEditBox(GUISpace* space);
    ~GUIEditBox() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUIEditBox* Create(GUISpace* space, const char* name, const GUISettings& layout,
                              const GUIEditSettings& settings);
    bool Setup(const char* name, const GUIEditSettings& settings);

    void SetText(const char* text);
    void SetRandomDigits(int n);
    void SetTextColor(const Colour& c);
    // Width of the text in GUI units (colour codes and glyph-less
    // characters not counted); count < 0: the whole text.
    float MeasureText(const char* text, int count = -1) const;
    // How many of the first `max` bytes of the text fit in `width` as
    // MeasureText measures them, found in one pass.
    size_t FitText(const char* text, size_t max, float width) const;
    // Characters that are drawn (colour codes not counted).
    static int CountChars(const char* text);
    void CreateTypeRamp();
    // Whether a reveal is still running.
    bool Typing() const { return typing != 0; }

    void OnOpen() override;
    bool Open() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int param) override;
    void ReleaseResources() override;
    GUIComponent* Clone() override;

    // Editing (each does nothing unless the box is writable and focused).
    bool CaretRight();
    bool Backspace();
    bool DeleteChar();
    bool InsertChar(char c);
    void TakeFocus();

    GUIEditSettings es;
    uint8_t focused = 0, typing = 0, held = 0;
    char text[128] = " ";
    int caret = 0;
    float printedWidth = 0;
    int printedChars = 0;
    GfxViewport textViewport{};
    std::unique_ptr<ValueRamp> reveal;
    float revealValue = 0;
    ValueRamp caretRamp;
    float caretPhase = 0;
    Colour caretColor;
    // The characters of the last text build (six vertices each).
    std::vector<DScreenVertex> textVerts;

private:
    bool Active() const { return !es.ReadOnly && focused; }
    const SFontDesc* FontDesc() const;
    DTexture* FontTexture() const;
    float BuildText(float sx, float sy, int maxChars);
    DDynVertexBuffer* buffer_ = nullptr;
    float startX_ = 0;  // where the last text build started
    bool textDirty_ = true;
    mutable SFontDesc desc_;
    mutable const DTexture* descOf_ = nullptr;
    mutable bool descOk_ = false;
    // Each byte's advance in the low 16 bits and 1 in the high 16 bits when
    // it has a glyph, made with desc_: a run of bytes is measured with one
    // look-up and one addition a byte.
    mutable uint32_t glyphWords_[256] = {};
};
