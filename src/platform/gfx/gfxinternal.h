#pragma once
// Inside of the graphics device: shared by its source files only.

#include <epoxy/gl.h>

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gfx/gfxdevice.h"

// One attribute of the current vertex layout.
struct GfxAttrib {
    int location;  // 0 pos, 1 normal, 2 colour 0, 3 colour 1, 4 point size, 5 tangent, 6 binormal, 7+k texcoord k
    int size;      // components; GL_BGRA for colours
    GLenum type;
    bool normalized;
    uint32_t offset;
};
struct GfxLayout {
    std::vector<GfxAttrib> attribs;
    bool pretransformed = false;
    bool hasNormal = false, hasDiffuse = false, hasSpecular = false, hasPSize = false;
    int texSets = 0;
    int texDims[8] = {};
};
GfxLayout GfxLayoutFromFvf(uint32_t fvf);
GfxLayout GfxLayoutFromDecl(const std::vector<GfxVertexElement>& e);

// Pixel format facts: memory layout and the GL upload.
struct GfxFormatInfo {
    GfxFormat format;
    uint32_t bits;        // per pixel; DXT: per pixel of a 4x4 block (4 or 8)
    bool compressed;
    bool alpha;
    bool depth;
    GLenum internal;      // GL internal format
    GLenum glFormat, glType;  // upload of the converted level
    int convert;          // 0 upload as is, 1 A8R3G3B2 -> BGRA8, 2 L6V5U5 -> RGBA32F, 3 DXT decode -> RGBA8
    GLint swizzle[4];
    bool renderable;
};
const GfxFormatInfo* GfxFindFormat(GfxFormat f);
// Converts one level in memory layout into what the GL upload of the info
// takes (convert != 0); returns the converted bytes.
std::vector<uint8_t> GfxConvertLevel(const GfxFormatInfo& fi, const uint8_t* src, uint32_t w, uint32_t h,
                                     uint32_t pitch);

// Keys of the generated programs. Both are plain byte records compared as
// strings.
struct GfxVsKey {
    uint8_t program;  // 1 = user program (id below), 0 = fixed function
    uint32_t programId;
    uint8_t pretransformed, hasNormal, hasDiffuse, hasSpecular, hasPSize, texSets;
    uint8_t texDims[8];
    uint8_t lighting, lightCount, lightTypes[8];
    uint8_t specular, localViewer, normalize, colorVertex, matSrc[4];
    uint8_t fogSource;  // 0 none, 1 specular alpha, 2 exp, 3 exp2, 4 linear
    uint32_t tci[8];
    uint16_t ttf[8];
    uint8_t pointScale;
    uint8_t flat;  // flat shade mode: colours not interpolated
    uint8_t clipMask;  // user clip planes written (bits 0..5)
};
struct GfxPsStageKey {
    uint8_t colorOp, colorArg[3], alphaOp, alphaArg[3], result;
    uint8_t sampler;  // 0 none, 1 2D, 2 cube, 3 shadow
    uint8_t projected;  // 0 or the component (1..4) that divides
};
struct GfxPsKey {
    uint8_t program;
    uint32_t programId;
    uint8_t stages;
    GfxPsStageKey stage[8];
    uint8_t specular, pointSprite;
    uint8_t flat;
};
struct GfxGsKey {
    uint8_t wrap[8];
    uint8_t flat;
    uint8_t clipMask;
};

std::string GfxVertexSource(const GfxVsKey& k, const std::string* programBody);
std::string GfxPixelSource(const GfxPsKey& k, const std::string* programBody);
std::string GfxGeometrySource(const GfxGsKey& k);

// A linked program with its uniform locations and the versions of the
// uniform groups it last received.
struct GfxLinked {
    GLuint prog = 0;
    GLint uPosFix = -1, uViewportPT = -1, uWorldView = -1, uWVP = -1, uNormalMat = -1, uTexMat = -1;
    GLint uLD = -1, uLS = -1, uLA = -1, uLP = -1, uLDir = -1, uLAtt = -1, uLSpot = -1;
    GLint uMD = -1, uMA = -1, uMS = -1, uME = -1, uMatPower = -1, uGlobalAmbient = -1;
    GLint uPoint = -1, uPointScale = -1, uFogV = -1;
    GLint uBumpMat = -1, uBumpL = -1, uClip = -1;
    GLint vc = -1, pc = -1, uTFactor = -1, uFogColor = -1, uFogParams = -1, uAlphaTest = -1, uSprite = -1;
    enum { G_POS, G_XFORM, G_LIGHT, G_MAT, G_TEXMAT, G_POINT, G_VC, G_PC, G_FRAG, G_COUNT };
    uint32_t seen[G_COUNT] = {};
};

// The states a draw is made with, as DeferDrawsInto keeps them with a draw.
struct GfxDrawStates {
    uint32_t rs[GFXRS_COUNT];
    uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT];
    uint32_t ss[GFX_MAX_STAGES][GFXSAMP_COUNT];
    GfxTexture* tex[GFX_MAX_STAGES];
    GfxMatrix world, view, proj, texm[GFX_MAX_STAGES];
    GfxMaterial material;
    GfxLight lights[GFX_MAX_LIGHT_SLOTS];
    bool lightOn[GFX_MAX_LIGHT_SLOTS];
    GfxViewport vp;
    GfxRect scissor;
    GfxSurface* rt;
    GfxSurface* ds;
    uint32_t fvf;
    float clipPlane[6][4];
    GfxVertexDecl* decl;
    GfxProgram* vprog;
    GfxProgram* pprog;
    float vc[GFX_VS_CONSTANTS][4];
    float pc[GFX_PS_CONSTANTS][4];
    GfxBuffer* vb;
    uint32_t vbOffset, vbStride;
    GfxBuffer* ib;
    // A reference to every object named (kept alive until drawn), or none.
    void Hold() const;
    void LetGo() const;
    bool Reads(const GfxResource* r) const;
};

// A draw or clear kept for later (GfxDevice::DeferDrawsInto).
struct GfxKeptDraw {
    enum Kind : uint8_t { Clear, Draw, DrawIndexed, DrawUser, DrawIndexedUser } kind;
    GfxKeptDraw(Kind k, uint32_t type_, uint32_t start_, uint32_t count_)
        : kind(k), type(type_), start(start_), count(count_) {}
    uint32_t type, start, count, minIndex = 0, vertices = 0, stride = 0;
    int32_t base = 0;
    float z = 0;
    std::vector<uint8_t> data;  // the user's vertices
    std::vector<uint16_t> indices;
    std::unique_ptr<GfxDrawStates> states;
};

struct GfxDeviceImpl {
    GfxDevice* self = nullptr;
    bool null = false;
    GfxCaps caps;
    GfxHost host;
    int bbW = 0, bbH = 0;
    bool vsync = false;
    bool lost = false;
    GfxResource* resHead = nullptr;
    uint64_t vramLimit = 0, vramUsed = 0;
    GfxSurface* hostSurface = nullptr;  // device-owned
    GfxSurface* autoDepth = nullptr;    // device-owned
    GfxStatistics stats;

    // states
    uint32_t rs[GFXRS_COUNT] = {};
    uint32_t tss[GFX_MAX_STAGES][GFXTSS_COUNT] = {};
    uint32_t ss[GFX_MAX_STAGES][GFXSAMP_COUNT] = {};
    GfxTexture* tex[GFX_MAX_STAGES] = {};
    GfxMatrix world, view, proj, texm[GFX_MAX_STAGES];
    GfxMaterial material{};
    GfxLight lights[GFX_MAX_LIGHT_SLOTS] = {};
    bool lightOn[GFX_MAX_LIGHT_SLOTS] = {};
    GfxViewport vp{};
    GfxRect scissor{};
    GfxSurface* rt = nullptr;  // referenced
    GfxSurface* ds = nullptr;  // referenced
    uint32_t fvf = 0;
    float clipPlane[6][4] = {};
    uint8_t clipEnabled = 0;  // GL_CLIP_DISTANCEi switched on
    GfxVertexDecl* decl = nullptr;
    GfxProgram* vprog = nullptr;
    GfxProgram* pprog = nullptr;
    float vc[GFX_VS_CONSTANTS][4] = {};
    float pc[GFX_PS_CONSTANTS][4] = {};
    GfxBuffer* vb = nullptr;
    uint32_t vbOffset = 0, vbStride = 0;
    GfxBuffer* ib = nullptr;
    uint32_t nextProgramId = 1;

    // change tracking
    uint32_t ver[GfxLinked::G_COUNT] = {};
    bool keyDirty = true, glStateDirty = true, layoutDirty = true, fbDirty = true, texDirty = true;
    GfxLayout layout;

    // GL objects
    GLuint vao = 0, upVB = 0, upIB = 0;
    uint32_t upVBSize = 0, upIBSize = 0;
    std::unordered_map<std::string, GfxLinked> programs;
    GfxLinked* current = nullptr;
    std::string currentKey;
    uint8_t currentPrimClass = 255;
    std::unordered_map<uint64_t, GLuint> samplers;
    GLuint boundSampler[GFX_MAX_STAGES] = {};
    GLuint boundTex[GFX_MAX_STAGES] = {};
    GLenum boundTarget[GFX_MAX_STAGES] = {};
    struct Fbo {
        GfxSurface* rt;
        GfxSurface* ds;
        GLuint name;
    };
    std::vector<Fbo> fbos;
    GLuint currentFbo = 0;
    bool flipped = true;  // current target stores row 0 at the top
    uint16_t gamma[3][256] = {};
    bool gammaIdentity = true;
    GLuint gammaProg = 0, gammaTex = 0;
    bool anisoExt = false;
    bool mirrorClampExt = false;  // GL_MIRROR_CLAMP_TO_EDGE available
    uint32_t unbuiltLogged = 0;   // bits of GfxUnbuilt already reported
    void NotBuilt(uint32_t bit, const char* what);
    bool attribOn[15] = {};
    // Draws into deferTarget are kept in `kept` until drawn in their order.
    GfxSurface* deferTarget = nullptr;  // not referenced: forgotten with it
    std::vector<GfxKeptDraw> kept;
    bool replaying = false;
    int activeQueries = 0;  // a query counts the samples of draws made now
    bool Keeps() const { return deferTarget && rt == deferTarget && !replaying && activeQueries == 0; }
    std::unique_ptr<GfxDrawStates> CaptureStates() const;
    void RestoreStates(const GfxDrawStates& s);
    void Keep(GfxKeptDraw&& k);
    void DrawKept();
    bool KeptRead(const GfxResource* r) const;
    // Before a draw or clear that is not kept: the kept ones go first when
    // it draws into what they read or reads what they draw into.
    void DrawKeptUnder();
    uint64_t glCache[24] = {};
    bool glCacheValid = false;

    // helpers (gfxdevice.cpp)
    void InstallDefaultStates();
    GfxResult Account(uint64_t bytes);
    void Unaccount(uint64_t bytes);
    void Link(GfxResource* r);
    void Unlink(GfxResource* r);
    void ForgetSurface(GfxSurface* s);
    void ForgetTexture(GfxTexture* t);
    void ForgetBuffer(GfxBuffer* b);
    bool PrepareDraw(uint32_t primType);
    void ApplyGlState();
    void ApplyFramebuffer();
    void ApplyLayout(GLuint buffer, uint32_t offset, uint32_t stride);
    void ApplyTextures();
    void ApplyUniforms(GfxLinked& l);
    GfxLinked* SelectProgram(uint8_t primClass);
    void BuildVsKey(GfxVsKey& k);
    void BuildPsKey(GfxPsKey& k);
    GLuint SamplerFor(uint32_t stage, bool depth);
    void MakeResident(GfxBuffer* b);
    void MakeResident(GfxTexture* t);
    void AllocateGlTexture(GfxTexture* t);
    void UploadLevel(GfxTexture* t, uint32_t face, uint32_t level);
    GLuint FboFor(GfxSurface* rt, GfxSurface* ds);
    static void CreateDeviceSurfaces(GfxDeviceImpl& d);
    static void GammaCopy(GfxDeviceImpl& d, GfxSurface* src, GfxSurface* dst);
    static GfxResult NewBuffer(GfxDevice* dev, GfxDeviceImpl& d, bool index, uint32_t bytes, uint32_t usage,
                               uint32_t fvf, uint32_t pool, GfxBuffer** out);
    // A side the device can make: 1 to its maximum (a negative int passed
    // as unsigned is beyond any maximum).
    static bool SideOk(int64_t side, int maximum) { return side >= 1 && side <= int64_t(maximum); }
    static GfxResult NewTexture(GfxDevice* dev, GfxDeviceImpl& d, bool cube, uint32_t w, uint32_t h, uint32_t levels,
                                uint32_t usage, GfxFormat f, uint32_t pool, GfxTexture** out);
    static GfxResult NewRenderBuffer(GfxDevice* dev, GfxDeviceImpl& d, uint32_t w, uint32_t h, GfxFormat f,
                                     bool depth, GfxSurface** out);
    static GfxResult NewProgram(GfxDevice* dev, GfxDeviceImpl& d, bool pixel, const char* body, GfxProgram** out,
                                std::string* log);
};

GLuint GfxCompile(GLenum type, const std::string& src, std::string* log);
