// The intro's circuit rings: arc geometry (stepped traces with glowing
// edges and a spoke) and drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "astron/intro/sintro.h"
#include "basic/maths/angles.h"
#include "basic/render/dspace.h"
#include "platform/random.h"

namespace {

constexpr uint32_t kLineFvf = 0x2;   // XYZ
constexpr uint32_t kGlowFvf = 0x42;  // XYZ | DIFFUSE
constexpr uint32_t kGlowOuter = 0x000000F0u, kGlowNear = 0x00C0C0F0u;

struct RingGlowVertex {
    float x, y, z;
    uint32_t Colour;
};
static_assert(sizeof(RingGlowVertex) == 16, "glow vertex");

float U() { return float(Rand15()) / 32768.0f; }
Vector3 Polar(float angle, float r) { return MakeVector(r * std::cos(angle), r * std::sin(angle), 0); }

// The arc's vertices while it is built.
struct ArcBuilder {
    std::vector<Vector3> Line;
    std::vector<RingGlowVertex> Glow;

    void Quad(std::vector<Vector3>& out, Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        out.insert(out.end(), {a, b, c, c, b, d});
    }
    // Two triangles between two angles and two radii.
    void TraceQuad(float l0, float l1, float r1, float r2) {
        Quad(Line, Polar(l0, r1), Polar(l1, r1), Polar(l0, r2), Polar(l1, r2));
    }
    void GlowQuad(Vector3 a, Vector3 b, Vector3 c, Vector3 d, uint32_t near) {
        // a, b carry the colour; c, d are black.
        const RingGlowVertex v[4] = {{a.x, a.y, a.z, near}, {b.x, b.y, b.z, near}, {c.x, c.y, c.z, 0}, {d.x, d.y, d.z, 0}};
        Glow.insert(Glow.end(), {v[0], v[1], v[2], v[2], v[1], v[3]});
    }
    // A band along an edge at radius rb fading to black at rf.
    void Band(float l0, float l1, float rb, float rf, uint32_t c) {
        GlowQuad(Polar(l0, rb), Polar(l1, rb), Polar(l0, rf), Polar(l1, rf), c);
    }
    // A band across a radial boundary at angle l between two radii, fading
    // over `width` (signed: toward larger or smaller angles).
    void Connector(float l, float width, float r1, float r2, uint32_t c) {
        const float a1 = width / std::max(r1, 1e-3f), a2 = width / std::max(r2, 1e-3f);
        GlowQuad(Polar(l, r1), Polar(l, r2), Polar(l + a1, r1), Polar(l + a2, r2), c);
    }
    // The three glows of an edge; `outward` is +1 when outside lies at
    // larger radii.
    void EdgeGlows(float l0, float l1, float r, float outward, float h) {
        Band(l0, l1, r, r + outward * 0.6f * h, kGlowOuter);
        Band(l0, l1, r, r + outward * 0.4f * h, kGlowNear);
        Band(l0, l1, r, r - outward * 0.15f * h, kGlowNear);
    }
    // The three glows of a radial boundary; `outward` is +1 when outside
    // lies at larger angles.
    void SideGlows(float l, float r1, float r2, float outward, float h) {
        if (r1 > r2) std::swap(r1, r2);
        if (r2 - r1 <= 0) return;
        Connector(l, outward * 0.6f * h, r1, r2, kGlowOuter);
        Connector(l, outward * 0.4f * h, r1, r2, kGlowNear);
        Connector(l, -outward * 0.15f * h, r1, r2, kGlowNear);
    }
};

}  // namespace

IntroRing::~IntroRing() {
    if (Vertices) Vertices->Release();
    if (GlowVertices) GlowVertices->Release();
    Vertices = GlowVertices = nullptr;
    if (Intro) Intro->Rings.Remove(this);
}

bool IntroRing::Init(SIntro* intro, int runLength, float inner, float outer, int bands, float speed, bool solid,
                     float start, float end) {
    intro->Rings.Append(this);
    DS = intro->DS;
    Intro = intro;
    Solid = solid ? 1 : 0;
    const int steps = std::max(1, int((end - start) / kTwoPi * outer * 200));
    const float a = (end - start) / float(steps);
    bands = std::max(bands, 1);
    const float h = (outer - inner) / float(bands);
    const int w = bands > 3 ? 3 : 1;
    LineVertexCount = steps * 6 + 6;
    GlowVertexCount = LineVertexCount * 10;
    Vertices = DS->CreateVertexBuffer(kLineFvf, 12, uint32_t(LineVertexCount), 0, 0);
    GlowVertices = DS->CreateVertexBuffer(kGlowFvf, 16, uint32_t(GlowVertexCount), 0, 0);
    if (!Vertices || !GlowVertices) {
        if (Vertices) Vertices->Release();
        if (GlowVertices) GlowVertices->Release();
        Vertices = GlowVertices = nullptr;
        return false;
    }

    ArcBuilder b;
    float r1 = inner, r2 = 0, prevR1 = 0, prevR2 = 0;
    int run1 = 0, run2 = 0;
    auto runOf = [&] { return runLength + int(U() * float(runLength)) + 1; };
    for (int i = 0; i < steps; ++i) {
        const float l = start + float(i) * a;
        if (solid) {
            r1 = inner;
            if (run2 == 0) {
                r2 = r2 < outer ? outer : outer - h;
                run2 = runLength + 1;
            }
        } else {
            if (run1 == 0) {
                r1 = inner + float(int(U() * float(bands - w + 1))) * h;
                run1 = runOf();
            }
            if (run2 == 0) {
                r2 = inner + float(w + int(U() * float(bands - w + 1))) * h;
                run2 = runOf();
            }
            r1 = std::min(r1, r2 - float(w) * h);
            --run1;
        }
        --run2;
        b.TraceQuad(l, l + a, r1, r2);
        b.EdgeGlows(l, l + a, r2, +1, h);
        if (i > 0 && r2 != prevR2) b.SideGlows(l, prevR2, r2, r2 > prevR2 ? -1.0f : +1.0f, h);
        if (!solid) {
            b.EdgeGlows(l, l + a, r1, -1, h);
            if (i > 0 && r1 != prevR1) b.SideGlows(l, prevR1, r1, r1 < prevR1 ? -1.0f : +1.0f, h);
            if (i == 0) b.SideGlows(l, r1, r2, -1, h);
            if (i == steps - 1) b.SideGlows(l + a, r1, r2, +1, h);
        }
        prevR1 = r1, prevR2 = r2;
    }
    GlowSplit = int32_t(b.Glow.size());
    if (!solid) {
        // The spoke toward the centre and beyond the ring.
        const float l0 = start - a / 2, l1 = start, ra = 0.15f, rb = 5 * outer;
        b.TraceQuad(l0, l1, ra, rb);
        b.SideGlows(l0, ra, rb, -1, h);
        b.SideGlows(l1, ra, rb, +1, h);
        b.EdgeGlows(l0, l1, ra, -1, h);
        b.EdgeGlows(l0, l1, rb, +1, h);
    }
    // The glows can outgrow the buffer on jagged arcs; what does not fit is
    // left out (the spoke's glows first).
    LineUsed = std::min(int32_t(b.Line.size()), LineVertexCount);
    GlowUsed = std::min(int32_t(b.Glow.size()), GlowVertexCount);
    GlowSplit = std::min(GlowSplit, GlowUsed);
    void* p = nullptr;
    if (DS->LockVertexBuffer(Vertices, 0, 0, &p, 0, "DS->LockVertexBuffer(Vertices, 0, 0, (void**)&V, 0)") >= 0) {
        std::memcpy(p, b.Line.data(), size_t(LineUsed) * sizeof(Vector3));
        Vertices->Buffer->Unlock();
    }
    if (DS->LockVertexBuffer(GlowVertices, 0, 0, &p, 0, "DS->LockVertexBuffer(GlowVertices, 0, 0, (void**)&W, 0)") >=
        0) {
        std::memcpy(p, b.Glow.data(), size_t(GlowUsed) * sizeof(RingGlowVertex));
        GlowVertices->Buffer->Unlock();
    }
    Speed = speed;
    return true;
}

void IntroRing::Render(int pass) {
    // A ring whose buffers could not be made is never drawn.
    if (!Vertices || !GlowVertices) return;
    if ((pass == 1 && Solid) || Delay > 0 || (Hold > 0 && !Intro->Blink)) return;
    GfxDevice* d = DS->Device;
    if (!d) return;
    auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
    const uint32_t factor =
        0xFF000000u | channel(0.9f * Alpha) << 16 | channel(0.9f * Alpha) << 8 | channel(0.7f * Alpha);
    const float angle = pass == 0 ? -Angle : -Angle / 2;
    DS->SetWorldTransform(MultiplyMatrix(RotationZMatrix(angle),
                                         TranslationMatrix(Intro->RingCentre[0], Intro->RingCentre[1], 0)));
    // The trace: flat in the factor colour. A solid arc has no spoke, so
    // its first pass draws every triangle.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(GFXRS_TEXTUREFACTOR, factor);
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TFACTOR);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_SELECTARG1);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TFACTOR);
    DS->SetFVF(kLineFvf);
    DS->SetStreamSource(Vertices, 12);
    const int triangles = LineUsed / 3;
    if (pass == 0) {
        const int n = Solid ? triangles : triangles - 2;
        if (n > 0) DS->DrawPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(n));
    } else if (triangles >= 2) {
        DS->DrawPrimitive(GFXPT_TRIANGLELIST, uint32_t(LineUsed - 6), 2);
    }
    // The glows, added.
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
    d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
    d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_INVSRCCOLOR);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_DIFFUSE);
    DS->SetFVF(kGlowFvf);
    DS->SetStreamSource(GlowVertices, 16);
    const int first = pass == 0 ? 0 : GlowSplit, count = (pass == 0 ? GlowSplit : GlowUsed - GlowSplit) / 3;
    if (count > 0) DS->DrawPrimitive(GFXPT_TRIANGLELIST, uint32_t(first), uint32_t(count));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
}
