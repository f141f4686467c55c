// Scenes: items, channels, animation ranges, parenting, detail levels, and
// the list of a scene's object files.
#include <cstring>

#include "fixtures.h"

namespace {

// A game folder with scenes/ and obj/ beside each other, as scenes expect.
struct SceneDir {
    quarn::test::TempDir dir;

    // Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and
    // the calling test goes on.
    void Object(const std::string& name, const LwoWriter& w) {
        ASSERT_TRUE(w.Save(dir.File("obj/" + name).string()));
    }

    // Every call on one SceneDir uses the same scene and output names. The old output is removed
    // first so that a failed conversion cannot be judged by the file of an earlier one. The output
    // is parsed only when the result is 0, so tests print both error and parseError.
    meshtest::Converted Convert(const std::string& sceneText, uint32_t flags = 0) {
        meshtest::Converted c;
        std::string in = dir.Write("scenes/test.lws", sceneText).string();
        std::string out = dir.File("out/test.msh").string();
        std::filesystem::remove(out);
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        c.result = LWO_Convert(out.c_str(), in.c_str(), flags, error);
        c.error = error;
        if (c.result == 0) c.parsed = msh::Parse(quarn::test::TempDir::Read(out), c.file, &c.parseError);
        return c;
    }
};

// Layers count from 0 in the object file but from 1 in a scene, so LoadObjectLayer 1 shows this
// layer.
LwoWriter Hull(const std::string& layerName = "hull") {
    LwoWriter w;
    w.Layer(0, layerName);
    meshtest::AddTriangle(w, "Hull");
    return w;
}

// Gives the first match, or null when there is none. The pointer leads into f.nodes and is good
// only while that vector is left alone.
const msh::Node* NodeNamed(const msh::File& f, const std::string& name) {
    for (const auto& n : f.nodes)
        if (n.name == name) return &n;
    return nullptr;
}

}  // namespace

// Runs one item of each kind through a single scene. The top digit of an id tells the kind (1
// object, 2 light, 3 camera) and the rest counts from 0 within that kind, so the null after the
// ship is 0x10000001 while the light starts again at 0x20000000.
TEST(Scene, ItemsGetIdsNamesPivotsAndChannels) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    auto c = s.Convert(
        "LWSC\n3\n\nFramesPerSecond 30\n"
        "LoadObjectLayer 1 Objects/ship.lwo\n"
        "PivotPosition 1 2 3\nPivotRotation 90 0 180\n"
        "PolygonEdgeFlags 3\nPolygonEdgeColor 0.5 0.25 1\n"
        "ObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  2\n  Key 0 0 0 0 0 0 0 0 0\n"
        "  Key 5 1.5 1 0.5 0 0 0 0 0\n  Behaviors 1 4\n}\n"
        "AddNullObject Nulls\\Target\n"
        "PolygonSize (envelope)\n{ Envelope\n  2\n  Key 1 0 0 0 0 0 0 0 0\n  Key 2 1 0 0 0 0 0 0 0\n  "
        "Behaviors 1 1\n}\n"
        "ParentItem 10000000\n"
        "LightName Sun\nLightIntensity 0.75\nLensFlare\n"
        "CameraName Main\nZoomFactor 3.2\nTargetItem 10000001\n");
    ASSERT_EQ(c.result, 0) << c.error;
    ASSERT_TRUE(c.parsed) << c.parseError;
    EXPECT_EQ(c.file.fps, 30);
    ASSERT_EQ(c.file.nodes.size(), 4u);
    const msh::Node& ship = c.file.nodes[0];
    EXPECT_EQ(ship.id, 0x10000000);
    // An object's name is its file name without the folder, then a colon and the layer number as
    // the scene gives it.
    EXPECT_EQ(ship.name, "ship.lwo:1");
    EXPECT_EQ(ship.body, 1);
    EXPECT_FLOAT_EQ(ship.pivot[2], 3.0f);
    // The scene gives degrees and the mesh file radians.
    EXPECT_FLOAT_EQ(ship.rotation[0], 90 * 3.1415927f / 180);
    EXPECT_FLOAT_EQ(ship.rotation[2], 180 * 3.1415927f / 180);
    EXPECT_EQ(ship.edgeFlag, 1);
    EXPECT_FLOAT_EQ(ship.edgeColor[1], 0.25f);
    // NumChannels says 9, but only channel 0 follows; the absent ones are not written. The second
    // entry is the default polygon size.
    ASSERT_EQ(ship.channels.size(), 2u);
    EXPECT_EQ(ship.channels[0].number, 0);
    ASSERT_EQ(ship.channels[0].keys.size(), 2u);
    // A key line holds the value, then the time, the span and the parameters, so "5 1.5 1 0.5"
    // ends up in these four fields.
    EXPECT_FLOAT_EQ(ship.channels[0].keys[1].value, 5.0f);
    EXPECT_FLOAT_EQ(ship.channels[0].keys[1].time, 1.5f);
    EXPECT_EQ(ship.channels[0].keys[1].span, 1);
    EXPECT_FLOAT_EQ(ship.channels[0].keys[1].params[0], 0.5f);
    EXPECT_EQ(ship.channels[0].pre, 1);
    EXPECT_EQ(ship.channels[0].post, 4);
    // No polygon size line: channel 11 holding 1.0.
    EXPECT_EQ(ship.channels[1].number, 11);
    EXPECT_FLOAT_EQ(ship.channels[1].constant, 1.0f);
    EXPECT_TRUE(ship.channels[1].keys.empty());

    const msh::Node& target = c.file.nodes[1];
    EXPECT_EQ(target.id, 0x10000001);
    // The folder in front of a null's name is dropped too.
    EXPECT_EQ(target.name, "Target");
    EXPECT_EQ(target.parent, 0x10000000);
    EXPECT_EQ(target.body, 0);
    ASSERT_EQ(target.channels.size(), 1u);
    EXPECT_EQ(target.channels[0].number, 11);
    // The size is given here as an envelope, so its two keys take the place of the default
    // constant.
    EXPECT_EQ(target.channels[0].keys.size(), 2u);

    const msh::Node& sun = c.file.nodes[2];
    EXPECT_EQ(sun.id, 0x20000000);
    EXPECT_EQ(sun.name, "Sun #__light__#");
    // For a light the link field is 1 when the scene has a LensFlare line; for the camera below it
    // holds the id of the target item.
    EXPECT_EQ(sun.link, 1);
    ASSERT_EQ(sun.channels.size(), 1u);  // a light never gets the polygon size channel
    EXPECT_FLOAT_EQ(sun.channels[0].constant, 0.75f);

    const msh::Node& cam = c.file.nodes[3];
    EXPECT_EQ(cam.id, 0x30000000);
    EXPECT_EQ(cam.name, "Main #__camera__#");
    EXPECT_EQ(cam.link, 0x10000001);
    ASSERT_EQ(cam.channels.size(), 1u);
    EXPECT_EQ(cam.channels[0].number, 15);
}

// Ranges sit in the object's file name as "#anim name first last#", counted in frames. At 30
// frames per second "fire 30 60" becomes 1.0 to 2.0 seconds and "idle 0 15" ends at 0.5.
TEST(Scene, AnimationMarkersMakeRangesAndKeepTheIdCount) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    auto c = s.Convert(
        "FramesPerSecond 30\n"
        "LoadObjectLayer 1 Objects/ship #anim fire 30 60# #anim idle 0 15#.lwo\n"
        "LoadObjectLayer 1 Objects/ship.lwo\n");
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.anims.size(), 2u);
    EXPECT_EQ(c.file.anims[0].name, "fire");
    EXPECT_FLOAT_EQ(c.file.anims[0].start, 1.0f);
    EXPECT_FLOAT_EQ(c.file.anims[0].end, 2.0f);
    EXPECT_EQ(c.file.anims[1].name, "idle");
    EXPECT_FLOAT_EQ(c.file.anims[1].end, 0.5f);
    ASSERT_EQ(c.file.nodes.size(), 1u);
    // The item carrying the markers gets no node but still uses up id 0x10000000. If it did not,
    // ParentItem numbers in the scene would point to the wrong items.
    EXPECT_EQ(c.file.nodes[0].id, 0x10000001);
}

// The two names differ only in case, so they count as one object. Both nodes point to body 1, the
// first body.
TEST(Scene, ItemsShowingTheSameLayerShareOneBody) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    auto c = s.Convert("LoadObjectLayer 1 ship.lwo\nLoadObjectLayer 1 SHIP.LWO\n");
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.bodies.size(), 1u);
    ASSERT_EQ(c.file.nodes.size(), 2u);
    EXPECT_EQ(c.file.nodes[0].body, 1);
    EXPECT_EQ(c.file.nodes[1].body, 1);
}

TEST(Scene, MissingObjectsAndLayersLeaveTheirItemsOut) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    auto c =
        s.Convert("LoadObjectLayer 1 gone.lwo\nLoadObjectLayer 2 ship.lwo\nLoadObjectLayer 1 ship.lwo\n");
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.nodes.size(), 1u);
    // The missing file and the missing layer used up ids 0 and 1, so the item that is left keeps
    // number 2.
    EXPECT_EQ(c.file.nodes[0].id, 0x10000002);
}

TEST(Scene, ParentsComeFirstAndBadParentsFail) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    std::string text;
    // ParentItem numbers are hexadecimal, so this names 0x10000005, the last null added below. The
    // ship comes first in the scene but has to be written last, as the reader accepts a parent
    // only when it stands before its child.
    text += "LoadObjectLayer 1 ship.lwo\nParentItem 10000005\n";
    for (int i = 0; i < 5; ++i) text += "AddNullObject n" + std::to_string(i) + "\n";
    auto c = s.Convert(text);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.nodes.size(), 6u);
    EXPECT_EQ(c.file.nodes.back().name, "ship.lwo:1");
    EXPECT_EQ(c.file.nodes.back().parent, 0x10000005);

    // No item has this id.
    auto bad = s.Convert("LoadObjectLayer 1 ship.lwo\nParentItem 10000009\n");
    EXPECT_EQ(bad.result, 1);
    EXPECT_EQ(bad.error, "\"ship.lwo:1\": bad or circular parenting");
    // Here a hangs on b and b on a, so neither can ever be placed; the error names the first of
    // them.
    auto circle = s.Convert("AddNullObject a\nParentItem 10000001\nAddNullObject b\nParentItem 10000000\n");
    EXPECT_EQ(circle.error, "\"a\": bad or circular parenting");
    // The first conversion did write a file, but later calls remove it, and the failed ones must
    // leave nothing in its place.
    EXPECT_EQ(meshtest::FilesIn(s.dir.Path() / "out"), 0u);
}

// A layer named "#red 500#" is a lower detail level of its parent's body, with the number as its
// distance. The layers stand in the file as 500, no number, 2000, and must come out as 2000, 500,
// -1 for the one without a number, and last the hull itself at 0.
TEST(Scene, DetailLayersNestUnderTheirParentsBody) {
    SceneDir s;
    LwoWriter w;
    w.Layer(0, "hull #center#");
    meshtest::AddTriangle(w, "Hull");
    meshtest::AddTriangle(w, "Hull", 2);
    w.Layer(1, "hull #red 500#");
    meshtest::AddTriangle(w, "Hull");
    w.Layer(2, "hull #red");
    meshtest::AddTriangle(w, "Hull");
    w.Layer(3, "hull #red 2000#");
    meshtest::AddTriangle(w, "Hull");
    s.Object("ship.lwo", w);
    const std::string scene =
        "LoadObjectLayer 1 ship.lwo\n"
        "LoadObjectLayer 2 ship.lwo\nParentItem 10000000\n"
        "LoadObjectLayer 3 ship.lwo\nParentItem 10000000\n"
        "LoadObjectLayer 4 ship.lwo\nParentItem 10000000\n"
        "AddNullObject gunmount\nParentItem 10000001\n";
    auto c = s.Convert(scene);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.bodies.size(), 1u);
    const auto& levels = c.file.bodies[0].levels;
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_FLOAT_EQ(levels[0].distance, 2000.0f);
    EXPECT_FLOAT_EQ(levels[1].distance, 500.0f);
    EXPECT_FLOAT_EQ(levels[2].distance, -1.0f);
    EXPECT_FLOAT_EQ(levels[3].distance, 0.0f);
    EXPECT_EQ(levels[3].parts[0].primitiveCount, 2);  // the full geometry last
    EXPECT_EQ(levels[0].parts[0].primitiveCount, 1);
    ASSERT_EQ(c.file.bodies[0].markers.size(), 1u);
    EXPECT_EQ(c.file.bodies[0].markers[0].name, "center");
    // The detail items are not written; the null parented to one of them
    // moves to that item's parent.
    ASSERT_EQ(c.file.nodes.size(), 2u);
    const msh::Node* mount = NodeNamed(c.file, "gunmount");
    ASSERT_NE(mount, nullptr);
    // The null named 0x10000001, the 500 level, as its parent. That item has no node, so the null
    // hangs on the hull instead.
    EXPECT_EQ(mount->parent, 0x10000000);
    // With the decal flag every level carries its decal copy.
    auto decals = s.Convert(scene, MESHCONV_FLAG_DECALS);
    ASSERT_TRUE(decals.parsed) << decals.error << decals.parseError;
    for (const auto& level : decals.file.bodies[0].levels) {
        // Decal vertices are not shared between triangles: the hull's 2 triangles give 6 vertices
        // and 6 indices.
        EXPECT_EQ(level.decalVertices.size(), size_t(level.parts[0].primitiveCount) * 3);
        EXPECT_EQ(level.decalIndices.size(), size_t(level.parts[0].primitiveCount) * 3);
    }
}

// Each scene breaks one rule for detail layers: it needs a parent, the parent must not be a null,
// only one item may show the layer, and the parent must not be a detail layer itself.
TEST(Scene, DetailLayerMistakesAreReported) {
    SceneDir s;
    LwoWriter w;
    w.Layer(0, "hull");
    meshtest::AddTriangle(w, "Hull");
    w.Layer(1, "hull #red 500#");
    meshtest::AddTriangle(w, "Hull");
    w.Layer(2, "hull #red 100#");
    meshtest::AddTriangle(w, "Hull");
    s.Object("ship.lwo", w);
    const struct {
        const char* scene;
        const char* error;
    } cases[] = {
        {"LoadObjectLayer 2 ship.lwo\n", "\"ship.lwo:2\": LOD layer not parented"},
        {"AddNullObject n\nLoadObjectLayer 2 ship.lwo\nParentItem 10000000\n",
         "\"ship.lwo:2\": LOD layer parented to a null object"},
        {"LoadObjectLayer 1 ship.lwo\nLoadObjectLayer 2 ship.lwo\nParentItem 10000000\n"
         "LoadObjectLayer 2 ship.lwo\nParentItem 10000000\n",
         "\"ship.lwo:2\": LOD layer cloned"},
        {"LoadObjectLayer 1 ship.lwo\nLoadObjectLayer 2 ship.lwo\nParentItem 10000000\n"
         "LoadObjectLayer 3 ship.lwo\nParentItem 10000001\n",
         "\"ship.lwo:3\": LOD layer parented to a LOD layer"},
    };
    for (const auto& k : cases) {
        auto c = s.Convert(k.scene);
        EXPECT_EQ(c.result, 1) << k.scene;
        EXPECT_EQ(c.error, k.error) << k.scene;
    }
}

TEST(Scene, SyntaxErrorsFailTheConversion) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    // After a Channel line only its envelope may follow; another channel, a new item or an item
    // value there is an error. All cases begin with a line that is valid by itself, or nearly so,
    // and must give the same message.
    const char* cases[] = {
        "LoadObjectLayer 1 ship.lwo\nChannel 0\n{ Envelope\nKey 0 0 0 0 0 0 0 0 0\n",  // end inside an
                                                                                       // envelope
        "LoadObjectLayer 1 ship.lwo\nChannel 0\nChannel 1\n",
        "LoadObjectLayer 1 ship.lwo\nChannel 0\nLoadObjectLayer 1 ship.lwo\n",
        "LoadObjectLayer 1 ship.lwo\nChannel 0\nObjectDissolve 0.5\n",
        "LoadObjectLayer 1 ship.lwo\nChannel 20\n}\n",  // the game keeps 20 channel slots
        "LoadObjectLayer 1 ship.lwo\nChannel -1\n}\n",
        "LoadObjectLayer 1 ship #anim fire 1 2#.lwo\n",  // a marker before the frame rate
    };
    for (const char* text : cases) {
        auto c = s.Convert(text);
        EXPECT_EQ(c.result, 1) << text;
        EXPECT_EQ(c.error, "syntax error in scene file") << text;
    }
    EXPECT_EQ(meshtest::FilesIn(s.dir.Path() / "out"), 0u);
}

TEST(Scene, LongLinesAreReadInPiecesAndValuesWithoutItemAreIgnored) {
    SceneDir s;
    s.Object("ship.lwo", Hull());
    std::string text = "PivotPosition 1 2 3\nKey 1 2 3\n}\n";  // no item, no channel: ignored
    text += "LoadObjectLayer 1 ship.lwo\n";
    // A line is read 499 characters at a time: the rest is a line of its own.
    text += "Comment " + std::string(491, 'x') + "ObjectDissolve 0.5\n";
    auto c = s.Convert(text);
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    ASSERT_EQ(c.file.nodes.size(), 1u);
    // Channel 10 comes from the ObjectDissolve piece; the other is the default polygon size.
    ASSERT_EQ(c.file.nodes[0].channels.size(), 2u);
    EXPECT_EQ(c.file.nodes[0].channels[0].number, 10);
    EXPECT_FLOAT_EQ(c.file.nodes[0].channels[0].constant, 0.5f);
}

// LWO_LWSComps returns 1 on success and 0 on failure, the reverse of LWO_Convert, where 0 is
// success.
TEST(Scene, ComponentListIsDistinctWithoutRegardToCase) {
    quarn::test::TempDir dir;
    std::string scene =
        dir.Write("data/scenes/a.lws",
                  "LWSC\n3\nLoadObjectLayer 1 Objects\\Ship.lwo\nLoadObjectLayer 2 Objects/Ship.lwo\n"
                  "loadobjectlayer 1 SHIP.LWO\nLoadObjectLayer 1 gun.lwo\r\nAddNullObject x\n")
            .string();
    char folder[MESHCONV_PATH_SIZE];
    char names[MESHCONV_MAX_COMPONENTS][MESHCONV_COMPONENT_NAME_SIZE];
    // Starts at -1 so that a call which leaves the count alone cannot pass for an empty list.
    int count = -1;
    ASSERT_EQ(LWO_LWSComps(scene.c_str(), folder, names, &count), 1);
    // The folder is the scene's own folder with "..\obj\" added as text; it is not resolved to a
    // shorter path.
    EXPECT_EQ(std::string(folder), (dir.Path() / "data/scenes/").string() + "..\\obj\\");
    ASSERT_EQ(count, 2);
    // The first spelling met is the one kept. Layer numbers and folders do not make a name
    // distinct, and neither do the lower-case keyword or the carriage return after gun.lwo.
    EXPECT_STREQ(names[0], "Ship.lwo");
    EXPECT_STREQ(names[1], "gun.lwo");

    // Windows-style scene paths keep their folder text.
    std::string win = "C:\\data\\scenes\\a.lws";
    EXPECT_EQ(LWO_LWSComps(win.c_str(), folder, names, &count), 0);  // no such file here
    // The file is found although the path has backslashes, and the folder comes back with them
    // unchanged.
    std::string mixed = dir.Path().string() + "\\data\\scenes\\a.lws";
    ASSERT_EQ(LWO_LWSComps(mixed.c_str(), folder, names, &count), 1);
    EXPECT_EQ(std::string(folder), dir.Path().string() + "\\data\\scenes\\..\\obj\\");

    // Names that do not fit a row, and more names than rows, are refused.
    std::string longName =
        dir.Write("b.lws", "LoadObjectLayer 1 " + std::string(31, 'n') + ".lwo\n").string();
    EXPECT_EQ(LWO_LWSComps(longName.c_str(), folder, names, &count), 0);
    std::string many;
    // Counts up to and including the limit, which makes one name more than there are rows.
    for (int i = 0; i <= MESHCONV_MAX_COMPONENTS; ++i)
        many += "LoadObjectLayer 1 o" + std::to_string(i) + ".lwo\n";
    std::string manyPath = dir.Write("c.lws", many).string();
    EXPECT_EQ(LWO_LWSComps(manyPath.c_str(), folder, names, &count), 0);
    EXPECT_EQ(LWO_LWSComps((dir.Path() / "none.lws").c_str(), folder, names, &count), 0);
}

// An item is taken once its parent has been taken, even earlier in the same pass. That is why c
// can follow b at once, while a has to wait for c and d for a.
TEST(Scene, ResolvedOrderFollowsPassesOverTheItems) {
    SceneDir s;
    // a (parent c), b, c (parent b), d (parent a), e: the first pass takes b,
    // c and e; the second a and then d.
    auto c = s.Convert(
        "AddNullObject a\nParentItem 10000002\nAddNullObject b\nAddNullObject c\nParentItem 10000001\n"
        "AddNullObject d\nParentItem 10000000\nAddNullObject e\n");
    ASSERT_TRUE(c.parsed) << c.error << c.parseError;
    std::string order;
    for (const auto& n : c.file.nodes) order += n.name;
    EXPECT_EQ(order, "bcead");
}

TEST(Scene, MoreItemsThanTheFileCanNumberAreRefused) {
    SceneDir s;
    std::string text;
    // One item more than the 16-bit node count in the file header can hold.
    for (int i = 0; i < 65536; ++i) text += "AddNullObject n\n";
    auto c = s.Convert(text);
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.error, "too many items (more than 65535)");
    // A long reversed chain of parents resolves without repeated scans.
    const int n = 20000;
    text.clear();
    // Each item's parent is the next one, and the last has none. Plain passes from the front would
    // place a single item per pass here, so the order comes out fully reversed.
    for (int i = 0; i < n; ++i) {
        char parent[32];
        // Printed in hexadecimal without a prefix, as the scene expects: "10000001" for i = 0.
        std::snprintf(parent, sizeof parent, "%X", 0x10000000 + i + 1);
        text += "AddNullObject n" + std::to_string(i) + "\n";
        if (i + 1 < n) text += std::string("ParentItem ") + parent + "\n";
    }
    auto chain = s.Convert(text);
    ASSERT_TRUE(chain.parsed) << chain.error << chain.parseError;
    EXPECT_EQ(chain.file.nodes.front().name, "n" + std::to_string(n - 1));
    EXPECT_EQ(chain.file.nodes.back().name, "n0");
}
