#pragma once
// The main menu's campaign popups and briefing chooser. GMPStartCampaign
// asks for a new campaign's name and difficulty, creates its save folder
// and starts the first mission from the start-of-game state;
// GMPContinueCampaign lists the campaign folders, preselects the one
// played last and continues it from its running state "____current" (or
// starts it when it has none yet). GLS_ModMissions is the list of briefing
// files the menu's "EDIT BRIEFING" opens in the briefing editor.
// RegisterCampaignPopups fills the main menu's hooks with them.
// Main thread only.

#include <cstdint>

#include "basic/core/mystring.h"
#include "newgui/lists/guilist.h"
#include "screens/frontend/gmppopup.h"

class GBoxTitle;
class GComboBox;
class GLS_Campaign;
class GSMPBase;
class GValueEditor;
class guiLabel;
class guiQuarnScrollBar;

class GMPStartCampaign : public GMPPopupBase {
public:
    QUARN_TYPE_TAG(GMPPopupBase)
    explicit GMPStartCampaign(GSMPBase* owner);
    ~GMPStartCampaign() override;

    void Show(bool animate) override;
    void Hide(bool animate) override;
    // Enter is OK, Escape Cancel.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;

    // Empty name, the difficulty of the option DifficultyLevel, focus on
    // the name.
    void Reset();
    // Creates and selects the campaign folder; false (with a message box)
    // for an empty or existing name or a folder that cannot be made.
    bool CreateCampaign();

    GValueEditor* NameEditor() const { return mName; }
    GComboBox* DifficultyBox() const { return mDifficulty; }
    GMP_OKCancel* Buttons() const { return mOKCancel; }

private:
    GSMPBase* mOwnerScreen;
    GValueEditor* mName = nullptr;
    GComboBox* mDifficulty = nullptr;
    GMP_OKCancel* mOKCancel = nullptr;
};

class GMPContinueCampaign : public GMPPopupBase {
public:
    QUARN_TYPE_TAG(GMPPopupBase)
    explicit GMPContinueCampaign(GSMPBase* owner);
    ~GMPContinueCampaign() override;

    void Show(bool animate) override;
    void Hide(bool animate) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;

    // The campaign folders of the save folder, sorted, the last played one
    // selected; a placeholder row when there is none.
    void FillCampaignList();
    void SelectCampaign(GLS_Campaign* row);
    // Selects the folder and continues from "____current", or starts the
    // campaign when it has none; false (with a box) when the folder cannot
    // be selected.
    static bool ContinueCampaign(const char* folder, int difficulty);

    guiList* Campaigns() const { return mList; }
    GLS_Campaign* Selected() const { return mSelected; }
    GMP_OKCancel* Buttons() const { return mOKCancel; }
    GBoxTitle* Box() const { return mBox; }

private:
    GSMPBase* mOwnerScreen;
    guiList* mList = nullptr;
    guiQuarnScrollBar* mScroll = nullptr;
    GMP_OKCancel* mOKCancel = nullptr;
    GLS_Campaign* mSelected = nullptr;
    GBoxTitle* mBox = nullptr;
};

// Sent by a briefing row to its listener (sender: the row's list, data: the row).
extern const int32_t ModMissionClicked;
extern const int32_t ModMissionDoubleClicked;

class GLS_ModMission : public guiListItem {
public:
    static const TypeTag Class;
    GLS_ModMission(guiMessageHandler* listener, const char* name, int index);
    ~GLS_ModMission() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    const char* GetName() const override { return mName.c_str(); }
    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;
    int Index() const { return mIndex; }

private:
    guiMessageHandler* mListener;
    my_string mName;
    int mIndex;
    bool mHover = false;
    class guiFrameBox* mBox = nullptr;
    class guiVertexBuffer* mText = nullptr;
};

class GLS_ModMissions : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    explicit GLS_ModMissions(GSMPBase* owner);
    ~GLS_ModMissions() override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    void SelectMission(GLS_ModMission* row);
    // Opens the briefing editor on the selected briefing (none: nothing).
    void OpenSelectedBriefing();
    GLS_ModMission* Selected() const { return mSelected; }
    guiList* Briefings() const { return mList; }

private:
    GSMPBase* mOwnerScreen;
    GLS_ModMission* mSelected = nullptr;
    class guiFrameBox* mBox = nullptr;
    guiLabel* mCaption = nullptr;
    guiList* mList = nullptr;
    guiQuarnScrollBar* mScroll = nullptr;
};

// Fills MainMenuHooks() with the popups and the briefing chooser.
void RegisterCampaignPopups();
