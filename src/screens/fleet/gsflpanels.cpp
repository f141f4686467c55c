/*
 * Builds the fleet screen's panels: an upper display with a 3D ship preview and an information
 * column, and a lower page that switches between the captain and the other officers. The selected
 * ship lives in the owning GSFleet, and the panels copy texts, skills and medals from it when
 * SetShip or ShipChanged is called. Rebuild then turns those copies into vertex buffers in screen
 * coordinates, and the draw methods submit the buffers. Paragraph and officer items learn their
 * height in Rebuild and report it to their list in the next Update. Parents need their rectangle
 * set before their children are made, because the children size themselves from it.
 */
#include "screens/fleet/gsflpanels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "engine/effects/defxbase.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/richtext/guirichtext.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/fleet/gsfleet.h"
#include "screens/frame/screencolours.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSFL_SDPageBtn)
QUARN_DEFINE_TYPE_TAG(GSFL_ShipDisplayBase)
QUARN_DEFINE_TYPE_TAG(GSFL_ShipDisplay)
QUARN_DEFINE_TYPE_TAG(GSFL_DeviceInfo)
QUARN_DEFINE_TYPE_TAG(GSFL_SIBtn)
QUARN_DEFINE_TYPE_TAG(GSFL_SISkCB)
QUARN_DEFINE_TYPE_TAG(GSFL_SIMedal)
QUARN_DEFINE_TYPE_TAG(GSFL_SICaptain)
QUARN_DEFINE_TYPE_TAG(GSFL_SINPCs)
QUARN_DEFINE_TYPE_TAG(GSFL_ShipInfo)
const TypeTag GSFL_DevInfoItem::Class = NewTypeTag();
const TypeTag GSFL_SINPC::Class = NewTypeTag();

// Palette handed to SetColorCodedText together with its size of 2. The {1} that CodedLine puts in
// front of a name refers to this table, so label and name get different colours.
const uint32_t GSFL_ShipInfo::kColours[2] = {0xCCFFFFFFu, 0xCCBAE0F9u};

namespace {

constexpr uint32_t kBlue = 0xFF80C0FFu;

// Rounds to the nearest integer with halves going up, also below zero: 2.5 gives 3, 2.4 gives 2
// and -1.5 gives -1. A plain cast would cut towards zero instead.
int Whole(float v) { return int(std::floor(v + 0.5f)); }
// Falls back to 12 pixels when a font is not loaded, so the layout sums built on line heights
// still work.
float LineOf(const guiFont* f) { return f ? float(f->Height()) : 12.0f; }

std::string Upper(const std::string& s) { return UpperName(s.c_str()); }

// "<label>: {1}<name>" with the name's braces escaped.
std::string CodedLine(const char* labelKey, const std::string& name) {
    return Upper(std::string(GetText(labelKey)) + ": {1}" + fleet::EscapeColourCodes(name));
}
// Gives an empty string for no officer or a rank outside 1 to kRankCount. RankNames is indexed by
// the rank itself, so entry 0 is not used here. A rank without a name falls back to a generated
// key, so rank 3 becomes "rank_3".
std::string RankText(const UNPC* c) {
    if (!c || c->Rank < 1 || c->Rank > kRankCount) return "";
    const std::string rank = RankNames[c->Rank].empty() ? "rank_" + std::to_string(c->Rank) : RankNames[c->Rank];
    return CodedLine("fltcap_SICapRank", rank);
}
// A null officer asks for the key "fltnpc_0". The 32 bytes hold the prefix and a full 32-bit
// number with its sign.
std::string NpcText(const UNPC* c) {
    char key[32];
    std::snprintf(key, sizeof key, "fltnpc_%i", c ? c->ID : 0);
    return Upper(GetText(key));
}

// Writes the four edges as a line list, which takes its points in pairs, so each corner appears
// twice: 4 edges make 8 points. The buffer passed in needs room for 8 vertices.
void Outline(guiVertexBuffer* b, const guiRect& r, uint32_t colour) {
    const guiPoint p[8] = {{r.x1, r.y1}, {r.x2, r.y1}, {r.x2, r.y1}, {r.x2, r.y2},
                           {r.x2, r.y2}, {r.x1, r.y2}, {r.x1, r.y2}, {r.x1, r.y1}};
    b->SetLines(p, 8, colour, 65);
    b->mPrimitive = GuiLineList;
}

// The three looks of a button ("<stem>", "<stem>Hov", "<stem>Sel"), loaded
// once and held while the button lives.
void LoadLooks(DTexture* (&t)[3], const char* stem) {
    static const char* const kSuffix[3] = {"", "Hov", "Sel"};
    // Filled entries are skipped, so running SetupStates again takes no second reference to a
    // texture, and the one release per entry in ReleaseLooks stays balanced.
    for (int i = 0; i < 3; ++i)
        if (!t[i]) t[i] = GuiTextureOrAssert((std::string(stem) + kSuffix[i]).c_str(), "mTex[i]");
}
void ReleaseLooks(DTexture* (&t)[3]) {
    for (DTexture*& x : t) GuiReleaseTexture(x);
}

// The caller owns the viewer it gets back; GSFL_ShipDisplayBase deletes it in its destructor and
// tests for null before each use.
TShipViewer* DefaultViewer(float x, float y, float w, float h) {
    // The preview is a scene of its own: without the effect system and the
    // device there is nothing to draw it with.
    if (!::EfxBase || !::DS) return nullptr;
    auto* v = new TShipViewer;
    v->Init(x, y, w, h);
    return v;
}

}  // namespace

// Null when there is no officer, no game or manager, or when Face lies outside 0 to kCaptainCount
// - 1. The panels keep the result without releasing it, so treat it as borrowed from the manager.
DTexture* CaptainFace(const UNPC* npc) {
    if (!npc || !TheGame || !TheGame->npcManager || npc->Face < 0 || npc->Face >= kCaptainCount) return nullptr;
    return TheGame->npcManager->GetFace(npc->Face);
}

// Returns null and logs the path when no icon can be had. Otherwise the reference obtained from
// GetTexture passes to the caller, who has to release it.
DTexture* ShipClassIcon(const std::string& cls) {
    DTexture* icon = nullptr;
    // The class name is checked before it becomes part of a file path; a name that fails the check
    // never reaches the texture loader.
    if (fleet::SafePathPiece(cls) && DS) icon = DTexture::GetTexture(DS, ("Gui\\Fleet\\ShipIcons\\" + cls).c_str());
    if (!icon) LogPrint("fleet screen: no ship icon \"Gui\\Fleet\\ShipIcons\\%s\"", cls.c_str());
    return icon;
}

// Replaceable hook for making the preview. It is read once, in the display's constructor, so a
// replacement has to be set before that. Both a null hook and a null result are accepted and leave
// the display without a preview.
TShipViewer* (*GSFL_ShipDisplayBase::MakeViewer)(float, float, float, float) = DefaultViewer;

// ---------------------------------------------------------------- page buttons

GSFL_SDPageBtn::GSFL_SDPageBtn(GSFL_ShipDisplay* display, int index)
    : guiStateButton(index ? "PageBtn1" : "PageBtn0", display, guiRect{0, 0, 10, 10}, display),
      mDisplay(display), mIndex(index) {}

GSFL_SDPageBtn::~GSFL_SDPageBtn() { ReleaseLooks(mTex); }

// States 1 and 3 take the plain and the hover texture and the remaining ones from 2 up take the
// selected texture. State 0 keeps whatever the base class gave it.
void GSFL_SDPageBtn::SetupStates() {
    guiStateButton::SetupStates();
    LoadLooks(mTex, mIndex ? "Gui\\Fleet\\PageBtnRight" : "Gui\\Fleet\\PageBtnLeft");
    DTexture* const* t = mTex;
    const std::string caption = GetTextUpper(mIndex ? "fltcap_PageConfig" : "fltcap_PageInfo");
    for (int s = 1; s < kStates; ++s) {
        mLooks[s].Background = s == 1 ? t[0] : s == 3 ? t[1] : t[2];
        mLooks[s].Caption = caption.c_str();
    }
    SetTooltipKeys(this, mIndex ? "flttt_PageConfig" : "flttt_PageInfo");
    const guiRect r = Rect();
    // Keeps the corner the display chose and replaces the 10-pixel placeholder size with that of
    // the texture.
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(t[0]), r.y1 + TexImageHeight(t[0])});
}

// The button keeps no pressed state of its own. It compares its index with the screen's Page, so
// the two page buttons cannot disagree about which page is open.
bool GSFL_SDPageBtn::IsChecked() { return mDisplay->Owner()->Page == mIndex; }
void GSFL_SDPageBtn::OnClick() { mDisplay->Owner()->SetPage(mIndex); }

// ---------------------------------------------------------------- ship display

GSFL_ShipDisplayBase::GSFL_ShipDisplayBase(guiScreen* screen)
    : guiControl("ShipDisp", nullptr, guiRect{0, 0, 10, 10}, nullptr) {
    mTexSpot = GuiTextureOrAssert("Gui\\Fleet\\SlotSpot", "mTexSlotSpot");
    const float W = float(screen->Width()), H = float(screen->Height());
    // On a 1024 x 768 screen this gives 325, 18, 996, 298: the height scales with the screen,
    // while the side margins stay fixed. GSFL_ShipInfo uses the same formula for its top edge, so
    // change both together.
    SetRect(guiRect{325, 18, W - 28, float(Whole(H * 280 / 768 + 18))});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
    // The buffers and the preview below are sized from the absolute rectangle, so the control has
    // to be on the screen and updated first.
    const guiRect& a = AbsRect();
    const int R = Whole((a.y2 - a.y1) / 56), C = Whole((a.x2 - a.x1) / 56);
    // Room for the grid lines with two spare in each direction, two vertices a line. A display of
    // 671 x 280 gives R = 5 and C = 12, so 42 vertices, while Rebuild needs 12 + 5 lines or 34
    // vertices.
    mGrid = new guiVertexBuffer(false, ((R + 2) + (C + 2)) * 2, GuiLineList);
    mOutline = new guiVertexBuffer(false, 8, GuiLineList);
    // Three bands share their inner edges, so 8 vertices are enough; each band takes two
    // triangles, making 18 indices.
    mBkg = new guiVertexBuffer(false, 8, 18, GuiTriangleList);
    // Sized for 64 characters at 4 vertices and 6 indices each. The limit of 64 passed to SetText
    // in Rebuild has to match.
    mNameBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mTypeBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    for (auto*& b : mSpots) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mPages = new GSFL_DeviceInfo(this);
    // In screen coordinates. The top 30 pixels leave space for the name, and the 245 on the right
    // clear the information column, which begins 237 pixels from the right edge. A display at 325,
    // 18, 996, 298 gets a preview of 418 x 242.
    mPreview = {a.x1 + 8, a.y1 + 30, a.x2 - 245, a.y2 - 8};
    mViewer = MakeViewer ? MakeViewer(mPreview.x1, mPreview.y1, mPreview.x2 - mPreview.x1, mPreview.y2 - mPreview.y1)
                         : nullptr;
}

GSFL_ShipDisplayBase::~GSFL_ShipDisplayBase() {
    // The preview scene goes with the display (with its ship).
    delete mViewer;
    GuiReleaseTexture(mTexSpot);
    for (auto* b : {mGrid, mOutline, mBkg, mNameBuf, mTypeBuf}) delete b;
    for (auto* b : mSpots) delete b;
}

// Takes the texts now and does not follow the ship afterwards, so a new name shows only after
// another call. A null ship empties both lines, the information page and the preview.
void GSFL_ShipDisplayBase::ShowShipOf(UShip* ship) {
    mName = ship ? Upper(std::string(GetText("fltcap_ShipName")) + ": " + ship->GetName()) : "";
    mType = ship ? Upper(std::string(GetText("fltcap_ShipType")) + ": " +
                         // The type's display name: the text of its name, looked
                         // up when shown.
                         (ship->ShipType ? NameText(ship->ShipType->Name.c_str()) : ""))
                 : "";
    mPages->ShowShipInfo(ship);
    if (mViewer) mViewer->SetShip(ship);
    SetDirty();
}

void GSFL_ShipDisplayBase::GetTooltip(const guiPoint& local, my_string& out) {
    // mPreview is kept in screen coordinates, so the local point is moved there first. The right
    // and bottom edges do not count as inside.
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    if (p.x >= mPreview.x1 && p.x < mPreview.x2 && p.y >= mPreview.y1 && p.y < mPreview.y2) out = GetText("fltt_Ship3D");
    else out = "";
}

bool GSFL_ShipDisplayBase::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    if (mViewer) mViewer->SelectSlot(0);
    // The press counts as handled even when there is no viewer to pass it to.
    return true;
}

// Works on the call with before set and ignores the other one, so the viewer and the pulse advance
// by dt once. The display is marked dirty each time because the spot colour follows the pulse and
// the spot positions follow the viewer's markers, and both are baked into the buffers by Rebuild.
void GSFL_ShipDisplayBase::OnUpdate(float dt, bool before) {
    if (!before) return;
    if (mViewer) mViewer->Update(dt);
    mPulse.Advance(dt);
    SetDirty();
}

void GSFL_ShipDisplayBase::Rebuild() {
    const guiRect& a = AbsRect();
    std::vector<guiPoint> lines;
    // The grid starts half a cell in from the edge and repeats every 56 pixels. With the left edge
    // at 325 the lines stand at 353, 409, 465 and so on, up to but not including the right edge.
    for (float x = std::floor(a.x1 + 28.5f); x < a.x2; x += 56) lines.insert(lines.end(), {{x, a.y1}, {x, a.y2}});
    for (float y = std::floor(a.y1 + 28.5f); y < a.y2; y += 56) lines.insert(lines.end(), {{a.x1, y}, {a.x2, y}});
    // mGrid keeps the capacity it got in the constructor, so surplus lines are dropped instead of
    // written past its end. Taking off n % 2 keeps the points in complete pairs.
    const int n = std::min<int>(int(lines.size()), mGrid->mVtxCap);
    mGrid->SetLines(lines.data(), n - n % 2, 0x805C84AEu, 65);
    mGrid->mPrimitive = GuiLineList;
    Outline(mOutline, a, kEdge);
    // Three bands fading from the edges to black over the middle 100 pixels.
    const float x0 = a.x1 + 0.5f, x1 = a.x2 - 0.5f, y0 = a.y1 + 0.5f, y1 = a.y2 - 0.5f;
    // Left end of the black middle band. With edges at 325.5 and 995.5 the centre is 660.5, so the
    // band runs from 610.5 to 710.5.
    const float M = (x0 + x1) / 2 - 50;
    const float xs[4] = {x0, M, M + 100, x1};
    const uint32_t cs[4] = {0x805C84AEu, 0x80000000u, 0x80000000u, 0x805C84AEu};
    mBkg->mVtxCnt = 8;
    // Vertices 0 to 3 form the top row and 4 to 7 the bottom row, left to right. The indices below
    // depend on this numbering.
    for (int i = 0; i < 4; ++i) {
        mBkg->Vertices[i] = {xs[i], y0, cs[i], 0, 0};
        mBkg->Vertices[4 + i] = {xs[i], y1, cs[i], 0, 0};
    }
    mBkg->mIdxCnt = 18;
    for (int i = 0; i < 3; ++i) {
        // Band i has its top corners at i and i + 1 and its bottom corners at i + 4 and i + 5.
        // Band 0 thus becomes the triangles 0, 1, 4 and 1, 5, 4.
        const uint16_t q[6] = {uint16_t(i), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 5), uint16_t(i + 4)};
        std::copy(q, q + 6, mBkg->Indices + i * 6);
    }
    mBkg->mPrimCnt = 6;
    // The vertices are written straight into the buffer instead of through one of its Set methods,
    // so the texture, blend, visibility and dirty flag have to be set by hand as well.
    mBkg->mTexture = nullptr;
    mBkg->mBlend = 65;
    mBkg->mVisible = true;
    mBkg->mDirty = true;
    // Cleared before the test for a ship, so that no spots are left over from an earlier rebuild
    // when nothing is shown.
    mSpotCount = 0;
    if (Shown()) {
        mNameBuf->SetText({a.x1 + 6, a.y1 + 6}, mName.c_str(), kWhite, GuiFontLarge, 64);
        mTypeBuf->SetText({a.x1 + 16, a.y1 + 6 + LineOf(GuiFontLarge) + 2}, mType.c_str(), kBlue, GuiFontMedium, 64);
        // The pulse goes into the top byte as alpha over plain white: an alpha of 128 gives
        // 0x80FFFFFF. It has to stay within 0 to 255, as higher bits would be shifted out.
        mSpotColour = (mPulse.Alpha() << 24) | 0xFFFFFFu;
        // The slot may have more mount points than there are spots.
        const TDeviceSlot* slot = mViewer ? mViewer->SelectedSlotInfo : nullptr;
        if (slot && slot->NumAngles > kMaxSpots && slot != mOverflowLogged)
            LogPrint("ship display: the slot has %d mount points, spots on the first %d", slot->NumAngles, kMaxSpots);
        // Remembers the slot last seen, so the message appears once per selection. Without it the
        // log would get a line on every update, since OnUpdate makes the display dirty each time.
        // Selecting another slot, or none, arms the message again.
        mOverflowLogged = slot;
        // Bounds the marker count to the size of mSpots; no viewer or a negative count gives zero
        // spots.
        const int spots = mViewer ? std::clamp(mViewer->MarkerCount, 0, kMaxSpots) : 0;
        for (int i = 0; i < spots; ++i) {
            const TSlotMarker& m = mViewer->SlotMarkers[i];
            // Marker positions count from the corner of the viewer's rectangle, so its origin is
            // added to get screen coordinates.
            AddTexturedRectCentered(mSpots[i], {m.x + mViewer->ViewRect[0], m.y + mViewer->ViewRect[1]}, mTexSpot,
                                    mSpotColour, 69);
        }
        mSpotCount = spots;
    }
    guiControl::Rebuild();
}

// The order is the stacking order: grid and shading at the back, then the preview, the texts over
// it and the spots on top. Without a ship just the empty frame is drawn.
void GSFL_ShipDisplayBase::OnDraw(int phase) {
    if (phase != 0) return;
    mGrid->Draw();
    mBkg->Draw();
    mOutline->Draw();
    if (!Shown()) return;
    if (mViewer) mViewer->Render();
    mNameBuf->Draw();
    mTypeBuf->Draw();
    for (int i = 0; i < mSpotCount; ++i) mSpots[i]->Draw();
}

// The base constructor has by now placed the display and made the information pages, whose
// rectangle positions the page buttons below.
GSFL_ShipDisplay::GSFL_ShipDisplay(GSFleet* owner) : GSFL_ShipDisplayBase(owner), mOwner(owner) {
    mTexPageBkg = GuiTextureOrAssert("Gui\\Fleet\\PageBtnBkg", "mTexPageBkg");
    mPageBkg = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    const guiRect& a = AbsRect();
    // The strip behind the buttons ends where the information column begins and stands on the
    // display's bottom edge. These are coordinates within the display; Rebuild works out the same
    // spot in screen coordinates, so both have to move together.
    const float bx = Pages()->Rect().x1 - TexImageWidth(mTexPageBkg), by = (a.y2 - a.y1) - TexImageHeight(mTexPageBkg);
    for (int i = 0; i < 2; ++i) {
        mButtons[i] = new GSFL_SDPageBtn(this, i);
        // Only the corner matters here. The 10-pixel size is a placeholder until SetupStates reads
        // the texture size.
        mButtons[i]->SetRect({bx + (i ? 139.0f : 21.0f), by + 3, bx + (i ? 149.0f : 31.0f), by + 13});
        mButtons[i]->CreateBuffers();
        mButtons[i]->UpdateAbsoluteRect();
    }
}

GSFL_ShipDisplay::~GSFL_ShipDisplay() {
    GuiReleaseTexture(mTexPageBkg);
    delete mPageBkg;
}

// Reads the selection live, whereas the name, type and preview hold what the last SetShip stored.
// SetShip therefore has to follow each change of SelectedShip, or the old texts stay up with the
// new ship.
UShip* GSFL_ShipDisplay::Shown() const { return mOwner->SelectedShip; }

void GSFL_ShipDisplay::SetShip() { ShowShipOf(mOwner->SelectedShip); }

void GSFL_ShipDisplay::Rebuild() {
    const guiRect& a = AbsRect();
    AddTexturedRect(mPageBkg, {Pages()->AbsRect().x1 - TexImageWidth(mTexPageBkg), a.y2 - TexImageHeight(mTexPageBkg)},
                    mTexPageBkg, kWhite, 65);
    GSFL_ShipDisplayBase::Rebuild();
}

void GSFL_ShipDisplay::OnDraw(int phase) {
    GSFL_ShipDisplayBase::OnDraw(phase);
    if (phase == 0 && Shown()) mPageBkg->Draw();
}

// ---------------------------------------------------------------- information items

GSFL_DevInfoItem::GSFL_DevInfoItem(int kind, float margin, const std::string& label, const std::string& value,
                                   int rating, DTexture* picture)
    : mKind(kind), mMargin(margin), mLabel(label), mValue(value), mRating(rating), mPicture(picture) {
    // Takes a reference of its own, so the caller can release its one straight after making the
    // item, as ShowDeviceInfo does.
    if (mPicture) mPicture->AddRef();
    mBox0 = GuiTextureOrAssert("GUI\\Fleet\\Box0", "mTexBox0");
    mBox1 = GuiTextureOrAssert("GUI\\Fleet\\Box1", "mTexBox1");
    // One character more than the text, so an empty string still gives a buffer of non-zero size.
    // Each character takes 4 vertices and 6 indices: a label of 5 letters gets 24 and 36.
    const int tl = int(mLabel.size()) + 1, tv = int(mValue.size()) + 1;
    mText = new guiVertexBuffer(false, 4 * tl, 6 * tl, GuiTriangleList);
    mValueBuf = new guiVertexBuffer(false, 4 * tv, 6 * tv, GuiTriangleList);
    mPictureBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    for (auto*& b : mBoxes) b = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    // For a paragraph this is just a starting value. Its real height is known once Rebuild has
    // wrapped the text, and Update passes it on from there.
    mContent = mReported = GetHeight();
}

GSFL_DevInfoItem::~GSFL_DevInfoItem() {
    // One reference back: the cache and other holders keep the picture.
    GuiReleaseTexture(mPicture);
    GuiReleaseTexture(mBox0);
    GuiReleaseTexture(mBox1);
    for (auto* b : {mText, mValueBuf, mPictureBuf}) delete b;
    for (auto* b : mBoxes) delete b;
}

// A paragraph answers with the height already reported, not the one just measured, so the list
// sees a steady value until Update announces a change. The one-line kinds add their margin to the
// small font's height: margin 8 and a 12-pixel line give 20.
float GSFL_DevInfoItem::GetHeight() {
    switch (mKind) {
        case Title:
        case LabelText:
        case LabelRating: return mMargin + LineOf(GuiFontSmall);
        case Paragraph: return mMargin + mReported;
        case Picture: return mMargin + TexImageHeight(mPicture);
        default: return 10;
    }
}

void GSFL_DevInfoItem::GetTooltip(const guiPoint&, my_string& out) { out = GetText("fltt_InfoPage"); }

// Second half of the paragraph's sizing. Rebuild measures into mContent; here the new height
// becomes the reported one and the list is told to lay out again. Once the two are equal nothing
// more happens, so the exact float comparison settles after one pass.
void GSFL_DevInfoItem::Update(float) {
    if (mKind == Paragraph && mContent != mReported) {
        mReported = mContent;
        SetDirty();
        if (List()) List()->RaiseLevel(2);
    }
}

void GSFL_DevInfoItem::Rebuild() {
    const guiRect& r = mRect;
    const float y = r.y1 + mMargin;
    switch (mKind) {
        case Title: mText->SetText({r.x1, y}, mLabel.c_str(), kBlue, GuiFontSmall, -1); break;
        case Paragraph:
            // Wraps the text to the item's width and returns the height used without the margin,
            // which GetHeight adds.
            mContent = ParseParagraphText(mParagraph, {r.x1, y}, r.x2 - r.x1, mValue.c_str(), "GUI\\Fleet\\InfoPics",
                                          GuiFontSmall, GuiFontSmall, RichTextColors, 0, nullptr);
            break;
        case Picture:
            // Centred in the part of the item below the margin, not in the whole rectangle.
            AddTexturedRectCentered(mPictureBuf, {(r.x1 + r.x2) / 2, (y + r.y2) / 2}, mPicture, kWhite, 65);
            break;
        case LabelText:
            mText->SetText({r.x1, y}, mLabel.c_str(), 0xFFE0E0E0u, GuiFontSmall, -1);
            // Values start in a fixed column 100 pixels from the left, as do the rating boxes
            // below, so a wider label would run into them.
            mValueBuf->SetText({r.x1 + 100, y}, mValue.c_str(), kBlue, GuiFontSmall, -1);
            break;
        case LabelRating: {
            mText->SetText({r.x1, y}, mLabel.c_str(), 0xFFE0E0E0u, GuiFontSmall, -1);
            // Centres the boxes on the text line, rounded to a whole offset: a line of 15 and a
            // box of 10 give 2.5, which becomes 3.
            const float top = y + std::floor((LineOf(GuiFontSmall) - TexImageHeight(mBox0)) / 2 + 0.5f);
            // Draws six boxes, the first mRating of them filled: a rating of 4 fills boxes 0 to 3.
            // Zero or less fills none, and 6 or more fills the whole row.
            for (int i = 0; i < 6; ++i)
                AddTexturedRect(mBoxes[i], {r.x1 + 100 + i * (TexImageWidth(mBox0) + 1), top}, i < mRating ? mBox1 : mBox0,
                                kBlue, 69);
            break;
        }
        default: break;
    }
    guiListItem::Rebuild();
}

// Has to mirror Rebuild: each kind draws just the buffers that Rebuild fills for it, since the
// others were created but never given content.
void GSFL_DevInfoItem::Draw() {
    switch (mKind) {
        case Title: mText->Draw(); break;
        case Paragraph: mParagraph.Draw(); break;
        case Picture: mPictureBuf->Draw(); break;
        case LabelText:
            mText->Draw();
            mValueBuf->Draw();
            break;
        case LabelRating:
            mText->Draw();
            for (auto* b : mBoxes) b->Draw();
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- information pages

GSFL_DeviceInfo::GSFL_DeviceInfo(guiControl* parent) : guiControl("DevInfo", parent, guiRect{0, 0, 10, 10}, parent) {
    const float PW = parent->Rect().x2 - parent->Rect().x1, PH = parent->Rect().y2 - parent->Rect().y1;
    // A column 220 pixels wide, 17 in from the right, top and bottom of the parent. In a display
    // of 671 x 280 it covers 434, 17 to 654, 263. The constants w and h below repeat this size and
    // have to change with it.
    SetRect({PW - 237, 17, PW - 17, PH - 17});
    UpdateAbsoluteRect();
    const float w = 220, h = PH - 34, L = LineOf(GuiFontLarge);
    // Holds 64 characters, the same limit that Rebuild passes to SetText for the title.
    mTitle = new guiVertexBuffer(false, 4 * 64, 6 * 64, GuiTriangleList);
    mBkg = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mOutline = new guiVertexBuffer(false, 8, GuiLineList);
    // The list starts below the title line and ends 6 pixels before the scroll bar, which fills
    // the last 20 pixels of the column.
    mList = new guiList("lstItems", this, {6, 8 + L, w - 26, h - 6}, this);
    mBar = new guiQuarnScrollBar(GuiBarRightListB, "sbItems", this, {w - 20, 8 + L, w, h - 6}, mList);
    mList->SetScrollBar(mBar);
    mList->SyncScrollBar();
    mTooltip = GetText("fltt_InfoPage");
}

GSFL_DeviceInfo::~GSFL_DeviceInfo() {
    for (auto* b : {mTitle, mBkg, mOutline}) delete b;
}

// Common first step of both pages. The build count lets ShowDeviceInfo tell a page that was
// emptied on purpose from one that was never filled.
void GSFL_DeviceInfo::Clear(const std::string& title) {
    mTitleText = title;
    mList->DeleteAllItems();
    ++mBuilds;
    SetDirty();
}

void GSFL_DeviceInfo::ShowShipInfo(UShip* ship) {
    // Nothing to do if this ship's page is already up. The test compares pointers, so changes
    // inside the same ship do not refresh the text. A shown device forces a rebuild even for the
    // same ship.
    if (ship == mShip && !mDevice) return;
    mShip = ship;
    // At most one of mShip and mDevice is set, and that tells which page is up; ShowDeviceInfo
    // does the reverse.
    mDevice = nullptr;
    Clear(GetTextUpper("fltcap_ShipInfo"));
    if (!ship) return;
    char key[160];
    std::snprintf(key, sizeof key, "scinf-%s", ship->ShipType ? ship->ShipType->Name.c_str() : "");
    mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::Paragraph, 0, "", Upper(GetText(key)), 0));
}

void GSFL_DeviceInfo::ShowDeviceInfo(UDeviceType* d) {
    if (d && d == mDevice) return;
    // With no device, the first call still builds a page with just the title. Later calls return
    // here as long as neither a ship nor a device is shown.
    if (!d && !mDevice && !mShip && mBuilds > 0) return;
    mDevice = d;
    mShip = nullptr;
    Clear(GetTextUpper("fltcap_DeviceInfo"));
    if (!d) return;
    // The civilization is looked up only for an index inside the table; otherwise a null name goes
    // to DevicePictureName.
    const char* civ = Universe && d->Civilization >= 0 && d->Civilization < kCivilizationCount
                          ? Universe->Civilizations[d->Civilization].Name.c_str()
                          : nullptr;
    const std::string pic = fleet::DevicePictureName(d, civ);
    if (!pic.empty() && DS) {
        if (DTexture* t = DTexture::GetTexture(DS, ("Gui\\Fleet\\Pic\\" + pic).c_str())) {
            mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::Picture, 0, "", "", 0, t));
            // The item has added its own reference by now, so the one from GetTexture is given
            // back. Skipping this would keep the picture loaded after the item is gone.
            t->Release();
        }
    }
    // The text table answers a key it lacks with the key itself: keep it.
    const std::string titleKey = "/" + d->Name;
    mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::Title, 8, Upper(GetText(titleKey.c_str())), "", 0));
    bool first = true;
    // Gives the first data row 4 pixels of space and each later one 2, so four rows get 4, 2, 2,
    // 2. Each call counts as a row, so call it once per item.
    auto margin = [&] {
        const float m = first ? 4.0f : 2.0f;
        first = false;
        return m;
    };
    auto text = [&](const char* key, const std::string& value) {
        mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::LabelText, margin(), GetTextUpper(key), Upper(value), 0));
    };
    auto rating = [&](const char* key, float value) {
        mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::LabelRating, margin(), GetTextUpper(key), "",
                                            fleet::RatingBoxes(value)));
    };
    // The category decides which member of d->v is read, so a new case has to read the member that
    // belongs to its category. An unknown category adds no data rows, leaving the picture, title
    // and description.
    switch (d->Category) {
        case 1:
            text("fltcap_distat_Category", d->Info_Category);
            rating("fltcap_distat_Damage", d->v.weapon.Info_Damage);
            rating("fltcap_distat_RateofFire", d->v.weapon.Info_RateOfFire);
            rating("fltcap_distat_Precision", d->v.weapon.Info_Precision);
            break;
        case 2:
            rating("fltcap_distat_Defense", d->v.shield.Info_Defense);
            rating("fltcap_distat_Integrity", d->v.shield.Info_Integrity);
            rating("fltcap_distat_Emission", d->Info_Emission);
            break;
        case 3:
            rating("fltcap_distat_Speed", d->v.engine.Info_Speed);
            text("fltcap_distat_Size", d->Info_Size);
            rating("fltcap_distat_Emission", d->Info_Emission);
            break;
        case 4:
            text("fltcap_distat_Category", d->Info_Category);
            rating("fltcap_distat_Efficiency", d->v.other.Info_Efficiency);
            text("fltcap_distat_Size", d->Info_Size);
            rating("fltcap_distat_Emission", d->Info_Emission);
            break;
        default: break;
    }
    mList->AddItem(new GSFL_DevInfoItem(GSFL_DevInfoItem::Paragraph, 8, "", Upper(GetText(("devinf-" + d->Name).c_str())), 0));
}

void GSFL_DeviceInfo::Rebuild() {
    const guiRect& a = AbsRect();
    Outline(mOutline, a, kEdge);
    mBkg->SetRect({a.x1 + 0.5f, a.y1 + 0.5f, a.x2 - 0.5f, a.y2 - 0.5f}, 0x60000000u, nullptr);
    mBkg->mBlend = 65;
    mTitle->SetText({a.x1 + 4, a.y1 + 4}, mTitleText.c_str(), kBlue, GuiFontMedium, 64);
    guiControl::Rebuild();
}

void GSFL_DeviceInfo::OnDraw(int phase) {
    if (phase != 0) return;
    mBkg->Draw();
    mOutline->Draw();
    mTitle->Draw();
}

// ---------------------------------------------------------------- captain page buttons

GSFL_SIBtn::GSFL_SIBtn(GSFL_ShipInfo* page, int index)
    : guiStateButton(index ? "btn1" : "btn0", page, guiRect{0, 0, 10, 10}, page), mPage(page), mIndex(index) {}

GSFL_SIBtn::~GSFL_SIBtn() { ReleaseLooks(mTex); }

void GSFL_SIBtn::SetupStates() {
    guiStateButton::SetupStates();
    LoadLooks(mTex, mIndex ? "GUI\\Fleet\\SIBtnRight" : "GUI\\Fleet\\SIBtnLeft");
    DTexture* const* t = mTex;
    const std::string caption = GetTextUpper(mIndex ? "fltcap_NPCs" : "fltcap_General");
    for (int s = 1; s < kStates; ++s) {
        mLooks[s].Background = s == 1 ? t[0] : s == 3 ? t[1] : t[2];
        mLooks[s].Caption = caption.c_str();
    }
    mTooltip = GetText(mIndex ? "fltt_btnCharacters" : "fltt_btnGeneral");
    // The two tabs sit at fixed places along the page's top edge, and the textures give their
    // size.
    const float x = mIndex ? 169 : 10;
    SetRect({x, 4, x + TexImageWidth(t[0]), 4 + TexImageHeight(t[0])});
    // The tab's background and caption are placed from its screen
    // rectangle: without this both tabs sat on the page's corner at the
    // size the button was made with, the caption centred on a 10-pixel box.
    UpdateAbsoluteRect();
}

// The open tab is kept in the page alone, which is why the page has to mark the tabs dirty when it
// changes.
bool GSFL_SIBtn::IsChecked() { return mPage->Tab() == mIndex; }
void GSFL_SIBtn::OnClick() { mPage->SetTab(mIndex); }

GSFL_SISkCB::GSFL_SISkCB(GSFL_SICaptain* panel, int index)
    : guiStateButton(("SkCB" + std::to_string(index)).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel), mIndex(index) {}

GSFL_SISkCB::~GSFL_SISkCB() { ReleaseLooks(mTex); }

void GSFL_SISkCB::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("Gui\\Fleet\\SkCB", "mTexSkCB");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("Gui\\Fleet\\SkCBHov", "mTexSkCBHov");
    if (!mTex[2]) mTex[2] = GuiTextureOrAssert("Gui\\Fleet\\SkCBX", "mTexSkCBX");
    DTexture *n = mTex[0], *h = mTex[1], *x = mTex[2];
    // One texture for each state from 0 to 4: states 2 and 4 show the crossed box and 3 the hover
    // one. State 0 shares the plain box with state 1 and is set apart by the half-transparent
    // colour below.
    DTexture* looks[kStates] = {n, n, x, h, x};
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = looks[s];
    mLooks[0].BackgroundColor = 0x80FFFFFFu;
    mTooltip = GetText("fltt_SkillUpgrade");
    const guiRect r = Rect();
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(n), r.y1 + TexImageHeight(n)});
}

bool GSFL_SISkCB::IsChecked() { return mPanel->RaisedSkill() == mIndex; }
void GSFL_SISkCB::OnClick() {
    // A box that is already crossed ignores clicks. SpendSkillPoint makes its own check as well,
    // so a point cannot be spent twice through another box.
    if (!IsChecked()) mPanel->SpendSkillPoint(mIndex);
}

GSFL_SIMedal::GSFL_SIMedal(GSFL_SICaptain* panel, int index)
    : guiStateButton(("Medal" + std::to_string(index)).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel), mIndex(index) {}

GSFL_SIMedal::~GSFL_SIMedal() { ReleaseLooks(mTex); }

void GSFL_SIMedal::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("Gui\\Fleet\\Medals\\MedalNorm", "mTexNorm");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("Gui\\Fleet\\Medals\\MedalHov", "mTexHov");
    if (!mTex[2]) mTex[2] = GuiTextureOrAssert("Gui\\Fleet\\Medals\\MedalSel", "mTexSel");
    DTexture *n = mTex[0], *h = mTex[1], *s = mTex[2];
    // State 0 has no background, but the medal icon is set for every state and stays visible.
    DTexture* looks[kStates] = {nullptr, n, s, h, s};
    for (int i = 0; i < kStates; ++i) {
        mLooks[i].Background = looks[i];
        mLooks[i].Icon = mMedal;
    }
    const guiRect r = Rect();
    // The hover texture sets the size here, not the plain one, and Rebuild of the captain panel
    // spaces the medals by it.
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(h), r.y1 + TexImageHeight(h)});
}

// The texture is stored first because SetupStates copies it into the looks. It is not released
// here: the captain panel holds the reference in mMedalTex.
void GSFL_SIMedal::SetMedal(DTexture* texture) {
    mMedal = texture;
    CreateBuffers();
}

bool GSFL_SIMedal::IsChecked() { return mPanel->SelectedMedal() == mIndex; }
void GSFL_SIMedal::OnClick() { mPanel->SelectMedal(mIndex); }

// ---------------------------------------------------------------- captain panel

GSFL_SICaptain::GSFL_SICaptain(GSFL_ShipInfo* page)
    : guiControl("Captain", page, guiRect{14, 24, page->Rect().x2 - page->Rect().x1 - 6, page->Rect().y2 - page->Rect().y1 - 6},
                 page),
      mPage(page) {
    static const char* const kKeys[6] = {"fltcap_SISkillPoints", "fltcap_SIMilitary",      "fltcap_SIScience",
                                         "fltcap_SIEngineering", "fltcap_SISkillPtAvail", "fltcap_SIMedals"};
    // Rebuild uses these by position: 0 heads the skills, 1 to 3 name the skill rows, 4 announces
    // a free point and 5 heads the medals.
    for (int i = 0; i < 6; ++i) mLabels[i] = GetTextUpper(kKeys[i]);
    UpdateAbsoluteRect();
    for (int i = 0; i < 3; ++i) {
        mBoxes[i] = new GSFL_SISkCB(this, i);
        mBoxes[i]->CreateBuffers();
    }
    for (int i = 0; i < fleet::kMedalPlaces; ++i) {
        mMedals[i] = new GSFL_SIMedal(this, i);
        mMedals[i]->CreateBuffers();
        // Medals stay hidden until Refresh finds one for the place.
        mMedals[i]->Hide(false);
    }
    const float L50 = LineOf(GuiFontMedium), D = LineOf(GuiFontLarge) + 4;
    const float w = Rect().x2 - Rect().x1;
    // Starts right of the portrait and below the name and rank lines. The scroller for medal texts
    // is not made here, because its place is known only after a Rebuild that shows medals.
    mDescScroller = new guiTextScroller("CaptDesc", this, {140, D + 3 * L50 + 2, w + 8, D + 136}, GuiFontMedium);
}

// Releases the medal pictures loaded so far. The portrait is borrowed through CaptainFace and is
// left alone.
GSFL_SICaptain::~GSFL_SICaptain() {
    for (DTexture*& t : mMedalTex) GuiReleaseTexture(t);
}

// Copies what the panel shows from the selected ship's captain and drops choices made for the
// previous one. It has to run whenever the selected ship or its captain changes, since mCaptain is
// a plain pointer that SpendSkillPoint later writes through. A ship without a captain gives empty
// texts and zero skills.
void GSFL_SICaptain::Refresh() {
    UShip* ship = mPage->Owner()->SelectedShip;
    mCaptain = ship ? ship->Captain : nullptr;
    UNPC* c = mCaptain;
    mTitle = GetTextUpper("fltcap_SICaptain");
    mNameLine = c ? CodedLine("fltcap_SICapName", c->GetName()) : "";
    mRankLine = RankText(c);
    mDesc = c ? NpcText(c) : "";
    mDescScroller->SetText(mDesc.c_str(), "GUI\\Fleet\\InfoPics");
    mPortrait = CaptainFace(c);
    for (int i = 0; i < 3; ++i) mSkill[i] = c ? c->Skill[i] : 0;
    mRaised = -1;
    // mAssign is 0 with no point to give, 1 while a point waits to be spent and 2 once it has been
    // spent on this view. A read-only screen stays at 0, which also hides the boxes.
    mAssign = c && c->SkillPoint && !FleetScreenReadOnly ? 1 : 0;
    for (auto* b : mBoxes) {
        if (mAssign) b->Show(false);
        else b->Hide(false);
    }
    // 21 medal flags, 16 places: the first 16 held medals are shown.
    mMedalCount = 0;
    // The upper bound is included, so Medals and mMedalTex need kMedalCount + 1 entries. Held
    // medals are packed without gaps: medals 2, 5 and 9 go to places 0, 1 and 2.
    for (int i = 0; c && i <= kMedalCount && mMedalCount < fleet::kMedalPlaces; ++i) {
        if (!c->Medals[i]) continue;
        char name[48];
        std::snprintf(name, sizeof name, "Gui\\Fleet\\Medals\\%02u", unsigned(i));
        // The pictures are indexed by medal number and kept from one captain to the next, so each
        // is loaded once. Descriptions and buttons are indexed by place instead.
        if (!mMedalTex[i]) mMedalTex[i] = GuiTextureOrAssert(name, "mMedalTex[mMedalCount]");
        DTexture* t = mMedalTex[i];
        std::snprintf(name, sizeof name, "medal_desc_%02u", unsigned(i));
        mMedalDesc[mMedalCount] = GetTextUpper(name);
        mMedals[mMedalCount]->SetMedal(t);
        mMedals[mMedalCount]->Show(false);
        ++mMedalCount;
    }
    // Hides the places that the previous captain filled and this one does not.
    for (int i = mMedalCount; i < fleet::kMedalPlaces; ++i) mMedals[i]->Hide(false);
    if (mMedalScroller) mMedalScroller->Hide(false);
    mSelectedMedal = -1;
    SetDirty();
}

// Spends the captain's point on skill 0, 1 or 2. Anything but a waiting point is refused, so the
// change happens at most once between two calls of Refresh.
void GSFL_SICaptain::SpendSkillPoint(int index) {
    if (!mCaptain || mAssign != 1 || index < 0 || index > 2) return;
    mRaised = index;
    // Both the shown copy and the captain's own value go up, because Rebuild prints the copy and
    // does not read the captain again.
    ++mSkill[index];
    ++mCaptain->Skill[index];
    mCaptain->SkillPoint = 0;
    mAssign = 2;
    // The chosen box stays visible and crossed as a sign of what was raised, while the other two
    // go away.
    for (int i = 0; i < 3; ++i)
        if (i != index) mBoxes[i]->Hide(false);
    // The ship's card is updated at once, with no time passing, so that it follows the change.
    // There may be no card for the ship.
    if (GSFL_ShipCard* card = mPage->Owner()->Ships()->CardOf(mPage->Owner()->SelectedShip)) card->Update(0);
    SetDirty();
}

// The index is a place in the shown row, not a medal number, and selects the description stored
// for that place.
void GSFL_SICaptain::SelectMedal(int index) {
    if (index < 0 || index >= mMedalCount) return;
    mSelectedMedal = index;
    if (mMedalScroller) {
        mMedalScroller->SetText(mMedalDesc[index].c_str(), "GUI\\Fleet\\Medals");
        mMedalScroller->Show(false);
    }
    SetDirty();
}

// Matches the point against the areas that Rebuild last stored, in screen coordinates. The keys
// follow the order of mTips: portrait, three skill rows, medals. An area that was reset to empty
// matches nothing.
void GSFL_SICaptain::GetTooltip(const guiPoint& local, my_string& out) {
    static const char* const kKeys[5] = {"fltt_CaptainInfo", "fltt_sklMilitary", "flltt_sklScience",
                                         "flltt_sklEngineer", "fltt_MedalInfo"};
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    for (int i = 0; i < 5; ++i) {
        const guiRect& r = mTips[i];
        if (p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2) {
            out = GetText(kKeys[i]);
            return;
        }
    }
    out = "";
}

// Makes the medal text scroller once, after a Rebuild has given mMedalRect a real width. For a
// captain without medals that width is not set here, so creation can wait until a later ship. It
// stays hidden until a medal is selected.
void GSFL_SICaptain::OnUpdate(float, bool before) {
    if (!before || mMedalScroller || mMedalRect.x2 - mMedalRect.x1 <= 10) return;
    mMedalScroller = new guiTextScroller("MedalDesc", this, mMedalRect, GuiFontSmall);
    mMedalScroller->Hide(false);
}

void GSFL_SICaptain::Rebuild() {
    // The whole geometry is thrown away and made again, so each part below can be left out freely
    // when its data is missing.
    mGeo.Clear();
    const guiRect& a = AbsRect();
    const float x0 = a.x1, y0 = a.y1, x1 = a.x2, y1 = a.y2;
    const float L50 = LineOf(GuiFontMedium), L75 = LineOf(GuiFontLarge), T = y0 + L75 + 4;
    auto text = [&](const guiPoint& p, const std::string& s, uint32_t colour, guiFont* font) {
        const int n = int(s.size()) + 1;
        mGeo.AddIndexed(nullptr, colour, 4 * n, 6 * n)->SetText(p, s.c_str(), colour, font, -1);
    };
    auto coded = [&](const guiPoint& p, const std::string& s) {
        const int n = int(s.size()) + 1;
        mGeo.AddIndexed(nullptr, kWhite, 4 * n, 6 * n)
            ->SetColorCodedText({p.x, p.y, x1, p.y + L50}, s.c_str(), GSFL_ShipInfo::kColours, 2, GuiFontMedium);
    };
    // Turns a chain of points into separate segments by repeating the inner ones: 5 points give 4
    // segments and 8 vertices. The new buffer is handed to mGeo.
    auto line = [&](std::initializer_list<guiPoint> pts) {
        std::vector<guiPoint> v;
        const guiPoint* prev = nullptr;
        for (const guiPoint& p : pts) {
            if (prev) v.insert(v.end(), {*prev, p});
            prev = &p;
        }
        auto* b = new guiVertexBuffer(false, int(v.size()), GuiLineList);
        b->SetLines(v.data(), int(v.size()), kEdge, 65);
        b->mPrimitive = GuiLineList;
        mGeo.Append(b);
    };
    text({x0, y0}, mTitle, 0xFF80C0FFu, GuiFontLarge);
    mTips[0] = {x0, T, x0 + 130, T + 130};
    if (mCaptain) {
        line({{x0, T}, {x0 + 130, T}, {x0 + 130, T + 130}, {x0, T + 130}, {x0, T}});
        if (mPortrait) AddTexturedRectScaled(mGeo.AddQuad(nullptr, kWhite), {x0 + 1, T + 1, x0 + 129, T + 129}, mPortrait, kWhite, 65);
        coded({x0 + 141, T + 1}, mNameLine);
        coded({x0 + 141, T + 1 + L50 + 2}, mRankLine);
    }
    // Divider under the portrait, with a small slanted step 4 pixels down near its right end.
    line({{x0 - 5, T + 141}, {x1 - 100, T + 141}, {x1 - 96, T + 145}, {x1 + 6, T + 145}});
    text({x0, T + 145}, mLabels[0], 0xFF80C0FFu, GuiFontLarge);
    const float R1 = T + 145 + L75 + 6, R2 = R1 + L50 + 2, R3 = R2 + L50 + 2;
    const float rows[3] = {R1, R2, R3};
    float M = 0;
    // Width of the widest skill label. The numbers and boxes are placed from it, so they line up
    // in columns whatever the language. Without a font it stays 0.
    for (int i = 0; i < 3; ++i) M = std::max(M, GuiFontMedium ? float(GuiFontMedium->Measure(mLabels[1 + i].c_str(), -1)) : 0);
    for (int i = 0; i < 3; ++i) {
        text({x0, rows[i]}, mLabels[1 + i], kWhite, GuiFontMedium);
        if (mCaptain) text({x0 + M + 8, rows[i]}, std::to_string(mSkill[i]), 0xCCBAE0F9u, GuiFontMedium);
        const float lw = GuiFontMedium ? float(GuiFontMedium->Measure(mLabels[1 + i].c_str(), -1)) : 0;
        mTips[1 + i] = {x0, rows[i], x0 + lw + 10, rows[i] + L50};
    }
    if (mAssign) {
        for (int i = 0; i < 3; ++i) {
            const guiRect r = mBoxes[i]->Rect();
            // Box rectangles are relative to the panel while the rows are screen positions, so y0
            // is taken off. The size is kept from SetupStates.
            mBoxes[i]->SetRect({M + 30, rows[i] - y0 + 3, M + 30 + (r.x2 - r.x1), rows[i] - y0 + 3 + (r.y2 - r.y1)});
            mBoxes[i]->UpdateAbsoluteRect();
        }
        // The notice goes away once the point is spent, while the boxes keep their layout. It
        // reads the box's absolute rectangle, which was updated in the loop just above.
        if (mAssign == 1) {
            const guiRect b = mBoxes[0]->AbsRect();
            const int n = int(mLabels[4].size()) + 1;
            mGeo.AddIndexed(nullptr, 0xFFC0A000u, 4 * n, 6 * n)
                ->SetWrappedText({b.x2 + 6, b.y1}, mLabels[4].c_str(), 0xFFC0A000u, GuiFontMedium, x1 - (b.x2 + 6), 0, nullptr);
        }
    }
    // Reset first, so a captain without medals leaves no tooltip area behind from the one before.
    mTips[4] = {};
    if (mMedalCount > 0) {
        const float S = mAssign ? R3 + L50 + 15 : R3 + 2 * L50 + 12;
        line({{x0 - 5, S}, {x1 + 6, S}});
        text({x0, S + 4}, mLabels[5], 0xFF80C0FFu, GuiFontLarge);
        const float top = S + 4 + L75 + 6 - y0;
        for (int i = 0; i < mMedalCount; ++i) {
            const guiRect r = mMedals[i]->Rect();
            const float w = r.x2 - r.x1, h = r.y2 - r.y1;
            // Fills row by row with 5 pixels between medals. With 4 in a row and a width of 30,
            // place 6 would be in column 2 of row 1, at x = 6 + 2 * 35 = 76.
            const float x = 6 + (i % fleet::kMedalsPerRow) * (w + 5), y = top + (i / fleet::kMedalsPerRow) * (h + 5);
            mMedals[i]->SetRect({x, y, x + w, y + h});
            mMedals[i]->UpdateAbsoluteRect();
        }
        // Left-aligned with the description text above and stored relative to the panel, as
        // OnUpdate needs it to create the scroller.
        mMedalRect = {mDescScroller->Rect().x1, top, x1 - x0 + 8, y1 - 4 - y0};
        mTips[4] = {x0, S + 4, x1, y1};
    }
    guiControl::Rebuild();
}

void GSFL_SICaptain::OnDraw(int phase) {
    if (phase == 0) mGeo.Draw();
}

// ---------------------------------------------------------------- officers

GSFL_SINPC::GSFL_SINPC(GSFL_ShipInfo* page, UNPC* officer) : mPage(page), mOfficer(officer) {
    if (!officer) {
        mName = GetTextUpper("fltcap_SINoMoreNPCs");
        mHeight = LineOf(GuiFontLarge) + 4;
        return;
    }
    mName = CodedLine("fltcap_SICapName", officer->GetName());
    mRank = RankText(officer);
    mDesc = NpcText(officer);
    mPortrait = CaptainFace(officer);
}

GSFL_SINPC::~GSFL_SINPC() = default;

// Rebuild may find that the description needs more height than the list has given. The mismatch is
// noticed here and the list is asked to lay out again; the line without an officer never takes
// part.
void GSFL_SINPC::Update(float) {
    if (mOfficer && mRect.y2 - mRect.y1 != mHeight) {
        SetDirty();
        if (List()) List()->RaiseLevel(2);
    }
}

void GSFL_SINPC::Rebuild() {
    mGeo.Clear();
    const guiRect& r = mRect;
    if (!mOfficer) {
        const int n = int(mName.size()) + 1;
        mGeo.AddIndexed(nullptr, 0xFF00B6EDu, 4 * n, 6 * n)->SetText({r.x1, r.y1}, mName.c_str(), 0xFF00B6EDu, GuiFontLarge, -1);
        guiListItem::Rebuild();
        return;
    }
    if (mPortrait) AddTexturedRectScaled(mGeo.AddQuad(nullptr, kWhite), {r.x1 + 1, r.y1 + 5, r.x1 + 129, r.y1 + 133}, mPortrait, kWhite, 65);
    const guiPoint frame[8] = {{r.x1, r.y1 + 4}, {r.x1 + 130, r.y1 + 4}, {r.x1 + 130, r.y1 + 4}, {r.x1 + 130, r.y1 + 134},
                               {r.x1 + 130, r.y1 + 134}, {r.x1, r.y1 + 134}, {r.x1, r.y1 + 134}, {r.x1, r.y1 + 4}};
    auto* f = new guiVertexBuffer(false, 8, GuiLineList);
    f->SetLines(frame, 8, kEdge, 65);
    f->mPrimitive = GuiLineList;
    mGeo.Append(f);
    const float L50 = LineOf(GuiFontMedium);
    for (int i = 0; i < 2; ++i) {
        const std::string& s = i ? mRank : mName;
        const int n = int(s.size()) + 1;
        const float y = r.y1 + 5 + i * (L50 + 2);
        mGeo.AddIndexed(nullptr, kWhite, 4 * n, 6 * n)
            ->SetColorCodedText({r.x1 + 141, y, r.x2, y + L50}, s.c_str(), GSFL_ShipInfo::kColours, 2, GuiFontMedium);
    }
    // Below the name and rank lines with one line left blank. A medium font of 16 pixels puts the
    // description 5 + 16 + 2 + 32 = 55 pixels under the top.
    const float top = r.y1 + 5 + L50 + 2 + 2 * L50;
    const float h = ParseParagraphText(mDescGeo, {r.x1 + 141, top}, r.x2 - r.x1 - 141, mDesc.c_str(),
                                       "GUI\\Fleet\\InfoPics", GuiFontSmall, GuiFontMedium, RichTextColors, 0, nullptr);
    // The height only grows, so a short description does not shrink the entry below the height it
    // started with and cut into the portrait.
    mHeight = std::max(mHeight, top + h - r.y1);
    guiListItem::Rebuild();
}

void GSFL_SINPC::Draw() {
    mGeo.Draw();
    mDescGeo.Draw();
}

GSFL_SINPCs::GSFL_SINPCs(GSFL_ShipInfo* page, const guiRect& rect) : guiList("NPCs", page, rect, page), mPage(page) {
    // The bar is a child of the page, not of the list, and stands in the 20 pixels to the right of
    // the list's rectangle.
    mBar = new guiQuarnScrollBar(GuiBarRightListB, "sbNPCs", page, {rect.x2, rect.y1, rect.x2 + 20, rect.y2}, this);
    mBar->SetPosition(0, false);
    SetScrollBar(mBar);
}

// The bar is not the list's child, so it has to be shown and hidden along with it; otherwise it
// would stay on the page over the captain tab.
void GSFL_SINPCs::Show(bool animate) {
    guiList::Show(animate);
    mBar->Show(animate);
}

void GSFL_SINPCs::Hide(bool animate) {
    guiList::Hide(animate);
    mBar->Hide(animate);
}

// Lists the officers among the ship's children, leaving out the captain, who has the other tab.
// The IsKindOf test has to come before the cast, because children can be other entities.
void GSFL_SINPCs::Refresh() {
    DeleteAllItems();
    UShip* ship = mPage->Owner()->SelectedShip;
    if (ship && ship->children)
        for (UEntity* c = ship->children->first; c; c = c->next)
            if (c->IsKindOf(kUNPC) && c != ship->Captain) AddItem(new GSFL_SINPC(mPage, static_cast<UNPC*>(c)));
    // An empty list gets the placeholder line, also when no ship is selected, so there is always
    // at least one entry.
    if (ItemCount() == 0) AddItem(new GSFL_SINPC(mPage, nullptr));
}

// ---------------------------------------------------------------- the page

GSFL_ShipInfo::GSFL_ShipInfo(GSFleet* owner) : guiControl("SI", nullptr, guiRect{0, 0, 10, 10}, nullptr), mOwner(owner) {
    static const char* const kParts[9] = {"TL", "TM", "TR", "ML", "MM", "MR", "BL", "BM", "BR"};
    // Row by row from the top left. Rebuild passes the textures on in this order and the nine
    // quads below receive them, so the order has to stay the same in all three places.
    for (int i = 0; i < 9; ++i) mTex[i] = GuiTextureOrAssert(("GUI\\Fleet\\ShipInfo" + std::string(kParts[i])).c_str(), "mTex[i]");
    for (int i = 0; i < 9; ++i) mFrame.AddQuad(nullptr, kWhite);
    const float W = float(owner->Width()), H = float(owner->Height());
    // Begins where the ship display ends and shares its right edge, since 325 + W - 353 equals W -
    // 28. A 1024 x 768 screen gives 325, 298, 996, 750.
    SetRect({325, float(Whole(H * 280 / 768 + 18)), float(Whole(325 + W - 353)), H - 18});
    owner->Controls().Add(this);
    UpdateAbsoluteRect();
    for (int i = 0; i < 2; ++i) {
        mTabs[i] = new GSFL_SIBtn(this, i);
        mTabs[i]->CreateBuffers();
    }
    const float w = Rect().x2 - Rect().x1, h = Rect().y2 - Rect().y1;
    mCaptain = new GSFL_SICaptain(this);
    // Leaves 20 pixels free on the right for the list's scroll bar. The list starts hidden because
    // the captain tab is the first one open.
    mOfficers = new GSFL_SINPCs(this, {14, 24, w - 26, h - 6});
    mOfficers->Hide(false);
}

GSFL_ShipInfo::~GSFL_ShipInfo() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

// Any value other than 1 opens the captain tab. The old panel is hidden before the new one
// appears, and both tabs are redrawn since they read mTab to decide whether they are checked.
void GSFL_ShipInfo::SetTab(int tab) {
    if (tab == mTab) return;
    if (tab == 1) {
        mCaptain->Hide(false);
        mOfficers->Show(false);
    } else {
        mOfficers->Hide(false);
        mCaptain->Show(false);
    }
    mTab = tab;
    for (auto* b : mTabs) b->SetDirty();
}

// To be called after the selected ship changes. Both panels are refilled at once, so switching
// tabs later needs no further loading.
void GSFL_ShipInfo::ShipChanged() {
    mCaptain->Refresh();
    mOfficers->Refresh();
    // Goes back to the captain tab by hand, because SetTab(0) would return early when that tab is
    // already open.
    mCaptain->Show(false);
    mOfficers->Hide(false);
    mTab = 0;
    for (auto* b : mTabs) b->SetDirty();
    SetDirty();
}

void GSFL_ShipInfo::Rebuild() {
    GuiNineSlice s{mTex[0], mTex[1], mTex[2], mTex[3], mTex[4], mTex[5], mTex[6], mTex[7], mTex[8]};
    AddNineSliceFrame(mFrame, s, AbsRect());
    guiControl::Rebuild();
}

void GSFL_ShipInfo::OnDraw(int phase) {
    if (phase == 0) mFrame.Draw();
}
