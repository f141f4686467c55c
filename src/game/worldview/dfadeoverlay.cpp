/*
 * Draws flat coloured shapes in screen pixels without shaders or textures, and runs the
 * full-screen fade on top of that. Step moves Intensity, then Render scales the colour by it,
 * packs it with PackColour and passes it to DrawFlatRect. DrawFlatRect and DrawFlatLines share
 * SetFlatStates and afterwards turn blending off and the depth test on. The cleared shaders and
 * texture, the culling mode and the vertex format stay as set, so later drawing must set its own.
 */
#include "game/worldview/dfadeoverlay.h"

#include <algorithm>
#include <vector>

#include "basic/render/dspace.h"

namespace {

struct FlatVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
// The layout must match kFlatFvf, four floats and then a 32-bit colour (16 + 4 bytes), because the
// device walks the array by this size.
static_assert(sizeof(FlatVertex) == 20, "pre-transformed coloured vertex");
constexpr uint32_t kFlatFvf = GFXFVF_XYZRHW | GFXFVF_DIFFUSE;

bool Drawable(DSpace* ds) { return ds && ds->Device && !ds->Host.Null; }

void SetFlatStates(GfxDevice* d, bool blend) {
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_ZENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, blend ? 1 : 0);
    // Stage 0 passes the vertex colour and alpha through unchanged and stage 1 ends the chain, so
    // stage settings left by textured drawing cannot tint the shape.
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetFVF(kFlatFvf);
}

}  // namespace

uint32_t PackColour(const float c[4], float alphaScale) {
    // Clamping first keeps a component from spilling into its neighbour's byte. Adding 0.5 rounds
    // to the nearest value: 0.5 becomes 127.5 + 0.5 = 128.
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(c[3] * alphaScale) << 24 | byte(c[0]) << 16 | byte(c[1]) << 8 | byte(c[2]);
}

void DrawFlatRect(DSpace* ds, float x0, float y0, float x1, float y1, uint32_t colour, int blendMode) {
    if (!Drawable(ds)) return;
    const bool blend = blendMode != 0;
    GfxDevice* d = ds->Device;
    // The corners run top left, top right, bottom left, bottom right, as a two-triangle strip
    // needs. The half-pixel shift lines the edges up with Direct3D 9 pixel centres, so 0 to Width
    // covers whole pixels.
    const FlatVertex v[4] = {
        {x0 - 0.5f, y0 - 0.5f, 0, 1, colour},
        {x1 - 0.5f, y0 - 0.5f, 0, 1, colour},
        {x0 - 0.5f, y1 - 0.5f, 0, 1, colour},
        {x1 - 0.5f, y1 - 0.5f, 0, 1, colour},
    };
    SetFlatStates(d, blend);
    // Mode 0 skips this, and the rectangle simply overwrites the picture.
    if (blend) ds->SetBlendMode(blendMode);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(FlatVertex));
    ds->CountPrimitives(GFXPT_TRIANGLESTRIP, 2);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(GFXRS_ZENABLE, 1);
}

void DrawFlatLines(DSpace* ds, const float* segments, int count, uint32_t colour) {
    if (!Drawable(ds) || count <= 0) return;
    GfxDevice* d = ds->Device;
    std::vector<FlatVertex> v;
    v.reserve(size_t(count) * 2);
    for (int i = 0; i < count; ++i) {
        // Each segment takes four floats, so segment 2 starts at index 8 and the caller's array
        // must hold count * 4 of them.
        const float* s = segments + i * 4;
        v.push_back({s[0], s[1], 0, 1, colour});
        v.push_back({s[2], s[3], 0, 1, colour});
    }
    SetFlatStates(d, true);
    ds->SetBlendMode(1);
    d->DrawPrimitiveUP(GFXPT_LINELIST, uint32_t(count), v.data(), sizeof(FlatVertex));
    ds->CountPrimitives(GFXPT_LINELIST, uint32_t(count));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(GFXRS_ZENABLE, 1);
}

DFadeOverlay* DFadeOverlay::Create(DSpace* device) {
    auto* f = new DFadeOverlay;
    f->Device = device;
    return f;
}

void DFadeOverlay::Step(float dt) {
    const float step = Speed * dt;
    // At intensity 0.9 with target 1, speed 0.5 and dt 0.5, the step of 0.25 would reach 1.15 and
    // is held at 1. At the target neither branch runs.
    if (Intensity < TargetIntensity)
        Intensity = std::min(TargetIntensity, Intensity + step);
    else if (Intensity > TargetIntensity)
        Intensity = std::max(TargetIntensity, Intensity - step);
}

void DFadeOverlay::Render() {
    if (Intensity <= 0 || !Drawable(Device)) return;
    // The colour at the intensity, blended by the overlay's mode: the world
    // view's white in mode 6 keeps 1 - intensity of the picture, so a fade
    // goes to black and a cut at full intensity is a black frame.
    const float c[4] = {Color[0] * Intensity, Color[1] * Intensity, Color[2] * Intensity, Color[3] * Intensity};
    // Alpha is scaled along with the colour, so white at intensity 0.5 packs to 0x80808080.
    DrawFlatRect(Device, 0, 0, float(Device->Width), float(Device->Height), PackColour(c), BlendMode);
}
