#pragma once
// Scroll bars and sliders: the logic of a bar whose position runs from 0 to
// a range, with two arrows, a track and a thumb; pressing, auto-repeat,
// thumb dragging and the wheel move it, and the listener is told
// (ScrollChanged). It draws nothing: themed bars derive from it and draw the
// parts. guiSlider is a bar without arrows whose position snaps to stops.
// Main thread only.

#include <vector>

#include "newgui/guicontrol.h"

// Parts (HitPart); pressing a part sets its code + 1.
enum : int32_t {
    GuiPartNone = 0,
    GuiPartSecondArrow = 1,
    GuiPartFirstArrow = 3,
    GuiPartTrackAfter = 5,
    GuiPartTrackBefore = 7,
    GuiPartThumb = 9,
};

class guiScrollBar : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    guiScrollBar(const char* name, guiControl* parent, const guiRect& rect, bool vertical,
                 guiMessageHandler* listener);

    virtual void OnRangeChanged() {}
    virtual void OnPositionChanged() {}
    virtual void DrawTrack() {}
    virtual void DrawArrows() {}
    virtual void DrawThumb() {}
    virtual float Snap(float position) { return position; }
    virtual void OnPressStateChanged(int32_t /*oldState*/, int32_t /*newState*/) { mDirty = true; }

    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnMouseLeave() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnButtonUp(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void UpdateAbsoluteRect() override;

    void SetRange(float range);
    void SetPosition(float position, bool notify);
    void UpdateThumb();
    guiRect PartRect(int32_t part) const;
    int32_t HitPart(const guiPoint& p) const;
    void DragThumb(const guiPoint& p);

    float Range() const { return mRange; }
    float Position() const { return mPosition; }
    float Ratio() const { return mRatio; }
    float ThumbOffset() const { return mThumbOffset; }
    float ArrowSize() const { return mArrowSize; }
    float ThumbLength() const { return mThumbLength; }
    int32_t PressState() const { return mPressState; }
    void SetTrackMode(int32_t mode) { mTrackMode = mode; }
    // Position units per wheel unit (a list sets its own wheel step here).
    void SetWheelFactor(float factor) { mWheelFactor = factor; }
    float WheelFactor() const { return mWheelFactor; }
    bool Vertical() const { return mVertical; }

protected:
    float Length() const { return mVertical ? mRect.y2 - mRect.y1 : mRect.x2 - mRect.x1; }
    float Thickness() const { return mVertical ? mRect.x2 - mRect.x1 : mRect.y2 - mRect.y1; }
    void SetPressState(int32_t state);
    void BeginThumbDrag(const guiPoint& p);
    // Stores a new position (already clamped and snapped) when it differs.
    bool MoveTo(float position);

    float mRange = 0;
    float mPosition = 0;
    float mRatio = 0;
    float mThumbOffset = 0;
    float mArrowStep = 5;
    float mPageStep = 15;
    int32_t mTrackMode = 2;
    float mArrowSize = 0;
    float mThumbLength = 0;
    float mWheelFactor = 0.01f;
    guiPoint mGrab;
    bool mVertical;
    int32_t mPressState = 0;
};

class guiSlider : public guiScrollBar {
public:
    QUARN_TYPE_TAG(guiScrollBar)
    guiSlider(guiControl* parent, const guiRect& rect, guiMessageHandler* listener);
    guiSlider(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener);

    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override {
        return guiControl::OnWheel(kind, delta, mods);
    }
    float Snap(float value) override;
    void SetEvenStops();
    void SetStops(const float values[9]);
    int StopIndex() const;
    const std::vector<float>& Stops() const { return mStops; }

private:
    void Resnap();
    std::vector<float> mStops;
};
