#pragma once
// The graphics device: a small device of our own with the render-state model
// the game's renderer uses (fixed-function stages, lights, materials, fog,
// vertex formats, shader programs with constant registers, pools, locks and
// device loss), implemented over OpenGL 3.3 core through libepoxy.
//
// The host (an SDL window, a Qt widget, an EGL test context) makes its GL
// context current and hands the device its framebuffer; the device knows no
// toolkit. The fixed-function pipeline is emulated by GLSL programs that are
// generated from the state that matters and cached by that state. Drawing
// keeps the conventions of the game's data: row vectors, left-handed spaces,
// depth 0..1, pixel centres on integer coordinates for pre-transformed
// vertices, memory row 0 at the top of every picture.
//
// A null device (CreateNull) keeps all objects in system memory and draws
// nothing: the dedicated server's hidden window and tests without GL use it.
//
// Device loss never happens in OpenGL; SimulateDeviceLoss drives the same
// protocol (lost -> resources of the default pool released -> Reset) so that
// the reset code of the engine runs for real (tests, display changes).
//
// Main thread only (the thread whose GL context is current).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/gfxtypes.h"

class GfxDevice;
struct GfxDeviceImpl;

// What the adapter can do, as the engine's capability checks read it.
struct GfxCaps {
    bool hardwareTnL = true;
    int vertexShaderVersion = 0x200;  // major << 8 | minor
    int pixelShaderVersion = 0x200;
    int maxSimultaneousTextures = 8;
    int maxTextureBlendStages = 8;
    bool dotProduct3 = true;
    bool mipFilterLinear = true;
    bool anisotropicMin = true;
    int maxAnisotropy = 16;
    bool stencilWrap = true;  // increment and decrement with wrapping
    bool twoSidedStencil = true;
    float maxPointSize = 256.0f;
    int maxTextureWidth = 8192, maxTextureHeight = 8192;
    bool s3tc = true;         // DXT uploaded compressed (else decoded)
    bool clipControl = true;  // depth 0..1 by the clip control, else remapped
    std::string renderer;
    uint32_t deviceId = 0;
};

// The most anisotropy the device offers a graphics card: beyond it a sample
// costs more than it shows.
constexpr int kGfxAnisotropyCap = 8;

// Whether the GL renderer string names a software rasterizer (Mesa's
// llvmpipe, softpipe and swrast, also under zink or a virtual machine's
// pass-through): those walk a texel footprint of any size pixel by pixel.
bool GfxSoftwareRenderer(const std::string& renderer);

// The degree of anisotropic filtering the device offers over a driver with
// the extension and that maximum: none (1) on a software rasterizer, whose
// filter has no bound of its own (a face seen edge-on costs it seconds),
// else the driver's maximum up to kGfxAnisotropyCap.
int GfxOfferedAnisotropy(const std::string& renderer, bool extension, int driverMaximum);

// Base of every device object: reference counted like the objects of the
// interface the engine was written against; Release at 0 deletes.
class GfxResource {
public:
    virtual ~GfxResource();
    uint32_t AddRef();
    uint32_t Release();
    uint32_t Pool() const { return pool_; }
    GfxDevice* Device() const { return device_; }
    // Bytes of video memory the object takes (counted against the device's
    // simulated video-memory limit).
    uint32_t VideoBytes() const { return videoBytes_; }

protected:
    GfxResource(GfxDevice* d, uint32_t pool);
    GfxDevice* device_;
    uint32_t refs_ = 1;
    uint32_t pool_;
    uint32_t videoBytes_ = 0;
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    friend class GfxTexture;
    friend class GfxSurface;
    friend class GfxBuffer;
    GfxResource* nextRes_ = nullptr;
    GfxResource* prevRes_ = nullptr;
    GfxResource* container_ = nullptr;  // shares the count of this object
};

// Vertex or 16-bit index buffer. Locks hand out a system-memory copy that is
// sent to GL at Unlock.
class GfxBuffer : public GfxResource {
public:
    ~GfxBuffer() override;
    bool IsIndex() const { return index_; }
    uint32_t Size() const { return size_; }
    uint32_t Usage() const { return usage_; }
    uint32_t Fvf() const { return fvf_; }
    // offset and size 0 = the whole buffer.
    GfxResult Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    GfxResult Unlock();
    bool Locked() const { return locked_; }
    uint32_t GlName() const { return gl_; }

private:
    GfxBuffer(GfxDevice* d, bool index, uint32_t size, uint32_t usage, uint32_t pool, uint32_t fvf);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    bool index_;
    uint32_t size_, usage_, fvf_;
    std::vector<uint8_t> shadow_;
    uint32_t gl_ = 0;
    bool locked_ = false, evicted_ = false;
    uint32_t lockOffset_ = 0, lockSize_ = 0, lockFlags_ = 0;
};

struct GfxLockedRect {
    int32_t Pitch;
    void* pBits;
};

class GfxSurface;

// 2D or cube texture. Locks of managed and system-memory textures hand out
// the level in the format's own memory layout (rows from the top, pitch apart)
// and upload it at Unlock, converted where GL has no matching format.
class GfxTexture : public GfxResource {
public:
    ~GfxTexture() override;
    GfxResourceType Type() const { return cube_ ? GFXRTYPE_CUBETEXTURE : GFXRTYPE_TEXTURE; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Levels() const { return levels_; }
    GfxFormat Format() const { return format_; }
    uint32_t Usage() const { return usage_; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    // face is 0 for 2D textures.
    GfxResult LockRect(uint32_t face, uint32_t level, GfxLockedRect* out, uint32_t flags);
    GfxResult UnlockRect(uint32_t face, uint32_t level);
    // A reference to the surface of one level (render targets, copies).
    GfxResult GetSurfaceLevel(uint32_t face, uint32_t level, GfxSurface** out);
    // Level bytes in the format's memory layout.
    uint32_t LevelBytes(uint32_t level) const;
    uint32_t LevelPitch(uint32_t level) const;
    bool IsDepth() const;
    uint32_t GlName() const { return gl_; }

private:
    GfxTexture(GfxDevice* d, bool cube, uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, GfxFormat f,
               uint32_t pool);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    bool cube_;
    uint32_t width_, height_, levels_, usage_;
    GfxFormat format_;
    std::vector<std::vector<uint8_t>> shadow_;  // face * levels + level
    uint32_t gl_ = 0;
    bool evicted_ = false;
    uint32_t lockedMask_ = 0;
};

// A rectangle of pixels: a texture level, a stand-alone render target or
// depth surface, a system-memory image, or the host's framebuffer.
class GfxSurface : public GfxResource {
public:
    ~GfxSurface() override;
    enum Kind { TextureLevel, RenderBuffer, SystemMemory, HostFramebuffer };
    Kind SurfaceKind() const { return kind_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    GfxFormat Format() const { return format_; }
    GfxTexture* Texture() const { return texture_; }
    GfxResult LockRect(GfxLockedRect* out, uint32_t flags);  // system memory only
    GfxResult UnlockRect();

private:
    GfxSurface(GfxDevice* d, Kind k, uint32_t w, uint32_t h, GfxFormat f, uint32_t pool);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    friend class GfxTexture;
    Kind kind_;
    uint32_t width_, height_;
    GfxFormat format_;
    GfxTexture* texture_ = nullptr;  // TextureLevel: holds a reference
    uint32_t face_ = 0, level_ = 0;
    uint32_t gl_ = 0;  // renderbuffer or host framebuffer name
    std::vector<uint8_t> memory_;
};

// Occlusion query: samples that passed between Begin and End.
class GfxQuery : public GfxResource {
public:
    ~GfxQuery() override;
    void Begin();
    void End();
    // GFX_OK with the count, GFX_FALSE while not ready (flush asks GL to
    // finish the work first).
    GfxResult GetData(uint32_t* samples, bool flush);

private:
    explicit GfxQuery(GfxDevice* d);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    uint32_t gl_ = 0;
    bool active_ = false, issued_ = false;
};

class GfxVertexDecl : public GfxResource {
public:
    const std::vector<GfxVertexElement>& Elements() const { return elements_; }

private:
    GfxVertexDecl(GfxDevice* d, const GfxVertexElement* e);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    std::vector<GfxVertexElement> elements_;
};

// A vertex or pixel program in GLSL. The body is GLSL 3.30 that defines
// `void QuarnMain()`; the device puts in front of it the common interface:
//   vertex:  inputs aPos (vec4), aNormal, aColor0, aColor1, aPSize, aTangent,
//            aBinormal, aTex0..aTex7; constants vc[96]; outputs through
//            `vo.D0, vo.D1, vo.T[0..7], vo.Fog` and `QuarnPosition(vec4 clip)`
//            (clip space of the game: depth 0..1, y up), `gl_PointSize`.
//   pixel:   `vi.D0, vi.D1, vi.T[i]` (or TC(i), which honours point
//            sprites), constants pc[32], samplers declared by the body as
//            s0..s7, result through `QuarnOutput(vec4 colour)`;
//            `QuarnDepth(float)` writes depth.
class GfxProgram : public GfxResource {
public:
    bool IsPixel() const { return pixel_; }
    const std::string& Body() const { return body_; }
    uint32_t Id() const { return id_; }

private:
    GfxProgram(GfxDevice* d, bool pixel, std::string body, uint32_t id);
    friend class GfxDevice;
    friend struct GfxDeviceImpl;
    bool pixel_;
    std::string body_;
    uint32_t id_;
};

struct GfxHost {
    uint32_t framebuffer = 0;                  // the host window's framebuffer object
    std::function<void()> swap;                // shows the framebuffer (may be empty)
    std::function<void(int)> setSwapInterval;  // 1 = wait for vertical sync (may be empty)
};

struct GfxStatistics {
    uint32_t drawCalls = 0, programSwitches = 0, programsBuilt = 0;
    // Changes of the GL framebuffer drawn into: a software driver finishes
    // what went to one target before it draws into another.
    uint32_t targetSwitches = 0;
};

class GfxDevice {
public:
    // Over the GL context current on this thread; null when it is not at
    // least OpenGL 3.3 core (the reason goes to *error).
    static GfxDevice* CreateGL(const GfxHost& host, int width, int height, std::string* error);
    // A device that draws nothing, with the capabilities given.
    static GfxDevice* CreateNull(int width, int height, const GfxCaps& caps = GfxCaps());
    ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    bool IsNull() const;
    const GfxCaps& Caps() const;
    // Block-compressed textures go to GL compressed where it takes S3TC;
    // switched off, they are decoded on upload (drivers without S3TC, tests).
    // Applies to textures sent from now on.
    void SetCompressedUpload(bool on);
    // Depth 0..1 through GL's clip control where it exists; off, the
    // programs remap depth themselves (what drivers without it get).
    void SetClipControl(bool on);
    // A host that draws with the same GL context itself (a Qt widget) calls
    // this before handing it back: the device then sets all its GL state anew.
    void InvalidateGlState();
    // Whether a texture (or render target / depth texture with that usage)
    // can be created in this format.
    bool FormatSupported(GfxFormat f, uint32_t usage, GfxResourceType type) const;
    // Bits per pixel for plain formats, 4 or 8 for the DXT block formats, 0 unknown.
    static uint32_t FormatBits(GfxFormat f);
    static bool FormatCompressed(GfxFormat f);
    static bool FormatHasAlpha(GfxFormat f);

    // ---- back buffer, loss and reset ----
    int BackBufferWidth() const;
    int BackBufferHeight() const;
    // The host framebuffer as a surface (one reference for the caller).
    GfxResult GetBackBuffer(GfxSurface** out);
    GfxResult Present();
    GfxResult TestCooperativeLevel() const;
    void SimulateDeviceLoss();
    bool Lost() const;
    // Resets the device to a back buffer of the given size: fails with
    // GFXERR_INVALIDCALL while objects of the default pool are alive; all
    // states return to their defaults.
    GfxResult Reset(int width, int height, bool vsync);
    void SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);  // 256 each
    // Number of live objects of the default pool (render targets excluded
    // only when they are the host's framebuffer).
    int DefaultPoolObjects() const;

    // ---- simulated video memory ----
    // 0 = unlimited. Creations that would pass the limit fail with
    // GFXERR_OUTOFVIDEOMEMORY.
    void SetVideoMemoryLimit(uint64_t bytes);
    uint64_t VideoMemoryUsed() const;
    // Drops the GL copies of managed objects; they are sent again on use.
    void EvictManagedResources();
    // Upload a managed object now (it would be sent on first use otherwise).
    void PreLoad(GfxResource* r);

    // ---- object creation (out receives one reference) ----
    GfxResult CreateVertexBuffer(uint32_t bytes, uint32_t usage, uint32_t fvf, uint32_t pool, GfxBuffer** out);
    GfxResult CreateIndexBuffer(uint32_t bytes, uint32_t usage, uint32_t pool, GfxBuffer** out);
    GfxResult CreateTexture(uint32_t w, uint32_t h, uint32_t levels, uint32_t usage, GfxFormat f, uint32_t pool,
                            GfxTexture** out);
    GfxResult CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, GfxFormat f, uint32_t pool,
                                GfxTexture** out);
    GfxResult CreateRenderTarget(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out);
    GfxResult CreateDepthStencilSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out);
    GfxResult CreateOffscreenPlainSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out);
    GfxResult CreateQuery(GfxQuery** out);
    GfxResult CreateVertexDeclaration(const GfxVertexElement* elements, GfxVertexDecl** out);
    // The program is compiled when first drawn with; errors come back as
    // GFXERR_INVALIDCALL with the compiler's text in *log.
    GfxResult CreateVertexProgram(const char* glslBody, GfxProgram** out, std::string* log = nullptr);
    GfxResult CreatePixelProgram(const char* glslBody, GfxProgram** out, std::string* log = nullptr);

    // ---- copies ----
    GfxResult UpdateTexture(GfxTexture* source, GfxTexture* destination);
    // filter: GFXTEXF_NONE/POINT or LINEAR. Null rectangles = whole surfaces.
    GfxResult StretchRect(GfxSurface* src, const GfxRect* srcRect, GfxSurface* dst, const GfxRect* dstRect,
                          uint32_t filter);
    // Render target -> system-memory surface of the same size (8-bit formats).
    GfxResult GetRenderTargetData(GfxSurface* renderTarget, GfxSurface* destination);

    // ---- states ----
    void SetRenderState(GfxRenderState s, uint32_t v);
    uint32_t GetRenderState(GfxRenderState s) const;
    void SetTextureStageState(uint32_t stage, GfxStageState s, uint32_t v);
    uint32_t GetTextureStageState(uint32_t stage, GfxStageState s) const;
    void SetSamplerState(uint32_t sampler, GfxSamplerState s, uint32_t v);
    uint32_t GetSamplerState(uint32_t sampler, GfxSamplerState s) const;
    void SetTexture(uint32_t stage, GfxTexture* t);  // not referenced: the caller keeps it alive
    GfxTexture* GetTexture(uint32_t stage) const;
    void SetTransform(GfxTransformState t, const GfxMatrix& m);
    // User clip plane index 0..5 as (a, b, c, d): points with
    // a x + b y + c z + d w < 0 are cut away when the plane's bit is set in
    // GFXRS_CLIPPLANEENABLE. World space for the fixed-function pipeline,
    // clip space for vertex programs. Returns GFXERR_INVALIDCALL for a bad
    // index or a null plane.
    GfxResult SetClipPlane(uint32_t index, const float* plane);
    GfxResult GetClipPlane(uint32_t index, float* plane) const;
    const GfxMatrix& GetTransform(GfxTransformState t) const;
    void SetMaterial(const GfxMaterial& m);
    const GfxMaterial& GetMaterial() const;
    GfxResult SetLight(uint32_t slot, const GfxLight& l);
    GfxResult GetLight(uint32_t slot, GfxLight* l) const;
    GfxResult LightEnable(uint32_t slot, bool on);
    bool LightEnabled(uint32_t slot) const;
    GfxResult SetViewport(const GfxViewport& vp);
    const GfxViewport& GetViewport() const;
    void SetScissorRect(const GfxRect& r);
    // index 0 only. Setting it also sets the viewport to the whole target.
    GfxResult SetRenderTarget(uint32_t index, GfxSurface* s);
    GfxResult GetRenderTarget(uint32_t index, GfxSurface** out);
    GfxResult SetDepthStencilSurface(GfxSurface* s);
    GfxResult GetDepthStencilSurface(GfxSurface** out);
    GfxResult Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil);

    // ---- vertex input and programs ----
    void SetFVF(uint32_t fvf);  // also drops the declaration
    uint32_t GetFVF() const;
    void SetVertexDeclaration(GfxVertexDecl* d);
    void SetVertexProgram(GfxProgram* p);  // null = fixed function
    void SetPixelProgram(GfxProgram* p);   // null = texture stages
    GfxProgram* GetVertexProgram() const;
    GfxProgram* GetPixelProgram() const;
    void SetVertexShaderConstantF(uint32_t start, const float* v, uint32_t count);
    void SetPixelShaderConstantF(uint32_t start, const float* v, uint32_t count);
    void GetVertexShaderConstantF(uint32_t start, float* v, uint32_t count) const;
    void GetPixelShaderConstantF(uint32_t start, float* v, uint32_t count) const;
    GfxResult SetStreamSource(GfxBuffer* vb, uint32_t offset, uint32_t stride);
    GfxResult SetIndices(GfxBuffer* ib);

    // ---- drawing ----
    GfxResult DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t primitives);
    GfxResult DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertices,
                                   uint32_t startIndex, uint32_t primitives);
    GfxResult DrawPrimitiveUP(uint32_t type, uint32_t primitives, const void* data, uint32_t stride);
    GfxResult DrawIndexedPrimitiveUP(uint32_t type, uint32_t minIndex, uint32_t vertices, uint32_t primitives,
                                     const uint16_t* indices, const void* data, uint32_t stride);
    static uint32_t VerticesOf(uint32_t type, uint32_t primitives);

    // ---- drawing into one target later ----
    // Draws and clears into `target` are kept, each with the states it was
    // given, and drawn in their order by DrawDeferred: a frame that turns
    // to one target now and then between its other draws binds it once (a
    // software driver finishes a target's drawing at every switch). What a
    // kept draw reads is not changed under it: locking one of its buffers,
    // writing or drawing into one of its textures or reading the target
    // draws the kept ones first. Null keeps nothing more and draws what is
    // kept.
    void DeferDrawsInto(GfxSurface* target);
    void DrawDeferred();

    const GfxStatistics& Statistics() const;
    // The GLSL the device would use for the current fixed-function state
    // (diagnostics and tests).
    std::string CurrentVertexSource();
    std::string CurrentPixelSource();

private:
    GfxDevice();
    friend class GfxResource;
    friend class GfxBuffer;
    friend class GfxTexture;
    friend class GfxSurface;
    friend class GfxQuery;
    std::unique_ptr<GfxDeviceImpl> impl_;
};
