// What a tick does to a movie's layers and objects: the camera's field of
// view and blue limit stay in range whatever rates the script gives, the
// camera wanders only while it moves, beams end with their lifetime,
// wormholes never shrink to nothing, names from scripts stay in their
// folders, and loading a ship model gives the user's texture detail back
// and the ship a flame of its own (the database's booster flame without
// flare and snake, its strip twice as long).
#include <cmath>
#include <filesystem>
#include <memory>

#include "basic/core/error.h"
#include "basic/files/vdisk.h"
#include "engine/effects/defxbase.h"
#include "moviefixture.h"
#include "platform/random.h"
#include "screens/briefing/blayer.h"

namespace movietest {
namespace {

bool SameMatrix(const Matrix4& a, const Matrix4& b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

TEST_F(MovieTest, FieldOfViewAndBlueLimitStayInRangeWhateverTheirRates) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BLayer* layer = View(1)->layers[0];
    struct Case {
        float fovRate, limitRate;
        float fov, limit;  // after a second
    } cases[] = {
        {1000.0f, 5.0f, kLayerFovMax, 1.0f},
        {-1000.0f, -5.0f, kLayerFovMin, 0.0f},
        {0.1f, -0.25f, 0.6981317f + 0.1f, 0.75f},
    };
    for (const Case& c : cases) {
        layer->SetFov(0.6981317f);
        layer->SetBlueLimit(1);
        layer->SetFovVelocity(c.fovRate);
        layer->SetBlueLimitChange(c.limitRate);
        for (int i = 0; i < 10; ++i) {
            movie.Tick(0.1f);
            EXPECT_GE(layer->camera.fov, kLayerFovMin);
            EXPECT_LE(layer->camera.fov, kLayerFovMax);
            EXPECT_GE(layer->blueLimit, 0.0f);
            EXPECT_LE(layer->blueLimit, 1.0f);
        }
        EXPECT_NEAR(layer->camera.fov, c.fov, 1e-4f) << c.fovRate;
        EXPECT_NEAR(layer->blueLimit, c.limit, 1e-5f) << c.limitRate;
        // The projection follows: left-handed, near 1, far 500000.
        EXPECT_TRUE(SameMatrix(layer->Projection, PerspectiveLH(layer->camera.fov, ds->Aspect, 1, 500000)));
    }
    // Setting the field of view clamps too.
    layer->SetFov(4.0f);
    EXPECT_EQ(layer->camera.fov, kLayerFovMax);
}

TEST_F(MovieTest, TheCameraWandersOnlyWhileItMoves) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BLayer* layer = View(1)->layers[0];
    layer->SetCameraPosition(MakeVector(0, 0, -100), MakeVector(0, 0, 0), 0.25f);
    for (int i = 0; i < 20; ++i) movie.Tick(0.1f);
    EXPECT_EQ(layer->WanderOffset().x, 0.0f);
    EXPECT_EQ(layer->WanderOffset().y, 0.0f);
    EXPECT_EQ(layer->WanderOffset().z, 0.0f);
    EXPECT_TRUE(SameMatrix(layer->View, LookAtMatrix(MakeVector(0, 0, -100), MakeVector(0, 0, 0),
                                                     MakeVector(0, 1, 0), 0.25f)));
    // Moving at 100 units a second: the wander stays within 7 units.
    layer->SetCameraVelocity(MakeVector(100, 0, 0), Vector3{}, 0);
    float largest = 0;
    for (int i = 0; i < 30; ++i) {
        movie.Tick(0.1f);
        const Vector3& w = layer->WanderOffset();
        largest = std::fmax(largest, std::fmax(std::fabs(w.x), std::fmax(std::fabs(w.y), std::fabs(w.z))));
    }
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, 7.0f + 1e-3f);
    EXPECT_NEAR(layer->camera.position.x, 300.0f, 1e-2f);
}

// The shake of a moving camera or sprite wanders within 0.07 x its speed
// (here 100: the range -7..7, 14 wide), each move at 0.5 to 1.5 times the
// width a second, and the next move starts once 90 % of the last has run.
TEST(MovieShake, TheShakeChainsItsMovesAtNinetyPercent) {
    Rand15Seed(5);
    CamMotion wander;
    wander.Set(Vector3{}, Vector3{}, Vector3{});
    Vector3 offset{};
    StepMovieWander(wander, offset, 100, 0.01f);
    for (int move = 0; move < 4; ++move) {
        SCOPED_TRACE(move);
        ASSERT_TRUE(wander.Moving);
        const Vector3 goal = wander.TargetPos;
        const float distance = VectorLength(VectorSub(goal, wander.StartPos)), duration = wander.Duration;
        EXPECT_GE(duration, distance / (1.5f * 14) - 1e-4f);
        EXPECT_LE(duration, distance / (0.5f * 14) + 1e-4f);
        while (wander.TargetPos.x == goal.x && wander.Elapsed < duration) {
            StepMovieWander(wander, offset, 100, 0.01f);
            EXPECT_EQ(offset.x, wander.Position.x);
        }
        EXPECT_NE(wander.TargetPos.x, goal.x) << "the next move began before this one ended";
    }
}

TEST_F(MovieTest, BeamsEndWithTheirLifetimeAndWormholesKeepASize) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BLayer* layer = View(1, true)->layers[0];
    struct Case {
        float lifetime;
        int ticksAlive;  // ticks of 0.1 s after which the beam still exists
    } cases[] = {{0.0f, 0}, {0.25f, 2}};
    for (const Case& c : cases) {
        auto* beam = new BBeam();
        ASSERT_TRUE(beam->Init(layer));
        beam->SetEnds(MakeVector(-10, 0, 50), MakeVector(10, 0, 50));
        beam->SetLifetime(c.lifetime);
        ASSERT_EQ(layer->objects.size(), 1u);
        for (int i = 0; i < c.ticksAlive; ++i) {
            movie.Tick(0.1f);
            EXPECT_EQ(layer->objects.size(), 1u) << c.lifetime << " after tick " << i + 1;
        }
        movie.Tick(0.1f);
        EXPECT_TRUE(layer->objects.empty()) << c.lifetime;
        EXPECT_EQ(layer->Entities.Count, 0) << "the beam left the scene";
    }
    // A layer without flares has no trail to give.
    BLayer* plain = movie.currentView->AddLayer(false);
    auto* beam = new BBeam();
    EXPECT_FALSE(beam->Init(plain));
    delete beam;
    EXPECT_TRUE(plain->objects.empty());

    auto* hole = new BWormhole();
    ASSERT_TRUE(hole->Init(layer));
    EXPECT_EQ(hole->size, 100.0f);
    hole->SetSizeRate(-1000);
    for (int i = 0; i < 5; ++i) {
        movie.Tick(0.1f);
        EXPECT_GE(hole->size, 0.01f);
    }
    EXPECT_EQ(hole->size, 0.01f);
    hole->SetSizeRate(10);
    movie.Tick(0.5f);
    EXPECT_NEAR(hole->size, 5.01f, 1e-4f);
}

TEST_F(MovieTest, ScriptNamesNeverLeaveTheirFolders) {
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    BLayer* layer = View(1)->layers[0];
    for (const char* name : {"..\\textures\\fx\\dot", "fx\\..\\..\\dot", "/etc/passwd", "C:\\dot", ""}) {
        auto* s = new BSprite();
        EXPECT_FALSE(s->Init(layer, name)) << name;
        delete s;
        auto* m = new BMesh();
        EXPECT_FALSE(m->Init(layer, name)) << name;
        delete m;
    }
    EXPECT_TRUE(layer->objects.empty());
    EXPECT_EQ(layer->Entities.Count, 0);
}

// A ship model from the built demo game folder.
TEST_F(MovieTest, LoadingAShipModelKeepsTheUsersTextureDetail) {
    const std::filesystem::path game = QUARN_GAME_DIR;
    if (!std::filesystem::exists(game / "meshes" / "ships" / "fighter.msh")) GTEST_SKIP() << "no demo meshes";
    ASSERT_TRUE(movie.Start(nullptr, "test"));
    world.disk.SetFolder(game.string().c_str());
    CVDisk::ForgetListings();
    std::snprintf(ds->TexturePath, sizeof ds->TexturePath, "textures\\;textures\\meshes\\");
    std::snprintf(ds->MeshPath, sizeof ds->MeshPath, "meshes\\");
    BLayer* layer = View(1, true)->layers[0];
    // The database's booster flame, which the ship copies.
    auto efx = std::make_unique<DEfxBase>();
    EffectDef& flame = efx->Effects[kMovieCraftFlame];
    flame.Id = kMovieCraftFlame;
    flame.Flare.Type = 2;
    flame.Strip.Length = 12;
    flame.Snake.Texture = 13;
    DEfxBase* savedEfx = ::EfxBase;
    ::EfxBase = efx.get();
    for (int detail : {1, 2}) {
        ds->TexQuality = detail;
        auto* m = new BMesh();
        ASSERT_TRUE(m->Init(layer, "ships\\fighter")) << LogGetPath();
        EXPECT_EQ(ds->TexQuality, detail);
        EXPECT_NE(m->Mesh, nullptr);
        m->SetVelocity(MakeVector(0, 0, 10), MakeVector(0, 0.5f, 0));
        m->SetThrottleRate(4);
        movie.Tick(0.5f);
        EXPECT_NEAR(m->position.z, 5.0f, 1e-4f);
        EXPECT_NEAR(m->angles.y, 0.25f, 1e-5f);
        EXPECT_EQ(m->throttle, 1.0f) << "clamped";
        ASSERT_NE(m->FlameDef, nullptr);
        EXPECT_EQ(m->FlameDef->Id, kMovieCraftFlame) << "made from the booster flame";
        const auto expectCraftFlame = [&] {
            EXPECT_EQ(m->FlameDef->Flare.Type, 0);
            EXPECT_EQ(m->FlameDef->Strip.Length, 24.0f);
            EXPECT_EQ(m->FlameDef->Snake.Texture, 0);
        };
        expectCraftFlame();
        // A copy of its own: the database's definition changed afterwards
        // leaves the craft's as it was.
        const EffectDef databaseFlame = flame;
        flame.Flare.Type = 5;
        flame.Strip.Length = 40;
        flame.Snake.Texture = 7;
        expectCraftFlame();
        flame = databaseFlame;
        delete m;
    }
    EXPECT_EQ(flame.Flare.Type, 2) << "the database's own definition is unchanged";
    EXPECT_EQ(flame.Strip.Length, 12.0f);
    EXPECT_EQ(flame.Snake.Texture, 13);
    ::EfxBase = savedEfx;
    EXPECT_TRUE(layer->objects.empty());
}

}  // namespace
}  // namespace movietest
