#pragma once
// The scenes the world view drives, seen through small interfaces: the
// galaxy map, the two nebulae of a galaxy/system transition, the star
// system, the wormhole travel after a battle, the title intro and the
// battle. The world view asks each only to process, draw and report whether
// its camera move or animation has ended; how a scene looks is its own.
//
// GVSceneMakers holds one maker per kind. The game registers makers over
// the real scenes (RegisterRealSceneMakers through RegisterWorldView, in
// zerith's main); the tests register doubles. A maker with nothing to
// draw with (the dedicated host's hidden window) gives the kind's
// stand-in, which draws nothing and finishes every move at once. A kind
// without any maker (only in tests) gets the stand-in and logs
// "<scene>: not built yet" once, so the world view's state machine moves on.
// Main thread only.

#include <cstdint>
#include <string>

class AGalaxy;
class ASystem;
class CVFile;
class CVReader;
class TScene;
class UEntity;
class ULocation;

class GVScene {
public:
    virtual ~GVScene() = default;
    virtual void Process(float dt) = 0;
    virtual void Render() = 0;
};

// The galaxy map with a marker per system.
class GVGalaxyScene : public GVScene {
public:
    virtual bool CameraDone() = 0;
    virtual bool ExpandDone() = 0;
    // 0..1: how far the zoom onto a system has come (the zoom frame's size).
    virtual float ViewParameter() = 0;
    // Makes the system's marker current and flies to it.
    virtual void FlyTo(UEntity* system, bool instant) = 0;
    virtual void Expand() = 0;
    // Starts the return to the default galaxy view.
    virtual void ReturnToDefault() = 0;
    // The real galaxy scene (its system markers for the galaxy screen), or null.
    virtual AGalaxy* RealGalaxy() { return nullptr; }
};

// One nebula (index 0 outer, 1 inner) around a system.
class GVNebulaScene : public GVScene {
public:
    virtual bool CameraDone() = 0;
    virtual bool ExpandDone() = 0;
    virtual float ViewParameter() = 0;
    // The smoothed 2.5-second move into the nebula.
    virtual void MoveIn() = 0;
    // Outward: the camera is reset at once and flies to the centre.
    virtual void ResetAndFlyToCentre() = 0;
    virtual void Expand() = 0;
};

// The star-system (or hub) view.
class GVSystemScene : public GVScene {
public:
    virtual bool CameraDone() = 0;
    virtual void ViewAll() = 0;
    virtual void FocusCentre(float seconds) = 0;
    virtual void ResetView() = 0;
    // Flies to the location's marker (none: clears the focus).
    virtual void FocusLocation(UEntity* location, float seconds) = 0;
    // The universe location the view is focused on, or null.
    virtual UEntity* FocusedLocation() = 0;
    virtual bool FocusSelected(UEntity* location) = 0;
    virtual bool FocusObject(UEntity* location) = 0;
    // After a battle: every location shown, the selected one zoomed to.
    virtual void ShowAllAndZoomToSelected() = 0;
    // The location selected and marked entered when a battle opens.
    virtual void MarkEntered(UEntity* location) = 0;
    // The real view for the battle's backdrop, or null.
    virtual ASystem* Real() { return nullptr; }
};

class GVWormholeScene : public GVScene {
public:
    float TravelTime = 0;
};

class GVIntroScene : public GVScene {
public:
    virtual bool Finished() = 0;
    virtual void Skip() = 0;
};

// The battle scene as the world view drives it.
class GVBattleScene : public GVScene {
public:
    virtual void Render() override = 0;
    // Drawn behind a menu: the background flag set for the call.
    virtual void RenderBehindMenu() = 0;
    virtual void PostRender() {}
    virtual bool Frozen() = 0;
    virtual bool Paused() = 0;
    virtual bool EnvironmentStepRan() = 0;
    // The player or a script asked to leave the battle.
    virtual bool LeaveRequested() = 0;
    virtual void ClearLeaveRequest() = 0;
    virtual void StartJumpOut() = 0;
    virtual void StartLeaveCamera() = 0;
    // The opening, jump-out or leave camera move still runs.
    virtual bool CameraMoveRunning() = 0;
    virtual void FinishLeave() = 0;
    virtual void EnableScripts() = 0;
    virtual void SyncCamera() = 0;
    virtual void SetLobbyFlag(bool on) = 0;
    virtual bool SelectionEmpty() = 0;
    // The TSCENE block: written at the indent, read after its head.
    virtual bool WriteState(CVFile* file, const std::string& indent) = 0;
    virtual void ReadState(CVReader* reader) = 0;
    virtual TScene* Real() { return nullptr; }
};

// A battle that does nothing: every move ended, nothing requested, its
// saved state an empty block (doubles of the tests and the fuzz target
// derive from it).
class GVQuietBattle : public GVBattleScene {
public:
    void Process(float) override {}
    void Render() override {}
    void RenderBehindMenu() override {}
    bool Frozen() override { return false; }
    bool Paused() override { return false; }
    bool EnvironmentStepRan() override { return false; }
    bool LeaveRequested() override { return false; }
    void ClearLeaveRequest() override {}
    void StartJumpOut() override {}
    void StartLeaveCamera() override {}
    bool CameraMoveRunning() override { return false; }
    void FinishLeave() override {}
    void EnableScripts() override {}
    void SyncCamera() override {}
    void SetLobbyFlag(bool) override {}
    bool SelectionEmpty() override { return true; }
    bool WriteState(CVFile* file, const std::string& indent) override;
    void ReadState(CVReader* reader) override;
};

// What a battle is built from.
struct GVBattleSetup {
    ASystem* System = nullptr;
    int BattleType = 0;
    UEntity* const* Objects = nullptr;
    int ObjectCount = 0;
};

struct GVSceneMakers {
    GVGalaxyScene* (*Galaxy)() = nullptr;
    GVNebulaScene* (*Nebula)(UEntity* system, int index) = nullptr;
    GVSystemScene* (*System)(UEntity* object) = nullptr;
    GVWormholeScene* (*Wormhole)() = nullptr;
    GVIntroScene* (*Intro)() = nullptr;
    // Null: the battle cannot be built.
    GVBattleScene* (*Battle)(const GVBattleSetup& setup) = nullptr;
};
GVSceneMakers& SceneMakers();

// Makers that fall back to the stand-ins when no maker is registered.
GVGalaxyScene* MakeGalaxyScene();
GVNebulaScene* MakeNebulaScene(UEntity* system, int index);
GVSystemScene* MakeSystemScene(UEntity* object);
GVWormholeScene* MakeWormholeScene();
GVIntroScene* MakeIntroScene();
GVBattleScene* MakeBattleScene(const GVBattleSetup& setup);

// Reads tokens up to and including the END of a block whose head was read
// (the input error "Unexpected end of file" without one).
void StepOverSavedBlock(CVReader* reader);

// The makers over the engine's scenes: the celestial scenery, the
// star-system view (with a display device) and the battle scene.
void RegisterRealSceneMakers();
// The galaxy, nebula, wormhole and intro makers over the celestial scenery.
void RegisterCelestialSceneMakers();
// The battle scene over the engine's TScene (null when it cannot be built).
GVBattleScene* MakeRealBattleScene(const GVBattleSetup& setup);
