#pragma once
// values/: the option-row widgets that the game's settings screens share.
// GValueCheck is a small square on/off box showing a tick or a cross;
// GComboBox is a captioned row whose value box at the right end steps
// through a short list of choices on every click; GValueEditor is a
// captioned row whose value box is an editable text field (a guiEditor) in
// three kinds: a single-line text row, a numeric row with a range (with an
// optional "%" after the digits and an optional check box that switches the
// row on and off) and a multi-line text box.
//
// Each row belongs to an owner screen (a GValueOwner: the game screens'
// base is one) and reports changes to it through OnComboChanged and
// OnValueEditorChanged, besides the notify messages ValueChanged and
// ComboChanged to its listener. A row made without a parent control goes
// straight into the owner screen's top-level list.
//
// The rows draw the option-row textures "GUI\MP\GameOptions\Option..." and
// the icons "GUI\IconSucc" / "GUI\IconFail"; a missing one ends the program
// through the assertion naming the field that was to receive it.
// Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guicontrol.h"

class DTexture;
class guiFrameBox;
class guiScreen;
class guiVertexBuffer;
class VertexBufferList;

// Notification codes: a check box was toggled; a combo box changed choice.
extern const int32_t ValueChanged;
extern const int32_t ComboChanged;

// What a row needs of the screen it belongs to.
class GValueOwner {
public:
    virtual ~GValueOwner() = default;
    // The screen whose top-level list takes rows made without a parent.
    virtual guiScreen* ValueScreen() = 0;
    // The style every new value editor is built with (font and colours).
    virtual const GuiStyleDesc& ValueStyle() = 0;
    virtual void OnComboChanged(guiControl* /*combo*/) {}
    virtual void OnValueEditorChanged(guiControl* /*editor*/) {}
};

// The colours of the rows, by role (the default GUI style's).
namespace ValueColors {
constexpr uint32_t EdgeNormal = 0xFF5C84AEu;
constexpr uint32_t EdgeHighlight = 0xFF00B6EDu;
constexpr uint32_t EdgeDisabled = 0x805C84AEu;
constexpr uint32_t FillNormal = 0x80000000u;
constexpr uint32_t FillHighlight = 0x800086B4u;
constexpr uint32_t FillDisabled = 0x80000000u;
constexpr uint32_t TextNormal = 0xD0FFFFFFu;
constexpr uint32_t TextHighlight = 0xFFFFFFFFu;
constexpr uint32_t TextDisabled = 0x80E0E0E0u;
constexpr uint32_t Tick = 0xFF2A9518u;
constexpr uint32_t Cross = 0xFFF60000u;
}  // namespace ValueColors

// The bar pictures an option row draws (left cap, tile, right cap, each in
// a normal and a hover version); a row is exactly as high as its left cap.
struct GOptionRowTextures {
    DTexture* mTexLeft = nullptr;
    DTexture* mTexTile = nullptr;
    DTexture* mTexRight = nullptr;
    DTexture* mTexLeftHov = nullptr;
    DTexture* mTexTileHov = nullptr;
    DTexture* mTexRightHov = nullptr;

    // Loads the six pictures "GUI\MP\GameOptions\Option...".
    void LoadRowTextures();
    void ReleaseRowTextures();
};

class GValueCheck : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // Starts checked. Each box gets its own name "ValCheck<n>" from a
    // program-wide counter, so one parent can hold several.
    GValueCheck(const guiRect& rect, guiMessageHandler* listener, guiControl* parent);
    ~GValueCheck() override;

    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void LoadTextures();
    bool Checked() const { return mChecked != 0; }
    // Sets the state without telling the listener.
    void SetChecked(bool on);
    bool Hovered() const { return mHovered != 0; }
    guiFrameBox* FrameBox() const { return mFrame; }
    guiVertexBuffer* IconBuffer() const { return mIcon; }

    DTexture* mTexCheckYes = nullptr;
    DTexture* mTexCheckNo = nullptr;

private:
    uint8_t mChecked = 1;
    uint8_t mHovered = 0;
    guiFrameBox* mFrame = nullptr;
    guiVertexBuffer* mIcon = nullptr;
};

class GComboBox : public guiControl, public GOptionRowTextures {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int32_t kMaxChoices = 10;
    // The listener is the parent when there is one, otherwise the owner
    // screen; without a parent the row joins the owner screen's list. The
    // row's height becomes that of the "OptionLeft" picture.
    GComboBox(float valueWidth, GValueOwner* owner, const guiRect& rect, const char* caption, guiControl* parent);
    ~GComboBox() override;

    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    // Left button while enabled: the next choice (wrapping), OnChanged.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // Tells the owner screen, then sends ComboChanged to the listener.
    virtual void OnChanged();

    void LoadTextures();
    // Appends a choice; an eleventh is ignored with a log line.
    void AddItem(const char* text);
    int32_t Count() const { return mCount; }
    int32_t Current() const { return mCurrent; }
    // Shows choice i (limited to the choices held) without notifying.
    void SetCurrent(int32_t i);
    const char* Item(int32_t i) const;
    const char* Caption() const { return mCaption.c_str(); }
    bool Hovered() const { return mHovered != 0; }
    float ValueWidth() const { return mValueWidth; }
    GValueOwner* Owner() const { return mOwner; }
    // The pictures the bar shows now (hover set or normal set).
    bool UsesHoverTextures() const;
    guiFrameBox* ValueBox() const { return mValueBox; }
    guiVertexBuffer* ValueText() const { return mValueText; }
    guiVertexBuffer* CaptionText() const { return mCaptionText; }
    guiVertexBuffer* ArrowQuad() const { return mArrow; }
    VertexBufferList* Bar() const { return mBar; }

    DTexture* mTexArrow = nullptr;

private:
    GValueOwner* mOwner;
    my_string mChoices[kMaxChoices];
    my_string mCaption;
    int32_t mCount = 0;
    int32_t mCurrent = 0;
    uint8_t mHovered = 0;
    float mValueWidth;
    VertexBufferList* mBar = nullptr;
    guiVertexBuffer* mCaptionText = nullptr;
    guiFrameBox* mValueBox = nullptr;
    guiVertexBuffer* mValueText = nullptr;
    guiVertexBuffer* mArrow = nullptr;
};

class GValueEditor : public guiEditor, public GOptionRowTextures {
public:
    QUARN_TYPE_TAG(guiEditor)
    // The single-line text row: text lengths minLen .. maxLen, no range.
    GValueEditor(float valueWidth, GValueOwner* owner, const guiRect& rect, int32_t maxLen, int32_t minLen,
                 const char* caption, guiControl* parent);
    // The numeric row minimum .. maximum (digits only; starts at the
    // minimum), with an optional "%" after the digits and an optional check
    // box at the row's right end that switches the row on and off.
    GValueEditor(float valueWidth, GValueOwner* owner, const guiRect& rect, const char* caption, int32_t minimum,
                 int32_t maximum, bool percent, bool hasCheck, guiControl* parent);
    // The multi-line text box (always at screen level; keeps its height).
    GValueEditor(GValueOwner* owner, const guiRect& rect, float valueWidth, const char* caption);
    ~GValueEditor() override;

    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;
    void OnStateChanged(uint32_t what) override;
    void Rebuild() override;
    bool IsValid() override;
    void OnTextChanged() override;

    void LoadTextures();
    // Limited to minimum .. maximum; shows the number (ignored by the
    // multi-line kind).
    void SetValue(int32_t v);
    // Whether the row lets its form be accepted: a disabled or switched-off
    // row always does, otherwise IsValid.
    bool CanEdit();

    // -1 after the focus left with an empty or out-of-range text.
    int32_t Value() const { return mValue; }
    int32_t Minimum() const { return mMinimum; }
    int32_t Maximum() const { return mMaximum; }
    bool Percent() const { return mPercent != 0; }
    bool HasCheck() const { return mHasCheck != 0; }
    GValueCheck* CheckBox() const { return mCheck; }
    bool MultiLineKind() const { return mMultiLine != 0; }
    const char* Caption() const { return mCaption.c_str(); }
    float ValueWidth() const { return mValueWidth; }
    GValueOwner* Owner() const { return mOwner; }
    bool Hovered() const { return mHover; }
    bool UsesHoverTextures() const;
    VertexBufferList* Bar() const { return mBar; }
    guiVertexBuffer* CaptionText() const { return mCaptionText; }
    guiVertexBuffer* PercentText() const { return mPercentText; }

private:
    void Finish(const guiRect& rect, bool hasCheck, guiControl* parent);

    GValueOwner* mOwner;
    GValueCheck* mCheck = nullptr;
    int32_t mValue = 0;
    int32_t mMinimum = 0;
    int32_t mMaximum = 0;
    uint8_t mPercent = 0;
    uint8_t mHasCheck = 0;
    my_string mCaption;
    float mValueWidth;
    uint8_t mMultiLine = 0;
    VertexBufferList* mBar = nullptr;
    guiVertexBuffer* mCaptionText = nullptr;
    guiVertexBuffer* mPercentText = nullptr;
};
