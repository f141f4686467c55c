#pragma once
// Fixtures for the converter tests: objects built with our LightWave object
// writer, converted by the library, and read back with the test's own
// reader of the mesh file layout.
#include <gtest/gtest.h>

#include <string>

#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"
#include "mshreader.h"
#include "support/tempdir.h"

namespace meshtest {

// A cube of side 1 around `c` as six quads (twelve triangles once built).
inline void AddCube(LwoWriter& w, const std::string& surface, LwoVec3 c = {}) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = w.Point(c.x + ((i & 1) ? 0.5f : -0.5f), c.y + ((i & 2) ? 0.5f : -0.5f),
                       c.z + ((i & 4) ? 0.5f : -0.5f));
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

// One triangle in the y = 0 plane.
inline void AddTriangle(LwoWriter& w, const std::string& surface, float x = 0) {
    int a = w.Point(x, 0, 0), b = w.Point(x + 1, 0, 0), c = w.Point(x, 0, 1);
    w.Polygon({a, b, c}, surface);
}

struct Converted {
    int result = -1;
    std::string error;
    msh::File file;
    std::string parseError;
    bool parsed = false;
};

// Saves the object as `name` in a folder of the temporary directory,
// converts it with LWO_Convert and reads the mesh file back.
inline Converted ConvertObject(const quarn::test::TempDir& dir, const LwoWriter& w, uint32_t flags = 0,
                               const std::string& name = "ship.lwo") {
    Converted c;
    std::string in = dir.File("obj/" + name).string();
    EXPECT_TRUE(w.Save(in));
    std::string out = dir.File("out/" + name + ".msh").string();
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    c.result = LWO_Convert(out.c_str(), in.c_str(), flags, error);
    c.error = error;
    if (c.result == 0) c.parsed = msh::Parse(quarn::test::TempDir::Read(out), c.file, &c.parseError);
    return c;
}

// Number of files in a folder (to see that nothing was left behind).
inline size_t FilesIn(const std::filesystem::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(folder, ec);
         !ec && it != std::filesystem::directory_iterator(); ++it)
        ++n;
    return n;
}

}  // namespace meshtest
