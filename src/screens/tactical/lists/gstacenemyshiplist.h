#pragma once
// The enemy ship list: the HUD column at the top right of the battle
// screen that lists what the player can see of the other side: every
// foreign ship the player's race has detected, the squadrons of those
// ships it has scanned, the blocks of a station under the station, an
// undetected carrier whose craft are out (as an unknown row) and the
// scene's jump gates. What a row shows depends on what the player's race
// knows: an identified ship its class icon, name, race colour and bars;
// any other the unknown-ship image and text in grey. Pointing at a row
// makes its object the screen's hover target, a click focuses it (the
// enemy ship card shows it), a right click gives the current order against
// it and a double click turns the camera to it. The header holds the two
// panel switches (enemy devices, the card) and the sort key and direction.
// Hostile identified ships always lead and allied ships trail, whatever
// the key. The list is rebuilt from the scene every frame; the screen's
// removal notices hide rows at once. Main thread only.

#include <cstdint>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/lists/shiplistrow.h"
#include "screens/tactical/lists/shiplistrules.h"

class GSTacEnemyShipList;
class GSTacEnemyShipPanel;
class GSTacESL_ShipList;
class guiQuarnScrollBar;

class GSTacESL_ShipListItem : public GSTacShipRow {
public:
    GSTacESL_ShipListItem(GSTacESL_ShipList* list, int kind);
    ~GSTacESL_ShipListItem() override;

    const char* GetName() const override;
    void GetPoint(const char* rest, guiPoint* out) override;
    int FullHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    void GetDescription(const guiPoint& rowPoint, my_string& out) override;
    int HitTest(const guiPoint& absPoint) override;
    void Update(float dt) override;
    void Rebuild() override;

    void BindShip(TShip* ship);
    void BindGate(TGate* gate);
    void BindSquadron(TShip* carrier, TWeapon* squadron);
    void Refresh();

    // Relation rank of the row's object (gates 2); a separator line runs
    // above a row whose rank differs from the row above.
    int Rank = 2;
    bool SeparatorAbove = false;
    int Distance = -1;
    std::string DistanceText;
    // The row names where it stands after its binding, and again each time
    // the list's order moves it, in the log (scripted runs of the game find
    // the row there).
    bool Placed = false;
    float PlacedTop = 0;

private:
    void RefreshShip();
    void RefreshGate();
    void RefreshSquadron();
    void BuildShipOrGate();
    void BuildSquadron();
    void Connector(float middle, float reach);
    GSTacESL_ShipList* mOwner;
    mutable std::string mPathName;
    guiVertexBuffer* mDistanceVb = nullptr;
    DTexture* mTexSel = nullptr;
    DTexture* mTexMinus = nullptr;
    DTexture* mTexPlus = nullptr;
    DTexture* mTexUnknown = nullptr;
    DTexture* mTexGate = nullptr;
    DTexture* mTexGateOpen = nullptr;
};

class GSTacESL_ShipList : public GSTacShipRowList {
public:
    QUARN_TYPE_TAG(GSTacShipRowList)
    GSTacESL_ShipList(GSTacEnemyShipList* panel, const guiRect& rect);

    GSTacESL_ShipListItem* GetShipItem(TShip* ship);
    GSTacESL_ShipListItem* FindShipItem(TShip* ship) const;
    GSTacESL_ShipListItem* GetGateItem(TGate* gate);
    GSTacESL_ShipListItem* FindGateItem(TGate* gate) const;
    GSTacESL_ShipListItem* GetSquadronItem(TShip* carrier, TWeapon* squadron);
    GSTacESL_ShipListItem* FindSquadronItem(TWeapon* squadron) const;
    void RemoveShipItems(TShip* ship);
    void RemoveSquadronItem(TWeapon* squadron);
    void HideSquadronItems(TShip* ship);
    void SortRows();
    GSTacESL_ShipListItem* Row(int32_t i) const { return static_cast<GSTacESL_ShipListItem*>(Item(i)); }
    GSTacEnemyShipList* Panel() const { return mPanel; }

private:
    GSTacESL_ShipListItem* Take(int kind);
    GSTacEnemyShipList* mPanel;
};

// The two panel switches of the header: 0 the enemy device panel, 1 the
// enemy ship card.
class GSTacESL_PanelBtn : public guiStateButton {
public:
    GSTacESL_PanelBtn(GSTacEnemyShipList* panel, int which);
    ~GSTacESL_PanelBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    bool GetPoint(const char* subname, guiPoint* out) override;

private:
    GSTacEnemyShipList* mPanel;
    int mWhich;
    DTexture* mTex[3] = {};
};

class GSTacESL_SortBtn : public guiStateButton {
public:
    explicit GSTacESL_SortBtn(GSTacEnemyShipList* panel);
    ~GSTacESL_SortBtn() override;
    void SetupStates() override;
    void OnClick() override;
    void OnUpdate(float dt, bool before) override;

private:
    GSTacEnemyShipList* mPanel;
    DTexture* mTex[2] = {};
    int mShown = -1;
};

class GSTacESL_SortDirBtn : public guiStateButton {
public:
    explicit GSTacESL_SortDirBtn(GSTacEnemyShipList* panel);
    ~GSTacESL_SortDirBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSTacEnemyShipList* mPanel;
    DTexture* mTex[4] = {};
};

class GSTacEnemyShipList : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacEnemyShipList(GSTactical* owner);
    ~GSTacEnemyShipList() override;

    bool HitTest(const guiPoint&) override { return false; }
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    bool GetPoint(const char* subname, guiPoint* out) override;

    // Brings the rows up to date with the scene (every frame).
    void Refresh();
    GSTacESL_ShipList* List() const { return mList; }
    GSTactical* Owner() const { return mOwner; }
    // The card the info switch shows and hides (set by the screen).
    void SetCard(GSTacEnemyShipPanel* card) { mCard = card; }
    GSTacEnemyShipPanel* Card() const { return mCard; }
    GSTacESL_PanelBtn* DevicesBtn() const { return mDevicesBtn; }
    GSTacESL_PanelBtn* InfoBtn() const { return mInfoBtn; }
    GSTacESL_SortBtn* SortButton() const { return mSortBtn; }
    // The warning blink level the rows use (the battle screen's, when set).
    float BlinkLevel() const;
    void SetBlinkSource(const float* level) { mBlinkSource = level; }
    // The unknown-ship and unknown-entity texts.
    const std::string& UnknownShip() const { return mUnknownShip; }
    const std::string& UnknownEntity() const { return mUnknownEntity; }

private:
    void UpdateHeight();
    GSTactical* mOwner;
    GSTacEnemyShipPanel* mCard = nullptr;
    GSTacESL_PanelBtn* mDevicesBtn = nullptr;
    GSTacESL_PanelBtn* mInfoBtn = nullptr;
    GSTacESL_SortBtn* mSortBtn = nullptr;
    GSTacESL_SortDirBtn* mSortDirBtn = nullptr;
    guiQuarnScrollBar* mScrollBar = nullptr;
    GSTacESL_ShipList* mList = nullptr;
    enum : int { kMarginTop, kMarginTile, kMarginBottom, kBtnsBkg, kSortBkg, kEndLeft, kTextures };
    DTexture* mTex[kTextures] = {};
    VertexBufferList mFrame{true};
    guiVertexBuffer* mEndLine = nullptr;
    const float* mBlinkSource = nullptr;
    std::string mUnknownShip, mUnknownEntity;
};
