/*
 * Builds and draws a noisy picture from one vertex buffer that holds a banded grid, with one
 * vertex pair per tint on every band edge, followed by a black backing fan. Positions and
 * appearance are written separately: BuildGeometry and Place go through WritePositions, while
 * Animate rewrites texture coordinates and colours. Both leave the vertex buffer locked, and
 * Render unlocks it before drawing. Animate must run at least once before the first Render,
 * because the grid starts with zero colours. The texture offsets and the phase carry over from
 * frame to frame.
 */
#include "basic/render/ddynsphere.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "platform/random.h"

namespace {

float R() { return float(Rand15()) / 32768.0f; }

// Clamps before scaling, so a brightness factor above 1 saturates at 255 instead of spilling into
// the neighbouring colour byte.
uint32_t Channel(float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

DDynSphere* DDynSphere::Create(DSpace* device, bool oval) {
    if (!device) return nullptr;
    auto* s = new DDynSphere();
    s->Device = device;
    s->Vertices =
        DDynVertexBuffer::Create(device, 250, FVF_SCREEN, sizeof(DScreenVertex), true, false, false);
    s->Indices = new DDynIndexBuffer();
    s->Indices->Device = device;
    s->Indices->GrowStep = kIndices;
    s->Indices->Managed = true;
    s->Profile = new float[kRows + 1]();
    auto* v = s->Vertices ? static_cast<DScreenVertex*>(s->Vertices->Reserve(0, kGridVertices + kFanVertices))
                          : nullptr;
    auto* ix = v ? static_cast<uint16_t*>(s->Indices->Reserve(0, kIndices)) : nullptr;
    if (!v || !ix) {
        delete s;
        return nullptr;
    }
    // The fan keeps these zero colours and so stays black, since Animate writes just the grid
    // vertices.
    std::memset(v, 0, sizeof(DScreenVertex) * (kGridVertices + kFanVertices));
    int n = 0;
    for (int i = 0; i < kRows; ++i)
        for (int j = 0; j < kLayers; ++j) {
            // k is the tint's left vertex on the band's upper edge and r the one on its lower
            // edge, 6 vertices later. For i = 0, j = 1 they are 2 and 8, giving triangles 8, 2, 9
            // and 9, 2, 3.
            const int k = i * kLayers * 2 + j * 2, r = k + kLayers * 2;
            const int t[6] = {r, k, r + 1, r + 1, k, k + 1};
            for (int e : t) ix[n++] = uint16_t(e);
        }
    s->Indices->Unlock();
    s->BuildGeometry(oval);
    return s;
}

DDynSphere::~DDynSphere() {
    delete[] Profile;
    if (Indices) Indices->Release();
    if (Vertices) Vertices->Release();
}

void DDynSphere::BuildGeometry(bool oval) {
    for (int i = 0; i <= kRows; ++i) {
        if (oval) {
            const float c = -1.0f + float(i) * 2.0f / float(kRows);
            // Half the chord of a unit circle at height c: i = 3 gives c = -0.8 and a half-width
            // of 0.3. The max keeps a rounding error from reaching sqrt as a negative number.
            Profile[i] = 0.5f * std::sqrt(std::max(0.0f, 1.0f - c * c));
        } else {
            Profile[i] = 0.5f;
        }
    }
    WritePositions();
}

void DDynSphere::Place(float left, float top, float width, float height) {
    if (left == Left && top == Top && width == Width && height == Height) return;
    Left = left, Top = top, Width = width, Height = height;
    WritePositions();
}

// Leaves texture coordinates and colours as they are. This relies on the vertex holder being
// managed and without discard, so that locking keeps the old contents.
void DDynSphere::WritePositions() {
    auto* v = static_cast<DScreenVertex*>(Vertices->Reserve(0, kGridVertices + kFanVertices));
    if (!v) return;
    const float cx = Left + Width / 2, cy = Top + Height / 2;
    auto edgeY = [&](int i) { return Top + float(i) * Height / float(kRows); };
    auto half = [&](int i) { return Profile[i] * Width; };
    auto set = [](DScreenVertex& out, float x, float y) { out.x = x, out.y = y, out.z = 0, out.rhw = 1; };
    for (int i = 0; i <= kRows; ++i)
        for (int j = 0; j < kLayers; ++j) {
            const int k = i * kLayers * 2 + j * 2;
            set(v[k], cx - half(i), edgeY(i));
            set(v[k + 1], cx + half(i), edgeY(i));
        }
    DScreenVertex* fan = v + kGridVertices;
    int n = 0;
    set(fan[n++], cx, cy);
    set(fan[n++], cx - half(0), edgeY(0));
    // The rim runs down the right side and back up the left. Centre, first corner, 31 right points
    // and 31 left points make 64 vertices, and the last repeats the first corner to close the
    // outline.
    for (int i = 0; i < kRows; ++i) set(fan[n++], cx + half(i), edgeY(i));
    set(fan[n++], cx + half(kRows), edgeY(kRows));
    for (int i = kRows; i >= 0; --i) set(fan[n++], cx - half(i), edgeY(i));
}

void DDynSphere::Animate(float dt) {
    const float T = NoiseTarget;
    float& L = NoiseLevel;
    if (T > 1.0f) {
        L = 1.0f;
        NoiseFloor = 1.0f;
    } else if (T <= 0.0f) {
        L = 0.0f;
        NoiseFloor = 0.0f;
    } else {
        L = std::min(L, T);
        L -= (0.1f + 0.2f * R()) * dt;
        // The level sinks by 0.1 to 0.3 a second until it meets the floor, then both are drawn
        // anew. For T = 0.8 the level restarts between 0.4 and 0.8, and the floor lies at half of
        // that level or higher.
        if (NoiseFloor >= L) {
            L = (0.5f + 0.5f * R()) * T;
            NoiseFloor = (0.5f + 0.5f * R()) * L;
        }
    }
    const float a = 0.08f * L;
    // At L = 0 both bounds are 1 and the picture is steady; at L = 0.5 they are 0.5 and 1.625, and
    // at L = 1 they are 0 and 6.
    const float lo = 1.0f - L, hi = 5.0f * L * L * L + 1.0f;
    ScaleU = 1.0f;
    float scaleV = 1.0f;
    if (L < 0.5f) {
        OffsetU = 0.0f;
        OffsetV = 0.0f;
    } else {
        // s rises from 0 at level 0.5 to 1 at full noise, so the distortion sets in without a
        // jump. The upper half of Phase shears the picture, the lower half rolls it.
        const float s = ((L - 0.5f) * 2.0f) * ((L - 0.5f) * 2.0f);
        Phase = std::fmod(Phase + (0.2f + 0.3f * R()) * dt, 1.0f);
        if (Phase > 0.5f) {
            ScaleU = 1.0f + 0.05f * s * Phase * Phase;
            OffsetV = 0.0f;
        } else {
            OffsetU = 0.0f;
            scaleV = 1.0f + 1.5f * s * (1.0f - Phase) * (1.0f - Phase);
        }
    }
    StepV = scaleV / float(kRows);

    auto* v = static_cast<DScreenVertex*>(Vertices->Reserve(0, kGridVertices));
    if (!v) return;
    for (int i = 0; i <= kRows; ++i) {
        // The texture width follows the outline, so an oval crops the picture instead of squeezing
        // it.
        const float w = Profile[i] * ScaleU;
        for (int j = 0; j < kLayers; ++j) {
            const float u = OffsetU + ScaleU / 2.0f + (2.0f * a * R() - a);
            DScreenVertex* pair = v + i * kLayers * 2 + j * 2;
            pair[0].u = u - w, pair[0].v = OffsetV;
            pair[1].u = u + w, pair[1].v = OffsetV;
            for (int e = 0; e < 2; ++e) {
                const float k = (lo + (hi - lo) * R()) * Brightness;
                const float* t = Tints[j];
                pair[e].colour = Channel(t[3]) << 24 | Channel(t[0] * k) << 16 | Channel(t[1] * k) << 8 |
                                 Channel(t[2] * k);
            }
        }
        if (i < kRows) {
            // Whole steps cancel out: with ScaleU = 1 the bands stay aligned, with 1.05 each is
            // shifted by a further 0.05. What remains after the last band is where the next frame
            // starts, unless Animate resets it.
            OffsetU = std::fmod(OffsetU + ScaleU, 1.0f);
            OffsetV = std::fmod(OffsetV + StepV, 1.0f);
        }
    }
}

void DDynSphere::Render() {
    if (!Picture || !Device || !Device->Device || !Vertices->Buffer || !Indices->Buffer) return;
    DSpace* ds = Device;
    GfxDevice* d = ds->Device;
    Vertices->Unlock();
    ds->SetFVF(FVF_SCREEN);
    d->SetPixelProgram(nullptr);
    ds->SetStreamSource(Vertices->Buffer, sizeof(DScreenVertex));
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
    ds->DrawPrimitive(GFXPT_TRIANGLEFAN, kGridVertices, kFanVertices - 2);

    Picture->Bind(0);
    // OffsetV wraps at 1, so a band can run from 0.967 to 0. Wrapping in V interpolates the short
    // way across the seam rather than back over the whole texture.
    d->SetRenderState(GFXRS_WRAP0, GFXWRAP_V);
    ds->SetStageAddress(0, GFXTADDRESS_WRAP);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_DISABLE);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    // The three tinted layers lie on top of each other and add up; with the default tints each
    // colour channel sums to 1.2.
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
    ds->SetIndices(Indices->Buffer);
    ds->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, kGridVertices, 0, uint32_t(TriangleCount));

    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    ds->SetStageAddress(0, GFXTADDRESS_CLAMP);
    d->SetRenderState(GFXRS_WRAP0, 0);
    ds->DisableTextureStage(0);
    d->SetTexture(0, nullptr);
}
