/*
 * Runs the star map screen: it keeps one icon per location marker of the current system, tracks
 * the selection and turns mouse and key input into camera moves, panel changes and screen
 * switches. In each update's before pass UpdateIcons syncs the icons with the view's markers, lays
 * them out and merges crowded ones into their parents, after which the selection marker takes its
 * place from the selected icon. Rebuild then fills vertex buffers from that state and OnDraw draws
 * them. Clicks on icons go through SelectLocation, which keeps the info, details and list panels
 * and the view's own selection in step.
 */
#include "screens/starmap/gsstarmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>
#include <unordered_set>

#include "astron/acelestial.h"
#include "astron/asystem.h"
#include "basic/core/error.h"
#include "game/neighbours.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gdialogwnd.h"
#include "screens/frame/gingamemenu.h"
#include "screens/starmap/gssmpanels.h"
#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/panels/sminfo.h"
#include "screens/starmap/panels/smobjects.h"
#include "script/texts.h"
#include "universe/ulocation.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

int32_t TacticalPendingMode = 0;

namespace {


GVSpace* View() { return WorldView(); }

// Null without a world view or without a system in it, so each caller tests the result and does
// nothing in that case.
ASystem* RealSystem() {
    GVSpace* v = View();
    return v && v->aSystem ? v->aSystem->Real() : nullptr;
}

// A location without a marker gives a record with Exists false, which Layout treats as on screen.
// The box size is the marker's pick box, which Layout uses to size the click area of a celestial
// body.
GSSMMarker ReadViewMarker(ULocation* location) {
    GSSMMarker r;
    ALocation* a = ASystem::MarkerOf(location);
    if (!a) return r;
    r.Exists = true;
    r.OnScreen = a->Renderable != 0;
    r.X = a->ScreenPoint.x;
    r.Y = a->ScreenPoint.y;
    r.BoxW = a->PickMax.x - a->PickMin.x;
    r.BoxH = a->PickMax.y - a->PickMin.y;
    // Magnified near a small body, only what shares the focus's system shows.
    if (ASystem* s = a->aSystem; r.OnScreen && s && s->Scale > 1.0f) {
        // With nothing focused, or a focus that has no location, every marker of the magnified
        // system counts as off screen.
        ULocation* focus = s->Focused ? s->Focused->Location : nullptr;
        if (!focus || !IsInSameSystem(location, focus)) r.OnScreen = false;
    }
    return r;
}

// The type is checked before the cast, so a null pointer or another kind of entity simply gives
// false.
bool IsSun(UEntity* e) { return e && e->typeId == kUCelestial && static_cast<UCelestial*>(e)->Type == kSun; }

DTexture* IconTexture(const char* file, const char* field) {
    char name[96];
    std::snprintf(name, sizeof name, "gui\\starmap\\icons\\%s", file);
    return StarMapTexture(name, field);
}

}  // namespace

// ---- camera ----

void GSSMCamera::Orbit(float time, float pitch, float yaw, float zoom) {
    if (ASystem* s = RealSystem()) s->Rig.Orbit(time, pitch, yaw, zoom);
}

void GSSMCamera::Roll(float time, float delta) {
    ASystem* s = RealSystem();
    if (!s) return;
    // Free mode is switched off before the roll is set. The target is counted from the present
    // roll, not from the end of a roll still running, so quick repeated calls do not add up to the
    // sum of their deltas.
    s->Rig.SetFreeMode(false);
    const Vector3 now = s->Rig.RollMotion.Position;
    s->Rig.RollMotion.MoveTo(time, MakeVector(0, 0, now.z + delta), MakeVector(0, 0, 0));
}

void GSSMCamera::FocusCentre(float time) {
    if (GVSpace* v = View(); v && v->aSystem) v->aSystem->FocusCentre(time);
}

void GSSMCamera::FocusLocation(ULocation* location, float time) {
    if (GVSpace* v = View(); v && v->aSystem) v->aSystem->FocusLocation(location, time);
}

// ---- location icons ----

GSSM_LocationIcon::GSSM_LocationIcon(GSStarMap* screen, ULocation* location, int index)
    : guiControl(("LocIcon" + std::to_string(index)).c_str(), nullptr, guiRect{0, 0, 32, 32}, nullptr),
      mScreen(screen), mLocation(location) {
    // Four vertices and six indices make one quad. The icon owns this buffer and one per badge,
    // and deletes them in its destructor.
    mIconBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    for (guiVertexBuffer*& b : mBadgeBuf) b = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    screen->Controls().Add(this);
    mAlpha = 0;
    Hide(false);
}

GSSM_LocationIcon::~GSSM_LocationIcon() {
    delete mIconBuf;
    for (guiVertexBuffer* b : mBadgeBuf) delete b;
}

void GSSM_LocationIcon::GetTooltip(const guiPoint&, my_string& out) { out = mLocation->DisplayText(); }

// A round icon is hit within half its height of the centre: on a 100 by 100 rectangle the corner,
// about 71 away, misses the radius of 50. Otherwise the right and bottom edges lie outside, so two
// touching rectangles do not both claim a point.
bool GSSM_LocationIcon::HitTest(const guiPoint& p) {
    const guiRect& r = AbsRect();
    if (mRound) {
        const float cx = (r.x1 + r.x2) / 2, cy = (r.y1 + r.y2) / 2;
        return std::hypot(p.x - cx, p.y - cy) <= (r.y2 - r.y1) / 2;
    }
    return p.x >= r.x1 && p.x < r.x2 && p.y >= r.y1 && p.y < r.y2;
}

void GSSM_LocationIcon::Show(bool animate) {
    // The fade runs in OnUpdate: 0.5 s from transparent to opaque.
    const int32_t before = Visibility();
    // Showing an icon that is fading out is allowed, and mAlpha is kept when animating, so the
    // fade turns round from its present value instead of jumping.
    if (before != GuiHidden && before != GuiHiding) return;
    SetVisibility(animate ? GuiShowing : GuiShown);
    if (!animate) mAlpha = 1;
    OnVisibilityChanged();
}

// An animated hide only sets the state; OnUpdate lowers mAlpha and sets GuiHidden once it reaches
// zero. The immediate form clears mAlpha here so that a later fade-in starts transparent.
void GSSM_LocationIcon::Hide(bool animate) {
    if (Visibility() != GuiShown && Visibility() != GuiShowing) return;
    if (animate) {
        SetVisibility(GuiHiding);
        OnVisibilityChanged();
    } else {
        guiControl::Hide(false);
        mAlpha = 0;
    }
}

bool GSSM_LocationIcon::OnMouseMove(const guiPoint& p, int32_t) {
    const bool hover = HitTest(p);
    // Rebuild brightens a hovered icon, so it must run again when the hover changes, but not on
    // each move within the icon.
    if (hover != mHover) {
        mHover = hover;
        SetDirty();
        if (hover && mLocation->typeId == kUCelestial)
            if (ALocation* a = ASystem::MarkerOf(mLocation)) a->ResetHighlight();
    }
    return true;
}

bool GSSM_LocationIcon::OnMouseLeave() {
    mHover = false;
    SetDirty();
    return true;
}

bool GSSM_LocationIcon::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code == 1) {
        mScreen->SelectLocation(mLocation, false);
        return true;
    }
    // The right button is accepted without acting: GSStarMap::DispatchButtonDown has already noted
    // the press for a camera drag before passing the message on.
    return code == 2;
}

bool GSSM_LocationIcon::OnDoubleClick(const guiPoint&, uint8_t button, int32_t) {
    if (button != 1) return false;
    mScreen->SelectLocation(mLocation, true);
    return true;
}

void GSSM_LocationIcon::OnUpdate(float dt, bool before) {
    // Updates come in a before and an after pass; counting dt in both would halve the fade time.
    // With dt at 0.05 each step is 0.1, so a full fade takes about ten frames.
    if (!before) return;
    if (Visibility() == GuiShowing) {
        mAlpha += dt / 0.5f;
        if (mAlpha >= 1) mAlpha = 1, SetVisibility(GuiShown);
    } else if (Visibility() == GuiHiding) {
        mAlpha -= dt / 0.5f;
        if (mAlpha <= 0) mAlpha = 0, SetVisibility(GuiHidden);
    }
}

int GSSM_LocationIcon::BadgeCount() const { return int(std::count(mBadges, mBadges + starmap::kBadges, true)); }

// Called by UpdateIcons for every icon in each before pass, ahead of MergeIcons. It recomputes
// position, colour and flags from the marker and clears the badges, which MergeIcons then sets
// afresh.
void GSSM_LocationIcon::Layout() {
    const GSSMMarker m = GSStarMap::ReadMarker(mLocation);
    mOnScreen = m.Exists ? m.OnScreen : true;
    mRound = false;
    // Both flags start as opposites, but MergeIcons later clears only mOnScreen. Both false
    // therefore means the icon is in view and merged into its parent.
    mOffScreen = !mOnScreen;
    const int kind = mLocation->KindIndex();
    // A kind outside the table gets no texture; the rectangle then falls back to 32 by 32 and no
    // quad is drawn.
    mTex = kind > 0 && kind < starmap::kKinds ? mScreen->KindTex(0, kind) : nullptr;
    mColor = mLocation->IsKindOf(kUArtificial) ? mScreen->LocationColor(mLocation) : starmap::kColorRaceless;
    mCentre = {m.X, m.Y};
    mProjectedWidth = m.BoxW;
    const float tw = mTex ? TexImageWidth(mTex) : 32, th = mTex ? TexImageHeight(mTex) : 32;
    guiRect r{mCentre.x - tw / 2, mCentre.y - th / 2, mCentre.x + tw / 2, mCentre.y + th / 2};
    if (mLocation->typeId == kUCelestial) {
        // A body that looks larger than its icon is clicked on its disc. With an icon 32 wide, a
        // 200 by 160 box gives b = 120 and a round area of that diameter; a 40 by 40 box gives 30
        // and keeps the icon's rectangle.
        const float b = 0.75f * std::min(m.BoxW, m.BoxH);
        if (tw < b) {
            mRound = true;
            r = {mCentre.x - b / 2, mCentre.y - b / 2, mCentre.x + b / 2, mCentre.y + b / 2};
        }
    }
    SetRect(r);
    UpdateAbsoluteRect();
    std::fill(mBadges, mBadges + starmap::kBadges, false);
}

bool GSSM_LocationIcon::DrawsQuad() const {
    // A body 24 or more wide is recognisable by itself, so its icon appears only under the mouse.
    // Other locations draw theirs at any size.
    return mLocation->typeId != kUCelestial || mProjectedWidth < 24 || mHover;
}

void GSSM_LocationIcon::Rebuild() {
    mDirty = false;
    const uint32_t alpha = uint32_t(std::clamp(mAlpha, 0.0f, 1.0f) * 255.0f);
    // The fade replaces the top byte of the colour, so an alpha value already in mColor has no
    // effect.
    uint32_t colour = (mColor & 0x00ffffffu) | alpha << 24;
    const bool selected = mScreen->SelectedLocation == mLocation;
    if (selected && mHover)
        colour = ScaleColorRGB(colour, 2.5f);
    else if (selected || mHover)
        colour = ScaleColorRGB(colour, 1.5f);
    mIconBuf->mVisible = false;
    if (mTex) AddTexturedRectCentered(mIconBuf, mCentre, mTex, colour, 69);
    const int n = BadgeCount();
    // k numbers the badges that are set, while b runs over all of them. Two set badges thus take
    // places 0 and 1 of 2 whatever their indices, leaving no gap.
    int k = 0;
    for (int b = 0; b < starmap::kBadges; ++b) {
        mBadgeBuf[b]->mVisible = false;
        if (!mBadges[b]) continue;
        guiPoint at;
        starmap::BadgeCentre(mCentre.x, mCentre.y, k++, n, &at.x, &at.y);
        if (DTexture* t = mScreen->BadgeTex(b))
            AddTexturedRectCentered(mBadgeBuf[b], at, t, (starmap::kBadgeColor[b] & 0x00ffffffu) | alpha << 24, 69);
    }
}

void GSSM_LocationIcon::OnDraw(int phase) {
    if (phase != 0) return;
    if (mTex && DrawsQuad()) mIconBuf->Draw();
    for (int b = 0; b < starmap::kBadges; ++b)
        if (mBadges[b] && mScreen->BadgeTex(b)) mBadgeBuf[b]->Draw();
}

// ---- the screen ----

GSStarMap* GSStarMap::Instance = nullptr;
// Layout reads markers through this pointer, and Camera() prefers CameraOverride when it is set,
// so both can be replaced without a world view.
GSSMMarker (*GSStarMap::ReadMarker)(ULocation*) = ReadViewMarker;
GSSMCamera* GSStarMap::CameraOverride = nullptr;

GSStarMap::GSStarMap(guiMessageSource* source) : GSBase("GSStarMap", source) {
    ResetInGameScreenState();
    TacticalPendingMode = 0;
    if (MainCursor >= 0 && MainCursor < MouseDefs.Count()) SetCursor(MainCursor);
    mTexSelect = StarMapTexture("Icons\\Strategy\\kijeloles", "mTexSelect");
    mMarkerBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    // Unlike the game this checks every kind and badge texture: a missing
    // one would otherwise be drawn as nothing valid.
    for (int k = 1; k < starmap::kKinds; ++k) {
        // Kind 0 means no icon, so the loop starts at 1. Set 0 holds the small icons and set 1 the
        // big ones; sets 2 and 3 are loaded just for the kinds whose tables name a file, and
        // LocationIcon falls back when an entry is null.
        mKindTex[0][k] = IconTexture(starmap::kKindIcon32[k], "mKindTex[0][k]");
        mKindTex[1][k] = IconTexture(starmap::kKindIconBig[k], "mKindTex[1][k]");
        if (starmap::kKindIconOwnBig[k])
            mKindTex[2][k] = IconTexture(starmap::kKindIconOwnBig[k], "mKindTex[2][k]");
        if (starmap::kKindIconHostileBig[k])
            mKindTex[3][k] =
                IconTexture(starmap::kKindIconHostileBig[k], "mKindTex[3][k]");
    }
    for (int b = 0; b < starmap::kBadges; ++b)
        mBadgeTex[b] = IconTexture(starmap::kBadgeTexture[b], "mBadgeTex[i]");

    mActSys = new GSSM_ActSys(this);
    mEnemyHead = new GSSM_EnemyListHead(this);
    mEnemyPanel = new GSSM_EnemyListPanel(this);
    mInfoPanel = new GSSM_InfoPanel(this);
    mDetailsPanel = new GSSM_DetailsPanel(this);
    mCmdBar = new GSSM_CmdBar(this);
    mSolSystems = new GSSM_SolSystems(this);
    mSolSystems->Fill();
    mDiary = new GSSM_Diary(this);
    // TacticalView follows from the diary, so the diary must exist by now. The list is rebuilt
    // after the value is set, as ResetPanels does when it changes it.
    TacticalView = mDiary->FullyShown() ? 0 : 1;
    mEnemyPanel->RebuildList();
    // Set once all the panels exist, because the static HidePanels and ShowPanels reach them
    // through Instance without testing them.
    Instance = this;
    mDiary->ApplyReopen();
    if (EditorMode()) ResetPanels();
}

GSStarMap::~GSStarMap() {
    delete mMarkerBuf;
    // Another star map may have taken over Instance by now; its pointer must stay.
    if (Instance == this) Instance = nullptr;
    for (int k = 0; k < starmap::kKinds; ++k)
        for (auto& set : mKindTex) GuiReleaseTexture(set[k]);
    for (DTexture*& t : mBadgeTex) GuiReleaseTexture(t);
    GuiReleaseTexture(mTexSelect);
}

bool GSStarMap::EditorMode() const { return gvSpace && gvSpace->StarMapEditor; }

// A menu that is still fading in or out counts as shown.
bool GSStarMap::MenuShown() const { return mIngameMenu && mIngameMenu->Visibility() != GuiHidden; }

GSSMCamera& GSStarMap::Camera() { return CameraOverride ? *CameraOverride : mDefaultCamera; }

void GSStarMap::HidePanels() {
    GSStarMap* s = Instance;
    if (!s) return;
    ResetInGameScreenState();
    TacticalPendingMode = 0;
    if (!s->EditorMode()) s->mInputDelay = 1.0f;
    // OnDraw returns at once while this is set, and OpenIngameMenu refuses to open.
    s->mPanelsHidden = true;
    for (guiControl* c : {static_cast<guiControl*>(s->mInfoPanel), static_cast<guiControl*>(s->mCmdBar),
                          static_cast<guiControl*>(s->mEnemyHead), static_cast<guiControl*>(s->mEnemyPanel),
                          static_cast<guiControl*>(s->mSolSystems), static_cast<guiControl*>(s->mDetailsPanel),
                          static_cast<guiControl*>(s->mDiary)})
        c->Hide(false);
    s->SetDirty();
    s->Rebuild();
}

// Does nothing without a current map. The details and diary panels, which HidePanels also hid,
// stay closed until they are asked for.
void GSStarMap::ShowPanels() {
    GSStarMap* s = Instance;
    if (!s) return;
    if (!s->EditorMode()) s->mInputDelay = 1.0f;
    s->mPanelsHidden = false;
    s->mInfoPanel->Show(false);
    s->mCmdBar->Show(false);
    s->mEnemyHead->Show(false);
    s->mEnemyPanel->Show(false);
    s->mEnemyPanel->RebuildList();
    s->mSolSystems->Show(false);
    s->SetDirty();
}

void GSStarMap::ResetPanels() {
    if (!EditorMode()) mInputDelay = 1.0f;
    mPanelsHidden = false;
    mInfoPanel->Show(false);
    mCmdBar->Show(false);
    // Hides commands 0 to 6, leaving command 7, back, as the one button on the bar.
    for (int c = 0; c < 7; ++c)
        if (GSSM_CmdBtn* b = mCmdBar->Button(c)) b->Hide(false);
    mEnemyHead->Show(false);
    mEnemyPanel->Show(false);
    mEnemyPanel->RebuildList();
    mSolSystems->Show(false);
    if (TacticalView == 1) {
        TacticalView = 0;
        mEnemyPanel->RebuildList();
    }
    SetDirty();
}

// Gives 3 when there is no race, no universe or a race number out of range. The table is read by
// row and column: playerRow takes the player's relation to the location's race, otherwise that
// race's relation to the player, and the two may differ. hasRace is set before the range checks,
// so it can be true together with 3.
int GSStarMap::RelationTo(ULocation* location, bool playerRow, bool* hasRace) {
    const bool raced = location && location->race;
    if (hasRace) *hasRace = raced;
    if (!raced || !Universe) return 3;
    const int pr = Universe->PlayersRace, lr = location->race->ID;
    if (pr < 0 || pr >= kRaceCount || lr < 0 || lr >= kRaceCount) return 3;
    return playerRow ? Universe->Relations[pr][lr] : Universe->Relations[lr][pr];
}

uint32_t GSStarMap::LocationColor(ULocation* location) {
    bool hasRace = false;
    const int rel = RelationTo(location, true, &hasRace);
    return starmap::LocationColorFor(hasRace, location ? location->KindIndex() : 0, rel);
}

DTexture* GSStarMap::LocationIcon(ULocation* location) {
    const int kind = location ? location->KindIndex() : 0;
    if (kind <= 0 || kind >= starmap::kKinds) return nullptr;
    DTexture* t = mKindTex[1][kind];
    // These two kinds have variants by relation: 0 takes the own icon and 2 the hostile one, while
    // 1 and 3 keep the plain big icon. A missing variant falls back to the small icon of the kind.
    if (kind == 12 || kind == 13) {
        bool hasRace = false;
        const int rel = RelationTo(location, true, &hasRace);
        if (hasRace && rel == 0) t = mKindTex[2][kind];
        else if (hasRace && rel == 2) t = mKindTex[3][kind];
    }
    return t ? t : mKindTex[0][kind];
}

bool GSStarMap::HasDetails(ULocation* location) {
    if (!location) return false;
    const char* name = location->Name.c_str();
    // A question, not a text shown: a location without details logs no
    // missing text.
    auto probe = [](const std::string& id) { return ProbeText(id.c_str()); };
    // The text for the present episode and mission is tried before the general one. A lookup that
    // returns the id itself counts as a miss, hence the comparison.
    std::string id = starmap::DetailsIdSpecific(Story().ActEpisode, Story().ActMission, name);
    const char* t = probe(id);
    if (!t || strcasecmp(t, id.c_str()) == 0) {
        id = starmap::DetailsIdGeneral(name);
        t = probe(id);
    }
    return starmap::IsRealText(t, id.c_str());
}

// A null location clears the selection: the details close unless they show a diary entry, and the
// info panel is not told, so it receives no new location. The camera moves only when focus is set.
void GSStarMap::SelectLocation(ULocation* location, bool focus) {
    // A station, field or gate picked up with Ctrl+P moves under the
    // location selected next.
    mEditor.CompleteMove(location);
    // A diary entry's details are not about the selection: they stay (the
    // map that reopens the diary selects a location at once).
    if (mDetailsPanel->FullyShown() && mDetailsPanel->DiaryEntry()) {
    } else if (location && HasDetails(location) && mDetailsPanel->FullyShown())
        mDetailsPanel->ShowLocation(location);
    else
        mDetailsPanel->Hide(false);
    SelectedLocation = location;
    if (location) mInfoPanel->ShowLocation(location);
    if (ASystem* s = RealSystem()) s->Selected = ASystem::MarkerOf(location);
    mEnemyPanel->Reveal(location);
    if (location && focus) Camera().FocusLocation(location, 0.5f);
}

GSSM_LocationIcon* GSStarMap::FindIcon(ULocation* location) const {
    for (int i = 0; i < mIconCount; ++i)
        if (mIcons[i]->Location() == location) return mIcons[i];
    return nullptr;
}

// Entries at and above mIconCount are left stale and must not be read. The next UpdateIcons
// creates icons again from the markers, so callers need not refill the array.
void GSStarMap::DeleteIcons() {
    for (int i = 0; i < mIconCount; ++i) delete mIcons[i];
    mIconCount = 0;
}

// Creates, removes, lays out and merges, in that order. Without a view the marked set is empty, so
// every icon goes and the selection is cleared.
void GSStarMap::UpdateIcons() {
    USystemView* view = CurrentSystemView();
    std::unordered_set<const ULocation*> marked;
    if (view)
        for (const auto& m : view->Markers())
            if (m->Location) marked.insert(m->Location);
    // Creation, in marker order, up to 100 icons.
    if (view)
        for (const auto& m : view->Markers()) {
            if (mIconCount == starmap::kMaxIcons) break;
            ULocation* l = m->Location;
            // Visibility is tested only when an icon is created; an existing icon stays as long as
            // its marker does and its kind is not 0.
            if (!l || !l->IsVisible() || l->KindIndex() == 0 || FindIcon(l)) continue;
            // With nothing selected, the first location about to get an icon becomes the
            // selection, without moving the camera.
            if (!SelectedLocation) SelectLocation(l, false);
            mIcons[mIconCount] = new GSSM_LocationIcon(this, l, mIconCount);
            ++mIconCount;
        }
    // Removal: kind 0 now, or the location left the view (it may be gone:
    // its pointer is only compared).
    int kept = 0;
    for (int i = 0; i < mIconCount; ++i) {
        GSSM_LocationIcon* icon = mIcons[i];
        // The order of the two tests matters: KindIndex may be called only on a location still in
        // the set, since one that left the view may already be deleted.
        if (!marked.count(icon->Location()) || icon->Location()->KindIndex() == 0) {
            delete icon;
            continue;
        }
        // Closes the gaps while keeping the order: if B goes from A, B, C, then C moves to slot 1
        // and the count becomes 2.
        mIcons[kept++] = icon;
    }
    mIconCount = kept;
    if (SelectedLocation && !marked.count(SelectedLocation)) SelectedLocation = nullptr;
    // All centres must be current before MergeIcons runs, as it measures distances between icons.
    for (int i = 0; i < mIconCount; ++i) mIcons[i]->Layout();
    MergeIcons();
}

// Works in two passes. The first settles which icons merge into their parent and starts the fades;
// the second gives each merged icon's badge to an ancestor, which needs the flags of all icons to
// be final.
void GSStarMap::MergeIcons() {
    for (int i = 0; i < mIconCount; ++i) {
        GSSM_LocationIcon* icon = mIcons[i];
        if (icon->OnScreenFlag()) {
            UEntity* parent = icon->Location()->parent;
            if (parent && parent->IsKindOf(kULocation))
                if (GSSM_LocationIcon* p = FindIcon(static_cast<ULocation*>(parent)))
                    if (std::hypot(p->CentreX() - icon->CentreX(), p->CentreY() - icon->CentreY()) < 10.0f)
                        icon->SetOnScreenFlag(false);
        }
        // An icon leaving the view vanishes at once, while merging and reappearing fade. Fades
        // start only from the settled states GuiShown and GuiHidden, so an icon that changes its
        // mind midway first finishes the fade it is in.
        if (icon->OffScreenFlag()) {
            icon->SetAlpha(0);
            icon->Hide(false);
        } else if (!icon->OnScreenFlag()) {
            if (icon->Visibility() == GuiShown) {
                icon->SetAlpha(1);
                icon->Hide(true);
            }
        } else if (icon->Visibility() == GuiHidden) {
            icon->SetAlpha(0);
            icon->Show(true);
        }
    }
    for (int i = 0; i < mIconCount; ++i) {
        GSSM_LocationIcon* icon = mIcons[i];
        if (icon->OnScreenFlag() || icon->OffScreenFlag()) continue;
        GSSM_LocationIcon* host = nullptr;
        UEntity* a = icon->Location()->parent;
        // Climbs past ancestors that are merged or off screen to the nearest one on screen. A ship
        // merged into a station that is itself merged into a planet puts its badge on the planet.
        // An ancestor without an icon ends the search.
        for (; a && a->IsKindOf(kULocation); a = a->parent) {
            GSSM_LocationIcon* ai = FindIcon(static_cast<ULocation*>(a));
            if (!ai) break;
            if (ai->OnScreenFlag()) {
                host = ai;
                break;
            }
        }
        // After the break a is the host's own location, so this keeps badges off a sun.
        if (!host || IsSun(a)) continue;
        ULocation* l = icon->Location();
        bool hasRace = false;
        // Reads the relation of the location's race to the player, the opposite direction to
        // LocationColor.
        const int rel = RelationTo(l, false, &hasRace);
        const int badge = starmap::BadgeFor(l->KindIndex(), l->DetectionLevel, hasRace, rel);
        if (badge >= 0) host->SetBadge(badge);
    }
    for (int i = 0; i < mIconCount; ++i) mIcons[i]->SetDirty();
}

void GSStarMap::ToggleDiary() {
    if (mDiary->FullyShown()) {
        mDiary->Hide(true);
    } else {
        // Opening the diary closes the details; closing it leaves them alone.
        mDiary->Show(true);
        mDetailsPanel->Hide(false);
    }
}

void GSStarMap::HideDiaryAndDetails() {
    if (mDiary->FullyShown()) mDiary->Hide(true);
    mDetailsPanel->Hide(false);
}

void GSStarMap::OpenFleetScreen() {
    if (TheGame) TheGame->RestartTiming = true;
    GVSpace* v = View();
    if (!v || (TheGame && TheGame->HiddenWindow) || v->ScreenState() == 20) return;
    // The switch deletes the active screen: it runs at the next frame, not
    // inside the handler of the screen that asked for it.
    RunLater([] {
        // The view is fetched and its state tested again because a frame may have passed since the
        // request, and the view may be gone or the fleet screen already active.
        if (GVSpace* w = View(); w && w->ScreenState() != 20) w->SetScreen(20, false);
    });
}

void GSStarMap::StartMission() {
    HideDiaryAndDetails();
    LogPrint("star map: entering the mission (\"MissionEnter\")");
    RunLater([] { Story().EnterMission(); });
}

void GSStarMap::Show(bool animate) {
    if (!EditorMode()) mInputDelay = 1.0f;
    GSBase::Show(animate);
}

// Only remembers where the press happened; DispatchMove starts the drag. One press can arrive here
// from both DispatchButtonDown and OnButtonDown, and the second call just stores the values again.
void GSStarMap::CameraPress() {
    mLastMouse = mMouse;
    if (!mCameraDrag) mPressPending = true;
}

bool GSStarMap::DispatchMove() {
    const guiPoint p{mCurMsg.X, mCurMsg.Y};
    const int32_t mods = mCurMsg.Modifiers;
    if (!InputBlocked()) {
        if (!mCameraDrag) {
            if ((mods & GuiModRightButton) && mPressPending &&
                std::hypot(p.x - mLastMouse.x, p.y - mLastMouse.y) >= 5.0f) {
                // A drag needs 5 pixels of travel, so a move of 3 by 4 is just enough and a slight
                // tremble is not. mLastMouse stays at the press point, so the next move also
                // applies the distance covered so far.
                mCameraDrag = 1;
                mPressPending = false;
                ReleaseInput();
            }
        } else {
            const float dx = p.x - mLastMouse.x, dy = p.y - mLastMouse.y;
            // The left button held as well zooms, Ctrl rolls, and otherwise the drag orbits, in
            // that order of preference. 400 pixels of orbit make half a turn.
            if (mods & GuiModLeftButton) {
                Camera().Orbit(0.5f, 0, 0, dy / 70.0f);
            } else if (mods & GuiModCtrl) {
                // The sign comes from dx, or from dy when dx is 0, and the amount from the whole
                // distance. A move of -30 by 40 gives -50 / 200 of pi, an eighth of a turn
                // backwards.
                const float s = dx != 0 ? (dx > 0 ? 1.0f : -1.0f) : (dy > 0 ? 1.0f : dy < 0 ? -1.0f : 0.0f);
                Camera().Roll(0.5f, s * std::hypot(dx, dy) / 200.0f * kPi);
            } else {
                Camera().Orbit(0.5f, dy / 400.0f * kPi, dx / 400.0f * kPi, 0);
            }
            // Each move applies just the step since the previous one.
            mLastMouse = p;
        }
    }
    return GSBase::DispatchMove();
}

bool GSStarMap::DispatchButtonDown() {
    // Noted before the message is dispatched, so a right press that lands on an icon or panel can
    // start a drag too.
    if (mCurMsg.Code == 2 && !InputBlocked()) CameraPress();
    return GSBase::DispatchButtonDown();
}

bool GSStarMap::OnButtonDown(const guiPoint&, uint8_t key, int32_t mods) {
    if (InputBlocked()) return false;
    const int32_t code = ComposeKeyCode(key, mods);
    const bool editor = EditorMode();
    switch (code) {
        case 1: return true;
        case 2: CameraPress(); return true;
        case 8: Camera().FocusCentre(0.5f); return true;
        case 'D':
            // In the editor the D, F and M keys are still taken but do nothing, and they do not
            // reach mEditor.
            if (!editor) ToggleDiary();
            return true;
        case 'F':
            if (!editor) OpenFleetScreen();
            return true;
        case 'M':
            if (!editor) StartMission();
            return true;
        default: return mEditor.OnKey(code, editor);
    }
}

bool GSStarMap::OnButtonUp(const guiPoint&, uint8_t code, int32_t) {
    if (InputBlocked()) return false;
    if (code == 1) return true;
    if (code != 2) return false;
    mPressPending = false;
    if (mCameraDrag) {
        // The drag released the input when it began, so the control under the mouse is looked up
        // again at its end.
        UpdateHover();
        mCameraDrag = 0;
    }
    return true;
}

bool GSStarMap::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind != 1) return false;
    // While input is blocked the wheel is still reported as handled. A delta of 120 gives a zoom
    // step of -0.3.
    if (!InputBlocked()) Camera().Orbit(0.5f, 0, 0, delta.y / -400.0f);
    return true;
}

void GSStarMap::OnUpdate(float dt, bool before) {
    if (before) {
        if (mInputDelay > 0) mInputDelay -= dt;
        UpdateIcons();
        // Looked up after UpdateIcons, which may have deleted or moved the icon.
        if (GSSM_LocationIcon* sel = FindIcon(SelectedLocation)) {
            mMarkerX = sel->CentreX();
            mMarkerY = sel->CentreY();
        } else {
            // A negative x means no marker; OnDraw and Rebuild both test for it. A selected icon
            // whose centre lies left of the screen loses its marker the same way.
            mMarkerX = -1000;
        }
        if (EditorMode()) {
            mEditor.Tick(dt);
            if (TheGame && TheGame->Screen) mEditor.PrintStatus(TheGame->Screen, TheGame->DS, 14, 40, 14);
        }
        mMarkerAngle += dt * 0.3f;
        if (mMarkerAngle > kTwoPi) mMarkerAngle -= kTwoPi;
        // The marker pulses between 0xa0 and 0xff alpha, 0.4 s each way.
        mMarkerPulse = std::fmod(mMarkerPulse + dt, 0.8f);
        // Rises from 0 to 1 and falls back: at 0.1 s f is 0.25 and the alpha 183, at 0.6 s f is
        // 0.5 and the alpha 207.
        const float f = mMarkerPulse < 0.4f ? mMarkerPulse / 0.4f : (0.8f - mMarkerPulse) / 0.4f;
        mMarkerColor = uint32_t(160.0f + 95.0f * f) << 24 | 0x00ffffffu;
        SetDirty();
    }
    GSBase::OnUpdate(dt, before);
}

void GSStarMap::OnDraw(int phase) {
    if (mPanelsHidden) return;
    if (phase == 0 && !MenuShown() && mMarkerX >= 0) mMarkerBuf->Draw();
    GSBase::OnDraw(phase);
}

void GSStarMap::Rebuild() {
    mMarkerBuf->mVisible = false;
    if (mMarkerX >= 0 && mTexSelect) {
        const guiPoint c{mMarkerX, mMarkerY};
        AddTexturedRectCentered(mMarkerBuf, c, mTexSelect, mMarkerColor, 69);
        // The quad is refilled unrotated above, so the full angle is applied each time rather than
        // a step. For a quarter turn about (100, 50) the last row becomes (150, -50), and the
        // corner (110, 50) lands on (100, 60), while the centre stays put.
        const float ca = std::cos(mMarkerAngle), sa = std::sin(mMarkerAngle);
        // Turn about the marker's centre: move it to the origin, rotate, move back.
        const float m[4][4] = {{ca, sa, 0, 0},
                               {-sa, ca, 0, 0},
                               {0, 0, 1, 0},
                               {c.x - c.x * ca + c.y * sa, c.y - c.x * sa - c.y * ca, 0, 1}};
        mMarkerBuf->Transform(m);
    }
    GSBase::Rebuild();
}

void GSStarMap::GetTutorialMargins(GRect4& out) { out = GRect4{100, 100, 100, 100}; }
void GSStarMap::GetDialogMargins(GRect4& out) { out = GRect4{100, 100, 100, 100}; }

void GSStarMap::OpenIngameMenu() {
    if (mPanelsHidden) return;
    // The button release may go to the menu instead of the map, so a drag in progress is ended
    // here.
    mCameraDrag = 0;
    mPressPending = false;
    UpdateHover();
    // The picture of the next save game.
    if (TheGame) TheGame->TakeMiniShot();
    // Remembers the tutorial window only if it is visible now, and otherwise clears the old value.
    // The window hooks may be unset, so each is tested before it is called.
    SavedTutorialWnd = mTutorialWnd && ScreenWindows().TutorialVisible && ScreenWindows().TutorialVisible(mTutorialWnd)
                           ? mTutorialWnd
                           : nullptr;
    if (mDialogWnd && ScreenWindows().HideDialog) ScreenWindows().HideDialog(mDialogWnd);
    // The star map keeps the game running behind its menu.
    mIngameMenu->Open();
}

CCosmic* GSStarMap::SkyOverride = nullptr;

CCosmic* GSStarMap::EditorSky() { return SkyOverride ? SkyOverride : SystemEditorHost::EditorSky(); }

void GSStarMap::EditorDropping() {
    // Icons keep plain pointers to their locations, so they are deleted before the editor drops
    // those objects.
    DeleteIcons();
}

void GSStarMap::EditorObjectsChanged() {
    // The next UpdateIcons makes new icons from the changed markers; the list has no such
    // per-frame refresh here and is rebuilt at once.
    DeleteIcons();
    mEnemyPanel->RebuildList();
}

QUARN_DEFINE_TYPE_TAG(GSStarMap)
QUARN_DEFINE_TYPE_TAG(GSSM_LocationIcon)
