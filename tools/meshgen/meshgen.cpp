// The meshes of the demo game: every mesh the demo data names (the ship
// classes' hulls, the station, the six device models), written as LightWave
// objects (and, for the animated station, a LightWave scene) and converted
// into ".msh" files by the converter library, the way an artist's models
// would be.
//
// Each hull is a closed, tapered box with engine pods, textured by its
// class's hull texture (texgen draws them, "textures\meshes\hull_*") through
// a cubic projection, with a coarser second detail level (a plain box, a
// layer named "#red <distance>#"), shadow data (made by the converter from
// the closed opaque hull) and overlay geometry for damage decals. Marker
// point groups carry what the battle ship reads:
//   "blink"     position lamps (colour, flare size 0.0004 - the lamp's flare
//               is that times 10000 units -, lit 0.5 s, dark 1 s);
//   "boosters"  engine points in pairs (the flame at the first point, the
//               thrust along first - second, +z for the main engines; flame
//               size half a pod's width);
//   "slot N"    two triangles (cannon places on opposite sides: place,
//               outward point, point along the hull) for every physical
//               device slot N that the class's logical slots take in the
//               demo's slot table;
//   "dock N"    a line from the inner to the outer point of a docking guide;
//   "breach"    the same for the boarding guides boarding craft dock at (on
//               the warships' and the hauler's backs).
// The warships' and the hauler's sides carry a quad each textured
// "__inscription__" (UV 0..1 over the quad, read left to right from
// outside), where the battle paints the ship's hull inscription.
// Craft, probes and boats are small hulls of the same build.
//   "block N"   (outpost) triangles of the docking places of station modules
//               of block type N.
//   "stargate"  (the gate tender) two points above the nose: the gate the
//               tender carries stands 2000 units out along them.
// The small moon "planets\moon_cinder" is a sphere of radius 1 (the battle
// and the system view scale it by the body's radius), its rock texture
// wrapped round it.
// The station "stations\outpost" is a scene: its hub, its ring (the node
// animated by the range "def", one turn in ten seconds), the hub's coarse
// level and the two dock doors (the ranges "dock1" and "dock2" slide them
// open). The device models are turrets of two items (base and barrel) with
// "center" and "fire" points; the weapons' turret meshes ("*_turret": the
// pulse laser, the beam weapon and the area-blast launcher) have the same
// build, the base turning in yaw and the barrel in pitch.
//
// The output depends on nothing but this program and the converter: two
// runs give identical files.
//
// Usage: meshgen <game folder> <work folder for the LightWave sources>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "meshconv/lwowriter.h"
#include "meshconv/meshconv.h"
#include "toolfile.h"

namespace fs = std::filesystem;

namespace {

struct Box {
    LwoVec3 centre, size;
};

// A closed box (eight points, six quads, faces outward); `taper` shrinks the
// front face (+z) in x and y.
void AddBox(LwoWriter& w, const std::string& surface, const Box& b, float taper = 1.0f) {
    int p[8];
    for (int i = 0; i < 8; ++i) {
        const bool front = (i & 4) != 0;
        const float sx = b.size.x / 2 * (front ? taper : 1.0f), sy = b.size.y / 2 * (front ? taper : 1.0f);
        p[i] = w.Point(b.centre.x + ((i & 1) ? sx : -sx), b.centre.y + ((i & 2) ? sy : -sy),
                       b.centre.z + (front ? b.size.z / 2 : -b.size.z / 2));
    }
    // LightWave's winding: clockwise seen from outside.
    const int faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& f : faces) w.Polygon({p[f[0]], p[f[1]], p[f[2]], p[f[3]]}, surface);
}

void AddPoint(LwoWriter& w, const std::string& surface, LwoVec3 p) { w.Polygon({w.Point(p.x, p.y, p.z)}, surface); }

// The hull surface: the texture through a cubic projection over the box.
void HullSurface(LwoWriter& w, const std::string& name, const std::string& texture, const Box& extent) {
    LwoWriterSurface& s = w.Surface(name);
    s.diffuse = 1.0f;
    s.specularity = 0.3f;
    s.glossiness = 0.4f;
    s.smoothingAngle = 0.5f;
    LwoWriterTexture t;
    t.projection = kProjCubic;
    t.clip = w.Clip("images/" + texture + ".png");
    t.size = extent.size;
    t.center = extent.centre;
    s.textures.push_back(t);
}

void MarkerSurface(LwoWriter& w, const std::string& name, LwoVec3 colour = {1, 1, 1}, float luminosity = 0,
                   float diffuse = 0, float specularity = 0) {
    LwoWriterSurface& s = w.Surface(name);
    s.color = colour;
    s.luminosity = luminosity;
    s.diffuse = diffuse;
    s.specularity = specularity;
}

// Two cannon places of slot n on opposite sides of the hull at height y,
// a quarter of the length from the nose. Each triangle's first point is the
// place, its second lies outwards from the hull (the firing axis of the
// place), its third along the hull, so that the normal (p1 - p0) x (p2 - p0)
// - the up axis the battle ship gives the place - is +y on both sides.
void AddSlot(LwoWriter& w, int n, float halfWidth, float y, float z) {
    char name[32];
    std::snprintf(name, sizeof name, "#slot %d#", n);
    MarkerSurface(w, name);
    for (int side : {-1, 1}) {
        const float x = side * halfWidth;
        const int a = w.Point(x, y, z);
        const int b = w.Point(x + float(side), y, z);
        const int c = w.Point(x, y, z - float(side));
        w.Polygon({a, b, c}, name);
    }
}

struct ShipSpec {
    const char* mesh;     // game name below "meshes\"
    const char* texture;  // hull texture below "textures\meshes\"
    float length, width, height;
    float taper;
    std::vector<int> slots;  // physical slots the class's logical slots take
    int docks;
    float lodDistance;
    int breaches = 0;          // boarding guides on the back
    bool inscription = false;  // "__inscription__" quads on both sides
    float reflection = 0;      // of the hull surface: the sky shows in it
    bool stargate = false;     // a "stargate" pair of points above the nose
};

// The inscription quads: on each side of the rear half, a quarter of the
// hull's height above the middle, four times as long as high, facing
// outwards; u runs along the hull from the outside viewer's left to right,
// v from top to bottom.
void AddInscription(LwoWriter& w, const ShipSpec& s) {
    LwoWriterSurface& surface = w.Surface("Inscription");
    surface.diffuse = 1.0f;
    LwoWriterTexture t;
    t.projection = kProjUV;
    t.uvMap = "inscription";
    t.clip = w.Clip("images/__inscription__.png");
    t.wrapWidthType = t.wrapHeightType = kWrapReset;
    surface.textures.push_back(t);
    const float z = -s.length * 0.25f;
    const float halfX = s.width / 2 * (1.0f - (1.0f - s.taper) * 0.25f) + 0.05f;
    const float h = s.height * 0.3f, len = h * 4;
    std::vector<std::pair<int, std::vector<float>>> uv;
    for (int side : {-1, 1}) {
        const float x = side * halfX;
        // Seen from outside, "left" is +z on the left side and -z on the right.
        const float zl = z + side * -len / 2, zr = z - side * -len / 2;
        const int tl = w.Point(x, h / 2, zl), tr = w.Point(x, h / 2, zr);
        const int br = w.Point(x, -h / 2, zr), bl = w.Point(x, -h / 2, zl);
        // Clockwise seen from outside.
        w.Polygon({tl, tr, br, bl}, "Inscription");
        uv.push_back({tl, {0, 0}});
        uv.push_back({tr, {1, 0}});
        uv.push_back({br, {1, 1}});
        uv.push_back({bl, {0, 1}});
    }
    w.VertexMap(LwoId("TXUV"), "inscription", 2, uv);
}

// One hull: layer 1 the full hull with its markers, layer 2 (parented to 1)
// the coarse level.
LwoWriter ShipObject(const ShipSpec& s) {
    LwoWriter w;
    const Box hull{{0, 0, 0}, {s.width, s.height, s.length}};
    w.Layer(0, "hull");
    HullSurface(w, "Hull", s.texture, hull);
    w.Surface("Hull").reflection = s.reflection;
    AddBox(w, "Hull", hull, s.taper);
    // Engine pods beside the rear.
    const float podW = s.width * 0.25f, podL = s.length * 0.3f;
    for (int side : {-1, 1}) {
        const Box pod{{side * (s.width / 2 + podW / 2), 0, -s.length / 2 + podL / 2}, {podW, s.height * 0.5f, podL}};
        AddBox(w, "Hull", pod, 0.8f);
    }
    // Position lamps: red on the left, green on the right, white on top.
    // The flare size is in ten-thousandths: the lamp's flare is 4 units.
    MarkerSurface(w, "#blink#", {1, 0.2f, 0.2f}, 0.0004f, 0.5f, 1.0f);
    AddPoint(w, "#blink#", {-(s.width / 2 + podW), 0, -s.length / 2 + podL / 2});
    AddPoint(w, "#blink#", {s.width / 2 + podW, 0, -s.length / 2 + podL / 2});
    AddPoint(w, "#blink#", {0, s.height / 2, 0});
    // Main engines: the flame at the pods' rear, thrust along +z.
    // The flame size (the third parameter) grows with the pods.
    MarkerSurface(w, "#boosters#", {0.6f, 0.8f, 1}, podW * 0.5f, 1.0f);
    for (int side : {-1, 1}) {
        const float x = side * (s.width / 2 + podW / 2), z = -s.length / 2;
        AddPoint(w, "#boosters#", {x, 0, z});
        AddPoint(w, "#boosters#", {x, 0, z - 1.0f});
    }
    for (size_t i = 0; i < s.slots.size(); ++i)
        AddSlot(w, s.slots[i], s.width / 2 * (1.0f - 0.25f * (1.0f - s.taper)), s.height * 0.25f,
                s.length * (0.25f - 0.12f * float(i)));
    for (int d = 1; d <= s.docks; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "#dock %d#", d);
        MarkerSurface(w, name);
        const float x = (d % 2 ? -1.0f : 1.0f) * s.width / 2, z = -s.length * 0.1f * float(d);
        w.Polygon({w.Point(x, -s.height / 2, z), w.Point(x * 4, -s.height, z)}, name);
    }
    if (s.breaches > 0) {
        MarkerSurface(w, "#breach#");
        for (int b = 0; b < s.breaches; ++b) {
            const float z = s.length * (0.2f - 0.3f * float(b));
            w.Polygon({w.Point(0, s.height / 2, z), w.Point(0, s.height * 2, z + 1.0f)}, "#breach#");
        }
    }
    if (s.inscription) AddInscription(w, s);
    if (s.stargate) {
        MarkerSurface(w, "#stargate#");
        w.Polygon({w.Point(0, s.height, s.length / 2), w.Point(0, s.height, s.length / 2 + 1.0f)}, "#stargate#");
    }
    char lod[48];
    std::snprintf(lod, sizeof lod, "coarse #red %g#", double(s.lodDistance));
    w.Layer(1, lod, 0);
    AddBox(w, "Hull", {{0, 0, 0}, {s.width + 2 * podW, s.height, s.length}});
    return w;
}

// A sphere of radius 1 around the origin (rings of quads between the
// poles, triangles at them), textured round by a spherical projection.
LwoWriter SphereObject(const std::string& texture) {
    constexpr int kRings = 12, kSegments = 24;
    constexpr float kPi = 3.14159265f;
    LwoWriter w;
    w.Layer(0, "body");
    LwoWriterSurface& s = w.Surface("Rock");
    s.diffuse = 1.0f;
    s.smoothingAngle = 1.5f;
    LwoWriterTexture t;
    t.projection = kProjSpherical;
    t.axis = 1;
    t.clip = w.Clip("images/" + texture + ".png");
    s.textures.push_back(t);
    const int top = w.Point(0, 1, 0), bottom = w.Point(0, -1, 0);
    std::vector<std::vector<int>> ring(kRings - 1);
    for (int r = 1; r < kRings; ++r) {
        const float lat = kPi / 2 - kPi * float(r) / kRings;
        for (int k = 0; k < kSegments; ++k) {
            const float lon = 2 * kPi * float(k) / kSegments;
            ring[size_t(r - 1)].push_back(
                w.Point(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon)));
        }
    }
    // Clockwise seen from outside.
    for (int k = 0; k < kSegments; ++k) {
        const int k1 = (k + 1) % kSegments;
        w.Polygon({top, ring.front()[size_t(k1)], ring.front()[size_t(k)]}, "Rock");
        for (size_t r = 0; r + 1 < ring.size(); ++r)
            w.Polygon({ring[r][size_t(k)], ring[r][size_t(k1)], ring[r + 1][size_t(k1)], ring[r + 1][size_t(k)]},
                      "Rock");
        w.Polygon({bottom, ring.back()[size_t(k)], ring.back()[size_t(k1)]}, "Rock");
    }
    return w;
}

// A turret: layer 1 the base with its coarse level (layer 2), layer 3 the
// barrel (parented to the base), with the "center" and "fire" points.
LwoWriter DeviceObject(float scale) {
    LwoWriter w;
    const Box base{{0, scale * 0.3f, 0}, {scale * 2, scale * 0.6f, scale * 2}};
    w.Layer(0, "base");
    HullSurface(w, "Turret", "hull_device", base);
    AddBox(w, "Turret", base, 0.7f);
    MarkerSurface(w, "#center#");
    AddPoint(w, "#center#", {0, scale * 0.6f, 0});
    w.Layer(1, "coarse #red 200#", 0);
    AddBox(w, "Turret", base);
    w.Layer(2, "barrel", 0);
    const Box barrel{{0, scale * 0.8f, scale * 1.2f}, {scale * 0.3f, scale * 0.3f, scale * 2.4f}};
    AddBox(w, "Turret", barrel);
    MarkerSurface(w, "#fire#");
    AddPoint(w, "#fire#", {0, scale * 0.8f, scale * 2.4f});
    return w;
}

// The station's object: layer 1 the hub with its markers, layer 2 the ring,
// layer 3 the hub's coarse level.
LwoWriter StationObject(const std::vector<int>& slots) {
    LwoWriter w;
    const Box hub{{0, 0, 0}, {60, 60, 60}};
    w.Layer(0, "hub");
    HullSurface(w, "Station", "hull_outpost", hub);
    AddBox(w, "Station", hub);
    AddBox(w, "Station", {{0, 0, 0}, {16, 140, 16}});  // the mast
    MarkerSurface(w, "#blink#", {1, 1, 1}, 0.0006f, 0.3f, 1.5f);
    AddPoint(w, "#blink#", {0, 70, 0});
    AddPoint(w, "#blink#", {0, -70, 0});
    for (size_t i = 0; i < slots.size(); ++i) AddSlot(w, slots[i], 30, 20.0f - 12.0f * float(i), 0);
    // Two docking places of block type 1 for station modules, on the hub's
    // left and right faces: the place, a point above it and a point along
    // the face, so that the normal (p1 - p0) x (p2 - p0), the module's up
    // axis, points away from the hub.
    MarkerSurface(w, "#block 1#");
    for (int side : {-1, 1}) {
        const float x = side * 30.0f;
        const int a = w.Point(x, 0, 0);
        const int b = w.Point(x, 1.0f, 0);
        const int c = w.Point(x, 0, float(side));
        w.Polygon({a, b, c}, "#block 1#");
    }
    for (int d = 1; d <= 2; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "#dock %d#", d);
        MarkerSurface(w, name);
        const float z = d == 1 ? 30.0f : -30.0f;
        w.Polygon({w.Point(0, 0, z), w.Point(0, 0, z * 4)}, name);
    }
    w.Layer(1, "ring");
    // Eight segments around the hub in the x-z plane.
    const float pi = 3.14159265f;
    for (int k = 0; k < 8; ++k) {
        const float a = float(k) * pi / 4;
        const Box seg{{std::sin(a) * 110, 0, std::cos(a) * 110}, {34, 12, 34}};
        AddBox(w, "Station", seg);
    }
    w.Layer(2, "hub coarse #red 1500#");
    AddBox(w, "Station", {{0, 0, 0}, {60, 140, 60}});
    // The doors of the two docks: a panel over each dock's mouth on the
    // hub's faces (layers 4 and 5), slid aside by the animations "dock1"
    // and "dock2".
    for (int d = 1; d <= 2; ++d) {
        const float z = d == 1 ? 31.0f : -31.0f;
        w.Layer(uint16_t(2 + d), "door " + std::to_string(d));
        AddBox(w, "Station", {{0, 0, z}, {24, 24, 2}});
    }
    return w;
}

// The station's scene: hub, ring (turning about y through the range "def"),
// the hub's coarse level, and the animation range.
std::string StationScene() {
    std::string s;
    s += "LWSC\n3\n\nFramesPerSecond 30\n\n";
    s += "LoadObjectLayer 1 outpost.lwo\nPivotPosition 0 0 0\n\n";
    s += "LoadObjectLayer 2 outpost.lwo\nParentItem 10000000\n";
    // X, Y, Z, heading, pitch, bank: all still but the heading, one turn in
    // ten seconds.
    for (int c = 0; c < 6; ++c) {
        s += "Channel " + std::to_string(c) + "\n{ Envelope\n";
        if (c == 3) {
            s += "  2\n  Key 0 0 3 0 0 0 0 0 0\n  Key 6.2831853 10 3 0 0 0 0 0 0\n";
        } else {
            s += "  1\n  Key 0 0 3 0 0 0 0 0 0\n";
        }
        s += "  Behaviors 1 1\n}\n";
    }
    s += "\nLoadObjectLayer 3 outpost.lwo\nParentItem 10000000\n\n";
    // The doors: each slides 26 units along x over two seconds of its own
    // range (dock1 10..12 s, dock2 12..14 s) and stays shut outside it.
    for (int d = 1; d <= 2; ++d) {
        s += "LoadObjectLayer " + std::to_string(3 + d) + " outpost.lwo\nParentItem 10000000\n";
        const int from = 8 + 2 * d, to = from + 2;
        for (int c = 0; c < 6; ++c) {
            s += "Channel " + std::to_string(c) + "\n{ Envelope\n";
            if (c == 0) {
                s += "  2\n  Key 0 " + std::to_string(from) + " 3 0 0 0 0 0 0\n  Key 26 " + std::to_string(to) +
                     " 3 0 0 0 0 0 0\n";
            } else {
                s += "  1\n  Key 0 0 3 0 0 0 0 0 0\n";
            }
            s += "  Behaviors 1 1\n}\n";
        }
        s += "\n";
    }
    s += "AddNullObject #anim def 0 300#\n";
    s += "AddNullObject #anim dock1 300 360#\n";
    s += "AddNullObject #anim dock2 360 420#\n";
    return s;
}

bool Convert(const std::string& out, const std::string& in) {
    fs::create_directories(fs::path(out).parent_path());
    char error[MESHCONV_ERROR_TEXT_SIZE] = "";
    if (LWO_Convert(out.c_str(), in.c_str(), MESHCONV_FLAG_DECALS, error) != 0) {
        std::fprintf(stderr, "meshgen: %s: %s\n", in.c_str(), error);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: meshgen <game folder> <work folder>\n");
        return 2;
    }
    const std::string root = argv[1];
    const fs::path work = argv[2];
    fs::create_directories(work / "obj");
    fs::create_directories(work / "scenes");

    // Physical slots of each class, as the demo's slot table places the
    // class's logical slots (tacticsbase.ini DEVICESLOTS, tacticstypes.ini
    // Slots): the least used fitting slot, the lowest on equal use.
    const std::vector<ShipSpec> ships = {
        {"ships\\corvette", "hull_corvette", 60, 14, 8, 0.5f, {1, 2, 5, 6}, 1, 600, 1, true},
        // The frigate's hull is polished: the sky shows in it.
        {"ships\\frigate", "hull_frigate", 120, 26, 14, 0.6f, {1, 2, 3, 5, 6, 7}, 2, 1200, 2, true, 0.35f},
        {"ships\\hauler", "hull_hauler", 90, 30, 22, 0.9f, {5, 6}, 2, 900, 2, true},
        // The gate tender: a hauler's hull that carries a hub gate.
        {"ships\\gatetender", "hull_hauler", 90, 30, 22, 0.9f, {5, 6}, 2, 900, 2, true, 0, true},
        // Craft: the fighter (two guns, a drive and two reactors), the
        // boarding craft, the probe and the evacuation boat (a drive and its
        // reactor).
        {"ships\\fighter", "hull_corvette", 14, 6, 3, 0.4f, {1, 2, 5, 6}, 0, 300},
        {"ships\\assault", "hull_frigate", 18, 8, 5, 0.6f, {5, 6}, 0, 300},
        {"ships\\probe", "hull_hauler", 8, 4, 4, 0.5f, {5, 6}, 0, 200},
        {"ships\\boat", "hull_hauler", 12, 6, 4, 0.8f, {5, 6}, 0, 250},
        // The outpost's dock module (block type 1): no device slots, no docks
        // of its own.
        {"stations\\dockmodule", "hull_outpost", 40, 30, 30, 1.0f, {}, 0, 800},
        // The citadel: a station block of 1400 metres (larger than the
        // shadow map takes; it throws area shadows).
        {"stations\\citadel", "hull_outpost", 1400, 500, 300, 1.0f, {}, 0, 20000},
    };
    for (const ShipSpec& s : ships) {
        const std::string base = fs::path(GamePath("", s.mesh)).filename().string();
        const fs::path src = work / "obj" / (base + ".lwo");
        if (!ShipObject(s).Save(src.string())) return 1;
        if (!Convert(GamePath(root, std::string("meshes\\") + s.mesh + ".msh"), src.string())) return 1;
    }

    {
        const fs::path src = work / "obj" / "moon_cinder.lwo";
        if (!SphereObject("moon_cinder").Save(src.string())) return 1;
        if (!Convert(GamePath(root, "meshes\\planets\\moon_cinder.msh"), src.string())) return 1;
    }

    if (!StationObject({1, 2, 7, 8}).Save((work / "obj" / "outpost.lwo").string())) return 1;
    const std::string scene = StationScene();
    const fs::path scenePath = work / "scenes" / "outpost.lws";
    if (!WriteWholeFile(scenePath.string(), std::vector<uint8_t>(scene.begin(), scene.end()))) return 1;
    if (!Convert(GamePath(root, "meshes\\stations\\outpost.msh"), scenePath.string())) return 1;

    const struct {
        const char* name;
        float scale;
    } devices[] = {{"pulselaser", 2.0f},        {"swarm", 2.5f},          {"screen", 1.5f},
                   {"iondrive", 3.0f},          {"repair", 1.5f},         {"strikewing", 2.0f},
                   {"pulselaser_turret", 2.0f}, {"ionbeam_turret", 2.5f}, {"blastlauncher_turret", 3.0f}};
    for (const auto& d : devices) {
        const fs::path src = work / "obj" / (std::string(d.name) + ".lwo");
        if (!DeviceObject(d.scale).Save(src.string())) return 1;
        if (!Convert(GamePath(root, std::string("meshes\\devices\\") + d.name + ".msh"), src.string())) return 1;
    }
    return 0;
}
