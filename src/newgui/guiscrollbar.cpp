/*
 * Turns mouse, wheel and timed input into a position and keeps the thumb in step with it. The
 * handlers hit-test the parts and set a press state, which OnUpdate reads to repeat arrow and page
 * moves. Repeats and drags go through SetPosition, which clamps, snaps and notifies on a real
 * change. The slider reuses this with zero-size arrows and a Snap that picks the nearest stop.
 */
#include "newgui/guiscrollbar.h"

#include <algorithm>
#include <cmath>

#include "newgui/guiassert.h"
#include "newgui/guiscreen.h"

QUARN_DEFINE_TYPE_TAG(guiScrollBar)
QUARN_DEFINE_TYPE_TAG(guiSlider)

guiScrollBar::guiScrollBar(const char* name, guiControl* parent, const guiRect& rect, bool vertical,
                           guiMessageHandler* listener)
    : guiControl(name, parent, rect, listener), mVertical(vertical) {
    mArrowSize = Thickness();
    mThumbLength = 2 * mArrowSize;
    mThumbOffset = mArrowSize;
}

void guiScrollBar::UpdateThumb() {
    // The travel is the length less both arrows and the thumb. With length 200, arrows of 16 and a
    // thumb of 32 it is 136, so ratio 0.5 puts the thumb at 16 + 68 = 84.
    mThumbOffset = mArrowSize + (Length() - (2 * mArrowSize + mThumbLength)) * mRatio;
    mDirty = true;
}

void guiScrollBar::SetRange(float range) {
    mRange = range;
    // The ratio is kept and the position rescaled: 25 of 100 becomes 50 when the range becomes
    // 200. The listener is told even when nothing changed.
    mPosition = mRatio * mRange;
    UpdateThumb();
    OnRangeChanged();
    NotifyListener(ScrollChanged, reinterpret_cast<intptr_t>(this));
}

bool guiScrollBar::MoveTo(float position) {
    if (position == mPosition) return false;
    mPosition = position;
    mRatio = mRange > 0 ? mPosition / mRange : 0;
    UpdateThumb();
    OnPositionChanged();
    return true;
}

void guiScrollBar::SetPosition(float position, bool notify) {
    if (mRange <= 0) return;
    // MoveTo returns false for an unchanged position, so an arrow held at the end of the range
    // does not keep notifying.
    if (MoveTo(Snap(std::clamp(position, 0.0f, mRange))) && notify)
        NotifyListener(ScrollChanged, reinterpret_cast<intptr_t>(this));
}

guiRect guiScrollBar::PartRect(int32_t part) const {
    const float L = Length(), W = Thickness(), a = mArrowSize;
    float from, to;
    // A press state maps back to its part (10 to 9), so OnMouseMove can pass mPressState directly.
    switch (part % 2 == 0 && part > 0 ? part - 1 : part) {
    case GuiPartFirstArrow: from = 0, to = a; break;
    case GuiPartSecondArrow: from = L - a, to = L; break;
    case GuiPartTrackBefore: from = a, to = mThumbOffset; break;
    case GuiPartTrackAfter: from = mThumbOffset + mThumbLength, to = L - a; break;
    case GuiPartThumb: from = mThumbOffset, to = mThumbOffset + mThumbLength; break;
    default: from = a, to = L - a; break;
    }
    return mVertical ? guiRect{0, from, W, to} : guiRect{from, 0, to, W};
}

int32_t guiScrollBar::HitPart(const guiPoint& p) const {
    auto inside = [&](int32_t part) {
        const guiRect r = PartRect(part);
        return r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2;
    };
    // Without a range only the thumb can be hit.
    const bool moves = mRange > 0;
    if (moves && inside(GuiPartFirstArrow)) return GuiPartFirstArrow;
    if (moves && inside(GuiPartSecondArrow)) return GuiPartSecondArrow;
    if (inside(GuiPartThumb)) return GuiPartThumb;
    if (moves && mTrackMode != 0 && inside(GuiPartTrackBefore)) return GuiPartTrackBefore;
    if (moves && mTrackMode != 0 && inside(GuiPartTrackAfter)) return GuiPartTrackAfter;
    return GuiPartNone;
}

void guiScrollBar::SetPressState(int32_t state) {
    const int32_t old = mPressState;
    if (state == old) return;
    mPressState = state;
    // State 10 holds the mouse capture, so a drag goes on outside the bar.
    if (old == 10) ReleaseMouse();
    if (state == 10) CaptureMouse();
    OnPressStateChanged(old, state);
}

void guiScrollBar::BeginThumbDrag(const guiPoint& p) {
    // Thumb offset minus pointer: adding it to a later pointer position gives the new thumb offset
    // without a jump.
    mGrab = mVertical ? guiPoint{0 - p.x, mThumbOffset - p.y} : guiPoint{mThumbOffset - p.x, 0 - p.y};
    SetPressState(10);
}

void guiScrollBar::DragThumb(const guiPoint& p) {
    const float across = mVertical ? p.x : p.y;
    // More than 20 units off the bar's side the thumb stays put, but the drag is not ended.
    if (across < -20 || across > Thickness() + 20) return;
    const guiRect track = PartRect(GuiPartNone);
    const float trackStart = mVertical ? track.y1 : track.x1;
    const float travel = (mVertical ? track.y2 - track.y1 : track.x2 - track.x1) - mThumbLength;
    if (travel <= 0) return;
    const float along = mVertical ? p.y + mGrab.y : p.x + mGrab.x;
    // Grabbed at 90 with the thumb at 84, the grab is -6. With track start 16, travel 136 and
    // range 100, a pointer at 124 gives 100 * (118 - 16) / 136 = 75.
    SetPosition(Snap(mRange * (along - trackStart) / travel), true);
}

bool guiScrollBar::OnButtonDown(const guiPoint& p, uint8_t code, int32_t) {
    if (code != 1) return true;
    switch (const int32_t part = HitPart(p)) {
    case GuiPartFirstArrow:
    case GuiPartSecondArrow: SetPressState(part + 1); break;
    case GuiPartTrackBefore:
    case GuiPartTrackAfter:
        if (mTrackMode == 1) {
            SetPressState(part + 1);
        } else if (mTrackMode == 2) {
            // The move comes first because BeginThumbDrag measures the grab from the thumb offset
            // that DragThumb changes.
            DragThumb(p);
            BeginThumbDrag(p);
        }
        break;
    case GuiPartThumb: BeginThumbDrag(p); break;
    default: break;
    }
    return true;
}

bool guiScrollBar::OnMouseMove(const guiPoint& p, int32_t) {
    switch (mPressState) {
    case 2:
    case 4:
    case 6:
    case 8: {
        const guiRect r = PartRect(mPressState);
        // Leaving the pressed part drops to its hover code, such as 2 to 1, which stops the repeat
        // in OnUpdate.
        if (!(r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2)) SetPressState(mPressState - 1);
        break;
    }
    case 10: DragThumb(p); break;
    default: SetPressState(HitPart(p)); break;
    }
    return true;
}

bool guiScrollBar::OnButtonUp(const guiPoint& p, uint8_t code, int32_t) {
    if (code != 1) return true;
    if (mPressState == 10 && HasCapture()) ReleaseMouse();
    SetPressState(HitPart(p));
    return true;
}

bool guiScrollBar::OnMouseLeave() {
    if (mPressState != 10 && mPressState != 0) SetPressState(0);
    return true;
}

bool guiScrollBar::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind != 1) return false;
    if (mRange > 0 && MoveTo(Snap(std::clamp(mPosition - mWheelFactor * delta.y, 0.0f, mRange))))
        NotifyListener(ScrollChanged, reinterpret_cast<intptr_t>(this));
    // The press state follows the thumb that moved under the pointer.
    SendMouseMove();
    return true;
}

void guiScrollBar::OnUpdate(float dt, bool) {
    switch (mPressState) {
    // Steps scale with dt, so the speed does not depend on the frame rate.
    case 2: SetPosition(mPosition + mArrowStep * dt, true); break;
    case 4: SetPosition(mPosition - mArrowStep * dt, true); break;
    case 6:
        if (mTrackMode == 1) SetPosition(mPosition + mPageStep * dt, true);
        break;
    case 8:
        if (mTrackMode == 1) SetPosition(mPosition - mPageStep * dt, true);
        break;
    default: break;
    }
}

void guiScrollBar::OnDraw(int phase) {
    if (phase != 0) return;
    DrawTrack();
    DrawArrows();
    if (Enabled() && mRange > 0) DrawThumb();
}

void guiScrollBar::UpdateAbsoluteRect() {
    guiControl::UpdateAbsoluteRect();
    // Setting the same range again recomputes the thumb offset for the new length; clearing the
    // press state then ends any drag.
    SetRange(mRange);
    SetPressState(0);
}

// ---------------------------------------------------------------------------
// guiSlider
// ---------------------------------------------------------------------------

guiSlider::guiSlider(guiControl* parent, const guiRect& rect, guiMessageHandler* listener)
    : guiSlider("Slider", parent, rect, listener) {}

guiSlider::guiSlider(const char* name, guiControl* parent, const guiRect& rect, guiMessageHandler* listener)
    : guiScrollBar(name, parent, rect, false, listener) {
    mTrackMode = 2;
    mArrowSize = 0;
    // The range must be set before SetEvenStops, which computes the stops from it. The thumb keeps
    // the length set by the base constructor, twice the thickness.
    SetRange(1);
    SetEvenStops();
}

float guiSlider::Snap(float value) {
    const int count = int(mStops.size());
    int best = count > 0 ? 0 : -1;
    GUI_ASSERT(best >= 0 && best < count, "pIdx>=0 && pIdx<mCount");
    // The strict comparison keeps the earlier stop on a tie: 0.125 between 0 and 0.25 gives 0.
    for (int i = 1; i < count; ++i)
        if (std::fabs(mStops[size_t(i)] - value) < std::fabs(mStops[size_t(best)] - value)) best = i;
    return mStops[size_t(best)];
}

void guiSlider::Resnap() {
    // Moves to the nearest stop without notifying the listener.
    if (mRange > 0) MoveTo(Snap(std::clamp(mPosition, 0.0f, mRange)));
}

void guiSlider::SetEvenStops() {
    mStops = {0, mRange / 4, mRange / 2, 3 * mRange / 4, mRange};
    Resnap();
}

void guiSlider::SetStops(const float values[9]) {
    mStops.assign(values, values + 9);
    Resnap();
}

int guiSlider::StopIndex() const {
    // Exact comparison works because Snap returns a stored stop unchanged; a position equal to no
    // stop gives -1.
    for (size_t i = 0; i < mStops.size(); ++i)
        if (mStops[i] == mPosition) return int(i);
    return -1;
}
