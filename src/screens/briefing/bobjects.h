#pragma once
// The objects of a briefing movie layer. BObject is the script-visible part
// (it joins its layer's list and leaves it when destroyed); each kind is
// also an entity of the layer's scene:
// - BMesh: a ship model (a craft with boosters) that moves and turns at
//   given rates, with an engine throttle and an optional combustion trail;
// - BSprite: a textured quad in the 1024 x 768 frame that moves, speeds up,
//   grows and wanders with its speed; it masks the glow in black;
// - BBeam: a trail between two points with a width, a colour and a
//   lifetime, after which it deletes itself;
// - BWormhole: a wormhole vortex whose size changes at a rate.
// Mesh and texture names come from scripts: names that would leave their
// folder are refused. Main thread only.

#include <cstdint>
#include <memory>

#include "basic/maths/commonmath.h"
#include "engine/camera/camerarig.h"
#include "engine/crafts/scrafts.h"
#include "engine/effects/effectdef.h"
#include "engine/holes/swormhole.h"
#include "engine/scene/scene.h"
#include "script/vars.h"

class BMovie;
class BView;
class BLayer;
class DTexture;
class DTrail;
class SCombust;

class BObject : public Vars {
public:
    ~BObject() override;  // leaves the layer's list
    virtual void SetActive(bool /*on*/) {}
    // The glow-mask pass (sprites draw themselves in black). Named apart
    // from the scene entity's Render, which the kinds also have.
    virtual void RenderMask() {}

    BMovie* movie = nullptr;
    BView* view = nullptr;
    BLayer* layer = nullptr;

protected:
    // Takes movie, view and layer and joins the layer's list.
    void Join(BLayer* layer);
};

// True for a mesh or texture name that stays inside its folder.
bool IsContainedDataName(const char* name);

class BMesh : public BObject, public SCraft {
public:
    ~BMesh() override;
    // The craft from the mesh by name, made with two extra mip levels
    // dropped; the user's texture detail is restored afterwards. False for
    // a name that leaves its folder, a missing mesh or a layer without
    // flares (the craft's lamps are flares).
    bool Init(BLayer* layer, const char* meshName);
    void SetActive(bool on) override;
    void Update(float dt) override;
    const char* GetTypeName() override { return "bbmesh"; }

    void SetPosition(const Vector3& p, const Vector3& angles) { position = p, this->angles = angles; }
    void SetVelocity(const Vector3& v, const Vector3& angularVelocity) { velocity = v, this->angularVelocity = angularVelocity; }
    void SetThrottle(float t) { throttle = t; }
    void SetThrottleRate(float r) { throttleRate = r; }
    void SetTrail(float value) { trailValue = value; }

    Vector3 position{}, velocity{}, angles{}, angularVelocity{};
    float throttle = 0, throttleRate = 0;
    float trailValue = 0;
    SCombust* trail = nullptr;
    // The craft's private flame definition (FlameDef points at it).
    std::unique_ptr<EffectDef> flameDef;
};

// The effect of the effects database that a movie ship's flame copies: the
// booster flame (a strip, a flare at its root and a smoke snake).
constexpr int kMovieCraftFlame = 27;

class BSprite : public BObject, public SEntity {
public:
    ~BSprite() override;
    // False (with a log line) for a name that leaves its folder or a
    // texture that cannot be loaded.
    bool Init(BLayer* layer, const char* textureName);
    void SetActive(bool on) override { Visible = on; }
    void Update(float dt) override;
    void Render() override;      // in the scene: its colour, alpha blended
    void RenderMask() override;  // in the glow mask: opaque black
    const char* GetTypeName() override { return "bbsprite"; }

    void SetPosition(float x, float y) { position[0] = x, position[1] = y; }
    void SetVelocity(float x, float y) { velocity[0] = x, velocity[1] = y; }
    void SetAcceleration(float x, float y) { acceleration[0] = x, acceleration[1] = y; }
    // Width and height factors of the texture's size, and their rates.
    void SetScale(float s) { scale = scaleY = s; }
    void SetScales(float width, float height) { scale = width, scaleY = height; }
    void SetScaleVelocity(float v) { scaleVelocity = scaleYVelocity = v; }
    void SetScaleVelocities(float width, float height) { scaleVelocity = width, scaleYVelocity = height; }
    // Puts the speed's wander back to rest at no offset.
    void StopWander();
    void SetColour(float r, float g, float b, float a) { Colour[0] = r, Colour[1] = g, Colour[2] = b, Colour[3] = a; }

    // The quad in the 512 x 512 target: left, top, right, bottom.
    void TargetRect(float r[4]) const;

    DTexture* texture = nullptr;
    float position[2] = {}, velocity[2] = {}, acceleration[2] = {};
    float scale = 1, scaleVelocity = 0;
    float scaleY = 1, scaleYVelocity = 0;
    // The script's flag of addSprite, kept with the sprite; nothing reads it.
    float flag = 0;
    CamMotion wander;
    Vector3 wanderOffset{};

private:
    void Draw(uint32_t colour);
};

class BBeam : public BObject, public SEntity {
public:
    ~BBeam() override;  // releases the trail
    // False when the layer has no flare set to take a trail from.
    bool Init(BLayer* layer);
    void Update(float dt) override;
    const char* GetTypeName() override { return "bbbeam"; }

    void SetEnds(const Vector3& a, const Vector3& b) { start = a, end = b; }
    void SetWidth(float w) { width = w; }
    void SetColour(float r, float g, float b, float a) { Colour[0] = r, Colour[1] = g, Colour[2] = b, Colour[3] = a; }
    void SetLifetime(float seconds) { lifetime = seconds; }

    DTrail* trail = nullptr;
    Vector3 start{}, end{};
    float width = 1, lifetime = 1, age = 0;
};

class BWormhole : public BObject, public SWormhole {
public:
    // False when the layer has no flare set for the vortex's flares.
    bool Init(BLayer* layer);
    void SetActive(bool on) override { SetVisible(on); }
    void Update(float dt) override;
    const char* GetTypeName() override { return "bbwormhole"; }

    void SetPosition(const Vector3& p) { position = p; }
    void SetSize(float s) { size = s < kMinSize ? kMinSize : s; }
    void SetSizeRate(float r) { sizeRate = r; }

    static constexpr float kMinSize = 0.01f;
    Vector3 position{};
    float size = 100, sizeRate = 0;
};
