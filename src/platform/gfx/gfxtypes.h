/*
 * Supplies the plain structs, numeric codes and small inline helpers that callers and the graphics
 * device exchange. Settings are pairs of a state code and a uint32_t value, so a float travels
 * through GfxFloatBits and comes back through GfxBitsFloat. Some enumerations are running numbers
 * to compare whole, others are bits to combine, and a few pack a number and flags into one word.
 * The numbers are a contract with stored data, so a code must keep its value even when its name
 * changes.
 */
#pragma once
// Types and constants of the graphics device layer (gfxdevice.h). The device
// keeps the conventions the game's renderer was written for: row vectors,
// left-handed spaces, clip depth 0..1, 0xAARRGGBB colours, and the numeric
// codes of render states, formats and vertex formats that the engine's data
// and tables carry (vertex format codes, pixel format numbers, result codes).

#include <cmath>
#include <cstdint>

// ---- Result codes (negative = failure) -------------------------------------
using GfxResult = int32_t;
// Failure is r < 0. Testing r != GFX_OK instead would also take GFX_FALSE for an error.
constexpr GfxResult GFX_OK = 0;
constexpr GfxResult GFX_FALSE = 1;  // a query whose data is not ready yet
// The literal has its top bit set and does not fit int32_t as a positive number; the cast makes it
// negative, here -2005532292.
constexpr GfxResult GFXERR_OUTOFVIDEOMEMORY = int32_t(0x8876017Cu);
constexpr GfxResult GFXERR_WRONGTEXTUREFORMAT = int32_t(0x88760818u);
constexpr GfxResult GFXERR_DEVICELOST = int32_t(0x88760868u);
constexpr GfxResult GFXERR_DEVICENOTRESET = int32_t(0x88760869u);
constexpr GfxResult GFXERR_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr GfxResult GFXERR_INVALIDCALL = int32_t(0x8876086Cu);
// Its upper half is 0x8007, not the 0x8876 of the other failures, so a test on the upper half
// would not recognise every failure.
constexpr GfxResult GFXERR_OUTOFMEMORY = int32_t(0x8007000Eu);
const char* GfxResultName(GfxResult r);
const char* GfxResultDescription(GfxResult r);

// ---- Small maths -------------------------------------------------------------
struct GfxVector3 {
    float x, y, z;
};
struct GfxVector4 {
    float x, y, z, w;
};
struct GfxColorValue {
    // Red comes first in memory, whereas a packed 0xAARRGGBB colour has blue in its lowest byte.
    // The two cannot be copied onto each other.
    float r, g, b, a;
};
// 4 x 4, row-vector convention: a point p is transformed as p x M.
struct GfxMatrix {
    // Indexed m[row][column]. With row vectors a translation sits in the fourth row, m[3][0] to
    // m[3][2].
    float m[4][4];
    static GfxMatrix Identity() {
        GfxMatrix r{};
        r.m[0][0] = r.m[1][1] = r.m[2][2] = r.m[3][3] = 1.0f;
        return r;
    }
};
// With row vectors p x (a * b) equals (p x a) x b, so the left factor acts first: world * view *
// projection takes a model point to clip space. Swapping the operands changes the result.
inline GfxMatrix operator*(const GfxMatrix& a, const GfxMatrix& b) {
    GfxMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}
// Transposing turns a matrix for row vectors into the matching one for column vectors.
GfxMatrix GfxTranspose(const GfxMatrix& a);
// Inverse of a general 4 x 4; a singular matrix gives the identity and
// *ok = false.
GfxMatrix GfxInverse(const GfxMatrix& a, bool* ok = nullptr);
GfxVector4 GfxTransform(const GfxVector4& v, const GfxMatrix& m);

struct GfxViewport {
    uint32_t X, Y, Width, Height;
    float MinZ, MaxZ;
};
struct GfxRect {
    int32_t left, top, right, bottom;
};

// ---- Lights and materials ----------------------------------------------------
enum : uint32_t { GFXLIGHT_POINT = 1, GFXLIGHT_SPOT = 2, GFXLIGHT_DIRECTIONAL = 3 };
struct GfxLight {
    // One of the GFXLIGHT_ codes. They start at 1, so a zero-filled light has no valid type yet.
    uint32_t Type;
    GfxColorValue Diffuse, Specular, Ambient;
    GfxVector3 Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct GfxMaterial {
    // Ambient comes before Specular here but after it in GfxLight, so a brace initialiser written
    // for one puts the colours in the wrong members of the other.
    GfxColorValue Diffuse, Ambient, Specular, Emissive;
    float Power;
};
constexpr int GFX_MAX_LIGHT_SLOTS = 100;  // slots a device holds
constexpr int GFX_MAX_ACTIVE_LIGHTS = 8;  // enabled lights that light a draw
// The wrap states and texture transforms also come in runs of eight. A larger value would run past
// them: GFXRS_WRAP0 + 9 is 137, which is GFXRS_LIGHTING.
constexpr int GFX_MAX_STAGES = 8;
constexpr int GFX_VS_CONSTANTS = 96;
constexpr int GFX_PS_CONSTANTS = 32;

// ---- Render states ----------------------------------------------------------
enum GfxRenderState : uint32_t {
    GFXRS_ZENABLE = 7,
    GFXRS_FILLMODE = 8,
    GFXRS_SHADEMODE = 9,
    GFXRS_ZWRITEENABLE = 14,
    GFXRS_ALPHATESTENABLE = 15,
    GFXRS_SRCBLEND = 19,
    GFXRS_DESTBLEND = 20,
    GFXRS_CULLMODE = 22,
    GFXRS_ZFUNC = 23,
    GFXRS_ALPHAREF = 24,
    GFXRS_ALPHAFUNC = 25,
    GFXRS_DITHERENABLE = 26,
    GFXRS_ALPHABLENDENABLE = 27,
    GFXRS_FOGENABLE = 28,
    GFXRS_SPECULARENABLE = 29,
    GFXRS_FOGCOLOR = 34,
    GFXRS_FOGTABLEMODE = 35,
    GFXRS_FOGSTART = 36,  // float bits
    GFXRS_FOGEND = 37,    // float bits
    GFXRS_FOGDENSITY = 38,  // float bits
    GFXRS_STENCILENABLE = 52,
    GFXRS_STENCILFAIL = 53,
    GFXRS_STENCILZFAIL = 54,
    GFXRS_STENCILPASS = 55,
    GFXRS_STENCILFUNC = 56,
    GFXRS_STENCILREF = 57,
    GFXRS_STENCILMASK = 58,
    GFXRS_STENCILWRITEMASK = 59,
    GFXRS_TEXTUREFACTOR = 60,
    GFXRS_WRAP0 = 128,  // WRAP0..WRAP7 = 128..135: cylindrical wrap of coordinate set n
    GFXRS_LIGHTING = 137,
    GFXRS_AMBIENT = 139,
    GFXRS_FOGVERTEXMODE = 140,
    GFXRS_COLORVERTEX = 141,
    GFXRS_LOCALVIEWER = 142,
    GFXRS_NORMALIZENORMALS = 143,
    GFXRS_DIFFUSEMATERIALSOURCE = 145,
    GFXRS_SPECULARMATERIALSOURCE = 146,
    GFXRS_AMBIENTMATERIALSOURCE = 147,
    GFXRS_EMISSIVEMATERIALSOURCE = 148,
    GFXRS_CLIPPLANEENABLE = 152,  // bit n enables user clip plane n
    GFXRS_POINTSIZE = 154,      // float bits
    GFXRS_POINTSIZE_MIN = 155,  // float bits
    GFXRS_POINTSPRITEENABLE = 156,
    GFXRS_POINTSCALEENABLE = 157,
    GFXRS_POINTSCALE_A = 158,  // float bits
    GFXRS_POINTSCALE_B = 159,
    GFXRS_POINTSCALE_C = 160,
    GFXRS_POINTSIZE_MAX = 166,  // float bits
    GFXRS_COLORWRITEENABLE = 168,
    GFXRS_BLENDOP = 171,
    GFXRS_SCISSORTESTENABLE = 174,
    GFXRS_SLOPESCALEDEPTHBIAS = 175,  // float bits
    // The counter-clockwise set has its own operations and comparison but no reference or masks,
    // so both faces share GFXRS_STENCILREF, GFXRS_STENCILMASK and GFXRS_STENCILWRITEMASK.
    GFXRS_TWOSIDEDSTENCILMODE = 185,
    GFXRS_CCW_STENCILFAIL = 186,
    GFXRS_CCW_STENCILZFAIL = 187,
    GFXRS_CCW_STENCILPASS = 188,
    GFXRS_CCW_STENCILFUNC = 189,
    GFXRS_DEPTHBIAS = 195,  // float bits
    // Greater than every state above, so an array of this size can be indexed by the state code
    // itself, with unused entries in the gaps.
    GFXRS_COUNT = 210
};

enum : uint32_t { GFXFILL_POINT = 1, GFXFILL_WIREFRAME = 2, GFXFILL_SOLID = 3 };
enum : uint32_t { GFXSHADE_FLAT = 1, GFXSHADE_GOURAUD = 2 };
// No culling is 1, not 0, so a zero-filled state table does not mean that culling is off.
enum : uint32_t { GFXCULL_NONE = 1, GFXCULL_CW = 2, GFXCULL_CCW = 3 };
enum : uint32_t {
    // Less 1, a code is three bits: 1 passes less, 2 equal, 4 greater. GFXCMP_NOTEQUAL is 6, and 6
    // - 1 = 5 = less + greater; GFXCMP_ALWAYS gives 7, all three.
    GFXCMP_NEVER = 1, GFXCMP_LESS, GFXCMP_EQUAL, GFXCMP_LESSEQUAL, GFXCMP_GREATER, GFXCMP_NOTEQUAL,
    GFXCMP_GREATEREQUAL, GFXCMP_ALWAYS
};
enum : uint32_t {
    // From GFXBLEND_SRCCOLOR on, each factor is followed by its inverse: GFXBLEND_SRCALPHA is 5
    // and GFXBLEND_INVSRCALPHA is 6.
    GFXBLEND_ZERO = 1, GFXBLEND_ONE, GFXBLEND_SRCCOLOR, GFXBLEND_INVSRCCOLOR, GFXBLEND_SRCALPHA,
    GFXBLEND_INVSRCALPHA, GFXBLEND_DESTALPHA, GFXBLEND_INVDESTALPHA, GFXBLEND_DESTCOLOR, GFXBLEND_INVDESTCOLOR,
    GFXBLEND_SRCALPHASAT
};
enum : uint32_t {
    GFXBLENDOP_ADD = 1, GFXBLENDOP_SUBTRACT, GFXBLENDOP_REVSUBTRACT, GFXBLENDOP_MIN, GFXBLENDOP_MAX
};
enum : uint32_t {
    // INCRSAT and DECRSAT stop at the ends of the stencil range, while INCR and DECR wrap round.
    GFXSTENCILOP_KEEP = 1, GFXSTENCILOP_ZERO, GFXSTENCILOP_REPLACE, GFXSTENCILOP_INCRSAT, GFXSTENCILOP_DECRSAT,
    GFXSTENCILOP_INVERT, GFXSTENCILOP_INCR, GFXSTENCILOP_DECR
};
enum : uint32_t { GFXFOG_NONE = 0, GFXFOG_EXP = 1, GFXFOG_EXP2 = 2, GFXFOG_LINEAR = 3 };
enum : uint32_t { GFXMCS_MATERIAL = 0, GFXMCS_COLOR1 = 1, GFXMCS_COLOR2 = 2 };
enum : uint32_t { GFXWRAP_U = 1, GFXWRAP_V = 2, GFXWRAP_W = 4 };
enum : uint32_t {
    // The bits run red, green, blue, alpha from the lowest, which is not the channel order of a
    // packed 0xAARRGGBB colour. All four together are 15.
    GFXCOLORWRITE_RED = 1, GFXCOLORWRITE_GREEN = 2, GFXCOLORWRITE_BLUE = 4, GFXCOLORWRITE_ALPHA = 8
};

// ---- Texture stages ----------------------------------------------------------
enum GfxStageState : uint32_t {
    GFXTSS_COLOROP = 1,
    GFXTSS_COLORARG1 = 2,
    GFXTSS_COLORARG2 = 3,
    GFXTSS_ALPHAOP = 4,
    GFXTSS_ALPHAARG1 = 5,
    GFXTSS_ALPHAARG2 = 6,
    GFXTSS_BUMPENVMAT00 = 7,  // bump matrix entries: floats as their bits
    GFXTSS_BUMPENVMAT01 = 8,
    GFXTSS_BUMPENVMAT10 = 9,
    GFXTSS_BUMPENVMAT11 = 10,
    GFXTSS_TEXCOORDINDEX = 11,
    GFXTSS_BUMPENVLSCALE = 22,   // luminance scale and offset: floats as their bits
    GFXTSS_BUMPENVLOFFSET = 23,
    GFXTSS_TEXTURETRANSFORMFLAGS = 24,
    GFXTSS_COLORARG0 = 26,
    GFXTSS_ALPHAARG0 = 27,
    GFXTSS_RESULTARG = 28,
    GFXTSS_COUNT = 33
};
enum : uint32_t {
    // The codes count up from 1 by position (GFXTOP_MODULATE is 4, GFXTOP_LERP is 26), so
    // inserting a name in the middle would renumber every one after it.
    GFXTOP_DISABLE = 1, GFXTOP_SELECTARG1, GFXTOP_SELECTARG2, GFXTOP_MODULATE, GFXTOP_MODULATE2X,
    GFXTOP_MODULATE4X, GFXTOP_ADD, GFXTOP_ADDSIGNED, GFXTOP_ADDSIGNED2X, GFXTOP_SUBTRACT, GFXTOP_ADDSMOOTH,
    GFXTOP_BLENDDIFFUSEALPHA, GFXTOP_BLENDTEXTUREALPHA, GFXTOP_BLENDFACTORALPHA, GFXTOP_BLENDTEXTUREALPHAPM,
    GFXTOP_BLENDCURRENTALPHA, GFXTOP_PREMODULATE, GFXTOP_MODULATEALPHA_ADDCOLOR, GFXTOP_MODULATECOLOR_ADDALPHA,
    GFXTOP_MODULATEINVALPHA_ADDCOLOR, GFXTOP_MODULATEINVCOLOR_ADDALPHA, GFXTOP_BUMPENVMAP,
    GFXTOP_BUMPENVMAPLUMINANCE, GFXTOP_DOTPRODUCT3, GFXTOP_MULTIPLYADD, GFXTOP_LERP
};
enum : uint32_t {
    // The low four bits choose the source and the two higher flags modify it: 0x12 is the
    // complement of the texture colour, and 0x12 & GFXTA_SELECTMASK gives 2, GFXTA_TEXTURE. Mask
    // before comparing.
    GFXTA_DIFFUSE = 0, GFXTA_CURRENT = 1, GFXTA_TEXTURE = 2, GFXTA_TFACTOR = 3, GFXTA_SPECULAR = 4,
    GFXTA_TEMP = 5, GFXTA_SELECTMASK = 15, GFXTA_COMPLEMENT = 0x10, GFXTA_ALPHAREPLICATE = 0x20
};
// Texture coordinate index: low word = coordinate set, high word = generation.
enum : uint32_t {
    // The high word is a number, not a set of bits: 0x30000 is the reflection vector, not normal
    // and position together. So 0x20001 splits into set 1 and 0x20000, and the high part must be
    // compared whole.
    GFXTCI_PASSTHRU = 0, GFXTCI_CAMERASPACENORMAL = 0x10000, GFXTCI_CAMERASPACEPOSITION = 0x20000,
    GFXTCI_CAMERASPACEREFLECTIONVECTOR = 0x30000, GFXTCI_SPHEREMAP = 0x40000
};
enum : uint32_t {
    // The count is a number in the low bits and GFXTTFF_PROJECTED a flag beside it: 259 means
    // three components, projected.
    GFXTTFF_DISABLE = 0, GFXTTFF_COUNT1 = 1, GFXTTFF_COUNT2 = 2, GFXTTFF_COUNT3 = 3, GFXTTFF_COUNT4 = 4,
    GFXTTFF_PROJECTED = 256
};

// ---- Samplers ----------------------------------------------------------------
enum GfxSamplerState : uint32_t {
    GFXSAMP_ADDRESSU = 1,
    GFXSAMP_ADDRESSV = 2,
    GFXSAMP_ADDRESSW = 3,
    GFXSAMP_BORDERCOLOR = 4,
    GFXSAMP_MAGFILTER = 5,
    GFXSAMP_MINFILTER = 6,
    GFXSAMP_MIPFILTER = 7,
    GFXSAMP_MIPMAPLODBIAS = 8,
    GFXSAMP_MAXMIPLEVEL = 9,
    GFXSAMP_MAXANISOTROPY = 10,
    GFXSAMP_COUNT = 14
};
enum : uint32_t {
    GFXTADDRESS_WRAP = 1, GFXTADDRESS_MIRROR, GFXTADDRESS_CLAMP, GFXTADDRESS_BORDER, GFXTADDRESS_MIRRORONCE
};
enum : uint32_t { GFXTEXF_NONE = 0, GFXTEXF_POINT, GFXTEXF_LINEAR, GFXTEXF_ANISOTROPIC };

// ---- Transforms ----------------------------------------------------------------
enum GfxTransformState : uint32_t {
    GFXTS_VIEW = 2,
    GFXTS_PROJECTION = 3,
    GFXTS_TEXTURE0 = 16,  // TEXTURE0..TEXTURE7 = 16..23
    // Lies far above the other codes, so a table indexed directly by transform would need 257
    // entries.
    GFXTS_WORLD = 256
};

// ---- Primitives, clears, locks, pools, usages --------------------------------
enum : uint32_t {
    // Ten triangles take 30 vertices as a list but 12 as a strip or a fan, since after the first
    // triangle each vertex adds another.
    GFXPT_POINTLIST = 1, GFXPT_LINELIST, GFXPT_LINESTRIP, GFXPT_TRIANGLELIST, GFXPT_TRIANGLESTRIP,
    GFXPT_TRIANGLEFAN
};
enum : uint32_t { GFXCLEAR_TARGET = 1, GFXCLEAR_ZBUFFER = 2, GFXCLEAR_STENCIL = 4 };
enum : uint32_t { GFXLOCK_READONLY = 0x10, GFXLOCK_NOOVERWRITE = 0x1000, GFXLOCK_DISCARD = 0x2000 };
// Pools exclude one another and are compared whole; the usages below are bits that may be
// combined.
enum : uint32_t { GFXPOOL_DEFAULT = 0, GFXPOOL_MANAGED = 1, GFXPOOL_SYSTEMMEM = 2, GFXPOOL_SCRATCH = 3 };
enum : uint32_t {
    GFXUSAGE_RENDERTARGET = 1, GFXUSAGE_DEPTHSTENCIL = 2, GFXUSAGE_WRITEONLY = 8, GFXUSAGE_DYNAMIC = 0x200
};
enum : uint32_t {
    // Halving the face number gives the axis and the lowest bit the sign: face 3 is axis 1,
    // negative, so negative Y.
    GFXCUBE_POSITIVE_X = 0, GFXCUBE_NEGATIVE_X, GFXCUBE_POSITIVE_Y, GFXCUBE_NEGATIVE_Y, GFXCUBE_POSITIVE_Z,
    GFXCUBE_NEGATIVE_Z
};

// ---- Pixel formats -----------------------------------------------------------
constexpr uint32_t GfxFourCC(char a, char b, char c, char d) {
    // Each char goes through uint8_t first, because a negative char would otherwise spread its
    // sign over the higher bytes. The first character lands in the lowest byte: DXT1 becomes
    // 0x31545844.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// In the packed colour names the channels run from the highest bits to the lowest, so A8R8G8B8 has
// blue lowest and A16B16G16R16 has red lowest.
enum GfxFormat : uint32_t {
    GFXFMT_UNKNOWN = 0,
    GFXFMT_R8G8B8 = 20,
    GFXFMT_A8R8G8B8 = 21,
    GFXFMT_X8R8G8B8 = 22,
    GFXFMT_R5G6B5 = 23,
    GFXFMT_X1R5G5B5 = 24,
    GFXFMT_A1R5G5B5 = 25,
    GFXFMT_A4R4G4B4 = 26,
    GFXFMT_A8 = 28,
    GFXFMT_A8R3G3B2 = 29,
    GFXFMT_A16B16G16R16 = 36,
    GFXFMT_P8 = 41,
    GFXFMT_L8 = 50,
    GFXFMT_A8L8 = 51,
    GFXFMT_V8U8 = 60,
    GFXFMT_L6V5U5 = 61,
    GFXFMT_D32 = 71,
    GFXFMT_D24S8 = 75,
    GFXFMT_D24X8 = 77,
    GFXFMT_D16 = 80,
    GFXFMT_R16F = 111,
    GFXFMT_G16R16F = 112,
    GFXFMT_A16B16G16R16F = 113,
    GFXFMT_R32F = 114,
    GFXFMT_G32R32F = 115,
    GFXFMT_A32B32G32R32F = 116,
    // These values are character codes in the hundreds of millions, so a lookup table indexed by
    // format cannot hold them.
    GFXFMT_DXT1 = GfxFourCC('D', 'X', 'T', '1'),
    GFXFMT_DXT2 = GfxFourCC('D', 'X', 'T', '2'),
    GFXFMT_DXT3 = GfxFourCC('D', 'X', 'T', '3'),
    GFXFMT_DXT4 = GfxFourCC('D', 'X', 'T', '4'),
    GFXFMT_DXT5 = GfxFourCC('D', 'X', 'T', '5'),
};
enum GfxResourceType : uint32_t { GFXRTYPE_SURFACE = 1, GFXRTYPE_TEXTURE = 3, GFXRTYPE_CUBETEXTURE = 5 };

// ---- Vertex formats (fixed-function format codes) ---------------------------
enum : uint32_t {
    // The position is a field, to be compared after GFXFVF_POSITION_MASK, while normal, size and
    // colours are single bits. Code 0x152 is position, normal, diffuse and one two-component
    // texture set: 12 + 12 + 4 + 8 = 36 bytes.
    GFXFVF_XYZ = 0x002,
    GFXFVF_XYZRHW = 0x004,
    GFXFVF_POSITION_MASK = 0x00E,
    GFXFVF_NORMAL = 0x010,
    GFXFVF_PSIZE = 0x020,
    GFXFVF_DIFFUSE = 0x040,
    GFXFVF_SPECULAR = 0x080,
    GFXFVF_TEXCOUNT_MASK = 0xF00,
    GFXFVF_TEXCOUNT_SHIFT = 8,
};
// Components of texture coordinate set i: bits 16 + 2i: 0 -> 2, 1 -> 3, 2 -> 4, 3 -> 1.
constexpr uint32_t GfxFvfTexCoordSize3(int set) { return 1u << (16 + 2 * set); }
// Bytes per vertex of a format code; 0 for codes this device does not take.
uint32_t GfxFvfSize(uint32_t fvf);

// Vertex declarations: one element per attribute of stream 0.
enum : uint8_t {
    // Type t from 0 to 3 holds t + 1 floats, so GFXDECLTYPE_FLOAT3 (2) takes 12 bytes; the packed
    // colour takes 4.
    GFXDECLTYPE_FLOAT1 = 0, GFXDECLTYPE_FLOAT2, GFXDECLTYPE_FLOAT3, GFXDECLTYPE_FLOAT4, GFXDECLTYPE_D3DCOLOR,
    GFXDECLTYPE_UNUSED = 17
};
enum : uint8_t {
    GFXDECLUSAGE_POSITION = 0, GFXDECLUSAGE_NORMAL = 3, GFXDECLUSAGE_PSIZE = 4, GFXDECLUSAGE_TEXCOORD = 5,
    GFXDECLUSAGE_TANGENT = 6, GFXDECLUSAGE_BINORMAL = 7, GFXDECLUSAGE_COLOR = 10
};
struct GfxVertexElement {
    // The members fill eight bytes without padding.
    uint16_t Stream;  // 0xFF ends the list
    uint16_t Offset;
    uint8_t Type, Method, Usage, UsageIndex;
};
// An element array carries no count, so a reader finds its end only by this entry, which must come
// last.
constexpr GfxVertexElement GFXDECL_END = {0xFF, 0, GFXDECLTYPE_UNUSED, 0, 0, 0};

// Copies the bytes instead of converting the number: 1.0f gives 0x3F800000, not 1. Copying also
// avoids reading a float through an integer pointer, which the language's aliasing rules forbid.
inline uint32_t GfxFloatBits(float f) {
    uint32_t u;
    __builtin_memcpy(&u, &f, 4);
    return u;
}
// The reverse of GfxFloatBits. The argument must already be a bit pattern: 0x3F000000 gives 0.5,
// but a plain 1 gives a number close to zero.
inline float GfxBitsFloat(uint32_t u) {
    float f;
    __builtin_memcpy(&f, &u, 4);
    return f;
}
