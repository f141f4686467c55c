/*
 * Draws the star map's fixed controls and runs their actions: the header with date and current
 * system, the strip of travel buttons, and the command bar that the galaxy screen also uses.
 * Constructors load textures, size the control from them and add it to its screen. Rebuild then
 * turns the absolute rectangle into vertex buffers, and OnDraw only draws what Rebuild left there.
 * A click on a travel button moves the world view's camera. A click on a command button goes
 * through the bar's RunCommand, which postpones several actions with RunLater.
 */
#include "screens/starmap/gssmpanels.h"

#include <algorithm>
#include <cstdio>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "gui/guilocks.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guigeometry.h"
#include "newgui/guirender.h"
#include "newgui/guiscreen.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/panels/smdiary.h"
#include "screens/starmap/starmaplogic.h"
#include "script/texts.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"

namespace {

// The header and the travel strip both use this margin, so the strip starts exactly where the
// header's background ends.
constexpr float kLeftMargin = 12.0f;
constexpr float kTopMargin = 0.0f;

// A control without a screen is laid out as if the screen were 1024 by 768.
float ScreenW(guiControl* c) {
    guiScreen* s = c->Screen();
    return s ? float(s->Width()) : 1024.0f;
}
float ScreenH(guiControl* c) {
    guiScreen* s = c->Screen();
    return s ? float(s->Height()) : 768.0f;
}

// Text centred horizontally on x with its top at y; the rectangle it covers.
guiRect CentredText(guiVertexBuffer* b, float x, float y, const char* text, uint32_t colour, guiFont* font,
                    int maxChars) {
    // Without a font the buffer keeps its former text and the returned rectangle is empty.
    if (!font) return {};
    const float w = float(font->Measure(text, -1));
    // Rounds the left edge to a whole pixel. With x = 100 and a text 31 wide, floor(84.5 + 0.5)
    // gives 85.
    const float left = std::floor(x - w / 2 + 0.5f);
    b->SetText(guiPoint{left, y}, text, colour, font, maxChars);
    return guiRect{left, y, left + w, y + font->LineHeight()};
}

}  // namespace

DTexture* StarMapTexture(const char* name, const char* field) { return GuiTextureOrAssert(name, field); }

// Repeats the texture along one axis and shows it once across the other. A rectangle with no width
// or height adds no quad, so callers may pass a gap that has closed.
void TiledQuad(VertexBufferList& list, const guiRect& r, DTexture* t, bool vertical) {
    if (r.x2 <= r.x1 || r.y2 <= r.y1) return;
    guiVertexBuffer* b = list.AddQuad(t, 0xffffffffu);
    // Along the repeating axis the coordinate counts images: a strip 36 wide with an image 12 wide
    // gets u = 3. Across it, the coordinate stops where the image ends within its surface. The
    // maximum with 1 keeps a zero image size from dividing by zero.
    const float u = vertical ? TexImageWidth(t) / TexSurfaceWidth(t) : (r.x2 - r.x1) / std::max(1.0f, TexImageWidth(t));
    const float v = vertical ? (r.y2 - r.y1) / std::max(1.0f, TexImageHeight(t)) : TexImageHeight(t) / TexSurfaceHeight(t);
    b->SetTexturedRect(r, 0xffffffffu, t, guiRect{0, 0, u, v});
    // SetTexturedRect takes no blend value, so it is set on the buffer, equal to the one
    // PlacedQuad passes.
    b->mBlend = 65;
}

// Takes only the top left corner. Callers work out neighbouring positions from TexImageWidth and
// TexImageHeight.
void PlacedQuad(VertexBufferList& list, float x, float y, DTexture* t) {
    AddTexturedRect(list.AddQuad(t, 0xffffffffu), guiPoint{x, y}, t, 0xffffffffu, 65);
}

// A null name gives an empty string. The upper-casing works on a copy, so the entity's own name
// keeps its spelling.
std::string UpperName(const char* name) {
    std::string s = name ? name : "";
    UpperCaseText(s);
    return s;
}

// Hands the action to the world view for the next frame, or runs it at once when there is no world
// view. The parameter is a plain function pointer, so a lambda passed here cannot capture
// anything.
void RunLater(void (*action)()) {
    if (GVSpace* v = WorldView())
        v->RunNextFrame(action);
    else
        action();
}

// ---- current-system header ----

GSSM_ActSys::GSSM_ActSys(GSStarMap* screen)
    : guiControl("Location", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    // The second argument is the member's name, passed on with the texture name to
    // GuiTextureOrAssert. The destructor releases each of these textures.
    mTexBkg = StarMapTexture("GUI\\StarMap\\TopLeft", "mTexBkg");
    mTexEnd = StarMapTexture("GUI\\StarMap\\TopLeft_End", "mTexEnd");
    mTexPipeTL = StarMapTexture("GUI\\StarMap\\PipeTL", "mTexPipeTL");
    mTexPipeV = StarMapTexture("GUI\\StarMap\\PipeV", "mTexPipeV");
    mTexPipeBL = StarMapTexture("GUI\\StarMap\\PipeBL", "mTexPipeBL");
    mBkgBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mEndBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    // At 4 vertices and 6 indices per character this holds 16 characters, and the name buffer
    // below holds 32. Rebuild passes the same limits to CentredText, so change both together.
    mDateBuf = new guiVertexBuffer(true, 64, 96, GuiTriangleList);
    mNameBuf = new guiVertexBuffer(true, 128, 192, GuiTriangleList);
    const float w = TexImageWidth(mTexBkg), h = TexImageHeight(mTexBkg);
    // The 10 by 10 rectangle given to the base class was a placeholder; the real size is known
    // only once the background texture is loaded.
    SetRect(guiRect{kLeftMargin, kTopMargin, kLeftMargin + w, kTopMargin + h});
    UpdateAbsoluteRect();
    screen->Controls().Add(this);
}

GSSM_ActSys::~GSSM_ActSys() {
    delete mBkgBuf;
    delete mEndBuf;
    delete mDateBuf;
    delete mNameBuf;
    for (DTexture** t : {&mTexBkg, &mTexEnd, &mTexPipeTL, &mTexPipeV, &mTexPipeBL}) GuiReleaseTexture(*t);
}

// Rebuild stores the date and name rectangles in absolute coordinates, so the local point is
// shifted by the control's corner before the test. A point outside both texts clears the tooltip.
void GSSM_ActSys::GetTooltip(const guiPoint& local, my_string& out) {
    const guiPoint p{local.x + AbsRect().x1, local.y + AbsRect().y1};
    if (PointInside(mDateRect, p))
        out = GetText("smtt_currDate");
    else if (PointInside(mNameRect, p))
        out = GetText("smtt_currSystem");
    else
        out = "";
}

// Marks the header dirty on each update, whether or not the date changed. Rebuild also reads the
// current system's name, so a change of system shows without a separate notice.
void GSSM_ActSys::OnUpdate(float, bool before) {
    if (!before) return;
    const std::string date = Universe ? UUniverse::FormatGameDate(Universe->Cal.globalTime, Universe->Language) : "";
    // snprintf cuts a date that is too long for the array and still ends it with a zero.
    std::snprintf(mDate, sizeof mDate, "%s", date.c_str());
    SetDirty();
}

void GSSM_ActSys::Rebuild() {
    mDirty = false;
    const float x = AbsRect().x1, y = AbsRect().y1, H = ScreenH(this);
    mBkgBuf->mVisible = mEndBuf->mVisible = false;
    AddTexturedRect(mBkgBuf, guiPoint{x, y}, mTexBkg, 0xffffffffu, 65);
    AddTexturedRect(mEndBuf, guiPoint{x + TexImageWidth(mTexBkg), y}, mTexEnd, 0xffffffffu, 65);
    // Keeps the covered rectangle for GetTooltip, so the tooltip area follows the width of the
    // text.
    mDateRect = CentredText(mDateBuf, x + 65, y + 16 - 2, mDate, starmap::kColorMission, GuiFontMedium, 16);
    GVSpace* v = WorldView();
    // Without a world view or a current system the name is empty.
    mSystemName = UpperName(v && v->uSystem ? v->uSystem->Name.c_str() : "");
    mNameRect = CentredText(mNameBuf, x + 178, y + 16 - 2, mSystemName.c_str(), 0xffffffffu, GuiFontMedium, 32);
    mPipe.Clear();
    // The pipe runs down just left of the header, its right edge touching the header's left edge.
    // The bottom corner piece ends 36 pixels above the screen's lower edge: with H = 768 and a
    // piece 20 high, it starts at 712 and ends at 732.
    const float px = x - TexImageWidth(mTexPipeTL);
    const float top = y + 16 + TexImageHeight(mTexPipeTL);
    const float bottom = H - 36 - TexImageHeight(mTexPipeBL);
    PlacedQuad(mPipe, px, y + 16, mTexPipeTL);
    if (bottom > top) TiledQuad(mPipe, guiRect{px, top, px + TexImageWidth(mTexPipeV), bottom}, mTexPipeV, true);
    PlacedQuad(mPipe, px, bottom, mTexPipeBL);
}

void GSSM_ActSys::OnDraw(int phase) {
    if (phase != 0) return;
    mBkgBuf->Draw();
    mDateBuf->Draw();
    mNameBuf->Draw();
    // The end piece and the pipe exclude each other. Rebuild fills both, so hiding or showing the
    // panels needs no new layout.
    if (mScreen->PanelsHidden())
        mEndBuf->Draw();
    else
        mPipe.Draw();
}

// ---- travel buttons ----

GSSM_SolSysBtn::GSSM_SolSysBtn(GSSM_SolSystems* panel, int index)
    : guiStateButton(("Btn" + std::to_string(index)).c_str(), panel, guiRect{0, 0, 10, 10}, panel),
      mPanel(panel), mIndex(index), mCaption("SOLSYS NAME COMES HERE ...........") {
    CreateBuffers();
    const float w = TexImageWidth(panel->ButtonTexture(0)), h = TexImageHeight(panel->ButtonTexture(0));
    // A provisional place in a single row: with w = 100, index 2 starts at 228. Fill moves the
    // buttons it assigns to their final spots.
    const float x = (w + 6) * float(index) + 16;
    SetRect(guiRect{x, 16, x + w, 16 + h});
    UpdateAbsoluteRect();
}

// Runs the base setup first and then overrides background, caption and caption colour. States 3
// and 4 share the second button texture and the others use the first.
void GSSM_SolSysBtn::SetupStates() {
    guiStateButton::SetupStates();
    for (int s = 0; s < kStates; ++s) {
        mLooks[s].Background = mPanel->ButtonTexture(s == 3 || s == 4 ? 1 : 0);
        mLooks[s].Caption = mCaption;
        mLooks[s].CaptionColor = 0xffffffffu;
    }
}

// Null only clears the system and leaves the old caption in place, so the caller has to hide the
// button, as Fill does. For a real system the buffers are created again after the caption has
// changed.
void GSSM_SolSysBtn::Assign(USystem* system) {
    mSystem = system;
    if (!system) return;
    mCaption = UpperName(system->Name.c_str()).c_str();
    CreateBuffers();
    SetDirty();
}

void GSSM_SolSysBtn::OnClick() {
    // The map of the other system opens the diary again when it shows now.
    if (GSSM_Diary* d = mPanel->Screen()->Diary(); d && d->FullyShown()) d->RememberForReopen();
    GVSpace* v = WorldView();
    if (!v) return;
    // A button without a system travels to the universe itself.
    UEntity* target = mSystem ? static_cast<UEntity*>(mSystem) : static_cast<UEntity*>(Universe);
    LogPrint("star map: travel to \"%s\"", target ? target->Name.c_str() : "");
    // The player chose the trip: the world view runs its zoom through fast.
    v->CameraGoTo(target, true, nullptr);
}

GSSM_SolSystems::GSSM_SolSystems(GSStarMap* screen)
    : guiControl("SolSys", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    mCaption = GetText("smcap_SolSystems");
    mTexLeft = StarMapTexture("Gui\\StarMap\\SolSysLeft", "mTexLeft");
    mTexTile = StarMapTexture("Gui\\StarMap\\SolSysTile", "mTexTile");
    mTexRight = StarMapTexture("Gui\\StarMap\\SolSysRight", "mTexRight");
    mTexTitleLeft = StarMapTexture("Gui\\StarMap\\SolSysCapLeft", "mTexTitleLeft");
    mTexTitleTile = StarMapTexture("Gui\\StarMap\\SolSysCapTile", "mTexTitleTile");
    mTexTitleRight = StarMapTexture("Gui\\StarMap\\SolSysCapRight", "mTexTitleRight");
    mTexBtn[0] = StarMapTexture("Gui\\StarMap\\SolSysBtn", "mTexBtn");
    mTexBtn[1] = StarMapTexture("Gui\\StarMap\\SolSysBtnHov", "mTexBtnHov");
    mTexBtn[2] = StarMapTexture("Gui\\StarMap\\SolSysBtnSel", "mTexBtnSel");
    // These two textures are loaded only to measure their widths and are released again below.
    DTexture* topLeft = StarMapTexture("Gui\\StarMap\\TopLeft", "mTexBkg");
    DTexture* topRight = StarMapTexture("Gui\\StarMap\\TopRight", "mTexTopRight");
    const float W = float(screen->Width());
    // Spans the gap between the two top corner pieces. With a screen 1024 wide and corners 250 and
    // 200 wide, the strip runs from 262 to 812.
    SetRect(guiRect{TexImageWidth(topLeft) + kLeftMargin, 0, W - TexImageWidth(topRight) - kLeftMargin,
                    TexImageHeight(mTexTile)});
    UpdateAbsoluteRect();
    GuiReleaseTexture(topLeft);
    GuiReleaseTexture(topRight);
    mCaptionBuf = new guiVertexBuffer(true, 4 * 64, 6 * 64, GuiTriangleList);
    // All the buttons are made once, and Fill only reassigns them. Their constructor measures
    // ButtonTexture(0), so the button textures must be loaded before this loop.
    for (int i = 0; i < starmap::kTravelButtons; ++i) mButtons[i] = new GSSM_SolSysBtn(this, i);
    screen->Controls().Add(this);
    SetTooltipKeys(this, "smtt_Systems");
}

GSSM_SolSystems::~GSSM_SolSystems() {
    delete mCaptionBuf;
    for (DTexture** t : {&mTexLeft, &mTexTile, &mTexRight, &mTexTitleLeft, &mTexTitleTile, &mTexTitleRight,
                         &mTexBtn[0], &mTexBtn[1], &mTexBtn[2]})
        GuiReleaseTexture(*t);
}

// Gives the buttons to the systems one can travel to, in the order the universe lists them.
// Skipped systems leave no gap: with A current, B open, C closed and D open, button 0 gets B,
// button 1 gets D and mAssigned is 2. Systems beyond the last button are left out.
void GSSM_SolSystems::Fill() {
    std::vector<UEntity*> systems;
    if (Universe) Universe->CollectChildrenIf([](UEntity* e) { return e->typeId == kUSystem; }, systems);
    GVSpace* v = WorldView();
    // Without a world view this is null, and no system is left out as the current one.
    UEntity* current = v ? v->uSystem : nullptr;
    mAssigned = 0;
    for (UEntity* e : systems) {
        if (mAssigned == starmap::kTravelButtons) break;
        auto* s = static_cast<USystem*>(e);
        if (e == current || !s->VisibleOnStarmap || s->Closed) continue;
        mButtons[mAssigned]->Assign(s);
        mButtons[mAssigned]->Show(false);
        ++mAssigned;
    }
    // Placement waits until the number of buttons is final, because the spots depend on it. They
    // are computed from the strip's size alone and are therefore relative to the strip.
    const float w = TexImageWidth(mTexBtn[0]), h = TexImageHeight(mTexBtn[0]);
    const std::vector<starmap::Spot> spots =
        starmap::PlaceTravelButtons(mAssigned, w, h, Rect().x2 - Rect().x1, Rect().y2 - Rect().y1);
    for (int i = 0; i < mAssigned; ++i) {
        mButtons[i]->SetRect(guiRect{spots[size_t(i)].x, spots[size_t(i)].y, spots[size_t(i)].x + w,
                                     spots[size_t(i)].y + h});
        mButtons[i]->UpdateAbsoluteRect();
    }
    // Clears and hides the remaining buttons, so systems from an earlier, longer fill do not stay
    // on show.
    for (int i = mAssigned; i < starmap::kTravelButtons; ++i) {
        mButtons[i]->Assign(nullptr);
        mButtons[i]->Hide(false);
    }
}

// Builds the bar from two end pieces with a tiled middle, then the caption tab in the same way,
// hanging from the bar's lower edge.
void GSSM_SolSystems::Rebuild() {
    mDirty = false;
    const guiRect r = AbsRect();
    mFrame.Clear();
    PlacedQuad(mFrame, r.x1, r.y1, mTexLeft);
    const float rx = r.x2 - TexImageWidth(mTexRight);
    PlacedQuad(mFrame, rx, r.y1, mTexRight);
    const float mx = r.x1 + TexImageWidth(mTexLeft);
    if (rx > mx) TiledQuad(mFrame, guiRect{mx, r.y1, rx, r.y1 + TexImageHeight(mTexTile)}, mTexTile, false);
    guiFont* font = GuiFontSmall;
    const float cw = font ? float(font->Measure(mCaption.c_str(), -1)) : 0;
    // The tab is as wide as the caption, its two end pieces and 16 pixels of padding. A caption of
    // 100 with ends of 20 gives 156; on a strip from 262 to 812 the tab then starts at 459 and the
    // caption at 487.
    const float tabW = cw + 16 + TexImageWidth(mTexTitleLeft) + TexImageWidth(mTexTitleRight);
    const float tx = std::floor((r.x1 + r.x2 - tabW) / 2 + 0.5f), ty = r.y2;
    PlacedQuad(mFrame, tx, ty, mTexTitleLeft);
    const float tr = tx + tabW - TexImageWidth(mTexTitleRight);
    PlacedQuad(mFrame, tr, ty, mTexTitleRight);
    const float tm = tx + TexImageWidth(mTexTitleLeft);
    if (tr > tm) TiledQuad(mFrame, guiRect{tm, ty, tr, ty + TexImageHeight(mTexTitleTile)}, mTexTitleTile, false);
    if (font) {
        const float lh = font->LineHeight();
        mCaptionBuf->SetText(guiPoint{std::floor(tx + (tabW - cw) / 2 + 0.5f),
                                      std::floor(ty + (TexImageHeight(mTexTitleTile) - lh) / 2 + 0.5f)},
                             mCaption.c_str(), 0xccffffffu, font, 64);
    }
}

void GSSM_SolSystems::OnDraw(int phase) {
    // Carries the clip rectangle from phase 0 to phase 1. It is shared by all instances, so the
    // two phases of one panel must not be interleaved with those of another.
    static guiRect saved;
    if (phase == 0) {
        mFrame.Draw();
        mCaptionBuf->Draw();
        if (guiRender::Instance) {
            saved = guiRender::Instance->GetClip();
            const guiRect r = AbsRect();
            // Whatever draws between the two phases is cut 12 pixels inside the strip's ends. The
            // caption tab lies below r.y2, outside this clip, so it has to be drawn before the
            // clip is set.
            guiRender::Instance->SetClip(guiRect{r.x1 + 12, r.y1, r.x2 - 12, r.y2});
        }
    } else if (phase == 1 && guiRender::Instance) {
        guiRender::Instance->SetClip(saved);
    }
}

// ---- command bar ----

namespace {

// The position in the table is the command number that RunCommand switches on and that picks the
// button's place, so reordering the rows changes what the buttons do.
struct CommandDef {
    const char* Button;
    const char* Tooltip;
    const char* Icon;
};
const CommandDef kCommands[8] = {
    {"BtnDiary", "smtt_cmd_Diary", "GUI\\StarMap\\IconDiary"},
    {"BtnMovie", "smtt_cmd_Movie", "GUI\\StarMap\\IconMovie"},
    {"BtnBrief", "smtt_cmd_Brief", "GUI\\StarMap\\IconBrief"},
    {"BtnBrief1", "smtt_cmd_Brief1", "GUI\\StarMap\\IconBrief1"},
    {"BtnBrief2", "smtt_cmd_Brief2", "GUI\\StarMap\\IconBrief2"},
    {"BtnFleet", "smtt_cmd_FleetScr", "GUI\\StarMap\\IconFleetScr"},
    {"BtnMission", "smtt_cmd_Mission", "GUI\\StarMap\\IconMission"},
    {"BtnBack", "smtt_cmd_Back", "GUI\\StarMap\\IconBack"},
};

}  // namespace


GSSM_CmdBtn::GSSM_CmdBtn(GSSM_CmdBar* bar, int command)
    : guiStateButton(kCommands[command].Button, bar, guiRect{0, 0, 10, 10}, bar), mBar(bar), mCommand(command) {
    // Must come before the size is read: the background in mLooks[1] is set by SetupStates.
    CreateBuffers();
    DTexture* bg = mLooks[1].Background;
    const float w = TexImageWidth(bg), h = TexImageHeight(bg);
    const float x = starmap::CommandButtonX(command, w, !bar->OnStarMap());
    SetRect(guiRect{x, 0, x + w, h});
    UpdateAbsoluteRect();
}

void GSSM_CmdBtn::SetupStates() {
    guiStateButton::SetupStates();
    // Loads the textures on the first call only. Repeated setups reuse them, and the destructor
    // releases each one once.
    if (!mTex[0]) {
        mTex[0] = StarMapTexture(kCommands[mCommand].Icon, "texicon");
        mTex[1] = StarMapTexture("GUI\\StarMap\\CmdBtn", "mTexBtn");
        mTex[2] = StarMapTexture("GUI\\StarMap\\CmdBtnHov", "mTexBtnHov");
        mTex[3] = StarMapTexture("GUI\\StarMap\\CmdBtnDis", "mTexBtnDis");
    }
    DTexture* icon = mTex[0];
    // Command 6, the mission button, has its own icon colour.
    const uint32_t colour = mCommand == 6 ? starmap::kColorMission : starmap::kColorRaceless;
    // State 0 gets the CmdBtnDis background and no icon here. States 2 and 4 get only an icon, and
    // their background stays as the base class left it.
    mLooks[0].Background = mTex[3];
    mLooks[1].Background = mTex[1], mLooks[1].Icon = icon;
    mLooks[2].Icon = icon;
    mLooks[3].Background = mTex[2], mLooks[3].Icon = icon;
    mLooks[4].Icon = icon;
    for (GuiButtonLook& l : mLooks) l.IconColor = colour;
}

GSSM_CmdBtn::~GSSM_CmdBtn() {
    for (DTexture*& t : mTex) GuiReleaseTexture(t);
}

void GSSM_CmdBtn::GetTooltip(const guiPoint&, my_string& out) { out = GetText(kCommands[mCommand].Tooltip); }

void GSSM_CmdBtn::GetDescription(const guiPoint&, my_string& out) {
    // The description key is the tooltip key with a leading minus, for example "-smtt_cmd_Diary".
    out = TextOrKey((std::string("-") + kCommands[mCommand].Tooltip).c_str());
}

void GSSM_CmdBtn::OnClick() { mBar->RunCommand(mCommand); }

GSSM_CmdBar::GSSM_CmdBar(GSStarMap* screen)
    : guiControl("CmdBar", nullptr, guiRect{0, 0, 10, 10}, nullptr), mStarMap(screen) {
    // Init picks the set of buttons by mStarMap, which the initialiser list has already set, and
    // measures the button size needed below.
    Init();
    const float H = float(screen->Height());
    // Room for eight buttons and the 40-pixel gap before Back. With buttons 44 by 50 on a screen
    // 768 high, the bar covers 220 to 612 across and 715 to 765 down.
    SetRect(guiRect{220, H - mBtnH - 3, 220 + 8 * mBtnW + 40, H - 3});
    UpdateAbsoluteRect();
    screen->Controls().Add(this);
}

GSSM_CmdBar::GSSM_CmdBar(GSBase* galaxy, const guiPoint& at)
    : guiControl("CmdBar", nullptr, guiRect{at.x, at.y, at.x + 264, at.y + 60}, nullptr), mGalaxy(galaxy) {
    Init();
    // Replaces the provisional height of 60 with the button height, known only after Init. The
    // width stays 264 whatever the texture size.
    SetRect(guiRect{at.x, at.y, at.x + 264, at.y + mBtnH});
    UpdateAbsoluteRect();
    galaxy->Controls().Add(this);
}

void GSSM_CmdBar::Init() {
    mTexLeft = StarMapTexture("GUI\\StarMap\\CmdBarLeft", "mTexLeft");
    mTexTile = StarMapTexture("GUI\\StarMap\\CmdBarMid", "mTexTile");
    mTexRight = StarMapTexture("GUI\\StarMap\\CmdBarRight", "mTexRight");
    mTexPipeH = StarMapTexture("GUI\\StarMap\\PipeH", "mTexPipeH");
    DTexture* btn = StarMapTexture("GUI\\StarMap\\CmdBtn", "mTexBtn");
    mBtnW = TexImageWidth(btn);
    mBtnH = TexImageHeight(btn);
    GuiReleaseTexture(btn);
    // The galaxy screen gets commands 1 to 6, without diary and back. Their entries in mButtons
    // have no button there, which is why OnUpdate tests for null.
    const bool galaxy = mStarMap == nullptr;
    for (int c = galaxy ? 1 : 0; c <= (galaxy ? 6 : 7); ++c) mButtons[c] = new GSSM_CmdBtn(this, c);
}

GSSM_CmdBar::~GSSM_CmdBar() {
    for (DTexture** t : {&mTexLeft, &mTexTile, &mTexRight, &mTexPipeH}) GuiReleaseTexture(*t);
}

void GSSM_CmdBar::OnUpdate(float, bool before) {
    if (!before) return;
    // The commands stay usable: whatever disabled a button is undone here.
    for (GSSM_CmdBtn* b : mButtons)
        if (b && !b->Enabled()) {
            b->SetEnabled(true);
            b->SetDirty();
        }
}

// Lays out the end pieces just outside the bar's rectangle. On the star map it also adds pipes
// towards both screen sides and the filler before the Back button.
void GSSM_CmdBar::Rebuild() {
    mDirty = false;
    mPieces.Clear();
    const guiRect r = AbsRect();
    if (mStarMap) {
        const float W = ScreenW(this);
        const float py = r.y2 - 3 - TexImageHeight(mTexPipeH);
        const float leftEnd = r.x1 - TexImageWidth(mTexLeft);
        // The left pipe starts at 174 and is dropped when the end piece leaves no room. With the
        // bar at 220, an end piece 30 wide leaves a pipe from 174 to 190, while one 50 wide leaves
        // none.
        if (leftEnd > 12 + 160 + 2)
            TiledQuad(mPieces, guiRect{12 + 160 + 2, py, leftEnd, r.y2 - 3}, mTexPipeH, false);
        const float rightStart = r.x2 + TexImageWidth(mTexRight);
        if (W - 12 > rightStart) TiledQuad(mPieces, guiRect{rightStart, py, W - 12, r.y2 - 3}, mTexPipeH, false);
    }
    PlacedQuad(mPieces, r.x1 - TexImageWidth(mTexLeft), r.y1, mTexLeft);
    PlacedQuad(mPieces, r.x2, r.y1, mTexRight);
    if (mStarMap) {
        // The filler follows the seventh button and is 40 wide, the same 40 the star-map
        // constructor adds to the bar's width.
        const float gx = r.x1 + 7 * mBtnW;
        TiledQuad(mPieces, guiRect{gx, r.y1, gx + 40, r.y1 + TexImageHeight(mTexTile)}, mTexTile, false);
    }
}

void GSSM_CmdBar::OnDraw(int phase) {
    if (phase == 0) mPieces.Draw();
}

void GSSM_CmdBar::RunCommand(int command) {
    switch (command) {
        case 0:
            if (mStarMap) mStarMap->ToggleDiary();
            break;
        case 1:
            LogPrint("star map: replaying the mission movie (\"MissionReplayMovie\")");
            RunLater([] { Story().PlayMissionMovie(false); });
            break;
        case 2:
        case 3:
        case 4: {
            LogPrint("star map: briefing %d", command - 2);
            // Static because the action passed to RunLater cannot capture the number. Another
            // briefing request before the action runs replaces it. Commands 2 to 4 become
            // briefings 0 to 2.
            static int index;  // the one pending briefing request of this frame
            index = command - 2;
            RunLater([] { Story().PlayBriefing(index); });
            break;
        }
        case 5: GSStarMap::OpenFleetScreen(); break;
        case 6:
            // The star map starts the mission through its own screen, while the galaxy screen
            // enters it directly through the story.
            if (mStarMap) {
                mStarMap->StartMission();
            } else {
                LogPrint("star map: entering the mission (\"MissionEnter\")");
                RunLater([] { Story().EnterMission(); });
            }
            break;
        case 7:
            // The legacy GUI's back-button lock keeps the star map, as it
            // keeps the system map's back button (GISystem).
            if (!mStarMap || GUILocks()[GUILOCK_BACK]) break;
            LogPrint("star map: back to the galaxy");
            RunLater([] {
                // The world view is looked up again when the action runs, not when the button is
                // clicked.
                if (GVSpace* v = WorldView()) {
                    v->ZoomToLocation();
                    // Leaving the system runs at its own pace, whatever trip
                    // was asked for before.
                    v->fastTransitions = false;
                }
            });
            break;
        default: break;
    }
}

QUARN_DEFINE_TYPE_TAG(GSSM_ActSys)
QUARN_DEFINE_TYPE_TAG(GSSM_SolSysBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_SolSystems)
QUARN_DEFINE_TYPE_TAG(GSSM_CmdBtn)
QUARN_DEFINE_TYPE_TAG(GSSM_CmdBar)
