#pragma once
// The game results popup: the game's name, type and clock, one list of
// players per team with state, kills and points, and team totals when two
// teams play; the declared winners pulse once the game is over. The lobby
// and the battle screen each keep one, hidden until opened; while shown it
// refreshes itself from the current session every frame.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/lists/guilist.h"
#include "screens/frontend/gmppopup.h"

class GMPGameResults;
class guiLabel;
struct MPPlayerSlot;

class GMPPopGR_PlayerBar : public guiListItem {
public:
    GMPPopGR_PlayerBar(GMPGameResults* popup, int slot);
    ~GMPPopGR_PlayerBar() override;
    float GetHeight() override { return 25; }
    void Update(float) override { CopyFromPlayer(); }
    void Draw() override;
    void Rebuild() override;
    void CopyFromPlayer();

    const int Slot;  // the player record (0..11)
    int State() const { return mState; }
    int Kills() const { return mKills; }
    int Points() const { return mPoints; }
    const std::string& Name() const { return mName; }
    // The kills and points as drawn.
    const guiVertexBuffer* KillsText() const { return mKillsText; }
    const guiVertexBuffer* PointsText() const { return mPointsText; }

private:
    GMPGameResults* mPopup;
    int mState = 0, mKills = 0, mPoints = 0;
    std::string mName;
    DTexture *mPlaying = nullptr, *mDead = nullptr, *mNotJoined = nullptr;
    guiVertexBuffer* mRules = nullptr;
    guiVertexBuffer* mIcon = nullptr;
    guiVertexBuffer* mNameText = nullptr;
    guiVertexBuffer* mKillsText = nullptr;
    guiVertexBuffer* mPointsText = nullptr;
};

class GMPPopGR_CloseBtn : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    explicit GMPPopGR_CloseBtn(GMPGameResults* popup);
    ~GMPPopGR_CloseBtn() override;
    void SetupStates() override;
    void OnClick() override;

private:
    GMPGameResults* mPopup;
    DTexture *mTex = nullptr, *mHov = nullptr, *mX = nullptr;
};

class GMPGameResults : public GMPPopupBase {
public:
    QUARN_TYPE_TAG(GMPPopupBase)
    static constexpr float kWidth = 604, kHeight = 504;
    // List A's left edge with two lists and with one (centred).
    static constexpr float kTwoListLeft = 32, kOneListLeft = 179;

    explicit GMPGameResults(GSBase* owner);
    ~GMPGameResults() override;

    bool OnNotify(guiControl* sender, int32_t code, intptr_t data) override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;

    // Refreshes and shows the popup.
    void Open();
    void Refresh();
    bool Shown() const;

    int Mode() const { return mMode; }
    GMP_OKCancel* SortPair() const { return mSortPair; }
    int SortMode() const { return mSort; }
    float Pulse() const { return mPulse; }
    int WinnerTeam() const { return mWinnerTeam; }
    uint32_t WinnerPlayer() const { return mWinnerPlayer; }
    guiList* List(int team) const { return team == 1 ? mListA : mListB; }
    const std::string& GameNameShown() const { return mNameShown; }
    const std::string& GameTypeShown() const { return mTypeShown; }
    const std::string& ClockShown() const { return mClockShown; }
    // The alpha factor of a player's name and a team title (1 without pulse).
    float NameAlpha(uint32_t playerId) const;
    float TeamTitleAlpha(int team) const;

private:
    void LayoutForMode();
    void SyncTeamList(guiList* list, int team);

    guiLabel* mNameLabel = nullptr;
    guiLabel* mTypeLabel = nullptr;
    guiLabel* mClockLabel = nullptr;
    guiLabel* mHeaders[6] = {};
    guiList* mListA = nullptr;
    guiList* mListB = nullptr;
    GMP_OKCancel* mSortPair = nullptr;
    GMPPopGR_CloseBtn* mClose = nullptr;
    int mMode = -1;
    int mSort = 1;
    float mPulse = 0, mPhase = 0;
    int mWinnerTeam = 0;
    uint32_t mWinnerPlayer = 0;
    std::string mCachedName, mCachedType;
    std::string mNameShown, mTypeShown, mClockShown;
    DTexture *mBandL = nullptr, *mBandT = nullptr, *mBandR = nullptr;
    guiVertexBuffer* mRules = nullptr;
    // Per band (A, B): title, kills total, points total.
    guiVertexBuffer* mBandText[6] = {};
    VertexBufferList* mBands[2] = {};
};
