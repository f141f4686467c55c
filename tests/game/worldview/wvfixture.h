#pragma once
// Fixture of the world view's tests: the demo universe, a game object that
// is not started, the GUI harness (screens can be made), and doubles of the
// scenes that record every Process and Render with the world state they ran
// in. Each double's camera move or animation takes kMoveSeconds of the
// time it is given.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/screenfactory.h"
#include "game/worldview/gvspace.h"
#include "gui/guiharness.h"
#include "newgui/guiscreen.h"
#include "universefixture.h"

namespace wvtest {

constexpr float kMoveSeconds = 1.0f;

struct Step {
    std::string scene;
    int state;
    float dt;
};

inline std::vector<Step>& Steps() {
    static std::vector<Step> steps;
    return steps;
}
inline std::vector<std::string>& Drawn() {
    static std::vector<std::string> drawn;
    return drawn;
}

inline int StateNow() { return WorldView() ? WorldView()->worldState : -1; }

// A move that ends after kMoveSeconds of processed time.
struct Move {
    float left = 0;
    void Start() { left = kMoveSeconds; }
    void Run(float dt) { left -= dt; }
    bool Done() const { return left <= 0; }
};

class FakeGalaxy : public GVGalaxyScene {
public:
    void Process(float dt) override {
        Steps().push_back({"galaxy", StateNow(), dt});
        camera.Run(dt);
        expand.Run(dt);
    }
    void Render() override { Drawn().push_back("galaxy"); }
    bool CameraDone() override { return camera.Done(); }
    bool ExpandDone() override { return expand.Done(); }
    float ViewParameter() override { return 0.5f; }
    void FlyTo(UEntity*, bool instant) override {
        if (!instant) camera.Start();
    }
    void Expand() override { expand.Start(); }
    void ReturnToDefault() override { camera.Start(); }
    Move camera, expand;
};

class FakeNebula : public GVNebulaScene {
public:
    explicit FakeNebula(int index) : name(index ? "inner" : "outer") {}
    void Process(float dt) override {
        Steps().push_back({name, StateNow(), dt});
        camera.Run(dt);
        expand.Run(dt);
    }
    void Render() override { Drawn().push_back(name); }
    bool CameraDone() override { return camera.Done(); }
    bool ExpandDone() override { return expand.Done(); }
    float ViewParameter() override { return 0.25f; }
    void MoveIn() override { camera.Start(); }
    void ResetAndFlyToCentre() override { camera.Start(); }
    void Expand() override { expand.Start(); }
    std::string name;
    Move camera, expand;
};

class FakeSystem : public GVSystemScene {
public:
    explicit FakeSystem(UEntity* o) : object(o) {}
    void Process(float dt) override {
        Steps().push_back({"system", StateNow(), dt});
        camera.Run(dt);
    }
    void Render() override { Drawn().push_back("system"); }
    bool CameraDone() override { return camera.Done(); }
    void ViewAll() override { camera.Start(); }
    void FocusCentre(float) override { camera.Start(); }
    void ResetView() override { camera.Start(); }
    void FocusLocation(UEntity* location, float) override {
        focused = location;
        camera.Start();
    }
    UEntity* FocusedLocation() override { return focused; }
    bool FocusSelected(UEntity* l) override { return focused = l, true; }
    bool FocusObject(UEntity* l) override {
        focused = l;
        camera.Start();
        return true;
    }
    void ShowAllAndZoomToSelected() override {}
    void MarkEntered(UEntity*) override {}
    UEntity* object;
    UEntity* focused = nullptr;
    Move camera;
};

class FakeBattle : public GVQuietBattle {
public:
    void Process(float dt) override { Steps().push_back({"battle", StateNow(), dt}); }
    void Render() override { Drawn().push_back("battle"); }
    void RenderBehindMenu() override { Drawn().push_back("battle behind menu"); }
    bool LeaveRequested() override { return leave; }
    void ClearLeaveRequest() override { leave = false; }
    bool WriteState(CVFile* f, const std::string& indent) override;
    bool leave = false;
};

// How many battles were built.
inline int& BattlesBuilt() {
    static int n = 0;
    return n;
}

void UseFakeScenes();

class WorldViewTest : public unitest::UniverseTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Runs frames of dt seconds until the world state is `state` (at most
    // `limit` frames); true when it got there.
    bool RunUntil(int state, float dt = 0.1f, int limit = 400);
    UEntity* Find(const char* name) { return universe->FindByName(name); }

    quarn::test::GuiHarness gui;
    std::unique_ptr<GGame> game;
    GVSpace* view = nullptr;
};

}  // namespace wvtest
