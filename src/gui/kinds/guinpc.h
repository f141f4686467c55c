#pragma once
// GUINpc: the animated face of an NPC captain (NPC blocks) on a noisy
// screen sphere: the portrait frames of the captain's record play at 12 a
// second; a mood picks short random animations (1: frames 30-59, 2: frames
// 0-19); Efx 1 shows black-and-white noise for 0.3 s after every opening.
// The captain's records come from the NPC manager the game shell hands in
// (GUINpc::Npcs). Never consumes a message.
//
// NoiseTexture: the small 32 x 32 texture of dark noise that bounders with
// background style 2 make.

#include <memory>

#include "gui/guicomponent.h"

class cNpcManager;
class cNpcRecord;
class DDynSphere;

struct NoiseTexture {
    DTexture* texture = nullptr;
    uint16_t low = 0, high = 10;

    // Null texture when creation fails.
    static void Create(NoiseTexture* holder, DSpace* device);
    static void Fill(NoiseTexture* holder);
    ~NoiseTexture();
};

struct GUINpcSettings {
    uint8_t shape = 0;
    int efx = 0;
};

class GUINpc : public GUIComponent {
public:
    static constexpr float kNoiseSeconds = 0.3f;
    static constexpr float kFramesPerSecond = 12.0f;
    // The NPC manager of portraits: Npcs when set (a test's own manager),
    // else the one NpcSource gives (the game installs its manager there);
    // none: no portraits.
    static cNpcManager* Npcs;
    static cNpcManager* (*NpcSource)();
    static cNpcManager* Manager() { return Npcs ? Npcs : NpcSource ? NpcSource() : nullptr; }

    explicit GUINpc(GUISpace* space) : GUIComponent(space) {}
    ~GUINpc() override;

    static GUIComponent* Load(GUISpace* space, const char* name, CVReader& reader);
    static GUINpc* Create(GUISpace* space, const char* name, const GUISettings& layout,
                          const GUINpcSettings& settings);
    bool InitNpc(const char* name, const GUINpcSettings& settings);
    // Plays frames from..to (cut at the record's frame count) of captain
    // npcIndex; an index outside 0..199 or without a record leaves the
    // bare sphere.
    void SetAnimation(int npcIndex, int from, int to, float value);
    void FillNoiseFrame();
    bool Animating() const;

    void OnOpen() override;
    bool Tick(float originX, float originY, float dt, const GfxViewport* clip, const Colour* mul,
              const Colour* add) override;
    bool Render(const GfxViewport* clip) override;
    bool HandleMessage(int x, int y, int code, int flag) override;
    GUIComponent* Clone() override;

    GUINpcSettings ns;
    int npcIndex = 0;
    cNpcRecord* npc = nullptr;
    float currentFrame = 0;
    int mood = 0;
    float sphereValue = 0;
    uint8_t hold = 0;
    ValueRamp frameRamp;
    DDynSphere* sphere = nullptr;
    DTexture* noiseTexture = nullptr;
    float noiseTimer = 0;
    int loggedIndex = 0;  // the last bad index logged (logged once per index)
};
