/*
 * Builds a scrolling, clipping container from a file block, a template or code, and then runs it
 * frame by frame. Reading fills the settings and adds children first, and InitContainer finishes
 * the object. Each frame Tick works out the scroll, the clip and the opening wipe and hands them
 * to the children; Render then draws with the clip that Tick left behind. Messages travel the
 * other way through the same child list, from its end to its start, in coordinates shifted by the
 * current scroll.
 */
#include "gui/guicontainer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "basic/core/error.h"
#include "basic/files/vreader.h"
#include "gui/guispace.h"
#include "platform/clock.h"

void ContainerScroll(const GUIComponent* c, float* x, float* y) {
    *x = *y = 0;
    // The casts rely on KindId alone, so only classes derived from GUIContainer may carry these
    // two kinds.
    if (c && (c->KindId == KIND_CONTAINER || c->KindId == KIND_SCROLLLIST)) {
        *x = static_cast<const GUIContainer*>(c)->scrollX;
        *y = static_cast<const GUIContainer*>(c)->scrollY;
    }
}

void GUIComponent::ScrollIntoView() {
    // Climbs to the root and, at each scroll list, uses the branch directly inside it rather than
    // the starting component. A branch at y 500 with height 40 in a list of height 200 asks for
    // scroll 340.
    for (GUIComponent* c = this; c->parent; c = c->parent) {
        if (c->parent->KindId != KIND_SCROLLLIST) continue;
        auto* list = static_cast<GUIContainer*>(c->parent);
        // The child's bottom at the list's bottom shows it whole (a child
        // taller than the list shows its lower part); ScrollTo keeps the
        // scroll inside the content and restarts a smooth scroll.
        list->ScrollTo(list->scrollX, c->s.y + float(c->s.height) - float(list->s.height));
    }
}

GUIContainer::GUIContainer(GUISpace* sp) : GUIComponent(sp) {}

GUIContainer::~GUIContainer() {
    std::vector<GUIComponent*> doomed;
    // The list is emptied and each parent link cut before the delete, so a child's destructor
    // can't reach back and change the list being walked.
    doomed.swap(children);
    for (GUIComponent* c : doomed) {
        c->parent = nullptr;
        delete c;
    }
}

// Returns null when the block was read into this container. Any other result replaces it, and the
// caller must drop this one.
GUIComponent* GUIContainer::ReadBody(CVReader& reader, GUIContainerSettings& settings, const char* blockName) {
    char kw[TOKEN_BUFFER_SIZE], nm[TOKEN_BUFFER_SIZE];
    for (;;) {
        TokenKind k = reader.NextToken(kw);
        if (k == TOKEN_END) return nullptr;
        if (k != TOKEN_IDENTIFIER) reader.InputError("Not an identifier");
        if (!strcasecmp(kw, "END")) return nullptr;
        // "PreDefined" ends the block: it becomes a copy of the template at
        // the position read so far; everything else it set is dropped.
        if (!strcasecmp(kw, "PreDefined")) return ReadPreDefined(space, blockName, s, reader);
        if (!strcasecmp(kw, "Clipper")) settings.clipper = 1;
        else if (!strcasecmp(kw, "SmoothScroll")) {
            settings.smoothScroll = 1;
            settings.smoothSpeed = reader.ReadSingle();
        } else if (!strcasecmp(kw, "Efx")) {
            settings.efx = reader.ReadInteger();
            // The colour follows only effects 1 to 3; after another number the next token is read
            // as a keyword.
            if (settings.efx >= 1 && settings.efx <= 3) settings.efxColour = ReadGUIColour(reader);
        } else if (ParseCommonKeyword(reader, kw)) {
        } else {
            // Whatever is still unmatched is taken as a component kind followed by its name, so a
            // new setting keyword has to be tested above this point.
            reader.ReadString(nm);
            AddChild(CreateGUIComponent(reader, kw, nm, space));
        }
    }
}

namespace {
// Levels of a component and what it holds, itself the first.
int LevelsOf(GUIComponent* c) {
    // Counts parent links from each collected component up to c and keeps the longest: a container
    // holding a container holding an icon gives 3.
    std::vector<GUIComponent*> all;
    c->CollectInto(all);
    int most = 0;
    for (GUIComponent* d : all) {
        int levels = 1;
        for (const GUIComponent* p = d; p != c && p->parent; p = p->parent) ++levels;
        most = std::max(most, levels);
    }
    return most;
}
}  // namespace

GUIComponent* GUIContainer::ReadPreDefined(GUISpace* sp, const char* nm, const GUISettings& kept, CVReader& reader) {
    char tn[TOKEN_BUFFER_SIZE];
    reader.ReadString(tn);
    GUIContainer* t = sp ? sp->FindContainer(tn) : nullptr;
    // The code below dereferences t, so it depends on InputError not returning. The nesting sum
    // subtracts 1 for the container being replaced: with 254 being read, a template of 3 levels
    // makes 256 and passes, while one of 4 is refused.
    if (!t) reader.InputError("Unknown container template %s", tn);
    // The copy takes the place of the container being read.
    if (ComponentsBeingRead() + LevelsOf(t) - 1 > kMaxComponentNesting)
        reader.InputError("Components nested too deeply");
    GUIComponent* c = t->CloneAs(nm);
    c->MoveTo(kept.x, kept.y);
    return c;
}

GUIComponent* GUIContainer::Load(GUISpace* sp, const char* nm, CVReader& reader) {
    uint32_t lap = ClockMilliseconds(), now = 0;  // the stopwatch starts here
    std::unique_ptr<GUIContainer> c(new GUIContainer(sp));
    ReadRect(c->s, reader);
    std::memset(c->s.stop, 1, sizeof c->s.stop);
    GUIContainerSettings settings;
    // When a template copy comes back, the unique_ptr frees the half-read container together with
    // the children it had gathered.
    if (GUIComponent* copy = c->ReadBody(reader, settings, nm)) {
        LogLoadTime("GUIContainer::Load", lap, &now, true);
        return copy;
    }
    c->InitContainer(nm, settings);
    LogLoadTime("GUIContainer::Load", lap, &now, true);
    return c.release();
}

GUIContainer* GUIContainer::LoadTemplate(GUISpace* sp, const char* nm, CVReader& reader) {
    std::unique_ptr<GUIContainer> c(new GUIContainer(sp));
    ReadRect(c->s, reader);
    std::memset(c->s.stop, 1, sizeof c->s.stop);
    GUIContainerSettings settings;
    // The cast holds because templates are GUIContainers and Clone builds the same type.
    if (GUIComponent* copy = c->ReadBody(reader, settings, nm)) return static_cast<GUIContainer*>(copy);
    c->InitContainer(nm, settings);
    return c.release();
}

bool GUIContainer::InitContainer(const char* nm, const GUIContainerSettings& settings) {
    // Wipe 3 adds two batches in one tick, one for each moving edge; the other wipes add one.
    maxBatches = 2;
    if (!Init(nm)) return false;
    KindId = KIND_CONTAINER;
    cs = settings;
    SetEfx(cs.efx);
    // Start, target and shown position all equal the scroll and progress is 1, so Tick sees no
    // smooth scroll under way.
    fromX = toX = shownX = scrollX;
    fromY = toY = shownY = scrollY;
    progress = 1;
    return true;
}

GUIContainer* CreateGUIContainerAt(GUISpace* sp, float x, float y, int width, int height) {
    auto* c = new GUIContainer(sp);
    c->s.x = x;
    c->s.y = y;
    c->s.width = width;
    c->s.height = height;
    bool ok = c->InitContainer(nullptr, GUIContainerSettings());
    QASSERT_AT(ok, "false", "..\\_gui\\gui_container", 30);
    return c;
}

GUIComponent* GUIContainer::Clone() {
    auto* c = new GUIContainer(space);
    // The base settings go in first because InitContainer sizes the wipe from them. A child whose
    // Clone returns null is left out, as AddChild ignores null.
    CopyBaseInto(c);
    c->InitContainer(name, cs);
    for (GUIComponent* ch : children) c->AddChild(ch->Clone());
    return c;
}

GUIComponent* GUIContainer::FindComponent(const char* nm) const {
    // Searches direct children only, ignoring case; among duplicates the one earliest in the list
    // wins.
    for (GUIComponent* c : children)
        if (!strcasecmp(c->name, nm)) return c;
    return nullptr;
}

void GUIContainer::UpdateContentSize(bool openOnly) {
    float w = 0, h = 0;
    bool any = false;
    for (GUIComponent* c : children) {
        if (openOnly && !c->open) continue;
        any = true;
        w = std::max(w, c->s.x + float(c->s.width));
        h = std::max(h, c->s.y + float(c->s.height));
    }
    // The size is measured from 0 to the furthest right and bottom edges, rounded up: a child at y
    // 10.5 with height 20 gives 31. With nothing counted it is 1 by 1.
    contentWidth = any ? int(GUIRoundAway(std::ceil(w))) : 1;
    contentHeight = any ? int(GUIRoundAway(std::ceil(h))) : 1;
}

void GUIContainer::ScrollTo(float x, float y) {
    // Only y is limited; x is taken as given. Content of 500 in a height of 200 scrolls from 0 to
    // 300.
    float maxY = contentHeight > s.height ? float(contentHeight - s.height) : 0;
    y = std::clamp(y, 0.0f, maxY);
    if (x != scrollX || y != scrollY) {
        scrollX = x;
        scrollY = y;
        Invalidate();
    }
    if (cs.smoothScroll && (shownX != scrollX || shownY != scrollY)) {
        // Starts from the position now shown, so a new target in mid-scroll carries on without a
        // jump.
        fromX = shownX, fromY = shownY, toX = scrollX, toY = scrollY;
        progress = 0;
    }
}

void GUIContainer::SetEfx(int n) {
    cs.efx = n;
    if (n == 0) return;
    if (!efxRamp) {
        efxRamp = std::make_unique<ValueRamp>();
        // The ramp writes straight into efxValue, so it must not outlive this container.
        efxRamp->Value = &efxValue;
        efxRamp->Mode = ValueRamp::MODE_STOP;
    }
    efxRamp->Low = 0;
    // High is how far an edge travels. Wipe 3 opens from the middle, so half the height at half
    // the speed takes as long as wipe 2.
    if (n == 1) efxRamp->High = float(s.width), efxRamp->Speed = 400;
    else if (n == 2) efxRamp->High = float(s.height), efxRamp->Speed = 400;
    else if (n == 3) efxRamp->High = float(s.height) / 2, efxRamp->Speed = 200;
}

void GUIContainer::OnOpen() {
    PlayAnim(s.ShowAnim.from, s.ShowAnim.to, s.ShowAnim.mode);
    if (cs.efx >= 1 && cs.efx <= 3 && efxRamp) {
        efxRunning = 1;
        efxValue = 0;
        efxRamp->Direction = ValueRamp::RISING;
    }
}

bool GUIContainer::SetSize(int w, int h) {
    if (!GUIComponent::SetSize(w, h)) return false;
    // The ramp's High still holds the old size, so it is worked out again.
    if (efxRamp) SetEfx(cs.efx);
    return true;
}

void GUIContainer::Enable() {
    GUIComponent::Enable();
    for (GUIComponent* c : children) c->Enable();
}

void GUIContainer::Disable() {
    GUIComponent::Disable();
    for (GUIComponent* c : children) c->Disable();
}

void GUIContainer::SetWindow(GUIWindow* w) {
    window = w;
    for (GUIComponent* c : children) c->SetWindow(w);
}

void GUIContainer::ClearWindow() {
    window = nullptr;
    for (GUIComponent* c : children) c->ClearWindow();
}

void GUIContainer::AddChild(GUIComponent* c) {
    if (!c) return;
    // Before the first child whose Z is not below the new one's.
    auto at = std::find_if(children.begin(), children.end(), [&](GUIComponent* o) { return !(o->s.Z < c->s.Z); });
    // Among equal Z the newest child goes first, so it is drawn before the older ones and offered
    // messages after them.
    children.insert(at, c);
    if (!c->window && window) c->SetWindow(window);
    c->SetParent(this);
    // Adding a child also asks it to open, whatever its state was before.
    c->Open();
    UpdateContentSize(false);
}

void GUIContainer::RemoveChild(GUIComponent* c) {
    auto it = std::find(children.begin(), children.end(), c);
    if (it == children.end()) return;
    // The child is unlinked but not deleted; ownership passes to the caller.
    children.erase(it);
    c->parent = nullptr;
    UpdateContentSize(false);
}

void GUIContainer::CollectInto(std::vector<GUIComponent*>& list) {
    list.push_back(this);
    for (GUIComponent* c : children) c->CollectInto(list);
}

void GUIContainer::PostInit() {
    for (GUIComponent* c : children) c->PostInit();
}

void GUIContainer::Invalidate() {
    dirty = 1;
    for (GUIComponent* c : children) c->Invalidate();
}

// Turns a point in the parent's coordinates into one the children use. With x 150, s.x 99.6 and
// scrollX 30, the corner rounds to 100 and the result is 80. The clamp keeps the position within
// int range.
void GUIContainer::ToContentCoords(int* x, int* y) const {
    *x -= int(std::clamp(s.x, -1e9f, 1e9f) + 0.5f);
    *y -= int(std::clamp(s.y, -1e9f, 1e9f) + 0.5f);
    *x = int(float(*x) + scrollX);
    *y = int(float(*y) + scrollY);
}


bool GUIContainer::Tick(float ox, float oy, float dt, const GfxViewport* parentClip, const Colour* mul,
                        const Colour* add) {
    if (!GUIComponent::Tick(ox, oy, dt, parentClip, mul, add)) return false;
    hasClip = 0;
    if (cs.smoothScroll && progress < 1) {
        progress = std::min(1.0f, progress + cs.smoothSpeed * dt);
        // Blends by progress: from 0 to 100 at speed 4, a first tick of 0.05 s gives progress 0.2
        // and scroll 20. The scroll itself is overwritten, so hit tests match what is drawn.
        shownX = toX * progress + fromX * (1 - progress);
        shownY = toY * progress + fromY * (1 - progress);
        scrollX = shownX;
        scrollY = shownY;
        Invalidate();
    }
    const GfxViewport rect{uint32_t(std::max(0, GUITruncPixel(s.x + ox))), uint32_t(std::max(0, GUITruncPixel(s.y + oy))),
                           uint32_t(std::max(s.width, 0)), uint32_t(std::max(s.height, 0)), 0, 1};
    if (cs.clipper) {
        ownRect = rect;
        clip = ownRect;
        if (parentClip) {
            GfxViewport narrowed;
            clip = IntersectViewport(&narrowed, parentClip, &ownRect) ? narrowed : *parentClip;
        }
        hasClip = 1;
    } else if (parentClip) {
        // Without its own clipper the container passes the parent's clip on unchanged, so an outer
        // clip still bounds the children.
        clip = *parentClip;
        hasClip = 1;
    }
    if (efxRunning && cs.efx && efxRamp) {
        efxRamp->Advance(dt);
        float L = s.left + ox, T = s.top + oy, R = s.right + ox, B = s.bottom + oy;
        if (cs.efx == 1) {
            ownRect = clip = GfxViewport{rect.X, rect.Y, uint32_t(std::max(0, int(GUIRoundAway(efxValue)))), rect.Height, 0, 1};
            // The fade strip trails the moving edge: with L 100 and efxValue 120, the edge is at
            // 220 and the strip spans 200 to 219.
            float edge = L + efxValue;
            AddFade(edge - 20, T, edge - 1, T + float(s.height), cs.efxColour, false);
            (void)R;
        } else if (cs.efx == 2) {
            ownRect = clip = GfxViewport{rect.X, rect.Y, rect.Width, uint32_t(std::max(0, int(GUIRoundAway(efxValue)))), 0, 1};
            float edge = T + efxValue;
            AddFade(L, edge - 20, L + float(s.width), edge - 1, cs.efxColour, true);
            (void)B;
        } else if (cs.efx == 3) {
            // Narrows the clip around its middle: Y 100, height 200 and efxValue 30 give Y 170 and
            // height 60.
            clip.Y = uint32_t(std::max(0.0f, float(clip.Y) + float(clip.Height) / 2 - efxValue));
            clip.Height = uint32_t(std::max(0.0f, 2 * efxValue));
            float mid = T + float(s.height) / 2;
            AddFade(L, mid + efxValue - 20, L + float(s.width), mid + efxValue, cs.efxColour, true);
            Colour c = cs.efxColour;
            Colour clear = c;
            clear.a = 0;
            AddGradientQuad(L, mid - efxValue, L + float(s.width), mid - efxValue + 20, c, c, clear, clear);
        }
        Invalidate();
        if (efxRamp->Direction == ValueRamp::STOPPED) efxRunning = 0;
    }
    // Subtracting the scroll moves children against it: with the corner at 100 and scroll 30, a
    // child at y 50 lands at 120.
    for (GUIComponent* c : children)
        c->Tick(s.cornerX[0] - scrollX, s.cornerY[0] - scrollY, dt, hasClip ? &clip : nullptr, &finalMul, &finalAdd);
    // Marked children are deleted only after the loop above has ended, so a child may set
    // pendingDelete in its own Tick.
    for (size_t i = 0; i < children.size();) {
        if (children[i]->pendingDelete) {
            GUIComponent* c = children[i];
            children.erase(children.begin() + long(i));
            c->parent = nullptr;
            delete c;
        } else {
            ++i;
        }
    }
    return true;
}

bool GUIContainer::Render(const GfxViewport*) {
    if (!open || !ticked) return false;
    // Clearing the flag allows one render per tick.
    ticked = 0;
    if (IsClippedOut()) return false;
    for (GUIComponent* c : children) c->Render(hasClip ? &clip : nullptr);
    // The container's own batches come after the children, which puts the wipe's edge on top of
    // them.
    DrawBatches(hasClip ? &clip : nullptr);
    return true;
}

bool GUIContainer::HandleMessage(int x, int y, int code, int flag) {
    if (!GUIComponent::HandleMessage(x, y, code, flag)) return false;
    ToContentCoords(&x, &y);
    int msg = code & 0xFFFF;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        GUIComponent* c = *it;
        if (msg == GUIMSG_MOVE || msg == GUIMSG_PICK || msg == GUIMSG_UNPICK) {
            // Compares the hit test with the child's picked flag, so pick and unpick are sent only
            // when the pointer enters or leaves.
            bool inside = c->open && c->HitTest(x, y);
            if (inside && !c->picked) c->HandleMessage(x, y, GUIMSG_PICK, 0);
            else if (!inside && c->picked) c->HandleMessage(x, y, GUIMSG_UNPICK, 0);
            // Moves go to children even when the pointer is outside them.
            if (msg == GUIMSG_MOVE && c->HandleMessage(x, y, code, flag) && c->s.stop[1]) return true;
        } else if (msg == GUIMSG_LDOWN || msg == GUIMSG_LUP || msg == GUIMSG_RDOWN || msg == GUIMSG_RUP) {
            if (!c->HitTest(x, y)) continue;
            int fi = msg == GUIMSG_LDOWN ? 2 : msg == GUIMSG_LUP ? 3 : msg == GUIMSG_RDOWN ? 4 : 5;
            // A child that handles the button without its stop flag set lets the children below it
            // receive it too.
            if (c->HandleMessage(x, y, code, flag) && c->s.stop[fi]) return true;
        } else if (c->HandleMessage(x, y, code, flag)) {
            // Keys, characters and the wheel need no hit and no stop flag: the first child to
            // accept ends the walk.
            return true;
        }
    }
    return false;
}
