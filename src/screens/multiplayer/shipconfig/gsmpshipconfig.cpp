/*
 * Lets a player look over and refit the ships they own in the running battle. The screen keeps one
 * current ship, mShip; the card column highlights it, the ship display previews its stored ship
 * and the configuration panel reads it through callbacks. Before each update the column compares
 * its cards with the battle's ships, rebuilds itself if they differ and has the screen choose
 * another ship if the current one lost its card. Device changes and departing ships arrive through
 * battle hooks, which find the live screen through Instance. The battle itself is rendered into an
 * off-screen frame that the screen shows as a picture.
 */
#include "screens/multiplayer/shipconfig/gsmpshipconfig.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "net/mpsettings.h"
#include "net/session/gmulti.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/fleet/config/mpshipconfig.h"
#include "screens/fleet/config/preview.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frame/screencolours.h"
#include "screens/frontend/gmpserverinfo.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "engine/scene/sframe.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/viewer/tshipviewer.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/uship.h"

QUARN_DEFINE_TYPE_TAG(GSMP_ShipConfig)
QUARN_DEFINE_TYPE_TAG(GMPSC_Ships)
QUARN_DEFINE_TYPE_TAG(GMPSC_BackBtn)
QUARN_DEFINE_TYPE_TAG(GMPSC_ShipDisplay)
const TypeTag GMPSC_ShipCard::Class = NewTypeTag();

// Set by the constructor and cleared by the destructor. The hooks can fire with no screen open, so
// the static callbacks test it for null first.
GSMP_ShipConfig* GSMP_ShipConfig::Instance = nullptr;
// May still point into a game that has ended, so read it through Player(), which checks it against
// the current records.
MPPlayerSlot* GSMP_ShipConfig::ConfiguredPlayer = nullptr;

namespace {

constexpr uint32_t kValueColour = 0xCCBAE0F9u;

// Null while there is no world view; the callers then treat the battle as having no ships.
TBattle* WorldBattle() {
    GVSpace* v = WorldView();
    return v ? v->Battle() : nullptr;
}

// Called from the screen's own click and key handlers, so the move back is deferred until they are
// done. The world view is looked up again inside the deferred call because it may be gone by then.
void WorldGoBack() {
    RunLater([] {
        if (GVSpace* v = WorldView()) v->GoBack();
    });
}

// The battle picture's place: {21, h - 190, 300, h - 40}.
guiRect PictureBox(float H) { return {21, H - 190, 300, H - 40}; }

// The battle's live picture: the battle camera's view drawn into the
// scene's own off-screen frame of this size while the screen is shown.
constexpr int kPictureWidth = 279, kPictureHeight = 150;

// Null without a battle and also when the battle is not a TScene, since the cast of a null pointer
// yields null.
TScene* PictureScene() {
    TBattle* battle = GSMP_ShipConfig::BattleScene ? GSMP_ShipConfig::BattleScene() : nullptr;
    return dynamic_cast<TScene*>(battle);
}

// The ships a player configures: those waiting to jump in (the only ones
// the host lets a player change) first, then those in the battle, each
// list in scene order.
std::vector<TShip*> ShipsOf(TBattle* battle, const MPPlayerSlot* player) {
    std::vector<TShip*> out;
    // The player test is more than a shortcut: OwnerOf returns null for a ship nobody owns, so a
    // null player would match all of those ships.
    if (!battle || !player) return out;
    // The order matters beyond display, because GMPSC_Ships::OnUpdate compares it with the cards.
    // With A and B waiting the list is A, B; once A is in the battle it is B, A, and the cards are
    // rebuilt.
    for (TShip* first : {battle->RemovedShips.First, battle->Ships.First})
        for (TShip* s = first; s; s = s->Next)
            if (GSMP_ShipConfig::OwnerOf(s) == player) out.push_back(s);
    return out;
}

}  // namespace

// Both function pointers may be replaced or set to null; the code here tests them before each
// call.
TBattle* (*GSMP_ShipConfig::BattleScene)() = WorldBattle;
void (*GSMP_ShipConfig::GoBack)() = WorldGoBack;

// ---------------------------------------------------------------- unit cards

GMPSC_ShipCard::GMPSC_ShipCard(GSMP_ShipConfig* screen, TShip* ship)
    : mScreen(screen), mShip(ship), mBar(new guiQuarnProgressBar(guiRect{0, 0, 135, 8})) {
    // The selected forms follow the plain ones in the same order, so Rebuild switches sets by
    // moving its pointer on by 3.
    static const char* const kNames[6] = {"Gui\\Fleet\\UCLeft",     "Gui\\Fleet\\UCTile",     "Gui\\Fleet\\UCRight",
                                          "Gui\\Fleet\\UCLeft_Sel", "Gui\\Fleet\\UCTile_Sel", "Gui\\Fleet\\UCRight_Sel"};
    for (int i = 0; i < 6; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], "mTex[i]");
    // Left end, tiled middle and right end. The textures stay null until Rebuild, which knows
    // whether the card is selected.
    for (int i = 0; i < 3; ++i) mBack.AddQuad(nullptr, kWhite);
    mIconBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mFaceBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mNameBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mPlayerBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    // A character takes four vertices and six indices. The longest text is "100%", four
    // characters, which gives 16 and 24.
    mHealthBuf = new guiVertexBuffer(false, 16, 24, GuiTriangleList);
    mBar->LoadTextures(1);
    Refresh();
}

GMPSC_ShipCard::~GMPSC_ShipCard() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    GuiReleaseTexture(mIcon);
    for (guiVertexBuffer* b : {mIconBuf, mFaceBuf, mNameBuf, mPlayerBuf, mHealthBuf}) delete b;
    // The bar is never added to a control list, so the card has to lay it out, draw it and delete
    // it itself.
    delete mBar;
}

float GMPSC_ShipCard::GetHeight() { return TexImageHeight(mTex[0]) + 12; }

// The card does not mark itself selected: it tells the screen, and the highlight follows when the
// cards are rebuilt.
void GMPSC_ShipCard::OnButtonDown(uint8_t button, int32_t) {
    if (button == 1 || button == 2) mScreen->SelectShip(mShip);
}

void GMPSC_ShipCard::Refresh() {
    // The stored ship may be null; the class and the name then become empty strings.
    UShip* u = mShip->uShip;
    const std::string cls = u && u->Class ? u->Class->Name : "";
    // Refresh runs every frame, so the icon is loaded again only when the class name changes. The
    // second test covers a ship with no class name: its empty name equals the initial mIconName,
    // and without this test no icon would ever be requested for it.
    if (cls != mIconName || (!mIcon && mIconName.empty())) {
        mIconName = cls;
        GuiReleaseTexture(mIcon);
        mIcon = ShipClassIcon(cls);
    }
    mName = u ? u->GetName() : "";
    const float H = mShip->HPmax();
    // HullPoints is subtracted from the maximum, so it counts as damage: with a maximum of 200 and
    // HullPoints of 50 the fraction is (200 - 50) / 200 = 0.75. A maximum of zero gives a full bar
    // instead of a division by zero.
    mHealth = H > 0 ? std::clamp((H - mShip->HullPoints()) / H, 0.0f, 1.0f) : 1.0f;
    const MPPlayerSlot* p = GSMP_ShipConfig::Player();
    mPlayerName = p ? p->Name : "";
    // The face number indexes the captain faces, so it is range-checked first. The card borrows
    // this texture and, unlike mIcon, does not release it.
    mFace = p && TheGame && TheGame->npcManager && p->Face >= 0 && p->Face < kCaptainCount
                ? TheGame->npcManager->GetFace(p->Face)
                : nullptr;
    char text[16];
    // The cast cuts the fraction off, so 0.999 shows as 99% and a slightly damaged ship does not
    // read as 100%.
    std::snprintf(text, sizeof text, "%i%%", int(mHealth * 100));
    mHealthText = text;
    SetDirty();
    // The constructor calls Refresh before the card has been added to a list, so List() can be
    // null here.
    if (List()) List()->RaiseLevel(1);
}

void GMPSC_ShipCard::Rebuild() {
    const guiRect& r = mRect;
    // Selection is read from the screen and not stored in the card, which is why SelectShip has to
    // mark the cards dirty.
    const bool sel = mScreen->ConfiguredShip() == mShip;
    DTexture* const* t = sel ? mTex + 3 : mTex;
    AddTexturedRect(mBack.At(0), {r.x1, r.y1}, t[0], kWhite, 65);
    // The middle piece repeats its image across the gap between the two ends: a gap of 200 with an
    // image 8 wide gives a horizontal texture coordinate of 25. A width of zero falls back to 1.
    const float tw = TexImageWidth(t[1]);
    const float mid1 = r.x1 + TexImageWidth(t[0]), mid2 = r.x2 - TexImageWidth(t[2]);
    mBack.At(1)->SetTexturedRect({mid1, r.y1, mid2, r.y1 + TexImageHeight(t[1])}, kWhite, t[1],
                                 {0, 0, tw > 0 ? (mid2 - mid1) / tw : 1,
                                  // the image's rows only: the texture's own rows below them hold nothing
                                  TexSurfaceHeight(t[1]) > 0 ? TexImageHeight(t[1]) / TexSurfaceHeight(t[1]) : 1});
    mBack.At(1)->mBlend = 65;
    AddTexturedRect(mBack.At(2), {mid2, r.y1}, t[2], kWhite, 65);
    // The icon centred in {x1 + 3, y1, x1 + 160, y1 + 58}, its bottom at
    // most at y1 + 59; without one a 130 x 40 box stands in for it.
    const float cx = (r.x1 + 3 + r.x1 + 160) / 2, cy = r.y1 + 29;
    const float w = mIcon ? TexImageWidth(mIcon) : 130, h = mIcon ? TexImageHeight(mIcon) : 40;
    float y = cy - h / 2;
    // Affects icons taller than 60. One of height 70 would start at y1 - 6 and end at y1 + 64, so
    // it is moved up to start at y1 - 11 and end at y1 + 59.
    if (y + h > r.y1 + 59) y = r.y1 + 59 - h;
    if (mIcon)
        AddTexturedRect(mIconBuf, {std::floor(cx - w / 2 + 0.5f), std::floor(y + 0.5f)}, mIcon,
                        sel ? 0xFFB0B0B0u : kWhite, sel ? 71 : 69);
    // Without an icon the buffer was not laid out above and may hold an earlier one, so Draw goes
    // by this flag.
    mIconBuf->mVisible = mIcon != nullptr;
    const float left = std::floor(cx - 67.5f + 0.5f);
    // The cap of 153 does not move with the card. For a card at x1 = 0 the bar runs from 14 to
    // 149, its full 135; at x1 = 30 it would run from 44 to 153.
    const float right = std::min(left + 135, 153.0f);
    mBar->SetRect({left, r.y1 + 60, right, r.y1 + 60 + (mBar->mRect.y2 - mBar->mRect.y1)});
    mBar->mValue = std::min(mHealth, mBar->mMaximum);
    mBar->mState = GuiGaugeNormal;
    mBar->mDirty = true;
    mBar->Rebuild();
    mHealthBuf->SetText({right + 2, r.y1 + 60}, mHealthText.c_str(), kValueColour, GuiFontSmall, 5);
    mNameBuf->SetTextCentered({r.x1 + 81.5f, r.y1 + 77}, mName.c_str(), kWhite, GuiFontSmall, 64);
    if (mFace) {
        AddTexturedRectScaled(mFaceBuf, {r.x1 + 169, r.y1 + 8, r.x1 + 199, r.y1 + 38}, mFace, kWhite, 65);
        mFaceBuf->mFilter = 1;
    }
    mFaceBuf->mVisible = mFace != nullptr;
    // Player names come from the network: laid out as plain text.
    mPlayerBuf->SetWrappedText({r.x1 + 169, r.y1 + 40}, GMP_ServerInfo::EscapeBackslashes(mPlayerName.c_str()), kWhite,
                               GuiFontSmall, r.x2 - 3 - (r.x1 + 169), 0, nullptr);
    guiListItem::Rebuild();
}

// Background first, so that the icon, bar and texts land on top of it.
void GMPSC_ShipCard::Draw() {
    mBack.Draw();
    if (mIconBuf->mVisible) mIconBuf->Draw();
    mBar->Draw();
    mHealthBuf->Draw();
    mNameBuf->Draw();
    if (mFaceBuf->mVisible) mFaceBuf->Draw();
    mPlayerBuf->Draw();
}

GMPSC_Ships::GMPSC_Ships(GSMP_ShipConfig* screen)
    : guiList("Ships", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    const float H = float(screen->Height());
    // The column ends at H - 196, six above the battle picture's top edge at H - 190.
    SetRect(guiRect{30, 38, 300, H - 196});
    screen->Controls().Add(this);
    UpdateAbsoluteRect();
    mBar = new guiQuarnScrollBar(GuiBarRightList, "SLSB", nullptr, guiRect{3, 38, 300, H - 196}, nullptr);
    screen->Controls().Add(mBar);
    // The scroll bar has to be attached before FillCards, which ends by synchronising it with the
    // new cards.
    SetScrollBar(mBar);
    SyncScrollBar();
    mOutline = new guiVertexBuffer(false, 16, GuiLineList);
    FillCards();
}

GMPSC_Ships::~GMPSC_Ships() {
    // Cards read the screen as they go: they go while it is whole.
    DeleteAllItems();
    delete mOutline;
}

// Replaces the whole column, so card pointers taken earlier are invalid afterwards. Without a
// battle or a player the column stays empty.
void GMPSC_Ships::FillCards() {
    DeleteAllItems();
    const MPPlayerSlot* player = GSMP_ShipConfig::Player();
    TBattle* battle = GSMP_ShipConfig::BattleScene ? GSMP_ShipConfig::BattleScene() : nullptr;
    for (TShip* s : ShipsOf(battle, player)) AddItem(new GMPSC_ShipCard(mScreen, s));
    SyncScrollBar();
}

void GMPSC_Ships::DropCard(const TShip* ship) {
    // Runs from the end so that removing an item does not shift those still to be visited. The
    // ship pointer is compared and not followed.
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (Card(i)->Ship() == ship) {
            guiListItem* card = Card(i);
            RemoveItem(card);
            delete card;
        }
    SyncScrollBar();
}

void GMPSC_Ships::OnUpdate(float dt, bool before) {
    if (before) {
        // A ship that left the battle (destroyed, jumped out, removed by the
        // host) or changed hands loses its card before the cards read it;
        // a new ship of the player gets one.
        TBattle* battle = GSMP_ShipConfig::BattleScene ? GSMP_ShipConfig::BattleScene() : nullptr;
        const MPPlayerSlot* player = GSMP_ShipConfig::Player();
        const std::vector<TShip*> owned = ShipsOf(battle, player);
        // The element loop runs only if the counts agree, which keeps the index into owned within
        // range.
        bool stale = int(owned.size()) != ItemCount();
        for (int i = 0; i < ItemCount() && !stale; ++i) stale = Card(i)->Ship() != owned[size_t(i)];
        if (stale) {
            // The cards are rebuilt first because ShipGone searches them for the configured ship
            // and picks its replacement from them.
            FillCards();
            mScreen->ShipGone();
        }
    }
    guiList::OnUpdate(dt, before);
}

void GMPSC_Ships::Rebuild() {
    const guiRect b = PictureBox(float(mScreen->Height()));
    const float t = b.y1 + 10, u = b.y2 - 10;
    // Sixteen points make eight separate segments: the four sides of the picture box, then two
    // short ticks on its left and two on its right, 10 in from top and bottom. The buffer was
    // created for exactly 16 vertices.
    const guiPoint p[16] = {{b.x1, b.y1}, {b.x2, b.y1}, {b.x2, b.y1}, {b.x2, b.y2}, {b.x2, b.y2}, {b.x1, b.y2},
                            {b.x1, b.y2}, {b.x1, b.y1}, {11, t},      {21, t},      {11, u},      {21, u},
                            {300, t},     {310, t},     {300, u},     {310, u}};
    mOutline->SetLines(p, 16, kEdge, 65);
    mOutline->mPrimitive = GuiLineList;
    guiList::Rebuild();
}

void GMPSC_Ships::OnDraw(int phase) {
    if (phase == 0) mOutline->Draw();
    guiList::OnDraw(phase);
}

// ---------------------------------------------------------------- back button

GMPSC_BackBtn::GMPSC_BackBtn(GSMP_ShipConfig* screen)
    : guiStateButton("Back", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    screen->Controls().Add(this);
}

GMPSC_BackBtn::~GMPSC_BackBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GMPSC_BackBtn::SetupStates() {
    guiStateButton::SetupStates();
    // The null tests keep a repeated SetupStates from loading the textures twice.
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("GUI\\Fleet\\BackBtn", "mTexBack");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("GUI\\Fleet\\BackBtnHov", "mTexBackHov");
    const std::string caption = GetTextUpper("mpcap_BtnBack");
    // States: 0 disabled, 1 normal, 2 checked, 3 hover, 4 hover and checked.
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = s == 1 ? mTex[0] : s == 3 ? mTex[1] : nullptr;
        mLooks[s].Caption = caption.c_str();
    }
    SetFont(GuiFontMedium);
    const float H = float(mScreen->Height());
    // The button takes its size from the texture, so this has to follow the loading above. The
    // screen's Rebuild passes the resulting width to the frame layout.
    SetRect(guiRect{75, H - 31, 75 + TexImageWidth(mTex[0]), H - 31 + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, "mpsctt_BACK");
}

void GMPSC_BackBtn::OnClick() {
    if (GSMP_ShipConfig::GoBack) GSMP_ShipConfig::GoBack();
}

// ---------------------------------------------------------------- ship display

GMPSC_ShipDisplay::GMPSC_ShipDisplay(GSMP_ShipConfig* screen) : GSFL_ShipDisplayBase(screen), mScreen(screen) {}

// The display works on the stored ship, not the battle ship; null means that nothing is shown.
UShip* GMPSC_ShipDisplay::Shown() const {
    TShip* s = mScreen->ConfiguredShip();
    return s ? s->uShip : nullptr;
}

void GMPSC_ShipDisplay::ShowShip() { ShowShipOf(Shown()); }

TShip* GMPSC_ShipDisplay::PreviewShip() const { return Viewer() ? Viewer()->ShowShip : nullptr; }

void GMPSC_ShipDisplay::MirrorInstalled(TShip* ship, UDevice* device) {
    TShip* preview = PreviewShip();
    // The preview's own installs (none here) and other stored ships stay.
    if (!preview || !ship || ship == preview || !ship->uShip || ship->uShip != preview->uShip) return;
    // A device the preview already carries is not created a second time.
    if (preview->FindDevice(device)) return;
    fleet::ShipViewerPreview(preview).Create(device);
}

void GMPSC_ShipDisplay::MirrorRemoved(TDevice* device) {
    TShip* preview = PreviewShip();
    if (!preview || !device || !device->Ship || device->Ship == preview || !device->Ship->uShip ||
        device->Ship->uShip != preview->uShip)
        return;
    // The battle ship and the preview each have their own TDevice, so the one to drop is found
    // through the stored device they share.
    fleet::ShipViewerPreview(preview).Drop(device->UDev);
}

// ---------------------------------------------------------------- the screen

GSMP_ShipConfig::GSMP_ShipConfig(guiMessageSource* source) : GSBase("GSMP_ShipConfig", source) {
    Instance = this;
    SetCursor(MainCursor);
    LoadFleetFrameTextures(mTex);
    mOverlay = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mPicture = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mTitleBuf = new guiVertexBuffer(false, 128, 192, GuiTriangleList);
    mTitle = GetTextUpper("fltcap_UnitCards");
    // The title buffer's 128 vertices hold 32 characters at four each.
    if (mTitle.size() > 32) mTitle.resize(32);
    mShips = new GMPSC_Ships(this);
    mDisplay = new GMPSC_ShipDisplay(this);
    GMPSC_ShipConfig::Source src;
    // The callbacks read mShip and mDisplay when called, so they follow later selections without
    // being set up again.
    src.Ship = [this] { return mShip; };
    src.Player = [] { return Player() ? Player()->PlayerId : 0u; };
    src.ShowInfo = [this](const UDeviceType* t) { mDisplay->Pages()->ShowDeviceInfo(const_cast<UDeviceType*>(t)); };
    src.Highlight = [this](int slot) {
        if (mDisplay->Viewer()) mDisplay->Viewer()->SelectSlot(slot);
    };
    mConfig = new GMPSC_ShipConfig(this, std::move(src));
    mBack = new GMPSC_BackBtn(this);
    mBack->CreateBuffers();
    // A player without ships: no card, nothing shown.
    mShip = mShips->ItemCount() > 0 ? mShips->Card(0)->Ship() : nullptr;
    if (!mShip) LogPrint("ship configuration: the player has no ships in the battle");
    EndDrag();
    // mShip was assigned directly, so the display and panel are refreshed by hand here. SelectShip
    // would return at once for a null ship and leave them unfilled.
    mDisplay->ShowShip();
    mConfig->Refresh();
}

GSMP_ShipConfig::~GSMP_ShipConfig() {
    // The constructor overwrites Instance unconditionally, so a newer screen may already be
    // registered and must not be cleared.
    if (Instance == this) Instance = nullptr;
    // The battle draws on the screen again.
    if (TScene* scene = PictureScene()) scene->RenderToFrame = false;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mOverlay;
    delete mPicture;
    delete mTitleBuf;
}

MPPlayerSlot* GSMP_ShipConfig::Player() {
    if (!gMulti || !ConfiguredPlayer) return nullptr;
    // Compares addresses and never follows ConfiguredPlayer, so a pointer left from an ended game
    // simply finds no match.
    for (MPPlayerSlot& p : gMulti->Block.Players)
        if (&p == ConfiguredPlayer) return &p;
    return nullptr;
}

MPPlayerSlot* GSMP_ShipConfig::OwnerOf(const TShip* ship) {
    // An index outside 0 to kMPPlayers - 1 means no owner. Valid ones give an address in the same
    // array Player() searches, so owners can be compared as pointers.
    if (!gMulti || !ship || ship->PlayerIndex < 0 || ship->PlayerIndex >= kMPPlayers) return nullptr;
    return &gMulti->Block.Players[ship->PlayerIndex];
}

void GSMP_ShipConfig::SelectShip(TShip* ship) {
    if (ship == mShip) return;
    // A drag begun with the old ship ends before the ship changes.
    EndDrag();
    mShip = ship;
    // Both the old and the new card change their look, so all of them are marked.
    for (int i = 0; i < mShips->ItemCount(); ++i) mShips->Card(i)->SetDirty();
    mShips->RaiseLevel(1);
    mDisplay->ShowShip();
    mConfig->Refresh();
}

// Does nothing while the configured ship still has a card. As null matches no card, this also
// gives a screen opened without ships its first one when a ship appears.
void GSMP_ShipConfig::ShipGone() {
    for (int i = 0; i < mShips->ItemCount(); ++i)
        if (mShips->Card(i)->Ship() == mShip) return;
    mShip = nullptr;
    SelectShip(mShips->ItemCount() > 0 ? mShips->Card(0)->Ship() : nullptr);
    // With no cards left SelectShip(nullptr) returned early, mShip being null already, so the
    // display and panel are emptied here.
    if (!mShip) {
        mDisplay->ShowShip();
        mConfig->Refresh();
    }
}

void GSMP_ShipConfig::OnDeviceInstalled(TShip* ship, UDevice* device) {
    if (Instance) Instance->mDisplay->MirrorInstalled(ship, device);
}

void GSMP_ShipConfig::OnDeviceRemoved(TDevice* device) {
    if (Instance) Instance->mDisplay->MirrorRemoved(device);
}

void GSMP_ShipConfig::OnShipLeaving(TShip* ship) {
    GSMP_ShipConfig* s = Instance;
    // The preview's own ship leaves its preview scene: nothing to forget.
    if (!s || !ship || ship == s->mDisplay->PreviewShip()) return;
    // The card has to go first: ShipGone keeps the current ship for as long as it finds a card for
    // it.
    s->mShips->DropCard(ship);
    if (ship == s->mShip) s->ShipGone();
}

bool GSMP_ShipConfig::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    // While the in-game menu is showing, Backspace must not leave the screen.
    if (mIngameMenu && mIngameMenu->Visibility() != GuiHidden) return false;
    // Backspace alone goes back; with Shift or Ctrl it stays.
    if (ComposeKeyCode(code, mods) != 8) return false;
    if (GoBack) GoBack();
    return true;
}

void GSMP_ShipConfig::OnUpdate(float dt, bool before) {
    // The battle renders into its picture, which is laid out anew every
    // frame.
    if (before) {
        if (TScene* scene = PictureScene()) {
            // Set again each frame because BattleScene may return a different scene from one frame
            // to the next; the destructor switches it off.
            scene->RenderToFrame = true;
            scene->RenderFrameWidth = kPictureWidth;
            scene->RenderFrameHeight = kPictureHeight;
        }
        SetDirty();
    }
    GSBase::OnUpdate(dt, before);
}

void GSMP_ShipConfig::Rebuild() {
    mFrame.Clear();
    const float W = float(Width()), H = float(Height());
    mOverlay->SetRect({0, 0, W, H}, 0xF0000000u, nullptr);
    mOverlay->mBlend = 65;
    // The picture at its natural size; without a battle scene or picture
    // an empty quad holds its place.
    const TScene* scene = PictureScene();
    // The frame counts only while the scene renders into it, and it may still be null or lack a
    // texture.
    const SFrame* frame = scene && scene->RenderToFrame ? scene->RenderFrame : nullptr;
    if (frame && frame->Texture) {
        const guiRect box = PictureBox(H);
        // The requested frame of 279 by 150 equals the picture box, 300 - 21 by 190 - 40, so the
        // image fills it unscaled.
        mPicture->SetRect({box.x1, box.y1, box.x1 + float(frame->Width), box.y1 + float(frame->Height)}, kWhite,
                          frame->Texture);
        mPicture->mBlend = 69;
    } else {
        mPicture->SetRect(PictureBox(H), 0, nullptr);
        mPicture->mBlend = 65;
    }
    const float titleX = BuildFleetFrame(mFrame, mTex, W, H, mBack->Rect().x2 - mBack->Rect().x1);
    mTitleBuf->SetTextCentered({titleX, FleetFrameTitleY(mTex)}, mTitle.c_str(), kWhite, GuiFontMedium, 32);
    GSBase::Rebuild();
}

void GSMP_ShipConfig::OnDraw(int phase) {
    if (phase == 0) {
        // The overlay goes first so that it dims what lies behind the screen and not the screen's
        // own parts.
        mOverlay->Draw();
        mFrame.Draw();
        mTitleBuf->Draw();
        mPicture->Draw();
    }
    GSBase::OnDraw(phase);
}

// ---------------------------------------------------------------- registration

namespace {

void (*gPreviousDeviceRemoved)(TDevice*) = nullptr;
void (*gPreviousDeviceInstalled)(TShip*, UDevice*) = nullptr;
void (*gPreviousForgetShip)(TShip*) = nullptr;

// The screen is told before the earlier handler, so its card and preview are dealt with before
// that handler acts on the ship.
void ForgetShip(TShip* ship) {
    GSMP_ShipConfig::OnShipLeaving(ship);
    if (gPreviousForgetShip) gPreviousForgetShip(ship);
}

void DeviceRemoved(TDevice* device) {
    GSMP_ShipConfig::OnDeviceRemoved(device);
    if (gPreviousDeviceRemoved) gPreviousDeviceRemoved(device);
}

void DeviceInstalled(TShip* ship, UDevice* device) {
    GSMP_ShipConfig::OnDeviceInstalled(ship, device);
    if (gPreviousDeviceInstalled) gPreviousDeviceInstalled(ship, device);
}

}  // namespace

void RegisterMPShipConfigScreen() {
    RegisterScreen(14, [](guiMessageSource* source) -> guiScreen* { return new GSMP_ShipConfig(source); });
    TScreenHooks hooks = GetTScreenHooks();
    // Registering twice would otherwise save this file's own handler as the previous one, and it
    // would then call itself without end. The same test guards the other two hooks.
    if (hooks.DeviceRemoved != DeviceRemoved) gPreviousDeviceRemoved = hooks.DeviceRemoved;
    hooks.DeviceRemoved = DeviceRemoved;
    if (hooks.DeviceInstalled != DeviceInstalled) gPreviousDeviceInstalled = hooks.DeviceInstalled;
    hooks.DeviceInstalled = DeviceInstalled;
    if (hooks.ForgetShip != ForgetShip) gPreviousForgetShip = hooks.ForgetShip;
    hooks.ForgetShip = ForgetShip;
    // hooks is a local copy with the remaining fields untouched; the handlers take effect with
    // this call.
    SetTScreenHooks(hooks);
}
