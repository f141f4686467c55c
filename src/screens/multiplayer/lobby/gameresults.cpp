/*
 * Fills, lays out and draws the game results popup from the session in gMulti. While the popup is
 * shown, OnUpdate moves the pulse on, takes over the winners and calls Refresh, which picks the
 * one-list or two-list layout and lets SyncTeamList match the rows to the player records. A row
 * keeps a copy of the figures it shows and is laid out again when one of them differs or its name
 * pulses. Rebuild turns the team data into vertex buffers, which OnDraw then draws. Rows point
 * back at the popup, so they have to be deleted before it.
 */
#include "screens/multiplayer/lobby/gameresults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "net/session/gmulti.h"
#include "screens/frame/gsbase.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/lobby/lobbyrules.h"
#include "script/texts.h"
#include "basic/maths/angles.h"

QUARN_DEFINE_TYPE_TAG(GMPPopGR_CloseBtn)
QUARN_DEFINE_TYPE_TAG(GMPGameResults)

namespace {

constexpr uint32_t kCaption = 0xFF80C0FFu, kGold = 0xFFD19F00u, kBlue = 0xFF00B6EDu;

// Gives the record of a player slot, or null without a session or for a number outside 0 to
// kMPPlayers - 1. Inside the bar class the member Slot hides this function, hence the ::Slot calls
// there.
const MPPlayerSlot* Slot(int i) { return gMulti && i >= 0 && i < kMPPlayers ? &gMulti->Block.Players[i] : nullptr; }

// The result is a string of its own, so it outlives whatever FrontEndUpper returned; a null text
// becomes an empty one.
std::string Upper(const char* text) { return FrontEndUpper(text ? text : "").c_str(); }

}  // namespace

// ---- player bar ----

GMPPopGR_PlayerBar::GMPPopGR_PlayerBar(GMPGameResults* popup, int slot) : Slot(slot), mPopup(popup) {
    mPlaying = GuiTextureOrAssert("Gui\\MP\\Lobby\\IconPlaying", "mTexPlaying");
    mDead = GuiTextureOrAssert("Gui\\MP\\Lobby\\IconDead", "mTexDead");
    mNotJoined = GuiTextureOrAssert("Gui\\MP\\Lobby\\IconNotJoined", "mTexNotJoined");
    mRules = new guiVertexBuffer(true, 24, GuiLineList);
    mIcon = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // A character drawn as a quad takes four vertices and six indices in a triangle list, so 128
    // and 192 hold 32 characters, 32 and 48 hold 8.
    mNameText = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mKillsText = new guiVertexBuffer(true, 32, 48, GuiTriangleList);
    mPointsText = new guiVertexBuffer(true, 32, 48, GuiTriangleList);
    // The bar is in no list yet at this point, which is why CopyFromPlayer has to test List().
    CopyFromPlayer();
}

GMPPopGR_PlayerBar::~GMPPopGR_PlayerBar() {
    GuiReleaseTexture(mPlaying);
    GuiReleaseTexture(mDead);
    GuiReleaseTexture(mNotJoined);
    delete mRules;
    delete mIcon;
    delete mNameText;
    delete mKillsText;
    delete mPointsText;
}

// Takes the player's figures out of the session and asks for a new layout if they differ from the
// last copy. Without a session the old figures stay.
void GMPPopGR_PlayerBar::CopyFromPlayer() {
    const MPPlayerSlot* p = ::Slot(Slot);
    if (!p) return;
    // A changed figure, or the winner's pulsing name, is drawn anew.
    const bool changed = mState != p->State || mKills != p->Kills || mPoints != int(p->Gain) || mName != p->Name ||
                         mPopup->NameAlpha(p->PlayerId) != 1.0f;
    // Stored after the comparison above, which needs the previous values. Both convert Gain to
    // int, so what counts as a change is what is drawn.
    mState = p->State;
    mKills = p->Kills;
    mPoints = int(p->Gain);
    mName = p->Name;
    if (!changed) return;
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GMPPopGR_PlayerBar::Rebuild() {
    const float x = mRect.x1, y = mRect.y1, x2 = mRect.x2;
    // A line list reads the points in pairs: two lines around the icon's cell, two around the
    // name's and two from x + 250 to the row's right end.
    const guiPoint p[12] = {{x, y},           {x + 25, y},      {x, y + 20},      {x + 25, y + 20},
                            {x + 25, y + 2},  {x + 168, y + 2}, {x + 25, y + 18}, {x + 168, y + 18},
                            {x + 250, y + 2}, {x2, y + 2},      {x + 250, y + 18}, {x2, y + 18}};
    mRules->SetLines(p, 12, kEdge, 0);
    // The same mapping as in the lobby's player rows: 0 and 1 are not joined, 3 is dead, every
    // other value is playing.
    DTexture* icon = mState == 0 || mState == 1 ? mNotJoined : mState == 3 ? mDead : mPlaying;
    AddTexturedRectCentered(mIcon, {x + 12.5f, y + 10}, icon, kWhite, 65);
    // The factor becomes the top byte of the colour: 1.0 gives 255, and a pulse of 0.5 gives
    // 127.5, rounded to 128.
    const uint32_t alpha = uint32_t(std::lround(255 * mPopup->NameAlpha(Slot >= 0 ? ::Slot(Slot)->PlayerId : 0)));
    mNameText->SetTextVCentered({x + 29, y + 10}, GMP_ServerInfo::EscapeBackslashes(mName.c_str()),
                                (alpha << 24) | 0xFFFFFFu, GuiFontSmall, 32);
    char kills[16], points[16];
    std::snprintf(kills, sizeof kills, "%i", mKills);
    std::snprintf(points, sizeof points, "%i", mPoints);
    mKillsText->SetTextCentered({x + 187.5f, y + 10}, kills, kGold, GuiFontSmall, 8);
    mPointsText->SetTextCentered({x + 230.5f, y + 10}, points, kBlue, GuiFontSmall, 8);
    guiListItem::Rebuild();
}

void GMPPopGR_PlayerBar::Draw() {
    mRules->Draw();
    mIcon->Draw();
    mNameText->Draw();
    mKillsText->Draw();
    mPointsText->Draw();
}

// ---- X button ----

GMPPopGR_CloseBtn::GMPPopGR_CloseBtn(GMPGameResults* popup)
    : guiStateButton("CloseBtn", popup, {GMPGameResults::kWidth - 61, 28, GMPGameResults::kWidth - 51, 38}, popup),
      mPopup(popup) {
    CreateBuffers();
}

GMPPopGR_CloseBtn::~GMPPopGR_CloseBtn() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
    GuiReleaseTexture(mX);
}

// Textures are fetched only while their pointer is null, so a repeated call takes no second
// reference that the destructor would not release.
void GMPPopGR_CloseBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex) mTex = GuiTextureOrAssert("Gui\\Tactics\\ObjectivesPanel\\BtnClose", "mTexBtn");
    if (!mHov) mHov = GuiTextureOrAssert("Gui\\Tactics\\ObjectivesPanel\\BtnCloseHov", "mTexBtnHov");
    if (!mX) mX = GuiTextureOrAssert("Gui\\Tactics\\ObjectivesPanel\\X", "mTexX");
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s >= 3 ? mHov : mTex;
        mLooks[s].Icon = mX;
    }
    // The size given in the constructor is provisional: the top left corner stays and the picture
    // sets width and height.
    const guiRect r = Rect();
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(mTex), r.y1 + TexImageHeight(mTex)});
    UpdateAbsoluteRect();
}

void GMPPopGR_CloseBtn::OnClick() { mPopup->Hide(false); }

// ---- popup ----

namespace {
// Centres the popup, whose half size is 302 by 252: on a 1024 by 768 screen its top left is 210,
// 132. An odd screen size is floored to whole units. Without an owner 1024 by 768 is assumed.
guiRect ResultsRect(GSBase* owner) {
    const float w = owner ? float(owner->Width()) : 1024, h = owner ? float(owner->Height()) : 768;
    const float x = std::floor(w / 2 - 302), y = std::floor(h / 2 - 252);
    return {x, y, x + GMPGameResults::kWidth, y + GMPGameResults::kHeight};
}
}  // namespace

// Creates every control once, with places relative to the popup, and leaves the lists empty. mMode
// is still -1, so the first Refresh with a session sees a change of mode and lays the lists out.
GMPGameResults::GMPGameResults(GSBase* owner)
    : GMPPopupBase("GameResults", owner, ResultsRect(owner), GetText("mpcap_GameResults")) {
    const float fh = GuiFontSmall ? std::floor(GuiFontSmall->LineHeight()) : 12;
    new guiLabel(this, GetText("mpcap_gr_GameName"), GuiFontSmall, {32, 83 - (fh + 2)}, kCaption, false);
    mNameLabel = new guiLabel(this, "", GuiFontSmall, {36, 87}, kWhite, false);
    mTypeLabel = new guiLabel(this, "", GuiFontSmall, {44, 99}, kBlue, false);
    new guiLabel(this, GetText("mpcap_gr_TimeBack"), GuiFontSmall, {409, 83 - (fh + 2)}, kCaption, false);
    mClockLabel = new guiLabel(this, "", GuiFontMedium, {491, 97}, kGold, true);
    const char* heads[3] = {"mpcap_gr_Status", "mpcap_gr_Kills", "mpcap_gr_Points"};
    // Three columns for list A, then the same three for list B, each 293 further right.
    // LayoutForMode relies on this split of mHeaders into 0 to 2 and 3 to 5.
    const float lefts[6] = {32, 200, 243, 325, 493, 536};
    for (int i = 0; i < 6; ++i)
        mHeaders[i] = new guiLabel(this, GetText(heads[i % 3]), GuiFontSmall, {lefts[i], 158 - (fh + 4)}, kCaption,
                                   false);
    mListA = new guiList("lstTeamA", this, {32, 158, 282, 458}, nullptr);
    mListB = new guiList("lstTeamB", this, {325, 158, 575, 458}, nullptr);
    // The OK and Cancel pair serves as a choice here: its OK side sorts by points and its Cancel
    // side by kills, as OnNotify reads them.
    mSortPair = new GMP_OKCancel(owner, this, {0, 0}, Upper(GetText("mpcap_gr_SortByPoints")).c_str(),
                                 GetTextUpper("mpcap_SortByKills"));
    PlaceAtContentBottom(mSortPair);
    mClose = new GMPPopGR_CloseBtn(this);
    mBandL = GuiTextureOrAssert("GUI\\MP\\ServerBrowser\\ColLeft", "mTexBandL");
    mBandT = GuiTextureOrAssert("GUI\\MP\\ServerBrowser\\ColTile", "mTexBandT");
    mBandR = GuiTextureOrAssert("GUI\\MP\\ServerBrowser\\ColRight", "mTexBandR");
    mRules = new guiVertexBuffer(true, 16, GuiLineList);
    for (guiVertexBuffer*& b : mBandText) b = new guiVertexBuffer(true, 64, 96, GuiTriangleList);
    for (VertexBufferList*& l : mBands) l = new VertexBufferList(true);
    if (owner) owner->SetFocusControl(nullptr);
    Hide(false);
}

GMPGameResults::~GMPGameResults() {
    // Bars talk to the popup as they go: they go while it is whole.
    mListA->DeleteAllItems();
    mListB->DeleteAllItems();
    GuiReleaseTexture(mBandL);
    GuiReleaseTexture(mBandT);
    GuiReleaseTexture(mBandR);
    delete mRules;
    for (guiVertexBuffer* b : mBandText) delete b;
    for (VertexBufferList* l : mBands) delete l;
}

// A popup still on its way in counts as shown, one on its way out does not.
bool GMPGameResults::Shown() const { return Visibility() == GuiShown || Visibility() == GuiShowing; }

// The lists are brought up to date before the popup appears, so rows from an earlier opening are
// not seen first.
void GMPGameResults::Open() {
    mPhase = 0;
    mPulse = 0;
    Refresh();
    Show(false);
}

// Id 0 is tested first because mWinnerPlayer is 0 while there is no winner; otherwise a record
// without a player would pulse.
float GMPGameResults::NameAlpha(uint32_t playerId) const {
    return playerId && playerId == mWinnerPlayer ? std::clamp(mPulse, 0.0f, 1.0f) : 1.0f;
}

float GMPGameResults::TeamTitleAlpha(int team) const {
    return team && team == mWinnerTeam ? std::clamp(mPulse, 0.0f, 1.0f) : 1.0f;
}

void GMPGameResults::LayoutForMode() {
    auto place = [](guiControl* c, bool shown, float dx) {
        if (!c) return;
        const guiRect r = c->Rect();
        c->SetRect({r.x1 + dx, r.y1, r.x2 + dx, r.y2});
        c->UpdateAbsoluteRect();
        if (shown) c->Show(false);
        else c->Hide(false);
    };
    // The shift is taken from where list A stands now, before it is moved, and its three headers
    // move by the same amount. From two lists to one it is 179 - 32 = 147; a second call in the
    // same mode gives 0, so nothing drifts.
    const float dx = (mMode == 1 ? kOneListLeft : kTwoListLeft) - mListA->Rect().x1;
    place(mListA, mMode >= 1, dx);
    for (int i = 0; i < 3; ++i) place(mHeaders[i], mMode >= 1, dx);
    place(mListB, mMode == 2, 0);
    for (int i = 3; i < 6; ++i) place(mHeaders[i], mMode == 2, 0);
    SetDirty();
}

// Brings one list in line with a team's players, keeping the rows that still fit. Needs a session.
void GMPGameResults::SyncTeamList(guiList* list, int team) {
    bool wanted[kMPPlayers] = {};
    for (int i = 0; i < kMPPlayers; ++i)
        wanted[i] = gMulti->Block.Players[i].PlayerId != 0 && gMulti->Block.Players[i].Team == team;
    // Each row found crosses its slot off, so what is left in wanted afterwards lacks a row. After
    // a removal the index stays, since the next row has moved into that place.
    for (int i = 0; i < list->ItemCount();) {
        auto* bar = static_cast<GMPPopGR_PlayerBar*>(list->Item(i));
        if (wanted[bar->Slot]) {
            wanted[bar->Slot] = false;
            ++i;
        } else {
            list->RemoveItem(bar);
            delete bar;
        }
    }
    for (int i = 0; i < kMPPlayers; ++i)
        if (wanted[i]) list->AddItem(new GMPPopGR_PlayerBar(this, i));
    // Copied before the sort, because the comparisons read the rows' copies and not the session.
    for (int i = 0; i < list->ItemCount(); ++i) static_cast<GMPPopGR_PlayerBar*>(list->Item(i))->CopyFromPlayer();
    // Higher figures come first: 5 points in a against 3 in b give 3 - 5 = -2, which puts a ahead.
    list->SortItems(mSort == 1 ? [](guiListItem* a, guiListItem* b) {
        return static_cast<GMPPopGR_PlayerBar*>(b)->Points() - static_cast<GMPPopGR_PlayerBar*>(a)->Points();
    } : [](guiListItem* a, guiListItem* b) {
        return static_cast<GMPPopGR_PlayerBar*>(b)->Kills() - static_cast<GMPPopGR_PlayerBar*>(a)->Kills();
    });
}

void GMPGameResults::Refresh() {
    if (!gMulti) {
        mListA->DeleteAllItems();
        mListB->DeleteAllItems();
        mNameLabel->SetText("");
        mTypeLabel->SetText("");
        mClockLabel->SetText("");
        mNameShown.clear();
        mTypeShown.clear();
        mClockShown.clear();
        // Neither 1 nor 2, so the next session counts as a change of mode and is laid out anew.
        mMode = 0;
        SetDirty();
        return;
    }
    const MPGameSettings& b = gMulti->Block;
    const int mode = b.Teams[2].TeamId != 0 ? 2 : 1;
    const bool changed = mode != mMode;
    // With one team list B is no longer synchronised, so rows left in it would stay. Both lists
    // are emptied here and filled again below.
    if (changed) {
        mListA->DeleteAllItems();
        mListB->DeleteAllItems();
        mMode = mode;
        LayoutForMode();
    }
    // Case is ignored because the name is shown in upper case, where such a difference would not
    // be seen.
    if (strcasecmp(b.GameName, mCachedName.c_str()) != 0) {
        mCachedName = b.GameName;
        mCachedType = b.GameType;
        mNameShown = Upper(mCachedName.c_str());
        mTypeShown = Upper(mCachedType.c_str());
        mNameLabel->SetText(GMP_ServerInfo::EscapeBackslashes(mNameShown.c_str()));
        mTypeLabel->SetText(GMP_ServerInfo::EscapeBackslashes(mTypeShown.c_str()));
    }
    mClockShown = lobbyrules::GameClockText();
    mClockLabel->SetText(mClockShown.c_str());
    SyncTeamList(mListA, 1);
    if (mMode == 2) SyncTeamList(mListB, 2);
    if (changed) SetDirty();
}

void GMPGameResults::OnUpdate(float dt, bool before) {
    GMPPopupBase::OnUpdate(dt, before);
    if (!before || !Shown()) return;
    // With dt in seconds the phase gains 4 a second. The absolute sine repeats every half turn, so
    // one pulse takes about 0.79 seconds and runs between 0.3 and 1.0.
    mPhase += 4 * dt;
    if (mPhase > kTwoPi) mPhase -= kTwoPi;
    mPulse = std::fabs(std::sin(mPhase)) * 0.7f + 0.3f;
    // The winners are read once the game is over; before that they are 0, which NameAlpha and
    // TeamTitleAlpha take as nobody.
    if (gMulti && lobbyrules::GameOver()) {
        mWinnerTeam = gMulti->Block.WinnerTeam;
        mWinnerPlayer = uint32_t(gMulti->Block.WinnerPlayer);
    } else {
        mWinnerTeam = 0;
        mWinnerPlayer = 0;
    }
    // Comes after the winners are set, since the rows ask NameAlpha while they are refreshed.
    Refresh();
    // The team titles carry the pulse in their vertex colours, so they need a rebuild in each
    // shown frame.
    SetDirty();
}

bool GMPGameResults::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    // Only the order is noted here; the next Refresh sorts the lists by it.
    if (code == GMP_OKCancel::MsgOK) mSort = 1;
    else if (code == GMP_OKCancel::MsgCancel) mSort = 2;
    else if (code == GMP_OKCancel::MsgQueryChecked) {
        // The query passes two bytes: the first is non-zero when the OK side asks, the second
        // takes the answer. With mSort at 2 and the Cancel side asking, both comparisons are false
        // and therefore equal, so the answer is 1.
        auto* answer = reinterpret_cast<uint8_t*>(data);
        answer[1] = (answer[0] != 0) == (mSort == 1) ? 1 : 0;
    } else {
        return GMPPopupBase::OnNotify(sender, code, data);
    }
    return true;
}

void GMPGameResults::Rebuild() {
    GMPPopupBase::Rebuild();
    const float x = mAbsRect.x1, y = mAbsRect.y1;
    // Seven lines in pairs of points: above and below the name's box, the same for the clock's
    // box, two short ones joining the boxes, and one across under them.
    const guiPoint p[14] = {{x + 32, y + 83},  {x + 380, y + 83},  {x + 32, y + 111},  {x + 380, y + 111},
                            {x + 409, y + 83}, {x + 573, y + 83},  {x + 409, y + 111}, {x + 573, y + 111},
                            {x + 380, y + 88}, {x + 410, y + 88},  {x + 380, y + 106}, {x + 410, y + 106},
                            {x + 23, y + 116}, {x + 581, y + 116}};
    mRules->SetLines(p, 14, kEdge, 0);
    if (mMode == 2 && gMulti) {
        // Team bands: the title (pulsing for the winner), the kills total
        // at the left and the points total at the right.
        const float lefts[2] = {38, 406};
        // Index 0 stands for team 1 and index 1 for team 2, hence the t + 1 in the lookups.
        for (int t = 0; t < 2; ++t) {
            const guiRect band{x + lefts[t], y + 123, x + lefts[t] + 160, y + 137};
            const float cy = (band.y1 + band.y2) / 2;
            AddThreeSliceFrame(*mBands[t], band, mBandL, mBandT, mBandR, kWhite);
            const MPTeamSettings& team = gMulti->Block.Teams[t + 1];
            char kills[16], points[16];
            std::snprintf(kills, sizeof kills, "%i", int(team.Kills));
            std::snprintf(points, sizeof points, "%i", int(team.Gain));
            mBandText[3 * t]->SetTextCentered({(band.x1 + band.x2) / 2, cy},
                                              GetTextUpper(t == 0 ? "mpcap_lob_TeamA" : "mpcap_lob_TeamB"),
                                              ScaleColorAlpha(kWhite, TeamTitleAlpha(t + 1)), GuiFontSmall, 64);
            mBandText[3 * t + 1]->SetTextVCentered({band.x1 + 8, cy}, kills, kGold, GuiFontSmall, 16);
            mBandText[3 * t + 2]->SetTextRightVCentered({band.x2 - 8, cy}, points, kBlue, GuiFontSmall, 16);
        }
    }
}

void GMPGameResults::OnDraw(int phase) {
    GMPPopupBase::OnDraw(phase);
    if (phase != 0) return;
    mRules->Draw();
    // In the other modes the band buffers may still hold the figures of an earlier game with two
    // teams.
    if (mMode == 2)
        for (int t = 0; t < 2; ++t) {
            mBands[t]->Draw();
            for (int k = 0; k < 3; ++k) mBandText[3 * t + k]->Draw();
        }
}
