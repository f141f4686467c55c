#pragma once
// The enemy device panel GSTacEnemyDevices ("EDP") at the top edge, left
// of the enemy ship card: the devices of the focused foreign ship that the
// player's race has scanned, one category a tab (engines, supports,
// weapons, shield), as device buttons with health bars. A click marks the
// device as a target of the side of the first selected ship (or of the
// first selected squadron's carrier) and the caption throbs while the mark
// is set; a right click removes it. Launchers are not listed (the enemy
// ship list shows them as squadrons). Main thread only.

#include "newgui/buttons/guistatebutton.h"
#include "screens/tactical/panels/devicebutton.h"

class GSTacEnemyDevices;
class GSTactical;
class TShip;
class guiVertexBuffer;

class GSTacED_Tab : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacED_Tab(GSTacEnemyDevices* panel, int index);
    ~GSTacED_Tab() override;
    void SetupStates() override;
    bool GetPoint(const char* subname, guiPoint* out) override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;
    void OnClick() override;
    bool IsChecked() override;

private:
    GSTacEnemyDevices* mPanel;
    int mIndex;
    DTexture* mTex[3] = {};  // Tab, TabSel, TabHov
};

class GSTacED_Button : public GSTacDeviceButton {
public:
    QUARN_TYPE_TAG(GSTacDeviceButton)
    GSTacED_Button(GSTacEnemyDevices* panel, int index);
    void OnClick() override;
    void OnRightClick() override;
    void UpdateFromDevice(float dt) override;

private:
    GSTacEnemyDevices* mPanel;
    int mIndex;
};

class GSTacEnemyDevices : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kButtons = 25;
    explicit GSTacEnemyDevices(GSTactical* screen);
    ~GSTacEnemyDevices() override;

    void SetShip(TShip* ship);
    void SelectTab(int tab);
    GSTacED_Button* FindButton(const TDevice* device) const;
    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // The ship whose side marks a clicked device: the first selected ship
    // or the first selected squadron's carrier; null without a selection.
    static TShip* MarkingShip();
    // The caption of a device: its name as far as its type lets it be known.
    static std::string ScanCaption(const TDevice* device);

    TShip* Ship() const { return mShip; }
    int Count() const { return mCount; }
    int Columns() const { return mColumns; }
    int SelectedTab() const { return mTab; }
    GSTacED_Tab* Tab(int i) const { return mTabs[i]; }
    GSTacED_Button* Button(int i) const { return mButtonsList[i]; }

private:
    // A listed device of the category (launchers never are).
    bool Listed(const TDevice* d, int category) const;
    void Bind(int slot, TDevice* device);

    GSTactical* mScreen;
    TShip* mShip = nullptr;
    GSTacED_Tab* mTabs[4] = {};
    GSTacED_Button* mButtonsList[kButtons] = {};
    int mCount = 0;
    int mColumns = 4;
    int mTab = 0;
    int mCategory = 3;
    DTexture* mTexFade = nullptr;
    guiVertexBuffer* mFadeVb = nullptr;
    guiVertexBuffer* mFrameVb = nullptr;
    guiVertexBuffer* mTicksVb = nullptr;
};
