/*
 * Implements the popup frame that front-end dialogs derive from, its OK/Cancel pair and a plain
 * button. The frame is built hidden, and its Rebuild computes both the drawn pieces and mContent,
 * the area in which PlaceAtContentBottom puts a control. A click on OK or Cancel travels from the
 * button through the pair to the pair's listener as a notification. The checked state goes the
 * same way as a question that the listener answers during the call.
 */
#include "screens/frontend/gmppopup.h"

#include <cmath>
#include <cstring>
#include <string>

#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gsbase.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GMPPopupBase)
QUARN_DEFINE_TYPE_TAG(GMPOKCAN_Btn)
QUARN_DEFINE_TYPE_TAG(GMP_OKCancel)
QUARN_DEFINE_TYPE_TAG(GMPPop_SimpleButton)

const int32_t GMPPopupBase::MsgClosed = int32_t(NewMessageId());
// The ids are drawn from NewMessageId when the program starts, so compare against these names and
// never against a number.
const int32_t GMP_OKCancel::MsgOK = int32_t(NewMessageId());
const int32_t GMP_OKCancel::MsgCancel = int32_t(NewMessageId());
const int32_t GMP_OKCancel::MsgQueryChecked = int32_t(NewMessageId());

namespace {

// Colours carry alpha in the top byte: this black has 0xE0, 224 of 255, so the screen behind still
// shows faintly.
constexpr uint32_t kPanelFill = 0xE0000000u;
constexpr uint32_t kPanelEdge = 0xFF5C84AEu;
constexpr uint32_t kCaptionColour = 0xFFFFFFFFu;
constexpr uint32_t kDisabled = 0x80FFFFFFu;

// Keeps the top-left corner and takes the picture's size.
void SizeTo(guiControl& c, DTexture* t) {
    const guiRect& r = c.Rect();
    // All four values are computed before SetRect is entered, so reading them through the
    // reference r is correct even though the call changes the rectangle.
    c.SetRect({r.x1, r.y1, r.x1 + TexImageWidth(t), r.y1 + TexImageHeight(t)});
    c.UpdateAbsoluteRect();
}

}  // namespace

// ---- popup frame ----

guiRect GMPPopupBase::CentredOn(const GSBase* owner, float width, float height) {
    // A 604 x 454 popup on a 1024 x 768 owner gets 210, 157 to 814, 611. Nothing is rounded, so an
    // odd difference in size gives a half-pixel position.
    const float x = float(owner->Width()) / 2 - width / 2, y = float(owner->Height()) / 2 - height / 2;
    return {x, y, x + width, y + height};
}

GMPPopupBase::GMPPopupBase(const char* name, GSBase* owner, const guiRect& rect, const char* caption)
    : guiControl(name, nullptr, rect, owner), mOwner(owner), mCaption(caption ? caption : "") {
    // Shown on request only.
    mVisibility = GuiHidden;
    // Puts the popup in front of the controls the owner already has; Show repeats this for
    // controls added later.
    owner->Controls().BringToFront(this);
    mFrame = LoadNineSlice("GUI\\MP\\Popup");
    mPieces = new VertexBufferList(false);
    for (int i = 0; i < 9; ++i) mPieces->Append(new guiVertexBuffer(false, 4, GuiTriangleFan));
    mFrameBox = new guiFrameBox();
    mBand = new guiShadePanel();
    mCaptionText = new guiVertexBuffer(false, 4 * kCaptionChars, 6 * kCaptionChars, GuiTriangleList);
    UpdateAbsoluteRect();
    // Run here so that mContent is valid when a derived constructor starts to place its controls.
    // During construction this calls the base version, not a derived override.
    Rebuild();
    // Set again because Rebuild has just cleared it: the popup, with any derived Rebuild, still
    // has to be laid out before use.
    mDirty = true;
}

GMPPopupBase::~GMPPopupBase() {
    delete mPieces;
    delete mFrameBox;
    delete mBand;
    delete mCaptionText;
    ReleaseNineSlice(mFrame);
}

void GMPPopupBase::UpdateAbsoluteRect() {
    guiControl::UpdateAbsoluteRect();
    // The vertices are built from mAbsRect in screen coordinates, so any move makes them stale.
    mDirty = true;
}

void GMPPopupBase::Show(bool animate) {
    guiControl::Show(animate);
    // Raised on each Show, since another control may have come to the front while this one was
    // hidden.
    if (mContainer) mContainer->BringToFront(this);
}

void GMPPopupBase::Hide(bool animate) {
    // Focus is dropped before hiding, so that no control inside the hidden popup goes on holding
    // it.
    if (mOwner) mOwner->SetFocusControl(nullptr);
    guiControl::Hide(animate);
}

void GMPPopupBase::Rebuild() {
    const guiRect& a = mAbsRect;
    mFrameBox->SetRect(a, kPanelEdge, kPanelFill);
    AddNineSliceFrame(*mPieces, mFrame, {a.x1 + 20, a.y1 + 14, a.x2 - 20, a.y2 - 14});
    const guiRect band{a.x1 + kContentLeft, a.y1 + 26, a.x2 - kContentRight, a.y1 + kContentTop};
    mBand->SetBand(band, 0.2f * (band.x2 - band.x1));
    // Relative to the popup's own corner, unlike the screen rectangles above, so it can be used
    // directly for the rectangles of child controls and does not change when the popup moves.
    mContent = {kContentLeft, kContentTop, (a.x2 - a.x1) - kContentRight, (a.y2 - a.y1) - kContentBottom};
    // With no caption or no large font loaded, the text buffer is switched off instead.
    if (!mCaption.IsEmpty() && GuiFontLarge)
        mCaptionText->SetTextCentered({(a.x1 + a.x2) / 2, a.y1 + 44.5f}, mCaption.c_str(), kCaptionColour, GuiFontLarge,
                                      kCaptionChars);
    else
        mCaptionText->mVisible = false;
    mDirty = false;
}

void GMPPopupBase::OnDraw(int phase) {
    if (phase != 0) return;
    // Drawn from back to front: box, band, frame pieces, then the caption.
    mFrameBox->Draw();
    mBand->Draw();
    mPieces->Draw();
    if (!mCaption.IsEmpty()) mCaptionText->Draw();
}

// ---- OK / Cancel pair ----

void GMPPopupBase::PlaceAtContentBottom(guiControl* control) const {
    // Needs mContent from an earlier Rebuild and a control that already has its final size. The
    // left edge is floored to a whole pixel: content from 30 to 574 and a control 201 wide give
    // 201.5, so 201. The bottom edge rests on the content's bottom.
    const guiRect r = control->Rect();
    const float w = r.x2 - r.x1, h = r.y2 - r.y1;
    const float x = std::floor(mContent.x1 + ((mContent.x2 - mContent.x1) - w) / 2), y = mContent.y2 - h;
    control->SetRect({x, y, x + w, y + h});
    control->UpdateAbsoluteRect();
}

// The listener is the parent when there is one, otherwise the owner screen. The cast gives both
// branches of the conditional a common pointer type.
GMP_OKCancel::GMP_OKCancel(GSBase* owner, guiControl* parent, const guiPoint& at)
    : guiControl("OKCancel", parent, guiRect{at.x, at.y, at.x + 10, at.y + 10},
                 parent ? static_cast<guiMessageHandler*>(parent) : owner) {
    // GetTextUpper hands out one shared buffer: each caption is copied
    // before the next look-up.
    const std::string ok = GetTextUpper("mpcap_OK");
    const std::string cancel = GetTextUpper("mpcap_Cancel");
    Build(owner, parent, ok.c_str(), cancel.c_str());
}

GMP_OKCancel::GMP_OKCancel(GSBase* owner, guiControl* parent, const guiPoint& at, const char* okCaption,
                           const char* cancelCaption)
    : guiControl("OKCancel", parent, guiRect{at.x, at.y, at.x + 10, at.y + 10},
                 parent ? static_cast<guiMessageHandler*>(parent) : owner) {
    // A null caption becomes an empty one.
    const std::string ok = okCaption ? okCaption : "";
    const std::string cancel = cancelCaption ? cancelCaption : "";
    Build(owner, parent, ok.c_str(), cancel.c_str());
}

GMP_OKCancel::~GMP_OKCancel() = default;

void GMP_OKCancel::Build(GSBase* owner, guiControl* parent, const char* okCaption, const char* cancelCaption) {
    // Without a parent nothing else would hold the pair, so it joins the owner's top-level
    // controls.
    if (!parent) owner->Controls().Add(this);
    UpdateAbsoluteRect();
    mOK = new GMPOKCAN_Btn(this, true, {0, 0}, okCaption);
    // A button is 10 x 10 until its buffers and pictures are set up, so its width may be read only
    // after this call. With an OK button 120 wide and a Cancel button 130 wide, Cancel starts at
    // 120 and the pair becomes 250 wide.
    mOK->CreateBuffers();
    const float okWidth = mOK->Rect().x2 - mOK->Rect().x1;
    mCancel = new GMPOKCAN_Btn(this, false, {okWidth, 0}, cancelCaption);
    mCancel->CreateBuffers();
    const float cancelWidth = mCancel->Rect().x2 - mCancel->Rect().x1;
    mRect.x2 = mRect.x1 + okWidth + cancelWidth;
    // The height comes from the OK button alone.
    mRect.y2 = mRect.y1 + (mOK->Rect().y2 - mOK->Rect().y1);
    UpdateAbsoluteRect();
}

bool GMP_OKCancel::QueryChecked(bool isOK) {
    if (!mListener) return false;
    // Byte 0 tells the listener which button is meant (1 for OK) and byte 1 takes its answer. The
    // array lives on the stack, so the listener must answer before it returns and must not keep
    // the pointer. Without an answer the button counts as unchecked.
    uint8_t query[2] = {uint8_t(isOK ? 1 : 0), 0};
    mListener->HandleMessage(GuiMsgMakeNotify(this, MsgQueryChecked, reinterpret_cast<intptr_t>(query)));
    return query[1] != 0;
}

GMPOKCAN_Btn::GMPOKCAN_Btn(GMP_OKCancel* pair, bool isOK, const guiPoint& at, const char* caption)
    : guiStateButton(isOK ? "BtnOK" : "BtnCancel", pair, guiRect{at.x, at.y, at.x + 10, at.y + 10}, pair),
      mPair(pair),
      mIsOK(isOK ? 1 : 0),
      mCaption(caption ? caption : "") {}

GMPOKCAN_Btn::~GMPOKCAN_Btn() {
    // The looks only borrow the two textures, so they are cleared before the release.
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = nullptr;
    GuiReleaseTexture(mTexNormal);
    GuiReleaseTexture(mTexHover);
}

void GMPOKCAN_Btn::OnClick() {
    // The sender is the pair and not the button, so a listener compares it with its GMP_OKCancel
    // and tells the buttons apart by message id. Without a listener the click is dropped.
    if (guiMessageHandler* l = mPair->Listener())
        l->HandleMessage(GuiMsgMakeNotify(mPair, mIsOK ? GMP_OKCancel::MsgOK : GMP_OKCancel::MsgCancel, 0));
}

// Nothing is stored: the listener is asked on each call, so the state follows its data.
bool GMPOKCAN_Btn::IsChecked() { return mPair->QueryChecked(mIsOK != 0); }

void GMPOKCAN_Btn::SetupStates() {
    guiStateButton::SetupStates();
    if (mIsOK) {
        if (!mTexNormal) mTexNormal = GuiTextureOrAssert("GUI\\MP\\Popup\\BtnOK", "mTexNormal");
        if (!mTexHover) mTexHover = GuiTextureOrAssert("GUI\\MP\\Popup\\BtnOKHov", "mTexHover");
    } else {
        if (!mTexNormal) mTexNormal = GuiTextureOrAssert("GUI\\MP\\Popup\\BtnCancel", "mTexNormal");
        if (!mTexHover) mTexHover = GuiTextureOrAssert("GUI\\MP\\Popup\\BtnCancelHov", "mTexHover");
    }
    for (int s = 0; s < kStates; ++s) {
        GuiButtonLook& l = mLooks[s];
        // States 0 and 1 take the normal picture and 2 to 4 the hover one, so a checked button
        // looks the same as a hovered one.
        l.Background = s <= 1 ? mTexNormal : mTexHover;
        l.Caption = mCaption;
    }
    // Disabled fades picture and caption alike to half alpha.
    mLooks[0].BackgroundColor = kDisabled;
    mLooks[0].CaptionColor = kDisabled;
    SizeTo(*this, mTexNormal);
}

void GMPOKCAN_Btn::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    // Lifts the caption 5 pixels above the base position.
    out->y -= 5;
}

// ---- plain popup button ----

GMPPop_SimpleButton::GMPPop_SimpleButton(guiControl* parent, const guiPoint& at, guiMessageHandler* listener,
                                         const char* caption)
    : guiStateButton("btnTestVoice", parent, guiRect{at.x, at.y, at.x + 10, at.y + 10}, listener),
      mCaption(caption ? caption : "") {}

GMPPop_SimpleButton::~GMPPop_SimpleButton() {
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = nullptr;
    GuiReleaseTexture(mTexNormal);
    GuiReleaseTexture(mTexHover);
}

void GMPPop_SimpleButton::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTexNormal) mTexNormal = GuiTextureOrAssert("Gui\\MP\\Popup\\SimpleBtn", "mTexNormal");
    if (!mTexHover) mTexHover = GuiTextureOrAssert("Gui\\MP\\Popup\\SimpleBtnHov", "mTexHover");
    for (int s = 0; s < kStates; ++s) {
        GuiButtonLook& l = mLooks[s];
        // Disabled (0) has no picture, so just the caption remains; normal and checked share one
        // picture, and both hover states the other.
        l.Background = s == 0 ? nullptr : s <= 2 ? mTexNormal : mTexHover;
        l.Caption = mCaption;
    }
    // The size comes from the normal picture in every state, even the disabled one that does not
    // show it.
    SizeTo(*this, mTexNormal);
}
