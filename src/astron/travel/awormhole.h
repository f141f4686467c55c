#pragma once
// Room travel: AWormhole, the short scene of a fleet's journey through a
// wormhole between two star systems. For five seconds the camera flies
// down the inside of a huge vortex toward its mouth while a white flash
// fades, the shake grows and a surround sound plays; at 4.53 s the exit
// effect (285) is spawned once. The world view creates it, steps it until
// TravelTime reaches 5 (it may set TravelTime to 5 to end the travel) and
// deletes it. Main thread only.

#include <cstdint>

#include "engine/scene/scene.h"

class CWOBStatic;
class DEfxBase;
class DSpace;
class DImageEfx;
class SWormhole;

class AWormhole : public SScene {
public:
    static constexpr float kTravelSeconds = 5.0f;
    static constexpr int32_t kExitEffect = 285;
    static constexpr const char* kSound = "jumpgate\\wormhole_travell_01_surround.wav";

    ~AWormhole() override;
    // False when the travel sound cannot be loaded (with a sound device);
    // every other failure is the assertion "false" of "_astron/awormhole".
    // The device defaults to the effects database's.
    bool Init(DEfxBase* efxBase, DSpace* device = nullptr);
    void Update(float dt) override;
    void Render() override;

    bool Done() const { return TravelTime >= kTravelSeconds; }

    SWormhole* Wormhole = nullptr;
    DImageEfx* Overlay = nullptr;
    float TravelTime = 0;
    CWOBStatic* Sound = nullptr;  // null without a sound device
    uint8_t ExitSpawned = 0;
    // Exit effects spawned so far (tests).
    int32_t ExitEffects = 0;
};
