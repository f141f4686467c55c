/*
 * Implements a text field that is typed into, scrolled and drawn within one control. Keys and
 * characters reach InsertChar, DeleteChar and MoveCaret, which change the text or caret, bring the
 * visible range up to date and mark the geometry dirty. Rebuild then picks the colours for the
 * current state and refills the buffers, and OnDraw shows them. Caret and visible range are
 * indices into the display text, which is the text, its masked form or the hint. Text changes end
 * in Changed, which tells the listener after the new state is in place.
 */
#include "newgui/editor/guieditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

QUARN_DEFINE_TYPE_TAG(guiEditor)

const int32_t EditorFocusGained = int32_t(NewMessageId());
const int32_t EditorFocusLost = int32_t(NewMessageId());
const int32_t EditorTextChanged = int32_t(NewMessageId());
const int32_t EditorKey = int32_t(NewMessageId());

namespace {

// The order in the colour arrays is the one Rebuild reads: frame and background are normal, hover,
// focused, disabled; text is normal, focused, disabled. The invalid sets have no disabled entry
// because a disabled editor is not checked for validity, and just the invalid frame has a hover
// colour.
GuiStyleDesc MakeDefaultStyle() {
    GuiStyleDesc s;
    // Without a font all widths measure as 0, so a style needs one before the text can be laid
    // out.
    s.Font = nullptr;
    s.MultiLine = false;
    s.UpperCase = false;
    s.MaxLength = 64;
    s.MinLength = 0;
    s.BlinkPeriod = 0.5f;
    const uint32_t frame[4] = {0xFF5C84AEu, 0xFF00B6EDu, 0xFF00B6EDu, 0x805C84AEu};
    const uint32_t back[4] = {0x80000000u, 0x80000000u, 0x800086B4u, 0x80000000u};
    const uint32_t text[3] = {0xD0FFFFFFu, 0xFFFFFFFFu, 0x80E0E0E0u};
    std::copy(frame, frame + 4, s.FrameColors);
    std::copy(back, back + 4, s.BackColors);
    std::copy(text, text + 3, s.TextColors);
    s.CaretColor = 0xFFFFFFFFu;
    const uint32_t invFrame[3] = {0xFFAE5C5Cu, 0xFFED4000u, 0xFFED4000u};
    const uint32_t invBack[2] = {0x80200000u, 0x80862020u};
    const uint32_t invText[2] = {0xD0FFB0B0u, 0xFFFFC0C0u};
    std::copy(invFrame, invFrame + 3, s.InvalidFrameColors);
    std::copy(invBack, invBack + 2, s.InvalidBackColors);
    std::copy(invText, invText + 2, s.InvalidTextColors);
    s.PrefixColors[0] = 0xD0FFFFFFu;
    s.PrefixColors[1] = 0xFFFFFFFFu;
    for (float& v : s.TextInsets) v = 2;
    for (float& v : s.FrameInsets) v = 0;
    return s;
}

// A character upper-cased the way the text table's language does it.
uint8_t UpperChar(uint8_t c) {
    std::string s(1, char(c));
    UpperCaseText(s);
    // An upper-casing that does not give exactly one byte is dropped and the character kept, as
    // callers need one byte for one.
    return s.size() == 1 ? uint8_t(s[0]) : c;
}

uint8_t LowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c - 'A' + 'a') : c; }

// Indexed by the mode given to SetCharset. Lower-case letters are enough here, since
// SetAllowedChars adds the other case itself.
const char* const kCharsets[7] = {
    "",
    "abcdefghijklmnopqrstuvwxyz_1234567890",
    " abcdefghijklmnopqrstuvwxyz_",
    " abcdefghijklmnopqrstuvwxyz1234567890_",
    " abcdefghijklmnopqrstuvwxyz1234567890~`!@#$%^&*()-_+=[]\\{}|;':\",./<>?",
    "0123456789",
    "0123456789-.",
};

}  // namespace

// Editors copy the style they are given, so a change made here reaches those created afterwards.
GuiStyleDesc DefaultGuiStyle = MakeDefaultStyle();

guiEditor::guiEditor(const GuiStyleDesc& style, const char* name, guiControl* parent, const guiRect& rect,
                     guiMessageHandler* listener)
    : guiControl(name, parent, rect, listener), mStyle(style) {
    SetFlag(GuiFlagFocusable, true);
    OnStateChanged(GuiFlagFocusable);
    mBackBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mFrameBuf = new guiVertexBuffer(false, 4, 8, GuiLineList);
    mCaretBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    // The limit must not be negative before ResizeTextBuffer, which computes buffer and array
    // sizes from it.
    if (mStyle.MaxLength < 0) mStyle.MaxLength = 0;
    ResizeTextBuffer();
    FitVisibleStart();
    UpdateVisibleRange();
    SetCharset(7);
}

guiEditor::~guiEditor() {
    delete mBackBuf;
    delete mFrameBuf;
    delete mTextBuf;
    delete mCaretBuf;
    delete mPrefixBuf;
}

void guiEditor::ResizeTextBuffer() {
    const int32_t chars = std::max(mStyle.MaxLength, mHint.Length);
    delete mTextBuf;
    // Four vertices and six indices for each character: a limit of 64 gives 256 and 384, with 65
    // caret positions.
    mTextBuf = new guiVertexBuffer(true, 4 * chars, 6 * chars, GuiTriangleList);
    // One caret position per character and one after the last; the hint may
    // be longer than the maximum length, so it sizes the array too.
    mPositions.assign(size_t(chars) + 1, guiPoint{});
    mDirty = true;
}

// ---------------------------------------------------------------------------
// Text, hint, prefix, character sets
// ---------------------------------------------------------------------------

void guiEditor::Changed() {
    // Callers store the new text and caret first, because the listener and the OnTextChanged hook
    // may read them at once. The listener is told before the hook runs.
    mDirty = true;
    NotifyListener(EditorTextChanged, 0);
    OnTextChanged();
}

// Text set by the program does not pass the character filter or AcceptText; those apply to typing.
// Null counts as empty text.
void guiEditor::SetText(const char* text) {
    std::string s = text ? text : "";
    if (mStyle.UpperCase) UpperCaseText(s);
    // A multi-line layout keeps a caret position for each character up to
    // the maximum length: longer texts are cut there.
    if (mStyle.MultiLine && int32_t(s.size()) > mStyle.MaxLength) s.resize(size_t(mStyle.MaxLength));
    mText = s.c_str();
    // The caret goes to the end before the range is fitted, so a long text shows its tail.
    mCaret = mText.Length;
    FitVisibleStart();
    UpdateVisibleRange();
    Changed();
}

void guiEditor::SetHint(const char* text) {
    mHint = text;
    // The buffer is already large enough for any hint up to the maximum length, so only a longer
    // one calls for a new buffer.
    if (mHint.Length > mStyle.MaxLength) ResizeTextBuffer();
    mDirty = true;
}

void guiEditor::ShowHint(bool on) {
    // The hint is a display mode and leaves mText alone. Switching it off puts the caret at the
    // end of the text, and UpdateVisibleRange scrolls from 0 until that caret fits.
    mHintMode = on;
    mFirstVisible = 0;
    if (on) {
        mCaret = 0;
    } else {
        mCaret = mText.Length;
        UpdateVisibleRange();
    }
    mDirty = true;
}

void guiEditor::SetChatPrefix() {
    mPrefix = ">>";
    // The prefix takes its own width and a gap of 4 from the space for text, so the visible range
    // has to be worked out again below.
    mPrefixWidth = float(mStyle.Font ? mStyle.Font->Measure(mPrefix.c_str(), -1) : 0) + 4;
    if (!mPrefixBuf) mPrefixBuf = new guiVertexBuffer(true, 4 * 2, 6 * 2, GuiTriangleList);
    FitVisibleStart();
    UpdateVisibleRange();
}

void guiEditor::SetNotifyKeys(uint8_t first, uint8_t second) { mNotifyKeys = {first, second}; }

void guiEditor::SetCharset(int mode) {
    if (mode == 7) {
        // Mode 7 switches the codes 32 to 254 on and clears nothing, while the other modes go
        // through SetAllowedChars, which clears the table first.
        for (int c = 32; c <= 254; ++c) mAllowed[c] = true;
        return;
    }
    SetAllowedChars(mode >= 0 && mode < 7 ? kCharsets[mode] : "");
}

void guiEditor::SetAllowedChars(const char* chars) {
    std::fill(std::begin(mAllowed), std::end(mAllowed), false);
    for (const char* p = chars ? chars : ""; *p; ++p) {
        // The cast is needed because char may be signed, and a code above 127 would then give a
        // negative index.
        const uint8_t c = uint8_t(*p);
        mAllowed[c] = true;
        // Both cases are allowed whichever one the list names, so "a" admits "a" and "A".
        mAllowed[UpperChar(c)] = true;
        mAllowed[LowerAscii(c)] = true;
    }
}

my_string guiEditor::DisplayText() const {
    const my_string& shown = mHintMode ? mHint : mText;
    if (!mMask) return shown;
    // One mask character stands for each real one, up to 127, so caret indices and measured widths
    // are those of what is shown and not of the hidden text.
    return my_string(std::string(size_t(std::min(shown.Length, 127)), mMask).c_str());
}

// The result picks the colours in Rebuild and does not block typing, so a text may be invalid
// while it is being entered. A hint always counts as valid.
bool guiEditor::IsValid() {
    if (mHintMode) return true;
    const char* t = mText.c_str();
    const int32_t n = mText.Length;
    if (n < mStyle.MinLength) return false;
    if (mNoLeadingSpace && n > 0 && t[0] == ' ') return false;
    if (mNoTrailingSpace && n > 0 && t[n - 1] == ' ') return false;
    // Spaces covering the whole length mean blank. An empty text counts as blank too, since 0
    // equals 0.
    if (mRequireNonBlank && std::strspn(t, " ") == size_t(n)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

bool guiEditor::InsertChar(uint8_t c) {
    if (mStyle.UpperCase) c = UpperChar(c);
    // Upper-casing comes before this test, so the table is asked about the character that would be
    // stored. A line break is allowed by the multi-line style alone and needs no entry in the
    // table.
    if (!((c == '\n' && mStyle.MultiLine) || (c != 0 && mAllowed[c]))) return false;
    if (mText.Length >= mStyle.MaxLength) return false;
    const char piece[2] = {char(c), 0};
    my_string proposed = mText;
    proposed.Insert(mCaret, piece);
    if (mStyle.MultiLine && mStyle.Font) {
        const guiRect a = TextArea();
        // The whole proposed text is wrapped and measured, as one character can move words and add
        // a line. If it would be higher than the text area, the character is refused.
        if (float(mStyle.Font->MeasureWrapped(proposed.c_str(), int(a.x2 - a.x1), '\n')) > a.y2 - a.y1) return false;
    }
    // AcceptText sees the proposal before anything is stored, so a refusal leaves text and caret
    // as they were.
    if (!AcceptText(proposed)) return false;
    mText = proposed;
    // The caret moves before the range is updated, because the update scrolls to wherever the
    // caret is.
    ++mCaret;
    UpdateVisibleRange();
    Changed();
    return true;
}

// With "abcd" and the caret at 2, deleting backwards joins "a" and "cd" and moves the caret to 1;
// deleting forwards joins "ab" and "d" and leaves it at 2. At the matching end of the text nothing
// changes and no message is sent.
bool guiEditor::DeleteChar(bool backwards) {
    my_string proposed;
    if (backwards && mCaret > 0) {
        proposed = mText.Substring(0, mCaret - 1) + mText.Substring(mCaret, -1);
        if (!AcceptText(proposed)) return false;
        --mCaret;
    } else if (!backwards && mCaret < mText.Length) {
        proposed = mText.Substring(0, mCaret) + mText.Substring(mCaret + 1, -1);
        if (!AcceptText(proposed)) return false;
    } else {
        return false;
    }
    mText = proposed;
    UpdateVisibleRange();
    Changed();
    return true;
}

void guiEditor::SetCaret(int32_t caret) { MoveCaret(std::clamp(caret, 0, mText.Length)); }

// Expects a position within the text: SetCaret clamps it, and the key handler checks the ends
// itself.
void guiEditor::MoveCaret(int32_t caret) {
    if (caret == mCaret) return;
    mCaret = caret;
    UpdateVisibleRange();
    mDirty = true;
}

// ---------------------------------------------------------------------------
// Visible range
// ---------------------------------------------------------------------------

guiRect guiEditor::OuterRect() const {
    const float* f = mStyle.FrameInsets;
    return {mAbsRect.x1 + f[0], mAbsRect.y1 + f[1], mAbsRect.x2 - f[2], mAbsRect.y2 - f[3]};
}

guiRect guiEditor::TextArea() const {
    const guiRect o = OuterRect();
    const float* t = mStyle.TextInsets;
    // The insets are left, top, right and bottom, and add to those of the frame. With frame insets
    // of 0 and text insets of 2 the area is 4 smaller than the control in both directions.
    return {o.x1 + t[0], o.y1 + t[1], o.x2 - t[2], o.y2 - t[3]};
}

float guiEditor::TextWidth(const my_string& display, int32_t from, int32_t count) const {
    // A caret at or before the starting character gives a count of 0 or less, which counts as no
    // width.
    if (!mStyle.Font || count <= 0 || from >= display.Length) return 0;
    return float(mStyle.Font->Measure(display.c_str() + from, count));
}

float guiEditor::Available() const {
    const guiRect a = TextArea();
    return a.x2 - a.x1 - mPrefixWidth;
}

void guiEditor::FitVisibleStart() {
    if (mStyle.MultiLine) {
        mFirstVisible = 0;
    } else {
        const my_string d = DisplayText();
        const float avail = Available();
        // Characters are dropped from the front until the rest fits. With characters 10 wide and
        // room for 50, a text of 8 starts at index 3.
        int32_t i = 0;
        while (i < d.Length && TextWidth(d, i, d.Length - i) > avail) ++i;
        mFirstVisible = i;
    }
    UpdateVisibleRange();
}

void guiEditor::UpdateVisibleRange() {
    const my_string d = DisplayText();
    if (mStyle.MultiLine) {
        mFirstVisible = 0;
        mVisibleCount = d.Length;
        return;
    }
    const float avail = Available();
    // With the caret to the right of the start, the view moves on just far enough for the text up
    // to the caret to fit. Otherwise it starts one character before the caret, so the user sees
    // what a backwards delete would remove: start 5 and caret 5 give start 4.
    if (mCaret > mFirstVisible) {
        while (mFirstVisible < mCaret && TextWidth(d, mFirstVisible, mCaret - mFirstVisible) > avail) ++mFirstVisible;
    } else {
        mFirstVisible = std::max(0, mCaret - 1);
    }
    // The masked text stops at 127 characters, so a caret beyond that could put the start past its
    // end.
    mFirstVisible = std::min(mFirstVisible, d.Length);
    // Counts the characters that fit completely from the start; Rebuild draws exactly this many.
    int32_t n = 0;
    while (mFirstVisible + n < d.Length && TextWidth(d, mFirstVisible, n + 1) <= avail) ++n;
    mVisibleCount = n;
}

// ---------------------------------------------------------------------------
// Input and state
// ---------------------------------------------------------------------------

bool guiEditor::OnMouseEnter() {
    mHover = true;
    // The hover state selects colours, which are stored in the buffers, so they must be rebuilt.
    mDirty = true;
    return true;
}

bool guiEditor::OnMouseLeave() {
    mHover = false;
    mDirty = true;
    return true;
}

bool guiEditor::OnChar(uint8_t c) {
    // The result is ignored on purpose of the return value: a refused character still counts as
    // handled by the editor.
    InsertChar(c);
    return true;
}

bool guiEditor::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    if (code == 1 || code == 2) {
        SetFocus();
        return true;
    }
    // Notify keys come before the built-in actions, so a listener that answers true replaces the
    // action. If it answers false, the key does its usual work.
    if (std::find(mNotifyKeys.begin(), mNotifyKeys.end(), code) != mNotifyKeys.end()) {
        // The event lives on the stack, so the listener may use the pointer during the call but
        // must not keep it.
        EditorKeyEvent e{code, mods};
        if (NotifyListener(EditorKey, reinterpret_cast<intptr_t>(&e))) return true;
    }
    switch (code) {
    case 8: DeleteChar(true); return true;
    case 13:
        // A single-line editor reports this key as unhandled, which leaves it to the caller.
        if (!mStyle.MultiLine) return false;
        InsertChar('\n');
        return true;
    case 35: MoveCaret(mText.Length); return true;
    case 36: MoveCaret(0); return true;
    case 37:
        if (mCaret > 0) MoveCaret(mCaret - 1);
        return true;
    case 39:
        if (mCaret < mText.Length) MoveCaret(mCaret + 1);
        return true;
    case 46: DeleteChar(false); return true;
    case 38:
    case 40: return mStyle.MultiLine;
    default: return false;
    }
}

void guiEditor::OnStateChanged(uint32_t what) {
    if (what & GuiFlagEnabled) {
        UpdateVisibleRange();
        return;
    }
    if (!(what & GuiFlagFocused)) return;
    if (Focused()) {
        // Restarting the timer with the caret shown makes it visible at once on focus, rather than
        // somewhere in the middle of a blink.
        mBlinkTimer = 0;
        mCaretShown = true;
        NotifyListener(EditorFocusGained, 0);
    } else {
        mCaretShown = false;
        NotifyListener(EditorFocusLost, 0);
    }
    mDirty = true;
}

void guiEditor::OnUpdate(float dt, bool before) {
    // Acting on one of the two values of the flag counts dt once if both calls come in a frame. A
    // period of 0 or less must leave here, as the loop below would never end; the caret then stays
    // lit.
    if (!before || !Focused() || mStyle.BlinkPeriod <= 0) return;
    mBlinkTimer += dt;
    // A long frame may cover several periods: 1.2 seconds at a period of 0.5 switch twice and keep
    // 0.2. OnDraw reads the flag directly, so no rebuild is needed.
    while (mBlinkTimer >= mStyle.BlinkPeriod) {
        mCaretShown = !mCaretShown;
        mBlinkTimer -= mStyle.BlinkPeriod;
    }
}

// ---------------------------------------------------------------------------
// Geometry
// ---------------------------------------------------------------------------

void guiEditor::Rebuild() {
    const GuiStyleDesc& s = mStyle;
    uint32_t prefixColour;
    if (!Enabled()) {
        mCurBack = s.BackColors[3];
        mCurFrame = s.FrameColors[3];
        mCurText = s.TextColors[2];
        const uint32_t p = s.PrefixColors[0];
        // Halves the alpha and keeps the colour, as the style has no disabled prefix colour: 0xD0
        // becomes 0x68.
        prefixColour = (p & 0x00FFFFFFu) | (((p >> 24) / 2) << 24);
    } else {
        const bool focused = Focused();
        if (IsValid()) {
            // Focus wins over hover, so moving the mouse over a focused editor does not change its
            // look.
            mCurBack = focused ? s.BackColors[2] : mHover ? s.BackColors[1] : s.BackColors[0];
            mCurFrame = focused ? s.FrameColors[2] : mHover ? s.FrameColors[1] : s.FrameColors[0];
            mCurText = focused ? s.TextColors[1] : s.TextColors[0];
        } else {
            mCurBack = focused ? s.InvalidBackColors[1] : s.InvalidBackColors[0];
            mCurFrame = focused ? s.InvalidFrameColors[2] : mHover ? s.InvalidFrameColors[1] : s.InvalidFrameColors[0];
            mCurText = focused ? s.InvalidTextColors[1] : s.InvalidTextColors[0];
        }
        prefixColour = focused ? s.PrefixColors[1] : s.PrefixColors[0];
    }

    const guiRect o = OuterRect();
    mBackBuf->SetRect(o, mCurBack, nullptr);
    mBackBuf->mBlend = 66;
    const guiPoint corners[4] = {{o.x1, o.y1}, {o.x2, o.y1}, {o.x2, o.y2}, {o.x1, o.y2}};
    const uint16_t outline[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    mFrameBuf->SetIndexedLines(corners, 4, outline, 8, mCurFrame);

    const guiRect a = TextArea();
    const my_string d = DisplayText();
    const float cellH = s.Font ? float(s.Font->Height()) : 0;
    float top = a.y1;
    if (s.MultiLine) {
        // Entries that the layout does not write then point to the start of the area instead of a
        // place from an earlier text.
        std::fill(mPositions.begin(), mPositions.end(), guiPoint{a.x1, a.y1});
        mTextBuf->SetWrappedText({a.x1, a.y1}, d.c_str(), mCurText, s.Font, a.x2 - a.x1, '\n', mPositions.data());
        // The layout has stored a position for each character, so the caret is looked up by its
        // index. An empty text has none and uses the corner of the area.
        mCaretPos = d.Length > 0 ? mPositions[size_t(std::min(mCaret, d.Length))] : guiPoint{a.x1, a.y1};
        top = mCaretPos.y;
    } else {
        // The line is centred vertically: an area from 10 to 40 with a font height of 16 starts at
        // 25 - 8 = 17.
        top = (a.y1 + a.y2) * 0.5f - cellH * 0.5f;
        if (mPrefixBuf) mPrefixBuf->SetText({a.x1, top}, mPrefix.c_str(), prefixColour, s.Font, -1);
        const float start = a.x1 + mPrefixWidth;
        // The hint is shown whole; the text from the first visible character.
        const int32_t first = mHintMode ? 0 : std::min(mFirstVisible, d.Length);
        mTextBuf->SetText({start, top}, d.c_str() + first, mCurText, s.Font, mHintMode ? -1 : mVisibleCount);
        // Measured from the first visible character, since that is where the drawn text begins.
        mCaretPos = {start + TextWidth(d, first, mCaret - first), top};
    }
    if (Focused()) {
        // Whole pixels keep the two-pixel caret sharp. It is built for a focused editor only, and
        // as a focus change marks the geometry dirty, a rebuild comes due when focus arrives.
        const float x = std::floor(mCaretPos.x + 0.5f), y = std::floor(top + 0.5f);
        mCaretBuf->SetRect({x, y, x + 2, y + cellH}, s.CaretColor, nullptr);
        mCaretBuf->mBlend = 66;
    }
    mDirty = false;
}

void guiEditor::OnDraw(int phase) {
    // The body is drawn in phase 0 and the caret in phase 1, so the caret lies above the text. A
    // colour of 0 switches the background or the frame off completely.
    if (phase == 0) {
        if (mCurBack != 0) mBackBuf->Draw();
        if (mCurFrame != 0) mFrameBuf->Draw();
        if (mPrefixBuf) mPrefixBuf->Draw();
        if ((mHintMode ? mHint.Length : mText.Length) > 0) mTextBuf->Draw();
    } else if (phase == 1 && Focused() && mCaretShown) {
        mCaretBuf->Draw();
    }
}
