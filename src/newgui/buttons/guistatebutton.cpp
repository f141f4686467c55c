/*
 * Draws a button whose background, icon and caption come from a table of looks, one for each
 * visual state. CreateBuffers resets the looks through SetupStates and allocates buffers for the
 * parts that some look uses; Rebuild fills them for the current state and OnDraw shows them. A
 * part without a buffer is skipped, so CreateBuffers has to come before Rebuild for backgrounds
 * and icons to appear.
 */
#include "newgui/buttons/guistatebutton.h"

#include <algorithm>
#include <cmath>

#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"

QUARN_DEFINE_TYPE_TAG(guiStateButton)

namespace {

guiVertexBuffer* TextBuffer(int32_t chars) {
    // A character takes a quad of two triangles, so 10 characters need 40 vertices and 60 indices.
    auto* b = new guiVertexBuffer(false, 4 * chars, 6 * chars, GuiTriangleList);
    b->mBlend = 69;
    return b;
}

guiVertexBuffer* QuadBuffer() {
    auto* b = new guiVertexBuffer(false, 4, GuiTriangleFan);
    b->mBlend = 69;
    return b;
}

}  // namespace

guiStateButton::guiStateButton(const char* name, guiControl* parent, const guiRect& rect,
                               guiMessageHandler* listener)
    : guiButton(name, parent, rect, listener) {
    mFont = GuiFontSmall;
}

guiStateButton::~guiStateButton() {
    delete mBackBuf;
    delete mCaptionBuf;
    delete mIconBuf;
}

void guiStateButton::SetupStates() {
    for (GuiButtonLook& l : mLooks) l = GuiButtonLook{};
    mFont = GuiFontSmall;
}

void guiStateButton::CreateBuffers() {
    SetupStates();
    bool background = false, icon = false;
    int32_t longest = 0;
    for (const GuiButtonLook& l : mLooks) {
        background |= l.Background != nullptr;
        icon |= l.Icon != nullptr;
        // Sizing for the longest caption lets one buffer serve all states: lengths 4, 9 and 6 give
        // room for 9.
        longest = std::max(longest, l.Caption.Length);
    }
    if (background && !mBackBuf) mBackBuf = QuadBuffer();
    if (icon && !mIconBuf) mIconBuf = QuadBuffer();
    delete mCaptionBuf;
    mCaptionBuf = longest > 0 ? TextBuffer(longest) : nullptr;
    mDirty = true;
}

void guiStateButton::SetCaption(const char* text) {
    for (GuiButtonLook& l : mLooks) l.Caption = text;
    delete mCaptionBuf;
    // All looks now share one text, so the first length holds for the rest; the extra character
    // keeps the buffer size above zero for an empty caption.
    mCaptionBuf = TextBuffer(mLooks[0].Caption.Length + 1);
    mDirty = true;
}

void guiStateButton::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    const guiRect& r = mAbsRect;
    const float w = mFont ? float(mFont->Measure(look.Caption.c_str(), -1)) : 0;
    const float h = mFont ? float(mFont->Height()) : 0;
    // Centres the text and rounds to a whole pixel: a width of 35 between 100 and 200 gives 132.5,
    // which becomes 133. A text wider than the button starts left of it.
    out->x = std::floor((r.x2 - r.x1 - w) * 0.5f + r.x1 + 0.5f);
    out->y = std::floor((r.y2 - r.y1 - h) * 0.5f + r.y1 + 0.5f);
}

void guiStateButton::GetIconPos(DTexture* icon, guiPoint* out) {
    const float cx = (mAbsRect.x1 + mAbsRect.x2) * 0.5f, cy = (mAbsRect.y1 + mAbsRect.y2) * 0.5f;
    out->x = std::floor(cx - float(icon->Width) * 0.5f + 0.5f);
    out->y = std::floor(cy - float(icon->Height) * 0.5f + 0.5f);
}

void guiStateButton::OnVisualStateChanged(int32_t, int32_t) { mDirty = true; }

void guiStateButton::Rebuild() {
    // OnDraw clamps the same way, so both methods pick the same look.
    const int32_t state = std::clamp(mVisualState, 0, kStates - 1);
    const GuiButtonLook& r = mLooks[state];
    if (r.Background && mBackBuf)
        AddTexturedRect(mBackBuf, {mAbsRect.x1, mAbsRect.y1}, r.Background, r.BackgroundColor, 69);
    if (!r.Caption.IsEmpty() && mFont && mCaptionBuf) {
        guiPoint p;
        GetCaptionPos(r, &p);
        mCaptionBuf->SetText(p, r.Caption.c_str(), r.CaptionColor, mFont, -1);
    }
    if (r.Icon && mIconBuf) {
        guiPoint p{mAbsRect.x1, mAbsRect.y1};
        GetIconPos(r.Icon, &p);
        // The blend value is stored while building, so a change of mIconHighlight shows after the
        // next Rebuild.
        const bool bright = mIconHighlight && (state == 2 || state == 4);
        AddTexturedRect(mIconBuf, p, r.Icon, r.IconColor, bright ? 71 : 69);
    }
    mDirty = false;
}

void guiStateButton::OnDraw(int phase) {
    if (phase != 0) return;
    const GuiButtonLook& r = mLooks[std::clamp(mVisualState, 0, kStates - 1)];
    // The order puts the icon over the background and the caption over both.
    if (r.Background && mBackBuf) mBackBuf->Draw();
    if (r.Icon && mIconBuf) mIconBuf->Draw();
    if (!r.Caption.IsEmpty() && mCaptionBuf) mCaptionBuf->Draw();
}
