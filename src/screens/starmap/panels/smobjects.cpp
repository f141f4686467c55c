/*
 * Keeps the star map's list of known locations in step with the system view and turns clicks on it
 * into selections or view changes. The panel's update runs the list's Build, which drops rows
 * whose location left the view, adds newly qualifying ones and sorts them; a row then follows its
 * own location in Update and lays out its buffers in Rebuild. The screen's TacticalView flag
 * decides between flat list and tree, and a row reads it while being constructed, so a change of
 * view has to recreate the rows. Child rows point at a parent row that counts them, and both sides
 * must change together. Folding sets a fade direction; Update moves the fade, and row height
 * follows it.
 */
#include "screens/starmap/panels/smobjects.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/screenfactory.h"
#include "newgui/bars/guiquarnscrollbar.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/smlogic.h"
#include "screens/tactical/gstacselband.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/usystem.h"

namespace {

constexpr uint32_t kTreeColor = 0xff5c84aeu;
constexpr uint32_t kTreeHover = 0xffadd8fau;

// An empty rectangle is not skipped: its corner still stretches the result.
guiRect Union(const guiRect& a, const guiRect& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// A control that has no screen yet is measured against the star map instance, and failing that
// against 1024 by 768.
float ScreenSize(guiControl* c, bool width) {
    guiScreen* s = c->Screen();
    if (GSStarMap* m = GSStarMap::Instance; !s && m) return float(width ? m->Width() : m->Height());
    return s ? float(width ? s->Width() : s->Height()) : (width ? 1024.0f : 768.0f);
}

bool DiaryShown(GSStarMap* s) { return s && s->Diary() && s->Diary()->FullyShown(); }

// The kind check has to come before the cast. Kind 4 is the sun's slot in the starmap icon tables.
bool IsSunLocation(UEntity* e) {
    return e && e->IsKindOf(kULocation) && static_cast<ULocation*>(e)->KindIndex() == 4;
}

}  // namespace

// ---- view buttons ----

GSSM_EnemyListBtn::GSSM_EnemyListBtn(GSSM_EnemyListHead* head, bool tactical)
    : guiStateButton(tactical ? "BtnTact" : "BtnAstro", head, guiRect{0, 0, 10, 10}, head),
      mHead(head), mTactical(tactical) {
    // The button takes its size from mTex[0], which starts null and is loaded in SetupStates, so
    // that must have run before the rectangle is computed below.
    CreateBuffers();
    const float x = tactical ? 135 : 24;
    SetRect(guiRect{x, 13, x + TexImageWidth(mTex[0]), 13 + TexImageHeight(mTex[0])});
    UpdateAbsoluteRect();
    SetTooltipKeys(this, tactical ? "smtt_Tactical" : "smtt_Astro");
}

GSSM_EnemyListBtn::~GSSM_EnemyListBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

// The base sets up its looks first and the values here overwrite them. Several looks share a
// texture, while the destructor releases through mTex, so a texture used twice is still released
// once per load.
void GSSM_EnemyListBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Guards against loading again when the states are set up a second time, which would lose the
    // handles already held.
    if (!mTex[0]) {
        const char* base = mTactical ? "Gui\\StarMap\\BtnTact" : "Gui\\StarMap\\BtnAstro";
        mTex[0] = StarMapTexture(base, "mTexBtn");
        mTex[1] = StarMapTexture((std::string(base) + "Hov").c_str(), "mTexBtnHov");
        mTex[2] = StarMapTexture((std::string(base) + "Sel").c_str(), "mTexBtnSel");
    }
    const char* caption = GetText(mTactical ? "smcap_Tactical" : "smcap_Astro");
    mLooks[0].Background = mTex[0];
    mLooks[0].BackgroundColor = 0xffa0a0a0u;
    mLooks[1].Background = mTex[0];
    mLooks[2].Background = mTex[2];
    mLooks[3].Background = mTex[1];
    mLooks[4].Background = mTex[2];
    // Starts at 1, so the dimmed look 0 gets no caption here.
    for (int s = 1; s < kStates; ++s) mLooks[s].Caption = caption;
}

void GSSM_EnemyListBtn::GetCaptionPos(const GuiButtonLook& look, guiPoint* out) {
    guiStateButton::GetCaptionPos(look, out);
    out->y -= 1;
}

// The state is derived from the screen's flag and not stored, so exactly one of the two buttons is
// checked while there is a screen.
bool GSSM_EnemyListBtn::IsChecked() {
    GSStarMap* s = mHead->Owner();
    return s && (s->TacticalView != 0) == mTactical;
}

void GSSM_EnemyListBtn::OnClick() {
    GSStarMap* s = mHead->Owner();
    if (!s || IsChecked()) return;
    // While the diary is fully shown the flag stays 0 even for the Tactical button, and the list
    // is then rebuilt as Astro.
    s->TacticalView = mTactical && !DiaryShown(s) ? 1 : 0;
    LogPrint("star map: the objects list shows the %s view", s->TacticalView ? "Tactical" : "Astro");
    // Has to follow the flag change: Build and the row constructor both read TacticalView.
    s->EnemyPanel()->RebuildList();
    SetDirty();
}

// ---- head ----

GSSM_EnemyListHead::GSSM_EnemyListHead(GSStarMap* screen)
    : guiControl("ELH", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    mTexBkg = StarMapTexture("Gui\\StarMap\\TopRight", "mTexBkg");
    mTexPipeTR = StarMapTexture("Gui\\StarMap\\PipeTR", "mTexPipeTR");
    mTexPipeV = StarMapTexture("Gui\\StarMap\\PipeV", "mTexPipeV");
    mTexPipeBR = StarMapTexture("Gui\\StarMap\\PipeBR", "mTexPipeBR");
    mBkgBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    // The head ends 12 pixels short of the screen's right edge, and Rebuild starts the pipe at
    // that point. A 200 pixel texture on a 1024 pixel screen spans 812 to 1012.
    const float W = float(screen->Width());
    const float w = TexImageWidth(mTexBkg), h = TexImageHeight(mTexBkg);
    SetRect(guiRect{W - 12 - w, 0, W - 12, h});
    UpdateAbsoluteRect();
    mBtnAstro = new GSSM_EnemyListBtn(this, false);
    mBtnTact = new GSSM_EnemyListBtn(this, true);
    screen->Controls().Add(this);
}

GSSM_EnemyListHead::~GSSM_EnemyListHead() {
    delete mBkgBuf;
    for (DTexture** t : {&mTexBkg, &mTexPipeTR, &mTexPipeV, &mTexPipeBR}) GuiReleaseTexture(*t);
}

void GSSM_EnemyListHead::Rebuild() {
    mDirty = false;
    const guiRect r = AbsRect();
    const float H = ScreenSize(this, false);
    AddTexturedRect(mBkgBuf, guiPoint{r.x1, r.y1}, mTexBkg, 0xffffffffu, 65);
    // Without the clear, every rebuild would add another set of quads to the pipe.
    mPipe.Clear();
    const float px = r.x2;
    const float top = r.y1 + 2 + TexImageHeight(mTexPipeTR);
    const float bottom = H - 6 - TexImageHeight(mTexPipeBR);
    PlacedQuad(mPipe, px, r.y1 + 2, mTexPipeTR);
    // The straight piece is aligned with the right edge of the top corner: with a corner 12 wide
    // and a pipe 5 wide it starts 7 pixels in. It is left out when the two corners already meet.
    const float vx = px + TexImageWidth(mTexPipeTR) - TexImageWidth(mTexPipeV);
    if (bottom > top) TiledQuad(mPipe, guiRect{vx, top, vx + TexImageWidth(mTexPipeV), bottom}, mTexPipeV, true);
    PlacedQuad(mPipe, px, bottom, mTexPipeBR);
}

void GSSM_EnemyListHead::OnDraw(int phase) {
    if (phase != 0) return;
    mBkgBuf->Draw();
    mPipe.Draw();
}

// ---- rows ----

const TypeTag GSSM_EnemyListItem::Class = NewTypeTag();

GSSM_EnemyListItem::GSSM_EnemyListItem(GSSM_EnemyList* list, ULocation* location, bool own)
    : mOwner(list), mScreen(list->Screen()), mLocation(location), mOwnSide(own) {
    mTexMinus = StarMapTexture("GUI\\TreeBtnMinus", "mTexTreeBtnMinus");
    mTexPlus = StarMapTexture("GUI\\TreeBtnPlus", "mTexTreeBtnPlus");
    mTexInfo = StarMapTexture("Gui\\StarMap\\IconInfoLst", "mTexInfo");
    mTexSel = StarMapTexture("Gui\\Tactics\\OwnShipList\\shipselgrid", "mTexSel");
    mInfoBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mIconBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    // Four vertices and six indices a character give room for 32 characters, the limit Rebuild
    // passes for the name.
    mNameBuf = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    mBandBuf = new guiVertexBuffer(true, kSelectionBandVertices, kSelectionBandIndices, GuiTriangleList);
    mLineBuf = new guiVertexBuffer(true, 6, GuiLineList);
    mTreeBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    ReadLocation();
    mHasDetails = mScreen->HasDetails(location);
    if (!mScreen->TacticalView) {
        UEntity* p = location->parent;
        // A location directly under a sun counts as top level, so planets become roots of the tree
        // and not children of the sun. In the Tactical view this block is skipped and every row
        // stays top level.
        mTopLevel = !(p && p->IsKindOf(kULocation)) || IsSunLocation(p);
        if (!mTopLevel) {
            // Finds a parent among rows already added. When the ancestor has no row yet the result
            // is null, the row stays visible, and Update tries again.
            mParentItem = list->FindTopAncestor(location);
            if (mParentItem) {
                ++mParentItem->mChildCount;
                // A child starts folded: fade 0 gives it height 0 until Expand shows it.
                mFade = 0;
                SetVisible(false);
            }
        }
    }
}

GSSM_EnemyListItem::~GSSM_EnemyListItem() {
    // Rows that hang under this one lose their parent row; its parent
    // counts one child less.
    if (mList)
        for (int i = 0; i < mList->ItemCount(); ++i) {
            auto* r = static_cast<GSSM_EnemyListItem*>(mList->Item(i));
            // Leaves no pointer to the deleted row. The orphan's Update then looks for another
            // ancestor row and counts itself there.
            if (r->mParentItem == this) r->mParentItem = nullptr;
        }
    if (mParentItem) --mParentItem->mChildCount;
    for (guiVertexBuffer* b : {mInfoBuf, mIconBuf, mNameBuf, mBandBuf, mLineBuf, mTreeBuf}) delete b;
    for (DTexture** t : {&mTexMinus, &mTexPlus, &mTexInfo, &mTexSel}) GuiReleaseTexture(*t);
}

// Stores the kind and detection level that Update compares against later. The icon belongs to the
// screen, so the destructor does not release it. Kind 0 and kinds beyond the table get no icon,
// which makes Update delete the row.
void GSSM_EnemyListItem::ReadLocation() {
    mKind = mLocation->KindIndex();
    mLevelSeen = mLocation->DetectionLevel;
    mNameText = UpperName(mLocation->DisplayText());
    mIcon = mKind > 0 && mKind < starmap::kKinds ? mScreen->KindTex(0, mKind) : nullptr;
}

const char* GSSM_EnemyListItem::GetName() const { return mLocation->Name.c_str(); }

// After Rebuild mIconRect also covers the name and the info mark, so this is the middle of the
// whole block. It has no meaning before the first Rebuild.
void GSSM_EnemyListItem::GetPoint(const char*, guiPoint* out) {
    out->x = (mIconRect.x1 + mIconRect.x2) / 2;
    out->y = (mIconRect.y1 + mIconRect.y2) / 2;
}

// Height shrinks with the fade, which is what slides the rows below. With a 12 pixel line and a 32
// pixel icon it is 50 at fade 1, 25 at fade 0.5 and 0 at fade 0.
float GSSM_EnemyListItem::GetHeight() {
    const float line = GuiFontSmall ? float(GuiFontSmall->LineHeight()) : 12.0f;
    const float icon = mIcon ? TexImageHeight(mIcon) : 32.0f;
    return std::floor((line + icon + 6) * mFade + 0.5f);
}

void GSSM_EnemyListItem::OnMouseLeave() {
    // Press goes by these flags and not by a point, so a stale tree flag would turn a later
    // selection into a fold.
    mHoverName = mHoverTree = false;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

void GSSM_EnemyListItem::OnMouseMove(const guiPoint& rowPoint, int32_t) {
    // The point arrives relative to the row, but the hit rectangles share mRect's coordinates.
    const guiPoint a{mRect.x1 + rowPoint.x, mRect.y1 + rowPoint.y};
    const bool name = PointInside(mIconRect, a) || PointInside(mNameRect, a);
    const bool tree = PointInside(mTreeRect, a);
    // Moves that change neither flag cost no redraw.
    if (name == mHoverName && tree == mHoverTree) return;
    mHoverName = name;
    mHoverTree = tree;
    SetDirty();
    if (mList) mList->RaiseLevel(1);
}

void GSSM_EnemyListItem::Press(bool focus) {
    // Without children, or in the Tactical view, a press over the tree area falls through to
    // selecting the location. On a fold the focus argument is ignored.
    if (mHoverTree && mChildCount > 0 && !mScreen->TacticalView) {
        if (mExpanded)
            mOwner->Collapse(mLocation);
        else
            mOwner->Expand(mLocation);
        SetDirty();
        mOwner->RaiseLevel(1);
        return;
    }
    LogPrint("star map: \"%s\" picked in the objects list", mLocation->Name.c_str());
    mScreen->SelectLocation(mLocation, focus);
}

void GSSM_EnemyListItem::OnButtonDown(uint8_t button, int32_t) {
    if (button == 1) Press(false);
}

void GSSM_EnemyListItem::OnDoubleClick(uint8_t button, int32_t) {
    if (button == 1) Press(true);
}

void GSSM_EnemyListItem::GetTooltip(const guiPoint&, my_string& out) {
    out = mHoverName ? mLocation->KindText() : "";
}

// Anything left of the icon block misses, apart from the tree button. To the right there is no
// limit, so the whole strip from the block's left edge counts over the row's full height.
int GSSM_EnemyListItem::HitTest(const guiPoint& a) {
    return PointInside(mTreeRect, a) || (a.x >= mIconRect.x1 && a.y >= mRect.y1 && a.y < mRect.y2) ? 1 : 0;
}

// Runs in a fixed order: find a missing parent, advance the fade, then compare the location with
// what was last read. It reads mLocation, so Build must already have deleted rows whose location
// is gone.
void GSSM_EnemyListItem::Update(float dt) {
    const bool astro = !mScreen->TacticalView;
    if (astro && !mTopLevel && !mParentItem) {
        // Unlike in the constructor, fade and visibility are left alone here, so a row that finds
        // its parent late stays shown.
        mParentItem = mOwner->FindTopAncestor(mLocation);
        if (mParentItem) ++mParentItem->mChildCount;
    }
    if (mParentItem && mFadeDir != 0) {
        // Four units a second makes a full fold take a quarter second. With dt 0.1 an unfolding
        // row goes 0.4, 0.8, then 1.2, which is clamped to 1 and ends the fade.
        mFade += float(mFadeDir) * dt * 4;
        if (mFade >= 1) {
            mFade = 1;
            mFadeDir = 0;
        } else if (mFade <= 0) {
            mFade = 0;
            mFadeDir = 0;
            // Hidden at the end of the fold and not at its start, so the row can be seen
            // shrinking.
            SetVisible(false);
        }
        // Level 2 goes with changes that affect row heights or visibility; changes of looks alone
        // raise level 1.
        mOwner->RaiseLevel(2);
    }
    if (mLocation->KindIndex() == mKind && mLocation->DetectionLevel == mLevelSeen) {
        SetDirty();
        mOwner->RaiseLevel(1);
        return;
    }
    ReadLocation();
    if (mKind == 0 || !mIcon) {
        // No member may be touched after this, hence the immediate return.
        delete this;  // removes itself from the list
        return;
    }
    // The new kind's icon may have another height, so the layout has to be redone too.
    mOwner->RaiseLevel(2);
}

void GSSM_EnemyListItem::Rebuild() {
    mDirty = false;
    const bool astro = !mScreen->TacticalView;
    const float R = mRect.x2, T = mRect.y1, B = mRect.y2;
    // Children sit 9 pixels further left than top-level rows, which leaves room for the connecting
    // line: with R at 160 their icons end at 140 and not 149.
    const float x0 = mTopLevel ? R - 11 : R - 20;
    const float iw = mIcon ? TexImageWidth(mIcon) : 32, ih = mIcon ? TexImageHeight(mIcon) : 32;
    mIconRect = {x0 - iw, T, x0, T + ih};
    const bool selected = mScreen->SelectedLocation == mLocation;
    uint32_t colour = mLocation->IsKindOf(kUArtificial) ? mScreen->LocationColor(mLocation) : 0xff00b6edu;
    // Selection wins over hover when both apply.
    colour = ScaleColorRGB(colour, selected ? 2.0f : mHoverName ? 1.5f : 1.0f);
    colour = ScaleColorAlpha(colour, mFade);
    // The optional parts are hidden before they are refilled, so one that no longer applies does
    // not show its old contents.
    mIconBuf->mVisible = false;
    if (mIcon) AddTexturedRect(mIconBuf, guiPoint{mIconRect.x1, T}, mIcon, colour, 69);
    mInfoBuf->mVisible = false;
    if (mHasDetails) {
        const float cy = T + ih / 2;
        // The mark is a 12 pixel square, 4 pixels left of the icon and centred on it. With the
        // icon's left edge at 100 it spans 84 to 96, and the hit area then begins at 84.
        const guiRect m{mIconRect.x1 - 16, cy - 6, mIconRect.x1 - 4, cy + 6};
        AddTexturedRectScaled(mInfoBuf, m, mTexInfo, ScaleColorAlpha(0xffffffffu, mFade), 69);
        mIconRect.x1 = m.x1;
    }
    guiFont* font = GuiFontSmall;
    const float nameTop = T + ih + 2;
    mNameBuf->mVisible = false;
    if (font) {
        mNameBuf->SetTextRight(guiPoint{x0, nameTop}, mNameText.c_str(), colour, font, 32);
        // Measured with the same 32 character cap as the drawn text, so the hit area of a long
        // name matches what can be seen.
        const float w = float(font->Measure(mNameText.c_str(), std::min<int>(32, int(mNameText.size()))));
        mNameRect = {x0 - w, nameTop, x0, nameTop + float(font->LineHeight())};
    } else {
        // A zero-width rectangle at the icon's right edge keeps the union below from being pulled
        // to the origin.
        mNameRect = {x0, nameTop, x0, nameTop};
    }
    mLineBuf->mVisible = false;
    mTreeBuf->mVisible = false;
    // Reset because a row that has lost its children would otherwise keep a tree button that
    // reacts to the mouse.
    mTreeRect = {};
    mHasLines = false;
    const float cy = T + ih / 2;
    if (astro && mParentItem) {
        // The trunk runs along the list's right edge; the last child ends it.
        bool nextChild = false;
        if (mList) {
            const int i = mList->IndexOf(this);
            for (int j = i + 1; j < mList->ItemCount(); ++j) {
                auto* n = static_cast<GSSM_EnemyListItem*>(mList->Item(j));
                // Hidden rows are skipped, so the trunk does not run on towards folded siblings.
                if (!n->Visible()) continue;
                // Sorting places children directly behind their parent, so a next visible row that
                // has a parent is a sibling. A top-level row there means this child is the last.
                nextChild = n->mParentItem != nullptr;
                break;
            }
        }
        // Three segments in pairs: from the icon to the trunk, up to the row's top, and down to
        // its bottom. For the last child the third has zero length.
        const guiPoint p[6] = {{mIconRect.x2 + 2, cy}, {R - 4, cy}, {R - 4, cy}, {R - 4, T},
                               {R - 4, cy}, {R - 4, nextChild ? B : cy}};
        mLineBuf->SetLines(p, 6, ScaleColorAlpha(kTreeColor, mFade), 69);
        mHasLines = true;
    } else if (astro && mChildCount > 0) {
        const float bw = TexImageWidth(mTexMinus), bh = TexImageHeight(mTexMinus);
        const float bx = std::floor(R - bw + 0.5f), by = std::floor(cy - bh / 2 + 0.5f);
        mTreeRect = {bx, by, bx + bw, by + bh};
        AddTexturedRect(mTreeBuf, guiPoint{bx, by}, mExpanded ? mTexMinus : mTexPlus,
                        mHoverTree ? kTreeHover : kTreeColor, 69);
        if (mExpanded) {
            // Runs from under the button to the row's bottom, where the first child's trunk takes
            // over.
            const guiPoint p[2] = {{R - 4, by + bh + 1}, {R - 4, B}};
            mLineBuf->SetLines(p, 2, kTreeColor, 69);
            mHasLines = true;
        }
    }
    // Widens the rectangle to icon, mark and name together. Mouse hover, HitTest, GetPoint and the
    // selection band all work on this larger area.
    mIconRect = Union(mIconRect, mNameRect);
    mBandBuf->mVisible = false;
    if (selected) AddSelectionBand(mBandBuf, guiRect{mIconRect.x1 - 2, T, mIconRect.x2 + 2, B}, mTexSel);
}

void GSSM_EnemyListItem::Draw() {
    // The band is drawn first so that it lies behind the icon and name. Selection is tested again
    // here, so a band built earlier disappears as soon as another location is selected.
    if (mScreen->SelectedLocation == mLocation) mBandBuf->Draw();
    mIconBuf->Draw();
    if (mHasDetails) mInfoBuf->Draw();
    mNameBuf->Draw();
    if (!mScreen->TacticalView) {
        if (mChildCount > 0) mTreeBuf->Draw();
        if (mHasLines) mLineBuf->Draw();
    }
}

// ---- list ----

bool GSSM_EnemyList::AstroSortFlag = false;

GSSM_EnemyList::GSSM_EnemyList(GSSM_EnemyListPanel* panel, GSStarMap* screen, const guiRect& rect)
    : guiList("List", panel, rect, panel), mScreen(screen) {}

// The list claims a point when a row lies there, so its empty stretches do not catch the mouse.
bool GSSM_EnemyList::HitTest(const guiPoint& a) {
    return ItemAtPoint(guiPoint{a.x - AbsRect().x1, a.y - AbsRect().y1}) != nullptr;
}

bool GSSM_EnemyList::Qualifies(ULocation* l) {
    if (!l->IsVisible()) return false;
    const int kind = l->KindIndex();
    if (!mScreen->TacticalView) return smpanels::IsAstroKind(kind);
    // In the Tactical view a celestial kind gets in when it has details to show.
    if (!smpanels::IsTacticalKind(kind) && !(smpanels::IsAstroKind(kind) && mScreen->HasDetails(l))) return false;
    bool hasRace = false;
    const int rel = GSStarMap::RelationTo(l, true, &hasRace);
    // Locations without a race pass. Those of the player's own side are refused, since Build
    // admits own kinds 12 to 14 by itself.
    return !hasRace || rel != 0;
}

GSSM_EnemyListItem* GSSM_EnemyList::FindItem(ULocation* l) const {
    if (!l) return nullptr;
    for (int i = 0; i < ItemCount(); ++i)
        if (Row(i)->Location() == l) return Row(i);
    return nullptr;
}

// Returns the top-level row that is an ancestor of the location at any depth, so a station at a
// moon hangs under the moon's planet and the tree keeps two levels. The walk starts at the parent,
// so a location never finds its own row.
GSSM_EnemyListItem* GSSM_EnemyList::FindTopAncestor(ULocation* l) const {
    if (!l) return nullptr;
    for (int i = 0; i < ItemCount(); ++i) {
        GSSM_EnemyListItem* r = Row(i);
        if (!r->TopLevel()) continue;
        for (UEntity* a = l->parent; a && a->IsKindOf(kULocation); a = a->parent)
            if (a == r->Location()) return r;
    }
    return nullptr;
}

void GSSM_EnemyList::Expand(ULocation* l) {
    GSSM_EnemyListItem* row = FindItem(l);
    if (!row) return;
    row->mExpanded = true;
    for (int i = 0; i < ItemCount(); ++i) {
        GSSM_EnemyListItem* c = Row(i);
        // Children already fully shown are left alone. One caught halfway through folding, say at
        // fade 0.6, turns round and grows from there.
        if (c->mParentItem != row || c->mFade >= 1) continue;
        c->SetVisible(true);
        c->mFadeDir = 1;
    }
    RaiseLevel(2);
}

void GSSM_EnemyList::Collapse(ULocation* l) {
    GSSM_EnemyListItem* row = FindItem(l);
    if (!row) return;
    row->mExpanded = false;
    for (int i = 0; i < ItemCount(); ++i) {
        GSSM_EnemyListItem* c = Row(i);
        // The child stays visible for now; Update hides it once the fade reaches 0.
        if (c->mParentItem == row && c->mFade > 0) c->mFadeDir = -1;
    }
    RaiseLevel(2);
}

// A negative result puts a first. It is a plain static function without access to a list, which is
// why the view comes in through AstroSortFlag.
int GSSM_EnemyList::CompareItems(guiListItem* a, guiListItem* b) {
    auto* A = static_cast<GSSM_EnemyListItem*>(a);
    auto* B = static_cast<GSSM_EnemyListItem*>(b);
    auto byPlace = [](GSSM_EnemyListItem* x, GSSM_EnemyListItem* y) {
        if (x->OwnSide() != y->OwnSide()) return x->OwnSide() ? -1 : 1;
        // Positions are marker indexes or -1, so the difference cannot overflow.
        return x->Position - y->Position;
    };
    if (!AstroSortFlag) {
        // Celestial rows go last in the Tactical view and first among equals in the Astro view.
        if (A->Celestial != B->Celestial) return A->Celestial ? 1 : -1;
        return A->Celestial ? A->Position - B->Position : byPlace(A, B);
    }
    // Climbs until both rows can be compared on the same level. Moon m of planet P against planet
    // Q becomes P against Q, so m stays within P's block; a parent comes before its own child; two
    // children of one parent are compared directly. It ends because parent rows are top level and
    // have no parent themselves.
    for (;;) {
        if (A == B) return 0;
        if (B->ParentItem() == A) return -1;
        if (A->ParentItem() == B) return 1;
        GSSM_EnemyListItem *pa = A->ParentItem(), *pb = B->ParentItem();
        if (pa && pb && pa != pb) {
            A = pa, B = pb;
        } else if ((pa != nullptr) != (pb != nullptr)) {
            if (pa) A = pa;
            else B = pb;
        } else {
            break;
        }
    }
    if (A->Celestial != B->Celestial) return A->Celestial ? -1 : 1;
    if (A->Celestial) return A->TypeId != B->TypeId ? A->TypeId - B->TypeId : A->Position - B->Position;
    return byPlace(A, B);
}

void GSSM_EnemyList::Build() {
    USystemView* view = CurrentSystemView();
    // Maps a location to its first marker: with markers 2 and 5 on the same location, emplace
    // keeps 2. Without a system view the map stays empty, and the loop below deletes every row.
    std::unordered_map<const ULocation*, int> place;
    if (view) {
        const auto& markers = view->Markers();
        place.reserve(markers.size());
        for (size_t i = 0; i < markers.size(); ++i)
            if (markers[i]->Location) place.emplace(markers[i]->Location, int(i));
    }
    // A row whose location left the view goes (the location may be gone:
    // the row must not reach it again).
    for (int i = ItemCount() - 1; i >= 0; --i)
        if (!place.count(Row(i)->Location())) delete Row(i);
    // Keeps a location from getting a second row, whether it was listed before or has several
    // markers.
    std::unordered_set<const ULocation*> listed;
    for (int i = 0; i < ItemCount(); ++i) listed.insert(Row(i)->Location());
    ULocation* createdSelected = nullptr;
    const bool tactical = mScreen->TacticalView != 0;
    if (view)
        for (int pass = 0; pass < 2; ++pass)
            for (const auto& m : view->Markers()) {
                ULocation* l = m->Location;
                if (!l || listed.count(l) || !l->IsVisible()) continue;
                const int kind = l->KindIndex();
                if (kind == 0) continue;
                bool own = false;
                if (tactical && (kind == 12 || kind == 13 || kind == 14)) {
                    bool hasRace = false;
                    own = GSStarMap::RelationTo(l, true, &hasRace) == 0 && hasRace;
                }
                // Pass 0 takes own stations, fleets and probes, pass 1 everything else that
                // qualifies. In the Astro view own stays false, so pass 0 adds nothing.
                if (own != (pass == 0) || !(own || Qualifies(l))) continue;
                AddItem(new GSSM_EnemyListItem(this, l, own));
                listed.insert(l);
                if (l == mScreen->SelectedLocation) createdSelected = l;
            }
    // Old rows need this as well as new ones, since a location's marker index can change between
    // builds. It has to precede the sort, which reads these fields.
    for (int i = 0; i < ItemCount(); ++i) {
        GSSM_EnemyListItem* r = Row(i);
        auto it = place.find(r->Location());
        r->Position = it == place.end() ? -1 : it->second;
        r->Celestial = r->Location()->typeId == kUCelestial;
        r->TypeId = r->Location()->typeId;
    }
    AstroSortFlag = !tactical;
    SortItems(CompareItems);
    // Reveal sets the countdown to 2, so it goes 1, 0, -1 and the scroll happens in the third
    // build after it, when rows have had time to unfold. The pending pointer is just compared with
    // row locations here; if no visible row matches, the request is dropped.
    if (mPending && --mCountdown < 0) {
        GSSM_EnemyListItem* r = FindItem(mPending);
        if (r && r->Visible()) ScrollToItem(r);
        mPending = nullptr;
    }
    // Comes after the countdown so that this build does not use up one of its steps.
    if (createdSelected) Reveal(createdSelected);
}

// Rows fix their place in the tree when constructed and cannot be converted to the other view.
// Fold states are lost, but Reveal unfolds the branch holding the selection.
void GSSM_EnemyList::RebuildRows() {
    DeleteAllItems();
    Build();
    Reveal(mScreen->SelectedLocation);
}

// Schedules a scroll to the location and returns the row that leads to it: its own if top level,
// otherwise the parent row, which is unfolded. A null location, or one with no such row, cancels
// any pending scroll.
GSSM_EnemyListItem* GSSM_EnemyList::Reveal(ULocation* l) {
    mCountdown = 2;
    if (!l) {
        mPending = nullptr;
        return nullptr;
    }
    GSSM_EnemyListItem* row = FindItem(l);
    if (row && row->TopLevel()) {
        mPending = l;
        return row;
    }
    GSSM_EnemyListItem* p = nullptr;
    if (row) {
        p = FindTopAncestor(l);
    } else if (l->parent && l->parent->IsKindOf(kULocation)) {
        // The location has no row of its own yet, so its direct parent's row is opened and the
        // countdown gives the missing row time to appear.
        p = FindItem(static_cast<ULocation*>(l->parent));
    } else {
        mPending = nullptr;
        return nullptr;
    }
    if (p) {
        if (!p->Expanded()) Expand(p->Location());
        mPending = l;
    } else {
        mPending = nullptr;
    }
    return p;
}

// ---- panel ----

GSSM_EnemyListPanel::GSSM_EnemyListPanel(GSStarMap* screen)
    : guiControl("ELP", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    const float W = float(screen->Width()), H = float(screen->Height());
    SetRect(guiRect{W - 182, 45, W - 2, H - 60});
    UpdateAbsoluteRect();
    // Must agree with the rectangle set above: from 45 to H - 60 leaves H - 105, or 663 on a 768
    // pixel screen.
    const float w = 180, h = H - 105;
    auto* bar = new guiQuarnScrollBar(GuiBarRightListB, "SB", this, guiRect{w - 16, 0, w, h}, this);
    const float bw = bar->Rect().x2 - bar->Rect().x1;
    // The bar may end up with a width of its own, so it is aligned to the right again using that.
    // A 12 pixel bar takes 168 to 180 and leaves the list 168.
    bar->SetRect(guiRect{w - bw, 0, w, h});
    bar->UpdateAbsoluteRect();
    mBar = bar;
    mList = new GSSM_EnemyList(this, screen, guiRect{0, 0, w - bw, h});
    mList->SetScrollBar(bar);
    mList->SyncScrollBar();
    screen->Controls().Add(this);
}

// The panel itself takes no hits, so its empty area does not cover what lies behind; the list
// tests its own points.
bool GSSM_EnemyListPanel::HitTest(const guiPoint&) { return false; }

void GSSM_EnemyListPanel::OnUpdate(float, bool before) {
    // Building on the early call alone removes rows of vanished locations before a later row
    // update can read them.
    if (before) mList->Build();
}

QUARN_DEFINE_TYPE_TAG(GSSM_EnemyListBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_EnemyListHead)
QUARN_DEFINE_TYPE_TAG(GSSM_EnemyList)
QUARN_DEFINE_TYPE_TAG(GSSM_EnemyListPanel)
