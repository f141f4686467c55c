/*
 * Gives a game screen its tooltip, its fading flash message and its in-game menu commands, plus
 * static services that pass messages, conversations and hints to the active screen. The update
 * step advances the flash clock and rebuilds the flash buffers, which drawing then only submits,
 * so a change of text or alpha needs a rebuild to become visible. The conversation and tutorial
 * windows are reached through the function table of ScreenWindows; a screen asks it for its
 * windows once, on construction, so the table has to be filled earlier. The current conversation
 * entry and the saved tutorial window are static and shared by the screens.
 */
#include "screens/frame/gsbase.h"
#include "screens/tactical/gstaccountdown.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "basic/app/dapplication.h"
#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/files/options.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "game/game.h"
#include "game/gview.h"
#include "game/neighbours.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "newgui/drawing/guidraw.h"
#include "newgui/guifont.h"
#include "newgui/guivtxbuff.h"
#include "screens/frame/gingamemenu.h"
#include "screens/frame/gmessagebox.h"
#include "screens/frontend/gsmpbase.h"
#include "script/ruleset.h"
#include "script/texts.h"
#include "script/vars.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"

QUARN_DEFINE_TYPE_TAG(GSBase)

GSBase* GSBase::Instance = nullptr;
// Borrowed, not owned: ShowDialog sets it and ResetInGameScreenState nulls it, so the entry must
// stay alive in between.
cDialogEntry* GSBase::CurrentDialogEntry = nullptr;
// SaveTutorialBlock reads this to decide which hint to write as the one on screen.
GTutorialWnd* GSBase::SavedTutorialWnd = nullptr;
GuiStyleDesc ValueEditorStyle;

const GuiStyleDesc& GSBase::ValueStyle() { return ValueEditorStyle; }

void ZeroRect4(GRect4& r) { r = GRect4{}; }

// A function-local static is built on the first call, so the windows' makers can be registered
// from another source file's start-up code without depending on initialisation order.
GScreenWindows& ScreenWindows() {
    static GScreenWindows windows;
    return windows;
}

namespace {

// Row by row from the top left; BuildTooltip hands the textures to the nine-slice by these same
// indices, so the order must not change alone.
const char* const kTooltipPieces[9] = {"TTTL", "TTTM", "TTTR", "TTML", "TTMM", "TTMR", "TTBL", "TTBM", "TTBR"};

// The in-game menu's commands: label text id, command.
const GIngameMenuEntry kIngameCommands[] = {
    {"IGM_Resume", "resume"},
    {"IGM_SaveGame", "savegame"},
    {"IGM_LoadGame", "loadgame"},
    {"IGM_RestartMission", "restartmission"},
    {"IGM_Options", "options"},
    {"IGM_MainMenu", "mainmenu"},
    {nullptr, nullptr},
};

// The language-dependent upper-casing of a text that is not a text id.
std::string UpperCopy(const char* text) {
    std::string s = text ? text : "";
    UpperCaseText(s);
    return s;
}

// Floors before clamping: 127.5 gives 127, and a negative value gives 0 instead of wrapping when
// it is shifted into a colour's alpha byte.
int32_t Clamp255(float v) { return std::clamp(int32_t(std::floor(v)), 0, 255); }

}  // namespace

GSBase::GSBase(const char* name, guiMessageSource* source)
    : guiScreen(source ? source : ScreenMessageSource(), name) {
    ValueEditorStyle = DefaultGuiStyle;
    ValueEditorStyle.Font = GuiFontSmall;
    ValueEditorStyle.MultiLine = false;
    for (float& inset : ValueEditorStyle.TextInsets) inset = 2.0f;

    // One four-vertex fan for each of the nine pieces of the frame.
    mTooltipFrame = new VertexBufferList(true);
    for (int i = 0; i < 9; ++i) mTooltipFrame->Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    for (int i = 0; i < 9; ++i) {
        char texName[32];
        std::snprintf(texName, sizeof texName, "GUI\\%s", kTooltipPieces[i]);
        mTexTT[i] = DS ? DTexture::GetTexture(DS, texName) : nullptr;
        if (!mTexTT[i])
            ReportAssertion("mTexTT[i] = Game->DS->GetTexture(fmtstr(\"GUI\\\\%s\", tttex[i]))", __FILE__, __LINE__);
    }
    mTooltipTextVb = new guiVertexBuffer(true, 4096, 6144, GuiTriangleList);
    mFlashGeometry = new VertexBufferList(true);
    // BuildFlash finds these by position: 0 is the filled box, 1 its outline, 2 the text. The text
    // buffer holds 512 / 4 = 128 quads, the same number BuildFlash passes along with the text.
    mFlashGeometry->Append(new guiVertexBuffer(true, 4, GuiTriangleFan));
    mFlashGeometry->Append(new guiVertexBuffer(true, 4, 8, GuiLineList));
    mFlashGeometry->Append(new guiVertexBuffer(true, 512, 768, GuiTriangleList));

    // An unfilled table entry leaves the window null, which is why the window is tested before
    // each use further down.
    GScreenWindows& w = ScreenWindows();
    mTutorialWnd = w.NewTutorialWnd ? w.NewTutorialWnd(this, 300, 80) : nullptr;
    mDialogWnd = w.NewDialogWnd ? w.NewDialogWnd(this) : nullptr;
    mMessageBox = new GMessageBox(this);
    // The command strings of the table are the ones OnCommand compares with; a new row needs a
    // branch there, or choosing it does nothing.
    mIngameMenu = new GIngameMenu(this, kIngameCommands, this);

    const uint32_t level = Options::Block.Misc.TooltipLevel;
    // Option 0 turns tooltips off, 1 turns them on at level 0, and any other value turns them on
    // at level 2.
    SetTooltipsEnabled(level != 0);
    SetTooltipLevel(level == 1 ? 0 : 2);
}

GSBase::~GSBase() {
    delete mTooltipTextVb;
    delete mTooltipFrame;
    delete mFlashGeometry;
    for (DTexture*& t : mTexTT) GuiReleaseTexture(t);
    // Another screen may have been shown since and have taken Instance, so it is cleared only if
    // it still points here. The saved tutorial window is treated likewise, to leave no pointer to
    // a window of a destroyed screen.
    if (Instance == this) Instance = nullptr;
    if (SavedTutorialWnd && SavedTutorialWnd == mTutorialWnd) SavedTutorialWnd = nullptr;
}

void GSBase::Show(bool animate) {
    Instance = this;
    // The mouse position is refreshed before the hover test, which would otherwise work with the
    // position this screen held before it was shown.
    if (Game) mMouse = guiPoint{float(Game->MouseX), float(Game->MouseY)};
    UpdateHover();
    guiScreen::Show(animate);
}

void GSBase::Hide(bool animate) {
    if (mMessageBox && mMessageBox->Visibility() != GuiHidden)
        mMessageBox->Close(MessageBoxKeyResult(mMessageBox->Kind(), true));
    guiScreen::Hide(animate);
}

void GSBase::RenderTooltip() {
    mTooltipFrame->Draw();
    mTooltipTextVb->Draw();
}

// Only lays the tooltip out and fills the buffers that RenderTooltip draws. The box is the
// measured text plus 5 pixels of padding on each side, anchored below the cursor and then pushed
// back onto the screen.
void GSBase::BuildTooltip(guiControl*, const my_string& text, const guiPoint& mouse) {
    const std::string upper = UpperCopy(text.c_str());
    guiFont* font = GuiFontSmall;
    if (!font) return;
    // A screen without cursor (index -1, as the bare conversation screen)
    // anchors the tooltip as if the cursor had no height.
    float cursorHeight = 0;
    if (mCursor >= 0 && mCursor < MouseDefs.Count() && MouseDefs[mCursor].Texture)
        cursorHeight = float(MouseDefs[mCursor].Texture->Height);
    const float ax = mouse.x + 8;
    const float ay = mouse.y + cursorHeight + 4;

    float cw, ch;
    // A line break, the '@' break mark or a single line wider than 300 pixels selects the wrapped
    // layout. The same flag picks the drawing call at the end, so measuring and drawing agree.
    mTooltipWrapped = upper.find('\n') != std::string::npos || upper.find('@') != std::string::npos ||
                      font->Measure(upper.c_str(), -1) > 300;
    if (mTooltipWrapped) {
        cw = 300;
        ch = float(font->MeasureWrapped(upper.c_str(), 300, '@'));
    } else {
        cw = float(font->Measure(upper.c_str(), -1));
        ch = font->LineHeight();
    }
    guiRect box{ax, ay, ax + cw + 10, ay + ch + 10};
    const float W = float(Width()), H = float(Height());
    auto shift = [&](float dx, float dy) { box = guiControl::OffsetRect(box, guiPoint{dx, dy}); };
    // Bottom and right are corrected before top and left, so a box too large for the screen keeps
    // its top left corner visible. Example: on a screen 800 wide with the mouse at x 700, a text
    // 200 wide gives 708 to 918, which moves by -128 to 580 to 790.
    if (box.y2 >= H - 10) shift(0, (H - 10) - box.y2);
    if (box.y1 < 10) shift(0, 10 - box.y1);
    if (box.x2 >= W - 10) shift((W - 10) - box.x2, 0);
    if (box.x1 < 10) shift(10 - box.x1, 0);
    mTooltipBox = GRect4{box.x1, box.y1, box.x2, box.y2};

    GuiNineSlice slices;
    slices.TopLeft = mTexTT[0], slices.Top = mTexTT[1], slices.TopRight = mTexTT[2];
    slices.Left = mTexTT[3], slices.Centre = mTexTT[4], slices.Right = mTexTT[5];
    slices.BottomLeft = mTexTT[6], slices.Bottom = mTexTT[7], slices.BottomRight = mTexTT[8];
    AddNineSliceFrame(*mTooltipFrame, slices, box);
    const guiPoint at{box.x1 + 5, box.y1 + 5};
    if (mTooltipWrapped)
        mTooltipTextVb->SetWrappedText(at, upper.c_str(), 0xFFFFFFFFu, font, 300, '@', nullptr);
    else
        mTooltipTextVb->SetText(at, upper.c_str(), 0xFFFFFFFFu, font, -1);
}

// Calls with before false are ignored, so they don't advance the clock. The message stays at full
// alpha for 3 seconds and then fades within half a second: at 3.25 alpha is 0.5, at 3.5 it is 0
// and the text is emptied. The rebuild must still run after that, because it is what hides the
// buffers.
void GSBase::OnUpdate(float dt, bool before) {
    if (!before || mFlashText.IsEmpty()) return;
    mFlashTime += dt;
    if (mFlashTime > 3.0f) {
        mFlashAlpha = 1.0f - (mFlashTime - 3.0f) * 2.0f;
        if (mFlashAlpha <= 0) mFlashText = "";
    }
    BuildFlash();
}

void GSBase::OnDraw(int phase) {
    if (phase == 1 && !mFlashText.IsEmpty()) mFlashGeometry->Draw();
}

void GSBase::Rebuild() { BuildFlash(); }

// Rebuilds the box, outline and text from mFlashText and mFlashAlpha. An empty text hides all the
// buffers instead.
void GSBase::BuildFlash() {
    if (mFlashText.IsEmpty()) {
        for (int i = 0; i < mFlashGeometry->Count(); ++i) mFlashGeometry->At(i)->mVisible = false;
        return;
    }
    guiFont* font = GuiFontLarge;
    if (!font) return;
    const float tw = float(font->Measure(mFlashText.c_str(), -1));
    const float lh = std::floor(float(font->CellHeight()) * font->Scale());
    const float bw = tw + 32, bh = lh + 32;
    const float W = float(Width()), H = float(Height());
    // The centre is that of the area from 300 to 50 short of the right and bottom edges, not of
    // the whole screen: 1024 by 768 gives (637, 509).
    const float cx = (300 + (W - 50)) / 2, cy = (300 + (H - 50)) / 2;
    guiRect box{cx - bw / 2, cy - bh / 2, cx + bw / 2, cy + bh / 2};
    // A text 800 wide makes a box of 832, from 221 to 1053 on a 1024 screen; it moves by -33 to
    // end at 1020. The text centre below adds the same shift, 637 - 33 = 604.
    if (box.x2 > W - 4) box = guiControl::OffsetRect(box, guiPoint{(W - 4) - box.x2, 0});
    mFlashBox = GRect4{box.x1, box.y1, box.x2, box.y2};

    // Alpha sits in the top byte. The fill is black at no more than 160, so the scene shows
    // through, while outline and text start fully opaque; both fade together with mFlashAlpha.
    const uint32_t fill = uint32_t(Clamp255(mFlashAlpha * 160)) << 24;
    const uint32_t line = (uint32_t(Clamp255(mFlashAlpha * 255)) << 24) | 0xFF9000u;
    guiVertexBuffer* fillVb = mFlashGeometry->At(0);
    fillVb->SetRect(box, fill, nullptr);
    fillVb->mBlend = 0x42;
    const guiPoint corners[4] = {{box.x1, box.y1}, {box.x2, box.y1}, {box.x2, box.y2}, {box.x1, box.y2}};
    // Each pair of indices is one edge; the last pair, 3 and 0, closes the outline.
    const uint16_t pairs[8] = {0, 1, 1, 2, 2, 3, 3, 0};
    mFlashGeometry->At(1)->SetIndexedLines(corners, 4, pairs, 8, line);
    mFlashGeometry->At(2)->SetTextCentered(guiPoint{cx + (box.x1 - (cx - bw / 2)), cy}, mFlashText.c_str(), line,
                                           font, 128);
}

// A button press ends the flash message at once but is not used up by it: the press goes on to the
// normal dispatch.
bool GSBase::DispatchButtonDown() {
    mFlashText = "";
    mFlashAlpha = 0;
    BuildFlash();
    return guiScreen::DispatchButtonDown();
}

// Margins are distances from the screen edges, not coordinates; the tutorial placement subtracts
// Right and Bottom from the screen size.
void GSBase::GetTutorialMargins(GRect4& out) { out = GRect4{50, 50, 50, 50}; }
void GSBase::GetDialogMargins(GRect4& out) { out = GRect4{50, 50, 50, 50}; }

void GSBase::OpenIngameMenu() {
    // The shot is taken while the menu is not yet open.
    if (TheGame) TheGame->TakeMiniShot();
    GSBase* active = dynamic_cast<GSBase*>(ActiveScreen);
    // Taken from the active screen, which need not be this one. Null is stored when no hint is
    // visible, so a window remembered from an earlier opening can't end up in a save.
    SavedTutorialWnd = active && active->mTutorialWnd && ScreenWindows().TutorialVisible &&
                                   ScreenWindows().TutorialVisible(active->mTutorialWnd)
                           ? active->mTutorialWnd
                           : nullptr;
    // Hiding the window leaves CurrentDialogEntry set, which is what lets RefreshDialog bring the
    // conversation back on resume.
    if (mDialogWnd) ScreenWindows().HideDialog(mDialogWnd);
    mIngameMenu->Open();
}

void GSBase::RefreshDialog() {
    // A non-null window is taken as proof that the table is filled, so OpenDialog is called
    // without a test; whoever registers NewDialogWnd must register OpenDialog and HideDialog too.
    if (CurrentDialogEntry && mDialogWnd) ScreenWindows().OpenDialog(mDialogWnd, CurrentDialogEntry);
}

// Matches the command without regard to case; an unknown or null command does nothing.
void GSBase::OnCommand(const char* command) {
    if (!command) return;
    auto is = [&](const char* c) { return strcasecmp(command, c) == 0; };
    GVSpace* view = WorldView();
    if (is("resume")) {
        // Resume acts only on a fully shown menu, so it has no effect while the menu is in another
        // state.
        if (mIngameMenu->Visibility() == GuiShown) {
            mIngameMenu->Hide(false);
            RefreshDialog();
        }
    } else if (is("options")) {
        if (view) view->SetScreen(5, true);
    } else if (is("mainmenu")) {
        if (!TheGame) return;
        // The nested loop may switch screens; nothing of this screen is
        // touched after the answer (a closed screen is deleted later).
        const int answer = TheGame->ModalMessageBox(GetText("confirm_backtomainmenu"), 2);
        // Only answer 3 leaves for the main menu. The global is read after the nested loop, not
        // the view fetched before it.
        if (answer == 3 && gvSpace) gvSpace->ShowMainMenu();
    } else if (is("loadgame")) {
        if (view) view->SetScreen(21, true);
    } else if (is("savegame")) {
        if (view) view->SetScreen(22, true);
    } else if (is("restartmission")) {
        Story().RestartMission();
    }
}

// Without an active game screen the message is dropped. A new message replaces the old one and
// restarts its clock, and a null text acts as an empty one, which hides the flash.
void GSBase::ShowFlashMessage(const char* text) {
    GSBase* s = dynamic_cast<GSBase*>(ActiveScreen);
    if (!s) return;
    s->mFlashText = UpperCopy(text).c_str();
    s->mFlashAlpha = 1.0f;
    s->mFlashTime = 0;
    s->BuildFlash();
}

void GSBase::ShowDialog(cDialogEntry* entry) {
    if (!ActiveScreen) {
        auto* bare = new GSBase("Dummy created in GSBase::ShowDialog");
        bare->Show(false);
        // Index -1 means no cursor; BuildTooltip then counts its height as 0.
        bare->SetCursor(-1);
    }
    // Every game screen of zerith has its conversation window (made with
    // the makers of RegisterConverseWindows, screens/frame/gdialogwnd.cpp);
    // the fallback serves the frame tests' bare screens.
    if (auto* s = dynamic_cast<GSBase*>(ActiveScreen); s && s->mDialogWnd)
        ScreenWindows().OpenDialog(s->mDialogWnd, entry);
    else
        LogNotBuiltYetOnce("conversation window");
    // Recorded even if no window could show the entry, so that a later reshow can still find it.
    CurrentDialogEntry = entry;
}

void GSBase::ReshowCurrentDialog() {
    if (!CurrentDialogEntry) return;
    ShowDialog(CurrentDialogEntry);
    // The portrait goes to the window of the screen shown last, while ShowDialog picks its window
    // from the active screen.
    if (Instance && Instance->mDialogWnd && ScreenWindows().SetupPortrait)
        ScreenWindows().SetupPortrait(Instance->mDialogWnd, CurrentDialogEntry);
}

void GSBase::ShowTutorialHint(const char* event0, const char* event1, const char* titleId, const char* textId,
                              int32_t position, const char* pointTo) {
    if (Options::Block.Misc.Tutorials) {
        auto* s = dynamic_cast<GSBase*>(ActiveScreen);
        // As the conversation window: made with RegisterConverseWindows's
        // makers on every screen of zerith; the fallback serves the tests.
        if (s && s->mTutorialWnd)
            ScreenWindows().ShowTutorial(s->mTutorialWnd, event0, event1, titleId, textId, position, pointTo);
        else if (s)
            LogNotBuiltYetOnce("tutorial window");
        return;
    }
    // Tutorials off: the hint counts as closed at once.
    if (event1 && event1[0]) {
        Vars pool;
        // The running mission's rules come before the story's, and rules is null when there are
        // neither. GTutorialWnd::Dismiss makes the same choice, so a hint skipped here and one
        // closed by hand reach the same rules.
        cRuleSet* rules = ActiveMissionRules ? ActiveMissionRules : Universe ? Universe->Story.Rules : nullptr;
        cRuleSet::FireEvent(rules, &pool, event1);
    }
}

void GSBase::ReshowCurrentTutorial() {
    auto* s = dynamic_cast<GSBase*>(ActiveScreen);
    GScreenWindows& w = ScreenWindows();
    if (!s || !w.CurrentTutorial) return;
    const char *e0, *e1, *title, *text, *point;
    int32_t position = 0;
    if (!w.CurrentTutorial(&e0, &e1, &title, &text, &position, &point)) return;
    // Copies: the record is cleared after the show.
    const std::string c0 = e0 ? e0 : "", c1 = e1 ? e1 : "", ct = title ? title : "", cx = text ? text : "",
                      cp = point ? point : "";
    // A one-time flag: GTutorialWnd::Show skips the history entry because of it and then resets
    // it, so showing a hint again does not list it twice.
    s->mNoTutorialHistory = true;
    ShowTutorialHint(c0.c_str(), c1.c_str(), ct.c_str(), cx.c_str(), position, cp.c_str());
    if (w.ClearCurrentTutorial) w.ClearCurrentTutorial();
}

// Forgets the conversation, chat, hint and countdown of the running game. It cleans up the windows
// of the tactical screen, whether or not that screen is the active one.
void GSBase::ResetInGameScreenState() {
    CurrentDialogEntry = nullptr;
    GSMPBase::ClearChatHistory();
    if (ScreenWindows().ClearCurrentTutorial) ScreenWindows().ClearCurrentTutorial();
    if (GSTacCountdown* countdown = GSTacCountdown::Instance()) countdown->Stop();
    if (auto* tactical = dynamic_cast<GSBase*>(TacticalScreen)) {
        if (tactical->mDialogWnd) ScreenWindows().HideDialog(tactical->mDialogWnd);
        if (tactical->mTutorialWnd) ScreenWindows().HideTutorial(tactical->mTutorialWnd);
        if (tactical->mMessageBox) tactical->mMessageBox->Hide(false);
    }
}

int32_t GSBase::ComposeKeyCode(int32_t key, int32_t modifiers) {
    int32_t code = key;
    // Keys 16 and 17 are Shift and Ctrl themselves and don't get their own modifier added. Key 65
    // with modifiers 12 gives 0x30041, while Shift pressed alone stays 16.
    if ((modifiers & 4) && key != 16) code += 0x10000;
    if ((modifiers & 8) && key != 17) code += 0x20000;
    return code;
}

// ---- start-up ----

namespace {

GSBase* ShownGameScreen() { return GSBase::Instance; }

bool IsPersistentGameScreen(guiScreen* screen) {
    if (!screen || !screen->IsA(GSBase::Class)) return false;
    PersistentScreenArray& screens = PersistentScreens();
    for (int32_t i = 0; i < screens.Count(); ++i)
        if (screens.At(i) == screen) return true;
    return false;
}

// A screen whose own class is not built: a bare game screen named after it,
// so that Esc and the in-game menu work on it. The screen factory calls it
// only for an id nothing registered: none in zerith, whose RegisterScreens
// registers every screen class (the fallback of the shell tests).
guiScreen* MakeBareScreen(const char* className) {
    LogNotBuiltYet(className);
    auto* s = new GSBase(className);
    // The game screens' cursor: without one no control is hovered or clicked.
    if (MainCursor >= 0 && MainCursor < MouseDefs.Count()) s->SetCursor(MainCursor);
    return s;
}

}  // namespace

// The services look Instance up at each call, so they can be registered before any screen exists;
// menu and message box requests do nothing while there is none.
void RegisterGameScreenBase() {
    GShellNeighbours& n = ShellNeighbours();
    n.HasGameScreen = [] { return ShownGameScreen() != nullptr; };
    n.OpenIngameMenu = [] {
        if (GSBase* s = ShownGameScreen()) s->OpenIngameMenu();
    };
    n.ShowFlashMessage = [](const char* text) { GSBase::ShowFlashMessage(text); };
    n.ResetInGameScreenState = GSBase::ResetInGameScreenState;
    n.OpenMessageBox = [](const char* text, int kind) {
        if (GSBase* s = ShownGameScreen()) s->MessageBox()->Open(text, kind);
    };
    n.IsPersistentGameScreen = IsPersistentGameScreen;
    n.HideAgain = [](guiScreen* screen) {
        if (auto* s = dynamic_cast<GSBase*>(screen)) s->HideAgain();
    };
    SetBareScreenMaker(MakeBareScreen);
}
