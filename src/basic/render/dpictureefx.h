#pragma once
// DPictureEfx: a picture drawn with a distortion effect, the "image effect"
// of a captain's portrait in the conversation window. The picture is cut
// into 30 horizontal bands; a random flicker shifts the bands sideways
// along a running wave and dims them unevenly, as a bad radio picture does.
// The flicker follows the distortion level: at 1 and above it is full, at 0
// and below there is none (the picture is drawn as a plain quad), and in
// between it decays at random and renews itself at random, more often the
// higher the level. The current flicker level is kept for the conversation
// manager (its radio noise follows it).
//
// The owner sets the picture and the level, builds the geometry, places it
// on a screen rectangle and calls Animate every frame and Render to draw it
// with pre-transformed vertices and its own texture state; blending is the
// caller's. Random values come from the visual generator (they only change
// what is shown). Main thread only.

#include <cstdint>
#include <vector>

class DDynIndexBuffer;
class DDynVertexBuffer;
class DSpace;
class DTexture;

class DPictureEfx {
public:
    static constexpr int kSegments = 30;

    // A new effect with its dynamic buffers, or null when they cannot be
    // made.
    static DPictureEfx* Create(DSpace* device);
    ~DPictureEfx();
    DPictureEfx(const DPictureEfx&) = delete;
    DPictureEfx& operator=(const DPictureEfx&) = delete;

    // Prepares the band mesh (mode 0: horizontal bands over the picture).
    void BuildGeometry(int mode);
    // Puts the mesh on a screen rectangle; rebuilt only when it changed.
    void Place(float x, float y, float width, float height);
    // Advances the flicker by dt seconds.
    void Animate(float dt);
    // Draws the picture (nothing without one).
    void Render();

    // The band offsets (pixels) and brightness factors Render uses now.
    float BandOffset(int band) const { return offsets_[band]; }
    float BandBrightness(int band) const { return brightness_[band]; }

    DSpace* Device = nullptr;
    DTexture* Picture = nullptr;  // not owned; null draws nothing
    float Distortion = 0;         // the level the flicker follows
    float Flicker = 0;            // the current flicker level, 0..1
    float Rect[4] = {};           // x, y, width, height

private:
    DPictureEfx() = default;
    void Shake();
    DDynVertexBuffer* vertices_ = nullptr;
    DDynIndexBuffer* indices_ = nullptr;
    int mode_ = -1;
    float phase_ = 0;
    float offsets_[kSegments] = {};
    float brightness_[kSegments] = {};
};
