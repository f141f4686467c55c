/*
 * Shows one text as rich or plain vertex buffers and scrolls it by laying it out again at a
 * shifted height under a clip that stays put. SetText and Clear choose the mode, drop the old
 * geometry and hand the measured height to ResetScroll, which sets the range and returns to the
 * top. Wheel and bar input set only mTarget and mVelocity; OnUpdate moves mOffset by them and
 * marks the control dirty. Rebuild turns the offset into a position, and OnDraw draws the result.
 */
#include "newgui/richtext/guitextscroller.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"

QUARN_DEFINE_TYPE_TAG(guiTextScroller)

guiTextScroller::guiTextScroller(const char* name, guiControl* parent, const guiRect& rect, guiFont* font)
    : guiControl(name, parent, rect, nullptr), mFont(font) {
    Setup();
}

guiTextScroller::guiTextScroller(const char* name, guiScreen* screen, const guiRect& rect, uint32_t colour)
    : guiControl(name, nullptr, rect, nullptr), mFont(GuiFontSmall), mTextColor(colour) {
    if (screen) screen->Controls().Add(this);
    Setup();
}

guiTextScroller::~guiTextScroller() { FreeGeometry(); }

void guiTextScroller::Setup() {
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    mBar = new guiQuarnScrollBar(GuiBarRightListB, "SB", this, {0, 0, w, h}, this);
    // The width is read back from the bar, which was first given the whole control. With w = 200
    // and a bar 16 wide, the bar spans 184 to 200 and the text 0 to 180.
    const float bw = mBar->Rect().x2 - mBar->Rect().x1;
    mBar->SetRect({w - bw, 0, w, h});
    mBar->UpdateAbsoluteRect();
    mTextArea = {0, 0, w - (bw + 4), h};
    mText = "";
    mRich = false;
    mBar->SetRange(0);
    mBar->SetPosition(0, false);
    mOffset = mTarget = mVelocity = 0;
}

void guiTextScroller::FreeGeometry() {
    delete mPlain;
    mPlain = nullptr;
    delete mRichList;
    mRichList = nullptr;
}

float guiTextScroller::Layout(const guiPoint& at) {
    const float width = mTextArea.x2 - mTextArea.x1;
    if (mRich) {
        if (!mRichList) mRichList = new VertexBufferList(true);
        ParagraphAlignment = mAlignment;
        return ParseParagraphText(*mRichList, at, width, mText.c_str(), mPictureFolder.c_str(), GuiFontMedium,
                                  GuiFontSmall, RichTextColors, 0, nullptr);
    }
    // Room for four vertices and six indices per character, plus one character so that an empty
    // text still gets a buffer. Ten characters ask for 44 vertices; a buffer that is already
    // larger is kept.
    const int32_t n = int32_t(std::strlen(mText.c_str())) + 1;
    if (!mPlain || mPlain->mVtxCap < 4 * n) {
        delete mPlain;
        mPlain = new guiVertexBuffer(true, 4 * n, 6 * n, GuiTriangleList);
    }
    return mPlain->SetWrappedText(at, mText.c_str(), mTextColor, mFont, RoundHalfUp(width), 10, nullptr);
}

void guiTextScroller::ResetScroll(float textHeight) {
    // A text 500 high in an area 200 high can scroll by 300; one that fits gets 0, which makes
    // OnWheel do nothing.
    mMaxScroll = std::max(0.0f, textHeight - (mTextArea.y2 - mTextArea.y1));
    mBar->SetRange(mMaxScroll);
    mBar->SetPosition(0, false);
    mOffset = mTarget = mVelocity = 0;
    mDirty = true;
}

void guiTextScroller::SetText(const char* text, const char* pictureFolder) {
    FreeGeometry();
    mText = text ? text : "";
    mPictureFolder = pictureFolder ? pictureFolder : "";
    mRich = true;
    // Laying out at the origin serves to measure the height; Rebuild later puts the text in its
    // real place.
    ResetScroll(Layout({0, 0}));
}

void guiTextScroller::Clear() {
    FreeGeometry();
    mText = "";
    mRich = false;
    mPlain = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    const float height = mFont ? float(mFont->MeasureWrapped("", int(mTextArea.x2 - mTextArea.x1), 10)) : 0.0f;
    ResetScroll(height);
}

void guiTextScroller::ScrollToEnd() {
    // With offset and target equal, OnUpdate returns at once, so the bar has to be moved and told
    // here.
    mOffset = mTarget = RoundHalfUp(mMaxScroll);
    mVelocity = 0;
    mBar->SetPosition(mOffset, false);
    mBar->OnPositionChanged();
    mDirty = true;
}

bool guiTextScroller::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind != 1 || !(mMaxScroll > 0)) return true;
    // The step is taken from the target, not the offset, so quick turns of the wheel add up. From
    // target 100 a delta.y of -120 gives 136, if the range allows it.
    const float t = std::clamp(RoundHalfUp(mTarget - delta.y * 0.3f), 0.0f, RoundHalfUp(mMaxScroll));
    const float speed = std::max(std::fabs(t - RoundHalfUp(mOffset)), 300.0f);
    mTarget = RoundHalfUp(t);
    mVelocity = mTarget < mOffset ? -speed : mTarget > mOffset ? speed : 0.0f;
    return true;
}

bool guiTextScroller::OnNotify(guiControl* sender, int32_t, intptr_t) {
    if (sender != mBar) return false;
    mTarget = RoundHalfUp(mBar->Position());
    mVelocity = mTarget < mOffset ? -10000.0f : mTarget > mOffset ? 10000.0f : 0.0f;
    return true;
}

void guiTextScroller::OnUpdate(float dt, bool before) {
    if (!before || mOffset == mTarget) return;
    mOffset += mVelocity * dt;
    const bool passed = (mVelocity >= 0 && mOffset >= mTarget) || (mVelocity <= 0 && mOffset <= mTarget);
    // Landing exactly on the target is what ends the movement. At offset 100, target 110 and
    // velocity 300, a dt of 0.05 reaches 115 and is set back to 110.
    if (passed || std::fabs(mTarget - mOffset) <= 1 || mVelocity == 0) mOffset = mTarget;
    if (mBar->Range() > 0) {
        const float old = mBar->Position();
        mBar->SetPosition(std::clamp(RoundHalfUp(mOffset), 0.0f, mBar->Range()), false);
        if (mBar->Position() != old) mBar->OnPositionChanged();
    }
    mDirty = true;
}

void guiTextScroller::Rebuild() {
    const guiRect area = OffsetRect(mTextArea, {mAbsRect.x1, mAbsRect.y1 - RoundHalfUp(mOffset)});
    Layout({RoundHalfUp(area.x1), RoundHalfUp(area.y1)});
    mDirty = false;
}

void guiTextScroller::OnDraw(int phase) {
    if (phase != 0 || mText.c_str()[0] == '\0') return;
    guiRender* r = guiRender::Instance;
    guiRect saved;
    if (r) {
        // The old clip is put back after drawing, so that this text area does not cut off what is
        // drawn next.
        saved = r->GetClip();
        r->SetClip(OffsetRect(mTextArea, {mAbsRect.x1, mAbsRect.y1}));
    }
    if (mRich && mRichList)
        mRichList->Draw();
    else if (mPlain)
        mPlain->Draw();
    if (r) r->SetClip(saved);
}
