#pragma once
// The wait screen: while something large loads the main loop stands still,
// so loaders call WaitFrame between their steps. It draws the next picture
// of a 15-frame loading animation (the frames stacked in one texture) over
// the last rendered frame, dimmed by a veil when asked, and presents at
// once. A new frame is due every ten calls; calls in between cost two
// increments. The step count is never reset, so the frames run on across
// loading sequences; the first call of a sequence always draws.
// Main thread only.

#include <cstdint>

class DSpace;
class DTexture;

class GWaitScreen {
public:
    static constexpr int kFrames = 15;
    static constexpr int kCallsPerFrame = 10;
    // The veil: texel (50, 0) of the texture stretched over the screen.
    static constexpr uint32_t kVeilColour = 0xC0FFFFFFu;

    // The texture comes from the device's cache; a missing one is the
    // assertion box (the game cannot show its loading picture).
    GWaitScreen(DSpace* device, const char* texture, int x);
    // Hides the animation and gives back the texture reference.
    ~GWaitScreen();
    GWaitScreen(const GWaitScreen&) = delete;
    GWaitScreen& operator=(const GWaitScreen&) = delete;

    void WaitFrame();
    // The frame index for a step count.
    static int FrameAt(int step) { return (step / kCallsPerFrame) % kFrames; }

    int32_t X = 0, Y = 0;
    bool Backdrop = false;
    int32_t CallsSinceStart = 0;
    DSpace* Device = nullptr;
    DTexture* Texture = nullptr;
    int32_t Step = 0;
    int32_t LastFrame = -1;
    // The animation frames drawn since the loading sequence began (the
    // game logs them when the sequence ends).
    int32_t FramesDrawn = 0;

private:
    void Draw(int frame);
};
