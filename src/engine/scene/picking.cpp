/*
 * Answers hit questions about ellipsoids by taking points into a space where the volume is the
 * unit sphere, and keeps the intersectors in their scene's doubly linked list. Link puts an
 * intersector at the tail and ties it to its entity, and the destructor undoes both. SetVolume or
 * Load supplies the two matrices, one of which Contains and IntersectRay read. IntersectShips
 * walks the list and keeps the nearest hit on a ship.
 */
#include "engine/scene/picking.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "basic/core/error.h"
#include "basic/files/vfile.h"
#include "engine/scene/scene.h"
#include "platform/random.h"

namespace {

// Point through the matrix with the division by w (a zero w gives 0).
Vector3 ToVolume(const Vector3& p, const Matrix4& m) {
    float o[4];
    for (int j = 0; j < 4; ++j) o[j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
    const float r = o[3] != 0 ? 1.0f / o[3] : 0.0f;
    return MakeVector(o[0] * r, o[1] * r, o[2] * r);
}

bool ReadExact(CVFile* f, void* dst, uint32_t n) { return f->Read(dst, n) == n; }

// Bytes are joined low first, so the file layout does not depend on the host's byte order. On a
// short read the floats already read stay in dst.
bool ReadFloats(CVFile* f, float* dst, int n) {
    for (int i = 0; i < n; ++i) {
        uint8_t b[4];
        if (!ReadExact(f, b, 4)) return false;
        const uint32_t u = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        std::memcpy(&dst[i], &u, 4);
    }
    return true;
}

bool WriteFloats(CVFile* f, const float* src, int n) {
    for (int i = 0; i < n; ++i) {
        uint32_t u;
        std::memcpy(&u, &src[i], 4);
        const uint8_t b[4] = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
        if (!f->Write(b, 4)) return false;
    }
    return true;
}

}  // namespace

SIntersector::~SIntersector() {
    if (Entity && Entity->Intersector == this) Entity->Intersector = nullptr;
    if (!Scene) return;
    SIntersectorList& l = Scene->Intersectors;
    // With no Prev, only the list's first element is really linked; an intersector that was never
    // linked returns before Last and Count are touched.
    if (Prev) Prev->Next = Next;
    else if (l.First == this) l.First = Next;
    else return;
    if (Next) Next->Prev = Prev;
    else l.Last = Prev;
    --l.Count;
}

// Expects an intersector that is in no list, since Prev and Next are overwritten.
void SIntersector::Link(SEntity* entity) {
    Scene = entity->Scene;
    SIntersectorList& l = Scene->Intersectors;
    Prev = l.Last;
    Next = nullptr;
    if (l.Last) l.Last->Next = this;
    else l.First = this;
    l.Last = this;
    ++l.Count;
    Entity = entity;
    entity->Intersector = this;
}

// Casts a ray from this centre towards the other and asks whether its entry point lies in this
// volume. For spheres of radius 4 and 7 with centres 10 apart, the ray enters the other at 3,
// which is within 4, so they overlap.
bool SIntersector::Overlaps(SIntersector* other) {
    const Vector3 dir = NormalizedVector(VectorSub(other->Centre, Centre));
    const uint8_t saved = other->RandomDepth;
    // Random depth would give a point inside the other volume instead of its surface, so it is off
    // for this one ray.
    other->RandomDepth = 0;
    float d = 0;
    const bool hit = other->IntersectRay(Centre, dir, &d);
    other->RandomDepth = saved;
    if (!hit) return false;
    return Contains(VectorAdd(Centre, VectorScale(dir, d)));
}

bool SIntersector::Load(CVFile* file, SEntity* entity) {
    // Linking comes before reading, so a failed load leaves a linked object whose destructor still
    // cleans up.
    Link(entity);
    uint8_t depth = 0;
    if (!ReadExact(file, &depth, 1) || depth > 1) return false;
    RandomDepth = depth;
    float c[3];
    if (!ReadFloats(file, c, 3)) return false;
    Centre = MakeVector(c[0], c[1], c[2]);
    return true;
}

bool SIntersector::Save(CVFile* file) {
    const float c[3] = {Centre.x, Centre.y, Centre.z};
    return file->WriteByte(RandomDepth ? 1 : 0) && WriteFloats(file, c, 3);
}

bool SSphericIsect::Init(SEntity* entity) {
    Link(entity);
    Active = 1;
    return true;
}

void SSphericIsect::SetVolume(const Matrix4& volumeToWorld) {
    VolumeToWorld = volumeToWorld;
    WorldToVolume = InverseMatrix(volumeToWorld);
    Centre = MakeVector(volumeToWorld.m[3][0], volumeToWorld.m[3][1], volumeToWorld.m[3][2]);
}

bool SSphericIsect::Contains(const Vector3& point) {
    const Vector3 v = ToVolume(point, WorldToVolume);
    return VectorDot(v, v) <= 1.0f;
}

bool SSphericIsect::IntersectRay(const Vector3& origin, const Vector3& direction, float* distance) {
    if (!Entity || !Entity->Visible) return false;
    const Vector3 o = ToVolume(origin, WorldToVolume);
    const float c = VectorDot(o, o) - 1.0f;
    if (c <= 0) return false;  // from inside (or on) the volume
    // Transforming a second point, rather than the direction, keeps t in units of the caller's
    // direction. From (0,0,-3) along +z at a unit sphere: a=1, b=-6, c=8, disc=4, so entry is 2
    // and exit 4.
    const Vector3 e = ToVolume(VectorAdd(origin, direction), WorldToVolume);
    const Vector3 d = VectorSub(e, o);
    const float a = VectorDot(d, d);
    const float b = 2.0f * VectorDot(d, o);
    const float disc = b * b - 4.0f * a * c;
    if (disc < 0 || a == 0) return false;
    const float s = std::sqrt(disc);
    const float tExit = (-b + s) / (2.0f * a);
    const float tEntry = (-b - s) / (2.0f * a);
    // The origin is outside, so both roots share a sign and a non-positive exit means the volume
    // lies behind. Random depth then picks a point between exit and entry.
    if (tExit <= 0) return false;
    *distance = RandomDepth ? tExit + float(Rand15()) / 32768.0f * (tEntry - tExit) : tEntry;
    return true;
}

bool SSphericIsect::Load(CVFile* file, SEntity* entity) {
    if (!SIntersector::Load(file, entity)) return false;
    return ReadFloats(file, &VolumeToWorld.m[0][0], 16) && ReadFloats(file, &WorldToVolume.m[0][0], 16);
}

bool SSphericIsect::Save(CVFile* file) {
    return SIntersector::Save(file) && WriteFloats(file, &VolumeToWorld.m[0][0], 16) &&
           WriteFloats(file, &WorldToVolume.m[0][0], 16);
}

bool SScene::IntersectShips(const Vector3& origin, const Vector3& direction, SIntersector** hit, float* distance) {
    *distance = FLT_MAX;
    *hit = nullptr;
    // The strict comparison keeps the earlier intersector on a tie. On a miss, hit stays null and
    // distance FLT_MAX.
    for (SIntersector* i = Intersectors.First; i; i = i->Next) {
        if (!i->Entity || i->Entity->Type != ENT_SHIP) continue;
        float d = 0;
        if (i->IntersectRay(origin, direction, &d) && d < *distance) {
            *distance = d;
            *hit = i;
        }
    }
    return *hit != nullptr;
}
