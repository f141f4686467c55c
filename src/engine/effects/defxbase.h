#pragma once
// Room effects: the effects database with its effect definitions (defxbase.h,
// effectdef.h), the flare set with flares, sprites and overlays (dflares.h),
// trails, and the particle definitions and particle system
// (particledesc.h, particlesystem.h).
//
// DEfxBase: the program's one effects database (`EfxBase`). At start-up it
// reads the engine files in a fixed order: "universe\engine\rendering.ini"
// (field of view, screenshot format, engine-movie folder), "sound.ini" and
// "mod_sound.ini" (the sound and music tables, into the sound set and the
// music set it owns), the particle folders (through the particle system),
// "mod_ani.ini", "efx.ini" and "mod_efx.ini" (animated textures and the
// numbered effect definitions). Every file must exist, even if empty. It
// also owns the four full-screen colour overlays that flashes light up.
//
// Keyword text at top level is a sequence of blocks: RENDERING,
// SOUNDSYSTEM, SOUNDGROUPS, SOUNDS, MUSIC, "Ani" lines and "EFX <id>"
// effects made of part blocks (FLARE, ANI, STRIP, SNAKE, COMBUST, SPARK,
// RING, FLASH, SOUND), each closed by its own word repeated. Bad data is
// the input-error box with file and line; a missing file or a failed
// creation the assertion "false".
//
// CreateEffectsDatabase is what the game object calls at start-up.
// Main thread only.

#include <cstdint>

#include "engine/effects/effectdef.h"

class CVReader;
class CWaveIO;
class DImageEfx;
class DMesh;
class DMusicSet;
class DSoundSet;
class DSpace;
class DTexture;

// The display aspect classes of "FOV": 4:3, 5:4, 16:9, 16:10 and 7:3.
constexpr int kFovClasses = 5;
// The class nearest to the aspect (width / height); the earlier one on a tie.
int FovClassForAspect(float aspect);

class DEfxBase {
public:
    DEfxBase();
    ~DEfxBase();
    DEfxBase(const DEfxBase&) = delete;
    DEfxBase& operator=(const DEfxBase&) = delete;

    // Applies the effect defaults to every entry (0..399) and clears ids.
    void ApplyEffectDefaults();
    // Reads the engine files (see above); false never returns: failures
    // end the program. `io` may be null (no sound device).
    bool Init(DSpace* device, CWaveIO* io);
    // Reads one engine file through the virtual disk.
    bool ReadFile(const char* path);
    // The top-level reader over an open reader (tests and fuzzing use it on
    // text in memory).
    void ReadBlocks(CVReader* reader);
    // Re-reads the particle definitions, efx.ini and mod_efx.ini.
    void ReloadEffects();
    // Draws the four overlays for a display part, then clears them on part 0
    // or 3.
    void RenderImageEfx(int displayPart = 0);
    void ResetImageEfx();

    DSpace* DS = nullptr;
    CWaveIO* WaveIO = nullptr;
    // RENDERING
    float FieldOfView[3] = {};
    uint8_t Inscriptions = 0;
    char ShotFormat[8] = {};
    int32_t ShotQuality = 0;
    char EmvPath[260] = {};
    uint8_t FakeLods = 0;
    float MusicFade = 0;
    // The aspect "FOV" chooses by: the device's when Init is given one;
    // tests set it before reading.
    float DisplayAspect = 4.0f / 3.0f;
    // The five angles of "FOV" (radians) and the "THFOVFact" factors as
    // read, so that a window of another shape can take its class's angle.
    float FovByClass[kFovClasses] = {};
    float FovFactors[3] = {1, 1, 1};
    bool FovRead = false;
    // A display of another aspect: FieldOfView becomes that aspect's class's
    // angle (times the factors). Nothing before "FOV" was read.
    void ChooseFieldOfView(float aspect);

    EffectDef Effects[kEffectIds];
    DSoundSet* SoundSet = nullptr;
    DMusicSet* MusicSet = nullptr;
    DTexture* ExpRingTexture = nullptr;
    DMesh* RingMesh = nullptr;
    DImageEfx* ImageEfx[4] = {};
    // Per display part (0 whole screen, 1..3 triple-head parts) five colours;
    // 1..4 belong to the overlays.
    float ImageColors[4][5][4] = {};

private:
    void ReadRendering(CVReader* r);
    void ReadEffect(CVReader* r);
};

// The program's effects database (null until the game creates it).
extern DEfxBase* EfxBase;

// The game's start-up of the database, in order: zero-filled object with
// the effect defaults on all 400 entries, Init (device, sound device), the
// sound device's folder "sound\" and the music set's "music\", the texture
// "fx\expring", the ring mesh (30 segments, radii 0.5 and 1.0), the sound
// buffers. A failing step is the assertion "false". Sets EfxBase.
DEfxBase* CreateEffectsDatabase(DSpace* device, CWaveIO* io);
// Deletes EfxBase (with its sets, overlays and particle system).
void DestroyEffectsDatabase();
