/*
 * Draws a picture as 30 separate quads whose sideways offsets and brightness change with a flicker
 * level. Animate updates the level and the wave phase, then Shake turns them into per-band values,
 * which Render reads to write fresh vertices at every draw. Place must come before Animate,
 * because the offsets are scaled by the rectangle's width at that moment. BuildGeometry must have
 * set a mode of 0 or more, or Render draws nothing.
 */
#include "basic/render/dpictureefx.h"

#include <algorithm>
#include <cmath>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "platform/gfx/gfxdevice.h"
#include "platform/random.h"

namespace {

constexpr int kVertices = DPictureEfx::kSegments * 4;
constexpr int kIndices = DPictureEfx::kSegments * 6;
// How far a band moves sideways at full flicker, as a share of the width.
constexpr float kShift = 0.12f;
// The wave's speed (radians a second) and its step from band to band.
constexpr float kWaveSpeed = 9.0f, kWaveStep = 0.55f;
// A flicker between the levels 0 and 1 fades by this much a second.
constexpr float kDecay = 2.5f;

}  // namespace

DPictureEfx* DPictureEfx::Create(DSpace* device) {
    auto* e = new DPictureEfx;
    e->Device = device;
    for (float& b : e->brightness_) b = 1;
    // The brightness is already set to 1 here, so the band getters give neutral values even
    // without buffers.
    if (!device || !device->Device) return e;  // a null device: nothing is drawn
    // The vertex holder is in discard mode, so Render has to write all 120 vertices after each
    // lock.
    e->vertices_ = DDynVertexBuffer::Create(device, kVertices, FVF_SCREEN, sizeof(DScreenVertex), false, true, true);
    e->indices_ = new DDynIndexBuffer();
    e->indices_->Device = device;
    e->indices_->GrowStep = kIndices;
    e->indices_->Dynamic = true;
    uint16_t* ix = e->vertices_ ? static_cast<uint16_t*>(e->indices_->Reserve(0, kIndices)) : nullptr;
    if (!ix) {
        delete e;
        return nullptr;
    }
    for (int b = 0; b < kSegments; ++b) {
        const uint16_t v = uint16_t(b * 4);
        // Bands share no vertices because neighbours shift by different amounts. Band 2 starts at
        // vertex 8 and uses 8, 9, 10 and 10, 9, 11.
        const uint16_t quad[6] = {v, uint16_t(v + 1), uint16_t(v + 2), uint16_t(v + 2), uint16_t(v + 1),
                                  uint16_t(v + 3)};
        std::copy(quad, quad + 6, ix + b * 6);
    }
    e->indices_->Unlock();
    return e;
}

DPictureEfx::~DPictureEfx() {
    if (vertices_) vertices_->Release();
    if (indices_) indices_->Release();
}

void DPictureEfx::BuildGeometry(int mode) { mode_ = mode; }

// Only stores the rectangle; Render computes the corners from it.
void DPictureEfx::Place(float x, float y, float width, float height) {
    if (Rect[0] == x && Rect[1] == y && Rect[2] == width && Rect[3] == height) return;
    Rect[0] = x, Rect[1] = y, Rect[2] = width, Rect[3] = height;
}

void DPictureEfx::Animate(float dt) {
    if (Distortion >= 1) {
        Flicker = 1;
    } else if (Distortion <= 0) {
        Flicker = 0;
    } else {
        // Decay, and now and then a new burst: on average `Distortion` * 4
        // bursts a second, each to a random strength up to the level.
        Flicker = std::max(0.0f, Flicker - kDecay * dt);
        // The chance is scaled by dt to keep the burst rate independent of the frame rate: level
        // 0.5 with dt 0.05 gives 0.1 per call. The max below keeps a weaker burst from cutting a
        // stronger one short.
        if (VisualRand15Fraction() < Distortion * 4 * dt)
            Flicker = std::max(Flicker, Distortion * (0.5f + 0.5f * VisualRand15Fraction()));
    }
    // Wrapping at a full turn leaves the sine unchanged and keeps the phase small enough for float
    // precision.
    phase_ = std::fmod(phase_ + kWaveSpeed * dt, 6.2831853f);
    Shake();
}

void DPictureEfx::Shake() {
    for (int b = 0; b < kSegments; ++b) {
        if (Flicker <= 0) {
            offsets_[b] = 0;
            brightness_[b] = 1;
            continue;
        }
        const float wave = std::sin(phase_ + kWaveStep * float(b));
        const float jitter = VisualRand15Fraction() * 2 - 1;
        // The weights 0.7 and 0.3 sum to 1, so kShift bounds the shift: at full flicker a
        // 400-pixel picture moves by at most 48 pixels either way.
        offsets_[b] = Flicker * kShift * Rect[2] * (0.7f * wave + 0.3f * jitter);
        brightness_[b] = 1 - Flicker * 0.45f * VisualRand15Fraction();
    }
}

void DPictureEfx::Render() {
    if (!Picture || !Picture->Texture || mode_ < 0 || !vertices_ || !indices_ || !Device || !Device->Device) return;
    if (Rect[2] <= 0 || Rect[3] <= 0) return;
    auto* v = static_cast<DScreenVertex*>(vertices_->Reserve(0, kVertices));
    if (!v) return;
    // The picture may fill just part of its texture. A width of 200 in an allocated 256 ends at u
    // = 0.78125, which keeps the unused margin out of view.
    const float us = Picture->AllocWidth > 0 ? float(Picture->Width) / float(Picture->AllocWidth) : 1.0f;
    const float vs = Picture->AllocHeight > 0 ? float(Picture->Height) / float(Picture->AllocHeight) : 1.0f;
    const float x = Rect[0], y = Rect[1], w = Rect[2], h = Rect[3];
    for (int b = 0; b < kSegments; ++b) {
        // t1 of one band is computed exactly as t0 of the next, so no horizontal gaps open between
        // them.
        const float t0 = float(b) / kSegments, t1 = float(b + 1) / kSegments;
        const float dx = offsets_[b];
        const uint8_t c = uint8_t(std::clamp(brightness_[b], 0.0f, 1.0f) * 255 + 0.5f);
        const uint32_t colour = 0xFF000000u | uint32_t(c) << 16 | uint32_t(c) << 8 | c;
        DScreenVertex* q = v + b * 4;
        q[0] = {x + dx, y + h * t0, 0, 1, colour, 0, vs * t0};
        q[1] = {x + w + dx, y + h * t0, 0, 1, colour, us, vs * t0};
        q[2] = {x + dx, y + h * t1, 0, 1, colour, 0, vs * t1};
        q[3] = {x + w + dx, y + h * t1, 0, 1, colour, us, vs * t1};
    }
    // The buffer must be unlocked before it is drawn from; this also makes the next Render lock it
    // with discard again.
    vertices_->Unlock();
    DSpace* ds = Device;
    GfxDevice* d = ds->Device;
    Picture->Bind(0);
    ModulateTextureStage(ds);
    ds->SetFVF(FVF_SCREEN);
    d->SetPixelProgram(nullptr);
    ds->SetStreamSource(vertices_->Buffer, sizeof(DScreenVertex));
    ds->SetIndices(indices_->Buffer);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kVertices, 0, kSegments * 2);
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
}
