// The own ship panel's frame: the panel with its shown ships and its
// stacking, the head (caption, icons, hull and shield bars, crew strip),
// the collapse switch, the captain's portrait and the crew cards.
#include "screens/tactical/panels/ownshippanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/textkeylog.h"
#include "basic/render/dtexture.h"
#include "basic/render/dspace.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "screens/tactical/gstactical.h"
#include "screens/tactical/gstacticalstate.h"
#include "screens/tactical/panels/panelsupport.h"
#include "script/texts.h"
#include "tactics/devices/tdevice.h"
#include "tactics/scene/tscene.h"
#include "tactics/ship/tbattle.h"
#include "tactics/ship/tship.h"
#include "universe/uship.h"
#include "universe/unpc.h"
#include "universe/utypes.h"

// Shows the given ships at the bottom left of the battle screen, in a stack that grows upward from
// the lower edge. SetShips stores the ships and calls Arrange, which has the head reload its icons
// and crew and report its height, then places the support, torpedo and behaviour panels below it.
// Collapsing takes the support and torpedo panels out of the stack, so a change of that flag needs
// an Arrange to take effect. Between selections, OnUpdate compares the bar values and marks
// changes dirty; Rebuild refills the vertex buffers and OnDraw draws them. The crew cards are
// controls of the screen, not children of the panel, so they must be hidden separately.
QUARN_DEFINE_TYPE_TAG(GSTacOwnShipPanel)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_Head)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_SwitchBtn)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_NPCBtn)
QUARN_DEFINE_TYPE_TAG(GSTacOSP_NPCPanel)

namespace {

constexpr const char* kOwnshippanelFile = "GSTacOwnShipPanel";
constexpr const char* kDir = "Gui\\Tactics\\OwnShipPanel\\";

// Callers pass their own __LINE__, so PanelTexture is given the line of the load and not one
// inside this helper. The joined path is a temporary that dies when the call returns.
DTexture* Tex(const char* leaf, const char* field, unsigned line) {
    return PanelTexture((std::string(kDir) + leaf).c_str(), field, kOwnshippanelFile, line);
}

void Empty(guiVertexBuffer* b) { EmptyBuffer(b); }

// The face the local player chose, as its multiplayer player record
// carries it; none without a record.
DTexture* LocalPlayerFace() {
    // The function may be unset, which counts as -1. Index 0 is a valid face, so only a negative
    // index means none.
    const auto face = ShellNeighbours().OwnPlayerFace;
    const int index = face ? face() : -1;
    return index >= 0 ? FaceTexture(index) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- the switch

GSTacOSP_SwitchBtn::GSTacOSP_SwitchBtn(GSTacOSP_Head* head)
    : guiStateButton("SwitchBtn", head, guiRect{0, 0, 10, 10}, head), mPanel(head->Panel()) {
    mTexUp = Tex("switchbtnup", "texup", __LINE__);
    mTexDown = Tex("switchbtndown", "texdown", __LINE__);
    SetTooltipKeys(this, "tactt_osp_switch");
}

GSTacOSP_SwitchBtn::~GSTacOSP_SwitchBtn() {
    GuiReleaseTexture(mTexUp);
    GuiReleaseTexture(mTexDown);
}

void GSTacOSP_SwitchBtn::SetupStates() {
    guiStateButton::SetupStates();
    mLooks[1].Background = mLooks[3].Background = mTexUp;
    mLooks[2].Background = mLooks[4].Background = mTexDown;
    // The switch takes the size of the up picture in every state. The head reads this height as
    // the distance from its own top to its framed box, so a taller picture makes the whole head
    // taller.
    mRect = guiRect{0, 0, PanelTexW(mTexUp), PanelTexH(mTexUp)};
    UpdateAbsoluteRect();
}

// Arrange is what applies the new flag: it recomputes the panel's height, shows or hides the two
// middle panels and moves the behaviour panel up or down.
void GSTacOSP_SwitchBtn::OnClick() {
    mPanel->SetCollapsed(!mPanel->Collapsed());
    mPanel->Arrange();
}

// Checked means expanded, the opposite of the flag it reads.
bool GSTacOSP_SwitchBtn::IsChecked() { return !mPanel->Collapsed(); }

// ---------------------------------------------------------------- the portrait

GSTacOSP_NPCBtn::GSTacOSP_NPCBtn(GSTacOSP_Head* head)
    : guiStateButton("NPCBtn", head, guiRect{0, 0, 10, 10}, head), mPanel(head->Panel()), mHead(head) {
    mTexNorm = Tex("npcbtn", "texnorm", __LINE__);
    mTexHover = Tex("npcbtnsel", "texhover", __LINE__);
    mPortrait = new guiVertexBuffer(true, 8, 21, GuiTriangleList);
}

GSTacOSP_NPCBtn::~GSTacOSP_NPCBtn() {
    delete mPortrait;
    GuiReleaseTexture(mTexNorm);
    GuiReleaseTexture(mTexHover);
}

void GSTacOSP_NPCBtn::SetupStates() {
    guiStateButton::SetupStates();
    for (int s : {0, 1, 2}) mLooks[s].Background = mTexNorm;
    for (int s : {3, 4}) mLooks[s].Background = mTexHover;
    // Look 0 shares the normal picture but is drawn at alpha 0xC0, that is 192 of 255 or about
    // three quarters opaque.
    mLooks[0].BackgroundColor = 0xC0FFFFFFu;
    mRect = guiRect{128, 22, 128 + PanelTexW(mTexNorm), 22 + PanelTexH(mTexNorm)};
    UpdateAbsoluteRect();
}

// The face is cleared first, so a missing ship, ship record or captain leaves none. In multiplayer
// the player's chosen face takes the captain's place. The face texture is only borrowed: the
// destructor releases the two button pictures but not this one.
void GSTacOSP_NPCBtn::UpdatePortrait() {
    mFace = nullptr;
    if (TShip* s = mPanel->Ship()) {
        if (TacMultiplayer())
            mFace = LocalPlayerFace();
        else if (s->uShip && s->uShip->Captain)
            mFace = FaceTexture(s->uShip->Captain->Face);
    }
    mDirty = true;
}

bool GSTacOSP_NPCBtn::OnMouseEnter() {
    guiStateButton::OnMouseEnter();
    mHead->PlaceCrewPanels();
    return true;
}

bool GSTacOSP_NPCBtn::OnMouseLeave() {
    guiStateButton::OnMouseLeave();
    mHead->HideCrewPanels();
    return true;
}

void GSTacOSP_NPCBtn::OnDraw(int phase) {
    guiStateButton::OnDraw(phase);
    // The shape has no vertices until the first Rebuild, so there is nothing to draw before then.
    if (phase == 1 && mPortrait->mVtxCnt > 0) mPortrait->Draw();
}

void GSTacOSP_NPCBtn::Rebuild() {
    guiStateButton::Rebuild();
    // The face fills the button less a pixel each side, its top right
    // corner cut off diagonally over three pixels.
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1, x2 = mAbsRect.x2, y2 = mAbsRect.y2;
    // Each row is x, y, u, v. Vertex 3 is the inner point beside the cut corner, and vertices 1
    // and 4 are the ends of the diagonal. The texture steps of 0.12 and 0.88 match the three pixel
    // cut exactly when the face is 25 pixels wide and high (3 / 25 = 0.12); change them together
    // with the offsets.
    const float v[8][4] = {{x1 + 1, y1 + 1, 0, 0},     {x2 - 4, y1 + 1, 0.88f, 0},   {x1 + 1, y1 + 4, 0, 0.12f},
                           {x2 - 4, y1 + 4, 0.88f, 0.12f}, {x2 - 1, y1 + 4, 1, 0.12f}, {x1 + 1, y2 - 1, 0, 1},
                           {x2 - 4, y2 - 1, 0.88f, 1},   {x2 - 1, y2 - 1, 1, 1}};
    // Seven triangles of three indices, matching the 21 indices and 7 primitives set below.
    // Triangle 1, 3, 4 is the one under the diagonal. Both winding directions occur, so the shape
    // needs drawing without back-face culling.
    static const uint16_t kTris[21] = {0, 1, 2, 1, 2, 3, 1, 3, 4, 2, 3, 5, 3, 5, 6, 3, 4, 6, 4, 6, 7};
    // The face shows in its own colours; without one (a ship with no
    // captain) the untextured shape is drawn in its vertex colour: a dark
    // empty frame, not a white box.
    const uint32_t colour = mFace ? 0xFFFFFFFFu : 0xA0000000u;
    for (int i = 0; i < 8; ++i) mPortrait->Vertices[i] = guiVertex{v[i][0], v[i][1], colour, v[i][2], v[i][3]};
    for (int i = 0; i < 21; ++i) mPortrait->Indices[i] = kTris[i];
    mPortrait->mVtxCnt = 8;
    mPortrait->mIdxCnt = 21;
    mPortrait->mPrimCnt = 7;
    mPortrait->mTexture = mFace;
    mPortrait->mBlend = mFace ? 65 : 66;
    mPortrait->mVisible = true;
    mPortrait->mDirty = true;
}

// ---------------------------------------------------------------- crew cards

GSTacOSP_NPCPanel::GSTacOSP_NPCPanel(int index, GSTacOwnShipPanel* panel)
    : guiControl(("NPCPanel" + std::to_string(index)).c_str(), nullptr, guiRect{0, 0, 10, 10}, nullptr),
      mIndex(index),
      mPanel(panel) {
    mCaptions[0] = GetText("taccap_NPC_Military");
    mCaptions[1] = GetText("taccap_NPC_Science");
    mCaptions[2] = GetText("taccap_NPC_Engineering");
    mTexBkg = Tex("NPCPanelBkg", "mTexBkg", __LINE__);
    for (int i = 0; i < 3; ++i) mImages.Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    // Buffer 0 holds the name, 1 to 3 the row captions and 4 to 6 the skill values. Rebuild
    // depends on this split through its indices 1 + r and 4 + r, and on the limits of 16 and 4
    // characters.
    mText[0] = PanelTextBuffer(kNameChars);
    for (int i = 1; i < 4; ++i) mText[i] = PanelTextBuffer(16);
    for (int i = 4; i < 7; ++i) mText[i] = PanelTextBuffer(4);
    // The card has no parent, so it joins the screen's list of controls, and that list frees it.
    panel->Owner()->Controls().Add(this);
    Hide(false);
}

GSTacOSP_NPCPanel::~GSTacOSP_NPCPanel() {
    for (guiVertexBuffer*& b : mText) delete b, b = nullptr;
    GuiReleaseTexture(mTexBkg);
    GuiReleaseTexture(mTexRank);
}

float GSTacOSP_NPCPanel::CardHeight() const { return PanelTexH(mTexBkg); }

// Gives the card to a crew member, or empties it when npc is null; an empty card neither rebuilds
// nor draws. The pointer is kept and read again in Rebuild, so the crew member must outlive its
// use here.
void GSTacOSP_NPCPanel::SetNPC(UNPC* npc) {
    mNPC = npc;
    // The old rank icon goes before a new one is fetched, or its reference would be lost. The face
    // is merely forgotten, since the card does not own it.
    GuiReleaseTexture(mTexRank);
    mTexFace = nullptr;
    if (npc) {
        mTexFace = ::FaceTexture(npc->Face);
        mTexRank = RankIconTexture(npc->Rank);
    }
    // Cards stack upward from 220 pixels above the screen's bottom, 8 pixels apart. On a 768 pixel
    // screen with a 72 pixel background, card 0 starts at 548 and card 1 at 468. The left edge,
    // 186, lies 12 pixels right of the panel's edge at 174.
    const float top = mPanel->ScreenHeight() - 220 - (PanelTexH(mTexBkg) + 8) * float(mIndex);
    mRect = guiRect{186, top, 186 + PanelTexW(mTexBkg), top + PanelTexH(mTexBkg)};
    UpdateAbsoluteRect();
    mDirty = true;
}

void GSTacOSP_NPCPanel::Rebuild() {
    mDirty = false;
    if (!mNPC) return;
    const float x1 = mAbsRect.x1, y1 = mAbsRect.y1;
    AddTexturedRect(mImages.At(0), guiPoint{x1, y1}, mTexBkg, 0xFFFFFFFFu, 69);
    if (mTexRank)
        AddTexturedRect(mImages.At(1), guiPoint{x1 + PanelTexW(mTexBkg) - 6 - PanelTexW(mTexRank), y1 + 1}, mTexRank, 0xFFFFFFFFu, 69);
    else
        Empty(mImages.At(1));
    if (mTexFace)
        AddTexturedRectScaled(mImages.At(2), guiRect{x1 + 7, y1 + 20, x1 + 39, y1 + 52}, mTexFace, 0xFFFFFFFFu, 69);
    else
        Empty(mImages.At(2));
    // The name is cut to the size its text buffer was made with. The check sees the name as
    // stored, before the upper-casing.
    mName = std::string(mNPC->GetName()).substr(0, kNameChars);
    CheckShownName(mName.c_str(), "crew name");
    UpperCaseText(mName);
    guiFont* font = PanelFont();
    if (!font) return;
    mText[0]->SetWrappedText(guiPoint{x1 + 19, y1 + 3}, mName.c_str(), 0xCCFFFFFFu, font, PanelTexW(mTexBkg) - 23, '@',
                             nullptr);
    // Rows: military (skill 1), science (skill 3), engineering (skill 2).
    static const int kSkillOfRow[3] = {0, 2, 1};
    // The skill order differs from the row order: row 1 shows Skill[2] and row 2 shows Skill[1].
    // Captions follow the rows, so reordering them means changing the index table too.
    static const float kRowTop[3] = {30, 42, 54};
    for (int r = 0; r < 3; ++r) {
        mText[1 + r]->SetTextRight(guiPoint{x1 + 125, y1 + kRowTop[r]}, mCaptions[r].c_str(), 0xCCFFFFFFu, font, 16);
        char value[8];
        std::snprintf(value, sizeof value, "%i", int(mNPC->Skill[kSkillOfRow[r]]));
        // Centres the number near 141 pixels from the card's left edge while starting it on a
        // whole pixel offset. A 15 pixel wide value gives floor(141 - 7.5 + 0.5) = 134, so its
        // centre is kept as 141.5 plus x1.
        const float x = std::floor(141 - float(font->Measure(value, -1)) / 2 + 0.5f) + x1;
        mValueCentre[r] = x + float(font->Measure(value, -1)) / 2;
        mText[4 + r]->SetText(guiPoint{x, y1 + kRowTop[r]}, value, 0xCCBAE0F9u, font, 4);
    }
}

void GSTacOSP_NPCPanel::OnDraw(int phase) {
    if (phase != 0 || !mNPC) return;
    mImages.At(0)->Draw();
    if (mTexRank) mImages.At(1)->Draw();
    if (mTexFace) mImages.At(2)->Draw();
    for (guiVertexBuffer* b : mText) b->Draw();
}

// ---------------------------------------------------------------- the head

GSTacOSP_Head::GSTacOSP_Head(GSTacOwnShipPanel* panel)
    : guiControl("Head", panel, guiRect{0, 0, 162, 10}, panel), mPanel(panel) {
    mTexPanelBkgI = Tex("panelbkgi", "mTexPanelBkgI", __LINE__);
    mTexPanelBkgC = Tex("panelbkgc", "mTexPanelBkgC", __LINE__);
    mTexPanelBkgH = Tex("panelbkgh", "mTexPanelBkgH", __LINE__);
    mTexPanelBkgV = Tex("panelbkgv", "mTexPanelBkgV", __LINE__);
    mTexNPCIcon = Tex("NPCIcon", "mTexNPCIcon", __LINE__);
    mLine = new guiVertexBuffer(true, 2, GuiLineList);
    mCrewStrip = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mCaption = PanelTextBuffer(32);
    mClassIconVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mRankIconVb = new guiVertexBuffer(true, 4, GuiTriangleFan);
    mSwitch = new GSTacOSP_SwitchBtn(this);
    mSwitch->CreateBuffers();
    mPortrait = new GSTacOSP_NPCBtn(this);
    mPortrait->CreateBuffers();
    // The card index fixes its place in the stack, so it must match the position in mCards.
    for (int i = 0; i < kCards; ++i) mCards[i] = new GSTacOSP_NPCPanel(i, panel);
    mHullBar.LoadTextures(1);
    mShieldBar.LoadTextures(3);
}

GSTacOSP_Head::~GSTacOSP_Head() {
    delete mLine;
    delete mCrewStrip;
    delete mCaption;
    delete mClassIconVb;
    delete mRankIconVb;
    for (DTexture** t : {&mTexPanelBkgI, &mTexPanelBkgC, &mTexPanelBkgH, &mTexPanelBkgV, &mTexNPCIcon, &mTexClass,
                         &mTexRank})
        GuiReleaseTexture(*t);
    // The cards are top-level controls of the screen: the screen's list
    // frees them.
}

// Tests that a shield device is present, not that it works: a ship with a broken shield keeps its
// bar, and OnUpdate sets that bar to zero.
bool GSTacOSP_Head::ShowsShieldBar() const {
    TShip* s = mPanel->Ship();
    return s && s->ShieldDevice;
}

// Gives the ship's name when Ship() returns one, otherwise a group number or a count of ships.
// Group number 0 stands for no group.
std::string GSTacOSP_Head::Caption() const {
    if (TShip* s = mPanel->Ship()) {
        CheckShownName(ShipShownName(s), "ship name");
        return ShipShownName(s);
    }
    // The format comes from the text table and must hold exactly one integer placeholder. A result
    // over 127 characters is cut off.
    char buf[128];
    if (mPanel->GroupNumber() != 0)
        std::snprintf(buf, sizeof buf, GetText("taccap_OSP_HdrGrp"), mPanel->GroupNumber());
    else
        std::snprintf(buf, sizeof buf, GetText("taccap_OSP_HdrMulti"), int(mPanel->Ships().size()));
    return buf;
}

// Reloads everything that depends on the shown ship and returns the head's full height, which
// Arrange needs before it can place anything else. It also requests a rebuild of the fixed parts,
// so it must run whenever the panel moves or its ships change.
float GSTacOSP_Head::UpdateContent() {
    mRebuild = true;
    mCrewCount = 0;
    // Both icons are read further down, for heights and for drawing, even when no new one is
    // loaded, so this code relies on the release leaving the pointers null.
    GuiReleaseTexture(mTexClass);
    GuiReleaseTexture(mTexRank);
    const float switchH = mSwitch->Rect().y2 - mSwitch->Rect().y1;
    if (TShip* s = mPanel->Ship()) {
        const UShipClass* cls = s->uShip ? s->uShip->Class : nullptr;
        if (cls && !cls->GUIIcon.empty() && DS) mTexClass = DTexture::GetTexture(DS, cls->GUIIcon.c_str());
        UNPC* captain = s->uShip ? s->uShip->Captain : nullptr;
        mTexRank = RankIconTexture(GetRankIdx(captain));
        const float barH = mHullBar.mRect.y2 - mHullBar.mRect.y1;
        const float extra = s->ShieldDevice ? (mShieldBar.mRect.y2 - mShieldBar.mRect.y1) + 2 : 0.0f;
        // The 22 pixels are 17 above the icons, 2 between icons and hull bar and 3 at the bottom,
        // matching the offsets in Rebuild. An 8 pixel bar and 16 pixel icons give 46; a shield bar
        // of 8 adds 10 with its gap, making 56.
        mContentHeight = barH + std::max(PanelTexH(mTexRank), PanelTexH(mTexClass)) + 22 + extra;
        mTotalHeight = mContentHeight + switchH;
        // Hides every card and not just the used ones: mCrewCount is already zero here, so
        // HideCrewPanels would reach none of the previous ship's cards.
        for (GSTacOSP_NPCPanel* c : mCards) c->Hide(false);
        // The crew first, the captain last; six cards at most, so a crowd
        // beside the captain gives up its last members, never the captain.
        const int room = captain ? kCards - 1 : kCards;
        if (s->uShip && s->uShip->children)
            for (UEntity* e = s->uShip->children->first; e; e = e->next) {
                // The ship's children can be other things than crew, so the type is checked before
                // the cast below. The captain is skipped because he gets his card after the loop.
                if (!e->IsKindOf(kUNPC) || e == captain) continue;
                if (mCrewCount >= room) {
                    LogPrint("battle screen: ship \"%s\" has more crew than the panel shows", s->GetName());
                    break;
                }
                mCards[mCrewCount++]->SetNPC(static_cast<UNPC*>(e));
            }
        // With two crew members the captain gets card 2. Higher indices stand higher on the
        // screen, so his card tops the stack.
        if (captain) mCards[mCrewCount++]->SetNPC(captain);
        for (int i = mCrewCount; i < kCards; ++i) mCards[i]->SetNPC(nullptr);
        mPortrait->Show(false);
        // In multiplayer the portrait shows the player's face instead of the captain's, and the
        // button is disabled.
        mPortrait->SetEnabled(!TacMultiplayer());
        mPortrait->UpdatePortrait();
        // The bars follow the new ship at the next update.
        mHullBar.mValue = -1;
        mShieldBar.mValue = -1;
    } else {
        // Without a single ship only the caption row remains; 14 is also the offset of the line
        // that Rebuild draws under the caption.
        mContentHeight = 14;
        mTotalHeight = 14 + switchH;
        mPortrait->Hide(false);
        for (GSTacOSP_NPCPanel* c : mCards) c->Hide(false);
    }
    mRect.x2 = mRect.x1 + 162;
    mRect.y2 = mRect.y1 + mTotalHeight;
    UpdateAbsoluteRect();
    mDirty = true;
    return mTotalHeight;
}

// Covers the cards in use; UpdateContent has already hidden the rest.
void GSTacOSP_Head::HideCrewPanels() {
    for (int i = 0; i < mCrewCount; ++i) mCards[i]->Hide(false);
}

// Shows the cards in use at the height that suits the current layout. They start 130 pixels above
// the screen's bottom when the panel is collapsed and PanelMode is 0, and 220 above it otherwise.
// On a 768 pixel screen card 0 then starts at 638 or 548.
void GSTacOSP_Head::PlaceCrewPanels() {
    const bool lower = TacState.PanelMode != 0;
    const float offset = mPanel->Collapsed() && !lower ? -130.0f : -220.0f;
    const float Hs = mPanel->ScreenHeight();
    for (int i = 0; i < mCrewCount; ++i) {
        GSTacOSP_NPCPanel* c = mCards[i];
        const float top = Hs + offset - (c->CardHeight() + 8) * float(i);
        // A card that already stands right is not moved or marked dirty, which spares rebuilding
        // its texts each time the mouse enters the portrait.
        if (c->Rect().y1 != top) {
            const float h = c->Rect().y2 - c->Rect().y1;
            c->SetRect(guiRect{c->Rect().x1, top, c->Rect().x2, top + h});
            c->UpdateAbsoluteRect();
            c->SetDirty();
        }
        c->Show(false);
    }
    // Remembers the mode the cards were placed for, so that OnUpdate can tell when they need
    // placing again.
    mPanelsShiftedFor = lower;
}

void GSTacOSP_Head::OnUpdate(float, bool before) {
    if (!before) return;
    TShip* s = mPanel->Ship();
    if (!s) return;
    const bool lower = TacState.PanelMode != 0;
    // PanelMode can change while the cards are open, and no mouse event would then move them.
    // Testing card 0 is enough, as the cards in use are shown and hidden together.
    if (mCrewCount > 0 && mCards[0]->Visibility() == GuiShown && lower != mPanelsShiftedFor) {
        HideCrewPanels();
        PlaceCrewPanels();
    }
    // The bar shows what is left of the hull: damage of 0.4 gives 0.6, which is a warning. Below
    // 0.33333 it turns critical, and from 0.66666 up it is normal.
    const float v = 1 - HullDamageFraction(s);
    if (v != mHullBar.mValue) {
        mHullBar.mValue = std::min(v, 1.0f);
        mHullBar.mState = v < 0.33333f ? GuiGaugeCritical : v < 0.66666f ? GuiGaugeWarning : GuiGaugeNormal;
        mHullBar.mDirty = true;
        mDirty = true;
    }
    if (TShield* sh = s->ShieldDevice) {
        const UDeviceType* t = sh->DevType();
        const float maxI = t ? t->v.shield.MaxIntegrity : 0.0f;
        // Integrity 150 of 200 gives 0.75. A shield that does not work, has no device type or has
        // a maximum of zero reads as 0, which also avoids the division by zero.
        const float value = HasWorkingShield(s) && maxI > 0 ? std::max(0.0f, sh->Integrity / maxI) : 0.0f;
        if (value != mShieldBar.mValue) {
            mShieldBar.mValue = std::min(value, 1.0f);
            mShieldBar.mState = GuiGaugeNormal;
            mShieldBar.mDirty = true;
            mDirty = true;
        }
    }
}

void GSTacOSP_Head::Rebuild() {
    const float x1 = mAbsRect.x1, x2 = mAbsRect.x2, y2 = mAbsRect.y2;
    // T is the top of the framed box. The strip between the head's own top and T belongs to the
    // collapse switch.
    const float T = mAbsRect.y1 + (mSwitch->Rect().y2 - mSwitch->Rect().y1);
    TShip* s = mPanel->Ship();
    const float iconH = std::max(PanelTexH(mTexRank), PanelTexH(mTexClass));
    // Frame, caption, line and icons are refilled only after UpdateContent asked for it. A changed
    // bar value also marks the head dirty, but then just the bars below are rebuilt.
    if (mRebuild) {
        mFrame.Clear();
        mFrame.AddFramedBox(guiRect{x1, T, x2, y2}, guiRect{PanelTexW(mTexPanelBkgC) / 2, PanelTexH(mTexPanelBkgC) / 2,
                                                           PanelTexW(mTexPanelBkgC) / 2, PanelTexH(mTexPanelBkgC) / 2},
                            mTexPanelBkgC, mTexPanelBkgH, mTexPanelBkgV, mTexPanelBkgI, PanelTexW(mTexPanelBkgH),
                            PanelTexH(mTexPanelBkgV), PanelTexW(mTexPanelBkgI), PanelTexH(mTexPanelBkgI), 0xFFFFFFFFu);
        std::string caption = Caption();
        UpperCaseText(caption);
        if (guiFont* font = PanelFont())
            mCaption->SetText(guiPoint{std::floor(x1 + 4 + 0.5f), std::floor(T + (14 - PanelTextHeight()) * 0.5f + 0.5f)},
                              caption.c_str(), 0xCCFFFFFFu, font, 32);
        const guiPoint line[2] = {{x1 + 1, T + 14}, {x2, T + 14}};
        mLine->SetLines(line, 2, 0xFF5C84AEu, 69);
        if (s) {
            if (mTexClass) AddTexturedRect(mClassIconVb, guiPoint{x1 + 4, T + 17}, mTexClass, 0xFFFFFFFFu, 69);
            if (mTexRank)
                AddTexturedRect(mRankIconVb, guiPoint{x1 + 4 + PanelTexW(mTexClass) + 4, T + 17}, mTexRank, 0xFFFFFFFFu, 69);
            else
                Empty(mRankIconVb);
            // One rectangle draws the whole strip: for three crew members it is three icons wide
            // and its texture runs from 0 to 3, so the icon repeats. This needs a texture that
            // wraps.
            if (mCrewCount > 0 && mTexNPCIcon)
                mCrewStrip->SetTexturedRect(
                    guiRect{x1 + 128, T + 2, x1 + 128 + PanelTexW(mTexNPCIcon) * float(mCrewCount), T + 2 + PanelTexH(mTexNPCIcon)},
                    0xFFFFFFFFu, mTexNPCIcon, guiRect{0, 0, float(mCrewCount), 1});
            else
                Empty(mCrewStrip);
        }
        mRebuild = false;
    }
    if (s) {
        // Hull and shield bar are 120 pixels wide with a 2 pixel gap and keep the heights they
        // already have. Rounding puts them on whole pixels. These offsets and the height sum in
        // UpdateContent must change together.
        const float top = std::round(T + 17 + iconH + 2);
        const float bh = mHullBar.mRect.y2 - mHullBar.mRect.y1;
        mHullBar.SetRect(guiRect{std::round(x1 + 4), top, std::round(x1 + 124), top + bh});
        mHullBar.mDirty = true;
        mHullBar.Rebuild();
        if (s->ShieldDevice) {
            const float sh = mShieldBar.mRect.y2 - mShieldBar.mRect.y1;
            mShieldBar.SetRect(guiRect{std::round(x1 + 4), top + bh + 2, std::round(x1 + 124), top + bh + 2 + sh});
            mShieldBar.mDirty = true;
            mShieldBar.Rebuild();
        }
    }
    mDirty = false;
}

void GSTacOSP_Head::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame.Draw();
    mLine->Draw();
    mCaption->Draw();
    // The texture tests matter: Rebuild leaves the class icon's buffer as it was when the new ship
    // has no icon, so drawing it unchecked would show the previous one.
    if (TShip* s = mPanel->Ship()) {
        if (mCrewCount > 0) mCrewStrip->Draw();
        if (mTexClass) mClassIconVb->Draw();
        if (mTexRank) mRankIconVb->Draw();
        mHullBar.Draw();
        if (s->ShieldDevice) mShieldBar.Draw();
    }
}

// ---------------------------------------------------------------- the panel

GSTacOwnShipPanel::GSTacOwnShipPanel(GSTactical* screen)
    : guiControl("OSP", nullptr, guiRect{12, float(screen->Height()) - 250, 174, float(screen->Height())}, screen),
      mScreen(screen) {
    mShips.reserve(64);
    // The panel enters the screen's list before the head is built, so it stands there ahead of the
    // crew cards that the head's constructor adds.
    screen->Controls().Add(this);
    mHead = new GSTacOSP_Head(this);
    mEnergy = new GSTacOSP_SupportPanel(this);
    mFire = new GSTacOSP_TorpedoPanel(this);
    mBehaviour = new GSTacOSP_BehaviourPanel(this);
    UpdateAbsoluteRect();
    Hide(false);
}

GSTacOwnShipPanel::~GSTacOwnShipPanel() = default;

float GSTacOwnShipPanel::ScreenHeight() const { return float(mScreen->Height()); }

// Replaces the shown ships and drops null entries; an empty list resets the group number and hides
// the panel. The list is cleared before the argument is read, so the argument must never be mShips
// itself.
void GSTacOwnShipPanel::SetShips(const std::vector<TShip*>& ships, int group) {
    mShips.clear();
    if (ships.empty()) {
        mGroupNumber = 0;
        Hide(false);
        return;
    }
    mGroupNumber = group;
    for (TShip* s : ships)
        if (s) mShips.push_back(s);
    // Arranging comes before showing and logging, since both the panel's place and the crew count
    // in the log are results of it.
    Arrange();
    Show(false);
    // Where the panel and its weapons row stand (scripted input finds the
    // mode buttons by it).
    const guiRect& w = mEnergy->Row(2)->AbsRect();
    LogPrint("battle screen: own ship panel \"%s\" in %d %d %d %d, weapons row in %d %d %d %d, %d crew card(s)",
             mHead->Caption().c_str(), int(mAbsRect.x1), int(mAbsRect.y1), int(mAbsRect.x2), int(mAbsRect.y2),
             int(w.x1), int(w.y1), int(w.x2), int(w.y2), mHead->CrewCount());
}

// Drops a ship from the panel, for example before it is destroyed; a ship not shown is ignored.
// The remaining ships go into a copy because SetShips clears mShips first. Removing the last one
// hides the panel.
void GSTacOwnShipPanel::ForgetShip(TShip* ship) {
    auto it = std::find(mShips.begin(), mShips.end(), ship);
    if (it == mShips.end()) return;
    std::vector<TShip*> rest(mShips.begin(), mShips.end());
    rest.erase(rest.begin() + (it - mShips.begin()));
    SetShips(rest, mGroupNumber);
}

// Lays out the whole stack from the current ships and the collapsed flag. The head comes first, as
// its height depends on the ship and sets where everything below it begins.
void GSTacOwnShipPanel::Arrange() {
    float h = mHead->UpdateContent();
    const float headH = mHead->Rect().y2 - mHead->Rect().y1;
    float energyH = 0;
    if (!mCollapsed) {
        energyH = mEnergy->Arrange();
        h += energyH + mFire->BackgroundHeight();
    }
    const float Hs = ScreenHeight();
    // With a head of 60, support 100, torpedo 40 and behaviour 30 on a 768 pixel screen, the top
    // is 768 - 230 - 1 = 537; collapsed it is 768 - 90 - 1 = 677. The extra 1 leaves a free pixel
    // at the bottom.
    mRect.y1 = Hs - (mBehaviour->BackgroundHeight() + h) - 1;
    mRect.y2 = Hs;
    // Moves a child to a height within the panel and to its left edge, keeping its size.
    auto moveTo = [](guiControl* c, float y) {
        const guiRect& r = c->Rect();
        c->SetRect(guiRect{0, y, r.x2 - r.x1, y + (r.y2 - r.y1)});
    };
    if (!mCollapsed) {
        mEnergy->Show(false);
        moveTo(mEnergy, headH);
        mFire->Show(false);
        moveTo(mFire, headH + energyH);
        moveTo(mBehaviour, headH + energyH + mFire->BackgroundHeight());
    } else {
        mEnergy->Hide(false);
        mFire->Hide(false);
        moveTo(mBehaviour, headH);
    }
    // The children's rectangles are relative to the panel, so its absolute rectangle must be
    // updated before theirs.
    UpdateAbsoluteRect();
    for (guiControl* c : {static_cast<guiControl*>(mHead), static_cast<guiControl*>(mEnergy),
                          static_cast<guiControl*>(mFire), static_cast<guiControl*>(mBehaviour)})
        c->UpdateAbsoluteRect();
    SetDirty();
}

// The cards would stay on screen if only the panel were hidden. The head is tested because it does
// not exist until the constructor has made it.
void GSTacOwnShipPanel::Hide(bool animate) {
    if (mHead) mHead->HideCrewPanels();
    guiControl::Hide(animate);
}

void GSTacOwnShipPanel::OnUpdate(float, bool before) {
    if (!before) return;
    if (TacGuiEnabled(14)) {
        mHead->Switch()->Show(false);
    } else {
        mHead->Switch()->Hide(false);
        // Without the switch the player could not collapse the panel, so it is collapsed here. The
        // test keeps Arrange from running at every update. When the switch returns, the panel
        // stays collapsed until it is clicked.
        if (!mCollapsed) {
            mCollapsed = true;
            Arrange();
        }
    }
}
