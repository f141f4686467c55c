/*
 * Runs the star map's info card and its scrolling details window. Choosing a location resolves its
 * text, measures it and sizes the card; Rebuild then lays the same text out at absolute screen
 * positions, and OnDraw draws the stored buffers. The card's details button opens or closes the
 * window, which holds either a location or a diary entry, since setting one clears the other.
 * Wheel and scroll bar only set a scroll target and speed; OnUpdate moves the offset there and
 * marks the window for another Rebuild. Both panels read diary visibility and location data from
 * the owning GSStarMap.
 */
#include "screens/starmap/panels/sminfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/richtext/guirichtext.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/smlogic.h"
#include "screens/starmap/starmaplogic.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

constexpr const char* kPictures = "GUI\\StarMap\\InfoPics\\";
const uint32_t kColours[10] = {0xffffffffu, 0xffe0c000u, 0xff80c0ffu, 0xffe0e0e0u, 0xff6080ffu,
                               0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu};
// Tab stops 40, 80, ... 240, 300 as the distances between stops.
const float kTabs[7] = {40, 40, 40, 40, 40, 40, 60};

// A bar whose arrows move a long text by a useful step.
class DetailsBar : public guiQuarnScrollBar {
public:
    DetailsBar(guiControl* parent, const guiRect& r) : guiQuarnScrollBar(GuiBarRightListB, "DTLSB", parent, r, parent) {
        mArrowStep = 300;
    }
};

// FirstRealText hands back the last key when no key has a text, so equality with keys.back() is
// the sign of a miss. GetText is then asked for that key, and if it answers the key itself, the
// backslashes are doubled so that the location name in it is not read as markup. Real texts are
// returned unescaped to keep their markup working. An empty list gives an empty string.
std::string ShownText(const std::vector<std::string>& keys) {
    std::string t = smpanels::FirstRealText(keys, ProbeText);
    // No key has a text: the last one is shown, a missing text.
    if (!keys.empty() && t == keys.back()) t = GetText(keys.back().c_str());
    // The key itself carries the location's name: shown as written.
    return !keys.empty() && t == keys.back() ? smpanels::EscapeRichText(t) : t;
}

float ScreenH(GSStarMap* s) { return s ? float(s->Height()) : 768.0f; }

bool DiaryFullyShown(GSStarMap* s) { return s && s->Diary() && s->Diary()->FullyShown(); }

// Carries the clicked location to the deferred call in OnClick, whose lambda captures nothing. The
// call clears it after use, so a leftover second call finds null and does nothing.
ULocation* SpyTarget = nullptr;

}  // namespace

// For anything but a celestial body the type stays -1, which makes InfoKeys leave out the class
// key. The cast to UCelestial relies on the typeId test before it.
std::string LocationInfoText(ULocation* l) {
    int type = -1;
    char cls = 0;
    if (l->typeId == kUCelestial) {
        type = static_cast<UCelestial*>(l)->Type;
        cls = static_cast<UCelestial*>(l)->Class;
    }
    return ShownText(smpanels::InfoKeys(Story().ActEpisode, Story().ActMission, l->Name.c_str(), type, cls));
}

// The text for the active episode and mission wins over the general one, because ShownText takes
// the first key that has a real text.
std::string LocationDetailsText(ULocation* l) {
    const char* name = l->Name.c_str();
    return ShownText({starmap::DetailsIdSpecific(Story().ActEpisode, Story().ActMission, name),
                      starmap::DetailsIdGeneral(name)});
}

// ---- info panel ----

GSSM_InfoPanelBtn::GSSM_InfoPanelBtn(GSSM_InfoPanel* panel, int index)
    : guiStateButton(index == 0 ? "BtnSpyCam" : "BtnDetails", panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel),
      mIndex(index) {
    // The rectangle below is sized from mTex[1], which is loaded in SetupStates, so the buffers
    // have to be created first. The 10 by 10 rectangle given to the base class only serves until
    // then.
    CreateBuffers();
    const float x = index == 0 ? 85 : 123;
    SetRect(guiRect{x, 20, x + TexImageWidth(mTex[1]), 20 + TexImageHeight(mTex[1])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, index == 0 ? "smtt_btnSpyCam" : "smtt_btnDetails");
}

GSSM_InfoPanelBtn::~GSSM_InfoPanelBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSSM_InfoPanelBtn::SetupStates() {
    guiStateButton::SetupStates();
    // The first texture guards the whole set, so a repeated call reassigns the looks without
    // loading the textures again.
    if (!mTex[0]) {
        mTex[0] = StarMapTexture("Gui\\StarMap\\InfoBtnDis", "mTexBtnDis");
        mTex[1] = StarMapTexture("Gui\\StarMap\\InfoBtn", "mTexBtn");
        mTex[2] = StarMapTexture("Gui\\StarMap\\InfoBtnSel", "mTexBtnSel");
        mTex[3] = StarMapTexture("Gui\\StarMap\\InfoBtnHov", "mTexBtnHov");
        mTex[4] = StarMapTexture(mIndex == 0 ? "Gui\\StarMap\\SpyCamIcon" : "Gui\\StarMap\\DtlInfoIcon", "mTexIcon");
    }
    mLooks[0].Background = mTex[0];
    mLooks[1].Background = mTex[1];
    mLooks[2].Background = mTex[2];
    mLooks[3].Background = mTex[3];
    mLooks[4].Background = mTex[2];
    // Starts at 1, so the disabled look is given no icon here.
    for (int s = 1; s < kStates; ++s) mLooks[s].Icon = mTex[4];
}

// The details button counts as checked only while the window is fully shown with a location. A
// diary entry in the same window clears its location, so the button is then unchecked. The spy
// camera button starts an action and has no checked state.
bool GSSM_InfoPanelBtn::IsChecked() {
    if (mIndex == 0) return false;
    GSSM_DetailsPanel* d = mPanel->Owner()->DetailsPanel();
    return d && d->FullyShown() && d->Location();
}

void GSSM_InfoPanelBtn::OnClick() {
    ULocation* l = mPanel->Location();
    if (!l) return;
    if (mIndex == 0) {
        LogPrint("star map: spy camera on \"%s\"", l->Name.c_str());
        SpyTarget = l;
        // The single scene replaces the star map: not inside its handler.
        RunLater([] {
            if (GVSpace* v = WorldView(); v && SpyTarget) v->SetSingleScene(SpyTarget);
            SpyTarget = nullptr;
        });
        return;
    }
    GSSM_DetailsPanel* d = mPanel->Owner()->DetailsPanel();
    // A click closes the window only if it already shows a location. If it is hidden, or holds a
    // diary entry, the click puts the card's location into it instead.
    if (d->FullyShown() && d->Location())
        d->Hide(false);
    else
        d->ShowLocation(l);
    SetDirty();
}

GSSM_InfoPanel::GSSM_InfoPanel(GSStarMap* screen)
    : guiControl("InfoPanel", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    mTexTop = StarMapTexture("Gui\\StarMap\\InfoPanelTop", "mTexTop");
    mTexMid = StarMapTexture("Gui\\StarMap\\InfoPanelMid", "mTexMid");
    mTexBottom = StarMapTexture("Gui\\StarMap\\InfoPanelBottom", "mTexBottom");
    // Room for 32 glyph quads at four vertices and six indices each (32 * 4 = 128, 32 * 6 = 192),
    // matching the limit of 32 given to SetText in Rebuild. Raise them together.
    mTitleBuf = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mIconBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    const float H = ScreenH(screen);
    SetRect(guiRect{12, H - 203, 12 + TexImageWidth(mTexTop), H - 3});
    UpdateAbsoluteRect();
    mBtnSpyCam = new GSSM_InfoPanelBtn(this, 0);
    mBtnDetails = new GSSM_InfoPanelBtn(this, 1);
    // Needs both buttons to exist. With no location chosen yet, it disables them both.
    EnableButtons();
    screen->Controls().Add(this);
}

// mIcon is not released here: it was handed over by the screen's LocationIcon, not loaded by this
// panel.
GSSM_InfoPanel::~GSSM_InfoPanel() {
    delete mTitleBuf;
    delete mIconBuf;
    for (DTexture** t : {&mTexTop, &mTexMid, &mTexBottom}) GuiReleaseTexture(*t);
}

// The spy camera needs a detection level of exactly 5. Details need a text for the location and a
// diary that is not fully shown; OnUpdate repeats that second rule, so change both together.
void GSSM_InfoPanel::EnableButtons() {
    mBtnSpyCam->SetEnabled(mLocation && mLocation->DetectionLevel == 5);
    mBtnDetails->SetEnabled(mLocation && mScreen->HasDetails(mLocation) && !DiaryFullyShown(mScreen));
}

// A null location is logged and leaves the current card as it was. Otherwise the card is resized
// around its text, with the bottom edge fixed 3 units above the screen's bottom so that it grows
// upwards.
void GSSM_InfoPanel::SetLocation(ULocation* l) {
    if (!l) {
        LogPrint("star map: the info panel was given no location");
        return;
    }
    mLocation = l;
    mIcon = mScreen->LocationIcon(l);
    mInfoText = LocationInfoText(l);
    UpperCaseText(mInfoText);
    const float w = TexImageWidth(mTexTop) - 8;
    // Laid out at the origin only to learn the height, because the panel's position depends on it.
    // Rebuild lays the text out again at its final place with the same width, so the lines wrap
    // alike and fit the rectangle computed here.
    mInfoHeight = ParseParagraphText(mText, guiPoint{0, 0}, w, mInfoText.c_str(), kPictures, GuiFontMedium,
                                     GuiFontSmall, kColours, 7, kTabs);
    const float H = ScreenH(mScreen);
    // The 8 units are a margin of 4 above and below the text. With a top image 60 high and 20 of
    // text the sum is 88, so the minimum of 100 applies; with 90 of text the card is 158 high.
    const float h = std::max(100.0f, TexImageHeight(mTexTop) + mInfoHeight + 8);
    SetRect(guiRect{12, H - 3 - h, 12 + TexImageWidth(mTexTop), H - 3});
    UpdateAbsoluteRect();
    EnableButtons();
    SetDirty();
}

void GSSM_InfoPanel::OnUpdate(float, bool before) {
    if (!before) return;
    // A location that left the view may be gone: the card lets it go
    // rather than reach it again.
    if (mLocation) {
        bool shown = false;
        // Only pointers are compared, so mLocation itself is not read before a marker confirms it.
        // Without a current system view nothing matches and the location is dropped.
        if (USystemView* v = CurrentSystemView())
            for (const auto& m : v->Markers()) shown = shown || m->Location == mLocation;
        if (!shown) {
            mLocation = nullptr;
            EnableButtons();
        }
    }
    // The diary can open or close while the location stays the same, so the rule is checked at
    // each update, and the button is touched only when the answer changes.
    const bool on = mLocation && mScreen->HasDetails(mLocation) && !DiaryFullyShown(mScreen);
    if (on != mBtnDetails->Enabled()) mBtnDetails->SetEnabled(on);
}

void GSSM_InfoPanel::Rebuild() {
    mDirty = false;
    if (!mLocation) return;
    const guiRect r = AbsRect();
    mBkg.Clear();
    PlacedQuad(mBkg, r.x1, r.y1, mTexTop);
    const float midTop = r.y1 + TexImageHeight(mTexTop), midBottom = r.y2 - TexImageHeight(mTexBottom);
    // The middle strip fills what the top and bottom images leave over. On a card too short to
    // leave a gap it is skipped, as its rectangle would be empty or inverted.
    if (midBottom > midTop)
        TiledQuad(mBkg, guiRect{r.x1, midTop, r.x1 + TexImageWidth(mTexMid), midBottom}, mTexMid, true);
    PlacedQuad(mBkg, r.x1, midBottom, mTexBottom);
    if (GuiFontSmall)
        mTitleBuf->SetText(guiPoint{r.x1 + 2, r.y1 + 2}, UpperName(mLocation->DisplayText()).c_str(), 0xccffffffu,
                           GuiFontSmall, 32);
    // Hidden first, so a location without an icon does not keep showing the previous one's.
    mIconBuf->mVisible = false;
    if (mIcon) AddTexturedRect(mIconBuf, guiPoint{r.x1 + 4, r.y1 + 17}, mIcon, 0xffffffffu, 69);
    mInfoHeight = ParseParagraphText(mText, guiPoint{r.x1 + 4, r.y1 + TexImageHeight(mTexTop) + 4},
                                     TexImageWidth(mTexTop) - 8, mInfoText.c_str(), kPictures, GuiFontMedium,
                                     GuiFontSmall, kColours, 7, kTabs);
}

void GSSM_InfoPanel::OnDraw(int phase) {
    if (phase != 0 || !mLocation) return;
    mBkg.Draw();
    mTitleBuf->Draw();
    mIconBuf->Draw();
    mText.Draw();
}

// ---- details panel ----

GSSM_DtlPnlBtn::GSSM_DtlPnlBtn(GSSM_DetailsPanel* panel)
    : guiStateButton("CloseBtn", panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel) {
    CreateBuffers();
}

GSSM_DtlPnlBtn::~GSSM_DtlPnlBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSSM_DtlPnlBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex[0]) {
        mTex[0] = StarMapTexture("Gui\\StarMap\\DtlPanelClose", "mTexClose");
        mTex[1] = StarMapTexture("Gui\\StarMap\\DtlPanelCloseHov", "mTexCloseHov");
        mTex[2] = StarMapTexture("Gui\\StarMap\\X", "mTexX");
    }
    // Looks from 3 upwards take the hover background and the lower ones the plain one; the X icon
    // is the same in all of them.
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s >= 3 ? mTex[1] : mTex[0];
        mLooks[s].Icon = mTex[2];
    }
}

void GSSM_DtlPnlBtn::GetIconPos(DTexture*, guiPoint* out) {
    out->x = AbsRect().x1;
    out->y = AbsRect().y1 + 14;
}

void GSSM_DtlPnlBtn::OnClick() { mPanel->Hide(false); }

GSSM_DetailsPanel::GSSM_DetailsPanel(GSStarMap* screen)
    : guiControl("DetailsPanel", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    mDiaryCaption = GetText("smcap_DtlPanelDiaryEntry");
    mTexBkgC = StarMapTexture("Gui\\StarMap\\DtlPanelC", "mTexBkgC");
    mTexBkgH = StarMapTexture("Gui\\StarMap\\DtlPanelH", "mTexBkgH");
    mTexBkgV = StarMapTexture("Gui\\StarMap\\DtlPanelV", "mTexBkgV");
    mTexBkgI = StarMapTexture("Gui\\StarMap\\DtlPanelI", "mTexBkgI");
    mTexPipeT = StarMapTexture("Gui\\StarMap\\DtlPanelSBT", "mTexPipeT");
    mTexPipeM = StarMapTexture("Gui\\StarMap\\DtlPanelSBM", "mTexPipeM");
    mTexPipeB = StarMapTexture("Gui\\StarMap\\DtlPanelSBB", "mTexPipeB");
    mTexClose = StarMapTexture("Gui\\StarMap\\DtlPanelClose", "mTexClose");
    mHeaderBuf = new guiVertexBuffer(true, 512, 768, GuiTriangleList);
    mTitleBuf = new guiVertexBuffer(true, 1024, 1536, GuiTriangleList);
    mSubtitleBuf = new guiVertexBuffer(true, 256, 384, GuiTriangleList);
    mSepBuf = new guiVertexBuffer(true, 2, GuiLineList);
    const float H = ScreenH(screen);
    SetRect(guiRect{220, H - 355, 720, H - 55});
    UpdateAbsoluteRect();
    // These must match the 500 by 300 rectangle set above, since the content area, close button
    // and bar are all placed relative to the panel's own corner.
    const float pw = 500, ph = 300;
    // The text area stops short of the scroll pipe on the right and the close button below. With a
    // pipe 20 wide and a button 30 high it spans x 8 to 472 and y 22 to 262.
    mContent = {8, 22, 8 + (484 - TexImageWidth(mTexPipeT)), 22 + (270 - TexImageHeight(mTexClose))};
    mClose = new GSSM_DtlPnlBtn(this);
    const float cw = TexImageWidth(mTexClose), ch = TexImageHeight(mTexClose);
    const float cr = pw - TexImageWidth(mTexPipeB);
    mClose->SetRect(guiRect{cr - cw, ph - ch, cr, ph});
    mClose->UpdateAbsoluteRect();
    // Kept as a member because Rebuild lowers the bar beneath a diary entry's title, and
    // ShowLocation needs this value to raise it again.
    mBarTop = TexImageHeight(mTexPipeT) + 13;
    mBar = new DetailsBar(this, guiRect{pw - 16, mBarTop, pw, ph - TexImageHeight(mTexPipeB)});
    // The bar is created with a guessed width of 16, then placed again by the width it reports, so
    // that its right edge meets the panel's.
    const float bw = mBar->Rect().x2 - mBar->Rect().x1;
    mBar->SetRect(guiRect{pw - bw, mBarTop, pw, ph - TexImageHeight(mTexPipeB)});
    mBar->UpdateAbsoluteRect();
    mTitleCaption = GetText("smcap_DTlTitle");
    screen->Controls().Add(this);
    Hide(false);
}

GSSM_DetailsPanel::~GSSM_DetailsPanel() {
    for (guiVertexBuffer* b : {mHeaderBuf, mTitleBuf, mSubtitleBuf, mSepBuf}) delete b;
    for (DTexture** t : {&mTexBkgC, &mTexBkgH, &mTexBkgV, &mTexBkgI, &mTexPipeT, &mTexPipeM, &mTexPipeB, &mTexClose})
        GuiReleaseTexture(*t);
}

// Position and target are made equal, which is what stops OnUpdate from moving a new text with the
// old one's scroll.
void GSSM_DetailsPanel::ResetScroll() {
    mScroll = mScrollTarget = mScrollSpeed = 0;
    mBar->SetRange(0);
    mBar->SetPosition(0, false);
}

void GSSM_DetailsPanel::Place(float x, float y) {
    const float w = Rect().x2 - Rect().x1, h = Rect().y2 - Rect().y1;
    SetRect(guiRect{x, y, x + w, y + h});
    UpdateAbsoluteRect();
}

// A null location changes nothing. Clearing mEntry makes Rebuild and OnDraw leave out the title,
// subtitle and separator.
void GSSM_DetailsPanel::ShowLocation(ULocation* l) {
    if (!l) return;
    mLocation = l;
    mEntry = nullptr;
    mHeader = mTitleCaption;
    mBody = LocationDetailsText(l);
    mEntryTitle.clear();
    mEntrySubtitle.clear();
    ResetScroll();
    mBar->Show(false);
    const guiRect br = mBar->Rect();
    mBar->SetRect(guiRect{br.x1, mBarTop, br.x2, br.y2});
    mBar->UpdateAbsoluteRect();
    // A zero mMaxScroll makes the next Rebuild measure the new text; otherwise the previous text's
    // range would stay in force.
    mHeaderHeight = mMaxScroll = 0;
    const float h = Rect().y2 - Rect().y1;
    Place(280, ScreenH(mScreen) - 55 - h);
    SetDirty();
    Show(false);
}

// The strings are copied but the record is kept by pointer and handed out by DiaryEntry(), so it
// must outlive that use.
void GSSM_DetailsPanel::ShowDiaryEntry(const smpanels::DiaryRecord* e) {
    if (!e) return;
    mEntry = e;
    mLocation = nullptr;
    const std::string date = DiaryDateText(*e, "");
    // The header is drawn as colour-coded text: braces in the caption are doubled to show as
    // written, while {1} switches to the second header colour for the date.
    mHeader = smpanels::EscapeColorCodes(mDiaryCaption) + " {1}" + date;
    mEntryTitle = e->Title;
    UpperCaseText(mEntryTitle);
    ULocation* where = DiaryLocation(*e);
    // The entry's own subtitle comes first, then the date with the location's name in brackets,
    // then the date alone.
    if (!e->Subtitle.empty())
        mEntrySubtitle = e->Subtitle;
    else if (where)
        mEntrySubtitle = date + " (" + where->GetName() + ")";
    else
        mEntrySubtitle = date;
    mBody = e->Text;
    ResetScroll();
    mBar->Show(false);
    mHeaderHeight = mMaxScroll = 0;
    Place(300, 100);
    SetDirty();
    Show(false);
}

bool GSSM_DetailsPanel::OnDoubleClick(const guiPoint&, uint8_t button, int32_t) {
    if (button != 1) return false;
    Hide(false);
    return true;
}

bool GSSM_DetailsPanel::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind == 1 && mMaxScroll > 0 && !mInScrollUpdate) {
        // Steps are added to the target, not the current position, so quick wheel turns add up.
        // From a target of 100 a delta.y of -120 gives 100 + 36 = 136, which is then limited to
        // the text's range.
        const float target = std::clamp(std::floor(mScrollTarget - delta.y * 0.3f + 0.5f), 0.0f, mMaxScroll);
        const float from = std::floor(mScroll + 0.5f);
        // Covers the distance in about a second, but at no less than 600 units per second, so
        // short steps take less time. A 900 unit jump runs at 900.
        const float speed = std::max(std::fabs(target - from), 600.0f);
        mScrollTarget = target;
        mScrollSpeed = target > mScroll ? speed : target < mScroll ? -speed : 0.0f;
    }
    return true;
}

bool GSSM_DetailsPanel::OnNotify(guiControl* sender, int32_t, intptr_t) {
    if (sender != mBar) return false;
    mScrollTarget = std::floor(mBar->Position() + 0.5f);
    // The very high speed makes the text follow the bar almost at once, while still going through
    // OnUpdate.
    mScrollSpeed = mScrollTarget > mScroll ? 10000.0f : mScrollTarget < mScroll ? -10000.0f : 0.0f;
    return true;
}

void GSSM_DetailsPanel::OnUpdate(float dt, bool before) {
    if (!before || mScroll == mScrollTarget) return;
    const float next = mScroll + mScrollSpeed * dt;
    const bool passed = (mScrollSpeed > 0 && next >= mScrollTarget) || (mScrollSpeed < 0 && next <= mScrollTarget);
    // Lands exactly on the target when the step passes it, comes within one unit, or has no speed
    // and could never arrive. From 100 to 136 at 600 per second with dt 0.016 the offsets are
    // 109.6, 119.2, 128.8, and then 136 because 138.4 passes it.
    mScroll = passed || std::fabs(next - mScrollTarget) <= 1 || mScrollSpeed == 0 ? mScrollTarget : next;
    // While set, OnWheel ignores wheel input, so moving the bar cannot change the target in the
    // middle of this update.
    mInScrollUpdate = true;
    mBar->SetPosition(std::clamp(std::floor(mScroll + 0.5f), 0.0f, mBar->Range()), false);
    mInScrollUpdate = false;
    SetDirty();
}

void GSSM_DetailsPanel::Rebuild() {
    mDirty = false;
    const guiRect r = AbsRect();
    const guiRect c{r.x1 + mContent.x1, r.y1 + mContent.y1, r.x1 + mContent.x2, r.y1 + mContent.y2};
    mFrame.Clear();
    const float cw = TexImageWidth(mTexBkgC), ch = TexImageHeight(mTexBkgC);
    mFrame.AddFramedBox(guiRect{r.x1, r.y1, r.x2 - TexImageWidth(mTexPipeT), r.y2 - TexImageHeight(mTexClose)},
                        guiRect{cw / 2, ch / 2, cw / 2, ch / 2}, mTexBkgC, mTexBkgH, mTexBkgV, mTexBkgI,
                        TexImageWidth(mTexBkgH), TexImageHeight(mTexBkgV), TexImageWidth(mTexBkgI),
                        TexImageHeight(mTexBkgI), 0xffffffffu);
    const uint32_t headerColours[2] = {0xffffffffu, 0xff80c0ffu};
    if (GuiFontSmall)
        mHeaderBuf->SetColorCodedText(guiRect{r.x1 + 6, r.y1 + 2, r.x2, r.y1 + 20}, mHeader.substr(0, 128).c_str(),
                                      headerColours, 2, GuiFontSmall);
    mPipe.Clear();
    const float px = r.x2 - TexImageWidth(mTexPipeT);
    PlacedQuad(mPipe, px, r.y1 + 13, mTexPipeT);
    const float mt = r.y1 + 13 + TexImageHeight(mTexPipeT), mb = r.y2 - TexImageHeight(mTexPipeB);
    if (mb > mt) TiledQuad(mPipe, guiRect{px, mt, px + TexImageWidth(mTexPipeM), mb}, mTexPipeM, true);
    PlacedQuad(mPipe, r.x2 - TexImageWidth(mTexPipeT), mb, mTexPipeB);
    // Grows as the entry's title parts are stacked, and ends as the offset where the body starts.
    // For a title 40 high and a subtitle line of 20 it goes 40, 44, 64 and, past the separator at
    // 68, 76. For a location it stays 0.
    mHeaderHeight = 0;
    mTitleBuf->mVisible = mSubtitleBuf->mVisible = mSepBuf->mVisible = false;
    if (mEntry && GuiFontLarge && GuiFontMedium) {
        mHeaderHeight = mTitleBuf->SetWrappedText(guiPoint{c.x1, c.y1}, mEntryTitle.c_str(), 0xffffffffu,
                                                  GuiFontLarge, c.x2 - c.x1, 0, nullptr);
        if (!mEntrySubtitle.empty()) {
            mHeaderHeight += 4;
            mSubtitleBuf->SetTextRight(guiPoint{c.x2, c.y1 + mHeaderHeight}, mEntrySubtitle.c_str(), 0xff80c0ffu,
                                       GuiFontMedium, 64);
            mHeaderHeight += float(GuiFontMedium->LineHeight());
        }
        const float sy = c.y1 + mHeaderHeight + 4;
        const guiPoint sep[2] = {{c.x1 - 7, sy}, {c.x2 + 8, sy}};
        mSepBuf->SetLines(sep, 2, 0xff5c84aeu, 69);
        mHeaderHeight += 12;
        // The bar starts level with the body, below the title block: a header height of 76 puts
        // its top at 22 + 76 = 98 within the panel.
        const float want = mContent.y1 + mHeaderHeight;
        if (mBar->Rect().y1 != want) {
            const guiRect br = mBar->Rect();
            mBar->SetRect(guiRect{br.x1, want, br.x2, br.y2});
            mBar->UpdateAbsoluteRect();
        }
    }
    // Scrolling shifts the whole text up by the rounded offset; the parts outside the body area
    // are cut off by the clip in OnDraw.
    const float bodyH =
        ParseParagraphText(mBodyList, guiPoint{c.x1, c.y1 + mHeaderHeight - std::floor(mScroll + 0.5f)}, c.x2 - c.x1,
                           mBody.c_str(), kPictures, GuiFontLarge, GuiFontMedium, kColours, 6, kTabs);
    // Measured for a new text and then kept while it scrolls, as the Show methods reset it to 0. A
    // body 500 high in a content area of 240 with a 76 high header gives 500 - 164 = 336; a text
    // that fits gives 0.
    if (mMaxScroll <= 1) {
        mMaxScroll = std::max(0.0f, bodyH - ((c.y2 - c.y1) - mHeaderHeight));
        mBar->SetRange(mMaxScroll);
    }
}

void GSSM_DetailsPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame.Draw();
    mHeaderBuf->Draw();
    mPipe.Draw();
    if (mEntry) {
        mTitleBuf->Draw();
        if (!mEntrySubtitle.empty()) mSubtitleBuf->Draw();
        mSepBuf->Draw();
    }
    guiRender* render = guiRender::Instance;
    const guiRect r = AbsRect();
    // Begins below the header height that Rebuild computed, so scrolled lines vanish under the
    // title instead of running over it.
    const guiRect body{r.x1 + mContent.x1, r.y1 + mContent.y1 + mHeaderHeight, r.x1 + mContent.x2,
                       r.y1 + mContent.y2};
    guiRect saved;
    if (render) {
        saved = render->GetClip();
        render->SetClip(body);
    }
    mBodyList.Draw();
    // The earlier clip must be put back, or whatever is drawn next would be cut to this window's
    // body.
    if (render) render->SetClip(saved);
}

QUARN_DEFINE_TYPE_TAG(GSSM_InfoPanelBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_InfoPanel)
QUARN_DEFINE_TYPE_TAG(GSSM_DtlPnlBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_DetailsPanel)
