#pragma once
// Room scene: the scene graph and what stands in it. Scenes and entities
// (scene.h), picking with hit volumes (picking.h), mesh entities with
// animation, detail levels and damage decals (smesh.h), environment and
// shadow maps and inscriptions (senvmap.h), and the render-target frames
// (sframe.h).
//
// The scene graph: SScene owns a flat list of entities (SEntity) placed in a
// tree by parent links. Once per frame its owner calls Update (dt) and then
// Render: the update walks the list (restarting whenever an entity leaves
// it, so that every entity is updated at most once and the walk never stands
// on a freed entity), recomputes the world matrices that changed and steps
// the camera shake; the render culls and sizes the entities against the
// view, draws the tiny ones as one batch of coloured points, then the
// opaque ones, the translucent ones, and runs the two stencil shadow-volume
// passes when some mesh asked for them.
//
// SBoxedEntity adds a bounding box with cached box and inverse matrices; it
// is the base of everything culled against the view. Entities are reference
// counted (Release deletes below 1) and always deleted through their virtual
// destructor, which unlinks them from their parent and the scene. The scene
// deletes whatever entities remain when it is cleared or destroyed.
//
// Picking (the ellipsoid intersectors and the nearest-ship ray query) lives
// in picking.h. Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"

class DSpace;
class DEfxBase;
class DFlareSet;
class DDynVertexBuffer;
class SEntity;
class SIntersector;
class CVFile;

// Entity type codes other code tests (above all 100 for ships).
enum : int32_t {
    ENT_MOVIE = 0,
    ENT_MESH = 10,
    ENT_MESHITEM = 11,
    ENT_EFX = 20,
    ENT_LAMP = 71,
    ENT_CRAFT = 72,
    ENT_BOOSTER = 73,
    ENT_SHIP = 100,
};

// Intrusive list header of a scene's entities or of a parent's children.
struct SEntityList {
    SEntity* First = nullptr;
    SEntity* Last = nullptr;
    int32_t Count = 0;
};

struct SIntersectorList {
    SIntersector* First = nullptr;
    SIntersector* Last = nullptr;
    int32_t Count = 0;
};

// Finished effect entities kept for reuse (the effect entities take from it).
struct SEfxFreeList {
    void* First = nullptr;
    int32_t Count = 0;
};

struct SShakeOscillator {
    float Value = 0, Target = 0, Speed = 0;
};

// Vertex of the point batch: position and ARGB colour (format XYZ | DIFFUSE).
struct SPointVertex {
    float x, y, z;
    uint32_t Colour;
};
static_assert(sizeof(SPointVertex) == 16, "point batch vertex");

class SScene {
public:
    SScene() = default;
    virtual ~SScene();
    SScene(const SScene&) = delete;
    SScene& operator=(const SScene&) = delete;

    // The device defaults to the effects database's; with neither it is the
    // assertion of "_engine/scene".
    bool Init(DEfxBase* efxBase, DSpace* device, bool withFlares);

    virtual void Clear();
    virtual bool Prepare();
    virtual void Update(float dt);
    virtual void Render();

    // Steps the shake oscillators and marks the shake matrix stale (the
    // battle scene calls it in frames without the whole update). The shake
    // is only shown: it draws from the visual random sequence.
    void UpdateShake(float dt);
    // View x shake matrix (the shake matrix recomputed when stale).
    const Matrix4& GetShakenView();
    const Matrix4& GetShakeMatrix();
    void UpdateEfxBase(float dt);
    // Projects the unit cube through the matrix (as world transform) and
    // fills the screen rectangle from the corners in front of the camera;
    // returns whether the box is in view.
    bool ProjectBox(const Matrix4& m, Vector3* rectMin, Vector3* rectMax);

    // The scene's light set. The owner states each frame where the scene's
    // lights stand and the colours they start the frame with (SetLight);
    // every update starts the set afresh from them (ResetLights), so that
    // what the scene's entities add to a light (a wormhole's tint) lasts
    // for the frame and never piles up. LightAdded is what was added to a
    // light's colour since the reset, for the device lights that carry it.
    void SetLight(int i, const Vector3& position, const float colour[4]);
    void ResetLights();
    void LightAdded(int i, float added[4]) const;
    // A point light's share of the set, as seen where each light stands:
    // the colour over the distance (at least 1), nothing from the range on.
    // The device's light mode picks the lights, as for a wormhole's tint.
    void AddPointLight(const Vector3& position, const float colour[4], float range);

    // Picking (picking.cpp): the nearest ship hit by the ray.
    bool IntersectShips(const Vector3& origin, const Vector3& direction, SIntersector** hit, float* distance);

    // ---- fields ----
    DSpace* DS = nullptr;
    DEfxBase* EfxBase = nullptr;
    DFlareSet* FlareSet = nullptr;
    SEntityList Entities;
    SIntersectorList Intersectors;
    SEfxFreeList EfxFree;
    uint32_t EntityCounter = 0;
    float TimeFactor = 0;
    uint8_t ShakeEnabled = 0;
    uint8_t EnvPass = 0;
    uint8_t ShadowMapPass = 0;
    uint8_t StencilPass1 = 0, StencilPass2 = 0;
    Vector3 HeadCamPos[4];
    Vector3 CamPos;
    Matrix4 Projection;
    Matrix4 HeadView[4];
    Matrix4 View;
    uint8_t ShakeFrozen = 0;
    float ShakeAmplitude = 0;
    Matrix4 ShakeMatrix;
    Matrix4 ShakenView;
    uint8_t ShadowVolumesRequested = 0;
    uint8_t ListChanged = 0;
    DDynVertexBuffer* PointBatch = nullptr;
    SShakeOscillator Osc[2];
    uint8_t ShakeValid = 0;
    // Points drawn in the last render (frame statistics and tests).
    int32_t PointsDrawn = 0;
    // The four lights: positions, colours (RGBA) and whether an addition
    // changed the set since it was last reset.
    static constexpr int kLights = 4;
    Vector3 LightPos[kLights] = {};
    float LightColour[kLights][4] = {};
    uint8_t LightsChanged = 0;

private:
    // The colours each light starts the frame with.
    float LightStart[kLights][4] = {};
    void DrawPoints(int count);
    void StencilPasses();
    void RenderShadowCasters();
};

class SEntity {
public:
    SEntity() = default;
    virtual ~SEntity();
    SEntity(const SEntity&) = delete;
    SEntity& operator=(const SEntity&) = delete;

    // ---- virtual operations, in slot order ----
    virtual int Release();
    virtual void SetParent(SEntity* parent);
    virtual bool Prepare() { return true; }
    virtual void Update(float dt);
    virtual void AfterWorldUpdate() {}
    virtual void PreRender() {}
    virtual void Render() {}

    bool Init(SScene* scene, SEntity* parent, int32_t type);
    int AddRef() { return ++RefCount; }
    bool PrepareTree();
    void UpdateTree(float dt);
    void RenderTree();
    void SetRenderableTree(bool flag);

    // ---- fields ----
    DSpace* DS = nullptr;
    SScene* Scene = nullptr;
    SEntity* PrevInScene = nullptr;
    SEntity* NextInScene = nullptr;
    SEntity* Parent = nullptr;
    SEntity* PrevSibling = nullptr;
    SEntity* NextSibling = nullptr;
    SEntityList Children;
    int32_t Type = 0;
    uint32_t ID = 0;
    SIntersector* Intersector = nullptr;
    int32_t RefCount = 0;
    uint8_t Visible = 0;
    uint8_t InheritSize = 0, InheritOpacity = 0, CentredOnCamera = 0;
    uint8_t Attached = 0;
    Matrix4 Local;
    uint8_t Scaled = 0;
    uint8_t Dirty = 0;
    uint8_t PostUpdateHook = 0;
    Matrix4 World;
    uint8_t WorldChanged = 0;
    uint8_t ScaledInWorld = 0;
    Vector3 WorldPos;
    float SizeScale = 0;
    float ApparentSize = 0;
    float Distance = 0;
    uint8_t Renderable = 0;
    uint8_t DrawAsPoint = 0;
    float Colour[4] = {};
    float Opacity = 0;
    uint8_t InEnvMap = 0;
    uint8_t CastsShadowVolume = 0;
    uint8_t Updated = 0;
    uint8_t LastAttached = 0;
    Matrix4 LastLocal;

protected:
    // Leaves the parent's child list and the scene list (effect entities
    // use it when they go back to the scene's free list).
    void Unlink();
};

class SBoxedEntity : public SEntity {
public:
    bool Prepare() override;
    void Update(float dt) override;
    void PreRender() override;

    const Matrix4& GetWorldInverse();
    const Matrix4& GetBoxToWorld();
    const Matrix4& GetWorldToBox();
    void ExtendBox(const Vector3& p);
    // A random point in the middle of the box, in the entity's own space:
    // each coordinate uniform between the box's minimum and maximum, times
    // 0.7 (where a shot at a swarm of small units strikes).
    Vector3 RandomInnerPoint() const;
    // Widens the box by the clip cube's corners through the matrix.
    void ComputeFrustumCorners(const Matrix4& m);

    // ---- fields ----
    Vector3 BoxMin, BoxMax;
    Matrix4 BoxMat;
    Matrix4 BoxInverse;
    float BoxReach = 0;
    Vector3 ScreenMin, ScreenMax;
    float ScreenExtent = 0;
    uint8_t WorldInverseValid = 0, BoxToWorldValid = 0, WorldToBoxValid = 0;
    Matrix4 WorldInverse;
    Matrix4 BoxToWorld;
    Matrix4 WorldToBox;
    Vector3 BoxCentre;
    // Reads of the three cached matrices and how many had to compute
    // (benchmarks report the share served from the cache).
    static uint64_t MatrixReads, MatrixComputes;
};

// True when all 16 words are zero (bit for bit).
bool IsZeroMatrix(const Matrix4& m);
