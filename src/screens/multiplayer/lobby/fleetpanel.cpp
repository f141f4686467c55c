/*
 * Draws the lobby panel with two lists side by side, the ship types the local player may add and
 * the fleet of the selected player, and turns double clicks on rows into add and remove requests.
 * RefillLists decides from the selected player which lists show and makes the ship type rows.
 * OnUpdate then matches the fleet rows to the battle, recounts the summary and times the reply
 * text. The selected rows are held by the lobby, so a row tells it when it goes. Rebuild lays out
 * buffers and tooltip zones from this state for OnDraw and GetTooltip.
 */
#include "screens/multiplayer/lobby/fleetpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "basic/core/common.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "net/session/gmulti.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpcontrols.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/multiplayer/lobby/gsmplobby.h"
#include "screens/multiplayer/lobby/lobbyrules.h"
#include "screens/multiplayer/lobby/lobbytext.h"
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"
#include "script/texts.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GMPLOB_ShipList)
QUARN_DEFINE_TYPE_TAG(GMPLOB_BtnShipConfig)

namespace {

constexpr uint32_t kFleetFill = 0xBF000000u, kFleetGold = 0xFFD19F00u, kFleetBlue = 0xFF00B6EDu;
constexpr uint32_t kFleetCaption = 0xFF80C0FFu, kFleetNumbers = 0xCCBAE0F9u, kFleetSelFill = 0x805C84AEu;
// The panel's frame pieces, in the order of GMPLOB_ShipList::mTex.
const char* const kFleetFrame[11] = {"SLTL", "SLT", "SLTC", "SLTR", "SLL", "SLVC",
                                     "SLR",  "SLBL", "SLB", "SLBC", "SLBR"};
// Indices into kFleetFrame and mTex; their order must stay that of the names above, or pieces land
// on the wrong edge.
enum { kTL, kT, kTC, kTR, kL, kVC, kR, kBL, kB, kBC, kBR };

DTexture* FleetTex(const char* leaf, const char* field) {
    return GuiTextureOrAssert((std::string("Gui\\MP\\Lobby\\") + leaf).c_str(), field);
}

std::string FleetUpper(const char* key) { return FrontEndUpper(GetText(key)).c_str(); }

// Null without a universe, for an id outside 1 to kShipTypeCount - 1, and for a table entry whose
// own ID differs from its index. Callers must cope with null.
const UShipType* FleetShipType(int id) {
    if (!Universe || id <= 0 || id >= kShipTypeCount) return nullptr;
    const UShipType& t = Universe->ShipTypes[id];
    return t.ID == id ? &t : nullptr;
}

float FleetLineHeight() { return GuiFontSmall ? GuiFontSmall->LineHeight() : 12.0f; }

// The rectangle a one-line text takes at a left edge and vertical centre.
guiRect FleetTextZone(float left, float centreY, const std::string& text) {
    // Without the font the width is 0, and such a zone contains no point.
    const float w = GuiFontSmall ? float(GuiFontSmall->Measure(text.c_str(), 128)) : 0;
    const float h = FleetLineHeight();
    return {left, centreY - h / 2, left + w, centreY + h / 2};
}

// Left and top edges belong to the zone, right and bottom do not, so adjoining zones never both
// claim a point.
bool FleetZoneHas(const guiRect& r, const guiPoint& p) { return p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2; }

}  // namespace

// ---------------------------------------------------------------------------
// Rows
// ---------------------------------------------------------------------------

GMPLOB_ShipItem::GMPLOB_ShipItem(GMPLOB_ShipList* panel, int shipTypeId)
    : mPanel(panel), mAvailable(true), mShipType(shipTypeId) {
    Init();
}

GMPLOB_ShipItem::GMPLOB_ShipItem(GMPLOB_ShipList* panel, const MPShip& ship, bool waiting)
    : mPanel(panel), mAvailable(false), mShipType(ship.ShipTypeId()), mUnit(ship.Unit()), mWaiting(waiting) {
    // Runs before the name is chosen, because it puts the type's name into mSecond, which an
    // unnamed ship falls back on.
    Init();
    // The ship's own name; without one its type's.
    const std::string own = ship.Name();
    if (!own.empty()) mName = FrontEndUpper(own.c_str()).c_str();
    else mName = mSecond;
}

// Shared by both constructors, which must have set mAvailable and mShipType. An unknown type still
// gives a row, just without type name or icon.
void GMPLOB_ShipItem::Init() {
    if (const UShipType* t = FleetShipType(mShipType)) {
        const std::string type = FrontEndUpper(t->ShownName().c_str()).c_str();
        // What the host charges: the class's price and that of the devices
        // the type comes with.
        mValue = t->MPValue;
        if (mAvailable) mName = type;
        else mSecond = type;
        const UShipClass* cls = t->Class;
        if (cls && !cls->GUIIcon.empty() && DS) mIcon = DTexture::GetTexture(DS, cls->GUIIcon.c_str());
    }
    if (mIcon) {
        // The width has a floor of 20, so a narrow icon does not squeeze the icon column.
        mIconWidth = std::max(20.0f, TexImageWidth(mIcon));
        mIconHeight = TexImageHeight(mIcon);
    }
    mFill = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mOutline = new guiVertexBuffer(true, 16, 24, GuiLineList);
    mIconQuad = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // Room for 144 characters at four vertices and six indices each, shared by all texts of the
    // row.
    mText = new guiVertexBuffer(true, 4 * 144, 6 * 144, GuiTriangleList);
    // Fetches the first owned count. The row is in no list yet, which is why Changed checks
    // List().
    Refresh();
}

GMPLOB_ShipItem::~GMPLOB_ShipItem() {
    // The lobby may hold this row as its selection and must let go of the pointer. While the panel
    // itself is being destroyed its lobby is already null and this is skipped.
    if (GSMP_Lobby* lobby = mPanel ? mPanel->Lobby() : nullptr) lobby->ForgetShipRow(this);
    GuiReleaseTexture(mIcon);
    for (guiVertexBuffer* b : {mFill, mOutline, mIconQuad, mText}) delete b;
}

// The taller of text and icon decides. With a line height of 12 and no icon, an available row is
// 28 + 8 = 36 high and a two-line fleet row 42 + 8 = 50; an icon 40 high makes both 48 + 8 = 56.
float GMPLOB_ShipItem::GetHeight() {
    const float L = FleetLineHeight();
    const float text = mAvailable ? L + 16 : 2 * L + 18;
    return std::max(text, (mIcon ? mIconHeight : 10.0f) + 8) + 8;
}

// The row stores no selected flag: the lobby keeps one selected row for each kind, and the row
// compares itself with the one for its own kind.
bool GMPLOB_ShipItem::IsListSelection() const {
    const GSMP_Lobby* lobby = mPanel->Lobby();
    return lobby && (mAvailable ? lobby->SelectedAvailableRow() : lobby->SelectedFleetRow()) == this;
}

void GMPLOB_ShipItem::Changed() {
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GMPLOB_ShipItem::SetWaiting(bool waiting) {
    // SyncFleetList calls this on each pass, so only a real change may mark the row for
    // rebuilding.
    if (waiting != mWaiting) mWaiting = waiting, Changed();
}

// Recounts how many ships of this type the selected player has; without a battle the count is 0.
// Fleet rows show no count and return at once.
void GMPLOB_ShipItem::Refresh() {
    if (!mAvailable) return;
    const uint32_t player = mPanel->Lobby() ? mPanel->Lobby()->SelectedPlayer() : 0;
    const int owned = gMulti && gMulti->World().Battle() ? gMulti->CountShips(0, player, mShipType, false) : 0;
    if (owned != mOwned) mOwned = owned, Changed();
}

void GMPLOB_ShipItem::OnButtonDown(uint8_t button, int32_t) {
    // The available list is shown only when the local player is selected, so this test also keeps
    // the fleet rows of other players from being selected.
    if (button != 1 || mPanel->AvailableList()->Visibility() != GuiShown || !mPanel->Lobby()) return;
    mPanel->Lobby()->SelectShipRow(this);
    mPanel->SetDirty();
}

void GMPLOB_ShipItem::OnDoubleClick(uint8_t button, int32_t) {
    if (button != 1 || mPanel->AvailableList()->Visibility() != GuiShown) return;
    // The row's index stands for the position in the team's ShipTypes, which holds because
    // RefillLists adds the rows in that order. Sorting or filtering the list would request the
    // wrong type. Fleet rows go by unit and do not depend on their place.
    if (mAvailable) mPanel->RequestAddShip(GetIndex());
    else mPanel->RequestRemoveShip(mUnit);
}

void GMPLOB_ShipItem::GetTooltip(const guiPoint& p, my_string& out) {
    const float w = mRect.x2 - mRect.x1;
    const char* key = mAvailable ? "mplobby_availship" : mWaiting ? "mplobby_fleetshipcfg" : "mplobby_fleetship";
    // The columns match the separators drawn in Rebuild. In a row 300 wide, x from 275 is the
    // price and 250 up to 275 the count; a fleet row has no count column, so there the second
    // range keeps the row's own text.
    if (p.x >= w - 25) key = "mplobby_shiprp";
    else if (mAvailable && p.x >= w - 50) key = "mplobby_shipcnt";
    out = GetText(key);
}

void GMPLOB_ShipItem::Rebuild() {
    const float x1 = mRect.x1, y1 = mRect.y1 + 2, R = mRect.x2, y2 = mRect.y2 - 2, cy = (y1 + y2) / 2;
    const bool selected = IsListSelection();
    const float ic = x1 + IconColumn();
    mFill->SetRect({x1, y1, R, y2}, kFleetSelFill, nullptr);
    // The icon column and the text columns, with the count column's
    // separators on available rows.
    guiPoint lines[16] = {{x1, y1}, {R, y1}, {R, y1}, {R, y2}, {R, y2}, {x1, y2}, {x1, y2}, {x1, y1},
                          {ic, y1}, {ic, y2}, {R - 50, y1}, {R - 50, y2}, {R - 25, y1}, {R - 25, y2}};
    // The first ten points are the frame and the icon separator, the next four the two separators
    // of the count column. Fleet rows stop after ten, so the order of the points matters.
    mOutline->SetLines(lines, mAvailable ? 14 : 10, selected ? kFleetBlue : kEdge, 0);
    if (mIcon) AddTexturedRectCentered(mIconQuad, {x1 + IconColumn() / 2, cy}, mIcon, kWhite, selected ? 71 : 69);
    const std::string name = GMP_ServerInfo::EscapeBackslashes(mName.c_str());
    const uint32_t numbers = selected ? kWhite : kFleetBlue;
    // The scratch buffer belongs to the panel and is shared by all rows, so nothing in it may be
    // relied on after this rebuild.
    LobbyTextRun texts(mText, mPanel->TextScratch());
    char value[16];
    std::snprintf(value, sizeof value, "%i", mValue);
    texts.Add(LobbyTextRun::RightVCentred, {R - 4, cy}, value, numbers, 8);
    if (mAvailable) {
        texts.Add(LobbyTextRun::VCentred, {ic + 6, cy}, name.c_str(), kWhite);
        char owned[16];
        std::snprintf(owned, sizeof owned, "%i", mOwned);
        // Ends 4 left of the separator at R - 25, as the price ends 4 left of the row's edge.
        texts.Add(LobbyTextRun::RightVCentred, {R - 29, cy}, owned, numbers, 8);
    } else {
        const float L = FleetLineHeight();
        // Two lines with a gap of 2: at a line height of 12 they cover 7 to 19 and 21 to 33 below
        // y1. The name is white while the ship waits and gold once it is in the battle.
        texts.Add(LobbyTextRun::VCentred, {ic + 6, y1 + 7 + L / 2}, name.c_str(), mWaiting ? kWhite : kFleetGold);
        texts.Add(LobbyTextRun::VCentred, {ic + 6, y1 + 9 + 1.5f * L}, mSecond.c_str(), kFleetBlue);
    }
    guiListItem::Rebuild();
}

void GMPLOB_ShipItem::Draw() {
    // The fill lies under everything else and follows the selection at once. Outline colour,
    // number colour and icon size were fixed in Rebuild, so a selection change also needs the row
    // marked dirty.
    if (IsListSelection()) mFill->Draw();
    mOutline->Draw();
    if (mIcon) mIconQuad->Draw();
    mText->Draw();
}

// ---------------------------------------------------------------------------
// Ship configuration button
// ---------------------------------------------------------------------------

GMPLOB_BtnShipConfig::GMPLOB_BtnShipConfig(GMPLOB_ShipList* panel, const guiPoint& at)
    : guiStateButton("BtnSC", panel, {at.x, at.y, at.x + 10, at.y + 10}, panel->Lobby()), mPanel(panel) {
    SetTooltipKeys(this, "mplobby_btnShipConfig");
}

GMPLOB_BtnShipConfig::~GMPLOB_BtnShipConfig() {
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mHov);
}

void GMPLOB_BtnShipConfig::SetupStates() {
    guiStateButton::SetupStates();
    // Loaded only once, so that running the setup again does not take textures the destructor
    // would not release.
    if (!mTex) mTex = FleetTex("BtnSC", "mTexBtnSC");
    if (!mHov) mHov = FleetTex("BtnSCHov", "mTexBtnSCHov");
    const std::string caption = FleetUpper("mpcap_lob_BtnSC");
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s >= 3 ? mHov : mTex;
        mLooks[s].Caption = caption.c_str();
    }
    SetFont(GuiFontMedium);
    const guiRect r = Rect();
    // The constructor gave a provisional 10 by 10 size; the real one comes from the texture, with
    // the top left corner kept.
    SetRect({r.x1, r.y1, r.x1 + TexImageWidth(mTex), r.y1 + TexImageHeight(mTex)});
    UpdateAbsoluteRect();
}

void GMPLOB_BtnShipConfig::OnClick() {
    if (!gMulti) return;
    const uint32_t selected = mPanel->Lobby()->SelectedPlayer();
    // Set before the screen opens, so that it is in place when the screen starts. With nobody
    // selected the local player is taken.
    GSMP_ShipConfig::ConfiguredPlayer = gMulti->FindPlayer(selected ? selected : gMulti->Local.PlayerId);
    if (auto open = LobbyActions().OpenScreen) open(14);
}

// ---------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------

namespace {
// True when at least one ship of the local player is among the battle's waiting ships. Ownership
// is compared by player slot, not by player id, and a player without a slot has none.
bool FleetOwnShipsWaiting() {
    if (!gMulti || !gMulti->World().Battle()) return false;
    const int own = gMulti->FindPlayerIndex(gMulti->Local.PlayerId);
    if (own < 0) return false;
    for (MPShip* s : gMulti->World().Battle()->Ships(false))
        if (s->OwnerSlot() == own) return true;
    return false;
}
}  // namespace

GMPLOB_ShipList::GMPLOB_ShipList(GSMP_Lobby* lobby, const guiRect& rect)
    : guiControl("ShipList", nullptr, rect, lobby), mLobby(lobby) {
    lobby->Controls().Add(this);
    UpdateAbsoluteRect();
    for (int i = 0; i < 11; ++i) mTex[i] = FleetTex(kFleetFrame[i], kFleetFrame[i]);
    // Row by row from the top left; the centre piece is null because mBack fills the inside.
    mFrameTex = {mTex[kTL], mTex[kT], mTex[kTR], mTex[kL], nullptr, mTex[kR], mTex[kBL], mTex[kB], mTex[kBR]};
    const float W = rect.x2 - rect.x1, H = rect.y2 - rect.y1, tc = TexImageWidth(mTex[kTC]);
    // Left edge of the divider, rounded to a whole pixel. For a panel 700 wide and a divider of 20
    // it is 340, which puts the ship types at 24 to 336 and the fleet at 364 to 676, with the
    // scroll bars outside them.
    mMiddle = std::round((W - tc) / 2);
    const float M = mMiddle;
    mBtnSC = new GMPLOB_BtnShipConfig(this, {W - 169, 7});
    mBtnSC->CreateBuffers();
    mBtnSC->UpdateAbsoluteRect();
    mBtnSC->SetEnabled(false);
    // Each list with its scroll bar: the ship types' on their left, the
    // fleet's on its right.
    mAvail = new guiList("lstAvail", this, {24, 30, M - 4, H - 38}, nullptr);
    mAvail->SetMultipleSelection(false);
    mAvailBar = new guiQuarnScrollBar(GuiBarLeftList, "sbAvail", this, {6, 30, 22, H - 38}, mAvail);
    mAvail->SetScrollBar(mAvailBar);
    mFleet = new guiList("lstFleet", this, {M + tc + 4, 30, W - 24, H - 38}, nullptr);
    mFleet->SetMultipleSelection(false);
    mFleetBar = new guiQuarnScrollBar(GuiBarRightListB, "sbFleet", this, {W - 22, 30, W - 6, H - 38}, mFleet);
    mFleet->SetScrollBar(mFleetBar);
    for (guiControl* c : {static_cast<guiControl*>(mAvail), static_cast<guiControl*>(mAvailBar),
                          static_cast<guiControl*>(mFleet), static_cast<guiControl*>(mFleetBar)}) {
        c->UpdateAbsoluteRect();
        // Both lists stay hidden until RefillLists finds a player whose fleet may be shown.
        c->Hide(false);
    }
    mFrame = new VertexBufferList(true);
    for (int i = 0; i < 9; ++i) mFrame->AddQuad(nullptr, kWhite);
    mDivider = new VertexBufferList(true);
    mBack = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mTexts = new guiVertexBuffer(true, 4 * 160, 6 * 160, GuiTriangleList);
    mReply = new guiVertexBuffer(true, 512, 768, GuiTriangleList);
    mScratch = new guiVertexBuffer(true, 4 * 160, 6 * 160, GuiTriangleList);
    // The fade runs from 1 at time 0 to 0.3 at 0.5. OnUpdate starts it when a reply arrives and
    // stops it when the reply expires.
    mFadeAnim.AddFrame(new guiFloatFrame(0, 1.0f));
    mFadeAnim.AddFrame(new guiFloatFrame(0.5f, 0.3f));
    mFadePlayer.SetAnimation(&mFadeAnim);
}

GMPLOB_ShipList::~GMPLOB_ShipList() {
    // The lobby dropped the rows while it was whole (DropRows); any left
    // go without it.
    mLobby = nullptr;
    DropRows();
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mFrame;
    delete mDivider;
    for (guiVertexBuffer* b : {mBack, mTexts, mReply, mScratch}) delete b;
}

void GMPLOB_ShipList::DropRows() {
    mAvail->DeleteAllItems();
    mFleet->DeleteAllItems();
}

// Run when the selection or the game state changes what may be seen. Only the ship type rows are
// made here; the fleet list is left empty and SyncFleetList fills it on a later update.
void GMPLOB_ShipList::RefillLists() {
    DropRows();
    const uint32_t selected = mLobby->SelectedPlayer();
    const MPPlayerSlot* rec = selected ? lobbyrules::FindPlayerRecord(selected) : nullptr;
    const bool lists = rec && mLobby->SelectedIsOwnSide() && !lobbyrules::GameOver() && rec->Team >= 1 && rec->Team <= 3;
    // Points into the session's own data and is null while no lists are shown, so users must test
    // it first.
    mTeam = lists ? &gMulti->Block.Teams[rec->Team] : nullptr;
    // The fleet is shown for any selected player on the own side, but the ship types only for the
    // local player: selecting a teammate shows his ships without offering to add more.
    const bool own = lists && selected == gMulti->Local.PlayerId;
    if (own)
        for (int i = 0; i < mTeam->ShipTypeCount && i < kMPShipTypes; ++i)
            mAvail->AddItem(new GMPLOB_ShipItem(this, mTeam->ShipTypes[i]));
    for (guiControl* c : {static_cast<guiControl*>(mAvail), static_cast<guiControl*>(mAvailBar)})
        own ? c->Show(false) : c->Hide(false);
    for (guiControl* c : {static_cast<guiControl*>(mFleet), static_cast<guiControl*>(mFleetBar)})
        lists ? c->Show(false) : c->Hide(false);
    SetDirty();
}

// Brings the fleet rows in line with the battle without rebuilding the list, so surviving rows
// keep their place and selection. With rows for units 5 and 7 and ships 7 and 9, row 5 is deleted,
// row 7 stays and a row for 9 is appended. Without a battle or a slot all rows go.
void GMPLOB_ShipList::SyncFleetList() {
    if (!gMulti) return;
    MPBattle* battle = gMulti->World().Battle();
    const uint32_t owner = mLobby->SelectedPlayer() ? mLobby->SelectedPlayer() : gMulti->Local.PlayerId;
    const int slot = gMulti->FindPlayerIndex(owner);
    // The owner's ships: present ones of the battle, then the waiting ones.
    struct Entry {
        MPShip* ship;
        bool waiting;
    };
    std::vector<Entry> ships;
    if (battle && slot >= 0) {
        for (MPShip* s : battle->Ships(true))
            if (s && s->Present() && s->OwnerSlot() == slot) ships.push_back({s, false});
        for (MPShip* s : battle->Ships(false))
            if (s && s->OwnerSlot() == slot) ships.push_back({s, true});
    }
    // A row stays while its ship (by unit) does.
    for (int i = mFleet->ItemCount() - 1; i >= 0; --i) {
        auto* row = static_cast<GMPLOB_ShipItem*>(mFleet->Item(i));
        auto it = std::find_if(ships.begin(), ships.end(),
                               [row](const Entry& e) { return e.ship->Unit() == row->Unit(); });
        if (it == ships.end()) {
            // Taken out of the list before it is deleted. The loop runs from the end, so a removal
            // does not shift the rows still to be visited.
            mFleet->RemoveItem(row);
            delete row;
            continue;
        }
        row->SetWaiting(it->waiting);
        // A matched ship leaves the vector; what remains after the loop has no row yet.
        ships.erase(it);
    }
    for (const Entry& e : ships) mFleet->AddItem(new GMPLOB_ShipItem(this, *e.ship, e.waiting));
}

void GMPLOB_ShipList::UpdateSummary() {
    const int before[4] = {mAllowed, mValueLeft, mFleetCount, mFleetValue};
    // The numbers of a hidden list keep their last values; Rebuild does not draw them.
    if (mAvail->Visibility() == GuiShown && mTeam && gMulti) {
        mAllowed = lobbyrules::ShipsStillAllowed(gMulti->World().Battle(), *mTeam, mLobby->SelectedPlayer());
        mValueLeft = gMulti->GetShipValueBudget(mLobby->SelectedPlayer());
    }
    if (mFleet->Visibility() == GuiShown) {
        // Counted from the rows, not the battle, so SyncFleetList has to run first.
        mFleetCount = mFleet->ItemCount();
        mFleetValue = 0;
        for (int i = 0; i < mFleet->ItemCount(); ++i)
            mFleetValue += static_cast<GMPLOB_ShipItem*>(mFleet->Item(i))->Value();
    }
    const int after[4] = {mAllowed, mValueLeft, mFleetCount, mFleetValue};
    // This runs on each update; comparing old and new keeps the panel from being rebuilt and
    // logged when nothing changed.
    if (!std::equal(before, before + 4, after)) {
        SetDirty();
        LogPrint("lobby: fleet of %d ships, value %d; %d more allowed, value left %d", mFleetCount, mFleetValue,
                 mAllowed, mValueLeft);
    }
}

// Only asks for the change. The lists are not touched here; a granted ship appears, and a removed
// one goes, when SyncFleetList sees it in the battle.
void GMPLOB_ShipList::RequestAddShip(int row) { lobbyrules::RequestAddShip(mLobby->SelectedPlayer(), row); }

void GMPLOB_ShipList::RequestRemoveShip(uint16_t unit) {
    lobbyrules::RequestRemoveShip(mLobby->SelectedPlayer(), unit);
}

std::string GMPLOB_ShipList::ReplyText() const {
    if (!mReplyVisible || !mReplyCode) return {};
    char key[32];
    // The code is padded to two digits: 7 looks up mps_reply_07 and 12 looks up mps_reply_12.
    std::snprintf(key, sizeof key, "mps_reply_%02u", unsigned(mReplyCode));
    return FleetUpper(key);
}

std::string GMPLOB_ShipList::AvailableTitle() const { return FleetUpper("mpcap_lob_AvailTitle"); }
std::string GMPLOB_ShipList::FleetTitle() const { return FleetUpper("mpcap_lob_FleetTitle"); }
std::string GMPLOB_ShipList::AvailableSummary() const { return FleetUpper("mpcap_lob_AVAILSUM"); }
std::string GMPLOB_ShipList::FleetSummary() const { return FleetUpper("mpcap_lob_FLEETSUM"); }

void GMPLOB_ShipList::OnUpdate(float dt, bool before) {
    guiControl::OnUpdate(dt, before);
    if (!before) return;
    if (lobbyrules::GameOver()) {
        // With the game over RefillLists hides both lists, so this happens once and later updates
        // only keep the button disabled.
        if (mAvail->Visibility() == GuiShown || mFleet->Visibility() == GuiShown) RefillLists();
        else if (mBtnSC) mBtnSC->SetEnabled(false);
        return;
    }
    // The own player configures his waiting ships.
    mBtnSC->SetEnabled(gMulti && mLobby->SelectedPlayer() == gMulti->Local.PlayerId && FleetOwnShipsWaiting());
    if (mFleet->Visibility() == GuiShown) SyncFleetList();
    UpdateSummary();
    const int code = gMulti ? int(gMulti->LastReplyCode) : 0;
    // A new code restarts the clock and the fade, even if an older reply is still showing.
    if (code != mReplyCode) {
        mReplyCode = code;
        mReplyElapsed = 0;
        mReplyVisible = code != 0;
        if (code != 0) mFadePlayer.Play(65535, true, 1);
        SetDirty();
    } else if (code != 0) {
        mReplyElapsed += dt;
        mFadePlayer.Advance(dt);
        // The faded colour is written into the text buffer by Rebuild, so the panel must be
        // rebuilt on each update while a reply shows.
        SetDirty();
        if (mReplyElapsed > kReplySeconds) {
            mReplyVisible = false;
            mReplyCode = 0;
            // The session's code is cleared along with the panel's. Otherwise the next update
            // would take the old code for a new reply and show it again; this also lets the same
            // code show when it comes a second time.
            if (gMulti) gMulti->LastReplyCode = 0;
            mFadePlayer.Stop();
        }
    } else {
        mReplyVisible = false;
    }
}

// Buffers are laid out in absolute coordinates, the tooltip zones relative to the panel, hence the
// many subtractions of r.x1.
void GMPLOB_ShipList::Rebuild() {
    const guiRect& r = mAbsRect;
    const float W = r.x2 - r.x1, H = r.y2 - r.y1, M = mMiddle, tc = TexImageWidth(mTex[kTC]);
    // The dark fill, the frame and the divider between the halves.
    mBack->SetRect(r, kFleetFill, nullptr);
    AddNineSliceFrame(*mFrame, mFrameTex, r);
    AddVerticalThreeSliceFrame(*mDivider, {r.x1 + M, r.y1, r.x1 + M + tc, r.y2}, mTex[kTC], mTex[kVC], mTex[kBC]);
    // Titles at the top of each half; the summary rows of the lists shown
    // under them.
    const float halves[2][2] = {{0, M}, {M + tc, W}};
    const std::string titles[2] = {AvailableTitle(), FleetTitle()};
    const std::string labels[2] = {AvailableSummary(), FleetSummary()};
    const bool shown[2] = {mAvail->Visibility() == GuiShown, mFleet->Visibility() == GuiShown};
    const int numbers[4] = {mAllowed, mValueLeft, mFleetCount, mFleetValue};
    const float L = FleetLineHeight(), sumY = r.y1 + H - 25;
    LobbyTextRun texts(mTexts, mScratch);
    for (int h = 0; h < 2; ++h) {
        const float left = r.x1 + halves[h][0], right = r.x1 + halves[h][1];
        texts.Add(LobbyTextRun::Left, {left + 6, r.y1 + 4}, titles[h].c_str(), kWhite);
        mZones[h == 0 ? AvailTitleZone : FleetTitleZone] = FleetTextZone(left + 6 - r.x1, 4 + L / 2, titles[h]);
        // The summary row spans the same width as the list above it: 24 in from the panel's outer
        // edge and 4 from the divider, mirrored between the halves.
        const float sx1 = h == 0 ? left + 24 : left + 4, sx2 = h == 0 ? right - 4 : right - 24;
        char first[16], second[16];
        std::snprintf(first, sizeof first, "%i", numbers[2 * h]);
        std::snprintf(second, sizeof second, "%i", numbers[2 * h + 1]);
        if (shown[h]) {
            texts.Add(LobbyTextRun::Centred, {(sx1 + sx2) / 2, sumY}, labels[h].c_str(), kFleetCaption);
            texts.Add(LobbyTextRun::VCentred, {sx1, sumY}, first, kFleetNumbers, 8);
            texts.Add(LobbyTextRun::RightVCentred, {sx2, sumY}, second, kFleetNumbers, 8);
        }
        const guiRect firstZone = FleetTextZone(sx1 - r.x1, H - 25, first);
        guiRect secondZone = FleetTextZone(0, H - 25, second);
        const float sw = secondZone.x2 - secondZone.x1;
        // Measured at 0 first, then moved so that it ends where the right-aligned text does: a
        // width of 20 ending at 676 gives 656 to 676.
        secondZone.x1 = sx2 - r.x1 - sw, secondZone.x2 = sx2 - r.x1;
        mZones[h == 0 ? AllowedZone : FleetCountZone] = firstZone;
        mZones[h == 0 ? ValueLeftZone : FleetValueZone] = secondZone;
    }
    const std::string reply = ReplyText();
    mReply->SetTextVCentered({r.x1 + 4, r.y2 - 7.5f}, reply.c_str(), ScaleColorAlpha(kFleetGold, mFade),
                             GuiFontSmall, 128);
    mZones[ReplyZone] = FleetTextZone(4, H - 7.5f, reply);
    guiControl::Rebuild();
}

void GMPLOB_ShipList::OnDraw(int phase) {
    if (phase != 0) return;
    mBack->Draw();
    mFrame->Draw();
    mDivider->Draw();
    mTexts->Draw();
    if (mReplyVisible && mReplyCode) mReply->Draw();
}

void GMPLOB_ShipList::GetTooltip(const guiPoint& local, my_string& out) {
    // Keys and shown flags are both indexed by zone, so a new zone needs an entry at the same
    // place in each.
    static const char* const kKeys[kZones] = {"mplobby_availshp_box", "mplobby_fleet_box", "mplobby_availcnt",
                                              "mplobby_fpr_box",      "mplobby_fleetcnt",  "mplobby_fps_box",
                                              "mplobby_servermsg"};
    // A zone counts while its text is drawn.
    const bool shown[kZones] = {true,
                                true,
                                mAvail->Visibility() == GuiShown,
                                mAvail->Visibility() == GuiShown,
                                mFleet->Visibility() == GuiShown,
                                mFleet->Visibility() == GuiShown,
                                mReplyVisible && mReplyCode != 0};
    for (int z = 0; z < kZones; ++z)
        if (shown[z] && FleetZoneHas(mZones[z], local)) {
            out = GetText(kKeys[z]);
            return;
        }
    // Outside the texts the tooltip is cleared.
    out = "";
}
