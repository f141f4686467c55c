#pragma once
// The legacy, file-driven GUI of the older interface modes and the star map.
//
// guispace.h    the GUI root: colour table, container templates, the one
//               shared vertex buffer, open windows, fonts, message routing.
// guiwindow.h   windows read from ".gui" files.
// guicomponent.h (this file) the base of every element of a window: flags,
//               the settings block every block shares, key-frame animation,
//               draw batches carved from the shared buffer, the 2D shape
//               builders, the common keywords and the component factory.
// guicontainer.h, guiscrolllist.h, guislider.h, guistatus.h, guishapes.h
//               (lines, grids, rectangles), guicursors.h: containers and
//               the plain kinds.
// text/         fonts, text overlays, edit, list and text boxes.
// kinds/        icons and mesh views (mesh preview), buttons, NPC
//               portraits, polygons (DPolygon) and bounders.
//
// All positions are in a 1024 x 768 reference frame, mapped to pixels by
// the device's scale and offset per axis. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "basic/core/common.h"
#include "basic/render/dtexture.h"
#include "platform/gfx/gfxtypes.h"

class CVReader;
class DSpace;
class GUISpace;
class GUIWindow;

struct Colour {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Colour& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
uint32_t PackColour(const Colour& c);
Colour ReadGUIColour(CVReader& reader);

struct KeyFrame {
    float time = 0;
    float scaleX = 1, scaleY = 1;
    float angle = 0;
    float offsetX = 0, offsetY = 0;
    Colour MulColor{1, 1, 1, 1};
    Colour AddColor{0, 0, 0, 0};
};

struct GUIAnim {
    float from = 0, to = 0;
    int mode = -1;  // -1: none; else the ramp's end behaviour (stop, wrap, bounce)
};

struct GUIBatch {
    uint32_t primitiveType = 0;
    DTexture* texture = nullptr;
    uint32_t blendMode = 1;
    uint16_t vertexCount = 0;
    uint16_t firstVertex = 0;
    uint32_t linearFilter = 1;
};

// Everything a component block sets; copied whole by clones.
struct GUISettings {
    float x = 0, y = 0;
    int width = 0, height = 0;
    float left = 0, top = 0, right = 0, bottom = 0;
    float cornerX[4] = {}, cornerY[4] = {};
    uint8_t MsgTransp = 0, OwnViewPort = 0;
    // Stop flags: [1] wheel (and container moves), [2] left down, [3] left
    // up, [4] right down, [5] right up, [6] keys and characters, [7] moves.
    uint8_t stop[8] = {};
    float Z = 0;
    GfxViewport viewport{};
    float pivotX = 0, pivotY = 0;
    int keyFrameCount = 0;
    KeyFrame keyFrames[8];
    GUIAnim PickAnim, UnPickAnim, ShowAnim;
    float StartFrame = 0;
};

// The 13 animated values of the key frames, interpolated by time.
class GUIKeyTrack {
public:
    explicit GUIKeyTrack(const KeyFrame* keys, int count);
    bool Evaluate(float time);
    void UpdateKey(const KeyFrame& key, int index);
    KeyFrame frame;

private:
    static float* Field(KeyFrame& k, int i);
    std::vector<KeyFrame> keys_;  // ascending time
    std::vector<int> order_;      // file index of each sorted key
};

// Message codes of the legacy GUI (low 16 bits; the high 16 bits carry the
// parameter).
enum : int {
    GUIMSG_PRESS_OUTSIDE = 101,
    GUIMSG_EVENT = 102,
    GUIMSG_KEYDOWN = 256,
    GUIMSG_KEYUP = 257,
    GUIMSG_CHAR = 258,
    GUIMSG_MOVE = 512,
    GUIMSG_LDOWN = 513,
    GUIMSG_LUP = 514,
    GUIMSG_RDOWN = 516,
    GUIMSG_RUP = 517,
    GUIMSG_WHEEL = 522,
    GUIMSG_PICK = 20000,
    GUIMSG_UNPICK = 20001,
};

enum : int {
    KIND_BUTTON = 1000, KIND_EDITBOX = 1001, KIND_LISTBOX = 1002, KIND_STATUS = 1003, KIND_ICON = 1004,
    KIND_BOUNDER = 1006, KIND_LINE = 1007, KIND_NPC = 1009, KIND_CONTAINER = 1010, KIND_SLIDER = 1011,
    KIND_SCROLLLIST = 1016, KIND_POLY = 1017,
};

constexpr int GUI_MAX_VERTICES = 16000;

class GUIComponent {
public:
    explicit GUIComponent(GUISpace* space);
    virtual ~GUIComponent();
    GUIComponent(const GUIComponent&) = delete;
    GUIComponent& operator=(const GUIComponent&) = delete;

    // ---- virtual operations ----
    virtual void OnOpen();
    virtual bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
                      const Colour* add);
    virtual bool Render(const GfxViewport* clip);
    virtual bool HitTestAt(float originX, float originY, int px, int py) const;
    virtual bool HitTest(int px, int py) const { return HitTestAt(0, 0, px, py); }
    virtual bool HandleMessage(int x, int y, int code, int flag);
    virtual void TransformCorners(float originX, float originY, const KeyFrame* key);
    virtual bool Open();
    virtual bool Close();
    virtual void OpenAfter(float seconds);
    virtual void CloseAfter(float seconds);
    virtual void ReleaseResources() {}
    virtual void Enable();
    virtual void Disable();
    virtual void SetKeyMulColor(const Colour& c, int key);
    virtual void SetKeyAddColor(const Colour& c, int key);
    virtual void SetParent(GUIComponent* p) { parent = p; }
    virtual bool MoveBy(float dx, float dy);
    virtual void MoveTo(float x, float y) { MoveBy(x - s.x, y - s.y); }
    virtual bool SetSize(int width, int height);
    GUIComponent* CloneAs(const char* newName);
    virtual GUIComponent* Clone() { return nullptr; }
    virtual void SetWindow(GUIWindow* w) { window = w; }
    virtual void ClearWindow() { window = nullptr; }
    virtual void AddChild(GUIComponent*) {}
    virtual void RemoveChild(GUIComponent*) {}
    // Appends the component and, for containers and bounders, every
    // component below it, depth first in child order.
    virtual void CollectInto(std::vector<GUIComponent*>& list) { list.push_back(this); }
    virtual void PostInit() {}
    virtual void Invalidate() { dirty = 1; }
    virtual void GetScreenPos(float* x, float* y) const;
    // Subtracts the position of the component and of every ancestor.
    virtual void ToLocal(float* x, float* y) const;
    // Scrolls every scroll list above the component so that the branch
    // holding it is in view.
    virtual void ScrollIntoView();
    // Drag of a component holding the mouse capture (bounders): the GUI
    // mouse position of each move while the capture lasts.
    virtual void CaptureDrag(int, int) {}

    // ---- non-virtual operations ----
    static void InitAnimBlock(GUISettings& s);
    static void ReadRect(GUISettings& s, CVReader& reader);
    bool ParseCommonKeyword(CVReader& reader, const char* keyword);
    bool Init(const char* name);
    DScreenVertex* AddBatch(int vertexCount, uint32_t primitiveType, DTexture* texture, uint32_t linearFilter,
                            uint32_t blendMode);
    void DrawBatches(const GfxViewport* clip);
    void PlayAnim(float from, float to, int mode);
    Colour AnimColor(const Colour& c) const;
    bool IsClippedOut() const;
    void NotifyWindow(int eventCode);
    static bool IntersectViewport(GfxViewport* out, const GfxViewport* a, const GfxViewport* b);
    void ClipRect(GfxViewport& vp) const;
    void SetEdges();

    // ---- 2D shape builders: absolute GUI units, one batch each ----
    void AddTriangle(const float* xs, const float* ys, const Colour* cs);
    void AddHLine(float x, float y, float length, const Colour& c1, const Colour& c2);
    void AddVLine(float x, float y, float length, const Colour& c1, const Colour& c2);
    void AddQuad(float x1, float y1, float x2, float y2, const Colour& c, DTexture* tex = nullptr, int blend = 1);
    void AddGradientQuad(float x1, float y1, float x2, float y2, const Colour& tl, const Colour& tr,
                         const Colour& bl, const Colour& br);
    void AddFrame(float x1, float y1, float x2, float y2, const Colour& c);
    void AddGrid(float x, float y, float width, float height, const Colour& c, int columns, int rows);
    void AddCircle(float cx, float cy, float r, const Colour& c);
    void AddFade(float x1, float y1, float x2, float y2, const Colour& c, bool vertical);
    void AddCutFrame(float x1, float y1, float x2, float y2, float cut, int type, const Colour& c);
    void AddCutPanel(float x1, float y1, float x2, float y2, float cut, int type, const Colour& c, DTexture* tex,
                     bool flatTexture, int blend);
    void AddThickLine(float x1, float y1, float x2, float y2, float thickness, DTexture* tex, const Colour& c);
    void AddLine3(float x1, float y1, float x2, float y2, const Colour& c);
    void AddPolyline(float x, float y, const std::vector<std::pair<float, float>>& points, const Colour& c);
    void AddHexagon(float cx, float cy, float r, DTexture* tex, uint32_t argb);
    void AddTexturedQuad(DTexture* tex, const float* xs, const float* ys, const Colour& c, int blend, bool mirror);
    void AddTexturedRect(float x1, float y1, DTexture* tex, float x2, float y2, const Colour& c, int blend,
                         bool mirror, bool exact);
    void AddScanlines(float x1, float y1, float x2, float y2, const Colour& c, int blend);
    void AddStrip(float x1, float y1, DTexture* tex, float x2, float y2, const Colour& c);

    // GUI units to pixels with the device mapping.
    float PX(float x) const;
    float PY(float y) const;

    // ---- fields ----
    uint8_t open = 0, enabled = 0, picked = 0, ticked = 0, dirty = 0, coloursChanged = 0, pendingDelete = 0;
    uint8_t closePending = 0, openPending = 0;
    GUISpace* space = nullptr;
    DSpace* device = nullptr;
    GUIWindow* window = nullptr;
    std::vector<GUIBatch> batches;
    int maxBatches = 0;
    char name[64] = {};
    GUISettings s;
    int KindId = 0;
    void* UserData = nullptr;
    void (*OnPick)(GUIComponent*) = nullptr;
    void (*OnUnpick)(GUIComponent*) = nullptr;
    GUIComponent* parent = nullptr;
    std::unique_ptr<ValueRamp> keyRamp;
    std::unique_ptr<GUIKeyTrack> keyTrack;
    float frame = 0, lastFrame = 0;
    float timer = 0, delay = 0;
    Colour finalMul{1, 1, 1, 1}, finalAdd{0, 0, 0, 0};
    const KeyFrame* currentKey = nullptr;
    int batchCount = 0;
    // Links in the owning window's list.
    GUIComponent* prevInWindow = nullptr;
    GUIComponent* nextInWindow = nullptr;

protected:
    void CopyBaseInto(GUIComponent* clone) const;
};

// The component factory: a kind keyword of a window or container file.
// Components read inside one another at once (containers, bounders, list
// box templates) are counted: the interface's files nest a few levels, and
// a component that would open beyond kMaxComponentNesting is the input
// error "Components nested too deeply" (a damaged or hostile file, which
// read on would exhaust the stack).
// A copy of a container template ("PreDefined") counts with the levels it
// brings, so templates placed inside templates nest no deeper.
inline constexpr int kMaxComponentNesting = 256;
GUIComponent* CreateGUIComponent(CVReader& reader, const char* keyword, const char* name, GUISpace* space);
// The components of the factory being read on this thread, the one read
// now included (0 while a template's own block is read).
int ComponentsBeingRead();
// A keyword inside a block that neither the kind nor the common keywords
// know: the input-error box naming the kind.
[[noreturn]] void UnknownBlockKeyword(CVReader& reader, const char* kind, const char* keyword);

// The scroll offset of a container (0, 0 for any other component).
void ContainerScroll(const GUIComponent* c, float* x, float* y);

// Reads a block's keyword lines up to "END" or the end of the file: each
// keyword goes to `own`, then to the common keywords; a keyword neither
// knows is an input error naming the kind.
void ReadComponentBlock(CVReader& reader, GUIComponent* c, const char* kind,
                        const std::function<bool(const char* keyword)>& own);
// A position from a file held within a billion pixels, so that any float
// converts to an int; NaN counts as 0.
inline float GUIHeldPosition(float v) {
    if (!(v == v)) return 0;
    return v > 1e9f ? 1e9f : v < -1e9f ? -1e9f : v;
}
// Rounds half away from zero, as the GUI rounds positions.
inline float GUIRoundAway(float v) {
    v = GUIHeldPosition(v);
    return v > 0 ? float(int64_t(v + 0.5f)) : float(int64_t(v - 0.5f));
}
// Cuts a position's fraction off towards zero.
inline int GUITruncPixel(float v) { return int(GUIHeldPosition(v)); }

bool ReadGUIBool(CVReader& reader, uint8_t* out);
int ReadGUIAlign(CVReader& reader);
// A texture name from a GUI file: must stay inside the game tree.
void ReadGUITextureName(CVReader& reader, char* out, size_t size);
// Drops a held texture reference and clears it.
void DropTexture(DTexture*& t);
