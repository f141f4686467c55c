// Shadow data (the silhouette mesh of a body's opaque triangles) and decal
// data (a copy of the triangles with texture coordinates projected along
// each triangle's dominant axis, for damage decals).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "meshconv/meshbuild.h"
#include "basic/maths/neargrid.h"

namespace {

bool Near(float a, float b) { return std::fabs(a - b) < 0.0001f; }

// Edge (smaller, larger position) -> edge number: for each smaller end a
// list of the edges found from it. A position has few edges, and the
// triangles of a part that follow one another share positions, so a look-up
// walks a short list that is most likely in the cache.
class EdgeTable {
public:
    explicit EdgeTable(size_t most) { nodes_.reserve(most); }
    uint16_t* Find(uint32_t smaller, uint32_t larger) {
        if (smaller >= head_.size()) return nullptr;
        for (uint32_t n = head_[smaller]; n != kNone; n = nodes_[n].next)
            if (nodes_[n].larger == larger) return &nodes_[n].number;
        return nullptr;
    }
    uint16_t* Add(uint32_t smaller, uint32_t larger, uint16_t number) {
        if (smaller >= head_.size()) head_.resize(std::max<size_t>(smaller + 1, head_.size() * 2), kNone);
        nodes_.push_back({head_[smaller], larger, number});
        head_[smaller] = uint32_t(nodes_.size() - 1);
        return &nodes_.back().number;
    }

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    struct Node {
        uint32_t next;
        uint32_t larger;
        uint16_t number;
    };
    std::vector<uint32_t> head_;  // by smaller end
    std::vector<Node> nodes_;
};

// The layer point a vertex was made at, when no other point of the layer
// lies near it (kNone otherwise, and for vertices made at no point).
class PointLookup {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    PointLookup(const std::vector<uint8_t>& nearOthers, const std::vector<uint32_t>& vertexPoint)
        : near_(nearOthers), vertexPoint_(vertexPoint) {}
    uint32_t AlonePoint(uint32_t vertex) const {
        if (vertex >= vertexPoint_.size()) return kNone;
        uint32_t point = vertexPoint_[vertex];
        return point < near_.size() && !near_[point] ? point : kNone;
    }

private:
    const std::vector<uint8_t>& near_;
    const std::vector<uint32_t>& vertexPoint_;
};

}  // namespace

bool LwoConverter::BuildShadowData(MeshBody& body) {
    body.shadowPositions.clear();
    body.shadowEdges.clear();
    body.shadowTriangles.clear();
    size_t triangles = 0;
    for (const MeshPart& p : body.parts)
        if (p.record.primitive == kPrimTriangles && p.record.diffuse[3] == 1.0f)
            triangles += size_t(p.record.primitiveCount);
    const std::string tooMuch = "\"" + body.file->name + ":" + std::to_string(body.layerNumber) +
                                "\": too much shadow data (more than 65535 positions, edges or triangles)";
    if (triangles > 65535) return Fail(tooMuch.size() > 400 ? "too much shadow data" : tooMuch);
    NearGrid positions;
    // The shadow position each vertex was found as: the first match of a
    // position never changes once found (later positions have higher
    // numbers), so a vertex met again needs no search. -1: not yet.
    std::vector<int32_t> positionOf(vertices.size(), -1);
    // A vertex sits at its point's position, so at a point with no other
    // point near it the first match is the position first made there, and
    // such a position never enters the grid (no other can match it).
    PointLookup at(NearOthers(*body.layer), VertexPoints());
    std::vector<int32_t> positionAt(body.layer->points.size(), -1);
    EdgeTable edges(triangles * 3);
    for (const MeshPart& p : body.parts) {
        if (p.record.primitive != kPrimTriangles || p.record.diffuse[3] != 1.0f) continue;
        for (int32_t t = 0; t < p.record.primitiveCount; ++t) {
            const uint16_t* tri = &indices[size_t(p.record.firstIndex) + size_t(t) * 3];
            uint32_t corner[3];
            const float* pos[3];
            for (int k = 0; k < 3; ++k) {
                pos[k] = vertices[tri[k]].position;
                if (positionOf[tri[k]] >= 0) {
                    corner[k] = uint32_t(positionOf[tri[k]]);
                    continue;
                }
                const uint32_t point = at.AlonePoint(tri[k]);
                int32_t found = -1;
                if (point != PointLookup::kNone)
                    found = positionAt[point];
                else
                    found = positions.FindFirst(pos[k], [&](uint32_t i) {
                        const LwoVec3& q = body.shadowPositions[i];
                        return Near(q.x, pos[k][0]) && Near(q.y, pos[k][1]) && Near(q.z, pos[k][2]);
                    });
                if (found < 0) {
                    if (body.shadowPositions.size() >= 65535)
                        return Fail(tooMuch.size() > 400 ? "too much shadow data" : tooMuch);
                    found = int32_t(body.shadowPositions.size());
                    if (point == PointLookup::kNone) positions.Add(pos[k], uint32_t(found));
                    body.shadowPositions.push_back({pos[k][0], pos[k][1], pos[k][2]});
                }
                corner[k] = uint32_t(found);
                // A position that matches nothing, not even itself (NaN), is
                // searched every time, as it always was.
                if (Near(pos[k][0], pos[k][0]) && Near(pos[k][1], pos[k][1]) && Near(pos[k][2], pos[k][2])) {
                    positionOf[tri[k]] = found;
                    if (point != PointLookup::kNone) positionAt[point] = found;
                }
            }
            ShadowTriangle st;
            for (int k = 0; k < 3; ++k) {
                uint32_t a = corner[k], b = corner[(k + 1) % 3];
                uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
                uint32_t word = (hi << 16) | lo;
                uint16_t* number = edges.Find(lo, hi);
                if (!number) {
                    if (body.shadowEdges.size() >= 65535)
                        return Fail(tooMuch.size() > 400 ? "too much shadow data" : tooMuch);
                    number = edges.Add(lo, hi, uint16_t(body.shadowEdges.size()));
                    body.shadowEdges.push_back(word);
                }
                st.edges[k] = *number;
                if (b < a) st.reversed |= uint8_t(1 << k);
            }
            float e1[3], e2[3];
            for (int k = 0; k < 3; ++k) {
                e1[k] = pos[1][k] - pos[0][k];
                e2[k] = pos[2][k] - pos[0][k];
            }
            float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                          e1[0] * e2[1] - e1[1] * e2[0]};
            if (!(std::fabs(n[0]) < 0.0001f && std::fabs(n[1]) < 0.0001f && std::fabs(n[2]) < 0.0001f)) {
                float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                for (float& c : n) c /= len;
            }
            for (int k = 0; k < 3; ++k) st.normal[k] = n[k];
            body.shadowTriangles.push_back(st);
        }
    }
    return true;
}

bool LwoConverter::BuildDecalData(MeshBody& body) {
    body.decalVertices.clear();
    body.decalIndices.clear();
    NearGrid grid;
    // The decal vertex each (vertex, axis) was found as; -1: not yet. As for
    // shadow positions, a first match never changes once found.
    std::vector<int32_t> decalOf(vertices.size() * 3, -1);
    // At a point with no other point near it, only the decal vertices made
    // there (at most one for each axis) can match: the first of them that
    // does is the first match.
    PointLookup at(NearOthers(*body.layer), VertexPoints());
    std::vector<int32_t> decalAt(body.layer->points.size() * 3, -1);
    for (const MeshPart& p : body.parts) {
        if (p.record.primitive != kPrimTriangles) continue;
        for (int32_t t = 0; t < p.record.primitiveCount; ++t) {
            const uint16_t* tri = &indices[size_t(p.record.firstIndex) + size_t(t) * 3];
            int votes[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                const float* n = vertices[tri[k]].normal;
                float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
                int axis = (az > ax && az > ay) ? 2 : (ay > ax) ? 1 : 0;
                votes[axis]++;
            }
            int axis = (votes[2] > votes[0] && votes[2] > votes[1]) ? 2 : (votes[1] > votes[0]) ? 1 : 0;
            for (int k = 0; k < 3; ++k) {
                int32_t& known = decalOf[size_t(tri[k]) * 3 + size_t(axis)];
                if (known >= 0) {
                    body.decalIndices.push_back(uint16_t(known));
                    continue;
                }
                const float* q = vertices[tri[k]].position;
                DecalVertex d{q[0], q[1], q[2], 0, 0};
                if (axis == 0) {
                    d.u = q[2] + 0.5f;
                    d.v = 0.5f - q[1];
                } else if (axis == 1) {
                    d.u = q[0] + 0.5f;
                    d.v = 0.5f - q[2];
                } else {
                    d.u = q[0] + 0.5f;
                    d.v = 0.5f - q[1];
                }
                auto matches = [&](uint32_t i) {
                    const DecalVertex& e = body.decalVertices[i];
                    return Near(e.x, d.x) && Near(e.y, d.y) && Near(e.z, d.z) && Near(e.u, d.u) &&
                           Near(e.v, d.v);
                };
                const uint32_t point = at.AlonePoint(tri[k]);
                int32_t found = -1;
                if (point != PointLookup::kNone) {
                    for (int a = 0; a < 3; ++a) {
                        int32_t made = decalAt[size_t(point) * 3 + size_t(a)];
                        if (made >= 0 && (found < 0 || made < found) && matches(uint32_t(made))) found = made;
                    }
                } else {
                    found = grid.FindFirst(q, matches);
                }
                const bool selfMatching =
                    Near(d.x, d.x) && Near(d.y, d.y) && Near(d.z, d.z) && Near(d.u, d.u) && Near(d.v, d.v);
                if (found < 0) {
                    if (body.decalVertices.size() >= 65536)
                        return Fail(std::string("\"")
                                        .append(body.file->name.substr(0, 300))
                                        .append("\": too many decal vertices"));
                    found = int32_t(body.decalVertices.size());
                    if (point == PointLookup::kNone)
                        grid.Add(q, uint32_t(found));
                    else if (selfMatching)
                        decalAt[size_t(point) * 3 + size_t(axis)] = found;
                    body.decalVertices.push_back(d);
                }
                if (selfMatching) known = found;
                body.decalIndices.push_back(uint16_t(found));
            }
        }
    }
    return true;
}
