/*
 * Wraps the graphics device: creation and reset, states, transforms, lights, and buffers and
 * caches held to a memory budget. Init settles the mode, makes the device, then the targets, where
 * the device's abilities are read, and last the shader programs that depend on them. Drawing goes
 * to a separate target that Present copies to the device's back buffer. The transform setters mark
 * derived matrices stale and the getters recompute them on demand. Enabled lights feed a choice of
 * two main lights, whose values go to the shader constants.
 */
#include "basic/render/dspace.h"

#include <cmath>
#include <cstring>
#include <string>

#include "basic/mesh/dmesh.h"
#include "basic/render/dtexture.h"
#include "basic/core/error.h"

DSpace* DS = nullptr;
DDeviceFactory DSpace::Factory = nullptr;

// Keeps the larger value of each counter in a, so merging several frames gives their peaks and not
// their sums.
void MergeStatistics(DStatistics& a, const DStatistics& b) {
    for (int i = 0; i < 7; ++i) a.Counters[i] = std::max(a.Counters[i], b.Counters[i]);
}

static GfxMatrix ToGfx(const Matrix4& m) {
    GfxMatrix g;
    // A plain byte copy, so both matrix types must have the same element order and size.
    std::memcpy(g.m, m.m, sizeof g.m);
    return g;
}

// Pixel formats of the rows of the texture format table, in row order.
static const GfxFormat kTextureRowFormats[16] = {
    GFXFMT_R5G6B5, GFXFMT_A4R4G4B4, GFXFMT_A8R3G3B2, GFXFMT_X8R8G8B8, GFXFMT_A8R8G8B8, GFXFMT_P8,
    GFXFMT_DXT1,   GFXFMT_DXT2,     GFXFMT_DXT3,     GFXFMT_DXT4,     GFXFMT_DXT5,     GFXFMT_V8U8,
    GFXFMT_L6V5U5, GFXFMT_A16B16G16R16F, GFXFMT_A32B32G32R32F, GFXFMT_A16B16G16R16};

// ============================================================================
// Creation
// ============================================================================

static GfxDevice* DefaultFactory(const DSpaceHost& host, const DPresentParams& pp) {
    // A null result is not fatal here: Init answers it by stepping the mode down and calling the
    // factory again.
    if (host.Null) return GfxDevice::CreateNull(pp.BackBufferWidth, pp.BackBufferHeight, host.NullCaps);
    std::string err;
    GfxDevice* d = GfxDevice::CreateGL(host.Gl, pp.BackBufferWidth, pp.BackBufferHeight, &err);
    if (!d) LogPrint("device creation failed: %s", err.c_str());
    return d;
}

DSpaceSettings DSpaceSettings::FromOptions(const DisplayOptions& d) {
    DSpaceSettings s;
    s.Flags = d.FlagBits();
    s.TripleHead = int(d.TripleHead);
    s.MeshQuality = int(d.MeshQuality);
    s.TexQuality = int(d.TexQuality);
    s.Gamma = d.Gamma;
    return s;
}

bool DSpace::Init(const DSpaceHost& host, int adapter, int width, int height, int mode, bool vsync) {
    return Init(host, adapter, width, height, mode, vsync, DSpaceSettings::FromOptions(Options::Block.Display));
}

bool DSpace::Init(const DSpaceHost& host, int adapter, int width, int height, int mode, bool vsync,
                  const DSpaceSettings& settings) {
    LogPrint("initializing DSpace");
    // A back buffer side of 0 or less is refused, whatever the caller (a
    // side beyond the device's maximum is refused by the device itself).
    if (width <= 0 || height <= 0) {
        LogPrint("device: a back buffer of %d x %d is refused", width, height);
        return false;
    }
    LogIndent();
    Host = host;
    Settings = settings;
    Adapter = adapter;
    Mode = mode;
    DeviceId = host.Null ? host.NullCaps.deviceId : 0;
    // The id of a real device is not known before creation and is 0 here, so with one triple head
    // survives just in window mode. It has to be settled now because SetMode derives the aspect
    // from it.
    TripleHead = (DeviceId == 0x0527 || mode == int(DM_WINDOW)) ? settings.TripleHead : 0;
    HardwareTnL = host.Null ? host.NullCaps.hardwareTnL : true;
    SetMode(width, height, mode, vsync);
    // Each failed attempt changes PresentParams through StepDownMode before the next one, until a
    // device is made or nothing is left to lower. In window mode a failure is reported at the
    // first attempt.
    for (;;) {
        Device = (Factory ? Factory : DefaultFactory)(Host, PresentParams);
        if (Device) break;
        if (Mode == int(DM_WINDOW)) ReportAssertion("false", __FILE__, __LINE__);
        if (!StepDownMode()) ReportAssertion("false", __FILE__, __LINE__);
    }
    if (!host.Null) DeviceId = Device->Caps().deviceId;
    // Must come before CreateShaders, which reads the Model11 and Model20 flags set in here.
    CreateTargets(true);
    CreateShaders();
    // What the stages filter with, as the driver is asked for it.
    const GfxCaps& caps = Device->Caps();
    if (Anisotropic)
        LogPrint("device: \"%s\", %s filtering, anisotropic up to %dx", caps.renderer.c_str(),
                 Trilinear ? "trilinear" : "bilinear", caps.maxAnisotropy);
    else
        LogPrint("device: \"%s\", %s filtering, no anisotropic filtering%s", caps.renderer.c_str(),
                 Trilinear ? "trilinear" : "bilinear",
                 GfxSoftwareRenderer(caps.renderer) ? " (a software rasterizer)" : "");
    LogUnindent();
    return true;
}

// The order matters: the screen scale needs size, aspect and field of view, the depth format
// follows from the display format, and PresentParams takes both formats. With TripleHead at 2 the
// aspect is that of one head: 3072 x 768 gives 4, divided by 3 is 1.333. The field of view is 70
// degrees in radians.
void DSpace::SetMode(int width, int height, int mode, bool vsync) {
    Width = width;
    Height = height;
    Mode = mode;
    Aspect = float(width) / float(height);
    if (TripleHead == 2) Aspect /= 3.0f;
    Fov = 1.2217305f;
    UpdateScreenScale();
    DisplayFormat = mode == int(DM_FULLSCREEN16) ? GFXFMT_R5G6B5 : GFXFMT_X8R8G8B8;
    ChooseDepthFormat();
    PresentParams = DPresentParams{};
    PresentParams.BackBufferWidth = width;
    PresentParams.BackBufferHeight = height;
    PresentParams.BackBufferFormat = DisplayFormat;
    PresentParams.BackBufferCount = 1;
    PresentParams.Windowed = mode == int(DM_WINDOW);
    PresentParams.EnableAutoDepthStencil = true;
    PresentParams.AutoDepthStencilFormat = ZBufferFormat;
    if (mode != int(DM_WINDOW)) PresentParams.RefreshRate = Host.DesktopRefreshRate;
    PresentParams.PresentationInterval = vsync ? 1 : 0;
}

// Lowers one thing per call and returns false when nothing is left. A refresh rate of 85 goes to
// 75, 72, 60 and 0, then the size drops to 1024 x 768. In fullscreen SetMode also puts the desktop
// refresh rate back, so the rates are tried once more at the new size.
bool DSpace::StepDownMode() {
    int& rate = PresentParams.RefreshRate;
    if (rate > 75) rate = 75;
    else if (rate > 72) rate = 72;
    else if (rate > 60) rate = 60;
    else if (rate != 0) rate = 0;
    else if (Width != 1024) SetMode(1024, 768, Mode, PresentParams.PresentationInterval != 0);
    else return false;
    return true;
}

void DSpace::ChooseDepthFormat() {
    ZBufferFormat = GFXFMT_UNKNOWN;
    StencilAvailable = false;
    bool bits32 = DisplayFormat == GFXFMT_A8R8G8B8 || DisplayFormat == GFXFMT_X8R8G8B8;
    // Before the device exists there is nothing to ask, so every format counts as supported: a
    // 32-bit display then gets D24S8 and a 16-bit one D16.
    auto ok = [&](GfxFormat f) { return !Device || Device->FormatSupported(f, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_SURFACE); };
    if (bits32 && ok(GFXFMT_D24S8)) {
        ZBufferFormat = GFXFMT_D24S8;
        StencilAvailable = true;
    } else if (ok(GFXFMT_D16)) {
        ZBufferFormat = GFXFMT_D16;
    }
    if (ZBufferFormat == GFXFMT_UNKNOWN) ReportAssertion("ZBufferFormat", __FILE__, __LINE__);
}

// Starts with all bits set except the low five, glow and stencil shadows, then adds flags as the
// capabilities allow. A bit left set at the start and not tested is decided by the options alone.
// The versions hold major and minor in separate bytes, so 0x101 is 1.1 and 0x200 is 2.0.
uint32_t DSpace::CheckDeviceCaps(const GfxCaps& c, bool depthStencilTexture, bool depthStencilSurface) {
    bool m11 = c.hardwareTnL && c.vertexShaderVersion >= 0x101 && c.pixelShaderVersion >= 0x101;
    bool m20 = c.hardwareTnL && c.vertexShaderVersion >= 0x200 && c.pixelShaderVersion >= 0x200;
    uint32_t w = 0xFFFFFFFFu & ~(0x1Fu | DSF_GLOW | DSF_STENCILSHADOWS);
    if (c.mipFilterLinear) w |= DSF_TRILINEAR;
    if (c.anisotropicMin) w |= DSF_ANISOTROPIC;
    // Environment maps work in two ways: with first-generation programs and four textures, or
    // without programs through three blend stages, two textures and a dot product.
    if ((m11 && c.maxSimultaneousTextures >= 4) ||
        (c.maxTextureBlendStages >= 3 && c.maxSimultaneousTextures >= 2 && c.dotProduct3))
        w |= DSF_ENVMAPS;
    if (m11 && c.maxSimultaneousTextures >= 4) w |= DSF_BUMPMAPS | DSF_GLOW;
    if (m20 || (m11 && c.maxSimultaneousTextures >= 4 && depthStencilTexture)) w |= DSF_SHADOWMAPS;
    if (c.stencilWrap && depthStencilSurface) w |= DSF_STENCILSHADOWS;
    return w;
}

uint32_t DSpace::CheckDeviceCaps() const {
    return CheckDeviceCaps(Device->Caps(), Device->FormatSupported(GFXFMT_D24S8, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_TEXTURE),
                           Device->FormatSupported(GFXFMT_D24S8, GFXUSAGE_DEPTHSTENCIL, GFXRTYPE_SURFACE));
}

// A feature is on when both the device and the options allow it. Model11 must be known before the
// call. This sets fields and no device state, so a later change to trilinear or anisotropic does
// not reach the samplers by itself.
void DSpace::SetFeatureFlags(uint32_t optionFlags) {
    Features = CheckDeviceCaps() & optionFlags;
    Trilinear = Features & DSF_TRILINEAR;
    Anisotropic = Features & DSF_ANISOTROPIC;
    EnvMaps = Features & DSF_ENVMAPS;
    EnvMapsNoShader = EnvMaps && !Model11;
    BumpMaps = Features & DSF_BUMPMAPS;
    ShadowMaps = Features & DSF_SHADOWMAPS;
    Glow = Features & DSF_GLOW;
    StencilShadows = Features & DSF_STENCILSHADOWS;
}

// Runs after creation and again after each reset, so it also puts back the default states, budgets
// and shader constants; a budget changed at run time returns to the value here. The depth surface
// is fetched only when asked for, and Reset asks if there was one before. Shader programs are not
// made here and stay as Init created them.
void DSpace::CreateTargets(bool getDepth) {
    GfxResult hr = Device->GetBackBuffer(&DevBackBuffer);
    DS_CHECK(hr, "Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &DevBackBuffer)");
    hr = CreateRenderTarget(uint32_t(Width), uint32_t(Height), DisplayFormat, &BackBuffer);
    DS_CHECK(hr, "CreateRenderTarget(Width, Height, DisplayFormat, D3DMULTISAMPLE_NONE, FALSE, &BackBuffer)");
    if (getDepth) {
        hr = Device->GetDepthStencilSurface(&ZBuffer);
        DS_CHECK(hr, "Device->GetDepthStencilSurface(&ZBuffer)");
    }
    hr = Device->SetRenderTarget(0, BackBuffer);
    DS_CHECK(hr, "Device->SetRenderTarget(0, BackBuffer)");
    if (hr >= 0) {
        hr = Device->SetDepthStencilSurface(ZBuffer);
        DS_CHECK(hr, "Device->SetDepthStencilSurface(ZBuffer)");
    }
    const GfxCaps& c = Device->Caps();
    MaxTextureWidth = c.maxTextureWidth;
    MaxTextureHeight = c.maxTextureHeight;
    HardwareTnL = c.hardwareTnL;
    Model11 = c.hardwareTnL && c.vertexShaderVersion >= 0x101 && c.pixelShaderVersion >= 0x101;
    Model20 = c.hardwareTnL && c.vertexShaderVersion >= 0x200 && c.pixelShaderVersion >= 0x200;
    // Shadow maps go to R32F targets whenever the second-generation programs
    // exist: those programs compare depths themselves, which depth textures
    // (compared by the sampler) would not let them do on this device.
    ShadowMapR32F = Model20 && Device->FormatSupported(GFXFMT_R32F, GFXUSAGE_RENDERTARGET, GFXRTYPE_TEXTURE);
    TwoSidedStencil = c.twoSidedStencil;
    LargePointSprites = Model11 && c.maxPointSize > 200.0f;
    for (int i = 0; i < 16; ++i) TextureFormatSupported[i] = Device->FormatSupported(kTextureRowFormats[i], 0, GFXRTYPE_TEXTURE);
    Viewport = {0, 0, uint32_t(Width), uint32_t(Height), 0.0f, 1.0f};
    Device->SetViewport(Viewport);
    ManagedResources = true;
    // 16 MB for meshes and 64 MB for textures, the limits TrimCaches works towards.
    MeshBudget = 16777216;
    TextureBudget = 67108864;
    // default states
    Device->SetRenderState(GFXRS_FILLMODE, GFXFILL_SOLID);
    Device->SetRenderState(GFXRS_SHADEMODE, GFXSHADE_GOURAUD);
    Device->SetRenderState(GFXRS_DITHERENABLE, 1);
    Device->SetRenderState(GFXRS_CULLMODE, GFXCULL_NONE);
    Device->SetRenderState(GFXRS_LIGHTING, 0);
    Device->SetRenderState(GFXRS_SPECULARENABLE, 0);
    if (ZBufferFormat != GFXFMT_UNKNOWN) {
        Device->SetRenderState(GFXRS_ZENABLE, 0);
        Device->SetRenderState(GFXRS_ZWRITEENABLE, 0);
    }
    Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
    SetFeatureFlags(Settings.Flags);
    // Higher quality means a smaller bias: quality 2 gives 0 and quality 0 gives 2.
    MeshLodBias = 2 - Settings.MeshQuality;
    TexQuality = Settings.TexQuality;
    if (Settings.Gamma != 1.0f) SetGamma(Settings.Gamma);
    for (int s = 0; s < std::min(c.maxTextureBlendStages, GFX_MAX_STAGES); ++s) {
        Device->SetTextureStageState(uint32_t(s), GFXTSS_COLOROP, GFXTOP_DISABLE);
        Device->SetTextureStageState(uint32_t(s), GFXTSS_ALPHAOP, GFXTOP_DISABLE);
        Device->SetTexture(uint32_t(s), nullptr);
        // Just the first two stages get anisotropic and trilinear filtering. The flags come from
        // SetFeatureFlags, which therefore has to run before this loop.
        uint32_t filt = (s < 2 && Anisotropic) ? GFXTEXF_ANISOTROPIC : GFXTEXF_LINEAR;
        Device->SetSamplerState(uint32_t(s), GFXSAMP_MAGFILTER, filt);
        Device->SetSamplerState(uint32_t(s), GFXSAMP_MINFILTER, filt);
        Device->SetSamplerState(uint32_t(s), GFXSAMP_MIPFILTER, (s < 2 && Trilinear) ? GFXTEXF_LINEAR : GFXTEXF_POINT);
        Device->SetSamplerState(uint32_t(s), GFXSAMP_MAXANISOTROPY, uint32_t(c.maxAnisotropy));
        Device->SetSamplerState(uint32_t(s), GFXSAMP_ADDRESSU, GFXTADDRESS_CLAMP);
        Device->SetSamplerState(uint32_t(s), GFXSAMP_ADDRESSV, GFXTADDRESS_CLAMP);
        Device->SetSamplerState(uint32_t(s), GFXSAMP_ADDRESSW, GFXTADDRESS_CLAMP);
    }
    if (Model11) {
        // Registers 0 to 3 hold constants for the programs: zeros, ones, halves, and the weights
        // of red, green and blue in brightness, the same ones Luminance uses.
        const float vc[4][4] = {{0, 0, 0, 0}, {1, 1, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {0.2125f, 0.7154f, 0.0721f, 0}};
        Device->SetVertexShaderConstantF(0, &vc[0][0], 4);
        const float p10[4] = {0, 0.5f, 1, 2};
        Device->SetPixelShaderConstantF(10, p10, 1);
    }
}

// The second number of each element is its byte offset, so a vertex must match its layout exactly:
// 20 bytes for A, 56 for B, 28 for C and 32 for D. A letter other than A, B or C gets D.
const GfxVertexElement* VertexLayoutElements(char layout) {
    static const GfxVertexElement A[] = {{0, 0, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_POSITION, 0},
                                         {0, 12, GFXDECLTYPE_FLOAT1, 0, GFXDECLUSAGE_PSIZE, 0},
                                         {0, 16, GFXDECLTYPE_D3DCOLOR, 0, GFXDECLUSAGE_COLOR, 0},
                                         GFXDECL_END};
    static const GfxVertexElement B[] = {{0, 0, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_POSITION, 0},
                                         {0, 12, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_NORMAL, 0},
                                         {0, 24, GFXDECLTYPE_FLOAT2, 0, GFXDECLUSAGE_TEXCOORD, 0},
                                         {0, 32, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_TANGENT, 0},
                                         {0, 44, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_BINORMAL, 0},
                                         GFXDECL_END};
    static const GfxVertexElement C[] = {{0, 0, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_POSITION, 0},
                                         {0, 12, GFXDECLTYPE_D3DCOLOR, 0, GFXDECLUSAGE_COLOR, 0},
                                         {0, 16, GFXDECLTYPE_D3DCOLOR, 0, GFXDECLUSAGE_COLOR, 1},
                                         {0, 20, GFXDECLTYPE_FLOAT2, 0, GFXDECLUSAGE_TEXCOORD, 0},
                                         GFXDECL_END};
    static const GfxVertexElement D[] = {{0, 0, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_POSITION, 0},
                                         {0, 12, GFXDECLTYPE_FLOAT3, 0, GFXDECLUSAGE_NORMAL, 0},
                                         {0, 24, GFXDECLTYPE_FLOAT2, 0, GFXDECLUSAGE_TEXCOORD, 0},
                                         GFXDECL_END};
    switch (layout) {
    case 'A': return A;
    case 'B': return B;
    case 'C': return C;
    default: return D;
    }
}

void DSpace::CreateShaders() {
    if (!Model11) return;
    // The last four entries of each table are created only for second-generation programs.
    // Declaration i belongs to vertex program i, and SetVertexShaderByIndex relies on both having
    // the same index.
    int nv = Model20 ? 20 : 16, np = Model20 ? 19 : 15;
    for (int i = 0; i < nv; ++i) {
        GfxResult hr = Device->CreateVertexDeclaration(VertexLayoutElements(VertexShaderD[i].Layout), VertexDecls + i);
        DS_CHECK(hr, "Device->CreateVertexDeclaration(VertexShaderD[i].Decl, VertexDecls + i)");
        std::string log;
        hr = Device->CreateVertexProgram(VertexShaderD[i].Body, VertexShaders + i, &log);
        if (hr < 0) LogPrint("vertex shader %d: %s", i, log.c_str());
        DS_CHECK(hr, "Device->CreateVertexShader(VertexShaderD[i].Func, VertexShaders + i)");
    }
    for (int i = 0; i < np; ++i) {
        std::string log;
        GfxResult hr = Device->CreatePixelProgram(PixelShaderD[i].Body, PixelShaders + i, &log);
        if (hr < 0) LogPrint("pixel shader %d: %s", i, log.c_str());
        DS_CHECK(hr, "Device->CreatePixelShader(PixelShaderD[i], PixelShaders + i)");
    }
}

DTexture* DSpace::GetTexture(const char* name) { return DTexture::GetTexture(this, name); }

// The leading :: picks the free function; without it the name would find this member.
DMesh* DSpace::GetMesh(const char* name, const Matrix4* transform) { return ::GetMesh(this, name, transform); }

DSpace::~DSpace() {
    // The next pointer is read first because an object may delete itself in the call. The device
    // still works during this walk and the releases that follow, and is deleted last, since
    // lights, meshes, textures and programs may still use it while they go.
    for (DDeviceResetSensitive* o = DDeviceResetSensitive::Head; o;) {
        DDeviceResetSensitive* next = o->ResetNext;
        o->OnDeviceDestroyed(this);
        o = next;
    }
    if (Device) {
        for (int s = 0; s < 4; ++s) {
            DisableTextureStage(s);
            Device->SetTexture(uint32_t(s), nullptr);
        }
    }
    // Deleting a light switches it off on the device and empties its slot through the reference
    // held here.
    for (DLight*& l : LightSlots)
        if (l) delete l;
    while (Meshes.First) Meshes.First->CacheDestroy();
    while (Textures.First) Textures.First->CacheDestroy();
    // The name map and the shared shadow buffers outlive single meshes and
    // textures; they go with the device (the buffers before the device).
    ForgetTextureNameMap(this);
    ReleaseShadowBuffers();
    for (GfxVertexDecl*& d : VertexDecls)
        if (d) d->Release(), d = nullptr;
    for (GfxProgram*& p : VertexShaders)
        if (p) p->Release(), p = nullptr;
    for (GfxProgram*& p : PixelShaders)
        if (p) p->Release(), p = nullptr;
    if (ZBuffer) ZBuffer->Release();
    if (DevBackBuffer) DevBackBuffer->Release();
    if (BackBuffer) BackBuffer->Release();
    ZBuffer = DevBackBuffer = BackBuffer = nullptr;
    delete Device;
    Device = nullptr;
    if (DS == this) DS = nullptr;
}

// ============================================================================
// Reset and present
// ============================================================================

void DSpace::Reset() {
    // Default-pool resources must be gone before the device can reset, so the registered objects
    // drop theirs first and the three surfaces follow. The new targets exist before OnReset is
    // called, so an object can rely on them there.
    for (DDeviceResetSensitive* o = DDeviceResetSensitive::Head; o;) {
        DDeviceResetSensitive* next = o->ResetNext;
        o->OnLost();
        o = next;
    }
    bool hadDepth = ZBuffer != nullptr;
    if (ZBuffer) ZBuffer->Release();
    if (DevBackBuffer) DevBackBuffer->Release();
    if (BackBuffer) BackBuffer->Release();
    ZBuffer = DevBackBuffer = BackBuffer = nullptr;
    GfxResult hr = Device->Reset(PresentParams.BackBufferWidth, PresentParams.BackBufferHeight,
                                 PresentParams.PresentationInterval != 0);
    DS_CHECK(hr, "Device->Reset(&PresentParams)");
    CreateTargets(hadDepth);
    for (DDeviceResetSensitive* o = DDeviceResetSensitive::Head; o;) {
        DDeviceResetSensitive* next = o->ResetNext;
        o->OnReset();
        o->ResetDone = false;
        o = next;
    }
    // Restoring may create and destroy objects: a destruction starts the walk
    // again from the head; objects already restored are skipped by their flag.
    DDeviceResetSensitive::ListChanged = false;
    for (DDeviceResetSensitive* o = DDeviceResetSensitive::Head; o;) {
        if (!o->ResetDone) {
            // The flag is set before the call because the object may be gone after it. The next
            // pointer is read after the call, unlike in the walks above, so that objects appended
            // during a restore are reached and restored too.
            o->ResetDone = true;
            o->OnRestore();
            if (DDeviceResetSensitive::ListChanged) {
                DDeviceResetSensitive::ListChanged = false;
                o = DDeviceResetSensitive::Head;
                continue;
            }
        }
        o = o->ResetNext;
    }
    DeviceLost = 0;
    ResourcesLoaded = 1;
}

// Sizes that cannot work are refused before a field changes, so a false return leaves the device
// as it was. A maximum of 0 or less counts as unknown and is not checked. Mode and field of view
// stay as they are.
bool DSpace::Resize(int width, int height) {
    if (!Device || width <= 0 || height <= 0) return false;
    if (MaxTextureWidth > 0 && width > MaxTextureWidth) return false;
    if (MaxTextureHeight > 0 && height > MaxTextureHeight) return false;
    Width = width;
    Height = height;
    Aspect = float(width) / float(height);
    if (TripleHead == 2) Aspect /= 3.0f;
    UpdateScreenScale();
    PresentParams.BackBufferWidth = width;
    PresentParams.BackBufferHeight = height;
    Reset();
    return true;
}

// With copy off, the device's back buffer is shown as it is. A lost device is just noted here:
// later calls skip the copy, and DeviceLost stays set until Reset clears it.
GfxResult DSpace::Present(bool copy) {
    if (copy && !DeviceLost) {
        GfxResult hr = Device->StretchRect(BackBuffer, nullptr, DevBackBuffer, nullptr, GFXTEXF_NONE);
        DS_CHECK(hr, "Device->StretchRect(BackBuffer, NULL, DevBackBuffer, NULL, D3DTEXF_NONE)");
    }
    GfxResult hr = Device->Present();
    if (hr == GFXERR_DEVICELOST) DeviceLost = 1;
    return hr;
}

void DSpace::ClearDepth() {
    if (ZBuffer) Device->Clear(GFXCLEAR_ZBUFFER, 0, 1.0f, 0);
}

// Heads 1 to 3 are the left, middle and right third; another number means the whole target. At a
// width of 3072, head 2 starts at 1024 and is 1024 wide.
void DSpace::SetHeadViewport(int head) {
    Head = head;
    GfxViewport vp{0, 0, uint32_t(Width), uint32_t(Height), 0.0f, 1.0f};
    if (head >= 1 && head <= 3) {
        vp.X = uint32_t((head - 1) * Width / 3);
        vp.Width = uint32_t(Width / 3);
    }
    SetViewport(vp);
}

void DSpace::SetViewport(const GfxViewport& vp) {
    Viewport = vp;
    Device->SetViewport(vp);
}

// Maps the 1024 x 768 reference area to pixels, centred and undistorted on one screen. At 1920 x
// 1080 and 70 degrees the visible area is about 1365 x 768 units, both scales are 1.40625 and
// OffsetX is 240, so reference x 0 lands at pixel 240 and x 1024 at 1680. A wider field of view
// shows more units and makes 2D content smaller.
void DSpace::UpdateScreenScale() {
    float f = std::tan(Fov / 2.0f) / std::tan(35.0f * 3.14159265358979f / 180.0f);
    float g = 768.0f * f;
    float c = 1024.0f * f * Aspect / 1.3333334f;
    ScaleX = float(Width) / c;
    ScaleY = float(Height) / g;
    RefLeft = (1024.0f - c) / 2.0f;
    RefTop = (768.0f - g) / 2.0f;
    RefRight = RefLeft + c;
    RefBottom = RefTop + g;
    OffsetX = -ScaleX * RefLeft;
    OffsetY = -ScaleY * RefTop;
}

// A gamma of 0 or less is ignored. Values above 1 brighten the middle tones while 0 and 65535 stay
// at the ends: with gamma 2, entry 64 comes out at about half of the full range.
void DSpace::SetGamma(float gamma) {
    if (gamma <= 0.0f) return;
    uint16_t ramp[256];
    for (int i = 0; i < 256; ++i) ramp[i] = uint16_t(std::pow(i / 255.0, 1.0 / gamma) * 65535.0);
    Device->SetGammaRamp(ramp, ramp, ramp);
}

// ============================================================================
// Transforms
// ============================================================================

enum : uint32_t {
    // One bit per derived value, set while it is current. The C_ numbers below index the matrix
    // cache; the view pyramid has a bit but no number because it is kept outside that cache.
    V_WV = 1, V_WVP = 2, V_IW = 4, V_IWV = 8, V_IWVP = 16, V_IV = 32, V_VP = 64, V_IVP = 128, V_PYR = 256
};
enum { C_WV, C_WVP, C_IW, C_IWV, C_IWVP, C_IV, C_VP, C_IVP };

void DSpace::InvalidateTransforms(uint32_t bits) { Valid &= ~bits; }

// Each of the three setters clears the bits of the products its matrix is part of; the world
// matrix leaves the view-projection, inverse view and pyramid alone. Writing World, View or
// Projection directly would leave stale products behind.
void DSpace::SetWorldTransform(const Matrix4& m) {
    World = m;
    Device->SetTransform(GFXTS_WORLD, ToGfx(m));
    ++Stats.Counters[DSTAT_WORLDCHANGES];
    InvalidateTransforms(V_WV | V_WVP | V_IW | V_IWV | V_IWVP);
}

void DSpace::SetViewTransform(const Matrix4& m) {
    View = m;
    Device->SetTransform(GFXTS_VIEW, ToGfx(m));
    InvalidateTransforms(V_WV | V_VP | V_WVP | V_IV | V_IWV | V_IVP | V_IWVP | V_PYR);
}

void DSpace::SetProjectionTransform(const Matrix4& m) {
    Projection = m;
    Device->SetTransform(GFXTS_PROJECTION, ToGfx(m));
    InvalidateTransforms(V_VP | V_WVP | V_IVP | V_IWVP | V_PYR);
}

// Points are row vectors, so the matrix applied first stands on the left. The getters return
// references into the cache, whose contents change when a product is next recomputed.
const Matrix4& DSpace::GetWorldView() {
    if (!(Valid & V_WV)) Cache[C_WV] = MultiplyMatrix(World, View), Valid |= V_WV;
    return Cache[C_WV];
}
const Matrix4& DSpace::GetViewProjection() {
    if (!(Valid & V_VP)) Cache[C_VP] = MultiplyMatrix(View, Projection), Valid |= V_VP;
    return Cache[C_VP];
}
const Matrix4& DSpace::GetWorldViewProjection() {
    if (!(Valid & V_WVP)) Cache[C_WVP] = MultiplyMatrix(GetWorldView(), Projection), Valid |= V_WVP;
    return Cache[C_WVP];
}
const Matrix4& DSpace::GetInverseWorld() {
    if (!(Valid & V_IW)) Cache[C_IW] = InverseMatrix(World), Valid |= V_IW;
    return Cache[C_IW];
}
const Matrix4& DSpace::GetInverseView() {
    if (!(Valid & V_IV)) {
        Cache[C_IV] = InverseMatrix(View);
        Valid |= V_IV;
        // The last row of the inverse view is the eye's position. EyePos is refreshed here as a
        // side effect, so it can be out of date until this getter runs after a change of view.
        EyePos = MakeVector(Cache[C_IV].m[3][0], Cache[C_IV].m[3][1], Cache[C_IV].m[3][2]);
    }
    return Cache[C_IV];
}
const Matrix4& DSpace::GetInverseWorldViewProjection() {
    if (!(Valid & V_IWVP)) Cache[C_IWVP] = InverseMatrix(GetWorldViewProjection()), Valid |= V_IWVP;
    return Cache[C_IWVP];
}
const Matrix4& DSpace::GetInverseViewProjection() {
    if (!(Valid & V_IVP)) Cache[C_IVP] = InverseMatrix(GetViewProjection()), Valid |= V_IVP;
    return Cache[C_IVP];
}
const DViewPyramid& DSpace::GetViewPyramid() {
    if (!(Valid & V_PYR)) {
        // Called for its side effect on EyePos, which the next line reads.
        GetInverseView();
        BuildViewPyramid(Pyramid, EyePos, GetInverseViewProjection());
        Valid |= V_PYR;
    }
    return Pyramid;
}

static void Xform4(const float in[4], const Matrix4& m, float out[4]) {
    for (int j = 0; j < 4; ++j)
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

// Returns 1, 2 and 4 for being inside in x, y and depth, so 7 means visible; a point behind the
// eye gets 0 but screen is still filled. Screen y runs downwards: in an 800 x 600 viewport at the
// origin, projected (0.5, 0.5) lands at (600, 150). A given matrix must lead all the way to clip
// space.
int DSpace::ProjectPoint(const Vector3& p, Vector3* screen, const Matrix4* m, float* rhw) {
    const Matrix4& M = m ? *m : GetWorldViewProjection();
    float in[4] = {p.x, p.y, p.z, 1}, o[4];
    Xform4(in, M, o);
    float r = o[3] != 0.0f ? 1.0f / o[3] : 0.0f;
    float x = o[0] * r, y = o[1] * r, z = o[2] * r;
    int flags = 0;
    if (r > 0.0f) {
        if (x >= -1.0f && x < 1.0f) flags |= 1;
        if (y >= -1.0f && y < 1.0f) flags |= 2;
        if (z >= 0.0f && z < 1.0f) flags |= 4;
    }
    if (screen) {
        screen->x = (1.0f + x) / 2.0f * float(Viewport.Width) + float(Viewport.X);
        screen->y = (1.0f - y) / 2.0f * float(Viewport.Height) + float(Viewport.Y);
        screen->z = z;
    }
    if (rhw) *rhw = r;
    return flags;
}

// Reverses ProjectPoint for the same viewport: (600, 150) at 800 x 600 goes back to (0.5, 0.5). A
// given matrix must be the inverse of the one used for projecting.
Vector3 DSpace::UnprojectPoint(const Vector3& s, const Matrix4* m) {
    const Matrix4& M = m ? *m : GetInverseWorldViewProjection();
    float in[4] = {(s.x - float(Viewport.X)) * 2.0f / float(Viewport.Width) - 1.0f,
                   1.0f - (s.y - float(Viewport.Y)) * 2.0f / float(Viewport.Height), s.z, 1.0f};
    float o[4];
    Xform4(in, M, o);
    float r = o[3] != 0.0f ? 1.0f / o[3] : 0.0f;
    return MakeVector(o[0] * r, o[1] * r, o[2] * r);
}

static Vector3 UnprojectW(float x, float y, float z, const Matrix4& m) {
    float in[4] = {x, y, z, 1}, o[4];
    Xform4(in, m, o);
    float r = o[3] != 0.0f ? 1.0f / o[3] : 0.0f;
    return MakeVector(o[0] * r, o[1] * r, o[2] * r);
}

// m is the inverse view-projection; it turns the four near corners, clockwise from the top left,
// into world points. N[0] faces back from the near plane, and the other four belong to the top,
// right, bottom and left sides through the eye. They point outwards and are not normalised, which
// is enough for a test of signs.
void DSpace::BuildViewPyramid(DViewPyramid& p, const Vector3& eye, const Matrix4& m) {
    Vector3 c1 = UnprojectW(-1, 1, 0, m), c2 = UnprojectW(1, 1, 0, m), c3 = UnprojectW(1, -1, 0, m),
            c4 = UnprojectW(-1, -1, 0, m);
    p.Eye = eye;
    p.N[0] = VectorCross(VectorSub(c2, c1), VectorSub(c3, c2));
    p.N[1] = VectorCross(VectorSub(eye, c2), VectorSub(c1, eye));
    p.N[2] = VectorCross(VectorSub(eye, c3), VectorSub(c2, eye));
    p.N[3] = VectorCross(VectorSub(eye, c4), VectorSub(c3, eye));
    p.N[4] = VectorCross(VectorSub(eye, c1), VectorSub(c4, eye));
}

// The box is a matrix that carries the cube from -1 to 1 into the world; the bits of i choose the
// corner. The box is outside only when all eight corners lie beyond one plane, so a box past an
// edge of the pyramid may still count as inside: true is certain, false is not.
bool DSpace::BoxOutsidePyramid(const DViewPyramid& p, const Matrix4& box) {
    Vector3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = UnprojectW((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f, box);
    for (const Vector3& n : p.N) {
        bool all = true;
        for (const Vector3& k : c)
            if (VectorDot(n, VectorSub(k, p.Eye)) <= 0.0f) {
                all = false;
                break;
            }
        if (all) return true;
    }
    return false;
}

// ============================================================================
// States and drawing
// ============================================================================

void DSpace::SetBlendMode(int mode) {
    // Each row is operation, source factor, target factor. Row 0 is a filler, as modes outside 1
    // to 14 switch blending off. Mode 1 is normal alpha blending, 3 adds the source, 5 multiplies
    // the target by the source and 12 subtracts the source from the target.
    static const uint32_t table[15][3] = {
        {0, 0, 0},
        {GFXBLENDOP_ADD, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA},
        {GFXBLENDOP_ADD, GFXBLEND_ONE, GFXBLEND_INVSRCCOLOR},
        {GFXBLENDOP_ADD, GFXBLEND_ONE, GFXBLEND_ONE},
        {GFXBLENDOP_ADD, GFXBLEND_SRCALPHA, GFXBLEND_ONE},
        {GFXBLENDOP_ADD, GFXBLEND_ZERO, GFXBLEND_SRCCOLOR},
        {GFXBLENDOP_ADD, GFXBLEND_ZERO, GFXBLEND_INVSRCCOLOR},
        {GFXBLENDOP_ADD, GFXBLEND_DESTCOLOR, GFXBLEND_ONE},
        {GFXBLENDOP_ADD, GFXBLEND_INVDESTCOLOR, GFXBLEND_INVSRCCOLOR},
        {GFXBLENDOP_ADD, GFXBLEND_INVSRCALPHA, GFXBLEND_INVSRCALPHA},
        {GFXBLENDOP_ADD, GFXBLEND_ZERO, GFXBLEND_ONE},
        {GFXBLENDOP_ADD, GFXBLEND_INVSRCALPHA, GFXBLEND_SRCALPHA},
        {GFXBLENDOP_REVSUBTRACT, GFXBLEND_ONE, GFXBLEND_ONE},
        {GFXBLENDOP_REVSUBTRACT, GFXBLEND_SRCALPHA, GFXBLEND_INVSRCALPHA},
        {GFXBLENDOP_ADD, GFXBLEND_INVSRCALPHA, GFXBLEND_ONE},
    };
    if (mode < 1 || mode > 14) {
        Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 0);
        return;
    }
    Device->SetRenderState(GFXRS_ALPHABLENDENABLE, 1);
    Device->SetRenderState(GFXRS_BLENDOP, table[mode][0]);
    Device->SetRenderState(GFXRS_SRCBLEND, table[mode][1]);
    Device->SetRenderState(GFXRS_DESTBLEND, table[mode][2]);
}

void DSpace::SetDepthMode(bool test, bool write) {
    if (ZBufferFormat == GFXFMT_UNKNOWN) return;
    Device->SetRenderState(GFXRS_ZENABLE, test ? 1 : 0);
    Device->SetRenderState(GFXRS_ZWRITEENABLE, write ? 1 : 0);
}

void DSpace::DisableTextureStage(int stage) {
    Device->SetTextureStageState(uint32_t(stage), GFXTSS_COLOROP, GFXTOP_DISABLE);
    Device->SetTextureStageState(uint32_t(stage), GFXTSS_ALPHAOP, GFXTOP_DISABLE);
}

void DSpace::SetStageAddress(int stage, uint32_t address) {
    Device->SetSamplerState(uint32_t(stage), GFXSAMP_ADDRESSU, address);
    Device->SetSamplerState(uint32_t(stage), GFXSAMP_ADDRESSV, address);
}

// Replaces anisotropic by linear filtering for the lifetime of the object, on the two stages
// CreateTargets may have made anisotropic. The destructor writes the saved filters back, so
// changes made to them in between are lost.
DPlainFiltering::DPlainFiltering(DSpace* device) : device_(device ? device->Device : nullptr) {
    if (!device_) return;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        saved_[stage][0] = device_->GetSamplerState(stage, GFXSAMP_MINFILTER);
        saved_[stage][1] = device_->GetSamplerState(stage, GFXSAMP_MAGFILTER);
        if (saved_[stage][0] == GFXTEXF_ANISOTROPIC) device_->SetSamplerState(stage, GFXSAMP_MINFILTER, GFXTEXF_LINEAR);
        if (saved_[stage][1] == GFXTEXF_ANISOTROPIC) device_->SetSamplerState(stage, GFXSAMP_MAGFILTER, GFXTEXF_LINEAR);
    }
}

DPlainFiltering::~DPlainFiltering() {
    if (!device_) return;
    for (uint32_t stage = 0; stage < 2; ++stage) {
        device_->SetSamplerState(stage, GFXSAMP_MINFILTER, saved_[stage][0]);
        device_->SetSamplerState(stage, GFXSAMP_MAGFILTER, saved_[stage][1]);
    }
}

void DSpace::SetStage1TexCoordIndex(uint32_t index) { Device->SetTextureStageState(1, GFXTSS_TEXCOORDINDEX, index); }
void DSpace::SetTextureFactor(uint32_t colour) { Device->SetRenderState(GFXRS_TEXTUREFACTOR, colour); }

// Clears the declaration and program first, since those of an earlier SetVertexShaderByIndex would
// otherwise stay bound.
void DSpace::SetFVF(uint32_t fvf) {
    Device->SetVertexDeclaration(nullptr);
    Device->SetVertexProgram(nullptr);
    Device->SetFVF(fvf);
}

void DSpace::SetVertexShaderByIndex(int index) {
    // A bad index leaves the current vertex program in place, whereas SetPixelShaderByIndex takes
    // one as a request for no program, so -1 switches pixel programs off.
    if (index < 0 || index >= 20) return;
    Device->SetVertexDeclaration(VertexDecls[index]);
    Device->SetVertexProgram(VertexShaders[index]);
}

void DSpace::SetPixelShaderByIndex(int index) {
    Device->SetPixelProgram(index >= 0 && index < 19 ? PixelShaders[index] : nullptr);
}

void DSpace::SetStreamSource(IDirect3DVertexBuffer* vb, uint32_t stride) {
    Device->SetStreamSource(vb ? vb->Buffer : nullptr, 0, stride);
}

void DSpace::SetIndices(IDirect3DIndexBuffer* ib) { Device->SetIndices(ib ? ib->Buffer : nullptr); }

void DSpace::CountPrimitives(uint32_t type, uint32_t count) {
    if (type == GFXPT_POINTLIST) Stats.Counters[DSTAT_POINTS] += count;
    else if (type == GFXPT_LINELIST || type == GFXPT_LINESTRIP) Stats.Counters[DSTAT_LINES] += count;
    else Stats.Counters[DSTAT_TRIANGLES] += count;
}

void DSpace::DrawPrimitive(uint32_t type, uint32_t first, uint32_t count) {
    CountPrimitives(type, count);
    Device->DrawPrimitive(type, first, count);
}

void DSpace::DrawIndexedPrimitive(uint32_t type, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex,
                                  uint32_t count) {
    CountPrimitives(type, count);
    Device->DrawIndexedPrimitive(type, 0, firstVertex, vertexCount, firstIndex, count);
}

// ============================================================================
// Lights
// ============================================================================

DLight* DLight::Create(DSpace* device) {
    // Takes the lowest free slot and returns null when none is left. The device keeps the light in
    // that slot and deletes it at shutdown if it is still there.
    for (int i = 0; i < GFX_MAX_LIGHT_SLOTS; ++i)
        if (!device->LightSlots[i]) {
            auto* l = new DLight;
            l->Device = device;
            l->Slot = i;
            l->Light.Range = 1.0e10f;
            l->Light.Attenuation0 = 1.0f;
            device->LightSlots[i] = l;
            return l;
        }
    return nullptr;
}

DLight::~DLight() {
    if (!Device) return;
    Enable(false);
    if (Slot >= 0) Device->LightSlots[Slot] = nullptr;
    if (Device->MainLight[0] == this || Device->MainLight[1] == this) Device->PickMainLights();
}

// Changes to Light reach the device only through this call. An enabled light also triggers a new
// choice of main lights, because its type, brightness or direction may have changed.
void DLight::Apply() {
    if (Light.Type == GFXLIGHT_DIRECTIONAL && std::fabs(Light.Direction.x) < 0.0001f &&
        std::fabs(Light.Direction.y) < 0.0001f && std::fabs(Light.Direction.z) < 0.0001f)
        Light.Direction = {0, 0, 1};
    if (Light.Type == 0) Light.Type = GFXLIGHT_DIRECTIONAL;
    Device->Device->SetLight(uint32_t(Slot), Light);
    if (Enabled) Device->PickMainLights();
}

// The list keeps the order of enabling. Switching off a light that is not a main light cannot
// change the choice, so no new one is made then.
void DLight::Enable(bool on) {
    if (on == Enabled) return;
    bool wasMain = Device->MainLight[0] == this || Device->MainLight[1] == this;
    Enabled = on;
    Device->Device->LightEnable(uint32_t(Slot), on);
    if (on) {
        PrevEnabled = Device->EnabledLast;
        NextEnabled = nullptr;
        if (Device->EnabledLast) Device->EnabledLast->NextEnabled = this;
        else Device->EnabledFirst = this;
        Device->EnabledLast = this;
    } else {
        if (PrevEnabled) PrevEnabled->NextEnabled = NextEnabled;
        else Device->EnabledFirst = NextEnabled;
        if (NextEnabled) NextEnabled->PrevEnabled = PrevEnabled;
        else Device->EnabledLast = PrevEnabled;
        PrevEnabled = NextEnabled = nullptr;
    }
    if (on || wasMain) Device->PickMainLights();
}

static float Luminance(const GfxColorValue& c) { return 0.2125f * c.r + 0.7154f * c.g + 0.0721f * c.b; }

void DSpace::PickMainLights() {
    if (!Model11) return;
    MainLight[0] = MainLight[1] = nullptr;
    for (DLight* l = EnabledFirst; l; l = l->NextEnabled) {
        if (l->Light.Type != GFXLIGHT_DIRECTIONAL) continue;
        float y = Luminance(l->Light.Diffuse);
        if (!MainLight[0] || y > Luminance(MainLight[0]->Light.Diffuse)) {
            MainLight[1] = MainLight[0];
            MainLight[0] = l;
        } else if (!MainLight[1] || y > Luminance(MainLight[1]->Light.Diffuse)) {
            MainLight[1] = l;
        }
    }
    for (int i = 0; i < 2; ++i) {
        float v[4] = {0, 0, 0, 0};
        if (MainLight[i]) {
            Vector3 d = NormalizedVector(
                MakeVector(MainLight[i]->Light.Direction.x, MainLight[i]->Light.Direction.y, MainLight[i]->Light.Direction.z));
            v[0] = -d.x, v[1] = -d.y, v[2] = -d.z;
        }
        Device->SetVertexShaderConstantF(i == 0 ? 41 : 44, v, 1);
    }
}

// The transform setters do not send these, so call this after a change and before drawing with a
// program. Transposing puts one column in each register: world in 10 to 13, world-view-projection
// in 14 to 17.
void DSpace::SetShaderMatrices() {
    if (!Model11) return;
    Matrix4 w = TransposeMatrix(World), wvp = TransposeMatrix(GetWorldViewProjection());
    Device->SetVertexShaderConstantF(10, &w.m[0][0], 4);
    Device->SetVertexShaderConstantF(14, &wvp.m[0][0], 4);
}

// Multiplies the material by the two main lights in advance. Register 40 gets the scene's ambient
// colour plus that of the main lights, times the material's, plus its emission, with the diffuse
// alpha as fourth part. A new choice of main lights makes these values stale until the next call.
void DSpace::SetShaderMaterial(const GfxMaterial& m) {
    if (!Model11) return;
    uint32_t a = Device->GetRenderState(GFXRS_AMBIENT);
    float amb[3] = {((a >> 16) & 255) / 255.0f, ((a >> 8) & 255) / 255.0f, (a & 255) / 255.0f};
    for (DLight* l : MainLight)
        if (l) amb[0] += l->Light.Ambient.r, amb[1] += l->Light.Ambient.g, amb[2] += l->Light.Ambient.b;
    float c40[4] = {amb[0] * m.Ambient.r + m.Emissive.r, amb[1] * m.Ambient.g + m.Emissive.g,
                    amb[2] * m.Ambient.b + m.Emissive.b, m.Diffuse.a};
    Device->SetVertexShaderConstantF(40, c40, 1);
    Device->SetPixelShaderConstantF(0, c40, 1);
    auto mul = [](const GfxColorValue& x, const GfxColorValue& y, float* o) {
        o[0] = x.r * y.r, o[1] = x.g * y.g, o[2] = x.b * y.b, o[3] = x.a * y.a;
    };
    for (int i = 0; i < 2; ++i) {
        float d[4] = {0, 0, 0, 0}, s[4] = {0, 0, 0, 0};
        if (MainLight[i]) {
            mul(MainLight[i]->Light.Diffuse, m.Diffuse, d);
            mul(MainLight[i]->Light.Specular, m.Specular, s);
        }
        // With the directions from PickMainLights, each light fills three registers in a row, 41
        // to 43 and 44 to 46. A missing light sends zeros and so adds nothing.
        Device->SetVertexShaderConstantF(i == 0 ? 42 : 45, d, 1);
        Device->SetVertexShaderConstantF(i == 0 ? 43 : 46, s, 1);
        Device->SetPixelShaderConstantF(i == 0 ? 1 : 3, d, 1);
        Device->SetPixelShaderConstantF(i == 0 ? 2 : 4, s, 1);
    }
    float c50[4] = {0, 0, 0, m.Power};
    Device->SetVertexShaderConstantF(50, c50, 1);
}

// ============================================================================
// Resources, caches and video memory
// ============================================================================

IDirect3DVertexBuffer* DSpace::CreateVertexBuffer(uint32_t fvf, uint32_t vertexSize, uint32_t count, uint32_t flags,
                                                  uint32_t usage) {
    (void)flags;
    // A buffer without usage flags goes to the managed pool, where its contents survive a reset.
    // Others go to the default pool and come back empty, so their owner must refill them. The
    // caller gets the wrapper with one share and gives it up with Release.
    uint32_t pool = (usage == 0 && ManagedResources) ? GFXPOOL_MANAGED : GFXPOOL_DEFAULT;
    GfxBuffer* b = nullptr;
    GfxResult hr = CreateWithRetry([&] { return Device->CreateVertexBuffer(vertexSize * count, usage, fvf, pool, &b); });
    DS_CHECK(hr, "hr");
    if (!b) return nullptr;
    auto* w = new IDirect3DVertexBuffer(this, b);
    if (pool == GFXPOOL_MANAGED) Device->PreLoad(b);
    return w;
}

IDirect3DIndexBuffer* DSpace::CreateIndexBuffer(uint32_t count, uint32_t flags, uint32_t usage) {
    (void)flags;
    uint32_t pool = (usage == 0 && ManagedResources) ? GFXPOOL_MANAGED : GFXPOOL_DEFAULT;
    GfxBuffer* b = nullptr;
    // Indices are 16-bit, hence two bytes each.
    GfxResult hr = CreateWithRetry([&] { return Device->CreateIndexBuffer(2 * count, usage, pool, &b); });
    DS_CHECK(hr, "hr");
    if (!b) return nullptr;
    auto* w = new IDirect3DIndexBuffer(this, b);
    if (pool == GFXPOOL_MANAGED) Device->PreLoad(b);
    return w;
}

GfxResult DSpace::LockVertexBuffer(IDirect3DVertexBuffer* vb, uint32_t offset, uint32_t size, void** data,
                                   uint32_t flags, const char* expression) {
    // A missing wrapper, or one whose buffer is gone after a device loss, gives an error code and
    // leaves data untouched, so callers must check the result.
    GfxResult hr = vb && vb->Buffer ? vb->Buffer->Lock(offset, size, data, flags) : GFXERR_INVALIDCALL;
    DS_CHECK(hr, expression);
    return hr;
}

GfxResult DSpace::LockIndexBuffer(IDirect3DIndexBuffer* ib, uint32_t offset, uint32_t size, void** data,
                                  uint32_t flags, const char* expression) {
    GfxResult hr = ib && ib->Buffer ? ib->Buffer->Lock(offset, size, data, flags) : GFXERR_INVALIDCALL;
    DS_CHECK(hr, expression);
    return hr;
}

// Frees unreferenced entries from the least recently used end until the sum fits. Entries in use
// count but are skipped, so the result can stay above the budget: with 50 in use, then 40 and 30,
// and a budget of 100, the 40 goes and 80 remains. The subtraction is capped so that the unsigned
// sum cannot wrap.
static uint32_t TrimList(DCacheList& list, uint32_t budget) {
    uint32_t sum = 0;
    for (DCacheItem* i = list.First; i; i = i->CacheNext) sum += i->CacheBytes();
    for (DCacheItem* i = list.First; i && sum > budget;) {
        DCacheItem* next = i->CacheNext;
        if (i->CacheReferences() <= 0) {
            sum -= std::min(sum, i->CacheBytes());
            i->CacheDestroy();
        }
        i = next;
    }
    return sum;
}

void DSpace::TrimCaches() {
    MeshTotal = TrimList(Meshes, MeshBudget);
    TextureTotal = TrimList(Textures, TextureBudget);
}

void DSpace::TrimMeshCache() { MeshTotal = TrimList(Meshes, MeshBudget); }

// Budgets of 0 make the trim drop what nobody references; the real budgets are put back before the
// device evicts its managed copies.
void DSpace::FlushCaches() {
    uint32_t mb = MeshBudget, tb = TextureBudget;
    MeshBudget = TextureBudget = 0;
    TrimCaches();
    MeshBudget = mb;
    TextureBudget = tb;
    Device->EvictManagedResources();
}

// Frees memory in stages; the caller starts step at 0 and keeps it between calls. The first call
// flushes the caches. Each later one takes the bump maps from the mesh that holds the most,
// passing over meshes still loading, and flushes again. False means there is nothing more to give
// up, so a retry would not help.
bool DSpace::FreeVideoMemory(int& step) {
    if (step == 0) {
        FlushCaches();
        step = 1;
        return true;
    }
    DCacheItem* pick = nullptr;
    for (DCacheItem* i = Meshes.First; i; i = i->CacheNext)
        if (!i->CacheLoading() && i->BumpMapBytes() > 0 && (!pick || i->BumpMapBytes() > pick->BumpMapBytes()))
            pick = i;
    if (!pick) return false;
    pick->ReleaseBumpMaps();
    FlushCaches();
    return true;
}

GfxResult DSpace::CreateRenderTarget(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out) {
    return CreateWithRetry([&] { return Device->CreateRenderTarget(w, h, f, out); });
}

GfxResult DSpace::CreateImageSurface(uint32_t w, uint32_t h, GfxFormat f, GfxSurface** out) {
    return CreateWithRetry([&] { return Device->CreateOffscreenPlainSurface(w, h, f, out); });
}

// One mip level in the default pool, so the owner must release the texture on loss and make it
// again after the reset.
GfxResult DSpace::CreateTargetTexture(uint32_t w, uint32_t h, uint32_t usage, GfxFormat f, GfxTexture** out) {
    return CreateWithRetry([&] { return Device->CreateTexture(w, h, 1, usage, f, GFXPOOL_DEFAULT, out); });
}
