// Writes the stored skies of the demo game: the background files of Sol and
// Tarsis (the system file's name followed by ".bg", scrambled with the
// signature "SYSTEMBG"), each a sky of the builder's patches in a palette of
// its own (warm for Sol, green mist for Tarsis) with a star field and a faint
// nebula image, so that the stored sky is the one the game shows; and the
// galaxy of the galaxy view (galaxy.cpp). Uses the null device: only the texture sizes and names are
// needed.
#include <cstdio>
#include <filesystem>
#include <string>

#include "astron/cosmic.h"
#include "basic/files/vdisk.h"
#include "basic/files/vfile.h"
#include "basic/render/dspace.h"
#include "platform/random.h"

// Writes "meshes\cosmic\galaxy.cos" below the game folder (galaxy.cpp).
bool WriteGalaxy(DSpace& ds, const std::string& root);

// How one system's stored sky looks: the heat and brightness palette of
// its patches and the nebula's place and colour.
struct SkyLook {
    const char* system;
    float palette[8];  // four heats, then their brightnesses
    Vector3 nebula;
    float nebulaColour[4];
};

bool WriteSystemSky(DSpace& ds, const std::string& root, const SkyLook& look) {
    CCosmic sky;
    if (!sky.Init(&ds)) {
        std::fprintf(stderr, "skygen: no \"starfields\\mist\" texture under %s\n", root.c_str());
        return false;
    }
    sky.BuildSky(1.0f, look.palette, 3000);
    auto* nebula = new CCosmicItem();
    const Vector3 light = {0, 0, -1};
    if (!nebula->Init(&sky, look.nebula, 1.0f, 4, 4, "starfields\\mist", 2, look.nebulaColour, &light, nullptr,
                      nullptr, 10.0f, true))
        return false;
    std::error_code ec;
    std::filesystem::create_directories(root + "/universe/systems", ec);
    const std::string out = root + "/universe/systems/" + look.system + ".system.bg";
    CVFile f;
    if (!f.OpenOut(out.c_str(), "SYSTEMBG", true, false) || !sky.Write(&f) || !f.Close()) {
        std::fprintf(stderr, "skygen: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: skygen <game folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    CVDisk disk;
    disk.Init();
    disk.SetFolder(root.c_str());
    VDisk = &disk;
    DSpace ds;
    DSpaceHost host;
    host.Null = true;
    if (!ds.Init(host, 0, 64, 64, DM_WINDOW, false, DSpaceSettings())) return 1;
    std::snprintf(ds.TexturePath, sizeof ds.TexturePath, "textures\\");

    Rand15Seed(1999);  // the same bytes on every build
    const SkyLook looks[] = {
        {"sol", {0.08f, 0.3f, 0.55f, 1.0f, 0.2f, 0.12f, 0.15f, 0.25f}, {0.3f, 2.4f, 0.5f}, {0.3f, 0.22f, 0.4f, 1}},
        {"tarsis", {0.6f, 0.9f, 1.1f, 1.3f, 0.12f, 0.2f, 0.15f, 0.18f}, {-0.4f, 1.1f, -0.6f}, {0.15f, 0.35f, 0.2f, 1}},
    };
    for (const SkyLook& look : looks)
        if (!WriteSystemSky(ds, root, look)) return 1;
    if (!WriteGalaxy(ds, root)) return 1;
    VDisk = nullptr;
    return 0;
}
