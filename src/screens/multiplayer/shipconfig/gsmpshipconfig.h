#pragma once
// The multiplayer ship configuration screen (screen 14): the ships one
// player commands in the running battle as a column of unit cards (class
// icon, hull bar and percentage, name, the player's face and name), the
// chosen ship turning in the ship display (GMPSC_ShipDisplay) and the
// multiplayer configuration panel below it, which sends the player's
// changes to the host. Every device installed on or removed from the shown
// battle ship, whoever caused it, is mirrored into the display's preview
// at once. The lobby's ship-configuration button chooses the player
// (GSMP_ShipConfig::ConfiguredPlayer) and opens the screen; Back and
// Backspace return to the previous screen. A player without ships gets an
// empty card column and an empty display. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "screens/fleet/gsfleet.h"
#include "screens/fleet/gsflpanels.h"
#include "screens/frame/gsbase.h"

class DTexture;
class GMPSC_ShipConfig;
class GSMP_ShipConfig;
class TBattle;
class TDevice;
class TShip;
class UDevice;
class UShip;
class guiQuarnProgressBar;
class guiQuarnScrollBar;
struct MPPlayerSlot;

class GMPSC_ShipCard : public guiListItem {
public:
    static const TypeTag Class;
    GMPSC_ShipCard(GSMP_ShipConfig* screen, TShip* ship);
    ~GMPSC_ShipCard() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mName.c_str(); }
    float GetHeight() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint&, my_string&) override {}
    // Follows the battle every frame: hull, names, face.
    void Update(float dt) override { Refresh(); }
    void Refresh();
    void Draw() override;
    void Rebuild() override;

    TShip* Ship() const { return mShip; }
    float HealthFraction() const { return mHealth; }
    // The shown percentage ("50%").
    const std::string& HealthText() const { return mHealthText; }
    const std::string& PlayerName() const { return mPlayerName; }
    DTexture* Icon() const { return mIcon; }
    guiQuarnProgressBar* HealthBar() const { return mBar; }

private:
    GSMP_ShipConfig* mScreen;
    TShip* mShip;
    std::string mName, mPlayerName, mHealthText, mIconName;
    float mHealth = 1;
    DTexture* mTex[6] = {};  // left, tile, right and their "_Sel" forms
    DTexture* mIcon = nullptr;
    DTexture* mFace = nullptr;
    VertexBufferList mBack{false};
    guiVertexBuffer *mIconBuf, *mFaceBuf, *mNameBuf, *mPlayerBuf, *mHealthBuf;
    guiQuarnProgressBar* mBar;
};

// The unit-card column with the outline of the battle picture below it.
class GMPSC_Ships : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    explicit GMPSC_Ships(GSMP_ShipConfig* screen);
    ~GMPSC_Ships() override;
    bool QueryDrop(guiControl*, intptr_t, const guiPoint&, MouseDef**) override { return false; }
    void OnDrop(guiControl*, intptr_t, const guiPoint&) override {}
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // A card for every ship of the battle scene owned by the configured
    // player, in the scene's order.
    void FillCards();
    // The ship's card goes at once (the ship is leaving).
    void DropCard(const TShip* ship);
    GMPSC_ShipCard* Card(int i) const { return static_cast<GMPSC_ShipCard*>(Item(i)); }

private:
    GSMP_ShipConfig* mScreen;
    guiQuarnScrollBar* mBar = nullptr;
    guiVertexBuffer* mOutline = nullptr;
};

class GMPSC_BackBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GMPSC_BackBtn(GSMP_ShipConfig* screen);
    ~GMPSC_BackBtn() override;
    void SetupStates() override;
    void OnClick() override;

private:
    GSMP_ShipConfig* mScreen;
    DTexture* mTex[2] = {};
};

// The display of the configured battle ship; its preview mirrors the
// devices installed on and removed from that ship.
class GMPSC_ShipDisplay : public GSFL_ShipDisplayBase {
public:
    QUARN_TYPE_TAG(GSFL_ShipDisplayBase)
    explicit GMPSC_ShipDisplay(GSMP_ShipConfig* screen);
    bool OnButtonUp(const guiPoint& p, uint8_t code, int32_t mods) override { return OnButtonDown(p, code, mods); }
    // The configured ship is shown anew (the preview's old ship goes).
    void ShowShip();
    // The preview's battle ship (null without preview or ship).
    TShip* PreviewShip() const;
    // A device was installed on / is being removed from a battle ship: the
    // preview follows when it shows that ship's stored ship.
    void MirrorInstalled(TShip* ship, UDevice* device);
    void MirrorRemoved(TDevice* device);

protected:
    UShip* Shown() const override;

private:
    GSMP_ShipConfig* mScreen;
};

class GSMP_ShipConfig : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    // The message source is the game object unless one is given (tests).
    explicit GSMP_ShipConfig(guiMessageSource* source = nullptr);
    ~GSMP_ShipConfig() override;

    // The live screen (null while none exists).
    static GSMP_ShipConfig* Instance;
    // The player record whose ships are shown; set by the lobby.
    static MPPlayerSlot* ConfiguredPlayer;
    // The battle scene whose ships are configured (the world view's);
    // tests put their own in.
    static TBattle* (*BattleScene)();
    // Back to the previous screen (the world view's history).
    static void (*GoBack)();
    // The battle ships' device callbacks.
    static void OnDeviceInstalled(TShip* ship, UDevice* device);
    static void OnDeviceRemoved(TDevice* device);
    // A battle ship is leaving the scene (before its stored ship may go):
    // its card goes, and the preview lets go of its stored ship.
    static void OnShipLeaving(TShip* ship);

    // The configured player's record while it is one of the current
    // game's (a game that ended takes its records along), else null.
    static MPPlayerSlot* Player();
    // The record of the player owning the battle ship (null: none).
    static MPPlayerSlot* OwnerOf(const TShip* ship);

    // Makes the ship the configured one (a card was pressed); the same
    // ship again changes nothing.
    void SelectShip(TShip* ship);
    TShip* ConfiguredShip() const { return mShip; }
    // The configured ship left the battle: the first card's ship, if any.
    void ShipGone();

    GMPSC_Ships* Ships() const { return mShips; }
    GMPSC_ShipDisplay* Display() const { return mDisplay; }
    // The battle's live picture in the lower left (tests).
    const guiVertexBuffer* Picture() const { return mPicture; }
    GMPSC_ShipConfig* Config() const { return mConfig; }
    GMPSC_BackBtn* BackButton() const { return mBack; }
    const std::string& Title() const { return mTitle; }

    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void GetTutorialMargins(GRect4& out) override { out = GRect4{}; }
    void GetDialogMargins(GRect4& out) override { out = GRect4{}; }

private:
    TShip* mShip = nullptr;
    GMPSC_Ships* mShips = nullptr;
    GMPSC_ShipDisplay* mDisplay = nullptr;
    GMPSC_ShipConfig* mConfig = nullptr;
    GMPSC_BackBtn* mBack = nullptr;
    DTexture* mTex[kFleetFrameTextures] = {};
    VertexBufferList mFrame{false};
    guiVertexBuffer* mOverlay = nullptr;
    guiVertexBuffer* mPicture = nullptr;
    guiVertexBuffer* mTitleBuf = nullptr;
    std::string mTitle;
};

// Registers screen 14 with the screen factory and the battle ships' device
// callbacks.
void RegisterMPShipConfigScreen();
