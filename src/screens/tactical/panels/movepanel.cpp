/*
 * Shows and steers how the controlled ship moves from inside the manual panel. Each update clears
 * the display fields, reads the ship's closing order, speed factor and velocity, and leaves the
 * results in members that Rebuild turns into vertex buffers and OnDraw paints under the same
 * tests. Input runs the other way: a button arms TacState.ManualMoveMode or cancels the closing,
 * while the slider reaches the ship through OnNotify. The free functions at the top do the scale
 * arithmetic and touch no ship.
 */
#include "screens/tactical/panels/movepanel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "game/screenfactory.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/manualpanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/shipmotion/tmotion.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSTacMP_MovePanel)
QUARN_DEFINE_TYPE_TAG(GSTacMP_MoveBtn)

// ---------------------------------------------------------------- figures

float MoveSliderPosition(float c, float m) {
    float pos = 90;
    // With m = 1.6 a factor of 0.4 gives 22, and 1.3 gives 0.3 / 0.6 * 22 + 68 = 79. The jump from
    // 55 to 68 just above factor 1 matches the gap between those two stops in kStops.
    if (c <= 1) pos = c * 55;
    else if (m - 1 > 0) pos = (c - 1) / (m - 1) * 22 + 68;
    // A negative factor rests at 0 and one beyond the maximum at 90, so the slider never gets a
    // position outside its range.
    return std::clamp(pos, 0.0f, 90.0f);
}

float MoveStopFactor(int stop, float m) {
    stop = std::clamp(stop, 0, 8);
    // Stops 0 to 5 are steps of a fifth, so stop 5 is factor 1. The last three split the part
    // above 1 evenly: with m = 1.6, stop 6 gives 1.2 and stop 8 gives 1.6; with m = 1 stops 5 to 8
    // all give 1.
    if (stop <= 5) return float(stop) * 0.2f;
    return (m - 1) * float(stop - 5) / 3 + 1;
}

float MoveIconX(float d, float l3, float u3, float l4, float u4) {
    // An empty band counts as passed through: the icon rests at its far end.
    auto along = [](float d, float lo, float hi) { return hi > lo ? (d - lo) / (hi - lo) : 1.0f; };
    // The tests run from far to near, so each line may rely on the ones above having failed. With
    // bands of 100 to 200 and 200 to 400, a distance of 150 gives 34 + 23 = 57, 300 gives 80 + 23
    // = 103, and anything beyond 400 stays at 126.
    if (d > u4) return 126;
    if (d >= l4) return 80 + 46 * along(d, l4, u4);
    if (d >= l3) return 34 + 46 * along(d, l3, u3);
    return 34;
}

void MoveSpeedBars(int speed, int nominal, float m, float* power, float* over) {
    // A maximum factor below 1 would make the limit negative, so the second bar gets no room at
    // all in that case.
    const float overMax = std::max(0.0f, m - 1);
    // Without a nominal speed any motion counts as full power and over.
    const float e = nominal > 0 ? float(speed) / float(nominal) : (speed > 0 ? m : 0.0f);
    // Speed 130 against nominal 100 with m = 1.6 gives e = 1.3: the power bar is full and the over
    // bar shows 0.3 of its 0.6.
    if (e > 1) {
        *power = 1;
        *over = std::min(e - 1, overMax);
    } else {
        *power = std::min(e, 1.0f);
        *over = 0;
    }
}

namespace {

constexpr const char* kMovepanelFile = "GSTacManualPanel";
// OnNotify works with the index into this table, so its order and its nine entries must stay in
// step with MoveStopFactor, and its last value with the slider's range of 90.
constexpr float kStops[9] = {0, 11, 22, 33, 44, 55, 68, 79, 90};

struct MoveBtnDef {
    const char* Name;
    float Left, Top;
    // Compared with the Range of a closing order. It must equal the row's index plus 2, because
    // the panel's OnUpdate derives mActiveIndex by subtracting 2 instead of searching this table.
    int Range;
    const char* Tooltip;
};
const MoveBtnDef kMoveBtns[3] = {{"CombatBtn", 20, 17, 2, "tactt_move_combat"},
                                 {"ArtilleryBtn", 66, 17, 3, "tactt_move_artillery"},
                                 {"BomberBtn", 111, 17, 4, "tactt_move_bomber"}};

DTexture* MoveTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\ManualPanel\\MovePanel\\" + leaf).c_str(), field, kMovepanelFile, line);
}

// Falls back to 1 without a universe and never goes below 0.1, so the figures above always get a
// positive maximum.
float MaxFactor() { return std::max(0.1f, Universe ? Universe->EnergySystem.MaxSpeedFactor : 1.0f); }

// The closing order the ship follows on a ship (kind 2), or null.
const ClosingOrder* ShipClosing(const TShip* ship) {
    // A non-null result has a target ship, so callers use its Ship without testing it again.
    const int i = ship ? ship->PrimaryClosing() : -1;
    if (i < 0 || ship->Closing[i].Mode != 2 || !ship->Closing[i].Ship) return nullptr;
    return &ship->Closing[i];
}

guiRect Placed(float x1, float y1, float x2, float y2) {
    // The corner and the size are rounded separately, so a bar keeps its size wherever the panel
    // lies: 59.5 to 113.5 becomes 60 to 114, still 54 wide.
    const float l = std::floor(x1 + 0.5f), t = std::floor(y1 + 0.5f);
    const float w = std::floor(x2 - x1 + 0.5f), h = std::floor(y2 - y1 + 0.5f);
    return guiRect{l, t, l + w, t + h};
}

}  // namespace

// ---------------------------------------------------------------- buttons

GSTacMP_MoveBtn::GSTacMP_MoveBtn(GSTacMP_MovePanel* panel, int index)
    : guiStateButton(kMoveBtns[index].Name, panel, guiRect{0, 0, 10, 10}, panel), Index(index), mMovePanel(panel) {
    mTex[0] = MoveTex("Btn", "texbkg", __LINE__);
    mTex[1] = MoveTex("BtnSel", "texsel", __LINE__);
    mTex[2] = MoveTex("BtnHov", "texhov", __LINE__);
    // The icon files count from 1, so index 0 loads "Btn1Icon".
    mTex[3] = MoveTex("Btn" + std::to_string(index + 1) + "Icon", "texicon", __LINE__);
    SetTooltipKeys(this, kMoveBtns[index].Tooltip);
}

GSTacMP_MoveBtn::~GSTacMP_MoveBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacMP_MoveBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Maps each button state to an entry of mTex. State 0 shows nothing, and states 2 and 4 share
    // the selected image.
    static const int kBkg[5] = {-1, 0, 1, 2, 1};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = kBkg[s] >= 0 ? mTex[kBkg[s]] : nullptr;
        mLooks[s].Icon = s == 0 ? nullptr : mTex[3];
    }
    const MoveBtnDef& d = kMoveBtns[Index];
    // The constructor only gave a 10 by 10 placeholder; the true size comes from the loaded
    // background image, and the absolute rectangle has to be recomputed after it.
    mRect = guiRect{d.Left, d.Top, d.Left + PanelTexW(mTex[0]), d.Top + PanelTexH(mTex[0])};
    UpdateAbsoluteRect();
}

void GSTacMP_MoveBtn::OnUpdate(float dt, bool before) {
    if (before) {
        // ManualMoveMode holds the armed button's index plus 1, with 0 for none. While this button
        // is armed its icon takes the screen's pulse colour, which is why the button is marked
        // dirty on every update.
        const bool armed = TacState.ManualMoveMode == Index + 1;
        const uint32_t c = armed && GSTactical::Instance ? GSTactical::Instance->PulseColour() : 0xFFFFFFFFu;
        for (int s = 1; s < kStates; ++s) mLooks[s].IconColor = c;
        mDirty = true;
    }
    guiStateButton::OnUpdate(dt, before);
}

// The panel recomputes mActiveIndex on each update; its idle value of -1 matches no button.
bool GSTacMP_MoveBtn::IsChecked() { return mMovePanel->mActiveIndex == Index; }

bool GSTacMP_MoveBtn::CancelModeOrClosing(TShip* ship) {
    // Leaving the pick mode comes first and leaves the ship's present order alone. A second click
    // on an armed button therefore only disarms it, even when the ship is already closing at that
    // range.
    if (TacState.ManualMoveMode == Index + 1) {
        TacState.ManualMoveMode = 0;
        return true;
    }
    const ClosingOrder* c = ShipClosing(ship);
    // Only the button whose range matches cancels. If the ship closes at range 3, a click on the
    // middle button ends the closing, while a click on the first one falls through and arms a new
    // pick.
    if (!c || int(c->Range) != kMoveBtns[Index].Range) return false;
    ship->ClearCommand(true);
    ship->CancelClose(true);
    // Another button may still be armed at this point; cancelling the closing ends that pick as
    // well.
    TacState.ManualMoveMode = 0;
    return true;
}

void GSTacMP_MoveBtn::OnClick() {
    TShip* ship = mMovePanel->mManualPanel->mShip;
    // A click that cancelled something must not arm the mode again, which makes the button a
    // toggle.
    if (!ship || CancelModeOrClosing(ship)) return;
    TacState.ManualMoveMode = Index + 1;
    // Move picking and weapon targeting both wait for a click on a ship, so arming one ends the
    // other.
    TacState.ManualTargetMode = false;
    mMovePanel->mManualPanel->ReleaseWeapons();
}

void GSTacMP_MoveBtn::OnRightClick() {
    // The result is ignored because a right click only cancels and never arms.
    if (TShip* ship = mMovePanel->mManualPanel->mShip) CancelModeOrClosing(ship);
}

// ---------------------------------------------------------------- panel

GSTacMP_MovePanel::GSTacMP_MovePanel(GSTacManualPanel* panel)
    : guiControl("MovePanel", panel, guiRect{0, 0, 10, panel->Rect().y2 - panel->Rect().y1}, panel),
      mManualPanel(panel) {
    mCaption = GetText("taccap_MP_Move");
    mPowerCaption = GetText("taccap_MP_Power");
    mSpeedCaption = GetText("taccap_MP_Speed");
    for (int i = 0; i < 3; ++i) {
        mButtons[i] = new GSTacMP_MoveBtn(this, i);
        mButtons[i]->CreateBuffers();
    }
    mSlider = new guiQuarnSlider("Slider", this, guiRect{54, 65, 151, 75}, this);
    mSlider->SetStops(kStops);
    mSlider->SetRange(90);
    // Just a starting value, the stop for factor 0.4; OnUpdate replaces it as soon as a ship is
    // set.
    mSlider->SetPosition(22, false);
    SetTooltipKeys(mSlider, "tactt_move_power");
    mTexBkg = MoveTex("PanelBkg", "mTexBkg", __LINE__);
    mTexEnemy = MoveTex("EnemyShipIcon", "mTexEnemy", __LINE__);
    mTexShip = MoveTex("OwnShipIcon", "mTexShip", __LINE__);
    mBkgVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mTitleVb = PanelTextBuffer(16);
    mSpeedCapVb = PanelTextBuffer(10);
    mPowerCapVb = PanelTextBuffer(10);
    mNumbersVb = PanelTextBuffer(20);
    mEnemyVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mShipVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // The two bars are not child controls: this panel places, rebuilds, draws and deletes them
    // itself. The rectangles here are relative to the panel, and Rebuild replaces them with
    // absolute ones.
    mPowerBar = new guiQuarnProgressBar(guiRect{59, 56, 113, 61});
    mPowerBar->LoadTextures(4);
    mPowerBar->SetRect(guiRect{59, 56, 113, 61});
    mPowerBar->mMaximum = 1;
    mOverBar = new guiQuarnProgressBar(guiRect{116, 56, 147, 61});
    mOverBar->LoadTextures(4);
    mOverBar->SetRect(guiRect{116, 56, 147, 61});
    mOverBar->mMaximum = std::max(0.0f, MaxFactor() - 1);
    mPowerBar->mValue = mOverBar->mValue = 0;
    // Has to follow the loading of the background, whose image sets the panel's size.
    mRect = guiRect{mRect.x1, mRect.y1, mRect.x1 + PanelTexW(mTexBkg), mRect.y1 + PanelTexH(mTexBkg)};
    UpdateAbsoluteRect();
}

GSTacMP_MovePanel::~GSTacMP_MovePanel() {
    delete mPowerBar;
    delete mOverBar;
    for (guiVertexBuffer* b : {mBkgVb, mTitleVb, mSpeedCapVb, mPowerCapVb, mNumbersVb, mEnemyVb, mShipVb}) delete b;
    GuiReleaseTexture(mTexBkg);
    GuiReleaseTexture(mTexEnemy);
    GuiReleaseTexture(mTexShip);
}

void GSTacMP_MovePanel::OnUpdate(float, bool before) {
    if (!before) return;
    mTargetLabel.clear();
    mActiveIndex = -1;
    // Here and for mSpeed, -1 means there is nothing to show; Rebuild and OnDraw skip the matching
    // parts.
    mShipIconX = -1;
    mSpeed = -1;
    TShip* ship = mManualPanel->mShip;
    mDirty = true;
    if (!ship) {
        mSlider->Hide(false);
        return;
    }
    const float m = MaxFactor();
    if (const ClosingOrder* c = ShipClosing(ship)) {
        mTargetLabel = ShipMarkLabel(c->Ship);
        // The idle order a dropped order leaves behind is no command.
        const bool commanded = ship->PlayerCommand && std::string(ship->PlayerCommand->Name()) != "Idle";
        // Range 3 checks button 1. Other ranges still show the target and the distance but check
        // no button, as does a closing that belongs to a player command.
        if (c->Range >= 2 && c->Range <= 4 && !commanded) mActiveIndex = int(c->Range) - 2;
        const ScriptVector a = ship->GetPosition(), b = c->Ship->GetPosition();
        const float d = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
        RangeClassBounds b3, b4;
        GetRangeClass(3, &b3);
        GetRangeClass(4, &b4);
        mShipIconX = MoveIconX(d, b3.Lower, b3.Upper, b4.Lower, b4.Upper);
    }
    mSlider->Show(false);
    // During a drag the slider is left to the player; otherwise the ship's old factor would pull
    // it back on each update.
    if (!mSlider->HasCapture()) {
        // OnNotify ignores the slider while this flag is set, so displaying the ship's factor
        // can't clear its order.
        mSettingSlider = true;
        mSlider->SetPosition(mSlider->Snap(MoveSliderPosition(ship->SpeedFactor, m)), false);
        mSettingSlider = false;
    }
    float power = 0, over = 0;
    const UDeviceType* et = ship->Engine ? ship->Engine->DevType() : nullptr;
    if (et) {
        const Vector3 v = ship->MvPos.GetVelocity();
        mSpeed = int(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        const float cls = ship->uShip && ship->uShip->Class ? ship->uShip->Class->Velocity : 0.0f;
        // A missing scene or ship class makes the nominal speed 0, a case MoveSpeedBars handles.
        // With n = 100 and m = 1.5 the shown maximum is 150.
        const int n = int(et->v.engine.VelocityFactor * (tScene ? tScene->ShipSpeedFactor : 0.0f) * cls);
        mShownMaxSpeed = int(m * float(n));
        MoveSpeedBars(mSpeed, n, m, &power, &over);
    }
    mOverBar->mMaximum = std::max(0.0f, m - 1);
    mPowerBar->mValue = power;
    mOverBar->mValue = over;
    mPowerBar->mState = mOverBar->mState = GuiGaugeNormal;
    mPowerBar->mDirty = mOverBar->mDirty = true;
}

bool GSTacMP_MovePanel::OnNotify(guiControl* sender, int32_t, intptr_t) {
    if (sender != mSlider) return false;
    if (mSettingSlider) return true;
    const float x = MoveStopFactor(mSlider->StopIndex(), MaxFactor());
    if (TShip* ship = mManualPanel->mShip) {
        // Choosing a speed by hand drops the ship's current order before the new factor is set.
        ship->ClearCommand(true);
        ship->SetAutoEnergyMode(3, true, true);
        ship->SetSpeedFactor(x, true);
    }
    return true;
}

void GSTacMP_MovePanel::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1;
    guiFont* font = PanelFont();
    AddTexturedRect(mBkgVb, guiPoint{x1, y1}, mTexBkg, 0xFFFFFFFFu, 65);
    static const uint32_t kTitle[2] = {0xCCFFFFFFu, 0xFFD19F00u};
    // The code {1} switches to the second title colour, so the target's mark stands out from the
    // caption.
    const std::string title = mTargetLabel.empty() ? mCaption : mCaption + " -> {1}" + mTargetLabel;
    if (font) mTitleVb->SetColorCodedText(guiRect{x1 + 4, y1 + 1, x1 + 200, y1 + 20}, title.c_str(), kTitle, 2, font);
    if (mShipIconX >= 0) {
        AddTexturedRect(mEnemyVb, guiPoint{x1 + 23, y1 + 36}, mTexEnemy, 0xFFFFFFFFu, 65);
        AddTexturedRect(mShipVb, guiPoint{x1 + mShipIconX, y1 + 36}, mTexShip, 0xFFFFFFFFu, 65);
    }
    if (mSpeed >= 0 && font) {
        mPowerCapVb->SetText(guiPoint{x1 + 10, y1 + 54}, mPowerCaption.c_str(), 0xCCFFFFFFu, font, 10);
        mSpeedCapVb->SetText(guiPoint{x1 + 10, y1 + 75}, mSpeedCaption.c_str(), 0xCCFFFFFFu, font, 10);
        static const uint32_t kNumbers[2] = {0xCCBAE0F9u, 0xCCFFFFFFu};
        // Speed 250 of 400 becomes "250{1} / {0}400": the slash takes the second colour and the
        // maximum returns to the first.
        const std::string numbers =
            std::to_string(mSpeed) + "{1} / {0}" + std::to_string(mShownMaxSpeed);
        mNumbersVb->SetColorCodedText(guiRect{x1 + 58, y1 + 75, x1 + 200, y1 + 95}, numbers.c_str(), kNumbers, 2,
                                      font);
        // Measured on a fixed sample, so the tooltip area doesn't change width with the number of
        // digits.
        mSpeedRect = guiRect{x1 + 58, y1 + 75, x1 + 58 + float(font->Measure("000 / 000", 9)),
                             y1 + 75 + PanelTextHeight()};
    }
    mPowerBar->SetRect(Placed(x1 + 59, y1 + 56, x1 + 113, y1 + 61));
    mOverBar->SetRect(Placed(x1 + 116, y1 + 56, x1 + 147, y1 + 61));
    mPowerBar->mDirty = mOverBar->mDirty = true;
    mPowerBar->Rebuild();
    mOverBar->Rebuild();
    mDirty = false;
}

void GSTacMP_MovePanel::OnDraw(int phase) {
    if (phase != 0) return;
    mBkgVb->Draw();
    mTitleVb->Draw();
    if (mShipIconX >= 0) mEnemyVb->Draw(), mShipVb->Draw();
    if (mSpeed >= 0) {
        mPowerCapVb->Draw();
        mSpeedCapVb->Draw();
        mNumbersVb->Draw();
        mPowerBar->Draw();
        mOverBar->Draw();
    }
}

const char* GSTacMP_MovePanel::RegionKey(const guiPoint& p) const {
    if (p.x >= 21 && p.x < 137 && p.y >= 32 && p.y < 48) return "tactt_move_distance";
    // The distance strip is tested in panel coordinates, but the bars and mSpeedRect are stored in
    // absolute ones, so the point is shifted first.
    const guiPoint a{mAbsRect.x1 + p.x, mAbsRect.y1 + p.y};
    auto in = [&](const guiRect& r) { return a.x >= r.x1 && a.x < r.x2 && a.y >= r.y1 && a.y < r.y2; };
    if (in(mPowerBar->mRect) || in(mOverBar->mRect)) return "tactt_move_power";
    if (in(mSpeedRect)) return "tactt_move_speed";
    return nullptr;
}

void GSTacMP_MovePanel::GetTooltip(const guiPoint& local, my_string& out) {
    const char* key = RegionKey(local);
    out = key ? GetText(key) : "";
}

void GSTacMP_MovePanel::GetDescription(const guiPoint& local, my_string& out) {
    const char* key = RegionKey(local);
    // Descriptions use the tooltip's key with a leading dash, such as "-tactt_move_speed".
    out = key ? GetText((std::string("-") + key).c_str()) : "";
}
