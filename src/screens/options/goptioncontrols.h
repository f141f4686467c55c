#pragma once
// options/: the options screen and its small controls. GOptionsCtrl is a
// captioned radio group: choice boxes hanging by connector lines from a
// title bar, exactly one selected. GOptionsChain is a row of choice boxes
// joined by a line, one selected. GOptionSlider is a horizontal slider for
// a value in 0 .. 1 over a bracket-shaped track. All three are top-level
// controls of their screen, which is their listener: the choice controls
// send OptionChosen, the slider SliderMoved. The screen reads and writes
// their values directly; writing never notifies.
// Main thread only.

#include <cstdint>
#include <vector>

#include "basic/core/mystring.h"
#include "newgui/guicontrol.h"
#include "newgui/values/gvalues.h"

class guiFrameBox;
class guiQuarnScrollBar;
class guiScreen;
class guiVertexBuffer;
class VertexBufferList;

// Notification codes: a choice was picked (GOptionsCtrl: data = the new
// index; GOptionsChain: data 0); the slider was moved by the user.
extern const int32_t OptionChosen;
extern const int32_t SliderMoved;

// The option controls draw in the option rows' colours (the default GUI
// style's): EdgeNormal, EdgeHighlight, FillNormal, FillHighlight, TextNormal,
// TextHighlight.
namespace OptionColors = ValueColors;

// What the two choice controls share: the choice texts and their boxes
// (each as wide as its text + 8), the selected and hovered choice, the box
// looks (selected: lit and filled; hovered: lit outline; other: plain) with
// centred texts, and the screen as listener. Derived controls lay the boxes
// out; leading frame boxes and text buffers before the choices' are theirs.
class GOptionChoices : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    ~GOptionChoices() override;

    bool OnMouseLeave() override;

    int32_t Count() const { return mCount; }
    int32_t Selected() const { return mSelected; }
    // Selects choice i without notifying; -1 clears the selection (no box
    // lit, any choice can be clicked); other values are ignored.
    void SetSelected(int32_t i);
    const char* Choice(int32_t i) const { return mChoices[size_t(i)].c_str(); }
    // Relative to the control's top-left corner.
    const guiRect& ChoiceRect(int32_t i) const { return mRects[size_t(i)]; }
    guiFrameBox* Box(int32_t i) const { return mBoxes[size_t(i)]; }
    VertexBufferList* Texts() const { return mTexts; }

protected:
    // The control joins the screen's list once the derived constructor has
    // laid it out (Attach).
    GOptionChoices(const char* name, guiScreen* screen, const guiRect& rect, const char* const* choices,
                   int32_t count, int32_t leading);
    void Attach(guiScreen* screen);
    // The box width of choice i (its text + 8).
    float ChoiceWidth(int32_t i) const;
    // The choice under a local point, or -1.
    int32_t ChoiceAt(const guiPoint& p) const;
    // The choice boxes and texts at the absolute corner.
    void RebuildChoices();

    int32_t mCount;
    int32_t mLeading;
    std::vector<my_string> mChoices;
    std::vector<guiRect> mRects;
    int32_t mSelected = 0;
    int32_t mHovered = -1;
    std::vector<guiFrameBox*> mBoxes;
    VertexBufferList* mTexts = nullptr;
};

class GOptionsCtrl : public GOptionChoices {
public:
    QUARN_TYPE_TAG(GOptionChoices)
    // At least two choices. The control is 38 high; its width is cut to the
    // right edge of the last choice box.
    GOptionsCtrl(const char* name, guiScreen* screen, const guiRect& rect, const char* caption,
                 const char* const* choices, int32_t count);
    ~GOptionsCtrl() override;

    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // -1 outside the control, Count() inside but over no choice.
    int32_t Hovered() const { return mHovered; }
    float Gap() const { return mGap; }
    const char* Caption() const { return mCaption.c_str(); }
    // Frame box 0 is the title bar, 1 + i choice i; text buffer 0 is the
    // caption, 1 + i choice i.
    guiVertexBuffer* Connectors() const { return mLines; }

private:
    my_string mCaption;
    float mGap = 4;
    guiVertexBuffer* mLines = nullptr;
};

class GOptionsChain : public GOptionChoices {
public:
    QUARN_TYPE_TAG(GOptionChoices)
    // Only the rectangle's top-left corner is used; the boxes are 16 high.
    GOptionsChain(const char* name, guiScreen* screen, const guiRect& rect, const char* const* choices,
                  int32_t count);
    ~GOptionsChain() override;

    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // -1 when no box other than the selected one is under the pointer.
    int32_t Hovered() const { return mHovered; }
    const guiRect& BoxRect(int32_t i) const { return mRects[size_t(i)]; }
    guiVertexBuffer* Line() const { return mLine; }

private:
    guiVertexBuffer* mLine = nullptr;
};

class GOptionSlider : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // The control is 11 high; the slider child spans it less 2 pixels each
    // side, range 1, position 0.
    GOptionSlider(const char* name, guiScreen* screen, const guiRect& rect);
    ~GOptionSlider() override;

    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // The value 0 .. 1 (the slider's position).
    float Value() const;
    // Moves the slider without sending SliderMoved.
    void SetValue(float v);
    guiQuarnScrollBar* Slider() const { return mSlider; }
    guiVertexBuffer* Track() const { return mTrack; }
    bool Updating() const { return mUpdating != 0; }

private:
    uint8_t mUpdating = 0;
    guiQuarnScrollBar* mSlider = nullptr;
    guiVertexBuffer* mTrack = nullptr;
};
