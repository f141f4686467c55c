#pragma once
// The fleet screen's right-hand panels: the ship display (the selected
// ship turning in 3D over a grid, its name and type, pulsing spots on the
// highlighted device slot, the page buttons) with the ship and device
// information pages at its right edge, and the captain and crew page below
// it (captain panel with skills, skill point and medals; officers tab).
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "screens/fleet/fleetlogic.h"

class DTexture;
class GSFleet;
class GSFL_DeviceInfo;
class GSFL_ShipDisplay;
class GSFL_ShipInfo;
class GSFL_SICaptain;
class TShipViewer;
class UDeviceType;
class UNPC;
class UShip;
class guiLabel;
class guiQuarnScrollBar;
class guiTextScroller;

// The still face of a captain or officer; none without the NPC manager or
// for a face outside its table.
DTexture* CaptainFace(const UNPC* npc);
// The unit cards' icon of a ship class, "Gui\Fleet\ShipIcons\<class>" (a
// reference for the caller); none, logged, for a class without an icon or
// a name that would leave the icon folder.
DTexture* ShipClassIcon(const std::string& cls);

// ---------------------------------------------------------------- ship display

class GSFL_SDPageBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SDPageBtn(GSFL_ShipDisplay* display, int index);
    ~GSFL_SDPageBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSFL_ShipDisplay* mDisplay;
    int mIndex;
    DTexture* mTex[3] = {};  // normal, hover, selected (held while the button lives)
};

// The ship display both configuration screens share: a grid-lined box in
// which the preview (TShipViewer) turns the shown ship, its name and type
// in the corner, pulsing spots on the mount points of the selected slot
// (at most kMaxSpots: a slot with more marks its first ones and says so
// once in the log) and the information pages as its child at the right.
// The screens say which ship is shown.
class GSFL_ShipDisplayBase : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr int kMaxSpots = 20;
    // Places itself at {325, 18, w - 28, h * 280 / 768 + 18} of the screen.
    explicit GSFL_ShipDisplayBase(guiScreen* screen);
    ~GSFL_ShipDisplayBase() override;

    // Makes the preview viewer on the area (screen pixels); null when the
    // program has no scene device. Tests replace it.
    static TShipViewer* (*MakeViewer)(float x, float y, float w, float h);

    void GetTooltip(const guiPoint& local, my_string& out) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override { return OnButtonDown(p, button, mods); }
    void OnUpdate(float dt, bool before) override;
    void Rebuild() override;
    void OnDraw(int phase) override;

    GSFL_DeviceInfo* Pages() const { return mPages; }
    TShipViewer* Viewer() const { return mViewer; }
    const guiRect& PreviewArea() const { return mPreview; }
    const fleet::Pulse& SpotPulse() const { return mPulse; }
    // Spots laid out at the last rebuild, the colour they were drawn in and
    // their quads.
    int SpotCount() const { return mSpotCount; }
    uint32_t SpotColour() const { return mSpotColour; }
    const guiVertexBuffer* Spot(int i) const { return mSpots[i]; }
    const std::string& NameLine() const { return mName; }
    const std::string& TypeLine() const { return mType; }

protected:
    // The ship shown (null: only the grid, the band and the outline).
    virtual UShip* Shown() const = 0;
    // Name and type lines, information pages and preview for the ship.
    void ShowShipOf(UShip* ship);

private:
    GSFL_DeviceInfo* mPages = nullptr;
    TShipViewer* mViewer = nullptr;
    guiRect mPreview;
    std::string mName, mType;
    fleet::Pulse mPulse;
    int mSpotCount = 0;
    uint32_t mSpotColour = 0;
    // The slot whose surplus mount points were logged last.
    const void* mOverflowLogged = nullptr;
    DTexture* mTexSpot;
    guiVertexBuffer *mGrid, *mOutline, *mBkg, *mNameBuf, *mTypeBuf;
    guiVertexBuffer* mSpots[kMaxSpots] = {};
};

// The fleet screen's display: the selected campaign ship, with the page
// buttons on their background.
class GSFL_ShipDisplay : public GSFL_ShipDisplayBase {
public:
    QUARN_TYPE_TAG(GSFL_ShipDisplayBase)
    explicit GSFL_ShipDisplay(GSFleet* owner);
    ~GSFL_ShipDisplay() override;

    void SetShip();
    void OnDraw(int phase) override;
    void Rebuild() override;

    GSFleet* Owner() const { return mOwner; }

protected:
    UShip* Shown() const override;

private:
    GSFleet* mOwner;
    GSFL_SDPageBtn* mButtons[2] = {};
    DTexture* mTexPageBkg;
    guiVertexBuffer* mPageBkg;
};

// ---------------------------------------------------------------- information pages

class GSFL_DevInfoItem : public guiListItem {
public:
    static const TypeTag Class;
    enum Kind { Title = 0, Paragraph = 1, Picture = 2, LabelText = 3, LabelRating = 4 };
    // A picture item takes its own reference to the texture.
    GSFL_DevInfoItem(int kind, float margin, const std::string& label, const std::string& value, int rating,
                     DTexture* picture = nullptr);
    ~GSFL_DevInfoItem() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override;
    void GetTooltip(const guiPoint&, my_string& out) override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    int ItemKind() const { return mKind; }
    const std::string& Label() const { return mLabel; }
    const std::string& Value() const { return mValue; }
    int Rating() const { return mRating; }
    DTexture* PictureTexture() const { return mPicture; }

private:
    int mKind;
    float mMargin;
    std::string mLabel, mValue;
    int mRating;
    float mContent = 0, mReported = 0;
    DTexture* mPicture;
    DTexture *mBox0, *mBox1;
    guiVertexBuffer *mText, *mValueBuf, *mPictureBuf;
    guiVertexBuffer* mBoxes[6] = {};
    VertexBufferList mParagraph{false};
};

class GSFL_DeviceInfo : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSFL_DeviceInfo(guiControl* parent);
    ~GSFL_DeviceInfo() override;
    void ShowShipInfo(UShip* ship);
    void ShowDeviceInfo(UDeviceType* type);
    void OnDraw(int phase) override;
    void Rebuild() override;

    UShip* ShownShip() const { return mShip; }
    UDeviceType* ShownDevice() const { return mDevice; }
    guiList* Items() const { return mList; }
    // How often a page was built (a repeated request builds none).
    int Builds() const { return mBuilds; }
    const std::string& TitleText() const { return mTitleText; }

private:
    void Clear(const std::string& title);
    UShip* mShip = nullptr;
    UDeviceType* mDevice = nullptr;
    guiList* mList = nullptr;
    guiQuarnScrollBar* mBar = nullptr;
    std::string mTitleText;
    int mBuilds = 0;
    guiVertexBuffer *mTitle, *mBkg, *mOutline;
};

// ---------------------------------------------------------------- captain and crew page

class GSFL_SIBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SIBtn(GSFL_ShipInfo* page, int index);
    ~GSFL_SIBtn() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSFL_ShipInfo* mPage;
    int mIndex;
    DTexture* mTex[3] = {};
};

class GSFL_SISkCB : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SISkCB(GSFL_SICaptain* panel, int index);
    ~GSFL_SISkCB() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSFL_SICaptain* mPanel;
    int mIndex;
    DTexture* mTex[3] = {};
};

class GSFL_SIMedal : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSFL_SIMedal(GSFL_SICaptain* panel, int index);
    ~GSFL_SIMedal() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;
    void SetMedal(DTexture* texture);

private:
    GSFL_SICaptain* mPanel;
    int mIndex;
    DTexture* mMedal = nullptr;
    DTexture* mTex[3] = {};
};

class GSFL_SICaptain : public guiControl {
public:
    static constexpr int kMedalTextures = 21;
    QUARN_TYPE_TAG(guiControl)
    explicit GSFL_SICaptain(GSFL_ShipInfo* page);
    ~GSFL_SICaptain() override;
    void Refresh();
    void SpendSkillPoint(int index);
    void SelectMedal(int index);
    void GetTooltip(const guiPoint& local, my_string& out) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    UNPC* Captain() const { return mCaptain; }
    int Skill(int i) const { return mSkill[i]; }
    int RaisedSkill() const { return mRaised; }
    int AssignState() const { return mAssign; }
    int MedalCount() const { return mMedalCount; }
    int SelectedMedal() const { return mSelectedMedal; }
    GSFL_SISkCB* SkillBox(int i) const { return mBoxes[i]; }
    GSFL_SIMedal* MedalButton(int i) const { return mMedals[i]; }
    const std::string& NameLine() const { return mNameLine; }
    const std::string& RankLine() const { return mRankLine; }
    guiTextScroller* MedalText() const { return mMedalScroller; }

private:
    GSFL_ShipInfo* mPage;
    UNPC* mCaptain = nullptr;
    std::string mTitle, mNameLine, mRankLine, mDesc;
    std::string mLabels[6];  // skill points, military, science, engineering, point available, medals
    int mSkill[3] = {};
    int mRaised = -1;
    int mAssign = 0;
    int mMedalCount = 0;
    int mSelectedMedal = -1;
    std::string mMedalDesc[fleet::kMedalPlaces];
    DTexture* mMedalTex[kMedalTextures] = {};  // by medal number, held once loaded
    GSFL_SISkCB* mBoxes[3] = {};
    GSFL_SIMedal* mMedals[fleet::kMedalPlaces] = {};
    DTexture* mPortrait = nullptr;
    guiTextScroller* mDescScroller = nullptr;
    guiTextScroller* mMedalScroller = nullptr;
    guiRect mMedalRect{0, 0, 5, 5};
    guiRect mTips[5];  // portrait, military, science, engineering, medals
    VertexBufferList mGeo{false};
};

class GSFL_SINPC : public guiListItem {
public:
    static const TypeTag Class;
    // Null officer: the placeholder line.
    GSFL_SINPC(GSFL_ShipInfo* page, UNPC* officer);
    ~GSFL_SINPC() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    float GetHeight() override { return mHeight; }
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;
    UNPC* Officer() const { return mOfficer; }
    const std::string& Text() const { return mName; }

private:
    GSFL_ShipInfo* mPage;
    UNPC* mOfficer;
    std::string mName, mRank, mDesc;
    DTexture* mPortrait = nullptr;
    float mHeight = 139;
    VertexBufferList mGeo{false};
    VertexBufferList mDescGeo{false};
};

class GSFL_SINPCs : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSFL_SINPCs(GSFL_ShipInfo* page, const guiRect& rect);
    void Show(bool animate) override;
    void Hide(bool animate) override;
    void Refresh();

private:
    GSFL_ShipInfo* mPage;
    guiQuarnScrollBar* mBar = nullptr;
};

class GSFL_ShipInfo : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSFL_ShipInfo(GSFleet* owner);
    ~GSFL_ShipInfo() override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void SetTab(int tab);
    // Selection of another ship: captain reloaded, officers rebuilt,
    // General tab.
    void ShipChanged();

    GSFleet* Owner() const { return mOwner; }
    int Tab() const { return mTab; }
    GSFL_SICaptain* Captain() const { return mCaptain; }
    GSFL_SINPCs* Officers() const { return mOfficers; }
    static const uint32_t kColours[2];

private:
    GSFleet* mOwner;
    int mTab = 0;
    GSFL_SIBtn* mTabs[2] = {};
    GSFL_SICaptain* mCaptain = nullptr;
    GSFL_SINPCs* mOfficers = nullptr;
    DTexture* mTex[9] = {};
    VertexBufferList mFrame{false};
};
