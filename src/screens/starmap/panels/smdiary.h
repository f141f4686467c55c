#pragma once
// The campaign diary on the star map's left side (GSSM_Diary): the story's
// entries as cards (GSSM_DiaryEntry) sorted by entry (new first, then by
// date) or along the timeline (GSSM_DiaryViewBtn), a summary line counting
// new, unread and read entries, and a card's click opening the entry in
// the details panel and marking it read. A double click sends the map's
// camera to the entry's location; when that is another system, the diary
// opens again on the new map with the same entry and order (the reopen
// state). While the diary shows, the calendar's displayed date runs fast
// (2.5 hours a second) and the objects list keeps its Astro view; the
// calendar returns to the game date whenever the diary goes away, also
// with the screen. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/guivtxbuff.h"
#include "newgui/lists/guilist.h"
#include "screens/starmap/panels/smlogic.h"

class DTexture;
class GSStarMap;
class GSSM_Diary;
class guiQuarnScrollBar;
class ULocation;

// The date shown for a record (its display date, or `fallback`).
std::string DiaryDateText(const smpanels::DiaryRecord& record, const char* fallback);
// The location a record names, or null (none, unknown, or not a location).
ULocation* DiaryLocation(const smpanels::DiaryRecord& record);

class GSSM_DiaryViewBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GSSM_DiaryViewBtn(GSSM_Diary* diary, int index);
    ~GSSM_DiaryViewBtn() override;
    void OnClick() override;
    bool IsChecked() override;
    void SetupStates() override;

private:
    GSSM_Diary* mDiary;
    int mIndex;
    DTexture* mTex[3] = {};  // normal, hover, pressed
};

class GSSM_DiaryEntry : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GSSM_DiaryEntry(GSSM_Diary* diary, smpanels::DiaryRecord* entry);
    ~GSSM_DiaryEntry() override;

    const char* GetName() const override;
    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    smpanels::DiaryRecord* Entry() const { return mEntry; }
    ULocation* Location() const { return mLocation; }
    const std::string& DateLine() const { return mDateLine; }
    const std::string& TitleLine() const { return mTitleLine; }
    bool Hover() const { return mHover; }
    // The look: 0 plain, 1 grey (read); state 0 plain, 1 hover, 2 selected.
    int LookColour() const;
    int LookState() const;
    uint32_t DateColour() const;

private:
    GSSM_Diary* mDiary;
    smpanels::DiaryRecord* mEntry;
    ULocation* mLocation = nullptr;
    std::string mDateLine, mTitleLine;
    float mTextHeight = 0;
    bool mHover = false;
    VertexBufferList mCard{false};
    guiVertexBuffer *mDateBuf, *mTitleBuf;
};

class GSSM_Diary : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GSSM_Diary(GSStarMap* screen);
    ~GSSM_Diary() override;
    bool HitTest(const guiPoint& screen) override;
    void Show(bool animate) override;
    void Hide(bool animate) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void SelectEntry(smpanels::DiaryRecord* entry);
    void GoToLocation(ULocation* location);
    void SetSortOrder(int order);
    bool FullyShown() const { return Visibility() == GuiShown; }
    // Shows the diary again when a change of system asked for it (the star
    // map calls it once it is built), then forgets the request.
    void ApplyReopen();
    // Asks the next star map to reopen the diary on the current entry and
    // order (a travel while the diary shows).
    void RememberForReopen();

    GSStarMap* Owner() const { return mScreen; }
    int SortOrder() const { return mSortOrder; }
    smpanels::DiaryRecord* CurrentEntry() const { return mCurrent; }
    int ReadCount() const { return mReadCount; }
    int NewCount() const { return mNewCount; }
    int CardCount() const { return mList->ItemCount(); }
    guiList* List() const { return mList; }
    GSSM_DiaryEntry* Card(int i) const { return static_cast<GSSM_DiaryEntry*>(mList->Item(i)); }
    GSSM_DiaryViewBtn* ViewButton(int i) const { return mButtons[i]; }
    const std::string& DefaultDateText() const { return mDefaultDate; }
    const std::string& Summary() const { return mSummary; }
    std::vector<smpanels::DiaryRecord>& Records() { return mRecords; }
    DTexture* CardTexture(int colour, int state, int part) const { return mTexCard[colour][state][part]; }

    // The program-wide reopen state: whether the next star map shows the
    // diary, with which order and entry (its place in the story, -1 none).
    static bool DiaryReopen;
    static int DiaryReopenOrder;
    static int DiaryReopenEntry;

private:
    void Fill();
    void Sort();
    void SetCalendarFast(bool fast);
    GSStarMap* mScreen;
    std::vector<smpanels::DiaryRecord> mRecords;
    GSSM_DiaryViewBtn* mButtons[2] = {};
    guiList* mList = nullptr;
    guiQuarnScrollBar* mBar = nullptr;
    int mSortOrder = 0;
    smpanels::DiaryRecord* mCurrent = nullptr;
    std::string mDefaultDate, mTotalCaption, mSummary;
    int mReadCount = 0, mNewCount = 0;
    bool mCalendarFast = false;
    DTexture* mTexViewBtnBkg = nullptr;
    DTexture* mTexCard[2][3][11] = {};
    guiVertexBuffer *mHeadBuf, *mSummaryBuf;
};
