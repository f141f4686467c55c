#pragma once
// The game object of the program until the game shell exists: it fills the
// application's virtual operations with the least the engine needs, so the
// loop runs, draws and quits. At start-up it registers the script built-ins
// and loads the campaign universe from the game folder (a universe that
// cannot be loaded ends start-up); every frame the universe's tree moves on.
// Until the battle exists it shows a 3D scene of the player's fleet at
// "Earth": the class meshes of the fleet's ships (of every ship class with a
// mesh while the fleet is still empty) under one light, seen by a camera rig
// that orbits them; over it a bar whose length shows the last frame time.
// At start-up it makes the game's two text overlays with "fonts\ocr" (a
// font that does not load ends start-up as a broken installation) and
// hands the GUI's overlays to the video player and hull inscriptions.
// At start-up it also creates the effects database (engine files, sounds,
// effect definitions, particles); beside the fleet the scene plays the
// demo's effects in turn (ShowEffects), and the hidden typed command
// "efx <id>" plays one effect there at once. Other typed commands are
// logged. The legacy GUI root is created after the universe (its colours
// before it); its demo window is drawn over the scene and hears every
// window message first (zerithgui.h). The screens, battles and
// multiplayer are not built yet, and it says so in the log at start-up.
//
// Until the world view exists it also takes the world view's battle role:
// it fills the story shell's EnterUniverseMission and BattleRunning, and
// at start-up enters mission 1 directly (the console's "mission 1"): the
// battle scene (tactics/scene) is built on the mission's location with the
// system view as its background, stepped and drawn every frame. Started
// with the word "fleet" it shows the fleet scene described above instead
// (the showcase of crafts, shields and effects the battle does not yet
// draw).
//
// Behind the fleet it draws the star-system view of the player's current
// system (sky, suns, planets) from Earth's place, turning with the camera.
//
// The fleet's ships are crafts (SShip): they circle the station slowly with
// their lamps blinking, their boosters burning the engine's flame and their
// class's engine trail behind them; the station sits inside a bubble shield
// that takes a hit every few seconds, and a wormhole stands where the hub
// gate would be (the fleet-craft functions below).

#include <memory>
#include <string>
#include <vector>

#include "basic/app/dapplication.h"
#include "engine/camera/camerarig.h"
#include "zerithgui.h"
#include "gui/text/dscreen.h"

class ASystem;
class DLight;

class SEfx;
class SMesh;
class SScene;
class SShield;
class SShip;
class SWormhole;
class TScene;
class UUniverse;
class VarTree;

class ZerithGame : public DApplication {
public:
    bool ParseCommandLine() override;
    bool Init() override;
    bool Start() override;
    void Shutdown() override;
    void OnExit() override;
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
    bool OnTypedCommand(const char* text) override;
    bool OnMessage(uint32_t message, uint64_t wParam, int64_t lParam) override;
    bool OnInput(uint32_t message, uint64_t wParam, int64_t lParam) override;

    // The frame-time bar's place and colour (tests read them back from
    // screenshots).
    static constexpr float kBarX0 = 40, kBarY0 = 8, kBarX1 = 296, kBarY1 = 24;
    static constexpr uint32_t kBarColour = 0xFFE0C020u;
    // Seconds per turn of the orbiting camera.
    static constexpr float kOrbitSeconds = 40.0f;
    // The demo's effects the fleet scene plays in turn, each for
    // kEffectSeconds, the first after kFirstEffectSeconds.
    static constexpr int kShowEffects[] = {26, 25, 24, 23, 22, 21, 285, 3};
    static constexpr float kEffectSeconds = 4.0f;
    static constexpr float kFirstEffectSeconds = 2.0f;

    // The world view's battle entry: activates universe mission `index` in
    // its location and builds, starts and shows the battle there.
    void EnterBattle(int index);
    TScene* Battle() const { return battle_; }

private:
    void CreateTextOverlays();
    void EndBattle();
    void BuildFleetScene();
    // The star-system view of the player's current system, seen from
    // Earth's place with the fleet camera's turn, drawn behind the fleet.
    void BuildSystemView();
    void UpdateSystemView(float dt);
    void RenderSystemView();
    void FreeFleetScene();
    void ShowEffects(float dt);
    void PlayEffect(int id);
    void StopEffect();
    void StartLegacyGui();
    // The fleet as crafts: a ship of the mesh with its class's effects, the
    // circling, the station's shield and the gate's wormhole.
    SMesh* NewFleetCraft(const std::string& mesh);
    void StartFleetCrafts(const std::vector<SMesh*>& ships, float ring, float reach);
    void UpdateFleetCrafts(float dt);
    void FreeFleetCrafts();
    void LogFleetCraftsOnScreen();
    void LogLookedAtShipOnScreen();

    UUniverse* universe_ = nullptr;
    SScene* scene_ = nullptr;
    TScene* battle_ = nullptr;
    // Started with "fleet": the fleet showcase instead of the battle.
    bool fleetMode_ = false;
    ASystem* systemView_ = nullptr;
    // Where the system view's camera stands and the turn from the fleet
    // scene's directions into the system's (the fleet faces the sun).
    Vector3 systemEye_{};
    Matrix4 systemTurn_;
    DLight* sun_ = nullptr;
    CameraRig rig_;
    ZerithLegacyGui gui_;
    VarTree* globals_ = nullptr;
    // The game's two text overlays (captions and pages; the title layer).
    std::unique_ptr<DScreen> screen_, topScreen_;
    // Where the effects play, the one playing (a held reference), how long
    // until the next and which is next.
    Vector3 efxSpot_{};
    SEfx* efx_ = nullptr;
    float efxTimer_ = kFirstEffectSeconds;
    size_t efxNext_ = 0;
    float lastDt_ = 0.0f;
    double time_ = 0.0;
    uint64_t frames_ = 0;
    // The circling crafts (scene entities) with their angles on the ring.
    std::vector<SShip*> crafts_;
    std::vector<float> craftAngles_;
    float craftRing_ = 0;
    SShield* stationShield_ = nullptr;
    SWormhole* gate_ = nullptr;
    float shieldHitTimer_ = kFirstShieldHitSeconds;

public:
    // Radians per second the crafts circle by, and seconds between the hits
    // on the station's shield.
    static constexpr float kCircleRate = 0.08f;
    static constexpr float kShieldHitSeconds = 3.0f;
    static constexpr float kFirstShieldHitSeconds = 0.3f;
};
