// The asteroid generator with the seeded 15-bit generator: the same seed
// gives the same field; every asteroid lies in the ellipsoid, outside the
// exclusion sphere and apart from the others; names carry the try number,
// so a crowded field skips the numbers of dropped asteroids.
#include <cmath>

#include "platform/random.h"
#include "universe/ugenerator.h"
#include "universe/uship.h"

#include "universefixture.h"

using namespace unitest;

namespace {

float TestRadius(const UShipClass* c) { return static_cast<float>(c->ID) * 10.0f; }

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
        SetAsteroidRadiusFunction(nullptr);
        UniverseTest::TearDown();
    }
    std::vector<UShip*> Run(uint32_t seed, int count, float half, UEntity** sceneOut) {
        auto* scene = new UEntity;
        scene->Init();
        scene->SetParent(universe.get(), 0);
        UAsteroidGenerator g;
        g.Count = count;
        g.HalfSize = {half, half / 2, half};
        g.MinClass = 20;
        g.MaxClass = 22;
        g.NumSpheres = 1;
        g.Spheres[0].Radius = 1000;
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
        std::snprintf(name, sizeof name, "Ast.%03zu", i + 1);
        EXPECT_EQ(s->Name, name);
        EXPECT_GE(s->Class->ID, 20);
        EXPECT_LE(s->Class->ID, 22);
        const Vector3& p = s->Position;
        float r = TestRadius(s->Class);
        EXPECT_LE(p.x * p.x / 4e8f + p.y * p.y / 1e8f + p.z * p.z / 4e8f, 1.0001f);
        EXPECT_GE(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 1000 + r);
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
        EXPECT_EQ(second[i]->Position.x, first[i]->Position.x);
        EXPECT_EQ(second[i]->Class, first[i]->Class);
    }
}

TEST_F(Asteroids, ACrowdedFieldDropsAsteroidsAndSkipsTheirNumbers) {
    UEntity* scene = nullptr;
    std::vector<UShip*> placed = Run(3, 60, 1800, &scene);
    ASSERT_LT(placed.size(), 60u);
    ASSERT_GT(placed.size(), 0u);
    EXPECT_EQ(scene->children->count, static_cast<int>(placed.size())) << "dropped ships are deleted";
    int last = 0;
    bool skipped = false;
    for (UShip* s : placed) {
        int n = std::atoi(s->Name.c_str() + 4);
        EXPECT_GT(n, last);
        skipped |= n > last + 1;
        last = n;
    }
    EXPECT_TRUE(skipped);
}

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
    EXPECT_GE(scene->children->count, 10);
    EXPECT_EQ(scene->children->first->Name, "Ast.001");
    ASSERT_TRUE(field->Prepare());
    EXPECT_EQ(field->children->count, 1) << "a second prepare generates nothing";
}

TEST_F(Asteroids, WithoutMeshRadiiNothingIsPlaced) {
    SetAsteroidRadiusFunction(nullptr);
    auto* scene = new UEntity;
    scene->Init();
    scene->SetParent(universe.get(), 0);
    UAsteroidGenerator g;
    g.Count = 3;
    g.MinClass = g.MaxClass = 20;
    EXPECT_FALSE(g.Generate(scene, nullptr, "Ast."));
    EXPECT_EQ(scene->children->count, 0);
    EXPECT_NE(LogText().find("not built yet"), std::string::npos);
}

}  // namespace
