/*
 * Drives the legacy GUI: it loads palette, containers and fonts, then ticks, draws and feeds input
 * to a linked list of windows. Load has to come first, because Tick does nothing without the
 * vertex buffer. Tick locks that buffer, lets the windows tick, unlocks it and sorts the list by
 * ascending Z. Render then walks from head to tail, so the highest window is drawn last, while
 * HandleMessage walks from tail to head, so that same window is asked first.
 */
#include "gui/guispace.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gui/guicontainer.h"
#include "gui/guiwindow.h"
#include "platform/clock.h"
#include "platform/window/messages.h"

const GUIFontDef GUIFontDefs[10] = {
    {"fonts\\ocr", {0, 0, 0, 0}}, {"fonts\\arial", {0, 0, 0, 0}}, {"fonts\\arial", {0, 0, 0, 0}},
    {"fonts\\aero", {-1, 4, -1, 3}}, {"", {}}, {"", {}}, {"", {}}, {"", {}}, {"", {}}, {"", {}},
};

float (*GUIColors())[4] { return PaletteColors; }

void ResetGUIColors() {
    std::memset(PaletteColors, 0, sizeof PaletteColors);
    const float black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    std::memcpy(PaletteColors[0], black, sizeof black);
    std::memcpy(PaletteColors[1], white, sizeof white);
}

namespace {
double NowTenthMs() {
    return std::chrono::duration<double, std::ratio<1, 10000>>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

GUISpace::GUISpace(DSpace* dev, CWaveIO* snd) : device(dev), sound(snd) {
    // The palette is shared by the whole program, so only the first space resets it; a later one
    // keeps the colours already loaded.
    static bool fixed = false;
    if (!fixed) {
        ResetGUIColors();
        fixed = true;
    }
}

GUISpace::~GUISpace() {
    while (head) delete head;  // a window's destructor closes it, which unlinks it
    // Containers returned by FindContainer are owned here, so pointers to them end with the space.
    for (GUIContainer* c : containers) delete c;
    containers.clear();
    if (vertices) {
        vertices->Release();
        vertices = nullptr;
    }
    lockedVertices = nullptr;
    for (DTexture*& t : fontTextures) DropTexture(t);
    DropTexture(glowTexture);
}

bool GUISpace::LoadColors() {
    if (!VDisk) return false;
    std::unique_ptr<CVReader> r(VDisk->Open("gui/defcolors.ini"));
    if (!r) return false;
    char tok[TOKEN_BUFFER_SIZE];
    for (;;) {
        // An entry is an index followed by four numbers: "2 1 0.5 0 1" sets colour 2 to {1, 0.5,
        // 0, 1}. Indices 0 and 1 are refused, which keeps the black and white from ResetGUIColors.
        TokenKind k = r->NextToken(tok);
        if (k == TOKEN_END) break;
        if (k != TOKEN_INTEGER) r->InputError("Not an integer");
        int index = std::atoi(tok);
        if (index < 2 || index > 99) r->InputError("Invalid color index");
        for (int i = 0; i < 4; ++i) PaletteColors[index][i] = r->ReadSingle();
    }
    return true;
}

// Without a device the containers are still loaded, yet the result is false. Colours are optional:
// the result of LoadColors is not looked at.
bool GUISpace::Load() {
    uint32_t start = ClockMilliseconds();
    LoadColors();
    if (!vertices && device) {
        vertices = DDynVertexBuffer::Create(device, GUI_MAX_VERTICES, FVF_SCREEN, int(sizeof(DScreenVertex)), false,
                                            true, true);
        QASSERT_AT(vertices->Grow(GUI_MAX_VERTICES), "V = Vertices->Get(0, 16000)", "..\\_gui\\gui_space", 142);
        void* p = vertices->Reserve(0, GUI_MAX_VERTICES);
        QASSERT_AT(p, "V = Vertices->Get(0, 16000)", "..\\_gui\\gui_space", 142);
        std::memset(p, 0, size_t(GUI_MAX_VERTICES) * sizeof(DScreenVertex));
        vertices->Unlock();
    }
    LoadContainerDir("gui\\containers\\", "");
    uint32_t lap = start, now = 0;
    LogLoadTime("GUISpace::LoadContainers", lap, &now, false);
    if (!device) return false;
    for (int i = 0; i < 10; ++i) {
        if (!GUIFontDefs[i].name[0]) continue;
        char n[300];
        // Tries a texture for the current code page first, such as "fonts\\arial__1250" for code
        // page 1250, then the plain name.
        std::snprintf(n, sizeof n, "%s__%u", GUIFontDefs[i].name, unsigned(GetCodePage()));
        DTexture* t = DTexture::GetTexture(device, n);
        if (!t) t = DTexture::GetTexture(device, GUIFontDefs[i].name);
        if (!t) {
            LogPrint("GUISpace: font texture \"%s\" not found", GUIFontDefs[i].name);
            return false;
        }
        // The old texture is dropped only after the new one was found, so a failed lookup leaves
        // the slot as it was.
        DropTexture(fontTextures[i]);
        fontTextures[i] = t;
    }
    DropTexture(glowTexture);
    glowTexture = DTexture::GetTexture(device, "fx\\bluelace");
    if (!glowTexture) LogPrint("GUISpace: glow texture \"fx\\bluelace\" not found");
    return glowTexture != nullptr;
}

void GUISpace::LoadContainerDir(const char* root, const char* sub) {
    if (!VDisk) return;
    std::string folder = std::string(root) + sub;
    CVFindData* f = VDisk->FindFirst(folder.c_str(), nullptr);
    if (!f) return;
    // The names are collected and the search closed before anything is opened, so the recursion
    // into subfolders never runs inside an open search.
    std::vector<std::pair<std::string, bool>> entries;
    do {
        if (std::strcmp(f->Name, ".") && std::strcmp(f->Name, "..")) entries.emplace_back(f->Name, f->Folder);
    } while (VDisk->FindNext(f));
    VDisk->FindClose(f);
    for (auto& [entry, isFolder] : entries) {
        if (isFolder) {
            LoadContainerDir(root, (std::string(sub) + entry + "\\").c_str());
            continue;
        }
        // The length test comes first, since stepping back five characters in a shorter name would
        // point before its start.
        if (entry.size() < 5 || strcasecmp(entry.c_str() + entry.size() - 5, ".cont") != 0) continue;
        std::string nm = std::string(sub) + entry;
        // The name keeps its subfolder but loses the extension. The search for the dot begins
        // after the folder part, so "v1.2\\main.cont" becomes "v1.2\\main" and not "v1".
        nm = nm.substr(0, nm.find('.', std::strlen(sub)));
        std::unique_ptr<CVReader> r(VDisk->Open((folder + entry).c_str()));
        if (!r) continue;
        GUIContainer* c = GUIContainer::LoadTemplate(this, nm.c_str(), *r);
        if (c) containers.push_back(c);
    }
}

// Ignores case; if two containers share a name, the one loaded first is returned.
GUIContainer* GUISpace::FindContainer(const char* nm) const {
    for (GUIContainer* c : containers)
        if (!strcasecmp(c->name, nm)) return c;
    return nullptr;
}

// Adding a listed window again does nothing, as a second linking would break the chain. A new
// window goes to the tail whatever its Z, and the sort at the end of the next Tick moves it into
// place.
void GUISpace::AddWindow(GUIWindow* w) {
    for (GUIWindow* p = head; p; p = p->next)
        if (p == w) return;
    w->prev = tail;
    w->next = nullptr;
    if (tail) tail->next = w;
    else head = w;
    tail = w;
    ++windowCount;
}

void GUISpace::RemoveWindow(GUIWindow* w) {
    bool listed = false;
    for (GUIWindow* p = head; p; p = p->next)
        if (p == w) listed = true;
    // An unlisted window has to stop here: with both links null the code below would set head and
    // tail to null and lose the whole list.
    if (!listed) return;
    if (w->prev) w->prev->next = w->next;
    else head = w->next;
    if (w->next) w->next->prev = w->prev;
    else tail = w->prev;
    w->prev = w->next = nullptr;
    --windowCount;
}

void GUISpace::Tick(float dt) {
    if (!vertices) return;
    lockedVertices = static_cast<DScreenVertex*>(vertices->Reserve(0, GUI_MAX_VERTICES));
    QASSERT_AT(lockedVertices, "V = Vertices->Get(0, 16000)", "..\\_gui\\gui_space", 142);
    usedVertices = 0;
    double t0 = NowTenthMs();
    for (GUIWindow* w = head; w;) {
        // Read before the tick, because a window that closes itself is unlinked and its next
        // becomes null.
        GUIWindow* nx = w->next;
        w->Tick(dt);
        w = nx;
    }
    tickTime = float(NowTenthMs() - t0);
    vertices->Unlock();
    lockedVertices = nullptr;
    // Sorting waits until the walk is over, so the links do not change order under it.
    SortWindows();
}

void GUISpace::SortWindows() {
    // Stable insertion sort into ascending Z; equal windows keep their order.
    bool moved = true;
    // Each pass starts at the tail, swaps the first neighbours found out of order and begins
    // again, until a pass finds none. Z values 5, 3, 1 become 5, 1, 3, then 1, 5, 3, then 1, 3, 5.
    while (moved) {
        moved = false;
        for (GUIWindow* w = tail; w && w->prev; w = w->prev) {
            GUIWindow* p = w->prev;
            if (p->Z > w->Z) {
                // Move p behind w.
                GUIWindow* pp = p->prev;
                // Both outer neighbours are taken before any link is overwritten. Where one is
                // missing, the pair sits at an end of the list and head or tail has to move
                // instead.
                GUIWindow* wn = w->next;
                if (pp) pp->next = w;
                else head = w;
                w->prev = pp;
                w->next = p;
                p->prev = w;
                p->next = wn;
                if (wn) wn->prev = p;
                else tail = p;
                moved = true;
                break;
            }
        }
    }
}

// Leaves the device with no texture, no stage 0 blending and the screen vertex format. Code that
// draws by other means between components should call this afterwards.
void GUISpace::ResetRenderStates() {
    if (!device) return;
    GfxDevice* d = device->Device;
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTexture(0, nullptr);
    device->SetVertexShaderByIndex(-1);
    device->SetFVF(FVF_SCREEN);
}

void GUISpace::Render() {
    if (!device) return;
    drawCalls = 0;
    ResetRenderStates();
    GfxDevice* d = device->Device;
    // Dithering is off just for the GUI and switched on again below; alpha test and blending are
    // left off for whatever draws next.
    d->SetRenderState(GFXRS_DITHERENABLE, 0);
    double t0 = NowTenthMs();
    for (GUIWindow* w = head; w; w = w->next) w->Render();
    renderTime = float(NowTenthMs() - t0);
    d->SetRenderState(GFXRS_ALPHATESTENABLE, 0);
    d->SetRenderState(GFXRS_DITHERENABLE, 1);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}

// Tells windows without the pointer inside that a button went down, 0 for left and 1 for right in
// the code's upper half. The previous window is read first, since a window may close in response.
void GUISpace::NotifyPressOutside(int button) {
    for (GUIWindow* w = tail; w;) {
        GUIWindow* pv = w->prev;
        if (!w->mouseInside) {
            w->HandleMessage(mouseX, mouseY, GUIMSG_PRESS_OUTSIDE + button * 65536, 0);
            if (w->owner && w->owner->IsActive()) w->owner->OnWindowMessage(GUIMSG_PRESS_OUTSIDE, uint64_t(button), 0);
        }
        w = pv;
    }
}

bool GUISpace::HandleMessage(uint32_t message, uint64_t wParam, int64_t lParam) {
    if (message == WM_MOUSEMOVE && device) {
        float x = float(uint16_t(lParam & 0xFFFF)), y = float(uint16_t((lParam >> 16) & 0xFFFF));
        // Converts window pixels to GUI units: x 500 with offset 100 and scale 2 gives 200. Button
        // and wheel messages reuse this stored position instead of reading their own.
        mouseX = int(GUIRoundAway((x - device->OffsetX) / device->ScaleX));
        mouseY = int(GUIRoundAway((y - device->OffsetY) / device->ScaleY));
    }
    int code = 0, flag = 0;
    switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
    // The message stays in the low 16 bits and the key goes above it: WM_KEYDOWN (0x100) with key
    // 0x1B gives 0x1B0100. The shift is done unsigned so that a large character cannot overflow an
    // int.
    case WM_CHAR: code = int(message) | int(uint32_t(wParam & 0xFFFF) << 16); break;
    case WM_MOUSEMOVE:
        code = GUIMSG_MOVE;
        if (capturedBounder) {
            capturedBounder->CaptureDrag(mouseX, mouseY);
            return true;
        }
        break;
    // A double click is handled as a press with flag set to 1.
    case WM_LBUTTONDBLCLK: flag = 1; [[fallthrough]];
    case WM_LBUTTONDOWN:
        leftHeld = true;
        if (!capturedBounder) NotifyPressOutside(0);
        code = GUIMSG_LDOWN;
        break;
    case WM_LBUTTONUP:
        leftHeld = false;
        code = GUIMSG_LUP;
        break;
    case WM_RBUTTONDBLCLK: flag = 1; [[fallthrough]];
    case WM_RBUTTONDOWN:
        if (!capturedBounder) NotifyPressOutside(1);
        code = GUIMSG_RDOWN;
        break;
    case WM_RBUTTONUP: code = GUIMSG_RUP; break;
    case WM_MOUSEWHEEL: code = GUIMSG_WHEEL | int(uint32_t((wParam >> 16) & 0xFFFF) << 16); break;
    default: return false;
    }
    // During a drag no window sees the input, keys included. Releasing the left button ends the
    // capture, and that release is itself not passed on.
    if (capturedBounder) {
        if (message == WM_LBUTTONUP) capturedBounder = nullptr;
        return false;
    }
    for (GUIWindow* w = tail; w;) {
        GUIWindow* pv = w->prev;
        if (w->HandleMessage(mouseX, mouseY, code, flag)) return true;
        // The owner gets the untranslated message after its window declined it, and only while
        // active and not fading out. The first one to accept ends the walk.
        if (w->owner && w->owner->IsActive() && !w->owner->IsFadingOut() &&
            w->owner->OnWindowMessage(message, wParam, lParam))
            return true;
        w = pv;
    }
    return false;
}
