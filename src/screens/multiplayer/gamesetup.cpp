/*
 * Runs the screen on which the host picks a multiplayer game, sets its options, chats and starts
 * it. The constructor builds the frame, lets Rebuild work out the rectangles and then places the
 * controls from them, while Show creates the screen on first use and refreshes it. OnUpdate polls
 * the option rows and the popup to switch the start entry, and StartSelectedGame carries
 * WorkingSettings into the selected entry and on to the server. Keys go through OnButtonDown,
 * where the popup comes first and the chat focus decides what a letter does.
 */
#include "screens/multiplayer/gamesetup.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "net/session/gserver.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/editor/guieditor.h"
#include "newgui/guifont.h"
#include "newgui/guimessage.h"
#include "newgui/guiscreen.h"
#include "newgui/guivtxbuff.h"
#include "newgui/richtext/guitextscroller.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gboxtitle.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/allowance.h"
#include "screens/multiplayer/screenactions.h"
#include "screens/tactical/gstactical.h"
#include "script/texts.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSMP_Games)

GSMP_Games* GSMP_Games::Instance = nullptr;
// Set by GSMP_StartServer::Show and cleared in Show below once the list has been refilled.
bool GSMP_Games::GameListRefillPending = false;
// Just the first CivilizationChoiceCount entries are valid; the starting values already hold the
// two fixed choices, -1 and 0.
int GSMP_Games::CivilizationChoices[9] = {-1, 0};
int GSMP_Games::CivilizationChoiceCount = 2;

namespace {

constexpr uint32_t kContentFill = 0xBF000000u;
constexpr uint32_t kChatColour = 0xFF00FF00u;
// Key codes of the toolkit's key messages.
constexpr uint8_t kSetupEnter = 13, kSetupEsc = 27;
// Modifier bits that mark a key as not typed (passed on by the chat input).
constexpr int32_t kPassOnBits = 0x10000 | 0x20000;

// Falls back to 12 when the small font is not there, so the chat layout still gets a usable
// height.
float SmallLineHeight() { return GuiFontSmall ? GuiFontSmall->LineHeight() : 12.0f; }

}  // namespace

// Starts from an empty table, so a repeated call does not pile up entries. Nine slots are enough
// for the two fixed values plus civilizations 1 to 7. With just 2 and 5 defined the table becomes
// -1, 0, 2, 5 and the count 4; without a universe the count is 2.
void GSMP_Games::BuildCivilizationChoices() {
    CivilizationChoiceCount = 0;
    CivilizationChoices[CivilizationChoiceCount++] = -1;
    CivilizationChoices[CivilizationChoiceCount++] = 0;
    for (int c = 1; c <= 7; ++c)
        if (Universe && Universe->Civilizations[c].ID != 0) CivilizationChoices[CivilizationChoiceCount++] = c;
}

GSMP_Games::GSMP_Games(guiMessageSource* source) : GSMPBase("GSMP_Games", source) {
    Instance = this;
    BuildCivilizationChoices();
    mTitleText = GetText("mpcap_GameOptionsTitle");
    mMenuCount = 1;
    mMenuCaptions[0] = GetText("mpcap_GameOptionsMMI");
    mMenuTooltips[0] = "mpgcsc_start_buttons";
    mLeftCount = 1;
    mLeftCaptions[0] = GetText("mpcap_BtnOptions");
    mLeftTooltips[0] = "mpmsc_Options_buttons";
    mRightCount = 1;
    mRightCaptions[0] = GetText("mpcap_BtnBack");
    mRightTooltips[0] = "mpgcsc_back_buttons";

    // Frame.
    mTexDescBkg = GuiTextureOrAssert("GUI\\MP\\GameOptions\\DescTitle", "mTexDescBkg");
    BuildFrame();
    // Rebuild and OnDraw take a non-null mContentFrame as the sign that the drawing objects below
    // exist too, so all of them must be made before either one runs again.
    mContentFrame = new guiFrameBox;
    mListHeader = new GBoxTitle;
    mOptionsHeader = new GBoxTitle;
    mSeparator = new guiVertexBuffer(true, 6, GuiLineList);
    mDescTitle = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Room for 128 characters at four vertices and six indices (two triangles) each; Rebuild
    // passes the same limit of 128 with the caption.
    mDescCaption = new guiVertexBuffer(true, 4 * 128, 6 * 128, GuiTriangleList);
    mPreviewQuad = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Must come after the drawing objects and mTexDescBkg, which it uses, and before the controls,
    // which are placed from the mListArea, mDescArea and mOptionsBox it sets.
    Rebuild();

    // Controls.
    BuildControls();
    mList = new guiList("list", nullptr, {mListArea.x1, mListArea.y1, mListArea.x2 - 26, mListArea.y2}, this);
    mList->SetMultipleSelection(false);
    Controls().Add(mList);
    // The list stops 26 short of the area's right edge and the bar starts 20 short of it, which
    // leaves a gap of 6 and a bar 16 wide.
    mListBar = new guiQuarnScrollBar(GuiBarRightListB, "sbGames", nullptr,
                                     {mListArea.x2 - 20, mListArea.y1, mListArea.x2 - 4, mListArea.y2}, mList);
    Controls().Add(mListBar);
    mList->SetScrollBar(mListBar);
    mDescription = new guiTextScroller("GameDesc", this, mDescArea, kWhite);
    BuildOptionRows();
    mSettingsBtn = new GMPGO_ShipDevBtn(this, mOptionsBox);
    const GRect4& c = ContentRect();
    // Takes the same rectangle as mContentFrame, so the open popup covers the list and the
    // options. It stays hidden until OpenShipDevPopup.
    mPopup = new GMPGO_ShipDevPopup(this, {c.Left + 4, c.Top + 4, c.Right - 4, c.Bottom - 4});
    mPopup->Hide(false);
    FillGameList();

    const GRect4& I = MenuItemsRect();
    const GRect4& P = MenuRect();
    // A copy, so the smaller font and the length limit do not reach other controls that use the
    // default style.
    GuiStyleDesc style = DefaultGuiStyle;
    style.Font = GuiFontSmall;
    style.MaxLength = kChatChars;
    const float lh = SmallLineHeight();
    mChatInput = new guiEditor(style, "ChatInput", nullptr, {I.Left, I.Bottom - lh - 10, I.Right, I.Bottom}, this);
    mChatInput->SetCharset(7);
    // Enter and Ctrl+C both test Enabled before they give the input the focus, so neither can open
    // a chat that the options turned off.
    mChatInput->SetEnabled(Options::Block.Multiplayer.ChatEnabled != 0);
    Controls().Add(mChatInput);
    SetTooltipKeys(mChatInput, "mplobby_chatinput");
    // Ends 4 above the input's top edge. With a line height of 12 the input is 22 high and the
    // history stops 26 above the bottom.
    mChatHistory = new guiTextScroller("ChatHist", this, {I.Left + 2, I.Top + 4, I.Right + 4, I.Bottom - lh - 14},
                                       kChatColour);
    SetTooltipKeys(mChatHistory, "mplobby_chwindow_box");
    mServerInfo = new GMP_ServerInfo(this, {c.Left + 4, P.Top, P.Left - 10, P.Bottom - 44});
}

GSMP_Games::~GSMP_Games() {
    // The game rows talk to the screen as they go: they go while it is whole.
    if (mList) mList->DeleteAllItems();
    SelectedGame = nullptr;
    GuiReleaseTexture(mPreview);
    GuiReleaseTexture(mTexDescBkg);
    delete mContentFrame;
    delete mListHeader;
    delete mOptionsHeader;
    delete mSeparator;
    delete mDescTitle;
    delete mDescCaption;
    delete mPreviewQuad;
    // The popup and the button have no parent: the screen's list frees them.
    if (Instance == this) Instance = nullptr;
}

// The constructor sets Instance, so the pointer is valid right after the creation. Chat text and
// the input line are reset on each showing, because the screen object outlives its time on
// display.
void GSMP_Games::Show() {
    if (!Instance) AddPersistentScreen(new GSMP_Games);
    GSMP_Games* s = Instance;
    s->RebuildChatHistory();
    if (s->mChatInput) s->mChatInput->SetText("");
    if (GameListRefillPending) {
        // An open popup is closed before the list under it is replaced. The flag is cleared last,
        // so later showings keep the list as it is.
        if (s->PopupShown()) s->mPopup->Hide(false);
        s->FillGameList();
        GameListRefillPending = false;
    }
    s->Show(false);
}

// A popup that has not been made yet counts as hidden.
bool GSMP_Games::PopupShown() const { return mPopup && mPopup->Visibility() == GuiShown; }

// Derives each area from the content rectangle, so ContentRect must be up to date. The list box
// takes 68% of the width inside the margins of 10: content from 0 to 1000 gives a box from 10 to
// 676.4, and the options box then runs from 684.4 to 990.
void GSMP_Games::BuildLayout() {
    const GRect4& C = ContentRect();
    const float left = C.Left + 10;
    mListBox = {left, C.Top + 10, left + 0.68f * ((C.Right - 10) - left), C.Bottom - 10};
    const guiRect i1{mListBox.x1 + 8, mListBox.y1 + 32, mListBox.x2 - 8, mListBox.y2 - 8};
    mListArea = {i1.x1, i1.y1, i1.x2 - 270, i1.y2};
    // Starts 16 above the list area and ends 24 above the description, which leaves a strip for
    // the description's title.
    mPreviewArea = {i1.x2 - 262, i1.y1 - 16, i1.x2, i1.y1 + 160};
    mDescArea = {i1.x2 - 262, i1.y1 + 184, i1.x2 + 10, i1.y2 + 4};
    mOptionsBox = {mListBox.x2 + 8, mListBox.y1, C.Right - 10, mListBox.y2};
    mOptionsArea = {mOptionsBox.x1 + 8, mOptionsBox.y1 + 32, mOptionsBox.x2 - 8, mOptionsBox.y2 - 8};
}

// The base goes first, since BuildLayout reads its content rectangle. Before the drawing objects
// exist only the base part runs.
void GSMP_Games::Rebuild() {
    GSMPBase::Rebuild();
    if (!mContentFrame) return;
    BuildLayout();
    const GRect4& C = ContentRect();
    mContentFrame->SetRect({C.Left + 4, C.Top + 4, C.Right - 4, C.Bottom - 4}, kEdge, kContentFill);
    {
        const std::string caption = GetText("mpcap_go_GameListTitle");
        mListHeader->Build(mListBox, caption.c_str());
    }
    {
        const std::string caption = GetText("mpcap_go_GameOptionsTitle");
        mOptionsHeader->Build(mOptionsBox, caption.c_str());
    }
    const float sx = mListArea.x2;
    // Point pairs make three lines: two uprights 3 apart between list and preview, and a level one
    // under the preview that runs to the box's right edge.
    const guiPoint lines[6] = {{sx, mListBox.y1 + 12},     {sx, mListBox.y2},
                               {sx + 3, mListBox.y1 + 12}, {sx + 3, mListBox.y2},
                               {sx + 3, mPreviewArea.y2},  {mListBox.x2, mPreviewArea.y2}};
    mSeparator->SetLines(lines, 6, kEdge, 0);
    AddTexturedRect(mDescTitle, {sx + 3, mPreviewArea.y2}, mTexDescBkg, kWhite, 65);
    {
        const std::string caption = GetText("mpcap_go_GameDesc");
        mDescCaption->SetTextCentered({sx + 3 + 57, mPreviewArea.y2 + 11}, caption.c_str(), kWhite, GuiFontSmall, 128);
    }
    // Without a preview the quad keeps its old contents; OnDraw tests the same pointer and skips
    // it.
    if (mPreview)
        AddTexturedRectCentered(mPreviewQuad,
                                {(mPreviewArea.x1 + mPreviewArea.x2) / 2, (mPreviewArea.y1 + mPreviewArea.y2) / 2},
                                mPreview, kWhite, 65);
}

// Draws in phase 0 alone and from back to front: the filled content frame has to come before the
// headers, lines and captions that lie on it.
void GSMP_Games::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    if (phase != 0 || !mContentFrame) return;
    mContentFrame->Draw();
    mListHeader->Render();
    mOptionsHeader->Render();
    mSeparator->Draw();
    mDescTitle->Draw();
    mDescCaption->Draw();
    if (mPreview) mPreviewQuad->Draw();
}

// Own work is done in the pass before the controls' update. The start entry is live while the rows
// are valid and the popup is closed, and SetEnabled is called just when that changes.
void GSMP_Games::OnUpdate(float dt, bool before) {
    GSMPBase::OnUpdate(dt, before);
    if (!before) return;
    if (mMenuItems[0]) {
        const bool on = OptionRowsValid() && !PopupShown();
        if (mMenuItems[0]->Enabled() != on) mMenuItems[0]->SetEnabled(on);
    }
    // However many chat lines came in since the last pass, the text is rebuilt once.
    if (mChatDirty) {
        RebuildChatHistory();
        mChatDirty = false;
    }
}

void GSMP_Games::OnMenuItem(int index) {
    if (index == 0) StartSelectedGame();
}

void GSMP_Games::OnMainButton(int index) {
    if (index == 0) {
        if (mpactions::Dedicated() || mpactions::ScreenState() == 5) return;
        mpactions::SetScreen(5, true);
    } else if (index == 2) {
        mpactions::ShowMainMenu();
    }
}

// Checks the rows itself although OnUpdate already disables the menu entry, because it is public
// and can be called without the menu.
void GSMP_Games::StartSelectedGame() {
    // The next battle screen shown is a new battle's, whatever way the
    // host left the last one (Esc to the lobby keeps a running battle's).
    GSTactical::ReturnMode = 0;
    // Without a selection (an empty game list) there is nothing to start.
    if (!SelectedGame || !gServer) return;
    if (!OptionRowsValid()) return;
    // The rows are stored first, since WorkingSettings is copied into the selected entry next and
    // that entry is what gets saved. A failed save is logged and the start goes on with the
    // settings in memory.
    StoreOptionRows();
    SelectedGame->Settings = WorkingSettings;
    if (!SelectedGame->SaveUserConfig())
        LogPrint("multiplayer: the settings of \"%s\" could not be saved", SelectedGame->Settings.GameName);
    RedrawRows();
    // The server gets an entry of its own with just these four fields carried over; the rest keep
    // the values of a new MPGameEntry.
    MPGameEntry fresh;
    fresh.Settings = WorkingSettings;
    fresh.SourcePath = SelectedGame->SourcePath;
    fresh.UserConfigPath = SelectedGame->UserConfigPath;
    fresh.MissionPosition = SelectedGame->MissionPosition;
    LogPrint("multiplayer: starting the game \"%s\"", WorkingSettings.GameName);
    if (gServer->StartGame(fresh)) {
        if (!mpactions::Dedicated() && mpactions::ScreenState() != 13) mpactions::SetScreen(13, false);
        return;
    }
    LogPrint("multiplayer: the game \"%s\" did not start", WorkingSettings.GameName);
    // Owned copies: the box appears when the game window's message is pumped.
    const std::string caption = GetText("dlg_error");
    const std::string text = GetText("mps_cantstart");
    mpactions::PostError(caption, text);
}

bool GSMP_Games::ChatFocused() const { return mChatInput && mChatInput->Focused(); }

// Returning true uses the key up. Codes 1 and 2 go straight to the base, and the open popup is
// asked before the screen's own keys.
bool GSMP_Games::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    if (code == 1 || code == 2) return GSMPBase::OnButtonDown(p, code, mods);
    if (PopupShown() && mPopup->OnKey(code)) return true;
    const bool chat = ChatFocused();
    if (code == kSetupEnter) {
        if (chat) {
            // Sending keeps the focus, so the host can go on typing; Enter on an empty line leaves
            // the chat. After "hello", the first Enter sends and the second gives up the focus.
            if (mChatInput->Text().Length > 0) {
                if (gMulti) gMulti->SendChatLine((mods & GuiModCtrl) ? 255 : 0, mChatInput->Text().c_str());
                mChatInput->SetText("");
            } else {
                SetFocusControl(nullptr);
            }
        } else if (!FocusedControl() && mChatInput && mChatInput->Enabled()) {
            mChatInput->SetFocus();
        } else {
            SetFocusControl(nullptr);
        }
        return true;
    }
    if (code == kSetupEsc) {
        if (chat) {
            mChatInput->SetText("");
            SetFocusControl(nullptr);
        }
        return true;  // never the in-game menu here
    }
    if (code == 'C' && (mods & GuiModCtrl) && !chat) {
        if (mChatInput && mChatInput->Enabled()) mChatInput->SetFocus();
        return true;
    }
    // The chat test on these letters keeps an R or S typed in a message from resetting the game or
    // opening the popup.
    if (code == 'R' && !PopupShown() && !chat) ResetSelectedGame();
    if (code == 'S' && !chat) {
        OpenShipDevPopup();
        return true;
    }
    // While the chat has the focus, plain keys stop here; those with a pass-on bit are reported as
    // unused.
    if (chat && !(mods & kPassOnBits)) return true;
    if ((code == kSetupEnter || code == kSetupEsc) && mMessageBox && mMessageBox->Visibility() == GuiShown)
        mMessageBox->OnButtonDown(p, code, mods);
    return false;
}

// Compares the whole word without regard to case: "xq" matches and "xq1" does not. False tells the
// caller that the word was not taken.
bool GSMP_Games::OnTypedCommand(const char* word) {
    if (!word || strcasecmp(word, "XQ") != 0) return false;
    const std::string text = gServer ? gServer->GetLocalAddressText() : std::string();
    LogPrint("local addresses: %s", text.c_str());
    mpactions::MessageBox(text.c_str(), 0);
    return true;
}

// Builds rich text with the sender in colour 2 and messages alternating between colours 0 and 1.
// If Ann's "hi" is followed by a line "ready" without a sender, the result is \c2Ann>
// \c0hi\n\c1ready.
std::string GSMP_Games::ChatHistoryText() {
    std::string out;
    const GChatHistory& h = ChatHistory();
    char head[64];
    for (int i = 0; i < h.Count; ++i) {
        const GChatLine& line = h.Lines[i];
        if (i > 0) out += "\\n";
        // Names and lines are laid out as plain text: their backslashes
        // are doubled so that no rich-text code comes from a player.
        const char* escapedName = GMP_ServerInfo::EscapeBackslashes(line.Sender ? line.Sender : "");
        if (line.Sender && line.Sender[0]) {
            std::snprintf(head, sizeof head, "\\c2");
            out += head;
            out += escapedName;
            out += ">    ";
        }
        std::snprintf(head, sizeof head, "\\c%u", unsigned(i % 2));
        out += head;
        out += GMP_ServerInfo::EscapeBackslashes(line.Message ? line.Message : "");
    }
    return out;
}

// The text is stored even if the history box does not exist yet. Scrolling comes after SetText so
// that the end of the new text is in view.
void GSMP_Games::RebuildChatHistory() {
    mChatText = ChatHistoryText();
    if (!mChatHistory) return;
    mChatHistory->SetText(mChatText.c_str(), nullptr);
    mChatHistory->ScrollToEnd();
}

// Brought to the front on each opening, because the constructor makes further controls, such as
// the chat input, after the popup.
void GSMP_Games::OpenShipDevPopup() {
    if (!mPopup) return;
    mPopup->Show(false);
    Controls().BringToFront(mPopup);
    mPopup->Open();
}
