#pragma once
// Room render: the graphics device and what it owns. The device object DSpace
// (dspace.h, its programs in dspaceshaders.cpp), device-reset-sensitive
// resources (dresource.h), dynamic vertex and index buffers (ddynres.h),
// textures and their pixel formats (dtexture.h, texformats.h), 2D shapes and
// dynamic spheres (dshape.h, ddynsphere.h) and the device utilities: colour
// ramps, screenshots, random directions, Bezier points (dutils.h).
//
// DSpace: the game's one graphics device object (the global DS). It creates
// the device over the host's GL context (or a null device for a hidden
// window), draws the scene into an off-screen colour target that Present
// copies to the window, records the capabilities as feature flags (ANDed with
// the display option flags), installs the default states, owns the vertex
// declarations and the 20 vertex / 19 pixel programs, keeps the transforms
// with lazily computed products, owns the 100 light slots and feeds the two
// main lights to the programs, counts drawn primitives, runs the reset
// protocol of the device-reset-sensitive objects, and holds the texture and
// mesh caches with their video-memory budgets.
//
// Use by the shell: make the window's GL 3.3 core context current, fill a
// DSpaceHost (Gl.framebuffer = the window's framebuffer object, 0 for SDL;
// Gl.swap = the toolkit's buffer swap; Null = true for a hidden window), set
// DS = new DSpace and call Init (the settings come from the Display options).
// Each frame draws into BackBuffer and ends with Present(true); a result of
// GFXERR_DEVICELOST (DeviceLost set) is answered with Reset(). A display
// change is SetMode followed by Reset.
// Main thread only.

#include <cstdint>

#include "basic/maths/commonmath.h"
#include "basic/render/dresource.h"
#include "basic/files/options.h"
#include "platform/gfx/gfxdevice.h"


// Bits of the feature word (capabilities AND the display option "Flags").
enum : uint32_t {
    DSF_TRILINEAR = 1u << 0,
    DSF_ANISOTROPIC = 1u << 1,
    DSF_ENVMAPS = 1u << 2,
    DSF_BUMPMAPS = 1u << 3,
    DSF_SHADOWMAPS = 1u << 4,
    DSF_GLOW = 1u << 15,
    DSF_STENCILSHADOWS = 1u << 16,
};

// The display options the device reads (Flags, TripleHead, MeshQuality,
// TexQuality, Gamma); FromOptions takes them from the program's options block.
struct DSpaceSettings {
    uint32_t Flags = 0xFFFFFFFFu;
    int TripleHead = 0;
    int MeshQuality = 2;
    int TexQuality = 2;
    float Gamma = 1.0f;
    static DSpaceSettings FromOptions(const DisplayOptions& d);
};

// Where the device draws: the host's GL context (current on this thread) or
// nothing at all (hidden window, tests without GL; NullCaps say what the null
// device claims to support).
struct DSpaceHost {
    bool Null = false;
    GfxHost Gl;
    GfxCaps NullCaps;
    int DesktopRefreshRate = 60;  // refresh rate of the current display mode
};

struct DPresentParams {
    int BackBufferWidth = 0, BackBufferHeight = 0;
    GfxFormat BackBufferFormat = GFXFMT_UNKNOWN;
    int BackBufferCount = 0;
    bool Windowed = false;
    bool EnableAutoDepthStencil = false;
    GfxFormat AutoDepthStencilFormat = GFXFMT_UNKNOWN;
    int RefreshRate = 0;
    int PresentationInterval = 0;  // 1 = wait for vertical sync, 0 immediate
};

struct DViewPyramid {
    Vector3 Eye;
    Vector3 N[5];
};

// Frame statistics: the first four are triangles, lines, points and
// world-transform changes; the others are counted by other parts (the
// scene counts the entities it sized against the view).
enum {
    DSTAT_TRIANGLES = 0,
    DSTAT_LINES = 1,
    DSTAT_POINTS = 2,
    DSTAT_WORLDCHANGES = 3,
    DSTAT_PREPAREDENTITIES = 4,
    DSTAT_COUNT = 9
};
struct DStatistics {
    uint32_t Counters[DSTAT_COUNT] = {};
};
// Element-wise maximum of the first seven counters of b into a.
void MergeStatistics(DStatistics& a, const DStatistics& b);

class DLight;
class DMesh;
class DTexture;

// One entry of the program tables: declaration layout ('A' to 'D'), shader
// model (0x101 or 0x200) and the GLSL body.
struct DVertexShaderDesc {
    char Layout;
    int Model;
    const char* Body;
};
struct DPixelShaderDesc {
    int Model;
    const char* Body;
};
extern const DVertexShaderDesc VertexShaderD[20];
extern const DPixelShaderDesc PixelShaderD[19];
// Declaration layouts A to D.
const GfxVertexElement* VertexLayoutElements(char layout);

// Tests replace the device factory to see what Init does when creation
// fails (refresh-rate and size fallbacks).
using DDeviceFactory = GfxDevice* (*)(const DSpaceHost& host, const DPresentParams& pp);

class DSpace {
public:
    DSpace() = default;
    ~DSpace();
    DSpace(const DSpace&) = delete;
    DSpace& operator=(const DSpace&) = delete;

    // False (with a log line) for a back buffer side of 0 or less; every
    // other failure ends the program as the Part says. The device refuses
    // any texture, target or depth-buffer side of 0 or beyond its maximum
    // (negative sides passed as unsigned included).
    bool Init(const DSpaceHost& host, int adapter, int width, int height, int mode, bool vsync,
              const DSpaceSettings& settings);
    // The same with the settings of the program's Display options.
    bool Init(const DSpaceHost& host, int adapter, int width, int height, int mode, bool vsync);
    void SetMode(int width, int height, int mode, bool vsync);
    // One step down the creation fallback ladder: refresh 75, 72, 60, default,
    // then 1024 x 768; false when nothing is left.
    bool StepDownMode();
    void Reset();
    // The window's client area took another size: the back buffer, the
    // viewport, the aspect and the 2D reference mapping follow it (a device
    // reset: every reset-sensitive object is released and made again).
    // False, changing nothing, for a size the device cannot take.
    bool Resize(int width, int height);
    GfxResult Present(bool copy);
    void ClearDepth();
    void SetHeadViewport(int head);
    void SetViewport(const GfxViewport& vp);
    const GfxViewport& GetViewport() const { return Viewport; }
    void UpdateScreenScale();
    void SetGamma(float gamma);
    // The options screen changes the features through the same bits.
    void SetFeatureFlags(uint32_t optionFlags);
    static uint32_t CheckDeviceCaps(const GfxCaps& caps, bool depthStencilTexture, bool depthStencilSurface);
    uint32_t CheckDeviceCaps() const;

    // transforms
    void SetWorldTransform(const Matrix4& m);
    void SetViewTransform(const Matrix4& m);
    void SetProjectionTransform(const Matrix4& m);
    const Matrix4& GetWorld() const { return World; }
    const Matrix4& GetView() const { return View; }
    const Matrix4& GetProjection() const { return Projection; }
    const Matrix4& GetWorldView();
    const Matrix4& GetInverseWorld();
    const Matrix4& GetInverseView();
    const Matrix4& GetViewProjection();
    const Matrix4& GetWorldViewProjection();
    const Matrix4& GetInverseWorldViewProjection();
    const Matrix4& GetInverseViewProjection();
    const DViewPyramid& GetViewPyramid();
    // Translation row of the inverse view, recorded by GetInverseView.
    const Vector3& GetEyePosition() const { return EyePos; }
    // Returns the in-view flags (bit 0 x, bit 1 y, bit 2 z); null matrix =
    // world x view x projection.
    int ProjectPoint(const Vector3& p, Vector3* screen, const Matrix4* m, float* rhw);
    Vector3 UnprojectPoint(const Vector3& screen, const Matrix4* m);
    static void BuildViewPyramid(DViewPyramid& pyr, const Vector3& eye, const Matrix4& invViewProj);
    static bool BoxOutsidePyramid(const DViewPyramid& pyr, const Matrix4& box);

    // state helpers
    void SetBlendMode(int mode);
    void SetDepthMode(bool test, bool write);
    void DisableTextureStage(int stage);
    void SetStageAddress(int stage, uint32_t address);
    void SetStage1TexCoordIndex(uint32_t index);
    void SetTextureFactor(uint32_t colour);

    // drawing
    void SetFVF(uint32_t fvf);
    void SetVertexShaderByIndex(int index);
    void SetPixelShaderByIndex(int index);  // -1 = texture stages
    void SetStreamSource(IDirect3DVertexBuffer* vb, uint32_t stride);
    void SetIndices(IDirect3DIndexBuffer* ib);
    void DrawPrimitive(uint32_t type, uint32_t first, uint32_t count);
    void DrawIndexedPrimitive(uint32_t type, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex,
                              uint32_t count);
    void CountPrimitives(uint32_t type, uint32_t count);

    // lighting
    void PickMainLights();
    void SetShaderMatrices();
    void SetShaderMaterial(const GfxMaterial& material);

    // resources (Part of the device resources)
    IDirect3DVertexBuffer* CreateVertexBuffer(uint32_t fvf, uint32_t vertexSize, uint32_t count, uint32_t flags,
                                              uint32_t usage);
    IDirect3DIndexBuffer* CreateIndexBuffer(uint32_t count, uint32_t flags, uint32_t usage);
    GfxResult LockVertexBuffer(IDirect3DVertexBuffer* vb, uint32_t offset, uint32_t size, void** data, uint32_t flags,
                               const char* expression = "DS->LockVertexBuffer(VertexBuf, 0, 0, &buf, 0)");
    GfxResult LockIndexBuffer(IDirect3DIndexBuffer* ib, uint32_t offset, uint32_t size, void** data, uint32_t flags,
                              const char* expression = "DS->LockIndexBuffer(IndexBuf, 0, 0, &buf, 0)");
    void TrimCaches();
    // Frees unreferenced cached meshes while the mesh cache exceeds its
    // budget (MeshBudget; 0 frees every unreferenced mesh).
    void TrimMeshCache();
    void FlushCaches();
    bool FreeVideoMemory(int& step);
    GfxResult CreateRenderTarget(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out);
    GfxResult CreateImageSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out);
    GfxResult CreateTargetTexture(uint32_t w, uint32_t h, uint32_t usage, GfxFormat f, GfxTexture** out);
    // Runs a creation with the video-memory retry: flush the caches, then
    // release the largest bump maps mesh by mesh; returns the last result.
    template <class F>
    GfxResult CreateWithRetry(F create);

    // The caches' entry points: the texture cached under the name (loaded
    // when missing) and the mesh likewise (DTexture::GetTexture and the mesh
    // cache's GetMesh on this device).
    DTexture* GetTexture(const char* name);
    DMesh* GetMesh(const char* name, const Matrix4* transform = nullptr);

    // ---- fields ----
    char TexturePath[1300] = {};
    char MeshPath[1300] = {};
    char TextureSubFolders[1300] = {};
    int Adapter = 0;
    int TripleHead = 0;
    int Width = 0, Height = 0;
    float Aspect = 1.0f;
    float Fov = 1.2217305f;
    float ScaleX = 1, ScaleY = 1, OffsetX = 0, OffsetY = 0;
    float RefLeft = 0, RefTop = 0, RefRight = 1024, RefBottom = 768;
    int Head = 0;
    GfxViewport Viewport{};
    uint8_t FullDetail = 0;
    // The editor's high-quality flag: a shadow map made while it is set has
    // 2048 texels a side instead of 1024 (the mission editor on a movie).
    uint8_t HighQuality = 0;
    uint32_t MeshBudget = 0, TextureBudget = 0, MeshTotal = 0, TextureTotal = 0;
    bool ManagedResources = false;
    int MeshLodBias = 0;
    int TexQuality = 2;
    int Mode = int(DM_WINDOW);
    GfxFormat DisplayFormat = GFXFMT_UNKNOWN;
    GfxFormat ZBufferFormat = GFXFMT_UNKNOWN;
    DPresentParams PresentParams;
    uint32_t DeviceId = 0;
    uint32_t Features = 0;
    bool HardwareTnL = false, BumpMaps = false, ShadowMaps = false, StencilShadows = false, EnvMaps = false,
         EnvMapsNoShader = false, StencilAvailable = false, Trilinear = false, Anisotropic = false, Glow = false,
         ShadowMapR32F = false, TwoSidedStencil = false, LargePointSprites = false;
    bool TextureFormatSupported[16] = {};
    int MaxTextureWidth = 0, MaxTextureHeight = 0;
    GfxDevice* Device = nullptr;
    GfxSurface* DevBackBuffer = nullptr;
    GfxSurface* BackBuffer = nullptr;
    GfxSurface* ZBuffer = nullptr;
    uint8_t DeviceLost = 0;
    bool Model11 = false, Model20 = false;
    GfxVertexDecl* VertexDecls[20] = {};
    GfxProgram* VertexShaders[20] = {};
    GfxProgram* PixelShaders[19] = {};
    DCacheList Textures;
    DCacheList Meshes;
    DLight* LightSlots[GFX_MAX_LIGHT_SLOTS] = {};
    DLight* EnabledFirst = nullptr;
    DLight* EnabledLast = nullptr;
    DLight* MainLight[2] = {};
    // The light mode: which of a scene's lights take the additions of the
    // scene's entities (a wormhole's tint). Below 2 the first light alone,
    // the one the battle's sun lights with; 2 the others, the first kept.
    uint8_t LightMode = 0;
    uint8_t ResourcesLoaded = 0;
    // Set by a lit mesh drawing reflective batches with its environment
    // texture; the environment-map frame reads and clears it.
    bool EnvMapUsed = false;
    // A request to draw the environment map again (a scene that takes one
    // raises it; the drawing clears it), and whether the map turns with the
    // camera (drawn every frame it is asked for) instead of lying along the
    // world axes (drawn once).
    bool EnvMapUpdate = false;
    bool EnvMapRotating = false;
    DStatistics Stats;
    DSpaceSettings Settings;
    DSpaceHost Host;
    static DDeviceFactory Factory;

private:
    void CreateTargets(bool getDepth);
    void CreateShaders();
    void ChooseDepthFormat();
    void InvalidateTransforms(uint32_t bits);
    Matrix4 World = IdentityMatrix(), View = IdentityMatrix(), Projection = IdentityMatrix();
    Matrix4 Cache[9];
    uint32_t Valid = 0;
    DViewPyramid Pyramid{};
    Vector3 EyePos{};
};

// A light in one of the device's 100 slots.
class DLight {
public:
    static DLight* Create(DSpace* device);  // null when no slot is free
    ~DLight();                              // disables it and frees the slot
    void Apply();
    void Enable(bool on);

    DSpace* Device = nullptr;
    int Slot = -1;
    bool Enabled = false;
    DLight* PrevEnabled = nullptr;
    DLight* NextEnabled = nullptr;
    GfxLight Light{};
};

extern DSpace* DS;

// While it lives, texture stages 0 and 1 filter linearly (with the stages'
// own mip filter, trilinear by default); then they filter as before. For
// the passes whose picture is blurred (the glow frame): anisotropic
// filtering shows nothing there, and its cost is the one that has no bound
// (a face seen edge-on), where a linear sample costs the same everywhere.
class DPlainFiltering {
public:
    explicit DPlainFiltering(DSpace* device);
    ~DPlainFiltering();
    DPlainFiltering(const DPlainFiltering&) = delete;
    DPlainFiltering& operator=(const DPlainFiltering&) = delete;

private:
    GfxDevice* device_;
    uint32_t saved_[2][2] = {};
};

// DirectX failure box for a failed device call (returns at once on success).
// The result is evaluated once, so a call may be passed directly.
#define DS_CHECK(hr, expression)                                                                       \
    do {                                                                                               \
        const auto dsCheckResult_ = (hr);                                                              \
        ReportDirectXFailure(dsCheckResult_, GfxResultName(dsCheckResult_),                            \
                             GfxResultDescription(dsCheckResult_), (expression), __FILE__, __LINE__); \
    } while (0)

template <class F>
GfxResult DSpace::CreateWithRetry(F create) {
    GfxResult hr = create();
    int step = 0;
    while (hr == GFXERR_OUTOFVIDEOMEMORY) {
        if (!FreeVideoMemory(step)) break;
        hr = create();
    }
    return hr;
}
