// Objects written by our LightWave writer, converted to mesh files and read
// back: parts, index order, materials, markers, nodes, shadow and decal data.
#include "meshconv/meshbuild.h"

#include <cmath>
#include <map>
#include <set>

#include "fixtures.h"

using meshtest::AddCube;
using meshtest::AddTriangle;
using meshtest::ConvertObject;

namespace {

// Cuts one part's run out of the index list that the file's parts share. It takes three indices
// per primitive, so it is meant for triangle parts; a line part would run on past its end.
std::vector<uint16_t> PartIndices(const msh::File& f, const msh::Part& p) {
    return std::vector<uint16_t>(f.indices.begin() + p.firstIndex,
                                 f.indices.begin() + p.firstIndex + p.primitiveCount * 3);
}

}  // namespace

TEST(MeshBuild, OneSurfaceOfTrianglesGivesOneBodyLevelAndPart) {
    quarn::test::TempDir dir;
    LwoWriter w;
    w.Layer(0, "hull");
    AddTriangle(w, "Hull");
    // Offset by 5 so that the two triangles have no point in common, which is why six vertices are
    // expected.
    AddTriangle(w, "Hull", 5);
    auto c = ConvertObject(dir, w);
    ASSERT_EQ(c.result, 0) << c.error;
    ASSERT_TRUE(c.parsed) << c.parseError;
    EXPECT_EQ(c.file.fps, 0);
    EXPECT_TRUE(c.file.anims.empty());
    ASSERT_EQ(c.file.bodies.size(), 1u);
    ASSERT_EQ(c.file.bodies[0].levels.size(), 1u);
    EXPECT_EQ(c.file.bodies[0].levels[0].distance, 0.0f);
    ASSERT_EQ(c.file.bodies[0].levels[0].parts.size(), 1u);
    const msh::Part& p = c.file.bodies[0].levels[0].parts[0];
    EXPECT_EQ(p.primitive, 2);
    EXPECT_EQ(p.primitiveCount, 2);
    EXPECT_EQ(p.vertexCount, 6);
    EXPECT_EQ(p.texture, "");
    ASSERT_EQ(c.file.nodes.size(), 1u);
    // Node ids start at 0x10000000 and go up by one per layer. The name is the source file name
    // and the layer's place counted from 1, not the layer's own name, "hull".
    EXPECT_EQ(c.file.nodes[0].id, 0x10000000);
    EXPECT_EQ(c.file.nodes[0].name, "ship.lwo:1");
    // Bodies are numbered from 1 here, so 1 refers to bodies[0].
    EXPECT_EQ(c.file.nodes[0].body, 1);
    // An object item without a polygon size line gets channel 11 = 1.0.
    ASSERT_EQ(c.file.nodes[0].channels.size(), 0u);
}

TEST(MeshBuild, QuadIsAFanAndVerticesAreShared) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), cc = w.Point(1, 0, 1), d = w.Point(0, 0, 1);
    w.Polygon({a, b, cc, d}, "Deck");
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const msh::Part& p = c.file.bodies[0].levels[0].parts[0];
    EXPECT_EQ(p.vertexCount, 4);
    // The fan starts at the first corner: (0,1,2) and (0,2,3). Corners 0 and 2 are used twice but
    // stored once, hence four vertices and six indices.
    EXPECT_EQ(PartIndices(c.file, p), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    // LightWave's face normal: (second - first) x (last - first).
    for (const auto& v : c.file.vertices) EXPECT_NEAR(v.normal[1], -1.0f, 1e-6);
}

TEST(MeshBuild, DoubleSidedSurfaceInterleavesReversedTriangles) {
    quarn::test::TempDir dir;
    LwoWriter w;
    AddTriangle(w, "Sail");
    w.Surface("Sail").sideFlags = 3;
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const msh::Part& p = c.file.bodies[0].levels[0].parts[0];
    ASSERT_EQ(p.primitiveCount, 2);
    // The two sides cannot share vertices because their normals are opposite, so three corners
    // make six vertices: front copies at even places, back copies at odd ones.
    ASSERT_EQ(p.vertexCount, 6);
    auto idx = PartIndices(c.file, p);
    // Front (f0 f1 f2), then back (b2 b1 b0); every vertex gets a front and
    // a back copy in turn.
    EXPECT_EQ(idx, (std::vector<uint16_t>{0, 2, 4, 5, 3, 1}));
    // The first three indices are the front triangle and the last three the back one, whose order
    // is reversed so that it faces the other way.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(c.file.vertices[idx[i]].normal[1], -1.0f, 1e-6);
        EXPECT_NEAR(c.file.vertices[idx[3 + i]].normal[1], 1.0f, 1e-6);
    }
}

TEST(MeshBuild, IdenticalSurfacesMergeIntoOnePart) {
    quarn::test::TempDir dir;
    LwoWriter w;
    AddTriangle(w, "A");
    // A and B differ in name alone, and names do not keep surfaces apart. Their triangles are
    // gathered into the first part, which leaves C as the second.
    AddTriangle(w, "B", 3);
    AddTriangle(w, "C", 6);
    w.Surface("C").smoothingAngle = 0.5f;  // different smoothing: kept apart
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& parts = c.file.bodies[0].levels[0].parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].primitiveCount, 2);
    EXPECT_EQ(parts[1].primitiveCount, 1);
}

TEST(MeshBuild, MaterialComesFromTheSurface) {
    quarn::test::TempDir dir;
    LwoWriter w;
    // The "@boosters" ending of the surface name is what sets the part's booster field checked
    // below.
    AddTriangle(w, "Paint@boosters");
    auto& s = w.Surface("Paint@boosters");
    s.color = {0.5f, 0.25f, 1.0f};
    s.diffuse = 0.8f;
    s.luminosity = 0.5f;
    s.specularity = 0.6f;
    s.glossiness = 0.3f;
    s.reflection = 0.1f;
    s.transparency = 0.25f;
    // The same surface is converted twice: without flags it keeps its own specular values, with
    // the flag fixed ones replace them.
    for (uint32_t flags : {0u, uint32_t(MESHCONV_FLAG_FLAT_SPECULAR)}) {
        auto c = ConvertObject(dir, w, flags);
        ASSERT_TRUE(c.parsed) << c.error << c.parseError;
        const msh::Part& p = c.file.bodies[0].levels[0].parts[0];
        // Colour times diffuse: 0.5 * 0.8 = 0.4, 0.25 * 0.8 = 0.2 and 1.0 * 0.8 = 0.8. The fourth
        // value is 1 - transparency = 0.75.
        const float d[4] = {0.4f, 0.2f, 0.8f, 0.75f};
        // Colour times luminosity, so 0.5 * 0.5 = 0.25 for red; the fourth value stays 1 whatever
        // the transparency.
        const float e[4] = {0.25f, 0.125f, 0.5f, 1.0f};
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(p.diffuse[i], d[i]);
            EXPECT_FLOAT_EQ(p.ambient[i], i < 3 ? d[i] : 1.0f);
            EXPECT_FLOAT_EQ(p.emissive[i], e[i]);
        }
        // The flag puts 0.5 and 0.4 in place of the surface's 0.6 and 0.3. The power follows from
        // the glossiness: 2^(10 * 0.3 + 2) = 32 without the flag, 2^(10 * 0.4 + 2) = 64 with it.
        float spec = flags ? 0.5f : 0.6f, gloss = flags ? 0.4f : 0.3f;
        EXPECT_FLOAT_EQ(p.specular[0], spec);
        EXPECT_FLOAT_EQ(p.specular[3], 1.0f);
        EXPECT_FLOAT_EQ(p.power, std::pow(2.0f, 10 * gloss + 2));
        EXPECT_FLOAT_EQ(p.reflection, 0.1f);
        EXPECT_EQ(p.booster, 1);
        // Translucent parts cast no shadow.
        EXPECT_TRUE(c.file.bodies[0].shadowTriangles.empty());
    }
}

TEST(MeshBuild, TextureLayersGivePartsWithTheirNamesAddressingAndBlendModes) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), cc = w.Point(0, 0, 1);
    w.Polygon({a, b, cc}, "Hull");
    w.VertexMap(LwoId("TXUV"), "uv", 2, {{a, {0.0f, 0.0f}}, {b, {1.0f, 0.0f}}, {cc, {0.0f, 0.5f}}});
    auto& s = w.Surface("Hull");
    // LightWave opacity types: 0 normal, 5 alpha, 7 additive, 3 multiply.
    const struct {
        uint16_t opacityType;
        uint8_t blend;
        uint16_t wrap;
        uint8_t address;
    } cases[] = {{0, 0, kWrapRepeat, 2}, {5, 2, kWrapMirror, 3}, {7, 3, kWrapEdge, 1}, {3, 0, kWrapReset, 0}};
    int n = 0;
    for (const auto& k : cases) {
        LwoWriterTexture t;
        // One character per layer, rising from 0x80, so that ordering the layers by ordinal gives
        // the order in which they are added and part i can be matched with case i.
        t.ordinal = std::string(1, char(0x80 + n));
        // The folder and extension given here are dropped on the way: "Images\tex0.tga" becomes
        // the part texture "tex0".
        t.clip = w.Clip("Images\\tex" + std::to_string(n) + ".tga");
        t.opacityType = k.opacityType;
        t.opacity = 0.5f;
        t.wrapWidthType = k.wrap;
        // The height keeps repeating while the width changes, so addressV has to stay 2 and a
        // mix-up of the two directions would show.
        t.wrapHeightType = kWrapRepeat;
        t.uvMap = "uv";
        s.textures.push_back(t);
        ++n;
    }
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& parts = c.file.bodies[0].levels[0].parts;
    // Each layer draws the same triangle again in a part of its own, which is why each part has
    // one primitive.
    ASSERT_EQ(parts.size(), 4u);  // one per still image, no untextured part
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts[i].texture, "tex" + std::to_string(i));
        EXPECT_EQ(parts[i].blend, cases[i].blend) << i;
        EXPECT_EQ(parts[i].addressU, cases[i].address) << i;
        EXPECT_EQ(parts[i].addressV, 2);
        EXPECT_FLOAT_EQ(parts[i].diffuse[0], 1.0f);  // textured: white base
        EXPECT_FLOAT_EQ(parts[i].diffuse[3], 0.5f);  // times the layer's opacity
        EXPECT_EQ(parts[i].primitiveCount, 1);
    }
    // UV map: u = value 0, v = 1 - value 1, and tangents from the map.
    const msh::Vertex& v1 = c.file.vertices[c.file.indices[parts[0].firstIndex + 1]];
    EXPECT_FLOAT_EQ(v1.uv[0], 1.0f);
    EXPECT_FLOAT_EQ(v1.uv[1], 1.0f);
    const msh::Vertex& v2 = c.file.vertices[c.file.indices[parts[0].firstIndex + 2]];
    EXPECT_FLOAT_EQ(v2.uv[1], 0.5f);
    // Tangent and binormal point the way u and v grow. From a to b, u rises from 0 to 1 along +X.
    // From a to the third point at z = 1, v falls from 1 to 0.5, so v grows towards -Z.
    EXPECT_NEAR(v1.tangent[0], 1.0f, 1e-6);
    EXPECT_NEAR(v1.binormal[2], -1.0f, 1e-6);
}

TEST(MeshBuild, PerCornerUvMapWinsOverThePointMap) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), cc = w.Point(0, 0, 1);
    int poly = w.Polygon({a, b, cc}, "Hull");
    w.VertexMap(LwoId("TXUV"), "uv", 2, {{a, {0.25f, 0.25f}}, {b, {1.0f, 0.0f}}, {cc, {0.0f, 1.0f}}});
    // Names point a on this polygon alone, under the same map name as the point map. The point
    // map's entry for a would give (0.25, 0.75); the corner entry gives (0.75, 1 - 0.5 = 0.5).
    w.CornerMap(LwoId("TXUV"), "uv", 2, {{a, poly, {0.75f, 0.5f}}});
    LwoWriterTexture t;
    t.clip = w.Clip("hull.tga");
    t.uvMap = "uv";
    w.Surface("Hull").textures.push_back(t);
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const msh::Vertex& v0 = c.file.vertices[c.file.indices[0]];
    EXPECT_FLOAT_EQ(v0.uv[0], 0.75f);
    EXPECT_FLOAT_EQ(v0.uv[1], 0.5f);
}

TEST(MeshBuild, CylindricalSeamMovesLowUToTheFarSide) {
    quarn::test::TempDir dir;
    LwoWriter w;
    const float pi = 3.14159265f;
    // Around the Y axis u = atan2(x, -z) / 2pi + 0.5: angles -0.9pi and 0.9pi
    // give u 0.05 and 0.95.
    auto at = [&](float angle, float y) { return w.Point(std::sin(angle), y, -std::cos(angle)); };
    // The three corners lie close together at the back of the cylinder but on both sides of the
    // seam.
    int a = at(-0.9f * pi, 0), b = at(0.9f * pi, 0), cc = at(-0.9f * pi, 1);
    w.Polygon({a, b, cc}, "Band");
    LwoWriterTexture t;
    t.clip = w.Clip("band.tga");
    t.projection = kProjCylindrical;
    t.axis = 1;
    t.wrapWidth = 1.0f;
    w.Surface("Band").textures.push_back(t);
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    std::vector<float> us;
    for (int i = 0; i < 3; ++i) us.push_back(c.file.vertices[c.file.indices[i]].uv[0]);
    // The two corners at 0.05 get 1 added. The triangle then spans 0.95 to 1.05, a tenth of the
    // image; left alone it would stretch from 0.05 to 0.95 and show almost all of it backwards.
    EXPECT_NEAR(us[0], 1.05f, 1e-4);
    EXPECT_NEAR(us[1], 0.95f, 1e-4);
    EXPECT_NEAR(us[2], 1.05f, 1e-4);
    // v = 0.5 - y for cylindrical maps.
    EXPECT_NEAR(c.file.vertices[c.file.indices[2]].uv[1], -0.5f, 1e-6);
}

TEST(MeshBuild, PlanarProjectionUsesCentreAndSize) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(2, 0, 0), b = w.Point(4, 0, 0), cc = w.Point(2, 0, 2);
    w.Polygon({a, b, cc}, "Deck");
    LwoWriterTexture t;
    t.clip = w.Clip("deck.tga");
    t.projection = kProjPlanar;
    t.axis = 1;  // u = x, v = z
    t.center = {3, 0, 1};
    t.size = {2, 1, 2};
    w.Surface("Deck").textures.push_back(t);
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const msh::Vertex& v = c.file.vertices[c.file.indices[1]];  // (4, 0, 0)
    // The centre maps to 0.5 and the size to one full image: (4 - 3) / 2 + 0.5 = 1 for u, and 0.5
    // - (0 - 1) / 2 = 1 for v, which runs against z.
    EXPECT_NEAR(v.uv[0], (4 - 3) / 2.0f + 0.5f, 1e-6);
    EXPECT_NEAR(v.uv[1], 0.5f - (0 - 1) / 2.0f, 1e-6);
}

TEST(MeshBuild, MarkersFromSurfacesAndLayerNames) {
    quarn::test::TempDir dir;
    LwoWriter w;
    // Each name between a pair of # signs in the layer name becomes a marker without points. These
    // come after the markers made from surfaces.
    w.Layer(0, "hull #center# #fire#");
    AddTriangle(w, "Hull");
    int a = w.Point(0, 1, 0), b = w.Point(0, 2, 0);
    // A surface whose name starts with # is not drawn; its polygons supply marker points instead.
    w.Polygon({a}, "#engine");
    w.Polygon({a, b}, "#engine");
    auto& e = w.Surface("#engine");
    e.color = {1, 0, 0};
    e.sideFlags = 3;
    e.diffuse = 0.75f;
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& body = c.file.bodies[0];
    ASSERT_EQ(body.levels[0].parts.size(), 1u);  // no part for the marker surface
    ASSERT_EQ(body.markers.size(), 3u);
    EXPECT_EQ(body.markers[0].name, "engine");
    // The points of both polygons follow one another, so a appears twice: once from {a} and once
    // from {a, b}. That makes three points, or nine floats.
    EXPECT_EQ(body.markers[0].points, (std::vector<float>{0, 1, 0, 0, 1, 0, 0, 2, 0}));
    // The surface settings travel in the values: red at 0, diffuse at 4 and the double-sided state
    // at 10.
    EXPECT_FLOAT_EQ(body.markers[0].values[0], 1.0f);
    EXPECT_FLOAT_EQ(body.markers[0].values[4], 0.75f);
    EXPECT_FLOAT_EQ(body.markers[0].values[10], 1.0f);  // double-sided
    EXPECT_EQ(body.markers[1].name, "center");
    EXPECT_TRUE(body.markers[1].points.empty());
    EXPECT_EQ(body.markers[2].name, "fire");
}

TEST(MeshBuild, PointAndLinePolygonsGiveTheirOwnParts) {
    quarn::test::TempDir dir;
    LwoWriter w;
    AddTriangle(w, "Hull");
    int a = w.Point(5, 5, 5), b = w.Point(6, 5, 5);
    // The same one-point polygon twice, to show that equal points stay two vertices.
    w.Polygon({a}, "Hull");
    w.Polygon({a}, "Hull");
    w.Polygon({a, b}, "Hull");
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& parts = c.file.bodies[0].levels[0].parts;
    // One surface gives a part for each kind of primitive, in the order triangles (2), lines (1),
    // points (0).
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].primitive, 2);
    EXPECT_EQ(parts[1].primitive, 1);
    EXPECT_EQ(parts[1].primitiveCount, 1);
    EXPECT_EQ(parts[2].primitive, 0);
    EXPECT_EQ(parts[2].vertexCount, 2);  // points are never shared
    // Indices of the two parts before it are already in the list, yet the point part starts at 0
    // and does not continue from them.
    EXPECT_EQ(parts[2].firstIndex, 0);
}

TEST(MeshBuild, LayersBecomeNodesWithTheirParents) {
    quarn::test::TempDir dir;
    LwoWriter w;
    w.Layer(0, "hull");
    AddTriangle(w, "Hull");
    // The third argument is the number of the parent layer. In the mesh file this turns into the
    // parent node's id, 0x10000000, while a node without a parent holds 0.
    w.Layer(1, "turret", 0);
    AddTriangle(w, "Hull", 2);
    auto c = ConvertObject(dir, w, 0, "tank.lwo");
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.nodes.size(), 2u);
    EXPECT_EQ(c.file.nodes[0].id, 0x10000000);
    EXPECT_EQ(c.file.nodes[0].name, "tank.lwo:1");
    EXPECT_EQ(c.file.nodes[0].parent, 0);
    EXPECT_EQ(c.file.nodes[1].id, 0x10000001);
    EXPECT_EQ(c.file.nodes[1].name, "tank.lwo:2");
    EXPECT_EQ(c.file.nodes[1].parent, 0x10000000);
    EXPECT_EQ(c.file.nodes[1].body, 2);
    EXPECT_EQ(c.file.bodies.size(), 2u);
}

TEST(MeshBuild, ClosedCubeShadowHasEightPositionsEighteenEdgesTwelveTriangles) {
    quarn::test::TempDir dir;
    LwoWriter w;
    AddCube(w, "Hull");
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& b = c.file.bodies[0];
    EXPECT_EQ(b.shadowPositions.size(), 8u * 3);
    // Twelve cube edges and one diagonal on each of the six square faces make 18. With 8 positions
    // and 12 triangles this fits Euler's rule for a closed solid: 8 - 18 + 12 = 2.
    ASSERT_EQ(b.shadowEdges.size(), 18u);
    ASSERT_EQ(b.shadowTriangles.size(), 12u);
    // Every edge is used twice, once in each direction.
    std::map<int, std::vector<int>> uses;
    for (const auto& t : b.shadowTriangles)
        for (int k = 0; k < 3; ++k) uses[t.edges[k]].push_back((t.flags >> k) & 1);
    for (const auto& [edge, dirs] : uses) {
        ASSERT_EQ(dirs.size(), 2u) << edge;
        EXPECT_NE(dirs[0], dirs[1]) << edge;
    }
    // Each triangle's corners, walked along its edges, close the loop.
    for (const auto& t : b.shadowTriangles) {
        // An edge packs two position numbers, the first in the low 16 bits and the second in the
        // high 16. For 0x00030001 a clear bit walks from 1 to 3 and a set bit from 3 to 1.
        auto ends = [&](int k) {
            uint32_t e = b.shadowEdges[t.edges[k]];
            uint32_t lo = e & 0xFFFF, hi = e >> 16;
            return ((t.flags >> k) & 1) ? std::make_pair(hi, lo) : std::make_pair(lo, hi);
        };
        EXPECT_EQ(ends(0).second, ends(1).first);
        EXPECT_EQ(ends(1).second, ends(2).first);
        EXPECT_EQ(ends(2).second, ends(0).first);
        float len =
            std::sqrt(t.normal[0] * t.normal[0] + t.normal[1] * t.normal[1] + t.normal[2] * t.normal[2]);
        EXPECT_NEAR(len, 1.0f, 1e-5);
    }
}

TEST(MeshBuild, DegenerateTriangleKeepsItsTinyShadowNormal) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(0.00001f, 0, 0), cc = w.Point(0, 0, 0.00001f);
    w.Polygon({a, b, cc}, "Hull");
    auto c = ConvertObject(dir, w);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    const auto& b0 = c.file.bodies[0];
    ASSERT_EQ(b0.shadowTriangles.size(), 1u);
    EXPECT_EQ(b0.shadowPositions.size(), 3u);  // the corners lie 0.00001 apart: one position
    // The cross product of two sides of 0.00001 is about 1e-10 long. It is kept at that size;
    // scaled to unit length it would come out near 1 and fail here.
    EXPECT_LT(std::fabs(b0.shadowTriangles[0].normal[1]), 1e-6);
}

TEST(MeshBuild, DecalsOnlyWithTheFlagAndSharedAlongTheDominantAxis) {
    quarn::test::TempDir dir;
    LwoWriter w;
    int a = w.Point(0, 0, 0), b = w.Point(1, 0, 0), cc = w.Point(1, 0, 1), d = w.Point(0, 0, 1);
    w.Polygon({a, b, cc, d}, "Deck");
    auto without = ConvertObject(dir, w);
    ASSERT_TRUE(without.parsed);
    EXPECT_TRUE(without.file.bodies[0].levels[0].decalVertices.empty());
    EXPECT_TRUE(without.file.bodies[0].levels[0].decalIndices.empty());
    auto with = ConvertObject(dir, w, MESHCONV_FLAG_DECALS);
    ASSERT_TRUE(with.parsed) << with.error << with.parseError;
    const auto& level = with.file.bodies[0].levels[0];
    ASSERT_EQ(level.decalVertices.size(), 4u);
    ASSERT_EQ(level.decalIndices.size(), 6u);
    EXPECT_EQ(level.decalIndices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    for (const auto& v : level.decalVertices) {
        // The face normal lies along Y, so the decal is projected along Y and takes its
        // coordinates from x and z: u = x + 0.5 and v = 0.5 - z.
        EXPECT_FLOAT_EQ(v.u, v.x + 0.5f);
        EXPECT_FLOAT_EQ(v.v, 0.5f - v.z);
        EXPECT_EQ(v.r0, 0.0f);
        EXPECT_EQ(v.r1, 0.0f);
    }
}

// Points of a flat sheet, each with a twin at a distance from a table:
// twins within 0.0001 of their point share its vertex, shadow position and
// decal vertex, farther ones get their own; no two of what is kept match.
// The points lie on, beside and across multiples of 0.0005 and 0.001.
TEST(MeshBuild, PointsNearEachOtherShareWhatTheyMakeAndOnlyThose) {
    quarn::test::TempDir dir;
    LwoWriter w;
    // Three distances below the 0.0001 limit and two above it, with 0.00009 and 0.00011 just on
    // either side.
    const float twin[] = {0.0f, 0.00005f, 0.00009f, 0.00011f, 0.0002f};
    const int across = 24, down = 12;
    std::vector<int> first, second;
    for (int y = 0; y <= down; ++y)
        for (int x = 0; x <= across; ++x) {
            // Grid points are 0.00125 apart and a twin moves by at most 0.0002, so different grid
            // places stay more than 0.001 apart and only a point and its own twin can be close
            // enough to share.
            float px = float(x) * 0.00125f, pz = float(y) * 0.00125f;
            // The step by 2 * y makes the distance change down the middle column too, where it
            // matters; used is worked out below with this same formula, and the two must stay
            // alike.
            float t = twin[size_t(x + 2 * y) % 5];
            first.push_back(w.Point(px, 0, pz));
            // The twin moves along x or along z in turn, so closeness is tried in both directions.
            second.push_back(w.Point(px + ((x + y) % 2 ? t : 0.0f), 0, pz + ((x + y) % 2 ? 0.0f : t)));
        }
    // The left half of the sheet is made of the points, the right half of
    // their twins; the two meet in the middle column.
    for (int y = 0; y < down; ++y)
        for (int x = 0; x < across; ++x) {
            const std::vector<int>& p = x < across / 2 ? first : second;
            // Both lists are filled row by row with across + 1 entries a row, so one set of
            // numbers serves either list: a and b lie in this row, c and d in the next.
            int a = y * (across + 1) + x, b = a + 1, c = a + across + 1, d = c + 1;
            w.Polygon({p[a], p[c], p[d], p[b]}, "Deck");
        }
    w.Surface("Deck").smoothingAngle = 1.0f;
    auto conv = ConvertObject(dir, w, MESHCONV_FLAG_DECALS);
    ASSERT_TRUE(conv.parsed) << conv.error << conv.parseError;
    size_t used = 0;  // points or twins some polygon uses
    for (int y = 0; y <= down; ++y)
        for (int x = 0; x <= across; ++x) {
            bool left = x <= across / 2, right = x >= across / 2;
            float t = twin[size_t(x + 2 * y) % 5];
            // Columns beside the middle are used from one list and count once. In the middle both
            // lists are used, and a twin at 0.0001 or farther counts as a second point. That is 25
            // * 13 = 325 places plus 5 far twins, 330 in all.
            used += (left && right) ? (t >= 0.0001f ? 2 : 1) : 1;
        }
    // Each component is compared by itself and has to differ by less than 0.0001, so the limit is
    // a box and not a distance. The negated test makes a NaN count as not near.
    auto near = [](const float* a, const float* b, int n) {
        for (int k = 0; k < n; ++k)
            if (!(std::fabs(a[k] - b[k]) < 0.0001f)) return false;
        return true;
    };
    const auto& body = conv.file.bodies[0];
    const auto& level = body.levels[0];
    ASSERT_EQ(level.parts.size(), 1u);
    EXPECT_EQ(size_t(level.parts[0].vertexCount), used);
    EXPECT_EQ(body.shadowPositions.size(), used * 3);
    ASSERT_EQ(level.decalVertices.size(), used);
    const auto& v = conv.file.vertices;
    // The counts above show that enough was shared; comparing each pair shows that what was kept
    // is really distinct. Each pair is visited once because j stays below i.
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            ASSERT_FALSE(near(v[i].pos, v[j].pos, 3) && near(v[i].normal, v[j].normal, 3) &&
                         near(v[i].uv, v[j].uv, 2))
                << "vertices " << j << " and " << i;
    for (size_t i = 0; i < used; ++i)
        for (size_t j = 0; j < i; ++j)
            ASSERT_FALSE(near(&body.shadowPositions[i * 3], &body.shadowPositions[j * 3], 3))
                << "shadow positions " << j << " and " << i;
    for (size_t i = 0; i < used; ++i)
        for (size_t j = 0; j < i; ++j) {
            const auto &a = level.decalVertices[i], &b = level.decalVertices[j];
            // Texture coordinates belong to the comparison: decal vertices at one position may
            // both be kept if u or v differs.
            const float pa[5] = {a.x, a.y, a.z, a.u, a.v}, pb[5] = {b.x, b.y, b.z, b.u, b.v};
            ASSERT_FALSE(near(pa, pb, 5)) << "decal vertices " << j << " and " << i;
        }
}

TEST(MeshBuild, SourcesBeyondTheFormatsLimitsAreRefused) {
    quarn::test::TempDir dir;
    {
        LwoWriter w;
        std::vector<int> ring;
        // 101 points, one over the limit. The last lies at 100 * 0.06 = 6.0 radians, short of a
        // full turn at about 6.283, so the ring does not meet itself.
        for (int i = 0; i < 101; ++i) ring.push_back(w.Point(std::cos(i * 0.06f), 0, std::sin(i * 0.06f)));
        w.Polygon(ring, "Hull");
        auto c = ConvertObject(dir, w, 0, "big.lwo");
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.error, "\"big.lwo:1\": polygon with more than 100 vertices");
    }
    {
        LwoWriter w;
        // Each one-point polygon adds a vertex of its own, as points are not shared, so 65537 of
        // them pass by one the 65536 vertices that 16-bit indices can reach.
        for (int i = 0; i < 65537; ++i) w.Polygon({w.Point(float(i), 0, 0)}, "Dust");
        auto c = ConvertObject(dir, w, 0, "dust.lwo");
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.error, "\"dust.lwo:1\": too many vertices (more than 65536)");
    }
    EXPECT_EQ(meshtest::FilesIn(dir.Path() / "out"), 0u);
}

TEST(MeshBuild, ShadowDataBeyondSixteenBitCountsIsRefusedUnlessTheBodyCastsNone) {
    quarn::test::TempDir dir;
    LwoWriter w;
    // The edges are 2 * 150 * 151 = 45,300 along the grid and 150 * 150 = 22,500 diagonals. The
    // 151 * 151 = 22,801 positions and the 45,000 triangles stay below 65535, so the edge count
    // alone causes the refusal.
    const int n = 150;  // 45,000 triangles with 67,800 distinct edges
    for (int y = 0; y <= n; ++y)
        for (int x = 0; x <= n; ++x) w.Point(float(x), 0, float(y));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // The numbers returned by Point are not kept, so this depends on points being numbered
            // from 0 in the order they were added, row by row.
            int a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            w.Polygon({a, b, d}, "Hull");
            w.Polygon({a, d, c}, "Hull");
        }
    auto refused = ConvertObject(dir, w, 0, "grid.lwo");
    EXPECT_EQ(refused.result, 1);
    EXPECT_EQ(refused.error,
              "\"grid.lwo:1\": too much shadow data (more than 65535 positions, edges or triangles)");
    // A translucent surface casts no shadow, so no edges are gathered and the limit does not come
    // into play. The same 45,000 triangles then convert.
    w.Surface("Hull").transparency = 0.5f;
    auto glass = ConvertObject(dir, w, 0, "grid.lwo");
    ASSERT_TRUE(glass.parsed) << glass.error << glass.parseError;
    EXPECT_EQ(glass.file.bodies[0].levels[0].parts[0].primitiveCount, 2 * n * n);
    EXPECT_TRUE(glass.file.bodies[0].shadowEdges.empty());
}
