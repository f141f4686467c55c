#pragma once
// debriefing/: the debriefing after a campaign mission (screen 4). It shows
// one entry of the story's log: the mission's title and outcome across the
// top, its objectives and evaluation in the left pane, and behind two tabs
// the statistics (losses, spent ammunition) and the accomplishments (crew
// levels, medals, hero ranks). The player pages through earlier entries,
// restarts the mission or continues the campaign. With a mod active there
// is no paging, no Restart and no accomplishments tab, and Continue goes to
// the main menu. The rows of the three lists are in dbrows.h; the page
// fillers in dbpages.cpp. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guiframes.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "screens/frame/gsbase.h"

class DTexture;
class GSDebriefing;
class GSDB_InfoItem;
class UMission;
class guiQuarnScrollBar;
struct LostBoatRecord;
struct LostShipRecord;
struct StoryLogEntry;

// One of the two page tabs (0 statistics, 1 accomplishments).
class GSDB_Tab : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSDB_Tab(GSDebriefing* screen, int index);
    ~GSDB_Tab() override;
    void SetupStates() override;
    bool IsChecked() override;
    void OnClick() override;

private:
    GSDebriefing* mScreen;
    int mIndex;
    DTexture* mTex[3] = {};  // normal, hover, checked
};

// Navigation buttons: 0 previous entry, 1 next entry, 2 Continue, 3 Restart.
class GSDB_NavBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSDB_NavBtn(GSDebriefing* screen, int kind, float x, float y);
    ~GSDB_NavBtn() override;
    void SetupStates() override;
    void OnClick() override;
    int Kind() const { return mKind; }

private:
    GSDebriefing* mScreen;
    int mKind;
    float mX, mY;
    DTexture* mTex[3] = {};  // normal, hover, icon
};

// What leaving the screen asks of the world view and the story. Each runs
// at the start of the next frame when a world view exists (the screen is
// deleted by the switch), else at once. Tests replace them.
struct DebriefingActions {
    void (*ShowStarMap)() = nullptr;        // screen 2, not recorded in the history
    void (*RequestEndOfStory)() = nullptr;  // the world view's end-of-story request
    void (*ShowMainMenu)() = nullptr;
    void (*RestartMission)() = nullptr;
};
DebriefingActions& DebriefActions();
// The world view's actions (the defaults).
DebriefingActions WorldViewDebriefActions();

class GSDebriefing : public GSBase {
public:
    QUARN_TYPE_TAG(GSBase)
    // The message source is the game object unless one is given (tests).
    explicit GSDebriefing(guiMessageSource* source = nullptr);
    ~GSDebriefing() override;

    // The one debriefing screen (null while none exists).
    static GSDebriefing* Instance;
    // The debriefing's rich-text colour table (codes 0..4; the rest repeat
    // entry 0).
    static const uint32_t kColours[10];

    void SelectTab(int tab);
    void ShowPreviousEntry();
    void ShowNextEntry();
    void ShowLastEntry();
    void ShowLogEntry();
    void Continue();
    void Restart();

    // Page fillers (dbpages.cpp).
    void FillObjectivesPage();
    void FillStatisticsPage();
    void FillAccomplishmentsPage();
    void AddShipLosses(GSDB_InfoItem* caption, const std::vector<LostShipRecord>& list, int side);
    void AddBoatLosses(GSDB_InfoItem* caption, const std::vector<LostBoatRecord>& list, int side);

    // guiScreen / GSBase
    void Show(bool animate) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool IsCommandEnabled(const char* command) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    // A key of the key map, with the code composed as ComposeKeyCode does;
    // false when not taken.
    bool HandleKey(int32_t code);

    // State read by the tabs, the buttons and tests.
    int CurrentTab = 0;
    bool Modded() const { return mModded; }
    UMission* Mission() const { return mMission; }
    int LogIndex() const { return mIndex; }
    StoryLogEntry* Entry() const;
    int ShowCount() const { return mShowCount; }
    guiList* Objectives() const { return mLists[0]; }
    guiList* Statistics() const { return mLists[1]; }
    guiList* Accomplishments() const { return mLists[2]; }
    guiQuarnScrollBar* ScrollBar(int i) const { return mBars[i]; }
    GSDB_Tab* Tab(int i) const { return mTabs[i]; }
    GSDB_NavBtn* NavButton(int kind) const { return mNav[kind]; }
    const std::string& TitleText() const { return mTitle; }
    const std::string& ResultText() const { return mResult; }
    uint32_t ResultColour() const { return mResultColour; }
    // The left pane's width S and the divider's x.
    float Split() const { return mSplit; }
    float Divider() const { return mDivider; }
    float TabStripX() const { return mTabX; }
    float TabStripY() const { return mTabY; }
    int JoiningLinePoints() const { return mJoin ? mJoin->mVtxCnt : 0; }
    int FramePieces() const { return mFrame.Count(); }
    DTexture* FrameTexture(int i) const { return mTex[i]; }

private:
    void LoadTextures();
    void CreateWidgets();
    void SetEntry(int index);

    DTexture* mTex[16] = {};
    GSDB_Tab* mTabs[2] = {};
    guiList* mLists[3] = {};
    guiQuarnScrollBar* mBars[3] = {};
    GSDB_NavBtn* mNav[4] = {};
    float mTabX = 0, mTabY = 0;
    guiRect mFrameRect;
    UMission* mMission = nullptr;
    int mIndex = -1;
    bool mModded = false;
    int mShowCount = 0;
    float mSplit = 0, mDivider = 0;
    std::string mTitle, mResult;
    uint32_t mResultColour = 0;
    guiVertexBuffer* mTitleBuf = nullptr;
    guiVertexBuffer* mResultBuf = nullptr;
    VertexBufferList mFrame{false};
    VertexBufferList mNavFrame{false};
    VertexBufferList mCornerFrame{false};
    guiVertexBuffer* mJoin = nullptr;
    guiShadePanel mBevel;
    guiSweepGrid mGrid;
};

// The text of an id, or "" when the text table has none (it answers with
// the id itself, compared without case).
std::string DebriefText(const char* id);
// A name made safe for rich text: a backslash doubled, braces turned into
// parentheses, so that it cannot load a picture or switch colours.
std::string RichTextSafe(const std::string& name);

// Registers the debriefing (screen 4) with the screen factory.
void RegisterDebriefingScreen();
