// Writes the seeds of fuzz_msh: mesh files converted from small LightWave
// objects (a cube with markers and shadow data, two layers, point and line
// parts, decal copies). Run: msh_make_seeds <output folder>.
#include <cstdio>
#include <filesystem>
#include <string>

#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"

// Corner i takes the + side of x, y and z from its bits 0, 1 and 2: i = 5 gives (x + 0.5, -0.5,
// 0.5). The faces list corners so that each normal, by the right-hand rule, points outward; keep
// that order when editing them. Going through p lets a writer that already holds points take
// another cube.
static void Cube(LwoWriter& w, const std::string& surface, float x) {
    int p[8];
    for (int i = 0; i < 8; ++i) p[i] = w.Point(x + ((i & 1) ? 0.5f : -0.5f), (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / "msh_seeds";
    std::filesystem::create_directories(tmp);
    // The converter reads from disk, so the object is first saved in the scratch folder; only the
    // .msh lands in the output folder.
    auto convert = [&](const LwoWriter& w, const std::string& name, uint32_t flags) {
        const std::string in = (tmp / (name + ".lwo")).string();
        w.Save(in);
        char error[MESHCONV_ERROR_TEXT_SIZE] = "";
        if (LWO_Convert((out / (name + ".msh")).string().c_str(), in.c_str(), flags, error) != 0)
            std::fprintf(stderr, "%s: %s\n", name.c_str(), error);
    };
    LwoWriter cube;
    cube.Layer(0, "hull #center#");
    Cube(cube, "Hull", 0);
    int a = cube.Point(0, 1, 0), b = cube.Point(0, 2, 0);
    // One point makes a point part, two points below a line part.
    cube.Polygon({a}, "#engine");
    cube.Polygon({a, b}, "Wire");
    convert(cube, "cube", 0);
    // Same object again, so the two seeds differ only by the flag.
    convert(cube, "cube_decals", MESHCONV_FLAG_DECALS);
    LwoWriter two;
    two.Layer(0, "hull");
    Cube(two, "Hull", 0);
    two.Layer(1, "turret", 0);
    // Centred at x = 2 it spans 1.5 to 2.5, clear of the hull's -0.5 to 0.5.
    Cube(two, "Gun", 2);
    two.Surface("Gun").transparency = 0.5f;
    convert(two, "two_layers", 0);
    std::filesystem::remove_all(tmp);
    return 0;
}
