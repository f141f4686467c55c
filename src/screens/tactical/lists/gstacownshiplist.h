#pragma once
// The own ship list: the HUD column at the top left of the battle screen
// that lists the player's ships, each with its class icon, name, number,
// the number its order aims at, hull (or reserve) and shield bars and up
// to four warning icons; under a carrier one row per squadron it carries,
// under a station the station's other ships, as a tree that collapses.
// Above the rows a bar of four group buttons and a bar with the sort key
// and direction. The list follows the battle every frame (ships come, go
// and change), keeps itself sorted and turns pointing and clicking into
// the battle screen's hover, selection and order operations; its
// selection marks mirror the battle screen's selection.
// The battle screen makes one panel and keeps it for the program's life.
// Main thread only.

#include <cstdint>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/lists/shiplistrow.h"
#include "screens/tactical/lists/shiplistrules.h"

class GSTacOwnShipList;
class GSTacOSL_ShipList;
class guiQuarnScrollBar;

class GSTacOSL_ShipListItem : public GSTacShipRow {
public:
    GSTacOSL_ShipListItem(GSTacOSL_ShipList* list, int kind);
    ~GSTacOSL_ShipListItem() override;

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

    // Values from the battle (every frame, and when the row is bound).
    void Refresh();

private:
    void BuildShip();
    void BuildSquadron();
    void TreeLine(float middle, float reach);
    // The warning icon under an absolute point, -1 for none.
    GSTacOSL_ShipList* mOwner;
    mutable std::string mPathName;
    // The row of a squadron with a target was logged with its place.
    bool mPlacedLogged = false;
    DTexture* mTexSel = nullptr;
    DTexture* mTexMinus = nullptr;
    DTexture* mTexPlus = nullptr;
};

class GSTacOSL_ShipList : public GSTacShipRowList {
public:
    QUARN_TYPE_TAG(GSTacShipRowList)
    GSTacOSL_ShipList(GSTacOwnShipList* panel, const guiRect& rect);

    GSTacOSL_ShipListItem* GetShipItem(TShip* ship);
    GSTacOSL_ShipListItem* FindShipItem(TShip* ship) const;
    GSTacOSL_ShipListItem* GetSquadronItem(TShip* ship, TWeapon* squadron);
    GSTacOSL_ShipListItem* FindSquadronItem(TWeapon* squadron) const;
    // Every row of the ship becomes free (its ship left the battle).
    void ReleaseShip(TShip* ship);
    // A squadron's row becomes free; its carrier row counts one less.
    void ReleaseSquadron(TWeapon* squadron);
    TShip* FirstListedShip() const;
    // Puts the rows in the list's order (own ships by the sort key).
    void SortRows();
    GSTacOSL_ShipListItem* Row(int32_t i) const { return static_cast<GSTacOSL_ShipListItem*>(Item(i)); }
    GSTacOwnShipList* Panel() const { return mPanel; }

private:
    GSTacOSL_ShipListItem* Take(int kind);
    GSTacOwnShipList* mPanel;
};

class GSTacOSL_GroupBtn : public guiStateButton {
public:
    GSTacOSL_GroupBtn(GSTacOwnShipList* panel, int index, const guiRect& rect);
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;
    bool IsChecked() override;
    void OnClick() override;
    void OnUpdate(float dt, bool before) override;

private:
    GSTacOwnShipList* mPanel;
    int mIndex;
};

class GSTacOSL_SortBtn : public guiStateButton {
public:
    GSTacOSL_SortBtn(GSTacOwnShipList* panel, const guiRect& rect);
    void SetupStates() override;
    void OnClick() override;
    void OnUpdate(float dt, bool before) override;

private:
    GSTacOwnShipList* mPanel;
    int mShown = -1;
};

class GSTacOSL_SortDirBtn : public guiStateButton {
public:
    GSTacOSL_SortDirBtn(GSTacOwnShipList* panel, const guiRect& rect);
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSTacOwnShipList* mPanel;
};

class GSTacOwnShipList : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOwnShipList(GSTactical* owner);
    ~GSTacOwnShipList() override;

    // The panel's frame lets the pointer through to the battle; only its
    // buttons, scroll bar and rows take it.
    bool HitTest(const guiPoint&) override { return false; }
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // A tutorial arrow points at the middle of the list's right edge.
    bool GetPoint(const char* subname, guiPoint* out) override;

    // The row maintenance of one frame (after the rows refreshed).
    void Maintain();
    // The ship of the first listed row whose number is the index, or null.
    TShip* FindShipByIndex(int index) const;
    GSTacOSL_ShipList* List() const { return mList; }
    GSTactical* Owner() const { return mOwner; }
    GSTacOSL_GroupBtn* GroupButton(int i) const { return i >= 0 && i < 4 ? mGroupBtns[i] : nullptr; }
    GSTacOSL_SortBtn* SortButton() const { return mSortBtn; }
    GSTacOSL_SortDirBtn* SortDirButton() const { return mSortDirBtn; }
    // The warnings' blink level (the battle screen's; 1 without one).
    float BlinkLevel() const { return mBlinkSource ? *mBlinkSource : 1.0f; }
    void SetBlinkSource(const float* level) { mBlinkSource = level; }
    DTexture* Texture(int i) const { return mTex[i]; }

    enum : int {
        kMarginTop, kMarginTile, kMarginBottom, kGroupLeft, kGroupTile, kGroupRight, kGrpBtn, kSortLeft, kSortTile,
        kSortRight, kSortBtn, kSortDirBtn, kListBottomEnd, kGrpBtnSel, kSortDirHover, kArrowUp, kArrowDown, kTextures
    };

private:
    void Layout();
    void UpdateHeight();
    GSTactical* mOwner;
    DTexture* mTex[kTextures] = {};
    GSTacOSL_GroupBtn* mGroupBtns[4] = {};
    GSTacOSL_SortBtn* mSortBtn = nullptr;
    GSTacOSL_SortDirBtn* mSortDirBtn = nullptr;
    guiQuarnScrollBar* mScrollBar = nullptr;
    GSTacOSL_ShipList* mList = nullptr;
    std::string mCaption;
    VertexBufferList mFrame{true};
    guiVertexBuffer* mCaptionVb = nullptr;
    guiVertexBuffer* mEdgeLine = nullptr;
    const float* mBlinkSource = nullptr;
};
