#pragma once
// The move block GSTacMP_MovePanel ("MovePanel") at the right end of the
// manual panel: the ship's closing order (the target's mark and the own
// ship's icon on a distance scale over the universe's bands 3 and 4),
// three buttons that arm a closing order at range class 2, 3 or 4 (the
// next ship clicked in the battle view), a nine-stop slider for the speed
// factor (engines under automatic energy) and two bars of the current
// speed against the nominal one. The figures are free functions so that
// degenerate universes (a maximum speed factor of 100 %, equal band
// limits, a nominal speed of 0) stay at the ends instead of dividing by
// zero. Main thread only.

#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"

class DTexture;
class GSTacManualPanel;
class GSTacMP_MovePanel;
class TShip;
class guiQuarnProgressBar;
class guiQuarnSlider;
class guiVertexBuffer;

// The slider position (0..90, before snapping) of a speed factor, with M
// the universe's maximum speed factor.
float MoveSliderPosition(float factor, float maxFactor);
// The speed factor of slider stop 0..8.
float MoveStopFactor(int stop, float maxFactor);
// The own ship icon's offset on the distance scale for a distance d and
// the lower and upper distances of bands 3 and 4.
float MoveIconX(float d, float l3, float u3, float l4, float u4);
// The two bar values (power 0..1, over 0..M-1) of a speed against a
// nominal speed.
void MoveSpeedBars(int speed, int nominal, float maxFactor, float* power, float* over);

class GSTacMP_MoveBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacMP_MoveBtn(GSTacMP_MovePanel* panel, int index);
    ~GSTacMP_MoveBtn() override;
    void SetupStates() override;
    void OnUpdate(float dt, bool before) override;
    void OnClick() override;
    void OnRightClick() override;
    bool IsChecked() override;
    int Index;

private:
    // Leaves the button's own pick mode, or cancels the ship's closing at
    // the button's range: true when either was done.
    bool CancelModeOrClosing(TShip* ship);

    GSTacMP_MovePanel* mMovePanel;
    DTexture* mTex[4] = {};  // Btn, BtnSel, BtnHov, icon
};

class GSTacMP_MovePanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSTacMP_MovePanel(GSTacManualPanel* panel);
    ~GSTacMP_MovePanel() override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void GetDescription(const guiPoint& local, my_string& out) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTacManualPanel* mManualPanel;
    GSTacMP_MoveBtn* mButtons[3] = {};
    guiQuarnSlider* mSlider = nullptr;
    int mActiveIndex = -1;
    std::string mTargetLabel;
    int mSpeed = -1, mShownMaxSpeed = 0;
    float mShipIconX = 126;
    bool mSettingSlider = false;
    guiQuarnProgressBar* mPowerBar = nullptr;
    guiQuarnProgressBar* mOverBar = nullptr;

private:
    const char* RegionKey(const guiPoint& local) const;
    guiRect mSpeedRect;
    std::string mCaption, mPowerCaption, mSpeedCaption;
    guiVertexBuffer* mBkgVb = nullptr;
    guiVertexBuffer* mTitleVb = nullptr;
    guiVertexBuffer* mSpeedCapVb = nullptr;
    guiVertexBuffer* mPowerCapVb = nullptr;
    guiVertexBuffer* mNumbersVb = nullptr;
    guiVertexBuffer* mEnemyVb = nullptr;
    guiVertexBuffer* mShipVb = nullptr;
    DTexture* mTexBkg = nullptr;
    DTexture* mTexEnemy = nullptr;
    DTexture* mTexShip = nullptr;
};
