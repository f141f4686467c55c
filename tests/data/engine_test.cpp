// The demo game folder read by the engine's own loaders: the colour ramp
// through LoadColorRamp, and every texture and font through the texture
// cache of a device (the null device keeps the texels in memory).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "basic/render/dspace.h"
#include "basic/render/dtexture.h"
#include "basic/render/dutils.h"
#include "basic/files/vdisk.h"

namespace fs = std::filesystem;

namespace {

class DemoEngineLoad : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(disk.Init());
        disk.SetFolder(QUARN_GAME_DIR);
        VDisk = &disk;
    }
    void TearDown() override {
        if (ds) ForgetTextureNameMap(ds.get());
        ds.reset();
        FreeColorRamp();
        VDisk = nullptr;
    }
    CVDisk disk;
    std::unique_ptr<DSpace> ds;
};

TEST_F(DemoEngineLoad, ColourRampGivesRedForCoolAndBluishWhiteForHotValues) {
    ASSERT_TRUE(LoadColorRamp());
    DColor cool = PlanckColor(0.15f), hot = PlanckColor(1.4f), last = PlanckColor(1.4999f), past = PlanckColor(1.5f);
    EXPECT_GT(cool.r, 0.1f);
    EXPECT_GT(cool.r, cool.g);
    EXPECT_GT(cool.g, cool.b);
    EXPECT_FLOAT_EQ(hot.b, 1.0f);
    EXPECT_GT(hot.g, hot.r);
    EXPECT_GT(hot.r, 0.6f);
    EXPECT_FLOAT_EQ(last.b, 1.0f);  // entry 1499 is the hottest colour, not black
    EXPECT_EQ(past.r + past.g + past.b, 0.0f);
    EXPECT_EQ(past.a, 1.0f);
}

TEST_F(DemoEngineLoad, EveryTextureAndFontLoadsThroughTheTextureCache) {
    DSpaceHost host;
    host.Null = true;
    ds = std::make_unique<DSpace>();
    ASSERT_TRUE(ds->Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings()));
    std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\;textures\\planets\\");

    fs::path root = fs::path(QUARN_GAME_DIR) / "textures";
    int count = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (e.path().extension() != ".tex") continue;
        ++count;
        // The game's name: below "textures\", backslashes, no extension.
        std::string name = fs::relative(e.path(), root).replace_extension().generic_string();
        for (char& c : name)
            if (c == '/') c = '\\';
        DTexture* t = DTexture::GetTexture(ds.get(), name.c_str());
        ASSERT_NE(t, nullptr) << name;
        EXPECT_EQ(t->Format, 4) << name;
        EXPECT_GT(t->Width, 0) << name;
        EXPECT_NE(t->Texture, nullptr) << name;
        if (name.rfind("fonts\\", 0) == 0) {
            EXPECT_GE(t->ExtraSize, 4355u) << name << ": no glyph page";
            ASSERT_NE(t->Extra, nullptr) << name;
            EXPECT_GT(t->Extra[0], 0) << name << ": cell height";
        }
        t->Release();
    }
    EXPECT_GT(count, 60);
}

}  // namespace
