/*
 * Turns the craft groups of one launcher into a row of cells. SetSquadron reads mSquadron, fixes
 * the cell width and the panel rectangle and ends with a first OnUpdate. OnUpdate copies hull and
 * ammunition of the launched groups into mBars, mAmmo1 and mAmmo2 and sets mDirty; Rebuild lays
 * those values out in vertex buffers and OnDraw draws them, all three running over mCells. The
 * information button stands in the screen's control list and toggles the objectives panel, so the
 * panel shows, places and hides it by hand.
 */
#include "screens/tactical/panels/squadronpanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/objectivespanel.h"
#include "screens/tactical/panels/panelsupport.h"
#include "tactics/devices/tdevice.h"
#include "tactics/ship/tship.h"
#include "tactics/weapons/tshot.h"
#include "tactics/weapons/tweapon.h"
#include "universe/utypes.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSTacSquadronPanel)
QUARN_DEFINE_TYPE_TAG(GSTacSP_InfoBtn)

namespace {

constexpr const char* kSquadronpanelFile = "GSTacSquadronPanel";

DTexture* SquadronTex(const std::string& leaf, const char* field, unsigned line) {
    return PanelTexture(("Gui\\Tactics\\OwnShipPanel\\" + leaf).c_str(), field, kSquadronpanelFile, line);
}

// The n-th launched craft group of the launcher (its shots that carry a
// craft), or null.
TShot* LaunchedGroup(const TWeapon* w, int n) {
    // The counter drops just for shots with a Body, so other shots take no cell. With shots (no
    // Body), A, B and n = 1, A lowers n to 0 and B is returned.
    for (TShot* s = w->Shots.First; s; s = s->NextShot)
        if (s->Body && n-- == 0) return s;
    return nullptr;
}

// The craft's first and second weapons (null when it has fewer).
void CraftWeapons(const TShip* craft, TWeapon** first, TWeapon** second) {
    *first = *second = nullptr;
    // Follows the device list's own order and stops at the second weapon; later weapons get no
    // ammunition line.
    for (TDevice* d = craft->FirstDevice(); d; d = d->Next) {
        TWeapon* w = d->Category == 1 ? d->AsTWeapon() : nullptr;
        if (!w) continue;
        if (!*first)
            *first = w;
        else if (w != *first) {
            *second = w;
            return;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- the information button

GSTacSP_InfoBtn::GSTacSP_InfoBtn(GSTacSquadronPanel* panel)
    : guiStateButton("SqPnlInfoBtn", nullptr, guiRect{0, 0, 10, 10}, nullptr), mPanel(panel) {
    mTex[0] = SquadronTex("infobtn", "tex", __LINE__);
    mTex[1] = SquadronTex("infobtnhover", "texhover", __LINE__);
    mTex[2] = SquadronTex("infobtnsel", "texsel", __LINE__);
    mTex[3] = SquadronTex("info_icon", "texicon", __LINE__);
    // The button joins the screen's controls, not the panel's, so it needs its own Show, Hide and
    // SetRect calls from the panel.
    panel->Owner()->Controls().Add(this);
}

GSTacSP_InfoBtn::~GSTacSP_InfoBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSTacSP_InfoBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Looks 0 and 1 share the normal texture, 2 and 4 the selected one, and look 3 takes the hover
    // one. Look 0 also goes without the icon.
    static const int kTexOfLook[5] = {0, 0, 2, 1, 2};
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mTex[kTexOfLook[s]];
        mLooks[s].Icon = s == 0 ? nullptr : mTex[3];
    }
    mIconHighlight = true;
    // Keeps the corner but replaces the constructor's 10 by 10 size with that of the normal
    // texture; SetSquadron preserves the current size when it moves the button.
    mRect = guiRect{mRect.x1, mRect.y1, mRect.x1 + PanelTexW(mTex[0]), mRect.y1 + PanelTexH(mTex[0])};
    UpdateAbsoluteRect();
}

void GSTacSP_InfoBtn::OnClick() {
    if (GSTacObjectivesPanel::Instance) GSTacObjectivesPanel::Instance->Toggle();
}

// The state is read from the objectives panel itself, so the button also follows when that panel
// is opened or closed by other means.
bool GSTacSP_InfoBtn::IsChecked() { return GSTacObjectivesPanel::Instance && GSTacObjectivesPanel::Instance->IsOpen(); }

// ---------------------------------------------------------------- the panel

GSTacSquadronPanel::GSTacSquadronPanel(GSTactical* screen)
    : guiControl("SquadronPanel", nullptr, guiRect{2000, 0, 2100, 10}, screen), mScreen(screen) {
    screen->Controls().Add(this);
    mTexPanelBkgI = SquadronTex("panelbkgi", "mTexPanelBkgI", __LINE__);
    mTexPanelBkgC = SquadronTex("panelbkgc", "mTexPanelBkgC", __LINE__);
    mTexPanelBkgH = SquadronTex("panelbkgh", "mTexPanelBkgH", __LINE__);
    mTexPanelBkgV = SquadronTex("panelbkgv", "mTexPanelBkgV", __LINE__);
    // Two text buffers per cell: line k of cell i is mText[2 * i + k].
    for (guiVertexBuffer*& b : mText) b = new guiVertexBuffer(true, 40, 60, GuiTriangleList);
    for (guiVertexBuffer*& b : mIcons) b = new guiVertexBuffer(true, 4, GuiTriangleFan);
    // The bars are created without a parent; this panel sets their values, rebuilds, draws and
    // deletes them itself.
    for (guiQuarnProgressBar*& b : mBars) {
        b = new guiQuarnProgressBar(guiRect{0, 0, 100, 10});
        b->LoadTextures(1);
    }
    UpdateAbsoluteRect();
    mInfoButton = new GSTacSP_InfoBtn(this);
    mInfoButton->CreateBuffers();
    mInfoButton->Hide(false);
}

GSTacSquadronPanel::~GSTacSquadronPanel() {
    for (guiVertexBuffer*& b : mText) delete b, b = nullptr;
    for (guiVertexBuffer*& b : mIcons) delete b, b = nullptr;
    for (guiQuarnProgressBar*& b : mBars) delete b, b = nullptr;
    for (DTexture** t : {&mTexPanelBkgI, &mTexPanelBkgC, &mTexPanelBkgH, &mTexPanelBkgV, &mCraftIcon})
        GuiReleaseTexture(*t);
}

int GSTacSquadronPanel::CountCells() const {
    if (!mSquadron) return 0;
    const UDeviceType* t = mSquadron->DevType();
    const int n = std::max(0, mSquadron->GetCount());
    const int dec = t ? t->v.weapon.CountDec : 0;
    // Rounds up so that a partly filled last group still gets a cell: 7 craft in groups of 3 give
    // (7 + 2) / 3 = 3 cells. With a CountDec of 1 or less each craft counts as its own group.
    const int cells = dec > 1 ? (n + dec - 1) / dec : n;
    // Room for five cells: a larger launcher shows its first five groups.
    return std::min(cells, kMaxCells);
}

void GSTacSquadronPanel::SetSquadron() {
    if (!mSquadron) {
        Hide(false);
        return;
    }
    // mCraftIcon holds one reference, so the previous squadron's icon is given back before another
    // is fetched.
    GuiReleaseTexture(mCraftIcon);
    const int cls = mSquadron->TravelPhase().Effect;
    if (Universe && cls >= 0 && cls < kShipClassCount && !Universe->ShipClasses[cls].GUIIcon.empty() && DS)
        mCraftIcon = DTexture::GetTexture(DS, Universe->ShipClasses[cls].GUIIcon.c_str());
    mCells = CountCells();
    // The icon plus a gap of 4, but at least 40: an icon 50 wide gives cells of 54, one 30 wide
    // gives 40. The icon must be loaded by now, as the height below depends on it too.
    mCellWidth = std::max(PanelTexW(mCraftIcon) + 4, 40.0f);
    const float Hs = float(mScreen->Height());
    const float barH = mBars[0]->mRect.y2 - mBars[0]->mRect.y1;
    // The left edge is at 12 and the cells have 6 of padding on both sides, so three cells of 54
    // end at 12 + 12 + 162 = 186. The height leaves room for both ammunition lines even if a craft
    // has fewer weapons.
    mRect = guiRect{12, Hs - (barH + PanelTexH(mCraftIcon) + 2 + 2 + (PanelTextHeight() + 2) * 2 + 12),
                    12 + 12 + float(mCells) * mCellWidth, Hs};
    UpdateAbsoluteRect();
    mDirty = true;
    Show(false);
    // Placed after mRect is final, since the button hangs on the panel's lower right corner. In
    // multiplayer it is neither shown nor moved.
    if (!TacMultiplayer()) {
        mInfoButton->Show(false);
        const float w = mInfoButton->Rect().x2 - mInfoButton->Rect().x1;
        const float h = mInfoButton->Rect().y2 - mInfoButton->Rect().y1;
        mInfoButton->SetRect(guiRect{mRect.x2 + 4, mRect.y2 - 25, mRect.x2 + 4 + w, mRect.y2 - 25 + h});
        mInfoButton->UpdateAbsoluteRect();
    }
    // Fills bars and ammunition for this squadron at once instead of leaving the previous values
    // until the next update.
    OnUpdate(0, true);
}

void GSTacSquadronPanel::Hide(bool animate) {
    guiControl::Hide(animate);
    if (mInfoButton) mInfoButton->Hide(false);
}

void GSTacSquadronPanel::OnUpdate(float, bool) {
    if (!mSquadron) return;
    mCells = CountCells();
    for (int i = 0; i < mCells; ++i) {
        TShot* c = LaunchedGroup(mSquadron, i);
        guiQuarnProgressBar& bar = *mBars[i];
        // The bar shows the hull that is left, 1 minus the damage fraction. A cell whose group is
        // not launched shows a full bar.
        const float v = c && c->Body ? std::min(1 - HullDamageFraction(c->Body), bar.mMaximum)
                                     : std::min(1.0f, bar.mMaximum);
        const float f = bar.mMaximum > 0 ? v / bar.mMaximum : 0.0f;
        if (v != bar.mValue) bar.mDirty = true;
        bar.mValue = v;
        bar.mState = f < 0.33333f ? GuiGaugeCritical : f < 0.66666f ? GuiGaugeWarning : GuiGaugeNormal;
        // -1 means there is no such weapon; Rebuild and OnDraw skip the line then. An empty weapon
        // has 0 and keeps its line.
        mAmmo1[i] = mAmmo2[i] = -1;
        if (c && c->Body) {
            TWeapon *a = nullptr, *b = nullptr;
            CraftWeapons(c->Body, &a, &b);
            if (a) mAmmo1[i] = int(a->Ammo());
            if (b) mAmmo2[i] = int(b->Ammo());
        }
    }
    mDirty = true;
}

void GSTacSquadronPanel::Rebuild() {
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1;
    mBox.Clear();
    mBox.AddFramedBox(mAbsRect, guiRect{PanelTexW(mTexPanelBkgC) / 2, PanelTexH(mTexPanelBkgC) / 2, PanelTexW(mTexPanelBkgC) / 2,
                                        PanelTexH(mTexPanelBkgC) / 2},
                      mTexPanelBkgC, mTexPanelBkgH, mTexPanelBkgV, mTexPanelBkgI, PanelTexW(mTexPanelBkgH), PanelTexH(mTexPanelBkgV),
                      PanelTexW(mTexPanelBkgI), PanelTexH(mTexPanelBkgI), 0xFFFFFFFFu);
    static const uint32_t kColours[2] = {0xCCFFFFFFu, 0xCCBAE0F9u};
    const float th = PanelTextHeight();
    for (int i = 0; i < mCells; ++i) {
        const float v = x1 + 6 + float(i) * mCellWidth;
        if (mCraftIcon) AddTexturedRect(mIcons[i], guiPoint{v, y1 + 6}, mCraftIcon, 0xFFFFFFFFu, 71);
        guiQuarnProgressBar& bar = *mBars[i];
        const float bh = bar.mRect.y2 - bar.mRect.y1;
        // Bar edges are rounded to whole pixels, while the icon and the text keep the unrounded
        // cell position.
        const float top = std::round(y1 + 6 + PanelTexH(mCraftIcon) + 2);
        bar.SetRect(guiRect{std::round(v), top, std::round(v + mCellWidth - 4), top + bh});
        bar.mDirty = true;
        bar.Rebuild();
        mAmmoText[i].clear();
        float lineTop = top + bh + 4;
        const int values[2] = {mAmmo1[i], mAmmo2[i]};
        for (int k = 0; k < 2; ++k) {
            // Emptied before the check, so a line whose weapon is gone leaves no old text in its
            // buffer.
            EmptyBuffer(mText[2 * i + k]);
            if (values[k] < 0) continue;
            char line[24];
            // The {1} is a colour code for SetColorCodedText, not part of the number. Ammunition
            // of 12 and 4 leaves "1: {1}12|2: {1}4" in mAmmoText.
            std::snprintf(line, sizeof line, "%d: {1}%i", k + 1, values[k]);
            if (PanelFont())
                mText[2 * i + k]->SetColorCodedText(guiRect{v, lineTop, v + mCellWidth, lineTop + th + 2}, line,
                                                    kColours, 2, PanelFont());
            if (!mAmmoText[i].empty()) mAmmoText[i] += "|";
            mAmmoText[i] += line;
            lineTop += th + 2;
        }
    }
    mDirty = false;
}

void GSTacSquadronPanel::OnDraw(int) {
    mBox.Draw();
    for (int i = 0; i < mCells; ++i) {
        if (mCraftIcon) mIcons[i]->Draw();
        if (mAmmo1[i] >= 0) mText[2 * i]->Draw();
        if (mAmmo2[i] >= 0) mText[2 * i + 1]->Draw();
        mBars[i]->Draw();
    }
}
