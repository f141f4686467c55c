#pragma once
// Draws a rectangle of one colour in back-buffer pixels with pre-transformed
// vertices (depth test and culling off, the diffuse colour alone): how the
// drawing tests put a known picture into the current render target.

#include "basic/render/dspace.h"

namespace quarn::test {

inline void FillRect(DSpace* ds, float x0, float y0, float x1, float y1, uint32_t colour) {
    struct Vertex {
        float x, y, z, rhw;
        uint32_t colour;
    };
    GfxDevice* d = ds->Device;
    const Vertex v[4] = {{x0 - 0.5f, y0 - 0.5f, 0, 1, colour},
                         {x1 - 0.5f, y0 - 0.5f, 0, 1, colour},
                         {x0 - 0.5f, y1 - 0.5f, 0, 1, colour},
                         {x1 - 0.5f, y1 - 0.5f, 0, 1, colour}};
    d->SetVertexProgram(nullptr);
    d->SetPixelProgram(nullptr);
    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_ZENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetFVF(GFXFVF_XYZRHW | GFXFVF_DIFFUSE);
    d->DrawPrimitiveUP(GFXPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
}

}  // namespace quarn::test
