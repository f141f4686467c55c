/*
 * Loads the textures of a bar or slider, sizes the control to them and draws its parts as textured
 * quads. The constructors set the thumb length and thickness, Rebuild places the quads from
 * mAbsRect and mThumbOffset, and the draw methods choose a texture from mPressState at the moment
 * of drawing. A change of highlight therefore needs no new geometry, while a change of range or
 * position sets mDirty. Press states 1 and 2 belong to the end button, 3 and 4 to the start
 * button, 9 and 10 to the thumb.
 */
#include "newgui/bars/guiquarnscrollbar.h"

#include <cmath>

#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guiassert.h"
#include "newgui/guigeometry.h"
#include "newgui/guivtxbuff.h"

QUARN_DEFINE_TYPE_TAG(guiQuarnScrollBar)
QUARN_DEFINE_TYPE_TAG(guiQuarnSlider)

static guiRect Rounded(const guiRect& r) { return {RoundHalfUp(r.x1), RoundHalfUp(r.y1), RoundHalfUp(r.x2), RoundHalfUp(r.y2)}; }

namespace {

struct BarStyle {
    bool vertical;
    // End button, start button (normal, highlighted, empty), thumb (normal, highlighted).
    const char* down[3];
    const char* up[3];
    const char* thumb[2];
};

const BarStyle kStyles[5] = {
    {true,
     {"Gui\\SBLBtnDown", "Gui\\SBLBtnDownSel", "Gui\\SBLBtnDownEmpty"},
     {"Gui\\SBLBtnUp", "Gui\\SBLBtnUpSel", "Gui\\SBLBtnUpEmpty"},
     {"Gui\\SBLSlider", "Gui\\SBLSliderSel2"}},
    {true,
     {"Gui\\SBRBtnDown", "Gui\\SBRBtnDownSel", "Gui\\SBRBtnDownEmpty"},
     {"Gui\\SBRBtnUp", "Gui\\SBRBtnUpSel", "Gui\\SBRBtnUpEmpty"},
     {"Gui\\SBRSlider", "Gui\\SBRSliderSel"}},
    {true,
     {"Gui\\SBRBBtnDown", "Gui\\SBRBBtnDownSel", "Gui\\SBRBBtnDownEmpty"},
     {"Gui\\SBRBBtnUp", "Gui\\SBRBBtnUpSel", "Gui\\SBRBBtnUpEmpty"},
     {"Gui\\SBRBSlider", "Gui\\SBRBSliderSel"}},
    {false, {}, {}, {"Gui\\StarMap\\SolSysScrollThumb", "Gui\\StarMap\\SolSysScrollThumb"}},
    {false, {}, {}, {"Gui\\slider", "Gui\\slidersel"}},
};

// An index outside the table goes to style 0, not to the nearest one: both -1 and 7 give 0.
int32_t ClampType(int32_t type) { return type < 0 || type > 4 ? 0 : type; }

// Draws a quad buffer with the texture chosen now (none: not drawn).
void DrawWith(guiVertexBuffer* b, DTexture* t) {
    if (!t || !b || b->mVtxCnt <= 0) return;
    // Just the texture is swapped; the vertices stay as Rebuild laid them out for the normal
    // texture, so a part's variants should match it in size.
    b->mTexture = t;
    b->Draw();
}

}  // namespace

// ---------------------------------------------------------------------------
// guiQuarnScrollBar
// ---------------------------------------------------------------------------

guiQuarnScrollBar::guiQuarnScrollBar(int32_t type, const char* name, guiControl* parent, const guiRect& rect,
                                     guiMessageHandler* listener)
    : guiScrollBar(name, parent, rect, kStyles[ClampType(type)].vertical, listener), mType(ClampType(type)) {
    mStartBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mEndBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mThumbBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    const BarStyle& s = kStyles[mType];
    // The horizontal styles leave the six button pointers null, which makes Rebuild and DrawWith
    // pass over the buttons.
    if (s.down[0]) {
        mTexDownBtn = GuiTextureOrAssert(s.down[0], "mTexDownBtn");
        mTexDownBtnHover = GuiTextureOrAssert(s.down[1], "mTexDownBtnHover");
        mTexDownBtnEmpty = GuiTextureOrAssert(s.down[2], "mTexDownBtnEmpty");
        mTexUpBtn = GuiTextureOrAssert(s.up[0], "mTexUpBtn");
        mTexUpBtnHover = GuiTextureOrAssert(s.up[1], "mTexUpBtnHover");
        mTexUpBtnEmpty = GuiTextureOrAssert(s.up[2], "mTexUpBtnEmpty");
    }
    mTexSlider = GuiTextureOrAssert(s.thumb[0], "mTexSlider");
    mTexSliderHover = GuiTextureOrAssert(s.thumb[1], "mTexSliderHover");
    if (s.vertical) {
        // The button texture gives the arrow size, the thumb texture the thumb length and the
        // thickness: with a 16 by 32 thumb and x1 at 100, x2 becomes 116 and mThumbLength 32.
        mArrowSize = TexImageHeight(mTexDownBtn);
        mThumbLength = TexImageHeight(mTexSlider);
        mRect.x2 = mRect.x1 + TexImageWidth(mTexSlider);
    } else {
        mArrowSize = 0;
        mThumbLength = TexImageWidth(mTexSlider);
        mRect.y2 = mRect.y1 + TexImageHeight(mTexSlider);
    }
    // Rebuild works from mAbsRect, so the resized mRect has to be carried over here.
    UpdateAbsoluteRect();
    mArrowStep = 300;
}

guiQuarnScrollBar::~guiQuarnScrollBar() {
    delete mStartBuf;
    delete mEndBuf;
    delete mThumbBuf;
    // Each pointer had its own lookup, so each is released, even where style 3 names one image for
    // two pointers.
    for (DTexture** t : {&mTexUpBtn, &mTexUpBtnHover, &mTexUpBtnEmpty, &mTexDownBtn, &mTexDownBtnHover,
                         &mTexDownBtnEmpty, &mTexSlider, &mTexSliderHover})
        GuiReleaseTexture(*t);
}

void guiQuarnScrollBar::Rebuild() {
    const guiRect r = Rounded(mAbsRect);
    if (mTexUpBtn) AddTexturedRect(mStartBuf, {r.x1, r.y1}, mTexUpBtn, 0, 65);
    // The end button sits one arrow length before the far edge: with y2 at 300 and a size of 16 it
    // starts at 284.
    const guiPoint end = mVertical ? guiPoint{r.x1, RoundHalfUp(r.y2 - mArrowSize)} : guiPoint{RoundHalfUp(r.x2 - mArrowSize), r.y1};
    if (mTexDownBtn) AddTexturedRect(mEndBuf, end, mTexDownBtn, 0, 65);
    if (mRange > 0) {
        // mThumbOffset counts from the bar's own top or left edge, so it must already include the
        // room taken by the start button.
        const guiPoint at = mVertical ? guiPoint{r.x1, RoundHalfUp(r.y1 + mThumbOffset)}
                                      : guiPoint{RoundHalfUp(r.x1 + mThumbOffset), r.y1};
        AddTexturedRect(mThumbBuf, at, mTexSlider, 0, 65);
    }
    mDirty = false;
}

DTexture* guiQuarnScrollBar::StartButtonTexture() const {
    // The press state is tested before the enabled state and the range, so the highlight wins;
    // otherwise a disabled bar, or one with nothing to scroll, shows the empty image.
    if (mPressState == 3 || mPressState == 4) return mTexUpBtnHover;
    return Enabled() && mRange > 0 ? mTexUpBtn : mTexUpBtnEmpty;
}

DTexture* guiQuarnScrollBar::EndButtonTexture() const {
    if (mPressState == 1 || mPressState == 2) return mTexDownBtnHover;
    return Enabled() && mRange > 0 ? mTexDownBtn : mTexDownBtnEmpty;
}

DTexture* guiQuarnScrollBar::ThumbTexture() const {
    return mPressState == 9 || mPressState == 10 ? mTexSliderHover : mTexSlider;
}

void guiQuarnScrollBar::DrawArrows() {
    DrawWith(mStartBuf, StartButtonTexture());
    DrawWith(mEndBuf, EndButtonTexture());
}

void guiQuarnScrollBar::DrawThumb() { DrawWith(mThumbBuf, ThumbTexture()); }

// ---------------------------------------------------------------------------
// guiQuarnSlider
// ---------------------------------------------------------------------------

guiQuarnSlider::guiQuarnSlider(const char* name, guiControl* parent, const guiRect& rect,
                               guiMessageHandler* listener)
    : guiSlider(name, parent, rect, listener) {
    mThumbBuf = new guiVertexBuffer(false, 4, GuiTriangleFan);
    mTexSlider = GuiTextureOrAssert("Gui\\slider", "mTexSlider");
    mTexSliderHover = GuiTextureOrAssert("Gui\\slidersel", "mTexSliderHover");
    mThumbLength = TexImageWidth(mTexSlider);
    mRect.y2 = mRect.y1 + TexImageHeight(mTexSlider);
    UpdateAbsoluteRect();
}

guiQuarnSlider::~guiQuarnSlider() {
    delete mThumbBuf;
    GuiReleaseTexture(mTexSlider);
    GuiReleaseTexture(mTexSliderHover);
}

void guiQuarnSlider::Rebuild() {
    // Rounds the sum once, unlike the scroll bar, which rounds the edge first: 10.4 plus 5.3 gives
    // 16 here but 15 there.
    if (mRange > 0)
        AddTexturedRect(mThumbBuf, {RoundHalfUp(mAbsRect.x1 + mThumbOffset), RoundHalfUp(mAbsRect.y1)}, mTexSlider, 0, 65);
    mDirty = false;
}

DTexture* guiQuarnSlider::ThumbTexture() const {
    return mPressState == 9 || mPressState == 10 ? mTexSliderHover : mTexSlider;
}

void guiQuarnSlider::DrawThumb() { DrawWith(mThumbBuf, ThumbTexture()); }
