// The own ship panel's controls: the energy panel (reserve bar and four
// category rows of mode buttons with their gauges), the fire panel
// (torpedo and missile counts and release switches) and the behaviour
// panel. Each acts on every shown ship through the ship's setters.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/ownshippanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"

QUARN_DEFINE_TYPE_TAG(GSTacOSP_SupportPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_EnergyBar)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_EnergyButton)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_TorpedoPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_TorpedoBtn)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_BehaviourPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_BehaviourBtn)

namespace {

constexpr const char* kOwnshipcontrolsFile = "GSTacOwnShipPanel";

DTexture* Tex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\OwnShipPanel\\" + leaf).c_str(), field, kOwnshipcontrolsFile, line);
}

// Category rows: control name, caption key, the ship's device category.
struct RowDef {
    const char* Name;
    const char* Caption;
    int Category;
};
// The index is the row's place from top to bottom, while Category is the index into the ship's
// energy arrays, so the two must not be swapped. Arrange relies on index 1 being the shield row.
const RowDef kRows[4] = {{"Support", "taccap_OSP_Support", 4},
                         {"Shield", "taccap_OSP_Shield", 2},
                         {"Weapon", "taccap_OSP_Weapon", 1},
                         {"Engine", "taccap_OSP_Engine", 3}};

// Mode buttons: mode value, start of the gauge's segment, left, tooltip,
// look stem.
struct ModeDef {
    float Value, Start, Left;
    const char* Tooltip;
    const char* Look;
};
// The three segments join end to end, 0 to 1, 1 to 1.5 and 1.5 to 2, so the gauges of a row read
// as one long bar. The Value column must agree with ModeValueOf, because LedLit compares the two
// for equality.
const ModeDef kModes[3] = {{1.0f, 0.0f, 64, "tactt_osp_energy_100", "EnergyBtnBig"},
                           {1.5f, 1.0f, 109, "tactt_osp_energy_150", "EnergyBtnSmall"},
                           {2.0f, 1.5f, 132, "tactt_osp_energy_200", "EnergyBtnSmall"}};

// Turns the ship's mode number into its multiple of the base output; a number other than 1 or 2
// counts as 1.0.
float ModeValueOf(int mode) { return mode == 1 ? 1.5f : mode == 2 ? 2.0f : 1.0f; }

// Moves a control without changing its size, so a control whose size comes from its texture must
// have that size before it is stacked by height.
void MoveTo(guiControl* c, float x, float y) {
    const guiRect& r = c->Rect();
    c->SetRect(guiRect{x, y, x + (r.x2 - r.x1), y + (r.y2 - r.y1)});
}

// Release switches: control name, texture stem, tooltip, weapon kind
// counted, row top; index 0 torpedoes (value 1), 1 missiles (value 0).
struct ReleaseDef {
    const char* Name;
    const char* Stem;
    const char* Tooltip;
    int Kind;
    float Top;
};
// Top places the switch and also the caption and count that the fire panel draws, which keeps each
// line level.
const ReleaseDef kReleases[2] = {{"TorpedoBtn", "Torpedo", "tactt_osp_torp", 1, 5},
                                 {"MissileBtn", "Missile", "tactt_osp_mis", 3, 21}};

struct BehaviourDef {
    const char* Name;
    const char* Tooltip;
};
// Name is also part of the icon texture's name, as in "BhvIcon_Aggressive" and
// "BhvIcon_AggressiveSel", so a renamed entry needs matching textures.
const BehaviourDef kBehaviours[4] = {{"Aggressive", "tactt_osp_behaggr"},
                                     {"Defensive", "tactt_osp_behdef"},
                                     {"Cautious", "tactt_osp_behcaut"},
                                     {"NoFire", "tactt_osp_behnof"}};

// The remaining units of the ship's weapons of a kind whose type counts
// them (CountDec not 0).
int CountWeapons(const TShip* ship, int kind) {
    int n = 0;
    for (TDevice* d = ship->FirstDevice(); d; d = d->Next) {
        TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr;
        const UDeviceType* t = d->DevType();
        // AsTWeapon is asked only for devices of category 1, and a device without a type is passed
        // over. A ship whose weapons of this kind all have CountDec 0 adds nothing, and if no
        // other ship adds any, the release switch is disabled.
        if (!w || !t || t->v.weapon.CountDec == 0 || w->EndPhase().Kind != kind) continue;
        n += int(w->Ammo());
    }
    return n;
}

}  // namespace

// ---------------------------------------------------------------- mode buttons

GSTacOSP_EnergyButton::GSTacOSP_EnergyButton(int type, GSTacOSP_EnergyBar* row)
    : guiStateButton(("Btn" + std::to_string(type)).c_str(), row, guiRect{100, 0, 120, 10}, row),
      mRow(row),
      mType(type),
      mModeValue(kModes[type].Value),
      mSegmentStart(kModes[type].Start) {
    // Only the corner set here lasts: SetupStates keeps x1 and y1 and takes the width and height
    // from the texture.
    MoveTo(this, kModes[type].Left, 0);
    SetTooltipKeys(this, kModes[type].Tooltip);
    mTex = Tex(kModes[type].Look, "tex", __LINE__);
    mTexHover = Tex(std::string(kModes[type].Look) + "Sel", "texhover", __LINE__);
    mTexLed = Tex("EnergyLed", "mTexLed", __LINE__);
    mLed = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mGauge.LoadTextures(3);
    // The gauge measures just this button's share of the bar: 1.0 for the first button, 0.5 for
    // each of the other two.
    mGauge.mMaximum = mModeValue - mSegmentStart;
    mGauge.mValue = 0;
}

GSTacOSP_EnergyButton::~GSTacOSP_EnergyButton() {
    delete mLed;
    GuiReleaseTexture(mTex);
    GuiReleaseTexture(mTexHover);
    GuiReleaseTexture(mTexLed);
}

// The checked look has the same background as the normal one, and checked with hover the same as
// hover. The lamp drawn in OnDraw is what tells the current mode.
void GSTacOSP_EnergyButton::SetupStates() {
    guiStateButton::SetupStates();
    for (int s : {0, 1, 2}) mLooks[s].Background = mTex;
    for (int s : {3, 4}) mLooks[s].Background = mTexHover;
    mRect = guiRect{mRect.x1, mRect.y1, mRect.x1 + PanelTexW(mTex), mRect.y1 + PanelTexH(mTex)};
    UpdateAbsoluteRect();
}

void GSTacOSP_EnergyButton::OnClick() { mRow->SetMode(mType); }

bool GSTacOSP_EnergyButton::LedLit() const { return mModeValue == mRow->Mode(); }

void GSTacOSP_EnergyButton::OnUpdate(float dt, bool before) {
    guiButton::OnUpdate(dt, before);
    if (!before) return;
    const float level = mRow->Level();
    // Cuts the row's level down to this button's segment. At level 1.75 the first gauge holds 1.0
    // and the second 0.5, both full, while the third holds 0.25 of its 0.5 and is half full.
    const float v = level <= mSegmentStart ? 0.0f : std::min(level - mSegmentStart, mGauge.mMaximum);
    if (v != mGauge.mValue) mGauge.mDirty = true;
    mGauge.mValue = v;
    mGauge.mState = GuiGaugeNormal;
    mDirty = true;
}

void GSTacOSP_EnergyButton::OnDraw(int phase) {
    guiStateButton::OnDraw(phase);
    if (phase != 0) return;
    // The lamp and the gauge come after the base class has drawn the button, so that its
    // background does not cover them.
    if (LedLit()) mLed->Draw();
    mGauge.Draw();
}

void GSTacOSP_EnergyButton::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2;
    AddTexturedRect(mLed, guiPoint{x1, y1 + 6}, mTexLed, 0xFFFFFFFFu, 69);
    // The gauge keeps its own height and is fitted to the button's width with one unit free at the
    // left, right and top. Its edges are rounded to whole coordinates.
    const float gh = mGauge.mRect.y2 - mGauge.mRect.y1;
    mGauge.SetRect(guiRect{std::round(x1 + 1), std::round(y1 + 1), std::round(x2 - 1), std::round(y1 + 1) + gh});
    mGauge.mDirty = true;
    mGauge.Rebuild();
    guiStateButton::Rebuild();
}

// ---------------------------------------------------------------- category rows

GSTacOSP_EnergyBar::GSTacOSP_EnergyBar(GSTacOSP_SupportPanel* panel, int type)
    : guiControl(type >= 0 && type < 4 ? kRows[type].Name : "Row", panel, guiRect{0, 0, 10, 10}, panel),
      mEnergyPanel(panel),
      mType(type) {
    // A type outside 0 to 3 is tolerated: the control is named "Row", has no caption from the
    // table, and Category returns 0.
    if (type >= 0 && type < 4) mCaption = GetText(kRows[type].Caption);
    mTexBkg = Tex("EnergyBarBkg", "mTexBkg", __LINE__);
    // The size must be known here, since Arrange stacks the rows by the height of their rects.
    mRect = guiRect{0, 0, PanelTexW(mTexBkg), PanelTexH(mTexBkg)};
    mBkg = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mCaptionVb = PanelTextBuffer(8);
    for (int i = 0; i < 3; ++i) {
        mButtons[i] = new GSTacOSP_EnergyButton(i, this);
        mButtons[i]->CreateBuffers();
    }
}

GSTacOSP_EnergyBar::~GSTacOSP_EnergyBar() {
    delete mBkg;
    delete mCaptionVb;
    GuiReleaseTexture(mTexBkg);
}

int GSTacOSP_EnergyBar::Category() const { return mType >= 0 && mType < 4 ? kRows[mType].Category : 0; }

// Applies a mode button to the whole selection. Automatic control is switched off for the category
// first and the chosen mode is set after it, ship by ship.
void GSTacOSP_EnergyBar::SetMode(int buttonType) {
    const int c = Category();
    const std::vector<TShip*>& ships = mEnergyPanel->Panel()->Ships();
    for (TShip* s : ships) {
        s->SetAutoEnergyMode(c, false, true);
        s->SetEnergyMode(c, buttonType, true);
    }
    // Sets the lamp at once instead of waiting for the next update to read the ship. With no ships
    // nothing was changed, so the old mode stays.
    if (!ships.empty()) mMode = ModeValueOf(buttonType);
    // A second loop, so the log shows what each ship reports after all the setters have run, which
    // may differ from the mode asked for.
    for (TShip* s : ships)
        LogPrint("battle screen: energy mode %d for category %d on \"%s\", now mode %d, automatic %d", buttonType, c,
                 s->GetName(), int(s->ConsumptionType[c]), int(s->AutoConsType[c]));
}

void GSTacOSP_EnergyBar::OnUpdate(float, bool before) {
    if (!before) return;
    TShip* s = mEnergyPanel->Panel()->Ship();
    const int c = Category();
    // The lamps and gauges follow the panel's single Ship(), although SetMode writes to the whole
    // list. Without a ship the level falls to 0 but the last mode is kept.
    if (s && c > 0) {
        mMode = ModeValueOf(s->ConsumptionType[c]);
        const float base = s->CategoryOutput[c];
        // The level is consumption as a multiple of the category's base output: 50 against a base
        // of 40 gives 1.25. A base of 0, a negative result or one that is not finite ends as 0, so
        // the gauges never receive such a value.
        const float level = base > 0 ? s->Consumption[c] / base : 0.0f;
        mLevel = std::isfinite(level) ? std::max(0.0f, level) : 0.0f;
    } else {
        mLevel = 0;
    }
}

void GSTacOSP_EnergyBar::Rebuild() {
    AddTexturedRect(mBkg, guiPoint{mAbsRect.x1, mAbsRect.y1}, mTexBkg, 0xFFFFFFFFu, 69);
    if (guiFont* f = PanelFont())
        mCaptionVb->SetText(guiPoint{mAbsRect.x1 + 4, mAbsRect.y1}, ShownCaption().c_str(), 0xCCFFFFFFu, f, 8);
    mDirty = false;
}

void GSTacOSP_EnergyBar::OnDraw(int phase) {
    if (phase != 0) return;
    mBkg->Draw();
    mCaptionVb->Draw();
}

// ---------------------------------------------------------------- the energy panel

GSTacOSP_SupportPanel::GSTacOSP_SupportPanel(GSTacOwnShipPanel* panel)
    : guiControl("Energy", panel, guiRect{0, 0, 162, 80}, nullptr), mPanel(panel) {
    mTexTop = Tex("SupportBkg", "mTexTop", __LINE__);
    mTop = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mReserve.LoadTextures(3);
    mReserve.mValue = 0;
    for (int i = 0; i < 4; ++i) mRows[i] = new GSTacOSP_EnergyBar(this, i);
}

GSTacOSP_SupportPanel::~GSTacOSP_SupportPanel() {
    delete mTop;
    GuiReleaseTexture(mTexTop);
}

// Stacks the rows below the top texture and returns the total height. With a top of 18 and rows of
// 14 the result is 74, or 60 when the shield row is left out and the rows after it move up.
float GSTacOSP_SupportPanel::Arrange() {
    float y = PanelTexH(mTexTop);
    MoveTo(mRows[0], 0, y);
    y += mRows[0]->Rect().y2 - mRows[0]->Rect().y1;
    bool shield = false;
    // One ship with a shield device is enough to show the row for the whole selection.
    for (TShip* s : mPanel->Ships()) shield = shield || s->ShieldDevice;
    if (shield) {
        mRows[1]->Show(false);
        MoveTo(mRows[1], 0, y);
        y += mRows[1]->Rect().y2 - mRows[1]->Rect().y1;
    } else {
        mRows[1]->Hide(false);
    }
    for (int i : {2, 3}) {
        MoveTo(mRows[i], 0, y);
        y += mRows[i]->Rect().y2 - mRows[i]->Rect().y1;
    }
    mRect.x2 = mRect.x1 + 162;
    mRect.y2 = mRect.y1 + y;
    // The panel's own absolute rect is brought up to date before those of the rows inside it.
    UpdateAbsoluteRect();
    for (GSTacOSP_EnergyBar* r : mRows) r->UpdateAbsoluteRect();
    mDirty = true;
    return y;
}

void GSTacOSP_SupportPanel::OnUpdate(float, bool before) {
    if (!before) return;
    TShip* s = mPanel->Ship();
    float v = s && s->TotalReserveCap > 0 ? s->TotalReserve / s->TotalReserveCap : 0.0f;
    // This test must come before the clamp: a NaN fails both comparisons in std::clamp and would
    // pass through unchanged.
    if (!std::isfinite(v)) v = 0;
    mReserve.mValue = std::clamp(v, 0.0f, mReserve.mMaximum);
    mReserve.mState = GuiGaugeNormal;
    mReserve.mDirty = true;
    mDirty = true;
}

void GSTacOSP_SupportPanel::Rebuild() {
    AddTexturedRect(mTop, guiPoint{mAbsRect.x1, mAbsRect.y1}, mTexTop, 0xFFFFFFFFu, 69);
    const float h = mReserve.mRect.y2 - mReserve.mRect.y1;
    // The reserve gauge has a fixed width of 100, from 4 to 104, and keeps its own height.
    mReserve.SetRect(guiRect{std::round(mAbsRect.x1 + 4), std::round(mAbsRect.y1 + 5), std::round(mAbsRect.x1 + 104),
                             std::round(mAbsRect.y1 + 5) + h});
    mReserve.mDirty = true;
    mReserve.Rebuild();
    mDirty = false;
}

void GSTacOSP_SupportPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mTop->Draw();
    mReserve.Draw();
}

// ---------------------------------------------------------------- release switches

GSTacOSP_TorpedoBtn::GSTacOSP_TorpedoBtn(GSTacOSP_TorpedoPanel* panel, int value)
    : guiStateButton(kReleases[value == 1 ? 0 : 1].Name, panel, guiRect{0, 0, 10, 10}, panel),
      mFirePanel(panel),
      mValue(value) {
    // Flag() selects the table row here and the entry of the ship's FireFlags in IsChecked and
    // OnClick, so the table's order must match that array.
    const ReleaseDef& d = kReleases[Flag()];
    SetTooltipKeys(this, d.Tooltip);
    const std::string stem = d.Stem;
    mTex[0] = Tex(stem + "BtnDis", "texdis", __LINE__);
    mTex[1] = Tex(stem + "Btn", "tex", __LINE__);
    mTex[2] = Tex(stem + "BtnSel", "texsel", __LINE__);
    mTex[3] = Tex(stem + "BtnHover", "texhover", __LINE__);
}

GSTacOSP_TorpedoBtn::~GSTacOSP_TorpedoBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacOSP_TorpedoBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Here the textures are stored with the disabled one first, so the first four looks map
    // straight across and checked with hover reuses the selected texture.
    static const int kTexOfLook[5] = {0, 1, 2, 3, 2};
    for (int s = 0; s < kStates; ++s) mLooks[s].Background = mTex[kTexOfLook[s]];
    // The caption states the present setting, not what a click would do: unchecked looks say no,
    // checked ones yes. The disabled look is given no caption here.
    mLooks[1].Caption = mLooks[3].Caption = GetText("taccap_OSP_No");
    mLooks[2].Caption = mLooks[4].Caption = GetText("taccap_OSP_Yes");
    const float top = kReleases[Flag()].Top;
    mRect = guiRect{107, top, 107 + PanelTexW(mTex[1]), top + PanelTexH(mTex[1])};
    UpdateAbsoluteRect();
}

bool GSTacOSP_TorpedoBtn::IsChecked() {
    // Ships without an AI unit take the flag of the ship before them.
    bool r = false, f = false, first = true;
    // True when the flags taken this way are all set. For a ship with the flag on, one without an
    // AI unit and one with it off, f runs 1, 1, 0 and the result is false. A first ship without an
    // AI unit counts as off, which settles the result, and an empty list gives false.
    for (TShip* s : mFirePanel->Panel()->Ships()) {
        if (s->AIUnit) f = s->FireFlags[Flag()] != 0;
        r = first ? f : (r && f);
        first = false;
    }
    return r;
}

void GSTacOSP_TorpedoBtn::OnClick() {
    // The new value is worked out once, before any ship is written, so the whole selection gets
    // the same setting. A mixed selection reads as unchecked, and the first click therefore
    // switches every ship on.
    const int v = IsChecked() ? 0 : 1;
    for (TShip* s : mFirePanel->Panel()->Ships()) s->SetFireFlag(Flag(), v);
}

// ---------------------------------------------------------------- the fire panel

GSTacOSP_TorpedoPanel::GSTacOSP_TorpedoPanel(GSTacOwnShipPanel* panel)
    : guiControl("Fire", panel, guiRect{0, 0, 162, 10}, panel), mPanel(panel) {
    mTorpedoCaption = GetText("taccap_OSP_Torpedo");
    mMissileCaption = GetText("taccap_OSP_Missile");
    mTexBkg = Tex("torpedopanel", "mTexBkg", __LINE__);
    mRect = guiRect{0, 0, PanelTexW(mTexBkg), PanelTexH(mTexBkg)};
    // Slot 0 is the background; after it come caption and count for torpedoes (1 and 2) and for
    // missiles (3 and 4). Rebuild computes these slots as 1 + 2 * i and 2 + 2 * i.
    mVb[0] = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mVb[1] = PanelTextBuffer(16);
    mVb[2] = PanelTextBuffer(3);
    mVb[3] = PanelTextBuffer(16);
    mVb[4] = PanelTextBuffer(3);
    mTorpedoBtn = new GSTacOSP_TorpedoBtn(this, 1);
    mTorpedoBtn->CreateBuffers();
    mMissileBtn = new GSTacOSP_TorpedoBtn(this, 0);
    mMissileBtn->CreateBuffers();
}

GSTacOSP_TorpedoPanel::~GSTacOSP_TorpedoPanel() {
    for (guiVertexBuffer*& b : mVb) delete b, b = nullptr;
    GuiReleaseTexture(mTexBkg);
}

float GSTacOSP_TorpedoPanel::BackgroundHeight() const { return PanelTexH(mTexBkg); }

void GSTacOSP_TorpedoPanel::OnUpdate(float, bool before) {
    if (!before) return;
    int torpedoes = 0, missiles = 0;
    for (TShip* s : mPanel->Ships()) {
        torpedoes += CountWeapons(s, 1);
        missiles += CountWeapons(s, 3);
    }
    // Compared before the new counts are stored, so a change in either total asks for the texts to
    // be built again.
    if (torpedoes != mTorpedoCount || missiles != mMissileCount) mDirty = true;
    mTorpedoCount = torpedoes;
    mMissileCount = missiles;
    // A switch works only while the selection still has counted units of its kind.
    mTorpedoBtn->SetEnabled(torpedoes > 0);
    mMissileBtn->SetEnabled(missiles > 0);
}

void GSTacOSP_TorpedoPanel::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1;
    AddTexturedRect(mVb[0], guiPoint{x1, y1}, mTexBkg, 0xFFFFFFFFu, 69);
    if (guiFont* f = PanelFont()) {
        const int counts[2] = {mTorpedoCount, mMissileCount};
        const std::string* captions[2] = {&mTorpedoCaption, &mMissileCaption};
        for (int i = 0; i < 2; ++i) {
            const float y = y1 + kReleases[i].Top;
            mVb[1 + 2 * i]->SetText(guiPoint{x1 + 4, y}, captions[i]->c_str(), 0xCCFFFFFFu, f, 16);
            char n[16];
            std::snprintf(n, sizeof n, "%i", counts[i]);
            // Centres the number on x 85: a text 30 wide starts at 70. Measuring and drawing use
            // the same limit of 3 characters, so the centring fits what is shown.
            mVb[2 + 2 * i]->SetText(guiPoint{x1 + 85 - float(f->Measure(n, 3)) / 2, y}, n, 0xCCBAE0F9u, f, 3);
        }
    }
    mDirty = false;
}

void GSTacOSP_TorpedoPanel::OnDraw(int phase) {
    if (phase != 0) return;
    for (guiVertexBuffer* b : mVb) b->Draw();
}

// ---------------------------------------------------------------- behaviour

GSTacOSP_BehaviourBtn::GSTacOSP_BehaviourBtn(GSTacOSP_BehaviourPanel* panel, int index)
    : guiStateButton((std::string("Btn") + kBehaviours[index].Name).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mBehaviourPanel(panel),
      mIndex(index) {
    SetTooltipKeys(this, kBehaviours[index].Tooltip);
    mTex[0] = Tex("BehavBtn", "bkg", __LINE__);
    mTex[1] = Tex("BehavBtnHover", "bkghover", __LINE__);
    mTex[2] = Tex("BehavBtnSel", "bkgsel", __LINE__);
    mTex[3] = Tex(std::string("BhvIcon_") + kBehaviours[index].Name, "icon", __LINE__);
    mTex[4] = Tex(std::string("BhvIcon_") + kBehaviours[index].Name + "Sel", "iconsel", __LINE__);
}

GSTacOSP_BehaviourBtn::~GSTacOSP_BehaviourBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacOSP_BehaviourBtn::SetupStates() {
    guiStateButton::SetupStates();
    mLooks[1].Background = mTex[0];
    mLooks[1].Icon = mTex[3];
    mLooks[3].Background = mTex[1];
    // Hover already borrows the selected icon; only the background tells it from the checked look.
    mLooks[3].Icon = mTex[4];
    mLooks[2].Background = mLooks[4].Background = mTex[2];
    mLooks[2].Icon = mLooks[4].Icon = mTex[4];
    // Places the four buttons 34 apart, at 13, 47, 81 and 115, in the order of the table.
    const float left = 34 * float(mIndex) + 13;
    mRect = guiRect{left, 20, left + PanelTexW(mTex[0]), 20 + PanelTexH(mTex[0])};
    UpdateAbsoluteRect();
}

bool GSTacOSP_BehaviourBtn::IsChecked() {
    const std::vector<TShip*>& ships = mBehaviourPanel->Panel()->Ships();
    // Without this test an empty selection would fall through the loop and light all the buttons.
    // Ships with differing behaviours leave every button unchecked.
    if (ships.empty()) return false;
    for (TShip* s : ships)
        if (s->PlayerCommandBehaviour != Value()) return false;
    return true;
}

void GSTacOSP_BehaviourBtn::OnClick() {
    // Ships that already have this behaviour are skipped, so the setter runs only where something
    // changes.
    for (TShip* s : mBehaviourPanel->Panel()->Ships())
        if (s->PlayerCommandBehaviour != Value()) s->SetCommandBehaviour(Value(), true);
}

GSTacOSP_BehaviourPanel::GSTacOSP_BehaviourPanel(GSTacOwnShipPanel* panel)
    : guiControl("Behaviour", panel, guiRect{0, 0, 162, 10}, panel), mPanel(panel) {
    mCaption = GetText("taccap_OSP_Behaviour");
    mTexBkg = PanelTexture("gui\\Tactics\\OwnShipPanel\\behaviourpanelbkg", "mTexBkg", kOwnshipcontrolsFile, __LINE__);
    mRect = guiRect{0, 0, PanelTexW(mTexBkg), PanelTexH(mTexBkg)};
    mBkg = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mCaptionVb = PanelTextBuffer(16);
    for (int i = 0; i < 4; ++i) {
        mButtons[i] = new GSTacOSP_BehaviourBtn(this, i);
        mButtons[i]->CreateBuffers();
    }
}

GSTacOSP_BehaviourPanel::~GSTacOSP_BehaviourPanel() {
    delete mBkg;
    delete mCaptionVb;
    GuiReleaseTexture(mTexBkg);
}

float GSTacOSP_BehaviourPanel::BackgroundHeight() const { return PanelTexH(mTexBkg); }

bool GSTacOSP_BehaviourPanel::GetPoint(const char* subname, guiPoint* out) {
    // An unnamed point is the middle of the panel's top edge; named ones go to the base class.
    if (subname && *subname) return guiControl::GetPoint(subname, out);
    *out = guiPoint{(mAbsRect.x1 + mAbsRect.x2) / 2, mAbsRect.y1};
    return true;
}

void GSTacOSP_BehaviourPanel::Rebuild() {
    AddTexturedRect(mBkg, guiPoint{mAbsRect.x1, mAbsRect.y1}, mTexBkg, 0xFFFFFFFFu, 69);
    if (guiFont* f = PanelFont())
        mCaptionVb->SetText(guiPoint{mAbsRect.x1 + 5, mAbsRect.y1 + 6}, mCaption.c_str(), 0xCCFFFFFFu, f, 16);
    mDirty = false;
}

void GSTacOSP_BehaviourPanel::OnDraw(int phase) {
    if (phase != 0) return;
    mBkg->Draw();
    mCaptionVb->Draw();
}
