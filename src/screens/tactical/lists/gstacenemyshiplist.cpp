/*
 * Keeps the list of foreign ships, gates and launched squadrons on the right edge of the battle
 * screen in step with the scene. After the controls' update, the panel walks the scene's ships and
 * gates, finds or binds a row for what the player's race may know of, frees rows that no longer
 * apply, then builds the station tree and sorts. Rows copy what they show from their ship, gate or
 * launcher in their own update and turn it into vertex buffers in Rebuild, which also sets the
 * areas the mouse handlers test. Clicks go to the battle screen, while focus, sort key and panel
 * switches live in the shared TacState. Rows are reused, so binding has to reset what the last
 * occupant left, and stale gate rows must be freed before the rows update.
 */
#include "screens/tactical/lists/gstacenemyshiplist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiprogressbar.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guiscreen.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/lists/gstacenemyshippanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/ulocation.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uwarning.h"

QUARN_DEFINE_TYPE_TAG(GSTacEnemyShipList)
QUARN_DEFINE_TYPE_TAG(GSTacESL_ShipList)
using namespace shiplists;

namespace {

constexpr uint32_t kLineColour = 0xFFAB8D6Eu, kTargetColour = 0xFFFE9202u, kDistanceColour = 0xFF20C0FFu;

// Without a screen the panel is laid out for 1024 by 768.
float ScreenWidth(const GSTactical* s) { return s ? float(s->Width()) : 1024.0f; }
float ScreenHeight(const GSTactical* s) { return s ? float(s->Height()) : 768.0f; }

// A race index out of range, such as that of a player without a race, counts as having detected
// nothing, so the array is not read outside its bounds.
bool Detected(const TShip* s, int race) { return race >= 0 && race < kShipRaces && s->Detected[race]; }
// Identified holds three cases: above 0 the ship is identified, 0 leaves it as an unknown row, and
// -1 keeps it off the list (NeverListed).
bool Identified(const TShip* s, int race) { return race >= 0 && race < kShipRaces && s->Identified[race] > 0; }
bool NeverListed(const TShip* s, int race) { return race >= 0 && race < kShipRaces && s->Identified[race] == -1; }

// 1 hostile identified ships, 3 allied identified ones, 2 the rest.
int RelationRank(const TShip* s) {
    const int race = PlayerRace(), other = s->GetRaceIndex();
    if (!tScene || other < 0 || !Detected(s, race) || !Identified(s, race)) return 2;
    // One side at relation 2 is enough for hostile, but an ally needs relation 1 in both
    // directions. With 1 one way and 0 the other the ship ranks 2.
    if (tScene->Relation(other, race) == 2 || tScene->Relation(race, other) == 2) return 1;
    if (tScene->Relation(other, race) == 1 && tScene->Relation(race, other) == 1) return 3;
    return 2;
}

// A gate behind a secret theory the player has not finished.
bool GateKnown(const TGate* g) {
    // A gate with no secret theory, or with no gate record at all, counts as known.
    const UTheory* t = g && g->QuarnGate ? g->QuarnGate->secret : nullptr;
    return !t || t->ScannedPoints == t->Point;
}

bool Wrecked(const TShip* s) { return s->State.Condition == 1; }

// Some launcher of the ship has craft out (launched groups, not those
// still aboard).
bool CraftOut(const TShip* s) {
    for (TDevice* d = s->FirstDevice(); d; d = d->Next)
        if (IsSquadronWeapon(d) && d->AsTWeapon()->Shots.First) return true;
    return false;
}

// The ship type's name wins over the class name; null means neither is there, and the callers then
// fall back to the row's shown name.
const char* ShipKindName(const TShip* ship) {
    const UShip* u = ship ? ship->uShip : nullptr;
    if (u && u->ShipType && !u->ShipType->Name.empty()) return u->ShipType->Name.c_str();
    if (u && u->Class) return u->Class->Name.c_str();
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- rows

GSTacESL_ShipListItem::GSTacESL_ShipListItem(GSTacESL_ShipList* list, int kind) : GSTacShipRow(kind), mOwner(list) {
    // Each row takes its own references to these textures and gives them back in its destructor.
    mTexSel = GuiTextureOrAssert("Gui\\Tactics\\OwnShipList\\shipselgrid", "mTexSel");
    mTexMinus = GuiTextureOrAssert("GUI\\TreeBtnMinus", "mTexTreeBtnMinus");
    mTexPlus = GuiTextureOrAssert("GUI\\TreeBtnPlus", "mTexTreeBtnPlus");
    mTexUnknown = GuiTextureOrAssert("Gui\\UnknownShip", "mTexUnknown");
    mTexGate = GuiTextureOrAssert("Gui\\QuarnGate", "mTexGate");
    mTexGateOpen = GuiTextureOrAssert("Gui\\QuarnGate_OPEN", "mTexGateOpen");
    // Room for kShortChars glyphs, at four vertices and six indices a glyph.
    mDistanceVb = new guiVertexBuffer(true, 4 * int(kShortChars), 6 * int(kShortChars), GuiTriangleList);
}

GSTacESL_ShipListItem::~GSTacESL_ShipListItem() {
    delete mDistanceVb;
    for (DTexture** t : {&mTexSel, &mTexMinus, &mTexPlus, &mTexUnknown, &mTexGate, &mTexGateOpen})
        GuiReleaseTexture(*t);
}

// Takes over a row that may have served another ship. The ship has to be set and the row visible
// before RefreshShip, which reads the ship and marks the focused one only on a visible row.
// Clearing Placed makes the next Rebuild log the position again.
void GSTacESL_ShipListItem::BindShip(TShip* ship) {
    Placed = false;
    Ship = ship;
    Gate = nullptr;
    Squadron = nullptr;
    Collapsed = ship->GUIPanelMode == 1;
    AnimDir = 0;
    OpenFraction = 1;
    ToggleHover = false;
    SetVisible(true);
    RefreshShip();
}

// Ship and Squadron are cleared because SortRows and the removal passes of the panel tell rows
// apart by them as well as by Kind.
void GSTacESL_ShipListItem::BindGate(TGate* gate) {
    Ship = nullptr;
    Squadron = nullptr;
    Gate = gate;
    SetVisible(true);
    RefreshGate();
}

// The row keeps the carrier in Ship, so HideSquadronItems can find it and Refresh can notice a
// launcher that has changed ships. It starts expanded; Attach then copies the carrier's collapse
// state if the parent differs.
void GSTacESL_ShipListItem::BindSquadron(TShip* carrier, TWeapon* squadron) {
    Ship = carrier;
    Squadron = squadron;
    Gate = nullptr;
    Collapsed = false;
    AnimDir = 0;
    OpenFraction = 1;
    ToggleHover = false;
    SetVisible(true);
    RefreshSquadron();
}

// A squadron is named after its carrier and its place under it, so the second squadron of "Orca"
// gives "Orca/2". That text lives in mPathName, and the returned pointer holds only until the next
// call on the same row.
const char* GSTacESL_ShipListItem::GetName() const {
    if (Kind == kGate) return Gate && Gate->QuarnGate ? Gate->QuarnGate->Name.c_str() : "";
    if (!Ship) return "";
    const char* name = Ship->uShip ? Ship->uShip->Name.c_str() : Ship->GetName();
    if (Kind == kShip) return name;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s/%i", name, Number);
    mPathName = buf;
    return mPathName.c_str();
}

// Points 4 pixels left of the icon at half its height, in the place the last Rebuild gave it.
void GSTacESL_ShipListItem::GetPoint(const char*, guiPoint* out) {
    out->x = IconArea.x1 - 4;
    out->y = (IconArea.y1 + IconArea.y2) * 0.5f;
}

int GSTacESL_ShipListItem::FullHeight() {
    // A height of -1 stands for a row without an icon. The last argument is true only for a ship
    // row whose ship has a shield device.
    const int ih = Icon ? int(PanelTexH(Icon)) : -1;
    return EnemyRowHeight(SmallFontHeight(), ih, Kind, ClassNonZero, Kind == kShip && Ship && Ship->ShieldDevice);
}

// Copies the ship's current state into the row. The old Known, Wreck and Icon are kept until the
// end to tell whether the row has to be laid out again.
void GSTacESL_ShipListItem::RefreshShip() {
    const int race = PlayerRace();
    const bool wasKnown = Known, wasWreck = Wreck;
    DTexture* oldIcon = Icon;
    if (mVisible) SetSelected(TacState.FocusedEnemy == Ship);
    // Both are needed: a ship identified earlier but no longer detected falls back to the unknown
    // name and icon.
    Known = Detected(Ship, race) && Identified(Ship, race);
    Wreck = Wrecked(Ship);
    ClassNonZero = shiplists::ClassNonZero(Ship);
    // A class icon that does not load shows the unknown image.
    DTexture* cls = Known ? ClassIcon(Ship->uShip ? Ship->uShip->Class : nullptr) : nullptr;
    Icon = cls ? cls : mTexUnknown;
    CutInto(Name, Known ? ShipShownName(Ship) : mOwner->Panel()->UnknownShip().c_str(), kNameChars);
    // Checked before the upper-casing below, so the check sees the name's own letters.
    CheckShownName(Name.c_str(), "ship name");
    UpperCaseText(Name);
    NameColour = Known ? SideRelationColor(Ship->GetRaceIndex()) : 0xFF7F7F7Fu;
    // A colour set on the ship itself overrides the relation colour, and the grey of an unknown
    // ship too.
    if (Ship->uShip && Ship->uShip->HasColor) NameColour = ColourFromFloats(Ship->uShip->Color);
    CutInto(Mark, ShipMarkLabel(Ship).c_str(), kMarkChars);
    Hull = ClassNonZero ? HullFraction(Ship) : 0;
    Distance = -1;
    DistanceText.clear();
    if (TShip* ref = DistanceReference()) {
        // Distances are shown in thousands of world units and cut, not rounded: 12,900 units give
        // 12.9 and the text "12".
        const float d = VectorLength(VectorSub(Ship->WorldPos, ref->WorldPos)) * 0.001f;
        // Converting a float that does not fit an int is undefined, so a non-finite or huge
        // distance leaves -1 and an empty text. The limit stays below the int maximum of
        // 2,147,483,647.
        if (std::isfinite(d) && d < 2.0e9f) {
            Distance = int(d);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%i", Distance);
            CutInto(DistanceText, buf, kShortChars);
        }
    }
    Shield = ShieldFraction(Ship);
    WarningCount = ShownWarnings(Ship, Warnings);
    Rank = RelationRank(Ship);
    // These three can change the row's height, so the list is raised to level 2, at which
    // UpdateHeight runs a full Relayout. Other changes only need the redraw that Update asks for.
    if ((Known != wasKnown || Wreck != wasWreck || Icon != oldIcon) && mList) mList->RaiseLevel(2);
}

void GSTacESL_ShipListItem::RefreshGate() {
    const bool wasKnown = Known;
    DTexture* oldIcon = Icon;
    if (mVisible) SetSelected(TacState.FocusedEnemy == Gate);
    // Until the secret theory is finished the gate appears under the unknown entity's name and
    // with the unknown image, whether it is open or not.
    Known = GateKnown(Gate);
    CutInto(Name, Known ? Gate->GetName() : mOwner->Panel()->UnknownEntity().c_str(), kNameChars);
    UpperCaseText(Name);
    NameColour = 0xFF00FFFFu;
    Icon = !Known ? mTexUnknown : Gate->QuarnGate && !Gate->QuarnGate->Locked ? mTexGateOpen : mTexGate;
    Distance = -1;
    DistanceText.clear();
    if (TShip* ref = DistanceReference()) {
        const float d = VectorLength(VectorSub(Gate->Position, ref->WorldPos)) * 0.001f;
        if (std::isfinite(d) && d < 2.0e9f) {
            Distance = int(d);
            CutInto(DistanceText, std::to_string(Distance).c_str(), kShortChars);
        }
    }
    // Gates share rank 2 with neutral and unidentified ships, so no separator is drawn between
    // them. Shield -1 stands for no shield bar.
    Rank = 2;
    ClassNonZero = true;
    Shield = -1;
    WarningCount = 0;
    if ((Known != wasKnown || Icon != oldIcon) && mList) mList->RaiseLevel(2);
}

void GSTacESL_ShipListItem::RefreshSquadron() {
    // The focus is held by ships and gates, so a squadron row is not highlighted.
    if (mVisible) SetSelected(false);
    Icon = ClassIcon(CraftClass(Squadron));
    Name.clear();
    const int craft = CraftCount(Squadron);
    // On a squadron row SquadronCount holds the number of wing icons to draw; on a carrier's row
    // it holds the number of squadrons below it.
    SquadronCount = WingCount(craft, CountDec(Squadron));
    for (int i = 0; i < kMaxWings; ++i) {
        TShip* g = GroupShip(Squadron, i);
        // Wings holds the hull left, so a damage of 0.25 gives 0.75. A wing without a ship in the
        // scene counts as full.
        Wings[i] = g ? 1 - g->State.Damage : 1;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%i", int(Squadron->SquadronIndex));
    CutInto(Mark, buf, kMarkChars);
    CutInto(Target, SquadronTargetLabel(Squadron).c_str(), kShortChars);
    Rank = Ship ? RelationRank(Ship) : 2;
}

// A row with nothing bound for its kind is left as it is.
void GSTacESL_ShipListItem::Refresh() {
    if (Kind == kShip && Ship) RefreshShip();
    else if (Kind == kGate && Gate) RefreshGate();
    else if (Kind == kSquadron && Squadron) RefreshSquadron();
}

void GSTacESL_ShipListItem::Update(float dt) {
    Refresh();
    // The row shows this ship already, so the pending wish for hover info on it is dropped.
    if (Kind == kShip && TacState.HoverInfoWanted && TacState.HoverInfoShip == Ship) TacState.HoverInfoWanted = false;
    Animate(dt);
    // Values such as distance, hull and the blink colour can change at any time, so the row is
    // rebuilt after each update.
    mDirty = true;
    if (mList) mList->RaiseLevel(1);
}

// Draws the tree line of a row hanging under another: a trunk at R - 5 from the row's top and a
// branch to the left at the given height. With top 100, bottom 130 and middle 115 the trunk runs
// to 130 if a sibling follows and stops at 115 for the last child.
void GSTacESL_ShipListItem::Connector(float middle, float reach) {
    const float R = mRect.x2 - 1;
    bool sibling = false;
    if (mList)
        for (int32_t i = mList->IndexOf(this) + 1; i < mList->ItemCount(); ++i) {
            // The next visible row decides. Hidden rows in between are skipped, so the trunk does
            // not run on towards a row that is not shown.
            auto* r = static_cast<GSTacShipRow*>(mList->Item(i));
            if (!r->Visible()) continue;
            sibling = r->Parent == Parent;
            break;
        }
    const float m = std::round(middle);
    const guiPoint p[4] = {{R - 5, mRect.y1}, {R - 5, sibling ? mRect.y2 : m}, {R - 5, m}, {R - reach, m}};
    mLines->SetLines(p, 4, kLineColour, 65);
}

// Lays a row out from the right edge leftwards, so R - 11 is the right edge of icon, name and
// bars, and the 10 pixels beyond it are kept for the tree lines. Ship rows go on to the toggle and
// the warnings; gate rows stop before them.
void GSTacESL_ShipListItem::BuildShipOrGate() {
    const float R = mRect.x2 - 1, y1 = mRect.y1;
    const int F = SmallFontHeight();
    const float tw = Icon ? PanelTexW(Icon) : 0, th = Icon ? PanelTexH(Icon) : 12;
    // Separator line above a change of relation.
    if (SeparatorAbove) {
        const guiPoint p[2] = {{mRect.x1, y1}, {R, y1}};
        mSeparator->SetLines(p, 2, kLineColour, 65);
    } else {
        // Rows are reused and reordered, so a separator from an earlier place has to be cleared.
        EmptyBuffer(mSeparator);
    }
    uint32_t colour = 0xFFFFFFFFu;
    // The ship under the pointer takes the blink colour of the battle screen; a wreck is then
    // dimmed to 60 percent alpha on top of it.
    if (Kind == kShip && TacState.HoverInfoShip == Ship && mOwner->Panel()->Owner())
        colour = mOwner->Panel()->Owner()->GetBlinkColour(Ship);
    if (Wreck) colour = ScaleColorAlpha(colour, 0.6f);
    // With the row's right edge at 800, R is 799 and a 40 pixel wide icon covers 748 to 788.
    // Without an icon the area has no size, so the pointer tests on it find nothing to describe.
    IconArea = Icon ? guiRect{R - 11 - tw, y1 + 4, R - 11, y1 + 4 + th} : guiRect{R - 11, y1 + 4, R - 11, y1 + 4};
    if (Icon) {
        AddTexturedRectScaled(mIcons[0], IconArea, Icon, colour, mSelected && !Wreck ? 71 : 69);
        mIconsShown = 1;
    } else {
        EmptyBuffer(mIcons[0]);
        mIconsShown = 0;
    }
    const float nameW = TextWidth(Name, kNameChars);
    const float nameTop = Icon ? IconArea.y2 : y1 + 16;
    if (GuiFontSmall)
        mNameVb->SetTextRight({R - 11, nameTop}, Name.c_str(), Wreck ? 0xA0C0C0C0u : NameColour, GuiFontSmall,
                              int(kNameChars));
    // The clickable part starts at the wider of icon and name; HitTest lets the space further left
    // go.
    HotLeft = std::min(IconArea.x1, R - 11 - nameW);
    HotRight = mRect.x2;
    const float barW = Icon ? tw : 50;
    // The bars are placed for an unknown ship as well but drawn only for an identified one, so its
    // hull state is not given away.
    mDrawBars = Kind == kShip && ClassNonZero && Known;
    if (Kind == kShip && ClassNonZero) {
        // The bars sit 2 pixels below the name: with by at 60 the hull bar covers 60 to 63 and the
        // shield bar 64 to 67.
        const float by = std::round(nameTop + float(F) + 2);
        mHullBar->SetRect({R - 11 - barW, by, R - 11, by + 3});
        // Capped at 1, so a fraction above full does not run past the bar's end.
        SetBar(mHullBar, std::min(Hull, 1.0f), true);
        mHullBar->Rebuild();
        if (Shield >= 0) {
            mShieldBar->SetRect({R - 11 - barW, by + 4, R - 11, by + 7});
            SetBar(mShieldBar, std::min(Shield, 1.0f), false);
            mShieldBar->Rebuild();
        }
        if (Wreck) Shield = -1;  // a wreck's shield bar is not drawn
    }
    const float markX = R - 11 - tw;
    if (GuiFontSmall) {
        mMarkVb->SetTextRight({markX, y1 + 1}, Mark.c_str(), 0xFFFFFFFFu, GuiFontSmall, int(kMarkChars));
        if (!DistanceText.empty())
            mDistanceVb->SetTextRight({markX - (TextWidth(Mark, kMarkChars) + 4), y1 + 1}, DistanceText.c_str(),
                                      kDistanceColour, GuiFontSmall, int(kShortChars));
        else
            EmptyBuffer(mDistanceVb);
    }
    // Emptied before the return for gates and before the tree branch, because neither is sure to
    // fill them again and old lines or toggles would stay on screen.
    EmptyBuffer(mTargetVb);
    EmptyBuffer(mTotalVb);
    EmptyBuffer(mLines);
    EmptyBuffer(mToggle);
    mDrawTree = Kind == kShip && !Wreck;
    mDrawWarnings = Kind == kShip && !Wreck;
    if (Kind != kShip) return;
    // A ship belongs to a tree if it has squadrons or child rows or hangs under a parent itself. A
    // top row gets the plus or minus box, a child row the connector.
    const bool tree = SquadronCount > 0 || ChildCount > 0 || Parent;
    if (tree && !Parent) {
        // Centres the 9 pixel box on the icon: with y1 at 100 and an icon 33 high, top is 100 + 4
        // + 12 = 116.
        const float top = std::round(y1 + 4 + (th - 9) / 2);
        ToggleRect = {R - 10, top, R - 1, top + 9};
        AddTexturedRect(mToggle, {ToggleRect.x1, ToggleRect.y1}, Collapsed ? mTexPlus : mTexMinus,
                        ToggleHover ? 0xFFD9B998u : kLineColour, 69);
        // The trunk below the box stays while the collapse animation runs, since child rows are
        // still partly in view.
        if (!Collapsed || AnimDir != 0) {
            const guiPoint p[2] = {{R - 5, ToggleRect.y2 + 1}, {R - 5, mRect.y2}};
            mLines->SetLines(p, 2, kLineColour, 65);
        }
    } else if (tree) {
        Connector((IconArea.y1 + IconArea.y2) * 0.5f, 10);
    }
    // Warnings fill two columns left of the wider of name and icon, in steps of 17 pixels. Warning
    // 3 stands one step left and one step down from warning 0.
    const float X0 = R - 11 - std::max(nameW, tw) - 4 - 17, Y0 = y1 + 1 + float(F) + 2;
    const float blink = mOwner->Panel()->BlinkLevel();
    for (int i = 0; i < WarningCount; ++i) {
        const float wx = X0 - float(i % 2) * 17, wy = Y0 + float(i / 2) * 17;
        DTexture* icon = Warnings[i]->Record->Icon;
        AddTexturedRect(mWarningVb[i], {wx, wy}, icon, WarningColour(i, blink), 69);
        WarningRects[i] = {wx, wy, wx + PanelTexW(icon), wy + PanelTexH(icon)};
    }
}

// Places the parts from right to left with the cursor right: mark, one icon with a hull bar for
// each wing, then the target's label. HotLeft follows the leftmost part, so the whole group can be
// clicked.
void GSTacESL_ShipListItem::BuildSquadron() {
    const float R = mRect.x2 - 1, y1 = mRect.y1;
    const int F = SmallFontHeight();
    const float tw = Icon ? PanelTexW(Icon) : 10, th = Icon ? PanelTexH(Icon) : 10;
    // Centres the text on the icon, 4 pixels down for a 20 pixel icon and a 12 pixel font. If the
    // font is taller than the icon, the text keeps to the top instead of leaving the row.
    const float ty = y1 + 2 + std::max(0.0f, std::round((th - float(F)) / 2));
    if (GuiFontSmall) mMarkVb->SetTextRight({R - 15, ty}, Mark.c_str(), 0xFFFFFFFFu, GuiFontSmall, int(kMarkChars));
    float right = R - 15 - (TextWidth(Mark, kMarkChars) + 2);
    HotLeft = right;
    HotRight = mRect.x2;
    // SquadronCount is capped because mIcons, mWingBars and Wings are indexed with it.
    const int wings = std::min(SquadronCount, kMaxWings);
    mIconsShown = Icon ? wings : 0;
    mBarsShown = wings;
    // Starts without width at the right end and grows to the left with each wing, so it ends up
    // covering all icons for the tooltip.
    IconArea = {right, y1 + 2, right, y1 + 2 + th};
    for (int i = 0; i < wings; ++i) {
        const guiRect r{right - tw, y1 + 2, right, y1 + 2 + th};
        if (Icon) AddTexturedRectScaled(mIcons[i], r, Icon, 0xFFFFFFFFu, mSelected ? 71 : 69);
        mWingBars[i]->SetRect({r.x1, r.y2 + 2, r.x2, r.y2 + 5});
        SetBar(mWingBars[i], std::min(Wings[i], 1.0f), true);
        mWingBars[i]->Rebuild();
        IconArea.x1 = r.x1;
        right -= tw + 4;
    }
    HotLeft = std::min(HotLeft, IconArea.x1);
    if (!Target.empty() && GuiFontSmall) {
        mTargetVb->SetTextRight({right - 2, ty}, Target.c_str(), kTargetColour, GuiFontSmall, int(kShortChars));
        HotLeft = std::min(HotLeft, right - 2 - TextWidth(Target, kShortChars));
    } else {
        EmptyBuffer(mTargetVb);
    }
    // A squadron row uses none of these, so they are kept empty.
    EmptyBuffer(mNameVb);
    EmptyBuffer(mDistanceVb);
    EmptyBuffer(mSeparator);
    EmptyBuffer(mToggle);
    mDrawBars = mDrawTree = true;
    mDrawWarnings = false;
    Connector((IconArea.y1 + IconArea.y2) * 0.5f, 14);
}

// Turns the copied values into vertex buffers for the row's present rectangle. It also sets
// IconArea and HotLeft, so pointer tests reflect the last rebuild.
void GSTacESL_ShipListItem::Rebuild() {
    if (mSelected && mTexSel) BuildHighlightStrip(mHighlight, mRect, mTexSel);
    else EmptyBuffer(mHighlight);
    if (Kind == kSquadron) BuildSquadron();
    else BuildShipOrGate();
    mDirty = false;
    // Logs the row once after binding and again when its icon's top moves; a sideways move alone
    // is not logged. A row without height has no usable place yet and waits.
    if ((!Placed || PlacedTop != IconArea.y1) && Kind == kShip && Ship && mRect.y2 > mRect.y1) {
        Placed = true;
        PlacedTop = IconArea.y1;
        LogPrint("enemy ship list: row of \"%s\" at %d %d %d %d", Ship->GetName(), int(IconArea.x1), int(IconArea.y1),
                 int(IconArea.x2), int(IconArea.y2));
    }
}

// The free space to the left of the row's content is no hit, except on a warning icon.
int GSTacESL_ShipListItem::HitTest(const guiPoint& a) {
    if (a.x >= HotLeft && a.x < mRect.x2 && a.y >= mRect.y1 && a.y < mRect.y2) return 1;
    return WarningAt(a) >= 0 ? 1 : 0;
}

void GSTacESL_ShipListItem::OnMouseEnter() {
    GSTactical* screen = mOwner->Panel()->Owner();
    if (!screen) return;
    // A carrier known only by its craft has a row but is undetected, so pointing at it does not
    // hover the ship.
    if (Kind == kShip && Ship && Detected(Ship, PlayerRace())) screen->HoverShip(Ship);
    else if (Kind == kSquadron && Squadron) screen->HoverSquadron(Squadron);
    else if (Kind == kGate && Gate) screen->HoverGate(Gate);
}

void GSTacESL_ShipListItem::OnMouseLeave() {
    // Clears the hover for each kind of row, squadrons and gates included, by hovering no ship.
    if (GSTactical* screen = mOwner->Panel()->Owner()) screen->HoverShip(nullptr);
    if (ToggleHover) ToggleHover = false, mDirty = true;
}

void GSTacESL_ShipListItem::OnButtonDown(uint8_t button, int32_t) {
    GSTactical* screen = mOwner->Panel()->Owner();
    if (!screen) return;
    const bool detected = Kind == kShip && Ship && Detected(Ship, PlayerRace());
    if (button == 1) {
        // The toggle comes first, so folding a tree does not also change the focus.
        if (ToggleHover) {
            if (Collapsed) Expand();
            else Collapse();
        } else if (detected) {
            // A click on the ship in focus releases it; a click on another ship moves the focus
            // there.
            if (TacState.FocusedEnemy == Ship) screen->ClearFocus();
            else screen->SelectShip(Ship, false);
        } else if (Kind == kGate && Gate) {
            if (TacState.FocusedEnemy == Gate) screen->ClearFocus();
            else screen->FocusGate(Gate);
        }
    } else if (button == 2) {
        // Button 2 hands the row's object to the screen as the target of a command. An undetected
        // carrier is no target, but its squadron rows are.
        if (detected) screen->IssueCommand(Ship);
        else if (Kind == kGate && Gate) screen->IssueCommand(Gate);
        else if (Kind == kSquadron && Squadron) screen->IssueCommand(Squadron);
    }
}

void GSTacESL_ShipListItem::OnDoubleClick(uint8_t button, int32_t mods) {
    GSTactical* screen = mOwner->Panel()->Owner();
    if (screen && button == 1) {
        if (Kind == kShip && Ship && Known && ClassNonZero) {
            screen->LookAtShip(Ship);
            // The first click of the pair may have focused this ship, and OnButtonDown below would
            // then release it. With the focus cleared first, that press sets it again, so a double
            // click ends with the ship focused.
            TacState.FocusedEnemy = nullptr;
        } else if (Kind == kGate && Gate) {
            screen->LookAtGate(Gate);
            TacState.FocusedEnemy = nullptr;
        } else if (Kind == kSquadron && Squadron) {
            screen->FollowSquadron(Squadron);
        }
    }
    OnButtonDown(button, mods);
}

void GSTacESL_ShipListItem::GetTooltip(const guiPoint& p, my_string& out) {
    out = "";
    // The point arrives relative to the row, while IconArea and the warnings use the list's
    // coordinates.
    const guiPoint abs{p.x + mRect.x1, p.y + mRect.y1};
    // A warning wins over the icon and ends the search even if it has no name text.
    if (const int w = WarningAt(abs); w >= 0) {
        out = Warnings[w]->Record->NameText ? Warnings[w]->Record->NameText : "";
        return;
    }
    if (!PointInside(IconArea, abs)) return;
    // A type's, class's or gate's name is its own text unless the table has
    // one: no missing text either way.
    auto nameText = [](const char* name) {
        const std::string* t = name && *name ? gTexts.Find(name) : nullptr;
        return t ? t->c_str() : name;
    };
    if (Kind == kShip) {
        const char* kind = Known ? ShipKindName(Ship) : nullptr;
        // An unidentified ship answers with its shown name, so the tooltip does not reveal its
        // type.
        out = kind ? nameText(kind) : Name.c_str();
    } else if (Kind == kGate) {
        out = !Known || !Gate->QuarnGate ? Name.c_str() : nameText(Gate->QuarnGate->Name.c_str());
    } else if (const UShipClass* c = CraftClass(Squadron)) {
        // A craft class has its short name under the key "/" plus the class name; GetDescription
        // uses "-" for the long text.
        out = GetText(("/" + c->Name).c_str());
    }
}

// Gives the longer text for the icon only. Over a warning, and for gates, it stays empty.
void GSTacESL_ShipListItem::GetDescription(const guiPoint& p, my_string& out) {
    out = "";
    const guiPoint abs{p.x + mRect.x1, p.y + mRect.y1};
    if (WarningAt(abs) >= 0 || !PointInside(IconArea, abs)) return;
    if (Kind == kShip) {
        const char* kind = Known ? ShipKindName(Ship) : nullptr;
        out = kind ? TextOrKey(("-" + std::string(kind)).c_str()) : Name.c_str();
    } else if (Kind == kSquadron) {
        if (const UShipClass* c = CraftClass(Squadron)) out = TextOrKey(("-" + c->Name).c_str());
    }
}

// ---------------------------------------------------------------- the row list

GSTacESL_ShipList::GSTacESL_ShipList(GSTacEnemyShipList* panel, const guiRect& rect)
    : GSTacShipRowList(panel, rect), mPanel(panel) {
    // Clicks beside the rows are meant for the battle view behind the list, so its background does
    // not hold them.
    SetBackgroundPassThrough(true);
}

// Takes a free row of the same kind before making a new one. The kind is fixed when a row is made,
// so a free gate row cannot serve a ship.
GSTacESL_ShipListItem* GSTacESL_ShipList::Take(int kind) {
    if (GSTacShipRow* r = FreeRow(kind)) return static_cast<GSTacESL_ShipListItem*>(r);
    auto* r = new GSTacESL_ShipListItem(this, kind);
    AddItem(r);
    return r;
}

GSTacESL_ShipListItem* GSTacESL_ShipList::FindShipItem(TShip* ship) const {
    return static_cast<GSTacESL_ShipListItem*>(FindRow(GSTacShipRow::kShip, ship));
}
GSTacESL_ShipListItem* GSTacESL_ShipList::FindGateItem(TGate* gate) const {
    return static_cast<GSTacESL_ShipListItem*>(FindRow(GSTacShipRow::kGate, gate));
}
GSTacESL_ShipListItem* GSTacESL_ShipList::FindSquadronItem(TWeapon* squadron) const {
    return static_cast<GSTacESL_ShipListItem*>(FindRow(GSTacShipRow::kSquadron, squadron));
}

// Finds the ship's row or binds one, so a ship keeps its row and its collapse state from one
// refresh to the next.
GSTacESL_ShipListItem* GSTacESL_ShipList::GetShipItem(TShip* ship) {
    GSTacESL_ShipListItem* r = FindShipItem(ship);
    if (!r) (r = Take(GSTacShipRow::kShip))->BindShip(ship);
    r->SetVisible(true);
    return r;
}

GSTacESL_ShipListItem* GSTacESL_ShipList::GetGateItem(TGate* gate) {
    GSTacESL_ShipListItem* r = FindGateItem(gate);
    if (!r) (r = Take(GSTacShipRow::kGate))->BindGate(gate);
    r->SetVisible(true);
    return r;
}

// Unlike ship and gate rows, a squadron row already there keeps its visibility as it is.
GSTacESL_ShipListItem* GSTacESL_ShipList::GetSquadronItem(TShip* carrier, TWeapon* squadron) {
    GSTacESL_ShipListItem* r = FindSquadronItem(squadron);
    if (!r) (r = Take(GSTacShipRow::kSquadron))->BindSquadron(carrier, squadron);
    return r;
}

void GSTacESL_ShipList::RemoveShipItems(TShip* ship) {
    // The line tells a scripted player that the list no longer offers the
    // ship, even when no other row moved up in its place.
    if (GSTacESL_ShipListItem* r = FindShipItem(ship); r && r->Placed)
        LogPrint("enemy ship list: row of \"%s\" removed", ship->GetName());
    // Comes after the lookup above, which needs the row still bound to the ship.
    UnbindShip(ship);
}

void GSTacESL_ShipList::RemoveSquadronItem(TWeapon* squadron) {
    GSTacESL_ShipListItem* r = FindSquadronItem(squadron);
    if (!r || !r->Visible()) return;
    // Refresh sets the carrier's count to 0 before it walks the launchers, so without the test the
    // count could fall to -1.
    if (r->Parent && r->Parent->SquadronCount > 0) --r->Parent->SquadronCount;
    r->Unbind();
}

// Frees all squadron rows of the ship and zeroes its count, so the row of a wreck no longer counts
// as the top of a squadron tree.
void GSTacESL_ShipList::HideSquadronItems(TShip* ship) {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (Row(i)->Kind == GSTacShipRow::kSquadron && Row(i)->Ship == ship) Row(i)->Unbind();
    if (GSTacESL_ShipListItem* r = FindShipItem(ship)) r->SquadronCount = 0;
}

// Describes each row in mInfos at the row's own index, lets ApplyOrder arrange them, then sets the
// separators from the new order.
void GSTacESL_ShipList::SortRows() {
    const int32_t n = ItemCount();
    const GSTacticalState& s = TacState;
    const int sort = s.ESLSort;
    TShip* current = s.CurrentShip;
    // Sorting by distance needs a current ship to measure from. Without one, or with a key outside
    // 0 to 3, the values are not used for the order.
    const bool useValue = sort >= 0 && sort <= 3 && (sort != 1 || current);
    mInfos.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        GSTacESL_ShipListItem* r = Row(i);
        RowOrderInfo& info = mInfos[size_t(i)];
        // The vector is reused between calls, so old entries have to be wiped.
        info = RowOrderInfo{};
        info.used = r->Visible() && r->Bound();
        info.gate = r->Kind == GSTacShipRow::kGate;
        info.hasShip = r->Ship != nullptr;
        info.shipRow = r->Kind == GSTacShipRow::kShip;
        info.number = r->Number;
        // Parents are passed as row indices, with -1 for a row at the top level.
        info.parent = r->Parent ? IndexOf(r->Parent) : -1;
        // Gates and squadrons keep the default key; they are told apart by the flags and the
        // parent set above.
        if (!info.shipRow || !r->Ship) continue;
        TShip* sh = r->Ship;
        ShipSortKey& k = info.key;
        k.fixedRank = r->Rank;
        switch (sort) {
            case 0: k.value = sh->Radius; break;
            case 1: k.value = current ? VectorLength(VectorSub(sh->WorldPos, current->WorldPos)) : 0; break;
            // The hull left, so a ship with damage 0.25 sorts with 0.75.
            case 2: k.value = 1 - sh->State.Damage; break;
            case 3: k.value = float(sh->Priority); break;
            default: break;
        }
        k.name = r->Name.c_str();
    }
    ApplyOrder(useValue, s.ESLSOrtAsc);
    // Separators where the relation changes from one shown row to the next.
    int previous = -1;
    // Reads the rows in their new order. With ranks 1, 1, 2, 3 the third and fourth row get a
    // line; the first never does because previous starts at -1. Squadron rows are passed over, as
    // they belong to the carrier above.
    for (int32_t i = 0; i < n; ++i) {
        GSTacESL_ShipListItem* r = Row(i);
        if (!r->Visible() || r->Kind == GSTacShipRow::kSquadron) continue;
        r->SeparatorAbove = previous >= 0 && previous != r->Rank;
        previous = r->Rank;
    }
}

// ---------------------------------------------------------------- header buttons

namespace {
// Joins stem and suffix to one texture name, so "Left" and "BtnHover" load LeftBtnHover from the
// list's folder.
DTexture* EslTexture(const char* stem, const char* suffix) {
    const std::string name = std::string("Gui\\Tactics\\EnemyShipList\\") + stem + suffix;
    return GuiTextureOrAssert(name.c_str(), "mTex");
}
}  // namespace

// Which is 0 for the switch of the device panel and 1 for that of the ship card. The offsets count
// from the panel's right edge: with its width of 180 the buttons start at 2 and 85.
GSTacESL_PanelBtn::GSTacESL_PanelBtn(GSTacEnemyShipList* panel, int which)
    : guiStateButton(which == 0 ? "DevicesBtn" : "InfoBtn", panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel),
      mWhich(which) {
    SetTooltipKeys(this, which == 0 ? "tactt_ESL_Devices" : "tactt_ESL_Info");
    const char* stem = which == 0 ? "Left" : "Right";
    mTex[0] = EslTexture(stem, "Btn");
    mTex[1] = EslTexture(stem, "BtnHover");
    mTex[2] = EslTexture(stem, "BtnSel");
    const float w = PanelTexW(mTex[0]), x = (panel->Rect().x2 - panel->Rect().x1) - (which == 0 ? 178 : 95);
    mRect = {x, 2, x + w, 2 + PanelTexH(mTex[0])};
}

GSTacESL_PanelBtn::~GSTacESL_PanelBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacESL_PanelBtn::SetupStates() {
    guiStateButton::SetupStates();
    const char* caption = GetText(mWhich == 0 ? "taccap_DevicesBtn" : "taccap_InfoBtn");
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        // Looks 0 and 1 share the plain picture, 3 has the hover one and the others the selected
        // one. Look 0 goes without a caption.
        l.Background = look <= 1 ? mTex[0] : look == 3 ? mTex[1] : mTex[2];
        l.Caption = look == 0 ? "" : caption;
        l.CaptionColor = look == 1 || look == 3 ? 0xCCFFFFFFu : 0xFFFFFFFFu;
    }
}

bool GSTacESL_PanelBtn::IsChecked() {
    // The device button shows as on only if the battle also allows the panel (switch 13); the
    // card's button follows its flag alone.
    return mWhich == 1 ? TacState.ShowEnemyShipPanel : TacState.ShowEnemyDevicePanel && TacGuiEnabled(13);
}

void GSTacESL_PanelBtn::OnClick() {
    if (mWhich == 0) {
        if (mPanel->Owner()) mPanel->Owner()->ToggleEnemyDevicePanel();
        return;
    }
    // The flag flips even if no card exists or the card has no ship; the card is shown only when
    // it has one to show.
    TacState.ShowEnemyShipPanel = !TacState.ShowEnemyShipPanel;
    if (GSTacEnemyShipPanel* card = mPanel->Card()) {
        if (TacState.ShowEnemyShipPanel && card->ShownShip()) card->Show(false);
        else card->Hide(false);
    }
}

bool GSTacESL_PanelBtn::GetPoint(const char*, guiPoint* out) {
    *out = {mAbsRect.x1, (mAbsRect.y1 + mAbsRect.y2) * 0.5f};
    return true;
}

GSTacESL_SortBtn::GSTacESL_SortBtn(GSTacEnemyShipList* panel)
    : guiStateButton("SortBtn", panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel) {
    SetTooltipKeys(this, "tactt_esl_sort");
    mTex[0] = EslTexture("SortBtn", "");
    mTex[1] = EslTexture("SortBtnHover", "");
    const float x = (panel->Rect().x2 - panel->Rect().x1) - 147;
    mRect = {x, 18, x + PanelTexW(mTex[0]), 18 + PanelTexH(mTex[0])};
}

GSTacESL_SortBtn::~GSTacESL_SortBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacESL_SortBtn::SetupStates() {
    guiStateButton::SetupStates();
    LoadSortCaptions();
    // Remembers which key the captions were made for, so OnUpdate can notice a change.
    mShown = TacState.ESLSort;
    const char* caption = SortCaption(mShown);
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        l.Background = look >= 3 ? mTex[1] : mTex[0];
        l.Caption = caption;
        l.CaptionColor = 0xCCFFFFFFu;
    }
}

void GSTacESL_SortBtn::OnClick() {
    TacState.ESLSort = NextSortKey(TacState.ESLSort);
    CreateBuffers();
}

void GSTacESL_SortBtn::OnUpdate(float dt, bool before) {
    guiStateButton::OnUpdate(dt, before);
    // Catches a sort key changed by something other than this button, whose caption would
    // otherwise be out of date.
    if (before && mShown != TacState.ESLSort) CreateBuffers();
}

GSTacESL_SortDirBtn::GSTacESL_SortDirBtn(GSTacEnemyShipList* panel)
    : guiStateButton("SortDirBtn", panel, guiRect{0, 0, 10, 10}, panel), mPanel(panel) {
    SetTooltipKeys(this, "tactt_esl_dir");
    mTex[0] = EslTexture("SortDirBtn", "");
    mTex[1] = EslTexture("SortDirBtnHover", "");
    mTex[2] = GuiTextureOrAssert("Gui\\Tactics\\arrowup", "mTexUp");
    mTex[3] = GuiTextureOrAssert("Gui\\Tactics\\arrowdown", "mTexDown");
    const float x = (panel->Rect().x2 - panel->Rect().x1) - 173;
    mRect = {x, 18, x + PanelTexW(mTex[0]), 18 + PanelTexH(mTex[0])};
}

GSTacESL_SortDirBtn::~GSTacESL_SortDirBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacESL_SortDirBtn::SetupStates() {
    guiStateButton::SetupStates();
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        l.Background = look >= 3 ? mTex[1] : mTex[0];
        // Looks 2 and 4 carry the down arrow, the others the up arrow.
        l.Icon = look == 2 || look == 4 ? mTex[3] : mTex[2];
    }
}

// Checked means descending, the opposite of the stored flag.
bool GSTacESL_SortDirBtn::IsChecked() { return !TacState.ESLSOrtAsc; }
void GSTacESL_SortDirBtn::OnClick() { TacState.ESLSOrtAsc = !TacState.ESLSOrtAsc; }

// ---------------------------------------------------------------- the panel

GSTacEnemyShipList::GSTacEnemyShipList(GSTactical* owner)
    : guiControl("ESL", nullptr, guiRect{ScreenWidth(owner) - 180, 0, ScreenWidth(owner), ScreenHeight(owner) - 300}, owner),
      mOwner(owner) {
    // The owner must not be null here, though the size helpers and later methods allow for it.
    owner->Controls().Add(this);
    mUnknownShip = GetText("taccap_ESL_Unknown");
    mUnknownEntity = GetText("taccap_ESL_UnknownEnt");
    static const char* const kNames[kTextures] = {"MarginTop", "MarginTile", "MarginBottom",
                                                  "BtnsBkg",   "SortBkg",    "ShipListEndLeft"};
    for (int i = 0; i < kTextures; ++i) mTex[i] = EslTexture(kNames[i], "");
    // One buffer for each texture of the frame; Rebuild fills them by index in the same order.
    for (int i = 0; i < 6; ++i) mFrame.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    mEndLine = new guiVertexBuffer(true, 2, GuiLineList);
    mDevicesBtn = new GSTacESL_PanelBtn(this, 0);
    mDevicesBtn->CreateBuffers();
    mInfoBtn = new GSTacESL_PanelBtn(this, 1);
    mInfoBtn->CreateBuffers();
    mSortBtn = new GSTacESL_SortBtn(this);
    mSortBtn->CreateBuffers();
    mSortDirBtn = new GSTacESL_SortDirBtn(this);
    mSortDirBtn->CreateBuffers();
    // Loaded just to measure the slider's width, which sets that of the scroll bar, and released
    // at once.
    DTexture* slider = GuiTextureOrAssert("Gui\\SBRSlider", "slider");
    const float sw = PanelTexW(slider);
    GuiReleaseTexture(slider);
    const float w = mRect.x2 - mRect.x1, h = mRect.y2 - mRect.y1;
    // The bar is made before the list because the list ends 2 pixels left of it. In a panel 180
    // wide with a 14 pixel slider the bar starts at 163 and the list ends at 161. The top 37
    // pixels are left to the header buttons.
    mScrollBar = new guiQuarnScrollBar(GuiBarRightList, "ShipListSB", this, guiRect{w - 3 - sw, 37, w, h}, this);
    mScrollBar->SetPosition(0, false);
    mList = new GSTacESL_ShipList(this, guiRect{0, 37, mScrollBar->Rect().x1 - 2, h - PanelTexH(mTex[kEndLeft])});
    mList->SetScrollBar(mScrollBar);
    UpdateAbsoluteRect();
}

GSTacEnemyShipList::~GSTacEnemyShipList() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mEndLine;
}

// Without a blink source the warnings are drawn at a steady full level.
float GSTacEnemyShipList::BlinkLevel() const { return mBlinkSource ? *mBlinkSource : 1.0f; }

bool GSTacEnemyShipList::GetPoint(const char*, guiPoint* out) {
    const guiRect& r = mList->AbsRect();
    *out = {r.x1, (r.y1 + r.y2) * 0.5f};
    return true;
}

namespace {
// A squadron row hangs under its carrier's row as its n-th; a row that
// changes parent takes the carrier's collapse state without animation.
void Attach(GSTacShipRow* carrier, GSTacShipRow* squadron, int n) {
    // The callers count n up from 1, so after the last squadron the carrier's count is their
    // total.
    carrier->SquadronCount = n;
    // Has to be tested before Parent is set below; for a squadron that stays with its carrier a
    // running animation is left alone.
    if (squadron->Parent != carrier) {
        squadron->AnimDir = 0;
        squadron->OpenFraction = carrier->Collapsed ? 0 : 1;
        squadron->Collapsed = carrier->Collapsed;
    }
    squadron->Parent = carrier;
    squadron->Number = n;
}
}  // namespace

// Brings the rows in line with the scene. Rows are added or confirmed first and removed
// afterwards; the tree and the sorting come last because they work on the final set of rows.
void GSTacEnemyShipList::Refresh() {
    const int race = PlayerRace();
    // Without a scene or a valid player race no row is added or removed, only the order is
    // renewed.
    if (!tScene || race < 0 || race >= kShipRaces) {
        mList->SortRows();
        return;
    }
    // Ships of another race (or none) that are neither launched craft nor
    // asteroids: what the list may show.
    auto foreign = [race](const TShip* s) {
        return s->Active && s->GetRaceIndex() != race && !IsLaunchedCraft(s) && !IsAsteroid(s);
    };
    // 1. Detected ships and the squadrons scanned on identified ones.
    for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) {
        if (!foreign(sh) || !Detected(sh, race) || NeverListed(sh, race)) continue;
        if (sh->LongRangeProgress >= 2 || ShipIsGone(sh)) continue;
        GSTacESL_ShipListItem* row = mList->GetShipItem(sh);
        // Counted afresh each time: Attach raises it again for the squadrons still there.
        row->SquadronCount = 0;
        row->Number = 0;
        // A wreck keeps its own row but loses its squadron rows.
        if (Wrecked(sh)) {
            mList->HideSquadronItems(sh);
            continue;
        }
        // A ship detected but not identified is listed without its squadrons.
        if (!Identified(sh, race)) continue;
        int n = 1;
        for (TDevice* d = sh->FirstDevice(); d; d = d->Next) {
            if (!IsSquadronWeapon(d) || !d->Scanned[race]) continue;
            Attach(row, mList->GetSquadronItem(sh, d->AsTWeapon()), n++);
        }
    }
    // 2. Gates of the universe and pipe entries.
    for (TGate* g : tScene->GateList) {
        if ((g->Kind != gkUniverseGate && g->Kind != gkPipeEntry) || g->ParentGate) continue;
        GSTacESL_ShipListItem* row = mList->GetGateItem(g);
        row->SquadronCount = 0;
        row->Number = 0;
    }
    // 3. Undetected carriers whose craft are out stay as unknown rows.
    for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) {
        if (!foreign(sh) || Detected(sh, race) || NeverListed(sh, race)) continue;
        if (!CraftOut(sh) || ShipIsGone(sh)) {
            // With a screen the removal goes through it, so it learns of the loss; otherwise the
            // list drops the rows itself. The test for a row keeps this from repeating for ships
            // that are not listed.
            if (mList->FindShipItem(sh) && mOwner) mOwner->OnShipRemoved(sh);
            else if (mList->FindShipItem(sh)) mList->RemoveShipItems(sh);
            continue;
        }
        GSTacESL_ShipListItem* row = mList->GetShipItem(sh);
        row->SquadronCount = 0;
        row->Number = 0;
        int n = 1;
        for (TDevice* d = sh->FirstDevice(); d; d = d->Next) {
            if (!IsSquadronWeapon(d)) continue;
            TWeapon* w = d->AsTWeapon();
            // While the carrier is undetected, a launcher is listed only as long as it has craft
            // out.
            if (!w->Shots.First) {
                mList->RemoveSquadronItem(w);
                continue;
            }
            Attach(row, mList->GetSquadronItem(sh, w), n++);
        }
    }
    // 4. Exploded and lost ships (a crew that gave its ship up leaves a
    // derelict that counts as destroyed) and 5. ships of the player's race
    // leave the list; so do ships that are no longer listed for another
    // reason (a jump out, identified -1).
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        GSTacESL_ShipListItem* r = mList->Row(i);
        TShip* sh = r->Kind == GSTacShipRow::kShip ? r->Ship : nullptr;
        if (!sh) continue;
        const bool own = sh->GetRaceIndex() == race;
        // Ships that are gone or now belong to the player are reported to the screen; those that
        // merely stop being listed, in the next branch, just lose their rows.
        if ((own && !IsLaunchedCraft(sh) && !IsAsteroid(sh)) || ShipIsGone(sh)) {
            if (mOwner) mOwner->OnShipRemoved(sh);
            else mList->RemoveShipItems(sh);
        } else if (!sh->Active || NeverListed(sh, race) || sh->LongRangeProgress >= 2 || IsAsteroid(sh)) {
            mList->RemoveShipItems(sh);
        }
    }
    // Squadron rows whose launcher went over to another ship.
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        GSTacESL_ShipListItem* r = mList->Row(i);
        // A launcher's existing row is found by the launcher and still names the old ship. Freeing
        // it here lets the next Refresh bind a row under the new carrier.
        if (r->Kind == GSTacShipRow::kSquadron && r->Squadron && r->Squadron->Ship != r->Ship) r->Unbind();
    }
    // 6. The station tree.
    mList->BuildStationTree();
    // 7. Sort.
    mList->SortRows();
}

void GSTacEnemyShipList::UpdateHeight() {
    const float header = PanelTexH(mTex[kEndLeft]) + 37;
    // A full relayout comes first, so that FitPanel works with the rows' current places.
    if (mList->LayoutLevel() == 2) mList->Relayout();
    mList->FitPanel(this, mScrollBar, header, ScreenHeight(mOwner));
}

// Runs twice a frame: the first pass only fixes the panel's place and drops stale gates, the
// second refreshes the rows and fits the height.
void GSTacEnemyShipList::OnUpdate(float, bool before) {
    if (before) {
        // The screen is made before the window has its final size: the
        // panel keeps to the right edge.
        const float w = ScreenWidth(mOwner);
        // On a screen 1920 wide the panel spans 1740 to 1920.
        if (mRect.x2 != w) {
            mRect.x1 = w - 180;
            mRect.x2 = w;
            UpdateAbsoluteRect();
        }
        // The list lives on with the battle screen from one battle to the
        // next, but the gates of its rows went with their scene: before the
        // rows update, a row whose gate the scene no longer lists is freed.
        for (int32_t i = 0; i < mList->ItemCount(); ++i) {
            GSTacShipRow* row = mList->RowAt(i);
            if (row->Kind != GSTacShipRow::kGate || !row->Gate) continue;
            // The gate pointer is only compared, never followed, since its object may no longer
            // exist.
            const bool listed =
                tScene && std::find(tScene->GateList.begin(), tScene->GateList.end(), row->Gate) != tScene->GateList.end();
            if (!listed) row->Unbind();
        }
        return;
    }
    // The device switch works while the battle lets the enemy device panel
    // show (a script's guiEnable 13); switched off it is greyed out.
    const bool devices = TacGuiEnabled(13);
    // Set only on a change, so the button is not switched anew each frame.
    if (mDevicesBtn->Enabled() != devices) mDevicesBtn->SetEnabled(devices);
    Refresh();
    UpdateHeight();
    mDirty = true;
}

void GSTacEnemyShipList::Rebuild() {
    const guiRect& a = mAbsRect;
    const float H0 = ScreenHeight(mOwner);
    AddTexturedRect(mFrame.At(0), {a.x2 - 13, a.y1 + 20}, mTex[kMarginTop], 0xFFFFFFFFu, 65);
    const float tileW = PanelTexW(mTex[kMarginTile]);
    const float top = a.y1 + 20 + PanelTexH(mTex[kMarginTop]);
    // The margin's length follows the screen's height, not the panel's. On a very low screen the
    // bottom piece would land above the top one; the maximum then gives the tiled strip zero
    // length.
    const float bottom = std::max(top, a.y1 + H0 - 180 - PanelTexH(mTex[kMarginBottom]));
    // At least 1, because the strip's length is divided by it: a strip of 300 with a tile 60 high
    // repeats it 5 times.
    const float th = std::max(1.0f, PanelTexH(mTex[kMarginTile]));
    mFrame.At(1)->SetTexturedRect({a.x2 - 3 - tileW, top, a.x2 - 3, bottom}, 0xFFFFFFFFu, mTex[kMarginTile],
                                  {0, 0, 1, (bottom - top) / th});
    AddTexturedRect(mFrame.At(2), {a.x2 - 3 - tileW, bottom}, mTex[kMarginBottom], 0xFFFFFFFFu, 65);
    const float bx = a.x2 - 13 - PanelTexW(mTex[kBtnsBkg]);
    AddTexturedRect(mFrame.At(3), {bx, a.y1}, mTex[kBtnsBkg], 0xFFFFFFFFu, 65);
    AddTexturedRect(mFrame.At(4), {bx, a.y1 + PanelTexH(mTex[kBtnsBkg])}, mTex[kSortBkg], 0xFFFFFFFFu, 65);
    AddTexturedRect(mFrame.At(5), {a.x1, a.y2 - PanelTexH(mTex[kEndLeft])}, mTex[kEndLeft], 0xFFFFFFFFu, 65);
    // Carries the lower edge on from the end piece to 10 pixels before the right side.
    const guiPoint line[2] = {{a.x1 + PanelTexW(mTex[kEndLeft]), a.y2}, {a.x2 - 10, a.y2}};
    mEndLine->SetLines(line, 2, kLineColour, 65);
    mDirty = false;
}

void GSTacEnemyShipList::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame.Draw();
    mEndLine->Draw();
}
