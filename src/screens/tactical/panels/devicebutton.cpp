/*
 * Turns the state of one battle device into a HUD button and supplies the framed block such
 * buttons sit in. The switching functions go through DeviceAvailability, which also keeps null
 * away from SwitchAsPlayer. A derived button sets its textures, then BuildLayout creates the
 * buffers and takes the size from them. From then on the before pass of OnUpdate lets
 * UpdateFromDevice set the look, mark and fractions, and Rebuild turns those fields into the
 * vertex data OnDraw draws. The frame panel keeps RebuildFrame and DrawFrame apart from its
 * overrides so that derived panels can add their own geometry.
 */
#include "screens/tactical/panels/devicebutton.h"

#include <algorithm>
#include <cmath>

#include "basic/core/common.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/utypes.h"

QUARN_DEFINE_TYPE_TAG(GSTacDeviceButton)
QUARN_DEFINE_TYPE_TAG(GSTacOwnDevicePanel)

// ---------------------------------------------------------------- helpers

int DeviceWeaponKind(const TDevice* device) {
    const UDeviceType* t = device ? device->DevType() : nullptr;
    return t && device->Category == 1 ? t->v.weapon.End[0].effect : 0;
}

bool DeviceHasSupply(const TDevice* device) {
    if (!device || device->Category != 1 || !device->UDev) return true;
    const UDeviceType* t = device->DevType();
    if (!t || t->v.weapon.End[0].effect != 1 || t->v.weapon.CountDec == 0) return true;
    return device->UDev->Count > 0;
}

// Conditions 0 and 1 are the two values that do not mean lost. Condition 1 gives 2 whatever the
// supply, and condition 0 gives 2 as well once DeviceHasSupply fails, so an empty weapon can be
// switched neither on nor off by hand.
int DeviceAvailability(const TDevice* device) {
    if (!device || (device->Condition != 0 && device->Condition != 1)) return 0;
    if (device->Condition == 1 || !DeviceHasSupply(device)) return 2;
    return 1;
}

namespace {

void SwitchAsPlayer(TDevice* device, bool on) {
    if (device->Ship) device->Ship->ClearCommand(true);
    device->SetActive(on, true);
}

}  // namespace

void ToggleDevice(TDevice* device) {
    if (DeviceAvailability(device) != 1) return;
    SwitchAsPlayer(device, !device->IsActive());
}

void SwitchDeviceOn(TDevice* device) {
    if (DeviceAvailability(device) == 1 && !device->IsActive()) SwitchAsPlayer(device, true);
}

void SwitchDeviceOff(TDevice* device) {
    if (DeviceAvailability(device) == 1 && device->IsActive()) SwitchAsPlayer(device, false);
}

std::string DeviceCaption(const TDevice* device) {
    const UDeviceType* t = device ? device->DevType() : nullptr;
    if (!t) return {};
    std::string s = t->DisplayName.empty() ? t->Name : t->DisplayName;
    UpperCaseText(s);
    return s;
}

// ---------------------------------------------------------------- button

namespace {

// One limit for buffer size, measuring and SetText: if they differed, a long caption would be
// centred by a width other than the one drawn.
constexpr int kCaptionChars = 16;
// Indexed by mLook, as ARGB: the first byte is the alpha, 0x80 or about half for the disabled look
// and full for loading and loaded.
constexpr uint32_t kLookCaption[5] = {0x80D0D0D0u, 0xCCD0D0D0u, 0xCCFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

float TextHeight(const guiFont* f) { return f ? float(int(float(f->CellHeight()) * f->Scale())) : 0.0f; }
float Measure(const guiFont* f, const char* text, int chars) { return f ? float(f->Measure(text, chars)) : 0.0f; }

}  // namespace

GSTacDeviceButton::GSTacDeviceButton(const char* name, guiControl* parent, const guiRect& rect,
                                     guiMessageHandler* listener)
    : guiButton(name, parent, rect, listener), mFont(PanelFont()) {}

GSTacDeviceButton::~GSTacDeviceButton() {
    delete mBar;
    for (guiVertexBuffer*& b : mBkg) delete b;
    delete mBoxVb;
    delete mMarkVb;
    delete mCaptionVb;
    for (DTexture** t : {&mTexBkg, &mTexBkgDis, &mTexBkgHover, &mTexBkgLoad, &mTexBox, &mTexBoxDis, &mTexBoxHover})
        GuiReleaseTexture(*t);
}

// Meant to run once, after the textures are set: it creates the buffers with new and reads the
// size from mTexBkg and mTexBox. mCaptionVb doubles as the sign that it has run, which Rebuild and
// OnDraw test.
void GSTacDeviceButton::BuildLayout() {
    for (guiVertexBuffer*& b : mBkg) b = new guiVertexBuffer(true, 4, GuiTriangleFan);
    if (mBoxSide != 0) {
        mBoxVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
        mMarkVb = PanelTextBuffer(1);
    }
    mCaptionVb = PanelTextBuffer(kCaptionChars);
    float barH = 0;
    if (mShowBar) {
        mBar = new guiQuarnProgressBar(guiRect{0, 0, 10, 10});
        mBar->LoadTextures(0);
        mBar->mMaximum = 1;
        mBar->mValue = 1;
        barH = mBar->mRect.y2 - mBar->mRect.y1;
    }
    const float w = PanelTexW(mTexBkg) + (mBoxSide != 0 ? PanelTexW(mTexBox) : 0.0f);
    const float h = PanelTexH(mTexBkg) + barH;
    // The top left corner stays and the size passed to the constructor is replaced: a 90 x 14
    // background with a 19 wide box and no bar gives 109 x 14.
    mRect = guiRect{mRect.x1, mRect.y1, mRect.x1 + w, mRect.y1 + h};
    UpdateAbsoluteRect();
    mDirty = true;
}

void GSTacDeviceButton::OnUpdate(float dt, bool before) {
    guiButton::OnUpdate(dt, before);
    if (!before) return;
    UpdateFromDevice(dt);
    mDirty = true;
}

void GSTacDeviceButton::Rebuild() {
    mDirty = false;
    if (!mCaptionVb) return;  // BuildLayout has not run
    const guiRect& r = mAbsRect;
    const float bottom = r.y1 + PanelTexH(mTexBkg);
    float mx1 = r.x1, mx2 = r.x2, bx = 0;
    const float bw = PanelTexW(mTexBox);
    // mx1 to mx2 is the part left for background and caption, bx the box's left edge. A button
    // from 5 to 114 with a 19 wide box at the right gets mx2 = bx = 95.
    if (mBoxSide == 1) mx2 = r.x2 - bw, bx = r.x2 - bw;
    if (mBoxSide == 2) mx1 = r.x1 + bw, bx = r.x1;
    const int look = std::clamp(mLook, 0, 4);
    const bool hover = mHover && Enabled();
    DTexture* bkg = mTexBkg;
    DTexture* box = mTexBox;
    switch (look) {
        case 0: bkg = mTexBkgDis, box = mTexBoxDis; break;
        case 1: break;
        case 2: bkg = hover ? mTexBkgHover : mTexBkg, box = hover ? mTexBoxHover : mTexBox; break;
        case 3: bkg = nullptr, box = mTexBoxHover; break;
        default: bkg = mTexBkgLoad, box = mTexBoxHover; break;
    }
    if (mBoxVb) {
        mBoxVb->mVisible = false;
        if (box) AddTexturedRect(mBoxVb, guiPoint{bx, r.y1}, box, 0xFFFFFFFFu, 65);
    }
    // Loading fills two buffers and the other looks one, so without hiding them first the second
    // half would stay on screen after the look changes.
    for (guiVertexBuffer* b : mBkg) b->mVisible = false;
    if (look != 3) {
        if (bkg) AddTexturedRect(mBkg[0], guiPoint{mx1, r.y1}, bkg, 0xFFFFFFFFu, 65);
    } else if (mTexBkgHover && mTexBkgLoad) {
        // The loaded image grows from the box side (the left without a box).
        const float f = mLoadFraction;
        const bool fromRight = mBoxSide == 1;
        // s is the seam. From 10 to 110 with f = 0.25 it lies at 35 when loading from the left and
        // at 85 from the right; the loaded part is 25 wide either way.
        const float s = fromRight ? mx2 - (mx2 - mx1) * f : mx1 + (mx2 - mx1) * f;
        DTexture* left = fromRight ? mTexBkgHover : mTexBkgLoad;
        DTexture* right = fromRight ? mTexBkgLoad : mTexBkgHover;
        AddSplitBar(mBkg[0], left, mBkg[1], right, guiRect{mx1, r.y1, mx2, bottom}, s);
    }
    mCaptionColour = mBlink && GSTactical::Instance ? GSTactical::Instance->PulseColour() : kLookCaption[look];
    mCaptionVb->mVisible = false;
    const float th = TextHeight(mFont);
    const float ty = r.y1 + ((bottom - r.y1) - th) * 0.5f;
    if (!mCaption.empty() && mFont) {
        const float tw = Measure(mFont, mCaption.c_str(), kCaptionChars);
        float x = mx1 + ((mx2 - mx1) - tw) * 0.5f;
        // Beside a box the caption is pushed against it, 3 units before a right box or 2 after a
        // left one, instead of being centred.
        if (mBoxSide == 1) x = mx2 - tw - 3;
        if (mBoxSide == 2) x = mx1 + 2;
        mCaptionVb->SetText(guiPoint{x, ty}, mCaption.c_str(), mCaptionColour, mFont, kCaptionChars);
    }
    if (mMarkVb) {
        mMarkVb->mVisible = false;
        if (mBoxChar != 0 && mFont) {
            const char mark[2] = {mBoxChar, 0};
            const float cw = Measure(mFont, mark, 1);
            mMarkVb->SetText(guiPoint{bx + (bw - cw) * 0.5f, ty}, mark, 0xFFFFFFFFu, mFont, 1);
        }
    }
    if (mBar) {
        const float bh = mBar->mRect.y2 - mBar->mRect.y1;
        mBar->SetRect(guiRect{r.x1, bottom, r.x2, bottom + bh});
        mBar->mValue = std::min(mBarValue, mBar->mMaximum);
        // An unusable device, one out of supply included, turns the bar critical however full it
        // is.
        mBar->mState = DeviceAvailability(mDevice) == 1 ? GuiGaugeNormal : GuiGaugeCritical;
        mBar->mDirty = true;
        // The bar was created without a parent, so the button rebuilds it here and draws it in
        // OnDraw.
        mBar->Rebuild();
    }
}

void GSTacDeviceButton::OnDraw(int phase) {
    if (phase != 0 || !mCaptionVb) return;
    for (guiVertexBuffer* b : mBkg)
        if (b->mVisible) b->Draw();
    if (mBoxVb && mBoxVb->mVisible) mBoxVb->Draw();
    if (!mCaption.empty() && mCaptionVb->mVisible) mCaptionVb->Draw();
    if (mBoxChar != 0 && mMarkVb && mMarkVb->mVisible) mMarkVb->Draw();
    if (mBar) mBar->Draw();
}

void GSTacDeviceButton::GetTooltip(const guiPoint&, my_string& out) {
    out = "";
    const UDeviceType* t = mDevice ? mDevice->DevType() : nullptr;
    if (!Enabled() || !t) return;
    // The text key is the type's name behind a slash; GetDescription uses a hyphen instead. A
    // disabled button or one without a type leaves the text empty.
    out = GetText(("/" + t->Name).c_str());
}

void GSTacDeviceButton::GetDescription(const guiPoint&, my_string& out) {
    out = "";
    const UDeviceType* t = mDevice ? mDevice->DevType() : nullptr;
    if (!Enabled() || !t) return;
    out = TextOrKey(("-" + t->Name).c_str());
}

// ---------------------------------------------------------------- panel frame

namespace {

constexpr int kPanelCaptionChars = 24;
constexpr const char* kFrameFile = "GSTacOwnDevicePanel";

}  // namespace

GSTacOwnDevicePanel::GSTacOwnDevicePanel(float width, const char* name, guiControl* parent,
                                         guiMessageHandler* listener)
    : guiControl(name, parent, guiRect{0, 0, 10, 10}, listener), mCaption(name) {
    const float h = parent ? parent->Rect().y2 - parent->Rect().y1 : 10.0f;
    mRect = guiRect{0, 0, width, h};
    UpdateAbsoluteRect();
    CreateHeader();
}

GSTacOwnDevicePanel::~GSTacOwnDevicePanel() {
    delete mHead;
    delete mCaptionVb;
    delete mLineVb;
    delete mGradientVb;
    GuiReleaseTexture(mTexHeadLeft);
    GuiReleaseTexture(mTexHeadTile);
    GuiReleaseTexture(mTexHeadRight);
}

void GSTacOwnDevicePanel::CreateHeader() {
    mTexHeadLeft = PanelTexture("Gui\\Tactics\\ManualPanel\\BlockHeadLeft", "mTexHeadLeft", kFrameFile, __LINE__);
    mTexHeadTile = PanelTexture("Gui\\Tactics\\ManualPanel\\BlockHeadTile", "mTexHeadTile", kFrameFile, __LINE__);
    mTexHeadRight = PanelTexture("Gui\\Tactics\\ManualPanel\\BlockHeadRight", "mTexHeadRight", kFrameFile, __LINE__);
    mHead = new VertexBufferList(true);
    // 96 vertices and 144 indices are 4 and 6 for each of the kPanelCaptionChars = 24 characters,
    // so the sizes must change with that limit.
    mCaptionVb = new guiVertexBuffer(true, 96, 144, GuiTriangleList);
    mLineVb = new guiVertexBuffer(true, 4, GuiLineList);
    mGradientVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
}

bool GSTacOwnDevicePanel::GetPoint(const char*, guiPoint* out) {
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) * 0.5f, mAbsRect.y1 + PanelTexH(mTexHeadTile) * 0.5f};
    return true;
}

void GSTacOwnDevicePanel::RebuildFrame() {
    const guiRect& r = mAbsRect;
    const float hb = r.y1 + PanelTexH(mTexHeadTile);
    if (mTexHeadLeft && mTexHeadTile && mTexHeadRight)
        AddThreeSliceFrame(*mHead, guiRect{r.x1, r.y1, r.x2, hb}, mTexHeadLeft, mTexHeadTile, mTexHeadRight,
                           0xFFFFFFFFu);
    mCaptionVb->mVisible = false;
    if (!mCaption.empty() && PanelFont())
        mCaptionVb->SetText(guiPoint{r.x1 + 4, r.y1 + ((hb - r.y1) - PanelTextHeight()) * 0.5f}, mCaption.c_str(),
                            0xCCFFFFFFu, PanelFont(), kPanelCaptionChars);
    // A line list reads the points in pairs: a long line one pixel in from the left edge, then a
    // two pixel tick at the edge's lower end.
    const guiPoint line[4] = {{r.x1 + 1, hb - 1}, {r.x1 + 1, r.y2 - 1}, {r.x1, r.y2 - 3}, {r.x1, r.y2 - 1}};
    mLineVb->SetLines(line, 4, 0xFF5C84AEu, 66);
    mGradientVb->SetRect(guiRect{r.x1 + 2, hb, r.x2 - 1, r.y2 - 1}, 0x805C84AEu, nullptr);
    // SetRect was given one colour for the whole rectangle; clearing the alpha at the top edge
    // makes it fade in from the header downwards. hb is the top edge passed to SetRect, so the
    // comparison finds the upper vertices.
    for (int i = 0; i < mGradientVb->mVtxCnt; ++i)
        if (mGradientVb->Vertices[i].y <= hb) mGradientVb->Vertices[i].color = 0x005C84AEu;
}

void GSTacOwnDevicePanel::Rebuild() {
    RebuildFrame();
    mDirty = false;
}

void GSTacOwnDevicePanel::DrawFrame() {
    mHead->Draw();
    mLineVb->Draw();
    mGradientVb->Draw();
    if (!mCaption.empty() && mCaptionVb->mVisible) mCaptionVb->Draw();
}

void GSTacOwnDevicePanel::OnDraw(int phase) {
    if (phase == 0) DrawFrame();
}
