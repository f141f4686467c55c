#pragma once
// Fixtures of the viewer's tests: a game folder in a temporary folder made
// current for the test, an art folder beside it with LightWave sources and
// Targa images written here, and readers of the viewer's log.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meshconv/lwowriter.h"
#include "support/tempdir.h"
#include "viewerlog.h"

namespace viewertest {

namespace fs = std::filesystem;

// A 24-bit uncompressed TGA filled with a pattern of `seed`.
inline void WriteTga(const fs::path& path, int w, int h, int seed) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)w, 0, (unsigned char)h, 0, 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int i = 0; i < w * h; ++i) {
        const char bgr[3] = {char(i * seed), char(i * 3 + seed), char(seed * 40)};
        out.write(bgr, 3);
    }
}

// A cube with the hull texture.
inline LwoWriter Cube(const std::string& texture = "hull") {
    LwoWriter w;
    w.Layer(0, "hull");
    LwoWriterSurface& s = w.Surface("Hull");
    LwoWriterTexture t;
    t.projection = kProjCubic;
    t.clip = w.Clip("images/" + texture + ".png");
    t.size = {2, 2, 2};
    s.textures.push_back(t);
    int p[8];
    for (int i = 0; i < 8; ++i) p[i] = w.Point(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, "Hull");
    return w;
}

// root/game is the current folder while the fixture lives; root/art holds
// "obj", "scenes" and "textures".
class GameFolder {
public:
    GameFolder() {
        game = dir.Path() / "game";
        art = dir.Path() / "art";
        fs::create_directories(game);
        fs::create_directories(art / "obj");
        fs::create_directories(art / "scenes");
        old_ = fs::current_path();
        fs::current_path(game);
        TheViewerLog().Clear();
    }
    ~GameFolder() { fs::current_path(old_); }
    GameFolder(const GameFolder&) = delete;
    GameFolder& operator=(const GameFolder&) = delete;

    // Sets a file's time `seconds` after the reference file's.
    static void Later(const fs::path& file, const fs::path& than, int seconds = 5) {
        fs::last_write_time(file, fs::last_write_time(than) + std::chrono::seconds(seconds));
    }

    quarn::test::TempDir dir;
    fs::path game, art;

private:
    fs::path old_;
};

// The log lines that contain `part`.
inline std::vector<std::string> LogLinesWith(const std::string& part) {
    std::vector<std::string> out;
    for (const ViewerLogLine& l : TheViewerLog().Lines())
        if (l.text.find(part) != std::string::npos) out.push_back(l.text);
    return out;
}

}  // namespace viewertest
