// The demo game's meshes (tools/meshgen): every mesh the data names loads
// with its textures, two detail levels, shadow data and the point groups
// the battle reads; the station animates; the generator is deterministic.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <strings.h>

#include "engine/scene/smesh.h"
#include "scenefixture.h"

// Loads the game folder's meshes through the engine and checks what is in them. Open builds a
// scene, points the disk at QUARN_GAME_DIR and sets the texture path, so it has to succeed before
// a test asks for a mesh by name. Tests then read the DMesh structure straight from GetMesh, or
// put an SMesh into the scene to look at its items, animation or pixels. The generator test needs
// no scene: it runs the tool into a temporary folder and compares the result with the game folder
// byte for byte.
extern char** environ;

using namespace scenetest;
namespace fs = std::filesystem;

namespace {

class DemoMeshes : public SceneFixture {
protected:
    // A false return from MakeScene leaves the disk and the texture path untouched. Structure
    // tests pass false and assert success; the drawing test passes true and skips itself on
    // failure.
    bool Open(bool gl) {
        if (!MakeScene(gl)) return false;
        disk_->SetFolder(QUARN_GAME_DIR);
        CVDisk::ForgetListings();
        std::snprintf(ds_->TexturePath, sizeof ds_->TexturePath, "textures\\;textures\\meshes\\");
        return true;
    }
    // Markers of every part, by kind (lower case) with their suffixes.
    static std::multimap<std::string, const DMeshMarker*> Markers(const DMesh* m) {
        // The map borrows the mesh's markers, so it must not outlive the mesh. One kind can occur
        // several times and in several parts, hence a multimap read with equal_range.
        std::multimap<std::string, const DMeshMarker*> out;
        for (const DMeshPart* p = m->Parts; p; p = p->Next)
            for (const DMeshMarker* k = p->Markers; k; k = k->Next) {
                std::string kind = k->Kind;
                // The cast matters: tolower is undefined for a negative char, which a byte above
                // 127 can be.
                for (char& c : kind) c = char(std::tolower(static_cast<unsigned char>(c)));
                out.emplace(kind, k);
            }
        return out;
    }
};

TEST_F(DemoMeshes, ShipsAndStationCarryWhatTheBattleReads) {
    ASSERT_TRUE(Open(false));
    struct Case {
        const char* name;
        // Compared as a whole set, so a missing slot number and an extra one both fail.
        std::set<int> slots;
    } cases[] = {{"ships\\corvette", {1, 2, 5, 6}},
                 {"ships\\frigate", {1, 2, 3, 5, 6, 7}},
                 {"ships\\hauler", {5, 6}},
                 {"stations\\outpost", {1, 2, 7, 8}}};
    for (const Case& c : cases) {
        DMesh* m = GetMesh(ds_.get(), c.name);
        ASSERT_NE(m, nullptr) << c.name << Log();
        const DMeshPart* hull = m->Parts;
        ASSERT_NE(hull, nullptr);
        EXPECT_EQ(hull->LevelCount(), 2) << c.name;
        EXPECT_GT(hull->Coarsest->Distance, 0.0f) << c.name;
        EXPECT_GT(hull->ShadowTriangleCount, 0) << c.name;
        EXPECT_GT(hull->Finest->OverlayVertexCount, 0) << c.name << ": damage decal geometry";
        // These checks assert rather than expect because the lines after them follow the pointers.
        ASSERT_NE(hull->Finest->First, nullptr);
        ASSERT_NE(hull->Finest->First->Texture, nullptr) << c.name;
        // rfind from position 0 can match only at the start, so a result of 0 means the name
        // begins with the prefix.
        EXPECT_EQ(std::string(hull->Finest->First->Texture->Name).rfind("hull_", 0), 0u);
        const auto markers = Markers(m);
        // Without the count the loop below would pass on an empty range, having checked nothing.
        EXPECT_GE(markers.count("blink"), 1u) << c.name;
        for (auto [it, end] = markers.equal_range("blink"); it != end; ++it) {
            EXPECT_GT(it->second->PointCount, 0);
            EXPECT_GT(it->second->Params[3], 0.0f) << "flare size";
        }
        std::set<int> slots;
        for (auto [it, end] = markers.equal_range("slot"); it != end; ++it) {
            // atoi gives 0 for a suffix without digits; no expected set holds 0, so such a marker
            // fails the comparison.
            slots.insert(std::atoi(it->second->Suffix));
            EXPECT_EQ(it->second->PointCount, 6) << "two cannon places";
        }
        EXPECT_EQ(slots, c.slots) << c.name;
        EXPECT_GE(markers.count("dock"), 1u) << c.name;
        for (auto [it, end] = markers.equal_range("dock"); it != end; ++it) EXPECT_EQ(it->second->PointCount, 2);
        if (std::string(c.name).rfind("ships", 0) == 0) {
            auto [it, end] = markers.equal_range("boosters");
            ASSERT_NE(it, end) << c.name;
            const DMeshMarker* b = it->second;
            ASSERT_EQ(b->PointCount % 2, 0);
            // The direction runs from the pair's second point to its first: (0,0,5) and (0,0,3)
            // give (0,0,1). A z above 0.9 keeps it within about 26 degrees of +z.
            const Vector3 dir = NormalizedVector(VectorSub(b->Points[0], b->Points[1]));
            EXPECT_GT(dir.z, 0.9f) << "main engines";
        }
    }
}

TEST_F(DemoMeshes, TheStationTurnsItsRingThroughDef) {
    ASSERT_TRUE(Open(false));
    DMesh* m = GetMesh(ds_.get(), "stations\\outpost");
    ASSERT_NE(m, nullptr) << Log();
    // Asserted, since the entries 0 to 2 are indexed next.
    ASSERT_EQ(m->AnimationCount, 3) << "def and the two dock doors";
    EXPECT_STREQ(m->Animations[0].Name, "def");
    EXPECT_FLOAT_EQ(m->Animations[0].Length, 10.0f);
    EXPECT_STREQ(m->Animations[1].Name, "dock1");
    EXPECT_STREQ(m->Animations[2].Name, "dock2");
    EXPECT_FLOAT_EQ(m->Animations[1].Length, 2.0f);
    auto* e = new SMesh();
    ASSERT_TRUE(e->InitByName(scene_.get(), "stations\\outpost", nullptr));
    ASSERT_EQ(e->ItemCount, 4) << "hub, ring and two doors";
    // Relies on the item order: the ring is the second item, right after the hub.
    SMeshItem* ring = e->FirstItem->NextItem;
    EXPECT_TRUE(ring->Node->Animated);
    scene_->Update(0);
    e->PlayAnim("def", false, true, 0);
    // 2.5 of the 10 seconds of "def" is a quarter of the loop, so 90 degrees of a full turn.
    scene_->Update(2.5f);  // a quarter turn about y
    // At 90 degrees the cosine in m[0][0] is 0 and the sine in m[0][2] is 1 or -1; fabs accepts
    // either sense of rotation. A ring that stood still would show 1 in m[0][0].
    EXPECT_NEAR(std::fabs(ring->World.m[0][2]), 1.0f, 1e-3);
    EXPECT_NEAR(ring->World.m[0][0], 0.0f, 1e-3);
}

TEST_F(DemoMeshes, DevicesAreTwoItemTurretsWithCentreAndFirePoints) {
    ASSERT_TRUE(Open(false));
    for (const char* name : {"devices\\pulselaser", "devices\\swarm", "devices\\screen", "devices\\iondrive",
                             "devices\\repair", "devices\\strikewing", "devices\\pulselaser_turret",
                             "devices\\ionbeam_turret", "devices\\blastlauncher_turret"}) {
        auto* e = new SMesh();
        ASSERT_TRUE(e->InitByName(scene_.get(), name, nullptr)) << name;
        ASSERT_NE(e->Mesh, nullptr);
        // Success of InitByName is not taken as proof that the named mesh was found; the name must
        // also differ from "@Null".
        EXPECT_NE(std::string(e->Mesh->Name), "@Null") << name << Log();
        EXPECT_EQ(e->ItemCount, 2) << name;
        const auto markers = Markers(e->Mesh);
        // Exactly one of each, where the ship test accepts one or more blink and dock markers.
        EXPECT_EQ(markers.count("center"), 1u) << name;
        EXPECT_EQ(markers.count("fire"), 1u) << name;
        EXPECT_EQ(e->Mesh->Parts->LevelCount(), 2) << name;
        delete e;
    }
}

// The fleet drawn: hull pixels where the ship stands.
TEST_F(DemoMeshes, AHullDrawsTextured) {
    if (!Open(true)) GTEST_SKIP() << "no GL context";
    // The light shines the way the camera looks, along +z, so the hull faces turned to the camera
    // are lit.
    DLight* sun = Sun(0, 0, 1);
    auto* e = new SMesh();
    ASSERT_TRUE(e->InitByName(scene_.get(), "ships\\frigate", nullptr));
    e->Local = TranslationMatrix(0, 0, 150);
    scene_->Prepare();
    scene_->Update(0);
    Draw();
    const uint32_t centre = Pixel(kW / 2, kH / 2);
    // The three channels add up to at most 765; 150 means an average of 50 each, well clear of the
    // black background.
    EXPECT_GT(quarn::test::ChanR(centre) + quarn::test::ChanG(centre) + quarn::test::ChanB(centre), 150);
    // The corner must keep the clear colour, which shows the hull does not fill the whole target.
    // The mask drops alpha.
    EXPECT_EQ(Pixel(0, 0) & 0xFFFFFFu, 0u);
    delete sun;
}

// Two runs of the generator give the bytes of the game folder.
TEST(DemoMeshGenerator, SameBytesOnEveryRun) {
    quarn::test::TempDir tmp;
    const std::string exe = std::string(QUARN_BINARY_DIR) + "/tools/bin/meshgen";
    if (!fs::exists(exe)) GTEST_SKIP() << "meshgen not built";
    const std::string game = tmp.File("game").string(), work = tmp.File("work").string();
    // posix_spawn wants non-const pointers and a null terminator; the strings they point into must
    // stay alive until the call returns.
    std::vector<char*> argv{const_cast<char*>(exe.c_str()), const_cast<char*>(game.c_str()),
                            const_cast<char*>(work.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawn returns an error number directly, so 0 is the success value.
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    // Waiting ends the generator's run before its files are compared.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int files = 0;
    for (const auto& f : fs::recursive_directory_iterator(fs::path(game) / "meshes")) {
        if (!f.is_regular_file()) continue;
        ++files;
        // Taken relative to the game folder, not to "meshes", so the same path can be appended to
        // QUARN_GAME_DIR.
        const fs::path rel = fs::relative(f.path(), game);
        EXPECT_EQ(quarn::test::TempDir::Read(f.path()), quarn::test::TempDir::Read(fs::path(QUARN_GAME_DIR) / rel))
            << rel;
    }
    // The ships (corvette, frigate, hauler and gate tender), the craft
    // (fighter, boarding craft, probe and boat), the stations (outpost, dock
    // module and citadel), the small moon and the nine device meshes.
    EXPECT_EQ(files, 21);
}

}  // namespace
