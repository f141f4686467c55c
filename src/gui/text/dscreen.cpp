/*
 * Runs a timed text overlay made of glyph records, a command queue and one vertex array per font,
 * plus one for plain boxes. Printing copies the pen into glyphs, places their vertices at once and
 * queues a SHOW command for each; Tick executes commands as their delays run out, then updates
 * blinking, pulsing and fading for the shown glyphs. Erase and move commands pass through the same
 * queue, so they keep their order with the printing. Render draws the vertex arrays. A glyph
 * belongs to its SHOW command until that runs, then to the shown list.
 */
#include "gui/text/dscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/core/common.h"
#include "basic/core/error.h"
#include "basic/core/glyphlog.h"
#include "basic/core/textkeylog.h"
#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"

// ---- fonts ----------------------------------------------------------------------

bool SFontDesc::Parse(const uint8_t* data, uint32_t size) {
    // A zero cell height is refused because text sizes are divided by it.
    if (!data || size < kBytes || data[0] == 0) return false;
    cellHeight = data[0];
    padH = data[1];
    padV = data[2];
    for (int c = 0; c < 256; ++c) {
        // Three header bytes are followed by 17 bytes per character: the advance and four floats.
        // The record of 'A' (65) starts at 3 + 17 * 65 = 1108.
        const uint8_t* p = data + 3 + 17 * c;
        advance[c] = p[0];
        for (int i = 0; i < 4; ++i) {
            // The float is put together from little-endian bytes, so neither the alignment of the
            // data nor the host's byte order matters.
            uint32_t bits = uint32_t(p[1 + 4 * i]) | uint32_t(p[2 + 4 * i]) << 8 | uint32_t(p[3 + 4 * i]) << 16 |
                            uint32_t(p[4 + 4 * i]) << 24;
            std::memcpy(&rect[c][i], &bits, 4);
        }
    }
    return true;
}

bool LoadFontTexture(DSpace* device, const char* name, DTexture** texture, SFontDesc* desc) {
    *texture = nullptr;
    if (!device || !name) return false;
    char full[300];
    // A texture for the current code page is preferred: with code page 1252, "fonts\earth" is
    // first sought as "fonts\earth__1252", then under its plain name.
    std::snprintf(full, sizeof full, "%s__%u", name, GetCodePage());
    DTexture* t = DTexture::GetTexture(device, full);
    if (!t) t = DTexture::GetTexture(device, name);
    if (!t) return false;
    if (!desc->Parse(t->Extra, t->ExtraSize)) {
        LogPrint("font \"%s\" carries no glyph page of %u bytes", name, SFontDesc::kBytes);
        // The reference just taken is given back here; on success it passes to the caller, who
        // returns it through ReleaseFontSlot.
        DropTexture(t);
        return false;
    }
    *texture = t;
    return true;
}

// Writes two triangles that share the diagonal from top left to bottom right. The colour word is
// left alone, so the caller sets it separately.
void WriteGlyphQuad(DScreenVertex* v, const float q[4], const float uv[4], float sx, float sy, float ox, float oy) {
    const float x0 = q[0] * sx + ox, y0 = q[1] * sy + oy, x1 = q[2] * sx + ox, y1 = q[3] * sy + oy;
    const float corner[6][4] = {{x0, y1, uv[0], uv[3]}, {x0, y0, uv[0], uv[1]}, {x1, y1, uv[2], uv[3]},
                                {x1, y1, uv[2], uv[3]}, {x0, y0, uv[0], uv[1]}, {x1, y0, uv[2], uv[1]}};
    for (int i = 0; i < 6; ++i) {
        v[i].x = corner[i][0];
        v[i].y = corner[i][1];
        v[i].z = 0;
        v[i].rhw = 1;
        v[i].u = corner[i][2];
        v[i].v = corner[i][3];
    }
}

bool ClipGlyphRect(float q[4], float uv[4], const float clip[4]) {
    // A rectangle wholly outside returns false with q and uv untouched; one that only touches the
    // edge still passes.
    if (q[0] > clip[2] || q[1] > clip[3] || q[2] < clip[0] || q[3] < clip[1]) return false;
    // Each crossing side is cut and its texture coordinate moved in
    // proportion to the part cut away.
    const float w = q[2] - q[0], h = q[3] - q[1];
    // For a quad from 90 to 110 with u from 0.2 to 0.4 and the clip's left edge at 100, u moves by
    // 10 * 0.2 / 20 to 0.3. The width test avoids dividing by zero.
    if (q[0] < clip[0] && w > 0) {
        uv[0] += (clip[0] - q[0]) * (uv[2] - uv[0]) / w;
        q[0] = clip[0];
    }
    if (q[1] < clip[1] && h > 0) {
        uv[1] += (clip[1] - q[1]) * (uv[3] - uv[1]) / h;
        q[1] = clip[1];
    }
    // The left side may already be cut, so the present width and u range are used; their ratio is
    // unchanged by that cut.
    if (q[2] > clip[2] && q[2] - q[0] > 0) {
        uv[2] -= (q[2] - clip[2]) * (uv[2] - uv[0]) / (q[2] - q[0]);
        q[2] = clip[2];
    }
    if (q[3] > clip[3] && q[3] - q[1] > 0) {
        uv[3] -= (q[3] - clip[3]) * (uv[3] - uv[1]) / (q[3] - q[1]);
        q[3] = clip[3];
    }
    return true;
}

uint32_t GlyphColourWord(const Colour& c) {
    auto ch = [](float v) -> uint32_t {
        // Written this way round so that a NaN also becomes 0.
        if (!(v > 0)) return 0;
        if (v >= 1) return 255;
        return uint32_t(std::lround(v * 255.0f));
    };
    // Packed as alpha, red, green, blue from the top byte: alpha 1, red 1, green 0.5, blue 0 give
    // 0xFFFF8000, as 127.5 rounds to 128.
    return ch(c.a) << 24 | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

void ReleaseFontSlot(DDynVertexBuffer*& buffer, DTexture*& texture) {
    if (buffer) buffer->Release();
    buffer = nullptr;
    DropTexture(texture);
}

namespace {

// A recycled record (reset to its defaults), or a new one kept by the store.
template <class T>
T* TakeRecord(std::vector<std::unique_ptr<T>>& store, std::vector<T*>& freeList) {
    // The store owns every record through a unique_ptr, so addresses stay valid while the vector
    // grows. Records are reused through the free list and destroyed only with the store.
    if (!freeList.empty()) {
        T* r = freeList.back();
        freeList.pop_back();
        *r = T();
        return r;
    }
    store.push_back(std::make_unique<T>());
    return store.back().get();
}

}  // namespace

// ---- set-up ---------------------------------------------------------------------

DScreen::DScreen() = default;

DScreen::~DScreen() {
    for (Layer& l : layers_) ReleaseFontSlot(l.buffer, l.texture);
}

bool DScreen::Init(DSpace* display) {
    display_ = display;
    // The box layer needs no font texture, so it is set up here and not in AddFont. Its buffer is
    // made once, even if Init is called again.
    Layer& box = layers_[kDScreenBoxLayer];
    box.freeHead = -1;
    if (display_ && !box.buffer)
        box.buffer = DDynVertexBuffer::Create(display_, 300, FVF_SCREEN, int(sizeof(DScreenVertex)), false, true,
                                              false);
    ResetPen();
    pulsePhase_ = 1.0f;
    return true;
}

// Fonts are numbered in the order they load, and pen.font is that number. A failed load leaves the
// count as it was, so the next attempt uses the same slot.
bool DScreen::AddFont(const char* name) {
    if (fontCount_ >= kDScreenFonts) return false;
    Layer& l = layers_[fontCount_];
    DTexture* t = nullptr;
    if (!LoadFontTexture(display_, name, &t, &l.desc)) return false;
    l.texture = t;
    l.buffer = DDynVertexBuffer::Create(display_, 3000, FVF_SCREEN, int(sizeof(DScreenVertex)), false, true, false);
    l.freeHead = -1;
    l.verts.clear();
    ++fontCount_;
    return true;
}

bool DScreen::ResetPen() {
    pen = DScreenPen();
    return true;
}

const SFontDesc* DScreen::Font(int slot) const { return ValidFont(slot) ? &layers_[slot].desc : nullptr; }

int DScreen::ShownCount() const {
    int n = 0;
    for (const DScreenGlyph* g = shownHead_; g; g = g->next) ++n;
    return n;
}

int DScreen::QueuedCount() const {
    int n = 0;
    for (const DScreenCommand* c = queueHead_; c; c = c->next) ++n;
    return n;
}

void DScreen::Map(float x, float y, float* px, float* py) const {
    *px = display_ ? x * display_->ScaleX + display_->OffsetX : x;
    *py = display_ ? y * display_->ScaleY + display_->OffsetY : y;
}

// ---- vertex slots ------------------------------------------------------------------

void DScreen::HideSlot(Layer& l, int slot) {
    // A slot is the index of the first of six vertices. All six collapse into one transparent
    // point left of the screen, so the slot can stay in the array and be drawn without showing.
    DScreenVertex* v = &l.verts[size_t(slot)];
    std::memset(v, 0, 6 * sizeof(DScreenVertex));
    for (int i = 0; i < 6; ++i) v[i].x = -1000.0f;
    l.changed = true;
}

int DScreen::TakeSlot(Layer& l) {
    int slot = l.freeHead;
    if (slot >= 0) {
        // The chain's link lives in the diffuse word of the slot's first vertex.
        l.freeHead = int32_t(l.verts[size_t(slot)].colour);
    } else {
        slot = int(l.verts.size());
        l.verts.resize(size_t(slot) + 6);
    }
    // Cleared only after the free chain's link has been read out, because the link lies in these
    // same bytes.
    std::memset(&l.verts[size_t(slot)], 0, 6 * sizeof(DScreenVertex));
    l.changed = true;
    return slot;
}

// Hiding comes first, since it zeroes the word that then takes the link. With slot 6 at the head,
// freeing slot 12 stores 6 in it and makes 12 the head, so TakeSlot hands out 12 and then 6. The
// end mark -1 survives the trip through the unsigned word.
void DScreen::FreeSlot(Layer& l, int slot) {
    if (slot < 0) return;
    HideSlot(l, slot);
    l.verts[size_t(slot)].colour = uint32_t(l.freeHead);
    l.freeHead = slot;
}

// ---- glyphs ----------------------------------------------------------------------------

DScreenGlyph* DScreen::NewGlyph(int code) {
    // The pen is copied, so later pen changes do not touch this glyph. It is in no list yet, and
    // its colour word is zero, so even once placed it stays invisible until SHOW writes its
    // colour.
    DScreenGlyph* g = TakeRecord(glyphStore_, freeGlyphs_);
    g->id = pen.id;
    g->subId = pen.subId;
    g->code = code;
    g->font = pen.font;
    g->color = pen.color;
    g->blinkTime = pen.blinkTime;
    g->pulseTime = pen.pulseTime;
    g->pulseRate = float(pen.pulseRate);
    g->fadeInTime = pen.fadeInTime;
    g->fadeOutTotal = g->fadeOutLeft = pen.fadeOutTime;
    g->clip[0] = pen.clipLeft, g->clip[1] = pen.clipTop, g->clip[2] = pen.clipRight, g->clip[3] = pen.clipBottom;
    // A pen naming no loaded font draws in the box layer's untextured way
    // rather than reading a font that is not there.
    if (g->font != kDScreenBoxLayer && !ValidFont(g->font)) g->font = kDScreenBoxLayer;
    Layer& l = layers_[g->font];
    g->slot = TakeSlot(l);
    if (g->font != kDScreenBoxLayer) {
        const uint8_t c = uint8_t(code);
        std::memcpy(g->uv, l.desc.rect[c], sizeof g->uv);
    }
    return g;
}

DScreenGlyph* DScreen::DuplicateGlyph(const DScreenGlyph* src) {
    DScreenGlyph* g = TakeRecord(glyphStore_, freeGlyphs_);
    *g = *src;
    // The copied links and slot belong to the source: the links are cleared and a new slot is
    // taken, or both glyphs would write the same vertices.
    g->prev = g->next = nullptr;
    g->shown = 0;
    Layer& l = layers_[g->font];
    g->slot = TakeSlot(l);
    // Addresses are formed only now, because TakeSlot may have resized the array and moved it.
    std::memcpy(&l.verts[size_t(g->slot)], &l.verts[size_t(src->slot)], 6 * sizeof(DScreenVertex));
    return g;
}

void DScreen::Unshow(DScreenGlyph* g) {
    // A glyph still waiting in the queue is not linked, and unlinking it would overwrite the
    // list's head and tail.
    if (!g->shown) return;
    if (g->prev) g->prev->next = g->next;
    else shownHead_ = g->next;
    if (g->next) g->next->prev = g->prev;
    else shownTail_ = g->prev;
    g->prev = g->next = nullptr;
    g->shown = 0;
}

// Clears the glyph's links, so a loop over the shown list must fetch the next glyph before calling
// this. Any command still pointing at the glyph must drop it.
void DScreen::FreeGlyph(DScreenGlyph* g) {
    Unshow(g);
    FreeSlot(layers_[g->font], g->slot);
    g->slot = -1;
    freeGlyphs_.push_back(g);
}

// Returns the advance and leaves moving the pen to the caller. With advance 10, cell height 32,
// size 16 and scale 2 the result is 10; scale affects the width only.
float DScreen::PlaceGlyph(DScreenGlyph* g) {
    if (g->font == kDScreenBoxLayer) return 0;
    const SFontDesc& f = layers_[g->font].desc;
    const float h = pen.size, c = float(f.cellHeight);
    const float k = pen.scale * h / c, kv = h / c;
    const float a = float(f.advance[uint8_t(g->code)]) * k;
    float py = pen.y;
    if (pen.align & 4) py -= h / 2;
    else if (pen.align & 8) py -= h;
    g->quad[0] = pen.x - f.padH * k;
    g->quad[2] = pen.x + a + f.padH * k;
    g->quad[1] = py - f.padV * kv;
    g->quad[3] = py + h + f.padV * kv;
    // The quad keeps the unclipped rectangle, and the clipped one goes only into the vertices.
    ClipGlyphQuad(g);
    return a;
}

void DScreen::ClipGlyphQuad(DScreenGlyph* g) {
    Layer& l = layers_[g->font];
    float q[4], uv[4];
    // Clipping works on copies, so that a later move starts from the whole glyph and not from what
    // was left of it.
    std::memcpy(q, g->quad, sizeof q);
    std::memcpy(uv, g->uv, sizeof uv);
    if (!ClipGlyphRect(q, uv, g->clip)) {
        HideSlot(l, g->slot);
        return;
    }
    DScreenVertex* v = &l.verts[size_t(g->slot)];
    const float sx = display_ ? display_->ScaleX : 1, sy = display_ ? display_->ScaleY : 1;
    const float ox = display_ ? display_->OffsetX : 0, oy = display_ ? display_->OffsetY : 0;
    WriteGlyphQuad(v, q, uv, sx, sy, ox, oy);
    l.changed = true;
}

// The corners a, b, c and d are top left, top right, bottom left and bottom right, and need not
// form an upright rectangle. The glyph's clip rectangle is not applied here.
void DScreen::SetGlyphQuad(DScreenGlyph* g, const float a[2], const float b[2], const float c[2], const float d[2]) {
    Layer& l = layers_[g->font];
    DScreenVertex* v = &l.verts[size_t(g->slot)];
    const float* pts[6] = {c, a, d, d, a, b};
    const float tu[6] = {g->uv[0], g->uv[0], g->uv[2], g->uv[2], g->uv[0], g->uv[2]};
    const float tv[6] = {g->uv[3], g->uv[1], g->uv[3], g->uv[3], g->uv[1], g->uv[1]};
    for (int i = 0; i < 6; ++i) {
        Map(pts[i][0], pts[i][1], &v[i].x, &v[i].y);
        v[i].z = 0;
        v[i].rhw = 1;
        v[i].u = tu[i];
        v[i].v = tv[i];
    }
    // What is stored is the bounding box of the four corners.
    g->quad[0] = std::min({a[0], b[0], c[0], d[0]});
    g->quad[1] = std::min({a[1], b[1], c[1], d[1]});
    g->quad[2] = std::max({a[0], b[0], c[0], d[0]});
    g->quad[3] = std::max({a[1], b[1], c[1], d[1]});
    l.changed = true;
}

void DScreen::SetGlyphColor(DScreenGlyph* g, const Colour& c) {
    Layer& l = layers_[g->font];
    // Only the vertices change; the glyph's own colour stays as the base from which each frame's
    // alpha is worked out.
    const uint32_t w = GlyphColourWord(c);
    DScreenVertex* v = &l.verts[size_t(g->slot)];
    for (int i = 0; i < 6; ++i) v[i].colour = w;
    l.changed = true;
}

// ---- printing --------------------------------------------------------------------------

float DScreen::MeasureText(const char* text) const {
    if (!text || !ValidFont(pen.font)) return 0;
    const SFontDesc& f = layers_[pen.font].desc;
    float units = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) units += f.advance[*p];
    return units * pen.scale * pen.size / float(f.cellHeight);
}

bool DScreen::Print(const char* text) {
    if (!text || !ValidFont(pen.font)) return true;
    CheckDrawnText(text);
    if (pen.align & 1) pen.x -= MeasureText(text) / 2;
    else if (pen.align & 2) pen.x -= MeasureText(text);
    const SFontDesc& f = layers_[pen.font].desc;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // A character without an advance is logged and takes neither a glyph nor a delay.
        if (f.advance[*p] == 0) {
            LogMissingGlyph(layers_[pen.font].texture ? layers_[pen.font].texture->Name : "", *p);
            continue;
        }
        DScreenGlyph* g = NewGlyph(*p);
        pen.x += PlaceGlyph(g);
        // Each character's command waits pen.delay after the previous one, so a delay of 0.05
        // types twenty characters a second.
        QueueCommand(DScreenCommand::SHOW)->glyph = g;
        AddFlash(g);
    }
    return true;
}

void DScreen::AddFlash(DScreenGlyph* g) {
    if (!(pen.flashTime > 0)) return;
    // Lays a white copy over the glyph. It is marked dying from the start, so UpdateGlyph fades it
    // out over flashTime and then frees it.
    DScreenGlyph* copy = DuplicateGlyph(g);
    copy->color = Colour{1, 1, 1, 1};
    SetGlyphColor(copy, copy->color);
    copy->fadeOutTotal = copy->fadeOutLeft = pen.flashTime;
    copy->dying = 1;
    // The copy is not blinking or pulsing: it only fades.
    copy->blinkTime = copy->pulseTime = copy->fadeInTime = 0;
    DScreenCommand* c = QueueCommand(DScreenCommand::SHOW);
    c->glyph = copy;
    // With no delay the copy is shown in the same Tick as the glyph queued just before it.
    c->delay = 0;
}

// Types text that grows to the left from a fixed right edge: before each character the text
// already there moves left by that character's advance, and the new one fills the gap at the pen.
// A blinking cursor under its own id stays put meanwhile, since the moves name only the text's id.
bool DScreen::PrintTabbed(float tabX, const char* text) {
    if (!text || !ValidFont(pen.font)) return true;
    CheckDrawnText(text);
    const DScreenPen saved = pen;
    const SFontDesc& f = layers_[pen.font].desc;
    pen.id = kDScreenCursorId;
    pen.subId = 0;
    pen.delay = 0;
    pen.flashTime = 0;
    // Large enough that the cursor blinks until it is erased; with no fade-out time it then goes
    // at once.
    pen.blinkTime = 3.4e38f;
    pen.fadeOutTime = 0;
    if (f.advance[1]) {
        DScreenGlyph* cursor = NewGlyph(1);
        PlaceGlyph(cursor);
        QueueCommand(DScreenCommand::SHOW)->glyph = cursor;
    }
    pen = saved;
    const float unit = pen.scale * pen.size / float(f.cellHeight);
    float sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        // An '=' is not drawn but moves the text before it to the tab. With the pen at 500, tabX
        // 300, 80 units typed and 60 to come, dx = 60 + 80 - 200 = -60; the remaining characters
        // push the label another 60 left, so it starts at 300 while the rest ends at 500. A tabX
        // of -9000 or less prints '=' normally.
        if (*p == '=' && tabX > -9000.0f) {
            DScreenCommand* m = QueueCommand(DScreenCommand::MOVE);
            m->lastSubId = pen.subId;
            m->dx = MeasureText(reinterpret_cast<const char*>(p + 1)) + sum - (pen.x - tabX);
            m->dy = 0;
            m->includeDying = 0;
            continue;
        }
        const float adv = f.advance[*p] * unit;
        sum += adv;
        // The delay sits on the MOVE and the SHOW has none, so the shift and the new character
        // appear together.
        pen.delay = saved.delay;
        DScreenCommand* m = QueueCommand(DScreenCommand::MOVE);
        m->lastSubId = pen.subId;
        m->dx = -adv;
        m->dy = 0;
        pen.x -= adv;
        pen.delay = 0;
        if (!f.advance[*p]) LogMissingGlyph(layers_[pen.font].texture ? layers_[pen.font].texture->Name : "", *p);
        if (f.advance[*p]) {
            DScreenGlyph* g = NewGlyph(*p);
            pen.x += PlaceGlyph(g);
            QueueCommand(DScreenCommand::SHOW)->glyph = g;
            AddFlash(g);
        }
    }
    DScreenCommand* e = QueueCommand(DScreenCommand::ERASE);
    e->id = kDScreenCursorId;
    e->subId = 0;
    e->lastSubId = 0;
    pen.delay = saved.delay;
    return true;
}

// Stretches glyph 2 of the current font along the line. The thickness is the font's cell height,
// whatever the pen's size.
bool DScreen::DrawLine(float x1, float y1, float x2, float y2) {
    if (!ValidFont(pen.font)) return true;
    const float half = float(layers_[pen.font].desc.cellHeight) / 2;
    float nx, ny;
    // Points that coincide also end up here, so the division by the length below never meets zero.
    if (std::fabs(x1 - x2) < 0.0001f) {
        nx = y2 >= y1 ? half : -half;
        ny = 0;
    } else {
        // The offset is perpendicular to the line: from (0, 0) to (100, 0) with half 16 it is nx =
        // 0 and ny = 16, so the corners lie at y = -16 and y = 16.
        const float len = std::hypot(x2 - x1, y2 - y1);
        nx = (y2 - y1) * half / len;
        ny = (x2 - x1) * half / len;
    }
    DScreenCommand* c = QueueCommand(DScreenCommand::SHOW);
    DScreenGlyph* g = NewGlyph(2);
    c->glyph = g;
    const float a[2] = {x1 + nx, y1 - ny}, b[2] = {x2 + nx, y2 - ny}, cc[2] = {x1 - nx, y1 + ny},
                d[2] = {x2 - nx, y2 + ny};
    SetGlyphQuad(g, a, b, cc, d);
    AddFlash(g);
    return true;
}

bool DScreen::DrawBox(float left, float top, float right, float bottom) {
    DScreenCommand* c = QueueCommand(DScreenCommand::SHOW);
    const int font = pen.font;
    // The pen is switched only while the glyph is made, so that NewGlyph takes its slot in the box
    // layer; the caller's font is put back below.
    pen.font = kDScreenBoxLayer;
    DScreenGlyph* g = NewGlyph(271);
    c->glyph = g;
    const float a[2] = {left, top}, b[2] = {right, top}, cc[2] = {left, bottom}, d[2] = {right, bottom};
    SetGlyphQuad(g, a, b, cc, d);
    AddFlash(g);
    pen.font = font;
    return true;
}

// ---- the command queue ---------------------------------------------------------------------

DScreenCommand* DScreen::QueueCommand(int kind) {
    // The ids and delay come from the pen as defaults, which callers then overwrite where needed.
    // A delay counts from the command before it, not from the time of the call.
    DScreenCommand* c = TakeRecord(commandStore_, freeCommands_);
    c->prev = queueTail_;
    if (queueTail_) queueTail_->next = c;
    else queueHead_ = c;
    queueTail_ = c;
    c->id = pen.id;
    c->subId = pen.subId;
    c->lastSubId = pen.subId;
    c->delay = pen.delay;
    c->kind = kind;
    return c;
}

void DScreen::UnlinkCommand(DScreenCommand* c) {
    if (c->prev) c->prev->next = c->next;
    else queueHead_ = c->next;
    if (c->next) c->next->prev = c->prev;
    else queueTail_ = c->prev;
    c->prev = c->next = nullptr;
}

void DScreen::RecycleCommand(DScreenCommand* c) {
    // The glyph must already have been handed to the shown list or freed, since this drops the
    // pointer to it.
    c->glyph = nullptr;
    freeCommands_.push_back(c);
}

void DScreen::ExecuteCommand(DScreenCommand* c) {
    switch (c->kind) {
    case DScreenCommand::SHOW:
        // The glyph passes from the command to the end of the shown list, and writing its colour
        // makes it visible. Drawing order follows the vertex slots, not this list.
        if (DScreenGlyph* g = c->glyph) {
            g->prev = shownTail_;
            g->next = nullptr;
            if (shownTail_) shownTail_->next = g;
            else shownHead_ = g;
            shownTail_ = g;
            g->shown = 1;
            SetGlyphColor(g, g->color);
            c->glyph = nullptr;
        }
        break;
    case DScreenCommand::ERASE: EraseNow(c->id, c->subId, c->lastSubId); break;
    case DScreenCommand::MOVE: MoveGlyphs(c->id, c->subId, c->lastSubId, c->dx, c->dy, c->includeDying); break;
    default: break;
    }
}

// The all-ids value takes every id from 0 up, whatever its sub id; a negative id has to be named
// exactly.
static bool Matches(int wanted, int id, int subId, int first, int last) {
    return (wanted == kDScreenAllIds && id >= 0) || (id == wanted && first <= subId && subId <= last);
}

bool DScreen::Erase(int id, int lastSubId, bool immediate) {
    // The queued form waits its turn behind the text printed before it.
    if (!immediate) {
        DScreenCommand* c = QueueCommand(DScreenCommand::ERASE);
        c->id = id;
        c->subId = 0;
        c->lastSubId = lastSubId;
        return true;
    }
    for (DScreenCommand* c = queueHead_; c;) {
        DScreenCommand* n = c->next;
        if (Matches(id, c->id, c->subId, 0, lastSubId)) {
            // Pending erases are kept and made due, while matching shows and moves are dropped. A
            // glyph not yet shown is known only to its SHOW command, so it is freed along with it.
            if (c->kind == DScreenCommand::ERASE) {
                c->delay = 0;
            } else {
                if (c->kind == DScreenCommand::SHOW && c->glyph) FreeGlyph(c->glyph);
                UnlinkCommand(c);
                RecycleCommand(c);
            }
        }
        c = n;
    }
    EraseNow(id, 0, lastSubId);
    // Time already counted must not shorten or lengthen the wait of the next command.
    clock_ = 0;
    return true;
}

void DScreen::EraseNow(int id, int first, int last) {
    for (DScreenGlyph* g = shownHead_; g;) {
        DScreenGlyph* n = g->next;
        if (Matches(id, g->id, g->subId, first, last)) {
            // A glyph with fade-out time left is only marked; UpdateGlyph fades it and frees it
            // later.
            if (g->fadeOutLeft <= 0) FreeGlyph(g);
            else g->dying = 1;
        }
        g = n;
    }
}

void DScreen::MoveGlyphs(int id, int first, int last, float dx, float dy, bool includeDying) {
    if (std::fabs(dx) < 0.001f && std::fabs(dy) < 0.001f) return;
    for (DScreenGlyph* g = shownHead_; g; g = g->next) {
        // The id must match exactly: the all-ids value has no special meaning for moves.
        if (g->id != id || g->subId < first || g->subId > last) continue;
        if (g->dying && !includeDying) continue;
        g->quad[0] += dx, g->quad[2] += dx;
        g->quad[1] += dy, g->quad[3] += dy;
        if (g->font == kDScreenBoxLayer) {
            const float a[2] = {g->quad[0], g->quad[1]}, b[2] = {g->quad[2], g->quad[1]},
                        c[2] = {g->quad[0], g->quad[3]}, d[2] = {g->quad[2], g->quad[3]};
            SetGlyphQuad(g, a, b, c, d);
        } else {
            ClipGlyphQuad(g);
        }
    }
}

// ---- the frame -----------------------------------------------------------------------------

void DScreen::Tick(float dt) {
    if (queueHead_) {
        clock_ -= dt;
        // Time left over carries on to the next command. With delays of 0.05 and dt 0.12 two
        // commands run, the clock stands at -0.02 and the third waits another 0.03.
        while (queueHead_ && queueHead_->delay + clock_ <= 0) {
            DScreenCommand* c = queueHead_;
            UnlinkCommand(c);
            ExecuteCommand(c);
            clock_ += c->delay;
            RecycleCommand(c);
        }
        // An empty queue forgets the remainder, so the next text waits its full delay.
        if (!queueHead_) clock_ = 0;
    }
    // Blinking counts frames: the phase flips every 5 ticks when dt is below 0.02 and every 3
    // otherwise, about 80 ms at 0.016 and 100 ms at 0.033.
    if (blinkCounter_ == 0) {
        blinkPhase_ = !blinkPhase_;
        blinkCounter_ = dt < 0.02f ? 4 : 2;
    } else {
        --blinkCounter_;
    }
    // The phase falls from 1 to 0 in about 0.71 s and then jumps back to 1.
    pulsePhase_ -= dt * 1.4f;
    if (pulsePhase_ < 0) pulsePhase_ = 1.0f;
    for (DScreenGlyph* g = shownHead_; g;) {
        // Fetched first because UpdateGlyph may free the glyph and clear its links.
        DScreenGlyph* n = g->next;
        UpdateGlyph(dt, g);
        g = n;
    }
}

void DScreen::UpdateGlyph(float dt, DScreenGlyph* g) {
    if (g->dying) {
        g->fadeOutLeft -= dt;
        if (g->fadeOutLeft <= 0) {
            FreeGlyph(g);
            return;
        }
    } else if (g->fadeInTime > 0) {
        g->fadeInElapsed = std::min(g->fadeInElapsed + dt, g->fadeInTime);
    }
    Colour c = g->color;
    if (g->dying) {
        // Reached only while time is left, so the total is above zero: 0.5 s left of 2 s gives a
        // quarter of the alpha.
        c.a *= g->fadeOutLeft / g->fadeOutTotal;
        SetGlyphColor(g, c);
        return;
    }
    const bool fading = g->fadeInTime > 0;
    if (fading) c.a *= g->fadeInElapsed / g->fadeInTime;
    if (g->blinkTime > 0) {
        g->blinkTime -= dt;
        // On the frame where the blink time runs out this no longer applies, so the glyph is left
        // visible. Pulsing starts only after blinking has ended.
        if (g->blinkTime > 0 && !blinkPhase_) c.a = 0;
        SetGlyphColor(g, c);
    } else if (g->pulseTime > 0) {
        g->pulseTime -= dt;
        // The factor runs from 0.5 to 1. The modulus lies just above 1, so a full phase at rate 1
        // gives 1 and does not wrap to 0; phase 0.6 at rate 2 gives about 0.6.
        c.a *= 0.5f + 0.5f * std::fmod(pulsePhase_ * g->pulseRate, 1.001f);
        SetGlyphColor(g, c);
    } else if (fading) {
        SetGlyphColor(g, c);
    }
}

void DScreen::DrawLayer(Layer& l, bool textured) {
    if (l.verts.empty() || !l.buffer) return;
    const int n = int(l.verts.size());
    // Vertices are copied only after a change or when the buffer is too small. If Reserve fails
    // the changed mark stays, so the next frame tries again.
    if (l.changed || l.buffer->Capacity < n) {
        void* p = l.buffer->Reserve(0, n);
        if (!p) return;
        std::memcpy(p, l.verts.data(), size_t(n) * sizeof(DScreenVertex));
        l.changed = false;
    }
    l.buffer->Unlock();
    GfxDevice* d = display_->Device;
    if (textured && l.texture) {
        d->SetTexture(0, l.texture->Texture);
    } else {
        // With the texture stage off, boxes take their colour from the vertices alone.
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
        d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        d->SetTexture(0, nullptr);
    }
    display_->SetStreamSource(l.buffer->Buffer, sizeof(DScreenVertex));
    display_->DrawPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(n / 3));
}

// Pre-transformed, coloured, textured vertices without programs, blended
// over what is drawn (source alpha, inverse source alpha).
void BeginTextDrawing(DSpace* ds) {
    GfxDevice* d = ds->Device;
    ds->SetVertexShaderByIndex(-1);
    ds->SetPixelShaderByIndex(-1);
    ds->SetFVF(FVF_SCREEN);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_SRCALPHA);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCALPHA);
}

void DScreen::Render() {
    if (!display_ || !display_->Device) return;
    BeginTextDrawing(display_);
    // Boxes are drawn first and so lie under all text. The texture stage they switch off has to be
    // set up again before the fonts follow.
    DrawLayer(layers_[kDScreenBoxLayer], false);
    ModulateTextureStage(display_);
    for (int i = 0; i < fontCount_; ++i) DrawLayer(layers_[i], true);
    display_->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}
