// GLSL generation: the fixed-function pipeline as programs built from the
// state that matters (vertex format, lights, texture-coordinate generation,
// texture transforms, texture stages, point sprites, cylindrical wrap), and
// the common interface that hand-written programs are put into.

#include <cstdio>

#include "platform/gfx/gfxinternal.h"

namespace {

// Builds GLSL 3.30 source text for the vertex, pixel and geometry stages from small key records,
// so equal keys and equal program bodies give equal text. A vertex or pixel source is a prologue
// with inputs, uniforms and helper functions, then either the caller's program body or a
// fixed-function body generated from the key, then a main that calls QuarnMain. The stages hand
// data on through one block named V, so they must be built with the same flat setting to link.
// State that changes the code's shape is resolved here while the text is assembled; values such as
// matrices, colours and fog distances stay uniforms.
std::string Fmt(const char* f, int a);

// The block between the stages; with flat shading the colours take the
// first corner's value over the whole triangle.
std::string Interface(bool flat) {
    // The member lists must stay the same apart from the flat qualifiers. GL matches the block
    // between stages by its name V and its members, while the instance names (vo, gi, go, vi) may
    // differ.
    return flat ? "V { flat vec4 D0; flat vec4 D1; vec4 T[8]; float Fog; float EyeZ; }"
                : "V { vec4 D0; vec4 D1; vec4 T[8]; float Fog; float EyeZ; }";
}

std::string VertexPrologue(bool flat, uint8_t clipMask) {
    std::string s =
        "#version 330 core\n"
        "layout(location=0) in vec4 aPos;\n"
        "layout(location=1) in vec3 aNormal;\n"
        "layout(location=2) in vec4 aColor0;\n"
        "layout(location=3) in vec4 aColor1;\n"
        "layout(location=4) in float aPSize;\n"
        "layout(location=5) in vec3 aTangent;\n"
        "layout(location=6) in vec3 aBinormal;\n";
    // Texture sets follow the seven fixed inputs, so set k sits at location 7 + k: aTex0 at 7 and
    // aTex7 at 14. These numbers must agree with GfxAttrib::location.
    for (int k = 0; k < 8; ++k) {
        char b[64];
        std::snprintf(b, sizeof b, "layout(location=%d) in vec4 aTex%d;\n", 7 + k, k);
        s += b;
    }
    s += "out " + Interface(flat) + " vo;\n";
    s +=
        "uniform vec4 uPosFix;\n"
        "uniform vec4 vc[96];\n"
        "uniform vec4 uClip[6];\n";  // user clip planes in the game's clip space
    s +=
        // Clip space of the game (depth 0..1, y up) to GL's: pixel centres
        // moved by half a pixel as the game's rasteriser had them, the
        // picture turned so that memory row 0 is the top, depth remapped
        // when the clip control is missing.
        "void QuarnPosition(vec4 p) {\n"
        "  vo.EyeZ = p.w;\n";
    // The distances are taken from p before the adjustments below, because the planes are given in
    // the game's clip space. Writing with literal indexes also lets GLSL size gl_ClipDistance from
    // the highest plane used: mask 5 writes elements 0 and 2.
    for (int i = 0; i < 6; ++i)
        if (clipMask & (1 << i)) s += Fmt("  gl_ClipDistance[%d] = dot(uClip[%d], p);\n", i);
    // The shifts are multiplied by p.w so that the later perspective division leaves a constant
    // offset; half a pixel of an 800 wide target is 1/800 in the -1..1 range. The y factor comes
    // after the y shift, so it turns the shift too. The depth line takes z from 0..w to -w..w.
    s +=
        "  p.x += uPosFix.x * p.w;\n"
        "  p.y += uPosFix.y * p.w;\n"
        "  p.y *= uPosFix.z;\n"
        "  if (uPosFix.w > 0.5) p.z = 2.0 * p.z - p.w;\n"
        "  gl_Position = p;\n"
        "}\n"
        "void QuarnDefaults() {\n"
        "  vo.D0 = vec4(1.0); vo.D1 = vec4(0.0); vo.Fog = 1.0; vo.EyeZ = 0.0; gl_PointSize = 1.0;\n"
        "  for (int i = 0; i < 8; ++i) vo.T[i] = vec4(0.0, 0.0, 0.0, 1.0);\n"
        "}\n";
    return s;
}

std::string PixelPrologue(bool flat) {
    std::string s = "#version 330 core\n";
    s += "in " + Interface(flat) + " vi;\n";
    // TC lets a program body read coordinates that switch to the point sprite's at run time
    // through uSprite; the fixed-function body makes the same choice when it is generated.
    // QuarnOutput rounds the mode numbers because they travel as floats. Linear fog with start 10,
    // end 50 and distance 20 gives 30 / 40 = 0.75, the share of the fragment's own colour that
    // stays. Alpha is compared in 8-bit steps, so 0.5 becomes 128 and passes function 7 with
    // reference 128. Function 1 matches no comparison and discards everything.
    s +=
        "out vec4 oColor;\n"
        "uniform vec4 pc[32];\n"
        "uniform vec4 uTFactor;\n"
        "uniform vec4 uFogColor;\n"
        "uniform vec4 uFogParams;\n"  // mode (0 off, 1 exp, 2 exp2, 3 linear, 4 vertex), density, start, end
        "uniform vec4 uAlphaTest;\n"  // function (0 off), reference 0..255
        "uniform float uSprite;\n"
        "#define TC(i) (uSprite > 0.5 ? vec4(gl_PointCoord, 0.0, 1.0) : vi.T[i])\n"
        "void QuarnDepth(float z) { gl_FragDepth = z; }\n"
        "void QuarnOutput(vec4 c) {\n"
        "  int fm = int(uFogParams.x + 0.5);\n"
        "  if (fm != 0) {\n"
        "    float d = vi.EyeZ, f = 1.0;\n"
        "    if (fm == 1) f = exp(-d * uFogParams.y);\n"
        "    else if (fm == 2) f = exp(-(d * uFogParams.y) * (d * uFogParams.y));\n"
        "    else if (fm == 3) f = (uFogParams.w - d) / max(uFogParams.w - uFogParams.z, 1e-20);\n"
        "    else f = vi.Fog;\n"
        "    f = clamp(f, 0.0, 1.0);\n"
        "    c.rgb = mix(uFogColor.rgb, c.rgb, f);\n"
        "  }\n"
        "  int af = int(uAlphaTest.x + 0.5);\n"
        "  if (af != 0) {\n"
        "    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5), r = uAlphaTest.y;\n"
        "    bool pass = af == 8 || (af == 2 && a < r) || (af == 3 && a == r) || (af == 4 && a <= r) ||\n"
        "                (af == 5 && a > r) || (af == 6 && a != r) || (af == 7 && a >= r);\n"
        "    if (!pass) discard;\n"
        "  }\n"
        "  oColor = c;\n"
        "}\n";
    return s;
}

// Fills up to eight %d in the format with the same number; printf ignores the arguments left over.
// A format with a ninth %d would read an argument that was not passed, and text beyond the buffer
// is cut.
std::string Fmt(const char* f, int a) {
    char b[2048];
    std::snprintf(b, sizeof b, f, a, a, a, a, a, a, a, a);
    return b;
}

// Input coordinate set k padded the way the fixed-function texture
// transform expects: the first missing component is 1, the rest 0.
std::string PaddedTex(int k, int dims) {
    char b[96];
    // With two components the vector is (u, v, 1, 0), so the third column of uTexMat acts as the
    // translation. Other counts, including 0, take the attribute whole, with GL supplying its own
    // defaults for components the buffer lacks.
    switch (dims) {
    case 1: std::snprintf(b, sizeof b, "vec4(aTex%d.x, 1.0, 0.0, 0.0)", k); break;
    case 2: std::snprintf(b, sizeof b, "vec4(aTex%d.xy, 1.0, 0.0)", k); break;
    case 3: std::snprintf(b, sizeof b, "vec4(aTex%d.xyz, 1.0)", k); break;
    default: std::snprintf(b, sizeof b, "aTex%d", k); break;
    }
    return b;
}

// Emits QuarnMain in a fixed order: position and normal in view space, colours, texture
// coordinates, fog, point size. Later parts read the shader variables P, N and V set by the
// earlier ones, so the order matters.
std::string FixedVertexMain(const GfxVsKey& k) {
    std::string s =
        "uniform mat4 uWorldView, uWVP;\n"
        "uniform mat3 uNormalMat;\n"
        "uniform mat4 uTexMat[8];\n"
        "uniform vec4 uViewportPT;\n"
        "uniform vec4 uLD[8], uLS[8], uLA[8], uLP[8], uLDir[8], uLAtt[8], uLSpot[8];\n"
        "uniform vec4 uMD, uMA, uMS, uME, uMatPower, uGlobalAmbient;\n"
        "uniform vec4 uPoint, uPointScale, uFogV;\n"
        "void QuarnMain() {\n"
        "  vec3 P = vec3(0.0); vec3 N = vec3(0.0, 0.0, 1.0);\n";
    if (k.pretransformed) {
        // Position is already in pixels and aPos.w holds the reciprocal of w. Pixels are mapped
        // back to -1..1 with y turned up, then multiplied by w so that GL's division restores them
        // while interpolation stays perspective correct. In a viewport 800 wide starting at 0, x =
        // 400 gives 0. A zero aPos.w counts as w = 1.
        s +=
            "  float w = aPos.w != 0.0 ? 1.0 / aPos.w : 1.0;\n"
            "  vec2 ndc = vec2((aPos.x - uViewportPT.x) / uViewportPT.z * 2.0 - 1.0,\n"
            "                  1.0 - (aPos.y - uViewportPT.y) / uViewportPT.w * 2.0);\n"
            "  QuarnPosition(vec4(ndc * w, aPos.z * w, w));\n";
    } else {
        s +=
            "  vec4 pos = vec4(aPos.xyz, 1.0);\n"
            "  P = (uWorldView * pos).xyz;\n"
            "  QuarnPosition(uWVP * pos);\n";
        // Without normalisation a scale in the world-view matrix carries into N and so changes the
        // brightness of the lighting.
        if (k.hasNormal) s += k.normalize ? "  N = normalize(uNormalMat * aNormal);\n" : "  N = uNormalMat * aNormal;\n";
    }
    s += k.localViewer ? "  vec3 V = normalize(-P);\n" : "  vec3 V = vec3(0.0, 0.0, -1.0);\n";
    // colours
    const char* dflt[4] = {"uMD", "uMS", "uMA", "uME"};  // diffuse, specular, ambient, emissive sources
    std::string src[4];
    // The order of dflt has to match that of matSrc. GFXMCS_COLOR1 is the first vertex colour,
    // aColor0, and GFXMCS_COLOR2 is aColor1. When the vertex lacks the chosen colour, the material
    // uniform stays as the source.
    for (int i = 0; i < 4; ++i) {
        src[i] = dflt[i];
        if (k.colorVertex) {
            if (k.matSrc[i] == GFXMCS_COLOR1 && k.hasDiffuse) src[i] = "aColor0";
            if (k.matSrc[i] == GFXMCS_COLOR2 && k.hasSpecular) src[i] = "aColor1";
        }
    }
    if (k.lighting && !k.pretransformed) {
        s += "  vec4 Md = " + src[0] + ", Ms = " + src[1] + ", Ma = " + src[2] + ", Me = " + src[3] + ";\n";
        s += "  vec3 amb = vec3(0.0), dif = vec3(0.0), spc = vec3(0.0);\n";
        // One block is unrolled per light, in its own braces so that L, att and the other locals
        // can be declared again. The uniform arrays and lightTypes hold eight entries, so
        // lightCount must not exceed 8.
        for (int i = 0; i < k.lightCount; ++i) {
            s += "  {\n    vec3 L; float att = 1.0;\n";
            // L points from the surface to the light, hence the minus sign. A directional light
            // has no position, so att stays 1.
            if (k.lightTypes[i] == GFXLIGHT_DIRECTIONAL) {
                s += Fmt("    L = -uLDir[%d].xyz;\n", i);
            } else {
                // uLAtt holds range, constant, linear and quadratic terms. With terms 1, 0 and
                // 0.01, a light at distance 10 gives 1 / (1 + 0 + 1) = 0.5; beyond the range it
                // gives 0. The small minimums keep a zero distance or zero terms from dividing by
                // zero.
                s += Fmt(
                    "    vec3 dv = uLP[%d].xyz - P; float dist = length(dv); L = dv / max(dist, 1e-20);\n"
                    "    att = dist <= uLAtt[%d].x ? 1.0 / max(uLAtt[%d].y + uLAtt[%d].z * dist + uLAtt[%d].w * dist * dist, 1e-20) : 0.0;\n",
                    i);
                // rho is the cosine between the spot's axis and the direction to the vertex,
                // provided uLDir has unit length. uLSpot holds the inner cosine, the outer cosine
                // and the falloff exponent: with 0.9, 0.7 and 1, a rho of 0.8 gives half the
                // light. The factor multiplies the distance attenuation, so this must follow it.
                if (k.lightTypes[i] == GFXLIGHT_SPOT)
                    s += Fmt(
                        "    float rho = dot(-L, uLDir[%d].xyz);\n"
                        "    att *= rho > uLSpot[%d].x ? 1.0 : (rho <= uLSpot[%d].y ? 0.0 :\n"
                        "       pow(max((rho - uLSpot[%d].y) / max(uLSpot[%d].x - uLSpot[%d].y, 1e-20), 0.0), uLSpot[%d].z));\n",
                        i);
            }
            // Highlights are left out for surfaces facing away from the light. A power of 0 is
            // handled apart because GLSL leaves pow(0, 0) undefined; the factor is then 1. Ambient
            // is added whatever the angle, but still fades with att.
            s += Fmt(
                "    float ndl = dot(N, L);\n"
                "    amb += uLA[%d].rgb * att;\n"
                "    dif += uLD[%d].rgb * max(ndl, 0.0) * att;\n"
                "    if (ndl > 0.0) {\n"
                "      float nh = max(dot(N, normalize(V + L)), 0.0);\n"
                "      spc += uLS[%d].rgb * (uMatPower.x > 0.0 ? pow(nh, uMatPower.x) : 1.0) * att;\n"
                "    }\n  }\n",
                i);
        }
        // The sums are clamped once, after the lights have been added together. Alpha comes from
        // the diffuse source alone and does not depend on the lights.
        s +=
            "  vo.D0 = vec4(clamp(Me.rgb + Ma.rgb * (uGlobalAmbient.rgb + amb) + Md.rgb * dif, 0.0, 1.0), clamp(Md.a, 0.0, 1.0));\n"
            "  vo.D1 = vec4(clamp(Ms.rgb * spc, 0.0, 1.0), 0.0);\n";
    } else {
        // Unlit or pretransformed vertices pass their own colours on. A missing diffuse becomes
        // white and a missing specular black, which leave a modulate or an add unchanged.
        s += k.hasDiffuse ? "  vo.D0 = aColor0;\n" : "  vo.D0 = vec4(1.0);\n";
        s += k.hasSpecular ? "  vo.D1 = aColor1;\n" : "  vo.D1 = vec4(0.0);\n";
    }
    // texture coordinates per stage
    bool needR = false;
    // The reflection vector is emitted once, and only when a stage generates coordinates from it.
    for (int i = 0; i < 8; ++i)
        if ((k.tci[i] >> 16) == 3 || (k.tci[i] >> 16) == 4) needR = true;
    if (needR) s += "  vec3 Nn = normalize(N); vec3 R = 2.0 * dot(V, Nn) * Nn - V;\n";
    for (int i = 0; i < 8; ++i) {
        // The low 16 bits select the input set and the high 16 bits the generator: 0x00020001
        // means generator 2, the view-space position, and its set number 1 is then not used.
        uint32_t set = k.tci[i] & 0xFFFF, gen = k.tci[i] >> 16;
        std::string in;
        switch (gen) {
        case 1: in = "vec4(N, 1.0)"; break;
        case 2: in = "vec4(P, 1.0)"; break;
        case 3: in = "vec4(R, 1.0)"; break;
        case 4:
            in = "vec4(R.x / (2.0 * sqrt(R.x * R.x + R.y * R.y + (R.z + 1.0) * (R.z + 1.0))) + 0.5, "
                 "R.y / (2.0 * sqrt(R.x * R.x + R.y * R.y + (R.z + 1.0) * (R.z + 1.0))) + 0.5, 1.0, 0.0)";
            break;
        // The test against texSets comes first, so texDims is not read for a set that the vertex
        // does not have.
        default:
            in = set < k.texSets ? PaddedTex(int(set), k.texDims[set]) : "vec4(0.0, 0.0, 0.0, 1.0)";
            break;
        }
        // With a transform active the stage cannot be skipped, since the matrix would turn
        // (0,0,0,1) into its translation column.
        if (gen == 0 && set >= k.texSets && (k.ttf[i] & 0xFF) == 0) continue;  // stays (0,0,0,1)
        char b[128];
        if (k.ttf[i] & 0xFF)
            std::snprintf(b, sizeof b, "  vo.T[%d] = uTexMat[%d] * %s;\n", i, i, in.c_str());
        else
            std::snprintf(b, sizeof b, "  vo.T[%d] = %s;\n", i, in.c_str());
        s += b;
    }
    // fog
    switch (k.fogSource) {
    // uFogV holds start, end and density. The factor may leave 0..1 here, because QuarnOutput
    // clamps it after interpolation. Depth is taken as an absolute value, so the sign of
    // view-space z does not matter.
    case 1: s += k.hasSpecular ? "  vo.Fog = aColor1.a;\n" : "  vo.Fog = 1.0;\n"; break;
    case 2: s += "  vo.Fog = exp(-abs(P.z) * uFogV.z);\n"; break;
    case 3: s += "  vo.Fog = exp(-(abs(P.z) * uFogV.z) * (abs(P.z) * uFogV.z));\n"; break;
    case 4: s += "  vo.Fog = (uFogV.y - abs(P.z)) / max(uFogV.y - uFogV.x, 1e-20);\n"; break;
    default: break;
    }
    // points
    s += k.hasPSize ? "  float ps = aPSize;\n" : "  float ps = uPoint.x;\n";
    // uPointScale holds the constant, linear and quadratic distance terms and uPoint.w a
    // multiplier. With terms 0, 0, 1, a multiplier of 600 and size 0.5, a point at distance 10
    // comes out at 600 * 0.5 / 10 = 30.
    if (k.pointScale && !k.pretransformed)
        s += "  float pd = length(P);\n"
             "  ps = uPoint.w * ps * sqrt(1.0 / max(uPointScale.x + uPointScale.y * pd + uPointScale.z * pd * pd, 1e-20));\n";
    // The limits are applied after the distance scaling, so they bound the final size.
    s += "  gl_PointSize = clamp(ps, uPoint.y, uPoint.z);\n";
    s += "}\n";
    return s;
}

// Turns an argument code into a vec4 expression; OpExpr adds the channel suffix. The names it
// returns are locals that FixedPixelMain declares, so a texture argument needs t of that stage to
// be sampled already.
std::string ArgExpr(uint8_t arg, int stage) {
    std::string base;
    switch (arg & GFXTA_SELECTMASK) {
    case GFXTA_DIFFUSE: base = "diff"; break;
    case GFXTA_CURRENT: base = "cur"; break;
    case GFXTA_TEXTURE: base = "t" + std::to_string(stage); break;
    case GFXTA_TFACTOR: base = "uTFactor"; break;
    case GFXTA_SPECULAR: base = "spec"; break;
    case GFXTA_TEMP: base = "tmp"; break;
    default: base = "uTFactor"; break;
    }
    // The complement comes before the alpha replication, and its parentheses let a suffix apply to
    // the whole difference. Stage 1's texture with both flags becomes "(vec4(1.0) - t1).aaaa".
    if (arg & GFXTA_COMPLEMENT) base = "(vec4(1.0) - " + base + ")";
    if (arg & GFXTA_ALPHAREPLICATE) base = base + ".aaaa";
    return base;
}

// One stage operation on channel ch (".rgb" or ".a").
std::string OpExpr(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2,
                   const std::string& ch, int stage) {
    // The capital names carry the channel suffix; the bare arguments are kept for operations that
    // mix colour and alpha. The returned text has no outer parentheses and may exceed 0..1, so the
    // caller must use it as a whole initialiser and clamp afterwards.
    std::string A0 = a0 + ch, A1 = a1 + ch, A2 = a2 + ch;
    std::string T = "t" + std::to_string(stage);
    bool rgb = ch == ".rgb";
    switch (op) {
    case GFXTOP_SELECTARG1: return A1;
    case GFXTOP_SELECTARG2: return A2;
    case GFXTOP_MODULATE: return A1 + " * " + A2;
    case GFXTOP_MODULATE2X: return "2.0 * " + A1 + " * " + A2;
    case GFXTOP_MODULATE4X: return "4.0 * " + A1 + " * " + A2;
    case GFXTOP_ADD: return A1 + " + " + A2;
    case GFXTOP_ADDSIGNED: return A1 + " + " + A2 + " - 0.5";
    case GFXTOP_ADDSIGNED2X: return "2.0 * (" + A1 + " + " + A2 + " - 0.5)";
    case GFXTOP_SUBTRACT: return A1 + " - " + A2;
    case GFXTOP_ADDSMOOTH: return A1 + " + " + A2 + " - " + A1 + " * " + A2;
    // GLSL's mix returns its second value at weight 1, so the second argument is put first: alpha
    // 1 gives argument 1 and alpha 0 gives argument 2.
    case GFXTOP_BLENDDIFFUSEALPHA: return "mix(" + A2 + ", " + A1 + ", diff.a)";
    case GFXTOP_BLENDTEXTUREALPHA: return "mix(" + A2 + ", " + A1 + ", " + T + ".a)";
    case GFXTOP_BLENDFACTORALPHA: return "mix(" + A2 + ", " + A1 + ", uTFactor.a)";
    case GFXTOP_BLENDCURRENTALPHA: return "mix(" + A2 + ", " + A1 + ", cur.a)";
    // Argument 1 is taken as already multiplied by its alpha, so only argument 2 is weighted.
    case GFXTOP_BLENDTEXTUREALPHAPM: return A1 + " + " + A2 + " * (1.0 - " + T + ".a)";
    case GFXTOP_MODULATEALPHA_ADDCOLOR:
        // Operations that carry alpha into colour have no counterpart for the alpha channel, which
        // just takes argument 1.
        return rgb ? a1 + ".rgb + " + a1 + ".a * " + a2 + ".rgb" : A1;
    case GFXTOP_MODULATECOLOR_ADDALPHA:
        return rgb ? a1 + ".rgb * " + a2 + ".rgb + " + a1 + ".a" : A1;
    case GFXTOP_MODULATEINVALPHA_ADDCOLOR:
        return rgb ? "(1.0 - " + a1 + ".a) * " + a2 + ".rgb + " + a1 + ".rgb" : A1;
    case GFXTOP_MODULATEINVCOLOR_ADDALPHA:
        return rgb ? "(vec3(1.0) - " + a1 + ".rgb) * " + a2 + ".rgb + " + a1 + ".a" : A1;
    case GFXTOP_DOTPRODUCT3: {
        // Colours store vector components of -1..1 as 0..1. Undoing that takes a factor of 2 on
        // each side, hence the 4: two arguments of (0.5, 0.5, 1.0) give 4 * 0.25 = 1.
        std::string d = "4.0 * dot(" + a1 + ".rgb - 0.5, " + a2 + ".rgb - 0.5)";
        return rgb ? "vec3(" + d + ")" : d;
    }
    case GFXTOP_MULTIPLYADD: return A0 + " + " + A1 + " * " + A2;
    // Argument 0 is the weight of argument 1: at 0.25 the result is a quarter of argument 1 and
    // three quarters of argument 2.
    case GFXTOP_LERP: return A0 + " * " + A1 + " + (1.0 - " + A0 + ") * " + A2;
    default: return "cur" + ch;  // bump-environment operations and unknown codes pass the current colour
    }
}

// Emits the sampler uniforms and then one block of code per stage, passing the running colour
// along in cur. A stage can also store into tmp for later stages to read.
std::string FixedPixelMain(const GfxPsKey& k) {
    std::string s;
    for (int i = 0; i < k.stages; ++i) {
        const char* t = nullptr;
        switch (k.stage[i].sampler) {
        case 1: t = "sampler2D"; break;
        case 2: t = "samplerCube"; break;
        case 3: t = "sampler2DShadow"; break;
        default: break;
        }
        if (t) s += std::string("uniform ") + t + " s" + std::to_string(i) + ";\n";
    }
    bool anyBump = false;
    for (int i = 0; i < k.stages; ++i)
        if (k.stage[i].colorOp == GFXTOP_BUMPENVMAP || k.stage[i].colorOp == GFXTOP_BUMPENVMAPLUMINANCE) anyBump = true;
    // Bump matrix per stage (00, 01, 10, 11) and luminance scale, offset.
    if (anyBump) s += "uniform vec4 uBumpMat[8];\nuniform vec2 uBumpL[8];\n";
    // cur starts as the diffuse colour, so the first stage's "current" argument reads diffuse, and
    // with no stages the diffuse colour is the output.
    s += "void QuarnMain() {\n  vec4 diff = vi.D0, spec = vi.D1, cur = vi.D0, tmp = vec4(0.0);\n";
    for (int i = 0; i < k.stages; ++i) {
        const GfxPsStageKey& st = k.stage[i];
        // A bump-environment stage before this one moves where this stage
        // samples by its matrix times the signed (du, dv) it read, and the
        // luminance form also scales this stage's colour.
        const GfxPsStageKey* prev = i > 0 ? &k.stage[i - 1] : nullptr;
        bool bumped = prev && (prev->colorOp == GFXTOP_BUMPENVMAP || prev->colorOp == GFXTOP_BUMPENVMAPLUMINANCE);
        bool bumpLum = bumped && prev->colorOp == GFXTOP_BUMPENVMAPLUMINANCE;
        std::string si = std::to_string(i);
        std::string tc = k.pointSprite ? "vec4(gl_PointCoord, 0.0, 1.0)" : "vi.T[" + si + "]";
        std::string sample;
        std::string coord2 = "tc.xy";
        // projected counts components from 1, so 3 divides by tc.z. Zero means no division.
        if (st.projected) {
            const char comp = "xyzw"[st.projected - 1];
            coord2 = std::string("(tc.xy / tc.") + comp + ")";
        }
        switch (st.sampler) {
        case 1: sample = "texture(s" + si + ", " + coord2 + ")"; break;
        case 2: sample = "texture(s" + si + ", tc.xyz)"; break;
        // A shadow sampler returns a single comparison result, which is spread over the four
        // channels. Two-component coordinates arrive padded with w = 0, so the division is made
        // only when w is not zero.
        case 3: sample = "vec4(texture(s" + si + ", tc.w != 0.0 ? vec3(tc.xy / tc.w, tc.z / tc.w) : tc.xyz))"; break;
        default: sample = "vec4(1.0)"; break;
        }
        std::string pi = std::to_string(i - 1);
        std::string shift;
        if (bumped) {
            // Projected coordinates take the offset times the divisor so
            // that it lands unscaled after the division.
            std::string w = st.projected ? std::string(" * tc.") + "xyzw"[st.projected - 1] : "";
            // The matrix is applied to (du, dv) as a row vector: s moves by x * du + z * dv and t
            // by y * du + w * dv. With x = 0.2, du = 0.5 and dv = 0, s moves by 0.1.
            shift = " tc.xy += vec2(uBumpMat[" + pi + "].x * t" + pi + ".x + uBumpMat[" + pi + "].z * t" + pi +
                    ".y, uBumpMat[" + pi + "].y * t" + pi + ".x + uBumpMat[" + pi + "].w * t" + pi + ".y)" + w + ";";
        }
        // The sample is declared outside the braces because the next stage may need it for its
        // bump offset, while tc stays local so that the stages can reuse the name. The shift has
        // to come before the sampling.
        s += "  vec4 t" + si + ";\n  { vec4 tc = " + tc + ";" + shift + " t" + si + " = " + sample + "; }\n";
        if (bumpLum)
            s += "  t" + si + ".rgb *= clamp(t" + pi + ".z * uBumpL[" + pi + "].x + uBumpL[" + pi + "].y, 0.0, 1.0);\n";
        std::string c1 = ArgExpr(st.colorArg[1], i), c2 = ArgExpr(st.colorArg[2], i), c0 = ArgExpr(st.colorArg[0], i);
        std::string a1 = ArgExpr(st.alphaArg[1], i), a2 = ArgExpr(st.alphaArg[2], i), a0 = ArgExpr(st.alphaArg[0], i);
        std::string col = OpExpr(st.colorOp, c0, c1, c2, ".rgb", i);
        std::string alp;
        // A dot product writes its scalar to alpha as well and overrides the stage's own alpha
        // operation. A disabled alpha operation keeps the current alpha.
        if (st.colorOp == GFXTOP_DOTPRODUCT3)
            alp = OpExpr(st.colorOp, c0, c1, c2, ".a", i);
        else if (st.alphaOp == GFXTOP_DISABLE)
            alp = "cur.a";
        else
            alp = OpExpr(st.alphaOp, a0, a1, a2, ".a", i);
        std::string dst = st.result == GFXTA_TEMP ? "tmp" : "cur";
        // Colour and alpha are both worked out before the destination is written, so the alpha
        // expression still sees the previous stage's cur. Clamping at each stage matters for the
        // next: 4 * 0.5 * 0.8 = 1.6 is passed on as 1.
        s += "  { vec3 rc = " + col + "; float ra = " + alp + "; " + dst +
             " = clamp(vec4(rc, ra), 0.0, 1.0); }\n";
    }
    // Specular is added after the texture stages, so they do not modulate it, and before
    // QuarnOutput, so fog covers it.
    if (k.specular) s += "  cur.rgb = clamp(cur.rgb + spec.rgb, 0.0, 1.0);\n";
    s += "  QuarnOutput(cur);\n}\n";
    return s;
}

}  // namespace

// A null programBody selects the fixed-function body; k.program is not consulted here. A supplied
// body must define QuarnMain and can use the prologue's inputs, uniforms and QuarnPosition.
std::string GfxVertexSource(const GfxVsKey& k, const std::string* programBody) {
    std::string s = VertexPrologue(k.flat, k.clipMask);
    s += programBody ? *programBody + "\n" : FixedVertexMain(k);
    // The defaults must run first: QuarnMain overwrites just the outputs it computes, and the rest
    // would otherwise be undefined.
    s += "void main() { QuarnDefaults(); QuarnMain(); }\n";
    return s;
}

// Works as GfxVertexSource does, but there is no defaults step: a supplied QuarnMain has to set
// the colour itself, normally by ending in QuarnOutput, which applies fog and the alpha test.
std::string GfxPixelSource(const GfxPsKey& k, const std::string* programBody) {
    std::string s = PixelPrologue(k.flat);
    s += programBody ? *programBody + "\n" : FixedPixelMain(k);
    s += "void main() { QuarnMain(); }\n";
    return s;
}

std::string GfxGeometrySource(const GfxGsKey& k) {
    // Cylindrical wrap: each flagged coordinate of the second and third
    // corner is moved by a whole turn when that makes its way from the first
    // corner shorter, so the triangle interpolates across the seam.
    std::string s = "#version 330 core\nlayout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n";
    s += "in " + Interface(k.flat) + " gi[];\n";
    s += "out " + Interface(k.flat) + " go;\n";
    // T[j * 8 + t]: coordinate set t of corner j (no arrays of arrays in 3.30).
    s += "void main() {\n  vec4 T[24];\n";
    // The coordinates are copied because shader inputs cannot be written, and the wrap below needs
    // to change them.
    s += "  for (int j = 0; j < 3; ++j) for (int t = 0; t < 8; ++t) T[j * 8 + t] = gi[j].T[t];\n";
    for (int set = 0; set < 8; ++set)
        for (int c = 0; c < 3; ++c)
            if (k.wrap[set] & (1 << c)) {
                char b[200];
                // Bit c of wrap[set] selects component c. If the first corner has 0.9 and another
                // 0.1, d is -0.8 and the other becomes 1.1, so the triangle spans 0.2 instead of
                // 0.8. The first corner stays fixed as the reference for both others.
                std::snprintf(b, sizeof b,
                              "  for (int j = 1; j < 3; ++j) { float d = T[j * 8 + %d][%d] - T[%d][%d];\n"
                              "    if (d > 0.5) T[j * 8 + %d][%d] -= 1.0; else if (d < -0.5) T[j * 8 + %d][%d] += 1.0; }\n",
                              set, c, set, c, set, c, set, c);
                s += b;
            }
    // GLSL leaves outputs undefined after EmitVertex, so the whole set is assigned again for every
    // corner.
    s +=
        "  for (int j = 0; j < 3; ++j) {\n"
        "    gl_Position = gl_in[j].gl_Position;\n"
        "    go.D0 = gi[j].D0; go.D1 = gi[j].D1; go.Fog = gi[j].Fog; go.EyeZ = gi[j].EyeZ;\n";
    // A geometry stage replaces the vertex stage's built-in outputs, so the clip distances must be
    // passed on here. The mask has to match the vertex key's, or distances would be read that were
    // not written.
    for (int i = 0; i < 6; ++i)
        if (k.clipMask & (1 << i)) s += Fmt("    gl_ClipDistance[%d] = gl_in[j].gl_ClipDistance[%d];\n", i);
    s +=
        "    for (int t = 0; t < 8; ++t) go.T[t] = T[j * 8 + t];\n"
        "    EmitVertex();\n"
        "  }\n"
        "  EndPrimitive();\n}\n";
    return s;
}
