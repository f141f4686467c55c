/*
 * Runs an option row that holds its choices as an array, a count and a current index. A click goes
 * through OnButtonDown, which advances the index, to OnChanged, which reports it; SetCurrent moves
 * the same index silently. Changes of choice or hover set mDirty, Rebuild lays out the bar,
 * caption, value box, text and arrow from that state, and OnDraw draws them. The textures must be
 * loaded first, because the row's height and layout come from their sizes.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "newgui/values/valuerow.h"

QUARN_DEFINE_TYPE_TAG(GComboBox)

const int32_t ComboChanged = int32_t(NewMessageId());

namespace {

int32_t gComboCounter = 0;

}  // namespace

// The owner must not be null: a row without a parent asks it for its screen here, and OnChanged
// calls it after every click. The row keeps the pointer without deleting it.
GComboBox::GComboBox(float valueWidth, GValueOwner* owner, const guiRect& rect, const char* caption,
                     guiControl* parent)
    : guiControl(valuerow::NextName("Combo", gComboCounter).c_str(), parent, rect,
                 parent ? static_cast<guiMessageHandler*>(parent) : owner->ValueScreen()),
      mOwner(owner), mCaption(caption ? caption : ""), mValueWidth(valueWidth) {
    LoadTextures();
    mBar = new VertexBufferList(false);
    mCaptionText = valuerow::NewTextBuffer();
    mValueBox = new guiFrameBox();
    mValueText = valuerow::NewTextBuffer();
    mArrow = new guiVertexBuffer(false, 4, GuiTriangleFan);
    if (!parent) owner->ValueScreen()->Controls().Add(this);
}

GComboBox::~GComboBox() {
    delete mBar;
    delete mCaptionText;
    delete mValueBox;
    delete mValueText;
    delete mArrow;
    ReleaseRowTextures();
    GuiReleaseTexture(mTexArrow);
}

void GComboBox::LoadTextures() {
    LoadRowTextures();
    mTexArrow = GuiTextureOrAssert("GUI\\MP\\GameOptions\\ArrowUpDown", "mTexArrow");
    // A row is exactly as high as its left cap.
    mRect.y2 = mRect.y1 + TexImageHeight(mTexLeft);
    UpdateAbsoluteRect();
}

void GComboBox::AddItem(const char* text) {
    if (mCount >= kMaxChoices) {
        // The log line shows at most 60 characters of the rejected text.
        LogPrint("GUI: combo box \"%s\" holds %d choices already; \"%.60s\" is ignored", Name(), int(kMaxChoices),
                 text ? text : "");
        return;
    }
    mChoices[mCount++] = text ? text : "";
    mDirty = true;
}

void GComboBox::SetCurrent(int32_t i) {
    // With three choices, 7 becomes 2 and -1 becomes 0. The empty list is handled apart because
    // std::clamp needs a lower bound no greater than the upper. Add the choices before selecting
    // one, or the index stays 0.
    const int32_t c = mCount > 0 ? std::clamp(i, 0, mCount - 1) : 0;
    if (c == mCurrent) return;
    mCurrent = c;
    mDirty = true;
}

// An index out of range gives an empty text, so Rebuild can ask for the current item even when the
// row has no choices.
const char* GComboBox::Item(int32_t i) const { return i >= 0 && i < mCount ? mChoices[i].c_str() : ""; }

bool GComboBox::OnMouseEnter() {
    if (!Enabled()) return false;
    mHovered = 1;
    mDirty = true;
    return true;
}

bool GComboBox::OnMouseLeave() {
    // A row disabled under the pointer must not come back lit.
    mHovered = 0;
    if (!Enabled()) return false;
    mDirty = true;
    return true;
}

bool GComboBox::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    // A row without choices has nothing to step to.
    if (!Enabled() || code != 1 || mCount == 0) return false;
    // Three choices go 0, 1, 2, 0; the test for an empty row above also prevents a division by
    // zero. The index changes before OnChanged, so whoever is told already reads the new choice.
    mCurrent = (mCurrent + 1) % mCount;
    mDirty = true;
    OnChanged();
    return true;
}

bool GComboBox::OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) { return OnButtonDown(p, button, mods); }

void GComboBox::OnChanged() {
    mOwner->OnComboChanged(this);
    NotifyListener(ComboChanged, 0);
}

bool GComboBox::UsesHoverTextures() const { return Enabled() && (Focused() || mHovered); }

void GComboBox::Rebuild() {
    using namespace ValueColors;
    // The value box takes the last W pixels and the bar the rest: a row from 0 to 300 with W = 100
    // has its bar up to 200 and its value text starting at 204.
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, W = mValueWidth;
    const bool hov = UsesHoverTextures();
    DTexture* L = hov ? mTexLeftHov : mTexLeft;
    DTexture* T = hov ? mTexTileHov : mTexTile;
    DTexture* R = hov ? mTexRightHov : mTexRight;
    const bool on = Enabled();
    const uint32_t c = on ? 0xFFFFFFFFu : 0x80FFFFFFu;
    const float capH = TexImageHeight(L);

    valuerow::BuildBar(*mBar, x1, y1, x2 - W, L, T, R, c);
    valuerow::BuildCaption(mCaptionText, GuiFontSmall, x1, y1, capH, mCaption.c_str(), c);

    // Only the pointer lights the value box (focus does not).
    uint32_t d;
    const guiRect box{x2 - W, y1, x2, y1 + capH};
    if (on && mHovered) {
        mValueBox->SetRect(box, EdgeHighlight, FillHighlight);
        d = TextHighlight;
    } else if (on) {
        mValueBox->SetRect(box, EdgeNormal, FillNormal);
        d = TextNormal;
    } else {
        mValueBox->SetRect(box, EdgeDisabled, FillDisabled);
        d = TextDisabled;
    }
    const float yc = y1 + capH / 2;
    const float line = GuiFontSmall ? std::floor(GuiFontSmall->LineHeight()) : 0;
    // Adding 0.5 before the floor puts the text on a whole pixel: with y1 = 100, a cap 24 high and
    // a line of 13, its top is at 106.
    mValueText->SetText({x2 - W + 4, std::floor(yc - line / 2 + 0.5f)}, Item(mCurrent), d, GuiFontSmall,
                        valuerow::kTextChars);
    AddTexturedRect(mArrow, {x2 - 2 - TexImageWidth(mTexArrow), std::floor(yc - TexImageHeight(mTexArrow) / 2 + 0.5f)},
                    mTexArrow, d, 69);
    mDirty = false;
}

void GComboBox::OnDraw(int phase) {
    if (phase != 0) return;
    mBar->Draw();
    mCaptionText->Draw();
    // The box goes before its text and arrow, which lie on top of it.
    mValueBox->Draw();
    mValueText->Draw();
    mArrow->Draw();
}
