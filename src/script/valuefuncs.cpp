// Value built-ins: texts, vectors, rotations, transforms, colours.
#include "script/valuefuncs.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "basic/core/common.h"
#include "basic/maths/angles.h"
#include "basic/maths/commonmath.h"
#include "basic/render/dutils.h"
#include "script/builtinparams.h"
#include "script/expr.h"
#include "script/texts.h"

namespace {

std::string Str(ExpElement* E, Vars* pool, int i) { return (*E)[i]->EvalString(pool); }
// Built-ins return a plain float, so an object result travels as its id. A 0 stands for no object,
// which is also what the functions below return when an object parameter fails.
float Ref(Vars* o) { return Vars::IdOrZero(o); }

// Fetches parameter i as an object of one exact kind. On a mismatch it reports the message through
// ParamFail and gives null, so a caller must test the pointer before using it. The static_cast
// checks nothing: T and kind have to name the same class, which the four Get...Param functions at
// the end guarantee.
template <class T>
T* Strict(ExpElement* E, Vars* pool, int i, int32_t kind, const char* message) {
    VObject* o = ValueObjectOf(ParamValue(E, pool, i), kind);
    if (!o) {
        ParamFail(E, pool, i, message);
        return nullptr;
    }
    return static_cast<T*>(o);
}

using M4 = float[4][4];
void Identity(M4 m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}
// Plain row-by-column product. The sum is built in r and copied at the end, so out may be the same
// array as a or b; B_xfmul relies on this when it accumulates in place.
void Multiply(const M4 a, const M4 b, M4 out) {
    float r[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[i][k] * b[k][j];
            r[i][j] = s;
        }
    std::memcpy(out, r, sizeof r);
}
// Matrices here act on row vectors, so row i is the image of axis i. A positive t (radians) turns
// +y towards +z; RotY turns +z towards +x, and RotZ turns +x towards +y.
void RotX(float t, M4 m) {
    Identity(m);
    m[1][1] = std::cos(t), m[1][2] = std::sin(t);
    m[2][1] = -std::sin(t), m[2][2] = std::cos(t);
}
void RotY(float t, M4 m) {
    Identity(m);
    m[0][0] = std::cos(t), m[0][2] = -std::sin(t);
    m[2][0] = std::sin(t), m[2][2] = std::cos(t);
}
void RotZ(float t, M4 m) {
    Identity(m);
    m[0][0] = std::cos(t), m[0][1] = std::sin(t);
    m[1][0] = -std::sin(t), m[1][1] = std::cos(t);
}
// R = RZ(-gamma) . RX(-alpha) . RY(beta), zero translation.
void RotationMatrix(float alpha, float beta, float gamma, M4 out) {
    // With row vectors the leftmost factor acts first: gamma, then alpha, then beta. Following +z
    // through: gamma leaves it alone, alpha makes it (0, sin alpha, cos alpha), and beta gives
    // (sin beta cos alpha, sin alpha, cos beta cos alpha). B_r2vec computes the same direction
    // directly, so the two must change together.
    float z[4][4], x[4][4], y[4][4], t[4][4];
    RotZ(-gamma, z);
    RotX(-alpha, x);
    RotY(beta, y);
    Multiply(z, x, t);
    Multiply(t, y, out);
}

// ---------------------------------------------------------------- texts

float B_slen(ExpElement* E, Vars* pool) { return static_cast<float>(Str(E, pool, 0).size()); }

// The second parameter is evaluated before the first, as in the other two-string functions.
// Swapping the lines would change the outcome for parameters whose evaluation has side effects.
float B_scat(ExpElement* E, Vars* pool) {
    std::string b = Str(E, pool, 1);
    std::string a = Str(E, pool, 0);
    return Ref(new VString(a.c_str(), b.c_str()));
}

// Evaluated from the last parameter to the first. Fractions in start and count are cut towards
// zero, so 2.9 counts as 2, and both go to the VString constructor without a range check here.
float B_ssub(ExpElement* E, Vars* pool) {
    int32_t n = ScriptTruncInt(ParamValue(E, pool, 2));
    int32_t start = ScriptTruncInt(ParamValue(E, pool, 1));
    std::string s = Str(E, pool, 0);
    return Ref(new VString(s.c_str(), start, n));
}

float B_snum(ExpElement* E, Vars* pool) {
    float x = ParamValue(E, pool, 0);
    int32_t d = ScriptTruncInt(ParamValue(E, pool, 1));
    // The digits are bounded so that the text fits: at most 39 digits before
    // the point for any float, so the rest of the 107 characters may follow.
    char buf[kSnumMax + 64];
    int digits = d < 0 ? 6 : d;  // a negative count prints the default six
    // A trial print without decimals measures the sign and the digits before the point. For -12.25
    // it gives "-12", so whole is 3, and one more character is set aside for the point.
    int whole = std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(x));
    int room = kSnumMax - whole - 1;
    if (room < 0) room = 0;
    // Too many digits is reported, but the function carries on with as many as fit and still
    // returns a text.
    if (digits > room) {
        ParamFail(E, pool, 1, "Too many digits");
        digits = room;
    }
    std::snprintf(buf, sizeof buf, "%.*f", digits, static_cast<double>(x));
    buf[kSnumMax] = 0;
    return Ref(new VString(buf));
}

float B_snumpad(ExpElement* E, Vars* pool) {
    int32_t x = ScriptTruncInt(ParamValue(E, pool, 0));
    int32_t w = ScriptTruncInt(ParamValue(E, pool, 1));
    // The width is limited in both directions before printing, because a negative width is legal
    // and also sets the length of the output.
    if (w > kSnumpadMax || w < -kSnumpadMax) {
        ParamFail(E, pool, 1, "Field too wide");
        w = w > 0 ? kSnumpadMax : -kSnumpadMax;
    }
    char buf[kSnumpadMax + 16];
    // A positive width pads with zeros after the sign: 42 in width 5 gives "00042", -42 gives
    // "-0042". printf reads a negative width as left alignment, where the zero flag has no effect,
    // so 42 in width -5 gives "42" followed by three spaces.
    std::snprintf(buf, sizeof buf, "%0*d", static_cast<int>(w), static_cast<int>(x));
    buf[kSnumpadMax] = 0;
    return Ref(new VString(buf));
}

float B_scmp(ExpElement* E, Vars* pool) {
    std::string b = Str(E, pool, 1);
    std::string a = Str(E, pool, 0);
    int c = std::strcmp(a.c_str(), b.c_str());  // unsigned bytes
    // strcmp promises only the sign of its result, so it is reduced to exactly -1, 0 or 1. B_sicmp
    // does no such reduction.
    return c < 0 ? -1.0f : (c > 0 ? 1.0f : 0.0f);
}

// Comparison without regard to case. Only the sign of the result and its being zero carry meaning:
// outside language 0 it is a byte difference, so "a" against "c" gives 65 - 67 = -2.
float B_sicmp(ExpElement* E, Vars* pool) {
    std::string b = Str(E, pool, 1);
    std::string a = Str(E, pool, 0);
    if (GetLanguageIndex() == 0) return static_cast<float>(ScriptStricmp(a.c_str(), b.c_str()));
    // Other languages: both folded with the code page's own upper-casing
    // (multibyte characters included), then compared as bytes.
    UpperCaseText(a);
    UpperCaseText(b);
    // Read as unsigned so that bytes from 128 up sort after ASCII instead of turning negative. The
    // loop ends at the first difference or at the shared terminator, where the difference is 0; a
    // shorter text therefore sorts before a longer one that begins with it.
    const auto* pa = reinterpret_cast<const unsigned char*>(a.c_str());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.c_str());
    for (;; ++pa, ++pb)
        if (*pa != *pb || !*pa) return static_cast<float>(int(*pa) - int(*pb));
}

float B_getText(ExpElement* E, Vars* pool) {
    // The id has to stay in a local: for an empty or unknown id GetText returns the very pointer
    // it was given, and the VString is built from that.
    std::string id = Str(E, pool, 0);
    return Ref(new VString(GetText(id.c_str())));
}

// ---------------------------------------------------------------- vectors

float NewVec(float x, float y, float z) { return Ref(new VVector(x, y, z)); }

float B_vec(ExpElement* E, Vars* pool) {
    ScriptVector v = __EVALVEC(E, pool, 0);
    return NewVec(v.x, v.y, v.z);
}
float B_vnull(ExpElement*, Vars*) { return NewVec(0, 0, 0); }
float B_vrandomdir(ExpElement*, Vars*) {
    Vector3 v = RandomUnitVector();
    return NewVec(v.x, v.y, v.z);
}
float B_vrandomorth(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    if (!v) return 0;
    // Every direction is perpendicular to the zero vector: a random one.
    Vector3 in = MakeVector(v->x, v->y, v->z);
    // The test for zero is exact; any other vector, however short, goes to RandomPerpendicular.
    Vector3 r = (in.x == 0 && in.y == 0 && in.z == 0) ? RandomUnitVector() : RandomPerpendicular(in);
    return NewVec(r.x, r.y, r.z);
}
// Returns a plain number, not an object. A failed parameter also gives 0, so the result alone does
// not tell it from a zero vector.
float B_vlen(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    return v ? std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z) : 0.0f;
}
float B_vsqlen(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    return v ? v->x * v->x + v->y * v->y + v->z * v->z : 0.0f;
}
float B_vnorm(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    if (!v) return 0;
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    // Avoids dividing by zero: the zero vector normalises to itself. Very short vectors can end
    // here too, since their squares may underflow to 0.
    if (len == 0) return NewVec(0, 0, 0);
    return NewVec(v->x / len, v->y / len, v->z / len);
}
float B_vneg(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    return v ? NewVec(-v->x, -v->y, -v->z) : 0.0f;
}
float B_vadd(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    // Leaving here means the second parameter is not evaluated once the first has failed. The
    // other functions with two object parameters follow the same order.
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    return b ? NewVec(a->x + b->x, a->y + b->y, a->z + b->z) : 0.0f;
}
float B_vsub(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    return b ? NewVec(a->x - b->x, a->y - b->y, a->z - b->z) : 0.0f;
}
// The script passes the factor first and the vector second, but the vector is fetched first, so a
// bad vector returns before the factor is evaluated.
float B_vmul(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 1);
    if (!v) return 0;
    float k = ParamValue(E, pool, 0);
    return NewVec(v->x * k, v->y * k, v->z * k);
}
float B_vdot(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    return b ? a->x * b->x + a->y * b->y + a->z * b->z : 0.0f;
}
// Not commutative: (1,0,0) with (0,1,0) gives (0,0,1), and swapping the two flips the sign.
float B_vcross(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    if (!b) return 0;
    return NewVec(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
}
float B_vlerp(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    if (!b) return 0;
    // t is not limited to 0..1, so values outside extrapolate: between 2 and 6, t = 0.25 gives 3
    // and t = 1.5 gives 8.
    float t = ParamValue(E, pool, 2);
    return NewVec(a->x + (b->x - a->x) * t, a->y + (b->y - a->y) * t, a->z + (b->z - a->z) * t);
}
// The tolerance applies to each component separately, not to the distance, and does not scale with
// the size of the vectors. A NaN component makes the result 0.
float B_vequ(ExpElement* E, Vars* pool) {
    VVector* a = GetVectorParam(E, pool, 0);
    if (!a) return 0;
    VVector* b = GetVectorParam(E, pool, 1);
    if (!b) return 0;
    return std::fabs(a->x - b->x) < 0.0001f && std::fabs(a->y - b->y) < 0.0001f &&
                   std::fabs(a->z - b->z) < 0.0001f
               ? 1.0f
               : 0.0f;
}
// The vector is taken as the row (x, y, z, 1), so row 3 of the matrix is the translation: a move
// by (1,2,3) takes (4,5,6) to (5,7,9).
float B_vxform(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    if (!v) return 0;
    VXForm* t = GetXFormParam(E, pool, 1);
    if (!t) return 0;
    const auto& m = t->m;
    float x = v->x * m[0][0] + v->y * m[1][0] + v->z * m[2][0] + m[3][0];
    float y = v->x * m[0][1] + v->y * m[1][1] + v->z * m[2][1] + m[3][1];
    float z = v->x * m[0][2] + v->y * m[1][2] + v->z * m[2][2] + m[3][2];
    float w = v->x * m[0][3] + v->y * m[1][3] + v->z * m[2][3] + m[3][3];
    // Division by w matters only for matrices whose last column is not (0,0,0,1). A point with w =
    // 0 becomes the zero vector instead of dividing by zero.
    float k = w == 0 ? 0.0f : 1.0f / w;
    return NewVec(x * k, y * k, z * k);
}

// ---------------------------------------------------------------- rotations

float B_rot(ExpElement* E, Vars* pool) {
    ScriptVector r = EvalRotationParam(E, pool, 0);
    return Ref(new VRotation(r.x, r.y, r.z));
}
float B_rnull(ExpElement*, Vars*) { return Ref(new VRotation(0, 0, 0)); }
// The rotation whose forward direction is v, the reverse of B_r2vec. A direction does not
// determine gamma, so that is 0. For (1,0,0) alpha is 0 and beta a quarter turn; the zero vector
// gives all zeros.
float B_v2rot(ExpElement* E, Vars* pool) {
    VVector* v = GetVectorParam(E, pool, 0);
    if (!v) return 0;
    float len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
    float nx = 0, ny = 0, nz = 0;
    if (len != 0) nx = v->x / len, ny = v->y / len, nz = v->z / len;
    // Rounding in the division can push ny just past 1 or -1, where asin would return NaN.
    float alpha = std::asin(std::fmax(-1.0f, std::fmin(1.0f, ny)));
    float beta = std::atan2(nx, nz);
    return Ref(new VRotation(alpha, beta, 0));
}
// The image of +z under the rotation. Gamma turns about that very axis, so it does not enter.
float B_r2vec(ExpElement* E, Vars* pool) {
    VRotation* r = GetRotationParam(E, pool, 0);
    if (!r) return 0;
    return NewVec(std::sin(r->beta) * std::cos(r->alpha), std::sin(r->alpha),
                  std::cos(r->beta) * std::cos(r->alpha));
}
// Angles are compared as stored, not modulo a full turn: beta 0 and beta 2 pi count as different
// although they point the same way.
float B_requ(ExpElement* E, Vars* pool) {
    VRotation* a = GetRotationParam(E, pool, 0);
    if (!a) return 0;
    VRotation* b = GetRotationParam(E, pool, 1);
    if (!b) return 0;
    return std::fabs(a->alpha - b->alpha) < 0.0001f && std::fabs(a->beta - b->beta) < 0.0001f &&
                   std::fabs(a->gamma - b->gamma) < 0.0001f
               ? 1.0f
               : 0.0f;
}

// ---------------------------------------------------------------- transforms

float NewXf(const M4 m) { return Ref(new VXForm(m)); }

float B_xfident(ExpElement*, Vars*) { return Ref(new VXForm()); }
// The offset belongs in row 3, where B_vxform picks it up.
float B_xftran(ExpElement* E, Vars* pool) {
    ScriptVector v = __EVALVEC(E, pool, 0);
    float m[4][4];
    Identity(m);
    m[3][0] = v.x, m[3][1] = v.y, m[3][2] = v.z;
    return NewXf(m);
}
float B_xfrotx(ExpElement* E, Vars* pool) {
    float m[4][4];
    // The negated angle matches the signs that RotationMatrix uses for alpha and gamma.
    RotX(-ParamValue(E, pool, 0) * kDegree, m);
    return NewXf(m);
}
float B_xfroty(ExpElement* E, Vars* pool) {
    float m[4][4];
    // The angle is negated here as for the other axes, whereas RotationMatrix passes beta to RotY
    // unchanged. The two sign conventions are therefore not interchangeable for this axis.
    RotY(-ParamValue(E, pool, 0) * kDegree, m);
    return NewXf(m);
}
float B_xfrotz(ExpElement* E, Vars* pool) {
    float m[4][4];
    RotZ(-ParamValue(E, pool, 0) * kDegree, m);
    return NewXf(m);
}
float B_xfrot(ExpElement* E, Vars* pool) {
    ScriptVector r = EvalRotationParam(E, pool, 0);
    float m[4][4];
    RotationMatrix(r.x, r.y, r.z, m);
    return NewXf(m);
}
// Only the three axis entries change. m[3][3] stays 1, so B_vxform's division by w leaves the
// scaled result alone.
float B_xfscale(ExpElement* E, Vars* pool) {
    ScriptVector v = __EVALVEC(E, pool, 0);
    float m[4][4];
    Identity(m);
    m[0][0] = v.x, m[1][1] = v.y, m[2][2] = v.z;
    return NewXf(m);
}
// For a pure rotation the transpose equals the inverse. With a translation it does not: row 3
// moves into column 3, which B_vxform reads as w.
float B_xftrp(ExpElement* E, Vars* pool) {
    VXForm* t = GetXFormParam(E, pool, 0);
    if (!t) return 0;
    float m[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = t->m[j][i];
    return NewXf(m);
}
float B_xfinv(ExpElement* E, Vars* pool) {
    VXForm* t = GetXFormParam(E, pool, 0);
    if (!t) return 0;
    // A singular matrix (all zeros included) has no inverse: the identity.
    Matrix4 in;
    // A raw copy, which needs Matrix4's array and the VXForm's array to have the same size and
    // layout.
    std::memcpy(in.m, t->m, sizeof in.m);
    Matrix4 out = InverseMatrix(in);
    return NewXf(out.m);
}
// Takes any number of transforms, and the leftmost is applied first. Scaling by 2 and then moving
// by 1 along x takes x = 1 to 3; the other order gives 4. With no parameters, or as soon as one is
// not a transform, the result is 0.
float B_xfmul(ExpElement* E, Vars* pool) {
    int n = E->ParamCount();
    if (n <= 0) return 0;
    float m[4][4];
    for (int i = 0; i < n; ++i) {
        VXForm* t = GetXFormParam(E, pool, i);
        if (!t) return 0;
        if (i == 0)
            std::memcpy(m, t->m, sizeof m);
        else
            Multiply(m, t->m, m);
    }
    return NewXf(m);
}

// ---------------------------------------------------------------- colours

float NewCol(float r, float g, float b, float a) { return Ref(new VColor(r, g, b, a)); }

float B_col3(ExpElement* E, Vars* pool) {
    float c[4];
    __EVALCOL(E, pool, 0, c);
    return NewCol(c[0], c[1], c[2], c[3]);
}
float B_col4(ExpElement* E, Vars* pool) {
    float c[4];
    EvalColor4Param(E, pool, c);
    return NewCol(c[0], c[1], c[2], c[3]);
}
// A grey with all three channels equal and full alpha.
float B_col1(ExpElement* E, Vars* pool) {
    float v = ParamValue(E, pool, 0);
    return NewCol(v, v, v, 1);
}
float B_cheat(ExpElement* E, Vars* pool) {
    DColor c = HeatToColor(ParamValue(E, pool, 0));
    return NewCol(c.r, c.g, c.b, c.a);
}
float B_cplanck(ExpElement* E, Vars* pool) {
    int32_t index = ScriptTruncInt(ParamValue(E, pool, 0) * 1000.0f);
    // Indices outside the table give opaque black. NaN ends here too, since ScriptTruncInt turns
    // it into INT32_MIN.
    if (index < 0 || index >= static_cast<int32_t>(PLANCK_ENTRIES)) return NewCol(0, 0, 0, 1);
    // The middle of the entry, so that the ramp's own truncation lands on it.
    DColor c = PlanckColor((static_cast<float>(index) + 0.5f) / 1000.0f);
    return NewCol(c.r, c.g, c.b, 1);
}
// Only the colour channels are inverted; alpha passes through.
float B_cinv(ExpElement* E, Vars* pool) {
    VColor* c = GetColorParam(E, pool, 0);
    return c ? NewCol(1 - c->r, 1 - c->g, 1 - c->b, c->a) : 0.0f;
}
// Alpha is set to 1 whatever the inputs carry, and the sums are not limited to 1 here. B_cadda
// differs only in adding the alphas as well.
float B_cadd(ExpElement* E, Vars* pool) {
    VColor* a = GetColorParam(E, pool, 0);
    if (!a) return 0;
    VColor* b = GetColorParam(E, pool, 1);
    return b ? NewCol(a->r + b->r, a->g + b->g, a->b + b->b, 1) : 0.0f;
}
float B_cadda(ExpElement* E, Vars* pool) {
    VColor* a = GetColorParam(E, pool, 0);
    if (!a) return 0;
    VColor* b = GetColorParam(E, pool, 1);
    return b ? NewCol(a->r + b->r, a->g + b->g, a->b + b->b, a->a + b->a) : 0.0f;
}
float B_cmul(ExpElement* E, Vars* pool) {
    float k = ParamValue(E, pool, 0);
    // The first parameter may be a colour or a number, and both arrive as a float. It is tried as
    // an object id first and counts as a scalar only when no live object answers to it; an object
    // of another kind is an error.
    Vars* ko = Vars::FromID(k);
    VColor* kc = ko ? static_cast<VColor*>(ValueObjectOf(k, kVColor)) : nullptr;
    if (ko && !kc) {
        ParamFail(E, pool, 0, "Color or scalar expected");
        return 0;
    }
    VColor* c = GetColorParam(E, pool, 1);
    if (!c) return 0;
    // Colour times colour multiplies the alphas too, while a scalar factor leaves alpha as it was.
    if (kc) return NewCol(kc->r * c->r, kc->g * c->g, kc->b * c->b, kc->a * c->a);
    return NewCol(k * c->r, k * c->g, k * c->b, c->a);
}
// Alpha is interpolated along with the colour, and as in B_vlerp t is not limited to 0..1.
float B_clerp(ExpElement* E, Vars* pool) {
    VColor* a = GetColorParam(E, pool, 0);
    if (!a) return 0;
    VColor* b = GetColorParam(E, pool, 1);
    if (!b) return 0;
    float t = ParamValue(E, pool, 2);
    return NewCol(a->r + (b->r - a->r) * t, a->g + (b->g - a->g) * t, a->b + (b->b - a->b) * t,
                  a->a + (b->a - a->a) * t);
}
float B_cbrig(ExpElement* E, Vars* pool) {
    // The three weights add up to 1, so a grey of value v has brightness v. Alpha is ignored.
    VColor* c = GetColorParam(E, pool, 0);
    return c ? 0.2125f * c->r + 0.7154f * c->g + 0.0721f * c->b : 0.0f;
}
float B_cequ(ExpElement* E, Vars* pool) {
    VColor* a = GetColorParam(E, pool, 0);
    if (!a) return 0;
    VColor* b = GetColorParam(E, pool, 1);
    if (!b) return 0;
    return a == b ? 1.0f : 0.0f;
}

// Each row holds the script name, the parameter pattern and the function. S marks a parameter read
// as text and N one read as a float, which includes objects passed by id. The pattern must agree
// with the indices the function reads. "col" appears three times, told apart by the pattern alone,
// and "..." leaves the count to the function.
const BuiltinRow kValueRows[] = {
    {"slen", "S", B_slen},       {"scat", "SS", B_scat},           {"ssub", "SNN", B_ssub},
    {"snum", "NN", B_snum},      {"snumpad", "NN", B_snumpad},     {"scmp", "SS", B_scmp},
    {"sicmp", "SS", B_sicmp},    {"getText", "S", B_getText},      {"vec", "NNN", B_vec},
    {"vnull", "", B_vnull},      {"vrandomdir", "", B_vrandomdir}, {"vrandomorth", "N", B_vrandomorth},
    {"vlen", "N", B_vlen},       {"vsqlen", "N", B_vsqlen},        {"vnorm", "N", B_vnorm},
    {"vneg", "N", B_vneg},       {"vadd", "NN", B_vadd},           {"vsub", "NN", B_vsub},
    {"vmul", "NN", B_vmul},      {"vdot", "NN", B_vdot},           {"vcross", "NN", B_vcross},
    {"vlerp", "NNN", B_vlerp},   {"vequ", "NN", B_vequ},           {"vxform", "NN", B_vxform},
    {"rot", "NNN", B_rot},       {"rnull", "", B_rnull},           {"v2rot", "N", B_v2rot},
    {"r2vec", "N", B_r2vec},     {"requ", "NN", B_requ},           {"xfident", "", B_xfident},
    {"xftran", "NNN", B_xftran}, {"xfrotx", "N", B_xfrotx},        {"xfroty", "N", B_xfroty},
    {"xfrotz", "N", B_xfrotz},   {"xfrot", "NNN", B_xfrot},        {"xfscale", "NNN", B_xfscale},
    {"xftrp", "N", B_xftrp},     {"xfinv", "N", B_xfinv},          {"xfmul", "...", B_xfmul},
    {"col", "NNN", B_col3},      {"col", "NNNN", B_col4},          {"col", "N", B_col1},
    {"cheat", "N", B_cheat},     {"cplanck", "N", B_cplanck},      {"cinv", "N", B_cinv},
    {"cadd", "NN", B_cadd},      {"cadda", "NN", B_cadda},         {"cmul", "NN", B_cmul},
    {"clerp", "NNN", B_clerp},   {"cbrig", "N", B_cbrig},          {"cequ", "NN", B_cequ},
};
// Adding or removing a row means changing this number as well, which catches a row lost by
// accident.
static_assert(sizeof(kValueRows) / sizeof(kValueRows[0]) == 51, "the value family has 51 descriptors");
}  // namespace

// Cuts towards zero, so -2.9 gives -2, with a fixed result where the cast would be undefined. The
// lower bound is the next float below -2147483648, so that value itself still converts. The test
// is written negated because NaN fails both comparisons and must also yield INT32_MIN.
int32_t ScriptTruncInt(float v) {
    if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// In this and the next three functions the class and the kind constant must stay paired, as Strict
// casts on the strength of the kind alone. Each returns null after reporting a mismatch.
VVector* GetVectorParam(ExpElement* E, Vars* pool, int i) {
    return Strict<VVector>(E, pool, i, kVVector, "Not a vector");
}
VRotation* GetRotationParam(ExpElement* E, Vars* pool, int i) {
    return Strict<VRotation>(E, pool, i, kVRotation, "Not a rotation");
}
VXForm* GetXFormParam(ExpElement* E, Vars* pool, int i) {
    return Strict<VXForm>(E, pool, i, kVXForm, "Not a transformation");
}
VColor* GetColorParam(ExpElement* E, Vars* pool, int i) {
    return Strict<VColor>(E, pool, i, kVColor, "Not a color");
}

// Hands out the static table itself, which lives as long as the program; the caller must not free
// it.
const BuiltinRow* ValueBuiltinRows(int& count) {
    count = static_cast<int>(sizeof(kValueRows) / sizeof(kValueRows[0]));
    return kValueRows;
}
