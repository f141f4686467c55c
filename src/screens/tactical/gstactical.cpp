/*
 * Runs the battle screen around the selection state shared in TacState. Show enters it and lets
 * ResetForBattle rebuild that state according to ReturnMode; OnUpdate then moves hover text,
 * blinking, chat and panels on, Rebuild lays out the information box and the order icon, and
 * OnDraw puts them on the screen. UpdatePanels fits the panels and the command bar to the
 * selection mode. The removal notices let go of ships and squadrons before they vanish and pick a
 * new selection where needed. RegisterTacticalScreen at the end connects the screen to the scene's
 * hooks.
 */
#include "screens/tactical/gstactical.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/files/options.h"
#include "basic/files/vfile.h"
#include "basic/files/vreader.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guirichtext.h"
#include "platform/window/window.h"
#include "net/session/gmulti.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/multiplayer/lobby/gameresults.h"
#include "screens/multiplayer/lobby/lobbyrules.h"
#include "screens/tactical/gstaccmdbar.h"
#include "screens/tactical/gstaccountdown.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/lists/gstacenemydevices.h"
#include "screens/tactical/panels/manualpanel.h"
#include "screens/tactical/panels/repairpanel.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "screens/tactical/panels/ownshipbuttons.h"
#include "screens/tactical/panels/ownshippanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "screens/tactical/panels/squadronpanel.h"
#include "screens/tactical/lists/gstacenemyshiplist.h"
#include "screens/tactical/lists/gstacenemyshippanel.h"
#include "screens/tactical/lists/gstacownshiplist.h"
#include "screens/tactical/lists/shiplistrow.h"
#include "script/texts.h"
#include "script/vars.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

QUARN_DEFINE_TYPE_TAG(GSTactical)

GSTactical* GSTactical::Instance = nullptr;
// How the battle is entered: 0 starts afresh, 1 comes back from the in-game menu, 2 comes back
// with both pauses lifted. ResetForBattle branches on it, and OnUpdate sets it back to 0 once the
// menu is gone, so the work of a return is done once.
int32_t GSTactical::ReturnMode = 0;

namespace {

// The scene the selection's pointers belong to: a selection made in an
// earlier battle is forgotten, never touched.
TScene* gSelectionScene = nullptr;

// Gives -1 while there is no universe, so a caller has to test the range before using the result
// as an index.
int TacticalPlayerRace() { return Universe ? Universe->PlayersRace : -1; }
bool InMultiplayer() { return NetInSession() || (tScene && tScene->Multiplayer); }

// The characters a chat line may hold (the host's chat room) and how long
// a received line shows before it fades.
constexpr int kChatRoom = 128;
constexpr float kChatShowTime = 10;
// Where the pictures of a chat line's paragraphs come from.
constexpr const char* kChatPictures = "Gui\\Pictures";

// A texture that can't be loaded raises the assertion and still comes back as null; without a DS
// the result is null with no report. Users of the texture have to cope with null.
DTexture* HudTexture(const char* name, const char* expression, unsigned line) {
    DTexture* t = DS ? DTexture::GetTexture(DS, name) : nullptr;
    if (!t && DS) ReportAssertion(expression, "GSTactical", line);
    return t;
}

// Forgets the selection, the groups and every pointer of TacState without
// touching the objects (they belong to a battle that is gone).
void ForgetBattlePointers() {
    GSTacticalState& s = TacState;
    s.Selection.Forget();
    for (GSTacSelection& g : s.Groups) g.Forget();
    for (TGroup*& g : s.GroupObjects) g = nullptr;
    s.CurrentShip = nullptr;
    s.CurrentSquadron = nullptr;
    s.HoverInfoShip = nullptr;
    s.FocusedEnemy = nullptr;
    s.HoverCommand = nullptr;
    s.PendingCommand = nullptr;
    s.HoverObject = nullptr;
    s.HoverLocked = false;
}

// Any alpha already in rgb is replaced. The added 0.5 rounds to the nearest step: alpha 0.5 gives
// 127.5 + 0.5 = 128, so the top byte becomes 0x80. Values outside 0 to 1 are clamped first, as
// they would spill over the byte.
uint32_t ColourWithAlpha(uint32_t rgb, float alpha) {
    return (uint32_t(std::clamp(alpha, 0.0f, 1.0f) * 255.0f + 0.5f) << 24) | (rgb & 0xFFFFFFu);
}

}  // namespace

// ---------------------------------------------------------------- construction

GSTactical::GSTactical(guiMessageSource* source) : GSBase("GSTactical", source) {
    Instance = this;
    mUnknownShip = GetText("taccap_ESL_Unknown");
    mUnknownEntity = GetText("taccap_ESL_UnknownEnt");
    if (MainCursor >= 0 && MainCursor < MouseDefs.Count()) SetCursor(MainCursor);
    StartAnimations();
    CreateBuffers();
    CreatePanels();
}

namespace {
// As good as endless: the players run for years.
constexpr int32_t kEndlessLoops = 0x0FFFFFFF;
}  // namespace

// Both players are moved on in OnUpdate's first pass, which is skipped under the in-game menu, so
// the pulse and the warning blink stand still there.
void GSTactical::StartAnimations() {
    mPulseAnim.AddFrame(new guiColorFrame(0, 0xFFFFFFFFu));
    mPulseAnim.AddFrame(new guiColorFrame(0.2f, 0x40FFFFFFu));
    mPulsePlayer.Play(kEndlessLoops, true, 1);
    mWarnBlinkAnim.AddFrame(new guiFloatFrame(0, 1.0f));
    mWarnBlinkAnim.AddFrame(new guiFloatFrame(0.3f, 0.3f));
    mWarnBlinkPlayer.Play(kEndlessLoops, true, 1);
}

GSTactical::~GSTactical() {
    delete mIconVb;
    delete mPauseVb;
    delete mInfoVb;
    delete mBoxVb;
    for (ChatLine& l : mChat) {
        delete l.NameVb;
        delete l.TextList;
    }
    GuiReleaseTexture(mTexCrossHair);
    // A newer screen may have taken over Instance already; the end of the older one must not unset
    // it.
    if (Instance == this) Instance = nullptr;
}

void GSTactical::CreateBuffers() {
    mTexCrossHair = HudTexture("Gui\\Tactics\\WeapCrossHair",
                               "mTexCrossHair = Game->DS->GetTexture(\"Gui\\\\Tactics\\\\WeapCrossHair\")", __LINE__);
    mIconVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mPauseVb = new guiVertexBuffer(false, 40, 60, GuiTriangleList);
    // The pause text is laid out once here and afterwards only drawn, whenever PauseShown says so.
    // Without the small font the buffer stays empty.
    if (GuiFontSmall)
        mPauseVb->SetText(guiPoint{20, float(Height()) - 300}, GetText("taccap_PAUSE"), 0xFFFF4040u, GuiFontSmall,
                          -1);
    // With 4 vertices and 6 indices to a quad this holds 256 quads, enough for the 255 characters
    // that LayoutInfoBox lets through. Raising that limit means raising these sizes too.
    mInfoVb = new guiVertexBuffer(true, 1024, 1536, GuiTriangleList);
    // Four corners and four lines of two indices each, for the selection box that OnDraw shows
    // while mDrag is 2.
    mBoxVb = new guiVertexBuffer(true, 4, 8, GuiLineList);
}

// Panels that depend on a selection start hidden and wait for UpdatePanels or ApplyLowerPanels.
// The links between lists, card and blink source are made after the panels exist, as they pass the
// finished objects to each other.
void GSTactical::CreatePanels() {
    mOwnShipPanel = new GSTacOwnShipPanel(this);
    mOwnShipPanel->Hide(false);
    mOwnShipButtons = new GSTacOwnShipButtons(this);
    mOwnShipButtons->Hide(false);
    mCmdBar = new GSTacCmdBar(this);
    mCmdBar->Hide(false);
    mSquadronPanel = new GSTacSquadronPanel(this);
    mSquadronPanel->Hide(false);
    mObjectivesPanel = new GSTacObjectivesPanel(this);
    mOwnList = new GSTacOwnShipList(this);
    mEnemyList = new GSTacEnemyShipList(this);
    mEnemyPanel = new GSTacEnemyShipPanel(this);
    mManualPanel = new GSTacManualPanel(this);
    mManualPanel->Hide(false);
    mRepairPanel = new GSTacRepairPanel(this);
    mRepairPanel->Hide(false);
    mEnemyDevices = new GSTacEnemyDevices(this);
    mEnemyDevices->Hide(false);
    mGroupPanel = new GSTacGroupPanel(this);
    mEnemyList->SetCard(mEnemyPanel);
    mOwnList->SetBlinkSource(WarningBlinkSource());
    mEnemyList->SetBlinkSource(WarningBlinkSource());
    // The countdown box is shared and may have been made before this screen, so it is created only
    // if it is missing.
    if (!GSTacCountdown::Instance()) GSTacCountdown::Create();
    CreateChat();
}

// ---------------------------------------------------------------- multiplayer chat and results

void GSTactical::CreateChat() {
    const float H = float(Height());
    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    // The host's chat room holds 128 characters.
    style.MaxLength = kChatRoom;
    // The editor's top edge is the height from which LayoutChat stacks the received lines upwards,
    // so the two must be moved together.
    mChatInput = new guiEditor(style, "ChatInput", nullptr, {200, H - 160, 700, H - 140}, this);
    mChatInput->SetCharset(7);
    mChatInput->Hide(false);
    Controls().Add(mChatInput);
    for (ChatLine& l : mChat) {
        // 256 vertices and 384 indices make 64 quads, the same number LayoutChat passes along with
        // the sender's name.
        l.NameVb = new guiVertexBuffer(true, 256, 384, GuiTriangleList);
        l.TextList = new VertexBufferList(true);
    }
    // Lines appended to the history before this point count as seen and do not turn up in the
    // battle.
    mChatSeen = ChatHistory().Appended;
}

bool GSTactical::ChatFocused() const {
    return mChatInput && mChatInput->Visibility() == GuiShown && mChatInput->Focused();
}

// Unsent text is thrown away. The focus is given up before the editor hides, so that typing does
// not stay bound to a control nobody sees.
void GSTactical::CloseChat() {
    if (!mChatInput) return;
    mChatInput->SetText("");
    if (mChatInput->Focused()) SetFocusControl(nullptr);
    mChatInput->Hide(false);
}

// One key does three things. With the editor hidden it opens and focuses it; with text in the
// focused editor it sends the line and leaves the editor open for the next; with an empty or
// unfocused editor it closes it. Pressing it again after sending therefore ends the chat.
void GSTactical::ChatKey(bool everybody) {
    if (!mChatInput) return;
    if (mChatInput->Visibility() != GuiShown) {
        mChatInput->Show(false);
        mChatInput->SetFocus();
        LogPrint("battle screen: chat input open");
        return;
    }
    if (mChatInput->Focused() && mChatInput->Text().Length > 0) {
        const std::string text = mChatInput->Text().c_str();
        // The host sends only while its chat is on (the lobby's chat
        // toggle); the line is dropped all the same.
        if (NetHostSession() && Options::Block.Multiplayer.ChatEnabled == 0) {
            LogPrint("battle screen: chat is off: line not sent: %s", text.c_str());
        } else {
            lobbyrules::SendChat(text.c_str(), everybody);
            LogPrint("battle screen: chat sent to %s: %s", everybody ? "everybody" : "the team", text.c_str());
        }
        mChatInput->SetText("");
        return;
    }
    CloseChat();
}

void GSTactical::UpdateChat(float dt) {
    // New lines of the chat history push the oldest shown ones out.
    const GChatHistory& h = ChatHistory();
    // Appended is a running count, so the unsigned difference stays right even when the counter
    // wraps. It is limited to the lines the history still holds and to the slots shown here. With
    // 12 appended, 9 seen and 50 held, the last three, 47 to 49, are taken, provided there are
    // three slots.
    const int fresh = int(std::min<uint32_t>(h.Appended - mChatSeen, uint32_t(std::min(h.Count, kChatLines))));
    mChatSeen = h.Appended;
    for (int i = h.Count - fresh; i < h.Count; ++i) {
        // Slot 0 is the newest line. Moving starts at the last slot so that a line is copied on
        // before its own slot is overwritten; what was in the last slot drops out. The buffers
        // stay with their slots and are refilled by LayoutChat.
        for (int k = kChatLines - 1; k > 0; --k) {
            mChat[k].Sender = std::move(mChat[k - 1].Sender);
            mChat[k].Text = std::move(mChat[k - 1].Text);
            mChat[k].State = mChat[k - 1].State;
            mChat[k].Timer = mChat[k - 1].Timer;
        }
        const GChatLine& in = h.Lines[i];
        // A std::string can't be made from a null pointer, so a missing sender or message becomes
        // an empty string.
        mChat[0].Sender = in.Sender ? in.Sender : "";
        mChat[0].Text = in.Message ? in.Message : "";
        mChat[0].State = 1;
        mChat[0].Timer = kChatShowTime;
        LogPrint("battle screen: chat line of \"%s\": %s", mChat[0].Sender.c_str(), mChat[0].Text.c_str());
        mChatDirty = true;
    }
    // A line lives through two states: State 1 for kChatShowTime seconds at full strength, then
    // State 0 for 2 seconds of fading, after which its strings are cleared. A slot with both
    // strings empty is free and is skipped.
    for (ChatLine& l : mChat) {
        if (l.Text.empty() && l.Sender.empty()) continue;
        l.Timer -= dt;
        if (l.Timer > 0) {
            if (l.State == 0) mChatDirty = true;  // the fade goes on
            continue;
        }
        if (l.State == 1) {
            l.State = 0;
            // The same 2 seconds are the divisor of the alpha in LayoutChat; changing one without
            // the other makes the fade jump.
            l.Timer = 2;
        } else {
            l.Sender.clear();
            l.Text.clear();
        }
        mChatDirty = true;
    }
}

// Rebuilds every slot's buffers, but only after UpdateChat has marked a change: a new line, a
// fading one or one that ended. A slot that has become free is emptied here as well, or its old
// text would stay on the screen.
void GSTactical::LayoutChat() {
    if (!mChatDirty) return;
    mChatDirty = false;
    float y = float(Height()) - 160;
    for (ChatLine& l : mChat) {
        if (l.NameVb) EmptyBuffer(l.NameVb);
        if (l.TextList) l.TextList->Clear();
        if ((l.Text.empty() && l.Sender.empty()) || !GuiFontSmall) continue;
        // While fading, the remaining time gives the alpha: with 0.5 s left it is 0.25.
        const float a = l.State == 1 ? 1.0f : std::max(0.0f, l.Timer) / 2;
        const float nameW = shiplists::TextWidth(l.Sender, l.Sender.size());
        // The text goes through the rich-text layout (colours, line breaks,
        // paragraphs with pictures), wrapped beside the name to 500 pixels
        // in all; the line takes the wrapped text's height. The layout
        // measures first, as the lines stack upwards.
        const uint32_t white = ColourWithAlpha(0xFFFFFF, a);
        uint32_t colours[10];
        // The palette gets the line's alpha too, so coloured words fade together with the rest.
        // Entry 0 is plain white instead of the shared table's colour.
        for (int i = 0; i < 10; ++i) colours[i] = i == 0 ? white : ColourWithAlpha(RichTextColors[i] & 0xFFFFFF, a);
        // A name 92 pixels wide puts the text at x = 300 with a width of 400. The right edge is
        // 700 whatever the name's length, the same as that of the chat editor.
        const float x = 200 + nameW + 8, width = 500 - (nameW + 8);
        // Set before each of the two passes, so both start with the same alignment and the
        // measured height fits the text that is laid out.
        ParagraphAlignment = GuiAlignLeft;
        // A sender without text still takes a line of the font.
        const float h = l.Text.empty() ? float(shiplists::SmallFontHeight())
                                       : ParseParagraphText(*l.TextList, {x, 0}, width, l.Text.c_str(), kChatPictures,
                                                            GuiFontSmall, GuiFontSmall, colours, 0, nullptr);
        y -= h + 2;
        l.Top = y;
        ParagraphAlignment = GuiAlignLeft;
        ParseParagraphText(*l.TextList, {x, y}, width, l.Text.c_str(), kChatPictures, GuiFontSmall, GuiFontSmall,
                           colours, 0, nullptr);
        l.NameVb->SetText({200, y}, l.Sender.c_str(), ColourWithAlpha(0x80C0FF, a), GuiFontSmall, 64);
    }
}

void GSTactical::LookAtOwnShip() {
    // No mission's entrance puts the camera on a ship of a multiplayer
    // battle: it starts far out over the field, where the ships are specks
    // against the sky. Once the own player's first ship is in the battle
    // the camera looks at it, unless it already looks at a ship.
    if (mCameraOnOwnShip || !tScene) return;
    if (tScene->LookedAt) {
        mCameraOnOwnShip = true;
        return;
    }
    const TNetLink* link = GetTNetLink();
    const int own = link ? link->LocalPlayerSlot() : -1;
    // Without a slot, or without an own ship in the loop below, mCameraOnOwnShip stays false and
    // the next frame tries again.
    if (own < 0) return;
    for (TShip* s = tScene->Ships.First; s; s = s->Next)
        if (s->Active && s->AnswersToPlayer(own)) {
            tScene->CamLookAtShip(0.5f, s);
            mCameraOnOwnShip = true;
            LogPrint("battle screen: the camera looks at the own ship \"%s\"", s->GetName() ? s->GetName() : "");
            return;
        }
}

// The results window is made at its first use and kept, so later calls only show or hide it.
void GSTactical::ToggleGameResults() {
    if (!mResults) mResults = new GMPGameResults(this);
    if (mResults->Shown()) {
        mResults->Hide(false);
        LogPrint("battle screen: game results hidden");
    } else {
        mResults->Open();
        LogPrint("battle screen: game results shown");
    }
}

// ---------------------------------------------------------------- entering and leaving

void (*GSTactical::HoldPointer)(int x, int y) = nullptr;

// Has to run before the selection is used in a new battle, since its pointers may lead to ships of
// the scene before. While the scene is the same it does nothing.
void GSTactical::SyncScene() {
    if (gSelectionScene == tScene) return;
    ForgetBattlePointers();
    gSelectionScene = tScene;
}

void GSTactical::Show(bool animate) {
    // Only a change from another screen counts as entering. Show on the screen that is already
    // current leaves selection, groups and drags as they are.
    if (ActiveScreen != this) {
        // Resume: the persistent screen becomes current again.
        if (mIngameMenu && mIngameMenu->Visibility() == GuiShown) {
            mIngameMenu->Hide(false);
            // The base version is called by name because this class's own RefreshDialog sets
            // ReturnMode to 0, and ResetForBattle below still needs its value.
            if (CurrentDialogEntry) GSBase::RefreshDialog();
        }
        ResetForBattle();
        SetMenuPause(false);
        // In a multiplayer battle the countdown box shows the game's clock.
        if (InMultiplayer()) GSTacCountdown::Get()->StartMultiplayerClock();
        mCameraOnOwnShip = false;
    }
    GSBase::Show(animate);
    // A fresh battle takes over the ship the scene has selected, if no current ship is set yet.
    // NoCameraTurn is raised just around the call, so the selection does not swing the camera, and
    // it must be lowered again for the player's own clicks.
    if (ReturnMode == 0 && !TacState.CurrentShip && tScene && tScene->Selection.First) {
        TacState.NoCameraTurn = true;
        SelectShip(tScene->Selection.First, false);
        TacState.NoCameraTurn = false;
    }
}

void GSTactical::Hide(bool animate) {
    if (mResults && mResults->Shown()) mResults->Hide(false);
    // -1 means no blink is running, so a row does not go on blinking when the screen returns.
    mBlinkTime = -1;
    GSBase::Hide(animate);
}

// mDrag 0 is no drag; elsewhere 2 is the selection box and 3 the placement of a point. The last
// click is set far back in time and off the screen, so that the next click is not taken as
// following it.
void GSTactical::ResetDrag() {
    mDrag = 0;
    mMoved = mLeftPending = mRightPending = mPlaceRightPending = mRotating = false;
    mPlacementMode = 0;
    mLastLeftTime = -999.0;
    mLastLeftPos = guiPoint{-1000, -1000};
    SetMouseFrozen(false);
}

// Hover, drags and groups are reset for any kind of entry, then ReturnMode decides what happens to
// the selection and the panels. SyncScene comes first, so the later steps do not work with
// pointers of another battle.
void GSTactical::ResetForBattle() {
    GSTacticalState& s = TacState;
    SyncScene();
    mInfoShip = nullptr;
    mInfoText.clear();
    mInfoFading = false;
    ResetDrag();
    s.HoverCommand = s.PendingCommand = nullptr;
    s.HoverObject = nullptr;
    s.HoverLocked = false;
    s.HoverInfoShip = nullptr;
    // The scene's target ship takes the focus; its selected gate counts only when there is no such
    // ship.
    s.FocusedEnemy = tScene ? static_cast<Vars*>(tScene->TargetShip) : nullptr;
    if (!s.FocusedEnemy && tScene) s.FocusedEnemy = reinterpret_cast<Vars*>(tScene->SelectedGate);
    // The groups from the scene's group objects of the player's side.
    const int race = TacticalPlayerRace();
    // Groups[i] mirrors the members of GroupObjects[i] under the same index, and RemoveFromGroups
    // relies on that. Without a scene or a valid race all four become empty.
    for (int i = 0; i < 4; ++i) {
        TGroup* g = tScene && race >= 0 && race < TScene::kRaces ? tScene->Groups[race][i] : nullptr;
        s.GroupObjects[i] = g;
        s.Groups[i].Forget();
        s.Groups[i].ContainsShips = true;
        if (g)
            for (TShip* m : g->Ships) s.Groups[i].AddShip(m);
    }
    switch (ReturnMode) {
        case 0:
            // No ResetInGameScreenState here: the battle's scene is built
            // (and its mission's start rules have run their countdown and
            // first words) before this screen shows; the screens that lead
            // into a battle already cleared what an earlier game left.
            HidePanels();
            // The card's switch first: the focused enemy's card shows only
            // while it is on.
            s.SetDefaults();
            ShowFocusedEnemy();
            if (mCmdBar && mCmdBar->Mode() != 1) mCmdBar->Fill(1, ShipCommandKeys);
            break;
        case 1:
            // Squadrons are not in the scene's list of selected ships, so a squadron selection
            // stays as TacState holds it. The other modes rebuild theirs from the scene below.
            if (s.SelMode == 2) {
                s.CurrentShip = nullptr;
                s.SelGroup = -1;
                break;
            }
            s.Selection.Forget();
            s.Selection.ContainsShips = true;
            if (tScene) {
                // The scene's list is walked backwards, so its first ship ends up last here: A, B,
                // C becomes C, B, A. UpdatePanels takes the last item as the current ship, which
                // is then A, the same one that CurrentShip gets below.
                for (TShip* sh = tScene->Selection.Last; sh; sh = sh->SelPrev) s.Selection.Append(sh);
                for (int32_t i = 0; i < s.Selection.Count(); ++i) s.Selection.GetSelectedShip(i)->SetSelected(true);
            }
            s.CurrentShip = tScene ? tScene->Selection.First : nullptr;
            s.CurrentSquadron = nullptr;
            // Mode 3 still needs its group number; for the others -1 says there is none.
            if (s.SelMode != 3) s.SelGroup = -1;
            break;
        case 2:
            s.CurrentShip = nullptr;
            HidePanels();
            // Both pauses are lifted here, the battle's own as well as the menu's. HidePanels has
            // emptied the enemy card and device panel, so the switches are set and the focused
            // enemy is put back after it; UpdatePanels then fits the rest to the selection.
            if (tScene) tScene->Paused = false;
            SetMenuPause(false);
            if (s.SelMode == 1 && !s.Selection.Empty()) s.CurrentShip = s.Selection.GetSelectedShip(0);
            if (s.SelMode == 2 && !s.Selection.Empty()) s.CurrentSquadron = s.Selection.GetSelectedSquadron(0);
            s.ShowOwnShipPanel = false;
            s.ShowEnemyShipPanel = s.ShowEnemyDevicePanel = true;
            s.EnemyDevSelTab = 0;
            ShowFocusedEnemy();
            UpdatePanels();
            break;
        default:
            break;
    }
}

// A focused enemy ship comes back into the enemy ship card and the enemy
// device panel after the panels were emptied (a gate stays in the focus
// only; the card shows it again when it is focused anew).
void GSTactical::ShowFocusedEnemy() {
    TShip* ship = TacState.FocusedEnemy ? TacState.FocusedEnemy->AsTShip() : nullptr;
    if (!ship) return;
    if (mEnemyPanel) mEnemyPanel->SetShip(ship);
    if (mEnemyDevices) mEnemyDevices->SetShip(ship);
}

// Empties the panels as well as hiding them, so they do not hold on to ships or squadrons. The
// selection itself is left alone, and the caller decides which contents come back.
void GSTactical::HidePanels() {
    if (mObjectivesPanel) mObjectivesPanel->ClearLists();
    if (mOwnShipButtons) mOwnShipButtons->mShip = nullptr, mOwnShipButtons->Hide(false);
    if (mOwnShipPanel) mOwnShipPanel->SetShips({}, 0);
    if (mSquadronPanel) mSquadronPanel->mSquadron = nullptr, mSquadronPanel->Hide(false);
    if (mObjectivesPanel) mObjectivesPanel->Close();
    if (mEnemyList) mEnemyList->List()->UnbindAll();
    if (mEnemyPanel) mEnemyPanel->Clear();
    if (mGroupPanel) mGroupPanel->Hide(false);
    SetLowerPanelsShip(nullptr);
    if (mEnemyDevices) mEnemyDevices->SetShip(nullptr);
}

// The own ship panel shows the selection's ships (group: the group mark);
// the own ship buttons the only selected ship.
void GSTactical::ShowOwnShipPanels(int group) {
    GSTacticalState& s = TacState;
    std::vector<TShip*> ships;
    // A squadron selection leaves the list empty, which empties the panel and hides the buttons.
    if (s.Selection.ContainsShips)
        for (int32_t i = 0; i < s.Selection.Count(); ++i) ships.push_back(s.Selection.GetSelectedShip(i));
    if (mOwnShipPanel) mOwnShipPanel->SetShips(ships, group);
    if (mOwnShipButtons) {
        // One ship is handed to the buttons. With three the buttons are shown but hold no ship,
        // and with none they are hidden.
        mOwnShipButtons->mShip = ships.size() == 1 ? ships[0] : nullptr;
        if (ships.empty())
            mOwnShipButtons->Hide(false);
        else
            mOwnShipButtons->Show(false);
    }
}

void GSTactical::ClearSelectionAndPanels() {
    TacState.Selection.Clear();
    TacState.SelMode = 0;
    TacState.SelGroup = -1;
    TacState.CurrentShip = nullptr;
    TacState.CurrentSquadron = nullptr;
    // The mode is already 0 at this point, so UpdatePanels below takes its default branch and
    // hides the command bar.
    ClearFocus();
    HidePanels();
    UpdatePanels();
}

void GSTactical::OpenIngameMenu() {
    LogPrint("battle screen: in-game menu");
    // Drags end and the hover is refreshed before the menu comes up. ReturnMode 1 then tells
    // OnUpdate to bring the panels and the focused enemy back once the menu is closed.
    EndDrags();
    RefreshHover();
    ReturnMode = 1;
    SetMenuPause(true);
    GSBase::OpenIngameMenu();
}

// The menu pause is the scene's: it stops the battle's time while the
// in-game menu or a screen opened from it is up.
void GSTactical::SetMenuPause(bool on) {
    if (tScene) tScene->MenuPaused = on;
}

void GSTactical::RefreshDialog() {
    GSBase::RefreshDialog();
    // With ReturnMode at 0, OnUpdate has no return left to do. The mouse move without buttons
    // brings the hover up to date with what lies under the pointer now.
    ReturnMode = 0;
    SetMenuPause(false);
    OnMouseMove(mMouse, 0);
}

// The values run left, top, right, bottom. A tutorial keeps 260 pixels clear at the bottom, where
// a dialog keeps 150.
void GSTactical::GetTutorialMargins(GRect4& out) { out = GRect4{190, 150, 190, 260}; }
void GSTactical::GetDialogMargins(GRect4& out) { out = GRect4{190, 150, 190, 150}; }

// ---------------------------------------------------------------- panels

void GSTactical::UpdatePanels() {
    GSTacticalState& s = TacState;
    // Marks the selection as belonging to this scene, so a later SyncScene does not throw it away.
    gSelectionScene = tScene;
    // One log line each time the selection's kind or size changes.
    static int loggedMode = -1, loggedCount = -1, loggedGroup = -2;
    // The remembered values start outside the normal range, the group at -2 because -1 already
    // means no group. The log counts groups from 1, so SelGroup 0 is written as group 1.
    if (s.SelMode != loggedMode || s.Selection.Count() != loggedCount || s.SelGroup != loggedGroup) {
        loggedMode = s.SelMode, loggedCount = s.Selection.Count(), loggedGroup = s.SelGroup;
        static const char* const kKinds[4] = {"nothing", "ships", "squadrons", "group"};
        LogPrint("battle screen: selection %s, %d item(s)%s%s", kKinds[std::clamp(s.SelMode, 0, 3)],
                 int(s.Selection.Count()), s.SelMode == 3 ? ", group " : "",
                 s.SelMode == 3 ? std::to_string(s.SelGroup + 1).c_str() : "");
    }
    switch (s.SelMode) {
        case 1:
            // Refilled only when the kind of commands changes; the same test guards the other
            // modes.
            if (mCmdBar->Mode() != 1) mCmdBar->Fill(1, ShipCommandKeys);
            if (!s.Selection.Empty()) {
                // The last item of the selection is the current one, here and for squadrons. Code
                // that wants to make an item current has to bring it to the end.
                s.CurrentShip = s.Selection.GetSelectedShip(s.Selection.Count() - 1);
                s.ShowOwnShipPanel = true;
                mCmdBar->Show(false);
            } else {
                s.CurrentShip = nullptr;
                mCmdBar->Hide(false);
            }
            ShowOwnShipPanels(0);
            if (mSquadronPanel) mSquadronPanel->mSquadron = nullptr, mSquadronPanel->Hide(false);
            // The manual and repair panels work on a single ship; with two or more selected they
            // get none and ApplyLowerPanels hides them at once.
            SetLowerPanelsShip(s.Selection.Count() == 1 ? s.CurrentShip : nullptr);
            ApplyLowerPanels();
            break;
        case 2:
            if (mCmdBar->Mode() != 2) mCmdBar->Fill(2, SquadCommandKeys);
            if (!s.Selection.Empty()) {
                s.CurrentSquadron = s.Selection.GetSelectedSquadron(s.Selection.Count() - 1);
                mCmdBar->Show(false);
            } else {
                mCmdBar->Hide(false);
            }
            if (mSquadronPanel) {
                // The pointer is set before SetSquadron, which gets no argument. It is null for an
                // empty selection, where CurrentSquadron is not renewed and could still name an
                // older one.
                mSquadronPanel->mSquadron = s.Selection.Empty() ? nullptr : s.CurrentSquadron;
                mSquadronPanel->SetSquadron();
            }
            if (mOwnShipPanel) mOwnShipPanel->SetShips({}, 0);
            if (mOwnShipButtons) mOwnShipButtons->mShip = nullptr, mOwnShipButtons->Hide(false);
            SetLowerPanelsShip(nullptr);
            break;
        case 3:
            if (mCmdBar->Mode() != 3) mCmdBar->Fill(3, GroupCommandKeys);
            mCmdBar->Show(false);
            if (mSquadronPanel) mSquadronPanel->mSquadron = nullptr, mSquadronPanel->Hide(false);
            // A group has no one ship for the manual panel.
            if (mManualPanel) mManualPanel->SetShip(nullptr);
            // 0 stands for no group mark, so group index 0 is passed as 1.
            ShowOwnShipPanels(s.SelGroup + 1);
            break;
        default:
            mCmdBar->Hide(false);
            SetLowerPanelsShip(nullptr);
            if (mOwnShipPanel) mOwnShipPanel->SetShips({}, 0);
            if (mOwnShipButtons) mOwnShipButtons->mShip = nullptr, mOwnShipButtons->Hide(false);
            if (mSquadronPanel) mSquadronPanel->mSquadron = nullptr, mSquadronPanel->Hide(false);
            break;
    }
    mCmdBar->SetDirty();
}

// Called every frame outside the menu, so it changes a panel's visibility only when it differs
// from what is wanted. A panel shows if it has a ship, PanelMode names it (1 manual, 2 repair) and
// its element is enabled; since there is one PanelMode, the two are not shown together.
void GSTactical::ApplyLowerPanels() {
    auto apply = [](guiControl* panel, bool hasShip, int mode, int element) {
        if (!panel) return;
        if (hasShip && TacState.PanelMode == mode && TacGuiEnabled(element)) {
            if (panel->Visibility() != GuiShown) panel->Show(false);
        } else if (panel->Visibility() == GuiShown) {
            panel->Hide(false);
        }
    };
    // A ship selected while the panel is open meets the same team rule as M.
    apply(mManualPanel, mManualPanel && mManualPanel->mShip && ManualControlAllowed(mManualPanel->mShip), 1, 10);
    apply(mRepairPanel, mRepairPanel && mRepairPanel->mShip, 2, 11);
    if (mEnemyDevices) {
        // The device panel has its own switch in place of PanelMode, so it can stand beside the
        // manual or the repair panel.
        const bool on = mEnemyDevices->Ship() && TacState.ShowEnemyDevicePanel && TacGuiEnabled(13);
        if (on && mEnemyDevices->Visibility() != GuiShown) mEnemyDevices->Show(false);
        if (!on && mEnemyDevices->Visibility() == GuiShown) mEnemyDevices->Hide(false);
    }
}

void GSTactical::SetLowerPanelsShip(TShip* ship) {
    if (mManualPanel) mManualPanel->SetShip(ship);
    if (mRepairPanel) mRepairPanel->SetShip(ship);
}

void GSTactical::ToggleEnemyDevicePanel() {
    TacState.ShowEnemyDevicePanel = !TacState.ShowEnemyDevicePanel;
    ApplyLowerPanels();
}

void GSTactical::PointAtShip(TShip* ship) {
    if (!ship) return;
    // The ship's row comes into view, in the own list or else the enemy list.
    guiListItem* row = mOwnList ? mOwnList->List()->FindShipItem(ship) : nullptr;
    if (!row && mEnemyList) row = mEnemyList->List()->FindShipItem(ship);
    if (row && row->Visible()) row->ScrollIntoView();
    TacState.HoverInfoWanted = true;
    // StartHoverInfo takes the ship for both the text and the blink from here, so it has to be set
    // before the call.
    TacState.HoverInfoShip = ship;
    StartHoverInfo();
}

uint32_t GSTactical::GetBlinkColour(TShip* ship) const {
    if (mBlinkTime < 0 || ship != mBlinkShip) return 0xFFFFFFFFu;
    // Opaque until 0.2 s, transparent until 0.4 s, five times at speed 2.
    const float t = std::fmod(mBlinkTime * 2.0f, 0.4f);
    // After 0.15 s t is 0.3 and the row is transparent; after 0.25 s t is 0.1 and it is opaque
    // again. OnUpdate ends the blink after 5 * 0.4 / 2 = 1 second.
    return t <= 0.2f ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

// ---------------------------------------------------------------- notices

void GSTactical::RemoveFromGroups(Vars* item) {
    GSTacticalState& s = TacState;
    for (int i = 0; i < 4; ++i) {
        if (!s.Groups[i].Contains(item)) continue;
        s.Groups[i].Remove(item);
        // The group object goes with its last member, and its pointer is cleared at once so that
        // BuildHoverText does not follow it. Groups without the item were skipped above and keep
        // their object even when empty.
        if (s.Groups[i].Empty() && s.GroupObjects[i]) {
            delete s.GroupObjects[i];
            s.GroupObjects[i] = nullptr;
        }
    }
}

// Tries the first ship of the own list, so the choice agrees with what the player sees. If that
// leaves the selection empty, the scene's ships are searched for one of the player's race that is
// active, selectable and in a Condition below 2. It may find none, so callers have to test the
// selection afterwards.
void GSTactical::SelectFirstOwnShip() {
    if (!tScene) return;
    if (TShip* first = mOwnList ? mOwnList->List()->FirstListedShip() : nullptr) {
        TacState.NoCameraTurn = true;
        SelectShip(first, false);
        TacState.NoCameraTurn = false;
        if (!TacState.Selection.Empty()) return;
    }
    const int race = TacticalPlayerRace();
    for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) {
        if (!sh->Active || sh->GetRaceIndex() != race || !sh->Selectable || !sh->BehaviourFlags[1]) continue;
        if (sh->State.Condition >= 2) continue;
        TacState.NoCameraTurn = true;
        SelectShip(sh, false);
        TacState.NoCameraTurn = false;
        return;
    }
}

// Called while the ship can still be read, since its devices are walked below. Lists and panels
// let go first, then its squadrons, then selection and groups, and a replacement is chosen last,
// when the ship can no longer be picked from the rows.
void GSTactical::OnShipRemoved(void* p) {
    auto* ship = static_cast<TShip*>(p);
    if (!ship) return;
    GSTacticalState& s = TacState;
    // Its rows go first, so the first listed ship is one that stays.
    if (mOwnList) mOwnList->List()->ReleaseShip(ship);
    if (mEnemyList) mEnemyList->List()->RemoveShipItems(ship);
    if (mEnemyPanel && mEnemyPanel->ShownShip() == ship) mEnemyPanel->Clear();
    if (mManualPanel && mManualPanel->mShip == ship) mManualPanel->SetShip(nullptr);
    if (mRepairPanel && mRepairPanel->mShip == ship) mRepairPanel->SetShip(nullptr);
    if (mEnemyDevices && mEnemyDevices->Ship() == ship) mEnemyDevices->SetShip(nullptr);
    if (mInfoShip == ship || s.HoverInfoShip == ship) {
        mInfoShip = nullptr;
        mInfoText.clear();
        mInfoFading = false;
        s.HoverInfoShip = nullptr;
        SetDirty();
    }
    if (mBlinkShip == ship) mBlinkShip = nullptr, mBlinkTime = -1;
    // Its squadrons go first.
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (IsSquadronWeapon(d)) OnSquadronRemoved(d->AsTWeapon());
    // Asked before Remove, because afterwards the answer would be no.
    const bool wasSelected = s.Selection.ContainsShips && s.Selection.Contains(ship);
    s.Selection.Remove(ship);
    RemoveFromGroups(ship);
    // The hovered and pending commands were meant for a selection that included this ship, so they
    // are dropped with it.
    if (wasSelected) s.HoverCommand = s.PendingCommand = nullptr;
    if (s.HoverObject == ship) s.HoverObject = nullptr, s.HoverLocked = false;
    if (s.CurrentShip == ship) {
        s.ManualTargetMode = false;
        s.ManualMoveMode = 0;
        // The first ship left becomes current. In squadron mode, or with nothing left, there is
        // none.
        s.CurrentShip = s.Selection.ContainsShips && !s.Selection.Empty() ? s.Selection.GetSelectedShip(0) : nullptr;
        if (s.CurrentSquadron && s.CurrentSquadron->Ship == ship) s.CurrentSquadron = nullptr;
    }
    if (s.FocusedEnemy == ship) s.FocusedEnemy = nullptr;
    if (mOwnShipPanel) mOwnShipPanel->ForgetShip(ship);
    // A group keeps its mark on the panel while it loses ships.
    if (wasSelected) ShowOwnShipPanels(s.SelMode == 3 ? s.SelGroup + 1 : 0);
    // Tests the selection itself, not wasSelected, as removing a squadron may have changed it
    // already. If no own ship can be selected either, UpdatePanels clears what the panels still
    // show.
    if (s.Selection.Empty()) {
        if (s.SelMode == 1 || s.SelMode == 3) s.SelMode = 0, s.SelGroup = -1;
        SelectFirstOwnShip();
        if (s.Selection.Empty()) UpdatePanels();
    }
}

void GSTactical::OnSquadronRemoved(TWeapon* squadron) {
    if (!squadron) return;
    GSTacticalState& s = TacState;
    if (mOwnList) mOwnList->List()->ReleaseSquadron(squadron);
    if (mEnemyList) mEnemyList->List()->RemoveSquadronItem(squadron);
    // Read before Remove, and false for a ship selection, which decides below whether another
    // selected squadron can take over.
    const bool listed = !s.Selection.ContainsShips && s.Selection.Contains(squadron);
    s.Selection.Remove(squadron);
    if (s.HoverObject == squadron) s.HoverObject = nullptr, s.HoverLocked = false;
    if (mSquadronPanel && mSquadronPanel->mSquadron == squadron)
        mSquadronPanel->mSquadron = nullptr, mSquadronPanel->Hide(false);
    // Losing a squadron that is not the current one needs no new selection.
    if (s.CurrentSquadron != squadron) return;
    s.CurrentSquadron = nullptr;
    if (listed && !s.Selection.Empty()) {
        // The first one left moves to the end and so becomes current.
        TWeapon* next = s.Selection.GetSelectedSquadron(0);
        SelectSquadron(next, true);
        SelectSquadron(next, true);
    } else if (squadron->Ship && squadron->Ship->Active) {
        // With no other squadron selected the mother ship takes its place, without turning the
        // camera.
        TacState.NoCameraTurn = true;
        SelectShip(squadron->Ship, false);
        TacState.NoCameraTurn = false;
    } else {
        s.SelMode = 0;
        UpdatePanels();
    }
}

// ---------------------------------------------------------------- update and drawing

bool GSTactical::PauseShown() const { return tScene && tScene->Paused; }

// The pass with before set handles pointer, animations, chat and panels and is skipped while the
// in-game menu is up. The other pass finishes a return from the menu once it is closed.
void GSTactical::OnUpdate(float dt, bool before) {
    // The phase grows by 3 per second and wraps at a full turn. LayoutOrderIcon uses the absolute
    // cosine as alpha, so the icon pulses once every pi / 3, about 1.05 seconds.
    mPulse = std::fmod(mPulse + 3 * dt, kTwoPi);
    const bool menu = mIngameMenu && mIngameMenu->Visibility() == GuiShown;
    if (before && !menu) {
        // The buttons as they are held now: a release that a control under
        // the pointer took still ends a box or an orbit.
        OnMouseMove(mMouse, mMsgSrc ? mMsgSrc->GetModifiers() : 0);
        if (!mInfoText.empty()) UpdateHoverText(dt);
        mPulsePlayer.Advance(dt);
        mWarnBlinkPlayer.Advance(dt);
        if (!mWarnBlinkPlayer.Playing()) mWarnBlinkPlayer.Play(kEndlessLoops, false, 2);
        if (mBlinkTime >= 0) {
            mBlinkTime += dt;
            if (mBlinkTime * 2.0f >= 5 * 0.4f) mBlinkTime = -1;
        }
        // Done every frame, so the point is also worked out anew while the pointer rests.
        if (mDrag == 3) UpdatePlacementPoint();
        if (InMultiplayer()) {
            LookAtOwnShip();
            // UpdateChat marks the changes that LayoutChat lays out, so in this order a new line
            // shows in the same frame.
            UpdateChat(dt);
            LayoutChat();
        }
        // A script that disables the objectives panel closes it.
        if (mObjectivesPanel && mObjectivesPanel->IsOpen() && !TacGuiEnabled(12)) mObjectivesPanel->Close();
        ApplyLowerPanels();
        SetDirty();
        if (mCmdBar) {
            // Keeps the command bar in step when the selection was emptied or filled without a
            // call of UpdatePanels.
            if (TacState.Selection.Empty())
                mCmdBar->Hide(false);
            else if (mCmdBar->Visibility() != GuiShown)
                mCmdBar->Show(false);
        }
    }
    // The AI page follows the battle each time the race AIs' third timer runs out.
    if (!before && mDebug.page != 0 && tScene && tScene->COTimer.Expired) ShowDebugPage();
    if (!before && !menu) {
        if (ReturnMode == 1) {
            // The camera is held still while the panels come back. Selecting the focused ship or
            // gate again fills the enemy card, and ReturnMode goes to 0 so this runs once for each
            // return.
            TacState.NoCameraTurn = true;
            UpdatePanels();
            if (Vars* f = TacState.FocusedEnemy) {
                if (TShip* sh = f->AsTShip())
                    SelectShip(sh, false);
                else if (TGate* g = f->AsTGate())
                    FocusGate(g);
            }
            TacState.NoCameraTurn = false;
            ReturnMode = 0;
            ReshowCurrentTutorial();
        } else if (ReturnMode == 2) {
            ReturnMode = 0;
            ReshowCurrentTutorial();
        }
    }
    GSBase::OnUpdate(dt, before);
}

// Phase 0 draws the pause text, chat and countdown box, also under an open menu. The other phase
// draws what belongs to the pointer and leaves it out while the menu is up; the information box
// gives way to open objectives too.
void GSTactical::OnDraw(int phase) {
    const bool menu = mIngameMenu && mIngameMenu->Visibility() == GuiShown;
    if (phase == 0) {
        if (PauseShown() && mPauseVb) mPauseVb->Draw();
        if (InMultiplayer())
            for (ChatLine& l : mChat) {
                if (l.NameVb) l.NameVb->Draw();
                if (l.TextList) l.TextList->Draw();
            }
        if (GSTacCountdown* c = GSTacCountdown::Instance())
            if (c->Visible()) c->Render();
    } else if (!menu) {
        if (mHasIcon && mIconVb) mIconVb->Draw();
        if (!mInfoText.empty() && mInfoVb && !(mObjectivesPanel && mObjectivesPanel->IsOpen())) mInfoVb->Draw();
        if (mDrag == 2 && mBoxVb) mBoxVb->Draw();
    }
    GSBase::OnDraw(phase);
}

void GSTactical::OnDisplaySizeChanged(int32_t oldWidth, int32_t oldHeight) {
    // The one countdown box moves with the battle screen in use only.
    if (Instance != this || oldWidth <= 0 || oldHeight <= 0) return;
    // The box moves by the whole change in size and so keeps its distance to the right and bottom
    // edges: from 1024x768 to 1280x1024 it moves 256 right and 256 down.
    if (GSTacCountdown* box = GSTacCountdown::Instance())
        box->ShiftBy(float(Width() - oldWidth), float(Height() - oldHeight));
}

void GSTactical::Rebuild() {
    LayoutInfoBox();
    LayoutOrderIcon();
    GSBase::Rebuild();
}

// ---------------------------------------------------------------- information box

void GSTactical::StartHoverInfo() {
    // Starts the row's blink and the box together. The text begins with one character and full
    // alpha, which also cancels a fade still running from the ship before.
    mBlinkTime = 0;
    mBlinkShip = TacState.HoverInfoShip;
    mInfoShip = TacState.HoverInfoShip;
    BuildHoverText();
    mInfoRevealed = 1;
    mInfoAlpha = 1;
    mInfoFading = false;
    mInfoTimer = 0;
}

void GSTactical::BuildHoverText() {
    TShip* ship = mInfoShip;
    if (!ship) {
        mInfoText.clear();
        return;
    }
    const int race = TacticalPlayerRace();
    // Own ships are known without a test. Others need to be both detected and identified by the
    // player's race; if not, the box shows the word for an unknown ship and leaves out the class.
    const bool known = ship->GetRaceIndex() == race ||
                       (race >= 0 && race < kShipRaces && ship->Detected[race] && ship->Identified[race] > 0);
    const char* name = known ? ShipShownName(ship) : mUnknownShip.c_str();
    CheckShownName(name, "ship name");
    GSTacticalState& s = TacState;
    // The distance is measured from this ship: the first selected one, the group's leader if it
    // has one, or the ship a selected squadron belongs to. If it stays null, the box has no
    // distance.
    TShip* ref = nullptr;
    if (!s.Selection.Empty()) {
        if (s.Selection.ContainsShips) {
            ref = s.Selection.GetSelectedShip(0);
            if (s.SelMode == 3 && s.GroupObjects[s.SelGroup >= 0 ? s.SelGroup : 0] &&
                s.GroupObjects[s.SelGroup >= 0 ? s.SelGroup : 0]->Leader)
                ref = s.GroupObjects[s.SelGroup]->Leader;
        } else {
            ref = s.Selection.GetSelectedSquadron(0)->Ship;
        }
    }
    // An asteroid is a rock of the battle's field, not a ship: its box names
    // it as one, with the star map's word for the kind.
    const char* caption = ship->Behaviour() == 4 ? GetText("ulaAsteroid") : GetText("taccap_shiphover_name");
    char buf[1024];
    if (ref) {
        CheckShownName(ShipShownName(ref), "ship name");
        const Vector3 d = VectorSub(ship->WorldPos, ref->WorldPos);
        // The @ signs are line breaks, as LayoutInfoBox names that character to SetWrappedText.
        // Text beyond 1023 characters is cut off rather than written past the buffer.
        std::snprintf(buf, sizeof buf, "%s: %s@%s: %.0f (%s)", caption, name,
                      GetText("taccap_shiphover_distance"), double(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)),
                      ShipShownName(ref));
    } else {
        std::snprintf(buf, sizeof buf, "%s: %s", caption, name);
    }
    std::string text = buf;
    if (known && ship->uShip && ship->uShip->Class) {
        text += "@";
        text += GetText("taccap_shiphover_class");
        text += ": ";
        const UShipClass* cls = ship->uShip->Class;
        text += cls->DisplayName.empty() ? cls->Name : cls->DisplayName;
    }
    float target = 0;
    // The variable holds the target's ID, with 0 for none. An ID that no longer leads to an
    // object, or leads to something other than a ship, adds no line.
    if (ship->GetVar("commandTarget", target) && target != 0)
        if (Vars* t = Vars::FromID(target))
            if (TShip* ts = t->AsTShip()) {
                text += "@";
                text += GetText("taccap_shiphover_target");
                text += ": ";
                CheckShownName(ShipShownName(ts), "ship name");
                text += ShipShownName(ts);
            }
    UpperCaseText(text);
    mInfoText = text;
}

// OnUpdate calls this only while there is text. Fading takes half a second, as the alpha falls by
// 2 per second; then the text is cleared, which also ends these calls.
void GSTactical::UpdateHoverText(float dt) {
    if (mInfoFading) {
        mInfoAlpha -= 2 * dt;
        if (mInfoAlpha <= 0) {
            mInfoText.clear();
            mInfoShip = nullptr;
            mInfoFading = false;
        }
        return;
    }
    mInfoTimer += dt;
    // The text is built anew about once a second, so distance and target stay current while the
    // ships move.
    if (mInfoTimer > 1) {
        BuildHoverText();
        mInfoTimer = 0;
    }
    // The step depends on the length, so any text is fully revealed in about half a second: 60
    // characters gain 12 in 0.1 s.
    mInfoRevealed = std::min(float(mInfoText.size()), mInfoRevealed + float(mInfoText.size()) * 2 * dt);
}

void GSTactical::LayoutInfoBox() {
    if (mInfoText.empty() || !mInfoShip) {
        if (mInfoVb) EmptyBuffer(mInfoVb);
        return;
    }
    const float mx = mMouse.x, my = mMouse.y;
    float cw = 0;
    if (CursorIndex() >= 0 && CursorIndex() < MouseDefs.Count()) cw = MouseDefs[CursorIndex()].Width;
    const Vector3& lo = mInfoShip->ScreenRect[0][0];
    const Vector3& hi = mInfoShip->ScreenRect[0][1];
    // The box follows the ship's right edge but stays near the pointer. With the pointer at 400
    // and a cursor 32 wide it may start between 436 and 485: a ship edge at 450 gives 450, one at
    // 600 gives 485.
    float left = std::round(std::clamp(hi.x, mx + cw + 4, mx + cw + 4 + 49));
    float top = std::round(std::clamp(lo.y, my - 50, my + 49));
    const float W = float(Width()), H = float(Height());
    // The box never leaves the screen.
    left = std::max(0.0f, std::min(left, W - 200));
    top = std::max(0.0f, std::min(top, H - 70));
    mInfoBox = GRect4{left, top, left + 200, top + 70};
    if (!mInfoVb || !GuiFontSmall) return;
    // Only the part revealed so far is laid out; the fraction is cut off, so 12.8 shows 12
    // characters.
    const size_t shown = std::min<size_t>({mInfoText.size(), size_t(mInfoRevealed), 255});
    const std::string text = mInfoText.substr(0, shown);
    mInfoVb->SetWrappedText(guiPoint{left, top}, text.c_str(), ColourWithAlpha(0x80C0FF, mInfoAlpha), GuiFontSmall, 200,
                            '@', nullptr);
}

void GSTactical::LayoutOrderIcon() {
    mHasIcon = false;
    if (!mIconVb) return;
    GSTacticalState& s = TacState;
    DTexture* icon = nullptr;
    if (s.ManualTargetMode || s.ManualMoveMode) {
        // In target mode the crosshair shows over any hovered object, in move mode only over a
        // ship.
        if (s.HoverObject && (s.HoverObject->AsTShip() || s.ManualTargetMode)) icon = mTexCrossHair;
    } else {
        // RefreshHover can change the hovered command, so the icon is read after it.
        if (s.HoverObject && s.HoverCommand != s.PendingCommand) RefreshHover();
        if (s.HoverCommand) icon = s.HoverCommand->IconOff;
    }
    if (!icon) {
        EmptyBuffer(mIconVb);
        return;
    }
    float cw = 0;
    if (CursorIndex() >= 0 && CursorIndex() < MouseDefs.Count()) cw = MouseDefs[CursorIndex()].Width;
    float x = mMouse.x - float(icon->Width) - 4;
    // Left of the pointer is the normal place. With the pointer at 30 and an icon 32 wide x would
    // be -6, so the icon goes to the right of the cursor instead.
    if (x < 0) x = mMouse.x + cw + 4;
    const float a = std::fabs(std::cos(mPulse));
    AddTexturedRect(mIconVb, guiPoint{x, mMouse.y + 4}, icon, ColourWithAlpha(0xFFFFFF, a), 69);
    mHasIcon = true;
}

// ---------------------------------------------------------------- labels

uint32_t SideRelationColor(int race) {
    if (race < 0 || !tScene) return 0xFF7F7F7Fu;
    const int player = TacticalPlayerRace();
    if (race == player) return 0xFFFFFFFFu;
    if (player < 0) return 0xFF7F7F7Fu;
    // Relation 1 has to hold in both directions to give this colour, while relation 2 in one
    // direction is enough for the next. Anything else falls through to the grey used for an
    // unknown side.
    if (tScene->Relation(race, player) == 1 && tScene->Relation(player, race) == 1) return 0xFF3A8623u;
    if (tScene->Relation(race, player) == 2 || tScene->Relation(player, race) == 2) return 0xFFB78F6Du;
    return 0xFF7F7F7Fu;
}

// Own ships show their number. Others show "?" until the player's race has detected them, a space
// while they have no letter yet, and then their letter.
std::string ShipMarkLabel(TShip* ship) {
    if (!ship) return "";
    const int player = TacticalPlayerRace();
    char buf[16];
    if (ship->GetRaceIndex() == player) {
        std::snprintf(buf, sizeof buf, "%i", int(ship->Index));
        return buf;
    }
    if (player < 0 || player >= kShipRaces || !ship->Detected[player]) return "?";
    const int n = ship->Letters[player];
    if (n <= 0) return " ";
    // 1 to 26 give A to Z. From 27 on the offset grows by 6 to skip the signs between Z and a in
    // ASCII: 27 + 70 = 97 is a, and 52 gives z.
    std::snprintf(buf, sizeof buf, "%c", char(n <= 26 ? n + 64 : n + 70));
    return buf;
}

// The ship's mark, a slash and the squadron's index: squadron 2 of own ship 3 reads 3/2.
std::string ShipSquadLabel(TWeapon* squadron) {
    if (!squadron || !squadron->Ship) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s/%i", ShipMarkLabel(squadron->Ship).c_str(), int(squadron->SquadronIndex));
    return buf;
}

// Empty when there is no order target, when its ID leads nowhere, or when the target is not a
// ship.
std::string CommandTargetLabel(TShip* ship) {
    float id = 0;
    if (!ship || !ship->GetVar("commandTarget", id) || id == 0) return "";
    Vars* t = Vars::FromID(id);
    return t && t->AsTShip() ? ShipMarkLabel(t->AsTShip()) : "";
}

// A squadron weapon whose count has fallen to 0 no longer counts.
bool HasSquadrons(TShip* ship) {
    if (!ship) return false;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next)
        if (IsSquadronWeapon(d) && d->AsTWeapon()->GetCount() > 0) return true;
    return false;
}

// ---------------------------------------------------------------- registration

namespace {

guiScreen* MakeTactical(guiMessageSource* source) { return new GSTactical(source); }

// The scene can lose ships while no battle screen exists, hence the test of Instance.
void ForgetShip(TShip* ship) {
    if (GSTactical::Instance) GSTactical::Instance->OnShipRemoved(ship);
}

void (*gPreviousDeviceRemoved)(TDevice*) = nullptr;
void DeviceRemoved(TDevice* device) {
    // The screen lets go of a squadron before the earlier handler gets the device. That handler is
    // called for every device, squadron or not.
    if (GSTactical::Instance && IsSquadronWeapon(device)) GSTactical::Instance->OnSquadronRemoved(device->AsTWeapon());
    if (gPreviousDeviceRemoved) gPreviousDeviceRemoved(device);
}

// Plain functions, because the scene stores function pointers that know nothing of TacState.
bool WriteState(CVFile* f, const std::string& indent) { return TacState.Save(f, indent); }
void ReadState(CVReader* r) { TacState.Load(r); }

void (*gPreviousCreateCountdown)() = nullptr;
// The battle screen is made with the GUI fonts, as the countdown box is:
// every HUD texture is there (or missing: the assertion box) before the
// first menu shows.
void CreateHud() {
    // The earlier function runs first, so a countdown box it makes is already there when
    // CreatePanels looks for one. The test of TacticalScreen keeps a second call from making
    // another screen.
    if (gPreviousCreateCountdown) gPreviousCreateCountdown();
    if (!TacticalScreen) CreateTacticalScreen(ScreenMessageSource());
}

// The countdown box's multiplayer clock: the lobby's clock text of the
// session's game; its value is the running time, -1 while the game's
// start counters (preparing, waiting for a team change) run.
bool MultiplayerClockOfSession(double* seconds, bool* suppressed, std::string* text) {
    // Without a session the outputs are left untouched and the result is false. Each output may be
    // null. With PrepareTime 5 the value is -1 and suppressed is true; with both counters at 0 and
    // a Duration of 90 the value is 90.
    GMulti* s = gMulti;
    if (!s) return false;
    const bool counting = s->Block.PrepareTime > 0 || s->TeamChangeWait > 0;
    if (seconds) *seconds = counting ? -1.0 : double(s->Block.Duration);
    if (suppressed) *suppressed = counting;
    if (text) *text = lobbyrules::GameClockText();
    return true;
}

void HoldPointerAt(int x, int y) {
    if (Game && Game->Window) Game->Window->WarpCursor(x, y);
}

}  // namespace

void RegisterTacticalScreen() {
    RegisterScreen(3, MakeTactical);
    GShellNeighbours& n = ShellNeighbours();
    // Remembering the earlier function only when it is not CreateHud itself lets this registration
    // run twice. Otherwise CreateHud would be its own predecessor and call itself without end. The
    // device hook below is guarded in the same way.
    if (n.CreateCountdownBox != CreateHud) gPreviousCreateCountdown = n.CreateCountdownBox;
    n.CreateCountdownBox = CreateHud;
    GSTactical::HoldPointer = HoldPointerAt;
    // The whole set is fetched, three entries are changed and the set is written back, so hooks
    // that others have put there stay in force.
    TScreenHooks hooks = GetTScreenHooks();
    hooks.ForgetShip = ForgetShip;
    hooks.RefreshSelection = GSTactical::RefreshSelection;
    if (hooks.DeviceRemoved != DeviceRemoved) gPreviousDeviceRemoved = hooks.DeviceRemoved;
    hooks.DeviceRemoved = DeviceRemoved;
    SetTScreenHooks(hooks);
    TScene::WriteBattleScreenState = WriteState;
    TScene::ReadBattleScreenState = ReadState;
    GSTacCountdown::MultiplayerClock = MultiplayerClockOfSession;
}
