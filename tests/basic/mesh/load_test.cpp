// Loading meshes: converted fixtures give the right parts, levels, batches,
// markers, shadow data and nodes; detail levels are dropped by the mesh
// quality; the cache shares meshes by name; damaged files are refused.

#include <array>
#include <string>
#include <vector>

#include "meshfixture.h"

using namespace meshtest;

namespace {

class MeshLoad : public MeshFixture {};

// Two layers: a cube hull with a layer-name marker and a point marker, and a
// turret triangle parented to it.
LwoWriter ShipObject() {
    LwoWriter w;
    w.Layer(0, "hull #center#");
    AddCube(w, "Hull");
    int a = w.Point(0, 1, 0), b = w.Point(0, 2, 0);
    w.Polygon({a}, "#engine");
    w.Polygon({b}, "#engine");
    w.Layer(1, "turret", 0);
    AddTriangle(w, "Gun", 3);
    return w;
}

// A hull with three coarser levels (2000, 500, and one without distance).
LwoWriter DetailObject() {
    LwoWriter w;
    w.Layer(0, "hull");
    AddTriangle(w, "Hull");
    AddTriangle(w, "Hull", 2);
    w.Layer(1, "hull #red 500#");
    AddTriangle(w, "Hull");
    w.Layer(2, "hull #red");
    AddTriangle(w, "Hull");
    w.Layer(3, "hull #red 2000#");
    AddTriangle(w, "Hull");
    return w;
}
const char* kDetailScene =
    "LWSC\n3\n\nFramesPerSecond 30\n"
    "LoadObjectLayer 1 detail.lwo\n"
    "LoadObjectLayer 2 detail.lwo\nParentItem 10000000\n"
    "LoadObjectLayer 3 detail.lwo\nParentItem 10000000\n"
    "LoadObjectLayer 4 detail.lwo\nParentItem 10000000\n";

}  // namespace

TEST_F(MeshLoad, ConvertedObjectHasItsPartsMarkersShadowDataAndNodes) {
    ASSERT_TRUE(MakeSpace(false));
    ConvertObject(ShipObject(), "ship");
    DMesh* m = GetMesh(ds_.get(), "ship");
    ASSERT_NE(m, nullptr) << Log();
    EXPECT_EQ(m->References, 1);
    EXPECT_EQ(m->VertexFormat, uint32_t(MESHFVF_BUMP));
    EXPECT_EQ(m->VertexSize, 56);
    EXPECT_EQ(m->FileFlags, 0u);  // a single object: no frame rate
    ASSERT_EQ(m->PartCount(), 2);
    DMeshPart* hull = m->FindPart(1);
    DMeshPart* turret = m->FindPart(2);
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(hull->LevelCount(), 1);
    ASSERT_EQ(hull->Finest->BatchCount(), 1);
    EXPECT_EQ(hull->Finest->First->PrimitiveCount, 12);
    EXPECT_EQ(hull->Finest->First->PrimitiveType, uint32_t(GFXPT_TRIANGLELIST));
    EXPECT_EQ(hull->Finest->PrimitiveTotal, 12);
    EXPECT_EQ(turret->Finest->First->PrimitiveCount, 1);
    // The closed cube: 8 welded corners, 12 edges and 6 diagonals, 12 triangles.
    EXPECT_EQ(hull->ShadowVertexCount, 8);
    EXPECT_EQ(hull->ShadowEdgeCount, 18);
    EXPECT_EQ(hull->ShadowTriangleCount, 12);
    ASSERT_EQ(hull->MarkerCount(), 2);
    int withPoints = 0;
    for (DMeshMarker* k = hull->Markers; k; k = k->Next) {
        if (std::string(k->Kind) == "engine") {
            EXPECT_EQ(k->PointCount, 2);
            ++withPoints;
        } else {
            EXPECT_STREQ(k->Kind, "center");
        }
    }
    EXPECT_EQ(withPoints, 1);
    ASSERT_EQ(m->NodeCount(), 2);
    EXPECT_EQ(m->Nodes->Part, hull);
    EXPECT_EQ(m->Nodes->Next->Part, turret);
    EXPECT_EQ(m->Nodes->Next->Parent, m->Nodes);
    // The box holds the cube and the turret triangle (x up to 4).
    EXPECT_FLOAT_EQ(m->BoxMin.x, -0.5f);
    EXPECT_FLOAT_EQ(m->BoxMax.x, 4.0f);
    EXPECT_FLOAT_EQ(m->BoxMax.y, 0.5f);
    EXPECT_FLOAT_EQ(m->LargestExtent, 4.5f);
    EXPECT_TRUE(hull->Largest);
    EXPECT_FALSE(turret->Largest);
    EXPECT_NE(Log().find("loading mesh \"ship\""), std::string::npos);
}

// Without stencil shadows the shadow data is skipped; the rest is read.
TEST_F(MeshLoad, ShadowDataSkippedWithoutStencilShadows) {
    GfxCaps caps;
    caps.stencilWrap = false;
    ASSERT_TRUE(MakeSpace(false, caps));
    ASSERT_FALSE(ds_->StencilShadows);
    ConvertObject(ShipObject(), "ship");
    DMesh* m = GetMesh(ds_.get(), "ship");
    ASSERT_NE(m, nullptr) << Log();
    EXPECT_EQ(m->FindPart(1)->ShadowTriangleCount, 0);
    EXPECT_EQ(m->FindPart(1)->MarkerCount(), 2);
    EXPECT_EQ(m->NodeCount(), 2);
}

// Mesh quality 2, 1, 0 is a level bias of 0, 1, 2: the finest levels are
// dropped, never the first.
TEST_F(MeshLoad, DetailLevelsDroppedByTheMeshQuality) {
    struct Case {
        int quality;
        std::vector<float> distances;
    } cases[] = {
        {2, {2000, 500, -1, 0}},
        {1, {2000, 500, -1}},
        {0, {2000, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        ASSERT_TRUE(MakeSpace(false, GfxCaps(), c.quality));
        SaveObject(DetailObject(), "detail.lwo");
        ConvertScene(kDetailScene, "detail");
        DMesh* m = GetMesh(ds_.get(), "detail");
        ASSERT_NE(m, nullptr) << Log();
        EXPECT_EQ(m->FileFlags, 30u);  // the scene's frame rate
        ASSERT_EQ(m->PartCount(), 1);
        DMeshPart* p = m->Parts;
        EXPECT_TRUE(p->HasNegativeLevel);
        std::vector<float> got;
        for (DMeshLevel* l = p->Coarsest; l; l = l->Next) got.push_back(l->Distance);
        EXPECT_EQ(got, c.distances);
        TearDown();
    }
    // A part with a single level keeps it at any bias.
    ASSERT_TRUE(MakeSpace(false, GfxCaps(), 0));
    PutMesh("one", MshWriter().Bytes());
    DMesh* m = GetMesh(ds_.get(), "one");
    ASSERT_NE(m, nullptr) << Log();
    EXPECT_EQ(m->Parts->LevelCount(), 1);
}

// Names compare without case; an unreferenced mesh stays cached until the
// budget trims it; a free-at-zero mesh goes at once.
TEST_F(MeshLoad, CacheSharesByNameAndKeepsUnreferencedMeshes) {
    ASSERT_TRUE(MakeSpace(false));
    PutMesh("Tri", MshWriter().Bytes());
    DMesh* a = GetMesh(ds_.get(), "tri");
    DMesh* b = GetMesh(ds_.get(), "TRI");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->References, 2);
    EXPECT_EQ(a->Release(), 1);
    EXPECT_EQ(a->Release(), 0);
    EXPECT_EQ(a->Release(), 0);  // never below 0
    EXPECT_EQ(ds_->Meshes.Count(), 1);
    ds_->TrimCaches();  // within the budget
    EXPECT_EQ(ds_->Meshes.Count(), 1);
    EXPECT_EQ(GetMesh(ds_.get(), "tri"), a);  // found again, not reloaded
    a->FreeAtZero = true;
    a->Release();
    EXPECT_EQ(ds_->Meshes.Count(), 0);
    // Trimming frees unreferenced meshes once the budget is exceeded.
    DMesh* c = GetMesh(ds_.get(), "tri");
    ASSERT_NE(c, nullptr);
    c->Release();
    ds_->MeshBudget = 1;
    ds_->TrimCaches();
    EXPECT_EQ(ds_->Meshes.Count(), 0);
}

// Opaque batches come first whatever the file order; the reflectivity marks
// reflective batches and their level; a marker name splits into kind and
// suffix.
TEST_F(MeshLoad, BatchOrderReflectionAndMarkers) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    WBatch glass;
    glass.diffuse[3] = 0.5f;
    WBatch shiny;
    shiny.reflection = 0.05f;
    WBatch dull;
    dull.reflection = 0.04f;
    w.parts[0].levels[0].batches = {glass, shiny, dull};
    w.parts[0].markers = {WMarker{"blink12a", 2}, WMarker{"boosters", 0}};
    PutMesh("order", w.Bytes());
    DMesh* m = GetMesh(ds_.get(), "order");
    ASSERT_NE(m, nullptr) << Log();
    DMeshLevel* l = m->Parts->Finest;
    ASSERT_EQ(l->BatchCount(), 3);
    EXPECT_FLOAT_EQ(l->First->Reflectivity, 0.05f);
    EXPECT_TRUE(l->First->Reflective);
    EXPECT_FLOAT_EQ(l->First->Next->Reflectivity, 0.04f);
    EXPECT_FALSE(l->First->Next->Reflective);
    EXPECT_EQ(l->FirstTranslucent, l->Last);
    EXPECT_FLOAT_EQ(l->Last->Material.Diffuse.a, 0.5f);
    EXPECT_TRUE(l->HasReflective);
    EXPECT_FLOAT_EQ(l->First->Material.Power, 20.0f);
    EXPECT_EQ(l->First->InscriptionSlot, -1);
    DMeshMarker* k = m->Parts->Markers;
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->Kind, "blink");
    EXPECT_STREQ(k->Suffix, "12a");
    EXPECT_EQ(k->PointCount, 2);
    EXPECT_FLOAT_EQ(k->Points[1].z, 3.0f);
    EXPECT_FLOAT_EQ(k->Params[11], 11.0f);
    EXPECT_EQ(k->Value1, 7);
    EXPECT_EQ(k->Value2, 9);
    ASSERT_NE(k->Next, nullptr);
    EXPECT_STREQ(k->Next->Kind, "boosters");
    EXPECT_STREQ(k->Next->Suffix, "");
}

// Textures are found beside the mesh; with shader effects the "__bump"
// companion is the bump map and the illumination map is loaded; without
// them neither. The search path is restored after every load.
TEST_F(MeshLoad, TexturesBumpMapsAndSearchPath) {
    for (bool shaders : {true, false}) {
        SCOPED_TRACE(shaders);
        GfxCaps caps;
        if (!shaders) caps.vertexShaderVersion = caps.pixelShaderVersion = 0;
        ASSERT_TRUE(MakeSpace(false, caps));
        EXPECT_EQ(ds_->BumpMaps, shaders);
        // The mesh name's folder joins the texture search path.
        dir_.Write("ships/paint.tex", SolidTex(0xFF808080u));
        dir_.Write("ships/paint__bump.tex", SolidTex(0xFF8080FFu));
        MshWriter w;
        w.parts[0].levels[0].batches[0].texture = "paint";
        w.parts[0].levels[0].batches[0].addrU = 1;
        w.parts[0].levels[0].batches[0].addrV = 3;
        PutMesh("ships/tex", w.Bytes());
        const std::string before = ds_->TexturePath;
        DMesh* m = GetMesh(ds_.get(), "ships\\tex");
        ASSERT_NE(m, nullptr) << Log();
        EXPECT_EQ(ds_->TexturePath, before);
        DMeshBatch* b = m->Parts->Finest->First;
        ASSERT_NE(b->Texture, nullptr);
        EXPECT_EQ(b->AddressU, uint32_t(GFXTADDRESS_CLAMP));
        EXPECT_EQ(b->AddressV, uint32_t(GFXTADDRESS_MIRROR));
        EXPECT_EQ(b->BumpMap != nullptr, shaders);
        EXPECT_EQ(m->IllumMap != nullptr, shaders);
        EXPECT_GT(m->TextureMemory, 0);
        EXPECT_EQ(m->BumpMapMemory > 0, shaders);
        // Bump maps can be dropped at any time.
        m->ReleaseBumpMaps();
        EXPECT_EQ(b->BumpMap, nullptr);
        EXPECT_EQ(m->BumpMapMemory, 0);
        // A failed load leaves the path as it was.
        PutMesh("bad", "MESH1999J\r\n\x1b");
        EXPECT_EQ(GetMesh(ds_.get(), "bad"), nullptr);
        EXPECT_EQ(ds_->TexturePath, before);
        TearDown();
    }
}

TEST_F(MeshLoad, MissingTextureIsFatal) {
    ASSERT_TRUE(MakeSpace(false));
    MshWriter w;
    w.parts[0].levels[0].batches[0].texture = "nothere";
    PutMesh("lost", w.Bytes());
    EXPECT_EXIT(GetMesh(ds_.get(), "lost"), ::testing::ExitedWithCode(3), "Missing texture 'nothere'");
}

// Every damage the reader must refuse: the load fails with a log line
// naming the mesh, nothing is read or written out of bounds.
TEST_F(MeshLoad, DamagedFilesAreRefused) {
    ASSERT_TRUE(MakeSpace(false));
    struct Case {
        const char* what;
        void (*damage)(MshWriter&);
        const char* logText;
    } cases[] = {
        {"wrong magic", [](MshWriter& w) { w.magic = "MESH1999K\r\n\x1a"; }, "wrong magic"},
        {"primitive kind 3", [](MshWriter& w) { w.parts[0].levels[0].batches[0].kind = 3; }, "primitive kind"},
        {"missing parent", [](MshWriter& w) { w.nodes[0].parent = 0x10000007; }, "parent"},
        {"missing part", [](MshWriter& w) { w.nodes[0].part = 2; }, "part 2"},
        {"batch vertices beyond the buffer", [](MshWriter& w) { w.parts[0].levels[0].batches[0].vertexCount = 4; },
         "beyond"},
        {"batch indices beyond the buffer", [](MshWriter& w) { w.parts[0].levels[0].batches[0].primitives = 2; },
         "beyond"},
        {"index outside the batch's vertices",
         [](MshWriter& w) {
             w.positions.insert(w.positions.end(), {5, 5, 5});
             w.vertexCount = 4;
             w.indices = {0, 1, 3};
         },
         "outside its range"},
        {"points beyond the batch", [](MshWriter& w) {
             auto& b = w.parts[0].levels[0].batches[0];
             b.kind = 0, b.primitives = 4;
         }, "points"},
        {"channel slot 20",
         [](MshWriter& w) {
             WChannel c;
             c.slot = 20;
             w.nodes[0].channels = {c};
         },
         "channel 20"},
        {"21 animation ranges",
         [](MshWriter& w) {
             for (int i = 0; i < 21; ++i) w.anims.push_back({"a", {0, 1}});
         },
         "21 animation ranges"},
        {"shadow vertices beyond the shared buffer",
         [](MshWriter& w) {
             w.parts[0].shadowVertices = 30001, w.parts[0].shadowEdges = 1, w.parts[0].shadowTriangles = 1;
         },
         "shared buffer"},
        {"shadow edges without triangles",
         [](MshWriter& w) { w.parts[0].shadowVertices = 2, w.parts[0].shadowEdges = 1; }, "no shadow triangles"},
        {"shadow edge naming a missing vertex",
         [](MshWriter& w) {
             w.parts[0].shadowVertices = 2, w.parts[0].shadowEdges = 1, w.parts[0].shadowTriangles = 1;
             w.parts[0].edgeValues = {0, 2};
         },
         "shadow edge"},
        {"vertex count of 2^31", [](MshWriter& w) { w.vertexCount = 0x80000000u; }, "out of range"},
        {"index count of 2^32 - 1", [](MshWriter& w) { w.indexCount = 0xFFFFFFFFu; }, "out of range"},
        {"batch start index of 2^31",
         [](MshWriter& w) { w.parts[0].levels[0].batches[0].startIndex = 0x80000000u; }, "out of range"},
        {"overlay count of 2^31",
         [](MshWriter& w) { w.parts[0].levels[0].overlayVertices = 0x80000000u; }, "out of range"},
        {"overlay index beyond the overlay vertices",
         [](MshWriter& w) {
             w.parts[0].levels[0].overlayVertices = 3, w.parts[0].levels[0].overlayIndices = 3;
             w.parts[0].levels[0].overlayIndexValues = {0, 1, 3};
         },
         "overlay index"},
        {"more vertices than the file holds", [](MshWriter& w) { w.vertexCount = 1000; }, "file ends"},
        {"marker points beyond the file", [](MshWriter& w) { w.parts[0].markers = {WMarker{"x", 0x7FFFFFFF}}; },
         "file ends"},
        {"a part without levels", [](MshWriter& w) { w.parts[0].levels.clear(); }, "no detail level"},
        {"keys out of time order",
         [](MshWriter& w) {
             WChannel c;
             c.keys = {WKey{0, 1}, WKey{1, 1}};
             w.nodes[0].channels = {c};
         },
         "key times"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MshWriter w;
        c.damage(w);
        const std::string name = "bad" + std::to_string(n++);
        PutMesh(name, w.Bytes());
        EXPECT_EQ(GetMesh(ds_.get(), name.c_str()), nullptr);
        const std::string log = Log();
        EXPECT_NE(log.find("mesh \"" + name + "\": "), std::string::npos) << log;
        EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    }
    EXPECT_EQ(ds_->Meshes.Count(), 0);
    // The undamaged writer's file loads.
    PutMesh("good", MshWriter().Bytes());
    EXPECT_NE(GetMesh(ds_.get(), "good"), nullptr) << Log();
}

// Every proper prefix of a real file is refused by the parser alone.
TEST_F(MeshLoad, EveryTruncationOfAConvertedFileIsRefused) {
    ASSERT_TRUE(MakeSpace(false));
    SaveObject(DetailObject(), "detail.lwo");
    ConvertScene(
        "LWSC\n3\n\nFramesPerSecond 30\nLoadObjectLayer 1 ranges #anim fire 30 60#.lwo\n"
        "LoadObjectLayer 1 detail.lwo\n"
        "ObjectMotion\nNumChannels 1\nChannel 0\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n"
        "  Key 5 1.5 3 0 0 0 0 0 0\n  Behaviors 1 1\n}\n",
        "anim");
    std::string bytes = MeshBytes("anim");
    ASSERT_GT(bytes.size(), 100u);
    MshFileData f;
    std::string why;
    ASSERT_TRUE(MshParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &f, &why)) << why;
    EXPECT_EQ(f.Animations.size(), 1u);
    for (size_t n = 0; n < bytes.size(); ++n) {
        // A copy of exactly n bytes, so that reading past it is caught.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + long(n));
        EXPECT_FALSE(MshParse(cut.data(), cut.size(), &f, &why)) << n;
    }
}

// A small file whose counts claim far more records than its bytes hold is
// refused at the count itself: the byte the parser stopped at lies right
// after the count (or the record header holding it), so nothing was
// reserved or walked for the claimed records.
TEST_F(MeshLoad, HugeCountsInASmallFileAreRefusedAtTheCount) {
    // The writer's default file: 3 vertices, 3 indices, one part of one
    // level with one batch, one node.
    constexpr size_t kHeader = 29, kVertices = 3 * 56, kIndices = 3 * 2, kPartHeader = 12, kLevel = 14 + 353,
                     kNode = 166;
    constexpr size_t kParts = kHeader + kVertices + kIndices, kNodes = kParts + kPartHeader + kLevel;
    struct Case {
        const char* what;
        size_t offset;  // of the little-endian count
        int bytes;      // 1 or 2
        const char* inside;
        size_t stoppedAt;
    } cases[] = {
        {"65,535 parts", 24, 2, "the parts", kParts},
        {"65,535 nodes", 26, 2, "the nodes", kNodes},
        {"65,535 detail levels", kParts + 2, 2, "the detail levels", kParts + kPartHeader},
        {"65,535 batches", kParts + kPartHeader + 4, 2, "the batches", kParts + kPartHeader + 14},
        {"255 channels", kNodes + 165, 1, "the channels", kNodes + kNode},
    };
    const std::string good = MshWriter().Bytes();
    ASSERT_EQ(good.size(), kNodes + kNode);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> b(good.begin(), good.end());
        b[c.offset] = 0xFF;
        if (c.bytes == 2) b[c.offset + 1] = 0xFF;
        MshFileData f;
        std::string why;
        EXPECT_FALSE(MshParse(b.data(), b.size(), &f, &why));
        EXPECT_EQ(why, std::string("file ends inside ") + c.inside + " at byte " + std::to_string(c.stoppedAt));
        EXPECT_TRUE(f.Parts.empty() && f.Nodes.empty());
    }
}

// Batches that name the same indices again and again are checked through
// the index ranges' smallest and largest vertex: they read while every
// index lies in its batch's vertices, and the first index outside is named.
TEST_F(MeshLoad, BatchesSharingTheirIndicesAreCheckedOneByOne) {
    struct Case {
        const char* what;
        std::vector<std::array<uint32_t, 4>> batches;  // first vertex, vertex count, start index, triangles
        const char* error;
    } cases[] = {
        {"every batch over every index", std::vector<std::array<uint32_t, 4>>(40, {0, 9, 0, 3}), ""},
        {"the last of many batches too narrow",
         {{0, 9, 0, 3}, {0, 9, 0, 3}, {0, 9, 3, 2}, {0, 9, 0, 3}, {3, 3, 3, 1}, {3, 3, 3, 2}},
         "index 6 of a batch names vertex 6 outside its range 3+3"},
        {"a late batch starting above its first index", {{0, 9, 0, 3}, {0, 9, 0, 3}, {0, 9, 0, 3}, {1, 8, 0, 3}},
         "index 0 of a batch names vertex 0 outside its range 1+8"},
        {"one index in the middle of a shared range", {{0, 9, 0, 3}, {0, 9, 0, 3}, {0, 8, 0, 3}},
         "index 8 of a batch names vertex 8 outside its range 0+8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MshWriter w;
        w.vertexCount = w.indexCount = 9;
        w.positions.assign(27, 0.0f);
        w.indices = {0, 1, 2, 3, 4, 5, 6, 7, 8};
        w.parts[0].levels[0].batches.clear();
        for (const auto& r : c.batches) {
            WBatch b;
            b.firstVertex = r[0], b.vertexCount = r[1], b.startIndex = r[2], b.primitives = r[3];
            w.parts[0].levels[0].batches.push_back(b);
        }
        const std::string bytes = w.Bytes();
        MshFileData f;
        std::string why;
        const bool read = MshParse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &f, &why);
        EXPECT_EQ(read, c.error[0] == 0) << why;
        EXPECT_EQ(why, c.error);
        if (read) EXPECT_EQ(f.Parts[0].Levels[0].Batches.size(), c.batches.size());
    }
}

// Any single byte of a converted file set to 0x00, 0x7F, 0x80 or 0xFF: the
// parser either refuses the file or gives one whose references hold.
TEST_F(MeshLoad, DamagedBytesNeverReadOutOfBounds) {
    ASSERT_TRUE(MakeSpace(false));
    LwoWriter w = ShipObject();
    ConvertObject(w, "ship");
    const std::string bytes = MeshBytes("ship");
    int refused = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
            std::vector<uint8_t> b(bytes.begin(), bytes.end());
            b[i] = v;
            MshFileData f;
            std::string why;
            if (!MshParse(b.data(), b.size(), &f, &why)) {
                ++refused;
                EXPECT_FALSE(why.empty());
                continue;
            }
            for (const MshPart& p : f.Parts)
                for (const MshLevel& l : p.Levels)
                    for (const MshBatch& bt : l.Batches) {
                        ASSERT_LE(int64_t(bt.FirstVertex) + bt.VertexCount, f.VertexCount);
                        for (int64_t k = 0; bt.PrimitiveKind == 2 && k < 3 * int64_t(bt.PrimitiveCount); ++k)
                            ASSERT_LT(f.Indices[size_t(bt.StartIndex + k)], f.VertexCount);
                    }
        }
    EXPECT_GT(refused, 100);
    // A damaged file that still parses loads as a mesh (or is refused at
    // build time) without touching memory it does not own.
    std::vector<uint8_t> b(bytes.begin(), bytes.end());
    b[29 + 3] = 0x40;  // a vertex coordinate
    PutMesh("odd", std::string(b.begin(), b.end()));
    EXPECT_NE(GetMesh(ds_.get(), "odd"), nullptr) << Log();
}

// Inscriptions, texture substitution and materials act on the batches the
// texture names select.
TEST_F(MeshLoad, InscriptionsSubstitutionAndMaterials) {
    ASSERT_TRUE(MakeSpace(false));
    PutTex("__inscription__", SolidTex(0xFFFFFFFFu));
    PutTex("hull", SolidTex(0xFF808080u));
    PutTex("lavako", SolidTex(0xFFFF4000u));
    MshWriter w;
    WBatch ins, hull;
    ins.texture = "__inscription__";
    ins.specular[0] = ins.specular[1] = ins.specular[2] = 1;
    hull.texture = "hull";
    w.parts[0].levels[0].batches = {ins, hull};
    PutMesh("named", w.Bytes());
    DMesh* m = GetMesh(ds_.get(), "named");
    ASSERT_NE(m, nullptr) << Log();
    DMeshLevel* l = m->Parts->Finest;
    EXPECT_TRUE(m->SetInscription(0.5f, 1));
    EXPECT_EQ(l->First->InscriptionSlot, 1);
    EXPECT_EQ(l->First->AddressU, uint32_t(GFXTADDRESS_BORDER));
    EXPECT_FLOAT_EQ(l->First->Material.Specular.g, 0.5f);
    EXPECT_EQ(l->Last->InscriptionSlot, -1);
    m->SubstituteTexture("HULL");
    EXPECT_STREQ(l->Last->Texture->Name, "lavako");
    EXPECT_STREQ(l->First->Texture->Name, "__inscription__");
    EXPECT_TRUE(m->RemoveInscriptions());
    EXPECT_EQ(l->BatchCount(), 1);
    EXPECT_FALSE(m->RemoveInscriptions());
    EXPECT_FALSE(m->SetInscription(1.0f, 0));
    GfxMaterial red{{1, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, 20};
    m->SetMaterials(red);
    EXPECT_FLOAT_EQ(l->First->Material.Diffuse.g, 0.0f);
    m->SetTextures(nullptr, GFXTADDRESS_CLAMP);
    EXPECT_EQ(l->First->Texture, nullptr);
}

namespace {
int gMeshWaitSteps = 0;

// The times `what` stands in `log` from `from` on.
int CountFrom(const std::string& log, size_t from, const std::string& what) {
    int n = 0;
    for (size_t at = log.find(what, from); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

// Each mesh file read, whether it builds or is refused, advances the game's
// loading animation one step of its own (besides those of the textures it
// loads); a mesh found in the cache reads nothing and advances nothing.
TEST_F(MeshLoad, EveryMeshFileReadAdvancesTheLoadingAnimation) {
    ASSERT_TRUE(MakeSpace(false));
    PutMesh("Tri", MshWriter().Bytes());
    MshWriter bad;
    bad.magic = "MESH1999K\r\n\x1a";
    PutMesh("Bad", bad.Bytes());
    gMeshWaitSteps = 0;
    SetWaitScreenHook([] { ++gMeshWaitSteps; });
    struct Case {
        const char* name;
        bool found;
        int steps;
    } cases[] = {{"tri", true, 1}, {"TRI", true, 0}, {"bad", false, 1}, {"absent", false, 0}};
    for (const Case& c : cases) {
        const int before = gMeshWaitSteps;
        const size_t logAt = Log().size();
        DMesh* m = GetMesh(ds_.get(), c.name);
        EXPECT_EQ(m != nullptr, c.found) << c.name;
        const int textures = CountFrom(Log(), logAt, "loading texture ");
        EXPECT_EQ(gMeshWaitSteps - before - textures, c.steps) << c.name << "\n" << Log().substr(logAt);
        if (m) m->Release();
    }
    SetWaitScreenHook(nullptr);
}
