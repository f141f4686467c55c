#pragma once
// The lobby's fleet panel (GMPLOB_ShipList): for the selected player of
// the own side, the ship types the own team may buy ("lstAvail", only for
// the own player) beside the player's fleet ("lstFleet": the player's
// ships of the battle, in it or waiting), each list with its scroll bar and
// a summary line of what is left (ships still allowed, value left) and of
// the fleet (ships, value), in a textured frame with a centre divider. A
// double click on a ship type asks the host for a ship of it, one on a
// waiting ship asks the host to take it back; "BtnSC" opens the ship
// configuration of the own waiting ships. The bottom line shows the host's
// last answer for ten seconds.
// Fleet rows keep the unit of their ship, never the battle's ship object:
// the battle hands out new ship wrappers each time it is asked.
// Main thread only.

#include <cstdint>
#include <string>

#include "newgui/buttons/guistatebutton.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guianim.h"
#include "newgui/lists/guilist.h"

class DTexture;
class GSMP_Lobby;
class GMPLOB_ShipList;
class MPShip;
class guiQuarnScrollBar;
class guiVertexBuffer;
struct MPTeamSettings;

// A row of the fleet panel: a ship type the own team may buy (available)
// or a ship of the selected player's fleet.
class GMPLOB_ShipItem : public guiListItem {
public:
    // An available row of the ship type.
    GMPLOB_ShipItem(GMPLOB_ShipList* panel, int shipTypeId);
    // A fleet row of the ship (its unit, name and type are kept).
    GMPLOB_ShipItem(GMPLOB_ShipList* panel, const MPShip& ship, bool waiting);
    ~GMPLOB_ShipItem() override;
    float GetHeight() override;
    void OnButtonDown(uint8_t button, int32_t mods) override;
    void OnDoubleClick(uint8_t button, int32_t mods) override;
    void GetTooltip(const guiPoint& rowPoint, my_string& out) override;
    void Update(float) override { Refresh(); }
    void Draw() override;
    void Rebuild() override;
    // Available rows: the owned count; a change lays the row out again.
    void Refresh();

    bool Available() const { return mAvailable; }
    int ShipTypeId() const { return mShipType; }
    uint16_t Unit() const { return mUnit; }
    int Value() const { return mValue; }
    int Owned() const { return mOwned; }
    bool Waiting() const { return mWaiting; }
    const std::string& Name() const { return mName; }
    const std::string& SecondLine() const { return mSecond; }
    DTexture* Icon() const { return mIcon; }
    // The row is its list's selected row (the lobby's selected available
    // or fleet row).
    bool IsListSelection() const;
    void SetWaiting(bool waiting);

private:
    void Init();
    // Lays the row out again at the list's next rebuild.
    void Changed();
    float IconColumn() const { return mIconWidth + 8; }

    GMPLOB_ShipList* mPanel;
    bool mAvailable;
    int mShipType;
    uint16_t mUnit = 0;
    int mOwned = 0;
    int mValue = 0;
    bool mWaiting = false;
    std::string mName, mSecond;
    DTexture* mIcon = nullptr;
    float mIconWidth = 20, mIconHeight = 0;
    guiVertexBuffer* mFill = nullptr;
    guiVertexBuffer* mOutline = nullptr;
    guiVertexBuffer* mIconQuad = nullptr;
    // The name, second line, owned count and value, drawn as one.
    guiVertexBuffer* mText = nullptr;
};

// "BtnSC": opens the multiplayer ship configuration (screen 14) for the
// selected player, or the own player when none is selected.
class GMPLOB_BtnShipConfig : public guiStateButton {
public:
    QUARN_TYPE_TAG(guiStateButton)
    GMPLOB_BtnShipConfig(GMPLOB_ShipList* panel, const guiPoint& at);
    ~GMPLOB_BtnShipConfig() override;
    void SetupStates() override;
    void OnClick() override;

private:
    GMPLOB_ShipList* mPanel;
    DTexture *mTex = nullptr, *mHov = nullptr;
};

// The fleet panel of the lobby's left side.
class GMPLOB_ShipList : public guiControl {
public:
    QUARN_TYPE_TAG(guiControl)
    static constexpr float kReplySeconds = 10;
    GMPLOB_ShipList(GSMP_Lobby* lobby, const guiRect& rect);
    ~GMPLOB_ShipList() override;
    void OnUpdate(float dt, bool before) override;
    void OnDraw(int phase) override;
    void Rebuild() override;
    void GetTooltip(const guiPoint& local, my_string& out) override;

    void RefillLists();
    // Deletes every row (the lobby's highlighted rows with them).
    void DropRows();
    void SyncFleetList();
    void UpdateSummary();
    // The two requests (ship type row index; a fleet row's unit, 0 none).
    void RequestAddShip(int row);
    void RequestRemoveShip(uint16_t unit);

    GSMP_Lobby* Lobby() const { return mLobby; }
    guiList* AvailableList() const { return mAvail; }
    guiList* FleetList() const { return mFleet; }
    guiQuarnScrollBar* AvailableBar() const { return mAvailBar; }
    guiQuarnScrollBar* FleetBar() const { return mFleetBar; }
    guiStateButton* ShipConfigButton() const { return mBtnSC; }
    // The left edge of the centre divider (panel coordinates).
    float Middle() const { return mMiddle; }
    int ShipsAllowed() const { return mAllowed; }
    int ValueLeft() const { return mValueLeft; }
    int FleetCount() const { return mFleetCount; }
    int FleetValue() const { return mFleetValue; }
    int ReplyShown() const { return mReplyCode; }
    bool ReplyVisible() const { return mReplyVisible; }
    float ReplyFade() const { return mFade; }
    // The reply line's text ("mps_reply_%02u", upper-cased); empty while none.
    std::string ReplyText() const;
    // The titles' and summary labels' texts as drawn.
    std::string AvailableTitle() const;
    std::string FleetTitle() const;
    std::string AvailableSummary() const;
    std::string FleetSummary() const;

    // The scratch buffer in which the panel and its rows lay out each of
    // the texts they draw together (LobbyTextRun).
    guiVertexBuffer* TextScratch() const { return mScratch; }
    // The text zones whose tooltips the panel gives (panel coordinates),
    // in the order of Zone.
    enum Zone { AvailTitleZone, FleetTitleZone, AllowedZone, ValueLeftZone, FleetCountZone, FleetValueZone,
                ReplyZone, kZones };
    const guiRect& ZoneRect(Zone z) const { return mZones[z]; }

private:
    GSMP_Lobby* mLobby;
    guiList* mAvail = nullptr;
    guiList* mFleet = nullptr;
    guiQuarnScrollBar* mAvailBar = nullptr;
    guiQuarnScrollBar* mFleetBar = nullptr;
    GMPLOB_BtnShipConfig* mBtnSC = nullptr;
    const MPTeamSettings* mTeam = nullptr;
    float mMiddle = 0;
    int mAllowed = 0, mValueLeft = 0, mFleetCount = 0, mFleetValue = 0;
    int mReplyCode = 0;
    float mReplyElapsed = 0;
    bool mReplyVisible = false;
    // The reply line's alpha: 1.0 to 0.3 in half a second and back.
    guiFloatAnimation mFadeAnim;
    float mFade = 1;
    guiFloatAnimPlayer mFadePlayer{nullptr, &mFade, nullptr};
    guiRect mZones[kZones] = {};
    DTexture* mTex[11] = {};
    GuiNineSlice mFrameTex;
    VertexBufferList* mFrame = nullptr;
    VertexBufferList* mDivider = nullptr;
    // The dark fill of both halves (one draw).
    guiVertexBuffer* mBack = nullptr;
    // The titles and, of the lists shown, the summary labels and figures.
    guiVertexBuffer* mTexts = nullptr;
    guiVertexBuffer* mReply = nullptr;
    guiVertexBuffer* mScratch = nullptr;
};
