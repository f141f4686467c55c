// viewerart: writes the demo sources the viewer opens.
//   viewerart ART_FOLDER CANNON_FOLDER
// ART_FOLDER/scenes: "demo_ship.lws", the ship with the door sequence of
// its dock ("dock1") and a "def" sequence;
// ART_FOLDER/obj: "demo_ship.lwo", a ship with weapon and flak slots,
// angles, a dock, breaching points, boosters, lamps, an inscription
// surface, one untextured and one degenerately mapped polygon;
// "demo_gun.msh" a converted cannon; ART_FOLDER/textures: the hull image
// with its "__bump", "__spec" and "__lum" companions and "hull_demo.tex";
// ART_FOLDER/planets: "demo_planet.tga" with "__bump", "__spec", "__night".
// CANNON_FOLDER: the three cannon models of the weapon slots, with their
// "gun" image in CANNON_FOLDER/../textures.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"

namespace fs = std::filesystem;

namespace {

// A 24-bit uncompressed TGA of a pattern.
bool WriteTga(const fs::path& path, int w, int h, unsigned (*pixel)(int x, int y)) {
    std::ofstream out(path, std::ios::binary);
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, (unsigned char)(w & 255), (unsigned char)(w >> 8),
                                      (unsigned char)(h & 255), (unsigned char)(h >> 8), 24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned c = pixel(x, y);
            const char bgr[3] = {char(c & 255), char((c >> 8) & 255), char((c >> 16) & 255)};
            out.write(bgr, 3);
        }
    return bool(out);
}

// A marker surface; its values are the marker's parameters (colour,
// luminosity, diffuse, specularity, ..., double-sided).
LwoWriterSurface& Marker(LwoWriter& w, const std::string& name, float diffuse = 1.0f, uint16_t sides = 1,
                         float luminosity = 0) {
    LwoWriterSurface& s = w.Surface(name);
    s.diffuse = diffuse;
    s.sideFlags = sides;
    s.luminosity = luminosity;
    return s;
}

void Points(LwoWriter& w, const std::string& surface, const std::vector<LwoVec3>& pts, size_t group) {
    for (size_t i = 0; i < pts.size(); i += group) {
        std::vector<int> poly;
        for (size_t k = i; k < i + group && k < pts.size(); ++k) poly.push_back(w.Point(pts[k].x, pts[k].y, pts[k].z));
        w.Polygon(poly, surface);
    }
}

void Box(LwoWriter& w, const std::string& surface, LwoVec3 c, LwoVec3 half) {
    int p[8];
    for (int i = 0; i < 8; ++i)
        p[i] = w.Point(c.x + (i & 1 ? half.x : -half.x), c.y + (i & 2 ? half.y : -half.y), c.z + (i & 4 ? half.z : -half.z));
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

void Textured(LwoWriter& w, const std::string& surface, const std::string& image, LwoVec3 size) {
    LwoWriterSurface& s = w.Surface(surface);
    LwoWriterTexture t;
    t.projection = kProjCubic;
    t.clip = w.Clip("images/" + image + ".png");
    t.size = size;
    s.textures.push_back(t);
}

// A cannon: the turret and the barrel as two layers, "center" (the pivot)
// and "fire" (the muzzle). The barrel stands up along y; the turret's
// pitch lays it down towards z.
LwoWriter Cannon(float s) {
    LwoWriter w;
    w.Layer(0, "base");
    Textured(w, "Gun", "gun", {s, s, s});
    Box(w, "Gun", {0, s * 0.3f, 0}, {s, s * 0.3f, s});
    Marker(w, "#center#");
    Points(w, "#center#", {{0, s * 0.6f, 0}}, 1);
    w.Layer(1, "barrel", 0);
    Box(w, "Gun", {0, s * 1.8f, 0}, {s * 0.15f, s * 1.2f, s * 0.15f});
    Marker(w, "#fire#");
    Points(w, "#fire#", {{0, s * 3.0f, 0}}, 1);
    return w;
}

LwoWriter Ship() {
    LwoWriter w;
    w.Layer(0, "hull");
    Textured(w, "Hull", "hull", {40, 20, 120});
    Box(w, "Hull", {0, 0, 0}, {20, 10, 60});
    // One polygon without a texture.
    w.Surface("Bare");
    Points(w, "Bare", {{-5, 12, 0}, {5, 12, 0}, {0, 12, 8}}, 3);
    // One polygon whose UV map gives two corners the same coordinates.
    LwoWriterSurface& flat = w.Surface("Flat");
    LwoWriterTexture t;
    t.projection = kProjUV;
    t.uvMap = "flat";
    t.clip = w.Clip("images/hull.png");
    flat.textures.push_back(t);
    const int a = w.Point(-5, -12, 0), b = w.Point(5, -12, 0), c = w.Point(0, -12, 8);
    w.Polygon({a, b, c}, "Flat");
    w.VertexMap(LwoId("TXUV"), "flat", 2, {{a, {0.5f, 0.5f}}, {b, {0.5f, 0.5f}}, {c, {1, 0}}});
    // The inscription.
    LwoWriterSurface& ins = w.Surface("Inscription");
    LwoWriterTexture it;
    it.projection = kProjUV;
    it.uvMap = "inscription";
    it.clip = w.Clip("images/__inscription__.png");
    ins.textures.push_back(it);
    // On the starboard side, facing out as the hull's faces do, the text
    // upright and reading from stern to bow (v grows upwards).
    const int i0 = w.Point(20.1f, 3, 10), i1 = w.Point(20.1f, 3, -10), i2 = w.Point(20.1f, -3, -10), i3 = w.Point(20.1f, -3, 10);
    w.Polygon({i2, i1, i0, i3}, "Inscription");
    w.VertexMap(LwoId("TXUV"), "inscription", 2, {{i1, {0, 1}}, {i0, {1, 1}}, {i3, {1, 0}}, {i2, {0, 0}}});
    // Weapon slot 1 and flak slot 10: a pair of places on opposite sides,
    // each cannon's z axis towards the bow and its up axis outwards
    // ((p2 - p0) x (p1 - p0) = side x).
    // The markers' diffuse level is the cannons' scale.
    for (int slot : {1, 10}) {
        const std::string name = "#slot " + std::to_string(slot) + "#";
        Marker(w, name, 4.0f);
        const float z = slot == 1 ? 30.0f : -20.0f;
        for (int side : {-1, 1}) {
            const float x = float(side) * 20, s = float(side);
            Points(w, name, {{x, 5, z}, {x, 5 - s, z}, {x, 5, z + 1}}, 3);
        }
    }
    for (int angle : {14, 15, 16, 17}) {
        const std::string name = "#angle " + std::to_string(angle) + "#";
        Marker(w, name);
        Points(w, name, {{0, 0, float(angle)}, {0, 1, float(angle)}}, 2);
    }
    Marker(w, "#dock 1#");
    Points(w, "#dock 1#", {{-20, -10, 0}, {-40, -20, 0}}, 2);
    Marker(w, "#breach#");
    Points(w, "#breach#", {{0, 10, 0}, {0, 20, 1}}, 2);
    // Lamps: red, flare size 8 (luminosity x 10000), lit 1 s, dark 0.3 s.
    LwoWriterSurface& blink = Marker(w, "#blink#", 1.0f, 1, 0.0008f);
    blink.color = {1.0f, 0.25f, 0.2f};
    blink.specularity = 0.3f;
    Points(w, "#blink#", {{0, 11, 0}, {20, 0, 0}}, 1);
    // Boosters: pairs of (place, a point behind the flame's direction).
    // Emitting main engines (diffuse 1, double-sided), emitting aux engines
    // (diffuse below 1), two of each side and a brake.
    // The flames are of size 3 (luminosity).
    Marker(w, "#boosters#", 1.0f, 3, 3.0f);
    Points(w, "#boosters#", {{-8, 0, -60}, {-8, 0, -61}, {8, 0, -60}, {8, 0, -61}}, 2);
    Marker(w, "#boosters aux#", 0.5f, 3, 3.0f);
    Points(w, "#boosters aux#", {{0, 4, -60}, {0, 4, -61}}, 2);
    Marker(w, "#boosters sides#", 1.0f, 1, 3.0f);
    Points(w, "#boosters sides#",
           {{-20, 0, 40}, {-19, 0, 40}, {-20, 0, -40}, {-19, 0, -40}, {20, 0, 40}, {19, 0, 40}, {20, 0, -40}, {19, 0, -40},
            {0, -10, 40}, {0, -9, 40}, {0, -10, -40}, {0, -9, -40}, {0, 10, 40}, {0, 9, 40}, {0, 10, -40}, {0, 9, -40},
            {0, 0, 60}, {0, 0, 61}},
           2);
    return w;
}

unsigned Hull(int x, int y) { return ((x / 8 + y / 8) & 1) ? 0x8090A0 : 0x607080; }
unsigned Bump(int x, int) { return ((x / 4) & 1) ? 0xFFFFFF : 0x808080; }
unsigned Grey(int, int) { return 0x404040; }
unsigned Planet(int x, int y) { return y < 16 || y > 48 ? 0xE0E0F0 : ((x * 7 + y * 3) % 64 < 32 ? 0x2050C0 : 0x30A040); }
unsigned Night(int x, int y) { return (x * 13 + y * 7) % 29 == 0 ? 0xFFD080 : 0; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: viewerart ART_FOLDER CANNON_FOLDER\n");
        return 2;
    }
    const fs::path art = argv[1], cannons = argv[2];
    for (const fs::path& d : {art / "obj", art / "textures", art / "planets", art / "scenes", cannons,
                              cannons / ".." / "textures"})
        fs::create_directories(d);
    std::ofstream(art / "scenes" / "demo_ship.lws", std::ios::binary)
        << "LWSC\n3\n\nFramesPerSecond 30\nLoadObjectLayer 1 a #anim dock1 0 30#.lwo\n"
           "LoadObjectLayer 1 b #anim def 30 60#.lwo\nLoadObjectLayer 1 demo_ship.lwo\n";
    bool ok = true;
    ok = ok && WriteTga(art / "textures" / "hull.tga", 64, 64, Hull);
    ok = ok && WriteTga(cannons / ".." / "textures" / "gun.tga", 32, 32, Grey);
    ok = ok && WriteTga(art / "textures" / "hull__bump.tga", 64, 64, Bump);
    ok = ok && WriteTga(art / "textures" / "hull__spec.tga", 64, 64, Grey);
    ok = ok && WriteTga(art / "textures" / "hull__lum.tga", 64, 64, Grey);
    ok = ok && WriteTga(art / "textures" / "__inscription__.tga", 64, 16, Grey);
    ok = ok && WriteTga(art / "planets" / "demo_planet.tga", 128, 64, Planet);
    ok = ok && WriteTga(art / "planets" / "demo_planet__bump.tga", 128, 64, Bump);
    ok = ok && WriteTga(art / "planets" / "demo_planet__spec.tga", 128, 64, Grey);
    ok = ok && WriteTga(art / "planets" / "demo_planet__night.tga", 128, 64, Night);
    ok = ok && Ship().Save((art / "obj" / "demo_ship.lwo").string());
    ok = ok && Cannon(1.0f).Save((cannons / "gun_agyu.lwo").string());
    ok = ok && Cannon(1.6f).Save((cannons / "gun_ostromlezer.lwo").string());
    ok = ok && Cannon(0.7f).Save((cannons / "gun_flak.lwo").string());
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    ok = ok && LWO_Convert((art / "obj" / "demo_gun.msh").string().c_str(), (cannons / "gun_agyu.lwo").string().c_str(), 0,
                           error) == 0;
    ok = ok && TEX_Convert((art / "textures" / "hull_demo.tex").string().c_str(),
                           (art / "textures" / "hull.tga").string().c_str(), "", 0, false, false, 0, 100, false, error) == 0;
    if (!ok) {
        std::fprintf(stderr, "viewerart: %s\n", error[0] ? error : "cannot write the demo art");
        return 1;
    }
    return 0;
}
