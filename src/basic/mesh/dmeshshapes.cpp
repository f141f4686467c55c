// Procedural meshes: sphere sections, flat rings and the empty placeholder.
// Each shape is a cached mesh whose "@" name encodes every parameter, so
// equal parameters share one mesh.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "basic/mesh/dmesh.h"
#include "basic/render/dspace.h"

namespace {

// One part with one level and one batch, drawn by one identity node.
DMeshBatch* AddShapeStructure(DMesh* m) {
    // The objects are linked both ways: downwards from mesh to part, level and batch, and back up
    // through the Mesh, Part and Level pointers. With a single level and a single batch, the first
    // and last links coincide.
    auto* p = new DMeshPart;
    p->Device = m->Device;
    p->Mesh = m;
    p->Id = 1;
    m->Parts = p;
    auto* l = new DMeshLevel;
    l->Device = m->Device;
    l->Mesh = m;
    l->Part = p;
    p->Coarsest = p->Finest = l;
    auto* b = new DMeshBatch;
    b->Device = m->Device;
    b->Mesh = m;
    b->Level = l;
    l->First = l->Last = b;
    auto* n = new DMeshNode;
    n->Mesh = m;
    n->Id = 1;
    n->Part = p;
    m->Nodes = n;
    return b;
}

// floatIndex counts 4-byte floats from the start of the vertex: with a 32-byte vertex, i = 2 and
// floatIndex = 3 write at byte 76.
void Put(DMesh* m, int32_t i, int floatIndex, float v) {
    std::memcpy(m->Vertices + size_t(i) * size_t(m->VertexSize) + size_t(floatIndex) * 4, &v, 4);
}

// Gives up on a half-built mesh, so callers can return its null result directly.
DMesh* Fail(DMesh* m) {
    m->Destroy();
    return nullptr;
}

}  // namespace

DMesh* Mesh_SphereSect(DSpace* device, float longStart, float longEnd, uint32_t n, float latStart, float latEnd,
                       uint32_t mseg, float uStart, float uEnd, float vStart, float vEnd, uint32_t fvf) {
    char name[260];
    std::snprintf(name, sizeof name, "@SphereSect %G %G %u %u %G %G %u %u %G %G %G %G %u %u %x", double(longStart),
                  double(longEnd), 1u, n, double(latStart), double(latEnd), 1u, mseg, double(uStart), double(uEnd),
                  double(vStart), double(vEnd), 0u, 0u, fvf);
    // Checked before GetMesh so that bad parameters never reach the cache. Indices are 16-bit,
    // which allows 65536 vertices at most. The second bound also catches n = 0xFFFFFFFF, where n +
    // 1 wraps to 0 and slips past the first.
    if (n == 0 || mseg == 0 || uint64_t(n + 1) * (mseg + 1) > 65536 || uint64_t(n) * mseg * 6 > 0x7FFFFFFF)
        return nullptr;
    DMesh* m = GetMesh(device, name);
    if (!m) return nullptr;
    // Built already (shared, or kept in the cache at no reference).
    if (m->VertexSize != 0) return m;
    const int32_t vc = int32_t((n + 1) * (mseg + 1));
    if (!m->InitBuffers(device, vc, int32_t(n * mseg * 6), fvf)) return Fail(m);
    DMeshBatch* b = AddShapeStructure(m);
    int32_t i = 0;
    // Rows run from latStart to latEnd and columns from longStart to longEnd, in radians, both
    // ends included. Hence the extra row and column of vertices, which let a full circle carry
    // different u values at its seam.
    for (uint32_t r = 0; r <= mseg; ++r) {
        const float phi = latStart + float(r) * (latEnd - latStart) / float(mseg);
        const float v = vStart + float(r) * (vEnd - vStart) / float(mseg);
        for (uint32_t c = 0; c <= n; ++c, ++i) {
            const float lam = longStart + float(c) * (longEnd - longStart) / float(n);
            const float u = uStart + float(c) * (uEnd - uStart) / float(n);
            // The point lies on the unit sphere with y as the axis, so the same three numbers
            // serve as the normal below.
            const float px = std::cos(lam) * std::cos(phi), py = std::sin(phi), pz = std::sin(lam) * std::cos(phi);
            Put(m, i, 0, px), Put(m, i, 1, py), Put(m, i, 2, pz);
            if (fvf == MESHFVF_SCREEN) Put(m, i, 3, 1.0f);
            if (fvf == MESHFVF_NORMAL_TEX || fvf == MESHFVF_BUMP) Put(m, i, 3, px), Put(m, i, 4, py), Put(m, i, 5, pz);
            // In the three-component format the direction itself is the texture coordinate, and
            // the u and v ranges have no effect on the vertices.
            if (fvf == MESHFVF_TEX3) m->SetVertexTexCoord(i, px, py, pz);
            else m->SetVertexTexCoord(i, u, v);
        }
    }
    uint16_t* ix = m->Indices;
    for (uint32_t r = 0; r < mseg; ++r)
        for (uint32_t c = 0; c < n; ++c) {
            // a lies in row r + 1 and bb directly before it in row r. With n = 4 the first cell
            // has a = 5 and bb = 0, giving triangles 5, 0, 6 and 6, 0, 1.
            const uint16_t a = uint16_t((n + 1) * (r + 1) + c), bb = uint16_t((n + 1) * r + c);
            *ix++ = a, *ix++ = bb, *ix++ = uint16_t(a + 1);
            *ix++ = uint16_t(a + 1), *ix++ = bb, *ix++ = uint16_t(bb + 1);
        }
    b->PrimitiveType = GFXPT_TRIANGLELIST;
    b->FirstVertex = 0;
    b->VertexCount = vc;
    b->StartIndex = 0;
    b->PrimitiveCount = int32_t(2 * n * mseg);
    b->AddressU = b->AddressV = GFXTADDRESS_CLAMP;
    if (!m->Upload(true)) return Fail(m);
    m->ComputeBounds();
    return m;
}

// Builds a two-sided ring in the z = 0 plane as a single unindexed strip: the side with normal -z
// first, then the side with normal +z. Radius r1 gets v = 0 and r2 gets v = 1.
DMesh* Mesh_Ring(DSpace* device, uint32_t s, float r1, float r2) {
    char name[260];
    std::snprintf(name, sizeof name, "@Ring %G %G %u", double(r1), double(r2), s);
    if (s == 0 || uint64_t(s) * 4 + 4 > 65536) return nullptr;
    DMesh* m = GetMesh(device, name);
    if (!m) return nullptr;
    // Built already (shared, or kept in the cache at no reference).
    if (m->VertexSize != 0) return m;
    const int32_t vc = int32_t(4 * s + 4);
    if (!m->InitBuffers(device, vc, 0, MESHFVF_NORMAL_TEX)) return Fail(m);
    DMeshBatch* b = AddShapeStructure(m);
    // The second side starts after the 2s + 2 vertices of the first.
    const int32_t back = int32_t(2 * s + 2);
    auto vertex = [m](int32_t i, float x, float y, float nz, float u, float v) {
        Put(m, i, 0, x), Put(m, i, 1, y), Put(m, i, 2, 0);
        Put(m, i, 3, 0), Put(m, i, 4, 0), Put(m, i, 5, nz);
        Put(m, i, 6, u), Put(m, i, 7, v);
    };
    for (uint32_t i = 0; i <= s; ++i) {
        const float a = float(i) * 2.0f * 3.14159265358979f / float(s);
        const float u = float(i) / float(s);
        const float c = std::cos(a), sn = std::sin(a);
        vertex(int32_t(2 * i), r2 * c, r2 * sn, -1.0f, u, 1.0f);
        vertex(int32_t(2 * i + 1), r1 * c, r1 * sn, -1.0f, u, 0.0f);
        // The radii are swapped relative to the first side, which reverses the winding so that
        // this side faces the other way.
        vertex(back + int32_t(2 * i), r1 * c, r1 * sn, 1.0f, u, 0.0f);
        vertex(back + int32_t(2 * i + 1), r2 * c, r2 * sn, 1.0f, u, 1.0f);
    }
    b->PrimitiveType = GFXPT_TRIANGLESTRIP;
    b->FirstVertex = 0;
    b->VertexCount = vc;
    b->StartIndex = 0;
    // A strip of N vertices has N - 2 triangles. For s = 8 that is 34 from 36 vertices: 16 per
    // side and 2 joining them. The joining ones have practically no area, because the first side
    // ends where the second begins, at radius r1.
    b->PrimitiveCount = int32_t(4 * s + 2);
    b->AddressU = b->AddressV = GFXTADDRESS_WRAP;
    if (!m->Upload(true)) return Fail(m);
    m->ComputeBounds();
    return m;
}

DMesh* DMesh::CreateNull(DSpace* device) {
    DMesh* m = GetMesh(device, "@Null");
    // Covers both a failed lookup, which returns null, and a placeholder set up by an earlier
    // call.
    if (!m || m->VertexSize != 0) return m;
    m->Parts = nullptr;
    m->Nodes = nullptr;
    m->BoxMin = MakeVector(-0.01f, -0.01f, -0.01f);
    m->BoxMax = MakeVector(0.01f, 0.01f, 0.01f);
    // The leading colons pick the global function; inside this method the plain name would find
    // the member.
    m->BoxMatrix = ::BoxMatrix(m->BoxMin, m->BoxMax);
    m->InverseBoxMatrix = InverseMatrix(m->BoxMatrix);
    m->LargestExtent = 0.02f;
    m->CornerDistance = VectorLength(m->BoxMax);
    m->VertexFormat = MESHFVF_NORMAL_TEX;
    // No buffers exist here, but a nonzero size is what marks a cached mesh as built, so later
    // calls return at the check above.
    m->VertexSize = 32;
    m->GlowScale = m->Opacity = m->ShadowWeight = m->SpecularScale = 1.0f;
    m->BumpEnable = true;
    return m;
}
