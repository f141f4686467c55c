#pragma once
// The battle screen GSTactical: the one game screen of a running battle.
// It sits over the battle scene's 3D view, turns mouse and keys into
// selection, camera moves, placements and orders (gstacinput.cpp), keeps
// the command bar (gstaccmdbar.h), draws the pause caption, the ship
// information box, the order icon at the pointer and the selection
// rectangle, and hears the scene's notice when a ship or squadron leaves
// the battle. Its selection, groups and pending order live in TacState
// (gstacticalstate.h).
//
// One object for the whole run: the screen factory makes it at start-up
// and shows it again for every battle (GSTactical::Instance). ReturnMode
// tells it how to rebuild its selection when it is shown again: 0 a fresh
// battle, 1 back from the in-game menu, 2 back from a screen a script or
// the multiplayer lobby opened.
//
// The own ship panel, its buttons, the squadron panel and the objectives
// panel live in panels/; the ship lists and the enemy ship card in lists/.
// The manual panel (panels/manualpanel.h) opens for one ship while
// PanelMode is 1, the repair panel (panels/repairpanel.h) while it is 2;
// the enemy device panel (lists/gstacenemydevices.h) shows the focused
// foreign ship's scanned devices.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/guianim.h"
#include "screens/frame/gsbase.h"
#include "screens/tactical/debug/tacdebug.h"

class DTexture;
class GMPGameResults;
class guiEditor;
class GSTacCmdBar;
class GSTacObjectivesPanel;
class GSTacOwnShipButtons;
class GSTacOwnShipPanel;
class GSTacSquadronPanel;
class GSTacEnemyShipList;
class GSTacEnemyShipPanel;
class GSTacGroupPanel;
class GSTacManualPanel;
class GSTacRepairPanel;
class GSTacEnemyDevices;
class GSTacOwnShipList;
class TCommand;
class TGate;
class TScene;
class TShip;
class TWeapon;
class Vars;
class guiVertexBuffer;
class VertexBufferList;

class GSTactical : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    explicit GSTactical(guiMessageSource* source = nullptr);
    ~GSTactical() override;

    static GSTactical* Instance;
    static int32_t ReturnMode;
    // Holds the hardware pointer at a window point for this frame (while a
    // placement's distance is dragged); installed by the program.
    static void (*HoldPointer)(int x, int y);
    // The selection's pointers belong to the running battle: those of a
    // battle that has gone are forgotten (never touched).
    static void SyncScene();

    // ---- screen operations
    void Show(bool animate) override;
    void Hide(bool animate) override;
    bool OnMouseMove(const guiPoint& p, int32_t mods) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnButtonUp(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnDisplaySizeChanged(int32_t oldWidth, int32_t oldHeight) override;
    // One removal notice, whatever a neighbour calls it.
    void OnShipRemoved(void* ship) override;
    void OnCraftRemoved(void* squadron) override { OnSquadronRemoved(static_cast<TWeapon*>(squadron)); }
    void OnSquadronRemoved(TWeapon* squadron);
    void GetTutorialMargins(GRect4& out) override;
    void GetDialogMargins(GRect4& out) override;
    bool AcceptsTutorials() override { return true; }
    void OpenIngameMenu() override;
    void RefreshDialog() override;
    // Sets or clears the battle scene's menu pause.
    void SetMenuPause(bool on);
    // A typed cheat word; false when it is not one (or in multiplayer).
    bool HandleCheatCode(const char* word);
    // Words typed on the hidden command line are the cheat words.
    bool OnTypedCommand(const char* word) override { return HandleCheatCode(word); }

    // ---- selection and orders (gstacinput.cpp)
    void SelectShip(TShip* ship, bool add);
    // A ship's crew values changed (TScreenHooks::RefreshSelection): when
    // it is the only ship selected on the battle screen, it is selected
    // again so that its panels show them.
    static void RefreshSelection(TShip* ship);
    void SelectSquadron(TWeapon* squadron, bool add);
    void FocusGate(TGate* gate);
    void ClearFocus();
    void HoverShip(TShip* ship);
    void HoverSquadron(TWeapon* squadron);
    void HoverGate(TGate* gate);
    void RefreshHover();
    void IssueCommand(Vars* target);
    void LookAtShip(TShip* ship);
    void LookAtGate(TGate* gate);
    void FollowSquadron(TWeapon* squadron);
    void RecallGroup(int i);
    void StoreGroup(int i);
    void SelectAllShips();
    void SelectAllSquadrons();
    void SelectSquadronsOfShips();
    void ReselectGroupShips();
    void ToggleManualPanel();
    void ToggleRepairPanel();
    void ToggleObjectives();
    void ConfirmKey();
    // Multiplayer chat: Enter (`everybody` clear: the own team) or
    // Ctrl+Enter opens the chat input, sends its text or hides it.
    void ChatKey(bool everybody);
    // The chat input is shown and focused.
    bool ChatFocused() const;
    // Empties and hides the chat input.
    void CloseChat();
    // Tab in multiplayer: shows or hides the game-results popup.
    void ToggleGameResults();
    void PointAtShip(TShip* ship);
    void ToggleEnemyDevicePanel();

    // ---- panels and state (gstactical.cpp)
    void UpdatePanels();
    void ResetForBattle();
    void HidePanels();
    void ShowFocusedEnemy();
    // Redraws the developer's AI page on the game's top overlay (empty for
    // pages 0 and 12, or when the chosen ship has no unit); `announce` logs
    // the page and the ship (a key changed them).
    void ShowDebugPage(bool announce = false);
    const DebugPageChoice& DebugChoice() const { return mDebug; }
    void ClearSelectionAndPanels();
    uint32_t GetBlinkColour(TShip* ship) const;

    // ---- what tests and the HUD read
    int DragState() const { return mDrag; }
    GSTacCmdBar* CmdBar() const { return mCmdBar; }
    GSTacOwnShipPanel* OwnShipPanel() const { return mOwnShipPanel; }
    GSTacOwnShipButtons* OwnShipButtons() const { return mOwnShipButtons; }
    GSTacSquadronPanel* SquadronPanel() const { return mSquadronPanel; }
    GSTacObjectivesPanel* ObjectivesPanel() const { return mObjectivesPanel; }
    GSTacOwnShipList* OwnShipList() const { return mOwnList; }
    GSTacEnemyShipList* EnemyShipList() const { return mEnemyList; }
    GSTacEnemyShipPanel* EnemyShipPanel() const { return mEnemyPanel; }
    GSTacGroupPanel* GroupPanel() const { return mGroupPanel; }
    GSTacManualPanel* ManualPanel() const { return mManualPanel; }
    GSTacRepairPanel* RepairPanel() const { return mRepairPanel; }
    GSTacEnemyDevices* EnemyDevices() const { return mEnemyDevices; }
    guiEditor* ChatInput() const { return mChatInput; }
    // The chat line shown at a place (0 the newest, up to 4): sender, text.
    std::pair<std::string, std::string> ChatLineShown(int i) const {
        return i >= 0 && i < kChatLines ? std::make_pair(mChat[i].Sender, mChat[i].Text) : std::make_pair(std::string(), std::string());
    }
    // The top edge of the chat line at a place as last laid out (the lines
    // stack upwards from 160 pixels above the screen's bottom).
    float ChatLineTop(int i) const { return i >= 0 && i < kChatLines ? mChat[i].Top : 0; }
    GMPGameResults* GameResults() const { return mResults; }
    // The throbbing colour of armed buttons and blinking captions: white
    // fading to a quarter of its alpha and back, every 0.4 s.
    uint32_t PulseColour() const { return mPulsePlayer.Value; }
    // The alpha factor of blinking warning icons in both ship lists: from 1
    // down to 0.3 and back, every 0.6 s.
    float WarningBlinkLevel() const { return mWarnBlinkPlayer.Value; }
    const float* WarningBlinkSource() const { return &mWarnBlinkPlayer.Value; }
    const std::string& HoverText() const { return mInfoText; }
    TShip* InfoShip() const { return mInfoShip; }
    // The information box last laid out (left, top, right, bottom).
    const GRect4& InfoBox() const { return mInfoBox; }
    bool PauseShown() const;
    float PlacementDistance() const { return mPlaceDistance; }
    // The ship the player's number picks (1..9; null when none).
    static TShip* FindShipByIndex(int number);

private:
    friend class GSTacInput;
    void CreateBuffers();
    void CreatePanels();
    void ResetDrag();
    void EndDrags();
    void StartHoverInfo();
    void BuildHoverText();
    void UpdateHoverText(float dt);
    void StartFading() { mInfoFading = mInfoShip != nullptr || !mInfoText.empty(); }
    void LayoutInfoBox();
    void LayoutOrderIcon();
    void UpdateSelectionBox(const guiPoint& p);
    void CameraDrag(float dx, float dy, int32_t mods);
    void CameraZoom(float v, float divisor);
    void UpdatePlacementPoint();
    void BeginMovePlacement(int32_t mods);
    void BeginNavPlacement();
    void EndPlacement(int mode);
    bool HandleKeys(int32_t code, int32_t mods);
    bool HandleSecondKeys(int32_t code, int32_t mods);
    void DeleteTargetShip();
    void ChooseDefaultCommand(Vars* target, bool ownSide);
    void RemoveFromGroups(Vars* item);
    void SelectFirstOwnShip();

    GSTacCmdBar* mCmdBar = nullptr;
    // The lower left panels (tactical/panels), owned by the control list.
    GSTacOwnShipPanel* mOwnShipPanel = nullptr;
    GSTacOwnShipButtons* mOwnShipButtons = nullptr;
    GSTacSquadronPanel* mSquadronPanel = nullptr;
    GSTacObjectivesPanel* mObjectivesPanel = nullptr;
    void ShowOwnShipPanels(int group);
    GSTacOwnShipList* mOwnList = nullptr;
    GSTacEnemyShipList* mEnemyList = nullptr;
    GSTacEnemyShipPanel* mEnemyPanel = nullptr;
    GSTacGroupPanel* mGroupPanel = nullptr;
    GSTacManualPanel* mManualPanel = nullptr;
    GSTacRepairPanel* mRepairPanel = nullptr;
    GSTacEnemyDevices* mEnemyDevices = nullptr;
    // Shows or hides the manual and repair panels by PanelMode and the
    // scene's switches.
    void ApplyLowerPanels();
    // Gives both lower panels the ship (null clears them).
    void SetLowerPanelsShip(TShip* ship);
    std::string mUnknownShip, mUnknownEntity;
    int mDrag = 0;  // 0 none, 1 orbit, 2 box, 3 placement
    bool mMoved = false;
    float mPlaceDistance = 1000;
    bool mLeftPending = false, mRightPending = false, mPlaceRightPending = false, mRotating = false;
    guiPoint mLeftPos, mRightPos, mLastMouse;
    float mBox[4] = {};
    double mLastLeftTime = -999.0;
    guiPoint mLastLeftPos{-1000, -1000};
    float mPulse = 0;  // the order icon's phase
    guiColorAnimation mPulseAnim;
    guiColorAnimPlayer mPulsePlayer{&mPulseAnim, nullptr, nullptr};
    guiFloatAnimation mWarnBlinkAnim;
    guiFloatAnimPlayer mWarnBlinkPlayer{&mWarnBlinkAnim, nullptr, nullptr};
    void StartAnimations();
    float mBlinkTime = -1;  // the information box's blink; < 0 when stopped
    TShip* mBlinkShip = nullptr;
    int mPlacementMode = 0;  // 1 move, 2 navigation point
    bool mFastTime = false;
    bool mLogWasOn = true;
    DebugPageChoice mDebug;
    // Ship information box.
    TShip* mInfoShip = nullptr;
    std::string mInfoText;
    float mInfoRevealed = 0, mInfoAlpha = 0, mInfoTimer = 0;
    bool mInfoFading = false;
    GRect4 mInfoBox;
    // Geometry.
    DTexture* mTexCrossHair = nullptr;
    guiVertexBuffer* mIconVb = nullptr;
    guiVertexBuffer* mPauseVb = nullptr;
    guiVertexBuffer* mInfoVb = nullptr;
    guiVertexBuffer* mBoxVb = nullptr;
    bool mHasIcon = false;
    bool mBatchSelect = false;  // a box selection adds its ships
    // Multiplayer chat: the input and the five lines shown above it.
    struct ChatLine {
        std::string Sender, Text;
        int State = 0;  // 1 showing, 0 fading
        float Timer = 0;
        guiVertexBuffer* NameVb = nullptr;
        VertexBufferList* TextList = nullptr;  // the text through the rich-text layout
        float Top = 0;                         // where the last layout put it
    };
    static constexpr int kChatLines = 5;
    guiEditor* mChatInput = nullptr;
    ChatLine mChat[kChatLines];
    uint32_t mChatSeen = 0;  // the chat history's lines already taken
    bool mChatDirty = false;
    // A multiplayer battle shows the own ship once it is in the battle.
    bool mCameraOnOwnShip = false;
    void LookAtOwnShip();
    void CreateChat();
    void UpdateChat(float dt);
    void LayoutChat();
    GMPGameResults* mResults = nullptr;
};

// The colour a race shows in: the player's own white, allies green,
// hostile races sand, others and no race grey.
uint32_t SideRelationColor(int race);
// Labels of the ship lists: the player's number, "?" for an undetected
// ship, else the letter of its index ("" without one).
std::string ShipMarkLabel(TShip* ship);
std::string ShipSquadLabel(TWeapon* squadron);
std::string CommandTargetLabel(TShip* ship);
// One of the ship's launchers of fighter squadrons still has craft.
bool HasSquadrons(TShip* ship);

// Registers the battle screen with the screen factory (id 3), its notices
// with the battle scene and the GSTACTICAL section with the scene's saved
// block. Called once at start-up by RegisterScreens.
void RegisterTacticalScreen();
