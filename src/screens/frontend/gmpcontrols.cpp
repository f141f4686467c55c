/*
 * Builds and draws the fixed parts of a front-end screen: title bar, main buttons, menu items and
 * logo. The title and the buttons add themselves to the owner's control list in their
 * constructors. Buttons start with a provisional rectangle and take their real size in
 * SetupStates, once their pictures are loaded. A click goes back to the owner as the button's
 * index. The logo is no control: Init must run first, then Update places its pieces for the
 * current mTime and Render draws them.
 */
#include "screens/frontend/gmpcontrols.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gsmpbase.h"

QUARN_DEFINE_TYPE_TAG(GMP_Title)
QUARN_DEFINE_TYPE_TAG(GMP_MainButton)
QUARN_DEFINE_TYPE_TAG(GMP_MenuItem)

my_string FrontEndUpper(const char* text) {
    // Null gives an empty caption, so callers may pass a missing text straight through.
    std::string s = text ? text : "";
    UpperCaseText(s);
    return my_string(s.c_str());
}

namespace {

// Returns a std::string by value, so the c_str() taken in a constructor's initialiser list lives
// until the base constructor has returned. "Btn%i" with 3 gives "Btn3"; anything beyond 31
// characters is cut.
std::string Numbered(const char* format, int i) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    return name;
}

// The five state records of a front-end button: the normal picture for
// disabled, normal and checked, the hover picture for both hover states;
// one caption, greyed when disabled.
void SetLooks(guiStateButton& b, DTexture* normal, DTexture* hover, const my_string& caption,
              uint32_t disabledCaption) {
    for (int s = 0; s < guiStateButton::kStates; ++s) {
        GuiButtonLook& l = b.Look(s);
        l.Background = s == 3 || s == 4 ? hover : normal;
        l.Caption = caption;
    }
    // Only the disabled state gets its own caption colour here; the other four keep the colour
    // they had before the call.
    b.Look(0).CaptionColor = disabledCaption;
}

// Keeps the top-left corner and takes the picture's size.
void SizeTo(guiControl& c, float left, float top, DTexture* t) {
    c.SetRect({left, top, left + TexImageWidth(t), top + TexImageHeight(t)});
    c.UpdateAbsoluteRect();
}

}  // namespace

// ---- title bar ----

GMP_Title::GMP_Title(GSMPBase* owner, const char* caption)
    : guiControl("Title", nullptr, guiRect{0, 0, 10, 10}, nullptr), mOwner(owner) {
    // The base got a 10 x 10 placeholder because the bar's height is known only after its left
    // texture is loaded.
    mCaption = FrontEndUpper(caption);
    mTexLeft = GuiTextureOrAssert("GUI\\MP\\TitleL", "mTexLeft");
    mTexTile = GuiTextureOrAssert("GUI\\MP\\TitleM", "mTexTile");
    mTexRight = GuiTextureOrAssert("GUI\\MP\\TitleR", "mTexRight");
    // Flooring the middle keeps the bar on whole pixels in odd widths: 1025 gives 512, so the bar
    // runs from 182 to 842.
    const float mid = std::floor(float(owner->Width()) / 2);
    mRect = {mid - 330, 14, mid + 330, 14 + TexImageHeight(mTexLeft)};
    UpdateAbsoluteRect();
    mPieces = new VertexBufferList(false);
    for (int i = 0; i < 3; ++i) mPieces->Append(new guiVertexBuffer(false, 4, GuiTriangleFan));
    mInner = new guiShadePanel;
    // Each character is a quad of 4 vertices and 6 indices, so 64 characters take 256 and 384.
    // Rebuild passes the same limit when it fills the buffer.
    mCaptionVb = new guiVertexBuffer(false, 4 * kCaptionChars, 6 * kCaptionChars, GuiTriangleList);
    owner->Controls().Add(this);
}

GMP_Title::~GMP_Title() {
    delete mPieces;
    delete mInner;
    delete mCaptionVb;
    delete mSubTextVb;
    GuiReleaseTexture(mTexLeft);
    GuiReleaseTexture(mTexTile);
    GuiReleaseTexture(mTexRight);
}

// The buffer is sized for exactly this text, so it is replaced on each call: 5 characters take 20
// vertices and 30 indices. It stays blank until Rebuild fills it. An empty or null text leaves no
// buffer, which sends Rebuild back to the centred caption.
void GMP_Title::SetSubText(const char* text) {
    mSubText = text ? text : "";
    delete mSubTextVb;
    mSubTextVb = nullptr;
    const int n = mSubText.Length;
    if (n > 0) mSubTextVb = new guiVertexBuffer(false, 4 * n, 6 * n, GuiTriangleList);
    mDirty = true;
}

void GMP_Title::Rebuild() {
    const guiRect& r = mAbsRect;
    AddThreeSliceBar(*mPieces, 0, r, mTexLeft, mTexTile, mTexRight, 0xFFFFFFFFu, 65);
    const guiRect inner{r.x1 + 7, r.y1 + 7, r.x2 - 7, r.y2 - 3};
    // The shade is set in by 7 pixels left, right and top but 3 at the bottom. With the 660-pixel
    // bar it is 646 wide, and the second argument becomes 129.2.
    mInner->SetBand(inner, 0.2f * (inner.x2 - inner.x1));
    const float cy = (inner.y1 + inner.y2) / 2;
    if (mSubText.IsEmpty() || !mSubTextVb) {
        mCaptionAt = {(inner.x1 + inner.x2) / 2, cy};
        if (GuiFontLarge)
            mCaptionVb->SetTextCentered(mCaptionAt, mCaption.c_str(), 0xFFFFFFFFu, GuiFontLarge, kCaptionChars);
    } else {
        // Without its font a text is skipped and its anchor keeps the value from an earlier
        // Rebuild.
        if (GuiFontLarge) {
            mCaptionAt = {r.x1 + 7 + 100, cy - float(GuiFontLarge->Height() / 2)};
            mCaptionVb->SetText(mCaptionAt, mCaption.c_str(), 0xFFFFFFFFu, GuiFontLarge, kCaptionChars);
        }
        if (GuiFontMedium) {
            mSubTextAt = {r.x2 - 7 - 50, cy - float(GuiFontMedium->Height() / 2)};
            // The anchor is the text's right end, 57 pixels inside the bar. The character limit
            // equals the length SetSubText allocated for.
            mSubTextVb->SetTextRight(mSubTextAt, mSubText.c_str(), 0xFF5C84AEu, GuiFontMedium, mSubText.Length);
        }
    }
    mDirty = false;
}

void GMP_Title::OnDraw(int phase) {
    if (phase != 0) return;
    // Later pieces cover earlier ones: the shade lies at the back and the texts on top.
    mInner->Draw();
    mPieces->Draw();
    mCaptionVb->Draw();
    if (!mSubText.IsEmpty() && mSubTextVb) mSubTextVb->Draw();
}

// ---- main buttons ----

GMP_MainButton::GMP_MainButton(GSMPBase* owner, int index, int kind, const guiRect& rect, const char* caption)
    : guiStateButton(Numbered("Btn%i", index).c_str(), nullptr, rect, nullptr),
      mOwner(owner),
      mIndex(index),
      mKind(std::clamp(kind, 0, 3)) {
    mCaption = FrontEndUpper(caption);
    owner->Controls().Add(this);
}

GMP_MainButton::~GMP_MainButton() {
    // The five looks borrow two textures that this class owns. They are cleared before the release
    // so that none is left pointing at a released texture when the base destructor runs.
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = nullptr;
    GuiReleaseTexture(mTexNormal);
    GuiReleaseTexture(mTexHover);
}

void GMP_MainButton::OnClick() { mOwner->OnMainButton(mIndex); }

void GMP_MainButton::SetupStates() {
    // The base goes first so that the looks, size and font set below are the ones that remain.
    guiStateButton::SetupStates();
    static const char* const kTextures[4][2] = {
        {"GUI\\MP\\MainBtnLeft", "GUI\\MP\\MainBtnLeftHov"},
        {"GUI\\MP\\MainBtnRight", "GUI\\MP\\MainBtnRightHov"},
        {"GUI\\MP\\MainBtnLeftSm", "GUI\\MP\\MainBtnLeftSmHov"},
        {"GUI\\MP\\MainBtnRightSm", "GUI\\MP\\MainBtnRightSmHov"},
    };
    // The constructor clamped mKind to 0..3, so it is always a valid row. The null test keeps a
    // repeated call from loading the texture a second time.
    if (!mTexNormal) mTexNormal = GuiTextureOrAssert(kTextures[mKind][0], "mTexNormal");
    if (!mTexHover) mTexHover = GuiTextureOrAssert(kTextures[mKind][1], "mTexHover");
    SetLooks(*this, mTexNormal, mTexHover, mCaption, 0x80D0D0D0u);
    SizeTo(*this, mRect.x1, mRect.y1, mTexNormal);
    mFont = GuiFontMedium;
}

void GMP_MainButton::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    // Sets the caption 10 pixels lower than the base class would.
    out->y += 10;
}

// ---- menu items ----

GMP_MenuItem::GMP_MenuItem(GSMPBase* owner, int index, const guiPoint& anchor, const char* caption)
    : guiStateButton(Numbered("MenuItem%i", index).c_str(), nullptr,
                     guiRect{anchor.x - 5, anchor.y - 5, anchor.x + 5, anchor.y + 5}, nullptr),
      mOwner(owner),
      mIndex(index),
      mAnchor(anchor) {
    mCaption = FrontEndUpper(caption);
    owner->Controls().Add(this);
}

GMP_MenuItem::~GMP_MenuItem() {
    // As in the main button, the looks only borrow these textures and are cleared before the
    // release.
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = nullptr;
    GuiReleaseTexture(mTexNormal);
    GuiReleaseTexture(mTexHover);
}

void GMP_MenuItem::OnClick() { mOwner->OnMenuItem(mIndex); }

void GMP_MenuItem::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTexNormal)
        mTexNormal = GuiTextureOrAssert(mIndex == 0 ? "GUI\\MP\\MMI" : "GUI\\MP\\MenuItem", "mTexNormal");
    if (!mTexHover)
        mTexHover = GuiTextureOrAssert(mIndex == 0 ? "GUI\\MP\\MMIHov" : "GUI\\MP\\MenuItemHov", "mTexHover");
    SetLooks(*this, mTexNormal, mTexHover, mCaption, 0x80FFFFFFu);
    // Never shown by a menu item: gives the caption buffer room for 32
    // characters, so a longer caption set later still fits.
    Look(2).Caption = "01234567890123456789012345678901";
    // A disabled item also fades its picture, to alpha 0x80 (128 of 255), where a main button
    // changes only its caption.
    Look(0).BackgroundColor = 0x80FFFFFFu;
    if (mIndex == 0) mFont = GuiFontMedium;
    const float w = TexImageWidth(mTexNormal), h = TexImageHeight(mTexNormal);
    // Works from mAnchor and not from the current rectangle, so repeated calls cannot make the
    // item drift. An anchor at x 200 with a picture 76 wide puts the left edge at 162.
    SizeTo(*this, RoundHalfUp(mAnchor.x - w / 2), RoundHalfUp(mAnchor.y - h / 2), mTexNormal);
}

// ---- logo ----

GMP_Logo::GMP_Logo(GSMPBase* owner) : mOwner(owner) {}

GMP_Logo::~GMP_Logo() {
    // FreeBuffers nulls what it deletes, so it may already have been called before destruction.
    FreeBuffers();
    for (DTexture** t : {&mTexPlain, &mTexGlowLeft, &mTexGlowRight, &mTexGlowCenter}) GuiReleaseTexture(*t);
    for (DTexture*& t : mTexBolts) GuiReleaseTexture(t);
}

uint32_t GMP_Logo::GlowAlpha(float time) {
    // Time is in radians and the absolute value makes the pulse repeat every pi: 0 gives 0, 1
    // gives 214 and about 1.57 gives the peak near 255.
    return uint32_t(std::clamp(int(std::fabs(std::sin(time)) * 255.0f), 0, 255));
}

void GMP_Logo::Init() {
    mTexBolts[0] = GuiTextureOrAssert("GUI\\MP\\Logo\\Bolts1", "mTexBolts[0]");
    // The loops in Update and Render run to this count, not to kMaxBolts, so the slots after the
    // first stay unused.
    mBoltCount = 1;
    mTexGlowCenter = GuiTextureOrAssert("GUI\\MP\\Logo\\GlowC", "mTexGlowCenter");
    mTexGlowLeft = GuiTextureOrAssert("GUI\\MP\\Logo\\GlowL", "mTexGlowLeft");
    mTexGlowRight = GuiTextureOrAssert("GUI\\MP\\Logo\\GlowR", "mTexGlowRight");
    mTexPlain = GuiTextureOrAssert("GUI\\MP\\Logo\\LogoText", "mTexPlain");
    auto quad = [] { return new guiVertexBuffer(true, 4, GuiTriangleFan); };
    mLogoVb = quad(), mGlowLeftVb = quad(), mGlowRightVb = quad(), mGlowCentreVb = quad();
    for (int i = 0; i < mBoltCount; ++i) mBoltVb[i] = quad();
    const float W = float(mOwner->Width()), H = float(mOwner->Height());
    const float w = TexImageWidth(mTexPlain), h = TexImageHeight(mTexPlain);
    // A first, unrounded position, so that LogoRect has a value before Update replaces it with
    // whole pixels.
    mLogoRect = {W / 2 - w / 2, H / 2 - h / 2, W / 2 + w / 2, H / 2 + h / 2};
}

void GMP_Logo::Update() {
    // No logo buffer means that Init has not run or FreeBuffers has, so there is nothing to place.
    if (!mLogoVb) return;
    const float W = float(mOwner->Width()), H = float(mOwner->Height());
    const float w = RoundHalfUp(TexImageWidth(mTexPlain)), h = RoundHalfUp(TexImageHeight(mTexPlain));
    // Centres the logo anew on each call, so a changed window size is picked up. A 400 x 100 logo
    // in a 1024 x 768 window starts at 312, 334.
    const float left = RoundHalfUp(W / 2 - w / 2), top = RoundHalfUp(H / 2 - h / 2);
    mLogoRect = {left, top, left + w, top + h};
    AddTexturedRect(mLogoVb, {left, top}, mTexPlain, 0xFFFFFFFFu, 65);
    AddTexturedRect(mGlowLeftVb, {left - 4, top - 3}, mTexGlowLeft, 0xFFFFFFFFu, 65);
    // Aligned by its right edge, which ends 6 pixels beyond the logo's; the left glow starts 4
    // pixels before it.
    AddTexturedRect(mGlowRightVb, {mLogoRect.x2 - TexImageWidth(mTexGlowRight) + 6, top - 2}, mTexGlowRight,
                    0xFFFFFFFFu, 65);
    const guiPoint centre{RoundHalfUp((mLogoRect.x1 + mLogoRect.x2) / 2), RoundHalfUp((mLogoRect.y1 + mLogoRect.y2) / 2)};
    // The only piece that depends on mTime: the alpha goes into the top byte over white, so time 1
    // gives 0xD6FFFFFF.
    AddTexturedRectCentered(mGlowCentreVb, {centre.x - 9, centre.y}, mTexGlowCenter,
                            (GlowAlpha(mTime) << 24) | 0xFFFFFFu, 81);
    for (int i = 0; i < mBoltCount; ++i)
        AddTexturedRectCentered(mBoltVb[i], centre, mTexBolts[i], 0xFFFFFFFFu, 65);
}

void GMP_Logo::Render() {
    // Bolts are drawn first and the logo text last, so the text stays on top of the glows. The
    // null tests let Render run without buffers.
    for (int i = 0; i < mBoltCount; ++i)
        if (mBoltVb[i]) mBoltVb[i]->Draw();
    for (guiVertexBuffer* b : {mGlowLeftVb, mGlowRightVb, mGlowCentreVb, mLogoVb})
        if (b) b->Draw();
}

void GMP_Logo::FreeBuffers() {
    // Nulling each pointer makes a second call harmless and turns Update and Render into no-ops
    // until buffers exist again.
    for (guiVertexBuffer** b : {&mLogoVb, &mGlowLeftVb, &mGlowRightVb, &mGlowCentreVb}) {
        delete *b;
        *b = nullptr;
    }
    for (guiVertexBuffer*& b : mBoltVb) {
        delete b;
        b = nullptr;
    }
}
