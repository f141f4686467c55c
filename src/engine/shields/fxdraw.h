#pragma once
// Drawing helpers the shield, funnel, cloak and wormhole entities share:
// the lit vertex format they stream (position, diffuse, specular, one
// texture coordinate), dynamic buffers created for it, and the fog states
// they swap for exponential black fog while they draw additive geometry.
// Main thread only.

#include <cstdint>

#include "basic/render/dspace.h"
#include "engine/effects/dflares.h"

// XYZ | DIFFUSE | SPECULAR | TEX1: 28 bytes, the layout of TrailVertex.
constexpr uint32_t kFxLitFvf = GFXFVF_XYZ | GFXFVF_DIFFUSE | GFXFVF_SPECULAR | (1u << GFXFVF_TEXCOUNT_SHIFT);
using FxLitVertex = TrailVertex;
static_assert(sizeof(FxLitVertex) == 28, "lit vertex");

// A dynamic, write-only vertex buffer of `count` vertices; null on failure.
IDirect3DVertexBuffer* CreateFxVertices(DSpace* ds, uint32_t fvf, uint32_t stride, uint32_t count);
// A dynamic, write-only buffer of `count` 16-bit indices filled from `indices`;
// null on failure.
IDirect3DIndexBuffer* CreateFxIndices(DSpace* ds, const uint16_t* indices, uint32_t count);
// Releases a buffer holder and clears the pointer.
template <class B>
void ReleaseFxBuffer(B*& b) {
    if (b) b->Release();
    b = nullptr;
}
// One colour channel clamped to [0, 1] and stored as trunc(c x 255 + 0.5).
uint32_t FxChannel(float c);
// ARGB of four channels, each as FxChannel.
uint32_t FxPack(float r, float g, float b, float a);

// The states of additive drawing: no programs, no lighting, depth test
// without writes (with a depth format), stage 0 colour the texture times the
// diffuse colour (textured) or the diffuse alone, no alpha operation, and
// blending that adds the source (factor one) to the target times
// `destBlend`. FxEndAdditive turns blending and the depth test off again.
void FxBeginAdditive(DSpace* ds, bool textured, uint32_t destBlend);
void FxEndAdditive(DSpace* ds);

// Draws an indexed triangle list untextured and additively (the target
// times one minus the source colour) under black fog: the glow geometry of
// jump funnels and scanner beams.
void FxDrawGlowList(DSpace* ds, uint32_t fvf, IDirect3DVertexBuffer* vertices, uint32_t stride,
                    IDirect3DIndexBuffer* indices, int vertexCount, int triangleCount);

// Saves the fog table mode and colour and sets exponential black fog, so
// additive geometry fades into darkness with distance; restores on exit.
class FxFogScope {
public:
    explicit FxFogScope(GfxDevice* d);
    ~FxFogScope();
    FxFogScope(const FxFogScope&) = delete;
    FxFogScope& operator=(const FxFogScope&) = delete;

private:
    GfxDevice* d_;
    uint32_t mode_ = 0, colour_ = 0;
};
