/*
 * Makes dynamic buffers, packs clamped colours and switches the device into and out of additive
 * drawing for glow geometry. FxDrawGlowList shows the nesting: the fog scope opens first, then the
 * blend states are set and the list is drawn, and the scope puts the fog states back on return.
 * Buffer creation reports failure as null, whereas the drawing helpers need a space with a live
 * device.
 */
#include "engine/shields/fxdraw.h"

#include <cstring>

#include "basic/render/dresource.h"

IDirect3DVertexBuffer* CreateFxVertices(DSpace* ds, uint32_t fvf, uint32_t stride, uint32_t count) {
    if (!ds || !ds->Device) return nullptr;
    return ds->CreateVertexBuffer(fvf, stride, count, 0, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);
}

IDirect3DIndexBuffer* CreateFxIndices(DSpace* ds, const uint16_t* indices, uint32_t count) {
    if (!ds || !ds->Device) return nullptr;
    IDirect3DIndexBuffer* ib = ds->CreateIndexBuffer(count, 0, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);
    if (!ib) return nullptr;
    void* p = nullptr;
    if (ds->LockIndexBuffer(ib, 0, 0, &p, 0, "DS->LockIndexBuffer(Indices, 0, 0, (void**)&I, 0)") < 0 || !p) {
        // Nobody else holds the new buffer yet, so a failed lock has to release it here.
        ib->Release();
        return nullptr;
    }
    std::memcpy(p, indices, size_t(count) * 2);
    ib->Buffer->Unlock();
    return ib;
}

uint32_t FxChannel(float c) {
    // The negated test also catches NaN, which would otherwise reach the integer conversion.
    if (!(c > 0)) c = 0;
    if (c > 1) c = 1;
    return uint32_t(c * 255.0f + 0.5f);
}

uint32_t FxPack(float r, float g, float b, float a) {
    // No channel exceeds 255, so the shifted bytes can't overlap: (1, 0.5, 0, 1) packs to
    // 0xFFFF8000.
    return FxChannel(a) << 24 | FxChannel(r) << 16 | FxChannel(g) << 8 | FxChannel(b);
}

FxFogScope::FxFogScope(GfxDevice* d) : d_(d) {
    if (!d_) return;
    mode_ = d_->GetRenderState(GFXRS_FOGTABLEMODE);
    colour_ = d_->GetRenderState(GFXRS_FOGCOLOR);
    d_->SetRenderState(GFXRS_FOGTABLEMODE, GFXFOG_EXP);
    d_->SetRenderState(GFXRS_FOGCOLOR, 0);
}

FxFogScope::~FxFogScope() {
    if (!d_) return;
    d_->SetRenderState(GFXRS_FOGTABLEMODE, mode_);
    d_->SetRenderState(GFXRS_FOGCOLOR, colour_);
}

void FxBeginAdditive(DSpace* ds, bool textured, uint32_t destBlend) {
    GfxDevice* d = ds->Device;
    if (ds->ZBufferFormat != GFXFMT_UNKNOWN) ds->SetDepthMode(true, false);
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    if (textured) {
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
        d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
        d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    } else {
        d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_DISABLE);
        d->SetTexture(0, nullptr);
    }
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    // GFXBLEND_ONE gives a plain sum that can saturate; with GFXBLEND_INVSRCCOLOR, 0.5 over 0.5
    // gives 0.5 + 0.5 x 0.5 = 0.75.
    d->SetRenderState(GFXRS_DESTBLEND, destBlend);
}

void FxEndAdditive(DSpace* ds) {
    // Lighting, texture stages and blend factors stay as FxBeginAdditive left them, so later
    // drawing must set its own.
    ds->Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    if (ds->ZBufferFormat != GFXFMT_UNKNOWN) ds->SetDepthMode(false, false);
}

void FxDrawGlowList(DSpace* ds, uint32_t fvf, IDirect3DVertexBuffer* vertices, uint32_t stride,
                    IDirect3DIndexBuffer* indices, int vertexCount, int triangleCount) {
    FxFogScope fog(ds->Device);
    FxBeginAdditive(ds, false, GFXBLEND_INVSRCCOLOR);
    ds->SetFVF(fvf);
    ds->SetStreamSource(vertices, stride);
    ds->SetIndices(indices);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, vertexCount, 0, triangleCount);
    FxEndAdditive(ds);
}
