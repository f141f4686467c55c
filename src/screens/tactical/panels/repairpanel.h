#pragma once
// The repair panel GSTacRepairPanel ("QZ"): the order in which the crew of
// one own ship repairs its devices, while PanelMode is 2. Four framed
// blocks of device buttons with health bars (supports, weapons,
// generators, engines); each button shows the device's repair priority
// (1..3) in its box and blinks while the device is being repaired; a
// click steps the priority 1 -> 2 -> 3 -> 1 through the device's setter as
// the player (a client sends the request). Main thread only.

#include "screens/tactical/panels/devicebutton.h"

class GSTactical;
class GSTacRepairPanel;
class TShip;

class GSTacRP_Button : public GSTacDeviceButton {
public:
    QUARN_TYPE_TAG(GSTacDeviceButton)
    GSTacRP_Button(const char* name, guiControl* block, int index, bool twoColumns);
    void OnClick() override;
    void UpdateFromDevice(float dt) override;
    int mIndex;
};

// One block: kind 0 supports, 1 weapons, 2 generators, 3 engines.
class GSTacRP_Block : public GSTacOwnDevicePanel {
public:
    QUARN_TYPE_TAG(GSTacOwnDevicePanel)
    GSTacRP_Block(GSTacRepairPanel* panel, int kind);
    float GetPreferredHeight() override { return 101; }
    bool GetPoint(const char* subname, guiPoint* out) override;
    void Fill(TShip* ship);
    GSTacRP_Button* Button(int i) const { return i >= 0 && i < mCount ? mButtons[i] : nullptr; }
    int Shown() const { return mShown; }

    GSTacRepairPanel* mRepairPanel;
    const int mKind;

private:
    GSTacRP_Button* mButtons[10] = {};
    int mCount = 0;
    int mShown = 0;
};

class GSTacRepairPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacRepairPanel(GSTactical* screen);
    void SetShip(TShip* ship);

    GSTactical* mScreen;
    TShip* mShip = nullptr;
    GSTacRP_Block* mSupports = nullptr;
    GSTacRP_Block* mWeapons = nullptr;
    GSTacRP_Block* mEngines = nullptr;
    GSTacRP_Block* mGenerators = nullptr;
};
