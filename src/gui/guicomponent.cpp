/*
 * Carries a GUI component from its text description to its draw calls. Keywords fill the settings,
 * and Init derives from them the edges, the batch slots and, with several key frames, a ramp and a
 * track that animate the component. In each frame Tick comes first: it empties the batch list,
 * updates corners and colours, and lets the next Render succeed. Shape builders then claim
 * vertices through AddBatch, and DrawBatches submits them. The vertex buffer and its fill count
 * belong to the space and are shared, so a batch stores only a range of vertices.
 */
#include "gui/guicomponent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "basic/core/error.h"
#include "basic/render/dutils.h"
#include "basic/files/vreader.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "gui/guispace.h"
#include "gui/guiwindow.h"

// Clamping comes first because AnimColor can return values above 1, which would spill into the
// neighbouring channel. Adding 0.5 rounds to nearest: 0.25 gives 64.25 and is stored as 64. Alpha
// takes the top byte, then red, green and blue.
uint32_t PackColour(const Colour& c) {
    auto ch = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return (ch(c.a) << 24) | (ch(c.r) << 16) | (ch(c.g) << 8) | ch(c.b);
}

Colour ReadGUIColour(CVReader& reader) {
    float v[4] = {};
    reader.ReadPaletteColor(v);
    return Colour{v[0], v[1], v[2], v[3]};
}

// ---- key track ---------------------------------------------------------------

float* GUIKeyTrack::Field(KeyFrame& k, int i) {
    // This order gives the animated fields their indices, so Evaluate can treat them in one loop.
    // Time is left out because it is the axis of the interpolation. Another field means changing
    // the size here and the loop bound in Evaluate.
    float* f[13] = {&k.scaleX,     &k.scaleY,     &k.angle,      &k.offsetX,    &k.offsetY,
                    &k.MulColor.r, &k.MulColor.g, &k.MulColor.b, &k.MulColor.a, &k.AddColor.r,
                    &k.AddColor.g, &k.AddColor.b, &k.AddColor.a};
    return f[i];
}

// Sorts the keys by time and keeps in order_ the caller's index for each sorted slot. Times 5, 0,
// 2 give order 1, 2, 0. The sort is stable, so keys with equal times stay in the order given.
GUIKeyTrack::GUIKeyTrack(const KeyFrame* keys, int count) : keys_(keys, keys + count) {
    for (int i = 0; i < count; ++i) order_.push_back(i);
    std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) { return keys[a].time < keys[b].time; });
    // Reads from the caller's array and not from keys_, which is being overwritten here.
    for (int i = 0; i < count; ++i) keys_[size_t(i)] = keys[order_[size_t(i)]];
    frame = keys_.empty() ? KeyFrame() : keys_[0];
}

// The index is the caller's, from before sorting, so the slot has to be looked up in order_. The
// slot keeps its old time, because a new one could break the sorted order that Evaluate depends
// on.
void GUIKeyTrack::UpdateKey(const KeyFrame& key, int index) {
    for (size_t i = 0; i < order_.size(); ++i)
        if (order_[i] == index) {
            float t = keys_[i].time;
            keys_[i] = key;
            keys_[i].time = t;
        }
}

bool GUIKeyTrack::Evaluate(float time) {
    if (keys_.empty()) return false;
    // Ends as the first key whose time is not below the requested one. Before the first key and
    // after the last, the end key's values hold with no extrapolation.
    size_t hi = 0;
    while (hi < keys_.size() && keys_[hi].time < time) ++hi;
    bool changed = false;
    for (int f = 0; f < 13; ++f) {
        float v;
        if (hi == 0) v = *Field(keys_.front(), f);
        else if (hi == keys_.size()) v = *Field(keys_.back(), f);
        else {
            KeyFrame& a = keys_[hi - 1];
            KeyFrame& b = keys_[hi];
            float span = b.time - a.time;
            // Here a.time lies below time and b.time does not, so t is above 0 and at most 1. Keys
            // at 0 and 10 with time 2.5 give t = 0.25, and a scale going from 1 to 2 becomes 1.25.
            float t = span > 0 ? (time - a.time) / span : 1.0f;
            v = *Field(a, f) + (*Field(b, f) - *Field(a, f)) * t;
        }
        float* out = Field(frame, f);
        if (*out != v) {
            *out = v;
            changed = true;
        }
    }
    frame.time = time;
    return changed;
}

// ---- construction and settings ---------------------------------------------

GUIComponent::GUIComponent(GUISpace* sp) : space(sp), device(sp ? sp->device : nullptr) { InitAnimBlock(s); }

// The space and the parent both hold plain pointers to this component, so both must let go of it
// before its memory does.
GUIComponent::~GUIComponent() {
    if (space && space->capturedBounder == this) space->capturedBounder = nullptr;
    if (parent) parent->RemoveChild(this);
}

void GUIComponent::InitAnimBlock(GUISettings& st) {
    for (KeyFrame& k : st.keyFrames) k = KeyFrame();
    // Mode -1 marks an animation as not set; PlayAnim ignores it.
    st.PickAnim = st.UnPickAnim = st.ShowAnim = GUIAnim{0, 0, -1};
}

// Starts a description: everything optional goes back to zero, then x, y, width and height are
// read in that order, the position as floats and the size as integers. The key frames' contents
// are untouched here; only their count is reset.
void GUIComponent::ReadRect(GUISettings& st, CVReader& reader) {
    st.MsgTransp = st.OwnViewPort = 0;
    std::memset(st.stop, 0, sizeof st.stop);
    st.keyFrameCount = 0;
    st.StartFrame = st.Z = st.pivotX = st.pivotY = 0;
    st.x = reader.ReadSingle();
    st.y = reader.ReadSingle();
    st.width = reader.ReadInteger();
    st.height = reader.ReadInteger();
}

static void ReadAnim(CVReader& r, GUIAnim& a) {
    a.from = r.ReadSingle();
    a.to = r.ReadSingle();
    a.mode = r.ReadInteger();
}

// Returns false for a keyword it does not know and reads nothing more, so the caller can report
// it. Capture is accepted without any effect or argument.
bool GUIComponent::ParseCommonKeyword(CVReader& reader, const char* kw) {
    if (!strcasecmp(kw, "Z")) s.Z = reader.ReadSingle();
    else if (!strcasecmp(kw, "Capture")) {
    } else if (!strcasecmp(kw, "MsgTransp")) s.MsgTransp = 1;
    else if (!strcasecmp(kw, "OwnViewPort")) {
        s.OwnViewPort = 1;
        s.viewport.X = uint32_t(reader.ReadInteger());
        s.viewport.Y = uint32_t(reader.ReadInteger());
        s.viewport.Width = uint32_t(reader.ReadInteger());
        s.viewport.Height = uint32_t(reader.ReadInteger());
        s.viewport.MinZ = s.viewport.MaxZ = 0;
    } else if (!strcasecmp(kw, "Pivot")) {
        s.pivotX = reader.ReadSingle();
        s.pivotY = reader.ReadSingle();
    } else if (!strcasecmp(kw, "KeyFrame")) {
        // A ninth and later key frame is taken without reading anything:
        // files rely on the count, so its number is the next keyword.
        if (s.keyFrameCount >= 8) return true;
        KeyFrame& k = s.keyFrames[s.keyFrameCount++];
        // Starting from the defaults means a key frame block need only name what it changes.
        k = KeyFrame();
        k.time = reader.ReadSingle();
        char tok[TOKEN_BUFFER_SIZE];
        for (;;) {
            TokenKind t = reader.NextToken(tok);
            // The end of the input closes the block just as END does.
            if (t == TOKEN_END) break;
            if (t != TOKEN_IDENTIFIER) reader.InputError("Invalid keyword");
            if (!strcasecmp(tok, "END")) break;
            if (!strcasecmp(tok, "Scale")) {
                k.scaleX = reader.ReadSingle();
                k.scaleY = reader.ReadSingle();
            } else if (!strcasecmp(tok, "MulColor")) k.MulColor = ReadGUIColour(reader);
            else if (!strcasecmp(tok, "AddColor")) k.AddColor = ReadGUIColour(reader);
            else if (!strcasecmp(tok, "Position")) {
                k.offsetX = reader.ReadSingle();
                k.offsetY = reader.ReadSingle();
            } else if (!strcasecmp(tok, "Rot")) k.angle = reader.ReadSingle();
            else reader.InputError("Invalid keyword");
        }
    } else if (!strcasecmp(kw, "PickAnim")) ReadAnim(reader, s.PickAnim);
    else if (!strcasecmp(kw, "UnPickAnim")) ReadAnim(reader, s.UnPickAnim);
    else if (!strcasecmp(kw, "ShowAnim")) ReadAnim(reader, s.ShowAnim);
    else if (!strcasecmp(kw, "StartFrame")) s.StartFrame = reader.ReadSingle();
    else return false;
    return true;
}

// Right and bottom are the last pixels inside: x = 10 with width 5 gives right = 14.
void GUIComponent::SetEdges() {
    s.left = s.x;
    s.top = s.y;
    s.right = s.x + float(s.width) - 1;
    s.bottom = s.y + float(s.height) - 1;
}

bool GUIComponent::Init(const char* nm) {
    if (nm) std::snprintf(name, sizeof name, "%s", nm);
    enabled = 1;
    dirty = 1;
    coloursChanged = 1;
    SetEdges();
    frame = s.StartFrame;
    // Differs from any ordinary frame value, so the first Tick sees a change and evaluates the
    // track.
    lastFrame = FLT_MAX;
    // Without key frames the default in slot 0 serves as the only one, which Tick then uses
    // directly without a ramp or track.
    if (s.keyFrameCount == 0) s.keyFrameCount = 1;
    if (s.keyFrameCount > 1) {
        keyRamp = std::make_unique<ValueRamp>();
        keyRamp->Speed = 1;
        // The ramp keeps a pointer to this component's own frame member, so the object must stay
        // at its address while the ramp is in use.
        keyRamp->Value = &frame;
        keyTrack = std::make_unique<GUIKeyTrack>(s.keyFrames, s.keyFrameCount);
    }
    // The slots are created once, and AddBatch indexes them without growing the list, so
    // maxBatches must be set before Init. A negative limit counts as zero.
    batches.assign(size_t(std::max(maxBatches, 0)), GUIBatch());
    return true;
}

// Copies the description only. The ramp, track and batch slots are not shared with the copy, which
// gets its own when its Init runs.
void GUIComponent::CopyBaseInto(GUIComponent* c) const {
    c->s = s;
    c->maxBatches = maxBatches;
    std::memcpy(c->name, name, sizeof name);
}

GUIComponent* GUIComponent::CloneAs(const char* newName) {
    GUIComponent* c = Clone();
    if (c && newName) std::snprintf(c->name, sizeof c->name, "%s", newName);
    return c;
}

// ---- state -----------------------------------------------------------------

void GUIComponent::OnOpen() { PlayAnim(s.ShowAnim.from, s.ShowAnim.to, s.ShowAnim.mode); }

// Cancels a waiting delayed open or close even when the component is open already. OnOpen runs
// before the flag is set, so anything there that tests open still finds it closed, NotifyWindow
// included.
bool GUIComponent::Open() {
    closePending = openPending = 0;
    if (open) return false;
    OnOpen();
    open = 1;
    return true;
}

bool GUIComponent::Close() {
    closePending = openPending = 0;
    if (!open) return false;
    open = 0;
    return true;
}

void GUIComponent::OpenAfter(float seconds) {
    // A request already waiting keeps its own delay; a second call does not restart the timer.
    if (open || openPending) return;
    timer = 0;
    delay = seconds;
    openPending = 1;
}

void GUIComponent::CloseAfter(float seconds) {
    if (!open || closePending) return;
    timer = 0;
    delay = seconds;
    closePending = 1;
}

void GUIComponent::Enable() {
    if (enabled) return;
    enabled = 1;
    Invalidate();
}

void GUIComponent::Disable() {
    if (!enabled) return;
    enabled = 0;
    Invalidate();
}

// The key is the index in load order. The track holds its own sorted copy of the key frames, so it
// must be told as well, or Evaluate would go on using the old colour. With a single key frame Tick
// reads the settings directly.
void GUIComponent::SetKeyMulColor(const Colour& c, int key) {
    if (key < 0 || key >= 8 || s.keyFrames[key].MulColor == c) return;
    s.keyFrames[key].MulColor = c;
    if (s.keyFrameCount > 1 && keyTrack) keyTrack->UpdateKey(s.keyFrames[key], key);
    coloursChanged = 1;
}

void GUIComponent::SetKeyAddColor(const Colour& c, int key) {
    if (key < 0 || key >= 8 || s.keyFrames[key].AddColor == c) return;
    s.keyFrames[key].AddColor = c;
    if (s.keyFrameCount > 1 && keyTrack) keyTrack->UpdateKey(s.keyFrames[key], key);
    coloursChanged = 1;
}

bool GUIComponent::MoveBy(float dx, float dy) {
    if (dx == 0 && dy == 0) return false;
    // The edges are stored apart from the position, so both move by the same amount. The corners
    // follow in the next Tick, once Invalidate has asked for them.
    s.x += dx, s.left += dx, s.right += dx;
    s.y += dy, s.top += dy, s.bottom += dy;
    Invalidate();
    return true;
}

bool GUIComponent::SetSize(int w, int h) {
    if (w == s.width && h == s.height) return false;
    s.width = w;
    s.height = h;
    s.right = s.x + float(w) - 1;
    s.bottom = s.y + float(h) - 1;
    Invalidate();
    return true;
}

void GUIComponent::PlayAnim(float from, float to, int mode) {
    if (!keyRamp || mode == -1) return;
    // The limits must be in rising order, and the direction carries the sense of the movement.
    // From 10 to 4 gives Low 4, High 10, a falling ramp and a start at frame 10.
    keyRamp->Low = std::min(from, to);
    keyRamp->High = std::max(from, to);
    keyRamp->Mode = mode;
    keyRamp->Direction = to > from ? ValueRamp::RISING : ValueRamp::FALLING;
    frame = std::clamp(from, keyRamp->Low, keyRamp->High);
    coloursChanged = 1;
}

// Multiplies first, then adds, using the colours from the last Tick. A disabled component is
// dimmed to 60 percent in all four channels: a red of 0.5 with an add of 0.2 gives 0.7, then 0.42.
// The result is not clamped; PackColour does that.
Colour GUIComponent::AnimColor(const Colour& c) const {
    Colour o{c.r * finalMul.r + finalAdd.r, c.g * finalMul.g + finalAdd.g, c.b * finalMul.b + finalAdd.b,
             c.a * finalMul.a + finalAdd.a};
    if (!enabled) o = Colour{o.r * 0.6f, o.g * 0.6f, o.b * 0.6f, o.a * 0.6f};
    return o;
}

// ---- tick, geometry, messages ------------------------------------------------

bool GUIComponent::Tick(float originX, float originY, float dt, const GfxViewport*, const Colour* mul,
                        const Colour* add) {
    if (!pendingDelete) {
        if (openPending) {
            // The timer is tested before dt is added, so a delay of 1 with ticks of 0.5 opens on
            // the third tick, and a delay of 0 on the first. An opened component carries on below
            // within the same tick.
            if (timer >= delay) Open();
            else timer += dt;
        } else if (closePending) {
            if (timer >= delay) Close();
            else timer += dt;
        }
    }
    if (!open) return false;
    // Leaves without setting ticked or refreshing anything, although the component still counts as
    // open.
    if (pendingDelete) return true;
    ticked = 1;
    // The shared buffer is refilled for each frame, so the old ranges must be forgotten before a
    // builder adds new ones.
    batchCount = 0;
    if (s.keyFrameCount > 1 && keyTrack) {
        currentKey = &keyTrack->frame;
        keyRamp->Advance(dt);
        if (frame != lastFrame) coloursChanged = 1;
        if (coloursChanged) {
            keyTrack->Evaluate(frame);
            // A key frame also holds scale, angle and offset, so new values mean new corners. This
            // has to come before the dirty test below.
            Invalidate();
            coloursChanged = 0;
        }
    } else {
        currentKey = &s.keyFrames[0];
    }
    lastFrame = frame;
    if (dirty) TransformCorners(originX, originY, currentKey);
    const Colour one{1, 1, 1, 1}, zero{0, 0, 0, 0};
    const Colour& m = mul ? *mul : one;
    const Colour& a = add ? *add : zero;
    const Colour& km = currentKey->MulColor;
    const Colour& ka = currentKey->AddColor;
    // The parent's factors multiply and its additions add up, so tints pass down through nested
    // components. A null pointer stands for the neutral colour: 1 for the factor, 0 for the
    // addition.
    finalMul = Colour{km.r * m.r, km.g * m.g, km.b * m.b, km.a * m.a};
    finalAdd = Colour{ka.r + a.r, ka.g + a.g, ka.b + a.b, ka.a + a.a};
    return true;
}

void GUIComponent::TransformCorners(float originX, float originY, const KeyFrame* key) {
    KeyFrame def;
    const KeyFrame& k = key ? *key : def;
    float a = k.angle * 3.1415927f / 180.0f;
    float c = std::cos(a), sn = std::sin(a);
    float ax = s.pivotX + originX + k.offsetX, ay = s.pivotY + originY + k.offsetY;
    const float px[4] = {s.left, s.right, s.left, s.right};
    const float py[4] = {s.top, s.top, s.bottom, s.bottom};
    for (int i = 0; i < 4; ++i) {
        float dx = px[i] - s.pivotX, dy = py[i] - s.pivotY;
        // Rotates about the pivot first, then scales along the screen axes, then adds the pivot,
        // origin and key offset. At 90 degrees a corner 10 to the right of the pivot ends up 10
        // above it, as y grows downwards. The corners are stored as top left, top right, bottom
        // left, bottom right.
        s.cornerX[i] = ax + k.scaleX * (dx * c + dy * sn);
        s.cornerY[i] = ay + k.scaleY * (dy * c - dx * sn);
    }
    dirty = 0;
}

bool GUIComponent::Render(const GfxViewport*) {
    if (!open || !ticked) return false;
    // Each Tick allows one Render; a second call without a new Tick returns false.
    ticked = 0;
    return !IsClippedOut();
}

bool GUIComponent::HitTestAt(float ox, float oy, int px, int py) const {
    // The borders do not count: with x = 10, width 5 and no origin, the hits are 11 to 14.
    return float(px) > ox + s.x && float(py) > oy + s.y && float(px) < ox + s.x + float(s.width) &&
           float(py) < oy + s.y + float(s.height);
}

bool GUIComponent::HandleMessage(int x, int y, int code, int) {
    if (!window || !open || !enabled || s.MsgTransp) return false;
    // Only the low 16 bits select the message.
    switch (code & 0xFFFF) {
    case GUIMSG_KEYDOWN:
    case GUIMSG_CHAR:
    case GUIMSG_MOVE:
    case GUIMSG_WHEEL: return true;
    case GUIMSG_LDOWN:
    case GUIMSG_LUP:
    case GUIMSG_RDOWN:
    case GUIMSG_RUP: return HitTest(x, y);
    case GUIMSG_PICK:
        // The window hears first, while picked still has its old value, and the callback runs once
        // it is set. The component is used again after the callback, so OnPick must not destroy
        // it.
        NotifyWindow(GUIMSG_PICK);
        picked = 1;
        if (OnPick) OnPick(this);
        PlayAnim(s.PickAnim.from, s.PickAnim.to, s.PickAnim.mode);
        return true;
    case GUIMSG_UNPICK:
        NotifyWindow(GUIMSG_UNPICK);
        picked = 0;
        if (OnUnpick) OnUnpick(this);
        PlayAnim(s.UnPickAnim.from, s.UnPickAnim.to, s.UnPickAnim.mode);
        return true;
    default: return false;
    }
}

void GUIComponent::NotifyWindow(int eventCode) {
    if (window && open) window->OnEvent(GUIMSG_EVENT, name, eventCode);
}

bool GUIComponent::IsClippedOut() const {
    if (!parent) {
        // A component without a parent is tested against the 1024 by 768 GUI area, in GUI units
        // and not in device pixels. Touching the border still counts as visible.
        return s.x + float(s.width) < 0 || s.y + float(s.height) < 0 || s.x > 1024 || s.y > 768;
    }
    if (parent->KindId == KIND_CONTAINER) {
        const GUISettings& p = parent->s;
        float sx = 0, sy = 0;
        ContainerScroll(parent, &sx, &sy);
        // The scroll position is the top left of the visible part, in the same coordinates as the
        // children. With a scroll of 100 and a container 50 wide, a child at x = 160 lies past 150
        // and is skipped.
        return s.x > sx + float(p.width) || s.y > sy + float(p.height) || sx > s.x + float(s.width) ||
               sy > s.y + float(s.height);
    }
    return false;
}

// Adds up the window and all ancestors in GUI units and maps to pixels once at the end, since the
// screen offset may be applied only once. A scroll list also moves its contents up by its vertical
// scroll.
void GUIComponent::GetScreenPos(float* ox, float* oy) const {
    float x = s.x, y = s.y;
    if (window) x += window->x, y += window->y;
    for (const GUIComponent* p = parent; p; p = p->parent) {
        x += p->s.x;
        y += p->s.y;
        if (p->KindId == KIND_SCROLLLIST) {
            float sx = 0, sy = 0;
            ContainerScroll(p, &sx, &sy);
            y -= sy;
        }
    }
    *ox = PX(x);
    *oy = PY(y);
}

void GUIComponent::ToLocal(float* x, float* y) const {
    for (const GUIComponent* c = this; c; c = c->parent) {
        *x -= c->s.x;
        *y -= c->s.y;
    }
}

// A null viewport means no limit, so the other one is copied. With both null the result is false
// and out is left untouched.
bool GUIComponent::IntersectViewport(GfxViewport* out, const GfxViewport* a, const GfxViewport* b) {
    if (!a) {
        if (!b) return false;
        *out = *b;
        return true;
    }
    if (!b) {
        *out = *a;
        return true;
    }
    // Widened to 64 bits so that position plus size cannot wrap round.
    int64_t ax2 = int64_t(a->X) + a->Width, ay2 = int64_t(a->Y) + a->Height;
    int64_t bx2 = int64_t(b->X) + b->Width, by2 = int64_t(b->Y) + b->Height;
    // Rectangles that merely touch still pass and give a width or height of 0; ClipRect later
    // raises that to 1.
    if (int64_t(a->X) > bx2 || int64_t(b->X) > ax2 || int64_t(a->Y) > by2 || int64_t(b->Y) > ay2) return false;
    uint32_t x = std::max(a->X, b->X), y = std::max(a->Y, b->Y);
    *out = GfxViewport{x, y, uint32_t(std::min(ax2, bx2) - x), uint32_t(std::min(ay2, by2) - y), 0, 1};
    return true;
}

// Trims a viewport to the device: X = 700 with width 200 on a device 800 wide leaves 100. One
// starting beyond the edge becomes a single pixel at the origin, and an empty side is raised to 1.
void GUIComponent::ClipRect(GfxViewport& vp) const {
    uint32_t w = uint32_t(device ? device->Width : 0), h = uint32_t(device ? device->Height : 0);
    if (vp.X >= w) vp = GfxViewport{0, 0, 1, 1, vp.MinZ, vp.MaxZ};
    else if (vp.X + vp.Width > w) vp.Width = w - vp.X;
    if (vp.Y >= h) vp = GfxViewport{0, 0, 1, 1, vp.MinZ, vp.MaxZ};
    else if (vp.Y + vp.Height > h) vp.Height = h - vp.Y;
    if (vp.Width == 0) vp.Width = 1;
    if (vp.Height == 0) vp.Height = 1;
}

// ---- batches -------------------------------------------------------------------

DScreenVertex* GUIComponent::AddBatch(int vertexCount, uint32_t primitiveType, DTexture* texture,
                                      uint32_t linearFilter, uint32_t blendMode) {
    if (batches.empty() || batchCount >= maxBatches || !space || !space->lockedVertices) return nullptr;
    // Both checks come before any count changes, so a refused batch leaves the component and the
    // space as they were.
    if (int(space->usedVertices) + vertexCount > GUI_MAX_VERTICES) return nullptr;
    GUIBatch& b = batches[size_t(batchCount++)];
    // Takes the fill count as the first vertex, so it must come before the count is raised. The
    // caller has to write all the vertices it asked for, because DrawBatches submits the whole
    // range.
    b = GUIBatch{primitiveType, texture, blendMode, uint16_t(vertexCount), space->usedVertices, linearFilter};
    space->usedVertices = uint16_t(space->usedVertices + vertexCount);
    return space->VertexAt(b.firstVertex);
}

static uint32_t PrimitiveCount(uint32_t type, uint32_t n) {
    switch (type) {
    case GFXPT_POINTLIST: return n;
    case GFXPT_LINELIST: return n / 2;
    case GFXPT_LINESTRIP: return n ? n - 1 : 0;
    case GFXPT_TRIANGLELIST: return n / 3;
    // Strips and fans share this case: the hexagon's 8 vertices give 6 triangles. The test keeps
    // the unsigned subtraction from wrapping below zero.
    default: return n >= 2 ? n - 2 : 0;
    }
}

void GUIComponent::DrawBatches(const GfxViewport* clip) {
    if (batchCount == 0 || !device || !space || !space->vertices) return;
    GfxDevice* dev = device->Device;
    device->SetStreamSource(space->vertices->Buffer, sizeof(DScreenVertex));
    // The component's own viewport replaces the clip passed in; the two are not intersected.
    const GfxViewport* chosen = s.OwnViewPort ? &s.viewport : clip;
    if (chosen) {
        GfxViewport vp;
        // Positions are cut down and sizes rounded up, so at scale 1.5 and offset 0 an X of 5
        // gives 7 and a width of 5 gives 8. The lower limit of 0 must come before the cast, since
        // a negative float does not convert to an unsigned value.
        vp.X = uint32_t(std::max(0.0f, std::trunc(float(chosen->X) * device->ScaleX + device->OffsetX)));
        vp.Y = uint32_t(std::max(0.0f, std::trunc(float(chosen->Y) * device->ScaleY + device->OffsetY)));
        vp.Width = uint32_t(std::ceil(float(chosen->Width) * device->ScaleX));
        vp.Height = uint32_t(std::ceil(float(chosen->Height) * device->ScaleY));
        vp.MinZ = chosen->MinZ;
        vp.MaxZ = chosen->MaxZ;
        ClipRect(vp);
        dev->SetViewport(vp);
    }
    // Read before the loop, because each textured batch overwrites it and then puts it back.
    uint32_t mag = dev->GetSamplerState(0, GFXSAMP_MAGFILTER);
    for (int i = 0; i < batchCount; ++i) {
        const GUIBatch& b = batches[size_t(i)];
        if (b.texture) {
            dev->SetTexture(0, b.texture->Texture);
            // Several builders use coordinates beyond 1 to repeat a texture, which needs wrapping.
            dev->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
            dev->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
            ModulateTextureStage(device);
            uint32_t f = b.linearFilter ? GFXTEXF_LINEAR : GFXTEXF_POINT;
            dev->SetSamplerState(0, GFXSAMP_MINFILTER, f);
            dev->SetSamplerState(0, GFXSAMP_MAGFILTER, f);
        }
        device->SetBlendMode(int(b.blendMode));
        device->DrawPrimitive(b.primitiveType, b.firstVertex, PrimitiveCount(b.primitiveType, b.vertexCount));
        ++space->drawCalls;
        if (b.texture) {
            // Puts clamping back and turns the texture stage off, so an untextured batch or later
            // drawing does not inherit this state. The remembered filter goes to both samplers; if
            // it was 0, the device's anisotropic setting decides.
            dev->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
            dev->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
            dev->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
            dev->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
            dev->SetTexture(0, nullptr);
            uint32_t back = mag ? mag : (device->Anisotropic ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR);
            dev->SetSamplerState(0, GFXSAMP_MINFILTER, back);
            dev->SetSamplerState(0, GFXSAMP_MAGFILTER, back);
        }
    }
    if (chosen) dev->SetViewport(device->Viewport);
}

// ---- readers shared by the loaders ------------------------------------------------

bool ReadGUIBool(CVReader& reader, uint8_t* out) {
    char tok[TOKEN_BUFFER_SIZE];
    reader.ReadIdentifier(tok);
    if (!strcasecmp(tok, "true")) *out = 1;
    else if (!strcasecmp(tok, "false")) *out = 0;
    else return false;
    return true;
}

int ReadGUIAlign(CVReader& reader) {
    char tok[TOKEN_BUFFER_SIZE];
    reader.ReadIdentifier(tok);
    if (!strcasecmp(tok, "right")) return 2;
    if (!strcasecmp(tok, "center")) return 1;
    // Left, and any word not listed above, ends up as 0.
    return 0;
}

void ReadGUITextureName(CVReader& reader, char* out, size_t size) {
    char tok[TOKEN_BUFFER_SIZE];
    reader.ReadString(tok);
    // Names from data never leave the game tree.
    bool bad = tok[0] == '/' || tok[0] == '\\' || std::strchr(tok, ':') != nullptr;
    for (const char* p = tok; *p && !bad; ++p)
        if (p[0] == '.' && p[1] == '.' && (p == tok || p[-1] == '\\' || p[-1] == '/') &&
            (p[2] == 0 || p[2] == '\\' || p[2] == '/'))
            bad = true;
    // Two dots count only as a whole path part, so a..b passes while a/../b is refused. Absolute
    // names and names with a colon are refused too.
    if (bad) reader.InputError("Invalid texture name");
    std::snprintf(out, size, "%s", tok);
}

// Clears the caller's pointer through the reference, so a second call does nothing.
void DropTexture(DTexture*& t) {
    if (t && t->Refs > 0) t->Release();
    t = nullptr;
}

void ReadComponentBlock(CVReader& reader, GUIComponent* c, const char* kind,
                        const std::function<bool(const char*)>& own) {
    char kw[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader.NextToken(kw);
        if (k == TOKEN_END) return;
        if (k != TOKEN_IDENTIFIER) reader.InputError("Not an identifier");
        if (!strcasecmp(kw, "END")) return;
        // The component's own keywords go first and can take over a common one. Whichever handler
        // accepts the keyword must also read its arguments, or the next one would be taken for a
        // keyword.
        if (!own(kw) && !c->ParseCommonKeyword(reader, kw)) UnknownBlockKeyword(reader, kind, kw);
    }
}

// The noreturn promise holds only as long as InputError does not return.
[[noreturn]] void UnknownBlockKeyword(CVReader& reader, const char* kind, const char* keyword) {
    reader.InputError("Invalid %s keyword %s", kind, keyword);
}
