#pragma once
// Room briefing: the briefing movie player. A ".bbx" script (one rule set
// owned by the movie's script object, pool "M") builds views of stacked
// layers; each layer is a small 3D scene with its own camera, two
// directional lights and objects (ship models, sprites, beams, wormholes).
// The player draws every active layer of the current view into a 512 x 512
// target and composites it over the picture of the layers behind it: with
// pixel programs through a glow mask and the device's compose program 14
// (a key colour shows the picture behind, grain where it is close), without
// them by alpha blending. The text overlay ("fonts\aero") and the scan-line
// lace ("fx\lace", added ONE/ONE) come on top.
//
// bmovie.h: BMovie, the player (one at a time, `bMovie`). blayer.h: BView
// and BLayer. bobjects.h: BObject and its kinds BMesh, BSprite, BBeam and
// BWormhole. The built-ins that drive a movie write the fields through the
// operations these classes offer.
//
// Main thread only.

#include <cstdint>
#include <vector>

#include "basic/maths/commonmath.h"
#include "script/vars.h"

class cRuleSet;
class DDynVertexBuffer;
class DEfxBase;
class DLight;
class DScreen;
class DSpace;
class DTexture;
class SFrame;
class BLayer;
class BView;

// Side of the movie's render targets and of its noise texture.
constexpr int kMovieTargetSize = 512;
constexpr int kMovieNoiseSize = 64;
// Seconds after the first "Skip" from which Escape ends the movie itself.
constexpr float kMovieForceEndDelay = 10.0f;

class BMovie {
public:
    BMovie();
    ~BMovie();  // closes what Start made
    BMovie(const BMovie&) = delete;
    BMovie& operator=(const BMovie&) = delete;

    // Reads "universe\bbx\<name>.bbx", makes the overlay, the targets, the
    // lights, the quads and the noise texture, and raises "MovieInit".
    // False (with a log line, everything made so far freed) when the name
    // is not a plain name, the file is missing or does not load, the font
    // is missing or a device object cannot be made.
    bool Start(DEfxBase* efxBase, const char* name);
    // Escape: raises "Skip" on the script; from kMovieForceEndDelay seconds
    // after the first Skip on, Escape ends the movie as "bbFinish" does.
    void Skip();
    void Tick(float dt);
    void Render();
    void Close();

    // ---- what the built-ins write ----
    BView* AddView();
    void SetCurrentView(BView* view) { currentView = view; }
    void ClearView() { currentView = nullptr; }
    void Finish() { finished = true; }
    DScreen* Overlay() const { return overlay; }
    DEfxBase* EffectsBase() const { return effectsBase; }
    DSpace* Device() const { return device; }
    bool UsesPixelPrograms() const { return pixelPrograms; }
    // A view being deleted leaves the list (and stops being current).
    void ForgetView(BView* view);

    // ---- fields ----
    DSpace* device = nullptr;
    DEfxBase* effectsBase = nullptr;
    bool finished = false;
    cRuleSet* ruleSet = nullptr;
    VarTree* vars = nullptr;
    DTexture* laceTexture = nullptr;
    DScreen* overlay = nullptr;
    SFrame* frameA = nullptr;  // the current layer's picture, own depth
    SFrame* frameB = nullptr;  // the glow mask (pixel programs only)
    SFrame* frameC = nullptr;  // C and D: the accumulated picture; D is shown
    SFrame* frameD = nullptr;
    DLight* lights[2] = {};
    std::vector<BView*> views;
    BView* currentView = nullptr;
    DDynVertexBuffer* maskQuad = nullptr;
    DDynVertexBuffer* coverQuad = nullptr;
    DTexture* noiseTexture = nullptr;
    bool pixelPrograms = false;
    // Escape's clock: seconds since the first Skip (below 0: none yet).
    float sinceFirstSkip = -1.0f;
    bool started = false;
    // The script's saturation settings (two values and a switch); the
    // picture does not use them yet.
    float saturation[2] = {1.0f, 0.0f};
    bool saturationOn = false;

    // Draws the cover rectangle (x, y, width, height in the 1024 x 768
    // frame) into the current 512 x 512 target in the colour (ARGB).
    void DrawCover(const float cover[4], uint32_t colour);

private:
    void RenderLayer(BLayer* layer, bool first);
    void ComposeLayer(BLayer* layer);
    void DrawLace();
    void RewriteNoise();
    bool MakeTargets();
    bool MakeQuads();
};

// Rows of the 1024 x 768 frame to rows of the 512 x 512 target at the
// device's aspect ratio (2/3 at 4:3); columns are halved.
inline float MovieTargetRowScale(float aspect) { return aspect / 1.3333334f * 0.6666667f; }

// The movie playing (null when none); the built-ins reach it here.
extern BMovie* bMovie;

// Hands the game shell the player its world view and movie view use.
void RegisterBriefingMovies();
