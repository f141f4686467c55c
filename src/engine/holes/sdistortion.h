#pragma once
// Screen distortions and the post-effect capture frame they read.
//
// SDistortion is the base of the two kinds: SPlanarDist, a lens that redraws
// the whole screen grid with texture coordinates pulled toward its centre,
// and SSphereDist, an expanding sphere that refracts the captured screen
// through a vertex shader and deletes itself once the camera is inside it.
// The scene never draws them in its own walk; the scene's owner calls
// RenderSceneDistortions from the application's post render.
//
// The post-effect capture: a distortion's update calls KeepPostEffects,
// which raises the application's keep flag for the next frame and, when
// there are none yet, makes the two frames: the capture frame is the
// application's whole-scene frame (the scene is drawn into it; one more
// reference is taken) and the work frame a frame of the same size. After the
// scene the application runs the post render: the distortions draw into the
// work frame reading the capture frame's texture. The lens redraws the
// whole screen and so fills the work frame itself; the sphere asks for the
// scene around it first (DApplication::FillWorkFrame). A filled work frame
// is then shown in place of the scene frame; an empty one (no distortion in
// view) costs no copy. The frames are released the first frame no
// distortion keeps them.
// Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class DAppFrame;
class DMesh;
class IDirect3DVertexBuffer;
class IDirect3DIndexBuffer;

enum : int32_t {
    ENT_PLANARDIST = 44,
    ENT_SPHEREDIST = 45,
};

// The capture frame the distortions read, or null while there is none.
DAppFrame* PostEffectFrame();
// Keeps the post-effect frames for the next frame, making them when missing
// (nothing without an application, a device or the scene frame factory).
void KeepPostEffects();
// Draws every distortion of the scene's list (types 44 and 45), in list
// order, while the capture frame exists.
void RenderSceneDistortions(SScene* scene);

class SDistortion : public SEntity {
public:
    void PreRender() override { Renderable = 0; }
    void Render() override {}
    virtual void RenderDistortion() = 0;

    bool Init(SScene* scene, int32_t type);

    float Size = 500.0f;
    float Strength = 0;
};

// Pre-transformed vertex of the lens grid: XYZRHW | DIFFUSE | TEX1.
struct LensVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(LensVertex) == 28, "lens vertex");

class SPlanarDist : public SDistortion {
public:
    ~SPlanarDist() override;
    void Update(float dt) override;
    void RenderDistortion() override;
    bool Init(SScene* scene);

    int32_t Columns = 100, Rows = 0;
    int32_t VertexCount = 0, TriangleCount = 0;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    // Screen size the grid was built for.
    int32_t GridWidth = 0, GridHeight = 0;
};

class SSphereDist : public SDistortion {
public:
    ~SSphereDist() override;
    void Update(float dt) override;
    void RenderDistortion() override;
    bool Init(SScene* scene);

    float GrowthSpeed = 0;
    DMesh* Sphere = nullptr;
};
