/*
 * Shows one entry of the story's log as a framed screen with a title, an outcome and three lists,
 * and carries out the player's choice to page, restart or continue. The constructor's steps depend
 * on each other: the entry is chosen, textures are loaded, Rebuild measures them to lay out the
 * frame, and CreateWidgets places lists and buttons from that layout. Paging always pairs
 * SetEntry, which moves the index and mission, with ShowLogEntry, which refills the pages and
 * texts. Tabs and buttons hold no screen state and call back into the screen. Continue and Restart
 * are deferred to free functions that reach the rest of the game through a replaceable table of
 * actions.
 */
#include "screens/debriefing/gsdebriefing.h"

#include <strings.h>

#include <cmath>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/debriefing/dbrows.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frame/screencolours.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSDebriefing)
QUARN_DEFINE_TYPE_TAG(GSDB_Tab)
QUARN_DEFINE_TYPE_TAG(GSDB_NavBtn)

GSDebriefing* GSDebriefing::Instance = nullptr;
const uint32_t GSDebriefing::kColours[10] = {0xFFFFFFFFu, 0xFFE0C000u, 0xFF80C0FFu, 0xFFE0E0E0u, 0xFF6080FFu,
                                             0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

namespace {

constexpr uint32_t kLineColour = 0xFF5C84AEu;

// Indexes both mTex and kFrameNames, so the order here and the order of the names must stay the
// same. Back is 15, which matches the 16 names.
enum { TL, T1, T2, T3, TR, L, VI, R, BL, B, BR, BtnBkg, BtnBkgTile, BtnBkgEnd, PN, Back };
const char* const kFrameNames[16] = {
    "Gui\\Debriefing\\FrameTL", "Gui\\Debriefing\\FrameT1",    "Gui\\Debriefing\\FrameT2",
    "Gui\\Debriefing\\FrameT3", "Gui\\Debriefing\\FrameTR",    "Gui\\Debriefing\\FrameL",
    "Gui\\Debriefing\\FrameVI", "Gui\\Debriefing\\FrameR",     "Gui\\Debriefing\\FrameBL",
    "Gui\\Debriefing\\FrameB",  "Gui\\Debriefing\\FrameBR",    "Gui\\Debriefing\\BtnBkg",
    "Gui\\Debriefing\\BtnBkgTile", "Gui\\Debriefing\\BtnBkgEnd", "Gui\\Debriefing\\PrevNextFrame",
    "Gui\\Debriefing\\BackFrame",
};

// A non-empty game name in the options counts as an active mod. The constructor stores the answer
// in mModded, so one screen keeps the same mode for its whole life.
bool ModActive() { return Options::Block.Misc.GameName[0] != 0; }

// The continue step, run once the screen may go: it reads only the story.
bool g_continueModded = false;
// With a mod this returns before it touches the story. Otherwise it asks for the star map first
// and then moves the story on. Actions left null are skipped.
void ContinueNow() {
    DebriefingActions& a = DebriefActions();
    if (g_continueModded) {
        if (a.ShowMainMenu) a.ShowMainMenu();
        return;
    }
    if (a.ShowStarMap) a.ShowStarMap();
    UStory& story = Story();
    // The viewed flag is used up here, and the current game time, or 0 without a universe, becomes
    // the new mark.
    if (story.DiaryViewed) {
        story.DiaryViewed = false;
        story.DiaryNewAfter = Universe ? Universe->Cal.globalTime : 0;
    }
    // Both conditions are needed: a failed mission ends the story even when NextMission is set,
    // and so does a success whose NextMission is 0.
    if (story.MissionSucceeded && story.NextMission != 0) {
        LogPrint("debriefing: continue with mission %d of episode %d", story.NextMission, story.NextEpisode);
        story.StartMission(story.NextEpisode, story.NextMission, true, true);
    } else {
        LogPrint("debriefing: continue, end of the story");
        if (a.RequestEndOfStory) a.RequestEndOfStory();
    }
}

void RestartNow() {
    LogPrint("debriefing: restart the mission");
    if (DebriefActions().RestartMission) DebriefActions().RestartMission();
}

}  // namespace

// Each default looks up the world view when it runs, not when the table is built, and does nothing
// if there is none. The lambdas capture nothing, which lets them convert to the plain function
// pointers of the table.
DebriefingActions WorldViewDebriefActions() {
    DebriefingActions a;
    a.ShowStarMap = [] {
        if (GVSpace* v = WorldView()) v->SetScreen(2, false);
    };
    // Only sets a flag on the world view; nothing is ended inside this call.
    a.RequestEndOfStory = [] {
        if (GVSpace* v = WorldView()) v->episodeEndPending = true;
    };
    a.ShowMainMenu = [] {
        if (GVSpace* v = WorldView()) v->ShowMainMenu();
    };
    a.RestartMission = [] { Story().RestartMission(); };
    return a;
}

// Returns a reference to one table, built on the first call, so an action assigned through it
// stays replaced for later callers.
DebriefingActions& DebriefActions() {
    static DebriefingActions actions = WorldViewDebriefActions();
    return actions;
}

std::string DebriefText(const char* id) {
    const char* t = GetText(id);
    if (!t || strcasecmp(t, id) == 0) return "";
    return t;
}

// ---------------------------------------------------------------- tabs

GSDB_Tab::GSDB_Tab(GSDebriefing* screen, int index)
    : guiStateButton(index ? "Tab1" : "Tab0", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen), mIndex(index) {
    // The 10 by 10 rectangle passed to the base is a placeholder; SetupStates sets the real one
    // once the texture size is known.
    screen->Controls().Add(this);
}

GSDB_Tab::~GSDB_Tab() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSDB_Tab::SetupStates() {
    guiStateButton::SetupStates();
    static const char* const kNames[2][3] = {
        {"Gui\\Debriefing\\BtnLeft", "Gui\\Debriefing\\BtnLeftHov", "Gui\\Debriefing\\BtnLeftSel"},
        {"Gui\\Debriefing\\BtnRight", "Gui\\Debriefing\\BtnRightHov", "Gui\\Debriefing\\BtnRightSel"}};
    // Textures already held are kept, so running this again does not load them a second time.
    for (int i = 0; i < 3; ++i)
        if (!mTex[i]) mTex[i] = GuiTextureOrAssert(kNames[mIndex][i], "mTex[i]");
    const char* caption = GetText(mIndex ? "debcap_misaccomp" : "debcap_misstat");
    for (int s = 0; s < kStates; ++s) {
        GuiButtonLook& look = mLooks[s];
        look.Caption = caption;
        // States 0 and 1 share the normal picture, 3 takes the hover picture and the rest the
        // checked one. State 0 differs from 1 only by its fainter colours.
        look.Background = s == 0 || s == 1 ? mTex[0] : s == 3 ? mTex[1] : mTex[2];
        look.BackgroundColor = s == 0 ? 0xC0FFFFFFu : kWhite;
        look.CaptionColor = s == 0 ? 0xC0D0D0D0u : kWhite;
    }
    SetFont(GuiFontMedium);
    // Reads the strip position that the screen's Rebuild computes, so Rebuild has to run first.
    // With the strip at x 560 the tabs start at 602 and 782.
    const float x = mScreen->TabStripX() + (mIndex ? 222 : 42), y = mScreen->TabStripY() + 8;
    SetRect(guiRect{x, y, x + TexImageWidth(mTex[0]), y + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
}

// Derived from the screen's CurrentTab rather than stored, so the two tabs cannot both be checked.
bool GSDB_Tab::IsChecked() { return mScreen->CurrentTab == mIndex; }

void GSDB_Tab::OnClick() {
    if (mScreen->CurrentTab != mIndex) mScreen->SelectTab(mIndex);
}

// ---------------------------------------------------------------- navigation buttons

GSDB_NavBtn::GSDB_NavBtn(GSDebriefing* screen, int kind, float x, float y)
    : guiStateButton(("NavBtn" + std::to_string(kind)).c_str(), nullptr, guiRect{x, y, x + 10, y + 10}, nullptr),
      mScreen(screen), mKind(kind), mX(x), mY(y) {
    screen->Controls().Add(this);
}

GSDB_NavBtn::~GSDB_NavBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSDB_NavBtn::SetupStates() {
    guiStateButton::SetupStates();
    static const char* const kNames[4][3] = {
        {"Gui\\Debriefing\\BtnPrev", "Gui\\Debriefing\\BtnPrevHov", "GUI\\MP\\GameOptions\\ArrowUp"},
        {"Gui\\Debriefing\\BtnNext", "Gui\\Debriefing\\BtnNextHov", "GUI\\MP\\GameOptions\\ArrowDown"},
        {"Gui\\Debriefing\\BtnRight", "Gui\\Debriefing\\BtnRightHov", nullptr},
        {"Gui\\Debriefing\\BtnLeft", "Gui\\Debriefing\\BtnLeftHov", nullptr}};
    // Kinds 2 and 3 have no icon name, so their mTex[2] stays null; kinds 0 and 1 have an icon but
    // an empty caption.
    for (int i = 0; i < 3; ++i)
        if (!mTex[i] && kNames[mKind][i]) mTex[i] = GuiTextureOrAssert(kNames[mKind][i], "mTex[i]");
    std::string caption;
    if (mKind == 2) caption = GetTextUpper("debcap_Continue");
    if (mKind == 3) caption = GetTextUpper("debcap_Restart");
    for (int s = 0; s < kStates; ++s) {
        GuiButtonLook& look = mLooks[s];
        look.Background = s == 3 || s == 4 ? mTex[1] : mTex[0];
        look.BackgroundColor = s == 0 ? 0xA0FFFFFFu : kWhite;
        look.Caption = caption.c_str();
        look.CaptionColor = s == 0 ? 0xA0FFFFFFu : kWhite;
        look.Icon = s == 0 ? nullptr : mTex[2];
        look.IconColor = kWhite;
    }
    SetFont(GuiFontMedium);
    // The position given to the constructor is kept in mX and mY because the size only becomes
    // known here, from the normal picture.
    SetRect(guiRect{mX, mY, mX + TexImageWidth(mTex[0]), mY + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
}

void GSDB_NavBtn::OnClick() {
    switch (mKind) {
        case 0: mScreen->ShowPreviousEntry(); break;
        case 1: mScreen->ShowNextEntry(); break;
        case 2: mScreen->Continue(); break;
        default: mScreen->Restart(); break;
    }
}

// ---------------------------------------------------------------- the screen

GSDebriefing::GSDebriefing(guiMessageSource* source) : GSBase("GSDebriefing", source) {
    SetCursor(MainCursor);
    mModded = ModActive();
    UStory& story = Story();
    // Empty entries go before the index is taken, because removing them later would shift the
    // positions that mIndex refers to.
    story.DropEmptyLogEntries();
    QASSERT_AT(!story.LogEntries.empty(), "CurLogEntry = Universe->Story.Log.Last", "GSDebriefing", 0);
    SetEntry(int(story.LogEntries.size()) - 1);
    LoadTextures();
    // Needs the textures and the line buffer from LoadTextures, and supplies the divider and tab
    // strip position that CreateWidgets reads. The buttons do not exist yet, so this first pass
    // leaves the joining line hidden.
    Rebuild();
    CreateWidgets();
    SetDirty();
    // Set last, so code that runs during construction, such as the page fillers, does not find
    // this screen through Instance.
    Instance = this;
}

GSDebriefing::~GSDebriefing() {
    // Cleared only if it still points here, so destroying an older screen does not hide a newer
    // one.
    if (Instance == this) Instance = nullptr;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mTitleBuf;
    delete mResultBuf;
    delete mJoin;
}

// Looks the entry up afresh on each call, since a pointer into the vector would dangle if the log
// grew or shrank. Gives null when the index is out of range, as with -1 for an empty log.
StoryLogEntry* GSDebriefing::Entry() const {
    std::vector<StoryLogEntry>& log = Story().LogEntries;
    return mIndex >= 0 && mIndex < int(log.size()) ? &log[size_t(mIndex)] : nullptr;
}

// Keeps mMission in step with mIndex. It does not refresh the display; callers follow it with
// ShowLogEntry.
void GSDebriefing::SetEntry(int index) {
    mIndex = index;
    StoryLogEntry* e = Entry();
    mMission = e ? e->Mission : nullptr;
    QASSERT_AT(mMission != nullptr, "Mission = CurLogEntry->Ptr->Mission", "GSDebriefing", 0);
}

void GSDebriefing::LoadTextures() {
    for (int i = 0; i < 16; ++i) mTex[i] = GuiTextureOrAssert(kFrameNames[i], "mTex[i]");
    // Room for 128 characters at four vertices and six indices each, the same limit that
    // ShowLogEntry passes to SetText. The result buffer is paired with a limit of 64 in the same
    // way.
    mTitleBuf = new guiVertexBuffer(false, 4 * 128, 6 * 128, GuiTriangleList);
    mResultBuf = new guiVertexBuffer(false, 4 * 64, 6 * 64, GuiTriangleList);
    mJoin = new guiVertexBuffer(false, 6, GuiLineStrip);
    const float W = float(Width()), H = float(Height());
    const guiSweepGridDesc d = ScreenSweepGrid({40, 97, W - 40, H - 39});
    mGrid.Setup(d);
}

void GSDebriefing::CreateWidgets() {
    const float W = float(Width()), H = float(Height());
    auto w = [&](int i) { return TexImageWidth(mTex[i]); };
    auto h = [&](int i) { return TexImageHeight(mTex[i]); };
    mFrameRect = guiRect{35, 35, W - 35, H - 35};
    const float D = mDivider;
    for (int i = 0; i < 2; ++i) mTabs[i] = new GSDB_Tab(this, i);
    for (GSDB_Tab* t : mTabs) t->CreateBuffers();
    // The objectives list starts right below the top frame, while the two pages start lower to
    // clear the tab strip. For a width of 1024 the divider is at 560: the left list ends at 540
    // with its bar from 549 to 560, and the pages run from 580 to 958 with bars from 966 to 981.
    const float objTop = 35 + h(TL) + 8, objBottom = H - 35 - h(BL) - 8;
    const float pageTop = 35 + h(TL) + h(BtnBkg) + 16, pageBottom = H - 43 - h(BL);
    const guiRect listRects[3] = {{35 + w(L) + 8, objTop, D - 20, objBottom},
                                  {D + 20, pageTop, W - 66, pageBottom},
                                  {D + 20, pageTop, W - 66, pageBottom}};
    const guiRect barRects[3] = {{D - 11, objTop, D, objBottom},
                                 {W - 58, pageTop, W - 43, pageBottom},
                                 {W - 58, pageTop, W - 43, pageBottom}};
    static const char* const kListNames[3] = {"lstObj", "lstStats", "lstAccomp"};
    static const char* const kBarNames[3] = {"sbObj", "sbStats", "sbAccomp"};
    for (int i = 0; i < 3; ++i) {
        mLists[i] = new guiList(kListNames[i], nullptr, listRects[i], nullptr);
        Controls().Add(mLists[i]);
        mLists[i]->UpdateAbsoluteRect();
        mBars[i] = new guiQuarnScrollBar(GuiBarRightListB, kBarNames[i], nullptr, barRects[i], nullptr);
        Controls().Add(mBars[i]);
        mLists[i]->SetScrollBar(mBars[i]);
        mLists[i]->SyncScrollBar();
    }
    // Both pages occupy the same rectangle, so one must be hidden; this matches the CurrentTab of
    // 0 set below.
    mLists[2]->Hide(false);
    mBars[2]->Hide(false);
    // With a mod these three slots stay null, so code that uses mNav must check either the pointer
    // or mModded.
    if (!mModded) {
        mNav[0] = new GSDB_NavBtn(this, 0, 39 - w(PN), 56);
        mNav[1] = new GSDB_NavBtn(this, 1, 39 - w(PN), 76);
        mNav[3] = new GSDB_NavBtn(this, 3, W - 400, H - 30);
    }
    mNav[2] = new GSDB_NavBtn(this, 2, W - 214, H - 30);
    for (GSDB_NavBtn* b : mNav)
        if (b) b->CreateBuffers();
    if (mNav[1]) mNav[1]->SetEnabled(false);
    if (mModded) mTabs[1]->SetEnabled(false);
    CurrentTab = 0;
    // Has to come last: it fills the lists and sets the enabled state of the paging buttons, all
    // of which must exist by now.
    ShowLogEntry();
}

// Fills all three lists at once, hidden page included, which is why SelectTab only needs to switch
// visibility.
void GSDebriefing::ShowLogEntry() {
    ++mShowCount;
    FillObjectivesPage();
    FillStatisticsPage();
    FillAccomplishmentsPage();
    const float W = float(Width());
    const float lh = GuiFontLarge ? float(GuiFontLarge->Height()) : 0;
    const float th = TexImageHeight(mTex[TL]);
    mTitle = mMission ? GetText(mMission->NameKey.c_str()) : "";
    // A mission without a name key falls back to its literal title.
    if (mMission && mMission->NameKey.empty()) mTitle = mMission->Title;
    // Centres the text in the height of the corner piece, then lowers it by 4. With a corner 40
    // high and a font 24 high, y is 35 + 4 + 20 - 12 = 47, while the outcome text sits at 43.
    mTitleBuf->SetText({35 + TexImageWidth(mTex[TL]), 35 + 4 + th / 2 - float(int(lh)) / 2}, mTitle.c_str(), kWhite,
                       GuiFontLarge, 128);
    mTitleBuf->mVisible = true;
    StoryLogEntry* e = Entry();
    // A missing entry counts as failed.
    const bool won = e && e->MissionSucceeded;
    mResult = GetText(won ? "debcap_Succeeded" : "debcap_Failed");
    mResultColour = won ? 0xFF3A8623u : 0xFFC80303u;
    mResultBuf->SetTextRight({W - 35 - TexImageWidth(mTex[TR]), 35 + th / 2 - float(int(lh)) / 2}, mResult.c_str(),
                             mResultColour, GuiFontLarge, 64);
    mResultBuf->mVisible = true;
    SetDirty();
    LogPrint("debriefing: mission %d %s, %d objective rows, %d statistics rows, %d accomplishment rows",
             mMission ? mMission->ID : 0, won ? "succeeded" : "failed", mLists[0]->ItemCount(), mLists[1]->ItemCount(),
             mLists[2]->ItemCount());
    if (!mModded) {
        // With three entries and index 2, Previous is enabled and Next is not.
        mNav[0]->SetEnabled(mIndex > 0);
        mNav[1]->SetEnabled(mIndex + 1 < int(Story().LogEntries.size()));
    }
}

void GSDebriefing::SelectTab(int tab) {
    if (tab != CurrentTab) LogPrint("debriefing: tab %d", tab);
    CurrentTab = tab;
    for (int i = 1; i <= 2; ++i) {
        // Tab 0 shows list 1 and tab 1 shows list 2. List 0, the objectives, is outside the loop
        // and stays visible.
        const bool shown = (i == 1) == (tab == 0);
        if (shown) mLists[i]->Show(false), mBars[i]->Show(false);
        else mLists[i]->Hide(false), mBars[i]->Hide(false);
    }
    // Both tabs need a refresh, since one gains the checked look as the other loses it.
    for (GSDB_Tab* t : mTabs) t->SetDirty();
}

void GSDebriefing::ShowPreviousEntry() {
    if (mIndex <= 0) return;
    SetEntry(mIndex - 1);
    ShowLogEntry();
}

void GSDebriefing::ShowNextEntry() {
    if (mIndex + 1 >= int(Story().LogEntries.size())) return;
    SetEntry(mIndex + 1);
    ShowLogEntry();
}

void GSDebriefing::ShowLastEntry() {
    // The size is converted to int before the subtraction, so an empty log gives -1 and is caught
    // by the test below.
    const int last = int(Story().LogEntries.size()) - 1;
    if (last < 0 || last == mIndex) return;
    SetEntry(last);
    ShowLogEntry();
}

// The deferred step takes no arguments and may run after this screen is gone, so the mod flag is
// copied out of the object first.
void GSDebriefing::Continue() {
    g_continueModded = mModded;
    RunLater(ContinueNow);
}

void GSDebriefing::Restart() {
    if (!mModded) RunLater(RestartNow);
}

void GSDebriefing::Show(bool animate) {
    ResetInGameScreenState();
    GSBase::Show(animate);
}

bool GSDebriefing::IsCommandEnabled(const char* command) { return strcasecmp(command, "savegame") != 0; }

// Code 13 continues with or without a mod. The four navigation codes are reported as taken in both
// cases, and any other code returns false.
bool GSDebriefing::HandleKey(int32_t code) {
    const bool navigation = code == 32 || code == 33 || code == 34 || code == 0x20008;
    if (code != 13 && !navigation) return false;
    if (code == 13) {
        Continue();
        return true;
    }
    if (mModded) return true;  // taken, but nothing happens with a mod
    if (code == 32) ShowLastEntry();
    else if (code == 33) ShowPreviousEntry();
    else if (code == 34) ShowNextEntry();
    else Restart();
    return true;
}

bool GSDebriefing::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    // While the in-game menu is not hidden, keys are refused here so that they do not page or
    // leave the screen behind it.
    if (mIngameMenu && mIngameMenu->Visibility() != GuiHidden) return false;
    return HandleKey(ComposeKeyCode(code, mods));
}

void GSDebriefing::OnUpdate(float dt, bool before) {
    // The grid advances only on the call made with before set, so the other call does not move it
    // a second time.
    if (before) mGrid.Tick(dt);
    GSBase::OnUpdate(dt, before);
}

void GSDebriefing::Rebuild() {
    // The piece lists are emptied first; otherwise every rebuild would add another copy of the
    // frame.
    mFrame.Clear();
    mNavFrame.Clear();
    mCornerFrame.Clear();
    const float W = float(Width()), H = float(Height());
    auto w = [&](int i) { return TexImageWidth(mTex[i]); };
    auto h = [&](int i) { return TexImageHeight(mTex[i]); };
    // The left pane takes 55 percent of the width inside the 35 pixel margins, rounded to a whole
    // pixel. For a width of 1024 that is 954 * 0.55 = 524.7, so S is 525 and D is 560.
    const float S = std::floor((W - 70) * 0.55f + 0.5f);
    const float D = 35 + S;
    mSplit = S, mDivider = D;
    mTabX = D, mTabY = 35 + h(TL);
    PlacedQuad(mFrame, 35, 35, mTex[TL]);
    TiledQuad(mFrame, {35 + w(TL), 35, 35 + w(TL) + S, 35 + h(T1)}, mTex[T1], false);
    PlacedQuad(mFrame, 35 + w(TL) + S, 35, mTex[T2]);
    TiledQuad(mFrame, {35 + w(TL) + S + w(T2), 35, W - 35 - w(TR), 35 + h(T3)}, mTex[T3], false);
    PlacedQuad(mFrame, W - 35 - w(TR), 35, mTex[TR]);
    TiledQuad(mFrame, {35, 35 + h(TL), 35 + w(L), H - 35 - h(BL)}, mTex[L], true);
    TiledQuad(mFrame, {D, 35 + h(TL) + h(BtnBkg), D + w(VI), H - 39}, mTex[VI], true);
    TiledQuad(mFrame, {W - 35 - w(R), 35 + h(TL), W - 35, H - 35 - h(BL)}, mTex[R], true);
    PlacedQuad(mFrame, 35, H - 35 - h(BL), mTex[BL]);
    TiledQuad(mFrame, {35 + w(BL), H - 35 - h(B), W - 35 - w(BR), H - 35}, mTex[B], false);
    PlacedQuad(mFrame, W - 35 - w(BR), H - 35 - h(BL), mTex[BR]);
    PlacedQuad(mFrame, mTabX, mTabY, mTex[BtnBkg]);
    TiledQuad(mFrame, {D + w(BtnBkg), mTabY, W - 35 - w(BtnBkgEnd), mTabY + h(BtnBkgTile)}, mTex[BtnBkgTile], false);
    PlacedQuad(mFrame, W - 35 - w(BtnBkgEnd), mTabY, mTex[BtnBkgEnd]);
    PlacedQuad(mNavFrame, 35 - w(PN), 45, mTex[PN]);
    PlacedQuad(mCornerFrame, W - 87, H - 86, mTex[Back]);
    mBevel.SetBand({40, 40, W - 40, H - 39}, std::floor((W - 80) * 0.2f + 0.5f));
    mJoin->mVtxCnt = 0;
    mJoin->mVisible = false;
    // The line is tied to both buttons, so it stays hidden with a mod, where Restart is never
    // created.
    if (mNav[3] && mNav[2]) {
        const guiRect& rs = mNav[3]->Rect();
        const guiRect& c = mNav[2]->Rect();
        // g is the length of the line from Restart to one pixel inside Continue, and the stub on
        // Restart's left repeats it. If Restart spans 624 to 784 and Continue starts at 810, g is
        // 27 and the stub ends at 597, where the line turns up by 16.
        const float y = rs.y1 + 7, g = c.x1 + 1 - rs.x2;
        const guiPoint pts[6] = {{rs.x2, y}, {c.x1 + 1, y}, {rs.x1, y}, {rs.x1 - g, y}, {rs.x1 - g, y}, {rs.x1 - g, y - 16}};
        mJoin->SetLines(pts, 6, kLineColour, 66);
        mJoin->mVisible = true;
    }
    GSBase::Rebuild();
}

// Phase 0 paints the screen's own backdrop from back to front, so the order of the calls decides
// what covers what. The base class is passed phase 1 only.
void GSDebriefing::OnDraw(int phase) {
    if (phase == 0) {
        if (mGrid.Buffer()) mGrid.Buffer()->Draw();
        mBevel.Draw();
        mFrame.Draw();
        if (!mModded) mNavFrame.Draw();
        mCornerFrame.Draw();
        if (mJoin->mVisible) mJoin->Draw();
        mTitleBuf->Draw();
        mResultBuf->Draw();
    }
    if (phase == 1) GSBase::OnDraw(phase);
}

void RegisterDebriefingScreen() {
    RegisterScreen(4, [](guiMessageSource* source) -> guiScreen* { return new GSDebriefing(source); });
}
