#pragma once
// BView, one picture of a briefing movie: a list of layers drawn in order,
// the first at the back. BLayer, one layer: a small 3D scene with its own
// camera (position, target, roll and field of view, each with a velocity,
// and a wander that grows with the camera's speed), two directional lights,
// a cover rectangle masked out of it and the blue limit that moves the
// compose program's key threshold. Its objects (bobjects.h) are entities of
// its scene. Main thread only.

#include <cstdint>
#include <vector>

#include "engine/camera/camerarig.h"
#include "engine/scene/scene.h"
#include "platform/gfx/gfxtypes.h"
#include "script/vars.h"

class BMovie;
class BLayer;
class BObject;

class BView : public Vars {
public:
    // Joins the movie's view list.
    explicit BView(BMovie* movie);
    // Deletes the layers and leaves the movie's list.
    ~BView() override;
    const char* GetTypeName() override { return "bbview"; }

    BLayer* AddLayer(bool withFlares);  // null when the layer cannot be made
    void ForgetLayer(BLayer* layer);

    BMovie* movie = nullptr;
    std::vector<BLayer*> layers;
};

// Field-of-view limits of a layer's camera, radians.
constexpr float kLayerFovMin = 0.001f * 3.14159265f / 180.0f;
constexpr float kLayerFovMax = 179.0f * 3.14159265f / 180.0f;
constexpr float kLayerNear = 1.0f;
constexpr float kLayerFar = 500000.0f;

// One step of a wander that grows with a speed: while `speed` is above 0
// the offset drifts to random goals within +-0.07 x speed on each axis
// (CamMotion::Wander at 0.5 to 1.5 times that range a second); at rest it
// stays where it is.
void StepMovieWander(CamMotion& wander, Vector3& offset, float speed, float dt);

struct BLayerCamera {
    Vector3 position{}, velocity{};
    Vector3 target{0, 0, 1}, targetVelocity{};
    float roll = 0, rollVelocity = 0;
    float fov = 0.6981317f, fovVelocity = 0;
};

class BLayer : public Vars, public SScene {
public:
    BLayer() = default;
    // Deletes the objects and leaves the view's list.
    ~BLayer() override;
    const char* GetTypeName() override { return "bblayer"; }

    // Joins the view; the scene is made on the movie's effects base, with a
    // flare set when asked. False when the view has no movie.
    bool Init(BView* view, bool withFlares);

    // The layer update: entities, camera, wander, projection, view, blue
    // limit, flare clock.
    void Update(float dt) override;

    // ---- what the built-ins write ----
    void SetActive(bool on) { active = on; }
    // Also puts the camera's wander back to rest at no offset.
    void SetCameraPosition(const Vector3& position, const Vector3& target, float roll);
    void SetCameraVelocity(const Vector3& velocity, const Vector3& targetVelocity, float rollVelocity);
    void SetFov(float radians);
    void SetFovVelocity(float radiansPerSecond) { camera.fovVelocity = radiansPerSecond; }
    // Light 0 or 1: direction and diffuse colour (specular and ambient when
    // given); switched on.
    void SetLight(int index, const Vector3& direction, const float diffuse[4], const float specular[4],
                  const float ambient[4] = nullptr);
    void LightOff(int index);
    void SetCover(float x, float y, float width, float height);
    void SetBlueLimit(float limit);
    void SetBlueLimitChange(float perSecond) { blueLimitChange = perSecond; }
    void ForgetObject(BObject* object);

    // Sends the two lights to the movie's device lights.
    void ApplyLights();
    // The camera's wander offset (zero while the camera rests).
    const Vector3& WanderOffset() const { return wanderOffset; }

    BMovie* movie = nullptr;
    BView* view = nullptr;
    std::vector<BObject*> objects;
    bool active = true;
    BLayerCamera camera;
    CamMotion wander;
    Vector3 wanderOffset{};
    GfxLight light[2] = {};
    bool lightOn[2] = {};
    float cover[4] = {};
    float blueLimit = 1.0f, blueLimitChange = 0;
};
