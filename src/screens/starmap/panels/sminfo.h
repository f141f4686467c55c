#pragma once
// The star map's cards about what the player looks at: the info panel at
// the bottom left (GSSM_InfoPanel: the selected location's name, big kind
// icon and short rich-text description, with the spy-camera and details
// buttons) and the details panel (GSSM_DetailsPanel: a framed, scrolling
// window with either a location's long description or one diary entry,
// with a close button). Texts come from the text table under keys built
// from the active mission and the location's name (smlogic.h).
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSStarMap;
class GSSM_DetailsPanel;
class GSSM_InfoPanel;
class guiQuarnScrollBar;
class ULocation;
namespace smpanels {
struct DiaryRecord;
}

// The info key text of a location (first real text, else the last key),
// and its details text (empty when it has none).
std::string LocationInfoText(ULocation* location);
std::string LocationDetailsText(ULocation* location);

class GSSM_InfoPanelBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSSM_InfoPanelBtn(GSSM_InfoPanel* panel, int index);
    ~GSSM_InfoPanelBtn() override;
    void OnClick() override;
    bool IsChecked() override;
    void SetupStates() override;

private:
    GSSM_InfoPanel* mPanel;
    int mIndex;
    DTexture* mTex[5] = {};  // disabled, normal, pressed, hover, icon
};

class GSSM_InfoPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_InfoPanel(GSStarMap* screen);
    ~GSSM_InfoPanel() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void SetLocation(ULocation* location);
    // The screen's name for it.
    void ShowLocation(ULocation* location) { SetLocation(location); }

    GSStarMap* Owner() const { return mScreen; }
    ULocation* Location() const { return mLocation; }
    const std::string& InfoText() const { return mInfoText; }
    float InfoHeight() const { return mInfoHeight; }
    DTexture* Icon() const { return mIcon; }
    GSSM_InfoPanelBtn* BtnSpyCam() const { return mBtnSpyCam; }
    GSSM_InfoPanelBtn* BtnDetails() const { return mBtnDetails; }

private:
    void EnableButtons();
    GSStarMap* mScreen;
    ULocation* mLocation = nullptr;
    std::string mInfoText;
    float mInfoHeight = 0;
    DTexture *mTexTop, *mTexMid, *mTexBottom;
    DTexture* mIcon = nullptr;
    VertexBufferList mBkg{false};
    guiVertexBuffer *mTitleBuf, *mIconBuf;
    VertexBufferList mText{true};
    GSSM_InfoPanelBtn* mBtnSpyCam = nullptr;
    GSSM_InfoPanelBtn* mBtnDetails = nullptr;
};

class GSSM_DtlPnlBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GSSM_DtlPnlBtn(GSSM_DetailsPanel* panel);
    ~GSSM_DtlPnlBtn() override;
    void OnClick() override;
    void SetupStates() override;
    void GetIconPos(DTexture* icon, guiPoint* out) override;

private:
    GSSM_DetailsPanel* mPanel;
    DTexture* mTex[3] = {};  // close, close hover, X
};

class GSSM_DetailsPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_DetailsPanel(GSStarMap* screen);
    ~GSSM_DetailsPanel() override;
    bool OnDoubleClick(const guiPoint& p, uint8_t button, int32_t mods) override;
    bool OnWheel(int32_t kind, const guiPoint& delta, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void ShowLocation(ULocation* location);
    void ShowDiaryEntry(const smpanels::DiaryRecord* entry);
    bool FullyShown() const { return Visibility() == GuiShown; }

    ULocation* Location() const { return mLocation; }
    const smpanels::DiaryRecord* DiaryEntry() const { return mEntry; }
    const std::string& Header() const { return mHeader; }
    const std::string& Body() const { return mBody; }
    const std::string& EntryTitle() const { return mEntryTitle; }
    const std::string& EntrySubtitle() const { return mEntrySubtitle; }
    float Scroll() const { return mScroll; }
    float ScrollTarget() const { return mScrollTarget; }
    float ScrollSpeed() const { return mScrollSpeed; }
    float MaxScroll() const { return mMaxScroll; }
    float HeaderHeight() const { return mHeaderHeight; }
    guiQuarnScrollBar* ScrollBar() const { return mBar; }
    guiControl* CloseButton() const { return mClose; }

private:
    void ResetScroll();
    void Place(float x, float y);
    GSStarMap* mScreen;
    ULocation* mLocation = nullptr;
    const smpanels::DiaryRecord* mEntry = nullptr;
    std::string mDiaryCaption, mTitleCaption;
    std::string mHeader, mBody, mEntryTitle, mEntrySubtitle;
    float mHeaderHeight = 0, mMaxScroll = 0, mScroll = 0, mScrollTarget = 0, mScrollSpeed = 0;
    bool mInScrollUpdate = false;
    float mBarTop = 0;
    guiRect mContent;
    DTexture *mTexBkgC, *mTexBkgH, *mTexBkgV, *mTexBkgI, *mTexPipeT, *mTexPipeM, *mTexPipeB, *mTexClose;
    VertexBufferList mFrame{false};
    guiVertexBuffer *mHeaderBuf, *mTitleBuf, *mSubtitleBuf, *mSepBuf;
    VertexBufferList mBodyList{true};
    VertexBufferList mPipe{false};
    GSSM_DtlPnlBtn* mClose = nullptr;
    guiQuarnScrollBar* mBar = nullptr;
};
