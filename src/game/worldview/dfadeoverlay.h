#pragma once
// DFadeOverlay: a full-screen colour laid over the picture with a blend
// mode, its intensity moving toward a target at a speed per second (the
// world view fades the world in and out around videos and movies). Also the
// flat 2D drawing it and the world view's zoom frame share: pre-transformed
// coloured triangles and lines. Main thread only.

#include <cstdint>

class DSpace;

class DFadeOverlay {
public:
    // A fade on the device (none: it only keeps its numbers).
    static DFadeOverlay* Create(DSpace* device);
    // Moves the intensity toward the target by speed * dt, never past it.
    void Step(float dt);
    // Draws the colour at the intensity over the whole screen (nothing at 0
    // or without a device).
    void Render();

    DSpace* Device = nullptr;
    float Color[4] = {1, 1, 1, 1};
    int32_t BlendMode = 6;
    float Intensity = 0;
    float TargetIntensity = 0;
    float Speed = 0.5f;
};

// Flat 2D drawing in screen pixels on the device: a filled rectangle and a
// list of line segments (x0, y0, x1, y1 per segment), ARGB colour. The
// rectangle blends by a mode of DSpace::SetBlendMode (0 none, 1 alpha).
void DrawFlatRect(DSpace* ds, float x0, float y0, float x1, float y1, uint32_t colour, int blendMode);
void DrawFlatLines(DSpace* ds, const float* segments, int count, uint32_t colour);
uint32_t PackColour(const float rgba[4], float alphaScale = 1.0f);
