/*
 * Keeps an on/off state and a hover flag and draws them as a framed icon. A left click flips the
 * state and notifies the listener, while SetChecked changes it silently. Both mark the box dirty,
 * so that Rebuild picks the frame colours, picture and tint again before OnDraw shows them.
 */
#include <cstdio>
#include <string>

#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "newgui/values/valuerow.h"

QUARN_DEFINE_TYPE_TAG(GValueCheck)

const int32_t ValueChanged = int32_t(NewMessageId());

namespace {

// Every check box gets a name of its own, so that one parent can hold
// several (children's names must be unique).
int32_t gCheckCounter = 1;

}  // namespace

GValueCheck::GValueCheck(const guiRect& rect, guiMessageHandler* listener, guiControl* parent)
    : guiControl(valuerow::NextName("ValCheck", gCheckCounter).c_str(), parent, rect, listener) {
    mChecked = 1;
    LoadTextures();
    mFrame = new guiFrameBox();
    mIcon = new guiVertexBuffer(false, 4, GuiTriangleFan);
}

GValueCheck::~GValueCheck() {
    delete mFrame;
    delete mIcon;
    GuiReleaseTexture(mTexCheckYes);
    GuiReleaseTexture(mTexCheckNo);
}

void GValueCheck::LoadTextures() {
    mTexCheckYes = GuiTextureOrAssert("GUI\\IconSucc", "mTexCheckYes");
    mTexCheckNo = GuiTextureOrAssert("GUI\\IconFail", "mTexCheckNo");
}

void GValueCheck::SetChecked(bool on) {
    if (on == Checked()) return;
    mChecked = on ? 1 : 0;
    mDirty = true;
}

bool GValueCheck::OnMouseEnter() {
    if (!Enabled()) return false;
    mHovered = 1;
    mDirty = true;
    return true;
}

bool GValueCheck::OnMouseLeave() {
    // A box disabled under the pointer must not come back lit.
    mHovered = 0;
    if (!Enabled()) return false;
    mDirty = true;
    return true;
}

bool GValueCheck::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    // A disabled box still reports the left click as handled, but neither changes nor notifies.
    if (!Enabled()) return true;
    // The state flips before the notification, because a listener such as GValueEditor reads
    // Checked() while handling it.
    mChecked = mChecked ? 0 : 1;
    mDirty = true;
    NotifyListener(ValueChanged, 0);
    return true;
}

void GValueCheck::Rebuild() {
    using namespace ValueColors;
    const bool on = Enabled();
    if (on && mHovered) mFrame->SetRect(mAbsRect, EdgeHighlight, FillHighlight);
    else if (on) mFrame->SetRect(mAbsRect, EdgeNormal, FillNormal);
    else mFrame->SetRect(mAbsRect, EdgeDisabled, FillDisabled);
    // Disabling replaces only the tint; the picture still tells whether the box is checked.
    const uint32_t colour = !on ? TextDisabled : mChecked ? Tick : Cross;
    const guiPoint centre{(mAbsRect.x1 + mAbsRect.x2) / 2, (mAbsRect.y1 + mAbsRect.y2) / 2};
    AddTexturedRectCentered(mIcon, centre, mChecked ? mTexCheckYes : mTexCheckNo, colour, 69);
    mDirty = false;
}

void GValueCheck::OnDraw(int phase) {
    if (phase != 0) return;
    // The frame is drawn first so that its fill does not cover the icon.
    mFrame->Draw();
    mIcon->Draw();
}
