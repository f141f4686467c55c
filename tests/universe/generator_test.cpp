// The asteroid generator with the seeded 15-bit generator: the same seed
// gives the same field; every asteroid lies in the ellipsoid, outside the
// exclusion sphere and apart from the others; names carry the try number,
// so a crowded field skips the numbers of dropped asteroids. Radii come
// from the class's mesh file when no mesh cache is installed; a battle adds
// each asteroid through its hooks. Spy probes travel between locations.
// The system generator fills suns and planets from the templates of
// "universe\\systems\\__sysgen.ini" within the templates' counts, names the
// bodies and repeats itself for a seed; bad templates stop with the
// input-error box. The editor's texture lists cycle.
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>

#include "basic/files/vreader.h"
#include "platform/random.h"
#include "universe/ugenerator.h"
#include "universe/uship.h"
#include "universe/usysgen.h"
#include "universe/usystem.h"

#include "universefixture.h"

using namespace unitest;

namespace {

// Stands in for mesh data: the ids 20 to 22 used by the fixture give radii of 200, 210 and 220.
// Tests can so work out the expected distance between two ships from their class alone.
float TestRadius(const UShipClass* c) { return static_cast<float>(c->ID) * 10.0f; }

// Fixture on the demo universe with three rock classes, 20 to 22, added by hand. The radius
// function is process-wide state, so it is installed after loading and taken out again in
// TearDown. Tests that need another radius source replace it in their own body.
class Asteroids : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
        for (int id = 20; id <= 22; ++id) {
            universe->ShipClasses[id].ID = id;
            universe->ShipClasses[id].Behaviour = 4;
        }
        SetAsteroidRadiusFunction(TestRadius);
    }
    void TearDown() override {
        // A null function makes the generator fall back to the class's mesh file. The MeshRadius
        // tests depend on that, so the hook must not outlive the test that set it.
        SetAsteroidRadiusFunction(nullptr);
        UniverseTest::TearDown();
    }
    // Generates one field under a new scene and returns the placed ships in the order of their
    // tries. Each call makes its own scene below the universe, so the ships of an earlier run do
    // not take up room in a later one.
    std::vector<UShip*> Run(uint32_t seed, int count, float half, UEntity** sceneOut) {
        auto* scene = new UEntity;
        scene->Init();
        scene->SetParent(universe.get(), 0);
        UAsteroidGenerator g;
        g.Count = count;
        // The field is half as high as it is wide. With half = 20000 the semi-axes are 20000,
        // 10000 and 20000, whose squares 4e8, 1e8 and 4e8 are the divisors in the bounds check of
        // the first test.
        g.HalfSize = {half, half / 2, half};
        g.MinClass = 20;
        g.MaxClass = 22;
        g.NumSpheres = 1;
        g.Spheres[0].Radius = 1000;
        // Seeding directly before Generate makes the field depend on the seed and the settings
        // alone. Random numbers drawn between the two calls would shift the whole sequence.
        Rand15Seed(seed);
        std::vector<UShip*> out;
        EXPECT_TRUE(g.Generate(scene, &out, "Ast."));
        *sceneOut = scene;
        return out;
    }
};

TEST_F(Asteroids, SeededFieldIsRepeatableInsideItsBoundsAndWithoutOverlaps) {
    UEntity* a = nullptr;
    std::vector<UShip*> first = Run(7, 40, 20000, &a);
    ASSERT_EQ(first.size(), 40u) << "a roomy field places every asteroid";
    EXPECT_EQ(a->children->count, 40);
    for (size_t i = 0; i < first.size(); ++i) {
        UShip* s = first[i];
        char name[16];
        // The number in a name counts tries from 1. It equals the list index plus one here because
        // the size check above has shown that no try was dropped.
        std::snprintf(name, sizeof name, "Ast.%03zu", i + 1);
        EXPECT_EQ(s->Name, name);
        EXPECT_GE(s->Class->ID, 20);
        EXPECT_LE(s->Class->ID, 22);
        const Vector3& p = s->Position;
        float r = TestRadius(s->Class);
        // Ellipsoid equation for the ship's centre: the sum is at most 1 inside. The radius is not
        // part of it, so a rock may stick out of the field; the extra 0.0001 absorbs float
        // rounding.
        EXPECT_LE(p.x * p.x / 4e8f + p.y * p.y / 1e8f + p.z * p.z / 4e8f, 1.0001f);
        // The exclusion sphere keeps clear of the rock's surface, not just its centre. A class 20
        // asteroid with radius 200 must therefore be at least 1200 from the origin.
        EXPECT_GE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1000 + r);
        // Comparing with earlier ships only covers each pair once. The least distance is the sum
        // of both radii, for example 200 + 220 = 420 for classes 20 and 22.
        for (size_t k = 0; k < i; ++k) {
            const Vector3& q = first[k]->Position;
            float d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            EXPECT_GE(d, r + TestRadius(first[k]->Class)) << i << " overlaps " << k;
        }
    }
    UEntity* b = nullptr;
    std::vector<UShip*> second = Run(7, 40, 20000, &b);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i) {
        // Exact float comparison is intended: the same seed must run through the same arithmetic,
        // so even the last bit has to agree.
        EXPECT_EQ(second[i]->Position.x, first[i]->Position.x);
        EXPECT_EQ(second[i]->Class, first[i]->Class);
    }
}

TEST_F(Asteroids, ACrowdedFieldDropsAsteroidsAndSkipsTheirNumbers) {
    UEntity* scene = nullptr;
    // With half = 1800 the field is only 900 high, while centres must stay 1200 or more from the
    // origin. That leaves a thin ring for rocks of 400 units and more across, too little for 60 of
    // them.
    std::vector<UShip*> placed = Run(3, 60, 1800, &scene);
    ASSERT_LT(placed.size(), 60u);
    ASSERT_GT(placed.size(), 0u);
    EXPECT_EQ(scene->children->count, static_cast<int>(placed.size())) << "dropped ships are deleted";
    int last = 0;
    bool skipped = false;
    for (UShip* s : placed) {
        // The prefix "Ast." has four characters, so the digits start at offset 4; "Ast.007" gives
        // 7.
        int n = std::atoi(s->Name.c_str() + 4);
        EXPECT_GT(n, last);
        // A gap shows a dropped try: after the numbers 1, 2 and 4 the value 4 is greater than 2 +
        // 1. Drops at the very end of the sequence leave no gap, so this check relies on the fixed
        // seed giving one in the middle.
        skipped |= n > last + 1;
        last = n;
    }
    EXPECT_TRUE(skipped);
}

// Checks the field entity that wraps the generator: Prepare builds a scene child from the field's
// own density and class range, and the existence of that scene keeps a second Prepare from
// generating again.
TEST_F(Asteroids, AFieldMakesItsSceneOnceFromItsDensity) {
    auto* field = new UAsteroidField;
    ASSERT_TRUE(field->Init());
    field->SetName("Belt");
    field->Density = 12.9f;
    field->Classes[0] = 20;
    field->Classes[1] = 22;
    field->SetParent(universe->FindByName("Mars"), 0);
    Rand15Seed(11);
    ASSERT_TRUE(field->Prepare());
    ASSERT_EQ(field->children->count, 1);
    UEntity* scene = field->children->first;
    EXPECT_EQ(scene->typeId, kUAsteroidScene);
    EXPECT_LE(scene->children->count, 12) << "Density 12.9 tries 12";
    // The lower bound leaves room for up to two dropped tries out of 12, so the test does not
    // insist on a perfect placement.
    EXPECT_GE(scene->children->count, 10);
    EXPECT_EQ(scene->children->first->Name, "Ast.001");
    ASSERT_TRUE(field->Prepare());
    EXPECT_EQ(field->children->count, 1) << "a second prepare generates nothing";
}

TEST_F(Asteroids, WithoutMeshRadiiNothingIsPlaced) {
    // Takes out the fixture's radius function, so the radius has to come from the mesh named in
    // the class. Two failures are tried: an empty mesh name and a name without a file. Both must
    // leave the scene empty and log the class id.
    SetAsteroidRadiusFunction(nullptr);
    auto* scene = new UEntity;
    scene->Init();
    scene->SetParent(universe.get(), 0);
    UAsteroidGenerator g;
    g.Count = 3;
    g.MinClass = g.MaxClass = 20;
    universe->ShipClasses[20].Mesh[0] = 0;  // a rock class without a mesh
    EXPECT_FALSE(g.Generate(scene, nullptr, "Ast."));
    EXPECT_EQ(scene->children->count, 0);
    EXPECT_NE(LogText().find("asteroid class 20: no mesh"), std::string::npos);
    std::snprintf(universe->ShipClasses[20].Mesh, sizeof universe->ShipClasses[20].Mesh, "rocks\\gone");
    EXPECT_FALSE(g.Generate(scene, nullptr, "Ast."));
    EXPECT_EQ(scene->children->count, 0);
    EXPECT_NE(LogText().find("asteroid class 20: mesh \"rocks\\gone\" not found"), std::string::npos);
}

TEST_F(Asteroids, ClassesFollowTheExponentOverTheRange) {
    for (int id = 105; id <= 130; ++id) {
        universe->ShipClasses[id].ID = id;
        universe->ShipClasses[id].Behaviour = 4;
    }
    // A radius of 1 in a field a million units wide keeps collisions out of the statistics. All
    // 1500 tries must be placed, or dropped ships would disturb the class counts.
    SetAsteroidRadiusFunction([](const UShipClass*) { return 1.0f; });
    struct Case {
        float exponent;
        // A draw u from 0 to 1 raised to the exponent, times 26 classes and rounded down, gives
        // the offset. Exponent 2 has a mean of 1/3, so 26/3 - 1/2 is about 8.17. The limits are
        // wide enough for the spread of 1500 samples.
        double meanLow, meanHigh;
    } cases[] = {{1, 11.5, 13.5}, {2, 7.8, 9.5}};  // uniform: 12.5; squared: 26/3 - 1/2
    for (const Case& c : cases) {
        auto* scene = new UEntity;
        scene->Init();
        scene->SetParent(universe.get(), 0);
        UAsteroidGenerator g;
        g.Count = 1500;
        g.HalfSize = {1e6f, 1e6f, 1e6f};
        g.MinClass = 105;
        g.MaxClass = 130;
        g.ClassExponent = c.exponent;
        Rand15Seed(17);
        std::vector<UShip*> out;
        ASSERT_TRUE(g.Generate(scene, &out, "Ast."));
        ASSERT_EQ(out.size(), 1500u);
        int seen[26] = {};
        double sum = 0;
        for (UShip* s : out) {
            ASSERT_GE(s->Class->ID, 105);
            ASSERT_LE(s->Class->ID, 130);
            ++seen[s->Class->ID - 105];
            sum += s->Class->ID - 105;
        }
        double mean = sum / static_cast<double>(out.size());
        EXPECT_GT(mean, c.meanLow) << c.exponent;
        EXPECT_LT(mean, c.meanHigh) << c.exponent;
        // Even with exponent 2 the last class gets a share of 1 - sqrt(25/26), about 2 percent or
        // 29 of 1500 ships. A zero here would point to a range that stops one class short.
        EXPECT_GT(seen[25], 0) << "the top class is reachable";
        if (c.exponent == 2) {
            // With exponent 2 the lowest class covers the draws below sqrt(1/26), about 0.196.
            // That is roughly 294 ships against 29 for the top class, so a factor of two is a
            // cautious limit.
            EXPECT_GT(seen[0], 2 * seen[25]) << "lower ids are more frequent";
        }
    }
}

// A class range or exponent from a field's data that leaves the ship
// classes makes the generator fail; it never computes a class id that does
// not fit in an integer.
TEST_F(Asteroids, ClassRangesOutsideTheTableFail) {
    // The first range has more classes than an int32_t can count, and the third overflows as soon
    // as one is added to its maximum. Exponent -1 turns a draw below 1 into a value above 1, past
    // the end of the range. Exponent 1e30 presses nearly every draw to 0.
    struct Case {
        int32_t minClass, maxClass;
        float exponent;
    } cases[] = {{-2000000000, 2000000000, 1}, {20, 22, -1}, {2147483647, 2147483647, 1}, {20, 22, 1e30f}};
    for (const Case& c : cases) {
        auto* scene = new UEntity;
        scene->Init();
        scene->SetParent(universe.get(), 0);
        UAsteroidGenerator g;
        g.Count = 30;
        g.HalfSize = {1e6f, 1e6f, 1e6f};
        g.MinClass = c.minClass;
        g.MaxClass = c.maxClass;
        g.ClassExponent = c.exponent;
        Rand15Seed(5);
        std::vector<UShip*> out;
        bool ok = g.Generate(scene, &out, "Ast.");
        for (UShip* s : out) {
            EXPECT_GE(s->Class->ID, 20) << c.minClass << " " << c.exponent;
            EXPECT_LE(s->Class->ID, 22) << c.minClass << " " << c.exponent;
        }
        // The first three cases must fail. The huge exponent still gives ids within 20 to 22, so
        // either result is accepted for it and the loop above checks just the ships that were
        // placed.
        if (c.minClass != 20 || c.exponent < 0) {
            EXPECT_FALSE(ok) << c.minClass << " " << c.exponent;
        }
    }
}

// Sends each block through Entity_Load and SaveEntityFile and searches the written text. The
// section name is handed over separately, so a block starts with its first keyword. The "Plain"
// case gives no values and so pins down the defaults.
TEST_F(Asteroids, NavigationPointsAndFieldsReadAndWriteTheirKeywords) {
    struct Case {
        const char* section;
        const char* block;
        int type, kind;
        // Substrings that must appear in the saved text and substrings that must not. An entry
        // spanning several lines also fixes the order in which the keywords are written.
        std::vector<std::string> lines, absent;
    } cases[] = {
        {"NAVPOINT", "\tName \"Beacon\"\n\tColor 0.5 0.25 1\nEND\n", kUNavPoint, 15,
         {"\nColor 0.5 0.25 1\n", "Radius 100\n"}, {}},
        {"ASTEROIDFIELD",
         "\tName \"Belt\"\n\tRadii 1 2 3\n\tClasses 20 22 2\n\tDensity 12.5\n\tSurface 3\n\tBackground \"bgx\"\nEND\n",
         kUAsteroidField, 10,
         {"\nRadii 1 2 3\nClasses 20 22 2\nDensity 12.5\nBackground \"bgx\"\nSurface 3\n"}, {}},
        {"ASTEROIDFIELD", "\tName \"Plain\"\nEND\n", kUAsteroidField, 10,
         {"\nRadii 500 100 500\nClasses 105 130 1\nDensity 150\nBackground \"\"\n", "FogColor 0.5 0.6 0.7"},
         {"Surface"}},
    };
    for (const Case& c : cases) {
        CVReader r(VDisk);
        ASSERT_TRUE(r.OpenMemory("loc.ini", c.block, std::strlen(c.block)));
        UEntity* e = Entity_Load(&r, c.section);
        ASSERT_NE(e, nullptr) << c.section;
        EXPECT_EQ(e->typeId, c.type);
        EXPECT_EQ(static_cast<ULocation*>(e)->LocationKind(), c.kind);
        EXPECT_TRUE(e->IsKindOf(kULocation) && e->IsKindOf(kURaceEntity) && !e->IsKindOf(kUArtificial));
        if (c.type == kUAsteroidField) static_cast<ULocation*>(e)->FogDensity = 0.1f;  // fog lines are written
        std::string path = (tmp.Path() / "loc.txt").string();
        ASSERT_TRUE(e->SaveEntityFile(path.c_str()));
        std::ifstream in(path);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The expected strings span line breaks with a bare line feed, so a carriage return left
        // in the text would make those searches fail.
        std::erase(text, '\r');  // written with CR LF
        for (const std::string& l : c.lines) EXPECT_NE(text.find(l), std::string::npos) << l << "\nin\n" << text;
        for (const std::string& l : c.absent) EXPECT_EQ(text.find(l), std::string::npos) << l << "\nin\n" << text;
        delete e;
    }
}

// An asteroid field tries as many asteroids as its density: a density no
// field can hold would keep the generator busy for hours and is refused
// where it is read.
TEST_F(Asteroids, AnAsteroidDensityOutsideTheFieldsRangeIsAnInputError) {
    const char* const densities[] = {"1e9", "-1", "10001"};
    for (const char* d : densities) {
        std::string block = std::string("\tName \"Belt\"\n\tDensity ") + d + "\nEND\n";
        // The load runs in a child process because the input error ends the program with code 3.
        // If the density were accepted, the exit with 0 at the end of the block would give the
        // wrong code and fail the test.
        EXPECT_EXIT(
            {
                CVReader r(VDisk);
                r.OpenMemory("belt.ini", block.data(), block.size());
                Entity_Load(&r, "ASTEROIDFIELD");
                std::exit(0);
            },
            ::testing::ExitedWithCode(3), "Invalid asteroid density")
            << d;
    }
}

// ---------------------------------------------------------------- mesh radius

// A ".msh" file with one part, one level, one batch and one node holding
// the given vertex positions.
std::string MeshFile(const std::vector<Vector3>& points) {
    // The length is given explicitly: nine printable characters and three control bytes make 12.
    // The string's terminator is not part of the file.
    std::string s("MESH1999J\r\n\x1a", 12);
    auto u8 = [&](uint32_t v) { s.push_back(static_cast<char>(v & 255)); };
    // Numbers are written low byte first, so u16(0x1234) appends 34 and then 12 in hex. The comma
    // operator guarantees the left call runs first; the bytes must not be written as function
    // arguments, whose order is unspecified.
    auto u16 = [&](uint32_t v) { u8(v), u8(v >> 8); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    auto f32 = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        u32(u);
    };
    auto text = [&](const char* t, size_t n) {
        std::string f(t);
        // Text fields have a fixed width: shorter names are filled up with zero bytes and longer
        // ones are cut, so the fields after them stay at their offsets.
        f.resize(n, '\0');
        s += f;
    };
    // The counts in the header must agree with what follows: one vertex record per point and three
    // indices. Changing one of these loops without its count shifts everything the reader takes
    // after it.
    u32(0), u32(static_cast<uint32_t>(points.size())), u32(3), u16(1), u16(1), u8(0);
    for (const Vector3& p : points) {
        // A vertex record is 14 floats, or 56 bytes: eight on this line, beginning with the
        // position, and six zeros from the loop below.
        f32(p.x), f32(p.y), f32(p.z), f32(0), f32(0), f32(-1), f32(0), f32(0);
        for (int k = 0; k < 6; ++k) f32(0);
    }
    // The one triangle uses the vertices 0, 1 and 2, so callers must pass at least three points.
    // Tests that need only two corners add the origin as a third.
    u16(0), u16(1), u16(2);
    u16(1), u16(1), u16(0), u16(0), u16(0), u16(0);  // part 1: one level, no shadow, no markers
    f32(0), u16(1), u32(0), u32(0);                  // level: one batch, no overlay
    for (int k = 0; k < 16; ++k) f32(k < 8 ? 1.0f : 0.0f);
    f32(20), f32(0);
    text("rock", 260);  // a texture that does not exist: only the shape is read
    u8(2), u8(2), u8(0), u8(0), u8(2);
    u32(0), u32(static_cast<uint32_t>(points.size())), u32(0), u32(1);
    u32(0x10000000), u32(0);
    text("node", 51);
    u16(1);
    for (int k = 0; k < 6; ++k) f32(0);
    for (int k = 0; k < 80; ++k) u8(0);
    u8(0);
    return s;
}

// Fixture for radii read from real mesh files. It works on a copy of the demo because the tests
// write into the game folder, and it installs no radius function, so the generator goes to the
// files.
class MeshRadius : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        CopyDemo();
        ASSERT_TRUE(universe->Load());
        std::filesystem::create_directories(tmp.Path() / "game" / "meshes" / "rocks");
    }
    void WriteMesh(const char* name, const std::string& bytes) {
        std::ofstream(tmp.Path() / "game" / "meshes" / "rocks" / name, std::ios::binary) << bytes;
        // The temporary stream is closed at the end of the statement above, so the bytes are on
        // disk by now. Dropping the remembered folder listings afterwards lets the virtual disk
        // find the new file.
        CVDisk::ForgetListings();
    }
};

TEST_F(MeshRadius, TheClassMeshGivesTheRadiusAndABrokenMeshStopsTheField) {
    WriteMesh("big.msh", MeshFile({{-1, -2, -3}, {2, 3, 4}, {0, 0, 0}}));
    WriteMesh("small.msh", MeshFile({{-1, 0, 0}, {1, 0, 0}, {0, 1, 1}}));
    std::string cut = MeshFile({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}});
    // The last 81 bytes of the file are zeros of the node record, so removing 30 ends it inside
    // that record. All vertices are still there, yet a file cut like this must not yield a radius.
    WriteMesh("cut.msh", cut.substr(0, cut.size() - 30));
    UShipClass big, small, broken;
    big.ID = 1;
    small.ID = 2;
    broken.ID = 3;
    std::strcpy(big.Mesh, "rocks\\big");
    std::strcpy(small.Mesh, "rocks\\small");
    std::strcpy(broken.Mesh, "rocks\\cut");
    EXPECT_NEAR(MeshFileRadius(&big), std::sqrt(29.0f), 1e-4f) << "far corner (2, 3, 4)";
    // The radius reaches to the far corner of the bounding box, not to the farthest vertex. The
    // box runs to (1, 1, 1), which gives sqrt(3), although no vertex lies farther out than
    // sqrt(2).
    EXPECT_NEAR(MeshFileRadius(&small), std::sqrt(3.0f), 1e-3f);
    // A negative radius is the sign of failure, so a caller must test for it before using the
    // value in distances.
    EXPECT_LT(MeshFileRadius(&broken), 0);
    EXPECT_NE(LogText().find("asteroid class 3: mesh \"rocks\\cut\": "), std::string::npos);
}

TEST_F(MeshRadius, AFieldOfMeshedAsteroidsKeepsThemApart) {
    WriteMesh("big.msh", MeshFile({{-300, -300, -300}, {300, 300, 300}, {0, 0, 0}}));
    universe->ShipClasses[20].Behaviour = 4;
    std::strcpy(universe->ShipClasses[20].Mesh, "rocks\\big");
    auto* scene = new UEntity;
    scene->Init();
    scene->SetParent(universe.get(), 0);
    UAsteroidGenerator g;
    g.Count = 25;
    g.HalfSize = {3000, 3000, 3000};
    g.MinClass = g.MaxClass = 20;
    Rand15Seed(5);
    std::vector<UShip*> out;
    ASSERT_TRUE(g.Generate(scene, &out, "R"));
    ASSERT_GT(out.size(), 5u);
    // The box reaches 300 along each axis, so the radius is about 519.6 and two centres must be
    // about 1039 apart. The factor 0.999 below allows for float rounding.
    const float r = std::sqrt(3.0f) * 300;
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t k = 0; k < i; ++k) {
            const Vector3 &p = out[i]->Position, &q = out[k]->Position;
            float d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
            EXPECT_GE(d, 2 * r * 0.999f) << i << " overlaps " << k;
        }
}

// ---------------------------------------------------------------- battle

struct BattleLog {
    // Ships accepted by the battle in the order they came, each with the flag passed to Generate.
    std::vector<std::pair<UShip*, int>> added;
    UEntity* location = nullptr;
    // Number of accepted ships after which BattleAdd refuses the next one. The default lies far
    // above the six asteroids a test asks for, so nothing is refused unless a test lowers it.
    size_t failAt = 1000;
};
// The hooks are plain functions without a context of their own, so they reach the current test's
// log through this pointer. It must be set before Generate calls them.
BattleLog* g_battleLog = nullptr;

UEntity* BattleLocation(TScene*) { return g_battleLog->location; }
bool BattleAdd(TScene*, UShip* ship, uint8_t value) {
    // The test comes before the push, so a refused ship is not recorded. With failAt = 2 two ships
    // are accepted and the third call returns false.
    if (g_battleLog->added.size() == g_battleLog->failAt) return false;
    g_battleLog->added.push_back({ship, value});
    return true;
}

TEST_F(Asteroids, ABattleTakesEachPlacedAsteroidWithTheCallersFlag) {
    BattleLog log;
    g_battleLog = &log;
    log.location = universe->FindByName("Mars");
    ASSERT_NE(log.location, nullptr);
    TScene* battle = reinterpret_cast<TScene*>(&log);  // only passed through to the hooks
    UAsteroidGenerator g;
    g.Count = 6;
    g.HalfSize = {20000, 20000, 20000};
    g.MinClass = 20;
    g.MaxClass = 22;
    // The order matters: this call has to come before the hooks are installed, since it checks
    // that a battle without them fails with a log entry.
    EXPECT_FALSE(g.Generate(nullptr, battle, 1, nullptr, "Ast.")) << "no battle module installed";
    EXPECT_NE(LogText().find("not built yet"), std::string::npos);

    SetAsteroidBattleHooks({BattleLocation, BattleAdd});
    int before = log.location->children->count;
    Rand15Seed(2);
    // No scene is passed, so the asteroids go under the location the first hook returns. The count
    // taken before allows for children that Mars already has.
    ASSERT_TRUE(g.Generate(nullptr, battle, 1, nullptr, "Ast."));
    ASSERT_EQ(log.added.size(), 6u);
    EXPECT_EQ(log.location->children->count, before + 6) << "the battle's location holds the asteroids";
    for (auto& a : log.added) {
        EXPECT_EQ(a.first->parent, log.location);
        EXPECT_EQ(a.second, 1);
    }

    log.added.clear();
    log.failAt = 2;
    std::vector<UShip*> out;
    // This time the parent is given directly and the flag is 0. The refusal of the third ship must
    // make the whole call fail, while the two accepted before it stay in both lists.
    EXPECT_FALSE(g.Generate(log.location, battle, 0, &out, "Ed."));
    EXPECT_EQ(log.added.size(), 2u);
    EXPECT_EQ(out.size(), 2u) << "the ship the battle refused is not handed out";
    for (auto& a : log.added) EXPECT_EQ(a.second, 0);
    // The log is a local variable, so the hooks and the pointer to it are cleared before it goes
    // out of scope.
    SetAsteroidBattleHooks({});
    g_battleLog = nullptr;
}

// ---------------------------------------------------------------- spy probes

TEST_F(Asteroids, SpyProbesTravelAndShowByDetectionLevel) {
    auto* probe = new USpyProbe;
    ASSERT_TRUE(probe->Init());
    probe->SetName("Eye");
    auto* mars = static_cast<ULocation*>(universe->FindByName("Mars"));
    auto* earth = static_cast<ULocation*>(universe->FindByName("Earth"));
    ASSERT_TRUE(mars && earth);
    probe->SetParent(universe->FindByName("Sol"), 0);
    EXPECT_EQ(probe->typeId, 202);
    for (int k : {202, 250, 251, 200, 3, 1}) EXPECT_TRUE(probe->IsKindOf(k)) << k;
    EXPECT_FALSE(probe->IsKindOf(kUFleet));
    // A new probe starts at level 0 and is not visible. Higher levels reveal more in its display
    // text, from a vague kind up to its own name at level 4.
    EXPECT_EQ(probe->DetectionLevel, 0);
    EXPECT_FALSE(probe->IsVisible());
    struct Level {
        int level;
        const char* text;
    } levels[] = {{1, "Anomaly"}, {2, "Alien activity"}, {3, "Spy probe"}, {4, "Eye"}};  // the demo's kind texts
    for (const Level& l : levels) {
        probe->SetDetectionLevel(l.level);
        EXPECT_STREQ(probe->DisplayText(), l.text) << l.level;
    }

    // World positions are computed by the tree update, so it has to run before the ends of the
    // journey are copied.
    universe->UpdateTree();
    const Vector3 a = earth->WorldPosition, b = mars->WorldPosition;
    probe->Travel(earth, mars, 100, 110);
    struct Step {
        double time, fraction;
    } steps[] = {{90, 0}, {100, 0}, {102.5, 0.25}, {110, 1}, {200, 1}};
    for (const Step& s : steps) {
        universe->Cal.positionTime = s.time;
        earth->WorldPosition = a;  // keep the ends still: only the probe moves
        mars->WorldPosition = b;
        probe->Update();
        // The tolerance grows with the size of the coordinate, because large floats are spaced
        // more widely. The added 1 keeps it above zero when the coordinate is 0.
        EXPECT_NEAR(probe->WorldPosition.x, a.x + (b.x - a.x) * s.fraction, 1e-3f * (std::fabs(b.x) + 1)) << s.time;
        EXPECT_NEAR(probe->WorldPosition.z, a.z + (b.z - a.z) * s.fraction, 1e-3f * (std::fabs(b.z) + 1)) << s.time;
    }
    // Departure and arrival are equal, so a plain division by the duration would be by zero. The
    // probe must count as arrived instead.
    probe->Travel(earth, mars, 50, 50);
    probe->Update();
    EXPECT_NEAR(probe->WorldPosition.x, b.x, 1e-3f * (std::fabs(b.x) + 1)) << "a journey without duration has arrived";

    // Sends the removal notice by hand without deleting Mars. The probe holds a bare pointer to
    // its destination and has to drop it here, or a later Update would read a deleted body.
    universe->EntityRemoved(mars);
    EXPECT_EQ(probe->To, nullptr) << "a removed destination is forgotten";
    probe->Update();  // and the probe stays where it is
}

TEST_F(Asteroids, ASpyProbeBlockWithAnUnknownKeywordIsRefused) {
    const std::string good = "\tName \"Eye\"\n\tRace 0\n\tRadius 50\nEND\n";
    CVReader r(VDisk);
    ASSERT_TRUE(r.OpenMemory("probe.ini", good.data(), good.size()));
    UEntity* e = Entity_Load(&r, "SPYPROBE");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->typeId, kUSpyProbe);
    EXPECT_FLOAT_EQ(static_cast<USpyProbe*>(e)->Radius, 50);
    delete e;
    // Color is a valid keyword for a NAVPOINT but not for a probe. It stands on the second line of
    // the block, which is the line the message must name.
    const std::string bad = "\tName \"Eye\"\n\tColor 1 1 1\nEND\n";
    EXPECT_EXIT(
        {
            CVReader b(VDisk);
            b.OpenMemory("probe.ini", bad.data(), bad.size());
            Entity_Load(&b, "SPYPROBE");
        },
        ::testing::ExitedWithCode(3), "File: probe.ini\nLine: 2.*Description: Invalid keyword");
}

// ---------------------------------------------------------------- system generator

class SystemGenerator : public UniverseTest {
protected:
    void SetUp() override {
        UniverseTest::SetUp();
        UseFolder(DemoGameDir());
        ASSERT_TRUE(universe->Load());
    }
    void TearDown() override {
        // The texture lists are global and CreateBody picks meshes from them. Lists left over from
        // one test would change the bodies generated in the next.
        FreeTextureLists();
        UniverseTest::TearDown();
    }
    // A new system "Vega" with one generated sun.
    UCelestial* NewSun() {
        // The system is not attached to the universe, so it belongs to the caller; deleting the
        // sun's parent frees the whole tree.
        auto* sys = new USystem;
        sys->Init();
        sys->SetName("Vega");
        UCelestial* sun = CreateBody(sys, 'U');
        EXPECT_NE(sun, nullptr);
        return sun;
    }
    // The generated subtree as text: names, classes, radii, orbits.
    static std::string Describe(UEntity* e) {
        std::string out;
        for (UEntity* c = e->children->first; c; c = c->next) {
            auto* b = static_cast<UCelestial*>(c);
            char line[200];
            // A class of 0 is printed as a dash. Written as a character it would end the C string
            // early and drop the radius and orbit from the comparison.
            std::snprintf(line, sizeof line, "%s %c %d %.3f %.6f %.4f\n", b->Name.c_str(), b->Class ? b->Class : '-',
                          b->Type, b->Radius, b->Orbit.SemiMajorAxis, b->Orbit.Eccentricity);
            // A body's line is followed directly by its subtree, so two texts agree only if the
            // order and nesting of the bodies agree too.
            out += line + Describe(c);
        }
        return out;
    }
    static std::map<char, int> CountClasses(UEntity* e, int type) {
        // Looks at direct children only. Reading a letter that did not occur yields 0, so callers
        // can compare against template counts of zero.
        std::map<char, int> n;
        for (UEntity* c = e->children->first; c; c = c->next)
            if (static_cast<UCelestial*>(c)->Type == type) ++n[static_cast<UCelestial*>(c)->Class];
        return n;
    }
};

TEST_F(SystemGenerator, ASunIsFilledWithinItsTemplateAndTheSameSeedGivesTheSameSystem) {
    // The seed is set before the sun is made because creating a body already draws random numbers.
    // The second run below repeats the same order: seed, sun, generator.
    Rand15Seed(21);
    UCelestial* sun = NewSun();
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->Name, "Vega");
    EXPECT_GE(sun->Radius, 0.8f * 696000);
    EXPECT_LE(sun->Radius, 1.5f * 696000);
    ASSERT_TRUE(RunSystemGenerator(sun, 0));
    ASSERT_TRUE(PlanetTemplates[0] && PlanetTemplates[0]->Moons) << "template 0 of the demo file";
    const SysGenEntry& t = *PlanetTemplates[0];

    std::map<char, int> planets = CountClasses(sun, kPlanet);
    // The template's counts are indexed by class letter, A being 0. Around a sun the letters A to
    // D become planets, E asteroids and F comets.
    EXPECT_EQ(planets['A'], t.Counts[0]);
    EXPECT_EQ(planets['B'], t.Counts[1]);
    EXPECT_EQ(planets['C'], t.Counts[2]);
    EXPECT_EQ(planets['D'], t.Counts[3]);
    EXPECT_EQ(CountClasses(sun, kAsteroid)['E'], t.Counts[4]);
    EXPECT_EQ(CountClasses(sun, kComet)['F'], t.Counts[5]);
    EXPECT_EQ(sun->Generator.Counts[3], t.Counts[3]) << "the template is the sun's generator record";
    EXPECT_FLOAT_EQ(sun->Generator.Deviancy, 0.1f);

    int planet = 0, asteroid = 0, comet = 0;
    float lastAxis = 0;
    for (UEntity* c = sun->children->first; c; c = c->next) {
        auto* b = static_cast<UCelestial*>(c);
        const PlanetClassInfo* cls = PlanetClassOf(b->Class);
        ASSERT_NE(cls, nullptr);
        EXPECT_TRUE(b->fromSystem);
        EXPECT_GE(b->Radius, cls->MinRadius * t.PlanetScale) << b->Name;
        EXPECT_LE(b->Radius, cls->MaxRadius * t.PlanetScale) << b->Name;
        // Radius and mass are relative to the Earth, whose radius is 6378 km, so mass over radius
        // cubed is a relative density. A body of 12756 km has k = 2 and needs a mass of 8 for
        // density 1.
        float k = b->Radius / 6378.0f, density = b->Mass / (k * k * k);
        EXPECT_GE(density, cls->MinDensity * 0.999f) << b->Name;
        EXPECT_LE(density, cls->MaxDensity * 1.001f) << b->Name;
        char want[40];
        if (b->Type == kPlanet) {
            std::snprintf(want, sizeof want, "Vega %s", RomanNumeral(++planet).c_str());
            EXPECT_GT(b->Orbit.SemiMajorAxis, lastAxis) << "each planet lies beyond the one before";
            lastAxis = b->Orbit.SemiMajorAxis;
            std::map<char, int> moons = CountClasses(b, kMoon);
            const SysGenEntry& m = *t.Moons;
            // A planet of class D may get the full moon count, the others three tenths of it,
            // rounded. A count of 4 becomes 4 * 0.3 + 0.5 = 1.7 and so at most 1. The template
            // gives an upper limit here, not an exact number.
            EXPECT_LE(moons['C'], b->Class == 'D' ? m.Counts[2] : static_cast<int>(m.Counts[2] * 0.3f + 0.5f)) << b->Name;
            EXPECT_LE(moons['E'], b->Class == 'D' ? m.Counts[4] : static_cast<int>(m.Counts[4] * 0.3f + 0.5f)) << b->Name;
            EXPECT_EQ(moons['A'] + moons['B'] + moons['D'] + moons['F'], 0);
            char moon = 'a';
            for (UEntity* mc = b->children->first; mc; mc = mc->next) {
                char mn[48];
                // A moon's name is its planet's name plus a letter, as in "Vega IIIa". The buffer
                // still holds the planet's name and must keep it for the check at the end of the
                // loop.
                std::snprintf(mn, sizeof mn, "%s%c", want, moon++);
                EXPECT_EQ(mc->Name, mn);
                EXPECT_LE(static_cast<UCelestial*>(mc)->Radius, b->Radius / 2);
            }
        } else if (b->Type == kAsteroid) {
            std::snprintf(want, sizeof want, "Vega as%02d", ++asteroid);
            EXPECT_GE(b->Orbit.SemiMajorAxis, 2 * t.SystemScale);
            EXPECT_LE(b->Orbit.SemiMajorAxis, 30 * t.SystemScale);
        } else {
            ASSERT_EQ(b->Type, kComet);
            std::snprintf(want, sizeof want, "Vega co%02d", ++comet);
            EXPECT_GE(b->Orbit.Eccentricity, 0.7f);
        }
        EXPECT_EQ(b->Name, want);
    }
    const std::string first = Describe(sun->parent);

    Rand15Seed(21);
    UCelestial* again = NewSun();
    ASSERT_TRUE(RunSystemGenerator(again, 0));
    sun->parent->SetName("Other");  // so that only the names of the second run say "Vega"
    EXPECT_EQ(Describe(again->parent), first);
}

TEST_F(SystemGenerator, DBodiesAreAppendedOrSwappedIntoTheFourthPlaceOnAndMoonsFollowTheirPlanet) {
    // The template is built by hand, so this test needs no generator file. Three A, three C and
    // two D make eight bodies; the six others fill places 0 to 5 before a D is placed.
    SysGenEntry t;
    t.Counts[0] = 3;
    t.Counts[2] = 3;
    t.Counts[3] = 2;
    bool swapped = false, appended = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        Rand15Seed(seed);
        UCelestial* sun = NewSun();
        ASSERT_TRUE(CreateBodies(t, sun));
        std::string order;
        for (UEntity* c = sun->children->first; c; c = c->next) order += static_cast<UCelestial*>(c)->Class;
        ASSERT_EQ(order.size(), 8u);
        EXPECT_EQ(std::count(order.begin(), order.end(), 'A'), 3) << order;
        EXPECT_EQ(std::count(order.begin(), order.end(), 'C'), 3) << order;
        EXPECT_EQ(std::count(order.begin(), order.end(), 'D'), 2) << order;
        EXPECT_EQ(order.substr(0, 3).find('D'), std::string::npos) << order;
        // A D in places 3 to 5 must have changed places with another body, while two D at the end
        // were both appended. Forty seeds are tried so that both outcomes turn up.
        for (size_t i = 3; i < 6; ++i)
            if (order[i] == 'D') swapped = true;
        appended |= order[6] == 'D' && order[7] == 'D';
        delete sun->parent;
    }
    EXPECT_TRUE(swapped);
    EXPECT_TRUE(appended);

    // Three A bodies fill just the places 0 to 2, which a D may not take. With nothing from the
    // fourth place on to swap with, the order is the same for any seed.
    SysGenEntry onlyA;
    onlyA.Counts[0] = 3;
    onlyA.Counts[3] = 2;
    Rand15Seed(3);
    UCelestial* sun = NewSun();
    ASSERT_TRUE(CreateBodies(onlyA, sun));
    std::string order;
    for (UEntity* c = sun->children->first; c; c = c->next) order += static_cast<UCelestial*>(c)->Class;
    EXPECT_EQ(order, "AAADD") << "without candidates every D is appended";
}

TEST_F(SystemGenerator, RunningAgainReplacesTheChildrenAndBadRequestsFail) {
    Rand15Seed(4);
    auto* mars = static_cast<UCelestial*>(universe->FindByName("Mars"));
    ASSERT_NE(mars, nullptr);
    // A foreign child put under Mars on purpose, to show that the generator clears out whatever
    // the body had, not just bodies of its own making.
    auto* marker = new UEntity;
    marker->Init();
    marker->SetName("Marker");
    marker->SetParent(mars, 0);
    ASSERT_TRUE(RunSystemGenerator(mars, 0)) << "a planet uses MOONS 0";
    EXPECT_EQ(universe->FindByName("Marker"), nullptr) << "children are deleted first";
    std::map<char, int> moons = CountClasses(mars, kMoon);
    // When a planet is the target itself, it gets the template's full counts. A class E body
    // around a planet is a moon, whereas around a sun it is an asteroid.
    EXPECT_EQ(moons['C'], MoonTemplates[0]->Counts[2]);
    EXPECT_EQ(moons['E'], MoonTemplates[0]->Counts[4]);
    EXPECT_EQ(mars->children->count, 4);
    EXPECT_EQ(mars->children->first->Name, "Marsa");
    const int before = mars->children->count;
    ASSERT_TRUE(RunSystemGenerator(mars, 0));
    EXPECT_EQ(mars->children->count, before) << "a second run replaces, never adds";

    UEntity* system = universe->FindByName("Sol");  // the system; its sun has the same name
    ASSERT_EQ(system->typeId, kUSystem);
    ASSERT_EQ(system->children->first->typeId, kUCelestial);
    auto* sol = static_cast<UCelestial*>(system->children->first);
    ASSERT_EQ(sol->Type, kSun);
    EXPECT_FALSE(RunSystemGenerator(sol, 100));
    EXPECT_FALSE(RunSystemGenerator(sol, -1));
    EXPECT_FALSE(RunSystemGenerator(sol, 7)) << "empty slot";
    EXPECT_FALSE(RunSystemGenerator(mars, 1)) << "MOONS 1 is empty";
    // The request has to be checked before the old children are deleted, or a wrong template
    // number would empty the system.
    EXPECT_NE(sol->children->count, 0) << "a failed request leaves the body alone";

    ResetGeneratorRecord(mars);
    // A cleared record has no bodies and scales of 1. The scales are factors for radii and orbits,
    // so 1 leaves the values as they are.
    EXPECT_EQ(mars->Generator.Counts[2], 0);
    EXPECT_EQ(mars->Generator.SystemScale, 1);
    EXPECT_EQ(mars->Generator.PlanetScale, 1);

    auto* station = new UStation;
    station->Init();
    station->SetParent(mars, 0);
    EXPECT_EQ(CreateBody(station, 'C'), nullptr) << "bodies only orbit bodies";
    EXPECT_EQ(CreateBody(mars, 'K'), nullptr);
    EXPECT_EQ(station->children->count, 0);
}

TEST_F(SystemGenerator, AMissingTemplateFileOrABrokenTopLevelGivesFalse) {
    auto game = tmp.Path() / "gen";
    std::filesystem::create_directories(game / "universe" / "systems");
    UseFolder(game);
    // The new folder has no generator file yet, so this covers the missing file before the loop
    // below writes broken ones.
    EXPECT_FALSE(LoadSysGen());
    struct Case {
        const char* text;
        const char* log;
    } cases[] = {
        {"PLANETS 0\n\tClass A 1\nEND\nGALAXY 1\n", "__sysgen.ini(4): unknown section \"GALAXY\""},
        {"MOONS 100\nEND\n", "__sysgen.ini(1): template index outside 0..99 \"100\""},
        {"PLANETS -1\nEND\n", "template index outside 0..99 \"-1\""},
    };
    for (const Case& c : cases) {
        std::ofstream(game / "universe" / "systems" / "__sysgen.ini") << c.text;
        CVDisk::ForgetListings();
        EXPECT_FALSE(LoadSysGen()) << c.text;
        EXPECT_NE(LogText().find(c.log), std::string::npos) << c.text;
        // The first case holds a valid PLANETS 0 block before the unknown section. That template
        // must go as well, so a failed load does not leave half a table behind.
        EXPECT_EQ(PlanetTemplates[0], nullptr) << "nothing of a broken file is kept";
    }
    std::ofstream(game / "universe" / "systems" / "__sysgen.ini") << "MOONS 99\n\tMOONS\n\t\tClass e 2\n\tEND\n\tDeviancy 50\n";
    ASSERT_TRUE(LoadSysGen()) << "the end of the data closes the blocks";
    ASSERT_NE(MoonTemplates[99], nullptr);
    // The file gives the deviancy in percent, so 50 is stored as 0.5.
    EXPECT_FLOAT_EQ(MoonTemplates[99]->Deviancy, 0.5f);
    ASSERT_NE(MoonTemplates[99]->Moons, nullptr);
    EXPECT_EQ(MoonTemplates[99]->Moons->Counts[4], 2) << "a lower-case class letter counts";
}

TEST_F(SystemGenerator, BadTemplateBlocksStopWithTheInputErrorBox) {
    auto game = tmp.Path() / "gen";
    std::filesystem::create_directories(game / "universe" / "systems");
    UseFolder(game);
    struct Case {
        const char* text;
        const char* pattern;
    } cases[] = {
        {"PLANETS 0\n\tClass K 1\nEND\n", "Line: 2.*Description: Invalid planet class"},
        {"PLANETS 0\n\tClass A 1\n\tMass 3\nEND\n", "Line: 3.*Description: Invalid keyword"},
        {"MOONS 2\n\tClass 7 1\nEND\n", "Line: 2.*Description: Not an identifier"},
        {"MOONS 2\n\tClass A many\nEND\n", "Line: 2.*Description: Not an integer"},
        {"MOONS x\nEND\n", "Line: 1.*Description: Not an integer"},
        {"MOONS 2\n\tClass A\n", "Line: 3.*Description: Unexpected end of file"},
        {"PLANETS 1\n\t\"Class\" A 1\nEND\n", "Line: 2.*Description: Not an identifier"},
        {"PLANETS 1\n\tClass D 5000\nEND\n", "Line: 2.*Description: Invalid body count"},
        {"PLANETS 1\n\tMOONS\n\tMOONS\n\tMOONS\n\tMOONS\n", "Line: 5.*Description: MOONS nested too deeply"},
    };
    for (const Case& c : cases) {
        std::ofstream(game / "universe" / "systems" / "__sysgen.ini") << c.text;
        CVDisk::ForgetListings();
        // The load runs in a child process, so templates it reads do not reach later cases. The
        // pattern is a regular expression, hence four backslashes in the source for a single one
        // in the message.
        EXPECT_EXIT(LoadSysGen(), ::testing::ExitedWithCode(3),
                    std::string("File: universe\\\\systems\\\\__sysgen.ini\n") + c.pattern)
            << c.text;
    }
}

// ---------------------------------------------------------------- texture lists

class TextureLists : public SystemGenerator {
protected:
    void SetUp() override {
        // Calls the base fixture directly and skips the parent's SetUp, so the demo is not loaded
        // and the lists hold nothing but the files made here. The parent's TearDown still runs and
        // frees the lists.
        UniverseTest::SetUp();
        auto game = tmp.Path() / "lists";
        for (const char* f :
             {"textures/planets/planet_x_AD.tex", "textures/planets/planet_y_ad.tex", "textures/planets/moon_x_A.tex",
              "textures/planets/planet_z_A__bump.tex", "textures/planets/planet_w_B__night.tex",
              "textures/planets/planet_solo.tex", "textures/planets/new_rock_Ek.tex", "meshes/planets/planet_gas_D.msh",
              "textures/planets/rings/ring_dust.tex", "textures/planets/rings/ring_ice.tex",
              "textures/planets/rings/halo.tex", "textures/starfields/starfield_a.tex",
              "textures/starfields/starfield_b.tex", "textures/starfields/starfield_c.tex",
              "textures/starfields/nebula.tex", "textures/bgimages/bgimage_one.tex"}) {
            std::filesystem::create_directories((game / f).parent_path());
            // The lists are built from file names, so one byte of content is enough.
            std::ofstream(game / f) << "x";
        }
        UseFolder(game);
    }
};

TEST_F(TextureLists, PlanetFilesAreListedUnderTheirClassLetters) {
    BuildTextureLists();
    // The order of the files in a folder listing is not fixed, so lists with several entries are
    // sorted before they are compared.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    using V = std::vector<std::string>;
    // The letters after the last underscore name the classes in either case, so "planet_x_AD" is
    // listed under A and D. The bump map and the moon texture also end in or contain A but are
    // left out.
    EXPECT_EQ(sorted(PlanetClassLists[0]), (V{"planets\\planet_x_AD", "planets\\planet_y_ad"}));
    // Meshes share the list with textures: entries drop the top folder and the extension, so
    // "meshes/planets/planet_gas_D.msh" becomes "planets\\planet_gas_D".
    EXPECT_EQ(sorted(PlanetClassLists[3]), (V{"planets\\planet_gas_D", "planets\\planet_x_AD", "planets\\planet_y_ad"}));
    EXPECT_EQ(PlanetClassLists[1], V{}) << "night maps are no planets";
    EXPECT_EQ(PlanetClassLists[4], V{"planets\\new_rock_Ek"});
    EXPECT_EQ(PlanetClassLists[10 - 1], V{});
    EXPECT_EQ(sorted(RingTextures), (V{"planets\\rings\\ring_dust", "planets\\rings\\ring_ice"}));
    EXPECT_EQ(StarfieldTextures.size(), 3u);
    EXPECT_EQ(BgImageTextures, V{"bgimages\\bgimage_one"});
}

TEST_F(TextureLists, NextOperationsCycleAsTheEditorStepsThrough) {
    BuildTextureLists();
    const auto& a = PlanetClassLists[0];
    // The steps below index a[0] and a[1] directly. With two entries, a step forwards and a step
    // backwards from the first both lead to the second.
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(NextPlanetTexture('A', a[0].c_str(), false), a[1]);
    EXPECT_EQ(NextPlanetTexture('A', a[1].c_str(), false), a[0]) << "wraps at the end";
    EXPECT_EQ(NextPlanetTexture('A', a[0].c_str(), true), a[1]) << "wraps at the start";
    // A name that is not in the list starts again at the first entry, even when stepping
    // backwards.
    EXPECT_EQ(NextPlanetTexture('A', "planets\\unknown", true), a[0]);
    EXPECT_EQ(NextPlanetTexture('K', a[0].c_str(), false), "");
    EXPECT_EQ(NextPlanetTexture('B', "", false), "") << "an empty list gives nothing";

    const auto& r = RingTextures;
    EXPECT_EQ(NextRingTexture(""), r[0]);
    EXPECT_EQ(NextRingTexture("planets\\rings\\other"), r[0]);
    EXPECT_EQ(NextRingTexture(r[0].c_str()), r[1]);
    // Unlike the other lists, rings have an extra empty stop: from none through both rings and
    // back to none, so the editor can also take a ring away.
    EXPECT_EQ(NextRingTexture(r[1].c_str()), "") << "after the last ring: no ring";

    const auto& s = StarfieldTextures;
    struct Step {
        // Index into the starfield list, with -1 standing for a name that is not in it. For three
        // entries, stepping back from 0 leads to 2 and forwards from 2 to 0.
        int from;
        bool back;
        int to;
    } steps[] = {{0, false, 1}, {1, false, 2}, {2, false, 0}, {0, true, 2}, {2, true, 1}, {-1, true, 0}};
    for (const Step& st : steps)
        EXPECT_EQ(NextStarfieldTexture(st.from < 0 ? "x" : s[static_cast<size_t>(st.from)].c_str(), st.back),
                  s[static_cast<size_t>(st.to)])
            << st.from << st.back;
    EXPECT_EQ(NextBgImageTexture(BgImageTextures[0].c_str(), false), BgImageTextures[0]);
    EXPECT_EQ(NextBgImageTexture("bgimages\\none", true), BgImageTextures[0]);

    FreeTextureLists();
    EXPECT_EQ(NextStarfieldTexture("x", false), "");
    EXPECT_EQ(NextRingTexture(""), "");
}

TEST_F(TextureLists, HubsStepBackwardsAndRingsKeepClearOfTheirBody) {
    UQuarn* hubs[3];
    for (UQuarn*& h : hubs) {
        h = new UQuarn;
        h->Init();
        h->SetParent(universe.get(), 0);
    }
    EXPECT_EQ(NextQuarnHub(hubs[0]), nullptr) << "no list yet";
    BuildTextureLists();
    ASSERT_EQ(QuarnHubs.size(), 3u);
    // Hubs step towards the front of the list, the opposite of the textures' forward step. A null
    // hub gives the first entry.
    EXPECT_EQ(NextQuarnHub(hubs[1]), hubs[0]);
    EXPECT_EQ(NextQuarnHub(hubs[0]), hubs[2]) << "wraps from the first to the last";
    EXPECT_EQ(NextQuarnHub(nullptr), hubs[0]);

    // The inner edge must be at least 1.2 body radii and the outer edge at least 1.2 times the
    // inner one. The inner edge is settled first: for 0 and 0 around a body of 1000 it becomes
    // 1200, and from that the outer becomes 1440.
    struct Ring {
        float radius, inner, outer, wantInner, wantOuter;
        bool changed;
    } rings[] = {
        {1000, 1500, 2000, 1500, 2000, false},
        {1000, 1100, 2000, 1200, 2000, true},
        {1000, 1500, 1700, 1500, 1800, true},
        {1000, 0, 0, 1200, 1440, true},
    };
    for (const Ring& rc : rings) {
        UCelestial b;
        b.Radius = rc.radius;
        b.RingInner = rc.inner;
        b.RingOuter = rc.outer;
        EXPECT_EQ(FitRingRadii(&b), rc.changed) << rc.inner;
        EXPECT_FLOAT_EQ(b.RingInner, rc.wantInner);
        EXPECT_FLOAT_EQ(b.RingOuter, rc.wantOuter);
    }
}

// The editor steps through the hubs that exist: a hub deleted after the
// lists were built is no longer handed out.
TEST_F(TextureLists, ADeletedHubLeavesTheHubList) {
    UQuarn* hubs[3];
    for (UQuarn*& h : hubs) {
        h = new UQuarn;
        h->Init();
        h->SetParent(universe.get(), 0);
    }
    BuildTextureLists();
    ASSERT_EQ(QuarnHubs.size(), 3u);
    delete hubs[0];
    // Deleting a hub takes its pointer out of the global list and keeps the order of the rest. A
    // pointer left behind would be handed to the editor after its object is gone.
    EXPECT_EQ(QuarnHubs, (std::vector<UQuarn*>{hubs[1], hubs[2]}));
    EXPECT_EQ(NextQuarnHub(nullptr), hubs[1]);
    EXPECT_EQ(NextQuarnHub(hubs[1]), hubs[2]) << "wraps from the first to the last";
    delete hubs[1];
    delete hubs[2];
    EXPECT_EQ(NextQuarnHub(nullptr), nullptr);
}

TEST_F(TextureLists, GeneratedBodiesTakeMeshesAndRingsFromTheLists) {
    // The lists have to exist before the bodies are made, because a body takes its mesh and ring
    // names when it is created.
    BuildTextureLists();
    auto* sys = new USystem;
    sys->Init();
    sys->SetName("Lyra");
    Rand15Seed(8);
    UCelestial* sun = CreateBody(sys, 'U');
    ASSERT_NE(sun, nullptr);
    SysGenEntry t;
    // Thirty D planets at about one ring in five give around six rings. The limits of more than 0
    // and fewer than 20 leave plenty of room for chance.
    t.Counts[3] = 30;
    t.Counts[0] = 2;
    ASSERT_TRUE(CreateBodies(t, sun));
    int ringed = 0;
    for (UEntity* c = sun->children->first; c; c = c->next) {
        auto* b = static_cast<UCelestial*>(c);
        const auto& list = PlanetClassLists[b->Class - 'A'];
        EXPECT_NE(std::find(list.begin(), list.end(), b->Mesh), list.end()) << b->Mesh;
        if (b->Ring[0]) {
            ++ringed;
            EXPECT_NE(std::find(RingTextures.begin(), RingTextures.end(), b->Ring), RingTextures.end());
            // Generated rings keep the same two distances that FitRingRadii enforces, so the
            // editor has nothing to correct on them.
            EXPECT_GE(b->RingInner, 1.2f * b->Radius);
            EXPECT_GE(b->RingOuter, 1.2f * b->RingInner);
            EXPECT_EQ(b->LocationKind(), 6);
        }
    }
    EXPECT_GT(ringed, 0) << "about one D planet in five has a ring";
    EXPECT_LT(ringed, 20);
}

}  // namespace
