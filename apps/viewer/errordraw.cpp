#include "errordraw.h"

#include <cmath>
#include <cstring>

#include "basic/render/dspace.h"

void DrawErrorDisplay(DSpace* ds, const std::vector<PartErrors>& errors, const Matrix4& world, float alphaIn) {
    if (!ds || !ds->Device || errors.empty()) return;
    GfxDevice* d = ds->Device;
    const uint32_t alpha = uint32_t(std::lround(std::fmin(std::fmax(alphaIn, 0.0f), 1.0f) * 255.0f));
    struct V {
        float x, y, z;
        uint32_t c;
    };
    static std::vector<V> tris, lines;  // kept between frames: no allocation per frame
    tris.clear();
    lines.clear();
    for (const PartErrors& pe : errors) {
        for (const ErrorVertex& v : pe.display.triangles)
            tris.push_back({v.position.x, v.position.y, v.position.z, (v.colour & 0x00FFFFFFu) | alpha << 24});
        for (const ErrorVertex& v : pe.display.edges)
            lines.push_back({v.position.x, v.position.y, v.position.z, (v.colour & 0x00FFFFFFu) | alpha << 24});
    }
    GfxMatrix m;
    std::memcpy(&m, &world, sizeof m);
    d->SetTransform(GFXTS_WORLD, m);
    ds->SetBlendMode(1);
    ds->DisableTextureStage(0);
    ds->SetFVF(MESHFVF_XYZ_DIFFUSE);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    if (!tris.empty()) d->DrawPrimitiveUP(GFXPT_TRIANGLELIST, uint32_t(tris.size() / 3), tris.data(), sizeof(V));
    if (!lines.empty()) d->DrawPrimitiveUP(GFXPT_LINELIST, uint32_t(lines.size() / 2), lines.data(), sizeof(V));
    ds->SetBlendMode(0);
}
