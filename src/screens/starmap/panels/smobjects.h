#pragma once
// panels/: the star map's side panels. This header holds the known-objects
// column on the right: a head with the Tactical and Astro view buttons and
// a pipe down the screen's edge (GSSM_EnemyListHead), and the panel
// (GSSM_EnemyListPanel) with its scroll bar and the list (GSSM_EnemyList).
// The list re-reads the system view's markers every frame: objects that
// become known get a row, rows whose object changes kind or detection
// refresh in place, rows whose object loses its kind delete themselves.
// The Tactical view is flat (own stations, fleets and probes first, then
// foreign objects, celestial bodies with details last); the Astro view is
// a two-level tree of planets with their moons and sub-locations, unfolded
// with a quarter-second fade. sminfo.h holds the info and details panels,
// smdiary.h the diary, smlogic.h the rules that need no device.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GSStarMap;
class GSSM_EnemyList;
class GSSM_EnemyListHead;
class ULocation;

class GSSM_EnemyListBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSSM_EnemyListBtn(GSSM_EnemyListHead* head, bool tactical);
    ~GSSM_EnemyListBtn() override;
    void OnClick() override;
    bool IsChecked() override;
    void SetupStates() override;
    void GetCaptionPos(const GuiButtonLook& look, guiPoint* out) override;
    bool IsTactical() const { return mTactical; }

private:
    GSSM_EnemyListHead* mHead;
    bool mTactical;
    DTexture* mTex[3] = {};  // normal, hover, pressed
};

class GSSM_EnemyListHead : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_EnemyListHead(GSStarMap* screen);
    ~GSSM_EnemyListHead() override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    GSStarMap* Owner() const { return mScreen; }
    GSSM_EnemyListBtn* BtnAstro() const { return mBtnAstro; }
    GSSM_EnemyListBtn* BtnTact() const { return mBtnTact; }

private:
    GSStarMap* mScreen;
    DTexture *mTexBkg, *mTexPipeTR, *mTexPipeV, *mTexPipeBR;
    guiVertexBuffer* mBkgBuf;
    VertexBufferList mPipe{false};
    GSSM_EnemyListBtn* mBtnAstro = nullptr;
    GSSM_EnemyListBtn* mBtnTact = nullptr;
};

class GSSM_EnemyListItem : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GSSM_EnemyListItem(GSSM_EnemyList* list, ULocation* location, bool own);
    ~GSSM_EnemyListItem() override;

    const char* GetName() const override;
    void GetPoint(const char* rest, guiPoint* out) override;
    float GetHeight() override;
    void OnMouseLeave() override;
    void OnMouseMove(const guiPoint& rowPoint, int32_t mods) override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    int HitTest(const guiPoint& absPoint) override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    // Selects the row's location (focus: also flies the camera there), or
    // over the tree button folds or unfolds the row.
    void Press(bool focus);

    ULocation* Location() const { return mLocation; }
    bool TopLevel() const { return mTopLevel; }
    GSSM_EnemyListItem* ParentItem() const { return mParentItem; }
    int ChildCount() const { return mChildCount; }
    bool OwnSide() const { return mOwnSide; }
    bool Expanded() const { return mExpanded; }
    float Fade() const { return mFade; }
    int FadeDir() const { return mFadeDir; }
    int Kind() const { return mKind; }
    int LevelSeen() const { return mLevelSeen; }
    const std::string& Name() const { return mNameText; }
    DTexture* Icon() const { return mIcon; }
    bool HasDetails() const { return mHasDetails; }
    const guiRect& IconRect() const { return mIconRect; }
    const guiRect& TreeButtonRect() const { return mTreeRect; }
    // The location's place among the system view's markers (-1: none), set
    // before every sort.
    int32_t Position = -1;
    bool Celestial = false;
    int32_t TypeId = 0;

private:
    friend class GSSM_EnemyList;
    void ReadLocation();
    GSSM_EnemyList* mOwner;
    GSStarMap* mScreen;
    ULocation* mLocation;
    bool mTopLevel = true;
    GSSM_EnemyListItem* mParentItem = nullptr;
    int mChildCount = 0;
    bool mOwnSide = false;
    bool mExpanded = false;
    float mFade = 1;
    int mFadeDir = 0;
    int mKind = 0, mLevelSeen = 0;
    std::string mNameText;
    DTexture* mIcon = nullptr;
    bool mHasDetails = false;
    bool mHoverName = false, mHoverTree = false;
    guiRect mIconRect, mNameRect, mTreeRect;
    DTexture *mTexMinus, *mTexPlus, *mTexInfo, *mTexSel;
    guiVertexBuffer *mInfoBuf, *mIconBuf, *mNameBuf, *mBandBuf, *mLineBuf, *mTreeBuf;
    bool mHasLines = false;
};

class GSSM_EnemyListPanel;

class GSSM_EnemyList : public guiList {
public:
    QUARN_TYPE_TAG(guiList)
    GSSM_EnemyList(GSSM_EnemyListPanel* panel, GSStarMap* screen, const guiRect& rect);

    bool HitTest(const guiPoint& screen) override;

    void Build();
    void RebuildRows();       // deletes every row and builds them again
    GSSM_EnemyListItem* Reveal(ULocation* location);
    GSSM_EnemyListItem* FindItem(ULocation* location) const;
    GSSM_EnemyListItem* FindTopAncestor(ULocation* location) const;
    void Expand(ULocation* location);
    void Collapse(ULocation* location);
    bool Qualifies(ULocation* location);

    GSStarMap* Screen() const { return mScreen; }
    GSSM_EnemyListItem* Row(int i) const { return static_cast<GSSM_EnemyListItem*>(Item(i)); }
    ULocation* PendingLocation() const { return mPending; }
    int PendingCountdown() const { return mCountdown; }

    // Set to the negation of the screen's Tactical view before each sort.
    static bool AstroSortFlag;
    static int CompareItems(guiListItem* a, guiListItem* b);

private:
    GSStarMap* mScreen;
    ULocation* mPending = nullptr;
    int mCountdown = 0;
};

class GSSM_EnemyListPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_EnemyListPanel(GSStarMap* screen);
    bool HitTest(const guiPoint& screen) override;
    void OnUpdate(float dt, bool before) override;
    GSSM_EnemyList* List() const { return mList; }
    guiControl* ScrollBar() const { return mBar; }
    // The operations the screen calls.
    void RebuildList() { mList->RebuildRows(); }
    void Reveal(ULocation* location) { mList->Reveal(location); }

private:
    GSStarMap* mScreen;
    guiControl* mBar = nullptr;
    GSSM_EnemyList* mList = nullptr;
};
