/*
 * Runs the multiplayer lobby screen: it lays out the panels, keeps player list, selection, chat
 * and buttons in step with the session, and turns clicks and keys into requests.
 * GSMP_Lobby::OnUpdate drives this by polling gMulti and lobbyrules in each frame. The selected
 * player is the state the parts share: player rows, fleet panel and the kick and ban buttons
 * follow it, so it is changed through SelectPlayer and ClearSelection. What reaches beyond the
 * screen, such as message boxes, view changes and the battle's picture, goes through the function
 * pointers in LobbyActions, which RegisterLobbyScreen fills in.
 */
#include "screens/multiplayer/lobby/gsmplobby.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "net/session/gserver.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/gamesetup.h"
#include "screens/multiplayer/lobby/gameresults.h"
#include "screens/multiplayer/lobby/lobbyrules.h"
#include "screens/multiplayer/lobby/lobbytext.h"
#include "screens/multiplayer/screenactions.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "engine/scene/sframe.h"
#include "tactics/scene/tscene.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSMP_Lobby)
QUARN_DEFINE_TYPE_TAG(GMPLOB_TeamBtn)
QUARN_DEFINE_TYPE_TAG(GMPLOB_TeamChooser)
QUARN_DEFINE_TYPE_TAG(GMPLOB_GameScreen)
QUARN_DEFINE_TYPE_TAG(GMPLOB_SideBtn)
QUARN_DEFINE_TYPE_TAG(GMPLOB_ChatBtn)

GSMP_Lobby* GSMP_Lobby::Current = nullptr;

namespace {

constexpr uint32_t kFill = 0xBF000000u, kLobbyGold = 0xFFD19F00u;
constexpr uint32_t kLobbyBlue = 0xFF00B6EDu, kChatColour = 0xFF00FF00u;
constexpr uint8_t kEnter = 13, kEsc = 27, kLobbyTab = 9;
// Modifier bits with which a key is passed on even while the chat input has the focus, see the end
// of OnButtonDown.
constexpr int32_t kPassOnBits = 0x10000 | 0x20000;

std::string Tex(const char* leaf) { return std::string("Gui\\MP\\Lobby\\") + leaf; }
DTexture* LobbyTex(const char* leaf, const char* field) { return GuiTextureOrAssert(Tex(leaf).c_str(), field); }

std::string UpperKey(const char* key) { return FrontEndUpper(GetText(key)).c_str(); }

// A text from the network laid out as plain text.
std::string Plain(const char* text) { return GMP_ServerInfo::EscapeBackslashes(text ? text : ""); }

// A control takes the size of its picture at its place.
void SizeToPicture(guiControl& c, DTexture* t) {
    const guiRect r = c.Rect();
    c.SetRect({r.x1, r.y1, r.x1 + TexImageWidth(t), r.y1 + TexImageHeight(t)});
    c.UpdateAbsoluteRect();
}

// Answers no, so that nothing is stopped or left when nobody can be asked. Used until
// RegisterLobbyScreen sets a real box, and by that box when the game's window is hidden.
bool DefaultAskYesNo(const char* text) {
    LogPrint("message box: %s", text);
    return false;
}

}  // namespace

// One table for the whole program, made at the first call. Before RegisterLobbyScreen has run,
// entries can be null, which is why the callers test them.
GMPLobbyActions& LobbyActions() {
    static GMPLobbyActions actions{DefaultAskYesNo, nullptr, nullptr};
    return actions;
}

// ---------------------------------------------------------------------------
// Player list rows
// ---------------------------------------------------------------------------

namespace {
// Sections are 0 for no team, 1 for team A and 2 for team B. With a single team, section 1 is
// headed as the joined players, so its caption can go out of date while the header exists.
std::string HeaderCaption(int section) {
    if (section == 0) return UpperKey("mpcap_lob_NoTeam");
    if (section == 2) return UpperKey("mpcap_lob_TeamB");
    return UpperKey(lobbyrules::TeamExists(2) ? "mpcap_lob_TeamA" : "mpcap_lob_JoinedPlayers");
}
}  // namespace

GMPLOB_TeamItem::GMPLOB_TeamItem(int section) : Section(section), Caption(HeaderCaption(section)) {
    const bool team = section != 0;
    mLeft = LobbyTex(team ? "TeamLeft" : "NoTeamLeft", "mTexLeft");
    mTile = LobbyTex(team ? "TeamTile" : "NoTeamTile", "mTexTile");
    mRight = LobbyTex(team ? "TeamRight" : "NoTeamRight", "mTexRight");
    mBar = new VertexBufferList(true);
    mText = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
}

GMPLOB_TeamItem::~GMPLOB_TeamItem() {
    delete mBar;
    delete mText;
    GuiReleaseTexture(mLeft);
    GuiReleaseTexture(mTile);
    GuiReleaseTexture(mRight);
}

// The headers below team A's leave a gap of 8 above their bar; Rebuild has to use the same 8. A
// picture 16 high gives 20 for section 1 and 28 for the others.
float GMPLOB_TeamItem::GetHeight() { return TexImageHeight(mLeft) + 4 + (Section == 1 ? 0 : 8); }

void GMPLOB_TeamItem::Rebuild() {
    const float top = mRect.y1 + (Section == 1 ? 0 : 8);
    AddThreeSliceFrame(*mBar, {mRect.x1, top, mRect.x2 - 20, mRect.y2}, mLeft, mTile, mRight, kWhite);
    mText->SetText({mRect.x1 + 10, top + 2}, Caption.c_str(), kWhite, GuiFontSmall, 128);
    guiListItem::Rebuild();
}

void GMPLOB_TeamItem::Draw() {
    mBar->Draw();
    mText->Draw();
}

// The section is fixed for the life of the row: a player who changes team loses this row in
// PrunePlayerList and gets another one from RefreshPlayerList.
GMPLOB_PlayerItem::GMPLOB_PlayerItem(GSMP_Lobby* lobby, uint32_t playerId, int section)
    : PlayerId(playerId), Section(section), mLobby(lobby) {
    mLive = LobbyTex("StateLive", "mTexStateLive");
    mDead = LobbyTex("StateDead", "mTexStateDead");
    mNotJoined = LobbyTex("StateNotJoined", "mTexStateNotJoined");
    mNoVoice = LobbyTex("VoiceNone", "mTexNoVoice");
    mVoiceTex = LobbyTex("Voice", "mTexVoice");
    mVoiceSpeak = LobbyTex("VoiceSpeak", "mTexVoiceSpeak");
    mVoiceDis = LobbyTex("VoiceDis", "mTexVoiceDis");
    mLines = new guiVertexBuffer(true, 18, 34, GuiLineList);
    mFill = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Name and ping share this buffer, which has room for 72 characters at four vertices and six
    // indices each.
    mTexts = new guiVertexBuffer(true, 4 * 72, 6 * 72, GuiTriangleList);
    mStateIcon = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mVoiceIcon = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mMuteIcon = new guiVertexBuffer(true, 4, GuiTriangleFan);
    Refresh();
}

GMPLOB_PlayerItem::~GMPLOB_PlayerItem() {
    for (DTexture** t : {&mLive, &mDead, &mNotJoined, &mNoVoice, &mVoiceTex, &mVoiceSpeak, &mVoiceDis})
        GuiReleaseTexture(*t);
    for (guiVertexBuffer* b : {mLines, mFill, mTexts, mStateIcon, mVoiceIcon, mMuteIcon}) delete b;
}

// Copies what the row shows from the player's record and asks for a new layout if something
// differs. The selection is compared here too, so a row learns of it without being told by the
// lobby.
void GMPLOB_PlayerItem::Refresh() {
    const MPPlayerSlot* rec = lobbyrules::FindPlayerRecord(PlayerId);
    if (!rec || rec->Team != Section) return;  // pruning removes the row
    bool changed = false;
    const std::string name = FrontEndUpper(rec->Name).c_str();
    if (strcasecmp(name.c_str(), mName.c_str()) != 0) mName = name, changed = true;
    const bool peer = gMulti && gMulti->GetPeerFlag(PlayerId);
    const bool selected = mLobby && mLobby->SelectedPlayer() == PlayerId;
    // Writes a field only when it differs and remembers that something did; changed is never set
    // back, so one difference among many is enough.
    auto store = [&](auto& field, auto value) {
        if (field != value) field = value, changed = true;
    };
    store(mPing, rec->Ping);
    store(mVoice, rec->VoiceState);
    store(mPeerVoice, peer);
    store(mState, rec->State);
    store(mSelected, selected);
    // Does not count as a change: Draw reads it directly to blink the voice icon, and nothing in
    // the layout depends on it.
    mTalking = rec->Talking;
    if (changed) MarkChanged();
}

// The list is told along with the row. A row under construction is in no list yet.
void GMPLOB_PlayerItem::MarkChanged() {
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

// The hover frame is kept for players of the own side. A host can select others as well, but their
// rows do not light up.
void GMPLOB_PlayerItem::OnMouseEnter() {
    mHover = lobbyrules::IsSameSidePlayer(PlayerId);
    MarkChanged();
}

void GMPLOB_PlayerItem::OnMouseLeave() {
    // The voice hover ends here too; OnMouseMove, which sets it, no longer runs for this row once
    // the mouse is gone, and a later click would still mute.
    mHover = mVoiceHover = false;
    MarkChanged();
}

void GMPLOB_PlayerItem::OnMouseMove(const guiPoint& p, int32_t) {
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    const bool own = gMulti && PlayerId == gMulti->Local.PlayerId;
    // The point is relative to the row. In a row 200 wide the voice icon's box runs from x 162 to
    // 187, 4 in from top and bottom. It reacts for another player whose voice state is 2.
    const bool on = !own && mVoice == 2 && p.x >= w - 38 && p.x <= w - 13 && p.y >= 4 && p.y <= h - 4;
    if (on != mVoiceHover) mVoiceHover = on, MarkChanged();
}

void GMPLOB_PlayerItem::OnButtonDown(uint8_t button, int32_t) {
    if (button != 1 || !mLobby) return;
    // The host may select any player, everyone else those of the own side. The mute below does not
    // depend on that, so a click on the voice icon can do both.
    if (mLobby->IsHost() || lobbyrules::IsSameSidePlayer(PlayerId)) mLobby->SelectPlayer(PlayerId);
    if (mVoiceHover) lobbyrules::ToggleVoiceMute(PlayerId);
}

void GMPLOB_PlayerItem::GetTooltip(const guiPoint& p, my_string& out) {
    const float w = mRect.x2 - mRect.x1;
    const char* key = nullptr;
    // The zones are measured from the right end like the columns in Rebuild. In a row 200 wide the
    // voice box is 162 to 187, the state 132 to 157 and the ping 100 to 132. The last test takes
    // what remains from 20 on, the small gaps between the boxes included; left of 20 there is no
    // tooltip.
    if (p.x >= w - 38 && p.x < w - 13) key = "mplobby_voicestat_box";
    else if (p.x >= w - 68 && p.x < w - 43) key = "mplobby_status_box";
    else if (p.x >= w - 100 && p.x < w - 68) key = "mplobby_playerping";
    else if (p.x >= 20) key = Section == 0 ? "mplobby_notjoinply" : "mplobby_joinply";
    out = key ? GetText(key) : "";
}

void GMPLOB_PlayerItem::Rebuild() {
    const float x1 = mRect.x1, y1 = mRect.y1, R = mRect.x2, y2 = mRect.y2;
    const bool own = gMulti && PlayerId == gMulti->Local.PlayerId;
    // Rows without a team stay grey even when selected. Selected and hovered rows share the blue
    // frame; the fill and the brighter text tell them apart.
    uint32_t frame = Section == 0 ? 0xFF797979u : mSelected ? kLobbyBlue : mHover ? kLobbyBlue : 0xFF4285B1u;
    uint32_t text = Section == 0 ? 0xC0C0C0C0u : mSelected ? kWhite : 0xC0FFFFFFu;
    // Set last, so the own player's text is gold in every section, selected or not.
    if (own) text = kLobbyGold;
    // In pairs: the top and bottom lines, then the two uprights around the ping column. These
    // stand at R - 100 and R - 68, and the ping is centred at R - 84 between them.
    const guiPoint lines[8] = {{x1 + 20, y1 + 2}, {R - 13, y1 + 2}, {x1 + 20, y2 - 2}, {R - 13, y2 - 2},
                               {R - 100, y1 + 2}, {R - 100, y2 - 2}, {R - 68, y1 + 2}, {R - 68, y2 - 2}};
    mLines->SetLines(lines, 8, frame, 0);
    mFill->SetRect({x1 + 20, y1 + 2, R - 13, y2 - 2}, 0x800086B4u, nullptr);
    // The name and the ping drawn as one.
    LobbyTextRun texts(mTexts, mLobby->TextScratch());
    texts.Add(LobbyTextRun::VCentred, {x1 + 26, (y1 + y2) / 2}, Plain(mName.c_str()).c_str(), text);
    char ping[16];
    std::snprintf(ping, sizeof ping, "%i", mPing);
    texts.Add(LobbyTextRun::Centred, {R - 84, (y1 + y2) / 2}, ping, text, 8);
    DTexture* state = mState == 0 || mState == 1 ? mNotJoined : mState == 3 ? mDead : mLive;
    AddTexturedRectCentered(mStateIcon, {R - 55.5f, (y1 + y2) / 2}, state, kWhite, 65);
    DTexture* voice = mVoice == 0 ? mNoVoice : mVoice == 1 ? mVoiceTex : mVoiceSpeak;
    AddTexturedRectCentered(mVoiceIcon, {R - 25.5f, (y1 + y2) / 2}, voice, kWhite, mVoiceHover ? 71 : 69);
    AddTexturedRectCentered(mMuteIcon, {R - 25.5f, (y1 + y2) / 2}, mVoiceDis, kWhite, 65);
    guiListItem::Rebuild();
}

void GMPLOB_PlayerItem::Draw() {
    // The fill goes first so that it lies under the lines and the texts. It is laid out for every
    // row but drawn for the selected one.
    if (mSelected) mFill->Draw();
    mLines->Draw();
    mTexts->Draw();
    mStateIcon->Draw();
    // A talking player's icon blinks with the lobby's phase.
    if (!(mPeerVoice && mTalking && mLobby && !mLobby->BlinkPhase())) mVoiceIcon->Draw();
    // Lies at the same place as the voice icon, so it has to be drawn after it.
    if (!mPeerVoice) mMuteIcon->Draw();
}

// ---------------------------------------------------------------------------
// Team chooser
// ---------------------------------------------------------------------------

GMPLOB_TeamBtn::GMPLOB_TeamBtn(GMPLOB_TeamChooser* chooser, int team, const guiPoint& at)
    : guiStateButton(team == 1 ? "TeamBtn1" : "TeamBtn2", chooser, {at.x, at.y, at.x + 10, at.y + 10}, nullptr),
      Team(team),
      mChooser(chooser) {
    CreateBuffers();
}

GMPLOB_TeamBtn::~GMPLOB_TeamBtn() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
    GuiReleaseTexture(mSel);
}

void GMPLOB_TeamBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex) mTex = LobbyTex("TeamBtn", "mTexBtn");
    if (!mHov) mHov = LobbyTex("TeamBtnHov", "mTexBtnHov");
    if (!mSel) mSel = LobbyTex("TeamBtnSel", "mTexBtnSel");
    // By state number: 0 and 1 plain, 2 and 4 selected, 3 hover. GMPLOB_ChatBtn uses the same
    // order.
    DTexture* looks[kStates] = {mTex, mTex, mSel, mHov, mSel};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = looks[s];
        mLooks[s].Caption = Team == 1 ? "A" : "B";
    }
    SizeToPicture(*this, mTex);
}

bool GMPLOB_TeamBtn::IsChecked() {
    // FindPlayerRecord(0) gives the own record, so a missing local id is ruled out first; without
    // a record neither button is checked.
    const MPPlayerSlot* own = gMulti && gMulti->Local.PlayerId ? lobbyrules::FindPlayerRecord(0) : nullptr;
    return own && own->Team == Team;
}

void GMPLOB_TeamBtn::OnClick() {
    // Goes through the lobby and not straight to lobbyrules, because the selection has to be
    // cleared and the old team remembered with the request. A click on the own team does nothing.
    if (lobbyrules::GetOwnTeam() != Team && mChooser->Lobby()) mChooser->Lobby()->RequestTeam(Team);
}

GMPLOB_TeamChooser::GMPLOB_TeamChooser(GSMP_Lobby* lobby, const guiRect& rect)
    : guiControl("TeamCh", nullptr, rect, lobby), mLobby(lobby) {
    mLeft = LobbyTex("TCLeft", "mTexLeft");
    mTile = LobbyTex("TCTile", "mTexTile");
    mRight = LobbyTex("TCRight", "mTexRight");
    // The picture sets the height, whatever the caller passed; this has to happen before the
    // absolute rectangle is computed.
    mRect.y2 = mRect.y1 + TexImageHeight(mLeft);
    lobby->Controls().Add(this);
    UpdateAbsoluteRect();
    SetTooltipKeys(this, "mplobby_selteam_box");
    // The buttons side by side at the right end, A 64 and B 34 from it;
    // a chooser too narrow for both (a small window) stacks them at its
    // left edge with the caption under them, and grows to hold them.
    const float w = mRect.x2 - mRect.x1;
    mNarrow = w < kRowWidth;
    mA = new GMPLOB_TeamBtn(this, 1, {mNarrow ? 2 : w - 64, 2});
    // Stacking needs the real height of button A, so it is read from the button once it exists.
    const float below = mA->Rect().y2 + 2;
    mB = new GMPLOB_TeamBtn(this, 2, mNarrow ? guiPoint{2, below} : guiPoint{w - 34, 2});
    if (mNarrow) {
        mCaptionY = mB->Rect().y2 + 2;
        const float line = GuiFontSmall ? std::floor(GuiFontSmall->LineHeight()) : 12;
        // The chooser can only grow here; the picture's height stays the minimum.
        // BuildLobbyControls reads the result to place the player list below.
        mRect.y2 = std::max(mRect.y2, mRect.y1 + mCaptionY + line + 4);
        UpdateAbsoluteRect();
        for (GMPLOB_TeamBtn* b : {mA, mB}) b->UpdateAbsoluteRect();
    }
    mBar = new VertexBufferList(true);
    mText = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
}

GMPLOB_TeamChooser::~GMPLOB_TeamChooser() {
    delete mBar;
    delete mText;
    GuiReleaseTexture(mLeft);
    GuiReleaseTexture(mTile);
    GuiReleaseTexture(mRight);
}

const char* GMPLOB_TeamChooser::CaptionKey() const {
    return lobbyrules::CanChangeTeam() ? "mpcap_lob_ChooseTeam" : "mpcap_lob_ChooseTeamOK";
}

void GMPLOB_TeamChooser::OnUpdate(float dt, bool before) {
    guiControl::OnUpdate(dt, before);
    if (!before) return;
    const bool can = lobbyrules::CanChangeTeam();
    const int own = lobbyrules::GetOwnTeam();
    // The own team's button stays enabled when the team can no longer be changed. SetEnabled is
    // called on a real change, not in each frame.
    if (mA->Enabled() != (can || own == 1)) mA->SetEnabled(can || own == 1);
    if (mB->Enabled() != (can || own == 2)) mB->SetEnabled(can || own == 2);
    if (own != mLastTeam) mLastTeam = own, SetDirty();
}

void GMPLOB_TeamChooser::Rebuild() {
    AddThreeSliceFrame(*mBar, mAbsRect, mLeft, mTile, mRight, kWhite);
    mText->SetText({mAbsRect.x1 + 10, mAbsRect.y1 + mCaptionY}, UpperKey(CaptionKey()).c_str(), kWhite, GuiFontSmall,
                   128);
    guiControl::Rebuild();
}

void GMPLOB_TeamChooser::OnDraw(int phase) {
    if (phase != 0) return;
    mBar->Draw();
    // A player who has no team and cannot choose one sees the bar without a caption.
    if (lobbyrules::CanChangeTeam() || lobbyrules::GetOwnTeam() != 0) mText->Draw();
}

// ---------------------------------------------------------------------------
// Game panel
// ---------------------------------------------------------------------------

GMPLOB_GameScreen::GMPLOB_GameScreen(GSMP_Lobby* lobby, const guiRect& rect)
    : guiControl("GameScreen", nullptr, rect, nullptr) {
    // Names and slots run in parallel: the picture at an index belongs to the frame piece at the
    // same index.
    const char* names[8] = {"GSTL", "GST", "GSTR", "GSL", "GSR", "GSBL", "GSB", "GSBR"};
    DTexture** slots[8] = {&mFrame.TopLeft, &mFrame.Top,        &mFrame.TopRight, &mFrame.Left,
                           &mFrame.Right,   &mFrame.BottomLeft, &mFrame.Bottom,   &mFrame.BottomRight};
    for (int i = 0; i < 8; ++i) *slots[i] = LobbyTex(names[i], names[i]);
    mPieces = new VertexBufferList(true);
    // The nine quads of the frame are made once; Rebuild lays out the same ones each time.
    for (int i = 0; i < 9; ++i) mPieces->AddQuad(nullptr, kWhite);
    mTexts = new guiVertexBuffer(true, 4 * 144, 6 * 144, GuiTriangleList);
    mScratch = new guiVertexBuffer(true, 4 * 128, 6 * 128, GuiTriangleList);
    mBoxLines = new guiVertexBuffer(true, 16, GuiLineList);
    mPreview = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // The panel is created without a parent and joins the lobby's controls here.
    lobby->Controls().Add(this);
    UpdateAbsoluteRect();
}

GMPLOB_GameScreen::~GMPLOB_GameScreen() {
    ReleaseNineSlice(mFrame);
    delete mPieces;
    delete mTexts;
    delete mScratch;
    delete mBoxLines;
    delete mPreview;
}

// The battle's place in absolute coordinates, 12 in from the sides and 25 from top and bottom: a
// panel of 300 by 200 leaves 276 by 150. Rebuild, the tooltip and the lobby's sizing of the
// scene's picture all use it, so they agree.
guiRect GMPLOB_GameScreen::BattleBox() const {
    return {mAbsRect.x1 + 12, mAbsRect.y1 + 25, mAbsRect.x2 - 12, mAbsRect.y2 - 25};
}

void GMPLOB_GameScreen::OnUpdate(float dt, bool before) {
    guiControl::OnUpdate(dt, before);
    if (before) SetDirty();  // the clock and the picture change every frame
}

void GMPLOB_GameScreen::Rebuild() {
    AddNineSliceFrame(*mPieces, mFrame, mAbsRect);
    mClock = lobbyrules::GameClockText();
    // The clock and the game's name drawn as one.
    LobbyTextRun texts(mTexts, mScratch);
    texts.Add(LobbyTextRun::Left, {mAbsRect.x1 + 34, mAbsRect.y2 - 18}, mClock.c_str(), kLobbyGold);
    mName = gMulti ? FrontEndUpper(gMulti->Block.GameName).c_str() : "";
    // The name wraps inside a margin of 8 at each side.
    const float inner = mAbsRect.x2 - mAbsRect.x1 - 16;
    texts.AddWrapped({mAbsRect.x1 + 8, mAbsRect.y1 + 8}, Plain(mName.c_str()).c_str(), kWhite, inner);
    // The battle scene's picture at its own size from the box's top left
    // (the lobby sizes the scene's view to the box every frame), framed by
    // the box's sides and four ticks; without one the box stays empty.
    const guiRect b = BattleBox();
    // Picture leaves both sizes alone when it has no texture to give, so they start at 0.
    int w = 0, h = 0;
    DTexture* picture = LobbyActions().Picture ? LobbyActions().Picture(&w, &h) : nullptr;
    mHasBattle = picture && w > 0 && h > 0;
    if (mHasBattle) {
        mPreview->SetRect({b.x1, b.y1, b.x1 + float(w), b.y1 + float(h)}, kWhite, picture);
        // Opaque: the scene's frame keeps no alpha worth blending with
        // (its clear leaves 0 where the sky is drawn without it).
        mPreview->mBlend = GuiBlendTextured;
        const float top = b.y1 + 10, bottom = b.y2 - 10;
        // A line list in pairs: the four sides, then the ticks, 10 in from the top and the bottom.
        // They stick out by 4 at the left and by 8 at the right.
        const guiPoint p[16] = {{b.x1, b.y1},     {b.x2, b.y1},     {b.x2, b.y1}, {b.x2, b.y2},
                                {b.x2, b.y2},     {b.x1, b.y2},     {b.x1, b.y2}, {b.x1, b.y1},
                                {b.x1 - 4, top},  {b.x1, top},      {b.x2, top},  {b.x2 + 8, top},
                                {b.x1 - 4, bottom}, {b.x1, bottom}, {b.x2, bottom}, {b.x2 + 8, bottom}};
        mBoxLines->SetLines(p, 16, kEdge, 0);
        // The panel is rebuilt in each frame; the flag keeps the log to one entry per panel.
        if (!mPictureLogged)
            LogPrint("lobby: the battle's picture %dx%d at %d,%d", w, h, int(b.x1), int(b.y1));
        mPictureLogged = true;
    } else {
        // The texture belongs to the scene, so the quad must not go on naming it once Picture
        // gives none.
        mPreview->SetRect(b, 0, nullptr);
        mPreview->mBlend = 65;
    }
    guiControl::Rebuild();
}

void GMPLOB_GameScreen::OnDraw(int phase) {
    if (phase != 0) return;
    mPieces->Draw();
    if (mHasBattle) {
        mPreview->Draw();
        mBoxLines->Draw();
    }
    mTexts->Draw();
}

void GMPLOB_GameScreen::GetTooltip(const guiPoint& local, my_string& out) {
    const guiRect b = BattleBox();
    // The point comes relative to the panel while BattleBox is absolute, so it is shifted before
    // the test.
    const guiPoint p{local.x + mAbsRect.x1, local.y + mAbsRect.y1};
    if (p.x >= b.x1 && p.x < b.x2 && p.y >= b.y1 && p.y < b.y2) out = GetText("mplobby_battle_box");
    else out = "";
}

// ---------------------------------------------------------------------------
// Side and chat buttons
// ---------------------------------------------------------------------------

GMPLOB_SideBtn::GMPLOB_SideBtn(GSMP_Lobby* lobby, int index, const guiPoint& at)
    : guiStateButton(index == 0 ? "SideBtn0" : "SideBtn1", nullptr, {at.x, at.y, at.x + 20, at.y + 20}, lobby),
      Index(index),
      mLobby(lobby) {
    lobby->Controls().Add(this);
    UpdateAbsoluteRect();
    SetTooltipKeys(this, index == 0 ? "mplobby_btnKick" : "mplobby_btnBan");
    CreateBuffers();
    // Starts disabled because nobody is selected yet; the lobby's OnUpdate enables it as
    // CanKickSelected allows.
    SetEnabled(false);
}

GMPLOB_SideBtn::~GMPLOB_SideBtn() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
    GuiReleaseTexture(mIcon);
}

void GMPLOB_SideBtn::SetupStates() {
    guiStateButton::SetupStates();
    if (!mTex) mTex = LobbyTex("FrameBtn", "mTexBtn");
    if (!mHov) mHov = LobbyTex("FrameBtnHov", "mTexBtnHov");
    if (!mIcon) mIcon = LobbyTex(Index == 0 ? "IconKick" : "IconBan", "mTexIcon");
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s >= 3 ? mHov : mTex;
        mLooks[s].Icon = mIcon;
        // State 0 gets a half transparent icon (alpha 0x80), state 1 the lobby's blue, the rest
        // white.
        mLooks[s].IconColor = s == 0 ? 0x805C84AEu : s == 1 ? kLobbyBlue : kWhite;
    }
    SizeToPicture(*this, mTex);
}

void GMPLOB_SideBtn::OnClick() {
    if (Index == 0) mLobby->Kick();
    else mLobby->Ban();
}

GMPLOB_ChatBtn::GMPLOB_ChatBtn(GSMP_Lobby* lobby, int index, const guiPoint& at)
    : guiStateButton(index == 0 ? "BtnChat0" : "BtnChat1", nullptr, {at.x, at.y, at.x + 10, at.y + 10}, lobby),
      Index(index),
      mLobby(lobby) {
    lobby->Controls().Add(this);
    UpdateAbsoluteRect();
    SetTooltipKeys(this, index == 0 ? "mplobby_chat_buttons" : "mplobby_voice_buttons");
    CreateBuffers();
}

GMPLOB_ChatBtn::~GMPLOB_ChatBtn() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
    GuiReleaseTexture(mSel);
}

void GMPLOB_ChatBtn::SetupStates() {
    guiStateButton::SetupStates();
    const char* base = Index == 0 ? "BtnChat" : "BtnVoice";
    if (!mTex) mTex = LobbyTex(base, "mTexBtn");
    if (!mHov) mHov = LobbyTex((std::string(base) + "Hov").c_str(), "mTexBtnHov");
    if (!mSel) mSel = LobbyTex((std::string(base) + "Sel").c_str(), "mTexBtnSel");
    DTexture* looks[kStates] = {mTex, mTex, mSel, mHov, mSel};
    const std::string caption = GetTextUpper(Index == 0 ? "mpcap_lob_BtnChat" : "mpcap_lob_BtnVoice");
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = looks[s];
        mLooks[s].Caption = caption.c_str();
    }
    SizeToPicture(*this, mTex);
}

// The button has no checked state of its own: it shows the option, so a change made elsewhere
// appears here as well.
bool GMPLOB_ChatBtn::IsChecked() {
    return (Index == 0 ? Options::Block.Multiplayer.ChatEnabled : Options::Block.Multiplayer.VoiceEnabled) != 0;
}

void GMPLOB_ChatBtn::OnClick() {
    if (Index == 0) {
        // Chat goes through the lobby because its history and input have to follow the option.
        mLobby->ToggleChat();
    } else {
        Options::Block.Multiplayer.VoiceEnabled = !Options::Block.Multiplayer.VoiceEnabled;
        // A running session learns of the change through this flag; without one the option alone
        // is changed.
        if (gMulti) gMulti->VoiceRequested = Options::Block.Multiplayer.VoiceEnabled != 0;
        Options::Save(false, false, false, true);
    }
}

// ---------------------------------------------------------------------------
// The lobby
// ---------------------------------------------------------------------------

GSMP_Lobby::GSMP_Lobby(guiMessageSource* source) : GSMPBase("GSMP_Lobby", source) {
    // Host or client decides the captions and how many buttons the left side has. All of it has to
    // be set before BuildFrame.
    const bool host = IsHost();
    mTitleText = GetTextUpper("mpcap_LobbyTitle");
    mMenuCount = 1;
    mMenuCaptions[0] = GetTextUpper("mpcap_LobbyMMI");
    mMenuTooltips[0] = "mplobby_jump_buttons";
    mLeftCount = host ? 2 : 1;
    mLeftCaptions[0] = GetTextUpper("mpcap_BtnOptions");
    mLeftTooltips[0] = "mpmsc_options_buttons";
    if (host) {
        // GameState 1 is a running game, as in OnMainButton, which decides by the same value
        // whether this button stops the game.
        const bool running = gMulti && gMulti->Block.GameState == 1;
        mLeftCaptions[1] = GetTextUpper(running ? "mpcap_lob_StopGame" : "mpcap_lob_StartGame");
        mLeftTooltips[1] = "mplobby_back_buttons";
    }
    mRightCount = 1;
    mRightCaptions[0] = GetTextUpper(host ? "mpcap_BtnShutDown" : "mpcap_BtnQuit");
    mRightTooltips[0] = host ? "mplobby_shutdown_buttons" : "mplobby_quit";
    BuildFrame();
    // The frame and the scratch buffer have to exist before BuildLobbyControls, which sizes the
    // frame, and before the first player row is laid out through the buffer.
    mRightFrame = new guiFrameBox;
    mTextScratch = new guiVertexBuffer(true, 4 * 72, 6 * 72, GuiTriangleList);
    Rebuild();
    BuildControls();
    BuildLobbyControls();
    Current = this;
    // The way into the battle is closed until OnUpdate finds that CanJumpIn allows it.
    if (mMenuItems[0]) mMenuItems[0]->SetEnabled(false);
    RebuildChatHistory();
    // A lobby opened after the end of a game starts as finished, so OnUpdate does not take it for
    // a game that ends now.
    mGameFinished = lobbyrules::GameOver();
    if (gMulti) LogPrint("lobby: %s", host ? "host" : "client");
}

GSMP_Lobby::~GSMP_Lobby() {
    // The battle draws on the screen again.
    if (LobbyActions().SizePicture) LobbyActions().SizePicture(0, 0);
    // Rows point at the lobby and use its scratch buffer, so they go while both still exist.
    if (mPlayers) mPlayers->DeleteAllItems();
    if (mShipList) mShipList->DropRows();
    delete mRightFrame;
    delete mTextScratch;
    // A newer lobby may have registered itself before this one is deleted; its entry must stay.
    if (Current == this) Current = nullptr;
}

guiScreen* GSMP_Lobby::Make(guiMessageSource* source) { return new GSMP_Lobby(source); }

void GSMP_Lobby::Hide(bool animate) {
    // A size of 0 ends the drawing into a picture, see SizePicture in RegisterLobbyScreen.
    if (LobbyActions().SizePicture) LobbyActions().SizePicture(0, 0);
    GSMPBase::Hide(animate);
}

// True when the session in use is the server itself. The cast turns the server into its GMulti
// base, so that both pointers name the same part of the object. A true result also means that
// gServer is not null, on which the host's branches rely.
bool GSMP_Lobby::IsHost() const { return gServer != nullptr && gMulti == static_cast<GMulti*>(gServer); }

void GSMP_Lobby::BuildLobbyControls() {
    const GRect4& C = ContentRect();
    const GRect4& P = MenuRect();
    const GRect4& I = MenuItemsRect();
    const float x1 = P.Right + 10, x2 = C.Right - 4;
    mRightFrame->SetRect({x1, C.Top + 4, x2, P.Bottom - 44}, kEdge, kFill);
    const float aspect = 4.0f / 3.0f;
    // The height is 1.1 times that of a 4:3 picture of the same width: a column 300 wide gives
    // 247.5.
    const float gsBottom = C.Top + 4 + 1.1f * (x2 - x1) / aspect;
    mGameScreen = new GMPLOB_GameScreen(this, {x1, C.Top + 4, x2, gsBottom});
    mChooser = new GMPLOB_TeamChooser(this, {x1, gsBottom, x2, gsBottom + 20});
    // The 20 passed above is a first guess. The chooser has set its own height by now, and the
    // player list starts below that.
    const float chooserH = mChooser->Rect().y2 - mChooser->Rect().y1;
    mPlayers = new guiList("Players", nullptr, {x1, gsBottom + chooserH + 4, x2, P.Bottom - 44}, nullptr);
    mPlayers->SetMultipleSelection(false);
    Controls().Add(mPlayers);
    mPlayers->UpdateAbsoluteRect();
    mShipList = new GMPLOB_ShipList(this, {C.Left + 4, C.Top + 4, P.Right, P.Top - 10});
    mServerInfo = new GMP_ServerInfo(this, {C.Left + 4, P.Top, P.Left - 10, P.Bottom - 44});
    SetTooltipKeys(mServerInfo, "mplobby_serverinf_box");
    mChatBtn = new GMPLOB_ChatBtn(this, 0, {I.Left, I.Top});
    mVoiceBtn = new GMPLOB_ChatBtn(this, 1, {I.Left, I.Top});
    {
        // The voice button's width is known once it exists, so it is created at the left and then
        // moved to end at the right edge. It is hidden, yet its height still sets where the chat
        // history begins.
        const guiRect r = mVoiceBtn->Rect();
        mVoiceBtn->SetRect({I.Right - (r.x2 - r.x1), I.Top, I.Right, I.Top + (r.y2 - r.y1)});
        mVoiceBtn->UpdateAbsoluteRect();
        mVoiceBtn->Hide(false);
    }
    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    style.MaxLength = kChatChars;
    const float lh = GuiFontSmall ? GuiFontSmall->LineHeight() : 12.0f;
    // The input is one line high plus 10; with the fallback height of 12 that makes 22. The
    // history above ends 4 before it.
    mChatInput = new guiEditor(style, "ChatInput", nullptr, {I.Left, I.Bottom - (lh + 10), I.Right, I.Bottom}, this);
    mChatInput->SetCharset(7);
    mChatInput->SetEnabled(Options::Block.Multiplayer.ChatEnabled != 0);
    Controls().Add(mChatInput);
    SetTooltipKeys(mChatInput, "mplobby_chatinput");
    const float voiceH = mVoiceBtn->Rect().y2 - mVoiceBtn->Rect().y1;
    mChatHistory = new guiTextScroller("ChatHist", this,
                                       {I.Left + 2, I.Top + voiceH + 6, I.Right + 4, I.Bottom - (lh + 10 + 4)},
                                       kChatColour);
    SetTooltipKeys(mChatHistory, "mplobby_chwindow_box");
    // A line is broken where the window ends, within a word too: a line of
    // 128 characters without a blank shows whole.
    mChatHistory->SetAlignment(GuiAlignFlow);
    // On a client the two buttons are not made, hence the null tests in OnUpdate.
    if (IsHost()) {
        mKick = new GMPLOB_SideBtn(this, 0, {float(Width()) - 39, float(Height()) - 150});
        mBan = new GMPLOB_SideBtn(this, 1, {float(Width()) - 39, float(Height()) - 110});
    }
    mResults = new GMPGameResults(this);
}

void GSMP_Lobby::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    if (phase == 0 && mRightFrame) mRightFrame->Draw();
}

GMPLOB_TeamItem* GSMP_Lobby::Header(int section) const {
    return section >= 0 && section <= 2 ? mHeaders[section] : nullptr;
}

bool GSMP_Lobby::ResultsShown() const { return mResults && mResults->Shown(); }

// The new state is stored before the panel and the list are told, since both ask the lobby for it.
// SelectPlayer keeps the same order.
void GSMP_Lobby::ClearSelection() {
    mSelected = 0;
    mSelectedOwnSide = false;
    if (mShipList) mShipList->RefillLists();
    if (mPlayers) mPlayers->RaiseLevel(2);
}

void GSMP_Lobby::SelectPlayer(uint32_t playerId) {
    const uint32_t own = gMulti ? gMulti->Local.PlayerId : 0;
    // While a change of team is under way the own player cannot be selected as long as the old
    // team still holds. After a request from team 1 to 2 mTeamBeforeRequest is 1, and clicks on
    // the own row are ignored until GetOwnTeam gives something else. Coming from no team it is 0
    // and nothing is held back.
    if (mTeamBeforeRequest != 0 && playerId == own && lobbyrules::GetOwnTeam() == mTeamBeforeRequest) return;
    mSelected = playerId;
    mSelectedOwnSide = playerId != 0 && lobbyrules::IsSameSidePlayer(playerId);
    if (mShipList) mShipList->RefillLists();
    if (mPlayers) mPlayers->RaiseLevel(2);
}

void GSMP_Lobby::RequestTeam(int team) {
    // Noted before the request is made, because GetOwnTeam may give the new team afterwards.
    // mAutoSelect then has OnUpdate select the own player once the team has changed.
    mTeamBeforeRequest = lobbyrules::GetOwnTeam();
    ClearSelection();
    mAutoSelect = true;
    lobbyrules::RequestTeam(team);
}

GMPLOB_PlayerItem* GSMP_Lobby::FindPlayerItem(uint32_t playerId) const {
    for (int i = 0; i < mPlayers->ItemCount(); ++i) {
        guiListItem* it = mPlayers->Item(i);
        // Headers and players share the list but not the type, so the headers have to be ruled out
        // by their pointers before the cast. The other loops over the list do the same.
        if (it == mHeaders[0] || it == mHeaders[1] || it == mHeaders[2]) continue;
        auto* row = static_cast<GMPLOB_PlayerItem*>(it);
        if (row->PlayerId == playerId) return row;
    }
    return nullptr;
}

// Removes the rows whose player has left, has changed team or belongs to a team no longer shown.
// The index moves on only past rows that stay, since a removal brings the next row to the same
// place.
void GSMP_Lobby::PrunePlayerList() {
    for (int i = 0; i < mPlayers->ItemCount();) {
        guiListItem* it = mPlayers->Item(i);
        if (it == mHeaders[0] || it == mHeaders[1] || it == mHeaders[2]) {
            ++i;
            continue;
        }
        auto* row = static_cast<GMPLOB_PlayerItem*>(it);
        const MPPlayerSlot* rec = lobbyrules::FindPlayerRecord(row->PlayerId);
        // A row also goes when its team left the game: players of a team
        // that is not shown are not listed.
        const bool shown = row->Section == 0 || (lobbyrules::TeamExists(1) && lobbyrules::TeamExists(row->Section));
        if (rec && rec->Team == row->Section && shown) {
            ++i;
            continue;
        }
        // Done before the row goes, so the fleet panel does not keep showing a player who is no
        // longer listed. It also happens when the selected player merely changes team.
        if (row->PlayerId == mSelected) ClearSelection();
        mPlayers->RemoveItem(row);
        delete row;
    }
}

// Keeps the list in the order team A, team B, no team, each header followed by its players. Runs
// in each frame, so it changes what differs and does not refill the list.
void GSMP_Lobby::RefreshPlayerList() {
    if (!mPlayers) return;
    // Has to come first: a player who changed team would otherwise still be found in the old
    // section and get no row in the new one.
    PrunePlayerList();
    auto dropHeader = [&](int section) {
        if (!mHeaders[section]) return;
        mPlayers->RemoveItem(mHeaders[section]);
        delete mHeaders[section];
        mHeaders[section] = nullptr;
    };
    // Team B counts only together with team A.
    const bool teamA = lobbyrules::TeamExists(1), teamB = teamA && lobbyrules::TeamExists(2);
    // The team A header's caption depends on team B: a change of game makes
    // it again.
    if (mHeaders[1] && teamA && (mHeaders[1]->Caption != HeaderCaption(1))) dropHeader(1);
    if (teamA) {
        if (!mHeaders[1]) mPlayers->InsertItem(mHeaders[1] = new GMPLOB_TeamItem(1), 0);
        if (teamB && !mHeaders[2]) {
            mHeaders[2] = new GMPLOB_TeamItem(2);
            // In front of the no-team header is also behind all of team A's players, which is
            // where section 2 begins.
            if (mHeaders[0]) mPlayers->InsertItem(mHeaders[2], mPlayers->IndexOf(mHeaders[0]));
            else mPlayers->AddItem(mHeaders[2]);
        }
        if (!teamB) dropHeader(2);
    } else {
        dropHeader(1);
        dropHeader(2);
    }
    // This header is present even without teams or a session. The last team's players are inserted
    // in front of it, so it must exist before addSection runs.
    if (!mHeaders[0]) mPlayers->AddItem(mHeaders[0] = new GMPLOB_TeamItem(0));
    if (!gMulti) return;
    // Adds the players of a team who have no row yet in front of the header that follows their
    // section, so a newcomer is last in it. A null header means the end of the list.
    auto addSection = [&](int team, GMPLOB_TeamItem* before) {
        for (const MPPlayerSlot& p : gMulti->Block.Players) {
            // Id 0 marks an empty slot.
            if (!p.PlayerId || p.Team != team || FindPlayerItem(p.PlayerId)) continue;
            auto* row = new GMPLOB_PlayerItem(this, p.PlayerId, team);
            // Looked up for each player, because every insertion moves the header down by one.
            if (before) mPlayers->InsertItem(row, mPlayers->IndexOf(before));
            else mPlayers->AddItem(row);
        }
    };
    if (teamA) addSection(1, teamB ? mHeaders[2] : mHeaders[0]);
    if (teamB) addSection(2, mHeaders[0]);
    addSection(0, nullptr);
    // The log follows who is listed where (section letter and name).
    std::string roster;
    // The section number picks a letter from the string: 0 gives N, 1 gives A and 2 gives B, so an
    // entry reads like "A" and the player's name. The whole text is compared with the last one
    // logged, as this runs in each frame.
    for (int i = 0; i < mPlayers->ItemCount(); ++i) {
        guiListItem* it = mPlayers->Item(i);
        if (it == mHeaders[0] || it == mHeaders[1] || it == mHeaders[2]) continue;
        auto* row = static_cast<GMPLOB_PlayerItem*>(it);
        if (const MPPlayerSlot* rec = lobbyrules::FindPlayerRecord(row->PlayerId))
            roster += std::string(roster.empty() ? "" : ", ") + "NAB"[row->Section] + " " + Plain(rec->Name);
    }
    if (roster != mRosterLogged) {
        mRosterLogged = roster;
        LogPrint("lobby: players: %s", roster.c_str());
    }
}

void GSMP_Lobby::OnChatHistoryChanged() {
    // The history is rebuilt in the next OnUpdate, so several lines arriving in one frame cost one
    // rebuild.
    mChatDirty = true;
    const GChatHistory& h = ChatHistory();
    if (h.Count > 0) {
        const GChatLine& line = h.Lines[h.Count - 1];
        LogPrint("lobby chat: %s> %s", line.Sender ? line.Sender : "", line.Message ? line.Message : "");
    }
}

void GSMP_Lobby::OnUpdate(float dt, bool before) {
    // The battle scene renders its view into a picture of the game panel's
    // battle box, laid out anew every frame.
    if (before && mGameScreen && ActiveScreen == this && LobbyActions().SizePicture) {
        // Asked for by the active screen alone, so a lobby that has been hidden does not switch
        // the picture on again after Hide has ended it.
        const guiRect b = mGameScreen->BattleBox();
        LobbyActions().SizePicture(int(b.x2 - b.x1), int(b.y2 - b.y1));
    }
    GSMPBase::OnUpdate(dt, before);
    if (!before) return;
    // The screen this lobby replaced is deleted after the lobby is shown,
    // and a front-end screen's destruction forgets the current one: the
    // shown lobby takes the place again, so that chat lines reach it.
    if (!CurrentFrontEndScreen && ActiveScreen == this) CurrentFrontEndScreen = this;
    // The game ended while this program was in the battle or here: its
    // results open once.
    if (gMulti && gMulti->GameFinishedNotice) {
        // Taken down before the results are opened, so the notice is used up whatever happens in
        // there.
        gMulti->GameFinishedNotice = false;
        OnGameFinished();
    }
    if (lobbyrules::GameOver()) {
        // mGameFinished is still false in the first frame after the end, so the host's button is
        // relabelled once.
        if (!mGameFinished && IsHost() && mMainButtons[1]) {
            mMainButtons[1]->SetCaption(GetText("mpcap_BtnBack"));
            SetTooltipKeys(mMainButtons[1], "mpsssc_back_buttons");
        }
        mGameFinished = true;
        // A change of team still under way has no meaning after the end. The selection is dropped
        // as well, and the test of mGameFinished further down keeps the automatic selection from
        // being asked for again.
        mTeamBeforeRequest = 0;
        if (mSelected) {
            ClearSelection();
            mAutoSelect = false;
        }
    } else {
        mGameFinished = false;
    }
    mBlinkTimer += 4 * dt;
    // With dt in seconds the phase turns over every quarter second, as 4 times 0.25 makes 1. The
    // player rows read it to blink the voice icon.
    if (mBlinkTimer >= 1) mBlink = !mBlink, mBlinkTimer = 0;
    // Comes before the selection is settled below, since pruning may clear it.
    RefreshPlayerList();
    // Back from the ship configuration: its player is selected again.
    if (MPPlayerSlot* configured = GSMP_ShipConfig::ConfiguredPlayer) {
        // Reset at once, so the return is handled a single time. Turning mAutoSelect off keeps the
        // own player from being selected over this one.
        GSMP_ShipConfig::ConfiguredPlayer = nullptr;
        SelectPlayer(configured->PlayerId);
        mAutoSelect = false;
    }
    if (!mGameFinished && !mSelected) mAutoSelect = true;
    const int own = lobbyrules::GetOwnTeam();
    // Waits until the player has a team and it is not the one from before the request. Going from
    // team 1 to 2, the own team 1 still equals mTeamBeforeRequest and nothing happens; once it is
    // 2 the mark is reset to 0 and the own player is selected.
    if (mAutoSelect && own != 0 && own != mTeamBeforeRequest && gMulti) {
        mTeamBeforeRequest = 0;
        SelectPlayer(gMulti->Local.PlayerId);
        mAutoSelect = false;
    }
    if (mKick) mKick->SetEnabled(CanKickSelected());
    if (mBan) mBan->SetEnabled(CanKickSelected());
    if (mChatDirty) {
        RebuildChatHistory();
        mChatDirty = false;
    }
    if (mMenuItems[0]) mMenuItems[0]->SetEnabled(lobbyrules::CanJumpIn());
}

// The host can act on another player who still has a record, not on himself. Kick and Ban ask
// again, as the selected player may have left since the buttons were enabled.
bool GSMP_Lobby::CanKickSelected() const {
    return IsHost() && mSelected != 0 && gMulti && mSelected != gMulti->Local.PlayerId &&
           lobbyrules::FindPlayerRecord(mSelected) != nullptr;
}

void GSMP_Lobby::SelectShipRow(GMPLOB_ShipItem* row) {
    // A reference to one of two pointers, so a ship type and a fleet ship can be selected side by
    // side. A null row clears the fleet's selection.
    GMPLOB_ShipItem*& slot = row && row->Available() ? mSelectedAvail : mSelectedFleet;
    if (slot == row) return;
    // Both the row losing the mark and the one gaining it have to be drawn anew, so this runs
    // before the slot is overwritten.
    for (GMPLOB_ShipItem* r : {slot, row})
        if (r && r->List()) r->List()->RaiseLevel(2);
    slot = row;
}

// Compares addresses and does not look into the row, so it can be called while the row is being
// destroyed.
void GSMP_Lobby::ForgetShipRow(const GMPLOB_ShipItem* row) {
    if (mSelectedAvail == row) mSelectedAvail = nullptr;
    if (mSelectedFleet == row) mSelectedFleet = nullptr;
}

// The dedicated dialog's kick and this one are the server's: the message,
// then the connection dropped, so a client that ignores it goes too.
void GSMP_Lobby::Kick() {
    if (CanKickSelected()) gServer->KickPlayer(mSelected);
}

void GSMP_Lobby::Ban() {
    if (CanKickSelected()) gServer->BanPlayer(mSelected);
}

// Opens the results unless they are open already. The caption of the host's button is set here as
// well as in OnUpdate; setting it twice gives the same result.
void GSMP_Lobby::OnGameFinished() {
    if (mResults && !mResults->Shown()) {
        mResults->Open();
        // Stands in when there is no session, so the log line below needs no second form.
        static const MPGameSettings kNoGame{};
        const MPGameSettings& b = gMulti ? gMulti->Block : kNoGame;
        LogPrint("lobby: the game is over (state %d, winner team %d, player %d; kills %d to %d), its results shown",
                 int(b.GameState), int(b.WinnerTeam), int(b.WinnerPlayer), int(b.Teams[1].Kills),
                 int(b.Teams[2].Kills));
    }
    if (lobbyrules::GameOver() && IsHost() && mMainButtons[1]) {
        mMainButtons[1]->SetCaption(GetText("mpcap_BtnBack"));
        SetTooltipKeys(mMainButtons[1], "mpsssc_back_buttons");
    }
}

void GSMP_Lobby::OnMenuItem(int index) {
    if (index != 0 || !gMulti) return;
    // An earlier answer of the host is forgotten before the request, so it cannot be taken for the
    // answer to this one.
    gMulti->LastReplyCode = 0;
    lobbyrules::RequestJumpIn();
    if (auto show = LobbyActions().ShowBattle) show();
}

void GSMP_Lobby::OnMainButton(int index) {
    if (index == 0) {
        if (!mpactions::Dedicated() && mpactions::ScreenState() != 5) mpactions::SetScreen(5, true);
        return;
    }
    // With no function set the answer counts as no.
    auto ask = [](const char* key) { return LobbyActions().AskYesNo && LobbyActions().AskYesNo(GetText(key)); };
    if (index == 1 && IsHost()) {
        // Stopping a running game needs a confirmation. Otherwise the game is given up without
        // asking and screen 11 opens.
        if (gServer->Block.GameState == 1) {
            if (ask("mpcap_lob_ConfirmStop")) gServer->EndGame();
        } else {
            gServer->AbortGame();
            mpactions::SetScreen(11, false);
        }
    } else if (index == 2) {
        if (!ask(IsHost() ? "mpcap_lob_ConfirmShutdown" : "mpcap_lob_ConfirmQuitGame")) return;
        // The host returns to the main menu, while a client starts afresh through RestartClient.
        if (IsHost()) {
            mpactions::ShowMainMenu();
        } else if (auto restart = LobbyActions().RestartClient) {
            restart();
        }
    }
}

bool GSMP_Lobby::ChatFocused() const { return mChatInput && mChatInput->Focused(); }

bool GSMP_Lobby::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    // Codes 1 and 2 are mouse buttons and go to the base class; all keys are handled below.
    if (code == 1 || code == 2) return GSMPBase::OnButtonDown(p, code, mods);
    const bool chat = ChatFocused();
    // Opens and closes the results, also while a chat line is being typed.
    if (code == kLobbyTab) {
        if (ResultsShown()) mResults->Hide(false);
        else if (mResults) mResults->Open();
        return true;
    }
    // With the input out of focus Enter moves into it, with text it sends and stays there, and
    // with an empty line it leaves. Ctrl is handed to SendChat as its second argument.
    if (code == kEnter) {
        if (chat) {
            if (mChatInput->Text().Length > 0) {
                lobbyrules::SendChat(mChatInput->Text().c_str(), (mods & GuiModCtrl) != 0);
                mChatInput->SetText("");
            } else {
                SetFocusControl(nullptr);
            }
        } else if (mChatInput && mChatInput->Enabled()) {
            mChatInput->SetFocus();
        }
        return true;
    }
    // Closes the results and drops a half typed line, both at once if need be. The key counts as
    // handled even if there was nothing to close.
    if (code == kEsc) {
        if (ResultsShown()) mResults->Hide(false);
        if (chat) {
            mChatInput->SetText("");
            SetFocusControl(nullptr);
        }
        return true;
    }
    if (code == 'C' && (mods & GuiModCtrl) && !chat) {
        if (mChatInput && mChatInput->Enabled()) mChatInput->SetFocus();
        return true;
    }
    // While a line is being typed the remaining keys count as handled, so that letters do not
    // trigger anything else; the bits in kPassOnBits are the exception.
    return chat && !(mods & kPassOnBits);
}

bool GSMP_Lobby::OnTypedCommand(const char* word) {
    // The word is compared without regard to case. On a client, or for another word, the command
    // counts as not handled.
    if (!word || strcasecmp(word, "XQ") != 0 || !IsHost()) return false;
    const std::string text = gServer->GetLocalAddressText();
    mpactions::MessageBox(text.c_str(), 0);
    return true;
}

void GSMP_Lobby::ToggleChat() {
    // Read before the option is flipped, as everything below depends on the old value.
    const bool wasOn = Options::Block.Multiplayer.ChatEnabled != 0;
    Options::Block.Multiplayer.ChatEnabled = !wasOn;
    // Switching off empties the shown history. Switching on does not refill it; that is left to
    // the next RebuildChatHistory.
    if (wasOn && mChatHistory) {
        mChatText.clear();
        mChatHistory->SetText("", nullptr);
    }
    Options::Save(false, false, false, true);
    if (mChatInput) {
        mChatInput->SetEnabled(!wasOn);
        mChatInput->SetText("");
    }
}

// Takes the whole text anew instead of adding a line, then scrolls down so that the latest line is
// in view.
void GSMP_Lobby::RebuildChatHistory() {
    mChatText = GSMP_Games::ChatHistoryText();
    if (!mChatHistory) return;
    mChatHistory->SetText(mChatText.c_str(), nullptr);
    mChatHistory->ScrollToEnd();
}

namespace {
// The world view's battle scene, whose picture the game panel shows.
TScene* LobbyScene() {
    // Gives null without a world view, without a battle, or when the battle is not a TScene; a
    // dynamic_cast of null is null as well.
    GVSpace* view = WorldView();
    return view ? dynamic_cast<TScene*>(view->Battle()) : nullptr;
}
}  // namespace

void RegisterLobbyScreen() {
    RegisterScreen(13, &GSMP_Lobby::Make);
    GMPLobbyActions& a = LobbyActions();
    a.AskYesNo = [](const char* text) {
        // A hidden window cannot show a box, so the default answers no.
        if (!TheGame || TheGame->HiddenWindow) return DefaultAskYesNo(text);
        return TheGame->ModalMessageBox(text, 2) == 3;
    };
    // Switches made from a screen's handler: the world view deletes the
    // lobby only when the frame ends.
    a.ShowBattle = [] {
        if (GVSpace* view = WorldView()) {
            // Raised around the switch and put back right after it; the two must stay paired.
            // RestartClient does the same.
            ++TheGame->ModalDepth;
            view->ShowBattleOrLobby(true);
            --TheGame->ModalDepth;
        }
    };
    a.OpenScreen = [](int id) {
        // Kept in a static, which the later call can read without capturing it. A second request
        // before the first has run replaces the target, so both then open the latest screen.
        static int target;
        target = id;
        RunLater([] {
            if (GVSpace* view = WorldView()) view->SetScreen(target, true);
        });
    };
    a.SizePicture = [](int width, int height) {
        if (TScene* scene = LobbyScene()) {
            // A width or height of 0 or less sends the battle back to the screen; negative sizes
            // are stored as 0.
            scene->RenderToFrame = width > 0 && height > 0;
            scene->RenderFrameWidth = std::max(width, 0);
            scene->RenderFrameHeight = std::max(height, 0);
        }
    };
    a.Picture = [](int* width, int* height) -> DTexture* {
        const TScene* scene = LobbyScene();
        // A frame left from before does not count once drawing into the picture is off, so the
        // panel shows no stale battle.
        const SFrame* frame = scene && scene->RenderToFrame ? scene->RenderFrame : nullptr;
        if (!frame || !frame->Texture) return nullptr;
        *width = frame->Width;
        *height = frame->Height;
        return frame->Texture;
    };
    a.RestartClient = [] {
        if (GVSpace* view = WorldView()) {
            if (TheGame) TheGame->ShowWaitScreen(false);
            ++TheGame->ModalDepth;
            view->StartClient();
            --TheGame->ModalDepth;
        }
    };
}
