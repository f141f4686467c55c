// The device's 20 vertex and 19 pixel programs in GLSL. Each computes what
// the engine's renderers expect of the program with that index (lighting,
// bump mapping, shadows, reflections, screen-space filters); the constant
// registers keep their numbers (vc[n], pc[n]). Vertex programs 0..15 and pixel
// programs 0..14 are the first generation (created whenever programs are
// available), the others need the second.

#include "basic/render/dspace.h"

// Helper functions pasted ahead of each vertex program body. M4 and M3 take one register per
// output component and dot it with the input, so a matrix must be loaded with its output rows in
// consecutive registers; M3 leaves out w and with it the translation. Registers 10..12 lead to the
// space in which the eye, vc[20], is given. Lit yields the diffuse factor in x and the specular
// factor in y; it tests both cosines first because pow is undefined for a negative base.
#define VS_COMMON                                                                                       \
    "vec4 Pos() { return vec4(aPos.xyz, 1.0); }\n"                                                      \
    "vec4 M4(int r, vec4 p) { return vec4(dot(p, vc[r]), dot(p, vc[r + 1]), dot(p, vc[r + 2]), dot(p, vc[r + 3])); }\n" \
    "vec3 M3(int r, vec3 v) { return vec3(dot(v, vc[r].xyz), dot(v, vc[r + 1].xyz), dot(v, vc[r + 2].xyz)); }\n" \
    "vec3 Packed(vec3 v) { return (v + 1.0) * 0.5; }\n"                                                 \
    "vec2 Lit(float a, float b, float p) { return vec2(max(a, 0.0), (a > 0.0 && b > 0.0) ? pow(b, p) : 0.0); }\n" \
    "vec3 Pw() { return M4(10, Pos()).xyz; }\n"                                                         \
    "vec3 Nw() { return normalize(M3(10, aNormal)); }\n"                                                \
    "vec3 Eye() { return normalize(vc[20].xyz - Pw()); }\n"                                             \
    "vec3 Ts(vec3 v) { vec3 t = M3(10, aTangent), b = M3(10, aBinormal), n = Nw();\n"                   \
    "  return vec3(dot(t, v), dot(b, v), dot(n, v)); }\n"                                               \
    "vec4 Uv() { return vec4(aTex0.xy, 0.0, 1.0); }\n"

// Unpacked reverses the vertex side's Packed: a component of -0.5 travels as 0.25 and comes back
// as 2 * 0.25 - 1 = -0.5.
#define PS_COMMON                                                     \
    "vec3 Unpacked(vec3 c) { return 2.0 * c - 1.0; }\n"               \
    "float Sat(float x) { return clamp(x, 0.0, 1.0); }\n"

// ---- vertex programs ----------------------------------------------------------

static const char kVs0[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vo.D0 = aColor0; vo.D1 = aColor1; vo.T[0] = Uv(); vo.Fog = vc[60].w;
})";

// One light with a highlight. vc[41] must be a unit vector pointing towards the light, since it is
// dotted with the normal and added to the unit eye vector without being normalised. D0 gets
// ambient vc[40] plus diffuse vc[42]; the highlight goes separately into D1, so a pixel program
// can add it after the texture multiply.
static const char kVs1[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 N = Nw(), E = Eye(), L1 = vc[41].xyz;
  vec2 l = Lit(dot(N, L1), dot(N, normalize(L1 + E)), vc[50].w);
  vo.D0 = vc[40] + vc[42] * l.x;
  vo.D1 = vc[43] * l.y;
  vo.T[0] = Uv(); vo.Fog = vc[60].w;
})";

// The same sums for two lights, the second one in vc[44..46]. Both highlights share the exponent
// in vc[50].w.
static const char kVs2[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 N = Nw(), E = Eye(), L1 = vc[41].xyz, L2 = vc[44].xyz;
  vec2 a = Lit(dot(N, L1), dot(N, normalize(L1 + E)), vc[50].w);
  vec2 b = Lit(dot(N, L2), dot(N, normalize(L2 + E)), vc[50].w);
  vo.D0 = vc[40] + vc[42] * a.x + vc[45] * b.x;
  vo.D1 = vc[43] * a.y + vc[46] * b.y;
  vo.T[0] = Uv(); vo.Fog = vc[60].w;
})";

// LIGHT is a string literal, not a number: it is joined into the source text, so "41" gives
// vc[41]. The light direction is packed because a colour output would clamp its negative
// components, while the half vector goes signed through set 2. Set 3 has zero xyz, so a Table read
// in the pixel program gets 0 as its second coordinate and depends on the half vector alone.
#define VS_BUMP_ONE(LIGHT)                                               \
    VS_COMMON "void QuarnMain() {\n"                                     \
              "  QuarnPosition(M4(14, Pos()));\n"                        \
              "  vec3 E = Eye(), L = vc[" LIGHT "].xyz;\n"               \
              "  vec3 Lt = normalize(Ts(L)), Ht = normalize(Ts(L + E));\n" \
              "  vo.D0 = vec4(Packed(Lt), 1.0);\n"                       \
              "  vo.T[2] = vec4(Ht, 1.0); vo.T[3] = vec4(0.0, 0.0, 0.0, 1.0);\n" \
              "  vo.T[0] = Uv(); vo.T[1] = Uv(); vo.Fog = vc[60].w;\n"   \
              "}\n"

// Bump mapping for the first light's direction.
static const char kVs3[] = VS_BUMP_ONE("41");
// The same program for the second light's direction.
static const char kVs4[] = VS_BUMP_ONE("44");

// Both lights in one pass. The half vectors fill sets 2 and 3, so a single Table read is indexed
// by both highlight cosines at once, which is how kPs4 gets two highlights from one texel.
static const char kVs5[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 E = Eye(), L1 = vc[41].xyz, L2 = vc[44].xyz;
  vo.D0 = vec4(Packed(normalize(Ts(L1))), 1.0);
  vo.T[2] = vec4(normalize(Ts(L1 + E)), 1.0);
  vo.D1 = vec4(Packed(normalize(Ts(L2))), 1.0);
  vo.T[3] = vec4(normalize(Ts(L2 + E)), 1.0);
  vo.T[0] = Uv(); vo.T[1] = Uv(); vo.Fog = vc[60].w;
})";

// Set 1 carries the position through the matrix at vc[25..28], still undivided. The divide by w
// has to happen per pixel, as textureProj does in kPs5 and kPs6, or the projected picture would
// bend across large triangles.
static const char kVs6[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vo.D0 = vc[40]; vo.T[0] = Uv(); vo.T[1] = M4(25, Pos()); vo.Fog = vc[60].w;
})";

// The light term is not clamped: faces turned away from light 2 darken the
// ambient term (the colour output itself is clamped).
static const char kVs7[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  float a = dot(Nw(), vc[44].xyz);
  vo.D0 = clamp(vc[45] * a + vc[40], 0.0, 1.0);
  vo.T[0] = Uv(); vo.T[1] = M4(25, Pos()); vo.Fog = vc[60].w;
})";

// Mirrors the eye vector about the normal for a cube map lookup. With N = (0, 0, 1) and E = (0.6,
// 0, 0.8) the dot product is 0.8 and the result (-0.6, 0, 0.8). N is used as M3 returns it, so
// this holds for unit normals and a matrix without scale.
static const char kVs8[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 N = M3(10, aNormal), E = Eye();
  vo.T[3] = vec4(2.0 * dot(E, N) * N - E, 1.0); vo.Fog = vc[60].w;
})";

// Sends the tangent basis transposed: set 1 holds the x components of T, B and N, set 2 the y and
// set 3 the z components. Dotting the three sets with a bump normal, as kPs8 does, therefore turns
// it out of tangent space. The eye vector rides in the w components, which saves a coordinate set.
static const char kVs9[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 T = M3(10, aTangent), B = M3(10, aBinormal), N = Nw(), E = Eye();
  vo.T[1] = vec4(T.x, B.x, N.x, E.x);
  vo.T[2] = vec4(T.y, B.y, N.y, E.y);
  vo.T[3] = vec4(T.z, B.z, N.z, E.z);
  vo.T[0] = Uv(); vo.Fog = vc[60].w;
})";

// D1 grows as the surface turns away from the light. With vc[45] = (1, 1, 1, 0.5) its rgb is 0
// where the normal faces the light, 0.5 at a right angle and 1 facing away; max keeps it from
// going negative. Set 3 is a planar projection of the untransformed position on vc[21] and vc[22],
// independent of the mesh's own coordinates.
static const char kVs10[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 L1 = vc[41].xyz;
  vo.D0 = vec4(Packed(normalize(Ts(L1))), 1.0);
  vo.D1 = max(vec4(0.0), (vec4(1.0) - dot(normalize(Nw()), L1) * vc[45]) * vc[45].w);
  vo.T[0] = Uv(); vo.T[1] = Uv(); vo.T[2] = Uv();
  vec4 P = Pos();
  vo.T[3] = vec4(dot(P, vc[21]), dot(P, vc[22]), 0.0, 1.0);
})";

// Two packed light directions and no half vectors, which is what the diffuse-only kPs10 reads.
static const char kVs11[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vo.D0 = vec4(Packed(normalize(Ts(vc[41].xyz))), 1.0);
  vo.D1 = vec4(Packed(normalize(Ts(vc[44].xyz))), 1.0);
  vo.T[0] = Uv(); vo.T[1] = Uv();
})";

// The quad's positions are already in clip space, so no matrix is applied. The four sets are the
// same coordinates shifted by vc[55..58], one for each sample of a filter.
static const char kVs12[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(Pos());
  for (int i = 0; i < 4; ++i) vo.T[i] = vec4(aTex0.xy + vc[55 + i].xy, 0.0, 1.0);
})";

// A clip-space quad whose fourth set runs four times as far, so a repeating stage-3 texture is
// tiled 4 by 4 over an area the other stages cover once.
static const char kVs13[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(Pos());
  vo.T[0] = Uv(); vo.T[1] = Uv(); vo.T[2] = Uv(); vo.T[3] = vec4(4.0 * aTex0.xy, 0.0, 1.0);
})";

// Dividing by clip w shrinks points with distance: a size of 64 at w = 8 is drawn 8 pixels wide.
static const char kVs14[] = VS_COMMON R"(
void QuarnMain() {
  vec4 Q = M4(14, Pos());
  QuarnPosition(Q);
  gl_PointSize = aPSize / Q.w;
  vo.D0 = aColor0;
})";

// Finds where a reflected ray lands in a picture. The vertex is moved along the mirrored eye
// vector by vc[3].z and projected with vc[21..24], here a full matrix and not the two planes of
// kVs10. Q = (1, 1, z, 2) becomes y = -1 after the flip, then (0.75, 0.25) in 0..1. The clamp
// keeps the lookup on the border of the picture, and vc[3].xy and vc[4].xy then fit it into the
// used part of the texture.
static const char kVs15[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(M4(14, Pos()));
  vec3 N = Nw(), E = Eye();
  vec3 R = 2.0 * dot(E, N) * N - E;
  vec4 Q = M4(21, vec4(Pw() + R * vc[3].z, 1.0));
  Q.y = -Q.y;
  vec2 xy = clamp((Q.xy / Q.w + 1.0) * 0.5, 0.0, 1.0);
  vo.T[0] = vec4(xy * vc[3].xy + vc[4].xy, 0.0, 1.0);
})";

// The second-generation model program. BOTH is extra source placed before the closing brace, so it
// can use the locals declared above it. Directions leave signed and not packed, because PS_MODEL2
// dots them with the normal without calling Unpacked. Sets 2 to 4 are the transposed tangent
// basis, set 5 the eye vector and set 6 the shadow lookup position.
#define VS_MODEL2(BOTH)                                                                         \
    VS_COMMON "void QuarnMain() {\n"                                                            \
              "  QuarnPosition(M4(14, Pos()));\n"                                               \
              "  vec3 T = M3(10, aTangent), B = M3(10, aBinormal), N = Nw(), E = Eye();\n"      \
              "  vec3 L1 = vc[41].xyz;\n"                                                       \
              "  vo.D0 = vec4(normalize(Ts(L1)), 1.0);\n"                                       \
              "  vo.T[1] = vec4(normalize(Ts(L1 + E)), 1.0);\n"                                 \
              "  vo.T[6] = M4(25, Pos());\n"                                                    \
              "  vo.T[2] = vec4(T.x, B.x, N.x, 1.0);\n"                                         \
              "  vo.T[3] = vec4(T.y, B.y, N.y, 1.0);\n"                                         \
              "  vo.T[4] = vec4(T.z, B.z, N.z, 1.0);\n"                                         \
              "  vo.T[5] = vec4(E, 1.0);\n"                                                     \
              "  vo.T[0] = Uv(); vo.Fog = vc[60].w;\n" BOTH "}\n"

// One light: D1 and set 7 are not written, so it must not be paired with kPs16, which reads both.
static const char kVs16[] = VS_MODEL2("");
// Adds the second light's direction in D1 and its half vector in set 7.
static const char kVs17[] = VS_MODEL2(
    "  vec3 L2 = vc[44].xyz;\n"
    "  vo.D1 = vec4(normalize(Ts(L2)), 1.0);\n"
    "  vo.T[7] = vec4(normalize(Ts(L2 + E)), 1.0);\n");

// Puts clip-space z, before the divide by w, into all four colour components. It equals the final
// depth just where the projection leaves w at 1.
static const char kVs18[] = VS_COMMON R"(
void QuarnMain() {
  vec4 Q = M4(14, Pos());
  QuarnPosition(Q);
  vo.D0 = vec4(Q.z);
})";

// Eight shifted copies for the eight samples of kPs18, taken from vc[55..62]. That range includes
// vc[60], whose w is the fog value in other programs; the sixth offset uses its xy, so whoever
// loads it must keep both in mind.
static const char kVs19[] = VS_COMMON R"(
void QuarnMain() {
  QuarnPosition(Pos());
  for (int i = 0; i < 8; ++i) vo.T[i] = vec4(aTex0.xy + vc[55 + i].xy, 0.0, 1.0);
})";

const DVertexShaderDesc VertexShaderD[20] = {
    {'C', 0x101, kVs0},  {'B', 0x101, kVs1},  {'B', 0x101, kVs2},  {'B', 0x101, kVs3},  {'B', 0x101, kVs4},
    {'B', 0x101, kVs5},  {'B', 0x101, kVs6},  {'B', 0x101, kVs7},  {'B', 0x101, kVs8},  {'B', 0x101, kVs9},
    {'B', 0x101, kVs10}, {'B', 0x101, kVs11}, {'C', 0x101, kVs12}, {'C', 0x101, kVs13}, {'A', 0x101, kVs14},
    {'D', 0x101, kVs15}, {'B', 0x200, kVs16}, {'B', 0x200, kVs17}, {'B', 0x200, kVs18}, {'C', 0x200, kVs19},
};

// ---- pixel programs --------------------------------------------------------------
// First-generation programs clamp their result to 0..1, as their registers did.
// A "table" read samples the stage-3 texture at the dot products of the
// normal with coordinate sets 2 and 3.

static const char kPs0[] = PS_COMMON R"(
uniform sampler2D s0;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy);
  vec3 c = (vi.D0.rgb + (1.0 - t0.a) * pc[6].rgb) * t0.rgb + vi.D1.rgb;
  QuarnOutput(clamp(vec4(c, t0.a * pc[0].a), 0.0, 1.0));
})";

// Untextured: the two interpolated colours added together, with alpha taken from the constant
// alone.
static const char kPs1[] = PS_COMMON R"(
void QuarnMain() {
  QuarnOutput(clamp(vec4(vi.D0.rgb + vi.D1.rgb, pc[0].a), 0.0, 1.0));
})";

// The three samplers of the table programs. Stage 2 has none, since coordinate set 2 carries a
// direction here. A negative dot product is not clamped in the shader, so the sampler's address
// mode decides what it reads.
#define PS_TABLE                                                                          \
    "uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s3;\n"                \
    "vec4 Table(vec3 n) { return texture(s3, vec2(dot(TC(2).xyz, n), dot(TC(3).xyz, n))); }\n"

// Base alpha works as a glow mask too: at t0.a = 0.25, three quarters of pc[6] is added to the
// light before the base colour multiplies it. The highlight is added after that multiply, so the
// base texture does not tint it, and the normal map's alpha sets its strength.
static const char kPs2[] = PS_COMMON PS_TABLE R"(
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy);
  vec3 n = Unpacked(t1.rgb);
  float d = Sat(dot(n, Unpacked(vi.D0.rgb)));
  vec3 c = (d * pc[1].rgb + pc[0].rgb + (1.0 - t0.a) * pc[6].rgb) * t0.rgb + Table(n).rgb * t1.a * pc[2].rgb;
  QuarnOutput(clamp(vec4(c, t0.a * pc[0].a), 0.0, 1.0));
})";

// Light alone, with no ambient or glow term, so neither is counted twice when the result is added
// over another pass. The last factor, pc[0].a, scales colour as well as alpha.
static const char kPs3[] = PS_COMMON PS_TABLE R"(
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy);
  vec3 n = Unpacked(t1.rgb);
  vec4 r = (Sat(dot(n, Unpacked(vi.D0.rgb))) * pc[3] * t0 + Table(n) * t1.a * pc[4]) * pc[0].a;
  QuarnOutput(clamp(r, 0.0, 1.0));
})";

// Two lights against one normal. The table's rgb is the first highlight, coloured by pc[2], and
// its alpha is the second, coloured by pc[4]. Unlike kPs2, the normal map's alpha is not used.
static const char kPs4[] = PS_COMMON PS_TABLE R"(
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy);
  vec3 n = Unpacked(t1.rgb);
  vec4 tb = Table(n);
  vec3 c = (Sat(dot(n, Unpacked(vi.D0.rgb))) * pc[1].rgb + pc[0].rgb + Sat(dot(n, Unpacked(vi.D1.rgb))) * pc[3].rgb) * t0.rgb
           + tb.rgb * pc[2].rgb;
  c += tb.a * pc[4].rgb;
  QuarnOutput(clamp(vec4(c, t0.a * pc[0].a), 0.0, 1.0));
})";

// The projected texture is subtractive: a texel of 0.25 lets 0.75 of the colour through, and white
// blocks it. Alpha is a product of five factors, so a zero in one of them makes the pixel fully
// transparent.
static const char kPs5[] = PS_COMMON R"(
uniform sampler2D s0; uniform sampler2D s1;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = textureProj(s1, TC(1));
  vec3 c = vi.D0.rgb * (1.0 - t1.rgb) * t0.rgb;
  QuarnOutput(clamp(vec4(c, vi.D0.a * (1.0 - t1.a) * t0.a * pc[0].a * pc[6].a), 0.0, 1.0));
})";

// kPs5 without the base texture. The projected texture stays on stage 1, so its binding is the
// same for both programs.
static const char kPs6[] = PS_COMMON R"(
uniform sampler2D s1;
void QuarnMain() {
  vec4 t1 = textureProj(s1, TC(1));
  QuarnOutput(clamp(vec4(vi.D0.rgb * (1.0 - t1.rgb), vi.D0.a * (1.0 - t1.a) * pc[0].a * pc[6].a), 0.0, 1.0));
})";

// A cube lookup uses only the direction of its coordinates, so the interpolated vector need not be
// normalised. The two strength factors scale alpha along with colour.
static const char kPs7[] = PS_COMMON R"(
uniform samplerCube s3;
void QuarnMain() {
  QuarnOutput(clamp(texture(s3, TC(3).xyz) * pc[5].a * pc[0].a, 0.0, 1.0));
})";

// Here the normal map is on stage 0, and its alpha masks the reflection. Interpolated basis
// vectors give an N that is not of unit length, so the formula divides by dot(N, N): N = (0, 0, 2)
// with E = (0.6, 0, 0.8) still gives (-0.6, 0, 0.8). The small floor prevents a division by zero.
static const char kPs8[] = PS_COMMON R"(
uniform sampler2D s0; uniform samplerCube s3;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy);
  vec3 n = Unpacked(t0.rgb);
  vec4 a = TC(1), b = TC(2), c = TC(3);
  vec3 N = vec3(dot(a.xyz, n), dot(b.xyz, n), dot(c.xyz, n));
  vec3 E = vec3(a.w, b.w, c.w);
  vec3 R = 2.0 * dot(N, E) / max(dot(N, N), 1e-20) * N - E;
  QuarnOutput(clamp(texture(s3, R) * t0.a * pc[5].a * pc[0].a, 0.0, 1.0));
})";

static const char kPs9[] = PS_COMMON R"(
uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform sampler2D s3;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy), t2 = texture(s2, TC(2).xy), t3 = texture(s3, TC(3).xy);
  vec4 r1 = Sat(dot(Unpacked(t1.rgb), Unpacked(vi.D0.rgb))) * pc[1] * t0;
  vec4 r = r1 * (1.0 - t0.a) + t3 * pc[2];
  r = r * (1.0 - t0.a) + r1 * t0.a;
  QuarnOutput(clamp(r + t2 * vi.D1, 0.0, 1.0));
})";

// Sums two diffuse lights with no ambient or highlight. The arithmetic runs on all four
// components, so output alpha also depends on the light.
static const char kPs10[] = PS_COMMON R"(
uniform sampler2D s0; uniform sampler2D s1;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy);
  vec3 n = Unpacked(t1.rgb);
  vec4 r = (Sat(dot(n, Unpacked(vi.D0.rgb))) * pc[1] + Sat(dot(n, Unpacked(vi.D1.rgb))) * pc[3]) * t0;
  QuarnOutput(clamp(r, 0.0, 1.0));
})";

static const char kPs11[] = PS_COMMON R"(
uniform sampler2D s0;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy);
  float g = dot(t0.rgb, pc[6].rgb);
  vec4 r = clamp(vec4(g) + (t0 - vec4(g)) * pc[6].a, 0.0, 1.0);
  r = 2.0 * r - 1.0;
  QuarnOutput(clamp((r * pc[0].a + pc[0]) * pc[1].a + pc[1], 0.0, 1.0));
})";

// Keeps what is brighter than a threshold. With pc[0].a = 0.5, a value of 0.5 gives 0, 0.75 gives
// 0.5 and 1 gives 1.
static const char kPs12[] = PS_COMMON R"(
uniform sampler2D s0;
void QuarnMain() {
  QuarnOutput(clamp(2.0 * (texture(s0, TC(0).xy) - pc[0].a), 0.0, 1.0));
})";

// A weighted sum of four samples; the weights must add up to 1 to keep the brightness. Each sample
// has its own stage, so blurring a single picture needs it bound on all four.
static const char kPs13[] = PS_COMMON R"(
uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform sampler2D s3;
void QuarnMain() {
  vec4 r = texture(s0, TC(0).xy) * pc[0].a + texture(s1, TC(1).xy) * pc[1].a + texture(s2, TC(2).xy) * pc[2].a
         + texture(s3, TC(3).xy) * pc[3].a;
  QuarnOutput(clamp(r, 0.0, 1.0));
})";

static const char kPs14[] = PS_COMMON R"(
uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform sampler2D s3;
void QuarnMain() {
  vec4 t0 = texture(s0, TC(0).xy), t1 = texture(s1, TC(1).xy), t2 = texture(s2, TC(2).xy), t3 = texture(s3, TC(3).xy);
  vec4 r1 = t2 * pc[0] + t1;
  vec3 d = r1.rgb - pc[0].rgb;
  float k = dot(d, d) + pc[0].a;
  float a1 = k > 0.5 ? pc[6].a : t3.a;
  QuarnOutput(clamp(k - a1 + pc[1].a > 0.5 ? r1 : t0, 0.0, 1.0));
})";

// Both arguments must be empty or begin with "+": the first lands inside the bracket that the base
// colour multiplies, the second outside it. s is 1 where the stored depth is not less than t6.z,
// otherwise 1 - pc[5].y, so a strength of 0.4 leaves 0.6 of the light. It scales only the first
// light's two terms. Set 6 is used without a divide, so its matrix must leave w at 1. Pow16
// squares four times: x^2, x^4, x^8, x^16.
#define PS_MODEL2(SECOND_DIFFUSE, SECOND_SPECULAR)                                                        \
    PS_COMMON                                                                                             \
    "uniform sampler2D s0; uniform sampler2D s1; uniform sampler2D s2; uniform samplerCube s3;\n"         \
    "float Pow16(float x) { x *= x; x *= x; x *= x; return x * x; }\n"                                    \
    "void QuarnMain() {\n"                                                                                \
    "  vec4 t6 = TC(6);\n"                                                                                \
    "  float s = texture(s2, t6.xy).x >= t6.z ? 1.0 : 1.0 - pc[5].y;\n"                                   \
    "  vec4 base = texture(s0, TC(0).xy);\n"                                                              \
    "  vec4 nm = texture(s1, TC(0).xy);\n"                                                                \
    "  vec3 n = Unpacked(nm.rgb); float gloss = nm.a;\n"                                                  \
    "  vec3 c = (Sat(dot(n, vi.D0.xyz)) * pc[1].rgb * s " SECOND_DIFFUSE " + pc[0].rgb\n"                 \
    "           + (1.0 - base.a) * pc[6].rgb) * base.rgb\n"                                               \
    "         + Pow16(Sat(dot(n, TC(1).xyz))) * s * gloss * pc[2].rgb " SECOND_SPECULAR ";\n"             \
    "  vec3 W = vec3(dot(TC(2).xyz, n), dot(TC(3).xyz, n), dot(TC(4).xyz, n));\n"                         \
    "  vec3 E = TC(5).xyz;\n"                                                                             \
    "  vec3 R = 2.0 * dot(W, E) * W - E;\n"                                                               \
    "  c += texture(s3, R).rgb * gloss * pc[5].z;\n"                                                      \
    "  QuarnOutput(vec4(c, base.a * pc[0].a));\n"                                                         \
    "}\n"

// One light, for the outputs of kVs16.
static const char kPs15[] = PS_MODEL2("", "");
// The second light's terms have no factor s, so the shadow map does not darken them. They read D1
// and set 7, which kVs17 fills.
static const char kPs16[] = PS_MODEL2("+ Sat(dot(n, vi.D1.xyz)) * pc[3].rgb",
                                      "+ Pow16(Sat(dot(n, TC(7).xyz))) * gloss * pc[4].rgb");

// Replaces the depth of each pixel: set 1's x minus alpha times pc[6].x. A depth of 0.5 with full
// alpha and pc[6].x = 0.1 is written as 0.4, which gives a flat sprite relief.
static const char kPs17[] = PS_COMMON R"(
uniform sampler2D s0;
void QuarnMain() {
  vec4 t = texture(s0, TC(0).xy);
  QuarnDepth(TC(1).x - t.a * pc[6].x);
  QuarnOutput(vec4(t.rgb * vi.D0.rgb, t.a));
})";

// Eight weighted samples from one texture on one stage, unlike kPs13 with its four stages. The sum
// is not clamped here, so the weights decide whether brightness is kept.
static const char kPs18[] = PS_COMMON R"(
uniform sampler2D s0;
void QuarnMain() {
  // A filter of the frame's own pixels: the quad's coordinates as they
  // are, and the weighted sum written as it is (no fog, no alpha test, no
  // point sprite state left on by what was drawn before can reach it).
  vec4 r = vec4(0.0);
  for (int k = 0; k < 8; ++k) r += texture(s0, vi.T[k].xy) * pc[k].a;
  oColor = r;
})";

// Indexed by program number like VertexShaderD, so the order is fixed; 0x200 starts at entry 15.
const DPixelShaderDesc PixelShaderD[19] = {
    {0x101, kPs0},  {0x101, kPs1},  {0x101, kPs2},  {0x101, kPs3},  {0x101, kPs4},
    {0x101, kPs5},  {0x101, kPs6},  {0x101, kPs7},  {0x101, kPs8},  {0x101, kPs9},
    {0x101, kPs10}, {0x101, kPs11}, {0x101, kPs12}, {0x101, kPs13}, {0x101, kPs14},
    {0x200, kPs15}, {0x200, kPs16}, {0x200, kPs17}, {0x200, kPs18},
};
