#pragma once
// GSLoadSave: the load/save screen (world-view screens 21 and 22) on the
// front-end template. Load mode lists every campaign folder and the saved
// games of the chosen one (automatic saves after the player's, newest
// first) with the mini shot of the selected save; OK loads it. Save mode
// offers only the current campaign, hides the game's own and automatic
// saves, and saves under the typed name (asking before it replaces a
// save). Delete removes the selected save. Cancel restores the campaign of
// entry. A save whose header does not read is listed as damaged: it can be
// deleted or overwritten, never loaded. Built anew on every visit.
// Main thread only.

#include <cstdint>
#include <string>

#include "basic/core/mystring.h"
#include "newgui/lists/guilist.h"
#include "newgui/values/gvalues.h"
#include "screens/frontend/gsmpbase.h"

class DTexture;
class GBoxTitle;
class GLS_Campaign;
class GSLoadSave;
class guiFrameBox;
class guiQuarnScrollBar;
class guiVertexBuffer;

// The save-name field: a name that begins with "_" (the game's own and
// automatic saves) is refused.
class GLS_FileNameEditor : public GValueEditor {
public:
    QUARN_TYPE_TAG(GValueEditor)
    using GValueEditor::GValueEditor;
    bool IsValid() override;
};

// One saved-game card, or the placeholder card of an empty folder (number 0).
class GLS_Item : public guiListItem {
public:
    static const TypeTag Class;
    static constexpr int kShownChars = 22;
    static constexpr int kPieces = 11;
    GLS_Item(GSLoadSave* owner, const char* fileName, const char* title, const char* date, int number,
             int64_t fileTime, bool unreadable);
    ~GLS_Item() override;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }

    const char* GetName() const override { return mFileName.c_str(); }
    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;

    bool IsPlaceholder() const { return mNumber == 0; }
    bool IsAutoSave() const;
    bool Unreadable() const { return mUnreadable; }
    const my_string& FileName() const { return mFileName; }
    const my_string& DisplayName() const { return mDisplay; }
    const my_string& Title() const { return mTitle; }
    const my_string& Date() const { return mDate; }
    int64_t FileTime() const { return mFileTime; }
    bool Hovered() const { return mHover; }

    // The card order: the player's saves before automatic ones, those by
    // newest file time, automatic ones by name without regard to case.
    static int Compare(guiListItem* a, guiListItem* b);

private:
    // Cards the player may not pick (the placeholder; the game's own in save mode).
    bool Pickable() const;
    void Changed();

    GSLoadSave* mOwner;
    my_string mFileName;
    my_string mDisplay;
    my_string mTitle;
    my_string mDate;
    int mNumber;
    int64_t mFileTime;
    bool mUnreadable;
    bool mHover = false;
    DTexture* mTex[3][kPieces] = {};
    guiVertexBuffer* mPieces[kPieces] = {};
    guiVertexBuffer* mDateText = nullptr;
    guiVertexBuffer* mNameText = nullptr;
    guiVertexBuffer* mTitleText = nullptr;
};

class GSLoadSave : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    // load: load mode (screen 21), else save mode (screen 22). The message
    // source is the game object unless one is given (tests).
    explicit GSLoadSave(bool load, guiMessageSource* source = nullptr);
    ~GSLoadSave() override;

    void Show(bool animate) override;
    // Esc cancels, Enter runs OK when it is enabled; both are consumed.
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnValueEditorChanged(guiControl* editor) override;
    // 0 OK, 1 Cancel, 2 Delete.
    void OnMenuItem(int index) override;
    void BuildFrame() override;
    void BuildControls() override;

    void ListCampaigns();
    void SelectCampaign(GLS_Campaign* item);
    void ListSavedGames();
    void SelectFile(GLS_Item* card);
    void DoOk();
    void DoDelete();
    void DoCancel();

    bool LoadMode() const { return mLoad; }
    GLS_Campaign* SelectedCampaign() const { return mSelectedCampaign; }
    GLS_Item* SelectedFile() const { return mSelectedFile; }
    guiList* Campaigns() const { return mCampList; }
    guiList* Files() const { return mFileList; }
    GLS_FileNameEditor* FileNameField() const { return mFileName; }
    DTexture* ShownPicture() const { return mShown; }
    DTexture* FallbackPicture() const { return mTexAutoSave; }
    bool MenuItemEnabled(int index) const;

    // Asks the player (text, message-box kind 0 OK or 2 Yes/No); 3 Yes, 4
    // No. The game's modal box unless a test sets another.
    static int (*Ask)(const char* text, int kind);

private:
    void SetItemEnabled(int index, bool on);
    void ShowPicture(DTexture* t);
    void GoBack();

    bool mLoad;
    GLS_Campaign* mSelectedCampaign = nullptr;
    GLS_Item* mSelectedFile = nullptr;
    std::string mCampaignOnEntry;
    DTexture* mShown = nullptr;
    DTexture* mTexAutoSave = nullptr;
    GLS_FileNameEditor* mFileName = nullptr;
    guiList* mCampList = nullptr;
    guiQuarnScrollBar* mCampBar = nullptr;
    guiList* mFileList = nullptr;
    guiQuarnScrollBar* mFileBar = nullptr;
    GBoxTitle* mBoxes[3] = {};
    guiRect mShotBox;
    guiFrameBox* mContentFrame = nullptr;
    guiVertexBuffer* mShotQuad = nullptr;
};

// Registers the load (21) and save (22) screens with the screen factory.
void RegisterLoadSave();
