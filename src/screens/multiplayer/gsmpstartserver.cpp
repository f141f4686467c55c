/*
 * Shows the form for hosting a server and starts the server from it. BuildRows fills eight rows
 * from the stored multiplayer options, OnUpdate keeps the start entry in step with IsFormValid,
 * and ApplyAndStart checks the password, writes the rows back to the options, saves them and
 * starts the server. While the client options popup is open the rows are switched off, and their
 * earlier states are put back when it reports that it closed. The end of the code registers this
 * screen and the game setup screen under their numbers.
 */
#include "screens/multiplayer/gsmpstartserver.h"

#include <cmath>
#include <cstring>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "net/session/gserver.h"
#include "net/wire.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guiscreen.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmppopup.h"
#include "screens/multiplayer/gamesetup.h"
#include "screens/multiplayer/rownumber.h"
#include "screens/multiplayer/screenactions.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GSMP_StartServer)

GSMP_StartServer* GSMP_StartServer::Instance = nullptr;

namespace {

constexpr uint32_t kBorder = 0xFF5C84AEu;
// Both steps are the row's height plus a gap of 6: 18 + 6 = 24 and 100 + 6 = 106. Change a height
// and its step together.
constexpr float kColumn = 400, kServerRowHeight = 18, kServerRowStep = 24, kDescHeight = 100, kDescStep = 106;
constexpr float kNarrowRow = 220;
// Given to the number editors as their limits; IsFormValid reads them back through Minimum and
// Maximum.
constexpr int kPortMin = 1, kPortMax = 65535, kPlayersMin = 2, kPlayersMax = 12;
// The description room of the options, less its terminating zero.
constexpr int kDescChars = int(sizeof(MultiplayerOptions::HostDescr)) - 1;

using mprows::RowNumber;
using mprows::ShowNumber;

}  // namespace

// Runs once per screen object, so the chat is cleared when the screen is made and not on each
// showing. The border must exist before Rebuild sizes it, and BuildRows comes last because it
// places the rows inside the content rectangle.
GSMP_StartServer::GSMP_StartServer(guiMessageSource* source) : GSMPBase("GSMP_StartServer", source) {
    Instance = this;
    if (GChatHistory::Instance) ClearChatHistory();
    ResetInGameScreenState();
    // Each GetText result is copied into the template before the next look-up.
    mMenuCount = 2;
    mMenuCaptions[0] = GetText("mpcap_StartServerMMI");
    mMenuTooltips[0] = "mpsssc_startsr_buttons";
    mMenuCaptions[1] = GetText("mpcap_MultiplayerOptions");
    mMenuTooltips[1] = "mpsssc_mpop_buttons";
    mTitleText = GetText("mpcap_StartServerTitle");
    mLeftCount = 1;
    mLeftCaptions[0] = GetText("mpcap_BtnOptions");
    mLeftTooltips[0] = "mpmsc_options_buttons";
    mRightCount = 1;
    mRightCaptions[0] = GetText("mpcap_BtnBack");
    mRightTooltips[0] = "mpsssc_back_buttons";
    BuildFrame();
    mBorder = new guiFrameBox;
    Rebuild();
    BuildControls();
    BuildRows();
}

// Deletes the border, which is a plain drawing object, and leaves the row controls alone.
GSMP_StartServer::~GSMP_StartServer() {
    delete mBorder;
    if (Instance == this) Instance = nullptr;
}

// Asks the game setup screen to refill its list the next time it is shown. The constructor sets
// Instance, so the last line is valid on first use too.
void GSMP_StartServer::Show() {
    GSMP_Games::GameListRefillPending = true;
    if (!Instance) {
        AddPersistentScreen(new GSMP_StartServer);
    }
    Instance->Show(false);
}

// The order of this table is the row numbering that RowRect and mSavedEnabled rely on, so a new
// row needs its place in all three. An index outside the table gives null.
guiControl* GSMP_StartServer::Row(int i) const {
    guiControl* rows[kRows] = {mServerType, mName, mDescription, mPasswordBox, mPassword, mConfirm, mPort, mMaxPlayers};
    return i >= 0 && i < kRows ? rows[i] : nullptr;
}

// Adds up the steps of the rows above, where row 2, the description, is the tall one. Row 3 starts
// at Top + 20 + 24 + 24 + 106 = Top + 174. With content 840 wide the left edge is Left + 20 + (840
// - 20 - 400) / 2 = Left + 230.
guiRect GSMP_StartServer::RowRect(int i) const {
    const GRect4& c = ContentRect();
    const float width = c.Right - c.Left;
    const float left = c.Left + 20 + std::round((width - 20 - kColumn) / 2);
    float y = c.Top + 20;
    for (int k = 0; k < i; ++k) y += k == 2 ? kDescStep : kServerRowStep;
    const float w = i >= 6 ? kNarrowRow : kColumn;
    const float h = i == 2 ? kDescHeight : kServerRowHeight;
    return {left, y, left + w, y + h};
}

void GSMP_StartServer::BuildRows() {
    const MultiplayerOptions& mp = Options::Block.Multiplayer;
    // Each row is made in place: a check box is placed with its row.
    guiRect r = RowRect(0);
    auto tip = [](guiControl* c, const char* key) { SetTooltipKeys(c, key); };

    mServerType = new GComboBox(240, this, r, GetText("mpcap_ss_ServerType"), nullptr);
    mServerType->AddItem(GetText("mpcap_SS_SrvLocal"));
    mServerType->AddItem(GetText("mpcap_SS_SrvInternet"));
    // The order of the two items matters: ApplyAndStart reads entry 1 as the internet server.
    mServerType->SetCurrent(mp.HostInternet ? 1 : 0);
    tip(mServerType, "mpsssc_styp_box");

    r = RowRect(1);
    mName = new GValueEditor(240, this, r, kNameChars, 1, GetText("mpcap_ss_ServerName"), nullptr);
    mName->SetCharset(3);
    mName->mNoLeadingSpace = mName->mNoTrailingSpace = true;
    mName->SetText(mp.HostName);
    tip(mName, "mpsssc_srname_box");

    mDescription = new GValueEditor(this, RowRect(2), 240, GetText("mpcap_ss_ServerDesc"));
    // This constructor takes no length, so the limit is set and the buffer resized before the
    // stored text goes in.
    mDescription->MutableStyle().MaxLength = kDescChars;
    mDescription->ResizeTextBuffer();
    mDescription->SetText(mp.HostDescr);
    tip(mDescription, "mpsssc_srdesc_box");

    // No separate flag is stored: a non-empty password means that protection is on. ApplyAndStart
    // keeps to this by storing an empty one when it is off.
    const bool hasPassword = mp.HostPassword[0] != '\0';
    mPasswordBox = new GComboBox(240, this, RowRect(3), GetText("mpcap_ss_UsePwd"), nullptr);
    mPasswordBox->AddItem(GetText("mpcap_Disabled"));
    mPasswordBox->AddItem(GetText("mpcap_Enabled"));
    mPasswordBox->SetCurrent(hasPassword ? 1 : 0);
    tip(mPasswordBox, "mpsssc_passprot_box");

    const char* pwCaptions[2] = {"mpcap_ss_Pwd", "mpcap_ss_Pwd2"};
    const char* pwTips[2] = {"mpsssc_pass_box", "mpsssc_passcomf_box"};
    GValueEditor** pw[2] = {&mPassword, &mConfirm};
    // Both boxes start with the stored password, so a host who changes nothing passes the
    // comparison in ApplyAndStart.
    for (int k = 0; k < 2; ++k) {
        auto* e = new GValueEditor(240, this, RowRect(4 + k), kPasswordChars, 0, GetText(pwCaptions[k]), nullptr);
        e->SetCharset(4);
        e->mMask = '#';
        e->SetText(mp.HostPassword);
        e->SetEnabled(hasPassword);
        tip(e, pwTips[k]);
        *pw[k] = e;
    }

    mPort = new GValueEditor(60, this, RowRect(6), GetText("mpcap_ss_PortNum"), kPortMin,
                             kPortMax, false, true, nullptr);
    mPort->SetCharset(5);
    tip(mPort, "mpsssc_portno_box");
    if (GValueCheck* check = mPort->CheckBox()) {
        SetTooltipKeys(check, "mpss_optcheck");
        // A stored port of 0 stands for no chosen port: the box is unticked, the editor is off and
        // the hint shows.
        const bool on = mp.Port > 0;
        check->SetChecked(on);
        mPort->SetEnabled(on);
        mPort->ShowHint(!on);
    }
    // The limit is applied while the value is still unsigned, before the cast to int. A stored
    // 70000 is shown as 65535.
    if (mp.Port > 0) ShowNumber(mPort, int(mp.Port > uint32_t(kPortMax) ? kPortMax : mp.Port));

    mMaxPlayers = new GValueEditor(60, this, RowRect(7), GetText("mpcap_ss_MaxPlayers"),
                                   kPlayersMin, kPlayersMax, false, false, nullptr);
    mMaxPlayers->SetCharset(5);
    ShowNumber(mMaxPlayers, int(mp.HostMaxPlayers));
    // A stored count outside the range shows as it is and keeps START off.
    mMaxPlayers->SetText(std::to_string(mp.HostMaxPlayers).c_str());
    tip(mMaxPlayers, "mpsssc_maxpl_box");
}

void GSMP_StartServer::Rebuild() {
    GSMPBase::Rebuild();
    if (mBorder) {
        const GRect4& c = ContentRect();
        mBorder->SetRect({c.Left - 4, c.Top - 4, c.Right + 4, c.Bottom + 4}, kBorder, 0);
    }
}

void GSMP_StartServer::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    if (phase == 0 && mBorder) mBorder->Draw();
}

// Leaves the start entry alone while another screen is active or a message box is up, and calls
// SetEnabled just when the state changes.
void GSMP_StartServer::OnUpdate(float dt, bool before) {
    GSMPBase::OnUpdate(dt, before);
    if (!before || guiScreen::ActiveScreen != this) return;
    const bool boxShown = mMessageBox && mMessageBox->Visibility() == GuiShown;
    if (!boxShown && mMenuItems[0]) {
        const bool valid = IsFormValid();
        if (mMenuItems[0]->Enabled() != valid) mMenuItems[0]->SetEnabled(valid);
    }
}

bool GSMP_StartServer::IsFormValid() {
    for (GValueEditor* e : {mName, mDescription, mPassword, mConfirm})
        if (!e->CanEdit()) return false;
    // A row that is switched off or whose check box is unticked passes whatever its text.
    // Otherwise the limits themselves are allowed: 12 players pass and 13 do not; a ticked port of
    // 0 fails.
    auto inRange = [](GValueEditor* e) {
        if (!e->Enabled()) return true;
        if (e->HasCheck() && e->CheckBox() && !e->CheckBox()->Checked()) return true;
        const int v = RowNumber(e);
        return v >= e->Minimum() && v <= e->Maximum();
    };
    return inRange(mPort) && inRange(mMaxPlayers);
}

// False means that the password was empty or the two entries differ, and then no option has been
// touched. True means that the form was accepted, not that the server runs: a failed start is
// logged and returns true as well.
bool GSMP_StartServer::ApplyAndStart() {
    const bool protectedServer = mPasswordBox->Current() == 1;
    if (protectedServer) {
        // The box keeps its own copy: GetTextUpper's buffer is shared.
        if (mPassword->Text().Length == 0) {
            const std::string text = GetTextUpper("mpcap_ss_MsgEmptyPwd");
            mpactions::MessageBox(text.c_str(), 0);
            return false;
        }
        if (std::strcmp(mPassword->Text().c_str(), mConfirm->Text().c_str()) != 0) {
            const std::string text = GetTextUpper("mpcap_ss_MsgInvalidPwd2");
            mpactions::MessageBox(text.c_str(), 0);
            return false;
        }
    }
    // A reference to the live options, so the assignments below take effect even if the file
    // cannot be written; that failure is logged and the start goes on.
    MultiplayerOptions& mp = Options::Block.Multiplayer;
    mp.HostInternet = mServerType->Current() == 1 ? 1 : 0;
    wire::CopyText(mp.HostName, sizeof mp.HostName, mName->Text().c_str());
    wire::CopyText(mp.HostDescr, sizeof mp.HostDescr, mDescription->Text().c_str());
    wire::CopyText(mp.HostPassword, sizeof mp.HostPassword, protectedServer ? mPassword->Text().c_str() : "");
    const bool portOn = mPort->CheckBox() && mPort->CheckBox()->Checked();
    // Writes 0 for an unticked box, the value that BuildRows reads as no chosen port.
    mp.Port = portOn ? uint32_t(RowNumber(mPort)) : 0;
    mp.HostMaxPlayers = uint32_t(RowNumber(mMaxPlayers));
    std::string failed;
    if (!Options::Save(false, false, false, true, &failed))
        LogPrint("the Multiplayer option file could not be written (%s)", failed.c_str());
    if (!mpactions::StartServer()) {
        LogPrint("multiplayer host: the server did not start");
        return true;
    }
    // The session's voice follows the option.
    if (gServer) {
        if (mp.VoiceEnabled) {
            gServer->Local.VoiceState = 0;
            gServer->VoiceRequested = true;
        } else {
            gServer->VoiceRequested = false;
        }
    }
    return true;
}

void GSMP_StartServer::OnMenuItem(int index) {
    if (index == 0) {
        if (IsFormValid()) ApplyAndStart();
        return;
    }
    if (index == 1) {
        // Some rows may be off already, so their states are saved and not assumed. With protection
        // off, rows 4 and 5 are saved as disabled and stay so after the popup closes.
        for (int i = 0; i < kRows; ++i) {
            mSavedEnabled[i] = Row(i)->Enabled();
            Row(i)->SetEnabled(false);
        }
        OpenClientOptions();
    }
}

bool GSMP_StartServer::OnNotify(guiControl* sender, int32_t code, intptr_t data) {
    // The test for a null sender matters while there is no popup: two null pointers would
    // otherwise compare equal.
    if (sender && sender == mClientOptions && code == GMPPopupBase::MsgClosed) {
        for (int i = 0; i < kRows; ++i) Row(i)->SetEnabled(mSavedEnabled[i]);
        return true;
    }
    return GSMPBase::OnNotify(sender, code, data);
}

// Switching protection off disables the two password boxes but keeps their text, so it is there
// again if the host switches back.
void GSMP_StartServer::OnComboChanged(guiControl* combo) {
    if (combo != mPasswordBox) return;
    const bool on = mPasswordBox->Current() == 1;
    mPassword->SetEnabled(on);
    mConfirm->SetEnabled(on);
}

// Does nothing on a dedicated server or when screen 5 is already up; index 1 has no action here.
void GSMP_StartServer::OnMainButton(int index) {
    if (index == 0) {
        if (mpactions::Dedicated() || mpactions::ScreenState() == 5) return;
        mpactions::SetScreen(5, true);
    } else if (index == 2) {
        mpactions::ShowMainMenu();
    }
}

void RegisterHostScreens() {
    RegisterScreen(10, nullptr, &GSMP_StartServer::Show);
    RegisterScreen(11, nullptr, &GSMP_Games::Show);
    // Hands typed text to the given screen's OnTypedCommand, which is how GSMP_Games gets its
    // command word. A null screen counts as not handled.
    ShellNeighbours().ScreenTypedCommand = [](guiScreen* screen, const char* text) {
        return screen && screen->OnTypedCommand(text);
    };
}
