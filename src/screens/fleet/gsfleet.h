#pragma once
// fleet/: the campaign's fleet screen (screen 20). GSFleet frames a column
// of unit cards (GSFL_Ships, one GSFL_ShipCard per live ship of the
// player's fleet, "Rorediver" ships first, then by name) beside the
// selected ship turning in 3D (GSFL_ShipDisplay with its slot spots, page
// buttons and the ship and device information pages, gsflpanels.h), and
// below it either the captain and crew page (GSFL_ShipInfo: captain,
// skills and the skill point to spend, medals, officers) or the
// configuration panel (GSFL_ShipConfig, config/: the refit of the ship).
// The script built-ins open the screen on a ship with changes pending and
// make one visit read-only. The rules that
// need no device are in fleetlogic.h. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "screens/fleet/config/shipconfig.h"
#include "screens/frame/gsbase.h"

class DTexture;
class GSFleet;
class GSFL_ShipDisplay;
class GSFL_ShipInfo;
class UNPC;
class UShip;
class guiQuarnProgressBar;
class guiQuarnScrollBar;

// Set by the script built-in for one visit: the captain page offers no
// skill point and the configuration panel takes no changes. The fleet
// screen's destructor clears it.
extern uint8_t FleetScreenReadOnly;

// Textures of the screen frame (BuildFleetFrame below).
constexpr int kFleetFrameTextures = 12;

class GSFL_BackBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GSFL_BackBtn(GSFleet* owner);
    ~GSFL_BackBtn() override;
    void SetupStates() override;
    void OnClick() override;

private:
    GSFleet* mOwner;
    DTexture* mTex[2] = {};  // normal, hover (held while the button lives)
};

class GSFL_ShipCard : public guiListItem {
public:
    static const TypeTag Class;
    GSFL_ShipCard(guiList* list, GSFleet* owner, UShip* ship);
    ~GSFL_ShipCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mName.c_str(); }
    float GetHeight() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint&, my_string&) override {}
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    UShip* Ship() const { return mShip; }
    bool HasCaptain() const { return mHasCaptain; }
    float HullFraction() const { return mHull; }
    // The shown hull percentage ("99%").
    const std::string& HullText() const { return mHullText; }
    uint8_t SkillPoint() const { return mSkillPoint; }
    DTexture* Icon() const { return mIcon; }
    DTexture* Portrait() const { return mPortrait; }
    guiQuarnProgressBar* HullBar() const { return mBar; }

private:
    GSFleet* mOwner;
    UShip* mShip;
    std::string mName, mCaptainName, mHullText;
    uint8_t mSkillPoint = 0;
    float mHull = 1;
    uint32_t mPoints = 0;
    int mCrewLevel = 1;
    bool mHasCaptain = false;
    DTexture* mTex[7] = {};  // left, tile, right, the three "_Sel", skill mark
    DTexture* mIcon = nullptr;
    std::string mIconName;
    DTexture* mPortrait = nullptr;
    VertexBufferList mBack{false};
    guiVertexBuffer *mIconBuf, *mPortraitBuf, *mNameBuf, *mCaptainBuf, *mSkillBuf, *mLevelLabelBuf, *mLevelBuf,
        *mHullTextBuf, *mPointsLabelBuf, *mPointsBuf;
    guiQuarnProgressBar* mBar;
};

class GSFL_Ships : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    explicit GSFL_Ships(GSFleet* owner);
    bool QueryDrop(guiControl*, intptr_t, const guiPoint&, MouseDef**) override { return false; }
    void OnDrop(guiControl*, intptr_t, const guiPoint&) override {}
    // Cards for the live ships of the player's fleet, sorted.
    void Fill();
    GSFL_ShipCard* Card(int i) const { return static_cast<GSFL_ShipCard*>(Item(i)); }
    GSFL_ShipCard* CardOf(const UShip* ship) const;

private:
    GSFleet* mOwner;
    guiQuarnScrollBar* mBar = nullptr;
};

class GSFleet : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    // The message source is the game object unless one is given (tests).
    explicit GSFleet(guiMessageSource* source = nullptr);
    ~GSFleet() override;

    // The one fleet screen (null while none exists).
    static GSFleet* Instance;
    // The script built-in's entry: switches the world view to the fleet
    // screen unless it shows it already (not on a dedicated server), then
    // opens it on the ship.
    static void Open(UShip* ship, bool allowUndo);
    // Cheat word "QZ" adds this many resource points.
    static constexpr uint32_t kCheatPoints = 100;

    void OpenOnShip(UShip* ship, bool allowUndo);
    void SelectShip(UShip* ship);
    void SetPage(int page);
    bool HandleCheatCode(const char* word);
    // The back button's action: the star map with a system view, else the
    // galaxy screen.
    void GoBack();

    UShip* SelectedShip = nullptr;
    int Page = 0;

    GSFL_Ships* Ships() const { return mShips; }
    GSFL_ShipDisplay* Display() const { return mDisplay; }
    GSFL_ShipInfo* Info() const { return mInfo; }
    GSFL_ShipConfig* Config() const { return mConfig; }
    GSFL_BackBtn* BackButton() const { return mBack; }
    const std::string& Title() const { return mTitle; }

    // guiScreen / GSBase
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnTypedCommand(const char* word) override { return HandleCheatCode(word); }
    bool IsCommandEnabled(const char* command) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void GetTutorialMargins(GRect4& out) override { out = GRect4{}; }

private:
    DTexture* mTex[kFleetFrameTextures] = {};
    VertexBufferList mFrame{false};
    guiVertexBuffer* mBackground = nullptr;
    guiVertexBuffer* mTitleBuf = nullptr;
    std::string mTitle;
    GSFL_Ships* mShips = nullptr;
    GSFL_ShipDisplay* mDisplay = nullptr;
    GSFL_ShipInfo* mInfo = nullptr;
    GSFL_ShipConfig* mConfig = nullptr;
    GSFL_BackBtn* mBack = nullptr;
};

// The frame of the fleet screen, which the multiplayer ship configuration
// screen has too: the pipes around the unit-card column with its title
// plate and gap for the back button, the knotted pipes around the right
// side. The textures are loaded (required) and the pieces laid out for a
// screen of W x H; the layout gives the title's centre x, and
// FleetFrameTitleY its centre y.
void LoadFleetFrameTextures(DTexture* (&tex)[kFleetFrameTextures]);
float BuildFleetFrame(VertexBufferList& frame, DTexture* const (&tex)[kFleetFrameTextures], float W, float H,
                      float backWidth);
float FleetFrameTitleY(DTexture* const (&tex)[kFleetFrameTextures]);

// Registers the fleet screen (20) with the screen factory and the script
// built-ins' entries.
void RegisterFleetScreen();
