#pragma once
// The text entry control of the GUI: one scrolling line (or, by style, a
// word-wrapped block) of editable text with a caret, a table of allowed
// characters, minimum and maximum lengths, optional upper-casing (by the
// text table's language), a mask character for passwords, a hint shown in
// place of the content, a ">>" chat prefix, colours by state and a validity
// test that colours the box differently when the content is not acceptable.
// Derived editors veto edits in AcceptText and refine IsValid.
//
// The listener hears EditorFocusGained, EditorFocusLost, EditorTextChanged
// and EditorKey (data: a pointer to an EditorKeyEvent) for the keys given to
// SetNotifyKeys, before the editor handles them.
// Main thread only.

#include <cstdint>
#include <vector>

#include "newgui/guicontrol.h"

class guiFont;
class guiVertexBuffer;

// The look and limits of an editor, copied into it at construction.
struct GuiStyleDesc {
    guiFont* Font = nullptr;
    bool MultiLine = false;
    bool UpperCase = false;
    int32_t MaxLength = 64;
    int32_t MinLength = 0;
    float BlinkPeriod = 0.5f;
    uint32_t FrameColors[4] = {};       // normal, hover, focused, disabled
    uint32_t BackColors[4] = {};        // normal, hover, focused, disabled
    uint32_t TextColors[3] = {};        // normal, focused, disabled
    uint32_t CaretColor = 0;
    uint32_t InvalidFrameColors[3] = {};  // normal, hover, focused
    uint32_t InvalidBackColors[2] = {};   // normal (also hover), focused
    uint32_t InvalidTextColors[2] = {};   // normal, focused
    uint32_t PrefixColors[2] = {};        // normal, focused
    float TextInsets[4] = {};             // left, top, right, bottom inside the frame
    float FrameInsets[4] = {};            // left, top, right, bottom from the control's rectangle
};

// The default style, filled at program start (before the fonts exist: its
// font is null and screens set one on their copies).
extern GuiStyleDesc DefaultGuiStyle;

struct EditorKeyEvent {
    uint8_t Key = 0;
    int32_t Modifiers = 0;
};

extern const int32_t EditorFocusGained;
extern const int32_t EditorFocusLost;
extern const int32_t EditorTextChanged;
extern const int32_t EditorKey;

class guiEditor : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    guiEditor(const GuiStyleDesc& style, const char* name, guiControl* parent, const guiRect& rect,
              guiMessageHandler* listener);
    ~guiEditor() override;

    // ---- operations added to those of controls ----
    virtual bool IsValid();
    virtual void OnTextChanged() {}
    // Derived editors veto a proposed text here.
    virtual bool AcceptText(const my_string& /*proposed*/) { return true; }

    // ---- control operations ----
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnChar(uint8_t c) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void OnStateChanged(uint32_t what) override;
    void Rebuild() override;

    // ---- editing ----
    void SetText(const char* text);
    void SetHint(const char* text);
    void ShowHint(bool on);
    void SetChatPrefix();
    void SetNotifyKeys(uint8_t first, uint8_t second);
    // Modes: 0 none, 1 identifiers, 2 letters, 3 letters and digits, 4 the
    // printable keyboard set, 5 digits, 6 numbers, 7 every code 32..254
    // (added to what is allowed).
    void SetCharset(int mode);
    void SetAllowedChars(const char* chars);
    bool InsertChar(uint8_t c);
    bool DeleteChar(bool backwards);
    void ResizeTextBuffer();
    void FitVisibleStart();
    void UpdateVisibleRange();

    // ---- state ----
    const my_string& Text() const { return mText; }
    const my_string& Hint() const { return mHint; }
    // The hint or the text, masked when a mask character is set.
    my_string DisplayText() const;
    int32_t Caret() const { return mCaret; }
    void SetCaret(int32_t caret);
    int32_t FirstVisible() const { return mFirstVisible; }
    int32_t VisibleCount() const { return mVisibleCount; }
    bool HintMode() const { return mHintMode; }
    bool CaretShown() const { return mCaretShown; }
    bool Allowed(uint8_t c) const { return mAllowed[c]; }
    const GuiStyleDesc& Style() const { return mStyle; }
    GuiStyleDesc& MutableStyle() { return mStyle; }
    float CaretX() const { return mCaretPos.x; }
    uint32_t CurrentBackColor() const { return mCurBack; }
    uint32_t CurrentTextColor() const { return mCurText; }
    uint32_t CurrentFrameColor() const { return mCurFrame; }
    guiVertexBuffer* TextBuffer() const { return mTextBuf; }
    guiVertexBuffer* CaretBuffer() const { return mCaretBuf; }

    char mMask = 0;
    bool mRequireNonBlank = false;
    bool mNoLeadingSpace = false;
    bool mNoTrailingSpace = false;

protected:
    // The rectangle inside the frame insets, and inside the text insets too.
    guiRect OuterRect() const;
    guiRect TextArea() const;
    float TextWidth(const my_string& display, int32_t from, int32_t count) const;
    float Available() const;
    void Changed();
    // Caret moves that change it refresh the range.
    void MoveCaret(int32_t caret);

    GuiStyleDesc mStyle;
    my_string mText;
    my_string mHint;
    my_string mPrefix;
    float mPrefixWidth = 0;
    bool mHintMode = false;
    bool mHover = false;
    int32_t mFirstVisible = 0;
    int32_t mVisibleCount = 0;
    int32_t mCaret = 0;
    bool mAllowed[256] = {};
    float mBlinkTimer = 0;
    bool mCaretShown = false;
    uint32_t mCurBack = 0, mCurText = 0, mCurFrame = 0;
    std::vector<guiPoint> mPositions;
    guiPoint mCaretPos;
    std::vector<uint8_t> mNotifyKeys;
    guiVertexBuffer* mBackBuf = nullptr;
    guiVertexBuffer* mFrameBuf = nullptr;
    guiVertexBuffer* mTextBuf = nullptr;
    guiVertexBuffer* mCaretBuf = nullptr;
    guiVertexBuffer* mPrefixBuf = nullptr;
};
