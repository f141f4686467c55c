/*
 * Provides pick-one rows of boxes and a slider for option screens. The shared base keeps the
 * choice texts, their boxes and the selected and hovered indices, while the two derived rows
 * compute the box rectangles in control coordinates and attach themselves once their size is
 * final. Mouse moves set the hovered index, and a press turns it into the selection and notifies
 * the listener. Changes mark the control dirty, Rebuild converts the state into vertex buffers in
 * absolute coordinates, and OnDraw draws those. Values set by code, through SetSelected or
 * SetValue, do not notify the listener.
 */
#include "screens/options/goptioncontrols.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guiassert.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"

QUARN_DEFINE_TYPE_TAG(GOptionChoices)
QUARN_DEFINE_TYPE_TAG(GOptionsCtrl)
QUARN_DEFINE_TYPE_TAG(GOptionsChain)
QUARN_DEFINE_TYPE_TAG(GOptionSlider)

const int32_t OptionChosen = int32_t(NewMessageId());
// Both message ids are drawn at start-up, so a listener has to compare against these variables and
// cannot use them as case labels.
const int32_t SliderMoved = int32_t(NewMessageId());

namespace {

// The limit for measuring and drawing a text, and the size of its buffer: 4 * 64 vertices and 6 *
// 64 indices.
constexpr int kChoiceChars = 64;

}  // namespace

// ---------------------------------------------------------------------------
// GOptionChoices
// ---------------------------------------------------------------------------

GOptionChoices::GOptionChoices(const char* name, guiScreen* screen, const guiRect& rect, const char* const* choices,
                               int32_t count, int32_t leading)
    : guiControl(name, nullptr, rect, screen), mCount(count), mLeading(leading) {
    // At least one choice is required because the derived constructors read the last rectangle.
    GUI_ASSERT(choices && count >= 1, "pChoices && pCount >= 1");
    for (int32_t i = 0; i < count; ++i) mChoices.emplace_back(choices[i] ? choices[i] : "");
    // Leading boxes come before the choices, so choice i sits at index mLeading + i in both mBoxes
    // and mTexts. With one leading title box, choice 2 is at index 3.
    for (int32_t i = 0; i < leading + count; ++i) mBoxes.push_back(new guiFrameBox());
    mTexts = new VertexBufferList(true);
    for (int32_t i = 0; i < leading + count; ++i) mTexts->AddIndexed(nullptr, 0xFFFFFFFFu, 4 * kChoiceChars, 6 * kChoiceChars);
}

GOptionChoices::~GOptionChoices() {
    for (guiFrameBox* b : mBoxes) delete b;
    delete mTexts;
}

// The derived constructors call this last, because the absolute rectangle has to be computed from
// the final mRect.
void GOptionChoices::Attach(guiScreen* screen) {
    UpdateAbsoluteRect();
    screen->Controls().Add(this);
}

float GOptionChoices::ChoiceWidth(int32_t i) const {
    // Adds 4 on either side of the centred text: a text 40 wide gets a box of 48. Without a font
    // just the padding remains.
    return float(GuiFontSmall ? GuiFontSmall->Measure(mChoices[size_t(i)].c_str(), kChoiceChars) : 0) + 8;
}

// Expects the point in control coordinates, like mRects. Right and bottom edges are exclusive, and
// a point outside the boxes gives -1.
int32_t GOptionChoices::ChoiceAt(const guiPoint& p) const {
    for (int32_t i = 0; i < mCount; ++i) {
        const guiRect& r = mRects[size_t(i)];
        if (r.x1 <= p.x && p.x < r.x2 && r.y1 <= p.y && p.y < r.y2) return i;
    }
    return -1;
}

void GOptionChoices::SetSelected(int32_t i) {
    // -1 is accepted and clears the selection; other values out of range are ignored.
    if (i < -1 || i >= mCount || i == mSelected) return;
    mSelected = i;
    mDirty = true;
}

bool GOptionChoices::OnMouseLeave() {
    // A redraw is needed only if something was highlighted. In GOptionsCtrl that includes the
    // value mCount, which lights the title alone.
    if (mHovered >= 0) mDirty = true;
    mHovered = -1;
    return true;
}

void GOptionChoices::RebuildChoices() {
    using namespace OptionColors;
    for (int32_t i = 0; i < mCount; ++i) {
        const guiRect r = OffsetRect(mRects[size_t(i)], {mAbsRect.x1, mAbsRect.y1});
        guiFrameBox* box = mBoxes[size_t(mLeading + i)];
        uint32_t text = TextNormal;
        // Selection wins over hover: a selected box gets highlighted edge, fill and text, a
        // hovered one just the edge.
        if (i == mSelected) {
            box->SetRect(r, EdgeHighlight, FillHighlight);
            text = TextHighlight;
        } else {
            box->SetRect(r, i == mHovered ? EdgeHighlight : EdgeNormal, FillNormal);
        }
        mTexts->At(mLeading + i)->SetTextCentered({(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}, mChoices[size_t(i)].c_str(),
                                                  text, GuiFontSmall, kChoiceChars);
    }
}

// ---------------------------------------------------------------------------
// GOptionsCtrl
// ---------------------------------------------------------------------------

GOptionsCtrl::GOptionsCtrl(const char* name, guiScreen* screen, const guiRect& rect, const char* caption,
                           const char* const* choices, int32_t count)
    : GOptionChoices(name, screen, {rect.x1, rect.y1, rect.x2, rect.y1 + 38}, choices, count, 1),
      mCaption(caption ? caption : "") {
    // Two choices are the minimum because the gap below is divided by count - 1.
    GUI_ASSERT(count >= 2, "pCount >= 2");
    std::vector<float> widths;
    float sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        widths.push_back(ChoiceWidth(i));
        sum += widths.back();
    }
    const float width = mRect.x2 - mRect.x1;
    // Spreads the boxes so that the last one ends at the requested width. For a width of 200 and
    // boxes of 40, 50 and 60 the gap is (200 - 6 - 12 - 150) / 2 = 16, which puts the boxes at 10
    // to 50, 70 to 120 and 140 to 200. If space is short the gap stays at 4 and the row grows
    // wider than requested.
    mGap = std::max(4.0f, std::floor((width - 6 - 4 * float(count) - sum) / float(count - 1) + 0.5f));
    float x = 10;
    for (int32_t i = 0; i < count; ++i) {
        mRects.push_back({x, 22, x + widths[size_t(i)], 38});
        // The extra 4 leaves room for the connecting line that Rebuild draws to the left of the
        // box.
        x += widths[size_t(i)] + mGap + 4;
    }
    // The title bar and hit area take their width from here, so they end with the last box even if
    // rounding or the minimum gap moved it.
    mRect.x2 = mRect.x1 + mRects.back().x2;
    mLines = new guiVertexBuffer(false, 4 * count, GuiLineList);
    Attach(screen);
}

GOptionsCtrl::~GOptionsCtrl() { delete mLines; }

bool GOptionsCtrl::OnMouseMove(const guiPoint& p, int32_t) {
    const int32_t over = ChoiceAt(p);
    // mCount stands for being over the control but not over a box: the title lights up, and
    // OnButtonDown rejects the value as a choice.
    const int32_t h = over >= 0 ? over : mCount;
    if (h != mHovered) {
        mHovered = h;
        mDirty = true;
    }
    return true;
}

bool GOptionsCtrl::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1 || mHovered < 0 || mHovered >= mCount || mHovered == mSelected) return false;
    mSelected = mHovered;
    // The pointer is still over the control, so the title stays lit while the box just chosen
    // stops counting as hovered.
    mHovered = mCount;
    mDirty = true;
    // Sent after the state has changed, so a listener that queries the control sees the new
    // selection.
    NotifyListener(OptionChosen, mSelected);
    return true;
}

void GOptionsCtrl::Rebuild() {
    using namespace OptionColors;
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2;
    const uint32_t titleEdge = mHovered >= 0 ? EdgeHighlight : EdgeNormal;
    mBoxes[0]->SetRect({x1, y1, x2, y1 + 16}, titleEdge, mHovered >= 0 ? FillHighlight : FillNormal);
    mTexts->At(0)->SetTextVCentered({x1 + 4, y1 + 8}, mCaption.c_str(), 0xFFFFFFFFu, GuiFontSmall, kChoiceChars);
    RebuildChoices();
    // Each box hangs from the title bar: left from its middle, then up.
    std::vector<guiPoint> lines;
    for (int32_t i = 0; i < mCount; ++i) {
        const float bx = x1 + mRects[size_t(i)].x1, cy = y1 + (mRects[size_t(i)].y1 + mRects[size_t(i)].y2) / 2;
        // Two segments per box. For a box starting at 70 the line runs from 70 to 66 at y1 + 30,
        // then up to the title's lower edge at y1 + 16. The four points per choice match the size
        // of mLines.
        lines.insert(lines.end(), {{bx, cy}, {bx - 4, cy}, {bx - 4, cy}, {bx - 4, y1 + 16}});
    }
    mLines->SetLines(lines.data(), int32_t(lines.size()), titleEdge, 66);
    mDirty = false;
}

void GOptionsCtrl::OnDraw(int phase) {
    if (phase != 0) return;
    for (guiFrameBox* b : mBoxes) b->Draw();
    mLines->Draw();
    mTexts->Draw();
}

// ---------------------------------------------------------------------------
// GOptionsChain
// ---------------------------------------------------------------------------

GOptionsChain::GOptionsChain(const char* name, guiScreen* screen, const guiRect& rect, const char* const* choices,
                             int32_t count)
    : GOptionChoices(name, screen, rect, choices, count, 0) {
    float x = 0;
    for (int32_t i = 0; i < count; ++i) {
        const float w = ChoiceWidth(i);
        mRects.push_back({x, 0, x + w, 16});
        x += w + 8;
    }
    // The requested right and bottom edges are not used. Widths of 40 and 50 give boxes at 0 to 40
    // and 48 to 98, so the control becomes 98 wide and 16 high.
    mRect = {rect.x1, rect.y1, rect.x1 + mRects.back().x2, rect.y1 + 16};
    // Two points for each gap; a single choice has no gap, and the minimum of 2 keeps the buffer
    // from being created with size zero.
    mLine = new guiVertexBuffer(false, std::max(2, 2 * (count - 1)), GuiLineList);
    Attach(screen);
}

GOptionsChain::~GOptionsChain() { delete mLine; }

bool GOptionsChain::OnMouseMove(const guiPoint& p, int32_t) {
    const int32_t over = ChoiceAt(p);
    if (over < 0) return false;
    // The selected box maps to no hover, so moving onto it takes the highlight off the box hovered
    // before.
    const int32_t h = over == mSelected ? -1 : over;
    if (h != mHovered) {
        mHovered = h;
        mDirty = true;
    }
    return true;
}

bool GOptionsChain::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    // The selected box is never the hovered one, so clicking it does nothing.
    if (code != 1 || mHovered < 0 || mHovered == mSelected) return false;
    mSelected = mHovered;
    mHovered = -1;
    mDirty = true;
    // The message carries 0 and not the index, unlike the one from GOptionsCtrl. The selection has
    // already been updated when the listener hears of it.
    NotifyListener(OptionChosen, 0);
    return true;
}

void GOptionsChain::Rebuild() {
    RebuildChoices();
    // The chain: a link at mid-height across each gap between two boxes. A
    // line through the boxes themselves would strike through their
    // half-transparent fills and read as crossed-out choices.
    if (mCount > 1) {
        const float cy = mAbsRect.y1 + 8;
        std::vector<guiPoint> pts;
        // Starts at 1 because each link joins the right edge of the previous box to the left edge
        // of this one.
        for (size_t i = 1; i < mRects.size(); ++i) {
            pts.push_back({mAbsRect.x1 + mRects[i - 1].x2, cy});
            pts.push_back({mAbsRect.x1 + mRects[i].x1, cy});
        }
        mLine->SetLines(pts.data(), int32_t(pts.size()), OptionColors::EdgeNormal, 66);
    }
    mDirty = false;
}

void GOptionsChain::OnDraw(int phase) {
    if (phase != 0) return;
    for (guiFrameBox* b : mBoxes) b->Draw();
    // With one choice Rebuild never fills the line buffer, so it is not drawn.
    if (mCount > 1) mLine->Draw();
    mTexts->Draw();
}

// ---------------------------------------------------------------------------
// GOptionSlider
// ---------------------------------------------------------------------------

GOptionSlider::GOptionSlider(const char* name, guiScreen* screen, const guiRect& rect)
    : guiControl(name, nullptr, {rect.x1, rect.y1, rect.x2, rect.y1 + 11}, screen) {
    mTrack = new guiVertexBuffer(false, 10, GuiLineList);
    // The slider reports to this control, so the flag keeps the set-up calls below from reaching
    // the listener as user moves.
    mUpdating = 1;
    mSlider = new guiQuarnScrollBar(GuiBarSliderTrack, "slider", this, {2, 0, (rect.x2 - rect.x1) - 2, 11}, this);
    mSlider->SetRange(1);
    mSlider->SetPosition(0, false);
    screen->Controls().Add(this);
    mUpdating = 0;
}

GOptionSlider::~GOptionSlider() { delete mTrack; }

float GOptionSlider::Value() const { return mSlider->Position(); }

void GOptionSlider::SetValue(float v) {
    // Moving the slider from code can trigger its notification; OnNotify drops it while the flag
    // is set, so a listener that calls SetValue does not trigger itself.
    mUpdating = 1;
    mSlider->SetPosition(v, true);
    mUpdating = 0;
}

bool GOptionSlider::OnNotify(guiControl* sender, int32_t, intptr_t) {
    if (mUpdating || sender != mSlider) return false;
    // The message carries no position; the listener reads it with Value().
    NotifyListener(SliderMoved, 0);
    return true;
}

void GOptionSlider::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, y2 = mAbsRect.y2;
    // The ticks run from y1 + 4 to y2 and the track lies halfway between: for y1 = 100 and y2 =
    // 111 that is 107.5.
    const float m = (y1 + 4 + y2) / 2;
    // Two end ticks joined by a middle line, as one polyline's segments.
    const guiPoint strip[6] = {{x1, y1 + 4}, {x1, y2}, {x1, m}, {x2, m}, {x2, y1 + 4}, {x2, y2}};
    guiPoint seg[10];
    // A line list needs both ends of each segment, so the six points of the strip become five
    // pairs, ten vertices. The second and fourth pairs run back over part of a tick, which lets
    // one strip cover the whole shape.
    for (int i = 0; i < 5; ++i) {
        seg[2 * i] = strip[i];
        seg[2 * i + 1] = strip[i + 1];
    }
    mTrack->SetLines(seg, 10, OptionColors::EdgeNormal, 66);
    mDirty = false;
}

void GOptionSlider::OnDraw(int phase) {
    if (phase == 0) mTrack->Draw();
}
