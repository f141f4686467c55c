#pragma once
// The objectives panel GSTacObjectivesPanel ("OBJP"): the battle screen's
// pop-up with three tabs, each a list control under one scroll bar ("SB"):
// the current mission's objectives with their state icons under a primary
// and a secondary heading, the message log of the conversations heard
// (newest first, each row with the speaker's portrait in a frame, a
// coloured caption and the line), and the tutorial hints shown (newest
// first). Opening it pauses the battle and hides the tutorial and
// conversation windows; closing restores the pause and the windows as they
// were. Its lists persist between openings and are emptied when the
// mission changes. The O key, the information buttons and the script's
// mission status call toggle it. Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GSTactical;
class GSTacObjectivesPanel;
class UMission;
class guiFont;
class guiQuarnScrollBar;
struct cDialogEntry;
struct TutorialRecord;

// A tab button (kind 0 objectives, 1 message log, 2 tutorials) or the
// close button (kind 3).
class GSTacOP_Button : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSTacOP_Button(GSTacObjectivesPanel* panel, int kind);
    ~GSTacOP_Button() override;
    void SetupStates() override;
    void OnClick() override;
    bool IsChecked() override;

private:
    GSTacObjectivesPanel* mPanel;
    int mKind;
    DTexture* mTex[4] = {};  // normal, hover, checked, icon
};

// A heading row: a text with room above and below it.
class GSTacOP_TextItem : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GSTacOP_TextItem(const std::string& text, float above, float below);
    ~GSTacOP_TextItem() override;
    float GetHeight() override;
    void Rebuild() override;
    void Draw() override;
    const std::string& Text() const { return mText; }

private:
    std::string mText;
    float mAbove, mBelow;
    guiVertexBuffer* mTextVb;
};

// An objective with its state icon (incomplete, succeeded, failed).
class GSTacOP_Objective : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GSTacOP_Objective(uint32_t id, bool primary, const std::string& text);
    ~GSTacOP_Objective() override;
    // Takes the state and measures the text; true when the look changed.
    bool Refresh(int state);
    float GetHeight() override;
    void Rebuild() override;
    void Draw() override;
    uint32_t ObjectiveId() const { return mId; }
    bool Primary() const { return mPrimary; }
    int State() const { return mState; }
    const std::string& Text() const { return mText; }
    DTexture* Icon() const { return mIcon; }

private:
    uint32_t mId;
    bool mPrimary;
    int mState = -2;
    std::string mText;
    DTexture* mTexIncomp = nullptr;
    DTexture* mTexSucc = nullptr;
    DTexture* mTexFail = nullptr;
    DTexture* mIcon = nullptr;
    float mTextHeight = 0;
    guiVertexBuffer* mIconVb;
    guiVertexBuffer* mTextVb;
};

// A line of the conversations heard: the speaker's portrait, a caption
// naming the speaker (and where the speaker was) and the line.
class GSTacOP_MsgLogEntry : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    explicit GSTacOP_MsgLogEntry(const cDialogEntry& entry);
    ~GSTacOP_MsgLogEntry() override;
    float GetHeight() override;
    void Rebuild() override;
    void Draw() override;
    int32_t Npc() const { return mNpc; }
    DTexture* Portrait() const { return mPortrait; }
    // The caption with its colour codes ("{0}" name, "{1}" text, "{2}" place).
    const std::string& Caption() const { return mCaption; }
    const std::string& Text() const { return mText; }

private:
    int32_t mNpc;
    DTexture* mPortrait = nullptr;  // the NPC manager's still; not held
    std::string mCaption, mText;
    float mTextHeight = 0;
    guiVertexBuffer* mPortraitVb;
    guiVertexBuffer* mLinesVb;
    guiVertexBuffer* mCaptionVb;
    guiVertexBuffer* mTextVb;
};

// A tutorial hint shown: its title (when it has one) and its text.
class GSTacOP_TutorialEntry : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    explicit GSTacOP_TutorialEntry(const TutorialRecord& record);
    ~GSTacOP_TutorialEntry() override;
    float GetHeight() override;
    void Rebuild() override;
    void Draw() override;
    const std::string& Title() const { return mTitle; }
    const std::string& Text() const { return mText; }

private:
    std::string mTitle, mText;
    float mTitleHeight = 0, mTextHeight = 0;
    guiVertexBuffer* mTitleVb;
    guiVertexBuffer* mTextVb;
    guiVertexBuffer* mLineVb;
};

class GSTacObjectivesPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)

    static GSTacObjectivesPanel* Instance;
    explicit GSTacObjectivesPanel(GSTactical* screen);
    ~GSTacObjectivesPanel() override;

    void Open();
    void Close();
    void Toggle();
    // Empties the three lists (a new battle).
    void ClearLists();
    void ShowTab(int tab);
    bool IsOpen() const { return Visibility() == GuiShown; }
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    int Tab() const { return mTab; }
    // The list control of a tab (0 objectives, 1 message log, 2 tutorials).
    guiList* List(int tab) const { return mLists[tab]; }
    guiQuarnScrollBar* ScrollBar() const { return mScrollBar; }
    const std::string& TabTitle() const { return mTabTitle; }
    // The characters of the tab title revealed so far.
    std::string RevealedTitle() const { return mTabTitle.substr(0, size_t(mRevealed)); }
    std::string MissionTitle() const;
    GSTacOP_Button* Button(int kind) const { return mButtons[kind]; }

private:
    void RefreshObjectives();
    void RefreshMessageLog();
    void RefreshTutorials();
    void RefreshTab(int tab);

    GSTactical* mScreen;
    std::string mCaptions[3];
    UMission* mMission = nullptr;
    bool mListsMade = false;
    int mTab = 0;
    std::string mTabTitle;
    int mRevealed = 1;
    float mRevealTimer = 0;
    GSTacOP_Button* mButtons[4] = {};
    guiList* mLists[3] = {};
    guiQuarnScrollBar* mScrollBar = nullptr;
    GSTacOP_TextItem* mPrimaryHeader = nullptr;
    GSTacOP_TextItem* mSecondaryHeader = nullptr;
    size_t mTutorialsListed = 0;
    size_t mLogListed = 0;
    float mLoggedScroll = 0;  // the shown list's scroll target last logged
    bool mSavedPause = false, mTutorialWasShown = false, mDialogWasShown = false;
    DTexture* mTex[8] = {};  // BkgC, BkgH, BkgV, BkgI, BtnBkg, BtnCloseBkg, PipeTop, PipeV
    VertexBufferList mBox{true};
    VertexBufferList mFrame{true};
    guiVertexBuffer* mTitleVb = nullptr;
    guiVertexBuffer* mTabVb = nullptr;
    guiVertexBuffer* mLineVb = nullptr;
};
