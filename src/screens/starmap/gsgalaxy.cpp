/*
 * Shows the galaxy map: one spinning icon per system marker, a date box, a box of information on
 * the clicked system, and pipe ornaments along the edges. The pieces share the galaxy's Current
 * marker: clicks on icons set it, and the icons' look, the editor keys and the zoom read it. A
 * click also fills the information box, while a double click leaves a focus request that the
 * screen's next update turns into a camera flight. In editor mode keys move or roll the current
 * system and mark it modified, and saving writes the marked systems. The end of the file registers
 * the screens and the hooks by which other code reaches them.
 */
#include "screens/starmap/gsgalaxy.h"
#include "newgui/guigeometry.h"
#include "screens/starmap/editor/legacyeditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "astron/galaxy/agalaxy.h"
#include "basic/core/error.h"
#include "game/game.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/richtext/guirichtext.h"
#include "screens/debriefing/gsdebriefing.h"
#include "screens/frame/gingamemenu.h"
#include "screens/starmap/gsstarmap.h"
#include "screens/starmap/gssmpanels.h"
#include "script/texts.h"
#include "universe/ustory.h"
#include "universe/usystem.h"
#include "universe/uuniverse.h"
#include "basic/maths/angles.h"

namespace {

// Where the information box's rich text finds its paragraph pictures.
constexpr const char* kGalaxyInfoPictures = "GUI\\StarMap\\InfoPics\\";

}  // namespace

// ---- system icons ----

int GGlxSystemIcon::Counter = 1;

// Counter gives each icon its own control name (SysIcon1, SysIcon2 and so on). The 10 by 10
// rectangle is a placeholder that OnUpdate replaces with the picture's real size.
GGlxSystemIcon::GGlxSystemIcon(GSGalaxy* screen, AGlxSys* marker)
    : guiControl(("SysIcon" + std::to_string(Counter++)).c_str(), nullptr, guiRect{0, 0, 10, 10}, screen),
      mScreen(screen), mMarker(marker) {
    mTexBkg = StarMapTexture("Gui\\Galaxy\\sys", "mTexBkg");
    mTexSel = StarMapTexture("Gui\\Galaxy\\syssel", "mTexSel");
    mTexIcon = StarMapTexture("Icons\\Strategy\\sysicon", "mTexIcon");
    mBkgBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mIconBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mNameBuf = new guiVertexBuffer(true, 4 * 32, 6 * 32, GuiTriangleList);
    screen->Controls().Add(this);
    // Icons start hidden; RefreshIcons shows those whose system is visible.
    Hide(false);
}

GGlxSystemIcon::~GGlxSystemIcon() {
    delete mBkgBuf;
    delete mIconBuf;
    delete mNameBuf;
    // The list holds the addresses of the members, so the release works on the members themselves
    // and not on copies.
    for (DTexture** t : {&mTexBkg, &mTexSel, &mTexIcon}) GuiReleaseTexture(*t);
}

// No flag is kept in the icon. Selection is a comparison with the galaxy's Current, so the old and
// the new icon both change their look as soon as Current changes.
bool GGlxSystemIcon::Selected() const { return mScreen->Galaxy() && mScreen->Galaxy()->Current == mMarker; }

void GGlxSystemIcon::OnUpdate(float dt, bool before) {
    // Work is done only in the call with before set; otherwise the spin would advance in the other
    // call too.
    if (!before) return;
    const bool sel = Selected();
    // Each of the two pictures has its own offset from the marker point. With the marker at (400,
    // 300) the selected picture starts at (280, 268) and the plain one at (273, 277).
    const float ox = sel ? -120.0f : -127.0f, oy = sel ? -32.0f : -23.0f;
    DTexture* t = sel ? mTexSel : mTexBkg;
    const float x = RoundHalfUp(mMarker->Screen[0] + ox), y = RoundHalfUp(mMarker->Screen[1] + oy);
    SetRect(guiRect{x, y, x + TexImageWidth(t), y + TexImageHeight(t)});
    // Rebuild lays everything out from the absolute rectangle, so it has to follow the marker
    // here.
    UpdateAbsoluteRect();
    // The icon turns half a radian per unit of dt. One subtraction is enough to wrap the angle as
    // long as a single step stays below a full turn.
    mPhase += dt * 0.5f;
    if (mPhase > kTwoPi) mPhase -= kTwoPi;
    // The marker may have moved and the angle has changed, so the geometry is rebuilt after each
    // such update.
    SetDirty();
}

void GGlxSystemIcon::Rebuild() {
    mDirty = false;
    const bool sel = Selected();
    const guiRect r = AbsRect();
    mBkgBuf->mVisible = mIconBuf->mVisible = false;
    AddTexturedRect(mBkgBuf, guiPoint{r.x1, r.y1}, sel ? mTexSel : mTexBkg, 0xffffffffu, 69);
    const std::string name = UpperName(mMarker->System ? mMarker->System->Name.c_str() : "");
    // Hidden first, so a marker without a system name, or a missing font, leaves no text from an
    // earlier build.
    mNameBuf->mVisible = false;
    if (!name.empty() && GuiFontSmall)
        mNameBuf->SetTextRight(guiPoint{RoundHalfUp(r.x1 + 151), RoundHalfUp(r.y1 + (sel ? 71.0f : 54.0f))}, name.c_str(),
                               0xffffffffu, GuiFontSmall, 32);
    // The icon is centred on the unrounded marker position, while the background is snapped to
    // whole pixels.
    const guiPoint c{mMarker->Screen[0], mMarker->Screen[1]};
    AddTexturedRectCentered(mIconBuf, c, mTexIcon, 0xffffffffu, 69);
    const float ca = std::cos(mPhase), sa = std::sin(mPhase);
    // A rotation about c: the last row is the shift that keeps c in place. At a quarter turn (ca
    // 0, sa 1) the point (c.x + 10, c.y) goes to (c.x, c.y + 10).
    const float m[4][4] = {{ca, sa, 0, 0}, {-sa, ca, 0, 0}, {0, 0, 1, 0},
                           {c.x - c.x * ca + c.y * sa, c.y - c.x * sa - c.y * ca, 0, 1}};
    mIconBuf->Transform(m);
}

void GGlxSystemIcon::OnDraw(int phase) {
    if (phase != 0) return;
    mBkgBuf->Draw();
    mIconBuf->Draw();
    mNameBuf->Draw();
}

// Takes button 1 only. Setting Current does not fill the information box by itself, so the box is
// told separately.
bool GGlxSystemIcon::OnButtonDown(const guiPoint&, uint8_t code, int32_t) {
    if (code != 1) return false;
    if (AGalaxy* g = mScreen->Galaxy()) g->Current = mMarker;
    mScreen->InfoBox()->ShowSystem(mMarker);
    return true;
}

// The camera is not moved from inside the icon's handler. Current must be set first, because
// GSGalaxy::OnUpdate takes its target from there when it serves the request.
bool GGlxSystemIcon::OnDoubleClick(const guiPoint&, uint8_t button, int32_t) {
    if (button != 1) return false;
    if (AGalaxy* g = mScreen->Galaxy()) g->Current = mMarker;
    mScreen->RequestFocus();
    return true;
}

// ---- date box ----

GGlxTimeBox::GGlxTimeBox(GSGalaxy* screen) : guiControl("TimeBox", nullptr, guiRect{12, 4, 22, 14}, nullptr) {
    mTexBkg = StarMapTexture("Gui\\StarMap\\TopLeft", "mTexBkg");
    mTexEnd = StarMapTexture("Gui\\StarMap\\TopLeft_End", "mTexEnd");
    mBkgBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mEndBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    // Room for 16 characters at four vertices and six indices each; the same 16 is passed as the
    // limit when the text is set.
    mCaptionBuf = new guiVertexBuffer(true, 4 * 16, 6 * 16, GuiTriangleList);
    mDateBuf = new guiVertexBuffer(true, 4 * 16, 6 * 16, GuiTriangleList);
    UpdateAbsoluteRect();
    screen->Controls().Add(this);
}

GGlxTimeBox::~GGlxTimeBox() {
    delete mBkgBuf;
    delete mEndBuf;
    delete mCaptionBuf;
    delete mDateBuf;
    GuiReleaseTexture(mTexBkg);
    GuiReleaseTexture(mTexEnd);
}

void GGlxTimeBox::OnUpdate(float, bool before) {
    if (before) SetDirty();  // the date moves on
}

void GGlxTimeBox::Rebuild() {
    mDirty = false;
    const float x = AbsRect().x1, y = AbsRect().y1;
    mBkgBuf->mVisible = mEndBuf->mVisible = false;
    AddTexturedRect(mBkgBuf, guiPoint{x, y}, mTexBkg, 0xffffffffu, 65);
    // The end piece joins on directly after the background, so its place depends on that texture's
    // width.
    AddTexturedRect(mEndBuf, guiPoint{x + TexImageWidth(mTexBkg), y}, mTexEnd, 0xffffffffu, 65);
    if (!GuiFontSmall) return;
    mCaptionBuf->SetText(guiPoint{x + 19, y + 15}, GetTextUpper("glxcap_Date"), 0xffffffffu, GuiFontSmall, 16);
    mDate = Universe ? UUniverse::FormatGameDate(Universe->Cal.globalTime, Universe->Language) : "";
    // Cut to what the date buffer was made for: a text of 20 characters loses its last four.
    if (mDate.size() > 16) mDate.resize(16);
    mDateBuf->SetText(guiPoint{x + 150, y + 15}, mDate.c_str(), 0xffffffffu, GuiFontSmall, 16);
}

void GGlxTimeBox::OnDraw(int phase) {
    if (phase != 0) return;
    mBkgBuf->Draw();
    mEndBuf->Draw();
    mCaptionBuf->Draw();
    mDateBuf->Draw();
}

// ---- information box ----

GGlxInfoBox::GGlxInfoBox(GSGalaxy* screen)
    : guiControl("InfoBox", nullptr, guiRect{0, 0, 10, 10}, nullptr), mScreen(screen) {
    // Row by row from the top left; Rebuild assigns the nine slices by these indices, so the order
    // must stay the same in both.
    static const char* const kPieces[9] = {"TL", "T", "TR", "L", "M", "R", "BL", "B", "BR"};
    for (int i = 0; i < 9; ++i) {
        const std::string name = std::string("Gui\\Galaxy\\Info") + kPieces[i];
        mTexFrame[i] = StarMapTexture(name.c_str(), "mTexFrame[i]");
    }
    mTexIcon = StarMapTexture("Gui\\StarMap\\Icons\\Galaxy_Big", "mTexIcon");
    for (int i = 0; i < 9; ++i) mFrame.AddQuad(mTexFrame[i], 0xffffffffu);
    mIconBuf = new guiVertexBuffer(true, 4, 6, GuiTriangleList);
    mNameBuf = new guiVertexBuffer(true, 4 * 16, 6 * 16, GuiTriangleList);
    // Gives the empty box its real place and its minimum height of 100.
    ShowSystem(nullptr);
    screen->Controls().Add(this);
}

GGlxInfoBox::~GGlxInfoBox() {
    delete mIconBuf;
    delete mNameBuf;
    for (DTexture*& t : mTexFrame) GuiReleaseTexture(t);
    GuiReleaseTexture(mTexIcon);
}

// Chooses the text and sizes the box for it; Rebuild later lays out the stored text inside that
// rectangle.
void GGlxInfoBox::ShowSystem(AGlxSys* marker) {
    mMarker = marker;
    mText.clear();
    float a = 100;
    if (marker && marker->System) {
        // The first celestial body of the system, depth first.
        UEntity* body = marker->System->FindFirst([](UEntity* e) { return e->typeId == kUCelestial; }, false);
        if (body) {
            char id[128];
            // The text key comes from the body's name, not the system's: a body named "Alpha"
            // looks up "inf-Alpha".
            std::snprintf(id, sizeof id, "inf-%s", body->Name.c_str());
            mText = GetTextUpper(id);
        }
        // Measured as the star map measures its information text: rich
        // text, justified (the default layout).
        float textH = 0;
        // A trial layout into a throwaway list, just for its height. The width 192 must equal the
        // one Rebuild uses (212 - 4 less 12 + 4), or the lines would break differently and the
        // height would be wrong.
        if (GuiFontSmall && !mText.empty()) {
            VertexBufferList measure(true);
            textH = ParseParagraphText(measure, guiPoint{0, 0}, 192, mText.c_str(), kGalaxyInfoPictures, GuiFontSmall,
                                       GuiFontSmall, GSDebriefing::kColours, 0, nullptr);
        }
        // Rebuild starts the text 24 plus the icon height below the top, and 4 remain as the lower
        // margin. With an icon 64 high, a text of 120 gives 212, while no text gives 92 and is
        // raised to 100.
        a = std::max(100.0f, 4 + 20 + textH + TexImageHeight(mTexIcon) + 4);
    }
    const float H = float(mScreen->Height());
    // The lower edge stays 2 above the screen's bottom and the box grows upwards: at a height of
    // 768 and a = 212 it spans 554 to 766.
    SetRect(guiRect{12, H - 2 - a, 212, H - 2});
    UpdateAbsoluteRect();
}

void GGlxInfoBox::Rebuild() {
    mDirty = false;
    const guiRect r = AbsRect();
    GuiNineSlice s;
    s.TopLeft = mTexFrame[0], s.Top = mTexFrame[1], s.TopRight = mTexFrame[2];
    s.Left = mTexFrame[3], s.Centre = mTexFrame[4], s.Right = mTexFrame[5];
    s.BottomLeft = mTexFrame[6], s.Bottom = mTexFrame[7], s.BottomRight = mTexFrame[8];
    AddNineSliceFrame(mFrame, s, r);
    mIconBuf->mVisible = mNameBuf->mVisible = false;
    // Cleared before the early return, so the paragraphs of the previous system do not linger.
    mRichText.Clear();
    if (!mMarker || !GuiFontSmall) return;
    const std::string name = UpperName(mMarker->System ? mMarker->System->Name.c_str() : "");
    mNameBuf->SetText(guiPoint{r.x1 + 4, r.y1 + 2}, name.c_str(), 0xffffffffu, GuiFontSmall, 16);
    AddTexturedRect(mIconBuf, guiPoint{r.x1 + 4, r.y1 + 16}, mTexIcon, 0xffffffffu, 69);
    if (!mText.empty()) {
        ParagraphAlignment = GuiAlignLeft;
        ParseParagraphText(mRichText, guiPoint{r.x1 + 4, r.y1 + 24 + TexImageHeight(mTexIcon)}, (r.x2 - 4) - (r.x1 + 4),
                           mText.c_str(), kGalaxyInfoPictures, GuiFontSmall, GuiFontSmall, GSDebriefing::kColours, 0,
                           nullptr);
    }
}

void GGlxInfoBox::OnDraw(int phase) {
    if (phase != 0) return;
    mFrame.Draw();
    // Without a marker just the empty frame is drawn.
    if (!mMarker) return;
    mNameBuf->Draw();
    mRichText.Draw();
    mIconBuf->Draw();
}

// ---- the screen ----

GSGalaxy* GSGalaxy::Instance = nullptr;

GSGalaxy::GSGalaxy(guiMessageSource* source, AGalaxy* galaxy) : GSBase("GSGalaxy", source), mGalaxy(galaxy) {
    Instance = this;
    GVSpace* v = WorldView();
    // A galaxy passed in wins; the registered factory passes none, so its screens take the world
    // view's galaxy here. With neither, the screen works without icons.
    if (!mGalaxy && v && v->galaxy) mGalaxy = v->galaxy->RealGalaxy();
    static const char* const kPipe[5] = {"Gui\\StarMap\\PipeTL", "Gui\\StarMap\\PipeV", "Gui\\StarMap\\PipeBL",
                                         "Gui\\StarMap\\PipeH", "Gui\\StarMap\\PipeBR"};
    for (int i = 0; i < 5; ++i) mPipe[i] = StarMapTexture(kPipe[i], "mTexPipe");
    // Icons are made once per marker; RefreshIcons afterwards only shows or hides them.
    if (mGalaxy)
        for (AGlxSys* m = mGalaxy->FirstSystem(); m; m = m->Next) mIcons.Add(new GGlxSystemIcon(this, m));
    mTime = new GGlxTimeBox(this);
    mInfo = new GGlxInfoBox(this);
    // Uses the width of the bottom-left pipe, so the pipe textures must be loaded before this.
    mCmdBar = new GSSM_CmdBar(this, guiPoint{TexImageWidth(mPipe[2]) + 282, float(Height()) - 40});
    if (MainCursor >= 0 && MainCursor < MouseDefs.Count()) SetCursor(MainCursor);
}

GSGalaxy::~GSGalaxy() {
    // Cleared only if it still points here, so a newer screen created before this one is deleted
    // keeps its entry.
    if (Instance == this) Instance = nullptr;
    for (DTexture*& t : mPipe) GuiReleaseTexture(t);
}

bool GSGalaxy::DispatchMove() {
    const guiPoint p{mCurMsg.X, mCurMsg.Y};
    const int32_t mods = mCurMsg.Modifiers;
    // A negative x means there is no earlier position to measure from. The right button alone
    // turns the view, 400 pixels making half a turn, so 100 pixels are 45 degrees; with the left
    // button held too, the vertical movement goes into the third argument, the one the wheel uses.
    if (mLastMouse.x >= 0 && (mods & GuiModRightButton) && mGalaxy) {
        if (mods & GuiModLeftButton)
            mGalaxy->OrbitView(0, 0, mLastMouse.y - p.y);
        else
            mGalaxy->OrbitView((p.y - mLastMouse.y) / 400.0f * kPi, (p.x - mLastMouse.x) / 400.0f * kPi, 0);
    }
    // Stored on every move, dragging or not, so a drag starts from the latest position without a
    // jump.
    mLastMouse = p;
    GSBase::DispatchMove();
    return true;
}

// Writes the modified systems one after another and stops at the first failure. That system and
// those after it keep their flag, so the next save tries them again. With nothing to write the
// result is true.
bool GSGalaxy::SaveChangedSystems() {
    std::vector<UEntity*> systems;
    if (Universe)
        Universe->CollectIf([](UEntity* e) { return e->typeId == kUSystem && e->modified; }, systems, false);
    for (UEntity* e : systems) {
        auto* s = static_cast<USystem*>(e);
        if (!s->SaveFile()) {
            char text[256];
            std::snprintf(text, sizeof text, "The system file \"%s\" cannot be written", s->FileName);
            LogPrint("galaxy: %s", text);
            ShowFlashMessage(text);
            return false;
        }
        // Cleared only after a successful write, otherwise an edit could be lost unnoticed.
        s->modified = false;
        LogPrint("galaxy: wrote \"%s\"", s->FileName);
    }
    return true;
}

bool GSGalaxy::OnButtonDown(const guiPoint&, uint8_t key, int32_t mods) {
    if (mIngameMenu && mIngameMenu->Visibility() != GuiHidden) return false;
    // Modifiers are part of the code (Shift 0x10000, Ctrl 0x20000), so the plain 'F' below does
    // not match Shift+F, which is 0x10046.
    const int32_t code = ComposeKeyCode(key, mods);
    const bool editor = gvSpace && gvSpace->StarMapEditor;
    if (code == 0x30073) {
        if (gvSpace) gvSpace->StarMapEditor = !gvSpace->StarMapEditor;
        return false;
    }
    if (editor) {
        AGlxSys* sel = mGalaxy ? mGalaxy->Current : nullptr;
        // Swallowed while editing, so these keys do not open the fleet screen or enter the
        // mission.
        if (code == 'F' || code == 'M') return true;
        // Ctrl+S comes before the selection check, since it saves the changed systems whether or
        // not one is selected.
        if (code == 0x20053) {
            SaveChangedSystems();
            return true;
        }
        if (!sel || !sel->System) return false;
        USystem* s = sel->System;
        // An axis of -1 means that the key rolls the system instead of moving it.
        int axis = -1;
        float step = 0, roll = 0;
        switch (code) {
            case 37: axis = 0, step = -500; break;
            case 39: axis = 0, step = 500; break;
            case 38: axis = 1, step = 500; break;
            case 40: axis = 1, step = -500; break;
            // The codes with 0x20000 are the same cursor keys with Ctrl: 0x26 is 38, so Ctrl+Up
            // moves along the third axis. The roll step is 10 degrees in radians.
            case 0x20026: axis = 2, step = 500; break;
            case 0x20028: axis = 2, step = -500; break;
            case 0x20025: roll = -0.17453294f; break;
            case 0x20027: roll = 0.17453294f; break;
            default: return false;
        }
        if (axis >= 0) {
            s->Position[axis] += step;
            // The marker has to take over the new position; a roll does not need this.
            sel->UpdatePosition();
        } else {
            s->Roll += roll;
        }
        // Reached only by keys that changed something, as others return in the default case.
        // SaveChangedSystems picks systems by this flag.
        s->modified = true;
        return true;
    }
    if (code == 'F') {
        GSStarMap::OpenFleetScreen();
        return true;
    }
    if (code == 'M') {
        LogPrint("star map: entering the mission (\"MissionEnter\")");
        // Deferred, so the mission is not entered in the middle of this screen's key handling.
        RunLater([] { Story().EnterMission(); });
        return true;
    }
    return false;
}

bool GSGalaxy::OnWheel(int32_t kind, const guiPoint& delta, int32_t) {
    if (kind == 1 && mGalaxy) mGalaxy->OrbitView(0, 0, 0.03f * delta.y);
    return true;
}

void GSGalaxy::OnUpdate(float dt, bool before) {
    if (!before) return;
    if (mFocusRequest) {
        // Cleared before the flight starts, so one request causes one flight. This update then
        // ends without refreshing icons or running the base class.
        mFocusRequest = false;
        AGlxSys* sel = mGalaxy ? mGalaxy->Current : nullptr;
        // Without a selected system the camera goes to the universe as a whole.
        UEntity* target = sel && sel->System ? static_cast<UEntity*>(sel->System) : static_cast<UEntity*>(Universe);
        LogPrint("galaxy: zooming into \"%s\"", target ? target->Name.c_str() : "");
        if (GVSpace* v = WorldView()) v->CameraGoTo(target, false, nullptr);
        return;
    }
    RefreshIcons();
    GSBase::OnUpdate(dt, before);
}

// Returns the number of icons shown, which the map marker hook passes on to its caller. A marker
// without a system counts as hidden.
int GSGalaxy::RefreshIcons() {
    int shown = 0;
    for (int i = 0; i < mIcons.Count(); ++i) {
        GGlxSystemIcon* icon = mIcons[i];
        if (icon->Marker()->System && icon->Marker()->System->VisibleOnStarmap) {
            icon->Show(false);
            ++shown;
        } else {
            icon->Hide(false);
        }
    }
    return shown;
}

void GSGalaxy::Rebuild() {
    // The pieces below are added to the list, so the old ones must go first.
    mPipes.Clear();
    const float W = float(Width()), H = float(Height());
    DTexture *tl = mPipe[0], *pv = mPipe[1], *bl = mPipe[2], *ph = mPipe[3], *br = mPipe[4];
    const float tlh = TexImageHeight(tl), vw = TexImageWidth(pv);
    const float blw = TexImageWidth(bl), blh = TexImageHeight(bl), hh = TexImageHeight(ph);
    const float brw = TexImageWidth(br), brh = TexImageHeight(br);
    PlacedQuad(mPipes, 2, 6, tl);
    // The tiled pipe fills exactly the space between the corners: with H = 768, a top piece 50
    // high and a bottom piece 40 high it runs from 56 to 696, where the bottom piece starts.
    TiledQuad(mPipes, guiRect{2, 6 + tlh, 2 + vw, H - 32 - blh}, pv, true);
    PlacedQuad(mPipes, 2, H - 32 - blh, bl);
    // The lower pipe is left open from blw + 266 to blw + 562; the command bar starts in that gap,
    // at blw + 282. A change to one needs the other.
    TiledQuad(mPipes, guiRect{blw + 202, H - 12, blw + 266, H - 12 + hh}, ph, false);
    TiledQuad(mPipes, guiRect{blw + 562, H - 12, W - 4 - brw, H - 12 + hh}, ph, false);
    PlacedQuad(mPipes, W - 4 - brw, H - 5 - brh, br);
    // The right side reuses the left side's vertical and top textures, but ends at the
    // bottom-right piece, which sits lower.
    TiledQuad(mPipes, guiRect{W - 4 - vw, 6 + tlh, W - 4, H - 5 - brh}, pv, true);
    PlacedQuad(mPipes, W - 4 - vw, 6, tl);
    GSBase::Rebuild();
}

void GSGalaxy::OnDraw(int phase) {
    // Drawn before the base class, so the pipes lie beneath what it draws.
    if (phase == 0) mPipes.Draw();
    GSBase::OnDraw(phase);
}

// ---- registration ----

void RegisterStarMapScreens() {
    // Registers factories under the screen numbers 1 and 2; no screen is built until one is
    // called.
    RegisterScreen(1, [](guiMessageSource* source) -> guiScreen* { return new GSGalaxy(source); });
    RegisterScreen(2, [](guiMessageSource* source) -> guiScreen* { return new GSStarMap(source); });
    StarMapPanelCalls() = {GSStarMap::HidePanels, GSStarMap::ShowPanels};
    // The galaxy's system markers of visible systems (when it shows).
    ShellNeighbours().RefreshMapMarkers = [] { return GSGalaxy::Instance ? GSGalaxy::Instance->RefreshIcons() : 0; };
    RegisterLegacySystemEditor();
}

QUARN_DEFINE_TYPE_TAG(GSGalaxy)
QUARN_DEFINE_TYPE_TAG(GGlxSystemIcon)
QUARN_DEFINE_TYPE_TAG(GGlxTimeBox)
QUARN_DEFINE_TYPE_TAG(GGlxInfoBox)
