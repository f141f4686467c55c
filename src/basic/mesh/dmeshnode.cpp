// Mesh nodes: matrices from the animated channels, the mesh's bounds and
// the geometric queries entities use for effects.

#include <cmath>
#include <cstring>

#include "basic/mesh/dmesh.h"
#include "basic/render/dutils.h"
#include "platform/random.h"

// Turns animated channels into node matrices, measures the mesh's box and part sizes, and answers
// surface-point and ray queries from the finest level's vertices. The box is kept as a matrix that
// maps the cube from -1 to 1 onto it, and the inverse lets the sampling code compare directions
// regardless of the box's proportions. Queries over nodes place vertices with each node's World,
// which must be filled in first. BuildDirectionalSamples reads the inverse box matrix and the
// Animated flags, so ComputeBounds and MarkAnimations have to run before it.
Matrix4 BoxMatrix(const Vector3& mn, const Vector3& mx) {
    return MultiplyMatrix(MultiplyMatrix(TranslationMatrix(1, 1, 1),
                                         ScalingMatrix((mx.x - mn.x) / 2, (mx.y - mn.y) / 2, (mx.z - mn.z) / 2)),
                          TranslationMatrix(mn.x, mn.y, mn.z));
}

Matrix4 MeshEulerRotation(float pitch, float yaw, float roll) {
    Matrix4 m;
    EulerToMatrix(&m, Vector3(), MakeVector(pitch, yaw, roll));
    return m;
}

// A slot without a channel reads as 0, which is neutral for angles and offsets but not for scale,
// so NodeMatrixAtTime looks for a scale channel first.
static float SlotValue(const DMeshNode* n, int slot, float t) {
    const DMeshChannel* c = n->Channels[slot];
    return c ? c->ValueAt(t) : 0.0f;
}

// Without a CH_X channel, or for a null node, the result is the identity and even Pivot is
// ignored. Otherwise the factors apply left to right: pivot, scale, sampled rotation,
// RestRotation, translation. The translation comes last so that the offset is neither scaled nor
// turned.
Matrix4 DMesh::NodeMatrixAtTime(const DMeshNode* n, float t, bool* scaled) const {
    bool s = false;
    Matrix4 result = IdentityMatrix();
    if (n && n->Channels[CH_X]) {
        Matrix4 m = n->Pivot;
        if (n->Channels[CH_SCALEX]) {
            const float sx = SlotValue(n, CH_SCALEX, t), sy = SlotValue(n, CH_SCALEY, t),
                        sz = SlotValue(n, CH_SCALEZ, t);
            // Only an exact 1 on all three axes counts as unscaled; a sampled 0.9999 still
            // multiplies and sets the flag.
            s = !(sx == 1.0f && sy == 1.0f && sz == 1.0f);
            if (s) m = MultiplyMatrix(m, ScalingMatrix(sx, sy, sz));
        }
        // Pitch and bank change sign, heading does not: samples of pitch 10, heading 30 and bank 5
        // are passed as -10, 30, -5.
        const Matrix4 r =
            MeshEulerRotation(-SlotValue(n, CH_PITCH, t), SlotValue(n, CH_HEADING, t), -SlotValue(n, CH_BANK, t));
        const Matrix4 tr = TranslationMatrix(SlotValue(n, CH_X, t), SlotValue(n, CH_Y, t), SlotValue(n, CH_Z, t));
        result = MultiplyMatrix(m, MultiplyMatrix(MultiplyMatrix(r, n->RestRotation), tr));
    }
    if (scaled) *scaled = s;
    return result;
}

// A node counts as animated only if a key falls inside some animation's range; keys outside all of
// them leave it still. The flags are cleared first, so the call can be repeated after the keys or
// ranges change.
void DMesh::MarkAnimations() {
    for (DMeshNode* n = Nodes; n; n = n->Next) {
        n->Animated = false;
        std::memset(n->AnimatedInRange, 0, sizeof n->AnimatedInRange);
        for (int32_t i = 0; i < AnimationCount && i < MESH_MAX_ANIMATIONS; ++i) {
            // The margin lets keys exactly on either end pass the strict comparisons: Start 2 and
            // Length 3 accept times between 1.99 and 5.01.
            const float lo = Animations[i].Start - 0.01f, hi = Animations[i].Start + Animations[i].Length + 0.01f;
            for (const DMeshChannel* c : n->Channels) {
                if (!c) continue;
                for (const EnvelopeKey* k = c->Env.First; k; k = k->Next)
                    if (k->Time > lo && k->Time < hi) n->AnimatedInRange[i] = n->Animated = true;
            }
        }
    }
}

namespace {
// Starts inside out, so the first point added sets both corners.
struct Bounds {
    Vector3 mn{1e30f, 1e30f, 1e30f}, mx{-1e30f, -1e30f, -1e30f};
    bool any = false;
    // A coordinate that is not a number leaves the box as it is (as fmin and
    // fmax would, without a library call for each).
    void Add(const Vector3& p) {
        any = true;
        if (p.x < mn.x) mn.x = p.x;
        if (p.y < mn.y) mn.y = p.y;
        if (p.z < mn.z) mn.z = p.z;
        if (p.x > mx.x) mx.x = p.x;
        if (p.y > mx.y) mx.y = p.y;
        if (p.z > mx.z) mx.z = p.z;
    }
    // An empty box becomes zero before the widening, so it ends as 0 to 0.001 on each axis. Flat
    // axes are widened because a zero extent would give BoxMatrix a zero scale, which has no
    // inverse.
    void Finish() {
        if (!any) mn = mx = Vector3();
        if (mx.x == mn.x) mx.x += 0.001f;
        if (mx.y == mn.y) mx.y += 0.001f;
        if (mx.z == mn.z) mx.z += 0.001f;
    }
};

// Calls f(vertex index) for every vertex of the finest level's batches.
template <class F>
void ForFinestVertices(const DMeshPart* p, F f) {
    if (!p || !p->Finest) return;
    for (const DMeshBatch* b = p->Finest->First; b; b = b->Next)
        for (int32_t v = b->FirstVertex; v < b->FirstVertex + b->VertexCount; ++v) f(v);
}
}  // namespace

// The mesh box is measured with each node's World applied, while the part boxes stay in the part's
// own space.
void DMesh::ComputeBounds() {
    Bounds box;
    for (const DMeshNode* n = Nodes; n; n = n->Next)
        if (n->Part) ForFinestVertices(n->Part, [&](int32_t v) { box.Add(TransformCoord(VertexPosition(v), n->World)); });
    box.Finish();
    BoxMin = box.mn;
    BoxMax = box.mx;
    BoxMatrix = ::BoxMatrix(BoxMin, BoxMax);
    InverseBoxMatrix = InverseMatrix(BoxMatrix);
    LargestExtent = std::fmax(BoxMax.x - BoxMin.x, std::fmax(BoxMax.y - BoxMin.y, BoxMax.z - BoxMin.z));
    // The cube corner (1, 1, 1) maps to BoxMax, so this is the distance of that corner from the
    // mesh's origin, not from the box's centre.
    CornerDistance = VectorLength(TransformCoord(MakeVector(1, 1, 1), BoxMatrix));
    const float meshDiagonal = VectorLength(VectorSub(BoxMax, BoxMin));
    DMeshPart* largest = nullptr;
    for (DMeshPart* p = Parts; p; p = p->Next) {
        Bounds pb;
        ForFinestVertices(p, [&](int32_t v) { pb.Add(VertexPosition(v)); });
        pb.Finish();
        p->BoxMin = pb.mn;
        p->BoxMax = pb.mx;
        p->SizeRatio = meshDiagonal > 0 ? VectorLength(VectorSub(pb.mx, pb.mn)) / meshDiagonal : 0.0f;
        p->Largest = false;
        // The strict comparison keeps the earlier part on a tie. The flag is set after the loop,
        // once every part has been cleared and compared.
        if (p->SizeRatio > 0 && (!largest || p->SizeRatio > largest->SizeRatio)) largest = p;
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next) {
            l->PrimitiveTotal = 0;
            for (const DMeshBatch* b = l->First; b; b = b->Next) l->PrimitiveTotal += b->PrimitiveCount;
        }
        const int32_t finest = p->Finest ? p->Finest->PrimitiveTotal : 0;
        // The totals of all levels must be known before this division. A level with half the
        // finest one's primitives gets 0.5 to the fourth, 0.0625; one with a third would get about
        // 0.012 and is raised to 0.05.
        if (finest > 0)
            for (DMeshLevel* l = p->Coarsest; l; l = l->Next)
                l->DetailFraction = std::fmax(0.05f, PowF(float(l->PrimitiveTotal) / float(finest), 4.0f));
    }
    if (largest) largest->Largest = true;
}

// Distance from the origin to the farthest vertex once m is applied after World. Squared lengths
// are compared so that one root at the end is enough; a mesh without vertices gives 0.
float DMesh::TransformedExtent(const Matrix4& m) const {
    float best = 0;
    for (const DMeshNode* n = Nodes; n; n = n->Next) {
        if (!n->Part) continue;
        const Matrix4 w = MultiplyMatrix(n->World, m);
        ForFinestVertices(n->Part, [&](int32_t v) {
            const Vector3 p = TransformCoord(VertexPosition(v), w);
            best = std::fmax(best, VectorDot(p, p));
        });
    }
    return std::sqrt(best);
}

// Scales a 15-bit draw to 0 through count - 1: for count 5, the top draw 32767 gives 163835 /
// 32768, cut to 4. The 64-bit product keeps large counts from overflowing.
static int RandomIndex(int count) { return int(int64_t(Rand15()) * count / 32768); }

// Returns a vertex, not a point inside a triangle. Node, batch and vertex are drawn in turn, so a
// vertex in a small batch comes up more often than one in a large batch. The zero vector stands
// for nothing to pick from.
Vector3 DMesh::RandomSurfacePoint() const {
    int count = 0;
    bool anyPart = false;
    for (const DMeshNode* n = Nodes; n; n = n->Next) ++count, anyPart = anyPart || n->Part;
    if (!anyPart) return Vector3();
    const DMeshNode* node = nullptr;
    // Draws again until the node has a part, which makes such nodes equally likely. The anyPart
    // check above is what guarantees that this loop can end.
    while (!node) {
        int i = RandomIndex(count);
        const DMeshNode* n = Nodes;
        while (i-- > 0 && n) n = n->Next;
        if (n && n->Part) node = n;
    }
    const DMeshLevel* l = node->Part->Finest;
    const int batches = l ? l->BatchCount() : 0;
    if (batches == 0) return Vector3();
    int bi = RandomIndex(batches);
    const DMeshBatch* b = l->First;
    while (bi-- > 0) b = b->Next;
    if (b->VertexCount <= 0) return Vector3();
    const int32_t v = b->FirstVertex + RandomIndex(b->VertexCount);
    return TransformCoord(VertexPosition(v), node->World);
}

// Bin of a direction: +x, -x, +y, -y, +z, -z.
static int FacingBin(const Vector3& q) {
    int axis = 0;
    float best = std::fabs(q.x);
    if (std::fabs(q.y) > best) axis = 1, best = std::fabs(q.y);
    if (std::fabs(q.z) > best) axis = 2;
    const float c = axis == 0 ? q.x : axis == 1 ? q.y : q.z;
    return axis * 2 + (c < 0 ? 1 : 0);
}

// Sorts the vertices of unanimated nodes into six bins by their direction from the box's centre.
// Later calls return at once, so the bins keep the state of the first build.
void DMesh::BuildDirectionalSamples() {
    if (SamplesBuilt) return;
    for (DMeshSampleBin& s : Samples) {
        s.Count = 0;
        s.Vertices = new uint16_t[size_t(VertexCount) + 1];
        s.Nodes = new DMeshNode*[size_t(VertexCount) + 1];
    }
    for (DMeshNode* n = Nodes; n; n = n->Next) {
        if (!n->Part || n->Animated) continue;
        ForFinestVertices(n->Part, [&](int32_t v) {
            const Vector3 p = TransformCoord(VertexPosition(v), n->World);
            const Vector3 nn = NormalizedVector(TransformNormal(VertexNormal(v), n->World));
            // In box space the centre is the origin and each side lies at 1. In a centred box 10
            // wide and 2 high, (2, 0.9, 0) becomes (0.4, 0.9, 0) before normalizing and falls in
            // the +y bin, although its x is larger.
            const Vector3 q = NormalizedVector(TransformCoord(p, InverseBoxMatrix));
            // Keeps only vertices whose normal points away from the centre; the return skips this
            // one vertex, not the node.
            if (VectorDot(nn, q) <= 0) return;
            DMeshSampleBin& s = Samples[FacingBin(q)];
            if (s.Count >= VertexCount) return;  // a vertex drawn by several batches
            s.Vertices[s.Count] = uint16_t(v);
            s.Nodes[s.Count] = n;
            ++s.Count;
        });
    }
    // Each bin was allocated for the worst case of all vertices, so it is copied into arrays of
    // its real size.
    for (DMeshSampleBin& s : Samples) {
        auto* v = new uint16_t[size_t(s.Count) + 1];
        auto* n = new DMeshNode*[size_t(s.Count) + 1];
        std::memcpy(v, s.Vertices, size_t(s.Count) * sizeof *v);
        std::memcpy(n, s.Nodes, size_t(s.Count) * sizeof *n);
        delete[] s.Vertices;
        delete[] s.Nodes;
        s.Vertices = v;
        s.Nodes = n;
    }
    SamplesBuilt = true;
}

// Picks from the bin on the side of the box where the point lies. An empty bin, or samples not yet
// built, falls back to any surface vertex.
Vector3 DMesh::RandomSurfacePointFacing(const Vector3& point) {
    if (SamplesBuilt) {
        const DMeshSampleBin& s = Samples[FacingBin(TransformCoord(point, InverseBoxMatrix))];
        if (s.Count > 0) {
            const int i = RandomIndex(s.Count);
            return TransformCoord(VertexPosition(s.Vertices[i]), s.Nodes[i]->World);
        }
    }
    return RandomSurfacePoint();
}

// ---------------------------------------------------------------- the ray

namespace {

// Moeller-Trumbore: the distance along the ray to the triangle, either
// side; false for a miss or a distance not above 0.
bool RayTriangle(const Vector3& o, const Vector3& d, const Vector3& a, const Vector3& b, const Vector3& c, float* t) {
    const Vector3 e1 = VectorSub(b, a), e2 = VectorSub(c, a);
    const Vector3 p = VectorCross(d, e2);
    const float det = VectorDot(e1, p);
    // A determinant near 0 means that the ray runs parallel to the triangle or the triangle has no
    // area. The sign is not tested, which is why both faces can be hit.
    if (std::fabs(det) < 1e-12f) return false;
    const float inv = 1.0f / det;
    const Vector3 s = VectorSub(o, a);
    const float u = VectorDot(s, p) * inv;
    if (u < 0 || u > 1) return false;
    const Vector3 q = VectorCross(s, e1);
    const float v = VectorDot(d, q) * inv;
    if (v < 0 || u + v > 1) return false;
    const float k = VectorDot(e2, q) * inv;
    // Written as a negation so that a result that is not a number is also a miss.
    if (!(k > 0)) return false;
    *t = k;
    return true;
}

}  // namespace

// Tests every triangle of the finest levels and keeps the nearest hit. On a miss, distance is left
// untouched.
bool DMesh::IntersectRay(const Vector3& origin, const Vector3& direction, float* distance) const {
    bool hit = false;
    float best = 0;
    for (const DMeshNode* n = Nodes; n; n = n->Next) {
        const DMeshPart* part = n->Part;
        if (!part || !part->Finest) continue;
        // The ray in the node's space: the distance along it is the same.
        const Matrix4 inv = InverseMatrix(n->World);
        // The direction is not normalized again after the transform, which keeps t comparable
        // between nodes with different scales. It counts in lengths of the direction passed in:
        // with a direction of length 2, a hit 10 away gives 5.
        const Vector3 o = TransformCoord(origin, inv), d = TransformNormal(direction, inv);
        auto test = [&](int32_t i0, int32_t i1, int32_t i2) {
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= VertexCount || i1 >= VertexCount || i2 >= VertexCount) return;
            float t = 0;
            // best means nothing until hit is set, so the first hit is taken whatever its
            // distance.
            if (RayTriangle(o, d, VertexPosition(i0), VertexPosition(i1), VertexPosition(i2), &t) && (!hit || t < best)) {
                best = t;
                hit = true;
            }
        };
        for (const DMeshBatch* b = part->Finest->First; b; b = b->Next) {
            if (b->PrimitiveType == GFXPT_TRIANGLELIST && Indices) {
                for (int32_t k = 0; k < b->PrimitiveCount; ++k) {
                    // Computed in 64 bits so that a large start index cannot wrap round before the
                    // range check. A triangle ending exactly at IndexCount still fits.
                    const int64_t at = int64_t(b->StartIndex) + 3 * int64_t(k);
                    if (at < 0 || at + 3 > IndexCount) break;
                    test(Indices[at], Indices[at + 1], Indices[at + 2]);
                }
            } else if (b->PrimitiveType == GFXPT_TRIANGLELIST) {
                for (int32_t k = 0; k < b->PrimitiveCount; ++k) {
                    const int32_t v = b->FirstVertex + 3 * k;
                    test(v, v + 1, v + 2);
                }
            } else if (b->PrimitiveType == GFXPT_TRIANGLESTRIP) {
                // Strips are drawn from their vertices in order.
                for (int32_t k = 0; k < b->PrimitiveCount; ++k) {
                    // Each strip triangle starts one vertex after the last and shares two with it.
                    // The alternating winding needs no swap, since RayTriangle accepts both sides.
                    const int32_t v = b->FirstVertex + k;
                    test(v, v + 1, v + 2);
                }
            }
        }
    }
    if (hit) *distance = best;
    return hit;
}
