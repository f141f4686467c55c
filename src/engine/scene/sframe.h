#pragma once
// SFrame: an off-screen colour texture with an own or shared depth surface
// that can be made the current render target, blurred (a separable Gaussian
// in two passes over a second texture) and drawn back as a 2D rectangle.
// The application's whole-scene frame, motion blur and glow use frames, and
// so do the cloak, the ship viewers and the briefing layers. Frames are
// reference counted (the last Release deletes) and drop their surfaces when
// the device is lost, re-creating them after the reset.
//
// RegisterSceneFrames hands the application the factory it creates its
// frames with; the program entry calls it at start-up.
//
// Main thread only.

#include <cstdint>

#include "basic/app/dapplication.h"
#include "basic/render/dresource.h"
#include "platform/gfx/gfxdevice.h"

class DSpace;
class DDynVertexBuffer;
class DTexture;

// The blur weights for `taps` taps: n = taps rounded up to a multiple of 8
// weights, zero from index taps on, w[0] halved, scaled so that both sides
// together add up to `strength`. Returns n (at most 64; more taps are cut).
int FrameBlurWeights(float taps, float strength, float* weights);

class SFrame : public DDeviceResetSensitive, public DAppFrame {
public:
    SFrame();
    ~SFrame() override;

    // Fills device, size, format and depth choice, takes one reference and
    // creates the surfaces; false when they cannot be created (the caller
    // releases the frame).
    bool Init(DSpace* device, int width, int height, uint32_t pixelFormat = 99, bool ownDepth = true,
              SFrame* shareDepth = nullptr);
    bool CreateSurfaces();
    void ReleaseSurfaces();

    // DDeviceResetSensitive
    void OnLost() override;
    void OnReset() override;

    // DAppFrame
    void BeginRender(bool clear, bool clearDepth) override;
    void EndRender() override;
    void Draw(float x0, float y0, float x1, float y1) override;
    void Blur(float taps, float strength) override;
    bool CreateSecondSurface() override;
    void Release() override;
    GfxTexture* ColourTexture() const override;
    int FrameWidth() const override { return Width; }
    int FrameHeight() const override { return Height; }

    void AddRef() { ++Refs; }

    // ---- fields ----
    DSpace* Device = nullptr;
    int32_t Refs = 0;
    int32_t Width = 0, Height = 0;
    DTexture* Texture = nullptr;   // the render-target texture
    DTexture* Texture2 = nullptr;  // same size and format, for the blur
    GfxSurface* Surface = nullptr;
    GfxSurface* Surface2 = nullptr;
    GfxSurface* TargetZ = nullptr;
    DDynVertexBuffer* BlurQuad = nullptr;
    uint32_t PixelFormat = 99;  // row of TexPixForms, or 99 for the display format
    bool OwnDepth = false;
    SFrame* ShareZ = nullptr;
    // Saved while the frame is the render target.
    int32_t SavedWidth = 0, SavedHeight = 0;
    GfxViewport SavedViewport{};
    bool SavedRenderingIntoFrame = false;
    GfxSurface* SavedTarget = nullptr;
    GfxSurface* SavedDepth = nullptr;
    // Filters the last Draw used (tests: exact size gives point filtering).
    uint32_t LastDrawFilter = 0;
};

// The application's frame factory: a new frame, or null when its surfaces
// cannot be created.
DAppFrame* CreateAppFrame(DSpace* device, int width, int height, int pixelFormat, bool ownDepth);
// Registers CreateAppFrame with the application.
void RegisterSceneFrames();
