/*
 * Turns repeated calls from a busy loader into a picture strip drawn straight onto the device's
 * own back buffer. WaitFrame maps the step count to a frame and calls Draw only when that frame
 * differs from LastFrame. Draw copies the last picture across, lays the optional veil and the
 * frame over it, presents, and hands the render target back to the engine's BackBuffer.
 */
#include "game/waitscreen.h"

#include "basic/core/error.h"
#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"

GWaitScreen::GWaitScreen(DSpace* device, const char* texture, int x) : X(x), Device(device) {
    Texture = device ? device->GetTexture(texture) : nullptr;
    if (!Texture) ReportAssertion("WaitScreen->Texture = DS->GetTexture(\"GUI\\\\loadseq\")", __FILE__, __LINE__);
}

GWaitScreen::~GWaitScreen() {
    LastFrame = -1;
    Backdrop = false;
    if (Texture) Texture->Release();
    Texture = nullptr;
}

void GWaitScreen::WaitFrame() {
    // Steps 0 to 9 give frame 0, steps 10 to 19 frame 1, and step 150 wraps to frame 0 again.
    // While LastFrame is -1 no frame can match it, so the next call draws.
    const int f = FrameAt(Step);
    if (f != LastFrame) {
        LastFrame = f;
        Draw(f);
    }
    ++Step;
    ++CallsSinceStart;
}

void GWaitScreen::Draw(int frame) {
    if (!Device || !Device->Device || !Texture) return;
    GfxDevice* d = Device->Device;
    // The last rendered frame stays visible under the animation.
    GfxResult hr = d->StretchRect(Device->BackBuffer, nullptr, Device->DevBackBuffer, nullptr, GFXTEXF_NONE);
    DS_CHECK(hr, "DS->Device->StretchRect(DS->BackBuffer, NULL, DS->DevBackBuffer, NULL, D3DTEXF_NONE)");
    // Drawing goes to DevBackBuffer so that BackBuffer keeps its picture without the animation,
    // ready for the next copy.
    const bool onScreen = d->SetRenderTarget(0, Device->DevBackBuffer) == GFX_OK;
    if (onScreen) d->SetDepthStencilSurface(nullptr);
    d->SetRenderState(GFXRS_ZENABLE, 0);
    d->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    if (Backdrop) {
        Device->SetBlendMode(1);
        if (Texture->DrawQuad(-0.5f, -0.5f, float(Device->Width) - 0.5f, float(Device->Height) - 0.5f, kVeilColour,
                              nullptr, 50, 0, 51, 1))
            Texture->RenderQuad();
        d->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    }
    // With a texture 1500 high, h is 100 and frame 3 reads rows 300 to 400.
    const int h = Texture->Height / kFrames;
    const float x = float(X) - 0.5f, y = float(Y) - 0.5f;
    if (Texture->DrawQuad(x, y, x + float(Texture->Width), y + float(h), 0xFFFFFFFFu, nullptr, 0, float(frame * h),
                          float(Texture->Width), float(frame * h + h)))
        Texture->RenderQuad();
    if (d->SetRenderTarget(0, Device->BackBuffer) == GFX_OK) d->SetDepthStencilSurface(Device->ZBuffer);
    d->SetRenderState(GFXRS_ZENABLE, 1);
    // A lost device is only flagged here; the loader carries on.
    if (d->Present() == GFXERR_DEVICELOST) Device->DeviceLost = 1;
    ++FramesDrawn;
}
