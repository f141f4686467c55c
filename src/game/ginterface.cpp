/*
 * Keeps the interface modes in one list and switches, ticks and feeds them by walking it. A mode
 * joins in its constructor and leaves in its destructor. ActivateMode and DeactivateMode change
 * the state at once, while Close may first start a fade that TickAll counts down. Window messages
 * and GUI events end in OnInput, and keys from DispatchInput go to OnKey. The small modes turn
 * such input into calls on gvSpace or, for movies, the current movie player.
 */
#include "game/ginterface.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "basic/app/dapplication.h"
#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "game/game.h"
#include "game/gview.h"
#include "gui/guicursors.h"
#include "gui/guiwindow.h"
#include "gui/text/dscreen.h"
#include "gui/text/guitextbox.h"
#include "platform/window/messages.h"
#include "platform/window/window.h"
#include "script/texts.h"
#include "universe/uuniverse.h"

namespace {

// A local static is built on first use, so even a mode constructed during static initialisation
// finds a working list.
std::vector<GInterface*>& ModeList() {
    static std::vector<GInterface*> list;
    return list;
}

constexpr uint64_t kEsc = 0x1B;
constexpr uint64_t kSpace = 0x20;

}  // namespace

// Does nothing until the game object and its cursor set exist.
void SetLegacyCursorVisible(bool on) {
    if (Game && Game->Cursors) static_cast<GUICursors*>(Game->Cursors)->visible = on;
}

GInterface::GInterface() { ModeList().push_back(this); }

// Virtual calls made here reach GInterface's own versions, because the derived part is already
// gone. A subclass that overrides the delete methods has to free its extras in its own destructor.
GInterface::~GInterface() {
    DeleteTransientControls();
    DeleteControls();
    delete Window;
    Window = nullptr;
    auto& list = ModeList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::vector<GInterface*>& GInterface::All() { return ModeList(); }

// The mode owns its controls, so each must come from new and belong to one list only.
void GInterface::DeleteControls() {
    for (GUIControl* c : Controls) delete c;
    Controls.clear();
}

void GInterface::DeleteTransientControls() {
    for (GUIControl* c : TransientControls) delete c;
    TransientControls.clear();
}

void GInterface::NotifyControls() {
    for (GUIControl* c : Controls) c->OnModeDeactivated();
}

bool GInterface::OnWindowMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    return OnInput(message, wParam, lParam);
}

// The event code takes the place of the message number and wParam is 0, so OnInput sees GUI events
// and window messages in one number range.
bool GInterface::OnGUIEvent(int code, const char* /*name*/, int param) { return OnInput(uint32_t(code), 0, param); }

bool GInterface::LoadWindow() {
    // Set before the early returns, so a mode without a window still gets its device.
    Device = Game ? Game->DS : nullptr;
    const char* name = GetName();
    GGame* game = TheGame;
    if (!name[0] || !game || !game->GuiSpace) return true;
    char file[160];
    std::snprintf(file, sizeof file, "gui\\%s", name);
    Window = LoadGUIWindow(game->GuiSpace, file, this, file);
    if (!Window) return true;
    Window->owner = this;
    for (GUIComponent* c = Window->first; c; c = c->nextInWindow) c->Open();
    return true;
}

// Active is set before the hooks run, so a nested call returns at the guard. The result of
// OnActivate is not used and cannot stop the activation. A mode that is fading still counts as
// active, and this call does not cancel its fade.
void GInterface::ActivateMode() {
    if (Active) return;
    Active = true;
    if (Window) Window->Open();
    OnActivate();
    OnActivated();
}

// Switches off at once, without a fade. The transient controls are deleted before NotifyControls
// runs, so OnModeDeactivated reaches the lasting controls only.
void GInterface::DeactivateMode() {
    if (!Active) return;
    Active = false;
    if (Window) Window->Close();
    DeleteTransientControls();
    NotifyControls();
    OnDeactivated();
}

// With FadeTime 0 the mode goes off immediately. With FadeTime 2 the first call only starts a
// two-second countdown, and TickAll does the deactivation when it runs out.
void GInterface::Close() {
    if (FadeTime != 0 && !Fading) {
        FadeCountdown = FadeTime;
        Fading = true;
        OnFadeStart();
        return;
    }
    if (Active) DeactivateMode();
}

// Ignores case and gives the first match in creation order. There is no null result for callers to
// test, so a misspelt name ends in the assertion.
GInterface* GInterface::FindByName(const char* name) {
    for (GInterface* m : ModeList())
        if (strcasecmp(m->GetName(), name) == 0) return m;
    // Every name passed belongs to an existing mode.
    ReportAssertion("false", __FILE__, __LINE__);
}

void GInterface::Activate(std::initializer_list<const char*> names) {
    for (const char* n : names) FindByName(n)->ActivateMode();
}

void GInterface::Deactivate(std::initializer_list<const char*> names) {
    // Goes through Close, so a mode with a fade time fades out here too.
    for (const char* n : names) FindByName(n)->Close();
}

// Leaves the named modes on and closes the others that were active at the start. With A and B
// active and the names B and C, B stays on without a restart, C is activated and A is closed.
// Modes switched on by hooks during the call are not in the snapshot and stay.
void GInterface::DeactivateAll(std::initializer_list<const char*> names) {
    std::vector<GInterface*> active;
    for (GInterface* m : ModeList())
        if (m->Active) active.push_back(m);
    for (const char* n : names) {
        GInterface* m = FindByName(n);
        active.erase(std::remove(active.begin(), active.end(), m), active.end());
        m->ActivateMode();
    }
    for (GInterface* m : active) m->Close();
}

void GInterface::TickAll(float dt) {
    // A copy: a mode's tick may close or create modes.
    const std::vector<GInterface*> modes = ModeList();
    for (GInterface* m : modes) {
        if (!m->Active) continue;
        if (m->Fading) {
            // With 0.5 seconds left and ticks of 0.2, the countdown passes 0.3 and 0.1, and the
            // third tick switches the mode off.
            m->FadeCountdown -= dt;
            if (m->FadeCountdown <= 0) {
                m->DeactivateMode();
                // Cleared last: if a hook run by DeactivateMode calls Close, it finds the fade
                // still set and the mode inactive, and so does not start a second fade.
                m->Fading = false;
            }
            continue;
        }
        m->Tick(dt);
        // The mode ticks first, so a control it creates there is ticked in the same pass. These
        // loops walk the live vectors, so a control's Tick must not add or delete controls of its
        // mode.
        for (GUIControl* c : m->Controls) c->Tick(dt);
        for (GUIControl* c : m->TransientControls) c->Tick(dt);
    }
}

// The first active mode in creation order that returns true takes the key, and later modes do not
// see it.
bool GInterface::DispatchInput(uint32_t message, uint64_t wParam, int64_t lParam) {
    const std::vector<GInterface*> modes = ModeList();
    for (GInterface* m : modes)
        if (m->Active && m->OnKey(message, wParam, lParam)) return true;
    return false;
}

GRect GameWindowRect() {
    GRect r;
    if (::Game && ::Game->Window && ::Game->Window->Handle()) {
        int x = 0, y = 0, w = 0, h = 0;
        SDL_GetWindowPosition(::Game->Window->Handle(), &x, &y);
        SDL_GetWindowSize(::Game->Window->Handle(), &w, &h);
        r = {x, y, x + w, y + h};
    } else if (::Game) {
        r = {0, 0, ::Game->Width, ::Game->Height};
    }
    // Without a game object the rectangle stays all zero.
    return r;
}

// Only the size of the dialog rectangle matters. For a 300 wide dialog and a work area starting at
// 0, a game window at 400 gives left 100, while one at 200 gives 0 and the dialog overlaps the
// game. The right and bottom edges follow from the size.
GRect PlaceBesideGame(const GRect& dialog, const GRect& gameWindow, const GRect& workArea) {
    const int w = dialog.right - dialog.left, h = dialog.bottom - dialog.top;
    GRect r;
    r.left = std::max(workArea.left, gameWindow.left - w);
    r.top = std::max(workArea.top, gameWindow.top);
    r.right = r.left + w;
    r.bottom = r.top + h;
    return r;
}

// ---- the small modes ----

bool GIBink::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    if (message != WM_KEYDOWN || wParam != kEsc) return false;
    if (gvSpace) gvSpace->StopBink(true);
    return true;
}

void GIBrief::OnActivated() { SetLegacyCursorVisible(false); }
void GIBrief::OnDeactivated() { SetLegacyCursorVisible(true); }

bool GIBrief::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    // Mouse messages count as handled but do nothing during a briefing.
    if ((message >= 0x200 && message <= 0x206) || message == 0x20A) return true;
    if (message != WM_KEYDOWN) return false;
    if (wParam == kEsc) {
        if (gvSpace) {
            // Raised before EndBriefing, so code run by that call can already read it.
            gvSpace->SkipRequested = true;
            gvSpace->EndBriefing(true);
        }
        return true;
    }
    if (wParam == kSpace) {
        if (!gvSpace || !gvSpace->HasBriefing()) return true;
        // This is the new state, the opposite of the current one: true means the briefing resumes.
        const bool playing = !gvSpace->BriefingPlaying();
        gvSpace->SetBriefingPlaying(playing);
        DScreen* overlay = gvSpace->BriefingOverlay();
        if (!overlay) return true;
        if (!playing) {
            // Drops whatever pen settings were left before. The fixed id set next is what lets the
            // resume branch find and erase this caption.
            overlay->ResetPen();
            overlay->pen.id = kPauseCaptionId;
            overlay->pen.align = 8;
            overlay->pen.size = 20;
            overlay->pen.color = Colour{1.0f, 0.250980407f, 0.250980407f, 1.0f};
            overlay->pen.x = 5;
            overlay->pen.y = 763;
            overlay->Print(GetText("taccap_PAUSE"));
        } else {
            overlay->Erase(kPauseCaptionId, kDScreenAllSubIds, true);
        }
        return true;
    }
    return false;
}

void GIZoom::OnDeactivated() { SetLegacyCursorVisible(true); }

void GIZoom::OnActivated() { SetLegacyCursorVisible(false); }

bool GIZoom::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    // Esc, Space or the left button shortens the transition.
    const bool key = message == WM_KEYDOWN && (wParam == kSpace || wParam == kEsc);
    if (!key && message != 0x201) return false;
    if (gvSpace) gvSpace->SkipTransition();
    return true;
}

// One Esc skips one thing: the intro first, then the briefing movie, then the stand-alone player.
// The key is consumed even when none of them is there.
bool GIMovie::OnInput(uint32_t message, uint64_t wParam, int64_t) {
    if (message != WM_KEYDOWN || wParam != kEsc) return false;
    if (gvSpace && gvSpace->ShowsIntro())
        gvSpace->SkipIntro();
    else if (gvSpace && gvSpace->MovieRunning())
        gvSpace->SkipMovie();
    else if (CurrentMoviePlayer)
        CurrentMoviePlayer->Skip();  // the movie view of a game started on a movie
    return true;
}

bool GITitle::Init() {
    LoadWindow();
    TextBox = nullptr;
    if (Window)
        for (GUIComponent* c = Window->first; c; c = c->nextInWindow)
            if (strcasecmp(c->name, "text") == 0) TextBox = dynamic_cast<GUITextBox*>(c);
    // The search does not stop at a match, so the last component named "text" decides, and one of
    // another kind leaves the pointer null.
    if (!TextBox) return false;
    TextBox->ClearCells();
    if (Device) TextBox->s.width = int(Device->RefRight - Device->RefLeft);
    return true;
}

// Cells fill from 0 without gaps. Date, body name and text use 0, 1 and 2; without the date the
// body name moves to 0 and the text to 1. A call while a title is up replaces it and restarts its
// time.
void GITitle::ShowTitle(bool showDate, bool showLocation, const char* text, bool keep) {
    Keep = keep;
    int cell = 0;
    if (TextBox) {
        TextBox->ClearCells();
        if (showDate && Universe) {
            const std::string date = UUniverse::FormatGameDate(Universe->Cal.globalTime, Universe->Language);
            TextBox->SetCellText(0, 0, date.c_str());
            cell = 1;
        }
        if (showLocation && gvSpace && gvSpace->Battle())
            if (const char* body = gvSpace->BattleBodyName()) TextBox->SetCellText(0, cell++, body);
        if (text) TextBox->FormatText(text, cell);
    }
    DisplayTimer = 0;
    if (!Active) ActivateMode();
}

void GITitle::Tick(float dt) {
    // A kept title does not time out and stays until something else closes it.
    if (Keep) return;
    DisplayTimer += dt;
    if (DisplayTimer >= kShowSeconds) Close();
}
