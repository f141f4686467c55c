/*
 * Shows the multiplayer server list in three tabs (local network, internet, favourites) and starts
 * the connection to a listed or typed-in server. A tab click or the refresh item asks the client,
 * through BrowserActions, for a new search; OnUpdate notices changed results and RebuildList
 * merges them into the rows. The selection is held as a row key text instead of a row pointer, so
 * it survives merges, and FindSelected turns it back into a row. Join checks the chosen entry,
 * connects and moves on to the lobby; direct mode swaps the list for address and port fields.
 */
#include "screens/multiplayer/browser/gsmpserverbrowser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "basic/core/common.h"
#include "basic/files/options.h"
#include "basic/files/vdisk.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "newgui/values/gvalues.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/screenactions.h"
#include "script/texts.h"

QUARN_DEFINE_TYPE_TAG(GMPSB_ViewTab)
QUARN_DEFINE_TYPE_TAG(GSMP_ServerBrowser)

GSMP_ServerBrowser* GSMP_ServerBrowser::Instance = nullptr;
// Static, so it outlives the screen: coming back to the same tab does not restart the search. -1
// matches no tab, which makes the first SetTab restart it.
int GSMP_ServerBrowser::LastTab = -1;
// The last password typed, kept while the program runs so that a newly made browser can fill its
// password field with it.
std::string GSMP_ServerBrowser::SessionPassword;

namespace {

constexpr uint32_t kDim = 0xE0FFFFFFu;
// Fixed column widths in pixels; BuildHeaders shares what they leave over between the game name
// and the game type.
constexpr float kNameCol = 216, kPlayersCol = 77, kPingCol = 70, kPwdCol = 30;

// The texture returned is held by the caller, which gives it back with GuiReleaseTexture in its
// destructor.
DTexture* SbTex(const char* leaf, const char* field) {
    return GuiTextureOrAssert((std::string("GUI\\MP\\ServerBrowser\\") + leaf).c_str(), field);
}

// A fixed room of a received record as a bounded text.
std::string Bounded(const char* text, size_t room) { return std::string(text, strnlen(text, room)); }

// The longest start of the text that the small font draws within the
// width (escaped backslashes are not split).
std::string BrowserColumnText(const std::string& text, float width) {
    // Without the small font there is nothing to measure with, so the text is passed through
    // uncut.
    if (!GuiFontSmall || GuiFontSmall->Measure(text.c_str(), int(text.size())) <= width) return text;
    // Drops one byte at a time from the end until the rest fits. If not even one byte fits, n
    // reaches 0 and the column stays empty.
    size_t n = text.size();
    while (n > 0 && GuiFontSmall->Measure(text.c_str(), int(n)) > width) --n;
    // A doubled backslash cut in two would escape what follows.
    size_t run = 0;
    while (run < n && text[n - 1 - run] == '\\') ++run;
    if (run % 2) --n;
    return text.substr(0, n);
}

// ---- the program's actions: the current client ----
std::vector<ServerListEntry> ClientList() { return gClient ? gClient->CopyServerList() : std::vector<ServerListEntry>{}; }
// exchange reads and clears the flag in one step, so a change reported just after it sets the flag
// again and is picked up by the next call.
bool ClientTakeChanged() { return gClient && gClient->ListChanged.exchange(false); }
void ClientRefresh(uint32_t mask, bool restart) {
    if (gClient) gClient->RefreshServerList(mask, restart);
}
// The position counts in the order of CopyServerList. For a typed-in server Join passes position 0
// along with an address and port; for a listed one the address is null.
bool ClientConnect(int position, const char* password, const char* address, uint32_t port) {
    if (!gClient) return false;
    // The session's message log goes into the game folder, not wherever
    // the process was started.
    if (gClient->LogFolder.empty()) gClient->LogFolder = CVDisk::GetCurrentFolder();
    return gClient->Connect(position, password, address, port);
}
bool ClientIsFavourite(const ServerListEntry& e) { return gClient && gClient->IsFavourite(e); }
void ClientAddFavourite(const ServerListEntry& e) {
    if (gClient) gClient->AddFavourite(e);
}
void ClientRemoveFavourite(const ServerListEntry& e) {
    if (gClient) gClient->RemoveFavourite(e);
}
std::string ClientAddressText(const ServerListEntry& e) { return gClient ? gClient->GetServerAddressText(e) : ""; }
// Without the program's dialog no log is chosen.
std::string NoLogChosen() {
    LogPrint("server browser: no file dialog to choose a message log");
    return {};
}
// Returns whether the replay started. On failure the reason goes into why, which may be null when
// there is no client.
bool ClientReplay(const char* path, std::string* why) {
    if (!gClient) {
        if (why) *why = "no multiplayer session";
        return false;
    }
    return gClient->ReplayLog(path, why);
}

}  // namespace

// The text by which rows are matched to fresh entries and the selection is remembered. An entry
// with neither an identity code nor an instance gets an empty key, which FindSelected treats as no
// selection, so such a row cannot be selected.
std::string BrowserRowKey(const ServerListEntry& e) {
    // Hosts found on the local network carry no identity code when they
    // never met the master server: their session instance names them then.
    const std::string code = Bounded(e.Host.IdentityCode, sizeof e.Host.IdentityCode);
    if (!code.empty()) return code;
    if (e.Host.Instance.IsZero()) return {};
    // The # sets these keys apart from plain codes. Each instance byte adds two lowercase hex
    // digits, so bytes 0A FF give "#0aff".
    std::string key = "#";
    char hex[3];
    for (uint8_t b : e.Host.Instance.Bytes) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        key += hex;
    }
    return key;
}

// One shared table, handed out by reference so that single actions can be replaced. The browser
// tests an entry for null before it calls it, so a replacement table may leave actions out.
GMPBrowserActions& BrowserActions() {
    static GMPBrowserActions a{ClientList,         ClientTakeChanged,     ClientRefresh,     ClientConnect,
                               ClientIsFavourite,  ClientAddFavourite,    ClientRemoveFavourite,
                               ClientAddressText,  NoLogChosen,           ClientReplay};
    return a;
}

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

GMPSB_ServerItem::GMPSB_ServerItem(GSMP_ServerBrowser* browser, const ServerListEntry& entry) : mBrowser(browser) {
    mLeft = SbTex("ItemLeft", "texleft");
    mTile = SbTex("ItemTile", "textile");
    mRight = SbTex("ItemRight", "texright");
    mLeftSel = SbTex("ItemLeftSel", "texleftsel");
    mTileSel = SbTex("ItemTileSel", "textilesel");
    mRightSel = SbTex("ItemRightSel", "texrightsel");
    mKeyTex = SbTex("Key", "texkey");
    mBar = new VertexBufferList(true);
    for (guiVertexBuffer*& b : mColumns) b = new guiVertexBuffer(true, 4 * 64, 6 * 64, GuiTriangleList);
    mKeyIcon = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Must come after the textures and buffers are made, since it marks the row for a Rebuild that
    // fills them.
    Update(entry);
}

GMPSB_ServerItem::~GMPSB_ServerItem() {
    for (DTexture** t : {&mLeft, &mTile, &mRight, &mLeftSel, &mTileSel, &mRightSel, &mKeyTex}) GuiReleaseTexture(*t);
    delete mBar;
    for (guiVertexBuffer* b : mColumns) delete b;
    delete mKeyIcon;
}

// The 12 extra pixels are the margins of 6 above and below the bar that Rebuild leaves: a picture
// 20 high gives a row of 32 with a bar of 20.
float GMPSB_ServerItem::GetHeight() { return TexImageHeight(mLeft) + 12; }

// Takes over fresh data for the same server, both for a new row and for one that RebuildList
// keeps. The texts are worked out here once and laid out later in Rebuild.
void GMPSB_ServerItem::Update(const ServerListEntry& entry) {
    mEntry = entry;
    const std::string host = Bounded(entry.Host.HostName, sizeof entry.Host.HostName);
    if (entry.Invited) {
        char text[128];
        // snprintf cuts a long host name to the 128-byte buffer and still ends it with a zero.
        std::snprintf(text, sizeof text, "[%s] %s", GetText("mpcap_si_Invite"), host.c_str());
        mName = text;
    } else {
        mName = host;
    }
    if (entry.HasInfo) {
        mGameName = Bounded(entry.Host.GameName, sizeof entry.Host.GameName);
        mGameType = Bounded(entry.Host.GameType, sizeof entry.Host.GameType);
        // An invitation that brings its own password needs none typed, so the row counts as open:
        // no key icon, no password field, and Join sends the invitation's password.
        mKey = entry.Host.PasswordFlag != 0 && !entry.InvitePassword[0];
    } else {
        // Until the server has answered with its details, its game name and type read as not
        // available and no key is shown, as the password flag is not known yet.
        mGameName = mGameType = GetText("mpcap_sb_NA");
        mKey = false;
    }
    SetDirty();
}

void GMPSB_ServerItem::OnButtonDown(uint8_t button, int32_t) {
    // Selects by key and not by pointer, since a later merge may delete this row.
    if (button == 1) mBrowser->Select(BrowserRowKey(mEntry).c_str());
}

void GMPSB_ServerItem::OnDoubleClick(uint8_t button, int32_t) {
    if (button != 1) return;
    // Join works on the current selection, so the row has to be selected first.
    mBrowser->Select(BrowserRowKey(mEntry).c_str());
    mBrowser->Join();
}

void GMPSB_ServerItem::Rebuild() {
    // The highlight is baked into the buffers here, which is why Select marks all rows dirty
    // whenever the selection changes.
    const bool sel = mBrowser->FindSelected() == this;
    const float x1 = mRect.x1, y1 = mRect.y1, x2 = mRect.x2, cy = (mRect.y1 + mRect.y2) / 2;
    AddThreeSliceFrame(*mBar, {x1, y1 + 6, x2, mRect.y2 - 6}, sel ? mLeftSel : mLeft, sel ? mTileSel : mTile,
                       sel ? mRightSel : mRight, kWhite);
    const uint32_t colour = sel ? kWhite : kDim;
    // Both texts stay blank when there is nothing to tell: players without details or with a
    // maximum of 0, ping at a latency of 0. Otherwise 3 of 8 players reads "3 / 8".
    char players[32] = "", ping[16] = "";
    if (mEntry.HasInfo && mEntry.Host.MaxPlayers)
        std::snprintf(players, sizeof players, "%i / %i", int(mEntry.Host.CurrentPlayers), int(mEntry.Host.MaxPlayers));
    if (mEntry.Latency) std::snprintf(ping, sizeof ping, "%i", int(mEntry.Latency));
    // Each text in its header's column: the names left-aligned 4 pixels
    // in and cut to the column, the numbers centred.
    const std::string texts[kColumns] = {mName, mGameName, mGameType, players, ping};
    for (int i = 0; i < kColumns; ++i) {
        // The header rectangles decide where the texts go, so BuildHeaders must have run before a
        // row is rebuilt.
        const guiRect& col = mBrowser->HeaderRect(i);
        // Escaping comes before cutting, because the escaped text is what gets measured and drawn.
        // The 8 pixels are the inset of 4 on either side: a column 214 wide leaves 206 for text.
        const std::string text =
            BrowserColumnText(GMP_ServerInfo::EscapeBackslashes(texts[i].c_str()), col.x2 - col.x1 - 8);
        if (i < 3) mColumns[i]->SetTextVCentered({col.x1 + 4, cy}, text.c_str(), colour, GuiFontSmall, 64);
        else mColumns[i]->SetTextCentered({(col.x1 + col.x2) / 2, cy}, text.c_str(), colour, GuiFontSmall, 64);
    }
    const guiRect& pwd = mBrowser->HeaderRect(5);
    // The icon is laid out for open servers too; Draw decides by mKey whether it is seen.
    AddTexturedRectCentered(mKeyIcon, {(pwd.x1 + pwd.x2) / 2, cy}, mKeyTex, kWhite, 65);
    guiListItem::Rebuild();
}

void GMPSB_ServerItem::Draw() {
    mBar->Draw();
    for (guiVertexBuffer* b : mColumns) b->Draw();
    if (mKey) mKeyIcon->Draw();
}

// ---------------------------------------------------------------------------
// Tabs
// ---------------------------------------------------------------------------

GMPSB_ViewTab::GMPSB_ViewTab(GSMP_ServerBrowser* browser, int index, const guiPoint& at)
    : guiStateButton(index == 0 ? "ViewTab0" : index == 1 ? "ViewTab1" : "ViewTab2", nullptr,
                     {at.x, at.y, at.x + 10, at.y + 10}, browser),
      Index(index),
      mBrowser(browser) {
    // The 10 by 10 rectangle given to the base is provisional: SetupStates grows it to the size of
    // the tab's picture.
    browser->Controls().Add(this);
    UpdateAbsoluteRect();
    SetTooltipKeys(this, index == 0 ? "mpsbs_lan_buttons" : index == 1 ? "mpsbs_www_buttons" : "mpsbsc_favor_buttons");
    CreateBuffers();
}

GMPSB_ViewTab::~GMPSB_ViewTab() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
    GuiReleaseTexture(mSel);
}

void GMPSB_ViewTab::SetupStates() {
    guiStateButton::SetupStates();
    const std::string base = Index == 0 ? "BtnLan" : Index == 1 ? "BtnInternet" : "BtnFav";
    // Each texture is fetched once and then kept, so setting up the states again takes no further
    // references.
    if (!mTex) mTex = SbTex(base.c_str(), "mTexBtn");
    if (!mHov) mHov = SbTex((base + "Hov").c_str(), "mTexBtnHov");
    if (!mSel) mSel = SbTex((base + "Sel").c_str(), "mTexBtnSel");
    DTexture* looks[kStates] = {mTex, mTex, mSel, mHov, mSel};
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = looks[s];
    const guiRect r = Rect();
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(mTex), r.y1 + TexImageHeight(mTex)});
    UpdateAbsoluteRect();
}

// The checked tab follows from the browser's current tab, so the three tabs hold no state of their
// own that could disagree.
bool GMPSB_ViewTab::IsChecked() { return mBrowser->Tab() == Index; }

void GMPSB_ViewTab::OnClick() { mBrowser->SetTab(Index); }

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

GSMP_ServerBrowser::GSMP_ServerBrowser(guiMessageSource* source) : GSMPBase("GSMP_ServerBrowser", source) {
    Instance = this;
    mTitleText = GetTextUpper("mpcap_sb_Title");
    mMenuCount = 4;
    const char* items[4][2] = {{"mpcap_sb_JoinGame", "mpsbsc_join_buttons"},
                               {"mpcap_sb_RefreshList", "mpsbsc_refresh_buttons"},
                               {"mpcap_sb_AddToFavourites", "mpsbsc_addfavor_buttons"},
                               {"mpcap_MultiplayerOptions", "mpsbsc_mpop_buttons"}};
    for (int i = 0; i < 4; ++i) {
        mMenuCaptions[i] = GetTextUpper(items[i][0]);
        mMenuTooltips[i] = items[i][1];
    }
    mLeftCount = 1;
    mLeftCaptions[0] = GetTextUpper("mpcap_BtnOptions");
    mLeftTooltips[0] = "mpmsc_Options_buttons";
    mRightCount = 1;
    mRightCaptions[0] = GetTextUpper("mpcap_BtnBack");
    mRightTooltips[0] = "mpsbsc_back_buttons";
    BuildFrame();
    // The column pictures are needed before the layout below, since their height decides where the
    // list begins.
    mColLeft = SbTex("ColLeft", "texleft");
    mColTile = SbTex("ColTile", "textile");
    mColRight = SbTex("ColRight", "texright");
    Rebuild();
    BuildControls();

    const GRect4& C = ContentRect();
    const GRect4& P = MenuRect();
    // The view tabs take the content's top row, the column headers the
    // row under them, and the list the rest down to 20 pixels above the
    // content's bottom, all 4 pixels in from the content's sides.
    float tabsBottom = C.Top + 6;
    for (int i = 0; i < 3; ++i) {
        mTabs[i] = new GMPSB_ViewTab(this, i, {C.Left + 8 + 120.0f * float(i), C.Top + 6});
        tabsBottom = std::max(tabsBottom, mTabs[i]->Rect().y2);
    }
    // Going down from the tabs there is a gap of 4, the header row, another gap of 4 and then the
    // list. BuildHeaders works back from the list's top by the same amounts, so the two must be
    // changed together.
    mListArea = {C.Left + 4, tabsBottom + 4 + TexImageHeight(mColLeft) + 4, C.Right - 4, C.Bottom - 4 - 20};
    // The list is 20 pixels narrower than its area to make room for the scroll bar at its right.
    mList = new guiList("lstSrv", nullptr, {mListArea.x1, mListArea.y1, mListArea.x2 - 20, mListArea.y2}, this);
    mList->SetMultipleSelection(false);
    Controls().Add(mList);
    mList->UpdateAbsoluteRect();
    mBar = new guiQuarnScrollBar(GuiBarRightListB, "sbSrv", nullptr,
                                 {mListArea.x2 - 20, mListArea.y1, mListArea.x2, mListArea.y2}, mList);
    Controls().Add(mBar);
    mList->SetScrollBar(mBar);
    BuildHeaders();
    mInfo = new GMP_ServerInfo(this, {C.Left + 4, P.Top, P.Left - 10, P.Bottom - 44});

    const float cx = (C.Left + C.Right) / 2, cy = (C.Top + C.Bottom) / 2;
    std::string pwdCaption = GetText("mpcap_ss_Pwd");
    if (Options::Block.Misc.Language == 0) pwdCaption = FrontEndUpper(pwdCaption.c_str()).c_str();
    mPassword = new GValueEditor(160, this, {cx - 200, C.Bottom - 60, cx + 200, C.Bottom - 36}, kPasswordChars, 0,
                                 pwdCaption.c_str(), nullptr);
    mPassword->mMask = '#';
    mPassword->SetText(SessionPassword.c_str());
    mDirectLabel = new guiLabel(this, "DIRECT IP CONNECT", GuiFontMedium, {cx - 200, cy - 80}, kWhite);
    mAddress = new GValueEditor(160, this, {cx - 200, cy - 40, cx + 200, cy - 16}, 15, 0, "IP ADDRESS", nullptr);
    mAddress->SetAllowedChars("0123456789.");
    mAddress->SetText(Options::Block.Multiplayer.DirectIP);
    mPort = new GValueEditor(80, this, {cx - 200, cy, cx + 200, cy + 24}, "PORT", 1, 99999, false, false, nullptr);
    mPort->SetCharset(5);
    // A stored port of 0 is shown as 1, because Join refuses a port of 0.
    mPort->SetValue(int32_t(Options::Block.Multiplayer.DirectPort ? Options::Block.Multiplayer.DirectPort : 1));
    mDirectLabel->Hide(false);
    mAddress->Hide(false);
    mPort->Hide(false);
    mPassword->Hide(false);
    ClearChatHistory();
    // Comes last: SetTab reaches the list, the bar, the info panel and the direct-mode fields, and
    // SetDirectMode uses those without testing them once the list exists. The stored mode is
    // capped while still unsigned, so a value of 7 opens tab 2 and a huge one cannot turn
    // negative.
    SetTab(int(std::min<uint32_t>(Options::Block.Multiplayer.HostEnumMode, 2)));
}

GSMP_ServerBrowser::~GSMP_ServerBrowser() {
    if (mList) mList->DeleteAllItems();
    GuiReleaseTexture(mColLeft);
    GuiReleaseTexture(mColTile);
    GuiReleaseTexture(mColRight);
    for (guiVertexBuffer* b : mHeaderText) delete b;
    // Cleared only while it still points here, so that a browser made in the meantime keeps its
    // entry.
    if (Instance == this) Instance = nullptr;
}

guiScreen* GSMP_ServerBrowser::Make(guiMessageSource* source) { return new GSMP_ServerBrowser(source); }

// Switches the view and starts from a clean state: no selection, no direct mode, and the third
// menu item set to add or remove favourites. A tab outside 0..2 is clamped. Choosing the current
// tab again refreshes without a restart.
void GSMP_ServerBrowser::SetTab(int tab) {
    tab = std::clamp(tab, 0, 2);
    mSelectedCode.clear();
    mTab = tab;
    // Direct mode must be off before Refresh, because Select leaves the password field alone while
    // it is on.
    SetDirectMode(false);
    if (GMP_MenuItem* item = mMenuItems[2]) {
        const bool fav = tab == 2;
        item->SetCaption(GetTextUpper(fav ? "mpcap_sb_RemoveFromFavourites" : "mpcap_sb_AddToFavourites"));
        SetTooltipKeys(item, fav ? "mpsbsc_removefavor_buttons" : "mpsbsc_addfavor_buttons");
    }
    if (mTitle) mTitle->SetSubText(GetText(tab == 0 ? "mpcap_sb_btnlan" : tab == 1 ? "mpcap_sb_btninternet"
                                                                                     : "mpcap_sb_btnfav"));
    // Compares with the tab shown last, so LastTab may only be updated afterwards.
    Refresh(tab != LastTab);
    LastTab = tab;
    if (mMenuItems[2]) mMenuItems[2]->SetEnabled(false);
    if (mPassword && !mDirect) mPassword->Hide(false);
}

// Starts or continues the client's search for the current tab, then clears the selection and shows
// what the client already knows. Later results arrive through OnUpdate.
void GSMP_ServerBrowser::Refresh(bool restart) {
    const uint32_t mask = mTab == 0 ? listsrc::Lan : mTab == 1 ? listsrc::Internet : listsrc::Favourites;
    if (auto f = BrowserActions().Refresh) f(mask, restart);
    // Options are saved only when the tab really changed, not on each refresh.
    if (Options::Block.Multiplayer.HostEnumMode != uint32_t(mTab)) {
        Options::Block.Multiplayer.HostEnumMode = uint32_t(mTab);
        Options::Save(false, false, false, true);
    }
    Select(nullptr);
    RebuildList();
}

// Merges the client's list into the rows instead of refilling: known servers keep their row and
// place, vanished ones lose it, and new ones go to the end. With rows A, B, C and entries C, D, A
// the result is A, C, D.
void GSMP_ServerBrowser::RebuildList() {
    std::vector<ServerListEntry> work = BrowserActions().List ? BrowserActions().List() : std::vector<ServerListEntry>{};
    for (int i = 0; i < mList->ItemCount();) {
        auto* row = static_cast<GMPSB_ServerItem*>(mList->Item(i));
        const std::string key = BrowserRowKey(row->Entry());
        auto it = std::find_if(work.begin(), work.end(),
                               [&](const ServerListEntry& e) { return BrowserRowKey(e) == key; });
        if (it != work.end()) {
            row->Update(*it);
            // A matched entry leaves the work list, so two rows can never claim the same entry and
            // what remains at the end is new.
            work.erase(it);
            ++i;
            continue;
        }
        // The selection is dropped while the row is still in the list and alive, because Select
        // walks the rows. The index stays put afterwards, as the next row moves up into this
        // place.
        if (FindSelected() == row) Select(nullptr);
        mList->RemoveItem(row);
        delete row;
    }
    for (const ServerListEntry& e : work) mList->AddItem(new GMPSB_ServerItem(this, e));
}

// Finds the row for the remembered key, ignoring case, or null when nothing is selected or the
// server is gone. If several rows share the key, the first one counts.
GMPSB_ServerItem* GSMP_ServerBrowser::FindSelected() const {
    if (!mList || mSelectedCode.empty()) return nullptr;
    for (int i = 0; i < mList->ItemCount(); ++i) {
        auto* row = static_cast<GMPSB_ServerItem*>(mList->Item(i));
        if (strcasecmp(BrowserRowKey(row->Entry()).c_str(), mSelectedCode.c_str()) == 0)
            return row;
    }
    return nullptr;
}

// Remembers the key and brings all that depends on it up to date: row highlights, info panel,
// password field and favourites item. Null clears the selection. At most 40 characters of the key
// are kept.
void GSMP_ServerBrowser::Select(const char* identityCode) {
    mSelectedCode = identityCode ? Bounded(identityCode, 40) : "";
    if (mList)
        for (int i = 0; i < mList->ItemCount(); ++i) mList->Item(i)->SetDirty();
    // Joining is switched off for the moment; UpdateJoinState turns it on again at the next update
    // if the new selection allows it.
    if (mMenuItems[0]) mMenuItems[0]->SetEnabled(false);
    GMPSB_ServerItem* row = FindSelected();
    if (mInfo) {
        if (row) {
            const ServerListEntry& e = row->Entry();
            mInfo->mServerName = Bounded(e.Host.HostName, sizeof e.Host.HostName).c_str();
            mInfo->mServerAddress = BrowserActions().AddressText ? BrowserActions().AddressText(e).c_str() : "";
            mInfo->mServerDescription = Bounded(e.Host.Description, sizeof e.Host.Description).c_str();
        } else {
            mInfo->mServerName = "";
        }
    }
    if (mPassword) {
        if (row && row->KeyIcon()) mPassword->Show(false);
        else if (!mDirect) mPassword->Hide(false);
    }
    if (GMP_MenuItem* item = mMenuItems[2]) {
        // On the internet tab the item adds, so it needs a server with an identity code that is
        // not yet a favourite. On the favourites tab it removes, so any selected row will do. On
        // the local network tab it stays off.
        bool on = false;
        if (row && mTab == 1)
            on = row->Entry().Host.IdentityCode[0] && !(BrowserActions().IsFavourite &&
                                                        BrowserActions().IsFavourite(row->Entry()));
        else if (row && mTab == 2)
            on = true;
        item->SetEnabled(on);
    }
}

// Direct mode can always try. A listed server must have sent its details, and one that shows the
// key also needs some password text.
bool GSMP_ServerBrowser::JoinEnabled() const {
    if (mDirect) return true;
    const GMPSB_ServerItem* row = FindSelected();
    if (!row || !row->Entry().HasInfo) return false;
    return !row->KeyIcon() || (mPassword && mPassword->Text().Length > 0);
}

void GSMP_ServerBrowser::UpdateJoinState() {
    // Checked on each update because typing a password or a server's late answer changes the
    // result without a call to Select. SetEnabled runs only on a real change.
    if (mMenuItems[0] && mMenuItems[0]->Enabled() != JoinEnabled()) mMenuItems[0]->SetEnabled(JoinEnabled());
}

void GSMP_ServerBrowser::OnUpdate(float dt, bool before) {
    GSMPBase::OnUpdate(dt, before);
    if (!before) return;
    // The flag is taken before the list is copied, so a change that arrives during the merge leads
    // to another merge and is not lost.
    if (BrowserActions().TakeListChanged && BrowserActions().TakeListChanged()) RebuildList();
    UpdateJoinState();
}

// Needs mListArea and the column pictures. Call it once only, since each call adds quads and
// allocates the text buffers anew.
void GSMP_ServerBrowser::BuildHeaders() {
    // One row above the list: the name column, the game name and type
    // sharing the rest, players, ping and the password column.
    const float rest = (mListArea.x2 - mListArea.x1) - 36 - kNameCol - kPingCol - kPlayersCol - kPwdCol;
    const float gameW = std::floor(rest * 0.6f + 0.5f), typeW = rest - gameW;
    const float widths[6] = {kNameCol, gameW, typeW, kPlayersCol, kPingCol, kPwdCol};
    const char* keys[6] = {"mpcap_sb_ColSrvName", "mpcap_sb_ColGameName", "mpcap_sb_ColGameType",
                           "mpcap_sb_ColPlayers", "mpcap_sb_ColPing",     "mpcap_sb_ColPwd"};
    const float y0 = mListArea.y1 - 4 - TexImageHeight(mColLeft);
    float x = mListArea.x1 + 6;
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 3; ++k) mHeaders[i].AddQuad(nullptr, kWhite);
        // Each header is drawn 2 pixels narrower than its column, which leaves a gap before the
        // next one.
        const guiRect r{x, y0, x + widths[i] - 2, y0 + TexImageHeight(mColLeft)};
        mHeaderRects[i] = r;
        AddThreeSliceBar(mHeaders[i], 0, r, mColLeft, mColTile, mColRight, kWhite, 65);
        mHeaderText[i] = new guiVertexBuffer(true, 4 * 64, 6 * 64, GuiTriangleList);
        mHeaderText[i]->SetTextCentered({(r.x1 + r.x2) / 2, (r.y1 + r.y2) / 2}, GetTextUpper(keys[i]), kWhite,
                                        GuiFontSmall, 64);
        x += widths[i];
    }
}

void GSMP_ServerBrowser::OnDraw(int phase) {
    GSMPBase::OnDraw(phase);
    if (phase != 0 || !mHeaderText[0]) return;
    // In direct-address mode only the password column's header stays.
    for (int i = mDirect ? 5 : 0; i < 6; ++i) {
        mHeaders[i].Draw();
        mHeaderText[i]->Draw();
    }
}

void GSMP_ServerBrowser::OnMainButton(int index) {
    if (index == 0) {
        // No switch is made in dedicated mode or when that screen is already the current one.
        if (!mpactions::Dedicated() && mpactions::ScreenState() != 5) mpactions::SetScreen(5, true);
    } else if (index == 2) {
        mpactions::ShowMainMenu();
    }
}

void GSMP_ServerBrowser::OnMenuItem(int index) {
    switch (index) {
    case 0: Join(); break;
    case 1: Refresh(true); break;
    case 2: ToggleFavourite(); break;
    case 3: OpenClientOptions(); break;
    default: break;
    }
}

// Ctrl+R opens a message log for replay; other keys go on to the base screen.
bool GSMP_ServerBrowser::OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) {
    if (code == 'R' && (mods & GuiModCtrl)) {
        OpenReplay();
        return true;
    }
    return GSMPBase::OnButtonDown(p, code, mods);
}

bool GSMP_ServerBrowser::OnTypedCommand(const char* word) {
    if (!word || strcasecmp(word, "XQ") != 0) return false;
    // The order matters: SetTab ends direct mode, so it has to run before direct mode is switched
    // on.
    SetTab(1);
    SetDirectMode(true);
    return true;
}

// Swaps the list and its bar for the address and port fields, or back. Before the list exists only
// the flag is set. Switching off leaves the password field to Select and SetTab, which know
// whether it is needed.
void GSMP_ServerBrowser::SetDirectMode(bool on) {
    mDirect = on;
    if (!mList) return;
    if (on) {
        mList->Hide(false);
        mBar->Hide(false);
        mDirectLabel->Show(false);
        // Filled from the options again each time, so that edits left over from an earlier visit
        // do not show.
        mAddress->SetText(Options::Block.Multiplayer.DirectIP);
        mAddress->Show(false);
        mPort->SetValue(int32_t(Options::Block.Multiplayer.DirectPort ? Options::Block.Multiplayer.DirectPort : 1));
        mPort->Show(false);
        mPassword->Show(false);
        if (mMenuItems[2]) mMenuItems[2]->SetEnabled(false);
        if (mMenuItems[0]) mMenuItems[0]->SetEnabled(true);
    } else {
        mList->Show(false);
        mBar->Show(false);
        mDirectLabel->Hide(false);
        mAddress->Hide(false);
        mPort->Hide(false);
    }
}

void GSMP_ServerBrowser::ToggleFavourite() {
    GMPSB_ServerItem* row = FindSelected();
    if (row) {
        if (mTab == 2) {
            // A copy, because the row that holds the entry is deleted below.
            const ServerListEntry entry = row->Entry();
            if (auto f = BrowserActions().RemoveFavourite) f(entry);
            // Clears the selection before the row is removed and deleted. The row goes at once,
            // without waiting for the client to report a changed list.
            Select(nullptr);
            mList->RemoveItem(row);
            delete row;
        } else if (auto f = BrowserActions().AddFavourite) {
            f(row->Entry());
        }
    }
    if (mMenuItems[2]) mMenuItems[2]->SetEnabled(false);
}

void GSMP_ServerBrowser::Join() {
    ClearChatHistory();
    // A hidden field does not count: its text may be left over, so the remembered password is kept
    // as it is.
    if (mPassword && mPassword->Visibility() == GuiShown) SessionPassword = mPassword->Text().c_str();
    const GMPBrowserActions& a = BrowserActions();
    if (mDirect) {
        const std::string address = mAddress->Text().c_str();
        const int32_t port = mPort->Value();
        // Tested left to right, so no connection is tried with a port of 0 or less or without a
        // connect action.
        if (port <= 0 || !a.Connect || !a.Connect(0, SessionPassword.c_str(), address.c_str(), uint32_t(port))) {
            mpactions::MessageBox("Invalid IP address or port", 0);
            return;
        }
        // Address and port are stored only after Connect has accepted them, so a mistyped address
        // does not replace the last good one.
        std::snprintf(Options::Block.Multiplayer.DirectIP, sizeof Options::Block.Multiplayer.DirectIP, "%s",
                      address.c_str());
        Options::Block.Multiplayer.DirectPort = uint32_t(port);
        Options::Save(false, false, false, true);
    } else {
        GMPSB_ServerItem* row = FindSelected();
        if (!row) return;
        // Copied so that the checks and the password pointer below do not depend on the row
        // staying alive.
        const ServerListEntry entry = row->Entry();
        if (entry.Host.Version != kProtocolVersion) {
            mpactions::PostError(GetText("dlg_error"),
                                 "The server is run by a different game version, please use the latest update both "
                                 "for the client and the server.");
            return;
        }
        const std::string mod = Bounded(entry.Host.ModName, sizeof entry.Host.ModName);
        // Client and server must run the same modification; the names are compared without regard
        // to case.
        if (strcasecmp(mod.c_str(), Options::Block.Misc.GameName) != 0) {
            // An owned copy: the box shows when the game window's message
            // is pumped.
            std::string text = "The selected server needs the modification \"" + mod + "\"";
            mpactions::PostError(GetText("dlg_error"), text);
            return;
        }
        // The client connects by position, and its list may have changed since the rows were
        // built. So the position is looked up by key in a fresh copy: a match in the third entry
        // gives 2, and a server that is gone ends the join quietly.
        const std::vector<ServerListEntry> list = a.List ? a.List() : std::vector<ServerListEntry>{};
        int position = -1;
        const std::string key = BrowserRowKey(entry);
        for (size_t i = 0; i < list.size() && position < 0; ++i)
            if (BrowserRowKey(list[i]) == key) position = int(i);
        if (position < 0) return;
        // The password of an invitation goes before the typed one. Both texts outlive the call to
        // Connect.
        const char* password = entry.InvitePassword[0] ? entry.InvitePassword : SessionPassword.c_str();
        if (a.Connect) a.Connect(position, password, nullptr, 0);
        LogPrint("server browser: joining \"%s\"", Bounded(entry.Host.HostName, sizeof entry.Host.HostName).c_str());
    }
    EnterLobby();
}

// Shared by Join and the replay. Nothing happens in dedicated mode or when the lobby is already
// shown.
void GSMP_ServerBrowser::EnterLobby() {
    if (!mpactions::Dedicated() && mpactions::ScreenState() != 13) mpactions::SetScreen(13, false);
}

void GSMP_ServerBrowser::OpenReplay() {
    // An empty path means that no log was chosen, and the browser just stays as it is.
    const std::string path = BrowserActions().ChooseLog ? BrowserActions().ChooseLog() : std::string();
    if (path.empty()) return;
    LogPrint("server browser: replaying \"%s\"", path.c_str());
    // The reason reported when there is no replay action at all; otherwise the action may
    // overwrite it with its own.
    std::string why = "no replay";
    if (BrowserActions().Replay && BrowserActions().Replay(path.c_str(), &why)) {
        EnterLobby();
        return;
    }
    // The browser stays: the player may choose another log.
    mpactions::PostError(GetText("dlg_error"),
                         "The message log \"" + path + "\" cannot be replayed: " + why + ".");
}

// Makes the browser available as screen number 12; this has to run before that number is asked
// for.
void RegisterServerBrowser() { RegisterScreen(12, &GSMP_ServerBrowser::Make); }
