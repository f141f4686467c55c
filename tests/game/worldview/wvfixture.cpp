/*
 * Puts doubles in place of the world view's scenes and builds the view over them for each test.
 * The doubles write into static logs that outlive a test, so SetUp empties them before the view
 * exists. A test then drives the view with RunUntil, which ticks it frame by frame.
 */
#include "wvfixture.h"

#include "basic/files/vreader.h"
#include "universe/uentity.h"
#include "universe/ustory.h"

namespace wvtest {

bool FakeBattle::WriteState(CVFile* f, const std::string& indent) {
    return WriteUniverseText(f, "%sTSCENE\n%s\tFake 1\n%sEND\n", indent.c_str(), indent.c_str(), indent.c_str());
}


void UseFakeScenes() {
    GVSceneMakers& m = SceneMakers();
    m.Galaxy = [] { return static_cast<GVGalaxyScene*>(new FakeGalaxy); };
    m.Nebula = [](UEntity*, int index) { return static_cast<GVNebulaScene*>(new FakeNebula(index)); };
    m.System = [](UEntity* o) { return static_cast<GVSystemScene*>(new FakeSystem(o)); };
    m.Battle = [](const GVBattleSetup&) {
        ++BattlesBuilt();
        return static_cast<GVBattleScene*>(new FakeBattle);
    };
}

void WorldViewTest::SetUp() {
    UniverseTest::SetUp();
    UseFolder(unitest::DemoGameDir());
    ASSERT_TRUE(universe->Load());
    ASSERT_TRUE(gui.Start(false, 64, 64));
    game = std::make_unique<GGame>();
    TheGame = game.get();
    Game = game.get();
    Steps().clear();
    Drawn().clear();
    BattlesBuilt() = 0;
    Story().State = 0;
    Story().MissionSucceeded = false;
    UseFakeScenes();
    // The makers are installed by now, so the scenes the view asks them for are doubles.
    view = new GVSpace;
    game->View = view;
    ASSERT_TRUE(view->Init());
}

void WorldViewTest::TearDown() {
    // The view goes first, while the game object and the GUI still exist.
    delete view;
    view = nullptr;
    ShutdownScreens();
    ClearScreenRegistry();
    SceneMakers() = GVSceneMakers{};
    game.reset();
    TheGame = nullptr;
    Game = nullptr;
    gui.Stop();
    UniverseTest::TearDown();
}

// The state is checked before each tick, so a view already there is not ticked; the check after
// the loop covers the last tick.
bool WorldViewTest::RunUntil(int state, float dt, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (view->worldState == state) return true;
        view->Tick(dt);
    }
    return view->worldState == state;
}

}  // namespace wvtest
