#pragma once
// The fleet showcase, the start form "fleet" (a first positional word of the
// command line): the class meshes of the player's fleet (of every ship
// class with a mesh while the fleet is still empty) at "Earth" under one
// light, seen by a camera rig that orbits them, in front of the star-system
// view of the player's system; the crafts circle the station with lamps,
// boosters and trails, the station sits in a bubble shield that takes a hit
// every few seconds, a wormhole stands where the hub gate would be, and the
// demo's effects play in turn (the typed command "efx <id>" plays one at
// once). Over it a bar shows the last frame time, and the legacy GUI's demo
// window "gui\demo" opens (zerithgui.h). It is a view of its own beside the
// world view, for looking at the engine's pieces without a battle.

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

class ZerithFleetShowcase : public GWorldView {
public:
    ZerithFleetShowcase() = default;
    ~ZerithFleetShowcase() override;
    bool Init() override;
    void Tick(float dt) override;
    void Render() override;
    void Render2D() override;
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

private:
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

    UUniverse* universe_ = nullptr;
    DSpace* DS = nullptr;
    SScene* scene_ = nullptr;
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

// Registers the start form "fleet" and the typed command "efx <id>".
void RegisterFleetShowcase();
