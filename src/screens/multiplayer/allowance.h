#pragma once
// The ship and device allowance popup of the game setup screen: for team A
// or B of the game being set up, its civilization, the ship types it may
// use (at most ten, ticked in a list) and its stock of each device type (a
// count 0..999 per type, changed with plus and minus, Ctrl for steps of
// five, or typed). The popup works on copies of the team records and
// writes them into the screen's settings only on OK. What the game file
// did not star (civilization, ship types, device stock) is shown locked.
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "net/mpsettings.h"
#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GBoxTitle;
class GComboBox;
class GMP_OKCancel;
class GSMP_Games;
class guiEditor;
class guiFrameBox;
class guiQuarnScrollBar;
class guiVertexBuffer;
class GMPGO_ShipDevPopup;

// A ship type row: class picture, name and a tick box.
class GMPGO_ShipItem : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GMPGO_ShipItem(GMPGO_ShipDevPopup* popup, int shipTypeIndex);
    ~GMPGO_ShipItem() override;
    // Shows ship type record i as a row just made for it would: a refill
    // takes over the rows of the last fill with their geometry.
    void Assign(int shipTypeIndex);

    float GetHeight() override;
    void OnMouseLeave() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;
    void Select();

    int Id() const { return mId; }
    bool Chosen() const { return mChosen; }
    bool BoxHovered() const { return mBoxHovered; }
    // Whether the row shows its tick mark (a tick, or a cross while another
    // type may be added).
    bool ShowsMark() const;
    // The tick box in row coordinates (from the last geometry build).
    guiRect TickBox() const;

private:
    GMPGO_ShipDevPopup* mPopup;
    int mId = 0;
    std::string mNameText;
    std::string mPictureName;  // the class picture mPicture was made from
    DTexture* mPicture = nullptr;
    bool mChosen = false;
    bool mBoxHovered = false;
    DTexture *mTexYES = nullptr, *mTexNO = nullptr;
    guiVertexBuffer *mOutline, *mPictureQuad, *mBar, *mBox, *mMark, *mName;
};

// A device type row: name, stock count, minus and plus.
class GMPGO_DeviceItem : public guiListItem {
public:
    static const TypeTag Class;
    static constexpr int kMaxCount = 999;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GMPGO_DeviceItem(GMPGO_ShipDevPopup* popup, int deviceTypeIndex);
    ~GMPGO_DeviceItem() override;
    // Shows device type i as a row just made for it would (see
    // GMPGO_ShipItem::Assign).
    void Assign(int deviceTypeIndex);

    float GetHeight() override { return 20; }
    void OnMouseLeave() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;
    void Select();

    int Index() const { return mIndex; }
    int Count() const { return mCount; }
    // Sets the count and the shown team's stock of the type.
    void SetCount(int n);
    bool EditRequest = false;
    // Which part the mouse is over: 0 none, 1 plus, 2 minus, 3 number.
    int HoverPart() const { return mHover; }
    // Row-local boxes of the plus, minus and number parts.
    guiRect PlusBox() const;
    guiRect MinusBox() const;
    guiRect NumberBox() const;

private:
    GMPGO_ShipDevPopup* mPopup;
    int mIndex = 0;
    std::string mNameText;
    int mCount = 0;
    int mHover = 0;
    DTexture *mTexPlus = nullptr, *mTexMinus = nullptr;
    guiFrameBox *mNameBox, *mNumberBox, *mPlusBox, *mMinusBox;
    guiVertexBuffer *mName, *mNumber, *mPlus, *mMinus;
};

class GMPGO_ShipDevTeamTab : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPGO_ShipDevTeamTab(GMPGO_ShipDevPopup* popup, int team, const guiPoint& at);
    ~GMPGO_ShipDevTeamTab() override;
    void OnClick() override;
    bool IsChecked() override;
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;
    int Team() const { return mTeam; }

private:
    GMPGO_ShipDevPopup* mPopup;
    int mTeam;
    std::string mCaption;
    DTexture *mTex = nullptr, *mTexHov = nullptr, *mTexSel = nullptr;
};

class GMPGO_ShipDevBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPGO_ShipDevBtn(GSMP_Games* screen, const guiRect& optionsBox);
    ~GMPGO_ShipDevBtn() override;
    void OnClick() override;
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;

private:
    GSMP_Games* mScreen;
    std::string mCaption;
    DTexture *mTex = nullptr, *mTexHov = nullptr;
};

class GMPGO_ShipDevPopup : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kMaxShipTypes = kMPShipTypes;
    GMPGO_ShipDevPopup(GSMP_Games* screen, const guiRect& rect);
    ~GMPGO_ShipDevPopup() override;

    void Open();
    void SelectTeam(int team);
    void SetCivilization(int choice);
    void FillShipList();
    void FillDeviceList();
    void ToggleShipType(int id);
    bool CanAddShipType() const;
    // Keys the screen passes on while the popup is shown; true when taken.
    bool OnKey(uint8_t key);
    // The screen's combo notification for the popup's four combos; true
    // when it was one of them.
    bool OnCombo(guiControl* combo);
    void OnCountEditKey(uint8_t key);
    // Places the count editor over a device row's number and focuses it.
    void OpenCountEditor(GMPGO_DeviceItem* row);

    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    bool ShipTypesEditable() const;
    bool DevTypeStockEditable() const;
    MPTeamSettings& ShownTeam() { return *mShown; }
    MPTeamSettings& TeamCopy(int team) { return team == 2 ? mTeamB : mTeamA; }
    int ShownTeamNumber() const { return mShownNumber; }
    int TeamCount() const { return mTeamCount; }
    int CivilizationFilter() const { return mCivFilter; }
    int ShipFilter() const { return mShipFilter; }
    int DeviceFilter() const { return mDeviceFilter; }
    int CurrentShipType = 0;
    int CurrentDeviceType = 0;
    GMPGO_ShipItem* CurrentShipRow = nullptr;
    GMPGO_DeviceItem* CurrentDeviceRow = nullptr;
    guiList* ShipList() const { return mShips; }
    guiList* DeviceList() const { return mDevices; }
    GComboBox* CivilizationCombo() const { return mCivCombo; }
    GComboBox* CivilizationFilterCombo() const { return mCivFilterCombo; }
    GComboBox* ShipFilterCombo() const { return mShipFilterCombo; }
    GComboBox* DeviceFilterCombo() const { return mDeviceFilterCombo; }
    GMPGO_ShipDevTeamTab* Tab(int team) const { return team == 2 ? mTabB : mTabA; }
    guiEditor* CountEditor() const { return mCountEditor; }
    GMP_OKCancel* Buttons() const { return mOKCancel; }
    const std::string& CountText() const { return mCountText; }
    const std::string& ShipHeaderCaption() const { return mShipCaption; }
    const std::string& DeviceHeaderCaption() const { return mDeviceCaption; }
    GSMP_Games* Screen() const { return mScreen; }

private:
    void UpdateCountLabel();
    int ChoiceIndex(int civilization) const;

    GSMP_Games* mScreen;
    MPTeamSettings mTeamA, mTeamB;
    MPTeamSettings* mShown = &mTeamA;
    int mShownNumber = 1;
    int mTeamCount = 1;
    int mCivFilter = -1;
    int mShipFilter = 0;
    int mDeviceFilter = 0;
    bool mUpdating = false;
    guiList *mShips = nullptr, *mDevices = nullptr;
    guiQuarnScrollBar *mShipBar = nullptr, *mDeviceBar = nullptr;
    GMPGO_ShipDevTeamTab *mTabA = nullptr, *mTabB = nullptr;
    GComboBox *mCivCombo = nullptr, *mCivFilterCombo = nullptr, *mShipFilterCombo = nullptr,
              *mDeviceFilterCombo = nullptr;
    guiVertexBuffer* mCountVb = nullptr;  // the count line above the ship list
    GMP_OKCancel* mOKCancel = nullptr;
    guiEditor* mCountEditor = nullptr;
    std::vector<guiListItem*> mSpareRows;  // a refill's rows of the last fill
    guiRect mShipZone, mDeviceZone, mShipArea, mDeviceArea;
    std::string mCountCaption, mCountText, mShipCaption, mDeviceCaption;
    guiFrameBox* mFrame = nullptr;
    GBoxTitle *mShipHeader = nullptr, *mDeviceHeader = nullptr;
};
