#pragma once
// browser/: the server browser (screen 12), where a player looking for a
// game lists the hosts found on the local network, through the master
// server or among the favourites, picks one or types an address, gives a
// password when the host wants one, and joins; or replays a message log.
// Joining leads to the lobby (screen 13). The rows come only from the
// client's validated host records; their texts are shown as plain text.
// The typed join password lives for the program's session only: it is
// never written to the option files.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "net/session/gclient.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/lists/guilist.h"
#include "newgui/guivtxbuff.h"
#include "screens/frontend/gsmpbase.h"

class GMP_ServerInfo;
class GSMP_ServerBrowser;
class GValueEditor;
class guiLabel;
class guiQuarnScrollBar;

// One listed host.
class GMPSB_ServerItem : public guiListItem {
public:
    GMPSB_ServerItem(GSMP_ServerBrowser* browser, const ServerListEntry& entry);
    ~GMPSB_ServerItem() override;
    float GetHeight() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;
    // Copies the entry and the column texts from it.
    void Update(const ServerListEntry& entry);

    const ServerListEntry& Entry() const { return mEntry; }
    const std::string& NameText() const { return mName; }
    const std::string& GameNameText() const { return mGameName; }
    const std::string& GameTypeText() const { return mGameType; }
    bool KeyIcon() const { return mKey; }

private:
    GSMP_ServerBrowser* mBrowser;
    ServerListEntry mEntry;
    std::string mName, mGameName, mGameType;
    bool mKey = false;
    DTexture *mLeft = nullptr, *mTile = nullptr, *mRight = nullptr, *mLeftSel = nullptr, *mTileSel = nullptr,
             *mRightSel = nullptr, *mKeyTex = nullptr;
    VertexBufferList* mBar = nullptr;
    // Name, game name, game type, players and ping, each under its
    // column's header.
    guiVertexBuffer* mColumns[5] = {};
    guiVertexBuffer* mKeyIcon = nullptr;

public:
    static constexpr int kColumns = 5;
    const guiVertexBuffer* ColumnText(int i) const { return mColumns[i]; }
};

// One of the three tabs: 0 LAN, 1 internet, 2 favourites.
class GMPSB_ViewTab : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPSB_ViewTab(GSMP_ServerBrowser* browser, int index, const guiPoint& at);
    ~GMPSB_ViewTab() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    const int Index;

private:
    GSMP_ServerBrowser* mBrowser;
    DTexture *mTex = nullptr, *mHov = nullptr, *mSel = nullptr;
};

// What the browser asks of the client and the program; the program's
// versions use the current client (gClient) and the world view, tests put
// recorders in.
struct GMPBrowserActions {
    std::vector<ServerListEntry> (*List)() = nullptr;
    // Takes the client's list-changed flag (true once per change).
    bool (*TakeListChanged)() = nullptr;
    void (*Refresh)(uint32_t mask, bool restart) = nullptr;
    bool (*Connect)(int position, const char* password, const char* address, uint32_t port) = nullptr;
    bool (*IsFavourite)(const ServerListEntry& e) = nullptr;
    void (*AddFavourite)(const ServerListEntry& e) = nullptr;
    void (*RemoveFavourite)(const ServerListEntry& e) = nullptr;
    std::string (*AddressText)(const ServerListEntry& e) = nullptr;
    // The open-file dialog for a message log ("mpmsg*.log" in the game
    // folder; empty: none chosen). The program puts its dialog in; without
    // one nothing is chosen.
    std::string (*ChooseLog)() = nullptr;
    // The replay: false with the reason in *why when the log cannot be
    // replayed (cut short, damaged, not a log).
    bool (*Replay)(const char* path, std::string* why) = nullptr;
};
GMPBrowserActions& BrowserActions();

class GSMP_ServerBrowser : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    static constexpr uint32_t kProtocolVersion = 0x102A;
    static constexpr int kPasswordChars = 30;
    static GSMP_ServerBrowser* Instance;
    // The tab shown last (-1: none yet).
    static int LastTab;
    // The join password typed in this run of the program.
    static std::string SessionPassword;

    explicit GSMP_ServerBrowser(guiMessageSource* source = nullptr);
    ~GSMP_ServerBrowser() override;
    static guiScreen* Make(guiMessageSource* source);

    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void OnMainButton(int index) override;
    void OnMenuItem(int index) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnTypedCommand(const char* word) override;

    void SetTab(int tab);
    void Refresh(bool restart);
    void RebuildList();
    // Selects the row of that key (BrowserRowKey; case is ignored), or none.
    void Select(const char* identityCode);
    GMPSB_ServerItem* FindSelected() const;
    void Join();
    void ToggleFavourite();
    void SetDirectMode(bool on);
    void OpenReplay();

    int Tab() const { return mTab; }
    bool DirectMode() const { return mDirect; }
    const std::string& SelectedCode() const { return mSelectedCode; }
    guiList* List() const { return mList; }
    GValueEditor* PasswordEditor() const { return mPassword; }
    GValueEditor* AddressEditor() const { return mAddress; }
    GValueEditor* PortEditor() const { return mPort; }
    GMP_ServerInfo* Info() const { return mInfo; }
    GMPSB_ViewTab* ViewTab(int i) const { return mTabs[i]; }
    // Column i's header (0 name ... 5 password), in the screen's frame.
    const guiRect& HeaderRect(int i) const { return mHeaderRects[i]; }
    bool JoinEnabled() const;

private:
    void UpdateJoinState();
    void BuildHeaders();
    void EnterLobby();

    std::string mSelectedCode;
    int mTab = -1;
    bool mDirect = false;
    guiList* mList = nullptr;
    guiQuarnScrollBar* mBar = nullptr;
    GMPSB_ViewTab* mTabs[3] = {};
    GMP_ServerInfo* mInfo = nullptr;
    GValueEditor* mPassword = nullptr;
    GValueEditor* mAddress = nullptr;
    GValueEditor* mPort = nullptr;
    guiLabel* mDirectLabel = nullptr;
    guiRect mListArea;
    DTexture *mColLeft = nullptr, *mColTile = nullptr, *mColRight = nullptr;
    VertexBufferList mHeaders[6] = {VertexBufferList(true), VertexBufferList(true), VertexBufferList(true),
                                    VertexBufferList(true), VertexBufferList(true), VertexBufferList(true)};
    guiVertexBuffer* mHeaderText[6] = {};
    guiRect mHeaderRects[6] = {};
};

// What names a row: the host's identity code, or for a host without one
// its session instance ("#" and 32 hex digits); empty for neither.
std::string BrowserRowKey(const ServerListEntry& e);

// Registers the browser (screen 12) with the screen factory.
void RegisterServerBrowser();
