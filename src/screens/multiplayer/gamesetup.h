#pragma once
// The game setup screen GSMP_Games (screen 11): the host picks one of the
// server's multiplayer games in a list grouped by game type (category rows
// that fold away, game rows that keep their own edited copy of the game),
// edits the options the game file starred in a column of 17 rows, limits
// each team's ship types and device stock in the allowance popup
// (allowance.h), chats and starts the game. START saves the user
// configuration of the game and starts it with a fresh entry; a refused
// start shows "mps_cantstart". The screen is created once and kept.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "net/mpgame.h"
#include "net/mpsettings.h"
#include "newgui/lists/guilist.h"
#include "screens/frontend/gsmpbase.h"

class DTexture;
class GBoxTitle;
class GComboBox;
class GMPGO_ShipDevBtn;
class GMPGO_ShipDevPopup;
class GMP_ServerInfo;
class GValueEditor;
class GSMP_Games;
class guiEditor;
class guiFrameBox;
class guiQuarnScrollBar;
class guiTextScroller;
class guiVertexBuffer;

// A category header of the game list: folds the game rows under it away.
class GMPGO_GameCat : public guiListItem {
public:
    static const TypeTag Class;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GMPGO_GameCat(GSMP_Games* screen, int index, const char* name);
    ~GMPGO_GameCat() override;

    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Draw() override;
    void Rebuild() override;

    void Expand();
    void Collapse();
    bool Expanded() const { return mExpanded; }
    const std::string& Name() const { return mName; }
    int Index() const { return mIndex; }

private:
    GSMP_Games* mScreen;
    int mIndex;
    std::string mName;
    bool mHovered = false;
    bool mExpanded = true;
    DTexture *mTexLeft = nullptr, *mTexTile = nullptr, *mTexRight = nullptr;
    DTexture *mTexBtn = nullptr, *mTexBtnHov = nullptr, *mTexArrowUp = nullptr, *mTexArrowDown = nullptr;
    guiVertexBuffer *mBarLeft, *mBarTile, *mBarRight, *mButton, *mArrow, *mCaption;
};

// A game row: its own copy of the game entry (the file's settings with the
// user's saved configuration over them, then the host's edits).
class GMPGO_GameItem : public guiListItem {
public:
    static const TypeTag Class;
    static constexpr uint32_t kModifiedColour = 0xFFD19F00u;
    bool IsA(TypeTag tag) const override { return tag == Class || guiListItem::IsA(tag); }
    GMPGO_GameItem(GSMP_Games* screen, int category, const char* name, const MPGameEntry* source);
    ~GMPGO_GameItem() override;

    float GetHeight() override;
    void OnMouseEnter() override;
    void OnMouseLeave() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void Update(float dt) override;
    void Draw() override;
    void Rebuild() override;

    // Overwrites the copy with the source entry's settings.
    void RestoreSource();
    MPGameEntry& Copy() { return mCopy; }
    // The settings of the server's entry when the row was made.
    const MPGameSettings& SourceSettings() const { return mSourceSettings; }
    bool Modified() const { return mModified; }
    float Fraction() const { return mFraction; }
    int Direction() const { return mDirection; }
    void SetDirection(int d) { mDirection = d; }
    int Category() const { return mCategory; }
    // The name's colour now (selection, modification).
    uint32_t NameColour() const;

private:
    GSMP_Games* mScreen;
    int mCategory;
    std::string mName;
    // A copy, not the server's entry: the row outlives a deleted server
    // while the screen is hidden.
    MPGameSettings mSourceSettings;
    MPGameEntry mCopy;
    bool mModified = false;
    bool mHovered = false;
    float mTextHeight = 0;
    float mFraction = 1;
    int mDirection = 0;
    DTexture* mTex[6] = {};
    guiFrameBox* mFrame;
    guiVertexBuffer* mText;
};

class GSMP_Games : public GSMPBase {
public:
    QUARN_TYPE_TAG(GSMPBase)
    static constexpr int kOptionRows = 17;
    static constexpr int kChatChars = 128;

    explicit GSMP_Games(guiMessageSource* source = nullptr);
    ~GSMP_Games() override;

    // Creates the screen on first use (kept among the persistent screens),
    // rebuilds the chat, refills the game list when the start-server screen
    // asked for it, and shows the screen.
    static void Show();
    using GSMPBase::Show;
    static GSMP_Games* Instance;
    static bool GameListRefillPending;
    // -1 (any) and 0, then each civilization 1..7 the universe defines.
    static int CivilizationChoices[9];
    static int CivilizationChoiceCount;
    static void BuildCivilizationChoices();

    // ---- screen operations ----
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void OnMainButton(int index) override;
    void OnMenuItem(int index) override;
    void OnChatHistoryChanged() override { mChatDirty = true; }
    void OnComboChanged(guiControl* combo) override;
    bool OnButtonDown(const guiPoint& p, uint8_t code, int32_t mods) override;
    bool OnTypedCommand(const char* word) override;

    void StartSelectedGame();
    void RebuildChatHistory();
    // The chat history text of the program's chat lines.
    static std::string ChatHistoryText();

    // ---- game list (gamelist.cpp) ----
    void FillGameList();
    void SelectGame(MPGameEntry* entry);
    GMPGO_GameItem* GetGameItem(const MPGameEntry* entry);
    void ResetSelectedGame();
    void RedrawRows();
    // The description text of an entry (escaped for the rich text).
    static std::string DescriptionText(const MPGameSettings& s);

    // ---- option rows (gameoptions.cpp) ----
    void LoadOptionRows();
    void StoreOptionRows();
    bool OptionRowsValid();
    void SetIndividual(bool individual);
    void UpdateTeamChangeRows(bool individual);
    // Row 1..17; null outside.
    guiControl* OptionRow(int row) const;
    GComboBox* ComboRow(int row) const;
    GValueEditor* NumberRow(int row) const;

    // ---- popup ----
    void OpenShipDevPopup();

    // ---- read access ----
    MPGameEntry* SelectedGame = nullptr;
    MPGameSettings WorkingSettings;
    float TeamChangeMemory = 0;
    guiList* GameList() const { return mList; }
    guiTextScroller* Description() const { return mDescription; }
    guiEditor* ChatInput() const { return mChatInput; }
    guiTextScroller* ChatHistoryBox() const { return mChatHistory; }
    GMPGO_ShipDevPopup* Popup() const { return mPopup; }
    GMPGO_ShipDevBtn* SettingsButton() const { return mSettingsBtn; }
    bool PopupShown() const;
    const std::string& DescriptionShown() const { return mDescriptionText; }
    const std::string& ChatText() const { return mChatText; }
    DTexture* PreviewShown() const { return mPreview; }
    const guiRect& OptionsBox() const { return mOptionsBox; }
    const guiRect& ListArea() const { return mListArea; }

private:
    void BuildLayout();
    void BuildOptionRows();
    bool ChatFocused() const;

    guiList* mList = nullptr;
    guiQuarnScrollBar* mListBar = nullptr;
    guiTextScroller* mDescription = nullptr;
    guiControl* mRows[kOptionRows + 1] = {};
    GMPGO_ShipDevBtn* mSettingsBtn = nullptr;
    GMPGO_ShipDevPopup* mPopup = nullptr;
    GMP_ServerInfo* mServerInfo = nullptr;
    guiEditor* mChatInput = nullptr;
    guiTextScroller* mChatHistory = nullptr;
    bool mChatDirty = false;
    // The upper limit of the ship-count rows: 16 individual, 8 teamed.
    int mShipLimit = 8;
    std::string mDescriptionText;
    std::string mChatText;

    guiRect mListArea, mPreviewArea, mDescArea, mOptionsArea, mListBox, mOptionsBox;
    DTexture* mTexDescBkg = nullptr;
    DTexture* mPreview = nullptr;
    guiFrameBox* mContentFrame = nullptr;
    GBoxTitle* mListHeader = nullptr;
    GBoxTitle* mOptionsHeader = nullptr;
    guiVertexBuffer* mSeparator = nullptr;
    guiVertexBuffer* mDescTitle = nullptr;
    guiVertexBuffer* mDescCaption = nullptr;
    guiVertexBuffer* mPreviewQuad = nullptr;
};
