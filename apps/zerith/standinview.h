#pragma once
// A stand-in for the world view, until the world view itself exists (it
// goes when the world view lands): it implements GWorldView with what the
// game could already show before. Registered at program start
// (RegisterStandInWorldView), it is the world view of every start form.
//
// It takes the world view's battle role: it fills the story shell's
// EnterUniverseMission and BattleRunning, and its Init enters mission 1
// directly (the console's "mission 1"): the battle scene (tactics/scene) is
// built on the mission's location with the system view as its background,
// stepped and drawn every frame, on screen state 3 (the battle screen). Its
// frame advances the universe's clock and logs the frames of every second.
//
// Started with the stand-in start form "fleet" (registered as a first
// positional word of the command line) it shows the older fleet showcase
// instead: the class meshes of the player's fleet (of every ship class with
// a mesh while the fleet is still empty) at "Earth" under one light, seen
// by a camera rig that orbits them, in front of the star-system view of the
// player's system; the crafts circle the station with lamps, boosters and
// trails, the station sits in a bubble shield that takes a hit every few
// seconds, a wormhole stands where the hub gate would be, and the demo's
// effects play in turn (the typed command "efx <id>" plays one at once).
// Over either it draws a bar whose length shows the last frame time, and it
// opens the legacy GUI's demo window "gui\demo" (zerithgui.h).
//
// The in-game menu does not exist yet: the stand-in stands for the game
// screen shown last, and Esc (its in-game menu) ends the program.
// A dedicated server runs no battle.

#include <memory>
#include <string>
#include <vector>

#include "game/gview.h"
#include "engine/camera/camerarig.h"
#include "zerithgui.h"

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

class ZerithStandInView : public GWorldView {
public:
    explicit ZerithStandInView(bool fleetMode) : fleetMode_(fleetMode) {}
    ~ZerithStandInView() override;
    bool Init() override;
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
    int ScreenState() const override { return battle_ ? 3 : 0; }
    TScene* Battle() const override;
    bool TypedCommand(const char* text);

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

private:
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
    // The fleet as crafts: a ship of the mesh with its class's effects, the
    // circling, the station's shield and the gate's wormhole.
    SMesh* NewFleetCraft(const std::string& mesh);
    void StartFleetCrafts(const std::vector<SMesh*>& ships, float ring, float reach);
    void UpdateFleetCrafts(float dt);
    void FreeFleetCrafts();
    void LogFleetCraftsOnScreen();
    void LogLookedAtShipOnScreen();

    UUniverse* universe_ = nullptr;
    DSpace* DS = nullptr;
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

// Registers the stand-in as the world view, its start form "fleet", its
// typed command "efx <id>" and the game-screen services it stands for.
void RegisterStandInWorldView();
