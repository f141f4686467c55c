#pragma once
// The objectives panel GSTacObjectivesPanel ("OBJP"): the battle screen's
// pop-up with three tabs, the current mission's objectives with their
// state, the message log of the conversations heard (newest first) and the
// tutorial hints shown (newest first). Opening it pauses the battle and
// hides the tutorial and conversation windows; closing restores the pause
// and the windows as they were. Its lists persist between openings and are
// emptied when the mission changes. The O key, the information buttons and
// the script's mission status call toggle it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guicontrol.h"
#include "newgui/guivtxbuff.h"

class DTexture;
class GSTactical;
class GSTacObjectivesPanel;
class UMission;
struct cDialogEntry;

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

class GSTacObjectivesPanel : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    // One row of a list: kind 0 a header, 1 an objective, 2 a message log
    // entry, 3 a tutorial entry.
    struct Item {
        int Kind = 0;
        std::string Title, Text;
        uint32_t ObjectiveId = 0;
        int State = 0;
        bool Primary = false;
        int Face = -1;
        const void* Source = nullptr;  // the dialog entry a log row was made of
    };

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
    const std::vector<Item>& List(int tab) const { return mLists[tab]; }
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
    std::vector<Item> mLists[3];
    size_t mTutorialsListed = 0;
    bool mSavedPause = false, mTutorialWasShown = false, mDialogWasShown = false;
    DTexture* mTex[8] = {};  // BkgC, BkgH, BkgV, BkgI, BtnBkg, BtnCloseBkg, PipeTop, PipeV
    VertexBufferList mBox{true};
    VertexBufferList mFrame{true};
    guiVertexBuffer* mTitleVb = nullptr;
    guiVertexBuffer* mTabVb = nullptr;
    guiVertexBuffer* mLineVb = nullptr;
    guiVertexBuffer* mListVb = nullptr;
};
