/*
 * Copies the faults of all parts of a mesh into at most two device buffers, one of triangles and
 * one of edges, and draws them blended over the scene. Build fills the buffers and remembers the
 * DSpace that Draw later uses, so that object must outlive the drawing. Draw does nothing until
 * Build has produced at least one buffer.
 */
#include "errordraw.h"

#include <cmath>
#include <cstring>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"

namespace {

struct ErrorVertexXyzc {
    float x, y, z;
    uint32_t c;
};
// The stride given to the device must match the vertex format: 12 bytes of position and 4 of
// colour.
static_assert(sizeof(ErrorVertexXyzc) == 16, "XYZ | DIFFUSE");

// A buffer of the vertices of one kind (triangles or edges) of every part.
IDirect3DVertexBuffer* MakeBuffer(DSpace* ds, const std::vector<PartErrors>& errors, bool triangles,
                                  int* count) {
    size_t n = 0;
    for (const PartErrors& pe : errors) n += (triangles ? pe.display.triangles : pe.display.edges).size();
    *count = 0;
    // A null buffer with a count of 0 means nothing to draw; a failed creation or lock ends the
    // same way.
    if (n == 0) return nullptr;
    IDirect3DVertexBuffer* vb =
        ds->CreateVertexBuffer(MESHFVF_XYZ_DIFFUSE, sizeof(ErrorVertexXyzc), uint32_t(n), 0, 0);
    if (!vb) return nullptr;
    void* data = nullptr;
    if (ds->LockVertexBuffer(vb, 0, 0, &data, 0, "DS->LockVertexBuffer(ErrorVertices, 0, 0, &buf, 0)") < 0) {
        vb->Release();
        return nullptr;
    }
    auto* v = static_cast<ErrorVertexXyzc*>(data);
    for (const PartErrors& pe : errors)
        for (const ErrorVertex& e : triangles ? pe.display.triangles : pe.display.edges)
            *v++ = {e.position.x, e.position.y, e.position.z, e.colour};
    vb->Buffer->Unlock();
    *count = int(n / (triangles ? 3 : 2));
    return vb;
}

}  // namespace

ErrorDisplayBuffers::~ErrorDisplayBuffers() { Release(); }

void ErrorDisplayBuffers::Release() {
    if (triangleBuffer_) triangleBuffer_->Release();
    if (edgeBuffer_) edgeBuffer_->Release();
    // Clearing the pointers lets Release run again, as it does when Build is followed by the
    // destructor.
    triangleBuffer_ = edgeBuffer_ = nullptr;
    triangles_ = edges_ = 0;
}

void ErrorDisplayBuffers::Build(DSpace* ds, const std::vector<PartErrors>& errors) {
    Release();
    ds_ = ds;
    if (!ds || !ds->Device) return;
    triangleBuffer_ = MakeBuffer(ds, errors, true, &triangles_);
    edgeBuffer_ = MakeBuffer(ds, errors, false, &edges_);
}

void ErrorDisplayBuffers::Draw(const Matrix4& world, float alphaIn) {
    if (!ds_ || !ds_->Device || (!triangleBuffer_ && !edgeBuffer_)) return;
    GfxDevice* d = ds_->Device;
    // Clamped before scaling so that the result fits the top byte of the factor: 0.5 gives 128 and
    // 0x80FFFFFF.
    const uint32_t alpha = uint32_t(std::lround(std::fmin(std::fmax(alphaIn, 0.0f), 1.0f) * 255.0f));
    ds_->SetWorldTransform(world);
    ds_->SetBlendMode(1);
    // Colour from the vertices, alpha from the texture factor.
    d->SetTexture(0, nullptr);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TFACTOR);
    ds_->DisableTextureStage(1);
    ds_->SetTextureFactor(alpha << 24 | 0x00FFFFFFu);
    ds_->SetFVF(MESHFVF_XYZ_DIFFUSE);
    d->SetRenderState(GFXRS_LIGHTING, 0);
    if (triangleBuffer_) {
        ds_->SetStreamSource(triangleBuffer_, sizeof(ErrorVertexXyzc));
        ds_->DrawPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(triangles_));
    }
    if (edgeBuffer_) {
        ds_->SetStreamSource(edgeBuffer_, sizeof(ErrorVertexXyzc));
        ds_->DrawPrimitive(GFXPT_LINELIST, 0, uint32_t(edges_));
    }
    // The factor and the blend mode are put back so that the fade does not carry over into later
    // draws.
    ds_->SetTextureFactor(0xFFFFFFFFu);
    ds_->SetBlendMode(0);
}
