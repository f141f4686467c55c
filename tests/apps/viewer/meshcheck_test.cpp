// The marker rules of ship and cannon models and the geometry faults the
// viewer flashes over a mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "meshcheck.h"

namespace {

// Feeds hand-built markers to CheckMeshMarkers and a hand-built mesh file to BuildErrorDisplay and
// CheckInputFromFile, then compares messages, cannon placements, overlay vertices and the flash
// phase. The rule cases alter a fresh GoodShip, which yields no message by itself, so an expected
// list holds just what the change causes. The geometry tests start from FaultyMesh, whose faults
// are known. Messages are compared in order too, so moving a check inside CheckMeshMarkers can
// fail a case.
CheckMarker Marker(const std::string& keyword, const std::string& value, std::vector<Vector3> points,
                   float diffuse = 1.0f, float doubleSided = 0.0f) {
    CheckMarker m;
    m.keyword = keyword;
    m.value = value;
    m.params[4] = diffuse;
    // Set on a booster marker, this value makes its boosters emitters: the case that sets it on
    // the side boosters expects the emitter messages.
    m.params[10] = doubleSided;
    m.points = std::move(points);
    return m;
}

// Two cannon places on opposite sides (normals -x and +x).
std::vector<Vector3> Pair(float z) {
    // Three points make one place: p0, p1, p2. For the first, (p2 - p0) x (p1 - p0) = (0,0,1) x
    // (0,1,0) = (-1,0,0); the second has p1 at y -1, which turns the result to +x.
    return {{-10, 0, z}, {-10, 1, z}, {-10, 0, z + 1}, {10, 0, z}, {10, -1, z}, {10, 0, z + 1}};
}

// A ship that follows every rule.
CheckInput GoodShip() {
    CheckInput in;
    in.boxMax = {40, 20, 100};
    in.items = 1;
    in.lamps = in.inscription = true;
    // The cases reach markers by position: 0 is slot 1, 1 is slot 10, and the three booster
    // markers come last with the side boosters at the end. Keep that order when adding a marker.
    in.markers = {Marker("slot", "1", Pair(10)), Marker("slot", "10", Pair(-10))};
    for (const char* a : {"14", "15", "16", "17"}) in.markers.push_back(Marker("angle", a, {{0, 0, 0}}));
    in.markers.push_back(Marker("dock", "1", {{0, 0, 0}, {1, 0, 0}}));
    in.markers.push_back(Marker("breach", "", {{0, 1, 0}, {0, 2, 0}}));
    in.markers.push_back(Marker("blink", "", {{0, 5, 0}}));
    // Emitting main boosters, emitting aux boosters and two of each side
    // and a brake; each pair is (place, a point behind its direction).
    in.markers.push_back(Marker("boosters", "", {{0, 0, -9}, {0, 0, -10}}, 1.0f, 1.0f));
    in.markers.push_back(Marker("boosters", "aux", {{1, 0, -9}, {1, 0, -10}}, 0.5f, 1.0f));
    // 18 points make nine boosters: two pairs each whose second point lies towards +x, -x, +y and
    // -y, and one towards +z for the brake.
    in.markers.push_back(Marker("boosters", "sides",
                                {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {-1, 0, 1},
                                 {0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {0, 0, 0}, {0, -1, 0}, {0, 0, 1}, {0, -1, 1},
                                 {0, 0, 9}, {0, 0, 10}}));
    // The sequence dock1 is the door of the dock 1 marker above; "def" is no door and draws no
    // message.
    in.sequences = {"dock1", "def"};
    return in;
}

TEST(ViewerMeshCheck, TheRulesOfShipsBoatsAndCannons) {
    struct Case {
        const char* what;
        // Changes the case's own copy of GoodShip, so cases cannot affect one another.
        std::function<void(CheckInput&)> change;
        std::vector<std::string> messages;
    };
    auto cannonModel = [](CheckInput& in) {
        in = CheckInput();
        // The lambda starts from an empty CheckInput, because a ship marker left beside "center"
        // and "fire" would bring the message about mixed parameters.
        in.boxMax = {1, 1, 2};
        in.items = 2;
        in.markers = {Marker("center", "", {{0, 1, 0}}), Marker("fire", "", {{0, 1, 2}})};
    };
    const std::vector<Case> cases = {
        {"a ship that follows the rules", [](CheckInput&) {}, {}},
        {"a two-item cannon with center and fire", cannonModel, {}},
        {"a cannon with one item and no fire point",
         [&](CheckInput& in) {
             cannonModel(in);
             in.items = 1;
             in.markers.pop_back();
         },
         {"***** cannon must have 2 parts", "***** fire point not defined"}},
        {"a boat (largest corner 29.9)",
         [](CheckInput& in) {
             in.boxMax = {10, 5, 29.9f};
             // A boat needs neither lamps nor an inscription, so clearing both adds no message to
             // the list below.
             in.lamps = in.inscription = false;
             in.markers.erase(in.markers.begin() + 1);  // no flak slot
             // Three points are one place, which is what a boat slot may have; the next case keeps
             // all six and is refused for both slots.
             in.markers[0].points.resize(3);            // one place
         },
         {"***** #angle 14#: parameter invalid on boats", "***** #angle 15#: parameter invalid on boats",
          "***** #angle 16#: parameter invalid on boats", "***** #angle 17#: parameter invalid on boats",
          "***** #dock 1#: parameter invalid on boats", "***** #breach#: parameter invalid on boats"}},
        {"a boat slot with two places",
         [](CheckInput& in) { in.boxMax = {10, 5, 29.9f}; },
         {"***** #slot 1#: slot can have only one cannon place", "***** #slot 10#: slot can have only one cannon place",
          "***** #angle 14#: parameter invalid on boats", "***** #angle 15#: parameter invalid on boats",
          "***** #angle 16#: parameter invalid on boats", "***** #angle 17#: parameter invalid on boats",
          "***** #dock 1#: parameter invalid on boats", "***** #breach#: parameter invalid on boats"}},
        {"four slot points", [](CheckInput& in) { in.markers[0].points.resize(4); },
         {"***** #slot 1#: slot must have at least 2 cannon places"}},
        {"a same-facing pair",
         [](CheckInput& in) {
             // Point 4 is p1 of the second place. Moving it from y -1 to y 1 turns that place's
             // normal from +x to -x, the same as the first place's.
             in.markers[0].points[4] = {10, 1, 10};
         },
         {"***** #slot 1#: cannon pair must be placed on opposite sides"}},
        {"slot 9 with one place",
         [](CheckInput& in) { in.markers.push_back(Marker("slot", "9", {{0, 5, 0}, {0, 6, 0}, {0, 5, 1}})); }, {}},
        {"slot 14", [](CheckInput& in) { in.markers.push_back(Marker("slot", "14", Pair(0))); },
         {"***** #slot 14#: slot number must fall into 1 - 13"}},
        {"dock 3 with its door dock3 and a door dock5 without points",
         [](CheckInput& in) {
             in.markers.push_back(Marker("dock", "3", {{0, 0, 0}}));
             // Door names match without regard to case: DOCK5 is recognized as the door of dock 5,
             // which has no marker.
             in.sequences = {"dock1", "dock3", "DOCK5"};
         },
         {"***** dock 5 door has no dock points defined"}},
        {"a dock without a door", [](CheckInput& in) { in.sequences.clear(); }, {"***** dock 1 has no door"}},
        {"an unknown keyword and an angle out of range",
         [](CheckInput& in) {
             in.markers.push_back(Marker("wing", "2", {}));
             // 19 lies in the gap between the two allowed ranges, so a plain check for 14 to 26
             // would let it pass.
             in.markers.push_back(Marker("angle", "19", {}));
         },
         {"***** #wing 2#: invalid keyword", "***** #angle 19#: angle number must be 14 - 18 or 20 - 26"}},
        {"ship and cannon markers", [](CheckInput& in) { in.markers.push_back(Marker("fire", "", {{0, 0, 0}})); },
         {"***** mixed ship and cannon parameters"}},
        {"no markers", [](CheckInput& in) { in.markers.clear(); },
         {"***** unrecognized mesh type: no parameters defined"}},
        {"geometry faults, no lamps, no inscription, side boosters as emitters",
         [](CheckInput& in) {
             in.untextured = in.sharedEdge = true;
             in.lamps = in.inscription = false;
             // One marker holds all nine of these boosters, and the message comes once per
             // booster, hence the nine copies inserted below.
             in.markers.back().params[10] = 1;  // the nine side and brake boosters
         },
         [] {
             std::vector<std::string> m{"***** untextured polygon (yellow flashing polygons)",
                                        "***** more than two polygons shares the same edge (yellow flashing edges)"};
             m.insert(m.end(), 9, "***** non-main booster defined as emitter");
             m.insert(m.end(), {"***** no lamps defined", "***** no inscription added"});
             return m;
         }()},
        {"no boosters",
         [](CheckInput& in) {
             // Cuts off the last three markers, which are the main, aux and side boosters.
             in.markers.resize(in.markers.size() - 3);
         },
         {"***** no emitting main boosters defined", "***** no aux boosters defined",
          "***** no emitting aux boosters defined", "***** number of right side boosters less than 2",
          "***** number of left side boosters less than 2", "***** number of top side boosters less than 2",
          "***** number of bottom side boosters less than 2", "***** no brake boosters defined",
          "***** no main boosters defined"}},
    };
    for (const Case& c : cases) {
        CheckInput in = GoodShip();
        c.change(in);
        // The whole lists are compared, so an additional message fails a case as surely as an
        // absent one.
        EXPECT_EQ(CheckMeshMarkers(in).messages, c.messages) << c.what;
    }
}

TEST(ViewerMeshCheck, CannonPlacesEngineEffectAndMissingModels) {
    CheckInput in = GoodShip();
    CheckResult r = CheckMeshMarkers(in);
    // Two slots with two places each; slot 1 fills entries 0 and 1 as normal cannons, slot 10
    // entries 2 and 3 as flak.
    ASSERT_EQ(r.cannons.size(), 4u);
    EXPECT_EQ(r.cannons[0].kind, kCannonNormal);
    EXPECT_EQ(r.cannons[2].kind, kCannonFlak);
    EXPECT_EQ(r.engineEffect, 200);
    // The first place: at p0, z towards p2, y along (p2 - p0) x (p1 - p0).
    const Matrix4& m = r.cannons[0].placement;
    // Mapping the origin gives p0 = (-10, 0, 10); mapping the unit axes as normals leaves the
    // translation out and shows just the rotation.
    const Vector3 origin = TransformCoord(Vector3{0, 0, 0}, m), z = TransformNormal(Vector3{0, 0, 1}, m),
                  y = TransformNormal(Vector3{0, 1, 0}, m);
    EXPECT_NEAR(origin.x, -10, 1e-5);
    EXPECT_NEAR(origin.z, 10, 1e-5);
    EXPECT_NEAR(z.z, 1, 1e-5);
    EXPECT_NEAR(y.x, -1, 1e-5);
    // Without the flak model its slots place nothing and are not judged.
    in.cannonLoaded[kCannonFlak] = false;
    // One place on a ship slot would normally be an error, so the empty message list proves that
    // the slot was skipped.
    in.markers[1].points.resize(3);
    r = CheckMeshMarkers(in);
    EXPECT_EQ(r.cannons.size(), 2u);
    EXPECT_TRUE(r.messages.empty());
    in.boxMax = {1, 1, 1};
    // The effect follows the size of the box: 200 for the large ship, 210 once the box has shrunk
    // to 1. The messages of this call are not looked at.
    EXPECT_EQ(CheckMeshMarkers(in).engineEffect, 210);
}

// A mesh file of one part: a textured batch of two triangles (the second
// with two equal texture coordinates), an untextured batch of one triangle,
// and a topology where edge 0 belongs to three triangles.
MshFileData FaultyMesh() {
    MshFileData f;
    // Five floats per vertex: position x, y, z, then the two texture coordinates. Vertices 3 and 4
    // share (.5, .5), which is the identical-UV fault.
    const float verts[][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {0, 1, 0, 0, 1},
                              {2, 0, 0, .5f, .5f}, {3, 0, 0, .5f, .5f}, {2, 1, 0, 1, 1},
                              {5, 0, 0, 0, 0}, {6, 0, 0, 0, 0}, {5, 1, 0, 0, 0}};
    f.VertexCount = 9;
    // A vertex record takes 56 bytes; the position is copied to offset 0 (12 bytes) and the
    // texture coordinates to offset 24 (8 bytes).
    f.Vertices.resize(9 * 56);
    for (int i = 0; i < 9; ++i) {
        std::memcpy(&f.Vertices[size_t(i) * 56], verts[i], 12);
        std::memcpy(&f.Vertices[size_t(i) * 56 + 24], verts[i] + 3, 8);
    }
    MshPart p;
    p.Id = 1;
    MshLevel l;
    MshBatch textured{}, bare{};
    std::strcpy(textured.Texture, "hull");
    textured.PrimitiveKind = bare.PrimitiveKind = 2;
    // Two triangles use indices 0 to 5, so the bare batch must start at index 6, where exactly
    // three indices are left.
    textured.FirstVertex = 0, textured.VertexCount = 6, textured.StartIndex = 0, textured.PrimitiveCount = 2;
    // The second triangle of the textured batch uses vertices 3..5.
    f.Indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    bare.FirstVertex = 6, bare.VertexCount = 3, bare.StartIndex = 6, bare.PrimitiveCount = 1;
    l.Batches = {textured, bare};
    p.Levels = {l};
    p.ShadowVertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    // Vertex pairs, 14 entries for seven edges: edge 0 is (0,1), edge 1 is (1,2), up to edge 6,
    // which is (4,0).
    p.ShadowEdges = {0, 1, 1, 2, 2, 0, 1, 3, 3, 0, 1, 4, 4, 0};
    // Triangles name edges, not vertices. Edge 0 occurs in all three, while edges 1 to 6 occur
    // once each.
    for (auto e : {std::array<uint16_t, 3>{0, 1, 2}, {0, 3, 4}, {0, 5, 6}}) {
        DMeshShadowTriangle t;
        std::copy(e.begin(), e.end(), t.Edges);
        p.ShadowTriangles.push_back(t);
    }
    // The counts are stored beside the vectors and have to agree with their sizes.
    p.ShadowVertexCount = 5, p.ShadowEdgeCount = 7, p.ShadowTriangleCount = 3;
    f.Parts = {p};
    return f;
}

TEST(ViewerErrorDisplay, FaultsBecomeColouredTrianglesAndEdges) {
    const std::vector<PartErrors> e = BuildErrorDisplay(FaultyMesh());
    ASSERT_EQ(e.size(), 1u);
    const ErrorDisplay& d = e[0].display;
    EXPECT_TRUE(d.untextured && d.identicalUV && d.sharedEdge);
    // Two faulty triangles of three vertices, the red one first. The first textured triangle has
    // three different texture coordinates and is not listed.
    ASSERT_EQ(d.triangles.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.triangles[size_t(i)].colour, kErrorRed);
        // Vertices 3, 4 and 5 have x = 2, 3, 2.
        EXPECT_EQ(d.triangles[size_t(i)].position.x, float(i == 2 ? 2 : 2 + i));
        EXPECT_EQ(d.triangles[size_t(3 + i)].colour, kErrorYellow);
        EXPECT_GE(d.triangles[size_t(3 + i)].position.x, 5.0f);
    }
    // An edge is stored as its two end points, here vertices 0 and 1.
    ASSERT_EQ(d.edges.size(), 2u);  // only edge 0 has three triangles
    EXPECT_EQ(d.edges[0].colour, kErrorYellow);
    EXPECT_EQ(d.edges[1].position.x, 1.0f);
    const CheckInput in = CheckInputFromFile(FaultyMesh());
    EXPECT_TRUE(in.untextured && in.identicalUV && in.sharedEdge);
}

TEST(ViewerErrorDisplay, TopologyReferencesOutsideTheRecordAreIgnored) {
    MshFileData f = FaultyMesh();
    // The number lies beyond the seven edges, so this reference drops out and edge 0 is left with
    // two triangles, which is no fault.
    f.Parts[0].ShadowTriangles[2].Edges[0] = 60000;  // no such edge
    f.Parts[0].ShadowEdges[0] = 40000;                // no such vertex
    // 50 triangles from index 6 would need 150 indices, but the mesh has 9 in all. The one
    // complete triangle is still shown, so the six vertices below remain.
    f.Parts[0].Levels[0].Batches[1].PrimitiveCount = 50;  // indices run out
    const std::vector<PartErrors> e = BuildErrorDisplay(f);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_FALSE(e[0].display.sharedEdge);
    EXPECT_EQ(e[0].display.triangles.size(), 6u);
}

TEST(ViewerErrorDisplay, TheOverlaysPulseBetweenTwoAlphas) {
    float phase = 1.0f, low = 1, high = 0;
    // 200 steps of 0.013 s are 2.6 s, about five flashes. A step is 0.026 of a flash, so the
    // samples may just miss the extremes; the 0.03 tolerance allows for that.
    for (int i = 0; i < 200; ++i) {
        phase = AdvanceFlashPhase(phase, 0.013f);
        // The phase wraps within a half-open range: 1 can occur, 0 cannot.
        ASSERT_GT(phase, 0.0f);
        ASSERT_LE(phase, 1.0f);
        low = std::min(low, FlashAlpha(phase));
        high = std::max(high, FlashAlpha(phase));
    }
    EXPECT_NEAR(low, 0.2f, 0.03f);
    EXPECT_NEAR(high, 0.8f, 0.03f);
    // Twice a second: after half a second the phase is back.
    EXPECT_NEAR(AdvanceFlashPhase(0.7f, 0.5f), 0.7f, 1e-5f);
}

}  // namespace
