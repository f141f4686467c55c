/*
 * Builds and runs the fleet screen: its constructor creates the card list, ship display, captain
 * page, configuration panel and back button, handing each a pointer to the screen. A click on a
 * card goes to SelectShip, which stores the ship in SelectedShip and then tells the parts to
 * refresh. Cards copy ship values in Update, lay them out in Rebuild and only emit buffers in
 * Draw. Pending configuration changes block another selection and disable the back button. Screen
 * switches asked for from handlers are put off with RunLater, because a switch deletes the active
 * screen.
 */
#include "screens/fleet/gsfleet.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/fleet/fleetlogic.h"
#include "screens/frame/gingamemenu.h"
#include "screens/fleet/gsflpanels.h"
#include "screens/frame/screencolours.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "universe/unpc.h"
#include "universe/unpcmanager.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSFleet)
QUARN_DEFINE_TYPE_TAG(GSFL_BackBtn)
QUARN_DEFINE_TYPE_TAG(GSFL_Ships)
const TypeTag GSFL_ShipCard::Class = NewTypeTag();

uint8_t FleetScreenReadOnly = 0;
GSFleet* GSFleet::Instance = nullptr;

namespace {

constexpr uint32_t kFleetValueColour = 0xCCBAE0F9u;
constexpr uint32_t kLabelColour = 0xCCFFFFFFu;

// Must stay in the order of the enum below, whose values index the loaded textures in
// BuildFleetFrame.
const char* const kFleetFrameNames[kFleetFrameTextures] = {
    "GUI\\StarMap\\PipeTL", "GUI\\StarMap\\PipeH",    "GUI\\StarMap\\PipeV",      "GUI\\StarMap\\PipeBL",
    "GUI\\StarMap\\PipeBR", "GUI\\Fleet\\KnotTL",     "GUI\\Fleet\\KnotTR",       "GUI\\Fleet\\KnotV",
    "GUI\\Fleet\\KnotBL",   "GUI\\Fleet\\UCTTLLeft",  "GUI\\Fleet\\UCTTLTile",    "GUI\\Fleet\\UCTTLRight",
};
enum { PipeTL, PipeH, PipeV, PipeBL, PipeBR, KnotTL, KnotTR, KnotV, KnotBL, TtlLeft, TtlTile, TtlRight };

}  // namespace

// ---------------------------------------------------------------- back button

GSFL_BackBtn::GSFL_BackBtn(GSFleet* owner) : guiStateButton("Back", nullptr, guiRect{0, 0, 10, 10}, nullptr), mOwner(owner) {
    owner->Controls().Add(this);
}

GSFL_BackBtn::~GSFL_BackBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSFL_BackBtn::SetupStates() {
    // The textures are loaded only while their slots are null, so running this again takes no
    // second hold on them.
    guiStateButton::SetupStates();
    if (!mTex[0]) mTex[0] = GuiTextureOrAssert("GUI\\Fleet\\BackBtn", "mTexBack");
    if (!mTex[1]) mTex[1] = GuiTextureOrAssert("GUI\\Fleet\\BackBtnHov", "mTexBackHov");
    DTexture *normal = mTex[0], *hover = mTex[1];
    const std::string caption = GetTextUpper("mpcap_BtnBack");
    for (int s = 0; s < kStates; ++s) {
        // States 3 and 4 show the hover image; state 0 keeps the normal image but greys the
        // caption.
        mLooks[s].Background = s == 3 || s == 4 ? hover : normal;
        mLooks[s].Caption = caption.c_str();
        mLooks[s].CaptionColor = s == 0 ? 0xA0C0C0C0u : kWhite;
    }
    SetFont(GuiFontMedium);
    const float H = float(mOwner->Height());
    // Anchored to the bottom of the screen: a height of 768 puts the top at 737. GSFleet::Rebuild
    // passes the resulting width on as the gap in the bottom pipe.
    SetRect(guiRect{75, H - 31, 75 + TexImageWidth(normal), H - 31 + TexImageHeight(normal)});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, "flttt_BACK");
}

void GSFL_BackBtn::OnClick() { mOwner->GoBack(); }

// ---------------------------------------------------------------- unit cards

GSFL_ShipCard::GSFL_ShipCard(guiList* list, GSFleet* owner, UShip* ship)
    : mOwner(owner), mShip(ship), mBar(new guiQuarnProgressBar(guiRect{0, 0, 135, 8})) {
    // The selected images sit exactly three places after their normal ones, so Rebuild can switch
    // sets by adding 3 to the array.
    static const char* const kNames[7] = {"Gui\\Fleet\\UCLeft",     "Gui\\Fleet\\UCTile",     "Gui\\Fleet\\UCRight",
                                          "Gui\\Fleet\\UCLeft_Sel", "Gui\\Fleet\\UCTile_Sel", "Gui\\Fleet\\UCRight_Sel",
                                          "Gui\\Fleet\\SkillPtAvail"};
    for (int i = 0; i < 7; ++i) mTex[i] = GuiTextureOrAssert(kNames[i], "mTex[i]");
    for (int i = 0; i < 3; ++i) mBack.AddQuad(nullptr, kWhite);
    // Each quad takes 4 vertices and 6 indices. The text buffers match the character limits passed
    // in Rebuild: 256 vertices hold 64 characters, 16 hold the 4 of "100%". Raise a limit and its
    // buffer together.
    mIconBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mPortraitBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mSkillBuf = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mNameBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mCaptainBuf = new guiVertexBuffer(false, 256, 384, GuiTriangleList);
    mLevelLabelBuf = new guiVertexBuffer(false, 80, 120, GuiTriangleList);
    mLevelBuf = new guiVertexBuffer(false, 128, 192, GuiTriangleList);
    mHullTextBuf = new guiVertexBuffer(false, 16, 24, GuiTriangleList);
    mPointsLabelBuf = new guiVertexBuffer(false, 128, 192, GuiTriangleList);
    mPointsBuf = new guiVertexBuffer(false, 20, 30, GuiTriangleList);
    mBar->LoadTextures(1);
    // Runs before AddItem so that the card has its texts and values when it joins the list; Update
    // therefore has to cope with a null List().
    Update(0);
    SetDirty();
    list->AddItem(this);
}

GSFL_ShipCard::~GSFL_ShipCard() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    // The icon is released here but the portrait is not: the card treats the pointer from
    // CaptainFace as borrowed.
    GuiReleaseTexture(mIcon);
    for (guiVertexBuffer* b : {mIconBuf, mPortraitBuf, mSkillBuf, mNameBuf, mCaptainBuf, mLevelLabelBuf, mLevelBuf,
                               mHullTextBuf, mPointsLabelBuf, mPointsBuf})
        delete b;
    delete mBar;  // the bar's destructor is virtual: its textures go with it
}

float GSFL_ShipCard::GetHeight() { return TexImageHeight(mTex[0]) + 12; }

void GSFL_ShipCard::OnButtonDown(uint8_t button, int32_t) {
    // SelectShip may refuse the change, so the card does not mark itself as selected.
    if ((button == 1 || button == 2) && mOwner->SelectedShip != mShip) mOwner->SelectShip(mShip);
}

void GSFL_ShipCard::Update(float) {
    // The class icon: a class name that would leave the icon folder, or a
    // class without icon, shows none (logged once per card).
    const std::string cls = mShip->Class ? mShip->Class->Name : "";
    // The name is stored before loading, so a class whose icon fails to load is not tried again at
    // every update.
    if (cls != mIconName) {
        mIconName = cls;
        GuiReleaseTexture(mIcon);
        mIcon = ShipClassIcon(cls);
    }
    mName = mShip->GetName();
    const float H = mShip->Class ? mShip->Class->HPmax : 0;
    // HPrecent is subtracted, so it counts damage: HPmax 200 with HPrecent 50 gives 0.75. A ship
    // without a class, or with HPmax 0, counts as whole, which also avoids dividing by zero.
    mHull = H > 0 ? (H - mShip->HPrecent) / H : 1.0f;
    mPoints = mShip->AvailResourcePoints;
    mHasCaptain = mShip->Captain != nullptr;
    if (UNPC* c = mShip->Captain) {
        mPortrait = CaptainFace(c);
        mCaptainName = c->GetName();
        // Rebuild uses the level as an index into CrewLevelNames, so it must be in range.
        mCrewLevel = std::clamp(c->CrewLevel, 1, kCrewLevelCount);
        mSkillPoint = c->SkillPoint;
    } else {
        // The captain's name and level keep their old values; Rebuild and Draw skip them while
        // mHasCaptain is false.
        mPortrait = nullptr;
        mSkillPoint = 0;
    }
    char text[16];
    // The percentage is cut, not rounded: 0.999 shows as 99%. A hull below zero shows as 0%.
    std::snprintf(text, sizeof text, "%i%%", int(std::max(0.0f, mHull) * 100));
    mHullText = text;
    SetDirty();
    if (List()) List()->RaiseLevel(1);
}

void GSFL_ShipCard::Rebuild() {
    const guiRect& r = mRect;
    const bool sel = mOwner->SelectedShip == mShip;
    DTexture* const* t = sel ? mTex + 3 : mTex;
    AddTexturedRect(mBack.At(0), {r.x1, r.y1}, t[0], kWhite, 65);
    const float tw = TexImageWidth(t[1]);
    // The middle piece fills the space between the two end images. Its horizontal texture range is
    // that space divided by the tile's width, so 200 pixels with an 8-pixel tile repeat it 25
    // times.
    mBack.At(1)->SetTexturedRect({r.x1 + TexImageWidth(t[0]), r.y1, r.x2 - TexImageWidth(t[2]), r.y1 + TexImageHeight(t[1])},
                                 kWhite, t[1],
                                 {0, 0, tw > 0 ? (r.x2 - TexImageWidth(t[2]) - r.x1 - TexImageWidth(t[0])) / tw : 1,
                                  // the image's rows only: the texture's own rows below them hold nothing
                                  TexSurfaceHeight(t[1]) > 0 ? TexImageHeight(t[1]) / TexSurfaceHeight(t[1]) : 1});
    mBack.At(1)->mBlend = 65;
    AddTexturedRect(mBack.At(2), {r.x2 - TexImageWidth(t[2]), r.y1}, t[2], kWhite, 65);
    float cx = r.x1 + 81.5f;
    if (mIcon) {
        const float w = TexImageWidth(mIcon), h = TexImageHeight(mIcon);
        float x = cx - w / 2, y = r.y1 + 24 - h / 2;
        // Keeps the icon clear of the hull bar, which starts at 50. An icon 60 high would span -6
        // to 54 when centred on 24, so it moves up to -11.
        if (y + h > r.y1 + 49) y = r.y1 + 49 - h;
        // Rounded to whole pixels, since halving an odd image size leaves a half.
        AddTexturedRect(mIconBuf, {std::floor(x + 0.5f), std::floor(y + 0.5f)}, mIcon, sel ? 0xFFB0B0B0u : kWhite,
                        sel ? 71 : 69);
        mIconBuf->mVisible = true;
    } else {
        mIconBuf->mVisible = false;
    }
    const float left = std::floor(cx - 67.5f + 0.5f);
    // The limit of 153 is a fixed x, not relative to the card: with r.x1 at 30, left is 44 and
    // right is 153 instead of 179.
    const float right = std::min(left + 135, 153.0f);
    mBar->SetRect({left, r.y1 + 50, right, r.y1 + 50 + (mBar->mRect.y2 - mBar->mRect.y1)});
    mBar->mValue = std::min(mHull, mBar->mMaximum);
    mBar->mState = GuiGaugeNormal;
    mBar->mDirty = true;
    // The card rebuilds the bar itself, as it also draws it: the bar is never added to a control
    // list here.
    mBar->Rebuild();
    mHullTextBuf->SetText({right + 2, r.y1 + 50}, mHullText.c_str(), kFleetValueColour, GuiFontSmall, 4);
    mPointsLabelBuf->SetText({left, r.y1 + 58}, GetText("fltcap_ResourcePoints"), kLabelColour, GuiFontSmall, 32);
    char pts[16];
    std::snprintf(pts, sizeof pts, "%u", mPoints);
    mPointsBuf->SetText({right + 2, r.y1 + 58}, pts, kFleetValueColour, GuiFontSmall, 5);
    mNameBuf->SetTextVCentered({r.x1 + 5, r.y1 + 77}, mName.c_str(), kWhite, GuiFontSmall, 64);
    if (mHasCaptain) {
        if (mPortrait) {
            AddTexturedRectScaled(mPortraitBuf, {r.x1 + 169, r.y1 + 8, r.x1 + 199, r.y1 + 38}, mPortrait, kWhite, 65);
            mPortraitBuf->mFilter = 1;
        }
        // Draw reads this flag, so a captain without a portrait leaves no earlier face on the
        // card.
        mPortraitBuf->mVisible = mPortrait != nullptr;
        mCaptainBuf->SetWrappedText({r.x1 + 169, r.y1 + 40}, mCaptainName.c_str(), kWhite, GuiFontSmall,
                                    r.x2 - 3 - (r.x1 + 169), 0, nullptr);
        // Placed for every captain; Draw shows it only while there is a skill point.
        AddTexturedRect(mSkillBuf, {r.x1 + 220, r.y1 + 16}, mTex[6], kWhite, 65);
        // A level without a name falls back to its key, such as "crewlevel_3".
        std::string level = CrewLevelNames[mCrewLevel].empty() ? "crewlevel_" + std::to_string(mCrewLevel)
                                                                : CrewLevelNames[mCrewLevel];
        level = UpperName(level.c_str());
        mLevelBuf->SetTextRightVCentered({r.x2 - 4, r.y1 + 77}, level.c_str(), kFleetValueColour, GuiFontSmall, 32);
        // The label's place depends on the width of the level text. With r.x2 at 300 and a text 40
        // wide, the level ends at 296 and the label at 252.
        const float lw = GuiFontSmall ? float(GuiFontSmall->Measure(level.c_str(), 32)) : 0;
        mLevelLabelBuf->SetTextRightVCentered({r.x2 - 4 - lw - 4, r.y1 + 77}, GetTextUpper("fltcap_CrewLevel"),
                                              kLabelColour, GuiFontSmall, 20);
    }
    guiListItem::Rebuild();
}

void GSFL_ShipCard::Draw() {
    // The card's background goes first so that everything after it lies on top.
    mBack.Draw();
    if (mIconBuf->mVisible) mIconBuf->Draw();
    mBar->Draw();
    mHullTextBuf->Draw();
    mPointsBuf->Draw();
    mPointsLabelBuf->Draw();
    mNameBuf->Draw();
    if (!mHasCaptain) return;
    if (mPortraitBuf->mVisible) mPortraitBuf->Draw();
    mCaptainBuf->Draw();
    mLevelLabelBuf->Draw();
    mLevelBuf->Draw();
    if (mSkillPoint) mSkillBuf->Draw();
}

GSFL_Ships::GSFL_Ships(GSFleet* owner) : guiList("Ships", nullptr, guiRect{0, 0, 10, 10}, nullptr), mOwner(owner) {
    const float H = float(owner->Height());
    SetRect(guiRect{30, 38, 300, H - 30});
    owner->Controls().Add(this);
    UpdateAbsoluteRect();
    mBar = new guiQuarnScrollBar(GuiBarRightList, "SLSB", nullptr, guiRect{3, 38, 300, H - 30}, nullptr);
    owner->Controls().Add(mBar);
    SetScrollBar(mBar);
    SyncScrollBar();
    // The owner's mShips is still null at this point, because this constructor has not returned;
    // creating a card must not reach back through it.
    Fill();
}

void GSFL_Ships::Fill() {
    // Without a fleet or children the list stays empty, which the screen's constructor allows for.
    // Fill only adds cards, so a second call would duplicate them.
    UFleet* fleet = PlayersFleet();
    if (fleet && fleet->children)
        for (UEntity* c = fleet->children->first; c; c = c->next)
            if (c->IsKindOf(kUShip) && !static_cast<UShip*>(c)->Destroyed)
                new GSFL_ShipCard(this, mOwner, static_cast<UShip*>(c));
    // The casts hold because Fill puts nothing but ship cards into this list.
    SortItems([](guiListItem* a, guiListItem* b) {
        return fleet::CompareShipNames(static_cast<GSFL_ShipCard*>(a)->Ship()->GetName(),
                                       static_cast<GSFL_ShipCard*>(b)->Ship()->GetName());
    });
}

// Gives null for a ship without a card. SelectShip relies on this when there is no old or no new
// ship.
GSFL_ShipCard* GSFL_Ships::CardOf(const UShip* ship) const {
    for (int i = 0; i < ItemCount(); ++i)
        if (Card(i)->Ship() == ship) return Card(i);
    return nullptr;
}

// ---------------------------------------------------------------- the screen

GSFleet::GSFleet(guiMessageSource* source) : GSBase("GSFleet", source) {
    SetCursor(MainCursor);
    LoadFleetFrameTextures(mTex);
    mBackground = new guiVertexBuffer(false, 4, 6, GuiTriangleList);
    mTitleBuf = new guiVertexBuffer(false, 128, 192, GuiTriangleList);
    mTitle = GetTextUpper("fltcap_UnitCards");
    // The title buffer has 128 vertices, room for 32 characters.
    if (mTitle.size() > 32) mTitle.resize(32);
    // All four parts must exist before SelectShip runs below, since it calls into each of them.
    mShips = new GSFL_Ships(this);
    mDisplay = new GSFL_ShipDisplay(this);
    mInfo = new GSFL_ShipInfo(this);
    mConfig = new GSFL_ShipConfig(this);
    mBack = new GSFL_BackBtn(this);
    mBack->CreateBuffers();
    // An empty fleet opens with no selection and empty pages.
    if (mShips->ItemCount() > 0) SelectShip(mShips->Card(0)->Ship());
    else mInfo->ShipChanged();
    // Needed for an empty fleet too, where SelectShip has not run and so has set no page.
    SetPage(0);
    // Set last, so that Open finds only a fully built screen.
    Instance = this;
}

GSFleet::~GSFleet() {
    FleetScreenReadOnly = 0;
    // Another fleet screen may have taken over Instance by now; its pointer must survive.
    if (Instance == this) Instance = nullptr;
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mBackground;
    delete mTitleBuf;
}

void GSFleet::Open(UShip* ship, bool allowUndo) {
    GVSpace* v = WorldView();
    if (TheGame && TheGame->HiddenWindow) return;
    if (v && v->ScreenState() != 20) v->SetScreen(20, false);
    // Read after the switch, because building screen 20 is what sets Instance. If there is still
    // no screen, the request is dropped.
    if (ship && Instance) Instance->OpenOnShip(ship, allowUndo);
}

void GSFleet::OpenOnShip(UShip* ship, bool allowUndo) {
    // Has to come before MarkChanged: SelectShip turns down a different ship while changes are
    // pending.
    SelectShip(ship);
    Page = 1;
    mInfo->Hide(false);
    mConfig->Show(false);
    mConfig->SetUndoAllowed(false);
    mConfig->MarkChanged();
    // Comes last so that the caller's choice decides the button's final state.
    mConfig->UndoButton()->SetEnabled(allowUndo);
}

void GSFleet::SelectShip(UShip* ship) {
    if (ship == SelectedShip) return;
    // Done before the check for changes, so a refused selection ends a running drag as well.
    EndDrag();
    if (SelectedShip && mConfig->HasChanges()) {
        ShowFlashMessage(GetText("fltcap_warn_confirm_changes"));
        return;
    }
    UShip* old = SelectedShip;
    // Must be stored before the calls below: cards compare themselves with SelectedShip, and the
    // other parts are told of the change without being passed the ship.
    SelectedShip = ship;
    LogPrint("fleet screen: ship \"%s\" selected", ship ? ship->GetName() : "");
    // Both cards are redrawn, the old one to lose its highlight and the new one to gain it.
    for (UShip* s : {old, ship})
        if (GSFL_ShipCard* c = mShips->CardOf(s)) {
            c->SetDirty();
            mShips->RaiseLevel(1);
        }
    mDisplay->SetShip();
    mInfo->ShipChanged();
    mConfig->Refresh();
    // Applies the current page again; on page 0 this hands the new ship to the information page.
    SetPage(Page);
}

void GSFleet::SetPage(int page) {
    if (page != Page) LogPrint("fleet screen: page %d", page);
    // Any value is stored, but only 0 and 1 change what is shown.
    Page = page;
    if (page == 0) {
        mInfo->Show(false);
        mConfig->Hide(false);
        mDisplay->Pages()->ShowShipInfo(SelectedShip);
    } else if (page == 1) {
        mInfo->Hide(false);
        mConfig->Show(false);
    }
}

void GSFleet::GoBack() {
    GVSpace* v = WorldView();
    if (!v) return;
    const int to = v->aSystem ? 2 : 1;
    LogPrint("fleet screen: back to %s", to == 2 ? "the star map" : "the galaxy");
    // Static because the deferred lambda captures nothing and runs after this call has returned.
    // If two requests are waiting, both use the later target.
    static int target;
    target = to;
    RunLater([] {
        // The world view is fetched again, as it may have gone in the meantime.
        if (GVSpace* w = WorldView()) w->SetScreen(target, false);
    });
}

// True means that the word was recognised, even if there is no ship or captain for it to act on.
bool GSFleet::HandleCheatCode(const char* word) {
    if (!word) return false;
    UNPC* captain = SelectedShip ? SelectedShip->Captain : nullptr;
    if (strcasecmp(word, "VQX") == 0) {
        if (captain) {
            captain->Promote();
            mInfo->Captain()->Refresh();
            ShowFlashMessage("CREW LEVEL INCREASED");
        }
        return true;
    }
    if (strcasecmp(word, "JZQ") == 0) {
        if (captain) {
            captain->RaiseSkills();
            mInfo->Captain()->Refresh();
            ShowFlashMessage("SKILLS INCREASED");
        }
        return true;
    }
    if (strcasecmp(word, "QZ") == 0) {
        if (SelectedShip) {
            SelectedShip->AvailResourcePoints += kCheatPoints;
            mConfig->Refresh();
            ShowFlashMessage("RESOURCE POINTS INCREASED");
        }
        return true;
    }
    return false;
}

bool GSFleet::IsCommandEnabled(const char* command) { return strcasecmp(command, "savegame") != 0; }

bool GSFleet::OnButtonDown(const guiPoint&, uint8_t code, int32_t mods) {
    // While the in-game menu is showing, the screen's keys are left unhandled.
    if (mIngameMenu && mIngameMenu->Visibility() != GuiHidden) return false;
    switch (fleet::KeyAction(ComposeKeyCode(code, mods))) {
        case fleet::FleetKey::Back: GoBack(); return true;
        case fleet::FleetKey::ConfigPage: SetPage(1); return true;
        case fleet::FleetKey::InfoPage: SetPage(0); return true;
        default: return false;
    }
}

void GSFleet::OnUpdate(float dt, bool before) {
    // Asked anew at each update, so no other code has to tell the button when changes begin or
    // end.
    if (before) mBack->SetEnabled(!mConfig->HasChanges());
    GSBase::OnUpdate(dt, before);
}

// Taking the array by reference makes the compiler check that it has exactly kFleetFrameTextures
// entries.
void LoadFleetFrameTextures(DTexture* (&tex)[kFleetFrameTextures]) {
    for (int i = 0; i < kFleetFrameTextures; ++i) tex[i] = GuiTextureOrAssert(kFleetFrameNames[i], "mTex[i]");
}

float BuildFleetFrame(VertexBufferList& frame, DTexture* const (&tex)[kFleetFrameTextures], float W, float H,
                      float backWidth) {
    DTexture* const* t = tex;
    auto w = [&](int i) { return TexImageWidth(t[i]); };
    auto h = [&](int i) { return TexImageHeight(t[i]); };
    // Centres the 256-wide title plate between the corner pipe and x = 303. A corner 19 wide
    // leaves 303 - 22 - 256 = 25, so L is 22 + 12 = 34.
    const float L = 3 + w(PipeTL) + std::floor((303 - (3 + w(PipeTL)) - 256) / 2);
    // The side knots keep their relative height: 287 on a screen 768 high, about 404 on one 1080
    // high.
    const float Y = H * 287 / 768;
    const float B = backWidth;
    // The length of pipe to the left of the button gap. With a corner 20 wide and a button of 133
    // it is floor(73.5 + 0.5) = 74; the right-hand pipe takes what is left up to 303.
    const float G = std::floor((303 - (3 + w(PipeBL)) - B) / 2 + 0.5f);
    PlacedQuad(frame, 3, 16, t[PipeTL]);
    TiledQuad(frame, {3 + w(PipeTL), 16, L, 16 + h(PipeH)}, t[PipeH], false);
    TiledQuad(frame, {L + 256, 16, 303, 16 + h(PipeH)}, t[PipeH], false);
    PlacedQuad(frame, L, 6, t[TtlLeft]);
    TiledQuad(frame, {L + w(TtlLeft), 6, L + 256 - w(TtlRight), 6 + h(TtlTile)}, t[TtlTile], false);
    PlacedQuad(frame, L + 256 - w(TtlRight), 6, t[TtlRight]);
    TiledQuad(frame, {3, 16 + h(PipeTL), 3 + w(PipeV), H - 16 - h(PipeBL)}, t[PipeV], true);
    PlacedQuad(frame, 3, H - 16 - h(PipeBL), t[PipeBL]);
    TiledQuad(frame, {3 + w(PipeBL), H - 16 - h(PipeH), 3 + w(PipeBL) + G, H - 16}, t[PipeH], false);
    TiledQuad(frame, {3 + w(PipeBL) + G + B, H - 16 - h(PipeH), 303, H - 16}, t[PipeH], false);
    PlacedQuad(frame, 303, 4, t[KnotTL]);
    TiledQuad(frame, {309, 4 + h(KnotTL), 309 + w(PipeV), Y}, t[PipeV], true);
    // Centred on the pipe: a knot 24 wide on a pipe 10 wide starts 7 pixels to its left. The knot
    // on the right side is instead aligned to W - 6.
    PlacedQuad(frame, 309 - (w(KnotV) - w(PipeV)) / 2, Y, t[KnotV]);
    TiledQuad(frame, {309, Y + h(KnotV), 309 + w(PipeV), H - 4 - h(KnotBL)}, t[PipeV], true);
    PlacedQuad(frame, 303, H - 4 - h(KnotBL), t[KnotBL]);
    TiledQuad(frame, {303 + w(KnotTL), 4, W - 6 - w(KnotTR), 4 + h(PipeH)}, t[PipeH], false);
    PlacedQuad(frame, W - 6 - w(KnotTR), 4, t[KnotTR]);
    TiledQuad(frame, {W - 20, 4 + h(KnotTR), W - 20 + w(PipeV), Y}, t[PipeV], true);
    PlacedQuad(frame, W - 6 - w(KnotV), Y, t[KnotV]);
    TiledQuad(frame, {W - 20, Y + h(KnotV), W - 20 + w(PipeV), H - 4 - h(PipeBR)}, t[PipeV], true);
    PlacedQuad(frame, W - 20 + w(PipeV) - w(PipeBR), H - 4 - h(PipeBR), t[PipeBR]);
    TiledQuad(frame, {303 + w(KnotBL), H - 4 - h(PipeH), W - 20 + w(PipeV) - w(PipeBR), H - 4}, t[PipeH], false);
    // Half of the plate's 256 pixels, giving the title's centre.
    return L + 128;
}

// The plate's top is at 6, so its centre is 6 + h / 2, written here as (h + 12) / 2. A plate 40
// high gives 26.
float FleetFrameTitleY(DTexture* const (&tex)[kFleetFrameTextures]) { return (TexImageHeight(tex[TtlLeft]) + 12) / 2; }

void GSFleet::Rebuild() {
    // BuildFleetFrame appends its pieces, so without clearing, each rebuild would pile another
    // frame on the last.
    mFrame.Clear();
    const float W = float(Width()), H = float(Height());
    // Untextured: the rectangle keeps its colour-only, alpha-blended drawing.
    mBackground->SetRect({0, 0, W, H}, 0xA0000000u, nullptr);
    const float titleX = BuildFleetFrame(mFrame, mTex, W, H, mBack->Rect().x2 - mBack->Rect().x1);
    mTitleBuf->SetTextCentered({titleX, FleetFrameTitleY(mTex)}, mTitle.c_str(), kWhite, GuiFontMedium, 32);
    GSBase::Rebuild();
}

void GSFleet::OnDraw(int phase) {
    // The backdrop is drawn in phase 0 only and ahead of the base class, so that it stays behind
    // whatever that draws.
    if (phase == 0) {
        mBackground->Draw();
        mFrame.Draw();
        mTitleBuf->Draw();
    }
    GSBase::OnDraw(phase);
}

// ---------------------------------------------------------------- registration

void RegisterFleetScreen() {
    RegisterScreen(20, [](guiMessageSource* source) -> guiScreen* { return new GSFleet(source); });
    ShellNeighbours().OpenFleetScreen = [](UShip* ship, bool allowUndo) {
        // The switch deletes the active screen: not inside a script run
        // by one of its handlers.
        static UShip* pending;
        // Static for the captureless lambda below; a second request before it runs replaces the
        // first.
        static bool undo;
        pending = ship, undo = allowUndo;
        // Without a world view there is no switch to put off, and Open acts only if a fleet screen
        // already exists.
        if (!WorldView()) return GSFleet::Open(ship, allowUndo);
        RunLater([] { GSFleet::Open(pending, undo); });
    };
    // The screen's constructor leaves this flag alone, so it can be set before the screen opens.
    ShellNeighbours().SetFleetScreenReadOnly = [](bool on) { FleetScreenReadOnly = on ? 1 : 0; };
}
