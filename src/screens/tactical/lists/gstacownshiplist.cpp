/*
 * Keeps one reusable row for each listed ship and each squadron weapon with craft aboard, and
 * draws them as a scrolling tree under the group and sort buttons. Data flows one way: Refresh
 * copies battle state into a row's fields, and Rebuild lays out vertex buffers and hit areas from
 * those fields. After the controls have updated, the panel's OnUpdate runs Maintain, which binds
 * and frees rows, then builds the tree and sorts; the height is fitted last. Mouse events go back
 * out as calls on the battle screen, while selection, groups and sort settings live in the shared
 * TacState.
 */
#include "screens/tactical/lists/gstacownshiplist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/gates/tgate.h"
#include "tactics/orders/tcommand.h"
#include "tactics/orders/tgroup.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "tactics/warnings/twarnings.h"
#include "tactics/weapons/tweapon.h"
#include "universe/uship.h"
#include "universe/utypes.h"
#include "universe/uwarning.h"

QUARN_DEFINE_TYPE_TAG(GSTacOwnShipList)
QUARN_DEFINE_TYPE_TAG(GSTacOSL_ShipList)
using namespace shiplists;

namespace {

constexpr uint32_t kTreeColour = 0xFF5C84AEu, kOwnListTargetColour = 0xFFFE9202u, kTotalColour = 0xFF20C0FFu;

// The order must match the panel's texture enum, because the constructor loads entry i into
// mTex[i] and the rest of the code picks textures by enum name. An entry added in one place needs
// its twin at the same position in the other.
const char* const kTextureNames[GSTacOwnShipList::kTextures] = {
    "Gui\\Tactics\\OwnShipList\\margintop",    "Gui\\Tactics\\OwnShipList\\margintile",
    "Gui\\Tactics\\OwnShipList\\marginbottom", "Gui\\Tactics\\OwnShipList\\groupbkgleft",
    "Gui\\Tactics\\OwnShipList\\groupbkgtile", "Gui\\Tactics\\OwnShipList\\groupbkgright",
    "Gui\\Tactics\\OwnShipList\\groupbtn",     "Gui\\Tactics\\OwnShipList\\sortbkgleft",
    "Gui\\Tactics\\OwnShipList\\sortbkgtile",  "Gui\\Tactics\\OwnShipList\\sortbkgright",
    "Gui\\Tactics\\OwnShipList\\sortbtntile",  "Gui\\Tactics\\OwnShipList\\sortdirbtn",
    "Gui\\Tactics\\OwnShipList\\shiplistendright", "Gui\\Tactics\\OwnShipList\\groupbtnsel",
    "Gui\\Tactics\\OwnShipList\\sortdirbtnhov",    "Gui\\Tactics\\arrowup",
    "Gui\\Tactics\\arrowdown"};

// Without a screen the layout falls back to a height of 768.
float OwnListScreenHeight(const GSTactical* s) { return s ? float(s->Height()) : 768.0f; }

// The name a tooltip shows for a ship: its type's, else its class's.
const char* OwnShipKindName(const TShip* ship) {
    const UShip* u = ship ? ship->uShip : nullptr;
    // An empty type name counts as no name, so the class name is tried next. Null comes back only
    // when the ship has neither a named type nor a class.
    if (u && u->ShipType && !u->ShipType->Name.empty()) return u->ShipType->Name.c_str();
    if (u && u->Class) return u->Class->Name.c_str();
    return nullptr;
}

void SetTooltipTexts(const char* name, my_string& shortText, my_string& longText) {
    // A null name leaves both strings as the caller set them, so callers clear their output first.
    if (!name) return;
    // A type's or class's name is its own text unless the table has one.
    const std::string* text = *name ? gTexts.Find(name) : nullptr;
    shortText = text ? text->c_str() : name;
    // The long text has its own key, the name with a dash in front: "Abc" is looked up as "-Abc",
    // and a class key "/Abc" as "-/Abc".
    const std::string dash = std::string("-") + name;
    longText = TextOrKey(dash.c_str());
}

}  // namespace

// ---------------------------------------------------------------- rows

GSTacOSL_ShipListItem::GSTacOSL_ShipListItem(GSTacOSL_ShipList* list, int kind) : GSTacShipRow(kind), mOwner(list) {
    // Each row takes its own hold on these three textures and gives it back in the destructor, so
    // the two lists must stay in step.
    mTexSel = GuiTextureOrAssert("Gui\\Tactics\\OwnShipList\\shipselgrid", "mTexSel");
    mTexMinus = GuiTextureOrAssert("GUI\\TreeBtnMinus", "mTexTreeBtnMinus");
    mTexPlus = GuiTextureOrAssert("GUI\\TreeBtnPlus", "mTexTreeBtnPlus");
}

GSTacOSL_ShipListItem::~GSTacOSL_ShipListItem() {
    GuiReleaseTexture(mTexSel);
    GuiReleaseTexture(mTexMinus);
    GuiReleaseTexture(mTexPlus);
}

// A ship row answers with the ship's name, a squadron row with a path of ship name and row number,
// such as "Abc/2". The path is kept in mPathName, so the returned pointer holds only until the
// next call on the same row.
const char* GSTacOSL_ShipListItem::GetName() const {
    if (!Ship) return "";
    if (Kind == kShip) return Ship->GetName();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s/%i", Ship->GetName(), Number);
    mPathName = buf;
    return mPathName.c_str();
}

void GSTacOSL_ShipListItem::GetPoint(const char*, guiPoint* out) {
    // IconArea is written by the Build methods, so the point follows the layout of the last
    // Rebuild.
    out->x = IconArea.x2 + 4;
    out->y = (IconArea.y1 + IconArea.y2) * 0.5f;
}

int GSTacOSL_ShipListItem::FullHeight() {
    // A height of -1 stands for a row without an icon. Since the icon feeds the row height,
    // Refresh must ask for a new layout whenever the icon changes.
    const int ih = Icon ? int(PanelTexH(Icon)) : -1;
    return OwnRowHeight(SmallFontHeight(), ih, Kind == kShip, Kind == kShip && Ship && Ship->ShieldDevice);
}

// Copies everything the row shows out of the battle objects, so that the Build methods mostly work
// from plain fields. It runs each frame from Update and once when a row is bound, so a new row
// already has its name and icon when it is sorted. An unbound row is left alone.
void GSTacOSL_ShipListItem::Refresh() {
    GSTacticalState& s = TacState;
    if (!Ship) return;
    DTexture* oldIcon = Icon;
    if (Kind == kShip) {
        // A hidden row keeps its old selection mark until it is visible again.
        if (mVisible) SetSelected(s.Selection.ContainsShips && s.Selection.Contains(Ship));
        Icon = ClassIcon(Ship->uShip ? Ship->uShip->Class : nullptr);
        // The name is cut first and then put in upper case. SortRows uses this shown form as its
        // name key, not the ship's full name.
        CutInto(Name, ShipShownName(Ship), kNameChars);
        CheckShownName(Name.c_str(), "ship name");
        UpperCaseText(Name);
        // Later choices win: the local player's ship in a net session gets a fixed colour, other
        // ships the colour of their side, and a ship with a colour of its own overrides both.
        if (NetInSession() && Ship->LocalPlayerShip && Ship->PlayerIndex >= 0)
            NameColour = 0xFFD19F00u;
        else
            NameColour = SideRelationColor(Ship->GetRaceIndex());
        if (Ship->uShip && Ship->uShip->HasColor) NameColour = ColourFromFloats(Ship->uShip->Color);
        Hull = HullFraction(Ship);
        CutInto(Mark, ShipMarkLabel(Ship).c_str(), kMarkChars);
        CutInto(Target, CommandTargetLabel(Ship).c_str(), kShortChars);
        // A negative value means there is no shield to show; BuildShip tests for that before it
        // lays out the bar.
        Shield = ShieldFraction(Ship);
        WarningCount = ShownWarnings(Ship, Warnings);
    } else {
        // GetSquadronItem sets Ship and Squadron together before it calls Refresh, so the test of
        // Ship at the top also covers the uses of Squadron here.
        if (mVisible) SetSelected(!s.Selection.ContainsShips && s.Selection.Contains(Squadron));
        Icon = ClassIcon(CraftClass(Squadron));
        Name.clear();
        const int craft = CraftCount(Squadron);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%i", craft);
        Total = buf;
        ShowTotal = Squadron->EndPhase().Kind == 4;
        // SquadronCount has two meanings: in a squadron row it is the number of wings to draw, in
        // a ship row the number of squadron rows below it, which Maintain counts.
        SquadronCount = WingCount(craft, CountDec(Squadron));
        for (int i = 0; i < kMaxWings; ++i) {
            TShip* g = GroupShip(Squadron, i);
            // Each wing's bar shows what is left of its ship, so a damage of 0.25 gives 0.75. A
            // wing without a ship in the battle shows a full bar.
            Wings[i] = g ? 1 - g->State.Damage : 1;
        }
        // The mark is made from the squadron's own index. Maintain later writes the row's place
        // under its ship into Number, and that place is what SortRows and GetName read afterwards.
        Number = Squadron->SquadronIndex;
        std::snprintf(buf, sizeof buf, "%i", Number);
        CutInto(Mark, buf, kMarkChars);
        CutInto(Target, SquadronTargetLabel(Squadron).c_str(), kShortChars * 2);
        const UDeviceType* t = Squadron->DevType();
        CannotLaunch = false;
        // Launching is judged only in this start phase; in others the flag stays false. It is set
        // when the ship's emitter is disabled or the launch costs more reserve than the ship has:
        // a cost of 30 against a reserve of 20 sets it, while a cost of 0 does not. BuildSquadron
        // then draws the icons faded.
        if (t && Squadron->StartPhase().Kind == 3)
            CannotLaunch = Ship->MechaEmitDisabled || (t->v.weapon.ReserveCons > 0 &&
                                                       t->v.weapon.ReserveCons > Ship->TotalReserve);
    }
    // A different icon can change the row's height, so this asks for a higher layout level than
    // the 1 that Update raises every frame.
    if (Icon != oldIcon && mList) mList->RaiseLevel(2);
    mDirty = true;
}

void GSTacOSL_ShipListItem::Update(float dt) {
    Refresh();
    if (Kind == kShip && TacState.HoverInfoShip == Ship) TacState.HoverInfoWanted = false;
    Animate(dt);
    mDirty = true;
    if (mList) mList->RaiseLevel(1);
}

void GSTacOSL_ShipListItem::TreeLine(float middle, float reach) {
    // A vertical line down to the middle (or on to the next sibling) and a
    // branch to the row's content.
    const float x0 = mRect.x1, y0 = mRect.y1;
    bool sibling = false;
    if (mList) {
        // The first visible row after this one decides alone. If it hangs from the same parent,
        // the vertical line runs on to the bottom of this row to meet it; otherwise the line ends
        // at the branch.
        for (int32_t i = mList->IndexOf(this) + 1; i < mList->ItemCount(); ++i) {
            auto* r = static_cast<GSTacShipRow*>(mList->Item(i));
            if (!r->Visible()) continue;
            sibling = r->Parent == Parent;
            break;
        }
    }
    // The branch is put on a whole pixel. With a row from 100 to 130 and a middle of 112.4, the
    // branch lies at 112, and the vertical runs from 100 to 130 with a sibling below or to 112
    // without one. The first two points are the vertical, the last two the branch.
    const float m = std::round(middle);
    const guiPoint p[4] = {{x0 + 4, y0}, {x0 + 4, sibling ? mRect.y2 : m}, {x0 + 4, m}, {x0 + reach, m}};
    mLines->SetLines(p, 4, kTreeColour, 65);
}

// Stacks icon, name, hull bar and shield bar from the top down, then puts the mark, target and
// warnings in a column to their right. It also stores IconArea, HotRight and the warning and
// toggle rectangles in absolute coordinates; the mouse code reads these, so drawing and hit areas
// must change together.
void GSTacOSL_ShipListItem::BuildShip() {
    const float x0 = mRect.x1, y0 = mRect.y1;
    const int lh = SmallFontHeight();
    // Without an icon, a space 50 wide and 10 high stands in for it. The offset e puts the name
    // right under the icon: an icon 30 high ends at y0 + 32, and e = 28 gives the name y0 + 4 +
    // 28, the same place.
    const float iw = Icon ? PanelTexW(Icon) : 50, ih = Icon ? PanelTexH(Icon) : 10, e = Icon ? ih - 2 : 10;
    if (Icon) {
        // Only the ship under the hover info blinks, and only with a screen to ask for the colour;
        // others are drawn untinted.
        const uint32_t tint = TacState.HoverInfoShip == Ship && mOwner->Panel()->Owner()
                                  ? mOwner->Panel()->Owner()->GetBlinkColour(Ship)
                                  : 0xFFFFFFFFu;
        AddTexturedRect(mIcons[0], {x0 + 11, y0 + 2}, Icon, tint, mSelected ? 71 : 69);
        mIconsShown = 1;
    } else {
        EmptyBuffer(mIcons[0]);
        mIconsShown = 0;
    }
    IconArea = {x0 + 11, y0 + 2, x0 + 11 + iw, y0 + 2 + ih};
    const float nameW = TextWidth(Name, kNameChars);
    if (GuiFontSmall) mNameVb->SetText({x0 + 11, y0 + 4 + e}, Name.c_str(), NameColour, GuiFontSmall, int(kNameChars));
    HotRight = std::max(IconArea.x2, x0 + 11 + nameW);
    const float barY = y0 + 4 + e + float(lh) + 2;
    // Both bars are 3 pixels high and placed on whole pixels. The shield bar starts 4 below the
    // hull bar's top, which leaves one pixel between them.
    mHullBar->SetRect({x0 + 11, std::round(barY), x0 + 11 + std::round(iw), std::round(barY) + 3});
    SetBar(mHullBar, std::min(Hull, 1.0f), true);
    mHullBar->Rebuild();
    if (Shield >= 0) {
        mShieldBar->SetRect({x0 + 11, std::round(barY) + 4, x0 + 11 + std::round(iw), std::round(barY) + 7});
        SetBar(mShieldBar, std::min(Shield, 1.0f), false);
        mShieldBar->Rebuild();
    }
    // The column starts right of the wider of icon and name. With an icon 50 wide and a name 70
    // wide it begins at x0 + 11 + 70 + 4 = x0 + 85.
    const float markX = x0 + 11 + std::max(iw, nameW) + 4;
    if (GuiFontSmall) {
        mMarkVb->SetText({markX, y0 + 1}, Mark.c_str(), 0xFFFFFFFFu, GuiFontSmall, int(kMarkChars));
        if (!Target.empty())
            mTargetVb->SetText({markX + TextWidth(Mark, kMarkChars) + 2, y0 + 1}, Target.c_str(), kOwnListTargetColour,
                               GuiFontSmall, int(kShortChars));
        else
            EmptyBuffer(mTargetVb);
    }
    EmptyBuffer(mTotalVb);
    const float blink = mOwner->Panel()->BlinkLevel();
    for (int i = 0; i < WarningCount; ++i) {
        // Warnings fill a grid of two columns with a step of 17 pixels, row by row. Index 3
        // therefore lands one step right and one step down from index 0.
        const float wx = markX + float(i % 2) * 17, wy = y0 + 1 + float(lh) + 2 + float(i / 2) * 17;
        DTexture* icon = Warnings[i]->Record->Icon;
        AddTexturedRect(mWarningVb[i], {wx, wy}, icon, WarningColour(i, blink), 69);
        WarningRects[i] = {wx, wy, wx + PanelTexW(icon), wy + PanelTexH(icon)};
    }
    // Tree: a line to the parent, or the toggle of a tree root.
    EmptyBuffer(mLines);
    EmptyBuffer(mToggle);
    // A row with a parent gets only the connecting line, even when it has squadrons of its own;
    // the toggle belongs to roots that have something below them.
    const bool tree = SquadronCount > 0 || ChildCount > 0 || Parent;
    if (tree && Parent) {
        TreeLine((IconArea.y1 + IconArea.y2) * 0.5f, 10);
    } else if (tree) {
        // The toggle is a box of 9 by 9 pixels, placed by half the height the icon leaves over: an
        // icon 29 high puts its top at y0 + 10.
        const float top = std::round(y0 + (ih - 9) / 2);
        ToggleRect = {x0 - 1, top, x0 + 8, top + 9};
        AddTexturedRect(mToggle, {ToggleRect.x1, ToggleRect.y1}, Collapsed ? mTexPlus : mTexMinus,
                        ToggleHover ? 0xFFADD8FAu : kTreeColour, 69);
        // The stem down to the children also stays while the tree is still moving, so it does not
        // vanish before the closing rows do.
        if (!Collapsed || AnimDir != 0) {
            const guiPoint p[2] = {{x0 + 4, ToggleRect.y2 + 1}, {x0 + 4, mRect.y2}};
            mLines->SetLines(p, 2, kTreeColour, 65);
        }
    }
}

// Lays the squadron out from left to right on one line: number, wing icons with their bars, total,
// target. The running x and end positions carry each part's width to the next, so a part that is
// not shown leaves no gap.
void GSTacOSL_ShipListItem::BuildSquadron() {
    const float x0 = mRect.x1, y0 = mRect.y1;
    const int lh = SmallFontHeight();
    const float iw = Icon ? PanelTexW(Icon) : 10, ih = Icon ? PanelTexH(Icon) : 10;
    // The line is moved down by half of what the icon is higher than the text: 24 against 12 gives
    // 6. The lower limit of 0 keeps a font taller than the icon from pushing the line above the
    // row.
    const float ty = y0 + 2 + std::max(0.0f, std::round((ih - float(lh)) / 2));
    if (GuiFontSmall) mMarkVb->SetText({x0 + 15, ty}, Mark.c_str(), 0xFFFFFFFFu, GuiFontSmall, int(kMarkChars));
    float x = x0 + 15 + TextWidth(Mark, kMarkChars) + 2;
    IconArea = {x, ty, x, ty + ih};
    // At most five icons: the row has five buffers and five bars.
    const int icons = std::min(SquadronCount, kMaxWings);
    // Bars are laid out even when the class has no icon, so the two counts are kept apart.
    mIconsShown = Icon ? icons : 0;
    mBarsShown = icons;
    for (int i = 0; i < icons; ++i) {
        if (Icon) AddTexturedRect(mIcons[i], {x, ty}, Icon, CannotLaunch ? 0xA0FFFFFFu : 0xFFFFFFFFu, mSelected ? 71 : 69);
        mWingBars[i]->SetRect({x, ty + ih + 2, x + iw, ty + ih + 5});
        SetBar(mWingBars[i], std::min(Wings[i], 1.0f), true);
        mWingBars[i]->Rebuild();
        x += iw + 4;
    }
    // Takes off the gap added after the last icon: two icons 20 wide cover 20 + 4 + 20 = 44
    // pixels. With no icons nothing was added, and the area keeps zero width.
    IconArea.x2 = icons > 0 ? x - 4 : x;
    float end = IconArea.x2 + 2;
    if (ShowTotal && GuiFontSmall) {
        mTotalVb->SetText({end, ty}, Total.c_str(), kTotalColour, GuiFontSmall, 4);
        end += TextWidth(Total, 4) + 2;
    } else {
        EmptyBuffer(mTotalVb);
    }
    if (!Target.empty() && GuiFontSmall)
        mTargetVb->SetText({end, ty}, Target.c_str(), kOwnListTargetColour, GuiFontSmall, int(kShortChars) * 2);
    else
        EmptyBuffer(mTargetVb);
    // The clickable part reaches past the target text, or to the end of the icons if that lies
    // further right.
    HotRight = std::max(IconArea.x2, end + TextWidth(Target, kShortChars * 2));
    EmptyBuffer(mNameVb);
    EmptyBuffer(mToggle);
    // The branch is 14 long here and 10 in a ship row, because the content starts at 15 and 11;
    // either way it stops just short of it.
    TreeLine((IconArea.y1 + IconArea.y2) * 0.5f, 14);
}

void GSTacOSL_ShipListItem::Rebuild() {
    if (mSelected && mTexSel) BuildHighlightStrip(mHighlight, mRect, mTexSel);
    else EmptyBuffer(mHighlight);
    if (Kind == kShip) BuildShip();
    else BuildSquadron();
    mDirty = false;
    // Where the first squadron sent against a target stands, once the whole
    // row shows in the list (the log tells players and tools which row to
    // point at; a row scrolled out of the list is under whatever lies there).
    const float top = mOwner->AbsRect().y1 + mOwner->ClientRect().y1;
    const float bottom = mOwner->AbsRect().y1 + mOwner->ClientRect().y2;
    // A row squeezed to no height by a collapsed tree does not count as showing.
    const bool whole = mRect.y2 > mRect.y1 && mRect.y1 >= top && mRect.y2 <= bottom;
    // Nothing clears the flag again, so a row object writes this line at most once.
    if (!mPlacedLogged && Kind == kSquadron && Ship && !Target.empty() && whole) {
        mPlacedLogged = true;
        LogPrint("own ship list: squadron of \"%s\" at %d %d %d %d, target %s", Ship->GetName(), int(mRect.x1),
                 int(mRect.y1), int(HotRight), int(mRect.y2), Target.c_str());
    }
}

int GSTacOSL_ShipListItem::HitTest(const guiPoint& a) {
    // The left and top edges belong to the row, the right and bottom edges do not. Right of
    // HotRight the row lets the pointer through, except over a warning icon, which can lie outside
    // that strip and is tested on its own.
    if (a.x >= mRect.x1 && a.x < HotRight && a.y >= mRect.y1 && a.y < mRect.y2) return 1;
    return WarningAt(a) >= 0 ? 1 : 0;
}

void GSTacOSL_ShipListItem::OnMouseEnter() {
    GSTactical* screen = mOwner->Panel()->Owner();
    if (!screen) return;
    if (Kind == kShip) screen->HoverShip(Ship);
    else screen->HoverSquadron(Squadron);
}

void GSTacOSL_ShipListItem::OnMouseLeave() {
    // Passing null to HoverShip serves both kinds of row; there is no separate call for squadrons.
    if (GSTactical* screen = mOwner->Panel()->Owner()) screen->HoverShip(nullptr);
    if (ToggleHover) ToggleHover = false, mDirty = true;
}

void GSTacOSL_ShipListItem::OnButtonDown(uint8_t button, int32_t mods) {
    // The hover is set again first, so the screen already points at this row when the selection or
    // order below arrives.
    OnMouseEnter();
    GSTactical* screen = mOwner->Panel()->Owner();
    if (!screen || !Ship) return;
    if (button == 1) {
        // The toggle is tested before the row's kind, so a click on it opens or closes the tree
        // and leaves the selection alone.
        if (ToggleHover) {
            if (Collapsed) Expand();
            else Collapse();
        } else if (Kind == kShip) {
            screen->SelectShip(Ship, (mods & GuiModCtrl) != 0);
        } else {
            screen->SelectSquadron(Squadron, (mods & GuiModCtrl) != 0);
        }
    } else if (button == 2) {
        // Button 2 gives an order with this row's object as its target. The casts bring ship and
        // weapon to their shared base type, which the conditional expression needs.
        screen->IssueCommand(Kind == kShip ? static_cast<Vars*>(Ship) : static_cast<Vars*>(Squadron));
    }
}

void GSTacOSL_ShipListItem::OnDoubleClick(uint8_t button, int32_t mods) {
    GSTactical* screen = mOwner->Panel()->Owner();
    if (screen && Ship && button == 1) {
        if (Kind == kShip) screen->LookAtShip(Ship);
        else screen->FollowSquadron(Squadron);
    }
    // A double click still counts as a press, so after the view moves the click also toggles,
    // selects or gives its order.
    OnButtonDown(button, mods);
}

void GSTacOSL_ShipListItem::GetTooltip(const guiPoint& p, my_string& out) {
    my_string longText;
    out = "";
    // The point comes relative to the row, while the stored rectangles are absolute: (20, 5) in a
    // row at (40, 200) becomes (60, 205).
    const guiPoint abs{p.x + mRect.x1, p.y + mRect.y1};
    // Warnings go before the icon, and one without a name text gives an empty tooltip rather than
    // falling through to the ship's.
    if (const int w = WarningAt(abs); w >= 0) {
        out = Warnings[w]->Record->NameText ? Warnings[w]->Record->NameText : "";
        return;
    }
    if (!PointInside(IconArea, abs)) return;
    if (Kind == kShip) {
        const char* kind = OwnShipKindName(Ship);
        if (kind) SetTooltipTexts(kind, out, longText);
        else out = Name.c_str();
    } else if (const UShipClass* c = CraftClass(Squadron)) {
        // Craft classes are looked up under a key with a slash in front of the name, which keeps
        // them apart from the plain names used for ship rows.
        SetTooltipTexts(("/" + c->Name).c_str(), out, longText);
    }
}

// The counterpart of GetTooltip: it makes the same lookups but keeps the long text and drops the
// short one. Over a warning, or for a ship without a type or class name, the result stays empty.
void GSTacOSL_ShipListItem::GetDescription(const guiPoint& p, my_string& out) {
    my_string shortText;
    out = "";
    const guiPoint abs{p.x + mRect.x1, p.y + mRect.y1};
    if (WarningAt(abs) >= 0 || !PointInside(IconArea, abs)) return;
    if (Kind == kShip) SetTooltipTexts(OwnShipKindName(Ship), shortText, out);
    else if (const UShipClass* c = CraftClass(Squadron)) SetTooltipTexts(("/" + c->Name).c_str(), shortText, out);
}

// ---------------------------------------------------------------- the row list

GSTacOSL_ShipList::GSTacOSL_ShipList(GSTacOwnShipList* panel, const guiRect& rect)
    : GSTacShipRowList(panel, rect), mPanel(panel) {}

// Rows are reused: a free row of the same kind is taken before a new one is made. A reused row can
// still hold its last owner's values, so both callers set the binding and tree fields again.
GSTacOSL_ShipListItem* GSTacOSL_ShipList::Take(int kind) {
    if (GSTacShipRow* r = FreeRow(kind)) return static_cast<GSTacOSL_ShipListItem*>(r);
    auto* r = new GSTacOSL_ShipListItem(this, kind);
    AddItem(r);
    return r;
}

GSTacOSL_ShipListItem* GSTacOSL_ShipList::FindShipItem(TShip* ship) const {
    return static_cast<GSTacOSL_ShipListItem*>(FindRow(GSTacShipRow::kShip, ship));
}

// An existing row is returned untouched, which keeps its open or closed state from frame to frame.
// Only a newly bound row takes its starting state from the ship's GUIPanelMode and appears without
// animation.
GSTacOSL_ShipListItem* GSTacOSL_ShipList::GetShipItem(TShip* ship) {
    if (GSTacOSL_ShipListItem* r = FindShipItem(ship)) return r;
    GSTacOSL_ShipListItem* r = Take(GSTacShipRow::kShip);
    r->Ship = ship;
    r->Parent = nullptr;
    r->Collapsed = ship->GUIPanelMode == 1;
    r->OpenFraction = 1;
    r->AnimDir = 0;
    r->ToggleHover = false;
    r->SetVisible(true);
    r->Refresh();
    return r;
}

GSTacOSL_ShipListItem* GSTacOSL_ShipList::FindSquadronItem(TWeapon* squadron) const {
    return static_cast<GSTacOSL_ShipListItem*>(FindRow(GSTacShipRow::kSquadron, squadron));
}

GSTacOSL_ShipListItem* GSTacOSL_ShipList::GetSquadronItem(TShip* ship, TWeapon* squadron) {
    if (GSTacOSL_ShipListItem* r = FindSquadronItem(squadron)) return r;
    GSTacOSL_ShipListItem* r = Take(GSTacShipRow::kSquadron);
    r->Ship = ship;
    r->Squadron = squadron;
    // The empty parent makes Maintain see the row as moved, and that is how it takes on the open
    // or closed state of its ship's row.
    r->Parent = nullptr;
    r->Collapsed = false;
    r->OpenFraction = 1;
    r->AnimDir = 0;
    r->SetVisible(true);
    r->Refresh();
    return r;
}

void GSTacOSL_ShipList::ReleaseShip(TShip* ship) { UnbindShip(ship); }

void GSTacOSL_ShipList::ReleaseSquadron(TWeapon* squadron) {
    GSTacOSL_ShipListItem* r = FindSquadronItem(squadron);
    if (!r) return;
    // The test keeps the count from going below zero. Maintain counts again from the start on its
    // next pass.
    if (r->Parent && r->Parent->SquadronCount > 0) --r->Parent->SquadronCount;
    r->Unbind();
}

TShip* GSTacOSL_ShipList::FirstListedShip() const {
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (Row(i)->Kind == GSTacShipRow::kShip && Row(i)->Ship && Row(i)->Visible()) return Row(i)->Ship;
    return nullptr;
}

// Fills one order record per row, at the same index as the row, and leaves the sorting itself to
// ApplyOrder. Only ship rows get a sort key; squadron rows carry their parent's index and their
// number.
void GSTacOSL_ShipList::SortRows() {
    const int32_t n = ItemCount();
    const GSTacticalState& s = TacState;
    const int race = PlayerRace();
    const int sort = s.OSLSort;
    // The range key measures from the focused enemy (a ship, else a gate).
    bool useValue = sort >= 0 && sort <= 3;
    Vector3 from{};
    // Distance needs a starting point. With no focused enemy, or one that is neither a ship nor
    // backed by a selected gate, the value key is switched off instead of measuring from the
    // origin.
    if (sort == 1) {
        TShip* f = s.FocusedEnemy ? s.FocusedEnemy->AsTShip() : nullptr;
        if (f) from = f->WorldPos;
        else if (s.FocusedEnemy && tScene && tScene->SelectedGate) from = tScene->SelectedGate->Position;
        else useValue = false;
    }
    const bool mp = NetInSession() || (tScene && tScene->Multiplayer);
    mInfos.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        GSTacOSL_ShipListItem* r = Row(i);
        RowOrderInfo& info = mInfos[size_t(i)];
        info = RowOrderInfo{};
        info.used = r->Visible() && r->Bound();
        info.hasShip = r->Ship != nullptr;
        info.shipRow = r->Kind == GSTacShipRow::kShip;
        info.number = r->Number;
        // The parent is given as a row index, so the tree must be complete before sorting; -1
        // marks a root.
        info.parent = r->Parent ? IndexOf(r->Parent) : -1;
        if (!info.shipRow || !r->Ship) continue;
        TShip* sh = r->Ship;
        ShipSortKey& k = info.key;
        // In multiplayer the local player's ship gets rank 0, ships without a player 1 and those
        // of other players 2. Outside multiplayer the rank keeps its default.
        if (mp) k.fixedRank = sh->LocalPlayerShip && sh->PlayerIndex >= 0 ? 0 : sh->PlayerIndex < 0 ? 1 : 2;
        k.sideRank = sh->GetRaceIndex() == race ? 0 : 1;
        switch (sort) {
            case 0: k.value = sh->Radius; break;
            case 1: k.value = VectorLength(VectorSub(sh->WorldPos, from)); break;
            // The hull key is what is left, not what is lost: a damage of 0.3 gives 0.7.
            case 2: k.value = 1 - sh->State.Damage; break;
            case 3: k.value = float(sh->Priority); break;
            default: break;
        }
        k.name = r->Name.c_str();
    }
    ApplyOrder(useValue, s.OSLSOrtAsc);
}

// ---------------------------------------------------------------- buttons

GSTacOSL_GroupBtn::GSTacOSL_GroupBtn(GSTacOwnShipList* panel, int index, const guiRect& rect)
    : guiStateButton(("GroupBtn" + std::to_string(index)).c_str(), panel, rect, panel), mPanel(panel), mIndex(index) {
    SetTooltipKeys(this, "tactt_group_buttons");
}

void GSTacOSL_GroupBtn::SetupStates() {
    guiStateButton::SetupStates();
    DTexture* normal = mPanel->Texture(GSTacOwnShipList::kGrpBtn);
    DTexture* sel = mPanel->Texture(GSTacOwnShipList::kGrpBtnSel);
    const std::string caption = std::to_string(mIndex + 1);
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        // Looks 2 and 4 are the checked ones, here and in the direction button. If the selected
        // texture did not load, the normal one is used.
        const bool checked = look == 2 || look == 4;
        l.Background = checked && sel ? sel : normal;
        l.Caption = caption.c_str();
        l.CaptionColor = checked ? 0xFFFFFFFFu : 0xCCFFFFFFu;
    }
}

void GSTacOSL_GroupBtn::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    // An empty group hides its number by placing the caption outside the button.
    if (!TacState.GroupObjects[mIndex]) {
        *out = {-100, -100};
        return;
    }
    guiStateButton::GetCaptionPos(look, out);
    out->x -= 3;
    out->y -= 1;
}

// The mark comes from the shared selection state, so it goes away by itself once something other
// than this group is selected.
bool GSTacOSL_GroupBtn::IsChecked() { return TacState.SelMode == 3 && TacState.SelGroup == mIndex; }

void GSTacOSL_GroupBtn::OnClick() {
    if (TacState.GroupObjects[mIndex] && mPanel->Owner()) mPanel->Owner()->RecallGroup(mIndex);
}

void GSTacOSL_GroupBtn::OnUpdate(float dt, bool before) {
    guiStateButton::OnUpdate(dt, before);
    // The caption's place depends on group contents that change outside the button, so the button
    // is rebuilt every frame.
    mDirty = true;
}

GSTacOSL_SortBtn::GSTacOSL_SortBtn(GSTacOwnShipList* panel, const guiRect& rect)
    : guiStateButton("SortBtn", panel, rect, panel), mPanel(panel) {
    SetTooltipKeys(this, "tactt_own_shiplist_sort");
}

// Remembers in mShown the key whose caption was built, so that OnUpdate can tell when the shared
// key has moved on.
void GSTacOSL_SortBtn::SetupStates() {
    guiStateButton::SetupStates();
    // A key a script set past the four captions shows no caption.
    mShown = TacState.OSLSort;
    const char* caption = SortCaption(mShown);
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        l.Background = mPanel->Texture(GSTacOwnShipList::kSortBtn);
        l.Caption = caption;
        l.CaptionColor = look >= 3 ? 0xFFFFFFFFu : 0xCCFFFFFFu;
    }
}

void GSTacOSL_SortBtn::OnClick() {
    TacState.OSLSort = NextSortKey(TacState.OSLSort);
    CreateBuffers();
}

void GSTacOSL_SortBtn::OnUpdate(float dt, bool before) {
    guiStateButton::OnUpdate(dt, before);
    // Picks up a sort key changed by something other than a click on this button; without it the
    // old caption would stay.
    if (before && mShown != TacState.OSLSort) CreateBuffers();
}

GSTacOSL_SortDirBtn::GSTacOSL_SortDirBtn(GSTacOwnShipList* panel, const guiRect& rect)
    : guiStateButton("SortDirBtn", panel, rect, panel), mPanel(panel) {
    SetTooltipKeys(this, "tactt_own_shiplist_dir");
}

void GSTacOSL_SortDirBtn::SetupStates() {
    guiStateButton::SetupStates();
    DTexture* normal = mPanel->Texture(GSTacOwnShipList::kSortDirBtn);
    DTexture* hover = mPanel->Texture(GSTacOwnShipList::kSortDirHover);
    DTexture* up = mPanel->Texture(GSTacOwnShipList::kArrowUp);
    DTexture* down = mPanel->Texture(GSTacOwnShipList::kArrowDown);
    for (int look = 0; look < kStates; ++look) {
        GuiButtonLook& l = mLooks[look];
        l.Background = look >= 3 && hover ? hover : normal;
        // Checked means descending, as IsChecked returns the opposite of the ascending flag, so
        // the checked looks carry the down arrow.
        l.Icon = look == 2 || look == 4 ? down : up;
    }
}

bool GSTacOSL_SortDirBtn::IsChecked() { return !TacState.OSLSOrtAsc; }
void GSTacOSL_SortDirBtn::OnClick() { TacState.OSLSOrtAsc = !TacState.OSLSOrtAsc; }

// ---------------------------------------------------------------- the panel

GSTacOwnShipList::GSTacOwnShipList(GSTactical* owner)
    : guiControl("OSL", nullptr, guiRect{0, 0, 180, OwnListScreenHeight(owner) - 300}, owner), mOwner(owner) {
    // Textures come first, because the sizes and positions of the controls below are measured from
    // them.
    for (int i = 0; i < kTextures; ++i) mTex[i] = GuiTextureOrAssert(kTextureNames[i], "mTex");
    mCaption = GetText("taccap_GroupLbl");
    UpperCaseText(mCaption);
    const float bw = PanelTexW(mTex[kGrpBtn]), bh = PanelTexH(mTex[kGrpBtn]);
    const float groupRight = 180 - PanelTexW(mTex[kGroupRight]);
    for (int i = 0; i < 4; ++i) {
        // The group buttons end where the bar's right piece begins. With that edge at 170 and
        // buttons 20 wide, they start at 90, 110, 130 and 150.
        const float x = groupRight - float(4 - i) * bw;
        mGroupBtns[i] = new GSTacOSL_GroupBtn(this, i, guiRect{x, 0, x + bw, bh});
        mGroupBtns[i]->CreateBuffers();
    }
    const float sortY = PanelTexH(mTex[kGroupLeft]);
    const float left = PanelTexW(mTex[kMarginTop]) + 2;
    const float dirX = 180 - PanelTexW(mTex[kSortRight]) - PanelTexW(mTex[kSortDirBtn]);
    mSortBtn = new GSTacOSL_SortBtn(
        this, guiRect{left + PanelTexW(mTex[kSortLeft]), sortY, dirX, sortY + PanelTexH(mTex[kSortBtn])});
    mSortBtn->CreateBuffers();
    mSortDirBtn = new GSTacOSL_SortDirBtn(
        this, guiRect{dirX, sortY, dirX + PanelTexW(mTex[kSortDirBtn]), sortY + PanelTexH(mTex[kSortDirBtn])});
    mSortDirBtn->CreateBuffers();
    const float top = PanelTexH(mTex[kGroupLeft]) + PanelTexH(mTex[kSortBtn]) + 4;
    const float h = mRect.y2 - mRect.y1;
    // The scroll bar is made before the list, whose left edge is taken from the bar's actual right
    // edge plus 2.
    mScrollBar = new guiQuarnScrollBar(GuiBarLeftList, "ShipListSB", this, guiRect{2, top, 18, h}, this);
    const float sbRight = mScrollBar->Rect().x2;
    mList = new GSTacOSL_ShipList(this, guiRect{sbRight + 2, top, 180, h - PanelTexH(mTex[kListBottomEnd])});
    mList->SetScrollBar(mScrollBar);
    mList->SetBackgroundPassThrough(true);
    mCaptionVb = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mEdgeLine = new guiVertexBuffer(true, 2, GuiLineList);
    // Rebuild relies on this fixed set: the first three buffers hold the left margin, 3 to 5 the
    // group bar, 6 and 7 the ends of the sort bar and 8 the list's end piece.
    for (int i = 0; i < 9; ++i) mFrame.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    // The owner must not be null here, even though the height helper accepts that.
    owner->Controls().Add(this);
    UpdateAbsoluteRect();
}

GSTacOwnShipList::~GSTacOwnShipList() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
    delete mCaptionVb;
    delete mEdgeLine;
}

bool GSTacOwnShipList::GetPoint(const char*, guiPoint* out) {
    const guiRect& r = mList->AbsRect();
    *out = {r.x2, (r.y1 + r.y2) * 0.5f};
    return true;
}

TShip* GSTacOwnShipList::FindShipByIndex(int index) const {
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        GSTacOSL_ShipListItem* r = mList->Row(i);
        // Compares the ship's own Index, not the Number kept in the row, and skips rows that are
        // not visible.
        if (r->Kind == GSTacShipRow::kShip && r->Ship && r->Visible() && r->Ship->Index == index) return r->Ship;
    }
    return nullptr;
}

// Brings the rows in line with the battle in a fixed order: bind rows for ships and squadrons,
// free squadrons that changed ship, report ships that left, then build the tree and sort.
// PlayerRace may be negative; then no ship counts as own and no new rows are bound.
void GSTacOwnShipList::Maintain() {
    const int race = PlayerRace();
    if (tScene) {
        for (TShip* sh = tScene->Ships.First; sh; sh = sh->Next) {
            if (!sh->Active || sh->GetRaceIndex() != race || race < 0 || IsLaunchedCraft(sh)) continue;
            // These tests only decide which ships get a row or have it brought up to date. Taking
            // rows away is left to the last pass, which has its own conditions.
            if (ShipIsGone(sh) || sh->LongRangeProgress >= 2 || sh->Behaviour() == 2) continue;
            GSTacOSL_ShipListItem* row = mList->GetShipItem(sh);
            row->SquadronCount = 0;
            row->Number = 0;
            int n = 0;
            for (TDevice* d = sh->FirstDevice(); d; d = d->Next) {
                if (!IsSquadronWeapon(d)) continue;
                TWeapon* w = d->AsTWeapon();
                if (CraftCount(w) == 0) {
                    // An empty launcher loses its row; the others close up.
                    if (GSTacOSL_ShipListItem* sq = mList->FindSquadronItem(w)) sq->Unbind();
                    continue;
                }
                GSTacOSL_ShipListItem* sq = mList->GetSquadronItem(sh, w);
                // Only launchers with craft are counted, so the numbers have no holes: launchers
                // holding 3, 0 and 2 craft give rows 1 and 2.
                row->SquadronCount = ++n;
                const bool moved = sq->Parent != row;
                sq->Parent = row;
                sq->Number = n;
                // A new or moved row takes its ship's open or closed state at once, with no
                // animation. Rows that stay keep their own state, so a running animation is not
                // cut short.
                if (moved) {
                    sq->Collapsed = row->Collapsed;
                    sq->OpenFraction = row->Collapsed ? 0 : 1;
                    sq->AnimDir = 0;
                }
            }
        }
    }
    // Squadrons that went over to another ship.
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        GSTacOSL_ShipListItem* r = mList->Row(i);
        // Rows are found by weapon alone, so the first pass may have put this row under its new
        // ship while its Ship field still names the old one. Freeing it lets the next pass bind a
        // row with the right ship.
        if (r->Kind == GSTacShipRow::kSquadron && r->Squadron && r->Squadron->Ship != r->Ship) {
            if (r->Parent && r->Parent->SquadronCount > 0) --r->Parent->SquadronCount;
            r->Unbind();
        }
    }
    // Ships that left the list are reported to the screen once (which
    // frees their rows).
    for (int32_t i = 0; i < mList->ItemCount(); ++i) {
        GSTacOSL_ShipListItem* r = mList->Row(i);
        TShip* sh = r->Kind == GSTacShipRow::kShip ? r->Ship : nullptr;
        if (!sh || IsLaunchedCraft(sh)) continue;
        const bool own = sh->GetRaceIndex() == race && race >= 0;
        // Own ships and others are judged differently: a row whose ship is not on the player's
        // side stays only while its behaviour is 4, so a ship that changes side normally drops out
        // here.
        const bool gone = own ? (sh->Behaviour() == 2 || ShipIsGone(sh)) : sh->Behaviour() != 4;
        if (!gone) continue;
        if (mOwner) mOwner->OnShipRemoved(sh);
        else mList->ReleaseShip(sh);
    }
    mList->BuildStationTree();
    // Sorting reads each row's parent and number, so it must follow every step above that sets or
    // clears them.
    mList->SortRows();
}

void GSTacOwnShipList::UpdateHeight() {
    // Adds up the fixed heights around the rows: a sort bar of 20, a group bar of 24, the gap of 4
    // and an end piece of 6 make 54. The gap is the same 4 the constructor puts above the list.
    const float parts = PanelTexH(mTex[kSortBtn]) + PanelTexH(mTex[kGroupLeft]) + 4 + PanelTexH(mTex[kListBottomEnd]);
    // Pending layout changes are applied before the panel is fitted, so that the fit works with
    // current row heights.
    if (mList->LayoutLevel() != 0) mList->Relayout();
    mList->FitPanel(this, mScrollBar, parts, OwnListScreenHeight(mOwner));
}

void GSTacOwnShipList::OnUpdate(float, bool before) {
    if (before) {
        for (int i = 0; i < 4; ++i) {
            // A group button works only while the group has an object and is not empty.
            const bool on = TacState.GroupObjects[i] && !TacState.Groups[i].Empty();
            if (mGroupBtns[i]->Enabled() != on) mGroupBtns[i]->SetEnabled(on);
        }
        // The first pass only sets the buttons; row upkeep waits for the second call, after the
        // rows have taken in the frame's battle state.
        return;
    }
    Maintain();
    UpdateHeight();
    mDirty = true;
}

void GSTacOwnShipList::Rebuild() {
    const guiRect& a = mAbsRect;
    const float left = a.x1 + 2;
    // The margin ends 60 pixels higher while something is selected: on a screen 768 high, at 731
    // instead of 791. The max below keeps it from turning upside down on a very low screen.
    const float bottom = TacState.Selection.Empty() ? OwnListScreenHeight(mOwner) + 23 : OwnListScreenHeight(mOwner) - 37;
    const float mw = PanelTexW(mTex[kMarginTile]);
    AddVerticalThreeSliceFrame(mFrame, guiRect{left, a.y1 + 2, left + mw, std::max(a.y1 + 2, bottom)},
                               mTex[kMarginTop], mTex[kMarginTile], mTex[kMarginBottom]);
    const float gx = a.x1 + PanelTexW(mTex[kMarginTop]) + 2;
    AddThreeSliceBar(mFrame, 3, guiRect{gx, a.y1, a.x2, a.y1 + PanelTexH(mTex[kGroupLeft])},
                     mTex[kGroupLeft], mTex[kGroupTile], mTex[kGroupRight], 0xFFFFFFFFu, 65);
    const float sy = a.y1 + PanelTexH(mTex[kGroupLeft]);
    // Only the two ends of the sort bar are drawn here; the sort and direction buttons fill the
    // space between them.
    AddTexturedRect(mFrame.At(6), {gx, sy}, mTex[kSortLeft], 0xFFFFFFFFu, 65);
    AddTexturedRect(mFrame.At(7), {a.x2 - PanelTexW(mTex[kSortRight]), sy}, mTex[kSortRight], 0xFFFFFFFFu, 65);
    const guiRect& l = mList->AbsRect();
    AddTexturedRect(mFrame.At(8), {l.x2 - PanelTexW(mTex[kListBottomEnd]), l.y2}, mTex[kListBottomEnd], 0xFFFFFFFFu, 65);
    const float ly = l.y2 + PanelTexH(mTex[kListBottomEnd]);
    // The line closes the list along the lower edge of its end piece, running from the margin and
    // reaching one pixel into that piece so that no gap shows.
    const guiPoint line[2] = {{a.x1 + 2 + mw, ly}, {l.x2 - PanelTexW(mTex[kListBottomEnd]) + 1, ly}};
    mEdgeLine->SetLines(line, 2, kTreeColour, 65);
    if (GuiFontSmall)
        mCaptionVb->SetText({gx + 4, std::round(a.y1 + (PanelTexH(mTex[kGroupLeft]) - float(GuiFontSmall->Height())) / 2)},
                            mCaption.c_str(), 0xCCFFFFFFu, GuiFontSmall, 32);
    mDirty = false;
}

void GSTacOwnShipList::OnDraw(int phase) {
    // The frame, line and caption belong to phase 0 alone; drawing them in other phases too would
    // repeat them.
    if (phase != 0) return;
    mFrame.Draw();
    mEdgeLine->Draw();
    mCaptionVb->Draw();
}
