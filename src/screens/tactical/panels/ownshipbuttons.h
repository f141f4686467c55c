#pragma once
// The own ship buttons GSTacOwnShipButtons ("OSB") beside the own ship
// panel: information (the objectives panel), manual control and repair.
// Manual and repair work only with exactly one selected ship and while the
// scene allows their panel; information only in single player while the
// scene allows the objectives panel. The squadron panel (squadronpanel.h)
// carries its own information button. Main thread only.

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class GSTacOwnShipButtons;
class TShip;

class GSTacOSB_Btn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacOSB_Btn(GSTacOwnShipButtons* buttons, int index);
    ~GSTacOSB_Btn() override;
    void SetupStates() override;
    bool GetPoint(const char* subname, guiPoint* out) override;
    void OnClick() override;
    bool IsChecked() override;

private:
    GSTacOwnShipButtons* mButtons;
    int mIndex;
    DTexture* mTex[5] = {};  // normal, hover, selected, disabled, icon
};

class GSTacOwnShipButtons : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacOwnShipButtons(GSTactical* screen);
    ~GSTacOwnShipButtons() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTactical* Owner() const { return mScreen; }
    // The one selected ship, or null; the screen writes it with the selection.
    TShip* mShip = nullptr;
    GSTacOSB_Btn* InfoButton() const { return mInfo; }
    GSTacOSB_Btn* ManualButton() const { return mManual; }
    GSTacOSB_Btn* RepairButton() const { return mRepair; }

private:
    GSTactical* mScreen;
    GSTacOSB_Btn* mManual = nullptr;
    GSTacOSB_Btn* mRepair = nullptr;
    GSTacOSB_Btn* mInfo = nullptr;
    guiVertexBuffer* mPipe = nullptr;
    DTexture* mTexPipe = nullptr;
};
