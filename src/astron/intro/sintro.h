#pragma once
// Room intro: SIntro, the title sequence shown at start-up, and its circuit
// rings (IntroRing). The intro plays its movie ("quarn_11.dat", 0-10 s),
// pauses, shows the studio logo as a noisy transmitted picture behind dark
// scanlines (12 s to SlidesEnd), then fades in a 3D view of a wormhole glow
// with flares, a star background and a black sphere drifting in front of
// the glow while rings spin around the main flare, texts print with
// connector lines, the title types itself and the picture fades to black.
// With one slide it reports Finished at 54 s.
//
// The world view creates it, calls Update (dt) and Render every frame and
// deletes it once Finished is set; Escape (the movie mode) calls Skip.
// Init logs "initializing SIntro"; the destructor logs
// "SIntro ended at %.2f s". Main thread only.

#include <cstdint>
#include <vector>

#include "basic/core/pooledlist.h"
#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"

class ABackground;
class DBinkPlayer;
class DDynSphere;
class DEfxBase;
class DSpace;
class DFlare;
class DImageEfx;
class DScreen;
class DTexture;
class IDirect3DVertexBuffer;
class SMesh;
class SWormhole;
class SIntro;

// One arc of a circuit ring: a stepped trace with glowing edges and, for
// arcs that are not solid, a spoke toward the centre.
class IntroRing {
public:
    ~IntroRing();
    // Joins the intro's ring list first; false when a vertex buffer cannot
    // be made (the ring stays in the list without buffers and is never
    // drawn).
    bool Init(SIntro* intro, int runLength, float inner, float outer, int bands, float speed, bool solid,
              float startAngle, float endAngle);
    void Render(int pass);

    DSpace* DS = nullptr;
    SIntro* Intro = nullptr;
    float Delay = 0;
    float Hold = 0;
    uint8_t Solid = 0;
    int32_t LineVertexCount = 0;
    int32_t GlowVertexCount = 0;
    int32_t GlowSplit = 0;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DVertexBuffer* GlowVertices = nullptr;
    float Angle = 0;
    float Speed = 0;
    float Alpha = 0;
    // Vertices written while building (line, glow); what Render draws.
    int32_t LineUsed = 0, GlowUsed = 0;
};

// The marks of the timeline, in table order.
enum IntroMark : int {
    INTRO_MOVIE_CLOSED = 0,
    INTRO_MUSIC,
    INTRO_3D,
    INTRO_CROSSFADE_A,
    INTRO_CROSSFADE_B,
    INTRO_RINGS,
    INTRO_FADE_OUT,
    INTRO_FINISHED,
};

class SIntro : public SScene {
public:
    static constexpr int kMaxSlides = 10;

    ~SIntro() override;
    // False when the scene, the noise texture or the scene's Prepare
    // fails; every other failure is an assertion of "_engine/sintro".
    // The device defaults to the effects database's.
    bool Init(DEfxBase* efxBase, DSpace* device = nullptr);
    void Update(float dt) override;
    void Render() override;
    // Escape: the next update does nothing.
    void Skip() { Finished = 1; }

    // Building steps (also used by tests).
    void AddTextBlock(float startDelay, float x, float y, const char* fileName);
    void AddTitle(float startDelay, float x, float stopX, float y);
    bool AddRingGroup(float inner, float outer, int arcs, int bands, float speed);
    void DeleteRings();
    // Adds a slide (the intro loads one); sets SlidesEnd.
    bool AddSlide(const char* name);

    uint8_t Finished = 0;
    float RingCentre[2] = {};
    PooledListOf<IntroRing> Rings;
    uint8_t Blink = 0;
    float BlinkTimer = 0;
    DImageEfx* Fade = nullptr;
    float FadeTarget = 0, FadeSpeed = 1;
    DImageEfx* Lace = nullptr;
    DTexture* NoiseTexture = nullptr;
    DBinkPlayer* Movie = nullptr;
    uint8_t MusicStarted = 0;
    DDynSphere* SlideScreen = nullptr;
    int32_t SlideCount = 0;
    DTexture* Slides[kMaxSlides] = {};
    float SlidesEnd = 16;
    ABackground* Background = nullptr;
    SWormhole* Wormhole = nullptr;
    DFlare* Flare1 = nullptr;
    DFlare* Flare2 = nullptr;
    SMesh* Sphere = nullptr;
    CameraRig Rig;
    DScreen* TextScreen = nullptr;
    DScreen* TitleScreen = nullptr;
    float CrossA = 0, CrossARate = 0;
    float CrossB = 0, CrossBRate = 0;
    float Approach = 1;
    float Time = 0;
    uint8_t CrossAStarted = 0, CrossBStarted = 0, WormholeRemoved = 0, FadeOutStarted = 0;
    uint8_t ThreeD = 0;  // the 3D phase has begun

    // Inspection (tests, statistics): the marks fired so far in order, the
    // slide shown by the last render (-1 none), frames drawn, and the text
    // blocks queued.
    std::vector<int> MarksFired;
    int32_t ShownSlide = -1;
    int32_t FramesDrawn = 0;
    int32_t BlocksQueued = 0;
    // The intro's text blocks are numbered for the program's lifetime.
    static int32_t BlockCounter;

private:
    void Mark(int mark) { MarksFired.push_back(mark); }
    void Update3D(float dt);
    void RenderSlides();
    void Render3D();
    void RenderNoise();
    void RenderLace();
};
