#pragma once
// Objects shared by the LightWave fuzz targets and their seed generator.
#include <cmath>
#include <string>
#include <vector>

#include "meshconv/lwowriter.h"

namespace fuzzobjects {

inline void Cube(LwoWriter& w, const std::string& surface, float x) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = w.Point(x + ((i & 1) ? 0.5f : -0.5f), (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f);
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                             {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

// A ship: a textured hull with a UV map, a detail layer, a marker surface,
// a point and a line, and a turret layer parented to the hull.
inline LwoWriter Ship() {
    LwoWriter w;
    w.Layer(0, "hull #center#");
    Cube(w, "Hull", 0);
    std::vector<std::pair<int, std::vector<float>>> uv;
    for (int i = 0; i < 8; ++i) uv.push_back({i, {float(i & 1), float((i >> 1) & 1)}});
    w.VertexMap(LwoId("TXUV"), "uv", 2, uv);
    int a = w.Point(0, 1, 0), b = w.Point(0, 2, 0);
    w.Polygon({a}, "#engine");
    w.Polygon({a, b}, "Hull");
    auto& hull = w.Surface("Hull");
    hull.smoothingAngle = 1.0f;
    hull.sideFlags = 3;
    LwoWriterTexture t;
    t.clip = w.Clip("Images/hull.tga");
    t.uvMap = "uv";
    t.opacityType = 5;
    hull.textures.push_back(t);
    LwoWriterTexture cyl;
    cyl.ordinal = "\x81";
    cyl.clip = w.Clip("Images/band.tga");
    cyl.projection = kProjCylindrical;
    cyl.axis = 1;
    hull.textures.push_back(cyl);
    w.Layer(1, "hull #red 100#", 0);
    Cube(w, "Hull", 0);
    w.Layer(2, "turret", 0);
    Cube(w, "Glass", 2);
    w.Surface("Glass").transparency = 0.5f;
    return w;
}

}  // namespace fuzzobjects
