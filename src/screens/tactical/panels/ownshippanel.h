#pragma once
// Room tactical/panels: the battle HUD's panels in the lower left corner.
//
// The own ship panel GSTacOwnShipPanel ("OSP") shows what the player has
// selected of the own fleet: one ship (its name, class and captain's rank
// icons, hull and shield bars, a crew icon per NPC and the captain's
// portrait, whose hover opens a column of crew cards) or several ships at
// once (a header with the group number or the ship count). Under the head
// sit the energy panel (reserve bar, four category rows of three mode
// buttons), the fire panel (torpedo and missile counts with release
// switches) and the behaviour panel (four combat behaviours). Every switch
// acts on all shown ships through the ship's own setters with the player
// flag, so a multiplayer client sends requests and shows the change when
// the host's state returns. The panel collapses to head and behaviour with
// its switch, or by itself while the scene disables the energy and fire
// controls.
//
// The own ship buttons (ownshipbuttons.h), the squadron panel
// (squadronpanel.h) and the objectives panel (objectivespanel.h) live here
// too; panelsupport.h holds what they share. The battle screen makes each
// once and feeds it the selection. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/bars/guiprogressbar.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class GSTacOwnShipPanel;
class GSTacOSP_Head;
class GSTacOSP_SupportPanel;
class GSTacOSP_EnergyBar;
class GSTacOSP_TorpedoPanel;
class GSTacOSP_BehaviourPanel;
class TShip;
class UNPC;

// ---------------------------------------------------------------- head

class GSTacOSP_SwitchBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GSTacOSP_SwitchBtn(GSTacOSP_Head* head);
    ~GSTacOSP_SwitchBtn() override;
    void SetupStates() override;
    void OnClick() override;
    bool IsChecked() override;

private:
    GSTacOwnShipPanel* mPanel;
    DTexture* mTexUp = nullptr;
    DTexture* mTexDown = nullptr;
};

// The captain's portrait; resting the pointer on it opens the crew cards.
class GSTacOSP_NPCBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GSTacOSP_NPCBtn(GSTacOSP_Head* head);
    ~GSTacOSP_NPCBtn() override;
    void SetupStates() override;
    void UpdatePortrait();
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    DTexture* Face() const { return mFace; }
    const guiVertexBuffer* Shape() const { return mPortrait; }

private:
    GSTacOwnShipPanel* mPanel;
    GSTacOSP_Head* mHead;
    guiVertexBuffer* mPortrait = nullptr;
    DTexture* mFace = nullptr;  // borrowed from the NPC manager
    DTexture* mTexNorm = nullptr;
    DTexture* mTexHover = nullptr;
};

// One crew card: face, rank icon, name and three skills. A top-level
// control of the screen, so it may stand beside the own ship panel.
class GSTacOSP_NPCPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kNameChars = 64;
    GSTacOSP_NPCPanel(int index, GSTacOwnShipPanel* panel);
    ~GSTacOSP_NPCPanel() override;
    void SetNPC(UNPC* npc);
    void OnDraw(int phase) override;
    void Rebuild() override;

    UNPC* NPC() const { return mNPC; }
    int Index() const { return mIndex; }
    DTexture* RankIcon() const { return mTexRank; }
    DTexture* FaceTexture() const { return mTexFace; }
    // The name as laid out: upper-cased, at most 64 characters.
    const std::string& LaidOutName() const { return mName; }
    // The x of each skill value's centre (rows military, science,
    // engineering) of the last layout.
    float ValueCentre(int row) const { return mValueCentre[row]; }
    float CardHeight() const;

private:
    int mIndex;
    GSTacOwnShipPanel* mPanel;
    UNPC* mNPC = nullptr;
    std::string mCaptions[3];
    std::string mName;
    float mValueCentre[3] = {};
    DTexture* mTexBkg = nullptr;
    DTexture* mTexRank = nullptr;  // one reference, per NPC
    DTexture* mTexFace = nullptr;  // borrowed
    VertexBufferList mImages{true};
    guiVertexBuffer* mText[7] = {};
};

class GSTacOSP_Head : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kCards = 6;
    explicit GSTacOSP_Head(GSTacOwnShipPanel* panel);
    ~GSTacOSP_Head() override;

    float UpdateContent();
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // Places the crew cards in use in a column growing upwards from 220
    // pixels above the bottom edge (130 with a short own ship panel).
    void PlaceCrewPanels();
    void HideCrewPanels();

    GSTacOwnShipPanel* Panel() const { return mPanel; }
    GSTacOSP_SwitchBtn* Switch() const { return mSwitch; }
    GSTacOSP_NPCBtn* Portrait() const { return mPortrait; }
    GSTacOSP_NPCPanel* Card(int i) const { return mCards[i]; }
    int CrewCount() const { return mCrewCount; }
    float ContentHeight() const { return mContentHeight; }
    float TotalHeight() const { return mTotalHeight; }
    guiQuarnProgressBar& HullBar() { return mHullBar; }
    guiQuarnProgressBar& ShieldBar() { return mShieldBar; }
    bool ShowsShieldBar() const;
    DTexture* RankIcon() const { return mTexRank; }
    // The caption the head shows (before upper-casing).
    std::string Caption() const;

private:
    GSTacOwnShipPanel* mPanel;
    GSTacOSP_SwitchBtn* mSwitch = nullptr;
    GSTacOSP_NPCBtn* mPortrait = nullptr;
    GSTacOSP_NPCPanel* mCards[kCards] = {};
    guiQuarnProgressBar mHullBar{guiRect{0, 0, 100, 0}};
    guiQuarnProgressBar mShieldBar{guiRect{0, 0, 100, 0}};
    bool mRebuild = true;
    int mCrewCount = 0;
    float mContentHeight = 0, mTotalHeight = 0;
    bool mPanelsShiftedFor = false;
    VertexBufferList mFrame{true};
    guiVertexBuffer* mLine = nullptr;
    guiVertexBuffer* mCrewStrip = nullptr;
    guiVertexBuffer* mCaption = nullptr;
    guiVertexBuffer* mClassIconVb = nullptr;
    guiVertexBuffer* mRankIconVb = nullptr;
    DTexture* mTexPanelBkgI = nullptr;
    DTexture* mTexPanelBkgC = nullptr;
    DTexture* mTexPanelBkgH = nullptr;
    DTexture* mTexPanelBkgV = nullptr;
    DTexture* mTexNPCIcon = nullptr;
    DTexture* mTexClass = nullptr;  // one reference, per content
    DTexture* mTexRank = nullptr;   // one reference, per content
};

// ---------------------------------------------------------------- energy

class GSTacOSP_EnergyButton : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacOSP_EnergyButton(int type, GSTacOSP_EnergyBar* row);
    ~GSTacOSP_EnergyButton() override;
    void SetupStates() override;
    void OnClick() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // The LED lights on the button of the row's mode.
    bool LedLit() const;
    guiQuarnProgressBar& Gauge() { return mGauge; }
    float ModeValue() const { return mModeValue; }

private:
    GSTacOSP_EnergyBar* mRow;
    int mType;
    float mModeValue, mSegmentStart;
    guiVertexBuffer* mLed = nullptr;
    guiQuarnProgressBar mGauge{guiRect{0, 0, 10, 0}};
    DTexture* mTexLed = nullptr;
    DTexture* mTex = nullptr;
    DTexture* mTexHover = nullptr;
};

class GSTacOSP_EnergyBar : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    GSTacOSP_EnergyBar(GSTacOSP_SupportPanel* panel, int type);
    ~GSTacOSP_EnergyBar() override;
    // The click of a mode button: automatic control off, then the mode, on
    // every shown ship.
    void SetMode(int buttonType);
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTacOSP_SupportPanel* EnergyPanel() const { return mEnergyPanel; }
    int Type() const { return mType; }
    int Category() const;
    float Mode() const { return mMode; }
    float Level() const { return mLevel; }
    GSTacOSP_EnergyButton* Button(int i) const { return mButtons[i]; }
    // The caption as drawn: at most 8 characters.
    std::string ShownCaption() const { return mCaption.substr(0, 8); }

private:
    GSTacOSP_SupportPanel* mEnergyPanel;
    int mType;
    float mMode = 1.0f, mLevel = 0;
    GSTacOSP_EnergyButton* mButtons[3] = {};
    std::string mCaption;
    guiVertexBuffer* mBkg = nullptr;
    guiVertexBuffer* mCaptionVb = nullptr;
    DTexture* mTexBkg = nullptr;
};

class GSTacOSP_SupportPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOSP_SupportPanel(GSTacOwnShipPanel* panel);
    ~GSTacOSP_SupportPanel() override;
    float Arrange();
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTacOwnShipPanel* Panel() const { return mPanel; }
    GSTacOSP_EnergyBar* Row(int type) const { return mRows[type]; }
    guiQuarnProgressBar& ReserveBar() { return mReserve; }

private:
    GSTacOwnShipPanel* mPanel;
    guiVertexBuffer* mTop = nullptr;
    guiQuarnProgressBar mReserve{guiRect{0, 0, 100, 0}};
    DTexture* mTexTop = nullptr;
    GSTacOSP_EnergyBar* mRows[4] = {};
};

// ---------------------------------------------------------------- fire and behaviour

class GSTacOSP_TorpedoBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacOSP_TorpedoBtn(GSTacOSP_TorpedoPanel* panel, int value);
    ~GSTacOSP_TorpedoBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    // The ship's release flag of this button's kind (0 torpedoes, 1 missiles).
    int Flag() const { return mValue == 1 ? 0 : 1; }

private:
    GSTacOSP_TorpedoPanel* mFirePanel;
    int mValue;
    DTexture* mTex[4] = {};  // disabled, normal, checked, hover
};

class GSTacOSP_TorpedoPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOSP_TorpedoPanel(GSTacOwnShipPanel* panel);
    ~GSTacOSP_TorpedoPanel() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTacOwnShipPanel* Panel() const { return mPanel; }
    int TorpedoCount() const { return mTorpedoCount; }
    int MissileCount() const { return mMissileCount; }
    GSTacOSP_TorpedoBtn* TorpedoButton() const { return mTorpedoBtn; }
    GSTacOSP_TorpedoBtn* MissileButton() const { return mMissileBtn; }
    float BackgroundHeight() const;

private:
    GSTacOwnShipPanel* mPanel;
    GSTacOSP_TorpedoBtn* mTorpedoBtn = nullptr;
    GSTacOSP_TorpedoBtn* mMissileBtn = nullptr;
    int mTorpedoCount = 0, mMissileCount = 0;
    std::string mTorpedoCaption, mMissileCaption;
    guiVertexBuffer* mVb[5] = {};  // background, two captions, two counts
    DTexture* mTexBkg = nullptr;
};

class GSTacOSP_BehaviourBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacOSP_BehaviourBtn(GSTacOSP_BehaviourPanel* panel, int index);
    ~GSTacOSP_BehaviourBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    int Value() const { return mIndex + 1; }

private:
    GSTacOSP_BehaviourPanel* mBehaviourPanel;
    int mIndex;
    DTexture* mTex[5] = {};  // background, hover, selected; icon, selected icon
};

class GSTacOSP_BehaviourPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOSP_BehaviourPanel(GSTacOwnShipPanel* panel);
    ~GSTacOSP_BehaviourPanel() override;
    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTacOwnShipPanel* Panel() const { return mPanel; }
    GSTacOSP_BehaviourBtn* Button(int i) const { return mButtons[i]; }
    float BackgroundHeight() const;

private:
    GSTacOwnShipPanel* mPanel;
    std::string mCaption;
    guiVertexBuffer* mBkg = nullptr;
    guiVertexBuffer* mCaptionVb = nullptr;
    DTexture* mTexBkg = nullptr;
    GSTacOSP_BehaviourBtn* mButtons[4] = {};
};

// ---------------------------------------------------------------- the panel

class GSTacOwnShipPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOwnShipPanel(GSTactical* screen);
    ~GSTacOwnShipPanel() override;

    // Shows the ships (group: 0 a plain selection, n + 1 the stored group
    // n); an empty list hides the panel.
    void SetShips(const std::vector<TShip*>& ships, int group);
    void Arrange();
    void Hide(bool animate) override;
    void OnUpdate(float dt, bool before) override;
    // The ships' notice: a ship that leaves the battle is dropped at once.
    void ForgetShip(TShip* ship);

    // The one shown ship, or null when none or several are shown.
    TShip* Ship() const { return mShips.size() == 1 ? mShips[0] : nullptr; }
    const std::vector<TShip*>& Ships() const { return mShips; }
    int GroupNumber() const { return mGroupNumber; }
    bool Collapsed() const { return mCollapsed; }
    void SetCollapsed(bool on) { mCollapsed = on; }
    GSTactical* Owner() const { return mScreen; }
    float ScreenHeight() const;
    GSTacOSP_Head* Head() const { return mHead; }
    GSTacOSP_SupportPanel* Energy() const { return mEnergy; }
    GSTacOSP_TorpedoPanel* Fire() const { return mFire; }
    GSTacOSP_BehaviourPanel* Behaviour() const { return mBehaviour; }

private:
    GSTactical* mScreen;
    bool mCollapsed = false;
    std::vector<TShip*> mShips;
    int mGroupNumber = 0;
    GSTacOSP_Head* mHead = nullptr;
    GSTacOSP_SupportPanel* mEnergy = nullptr;
    GSTacOSP_TorpedoPanel* mFire = nullptr;
    GSTacOSP_BehaviourPanel* mBehaviour = nullptr;
};
