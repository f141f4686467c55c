/*
 * Lays out bitmap-font text as clipped quads and draws each font's quads in one call. Init resets
 * the pen, AddFontNamed fills the next font slot, Print and PrintChar append vertices to the slot
 * of the current font while moving the pen, and Render uploads and draws them. Vertices are kept
 * after drawing, so another Render draws the same text again.
 */
#include "gui/text/dqscreen.h"

#include <cstring>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"

DQScreen::~DQScreen() {
    for (Slot& s : fonts_) ReleaseFontSlot(s.buffer, s.texture);
}

bool DQScreen::Init(DSpace* d) {
    display = d;
    scaleX = d ? d->ScaleX : 1.0f;
    scaleY = d ? d->ScaleY : 1.0f;
    id = 0;
    x = y = 0;
    align = 0;
    font = 0;
    // Size and colour start at zero, so the caller must set both before printing or nothing is
    // visible.
    size = 0;
    scale = 1.0f;
    std::memset(color, 0, sizeof color);
    clipLeft = clipTop = 0;
    clipRight = 1024.0f;
    clipBottom = 768.0f;
    return true;
}

bool DQScreen::AddFont() { return AddFontNamed("fonts\\earth"); }

bool DQScreen::AddFontNamed(const char* name) {
    if (fontCount >= kDScreenFonts) return false;
    Slot& s = fonts_[fontCount];
    DTexture* t = nullptr;
    if (!LoadFontTexture(display, name, &t, &s.desc)) return false;
    s.texture = t;
    s.buffer = DDynVertexBuffer::Create(display, 3000, FVF_SCREEN, int(sizeof(DScreenVertex)), false, true, false);
    s.verts.clear();
    ++fontCount;
    return true;
}

float DQScreen::MeasureText(const char* text) const {
    if (!text || font < 0 || font >= fontCount) return 0;
    const SFontDesc& f = fonts_[font].desc;
    float units = 0;
    // Reading bytes as unsigned keeps codes above 127 from becoming negative indices.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) units += f.advance[*p];
    return units * scale * size / float(f.cellHeight);
}

void DQScreen::Print(const char* text) {
    if (!text) return;
    // The whole string's width shifts the pen once, before the first character; the pen ends at
    // the right edge of the text.
    if (align & 1) x -= MeasureText(text) / 2;
    else if (align & 2) x -= MeasureText(text);
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) PrintChar(*p);
}

void DQScreen::PrintChar(uint32_t code) {
    if (code > 255 || font < 0 || font >= fontCount) return;
    Slot& s = fonts_[font];
    const SFontDesc& f = s.desc;
    if (f.advance[code] == 0) return;
    // Only the horizontal factor includes scale, so scale stretches the width and leaves the
    // height at size.
    const float k = scale * size / float(f.cellHeight), kv = size / float(f.cellHeight);
    float py = y;
    if (align & 4) py -= size / 2;
    else if (align & 8) py -= size;
    const float adv = float(f.advance[code]) * k;
    float q[4] = {x - f.padH * k, py - f.padV * kv, x + adv + f.padH * k, py + size + f.padV * kv};
    // The pen moves before the clip test, so a hidden character still takes up its width.
    x += adv;
    float uv[4];
    std::memcpy(uv, f.rect[code], sizeof uv);
    const float clip[4] = {clipLeft, clipTop, clipRight, clipBottom};
    if (!ClipGlyphRect(q, uv, clip)) return;
    const uint32_t word = GlyphColourWord(Colour{color[0], color[1], color[2], color[3]});
    const size_t at = s.verts.size();
    s.verts.resize(at + 6);
    DScreenVertex* v = &s.verts[at];
    // No device offset is added, since the coordinates belong to the current render target.
    WriteGlyphQuad(v, q, uv, scaleX, scaleY, 0, 0);
    for (int i = 0; i < 6; ++i) v[i].colour = word;
}

void DQScreen::Render() {
    if (!display || !display->Device) return;
    ModulateTextureStage(display);
    BeginTextDrawing(display);
    for (int i = 0; i < fontCount; ++i) {
        Slot& s = fonts_[i];
        if (s.verts.empty() || !s.buffer) continue;
        const int n = int(s.verts.size());
        void* p = s.buffer->Reserve(0, n);
        if (!p) continue;
        std::memcpy(p, s.verts.data(), size_t(n) * sizeof(DScreenVertex));
        s.buffer->Unlock();
        display->Device->SetTexture(0, s.texture->Texture);
        display->SetStreamSource(s.buffer->Buffer, sizeof(DScreenVertex));
        display->DrawPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(n / 3));
    }
    display->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}
