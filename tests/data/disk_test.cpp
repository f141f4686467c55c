// The demo game folder seen through the game's virtual disk: files open by
// the names the game uses (backslashes, any case, texture search list).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "basic/files/vdisk.h"
#include "basic/files/vreader.h"

namespace {

TEST(DemoGameDisk, OpensStartUpFilesByTheirGameNames) {
    CVDisk disk;
    ASSERT_TRUE(disk.Init());
    disk.SetFolder(QUARN_GAME_DIR);
    const char* const kTextures = "textures\\;textures\\meshes\\;textures\\planets\\";
    struct Case {
        const char* name;
        const char* search;
        uint32_t size;  // 0: any
    };
    const Case cases[] = {
        {"universe\\engine\\planck.col", nullptr, 18000},
        {"universe\\consts.ini", nullptr, 0},
        {"gui/defcolors.ini", nullptr, 0},
        {"UNIVERSE\\ENGINE\\EFX.INI", nullptr, 0},
        {"fx\\expring.tex", kTextures, 0},
        {"FX\\Flare_Glow.tex", kTextures, 0},
        {"GUI\\cursor_main.tex", kTextures, 0},
        {"fonts\\arial__1252.tex", kTextures, 0},
        {"fonts\\earth.tex", kTextures, 0},
        {"asteroids\\astsprite_03.tex", kTextures, 0},
        {"starfields\\starsbg_dense.tex", kTextures, 0},
        {"sound\\communication\\comm out.wav", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CVReader> r(disk.Open(c.name, c.search, false));
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_GT(r->Size(), 0u) << c.name;
        if (c.size) {
            EXPECT_EQ(r->Size(), c.size) << c.name;
        }
    }
    // A name the game folder does not hold stays missing.
    std::unique_ptr<CVReader> none(disk.Open("fx\\no_such_texture.tex", kTextures, false));
    EXPECT_EQ(none, nullptr);
}

}  // namespace
