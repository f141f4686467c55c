#pragma once
// A small independent reader of the mesh file layout, for checking what the
// converter writes. Every count and record is checked against the file.
#include <cstdint>
#include <string>
#include <vector>

namespace msh {

struct Vertex {
    float pos[3], normal[3], uv[2], tangent[3], binormal[3];
};
struct Part {
    float diffuse[4], ambient[4], specular[4], emissive[4], power, reflection;
    std::string texture;
    uint8_t addressU, addressV, booster, blend, primitive;
    int32_t firstVertex, vertexCount, firstIndex, primitiveCount;
};
struct DecalVertex {
    float x, y, z, r0, r1, u, v;
};
struct Level {
    float distance;
    std::vector<Part> parts;
    std::vector<DecalVertex> decalVertices;
    std::vector<uint16_t> decalIndices;
};
struct ShadowTri {
    uint16_t edges[3];
    uint8_t flags;
    float normal[3];
};
struct Marker {
    std::string name;
    float values[12];  // colour x3, luminosity, diffuse, specular, reflection, transparency, translucency,
                       // reserved, double-sided (index 10), unused
    std::vector<float> points;  // x, y, z per point
};
struct Body {
    uint16_t number;
    std::vector<Level> levels;
    std::vector<float> shadowPositions;  // x, y, z
    std::vector<uint32_t> shadowEdges;
    std::vector<ShadowTri> shadowTriangles;
    std::vector<Marker> markers;
};
struct Key {
    float value, time;
    uint8_t span;
    float params[6];
};
struct Channel {
    uint8_t number;
    float constant;
    uint8_t pre, post;
    std::vector<Key> keys;
};
struct Node {
    int32_t id, parent;
    std::string name;
    uint16_t body;
    float pivot[3], rotation[3], edgeColor[3];
    int32_t link, edgeFlag;
    std::vector<Channel> channels;
};
struct Anim {
    std::string name;
    float start, end;
};
struct File {
    int32_t fps = 0;
    std::vector<Vertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<Body> bodies;
    std::vector<Node> nodes;
    std::vector<Anim> anims;
};

// Parses a whole file; false (with a reason) when anything is out of place.
bool Parse(const std::string& bytes, File& out, std::string* why = nullptr);

}  // namespace msh
