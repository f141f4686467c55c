#pragma once
// DFlareSet: the light effects of a scene that are not meshes. Lens flares
// (DFlare) made of textured sprites and ghost reflections and faded by
// occlusion queries, animated sprites (DAniEfx) played from frame sheets,
// and trails (DTrail): strips between two points and snakes through a ring
// of aging nodes. Items come from the set's pools and live in its lists
// until their owners release them; the set draws all of them once a frame
// after the scene's meshes, batched into rows of one texture and blend each.
// DImageEfx, apart from the set, is a full-screen colour overlay.
//
// The animated-texture table (43 texture entries, 60 definitions) is
// program-wide: "Ani" lines of the engine files extend it.
//
// The camera comes from the device's transforms (view and projection set by
// the scene before it renders) and the set's EyePos.
// Main thread only.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"
#include "engine/effects/flaretextures.h"

class CVReader;
class DDynVertexBuffer;
class DFlareSet;
class DSpace;
class DTexture;
class GfxQuery;

// What the world view's current screen allows (flags word of its
// screen-state record). Without a screen everything is drawn. The flags are
// the render layers of a movie's layer mask: 0x01 background, 0x02
// background effects, 0x04 objects, 0x10 object mask, 0x20 flares and the
// full-screen image effects, 0x40 animated sprites, 0x80 strips, 0x100
// snakes.
struct EfxScreenState {
    bool HasScreen = false;
    uint32_t Flags = 0;
    bool Allows(uint32_t bits) const { return !HasScreen || (Flags & bits) != 0; }
};
extern EfxScreenState EfxScreen;

// Mesh items draw on a screen with any of these bits, their damage decals
// only with the objects bit.
constexpr uint32_t kScreenMeshItemBits = 0x17u | 0x1E0u;
constexpr uint32_t kScreenDamageDecalBits = 0x04u;

// The screen state of one drawing (the battle's frame with its layers);
// the state before it comes back at the end of the scope.
class EfxScreenScope {
public:
    explicit EfxScreenScope(uint32_t flags) : saved_(EfxScreen) {
        EfxScreen.HasScreen = true;
        EfxScreen.Flags = flags;
    }
    ~EfxScreenScope() { EfxScreen = saved_; }
    EfxScreenScope(const EfxScreenScope&) = delete;
    EfxScreenScope& operator=(const EfxScreenScope&) = delete;

private:
    EfxScreenState saved_;
};

// Display option "Flags" bits the effects test.
enum : uint32_t {
    EFXOPT_LENSFLARES = 0x100,
    EFXOPT_SNAKES = 0x200,
    EFXOPT_COMBUST = 0x400,
    EFXOPT_PARTICLES = 0x800,
};
// The display option flags in force (the device's settings when there is a
// device, all bits otherwise).
uint32_t EfxOptionFlags(const DSpace* device);

// ---- animated textures --------------------------------------------------------

constexpr int kAniTexEntries = 43;
constexpr int kAniDefs = 60;
constexpr int kAniStandardEntries = 23;

struct AniTexEntry {
    char Name[64];
    int32_t Kind;  // blend mode of the sprites
};
struct AniDef {
    int32_t Mode;  // 0 once, 1 loop, 2 forwards and back once, 3 in a loop
    int32_t Frames;  // 0 = undefined
    int32_t Columns, Rows;
    int32_t Entry;
};
struct AniTable {
    int32_t NumTexs;
    AniTexEntry Texs[kAniTexEntries];
    AniDef Defs[kAniDefs];
};
AniTable& AniTextures();
// Back to the 23 standard texture entries and their definitions.
void ResetAniTextures();
// The frame a sprite shows at `time`, or -1 for none.
int AniFrameAt(int mode, int frames, float time, float frameRate);

// ---- flares -----------------------------------------------------------------------

enum : uint32_t {
    FLARE_NOTEST = 1,
    FLARE_NEVERVISIBLE = 2,
    FLARE_EXACTTEST = 4,
    FLARE_SCREENUNITS = 8,
    FLARE_FARPLANE = 16,
    FLARE_NOTLIGHT = 32,
};

class DFlare {
public:
    // A flare of kind 0, visible, white; null when no record can be had.
    static DFlare* Create(DFlareSet* set);
    void Release();
    // Kind 0..13 (any other: kind 0); twoColour picks the second masks.
    void SetType(bool twoColour, int kind);

    DSpace* DS;
    DFlareSet* Set;
    DFlare* Prev;
    DFlare* Next;
    // Numbers the records taken into its set's list of its kind, never
    // twice: it names the record for its life (the movie recorder), where
    // its address does not, as a record made after it can be the same one
    // taken from the pool again.
    uint64_t Serial;
    uint32_t Flags;
    uint32_t Elements, ElementsB, HiddenElements, HiddenElementsB;
    float Flash;
    uint8_t Visible;
    Vector3 Position;
    float Size;
    float ColorA[4];
    float ColorB[4];
    float Reflection;
    float ScreenX, ScreenY, ScreenZ, ScreenRhw;
    int32_t ProjFlags;
    float ScreenSize;
    float Intensity;
    float Brightness;
    uint8_t Tested;
    int32_t QueryIndex;  // test point, -1 none, -2 exact test
    float Coverage;
    float LastCoverage[4];
    float FlashBoost[4];
    uint8_t Projected;
};

// ---- animated sprites -------------------------------------------------------------

struct AniTexSlot;

class DAniEfx {
public:
    // A sprite of definition `id` (1..59); null for an id outside, a texture
    // that cannot be loaded or no record.
    static DAniEfx* Create(DFlareSet* set, int id);
    void Release();
    // The frame shown now, or -1.
    int CurrentFrame() const;

    DSpace* DS;
    DFlareSet* Set;
    DAniEfx* Prev;
    DAniEfx* Next;
    uint64_t Serial;  // as DFlare::Serial
    uint8_t Visible;
    int32_t Kind;
    Vector3 Position;
    float Size;
    float Aspect;
    float Rotation;  // degrees
    float Color[4];
    float FrameRate;
    float Duration;
    float Time;
    int32_t Mode;
    int32_t NumFrames;
    int32_t Columns, Rows, Cells;
    float InvColumns, InvRows;
    AniTexSlot* Tex;
};

// ---- trails -----------------------------------------------------------------------

struct TrailNode {
    Vector3 Position;
    Vector3 Velocity;
    float Distance;
    float StartRadius, EndRadius;
    float ColorA[4];
    float ColorB[4];
    float WidthFactor;
    float TexCoord;
    float Age;
    float Weight;
    float Radius;
};

class DTrail {
public:
    static DTrail* Create(DFlareSet* set);
    void Release();
    // Makes the trail a snake that emits a node every period; false (and a
    // strip) for a period below 0.01.
    bool SetNodeTiming(float period, float attack, float sustain, float decay);
    // A snake of n nodes its owner places; false for n < 1.
    bool SetCapacity(int n);
    void WarmUp();
    void UpdateHeadNode();
    void UpdateNodeTexCoord(int node);
    // Index of the trail row it draws in, or -1.
    int Row() const;
    bool IsSnake() const { return Nodes != nullptr; }
    // Node i from the newest (0) on.
    TrailNode& NodeAt(int i) { return Nodes[(Head + i) % Capacity]; }

    DSpace* DS;
    DFlareSet* Set;
    DTrail* Prev;
    DTrail* Next;
    uint64_t Serial;  // as DFlare::Serial
    uint8_t Visible;
    int32_t Texture;
    int32_t AniKind;
    float AniRate, AniTime;
    float TimeFactor;
    Vector3 Start, End;
    Vector3 NodeVelocity;
    float Radius, EndRadius;
    float ColorA[4];
    float ColorB[4];
    float TexScale;
    uint8_t CrossSection;
    int32_t Blend;
    uint8_t Ending;
    float TexCoords[4];
    TrailNode* Nodes;
    int32_t Capacity, Head, Count;
    float Period, Timer;
    float NodeAttack, NodeSustain, NodeDecay, NodeLife;
    void* OwnerData;

private:
    friend class DFlareSet;
    // One frame of a snake: emission, aging, geometry (when build), and the
    // dropping of dead nodes. False when the snake released itself.
    bool StepSnake(float dt, bool build, bool allowRelease);
    void BuildStrip();
    void FreeNodes();
};

// ---- full-screen overlays ---------------------------------------------------------

class DImageEfx {
public:
    static DImageEfx* Create(DSpace* device);
    void Release();
    void Render();

    DSpace* DS = nullptr;
    int32_t Kind = 1;
    uint8_t Gradient = 0;
    float Color[4] = {};
    float Color2[4] = {};
    DTexture* Texture = nullptr;
    float Alpha = 0;
    uint32_t PackedColour = 0;
    uint32_t PackedColour2 = 0;
    // How many times it drew (tests and the image-effect pass count draws).
    uint32_t Draws = 0;
};

// ---- the set ----------------------------------------------------------------------

constexpr int kFlareRows = 20;
constexpr int kTrailRows = 7;

// One batch row: this frame's vertices, gathered on the CPU, and the device
// buffer holder they are copied into when the row is drawn.
struct BatchRow {
    DDynVertexBuffer* Buffer = nullptr;
    int32_t GrowStep = 600;
    int32_t Stride = 28;
    int32_t Count = 0;
    std::vector<uint8_t> Bytes;
    void* Add(int n) {
        Bytes.resize(size_t(Count + n) * size_t(Stride));
        void* p = Bytes.data() + size_t(Count) * size_t(Stride);
        Count += n;
        return p;
    }
    void Clear() { Count = 0; }
};

// Vertex of the trail rows: position, diffuse, specular, one texture
// coordinate (28 bytes).
struct TrailVertex {
    float x, y, z;
    uint32_t diffuse, specular;
    float u, v;
};

// Point of a sprite batch drawn as a point sprite (20 bytes): world
// position, size in pixels at 1/w = 1, colour.
struct SpritePoint {
    float x, y, z;
    float Size;
    uint32_t Colour;
};
static_assert(sizeof(SpritePoint) == 20, "point sprite vertex");
constexpr uint32_t kSpritePointFvf = 0x62;  // XYZ | PSIZE | DIFFUSE
constexpr int kPointSpriteShader = 14;    // the device's point-sprite program

struct AniTexSlot {
    DTexture* Texture = nullptr;
    bool Failed = false;
    BatchRow Quads;
    BatchRow Points;
    int32_t Entry = 0;
};

template <class T>
struct EfxList {
    T* Head = nullptr;
    T* Tail = nullptr;
    int32_t Count = 0;
    // The records ever taken into the list: the serial of the last one.
    uint64_t Made = 0;
};
template <class T>
struct EfxPool {
    T* Head = nullptr;
    int32_t Count = 0;
};

// Takes a record from the pool (or allocates one zero-filled), gives it the
// list's next serial and links it at the tail of the list; null when no
// memory is left.
template <class T>
T* TakeEfxRecord(EfxPool<T>& pool, EfxList<T>& list) {
    T* r = pool.Head;
    if (r) {
        pool.Head = r->Next;
        --pool.Count;
        std::memset(static_cast<void*>(r), 0, sizeof(T));
    } else {
        r = static_cast<T*>(std::calloc(1, sizeof(T)));
        if (!r) return nullptr;
    }
    r->Serial = ++list.Made;
    r->Prev = list.Tail;
    (list.Tail ? list.Tail->Next : list.Head) = r;
    list.Tail = r;
    ++list.Count;
    return r;
}
// Unlinks a record, clears it and pushes it onto the pool.
template <class T>
void PoolEfxRecord(T* r, EfxPool<T>& pool, EfxList<T>& list) {
    (r->Prev ? r->Prev->Next : list.Head) = r->Next;
    (r->Next ? r->Next->Prev : list.Tail) = r->Prev;
    --list.Count;
    std::memset(static_cast<void*>(r), 0, sizeof(T));
    r->Next = pool.Head;
    pool.Head = r;
    ++pool.Count;
}


class DFlareSet : public DDeviceResetSensitive {
public:
    DFlareSet();
    ~DFlareSet() override;
    DFlareSet(const DFlareSet&) = delete;
    DFlareSet& operator=(const DFlareSet&) = delete;

    bool Init(DSpace* device);
    bool LoadTextures(bool reflections, bool greenRing, bool discs, bool trails, bool animated);
    void Render();
    // The light the flares throw on a point.
    bool LightAt(const Vector3& point, float minSize, float maxSize, float range, Vector3* direction,
                 float colour[4]);

    // The "Ani" line after its keyword.
    static void ReadAni(CVReader* reader);

    void OnLost() override;
    void OnReset() override;
    void OnRestore() override;

    // The texture of a flare texture number, loaded on first use (null when
    // it cannot be loaded).
    DTexture* FlareTexture(int number);
    AniTexSlot* AniSlot(int entry);

    // Figures of the last render (tests and the benchmark read them).
    struct FrameFigures {
        int32_t Projected = 0;    // flares that passed the size test
        int32_t Queries = 0;      // test points drawn
        int32_t ExactTests = 0;
        int32_t Points = 0;       // flares drawn as one point
        int32_t RowVertices[kFlareRows] = {};
        int32_t TrailVertices[kTrailRows] = {};
        int32_t SpriteQuads = 0;
        int32_t SpritePoints = 0;  // single-frame sprites drawn as point sprites
    } Figures;

    DSpace* DS = nullptr;
    uint8_t WhiteMode = 0;
    uint8_t AllHidden = 0;
    uint8_t NoTests = 0;
    // Depth at which the occlusion test points are drawn; below 0 each
    // flare's own projected depth. A set drawn as a far backdrop behind
    // another scene's depth buffer tests at 1, so that anything drawn in
    // front hides its flares.
    float TestDepth = -1.0f;
    float ScreenScale = 1.0f;
    float GhostScale = 250.0f;
    float RingSize = 0.22f;
    float RingColor[4] = {0.3137f, 0.0784f, 0.0392f, 1.0f};
    float FogDensity = 0;
    Vector3 EyePos;
    EfxList<DFlare> Flares;
    EfxList<DAniEfx> Anis;
    EfxList<DTrail> Trails;
    float FrameTime = 0;
    float FlashTime = 0;
    // Display part being drawn (0 whole screen, 1..3 triple-head parts).
    int32_t DisplayPart = 0;
    float StreakCorners[4][2] = {};
    float RotatedCorners[4][2] = {};
    GfxQuery* Query = nullptr;
    // The occlusion queries of this frame's test points; the first is Query,
    // the others are made as the number of test points grows.
    std::vector<GfxQuery*> PointQueries;
    std::vector<uint8_t> Visible;
    DTexture* Textures[kFlareTextures] = {};
    bool TextureFailed[kFlareTextures] = {};
    BatchRow FlareRows[kFlareRows];
    BatchRow QueryPoints;
    BatchRow CentreQuad;
    AniTexSlot AniTexs[kAniTexEntries];
    BatchRow TrailRows[kTrailRows];
    EfxPool<DFlare> FreeFlares;
    EfxPool<DAniEfx> FreeAnis;
    EfxPool<DTrail> FreeTrails;

    // Per-node working space of the snakes' band builder.
    struct SnakeScratch {
        std::vector<Vector3> Side, Offset;
        std::vector<float> Fade, Facing, Strength, MinFacing;
    } Scratch;

    // Sprite size unit of the current frame (step 2 of the rendering).
    float SpriteUnit = 1.0f;
    // Pixels per reference pixel (768 rows).
    float ScreenFactor() const;

private:
    friend class DFlare;
    friend class DAniEfx;
    friend class DTrail;
    void ProjectFlares(float screenScale);
    void RunQueries();
    void ReleaseQueries();
    float ExactCoverage(DFlare* f);
    void EmitFlare(DFlare* f);
    void EmitElements(DFlare* f, uint32_t mask, uint32_t maskB, float weight, float sizeScale);
    void EmitSquare(int row, float cx, float cy, float z, float rhw, float halfW, float halfH, uint32_t colour,
                    const float (*corners)[2] = nullptr, float texW = 1.0f, float texH = 1.0f);
    void EmitSprites();
    void DrawSprites(uint32_t sceneFog);
    void DrawRows();
    void DrawTrails();
    // vertexShader: the device's program to draw with, -1 none.
    void DrawBatch(BatchRow& row, uint32_t fvf, uint32_t primitive, int vertsPerPrim, int vertexShader = -1);

public:
    // Steps every trail and builds its triangles into the trail rows
    // (the trail part of Render; tests call it without drawing).
    void BuildTrails();
    // Adds a screen square to a flare row (trail discs use row 19).
    void AddSquare(int row, float cx, float cy, float z, float rhw, float half, uint32_t colour);
};

// Packs a colour (floats 0..1) as ARGB bytes.
uint32_t PackColour(const float c[4]);
// Whether the device's numbered blend mode ignores the source alpha.
bool BlendTakesNoAlpha(int mode);
// Texture stages for an effect texture drawn with a numbered blend mode:
// colour = texture x colourArg (the diffuse colour or the texture factor).
// The effect textures carry their shapes in their alpha channels; under a
// blend that takes no source alpha the colour is weighed by the texture's
// alpha on a second stage, so transparent texels add nothing. Otherwise the
// alpha is texture x colourArg (textureAlpha) or colourArg's alone. Without
// a texture colour and alpha are colourArg's.
void SetEffectStages(DSpace* ds, DTexture* texture, int blend, uint32_t colourArg, bool textureAlpha);
// The colour pulled 20 % towards opaque white.
void WhitenColour(const float in[4], float out[4]);
