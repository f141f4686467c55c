/*
 * Builds windows from text, keeps their components in a doubly linked list and passes ticks,
 * drawing and messages along it. The loader reads the header, then CreateGUIComponent turns each
 * keyword into a component that the window owns from then on. Tick sorts the list by descending Z,
 * and the other passes rely on that order: messages run from the head, drawing from the tail. A
 * loaded window is closed and does nothing until Open puts it in the root's list; Close takes it
 * out but keeps the components.
 */
#include "gui/guiwindow.h"

#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "basic/core/error.h"
#include "basic/core/nesting.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "gui/guicontainer.h"
#include "gui/guishapes.h"
#include "gui/guislider.h"
#include "gui/guispace.h"
#include "gui/guistatus.h"
#include "gui/kinds/guibounder.h"
#include "gui/kinds/guibutton.h"
#include "gui/kinds/guiicon.h"
#include "gui/kinds/guimesh.h"
#include "gui/kinds/guinpc.h"
#include "gui/kinds/guipoly.h"
#include "platform/clock.h"
#include "gui/text/guieditbox.h"
#include "gui/text/guilistbox.h"
#include "gui/text/guitextbox.h"

// ---- the component factory -----------------------------------------------------

namespace {
// Components being read on this thread, one inside the other.
thread_local int componentsOpen = 0;
}  // namespace

int ComponentsBeingRead() { return componentsOpen; }

GUIComponent* CreateGUIComponent(CVReader& reader, const char* keyword, const char* name, GUISpace* space) {
    // InputError does not return, so the limit stops runaway nesting before another loader is
    // entered.
    if (componentsOpen >= kMaxComponentNesting) reader.InputError("Components nested too deeply");
    // Held in a local object so that the level lasts until this component's loader has returned.
    const NestingLevel open(componentsOpen);
    using Loader = GUIComponent* (*)(GUISpace*, const char*, CVReader&);
    // One row per keyword, matched without regard to case. A new kind of component needs a row
    // here and a Load with the same signature.
    struct Kind {
        const char* keyword;
        Loader load;
    };
    static const Kind kinds[] = {
        {"BUTTON", GUIButton::Load},
        {"EDITBOX", GUIEditBox::Load},
        {"LISTBOX", GUIListBox::Load},
        {"STATUS", GUIStatus::Load}, {"ICON", GUIIcon::Load},       {"MESH", GUIMesh::Load},
        {"BOUNDER", GUIBounder::Load},  {"LINE", GUILine::Load},       {"GRID", GUIGrid::Load},
        {"NPC", GUINpc::Load},      {"CONTAINER", GUIContainer::Load}, {"SLIDER", GUISlider::Load},
        {"TEXTBOX", GUITextBox::Load},
        {"POLY", GUIPoly::Load},             {"RECT", GUIRect::Load},
    };
    for (const Kind& k : kinds) {
        if (strcasecmp(keyword, k.keyword) != 0) continue;
        return k.load(space, name, reader);
    }
    reader.InputError("Invalid keyword");
}

// ---- window --------------------------------------------------------------------

GUIWindow::GUIWindow(GUISpace* sp) : space(sp) {}

// Close comes first so that the root no longer lists the window while its components go. Called
// from a destructor, it is this class's Close that runs, not an override in a derived class.
GUIWindow::~GUIWindow() {
    Close();
    while (first) {
        GUIComponent* c = first;
        Unlink(c);
        delete c;
    }
}

bool GUIWindow::Init(const char* nm, float wx, float wy, int w, int h, GUIOwner* own) {
    if (nm) std::snprintf(name, sizeof name, "%s", nm);
    // The root's window offset is added once, here: a file x of 100 with an offset of 20 gives
    // 120. Later changes to the offset do not move the window.
    x = wx + float(space ? space->windowOffsetX : 0);
    y = wy + float(space ? space->windowOffsetY : 0);
    width = w;
    height = h;
    owner = own;
    isOpen = 0;
    isEnabled = 1;
    mulColor = Colour{1, 1, 1, 1};
    return true;
}

// Takes ownership and appends at the tail whatever the Z; the next Tick sorts it into place. The
// component must not be in another window's list, since its links are overwritten.
void GUIWindow::AddComponent(GUIComponent* c) {
    if (!c) return;
    c->SetWindow(this);
    c->prevInWindow = last;
    c->nextInWindow = nullptr;
    if (last) last->nextInWindow = c;
    else first = c;
    last = c;
    ++count;
}

// Only detaches: the caller deletes the component or links it in again. It must be in this list,
// or the ends and the count go wrong.
void GUIWindow::Unlink(GUIComponent* c) {
    if (c->prevInWindow) c->prevInWindow->nextInWindow = c->nextInWindow;
    else first = c->nextInWindow;
    if (c->nextInWindow) c->nextInWindow->prevInWindow = c->prevInWindow;
    else last = c->prevInWindow;
    c->prevInWindow = c->nextInWindow = nullptr;
    --count;
}

bool GUIWindow::LoadComponents(CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    char kw[TOKEN_BUFFER_SIZE], nm[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader.NextToken(kw);
        if (k == TOKEN_END) break;
        if (k != TOKEN_IDENTIFIER) reader.InputError("Not an identifier");
        reader.ReadString(nm);
        AddComponent(CreateGUIComponent(reader, kw, nm, space));
    }
    LogLoadTime("GUIWindow::LoadComponents addcomponent", lap, &now, true);
    // A second pass, run once the whole file is in the list, so that a component's PostInit can
    // find siblings that were read after it.
    for (GUIComponent* c = first; c; c = c->nextInWindow) c->PostInit();
    LogLoadTime("GUIWindow::LoadComponents PostInit", lap, &now, true);
    return true;
}

// Searches the window's direct components only. If names repeat, the first in list order wins, and
// that order can change when Tick sorts by Z.
GUIComponent* GUIWindow::FindComponent(const char* nm) const {
    for (GUIComponent* c = first; c; c = c->nextInWindow)
        if (!strcasecmp(c->name, nm)) return c;
    return nullptr;
}

GUIComponent* GUIWindow::FindComponentDeep(const char* nm) const {
    std::vector<GUIComponent*> all;
    for (GUIComponent* c = first; c; c = c->nextInWindow) c->CollectInto(all);
    for (GUIComponent* c : all)
        if (!strcasecmp(c->name, nm)) return c;
    return nullptr;
}

void GUIWindow::SortByZ() {
    // Descending Z, stable: move a component towards the head past every
    // predecessor of strictly smaller Z.
    bool moved = true;
    while (moved) {
        moved = false;
        for (GUIComponent* c = first; c && c->nextInWindow; c = c->nextInWindow) {
            GUIComponent* n = c->nextInWindow;
            // Z values 1, 3, 2 become 3, 1, 2 and then 3, 2, 1. The strict comparison leaves equal
            // values in the order they were added, and also lets the loop end.
            if (n->s.Z > c->s.Z) {
                GUIComponent* before = c;
                while (before->prevInWindow && before->prevInWindow->s.Z < n->s.Z) before = before->prevInWindow;
                Unlink(n);
                // Insert n before `before`.
                n->prevInWindow = before->prevInWindow;
                n->nextInWindow = before;
                if (before->prevInWindow) before->prevInWindow->nextInWindow = n;
                else first = n;
                before->prevInWindow = n;
                // Makes up for the decrement in Unlink, as the component never left the window.
                ++count;
                moved = true;
                // The links around c have changed, so the scan starts again from the head.
                break;
            }
        }
    }
}

bool GUIWindow::Tick(float dt) {
    if (!isOpen) return false;
    // Sorting each tick means a component's Z can be changed at any time without telling the
    // window.
    SortByZ();
    for (GUIComponent* c = first; c; c = c->nextInWindow) c->Tick(x, y, dt, nullptr, &mulColor, &addColor);
    // Components marked for deletion go in a separate pass, so none is freed while the list is
    // being ticked. The successor is fetched first because c may be gone afterwards.
    for (GUIComponent* c = first; c;) {
        GUIComponent* n = c->nextInWindow;
        if (c->pendingDelete) {
            Unlink(c);
            delete c;
        }
        c = n;
    }
    return true;
}

bool GUIWindow::Render() {
    if (!isOpen) return false;
    if (space) space->ResetRenderStates();
    // Tail to head is lowest Z first, so higher components are painted over lower ones.
    for (GUIComponent* c = last; c; c = c->prevInWindow) c->Render(nullptr);
    return isOpen;
}


bool GUIWindow::HandleMessage(int mx, int my, int code, int param) {
    if (!isOpen || !isEnabled) return false;
    // Components receive coordinates relative to the window's rounded origin: mouse 250 with the
    // window at 200 gives 50.
    int lx = mx - int(GUIRoundAway(x)), ly = my - int(GUIRoundAway(y));
    int msg = code & 0xFFFF;
    // Only a move updates this, so a wheel message relies on the last move. The borders are
    // outside: a width of 100 accepts 1 to 99.
    if (msg == GUIMSG_MOVE) mouseInside = lx > 0 && lx < width && ly > 0 && ly < height;
    for (GUIComponent* c = first; c; c = c->nextInWindow) {
        bool r = false;
        switch (msg) {
        case GUIMSG_KEYDOWN:
        case GUIMSG_CHAR:
            // Keys are offered without a hit test. Here as below, a message counts as consumed
            // only if the component handled it and its stop flag for that message is set;
            // otherwise the next one gets it too.
            r = c->HandleMessage(lx, ly, code, param) && c->s.stop[6];
            break;
        case GUIMSG_MOVE:
        case GUIMSG_WHEEL: {
            if (!mouseInside) return false;
            bool hit = c->open && c->HitTest(lx, ly);
            // The picked state is brought up to date before the message itself is delivered, so a
            // component knows of the mouse entering before it sees the move.
            if (hit && !c->picked) c->HandleMessage(lx, ly, GUIMSG_PICK, 0);
            else if (!hit && c->picked) c->HandleMessage(lx, ly, GUIMSG_UNPICK, 0);
            r = c->HandleMessage(lx, ly, code, param) && c->s.stop[msg == GUIMSG_WHEEL ? 1 : 7];
            break;
        }
        case GUIMSG_LDOWN:
        case GUIMSG_LUP:
        case GUIMSG_RDOWN:
        case GUIMSG_RUP: {
            // Inside the switch this continues the component loop: a button message skips
            // components that are not under the mouse.
            if (!c->HitTest(lx, ly)) continue;
            int flagIndex = msg == GUIMSG_LDOWN ? 2 : msg == GUIMSG_LUP ? 3 : msg == GUIMSG_RDOWN ? 4 : 5;
            r = c->HandleMessage(lx, ly, code, param) && c->s.stop[flagIndex];
            break;
        }
        default: continue;
        }
        if (r) return true;
    }
    return false;
}

void GUIWindow::Open() {
    if (isOpen) return;
    isOpen = 1;
    Invalidate();
    // The window joins the root's list before its components hear of the opening.
    if (space) space->AddWindow(this);
    for (GUIComponent* c = first; c; c = c->nextInWindow) c->OnOpen();
}

void GUIWindow::Close() {
    if (!isOpen) return;
    isOpen = 0;
    if (space) space->RemoveWindow(this);
}

void GUIWindow::Enable() {
    if (isEnabled) return;
    isEnabled = 1;
    Invalidate();
}

// Affects messages only: a disabled window that is open goes on ticking and drawing.
void GUIWindow::Disable() {
    if (!isEnabled) return;
    isEnabled = 0;
    Invalidate();
}

void GUIWindow::SetMulColor(const Colour& c) {
    // An unchanged colour returns early, so setting the same one every frame does not invalidate
    // the components.
    if (mulColor == c) return;
    mulColor = c;
    Invalidate();
}

void GUIWindow::SetAddColor(const Colour& c) {
    if (addColor == c) return;
    addColor = c;
    Invalidate();
}

void GUIWindow::MoveBy(float dx, float dy) {
    if (dx == 0 && dy == 0) return;
    x += dx;
    y += dy;
    Invalidate();
}

void GUIWindow::Invalidate() {
    for (GUIComponent* c = first; c; c = c->nextInWindow) c->Invalidate();
}

bool GUIWindow::OnEvent(int code, const char* nm, int param) {
    // Events from a closed window or one without an owner are dropped and reported as unhandled.
    if (!isOpen || !owner) return false;
    return owner->OnGUIEvent(code, nm, param);
}

// ---- loading ---------------------------------------------------------------------

GUIWindow* LoadGUIWindowFrom(GUISpace* space, const char* windowName, GUIOwner* owner, CVReader& reader) {
    // Separate statements fix the order of the reads; as arguments of one call they could be
    // evaluated in any order.
    float wx = reader.ReadSingle();
    float wy = reader.ReadSingle();
    int w = reader.ReadInteger();
    int h = reader.ReadInteger();
    std::unique_ptr<GUIWindow> win(new GUIWindow(space));
    win->Init(windowName, wx, wy, w, h, owner);
    win->LoadComponents(reader);
    return win.release();
}

GUIWindow* LoadGUIWindow(GUISpace* space, const char* windowName, GUIOwner* owner, const char* fileName) {
    // Without a virtual disk the result is null, just as for a file that cannot be opened.
    if (!VDisk) return nullptr;
    char path[300];
    std::snprintf(path, sizeof path, "%s.gui", fileName);
    std::unique_ptr<CVReader> r(VDisk->Open(path));
    if (!r) return nullptr;
    return LoadGUIWindowFrom(space, windowName, owner, *r);
}
