#include "engine/scene/sframe.h"

#include <cmath>
#include <cstring>

#include "basic/render/ddynres.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"

namespace {

// Shown file of the frame's fixed failure boxes.
constexpr const char* kSframeShownFile = "_engine/senvmap";

// Vertex of the blur quad in the device's declaration C: position, two
// colours, one texture coordinate set (28 bytes).
struct BlurVertex {
    float x, y, z;
    uint32_t colour0, colour1;
    float u, v;
};
static_assert(sizeof(BlurVertex) == 28, "blur vertex size");

uint32_t BestFilter(const DSpace* ds) {
    return ds->Device && ds->Device->Caps().anisotropicMin ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR;
}

}  // namespace

int FrameBlurWeights(float taps, float strength, float* w) {
    int n = static_cast<int>(std::ceil(taps / 8.0f)) * 8;
    if (n < 8) n = 8;
    if (n > 64) n = 64;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        if (static_cast<float>(i) >= taps)
            w[i] = 0.0f;
        else if (taps <= 1.0f)
            w[i] = 1.0f;  // one tap: nothing to spread over (and no division by zero)
        else {
            const float x = 1.5f * static_cast<float>(i) / (taps - 1.0f);
            w[i] = std::exp(-x * x);
        }
    }
    w[0] *= 0.5f;  // sampled twice, at +0 and -0
    for (int i = 0; i < n; ++i) sum += w[i];
    const float scale = sum > 0.0f ? strength / (2.0f * sum) : 0.0f;
    for (int i = 0; i < n; ++i) w[i] *= scale;
    return n;
}

SFrame::SFrame() = default;

SFrame::~SFrame() {
    if (BlurQuad) BlurQuad->Release();
    BlurQuad = nullptr;
    ReleaseSurfaces();
    if (Texture) Texture->Destroy();
    if (Texture2) Texture2->Destroy();
    Texture = Texture2 = nullptr;
    if (ShareZ) ShareZ->Release();
    ShareZ = nullptr;
}

bool SFrame::Init(DSpace* device, int width, int height, uint32_t pixelFormat, bool ownDepth,
                  SFrame* shareDepth) {
    Device = device;
    Width = width;
    Height = height;
    PixelFormat = pixelFormat;
    Refs = 1;
    if (shareDepth) {
        QASSERT_AT(shareDepth->TargetZ, "sharezbuf->TargetZ", kSframeShownFile, __LINE__);
        ShareZ = shareDepth;
        ShareZ->AddRef();
        OwnDepth = false;
    } else {
        OwnDepth = ownDepth;
    }
    return CreateSurfaces();
}

// A render-target texture of the frame's size and format: a new one, or the
// device texture of one that lost it with the device.
static bool MakeTargetTexture(SFrame* f, DTexture*& t) {
    if (!t) {
        t = DTexture::CreateBlank(f->Device, f->Width, f->Height, static_cast<int>(f->PixelFormat),
                                  GFXPOOL_DEFAULT, GFXUSAGE_RENDERTARGET, false);
        return t && t->Texture;
    }
    return t->Texture || t->CreateDeviceTexture(GFXPOOL_DEFAULT, GFXUSAGE_RENDERTARGET);
}

bool SFrame::CreateSurfaces() {
    if (!Device || !Device->Device || Width <= 0 || Height <= 0) return false;
    GfxDevice* d = Device->Device;
    if (!MakeTargetTexture(this, Texture)) {
        ReleaseSurfaces();
        return false;
    }
    if (Texture->Texture->GetSurfaceLevel(0, 0, &Surface) < 0) {
        ReleaseSurfaces();
        return false;
    }
    if (ShareZ) {
        TargetZ = ShareZ->TargetZ;
        if (TargetZ) TargetZ->AddRef();
    } else if (OwnDepth) {
        const GfxFormat depth =
            Device->ZBufferFormat != GFXFMT_UNKNOWN ? Device->ZBufferFormat : GFXFMT_D24S8;
        GfxTexture* t = Texture->Texture;
        GfxResult hr = Device->CreateWithRetry(
            [&] { return d->CreateDepthStencilSurface(t->Width(), t->Height(), depth, &TargetZ); });
        if (hr < 0 || !TargetZ) {
            TargetZ = nullptr;
            ReleaseSurfaces();
            return false;
        }
    }
    return true;
}

void SFrame::ReleaseSurfaces() {
    if (TargetZ) TargetZ->Release();
    if (Surface) Surface->Release();
    if (Surface2) Surface2->Release();
    TargetZ = Surface = Surface2 = nullptr;
    // Only the device textures go: the texture objects (and their quad
    // buffers, which sit in the device's reset list themselves) stay while
    // the device walks that list.
    for (DTexture* t : {Texture, Texture2}) {
        if (t && t->Texture) {
            t->Texture->Release();
            t->Texture = nullptr;
        }
    }
}

GfxTexture* SFrame::ColourTexture() const { return Texture ? Texture->Texture : nullptr; }

void SFrame::OnLost() { ReleaseSurfaces(); }

void SFrame::OnReset() { QASSERT_AT(CreateSurfaces(), "CreateSurfaces()", kSframeShownFile, __LINE__); }

void SFrame::Release() {
    if (--Refs < 1) delete this;
}

bool SFrame::CreateSecondSurface() {
    if (Texture2 && Texture2->Texture && Surface2) return true;
    if (!Device || !Device->Device || !Texture) return false;
    if (MakeTargetTexture(this, Texture2) && Texture2->Texture->GetSurfaceLevel(0, 0, &Surface2) >= 0)
        return true;
    if (Surface2) Surface2->Release();
    if (Texture2) Texture2->Destroy();
    Surface2 = nullptr;
    Texture2 = nullptr;
    return false;
}

void SFrame::BeginRender(bool clear, bool clearDepth) {
    if (!Device || !Device->Device || !Surface) return;
    GfxDevice* d = Device->Device;
    SavedWidth = Device->Width;
    SavedHeight = Device->Height;
    Device->Width = Width;
    Device->Height = Height;
    Device->UpdateScreenScale();
    SavedTarget = nullptr;
    SavedDepth = nullptr;
    d->GetRenderTarget(0, &SavedTarget);
    d->GetDepthStencilSurface(&SavedDepth);
    if (d->SetRenderTarget(0, Surface) >= 0) d->SetDepthStencilSurface(TargetZ);
    SavedViewport = Device->GetViewport();
    Device->SetViewport(GfxViewport{0, 0, uint32_t(Width), uint32_t(Height), 0.0f, 1.0f});
    if (Game) {
        SavedRenderingIntoFrame = Game->RenderingIntoFrame;
        Game->RenderingIntoFrame = true;
    }
    if (clear) {
        uint32_t flags = GFXCLEAR_TARGET;
        if (TargetZ && clearDepth) flags |= GFXCLEAR_ZBUFFER | GFXCLEAR_STENCIL;
        d->Clear(flags, 0x00000000u, 1.0f, 0);
    }
}

void SFrame::EndRender() {
    if (!Device || !Device->Device || !Surface) return;
    GfxDevice* d = Device->Device;
    if (Game) Game->RenderingIntoFrame = SavedRenderingIntoFrame;
    d->SetRenderTarget(0, SavedTarget);
    d->SetDepthStencilSurface(SavedDepth);
    if (SavedTarget) SavedTarget->Release();
    if (SavedDepth) SavedDepth->Release();
    SavedTarget = SavedDepth = nullptr;
    Device->SetViewport(SavedViewport);
    Device->Width = SavedWidth;
    Device->Height = SavedHeight;
    Device->UpdateScreenScale();
}

void SFrame::Draw(float x0, float y0, float x1, float y1) {
    if (!Device || !Device->Device || !Texture || !Texture->Texture) return;
    GfxDevice* d = Device->Device;
    GfxTexture* t = Texture->Texture;
    const bool exact = std::fabs((x1 - x0) - float(t->Width())) < 0.001f &&
                       std::fabs((y1 - y0) - float(t->Height())) < 0.001f;
    LastDrawFilter = exact ? GFXTEXF_POINT : GFXTEXF_LINEAR;
    // Pixel centres lie on whole screen coordinates and texel centres half
    // a texel inside the texture: the quad's edges go half a pixel up and
    // left onto the pixels' edges, so each pixel samples the centre of its
    // own texel (a same-size copy is exact, a scaled one is centred).
    // Drawn at the whole coordinates every pixel would sample a corner
    // between four texels and take one of them by rounding.
    if (!Texture->DrawQuad(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, 0xFFFFFFFFu)) return;
    const uint32_t zenable = d->GetRenderState(GFXRS_ZENABLE);
    const uint32_t cull = d->GetRenderState(GFXRS_CULLMODE);
    d->SetRenderState(GFXRS_ZENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    d->SetVertexProgram(nullptr);
    d->SetTextureStageState(1, GFXTSS_COLOROP, GFXTOP_DISABLE);
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, LastDrawFilter);
    d->SetSamplerState(0, GFXSAMP_MINFILTER, LastDrawFilter);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    Texture->RenderQuad();
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, BestFilter(Device));
    d->SetSamplerState(0, GFXSAMP_MINFILTER, BestFilter(Device));
    d->SetRenderState(GFXRS_ZENABLE, zenable);
    d->SetRenderState(GFXRS_CULLMODE, cull);
}

void SFrame::Blur(float taps, float strength) {
    float w[64];
    const int n = FrameBlurWeights(taps, strength, w);
    if (!CreateSecondSurface()) return;
    GfxDevice* d = Device->Device;
    if (!BlurQuad) {
        BlurQuad = DDynVertexBuffer::Create(Device, 4, 0, sizeof(BlurVertex), true, false, false);
        if (!BlurQuad || !BlurQuad->Grow(4) || !BlurQuad->Lock()) return;
        auto* v = static_cast<BlurVertex*>(BlurQuad->Reserve(0, 4));
        if (v) {
            // The whole target, moved half a pixel up and left (the device
            // puts pixel centres on whole coordinates): each pixel samples
            // its own texel's centre and every tap the centre of a
            // neighbour, so the blur spreads evenly to both sides.
            const float l = -1.0f - 1.0f / float(Width), r = 1.0f - 1.0f / float(Width);
            const float t = 1.0f + 1.0f / float(Height), b = -1.0f + 1.0f / float(Height);
            v[0] = {l, t, 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 0.0f};
            v[1] = {l, b, 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0.0f, 1.0f};
            v[2] = {r, t, 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 0.0f};
            v[3] = {r, b, 0.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 1.0f};
        }
        BlurQuad->Unlock();
        if (!v) return;
    }
    GfxSurface* savedTarget = nullptr;
    GfxSurface* savedDepth = nullptr;
    d->GetRenderTarget(0, &savedTarget);
    d->GetDepthStencilSurface(&savedDepth);
    const GfxViewport savedViewport = d->GetViewport();
    const uint32_t zenable = d->GetRenderState(GFXRS_ZENABLE);
    d->SetRenderState(GFXRS_ZENABLE, 0);

    d->SetSamplerState(0, GFXSAMP_MAGFILTER, GFXTEXF_POINT);
    d->SetSamplerState(0, GFXSAMP_MINFILTER, GFXTEXF_POINT);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
    Device->SetVertexShaderByIndex(19);
    Device->SetPixelShaderByIndex(18);
    Device->SetStreamSource(BlurQuad->Buffer, sizeof(BlurVertex));

    auto pass = [&](GfxSurface* target, GfxTexture* source, bool vertical, float step) {
        d->SetRenderTarget(0, target);
        d->SetDepthStencilSurface(nullptr);
        d->SetTexture(0, source);
        float offset = 0.0f;
        for (int t = 0; t < n; t += 4) {
            // Past the last tap the weights are zero: such a draw would add
            // nothing to the pass and cost a whole frame's worth of samples.
            // The first draw always runs, as it sets every pixel of the pass.
            if (t > 0 && w[t] == 0.0f && w[t + 1] == 0.0f && w[t + 2] == 0.0f && w[t + 3] == 0.0f) break;
            for (int j = 0; j < 4; ++j) {
                const float plus[4] = {vertical ? 0.0f : offset, vertical ? offset : 0.0f, 0.0f, 0.0f};
                const float minus[4] = {-plus[0], -plus[1], 0.0f, 0.0f};
                const float weight[4] = {0.0f, 0.0f, 0.0f, w[t + j]};
                d->SetVertexShaderConstantF(uint32_t(55 + 2 * j), plus, 1);
                d->SetVertexShaderConstantF(uint32_t(56 + 2 * j), minus, 1);
                d->SetPixelShaderConstantF(uint32_t(2 * j), weight, 1);
                d->SetPixelShaderConstantF(uint32_t(2 * j + 1), weight, 1);
                offset += step;
            }
            Device->DrawPrimitive(GFXPT_TRIANGLESTRIP, 0, 2);
            if (t == 0) {
                // The draws of a pass add up.
                d->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
                d->SetRenderState(GFXRS_BLENDOP, GFXBLENDOP_ADD);
                d->SetRenderState(GFXRS_SRCBLEND, GFXBLEND_ONE);
                d->SetRenderState(GFXRS_DESTBLEND, GFXBLEND_ONE);
            }
        }
    };
    pass(Surface2, Texture->Texture, false, 1.0f / float(Width));
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    pass(Surface, Texture2->Texture, true, 1.0f / float(Height));

    d->SetTexture(0, nullptr);
    d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    d->SetPixelProgram(nullptr);
    d->SetVertexProgram(nullptr);
    d->SetSamplerState(0, GFXSAMP_ADDRESSU, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_ADDRESSV, GFXTADDRESS_WRAP);
    d->SetSamplerState(0, GFXSAMP_MAGFILTER, BestFilter(Device));
    d->SetSamplerState(0, GFXSAMP_MINFILTER, BestFilter(Device));
    d->SetRenderState(GFXRS_ZENABLE, zenable);
    d->SetRenderTarget(0, savedTarget);
    d->SetDepthStencilSurface(savedDepth);
    d->SetViewport(savedViewport);
    if (savedTarget) savedTarget->Release();
    if (savedDepth) savedDepth->Release();
}

DAppFrame* CreateAppFrame(DSpace* device, int width, int height, int pixelFormat, bool ownDepth) {
    auto* frame = new SFrame();
    if (!frame->Init(device, width, height, static_cast<uint32_t>(pixelFormat), ownDepth)) {
        frame->Release();
        return nullptr;
    }
    return frame;
}

void RegisterSceneFrames() { SetAppFrameFactory(&CreateAppFrame); }
