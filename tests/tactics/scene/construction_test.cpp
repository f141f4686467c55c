// Building a battle from a location: which ships come in, the hub, the
// client's background and fog, the demo's Ember Reach with its background
// images, small moon and star, and the log lines of the construction.
#include "scenefixture.h"

#include <cstring>
#include <string>
#include <vector>

#include "astron/asystem.h"
#include "astron/cosmic.h"
#include "basic/mesh/dmesh.h"
#include "basic/render/dtexture.h"
#include "engine/effects/dflares.h"
#include "engine/effects/sefx.h"
#include "script/selection.h"
#include "tactics/gates/tgate.h"
#include "tactics/scene/tnetscene.h"
#include "universe/umapobjects.h"
#include "universe/usystem.h"

namespace scenetest {
namespace {

using Construction = SceneFixture;

TEST_F(Construction, TakesShipsOfTheLocationButNotDestroyedOnesNumberingPerRace) {
    ShipAt(1, 1, "Alpha");
    ShipAt(2, 1, "Beta");
    UShip* wreck = ShipAt(1, 1, "Wreck");
    wreck->Destroyed = true;
    UShip* station = ShipAt(2, 2, "Station");
    station->Behaviour = 3;
    TScene* s = Build();
    // Behaviour 3 first, then the others in location order; no wreck.
    EXPECT_EQ(ShipNames(), (std::vector<std::string>{"Station", "Alpha", "Beta"}));
    EXPECT_EQ(s->Ship_Find(wreck, true), nullptr);
    // Each race numbers its own ships from 1.
    std::vector<int> numbers;
    for (TShip* t = s->Ships.First; t; t = t->Next) numbers.push_back(t->Index);
    EXPECT_EQ(numbers, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(s->ShipsPerRace[1], 2);
    EXPECT_EQ(s->ShipsPerRace[2], 1);
    EXPECT_EQ(s->uQuarn, nullptr);
    EXPECT_DOUBLE_EQ(s->Time, 100.0);
    EXPECT_FLOAT_EQ(s->SceneRadius, 70000.0f);
    EXPECT_EQ(tScene, s);
}

TEST_F(Construction, AsteroidsOfTheLocationGiveWayToTheMissionsOwn) {
    struct Case {
        bool missionBringsAsteroids, fromMission, expected;
    };
    const Case cases[] = {{false, false, true}, {true, false, false}, {true, true, true}, {false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission asteroids " << c.missionBringsAsteroids << " from mission "
                                        << c.fromMission);
        MissionWithAsteroids(c.missionBringsAsteroids);
        UShip* rock = ShipAt(1, -1, "Rock");
        rock->Behaviour = 4;
        rock->fromMission = c.fromMission;
        TScene* s = Build();
        EXPECT_EQ(s->Ship_Find(rock, true) != nullptr, c.expected);
        scene_.reset();
        delete rock;
    }
}

TEST_F(Construction, AHubFirstInTheListIsTheBattlesHub) {
    auto* hub = new UQuarn;
    hub->Init();
    hub->SetName("Deep");
    hub->SetParent(universe_.get(), 0);
    TScene* s = Build({hub, location_});
    EXPECT_EQ(s->uQuarn, hub);
    scene_.reset();
    // Second in the list it is just another entity.
    s = Build({location_, hub});
    EXPECT_EQ(s->uQuarn, nullptr);
}

TEST_F(Construction, AClientTakesTheHostsBackgroundAndFog) {
    UEntity* sol = universe_->FindByName("Sol");
    ASSERT_NE(sol, nullptr);
    ASSERT_EQ(sol->typeId, kUSystem);
    auto* system = static_cast<USystem*>(sol);
    ASystem view;
    ASSERT_TRUE(view.Init(nullptr, ds_.get(), system));
    THostBattleSettings host;
    host.Background = "backgrounds\\belt";
    host.FogDensity = 0.25f;
    const float colour[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::copy(colour, colour + 4, host.FogColor);
    SetHostBattleSettings(&host);
    shiptest::RecordingNet net;
    net.host = false;
    net.client = true;
    SetTNetLink(&net);
    scene_ = std::make_unique<TScene>();
    ASSERT_TRUE(scene_->Init(&view, 0, {location_}));
    SetHostBattleSettings(nullptr);
    ASSERT_NE(scene_->Background, nullptr);
    EXPECT_EQ(scene_->Background->Count, 6);  // three layers, each twice
    EXPECT_FLOAT_EQ(scene_->SceneRadius, 30000.0f);
    EXPECT_FLOAT_EQ(system->FogDensity, 0.25f);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(system->FogColor[i], colour[i]);
    scene_.reset();
}

// A multiplayer client builds no universe gates, neither the location's
// hub gate nor a hub's gate entries (the host has them); the location's
// pipes it builds as the host does.
TEST_F(Construction, AClientBuildsThePipesButNoUniverseGates) {
    const std::vector<UQuarnGate*> gates = Hub(3);
    auto* pipe = new UPipe;
    pipe->Init();
    pipe->SetName("Conduit");
    pipe->SetParent(location_, -1);
    struct Case {
        bool client;
        std::vector<UEntity*> entities;
        std::vector<std::string> made;  // the scene's gates, universe gates by name
    } cases[] = {
        {false, {location_, gates[0]}, {"Gate0", "pipe Conduit"}},
        {true, {location_, gates[0]}, {"pipe Conduit"}},
        {false, {hub_}, {"Gate0", "Gate1", "Gate2"}},
        {true, {hub_}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.client ? "client, " : "host, ") << c.entities.front()->Name);
        shiptest::RecordingNet net;
        net.host = !c.client;
        net.client = c.client;
        SetTNetLink(&net);
        Build(c.entities);
        std::vector<std::string> made;
        for (TGate* g : scene_->GateList)
            made.push_back(g->Pipe ? "pipe " + g->Pipe->Name : g->QuarnGate ? g->QuarnGate->Name : "?");
        EXPECT_EQ(made, c.made);
        scene_.reset();
        SetTNetLink(nullptr);
    }
}

// The demo's Ember Reach, seen by the system view: its background images
// join the system background's cosmic set at their angular size, its moon
// Cinder (2 km) becomes a ship of class 100 drawn with the moon's own mesh
// at the moon's size, on the line towards the moon at 1.2 x radius + 5000,
// and its star stands 42 km out along -x.
TEST_F(Construction, TheEmberReachTakesItsImagesItsMoonAndItsStar) {
    auto* reach = static_cast<ULocation*>(universe_->FindByName("Ember Reach"));
    ASSERT_NE(reach, nullptr);
    auto* system = static_cast<USystem*>(reach->FindAncestorByType(kUSystem));
    ASSERT_NE(system, nullptr);
    ASystem view;
    ASSERT_TRUE(view.Init(nullptr, ds_.get(), system));
    ASSERT_TRUE(view.FocusSelected(reach));
    const int sky = view.aBackground->Cosmic->Count;
    scene_ = std::make_unique<TScene>();
    scene_->DS = ds_.get();
    ASSERT_TRUE(scene_->Init(&view, 0, {reach}));
    TScene* s = scene_.get();
    // Step 13: two images in the system's sky, each as wide as its
    // texture's pixels times its scale give.
    ASSERT_EQ(s->BgItems.size(), 2u);
    EXPECT_EQ(view.aBackground->Cosmic->Count, sky + 2);
    for (CCosmicItem* item : s->BgItemObjects) {
        ASSERT_NE(item->Texture, nullptr);
        EXPECT_GT(item->Texture->Width, 0);
        float spread = 0;
        for (int i = 0; i < item->VertexCount; ++i)
            spread = std::max(spread, std::fabs(item->Vertices[i].x - item->Vertices[0].x));
        EXPECT_GT(spread, 0.1f) << item->TextureName;
    }
    // Step 15: the moon.
    TShip* moon = nullptr;
    for (TShip* t = s->Ships.First; t; t = t->Next)
        if (t->uShip->Name == "Cinder") moon = t;
    ASSERT_NE(moon, nullptr);
    EXPECT_EQ(moon->uShip->Class->ID, 100);
    EXPECT_EQ(moon->GetRaceIndex(), -1);
    ASSERT_NE(moon->Mesh, nullptr);
    EXPECT_STREQ(moon->Mesh->Name, "$$$$$ParentCelestial$$$$$");
    EXPECT_NEAR(moon->Mesh->BoxMax.x, 2000, 20) << "the unit sphere at the moon's radius";
    EXPECT_NEAR(moon->uShip->Position.x, -(2000 * 1.2f + 5000), 1);
    EXPECT_NEAR(moon->uShip->Position.z, 0, 1);
    EXPECT_NEAR(moon->Radius, 2000, 60);
    // The star.
    ASSERT_TRUE(s->Star.Present());
    EXPECT_NEAR(s->Star.Centre.x, -42000, 50);
    EXPECT_FLOAT_EQ(s->Star.Radius, 4000);
    scene_.reset();
}

TEST_F(Construction, TheHostKeepsItsOwnFogAndHasNoBackgroundWithoutAField) {
    UEntity* sol = universe_->FindByName("Sol");
    ASSERT_NE(sol, nullptr);
    auto* system = static_cast<USystem*>(sol);
    const float density = system->FogDensity;
    ASystem view;
    ASSERT_TRUE(view.Init(nullptr, ds_.get(), system));
    THostBattleSettings host;
    host.Background = "backgrounds\\belt";
    host.FogDensity = density + 0.5f;
    SetHostBattleSettings(&host);
    scene_ = std::make_unique<TScene>();
    ASSERT_TRUE(scene_->Init(&view, 0, {location_}));
    SetHostBattleSettings(nullptr);
    EXPECT_EQ(scene_->Background, nullptr);
    EXPECT_FLOAT_EQ(system->FogDensity, density);
    scene_.reset();
}

TEST_F(Construction, LogsTheLocationEachShipAndTheLoadTime) {
    ShipAt(1, 1, "Alpha");
    Build();
    const std::string log = Log();
    EXPECT_NE(log.find("initializing TScene for \"Testfield\""), std::string::npos) << log;
    EXPECT_NE(log.find("initializing TShip Alpha"), std::string::npos) << log;
    EXPECT_NE(log.find("Loadtime TScene::Init"), std::string::npos) << log;
}

TEST_F(Construction, TheBattleInstallsItsHooksAndClearsThemAtItsEnd) {
    // Outside the battle the universe's selection world answers.
    ScriptSelectionWorld* before = GetScriptSelectionWorld();
    ASSERT_NE(before, nullptr);
    EXPECT_FALSE(before->BattleExists());
    Build();
    EXPECT_EQ(tScene, scene_.get());
    ASSERT_NE(GetScriptBattle(), nullptr);
    EXPECT_TRUE(GetScriptBattle()->Running());
    ASSERT_NE(GetScriptSelectionWorld(), nullptr);
    EXPECT_TRUE(GetScriptSelectionWorld()->BattleExists());
    scene_.reset();
    EXPECT_EQ(tScene, nullptr);
    EXPECT_EQ(GetScriptBattle(), nullptr);
    EXPECT_EQ(GetScriptSelectionWorld(), before);
    EXPECT_FALSE(before->BattleExists());
}

// An effect drawn in the battle's backdrop (a planet's surface-battle
// flash) still playing when the battle ends gives its flare back to the
// backdrop's flare set before that set goes.
TEST_F(Construction, BackdropEffectsGoBeforeTheBackdropsFlares) {
    TScene* s = Build();
    ASSERT_NE(s->BackgroundFlareSet, nullptr);
    EffectDef d;
    std::memset(static_cast<void*>(&d), 0, sizeof d);
    d.Flare.Type = 11;
    d.Flare.Size = 1;
    d.Flare.Decay = 5;
    const Vector3 at{0, 0, 0};
    SEfx* flash = SEfx::CreateFromDesc(s, d, 0.1f, &at, s->BackgroundFlareSet);
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(flash->Flare, nullptr);
    EXPECT_EQ(s->BackgroundFlareSet->Flares.Count, 1);
    scene_.reset();  // the sanitizer's word on the flare's release
}

TEST_F(Construction, AMissingClassMeshIsAnAssertionNamingIt) {
    Build();
    UShipClass cls;
    std::snprintf(cls.Mesh, sizeof cls.Mesh, "no_such_hull");
    EXPECT_EXIT(scene_->KeepClassMeshes(&cls), testing::ExitedWithCode(3), "no_such_hull");
}

}  // namespace
}  // namespace scenetest
