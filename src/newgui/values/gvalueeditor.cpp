/*
 * Builds a captioned row around a guiEditor, whose left frame inset is widened to leave room for
 * the bar and caption. Each constructor adjusts its style and then calls Finish, which sizes the
 * buffers, loads the textures and places the row in the control tree. For a numeric row the text
 * is what the user edits and mValue the number last set or read from it: SetValue writes both, and
 * OnStateChanged reads the text back when the focus leaves. An optional check box switches the row
 * through OnNotify.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "newgui/values/valuerow.h"

QUARN_DEFINE_TYPE_TAG(GValueEditor)

namespace {

int32_t gEditorCounter = 0;

std::string Decimal(int32_t v) {
    // The longest int32_t, -2147483648, takes 12 bytes with its terminator.
    char s[16];
    std::snprintf(s, sizeof s, "%i", int(v));
    return s;
}

// The decimal number a text starts with (false when it starts with none).
bool LeadingNumber(const char* text, long long* out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    // Text after the digits is ignored, so "12ab" gives 12. A number too large for long long comes
    // back as the largest one and then fails the callers' range tests.
    const long long v = std::strtoll(text, &end, 10);
    if (end == text) return false;
    *out = v;
    return true;
}

}  // namespace

GValueEditor::GValueEditor(float valueWidth, GValueOwner* owner, const guiRect& rect, int32_t maxLen, int32_t minLen,
                           const char* caption, guiControl* parent)
    : guiEditor(owner->ValueStyle(), valuerow::NextName("ValueEditor", gEditorCounter).c_str(), parent, rect, nullptr),
      mOwner(owner), mCaption(caption ? caption : ""), mValueWidth(valueWidth) {
    GuiStyleDesc& s = MutableStyle();
    // The inset pushes the edit box to the right end: a row 300 wide with a value width of 100
    // gets 200. The range stays 0 .. 0, which turns the numeric checks off for this kind.
    s.FrameInsets[0] = (rect.x2 - rect.x1) - valueWidth;
    s.MaxLength = maxLen;
    s.MinLength = minLen;
    Finish(rect, false, parent);
}

GValueEditor::GValueEditor(float valueWidth, GValueOwner* owner, const guiRect& rect, const char* caption,
                           int32_t minimum, int32_t maximum, bool percent, bool hasCheck, guiControl* parent)
    : guiEditor(owner->ValueStyle(), valuerow::NextName("ValueEditor", gEditorCounter).c_str(), parent, rect, nullptr),
      mOwner(owner), mValue(minimum), mMinimum(minimum), mMaximum(maximum), mPercent(percent ? 1 : 0),
      mHasCheck(hasCheck ? 1 : 0), mCaption(caption ? caption : ""), mValueWidth(valueWidth) {
    GuiStyleDesc& s = MutableStyle();
    s.FrameInsets[0] = (rect.x2 - rect.x1) - valueWidth;
    // The length limit alone does not keep the number in range: a maximum of 250 allows three
    // characters, so 999 can be typed and is left to IsValid.
    s.MaxLength = int32_t(Decimal(maximum).size());
    SetAllowedChars("0123456789");
    if (percent) s.TextInsets[2] += float(s.Font ? s.Font->Measure("%", -1) : 0) + 4;
    if (hasCheck) s.FrameInsets[2] = (rect.y2 - rect.y1) + 2;
    // The text must be in place before Finish, which sets the caret to its end.
    mText = Decimal(minimum).c_str();
    Finish(rect, hasCheck, parent);
}

GValueEditor::GValueEditor(GValueOwner* owner, const guiRect& rect, float valueWidth, const char* caption)
    : guiEditor(owner->ValueStyle(), valuerow::NextName("ValueEditor", gEditorCounter).c_str(), nullptr, rect, nullptr),
      mOwner(owner), mCaption(caption ? caption : ""), mValueWidth(valueWidth), mMultiLine(1) {
    // The multi-line flag is already set by now; LoadTextures, called from Finish, needs it to
    // leave the height alone.
    GuiStyleDesc& s = MutableStyle();
    s.FrameInsets[0] = (rect.x2 - rect.x1) - valueWidth;
    s.MultiLine = true;
    s.UpperCase = false;
    s.MaxLength = 200;
    s.MinLength = 0;
    SetCharset(4);
    Finish(rect, false, nullptr);
}

// The steps every kind shares once its style is set: text geometry sized to
// the style, caret at the end, pictures and height, the check box, and the
// place in the control tree (the check box above the editor, so that it
// takes the clicks on the square it covers).
void GValueEditor::Finish(const guiRect&, bool hasCheck, guiControl* parent) {
    ResizeTextBuffer();
    mCaret = mText.Length;
    FitVisibleStart();
    UpdateVisibleRange();
    LoadTextures();
    mBar = new VertexBufferList(false);
    mCaptionText = valuerow::NewTextBuffer();
    mPercentText = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    if (hasCheck) {
        // The member rectangle is used because LoadTextures has just changed its height. A row 300
        // wide and 24 high gets a square check box from 276 to 300.
        const guiRect& r = mRect;
        mCheck = new GValueCheck({r.x2 - (r.y2 - r.y1), r.y1, r.x2, r.y2}, this, parent);
        if (parent) parent->Children().BringToFront(mCheck);
    }
    if (!parent) {
        guiControls& list = mOwner->ValueScreen()->Controls();
        if (mCheck) list.Add(mCheck);
        list.Add(this);
    }
    mDirty = true;
}

GValueEditor::~GValueEditor() {
    delete mBar;
    delete mCaptionText;
    delete mPercentText;
    ReleaseRowTextures();
}

void GValueEditor::LoadTextures() {
    LoadRowTextures();
    if (mMultiLine) return;
    // A single-line row is exactly as high as its left cap.
    mRect.y2 = mRect.y1 + TexImageHeight(mTexLeft);
    UpdateAbsoluteRect();
}

bool GValueEditor::OnNotify(guiControl* sender, int32_t code, intptr_t) {
    if (!mCheck || sender != mCheck || code != ValueChanged) return false;
    const bool on = mCheck->Checked();
    // Only the editor is disabled. The check box is a control of its own and still takes the click
    // that switches the row on again.
    SetEnabled(on);
    // A switched-off row shows its (empty) hint instead of its number.
    ShowHint(!on);
    mDirty = true;
    return true;
}

// The owner learns only that the text changed. Typed digits reach mValue when the focus leaves, so
// Value() can still give the earlier number here.
void GValueEditor::OnTextChanged() { mOwner->OnValueEditorChanged(this); }

void GValueEditor::SetValue(int32_t v) {
    if (mMultiLine) return;
    // Taking the smaller bound keeps the range valid for std::clamp even if the minimum exceeds
    // the maximum. In a row of 10 .. 50, 70 becomes 50. The single-line text row has 0 .. 0, so
    // the call changes nothing there.
    v = std::clamp(v, std::min(mMinimum, mMaximum), mMaximum);
    if (v == mValue) return;
    mValue = v;
    SetText(Decimal(v).c_str());
}

void GValueEditor::OnStateChanged(uint32_t what) {
    guiEditor::OnStateChanged(what);
    // Goes on only when the focus has just left a row with a real range. A row showing its hint
    // keeps its last number, since its text is not an entry.
    if (!(what & GuiFlagFocused) || Focused() || mMultiLine || mMinimum >= mMaximum || HintMode()) return;
    long long n = 0;
    // In a row of 10 .. 50, "30" stores 30, while "70" or an empty text stores -1.
    mValue = LeadingNumber(mText.c_str(), &n) && n >= mMinimum && n <= mMaximum ? int32_t(n) : -1;
}

bool GValueEditor::IsValid() {
    // Rows without a range, where the minimum is not below the maximum, are judged by the base
    // editor's rules.
    if (mMultiLine || mMinimum >= mMaximum || HintMode()) return guiEditor::IsValid();
    long long n = 0;
    return LeadingNumber(mText.c_str(), &n) && n >= mMinimum && n <= mMaximum;
}

bool GValueEditor::CanEdit() {
    if (!Enabled()) return true;
    if (mHasCheck && mCheck && !mCheck->Checked()) return true;
    return IsValid();
}

bool GValueEditor::UsesHoverTextures() const { return Enabled() && (Focused() || mHover); }

void GValueEditor::Rebuild() {
    // The base class lays out the edit box; the bar, caption and "%" are added around it from the
    // same absolute rectangle.
    guiEditor::Rebuild();
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, W = mValueWidth;
    const bool hov = UsesHoverTextures();
    DTexture* L = hov ? mTexLeftHov : mTexLeft;
    DTexture* T = hov ? mTexTileHov : mTexTile;
    DTexture* R = hov ? mTexRightHov : mTexRight;
    const uint32_t c = Enabled() ? 0xFFFFFFFFu : 0x80FFFFFFu;
    const float capH = TexImageHeight(L);
    const guiFont* font = mStyle.Font;
    valuerow::BuildBar(*mBar, x1, y1, x2 - W, L, T, R, c);
    valuerow::BuildCaption(mCaptionText, font, x1, y1, capH, mCaption.c_str(), c);
    // The "%" closes the value box (left of the check box when there is one).
    if (mPercent) mPercentText->SetTextRight({OuterRect().x2 - 2, valuerow::CaptionY(font, y1, capH)}, "%", c, font, 1);
    mDirty = false;
}

void GValueEditor::OnDraw(int phase) {
    // The bar and caption come before the editor's own first phase, and the "%" after its second.
    if (phase == 0) {
        mBar->Draw();
        mCaptionText->Draw();
        guiEditor::OnDraw(0);
    } else if (phase == 1) {
        guiEditor::OnDraw(1);
        if (mPercent) mPercentText->Draw();
    }
}
