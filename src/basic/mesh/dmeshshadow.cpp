// Stencil shadow volumes: the silhouette edges of a part's shadow data, seen
// from the device's main light, extruded along the light into one pair of
// dynamic buffers shared by every mesh.

#include <cstring>
#include <vector>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"
#include "basic/core/error.h"

namespace {

// The arrays are scratch space for one build, while the counts and the two Last vectors describe
// the latest volume until another build replaces it. FullLogged is not reset by a buffer release,
// so the cut message appears once per run, for whichever mesh hits the limit first.
struct ShadowShared {
    DSpace* Device = nullptr;
    IDirect3DVertexBuffer* Vertices = nullptr;
    IDirect3DIndexBuffer* Indices = nullptr;
    uint8_t LitCount[SHADOW_MAX] = {};
    uint8_t Orientation[SHADOW_MAX] = {};
    uint16_t Remap[SHADOW_MAX] = {};
    int32_t WrittenVertices = 0, WrittenTriangles = 0;
    std::vector<Vector3> LastVertices;
    std::vector<uint16_t> LastIndices;
    bool FullLogged = false;
};

ShadowShared& Shared() {
    static ShadowShared s;
    return s;
}

}  // namespace

// Zeroed counts make DrawShadowVolume return early until a new build, which creates the buffers
// again on demand. LastVertices and LastIndices are CPU copies and keep their contents.
void ReleaseShadowBuffers() {
    ShadowShared& s = Shared();
    if (s.Vertices) s.Vertices->Release();
    if (s.Indices) s.Indices->Release();
    s.Vertices = nullptr;
    s.Indices = nullptr;
    s.Device = nullptr;
    s.WrittenVertices = s.WrittenTriangles = 0;
}

int32_t ShadowVolumeVertexCount() { return Shared().WrittenVertices; }
int32_t ShadowVolumeTriangleCount() { return Shared().WrittenTriangles; }

void ShadowVolumeData(std::vector<Vector3>* vertices, std::vector<uint16_t>* indices) {
    if (vertices) *vertices = Shared().LastVertices;
    if (indices) *indices = Shared().LastIndices;
}

// Returns true once at least one edge quad is written. Each build overwrites the shared buffers,
// so a mesh has to draw its volume before another mesh builds one.
bool DMesh::BuildShadowVolume(DMeshPart* part, float length) {
    ShadowShared& s = Shared();
    if (!Device || !Device->Device || !Device->MainLight[0] || !part) return false;
    // Buffers belong to the device that created them, so a change of device drops the old pair
    // first.
    if (s.Device != Device) ReleaseShadowBuffers();
    s.Device = Device;
    if (!s.Vertices)
        s.Vertices = Device->CreateVertexBuffer(MESHFVF_XYZ, 12, SHADOW_MAX, 0, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);
    if (!s.Indices) s.Indices = Device->CreateIndexBuffer(SHADOW_MAX, 0, GFXUSAGE_DYNAMIC | GFXUSAGE_WRITEONLY);
    if (!s.Vertices || !s.Indices) return false;

    // Light direction in part space, scaled to the extrusion length.
    const GfxVector3& ld = Device->MainLight[0]->Light.Direction;
    const Matrix4& inv = Device->GetInverseWorld();
    Vector3 dir = TransformNormal(MakeVector(ld.x, ld.y, ld.z), inv);
    const float len = VectorLength(dir);
    // The offset is exactly length units long in part space, whatever the world scale: a
    // transformed direction of length 2 with length 10 is multiplied by 5. A zero direction gives
    // a zero offset, and then every triangle passes the facing test below.
    const Vector3 offset = len > 0 ? VectorScale(dir, length / len) : Vector3();

    // The scratch arrays hold SHADOW_MAX entries, so edges and vertices past that are left out of
    // the volume.
    const int32_t edges = part->ShadowEdgeCount < SHADOW_MAX ? part->ShadowEdgeCount : SHADOW_MAX;
    const int32_t verts = part->ShadowVertexCount < SHADOW_MAX ? part->ShadowVertexCount : SHADOW_MAX;
    std::memset(s.LitCount, 0, size_t(edges));
    for (int32_t t = 0; t < part->ShadowTriangleCount; ++t) {
        const DMeshShadowTriangle& tri = part->ShadowTriangles[t];
        const float d = tri.Normal[0] * offset.x + tri.Normal[1] * offset.y + tri.Normal[2] * offset.z;
        // A normal pointing along the light means the triangle faces away from it; edge-on
        // triangles, with d equal to 0, count as lit.
        if (d > 0) continue;
        for (int k = 0; k < 3; ++k) {
            const uint16_t e = tri.Edges[k];
            if (e >= edges) continue;
            // The count saturates because a wrap past 255 could come back to 1 and pass for a
            // silhouette edge.
            if (s.LitCount[e] < 255) ++s.LitCount[e];
            // Only the first lit triangle stores its winding bit. For a silhouette edge that is
            // its sole lit triangle, so stale bits from earlier builds do no harm.
            if (s.LitCount[e] == 1) s.Orientation[e] = (tri.Orientation >> k) & 1;
        }
    }

    void* vp = nullptr;
    void* ip = nullptr;
    Device->LockVertexBuffer(s.Vertices, 0, 0, &vp, GFXLOCK_DISCARD,
                             "DS->LockVertexBuffer(ShVolVertices, 0, 0, (void**)&ShVolVertP, D3DLOCK_DISCARD)");
    Device->LockIndexBuffer(s.Indices, 0, 0, &ip, GFXLOCK_DISCARD,
                            "DS->LockIndexBuffer(ShVolIndices, 0, 0, (void**)&I, D3DLOCK_DISCARD)");
    auto* V = static_cast<float*>(vp);
    auto* I = static_cast<uint16_t*>(ip);
    s.WrittenVertices = s.WrittenTriangles = 0;
    s.LastVertices.clear();
    s.LastIndices.clear();
    for (int32_t v = 0; v < verts; ++v) s.Remap[v] = 0xFFFF;
    int32_t indexCount = 0;
    bool full = false;
    // Writes a shadow vertex and its extruded twin at consecutive indices and returns the first.
    // Remap lets neighbouring edges reuse the pair. It checks no capacity itself, so the loop
    // below must do that first.
    auto place = [&](uint16_t a) -> int32_t {
        if (s.Remap[a] != 0xFFFF) return s.Remap[a];
        const Vector3 p = part->ShadowVertices[a];
        const Vector3 q = VectorAdd(p, offset);
        const int32_t at = s.WrittenVertices;
        for (const Vector3& w : {p, q}) {
            if (V) V[3 * s.WrittenVertices] = w.x, V[3 * s.WrittenVertices + 1] = w.y, V[3 * s.WrittenVertices + 2] = w.z;
            s.LastVertices.push_back(w);
            ++s.WrittenVertices;
        }
        s.Remap[a] = uint16_t(at);
        return at;
    };
    for (int32_t e = 0; e < edges; ++e) {
        // Two lit triangles put the edge inside the lit area and none puts it in the dark; exactly
        // one marks the outline, including open borders.
        if (s.LitCount[e] != 1) continue;
        const uint16_t a = part->ShadowEdges[e][0], b = part->ShadowEdges[e][1];
        if (a >= verts || b >= verts) continue;
        // Room for two new vertex pairs and six indices; a volume that does
        // not fit the shared buffers is cut there.
        if (s.WrittenVertices + 4 > SHADOW_MAX || indexCount + 6 > SHADOW_MAX) {
            full = true;
            break;
        }
        int32_t A = place(a), B = place(b);
        if (s.Orientation[e]) std::swap(A, B);
        // The first edge gets A = 0 and B = 2, giving triangles 0, 1, 2 and 2, 1, 3. With the
        // orientation bit set they become 2, 3, 0 and 0, 3, 1, which reverses the winding.
        const uint16_t q[6] = {uint16_t(A), uint16_t(A + 1), uint16_t(B), uint16_t(B), uint16_t(A + 1),
                               uint16_t(B + 1)};
        for (uint16_t x : q) {
            if (I) I[indexCount] = x;
            s.LastIndices.push_back(x);
            ++indexCount;
        }
        s.WrittenTriangles += 2;
    }
    if (full && !s.FullLogged) {
        LogPrint("mesh \"%s\": shadow volume cut at %d triangles", Name, s.WrittenTriangles);
        s.FullLogged = true;
    }
    // A null pointer means the lock gave no memory, so there is nothing to unlock, though the CPU
    // copies were still filled.
    if (V) s.Vertices->Buffer->Unlock();
    if (I) s.Indices->Buffer->Unlock();
    return s.WrittenTriangles >= 1;
}

void DMesh::DrawShadowVolume() {
    ShadowShared& s = Shared();
    // Draws whatever the last build left behind, with the world transform the device holds at that
    // moment.
    if (!Device || !s.Vertices || !s.Indices || s.WrittenTriangles == 0) return;
    Device->SetStreamSource(s.Vertices, 12);
    Device->SetIndices(s.Indices);
    Device->DrawIndexedPrimitive(GFXPT_TRIANGLELIST, 0, uint32_t(s.WrittenVertices), 0, uint32_t(s.WrittenTriangles));
}
