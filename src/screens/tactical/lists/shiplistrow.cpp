/*
 * Creates, animates, hit-tests and draws the pooled rows of the tactical ship lists, and links and
 * sorts them into a tree. A row starts unbound and hidden; Collapse and Expand give the rows under
 * it a direction, Animate moves their OpenFraction, and GetHeight and Draw read that back.
 * BuildStationTree works on rows that are already bound, and ApplyOrder needs mInfos filled with
 * one entry per row before it asks the sorter for an order. The functions at the end turn battle
 * objects into plain numbers, labels and pointers.
 */
#include "screens/tactical/lists/shiplistrow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guirender.h"
#include "newgui/guivtxbuff.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "tactics/devices/tdevice.h"
#include "tactics/orders/tgroup.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"
#include "universe/uwarning.h"

QUARN_DEFINE_TYPE_TAG(GSTacShipRowList)

const TypeTag GSTacShipRow::Class = "GSTacShipRow";

namespace {

guiVertexBuffer* Quad() { return new guiVertexBuffer(true, 4, GuiTriangleFan); }
// A character takes a quad of four vertices and six indices, so ten characters need 40 and 60.
guiVertexBuffer* Text(int chars) { return new guiVertexBuffer(true, 4 * chars, 6 * chars, GuiTriangleList); }

guiQuarnProgressBar* MakeBar(int type) {
    auto* b = new guiQuarnProgressBar(guiRect{0, 0, 10, 3});
    b->LoadTextures(type);
    return b;
}

// Pieces a kind does not use are null and an unused text has no vertices; skipping both here lets
// Draw run through its pieces without asking for the kind.
void DrawIfFilled(guiVertexBuffer* b) {
    if (b && b->mVtxCnt > 0) b->Draw();
}

}  // namespace

// Buffers get their full capacity here, so text laid out later has to keep to these character
// counts. Pieces the kind has no use for stay null, such as the bars of a gate row.
GSTacShipRow::GSTacShipRow(int kind) : Kind(kind) {
    mVisible = false;
    mHighlight = new guiVertexBuffer(true, 6, 12, GuiTriangleList);
    const int icons = kind == kSquadron ? shiplists::kMaxWings : 1;
    for (int i = 0; i < icons; ++i) mIcons[i] = Quad();
    mNameVb = Text(int(shiplists::kNameChars));
    mMarkVb = Text(int(shiplists::kMarkChars));
    mTargetVb = Text(int(shiplists::kShortChars) * 2 + 2);
    mTotalVb = Text(4);
    mLines = new guiVertexBuffer(true, 8, GuiLineList);
    mSeparator = new guiVertexBuffer(true, 2, GuiLineList);
    mToggle = Quad();
    if (kind == kShip)
        for (guiVertexBuffer*& w : mWarningVb) w = Quad();
    if (kind == kShip) {
        mHullBar = MakeBar(0);
        mShieldBar = MakeBar(2);
    } else if (kind == kSquadron) {
        for (guiQuarnProgressBar*& b : mWingBars) b = MakeBar(0);
    }
}

// The row owns its buffers and bars; delete does nothing on the slots its kind left null. The
// class icon came from DTexture::GetTexture, so it is released instead of deleted.
GSTacShipRow::~GSTacShipRow() {
    delete mHighlight;
    for (guiVertexBuffer* b : mIcons) delete b;
    delete mNameVb;
    delete mMarkVb;
    delete mTargetVb;
    delete mTotalVb;
    delete mLines;
    delete mSeparator;
    delete mToggle;
    for (guiVertexBuffer* b : mWarningVb) delete b;
    delete mHullBar;
    delete mShieldBar;
    for (guiQuarnProgressBar* b : mWingBars) delete b;
    GuiReleaseTexture(mClassIcon);
}

float GSTacShipRow::GetHeight() {
    const int full = FullHeight();
    if (!Parent) return float(full);
    return float(shiplists::ChildRowHeight(full, Collapsed, Animating(), OpenFraction));
}

// Clears this row alone: rows under it still point at it until UnbindShip or BuildStationTree
// drops the link. With Parent gone, Animating() turns false, so a running animation ends here.
void GSTacShipRow::Unbind() {
    Ship = nullptr;
    Squadron = nullptr;
    Gate = nullptr;
    Parent = nullptr;
    SquadronCount = ChildCount = Number = 0;
    ToggleHover = false;
    SetVisible(false);
}

// Rows under this one only get a direction; each sets its own Collapsed once Animate has brought
// it to zero, so it stays drawn while it closes. The scan starts after this row's own index and
// therefore relies on the sorted order, where a parent stands above its children.
void GSTacShipRow::Collapse() {
    Collapsed = true;
    AnimDir = -1;
    if (Ship) Ship->GUIPanelMode = 1;
    if (!mList) return;
    for (int32_t i = mList->IndexOf(this) + 1; i < mList->ItemCount(); ++i) {
        auto* r = static_cast<GSTacShipRow*>(mList->Item(i));
        if (r->Parent == this) r->AnimDir = -1;
    }
    mList->RaiseLevel(2);
}

void GSTacShipRow::Expand() {
    Collapsed = false;
    AnimDir = -1;
    if (Ship) Ship->GUIPanelMode = 0;
    if (!mList) return;
    for (int32_t i = mList->IndexOf(this) + 1; i < mList->ItemCount(); ++i) {
        auto* r = static_cast<GSTacShipRow*>(mList->Item(i));
        // Collapsed has to go at once, unlike in Collapse, so that the row counts as open when the
        // animation ends and AnimDir returns to 0.
        if (r->Parent == this) r->Collapsed = false, r->AnimDir = 1;
    }
    mList->RaiseLevel(2);
}

bool GSTacShipRow::Animate(float dt) {
    if (!Animating()) return false;
    // A full move takes a quarter second: with dt 0.05 the step is 0.2, so five calls lead from 0
    // to 1. A row reversed halfway goes on from its present fraction.
    OpenFraction += float(AnimDir) * dt * 4;
    if (OpenFraction >= 1) {
        OpenFraction = 1;
        AnimDir = 0;
        // Animating() has already established that Parent is not null. The first child to arrive
        // clears the parent's direction.
        Parent->AnimDir = 0;
    } else if (OpenFraction <= 0) {
        OpenFraction = 0;
        AnimDir = 0;
        Collapsed = true;
        Parent->AnimDir = 0;
    }
    mDirty = true;
    if (mList) mList->RaiseLevel(2);
    return true;
}

// The row holds one texture at a time, and asking for another class releases it, so the returned
// pointer is good until the class changes or the row dies. The class is remembered even when no
// texture came back, which keeps a failed lookup from being repeated on every call.
DTexture* GSTacShipRow::ClassIcon(const UShipClass* cls) {
    if (cls == mIconClass) return mClassIcon;
    GuiReleaseTexture(mClassIcon);
    mIconClass = cls;
    const char* name = cls && !cls->GUIIcon.empty() ? cls->GUIIcon.c_str() : "icons\\E_cruiser";
    mClassIcon = DS ? DTexture::GetTexture(DS, name) : nullptr;
    return mClassIcon;
}

void GSTacShipRow::SetBar(guiQuarnProgressBar* bar, float fraction, bool tinted) {
    if (!bar) return;
    // The finite test comes first because std::clamp would let NaN through to the bar.
    const float v = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, bar->mMaximum) : 0.0f;
    bar->mValue = v;
    static const int32_t kStates[3] = {GuiGaugeNormal, GuiGaugeWarning, GuiGaugeCritical};
    // BarLevel's result is used as an index, so kStates has to keep the order of the BarLevel
    // values. At a maximum of 1, a fill of 0.5 gives BarMiddle and so the entry for that level.
    bar->mState = tinted ? kStates[shiplists::BarLevel(v / bar->mMaximum)] : GuiGaugeNormal;
    bar->mDirty = true;
}

// An index without a warning gives 0, which is fully transparent. A blinking warning scales its
// own alpha during its first five units of Age: alpha 200 at blinkLevel 0.5 becomes 100, while the
// colour bits stay as they are.
uint32_t GSTacShipRow::WarningColour(int i, float blinkLevel) const {
    if (i < 0 || i >= WarningCount || !Warnings[i]) return 0;
    const WarningEntry* w = Warnings[i];
    uint32_t c = shiplists::ColourFromFloats(w->Colour);
    const bool blinks = w->Record && w->Record->Blink && w->Age >= 0 && w->Age < 5;
    if (blinks) {
        const float a = float(c >> 24) * blinkLevel;
        const uint32_t alpha = uint32_t(std::clamp(std::isfinite(a) ? int(a) : 0, 0, 255));
        c = (c & 0xFFFFFFu) | alpha << 24;
    }
    return c;
}

int GSTacShipRow::WarningAt(const guiPoint& abs) const {
    int hit = -1;
    if (Kind == kShip)
        for (int i = 0; i < WarningCount; ++i) {
            // The right and bottom edges are excluded, so two icons that touch never both claim
            // the shared edge. The loop runs on after a hit, which lets a later icon win where
            // they overlap.
            const guiRect& r = WarningRects[i];
            if (abs.x >= r.x1 && abs.x < r.x2 && abs.y >= r.y1 && abs.y < r.y2) hit = i;
        }
    return hit;
}

void GSTacShipRow::OnMouseMove(const guiPoint& p, int32_t) {
    if (Kind != kShip || Parent) return;
    // ToggleRect is in absolute coordinates, so the row's origin is added first: x 5 in a row
    // starting at 100 is tested as 105.
    const float x = p.x + mRect.x1, y = p.y + mRect.y1;
    const bool hover = (SquadronCount > 0 || ChildCount > 0) && x >= ToggleRect.x1 && x < ToggleRect.x2 &&
                       y >= ToggleRect.y1 && y < ToggleRect.y2;
    if (hover != ToggleHover) ToggleHover = hover, mDirty = true;
}

void GSTacShipRow::Draw() {
    // This return has to stay ahead of the clip change below, which is undone at the end of the
    // method.
    if (Parent && Collapsed && !Animating()) return;
    guiRender* r = guiRender::Instance;
    guiRect saved;
    const bool clip = r && Animating() && mList;
    if (clip) {
        saved = r->GetClip();
        const guiRect& l = mList->AbsRect();
        // While a child row opens or closes, its content is taller than the row. The clip is the
        // overlap of row and list, so nothing spills onto the next row or outside the list.
        r->SetClip(guiRect{std::max(mRect.x1, l.x1), std::max(mRect.y1, l.y1), std::min(mRect.x2, l.x2),
                           std::min(mRect.y2, l.y2)});
    }
    if (mSelected) DrawIfFilled(mHighlight);
    DrawIfFilled(mSeparator);
    for (int i = 0; i < mIconsShown; ++i) DrawIfFilled(mIcons[i]);
    DrawIfFilled(mNameVb);
    DrawIfFilled(mMarkVb);
    DrawIfFilled(mTotalVb);
    DrawIfFilled(mTargetVb);
    if (mDrawBars) {
        // A negative Shield means there is no shield device, whereas 0 still draws an empty bar.
        if (mShieldBar && Shield >= 0) mShieldBar->Draw();
        if (mHullBar) mHullBar->Draw();
        // Wing bars are drawn without a null test, so mBarsShown must stay 0 on rows that are not
        // squadron rows and within kMaxWings on those that are.
        for (int i = 0; i < mBarsShown; ++i) mWingBars[i]->Draw();
    }
    if (mDrawTree) {
        DrawIfFilled(mLines);
        DrawIfFilled(mToggle);
    }
    if (mDrawWarnings)
        for (int i = 0; i < WarningCount; ++i) DrawIfFilled(mWarningVb[i]);
    if (clip) r->SetClip(saved);
}

// ---------------------------------------------------------------- row lists

GSTacShipRowList::GSTacShipRowList(guiControl* panel, const guiRect& rect) : guiList("List", panel, rect, panel) {}

// The null test matters because free rows hold null pointers and would otherwise match. The kind
// has to be compared as well, since a squadron row's Ship is its carrier and would be found in
// place of the ship's own row.
GSTacShipRow* GSTacShipRowList::FindRow(int kind, const void* object) const {
    if (!object) return nullptr;
    for (int32_t i = 0; i < ItemCount(); ++i) {
        GSTacShipRow* r = RowAt(i);
        if (r->Kind != kind) continue;
        const void* o = kind == GSTacShipRow::kShip ? static_cast<const void*>(r->Ship)
                        : kind == GSTacShipRow::kSquadron ? static_cast<const void*>(r->Squadron)
                                                          : static_cast<const void*>(r->Gate);
        if (o == object) return r;
    }
    return nullptr;
}

GSTacShipRow* GSTacShipRowList::FreeRow(int kind) const {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (RowAt(i)->Kind == kind && !RowAt(i)->Bound()) return RowAt(i);
    return nullptr;
}

void GSTacShipRowList::CollapseAll() {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (RowAt(i)->Kind == GSTacShipRow::kShip && RowAt(i)->Bound() && RowAt(i)->SquadronCount > 0)
            RowAt(i)->Collapse();
}

void GSTacShipRowList::ExpandAll() {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (RowAt(i)->Kind == GSTacShipRow::kShip && RowAt(i)->Bound() && RowAt(i)->SquadronCount > 0)
            RowAt(i)->Expand();
}

// Squadron rows carry their carrier in Ship, so the first pass frees them together with the ship
// row. Parents are checked in a second pass, because a child can stand before the parent that is
// being freed.
void GSTacShipRowList::UnbindShip(TShip* ship) {
    if (!ship) return;
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (RowAt(i)->Ship == ship) RowAt(i)->Unbind();
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (RowAt(i)->Parent && !RowAt(i)->Parent->Bound()) RowAt(i)->Parent = nullptr;
    RaiseLevel(2);
}

void GSTacShipRowList::UnbindAll() {
    for (int32_t i = 0; i < ItemCount(); ++i) RowAt(i)->Unbind();
    RaiseLevel(2);
}

void GSTacShipRowList::FitPanel(guiControl* panel, guiControl* scrollBar, float chrome, float screenHeight) {
    // With a chrome of 40 and a screen height of 768, 200 pixels of rows give a panel of 240 and a
    // list of 200. With 600 pixels of rows the panel stops at 468 and the list at 428. The lower
    // bound is applied last, so it wins on a very low screen.
    const float wanted = std::max(100.0f, std::min(chrome + CachedContentHeight(), screenHeight - 300));
    guiRect pr = panel->Rect();
    if (pr.y2 - pr.y1 != wanted) {
        pr.y2 = pr.y1 + wanted;
        panel->SetRect(pr);
        panel->UpdateAbsoluteRect();
    }
    const guiRect lr = Rect();
    if (lr.y2 - lr.y1 != wanted - chrome) {
        SetRect({lr.x1, lr.y1, lr.x2, lr.y1 + wanted - chrome});
        const guiRect sr = scrollBar->Rect();
        scrollBar->SetRect({sr.x1, sr.y1, sr.x2, sr.y1 + wanted - chrome});
        UpdateAbsoluteRect();
        scrollBar->UpdateAbsoluteRect();
    }
    SetWheelStep(20);
}

// Links are rebuilt from nothing on each call. Resetting is a pass of its own because a parent may
// stand after its child, and a reset in the same loop would wipe counts already made. A ship whose
// station has no row stays a root.
void GSTacShipRowList::BuildStationTree() {
    for (int32_t i = 0; i < ItemCount(); ++i) {
        GSTacShipRow* r = RowAt(i);
        if (r->Kind != GSTacShipRow::kShip || !r->Bound()) continue;
        r->ChildCount = 0;
        r->Parent = nullptr;
    }
    for (int32_t i = 0; i < ItemCount(); ++i) {
        GSTacShipRow* r = RowAt(i);
        if (r->Kind != GSTacShipRow::kShip || !r->Ship || !r->Ship->OwnerStation) continue;
        if (GSTacShipRow* p = FindRow(GSTacShipRow::kShip, r->Ship->OwnerStation); p && p != r) {
            r->Parent = p;
            ++p->ChildCount;
        }
    }
}

// mOrder[i] names the old index of the row that moves to place i: with {2, 0, 1} the third row
// comes first. The mOrder table gets the size of mInfos but is read up to ItemCount(), so the two
// must agree.
void GSTacShipRowList::ApplyOrder(bool useValue, bool ascending) {
    const int32_t n = ItemCount();
    mSorter.Compute(mInfos, useValue, ascending, mOrder);
    bool moved = false;
    mScratch.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        // All rows are copied out before one is written back, since writing in place would
        // overwrite rows still to be read.
        mScratch[size_t(i)] = Item(mOrder[size_t(i)]);
        moved |= mOrder[size_t(i)] != i;
    }
    if (!moved) return;
    for (int32_t i = 0; i < n; ++i) mItems.Set(i, mScratch[size_t(i)]);
    RaiseLevel(2);
}

// ---------------------------------------------------------------- battle queries

namespace shiplists {

int PlayerRace() { return Universe ? Universe->PlayersRace : -1; }

bool IsLaunchedCraft(const TShip* ship) { return ship && (ship->LaunchRecord || ship->CarrierShot || ship->CraftKind != 0); }

bool IsAsteroid(const TShip* ship) { return ship && ship->Behaviour() == 4; }

// False only when the whole chain is present and the class ID is 0; a missing ship, campaign ship
// or class counts as non-zero.
bool ClassNonZero(const TShip* ship) { return !(ship && ship->uShip && ship->uShip->Class && ship->uShip->Class->ID == 0); }

float HullFraction(const TShip* ship) {
    if (!ship) return 0;
    const UShipClass* cls = ship->uShip ? ship->uShip->Class : nullptr;
    // Classes with Absorb above 0 are measured by their remaining reserve, the others by damage,
    // where 0.25 gives 0.75. Neither result is clamped here; SetBar does that.
    if (cls && cls->Absorb > 0) return Fraction(ship->TotalReserve, ship->TotalReserveCap);
    const float v = 1 - ship->State.Damage;
    return std::isfinite(v) ? v : 0;
}

float ShieldFraction(const TShip* ship) {
    if (!ship || !ship->ShieldDevice) return -1;
    const TShield* s = ship->ShieldDevice;
    // A device that is present but down gives 0, which keeps its bar on the row, unlike the -1
    // above.
    if (s->Condition >= 2 || !s->IsActive()) return 0;
    const UDeviceType* t = s->DevType();
    return Fraction(s->Integrity, t ? t->v.shield.MaxIntegrity : 0);
}

// Without a ship or its warnings, 0 is returned before out is written, so callers have to go by
// the count. Otherwise the slots after the last warning are set to null.
int ShownWarnings(const TShip* ship, const WarningEntry* out[4]) {
    int n = 0;
    if (!ship || !ship->Warnings) return 0;
    for (WarningEntry* e : ship->Warnings->Entries) {
        if (n == 4) break;
        if (e->Shown && e->Visible && e->Record && e->Record->Icon) out[n++] = e;
    }
    for (int i = n; i < 4; ++i) out[i] = nullptr;
    return n;
}

std::string SquadronTargetLabel(TWeapon* squadron) {
    Vars* t = squadron ? squadron->TargetObj.Get() : nullptr;
    if (!t) return "";
    if (TShip* s = t->AsTShip()) return ShipMarkLabel(s);
    if (IsSquadronWeapon(t)) {
        TWeapon* w = t->AsTDevice()->AsTWeapon();
        if (w->GetCount() > 0) return ShipSquadLabel(w);
    }
    return "";
}

int CraftCount(const TWeapon* squadron) { return squadron ? std::max(0, squadron->GetCount()) : 0; }

int CountDec(const TWeapon* squadron) {
    const UDeviceType* t = squadron ? squadron->DevType() : nullptr;
    return t ? t->v.weapon.CountDec : 0;
}

// Walks the linked list of shots from its head; a negative index or one past the end gives null.
TShip* GroupShip(const TWeapon* squadron, int i) {
    if (!squadron) return nullptr;
    int k = 0;
    for (TShot* s = squadron->Shots.First; s; s = s->NextShot, ++k)
        if (k == i) return s->Body;
    return nullptr;
}

const UShipClass* CraftClass(const TWeapon* squadron) {
    if (!squadron || !Universe) return nullptr;
    // Effect serves as an index into the universe's class table. Index 0, values outside the table
    // and slots with ID 0 all count as no class, and the pointer returned belongs to that table.
    const int cls = squadron->TravelPhase().Effect;
    if (cls <= 0 || cls >= kShipClassCount || !Universe->ShipClasses[cls].ID) return nullptr;
    return &Universe->ShipClasses[cls];
}

// The empty test comes first because the squadron case dereferences entry 0. A group's leader is
// taken only outside SelMode 1 and when SelGroup is a valid index from 0 to 3; otherwise the first
// selected ship is used.
TShip* DistanceReference() {
    const GSTacticalState& s = TacState;
    if (s.Selection.Empty()) return nullptr;
    if (!s.Selection.ContainsShips) return s.Selection.GetSelectedSquadron(0)->Ship;
    if (s.SelMode != 1 && s.SelGroup >= 0 && s.SelGroup < 4 && s.GroupObjects[s.SelGroup] &&
        s.GroupObjects[s.SelGroup]->Leader)
        return s.GroupObjects[s.SelGroup]->Leader;
    return s.Selection.GetSelectedShip(0);
}

int SmallFontHeight() { return GuiFontSmall ? GuiFontSmall->Height() : 7; }

float TextWidth(const std::string& text, size_t chars) {
    // Without a font a character counts as 6 pixels, so a five-letter text cut to 3 characters
    // measures 18.
    return GuiFontSmall ? float(GuiFontSmall->Measure(text.c_str(), int(chars))) : float(std::min(text.size(), chars) * 6);
}

}  // namespace shiplists
