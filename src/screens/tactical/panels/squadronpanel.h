#pragma once
// The squadron panel GSTacSquadronPanel ("SquadronPanel"): while the player
// selects squadrons it stands in the lower left corner instead of the own
// ship panel and shows the current squadron (a launcher and its crafts) as
// a row of at most five cells, one per launch group: the craft class's
// icon, a hull bar and the ammunition of the group's two weapons. Beside
// it the information button GSTacSP_InfoBtn opens the objectives panel
// (single player only). It only displays. Main thread only.

#include <string>

#include "newgui/bars/guiprogressbar.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class GSTacSquadronPanel;
class TWeapon;

class GSTacSP_InfoBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GSTacSP_InfoBtn(GSTacSquadronPanel* panel);
    ~GSTacSP_InfoBtn() override;
    void SetupStates() override;
    void OnClick() override;
    bool IsChecked() override;

private:
    GSTacSquadronPanel* mPanel;
    DTexture* mTex[4] = {};  // normal, hover, selected, icon
};

class GSTacSquadronPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kMaxCells = 5;
    explicit GSTacSquadronPanel(GSTactical* screen);
    ~GSTacSquadronPanel() override;

    // Fills the panel from mSquadron and shows it.
    void SetSquadron();
    void Hide(bool animate) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSTactical* Owner() const { return mScreen; }
    GSTacSP_InfoBtn* InfoButton() const { return mInfoButton; }
    int Cells() const { return mCells; }
    float CellWidth() const { return mCellWidth; }
    int Ammo1(int cell) const { return mAmmo1[cell]; }
    int Ammo2(int cell) const { return mAmmo2[cell]; }
    guiQuarnProgressBar& Bar(int cell) { return *mBars[cell]; }
    // The ammunition lines laid out for a cell at the last rebuild.
    const std::string& AmmoText(int cell) const { return mAmmoText[cell]; }

    // The launcher shown; the screen writes it before SetSquadron.
    TWeapon* mSquadron = nullptr;

private:
    int CountCells() const;

    GSTactical* mScreen;
    GSTacSP_InfoBtn* mInfoButton = nullptr;
    DTexture* mCraftIcon = nullptr;  // one reference
    int mCells = 0;
    float mCellWidth = 40;
    int mAmmo1[kMaxCells] = {-1, -1, -1, -1, -1}, mAmmo2[kMaxCells] = {-1, -1, -1, -1, -1};
    std::string mAmmoText[kMaxCells];
    VertexBufferList mBox{true};
    guiVertexBuffer* mText[2 * kMaxCells] = {};
    guiVertexBuffer* mIcons[kMaxCells] = {};
    guiQuarnProgressBar* mBars[kMaxCells] = {};
    DTexture* mTexPanelBkgI = nullptr;
    DTexture* mTexPanelBkgC = nullptr;
    DTexture* mTexPanelBkgH = nullptr;
    DTexture* mTexPanelBkgV = nullptr;
};
