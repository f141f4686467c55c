/*
 * Supplies shared drawing and motion helpers: heat colours, saving surfaces as image files, random
 * directions, conversion between angles and matrices, a ray test against a transformed unit
 * sphere, wandering values and Bezier curves. The colour ramp is kept between calls: LoadColorRamp
 * fills it and PlanckColor reads it, giving black until then. SaveSurfaceToFile likewise keeps its
 * read-back surface until the size or the device changes. Random helpers draw from Rand15 or from
 * VisualRand15, and the wandering functions use only the latter. Wandering state belongs to the
 * caller, who passes the same variables in at each step.
 */
#include "basic/render/dutils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "basic/render/dspace.h"
#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"
#include "platform/random.h"

// The image writer is compiled here as a private copy (static functions), so
// it cannot clash with another copy linked into the same program.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

Matrix4 IdentityMat = IdentityMatrix();

namespace {

// Null until a load succeeds; three consecutive floats (r, g, b) make one entry.
float* planckRamp = nullptr;  // PLANCK_ENTRIES x 3 floats

// The cached surface screenshots are read through, with its size.
GfxSurface* shotSurface = nullptr;
// The device shotSurface was made on, kept only for comparison: a surface of another device cannot
// be reused.
GfxDevice* shotDevice = nullptr;

// Wandering only moves what is shown (a cloak's shimmer, a rift's
// breathing, a camera's drift): it draws from the visual sequence.
float RandomIn(float a, float b) { return float(VisualRand15()) * (b - a) / 32768.0f + a; }

// A random direction from the given generator's 15-bit values.
Vector3 UnitVectorFrom(int (*draw)()) {
    Vector3 v;
    float len = 0;
    int longDraws = 0;
    for (;;) {
        v.x = float(draw()) * 2.0f / 32768.0f - 1.0f;
        v.y = float(draw()) * 2.0f / 32768.0f - 1.0f;
        v.z = float(draw()) * 2.0f / 32768.0f - 1.0f;
        len = VectorLength(v);
        if (len < 0.001f) continue;
        // Points outside the unit sphere are drawn again, since keeping them would favour the
        // corners of the cube. After ten such rejections a long vector is accepted, which bounds
        // that retry. The number of values taken from the generator therefore varies from call to
        // call.
        if (len > 1.0f && longDraws < 10) {
            ++longDraws;
            continue;
        }
        break;
    }
    return VectorScale(v, 1.0f / len);
}

}  // namespace

// ---- colour ramps -------------------------------------------------------------

bool LoadColorRamp() {
    IdentityMat = IdentityMatrix();
    if (!VDisk) return false;
    CVReader* r = VDisk->Open("universe\\engine\\planck.col", "", false);
    if (!r) return false;
    uint8_t* bytes = new uint8_t[PLANCK_FILE_SIZE];
    const uint32_t got = r->Read(bytes, PLANCK_FILE_SIZE);
    delete r;
    if (got != PLANCK_FILE_SIZE) {
        LogPrint("colour ramp \"universe\\engine\\planck.col\" holds %u bytes, not %u", got,
                 PLANCK_FILE_SIZE);
        delete[] bytes;
        return false;
    }
    // The old ramp is dropped only now, so a missing or short file leaves an earlier ramp in use.
    FreeColorRamp();
    planckRamp = new float[PLANCK_ENTRIES * 3];
    for (uint32_t i = 0; i < PLANCK_ENTRIES * 3; ++i) {
        const uint8_t* p = bytes + 4 * i;
        // The file stores little-endian floats; the bits are assembled by shifts and copied with
        // memcpy, so neither the host's byte order nor aliasing rules matter.
        uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        std::memcpy(&planckRamp[i], &u, 4);
    }
    delete[] bytes;
    return true;
}

void FreeColorRamp() {
    delete[] planckRamp;
    planckRamp = nullptr;
}

DColor PlanckColor(float value) {
    // Negative values (and not-a-number) are black, also those that would
    // truncate to entry 0.
    const float scaled = value * 1000.0f;
    // The range is tested on the float, because converting an out-of-range float to int is
    // undefined. A value of 0.25 gives entry 250, floats 750 to 752.
    if (!planckRamp || !(value >= 0.0f) || scaled >= float(PLANCK_ENTRIES)) return {0, 0, 0, 1};
    const int i = int(scaled);  // toward zero
    if (i < 0 || i >= int(PLANCK_ENTRIES)) return {0, 0, 0, 1};
    return {planckRamp[3 * i], planckRamp[3 * i + 1], planckRamp[3 * i + 2], 1};
}

// Six linear pieces, each 0.25 of heat wide, run through orange, yellow, white, blue and purple to
// black. Neighbouring pieces meet at the same colour, so an edit to one end must be matched in the
// next piece. Heat 0.6 gives b = 2.4 and the colour (1, 1, 0.58). Negative heat, not-a-number and
// 1.5 or more are black.
DColor HeatToColor(float heat) {
    const float b = heat * 4.0f;
    if (!(b >= 0.0f) || b >= 6.0f) return {0, 0, 0, 1};
    if (b < 1.0f) return {b, b * 0.5f, 0, 1};
    if (b < 2.0f) return {1, (b - 1) * 0.5f + 0.5f, (b - 1) * 0.3f, 1};
    if (b < 3.0f) return {1, 1, (b - 2) * 0.7f + 0.3f, 1};
    if (b < 4.0f) {
        const float k = 1 - (b - 3) * 0.4f;
        return {k, k, 1, 1};
    }
    if (b < 5.0f) return {0.6f, 0.6f - (b - 4) * 0.6f, 1 - (b - 4) * 0.4f, 1};
    const float k = 0.6f - (b - 5) * 0.6f;
    return {k, 0, k, 1};
}

// Positive heat replaces the base colour altogether, its alpha included (the result has alpha 1).
// Otherwise x scales the colour channels and the base alpha is kept.
DColor HeatOrScaledColor(const DColor& base, float x, float heat, bool blackBody) {
    if (heat > 0) return blackBody ? PlanckColor(x * heat) : HeatToColor(x * heat);
    return {base.r * x, base.g * x, base.b * x, base.a};
}

// ---- screenshots ----------------------------------------------------------------

void FreeScreenshotSurface() {
    if (shotSurface) shotSurface->Release();
    shotSurface = nullptr;
    shotDevice = nullptr;
}

namespace {

// Callback for the stb writers, which deliver the file in pieces; each piece is appended in the
// order it comes.
void WriteToVector(void* context, void* data, int size) {
    auto* v = static_cast<std::vector<uint8_t>*>(context);
    const auto* p = static_cast<const uint8_t*>(data);
    v->insert(v->end(), p, p + size);
}

// Least significant byte first, whatever the host: 0x20534444 becomes 44 44 53 20, the letters
// "DDS ".
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// An uncompressed 24-bit DDS image (B, G, R in memory, rows from the top).
std::vector<uint8_t> EncodeDds(const std::vector<uint8_t>& rgb, int w, int h) {
    std::vector<uint8_t> v;
    Put32(v, 0x20534444u);  // "DDS "
    Put32(v, 124);
    Put32(v, 0x1u | 0x2u | 0x4u | 0x1000u | 0x8u);  // caps, height, width, pixel format, pitch
    Put32(v, uint32_t(h));
    Put32(v, uint32_t(w));
    // Bytes in a row; the rows are packed without padding, as the pixel loop below writes them.
    Put32(v, uint32_t(w) * 3);
    Put32(v, 0);  // depth
    Put32(v, 0);  // mip levels
    for (int i = 0; i < 11; ++i) Put32(v, 0);
    Put32(v, 32);    // pixel format size
    Put32(v, 0x40);  // RGB
    Put32(v, 0);     // four-cc
    Put32(v, 24);    // bits
    // Masks for red, green and blue. Red is the highest of the three bytes and so comes last in
    // memory, which is why the loop below swaps r and b.
    Put32(v, 0xFF0000u);
    Put32(v, 0x00FF00u);
    Put32(v, 0x0000FFu);
    Put32(v, 0);
    Put32(v, 0x1000);  // texture caps
    for (int i = 0; i < 4; ++i) Put32(v, 0);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        v.push_back(rgb[i + 2]);
        v.push_back(rgb[i + 1]);
        v.push_back(rgb[i]);
    }
    return v;
}

bool WriteFileBytes(const char* path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the expression so that the file is closed even after a short write;
    // its result counts because buffered data may fail only when flushed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace

bool SaveSurfaceToFile(DSpace* device, GfxSurface* surface, const GfxRect* rect, const char* fileName) {
    if (!device || !device->Device || !surface || !fileName) return false;
    // The index matters further down: 2 is written as DDS, 3 as JPEG, 0 and 1 both as BMP. The
    // match is case-sensitive.
    static const char* const kinds[4] = {".bmp", ".dib", ".dds", ".jpg"};
    int kind = -1;
    for (int i = 0; i < 4 && kind < 0; ++i)
        if (std::strstr(fileName, kinds[i])) kind = i;
    if (kind < 0) return false;

    const int sw = int(surface->Width()), sh = int(surface->Height());
    GfxRect src = rect ? *rect : GfxRect{0, 0, sw, sh};
    // The rectangle is cut to the surface: left -10, right 50 on a 640 wide surface saves columns
    // 0 to 49. Nothing left over means failure.
    src.left = std::max(0, src.left), src.top = std::max(0, src.top);
    src.right = std::min(sw, src.right), src.bottom = std::min(sh, src.bottom);
    if (src.right <= src.left || src.bottom <= src.top) return false;
    const GfxFormat f = surface->Format();
    // Both accepted formats hold four bytes per pixel with B, G, R first, which the copy loop
    // relies on; the fourth byte is dropped.
    if (f != GFXFMT_A8R8G8B8 && f != GFXFMT_X8R8G8B8) {
        LogPrint("screenshot \"%s\": surface format %u cannot be saved", fileName, unsigned(f));
        return false;
    }

    GfxSurface* pixels = surface;
    if (surface->SurfaceKind() != GfxSurface::SystemMemory) {
        // The whole surface is read back and the rectangle picked out afterwards, so the cached
        // copy must have the full surface's size, not the rectangle's.
        if (!shotSurface || shotDevice != device->Device || int(shotSurface->Width()) != sw ||
            int(shotSurface->Height()) != sh) {
            FreeScreenshotSurface();
            GfxResult hr =
                device->CreateImageSurface(uint32_t(sw), uint32_t(sh), GFXFMT_A8R8G8B8, &shotSurface);
            DS_CHECK(hr, "DS->CreateImageSurface(bw, bh, D3DFMT_R8G8B8, &S)");
            if (hr < 0 || !shotSurface) return false;
            shotDevice = device->Device;
        }
        GfxResult hr = device->Device->GetRenderTargetData(surface, shotSurface);
        DS_CHECK(hr,
                 "D3DXLoadSurfaceFromSurface(S, NULL, NULL, surf, NULL, &src, w == bw && h == bh ? "
                 "D3DX_FILTER_NONE : D3DX_FILTER_LINEAR, 0)");
        if (hr < 0) return false;
        pixels = shotSurface;
    }
    GfxLockedRect lr{};
    if (pixels->LockRect(&lr, GFXLOCK_READONLY) < 0) return false;
    const int w = src.right - src.left, h = src.bottom - src.top;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    uint8_t* out = rgb.data();
    for (int y = src.top; y < src.bottom; ++y) {
        // Rows are stepped by the pitch, which may be larger than four bytes times the width.
        const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + size_t(y) * size_t(lr.Pitch);
        for (int x = src.left; x < src.right; ++x) {
            const uint8_t* p = row + size_t(x) * 4;  // B, G, R, A
            *out++ = p[2];
            *out++ = p[1];
            *out++ = p[0];
        }
    }
    pixels->UnlockRect();

    // The image is encoded in memory first; when encoding fails, the target file is not even
    // opened.
    std::vector<uint8_t> file;
    bool ok;
    if (kind == 2) {
        file = EncodeDds(rgb, w, h);
        ok = true;
    } else if (kind == 3) {
        ok = stbi_write_jpg_to_func(WriteToVector, &file, w, h, 3, rgb.data(), 90) != 0;
    } else {
        ok = stbi_write_bmp_to_func(WriteToVector, &file, w, h, 3, rgb.data()) != 0;
    }
    if (!ok || !WriteFileBytes(fileName, file)) {
        LogPrint("screenshot \"%s\" cannot be written", fileName);
        return false;
    }
    return true;
}

// ---- random directions ------------------------------------------------------------

Vector3 RandomUnitVector() { return UnitVectorFrom(Rand15); }
// Leaves the Rand15 sequence untouched, so purely visual uses do not shift the results of other
// Rand15 callers.
Vector3 VisualRandomUnitVector() { return UnitVectorFrom(VisualRand15); }

// A cross product with a random direction is perpendicular to v. Its length shrinks as the two
// become parallel, so near-zero results are drawn again, up to ten times. A zero v ends as (1, 0,
// 0).
Vector3 RandomPerpendicular(const Vector3& v) {
    Vector3 w = VectorCross(v, RandomUnitVector());
    for (int i = 0; i < 10 && VectorLength(w) < 0.001f; ++i) w = VectorCross(v, RandomUnitVector());
    float len = VectorLength(w);
    if (len <= 0.0f) {
        // v has no length to be perpendicular to (or every draw was parallel):
        // any axis across it.
        w = VectorCross(v, std::fabs(v.x) < 0.5f ? MakeVector(1, 0, 0) : MakeVector(0, 1, 0));
        len = VectorLength(w);
        if (len <= 0.0f) return MakeVector(1, 0, 0);
    }
    return VectorScale(w, 1.0f / len);
}

// ---- angles -----------------------------------------------------------------------

void EulerToMatrix(Matrix4* out, const Vector3& p, const Vector3& a) {
    // The rotation applies roll (a.z) first, then pitch (a.x), then heading (a.y), for row
    // vectors; the position sits in the last row. The third row is where +z ends up: angles (0,
    // pi/2, 0) turn it to +x, and positive a.x raises it towards +y.
    const float s0 = std::sin(a.x), c0 = std::cos(a.x);
    const float s1 = std::sin(a.y), c1 = std::cos(a.y);
    const float s2 = std::sin(a.z), c2 = std::cos(a.z);
    Matrix4& m = *out;
    m.m[0][0] = s1 * s0 * s2 + c2 * c1, m.m[0][1] = -s2 * c0, m.m[0][2] = c1 * s0 * s2 - c2 * s1,
    m.m[0][3] = 0;
    m.m[1][0] = s2 * c1 - s1 * s0 * c2, m.m[1][1] = c2 * c0, m.m[1][2] = -s2 * s1 - c1 * s0 * c2,
    m.m[1][3] = 0;
    m.m[2][0] = s1 * c0, m.m[2][1] = s0, m.m[2][2] = c1 * c0, m.m[2][3] = 0;
    m.m[3][0] = p.x, m.m[3][1] = p.y, m.m[3][2] = p.z, m.m[3][3] = 1;
}

// The inverse of EulerToMatrix for a matrix that is a pure rotation. Heading and pitch are read
// from the image of +z.
void DirectionToAngles(Vector3* angles, const Matrix4& m) {
    const Vector3 f = TransformCoord(MakeVector(0, 0, 1), m);
    // Rounding can push f.y slightly past 1, where asin would give not-a-number.
    const float a0 = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    const float a1 = std::atan2(f.x, f.z);
    // Undoing heading, then pitch, leaves only the roll, whose x axis lies at (cos, -sin); hence
    // the minus sign in angles->z.
    const Matrix4 back = MultiplyMatrix(MultiplyMatrix(m, RotationYMatrix(-a1)), RotationXMatrix(a0));
    const Vector3 r = TransformCoord(MakeVector(1, 0, 0), back);
    angles->x = a0;
    angles->y = a1;
    angles->z = -std::atan2(r.y, r.x);
}

bool SphereOcclusionTest(const Matrix4& m, const Vector3& point, const Vector3& direction, float* farS,
                         float* nearS) {
    // In the space of m the body is the unit sphere at the origin, and |p + s*v| = 1 is solved for
    // s. For p = (0, 0, -3) and v = (0, 0, 1), c = 8, b = -6 and disc = 4, giving near 2 and far
    // 4. A start inside or on the sphere returns false.
    const Vector3 p = TransformCoord(point, m);
    const float c = VectorDot(p, p) - 1.0f;
    if (c <= 0.0f) return false;
    // Transforming the end point and subtracting cancels the translation in m, which must not
    // affect a direction.
    const Vector3 q = TransformCoord(VectorAdd(point, direction), m);
    const Vector3 v = VectorSub(q, p);
    const float a = VectorDot(v, v);
    const float b = 2.0f * VectorDot(p, v);
    const float disc = b * b - 4.0f * a * c;
    // A zero direction gives disc = 0, so a is tested too, before the divisions. Negative s is not
    // rejected: a sphere behind the point also returns true, and the caller must look at the
    // signs.
    if (disc < 0.0f || a <= 0.0f) return false;
    const float root = std::sqrt(disc);
    if (farS) *farS = (root - b) / (2.0f * a);
    if (nearS) *nearS = (-b - root) / (2.0f * a);
    return true;
}

// ---- wandering ----------------------------------------------------------------------

void WanderValue(float& value, float& target, float& speed, float dt, float low, float high, float speedLow,
                 float speedHigh, bool alternate, bool randomStart) {
    // Speed 0 marks a value not yet started: the first call moves nothing and only picks a target
    // and a speed. With low equal to high the speed stays 0, so each call takes this path.
    if (speed != 0.0f) {
        // A value that landed exactly on its target stays there this step and
        // passes it on the next.
        if (value < target) {
            value += speed * dt;
            if (value <= target) return;
        } else {
            value -= speed * dt;
            if (value >= target) return;
        }
        // An overshoot is cut back to the target and the rest of the step is dropped.
        value = target;
    } else if (randomStart) {
        value = RandomIn(low, high);
    }
    // Exact comparison works because target was assigned from low or high itself; a first target
    // equal to neither leads to low.
    if (alternate)
        target = target == low ? high : low;
    else
        target = RandomIn(low, high);
    // Speeds are fractions of the range per unit of dt: 0.5 over a range of 10 to 30 moves 10 per
    // unit.
    speed = RandomIn(speedLow, speedHigh) * (high - low);
}

void WanderVector(Vector3& value, Vector3& target, Vector3& speed, float dt, float low, float high,
                  float speedLow, float speedHigh) {
    // Each axis has its own target and speed, so the axes turn at different moments.
    WanderValue(value.x, target.x, speed.x, dt, low, high, speedLow, speedHigh, false, true);
    WanderValue(value.y, target.y, speed.y, dt, low, high, speedLow, speedHigh, false, true);
    WanderValue(value.z, target.z, speed.z, dt, low, high, speedLow, speedHigh, false, true);
}

void WanderPick(const Vector3& from, float low, float high, float speedLow, float speedHigh, Vector3* goal,
                float* duration) {
    // Picks a goal and the time to reach it in a straight line: a distance of 2 at speed 0.5 takes
    // 4. Speed 0 gives duration 0 instead of a division by zero.
    goal->x = RandomIn(low, high);
    goal->y = RandomIn(low, high);
    goal->z = RandomIn(low, high);
    const float speed = RandomIn(speedLow, speedHigh) * (high - low);
    const float distance = VectorLength(VectorSub(*goal, from));
    *duration = speed > 0.0f ? distance / speed : 0.0f;
}

// ---- Bezier -----------------------------------------------------------------------------

void BezierPoint(Vector3* out, const Vector3* points, float t, int count) {
    count = std::min(count, BEZIER_MAX_POINTS);
    if (count <= 0 || !points) {
        *out = Vector3{};
        return;
    }
    Vector3 p[BEZIER_MAX_POINTS];
    // Works on a copy, so the caller's points survive and out may point at one of them.
    for (int i = 0; i < count; ++i) p[i] = points[i];
    // De Casteljau's scheme: each round blends neighbours and leaves one point fewer. Values 0, 4,
    // 0 at t = 0.5 become 2, 2 and then 2. Going upwards in place works because p[i + 1] still
    // holds the previous round's value.
    for (int round = 1; round < count; ++round)
        for (int i = 0; i < count - round; ++i)
            p[i] = VectorAdd(VectorScale(p[i], 1.0f - t), VectorScale(p[i + 1], t));
    *out = p[0];
}

// Sets stage 0 to texture times diffuse for both colour and alpha; later stages and blending stay
// as the caller left them.
void ModulateTextureStage(DSpace* ds) {
    GfxDevice* d = ds->Device;
    d->SetTextureStageState(0, GFXTSS_COLOROP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_COLORARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_COLORARG2, GFXTA_DIFFUSE);
    d->SetTextureStageState(0, GFXTSS_ALPHAOP, GFXTOP_MODULATE);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG1, GFXTA_TEXTURE);
    d->SetTextureStageState(0, GFXTSS_ALPHAARG2, GFXTA_DIFFUSE);
}
