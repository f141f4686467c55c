// Entering a battle: the scene list built around a location and what a
// mission adds to it, a scene without a mission, the mission events,
// mission numbers a script gets wrong; and the camera move of a battle
// that jumps out.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "astron/asystem.h"
#include "basic/sound/soundset.h"
#include "engine/effects/defxbase.h"
#include "game/neighbours.h"
#include "game/worldview/gvscenes.h"
#include "script/expr.h"
#include "script/function.h"
#include "script/ruleset.h"
#include "script/scriptio.h"
#include "script/vars.h"
#include "tactics/scene/tscene.h"
#include "universe/ugenerator.h"
#include "universe/ulocation.h"
#include "universe/umission.h"
#include "universe/ustory.h"
#include "universe/uuniverse.h"
#include "wvfixture.h"

namespace wvtest {
namespace {

// What the mission's rules still held when "SceneEnd" ran: 1 with a timer
// pending, 0 without.
float gTimersAtSceneEnd = -1;
float NoteTimersAtSceneEnd(ExpElement*, Vars* pool) {
    gTimersAtSceneEnd = pool && pool->ClearTimersNamed(nullptr) ? 1.0f : 0.0f;
    return 1;
}

class Battles : public WorldViewTest {
protected:
    template <class T>
    T* Add(UEntity* parent, const char* name) {
        auto* e = new T;
        e->Init();
        e->SetName(name);
        e->SetParent(parent, parent->children ? parent->children->count : 0);
        return e;
    }
    std::vector<std::string> SceneNames() {
        std::vector<std::string> names;
        for (UEntity* e : view->uScene) names.push_back(e->Name);
        return names;
    }
};

TEST_F(Battles, TheSceneListBringsOneOfEachKindAndEveryFieldItsScene) {
    UEntity* root = universe.get();
    auto* plain = Add<ULocation>(root, "Plain");
    auto* field = Add<UAsteroidField>(root, "Field");
    Add<UAsteroidScene>(field, "FieldRocks");
    auto* port = Add<ULocation>(root, "Port");
    Add<UStation>(port, "Dock");
    Add<UQuarnGate>(port, "Gate");
    auto* belt = Add<ULocation>(root, "Belt");
    auto* inner = Add<UAsteroidField>(belt, "Inner");
    Add<UAsteroidScene>(inner, "InnerRocks");
    auto* outer = Add<UAsteroidField>(belt, "Outer");
    Add<UAsteroidScene>(outer, "OuterRocks");
    auto* fieldStation = Add<UStation>(field, "FieldPost");
    (void)fieldStation;

    struct Case {
        UEntity* object;
        std::vector<std::string> scene;
    } cases[] = {
        {plain, {"Plain"}},
        // A location that is an asteroid field gets no second one, and its
        // own scene; a station inside it comes along.
        {field, {"Field", "FieldPost", "FieldRocks"}},
        {port, {"Port", "Dock", "Gate"}},
        // Of two fields only the first is added, with its scene.
        {belt, {"Belt", "Inner", "InnerRocks"}},
        // Found upwards: the field above a station.
        {fieldStation, {"FieldPost", "Field", "FieldRocks"}},
    };
    for (const Case& c : cases) {
        view->uScene.assign(1, c.object);
        ASSERT_TRUE(view->CompleteSceneList());
        EXPECT_EQ(SceneNames(), c.scene) << c.object->Name;
    }
}

TEST_F(Battles, ASceneWithoutAMissionRunsAsMissionNinetyNine) {
    UEntity* earth = Find("Earth");
    view->SetSingleScene(earth);
    EXPECT_EQ(view->battleType, 0);
    EXPECT_EQ(view->cameraTarget, earth);
    EXPECT_TRUE(view->enterOnArrival);
    EXPECT_TRUE(view->fastTransitions);
    ASSERT_TRUE(RunUntil(14));
    EXPECT_EQ(view->missionNumber, 99);
    EXPECT_EQ(BattlesBuilt(), 1);
    // Ending it twice: the second end finds no battle and does nothing.
    view->EndBattle();
    EXPECT_EQ(view->tScene, nullptr);
    const std::string before = LogText();
    view->EndBattle();
    EXPECT_EQ(LogText(), before);
}

TEST_F(Battles, QuickEntryBuildsTheBattleAtOnceAndTheSlowOneFlies) {
    ASSERT_TRUE(view->EnterMission(1, 0, true));
    EXPECT_EQ(view->worldState, 13);
    EXPECT_EQ(BattlesBuilt(), 1);
    EXPECT_EQ(view->uScene.front(), Missions[1]->DefLocation);
    view->ShowMainMenu();
    EXPECT_EQ(view->tScene, nullptr);
    ASSERT_TRUE(view->EnterMission(1, 0, false));
    EXPECT_EQ(BattlesBuilt(), 1) << "the camera flies there first";
    EXPECT_EQ(view->worldState, 1);
    EXPECT_EQ(view->cameraTarget, Missions[1]->DefLocation);
}

// What a mission brings to its location joins the battle with what stood
// there: the proving ground's depot station and its own gate (the scene
// makes the list's first hub gate the battle's gate) beside Ceres's
// anchorage and pickets. The gate goes with the mission.
TEST_F(Battles, AMissionsStationAndGateJoinTheBattle) {
    ASSERT_TRUE(view->EnterMission(90, 0, true));
    ASSERT_EQ(BattlesBuilt(), 1);
    EXPECT_EQ(SceneNames(),
              (std::vector<std::string>{"Ceres", "Ceres Anchorage", "Anchorage Pickets", "Ceres Depot", "Ceres Gate"}));
    view->ShowMainMenu();
    EXPECT_EQ(view->tScene, nullptr);
    EXPECT_EQ(Find("Ceres Gate"), nullptr);
}

// A battle that jumps out: the jump-out camera move starts with the jump,
// the world view keeps the battle going in state 30 while it runs and
// travels on through the wormhole (state 25) once it has ended, after the
// move's time and not at once.
TEST_F(Battles, TheJumpOutCameraRunsBeforeTheWormholeTravel) {
    SceneMakers().Battle = MakeRealBattleScene;
    // A place of its own beside Earth: the battle holds no ships.
    UEntity* earth = Find("Earth");
    view->SetSingleScene(Add<ULocation>(earth->parent, "Quiet Point"));
    ASSERT_TRUE(RunUntil(14));
    ASSERT_NE(view->tScene, nullptr);
    TScene* battle = view->tScene->Real();
    ASSERT_NE(battle, nullptr);
    battle->CamGoRound = 1;
    EXPECT_FALSE(view->tScene->CameraMoveRunning());
    view->tScene->StartJumpOut();
    EXPECT_TRUE(view->tScene->CameraMoveRunning());
    EXPECT_EQ(battle->CamGoRound, 0) << "the camera lets go";
    view->worldState = 30;
    constexpr float kFrame = 0.1f;
    int frames = 0;
    while (view->worldState == 30 && frames < 100) {
        view->Tick(kFrame);
        ++frames;
    }
    EXPECT_EQ(view->worldState, 25);
    EXPECT_NEAR(frames, TScene::kLeaveCameraTime / kFrame, 1.0);
    EXPECT_EQ(LogText().find("jump-out camera: not built yet"), std::string::npos);
}

// When the battle's leave ends, the system view takes the camera on as
// the battle's camera last turned it.
TEST_F(Battles, TheEndOfTheLeaveHandsTheCameraToTheSystemView) {
    UEntity* place = Add<ULocation>(Find("Earth")->parent, "Quiet Point");
    UEntity* objects[] = {place};
    GVBattleSetup setup;
    setup.Objects = objects;
    setup.ObjectCount = 1;
    std::unique_ptr<GVBattleScene> battle(MakeRealBattleScene(setup));
    ASSERT_NE(battle, nullptr);
    TScene* t = battle->Real();
    ASSERT_NE(t, nullptr);
    ASystem system;  // only its camera rig is read
    t->aSystem = &system;
    t->Camera.Place(0.4f, MakeVector(300, 2000, -9000), MakeVector(500, 0, 0));
    t->Camera.Update(0);
    const Matrix4 before = system.Rig.Base;
    battle->FinishLeave();
    system.Rig.Update(0);
    const Matrix4 a = t->Camera.GetViewMatrix(), b = system.Rig.GetViewMatrix();
    bool changed = false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << r << " " << c;
            changed |= std::fabs(before.m[r][c] - system.Rig.Base.m[r][c]) > 1e-3f;
        }
    EXPECT_TRUE(changed);
    t->aSystem = nullptr;
}

// A battle that ends takes the in-game screens' state with it (countdown,
// conversation, tutorial, message box), lets the 3D sounds be heard again
// and stops the mission's timers before its "SceneEnd".
TEST_F(Battles, EndingABattleResetsTheScreensSoundsAndTimersBeforeSceneEnd) {
    static cSimpleFunction note("noteTimersAtSceneEnd", {}, NoteTimersAtSceneEnd);
    static bool registered = false;
    if (!registered) RegisterBuiltin(&note), registered = true;
    static int resets = 0;
    resets = 0;
    GShellNeighbours& n = ShellNeighbours();
    const auto savedReset = n.ResetInGameScreenState;
    n.ResetInGameScreenState = [] { ++resets; };
    DEfxBase efx;
    efx.SoundSet = new DSoundSet();
    DEfxBase* savedEfx = ::EfxBase;
    ::EfxBase = &efx;

    ASSERT_TRUE(view->EnterMission(1, 0, true));
    ASSERT_NE(ActMission, nullptr);
    ASSERT_NE(ActMission->Rules, nullptr);
    ScriptTextReader rules("Rule Event SceneEnd Action \"noteTimersAtSceneEnd()\" end\n", "end.rules");
    ASSERT_TRUE(ActMission->Rules->Load(rules));
    Vars* pool = ActMission->Rules->pool;
    ASSERT_NE(pool, nullptr);
    ExpElement* timer = nullptr;
    ASSERT_TRUE(ExprParse("Timer(Later, 100, 0)", timer, nullptr, nullptr, 1));
    EXPECT_EQ(timer->Evaluate(pool, true), 1.0f);
    timer->Destroy();
    efx.SoundSet->EffectsOn = false;
    resets = 0;
    gTimersAtSceneEnd = -1;
    view->EndBattle();
    EXPECT_EQ(view->tScene, nullptr);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(efx.SoundSet->EffectsOn);
    EXPECT_EQ(gTimersAtSceneEnd, 0.0f) << "the timer was gone when SceneEnd ran";

    ::EfxBase = savedEfx;
    n.ResetInGameScreenState = savedReset;
}

TEST_F(Battles, MissionNumbersAScriptGetsWrongLeaveTheWorld) {
    view->EnterLocation(Find("Earth")->FindAncestorByType(kUSystem));
    ASSERT_EQ(view->worldState, 9);
    for (int mission : {0, 301, -4, 250}) {
        EXPECT_FALSE(view->EnterMission(mission, 0, false)) << mission;
        EXPECT_FALSE(view->EnterMission(mission, 0, true)) << mission;
        EXPECT_EQ(view->worldState, 9) << mission;
        EXPECT_EQ(view->cameraTarget, nullptr) << mission;
        EXPECT_NE(LogText().find("EnterMission: mission " + std::to_string(mission)), std::string::npos) << mission;
    }
    EXPECT_EQ(BattlesBuilt(), 0);
}

}  // namespace
}  // namespace wvtest
