// On-the-fly conversion: when sources are converted, what textures are made
// of, and which names are refused.
#include <gtest/gtest.h>

#include "meshconv/meshconv.h"
#include "sourceloader.h"
#include "viewerfixture.h"

namespace {

using namespace viewertest;

// Runs SourceLoader in a temporary GameFolder and checks its results, the files under temp and the
// log. PrepareMesh and PrepareTexture return 1 for a conversion that was done, or in a check-only
// call is due, 0 when the converted file is up to date and -1 on failure. File times decide
// between 1 and 0, so the tests make a source newer through GameFolder::Later. PrepareTexture
// searches from sourceFolder, which PrepareMesh fills in and the texture tests set by hand.
TEST(ViewerSourceLoader, AMeshIsConvertedOnceUntilItsSourceChanges) {
    GameFolder g;
    ASSERT_TRUE(Cube().Save((g.art / "obj" / "ship.lwo").string()));
    SourceLoader loader;
    const std::string source = (g.art / "obj" / "ship.lwo").string();
    std::string out;
    EXPECT_EQ(loader.PrepareMesh(source, &out, false), 1);
    // The result is the path without its extension.
    EXPECT_EQ(out, "temp/ship");
    ASSERT_TRUE(fs::exists("temp/ship.msh"));
    EXPECT_EQ(loader.PrepareMesh(source, &out, false), 0);
    EXPECT_EQ(LogLinesWith("converting mesh").size(), 1u);
    GameFolder::Later(source, "temp/ship.msh");
    EXPECT_EQ(loader.PrepareMesh(source, &out, true), 1);  // check only: nothing converted
    EXPECT_EQ(LogLinesWith("converting mesh").size(), 1u);
    // Still 1, since the check-only call before it left the old file in place.
    EXPECT_EQ(loader.PrepareMesh(source, &out, false), 1);
    EXPECT_EQ(loader.sourceFolder, (g.art / "obj").string() + "/");
}

TEST(ViewerSourceLoader, BrokenAndMissingSourcesAreLoggedInRed) {
    GameFolder g;
    std::ofstream(g.art / "obj" / "broken.lwo") << "FORM nonsense";
    SourceLoader loader;
    std::string out;
    EXPECT_EQ(loader.PrepareMesh((g.art / "obj" / "none.lwo").string(), &out, false), -1);
    EXPECT_EQ(loader.PrepareMesh((g.art / "obj" / "broken.lwo").string(), &out, false), -1);
    const auto errors = LogLinesWith("*****");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("***** cannot find mesh \""), std::string::npos);
    // A partial file would carry a later time than its source, and the next call would take it as
    // up to date.
    EXPECT_FALSE(fs::exists("temp/broken.msh"));  // no half-written file newer than its source
    for (const ViewerLogLine& l : TheViewerLog().Lines())
        if (l.text.rfind("*****", 0) == 0) EXPECT_EQ(l.colour, kLogError);
}

TEST(ViewerSourceLoader, AScenesObjectsCountAndOversizedScenesAreRefused) {
    GameFolder g;
    ASSERT_TRUE(Cube().Save((g.art / "obj" / "ship.lwo").string()));
    const fs::path scene = g.art / "scenes" / "ship.lws";
    // The scene names its object without a folder, yet the loader finds it in obj. The converted
    // file takes the scene's name, temp/ship.msh.
    std::ofstream(scene) << "LWSC\n3\n\nFramesPerSecond 30\nLoadObjectLayer 1 ship.lwo\n";
    SourceLoader loader;
    std::string out;
    ASSERT_EQ(loader.PrepareMesh(scene.string(), &out, false), 1);
    EXPECT_EQ(loader.PrepareMesh(scene.string(), &out, true), 0);
    // Just the object gets a later time; the scene file itself stays as it was.
    GameFolder::Later(g.art / "obj" / "ship.lwo", "temp/ship.msh");
    EXPECT_EQ(loader.PrepareMesh(scene.string(), &out, true), 1);  // an object of the scene changed

    std::string many = "LWSC\n3\n\n";
    // 101 objects are too many, and so is a 31-character object name in the second text; both must
    // end in a single error line.
    for (int i = 0; i < 101; ++i) many += "LoadObjectLayer 1 part" + std::to_string(i) + ".lwo\n";
    const std::string longName = "LWSC\n3\n\nLoadObjectLayer 1 " + std::string(31, 'n') + ".lwo\n";
    for (const std::string& text : {many, longName}) {
        std::ofstream(g.art / "scenes" / "big.lws", std::ios::trunc) << text;
        TheViewerLog().Clear();
        EXPECT_EQ(loader.PrepareMesh((g.art / "scenes" / "big.lws").string(), &out, false), -1);
        EXPECT_EQ(LogLinesWith("***** error reading LW scene \"").size(), 1u);
    }
}

TEST(ViewerSourceLoader, BumpNamesAndTheirNormalFormats) {
    // A bump name ends in "__bum" plus exactly one character of any kind, so "a__bum" and
    // "__bumpx" fail and "x__bumq" passes. The ending matches in any case, but the format letter
    // only in lower case: "HULL__BUMH" is a bump name with format 0.
    struct Case {
        const char* name;
        bool bump;
        int format;
    } cases[] = {{"hull__bump", true, 0}, {"hull__bumh", true, 1}, {"hull__bumc", true, 2}, {"HULL__BUMH", true, 0},
                 {"a__bum", false, 0},    {"__bumpx", false, 0},  {"hull", false, 0},      {"x__bumq", true, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(SourceLoader::IsBumpName(c.name), c.bump) << c.name;
        if (c.bump) EXPECT_EQ(SourceLoader::NormalFormat(c.name), c.format) << c.name;
    }
}

TEST(ViewerSourceLoader, TexturesTakeTheirCompanionImages) {
    GameFolder g;
    const fs::path tex = g.art / "textures";
    WriteTga(tex / "hull.tga", 16, 16, 1);
    WriteTga(tex / "hull__lum.tga", 16, 16, 2);
    WriteTga(tex / "hull__bump.tga", 16, 16, 3);
    WriteTga(tex / "hull__spec.tga", 16, 16, 4);
    WriteTga(tex / "city__night.tga", 16, 16, 5);
    // Present on purpose: the expected line for city__night must not mention it.
    WriteTga(tex / "city__night__lum.tga", 16, 16, 6);
    SourceLoader loader;
    loader.sourceFolder = (g.art / "obj").string() + "/";
    struct Case {
        const char* name;
        const char* line;
    } cases[] = {
        {"hull", "converting texture \"hull\" + \"__lum\" ..."},
        {"hull__bumh", "converting texture \"hull__bump\" + \"__spec\" ..."},
        {"hull__bump", "converting texture \"hull__bump\" + \"__spec\" ..."},
        {"city__night", "converting texture \"city__night\" ..."},  // night maps take no companion
    };
    for (const Case& c : cases) {
        TheViewerLog().Clear();
        std::string out;
        EXPECT_EQ(loader.PrepareTexture(c.name, &out), 1) << c.name;
        EXPECT_EQ(out, std::string("temp/") + c.name);
        ASSERT_EQ(TheViewerLog().Lines().size(), 1u) << c.name;
        EXPECT_EQ(TheViewerLog().Lines()[0].text, std::string(8, ' ') + c.line);
        // The second call finds the fresh file and converts nothing.
        EXPECT_EQ(loader.PrepareTexture(c.name, &out), 0) << c.name;  // up to date now
    }
    // hull__bumh is the "__bump" image as a normal map in format 1 with the
    // "__spec" image as its alpha.
    char error[MESHCONV_ERROR_TEXT_SIZE];
    // Builds the reference with the converter itself, so the byte comparison shows which images
    // and which normal format the loader chose. The plain "__bump" texture uses format 0 and must
    // therefore differ.
    ASSERT_EQ(TEX_Convert("expected.tex", (tex / "hull__bump.tga").c_str(), (tex / "hull__spec.tga").c_str(), 0, false,
                          true, 1, 200, false, error),
              0);
    EXPECT_EQ(quarn::test::TempDir::Read("temp/hull__bumh.tex"), quarn::test::TempDir::Read("expected.tex"));
    EXPECT_NE(quarn::test::TempDir::Read("temp/hull__bump.tex"), quarn::test::TempDir::Read("expected.tex"));
    // A changed companion converts again.
    GameFolder::Later(tex / "hull__spec.tga", "temp/hull__bumh.tex");
    std::string out;
    EXPECT_EQ(loader.PrepareTexture("hull__bumh", &out), 1);
}

TEST(ViewerSourceLoader, TextureNamesStayInsideTheTempFolder) {
    GameFolder g;
    WriteTga(g.art / "textures" / "sub" / "hull.tga", 8, 8, 1);
    // Gives "../hull" a real image to reach from the textures folder, so its refusal comes from
    // the name and not from a failed search.
    WriteTga(g.art / "hull.tga", 8, 8, 1);
    SourceLoader loader;
    loader.sourceFolder = (g.art / "obj").string() + "/";
    // Parent steps and absolute paths are refused with either kind of slash, also when the step up
    // comes after a valid folder.
    for (const char* bad : {"../hull", "/etc/hull", "sub/../../hull", "c:\\hull", "..\\hull"}) {
        TheViewerLog().Clear();
        std::string out;
        EXPECT_EQ(loader.PrepareTexture(bad, &out), -1) << bad;
        EXPECT_EQ(LogLinesWith("*****").size(), 1u) << bad;
    }
    EXPECT_FALSE(fs::exists(g.dir.Path() / "hull.tex"));
    std::string out;
    // A backslash alone is no reason to refuse: it becomes a folder separator, and the result
    // lands in temp/sub.
    EXPECT_EQ(loader.PrepareTexture("sub\\hull", &out), 1);
    EXPECT_TRUE(fs::exists("temp/sub/hull.tex"));
}

TEST(ViewerSourceLoader, MissingImagesAreReportedExceptBumpVariants) {
    GameFolder g;
    SourceLoader loader;
    loader.sourceFolder = (g.art / "obj").string() + "/";
    std::string out;
    EXPECT_EQ(loader.PrepareTexture("paint", &out), -1);
    // Fails like the call before it but logs nothing, so the two failures leave one error line.
    EXPECT_EQ(loader.PrepareTexture("paint__bumc", &out), -1);
    const auto errors = LogLinesWith("*****");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "***** cannot find texture \"paint\"");
    // The second place: the art folder beside the game folder.
    WriteTga(g.dir.Path() / "art" / "ingame" / "12_textures" / "meshes" / "paint.tga", 8, 8, 2);
    // The same loader succeeds now, so an earlier failure is not remembered.
    EXPECT_EQ(loader.PrepareTexture("paint", &out), 1);
}

}  // namespace
