#pragma once
// The manual panel GSTacManualPanel ("MP"): direct control of one own ship
// while PanelMode is 1. Five blocks side by side: the shield (its button
// and up to three icons of the components switched on), up to ten weapons
// in two columns, five supports, five engines and the move block
// (movepanel.h). A click toggles a shield, support or engine, a right
// click switches it off; a weapon click selects it for manual fire (the
// screen then waits for a target click and calls FireManualWeapons). Every
// switch drops the ship's order and goes through the device setters as
// the player. Main thread only.

#include "screens/tactical/panels/devicebutton.h"

class GSTactical;
class GSTacManualPanel;
class GSTacMP_MovePanel;
class TShip;
class Vars;

class GSTacMP_Block;

// A shield, support or engine button (mIndex -1 for the shield).
class GSTacMP_DeviceBtn : public GSTacDeviceButton {
public:
    QUARN_TYPE_TAG(GSTacDeviceButton)
    GSTacMP_DeviceBtn(GSTacMP_Block* block, int index, bool shield);
    void OnClick() override;
    void OnRightClick() override;
    void UpdateFromDevice(float dt) override;
    int mIndex;

private:
    bool mShield;
};

class GSTacMP_WeaponBtn : public GSTacDeviceButton {
public:
    QUARN_TYPE_TAG(GSTacDeviceButton)
    GSTacMP_WeaponBtn(GSTacMP_Block* block, int index);
    void OnClick() override;
    void OnRightClick() override;
    void UpdateFromDevice(float dt) override;
    int mIndex;
    bool mSelected = false;
};

// One device block: kind 0 shield, 1 weapons, 2 supports, 3 engines.
class GSTacMP_Block : public GSTacOwnDevicePanel {
public:
    QUARN_TYPE_TAG(GSTacOwnDevicePanel)
    GSTacMP_Block(GSTacManualPanel* panel, int kind);
    ~GSTacMP_Block() override;
    float GetPreferredHeight() override;
    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void GetDescription(const guiPoint& local, my_string& out) override;

    // Fills the buttons from the ship's devices of the block.
    void Fill(TShip* ship);
    GSTacDeviceButton* Button(int i) const { return i >= 0 && i < mCount ? mButtons[i] : nullptr; }
    int ButtonCount() const { return mCount; }
    int Shown() const { return mShown; }
    // Shield rows: the components shown (1..5), in row order.
    int RowCount() const { return mRowCount; }
    int RowComponent(int row) const;

    GSTacManualPanel* mManualPanel;
    const int mKind;

private:
    int RowAt(const guiPoint& local) const;
    GSTacDeviceButton* mButtons[10] = {};
    int mCount = 0;
    int mShown = 0;
    // Shield components.
    int mRowCount = 0;
    int mRowComponents[3] = {};
    guiRect mRowRects[3];
    DTexture* mTexParts[5] = {};
    guiVertexBuffer* mRowLines[3] = {};
    guiVertexBuffer* mRowIcons[3] = {};
};

class GSTacManualPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacManualPanel(GSTactical* screen);
    ~GSTacManualPanel() override;

    void SetShip(TShip* ship);
    // Ends the target mode and deselects every weapon.
    void ReleaseWeapons();
    // Gives the target to every weapon waiting for one (blinking).
    void FireManualWeapons(Vars* target);

    GSTactical* mScreen;
    TShip* mShip = nullptr;
    GSTacMP_Block* mShield = nullptr;
    GSTacMP_Block* mWeapons = nullptr;
    GSTacMP_Block* mSupports = nullptr;
    GSTacMP_Block* mEngines = nullptr;
    GSTacMP_MovePanel* mMove = nullptr;
};
