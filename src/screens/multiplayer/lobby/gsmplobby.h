#pragma once
// The lobby screen (screen 13): the game panel with the battle picture,
// the game clock and the game's name (GMPLOB_GameScreen), the team chooser
// (GMPLOB_TeamChooser), the player list "Players" with team headers and
// player rows, the fleet panel (GMPLOB_ShipList) with the ship types the
// own team may buy and the selected player's fleet, the chat, the server
// panel, on the host the kick and ban buttons, and the results popup.
// Everything shown is read from the current session each frame; the lobby
// changes the session only through requests (lobbyrules.h) and the host's
// own server calls. A new lobby is built each time screen 13 is entered.
// Names, game names and chat come from the network: they are laid out as
// plain text (backslashes doubled), never as rich-text codes.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/lists/guilist.h"
#include "screens/frontend/gsmpbase.h"
#include "screens/multiplayer/lobby/fleetpanel.h"

class DTexture;
class GMPGameResults;
class GMP_ServerInfo;
class GSMP_Lobby;
class guiEditor;
class guiFrameBox;
class guiTextScroller;
class guiVertexBuffer;

// A header row of the player list: section 1 team A (or the joined
// players when there is no team B), 2 team B, 0 no team.
class GMPLOB_TeamItem : public guiListItem {
public:
    GMPLOB_TeamItem(int section);
    ~GMPLOB_TeamItem() override;
    float GetHeight() override;
    void Draw() override;
    void Rebuild() override;
    const int Section;
    const std::string Caption;

private:
    DTexture *mLeft = nullptr, *mTile = nullptr, *mRight = nullptr;
    VertexBufferList* mBar = nullptr;
    guiVertexBuffer* mText = nullptr;
};

// A player row: name, ping, state icon and voice icon.
class GMPLOB_PlayerItem : public guiListItem {
public:
    GMPLOB_PlayerItem(GSMP_Lobby* lobby, uint32_t playerId, int section);
    ~GMPLOB_PlayerItem() override;
    float GetHeight() override { return 24; }
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    void Update(float) override { Refresh(); }
    void Draw() override;
    void Rebuild() override;
    // Copies the record's values; a change lays the row out again.
    void Refresh();

    const uint32_t PlayerId;
    const int Section;
    const std::string& Name() const { return mName; }
    int State() const { return mState; }
    bool VoiceHover() const { return mVoiceHover; }

private:
    // Lays the row out again at the list's next rebuild.
    void MarkChanged();
    GSMP_Lobby* mLobby;
    std::string mName;
    int mPing = 0, mVoice = 0, mState = 0;
    bool mPeerVoice = false, mTalking = false, mSelected = false, mHover = false, mVoiceHover = false;
    DTexture *mLive = nullptr, *mDead = nullptr, *mNotJoined = nullptr, *mNoVoice = nullptr, *mVoiceTex = nullptr,
             *mVoiceSpeak = nullptr, *mVoiceDis = nullptr;
    guiVertexBuffer* mLines = nullptr;
    guiVertexBuffer* mFill = nullptr;
    guiVertexBuffer* mTexts = nullptr;  // the name and the ping
    guiVertexBuffer* mStateIcon = nullptr;
    guiVertexBuffer* mVoiceIcon = nullptr;
    guiVertexBuffer* mMuteIcon = nullptr;
};

class GMPLOB_TeamChooser;

// Team button "A" or "B" of the chooser.
class GMPLOB_TeamBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPLOB_TeamBtn(GMPLOB_TeamChooser* chooser, int team, const guiPoint& at);
    ~GMPLOB_TeamBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    const int Team;

private:
    GMPLOB_TeamChooser* mChooser;
    DTexture *mTex = nullptr, *mHov = nullptr, *mSel = nullptr;
};

class GMPLOB_TeamChooser : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GMPLOB_TeamChooser(GSMP_Lobby* lobby, const guiRect& rect);
    ~GMPLOB_TeamChooser() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    GSMP_Lobby* Lobby() const { return mLobby; }
    GMPLOB_TeamBtn* Button(int team) const { return team == 1 ? mA : mB; }
    // The caption key the bar shows now.
    const char* CaptionKey() const;
    // The narrowest chooser that holds both buttons in a row; a narrower
    // one stacks them (Narrow()).
    static constexpr float kRowWidth = 66;
    bool Narrow() const { return mNarrow; }

private:
    bool mNarrow = false;
    float mCaptionY = 4;
    GSMP_Lobby* mLobby;
    GMPLOB_TeamBtn* mA = nullptr;
    GMPLOB_TeamBtn* mB = nullptr;
    int mLastTeam = -1;
    DTexture *mLeft = nullptr, *mTile = nullptr, *mRight = nullptr;
    VertexBufferList* mBar = nullptr;
    guiVertexBuffer* mText = nullptr;
};

// The game panel: frame, battle picture, clock and game name.
class GMPLOB_GameScreen : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GMPLOB_GameScreen(GSMP_Lobby* lobby, const guiRect& rect);
    ~GMPLOB_GameScreen() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    // The battle picture's place (screen coordinates).
    guiRect BattleBox() const;
    // Whether the battle's live picture is drawn (with its box lines).
    bool PictureShown() const { return mHasBattle; }
    const guiVertexBuffer* Preview() const { return mPreview; }
    const std::string& ClockShown() const { return mClock; }
    const std::string& NameShown() const { return mName; }

private:
    GuiNineSlice mFrame;
    VertexBufferList* mPieces = nullptr;
    guiVertexBuffer* mTexts = nullptr;    // the clock and the game's name
    guiVertexBuffer* mScratch = nullptr;  // each laid out here first (LobbyTextRun)
    guiVertexBuffer* mBoxLines = nullptr;
    guiVertexBuffer* mPreview = nullptr;
    std::string mClock, mName;
    bool mHasBattle = false;
    bool mPictureLogged = false;
};

// Kick (index 0) and ban (index 1), host only.
class GMPLOB_SideBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPLOB_SideBtn(GSMP_Lobby* lobby, int index, const guiPoint& at);
    ~GMPLOB_SideBtn() override;
    void SetupStates() override;
    void OnClick() override;
    const int Index;

private:
    GSMP_Lobby* mLobby;
    DTexture *mTex = nullptr, *mHov = nullptr, *mIcon = nullptr;
};

// Chat (index 0) and voice (index 1) toggles.
class GMPLOB_ChatBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPLOB_ChatBtn(GSMP_Lobby* lobby, int index, const guiPoint& at);
    ~GMPLOB_ChatBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    const int Index;

private:
    GSMP_Lobby* mLobby;
    DTexture *mTex = nullptr, *mHov = nullptr, *mSel = nullptr;
};

class GSMP_Lobby : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    static constexpr int kChatChars = 128;
    // The lobby that exists now (null when none).
    static GSMP_Lobby* Current;

    explicit GSMP_Lobby(guiMessageSource* source = nullptr);
    ~GSMP_Lobby() override;
    // The screen factory's maker of screen 13.
    static guiScreen* Make(guiMessageSource* source);

    // A hidden lobby gives the battle the screen back.
    void Hide(bool animate) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void OnMainButton(int index) override;
    void OnMenuItem(int index) override;
    // Marks the chat window for rebuilding and logs the newest line.
    void OnChatHistoryChanged() override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnTypedCommand(const char* word) override;

    void SelectPlayer(uint32_t playerId);
    void RequestTeam(int team);
    void RefreshPlayerList();
    void PrunePlayerList();
    GMPLOB_PlayerItem* FindPlayerItem(uint32_t playerId) const;
    void OnGameFinished();
    void ToggleChat();
    void RebuildChatHistory();
    void Kick();
    void Ban();
    // Kick and ban may act on the selected player.
    bool CanKickSelected() const;
    // The highlighted row of each fleet-panel list (null: none).
    GMPLOB_ShipItem* SelectedAvailableRow() const { return mSelectedAvail; }
    GMPLOB_ShipItem* SelectedFleetRow() const { return mSelectedFleet; }
    // The row becomes its list's highlighted row.
    void SelectShipRow(GMPLOB_ShipItem* row);
    // A row that goes is highlighted no more.
    void ForgetShipRow(const GMPLOB_ShipItem* row);

    bool IsHost() const;
    uint32_t SelectedPlayer() const { return mSelected; }
    bool SelectedIsOwnSide() const { return mSelectedOwnSide; }
    bool BlinkPhase() const { return mBlink; }
    bool GameFinished() const { return mGameFinished; }
    guiList* PlayerList() const { return mPlayers; }
    GMPLOB_TeamItem* Header(int section) const;
    // The scratch buffer in which the player rows lay out each of the
    // texts they draw together (LobbyTextRun).
    guiVertexBuffer* TextScratch() const { return mTextScratch; }
    GMPLOB_TeamChooser* TeamChooser() const { return mChooser; }
    GMPLOB_ShipList* ShipList() const { return mShipList; }
    GMPLOB_GameScreen* GameScreen() const { return mGameScreen; }
    GMPGameResults* Results() const { return mResults; }
    guiEditor* ChatInput() const { return mChatInput; }
    const std::string& ChatText() const { return mChatText; }
    guiTextScroller* ChatWindow() const { return mChatHistory; }
    GMPLOB_SideBtn* SideButton(int i) const { return i == 0 ? mKick : mBan; }
    bool ResultsShown() const;

private:
    void BuildLobbyControls();
    void ClearSelection();
    bool ChatFocused() const;

    uint32_t mSelected = 0;
    bool mSelectedOwnSide = false;
    bool mBlink = false;
    float mBlinkTimer = 0;
    bool mChatDirty = false;
    bool mGameFinished = false;
    bool mAutoSelect = true;
    int mTeamBeforeRequest = 0;
    GMPLOB_GameScreen* mGameScreen = nullptr;
    GMPLOB_TeamChooser* mChooser = nullptr;
    guiList* mPlayers = nullptr;
    GMPLOB_ShipList* mShipList = nullptr;
    GMPLOB_ShipItem* mSelectedAvail = nullptr;
    GMPLOB_ShipItem* mSelectedFleet = nullptr;
    GMP_ServerInfo* mServerInfo = nullptr;
    GMPLOB_ChatBtn* mChatBtn = nullptr;
    GMPLOB_ChatBtn* mVoiceBtn = nullptr;
    guiEditor* mChatInput = nullptr;
    guiTextScroller* mChatHistory = nullptr;
    GMPGameResults* mResults = nullptr;
    GMPLOB_SideBtn* mKick = nullptr;
    GMPLOB_SideBtn* mBan = nullptr;
    GMPLOB_TeamItem* mHeaders[3] = {};
    guiFrameBox* mRightFrame = nullptr;
    guiVertexBuffer* mTextScratch = nullptr;
    std::string mChatText;
    std::string mRosterLogged;  // the player rows as last logged
};

// What the lobby asks of the program beyond the host screens' actions:
// a Yes/No box (true on Yes), the battle view, the client's restart at the
// server browser. The program's versions use the world view; tests put
// recorders in.
struct GMPLobbyActions {
    bool (*AskYesNo)(const char* text) = nullptr;
    // Switches to the screen (pushing the lobby on the screen history).
    void (*OpenScreen)(int id) = nullptr;
    void (*ShowBattle)() = nullptr;
    void (*RestartClient)() = nullptr;
    // The battle scene's live picture: the size of the view the scene
    // renders into its picture frame (0 x 0: it draws on the screen again;
    // nothing without a battle scene), and the frame's texture and size
    // (null: no scene or no picture yet).
    void (*SizePicture)(int width, int height) = nullptr;
    DTexture* (*Picture)(int* width, int* height) = nullptr;
};
GMPLobbyActions& LobbyActions();

// Registers the lobby (screen 13) with the screen factory.
void RegisterLobbyScreen();
