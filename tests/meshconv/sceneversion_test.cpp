// Scene format versions: from version 4 on, "LoadObjectLayer" lines carry
// the object item's id between the layer number and the file name.
#include <string>

#include "fixtures.h"

namespace {

// Checks that scenes of versions 3, 4 and 5 convert alike, although object lines carry an item id
// from version 4 on. A test saves small objects through VersionDir, composes scene text and hands
// it to Convert, which runs LWO_Convert and parses the mesh it wrote. Objects must be saved before
// Convert runs, because the scene text only names them by path. The last test works without
// VersionDir and asks LWO_LWSComps which object files a scene names.
struct VersionDir {
    quarn::test::TempDir dir;

    void Object(const std::string& name, const LwoWriter& w) {
        ASSERT_TRUE(w.Save(dir.File("obj/" + name).string()));
    }

    // Converts the scene; `bytes` gets the mesh file (empty on failure).
    meshtest::Converted Convert(const std::string& sceneText, std::string* bytes = nullptr) {
        meshtest::Converted c;
        std::string in = dir.Write("scenes/test.lws", sceneText).string();
        std::string out = dir.File("out/test.msh").string();
        // Convert runs several times in one folder with the same output path. A mesh left by an
        // earlier call could otherwise pass for this call's output, and the bad-line test counts
        // the files left in "out".
        std::filesystem::remove(out);
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        c.result = LWO_Convert(out.c_str(), in.c_str(), MESHCONV_FLAG_DECALS, error);
        c.error = error;
        // Only a result of 0 leaves a mesh to read. On failure `bytes` is cleared, so a string
        // reused by the caller never keeps the previous mesh.
        if (c.result == 0) {
            std::string file = quarn::test::TempDir::Read(out);
            if (bytes) *bytes = file;
            c.parsed = msh::Parse(file, c.file, &c.parseError);
        } else if (bytes) {
            bytes->clear();
        }
        return c;
    }
};

// Two triangles on one surface, at x and x + 2. The hull at 0 and the turret at 10 differ in both
// surface and position, so their bodies cannot be taken for the same one.
LwoWriter Shape(const std::string& surface, float x) {
    LwoWriter w;
    w.Layer(0, "main");
    meshtest::AddTriangle(w, surface, x);
    meshtest::AddTriangle(w, surface, x + 2);
    return w;
}

// Two objects, the second parented to the first, with a pivot and an
// envelope, written in the given version's object-line form.
std::string TwoObjectScene(int version) {
    // The index is appended as the eighth digit, so it has to stay within 0 to 9. Index 1 gives
    // "LoadObjectLayer 1 10000001 ..." from version 4 on and "LoadObjectLayer 1 ..." with the path
    // straight after it in version 3.
    auto objectLine = [version](int index, const std::string& path) {
        std::string line = "LoadObjectLayer 1 ";
        if (version >= 4) line += "1000000" + std::to_string(index) + " ";
        return line + path + "\n";
    };
    // ParentItem names 10000000 in every version, so in version 3, whose lines hold no id, the
    // first object must get that id from its position. The paths differ from the "obj" folder the
    // objects are saved in, and the second one uses backslashes.
    return "LWSC\n" + std::to_string(version) +
           "\n\nFirstFrame 0\nFramesPerSecond 30\n\n" + objectLine(0, "Objects/Ships/hull.lwo") +
           "ShowObject 6 7\nObjectMotion\nNumChannels 9\nChannel 0\n{ Envelope\n  1\n  Key 0.5 0 0 0 0 0 0 0 0\n"
           "  Behaviors 1 1\n}\nPivotPosition 0 0.25 0\n\n" +
           objectLine(1, "Objects\\Ships\\turret.lwo") +
           "ShowObject 6 7\nParentItem 10000000\nPivotRotation 90 0 0\n\n"
           "AmbientColor 1 1 1\nLightName Sun\nLightIntensity 0.5\n";
}

}  // namespace

TEST(SceneVersion, AVersion5SceneWithTwoObjectsConverts) {
    VersionDir s;
    s.Object("hull.lwo", Shape("Hull", 0));
    s.Object("turret.lwo", Shape("Turret", 10));
    auto c = s.Convert(TwoObjectScene(5));
    ASSERT_EQ(c.result, 0) << c.error;
    ASSERT_TRUE(c.parsed) << c.parseError;
    ASSERT_EQ(c.file.bodies.size(), 2u);
    ASSERT_EQ(c.file.nodes.size(), 3u);
    EXPECT_EQ(c.file.nodes[0].name, "hull.lwo:1");
    // Item ids are hexadecimal text: 10000000 in the scene becomes 0x10000000, and a node's parent
    // holds such an id, not an index.
    EXPECT_EQ(c.file.nodes[0].id, 0x10000000);
    EXPECT_EQ(c.file.nodes[1].name, "turret.lwo:1");
    EXPECT_EQ(c.file.nodes[1].id, 0x10000001);
    EXPECT_EQ(c.file.nodes[1].parent, 0x10000000);
    EXPECT_NE(c.file.nodes[0].body, c.file.nodes[1].body);
    EXPECT_GT(c.file.vertices.size(), 0u);
}

TEST(SceneVersion, TheSameSceneInVersions3To5GivesTheSameMeshBytes) {
    VersionDir s;
    s.Object("hull.lwo", Shape("Hull", 0));
    s.Object("turret.lwo", Shape("Turret", 10));
    std::string v3, v4, v5;
    ASSERT_EQ(s.Convert(TwoObjectScene(3), &v3).result, 0);
    ASSERT_EQ(s.Convert(TwoObjectScene(4), &v4).result, 0);
    ASSERT_EQ(s.Convert(TwoObjectScene(5), &v5).result, 0);
    EXPECT_FALSE(v3.empty());
    EXPECT_EQ(v3, v5);
    EXPECT_EQ(v3, v4);
}

TEST(SceneVersion, AVersion5ObjectLineThatIsBadFailsNamingTheLine) {
    VersionDir s;
    s.Object("hull.lwo", Shape("Hull", 0));
    const std::string head = "LWSC\n5\n\nFramesPerSecond 30\n";  // the object line is line 5
    struct Case {
        const char* line;
        const char* why;
    };
    // The first five lines have a wrong second field: the leading digits 2, 3 and 0 are refused
    // although the text is valid hexadecimal, and 10000000x shows that a valid beginning is not
    // enough. The last four lack a field, and trailing blanks do not count as a file name.
    const Case cases[] = {
        {"LoadObjectLayer 1 20000000 Objects/hull.lwo", "the item id 20000000 names no object item"},  // a light's
        {"LoadObjectLayer 1 3000000A Objects/hull.lwo", "the item id 3000000A names no object item"},  // a camera's
        {"LoadObjectLayer 1 00000000 Objects/hull.lwo", "the item id 00000000 names no object item"},
        {"LoadObjectLayer 1 hull Objects/hull.lwo", "the item id hull names no object item"},
        {"LoadObjectLayer 1 10000000x Objects/hull.lwo", "the item id 10000000x names no object item"},
        {"LoadObjectLayer 1 10000000", "a layer number, an item id and an object file are expected"},
        {"LoadObjectLayer 1 10000000   ", "a layer number, an item id and an object file are expected"},
        {"LoadObjectLayer 1", "a layer number, an item id and an object file are expected"},
        {"LoadObjectLayer", "a layer number, an item id and an object file are expected"},
    };
    for (const Case& k : cases) {
        // hull.lwo exists in the folder, so the failure comes from the line itself and not from an
        // absent object.
        auto c = s.Convert(head + k.line + "\nPivotPosition 0 0 0\n");
        EXPECT_EQ(c.result, 1) << k.line;
        EXPECT_EQ(c.error, std::string("syntax error in scene file, line 5 (\"") + k.line + "\"): " + k.why)
            << k.line;
    }
    // Has to come before the version 3 conversion below, which succeeds and writes into the same
    // folder.
    EXPECT_EQ(meshtest::FilesIn(s.dir.Path() / "out"), 0u);
    // The same lines in a version 3 scene keep their old reading: the
    // "id" is part of the file name, which names no object file here, so the
    // item is left out.
    auto old = s.Convert("LWSC\n3\n\nLoadObjectLayer 1 Objects/hull.lwo\nLoadObjectLayer 1 20000000 Objects/x.lwo\n");
    ASSERT_EQ(old.result, 0) << old.error;
    ASSERT_TRUE(old.parsed);
    EXPECT_EQ(old.file.nodes.size(), 1u);
}

TEST(SceneVersion, ComponentListOfAVersion5SceneSkipsTheItemIds) {
    quarn::test::TempDir dir;
    std::string scene = dir.Write("data/scenes/a.lws",
                                  "LWSC\n5\n\nLoadObjectLayer 1 10000000 Objects\\Ship.lwo\n"
                                  "LoadObjectLayer 2 10000001 Ship.lwo\nLoadObjectLayer 1 10000002 gun.lwo\n")
                            .string();
    char folder[MESHCONV_PATH_SIZE];
    char names[MESHCONV_MAX_COMPONENTS][MESHCONV_COMPONENT_NAME_SIZE];
    // Starts at -1 so that a call that never sets the count cannot pass. Success is 1 here, unlike
    // LWO_Convert, where it is 0.
    int count = -1;
    ASSERT_EQ(LWO_LWSComps(scene.c_str(), folder, names, &count), 1);
    // Three object lines give two names: Ship.lwo is loaded twice, from different folders and
    // layers, but listed once. No object file is written here, so the listing has to come from the
    // scene text alone.
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "Ship.lwo");
    EXPECT_STREQ(names[1], "gun.lwo");
}
